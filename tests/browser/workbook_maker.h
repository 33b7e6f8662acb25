#pragma once
// What the workbook makers of the browser checks share: the command line OUT [PATIENTS], one sheet
// "Dati" written with the suite's xlsx writer, a repeatable sequence of numbers and the patient
// codes with the one full of markup (it must stay text on the pages).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "core/export/xlsx_writer.h"

namespace orva::browsertest {

// A repeatable sequence: the same seed always gives the same numbers.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : m_seed(seed) {}
    // The next number, from 0 to n - 1.
    std::uint32_t operator()(std::uint32_t n) {
        m_seed = m_seed * 1103515245u + 12345u;
        return (m_seed >> 16) % n;
    }

private:
    std::uint32_t m_seed;
};

// The code of patient `p`: "PZ1000", "PZ1001", ..., but markup for the fourth patient.
inline std::string patient_code(int p) {
    return p == 3 ? "</script><img src=x onerror=alert(1)>&amp;" : "PZ" + std::to_string(1000 + p);
}

// The header row in bold, as the suite writes it.
inline void write_header(exports::XlsxWriter& writer, exports::XlsxSheet& sheet,
                         std::initializer_list<const char*> names) {
    const exports::FormatId header = writer.format(exports::header_format());
    std::uint16_t c = 0;
    for (const char* name : names) sheet.write_text(0, c++, name, header);
}

// The main of a maker: OUT [PATIENTS] (40 when not given); `fill` writes the rows of the sheet
// "Dati" of the workbook OUT for that many patients. Exit 1 with the reason on stderr when the
// command line is short or the workbook cannot be written.
inline int make_workbook(
    int argc, char** argv,
    const std::function<void(exports::XlsxWriter&, exports::XlsxSheet&, int patients)>& fill) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s OUT [PAZIENTI]\n", argv[0]);
        return 1;
    }
    const int patients = argc > 2 ? std::atoi(argv[2]) : 40;
    try {
        exports::XlsxWriter writer(argv[1]);
        fill(writer, writer.add_sheet("Dati"), patients);
        writer.save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace orva::browsertest
