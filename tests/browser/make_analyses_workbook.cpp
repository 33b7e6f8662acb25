// Writes a small universal working file for the browser checks of the adherence and cohort pages:
// OUT [PATIENTS]. Deterministic: the same arguments always give the same rows. Every patient has a
// few deliveries with their adherence indices, sex, birth date, daily dose and milligrams; one code
// is full of markup (it must stay text on the pages), one is a number, one sex value is "X".

#include "workbook_maker.h"

using namespace orva;

int main(int argc, char** argv) {
    return browsertest::make_workbook(
        argc, argv, [](exports::XlsxWriter&, exports::XlsxSheet& sheet, int patients) {
            const char* headers[] = {"code",   "sex", "dos", "ddn", "pdd",
                                     "mg_del", "pwp", "mpr", "pdc", "pdcc"};
            for (std::uint16_t c = 0; c < std::size(headers); ++c) sheet.write_text(0, c, headers[c]);

            std::uint32_t row = 1;
            browsertest::Sequence next(424242);
            const reading::Millis base = reading::millis_from_civil(2020, 1, 1);
            for (int p = 0; p < patients; ++p) {
                const std::string code = browsertest::patient_code(p);
                const char* sex = p == 5 ? "X" : next(2) ? "F" : "M";
                const reading::Millis born =
                    reading::millis_from_civil(1940 + static_cast<int>(next(50)), 1 + p % 12, 1);
                reading::Millis day =
                    base + static_cast<reading::Millis>(next(1400)) * reading::kMillisPerDay;
                const double pdd = 5.0 * (1 + next(3));
                const std::uint32_t deliveries = 1 + next(10);
                for (std::uint32_t d = 0; d < deliveries; ++d) {
                    if (p == 7)
                        sheet.write_number(row, 0, 700001);
                    else
                        sheet.write_text(row, 0, code);
                    sheet.write_text(row, 1, sex);
                    sheet.write_datetime(row, 2, day);
                    sheet.write_datetime(row, 3, born);
                    sheet.write_number(row, 4, pdd + (d == 4 ? 5 : 0));
                    sheet.write_number(row, 5, pdd * 28 * (0.7 + 0.03 * next(10)));
                    sheet.write_number(row, 6, 28 + next(8));
                    const double pdc = 0.5 + 0.05 * next(11);
                    sheet.write_number(row, 7, pdc + 0.03);
                    sheet.write_number(row, 8, pdc);
                    sheet.write_number(row, 9, pdc - 0.02);
                    ++row;
                    day += static_cast<reading::Millis>(25 + next(10)) * reading::kMillisPerDay;
                }
            }
        });
}
