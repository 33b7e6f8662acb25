// Tables as a reader sees them on pages the tests draw: invisible and background fills, shading,
// rotated and letter-spaced text, spaces laid over words, frameless and dotted tables, page frames;
// and the orva-batch pdf-tables command with its workbook.

#include "core/smpc/pdf_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "consumers.h"
#include "core/smpc/page_text.h"
#include "core/smpc/pdf_source.h"
#include "core/smpc/ruled_tables.h"
#include "core/smpc/smpc_analysis.h"
#include "pdf_fixture.h"
#include "xlsx_inspect.h"

using namespace orva;
using namespace orva::smpc;
using test::kMerge;
using test::PdfFixture;

namespace {

using Grid = std::vector<std::vector<std::optional<std::string>>>;
const std::optional<std::string> kAbsent = std::nullopt;

std::vector<Grid> tables_of(const PdfFixture& f, int page = 0) {
    PdfDocument doc = PdfDocument::open_memory(f.bytes());
    std::vector<Grid> out;
    for (const RuledTable& t : find_ruled_tables(doc.read_page(page))) out.push_back(t.rows);
    return out;
}

constexpr std::uint32_t kWhite = 0xFFFFFF;

// A rule drawn as dots `period` points apart (start to start), each `dot` long.
void dotted(PdfFixture::Page& p, double x0, double y0, double x1, double y1, double period = 6,
            double dot = 1) {
    if (y0 == y1)
        for (double x = x0; x + dot <= x1 + 0.01; x += period) p.line(x, y0, x + dot, y0);
    else
        for (double y = y0; y + dot <= y1 + 0.01; y += period) p.line(x0, y, x0, y + dot);
}

const Grid kOrgans = {
    {"Organo", "Frequenza", "Reazione"}, {"Cute", "Comune", "Rash"}, {"Cuore", "Raro", "Aritmia"}};

void organ_texts(PdfFixture::Page& p, double x, double top, const std::vector<double>& widths, double row) {
    for (std::size_t r = 0; r < kOrgans.size(); ++r) {
        double cx = x;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            p.text(cx + 3, top + row * static_cast<double>(r) + 14, *kOrgans[r][c], 10);
            cx += widths[c];
        }
    }
}

TEST(PdfTableFinder, OnlyWhatShowsAsARuleIsARule) {
    struct Case {
        const char* name;
        PdfFixture doc;
        std::vector<Grid> expected;
    };
    std::vector<Case> cases;
    {
        Case c{"white page background, white cell backgrounds and a white bar are no rules", {}, {}};
        auto& p = c.doc.add_page();
        p.fill_rect(0, 0, 595, 842).colour(kWhite);
        p.fill_rect(20, 20, 555, 700).colour(kWhite);
        for (int r = 0; r < 3; ++r)  // every cell's own white background, inside the rules
            for (int k = 0; k < 2; ++k) p.fill_rect(52 + 150 * k, 102 + 20 * r, 146, 16).colour(kWhite);
        c.doc.grid(p, 50, 100, {150, 150}, 20,
                   {{"Read & Write", kMerge}, {"Lettura", "Scrittura"}, {"Sì", "No"}});
        p.fill_rect(124, 100, 1, 20).colour(kWhite);  // a thin white bar through the merged heading
        p.line(50, 110, 350, 110).colour(kWhite);     // and a white stroke across it
        c.expected = {{{"Read & Write", kAbsent}, {"Lettura", "Scrittura"}, {"Sì", "No"}}};
        cases.push_back(std::move(c));
    }
    {
        Case c{"two tables on a page with white title boxes stay two", {}, {}};
        auto& p = c.doc.add_page();
        p.fill_rect(40, 60, 300, 30).colour(kWhite);
        p.text(45, 80, "Tabella 1");
        c.doc.grid(p, 50, 100, {100, 100}, 20, {{"A1", "A2"}, {"A3", "A4"}});
        p.fill_rect(40, 200, 300, 30).colour(kWhite);
        p.text(45, 220, "Tabella 2");
        c.doc.grid(p, 50, 240, {100, 100}, 20, {{"B1", "B2"}, {"B3", "B4"}});
        c.expected = {{{"A1", "A2"}, {"A3", "A4"}}, {{"B1", "B2"}, {"B3", "B4"}}};
        cases.push_back(std::move(c));
    }
    {
        Case c{"coloured shading set inside the rules adds no sliver columns", {}, {}};
        auto& p = c.doc.add_page();
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                p.fill_rect(53 + 80 * k, 103 + 20 * r, 74, 14).colour(r ? 0xDDEEFF : 0x3366AA);
        c.doc.grid(p, 50, 100, {80, 80, 80, 80}, 20,
                   {{"Classe", "Frequenza", "Reazione", "Nota"},
                    {"Cute", "Comune", "Rash", ""},
                    {"Cuore", "Raro", "Aritmia", "grave"}});
        c.expected = {{{"Classe", "Frequenza", "Reazione", "Nota"},
                       {"Cute", "Comune", "Rash", ""},
                       {"Cuore", "Raro", "Aritmia", "grave"}}};
        cases.push_back(std::move(c));
    }
    {
        Case c{"alternating row shading without rules is no ruled table", {}, {}};
        auto& p = c.doc.add_page();
        for (int r = 0; r < 4; r += 2) p.fill_rect(50, 100 + 20 * r, 300, 20).colour(0xEEEEEE);
        p.lines(53, 114, {"Frequenza     Reazione", "Comune        Cefalea", "Raro          Rash"}, 10, 20);
        cases.push_back(std::move(c));
    }
    {
        Case c{"grey rules show; a thin coloured bar is a rule", {}, {}};
        auto& p = c.doc.add_page();
        c.doc.grid(p, 50, 100, {100, 100}, 20, {{"A1", "A2"}, {"A3", "A4"}});
        for (auto& op : p.ops)
            if (op.kind == PdfFixture::Page::Op::Line) op.colour = 0xBBBBBB;
        p.fill_rect(50, 109.5, 200, 1).colour(0xCC0000);  // splits the first row under its text
        c.expected = {{{"A1", "A2"}, {"", ""}, {"A3", "A4"}}};
        cases.push_back(std::move(c));
    }
    {
        Case c{"a frame around the page's whole text is no table", {}, {}};
        auto& p = c.doc.add_page();
        p.rect(30, 30, 535, 780);
        p.line(30, 70, 565, 70);
        p.text(40, 55, "Listino prezzi - aggiornamento");
        c.doc.grid(p, 50, 100, {100, 100}, 20, {{"A1", "A2"}, {"A3", "A4"}});
        p.text(40, 790, "Pagina 1");
        c.expected = {{{"A1", "A2"}, {"A3", "A4"}}};
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) EXPECT_EQ(tables_of(c.doc), c.expected) << c.name;
}

TEST(PdfTableFinder, RulesAReaderSeesAsLines) {
    struct Case {
        const char* name;
        PdfFixture doc;
    };
    std::vector<Case> cases;
    const std::vector<double> widths{140, 120, 140};
    {
        Case c{"no outer frame: the grid closes at the outer ends of its rules", {}};
        auto& p = c.doc.add_page();
        p.line(60, 120, 460, 120);
        p.line(60, 140, 460, 140);
        p.line(200, 100, 200, 160);
        p.line(320, 100, 320, 160);
        organ_texts(p, 60, 100, widths, 20);
        cases.push_back(std::move(c));
    }
    {
        Case c{"dotted rules, dots 5 points apart, sides one gap short", {}};
        auto& p = c.doc.add_page();
        for (double y : {100.0, 120.0, 140.0, 160.0}) dotted(p, 60, y, 460, y);
        for (double x : {60.0, 200.0, 320.0, 460.0}) dotted(p, x, 100, x, 155);
        organ_texts(p, 60, 100, widths, 20);
        cases.push_back(std::move(c));
    }
    {
        Case c{"dashes 8 points long, 6 apart", {}};
        auto& p = c.doc.add_page();
        for (double y : {100.0, 120.0, 140.0, 160.0}) dotted(p, 60, y, 460, y, 14, 8);
        for (double x : {60.0, 200.0, 320.0, 460.0}) dotted(p, x, 100, x, 160, 14, 8);
        organ_texts(p, 60, 100, widths, 20);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) EXPECT_EQ(tables_of(c.doc), std::vector<Grid>{kOrgans}) << c.name;

    // Scattered short strokes are no rule: uneven pieces do not join.
    PdfFixture uneven;
    auto& p = uneven.add_page();
    for (double x : {60.0, 70.0, 85.0, 91.0, 110.0, 130.0}) p.line(x, 100, x + 2, 100);
    p.line(60, 90, 60, 140);
    p.line(140, 90, 140, 140);
    p.line(60, 130, 140, 130);
    EXPECT_EQ(tables_of(uneven), std::vector<Grid>{}) << "one cell: no table";
}

TEST(PdfTableFinder, TextAsItReads) {
    struct Case {
        const char* name;
        PdfFixture doc;
        std::vector<Grid> expected;
    };
    std::vector<Case> cases;
    {
        // Drawn sideways on an upright page: the text reads upwards, the reading rows are page
        // columns 20 points wide from x = 100, the reading columns bands of 100 points from the
        // bottom (y = 400) up.
        Case c{"a table printed sideways comes out upright", {}, {}};
        auto& p = c.doc.add_page();
        for (double x : {100.0, 120.0, 140.0}) p.line(x, 100, x, 400);
        for (double y : {100.0, 200.0, 300.0, 400.0}) p.line(100, y, 140, y);
        const Grid cells{{"Stato", "Capitale", "Abitanti"}, {"Lazio", "Roma", "2,8 milioni"}};
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k) p.rotated_text(100 + 20 * r + 14, 397 - 100 * k, *cells[r][k], 90, 8);
        c.expected = {cells};
        cases.push_back(std::move(c));
    }
    {
        Case c{"spaces drawn over letters and letter spacing are no word breaks", {}, {}};
        auto& p = c.doc.add_page();
        c.doc.grid(p, 50, 100, {200, 200}, 20, {{"", ""}, {"", ""}});
        p.text(53, 114, "Delhi and Mumbai", 8);
        p.text(53, 114, "                 ", 8);  // a run of spaces over the same place
        p.spaced_text(253, 114, "03/25/2016", 3.5, 8);
        p.spaced_text(53, 134, "Non comune", 3.5, 8);
        p.text(253, 134, "Cefalea", 8);
        p.text(300, 134, "grave", 8);  // a gap of more than 3 points between words
        c.expected = {{{"Delhi and Mumbai", "03/25/2016"}, {"Non comune", "Cefalea grave"}}};
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) EXPECT_EQ(tables_of(c.doc), c.expected) << c.name;
}

TEST(PdfTableFinder, PageTextReadsRotatedLinesWhole) {
    PdfFixture f;
    auto& p = f.add_page();
    p.text(60, 100, "Testo diritto");
    p.rotated_text(300, 400, "Verso l'alto", 90);
    p.rotated_text(400, 100, "Verso il basso", -90);
    PdfDocument doc = PdfDocument::open_memory(f.bytes());
    EXPECT_EQ(page_text(doc.read_page(0).chars), "Testo diritto\nVerso l'alto\nVerso il basso");
}

TEST(PdfTableFinder, MergedCellsAreSpans) {
    PdfFixture f;
    auto& p = f.add_page();
    f.grid(p, 50, 100, {100, 100, 100}, 20,
           {{"Titolo", kMerge, kMerge},
            {"Classe", "Frequenza", "Reazione"},
            {"Cute", "Comune", "Rash"},
            {test::kMergeUp, "Raro", "Prurito"}});
    PdfDocument doc = PdfDocument::open_memory(f.bytes());
    const auto tables = find_ruled_tables(doc.read_page(0));
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].merges, (std::vector<CellSpan>{{0, 0, 1, 3}, {2, 0, 2, 1}}));
    EXPECT_DOUBLE_EQ(tables[0].left, 50);
    EXPECT_DOUBLE_EQ(tables[0].top, 100);
    EXPECT_DOUBLE_EQ(tables[0].right, 350);
    EXPECT_DOUBLE_EQ(tables[0].bottom, 180);
}

TEST(PdfTablesPages, PageLists) {
    const struct {
        const char* list;
        std::optional<std::vector<int>> pages;
    } cases[] = {
        {"3", std::vector<int>{3}},
        {"1-5", std::vector<int>{1, 2, 3, 4, 5}},
        {"9,2,4,7-9,2", std::vector<int>{2, 4, 7, 8, 9}},
        {"0", std::nullopt},
        {"5-3", std::nullopt},
        {"1,,2", std::nullopt},
        {"", std::nullopt},
        {"a", std::nullopt},
        {"1-", std::nullopt},
        {" 2", std::nullopt},
        {"-2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_page_list(c.list), c.pages) << c.list;
    const auto huge = parse_page_list("1-999999999");
    ASSERT_TRUE(huge);
    EXPECT_LE(huge->size(), 3001u) << "a range past any document is not listed page by page";
}

// Page 1: two tables, the first with a merged heading; page 2: none; page 3: one table.
PdfFixture three_page_document() {
    PdfFixture f;
    auto& p1 = f.add_page();
    f.grid(p1, 50, 100, {120, 120}, 20, {{"Read & Write", kMerge}, {"=1+1", "riga 1\nriga 2"}});
    f.grid(p1, 50, 300, {120}, 20, {{"Sola"}, {"colonna"}});
    f.add_page().text(50, 100, "Nessuna tabella qui");
    f.grid(f.add_page(), 50, 100, {100, 100}, 20, {{"C1", "C2"}, {"C3", ""}});
    return f;
}

TEST(BatchPdfTables, JsonOfEveryPageAsked) {
    const test::TempDir dir;
    const std::string pdf = dir.file("tabelle.dat");  // any name: the command reads it as a PDF
    three_page_document().save(pdf);
    test::BatchRun r = test::run_batch(dir, {"pdf-tables", pdf, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto j = test::json_of(r);
    EXPECT_EQ(j["file"], pdf);
    EXPECT_EQ(j["page_count"], 3);
    EXPECT_EQ(j["pages"], nlohmann::json::parse(R"([
        {"page": 1, "tables": [
            {"bbox": [50, 100, 290, 140], "rows": [["Read & Write", null], ["=1+1", "riga 1\nriga 2"]]},
            {"bbox": [50, 300, 170, 340], "rows": [["Sola"], ["colonna"]]}]},
        {"page": 2, "tables": []},
        {"page": 3, "tables": [{"bbox": [50, 100, 250, 140], "rows": [["C1", "C2"], ["C3", ""]]}]}])"));
    EXPECT_EQ(j["written"], nlohmann::json::array());
    EXPECT_EQ(j["messages"], nlohmann::json::array());

    r = test::run_batch(dir, {"pdf-tables", pdf, "--pages", "9,3,2-2", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    j = test::json_of(r);
    ASSERT_EQ(j["pages"].size(), 2u) << "page 9 is past the end";
    EXPECT_EQ(j["pages"][0]["page"], 2);
    EXPECT_EQ(j["pages"][1]["page"], 3);
}

TEST(BatchPdfTables, WorkbookOfTheTables) {
    const test::TempDir dir;
    const std::string pdf = dir.file("tabelle.pdf");
    three_page_document().save(pdf);
    const std::string out = dir.file("tabelle.xlsx");
    const test::BatchRun r = test::run_batch(dir, {"pdf-tables", pdf, "--xlsx", out, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = test::json_of(r);
    EXPECT_EQ(j["written"],
              nlohmann::json::parse(R"([{"path": )" + nlohmann::json(out).dump() + R"(, "sheets": [
        {"name": "p1_t1", "columns": [], "rows": [["Read & Write", ""], ["=1+1", "riga 1\nriga 2"]]},
        {"name": "p1_t2", "columns": [], "rows": [["Sola"], ["colonna"]]},
        {"name": "p3_t1", "columns": [], "rows": [["C1", "C2"], ["C3", ""]]}]}])"));

    // The merged heading is merged, a formula-like text stays a text.
    const std::string sheet1 = test::zip_part(out, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet1.find("<mergeCell ref=\"A1:B1\"/>"), std::string::npos) << sheet1;
    EXPECT_EQ(test::cell_element(sheet1, "A2").find("<f>"), std::string::npos);
    if (const auto skip = test::consumer_missing("soffice")) GTEST_SKIP() << *skip;
    const auto csv = test::libreoffice_csv(out);
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"Read & Write", ""}));
    EXPECT_EQ(csv[1], (std::vector<std::string>{"=1+1", "riga 1\nriga 2"}));
    const auto third = test::libreoffice_csv_sheet(out, 2);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[1], (std::vector<std::string>{"C3", ""}));
}

TEST(BatchPdfTables, NothingToWriteFailuresAndUsage) {
    const test::TempDir dir;
    PdfFixture plain;
    plain.add_page().text(50, 100, "Solo testo");
    const std::string pdf = dir.file("testo.pdf");
    plain.save(pdf);
    const std::string out = dir.file("vuoto.xlsx");
    test::BatchRun r = test::run_batch(dir, {"pdf-tables", pdf, "--xlsx", out, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto j = test::json_of(r);
    EXPECT_EQ(j["messages"], nlohmann::json::parse(R"([{"kind": "warning", "title": "Attenzione",
        "text": "Nessuna tabella trovata."}])"));
    EXPECT_FALSE(std::filesystem::exists(out));

    // An output that is the input, by its path or by a hard link, is refused and the PDF stays as
    // it was.
    const std::string tables = dir.file("tabelle.pdf");
    three_page_document().save(tables);
    std::filesystem::create_hard_link(tables, dir.file("stesso.xlsx"));
    const std::string before = test::file_contents(tables);
    for (const std::string& target : {tables, dir.file("stesso.xlsx")}) {
        r = test::run_batch(dir, {"pdf-tables", tables, "--xlsx", target, "--json"});
        EXPECT_EQ(r.exit_code, 2) << target;
        j = test::json_of(r);
        EXPECT_EQ(j["messages"][0]["title"], "Errore");
        EXPECT_EQ(std::string(j["messages"][0]["text"]).rfind("Impossibile esportare il file Excel: ", 0),
                  0u);
        EXPECT_EQ(test::file_contents(tables), before);
        EXPECT_EQ(j["written"], nlohmann::json::array());
    }

    // A folder that does not exist: the write fails with its cause.
    r = test::run_batch(dir, {"pdf-tables", tables, "--xlsx", dir.file("manca/out.xlsx"), "--json"});
    EXPECT_EQ(r.exit_code, 2);
    j = test::json_of(r);
    EXPECT_EQ(std::string(j["messages"][0]["text"]).rfind("Impossibile esportare il file Excel: ", 0), 0u);
    EXPECT_EQ(j["written"], nlohmann::json::array());

    for (const std::string& bad : {std::string("non un pdf"), std::string("%PDF-1.4\nrotto")}) {
        const std::string path = dir.file("rotto.pdf");
        test::write_bytes(path, bad);
        r = test::run_batch(dir, {"pdf-tables", path, "--json"});
        EXPECT_EQ(r.exit_code, 2) << bad;
        j = test::json_of(r);
        EXPECT_EQ(j["pages"], nlohmann::json::array());
        EXPECT_EQ(j["messages"][0]["kind"], "error");
        EXPECT_EQ(std::string(j["messages"][0]["text"]).rfind("Errore:\n", 0), 0u);
    }
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"pdf-tables", tables, "--pages", "0"},
          {"pdf-tables", tables, "--pages", "3-1"},
          {"pdf-tables", tables, "--pages"},
          {"pdf-tables"},
          {"pdf-tables", tables, "--colore"}})
        EXPECT_EQ(test::run_batch(dir, bad).exit_code, 1) << bad.back();
}

// The example pages of the shared folder, when it is there.
TEST(PdfTablesExamples, SharedExamplePages) {
    const std::filesystem::path folder =
        std::filesystem::path(ORVA_SOURCE_DIR) / ".." / "shared" / "examples" / "pdf-tables";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "../shared/examples/pdf-tables is absent";
    for (const char* name : {"solid.pdf", "dashed.pdf", "dotted.pdf", "no_outer_border.pdf", "rotate90.pdf",
                             "rotate90_upright.pdf"}) {
        const PdfTablesResult r = extract_pdf_tables((folder / name).string());
        ASSERT_FALSE(r.error) << name << ": " << *r.error;
        ASSERT_EQ(r.pages.size(), 1u) << name;
        std::vector<Grid> grids;
        for (const RuledTable& t : r.pages[0].tables) grids.push_back(t.rows);
        EXPECT_EQ(grids, std::vector<Grid>{kOrgans}) << name;
    }
    const auto plain = extract_pdf_tables((folder / "demo_plain.pdf").string());
    const auto white = extract_pdf_tables((folder / "demo_white_background.pdf").string());
    ASSERT_FALSE(plain.error);
    ASSERT_FALSE(white.error);
    ASSERT_EQ(white.pages.size(), 1u);
    ASSERT_EQ(white.pages[0].tables.size(), 1u);
    EXPECT_EQ(white.pages[0].tables[0].rows, plain.pages[0].tables[0].rows);
    // The reader finds the same reaction table on both.
    const SmpcAnalysis plain_reader = analyze_smpc((folder / "demo_plain.pdf").string());
    const SmpcAnalysis white_reader = analyze_smpc((folder / "demo_white_background.pdf").string());
    ASSERT_TRUE(plain_reader.table && white_reader.table);
    EXPECT_EQ(white_reader.table->columns, plain_reader.table->columns);
    EXPECT_EQ(white_reader.table->columns[0], "Classificazione per sistemi e organi");
    EXPECT_EQ(white_reader.table->rows, plain_reader.table->rows);
}

}  // namespace
