/*
 * Keeps the state of the timeline tool: the loaded table, its cleaned data, the drawing built from
 * them and the highlighted patient. A load runs through reading, column normalisation and cleaning
 * without touching that state, and only then is the result taken over, checked against the labels
 * and drawn. Searches and new label tables redraw through the same step. The version counter rises
 * whenever the drawing is replaced or dropped, so a change of value means the view is out of date.
 * Failures while loading, mapping or exporting end in a dialog and a false result.
 */
#include "core/analyses/timeline_tool.h"

#include "core/analyses/patient_search.h"
#include "core/analyses/timeline_chart.h"
#include "core/common/console.h"
#include "core/export/html_page.h"
#include "core/reading/normalize.h"

namespace orva::analyses {

PreparedTimelineLoad prepare_timeline_load(const std::string& path, const reading::ReadOptions& options) {
    PreparedTimelineLoad out;
    out.path = path;
    out.table = read_workbook_table(path, options);
    // Cleaning receives the table with its column names already normalised, so this has to come
    // first.
    normalize_columns(out.table);
    out.data = clean_timeline_table(out.table, options.progress);
    return out;
}

common::UserMessage timeline_load_failure(const std::exception& error) {
    // A column error carries the list of missing columns and gets its own text; other exceptions
    // are reported by their what().
    if (const auto* columns = dynamic_cast<const TimelineColumnsError*>(&error))
        return {common::MessageKind::Error, kTimelineErrorTitle, missing_columns_text(columns->missing)};
    return {common::MessageKind::Error, kTimelineErrorTitle, timeline_load_error_text(error.what())};
}

// Labels and dialogs are held by reference and must outlive the tool.
TimelineTool::TimelineTool(DrugLabels& labels, common::UserDialogs& dialogs,
                           std::function<void()> labels_changed)
    : m_labels(labels), m_dialogs(dialogs), m_labels_changed(std::move(labels_changed)) {}

void TimelineTool::show(common::MessageKind kind, std::string title, std::string text) const {
    m_dialogs.show(common::UserMessage{kind, std::move(title), std::move(text)});
}

// Built afresh at each call, so a redraw or an export picks up the current gap text, cycle and
// colouring.
TimelineSettings TimelineTool::settings() const {
    return TimelineSettings{timeline_gap(m_gap_text), m_cycle, m_color_by_pdd};
}

bool TimelineTool::load(const std::string& path, const reading::ReadOptions& options) {
    PreparedTimelineLoad loaded;
    try {
        loaded = prepare_timeline_load(path, options);
    } catch (const std::exception& e) {
        // A failed read also drops the previous file, so the tool does not go on showing data the
        // user meant to replace.
        forget_file();
        m_dialogs.show(timeline_load_failure(e));
        return false;
    }
    // From here the load counts as successful even if there is nothing to draw; apply_load shows
    // its own messages.
    apply_load(std::move(loaded));
    return true;
}

void TimelineTool::apply_load(PreparedTimelineLoad loaded) {
    try {
        m_status = timeline_status(loaded.path);
        m_table = std::move(loaded.table);
        m_data = std::move(loaded.data);
        m_highlight.reset();
        // The previous file's drawing goes even when this one draws nothing.
        if (m_drawing) {
            // Replacing a drawing raises the version here and again in process_and_plot, so one
            // load can add two. Compare versions for difference, not for a step of one.
            m_drawing.reset();
            ++m_version;
        }
        check_mapping_coverage();
        process_and_plot();
    } catch (const std::exception& e) {
        show(common::MessageKind::Error, kTimelineErrorTitle, timeline_load_error_text(e.what()));
    }
}

void TimelineTool::forget_file() {
    m_table.reset();
    m_data.reset();
    m_status = kTimelineNoFile;
    m_highlight.reset();
    // None means coverage has not been checked, which differs from an empty list: checked, with
    // nothing missing.
    m_unmapped.reset();
    if (m_drawing) {
        m_drawing.reset();
        ++m_version;
    }
}

bool TimelineTool::apply_mapping(const reading::Table& table) {
    LabelTable labels;
    try {
        // Read into a local first, so a table that is refused leaves the current labels as they
        // were.
        labels = read_label_table(table);
    } catch (const LabelTableError& e) {
        show(common::MessageKind::Error, kMappingErrorTitle, e.what());
        return false;
    }
    apply_label_table(labels, m_labels);
    // The callback is optional, and calling an empty std::function would throw.
    if (m_labels_changed) m_labels_changed();
    show(common::MessageKind::Info, kMappingLoadedTitle, mapping_loaded_text(labels.rows));
    // Both calls return at once when no file is loaded, so a mapping can be loaded before the
    // data.
    check_mapping_coverage();
    process_and_plot();
    return true;
}

bool TimelineTool::load_mapping(const std::string& path, const reading::ReadOptions& options) {
    reading::Table table;
    try {
        table = read_workbook_table(path, options);
        normalize_columns(table);
    } catch (const std::exception& e) {
        show(common::MessageKind::Error, kTimelineErrorTitle, mapping_error_text(e.what()));
        return false;
    }
    return apply_mapping(table);
}

void TimelineTool::check_mapping_coverage() {
    if (!m_data || m_labels.empty()) return;
    std::vector<std::string> missing = unmapped_drug_ids(m_data->file_drug_ids, m_labels);
    // Incomplete coverage is reported but does not stop the drawing. The text is made before the
    // list is moved into the member.
    if (!missing.empty()) show(common::MessageKind::Error, kMappingIncompleteTitle, unmapped_text(missing));
    m_unmapped = std::move(missing);
}

bool TimelineTool::process_and_plot() {
    if (!m_data) return false;
    // With no deliveries the drawing and version stay as they are; apply_load has already removed
    // the previous file's drawing by then.
    if (m_data->deliveries.empty()) {
        show(common::MessageKind::Warning, kTimelineEmptyTitle, kTimelineEmptyText);
        return false;
    }
    m_drawing = build_timeline(*m_data, settings(), m_labels);
    ++m_version;
    return true;
}

TimelineTool::SearchOutcome TimelineTool::search(std::string_view query) {
    if (!m_drawing || m_drawing->codes.empty()) return SearchOutcome::Nothing;
    const std::string key = search_key(query);
    if (key.empty()) {
        m_highlight.reset();
        process_and_plot();
        return SearchOutcome::Cleared;
    }
    for (std::size_t i = 0; i < m_drawing->codes.size(); ++i) {
        if (search_key(m_drawing->codes[i]) == key) {
            m_highlight = i;
            // This replaces m_drawing, whose codes the loop is walking, so the return must follow
            // directly. The redraw also raises the version, which makes the new highlight visible
            // to the view.
            process_and_plot();
            return SearchOutcome::Found;
        }
    }
    show(common::MessageKind::Info, kTimelineSearchTitle, timeline_search_miss_text(key));
    m_highlight.reset();
    process_and_plot();
    return SearchOutcome::NotFound;
}

bool TimelineTool::export_precheck() {
    if (!m_table || !m_drawing) {
        show(common::MessageKind::Warning, kTimelineWarningTitle, kTimelineNothingToExport);
        return false;
    }
    // A value set in m_html_available takes precedence; otherwise the export module is asked.
    if (!(m_html_available ? *m_html_available : exports::html_charts_available())) {
        show(common::MessageKind::Error, kTimelineErrorTitle, exports::html_charts_missing_message());
        return false;
    }
    return true;
}

bool TimelineTool::export_page(const std::string& path, TimelinePage* written) {
    // With no data or drawing, the precheck supplies the warning. When both are present, the chart
    // component is not checked again here.
    if (!m_data || !m_drawing) return export_precheck();
    try {
        // The page takes its patient order from the current drawing, so it matches the window.
        TimelinePage page = build_timeline_page(*m_data, m_drawing->codes, settings(), m_labels);
        exports::write_chart_page(path, build_timeline_page_chart(page));
        // Handed over only after the file is written; on failure the caller's page is left
        // unchanged.
        if (written) *written = std::move(page);
    } catch (const std::exception& e) {
        common::console_line(std::string("DEBUG: Errore export HTML timeline: ") + e.what());
        show(common::MessageKind::Error, kTimelineExportErrorTitle, timeline_page_error_text(e.what()));
        return false;
    }
    show(common::MessageKind::Info, kTimelineExportTitle, timeline_page_saved_text(path));
    return true;
}

// Empties the shared labels and tells the listener, but leaves the loaded file and drawing in
// place.
void TimelineTool::close() {
    m_labels.clear();
    if (m_labels_changed) m_labels_changed();
}

std::vector<GapSensitivityRow> TimelineTool::gap_sensitivity_table() const {
    // Only the cycle setting is passed on; the gap typed by the user does not affect this table.
    if (!m_drawing || !m_data) return {};
    return gap_sensitivity(*m_data, m_cycle);
}

}  // namespace orva::analyses
