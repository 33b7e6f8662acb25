/*
 * Checks the rules that turn a column header into a plain lowercase name, first string by string.
 * The same rules are then applied to a whole table, where names may collide. The last test covers
 * case mapping and blank trimming on UTF-8 text beyond ASCII.
 */
#include "reading/normalize.h"

#include <gtest/gtest.h>

#include "table_fixtures.h"

namespace orva {
namespace {

struct NameCase {
    const char* header;
    const char* expected;
};

TEST(NormalizeColumnName, HeadersOfTheAnalystsFiles) {
    // A run of characters that are neither letters nor digits becomes one underscore, and none
    // stays at either end: "__a _ b__" gives a_b, and "%%%" leaves nothing.
    const NameCase cases[] = {
        {"Data di Nascita", "data_di_nascita"},
        {"Dose (mg)", "dose_mg"},
        {" Single Delivery ", "single_delivery"},
        {"Single-Delivery", "single_delivery"},
        {"dminT", "dmint"},
        {"N°", "n"},
        {"Età", "età"},
        {"Code", "code"},
        {"CODE ", "code"},
        {"id_oper", "id_oper"},
        {"__a _ b__", "a_b"},
        {"2024", "2024"},
        {"ÀÉÎ Ωμέγα Дата", "àéî_ωμέγα_дата"},
        {"Peso²", "peso²"},  // a superscript digit is a digit
        {"%%%", ""},
        {"", ""},
        {"a\xff" "b", "a_b"},  // an invalid byte is not a letter
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_column_name(c.header), c.expected) << "header: " << c.header;
}

TEST(NormalizeColumns, RenamesInPlaceAndReturnsTheSameTable) {
    // Two headers end up as the same name; the duplicate is kept, not renumbered.
    Table t = test::make_table({"Code", "CODE ", "Dose (mg)"}, {{test::N(1), test::N(2), test::N(3)}});
    Table& same = normalize_columns(t);
    EXPECT_EQ(&same, &t);
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"code", "code", "dose_mg"}));
    // Look-ups find the first of two equal names.
    EXPECT_EQ(t.find_column("code"), 0u);
    EXPECT_EQ(t.number(0, 2), 3);
}

TEST(UnicodeText, CaseMappingAndTrimming) {
    EXPECT_EQ(to_upper_utf8("età m"), "ETÀ M");
    EXPECT_EQ(to_lower_utf8("ÉTÉ ΣΩ"), "été σω");
    EXPECT_EQ(trim_blanks("\u00a0 101\t\u3000"), "101");
    EXPECT_EQ(trim_blanks(" \n "), "");
    EXPECT_TRUE(is_blank("\u2003"));
    EXPECT_FALSE(is_blank(" x "));
}

}  // namespace
}  // namespace orva
