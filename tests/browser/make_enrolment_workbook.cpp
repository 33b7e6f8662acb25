// Writes a small dispensing workbook for the browser checks: OUT [PATIENTS].
// Deterministic: the same arguments always give the same deliveries. Besides
// ordinary patients it holds a code full of markup (it must stay text on the
// page), a row without code and a delivery date written as day-first text.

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
        sheet.write_text(0, 1, "DOS", header);
        sheet.write_text(0, 2, "Drug ID", header);

        std::uint32_t row = 1;
        std::uint32_t seed = 12345;
        auto next = [&seed](std::uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        const orva::Millis base = orva::millis_from_civil(2023, 1, 1);
        for (int p = 0; p < patients; ++p) {
            const std::string code =
                p == 3 ? "</script><img src=x onerror=alert(1)>&amp;" : "PZ" + std::to_string(1000 + p);
            orva::Millis day = base + static_cast<orva::Millis>(next(400)) * orva::kMillisPerDay;
            const std::uint32_t deliveries = 1 + next(12);
            for (std::uint32_t d = 0; d < deliveries; ++d) {
                sheet.write_text(row, 0, code);
                sheet.write_datetime(row, 1, day);
                sheet.write_number(row, 2, 101 + p % 3);
                ++row;
                day += static_cast<orva::Millis>(20 + next(25)) * orva::kMillisPerDay;
            }
        }
        sheet.write_datetime(row, 1, base - 30 * orva::kMillisPerDay);  // no code: widens the axis
        ++row;
        sheet.write_text(row, 0, "PZ1000");
        sheet.write_text(row, 1, "15/02/2025");
        writer.save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
