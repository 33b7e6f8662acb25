#pragma once
// The outcome of reading a workbook as one text: every sheet's name, its
// column names and every cell's type and exact value (numbers by their
// bits, so -0.0 and NaN compare too), or the refusal's message. Two reads
// gave the same tables exactly when their dumps are equal. Header-only: the
// differential fuzz target uses it as well.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/reading/workbook_reader.h"

namespace orva::test {

inline std::string dump_sheets(const std::vector<reading::SheetTable>& sheets) {
    std::string out;
    char buf[40];
    for (const auto& s : sheets) {
        const reading::Table& t = s.table;
        out += "sheet '" + s.name + "' " + std::to_string(t.row_count()) + "x" +
               std::to_string(t.column_count()) + "\n";
        for (std::size_t c = 0; c < t.column_count(); ++c) {
            out += "  column '" + t.column(c).name() + "':";
            for (std::size_t r = 0; r < t.row_count(); ++r) {
                switch (t.type(r, c)) {
                    case reading::CellType::Empty:
                        out += " _";
                        break;
                    case reading::CellType::Number: {
                        const double v = t.number(r, c);
                        std::uint64_t bits;
                        std::memcpy(&bits, &v, sizeof bits);
                        std::snprintf(buf, sizeof buf, " n%llx", static_cast<unsigned long long>(bits));
                        out += buf;
                        break;
                    }
                    case reading::CellType::Text:
                        out += " s'" + std::string(t.text(r, c)) + "'";
                        break;
                    case reading::CellType::DateTime:
                        out += " d" + std::to_string(t.millis(r, c));
                        break;
                    case reading::CellType::Time:
                        out += " t" + std::to_string(t.millis(r, c));
                        break;
                    case reading::CellType::Bool:
                        out += t.truth(r, c) ? " T" : " F";
                        break;
                }
            }
            out += "\n";
        }
    }
    return out;
}

// "tables:" and the dump, or "refused:" and the ReadError's message.
inline std::string read_outcome(const std::function<std::vector<reading::SheetTable>()>& read) {
    try {
        return "tables:\n" + dump_sheets(read());
    } catch (const reading::ReadError& e) {
        return std::string("refused: ") + e.what();
    }
}

}  // namespace orva::test
