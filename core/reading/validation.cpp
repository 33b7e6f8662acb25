#include "core/reading/validation.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "core/common/concurrent.h"
#include "core/common/text_join.h"
#include "core/reading/date_parse.h"
#include "core/reading/flat_hash.h"
#include "core/reading/normalize.h"
#include "core/reading/safe_sort.h"

namespace orva::reading {
namespace {

std::string format_pct(double pct) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", pct);
    return buf;
}

// Empty and unreadable dates compare equal to each other.
constexpr std::int64_t kNoDate = std::numeric_limits<std::int64_t>::min();

// Returns whether any value held a lower-case ASCII letter.
bool clean_sex_column(Table& t, std::size_t col) {
    // Taken before any cell is rewritten, since the text form of a number depends on the whole
    // column.
    const bool decimal = column_is_decimal(t, col);
    bool lower_found = false;
    // nullopt means the cell is to be emptied: " m " gives "M", "n/a" gives nullopt.
    auto clean = [](std::string_view raw) -> std::optional<std::string> {
        std::string up = to_upper_utf8(trim_blanks(raw));
        if (up.empty() || up == "NAN" || up == "NONE" || up == "N/A" || up == "NULL" || up == "UNDEFINED")
            return std::nullopt;
        return up;
    };
    // Applied to the raw text, so "nan" triggers the warning although its cell ends up empty,
    // while " M" is trimmed without one.
    auto has_lower = [](std::string_view s) {
        for (char c : s)
            if (c >= 'a' && c <= 'z') return true;
        return false;
    };
    // Texts repeat (M, F): clean each distinct text once, into the id of
    // its cleaned text. Cleaned texts interned on the way are new ids, never
    // those of a cell still to be cleaned (an equal text has the same id).
    constexpr std::uint32_t kUnseen = 0xFFFFFFFFu;
    // The two top values of the id range serve as markers: kUnseen for a text not cleaned yet,
    // kNone for one that cleans to empty.
    constexpr std::uint32_t kNone = 0xFFFFFFFEu;
    std::vector<std::uint32_t> cleaned_id(t.pool().size(), kUnseen);
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        if (t.is_empty(r, col)) continue;  // an empty cell reads "nan", which cleans to empty
        if (t.type(r, col) == CellType::Text) {
            const std::uint32_t id = t.column(col).text_id(r);
            // The reference stays valid across intern, which grows the pool and not this vector.
            std::uint32_t& target = cleaned_id[id];
            if (target == kUnseen) {
                const std::string_view raw = t.text(r, col);
                if (has_lower(raw)) lower_found = true;
                const auto result = clean(raw);
                target = result ? t.pool().intern(*result) : kNone;
            }
            if (target == kNone)
                t.set_empty(r, col);
            else
                t.set_text_id(r, col, target);
        } else {
            // Numbers and other non-text cells are turned into text too. After the loop every cell
            // of the column is a text or empty, which the sex check relies on when it asks for
            // text ids.
            const std::string raw = cell_text(t, r, col, decimal);
            if (has_lower(raw)) lower_found = true;
            if (const auto result = clean(raw))
                t.set_text(r, col, *result);
            else
                t.set_empty(r, col);
        }
    }
    return lower_found;
}

struct CellKeyMix {
    std::size_t operator()(const CellKey& k) const noexcept {
        // The type is shifted into the top five bits, so cells with equal bits but different types
        // normally hash apart.
        return static_cast<std::size_t>(mix(k.bits ^ (static_cast<std::uint64_t>(k.type) << 59)));
    }
};

// Codes of the given groups, ascending, in the code column's text form.
std::vector<std::string> sorted_codes(const Table& t, std::size_t code_col,
                                      const std::vector<std::size_t>& group_rows,
                                      const std::vector<std::size_t>& groups, bool decimal) {
    // The first row of a group stands for its code; sorting is done on the values, before they
    // become text, so numeric codes are not ordered as strings.
    std::vector<Value> values;
    values.reserve(groups.size());
    for (std::size_t g : groups) values.push_back(t.value(group_rows[g], code_col));
    values = safe_sort(std::move(values));
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(value_text_in_column(v, decimal));
    return out;
}

std::string first_codes(const std::vector<std::string>& codes, std::size_t n) {
    std::vector<std::string> head(codes.begin(),
                                  codes.begin() + static_cast<std::ptrdiff_t>(std::min(n, codes.size())));
    return common::join(head, ", ");
}

// The rows the checks look at: those with a code (every row without a code
// column), grouped by code.
struct CodedRows {
    std::optional<std::size_t> code_col;
    bool code_decimal = false;
    std::vector<std::size_t> considered;  // rows, in file order
    std::vector<std::size_t> group_rows;  // first row of each code; empty without a code column
    std::vector<std::size_t> group;       // per table row: its code's group (considered rows only)
    std::size_t groups() const { return group_rows.size(); }
};

CodedRows coded_rows(const Table& t) {
    CodedRows c;
    const std::size_t rows = t.row_count();
    c.code_col = t.find_column("code");
    c.considered.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r)
        if (!c.code_col || !t.is_empty(r, *c.code_col)) c.considered.push_back(r);
    if (!c.code_col || c.considered.empty()) return c;

    c.code_decimal = column_is_decimal(t, *c.code_col);
    FlatMap<CellKey, std::size_t, CellKeyMix> group_of_key(
        std::min<std::size_t>(c.considered.size(), 1u << 16));
    c.group.assign(rows, 0);
    for (std::size_t r : c.considered) {
        bool inserted = false;
        std::size_t& g = group_of_key.get(cell_key(t, r, *c.code_col), inserted);
        if (inserted) {
            g = c.group_rows.size();
            c.group_rows.push_back(r);
        }
        c.group[r] = g;
    }
    return c;
}

// Codes of the given groups, ascending, in the code column's text form.
std::vector<std::string> codes_of(const Table& t, const CodedRows& c,
                                  const std::vector<std::size_t>& groups) {
    return sorted_codes(t, *c.code_col, c.group_rows, groups, c.code_decimal);
}

// Codes whose non-empty values of one column (as keys) are not all alike, in
// the order their second distinct value appears: the first row whose value
// differs from the code's first one.
template <class ValueOf>
std::vector<std::size_t> inconsistent_groups(const CodedRows& c, ValueOf value_of) {
    std::vector<std::int64_t> first(c.groups(), 0);
    std::vector<std::uint8_t> state(c.groups(), 0);  // 0 no value yet, 1 one value, 2 more
    std::vector<std::size_t> out;
    for (std::size_t r : c.considered) {
        const std::optional<std::int64_t> v = value_of(r);
        if (!v) continue;
        const std::size_t g = c.group[r];
        if (state[g] == 0) {
            first[g] = *v;
            state[g] = 1;
        } else if (state[g] == 1 && first[g] != *v) {
            state[g] = 2;
            out.push_back(g);
        }
    }
    return out;
}

// Empty cells per column on the considered rows, the first five columns listed.
std::optional<std::string> empty_cells_warning(const Table& t, const CodedRows& c) {
    std::vector<std::string> entries;
    const double n = static_cast<double>(c.considered.size());
    for (std::size_t col = 0; col < t.column_count(); ++col) {
        std::size_t empty = 0;
        for (std::size_t r : c.considered)
            if (t.is_empty(r, col)) ++empty;
        if (empty)
            entries.push_back(t.column(col).name() + " (" + std::to_string(empty) + " righe, " +
                              format_pct(100.0 * static_cast<double>(empty) / n) + "%)");
    }
    if (entries.empty()) return std::nullopt;
    std::string w = "• Trovati valori vuoti/mancanti nelle colonne:\n    ";
    std::vector<std::string> head(
        entries.begin(),
        entries.begin() + std::min<std::ptrdiff_t>(5, static_cast<std::ptrdiff_t>(entries.size())));
    w += common::join(head, "\n    ");
    if (entries.size() > 5) w += "\n    ...";
    return w;
}

// Codes with more than one sex (the column already cleaned, so all texts).
std::optional<std::string> sex_warning(const Table& t, const CodedRows& c, std::size_t sex_col) {
    const auto bad = inconsistent_groups(c, [&](std::size_t r) -> std::optional<std::int64_t> {
        if (t.is_empty(r, sex_col)) return std::nullopt;
        return static_cast<std::int64_t>(t.column(sex_col).text_id(r));
    });
    if (bad.empty()) return std::nullopt;
    return "• Inconsistenza SESSO: " + std::to_string(bad.size()) + " pazienti hanno più valori 'sex' (es. " +
           first_codes(codes_of(t, c, bad), 3) + "...).";
}

// Codes with more than one date of birth.
std::optional<std::string> ddn_warning(const Table& t, const CodedRows& c, std::size_t ddn_col) {
    DateColumnReader read(t, ddn_col);
    const auto bad = inconsistent_groups(c, [&](std::size_t r) { return read(r); });
    if (bad.empty()) return std::nullopt;
    return "• Inconsistenza DDN: " + std::to_string(bad.size()) +
           " pazienti hanno più Data di Nascita (es. " + first_codes(codes_of(t, c, bad), 3) + "...).";
}

// Rows sharing code and delivery date with another row: the rows are bucketed
// by code (in file order), each code's dates sorted, runs of equal dates marked.
std::optional<std::string> duplicate_dos_warning(const Table& t, const CodedRows& c, std::size_t dos_col) {
    DateColumnReader read(t, dos_col);
    const std::size_t n = c.considered.size();
    const std::size_t groups = c.groups();
    std::vector<std::size_t> start(groups + 1, 0);
    for (std::size_t r : c.considered) ++start[c.group[r] + 1];
    for (std::size_t g = 0; g < groups; ++g) start[g + 1] += start[g];
    std::vector<std::pair<std::int64_t, std::size_t>> dated(n);  // (date, index in considered)
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const auto d = read(c.considered[i]);
            dated[fill[c.group[c.considered[i]]]++] = {d ? *d : kNoDate, i};
        }
    }
    std::vector<char> duplicate(n, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        const auto b = dated.begin() + static_cast<std::ptrdiff_t>(start[g]);
        const auto e = dated.begin() + static_cast<std::ptrdiff_t>(start[g + 1]);
        std::sort(b, e, [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto run = b; run != e;) {
            auto next = run + 1;
            while (next != e && next->first == run->first) ++next;
            if (next - run >= 2)
                for (auto it = run; it != next; ++it) duplicate[it->second] = 1;
            run = next;
        }
    }
    std::size_t marked = 0;
    std::vector<char> group_marked(groups, 0);
    std::vector<std::size_t> marked_groups;
    for (std::size_t i = 0; i < n; ++i) {
        if (!duplicate[i]) continue;
        ++marked;
        const std::size_t g = c.group[c.considered[i]];
        if (!group_marked[g]) {
            group_marked[g] = 1;
            marked_groups.push_back(g);
        }
    }
    if (!marked) return std::nullopt;
    const double pct = 100.0 * static_cast<double>(marked) / static_cast<double>(n);
    const auto codes = codes_of(t, c, marked_groups);
    std::string list = first_codes(codes, 100);
    if (codes.size() > 100) list += " ...";
    return "• DOS Duplicati: " + std::to_string(marked) + " righe (" + format_pct(pct) + "%) per " +
           std::to_string(marked_groups.size()) + " pazienti.\n    Codici interessati: " + list;
}

}  // namespace

std::optional<std::string> validate_and_clean_data(Table& t) {
    std::vector<std::string> warnings;
    const auto sex_col = t.find_column("sex");
    if (sex_col && clean_sex_column(t, *sex_col))
        warnings.emplace_back("• Trovati valori 'sex' in minuscolo o non standard: Convertiti in MAIUSCOLO.");

    // The checks only read the table (and the rows grouped by code): they run
    // at the same time, their warnings go in the usual order below.
    const CodedRows rows = coded_rows(t);
    std::optional<std::string> sex, ddn, dos, empty;
    std::vector<std::function<void()>> jobs;
    if (!rows.considered.empty()) {
        jobs.push_back([&] { empty = empty_cells_warning(t, rows); });
        if (rows.code_col) {
            if (sex_col) jobs.push_back([&] { sex = sex_warning(t, rows, *sex_col); });
            if (const auto ddn_col = t.find_column("ddn"))
                jobs.push_back([&, ddn_col] { ddn = ddn_warning(t, rows, *ddn_col); });
            if (const auto dos_col = t.find_column("dos"))
                jobs.push_back([&, dos_col] { dos = duplicate_dos_warning(t, rows, *dos_col); });
        }
    }
    common::rethrow_first(common::run_concurrently(jobs));
    for (auto* w : {&sex, &ddn, &dos, &empty})
        if (*w) warnings.push_back(std::move(**w));

    if (warnings.empty()) return std::nullopt;
    return "ATTENZIONE: Rilevate le seguenti anomalie nei dati:\n\n" + common::join(warnings, "\n\n");
}

}  // namespace orva::reading
