/*
 * Scans a table of texts and checks three outcomes: a number within a double's range, a number
 * beyond it reported as infinity or zero together with the side it fell on, and no result for a
 * text outside the grammar. Range, value and sign are compared separately, since equality of
 * values alone does not tell -0.0 from 0.0.
 */
#include "core/common/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace orva {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// What every tool reads as a number, and which way a value beyond a double's range fell.
TEST(ScanDecimal, GrammarValueAndRange) {
    // Longer than any double's exponent: a 1 followed by these zeros is 1e400, and still 1e390
    // with e-10 after it. Put after the point they make 1e-401, and e+5 lifts that just to 1e-396,
    // far below the smallest subnormal.
    const std::string many_zeros(400, '0');
    const std::string many_digits(5000, '7');
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because one row has a nul in the middle and needs
        // its length of 3. Its literal is split so that the 2 is not read as part of the octal
        // escape.
        std::string text;
        std::optional<common::ScannedDecimal> expected;  // nullopt: not a decimal number
    };
    using R = common::DecimalRange;
    // The edges matter most here: a subnormal such as 1e-310 still counts as Within, and so does
    // zero under a huge exponent. The exponents of 5e+999... and 5e-999... do not fit a 64-bit
    // integer, so they must not wrap while being read.
    const Case cases[] = {
        {"whole number", "12", common::ScannedDecimal{12, R::Within}},
        {"fraction", "-2.5", common::ScannedDecimal{-2.5, R::Within}},
        {"plus sign", "+5", common::ScannedDecimal{5, R::Within}},
        {"leading point", ".5", common::ScannedDecimal{0.5, R::Within}},
        {"trailing point", "7.", common::ScannedDecimal{7, R::Within}},
        {"exponent", "1e3", common::ScannedDecimal{1000, R::Within}},
        {"capital exponent with signs", "-2.5E+2", common::ScannedDecimal{-250, R::Within}},
        {"negative exponent", "25e-3", common::ScannedDecimal{0.025, R::Within}},
        {"shortest form of a tenth", "0.1", common::ScannedDecimal{0.1, R::Within}},
        {"leading zeros", "007", common::ScannedDecimal{7, R::Within}},
        {"largest double", "1.7976931348623157e308",
         common::ScannedDecimal{1.7976931348623157e308, R::Within}},
        {"subnormal", "1e-310", common::ScannedDecimal{1e-310, R::Within}},
        {"zero under a huge exponent", "0e999999", common::ScannedDecimal{0, R::Within}},
        {"five thousand digits", many_digits, common::ScannedDecimal{kInf, R::Overflow}},
        {"overflow", "1e309", common::ScannedDecimal{kInf, R::Overflow}},
        {"negative overflow", "-1e999", common::ScannedDecimal{-kInf, R::Overflow}},
        {"overflow by digits alone", "1" + many_zeros, common::ScannedDecimal{kInf, R::Overflow}},
        {"overflow despite a negative exponent", "1" + many_zeros + "e-10",
         common::ScannedDecimal{kInf, R::Overflow}},
        {"overflow by a huge exponent", "5e+99999999999999999999999",
         common::ScannedDecimal{kInf, R::Overflow}},
        {"underflow", "1e-400", common::ScannedDecimal{0, R::Underflow}},
        {"negative underflow", "-1e-999", common::ScannedDecimal{-0.0, R::Underflow}},
        {"underflow by zeros after the point", "0." + many_zeros + "1",
         common::ScannedDecimal{0, R::Underflow}},
        {"underflow despite a positive exponent", "0." + many_zeros + "1e+5",
         common::ScannedDecimal{0, R::Underflow}},
        {"underflow by a huge exponent", "5e-99999999999999999999999",
         common::ScannedDecimal{0, R::Underflow}},
        {"empty", "", std::nullopt},
        {"sign alone", "-", std::nullopt},
        {"point alone", ".", std::nullopt},
        {"signed point", "+.", std::nullopt},
        {"exponent without mantissa", "e5", std::nullopt},
        {"exponent without digits", "1e", std::nullopt},
        {"signed exponent without digits", "1e+", std::nullopt},
        {"two points", "1.2.3", std::nullopt},
        {"two signs", "+-1", std::nullopt},
        {"doubled minus", "--1", std::nullopt},
        {"blank before", " 1", std::nullopt},
        {"blank after", "1 ", std::nullopt},
        {"decimal comma", "12,5", std::nullopt},
        {"digit groups", "1_000", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"not a number", "nan", std::nullopt},
        {"unit after", "7mg", std::nullopt},
        {"digits of another script", "\u0661\u0662", std::nullopt},
        {"nul inside",
         std::string("1\0"
                     "2",
                     3),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = common::scan_decimal(c.text);
        // Stops the whole test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->range, c.expected->range);
        EXPECT_EQ(got->value, c.expected->value);
        // -1e-999 has to come back as -0.0, which the equality above would accept as 0.0 too.
        EXPECT_EQ(std::signbit(got->value), std::signbit(c.expected->value)) << "sign of " << got->value;
    }
}

}  // namespace
}  // namespace orva
