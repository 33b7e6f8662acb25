// Every file of the robustness corpus (workbooks from the wild, some damaged
// or hostile on purpose) is read in full: each gives tables or a clear
// error, never another exception, a crash or a hang. A few files whose
// contents are known from their XML are checked value by value.

#include "corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"

using namespace orva;
using namespace orva::test;
namespace fs = std::filesystem;

namespace {

// One of three results: read is true and both texts are empty, error holds a refusal, or
// other_failure holds something the reader should not have let out.
struct Outcome {
    bool read = false;
    std::string error;          // ReadError message
    std::string other_failure;  // anything else
};

// Turns what the reader throws into data, so that one bad file does not end the loop over the
// corpus. Handlers are tried from top to bottom, so the ReadError one has to stay ahead of the
// general ones, or a clear refusal could be counted as an unexpected failure.
Outcome try_read(const std::string& path) {
    Outcome out;
    try {
        read_all_sheets(path);
        // Reached only when all the sheets were read without a throw. The tables themselves are
        // dropped, since this test cares only that reading ends well.
        out.read = true;
    } catch (const reading::ReadError& e) {
        out.error = e.what();
    } catch (const std::exception& e) {
        out.other_failure = std::string("unexpected exception: ") + e.what();
    } catch (...) {
        out.other_failure = "unexpected non-standard exception";
    }
    return out;
}

// A read that never returns would hang the whole run without saying which
// file did it; this names the file and stops. The bound is far beyond any
// read and asserts no speed.
Outcome bounded_read(const std::string& path) {
    // The async policy is needed: with the default one the task may be deferred, wait_for would
    // then answer "deferred" at once, and the test below would take that for a hang. The path is
    // captured by copy, so the thread does not depend on the caller's string.
    auto task = std::async(std::launch::async, [path] { return try_read(path); });
    if (task.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
        std::fprintf(stderr, "reading %s did not finish\n", path.c_str());
        std::fflush(stderr);
        // Returning or throwing here would not help, because the destructor of a future made by
        // std::async waits for its task and would hang as well. The flush above comes first
        // because abort does not promise to write out buffered streams.
        std::abort();
    }
    return task.get();
}

// The comparison is by exact case, so ".XLSX" does not count. Files with other extensions must
// still end in tables or a clear error, but which of the two is left open.
bool is_workbook_xml(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".xlsx" || ext == ".xlsm";
}

// The result points into the vector passed in, so the caller has to keep that vector in a variable
// for as long as it uses the sheet.
const reading::SheetTable& sheet_named(const std::vector<reading::SheetTable>& sheets,
                                       const std::string& name) {
    for (const auto& s : sheets)
        if (s.name == name) return s;
    // Marks the test as failed but does not stop it, so a reference must still be returned. The
    // empty static table outlives the call, and the caller's comparisons then fail normally.
    ADD_FAILURE() << "no sheet " << name;
    static const reading::SheetTable none;
    return none;
}

}  // namespace

TEST(Corpus, EveryFileGivesTablesOrAClearError) {
    ORVA_REQUIRE_CORPUS();
    // The only .xlsx files a mainstream reader refuses too: a damaged
    // relationships part (bad CRC) and an encrypted workbook.
    const std::set<std::string> refused = {"issue252.xlsx", "pass_protected.xlsx"};

    std::vector<fs::path> files;
    // Looks only at the folder itself, not into subfolders, and gives its entries in no fixed
    // order; the sort below makes the order of runs and messages steady.
    for (const auto& entry : fs::directory_iterator(ORVA_CORPUS_DIR))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // Without this an empty or half-copied corpus would pass, since the loop would have little or
    // nothing to check. At least 51 files are needed.
    ASSERT_GT(files.size(), 50u);

    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const Outcome out = bounded_read(path.string());
        EXPECT_EQ(out.other_failure, "");
        if (!out.read) {
            // A file that failed in some other way has an empty error text too, so it fails here
            // as well as on the line above.
            EXPECT_FALSE(out.error.empty());
        }
        if (is_workbook_xml(path)) {
            // Works in both directions: an ordinary workbook has count 0 and must be read, a
            // listed one has count 1 and must be refused. If a listed file becomes readable the
            // test fails, and its name has to leave the set.
            EXPECT_EQ(out.read, refused.count(name) == 0) << out.error;
        }
    }
}

TEST(Corpus, RefusalsSayWhy) {
    ORVA_REQUIRE_CORPUS();
    const Outcome damaged = bounded_read(corpus_file("issue252.xlsx"));
    // The fixed text ends at the opening bracket, so the detail inside the brackets may change
    // freely. A successful read leaves error empty and fails this check too.
    EXPECT_EQ(damaged.error.rfind("Il file non è una cartella di lavoro Excel valida (", 0), 0u)
        << damaged.error;
    const Outcome locked = bounded_read(corpus_file("pass_protected.xlsx"));
    EXPECT_FALSE(locked.read);
    EXPECT_FALSE(locked.error.empty());
}

TEST(Corpus, KnownValues) {
    ORVA_REQUIRE_CORPUS();
    {
        SCOPED_TRACE("date_1904.xlsx: the 1904 date system");
        const auto sheets = read_all_sheets(corpus_file("date_1904.xlsx"));
        // A failed ASSERT ends the whole test, and the files after it go unchecked. It is used
        // where the next lines index into the result and would otherwise read past its end.
        ASSERT_EQ(sheets.size(), 1u);
        const reading::Table& t = sheets[0].table;
        // The first row of the sheet becomes the column names, so the date and the number 15 found
        // there are turned into text, and the data starts at 2 January and 16.
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"2021-01-01 00:00:00", "15"}));
        ASSERT_EQ(t.row_count(), 2u);
        // The two date systems are 1462 days apart, so ignoring the workbook's 1904 setting would
        // move this date by about four years. The next block expects the same date from the 1900
        // system.
        EXPECT_EQ(t.value(0, 0), D(2021, 1, 2));
        EXPECT_EQ(column_values(t, 1), (std::vector<reading::Value>{N(16), N(17)}));
    }
    {
        SCOPED_TRACE("date.xlsx: the same cells in the 1900 system");
        const reading::Table t = reading::read_workbook_table(corpus_file("date.xlsx"));
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"2021-01-01 00:00:00", "15"}));
        EXPECT_EQ(t.value(0, 0), D(2021, 1, 2));
    }
    {
        SCOPED_TRACE("date_quoted_format.xlsx: quoted text inside date formats");
        const reading::Table t = reading::read_workbook_table(corpus_file("date_quoted_format.xlsx"));
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"2021-01-01 00:00:00"}));
        EXPECT_EQ(column_values(t, 0),
                  (std::vector<reading::Value>{D(2021, 1, 1), D(2021, 1, 1), D(2021, 1, 1)}));
    }
    {
        SCOPED_TRACE("date_iso.xlsx: ISO date cells");
        const reading::Table t = reading::read_workbook_table(corpus_file("date_iso.xlsx"));
        ASSERT_GE(t.row_count(), 2u);
        EXPECT_EQ(t.column(0).name(), "2021-01-01 00:00:00");
        EXPECT_EQ(t.value(0, 0), D(2021, 1, 1, 10, 10, 10));
        // A cell with only a time becomes a time of day in milliseconds: 10:10:10 is 36610
        // seconds, or 36610000 ms. The LL suffix makes the multiplication use long long.
        EXPECT_EQ(t.value(1, 0), reading::Value::time_of_day((10 * 3600 + 10 * 60 + 10) * 1000LL));
    }
    // SpreadsheetML writes a carriage return inside a text as _x000D_, and the reader must give
    // back the character itself. Both files have to give the same single header and no data rows.
    for (const char* file : {"has_x000D_.xlsx", "has_x000D_inline.xlsx"}) {
        SCOPED_TRACE(file);
        const reading::Table t = reading::read_workbook_table(corpus_file(file));
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"ABC\r\nDEF"}));
        EXPECT_EQ(t.row_count(), 0u);
    }
    {
        SCOPED_TRACE("richtext-namespaced.xlsx: x: prefixes everywhere");
        const auto sheets = read_all_sheets(corpus_file("richtext-namespaced.xlsx"));
        ASSERT_EQ(sheets.size(), 3u);
        // Only the first and the eighth column have a header text. The six between them are named
        // by their position counted from zero, which gives "Unnamed: 1" to "Unnamed: 6".
        EXPECT_EQ(sheets[0].table.column_names(),
                  (std::vector<std::string>{"inline string\nLine 2\nLine 3", "Unnamed: 1", "Unnamed: 2",
                                            "Unnamed: 3", "Unnamed: 4", "Unnamed: 5", "Unnamed: 6",
                                            "shared string\nLine 2\nLine 3"}));
        EXPECT_EQ(sheets[0].table.row_count(), 0u);
        EXPECT_EQ(sheets[2].name, "Sheet3");
    }
    {
        // An XML prefix is only a local alias, so the relationship id has to be found by its
        // namespace and not by the letters "r:".
        SCOPED_TRACE("nonstandard-xml-ns-prefix.xlsx: r:id under another prefix");
        const reading::Table t = reading::read_workbook_table(corpus_file("nonstandard-xml-ns-prefix.xlsx"));
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(column_values(t, 0), (std::vector<reading::Value>{N(1), N(2)}));
        EXPECT_EQ(column_values(t, 1), (std::vector<reading::Value>{N(3), N(4)}));
    }
    {
        // Strict workbooks use other namespace URIs than the usual transitional ones, so a reader
        // that knows only the latter would find no sheets or cells.
        SCOPED_TRACE("strict_iso_paths.xlsx: strict conformance");
        const auto sheets = read_all_sheets(corpus_file("strict_iso_paths.xlsx"));
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, "ml_out");
        const reading::Table& t = sheets[0].table;
        ASSERT_EQ(t.column_count(), 18u);
        EXPECT_EQ(t.row_count(), 75u);
        EXPECT_EQ(t.column(0).name(), "Item");
        EXPECT_EQ(t.column(1).name(), "Thickness");
        // This column holds a text in its first row and a number in its second, and each cell
        // keeps its own type. A CSV column that mixes kinds is turned into text as a whole.
        EXPECT_EQ(t.value(0, 0), S("150-031260-001_B"));
        EXPECT_EQ(t.value(1, 0), N(1625593500));
        EXPECT_EQ(t.value(0, 1), N(1.5));
        // The long literal and 78.46 are the same double, so this is an exact comparison without a
        // tolerance.
        EXPECT_EQ(t.value(0, 6), N(78.459999999999994));
    }
    {
        // Cells refer to shared strings by position, so an empty entry still has to take its place
        // in the list. Skipping it would shift every later text by one.
        SCOPED_TRACE("empty_shared_string.xlsx: an empty <si/>");
        const reading::Table t = reading::read_workbook_table(corpus_file("empty_shared_string.xlsx"));
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"abc"}));
        EXPECT_EQ(t.row_count(), 0u);
    }
    {
        SCOPED_TRACE("errors.xlsx: error cells read as empty, their rows kept");
        const auto sheets = read_all_sheets(corpus_file("errors.xlsx"));
        const reading::Table& t = sheet_named(sheets, "Feuil1").table;
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"Unnamed: 0"}));
        // Six rows with nothing but an empty cell must all survive; dropping empty rows would
        // shorten the column.
        EXPECT_EQ(column_values(t, 0), std::vector<reading::Value>(6, E()));
    }
    {
        SCOPED_TRACE("any_sheets.xlsx: hidden and chart sheets keep their place");
        const auto sheets = read_all_sheets(corpus_file("any_sheets.xlsx"));
        // The sheets are checked by index, so leaving out a hidden or chart sheet would move the
        // ones after it.
        ASSERT_EQ(sheets.size(), 4u);
        EXPECT_EQ(sheets[0].name, "Visible");
        EXPECT_EQ(sheets[1].name, "Hidden");
        EXPECT_EQ(sheets[2].name, "VeryHidden");
        EXPECT_EQ(sheets[3].name, "Chart");
        EXPECT_EQ(sheets[0].table.column_names(), (std::vector<std::string>{"1", "2"}));
    }
    {
        SCOPED_TRACE("issue_530.xlsx: entry names written with backslashes");
        const auto sheets = read_all_sheets(corpus_file("issue_530.xlsx"));
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, "出勤分类组织汇总表");
        EXPECT_EQ(sheets[0].table.column(0).name(), "报表导出人：");
    }
    {
        // The part has to be found without regard to letter case, otherwise the header's shared
        // string could not be looked up.
        SCOPED_TRACE("issue_419.xlsx: xl/SharedStrings.xml in another letter case");
        EXPECT_EQ(reading::read_workbook_table(corpus_file("issue_419.xlsx")).column_names(),
                  (std::vector<std::string>{"Hello"}));
    }
    {
        SCOPED_TRACE("inlineStr_cdata.xlsx: inline strings in CDATA; a text that holds digits stays a text");
        const reading::Table t = reading::read_workbook_table(corpus_file("inlineStr_cdata.xlsx"));
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"Hello CDATA", "World"}));
        EXPECT_EQ(t.value(0, 0), S("12345"));
        EXPECT_EQ(t.value(0, 1), S("NormalText"));
    }
    {
        SCOPED_TRACE("rph.xlsx: phonetic runs are not part of the text");
        const reading::Table t = reading::read_workbook_table(corpus_file("rph.xlsx"));
        EXPECT_EQ(t.column_names(),
                  (std::vector<std::string>{"課きく　毛こ"}));  // without the readings カ, ケ
    }
}
