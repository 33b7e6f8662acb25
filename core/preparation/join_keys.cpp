/*
 * Matches the rows of two tables on normalised keys. normalize_key_columns comes first: it turns
 * both key columns into small integer ids drawn from one shared dictionary, so equal keys have
 * equal ids in either table and the later steps compare no text. key_report and
 * unmatched_t1_key_count count over those ids, and join_rows lists the matching row pairs without
 * copying cells. joined_preview combines the pairs with the layout from joined_columns to fill a
 * real table of limited length.
 */
#include "core/preparation/join_keys.h"

#include <algorithm>
#include <unordered_map>

#include "core/reading/normalize.h"
#include "core/reading/safe_sort.h"

namespace orva::preparation {

namespace {

// Cancellation is tested at row 0 and then once per 65,536 rows, which keeps its cost out of the
// inner work.
constexpr std::size_t kCancelCheckRows = 1 << 16;

// Gives every distinct normalised key one id, shared by both tables.
class KeyDictionary {
public:
    // Holds a reference to the caller's list, which must outlive the dictionary;
    // normalize_key_columns passes the list inside its result.
    explicit KeyDictionary(std::vector<std::string>& keys) : m_keys(keys) {}

    std::uint32_t id_of(std::optional<std::string> key) {
        if (!key) return kNoKey;
        // The id is the key's position in m_keys, read before the push, so keys[id] gives the text
        // back. The map holds its own copy, which leaves the original free to be moved.
        auto [it, inserted] = m_ids.try_emplace(*key, static_cast<std::uint32_t>(m_keys.size()));
        if (inserted) m_keys.push_back(std::move(*key));
        return it->second;
    }

private:
    std::vector<std::string>& m_keys;
    std::unordered_map<std::string, std::uint32_t> m_ids;
};

std::vector<std::uint32_t> normalize_column(const reading::Table& t, std::size_t col, KeyDictionary& dict,
                                            const common::ProgressState* progress) {
    // Marks a text or value not yet normalised. It must differ from kNoKey, which is a valid
    // cached result for a text of blanks only.
    constexpr std::uint32_t kUnset = kNoKey - 1;
    const reading::Column& c = t.column(col);
    // Starts at kNoKey, so empty cells need no work below.
    std::vector<std::uint32_t> out(c.size(), kNoKey);
    // A key column repeats the same few thousand codes: each distinct text
    // (by pool id) and each distinct other value is normalised once.
    std::vector<std::uint32_t> by_text(t.pool().size(), kUnset);
    std::unordered_map<reading::CellKey, std::uint32_t, reading::CellKeyHash> by_value;
    for (std::size_t r = 0; r < c.size(); ++r) {
        if (r % kCancelCheckRows == 0) check_cancel(progress);
        switch (c.type(r)) {
            case reading::CellType::Empty:
                break;
            case reading::CellType::Text: {
                std::uint32_t& id = by_text[c.text_id(r)];
                if (id == kUnset) id = dict.id_of(normalize_key_text(t.text(r, col)));
                out[r] = id;
                break;
            }
            default: {
                // One lookup both finds and reserves the entry; id_of does not touch by_value, so
                // the iterator stays valid for the assignment.
                auto [it, inserted] = by_value.try_emplace(cell_key(t, r, col), kUnset);
                if (inserted) it->second = dict.id_of(normalize_key_text(join_text_form(t, r, col)));
                out[r] = it->second;
                break;
            }
        }
    }
    return out;
}

// Marks by id the keys that occur in one table; repeated rows set the same flag, so callers count
// distinct keys.
std::vector<bool> present(const std::vector<std::uint32_t>& ids, std::size_t key_count) {
    std::vector<bool> seen(key_count, false);
    for (std::uint32_t id : ids)
        if (id != kNoKey) seen[id] = true;
    return seen;
}

}  // namespace

// normalize_column and robust_normalize both convert non-text cells here, so a value gets one
// spelling on either route.
std::string join_text_form(const reading::Table& table, std::size_t row, std::size_t col) {
    return cell_text(table, row, col, false);
}

std::optional<std::string> normalize_key_text(std::string_view text_form) {
    const std::string_view trimmed = reading::trim_blanks(text_form);
    if (trimmed.empty()) return std::nullopt;
    const std::string upper = reading::to_upper_utf8(trimmed);
    std::size_t end = upper.size();
    // Lets a whole number stored as a decimal match its plain form: 007.0 becomes 7. Just one
    // exact ".0" is dropped, so 5.00 stays 5.00.
    if (end >= 2 && upper.compare(end - 2, 2, ".0") == 0) end -= 2;
    std::size_t begin = 0;
    while (begin < end && upper[begin] == '0') ++begin;
    // A key of zeros alone, such as 000 or 0.0, becomes 0 rather than an empty text.
    if (begin == end) return std::string(1, '0');
    return upper.substr(begin, end - begin);
}

std::optional<std::string> robust_normalize(const reading::Table& table, std::size_t row, std::size_t col) {
    if (table.is_empty(row, col)) return std::nullopt;
    if (table.type(row, col) == reading::CellType::Text) return normalize_key_text(table.text(row, col));
    return normalize_key_text(join_text_form(table, row, col));
}

KeyColumns normalize_key_columns(const reading::Table& t1, std::size_t col1, const reading::Table* t2,
                                 std::size_t col2, const common::ProgressState* progress) {
    KeyColumns out;
    KeyDictionary dict(out.keys);
    out.t1 = normalize_column(t1, col1, dict, progress);
    // The same dictionary serves both tables; separate ones would give ids that cannot be
    // compared.
    if (t2) out.t2 = normalize_column(*t2, col2, dict, progress);
    return out;
}

KeyReport key_report(const KeyColumns& keys) {
    KeyReport report;
    JoinStatistics& s = report.statistics;
    s.total_rows_t1 = keys.t1.size();
    s.total_rows_t2 = keys.t2.size();
    const std::vector<bool> in1 = present(keys.t1, keys.keys.size());
    const std::vector<bool> in2 = present(keys.t2, keys.keys.size());
    for (std::size_t id = 0; id < keys.keys.size(); ++id) {
        // Totals count distinct keys, not rows: ids 0, 0, 1 in Table 1 and 1, 2 in Table 2 give
        // totals of 2 and 2, one match, and one key on each side alone.
        s.total_t1 += in1[id] ? 1 : 0;
        s.total_t2 += in2[id] ? 1 : 0;
        if (in1[id] && in2[id]) ++s.matches;
        if (in1[id] && !in2[id]) report.only_t1.push_back(keys.keys[id]);
        if (in2[id] && !in1[id]) report.only_t2.push_back(keys.keys[id]);
    }
    // Byte order of UTF-8 is character-code order.
    std::sort(report.only_t1.begin(), report.only_t1.end());
    std::sort(report.only_t2.begin(), report.only_t2.end());
    s.only_t1 = report.only_t1.size();
    s.only_t2 = report.only_t2.size();
    return report;
}

std::size_t unmatched_t1_key_count(const KeyColumns& keys) {
    const std::vector<bool> in1 = present(keys.t1, keys.keys.size());
    const std::vector<bool> in2 = present(keys.t2, keys.keys.size());
    std::size_t n = 0;
    for (std::size_t id = 0; id < keys.keys.size(); ++id) n += in1[id] && !in2[id] ? 1 : 0;
    return n;
}

std::vector<JoinedColumn> joined_columns(const std::vector<std::string>& columns1,
                                         const std::vector<std::string>& columns2, std::size_t key1,
                                         std::size_t key2) {
    std::vector<JoinedColumn> out;
    for (std::size_t c = 0; c < columns1.size(); ++c) out.push_back({columns1[c], 1, c});
    const bool same_key_name =
        key1 < columns1.size() && key2 < columns2.size() && columns1[key1] == columns2[key2];
    for (std::size_t c = 0; c < columns2.size(); ++c) {
        // Equal key names share the one column from Table 1; with different names both key columns
        // stay.
        if (c == key2 && same_key_name) continue;
        // Code, Name joined to Code, Name on Code gives Code, Name, Name_T2.
        const bool clash = std::find(columns1.begin(), columns1.end(), columns2[c]) != columns1.end();
        out.push_back({clash ? columns2[c] + "_T2" : columns2[c], 2, c});
    }
    return out;
}

JoinedRows join_rows(const KeyColumns& keys, bool keep_unmatched, std::size_t limit,
                     const common::ProgressState* progress) {
    // Table 2 rows grouped by key id, each group in file order.
    const std::size_t n_keys = keys.keys.size();
    // Counts are stored one place ahead, so that the running sum turns them into group starts:
    // Table 2 ids 0, 1, 0 give 0, 2, 1, then 0, 2, 3, and partners becomes 0, 2, 1.
    std::vector<std::uint32_t> start(n_keys + 1, 0);
    for (std::uint32_t id : keys.t2)
        if (id != kNoKey) ++start[id + 1];
    for (std::size_t k = 0; k < n_keys; ++k) start[k + 1] += start[k];
    std::vector<std::uint32_t> partners(start[n_keys]);
    {
        // A separate write position per group, because start must stay intact for the lookups
        // below.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t r = 0; r < keys.t2.size(); ++r)
            if (keys.t2[r] != kNoKey) partners[next[keys.t2[r]]++] = static_cast<std::uint32_t>(r);
    }
    const auto partner_count = [&](std::uint32_t id) -> std::size_t {
        return id == kNoKey ? 0 : start[id + 1] - start[id];
    };

    std::size_t total = 0;
    for (std::uint32_t id : keys.t1) {
        const std::size_t n = partner_count(id);
        total += n ? n : (keep_unmatched ? 1 : 0);
    }
    // Checked before the pairs are reserved. A small limit, as for the preview, passes even when
    // the full join would be too large.
    if (total > kMaxJoinedRows && limit > kMaxJoinedRows)
        throw JoinTooLargeError("il collegamento darebbe " + std::to_string(total) +
                                " righe, troppe da elaborare: scegliere chiavi che si ripetano meno");
    // Now the exact number of pairs to produce; the loops below stop there, even in the middle of
    // a key's partners.
    total = std::min(total, limit);

    JoinedRows out;
    out.left.reserve(total);
    out.right.reserve(total);
    for (std::size_t r = 0; r < keys.t1.size() && out.size() < total; ++r) {
        if (r % kCancelCheckRows == 0) check_cancel(progress);
        const std::uint32_t id = keys.t1[r];
        const std::size_t n = partner_count(id);
        if (n == 0) {
            if (!keep_unmatched) continue;
            out.left.push_back(static_cast<std::uint32_t>(r));
            out.right.push_back(kNoRow);
            continue;
        }
        for (std::size_t p = start[id]; p < start[id + 1] && out.size() < total; ++p) {
            out.left.push_back(static_cast<std::uint32_t>(r));
            out.right.push_back(partners[p]);
        }
    }
    return out;
}

reading::Table joined_preview(const reading::Table& t1, const reading::Table& t2, std::size_t key1,
                              std::size_t key2, const KeyColumns& keys, std::size_t rows) {
    const std::vector<JoinedColumn> columns =
        joined_columns(t1.column_names(), t2.column_names(), key1, key2);
    // Unmatched Table 1 rows are kept, so the preview shows them with their Table 2 cells left
    // empty.
    const JoinedRows pairs = join_rows(keys, true, rows);
    reading::Table out;
    for (const auto& c : columns) out.add_column(c.name);
    out.resize_rows(pairs.size());
    for (std::size_t r = 0; r < pairs.size(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const JoinedColumn& jc = columns[c];
            const bool left = jc.table == 1;
            const std::uint32_t src = left ? pairs.left[r] : pairs.right[r];
            if (src == kNoRow) continue;
            const bool is_key = left ? jc.col == key1 : jc.col == key2;
            if (is_key) {
                const std::uint32_t id = left ? keys.t1[src] : keys.t2[src];
                // Key cells show the normalised text, not the value as read; a row without a key
                // leaves the cell empty.
                if (id != kNoKey) out.set_text(r, c, keys.keys[id]);
                continue;
            }
            out.set_value(r, c, (left ? t1 : t2).value(src, jc.col));
        }
    }
    return out;
}

}  // namespace orva::preparation
