#pragma once
// The innovative drugs tool: the agency's list of innovative drugs (a workbook whose worksheets
// each hold one part of the list) and a workbook of compassionate-use programmes ("EAP"), loaded
// in either order and browsed as one table, each row tagged with its origin and coloured by it.
//
// The window and the command line read the workbooks through read_workbook_table (the innovative
// list: every worksheet, first row header; the EAP list: first sheet, header in row 3), prepare
// them with the functions below (safe on a worker thread) and hand them to the session.
//
// The session remembers which rows each load brought in: the combined table always holds the
// innovative-list rows first and the EAP rows after them. A reload of either workbook replaces
// only its own rows; a worksheet of the innovative list whose name begins with "EAP" is an
// innovative-list sheet like any other.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/user_message.h"
#include "core/reading/workbook_reader.h"
#include "core/registries/filter_table.h"
#include "core/registries/text_grid.h"

namespace orva::registries {

inline constexpr const char* kEapOrigin = "EAP_1";
// The sort column when the table has no expiry of innovativeness.
inline constexpr const char* kExpiryFallbackColumn = "Data di scadenza innovatività";
inline constexpr const char* kInnovativiStatusStart = "Righe: 0 | Fogli: 0 | Farmaci univoci: 0";
// Row of the EAP workbook that holds its column names (1-based).
inline constexpr std::uint32_t kEapHeaderRow = 3;

// The innovative drugs workbook as the tool keeps it.
struct InnovativeWorkbook {
    TextGrid table;                        // every worksheet's rows, "Origine" (the sheet's name) first
    std::vector<std::string> sheet_order;  // worksheet names, in workbook order
    std::size_t dropped = 0;               // rows dropped over all worksheets
};

// Per worksheet, in workbook order: the names trimmed; with a column named "farmaco" (letter case
// ignored, the first such) the rows whose drug cell is empty or only blanks dropped, then the rows
// empty in every column; date columns (names containing "data", "date" or "scadenza") as
// "dd/mm/yyyy" and every other cell its text form; "Origine" with the sheet's name as the first
// column (a column of exactly that name in the sheet is overwritten and moved there). The sheets
// are joined by TextGrid::concat, in order.
InnovativeWorkbook prepare_innovative_workbook(const std::vector<reading::SheetTable>& sheets);

// The EAP list (its first sheet, read with the names in row 3): names trimmed, then "azienda
// farmaceutica" -> "Titolare aic" and "principio attivo (nome commerciale)" -> "Principio attivo"
// (letter case ignored); only the rows empty in every column dropped; dates as above; "Origine" =
// "EAP_1" appended (or overwriting a column of exactly that name).
TextGrid prepare_eap_list(const reading::Table& read);

// The column order after each load: the columns whose lower-case name contains "indicazione", in
// their order, right after the first column whose trimmed lower-case name is "titolare aic"; then
// the columns whose lower-case name contains both "link" and "report" right after the first
// "origine". Nothing for a table without rows.
void reorder_indicazione_columns(TextGrid& grid);

// Row colours by origin.
enum class RowTag { None, Foglio1, Foglio2, Foglio3, Foglio4, Eap };

struct RowTagStyle {
    RowTag tag;
    const char* name;        // "foglio1_row", ...
    const char* label;       // legend label, " Positivo ", ...
    const char* background;  // "#rrggbb"
    const char* foreground;
};

// The five tags in legend order: " Positivo ", " Negativo ", " Non rimb ", " Archivio ", " EAP ".
const std::array<RowTagStyle, 5>& row_tag_styles();
// Style of a tag; nullptr for None.
const RowTagStyle* row_tag_style(RowTag tag);

// The tag of a row from its origin text: trimmed and lower-cased, beginning with "eap" -> Eap;
// else the position of the first sheet of `sheet_order` whose trimmed lower-case name equals it
// (1..4 -> Foglio1..Foglio4, later -> None); no such sheet: "foglio1"/"foglio 1" .. "foglio4"/
// "foglio 4" -> Foglio1..Foglio4, anything else None.
RowTag row_tag(std::string_view origin, const std::vector<std::string>& sheet_order);

TableRules innovativi_table_rules();

class InnovativiSession {
public:
    InnovativiSession();

    FilterableTable& view() { return m_view; }
    const FilterableTable& view() const { return m_view; }

    // "" at start, then "File: {name}" of the latest innovative drugs workbook.
    const std::string& file_label() const { return m_file_label; }
    const std::vector<std::string>& sheet_order() const { return m_sheet_order; }
    // The origin drop-down's entries: none before a load, then "Tutti" and the distinct non-empty
    // "Origine" values of the combined table in order of first appearance.
    const std::vector<std::string>& origin_entries() const { return m_origin_entries; }
    bool innovative_loaded() const { return m_innovative_loaded; }
    bool eap_loaded() const { return m_eap_loaded; }

    // "📁 Carica File Innovativi" after the read: the new rows, followed by the EAP rows held
    // (their columns renamed to the new table's names that match them by trimmed lower-case name),
    // shown sorted by expiry of innovativeness, latest first; "Caricamento Completato".
    void load_file(InnovativeWorkbook workbook, std::string_view file_name, common::UserDialogs& dialogs);
    // "📁 Carica EAP" after the read: the innovative-list rows held, followed by the new EAP rows
    // (their columns renamed to the held names that match them by trimmed lower-case name).
    void load_eap_file(TextGrid eap, common::UserDialogs& dialogs);
    // A read or preparation that failed: the error box. Nothing else changes.
    void load_failed(bool eap, std::string_view error, common::UserDialogs& dialogs) const;

    std::string status() const;
    // The column the row tags read: the first whose header text, with "▲"/"▼" removed and
    // lower-cased, is "origine".
    std::optional<std::size_t> origin_header_column() const;
    // The tag of a displayed row, given origin_header_column() (None without it).
    RowTag displayed_row_tag(std::size_t row, std::optional<std::size_t> origin_column) const;

private:
    void show_combined(TextGrid combined);

    FilterableTable m_view;
    std::string m_file_label;
    std::vector<std::string> m_sheet_order;
    std::vector<std::string> m_origin_entries;
    // The combined table's first rows came from the innovative drugs workbook, the rest from the
    // EAP workbook.
    std::size_t m_innovative_rows = 0;
    bool m_innovative_loaded = false;
    bool m_eap_loaded = false;
};

}  // namespace orva::registries
