// Writes a dispensing workbook for the timeline page checks: OUT [PATIENTS].
// Deterministic: the same arguments always give the same deliveries. Patients
// take one to three of six drugs, some at the same time, with breaks longer
// than the gap and changing doses; one code and one drug id are full of
// markup (they must stay text on the page).

#include "workbook_maker.h"

using namespace orva;

int main(int argc, char** argv) {
    return browsertest::make_workbook(
        argc, argv, [](exports::XlsxWriter& writer, exports::XlsxSheet& sheet, int patients) {
            browsertest::write_header(writer, sheet, {"Code", "Drug ID", "DOS", "PDD"});
            std::uint32_t row = 1;
            browsertest::Sequence next(424242);
            const reading::Millis base = reading::millis_from_civil(2022, 1, 1);
            for (int p = 0; p < patients; ++p) {
                const std::string code = browsertest::patient_code(p);
                reading::Millis start =
                    base + static_cast<reading::Millis>(next(700)) * reading::kMillisPerDay;
                const std::uint32_t drugs = 1 + next(3);
                for (std::uint32_t k = 0; k < drugs; ++k) {
                    const std::uint32_t drug = next(6);
                    double pdd = 50.0 * (1 + next(4));
                    reading::Millis day =
                        start + static_cast<reading::Millis>(next(90)) * reading::kMillisPerDay;
                    const std::uint32_t deliveries = 1 + next(10);
                    for (std::uint32_t d = 0; d < deliveries; ++d) {
                        sheet.write_text(row, 0, code);
                        if (drug == 5)
                            sheet.write_text(row, 1, "<i>X&Y</i>");
                        else
                            sheet.write_number(row, 1, 1001 + drug);
                        sheet.write_datetime(row, 2, day);
                        if (next(8)) sheet.write_number(row, 3, pdd);
                        ++row;
                        day += static_cast<reading::Millis>(24 + next(10) + (next(9) == 0 ? 70 : 0)) *
                               reading::kMillisPerDay;
                        if (next(6) == 0) pdd *= 2;
                    }
                }
            }
        });
}
