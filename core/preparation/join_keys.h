#pragma once
// Join keys of the two-file join aggregator: the normalised key two key cells
// must share to join, the match between the key sets of two tables, the
// joined table's column names and the row pairs of the join.
//
// Everything here works from the two key columns alone: the key report and
// the preview never build the joined table, and the export (join_aggregate.h)
// walks the row pairs without copying the tables.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/reading/table.h"

namespace orva::preparation {

// The text form the join aggregator gives a value (key normalisation, the
// value lists and the text conversion of the export): a text as stored; a
// whole number as its digits (12, -3); any other number in its shortest
// round-trip form (2.5, 0.1, 1e-05); a date-time "YYYY-MM-DD HH:MM:SS"; a
// time of day "HH:MM:SS"; a truth value True / False; an empty cell "".
std::string join_text_form(const reading::Table& table, std::size_t row, std::size_t col);

// The normalised key of a text form: blanks trimmed at both ends, letters in
// upper case, one ".0" removed at the very end, every leading "0" removed,
// and "0" when nothing is left. So 00123, 123 and 123.0 give 123, " ab12 "
// gives AB12, 000 and 0.0 give 0, 12.50 stays 12.50. A blank text has no key
// (nullopt): it never becomes the key "0".
std::optional<std::string> normalize_key_text(std::string_view text_form);

// `robust_normalize` of one key cell: normalize_key_text of its text form;
// nullopt for an empty cell or a blank text, which pair with nothing.
std::optional<std::string> robust_normalize(const reading::Table& table, std::size_t row, std::size_t col);

// Marks a row without a key, or a pair without a Table 2 row.
inline constexpr std::uint32_t kNoKey = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();

// Both key columns normalised into one dictionary of keys: key ids are
// shared, so a Table 1 row and a Table 2 row join when their ids are equal.
struct KeyColumns {
    std::vector<std::string> keys;  // normalised key of each id
    std::vector<std::uint32_t> t1;  // key id of each Table 1 row, kNoKey for none
    std::vector<std::uint32_t> t2;  // same for Table 2 (empty when there is no Table 2)
};

// Normalises column `col1` of `t1` and, when `t2` is given, column `col2` of
// `t2`. Each distinct text is normalised once. Checks `progress` for a cancel
// between blocks of rows (Cancelled).
KeyColumns normalize_key_columns(const reading::Table& t1, std::size_t col1,
                                 const reading::Table* t2 = nullptr, std::size_t col2 = 0,
                                 const common::ProgressState* progress = nullptr);

// The match figures of a join.
struct JoinStatistics {
    std::size_t total_rows_t1 = 0, total_rows_t2 = 0;  // rows of each table
    std::size_t total_t1 = 0, total_t2 = 0;            // distinct keys of each table
    std::size_t matches = 0;                           // keys present in both
    std::size_t only_t1 = 0, only_t2 = 0;              // keys present in one table only
};

// The key report: figures and the keys without a partner on each side,
// sorted as text by character code.
struct KeyReport {
    JoinStatistics statistics;
    std::vector<std::string> only_t1, only_t2;
};
KeyReport key_report(const KeyColumns& keys);

// The distinct Table 1 keys absent from Table 2's key set.
std::size_t unmatched_t1_key_count(const KeyColumns& keys);

// Where a column of the joined table comes from.
struct JoinedColumn {
    std::string name;
    int table = 1;        // 1 or 2
    std::size_t col = 0;  // column of that table
};

// The joined table's columns: every Table 1 column in order, then every
// Table 2 column in order, except Table 2's key column when its name equals
// Table 1's key column's name; a remaining Table 2 column named like a
// Table 1 column gets "_T2" appended.
std::vector<JoinedColumn> joined_columns(const std::vector<std::string>& columns1,
                                         const std::vector<std::string>& columns2, std::size_t key1,
                                         std::size_t key2);

// Row pairs of a join, in the joined table's order: Table 1 rows in file
// order, each followed by its partners in Table 2 order. `right` holds kNoRow
// for a Table 1 row kept without a partner.
struct JoinedRows {
    std::vector<std::uint32_t> left;
    std::vector<std::uint32_t> right;
    std::size_t size() const { return left.size(); }
};

// More row pairs than the join ever builds (about 1.6 GB of pairs and
// groups): a key shared by thousands of rows on both sides, such as a sex
// column, would otherwise fill the memory.
inline constexpr std::size_t kMaxJoinedRows = 100'000'000;

// A join that would give more than kMaxJoinedRows pairs. what() is Italian.
class JoinTooLargeError : public std::runtime_error {
public:
    explicit JoinTooLargeError(const std::string& message) : std::runtime_error(message) {}
};

// The pairs of Table 1 rows with the Table 2 rows of the same key. With
// `keep_unmatched`, a Table 1 row without a partner (a row without a key
// among them) stays once with no Table 2 row; otherwise it is left out. At
// most `limit` pairs. Throws JoinTooLargeError when, without a limit, the
// join would give more than kMaxJoinedRows pairs; checks `progress` for a
// cancel.
JoinedRows join_rows(const KeyColumns& keys, bool keep_unmatched,
                     std::size_t limit = std::numeric_limits<std::size_t>::max(),
                     const common::ProgressState* progress = nullptr);

// The join's preview: the first `rows` rows of Table 1 joined to all of
// Table 2, keeping Table 1 rows without a partner; both key columns hold the
// normalised keys (empty without a key or a partner), every other cell is
// copied as read.
reading::Table joined_preview(const reading::Table& t1, const reading::Table& t2, std::size_t key1,
                              std::size_t key2, const KeyColumns& keys, std::size_t rows);

}  // namespace orva::preparation
