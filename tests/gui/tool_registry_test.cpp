// The tool registrations and the dashboard's sidebar built from them: every sidebar entry has a
// tool, sits in its section in its place, and opens its tool with the registration's title and
// universal-file rule.

#include "app/shell/tool_registry.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/shell/dashboard_window.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_app.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::guitest::ScopedTool;
using orva::guitest::SuiteFixture;

namespace {

// Stands in for a real tool: records the path it was handed.
class FakeTool : public QObject, public UniversalFileTool {
public:
    explicit FakeTool(QWidget* host) : QObject(host) {}
    void load_file_from_path(const QString& path) override { loaded << path; }
    QStringList loaded;
};

QList<QWidget*> tool_windows(QWidget* root) {
    return root->findChildren<QWidget*>(QStringLiteral("tool_window"), Qt::FindDirectChildrenOnly);
}

// The sidebar's headings and buttons as the user reads them, top to bottom.
struct SidebarItem {
    bool heading;
    QString text;
    QPushButton* button;
};
std::vector<SidebarItem> sidebar_items(QWidget* window) {
    std::vector<SidebarItem> out;
    auto* sidebar = window->findChild<QWidget*>(QStringLiteral("sidebar_buttons"));
    if (!sidebar) return out;
    for (QWidget* w : sidebar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* b = qobject_cast<QPushButton*>(w))
            out.push_back({false, b->property("caption").toString(), b});
        else if (auto* l = qobject_cast<QLabel*>(w))
            out.push_back({true, l->text(), nullptr});
    }
    return out;
}

// The heading under which `caption` is shown ("" when it is not shown).
QString heading_of(const std::vector<SidebarItem>& items, const QString& caption) {
    QString heading;
    for (const SidebarItem& item : items) {
        if (item.heading)
            heading = item.text;
        else if (item.text == caption)
            return heading;
    }
    return {};
}

}  // namespace

namespace orva::guitest {
// Registered the way the tools register themselves, after the real preparation tools whatever the
// order the registrations run in.
class SelfRegisteredTool : public QObject {
public:
    explicit SelfRegisteredTool(QWidget* host) : QObject(host) {}
};
ORVA_REGISTER_TOOL(SelfRegisteredTool, {.section = gui::shell::ToolSection::Preparation,
                                        .position = 99,
                                        .caption = "🧪 Strumento di prova",
                                        .title = "Prova",
                                        .uses_universal_file = false})
}  // namespace orva::guitest

class ToolRegistryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SuiteFixture> m_env;
    std::unique_ptr<DashboardWindow> m_window;

private Q_SLOTS:
    void initTestCase() { theme::apply_dashboard_theme(*qApp); }

    void init() {
        m_env = std::make_unique<SuiteFixture>();
        m_window = std::make_unique<DashboardWindow>();
        m_window->show();
    }

    void cleanup() {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every tool entry of the sidebar, in order: its heading, its class, the title it opens with and
    // whether it needs the universal file. Each one is built, and a click opens exactly that tool.
    void every_sidebar_entry_opens_its_tool() {
        struct Entry {
            const char* heading;
            const char* caption;
            const char* app_class;
            const char* title;
            bool universal;
        };
        const Entry expected[] = {
            {"Dati & Preparazione", "⚙ Aggregatore (cumuloV6)", "ExcelGrouperApp", "Excel Aggregator", false},
            {"Dati & Preparazione", "👤 Pseudoanonimizza", "PseudoApp", "Pseudoanonimizzazione", false},
            {"Dati & Preparazione", "📊 Aggregatore Avanzato (V1)", "ExcelAggregatorApp",
             "Excel Aggregator Pro", false},
            {"Dati & Preparazione", "🧪 Strumento di prova", "SelfRegisteredTool", "Prova", false},
            {"Analisi ORVA", "📈 Curve & TTD", "CurvaApp", "Curva Arruolamento", true},
            {"Analisi ORVA", "💊 Aderenze", "AdherenceApp", "Analisi Aderenze", true},
            {"Analisi ORVA", "👥 Popolazione", "CohortApp", "Cohort Analysis", true},
            {"Analisi ORVA", "🗓 Drug Timeline", "TimelineApp", "Timeline Analisi", true},
            {"Farmacovigilanza", "🛡 Analisi gravità e PT", "ExcelProcessorApp",
             "Farmacovigilanza - Gravità e PT", false},
            {"Farmacovigilanza", "📋 Protocollo ADRs", "ExcelProcessorPTApp",
             "Farmacovigilanza - Protocollo PT", false},
            {"Registri", "🔒 Aperti e Chiusi", "ZazI1App", "Registri - Aperti/Chiusi", false},
            {"Registri", "🚀 File Innovativi", "InnovativiApp", "Registri - File Innovativi", false},
        };

        // The registrations themselves: one per entry, in this order, each with its factory.
        const std::vector<SidebarTool> tools = sidebar_tools();
        QCOMPARE(tools.size(), std::size(expected));
        for (std::size_t i = 0; i < tools.size(); ++i) {
            QCOMPARE(tools[i].app_class, QString::fromLatin1(expected[i].app_class));
            QVERIFY2(tools[i].built, expected[i].app_class);
            QVERIFY(tool_registered(tools[i].app_class));
        }

        // The buttons: in this order, under their section's heading, enabled.
        const std::vector<SidebarItem> items = sidebar_items(m_window.get());
        QStringList shown_tools;
        for (const SidebarItem& item : items)
            for (const Entry& e : expected)
                if (!item.heading && item.text == QString::fromUtf8(e.caption)) shown_tools << item.text;
        QStringList expected_captions;
        for (const Entry& e : expected) expected_captions << QString::fromUtf8(e.caption);
        QCOMPARE(shown_tools, expected_captions);

        const QString path = QStringLiteral("/dati/universale.xlsx");
        for (const Entry& e : expected) {
            const QString caption = QString::fromUtf8(e.caption);
            QCOMPARE(heading_of(items, caption), QString::fromUtf8(e.heading));
            QPushButton* button = m_window->button(caption);
            QVERIFY2(button && button->isEnabled(), e.caption);

            ScopedTool fake(QString::fromLatin1(e.app_class), [](QWidget* h) { return new FakeTool(h); });

            // Without the universal file: the analyses refuse, the others open.
            suite_state().LOADED_FILE_PATH.clear();
            m_env->prompts.clear();
            button->click();
            QCOMPARE(m_env->prompts.shown_of(PromptKind::Warning).size(), std::size_t(e.universal ? 1 : 0));
            QCOMPARE(tool_windows(m_window.get()).size(), e.universal ? 0 : 1);

            // With it: the tool opens with its title, and only the analyses receive the path.
            suite_state().LOADED_FILE_PATH = path;
            button->click();
            QWidget* host = tool_windows(m_window.get()).last();
            QCOMPARE(host->property("appClass").toString(), QString::fromLatin1(e.app_class));
            QCOMPARE(host->windowTitle(), QString::fromUtf8(e.title));
            auto* tool = host->findChild<FakeTool*>();
            QVERIFY(tool);
            QCOMPARE(tool->loaded, e.universal ? QStringList{path} : QStringList{});

            for (QWidget* w : tool_windows(m_window.get())) w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The registration's own factory builds the tool in a window owned by the dashboard.
    void self_registered_tool_opens() {
        QVERIFY(tool_registered(QStringLiteral("SelfRegisteredTool")));
        m_window->button(QStringLiteral("🧪 Strumento di prova"))->click();
        QCOMPARE(tool_windows(m_window.get()).size(), 1);
        QWidget* host = tool_windows(m_window.get())[0];
        QVERIFY(host->findChild<guitest::SelfRegisteredTool*>());
        QCOMPARE(host->windowTitle(), QStringLiteral("Prova"));
        QVERIFY(host->parentWidget() == m_window.get());
        QVERIFY(host->testAttribute(Qt::WA_DeleteOnClose));
    }

    // A tool whose factory is gone keeps its place in a sidebar built afterwards, disabled, and
    // opening it anyway reports it instead of opening an empty window.
    void tool_without_factory_keeps_its_place_disabled() {
        ScopedTool gone(QStringLiteral("PseudoApp"), {});
        unregister_tool(QStringLiteral("PseudoApp"));
        m_window.reset();
        m_window = std::make_unique<DashboardWindow>();

        const std::vector<SidebarItem> items = sidebar_items(m_window.get());
        QCOMPARE(heading_of(items, QStringLiteral("👤 Pseudoanonimizza")),
                 QStringLiteral("Dati & Preparazione"));
        QPushButton* button = m_window->button(QStringLiteral("👤 Pseudoanonimizza"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("Strumento non ancora disponibile in questa versione"));

        QVERIFY(!open_app(QStringLiteral("PseudoApp"), QStringLiteral("Pseudoanonimizzazione")));
        const auto errors = m_env->prompts.shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].text, QStringLiteral("Errore durante l'apertura di Pseudoanonimizzazione:\n"
                                                "strumento non disponibile in questa versione"));
        QVERIFY(tool_windows(m_window.get()).isEmpty());
    }
};

QTEST_MAIN(ToolRegistryTest)
#include "tool_registry_test.moc"
