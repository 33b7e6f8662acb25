#pragma once
// The SmPC section 4.8 reader window, run in a process of its own (`orva --pdf-reader [path]`).
//
// The window gathers input and shows what core computes (smpc/smpc_analysis.h for the analysis,
// smpc/smpc_search.h for the three filters). The analysis runs off the GUI thread through
// shell::run_long_task: the status turns yellow at the start and orange between the text phase and
// the table phase; "Annulla" keeps the window exactly as it was before. Messages go through the
// suite's prompts, the clipboard through Qt, the PDF is opened through the platform layer.
//
// The second tab, "Assistente AI (Gemini)", is built empty by setup_ai_tab(); the assistant works
// on preview_text_content(), the cleaned section text of the last analysis.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>

#include "shell/tool_app.h"
#include "smpc/smpc_analysis.h"
#include "smpc/smpc_search.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QWidget;

namespace orva::smpc {

class PDF48ViewerApp : public QObject, public shell::UniversalFileTool {
    Q_OBJECT
public:
    // Builds the reader inside `window` (which owns it), sets the window's title and size and its
    // dark appearance; never touches the application-wide theme.
    explicit PDF48ViewerApp(QWidget* window);

    // Opens `path` when it is not empty and ends in ".pdf" in any letter case; ignores it otherwise
    // (an Excel path handed over by the dashboard leaves the reader empty).
    void load_file_from_path(const QString& path) override;
    // One analysis; with an empty path the open dialog "Seleziona PDF" asks for the file first.
    void load_and_analyze(const QString& direct_path = {});

    // Recomputes highlights and counters of filter `filter_idx` (0, 1, 2) or of all three.
    void apply_filters(std::optional<int> filter_idx = std::nullopt);
    // Moves the focus of filter `idx` to its next hit.
    void navigate_match(int idx, int direction = 1);
    void update_table_view();
    void reset_filters();
    void copy_to_clipboard();
    void open_original_pdf_4_8();

    // Path of the PDF of the last analysis started; empty at first.
    const QString& current_file_path() const { return m_current_file_path; }
    // The cleaned section text of the last analysis (without the table rendering): what "Copia
    // Testo" copies and what the AI assistant sends.
    const QString& preview_text_content() const { return m_preview_text_content; }
    const std::optional<ReactionTable>& reaction_table() const { return m_table; }
    const SmpcSearch& search() const { return m_search; }
    // The assistant's tab page (empty in this build).
    QWidget* ai_tab() const { return m_ai_tab; }

    // The file URL handed to the browser: "file:///" and the absolute path with "/" separators,
    // percent-encoded where a URL path needs it.
    static QString pdf_file_url(const QString& path);

private:
    void build_top_bar(QWidget* window);
    void build_filter_bar(QWidget* window);
    void setup_ai_tab();
    void set_status(const SmpcStatus& status);
    void set_status(const QString& text, const QString& colour);
    void populate_treeview(const ReactionTable& table);
    void show_text_phase(const SmpcAnalysis& a);
    void redraw_highlights();
    std::array<std::string, kFilterCount> entry_texts() const;

    QPointer<QWidget> m_window;
    QLabel* m_status = nullptr;
    QLabel* m_medicine_name = nullptr;
    QTextEdit* m_text = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_tree = nullptr;
    QWidget* m_ai_tab = nullptr;
    struct FilterWidgets {
        QLineEdit* entry = nullptr;
        QLabel* counter = nullptr;
        QPushButton* next = nullptr;
    };
    std::array<FilterWidgets, kFilterCount> m_filter_widgets;

    QString m_current_file_path;
    QString m_preview_text_content;
    std::optional<ReactionTable> m_table;
    std::optional<SmpcAnalysis> m_analysis;  // the last analysis shown
    SmpcSearch m_search;
    int m_focus_filter = -1;  // the filter whose hit carries the focus tag, -1 for none
};

}  // namespace orva::smpc
