/*
 * Checks validate_and_clean_data, which tidies the sex column inside the table it is given and
 * returns a report of the anomalies, or nullopt when there is none to report. Each test builds
 * small tables and compares the whole result, in places also the cleaned column. Sexes, birth
 * dates and repeated deliveries are compared within one code, and percentages are taken over the
 * rows that have a code. Without a code column those comparisons are left out and empty cells are
 * counted over all rows.
 */
#include "core/reading/validation.h"

#include <gtest/gtest.h>

#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;

// Opening of the expected reports. The warnings follow it, separated by one empty line, with no
// newline after the last.
const std::string kHead = "ATTENZIONE: Rilevate le seguenti anomalie nei dati:\n\n";

TEST(Validation, SexValuesAreCleanedAndReported) {
    reading::Table t = make_table({"sex"}, {{S("m")}, {S(" F ")}, {S("nan")}, {S("n/a")}, {S("Undefined")}});
    const auto report = validate_and_clean_data(t);
    ASSERT_TRUE(report);
    // The texts nan, n/a and Undefined stand for a missing value whatever their case. They become
    // empty cells first and are counted afterwards, hence 3 / 5 = 60.0% in a column that had no
    // empty cell at the start.
    EXPECT_EQ(*report, kHead +
                           "• Trovati valori 'sex' in minuscolo o non standard: Convertiti in MAIUSCOLO.\n\n"
                           "• Trovati valori vuoti/mancanti nelle colonne:\n    sex (3 righe, 60.0%)");
    EXPECT_EQ(column_values(t, 0), (std::vector<reading::Value>{S("M"), S("F"), E(), E(), E()}));
}

TEST(Validation, StandardSexValuesAreTidiedSilently) {
    reading::Table t =
        make_table({"sex", "n"}, {{S("M"), N(1)}, {S(" F"), N(2)}, {S("NULL "), N(3)}, {N(1), N(4)}});
    const auto report = validate_and_clean_data(t);
    // The NULL cell becomes empty, which the empty-cell check then reports.
    ASSERT_TRUE(report);
    // Trimming a blank, emptying NULL and turning the number 1 into the text "1" do not raise the
    // upper-case warning. Only the emptied cell is reported, 1 / 4 = 25.0%.
    EXPECT_EQ(*report, kHead + "• Trovati valori vuoti/mancanti nelle colonne:\n    sex (1 righe, 25.0%)");
    EXPECT_EQ(column_values(t, 0), (std::vector<reading::Value>{S("M"), S("F"), E(), S("1")}));

    reading::Table clean = make_table({"sex"}, {{S("M")}, {S(" F")}});
    // A nullopt does not mean that the table is unchanged: " F" has still become "F".
    EXPECT_EQ(validate_and_clean_data(clean), std::nullopt);
    EXPECT_EQ(column_values(clean, 0), (std::vector<reading::Value>{S("M"), S("F")}));
}

TEST(Validation, SexAndBirthDateConsistencyPerCode) {
    reading::Table t =
        make_table({"code", "sex", "ddn"}, {
                                               {S("A"), S("M"), D(1980, 2, 1)},
                                               {S("A"), E(), S("01/02/1980")},  // same day, read day first
                                               {S("B"), S("M"), D(1990, 1, 1)},
                                               {S("B"), S("F"), D(1990, 1, 1)},
                                               {S("C"), S("F"), S("01/02/1980")},
                                               {S("C"), S("F"), S("02/01/1980")},
                                               {S("D"), S("M"), S("non so")},  // unreadable: empty
                                               {S("D"), S("M"), D(1970, 1, 1)},
                                               {E(), S("F"), D(2000, 1, 1)},  // no code: not checked
                                               {E(), S("M"), D(2001, 1, 1)},
                                           });
    const auto report = validate_and_clean_data(t);
    ASSERT_TRUE(report);
    // An empty sex is not a second value, so A is consistent, and B alone has two. For C the texts
    // mean 1 February and 2 January. The unreadable date of D does not clash with its real one,
    // nor is it listed as an empty cell. The last percentage leaves out the two rows without a
    // code: 1 / 8 = 12.5%.
    EXPECT_EQ(*report, kHead +
                           "• Inconsistenza SESSO: 1 pazienti hanno più valori 'sex' (es. B...).\n\n"
                           "• Inconsistenza DDN: 1 pazienti hanno più Data di Nascita (es. C...).\n\n"
                           "• Trovati valori vuoti/mancanti nelle colonne:\n    sex (1 righe, 12.5%)");
}

TEST(Validation, InconsistentCodesListTheFirstThreeInAscendingOrder) {
    reading::Table t = make_table({"code", "sex"}, {{N(5), S("M")},
                                                    {N(5), S("F")},
                                                    {N(30), S("M")},
                                                    {N(30), S("F")},
                                                    {N(4), S("M")},
                                                    {N(4), S("F")},
                                                    {N(1), S("M")},
                                                    {N(1), S("F")}});
    const auto report = validate_and_clean_data(t);
    ASSERT_TRUE(report);
    // Numeric codes are sorted as numbers: 1, 4, 5, 30. In text order 30 would come before 4 and
    // take a place among the three shown.
    EXPECT_EQ(*report, kHead + "• Inconsistenza SESSO: 4 pazienti hanno più valori 'sex' (es. 1, 4, 5...).");
}

TEST(Validation, DuplicateDeliveries) {
    {
        reading::Table t =
            make_table({"code", "dos"},
                       {{S("P1"), D(2024, 1, 10)}, {S("P1"), D(2024, 1, 10)}, {S("P2"), D(2024, 1, 10)}});
        const auto report = validate_and_clean_data(t);
        ASSERT_TRUE(report);
        // Every row of a repeated pair counts, not just the second one: 2 / 3 = 66.7%. P2 has the
        // same date, but under another code it is no duplicate.
        EXPECT_EQ(*report,
                  kHead + "• DOS Duplicati: 2 righe (66.7%) per 1 pazienti.\n    Codici interessati: P1");
    }
    {
        // Text dates are read day first; two empty or unreadable dates of one
        // code are equal.
        reading::Table t = make_table({"code", "dos"}, {{S("X"), S("05/03/2024")},
                                                        {S("X"), D(2024, 3, 5)},
                                                        {S("Y"), D(2024, 3, 5)},
                                                        {S("Z"), E()},
                                                        {S("Z"), S("illeggibile")}});
        const auto report = validate_and_clean_data(t);
        ASSERT_TRUE(report);
        // X and Z have two rows each, so 4 / 5 = 80.0%. The unreadable text equals the empty cell
        // when dates are compared, but only the truly empty cell enters the last count, 1 / 5 =
        // 20.0%.
        EXPECT_EQ(*report,
                  kHead +
                      "• DOS Duplicati: 4 righe (80.0%) per 2 pazienti.\n    Codici interessati: X, Z\n\n"
                      "• Trovati valori vuoti/mancanti nelle colonne:\n    dos (1 righe, 20.0%)");
    }
}

TEST(Validation, DuplicateCodesListStopsAtOneHundred) {
    Rows rows;
    // Codes are added from 101 down to 1, so the ascending list in the report must come from
    // sorting and not from the order of the rows.
    for (int code = 101; code >= 1; --code)
        for (int k = 0; k < 2; ++k) rows.push_back({N(code), D(2024, 1, 1)});
    reading::Table t = make_table({"code", "dos"}, rows);
    const auto report = validate_and_clean_data(t);
    ASSERT_TRUE(report);
    std::string codes;
    for (int code = 1; code <= 100; ++code) codes += (code > 1 ? ", " : "") + std::to_string(code);
    // The counts cover all 101 codes, 202 rows, while the list stops at 100 and leaves out 101.
    // The ellipsis appears because something was cut; shorter lists in the other tests end without
    // it.
    EXPECT_EQ(*report, kHead +
                           "• DOS Duplicati: 202 righe (100.0%) per 101 pazienti.\n    Codici interessati: " +
                           codes + " ...");
}

TEST(Validation, EmptyCellsListFiveColumnsThenAnEllipsis) {
    std::vector<std::string> cols = {"code"};
    for (int i = 1; i <= 7; ++i) cols.push_back("c" + std::to_string(i));
    // The first row gives only its code, and the report counts its other seven cells as empty.
    // Each column is then 1 / 2 = 50.0%, and c6 and c7 fall behind the ellipsis.
    Rows rows = {{S("A")}, {S("B"), N(1), N(1), N(1), N(1), N(1), N(1), N(1)}};
    reading::Table t = make_table(cols, rows);
    const auto report = validate_and_clean_data(t);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, kHead +
                           "• Trovati valori vuoti/mancanti nelle colonne:\n"
                           "    c1 (1 righe, 50.0%)\n    c2 (1 righe, 50.0%)\n    c3 (1 righe, 50.0%)\n"
                           "    c4 (1 righe, 50.0%)\n    c5 (1 righe, 50.0%)\n    ...");
}

TEST(Validation, RowsWithoutCodeAreNotConsidered) {
    // Every code empty: nothing is checked at all.
    reading::Table all_empty = make_table(
        {"code", "sex", "dos", "x"}, {{E(), S("M"), D(2024, 1, 1), E()}, {E(), S("F"), D(2024, 1, 1), E()}});
    // The differing sexes, the repeated date and the empty x would otherwise all be candidates for
    // a warning.
    EXPECT_EQ(validate_and_clean_data(all_empty), std::nullopt);
    // Empty cells count only on rows with a code.
    reading::Table some = make_table({"code", "x"}, {{S("A"), N(1)}, {E(), E()}});
    EXPECT_EQ(validate_and_clean_data(some), std::nullopt);
}

TEST(Validation, EveryWarningTogetherInItsOrder) {
    // The checks run side by side; the box lists them in one order whatever finishes first.
    reading::Table t =
        make_table({"code", "sex", "ddn", "dos"}, {
                                                      {S("A"), S("m"), D(1980, 1, 1), D(2024, 1, 1)},
                                                      {S("A"), S("F"), D(1981, 1, 1), D(2024, 1, 1)},
                                                      {S("B"), E(), D(1990, 1, 1), D(2024, 2, 1)},
                                                  });
    const auto report = validate_and_clean_data(t);
    ASSERT_TRUE(report);
    // The one table sets off all five warnings. Code A provides the lower-case m, the two sexes,
    // the two birth dates and the repeated delivery, 2 / 3 = 66.7%; B adds the empty sex, 1 / 3 =
    // 33.3%.
    EXPECT_EQ(*report, kHead +
                           "• Trovati valori 'sex' in minuscolo o non standard: Convertiti in MAIUSCOLO.\n\n"
                           "• Inconsistenza SESSO: 1 pazienti hanno più valori 'sex' (es. A...).\n\n"
                           "• Inconsistenza DDN: 1 pazienti hanno più Data di Nascita (es. A...).\n\n"
                           "• DOS Duplicati: 2 righe (66.7%) per 1 pazienti.\n    Codici interessati: A\n\n"
                           "• Trovati valori vuoti/mancanti nelle colonne:\n    sex (1 righe, 33.3%)");
}

TEST(Validation, WithoutACodeColumnOnlyEmptyCellsAreCountedOverEveryRow) {
    // Differing sexes, dates of birth and repeated delivery dates need a code to mean anything.
    reading::Table t = make_table({"sex", "ddn", "dos"}, {
                                                             {S("M"), D(1980, 1, 1), D(2024, 1, 1)},
                                                             {S("F"), D(1981, 1, 1), D(2024, 1, 1)},
                                                             {S("M"), E(), D(2024, 1, 1)},
                                                             {S("F"), D(1980, 1, 1), E()},
                                                         });
    const auto report = validate_and_clean_data(t);
    ASSERT_TRUE(report);
    // Both columns have one gap in four rows, 25.0%, and are listed in table order. The sex column
    // has no gap and is not named.
    EXPECT_EQ(*report, kHead +
                           "• Trovati valori vuoti/mancanti nelle colonne:\n    ddn (1 righe, 25.0%)\n"
                           "    dos (1 righe, 25.0%)");
}

}  // namespace
}  // namespace orva
