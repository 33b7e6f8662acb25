// The SmPC reader on PDFs the tests draw themselves: ruled tables (merged cells, joined and thin
// rulings, borderless text), whole analyses, hostile documents, and the orva-batch smpc command.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "core/smpc/pdf_source.h"
#include "core/smpc/ruled_tables.h"
#include "core/smpc/smpc_analysis.h"
#include "core/smpc/smpc_error.h"
#include "pdf_fixture.h"
#include "table_fixtures.h"

using namespace orva;
using namespace orva::smpc;
using test::kMerge;
using test::kMergeUp;
using test::PdfFixture;

namespace {

using Grid = std::vector<std::vector<std::optional<std::string>>>;
// Marks a grid position that has no cell of its own because a merged cell covers it. It must stay
// distinct from an empty string, which stands for a drawn cell without text, as in the row "Cute"
// of the first case below.
const std::optional<std::string> kAbsent = std::nullopt;

// Opens the drawn document from memory and reads one page, counted from 0, while the page numbers
// in SmpcAnalysis count from 1. The cell texts are kept in the order find_ruled_tables returns the
// tables, so comparing the result also checks the number and order of tables.
std::vector<Grid> tables_of(const PdfFixture& f, int page = 0) {
    PdfDocument doc = PdfDocument::open_memory(f.bytes());
    std::vector<Grid> out;
    for (const RuledTable& t : find_ruled_tables(doc.read_page(page))) out.push_back(t.rows);
    return out;
}

TEST(SmpcRuledTables, GiveExactlyTheCellsDrawn) {
    struct Case {
        const char* name;
        PdfFixture doc;
        std::vector<Grid> expected;
    };
    std::vector<Case> cases;
    {
        Case c{"a merged cell across columns and one down rows leave absent positions", {}, {}};
        auto& p = c.doc.add_page();
        // Column edges fall at x = 50, 200, 290 and 440, and five rows of 24 points run from y =
        // 100 to 220. kMergeUp joins a position to the cell above it, kMerge to the cell on its
        // left.
        c.doc.grid(p, 50, 100, {150, 90, 150}, 24,
                   {{"Classificazione", "Frequenza", "Reazione"},
                    {"Patologie del sistema nervoso", "Comune", "Cefalea"},
                    {kMergeUp, "Raro", "Vertigini\ncapogiro"},
                    {"Nota comune a tutte le voci", kMerge, kMerge},
                    {"Cute", "", "Rash"}});
        c.expected = {{{"Classificazione", "Frequenza", "Reazione"},
                       {"Patologie del sistema nervoso", "Comune", "Cefalea"},
                       {kAbsent, "Raro", "Vertigini\ncapogiro"},
                       {"Nota comune a tutte le voci", kAbsent, kAbsent},
                       {"Cute", "", "Rash"}}};
        cases.push_back(std::move(c));
    }
    {
        // The expected list stays empty. The text columns have no rulings at all, and the 200 by
        // 40 rectangle encloses a single cell, which is too little for a table even with text
        // inside.
        Case c{"borderless columns of text are no table; a lone box is dropped", {}, {}};
        auto& p = c.doc.add_page();
        p.lines(50, 100, {"Frequenza     Reazione", "Comune        Cefalea"});
        p.rect(50, 300, 200, 40);
        p.text(55, 320, "Avvertenza comune");
        cases.push_back(std::move(c));
    }
    {
        Case c{"two tables: top to bottom, then left to right", {}, {}};
        auto& p = c.doc.add_page();
        // The right-hand table is drawn first, so the expected order can come only from the
        // positions on the page, not from the order of drawing. The single column at the bottom
        // still counts as a table, unlike a lone box, because it has two cells.
        c.doc.grid(p, 320, 100, {100, 100}, 20, {{"B1", "B2"}, {"B3", "B4"}});
        c.doc.grid(p, 50, 100, {100, 100}, 20, {{"A1", "A2"}, {"A3", "A4"}});
        c.doc.grid(p, 50, 300, {100}, 20, {{"C1"}, {"C2"}});
        c.expected = {{{"A1", "A2"}, {"A3", "A4"}}, {{"B1", "B2"}, {"B3", "B4"}}, {{"C1"}, {"C2"}}};
        cases.push_back(std::move(c));
    }
    {
        Case c{"dashed, slightly offset and thin filled rulings snap and join", {}, {}};
        auto& p = c.doc.add_page();
        // The dashes run from 50 to 57, 60 to 67 and so on up to 240 to 247. The rule has to be
        // joined across the gaps and must still meet the right edge at 250, 3 points past the last
        // dash.
        for (double x = 50; x < 250; x += 10) p.line(x, 100, x + 7, 100);  // dashes 3 pt apart
        // This rule and the half-width one at 123 have to become one row boundary. Kept apart,
        // they would put an extra row 1.5 points high between the two rows of text.
        p.line(50, 121.5, 250, 121.5);                                     // 1.5 pt off the others
        p.line(50, 123, 150, 123);
        p.fill_rect(50, 144, 200, 0.8);  // a thin bar as the bottom rule
        for (double x : {50.0, 150.0, 250.0}) p.line(x, 100, x, 144.4);
        p.text(55, 115, "Frequenza");
        p.text(155, 115, "Reazione");
        p.text(55, 137, "Comune");
        p.text(155, 137, "Nausea");
        c.expected = {{{"Frequenza", "Reazione"}, {"Comune", "Nausea"}}};
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) EXPECT_EQ(tables_of(c.doc), c.expected) << c.name;
}

// Page 1: a cover; page 2: the name after a blank line, section 4.8 with its table and 4.9 on the
// same page; page 3: another reaction table that is outside the section.
PdfFixture same_page_document() {
    PdfFixture f;
    f.add_page().lines(60, 80, {"ALLEGATO I", "RIASSUNTO DELLE CARATTERISTICHE DEL PRODOTTO"});
    auto& p2 = f.add_page();
    p2.text(60, 60, "1. DENOMINAZIONE DEL MEDICINALE", 11);
    p2.text(60, 100, "Keytruda 25 mg/mL concentrato", 11);
    // These lines exercise the text cleaning within a whole analysis: "a)" goes completely, "b)"
    // leaves its bracket, the line "x" disappears and the line "7" stays. The expected section
    // text in WholeAnalysesOfDrawnDocuments depends on each of them.
    p2.lines(60, 140,
             {"4.8 Effetti indesiderati", "a) Riassunto: reazioni molto comuni (≥1/10).", "b) Le altre", "x",
              "7"});
    // Four rows of 18 points end at y = 302, above the 4.9 heading at 340, so the table belongs to
    // the section. The position merged upwards under "Patologie endocrine" turns into an empty
    // first cell in the assembled row.
    f.grid(p2, 60, 230, {180, 100, 180}, 18,
           {{"Classificazione per sistemi e organi", "Frequenza", "Reazione avversa"},
            {"Patologie endocrine", "Molto comune", "Ipotiroidismo"},
            {kMergeUp, "Comune", "Ipertiroidismo"},
            {"Patologie della cute", "Comune", "Prurito, rash*"}});
    p2.text(60, 340, "4.9 Sovradosaggio", 11);
    p2.text(60, 360, "Non ci sono informazioni sul sovradosaggio.");
    p2.text(270, 815, "Pagina 2 di 3", 8);
    auto& p3 = f.add_page();
    // This table has the header words of a reaction table, so its rows would join the result if
    // page 3 were searched. The expected table page {2} and the three expected rows show that it
    // is not.
    f.grid(p3, 60, 100, {180, 180}, 18, {{"Frequenza", "Reazione"}, {"Raro", "Non da leggere"}});
    return f;
}

// Section 4.8 over pages 2 and 3 with one table split over both; a borderless list and 4.9 on page
// 3; page 4 must not be read.
PdfFixture split_table_document() {
    PdfFixture f;
    f.add_page().lines(60, 80, {"1. DENOMINAZIONE DEL MEDICINALE", "Orvamab 100 mg"});
    auto& p2 = f.add_page();
    p2.lines(60, 80, {"4.8. Effetti indesiderati", "Tabella 1"});
    f.grid(p2, 60, 120, {200, 200}, 18, {{"Frequenza", "Reazione avversa"}, {"Comune", "Nausea"}});
    auto& p3 = f.add_page();
    // A continuation without a header of its own: both rows are data under the columns of page 2.
    // The row "12", "3" holds no letter, so it drops out of the assembled table while its text
    // stays in the section text.
    f.grid(p3, 60, 60, {200, 200}, 18, {{"Non comune", "Anafilassi"}, {"12", "3"}});
    p3.lines(60, 120, {"Frequenza     Reazione", "Comune        Senza bordi"});
    p3.text(60, 200, "4.9. Sovradosaggio");
    // A later start mark replaces an earlier one, so reading this page would move the start of the
    // section from page 2 to page 4. Reading has to end at the 4.9 heading on page 3.
    f.add_page().text(60, 80, "4.8 Effetti indesiderati di nuovo");
    return f;
}

TEST(SmpcAnalysisTest, WholeAnalysesOfDrawnDocuments) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        PdfFixture doc;
        std::optional<std::string> medicine;
        int pages, start, end;
        std::vector<int> table_pages;
        std::string section;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
    };
    // The section text and the table are cleaned by different rules, hence the small differences:
    // "rash*" keeps its asterisk in the text and loses it in the table. A position merged upwards
    // leaves no trace in the text line "Comune Ipertiroidismo" but is an empty string in the table
    // row.
    const Case cases[] = {
        {"4.8 and 4.9 on page 2, the name after a blank line, page 3 not used",
         same_page_document(),
         "Keytruda 25 mg/mL concentrato",
         3,
         2,
         2,
         {2},
         "4.8 Effetti indesiderati\nRiassunto: reazioni molto comuni (≥1/10).\n) Le altre\n7\n"
         "Classificazione per sistemi e organi Frequenza Reazione avversa\nPatologie endocrine Molto comune "
         "Ipotiroidismo\nComune Ipertiroidismo\nPatologie della cute Comune Prurito, rash*",
         {"Classificazione per sistemi e organi", "Frequenza", "Reazione avversa"},
         {{"Patologie endocrine", "Molto comune", "Ipotiroidismo"},
          {"", "Comune", "Ipertiroidismo"},
          {"Patologie della cute", "Comune", "Prurito, rash"}}},
        {"a table over two pages, a borderless list ignored, reading stops at 4.9",
         split_table_document(),
         "Orvamab 100 mg",
         4,
         2,
         3,
         {2, 3},
         "4.8. Effetti indesiderati\nTabella 1\nFrequenza Reazione avversa\nComune Nausea\nNon comune "
         "Anafilassi\n12 3\n"
         "Frequenza Reazione\nComune Senza bordi",
         {"Frequenza", "Reazione avversa"},
         {{"Comune", "Nausea"}, {"Non comune", "Anafilassi"}}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("rcp.pdf");
        c.doc.save(path);
        std::vector<std::string> statuses;
        bool text_phase_seen = false;
        // The last callback receives the result after the text phase, before a table is attached.
        // The flag is assigned at each call rather than accumulated, so the last call decides its
        // value.
        const SmpcAnalysis a = analyze_smpc(
            path, nullptr, [&](const SmpcStatus& s) { statuses.push_back(s.text); },
            [&](const SmpcAnalysis& partial) {
                text_phase_seen = partial.text_phase_done && !partial.table;
            });
        // A streamed message is evaluated only when its assertion fails, so *a.error is read only
        // when an error is present. ASSERT ends the test at once, as the later checks mean nothing
        // without a result.
        ASSERT_FALSE(a.error) << c.name << ": " << *a.error;
        EXPECT_TRUE(text_phase_seen) << c.name;
        EXPECT_EQ(statuses, (std::vector<std::string>{"Analisi: rcp.pdf...", "Estrazione Tabelle (MuPDF)...",
                                                      "Analisi completata"}))
            << c.name;
        EXPECT_EQ(a.medicine_name, c.medicine) << c.name;
        EXPECT_EQ(a.page_count, c.pages) << c.name;
        EXPECT_EQ(a.start_page, c.start) << c.name;
        EXPECT_EQ(a.end_page, c.end) << c.name;
        EXPECT_EQ(a.table_pages, c.table_pages) << c.name;
        EXPECT_EQ(a.section_text, c.section) << c.name;
        ASSERT_TRUE(a.table) << c.name;
        EXPECT_EQ(a.table->columns, c.columns) << c.name;
        EXPECT_EQ(a.table->rows, c.rows) << c.name;
        EXPECT_EQ(a.table_text, render_table_text(*a.table)) << c.name;
    }
}

// What the section says survives the cleaning: apostrophes, elided articles, frequency fractions,
// dates and dose signs, in the text and in the table; a page number alone on its line goes.
TEST(SmpcAnalysisTest, CleaningKeepsWhatTheSectionSays) {
    PdfFixture f;
    f.add_page().lines(60, 80, {"1. DENOMINAZIONE DEL MEDICINALE", "Orvamab 2,5 µg/kg"});
    auto& p = f.add_page();
    // "3 / 12" is alone on its line and is taken for a page number, while 1/10, 1/100 and the date
    // stand within text and have to stay. One line mixes the curly and the straight apostrophe to
    // cover both.
    p.lines(60, 80,
            {"4.8 Effetti indesiderati", "L’ipoglicemia è comune; l'incidenza è nota.",
             "Frequenze: molto comune (≥1/10); comune (≥1/100, <1/10)",
             "Dose 2,5 µg/kg ± 10%, aggiornato il 10/06/2024", "3 / 12"});
    f.grid(p, 60, 180, {200, 200}, 18,
           {{"Classificazione per sistemi e organi", "Reazione avversa"},
            {"Patologie dell'orecchio e del labirinto", "Vertigini (≥1/100)"},
            {"Patologie del sistema emolinfopoietico", "Riduzione dell’emoglobina"}});
    p.text(60, 260, "4.9 Sovradosaggio");
    const test::TempDir dir;
    const std::string path = dir.file("rcp.pdf");
    f.save(path);
    const SmpcAnalysis a = analyze_smpc(path);
    ASSERT_FALSE(a.error) << *a.error;
    EXPECT_EQ(a.section_text.substr(0, a.section_text.find("\nClassificazione")),
              "4.8 Effetti indesiderati\nL’ipoglicemia è comune; l'incidenza è nota.\n"
              "Frequenze: molto comune (≥1/10); comune (≥1/100, <1/10)\nDose 2,5 µg/kg ± 10%, aggiornato il "
              "10/06/2024");
    ASSERT_TRUE(a.table);
    EXPECT_EQ(a.table->rows, (std::vector<std::vector<std::string>>{
                                 {"Patologie dell'orecchio e del labirinto", "Vertigini (≥1/100)"},
                                 {"Patologie del sistema emolinfopoietico", "Riduzione dell’emoglobina"}}));
}

TEST(SmpcAnalysisTest, DocumentsWithoutSectionOrTable) {
    PdfFixture no_section;
    no_section.add_page().lines(60, 80, {"Foglio illustrativo", "Pagina 1 di 2"});
    // The table has the right header words but sits on page 2. Without a start mark the section
    // range falls back to page 1, so only that page is searched for tables, while the section text
    // is taken from both pages.
    no_section.grid(no_section.add_page(), 60, 100, {100, 100}, 18,
                    {{"Frequenza", "Reazione"}, {"Comune", "Rash"}});
    PdfFixture no_keyword;
    no_keyword.add_page().text(60, 80, "Indice");
    auto& p = no_keyword.add_page();
    p.text(60, 80, "4.8 Effetti indesiderati");
    no_keyword.grid(p, 60, 100, {100, 100}, 18, {{"Dose", "mg"}, {"Adulti", "40"}});

    const struct {
        const char* name;
        std::string bytes;
        std::string section;
        // Lists the pages searched, not the pages with a usable table: page 1 of the first
        // document has no table and is still listed. A document without pages has nothing to
        // search, so its list is empty.
        std::vector<int> table_pages;
    } cases[] = {
        {"no section 4.8: the whole text cleaned, tables on page 1 only",
         no_section.bytes(),
         "Foglio illustrativo\nFrequenza Reazione\nComune Rash",
         {1}},
        {"a table without keyword; no end mark on the last page: its page only",
         no_keyword.bytes(),
         "4.8 Effetti indesiderati\nDose mg\nAdulti 40",
         {2}},
        {"a valid PDF without pages",
         test::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
         "",
         {}},
    };
    // Finding no table is a normal outcome, not a failure: error stays unset, the status turns
    // grey and the section text is still delivered. Even the document without pages ends this way.
    for (const auto& c : cases) {
        const SmpcAnalysis a = analyze_smpc_bytes(c.bytes, "x.pdf");
        ASSERT_FALSE(a.error) << c.name;
        EXPECT_EQ(a.section_text, c.section) << c.name;
        EXPECT_EQ(a.table_pages, c.table_pages) << c.name;
        EXPECT_FALSE(a.table) << c.name;
        EXPECT_EQ(a.table_text, "") << c.name;
        EXPECT_EQ(a.status().text, "Tabella non trovata") << c.name;
        EXPECT_EQ(a.status().color, StatusColor::Grey) << c.name;
        EXPECT_EQ(a.name_label, "Denominazione non trovata") << c.name;
    }
}

// Objects are numbered by position from 1: the catalog is 1, pages_node is 2, the single page is
// 3, and the entries of more start at 4. References written by the callers, such as "4 0 R", rely
// on this order.
std::string raw_page_pdf(const std::string& pages_node, const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", pages_node,
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    return test::raw_pdf(objects);
}

TEST(SmpcAnalysisTest, HostileDocumentsEndInTheErrorState) {
    // One page object is referenced 20000 times, so the file stays small while the page tree
    // really has as many entries as it declares. The case before it declares two billion pages
    // with one real entry.
    std::string many_kids;
    for (int i = 0; i < 20000; ++i) many_kids += "3 0 R ";
    const std::string deep_array = std::string(200000, '[') + std::string(200000, ']');
    std::string deep_dict;
    for (int i = 0; i < 50000; ++i) deep_dict += "<< /A ";
    for (int i = 0; i < 50000; ++i) deep_dict += ">> ";
    PdfFixture encrypted = test::smpc_like_document();
    encrypted.encrypt("segreta", "proprietario");
    const std::string good = test::smpc_like_document().bytes();

    const struct {
        const char* name;
        std::string bytes;
        std::string message_part;
    } cases[] = {
        {"not a PDF", "PK\x03\x04 un foglio di lavoro", "non è un PDF"},
        {"header past the first 1024 bytes", std::string(1100, ' ') + good, "non è un PDF"},
        {"truncated", good.substr(0, 300), "danneggiato"},
        {"encrypted with a user password", encrypted.bytes(), "password"},
        {"page tree node that is its own ancestor",
         raw_page_pdf("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>"), "ciclo"},
        {"loop through a child node",
         raw_page_pdf("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                      {"<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}),
         "ciclo"},
        {"huge declared page count", raw_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>"),
         "pagine"},
        {"huge number of pages", raw_page_pdf("<< /Type /Pages /Kids [" + many_kids + "] /Count 20000 >>"),
         "pagine"},
        {"deep nesting in the catalog",
         test::raw_pdf({"<< /Type /Catalog /Pages 2 0 R /X " + deep_array + " >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>"}),
         "danneggiato"},
        {"deep nesting in a page",
         test::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /Resources " + deep_dict + " >>"}),
         "danneggiato"},
        {"no catalog", test::raw_pdf({"<< /Type /Pages /Kids [] /Count 0 >>"}), "catalogo"},
    };
    // A complete run records three statuses. Two of them together with an unset text_phase_done
    // mean that the document failed before the text phase was over, and page_count stays absent
    // instead of reporting 0 or a declared number.
    for (const auto& c : cases) {
        const SmpcAnalysis a = analyze_smpc_bytes(c.bytes, "ostile.pdf");
        ASSERT_TRUE(a.error) << c.name;
        EXPECT_NE(a.error->find(c.message_part), std::string::npos) << c.name << ": " << *a.error;
        EXPECT_EQ(a.status().text, "Errore analisi") << c.name;
        EXPECT_EQ(a.status().color, StatusColor::Red) << c.name;
        EXPECT_EQ(a.status_history.size(), 2u) << c.name;
        EXPECT_FALSE(a.text_phase_done) << c.name;
        EXPECT_FALSE(a.page_count) << c.name;
    }
}

TEST(SmpcAnalysisTest, PageLimitsStopAHostilePage) {
    // The 5000 strokes fall on only 800 different heights, because i % 800 starts again at 0.
    // Under a limit of 1000 the page fails only if strokes are counted as drawn; with duplicates
    // merged there would be 800, and the page would pass.
    std::string ops;
    for (int i = 0; i < 5000; ++i)
        ops += "0 " + std::to_string(i % 800) + " m 500 " + std::to_string(i % 800) + " l S\n";
    const std::string pdf = raw_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string lines_pdf =
        test::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                       "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream"});
    PdfLimits few_segments;
    few_segments.max_segments_per_page = 1000;
    const SmpcAnalysis a = analyze_smpc_bytes(lines_pdf, "linee.pdf", nullptr, few_segments);
    ASSERT_TRUE(a.error);
    EXPECT_NE(a.error->find("La pagina 1 contiene più di 1000 linee"), std::string::npos) << *a.error;

    PdfLimits no_time;
    no_time.seconds_per_page = 0;
    const SmpcAnalysis b = analyze_smpc_bytes(lines_pdf, "lenta.pdf", nullptr, no_time);
    // The watchdog looks every few milliseconds, so a page may finish before it sees the deadline;
    // when it does, the message names the page and the limit.
    if (b.error) {
        EXPECT_NE(b.error->find("La pagina 1 richiede più di 0 secondi"), std::string::npos) << *b.error;
    }

    PdfLimits little_memory;
    // 64 * 1024 is 65536 bytes. The document itself is well formed, so the failure has to come
    // from the memory limit, and it is reported in error rather than thrown.
    little_memory.max_memory_bytes = 64 * 1024;
    const SmpcAnalysis m =
        analyze_smpc_bytes(test::smpc_like_document().bytes(), "x.pdf", nullptr, little_memory);
    ASSERT_TRUE(m.error);
    EXPECT_NE(m.error->find("memoria"), std::string::npos) << *m.error;
}

TEST(SmpcAnalysisTest, CancelStopsBetweenPages) {
    orva::common::ProgressState progress;
    int pages_seen = 0;
    // The observer gets a const reference, hence the cast before request_cancel; progress itself
    // is not const, so the call is well defined. Comparing with == 2 requests the cancel once, at
    // the second notification.
    progress.set_observer([&](const orva::common::ProgressState& p) {
        if (++pages_seen == 2) const_cast<orva::common::ProgressState&>(p).request_cancel();
    });
    // A cancel leaves the function as an exception, unlike a damaged document, which comes back as
    // a result with error set. A caller that passes a progress object has to handle both.
    EXPECT_THROW(analyze_smpc_bytes(test::smpc_like_document().bytes(), "x.pdf", &progress),
                 common::Cancelled);
}

// ---------------------------------------------------------------- orva-batch smpc

TEST(BatchSmpc, JsonOfAnAnalysedDocument) {
    const test::TempDir dir;
    const std::string path = dir.file("RCP.PDF");
    same_page_document().save(path);
    // The options build up a small session: three filters by position, then two steps to the next
    // hit of filter 1 and one step for filter 3. --next counts filters from 1, while the filters
    // array in the JSON counts from 0.
    const test::BatchRun r =
        test::run_batch(dir, {"smpc", path, "--filter", "comune", "--filter", "", "--filter", "x", "--next",
                              "1", "--next", "1", "--next", "3", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = test::json_of(r);
    EXPECT_EQ(j["file"], path);
    EXPECT_EQ(j["status"], "Analisi completata");
    EXPECT_EQ(j["status_color"], "green");
    EXPECT_EQ(j["status_history"], nlohmann::json::parse(R"([{"text":"Analisi: RCP.PDF...","color":"yellow"},
        {"text":"Estrazione Tabelle (MuPDF)...","color":"orange"},{"text":"Analisi completata","color":"green"}])"));
    EXPECT_EQ(j["medicine_name"], "Keytruda 25 mg/mL concentrato");
    EXPECT_EQ(j["name_label"], "Keytruda 25 mg/mL concentrato");
    EXPECT_EQ(j["page_count"], 3);
    EXPECT_EQ(j["start_page"], 2);
    EXPECT_EQ(j["end_page"], 2);
    EXPECT_EQ(j["table_pages"], nlohmann::json::array({2}));
    const std::string section = j["section_text"];
    EXPECT_EQ(section.rfind("4.8 Effetti indesiderati\n", 0), 0u);
    EXPECT_EQ(j["table"]["columns"][2], "Reazione avversa");
    EXPECT_EQ(j["table"]["rows"].size(), 3u);
    const std::string table_text = j["table_text"];
    EXPECT_EQ(table_text.rfind("\n\n═", 0), 0u);
    // "comune": not in "comuni" of line 2; first in line 6 ("Patologie endocrine Molto comune").
    const auto& f0 = j["filters"][0];
    EXPECT_EQ(f0["text"], "comune");
    // Lines count from 1 and columns from 0: "Patologie endocrine Molto " puts 9 + 1 + 9 + 1 + 5 +
    // 1 = 26 characters before the hit.
    EXPECT_EQ(f0["hits"][0], nlohmann::json::array({6, 26}));
    EXPECT_EQ(f0["focus"], 1);
    const std::size_t hits = f0["hits"].size();
    // Two steps moved the focus to hit 0 and then to hit 1, and the counter shows it one higher,
    // as 2. The number of text hits is taken from the output itself, while 3R is fixed because
    // "comune" occurs in all three rows, once as "Molto comune".
    EXPECT_EQ(f0["counter"], "[2/" + std::to_string(hits) + "T|3R]");
    EXPECT_EQ(j["filters"][1]["counter"], "[0/0]");
    EXPECT_EQ(j["filters"][2]["counter"], "[0/0]") << "a one-letter query has no hits: > changes nothing";
    EXPECT_EQ(j["filters"][2]["focus"], -1);
    EXPECT_EQ(j["view_rows"], nlohmann::json::array({0, 1, 2})) << "'x' matches no row, 'comune' every row";
    EXPECT_EQ(j["messages"], nlohmann::json::array());
}

TEST(BatchSmpc, IgnoredPathsFailuresAndUsage) {
    const test::TempDir dir;
    const std::string xlsx = dir.file("universale.xlsx");
    test::write_bytes(xlsx, "non un pdf");
    // An ignored path is no file, whether it exists or not, and whatever it
    // holds: the reader stays empty and the JSON names no file.
    same_page_document().save(dir.file("rcp.pdf.bak"));
    // The names end in .bak, .txt and _pdf without a dot, and only the first file exists. Each run
    // has to finish with exit code 0, since an ignored path does not count as a failure.
    for (const std::string& ignored : {dir.file("rcp.pdf.bak"), dir.file("manca.txt"), dir.file("rcp_pdf")}) {
        const test::BatchRun run = test::run_batch(dir, {"smpc", ignored, "--json"});
        ASSERT_EQ(run.exit_code, 0) << ignored << ": " << run.err;
        const auto doc = test::json_of(run);
        EXPECT_TRUE(doc["file"].is_null()) << ignored;
        EXPECT_EQ(doc["status"], "Nessun file selezionato") << ignored;
    }
    test::BatchRun r = test::run_batch(dir, {"smpc", xlsx, "--filter", "cefalea", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto j = test::json_of(r);
    EXPECT_TRUE(j["file"].is_null());
    EXPECT_EQ(j["status"], "Nessun file selezionato");
    EXPECT_EQ(j["status_color"], "grey");
    EXPECT_EQ(j["status_history"], nlohmann::json::array());
    // A counter without brackets means that the filter was not applied, here because no document
    // is loaded. In an analysed document an empty or one-letter query gives "[0/0]" instead.
    EXPECT_EQ(j["filters"][0]["counter"], "0/0");
    EXPECT_TRUE(j["page_count"].is_null());

    const std::string loop = dir.file("ciclo.pdf");
    // The page tree refers to itself, so the path is accepted as a PDF and the analysis then
    // fails. Exit code 2 marks this, and the JSON is still printed, with the error in messages.
    test::write_bytes(loop, raw_page_pdf("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>"));
    r = test::run_batch(dir, {"smpc", loop, "--filter", "cefalea", "--json"});
    EXPECT_EQ(r.exit_code, 2);
    j = test::json_of(r);
    EXPECT_EQ(j["status"], "Errore analisi");
    EXPECT_EQ(j["status_color"], "red");
    EXPECT_EQ(j["messages"][0]["kind"], "error");
    EXPECT_EQ(j["messages"][0]["title"], "Errore");
    const std::string text = j["messages"][0]["text"];
    EXPECT_EQ(text.rfind("Errore:\n", 0), 0u);
    EXPECT_GT(text.size(), std::string("Errore:\n").size());
    EXPECT_EQ(j["filters"][0]["counter"], "0/0") << "the filters are not applied after a failure";
    EXPECT_EQ(j["name_label"], "");
    EXPECT_NE(r.err.find("[Errore] Errore:"), std::string::npos);

    r = test::run_batch(dir, {"smpc", dir.file("manca.pdf"), "--json"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(test::json_of(r)["file"], dir.file("manca.pdf"))
        << "a PDF path is the file, even when it fails";

    // Each entry breaks one rule of the command line: more than three filters, --next above 3 or
    // below 1, no path, --filter without a value, and an unknown option. Wrong usage gives exit
    // code 1, which keeps it apart from the 2 of a failed analysis.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"smpc", loop, "--filter", "a", "--filter", "b", "--filter", "c",
                                   "--filter", "d"},
          {"smpc", loop, "--next", "4"},
          {"smpc", loop, "--next", "0"},
          {"smpc"},
          {"smpc", loop, "--filter"},
          {"smpc", loop, "--colore", "x"}})
        EXPECT_EQ(test::run_batch(dir, bad).exit_code, 1) << bad.back();
}

}  // namespace
