// Progress and cancellation of reads and of the dashboard load: every byte of the big parts is
// reported against their declared size, and a cancel request stops the work with Cancelled,
// never with a partial result.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/reading/workbook_reader.h"
#include "core/shell/universal_load.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

std::string big_workbook(const test::TempDir& dir, int rows) {
    const std::string path = dir.file("grande.xlsx");
    test::Rows data;
    // The notes differ in every row, so the texts grow with the row count, while a code repeats
    // for seven rows. Days run from 1 to 28 and are valid in every month, February included.
    for (int i = 0; i < rows; ++i)
        data.push_back({N(i), S("P" + std::to_string(i / 7)), D(2024, 1 + i % 12, 1 + i % 28),
                        S("nota " + std::to_string(i))});
    test::write_workbook(path, {"id", "code", "dos", "note"}, data);
    return path;
}

TEST(ReadProgress, ReportsEveryByteOfTheSheetAndStrings) {
    test::TempDir dir;
    const std::string path = big_workbook(dir, 20000);
    common::ProgressState progress;
    std::uint64_t reports = 0, last = 0;
    bool monotone = true;
    // Each report is compared with the one before, so a count that ever went back would clear the
    // flag for good.
    progress.set_observer([&](const common::ProgressState& p) {
        ++reports;
        monotone = monotone && p.done() >= last;
        last = p.done();
    });
    reading::ReadOptions options;
    options.progress = &progress;
    EXPECT_EQ(read_workbook_table(path, options).row_count(), 20000u);
    // More than 1 MiB to read, so that progress has to arrive in several reports rather than in
    // one at the end.
    EXPECT_GT(progress.total(), 1u << 20);
    EXPECT_EQ(progress.done(), progress.total());
    EXPECT_GT(reports, 2u);
    EXPECT_TRUE(monotone);
}

TEST(ReadProgress, CancelStopsEachFormatWithCancelled) {
    test::TempDir dir;
    const std::string xlsx = big_workbook(dir, 20000);
    const std::string csv = dir.file("dati.csv");
    {
        std::ofstream out(csv);
        out << "code,n\n";
        for (int i = 0; i < 200000; ++i) out << "P" << i << "," << i << "\n";
    }
    // The request is made before the read starts, and each format gets a state of its own.
    for (const std::string& path : {xlsx, csv}) {
        SCOPED_TRACE(path);
        common::ProgressState progress;
        progress.request_cancel();
        reading::ReadOptions options;
        options.progress = &progress;
        EXPECT_THROW(read_workbook_table(path, options), common::Cancelled);
    }
    // A cancel that arrives half-way through the sheet.
    common::ProgressState progress;
    progress.set_observer([](const common::ProgressState& p) {
        // The observer receives a const reference, but the state behind it is declared non-const,
        // so casting the const away to request the cancel is well defined. Doubling done() avoids
        // the rounding of total() / 2.
        if (p.done() * 2 >= p.total()) const_cast<common::ProgressState&>(p).request_cancel();
    });
    reading::ReadOptions options;
    options.progress = &progress;
    EXPECT_THROW(read_workbook_table(xlsx, options), common::Cancelled);
    // Had the read gone on to the end before noticing the request, done() would equal total().
    EXPECT_LT(progress.done(), progress.total());
}

TEST(ReadProgress, CancelledDashboardLoadReturnsNothing) {
    test::TempDir dir;
    const std::string path = big_workbook(dir, 5000);
    common::ProgressState progress;
    progress.request_cancel();
    shell::LoadHooks hooks;
    hooks.progress = &progress;
    bool report_shown = false;
    // Only records that the report was asked for: a cancelled load must throw before it gets that
    // far.
    hooks.show_validation_report = [&](const std::string&) { report_shown = true; };
    EXPECT_THROW(run_universal_load(path, shell::LoadSettings{}, {}, hooks), common::Cancelled);
    EXPECT_FALSE(report_shown);

    // Without a cancel the same hooks give the whole load.
    common::ProgressState fresh;
    // The hooks are pointed at a new state because the first one already carries a cancel request.
    hooks.progress = &fresh;
    const shell::UniversalLoadResult r = run_universal_load(path, shell::LoadSettings{}, {}, hooks);
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.table->row_count(), 5000u);
    EXPECT_EQ(fresh.done(), fresh.total());
}

}  // namespace
}  // namespace orva
