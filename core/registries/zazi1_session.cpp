/*
 * Cleans registry lists into text grids and joins two of them into the one table the user browses.
 * prepare_registry_list picks the rows to keep and counts the others; its result then goes into
 * load_chiusi, which stores it, or load_attivi, which appends it to the stored list and hands the
 * joined grid to the filterable view. The first list must be in place before the second, because
 * the join needs both. The date texts found in the two file names travel alongside: they decide
 * whether the user is asked about a mismatch and what the date label says.
 */
#include "core/registries/zazi1_session.h"

// Must stand before the include: pcre2.h maps generic names such as pcre2_compile to the functions
// for this code unit width, and refuses to compile when it is not defined.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

#include "core/reading/normalize.h"

namespace orva::registries {
namespace {

// Used both when the grid is built and in the table rules, so the columns rewritten as dates and
// the columns the view takes for dates are chosen by the same words.
const std::vector<std::string> kDateWords = {"data", "date"};

constexpr const char* kPlaceholder = "Nessun filtro attivo (usa tasto destro sulla tabella)";

// Two digits, an optional separator, two digits, an optional separator, four digits.
class FileNameDatePattern {
public:
    // Compiles the pattern once per object; find then reuses it, and the destructor frees it.
    FileNameDatePattern() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // The pattern has no anchors and no digit boundaries, so it also matches inside a longer
        // run: "120012024" gives 12, 00 and 1202. The two separators are independent, so
        // "01-02.2024" matches too, while "2024-02-01" gives nothing, as no four digits follow two
        // pairs. PCRE2_MATCH_INVALID_UTF lets a name with broken UTF-8 be searched instead of
        // ending the match with an error.
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"((\d{2})[-./ ]?(\d{2})[-./ ]?(\d{4}))"),
                               PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error,
                               &offset, nullptr);
        // The pattern is a constant, so a failure here comes from the program or the library
        // build, not from a file name. The destructor does not run after this throw, and there is
        // nothing to free because m_code is null.
        if (!m_code) throw std::logic_error("extract_date: pattern does not compile");
    }
    ~FileNameDatePattern() { pcre2_code_free(m_code); }
    // A copy would hold the same m_code, and the two destructors would free it twice.
    FileNameDatePattern(const FileNameDatePattern&) = delete;
    FileNameDatePattern& operator=(const FileNameDatePattern&) = delete;

    std::string find(std::string_view name) const {
        // Match data is created for each call because matching writes into it, while the compiled
        // pattern is only read. That lets the one static pattern serve concurrent calls. The
        // unique_ptr frees it on every return path.
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
            pcre2_match_data_create_from_pattern(m_code, nullptr), &pcre2_match_data_free);
        // A failed allocation is treated like a name without a date.
        if (!md) return {};
        const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0,
                                   md.get(), nullptr);
        // On a match the return code is the highest group set plus one. All three groups are
        // mandatory, so a match gives 4; no match and errors are negative and end here.
        if (rc < 4) return {};
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        // The vector holds start and end byte offsets in pairs, pair 0 being the whole match. For
        // "al 01-02-2024.xlsx" the pairs are 3-13, 3-5, 6-8 and 9-13, which gives "01/02/2024".
        const auto group = [&](int g) {
            return std::string(name.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        };
        return group(1) + "/" + group(2) + "/" + group(3);
    }

private:
    // Owned by this object; null only until pcre2_compile has succeeded.
    pcre2_code* m_code = nullptr;
};

std::string date_label_for(const std::string& date) {
    return "registri al " + date;
}

}  // namespace

// Chooses the rows by index first and builds the texts once, for the kept rows only. A list
// without a drug column is still accepted; then only the rows empty in every column are dropped.
RegistryList prepare_registry_list(const reading::Table& read, std::string_view origin) {
    std::optional<std::size_t> drug;
    // The name is lower-cased but not trimmed here, and the condition on drug ends the search at
    // the first match.
    for (std::size_t c = 0; c < read.column_count() && !drug; ++c)
        if (reading::to_lower_utf8(read.column(c).name()) == "farmaco") drug = c;

    std::vector<std::size_t> rows;
    rows.reserve(read.row_count());
    for (std::size_t r = 0; r < read.row_count(); ++r) {
        if (drug && reading::is_blank(registry_cell_text(read, r, *drug))) continue;
        bool any = false;
        // Stops at the first filled cell. A table with no columns leaves any false, so all its
        // rows are dropped.
        for (std::size_t c = 0; c < read.column_count() && !any; ++c) any = !read.is_empty(r, c);
        if (any) rows.push_back(r);
    }

    RegistryList out;
    out.table = text_grid_from_table(read, rows, read.column_names(), kDateWords);
    const auto existing = out.table.find_column(kOriginColumn);
    out.table.fill_column(existing ? *existing : out.table.add_column(kOriginColumn), origin);
    out.kept = rows.size();
    // Each row index is in rows at most once, so the subtraction cannot wrap. Rows without a drug
    // and wholly empty rows are counted together: 10 rows read and 7 kept give 3.
    out.dropped = read.row_count() - rows.size();
    return out;
}

std::string extract_date(std::string_view file_name) {
    // Compiled on the first call and kept until the program ends. The language makes this
    // initialisation happen once even when threads arrive together, and repeats it at the next
    // call if the constructor threw.
    static const FileNameDatePattern pattern;
    return pattern.find(file_name);
}

TableRules zazi1_table_rules() {
    TableRules rules;
    rules.date_words = kDateWords;
    // Compares with a lower-case literal, so the caller has to pass the name already lower-cased.
    // The keys of the widths below are written in lower case as well.
    rules.is_link_column = [](std::string_view lower_name) { return lower_name == "scheda"; };
    rules.widths = {{"scheda", 80},
                    {"farmaco", 200},
                    {"principio attivo", 150},
                    {"codice atc", 100},
                    {"indicazione autorizzata", 200},
                    {"indicazione rimborsata", 200},
                    {"patologia", 150},
                    {"tipologia di monitoraggio", 150},
                    {"stato del monitoraggio", 120},
                    {"area terapeutica", 150},
                    {"data inizio monitoraggio", 120},
                    {"data termine monitoraggio", 120},
                    {"tipologia mea", 100},
                    {"stato mea", 100},
                    {"data inizio mea", 120},
                    {"data fine validità mea", 120},
                    {"origine", 80}};
    rules.chip_placeholder = kPlaceholder;
    rules.edit_prompt = "Inserisci il nuovo valore per il filtro:";
    // Returns the column name as the combined table spells it, so a list that writes it in other
    // letter case still gets its own column. A null table or a missing column falls back to the
    // constant.
    rules.reset_sort_column = [](const TextGrid* combined) -> std::string {
        if (combined)
            if (const auto c = combined->find_column_ci("data termine monitoraggio"))
                return combined->name(*c);
        return kEndOfMonitoringColumn;
    };
    return rules;
}

// ------------------------------------------------------------------------------------------------

Zazi1Session::Zazi1Session() : m_view(zazi1_table_rules()) {}

// Loading again replaces the earlier list and its date. A file name without a date leaves
// m_chiusi_date empty, which makes the next load_attivi skip the date comparison.
void Zazi1Session::load_chiusi(RegistryList list, std::string_view file_name, common::UserDialogs& dialogs) {
    // The list is moved from here, so the message below takes its counts from m_chiusi.
    m_chiusi = std::move(list);
    m_has_chiusi = true;
    m_chiusi_date = extract_date(file_name);
    if (!m_chiusi_date.empty()) m_date_label = date_label_for(m_chiusi_date);
    dialogs.show({common::MessageKind::Info, "Successo",
                  "File CHIUSI caricato con successo (" + std::to_string(m_chiusi.kept) +
                      " record validi resi disponibili, " + std::to_string(m_chiusi.dropped) +
                      " record privi di farmaco ignorati).\nOra puoi caricare il file ATTIVI."});
}

bool Zazi1Session::can_load_attivi(common::UserDialogs& dialogs) const {
    if (m_has_chiusi) return true;
    dialogs.show({common::MessageKind::Warning, "Attenzione", "Devi caricare prima il file CHIUSI."});
    return false;
}

bool Zazi1Session::load_attivi(RegistryList list, std::string_view file_name, common::UserDialogs& dialogs) {
    // Repeats the check a caller may already have made before its file dialog, so the join is
    // never reached without a first list.
    if (!can_load_attivi(dialogs)) return false;
    const std::string attivi_date = extract_date(file_name);
    // With equal dates, or a date only in the ATTIVI name, the label takes the ATTIVI date. When
    // they differ and the user goes on, the label stays as load_chiusi left it; without an ATTIVI
    // date it is not touched either.
    if (!m_chiusi_date.empty() && !attivi_date.empty()) {
        // Both texts come from extract_date, which writes "/" between the parts, so "01-02-2024"
        // and "01.02.2024" in the file names compare equal.
        if (m_chiusi_date != attivi_date) {
            const bool go_on = dialogs.ask(
                {common::MessageKind::Question, "Discrepanza Date",
                 "Attenzione: Le date nei nomi dei file non corrispondono!\nChiusi: " + m_chiusi_date +
                     "\nAttivi: " + attivi_date + "\n\nVuoi procedere comunque?"});
            // Nothing has been stored up to this point, so a refusal leaves the view, the label
            // and the loaded flag as they were.
            if (!go_on) return false;
        } else {
            m_date_label = date_label_for(attivi_date);
        }
    } else if (!attivi_date.empty()) {
        m_date_label = date_label_for(attivi_date);
    }

    // m_chiusi stays held and the join is built anew from it, so loading another ATTIVI list
    // replaces the previous ATTIVI rows instead of adding to them.
    m_view.set_combined(TextGrid::concat(m_chiusi.table, list.table));
    // The false asks for descending order. Column and direction are set before perform_sort, which
    // takes no arguments and so works from what the view holds.
    m_view.set_sort(std::string(kEndOfMonitoringColumn), false);
    m_view.perform_sort();
    m_attivi_loaded = true;

    // These counts were fixed when the lists were prepared, so filters on the view do not affect
    // the summary.
    const std::size_t chiusi = m_chiusi.kept, attivi = list.kept;
    const std::size_t chiusi_dropped = m_chiusi.dropped, attivi_dropped = list.dropped;
    dialogs.show({common::MessageKind::Info, "Riepilogo Caricamento",
                  "--- STATISTICHE CARICAMENTO ---\n\nRecord VALIDATI (con farmaco indicato):\n  • Chiusi: " +
                      std::to_string(chiusi) + "\n  • Attivi: " + std::to_string(attivi) +
                      "\n  • TOTALE DISPONIBILE: " + std::to_string(chiusi + attivi) +
                      "\n\nRecord IGNORATI (colonna farmaco vuota):\n  • Chiusi: " +
                      std::to_string(chiusi_dropped) + "\n  • Attivi: " + std::to_string(attivi_dropped) +
                      "\n  • TOTALE NASCOSTI: " + std::to_string(chiusi_dropped + attivi_dropped)});
    return true;
}

void Zazi1Session::load_failed(RegistryListKind kind, std::string_view error,
                               common::UserDialogs& dialogs) const {
    const char* which = kind == RegistryListKind::Chiusi ? "CHIUSI" : "ATTIVI";
    dialogs.show({common::MessageKind::Error, "Errore",
                  std::string("Errore nel caricamento del file ") + which + ": " + std::string(error)});
}

std::string Zazi1Session::status() const {
    // Until the view has a table to show, a fixed text is returned, and its wording differs from
    // the one below. Afterwards both counts are asked from the view at each call, so the label has
    // to be read again after the view changes.
    if (!m_view.has_displayed()) return kZazi1StatusStart;
    return "Righe visibili: " + std::to_string(m_view.displayed_count()) +
           " | Farmaci univoci: " + std::to_string(m_view.distinct_drugs());
}

}  // namespace orva::registries
