#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#if defined(_WIN32)
#include <windows.h>
// windows.h first
#include <shellapi.h>
#endif

#include "core/export/atomic_file.h"
#include "core/platform/child_process.h"
#include "core/platform/paths.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Names an analyst's files really carry: Italian accents, another Latin alphabet, a script with
// no Latin letters at all, and a blank.
const char* const kNames[] = {"perché_città", "łódź", "日本語 データ"};

TEST(PlatformPaths, Utf8NamesReachTheSameFileEveryWay) {
    TempDir dir;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::string workbook = dir.file(std::string(name) + ".xlsx");
        EXPECT_EQ(platform::path_to_utf8(platform::path_from_utf8(workbook)), workbook);
        EXPECT_EQ(platform::path_to_utf8(platform::path_from_utf8(workbook).filename()),
                  std::string(name) + ".xlsx");

        // Written by name, read by name, found in the folder by the same name.
        write_workbook(workbook, {"Codice"}, {{S("A1")}});
        const reading::Table t = reading::read_workbook_table(workbook);
        EXPECT_EQ(t.row_count(), 1u);
        std::error_code ec;
        EXPECT_TRUE(
            fs::is_regular_file(dir.path() / platform::path_from_utf8(std::string(name) + ".xlsx"), ec));

        // A text file's one sheet is named after the file.
        const std::string csv = dir.file(std::string(name) + ".csv");
        exports::write_file_atomically(csv, "Codice\nA1\n");
        const auto sheets = read_all_sheets(csv);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, name);
    }
}

TEST(PlatformPaths, MissingFileIsNamedAsTyped) {
    TempDir dir;
    const std::string missing = dir.file("città_mancante.xlsx");
    try {
        reading::read_workbook_table(missing);
        FAIL() << "a missing file was read";
    } catch (const reading::ReadError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

// A temporary file is created only where nothing is: never opened over someone else's file.
TEST(PlatformPaths, NewFileIsCreatedOnlyWhereNothingIs) {
    TempDir dir;
    const fs::path p = platform::path_from_utf8(dir.file("nuovo_è.tmp"));
    std::FILE* f = platform::open_new_file(p);
    ASSERT_NE(f, nullptr);
    std::fputs("primo", f);
    std::fclose(f);
    errno = 0;
    EXPECT_EQ(platform::open_new_file(p), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(file_contents(dir.file("nuovo_è.tmp")), "primo");  // the existing file untouched
    EXPECT_EQ(platform::open_new_file(dir.path()), nullptr);     // nor over a folder
}

TEST(PlatformPaths, ProgramDirectoryHoldsTheRunningProgram) {
    const fs::path dir = platform::program_directory();
    ASSERT_FALSE(dir.empty());
    std::error_code ec;
    const bool here = fs::is_regular_file(dir / "orva_core_tests", ec) ||
                      fs::is_regular_file(dir / "orva_core_tests.exe", ec);
    EXPECT_TRUE(here) << platform::path_to_utf8(dir);
}

#if defined(_WIN32)
// What a started program reads back from the command line it is given, argument by argument.
TEST(PlatformCommandLine, EveryArgumentComesBackAsGiven) {
    const std::vector<std::string> argv = {"C:\\Program Files\\ORVA\\orva-batch.exe",
                                           "",
                                           "semplice",
                                           "con spazio",
                                           "tab\tfine",
                                           "\"tra virgolette\"",
                                           "a\\b\\",
                                           "cartella con spazio\\",
                                           "\\\\server\\dati\\\"x",
                                           "città łódź 日本語"};
    int count = 0;
    wchar_t** parsed = ::CommandLineToArgvW(platform::windows_command_line(argv).c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(count, static_cast<int>(argv.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(platform::path_to_utf8(std::filesystem::path(parsed[i])), argv[i]) << i;
    ::LocalFree(parsed);
}
#endif

}  // namespace
}  // namespace orva
