#pragma once
// The drug-timeline tool as a state machine without any window: what
// "TimelineApp" holds (the delivery table, the gap entry, the colour switch,
// the highlight, the last drawing, the last coverage check) and what each of
// its operations does, with every message box it shows passed to a sink in
// the order the window shows them. The window (app/analyses/timeline_app)
// and `orva-batch timeline` drive the same object, so both show the same
// messages and draw the same chart.
//
// The drug labels are not owned: the tool reads and writes the map it is
// given (the shell's DRUG_ID_MAPPING) and calls `labels_changed` after it
// changed it, so the dashboard can refresh its list.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analyses/drug_timeline.h"
#include "core/common/user_message.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::analyses {

// A data file read and cleaned, ready to become the tool's delivery table.
// Made off the GUI thread by prepare_timeline_load.
struct PreparedTimelineLoad {
    std::string path;
    reading::Table table;  // columns normalised, as read
    TimelineData data;
};

// Reads the first sheet of `path` through read_workbook_table (`options`
// carries the single-delivery switch and the progress), normalises the
// columns, checks the required ones and makes the cleaned copy. Throws
// TimelineColumnsError, ReadError, Cancelled; show a failure with
// timeline_load_failure.
PreparedTimelineLoad prepare_timeline_load(const std::string& path, const reading::ReadOptions& options);

// The box for a failed load: "Errore" with the missing columns text, or with
// "Errore nel caricamento:\n{error}".
common::UserMessage timeline_load_failure(const std::exception& error);

class TimelineTool {
public:
    // `dialogs` shows every box and must outlive the tool.
    TimelineTool(DrugLabels& labels, common::UserDialogs& dialogs, std::function<void()> labels_changed = {});

    // --- inputs read at every drawing
    void set_gap_text(std::string text) { m_gap_text = std::move(text); }
    const std::string& gap_text() const { return m_gap_text; }
    void set_color_by_pdd(bool on) { m_color_by_pdd = on; }
    bool color_by_pdd() const { return m_color_by_pdd; }
    void set_cycle(int days) { m_cycle = days; }  // GLOBAL_GCICLO
    // Whether interactive pages can be written (the shell's HTML_CHARTS_AVAILABLE);
    // until set, whether the chart bundle was found.
    void set_html_charts_available(bool available) { m_html_available = available; }
    TimelineSettings settings() const;

    // --- operations
    // load_file_from_path: reads (prepare_timeline_load) and applies; on
    // failure the previous file is forgotten (forget_file) before the "Errore"
    // box. Returns whether the file became the delivery table.
    bool load(const std::string& path, const reading::ReadOptions& options);
    // The second half of a load: the table replaces the delivery table, the
    // status shows its name, the highlight and the previous drawing are
    // cleared, the labels' coverage is checked and the chart drawn. A file
    // without valid rows is loaded with no drawing ("Dati vuoti").
    void apply_load(PreparedTimelineLoad loaded);
    // After a failed load: no delivery table, no drawing, the status of a
    // window without a file, so nothing of the previous file is shown or
    // exported as if current. The labels stay.
    void forget_file();

    // "🏷 Carica Mapping" on a label table already read (columns normalised):
    // "Errore Mapping" when it lacks its columns, otherwise the labels are
    // set, `labels_changed` runs, "Mapping Caricato", the coverage check and
    // a redraw. Returns false on "Errore Mapping".
    bool apply_mapping(const reading::Table& table);
    // Reads `path` (first sheet, normalised) and applies it; a read failure
    // shows "Errore" "Impossibile caricare il mapping:\n{error}".
    bool load_mapping(const std::string& path, const reading::ReadOptions& options);

    // "Mapping Incompleto" when labels exist and some drug id of the data
    // file has none. Nothing without a data file or without labels.
    void check_mapping_coverage();

    // process_and_plot: a new drawing from the delivery table; "Dati vuoti"
    // and no change when no row is valid. Nothing without a data file.
    // Returns whether a drawing was made.
    bool process_and_plot();

    enum class SearchOutcome { Nothing, Cleared, Found, NotFound };
    // search_code with the entry's text: see the description of the window.
    SearchOutcome search(std::string_view query);

    // "🌐 Salva HTML" before its save dialog: "Attenzione" without a drawing,
    // "Errore" when pages cannot be written. Returns whether to ask for a file.
    bool export_precheck();
    // Writes the page to `path`; "Export Completo" or "Errore Export". With
    // `written`, the page's model is stored there on success.
    bool export_page(const std::string& path, TimelinePage* written = nullptr);

    // on_close: every label removed, `labels_changed`.
    void close();

    // --- state
    bool loaded() const { return m_table.has_value(); }
    const std::optional<reading::Table>& table() const { return m_table; }
    const std::optional<TimelineData>& data() const { return m_data; }
    const std::string& status() const { return m_status; }
    const std::optional<TimelineDrawing>& drawing() const { return m_drawing; }
    std::optional<std::size_t> highlight() const { return m_highlight; }
    // The ids the last coverage check listed ([] when none was missing);
    // nullopt when no check ran.
    const std::optional<std::vector<std::string>>& unmapped() const { return m_unmapped; }
    const DrugLabels& labels() const { return m_labels; }
    // Changes whenever the drawing or the highlight changed: the window redraws then.
    std::uint64_t drawing_version() const { return m_version; }
    // The gap table of the last drawing's data ([] without a drawing).
    std::vector<GapSensitivityRow> gap_sensitivity_table() const;

private:
    void show(common::MessageKind kind, std::string title, std::string text) const;

    DrugLabels& m_labels;
    common::UserDialogs& m_dialogs;
    std::function<void()> m_labels_changed;

    std::string m_gap_text = kDefaultTimelineGapText;
    bool m_color_by_pdd = false;
    int m_cycle = 28;
    std::optional<bool> m_html_available;

    std::optional<reading::Table> m_table;
    std::optional<TimelineData> m_data;
    std::string m_status = kTimelineNoFile;
    std::optional<TimelineDrawing> m_drawing;
    std::optional<std::size_t> m_highlight;
    std::optional<std::vector<std::string>> m_unmapped;
    std::uint64_t m_version = 0;
};

inline constexpr const char* kTimelineErrorTitle = "Errore";
inline constexpr const char* kMappingErrorTitle = "Errore Mapping";
inline constexpr const char* kMappingLoadedTitle = "Mapping Caricato";
inline constexpr const char* kMappingIncompleteTitle = "Mapping Incompleto";
inline constexpr const char* kTimelineSearchTitle = "Ricerca";
inline constexpr const char* kTimelineWarningTitle = "Attenzione";
inline constexpr const char* kTimelineExportTitle = "Export Completo";
inline constexpr const char* kTimelineExportErrorTitle = "Errore Export";

}  // namespace orva::analyses
