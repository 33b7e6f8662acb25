/*
 * Holds the state of a join window and moves it from loading through key choice and join to the
 * consolidated export. Loading a table or applying a join replaces the preview and clears the
 * toggles, which are stored by position in the offered columns and so must always match that list.
 * The export runs in two steps: begin_export checks the choices and pairs up the keys, then
 * consolidate uses its result together with the user's answer. Expected refusals come back as
 * messages for the caller to show, while the export steps throw for a missing table or key column.
 */
#include "core/preparation/join_session.h"

#include <exception>

#include "core/preparation/join_export.h"

namespace orva::preparation {

namespace {

// Key choices are kept as names and survive a reload, so the column is looked up again at each
// join or export. A name the current table lacks throws, with the name and table number in the
// text.
std::size_t key_column(const reading::Table& t, const std::string& name, int table_number) {
    const auto c = t.find_column(name);
    if (!c)
        throw JoinAggregateError("la colonna chiave '" + name + "' non è presente nella Tabella " +
                                 std::to_string(table_number));
    return *c;
}

common::UserMessage warning(const char* text) {
    return {common::MessageKind::Warning, "Attenzione", text};
}

}  // namespace

const char* join_section_title(JoinSection section) {
    switch (section) {
        case JoinSection::Group:
            return "1. Raggruppa per (Chiavi)";
        case JoinSection::Extremes:
            return "2. Estremi (Max/Min) su";
        case JoinSection::Sum:
            return "3. Somma su";
        case JoinSection::Distinct:
            return "4. Conta Valori Unici su";
        case JoinSection::Detail:
            return "5. Dettaglio Valori Multipli (>1) su";
    }
    // Reached only by a value outside the five enumerators.
    return "";
}

std::string join_error_text(const std::string& error) {
    return "Errore durante il collegamento: " + error;
}

std::string join_incomplete_question(std::size_t unmatched_keys) {
    return "Rilevati " + std::to_string(unmatched_keys) +
           " record nella Tabella 1 senza corrispondenza nella Tabella 2.\n\nVuoi includerli comunque "
           "nell'esportazione?\n(Scegliendo 'No' verranno esportati solo i record presenti in entrambe le "
           "tabelle).";
}

std::vector<common::UserMessage> JoinAggregatorSession::load_advice(const reading::Table& table,
                                                                    int table_number) {
    std::vector<common::UserMessage> out;
    if (auto w = header_warning(table.column_names(), table_number)) out.push_back(std::move(*w));
    if (auto m = content_message(table, table_number)) out.push_back(std::move(*m));
    return out;
}

// Table number 1 means Table 1 and any other number Table 2, here and in the other methods that
// take one. An applied join is not cleared by a load.
void JoinAggregatorSession::accept_table(int table_number, std::string path, reading::Table table) {
    if (table_number == 1) {
        m_t1 = LoadedTable{std::move(path), std::move(table)};
        // With a Table 2 present the offered list stays as it was, so names from an earlier join
        // remain on offer until the next join is applied.
        if (!m_t2) m_offered = m_t1->table.column_names();
    } else {
        m_t2 = LoadedTable{std::move(path), std::move(table)};
    }
    // A Table 2 loaded first changes neither toggles nor preview; both wait for Table 1.
    if (m_t1) {
        // Runs after `m_offered` is settled, because it sizes the toggle lists from it.
        reset_toggles();
        m_preview = m_t1->table.head(kJoinPreviewRows);
    }
}

// Null when that table is not loaded. The pointer leads into the session, so a later accept_table
// for the same table changes what it shows.
const JoinAggregatorSession::LoadedTable* JoinAggregatorSession::table(int table_number) const {
    const auto& t = table_number == 1 ? m_t1 : m_t2;
    return t ? &*t : nullptr;
}

std::vector<std::string> JoinAggregatorSession::columns(int table_number) const {
    const LoadedTable* t = table(table_number);
    return t ? t->table.column_names() : std::vector<std::string>{};
}

// With only Table 2 loaded as b.xlsx this gives "T1: --- | T2: b.xlsx".
std::string JoinAggregatorSession::file_label() const {
    if (!m_t1 && !m_t2) return kNoFileLabel;
    std::string label = "T1: " + (m_t1 ? join_file_name(m_t1->path) : std::string("---"));
    if (m_t2) label += " | T2: " + join_file_name(m_t2->path);
    return label;
}

void JoinAggregatorSession::set_key(int table_number, std::string column) {
    (table_number == 1 ? m_key1 : m_key2) = std::move(column);
}

// An index past the offered columns reads as off, and set_toggle ignores it, so a stale index from
// before a reload does no harm to the lists.
bool JoinAggregatorSession::toggle(JoinSection section, std::size_t offered_index) const {
    const auto& t = m_toggles[static_cast<std::size_t>(section)];
    return offered_index < t.size() && t[offered_index];
}

void JoinAggregatorSession::set_toggle(JoinSection section, std::size_t offered_index, bool on) {
    auto& t = m_toggles[static_cast<std::size_t>(section)];
    if (offered_index < t.size()) t[offered_index] = on;
}

void JoinAggregatorSession::reset_toggles() {
    for (auto& t : m_toggles) t.assign(m_offered.size(), false);
}

AggregationSelection JoinAggregatorSession::selection() const {
    AggregationSelection s;
    // The order must follow the enumerators of JoinSection, since index k picks both the toggle
    // list and the list it fills.
    std::vector<std::string>* lists[kJoinSectionCount] = {&s.group, &s.extremes, &s.sum, &s.distinct,
                                                          &s.detail};
    for (std::size_t k = 0; k < kJoinSectionCount; ++k)
        for (std::size_t c = 0; c < m_offered.size(); ++c)
            if (c < m_toggles[k].size() && m_toggles[k][c]) lists[k]->push_back(m_offered[c]);
    s.maximum = m_maximum;
    s.minimum = m_minimum;
    return s;
}

// Builds the whole result in local variables and only then changes the session, so an error in the
// lookup, the pairing or the preview leaves the previous columns, toggles and preview in place.
// With a table missing it returns NotRun without a message.
JoinAggregatorSession::JoinOutcome JoinAggregatorSession::apply_join(const common::ProgressState* progress) {
    JoinOutcome out;
    if (!m_t1 || !m_t2) return out;
    if (m_key1.empty() || m_key2.empty()) {
        out.status = JoinOutcome::Status::Refused;
        out.message = warning(kJoinKeysMissing);
        return out;
    }
    try {
        const reading::Table& t1 = m_t1->table;
        const reading::Table& t2 = m_t2->table;
        const std::size_t c1 = key_column(t1, m_key1, 1);
        const std::size_t c2 = key_column(t2, m_key2, 2);
        const KeyColumns keys = normalize_key_columns(t1, c1, &t2, c2, progress);
        std::vector<std::string> offered;
        // Takes the names after the join's renaming, so a Table 2 column that clashes with a Table
        // 1 column is offered with its "_T2" ending.
        for (const auto& jc : joined_columns(t1.column_names(), t2.column_names(), c1, c2))
            offered.push_back(jc.name);
        KeyReport report = key_report(keys);
        reading::Table preview = joined_preview(t1, t2, c1, c2, keys, kJoinPreviewRows);

        // The session changes from here on. The offered list goes first because reset_toggles
        // takes its length; old toggles would otherwise point at different columns.
        m_offered = std::move(offered);
        reset_toggles();
        m_preview = std::move(preview);
        out.status = JoinOutcome::Status::Applied;
        // Exactly one of `report` and `message` is set, so the caller opens either the window or
        // the box.
        if (mismatch_report_needed(report))
            out.report = mismatch_report(report, m_key1, m_key2);
        else
            out.message = join_applied_message(report.statistics);
        // Comes after the texts are built, because the move empties `report`.
        m_applied = AppliedJoin{m_key1, m_key2, std::move(report)};
    } catch (const common::Cancelled&) {
        // A cancel goes on to the caller instead of being shown as a join error.
        throw;
    } catch (const std::exception& e) {
        out.status = JoinOutcome::Status::Failed;
        out.message =
            common::UserMessage{common::MessageKind::Error, kJoinErrorTitle, join_error_text(e.what())};
    }
    return out;
}

// Checks run from the selection to the tables to the keys, and the first that fails sets `stop`.
// Changes nothing in the session.
JoinAggregatorSession::ExportStart JoinAggregatorSession::begin_export(
    const common::ProgressState* progress) const {
    ExportStart start;
    start.selection = selection();
    if (start.selection.group.empty()) {
        start.stop = warning(kNoGroupWarning);
        return start;
    }
    if (!has_operation(start.selection)) {
        start.stop = warning(kNoOperationWarning);
        return start;
    }
    if (!m_t1) throw JoinAggregateError("la Tabella 1 non è caricata");
    // With one table `keys` stays empty, which tells consolidate to work without a join.
    if (!m_t2) return start;
    if (m_key1.empty() || m_key2.empty()) {
        start.stop = warning(kJoinNotConfigured);
        return start;
    }
    start.key1 = key_column(m_t1->table, m_key1, 1);
    start.key2 = key_column(m_t2->table, m_key2, 2);
    // Pairs the keys from the current choices, not from `m_applied`, so a key changed since the
    // last join takes effect here.
    start.keys = normalize_key_columns(m_t1->table, start.key1, &m_t2->table, start.key2, progress);
    // Counts distinct keys, not rows; 0 leaves `question` empty. Table 2 keys without a partner
    // raise no question.
    if (const std::size_t unmatched = unmatched_t1_key_count(*start.keys))
        start.question = common::UserMessage{common::MessageKind::Question, kJoinIncompleteTitle,
                                             join_incomplete_question(unmatched)};
    return start;
}

// Expects `start` from begin_export with the same tables still loaded: its key ids are stored per
// row and its key columns by position, so a reload in between makes them stale.
ConsolidatedTable JoinAggregatorSession::consolidate(const ExportStart& start, bool keep_unmatched,
                                                     const common::ProgressState* progress) const {
    if (!m_t1) throw JoinAggregateError("la Tabella 1 non è caricata");
    std::optional<JoinInput> join;
    // The keys in `start` decide whether to join, not the mere presence of Table 2.
    if (start.keys) {
        if (!m_t2) throw JoinAggregateError("la Tabella 2 non è caricata");
        join.emplace(JoinInput{m_t2->table, start.key1, start.key2, *start.keys, keep_unmatched});
    }
    // The full qualification is needed: inside the class the bare name finds this member instead
    // of the free function.
    return orva::preparation::consolidate(m_t1->table, join, start.selection, progress);
}

std::string JoinAggregatorSession::export_file_name() const {
    return consolidated_file_name(m_t1 ? m_t1->path : std::string());
}

}  // namespace orva::preparation
