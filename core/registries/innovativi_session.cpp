/*
 * Merges the sheets of a workbook and a separate EAP list into one table, the workbook's rows
 * first and the EAP rows after them, and gives it to the filterable view. The prepare functions
 * turn what was read into text grids with trimmed column names, no empty rows and an "Origine"
 * column. Each load then replaces its own part of the table, cutting the other part out of the old
 * one at m_innovative_rows. Both loads end in show_combined, so a change to row order before the
 * view takes the table would break the next cut.
 */
#include "core/registries/innovativi_session.h"

#include <algorithm>
#include <numeric>

#include "core/reading/normalize.h"

namespace orva::registries {
namespace {

// Used both when the grids are built and in the view's rules, so the two agree on which columns
// hold dates.
const std::vector<std::string> kDateWords = {"data", "date", "scadenza"};

constexpr const char* kPlaceholder = "Nessun filtro (click destro sulla tabella)";
// Kept in lower case because it is searched for in lower-cased column names.
constexpr const char* kExpiryWords = "scadenza innovatività";

// The key for comparing names with letter case and outer blanks ignored.
std::string trimmed_lower(std::string_view name) {
    return reading::to_lower_utf8(reading::trim_blanks(name));
}

std::vector<std::string> trimmed_names(const reading::Table& table) {
    std::vector<std::string> names;
    for (const auto& c : table.columns()) names.emplace_back(reading::trim_blanks(c.name()));
    return names;
}

// Rows kept: with a drug column, those whose drug cell is not empty or only blanks; then those
// not empty in every column.
std::vector<std::size_t> kept_rows(const reading::Table& table, std::optional<std::size_t> drug) {
    // Source row indices in ascending order; a table without columns keeps none.
    std::vector<std::size_t> rows;
    rows.reserve(table.row_count());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (drug && reading::is_blank(registry_cell_text(table, r, *drug))) continue;
        bool any = false;
        // Stops at the first cell that is not empty, since one is enough to keep the row.
        for (std::size_t c = 0; c < table.column_count() && !any; ++c) any = !table.is_empty(r, c);
        if (any) rows.push_back(r);
    }
    return rows;
}

// Every column of `grid` whose trimmed lower-case name equals the trimmed lower-case name of one
// of `names` takes the first such name.
void rename_to_match(TextGrid& grid, const std::vector<std::string>& names) {
    // Runs parallel to `names`, so a position found here gives the spelling to take. With
    // "Farmaco" in `names`, a grid column " FARMACO" becomes "Farmaco", and old and new rows agree
    // on the name before they are joined.
    std::vector<std::string> keys;
    for (const auto& n : names) keys.push_back(trimmed_lower(n));
    for (std::size_t c = 0; c < grid.column_count(); ++c) {
        const std::string key = trimmed_lower(grid.name(c));
        const auto it = std::find(keys.begin(), keys.end(), key);
        if (it != keys.end()) grid.rename_column(c, names[static_cast<std::size_t>(it - keys.begin())]);
    }
}

// "Origine" holding `origin`: the column of exactly that name, or a new one at `at` (npos: last).
void set_origin_column(TextGrid& grid, std::string_view origin, bool first) {
    // With `first` the column ends up at position 0; otherwise an existing one stays where it is
    // and a new one goes last.
    std::optional<std::size_t> col = grid.find_column(kOriginColumn);
    if (!col) {
        if (first) {
            grid.insert_column(0, kOriginColumn);
            col = 0;
        } else {
            col = grid.add_column(kOriginColumn);
        }
    } else if (first && *col != 0) {
        // Lists the source columns in their new order: for column 2 of 4 it is 2, 0, 1, 3.
        std::vector<std::size_t> order{*col};
        for (std::size_t c = 0; c < grid.column_count(); ++c)
            if (c != *col) order.push_back(c);
        grid.reorder_columns(order);
        col = 0;
    }
    // Overwrites whatever the source had in a column of its own with this name.
    grid.fill_column(*col, origin);
}

// The first column whose name contains the expiry words, in any letter case. The fallback name may
// match no column, and then the sort leaves the rows as they are.
std::string expiry_sort_column(const TextGrid* combined) {
    if (combined)
        for (std::size_t c = 0; c < combined->column_count(); ++c)
            if (reading::to_lower_utf8(combined->name(c)).find(kExpiryWords) != std::string::npos)
                return combined->name(c);
    return kExpiryFallbackColumn;
}

// Moves the columns picked by `moved` (in their order) to right after `anchor`.
std::vector<std::size_t> move_after(const std::vector<std::size_t>& order, std::size_t anchor,
                                    const std::vector<bool>& moved) {
    // With order 0 1 2 3 4, anchor 1 and columns 3 and 4 marked, the result is 0 1 3 4 2. A marked
    // anchor stays in place. The anchor must occur in `order`, or the marked columns would be
    // lost.
    std::vector<std::size_t> out, group;
    for (const std::size_t c : order)
        if (moved[c] && c != anchor) group.push_back(c);
    for (const std::size_t c : order) {
        if (moved[c] && c != anchor) continue;
        out.push_back(c);
        if (c == anchor) out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

// RowTag::None has no entry, so row_tag_style returns null for it.
constexpr std::array<RowTagStyle, 5> kStyles = {{
    {RowTag::Foglio1, "foglio1_row", " Positivo ", "#004d00", "#ffffff"},
    {RowTag::Foglio2, "foglio2_row", " Negativo ", "#ffff00", "#000000"},
    {RowTag::Foglio3, "foglio3_row", " Non rimb ", "#ffffff", "#ff0000"},
    {RowTag::Foglio4, "foglio4_row", " Archivio ", "#bebebe", "#ffffff"},
    {RowTag::Eap, "eap_row", " EAP ", "#8b0000", "#ffffff"},
}};

}  // namespace

InnovativeWorkbook prepare_innovative_workbook(const std::vector<reading::SheetTable>& sheets) {
    InnovativeWorkbook out;
    bool first = true;
    for (const reading::SheetTable& sheet : sheets) {
        const reading::Table& t = sheet.table;
        const std::vector<std::string> names = trimmed_names(t);
        std::optional<std::size_t> drug;
        // The first match wins. A sheet without this column loses just its wholly empty rows.
        for (std::size_t c = 0; c < names.size() && !drug; ++c)
            if (reading::to_lower_utf8(names[c]) == "farmaco") drug = c;
        const std::vector<std::size_t> rows = kept_rows(t, drug);
        out.dropped += t.row_count() - rows.size();
        TextGrid grid = text_grid_from_table(t, rows, names, kDateWords);
        set_origin_column(grid, sheet.name, true);
        // A sheet is listed even when none of its rows is kept, because row_tag picks the tag by
        // position in this list.
        out.sheet_order.push_back(sheet.name);
        out.table = first ? std::move(grid) : TextGrid::concat(out.table, grid);
        first = false;
    }
    return out;
}

TextGrid prepare_eap_list(const reading::Table& read) {
    std::vector<std::string> names = trimmed_names(read);
    // Renamed before the grid is built, so that reorder_indicazione_columns finds "Titolare aic"
    // as its anchor.
    for (auto& n : names) {
        const std::string lower = reading::to_lower_utf8(n);
        if (lower == "azienda farmaceutica")
            n = "Titolare aic";
        else if (lower == "principio attivo (nome commerciale)")
            n = "Principio attivo";
    }
    // No drug column is passed, so a row goes out just when all its cells are empty.
    TextGrid grid = text_grid_from_table(read, kept_rows(read, std::nullopt), names, kDateWords);
    set_origin_column(grid, kEapOrigin, false);
    return grid;
}

// Puts the "indicazione" columns after "Titolare aic", then the link-and-report columns after
// "Origine". Origine, Farmaco, Titolare aic, Data, Indicazione, Link report becomes 0 1 2 4 3 5
// after the first move and 0 5 1 2 4 3 after the second.
void reorder_indicazione_columns(TextGrid& grid) {
    if (grid.row_count() == 0) return;
    const std::size_t n = grid.column_count();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<std::string> lower(n);
    for (std::size_t c = 0; c < n; ++c) lower[c] = reading::to_lower_utf8(grid.name(c));

    // The first column of each name is the anchor; without it that move is skipped.
    std::optional<std::size_t> holder, origin;
    for (std::size_t c = 0; c < n; ++c) {
        const std::string key = trimmed_lower(grid.name(c));
        if (!holder && key == "titolare aic") holder = c;
        if (!origin && key == "origine") origin = c;
    }
    if (holder) {
        std::vector<bool> moved(n);
        for (std::size_t c = 0; c < n; ++c) moved[c] = lower[c].find("indicazione") != std::string::npos;
        order = move_after(order, *holder, moved);
    }
    if (origin) {
        std::vector<bool> moved(n);
        for (std::size_t c = 0; c < n; ++c)
            moved[c] =
                lower[c].find("link") != std::string::npos && lower[c].find("report") != std::string::npos;
        // Works on the result of the first move. The entries are still original column indices, so
        // `moved` and the anchor stay valid.
        order = move_after(order, *origin, moved);
    }
    grid.reorder_columns(order);
}

const std::array<RowTagStyle, 5>& row_tag_styles() {
    return kStyles;
}

const RowTagStyle* row_tag_style(RowTag tag) {
    for (const auto& s : kStyles)
        if (s.tag == tag) return &s;
    return nullptr;
}

// The "eap" prefix is tested first and wins even over a sheet of that name. Next comes the
// position in the workbook, and last the literal name.
RowTag row_tag(std::string_view origin, const std::vector<std::string>& sheet_order) {
    const std::string key = trimmed_lower(origin);
    if (key.rfind("eap", 0) == 0) return RowTag::Eap;
    static constexpr RowTag kBySheet[] = {RowTag::Foglio1, RowTag::Foglio2, RowTag::Foglio3, RowTag::Foglio4};
    // Position beats the digit in the name: with sheets "Foglio2", "Foglio1", the origin "Foglio1"
    // is at index 1 and gets RowTag::Foglio2. A fifth or later sheet gets None at once.
    for (std::size_t i = 0; i < sheet_order.size(); ++i)
        if (trimmed_lower(sheet_order[i]) == key) return i < 4 ? kBySheet[i] : RowTag::None;
    // Reached when the origin is not a listed sheet: "Foglio 3" and "foglio3" both give
    // RowTag::Foglio3.
    for (int i = 0; i < 4; ++i) {
        const std::string digit = std::to_string(i + 1);
        if (key == "foglio" + digit || key == "foglio " + digit) return kBySheet[i];
    }
    return RowTag::None;
}

TableRules innovativi_table_rules() {
    TableRules rules;
    rules.date_words = kDateWords;
    rules.is_link_column = [](std::string_view lower_name) {
        return lower_name.find("scheda") != std::string_view::npos ||
               lower_name.find("link") != std::string_view::npos;
    };
    // The names are in lower case because widths are looked up by lower-case column name.
    rules.widths = {{"scheda", 80}, {"farmaco", 200}, {"origine", 100}, {"data scadenza innovatività", 150}};
    rules.chip_placeholder = kPlaceholder;
    rules.edit_prompt = "Inserisci il nuovo valore:";
    rules.reset_sort_column = expiry_sort_column;
    return rules;
}

// ------------------------------------------------------------------------------------------------

InnovativiSession::InnovativiSession() : m_view(innovativi_table_rules()) {}

void InnovativiSession::show_combined(TextGrid combined) {
    reorder_indicazione_columns(combined);
    m_origin_entries = {kAllOrigins};
    if (const auto c = combined.find_column(kOriginColumn)) {
        // One flag per text of the pool, indexed by id, so the entries come out in order of first
        // appearance without comparing strings.
        std::vector<std::uint8_t> seen(combined.pool().size(), 0);
        for (const std::uint32_t id : combined.column_ids(*c)) {
            if (seen[id] || combined.pool().text(id).empty()) continue;
            seen[id] = 1;
            m_origin_entries.emplace_back(combined.pool().text(id));
        }
    }
    m_view.set_combined(std::move(combined));
    // Reads the table back from the view because `combined` has been moved from; false means
    // descending.
    m_view.set_sort(expiry_sort_column(&m_view.combined()), false);
    m_view.perform_sort();
}

void InnovativiSession::load_file(InnovativeWorkbook workbook, std::string_view file_name,
                                  common::UserDialogs& dialogs) {
    // Taken before the table may be moved out of the workbook.
    const std::size_t new_rows = workbook.table.row_count();
    TextGrid combined;
    if (m_view.has_combined() && m_view.combined().row_count() > 0) {
        const TextGrid& old = m_view.combined();
        // The rows from m_innovative_rows on are the EAP rows. With 500 old rows, 450 of them from
        // the workbook, and 300 new ones, the result has 300 + 50.
        TextGrid eap = old.slice_rows(m_innovative_rows, old.row_count());
        rename_to_match(eap, workbook.table.names());
        combined = TextGrid::concat(workbook.table, eap);
    } else {
        combined = std::move(workbook.table);
    }
    // Updated after the slice above, which needs the old count.
    m_innovative_rows = new_rows;
    m_sheet_order = std::move(workbook.sheet_order);
    show_combined(std::move(combined));
    m_file_label = "File: " + std::string(file_name);
    m_innovative_loaded = true;
    dialogs.show(
        {common::MessageKind::Info, "Caricamento Completato",
         "Letti " + std::to_string(m_sheet_order.size()) +
             " fogli.\nRecord validi (con farmaco): " + std::to_string(m_view.combined().row_count()) +
             "\nRecord ignorati (o senza farmaco o righe vuote): " + std::to_string(workbook.dropped)});
}

void InnovativiSession::load_eap_file(TextGrid eap, common::UserDialogs& dialogs) {
    const std::size_t eap_rows = eap.row_count();
    TextGrid combined;
    if (m_view.has_combined() && m_view.combined().row_count() > 0) {
        // Drops the EAP rows of an earlier load, so loading again replaces them instead of adding
        // to them. m_innovative_rows stays right because the same rows still lead.
        const TextGrid kept = m_view.combined().slice_rows(0, m_innovative_rows);
        rename_to_match(eap, kept.names());
        combined = TextGrid::concat(kept, eap);
    } else {
        combined = std::move(eap);
        // Marks all rows as EAP, so a workbook loaded later keeps them all.
        m_innovative_rows = 0;
    }
    show_combined(std::move(combined));
    m_eap_loaded = true;
    dialogs.show({common::MessageKind::Info, "Caricamento Completato",
                  "File EAP caricato e mappato con successo.\nRecord trovati: " + std::to_string(eap_rows)});
}

// Changes no state, so what was loaded before stays on screen.
void InnovativiSession::load_failed(bool eap, std::string_view error, common::UserDialogs& dialogs) const {
    dialogs.show(
        {common::MessageKind::Error, "Errore",
         std::string(eap ? "Errore nel caricamento del file EAP: " : "Errore nel caricamento del file: ") +
             std::string(error)});
}

// All three counts cover the displayed rows, so they follow the filters.
std::string InnovativiSession::status() const {
    if (!m_view.has_displayed()) return kInnovativiStatusStart;
    return "Righe filtrate: " + std::to_string(m_view.displayed_count()) +
           " | Fogli orig.: " + std::to_string(m_view.distinct_origins()) +
           " | Farmaci univoci: " + std::to_string(m_view.distinct_drugs());
}

std::optional<std::size_t> InnovativiSession::origin_header_column() const {
    for (std::size_t c = 0; c < m_view.column_count(); ++c) {
        // The sort column's header is upper-cased and carries an arrow, so "ORIGINE▲" must lose
        // the arrow and its capitals before it compares equal.
        std::string header = m_view.header_text(c);
        for (const std::string_view arrow : {std::string_view("▲"), std::string_view("▼")})
            for (std::size_t at; (at = header.find(arrow)) != std::string::npos;)
                header.erase(at, arrow.size());
        if (reading::to_lower_utf8(header) == "origine") return c;
    }
    return std::nullopt;
}

RowTag InnovativiSession::displayed_row_tag(std::size_t row, std::optional<std::size_t> origin_column) const {
    // The row is checked before cell(), which indexes the displayed rows directly.
    if (!origin_column || row >= m_view.displayed_count()) return RowTag::None;
    return row_tag(m_view.cell(row, *origin_column), m_sheet_order);
}

}  // namespace orva::registries
