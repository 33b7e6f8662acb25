// The whole dashboard as a user first meets it, on whatever platform plugin the program is given:
// the window opens, the example file loads, and every tool of the sidebar opens its window with
// the example file loaded and closes again. Run offscreen here and, on the Windows build, under
// Wine with the windows plugin on a virtual display.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/shell/dashboard_window.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "app/smpc/pdf_reader_v1.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::shell;

namespace {

QList<QWidget*> tool_windows(QWidget* root) {
    return root->findChildren<QWidget*>(QStringLiteral("tool_window"), Qt::FindDirectChildrenOnly);
}

QString label_text(const char* key) {
    auto* l = orva::gui::shell::suite_state().UI_WIDGETS.find_as<QLabel>(QString::fromLatin1(key));
    return l ? l->text() : QStringLiteral("<missing>");
}

QString example_file() {
    return QStringLiteral(ORVA_SOURCE_DIR "/examples/universal_example.xlsx");
}

}  // namespace

class SmokeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::SuiteFixture> m_env;
    std::unique_ptr<orva::gui::shell::DashboardWindow> m_window;

    void load_example() {
        m_env->prompts.answer_open_file(example_file());
        m_window->button(QStringLiteral("📂 Scegli File"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(label_text("loaded_file"), QStringLiteral("📁 universal_example.xlsx"),
                                  60000);
    }

private Q_SLOTS:
    void initTestCase() { theme::apply_dashboard_theme(*qApp); }

    void init() {
        m_env = std::make_unique<guitest::SuiteFixture>();
        m_window = std::make_unique<orva::gui::shell::DashboardWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
    }

    void the_example_file_loads() {
        load_example();
        QVERIFY(m_env->prompts.shown_of(orva::gui::shell::PromptKind::Error).empty());
        QCOMPARE(orva::gui::shell::suite_state().LOADED_FILE_PATH, example_file());
        QVERIFY2(!label_text("total_records").contains(QStringLiteral("N/D")),
                 qPrintable(label_text("total_records")));
        QVERIFY(!orva::gui::shell::suite_state().DRUG_MAPPING_VARS.empty());
    }

    void every_sidebar_tool_opens_and_closes() {
        load_example();
        const std::vector<orva::gui::shell::SidebarTool> tools = orva::gui::shell::sidebar_tools();
        QVERIFY(!tools.empty());
        for (const orva::gui::shell::SidebarTool& tool : tools) {
            const QString caption = QString::fromUtf8(tool.description.caption);
            QVERIFY2(tool.built, qPrintable(caption));
            m_env->prompts.clear();
            QPushButton* button = m_window->button(caption);
            QVERIFY2(button && button->isEnabled(), qPrintable(caption));
            button->click();

            const QList<QWidget*> open = tool_windows(m_window.get());
            QVERIFY2(open.size() == 1, qPrintable(caption));
            QWidget* window = open.front();
            QVERIFY2(QTest::qWaitForWindowExposed(window), qPrintable(caption));
            // The example file carries no adherence columns (the workbook's own formulas make them,
            // and this load has no pre-processor): that tool tells which are missing, and that
            // box is its answer to this file. Any other error is a fault.
            for (const orva::gui::shell::ShownPrompt& error :
                 m_env->prompts.shown_of(orva::gui::shell::PromptKind::Error))
                QVERIFY2(error.text.contains(QStringLiteral("Colonne mancanti:")),
                         qPrintable(caption + QStringLiteral(": ") + error.text));
            QVERIFY2(!window->windowTitle().isEmpty(), qPrintable(caption));

            window->close();
            delete window;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(tool_windows(m_window.get()).isEmpty(), qPrintable(caption));
        }
    }

    // "🔍 Consulta RCP" starts the suite again as the reader, handed the loaded file; the reader's
    // window is then built as that process builds it.
    void the_smpc_reader_starts_and_opens() {
        load_example();
        m_window->button(QStringLiteral("🔍 Consulta RCP"))->click();
        QVERIFY(m_env->prompts.shown_of(orva::gui::shell::PromptKind::Error).empty());
        QCOMPARE(m_env->desktop.started.size(), std::size_t(1));
        QCOMPARE(m_env->desktop.started[0].program, QCoreApplication::applicationFilePath());
        QCOMPARE(m_env->desktop.started[0].arguments,
                 QStringList({QStringLiteral("--pdf-reader"), example_file()}));

        QWidget window;
        theme::apply_reader_theme(&window);
        new gui::smpc::PDF48ViewerApp(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

QTEST_MAIN(SmokeTest)
#include "smoke_test.moc"
