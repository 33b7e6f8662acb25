/*
 * Decides column by column whether texts can be replaced by numbers or truth values, and rewrites
 * the cells in place only once the whole column has qualified. A first pass over the rows rules
 * out candidate types and parses texts through a memo keyed by pool id; a second pass writes the
 * results from that memo. The text parser checks the shape of the number itself and leaves just
 * the conversion to the standard library.
 */
#include "reading/type_inference.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orva {

std::optional<double> parse_numeric_text(std::string_view s) {
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    std::string_view body = s;
    if (body.front() == '+' || body.front() == '-') {
        neg = body.front() == '-';
        body.remove_prefix(1);
    }
    // Only the lengths of "inf" and "infinity" are worth a lower-cased copy. They must be caught
    // here, because the digit scan below rejects letters; "nan" matches neither and ends as
    // nullopt.
    if (body.size() == 3 || body.size() == 8) {
        std::string low(body);
        for (auto& c : low) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (low == "inf" || low == "infinity")
            return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // Validate the shape by hand: from_chars accepts forms ("inf", hex) we do not want here.
    std::size_t i = 0, digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "1." and ".5" pass while "." and
    // "abc" stop here.
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
        std::size_t exp_digits = 0;
        while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j, ++exp_digits;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are not numbers.
        if (exp_digits == 0) return std::nullopt;
        i = j;
    }
    // Anything left over, as in "12abc" or "1 2", makes the whole text a non-number.
    if (i != body.size()) return std::nullopt;
    double v = 0;
    std::string_view num = body;
    // "1." is a valid number here but not for from_chars in every library: trim a lone trailing point.
    std::string tmp;
    if (!num.empty() && num.back() == '.') {
        tmp.assign(num.substr(0, num.size() - 1));
        num = tmp;
    }
    // ".5e1" becomes "0.5e1". num then views tmp, so tmp has to live until the conversion is done.
    if (!num.empty() && num.front() == '.') {
        tmp = "0" + std::string(num);
        num = tmp;
    }
    // The sign was taken off earlier because from_chars does not accept a leading '+'; it is put
    // back on return.
    auto res = std::from_chars(num.data(), num.data() + num.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as a C strtod does.
        v = std::strtod(std::string(num).c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != num.data() + num.size()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

namespace {

bool is_true_text(std::string_view s) { return s == "True" || s == "TRUE" || s == "true"; }
bool is_false_text(std::string_view s) { return s == "False" || s == "FALSE" || s == "false"; }

}  // namespace

void infer_column_types(Table& t) {
    const std::size_t rows = t.row_count();
    // Per-pool-id memo: a column of shared strings parses each distinct text once.
    std::vector<signed char> id_numeric(t.pool().size(), -1);
    std::vector<double> id_value(t.pool().size(), 0);
    // Memo states are -1 not parsed yet, 0 not a number, 1 a number whose value is in id_value.
    auto numeric_id = [&](std::uint32_t id) -> bool {
        if (id >= id_numeric.size()) {
            id_numeric.resize(t.pool().size(), -1);
            id_value.resize(t.pool().size(), 0);
        }
        if (id_numeric[id] < 0) {
            auto v = parse_numeric_text(t.pool().get(id));
            id_numeric[id] = v ? 1 : 0;
            if (v) id_value[id] = *v;
        }
        return id_numeric[id] == 1;
    };
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        const Column& col = t.column(c);
        // The flags start true and cells can only clear them; the scan ends early once both are
        // false. Empty cells clear neither, but are remembered because they rule out the
        // truth-value form.
        bool any_text = false, numeric_ok = true, bool_ok = true, any_empty = false;
        for (std::size_t r = 0; r < rows && (numeric_ok || bool_ok); ++r) {
            switch (col.type(r)) {
                case CellType::Empty: any_empty = true; break;
                case CellType::Number: bool_ok = false; break;
                case CellType::Bool: numeric_ok = false; break;
                case CellType::Text: {
                    any_text = true;
                    const auto id = col.text_id(r);
                    if (numeric_ok && !numeric_id(id)) numeric_ok = false;
                    if (bool_ok) {
                        const auto s = t.pool().get(id);
                        if (!is_true_text(s) && !is_false_text(s)) bool_ok = false;
                    }
                    break;
                }
                default: numeric_ok = bool_ok = false; break;
            }
        }
        if (!any_text) continue;
        // numeric_ok can only survive a scan of all rows, so every text here has been parsed and
        // id_value is filled for its id. Example: "12", 3 and an empty cell give 12, 3 and empty.
        if (numeric_ok) {
            for (std::size_t r = 0; r < rows; ++r)
                if (col.type(r) == CellType::Text) t.set_number(r, c, id_value[col.text_id(r)]);
        } else if (bool_ok && !any_empty) {
            for (std::size_t r = 0; r < rows; ++r)
                if (col.type(r) == CellType::Text) t.set_bool(r, c, is_true_text(t.pool().get(col.text_id(r))));
        }
    }
}

}  // namespace orva
