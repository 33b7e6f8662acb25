/*
 * Checks which part of a path counts as the file name under two policies: Any cuts at slash and
 * backslash on each system, while Native cuts as the system the test is built for does.
 */
#include "core/common/file_name.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

// The file name each separator policy finds; `native` is what this system's policy gives.
TEST(FileNameOf, SeparatorPolicies) {
#ifdef _WIN32
    // Chosen at compile time, because the expected native result for backslashes and drive letters
    // depends on the platform.
    constexpr bool kWindows = true;
#else
    constexpr bool kWindows = false;
#endif
    const struct {
        const char* name;
        const char* path;
        const char* any;
        // Differs from `any` in both directions: elsewhere than on Windows a backslash is an
        // ordinary character of the name, and on Windows "C:" is cut off although Any keeps it.
        const char* native;
    } cases[] = {
        {"POSIX path", "/tmp/a/b.xlsx", "b.xlsx", "b.xlsx"},
        {"bare name", "solo.pdf", "solo.pdf", "solo.pdf"},
        {"empty", "", "", ""},
        {"ends in a folder", "dati/", "", ""},
        {"Windows path", "C:\\Report\\esito.pdf", "esito.pdf",
         kWindows ? "esito.pdf" : "C:\\Report\\esito.pdf"},
        {"backslash after slash", "dati/2024\\marzo.xlsx", "marzo.xlsx",
         kWindows ? "marzo.xlsx" : "2024\\marzo.xlsx"},
        {"slash after backslash", "dati\\2024/marzo.xlsx", "marzo.xlsx", "marzo.xlsx"},
        {"drive without folder", "C:esito.xlsx", "C:esito.xlsx", kWindows ? "esito.xlsx" : "C:esito.xlsx"},
        {"accented name kept byte for byte", "/dati/perché_città.xlsx", "perché_città.xlsx",
         "perché_città.xlsx"},
        {"dots kept", "a/..", "..", ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file_name_of(c.path, common::PathSeparators::Any), c.any);
        EXPECT_EQ(file_name_of(c.path, common::PathSeparators::Native), c.native);
    }
}

}  // namespace
}  // namespace orva
