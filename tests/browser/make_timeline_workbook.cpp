// Writes a dispensing workbook for the timeline page checks: OUT [PATIENTS].
// Deterministic: the same arguments always give the same deliveries. Patients
// take one to three of six drugs, some at the same time, with breaks longer
// than the gap and changing doses; one code and one drug id are full of
// markup (they must stay text on the page).

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "export/xlsx_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s OUT [PAZIENTI]\n", argv[0]);
        return 1;
    }
    const int patients = argc > 2 ? std::atoi(argv[2]) : 40;
    try {
        orva::XlsxWriter writer(argv[1]);
        orva::XlsxSheet& sheet = writer.add_sheet("Dati");
        const orva::FormatId header = writer.format(orva::header_format());
        sheet.write_text(0, 0, "Code", header);
        sheet.write_text(0, 1, "Drug ID", header);
        sheet.write_text(0, 2, "DOS", header);
        sheet.write_text(0, 3, "PDD", header);

        std::uint32_t row = 1;
        std::uint32_t seed = 424242;
        auto next = [&seed](std::uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        const orva::Millis base = orva::millis_from_civil(2022, 1, 1);
        for (int p = 0; p < patients; ++p) {
            const std::string code =
                p == 3 ? "</script><img src=x onerror=alert(1)>&amp;" : "PZ" + std::to_string(1000 + p);
            orva::Millis start = base + static_cast<orva::Millis>(next(700)) * orva::kMillisPerDay;
            const std::uint32_t drugs = 1 + next(3);
            for (std::uint32_t k = 0; k < drugs; ++k) {
                const std::uint32_t drug = next(6);
                double pdd = 50.0 * (1 + next(4));
                orva::Millis day = start + static_cast<orva::Millis>(next(90)) * orva::kMillisPerDay;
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
                    day += static_cast<orva::Millis>(24 + next(10) + (next(9) == 0 ? 70 : 0)) * orva::kMillisPerDay;
                    if (next(6) == 0) pdd *= 2;
                }
            }
        }
        writer.save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
