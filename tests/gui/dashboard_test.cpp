// The dashboard window: its layout and texts, the universal-file load, the two settings, the drug
// label list, the single-delivery switch and the tool windows it opens.

#include <xlsxwriter.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/shell/dashboard_actions.h"
#include "app/shell/dashboard_window.h"
#include "app/shell/long_task.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_app.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::guitest::ConsoleCapture;
using orva::guitest::ScopedTool;
using orva::guitest::SuiteFixture;

namespace {

// A tool that records how it was fed.
class FakeTool : public QObject, public UniversalFileTool {
public:
    // The tool and the scroll area are both children of the host window, so they are destroyed
    // with it and need no cleanup of their own. The named scroll area gives the late-event test a
    // viewport inside the tool window to post events to.
    explicit FakeTool(QWidget* host) : QObject(host) {
        auto* area = new QScrollArea(host);
        area->setObjectName(QStringLiteral("fake_scroll"));
        area->setWidget(new QLabel(QStringLiteral("contenuto"), area));
    }
    // Appending rather than overwriting lets a test tell one hand-over from two: comparing the
    // list with a single path also proves that the call came once.
    void load_file_from_path(const QString& path) override { loaded.push_back(path); }
    QStringList loaded;
};

// The cohort tool's shape: hidden until it has results, fed through start().
class FakeCohort : public QObject, public StartableTool, public UniversalFileTool {
public:
    // Hiding the host from the constructor lets the hand-over test check that open_app leaves the
    // window's visibility to the tool and does not show it again afterwards.
    explicit FakeCohort(QWidget* host) : QObject(host) { host->hide(); }
    void start(const QString& file_path) override { started << file_path; }
    void load_file_from_path(const QString& path) override { loaded << path; }
    // Two separate lists, because the class offers both ways in: the test must see which one
    // open_app took, not merely that a path arrived.
    QStringList started, loaded;
};

// Stands for a tool whose construction fails. The QObject base is already attached to the host
// when the body throws, and unwinding destroys that base, which takes it off the host again. What
// remains for open_app to deal with is the host window itself.
class FailingTool : public QObject {
public:
    explicit FailingTool(QWidget* host) : QObject(host) { throw std::runtime_error("colonna 'dos' assente"); }
};

// Looks at direct children of the root by object name, hidden windows included, so the cohort
// window is found although it is not visible. Children come in the order they were added, which is
// why a test can take the last entry as the window just opened.
QList<QWidget*> tool_windows(QWidget* root) {
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("tool_window"), Qt::FindDirectChildrenOnly))
        out << w;
    return out;
}

// Looks the label up in the registry on each call instead of keeping a pointer, so a test reads
// the widget registered at that moment. The result is null when nothing is registered under the
// key, and expect_label checks for that first.
QLabel* label(const char* key) {
    return suite_state().UI_WIDGETS.find_as<QLabel>(QString::fromLatin1(key));
}

// A missing box gives a marker text instead of an empty string. Several tests expect an empty
// preview, and without the marker a box that had vanished would pass for an emptied one.
QString box_text(const char* key) {
    auto* box = suite_state().UI_WIDGETS.find_as<QPlainTextEdit>(QString::fromLatin1(key));
    return box ? box->toPlainText() : QStringLiteral("<missing>");
}

// Lists the drug ids in the iteration order of the map. The ids are text, so the order expected by
// the tests is 10, 101, 9 and not the numeric 9, 10, 101.
QStringList drug_rows() {
    QStringList out;
    for (const auto& [drug, entry] : suite_state().DRUG_MAPPING_VARS) out << QString::fromStdString(drug);
    return out;
}

// True only when the container exists, holds the note and the note has the exact text, so a
// missing container reads as no note instead of crashing.
bool has_empty_list_note() {
    auto* container = suite_state().UI_WIDGETS.find(QStringLiteral("drug_list_container"));
    auto* note = container ? container->findChild<QLabel*>(QStringLiteral("drug_list_empty")) : nullptr;
    return note && note->text() == QStringLiteral("Nessun Drug ID trovato");
}

// Sends real key presses and releases, since the entries under test react to keys. Text goes in at
// the cursor and nothing is selected first: typing 5 into an entry that already holds 3 gives 35,
// which the cycle test relies on.
void type_into(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    QTest::keyClicks(entry, text);
}

// Empties the entry with a Delete key click on the whole selection, so the entry's key handling
// runs just as it does for typed text. Calling clear() would change the text without any key
// event.
void clear_by_keyboard(QLineEdit* entry) {
    entry->setFocus();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
}

}  // namespace

// Before each test init builds a fresh fixture, window and temporary folder with the six-row
// universal file, and cleanup takes the window and folder down again. Tests drive the real window
// by clicks and keys, answer its dialogs through the scripted prompts, then read the outcome from
// the labels, the shared suite state and the captured console lines.
class DashboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SuiteFixture> m_env;
    // A test may reset the window itself to check what outlives it; the reset in cleanup then has
    // nothing left to do.
    std::unique_ptr<DashboardWindow> m_window;
    // Holds the workbooks the tests write. The folder and its contents are removed when the object
    // is destroyed, so no test finds the files of another.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_universal;

    // The prompts belong to the fixture, so answers and recorded boxes are reached through m_env
    // and are valid only while it lives.
    ScriptedPrompts& prompts() { return m_env->prompts; }

    // "📂 Scegli File" answered with `path` (nullopt: cancelled).
    static bool progress_dialog_visible() {
        // Tests for the object name as well as the type, so another progress dialog would not be
        // counted. Visibility matters too: a dialog that exists but is hidden gives false, the
        // distinction the test of the validation box depends on.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w);
                d && d->objectName() == QStringLiteral("long_task_progress") && d->isVisible())
                return true;
        return false;
    }

    // The answer must be queued before the click, because click() runs the button's handler at
    // once and the handler asks for the file. The load has ended, failed or been cancelled by the
    // time this returns, so callers check the result straight away without waiting.
    void choose_file(std::optional<QString> path) {
        prompts().answer_open_file(std::move(path));
        m_window->button(QStringLiteral("📂 Scegli File"))->click();
    }

    // The check macros return from this helper and not from the test that called it. After a wrong
    // label the test is marked as failed but goes on, so the labels after it are still compared.
    void expect_label(const char* key, const QString& text, shell::ColourRole role) {
        QLabel* l = label(key);
        QVERIFY2(l, key);
        QCOMPARE(l->text(), text);
        QCOMPARE(theme::colour_role(l), role);
    }

private Q_SLOTS:
    // Runs once, before the first window is built. The test that compares painted colours with
    // theme::colour depends on this style sheet being installed.
    void initTestCase() { theme::apply_dashboard_theme(*qApp); }

    void init() {
        m_env = std::make_unique<SuiteFixture>();
        m_window = std::make_unique<DashboardWindow>();
        m_window->show();
        m_tmp = std::make_unique<QTemporaryDir>();
        m_universal = m_tmp->filePath(QStringLiteral("universal.xlsx"));
        // A failure in init makes Qt Test skip the test function, so no test runs against a
        // universal file that could not be written.
        QVERIFY(guitest::write_universal_file(m_universal));
    }

    void cleanup() {
        m_window.reset();
        // Objects released with deleteLater live on until their deferred-delete event is handled.
        // Handling those events here keeps leftovers of this test's window from being destroyed in
        // the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_tmp.reset();
    }

    void window_title_size_and_registry() {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("ORVA 2026  Qrnt Suite 2026 v32"));
        QCOMPARE(m_window->size(), QSize(1400, 950));
        QVERIFY(suite_state().root == m_window.get());

        const QStringList keys = {"loaded_file",
                                  "entry_gciclo",
                                  "gciclo_status",
                                  "entry_short_treat",
                                  "short_treat_status",
                                  "date_min",
                                  "date_max",
                                  "date_proj",
                                  "date_diff",
                                  "drug_list_canvas",
                                  "drug_list_container",
                                  "dashboard_file",
                                  "hospitals",
                                  "drugs",
                                  "pdds",
                                  "single_delivery",
                                  "unique_codes",
                                  "total_records",
                                  "short_treatments",
                                  "preview_text",
                                  "preview_text_processed"};
        QStringList registered = suite_state().UI_WIDGETS.keys();
        // The count and the loop below work together. The list has 21 different keys; if all of
        // them are found and the registry holds exactly 21, there is no unexpected key either. A
        // new registered widget therefore has to be added to the list and to the count.
        QCOMPARE(registered.size(), 21);
        for (const QString& key : keys) QVERIFY2(suite_state().UI_WIDGETS.find(key), qPrintable(key));

        QCOMPARE(suite_state().UI_WIDGETS.find_as<QLineEdit>(QStringLiteral("entry_gciclo"))->text(),
                 QStringLiteral("28"));
        QCOMPARE(suite_state().UI_WIDGETS.find_as<QLineEdit>(QStringLiteral("entry_short_treat"))->text(),
                 QStringLiteral("4"));
        QCOMPARE(suite_state().UI_WIDGETS.find(QStringLiteral("drug_list_canvas"))->height(), 100);
        auto* preview = suite_state().UI_WIDGETS.find_as<QPlainTextEdit>(QStringLiteral("preview_text"));
        QVERIFY(preview->isReadOnly());
        // QFontInfo describes the font that was really chosen on this machine, whereas the
        // widget's QFont only says what was asked for.
        QVERIFY(QFontInfo(preview->font()).fixedPitch());

        // A destroyed widget reads as absent, and writing to it does nothing.
        delete label("hospitals");
        QVERIFY(!suite_state().UI_WIDGETS.find(QStringLiteral("hospitals")));
        show_label(shell::kLabelHospitals, {"Hospital: X", shell::ColourRole::Info});
    }

    // One row per label, named after its registry key so that a failure names the label. The role
    // passes through the table as an int and is cast back in the test. The 28 and 4 in the texts
    // are the default settings that the two entries show at start.
    void initial_label_texts_and_colours_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("role");
        auto row = [](const char* key, const char* text, shell::ColourRole role) {
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(text) << int(role);
        };
        row("loaded_file", "Nessun file selezionato", shell::ColourRole::Danger);
        row("gciclo_status", "OK (28 gg)", shell::ColourRole::Success);
        row("short_treat_status", "OK (4)", shell::ColourRole::Success);
        row("date_min", "Min dminT: N/D", shell::ColourRole::Info);
        row("date_max", "Max dmaxT: N/D", shell::ColourRole::Info);
        row("date_proj", "Max + GCiclo: N/D", shell::ColourRole::Success);
        row("date_diff", "Diff: N/D", shell::ColourRole::Warning);
        // At start this label says that no file is loaded, while the sidebar label says that none
        // is selected. After a cancelled dialog both use the second wording, so the two states can
        // be told apart.
        row("dashboard_file", "Nessun file caricato", shell::ColourRole::Default);
        row("hospitals", "Hospital: N/D", shell::ColourRole::Default);
        row("single_delivery", "Single Delivery (yes): N/D", shell::ColourRole::Default);
        row("short_treatments", "Trattamenti Brevi (<4): N/D", shell::ColourRole::Default);
    }

    void initial_label_texts_and_colours() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, role);
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid during the call. It must not be stored in a variable for later use.
        expect_label(key.toLatin1().constData(), text, shell::ColourRole(role));
        // The style sheet paints the role's colour.
        QLabel* l = label(key.toLatin1().constData());
        // The colour from the style sheet reaches the palette when the widget is polished. Forcing
        // that first keeps the comparison from reading a palette without the role's colour.
        l->ensurePolished();
        QCOMPARE(l->palette().color(QPalette::WindowText), theme::colour(shell::ColourRole(role)));
    }

    void sidebar_sections_and_buttons() {
        auto* sidebar = m_window->findChild<QWidget*>(QStringLiteral("sidebar"));
        QVERIFY(sidebar);
        QCOMPARE(sidebar->width(), 260);
        QStringList labels;
        for (QLabel* l : sidebar->findChildren<QLabel*>()) labels << l->text();
        // findChildren gives the widgets in the order they were added to their parents, so this
        // comparison, like the one for the buttons, fixes the order of the sidebar as well as its
        // texts.
        QCOMPARE(labels, QStringList({"ORVA VALMESI", "Dati & Preparazione", "Analisi ORVA",
                                      "Farmacovigilanza", "Registri"}));
        QStringList buttons;
        for (QPushButton* b : sidebar->findChildren<QPushButton*>()) {
            // The caption property holds the text as meant for the user, while text() holds what
            // Qt needs to draw it. For the caption "📈 Curve & TTD" the button text has a doubled
            // ampersand, and undoing the doubling must give the caption back.
            buttons << b->property("caption").toString();
            // Shown as written: no '&' taken as a keyboard mnemonic.
            QCOMPARE(QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), buttons.last());
        }
        QCOMPARE(
            buttons,
            QStringList({"⚙ Aggregatore (cumuloV6)", "👤 Pseudoanonimizza", "📊 Aggregatore Avanzato (V1)",
                         "📈 Curve & TTD", "💊 Aderenze", "👥 Popolazione", "🗓 Drug Timeline",
                         "🔍 Cerca Evidenze", "🛡 Analisi gravità e PT", "📋 Protocollo ADRs",
                         "🔍 Consulta RCP", "🔒 Aperti e Chiusi", "🚀 File Innovativi", "📖 Manuale Struttura",
                         "📖 Manuale Utente", "📊 Apri StatsDirect", "⚖ Proprietà & Liberatoria", "Esci"}));

        // A tool button is enabled exactly when its tool is built.
        {
            // Registers the name and then removes it, so the first half runs with no PseudoApp in
            // the registry whether or not one was there before. The second half registers a fake
            // under the same name. The refresh after each change brings the button in line with
            // the registry before it is checked.
            ScopedTool none(QStringLiteral("PseudoApp"), {});
            gui::shell::unregister_tool(QStringLiteral("PseudoApp"));
            m_window->refresh_tool_buttons();
            QVERIFY(!m_window->button(QStringLiteral("👤 Pseudoanonimizza"))->isEnabled());
            ScopedTool fake(QStringLiteral("PseudoApp"), [](QWidget* host) { return new FakeTool(host); });
            m_window->refresh_tool_buttons();
            QVERIFY(m_window->button(QStringLiteral("👤 Pseudoanonimizza"))->isEnabled());
        }
        // The launchers are always available.
        QVERIFY(m_window->button(QStringLiteral("🔍 Cerca Evidenze"))->isEnabled());
        QVERIFY(m_window->button(QStringLiteral("🔍 Consulta RCP"))->isEnabled());
    }

    // Fakes are registered for all five tools so that their buttons are enabled; clicking a
    // disabled button does nothing and would show no refusal. What stops the four analysis tools
    // is then the absent universal file and not an absent tool.
    void analysis_tools_refuse_without_a_file() {
        ScopedTool a(QStringLiteral("CurvaApp"), [](QWidget* h) { return new FakeTool(h); });
        ScopedTool b(QStringLiteral("AdherenceApp"), [](QWidget* h) { return new FakeTool(h); });
        ScopedTool c(QStringLiteral("CohortApp"), [](QWidget* h) { return new FakeCohort(h); });
        ScopedTool d(QStringLiteral("TimelineApp"), [](QWidget* h) { return new FakeTool(h); });
        ScopedTool e(QStringLiteral("ExcelGrouperApp"), [](QWidget* h) { return new FakeTool(h); });
        m_window->refresh_tool_buttons();

        const QString refusal = QStringLiteral(
            "Per favore, carica prima il file universale nella Dashboard prima di lanciare i moduli di "
            "Analisi ORVA.");
        for (const char* text : {"📈 Curve & TTD", "💊 Aderenze", "👥 Popolazione", "🗓 Drug Timeline"}) {
            // Clearing the record before each click makes the count of one below refer to this
            // button alone.
            prompts().clear();
            m_window->button(QString::fromUtf8(text))->click();
            QCOMPARE(prompts().shown().size(), std::size_t(1));
            QCOMPARE(prompts().shown()[0].kind, PromptKind::Warning);
            QCOMPARE(prompts().shown()[0].title, QStringLiteral("Attenzione"));
            QCOMPARE(prompts().shown()[0].text, refusal);
            // Checks that the refusal comes before a window is made; a window created and then
            // hidden would still be found here.
            QVERIFY(tool_windows(m_window.get()).isEmpty());
        }
        // The tools that do not need the universal file open normally.
        prompts().clear();
        m_window->button(QStringLiteral("⚙ Aggregatore (cumuloV6)"))->click();
        QVERIFY(prompts().shown().empty());
        QCOMPARE(tool_windows(m_window.get()).size(), 1);
        QCOMPARE(tool_windows(m_window.get())[0]->windowTitle(), QStringLiteral("Excel Aggregator"));
    }

    // Covers both ways of passing the path on: the curve tool receives it through
    // load_file_from_path, the cohort tool through start. It also fixes that open_app makes a new
    // window on every click instead of bringing an open one forward.
    void open_app_hands_over_the_path() {
        ScopedTool curva(QStringLiteral("CurvaApp"), [](QWidget* h) { return new FakeTool(h); });
        ScopedTool cohort(QStringLiteral("CohortApp"), [](QWidget* h) { return new FakeCohort(h); });
        m_window->refresh_tool_buttons();
        // Sets the path directly and loads nothing. That is enough for the tools to open, so the
        // check made before opening looks at the path and does not need a table in DF_GLOBAL.
        suite_state().LOADED_FILE_PATH = m_universal;
        ConsoleCapture console;

        m_window->button(QStringLiteral("📈 Curve & TTD"))->click();
        m_window->button(QStringLiteral("📈 Curve & TTD"))->click();
        QList<QWidget*> windows = tool_windows(m_window.get());
        QCOMPARE(windows.size(), 2);
        for (QWidget* w : windows) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Curva Arruolamento"));
            QVERIFY(w->isVisible());
            QVERIFY(w->isWindow());
            auto* tool = w->findChild<FakeTool*>();
            QVERIFY(tool);
            // Comparing with a list of one path proves that each window got the file exactly once.
            QCOMPARE(tool->loaded, QStringList{m_universal});
        }
        QVERIFY(console.contains(QStringLiteral("DEBUG: Apertura Curva Arruolamento. Root esiste? Sì")));
        QVERIFY(console.contains(
            QStringLiteral("DEBUG: Caricamento automatico file universale in Curva Arruolamento")));

        // The cohort tool gets the path through start, never load_file_from_path, and stays hidden.
        m_window->button(QStringLiteral("👥 Popolazione"))->click();
        // Three windows are open by now, two of them for the curve tool, so the cohort window is
        // picked by its title.
        QWidget* cohort_window = nullptr;
        for (QWidget* w : tool_windows(m_window.get()))
            if (w->windowTitle() == QStringLiteral("Cohort Analysis")) cohort_window = w;
        QVERIFY(cohort_window);
        auto* cohort_tool = cohort_window->findChild<FakeCohort*>();
        QCOMPARE(cohort_tool->started, QStringList{m_universal});
        QVERIFY(cohort_tool->loaded.isEmpty());
        QVERIFY(!cohort_window->isVisible());
        QVERIFY(!console.contains(
            QStringLiteral("DEBUG: Caricamento automatico file universale in Cohort Analysis")));

        // Called without the universal file, the cohort tool starts with an empty path.
        open_app(QStringLiteral("CohortApp"), QStringLiteral("Cohort Analysis"), false);
        // A list holding one empty string is not an empty list: start must have been called, once,
        // with an empty path. LOADED_FILE_PATH is still set at this point, so the false argument
        // alone decides that the path is withheld.
        QCOMPARE(tool_windows(m_window.get()).last()->findChild<FakeCohort*>()->started,
                 QStringList{QString()});
    }

    // An exception from a tool's constructor must not leave open_app. It has to end as a console
    // line and one error box, both carrying the exception's text, with no half-built window left
    // under the dashboard.
    void open_app_reports_a_failing_tool() {
        ScopedTool failing(QStringLiteral("AdherenceApp"), [](QWidget* h) { return new FailingTool(h); });
        m_window->refresh_tool_buttons();
        suite_state().LOADED_FILE_PATH = m_universal;
        ConsoleCapture console;
        m_window->button(QStringLiteral("💊 Aderenze"))->click();
        // A window discarded with deleteLater stays a child of the dashboard until this event is
        // handled. Flushing it first makes the check for remaining windows at the end meaningful.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(console.contains(
            QStringLiteral("DEBUG: Errore apertura Analisi Aderenze: colonna 'dos' assente")));
        const auto errors = prompts().shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].title, QStringLiteral("Errore Apertura"));
        QCOMPARE(errors[0].text,
                 QStringLiteral("Errore durante l'apertura di Analisi Aderenze:\ncolonna 'dos' assente"));
        QVERIFY(tool_windows(m_window.get()).isEmpty());
    }

    void tool_windows_close_with_the_dashboard_and_ignore_late_events() {
        ScopedTool fake(QStringLiteral("ExcelGrouperApp"), [](QWidget* h) { return new FakeTool(h); });
        // QPointer turns null when its widget is destroyed, which lets the test tell a deleted
        // window from one that is merely closed.
        QPointer<QWidget> first =
            open_app(QStringLiteral("ExcelGrouperApp"), QStringLiteral("Excel Aggregator"));
        QPointer<QWidget> second =
            open_app(QStringLiteral("ExcelGrouperApp"), QStringLiteral("Excel Aggregator"));
        QVERIFY(first && second);

        // Events still queued for a window that is closed meanwhile are dropped with it.
        QPointer<QScrollArea> area = first->findChild<QScrollArea*>(QStringLiteral("fake_scroll"));
        QVERIFY(area);
        // Both events are posted and not sent, so they are still waiting in the queue when the
        // window is closed. Qt owns a posted event and discards it when its receiver is destroyed,
        // so neither event is deleted here.
        QCoreApplication::postEvent(area->viewport(),
                                    new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120),
                                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
        QCoreApplication::postEvent(area->viewport(), new QResizeEvent(QSize(10, 10), QSize(20, 20)));
        first->close();
        // The order matters. This call handles deferred deletes alone, so the window is destroyed
        // while the wheel and resize events are still pending. processEvents then runs the rest of
        // the queue and would crash if something still tried to reach the dead viewport.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(!first);
        QVERIFY(!area);

        // The rest close with the dashboard.
        QVERIFY(second->isVisible());
        m_window->close();
        // Closing the dashboard may hide the second window or destroy it at once, and either is
        // accepted here. Once the dashboard itself is gone and the deferred deletes are handled,
        // the window must no longer exist.
        QVERIFY(!second || !second->isVisible());
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);
        QVERIFY(!suite_state().UI_WIDGETS.find(QStringLiteral("loaded_file")));
        // Writers run harmlessly without a dashboard.
        show_label(shell::kLabelLoadedFile, {"x", shell::ColourRole::Info});
        // Nothing is asserted after these calls: they pass by returning, with no label and no list
        // container left to write to.
        update_drug_mapping_ui(std::vector<std::string>{"1"});
    }

    // The main path of a load from start to end: file dialog, validation report, shared state,
    // labels, previews, drug list and console lines. The other load tests check what differs from
    // these values.
    void load_shows_labels_previews_and_drug_list() {
        ConsoleCapture console;
        bool report_seen_mid_load = false;
        // The callback runs while the box is up, with the load waiting behind it, so it sees the
        // dashboard in its half-way state. The flag starts as false and stays false if the report
        // does not appear or appears at another stage, so the check after the load covers both
        // cases.
        prompts().on_shown = [&](const ShownPrompt& p) {
            if (p.title != QStringLiteral("Report Validazione Dati")) return;
            // The box is shown during the load: the file is chosen, the previews are not written yet.
            report_seen_mid_load = label("loaded_file")->text() == QStringLiteral("📁 universal.xlsx") &&
                                   box_text("preview_text").isEmpty();
        };
        choose_file(m_universal);

        // The first recorded prompt must be the file dialog, since nothing else may be asked
        // before a file is chosen.
        const auto& file_dialog = prompts().shown().front();
        QCOMPARE(file_dialog.kind, PromptKind::OpenFile);
        QCOMPARE(file_dialog.title, QStringLiteral("Seleziona File Universale"));
        QCOMPARE(file_dialog.filters.size(), std::size_t(1));
        QCOMPARE(file_dialog.filters[0].name, QStringLiteral("Excel files"));
        QCOMPARE(file_dialog.filters[0].patterns, QStringLiteral("*.xlsx *.xls"));

        const auto reports = prompts().shown_of(PromptKind::Warning);
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports[0].title, QStringLiteral("Report Validazione Dati"));
        QVERIFY(reports[0].text.startsWith(
            QStringLiteral("ATTENZIONE: Rilevate le seguenti anomalie nei dati:\n\n")));
        QVERIFY(reports[0].text.contains(QStringLiteral("'sex' in minuscolo")));
        QVERIFY(reports[0].parent == m_window.get());
        QVERIFY(report_seen_mid_load);

        QCOMPARE(suite_state().LOADED_FILE_PATH, m_universal);
        QVERIFY(suite_state().DF_GLOBAL);
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(6));

        expect_label("loaded_file", QStringLiteral("📁 universal.xlsx"), shell::ColourRole::Success);
        expect_label("dashboard_file", QStringLiteral("File Attivo: universal.xlsx"),
                     shell::ColourRole::Success);
        expect_label("hospitals", QStringLiteral("Hospital: Osp A, Osp B"), shell::ColourRole::Info);
        // Drug ids are sorted as text and PDD values as numbers: 101 stands before 9 here, while
        // 75.5 stands before 150.0 in the next label, which text order would reverse.
        expect_label("drugs", QStringLiteral("Drug ID: 10, 101, 9"), shell::ColourRole::Info);
        expect_label("pdds", QStringLiteral("PDD: 75.5, 150.0"), shell::ColourRole::Info);
        // The share is taken over the three unique codes and not over the six records: 1 of 3 is
        // 33.3%, whereas 1 of 6 would be 16.7%.
        expect_label("single_delivery", QStringLiteral("Single Delivery (yes): 1 (33.3%)"),
                     shell::ColourRole::Info);
        expect_label("unique_codes", QStringLiteral("Trattamenti Unici (Code): 3"), shell::ColourRole::Info);
        expect_label("total_records", QStringLiteral("Record Totali: 6"), shell::ColourRole::Info);
        expect_label("short_treatments", QStringLiteral("Trattamenti Brevi (<4): 3 (100.0%)"),
                     shell::ColourRole::Info);
        expect_label("date_min", QStringLiteral("Min dminT: 05/01/2024"), shell::ColourRole::Info);
        expect_label("date_max", QStringLiteral("Max dmaxT: 20/12/2024"), shell::ColourRole::Info);
        // The latest date plus the default cycle of 28 days: from 20/12/2024, 11 days lead to the
        // end of December and the other 17 to 17/01/2025.
        expect_label("date_proj", QStringLiteral("Max dmaxT + GCiclo: 17/01/2025"),
                     shell::ColourRole::Success);
        // The span runs from the earliest date to the projected one, not to the latest date in the
        // file. From 05/01/2024 to 20/12/2024 is 350 days, and 28 more make 378, about 12.4 months
        // or 1.03 years. Changing the cycle therefore moves this value too.
        expect_label("date_diff", QStringLiteral("Diff: 12.4 mesi (1.03 anni)"), shell::ColourRole::Warning);

        const QString preview = box_text("preview_text");
        QVERIFY2(preview.startsWith(QStringLiteral("drug_id")) || preview.contains(QStringLiteral("drug_id")),
                 qPrintable(preview));
        QVERIFY(preview.contains(QStringLiteral("Osp A")));
        QVERIFY(box_text("preview_text_processed").contains(QStringLiteral("id_oper")));

        QCOMPARE(drug_rows(), QStringList({"10", "101", "9"}));
        QVERIFY(suite_state().DRUG_ID_MAPPING.empty());  // filling the entries is not a change

        QVERIFY(console.contains(
            QStringLiteral("STATUS: Processamento Excel per fill-down formule: universal.xlsx")));
        QVERIFY(console.contains(QStringLiteral("DEBUG: Trovata colonna Drug ID: drug_id")));
        QVERIFY(console.contains(QStringLiteral("DEBUG: Trovati 3 Drug ID unici")));
        QVERIFY(prompts().mismatches().isEmpty());
    }

    void load_with_the_switch_on_leaves_out_single_deliveries() {
        ConsoleCapture console;
        // The switch is set before the file is chosen, because the filter takes effect as the file
        // is read. The marked row goes, leaving 5 of 6 records, and with it the latest date, so
        // the maximum falls from 20/12/2024 to 10/10/2024.
        m_window->findChild<QCheckBox*>(QStringLiteral("single_delivery_switch"))->click();
        QVERIFY(suite_state().FILTER_SINGLE_DELIVERY);
        choose_file(m_universal);
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(5));
        expect_label("single_delivery", QStringLiteral("Single Delivery (yes): 0 (0.0%)"),
                     shell::ColourRole::Info);
        expect_label("total_records", QStringLiteral("Record Totali: 5"), shell::ColourRole::Info);
        expect_label("date_max", QStringLiteral("Max dmaxT: 10/10/2024"), shell::ColourRole::Info);

        // Every tool reads through the shell: the universal file loses its marked row, a copy of it
        // under another name is read whole.
        const QString copy = m_tmp->filePath(QStringLiteral("copia.xlsx"));
        // The copy has the same bytes as the universal file, so the differing row counts below can
        // only come from the path that is read.
        QVERIFY(QFile::copy(m_universal, copy));
        QCOMPARE(gui::shell::read_workbook_table(m_universal).row_count(), std::size_t(5));
        QCOMPARE(gui::shell::read_workbook_table(copy).row_count(), std::size_t(6));
    }

    void cancelled_dialog_unloads_the_file() {
        choose_file(m_universal);
        // Makes sure that the list was filled to begin with; otherwise finding it empty after the
        // cancel would prove nothing.
        QVERIFY(!drug_rows().isEmpty());
        choose_file(std::nullopt);

        QVERIFY(suite_state().LOADED_FILE_PATH.isEmpty());
        QVERIFY(!suite_state().DF_GLOBAL);
        expect_label("loaded_file", QStringLiteral("Nessun file selezionato"), shell::ColourRole::Danger);
        expect_label("dashboard_file", QStringLiteral("Nessun file selezionato"), shell::ColourRole::Danger);
        // The text is the same as at start, but the role is now Secondary instead of Default, so
        // comparing the texts alone would not show that the labels were reset.
        expect_label("hospitals", QStringLiteral("Hospital: N/D"), shell::ColourRole::Secondary);
        expect_label("drugs", QStringLiteral("Drug ID: N/D"), shell::ColourRole::Secondary);
        expect_label("pdds", QStringLiteral("PDD: N/D"), shell::ColourRole::Secondary);
        expect_label("single_delivery", QStringLiteral("Single Delivery (yes): N/D"),
                     shell::ColourRole::Secondary);
        expect_label("unique_codes", QStringLiteral("Trattamenti Unici (Code): N/D"),
                     shell::ColourRole::Secondary);
        expect_label("total_records", QStringLiteral("Record Totali: N/D"), shell::ColourRole::Secondary);
        expect_label("short_treatments", QStringLiteral("Trattamenti Brevi (<4): N/D"),
                     shell::ColourRole::Secondary);
        // The date labels keep their last values.
        expect_label("date_max", QStringLiteral("Max dmaxT: 20/12/2024"), shell::ColourRole::Info);
        QCOMPARE(box_text("preview_text"), QString());
        QCOMPARE(box_text("preview_text_processed"), QString());
        QVERIFY(drug_rows().isEmpty());
        QVERIFY(has_empty_list_note());

        // And the analysis tools refuse to open again.
        ScopedTool curva(QStringLiteral("CurvaApp"), [](QWidget* h) { return new FakeTool(h); });
        m_window->refresh_tool_buttons();
        prompts().clear();
        m_window->button(QStringLiteral("📈 Curve & TTD"))->click();
        QCOMPARE(prompts().shown_of(PromptKind::Warning).size(), std::size_t(1));
    }

    // After a failed read the path is kept and the table is not. Code that uses the suite state
    // must therefore not take a set LOADED_FILE_PATH to mean that DF_GLOBAL holds a table.
    void failed_read_keeps_the_file_chosen() {
        const QString broken = m_tmp->filePath(QStringLiteral("rotto.xlsx"));
        QVERIFY(guitest::write_file(broken, "questo non è un file Excel"));
        ConsoleCapture console;
        choose_file(broken);

        QCOMPARE(suite_state().LOADED_FILE_PATH, broken);
        QVERIFY(!suite_state().DF_GLOBAL);
        expect_label("loaded_file", QStringLiteral("📁 rotto.xlsx"), shell::ColourRole::Success);
        expect_label("dashboard_file", QStringLiteral("File Attivo: rotto.xlsx"), shell::ColourRole::Success);
        expect_label("hospitals", QStringLiteral("Hospital: N/D"), shell::ColourRole::Secondary);
        expect_label("total_records", QStringLiteral("Record Totali: N/D"), shell::ColourRole::Secondary);

        const QStringList errors =
            console.starting_with(QStringLiteral("DEBUG: Errore load_universal_file: "));
        QCOMPARE(errors.size(), 1);
        // Takes the reason from the console line and expects the same reason in both preview
        // boxes. The test is thus independent of how the reading library words its error.
        const QString error = errors[0].mid(QStringLiteral("DEBUG: Errore load_universal_file: ").size());
        QVERIFY(!error.isEmpty());
        QCOMPARE(box_text("preview_text"), QStringLiteral("Errore: ") + error);
        QCOMPARE(box_text("preview_text_processed"), QStringLiteral("Errore: ") + error);
        QVERIFY(prompts().shown_of(PromptKind::Warning).empty());
    }

    // A cancelled load must put everything back: path, table, labels, previews, drug rows and
    // typed drug names. The test loads a small file, records that state, cancels a large load
    // half-way and compares.
    void long_load_shows_progress_and_cancel_keeps_the_previous_file() {
        choose_file(m_universal);
        QVERIFY(suite_state().DF_GLOBAL);
        // These are copies by value. The second load changes the live labels before it is
        // cancelled, so a reference would end up comparing the restored state with itself.
        std::map<std::string, shell::LabelText> labels_before = suite_state().dashboard_labels;
        const QString preview = box_text("preview_text"), processed = box_text("preview_text_processed");
        const QStringList rows = drug_rows();
        QLineEdit* entry = suite_state().DRUG_MAPPING_VARS.at("101");
        // A typed name gives the mapping some content. With an empty mapping, one wiped by the
        // cancelled load would look the same as one restored.
        type_into(entry, QStringLiteral("Farmaco A"));
        const auto mapping = suite_state().DRUG_ID_MAPPING;

        const QString big = m_tmp->filePath(QStringLiteral("grande.xlsx"));
        // The file has to be large enough for its reading to outlast the delay before the progress
        // dialog comes up. With a small file there would be no dialog for the probe to act on.
        QVERIFY(guitest::write_large_universal_file(big, 40000));
        QString shown_label;
        int shown_value = -1, shown_maximum = -1;
        // The probe must exist before choose_file is called, since its callback runs while that
        // call is still busy loading. A failing comparison inside the lambda leaves only the
        // lambda, in which case the cancel button is not pressed and the load runs on.
        guitest::LongTaskProbe probe([&](QProgressDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Caricamento"));
            shown_label = dialog.labelText();
            shown_value = dialog.value();
            shown_maximum = dialog.maximum();
            // What the user sees mid-load: the new file chosen, nothing of it computed yet.
            QCOMPARE(label("loaded_file")->text(), QStringLiteral("📁 grande.xlsx"));
            guitest::press_annulla(dialog);
        });
        prompts().clear();
        choose_file(big);

        QVERIFY(probe.acted());
        QVERIFY2(shown_label.startsWith(QStringLiteral("Lettura di grande.xlsx...\n")),
                 qPrintable(shown_label));
        QVERIFY2(shown_label.contains(QStringLiteral(" MB di ")), qPrintable(shown_label));
        // Strictly between the two ends: the bar has moved before the cancel and the work is not
        // finished. The starting values of -1 fail this check if the callback did not fill them
        // in.
        QVERIFY2(shown_value > 0 && shown_value < shown_maximum,
                 qPrintable(QStringLiteral("%1 / %2").arg(shown_value).arg(shown_maximum)));

        // Exactly the state before the press.
        QCOMPARE(suite_state().LOADED_FILE_PATH, m_universal);
        QVERIFY(suite_state().DF_GLOBAL);
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(6));
        // Compares the whole recorded map, so labels that are not checked one by one below are
        // covered as well.
        QVERIFY(suite_state().dashboard_labels == labels_before);
        expect_label("loaded_file", QStringLiteral("📁 universal.xlsx"), shell::ColourRole::Success);
        expect_label("total_records", QStringLiteral("Record Totali: 6"), shell::ColourRole::Info);
        QCOMPARE(box_text("preview_text"), preview);
        QCOMPARE(box_text("preview_text_processed"), processed);
        QCOMPARE(drug_rows(), rows);
        QVERIFY(suite_state().DRUG_ID_MAPPING == mapping);
        // The entry is looked up again instead of using the pointer from before, since a load may
        // have rebuilt the rows and destroyed the old entry.
        QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("101")->text(), QStringLiteral("Farmaco A"));
        QVERIFY(prompts().shown_of(PromptKind::Warning).empty());
        QVERIFY(prompts().shown_of(PromptKind::Error).empty());
    }

    void long_load_with_progress_runs_to_its_end() {
        const QString big = m_tmp->filePath(QStringLiteral("grande.xlsx"));
        QVERIFY(guitest::write_large_universal_file(big, 40000));
        // This probe looks at the dialog and presses nothing, so the load has to finish although
        // the dialog was shown.
        guitest::LongTaskProbe probe([](QProgressDialog& dialog) { QVERIFY(dialog.isVisible()); });
        choose_file(big);
        QVERIFY(probe.acted());
        QCOMPARE(suite_state().LOADED_FILE_PATH, big);
        QVERIFY(suite_state().DF_GLOBAL);
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(40000));
        expect_label("total_records", QStringLiteral("Record Totali: 40000"), shell::ColourRole::Info);
        // The large file has ten records per code: 40000 records and 4000 unique codes. A load
        // that stopped early or lost rows would miss these totals.
        expect_label("unique_codes", QStringLiteral("Trattamenti Unici (Code): 4000"),
                     shell::ColourRole::Info);
        // No dialog is left behind.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<QProgressDialog*>(w) && w->isVisible()));
    }

    void preprocessing_shows_its_stage_and_its_failure_does_not_stop_the_load() {
        // A pre-processor that waits until the test has seen the progress dialog.
        struct Holding : orva::gui::platform::WorkbookPreprocessor {
            // The mutex guards both flags. prepare blocks while the timer below keeps firing in
            // the GUI thread, so the two run in different threads and must not touch the flags
            // without the lock.
            std::mutex mutex;
            std::condition_variable cv;
            bool running = false, released = false;
            shell::PreprocessOutcome prepare(const std::string&, orva::common::ProgressState*) override {
                std::unique_lock lock(mutex);
                running = true;
                // The predicate makes the wait correct whatever the order: if released is already
                // set the wait ends at once, and a spurious wake-up goes back to waiting.
                cv.wait(lock, [&] { return released; });
                throw std::runtime_error(
                    "LibreOffice non ha terminato entro 60 secondi: il file non è stato modificato");
            }
            std::string description() const override { return {}; }
        };
        auto owned = std::make_unique<Holding>();
        // Ownership moves to the suite state on the next line. The raw pointer is kept so that the
        // timer can reach the flags, and it is valid while that pre-processor stays installed.
        Holding* pre = owned.get();
        suite_state().set_preprocessor(std::move(owned));
        // Without a delay the dialog comes up as soon as the work starts, so the test needs no
        // large file to see it.
        long_task_test_hooks().show_after_ms = 0;
        QString shown;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            {
                // The inner block releases the lock before the wait below, which runs the event
                // loop; the mutex must not stay held while other events are handled. Returning
                // until prepare is running ensures that the label read later belongs to the
                // pre-processing stage.
                std::lock_guard lock(pre->mutex);
                if (!pre->running || pre->released) return;
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
                    // Gives the dialog time to take over the text of the current stage before it
                    // is read. prepare is still held back meanwhile, so the stage cannot change
                    // during the wait.
                    QTest::qWait(150);
                    shown = d->labelText();
                    std::lock_guard lock(pre->mutex);
                    pre->released = true;
                    pre->cv.notify_all();
                }
        });
        watch.start(10);
        ConsoleCapture console;
        choose_file(m_universal);
        // Put back before the first check, because a failing check leaves the test function at
        // once and the following tests would run without the delay.
        long_task_test_hooks().show_after_ms = 400;

        QCOMPARE(shown, QStringLiteral("Pre-elaborazione del file..."));
        QVERIFY(
            console.contains(QStringLiteral("WARNING: Errore durante automazione Excel (il caricamento "
                                            "proseguirà): LibreOffice non ha terminato "
                                            "entro 60 secondi: il file non è stato modificato")));
        // prepare ended with an exception, yet all six rows are there: the failure becomes a
        // console warning and the file is read as it stands.
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(6));
        expect_label("total_records", QStringLiteral("Record Totali: 6"), shell::ColourRole::Info);
    }

    // A Return or a blank that reaches the progress dialog (pressed to dismiss a box that has not
    // taken the focus yet) never throws the load away: "Annulla" is no default button and takes no
    // focus.
    void stray_keys_on_the_progress_dialog_do_not_cancel() {
        const QString big = m_tmp->filePath(QStringLiteral("grande.xlsx"));
        QVERIFY(guitest::write_large_universal_file(big, 40000));
        // Starts as true, the failing value, and is set to false inside the probe, so a probe that
        // does not run cannot make the final check pass.
        bool button_is_default = true;
        guitest::LongTaskProbe probe([&](QProgressDialog& dialog) {
            button_is_default = false;
            for (auto* button : dialog.findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Annulla"))
                    button_is_default = button->isDefault() || button->autoDefault() || button->hasFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
                QTest::keyClick(&dialog, key);
                // And to whatever of the dialog holds the focus (the keys reach no other window).
                if (QWidget* focus = QApplication::focusWidget(); focus && dialog.isAncestorOf(focus))
                    QTest::keyClick(focus, key);
            }
            // Lets anything the key presses have queued take effect while the dialog is still
            // under observation, so that a cancel caused by them would show in the checks below.
            QCoreApplication::processEvents();
        });
        ConsoleCapture console;
        choose_file(big);
        QVERIFY(probe.acted());
        QVERIFY(console.starting_with(QStringLiteral("STATUS: Caricamento annullato")).isEmpty());
        QCOMPARE(suite_state().LOADED_FILE_PATH, big);
        QVERIFY(suite_state().DF_GLOBAL);
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(40000));
        QVERIFY(!button_is_default);
    }

    // The validation box shown in the middle of the load is not half hidden behind "Caricamento":
    // the progress dialog steps aside while the box is up.
    void a_box_during_the_load_hides_the_progress_dialog() {
        struct WaitsForTheDialog : orva::gui::platform::WorkbookPreprocessor {
            // Holds the load back until the dialog has been seen, but for at most 500 steps of 10
            // ms, about five seconds. If the dialog does not come up the load goes on and the
            // check of the flag fails, instead of the test hanging.
            shell::PreprocessOutcome prepare(const std::string&, orva::common::ProgressState*) override {
                for (int i = 0; i < 500 && !visible(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return {};
            }
            std::string description() const override { return {}; }
            // Atomic because the timer sets it in the GUI thread while prepare polls it from the
            // thread that does the work.
            std::atomic<bool> seen{false};
            bool visible() { return seen.load(); }
        };
        auto owned = std::make_unique<WaitsForTheDialog>();
        WaitsForTheDialog* pre = owned.get();
        suite_state().set_preprocessor(std::move(owned));
        long_task_test_hooks().show_after_ms = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (progress_dialog_visible()) pre->seen = true;
        });
        watch.start(5);
        // Both flags start at the value that fails, so the test passes only if the box came up and
        // the dialog was found hidden at that moment.
        bool box_seen = false, dialog_shown_with_box = true;
        prompts().on_shown = [&](const ShownPrompt& p) {
            if (p.title != QStringLiteral("Report Validazione Dati")) return;
            box_seen = true;
            dialog_shown_with_box = progress_dialog_visible();
        };
        choose_file(m_universal);
        long_task_test_hooks().show_after_ms = 400;

        // Proves that the dialog really was on screen earlier in this load. Without that, its
        // absence while the box is up would show nothing.
        QVERIFY(pre->seen);
        QVERIFY(box_seen);
        QVERIFY(!dialog_shown_with_box);
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(6));
        QVERIFY(!progress_dialog_visible());
    }

    // A cancel during the read keeps the dashboard as it was, but the pre-processing had already
    // stored the file: the user is told so, with where the original is. Nothing is said when the
    // pre-processing changed nothing.
    void a_cancel_after_the_file_was_preprocessed_says_so() {
        struct Stores : orva::gui::platform::WorkbookPreprocessor {
            // Left at its default, the outcome reports that nothing was changed; the first pass of
            // the loop replaces it with one that reports a stored file and a backup path.
            shell::PreprocessOutcome outcome;
            shell::PreprocessOutcome prepare(const std::string&, orva::common::ProgressState*) override {
                return outcome;
            }
            std::string description() const override { return {}; }
        };
        const QString big = m_tmp->filePath(QStringLiteral("grande.xlsx"));
        QVERIFY(guitest::write_large_universal_file(big, 40000));
        // Just a text to be carried into the messages: the test creates no file there, and the
        // path has to appear unchanged in the box and in the console line.
        const std::string backup = "/dati/orva/backups/20270103-101010-001_grande.xlsx";
        for (const bool stored : {true, false}) {
            const QString row = stored ? QStringLiteral("stored") : QStringLiteral("unchanged");
            auto owned = std::make_unique<Stores>();
            if (stored) owned->outcome = shell::PreprocessOutcome{true, backup, 0};
            suite_state().set_preprocessor(std::move(owned));
            // Each pass starts from an empty record; otherwise the message of the first pass would
            // still be counted in the second, which expects none.
            prompts().clear();
            guitest::LongTaskProbe probe([](QProgressDialog& dialog) { guitest::press_annulla(dialog); });
            ConsoleCapture console;
            choose_file(big);
            QVERIFY2(probe.acted(), qPrintable(row));
            QVERIFY2(!console.starting_with(QStringLiteral("STATUS: Caricamento annullato: grande.xlsx"))
                          .isEmpty(),
                     qPrintable(row));
            const auto infos = prompts().shown_of(PromptKind::Info);
            if (!stored) {
                QVERIFY2(infos.empty(), qPrintable(row));
                continue;
            }
            QCOMPARE(infos.size(), std::size_t(1));
            QCOMPARE(infos[0].title, QStringLiteral("Caricamento annullato"));
            QCOMPARE(
                infos[0].text,
                QStringLiteral("Il caricamento di grande.xlsx è stato annullato, ma il file era già stato "
                               "pre-elaborato con LibreOffice e salvato.\n\nCopia del file originale:\n") +
                    QString::fromStdString(backup));
            QVERIFY(console.contains(
                QStringLiteral("STATUS: Il file grande.xlsx era già stato pre-elaborato e salvato prima "
                               "dell'annullamento; copia del file originale: ") +
                QString::fromStdString(backup)));
        }
    }

    // The dashboard with the real LibreOffice: a workbook of values comes out byte for byte, one with
    // a formula column in row 2 is filled, its value column kept, and its original is in the backups.
    void choosing_a_file_preprocesses_only_formulas_with_libreoffice() {
        // Where LibreOffice is absent the test is skipped on an ordinary machine but fails when CI
        // is set to true, so the build server cannot pass by leaving it out.
        if (!shell::find_libreoffice({})) {
            if (qgetenv("CI") == "true") QFAIL("LibreOffice with its Python module uno is not installed");
            QSKIP("LibreOffice with its Python module uno is not installed");
        }
        QTemporaryDir data;
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        // Sends the backups to a temporary folder instead of the user's data folder. It has to be
        // set before the first load, and the test later checks that the backup path starts with
        // this folder.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        suite_state().set_preprocessor(orva::gui::platform::make_system_preprocessor({}));

        QFile values(m_universal);
        QVERIFY(values.open(QIODevice::ReadOnly));
        // The bytes are taken before the load and compared with a second read afterwards. Equal
        // bytes show that a workbook without formulas was not even saved again, which could alter
        // the file without altering its values.
        const QByteArray value_bytes = values.readAll();
        values.close();
        choose_file(m_universal);
        QCOMPARE(suite_state().DF_GLOBAL->row_count(), std::size_t(6));
        QVERIFY(values.open(QIODevice::ReadOnly));
        QCOMPARE(values.readAll(), value_bytes);
        values.close();

        const QString formulas = m_tmp->filePath(QStringLiteral("formule.xlsx"));
        {
            // Writes a header and 30 data rows. The pwp column gets a formula in the first data
            // row only and is empty below, which is the case to be filled. The hospital column
            // holds plain values in all rows and must come through untouched.
            lxw_workbook* wb = workbook_new(formulas.toUtf8().constData());
            lxw_worksheet* ws = workbook_add_worksheet(wb, "Dati");
            const char* header[] = {"id",  "id_oper", "code", "ddn", "sex",     "drug_id",
                                    "dos", "mg",      "pdd",  "pwp", "hospital"};
            for (int c = 0; c < 11; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
            for (int r = 1; r <= 30; ++r) {
                worksheet_write_number(ws, lxw_row_t(r), 0, r, nullptr);
                worksheet_write_string(ws, lxw_row_t(r), 2, ("P" + std::to_string(r)).c_str(), nullptr);
                worksheet_write_string(ws, lxw_row_t(r), 4, "M", nullptr);
                worksheet_write_number(ws, lxw_row_t(r), 7, r * 10, nullptr);
                worksheet_write_number(ws, lxw_row_t(r), 8, 2.5, nullptr);
                worksheet_write_string(ws, lxw_row_t(r), 10, r % 2 ? "Ospedale Sud" : "Ospedale Nord",
                                       nullptr);
            }
            worksheet_write_formula(ws, 1, 9, "=H2/I2", nullptr);
            // Closing is what writes the file to disk and frees the workbook, so it has to come
            // before the file is read below.
            QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        }
        QFile original(formulas);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Read before the load, because the pre-processing replaces the file at this path;
        // afterwards the original content is found only in the backup.
        const QByteArray original_bytes = original.readAll();
        original.close();
        ConsoleCapture console;
        choose_file(formulas);
        // The reference points into the loaded table, so no other file may be loaded while it is
        // in use.
        const reading::Table& t = *suite_state().DF_GLOBAL;
        QCOMPARE(t.row_count(), std::size_t(30));
        const auto pwp = t.find_column("pwp"), hospital = t.find_column("hospital");
        QVERIFY(pwp && hospital);
        for (std::size_t r = 0; r < 30; ++r) {
            QCOMPARE(t.value(r, *pwp), reading::Value::num(double(r + 1) * 4));
            // Table rows count from 0 and the written rows from 1, which turns the parity round:
            // table row 0 is written row 1, an odd one, so Ospedale Sud. The alternation also
            // proves that this column was not filled down, since that would repeat the first name
            // in all rows.
            QCOMPARE(t.value(r, *hospital), reading::Value::str(r % 2 ? "Ospedale Nord" : "Ospedale Sud"));
        }
        const QStringList saved =
            console.starting_with(QStringLiteral("STATUS: Copia del file originale salvata in "));
        QCOMPARE(saved.size(), 1);
        // The name of the backup is taken from the console line, which must occur exactly once, so
        // the test does not depend on how the backup is named.
        QFile backup(saved[0].mid(QStringLiteral("STATUS: Copia del file originale salvata in ").size()));
        QVERIFY(backup.fileName().startsWith(data.path() + QStringLiteral("/orva/backups/")));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), original_bytes);

        // An empty earlier value counts as not set, so the variable is removed instead of being
        // left behind as an empty string.
        if (previous.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previous);
    }

    void libreoffice_found_only_when_the_setting_allows_it() {
        shell::LibreOfficeSettings off;
        off.enabled = false;
        // With the setting off there is no pre-processor at all, whether or not LibreOffice is
        // installed. This half of the test therefore runs on any machine, while the rest needs the
        // program.
        QVERIFY(!orva::gui::platform::make_system_preprocessor(off));
        if (shell::find_libreoffice({})) {
            auto pre = orva::gui::platform::make_system_preprocessor({});
            QVERIFY(pre);
            QVERIFY(QString::fromStdString(pre->description())
                        .startsWith(QStringLiteral("STATUS: Pre-elaborazione dei file con LibreOffice (")));
        }
    }

    void cycle_entry_reacts_to_every_key() {
        choose_file(m_universal);
        auto* entry = suite_state().UI_WIDGETS.find_as<QLineEdit>(QStringLiteral("entry_gciclo"));
        // An empty entry is reported as an error, but the cycle keeps its last valid value of 28.
        // The setting thus holds a usable number while the user is in the middle of retyping it.
        clear_by_keyboard(entry);
        expect_label("gciclo_status", QStringLiteral("Err"), shell::ColourRole::Danger);
        QCOMPARE(suite_state().GLOBAL_GCICLO, 28);

        type_into(entry, QStringLiteral("3"));
        QCOMPARE(suite_state().GLOBAL_GCICLO, 3);
        expect_label("gciclo_status", QStringLiteral("OK (3 gg)"), shell::ColourRole::Success);
        expect_label("date_proj", QStringLiteral("Max dmaxT + GCiclo: 23/12/2024"),
                     shell::ColourRole::Success);

        // The cursor still stands after the 3, so the entry now reads 35. The projection follows:
        // 20/12/2024 plus 35 days is 24/01/2025, where the 3 alone had given 23/12/2024.
        type_into(entry, QStringLiteral("5"));
        QCOMPARE(suite_state().GLOBAL_GCICLO, 35);
        expect_label("gciclo_status", QStringLiteral("OK (35 gg)"), shell::ColourRole::Success);
        expect_label("date_proj", QStringLiteral("Max dmaxT + GCiclo: 24/01/2025"),
                     shell::ColourRole::Success);

        // Zero is refused; the cycle keeps 35.
        clear_by_keyboard(entry);
        type_into(entry, QStringLiteral("0"));
        QCOMPARE(suite_state().GLOBAL_GCICLO, 35);
        expect_label("date_proj", QStringLiteral("Max dmaxT + GCiclo: 24/01/2025"),
                     shell::ColourRole::Success);
        // "3.5": the 3 is taken at its key release, "3." and "3.5" are not whole numbers.
        clear_by_keyboard(entry);
        type_into(entry, QStringLiteral("3.5"));
        // The status describes the text in the entry while the projection follows the last
        // accepted value. They can disagree: here the status shows an error and the date is
        // computed with 3 days.
        QCOMPARE(suite_state().GLOBAL_GCICLO, 3);
        expect_label("gciclo_status", QStringLiteral("Err"), shell::ColourRole::Danger);
        expect_label("date_proj", QStringLiteral("Max dmaxT + GCiclo: 23/12/2024"),
                     shell::ColourRole::Success);
    }

    void threshold_entry_errors() {
        auto* entry = suite_state().UI_WIDGETS.find_as<QLineEdit>(QStringLiteral("entry_short_treat"));
        clear_by_keyboard(entry);
        expect_label("short_treat_status", QStringLiteral("Err"), shell::ColourRole::Danger);
        QCOMPARE(suite_state().GLOBAL_SHORT_TREAT_THRESHOLD, 4);
        type_into(entry, QStringLiteral("0"));
        // Zero is a number but out of range, so it gets its own text and the Warning role, while
        // an empty entry gets the plain error and the Danger role. The threshold stays at 4 in
        // both cases.
        expect_label("short_treat_status", QStringLiteral("Err (>0)"), shell::ColourRole::Warning);
        QCOMPARE(suite_state().GLOBAL_SHORT_TREAT_THRESHOLD, 4);

        // Without a file only the status changes.
        clear_by_keyboard(entry);
        type_into(entry, QStringLiteral("2"));
        QCOMPARE(suite_state().GLOBAL_SHORT_TREAT_THRESHOLD, 2);
        expect_label("short_treat_status", QStringLiteral("OK (2)"), shell::ColourRole::Success);
        // The label still names the old threshold of 4 although the setting is now 2, because
        // there is no table to count. It catches up with the next load.
        expect_label("short_treatments", QStringLiteral("Trattamenti Brevi (<4): N/D"),
                     shell::ColourRole::Default);

        // With a file the count follows the threshold.
        choose_file(m_universal);
        expect_label("short_treatments", QStringLiteral("Trattamenti Brevi (<2): 0 (0.0%)"),
                     shell::ColourRole::Info);
        clear_by_keyboard(entry);
        type_into(entry, QStringLiteral("3"));
        // No code falls below 2 and all three fall below 3, so each of them counts exactly 2. The
        // percentage is again taken over the three codes.
        expect_label("short_treatments", QStringLiteral("Trattamenti Brevi (<3): 3 (100.0%)"),
                     shell::ColourRole::Info);
    }

    void drug_label_typed_then_cleared() {
        choose_file(m_universal);
        QLineEdit* entry = suite_state().DRUG_MAPPING_VARS.at("101");
        QVERIFY(entry);
        type_into(entry, QStringLiteral("Humira"));
        QCOMPARE(QString::fromStdString(suite_state().DRUG_ID_MAPPING.at("101")), QStringLiteral("Humira"));
        clear_by_keyboard(entry);
        // Clearing the entry leaves the id in the mapping with an empty text instead of removing
        // it. Code that reads the mapping has to expect empty names.
        QVERIFY(suite_state().DRUG_ID_MAPPING.count("101"));
        QCOMPARE(QString::fromStdString(suite_state().DRUG_ID_MAPPING.at("101")), QString());
        QCOMPARE(suite_state().DRUG_ID_MAPPING.size(), std::size_t(1));

        // A new load discards every label.
        type_into(entry, QStringLiteral("Humira"));
        choose_file(m_universal);
        QVERIFY(suite_state().DRUG_ID_MAPPING.empty());
        QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("101")->text(), QString());
    }

    void refresh_with_and_without_a_table() {
        // No table: the note.
        m_window->button(QStringLiteral("🔄 Aggiorna"))->click();
        QVERIFY(has_empty_list_note());
        QVERIFY(suite_state().DRUG_MAPPING_VARS.empty());

        // With a table: the list is rebuilt from it and shows labels set elsewhere (the timeline).
        choose_file(m_universal);
        // Writes the name straight into the mapping, without the entry, so the refresh has to
        // carry it from there into the rebuilt row.
        suite_state().DRUG_ID_MAPPING["9"] = "Nove";
        m_window->button(QStringLiteral("🔄 Aggiorna"))->click();
        QCOMPARE(drug_rows(), QStringList({"10", "101", "9"}));
        QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("9")->text(), QStringLiteral("Nove"));
        QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("10")->text(), QString());
        // Still one name: filling the rebuilt entries must not be taken for typing and must not
        // add empty names for 10 and 101.
        QCOMPARE(suite_state().DRUG_ID_MAPPING.size(), std::size_t(1));
        QVERIFY(!has_empty_list_note());
        // Rows replaced by the refresh may still be children of the container until their deferred
        // delete is handled. Flushing first makes the count of three cover the current rows alone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* container = suite_state().UI_WIDGETS.find(QStringLiteral("drug_list_container"));
        QCOMPARE(container->findChildren<QLineEdit*>().size(), 3);
    }

    void single_delivery_switch_console_line() {
        ConsoleCapture console;
        auto* sw = m_window->findChild<QCheckBox*>(QStringLiteral("single_delivery_switch"));
        QVERIFY(sw);
        QVERIFY(!sw->isChecked());
        QCOMPARE(sw->text(), QStringLiteral("Escludi Single Delivery = yes\n(per app file universale)"));
        const QString before = label("single_delivery")->text();
        // A click near the left edge lands on the check box itself. The widget can be wider than
        // its text, and a click in the empty part would not toggle it.
        QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(10, sw->height() / 2));
        QVERIFY(suite_state().FILTER_SINGLE_DELIVERY);
        QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(10, sw->height() / 2));
        QVERIFY(!suite_state().FILTER_SINGLE_DELIVERY);
        // Compares all captured lines, so each toggle must print exactly one line and nothing else
        // may be printed in between.
        QCOMPARE(console.lines(),
                 QStringList({"DEBUG: FILTER_SINGLE_DELIVERY=True", "DEBUG: FILTER_SINGLE_DELIVERY=False"}));
        QCOMPARE(label("single_delivery")->text(), before);
    }

    void render_after_a_load() {
        choose_file(m_universal);
        if (auto* entry = suite_state().DRUG_MAPPING_VARS.at("101").data())
            entry->setText(QStringLiteral("Humira"));
        // Removes replaced widgets and handles pending events before the picture is taken, so that
        // it shows the settled window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Written to the build folder and not to the temporary one, so the picture is still there
        // to look at after the run. It is not compared with a reference: the test requires only
        // that drawing and saving succeed.
        const QString png = QStringLiteral(ORVA_BINARY_DIR "/dashboard.png");
        QVERIFY(m_window->grab().save(png));
        QVERIFY(QFile::exists(png));
    }
};

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DashboardTest)
#include "dashboard_test.moc"
