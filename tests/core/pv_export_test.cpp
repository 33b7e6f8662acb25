// The reports of both pharmacovigilance tools, opened by their consumers:
// workbooks read back by our reader (values) and from their styles part
// (looks) and converted by LibreOffice; PDFs checked by qpdf, their text
// read in order by pdftotext; HTML pages read as text here (the browser
// check opens them in Chromium). Hostile texts come out inert everywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "consumers.h"
#include "core/export/pdf_table_writer.h"
#include "core/export/write_error.h"
#include "core/pharmacovigilance/protocol_export.h"
#include "core/pharmacovigilance/severity_export.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva::pv {
namespace {

using namespace test::cells;

// Holds the characters that HTML gives a meaning to, both kinds of quote and a line break. The
// one-line variant is for the protocol's reaction column, where a line break would split the text
// into two reactions.
const std::string kHostile = "<script>alert(\"x\")</script> & 'apici'\nriga";
const std::string kHostileLine = "<script>alert(\"x\")</script> & 'apici'";
// Starts with "=", so a spreadsheet could take it for a formula. The workbook tests expect it to
// come back as plain text.
const std::string kFormula = "=HYPERLINK(\"http://example.invalid\",\"clic\")";

// Four reactions (one hostile, one formula-like, one with accents and a
// typographic apostrophe), an empty count, and the total row.
SeverityResult severity_fixture(const SeverityFields& fields = {}) {
    // The counts cover the conversions: an empty cell and the text "nan" become 0, the text "8"
    // becomes 8, and 7.9 is cut to 7. The rows are already in falling order of total (9, 8, 7, 2),
    // so ranking does not move them and the tests can address them by their place here.
    const reading::Table t = test::make_table({"ADR (PT)", "Gravi", "Grand Total"},
                                              {{S("Reazione all’iniezione – ≥ 5 € età"), N(3), N(9)},
                                               {S(kHostile), E(), S("8")},
                                               {S(kFormula), N(1), N(7.9)},
                                               {S("Cefalea"), S("nan"), N(2)},
                                               {S("Grand Total"), N(4), N(26)}});
    auto r = build_severity_result(t, fields, {});
    EXPECT_TRUE(r);
    return *r;
}

// `n` reactions and the total row, every one shown by the global filter.
SeverityResult long_severity(int n) {
    // Counts fall from 999, so Reazione 001 ranks first. Without the global filter the rows below
    // rank 15 would be left out. With it, n reactions above 15 give n + 3 rows: two omission rows
    // and the total are added.
    test::Rows rows;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Reazione %03d", i);
        rows.push_back({S(name), N(1000 - i)});
    }
    // The total is 1, not the sum: the row is known by its name and its figure is not checked
    // against the others.
    rows.push_back({S("Grand Total"), N(1)});
    SeverityFields f;
    f.global = "reazione";
    auto r = build_severity_result(test::make_table({"ADR (PT)", "Grand Total"}, rows), f, {});
    EXPECT_TRUE(r);
    return *r;
}

const std::vector<std::string> kPtHeader = {"Codice RNF", "Data inserimento", "Tipo segnalazione", "Età",
                                            "Sesso",      "Reazione avversa", "Farmaco",           "Decesso"};

// R1 with two reactions (one serious, one very long), R2 with a hostile
// reaction, a formula-like report type, a sex on two lines and a drug list
// holding an ampersand before its ";".
ProtocolList protocol_fixture() {
    // The headings are the table's own column names here, without the rows that precede them in a
    // real file. The result has three rows: two for R1, of which the second has no reaction date,
    // and one for R2.
    const reading::Table t = test::make_table(
        kPtHeader,
        {{S("R1"), S("05/03/2024"), S("Spontanea"), N(67), S("M"),
          S("Shock anafilattico (G) 01/02/2024\nReazione cutanea diffusa con prurito intenso e febbre alta"),
          S("(S) ASPIRINA\n(C) PARACETAMOLO"), S("No")},
         {S("R2"), S("10/03/2024"), S(kFormula), N(45), S("F\nM"), S(kHostileLine), S("(S) A&B <i>; (C) X"),
          S("No")}});
    ProtocolLoad l = expand_protocol_table(t);
    EXPECT_EQ(l.outcome, ProtocolLoad::Outcome::Loaded);
    // The list is a member of a local object, which a plain return would copy, so it is moved out
    // explicitly.
    return std::move(l.list);
}

// Two reactions per report give twice as many rows as reports, and the zero-padded codes let a
// test tell from a page's text which reports it holds.
ProtocolList long_protocol(int reports) {
    test::Rows rows;
    for (int i = 0; i < reports; ++i) {
        char code[32];
        std::snprintf(code, sizeof code, "RNF%04d", i);
        rows.push_back({S(code), S("01/02/2024"), S("Spontanea"), N(50), S("F"), S("Nausea\nCefalea (G)"),
                        S("(S) FARMACO"), S("No")});
    }
    return expand_protocol_table(test::make_table(kPtHeader, rows)).list;
}

// The search moves on by one character after a hit, so overlapping matches would be counted
// separately.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Whether `parts` appear in `text` in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
    // The search resumes after the end of the previous hit, so a text listed twice has to appear
    // twice. A failed ASSERT leaves this helper alone, and the calling test carries on with its
    // next check.
    std::size_t at = 0;
    for (const auto& p : parts) {
        const std::size_t hit = text.find(p, at);
        ASSERT_NE(hit, std::string::npos) << "'" << p << "' missing or out of order in:\n" << text;
        at = hit + p.size();
    }
}

std::string page_text(const std::string& pdf, int page) {
    // The same number as first and last page limits the output to one page, and -layout keeps
    // table cells of a row on one line. The path is quoted for the shell because some reports have
    // spaces in their names.
    const std::string p = std::to_string(page);
    return test::run_command("pdftotext -layout -f " + p + " -l " + p + " " + test::shell_quote(pdf) +
                             " - 2>/dev/null")
        .out;
}

// ---------------------------------------------------------------- severity

TEST(SeverityWorkbook, ValuesKeepTheirTypeAndRowsTheirLook) {
    test::TempDir dir;
    const std::string path = dir.file("gravita.xlsx");
    // Four reactions stay below the 15 ranked places, so the table is the four of them and the
    // total, with no omission row.
    const SeverityResult r = severity_fixture();
    write_severity_workbook(path, r);

    const auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Dati Processati");
    const reading::Table& t = sheets[0].table;
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"ADR (PT)", "Gravi", "Grand Total"}));
    ASSERT_EQ(t.row_count(), 5u);
    EXPECT_EQ(t.value(0, 0), reading::Value::str("Reazione all’iniezione – ≥ 5 € età"));
    EXPECT_EQ(t.value(1, 0), reading::Value::str(kHostile));
    EXPECT_EQ(t.value(1, 1), N(0));  // empty count written as 0
    EXPECT_EQ(t.value(1, 2), N(8));  // "8" ranked as 8
    EXPECT_EQ(t.value(2, 0), reading::Value::str(kFormula));
    EXPECT_EQ(t.value(2, 2), N(7));
    EXPECT_EQ(t.value(3, 1), N(0));  // "nan"
    EXPECT_EQ(t.value(4, 0), reading::Value::str("Grand Total"));

    // Row 1 of the sheet holds the headings, so table row r is sheet row r + 2: the first reaction
    // is row 2, the formula-like text is A4 and the total is row 6.
    const auto header = test::cell_look(path, "A1");
    EXPECT_TRUE(header.bold);
    EXPECT_EQ(header.fill_rgb, "FF4472C4");
    EXPECT_EQ(header.font_rgb, "FFFFFFFF");
    EXPECT_EQ(header.horizontal, "center");
    const auto text_cell = test::cell_look(path, "A2");
    EXPECT_EQ(text_cell.fill_rgb, "FFFFFFFF");
    EXPECT_EQ(text_cell.font_rgb, "FF000000");
    EXPECT_FALSE(text_cell.bold);
    EXPECT_EQ(text_cell.horizontal, "left");
    EXPECT_EQ(test::cell_look(path, "B2").horizontal, "center");
    EXPECT_TRUE(test::cell_look(path, "A4").quote_prefix);  // the formula-like text stays a text
    const auto total = test::cell_look(path, "C6");
    EXPECT_EQ(total.fill_rgb, "FFF8F9FA");
    EXPECT_TRUE(total.bold);
    // The column width is not part of a cell's style, so it is looked up in the sheet's XML.
    const std::string sheet = test::zip_part(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"25.7109375\""), std::string::npos)
        << sheet.substr(0, 600);
}

TEST(SeverityWorkbook, SearchColoursReachTheWorkbook) {
    test::TempDir dir;
    const std::string path = dir.file("colori.xlsx");
    SeverityFields f;
    // The third search field has its own colour pair. Cefalea is the fourth reaction and so stands
    // in sheet row 5. Checking B5, a count, shows that the colour covers the row and not just the
    // cell that matched.
    f.search[2] = "cefalea";
    write_severity_workbook(path, severity_fixture(f));
    const auto look = test::cell_look(path, "B5");
    EXPECT_EQ(look.fill_rgb, "FF155724");
    EXPECT_EQ(look.font_rgb, "FFFFFFFF");
    EXPECT_TRUE(look.bold);
}

// A second program reads the file, so a mistake shared by our writer and our reader would show up
// here. Had the formula-like text been stored as a formula, the CSV would hold its result and not
// the text itself.
TEST(SeverityWorkbook, LibreOfficeReadsTheSameValues) {
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("gravita.xlsx");
    write_severity_workbook(path, severity_fixture());
    const auto rows = test::libreoffice_csv(path);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ADR (PT)", "Gravi", "Grand Total"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Reazione all’iniezione – ≥ 5 € età", "3", "9"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{kHostile, "0", "8"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{kFormula, "1", "7"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"Grand Total", "4", "26"}));
}

TEST(SeverityPdf, TitleOnEveryPageHeadingsOnTheFirst) {
    if (auto why = test::consumer_missing("pdftotext")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("gravita.pdf");
    const SeverityResult r = long_severity(100);  // 15 + omission + 85 + omission + total = 103 rows
    // The pages take 26 + 27 + 27 + 23 rows. Page 1 holds the 15 ranked rows, the omission row and
    // Reazione 016 to 025, page 2 starts at 026 and ends at 052, and page 4 has 080 to 100, the
    // second omission row and the total.
    ASSERT_EQ(r.rows.size(), 103u);
    write_severity_pdf(path, r);
    EXPECT_EQ(test::qpdf_check(path), 0);
    // 26 rows on the first page, 27 on each later one.
    EXPECT_EQ(test::pdf_pages(path), 4);
    const std::string all = test::pdftotext(path);
    EXPECT_EQ(occurrences(all, "Analisi Segnalazioni ADR x feedback"), 4u);
    EXPECT_EQ(occurrences(all, "ADR (PT)"), 1u);
    const std::string first = page_text(path, 1), second = page_text(path, 2), last = page_text(path, 4);
    // The two spaces after "Reazione 001" come from the layout mode, which pads the gap up to the
    // next column. 999 is the count of that first row.
    expect_in_order(
        first, {"Analisi Segnalazioni ADR x feedback", "ADR (PT)", "Grand Total", "Reazione 001  ", "999",
                "Reazione 015", "OMISSIS", "ND", "Reazione 016", "Reazione 025"});
    EXPECT_EQ(first.find("Reazione 026"), std::string::npos);
    expect_in_order(second, {"Analisi Segnalazioni ADR x feedback", "Reazione 026", "Reazione 052"});
    expect_in_order(last, {"Reazione 080", "Reazione 100", "OMISSIS", "Grand Total"});
}

TEST(SeverityPdf, EveryCharacterPrintsAndNothingIsInterpreted) {
    if (auto why = test::consumer_missing("pdftotext")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("testi.pdf");
    write_severity_pdf(path, severity_fixture());
    EXPECT_EQ(test::qpdf_check(path), 0);
    // The line break in the hostile text is printed as a space, so the whole text is found on one
    // line.
    const std::string text = test::pdftotext(path);
    // Mended: the typographic apostrophe and the other non-Latin-1 signs no
    // longer fail the report.
    expect_in_order(text,
                    {"Reazione all’iniezione – ≥ 5 € età", "<script>alert(\"x\")</script> & 'apici' riga",
                     "=HYPERLINK(\"http://example.invalid\",\"clic\")", "Cefalea", "Grand Total"});
    // Two embedded fonts are expected, the regular face for the rows and the bold one for headings
    // and marked rows.
    const auto fonts = test::run_command("pdffonts " + test::shell_quote(path)).out;
    EXPECT_NE(fonts.find("DejaVuSans,Book"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("DejaVuSans-Bold,Bold"), std::string::npos) << fonts;
    EXPECT_EQ(occurrences(fonts, " yes yes yes "), 2u) << fonts;  // embedded, subset, with a Unicode map
}

TEST(SeverityPdf, SingleColumn) {
    // Mended: one column takes the whole 60 % instead of dividing by zero.
    test::TempDir dir;
    const std::string path = dir.file("una.pdf");
    // A table without a name column is accepted and still ranked, so 5 is printed before 3.
    const auto r = build_severity_result(test::make_table({"Grand Total"}, {{N(3)}, {N(5)}}), {}, {});
    ASSERT_TRUE(r);
    // The first of several columns takes 40 % of 277 and the others share 60 %: with three columns
    // 110.8, 83.1 and 83.1. The vectors are compared exactly, so even rewriting the formula with
    // another order of operations may fail this test.
    EXPECT_EQ(severity_pdf_widths(*r), (std::vector<double>{277 * 0.6}));
    EXPECT_EQ(severity_pdf_widths(severity_fixture()),
              (std::vector<double>{277 * 0.4, 277 * 0.3, 277 * 0.3}));
    write_severity_pdf(path, *r);
    // The widths have already been checked at this point, so a plain return keeps the test as
    // passed where a skip would hide that result.
    if (test::consumer_missing("qpdf")) return;
    EXPECT_EQ(test::qpdf_check(path), 0);
    expect_in_order(test::pdftotext(path), {"Grand Total", "5", "3"});
}

TEST(SeverityHtml, PlainPageInTheRowColours) {
    SeverityFields f;
    f.search[0] = "cefalea";
    const std::string page = severity_html(severity_fixture(f));
    // Angle brackets and ampersands are escaped, while quotes stay as they are because cell texts
    // stand between tags and not in attributes. A line break in a cell is kept as it is. Row
    // colours are inline styles, and bold is added for the matched row and the total but not for a
    // plain row.
    expect_in_order(
        page,
        {"<!DOCTYPE html>", "<meta charset=\"UTF-8\">", ".adr-col { text-align: left; width: 40%; }",
         "<h2>Analisi Segnalazioni ADR</h2>", "<th>ADR (PT)</th><th>Gravi</th><th>Grand Total</th>",
         "<tr style=\"background-color: #FFFFFF; color: #000000;\"><td class=\"adr-col\">Reazione "
         "all’iniezione – ≥ 5 € età</td><td>3</td><td>9</td></tr>",
         "<td class=\"adr-col\">&lt;script&gt;alert(\"x\")&lt;/script&gt; &amp; 'apici'\nriga</td><td>0</td>",
         "<td class=\"adr-col\">=HYPERLINK(\"http://example.invalid\",\"clic\")</td>",
         "<tr style=\"background-color: #004085; color: #FFFFFF; font-weight: bold;\"><td "
         "class=\"adr-col\">Cefalea</td><td>0</td><td>2</td>",
         "<tr style=\"background-color: #F8F9FA; color: #000000; font-weight: bold;\">"});
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<title"), std::string::npos);
}

TEST(PvExports, FailedWritesLeaveNothingBehind) {
    // The exports fail in two ways: the severity reports go to a folder that does not exist, and
    // the protocol reports to a path that is itself a folder. Both have to end in the same
    // exception type.
    test::TempDir dir;
    const std::string missing = dir.file("manca/report");
    const SeverityResult r = severity_fixture();
    EXPECT_THROW(write_severity_workbook(missing + ".xlsx", r), exports::WriteError);
    EXPECT_THROW(write_severity_pdf(missing + ".pdf", r), exports::WriteError);
    EXPECT_THROW(write_severity_html(missing + ".html", r), exports::WriteError);
    const ProtocolList list = protocol_fixture();
    const ProtocolView view = filter_protocol(list, {}, {});
    const std::string folder = dir.file("cartella");
    std::filesystem::create_directory(folder);
    EXPECT_THROW(write_protocol_pdf(folder, list, view), exports::WriteError);
    EXPECT_THROW(write_protocol_workbook(folder, list, view), exports::WriteError);
    EXPECT_THROW(write_protocol_html(folder, list, view), exports::WriteError);
    // Nothing but the folder is left: no temporary file.
    std::vector<std::string> names;
    // A file created beside the target before the failure would appear in this listing, so the
    // test also covers the clean-up after an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"cartella"}));
}

// ---------------------------------------------------------------- protocol

TEST(ProtocolWorkbook, TextsInGroupFillsWithMarkedFonts) {
    test::TempDir dir;
    const std::string path = dir.file("protocollo.xlsx");
    const ProtocolList list = protocol_fixture();
    const ProtocolView view = filter_protocol(list, {}, {});
    write_protocol_workbook(path, list, view);

    const auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Sheet1");
    const reading::Table& t = sheets[0].table;
    EXPECT_EQ(t.column_names(), std::vector<std::string>(kDisplayColumns.begin(), kDisplayColumns.end()));
    ASSERT_EQ(t.row_count(), 3u);
    // The counter has two digits and starts again at 00 for a new report: the rows of R1 are 00
    // and 01, and the row of R2 is 00.
    EXPECT_EQ(t.value(0, 0), reading::Value::str("00"));
    EXPECT_EQ(t.value(0, 4), reading::Value::str("67"));  // every cell a text
    EXPECT_EQ(t.value(0, 7), reading::Value::str("Shock anafilattico 🔴 (G)"));
    EXPECT_EQ(t.value(0, 8), reading::Value::str("🔵 (S) ASPIRINA; (C) PARACETAMOLO"));
    // The second reaction of R1 has no date, so this cell is empty and does not repeat the date of
    // the first.
    EXPECT_TRUE(t.value(1, 6).is_empty());
    EXPECT_EQ(t.value(2, 3), reading::Value::str(kFormula));
    EXPECT_EQ(t.value(2, 7), reading::Value::str(kHostileLine));
    // A line break in the sex column is part of the text. It does not split the row as it would in
    // the reaction column.
    EXPECT_EQ(t.value(2, 5), reading::Value::str("F\nM"));

    EXPECT_FALSE(test::cell_look(path, "A1").bold);  // the header is unstyled
    EXPECT_EQ(test::cell_look(path, "A1").fill_rgb, "");
    // Sheet rows 2 and 3 belong to R1 and share the first group's white, while row 4 is R2 and has
    // the second group's fill. The fill depends on the report, not on the row number.
    EXPECT_EQ(test::cell_look(path, "A2").fill_rgb, "FFFFFFFF");
    EXPECT_EQ(test::cell_look(path, "G3").fill_rgb, "FFFFFFFF");  // an empty cell keeps its fill
    EXPECT_EQ(test::cell_look(path, "A4").fill_rgb, "FFF0F7FF");
    // The font follows the text of the cell: the reaction marked "(G)" in H2 is bold red, and its
    // neighbour H3 is not. In I4 the blue for a suspected drug goes with the group fill and does
    // not replace it.
    const auto serious = test::cell_look(path, "H2");
    EXPECT_TRUE(serious.bold);
    EXPECT_EQ(serious.font_rgb, "FFFF0000");
    EXPECT_FALSE(test::cell_look(path, "H3").bold);
    const auto suspected = test::cell_look(path, "I4");
    EXPECT_TRUE(suspected.bold);
    EXPECT_EQ(suspected.font_rgb, "FF0000FF");
    EXPECT_EQ(suspected.fill_rgb, "FFF0F7FF");
    EXPECT_TRUE(test::cell_look(path, "D4").quote_prefix);
}

TEST(ProtocolWorkbook, LibreOfficeReadsTheSameTexts) {
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("protocollo.xlsx");
    const ProtocolList list = protocol_fixture();
    write_protocol_workbook(path, list, filter_protocol(list, {}, {}));
    const auto rows = test::libreoffice_csv(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"00", "R1", "05/03/2024", "Spontanea", "67", "M",
                                                 "01/02/2024", "Shock anafilattico 🔴 (G)",
                                                 "🔵 (S) ASPIRINA; (C) PARACETAMOLO", "No"}));
    // Sheet row 4 is the fourth CSV record, so R2 has index 3 here. Its texts must come back
    // unescaped, with the angle brackets and the ampersand as typed.
    EXPECT_EQ(rows[3][3], kFormula);
    EXPECT_EQ(rows[3][7], kHostileLine);
    EXPECT_EQ(rows[3][8], "🔵 (S) A&B <i>; (C) X");
}

TEST(ProtocolPdf, RowsFlowWithoutRepeatingTheHeadings) {
    if (auto why = test::consumer_missing("pdftotext")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("protocollo.pdf");
    // A report takes two rows, so page 1 ends after 14 reports with RNF0013, page 2 holds the 15
    // from RNF0014 to RNF0028, and the two rows of RNF0029 are left for page 3. Later pages gain
    // two rows because the headings are not repeated.
    const ProtocolList list = long_protocol(30);  // 60 rows: 28, 30 and 2
    write_protocol_pdf(path, list, filter_protocol(list, {}, {}));
    EXPECT_EQ(test::qpdf_check(path), 0);
    EXPECT_EQ(test::pdf_pages(path), 3);
    const std::string first = page_text(path, 1), second = page_text(path, 2), third = page_text(path, 3);
    expect_in_order(first, {"contatore", "codice rnf", "decesso", "00", "RNF0000", "Nausea", "01", "RNF0000",
                            "Cefalea", "(G)", "RNF0013"});
    EXPECT_EQ(first.find("RNF0014"), std::string::npos);
    EXPECT_EQ(second.find("contatore"), std::string::npos);
    expect_in_order(second, {"RNF0014", "RNF0028"});
    expect_in_order(third, {"RNF0029", "Nausea", "RNF0029", "Cefalea", "(G)"});
    // The coloured marks are taken out of the PDF text. The "(G)" they stood beside is kept.
    EXPECT_EQ(test::pdftotext(path).find("🔴"), std::string::npos);
}

TEST(ProtocolPdf, CellTexts) {
    struct Case {
        const char* name;
        std::string cell, expected;
    };
    // Removing a mark leaves the spaces around it: the outer one is trimmed, but "Shock 🔴 (G)"
    // keeps two inside. The cut counts characters: "è" takes two bytes in UTF-8, so a cut at 40
    // bytes would leave 20 of them where 40 are expected.
    const std::vector<Case> cases = {
        {"marks removed, then trimmed", "🔵 (S) ASPIRINA", "(S) ASPIRINA"},
        {"the serious mark", "Shock 🔴 (G)", "Shock  (G)"},
        {"cut to 40 characters", "Reazione cutanea diffusa con prurito intenso e febbre alta",
         "Reazione cutanea diffusa con prurito int"},
        {"characters, not bytes", std::string(45, 'a') + "èèè", std::string(40, 'a')},
        {"accents counted once", "èèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèè",
         "èèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèèè"},
    };
    // These checks need no outside program, so they stand before the skip and run on machines
    // without pdftotext as well.
    for (const auto& c : cases) EXPECT_EQ(protocol_pdf_text(c.cell), c.expected) << c.name;

    if (auto why = test::consumer_missing("pdftotext")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("testi.pdf");
    const ProtocolList list = protocol_fixture();
    write_protocol_pdf(path, list, filter_protocol(list, {}, {}));
    const std::string text = test::pdftotext(path);
    EXPECT_NE(text.find("Reazione cutanea diffusa con prurito int"), std::string::npos) << text;
    // The cut falls inside "intenso", so finding the full word would mean that the report printed
    // the text without shortening it.
    EXPECT_EQ(text.find("prurito intenso"), std::string::npos);
    EXPECT_NE(text.find("(S) A&B <i>; (C) X"), std::string::npos) << text;
}

// The words pdftotext finds on `page` with their boxes, in points from the page's top left.
struct PdfWord {
    std::string text;
    double x_min = 0, x_max = 0, y_min = 0;
};
// Reads the page that pdftotext -bbox produces, where a word is an element with its box in
// attributes. The text is taken as it stands between the tags, so an escaped character would stay
// escaped.
std::vector<PdfWord> pdf_words(const std::string& pdf, int page) {
    const std::string p = std::to_string(page);
    const std::string html = test::run_command("pdftotext -bbox -f " + p + " -l " + p + " " +
                                               test::shell_quote(pdf) + " - 2>/dev/null")
                                 .out;
    std::vector<PdfWord> words;
    // Takes the first attribute of that name after the start of the element, and gives 0 when
    // there is none. std::stod stops by itself at the closing quote.
    auto number = [&](std::size_t from, const char* key) {
        const std::size_t at = html.find(key, from);
        return at == std::string::npos ? 0.0 : std::stod(html.substr(at + std::strlen(key)));
    };
    for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        const std::size_t open = html.find('>', at), close = html.find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        words.push_back({html.substr(open + 1, close - open - 1), number(at, "xMin=\""),
                         number(at, "xMax=\""), number(at, "yMin=\"")});
    }
    return words;
}

TEST(ProtocolPdf, NarrowCellsShrinkTheirTextToFit) {
    EXPECT_DOUBLE_EQ(pdf_fitted_size(2, 20, exports::PdfCellStyle{}), 8);  // no smallest size: as it is
    // The width of a text grows in step with its size, so the width at 1 pt is enough to work out
    // the fit. 2.25 at 8 pt, 2.5 at 7.2 pt and 3 at 6 pt all come to 18 in a cell of 20. A width
    // of 6 would still be 36 at 6 pt, but the lower limit wins over fitting.
    const struct {
        const char* name;
        double width_at_1pt, cell;
        double expected;
    } sizes[] = {
        {"fits", 2, 20, 8},
        {"just fits", 2.25, 20, 8},
        {"smaller to fit", 3, 20, 6},
        {"a tenth of a point under the exact fit", 2.5, 20, 7.2},
        {"never below the smallest size", 6, 20, 6},
        {"nothing to draw", 0, 20, 8},
    };
    exports::PdfCellStyle shrinking;
    // Giving a smallest size is what turns shrinking on, so the style needs it before the cases
    // are run.
    shrinking.min_size_pt = 6;
    for (const auto& c : sizes)
        EXPECT_DOUBLE_EQ(pdf_fitted_size(c.width_at_1pt, c.cell, shrinking), c.expected) << c.name;

    // In the written report every heading, and a bold drug list of the narrow columns' length,
    // stands inside its cell (pdftotext places the glyphs where they are drawn, cut or not).
    if (auto why = test::consumer_missing("pdftotext")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("stretto.pdf");
    const reading::Table t =
        test::make_table(kPtHeader, {{S("R1"), S("05/03/2024"), S("Farmacovigilanza"), N(67), S("M"),
                                      S("Nausea"), S("(S) ACIDOACETILSALICILICO"), S("No")}});
    ProtocolLoad load = expand_protocol_table(t);
    ASSERT_EQ(load.outcome, ProtocolLoad::Outcome::Loaded);
    write_protocol_pdf(path, load.list, filter_protocol(load.list, {}, {}));
    const std::vector<PdfWord> words = pdf_words(path, 1);
    // Column widths are in millimetres and pdftotext reports points, 72 to an inch of 25.4 mm. The
    // table starts 10 mm from the left edge, about 28.3 pt, and adding up the widths gives the
    // left and right limits of the cells.
    constexpr double kPt = 72 / 25.4;
    double left = 10;
    std::vector<std::pair<double, double>> cells;
    for (double w : kProtocolPdfWidths) {
        cells.push_back({left * kPt, (left + w) * kPt});
        left += w;
    }
    // pdftotext splits at spaces, so one word is looked up from a heading such as "data
    // inserimento" or from the drug text after "(S)". Columns count from 0.
    const struct {
        const char* word;
        std::size_t column;
    } inside[] = {{"inserimento", 2},
                  {"segnalazione", 3},
                  {"Farmacovigilanza", 3},
                  {"ACIDOACETILSALICILICO", kColDrug}};
    for (const auto& c : inside) {
        const auto hit =
            std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == c.word; });
        // The iterator is read in the next two checks, so a word that was not found has to end the
        // test here.
        ASSERT_NE(hit, words.end()) << c.word;
        EXPECT_GE(hit->x_min, cells[c.column].first) << c.word;
        EXPECT_LE(hit->x_max, cells[c.column].second) << c.word;
    }
}

TEST(PvPdf, FooterWithTheFileNameAndThePageNumbers) {
    if (auto why = test::consumer_missing("pdftotext")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string protocol = dir.file("protocollo àccenti.pdf");
    const ProtocolList list = long_protocol(30);  // three pages
    write_protocol_pdf(protocol, list, filter_protocol(list, {}, {}));
    const std::string severity = dir.file("gravita.pdf");
    // 60 reactions give 63 rows with the two omission rows and the total. At 26 rows on the first
    // page and 27 on the next, the last 10 need a third.
    write_severity_pdf(severity, long_severity(60));
    const std::string empty = dir.file("vuoto.pdf");
    ProtocolFilters none;
    // A filter that matches nothing gives a PDF without rows. It still has one page, with the
    // footer "Pagina 1 di 1".
    none.global = "nessuna corrispondenza";
    write_protocol_pdf(empty, list, filter_protocol(list, none, {}));
    const struct {
        std::string path, name;
        int pages;
    } cases[] = {
        {protocol, "protocollo àccenti.pdf", 3}, {severity, "gravita.pdf", 3}, {empty, "vuoto.pdf", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::qpdf_check(c.path), 0);
        ASSERT_EQ(test::pdf_pages(c.path), c.pages);
        for (int p = 1; p <= c.pages; ++p) {
            const std::string text = page_text(c.path, p);
            // The footer names the number of pages on page 1 already, so the total must be known
            // before the footers are complete.
            const std::string footer = "Pagina " + std::to_string(p) + " di " + std::to_string(c.pages);
            EXPECT_EQ(occurrences(text, footer), 1u) << text;
            EXPECT_EQ(occurrences(text, "Pagina "), 1u);
            // The footer comes last: under every row of the page.
            expect_in_order(text, {c.name, footer});
            // Starts looking at the file name in the footer: a report code found after it would
            // mean that a row was drawn below the footer.
            EXPECT_EQ(text.find("RNF", text.find(c.name)), std::string::npos);
        }
    }
    // Both kinds of slash end a folder name, whatever the system the test runs on, and a bare name
    // is returned as it is.
    EXPECT_EQ(exports::pdf_footer_name("C:\\Report\\esito.pdf"), "esito.pdf");
    EXPECT_EQ(exports::pdf_footer_name("/tmp/a/b.pdf"), "b.pdf");
    EXPECT_EQ(exports::pdf_footer_name("solo.pdf"), "solo.pdf");
}

TEST(ProtocolHtml, OneLineWithSpansFoundOnTheText) {
    const ProtocolList list = protocol_fixture();
    const std::string page = protocol_html(list, filter_protocol(list, {}, {}));
    // The page is a single line, so a line break inside a cell is written as &#10; and the browser
    // still receives it.
    EXPECT_EQ(page.find('\n'), std::string::npos);
    // The span is placed on the raw text and the escaping comes afterwards. In "(S) A&B <i>; (C)
    // X" the first ";" ends the drug, but after escaping, the ";" of "&amp;" would come earlier
    // and close the span after "A".
    expect_in_order(
        page,
        {"<html><head><style>", ".group1{background-color:#f0f7ff}",
         "</style></head><body><table><tr><th>contatore</th>",
         "<th>decesso</th></tr><tr><td>00</td><td>R1</td>",
         "<td>Shock anafilattico 🔴 <span style=\"color:red;font-weight:bold;\">(G)</span></td>",
         "<td>🔵 <span style=\"color:blue;font-weight:bold;\">(S) ASPIRINA</span>; (C) PARACETAMOLO</td>",
         "<tr class=\"group1\"><td>00</td><td>R2</td>",
         "<td>=HYPERLINK(\"http://example.invalid\",\"clic\")</td>", "<td>F&#10;M</td>",
         "<td>&lt;script&gt;alert(\"x\")&lt;/script&gt; &amp; 'apici'</td>",
         // Mended: the ampersand no longer cuts the span short.
         "<td>🔵 <span style=\"color:blue;font-weight:bold;\">(S) A&amp;B &lt;i&gt;</span>; (C) X</td>",
         "</tr></table></body></html>"});
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("<!DOCTYPE"), std::string::npos);
}

TEST(PdfTableWriter, PageBreakRule) {
    if (auto why = test::consumer_missing("pdfinfo")) GTEST_SKIP() << *why;
    struct Case {
        const char* name;
        bool title;
        double row_height;
        int rows;
        int pages;
    };
    // Without a title the rows start at 10 mm; the heading takes 7 mm; a row
    // whose bottom would pass 190 mm goes to the next page.
    const std::vector<Case> cases = {
        {"28 rows of 6 mm fill the first page", false, 6, 28, 1},
        {"the 29th starts a second", false, 6, 29, 2},
        {"with a title 26 fit", true, 6, 26, 1},
        {"and the 27th moves", true, 6, 27, 2},
        {"then 27 per page", true, 6, 26 + 27, 2},
        {"a row exactly reaching 190 mm stays", false, 173, 1, 1},
        {"a row passing it moves", false, 173.5, 1, 2},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        exports::PdfTableLayout layout;
        layout.widths = {50, 50};
        layout.heading = {"a", "b"};
        if (c.title) layout.title = "Titolo";
        layout.row_height = c.row_height;
        // The cases write to the same path in turn, so the page count must be read after save()
        // and before the next case replaces the file.
        const std::string path = dir.file("righe.pdf");
        exports::PdfTableWriter pdf(path, layout);
        for (int i = 0; i < c.rows; ++i)
            pdf.add_row({exports::PdfCell{"x", nullptr}, exports::PdfCell{"y", nullptr}});
        pdf.save();
        EXPECT_EQ(test::pdf_pages(path), c.pages) << c.name;
    }
}

}  // namespace
}  // namespace orva::pv
