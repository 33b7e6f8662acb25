#pragma once
// Workbooks the suite writes (.xlsx), over libxlsxwriter.
//
// A writer owns one workbook on its way to a target path. Cells go into
// sheets with an optional format; every distinct format becomes one style of
// the workbook (formats are values: equal formats share a style, whoever
// asked for them). Nothing reaches the target before save(): the workbook is
// written to a temporary file beside it and renamed into place, so a failure
// leaves any earlier file at the target as it was.
//
// Texts are always written as texts, never as formulas; a text that starts
// with = + - or @ also carries the quote prefix, so that editing the cell in
// a spreadsheet program does not turn it into a formula. Texts longer than a
// cell holds (32,767 characters) are cut there and counted (cut_cells(), and a
// WARNING console line at save); invalid UTF-8 is replaced by U+FFFD.
//
// Errors: every failure throws WriteError with an Italian message naming the
// target ("Impossibile scrivere il file: {path} ({detail})").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/export/atomic_file.h"
#include "core/export/write_error.h"
#include "core/reading/table.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace orva::exports {

enum class HAlign : std::uint8_t { General, Left, Centre, Right };

// How one cell looks.
struct CellFormat {
    bool bold = false;
    std::optional<std::uint32_t> font_colour;  // 0xRRGGBB
    std::optional<std::uint32_t> fill;         // solid fill, 0xRRGGBB
    bool border = false;                       // thin border on all four sides
    HAlign align = HAlign::General;
    bool v_centre = false;
    bool wrap = false;
    std::string number_format;  // "DD-MM-YYYY", "0.00", ...; empty: General
    double font_size = 0;       // points; 0: the workbook's default (11)
    // The writer sets this itself for texts that start with = + - @.
    bool quote_prefix = false;

    bool operator==(const CellFormat&) const = default;
};

// Bold, thin borders on every side, centred: the header row of every table
// the suite writes.
CellFormat header_format();

// Number formats given to date-time and time-of-day cells whose format has
// none of its own.
inline constexpr const char* kDateTimeNumberFormat = "yyyy-mm-dd hh:mm:ss";
inline constexpr const char* kTimeNumberFormat = "hh:mm:ss";

// A format registered with a writer (XlsxWriter::format); valid for that
// writer only. kPlainFormat is the workbook's default look.
using FormatId = std::uint32_t;
inline constexpr FormatId kPlainFormat = 0;

class XlsxWriter;
struct TableStyle;

// One worksheet of a writer; owned by it. Rows and columns count from 0, up
// to Excel's 1,048,576 rows and 16,384 columns. Every call throws WriteError
// on failure (a cell beyond the limits, a writer already saved).
class XlsxSheet {
public:
    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    const std::string& name() const { return m_name; }
    XlsxWriter& writer() { return m_owner; }

    // Writes a value as its kind: a number, a text, a date-time (a date
    // value with kDateTimeNumberFormat unless `f` has a number format), a
    // time of day, a truth value. An empty value writes a blank cell when
    // `f` is not plain, so fills and borders cover it, and nothing otherwise.
    // Numbers that are not finite and date-times outside Excel's calendar
    // (before 1900 or after 9999) have no cell value: NaN writes an empty
    // cell, the others their text form.
    void write(std::uint32_t row, std::uint16_t col, const reading::Value& v, FormatId f = kPlainFormat);
    void write_number(std::uint32_t row, std::uint16_t col, double v, FormatId f = kPlainFormat);
    void write_text(std::uint32_t row, std::uint16_t col, std::string_view text, FormatId f = kPlainFormat);
    void write_datetime(std::uint32_t row, std::uint16_t col, reading::Millis ms, FormatId f = kPlainFormat);
    void write_time(std::uint32_t row, std::uint16_t col, reading::Millis ms, FormatId f = kPlainFormat);
    void write_bool(std::uint32_t row, std::uint16_t col, bool v, FormatId f = kPlainFormat);
    void write_blank(std::uint32_t row, std::uint16_t col, FormatId f);

    // Convenience overloads that look the format up first.
    void write(std::uint32_t row, std::uint16_t col, const reading::Value& v, const CellFormat& f);

    // Merges the block of cells first..last (both corners included; more than one cell) into one
    // cell showing `text`, written as write_text writes it.
    void merge_text(std::uint32_t first_row, std::uint16_t first_col, std::uint32_t last_row,
                    std::uint16_t last_col, std::string_view text, FormatId f = kPlainFormat);

    // Width of columns first..last in characters; height of a row in points.
    void set_column_width(std::uint16_t first, std::uint16_t last, double width);
    void set_row_height(std::uint32_t row, double height);
    // Keeps the rows above `row` and the columns left of `col` in view.
    void freeze_panes(std::uint32_t row, std::uint16_t col);
    void autofilter(std::uint32_t first_row, std::uint16_t first_col, std::uint32_t last_row,
                    std::uint16_t last_col);

private:
    friend class XlsxWriter;
    friend void write_table(XlsxSheet&, const reading::Table&, const TableStyle&);
    XlsxSheet(XlsxWriter& owner, lxw_worksheet* ws, std::string name)
        : m_owner(owner), m_ws(ws), m_name(std::move(name)) {}

    // Writes a text that is valid UTF-8 within Excel's length and needs no
    // escaping, whose data() is NUL-terminated, with the format (or its
    // quoted twin).
    void put_clean_text(std::uint32_t row, std::uint16_t col, std::string_view text, FormatId f, bool quote);
    void check(int lxw_error_code);

    XlsxWriter& m_owner;
    lxw_worksheet* m_ws;
    std::string m_name;
    std::string m_scratch;  // reused for texts that need copying
};

struct XlsxWriterOptions {
    // ZIP64 extensions, needed once a part passes 4 GB. Without this they
    // are still used when the cells written make a part that large likely;
    // small workbooks go without, as some programs warn about ZIP64.
    bool use_zip64 = false;
    // The workbook holds personal data: a new file is readable by its owner
    // only (AtomicFileOptions::private_file).
    bool private_file = false;
    // Every sheet is written top to bottom: a row's height before its
    // cells, its cells in any order, then the rows below it (column widths,
    // panes and filters at any time; no merged cells). The workbook then
    // keeps one row per sheet in memory, whatever the sheet's size, and
    // texts go into the cells themselves rather than a shared table. A cell
    // above a row already begun throws WriteError.
    bool rows_in_order = false;
};

class XlsxWriter {
public:
    // Prepares a workbook for `target_path`: reserves its temporary file
    // beside the target. Throws WriteError when the target's directory does
    // not exist, the target is a directory, or the file cannot be created.
    explicit XlsxWriter(std::string target_path, XlsxWriterOptions options = {});
    // Without save(), nothing is written: the temporary file is removed.
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    const std::string& target_path() const { return m_target; }

    // A new worksheet at the end; an empty name gives Sheet1, Sheet2, ...
    // Throws WriteError for a name Excel refuses (over 31 characters, one of
    // [ ] : * ? / \, a leading or trailing apostrophe, or already used).
    XlsxSheet& add_sheet(const std::string& name = {});

    // The id of a format, registering it on first use (cheap to repeat).
    FormatId format(const CellFormat& f);

    // Writes the workbook and moves it onto the target. Throws WriteError;
    // either way the writer is finished afterwards. Cells whose text was cut
    // at a cell's length are told in a WARNING console line.
    void save();

    // Cells written so far whose text was longer than a cell holds and was
    // cut at 32,767 characters.
    std::uint64_t cut_cells() const { return m_cut_cells; }

private:
    friend class XlsxSheet;
    friend void write_table(XlsxSheet&, const reading::Table&, const TableStyle&);

    struct FormatEntry {
        CellFormat spec;
        lxw_format* fmt = nullptr;  // null for the plain format
        FormatId quoted = 0;        // same look with the quote prefix; 0 until needed
        FormatId datetime = 0;      // same look with a date-time number format; 0 until needed
        FormatId time = 0;
        bool used = false;
    };
    struct FormatHash {
        std::size_t operator()(const CellFormat& f) const;
    };

    // `f` with `change` applied, made once and remembered in its `twin` slot.
    FormatId variant(FormatId f, FormatId FormatEntry::*twin, void (*change)(CellFormat&));
    FormatId quoted_variant(FormatId f);
    FormatId datetime_variant(FormatId f);
    FormatId time_variant(FormatId f);
    // The style of a cell about to be written (and a count of the cells).
    lxw_format* use(FormatId f) {
        ++m_cells;
        FormatEntry& e = m_formats[f];
        e.used = true;
        return e.fmt;
    }
    void ensure_open() const;
    [[noreturn]] void fail(const std::string& detail) const;
    void mark_quote_prefixes();

    std::string m_target;
    AtomicFile m_file;
    lxw_workbook* m_wb = nullptr;
    std::vector<std::unique_ptr<XlsxSheet>> m_sheets;
    std::vector<FormatEntry> m_formats;
    std::unordered_map<CellFormat, FormatId, FormatHash> m_format_ids;
    std::vector<std::int32_t> m_quote_xf;  // style indices that carry the quote prefix
    std::uint64_t m_cells = 0;             // cells written, for the size estimate
    std::uint64_t m_text_bytes = 0;
    std::uint64_t m_cut_cells = 0;
};

// How write_table dresses a table.
struct TableStyle {
    CellFormat header = header_format();
    // Per column, by position; a shorter list leaves the other columns as
    // above. A header entry replaces `header` for that column's header cell;
    // a cell entry is the format of the column's data cells (and of its
    // empty cells, which are then written blank so fills and borders show).
    std::vector<std::optional<CellFormat>> column_header;
    std::vector<CellFormat> column_cells;
    std::uint32_t first_row = 0;  // row of the header; data rows follow it
};

// Writes the column names as a header row, then every row of the table, no
// index column: numbers as numbers, texts as texts, date-times as
// spreadsheet dates (kDateTimeNumberFormat unless the column's format has a
// number format), times of day likewise, truth values as truth values.
// Throws WriteError.
void write_table(XlsxSheet& sheet, const reading::Table& table, const TableStyle& style = {});

// The value a cell holds once XlsxSheet::write has written `v`: a NaN number
// is empty, an infinite one its text ("inf", "-inf"), a date-time outside
// Excel's calendar its text form, a text with invalid UTF-8, NULs or more
// than a cell holds the text as cleaned; everything else `v` itself. Lists
// of what a command wrote use it.
reading::Value value_as_written(const reading::Value& v);

// The most characters a workbook cell holds.
inline constexpr std::size_t kMaxCellCharacters = 32'767;

// The sentence that tells the user how many cells were cut ("1 cella con un
// testo più lungo di 32.767 caratteri è stata troncata."); empty for 0.
// Success messages of the workbook exports end with it.
std::string cut_cells_notice(std::uint64_t cut_cells);

// `message` with the notice of the cut cells added: before its closing
// question ("...\n\nVuoi aprire il file?") when it ends with one, else at its
// end; `message` itself for 0.
std::string with_cut_cells_notice(std::string message, std::uint64_t cut_cells);

}  // namespace orva::exports
