// The LibreOffice pre-processing of a universal working file against LibreOffice's own headless
// conversion of the same file to xlsx (`soffice --headless --convert-to xlsx`), run side by side
// and interleaved: both start LibreOffice with a fresh private profile, open the workbook and save
// it; the pre-processing also fills J..AE down and computes them. A third run takes the workbook
// the pre-processing wrote, as the next load of the same file does: everything is filled already, so
// nothing is stored.
//
//   orva-bench-preprocess [ROWS] [REPETITIONS]      (200000 and 3 by default)
//
// ORVA_BENCH_KEEP=1 keeps the temporary folder with the workbooks.

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/child_process.h"
#include "core/shell/libreoffice_preprocessor.h"
#include "harness.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A universal file as analysts prepare it: A..I filled, J..AE formulas in row 2 only.
void write_workbook(const std::string& path, int rows) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Dati");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    const char* header[] = {"id", "id_oper", "code", "ddn", "sex", "drug_id", "dos", "mg", "pdd"};
    for (int c = 0; c < 9; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    for (int c = 9; c < 31; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), ("f" + std::to_string(c)).c_str(), nullptr);
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        worksheet_write_number(ws, row, 0, r, nullptr);
        worksheet_write_string(ws, row, 1, "OP1", nullptr);
        worksheet_write_string(ws, row, 2, ("PZ" + std::to_string(r / 12)).c_str(), nullptr);
        worksheet_write_number(ws, row, 3, 20000 + r % 9000, date);
        worksheet_write_string(ws, row, 4, r % 2 ? "M" : "F", nullptr);
        worksheet_write_number(ws, row, 5, 100 + r % 7, nullptr);
        worksheet_write_number(ws, row, 6, 44000 + r % 700, date);
        worksheet_write_number(ws, row, 7, 50 + r % 300, nullptr);
        worksheet_write_number(ws, row, 8, 2.5, nullptr);
    }
    // 22 formula columns of the usual kinds: per-row arithmetic, conditions, look-ups to the row above.
    const char* formulas[] = {
        "=H2/I2",           "=IF(H2>100,1,0.5)", "=G2-D2",         "=H2*2", "=A2+$H$2", "=MIN(1,J2)",
        "=ROUND(K2*100,2)", "=L2/365",           "=IF(C2=C1,0,1)", "=N2+1", "=H2+I2",   "=MAX(H2,I2)",
        "=H2-I2",           "=ABS(M2)",          "=O2*P2",         "=Q2/2", "=R2+S2",   "=T2*0.1",
        "=U2+V2",           "=LEN(C2)",          "=W2+X2",         "=Y2-Z2"};
    for (int c = 9; c < 31; ++c)
        worksheet_write_formula(ws, 1, static_cast<lxw_col_t>(c), formulas[c - 9], nullptr);
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

// The steady clock is unaffected by changes to the system time during a long run.
double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double convert_once(const orva::shell::LibreOfficeInstallation& office, const fs::path& input,
                    const fs::path& work) {
    const fs::path profile = work / "profilo-conversione";
    const fs::path out = work / "convertito";
    fs::remove_all(profile);
    fs::remove_all(out);
    const auto start = Clock::now();
    orva::platform::ChildProcess p(
        {{office.soffice, "-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore",
          "--convert-to", "xlsx", "--outdir", out.string(), input.string()},
         {}});
    const auto status = p.wait_until(Clock::now() + std::chrono::minutes(30));
    const double s = seconds_since(start);
    if (!status || *status != 0) throw std::runtime_error("the conversion failed");
    return s;
}

double preprocess_once(const orva::shell::LibreOfficeInstallation& office, const fs::path& input,
                       const fs::path& work) {
    const fs::path copy = work / "universale.xlsx";
    fs::copy_file(input, copy, fs::copy_options::overwrite_existing);
    orva::shell::LibreOfficeSettings settings;
    settings.timeout_seconds = 1800;
    const auto start = Clock::now();
    if (!orva::shell::libreoffice_prepare(copy.string(), office, settings).stored)
        throw std::runtime_error("the pre-processing stored nothing");
    return seconds_since(start);
}

// The workbook preprocess_once wrote, once more: nothing left to fill, nothing stored.
double again_once(const orva::shell::LibreOfficeInstallation& office, const fs::path& work) {
    orva::shell::LibreOfficeSettings settings;
    settings.timeout_seconds = 1800;
    const auto start = Clock::now();
    if (orva::shell::libreoffice_prepare((work / "universale.xlsx").string(), office, settings).stored)
        throw std::runtime_error("a filled workbook was stored again");
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int reps = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
    const auto office = orva::shell::find_libreoffice({});
    if (!office) {
        std::fprintf(stderr, "LibreOffice with its Python module uno is not installed\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("orva-bench-preprocess-" + std::to_string(::getpid()));
    fs::create_directories(work);
    // The backups of every run go with the temporary folder, not into the user's data folder.
    ::setenv("XDG_DATA_HOME", work.c_str(), 1);
    const fs::path input = work / "sorgente.xlsx";
    write_workbook(input.string(), rows);
    std::printf("workbook: %d records, 9 value columns, 22 formula columns in row 2; %.1f MiB\n", rows,
                static_cast<double>(fs::file_size(input)) / (1 << 20));

    std::vector<double> convert, prepare, again;
    for (int i = 0; i < reps; ++i) {
        // Alternating which goes first spreads any drift of the machine over both.
        if (i % 2 == 0) {
            convert.push_back(convert_once(*office, input, work));
            prepare.push_back(preprocess_once(*office, input, work));
        } else {
            prepare.push_back(preprocess_once(*office, input, work));
            convert.push_back(convert_once(*office, input, work));
        }
        again.push_back(again_once(*office, work));
        std::printf("run %d: convert-to %.2f s, pre-processing %.2f s, again (nothing stored) %.2f s\n",
                    i + 1, convert.back(), prepare.back(), again.back());
    }
    const double c = orva::bench::median_of(convert), p = orva::bench::median_of(prepare),
                 a = orva::bench::median_of(again);
    std::printf(
        "median of %d: convert-to %.2f s, pre-processing %.2f s, ratio %.2fx (goal <= 3x); again %.2f s, "
        "ratio %.2fx\n",
        reps, c, p, p / c, a, a / c);
    if (std::getenv("ORVA_BENCH_KEEP"))
        std::printf("kept: %s\n", work.string().c_str());
    else
        fs::remove_all(work);
    return 0;
}
