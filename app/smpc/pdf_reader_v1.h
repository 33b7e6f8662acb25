#pragma once
// The SmPC section 4.8 reader window, run in a process of its own (`orva --pdf-reader [path]`).
//
// The window gathers input and shows what core computes (smpc/smpc_analysis.h for the analysis,
// smpc/smpc_search.h for the three filters). The analysis runs off the GUI thread through
// shell::run_long_task: the status turns yellow at the start and orange between the text phase and
// the table phase; "Annulla" keeps the window exactly as it was before. Messages go through the
// suite's prompts, the clipboard through Qt, the PDF is opened through the platform layer.
//
// The second tab, "Assistente AI (Gemini)", is the AI assistant (pdf_reader_ai.cpp): it sends the
// first 15000 characters of preview_text_content(), the cleaned section text of the last analysis,
// to the Gemini service for a summary or with a question, one request at a time on a worker thread
// (ai_request_thread.h), and shows the answer or the error report. The service key comes from the
// system's secret store (load_ai_key, before the widgets are built) and is never shown.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/shell/tool_app.h"
#include "core/smpc/smpc_analysis.h"
#include "core/smpc/smpc_search.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QWidget;

namespace orva::gui::smpc {

class AiRequestThread;

class PDF48ViewerApp : public QObject, public shell::UniversalFileTool {
    Q_OBJECT
public:
    // Builds the reader inside `window` (which owns it), sets the window's title and size and its
    // dark appearance; never touches the application-wide theme.
    explicit PDF48ViewerApp(QWidget* window);
    // Cancels a running AI request and waits for its thread, which ends within moments.
    ~PDF48ViewerApp() override;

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
    // "Esporta tabelle (Excel)": the ruled tables the last analysis found on the section's pages,
    // one sheet per table as `orva-batch pdf-tables --xlsx` writes them, to the file the save dialog
    // gives. "Nessuna tabella trovata." when there is none (no analysis, a failed one, or no table).
    void export_tables();

    // Path of the PDF of the last analysis started; empty at first.
    const QString& current_file_path() const { return m_current_file_path; }
    // The cleaned section text of the last analysis (without the table rendering): what "Copia
    // Testo" copies and what the AI assistant sends.
    const QString& preview_text_content() const { return m_preview_text_content; }
    const std::optional<orva::smpc::ReactionTable>& reaction_table() const { return m_table; }
    const orva::smpc::SmpcSearch& search() const { return m_search; }
    // The assistant's tab page.
    QWidget* ai_tab() const { return m_ai_tab; }

    // ---- the AI assistant
    // The key in the system's secret store; failing that, `api_key` of config_ai.json in the
    // working directory (read, never written); "" when neither gives a usable key. Never reports.
    static QString load_ai_key();
    // The key dialog "Configurazione AI" (masked): a confirmed key, trimmed, becomes `api_key` and is
    // written to the secret store; "Configurazione" confirms it when the store took it and, when it
    // did not, warns that the key is kept only until the reader closes. Cancel or an empty text
    // changes nothing.
    void ask_api_key();
    // The summary prompt over the section text, then call_gemini.
    void ai_summarize();
    // The question of the entry (as typed) over the section text, then call_gemini.
    void ai_ask();
    // Checks the client, the key and that no request runs; disables the request buttons, shows the
    // waiting text and starts the worker with `prompt`.
    void call_gemini(const QString& prompt);
    // Shows an answer as plain text and re-enables the request buttons (GUI thread).
    void show_ai_response(const QString& text);
    // "Annulla": ends the running request at once (nothing when none runs); the answer box then
    // says it was cancelled, with no error box.
    void ai_cancel();
    // Whether a request is running (its buttons are disabled).
    bool ai_request_running() const { return m_ai_running; }
    // The key in use, "" when none is known; never shown.
    const QString& api_key() const { return m_api_key; }

    // The file URL handed to the browser: "file:///" and the absolute path with "/" separators,
    // percent-encoded where a URL path needs it.
    static QString pdf_file_url(const QString& path);

Q_SIGNALS:
    // A request is over: its answer or its error report is shown, the buttons are enabled again.
    void ai_request_finished();

private:
    void build_top_bar(QWidget* window);
    void build_filter_bar(QWidget* window);
    void setup_ai_tab();
    void show_ai_failure(const QString& report, const QString& box_text);
    void show_ai_cancelled();
    void set_ai_buttons_enabled(bool enabled);
    void set_status(const orva::smpc::SmpcStatus& status);
    void set_status(const QString& text, const QString& colour);
    void populate_treeview(const orva::smpc::ReactionTable& table);
    void show_text_phase(const orva::smpc::SmpcAnalysis& a);
    void redraw_highlights();
    std::array<std::string, orva::smpc::kFilterCount> entry_texts() const;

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
    std::array<FilterWidgets, orva::smpc::kFilterCount> m_filter_widgets;

    QString m_current_file_path;
    QString m_preview_text_content;
    std::optional<orva::smpc::ReactionTable> m_table;
    std::optional<orva::smpc::SmpcAnalysis> m_analysis;  // the last analysis shown
    orva::smpc::SmpcSearch m_search;
    int m_focus_filter = -1;  // the filter whose hit carries the focus tag, -1 for none

    // The assistant.
    QString m_api_key;  // `api_key`
    QPushButton* m_ai_configure = nullptr;
    QPushButton* m_ai_summarize = nullptr;
    QLineEdit* m_ai_question = nullptr;
    QPushButton* m_ai_send = nullptr;
    QPushButton* m_ai_cancel = nullptr;  // enabled only while a request runs
    QPlainTextEdit* m_ai_answer = nullptr;
    bool m_ai_running = false;
    std::unique_ptr<AiRequestThread> m_ai_request;
};

}  // namespace orva::gui::smpc
