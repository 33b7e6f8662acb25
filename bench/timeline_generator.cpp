/*
 * Fills one sheet patient by patient from a fixed seed and saves it when the workbook is closed.
 * Personal data are drawn once per patient, then a few courses write their rows in date order,
 * each handing its end date on to set the start of the next. The random draws are consumed in
 * sequence, so adding, removing or reordering one changes the data that follow.
 */
#include "timeline_generator.h"

#include <xlsxwriter.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "core/reading/table.h"
#include "generator_support.h"

namespace orva::bench {
namespace {

// Paired with kDoses by index: one draw picks both, so the arrays must keep the same order and
// length, and the draw's upper bound must follow their size.
constexpr std::array<double, 6> kDrugIds = {1001, 1112, 1223, 1334, 1445, 1556};
constexpr std::array<double, 6> kDoses = {40, 50, 100, 150, 200, 400};
constexpr std::array<const char*, 4> kHospitals = {"Osp. Maggiore", "Osp. San Carlo", "Policlinico",
                                                   "Osp. Civile"};

}  // namespace

void generate_timeline_workbook(const std::string& path, std::size_t patients, std::size_t deliveries) {
    if (patients == 0) throw std::runtime_error("no patients");
    // Shared strings, as the analysts' exports have them (no constant-memory mode).
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw std::runtime_error("cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Dati");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");

    const char* header[] = {"id",  "id_oper",  "code",           "ddn", "sex", "drug_id", "dos", "mg",
                            "pdd", "hospital", "Single Delivery"};
    for (lxw_col_t c = 0; c < 11; ++c)
        check_xlsx(worksheet_write_string(sheet, 0, c, header[c], nullptr), "header");

    Random random(0x7173'2024'0315'0011ULL);
    const std::int64_t first_day = reading::days_from_civil(2019, 1, 7);
    lxw_row_t row = 1;
    char code[32];
    for (std::size_t p = 0; p < patients; ++p) {
        std::snprintf(code, sizeof code, "PZ%05zu", p + 1);
        // The remainder goes to the first patients: 23 deliveries over 7 patients give two of them
        // 4 and five of them 3. With fewer deliveries than patients, the later ones get no rows.
        const std::size_t count = deliveries / patients + (p < deliveries % patients ? 1 : 0);
        // 25569 is the spreadsheet serial of 1 January 1970, which turns a day count from that
        // date into a date cell's number.
        const double birth =
            static_cast<double>(reading::days_from_civil(1940, 1, 1) + random.range(0, 60 * 365) + 25569);
        const char* sex = random.chance(50) ? "F" : "M";
        const char* hospital = kHospitals[static_cast<std::size_t>(random.range(0, 3))];
        std::int64_t course_start = first_day + random.range(0, 4 * 365);
        const std::size_t courses = static_cast<std::size_t>(random.range(1, 3));
        std::size_t done = 0;
        for (std::size_t c = 0; c < courses && done < count; ++c) {
            const std::size_t drug = static_cast<std::size_t>(random.range(0, 5));
            // The last course takes what is left, so rounding loses nothing: 31 records in three
            // courses split as 31 / 3 = 10, 21 / 2 = 10, then 11. A count of 2 gives 0, 1 and 1.
            const std::size_t n = c + 1 == courses ? count - done : (count - done) / (courses - c);
            double dose = kDoses[drug];
            std::int64_t day = course_start;
            for (std::size_t k = 0; k < n; ++k, ++done, ++row) {
                check_xlsx(worksheet_write_number(sheet, row, 0, static_cast<double>(row), nullptr), "id");
                check_xlsx(worksheet_write_string(sheet, row, 1, "OP1", nullptr), "id_oper");
                check_xlsx(worksheet_write_string(sheet, row, 2, code, nullptr), "code");
                check_xlsx(worksheet_write_number(sheet, row, 3, birth, date), "ddn");
                check_xlsx(worksheet_write_string(sheet, row, 4, sex, nullptr), "sex");
                check_xlsx(worksheet_write_number(sheet, row, 5, kDrugIds[drug], nullptr), "drug_id");
                check_xlsx(worksheet_write_number(sheet, row, 6, static_cast<double>(day + 25569), date),
                           "dos");
                check_xlsx(worksheet_write_number(sheet, row, 7, dose * 28, nullptr), "mg");
                if (!random.chance(3))
                    check_xlsx(worksheet_write_number(sheet, row, 8, dose, nullptr), "pdd");
                check_xlsx(worksheet_write_string(sheet, row, 9, hospital, nullptr), "hospital");
                check_xlsx(worksheet_write_string(sheet, row, 10, "no", nullptr), "single delivery");
                day += random.range(24, 32);
                if (random.chance(6)) day += random.range(40, 150);  // a break longer than the gap
                // Applied after the row is written, so a change shows from the next delivery on,
                // and changes compound: 40 can become 60 and then 30.
                if (random.chance(5)) dose *= random.chance(50) ? 1.5 : 0.5;
            }
            // The next course starts a little before or after this one ends.
            course_start = day + random.range(-90, 60);
        }
    }
    check_xlsx(workbook_close(book), "save");
}

}  // namespace orva::bench
