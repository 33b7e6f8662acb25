/*
 * Checks how text typed into a settings field becomes a whole number or nothing, and how the two
 * field updates turn that into a value plus a coloured status label. The value stays empty in both
 * failure cases and the label tells them apart: text that is no whole number gives Err in the
 * danger colour, while 0 or -2 parses but is refused with the warning.
 */
#include "core/shell/global_settings.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(ParseWholeNumber, EntryTexts) {
    // Blanks around the number, a sign, leading zeros and single underscores between digits are
    // accepted. 99999999999 does not fit an int and must give nothing instead of a wrapped value,
    // while 2147483647, the largest 32-bit int, still passes.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"28", 28},
        {" 35 ", 35},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"007", 7},
        {"1_000", 1000},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1.5", std::nullopt},
        {"28gg", std::nullopt},
        {"1e3", std::nullopt},
        {"- 3", std::nullopt},
        {"1__0", std::nullopt},
        {"_1", std::nullopt},
        {"99999999999", std::nullopt},
        {"2147483647", 2147483647},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(shell::parse_whole_number(text), expected) << "'" << text << "'";
}

TEST(SettingEntries, CycleLength) {
    // Typing 35: after the first key release the cycle is 3 days, then 35.
    auto u = shell::update_global_gciclo("3");
    EXPECT_EQ(u.value, 3);
    EXPECT_EQ(u.status, (shell::LabelText{"OK (3 gg)", shell::ColourRole::Success}));
    EXPECT_EQ(shell::update_global_gciclo("35").value, 35);

    u = shell::update_global_gciclo("");
    EXPECT_EQ(u.value, std::nullopt);
    EXPECT_EQ(u.status, (shell::LabelText{"Err", shell::ColourRole::Danger}));
    u = shell::update_global_gciclo("0");
    EXPECT_EQ(u.value, std::nullopt);
    EXPECT_EQ(u.status, (shell::LabelText{"Err (>0)", shell::ColourRole::Warning}));
}

TEST(SettingEntries, ShortTreatmentThreshold) {
    auto u = shell::update_short_treatments(" 5");
    EXPECT_EQ(u.value, 5);
    EXPECT_EQ(u.status, (shell::LabelText{"OK (5)", shell::ColourRole::Success}));
    u = shell::update_short_treatments("");
    EXPECT_EQ(u.value, std::nullopt);
    EXPECT_EQ(u.status, (shell::LabelText{"Err", shell::ColourRole::Danger}));
    u = shell::update_short_treatments("-2");
    EXPECT_EQ(u.value, std::nullopt);
    EXPECT_EQ(u.status, (shell::LabelText{"Err (>0)", shell::ColourRole::Warning}));
}

}  // namespace
}  // namespace orva
