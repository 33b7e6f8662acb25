/*
 * Checks the loading of a universal workbook from the single steps up to the whole. The first
 * tests call the steps on small in-memory tables: drug list, statistics, previews, date span,
 * short treatments and dashboard labels. The last group writes real workbooks to a temporary
 * directory and passes them through run_universal_load with the settings, the labels shown so far
 * and optional hooks. The result gathers the table, labels, previews, drug list, validation report
 * and console lines, or an error together with the labels reached by then. Texts are largely
 * compared whole, so spacing and number form matter too.
 */
#include "core/shell/universal_load.h"

#include <gtest/gtest.h>

#include "core/common/console.h"
#include "core/reading/text_table.h"
#include "core/shell/date_span.h"
#include "core/shell/short_treatments.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;

// ------------------------------------------------------------ statistics

TEST(DrugList, CleanedDistinctInTextOrder) {
    // Ids are compared after cleaning: 101, 101.0 and " 101 " all become "101", and the text "9.0"
    // joins the number 9. The empty cell and the blank text give no id. The order is that of text,
    // so "10" and "101" come before "9".
    const reading::Table t = make_table({"code", "drug_id"}, {{S("a"), N(101)},
                                                              {S("a"), N(101.0)},
                                                              {S("a"), S(" 101 ")},
                                                              {S("a"), N(10)},
                                                              {S("a"), N(9)},
                                                              {S("a"), E()},
                                                              {S("a"), S("  ")},
                                                              {S("a"), S("9.0")}});
    EXPECT_EQ(shell::unique_drug_ids(t), (std::vector<std::string>{"10", "101", "9"}));
}

TEST(DrugList, FirstDrugLikeColumnInFileOrder) {
    const reading::Table t = make_table({"molecola", "farmaco"}, {{S("B"), S("x")}, {S("A"), S("y")}});
    // Both names count as drug columns and position decides: molecola stands at index 0, so its
    // values make the list and those of farmaco are ignored.
    EXPECT_EQ(shell::find_drug_column(t), 0u);
    EXPECT_EQ(shell::unique_drug_ids(t), (std::vector<std::string>{"A", "B"}));
    // The name "drugs" is not accepted as a drug column, and without one the list is empty.
    EXPECT_EQ(shell::unique_drug_ids(make_table({"drugs"}, {{S("x")}})), std::vector<std::string>{});
}

TEST(Statistics, UniqueListsUseTheColumnsTextForm) {
    const reading::Table t =
        make_table({"hospital_name", "hospital", "pdd", "pdd_int"}, {{S("Osp B"), S("x"), N(150), N(200)},
                                                                     {S("Osp A"), S("y"), N(200.5), N(150)},
                                                                     {S("Osp B"), S("z"), E(), N(150)}});
    EXPECT_EQ(shell::get_unique_list(t, "hospital"), "Osp A, Osp B");  // first column starting with the name
    // The gap and the 200.5 give this column the decimal form, so 150 prints as 150.0, while
    // pdd_int has whole numbers without a gap and prints 150. The empty cell adds no entry to the
    // list.
    EXPECT_EQ(shell::get_unique_list(t, "pdd"), "150.0, 200.5");
    EXPECT_EQ(shell::get_unique_list(t, "pdd_int"), "150, 200");
    EXPECT_EQ(shell::get_unique_list(t, "atc"), "N/D");
    // Numbers and texts together are listed in text order.
    EXPECT_EQ(shell::get_unique_list(make_table({"pdd"}, {{N(10)}, {S("9")}, {N(2)}}), "pdd"), "10, 2, 9");
}

TEST(Statistics, SingleDeliveryShareOfTreatments) {
    // 200 records, 50 codes, 10 rows marked "YES " in any case.
    Rows rows;
    // The codes run from P0 to P49 with four rows each, and the marked rows 0 to 9 fall on P0 to
    // P9, one per code. Odd rows carry the upper-case form with a trailing blank, so trimming and
    // case folding are both needed to reach 10.
    for (int r = 0; r < 200; ++r)
        rows.push_back({S("P" + std::to_string(r % 50)), r < 10 ? S(r % 2 ? "YES " : "yes") : S("no")});
    const reading::Table t = make_table({"code", "single_delivery"}, rows);
    const auto codes = shell::get_unique_codes_count(t);
    EXPECT_EQ(codes, 50u);
    // The share is taken over distinct codes, not over records: 10 / 50 = 20.0%, where 10 / 200
    // would give 5.0%.
    EXPECT_EQ(shell::get_single_delivery_count(t, codes), "10 (20.0%)");
    // With zero codes there is nothing to divide by, so the count stands alone. A missing single
    // delivery column gives N/D instead.
    EXPECT_EQ(shell::get_single_delivery_count(t, 0u), "10");
    EXPECT_EQ(shell::get_single_delivery_count(make_table({"code"}, {{S("a")}}), 1u), "N/D");
}

TEST(Statistics, WithoutCodeColumn) {
    const reading::Table t =
        make_table({"id", "single_delivery"}, {{N(1), S("yes")}, {N(2), E()}, {N(3), S("no")}});
    // A missing code column gives nullopt, which is distinct from a count of zero. The record
    // count then falls back to all 3 rows, and passing the nullopt on yields the bare count
    // without a percentage.
    EXPECT_EQ(shell::get_unique_codes_count(t), std::nullopt);
    EXPECT_EQ(shell::get_total_records_with_code(t), 3u);
    EXPECT_EQ(shell::get_single_delivery_count(t, shell::get_unique_codes_count(t)), "1");
}

TEST(Statistics, RecordsWithCodeSkipEmptyAndBlankCodes) {
    // The header merely begins with "code", yet it is accepted as the code column.
    const reading::Table t = make_table({"code_paziente"}, {{S("a")}, {E()}, {S("  ")}, {N(0)}, {S("b")}});
    // The two counts treat blanks differently. The records with a code are "a", 0 and "b": the
    // number 0 is a real code, while the empty cell and the blank text are skipped. The distinct
    // count drops only the empty cell and arrives at 4.
    EXPECT_EQ(shell::get_total_records_with_code(t), 3u);
    EXPECT_EQ(shell::get_unique_codes_count(t), 4u);  // the blank text is a value
}

// ------------------------------------------------------------ previews

TEST(TextTable, AlignedColumnsWithNaNForEmptyCells) {
    const reading::Table t =
        make_table({"hospital", "pdd", "età"}, {{S("Osp A"), N(150), S("è")}, {S("B"), E(), S("x")}});
    // Cells are right-aligned with two spaces between columns and no newline after the last row.
    // Width is counted in characters, not bytes: "età" takes 4 bytes in UTF-8 but is 3 wide,
    // otherwise the x below it would stand one place further right. The gap in pdd turns 150 into
    // 150.0.
    EXPECT_EQ(text_table(t),
              "hospital    pdd  età\n"
              "   Osp A  150.0    è\n"
              "       B    NaN    x");
    // Without rows only the header line remains, and a table without columns gives an empty
    // string.
    EXPECT_EQ(text_table(make_table({"a", "bb"}, {})), "a  bb");
    EXPECT_EQ(text_table(reading::Table{}), "");
    // The decimal form of the whole column wins over the excerpt's.
    EXPECT_EQ(text_table(make_table({"pdd"}, {{N(150)}}), {true}), "  pdd\n150.0");
}

TEST(Previews, CellsShowDatesDayFirst) {
    // The name is printed when a comparison fails, which tells the cases apart inside the shared
    // loop.
    struct Case {
        const char* name;
        reading::Value cell;
        const char* shown;
    };
    const Case cases[] = {
        {"a date at midnight is the day alone", D(1940, 1, 10), "10/01/1940"},
        {"a date with a time of day keeps the time", D(2024, 3, 15, 10, 30, 5), "15/03/2024 10:30:05"},
        {"a number stays in the model's form", N(150), "150"},
        {"a text that looks like a date stays as typed", S("1940-01-10"), "1940-01-10"},
        {"a truth value", B(true), "True"},
    };
    for (const auto& c : cases) {
        const reading::Table t = make_table({"x"}, {{c.cell}});
        EXPECT_EQ(preview_cell_text(t, 0, 0, false), c.shown) << c.name;
    }
}

TEST(Previews, DashboardPreviewsShowDatesDayFirst) {
    const reading::Table t = make_table(
        {"code", "ddn", "drug_id", "dos"},
        {{S("P1"), D(1940, 1, 10), N(101), D(2024, 3, 15)}, {S("P2"), E(), N(9), D(2024, 3, 16, 8, 0)}});
    // Dates at midnight lose their time, while the 08:00 of P2 is kept. That makes the dos column
    // 19 characters wide, and the shorter date above is padded on the left.
    EXPECT_EQ(shell::processed_preview_text(t),
              "code         ddn  drug_id                  dos\n"
              "  P1  10/01/1940      101           15/03/2024\n"
              "  P2         NaN        9  16/03/2024 08:00:00");
    // The text form of the model, which the commands print, keeps its own dates.
    EXPECT_NE(text_table(t).find("1940-01-10 00:00:00"), std::string::npos);
}

TEST(Previews, OneRowPerDrugWithCleanedIds) {
    const reading::Table t =
        make_table({"id", "hospital", "drug_id", "pdd"}, {{N(1), S("H1"), N(101), N(150)},
                                                          {N(2), S("H1"), N(101.0), N(150)},
                                                          {N(3), S("H2"), S(" 101 "), N(150)},
                                                          {N(4), S("H2"), N(9), E()}});
    // The id column is left out. Rows 1 and 2 hold the same number, 101, and share one line. The
    // last row's empty pdd puts the whole column in decimal form.
    EXPECT_EQ(shell::drug_preview_text(t),
              "hospital  drug_id    pdd\n"
              "      H1      101  150.0\n"
              "      H2      101  150.0\n"
              "      H2        9    NaN");
}

TEST(Previews, WithoutDrugIdTheFirstTenRows) {
    Rows rows;
    for (int r = 0; r < 12; ++r) rows.push_back({S("H" + std::to_string(r)), S("F"), N(r)});
    const reading::Table t = make_table({"hospital", "farmaco", "pdd"}, rows);
    const std::string preview = shell::drug_preview_text(t);
    // The farmaco column feeds the drug list but not this preview, which looks for hospital,
    // drug_id and pdd.
    EXPECT_EQ(preview.substr(0, preview.find('\n')), "hospital  pdd");
    // Ten newlines mean the header and ten of the twelve rows, since the last line ends without
    // one.
    EXPECT_EQ(std::count(preview.begin(), preview.end(), '\n'), 10);
    EXPECT_EQ(shell::unique_drug_ids(t), std::vector<std::string>{"F"});
    // None of the three columns: every column.
    const reading::Table other = make_table({"x", "y"}, {{N(1), N(2)}});
    EXPECT_EQ(shell::drug_preview_text(other), "x  y\n1  2");
}

TEST(Previews, ProcessedShowsThreeRowsAndFourteenColumns) {
    std::vector<std::string> cols;
    for (int c = 0; c < 16; ++c) cols.push_back("c" + std::to_string(c));
    Rows rows(5, std::vector<reading::Value>(16, N(1)));
    const std::string text = shell::processed_preview_text(make_table(cols, rows));
    // Three newlines are the header and three of the five rows. Columns are numbered from 0, so
    // c13 is the fourteenth and c14 the first one cut off.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("c13"), std::string::npos);
    EXPECT_EQ(text.find("c14"), std::string::npos);
}

// ------------------------------------------------------------ date span, short treatments

TEST(DateSpan, ExampleYear) {
    // Real dates and day-first texts take part in the span. The unreadable text is passed over
    // without losing the rest, and a bare number is not read as a date, as the last check of the
    // next test shows.
    const reading::Table t = make_table({"code", "dos"}, {{S("a"), D(2023, 3, 1)},
                                                          {S("a"), D(2023, 1, 5)},
                                                          {S("b"), S("20/12/2023")},
                                                          {S("b"), S("illeggibile")},
                                                          {S("c"), N(45000)}});
    const auto span = shell::recalculate_dates(t, 28);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->date_min, "Min dminT: 05/01/2023");
    EXPECT_EQ(span->date_max, "Max dmaxT: 20/12/2023");
    // The projection adds the 28 days to the maximum: 20/12/2023 becomes 17/01/2024. The
    // difference below runs from the minimum to this projected date, 349 + 28 = 377 days, not just
    // to the maximum.
    EXPECT_EQ(span->date_proj, "Max dmaxT + GCiclo: 17/01/2024");
    EXPECT_EQ(span->date_diff, "Diff: 12.4 mesi (1.03 anni)");  // 377 days
}

TEST(DateSpan, ColumnChoiceAndNothingToShow) {
    // Minimum and maximum come from one and the same column. Of dmint and dmaxt the first in the
    // file is taken, so here the maximum is read from dmint and the later date in dmaxt has no
    // effect.
    const reading::Table dmint_first = make_table({"dmint", "dmaxt"}, {{D(2024, 1, 1), D(2024, 6, 1)}});
    EXPECT_EQ(shell::recalculate_dates(dmint_first, 1)->date_max, "Max dmaxT: 01/01/2024");
    const reading::Table dmaxt_first = make_table({"dmaxt", "dmint"}, {{D(2024, 6, 1), D(2024, 1, 1)}});
    EXPECT_EQ(shell::recalculate_dates(dmaxt_first, 1)->date_max, "Max dmaxT: 01/06/2024");
    // Between data and dos the name decides, not the position: dos is used although data stands
    // first.
    const reading::Table dos_wins = make_table({"data", "dos"}, {{D(2020, 1, 1), D(2024, 2, 2)}});
    EXPECT_EQ(shell::recalculate_dates(dos_wins, 1)->date_min, "Min dminT: 02/02/2024");

    // Three ways to have no span: no recognised column, no rows, and a dos column in which no cell
    // reads as a date. Each gives nullopt, so a caller must test the result before using its
    // texts.
    EXPECT_EQ(shell::recalculate_dates(make_table({"x"}, {{D(2024, 1, 1)}}), 28), std::nullopt);
    EXPECT_EQ(shell::recalculate_dates(make_table({"dos"}, {}), 28), std::nullopt);
    EXPECT_EQ(shell::recalculate_dates(make_table({"dos"}, {{S("x")}, {N(45000)}}), 28), std::nullopt);
}

TEST(ShortTreatments, CodesBelowTheThreshold) {
    Rows rows;
    // 7 codes with 4 rows, 3 codes with 1, 2 and 3 rows.
    for (int c = 0; c < 7; ++c)
        for (int k = 0; k < 4; ++k) rows.push_back({S("L" + std::to_string(c))});
    for (int c = 1; c <= 3; ++c)
        for (int k = 0; k < c; ++k) rows.push_back({S("S" + std::to_string(c))});
    // A row without a code forms no treatment. As an eleventh one with a single row it would count
    // as short and give 4 / 11 = 36.4%.
    rows.push_back({E()});
    const reading::Table t = make_table({"code"}, rows);
    // The threshold is exclusive: codes with exactly 4 rows are not short, which leaves S1, S2 and
    // S3, so 3 / 10 = 30.0%.
    EXPECT_EQ(shell::recalculate_short_treatments(t, 4), "Trattamenti Brevi (<4): 3 (30.0%)");
    EXPECT_EQ(shell::recalculate_short_treatments(t, 1), "Trattamenti Brevi (<1): 0 (0.0%)");
    // With no codes there is no divisor and the percentage is omitted. A missing code column gives
    // nullopt instead, and the whole load then leaves the label as it was.
    EXPECT_EQ(shell::recalculate_short_treatments(make_table({"code"}, {{E()}}), 4),
              "Trattamenti Brevi (<4): 0");
    EXPECT_EQ(shell::recalculate_short_treatments(make_table({"id"}, {{N(1)}}), 4), std::nullopt);
}

// ------------------------------------------------------------ label steps

TEST(LoadLabels, ResetCancelAndChosen) {
    shell::DashboardLabels labels = shell::initial_labels(28, 4);
    // These two values differ from the initial texts, so a label that a step keeps can be told
    // from one that it resets.
    labels[shell::kLabelSingleDelivery] = {"Single Delivery (yes): 3", shell::ColourRole::Info};
    labels[shell::kLabelDateMin] = {"Min dminT: 01/01/2024", shell::ColourRole::Info};

    // The threshold passed here, 6, replaces the 4 that the labels were built with. Single
    // delivery and the minimum date keep their previous values while the file is being chosen.
    const shell::DashboardLabels reset = reset_labels(labels, 6);
    EXPECT_EQ(reset.at(shell::kLabelLoadedFile),
              (shell::LabelText{"Attesa selezione...", shell::ColourRole::Warning}));
    EXPECT_EQ(reset.at(shell::kLabelDashboardFile),
              (shell::LabelText{"Scelta file in corso...", shell::ColourRole::Warning}));
    EXPECT_EQ(reset.at(shell::kLabelHospitals),
              (shell::LabelText{"Hospital: N/D", shell::ColourRole::Secondary}));
    EXPECT_EQ(reset.at(shell::kLabelShortTreatments),
              (shell::LabelText{"Trattamenti Brevi (<6): N/D", shell::ColourRole::Secondary}));
    EXPECT_EQ(reset.at(shell::kLabelSingleDelivery), labels.at(shell::kLabelSingleDelivery));
    EXPECT_EQ(reset.at(shell::kLabelDateMin), labels.at(shell::kLabelDateMin));

    // Cancelling clears more than the reset does: single delivery goes back to N/D as well, while
    // the minimum date is still kept.
    const shell::DashboardLabels cancelled = cancelled_labels(reset, 6);
    EXPECT_EQ(cancelled.at(shell::kLabelLoadedFile),
              (shell::LabelText{"Nessun file selezionato", shell::ColourRole::Danger}));
    EXPECT_EQ(cancelled.at(shell::kLabelDashboardFile),
              (shell::LabelText{"Nessun file selezionato", shell::ColourRole::Danger}));
    EXPECT_EQ(cancelled.at(shell::kLabelSingleDelivery),
              (shell::LabelText{"Single Delivery (yes): N/D", shell::ColourRole::Secondary}));
    EXPECT_EQ(cancelled.at(shell::kLabelDateMin), labels.at(shell::kLabelDateMin));

    // Only the last part of the path appears in the labels, and the same holds for the status
    // line.
    const shell::DashboardLabels chosen = chosen_file_labels(reset, "/dati/2024/universale.xlsx");
    EXPECT_EQ(chosen.at(shell::kLabelLoadedFile),
              (shell::LabelText{"📁 universale.xlsx", shell::ColourRole::Success}));
    EXPECT_EQ(chosen.at(shell::kLabelDashboardFile),
              (shell::LabelText{"File Attivo: universale.xlsx", shell::ColourRole::Success}));
    EXPECT_EQ(shell::preprocessing_status_line("/dati/universale.xlsx"),
              "STATUS: Processamento Excel per fill-down formule: universale.xlsx");
}

TEST(LoadLabels, InitialTexts) {
    const shell::DashboardLabels labels = shell::initial_labels(28, 4);
    // A key listed without an initial text, or a text without a listed key, makes the two sizes
    // differ.
    EXPECT_EQ(labels.size(), shell::dashboard_label_keys().size());
    EXPECT_EQ(labels.at(shell::kLabelGcicloStatus),
              (shell::LabelText{"OK (28 gg)", shell::ColourRole::Success}));
    EXPECT_EQ(labels.at(shell::kLabelShortTreatStatus),
              (shell::LabelText{"OK (4)", shell::ColourRole::Success}));
    EXPECT_EQ(labels.at(shell::kLabelDateProj),
              (shell::LabelText{"Max + GCiclo: N/D", shell::ColourRole::Success}));
    EXPECT_EQ(labels.at(shell::kLabelDateDiff), (shell::LabelText{"Diff: N/D", shell::ColourRole::Warning}));
    EXPECT_EQ(labels.at(shell::kLabelShortTreatments).text, "Trattamenti Brevi (<4): N/D");
}

// ------------------------------------------------------------ the whole load, on real workbooks

const std::vector<std::string> kUniversalHeader = {
    "id", "id_oper", "Code", "ddn", "sex", "drug_id", "dos", "mg", "PDD", "Single Delivery", "Hospital"};

// Five rows with planted irregularities: the lower-case m in row 1, the padded drug id, text date
// and "YES " in row 3, the same P3 delivery date in rows 4 and 5, and the missing PDD in row 5.
// The next test's expected texts are worked out from these cells, so a change here must be carried
// over there.
Rows small_universal_rows() {
    return {
        {N(1), S("op"), S("P1"), D(1950, 5, 1), S("m"), N(101), D(2023, 1, 5), N(100), N(150), S("no"),
         S("Osp A")},
        {N(2), S("op"), S("P1"), D(1950, 5, 1), S("M"), N(101), D(2023, 2, 2), N(100), N(150), S("no"),
         S("Osp A")},
        {N(3), S("op"), S("P2"), D(1960, 1, 1), S("F"), S(" 101 "), S("20/12/2023"), N(50), N(150), S("YES "),
         S("Osp B")},
        {N(4), S("op"), S("P3"), D(1970, 1, 1), S("F"), N(9), D(2023, 6, 1), N(10), N(200.5), S("no"),
         S("Osp A")},
        {N(5), S("op"), S("P3"), D(1970, 1, 1), S("F"), N(10), D(2023, 6, 1), N(10), E(), S("no"),
         S("Osp A")},
    };
}

TEST(UniversalLoad, SmallWorkbookGivesEveryLabel) {
    TempDir dir;
    const std::string path = dir.file("universale.xlsx");
    write_workbook(path, kUniversalHeader, small_universal_rows());

    std::vector<std::string> outer;
    // The sink refers to outer, which is declared first and therefore outlives it. It receives the
    // console lines until the test ends, so they can be compared with those stored in the result.
    common::ScopedConsoleSink sink([&](std::string_view l) { outer.emplace_back(l); });
    std::optional<std::string> shown_report;
    shell::LoadHooks hooks;
    // Keeps the text handed to the hook, to check below that it is the same report as the one in
    // the result.
    hooks.show_validation_report = [&](const std::string& r) { shown_report = r; };
    const shell::DashboardLabels before = reset_labels(shell::initial_labels(28, 4), 4);
    const shell::UniversalLoadResult r = run_universal_load(path, shell::LoadSettings{}, before, hooks);

    // GoogleTest evaluates the streamed message only when the check fails, that is when error
    // holds a value, so the dereference does not reach an empty optional.
    ASSERT_EQ(r.error, std::nullopt) << *r.error;
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.table->column_names()[2], "code");
    const auto& L = r.labels;
    EXPECT_EQ(L.at(shell::kLabelLoadedFile),
              (shell::LabelText{"📁 universale.xlsx", shell::ColourRole::Success}));
    EXPECT_EQ(L.at(shell::kLabelDashboardFile).text, "File Attivo: universale.xlsx");
    EXPECT_EQ(L.at(shell::kLabelHospitals),
              (shell::LabelText{"Hospital: Osp A, Osp B", shell::ColourRole::Info}));
    EXPECT_EQ(L.at(shell::kLabelDrugs), (shell::LabelText{"Drug ID: 10, 101, 9", shell::ColourRole::Info}));
    EXPECT_EQ(L.at(shell::kLabelPdds).text, "PDD: 150.0, 200.5");
    // One marked row over three codes gives 1 / 3 = 33.3%. P1 and P3 have two rows and P2 has one,
    // all below 4, which makes the short treatments 3 / 3 = 100.0%.
    EXPECT_EQ(L.at(shell::kLabelSingleDelivery).text, "Single Delivery (yes): 1 (33.3%)");
    EXPECT_EQ(L.at(shell::kLabelUniqueCodes).text, "Trattamenti Unici (Code): 3");
    EXPECT_EQ(L.at(shell::kLabelTotalRecords).text, "Record Totali: 5");
    EXPECT_EQ(L.at(shell::kLabelShortTreatments),
              (shell::LabelText{"Trattamenti Brevi (<4): 3 (100.0%)", shell::ColourRole::Info}));
    // The maximum behind the projection is the text date of row 3, which has to be read day first.
    // The default settings add 28 days to 20/12/2023 and reach 17/01/2024.
    EXPECT_EQ(L.at(shell::kLabelDateMin),
              (shell::LabelText{"Min dminT: 05/01/2023", shell::ColourRole::Info}));
    EXPECT_EQ(L.at(shell::kLabelDateProj),
              (shell::LabelText{"Max dmaxT + GCiclo: 17/01/2024", shell::ColourRole::Success}));
    EXPECT_EQ(L.at(shell::kLabelDateDiff),
              (shell::LabelText{"Diff: 12.4 mesi (1.03 anni)", shell::ColourRole::Warning}));
    EXPECT_EQ(r.drug_list, (std::vector<std::string>{"10", "101", "9"}));

    ASSERT_TRUE(r.validation_report);
    EXPECT_EQ(shown_report, r.validation_report);
    // Rows 1 and 2 differ in sex only by case, so P1 is consistent once converted and no such
    // warning appears. P3 has two of the five rows on one day, 40.0%, and the one empty PDD is 1 /
    // 5 = 20.0%.
    EXPECT_EQ(*r.validation_report,
              "ATTENZIONE: Rilevate le seguenti anomalie nei dati:\n\n"
              "• Trovati valori 'sex' in minuscolo o non standard: Convertiti in MAIUSCOLO.\n\n"
              "• DOS Duplicati: 2 righe (40.0%) per 1 pazienti.\n    Codici interessati: P3\n\n"
              "• Trovati valori vuoti/mancanti nelle colonne:\n    pdd (1 righe, 20.0%)");
    // Columns in file order: Hospital stands last in this workbook. The number 101 and the
    // text " 101 " are two distinct cells, so each has its preview row, both shown cleaned as 101.
    EXPECT_EQ(r.preview_text,
              "drug_id    pdd  hospital\n"
              "    101  150.0     Osp A\n"
              "    101  150.0     Osp B\n"
              "      9  200.5     Osp A\n"
              "     10    NaN     Osp A");
    EXPECT_EQ(std::count(r.preview_text_processed.begin(), r.preview_text_processed.end(), '\n'), 3);

    // The status line is written even though no preprocess hook was given.
    const std::vector<std::string> console = {
        "STATUS: Processamento Excel per fill-down formule: universale.xlsx",
        "DEBUG: Trovata colonna Drug ID: drug_id",
        "DEBUG: Trovati 3 Drug ID unici",
    };
    EXPECT_EQ(r.console, console);
    EXPECT_EQ(outer, console);  // also written to the console
}

TEST(UniversalLoad, SingleDeliverySwitchLeavesTheMarkedRowsOut) {
    TempDir dir;
    const std::string path = dir.file("universale.xlsx");
    Rows rows;
    // Four rows per code, with the ten marked rows on P0 to P9. The modulo keeps the day between 1
    // and 28, so each date is valid.
    for (int r = 0; r < 200; ++r)
        rows.push_back({N(r + 1), S("op"), S("P" + std::to_string(r % 50)), E(), S("M"), N(7),
                        D(2024, 1, 1 + r % 28), N(1), N(1), S(r < 10 ? "YES " : "no"), S("H")});
    write_workbook(path, kUniversalHeader, rows);

    const auto off = run_universal_load(path, shell::LoadSettings{}, shell::initial_labels());
    ASSERT_EQ(off.error, std::nullopt) << *off.error;
    EXPECT_EQ(off.labels.at(shell::kLabelSingleDelivery).text, "Single Delivery (yes): 10 (20.0%)");
    EXPECT_EQ(off.labels.at(shell::kLabelTotalRecords).text, "Record Totali: 200");

    shell::LoadSettings on;
    on.exclude_single_delivery = true;
    const auto filtered = run_universal_load(path, on, shell::initial_labels());
    ASSERT_EQ(filtered.error, std::nullopt) << *filtered.error;
    // The marked rows go before the statistics are taken: 200 - 10 = 190. Each of their codes
    // keeps three other rows, so there are still 50 codes to divide by and the label shows 0
    // (0.0%) instead of N/D.
    EXPECT_EQ(filtered.labels.at(shell::kLabelSingleDelivery).text, "Single Delivery (yes): 0 (0.0%)");
    EXPECT_EQ(filtered.labels.at(shell::kLabelTotalRecords).text, "Record Totali: 190");
}

TEST(UniversalLoad, HyphenatedSingleDeliveryHeaderIsCountedButNotFiltered) {
    TempDir dir;
    const std::string path = dir.file("trattino.xlsx");
    // The counting step accepts the hyphenated name, but the filter does not act on it. With the
    // switch on both rows stay, and the share is 1 / 2 = 50.0%.
    write_workbook(path, {"code", "Single-Delivery"}, {{S("a"), S("yes")}, {S("b"), S("no")}});
    shell::LoadSettings on;
    on.exclude_single_delivery = true;
    const auto r = run_universal_load(path, on, shell::initial_labels());
    ASSERT_EQ(r.error, std::nullopt) << *r.error;
    EXPECT_EQ(r.labels.at(shell::kLabelTotalRecords).text, "Record Totali: 2");
    EXPECT_EQ(r.labels.at(shell::kLabelSingleDelivery).text, "Single Delivery (yes): 1 (50.0%)");
}

TEST(UniversalLoad, FarmacoColumnAndNoCodeColumn) {
    TempDir dir;
    const std::string path = dir.file("farmaco.xlsx");
    write_workbook(path, {"hospital", "farmaco", "pdd", "single_delivery"},
                   {{S("H1"), S("B"), N(1), S("yes")}, {S("H2"), S("A"), N(2), S("no")}});
    const auto r = run_universal_load(path, shell::LoadSettings{}, shell::initial_labels());
    ASSERT_EQ(r.error, std::nullopt) << *r.error;
    EXPECT_EQ(r.labels.at(shell::kLabelDrugs).text, "Drug ID: A, B");
    // Without a code column the distinct count stays at N/D, the records are all the rows, and
    // single delivery loses its percentage for lack of a divisor.
    EXPECT_EQ(r.labels.at(shell::kLabelUniqueCodes).text, "Trattamenti Unici (Code): N/D");
    EXPECT_EQ(r.labels.at(shell::kLabelTotalRecords).text, "Record Totali: 2");
    EXPECT_EQ(r.labels.at(shell::kLabelSingleDelivery).text, "Single Delivery (yes): 1");
    EXPECT_EQ(r.labels.at(shell::kLabelShortTreatments).text, "Trattamenti Brevi (<4): N/D");  // unchanged
    EXPECT_EQ(r.preview_text, "hospital  pdd\n      H1    1\n      H2    2");
    EXPECT_EQ(r.console.at(1), "DEBUG: Trovata colonna Drug ID: farmaco");
}

TEST(UniversalLoad, UnreadableFileKeepsTheLabelsReached) {
    TempDir dir;
    const std::string path = dir.file("rotto.xlsx");
    {
        // Plain text under an .xlsx name, so reading it as a workbook fails. The file is closed
        // before the load, which puts the text on disk.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("non un foglio", f);
        std::fclose(f);
    }
    shell::DashboardLabels before = reset_labels(shell::initial_labels(), 4);
    // A date unlike the initial text shows whether a failed load keeps the labels it was given.
    before[shell::kLabelDateMin].text = "Min dminT: 01/01/2020";
    shell::LoadHooks hooks;
    // A failure in preprocessing is only a warning: its message goes to the console and the load
    // continues with the file itself. It is the later failure to read the file that ends up in
    // r.error.
    hooks.preprocess = [](const std::string&, common::ProgressState*) {
        throw std::runtime_error("Excel non disponibile");
    };
    const auto r = run_universal_load(path, shell::LoadSettings{}, before, hooks);
    ASSERT_TRUE(r.error);
    EXPECT_FALSE(r.table);
    EXPECT_EQ(r.preview_text, "Errore: " + *r.error);
    EXPECT_EQ(r.preview_text_processed, "Errore: " + *r.error);
    // The file name is set before the table is read, so it already shows the new file. Labels
    // drawn from the contents, such as hospitals and dates, stay as they were passed in.
    EXPECT_EQ(r.labels.at(shell::kLabelLoadedFile).text, "📁 rotto.xlsx");
    EXPECT_EQ(r.labels.at(shell::kLabelHospitals), before.at(shell::kLabelHospitals));
    EXPECT_EQ(r.labels.at(shell::kLabelDateMin).text, "Min dminT: 01/01/2020");
    ASSERT_EQ(r.console.size(), 3u);
    EXPECT_EQ(r.console[1],
              "WARNING: Errore durante automazione Excel (il caricamento proseguirà): Excel non disponibile");
    EXPECT_EQ(r.console[2], "DEBUG: Errore load_universal_file: " + *r.error);
}

}  // namespace
}  // namespace orva
