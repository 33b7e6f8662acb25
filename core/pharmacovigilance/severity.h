#pragma once
// The severity and PT ranking: a pharmacovigilance summary table (one row per
// adverse reaction, named by its preferred term in the column "ADR (PT)",
// report counts in further columns and their sum in "Grand total") condensed
// into a reviewable list: the 15 most reported reactions, omission rows for
// everything below, the reactions the user searches for brought back from
// below in the colour of their search field, and the table's own total row
// last. A global filter narrows every row; removed reactions stay out until
// the searches are reset.
//
// The window (ExcelProcessorApp), the command line and the exports all work
// from `build_severity_result`; the exports are in severity_export.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::pv {

// ---------------------------------------------------------------- texts

inline constexpr const char* kSeverityWindowTitle = "Excel Data Processor - v1.0";
inline constexpr const char* kSeverityHeading = "Analisi Segnalazioni ADR";
inline constexpr const char* kNoFileLabel = "Nessun file caricato";
inline constexpr const char* kErrorTitle = "Errore";
inline constexpr const char* kMissingTotalText = "Colonna 'Grand total' non trovata nel file.";
inline constexpr const char* kRemoveReactionTitle = "Conferma Rimozione";
inline constexpr const char* kNothingToExportTitle = "Attenzione";
inline constexpr const char* kNothingToExportText = "Nessun dato da esportare.";
inline constexpr const char* kSuccessTitle = "Successo";

inline constexpr const char* kOmissis = "OMISSIS";
inline constexpr const char* kNotAvailable = "ND";
inline constexpr const char* kGrandTotal = "Grand Total";

// "File: {path}"
std::string severity_file_label(std::string_view path);
// "Impossibile leggere il file:\n{error}" (both tools)
std::string read_error_text(std::string_view error);
// "Rimuovere definitivamente '{reaction}' dai risultati?"
std::string remove_reaction_question(std::string_view reaction);
// "File salvato correttamente:\n{path}"
std::string severity_saved_text(std::string_view path);
// "Errore durante l'esportazione {kind}:\n{error}", kind "Excel", "PDF" or "HTML".
std::string severity_export_error_text(std::string_view kind, std::string_view error);

// ---------------------------------------------------------------- input

// Reads the table the tool works on: a path ending in ".csv" as
// comma-separated text with a header line, any other path as a workbook
// (first sheet, header in row 1) through read_workbook_table. `options`
// carries the single-delivery switch and the progress. Throws ReadError or
// Cancelled.
reading::Table read_severity_file(const std::string& path, const reading::ReadOptions& options = {});

inline constexpr std::size_t kTopReactions = 15;

struct SeverityColumns {
    std::optional<std::size_t> reaction;  // first name that, trimmed and lower-cased, is "adr (pt)"
    std::optional<std::size_t> total;     // first one that is "grand total"
    // Per column: laid out as text (its name contains "adr", any case),
    // otherwise as a number.
    std::vector<bool> text;
};
SeverityColumns find_severity_columns(const std::vector<std::string>& names);

// ---------------------------------------------------------------- searches

// The four search fields as typed.
struct SeverityFields {
    std::string global;
    std::array<std::string, 3> search;  // coloured fields 1, 2, 3
};

// What the last scheduled refresh was for.
struct SeveritySearchState {
    std::vector<std::string> terms;  // valid coloured terms, sorted
    std::string global;
    bool operator==(const SeveritySearchState&) const = default;
};

// The on-change rule of the four fields: true when a refresh is to be
// scheduled (350 ms later, replacing a pending one), and then `last` holds
// the new state. A refresh is due when the valid coloured terms (at least 4
// characters, trimmed, lower-cased, sorted) or the global term changed, or
// when every field is empty.
bool severity_search_changed(SeveritySearchState& last, const SeverityFields& fields);

inline constexpr int kSearchDelayMs = 350;

// ---------------------------------------------------------------- result

enum class SeverityRowKind : std::uint8_t { Ranked, Omission, Tail, Total };

enum class SeverityTag : std::uint8_t {
    Top0,
    Top1,
    Top2,  // ranked rows matching coloured field 1, 2, 3
    Other0,
    Other1,
    Other2,  // tail rows matching field 1, 2, 3
    Omissis,
    Total,
    Default,
};
// "highlight_top_0", ..., "highlight_omissis", "highlight_total", "default_row".
std::string_view severity_tag_name(SeverityTag tag);
std::string_view severity_kind_name(SeverityRowKind kind);  // "ranked", "omission", "tail", "total"

struct SeverityRow {
    SeverityRowKind kind = SeverityRowKind::Ranked;
    // One value per column. Ranked and tail rows hold the total as the
    // number it ranked by (a text that is not a number: 0); the total row
    // holds the file's values; omission rows "OMISSIS" and "ND".
    std::vector<reading::Value> values;
};

struct SeverityResult {
    std::vector<std::string> columns;  // every column of the input, in file order
    SeverityColumns layout;
    std::vector<SeverityRow> rows;
    std::map<std::size_t, SeverityTag> row_highlights;  // position -> highlight_top_k / highlight_other_k
    std::vector<std::size_t> omissis;                   // positions of the omission rows
    std::optional<std::size_t> total;                   // position of the total row

    // The style tag of a row: its highlight, else omission, else total, else default.
    SeverityTag tag(std::size_t position) const;
};

// The result for the loaded table, the fields and the removed reactions;
// nullopt when the table has no "Grand total" column (show
// kMissingTotalText). Ties in the ranking keep their file order.
std::optional<SeverityResult> build_severity_result(const reading::Table& table, const SeverityFields& fields,
                                                    const std::set<std::string>& excluded);

// ---------------------------------------------------------------- cells

// A cell as the table shows it: "" when empty, a number as a whole number
// (fraction dropped towards zero), a text unchanged.
std::string shown_text(const reading::Value& v);

// A cell as the exports write it (`format_val`): 0 for an empty cell, an
// empty text or "nan" in any case; "OMISSIS", "Grand Total" and "ND"
// unchanged; a number or a text that reads as one as a whole number (a
// number); anything else unchanged.
reading::Value format_val(const reading::Value& v);
// The text of an export value (PDF, HTML).
std::string export_text(const reading::Value& v);

// The reaction a double-click on row `position` removes: the reaction
// column's cell as shown; nullopt without a reaction column, or when it is
// "", "OMISSIS" or "Grand Total".
std::optional<std::string> removable_reaction(const SeverityResult& result, std::size_t position);

// ---------------------------------------------------------------- styles

// How a row looks in the exports.
struct SeverityExportStyle {
    std::uint32_t fill;  // 0xRRGGBB
    std::uint32_t text;
    bool bold;
};
SeverityExportStyle severity_export_style(SeverityTag tag);

// How a row looks on screen.
struct SeverityScreenStyle {
    const char* background;  // "#rrggbb"
    const char* text;
    bool bold;
    int point_size;  // 0: the table's own
};
SeverityScreenStyle severity_screen_style(SeverityTag tag);

// The text and border colour of coloured field k (0, 1, 2): that of its highlights.
const char* severity_field_colour(std::size_t k);

}  // namespace orva::pv
