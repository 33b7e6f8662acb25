// The AI assistant of the SmPC reader: the "Assistente AI (Gemini)" tab of PDF48ViewerApp.
//
// The prompts, the client, the key rules and every text come from core (ai/); this file builds the
// tab, keeps `api_key`, runs one request at a time on the worker (ai_request_thread.h) and shows
// what comes back. Every effect of a request reaches the window as one call posted to the GUI
// thread, which applies its steps in order.

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextOption>
#include <QVBoxLayout>

#include "app/shell/suite_state.h"
#include "app/smpc/ai_request_thread.h"
#include "app/smpc/pdf_reader_v1.h"
#include "core/ai/ai_key.h"
#include "core/ai/ai_prompts.h"
#include "core/ai/ai_texts.h"

namespace orva::gui::smpc {
namespace {

// The ai:: texts reach this file as narrow UTF-8 strings; decoding them here keeps accented
// Italian letters intact, which fromLatin1 would break.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Both colours go in through one two-argument arg() call, so %1 and %2 are replaced in a single
// pass. button_style("#27AE60", "#2ECC71") gives a green button that lightens under the mouse; the
// disabled look is the same grey for each caller, so a locked button reads alike whatever its
// colour.
QString button_style(const char* colour, const char* hover) {
    return QStringLiteral(
               "QPushButton { background-color: %1; color: white; border: none; border-radius: 4px; padding: "
               "6px 10px; "
               "font-weight: bold; } QPushButton:hover { background-color: %2; }"
               "QPushButton:disabled { background-color: #4a4a4a; color: #9a9a9a; }")
        .arg(QString::fromLatin1(colour), QString::fromLatin1(hover));
}

}  // namespace

PDF48ViewerApp::~PDF48ViewerApp() = default;  // m_ai_request cancels a running request and waits

// Looks in the secret store first and then in the config file. It runs from the constructor's
// initialiser list, before any widget exists, so it must not touch the window's controls or show a
// dialog that needs them.
QString PDF48ViewerApp::load_ai_key() {
    if (const auto stored = shell::suite_state().secret_store().read_secret()) {
        const std::string key = ai::clean_api_key(stored->toStdString());
        // A stored secret that cleans down to nothing counts as absent and falls through to the
        // config file, rather than leaving the reader with an empty key.
        if (!key.empty()) return QString::fromStdString(key);
    }
    return QString::fromStdString(ai::key_from_config_file(ai::kConfigFileName));
}

void PDF48ViewerApp::setup_ai_tab() {
    m_ai_tab = new QWidget(m_tabs);
    m_ai_tab->setObjectName(QStringLiteral("reader_ai_tab"));
    auto* layout = new QVBoxLayout(m_ai_tab);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto* controls = new QWidget(m_ai_tab);
    controls->setObjectName(QStringLiteral("ai_controls"));
    controls->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    // The widths are minimums: a button grows to show its whole text in any font.
    m_ai_configure = new QPushButton(QStringLiteral("⚙ Configura API Key"), controls);
    m_ai_configure->setObjectName(QStringLiteral("ai_configure_key"));
    m_ai_configure->setMinimumWidth(120);
    m_ai_configure->setStyleSheet(button_style("#7f8c8d", "#95a5a6"));
    connect(m_ai_configure, &QPushButton::clicked, this, [this] { ask_api_key(); });
    m_ai_summarize = new QPushButton(QStringLiteral("📝 Riassumi Paragrafo 4.8"), controls);
    m_ai_summarize->setObjectName(QStringLiteral("ai_summarize"));
    m_ai_summarize->setMinimumWidth(180);
    m_ai_summarize->setStyleSheet(button_style("#8E44AD", "#9B59B6"));
    connect(m_ai_summarize, &QPushButton::clicked, this, [this] { ai_summarize(); });
    m_ai_question = new QLineEdit(controls);
    m_ai_question->setObjectName(QStringLiteral("ai_question"));
    m_ai_question->setMinimumWidth(400);
    m_ai_question->setPlaceholderText(QStringLiteral("Fai una domanda sul farmaco..."));
    m_ai_question->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: #1f1f1f; color: #e6e6e6; padding: 5px; }"));
    // Enter is ignored while a request runs.
    connect(m_ai_question, &QLineEdit::returnPressed, this, [this] {
        if (!m_ai_running) ai_ask();
    });
    m_ai_send = new QPushButton(QStringLiteral("Invia"), controls);
    m_ai_send->setObjectName(QStringLiteral("ai_send"));
    m_ai_send->setMinimumWidth(80);
    m_ai_send->setStyleSheet(button_style("#27AE60", "#2ECC71"));
    connect(m_ai_send, &QPushButton::clicked, this, [this] { ai_ask(); });
    // A stalled service must never hold the user: the request under way can be dropped.
    m_ai_cancel = new QPushButton(u8(ai::kCancelButton), controls);
    m_ai_cancel->setObjectName(QStringLiteral("ai_cancel"));
    m_ai_cancel->setMinimumWidth(80);
    m_ai_cancel->setStyleSheet(button_style("#C0392B", "#E74C3C"));
    m_ai_cancel->setEnabled(false);
    connect(m_ai_cancel, &QPushButton::clicked, this, [this] { ai_cancel(); });
    row->addWidget(m_ai_configure);
    row->addWidget(m_ai_summarize);
    row->addWidget(m_ai_question, 1);
    row->addWidget(m_ai_send);
    row->addWidget(m_ai_cancel);
    layout->addWidget(controls);

    m_ai_answer = new QPlainTextEdit(m_ai_tab);
    m_ai_answer->setObjectName(QStringLiteral("ai_answer"));
    QFont font = m_ai_answer->font();
    font.setPointSize(14);
    m_ai_answer->setFont(font);
    m_ai_answer->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_ai_answer->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_ai_answer->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background-color: #242424; color: #e6e6e6; border: none; padding: 6px; }"));
    m_ai_answer->setPlainText(u8(ai::kWelcomeText));
    layout->addWidget(m_ai_answer, 1);

    m_tabs->addTab(m_ai_tab, QStringLiteral("Assistente AI (Gemini)"));
}

void PDF48ViewerApp::ask_api_key() {
    auto& prompts = shell::suite_state().prompts();
    const auto typed = prompts.secret_input(m_window, u8(ai::kKeyDialogTitle), u8(ai::kKeyDialogLabel));
    if (!typed || typed->trimmed().isEmpty()) return;
    const std::string key = ai::clean_api_key(typed->trimmed().toStdString());
    if (key.empty()) {
        // Spaces or control characters inside: such a text could not travel in the request header.
        prompts.warning(m_window, u8(ai::kKeyDialogTitle), u8(ai::kKeyRejectedText));
        return;
    }
    m_api_key = QString::fromStdString(key);
    if (const auto failure = shell::suite_state().secret_store().store_secret(m_api_key)) {
        shell::console(
            QStringLiteral("WARNING: API Key non salvata (%1): vale fino alla chiusura del lettore.")
                .arg(*failure));
        prompts.warning(m_window, u8(ai::kKeyNotStoredTitle),
                        u8(ai::kKeyNotStoredPrefix) + *failure + u8(ai::kKeyNotStoredSuffix));
        return;
    }
    prompts.info(m_window, u8(ai::kKeySavedTitle), u8(ai::kKeySavedText));
}

// The prompt is built from m_preview_text_content, the section text of the last analysed document,
// and not from what the text box shows, which may be a different text once a table has been found.
void PDF48ViewerApp::ai_summarize() {
    if (m_preview_text_content.isEmpty()) {
        shell::suite_state().prompts().warning(m_window, u8(ai::kNoDocumentTitle), u8(ai::kNoDocumentText));
        return;
    }
    call_gemini(QString::fromStdString(ai::summary_prompt(m_preview_text_content.toStdString())));
}

// The question is checked before the document, so pressing Enter in an empty entry does nothing at
// all, even when no document is loaded. The text stays in the entry after sending and can be
// edited and sent again.
void PDF48ViewerApp::ai_ask() {
    const QString question = m_ai_question->text();
    if (question.isEmpty()) return;
    if (m_preview_text_content.isEmpty()) {
        shell::suite_state().prompts().warning(m_window, u8(ai::kNoDocumentTitle), u8(ai::kNoDocumentText));
        return;
    }
    call_gemini(QString::fromStdString(
        ai::question_prompt(m_preview_text_content.toStdString(), question.toStdString())));
}

void PDF48ViewerApp::set_ai_buttons_enabled(bool enabled) {
    m_ai_summarize->setEnabled(enabled);
    m_ai_send->setEnabled(enabled);
    m_ai_cancel->setEnabled(!enabled);
}

void PDF48ViewerApp::ai_cancel() {
    if (!m_ai_running || !m_ai_request) return;
    m_ai_cancel->setEnabled(false);  // pressed once; the outcome follows within moments
    m_ai_request->cancel();
}

void PDF48ViewerApp::call_gemini(const QString& prompt) {
    shell::SuiteState& state = shell::suite_state();
    if (!state.AI_AVAILABLE) {
        state.prompts().error(m_window, u8(ai::kClientMissingTitle), u8(ai::kClientMissingText));
        return;
    }
    if (m_api_key.isEmpty()) {
        state.prompts().warning(m_window, u8(ai::kMissingKeyTitle), u8(ai::kMissingKeyText));
        ask_api_key();
        return;  // the user starts the request again
    }
    if (m_ai_running) return;

    m_ai_running = true;
    set_ai_buttons_enabled(false);
    m_ai_answer->clear();
    m_ai_answer->setPlainText(u8(ai::kWaitingText));
    m_ai_answer->repaint();

    if (!m_ai_request) m_ai_request = std::make_unique<AiRequestThread>();
    m_ai_request->start(
        state.settings.gemini, m_api_key.toStdString(), prompt.toStdString(),
        [this](ai::GeminiOutcome outcome) {
            // Runs on the worker; `this` outlives it (the destructor waits for it).
            QMetaObject::invokeMethod(
                this,
                [this, outcome = std::move(outcome)] {
                    if (outcome.cancelled)
                        show_ai_cancelled();
                    else if (outcome.err_msg)
                        show_ai_failure(
                            QString::fromStdString(ai::error_report(*outcome.err_msg, outcome.trace)),
                            QString::fromStdString(ai::error_box_text(outcome.service_error)));
                    else
                        show_ai_response(QString::fromStdString(outcome.answer));
                },
                Qt::QueuedConnection);
        });
}

// The buttons and m_ai_running are released before the signal goes out, so a slot connected to it
// finds the reader ready for another request.
void PDF48ViewerApp::show_ai_response(const QString& text) {
    m_ai_answer->clear();
    m_ai_answer->setPlainText(text);
    set_ai_buttons_enabled(true);
    m_ai_running = false;
    Q_EMIT ai_request_finished();
}

void PDF48ViewerApp::show_ai_failure(const QString& report, const QString& box_text) {
    m_ai_answer->clear();
    m_ai_answer->setPlainText(report);
    m_ai_cancel->setEnabled(false);  // nothing left to cancel while the box is up
    // The service's own words first: the box is what the user reads before anything else.
    shell::suite_state().prompts().error(m_window, u8(ai::kAiErrorTitle), box_text);
    m_ai_summarize->setEnabled(true);
    m_ai_send->setEnabled(true);
    m_ai_running = false;
    Q_EMIT ai_request_finished();
}

void PDF48ViewerApp::show_ai_cancelled() {
    m_ai_answer->clear();
    m_ai_answer->setPlainText(u8(ai::kCancelledText));
    set_ai_buttons_enabled(true);
    m_ai_running = false;
    Q_EMIT ai_request_finished();
}

}  // namespace orva::gui::smpc
