#pragma once
// Typed text of cells for the join aggregator's tests: a failing comparison
// shows both the kind and the value ("N:12", "S:12", "D:2024-03-15 00:00:00",
// "-" for an empty cell), so a number that turned into a text is caught.

#include <string>
#include <vector>

#include "core/reading/table.h"

namespace orva::test {

inline std::string typed(const reading::Table& t, std::size_t r, std::size_t c) {
    switch (t.type(r, c)) {
        case reading::CellType::Empty:
            return "-";
        case reading::CellType::Number:
            return "N:" + reading::format_number(t.number(r, c), false);
        case reading::CellType::Text:
            return "S:" + std::string(t.text(r, c));
        case reading::CellType::DateTime:
            return "D:" + reading::format_datetime(t.millis(r, c));
        case reading::CellType::Time:
            return "T:" + reading::format_time(t.millis(r, c));
        case reading::CellType::Bool:
            return t.truth(r, c) ? "B:True" : "B:False";
    }
    return "?";
}

// Every row of the table, cells typed.
inline std::vector<std::vector<std::string>> typed_rows(const reading::Table& t) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < t.column_count(); ++c) row.push_back(typed(t, r, c));
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace orva::test
