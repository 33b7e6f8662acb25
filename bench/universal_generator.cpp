/*
 * Builds a workbook of invented treatments, one patient at a time, until the requested number of
 * rows is reached, then moves it to its final name. A patient's drug, hospital and personal data
 * are drawn once and repeated on that patient's rows, while amounts, blanks and notes vary row by
 * row. SheetWriter must be closed before the rename, since libxlsxwriter writes the file on
 * closing. Formula cells carry results computed here, because the library does not evaluate
 * formulas.
 */
#include "universal_generator.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/reading/table.h"
#include "generator_support.h"

namespace orva::bench {
namespace {

// `kind` tells which of `number` and `text` holds the id; the other is left at 0 or nullptr. `pdd`
// divides the mg of a row, so it must not be zero.
struct Drug {
    enum Kind { Number, Text } kind;
    double number;
    const char* text;
    double pdd;
};

// A formulary of numeric ids, the same ids typed as texts ("101.0", " 104 ")
// and ATC-like codes, as the exports mix them.
const std::array<Drug, 16> kDrugs{{
    {Drug::Number, 101, nullptr, 2.5},
    {Drug::Number, 102, nullptr, 150.0},
    {Drug::Number, 103, nullptr, 0.75},
    {Drug::Number, 104, nullptr, 10.0},
    {Drug::Number, 105, nullptr, 1.25},
    {Drug::Number, 110, nullptr, 400.0},
    {Drug::Number, 121, nullptr, 5.0},
    {Drug::Number, 130, nullptr, 0.2},
    {Drug::Text, 0, "101.0", 2.5},
    {Drug::Text, 0, " 104 ", 10.0},
    {Drug::Text, 0, "L01XC07", 240.0},
    {Drug::Text, 0, "L04AB02", 40.0},
    {Drug::Text, 0, "L01FF01", 480.0},
    {Drug::Text, 0, "B01AF01", 20.0},
    {Drug::Text, 0, "H01CB02", 0.5},
    {Drug::Text, 0, "N07XX09", 120.0},
}};

const std::array<const char*, 12> kHospitals{{
    "Ospedale San Marco",
    "Policlinico Universitario",
    "Azienda Ospedaliera Santa Maria",
    "Ospedale Civile",
    "Presidio Ospedaliero Nord",
    "Presidio Ospedaliero Sud",
    "IRCCS Oncologico",
    "Ospedale dei Bambini",
    "Ospedale Maggiore",
    "Casa di Cura Villa Rosa",
    "ASL Distretto 3",
    "Ospedale San Giovanni",
}};

const std::array<const char*, 20> kHeaders{{
    "id",       "id_oper", "code",  "ddn", "sex", "drug_id", "dos",  "mg",     "pdd",       "Single Delivery",
    "hospital", "dminT",   "dmaxT", "pwp", "mpr", "pdc",     "pdcc", "mg_del", "diff_days", "note",
}};

class SheetWriter {
public:
    SheetWriter(const std::string& path) {
        m_book = workbook_new(path.c_str());
        if (!m_book) throw std::runtime_error("cannot create " + path);
        m_sheet = workbook_add_worksheet(m_book, "Foglio1");
        m_ddn_format = workbook_add_format(m_book);
        format_set_num_format(m_ddn_format, "dd/mm/yyyy");
        m_dos_format = workbook_add_format(m_book);
        format_set_num_format(m_dos_format, "dd-mm-yyyy");
        m_span_format = workbook_add_format(m_book);
        format_set_num_format_index(m_span_format, 14);  // built-in m/d/yyyy
        m_decimal_format = workbook_add_format(m_book);
        format_set_num_format(m_decimal_format, "0.00");
    }
    // Finds a workbook still open only when close() was not reached, as when a write threw;
    // closing also frees the library's memory. The result is dropped, since a destructor must not
    // throw.
    ~SheetWriter() {
        if (m_book) workbook_close(m_book);
    }
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    void number(lxw_row_t r, lxw_col_t c, double v, lxw_format* f = nullptr) {
        check(worksheet_write_number(m_sheet, r, c, v, f));
    }
    void text(lxw_row_t r, lxw_col_t c, const char* s) {
        check(worksheet_write_string(m_sheet, r, c, s, nullptr));
    }
    // Stores `v` as the cell's cached result, which is what a reader that does not recalculate
    // will see, so it has to agree with the formula text `f`.
    void formula(lxw_row_t r, lxw_col_t c, const char* f, double v) {
        check(worksheet_write_formula_num(m_sheet, r, c, f, nullptr, v));
    }
    // m_book is cleared before the check, because workbook_close frees the workbook even when it
    // fails and the destructor would otherwise close it again if check throws. The sheet and
    // formats go with it, so nothing may be written afterwards.
    void close() {
        lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        check(e);
    }

    lxw_format* m_ddn_format = nullptr;
    lxw_format* m_dos_format = nullptr;
    lxw_format* m_span_format = nullptr;
    lxw_format* m_decimal_format = nullptr;

private:
    static void check(lxw_error e) { check_xlsx(e, "libxlsxwriter"); }
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
};

void write_workbook(const std::string& path, std::size_t rows, std::uint64_t seed);

}  // namespace

void generate_universal_workbook(const std::string& path, std::size_t rows, std::uint64_t seed) {
    // Written beside the target and renamed, so a run stopped half-way never
    // leaves a truncated workbook for the next benchmark to time.
    const std::string temporary = path + ".tmp";
    // An exception here leaves before the rename, so an existing target keeps its contents.
    write_workbook(temporary, rows, seed);
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("cannot rename " + temporary + " to " + path);
    }
}

namespace {

void write_workbook(const std::string& path, std::size_t rows, std::uint64_t seed) {
    Random rnd(seed);
    SheetWriter w(path);
    for (lxw_col_t c = 0; c < kHeaders.size(); ++c) w.text(0, c, kHeaders[c]);

    char buf[160];
    char formula[64];
    std::size_t written = 0;
    std::uint32_t patient = 0;
    std::vector<double> deliveries;
    while (written < rows) {
        ++patient;
        // One patient's treatment: a drug, a hospital, 1 to 14 deliveries
        // roughly a cycle apart (a fifth of the patients get one delivery).
        const Drug& drug = kDrugs[static_cast<std::size_t>(rnd.range(0, kDrugs.size() - 1))];
        const char* hospital = kHospitals[static_cast<std::size_t>(rnd.range(0, kHospitals.size() - 1))];
        const bool numeric_code = rnd.chance(5);
        // Days stop at 28 so that whatever month and year are drawn give a real date.
        const double ddn =
            excel_serial(static_cast<int>(rnd.range(1930, 2005)), static_cast<int>(rnd.range(1, 12)),
                         static_cast<int>(rnd.range(1, 28)));
        // Out of 100 values, 47 give M, 47 give F, 2 each give the lower-case letters, and the
        // last 2 give an empty text, which leaves the cell unwritten.
        const std::int64_t sex_pick = rnd.range(0, 99);
        const char* sex = sex_pick < 47   ? "M"
                          : sex_pick < 94 ? "F"
                          : sex_pick < 96 ? "m"
                          : sex_pick < 98 ? "f"
                                          : "";
        const std::size_t count = rnd.chance(20) ? 1 : static_cast<std::size_t>(rnd.range(2, 14));
        deliveries.clear();
        double day = excel_serial(static_cast<int>(rnd.range(2019, 2023)), static_cast<int>(rnd.range(1, 12)),
                                  static_cast<int>(rnd.range(1, 28)));
        for (std::size_t k = 0; k < count; ++k) {
            deliveries.push_back(day);
            day += static_cast<double>(rnd.range(21, 35));
        }
        const double dmin = deliveries.front();
        const double dmax = deliveries.back();

        // Stops at `rows` even inside a patient: with 5 rows left and 8 deliveries planned, 5 are
        // written, and the first and last dates on them still describe all 8.
        for (std::size_t k = 0; k < count && written < rows; ++k, ++written) {
            const auto r = static_cast<lxw_row_t>(written + 1);
            // Library rows count from 0 and formulas from 1: the first record has r = 1 and its
            // formula reads =H2/I2.
            const int excel_row = static_cast<int>(r) + 1;
            w.number(r, 0, static_cast<double>(written + 1));
            w.text(r, 1, "OPER_BENCH_2024");
            if (numeric_code) {
                w.number(r, 2, 700000.0 + patient);
            } else {
                std::snprintf(buf, sizeof buf, "PZ%06u", patient);
                w.text(r, 2, buf);
            }
            w.number(r, 3, ddn, w.m_ddn_format);
            if (*sex) w.text(r, 4, sex);
            if (drug.kind == Drug::Number) {
                w.number(r, 5, drug.number);
            } else {
                w.text(r, 5, drug.text);
            }
            w.number(r, 6, deliveries[k], w.m_dos_format);
            const bool has_mg = !rnd.chance(5);
            // Drawn even when the cell stays blank, so a missing mg does not shift the draws after
            // it.
            const double mg = static_cast<double>(rnd.range(1, 80)) * 12.5;
            if (has_mg) w.number(r, 7, mg);
            w.number(r, 8, drug.pdd, w.m_decimal_format);
            if (!rnd.chance(3)) w.text(r, 9, count == 1 ? (rnd.chance(10) ? "Yes " : "yes") : "no");
            w.text(r, 10, hospital);
            w.number(r, 11, dmin, w.m_span_format);
            w.number(r, 12, dmax, w.m_span_format);
            // Formula columns as the pre-processing leaves them: a formula
            // and its stored result; rows the formula could not compute
            // have no result.
            const double span = dmax - dmin;
            if (has_mg) {
                std::snprintf(formula, sizeof formula, "=H%d/I%d", excel_row, excel_row);
                w.formula(r, 13, formula, mg / drug.pdd);
            }
            // With mg 300, pdd 10 and a span of 56 days, N is 30, O is 30 / (56 + 28) = 0.357, P
            // is the same because it is below 1, and Q is 0.35. Without mg, N is blank and counts
            // as zero in a formula, hence the 0.0 in the stored results.
            if (count > 1) {
                std::snprintf(formula, sizeof formula, "=N%d/(M%d-L%d+28)", excel_row, excel_row, excel_row);
                w.formula(r, 14, formula, (has_mg ? mg / drug.pdd : 0.0) / (span + 28.0));
                std::snprintf(formula, sizeof formula, "=MIN(1,O%d)", excel_row);
                w.formula(r, 15, formula, std::min(1.0, (has_mg ? mg / drug.pdd : 0.0) / (span + 28.0)));
                std::snprintf(formula, sizeof formula, "=P%d*0.98", excel_row);
                w.formula(r, 16, formula,
                          0.98 * std::min(1.0, (has_mg ? mg / drug.pdd : 0.0) / (span + 28.0)));
            }
            if (rnd.chance(90)) w.number(r, 17, has_mg ? mg : 0.0);
            w.number(r, 18, span);
            // Many distinct texts: the shared string table grows with the file.
            std::snprintf(buf, sizeof buf, "Ciclo %zu, lotto L%07u, note %s", k + 1,
                          static_cast<unsigned>(rnd.range(0, 9'999'999)), hospital);
            w.text(r, 19, buf);
        }
    }
    // Closed explicitly so that a failed save is reported; the destructor would drop the error.
    w.close();
}

}  // namespace
}  // namespace orva::bench
