// Runs the built orva-batch on small workbooks and reads its output.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;

TEST(BatchRead, JsonValuesOfEachKind) {
    TempDir dir;
    const std::string path = dir.file("valori.xlsx");
    // Two sheets, so that a run without --sheet shows which one is the default: the first.
    write_workbook(
        path, {SheetSpec{"Dati",
                         {"Code", "n", "Data di Nascita", "ok", "ora"},
                         {{S("P1"), N(150), D(1980, 2, 1), B(true), reading::Value::time_of_day(37800000)},
                          {S("P2"), N(2.5), D(2024, 3, 15, 10, 30), B(false), E()},
                          {E(), N(1e20), E(), E(), E()}}},
               SheetSpec{"Altro", {"x"}, {{N(1)}}}});

    BatchRun r = run_batch(dir, {"read", path, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["sheet"], "Dati");
    EXPECT_EQ(j["columns"], nlohmann::json({"Code", "n", "Data di Nascita", "ok", "ora"}));
    ASSERT_EQ(j["rows"].size(), 3u);
    // The time of day is 37800000 ms, which is 10.5 hours and so 10:30:00. A date without a time
    // still carries midnight.
    EXPECT_EQ(j["rows"][0], nlohmann::json::parse(R"(["P1", 150, "1980-02-01T00:00:00", true, "10:30:00"])"));
    // The JSON library treats 150 and 150.0 as equal, so the comparison above would miss a whole
    // number written as a float. The type is checked apart.
    EXPECT_TRUE(j["rows"][0][1].is_number_integer());
    EXPECT_EQ(j["rows"][1][1], 2.5);
    EXPECT_EQ(j["rows"][1][2], "2024-03-15T10:30:00");
    EXPECT_TRUE(j["rows"][2][0].is_null());
    EXPECT_TRUE(j["rows"][2][1].is_number_float());  // beyond the integer range
    EXPECT_EQ(j["console"], nlohmann::json::array());
    EXPECT_EQ(j["messages"], nlohmann::json::array());

    // The sheet option takes a position counted from zero or a name: here 1 and "Altro" pick the
    // same second sheet.
    r = run_batch(dir, {"read", path, "--sheet", "1", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["sheet"], "Altro");
    r = run_batch(dir, {"read", path, "--sheet", "Altro", "--json", "--normalize"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["columns"], nlohmann::json({"x"}));
    r = run_batch(dir, {"read", path, "--normalize", "--json"});
    EXPECT_EQ(nlohmann::json::parse(r.out)["columns"][2], "data_di_nascita");
}

TEST(BatchRead, EveryCellKeepsTheTypeItIsStoredWith) {
    // Whole columns of numeric-looking texts, truth-value texts and mixed
    // cells: nothing is converted, whatever the rest of the column holds.
    TempDir dir;
    const std::string path = dir.file("codici.xlsx");
    // Each column holds texts that a guess by column would damage. Codes would lose leading zeros,
    // and 9007199254740993 is 2^53 + 1, which a double cannot hold. The last column mixes the
    // number 12 with the text "12", which must stay different.
    write_workbook(path, {"codice", "aic", "lungo", "flag", "misto"},
                   {{S("007"), S("012345678"), S("1234567890123456789"), S("True"), N(12)},
                    {S("010"), S("000000001"), S("9007199254740993"), S("False"), S("12")},
                    {S("12"), S("1e3"), S(" 42 "), S("TRUE"), N(12.5)}});
    const BatchRun r = run_batch(dir, {"read", path, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto rows = nlohmann::json::parse(r.out)["rows"];
    EXPECT_EQ(rows, nlohmann::json::parse(R"([
        ["007", "012345678", "1234567890123456789", "True", 12],
        ["010", "000000001", "9007199254740993", "False", "12"],
        ["12", "1e3", " 42 ", "TRUE", 12.5]])"));
}

// Status 1 stands for a wrong command line, 2 for input that could not be processed.
TEST(BatchRead, UsageAndInputErrors) {
    TempDir dir;
    EXPECT_EQ(run_batch(dir, {}).exit_code, 1);
    EXPECT_EQ(run_batch(dir, {"nessuno"}).exit_code, 1);
    EXPECT_EQ(run_batch(dir, {"read"}).exit_code, 1);
    // No such workbook is created here, yet the status is 1 and not 2: options are checked before
    // the file is read.
    EXPECT_EQ(run_batch(dir, {"read", "a.xlsx", "--bogus"}).exit_code, 1);
    EXPECT_EQ(run_batch(dir, {"read", "a.xlsx", "--header-row", "x"}).exit_code, 1);
    const BatchRun r = run_batch(dir, {"read", dir.file("manca.xlsx"), "--json"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("[Errore] "), std::string::npos) << r.err;
    // The output stays valid JSON after a failure, with the error as its only message, so a caller
    // can parse it whatever the status.
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["messages"].size(), 1u);
    EXPECT_EQ(j["messages"][0]["kind"], "error");
}

TEST(BatchInspect, DashboardAfterTheLoad) {
    TempDir dir;
    const std::string path = dir.file("universale.xlsx");
    write_workbook(path, {"id", "code", "sex", "drug_id", "dos", "pdd", "Single Delivery", "hospital"},
                   {{N(1), S("P1"), S("m"), N(101), D(2023, 1, 5), N(150), S("no"), S("H1")},
                    {N(2), S("P1"), S("M"), N(101.0), D(2023, 2, 5), N(150), S("no"), S("H1")},
                    {N(3), S("P2"), S("F"), S(" 101 "), S("20/12/2023"), N(150), S("yes"), S("H2")},
                    {N(4), S("P3"), S("F"), N(9), D(2023, 6, 1), N(200), S("no"), S("H2")},
                    {N(5), S("P3"), S("F"), N(10), D(2023, 7, 1), N(200), S("no"), S("H2")}});

    // With five rows and three codes, every label can be worked out by hand. P1 and P3 have two
    // deliveries each, P2 has one.
    BatchRun r = run_batch(dir, {"inspect", path, "--json", "--cycle", "28", "--short-threshold", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    const auto& L = j["labels"];
    EXPECT_EQ(L.size(), 15u);
    EXPECT_EQ(L["loaded_file"], "📁 universale.xlsx");
    EXPECT_EQ(L["dashboard_file"], "File Attivo: universale.xlsx");
    EXPECT_EQ(L["hospitals"], "Hospital: H1, H2");
    // 101 as a number and as padded text are one drug. The list is ordered as text, which puts 101
    // before 9.
    EXPECT_EQ(L["drugs"], "Drug ID: 10, 101, 9");
    EXPECT_EQ(L["pdds"], "PDD: 150, 200");
    EXPECT_EQ(L["single_delivery"], "Single Delivery (yes): 1 (33.3%)");
    EXPECT_EQ(L["unique_codes"], "Trattamenti Unici (Code): 3");
    EXPECT_EQ(L["total_records"], "Record Totali: 5");
    // Only P2, with one delivery, is below 2, so 1 of 3 codes is 33.3 %.
    EXPECT_EQ(L["short_treatments"], "Trattamenti Brevi (<2): 1 (33.3%)");
    EXPECT_EQ(L["date_min"], "Min dminT: 05/01/2023");
    EXPECT_EQ(L["date_max"], "Max dmaxT: 20/12/2023");
    // The text date 20/12/2023 is read day first and is the latest delivery; 28 days later is
    // 17/01/2024.
    EXPECT_EQ(L["date_proj"], "Max dmaxT + GCiclo: 17/01/2024");
    // The span runs to the projected end, not to the last delivery: 5 Jan 2023 to 17 Jan 2024 is
    // 377 days, or 12.4 months. Up to 20 Dec it would be 349 days, about 11.5 months.
    EXPECT_EQ(L["date_diff"], "Diff: 12.4 mesi (1.03 anni)");
    EXPECT_EQ(L["gciclo_status"], "OK (28 gg)");
    EXPECT_EQ(L["short_treat_status"], "OK (2)");
    EXPECT_EQ(j["drug_list"], nlohmann::json({"10", "101", "9"}));
    const std::string report =
        "ATTENZIONE: Rilevate le seguenti anomalie nei dati:\n\n"
        "• Trovati valori 'sex' in minuscolo o non standard: Convertiti in MAIUSCOLO.";
    // The lower-case "m" in the first row is the one anomaly reported, and the same text has to
    // appear in the message.
    EXPECT_EQ(j["validation_report"], report);
    ASSERT_EQ(j["messages"].size(), 1u);
    EXPECT_EQ(j["messages"][0],
              nlohmann::json({{"kind", "warning"}, {"title", "Report Validazione Dati"}, {"text", report}}));
    EXPECT_EQ(j["console"],
              nlohmann::json({"STATUS: Processamento Excel per fill-down formule: universale.xlsx",
                              "DEBUG: Trovata colonna Drug ID: drug_id", "DEBUG: Trovati 3 Drug ID unici"}));
    EXPECT_NE(r.err.find("[Report Validazione Dati] ATTENZIONE"), std::string::npos);
    EXPECT_NE(j["preview_text"].get<std::string>().find("drug_id"), std::string::npos);

    // Settings typed wrong keep their defaults; the switch leaves the marked row out.
    r = run_batch(dir, {"inspect", path, "--json", "--cycle", "0", "--short-threshold", "",
                        "--exclude-single-delivery"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["labels"]["gciclo_status"], "Err (>0)");
    EXPECT_EQ(j["labels"]["short_treat_status"], "Err");
    // Leaving out P2's row also changes the totals: two codes remain, none of them marked.
    EXPECT_EQ(j["labels"]["single_delivery"], "Single Delivery (yes): 0 (0.0%)");
    // The empty threshold falls back to 4. P1 and P3 have two deliveries each, so both now count
    // as short.
    EXPECT_EQ(j["labels"]["short_treatments"], "Trattamenti Brevi (<4): 2 (100.0%)");
    // P2's December date is gone too, which leaves P3's 1 July as the latest.
    EXPECT_EQ(j["labels"]["date_max"], "Max dmaxT: 01/07/2023");

    // Without --json: the labels in dashboard order, one per line.
    r = run_batch(dir, {"inspect", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check; later labels are free to follow.
    EXPECT_EQ(r.out.rfind("📁 universale.xlsx\nFile Attivo: universale.xlsx\nHospital: H1, H2\n", 0), 0u)
        << r.out;
}

TEST(BatchInspect, UnreadableFileShowsTheDashboardErrorState) {
    TempDir dir;
    const std::string path = dir.file("vuoto.xlsx");
    // The temporary stream is closed at the end of this statement, so the byte is on disk before
    // the tool runs. A single "x" is no valid workbook.
    std::ofstream(path) << "x";
    const BatchRun r = run_batch(dir, {"inspect", path, "--json"});
    EXPECT_EQ(r.exit_code, 2);
    const auto j = nlohmann::json::parse(r.out);
    const std::string preview = j["preview_text"];
    EXPECT_EQ(preview.rfind("Errore: ", 0), 0u);
    EXPECT_EQ(j["preview_text_processed"], preview);
    // The file name is shown even though loading failed, while the labels that need data fall back
    // to N/D.
    EXPECT_EQ(j["labels"]["loaded_file"], "📁 vuoto.xlsx");
    EXPECT_EQ(j["labels"]["hospitals"], "Hospital: N/D");
    EXPECT_TRUE(j["validation_report"].is_null());
    // "Errore: " is 8 characters long, so substr(8) leaves the bare error text, which the console
    // line repeats behind its own prefix.
    EXPECT_EQ(j["console"].back(), "DEBUG: Errore load_universal_file: " + preview.substr(8));
}

// Writes the example and reads it back through inspect, so the two commands are held to the same
// column names and formats.
TEST(BatchMakeExample, WritesAUniversalFileTheDashboardReads) {
    TempDir dir;
    const std::string path = dir.file("universal_example.xlsx");
    ASSERT_EQ(run_batch(dir, {"make-example", path}).exit_code, 0);
    const BatchRun r = run_batch(dir, {"inspect", path, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["labels"]["total_records"], "Record Totali: 40");
    EXPECT_EQ(j["labels"]["unique_codes"], "Trattamenti Unici (Code): 10");
    EXPECT_EQ(j["labels"]["single_delivery"], "Single Delivery (yes): 1 (10.0%)");
    EXPECT_EQ(j["drug_list"], nlohmann::json({"1001", "2002", "3003"}));
    // The example must not trigger any validation finding of its own.
    EXPECT_TRUE(j["validation_report"].is_null());
    EXPECT_EQ(run_batch(dir, {"make-example"}).exit_code, 1);
    // The folder "manca" does not exist, so this is a write failure with status 2, unlike the
    // missing argument above.
    EXPECT_EQ(run_batch(dir, {"make-example", dir.file("manca/x.xlsx")}).exit_code, 2);
}

}  // namespace
}  // namespace orva
