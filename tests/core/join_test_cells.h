#pragma once
// Typed text of cells for the join aggregator's tests: a failing comparison
// shows both the kind and the value ("N:12", "S:12", "D:2024-03-15 00:00:00",
// "-" for an empty cell), so a number that turned into a text is caught.

#include <string>
#include <vector>

#include "core/reading/table.h"

namespace orva::test {

inline std::string typed(const Table& t, std::size_t r, std::size_t c) {
    switch (t.type(r, c)) {
        case CellType::Empty:
            return "-";
        case CellType::Number:
            return "N:" + format_number(t.number(r, c), false);
        case CellType::Text:
            return "S:" + std::string(t.text(r, c));
        case CellType::DateTime:
            return "D:" + format_datetime(t.millis(r, c));
        case CellType::Time:
            return "T:" + format_time(t.millis(r, c));
        case CellType::Bool:
            return t.truth(r, c) ? "B:True" : "B:False";
    }
    return "?";
}

// Every row of the table, cells typed.
inline std::vector<std::vector<std::string>> typed_rows(const Table& t) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < t.column_count(); ++c) row.push_back(typed(t, r, c));
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace orva::test
