/*
 * Collapses the rows of a loaded table that share the same values in the ticked key columns into
 * one row each, with a running id, a fixed operation text, one summed column, maxima of others and
 * a PDD number looked up by drug. The table must first go through prepare_grouper_table, because
 * its normalized names, decimal flags and drug texts are what the later run matches against. The
 * run then checks the inputs, groups, looks up PDD, sorts, and keeps the output columns under
 * fixed names. Bad inputs and processing errors come back as message boxes in the result, while a
 * cancellation travels on as an exception.
 */
#include "core/preparation/record_grouper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/common/decimal_text.h"
#include "core/common/file_name.h"
#include "core/common/text_join.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"
#include "core/reading/safe_sort.h"
#include "core/reading/text_table.h"

namespace orva::preparation {
namespace {

// ---------------------------------------------------------------- texts

constexpr const char* kWarningTitle = "Attenzione";
constexpr const char* kNoTableText = "Devi prima caricare un file Excel.";
constexpr const char* kNoSelectionText = "Seleziona i campi per raggruppamento, massimo e somma.";
constexpr const char* kBadStartText = "L'ID Iniziale ('id') deve essere un numero intero positivo.";
constexpr const char* kEmptyOperText = "ID Operazione ('id_oper') non può essere vuoto.";
constexpr const char* kPddErrorTitle = "Errore PDD";
constexpr const char* kColumnErrorTitle = "Errore Colonna";
constexpr const char* kColumnErrorText =
    "La colonna 'drug_id' non è stata trovata. Assicurati di selezionarla nel Raggruppamento o nel Max.";
constexpr const char* kPddMissingTitle = "Attenzione Mappatura PDD";
constexpr const char* kProcessingErrorTitle = "Errore di Elaborazione";

// Ids are written as numbers: beyond 2^53 consecutive whole numbers are no
// longer distinct doubles, so a start past it would write repeated ids.
constexpr std::string_view kMaxStartDigits = "9007199254740992";

// A failure inside the grouping; what() is Italian and follows
// "Si è verificato un errore durante l'aggregazione/trasformazione:\n".
class GroupingError : public std::runtime_error {
public:
    explicit GroupingError(const std::string& m) : std::runtime_error(m) {}
};

common::UserMessage box(common::MessageKind kind, std::string title, std::string text) {
    return common::UserMessage{kind, std::move(title), std::move(text)};
}

// The stored PDD keys and the drug texts looked up later both pass through here, so the two sides
// meet whatever their case.
std::string lower(std::string_view s) {
    return reading::to_lower_utf8(s);
}

// ---------------------------------------------------------------- PDD entries

// The value of a PDD entry: trimmed, "," read as ".", empty as 0.0; nullopt
// when it is not a decimal number or too large for one (1e999); too small
// reads as zero.
std::optional<double> parse_pdd_entry(std::string_view entry) {
    std::string t(reading::trim_blanks(entry));
    // Every comma becomes a point, so "12,5" is read as 12.5 and "1,234" as 1.234, not as one
    // thousand and more.
    std::replace(t.begin(), t.end(), ',', '.');
    // A blank entry is a valid PDD of zero, so its drug is not reported as missing later.
    if (t.empty()) return 0.0;
    if (t.size() > 4096) return std::nullopt;  // longer than any PDD typed
    const auto scanned = common::scan_decimal(t);
    if (!scanned || scanned->range == common::DecimalRange::Overflow) return std::nullopt;
    return scanned->value;
}

// The start number: an optional sign and ASCII digits, greater than 0.
std::optional<double> parse_start(std::string_view text) {
    const auto number = reading::parse_whole_number_text(text);
    if (!number || number->digits.empty() || number->negative) return std::nullopt;  // zero or below
    // Digit strings of equal length order as text the way they do as numbers, so 9007199254740993
    // is refused by its last digit while 9007199254740992 passes.
    const std::string_view t = number->digits;
    // Compared as digits: past 2^53 the double of the text may round back down to it.
    if (t.size() > kMaxStartDigits.size() || (t.size() == kMaxStartDigits.size() && t > kMaxStartDigits))
        return std::nullopt;
    // The result of from_chars needs no check: the text is at most 16 digits and not above 2^53,
    // which a double holds exactly.
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// ---------------------------------------------------------------- order of cells

// The rank of a kind in the one order; empty cells after every value.
enum : std::uint8_t { kNumberRank = 0, kBoolRank, kDateTimeRank, kTimeRank, kTextRank, kEmptyRank };

// The rank tells which union member is live: number for kNumberRank, whole for the others. Set
// rank and member together. A default key is empty with whole at 0, so two empty keys compare
// equal.
struct OrderKey {
    std::uint8_t rank = kEmptyRank;
    union {
        double number;
        std::int64_t whole;  // truth value, millis, or the text's rank among the column's texts
    };
    OrderKey() : whole(0) {}

    bool empty() const { return rank == kEmptyRank; }
};

// -1, 0, 1. Empty cells compare after every value.
int compare(const OrderKey& a, const OrderKey& b) {
    // Kinds are never mixed by value: the number 500 sorts before the text "12" because rank 0 is
    // below rank 4.
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    // NaN must not get here, since it would compare equal to every number and break the sorts.
    // ColumnCells::keys turns it into an empty key first.
    if (a.rank == kNumberRank) return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    return a.whole < b.whole ? -1 : (b.whole < a.whole ? 1 : 0);
}

// The cells of one column as the grouping sees them: date-like columns read
// as dates, other columns as read. A NaN number counts as empty.
class ColumnCells {
public:
    // A date-like column is converted once, up front, so the accessors only look the result up.
    // Cells that are neither date-time nor text stay unset and count as empty: a plain number in
    // such a column is no date. The object keeps a reference to the table, which must outlive it.
    ColumnCells(const reading::Table& table, std::size_t col, bool as_dates, common::ProgressState* progress)
        : m_table(table), m_col(col), m_as_dates(as_dates) {
        const std::size_t rows = table.row_count();
        if (as_dates) {
            m_dates.resize(rows);
            reading::DateColumnReader read(table, col, reading::DateOrder::DayFirst);
            for (std::size_t r = 0; r < rows; ++r) {
                if (r % 65536 == 0) check_cancel(progress);
                if (table.type(r, col) == reading::CellType::DateTime ||
                    table.type(r, col) == reading::CellType::Text)
                    m_dates[r] = read(r);
            }
        }
    }

    bool as_dates() const { return m_as_dates; }

    // This decides what counts as empty for the whole grouping; value, set_into and keys go
    // through it or follow the same rule, so a NaN or an unreadable date never becomes a key or a
    // maximum.
    reading::CellType type(std::size_t r) const {
        if (m_as_dates) return m_dates[r] ? reading::CellType::DateTime : reading::CellType::Empty;
        const reading::CellType t = m_table.type(r, m_col);
        if (t == reading::CellType::Number && std::isnan(m_table.number(r, m_col)))
            return reading::CellType::Empty;
        return t;
    }

    reading::Value value(std::size_t r) const {
        if (m_as_dates) return m_dates[r] ? reading::Value::datetime(*m_dates[r]) : reading::Value::empty();
        if (type(r) == reading::CellType::Empty) return reading::Value::empty();
        return m_table.value(r, m_col);
    }

    // Copies one cell into another table. Text goes over as characters, because a text id is an
    // index into the source table's own pool and would name something else in the output's pool.
    void set_into(reading::Table& out, std::size_t out_row, std::size_t out_col, std::size_t r) const {
        switch (type(r)) {
            case reading::CellType::Empty:
                out.set_empty(out_row, out_col);
                break;
            case reading::CellType::Text:
                out.set_text(out_row, out_col, m_table.text(r, m_col));
                break;
            default:
                out.set_value(out_row, out_col, value(r));
                break;
        }
    }

    // Reads the raw cell without the date conversion or the NaN test, so call it only for rows
    // where type says Number, as the summing loop does.
    double number(std::size_t r) const { return m_table.number(r, m_col); }

    // The order key of every row.
    std::vector<OrderKey> keys(common::ProgressState* progress) const {
        const std::size_t rows = m_table.row_count();
        // One small key per row, indexed by row number, lets sorting and maximum search compare
        // plain numbers instead of reading cells and texts each time.
        std::vector<OrderKey> out(rows);
        std::vector<std::int64_t> text_rank;
        if (!m_as_dates) text_rank = text_ranks();
        for (std::size_t r = 0; r < rows; ++r) {
            if (r % 65536 == 0) check_cancel(progress);
            OrderKey& k = out[r];
            switch (type(r)) {
                case reading::CellType::Empty:
                    // Nothing to set: a fresh key is already empty.
                    break;
                case reading::CellType::Number:
                    k.rank = kNumberRank;
                    k.number = m_table.number(r, m_col);
                    if (k.number == 0) k.number = 0;  // -0.0 is 0
                    break;
                case reading::CellType::Bool:
                    k.rank = kBoolRank;
                    k.whole = m_table.truth(r, m_col) ? 1 : 0;
                    break;
                case reading::CellType::DateTime:
                    k.rank = kDateTimeRank;
                    k.whole = m_as_dates ? *m_dates[r] : m_table.millis(r, m_col);
                    break;
                case reading::CellType::Time:
                    k.rank = kTimeRank;
                    k.whole = m_table.millis(r, m_col);
                    break;
                case reading::CellType::Text:
                    k.rank = kTextRank;
                    k.whole = text_rank[m_table.column(m_col).text_id(r)];
                    break;
            }
        }
        return out;
    }

private:
    // Rank of every text of the column by code point order (UTF-8 bytes
    // compare in code point order), indexed by pool id.
    std::vector<std::int64_t> text_ranks() const {
        const reading::Column& column = m_table.column(m_col);
        // Indexed by pool id, so it is as large as the pool, which may also hold texts of other
        // columns. Those keep -1 and are never looked up through this column.
        std::vector<std::int64_t> rank(m_table.pool().size(), -1);
        std::vector<std::uint32_t> ids;
        for (std::size_t r = 0; r < column.size(); ++r) {
            if (column.type(r) != reading::CellType::Text) continue;
            const std::uint32_t id = column.text_id(r);
            if (rank[id] == -1) {
                // The 0 only marks the id as seen, so that it is listed once; the real rank is
                // written after the sort.
                rank[id] = 0;
                ids.push_back(id);
            }
        }
        const reading::StringPool& pool = m_table.pool();
        std::sort(ids.begin(), ids.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return pool.get(a) < pool.get(b); });
        // Cells "b", "a", "b" give a rank 0 and b rank 1, so the row keys are 1, 0, 1. Equal texts
        // need to share one pool id: two ids with the same text would get different ranks and
        // split a group.
        for (std::size_t i = 0; i < ids.size(); ++i) rank[ids[i]] = static_cast<std::int64_t>(i);
        return rank;
    }

    const reading::Table& m_table;
    std::size_t m_col;
    bool m_as_dates;
    // Filled only for date-like columns, one entry per row, and left with no entries otherwise, so
    // test m_as_dates before indexing it.
    std::vector<std::optional<reading::Millis>> m_dates;
};

// Sum with a running compensation (Neumaier), so a long column of
// fractions sums to the correctly rounded total in practice.
class CompensatedSum {
public:
    // Adding 1e16, 1 and -1e16 plainly gives 0, as the 1 is lost to rounding. Here the second step
    // stores that 1 in m_compensation, and value returns 1.
    void add(double x) {
        const double t = m_sum + x;
        // The rounding error is recovered by subtracting from the larger operand first, since the
        // low digits that got lost are those of the smaller one.
        if (std::fabs(m_sum) >= std::fabs(x))
            m_compensation += (m_sum - t) + x;
        else
            m_compensation += (x - t) + m_sum;
        m_sum = t;
    }
    double value() const {
        const double v = m_sum + m_compensation;
        // Once the sum overflows to infinity the compensation turns into NaN or an opposite
        // infinity. Returning m_sum then keeps the infinity instead of yielding NaN.
        return std::isfinite(v) ? v : m_sum;
    }

private:
    double m_sum = 0;
    double m_compensation = 0;
};

// ---------------------------------------------------------------- preview

// Whether a column shows as dates in a preview: every non-empty cell a
// date-time, and at least one.
bool is_date_column(const reading::Table& t, std::size_t col) {
    bool any = false;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const reading::CellType type = t.type(r, col);
        if (type == reading::CellType::Empty) continue;
        if (type != reading::CellType::DateTime) return false;
        any = true;
    }
    return any;
}

std::string date_only(reading::Millis ms) {
    const reading::CivilDate d = reading::civil_from_millis(ms);
    char buf[16];
    // Day 3 of month 4 in 2024 prints as 03/04/2024, which takes 11 bytes with its terminator.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    return buf;
}

// The first rows as a text table: date columns as dd/mm/yyyy (empty dates
// empty), the others in the model's text form with the given decimal form.
std::string preview_text(const reading::Table& t, const std::vector<bool>& decimal,
                         const std::vector<bool>& dates) {
    // Only the rows to be shown are copied, so the text layout does not grow with the table. Both
    // flag vectors need an entry for each column of t.
    const std::size_t rows = std::min(t.row_count(), kGrouperPreviewRows);
    reading::Table head;
    std::vector<bool> head_decimal;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        head.add_column(t.column(c).name());
        // Date columns enter the copy as ready-made text, so a decimal form no longer applies to
        // them.
        head_decimal.push_back(!dates[c] && decimal[c]);
    }
    head.resize_rows(rows);
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            if (dates[c]) {
                head.set_text(
                    r, c,
                    t.type(r, c) == reading::CellType::DateTime ? date_only(t.millis(r, c)) : std::string());
            } else if (t.type(r, c) == reading::CellType::Text) {
                head.set_text(r, c, t.text(r, c));
            } else {
                head.set_value(r, c, t.value(r, c));
            }
        }
    }
    return text_table(head, head_decimal);
}

// ---------------------------------------------------------------- grouping

struct Checked {
    // Filled completely only when every check passes; group_rows and the PDD lookup use it without
    // testing again.
    double start = 1;
    std::string oper;
    std::unordered_map<std::string, double> pdd;  // drug text trimmed and lower-cased -> PDD
};

// Checks 1 to 5; the failing box, or the values read.
std::variant<Checked, common::UserMessage> check_inputs(const GrouperTable* loaded, const GrouperInputs& in) {
    // The checks run in a fixed order and the first failure returns, so the user gets one box at a
    // time. A null table is caught here, before anything dereferences it.
    if (!loaded) return box(common::MessageKind::Warning, kWarningTitle, kNoTableText);
    const std::size_t cols = loaded->table.column_count();
    auto any_ticked = [cols](const std::vector<bool>& ticks) {
        // The tick vector may be shorter or longer than the table is wide. Columns without a tick
        // entry count as unticked and surplus ticks are ignored.
        for (std::size_t c = 0; c < std::min(cols, ticks.size()); ++c)
            if (ticks[c]) return true;
        return false;
    };
    // group_rows dereferences in.sum and indexes columns with it unchecked, so both the presence
    // and the range test have to stay here.
    if (!any_ticked(in.group_by) || !any_ticked(in.max) || !in.sum || *in.sum >= cols)
        return box(common::MessageKind::Warning, kWarningTitle, kNoSelectionText);
    Checked out;
    const auto start = parse_start(in.start);
    if (!start) return box(common::MessageKind::Warning, kWarningTitle, kBadStartText);
    out.start = *start;
    out.oper = std::string(reading::trim_blanks(in.oper));
    if (out.oper.empty()) return box(common::MessageKind::Warning, kWarningTitle, kEmptyOperText);
    if (loaded->pdd_drugs) {
        const auto& drugs = *loaded->pdd_drugs;
        for (std::size_t i = 0; i < drugs.size(); ++i) {
            // Entries pair with drugs by position in the list built by prepare_grouper_table. A
            // missing entry takes the default text, which is then parsed like a typed one.
            const std::string entry = i < in.pdd_entries.size() ? in.pdd_entries[i] : kGrouperDefaultPdd;
            const auto v = parse_pdd_entry(entry);
            if (!v)
                return box(common::MessageKind::Error, kPddErrorTitle,
                           "Il valore PDD inserito per '" + drugs[i] + "' non è un numero valido.");
            // Drugs listed as "ABC" and "abc" share the key "abc", so both end up with the PDD of
            // the one listed later.
            out.pdd[lower(reading::trim_blanks(drugs[i]))] = *v;  // the later of two equal keys wins
        }
    }
    return out;
}

// One column of the grouped table and where its cells come from.
struct GroupedColumn {
    std::string name;
    std::optional<std::size_t> source;  // column of the loaded table; none for id, id_oper, pdd
    bool converted = false;             // read as dates
};

// Entry i of columns describes column i of table. Whoever appends a column must extend both, as
// run_record_grouper does for pdd.
struct Grouping {
    reading::Table table;  // id, id_oper, the grouping columns, the aggregated columns
    std::vector<GroupedColumn> columns;
};

// A loaded column with exactly one of these names can still act as a key, but it is not copied to
// the output, where the inserted column takes the name.
bool replaced_by_inserted(std::string_view name) {
    return name == "id" || name == "id_oper" || name == "pdd";
}

// Steps 6 to 9: the date-like columns read as dates, the groups in
// ascending key order, the maximum and the sum, id and id_oper.
Grouping group_rows(const GrouperTable& loaded, const GrouperInputs& in, const Checked& checked,
                    common::ProgressState* progress) {
    const reading::Table& t = loaded.table;
    const std::size_t cols = t.column_count();
    const std::size_t rows = t.row_count();
    auto ticked = [](const std::vector<bool>& v, std::size_t c) { return c < v.size() && v[c]; };

    // The lists are disjoint. A column ticked both as key and as maximum is only a key, and one
    // that is neither ticked nor summed drops out of the result.
    std::vector<std::size_t> group_cols, agg_cols;
    for (std::size_t c = 0; c < cols; ++c) {
        if (ticked(in.group_by, c))
            group_cols.push_back(c);
        else if (ticked(in.max, c) || c == *in.sum)
            agg_cols.push_back(c);
    }
    // A sum column that is a grouping column stays a key.
    const bool summing = std::find(agg_cols.begin(), agg_cols.end(), *in.sum) != agg_cols.end();

    // Columns are converted on first use and then shared, so the key, check and copy steps below
    // do not read the dates twice.
    std::unordered_map<std::size_t, std::unique_ptr<ColumnCells>> cells;
    auto cells_of = [&](std::size_t c) -> const ColumnCells& {
        auto& p = cells[c];
        if (!p) p = std::make_unique<ColumnCells>(t, c, is_date_like_column(t.column(c).name()), progress);
        return *p;
    };

    // The rows that belong to a group, in file order, and their keys.
    std::vector<std::vector<OrderKey>> group_keys;
    // Keys are indexed by table row, not by position in kept, so they stay valid while kept is
    // filtered and reordered.
    for (std::size_t c : group_cols) group_keys.push_back(cells_of(c).keys(progress));
    std::vector<std::size_t> kept;
    kept.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // One empty key cell drops the whole row, which then adds to no sum and no maximum.
        bool complete = true;
        for (const auto& k : group_keys)
            if (k[r].empty()) {
                complete = false;
                break;
            }
        if (complete) kept.push_back(r);
    }

    if (summing) {
        const ColumnCells& sum = cells_of(*in.sum);
        // Only kept rows are tested, so a text in the sum column of a dropped row does not stop
        // the run. Empty cells are allowed and simply add nothing.
        for (std::size_t r : kept) {
            const reading::CellType type = sum.type(r);
            if (type == reading::CellType::Empty || type == reading::CellType::Number) continue;
            throw GroupingError("la colonna da sommare '" + t.column(*in.sum).name() +
                                "' contiene un valore che non è un numero: " + value_text(sum.value(r)));
        }
    }
    check_cancel(progress);

    // Stability keeps rows with equal keys in file order. The first row of a group is therefore
    // its earliest in the file, and that row supplies the key cells.
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
        for (const auto& k : group_keys)
            if (const int c = compare(k[a], k[b])) return c < 0;
        return false;
    });
    check_cancel(progress);
    std::vector<std::size_t> group_start;  // positions in `kept` where a group begins
    // After the sort equal keys are neighbours, so comparing with the previous row is enough. Keys
    // A, A, B start groups at 0 and 2.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bool same = i > 0;
        for (std::size_t g = 0; same && g < group_keys.size(); ++g)
            same = compare(group_keys[g][kept[i]], group_keys[g][kept[i - 1]]) == 0;
        if (!same) group_start.push_back(i);
    }
    const std::size_t groups = group_start.size();
    // The end marker closes the last group: starts 0, 2 become 0, 2, 3, and group i spans
    // group_start[i] up to group_start[i + 1]. It must come after groups is counted. With no kept
    // rows the vector is just 0 and there are no groups.
    group_start.push_back(kept.size());

    Grouping out;
    reading::Table& g = out.table;
    // These two must stay first: below, id and id_oper are written by column number 0 and 1, and
    // the copying loop starts at 2.
    out.columns.push_back({"id", std::nullopt, false});
    out.columns.push_back({"id_oper", std::nullopt, false});
    for (std::size_t c : group_cols)
        if (!replaced_by_inserted(t.column(c).name()))
            out.columns.push_back({t.column(c).name(), c, cells_of(c).as_dates()});
    for (std::size_t c : agg_cols)
        if (!replaced_by_inserted(t.column(c).name()))
            out.columns.push_back({t.column(c).name(), c, cells_of(c).as_dates()});
    for (const auto& c : out.columns) g.add_column(c.name);
    g.resize_rows(groups);

    // The operation text is the same in each row, so it is interned once and only its id is
    // repeated.
    const std::uint32_t oper_id = g.pool().intern(checked.oper);
    for (std::size_t i = 0; i < groups; ++i) {
        // Ids follow key order, not the final row order: a start of 100 with three groups gives
        // 100, 101, 102 before output_order rearranges the rows.
        g.set_number(i, 0, checked.start + static_cast<double>(i));
        g.set_text_id(i, 1, oper_id);
    }
    std::unordered_map<std::size_t, std::vector<OrderKey>> agg_keys;
    for (std::size_t oc = 2; oc < out.columns.size(); ++oc) {
        // From column 2 on a source is set, because pdd, the other column without one, is appended
        // only after this function returns.
        const std::size_t c = *out.columns[oc].source;
        const ColumnCells& src = cells_of(c);
        const bool is_key = std::find(group_cols.begin(), group_cols.end(), c) != group_cols.end();
        // The order of these branches settles double roles: being a key beats being summed, and
        // being summed beats a maximum tick.
        if (is_key) {
            for (std::size_t i = 0; i < groups; ++i) src.set_into(g, i, oc, kept[group_start[i]]);
        } else if (c == *in.sum) {
            for (std::size_t i = 0; i < groups; ++i) {
                // A group whose sum cells are all empty gives 0 rather than an empty cell.
                CompensatedSum s;
                for (std::size_t k = group_start[i]; k < group_start[i + 1]; ++k)
                    if (src.type(kept[k]) == reading::CellType::Number) s.add(src.number(kept[k]));
                g.set_number(i, oc, s.value());
            }
        } else {
            // The maximum uses the same order as the keys, kinds included: a group holding 500 and
            // "abc" yields "abc", since text ranks above numbers.
            const std::vector<OrderKey> keys = src.keys(progress);
            for (std::size_t i = 0; i < groups; ++i) {
                std::optional<std::size_t> best;
                for (std::size_t k = group_start[i]; k < group_start[i + 1]; ++k) {
                    const std::size_t r = kept[k];
                    if (keys[r].empty()) continue;
                    // The strict comparison keeps the earliest row among equal maxima. The row is
                    // remembered, not the key, so the original cell can be copied.
                    if (!best || compare(keys[r], keys[*best]) > 0) best = r;
                }
                // When every cell of the group is empty, nothing is written and the cell stays as
                // resize_rows left it.
                if (best) src.set_into(g, i, oc, *best);
            }
        }
        check_cancel(progress);
    }
    return out;
}

// Step 12: the order of the grouped rows, by code ascending and dos
// descending, empty values last, ties in group order.
std::vector<std::size_t> output_order(const reading::Table& g) {
    // Sorts row numbers rather than rows. If neither column is found, the order stays that of the
    // groups.
    std::vector<std::size_t> order(g.row_count());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto code = find_normalized_column(g, "code");
    const auto dos = find_normalized_column(g, "dos");
    std::vector<OrderKey> code_keys, dos_keys;
    // The cells are read as stored, because group_rows has already converted the date-like
    // columns. The null progress reaches check_cancel through keys, so these passes cannot be
    // cancelled.
    if (code) code_keys = ColumnCells(g, *code, false, nullptr).keys(nullptr);
    if (dos) dos_keys = ColumnCells(g, *dos, false, nullptr).keys(nullptr);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (code) {
            if (const int c = compare(code_keys[a], code_keys[b])) return c < 0;
        }
        if (dos) {
            const OrderKey& x = dos_keys[a];
            const OrderKey& y = dos_keys[b];
            // Empties are settled before the reversed comparison, which would otherwise put them
            // first. Values 3, empty, 5 come out as 5, 3, empty.
            if (x.empty() != y.empty()) return y.empty();
            if (const int c = compare(x, y)) return c > 0;
        }
        return false;
    });
    return order;
}

// Boxes gathered earlier are kept, so a run that fails late returns the PDD warning followed by
// the error.
GrouperResult stop(GrouperResult r, common::UserMessage b) {
    r.boxes.push_back(std::move(b));
    r.stopped = true;
    return r;
}

}  // namespace

// ---------------------------------------------------------------- public

std::optional<std::size_t> find_normalized_column(const std::vector<std::string>& names,
                                                  std::string_view name) {
    // The exact pass goes over all names before any partial match is tried: for "code", the names
    // "barcode", "code" give the second column, not the first.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    const std::string wanted = lower(name);
    // The fallback takes the first name that contains the wanted one in any case, so "Drug_ID_2"
    // answers to "drug_id".
    for (std::size_t i = 0; i < names.size(); ++i)
        if (lower(names[i]).find(wanted) != std::string::npos) return i;
    return std::nullopt;
}

std::optional<std::size_t> find_normalized_column(const reading::Table& table, std::string_view name) {
    return find_normalized_column(table.column_names(), name);
}

bool is_date_like_column(std::string_view name) {
    // The test looks inside the name, not at the cells, so "birthdate" and "update" both count. A
    // match makes the grouping read the whole column as dates.
    const std::string n = lower(name);
    return n.find("date") != std::string::npos || n.find("data") != std::string::npos ||
           n.find("ddn") != std::string::npos;
}

GrouperTable prepare_grouper_table(reading::Table table, common::ProgressState* progress) {
    GrouperTable out;
    // Names are normalized before any lookup below, and t is bound only after the move, so it
    // refers to the table in its final place.
    normalize_columns(table);
    out.table = std::move(table);
    const reading::Table& t = out.table;
    out.missing = find_missing_columns(t, kGrouperRequiredColumns);
    out.decimal.reserve(t.column_count());
    for (std::size_t c = 0; c < t.column_count(); ++c) out.decimal.push_back(column_is_decimal(t, c));
    check_cancel(progress);

    out.drug_column = find_normalized_column(t, "drug_id");
    if (out.drug_column) {
        const std::size_t col = *out.drug_column;
        // Distinct cells can still print alike, such as a number and a text with the same digits.
        // The set merges them so that a drug is listed once.
        std::set<std::string> texts;  // std::string orders by byte, which for UTF-8 is code point order
        for (std::size_t r : distinct_value_rows(t, col)) {
            // NaN counts as empty in the grouping as well, so it is not offered as a drug.
            if (t.type(r, col) == reading::CellType::Number && std::isnan(t.number(r, col))) continue;
            texts.insert(cell_text(t, r, col, out.decimal[col]));
        }
        // An engaged but empty list means the drug column exists without values; an unset one
        // means there is no such column. The order matters, as PDD entries are matched by
        // position.
        out.pdd_drugs.emplace(texts.begin(), texts.end());
    }
    check_cancel(progress);

    std::vector<bool> dates;
    for (std::size_t c = 0; c < t.column_count(); ++c) dates.push_back(is_date_column(t, c));
    out.preview = preview_text(t, out.decimal, dates);
    return out;
}

GrouperTable load_grouper_table(const std::string& path, const reading::ReadOptions& options) {
    return prepare_grouper_table(read_workbook_table(path, options), options.progress);
}

common::UserMessage grouper_load_box(const GrouperTable& loaded) {
    // Missing columns only warn: the table is already prepared and stays usable.
    if (loaded.missing.empty())
        return box(common::MessageKind::Info, "Successo", "tutti i campi obbligatori regolarmente presenti");
    return box(
        common::MessageKind::Warning, "Campi Mancanti",
        "CAMPI MANCANTI: " + common::join(loaded.missing.names, ", ") +
            "\n\nAssicurati che i nomi delle colonne seguano questo schema:\n- id trattamento -> code\n"
            "- data di erogazione -> dos\n- data di nascita -> ddn\n- sesso -> sex\n"
            "- identificativo farmaco -> drug_id\n- milligrammi erogati -> mg");
}

std::string grouper_read_error_text(std::string_view error) {
    return "Impossibile leggere il file:\n" + std::string(error);
}

std::string grouper_file_label(std::string_view path) {
    return "File caricato: " + file_name_of(path, common::PathSeparators::Any);
}

GrouperResult run_record_grouper(const GrouperTable* loaded, const GrouperInputs& inputs,
                                 common::ProgressState* progress) {
    GrouperResult result;
    auto checked = check_inputs(loaded, inputs);
    if (auto* failed = std::get_if<common::UserMessage>(&checked))
        return stop(std::move(result), std::move(*failed));
    const Checked& in = std::get<Checked>(checked);

    try {
        Grouping grouping = group_rows(*loaded, inputs, in, progress);
        reading::Table& g = grouping.table;

        // The search runs on the grouped table, so a drug column that was loaded but is neither
        // key, maximum nor sum ends in the column error.
        const auto drug = find_normalized_column(g, "drug_id");
        if (!drug)
            return stop(std::move(result),
                        box(common::MessageKind::Error, kColumnErrorTitle, kColumnErrorText));
        // The drug's text as the PDD panel listed it: the decimal form of
        // the loaded column it comes from.
        const auto& source = grouping.columns[*drug];
        // Must be read before the push_back below, which may move the elements that source refers
        // to. Inserted columns have no source and converted ones hold dates, so neither takes a
        // decimal form.
        const bool decimal = source.source && !source.converted && loaded->decimal[*source.source];
        const std::size_t pdd_col = g.add_column("pdd");
        grouping.columns.push_back({"pdd", std::nullopt, false});
        std::vector<std::string> missing;
        std::unordered_set<std::string> missing_seen;
        for (std::size_t r = 0; r < g.row_count(); ++r) {
            std::string text;
            if (!g.is_empty(r, *drug)) {
                text = g.type(r, *drug) == reading::CellType::Text
                           ? std::string(g.text(r, *drug))
                           : value_text_in_column(g.value(r, *drug), decimal);
                // The lookup repeats the trimming and lower-casing of check_inputs, and the text
                // form above repeats that of prepare_grouper_table. A change on one side alone
                // would make drugs miss their PDD.
                if (const auto it = in.pdd.find(lower(reading::trim_blanks(text))); it != in.pdd.end()) {
                    g.set_number(r, pdd_col, it->second);
                    continue;
                }
            }
            std::string shown(reading::trim_blanks(text));
            // At most five distinct texts are listed, in row order. They are compared as shown, so
            // "Abc" and "abc" count as two; rows beyond the five still go without a PDD.
            if (missing.size() < 5 && missing_seen.insert(shown).second) missing.push_back(std::move(shown));
        }
        if (!missing.empty())
            result.boxes.push_back(
                box(common::MessageKind::Warning, kPddMissingTitle,
                    "Mancano i valori PDD per i seguenti Drug ID nel dizionario fornito:\n" +
                        common::join(missing, ", ") + ". Verrà assegnato NaN (Not a Number)."));
        check_cancel(progress);

        // The order is worked out while the grouped table still has all its columns and names,
        // before the selection below drops and renames some.
        const std::vector<std::size_t> order = output_order(g);
        std::vector<std::size_t> keep;
        std::vector<std::string> names = g.column_names();
        std::vector<bool> taken(names.size(), false);
        std::vector<std::string> canonical;
        for (const char* name : kGrouperOutputColumns) {
            // Only columns not yet claimed are searched, so a partial match cannot use one column
            // twice. where leads back to the table: with column 1 taken from three, where is 0, 2
            // and a hit at 1 means column 2.
            std::vector<std::string> open;
            std::vector<std::size_t> where;
            for (std::size_t c = 0; c < names.size(); ++c)
                if (!taken[c]) {
                    open.push_back(names[c]);
                    where.push_back(c);
                }
            if (const auto hit = find_normalized_column(open, name)) {
                taken[where[*hit]] = true;
                keep.push_back(where[*hit]);
                // Added only on a hit, so canonical runs parallel to keep. A name without a match
                // is left out of the output.
                canonical.emplace_back(name);
            }
        }
        reading::Table out = g.select_rows(order).select_columns(keep);
        std::vector<bool> dates, decimals;
        for (std::size_t c = 0; c < keep.size(); ++c) {
            out.rename_column(c, canonical[c]);
            // The converted flag covers a date-like column whose cells are all empty, which
            // is_date_column would not take for dates.
            dates.push_back(grouping.columns[keep[c]].converted || is_date_column(out, c));
            // Computed afresh instead of taken from the loaded table, because sums and PDD values
            // have their own fractions.
            decimals.push_back(column_is_decimal(out, c));
        }
        result.preview = kGrouperResultPreviewHeading + preview_text(out, decimals, dates);
        // Assigned last, after the preview has used it, so a run that stops on an error carries no
        // table.
        result.table = std::move(out);
    } catch (const common::Cancelled&) {
        // Passed on to the caller, so that a cancelled run is not shown as a processing error.
        throw;
    } catch (const std::exception& e) {
        return stop(std::move(result), grouper_processing_error_box(e.what()));
    }
    return result;
}

std::uint64_t write_grouped_workbook(const std::string& path, const reading::Table& result,
                                     common::ProgressState* progress) {
    exports::XlsxWriter writer(path, {.rows_in_order = true});
    write_table(writer.add_sheet(kGrouperSheetName), result);
    // The last chance to cancel comes before save, so a cancelled export never reaches it.
    check_cancel(progress);
    writer.save();
    return writer.cut_cells();
}

common::UserMessage grouper_processing_error_box(std::string_view error) {
    return box(common::MessageKind::Error, kProcessingErrorTitle,
               "Si è verificato un errore durante l'aggregazione/trasformazione:\n" + std::string(error));
}

common::UserMessage grouper_saved_question(std::string_view path) {
    // Only builds the question; acting on the answer is left to the caller.
    return box(common::MessageKind::Question, "Successo",
               "File salvato correttamente:\n" + std::string(path) + "\n\nVuoi aprire il file?");
}

}  // namespace orva::preparation
