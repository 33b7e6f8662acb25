#pragma once
// The state of one join aggregator window ("Excel Aggregator Pro") and the
// rules by which its actions change it: the two tables, the offered columns,
// the key choices, the toggles of the five selection sections, the preview,
// the join and the export up to the consolidated sheet. The window
// (ExcelAggregatorApp) and `orva-batch join` drive the same session, so they
// show the same columns, previews and messages.
//
// A session never shows anything and never reads a file: the caller reads
// (read_workbook_table), asks the questions the session hands back and
// passes the answers on. Operations that fail leave the state as it was.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/preparation/join_aggregate.h"
#include "core/preparation/join_checks.h"
#include "core/preparation/join_keys.h"
#include "core/preparation/join_report.h"
#include "core/reading/table.h"

namespace orva::preparation {

// The five selection sections, in window order.
enum class JoinSection { Group = 0, Extremes, Sum, Distinct, Detail };
inline constexpr std::size_t kJoinSectionCount = 5;

// "1. Raggruppa per (Chiavi)", "2. Estremi (Max/Min) su", ...
const char* join_section_title(JoinSection section);

inline constexpr std::size_t kJoinPreviewRows = 10;
inline constexpr const char* kNoFileLabel = "Nessun file caricato";

class JoinAggregatorSession {
public:
    struct LoadedTable {
        std::string path;
        reading::Table table;
    };

    // A join that "Applica Join" applied: the key columns and the key report.
    struct AppliedJoin {
        std::string key1, key2;
        KeyReport report;
    };

    // --- loading

    // The advice of a load, in the order shown: the header warning, then
    // the content message (each when there is something to say).
    static std::vector<common::UserMessage> load_advice(const reading::Table& table, int table_number);

    // Keeps a table read for Table `table_number` (1 or 2). Table 1 without
    // a Table 2 makes its columns the offered ones; a Table 2 leaves the
    // offered columns as they are. With Table 1 present, every toggle goes
    // back to off and the preview shows Table 1. Key choices stay.
    void accept_table(int table_number, std::string path, reading::Table table);

    const LoadedTable* table(int table_number) const;
    // `columns1` / `columns2`: the column names of a table (none when not loaded).
    std::vector<std::string> columns(int table_number) const;

    // "Nessun file caricato", or "T1: {name 1}[ | T2: {name 2}]" ("---" for a missing Table 1).
    std::string file_label() const;

    // --- offered columns, keys, toggles

    const std::vector<std::string>& offered_columns() const { return m_offered; }

    // The chosen key column of Table `table_number`; "" until chosen.
    const std::string& key(int table_number) const { return table_number == 1 ? m_key1 : m_key2; }
    void set_key(int table_number, std::string column);

    bool toggle(JoinSection section, std::size_t offered_index) const;
    void set_toggle(JoinSection section, std::size_t offered_index, bool on);
    bool maximum() const { return m_maximum; }
    bool minimum() const { return m_minimum; }
    void set_maximum(bool on) { m_maximum = on; }
    void set_minimum(bool on) { m_minimum = on; }

    // The toggled columns of each section in offered order, with "Massimo" and "Minimo".
    AggregationSelection selection() const;

    // What the preview shows: the first rows of Table 1, or the joined
    // preview of the last "Applica Join"; nullopt while nothing is shown.
    const std::optional<reading::Table>& preview() const { return m_preview; }

    // --- "Applica Join"

    struct JoinOutcome {
        enum class Status {
            NotRun,   // a table is missing: nothing happens
            Refused,  // a key is not chosen (the warning in `message`)
            Failed,   // "Errore Join" in `message`; the state is unchanged
            Applied,  // offered columns, sections and preview changed
        };
        Status status = Status::NotRun;
        std::optional<common::UserMessage> message;  // the box to show, if any
        std::optional<MismatchReport> report;        // the report window to open, if any
    };
    JoinOutcome apply_join(const common::ProgressState* progress = nullptr);

    // The last join applied (nullopt before any).
    const std::optional<AppliedJoin>& applied_join() const { return m_applied; }

    // --- "🚀 ELABORA ED ESPORTA"

    struct ExportStart {
        std::optional<common::UserMessage> stop;  // a warning that ends the export
        AggregationSelection selection;
        std::optional<KeyColumns> keys;  // with Table 2: the join, afresh
        std::size_t key1 = 0, key2 = 0;
        std::optional<common::UserMessage> question;  // "Join Incompleto", when Table 1 keys lack a partner
    };
    // The checks and the join keys of the export. Throws JoinAggregateError
    // (shown as consolidated_error_text) when a chosen key column is missing.
    ExportStart begin_export(const common::ProgressState* progress = nullptr) const;

    // The consolidated sheet; `keep_unmatched` is the answer to the
    // question (true when none was asked). Throws JoinAggregateError or
    // Cancelled.
    ConsolidatedTable consolidate(const ExportStart& start, bool keep_unmatched,
                                  const common::ProgressState* progress = nullptr) const;

    // The save dialog's initial file name.
    std::string export_file_name() const;

private:
    void reset_toggles();

    std::optional<LoadedTable> m_t1, m_t2;
    std::vector<std::string> m_offered;  // `columns_active`
    std::string m_key1, m_key2;
    std::array<std::vector<bool>, kJoinSectionCount> m_toggles;
    bool m_maximum = true;
    bool m_minimum = false;
    std::optional<reading::Table> m_preview;
    std::optional<AppliedJoin> m_applied;
};

// Messages of the join and the export.
inline constexpr const char* kJoinKeysMissing = "Seleziona entrambe le chiavi per il join.";
inline constexpr const char* kJoinErrorTitle = "Errore Join";
std::string join_error_text(const std::string& error);  // "Errore durante il collegamento: {error}"
inline constexpr const char* kNoGroupWarning = "Seleziona almeno un campo per il raggruppamento.";
inline constexpr const char* kNoOperationWarning = "Seleziona almeno un'operazione su uno o più campi.";
inline constexpr const char* kJoinNotConfigured =
    "Devi configurare ed applicare il Join se hai caricato due tabelle.";
inline constexpr const char* kJoinIncompleteTitle = "Join Incompleto";
std::string join_incomplete_question(std::size_t unmatched_keys);

}  // namespace orva::preparation
