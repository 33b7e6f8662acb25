#pragma once
// The ADR protocol list: a list of adverse-reaction reports (one row per
// report, identified by its RNF code, the reactions and the drugs of the
// report each written one per line inside a cell, headers in row 6) turned
// into a list with one row per reaction; the filters by a global term, RNF
// code, reaction and up to two drugs (optionally leaving out concomitant
// drugs); the running counts and date spans of the rows shown; the group
// colour that alternates between reports.
//
// Serious reactions are marked "(G)" in the file and drugs by their role
// "(S)" (suspected) or "(C)" (concomitant). The expansion puts 🔴 before
// every "(G)" and 🔵 before every "(S)" so that the screen flags them.
//
// The window (ExcelProcessorPTApp), the command line and the exports all
// work from `load_protocol_file` and `filter_protocol`; the exports are in
// protocol_export.h.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/common/user_message.h"
#include "core/reading/missing_columns.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::pv {

// ---------------------------------------------------------------- texts

inline constexpr const char* kProtocolWindowTitle = "Excel Data Processor PT - v0.1";
inline constexpr const char* kProtocolHeading = "Analisi Segnalazioni PT";
inline constexpr const char* kMissingColumnsTitle = "Errore Colonne";
inline constexpr const char* kNoRowsTitle = "Dati assenti";
inline constexpr const char* kNoRowsText = "Il file non contiene dati dopo le intestazioni alla riga 6.";
inline constexpr const char* kRemoveRowTitle = "Conferma";
inline constexpr const char* kRemoveRowQuestion = "Rimuovere questa riga dai risultati?";
inline constexpr const char* kExcelErrorTitle = "Errore Excel";
inline constexpr const char* kPdfErrorTitle = "Errore PDF";
inline constexpr const char* kHtmlErrorTitle = "Errore HTML";
inline constexpr const char* kInitialStatistics =
    "Reazioni: 0 | Schede: 0 | Gravi: 0 | Inserimento: - | Reazione: -";

// "Il file non contiene le seguenti colonne obbligatorie alla riga 6:\n{missing, ", "}"
std::string missing_columns_text(const reading::MissingColumns& missing);
// "File: {path} (Intestazioni riga 6, Reazioni espanse)"
std::string protocol_file_label(std::string_view path);
std::string protocol_xlsx_saved_text(std::string_view path);  // "Esportato in {path}"
std::string protocol_pdf_saved_text(std::string_view path);   // "PDF salvato in {path}"
std::string protocol_html_saved_text(std::string_view path);  // "HTML salvato in {path}"

// ---------------------------------------------------------------- columns

inline constexpr std::uint32_t kProtocolHeaderRow = 6;

// The mandatory input columns, matched after trimming and lower-casing the headers.
inline constexpr std::array<const char*, 8> kRequiredColumns = {
    "codice rnf", "data inserimento", "tipo segnalazione", "età",
    "sesso",      "reazione avversa", "farmaco",           "decesso"};

// The columns of the list, in the order the table, the statistics and the exports use.
inline constexpr std::array<const char*, 10> kDisplayColumns = {
    "contatore", "codice rnf",    "data inserimento", "tipo segnalazione", "età",
    "sesso",     "data reazione", "reazione avversa", "farmaco",           "decesso"};
inline constexpr std::size_t kColCounter = 0;
inline constexpr std::size_t kColRnf = 1;
inline constexpr std::size_t kColEntryDate = 2;
inline constexpr std::size_t kColReactionDate = 6;
inline constexpr std::size_t kColReaction = 7;
inline constexpr std::size_t kColDrug = 8;
inline constexpr std::size_t kDisplayColumnCount = kDisplayColumns.size();

inline constexpr const char* kSeriousMark = "🔴";
inline constexpr const char* kSuspectedMark = "🔵";

// ---------------------------------------------------------------- the list

// One row per reaction line, in creation order; a row's key is its position.
// Every cell is kept as the text the tool shows (a number in the suite's
// text form: 67, or 67.0 in a column with decimals or empty cells), together
// with its lower-cased form for the filters. Texts are pooled, and the cells a
// report repeats on each of its rows are stored once.
class ProtocolList {
public:
    std::size_t size() const { return m_report.size(); }

    std::string_view cell(std::size_t row, std::size_t col) const { return m_pool.get(cell_id(row, col)); }
    std::string_view lowered(std::size_t row, std::size_t col) const {
        return m_pool.get(m_lower[cell_id(row, col)]);
    }
    // A stable id of the cell's text (equal texts, equal ids).
    std::uint32_t cell_id(std::size_t row, std::size_t col) const {
        const std::uint8_t slot = kSlots[col];
        const std::uint32_t report = m_report[row];
        if (slot == kCounterSlot) return m_counters[row - m_first_row[report]];
        return slot & kOfRow ? m_row_cells[row * kRowCells + (slot & 0x0F)]
                             : m_report_cells[report * kReportCells + slot];
    }
    std::size_t text_count() const { return m_pool.size(); }
    // The report's "codice rnf" as read (it decides the groups and the
    // number of reports).
    reading::Value rnf(std::size_t row) const;
    // Whether two rows carry equal codes (as Value's ==), without making
    // the values.
    bool same_rnf(std::size_t a, std::size_t b) const;
    // The number of distinct non-empty codes on `rows` (numbers by value,
    // texts by text, kinds apart: the number 12 and the text "12" are two).
    std::size_t distinct_rnf(const std::vector<std::size_t>& rows) const;

private:
    friend class ProtocolListBuilder;
    // The reaction and its date differ on each row, and the counter is the
    // row's place among its report's rows; the other columns are the
    // report's and stored once for it. kSlots gives each column its place
    // among the row's or the report's cells.
    static constexpr std::uint8_t kOfRow = 0x10;
    static constexpr std::uint8_t kCounterSlot = 0x20;
    static constexpr std::size_t kRowCells = 2;
    static constexpr std::size_t kReportCells = kDisplayColumnCount - kRowCells - 1;
    static constexpr std::array<std::uint8_t, kDisplayColumnCount> kSlots = [] {
        std::array<std::uint8_t, kDisplayColumnCount> places{};
        std::uint8_t row = 0, report = 0;
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) {
            if (c == kColCounter)
                places[c] = kCounterSlot;
            else if (c == kColReaction || c == kColReactionDate)
                places[c] = static_cast<std::uint8_t>(kOfRow | row++);
            else
                places[c] = report++;
        }
        return places;
    }();

    // A code in 16 bytes instead of a Value's 64: the kind, a text's pool id
    // or the number, date-time or truth value.
    struct Code {
        union {
            double number = 0;
            std::int64_t whole;  // DateTime, Time (milliseconds), Bool (0 or 1)
        };
        std::uint32_t text = 0;  // Text
        reading::CellType type = reading::CellType::Empty;
    };

    reading::StringPool m_pool;
    std::vector<std::uint32_t> m_row_cells;     // kRowCells per row
    std::vector<std::uint32_t> m_report_cells;  // kReportCells per report
    std::vector<std::uint32_t> m_lower;         // pool id -> pool id of its lower-cased form
    std::vector<std::uint32_t> m_report;        // row -> report
    std::vector<std::uint32_t> m_first_row;     // report -> its first row
    std::vector<std::uint32_t> m_counters;      // pool ids of "00", "01", ...
    std::vector<Code> m_rnf;                    // report -> its code
};

// How far the expansion has got: reports done out of the total. Written by
// the loading thread, read by the window's progress panel.
struct ExpansionProgress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
};

struct ProtocolLoad {
    enum class Outcome { Loaded, MissingColumns, NoRows };
    Outcome outcome = Outcome::Loaded;
    orva::reading::MissingColumns missing;  // MissingColumns: in mandatory order
    ProtocolList list;                      // Loaded (possibly empty); NoRows: empty
};

// The box of a load that lacks columns: kMissingColumnsTitle with missing_columns_text.
common::UserMessage protocol_missing_message(const ProtocolLoad& load);

// Reads the report list at `path` with its headers in the 6th row: of a
// workbook's first sheet the physical row 6, of a path ending in ".csv" the
// line after the first five, whatever they hold. Throws ReadError or
// Cancelled (through options.progress).
reading::Table read_protocol_table(const std::string& path, const reading::ReadOptions& options = {});

// The expansion of a table read as above. "data inserimento": date cells
// as dates, texts read day first (ISO year first), anything else empty,
// written dd/mm/yyyy. The drug cell's lines, trimmed, joined with "; ";
// each non-empty reaction line one row, with the first dd/mm/yyyy or mm/yyyy
// date in it as "data reazione" (every such date taken out of the line).
// An empty reaction cell gives no row. Throws Cancelled when `cancel` asks.
ProtocolLoad expand_protocol_table(const reading::Table& table, ExpansionProgress* progress = nullptr,
                                   const common::ProgressState* cancel = nullptr);

// read_protocol_table, then expand_protocol_table, with the same list. The
// expansion interns its texts into the table's own pool (the texts the list
// shows unchanged are not copied), and the table's cells are freed before the
// list's texts are gathered into its own pool and lower-cased, so that the
// table and a second copy of its texts are never held at once.
ProtocolLoad load_protocol_file(const std::string& path, const reading::ReadOptions& options = {},
                                ExpansionProgress* progress = nullptr);

// ---------------------------------------------------------------- filters

struct ProtocolFilters {
    std::string global, rnf, reaction, drug1, drug2;  // as typed
    bool exclude_concomitants = false;                // "Rimuovi concomitanti (C)"
};

// The last scheduled refresh: the valid terms (field 0 global, 1 RNF,
// 2 reaction, 3 drug 1, 4 drug 2), whether every field was empty, the switch.
struct ProtocolSearchState {
    std::vector<std::pair<int, std::string>> terms;
    bool all_empty = true;
    bool exclude_concomitants = false;
    bool operator==(const ProtocolSearchState&) const = default;
};

enum class SearchChange {
    None,      // nothing changed
    Cancel,    // cancel the pending refresh, schedule nothing
    Schedule,  // cancel the pending refresh and schedule a new one
};
// The on-change rule of the five fields and the switch. `last` is updated
// when a refresh is scheduled. The first characters typed into an empty
// filter set (fewer than 4) schedule nothing.
SearchChange protocol_search_changed(ProtocolSearchState& last, const ProtocolFilters& filters);

// Whether the drug list `text` names `term` (at least 4 characters): with
// `exclude_concomitants`, only where some occurrence of the term is not
// preceded by "(C)".
bool matches_drug_logic(std::string_view text, std::string_view term, bool exclude_concomitants);

// "-" without a readable date, one dd/mm/yyyy date, or "{min} al {max}".
// Values are read strictly as dd/mm/yyyy; a value of 7 characters (mm/yyyy)
// as the first of that month; empty and unreadable values are left out.
std::string get_range(const std::vector<std::string_view>& values);

// What the window shows after a refresh.
struct ProtocolView {
    std::vector<std::size_t> rows;    // keys of the rows shown, in order
    std::vector<std::uint8_t> group;  // per shown row: 0 or 1
    std::string
        statistics;  // "Reazioni: {n} | Schede: {n} | Gravi: {n} | Inserimento: {span} | Reazione: {span}"
};

// The filters in order (global, RNF, reaction as a regular expression (an
// invalid one as literal text), drugs), each only with a term of at least 4
// characters, then the removed rows left out; the groups and statistics of
// the rows left.
ProtocolView filter_protocol(const ProtocolList& list, const ProtocolFilters& filters,
                             const std::set<std::size_t>& excluded);

// The statistics of some rows of the list.
std::string protocol_statistics(const ProtocolList& list, const std::vector<std::size_t>& rows);

// ---------------------------------------------------------------- styles

struct ProtocolScreenStyle {
    const char* background;
    const char* text;
};
ProtocolScreenStyle protocol_screen_style(std::uint8_t group);  // group0, group1
std::uint32_t protocol_export_fill(std::uint8_t group);         // FFFFFF, F0F7FF

// Widths of the window's columns in pixels, in display order.
inline constexpr std::array<int, kDisplayColumnCount> kProtocolColumnPixels = {60, 140, 110, 130, 60,
                                                                               60, 100, 350, 300, 70};

inline constexpr int kProgressHideDelayMs = 800;

}  // namespace orva::pv
