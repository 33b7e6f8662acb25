/*
 * Checks how a cell value turns into the text of an identifier, and how the decimal parser behind
 * that rule behaves up to the ends of the double range. Text that reads as a finite number loses
 * its fraction and is printed in full, so a number and its padded text meet in one identifier;
 * other text is only trimmed. The last test ties the table-cell form to the value form, so the
 * table of cases holds for both.
 */
#include "core/reading/clean_id.h"

#include <gtest/gtest.h>

#include <cmath>

#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;

struct IdCase {
    const char* name;
    reading::Value value;
    const char* expected;
};

TEST(CleanId, Rule) {
    const IdCase cases[] = {
        {"whole number", N(101), "101"},
        {"whole number stored with decimals", N(101.0), "101"},
        {"text with blanks", S(" 101 "), "101"},
        {"text with no-break spaces", S("\u00a0101\u00a0"), "101"},
        {"fraction truncated", N(12.7), "12"},
        {"negative fraction toward zero", N(-12.7), "-12"},
        {"small negative gives zero", N(-0.5), "0"},
        {"fraction as text", S("12.7"), "12"},
        {"exponent text", S("1e3"), "1000"},
        {"sign", S("+5"), "5"},
        {"leading point", S(".5"), "0"},
        {"trailing point", S("5."), "5"},
        {"digit groups", S("1_000"), "1000"},
        {"large number exactly", N(1e20), "100000000000000000000"},
        {"large number as its double", N(1e23), "99999999999999991611392"},
        {"two to the 63", N(9223372036854775808.0), "9223372036854775808"},
        {"infinity keeps its text", S("inf"), "inf"},
        {"nan keeps its trimmed text", S(" nan "), "nan"},
        {"signed infinity", S("-Infinity"), "-Infinity"},
        {"overflowing exponent", S("1e999"), "1e999"},
        {"underflowing exponent", S("1e-999"), "0"},
        {"plain text", S("  abc  "), "abc"},
        {"decimal comma is text", S("12,5"), "12,5"},
        {"hexadecimal is text", S("0x10"), "0x10"},
        {"double underscore is text", S("1__000"), "1__000"},
        {"empty cell", E(), ""},
        {"blank text", S("   "), ""},
        {"truth value", B(true), "1"},
        {"date-time", D(2024, 3, 15), "2024-03-15 00:00:00"},
    };
    // Truncation goes toward zero and drops a lost sign, so -0.5 gives "0". Large numbers print
    // the exact value of the stored double, which is why 1e23 shows 99999999999999991611392.
    for (const auto& c : cases) EXPECT_EQ(clean_id(c.value), c.expected) << c.name;
}

// The value behind the rule, read the same in every locale, out-of-range texts included.
TEST(ParseDecimalText, ValuesUpToTheEndsOfTheRange) {
    // 400 zeros go well past the largest double, about 1.8e308. Even with the exponent -10 the
    // value is 1e390 and still overflows.
    const std::string many_zeros(400, '0');
    const struct {
        const char* name;
        std::string text;
        double expected;
    } cases[] = {
        {"groups and fraction", "1_000.25", 1000.25},
        {"plus sign and exponent", "+2.5e3", 2500},
        {"shortest form of a tenth", "0.1", 0.1},
        {"thirty digits", "123456789012345678901234567890", 1.2345678901234568e29},
        {"subnormal kept", "1e-310", 1e-310},
        {"negative overflow", "-1e999", -HUGE_VAL},
        {"overflow by digits alone", "1" + many_zeros, HUGE_VAL},
        {"overflow despite a negative exponent", "1" + many_zeros + "e-10", HUGE_VAL},
        {"underflow by zeros after the point", "0." + many_zeros + "1", 0.0},
        {"underflow by a huge exponent", "5e-99999999999999999999999", 0.0},
        {"overflow by a huge exponent", "5e+99999999999999999999999", HUGE_VAL},
    };
    for (const auto& c : cases) {
        const auto v = reading::parse_decimal_text(c.text);
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_EQ(*v, c.expected) << c.name;
    }
    // Negative zero equals zero in a comparison, so the kept sign needs its own check.
    const auto negative_zero = reading::parse_decimal_text("-1e-999");
    ASSERT_TRUE(negative_zero.has_value());
    EXPECT_EQ(*negative_zero, 0.0);
    EXPECT_TRUE(std::signbit(*negative_zero));
}

TEST(CleanId, LargestDoublePrintsAllItsDigits) {
    const std::string s = clean_id(N(1.7976931348623157e308));
    // 1.797...e308 has 309 digits before the point, and none may be cut or replaced by an
    // exponent.
    EXPECT_EQ(s.size(), 309u);
    EXPECT_EQ(s.substr(0, 17), "17976931348623157");
    EXPECT_EQ(s.substr(s.size() - 6), "858368");
}

TEST(CleanId, CellFormMatchesValueForm) {
    // One row for each kind of input: number, padded numeric text, empty cell, and text with an
    // inner blank.
    const reading::Table t = make_table({"drug_id"}, {{N(101)}, {S(" 101 ")}, {E()}, {S("A 12")}});
    for (std::size_t r = 0; r < t.row_count(); ++r)
        EXPECT_EQ(clean_id_cell(t, r, 0), clean_id(t.value(r, 0)));
}

}  // namespace
}  // namespace orva
