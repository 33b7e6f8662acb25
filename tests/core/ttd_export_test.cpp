// The "xKaplanM" workbook, read back: values through the suite's reader,
// fills and fonts from the package's styles; and `orva-batch ttd`, which
// writes the same workbook.

#include "core/analyses/ttd_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "consumers.h"
#include "core/export/write_error.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

using namespace test::cells;

// P1: 2024-01-01 and 2024-03-01; P2: one delivery; P3: no readable date.
analyses::TtdAnalysis fixture_analysis() {
    // P1's two deliveries are not adjacent in the input, so the curve has to gather them by code.
    // P3 keeps its row although its date is empty, which gives the export a patient with nothing
    // to calculate from.
    const auto curve = analyses::build_enrolment_curve(test::make_table(
        {"code", "dos"},
        {{S("P1"), D(2024, 1, 1)}, {S("P2"), D(2024, 6, 1)}, {S("P1"), D(2024, 3, 1)}, {S("P3"), E()}}));
    // The inputs are gap days, closing date and cycle length. With gap 0 the cut-off is the
    // closing date itself; the half day in the cycle puts a noon time into dmaxTc, which a
    // date-only cell would lose.
    return run_ttd(curve, {0, at(2025, 1, 1), 28.5});
}

// For P1, first to last delivery is 31 + 29 = 60 days. Adding 28.5 days to 2024-03-01 gives
// 2024-03-29 12:00, which is 88.5 days after the start; the 88 whole days are divided by 30.44.
// That cover ends before the cut-off, so xKM is 1. Values are compared exactly, so a writer that
// rounded them would fail here.
TEST(XKaplanM, ValuesReadBack) {
    test::TempDir dir;
    const std::string path = dir.file("km.xlsx");
    const analyses::TtdAnalysis a = fixture_analysis();
    write_xkaplanm_workbook(path, a.patients);

    const auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 2u);  // the estimate follows on "Kaplan-Meier"
    EXPECT_EQ(sheets[0].name, "xKaplanM");
    const reading::Table& t = sheets[0].table;
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"code", "dminT", "dmaxT", "diff_days", "dmaxTc",
                                                          "durata_mesi", "fup", "xKM"}));
    // Stops the test if a patient is missing, since the reads below index rows 0 to 2.
    ASSERT_EQ(t.row_count(), 3u);
    EXPECT_EQ(t.value(0, 0), reading::Value::str("P1"));
    EXPECT_EQ(t.value(0, 1), reading::Value::datetime(at(2024, 1, 1)));
    EXPECT_EQ(t.value(0, 2), reading::Value::datetime(at(2024, 3, 1)));
    EXPECT_EQ(t.value(0, 3), reading::Value::num(60));
    EXPECT_EQ(t.value(0, 4),
              reading::Value::datetime(at(2024, 3, 29, 12)));   // the half day of the cycle kept
    EXPECT_EQ(t.value(0, 5), reading::Value::num(88 / 30.44));  // unrounded
    // 2024 is a leap year, so 2024-01-01 to 2025-01-01 is 366 days.
    EXPECT_EQ(t.value(0, 6), reading::Value::num(366 / 30.44));
    EXPECT_EQ(t.value(0, 7), reading::Value::num(1));
    EXPECT_EQ(t.value(1, 0), reading::Value::str("P2"));
    // With a single delivery the first and last dates coincide, so the difference is a real 0 and
    // not an empty cell.
    EXPECT_EQ(t.value(1, 3), reading::Value::num(0));
    // The patient without dates: empty dates and months, xKM 1.
    EXPECT_EQ(t.value(2, 0), reading::Value::str("P3"));
    for (std::size_t c = 1; c <= 6; ++c) EXPECT_TRUE(t.is_empty(2, c)) << c;
    EXPECT_EQ(t.value(2, 7), reading::Value::num(1));
}

// A numeric code must come back as a number and a text code as text. "007" would lose its zeros as
// a number; "12" is the subtler case, because it would convert without visible loss and only the
// type of the value tells the two apart.
TEST(XKaplanM, CodesKeepTheTypeTheyAreStoredWith) {
    test::TempDir dir;
    const std::string path = dir.file("km.xlsx");
    const auto curve = analyses::build_enrolment_curve(test::make_table(
        {"code", "dos"},
        {{test::N(500115), D(2024, 1, 1)}, {S("007"), D(2024, 2, 1)}, {S("12"), D(2024, 3, 1)}}));
    write_xkaplanm_workbook(path, run_ttd(curve, {0, at(2025, 1, 1), 28}).patients);
    const reading::Table t = reading::read_workbook_table(path);
    ASSERT_EQ(t.row_count(), 3u);
    EXPECT_EQ(t.value(0, 0), reading::Value::num(500115));
    EXPECT_EQ(t.value(1, 0), reading::Value::str("007"));
    EXPECT_EQ(t.value(2, 0), reading::Value::str("12"));
}

TEST(XKaplanM, LibreOfficeReadsTheSameValues) {
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("km.xlsx");
    const auto curve = analyses::build_enrolment_curve(test::make_table(
        {"code", "dos"},
        {{test::N(500115), D(2024, 1, 1)}, {test::N(500115), D(2024, 3, 1)}, {S("007"), E()}}));
    write_xkaplanm_workbook(path, run_ttd(curve, {0, at(2025, 1, 1), 28.5}).patients);
    const auto rows = test::libreoffice_csv(path);
    // The CSV has the header as row 0, so two patients make three rows. The Table reads elsewhere
    // keep column names apart from the rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"code", "dminT", "dmaxT", "diff_days", "dmaxTc",
                                                 "durata_mesi", "fup", "xKM"}));
    ASSERT_EQ(rows[1].size(), 8u);
    // CSV cells are plain text, so this checks the form shown to a user: the numeric code without
    // decimals or grouping, the text code with its zeros, and an empty string for the missing
    // date.
    EXPECT_EQ(rows[1][0], "500115");
    EXPECT_EQ(rows[1][3], "60");
    EXPECT_EQ(rows[1][7], "1");
    EXPECT_EQ(rows[2][0], "007");
    EXPECT_EQ(rows[2][1], "");
    EXPECT_EQ(rows[2][7], "1");
}

TEST(XKaplanM, HeaderStyleAndYellowBoldColumns) {
    test::TempDir dir;
    const std::string path = dir.file("km.xlsx");
    write_xkaplanm_workbook(path, fixture_analysis().patients);

    struct Case {
        const char* ref;
        bool bold, yellow, border, centred;
    };
    // Row 1 is the header and rows 2 to 4 are P1, P2 and P3. Columns F and H are durata_mesi and
    // xKM, the two highlighted ones.
    const Case cases[] = {
        {"A1", true, false, true, true},  // header style
        {"E1", true, false, true, true},
        {"F1", true, true, true, true},    // durata_mesi header: header style plus yellow
        {"H1", true, true, true, true},    // xKM header
        {"F2", true, true, false, false},  // every data cell of the two columns
        {"H3", true, true, false, false},
        {"F4", true, true, false, false},  // the empty duration of the patient without dates
        {"H4", true, true, false, false},
        {"A2", false, false, false, false},
        {"G2", false, false, false, false},
        {"E4", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        const test::CellLook l = test::cell_look(path, c.ref);
        if (!c.bold && !c.yellow && !l.exists) continue;  // an empty plain cell is not written at all
        // A cell expected to be bold or yellow must exist even without a value. F4 is one of
        // these, so the writer has to emit it as a styled blank.
        ASSERT_TRUE(l.exists);
        EXPECT_EQ(l.bold, c.bold);
        // Two flags are compared, so this also demands that cells not marked yellow lack this
        // fill. The colour is written alpha first, then red, green and blue.
        EXPECT_EQ(l.fill_rgb == "FFFFFF00", c.yellow);
        EXPECT_EQ(l.thin_border, c.border);
        EXPECT_EQ(l.horizontal == "center", c.centred);
    }
    EXPECT_FALSE(test::cell_look(path, "F5").exists);  // nothing below the last patient
    EXPECT_EQ(test::cell_look(path, "B2").number_format, "yyyy-mm-dd hh:mm:ss");
}

// The parent directory does not exist, so the write has to throw. Reaching ADD_FAILURE means it
// returned normally.
TEST(XKaplanM, FailedWriteLeavesNothing) {
    test::TempDir dir;
    try {
        write_xkaplanm_workbook(dir.file("missing/km.xlsx"), fixture_analysis().patients);
        ADD_FAILURE() << "no error";
    } catch (const exports::WriteError& e) {
        // Searching backwards from position 0 can match only at index 0, so a result of 0 means
        // the text starts with this prefix.
        EXPECT_EQ(analyses::xkaplanm_error_text(e.what()).rfind("Errore durante l'esportazione: ", 0), 0u);
    }
    // Rules out a partial file as well as the "missing" directory being created on the way.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// ---------------------------------------------------------------- orva-batch ttd

TEST(BatchTtd, JsonAndWorkbook) {
    test::TempDir dir;
    const std::string input = dir.file("erogazioni.xlsx");
    // The headings differ in case from the usual "code" and "dos" and must still be found. The
    // rows mix real dates, a text date, an empty date and a row without a code.
    test::write_workbook(input, {"Code", "DOS"},
                         {{S("P1"), D(2024, 1, 1)},
                          {S("P2"), S("01/06/2024")},
                          {S("P1"), D(2024, 3, 1)},
                          {S("P3"), E()},
                          {E(), D(2023, 1, 1)}});
    const std::string out = dir.file("km.xlsx");
    test::BatchRun r = test::run_batch(dir, {"ttd", input, "--gap", "10", "--closing", "01-01-2025",
                                             "--cycle", "28.5", "--xlsx", out, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // Ten gap days before the closing date 2025-01-01.
    EXPECT_EQ(j["cutoff"], "2024-12-22T00:00:00");
    ASSERT_EQ(j["result"].size(), 8u);
    // Both patients have more than 3 months of follow-up (about 12.02 and 7.03), and their cover
    // lasted about 2.89 and 0.92 months, so both are closed by month 3.
    EXPECT_EQ(j["result"][0],
              nlohmann::json::parse(
                  R"({"Mese": 3, "Totale": 2, "Chiusi": 2, "Pct_Chiusi": 100.0, "Pct_Aperti": 0.0})"));
    EXPECT_EQ(j["result"][2],
              nlohmann::json::parse(  // P2's follow-up (7 months) is too short for 12
                  R"({"Mese": 12, "Totale": 1, "Chiusi": 1, "Pct_Chiusi": 100.0, "Pct_Aperti": 0.0})"));
    // The last row is month 72, which no patient's follow-up reaches. With a total of 0 the open
    // share is reported as 100.
    EXPECT_EQ(j["result"][7]["Totale"], 0);
    EXPECT_EQ(j["result"][7]["Pct_Aperti"], 100.0);
    // Five input rows become three patients: P1's deliveries are merged and the row without a code
    // is dropped.
    ASSERT_EQ(j["patients"].size(), 3u);
    const auto& p1 = j["patients"][0];
    EXPECT_EQ(p1["code"], "P1");
    EXPECT_EQ(p1["dminT"], "2024-01-01T00:00:00");
    EXPECT_EQ(p1["dmaxTc"], "2024-03-29T12:00:00");
    EXPECT_EQ(p1["diff_days"], 60);
    EXPECT_DOUBLE_EQ(p1["durata_mesi"].get<double>(), 88 / 30.44);
    EXPECT_EQ(p1["xKM"], 1);
    EXPECT_EQ(j["patients"][1]["dminT"], "2024-06-01T00:00:00");  // day-first text
    EXPECT_TRUE(j["patients"][2]["dmaxTc"].is_null());
    EXPECT_TRUE(j["patients"][2]["fup"].is_null());
    EXPECT_EQ(j["patients"][2]["xKM"], 1);
    ASSERT_EQ(j["messages"].size(), 1u);
    EXPECT_EQ(j["messages"][0], nlohmann::json({{"kind", "question"},
                                                {"title", "Successo"},
                                                {"text",
                                                 "Tabella xKaplanM salvata con formattazione (Giallo + "
                                                 "Bold).\n\nVuoi aprire il file?"}}));
    // The same message also goes to stderr, with its title in brackets before the text.
    EXPECT_NE(r.err.find("[Successo] Tabella xKaplanM salvata"), std::string::npos);
    const reading::Table back = reading::read_workbook_table(out);
    EXPECT_EQ(back.row_count(), 3u);
    EXPECT_EQ(test::cell_look(out, "H1").fill_rgb, "FFFFFF00");

    // The cycle defaults to 28 days.
    r = test::run_batch(dir, {"ttd", input, "--gap", "0", "--closing", "01-01-2025", "--json"});
    // This run omits --cycle, so dmaxTc is 2024-03-01 plus 28 days, at midnight instead of noon.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["patients"][0]["dmaxTc"], "2024-03-29T00:00:00");
}

TEST(BatchTtd, Failures) {
    test::TempDir dir;
    const std::string input = dir.file("erogazioni.xlsx");
    test::write_workbook(input, {"code", "dos"}, {{S("P1"), D(2024, 1, 1)}});
    const std::string no_dos = dir.file("senza.xlsx");
    test::write_workbook(no_dos, {"code", "data"}, {{S("P1"), D(2024, 1, 1)}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* stderr_text;
    };
    // In these cases exit code 2 goes with a run that fails on its data or files, and 1 with a
    // missing or unacceptable option. "31-02-2024" has the right shape but is no calendar day, so
    // it belongs to the first group and has a titled message.
    const Case cases[] = {
        {"unreadable closing date",
         {"ttd", input, "--gap", "0", "--closing", "31-02-2024"},
         2,
         "[Errore Data] Formato data non valido."},
        {"missing column",
         {"ttd", no_dos, "--gap", "0", "--closing", "01-01-2025"},
         2,
         "[Errore] Errore lettura file: colonna 'dos' mancante"},
        {"workbook that cannot be written",
         {"ttd", input, "--gap", "0", "--closing", "01-01-2025", "--xlsx", dir.file("no/km.xlsx")},
         2,
         "[Errore Salvataggio] Errore durante l'esportazione: "},
        {"negative gap", {"ttd", input, "--gap", "-1", "--closing", "01-01-2025"}, 1, "--gap"},
        {"no closing date", {"ttd", input, "--gap", "0"}, 1, "--closing"},
        {"bad cycle",
         {"ttd", input, "--gap", "0", "--closing", "01-01-2025", "--cycle", "abc"},
         1,
         "--cycle"},
        {"negative cycle",
         {"ttd", input, "--gap", "0", "--closing", "01-01-2025", "--cycle", "-2"},
         1,
         "--cycle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::run_batch_expecting(dir, c.args, c.exit_code, c.stderr_text);
    }
    // The failed export must not create the target's missing parent directory.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

}  // namespace
}  // namespace orva
