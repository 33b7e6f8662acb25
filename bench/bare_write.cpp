// orva-bench-bare-write WORKBOOK OUT [REPETITIONS]: the floor of writing a workbook's cells. Reads
// every sheet of WORKBOOK with the suite's reader (no header row, so every cell is a cell), then
// writes the same cells to OUT with a plain libxlsxwriter loop in constant-memory mode (rows in
// order, strings inline, no styles: a date-time is its serial number), REPETITIONS times (default
// 1), and prints the median milliseconds of the write alone (from workbook_new to workbook_close;
// the read is not timed). bench/run_writers.sh puts it beside each command that writes a workbook,
// run on the workbook that command wrote.

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/reading/workbook_reader.h"
#include "generator_support.h"
#include "harness.h"

namespace {

void check(lxw_error err) {
    if (err != LXW_NO_ERROR) throw std::runtime_error(std::string("bare write: ") + lxw_strerror(err));
}

void bare_write(const std::vector<orva::reading::SheetTable>& sheets, const std::string& out) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
    if (!book) throw std::runtime_error("bare write: cannot create " + out);
    lxw_error err = LXW_NO_ERROR;
    for (const auto& [name, t] : sheets) {
        err = orva::bench::write_cells_plainly(workbook_add_worksheet(book, name.c_str()), t, false, nullptr,
                                               nullptr);
        if (err) break;
    }
    const lxw_error closed = workbook_close(book);
    check(err);
    check(closed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s WORKBOOK OUT [REPETITIONS]\n", argv[0]);
        return 2;
    }
    try {
        orva::reading::ReadOptions options;
        options.sheet = orva::reading::SheetChoice::all();
        options.header_row = 0;
        const std::vector<orva::reading::SheetTable> sheets =
            orva::reading::read_workbook_sheets(argv[1], options);
        const int reps = argc == 4 ? std::max(1, std::stoi(argv[3])) : 1;
        std::vector<double> times;
        for (int i = 0; i < reps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            bare_write(sheets, argv[2]);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%.1f\n", orva::bench::median_of(times));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
