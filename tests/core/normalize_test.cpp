#include "core/reading/normalize.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <locale.h>
#include <wctype.h>
#endif

#include <cstdint>

#include "core/common/utf8.h"
#include "table_fixtures.h"

namespace orva {
namespace {

struct NameCase {
    const char* header;
    const char* expected;
};

TEST(NormalizeColumnName, HeadersOfTheAnalystsFiles) {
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
        {"a\xff"
         "b",
         "a_b"},  // an invalid byte is not a letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(reading::normalize_column_name(c.header), c.expected) << "header: " << c.header;
}

TEST(NormalizeColumns, RenamesInPlaceAndReturnsTheSameTable) {
    reading::Table t =
        test::make_table({"Code", "CODE ", "Dose (mg)"}, {{test::N(1), test::N(2), test::N(3)}});
    reading::Table& same = normalize_columns(t);
    EXPECT_EQ(&same, &t);
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"code", "code", "dose_mg"}));
    // Look-ups find the first of two equal names.
    EXPECT_EQ(t.find_column("code"), 0u);
    EXPECT_EQ(t.number(0, 2), 3);
}

TEST(UnicodeText, CaseMappingAndTrimming) {
    EXPECT_EQ(reading::to_upper_utf8("età m"), "ETÀ M");
    EXPECT_EQ(reading::to_lower_utf8("ÉTÉ ΣΩ"), "été σω");
    EXPECT_EQ(reading::trim_blanks("\u00a0 101\t\u3000"), "101");
    EXPECT_EQ(reading::trim_blanks(" \n "), "");
    EXPECT_TRUE(reading::is_blank("\u2003"));
    EXPECT_FALSE(reading::is_blank(" x "));
}

#if !defined(_WIN32)
// The suite's own case table gives, for every code point, what the C library's UTF-8 locale
// gives: the folding of names and searches is the one the suite always had, on every system.
TEST(UnicodeText, CaseMappingMatchesTheUtf8LocaleForEveryCodePoint) {
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!loc) GTEST_SKIP() << "no C.UTF-8 locale on this system";
    int differences = 0;
    for (char32_t cp = 0; cp < 0x110000 && differences < 10; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        std::string one;
        common::encode_utf8(cp, one);
        std::string lower, upper;
        common::encode_utf8(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)), lower);
        common::encode_utf8(static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)), upper);
        if (reading::to_lower_utf8(one) != lower || reading::to_upper_utf8(one) != upper) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(cp);
            ++differences;
        }
    }
    freelocale(loc);
}
#endif

}  // namespace
}  // namespace orva
