// `orva-batch cohort` run as a user would: the JSON field by field, the two
// pages, and every failure with its exit status.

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

// Three patients over 2022-2023, plus a row without a code:
//   P1 (F, born 1960-01-01): 2022-01-01 at 10 mg/day (280 mg), 2023-01-01 at 20 mg/day (280 mg)
//   P2 (f and M: F, born 1970): one delivery on 05/03/2023 (a text, 5 March), 5 mg/day, 140 mg
//   700001 (M, a numeric code): no date, no dose
std::string write_fixture(const test::TempDir& dir) {
    // The file lives in the caller's temporary directory, so that directory has to stay in scope
    // while the path is used. The row of the numeric code is shorter than the header, which leaves
    // its remaining cells empty.
    const std::string path = dir.file("popolazione.xlsx");
    test::write_workbook(path, {"Code", "Sex", "DOS", "DDN", "PDD", "mg_del"},
                         {{S("P1"), S("F"), D(2022, 1, 1), D(1960, 1, 1), N(10), N(280)},
                          {S("P1"), S("F"), D(2023, 1, 1), D(1960, 1, 1), N(20), N(280)},
                          {S("P2"), S("f"), S("05/03/2023"), D(1970, 3, 5), N(5), N(140)},
                          {S("P2"), S("M"), E(), E(), E(), E()},
                          {N(700001), S("M")},
                          {E(), S("F"), D(2020, 1, 1), D(1900, 1, 1), N(1), N(1)}});
    return path;
}

TEST(BatchCohort, Json) {
    test::TempDir dir;
    // The cycle is 30 here because the default is 28: a result worked out with the default would
    // show.
    const test::BatchRun r = test::run_batch(dir, {"cohort", write_fixture(dir), "--cycle", "30", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["gciclo"], 30);
    const json& res = j["results"];
    // The row without a code is left out everywhere. Counted, it would add a woman here and a year
    // 2020 to the yearly table.
    EXPECT_EQ(res["Nr_tratt"], 3);
    EXPECT_EQ(res["Nr_F"], 2);
    EXPECT_EQ(res["Nr_M"], 1);
    EXPECT_EQ(res["Age_M"], "57.50 anni");  // (62.00 + 53.00) / 2
    EXPECT_EQ(res["Age_F"], "57.50 anni");
    EXPECT_EQ(res["Age_M_group"], "N/D");  // the only man has no dates
    // P1: 560 / (10 x (365 + 30)) = 0.1418; P2: 140 / (5 x 30) = 0.9333.
    EXPECT_EQ(res["Dose Intensity"], "53.76 %");

    // PDDvar is the number of different doses a code has: none for 700001, one for P2, two for P1.
    // Each value therefore occurs once, a third of the codes.
    EXPECT_EQ(j["PDD_Variability"], json::parse(R"([{"PDDvar": 0, "count": 1}, {"PDDvar": 1, "count": 1},
                                                    {"PDDvar": 2, "count": 1}])"));
    EXPECT_DOUBLE_EQ(j["frequenza_pddvar_percent"][0]["percent"].get<double>(), 100.0 / 3);
    // P2 appears as "f" and "M". The sex is put in upper case and the smaller text kept, so F
    // wins. The numeric code stays a number and sorts before the text codes.
    EXPECT_EQ(j["df_sesso_minimo"], json::parse(R"([{"code": 700001, "sex": "M"}, {"code": "P1", "sex": "F"},
                                                    {"code": "P2", "sex": "F"}])"));
    // 700001 has no dates, so it gets no age row, although it still counts as a patient.
    ASSERT_EQ(j["df_eta_per_code"].size(), 2u);
    EXPECT_EQ(j["df_eta_per_code"][0]["code"], "P1");
    // The age comes from a day count and may miss the round number slightly, hence the tolerance.
    EXPECT_NEAR(j["df_eta_per_code"][0]["age"].get<double>(), 62.0, 0.01);
    EXPECT_EQ(j["df_pdd_var"][0], json({{"code", 700001}, {"PDDvar", 0}}));
    ASSERT_EQ(j["dose_intensity"].size(), 2u);
    EXPECT_EQ(j["dose_intensity"][0]["code"], "P1");
    // The dose is the one at the first delivery, 10, although P1 later moves to 20. The treatment
    // lasts 365 + 30 = 395 days, so the standard amount is 3950 mg against 280 + 280 = 560 mg
    // received.
    EXPECT_EQ(j["dose_intensity"][0]["PDDs"], 10);
    EXPECT_EQ(j["dose_intensity"][0]["gg_diff"], 365);
    EXPECT_EQ(j["dose_intensity"][0]["gg_tr"], 395);
    EXPECT_EQ(j["dose_intensity"][0]["mg_stand"], 3950);
    EXPECT_EQ(j["dose_intensity"][0]["mg_rec"], 560);
    // P2 has a single delivery, so its treatment is one cycle: 5 x 30 = 150 mg.
    EXPECT_DOUBLE_EQ(j["dose_intensity"][1]["rapporto"].get<double>(), 140.0 / 150);
    // A patient is incident in the year of the first delivery and prevalent in later ones. In 2023
    // P2 is new and P1 carries on, so the total is 1 + 1.
    EXPECT_EQ(j["df_casi_annuali"], json::parse(R"([
        {"anno": 2022, "Totali": 1, "Incidenti": 1, "Prevalenti": 0},
        {"anno": 2023, "Totali": 2, "Incidenti": 1, "Prevalenti": 1}])"));

    ASSERT_EQ(j["key_stats"].size(), 4u);
    EXPECT_EQ(j["key_stats"][0]["heading"], "Dati Generali e Sesso");
    EXPECT_EQ(j["key_stats"][2], json({{"heading", "Dose Intensity PDD Inizio e (gciclo=30)"},
                                       {"lines", {"• Dose Intensity: 53.76 %"}}}));
    EXPECT_EQ(j["key_stats"][3]["lines"],
              json({"- PDDvar=0: 1 codici (33.33%)", "- PDDvar=1: 1 codici (33.33%)",
                    "- PDDvar=2: 1 codici (33.33%)"}));
    // The raw string needs the J delimiter because the texts contain a closing bracket followed by
    // a quote, which would end a plain raw string. The \n stays as two characters in C++ and
    // becomes a line break when the JSON is parsed.
    EXPECT_EQ(j["sex_pie"], json::parse(R"J({"labels": ["F", "M"], "counts": [2, 1],
        "texts": ["66.7%\n(2)", "33.3%\n(1)"], "colors": ["#ff9999", "#66b3ff"]})J"));
    EXPECT_EQ(j["pdd_pie"]["labels"], json({"var=0", "var=1", "var=2"}));
    EXPECT_EQ(j["pdd_pie"]["texts"], json({"33.3%", "33.3%", "33.3%"}));
    EXPECT_EQ(j["pdd_pie"]["colors"], json({"#8dd3c7", "#ffffb3", "#bebada"}));
    EXPECT_EQ(j["yearly_text"],
              " anno  Totali  Incidenti  Prevalenti\n 2022       1          1           0\n"
              " 2023       2          1           1");
    // The label replaces the table when there is nothing to show, so it is null whenever
    // yearly_text is filled.
    EXPECT_TRUE(j["yearly_label"].is_null());
    EXPECT_EQ(j["yearly_chart"], json::parse(R"({"label": null, "years": [2022, 2023], "prevalenti": [0, 1],
                                                 "incidenti": [1, 1], "totals": [1, 2]})"));
    EXPECT_TRUE(j["html_yearly"].is_null());
    EXPECT_TRUE(j["html_distribution"].is_null());
    EXPECT_EQ(j["messages"], json::array());
}

// With only a code column each analysis lacks its input. The run still succeeds: single figures
// become N/D, tables empty lists and charts null.
TEST(BatchCohort, MissingColumnsAreNoFailure) {
    test::TempDir dir;
    const std::string path = dir.file("solo_codici.xlsx");
    test::write_workbook(path, {"code"}, {{S("A")}, {S("B")}});
    const test::BatchRun r = test::run_batch(dir, {"cohort", path, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    // No cycle was given, so this is the default.
    EXPECT_EQ(j["gciclo"], 28);
    EXPECT_EQ(j["results"], json::parse(R"({"Nr_tratt": 2, "Nr_F": "N/D", "Nr_M": "N/D", "Age_M": "N/D",
        "Age_F": "N/D", "Age_M_group": "N/D", "Dose Intensity": "N/D"})"));
    for (const char* table : {"PDD_Variability", "frequenza_pddvar_percent", "df_sesso_minimo",
                              "df_eta_per_code", "df_pdd_var", "dose_intensity", "df_casi_annuali"})
        EXPECT_EQ(j[table], json::array()) << table;
    EXPECT_EQ(j["key_stats"][3]["lines"], json({"N/D"}));
    EXPECT_TRUE(j["sex_pie"].is_null());
    EXPECT_TRUE(j["pdd_pie"].is_null());
    EXPECT_TRUE(j["yearly_text"].is_null());
    EXPECT_EQ(j["yearly_label"], "Non è stato possibile calcolare i casi annuali.");
    EXPECT_EQ(j["yearly_chart"],
              json::parse(R"({"label": "Dati annuali non disponibili o insufficienti per il grafico.",
        "years": [], "prevalenti": [], "incidenti": [], "totals": []})"));

    // The yearly page is refused without yearly rows; the distribution page is always written.
    if (!exports::html_charts_available()) return;
    const test::BatchRun pages =
        test::run_batch(dir, {"cohort", path, "--html-yearly", dir.file("anni.html"), "--html-distribution",
                              dir.file("torte.html"), "--json"});
    // One refused page sets status 2, but the other page is still written, and both outcomes are
    // reported in the messages.
    EXPECT_EQ(pages.exit_code, 2);
    const json p = json::parse(pages.out);
    EXPECT_TRUE(p["html_yearly"].is_null());
    EXPECT_FALSE(std::filesystem::exists(dir.file("anni.html")));
    // The distribution page was written with neither pie, which null stands for.
    EXPECT_EQ(p["html_distribution"]["sex"], nullptr);
    EXPECT_EQ(p["html_distribution"]["pdd"], nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir.file("torte.html")));
    EXPECT_EQ(p["messages"],
              json::parse(
                  R"([{"kind": "warning", "title": "Attenzione", "text": "Nessun dato annuale da esportare."},
        {"kind": "info", "title": "Export Completo", "text": )" +
                  json("File salvato: " + dir.file("torte.html")).dump() + R"(}])"));
}

TEST(BatchCohort, Pages) {
    // The whole test depends on the bundle, so it is reported as skipped. The test above simply
    // returns, because its earlier checks have already counted.
    if (!exports::html_charts_available()) GTEST_SKIP() << "the chart bundle is not installed (npm ci)";
    test::TempDir dir;
    const std::string yearly = dir.file("casistica.html");
    const std::string pies = dir.file("distribuzione.html");
    const test::BatchRun r = test::run_batch(
        dir, {"cohort", write_fixture(dir), "--html-yearly", yearly, "--html-distribution", pies, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    // dump() quotes and escapes the path so that it can be pasted into the JSON text. Each
    // annotation stands at the height of the year's total, so it sits on top of the stacked bars.
    EXPECT_EQ(j["html_yearly"], json::parse(R"J({"path": )J" + json(yearly).dump() +
                                            R"J(, "title": "Casistica Annuale (Prevalenti + Incidenti)",
        "height": 600, "years": [2022, 2023], "prevalenti": [0, 1], "incidenti": [1, 1],
        "annotations": [{"x": 2022, "y": 1, "text": "1"}, {"x": 2023, "y": 2, "text": "2"}]})J"));
    const json& d = j["html_distribution"];
    EXPECT_EQ(d["path"], pies);
    EXPECT_EQ(d["title"], "Analisi Distribuzione (Sesso e PDD)");
    EXPECT_EQ(d["height"], 500);
    EXPECT_EQ(d["subtitles"], json({"Distribuzione Sesso", "Variabilità PDD"}));
    EXPECT_EQ(d["sex"],
              json::parse(R"({"labels": ["F", "M"], "values": [2, 1], "colors": ["#ff9999", "#66b3ff"]})"));
    EXPECT_EQ(d["pdd"]["labels"], json({"var=0", "var=1", "var=2"}));
    // One message for each page written.
    EXPECT_EQ(j["messages"].size(), 2u);
    EXPECT_NE(test::file_contents(yearly).find("Casistica Annuale (Prevalenti + Incidenti)"),
              std::string::npos);
    EXPECT_NE(test::file_contents(pies).find("Variabilità PDD"), std::string::npos);
}

TEST(BatchCohort, Failures) {
    test::TempDir dir;
    const std::string input = write_fixture(dir);
    const std::string text_dose = dir.file("testo.xlsx");
    // A dose given as text is not treated like a missing one: it stops the analysis with status 2
    // instead of giving N/D.
    test::write_workbook(text_dose, {"code", "dos", "pdd", "mg_del"},
                         {{S("A"), D(2024, 1, 1), S("dieci"), N(10)}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {"a text starting dose",
         {"cohort", text_dose, "--json"},
         2,
         "[Errore Analisi] Si è verificato un errore critico durante l'analisi: "},
        {"no workbook",
         {"cohort", dir.file("manca.xlsx"), "--json"},
         2,
         "[Errore Analisi] Si è verificato un errore critico durante l'analisi: "},
        {"a page that cannot be written",
         {"cohort", input, "--html-distribution", dir.file("no/p.html"), "--json"},
         2,
         exports::html_charts_available() ? "[Errore] Impossibile esportare HTML: " : "[Errore] Componente"},
        {"cycle 0", {"cohort", input, "--cycle", "0"}, 1, "--cycle"},
        {"cycle not whole", {"cohort", input, "--cycle", "28.5"}, 1, "--cycle"},
        {"cycle not a number", {"cohort", input, "--cycle", "abc"}, 1, "--cycle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::BatchRun r = test::run_batch_expecting(dir, c.args, c.exit_code, c.message);
        // The cycle cases run without --json and end with status 1, so they have no JSON to parse.
        if (c.exit_code != 2) continue;
        const json j = json::parse(r.out);
        // The page is written after the analysis, so its failure keeps the results in the output.
        // The other two cases fail before there are any.
        const bool analysed = std::string(c.name) == "a page that cannot be written";
        EXPECT_EQ(j.contains("results"), analysed);
        EXPECT_EQ(j["messages"].size(), 1u);
    }
    // The missing folder must not be created by the attempt to write into it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

}  // namespace
}  // namespace orva
