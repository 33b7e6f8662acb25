#pragma once
// Turns the cells a format reader emits into a Table: picks the header row,
// names the columns (text form of the header cell, "Unnamed: p" for an empty
// one, ".1", ".2" for repeats), reads the missing-value markers as empty and
// drops the trailing rows that are entirely empty.
//
// Readers call the set_* functions with zero-based sheet coordinates, in any
// order (a later call for the same cell wins), then finish() once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/reading/table.h"

namespace orva::reading {

// Largest sheet Excel allows: XFD1048576.
constexpr std::uint32_t kMaxSheetRows = 1'048'576;
constexpr std::uint32_t kMaxSheetColumns = 16'384;

// Whether `s` is one of the texts read as a missing value (exact text).
bool is_missing_value_marker(std::string_view s);

class SheetBuilder {
public:
    // header_row: 1-based row of the column names; 0 for none (columns are
    // then named 0, 1, 2, ...).
    explicit SheetBuilder(std::uint32_t header_row = 1);

    void set_number(std::uint32_t row, std::uint32_t col, double v);
    void set_text(std::uint32_t row, std::uint32_t col, std::string_view s);
    void set_datetime(std::uint32_t row, std::uint32_t col, Millis ms);
    void set_time(std::uint32_t row, std::uint32_t col, Millis ms);
    void set_bool(std::uint32_t row, std::uint32_t col, bool b);
    // A blank styled cell: empty, and not content (trailing rows of such
    // cells are dropped).
    void set_blank(std::uint32_t row, std::uint32_t col);
    // An error cell (#N/A, #DIV/0!, ...): empty, but content like a
    // missing-value marker, so its row and column are kept.
    void set_missing(std::uint32_t row, std::uint32_t col);

    // Fast path for texts that many cells repeat (a workbook's shared
    // strings): intern the text once, then place it by id. The id carries
    // what set_text would make of the text (blank, missing marker, text).
    struct InternedText {
        enum class Kind : std::uint8_t { Blank, Missing, Text };
        Kind kind = Kind::Blank;
        std::uint32_t id = 0;  // in the table's pool; meaningful unless Blank
    };
    InternedText intern_text(std::string_view s);
    // Same result as set_text with the interned text.
    void set_interned_text(std::uint32_t row, std::uint32_t col, InternedText t);

    Table finish();

private:
    bool place(std::uint32_t row, std::uint32_t col, std::size_t& out_row);
    void touch(std::uint32_t row, std::uint32_t col);

    std::uint32_t m_header_row;  // 1-based, 0 none
    std::vector<Value> m_header;
    Table m_data;
    std::int64_t m_last_row = -1;  // last data row with a non-empty cell
    std::int64_t m_width = 0;      // columns up to the last non-empty cell of any kept row
};

// pandas-style de-duplication of column names: "a", "a.1", "a.2".
void dedupe_column_names(std::vector<std::string>& names);

// The names of `width` columns from the header row's cells (text form,
// "Unnamed: c" for an empty one, de-duplicated); 0, 1, 2, ... when
// header_row is 0.
std::vector<std::string> header_names(const std::vector<Value>& header, std::size_t width,
                                      std::uint32_t header_row);

// Names the first `width` columns of `table` by header_names and, when there
// is a header row, records each header cell's text as written (text form, ""
// for an empty cell; Column::header_as_written), so that a tool whose rule
// keys on the headers as written sees both of two repeated headers.
void name_columns_from_header(Table& table, const std::vector<Value>& header, std::size_t width,
                              std::uint32_t header_row);

}  // namespace orva::reading
