/*
 * Checks how safe_sort orders values and which rows distinct_value_rows reports. Values of one
 * kind follow their own order, a mix of kinds follows the text form, and ties keep their input
 * order. Most sort results pass through texts(), so one list of strings can describe numbers,
 * dates, truth values and empty values alike.
 */
#include "core/reading/safe_sort.h"

#include <gtest/gtest.h>

#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;

std::vector<std::string> texts(const std::vector<reading::Value>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(value_text(v));
    return out;
}

TEST(SafeSort, NaturalOrderOfOneKind) {
    EXPECT_EQ(texts(reading::safe_sort({N(3), N(1.5), N(-2), N(10)})),
              (std::vector<std::string>{"-2", "1.5", "3", "10"}));
    // Text is ordered by character code: "10" comes before "9" because '1' is less than '9',
    // capitals come before small letters, and é comes after b.
    EXPECT_EQ(texts(reading::safe_sort({S("9"), S("10"), S("b"), S("B"), S("a"), S("é")})),
              (std::vector<std::string>{"10", "9", "B", "a", "b", "é"}));
    EXPECT_EQ(
        texts(reading::safe_sort({D(2024, 1, 2), D(2023, 12, 31), D(2024, 1, 1)})),
        (std::vector<std::string>{"2023-12-31 00:00:00", "2024-01-01 00:00:00", "2024-01-02 00:00:00"}));
    // Truth values are numbers 0 and 1.
    EXPECT_EQ(texts(reading::safe_sort({B(true), N(0.5), B(false)})),
              (std::vector<std::string>{"False", "0.5", "True"}));
}

TEST(SafeSort, MixedKindsSortByTextForm) {
    EXPECT_EQ(texts(reading::safe_sort({N(10), S("9"), N(2), S("B")})),
              (std::vector<std::string>{"10", "2", "9", "B"}));
    EXPECT_EQ(texts(reading::safe_sort({D(2024, 1, 1), S("2023"), N(5)})),
              (std::vector<std::string>{"2023", "2024-01-01 00:00:00", "5"}));
    // An empty value among others cannot be compared either.
    EXPECT_EQ(texts(reading::safe_sort({N(2), E(), N(1)})), (std::vector<std::string>{"", "1", "2"}));
}

TEST(SafeSort, StableForEqualKeys) {
    // The number 1 and the text "1" have one text form: their order stays.
    const auto sorted = reading::safe_sort({S("b"), N(1), S("1")});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].type, reading::CellType::Number);
    EXPECT_EQ(sorted[1].type, reading::CellType::Text);
    EXPECT_EQ(sorted[2].text, "b");
}

TEST(DistinctValueRows, FirstRowOfEachValue) {
    const reading::Table t =
        make_table({"x"}, {{N(101)}, {N(101.0)}, {S("101")}, {E()}, {N(-0.0)}, {N(0)}, {S("101")}});
    // Rows 0 and 1 hold one number and rows 4 and 5 are both zero, so only the first of each pair
    // counts. The text "101" at row 2 differs from the number, the empty row 3 gives no entry, and
    // row 6 repeats row 2.
    EXPECT_EQ(distinct_value_rows(t, 0), (std::vector<std::size_t>{0, 2, 4}));
}

}  // namespace
}  // namespace orva
