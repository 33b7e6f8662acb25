/*
 * Checks the enrolment curve from two sides: library calls on tables built in memory, and
 * orva-batch run on workbooks written to a temporary folder. A table with code and dos columns
 * becomes a curve holding sorted patients and the delivery dates; segments, axis limits and the
 * projection date are then derived from that curve. Segments name their patient by position in the
 * sorted list, and the patient search returns a position in the list of codes it is given, so the
 * order of patients ties the parts together. The batch tests see the same results as JSON,
 * messages and exit codes, so a change of sorting, margins or colours shows up in both halves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "core/analyses/enrolment_curve.h"
#include "core/analyses/patient_search.h"
#include "core/charts/palette.h"
#include "core/export/html_page.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

// One expected row of the patient table. The three optionals are empty together when none of the
// patient's dates can be read; a single delivery instead has equal dates and a difference of 0.
struct PatientExpectation {
    std::string code;
    std::optional<reading::Millis> dmin, dmax;
    std::optional<std::int64_t> diff_days;
};

// The patients are listed in the order the curve must give them, which need not be the order of
// the rows.
struct CurveCase {
    const char* name;
    test::Rows rows;  // columns code, dos
    std::vector<PatientExpectation> patients;
};

// Patients sort by first delivery, then by code, with undated ones at the end. In the second case
// "late" has deliveries on 1 May and 1 March, so its first is 1 March and it follows "early" (1
// February), although the file begins with "late". The difference counts whole 24-hour days: from
// 1 January 18:00 to 29 January 06:00 is 27.5 days, hence 27.
TEST(EnrolmentCurve, PatientTable) {
    const CurveCase cases[] = {
        {"single delivery", {{S("A"), D(2024, 1, 10)}}, {{"A", at(2024, 1, 10), at(2024, 1, 10), 0}}},
        {"sorted by first delivery, not by file order",
         {{S("late"), D(2024, 5, 1)},
          {S("early"), D(2024, 2, 1)},
          {S("late"), D(2024, 3, 1)},
          {S("early"), D(2024, 6, 30)}},
         {{"early", at(2024, 2, 1), at(2024, 6, 30), 150}, {"late", at(2024, 3, 1), at(2024, 5, 1), 61}}},
        {"same first day: codes in text order whatever the file order",
         {{S("B"), D(2024, 1, 1)}, {S("A"), D(2024, 1, 1)}, {S("C"), D(2023, 12, 31)}},
         {{"C", at(2023, 12, 31), at(2023, 12, 31), 0},
          {"A", at(2024, 1, 1), at(2024, 1, 1), 0},
          {"B", at(2024, 1, 1), at(2024, 1, 1), 0}}},
        {"patient without a readable date comes last with empty dates",
         {{S("nodate"), S("not a date")}, {S("Z"), D(2024, 4, 1)}, {S("nodate"), E()}},
         {{"Z", at(2024, 4, 1), at(2024, 4, 1), 0}, {"nodate", std::nullopt, std::nullopt, std::nullopt}}},
        {"text dates are read day first",
         {{S("A"), S("05/03/2024")}, {S("A"), S("2024-03-01")}},
         {{"A", at(2024, 3, 1), at(2024, 3, 5), 4}}},
        {"whole days are rounded down (27.5 days -> 27)",
         {{S("A"), D(2024, 1, 1, 18)}, {S("A"), D(2024, 1, 29, 6)}},
         {{"A", at(2024, 1, 1, 18), at(2024, 1, 29, 6), 27}}},
        {"rows without a code are no patient",
         {{E(), D(2020, 1, 1)}, {S("A"), D(2024, 1, 1)}},
         {{"A", at(2024, 1, 1), at(2024, 1, 1), 0}}},
        {"a number and a text with the same text form are one patient",
         {{N(101), D(2024, 1, 1)}, {S("101"), D(2024, 2, 1)}},
         {{"101", at(2024, 1, 1), at(2024, 2, 1), 31}}},
        {"plain numbers in dos are no dates",
         {{S("A"), N(45000)}, {S("A"), D(2024, 1, 1)}},
         {{"A", at(2024, 1, 1), at(2024, 1, 1), 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const analyses::EnrolmentCurve curve =
            analyses::build_enrolment_curve(test::make_table({"code", "dos"}, c.rows));
        // Stops the test on a wrong count, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(curve.patients.size(), c.patients.size());
        for (std::size_t i = 0; i < c.patients.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(curve.patients[i].code, c.patients[i].code);
            EXPECT_EQ(curve.patients[i].dmin, c.patients[i].dmin);
            EXPECT_EQ(curve.patients[i].dmax, c.patients[i].dmax);
            EXPECT_EQ(curve.patients[i].diff_days, c.patients[i].diff_days);
            // codes() must run parallel to patients, so that a position found in the one can be
            // used in the other.
            EXPECT_EQ(curve.codes()[i], c.patients[i].code);
        }
        // One entry is kept for each row of the file, also for rows without a code or with a date
        // that cannot be read: the "nodate" case has three rows and one readable date, and still
        // gives 3.
        EXPECT_EQ(curve.delivery_dates.size(), c.rows.size());
    }
}

TEST(EnrolmentCurve, NumericCodesInADecimalColumnKeepTheirDecimalForm) {
    // A numeric code column with an empty cell shows its codes as 101.0, and
    // that is the text the chart, the search and the export use.
    const auto curve = analyses::build_enrolment_curve(
        test::make_table({"code", "dos"}, {{N(101), D(2024, 1, 1)}, {E(), D(2024, 1, 2)}}));
    // The second row has no code: it adds no patient, but its empty cell is what makes the column
    // decimal.
    ASSERT_EQ(curve.patients.size(), 1u);
    EXPECT_EQ(curve.patients[0].code, "101.0");
}

// The axis and the projection look at the dates of the whole file, not just at those that belong
// to a patient. A's deliveries span 1 to 10 March, but the rows without a code stretch the range
// from 1 January to 20 June. The axis adds 5 days on each side (27 December, 25 June), and the
// projection adds the threshold to the last date: 20 June + 28 days = 18 July.
TEST(EnrolmentCurve, RowsWithoutCodeWidenTheAxisAndMoveTheProjection) {
    const auto curve = analyses::build_enrolment_curve(test::make_table(
        {"code", "dos"},
        {{S("A"), D(2024, 3, 1)}, {E(), D(2024, 1, 1)}, {S("A"), D(2024, 3, 10)}, {E(), S("20/06/2024")}}));
    const analyses::DateAxisLimits limits = date_axis_limits(curve);
    EXPECT_EQ(limits.min, at(2023, 12, 27));
    EXPECT_EQ(limits.max, at(2024, 6, 25));
    const auto projection = projection_date(curve, 28);
    // An empty optional must not be dereferenced in the next line, so the test stops here.
    ASSERT_TRUE(projection);
    EXPECT_EQ(*projection, at(2024, 7, 18));
    EXPECT_EQ(analyses::projection_label(projection), "Max DOS + Soglia:\n18/07/2024");
    EXPECT_EQ(analyses::projection_label(std::nullopt), "Max DOS + Soglia: N/D");
}

// A missing column and a column without one readable date both end in EnrolmentError. The list in
// the error tells the two apart: it is filled for missing columns and empty when the columns are
// there but hold no date.
TEST(EnrolmentCurve, TablesThatCannotBeDrawnAreErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        test::Rows rows;
        const char* message;
        std::vector<std::string> missing = {};  // the required columns the error names
    };
    const Case cases[] = {
        {"no code column", {"codice", "dos"}, {{S("A"), D(2024, 1, 1)}}, "colonna 'code' mancante", {"code"}},
        {"no dos column", {"code", "data"}, {{S("A"), D(2024, 1, 1)}}, "colonna 'dos' mancante", {"dos"}},
        {"neither: the first is told",
         {"data"},
         {{D(2024, 1, 1)}},
         "colonna 'code' mancante",
         {"code", "dos"}},
        {"no readable date",
         {"code", "dos"},
         {{S("A"), S("ieri")}, {S("B"), N(3)}},
         "nessuna data leggibile nella colonna 'dos'"},
        {"no rows", {"code", "dos"}, {}, "nessuna data leggibile nella colonna 'dos'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            analyses::build_enrolment_curve(test::make_table(c.columns, c.rows));
            // Reached only when the build did not throw; without this line a table wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const analyses::EnrolmentError& e) {
            EXPECT_STREQ(e.what(), c.message);
            // The message names just the first missing column, while this list holds both when
            // both are absent, in the order code, dos.
            EXPECT_EQ(e.missing.names, c.missing);
        }
    }
}

// A segment joins two consecutive deliveries of one patient, so A's four deliveries give three
// segments and B's single one gives none. Two deliveries on the same day still make a segment, of
// 0 days.
TEST(EnrolmentCurve, SegmentsDaysAndFlags) {
    // A: same-day pair, then 28 days, then 29 days; B: a single delivery.
    const auto curve =
        analyses::build_enrolment_curve(test::make_table({"code", "dos"}, {{S("A"), D(2024, 1, 1)},
                                                                           {S("B"), D(2024, 1, 5)},
                                                                           {S("A"), D(2024, 1, 1)},
                                                                           {S("A"), D(2024, 1, 29)},
                                                                           {S("A"), D(2024, 2, 27)}}));
    const auto segments = enrolment_segments(curve);
    ASSERT_EQ(segments.size(), 3u);
    struct Expect {
        reading::Millis start, end;
        std::int64_t days;
        bool flagged;
        std::int64_t excess;
    };
    // The flag needs more days than the threshold: 28 against 28 is not flagged, 29 is. The excess
    // is days minus threshold and goes negative for short segments, 0 - 28 = -28.
    const Expect expected[] = {
        {at(2024, 1, 1), at(2024, 1, 1), 0, false, -28},
        {at(2024, 1, 1), at(2024, 1, 29), 28, false, 0},
        {at(2024, 1, 29), at(2024, 2, 27), 29, true, 1},
    };
    for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        // All three belong to A, which comes first because 1 January is before B's 5 January.
        EXPECT_EQ(segments[j].patient, 0u);
        EXPECT_EQ(segments[j].start, expected[j].start);
        EXPECT_EQ(segments[j].end, expected[j].end);
        EXPECT_EQ(segments[j].days, expected[j].days);
        EXPECT_EQ(analyses::segment_flagged(segments[j].days, 28), expected[j].flagged);
        EXPECT_EQ(analyses::segment_excess(segments[j].days, 28), expected[j].excess);
    }
    // B has no segment but keeps its place among the patients.
    EXPECT_EQ(curve.patients[1].code, "B");
}

// With n segments, segment j takes colour 20 * j / (n - 1) rounded down and held at 19, the last
// of the palette. For n = 5 this gives 0, 5, 10, 15 and 20, which becomes 19. For n = 21 the last
// two segments share colour 19. A single segment would divide by zero, so its answer, 0, is a case
// of its own.
TEST(EnrolmentCurve, SegmentColoursSampleThePaletteEvenly) {
    struct Case {
        std::size_t segments;
        std::vector<std::size_t> colours;
    };
    const Case cases[] = {
        {1, {0}},
        {2, {0, 19}},
        {3, {0, 10, 19}},
        {5, {0, 5, 10, 15, 19}},
        {21, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        test::Rows rows;
        // n segments need n + 1 deliveries, hence <=. They lie 7 days apart, so no two fall on the
        // same date and their order is certain.
        for (std::size_t k = 0; k <= c.segments; ++k)
            rows.push_back(
                {S("A"), reading::Value::datetime(at(2024, 1, 1) + static_cast<reading::Millis>(k) * 7 *
                                                                       reading::kMillisPerDay)});
        const auto segments =
            enrolment_segments(analyses::build_enrolment_curve(test::make_table({"code", "dos"}, rows)));
        ASSERT_EQ(segments.size(), c.segments);
        for (std::size_t j = 0; j < c.segments; ++j) EXPECT_EQ(segments[j].color_index, c.colours[j]) << j;
    }
    // Exact arithmetic: 20 * 7 / 35 is 4, not 3.999...
    EXPECT_EQ(charts::category20_index(7, 36), 4u);
    // The two ends of the palette are fixed by value, since the batch JSON gives colours as hex
    // strings and not as positions.
    EXPECT_EQ(charts::kCategory20[0].hex_string(), "#1f77b4");
    EXPECT_EQ(charts::kCategory20[19].hex_string(), "#9edae5");
}

TEST(EnrolmentCurve, SidebarTexts) {
    EXPECT_EQ(analyses::threshold_label(28), "Soglia X: 28 gg");
    EXPECT_EQ(analyses::threshold_note(35), "Soglia applicata: 35 gg");
    // The status shows just the last part of the path; a bare file name passes through unchanged.
    EXPECT_EQ(analyses::loaded_file_status("/home/u/dati/file.xlsx"), "File caricato:\nfile.xlsx");
    EXPECT_EQ(analyses::loaded_file_status("file.xlsx"), "File caricato:\nfile.xlsx");
}

// Query and codes are both trimmed and lower-cased before they are compared as whole texts.
// "PZ-002" equals the codes at positions 1 and 3 once these are normalised, and the lower position
// wins. A prefix such as "pz-00" finds nothing.
TEST(PatientSearch, TrimmedLowerCasedFirstMatchInChartOrder) {
    const std::vector<std::string> codes = {"PZ-001", " pz-002 ", "ÀBC", "pz-002", "101.0"};
    struct Case {
        const char* name;
        const char* query;
        analyses::PatientSearch::Outcome outcome;
        std::optional<std::size_t> index;
        const char* message;
    };
    using O = analyses::PatientSearch::Outcome;
    const Case cases[] = {
        {"lower-case query with blanks finds capitals", "  pz-001 ", O::Found, 0, ""},
        {"codes are trimmed too; the first match wins", "PZ-002", O::Found, 1, ""},
        {"non-ASCII letters are lower-cased", "àbc", O::Found, 2, ""},
        {"exact match only", "pz-00", O::NotFound, std::nullopt, "Codice 'pz-00' non trovato."},
        {"the miss reports the lower-cased query", " ABC ", O::NotFound, std::nullopt,
         "Codice 'abc' non trovato."},
        {"codes are compared in their text form", "101.0", O::Found, 4, ""},
        {"blank query clears", "   ", O::Cleared, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const analyses::PatientSearch r = analyses::search_patient(codes, c.query);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.index, c.index);
        EXPECT_EQ(r.message, c.message);
    }
    // "pz-001" would match position 0, yet with false as the last argument the outcome is Nothing,
    // which is neither a miss nor a clear.
    EXPECT_EQ(analyses::search_patient(codes, "pz-001", false).outcome, O::Nothing);
}

// ---------------------------------------------------------------- orva-batch enrolment

TEST(BatchEnrolment, Json) {
    test::TempDir dir;
    const std::string input = dir.file("erogazioni.xlsx");
    // Headers as an export writes them: normalised to code and dos.
    test::write_workbook(input, {"Code", "DOS"},
                         {{S("A"), D(2024, 1, 1)},
                          {S("B"), S("05/03/2024")},
                          {S("A"), D(2024, 1, 31)},
                          {E(), D(2024, 6, 1)},
                          {S("A"), D(2024, 2, 15)}});
    // The threshold differs from the 28 used in the tests above, so a run that ignored the option
    // would give other flags and another projection.
    const test::BatchRun r = test::run_batch(dir, {"enrolment", input, "--threshold", "29", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["threshold"], 29);
    // The last date of the file is 1 June, in the row without a code: 1 June + 29 days = 30 June.
    // The upper axis limit below is the same 1 June plus 5 days.
    EXPECT_EQ(j["projection"], "30/06/2024");
    EXPECT_EQ(j["date_axis"],
              nlohmann::json({{"min", "2023-12-27T00:00:00"}, {"max", "2024-06-06T00:00:00"}}));
    EXPECT_EQ(j["patients"], nlohmann::json::parse(R"([
        {"code": "A", "dminT": "2024-01-01T00:00:00", "dmaxT": "2024-02-15T00:00:00", "diff_days": 45},
        {"code": "B", "dminT": "2024-03-05T00:00:00", "dmaxT": "2024-03-05T00:00:00", "diff_days": 0}])"));
    // Two segments take the first and the last palette colour. The excess of the second is null
    // because the segment is not flagged; segment_excess itself would give 15 - 29 = -14.
    EXPECT_EQ(j["segments"], nlohmann::json::parse(R"([
        {"patient": 0, "start": "2024-01-01T00:00:00", "end": "2024-01-31T00:00:00", "days": 30,
         "flagged": true, "excess": 1, "color": "#1f77b4"},
        {"patient": 0, "start": "2024-01-31T00:00:00", "end": "2024-02-15T00:00:00", "days": 15,
         "flagged": false, "excess": null, "color": "#9edae5"}])"));
    EXPECT_EQ(j["messages"], nlohmann::json::array());
}

TEST(BatchEnrolment, CodesKeepTheTypeTheyAreStoredWith) {
    // A numeric code stays a number, a text code (leading zeros kept) a text,
    // in one mixed column; the chart's text form is unchanged.
    test::TempDir dir;
    const std::string input = dir.file("codici.xlsx");
    test::write_workbook(input, {"code", "dos"},
                         {{N(500115), D(2024, 1, 1)}, {S("007"), D(2024, 1, 2)}, {N(500115), D(2024, 1, 5)}});
    const test::BatchRun r = test::run_batch(dir, {"enrolment", input, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto patients = nlohmann::json::parse(r.out)["patients"];
    ASSERT_EQ(patients.size(), 2u);
    EXPECT_EQ(patients[0]["code"], 500115);
    // The comparison above would also accept 500115.0, as nlohmann compares integers and floats by
    // value, so the stored type is checked separately.
    EXPECT_TRUE(patients[0]["code"].is_number_integer());
    EXPECT_EQ(patients[1]["code"], "007");

    // The same workbook loaded through the library gives both codes as text, in the order of their
    // first delivery.
    const auto curve = analyses::load_enrolment_curve(input);
    EXPECT_EQ(curve.codes(), (std::vector<std::string>{"500115", "007"}));
}

TEST(BatchEnrolment, HtmlAndFailures) {
    test::TempDir dir;
    const std::string input = dir.file("erogazioni.xlsx");
    test::write_workbook(input, {"code", "dos"}, {{S("A"), D(2024, 1, 1)}, {S("A"), D(2024, 3, 1)}});
    const std::string no_code = dir.file("senza.xlsx");
    test::write_workbook(no_code, {"paziente", "dos"}, {{S("A"), D(2024, 1, 1)}});
    const std::string no_dates = dir.file("nodate.xlsx");
    test::write_workbook(no_dates, {"code", "dos"}, {{S("A"), S("ieri")}});

    // The page is tested only where HTML charts are available; the failure cases further down run
    // in either case.
    if (exports::html_charts_available()) {
        const std::string page = dir.file("curva.html");
        const test::BatchRun r = test::run_batch(dir, {"enrolment", input, "--html", page, "--json"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        // dump() turns the path into a quoted JSON string with its newline and any backslashes
        // escaped; pasted in raw, a Windows path would break the parse.
        EXPECT_EQ(
            j["messages"],
            nlohmann::json::parse(R"([{"kind": "info", "title": "Export Completo", "text": )" +
                                  nlohmann::json("File salvato correttamente:\n" + page).dump() + R"(}])"));
        EXPECT_NE(test::file_contents(page).find("Curva Arruolamento Interattiva"), std::string::npos);
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* stderr_text;
    };
    // Exit code 2 stands for files that cannot be read or written, 1 for an option value out of
    // range.
    const Case cases[] = {
        {"missing code column",
         {"enrolment", no_code},
         2,
         "[Errore] Errore lettura file: colonna 'code' mancante"},
        {"no readable date",
         {"enrolment", no_dates},
         2,
         "[Errore] Errore lettura file: nessuna data leggibile nella colonna 'dos'"},
        {"missing file", {"enrolment", dir.file("nessuno.xlsx")}, 2, "[Errore] Errore lettura file: "},
        {"page that cannot be written",
         {"enrolment", input, "--html", dir.file("no/curva.html")},
         2,
         "[Errore Export] Errore:\n"},
        {"threshold below 1", {"enrolment", input, "--threshold", "0"}, 1, "--threshold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped without HTML charts, as the run needs them to get as far as writing the page.
        // The case is recognised by its name, so renaming it in the table means changing this line
        // too.
        if (std::string(c.name) == "page that cannot be written" && !exports::html_charts_available())
            continue;
        test::run_batch_expecting(dir, c.args, c.exit_code, c.stderr_text);
    }
    // The failed export must not create the missing folder on its way.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

}  // namespace
}  // namespace orva
