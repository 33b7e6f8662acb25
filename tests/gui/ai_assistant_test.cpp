// The AI assistant tab of the reader window, offscreen, with scripted prompts, a secret store in
// memory and a local mock of the Gemini service: layout, the key (sources, dialog, storage),
// summary and question flows, failures, one request at a time, closing while a request runs, the
// key never shown, and a render with an answer.

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/shell/suite_state.h"
#include "app/smpc/pdf_reader_v1.h"
#include "core/ai/ai_prompts.h"
#include "gui_fixtures.h"
#include "mock_gemini.h"
#include "pdf_fixture.h"

using namespace orva;
using namespace orva::gui::shell;
using test::MockGeminiServer;
using test::MockReply;

namespace {

// Stands for the user's key in the cases that need one. It is distinctive text that occurs nowhere
// else, so finding it in a widget, a message or a file means that the key got out.
constexpr const char* kCanary = "CANARY-gui-0c9e44aa";
// Text of the answer box before any request. Cases also compare against it to show that an action
// left the box untouched.
const QString kWelcome = QStringLiteral(
    "Benvenuto nell'Assistente AI.\n\n1. Configura la tua API Key di Google Gemini.\n2. Carica un PDF.\n3. "
    "Usa i tasti "
    "sopra per riassumere o fare domande.");
// Replaces the answer as soon as a request starts and stays until its result arrives.
const QString kWaiting = QStringLiteral("L'AI sta elaborando la risposta... attendere prego...");
// Fixed ending of the error box; the specific error goes before it, and the full report is in the
// answer box.
const QString kAiError = QStringLiteral(
    "C'è stato un errore di rete/API.\nGuarda il box di testo dell'Assistente AI e copia l'errore.");

// A two-page document with a paragraph 4.8 made of prose and a table, closed by the heading of
// 4.9. The sentence on "cefalea" is looked for later in the prompt sent to the service.
test::PdfFixture rcp_document() {
    test::PdfFixture f;
    f.add_page().lines(60, 80, {"1. DENOMINAZIONE DEL MEDICINALE", "Orvamab 100 mg polvere"});
    auto& p = f.add_page();
    p.lines(60, 80, {"4.8 Effetti indesiderati", "La cefalea è molto comune.", "La nausea è comune."});
    f.grid(p, 60, 140, {180, 100, 180}, 18,
           {{"Classificazione", "Frequenza", "Reazione avversa"},
            {"Patologie del sistema nervoso", "Molto comune", "Cefalea"},
            {"Patologie gastrointestinali", "Comune", "Nausea"}});
    p.text(60, 240, "4.9 Sovradosaggio");
    return f;
}

}  // namespace

// init() and cleanup() give each case, and each data row, its own environment. A case usually
// points the endpoint at the mock and sets the stored key, then builds the reader, because the key
// is read at construction. It then acts through the widgets and waits with wait_for_end() before
// reading the answer box, the prompts and the mock's requests.
class AiAssistantTest : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::SuiteFixture> m_env;
    // Holds the PDF and, below it, the working folder. cleanup() leaves it alone: it is replaced
    // by the next init(), when the process no longer works inside it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::optional<guitest::WorkingFolder> m_working_folder;

    // Finds a widget by object name and type. A missing one ends the whole run through qFatal, so
    // callers use the pointer without checking it.
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no widget %s", name);
        return found;
    }
    static QString answer_box(QWidget& w) { return child<QPlainTextEdit>(w, "ai_answer")->toPlainText(); }
    // Both buttons have to be enabled. This is not the opposite of buttons_disabled(): with just
    // one of them enabled, both functions return false, so a half-updated pair fails either check.
    static bool buttons_enabled(QWidget& w) {
        return child<QPushButton>(w, "ai_summarize")->isEnabled() &&
               child<QPushButton>(w, "ai_send")->isEnabled();
    }
    static bool buttons_disabled(QWidget& w) {
        return !child<QPushButton>(w, "ai_summarize")->isEnabled() &&
               !child<QPushButton>(w, "ai_send")->isEnabled();
    }
    // Writes the PDF on the first call of a case and returns the same path afterwards. It lies
    // beside the working folder, not in it, so the file scan of expect_no_canary() does not meet
    // it.
    QString pdf() {
        const QString path = m_tmp->filePath(QStringLiteral("rcp.pdf"));
        if (!QFile::exists(path)) rcp_document().save(path.toStdString());
        return path;
    }
    // Returns true at once if nothing is running; otherwise runs the event loop until the finished
    // signal or for 20 seconds, and returns false on a time-out. The loop is needed because the
    // result reaches the widgets on the GUI thread. The limit is far above the 500 and 700 ms that
    // the failure cases set.
    static bool wait_for_end(gui::smpc::PDF48ViewerApp& reader) {
        if (!reader.ai_request_running()) return true;
        QSignalSpy over(&reader, &gui::smpc::PDF48ViewerApp::ai_request_finished);
        return over.wait(20000);
    }
    // Every text the window and its prompts showed, the console and every file in the working
    // folder (a user's config_ai.json holds the key by design and is left out).
    void expect_no_canary(QWidget& window, const QStringList& console) {
        const QString key = QString::fromLatin1(kCanary);
        for (const auto& p : m_env->prompts.shown()) {
            QVERIFY2(!p.title.contains(key) && !p.text.contains(key), qPrintable(p.text));
        }
        // Entries, text boxes and labels are searched separately because each type hands out its
        // text through its own class.
        for (auto* e : window.findChildren<QLineEdit*>()) QVERIFY(!e->text().contains(key));
        for (auto* e : window.findChildren<QPlainTextEdit*>()) QVERIFY(!e->toPlainText().contains(key));
        for (auto* e : window.findChildren<QLabel*>()) QVERIFY(!e->text().contains(key));
        for (const QString& line : console) QVERIFY2(!line.contains(key), qPrintable(line));
        // Goes through subfolders too, so a log or a cache written below the working folder would
        // be found.
        QDirIterator files(QDir::currentPath(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString f = files.next();
            if (f.endsWith(QStringLiteral("config_ai.json"))) continue;
            QFile file(f);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(kCanary), qPrintable(f));
        }
    }

private Q_SLOTS:
    // Qt Test calls this before each case and before each row of a data-driven one, so neither a
    // stored key nor a config_ai.json passes from one row to the next.
    void init() {
        m_env = std::make_unique<guitest::SuiteFixture>();
        m_tmp = std::make_unique<QTemporaryDir>();
        // config_ai.json is read from the working folder: each case has its own.
        QDir(m_tmp->path()).mkdir(QStringLiteral("lavoro"));
        // The folder has to exist before it is entered, so mkdir comes first.
        m_working_folder.emplace(m_tmp->filePath(QStringLiteral("lavoro")));
    }
    // Undoes init() in reverse: the working folder is left first, then the suite's environment
    // goes.
    void cleanup() {
        m_working_folder.reset();
        m_env.reset();
    }

    void tab_layout_and_welcome() {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        auto* tabs = child<QTabWidget>(window, "reader_tabs");
        QCOMPARE(tabs->tabText(1), QStringLiteral("Assistente AI (Gemini)"));
        QWidget* tab = reader.ai_tab();
        QCOMPARE(tabs->widget(1), tab);
        // Object name, text and minimum width of each button; all of them must start enabled, even
        // with no document and no key.
        const struct {
            const char* name;
            QString text;
            int width;
        } buttons[] = {{"ai_configure_key", QStringLiteral("⚙ Configura API Key"), 120},
                       {"ai_summarize", QStringLiteral("📝 Riassumi Paragrafo 4.8"), 180},
                       {"ai_send", QStringLiteral("Invia"), 80}};
        for (const auto& b : buttons) {
            auto* button = child<QPushButton>(window, b.name);
            QCOMPARE(button->text(), b.text);
            QCOMPARE(button->minimumWidth(), b.width);
            QVERIFY(tab->isAncestorOf(button));
            QVERIFY(button->isEnabled());
        }
        // The styles are checked by their colours alone, so the rest of the style text can change
        // freely.
        QVERIFY(child<QPushButton>(window, "ai_summarize")->styleSheet().contains(QStringLiteral("#8E44AD")));
        QVERIFY(child<QPushButton>(window, "ai_summarize")->styleSheet().contains(QStringLiteral("#9B59B6")));
        QVERIFY(child<QPushButton>(window, "ai_send")->styleSheet().contains(QStringLiteral("#27AE60")));
        // "Annulla" belongs to a request under way: there is none yet.
        auto* cancel = child<QPushButton>(window, "ai_cancel");
        QCOMPARE(cancel->text(), QStringLiteral("Annulla"));
        QVERIFY(tab->isAncestorOf(cancel));
        QVERIFY(!cancel->isEnabled());
        auto* question = child<QLineEdit>(window, "ai_question");
        QCOMPARE(question->placeholderText(), QStringLiteral("Fai una domanda sul farmaco..."));
        QVERIFY(question->minimumWidth() >= 400);
        auto* answer = child<QPlainTextEdit>(window, "ai_answer");
        QCOMPARE(answer->toPlainText(), kWelcome);
        QCOMPARE(answer->font().pointSize(), 14);
        // The box can be edited, so a test may also put text of its own in it, as the failure
        // cases do.
        QVERIFY(!answer->isReadOnly());
        QCOMPARE(answer->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Nothing is in the store and the working folder has no config_ai.json, so the reader
        // starts without a key.
        QVERIFY(reader.api_key().isEmpty());
    }

    // The summary needs no question, so it warns whenever the document is missing. Enter and
    // "Invia" warn only if there is a question; an empty entry is ignored in silence, before the
    // document is looked at.
    void actions_without_a_document_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("warned");
        QTest::newRow("summary") << QStringLiteral("summary") << QString() << true;
        QTest::newRow("Enter with a question")
            << QStringLiteral("enter") << QStringLiteral("È grave?") << true;
        QTest::newRow("Invia with a question")
            << QStringLiteral("send") << QStringLiteral("È grave?") << true;
        QTest::newRow("Enter with an empty entry") << QStringLiteral("enter") << QString() << false;
        QTest::newRow("Invia with an empty entry") << QStringLiteral("send") << QString() << false;
    }

    void actions_without_a_document() {
        QFETCH(QString, action);
        QFETCH(QString, question);
        QFETCH(bool, warned);
        // With a key in place, the only thing missing is the document, so the warning cannot be
        // the one about the key.
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        auto* entry = child<QLineEdit>(window, "ai_question");
        entry->setText(question);
        if (action == QStringLiteral("summary")) child<QPushButton>(window, "ai_summarize")->click();
        if (action == QStringLiteral("send")) child<QPushButton>(window, "ai_send")->click();
        // keyClick delivers the key to the entry directly, so the window does not have to be
        // shown.
        if (action == QStringLiteral("enter")) QTest::keyClick(entry, Qt::Key_Return);
        const auto shown = m_env->prompts.shown();
        // Exactly one message or none: a second box after the warning would fail here.
        QCOMPARE(shown.size(), warned ? std::size_t{1} : std::size_t{0});
        if (warned) {
            QCOMPARE(shown[0].kind, PromptKind::Warning);
            QCOMPARE(shown[0].title, QStringLiteral("Attenzione"));
            QCOMPARE(shown[0].text, QStringLiteral("Carica e analizza prima un PDF."));
        }
        QVERIFY(!reader.ai_request_running());
        // A refused action must not replace the welcome with the waiting text.
        QCOMPARE(answer_box(window), kWelcome);
    }

    void a_missing_key_opens_the_dialog_and_sends_nothing() {
        MockGeminiServer mock;
        // Set before the reader exists and pointing at the mock, so a request sent by mistake
        // would be recorded there and fail the check at the end.
        suite_state().settings.gemini.endpoint = mock.base_url();
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(pdf());
        // Removes whatever the load may have shown, so that the indexes below start from the
        // click.
        m_env->prompts.clear();
        // The blanks and the tab around the key are typed on purpose: the store and the reader
        // must both end up with the bare key.
        m_env->prompts.answer_secret(QStringLiteral("  ") + QString::fromLatin1(kCanary) +
                                     QStringLiteral("\t"));
        child<QPushButton>(window, "ai_summarize")->click();
        const auto shown = m_env->prompts.shown();
        // The three boxes come in a fixed order: the warning that the key is missing, the dialog
        // that asks for it, the confirmation that it was saved.
        QCOMPARE(shown.size(), std::size_t{3});
        QCOMPARE(shown[0].kind, PromptKind::Warning);
        QCOMPARE(shown[0].title, QStringLiteral("API Key Mancante"));
        QCOMPARE(shown[0].text,
                 QStringLiteral("Per favore, configura la tua Gemini API Key prima di continuare."));
        QCOMPARE(shown[1].kind, PromptKind::SecretInput);
        QCOMPARE(shown[1].title, QStringLiteral("Configurazione AI"));
        QCOMPARE(shown[1].text, QStringLiteral("Inserisci la tua Google Gemini API Key:"));
        QCOMPARE(shown[2].kind, PromptKind::Info);
        QCOMPARE(shown[2].title, QStringLiteral("Configurazione"));
        QCOMPARE(shown[2].text, QStringLiteral("API Key salvata correttamente!"));
        QCOMPARE(m_env->secrets.secret, QString::fromLatin1(kCanary));
        QCOMPARE(reader.api_key(), QString::fromLatin1(kCanary));
        // Saving the key does not resume the summary: the user has to press the button again, so
        // the box still shows the welcome and the mock has seen nothing.
        QVERIFY(!reader.ai_request_running());
        QVERIFY(buttons_enabled(window));
        QCOMPARE(answer_box(window), kWelcome);
        QVERIFY(mock.requests().empty());
        expect_no_canary(window, {});
    }

    void key_dialog_outcomes_data() {
        // An empty optional means that the dialog was cancelled, which is different from an empty
        // text that was confirmed; both must change nothing.
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("store_fails");
        QTest::addColumn<QString>("key");        // api_key afterwards
        QTest::addColumn<QString>("stored");     // in the store afterwards
        QTest::addColumn<QStringList>("boxes");  // "kind: title" of the boxes after the dialog
        QTest::addColumn<bool>("console_warning");
        const QString k = QString::fromLatin1(kCanary);
        QTest::newRow("cancel") << std::optional<QString>() << false << QString() << QString()
                                << QStringList() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false << QString() << QString()
                               << QStringList() << false;
        // Blanks are trimmed before the check, so this row behaves like an empty entry and gives
        // no message.
        QTest::newRow("blanks only") << std::optional<QString>(QStringLiteral("  \t ")) << false << QString()
                                     << QString() << QStringList() << false;
        // Trimming does not help with a blank in the middle: the text is refused with a warning,
        // and neither the reader nor the store takes it.
        QTest::newRow("a space inside")
            << std::optional<QString>(QStringLiteral("due parole")) << false << QString() << QString()
            << QStringList{QStringLiteral("warning: Configurazione AI")} << false;
        QTest::newRow("stored") << std::optional<QString>(k) << false << k << k
                                << QStringList{QStringLiteral("info: Configurazione")} << false;
        // The one row where key and store differ: the reader keeps the key, the store stays empty,
        // and the failure is told both in a box and on the console.
        QTest::newRow("the store cannot take it: the window says so, the key lives in memory")
            << std::optional<QString>(k) << true << k << QString()
            << QStringList{QStringLiteral("warning: Configurazione")} << true;
    }

    void key_dialog_outcomes() {
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, store_fails);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QStringList, boxes);
        QFETCH(bool, console_warning);
        // Set before the click, since the store is tried as soon as the dialog returns its text.
        if (store_fails) m_env->secrets.fail_store = QStringLiteral("nessun servizio dei segreti");
        // Capturing starts before the reader is built, so lines printed by its constructor are
        // searched for the key as well.
        guitest::ConsoleCapture console;
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        m_env->prompts.answer_secret(typed);
        child<QPushButton>(window, "ai_configure_key")->click();
        QCOMPARE(m_env->prompts.shown().at(0).kind, PromptKind::SecretInput);
        QStringList titles;
        // Index 0 is the key dialog itself, checked just above, so the list of following boxes
        // starts from 1.
        for (std::size_t i = 1; i < m_env->prompts.shown().size(); ++i)
            titles << prompt_kind_name(m_env->prompts.shown()[i].kind) + QStringLiteral(": ") +
                          m_env->prompts.shown()[i].title;
        QCOMPARE(titles, boxes);
        if (store_fails) {
            QCOMPARE(
                m_env->prompts.shown().back().text,
                QStringLiteral("API Key non salvata nell'archivio protetto del sistema:\n"
                               "nessun servizio dei segreti\n\nVerrà usata fino alla chiusura del lettore."));
        }
        QCOMPARE(reader.api_key(), key);
        // An empty store counts as an empty text here, which lets the table use one plain string
        // column.
        QCOMPARE(m_env->secrets.secret.value_or(QString()), stored);
        // The console line is compared as present or absent, so the rows that store the key also
        // check that no warning is printed.
        QCOMPARE(!console.starting_with(QStringLiteral("WARNING: API Key non salvata")).isEmpty(),
                 console_warning);
        expect_no_canary(window, console.lines());
    }

    // The order of the sources is the store, then config_ai.json, then no key. An empty optional
    // means that the source does not exist.
    void key_sources_at_start_data() {
        QTest::addColumn<std::optional<QString>>("store");
        QTest::addColumn<std::optional<QByteArray>>("config");
        QTest::addColumn<QString>("key");
        using S = std::optional<QString>;
        using C = std::optional<QByteArray>;
        QTest::newRow("the store") << S(QStringLiteral("dal-portachiavi")) << C()
                                   << QStringLiteral("dal-portachiavi");
        QTest::newRow("the store wins over config_ai.json")
            << S(QStringLiteral("dal-portachiavi")) << C(R"({"api_key": "dal-file"})")
            << QStringLiteral("dal-portachiavi");
        // The blanks around the value in the file are trimmed, as they are for a typed key.
        QTest::newRow("nothing stored: config_ai.json")
            << S() << C(R"({"api_key": " dal-file "})") << QStringLiteral("dal-file");
        // A stored text with a space inside cannot be a key; it is passed over and the file is
        // tried, instead of ending the search.
        QTest::newRow("an unusable stored text: config_ai.json")
            << S(QStringLiteral("due parole")) << C(R"({"api_key": "dal-file"})")
            << QStringLiteral("dal-file");
        // A file that cannot be parsed counts as no key: the reader starts normally and shows no
        // message.
        QTest::newRow("config_ai.json not JSON") << S() << C("{api_key: dal-file") << QString();
        QTest::newRow("config_ai.json without api_key") << S() << C(R"({"chiave": "x"})") << QString();
        QTest::newRow("nothing anywhere") << S() << C() << QString();
    }

    void key_sources_at_start() {
        QFETCH(std::optional<QString>, store);
        QFETCH(std::optional<QByteArray>, config);
        QFETCH(QString, key);
        // Both sources have to be in place before the reader is built, since it looks for the key
        // in its constructor.
        m_env->secrets.secret = store;
        // The relative path leads into the working folder that init() made current, the same place
        // where the reader looks.
        if (config) QVERIFY(guitest::write_file(QStringLiteral("config_ai.json"), *config));
        const QByteArray before = config ? *config : QByteArray();
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        QCOMPARE(reader.api_key(), key);
        QVERIFY2(m_env->prompts.shown().empty(), "no message at start");
        // A key found in config_ai.json is only used, not copied to the store.
        QCOMPARE(m_env->secrets.stores, 0);
        if (config) {
            QFile f(QStringLiteral("config_ai.json"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The bytes must match exactly: the file belongs to the user, and even rewriting it
            // with the same meaning would fail.
            QCOMPARE(f.readAll(), before);
        } else {
            QVERIFY2(!QFile::exists(QStringLiteral("config_ai.json")), "never written");
        }
    }

    void summary_answered_by_the_service() {
        MockGeminiServer mock;
        // The first model is refused as not found, which makes the reader go on to the next one
        // instead of reporting an error.
        mock.reply_for_model("gemini-1.5-flash",
                             MockReply{404, test::error_body(404, "NOT_FOUND", "ritirato")});
        // The answer comes in two parts, which have to be joined in order with nothing between
        // them. The asterisks and "<b>" must show as typed, since the box holds plain text.
        mock.reply_for_model(
            "gemini-2.5-flash",
            MockReply{200, test::answer_body({"**Reazioni più comuni**\n", "- Cefalea <b>"})});
        suite_state().settings.gemini.endpoint = mock.base_url();
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        guitest::ConsoleCapture console;
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(pdf());
        m_env->prompts.clear();
        child<QPushButton>(window, "ai_summarize")->click();
        // At once, on the GUI thread: the request is running.
        QVERIFY(reader.ai_request_running());
        // Both buttons are disabled already in the click, before the event loop runs again, so
        // there is no moment in which a second request could start.
        QVERIFY(buttons_disabled(window));
        QCOMPARE(answer_box(window), kWaiting);
        QVERIFY(wait_for_end(reader));
        QCOMPARE(answer_box(window), QStringLiteral("**Reazioni più comuni**\n- Cefalea <b>"));
        QVERIFY(buttons_enabled(window));
        QVERIFY2(m_env->prompts.shown().empty(), "the second model answered: no error");
        const auto requests = mock.requests();
        // One request for the refused model and one for the model that answered.
        QCOMPARE(requests.size(), std::size_t{2});
        // The expected prompt is rebuilt from the text the reader holds, so the test follows
        // changes to the wording and still checks that the document goes into it.
        const std::string prompt = ai::summary_prompt(reader.preview_text_content().toStdString());
        QVERIFY(prompt.find("La cefalea è molto comune.") != std::string::npos);
        for (const auto& r : requests) {
            // The second attempt must carry the same prompt as the first, in the JSON body the
            // service expects.
            QCOMPARE(nlohmann::json::parse(r.body)["contents"][0]["parts"][0]["text"].get<std::string>(),
                     prompt);
            // The key travels in a header; the final check makes sure that it turns up nowhere the
            // user or a log could show it.
            QCOMPARE(r.header("x-goog-api-key"), std::string(kCanary));
        }
        expect_no_canary(window, console.lines());
    }

    void a_question_by_enter_twice_sends_one_request() {
        MockGeminiServer mock;
        mock.reply_for_model("gemini-1.5-flash", MockReply{200, test::answer_body({"Sì, è comune."})});
        suite_state().settings.gemini.endpoint = mock.base_url();
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(pdf());
        auto* entry = child<QLineEdit>(window, "ai_question");
        entry->setText(QStringLiteral(" La nausea è comune? "));
        QTest::keyClick(entry, Qt::Key_Return);
        // The first Enter has already started a request, so this one must be ignored and not
        // queued; the count of requests below proves it.
        QTest::keyClick(entry, Qt::Key_Return);
        child<QPushButton>(window, "ai_summarize")->click();  // disabled: ignored
        QVERIFY(wait_for_end(reader));
        QCOMPARE(answer_box(window), QStringLiteral("Sì, è comune."));
        // The question stays in the entry after the answer, blanks included, so the user can
        // change it and send it again.
        QCOMPARE(entry->text(), QStringLiteral(" La nausea è comune? "));
        const auto requests = mock.requests();
        QCOMPARE(requests.size(), std::size_t{1});
        // The question goes into the prompt as typed: the blanks around it are not trimmed.
        QCOMPARE(
            nlohmann::json::parse(requests[0].body)["contents"][0]["parts"][0]["text"].get<std::string>(),
            ai::question_prompt(reader.preview_text_content().toStdString(), " La nausea è comune? "));
        // The next request replaces the answer.
        mock.reply_for_model("gemini-1.5-flash", MockReply{200, test::answer_body({"Secondo."})});
        child<QPushButton>(window, "ai_send")->click();
        QVERIFY(wait_for_end(reader));
        QCOMPARE(answer_box(window), QStringLiteral("Secondo."));
    }

    // Each row names a scenario that the test below turns into replies and limits. The wrapped
    // column is false only for empty candidates, where the service did answer and no generation
    // error has to be quoted.
    void failures_report_in_the_box_then_the_error_box_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("service_error");  // what the error box says first
        QTest::addColumn<bool>("wrapped");           // err_msg is "Generazione fallita..." around it
        QTest::newRow("every model fails, the list too")
            << QStringLiteral("404")
            << QStringLiteral("404 NOT_FOUND. models/gemini-2.5-flash-lite is not found for API version v1")
            << true;
        // The service repeats the key in its message, and the reader must put "***" in its place
        // before showing it.
        QTest::newRow("a wrong key echoed back: no other model is tried")
            << QStringLiteral("400") << QStringLiteral("400 INVALID_ARGUMENT. API key not valid: ***")
            << true;
        QTest::newRow("empty candidates")
            << QStringLiteral("empty") << QStringLiteral("L'AI ha restituito una risposta vuota.") << false;
        // The limit of 500 ms is written as 0,5 seconds, with the Italian decimal comma.
        QTest::newRow("a slow answer past the time-out")
            << QStringLiteral("slow")
            << QStringLiteral("Tempo di attesa scaduto: nessuna risposta completa entro 0,5 secondi.")
            << true;
        // Here the limit covers all the attempts together, so the message gives the 0,7 seconds of
        // the budget and says that other models are included.
        QTest::newRow("a retired model, then a stalled one past the whole request's time")
            << QStringLiteral("budget")
            << QStringLiteral(
                   "Tempo di attesa scaduto: nessuna risposta completa entro 0,7 secondi per l'intera "
                   "richiesta "
                   "(tentativi su altri modelli compresi).")
            << true;
    }

    void failures_report_in_the_box_then_the_error_box() {
        QFETCH(QString, scenario);
        QFETCH(QString, service_error);
        QFETCH(bool, wrapped);
        // The answer box quotes this longer form, while the error box starts from the bare
        // service_error.
        const QString err_msg =
            wrapped ? QStringLiteral("Generazione fallita. L'errore reale restituito dall'API è:\n") +
                          service_error
                    : service_error;
        MockGeminiServer mock;
        auto& gemini = suite_state().settings.gemini;
        gemini.endpoint = mock.base_url();
        // Scenario "404" has no branch of its own: with no reply set for any model, the mock
        // answers with its own not-found error, which is the text expected in the table.
        if (scenario == QStringLiteral("400")) {
            // Every model would give the same refusal, so the number of requests shows whether the
            // reader stopped after the first.
            for (const auto& m : gemini.models)
                mock.reply_for_model(
                    m, MockReply{400, test::error_body(400, "INVALID_ARGUMENT",
                                                       std::string("API key not valid: ") + kCanary)});
        } else if (scenario == QStringLiteral("empty")) {
            // The status is 200 and the JSON is valid, but there is no candidate in it: success at
            // the HTTP level still has to be reported as an error.
            mock.reply_for_model("gemini-1.5-flash", MockReply{200, R"({"candidates": []})"});
        } else if (scenario == QStringLiteral("slow")) {
            // With a single model there is nothing to fall back on, so the error shown is the
            // time-out of this one request.
            gemini.models = {"lento"};
            gemini.request_timeout = std::chrono::milliseconds(500);
            mock.reply_for_model("lento",
                                 MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
        } else if (scenario == QStringLiteral("budget")) {
            // "ritirato" has no reply and is refused, then "lento" holds its answer until the
            // budget of 700 ms runs out, so "mai" should have no time left.
            gemini.models = {"ritirato", "lento", "mai"};
            gemini.request_budget = std::chrono::milliseconds(700);
            mock.reply_for_model("lento",
                                 MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
        }
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        guitest::ConsoleCapture console;
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(pdf());
        // A recognisable old answer, to prove further down that the report replaces it and is not
        // added after it.
        child<QPlainTextEdit>(window, "ai_answer")->setPlainText(QStringLiteral("la risposta di prima"));
        m_env->prompts.clear();
        // The error box comes after the report is in the box and before the buttons come back.
        QString box_while_shown;
        bool disabled_while_shown = false;
        // The hook runs while the box is being shown, the only moment at which the order of
        // report, box and buttons can be seen.
        m_env->prompts.on_shown = [&](const ShownPrompt&) {
            box_while_shown = answer_box(window);
            disabled_while_shown = buttons_disabled(window);
        };
        child<QPushButton>(window, "ai_summarize")->click();
        QVERIFY(wait_for_end(reader));
        // The hook refers to local variables of this function, while the prompts live in m_env
        // until cleanup(), so it is removed once the request is over.
        m_env->prompts.on_shown = nullptr;
        const auto shown = m_env->prompts.shown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].kind, PromptKind::Error);
        QCOMPARE(shown[0].title, QStringLiteral("Errore AI"));
        // The specific error comes first and the general advice after it, separated by an empty
        // line.
        QCOMPARE(shown[0].text, service_error + QStringLiteral("\n\n") + kAiError);
        QVERIFY(disabled_while_shown);
        const QString head = QStringLiteral("--- ERRORE ORIGINALE (Copia questo testo) ---\n\n") + err_msg +
                             QStringLiteral("\n\n--- TRACEBACK ---\n");
        // The box must be the same during and after the error message: nothing may be written once
        // the user has been told to copy it.
        QCOMPARE(box_while_shown, answer_box(window));
        QVERIFY2(answer_box(window).startsWith(head), qPrintable(answer_box(window)));
        // Some text has to follow the traceback heading; its content is not fixed, since it
        // depends on the failure.
        QVERIFY(answer_box(window).size() > head.size());
        QVERIFY(!answer_box(window).contains(QStringLiteral("la risposta di prima")));
        QVERIFY(buttons_enabled(window));
        QVERIFY(!child<QPushButton>(window, "ai_cancel")->isEnabled());
        QVERIFY(!reader.ai_request_running());
        if (scenario == QStringLiteral("400")) {
            // A wrong key is wrong for every model, so trying the others would only repeat the
            // refusal.
            QCOMPARE(mock.requests().size(), std::size_t{1});
        }
        expect_no_canary(window, console.lines());
    }

    // "Annulla" on a service that never answers: the request ends at once, says so in the answer
    // box, shows no error box, tries no other model; the next request runs as usual.
    void annulla_ends_a_stalled_request() {
        MockGeminiServer mock;
        auto& gemini = suite_state().settings.gemini;
        gemini.endpoint = mock.base_url();
        // "pronto" would answer at once, so a cancel mistaken for an ordinary failure would show
        // up as a second request and as its text in the box.
        gemini.models = {"lento", "pronto"};
        gemini.request_timeout = std::chrono::seconds(120);  // only the cancel can end it in time
        mock.reply_for_model("lento", MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
        mock.reply_for_model("pronto", MockReply{200, test::answer_body({"mai chiesto"})});
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(pdf());
        m_env->prompts.clear();
        auto* cancel = child<QPushButton>(window, "ai_cancel");
        child<QPushButton>(window, "ai_summarize")->click();
        QVERIFY(reader.ai_request_running());
        QVERIFY(cancel->isEnabled());
        // The cancel is pressed only when the mock has received the request, so the case covers a
        // transfer under way and not one that has yet to start.
        QVERIFY(mock.wait_for_requests(1));
        cancel->click();
        QVERIFY(!cancel->isEnabled());  // pressed once
        QVERIFY(wait_for_end(reader));
        // The waiting text gives way to a plain notice, without the heading and the traceback that
        // a failure leaves.
        QCOMPARE(answer_box(window),
                 QStringLiteral("Richiesta annullata dall'utente: nessuna risposta ricevuta."));
        QVERIFY2(m_env->prompts.shown().empty(), "a cancel is the user's own act: no error box");
        QVERIFY(buttons_enabled(window));
        QVERIFY(!cancel->isEnabled());
        QCOMPARE(mock.requests().size(), std::size_t{1});

        // The cancel does not reach the next request.
        gemini.models = {"pronto"};
        child<QPushButton>(window, "ai_summarize")->click();
        QVERIFY(wait_for_end(reader));
        QCOMPARE(answer_box(window), QStringLiteral("mai chiesto"));
    }

    void without_the_client_library_nothing_is_sent() {
        MockGeminiServer mock;
        suite_state().settings.gemini.endpoint = mock.base_url();
        // Turned off before the reader is built, while key and document are both in order, so the
        // missing library is the only possible reason for the refusal.
        suite_state().AI_AVAILABLE = false;
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(pdf());
        m_env->prompts.clear();
        child<QPushButton>(window, "ai_summarize")->click();
        const auto shown = m_env->prompts.shown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].kind, PromptKind::Error);
        QCOMPARE(shown[0].title, QStringLiteral("Errore"));
        // The message has to name the library and the command that installs it; the rest of the
        // wording is left free.
        QVERIFY(shown[0].text.contains(QStringLiteral("libcurl")));
        QVERIFY(shown[0].text.contains(QStringLiteral("apt-get install")));
        QVERIFY(!reader.ai_request_running());
        QVERIFY(mock.requests().empty());
    }

    void closing_waits_for_the_request_and_tries_no_other_model() {
        MockGeminiServer mock;
        auto& gemini = suite_state().settings.gemini;
        gemini.endpoint = mock.base_url();
        gemini.models = {"lento", "pronto"};
        // The held model can keep the worker busy for no more than half a second, which also
        // bounds how long the destructor below waits.
        gemini.request_timeout = std::chrono::milliseconds(500);
        mock.reply_for_model("lento", MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
        mock.reply_for_model("pronto", MockReply{200, test::answer_body({"mai chiesto"})});
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        {
            auto window = std::make_unique<QWidget>();
            // Owned by the window as its parent, so it is not deleted here.
            auto* reader = new gui::smpc::PDF48ViewerApp(window.get());
            reader->load_file_from_path(pdf());
            reader->ai_summarize();
            QVERIFY(reader->ai_request_running());
            // The window is closed only when the request has reached the mock; closing earlier
            // would not exercise the wait.
            QVERIFY(mock.wait_for_requests(1));
            window.reset();  // the reader goes with its window and waits for the worker
        }
        QCoreApplication::processEvents();  // an effect posted to the gone window must not run
        const auto requests = mock.requests();
        QCOMPARE(requests.size(), std::size_t{1});
        // The model's name is part of the request's target: the one request was for "lento", so
        // the closing reader did not go on to "pronto".
        QVERIFY(requests[0].target.find("lento") != std::string::npos);
    }

    void renders_an_answer() {
        MockGeminiServer mock;
        // The answer has headings, bullets, accents and a "≥" sign, so that the picture shows how
        // such text looks in the box.
        mock.reply_for_model(
            "gemini-1.5-flash",
            MockReply{200, test::answer_body({"Riassunto del paragrafo 4.8\n\n"
                                              "Reazioni più comuni\n"
                                              "• Cefalea (molto comune, ≥1/10)\n"
                                              "• Nausea (comune)\n\n"
                                              "Reazioni più gravi\n"
                                              "• Nessuna reazione grave descritta nell'estratto."})});
        suite_state().settings.gemini.endpoint = mock.base_url();
        m_env->secrets.secret = QString::fromLatin1(kCanary);
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(pdf());
        // The assistant is the second tab; without this the picture would show the first one.
        child<QTabWidget>(window, "reader_tabs")->setCurrentIndex(1);
        child<QLineEdit>(window, "ai_question")->setText(QStringLiteral("Quali sono le reazioni più gravi?"));
        reader.ai_summarize();
        // The picture is taken after the request has ended, so it shows the answer and the enabled
        // buttons and not the waiting text.
        QVERIFY(wait_for_end(reader));
        window.show();
        // Sizes are final only once the window has been shown and laid out; both the picture and
        // the width check below rely on that.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(guitest::save_render(window, QStringLiteral("smpc_ai_assistant.png")));
        for (const char* name : {"ai_configure_key", "ai_summarize", "ai_send", "ai_cancel"}) {
            auto* button = child<QPushButton>(window, name);
            QVERIFY2(button->width() >= button->sizeHint().width(), name);  // the whole text shows
        }
        QVERIFY(answer_box(window).startsWith(QStringLiteral("Riassunto del paragrafo 4.8")));
    }
};

// QTEST_MAIN supplies the QApplication that the widgets need. The moc output comes after it
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(AiAssistantTest)
#include "ai_assistant_test.moc"
