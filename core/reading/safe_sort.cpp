#include "reading/safe_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_set>

namespace orva {
namespace {

enum class Kind { Numeric, Text, DateTime, Time, Empty };

Kind kind_of(const Value& v) {
    switch (v.type) {
        case CellType::Number:
        case CellType::Bool:
            return Kind::Numeric;
        case CellType::Text:
            return Kind::Text;
        case CellType::DateTime:
            return Kind::DateTime;
        case CellType::Time:
            return Kind::Time;
        case CellType::Empty:
            break;
    }
    return Kind::Empty;
}

double numeric(const Value& v) {
    return v.type == CellType::Bool ? (v.truth ? 1.0 : 0.0) : v.number;
}

// Total order on doubles with NaN last, so the comparison stays a strict weak
// ordering.
bool number_less(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

std::vector<Value> safe_sort(std::vector<Value> items) {
    if (items.size() < 2) return items;
    const Kind kind = kind_of(items.front());
    const bool uniform = kind != Kind::Empty && std::all_of(items.begin(), items.end(), [&](const Value& v) {
                             return kind_of(v) == kind;
                         });
    if (!uniform) {
        std::vector<std::pair<std::string, std::size_t>> keyed;
        keyed.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(value_text(items[i]), i);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Value> out;
        out.reserve(items.size());
        for (auto& k : keyed) out.push_back(std::move(items[k.second]));
        return out;
    }
    switch (kind) {
        case Kind::Numeric:
            std::stable_sort(items.begin(), items.end(), [](const Value& a, const Value& b) {
                return number_less(numeric(a), numeric(b));
            });
            break;
        case Kind::Text:
            // std::string compares bytes as unsigned char, which for UTF-8 is
            // code point order.
            std::stable_sort(items.begin(), items.end(),
                             [](const Value& a, const Value& b) { return a.text < b.text; });
            break;
        case Kind::DateTime:
        case Kind::Time:
            std::stable_sort(items.begin(), items.end(),
                             [](const Value& a, const Value& b) { return a.millis < b.millis; });
            break;
        case Kind::Empty:
            break;
    }
    return items;
}

CellKey cell_key(const Table& table, std::size_t row, std::size_t col) {
    const Column& c = table.column(col);
    CellKey k;
    k.type = c.type(row);
    switch (k.type) {
        case CellType::Empty:
            break;
        case CellType::Number: {
            double v = c.number(row);
            if (v == 0) v = 0;  // -0.0 and 0.0 are one value
            k.bits = std::bit_cast<std::uint64_t>(v);
            break;
        }
        case CellType::Text:
            k.bits = c.text_id(row);
            break;
        case CellType::DateTime:
        case CellType::Time:
            k.bits = static_cast<std::uint64_t>(c.millis(row));
            break;
        case CellType::Bool:
            k.bits = c.truth(row) ? 1 : 0;
            break;
    }
    return k;
}

std::vector<std::size_t> distinct_value_rows(const Table& table, std::size_t col) {
    std::vector<std::size_t> rows;
    std::unordered_set<CellKey, CellKeyHash> seen;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (table.is_empty(r, col)) continue;
        if (seen.insert(cell_key(table, r, col)).second) rows.push_back(r);
    }
    return rows;
}

std::string value_text_in_column(const Value& v, bool decimal) {
    if (v.type == CellType::Number) return format_number(v.number, decimal);
    return value_text(v);
}

}  // namespace orva
