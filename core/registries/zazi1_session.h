#pragma once
// The registries tool ("ZazI1"): the closed ("CHIUSI") and active ("ATTIVI") lists of the
// agency's monitoring registries, loaded in that order and browsed as one table.
//
// The window and the command line read each workbook (first sheet, first row header) through
// read_workbook_table, turn it into a RegistryList with prepare_registry_list (safe on a worker
// thread) and hand it to the session, which keeps the lists, the dates of their file names, the
// date label and the filterable table, and says through UserDialogs what the user is told or asked.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/common/user_message.h"
#include "core/reading/table.h"
#include "core/registries/filter_table.h"
#include "core/registries/text_grid.h"

namespace orva::registries {

inline constexpr const char* kChiusiOrigin = "Chiusi";
inline constexpr const char* kAttiviOrigin = "Attivi";
// The sort column after a load (and of a reset without such a column).
inline constexpr const char* kEndOfMonitoringColumn = "Data termine monitoraggio";
inline constexpr const char* kZazi1StatusStart = "Righe: 0 | Farmaci univoci: 0";

// One list as the tool keeps it.
struct RegistryList {
    TextGrid table;           // cleaned, dates as dd/mm/yyyy, "Origine" last
    std::size_t kept = 0;     // rows kept
    std::size_t dropped = 0;  // rows read - rows kept
};

// Cleans a list read from its workbook: with a column named "farmaco" (letter case ignored, the
// first such), the rows whose drug cell is empty or only blanks are dropped; then the rows empty in
// every column. The date columns (name containing "data" or "date") become "dd/mm/yyyy" texts and
// every other cell its text form (text_grid.h). "Origine" holds `origin` on every row: it is
// appended, or, when the list already has a column of exactly that name, that column is
// overwritten where it stands.
RegistryList prepare_registry_list(const reading::Table& read, std::string_view origin);

// The date in a file name: the first run of two digits, an optional separator ("-", ".", "/" or a
// blank), two digits, an optional separator and four digits, as "{first}/{second}/{four}" with no
// calendar check; "" when there is none.
std::string extract_date(std::string_view file_name);

// The table rules of this tool: date words "data" and "date", link column "scheda", its widths,
// the chip placeholder and the reset sort column.
TableRules zazi1_table_rules();

enum class RegistryListKind { Chiusi, Attivi };

class Zazi1Session {
public:
    Zazi1Session();

    FilterableTable& view() { return m_view; }
    const FilterableTable& view() const { return m_view; }

    // The label under the title: "" at start, then "registri al {date}".
    const std::string& date_label() const { return m_date_label; }
    bool has_chiusi() const { return m_has_chiusi; }
    // Whether each load button has turned green.
    bool chiusi_loaded() const { return m_has_chiusi; }
    bool attivi_loaded() const { return m_attivi_loaded; }

    // "1. Carica Chiusi" after the read: keeps the list and its file name's date, shows "Successo".
    // The table on screen changes only at the next ATTIVI load.
    void load_chiusi(RegistryList list, std::string_view file_name, common::UserDialogs& dialogs);

    // Before the ATTIVI file dialog: false, with the warning, while no CHIUSI list is held.
    bool can_load_attivi(common::UserDialogs& dialogs) const;

    // "2. Carica Attivi" after the read: compares the file names' dates (asking "Discrepanza Date"
    // when both have one and they differ), builds the combined table (CHIUSI rows, then ATTIVI
    // rows; TextGrid::concat), shows it sorted by end of monitoring, latest first, and shows the
    // summary. Returns false, changing nothing on screen, when no CHIUSI list is held or the user
    // answers no.
    bool load_attivi(RegistryList list, std::string_view file_name, common::UserDialogs& dialogs);

    // A read or preparation that failed: the error box. Nothing else changes.
    void load_failed(RegistryListKind kind, std::string_view error, common::UserDialogs& dialogs) const;

    // The status label.
    std::string status() const;

private:
    FilterableTable m_view;
    RegistryList m_chiusi;
    bool m_has_chiusi = false;
    bool m_attivi_loaded = false;
    std::string m_chiusi_date;
    std::string m_date_label;
};

}  // namespace orva::registries
