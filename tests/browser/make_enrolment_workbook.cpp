// Writes a small dispensing workbook for the browser checks: OUT [PATIENTS].
// Deterministic: the same arguments always give the same deliveries. Besides
// ordinary patients it holds a code full of markup (it must stay text on the
// page), a row without code and a delivery date written as day-first text.

#include "workbook_maker.h"

using namespace orva;

int main(int argc, char** argv) {
    return browsertest::make_workbook(
        argc, argv, [](exports::XlsxWriter& writer, exports::XlsxSheet& sheet, int patients) {
            browsertest::write_header(writer, sheet, {"Code", "DOS", "Drug ID"});
            std::uint32_t row = 1;
            browsertest::Sequence next(12345);
            const reading::Millis base = reading::millis_from_civil(2023, 1, 1);
            for (int p = 0; p < patients; ++p) {
                const std::string code = browsertest::patient_code(p);
                reading::Millis day = base + static_cast<reading::Millis>(next(400)) * reading::kMillisPerDay;
                const std::uint32_t deliveries = 1 + next(12);
                for (std::uint32_t d = 0; d < deliveries; ++d) {
                    sheet.write_text(row, 0, code);
                    sheet.write_datetime(row, 1, day);
                    sheet.write_number(row, 2, 101 + p % 3);
                    ++row;
                    day += static_cast<reading::Millis>(20 + next(25)) * reading::kMillisPerDay;
                }
            }
            sheet.write_datetime(row, 1, base - 30 * reading::kMillisPerDay);  // no code: widens the axis
            ++row;
            sheet.write_text(row, 0, "PZ1000");
            sheet.write_text(row, 1, "15/02/2025");
        });
}
