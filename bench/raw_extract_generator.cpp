/*
 * Builds a one-sheet workbook of synthetic dispensing rows in three nested levels: a patient has
 * up to five consecutive records, and a record has one or more rows. Traits drawn once per patient
 * are held in variables outside the record loop and repeated on every row of that patient, while
 * amount, batch and note change from row to row. All random draws come from a single seeded
 * sequence, so adding, removing or reordering a draw changes everything generated after it.
 */
#include "raw_extract_generator.h"

#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/reading/table.h"
#include "generator_support.h"

namespace orva::bench {
namespace {

constexpr int kDeliveriesPerPatient = 5;

// Reached when the drawn drug number is 8 or more, at index drug - 8. The last two entries look
// numeric but are still written as text, one of them padded with spaces.
const std::array<const char*, 8> kDrugTexts{
    {"L01XC07", "L04AB02", "L01FF01", "B01AF01", "H01CB02", "N07XX09", "101.0", " 104 "}};
const std::array<const char*, 6> kWards{
    {"Oncologia", "Ematologia", "Reumatologia", "Neurologia", "Day Hospital", "Farmacia"}};
const std::array<const char*, 4> kHospitals{
    {"Ospedale San Marco", "Policlinico Universitario", "Ospedale Civile", "IRCCS Oncologico"}};

void check(lxw_error err) {
    check_xlsx(err, "raw extract");
}

}  // namespace

void generate_raw_extract(const std::string& path, std::size_t rows, std::size_t records,
                          std::uint64_t seed) {
    // Zero records would divide by zero below, and fewer rows than records would leave some
    // records without a row.
    if (records == 0 || rows < records) throw std::runtime_error("raw extract: fewer rows than records");
    // Not in constant-memory mode: texts go to the shared string table, as exports have them.
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw std::runtime_error("raw extract: cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Estrazione");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");

    const char* headers[] = {"code", "DOS",   "DDN",     "Sex",      "Drug_ID",
                             "MG",   "Lotto", "Reparto", "Hospital", "Note"};
    for (lxw_col_t c = 0; c < 10; ++c) check(worksheet_write_string(sheet, 0, c, headers[c], nullptr));

    Random random(seed);
    // With 10 rows and 3 records, per_record is 3 and extra is 1, so the records get 4, 3 and 3
    // rows.
    const std::size_t per_record = rows / records;
    const std::size_t extra = rows % records;
    lxw_row_t row = 1;
    char buf[64];
    std::size_t patient = 0;
    reading::Millis first = 0, birth = 0;
    bool numeric = false, birth_as_text = false;
    const char* sex = "M";
    int drug = 0;
    for (std::size_t rec = 0; rec < records; ++rec) {
        // Record 0 always enters here, so the initial values above never reach the sheet.
        if (rec % kDeliveriesPerPatient == 0) {
            patient = rec / kDeliveriesPerPatient;
            first = reading::millis_from_civil(2022, 1, 3) +
                    reading::Millis(random.range(0, 700)) * reading::kMillisPerDay;
            birth = reading::millis_from_civil(1930, 1, 1) +
                    reading::Millis(random.range(0, 25000)) * reading::kMillisPerDay;
            numeric = random.chance(5);
            birth_as_text = random.chance(3);
            sex = random.chance(50) ? "M" : "F";
            drug = static_cast<int>(random.range(0, 15));
        }
        // Record 7 is the third delivery of patient 1, dated 56 days after that patient's first.
        const reading::Millis dos =
            first + reading::Millis(rec % kDeliveriesPerPatient) * 28 * reading::kMillisPerDay;
        const std::size_t pieces = per_record + (rec < extra ? 1 : 0);
        // The row counter runs on across records and starts at 1, below the header.
        for (std::size_t k = 0; k < pieces; ++k, ++row) {
            if (numeric) {
                check(worksheet_write_number(sheet, row, 0, static_cast<double>(500000 + patient), nullptr));
            } else {
                std::snprintf(buf, sizeof buf, "PZ%06zu", patient);
                check(worksheet_write_string(sheet, row, 0, buf, nullptr));
            }
            check(worksheet_write_number(sheet, row, 1, excel_serial(dos), date));
            if (birth_as_text) {
                check(worksheet_write_string(sheet, row, 2, reading::format_date_dmy(birth, '/').c_str(),
                                             nullptr));
            } else {
                check(worksheet_write_number(sheet, row, 2, excel_serial(birth), date));
            }
            check(worksheet_write_string(sheet, row, 3, sex, nullptr));
            // Drug 3 becomes the number 1004, drug 10 the text "L01FF01".
            if (drug < 8)
                check(worksheet_write_number(sheet, row, 4, static_cast<double>(1001 + drug), nullptr));
            else
                check(worksheet_write_string(sheet, row, 4, kDrugTexts[static_cast<std::size_t>(drug - 8)],
                                             nullptr));
            // A hit leaves the cell unwritten and skips the amount draw.
            if (!random.chance(2))
                check(worksheet_write_number(sheet, row, 5, static_cast<double>(random.range(1, 40)) * 12.5,
                                             nullptr));
            std::snprintf(buf, sizeof buf, "LT%05lld", static_cast<long long>(random.range(0, 20000)));
            check(worksheet_write_string(sheet, row, 6, buf, nullptr));
            check(worksheet_write_string(sheet, row, 7, kWards[patient % kWards.size()], nullptr));
            check(worksheet_write_string(sheet, row, 8, kHospitals[patient % kHospitals.size()], nullptr));
            // The running row number makes each note distinct, so the shared string table grows
            // with every data row.
            std::snprintf(buf, sizeof buf, "erogazione %zu/%zu", static_cast<std::size_t>(row), k + 1);
            check(worksheet_write_string(sheet, row, 9, buf, nullptr));
        }
    }
    // libxlsxwriter assembles the file and frees the workbook here, so an unwritable path can
    // surface only now.
    check(workbook_close(book));
}

}  // namespace orva::bench
