/*
 * Orders and identifies cell values in three separate ways. Display lists are sorted by their own
 * kind, or by text form when kinds differ. Keys that may mix kinds are compared by a fixed rank of
 * kinds and then by value, with detached values and table cells first brought to one common form
 * so that both follow the same rule. Distinct values are found by hashing a compact key of type
 * and bits, which says whether cells are equal but nothing about their order.
 */
#include "core/reading/safe_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_set>

namespace orva::reading {
namespace {

// Numbers and truth values share a kind, so a list of 2, true and 0 counts as uniform and sorts as
// 0, true, 2.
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
    // Two NaNs also end here: neither precedes the other, so the stable sort keeps their input
    // order.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

std::vector<Value> safe_sort(std::vector<Value> items) {
    // Besides saving work, this guarantees that front() below has an item to look at.
    if (items.size() < 2) return items;
    const Kind kind = kind_of(items.front());
    // A list with an empty value is never uniform: at the front it fails the first test, further
    // on it differs from the front's kind. The switch below therefore never meets Kind::Empty.
    const bool uniform = kind != Kind::Empty && std::all_of(items.begin(), items.end(), [&](const Value& v) {
                             return kind_of(v) == kind;
                         });
    if (!uniform) {
        // Each text form is built once here rather than at every comparison, and the index leads
        // back to the item it came from.
        std::vector<std::pair<std::string, std::size_t>> keyed;
        keyed.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(value_text(items[i]), i);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Value> out;
        out.reserve(items.size());
        // Each index occurs once in keyed, so no item is moved from twice.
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
        // Both kinds compare by millis, but they never meet here because a mixed list took the
        // text path above.
        case Kind::Time:
            std::stable_sort(items.begin(), items.end(),
                             [](const Value& a, const Value& b) { return a.millis < b.millis; });
            break;
        case Kind::Empty:
            break;
    }
    return items;
}

// Fills bits according to the type, and equality needs both to match: a date-time and a time of
// day with the same millis stay different values. Empty cells keep bits at 0 and so share one key.
CellKey cell_key(const Table& table, std::size_t row, std::size_t col) {
    const Column& c = table.column(col);
    CellKey k;
    k.type = c.type(row);
    switch (k.type) {
        case CellType::Empty:
            break;
        case CellType::Number: {
            double v = c.number(row);
            // Without this the two zeros would have different bit patterns and count as two
            // values, although they compare equal as numbers.
            if (v == 0) v = 0;  // -0.0 and 0.0 are one value
            k.bits = std::bit_cast<std::uint64_t>(v);
            break;
        }
        case CellType::Text:
            k.bits = c.text_id(row);
            break;
        case CellType::DateTime:
        case CellType::Time:
            // The cast maps distinct values to distinct bits, so negative millis need no special
            // care; the key is only tested for equality.
            k.bits = static_cast<std::uint64_t>(c.millis(row));
            break;
        case CellType::Bool:
            k.bits = c.truth(row) ? 1 : 0;
            break;
    }
    return k;
}

namespace {

// A cell or a value as the mixed-kind order reads it.
struct OrderedCell {
    CellType type = CellType::Empty;
    double number = 0;
    Millis millis = 0;
    bool truth = false;
    // A view, so an OrderedCell must not outlive the value or table it was made from; the
    // comparisons below use it within one expression.
    std::string_view text;
};

// Truth values have a rank of their own here, unlike in safe_sort: true comes after every number
// and date instead of sorting as 1.
int kind_rank(CellType t) {
    switch (t) {
        case CellType::Number:
            return 0;
        case CellType::DateTime:
            return 1;
        case CellType::Time:
            return 2;
        case CellType::Bool:
            return 3;
        case CellType::Text:
            return 4;
        case CellType::Empty:
            break;
    }
    return 5;
}

bool ordered_less(const OrderedCell& a, const OrderedCell& b) {
    const int ra = kind_rank(a.type), rb = kind_rank(b.type);
    // The kind decides before any value is read, so the number 12 (rank 0) precedes the text "12"
    // (rank 4). Past this line both sides have the same type.
    if (ra != rb) return ra < rb;
    switch (a.type) {
        case CellType::Number:
            return a.number < b.number;
        case CellType::DateTime:
        case CellType::Time:
            return a.millis < b.millis;
        case CellType::Bool:
            return a.truth < b.truth;
        case CellType::Text:
            return a.text < b.text;  // byte order of UTF-8 is code point order
        case CellType::Empty:
            break;
    }
    // Two empty cells are equivalent: neither comes before the other.
    return false;
}

OrderedCell ordered(const Value& v) {
    return {v.type, v.number, v.millis, v.truth, v.text};
}

// Reads only the field that fits the cell's type; the others keep their defaults, which
// ordered_less does not look at for that type.
OrderedCell ordered(const Table& t, std::size_t row, std::size_t col) {
    OrderedCell c;
    c.type = t.type(row, col);
    switch (c.type) {
        case CellType::Number:
            c.number = t.number(row, col);
            break;
        case CellType::DateTime:
        case CellType::Time:
            c.millis = t.millis(row, col);
            break;
        case CellType::Bool:
            c.truth = t.truth(row, col);
            break;
        case CellType::Text:
            c.text = t.text(row, col);
            break;
        case CellType::Empty:
            break;
    }
    return c;
}

}  // namespace

bool mixed_kind_less(const Value& a, const Value& b) {
    return ordered_less(ordered(a), ordered(b));
}

bool mixed_kind_less(const Table& table, std::size_t row_a, std::size_t row_b, std::size_t col) {
    return ordered_less(ordered(table, row_a, col), ordered(table, row_b, col));
}

// One pass with a hash set. A column holding "a", empty, "b", "a" gives rows 0 and 2: the empty
// cell is skipped before keying, and the last "a" is already in the set.
std::vector<std::size_t> distinct_value_rows(const Table& table, std::size_t col) {
    std::vector<std::size_t> rows;
    std::unordered_set<CellKey, CellKeyHash> seen;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (table.is_empty(r, col)) continue;
        if (seen.insert(cell_key(table, r, col)).second) rows.push_back(r);
    }
    return rows;
}

// The decimal flag affects numbers only; other kinds, truth values included, take their usual text
// form.
std::string value_text_in_column(const Value& v, bool decimal) {
    if (v.type == CellType::Number) return format_number(v.number, decimal);
    return value_text(v);
}

}  // namespace orva::reading
