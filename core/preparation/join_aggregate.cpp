/*
 * Groups the rows of one table, or of two joined tables, and computes one row of aggregates per
 * group. consolidate() drives it: a WorkingTable finds the source cells behind each column name,
 * and sum and extreme columns are first replaced by typed copies. Only then are the grouping
 * columns coded and the rows sorted into groups, because codes refer to the cells they were made
 * from. Each aggregate then walks the groups' row lists, and the finished columns are written to
 * the output table.
 */
#include "core/preparation/join_aggregate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <numeric>
#include <unordered_map>

#include "core/common/decimal_text.h"
#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"
#include "core/reading/safe_sort.h"

namespace orva::preparation {

namespace {

// 65536 rows between cancel checks, so that long loops can be stopped without paying for a check
// on every row.
constexpr std::size_t kCheckRows = 1 << 16;
constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

void tick(std::size_t i, const common::ProgressState* progress) {
    if (i % kCheckRows == 0) check_cancel(progress);
}

// Matches anywhere in the name and in either case, so "Data nascita" counts, and so does "Update".
bool date_named(const std::string& name) {
    const std::string lower = reading::to_lower_utf8(name);
    return lower.find("data") != std::string::npos || lower.find("date") != std::string::npos;
}

// Where the cells of one working column come from: a column of a table (as
// read, or a converted copy) whose rows are taken from the Table 1 or the
// Table 2 side of the row pairs.
struct Source {
    // Points into t1, the join's second table or m_owned; the Source itself owns nothing.
    const reading::Table* table = nullptr;
    std::size_t col = 0;
    bool right = false;
    // A key column of the join: holds the normalised keys, built when first used.
    bool normalised_key = false;
};

// Joined rows exist only as pairs of row numbers: a cell is read by taking the working row's entry
// in side(s.right) and looking that row up in s.table. A column can therefore be converted by
// pointing its Source at another table, provided that table has the same rows in the same order.
// The input tables and the join are held by address and must outlive this object.
class WorkingTable {
public:
    WorkingTable(const reading::Table& t1, const std::optional<JoinInput>& join,
                 const common::ProgressState* progress)
        : m_join(join) {
        if (!join) {
            for (std::size_t c = 0; c < t1.column_count(); ++c)
                add(t1.column(c).name(), {&t1, c, false, false});
            // Without a join each working row is the row of the same number in t1. The right side
            // is not filled, which works because no source is marked right.
            m_pairs.left.resize(t1.row_count());
            std::iota(m_pairs.left.begin(), m_pairs.left.end(), 0u);
            return;
        }
        for (const JoinedColumn& jc :
             joined_columns(t1.column_names(), join->t2.column_names(), join->key1, join->key2)) {
            const bool right = jc.table == 2;
            const bool key = right ? jc.col == join->key2 : jc.col == join->key1;
            add(jc.name, {right ? &join->t2 : &t1, jc.col, right, key});
        }
        m_pairs =
            join_rows(join->keys, join->keep_unmatched, std::numeric_limits<std::size_t>::max(), progress);
    }

    std::size_t rows() const { return m_pairs.size(); }
    const std::vector<std::uint32_t>& side(bool right) const { return right ? m_pairs.right : m_pairs.left; }

    // The working column named `name` (the first of that name).
    Source& column(const std::string& name) {
        const auto it = std::find(m_names.begin(), m_names.end(), name);
        if (it == m_names.end())
            throw JoinAggregateError("la colonna '" + name + "' non è presente nella tabella di lavoro");
        Source& s = m_sources[static_cast<std::size_t>(it - m_names.begin())];
        if (s.normalised_key) {
            const KeyColumns& k = m_join->keys;
            // The column now shows the normalised join key instead of the raw cell, so cells that
            // were joined as equal also group as equal. Clearing the flag keeps later calls from
            // building the table again and from undoing a type conversion made since.
            s = {&own(key_table(s.right ? k.t2 : k.t1, k.keys)), 0, s.right, false};
        }
        return s;
    }

    // How many times each row of the source table appears in the working table.
    const std::vector<std::uint32_t>& weights(const Source& s) {
        std::optional<std::vector<std::uint32_t>>& w = m_weights[s.right ? 1 : 0];
        if (!w) {
            // The counts are cached per side, not per column: converted copies keep the row count
            // and order of their source, so one vector fits every column of that side. A Table 1
            // row paired with three Table 2 rows gets 3, and a row in no pair gets 0.
            w.emplace(s.table->row_count(), 0);
            for (std::uint32_t r : side(s.right))
                if (r != kNoRow) ++(*w)[r];
        }
        return *w;
    }

    // Keeps a converted table alive as long as the working table. The returned reference stays
    // valid as more are added, because a deque does not move its elements when it grows at the
    // end.
    reading::Table& own(reading::Table t) { return m_owned.emplace_back(std::move(t)); }

private:
    void add(std::string name, Source s) {
        m_names.push_back(std::move(name));
        m_sources.push_back(s);
    }

    static reading::Table key_table(const std::vector<std::uint32_t>& ids,
                                    const std::vector<std::string>& keys) {
        reading::Table t;
        t.add_column("key");
        t.resize_rows(ids.size());
        // Maps each key number to its text in this table's pool, filled at first use, so a key
        // shared by many rows is interned once. Rows without a key stay empty and thus fall out of
        // grouping.
        std::vector<std::uint32_t> text_id(keys.size(), kNoKey);
        for (std::size_t r = 0; r < ids.size(); ++r) {
            const std::uint32_t id = ids[r];
            if (id == kNoKey) continue;
            if (text_id[id] == kNoKey) text_id[id] = t.pool().intern(keys[id]);
            t.set_text_id(r, 0, text_id[id]);
        }
        return t;
    }

    const std::optional<JoinInput>& m_join;
    std::vector<std::string> m_names;
    std::vector<Source> m_sources;
    JoinedRows m_pairs;
    std::deque<reading::Table> m_owned;
    std::optional<std::vector<std::uint32_t>> m_weights[2];
};

// ------------------------------------------------------------ conversions

reading::Table one_column(std::size_t rows) {
    reading::Table t;
    t.add_column("value");
    t.resize_rows(rows);
    return t;
}

// Text goes through read_plain_number; dates, empty cells and other kinds give nothing, so real
// dates never count towards a numeric column.
std::optional<double> number_of(const reading::Table& t, std::size_t r, std::size_t c) {
    switch (t.type(r, c)) {
        case reading::CellType::Number:
            return t.number(r, c);
        case reading::CellType::Text:
            return read_plain_number(t.text(r, c));
        default:
            return std::nullopt;
    }
}

// Every cell as a number; the others empty.
reading::Table to_numbers(const Source& s, const common::ProgressState* progress) {
    reading::Table out = one_column(s.table->row_count());
    for (std::size_t r = 0; r < out.row_count(); ++r) {
        tick(r, progress);
        if (const auto v = number_of(*s.table, r, s.col)) out.set_number(r, 0, *v);
    }
    return out;
}

// The reader is built for the column once and then asked row by row; a cell it cannot read as a
// date stays empty.
reading::Table to_dates(const Source& s, const common::ProgressState* progress) {
    reading::Table out = one_column(s.table->row_count());
    reading::DateColumnReader read(*s.table, s.col);
    for (std::size_t r = 0; r < out.row_count(); ++r) {
        tick(r, progress);
        if (const auto d = read(r)) out.set_datetime(r, 0, *d);
    }
    return out;
}

// Text is copied unchanged and other filled cells take their join_text_form, so a mixed column
// ends up with one kind of cell. Empty cells stay empty rather than becoming empty text.
reading::Table to_texts(const Source& s, const common::ProgressState* progress) {
    reading::Table out = one_column(s.table->row_count());
    for (std::size_t r = 0; r < out.row_count(); ++r) {
        tick(r, progress);
        if (s.table->type(r, s.col) == reading::CellType::Text)
            out.set_text(r, 0, s.table->text(r, s.col));
        else if (!s.table->is_empty(r, s.col))
            out.set_text(r, 0, join_text_form(*s.table, r, s.col));
    }
    return out;
}

// The type an extremes column needs, as its cells in the working table
// allow (each source row counted as often as it appears).
void type_extremes_column(WorkingTable& wt, Source& s, const std::string& name,
                          const common::ProgressState* progress) {
    const std::vector<std::uint32_t>& w = wt.weights(s);
    const reading::Table& t = *s.table;
    std::uint64_t n = 0;
    bool all_dates = true;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        // Rows that appear in no pair have weight 0 and must not influence the type, since their
        // cells reach no group.
        if (w[r] == 0 || t.is_empty(r, s.col)) continue;
        n += w[r];
        all_dates = all_dates && t.type(r, s.col) == reading::CellType::DateTime;
    }
    // Real dates throughout need no copy. The n > 0 test matters because all_dates is still true
    // for a column with no filled cells.
    if (n > 0 && all_dates) return;

    const auto readable_dates = [&] {
        std::uint64_t k = 0;
        reading::DateColumnReader read(t, s.col);
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            tick(r, progress);
            if (w[r] != 0 && read(r)) k += w[r];
        }
        return k;
    };
    const auto readable_numbers = [&] {
        std::uint64_t k = 0;
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            tick(r, progress);
            if (w[r] != 0 && number_of(t, r, s.col)) k += w[r];
        }
        return k;
    };
    const auto replace = [&](reading::Table converted) {
        s = {&wt.own(std::move(converted)), 0, s.right, false};
    };

    const bool named_as_date = date_named(name);
    if (n > 0) {
        // Whole-number products stand in for fractions: with n = 10, a column named as a date
        // needs 5 readable dates, while numbers need 8, as do dates under another name. A date
        // name is tried as dates before numbers. Cells that do not convert become empty, so up to
        // half of a date-named column can drop out of the extremes.
        if (named_as_date && 2 * readable_dates() >= n) return replace(to_dates(s, progress));
        if (5 * readable_numbers() >= 4 * n) return replace(to_numbers(s, progress));
        if (!named_as_date && 5 * readable_dates() >= 4 * n) return replace(to_dates(s, progress));
    }
    // Reached by mixed columns and also by columns with no filled cells. Whichever way this
    // function ends, the filled cells in use are of one kind, so the extremes compare like with
    // like.
    replace(to_texts(s, progress));
}

// ------------------------------------------------------------ identities

// The distinct values of a source column: a code per row (0 for an empty
// cell, equal codes for equal values), the first row of each code, and each
// code's place in ascending value order.
struct ValueCodes {
    std::vector<std::uint32_t> code;       // per source row
    std::vector<std::uint32_t> first_row;  // per code (index 0 unused)
    std::vector<std::uint32_t> rank;       // per code
};

// Codes start at 1 and follow first appearance, while ranks follow value order. Cells b, empty, a,
// b give codes 1, 0, 2, 1 and first_row 0, 0, 2; if a sorts before b, rank[2] is 0 and rank[1] is
// 1.
ValueCodes value_codes(const Source& s, const common::ProgressState* progress) {
    const reading::Table& t = *s.table;
    ValueCodes v;
    v.code.assign(t.row_count(), 0);
    v.first_row.push_back(0);
    std::unordered_map<reading::CellKey, std::uint32_t, reading::CellKeyHash> ids;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        tick(r, progress);
        if (t.is_empty(r, s.col)) continue;
        // The new code is the current length of first_row, so the row pushed next lands at exactly
        // that index. The placeholder at index 0 keeps code 0 free for empty cells.
        auto [it, inserted] =
            ids.try_emplace(cell_key(t, r, s.col), static_cast<std::uint32_t>(v.first_row.size()));
        if (inserted) v.first_row.push_back(static_cast<std::uint32_t>(r));
        v.code[r] = it->second;
    }
    std::vector<std::uint32_t> order(v.first_row.size() - 1);
    std::iota(order.begin(), order.end(), 1u);
    // One representative row per code is compared, so repeated values cost no extra comparisons.
    // Later steps can then compare integer ranks instead of cells.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return mixed_kind_less(t, v.first_row[a], v.first_row[b], s.col);
    });
    // rank[0] stays 0, the same number as the lowest value's rank, so callers must rule out code 0
    // before they compare ranks.
    v.rank.assign(v.first_row.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) v.rank[order[i]] = static_cast<std::uint32_t>(i);
    return v;
}

// Code of working row r of a column.
inline std::uint32_t code_at(const ValueCodes& v, const std::vector<std::uint32_t>& side, std::size_t r) {
    // An unmatched row has no source cell on this side and is treated like an empty cell; kNoRow
    // must not be used as an index.
    const std::uint32_t src = side[r];
    return src == kNoRow ? 0 : v.code[src];
}

// ------------------------------------------------------------ grouping

struct Groups {
    std::vector<std::uint32_t> first;  // working row of each group's first row, in group order
    std::vector<std::size_t> start;    // group g's rows are rows[start[g] .. start[g + 1])
    std::vector<std::uint32_t> rows;   // working rows, group by group, each group in row order
    std::size_t size() const { return first.size(); }
};

struct GroupingColumn {
    // Points into the working table's column list, so it follows later changes to that column; the
    // codes fit only the table they were computed from.
    const Source* source;
    ValueCodes codes;
};

// Splits the rows column by column, renumbers the groups by value, then lays out their rows by
// counting. Needs at least one grouping column, which consolidate() ensures. A row with an empty
// cell in any grouping column belongs to no group.
Groups group_rows(const WorkingTable& wt, const std::vector<GroupingColumn>& by,
                  const common::ProgressState* progress) {
    const std::size_t n = wt.rows();
    std::vector<std::uint32_t> gid(n, kNoGroup);
    std::vector<std::uint32_t> first;
    {
        // First column: a dense table from code to group.
        const GroupingColumn& g0 = by[0];
        const auto& side = wt.side(g0.source->right);
        std::vector<std::uint32_t> dense(g0.codes.first_row.size(), kNoGroup);
        for (std::size_t r = 0; r < n; ++r) {
            tick(r, progress);
            const std::uint32_t c = code_at(g0.codes, side, r);
            if (c == 0) continue;
            if (dense[c] == kNoGroup) {
                dense[c] = static_cast<std::uint32_t>(first.size());
                first.push_back(static_cast<std::uint32_t>(r));
            }
            gid[r] = dense[c];
        }
    }
    for (std::size_t k = 1; k < by.size(); ++k) {
        // Each further column splits the groups so far.
        const auto& side = wt.side(by[k].source->right);
        std::unordered_map<std::uint64_t, std::uint32_t> combined;
        std::vector<std::uint32_t> next_first;
        for (std::size_t r = 0; r < n; ++r) {
            tick(r, progress);
            if (gid[r] == kNoGroup) continue;
            const std::uint32_t c = code_at(by[k].codes, side, r);
            if (c == 0) {
                gid[r] = kNoGroup;
                continue;
            }
            // The group so far goes in the high 32 bits and this column's code in the low 32, so
            // no two combinations share a key: group 2 with code 5 becomes 2 * 2^32 + 5.
            const std::uint64_t key = (std::uint64_t(gid[r]) << 32) | c;
            auto [it, inserted] = combined.try_emplace(key, static_cast<std::uint32_t>(next_first.size()));
            if (inserted) next_first.push_back(static_cast<std::uint32_t>(r));
            // Overwrites the old group id, which is not needed again because each row is visited
            // once per pass. New ids start from 0 in each pass.
            gid[r] = it->second;
        }
        // A group whose rows are all empty in this column has no entry in next_first, so no group
        // without rows survives.
        first = std::move(next_first);
    }

    // Groups in ascending order of their values, column by column.
    std::vector<std::uint32_t> order(first.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (const GroupingColumn& g : by) {
            const auto& side = wt.side(g.source->right);
            // The first row can stand for its group because the group's rows share the same codes,
            // none of them 0. Two groups differ in at least one column, and their ranks differ
            // there, so the order is fully determined.
            const std::uint32_t ra = g.codes.rank[code_at(g.codes, side, first[a])];
            const std::uint32_t rb = g.codes.rank[code_at(g.codes, side, first[b])];
            if (ra != rb) return ra < rb;
        }
        return false;
    });
    // order lists old group ids by position; place is the inverse, from old id to new position. If
    // order is 2, 0, 1, then place is 1, 2, 0.
    std::vector<std::uint32_t> place(first.size());
    for (std::size_t i = 0; i < order.size(); ++i) place[order[i]] = static_cast<std::uint32_t>(i);

    Groups out;
    out.first.resize(first.size());
    for (std::size_t g = 0; g < first.size(); ++g) out.first[place[g]] = first[g];
    // Each count goes one slot to the right, so that the running total turns counts into offsets:
    // groups of 2 and 3 rows give 0, 2, 3 and then 0, 2, 5.
    out.start.assign(first.size() + 1, 0);
    for (std::size_t r = 0; r < n; ++r)
        if (gid[r] != kNoGroup) ++out.start[place[gid[r]] + 1];
    for (std::size_t g = 0; g < first.size(); ++g) out.start[g + 1] += out.start[g];
    out.rows.resize(out.start.back());
    // A separate write position per group, because start itself must survive. Walking the rows
    // upwards keeps each group in row order, which also decides the order of the value lists.
    std::vector<std::size_t> next(out.start.begin(), out.start.end() - 1);
    for (std::size_t r = 0; r < n; ++r)
        if (gid[r] != kNoGroup) out.rows[next[place[gid[r]]]++] = static_cast<std::uint32_t>(r);
    return out;
}

// ------------------------------------------------------------ aggregates

struct ResultColumn {
    std::string name;
    std::vector<reading::Value> values;  // one per group
    // Set for grouping and extreme columns, whose name alone can earn them a date format; sums,
    // counts and lists leave it false.
    bool extreme_or_group = false;
};

ResultColumn extreme(const WorkingTable& wt, const Source& s, const ValueCodes& v, const Groups& g,
                     bool maximum, const std::string& name) {
    ResultColumn out{name + "_" + aggregate_suffix(maximum ? AggregateOp::Maximum : AggregateOp::Minimum),
                     std::vector<reading::Value>(g.size()), true};
    const auto& side = wt.side(s.right);
    for (std::size_t k = 0; k < g.size(); ++k) {
        // Code 0 means nothing found yet, which works because empty cells are skipped below. A
        // group without values keeps its default Value.
        std::uint32_t best = 0;
        for (std::size_t i = g.start[k]; i < g.start[k + 1]; ++i) {
            const std::uint32_t c = code_at(v, side, g.rows[i]);
            if (c == 0) continue;
            if (best == 0 || (maximum ? v.rank[c] > v.rank[best] : v.rank[c] < v.rank[best])) best = c;
        }
        // Goes back from the winning code to a cell of the column, so the result keeps that cell's
        // type.
        if (best != 0) out.values[k] = s.table->value(v.first_row[best], s.col);
    }
    return out;
}

ResultColumn sum(const WorkingTable& wt, const Source& s, const Groups& g, const std::string& name) {
    ResultColumn out{name + "_" + aggregate_suffix(AggregateOp::Sum), std::vector<reading::Value>(g.size()),
                     false};
    const auto& side = wt.side(s.right);
    const reading::Table& t = *s.table;
    for (std::size_t k = 0; k < g.size(); ++k) {
        // Compensated summation, so that long groups of decimals add up as
        // exactly as their count allows.
        double total = 0, compensation = 0;
        for (std::size_t i = g.start[k]; i < g.start[k + 1]; ++i) {
            const std::uint32_t src = side[g.rows[i]];
            if (src == kNoRow || t.type(src, s.col) != reading::CellType::Number) continue;
            const double y = t.number(src, s.col) - compensation;
            const double next = total + y;
            // Holds the rounding error of this addition, to be taken off the next cell. With 1e16,
            // 1, 1 the first 1 is lost and leaves -1, so the next step adds 2 and the total ends
            // at 1e16 + 2, where plain addition would stay at 1e16.
            compensation = (next - total) - y;
            // An infinite cell makes the line above compute infinity minus infinity, which is NaN;
            // without the reset that NaN would enter the total with the next number.
            if (std::isnan(compensation)) compensation = 0;
            total = next;
        }
        // A group with no numbers sums to 0, not to an empty cell.
        out.values[k] = reading::Value::num(total);
    }
    return out;
}

// Distinct counts and the value list, which share the walk over each group.
void distinct_values(const WorkingTable& wt, const Source& s, const ValueCodes& v, const Groups& g,
                     ResultColumn* count, ResultColumn* list) {
    const auto& side = wt.side(s.right);
    // Remembers for each code the last group that met it, so nothing has to be cleared between
    // groups: a code marked 3 is new again when group 4 begins.
    std::vector<std::uint32_t> seen_in(v.first_row.size(), kNoGroup);
    // Each code's text is built when a list first needs it and reused by later groups.
    std::vector<std::optional<std::string>> text(list ? v.first_row.size() : 0);
    for (std::size_t k = 0; k < g.size(); ++k) {
        std::size_t distinct = 0;
        std::string joined;
        for (std::size_t i = g.start[k]; i < g.start[k + 1]; ++i) {
            const std::uint32_t c = code_at(v, side, g.rows[i]);
            if (c == 0 || seen_in[c] == k) continue;
            seen_in[c] = static_cast<std::uint32_t>(k);
            ++distinct;
            if (!list) continue;
            if (!text[c]) text[c] = join_text_form(*s.table, v.first_row[c], s.col);
            if (distinct > 1) joined += ", ";
            joined += *text[c];
        }
        // A group without values gets the count 0, while its list cell is left at the default
        // Value.
        if (count) count->values[k] = reading::Value::num(static_cast<double>(distinct));
        if (list && distinct > 0) list->values[k] = reading::Value::str(std::move(joined));
    }
}

}  // namespace

// These endings become part of the output column names, as in "Importo_SOMMA".
const char* aggregate_suffix(AggregateOp op) {
    switch (op) {
        case AggregateOp::Maximum:
            return "MAX";
        case AggregateOp::Minimum:
            return "MIN";
        case AggregateOp::Sum:
            return "SOMMA";
        case AggregateOp::DistinctCount:
            return "CONTEGGIO_UNICI";
        case AggregateOp::DetailCount:
            return "CONTEGGIO_VALORI";
        case AggregateOp::DetailList:
            return "ELENCO_VALORI";
    }
    return "";
}

// Collects the operations by column, with columns in order of first mention, and the output
// columns follow that order. Extremes A and B with both flags set and a sum on B give A: maximum,
// minimum, then B: maximum, minimum, sum.
std::vector<PlanEntry> aggregation_plan(const AggregationSelection& selection) {
    std::vector<PlanEntry> plan;
    const auto add_to_agg = [&](const std::vector<std::string>& columns, AggregateOp op) {
        for (const auto& c : columns) {
            auto it =
                std::find_if(plan.begin(), plan.end(), [&](const PlanEntry& e) { return e.column == c; });
            if (it == plan.end()) it = plan.insert(plan.end(), PlanEntry{c, {}});
            it->ops.push_back(op);
        }
    };
    if (selection.maximum) add_to_agg(selection.extremes, AggregateOp::Maximum);
    if (selection.minimum) add_to_agg(selection.extremes, AggregateOp::Minimum);
    add_to_agg(selection.sum, AggregateOp::Sum);
    add_to_agg(selection.distinct, AggregateOp::DistinctCount);
    // The count must be added just before the list: consolidate() computes the two in one walk
    // when they are neighbours.
    add_to_agg(selection.detail, AggregateOp::DetailCount);
    add_to_agg(selection.detail, AggregateOp::DetailList);
    return plan;
}

bool has_operation(const AggregationSelection& selection) {
    // Listing extremes is not enough: with neither maximum nor minimum set, they add nothing to
    // the plan.
    return !aggregation_plan(selection).empty();
}

std::optional<double> read_plain_number(std::string_view text) {
    const std::string_view s = reading::trim_blanks(text);
    const auto scanned = common::scan_decimal(s);
    if (!scanned) return std::nullopt;
    // Narrower than the shared grammar: digits follow a point ("12." is none) and a number that
    // starts at its point takes no exponent (".5e3" is none). Beyond the range of a double:
    // infinity or zero, as the C library reads it.
    const std::size_t point = s.find('.');
    if (point != std::string_view::npos) {
        const bool digit_after = point + 1 < s.size() && s[point + 1] >= '0' && s[point + 1] <= '9';
        // A sign before the point also counts as starting at the point, so "-.5e3" is refused like
        // ".5e3", while "1.5e3" is read as 1500.
        const bool leading = point == 0 || s[point - 1] < '0' || s[point - 1] > '9';
        if (!digit_after || (leading && s.find_first_of("eE") != std::string_view::npos)) return std::nullopt;
    }
    return scanned->value;
}

ConsolidatedTable consolidate(const reading::Table& t1, const std::optional<JoinInput>& join,
                              const AggregationSelection& selection, const common::ProgressState* progress) {
    if (selection.group.empty()) throw JoinAggregateError("nessun campo di raggruppamento scelto");
    WorkingTable wt(t1, join, progress);

    // Types of the chosen columns: sums first, then extremes in selection order.
    for (const auto& name : selection.sum) {
        // The reference is the working table's own entry, so assigning to it changes the column
        // for every later use. A column that is both summed and grouped by is therefore grouped by
        // its numbers, and rows where it holds no number drop out.
        Source& s = wt.column(name);
        s = {&wt.own(to_numbers(s, progress)), 0, s.right, false};
    }
    for (const auto& name : selection.extremes) type_extremes_column(wt, wt.column(name), name, progress);

    std::vector<GroupingColumn> by;
    for (const auto& name : selection.group) {
        const Source& s = wt.column(name);
        by.push_back({&s, value_codes(s, progress)});
    }
    const Groups groups = group_rows(wt, by, progress);

    std::vector<ResultColumn> columns;
    for (std::size_t k = 0; k < by.size(); ++k) {
        ResultColumn c{selection.group[k], std::vector<reading::Value>(groups.size()), true};
        // The group's first row supplies the value shown. Its entry on this side cannot be kNoRow,
        // since such a row has code 0 and was not grouped.
        const auto& side = wt.side(by[k].source->right);
        for (std::size_t g = 0; g < groups.size(); ++g)
            c.values[g] = by[k].source->table->value(side[groups.first[g]], by[k].source->col);
        columns.push_back(std::move(c));
    }

    for (const PlanEntry& entry : aggregation_plan(selection)) {
        check_cancel(progress);
        const Source& s = wt.column(entry.column);
        // Computed on first demand and shared by this column's operations; a column that is only
        // summed here needs no codes.
        std::optional<ValueCodes> codes;
        const auto codes_of = [&]() -> const ValueCodes& {
            if (!codes) codes = value_codes(s, progress);
            return *codes;
        };
        for (std::size_t i = 0; i < entry.ops.size(); ++i) {
            const AggregateOp op = entry.ops[i];
            const std::string name = entry.column + "_" + aggregate_suffix(op);
            switch (op) {
                case AggregateOp::Maximum:
                case AggregateOp::Minimum:
                    columns.push_back(
                        extreme(wt, s, codes_of(), groups, op == AggregateOp::Maximum, entry.column));
                    break;
                case AggregateOp::Sum:
                    columns.push_back(sum(wt, s, groups, entry.column));
                    break;
                case AggregateOp::DistinctCount:
                case AggregateOp::DetailCount: {
                    ResultColumn count{name, std::vector<reading::Value>(groups.size()), false};
                    // A detail count followed by its list is handled in one call; the ++i below
                    // then skips the list already produced.
                    const bool with_list = i + 1 < entry.ops.size() &&
                                           entry.ops[i + 1] == AggregateOp::DetailList &&
                                           op == AggregateOp::DetailCount;
                    if (!with_list) {
                        distinct_values(wt, s, codes_of(), groups, &count, nullptr);
                        columns.push_back(std::move(count));
                        break;
                    }
                    ResultColumn list{entry.column + "_" + aggregate_suffix(AggregateOp::DetailList),
                                      std::vector<reading::Value>(groups.size()), false};
                    distinct_values(wt, s, codes_of(), groups, &count, &list);
                    columns.push_back(std::move(count));
                    columns.push_back(std::move(list));
                    ++i;
                    break;
                }
                // A list arrives here on its own only if its column is named more than once in
                // detail: named twice, the plan holds count, count, list, list, and only the
                // middle two are paired.
                case AggregateOp::DetailList: {
                    ResultColumn list{name, std::vector<reading::Value>(groups.size()), false};
                    distinct_values(wt, s, codes_of(), groups, nullptr, &list);
                    columns.push_back(std::move(list));
                    break;
                }
            }
        }
    }

    ConsolidatedTable out;
    for (const auto& c : columns) out.table.add_column(c.name);
    out.table.resize_rows(groups.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        bool any_date = false;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const reading::Value& v = columns[c].values[g];
            any_date = any_date || v.type == reading::CellType::DateTime;
            out.table.set_value(g, c, v);
        }
        // One flag is pushed per output column, so both share the same index. A date among the
        // values sets it; for grouping and extreme columns the name alone is enough, even when the
        // cells ended up as text.
        out.date_format.push_back(any_date || (columns[c].extreme_or_group && date_named(columns[c].name)));
    }
    return out;
}

}  // namespace orva::preparation
