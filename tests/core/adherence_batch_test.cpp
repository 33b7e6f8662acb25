// `orva-batch adherence` run as a user would: the JSON field by field, the
// searches, the workbook and the page, and every failure with its exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "core/export/html_page.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using nlohmann::json;
using namespace test::cells;

// P1: PDC 1.0 over 30 days and 0.5 over 90; 700001 (a number): one row of 60
// days; P2: no persistence and "n.d." as MPR; a row without code.
std::string write_fixture(const test::TempDir& dir) {
    const std::string path = dir.file("aderenze.xlsx");
    // The Italian headings stand for the roles the program reports as code, pwp, mpr, pdc and
    // pdcc, while "note" has no role. The second row stops before "note", so a short row is
    // covered too, and the blanks in " 60 " must be dropped before it counts as 60 days. A figure
    // changed here moves the expected numbers of both Json and WorkbookAndPage.
    test::write_workbook(path, {"Paziente", "PWP", "MPR", "Aderenza PDC", "Aderenza PDCc", "note"},
                         {{S("P1"), N(30), N(0.9), N(1.0), N(0.8), S("x")},
                          {N(700001), S(" 60 "), N(1), N(0.85), N(1)},
                          {S("P2"), E(), S("n.d."), N(0.4), N(0.3)},
                          {S("P1"), N(90), N(0.7), N(0.5), N(0.6)},
                          {E(), N(1000), N(1), N(1), N(1)}});
    return path;
}

// A run without any export, checked from the columns found through the patients, the means and the
// chart to the searches. The figures can all be worked from the rows of write_fixture.
TEST(BatchAdherence, Json) {
    test::TempDir dir;
    const std::string input = write_fixture(dir);
    // The searches cover a text code with blanks and another case, a code that no row holds and a
    // numeric code found by its digits. Their order matters: the highlight of the chart below is
    // that of the last one.
    const test::BatchRun r = test::run_batch(
        dir, {"adherence", input, "--search", " p1 ", "--search", "ZZ", "--search", "700001", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: aderenze.xlsx");
    EXPECT_EQ(j["columns"], json({"code", "pwp", "mpr", "pdc", "pdcc", "note"}));

    // Code order: the number first, then the texts.
    const json& result = j["result"];
    // Three patients from five rows: the two rows of P1 are merged and the row without code is
    // left out. If it were kept, its 1000 days would dominate the weighted means.
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]["code"], 700001);
    // nlohmann's == finds 700001 and 700001.0 equal, so the integer kind needs its own check.
    EXPECT_TRUE(result[0]["code"].is_number_integer());
    EXPECT_EQ(result[0]["pers"], 60);
    EXPECT_EQ(result[1]["code"], "P1");
    // The persistence of a patient is the sum over the rows, 30 + 90 = 120 days, and the months
    // divide it by the mean month of 365 / 12 days: 3.945.
    EXPECT_EQ(result[1]["pers"], 120);
    EXPECT_DOUBLE_EQ(result[1]["pers_mesi"].get<double>(), 120 / (365.0 / 12));
    // The plain PDC is the mean of the two rows, (1.0 + 0.5) / 2 = 0.75. The weighted one goes
    // through the product with the days, 1.0 * 30 + 0.5 * 90 = 75, and then 75 / 120 = 0.625, so
    // the longer row pulls it down.
    EXPECT_DOUBLE_EQ(result[1]["pdc"].get<double>(), 0.75);
    EXPECT_DOUBLE_EQ(result[1]["prod_PDC"].get<double>(), 75);
    EXPECT_DOUBLE_EQ(result[1]["PDC_pond"].get<double>(), 0.625);
    EXPECT_EQ(result[2]["code"], "P2");
    EXPECT_EQ(result[2]["pers"], 0);
    EXPECT_EQ(result[2]["mpr"], 0);  // "n.d." counts as 0
    // The empty persistence of P2 counts as 0 days, which leaves nothing to divide by: the
    // weighted values are null, not 0, while the plain ones stay.
    EXPECT_TRUE(result[2]["MPR_pond"].is_null());
    EXPECT_TRUE(result[2]["PDC_pond"].is_null());
    EXPECT_TRUE(result[2]["PDCc_pond"].is_null());
    for (const char* key : {"code", "pers", "pers_mesi", "mpr", "pdc", "pdcc", "prod_MPR", "prod_PDC",
                            "prod_PDCc", "MPR_pond", "PDC_pond", "PDCc_pond"})
        EXPECT_TRUE(result[0].contains(key)) << key;

    // The arithmetic mean gives each patient the same weight, P2 included. The weighted mean
    // divides the summed products by the summed days, (51 + 75) / 180 = 0.7, so P2 with its 0 days
    // has no effect on it.
    EXPECT_DOUBLE_EQ(j["means"]["arithmetic"]["pdc"].get<double>(), (0.85 + 0.75 + 0.4) / 3);
    EXPECT_DOUBLE_EQ(j["means"]["weighted"]["pdc"].get<double>(), (0.85 * 60 + 75) / 180);
    // MPR by hand: P1 has (0.9 + 0.7) / 2 = 0.8, so the first mean is (1 + 0.8 + 0) / 3 = 0.600
    // and the second (60 + 27 + 63) / 180 = 0.833. The text is compared whole, so spacing and line
    // breaks count as well.
    EXPECT_EQ(j["stats_text"],
              "Media Aritmetica (Paz.):\n  MPR: 0.600\n  PDC: 0.667\n  PDCc:0.667\n\n"
              "Media Ponderata (Pers.):\n  MPR: 0.833\n  PDC: 0.700\n  PDCc:0.767");
    // Only 700001, with 0.85, is counted: P1 stops at 0.75. P2 stays in the total although it has
    // no persistence.
    EXPECT_EQ(j["pdc_adherent"]["count"], 1);
    EXPECT_EQ(j["pdc_adherent"]["total"], 3);
    EXPECT_DOUBLE_EQ(j["pdc_adherent"]["pct"].get<double>(), 100.0 / 3);

    // Chart order: persistence ascending; the codes as read, as in "result".
    EXPECT_EQ(j["chart"]["codes"], json({"P2", 700001, "P1"}));
    EXPECT_TRUE(j["chart"]["codes"][1].is_number_integer());
    EXPECT_EQ(j["chart"]["pers"], json({0, 60, 120}));
    EXPECT_EQ(j["chart"]["pdc"].size(), 3u);
    EXPECT_EQ(j["chart"]["mean_lines"], j["means"]["arithmetic"]);
    EXPECT_EQ(j["chart"]["ticks_rotated"], false);
    // Highlights are positions in the chart, from 0, not in "result": 700001 is at 1 here but at 0
    // there.
    EXPECT_EQ(j["chart"]["highlight"], 1);
    EXPECT_EQ(j["searches"], json::parse(R"([{"query": "p1", "highlight": 2},
                                              {"query": "zz", "highlight": null},
                                              {"query": "700001", "highlight": 1}])"));
    EXPECT_EQ(j["messages"],
              json::parse(R"([{"kind": "info", "title": "Ricerca", "text": "Codice 'zz' non trovato."}])"));
    EXPECT_EQ(j["written"], json::array());
    EXPECT_TRUE(j["html"].is_null());
}

// The number 2500 and the text "2500" are two patients; a code with a fraction
// and a text of digits with a leading zero stay as read. The chart lists them
// as values too, in its own order, and a search still finds the number by its
// text.
TEST(BatchAdherence, ChartCodesAreValuesAsRead) {
    test::TempDir dir;
    const std::string input = dir.file("codici.xlsx");
    // The days run against the order of kinds and of rows: 10, 20, 30 and 40 days belong to
    // "2500", "007", 12.5 and 2500, so a chart left in file order or sorted by code would fail.
    test::write_workbook(input, {"code", "pwp", "mpr", "pdc", "pdcc"},
                         {{N(2500), N(40), N(1), N(1), N(1)},
                          {S("2500"), N(10), N(1), N(1), N(1)},
                          {N(12.5), N(30), N(1), N(1), N(1)},
                          {S("007"), N(20), N(1), N(1), N(1)}});
    const test::BatchRun r = test::run_batch(dir, {"adherence", input, "--search", "2500", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["chart"]["codes"], json::parse(R"(["2500", "007", 12.5, 2500])"));
    EXPECT_TRUE(j["chart"]["codes"][3].is_number_integer());
    // Every chart code is one of the result's codes, kind included.
    for (const json& code : j["chart"]["codes"]) {
        // Equality of json values keeps text and number apart, so "2500" cannot be matched by the
        // row of the number 2500.
        bool found = false;
        for (const json& row : j["result"]) found = found || row["code"] == code;
        EXPECT_TRUE(found) << code.dump();
    }
    // The first patient in chart order whose code text is "2500": the text.
    EXPECT_EQ(j["chart"]["highlight"], 0);
}

// The two exports in one run: what the JSON says was written, the files on disk and one message
// for each file, the workbook first.
TEST(BatchAdherence, WorkbookAndPage) {
    test::TempDir dir;
    const std::string input = write_fixture(dir);
    const std::string xlsx = dir.file("risultati.xlsx");
    const std::string page = dir.file("aderenze.html");
    std::vector<std::string> args = {"adherence", input, "--xlsx", xlsx, "--json"};
    // A build without the chart component refuses --html, as Failures expects, so the option is
    // added only where it can succeed and the workbook is still checked elsewhere.
    if (exports::html_charts_available()) args.insert(args.end(), {"--html", page});
    const test::BatchRun r = test::run_batch(dir, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);

    // "written" lists workbooks only; the page has its own "html" object even when both are asked
    // for.
    ASSERT_EQ(j["written"].size(), 1u);
    const json& w = j["written"][0];
    EXPECT_EQ(w["path"], xlsx);
    ASSERT_EQ(w["sheets"].size(), 1u);
    EXPECT_EQ(w["sheets"][0]["name"], "Sheet1");
    // The three prod_ columns of "result" are working figures that the workbook does not carry.
    EXPECT_EQ(w["sheets"][0]["columns"],
              json({"code", "pers", "pers_mesi", "mpr", "pdc", "pdcc", "MPR_pond", "PDC_pond", "PDCc_pond"}));
    // Rows follow the code order of "result", not the chart. Months are rounded to three decimals,
    // 60 / (365 / 12) = 1.9726 giving 1.973, and the weighted values P2 lacks are null here as
    // well.
    EXPECT_EQ(w["sheets"][0]["rows"], json::parse(R"([
        [700001, 60, 1.973, 1, 0.85, 1, 1, 0.85, 1],
        ["P1", 120, 3.945, 0.8, 0.75, 0.7, 0.75, 0.625, 0.65],
        ["P2", 0, 0, 0, 0.4, 0.3, null, null, null]])"));
    EXPECT_TRUE(std::filesystem::exists(xlsx));
    EXPECT_EQ(j["messages"][0], json({{"kind", "question"},
                                      {"title", "Successo"},
                                      {"text", "File salvato: " + xlsx + "\n\nVuoi aprire il file?"}}));
    if (!exports::html_charts_available()) return;
    const json& h = j["html"];
    EXPECT_EQ(h["path"], page);
    EXPECT_EQ(h["title"], "Analisi Aderenze (Interattiva)");
    EXPECT_EQ(h["height"], 800);
    EXPECT_EQ(h["x"], json({"P2", 700001, "P1"}));
    EXPECT_EQ(h["pers"], json({0, 60, 120}));
    EXPECT_EQ(h["mean_pdc"], j["means"]["arithmetic"]["pdc"]);
    EXPECT_EQ(j["messages"][1],
              json({{"kind", "info"}, {"title", "Export Completo"}, {"text", "File salvato: " + page}}));
    EXPECT_NE(test::file_contents(page).find("Analisi Aderenze (Interattiva)"), std::string::npos);
}

// A failure while loading leaves a JSON without results, a failed export leaves the full JSON, and
// a usage error stops with status 1.
TEST(BatchAdherence, Failures) {
    test::TempDir dir;
    const std::string input = write_fixture(dir);
    const std::string partial = dir.file("parziale.xlsx");
    test::write_workbook(partial, {"code", "mpr", "pdc"}, {{S("A"), N(1), N(1)}});
    const std::string empty = dir.file("vuoto.xlsx");
    // All the roles but no rows: the load succeeds, so the page is refused later, for want of
    // patients, and the JSON is still complete.
    test::write_workbook(empty, {"code", "pwp", "mpr", "pdc", "pdcc"}, {});

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string message;      // "[title] text" on stderr
        bool full_json;           // the load worked: the JSON is complete
        std::string absent_file;  // an export refused or failed leaves no file
    };
    const Case cases[] = {
        {"missing roles",
         {"adherence", partial, "--json"},
         2,
         "[Errore] Errore elaborazione file:\nColonne mancanti: ['pwp', 'pdcc']\n\nColonne trovate: code, "
         "mpr, pdc...",
         false,
         ""},
        {"no workbook",
         {"adherence", dir.file("manca.xlsx"), "--json"},
         2,
         "[Errore] Errore elaborazione file:\n",
         false,
         ""},
        {"a workbook that cannot be written",
         {"adherence", input, "--xlsx", dir.file("no/r.xlsx"), "--json"},
         2,
         "[Errore] Impossibile esportare il file Excel: ",
         true,
         dir.file("no/r.xlsx")},
        {"a page with no patient",
         {"adherence", empty, "--html", dir.file("vuoto.html"), "--json"},
         2,
         "[Attenzione] Nessun dato da esportare.",
         true,
         dir.file("vuoto.html")},
        {"a page that cannot be written",
         {"adherence", input, "--html", dir.file("no/a.html"), "--json"},
         2,
         exports::html_charts_available() ? "[Errore] Impossibile esportare HTML: " : "[Errore] Componente",
         true,
         dir.file("no/a.html")},
        {"unknown option", {"adherence", input, "--cycle", "28"}, 1, "--cycle", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::BatchRun r = test::run_batch_expecting(dir, c.args, c.exit_code, c.message);
        if (!c.absent_file.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.absent_file));
        }
        // The one case with status 1 does not ask for --json, so there is no document to parse.
        if (c.exit_code != 2) continue;
        const json j = json::parse(r.out);
        EXPECT_EQ(j.contains("result"), c.full_json);
        if (!c.full_json) {
            EXPECT_EQ(j.size(), 2u) << j.dump();  // console and messages only
        }
        ASSERT_FALSE(j["messages"].empty());
        // Rebuilds the "[title] text" form of stderr from the last message, so that both outputs
        // are held to the same wording. It searches instead of comparing because some expected
        // texts stop before the reason that follows them.
        EXPECT_NE(("[" + j["messages"].back()["title"].get<std::string>() + "] " +
                   j["messages"].back()["text"].get<std::string>())
                      .find(c.message),
                  std::string::npos);
    }

    // The single-delivery switch leaves the marked rows of FILE out.
    const std::string universal = dir.file("universale.xlsx");
    // Both patients have the same figures, so the mark in "Single Delivery" is all that can
    // separate them: "yes" is left out with the switch, "no" stays.
    test::write_workbook(
        universal, {"code", "pwp", "mpr", "pdc", "pdcc", "Single Delivery"},
        {{S("A"), N(30), N(1), N(1), N(1), S("no")}, {S("B"), N(30), N(1), N(1), N(1), S("yes")}});
    const test::BatchRun all = test::run_batch(dir, {"adherence", universal, "--json"});
    const test::BatchRun kept =
        test::run_batch(dir, {"adherence", universal, "--exclude-single-delivery", "--json"});
    EXPECT_EQ(json::parse(all.out)["chart"]["codes"], json({"A", "B"}));
    EXPECT_EQ(json::parse(kept.out)["chart"]["codes"], json({"A"}));
}

}  // namespace
}  // namespace orva
