// Every window on the smallest screen the suite supports, 1280 × 720: each opens no larger than
// the screen's available area and, at the size it opens with, shows every visible widget inside
// the window, none over a sibling and no text cut. A rendering of each is saved in the build
// folder for a person to look at.
//
// The offscreen platform is given one 1280 × 720 screen before the application starts.

#include <qcustomplot.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/analyses/ttd_results_window.h"
#include "app/pharmacovigilance/pv_protocol.h"
#include "app/pharmacovigilance/pv_severity.h"
#include "app/preparation/excel_aggregator_app.h"
#include "app/preparation/excel_grouper_app.h"
#include "app/preparation/join_report_window.h"
#include "app/preparation/pseudo_app.h"
#include "app/registries/innovativi_app.h"
#include "app/registries/registry_browser.h"
#include "app/registries/zazi1_app.h"
#include "app/shell/dashboard_window.h"
#include "app/shell/open_app.h"
#include "app/shell/qt_translation.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/window_fit.h"
#include "app/smpc/pdf_reader_v1.h"
#include "gui_fixtures.h"

using namespace orva;
using orva::guitest::Date;
using orva::guitest::Row;

namespace {

// Opens real windows through Qt, lets them settle and measures the geometry they end up with. Each
// data row holds an Opener, a function that builds one window in one state and returns it as an
// Opened together with the object that keeps it alive. The main test runs that function inside a
// fresh SuiteFixture, compares the framed window with the screen, then lets walk descend the
// widget tree and collect faults as text, so one run reports them together. Two further tests
// cover the size arithmetic and the wrapping filter chips. The input workbooks are written once by
// files() and shared. This size has to agree with the screen that main describes to the offscreen
// platform before QApplication exists.
constexpr QSize kScreen(1280, 720);

// A window to look at, and the owner that closes it when the case ends.
struct Opened {
    // Plain pointer that owns nothing. It stays valid only while keep is held, so copy or store
    // the two together.
    QWidget* window = nullptr;
    // A shared_ptr<void> still runs the deleter of the type it was made from, so a dashboard, a
    // DashboardRoot or a bare QWidget can all be held here and are destroyed properly.
    std::shared_ptr<void> keep;  // whatever must live as long as the window
};

// The widgets whose inside is their own business (item views, text boxes, plots, buttons, ...):
// the walk checks them as a whole and does not look inside.
bool is_leaf(const QWidget* w) {
    // Has to come first: QScrollArea derives from QAbstractScrollArea, so the next test would
    // otherwise make it a leaf and its content would never be walked.
    if (qobject_cast<const QScrollArea*>(w)) return false;
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QProgressBar*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QCustomPlot*>(w);
}

QString name_of(const QWidget* w) {
    // Stays empty for widgets that are neither button nor label, and the quoted part is then left
    // out. Label text is limited to 40 characters to keep fault lines readable.
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text().left(40);
    return QStringLiteral("%1 '%2'%3")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
             text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

QString rect_text(const QRect& r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The children a person sees inside `w`, each with the area it must keep to.
QList<QWidget*> shown_children(QWidget* w) {
    // isVisible() is true only when the ancestors are shown too, so the window must be on screen
    // before this is called; otherwise the lists come back empty and the walk finds nothing to
    // check.
    QList<QWidget*> out;
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        // The content scrolls: it is checked inside itself, not against the viewport.
        if (area->widget() && area->widget()->isVisible()) out << area->widget();
        return out;
    }
    // Only the current page is returned. The other pages are hidden and may never have been laid
    // out, so their geometry would say nothing about what a person sees.
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        if (tabs->currentWidget()) out << tabs->currentWidget();
        return out;
    }
    if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
        if (stack->currentWidget()) out << stack->currentWidget();
        return out;
    }
    // A tool window opened over the dashboard is a direct child of it but a window of its own. Its
    // geometry is in screen coordinates, so comparing it with its siblings or with the parent's
    // rectangle would give false faults.
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisible()) out << c;
    return out;
}

// A text that does not fit its widget: a label or button narrower than its text needs.
bool text_cut(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    // Wrapping labels are exempt because their height depends on their width, and a label showing
    // a picture has no text to cut. Widgets of other kinds are never reported here.
    if (!(label && !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull()) &&
        !(button && !button->text().isEmpty()))
        return false;
    // The hint is the least room the widget asks for with its current text, font and style. A
    // label 90 pixels wide with a hint of 120 counts as cut; one of exactly 120 does not.
    const QSize need = w->minimumSizeHint();
    return w->width() < need.width() || w->height() < need.height();
}

// Checks the children of w, then recurses into those that are not leaves. A leaf is therefore
// still measured by its parent's call, while w itself is not measured at the top level: the caller
// compares the window with the screen separately. Faults are appended and the walk goes on, and
// path grows by one name per level so that a message locates the widget.
void walk(QWidget* w, const QString& path, QStringList& faults) {
    const QList<QWidget*> kids = shown_children(w);
    // Scrolled content may be larger than its viewport, so the containment test is skipped for it.
    // The text test and the descent into the content still apply.
    const bool scrolled = qobject_cast<QScrollArea*>(w) != nullptr;
    const bool paged = qobject_cast<QTabWidget*>(w) || qobject_cast<QStackedWidget*>(w);
    const QRect inside(QPoint(0, 0), w->size());
    for (QWidget* c : kids) {
        QRect g = c->geometry();
        // The page of a tab widget has an inner stack as its parent, so geometry() would be
        // relative to that stack. Mapping its origin into w gives a rectangle that can be compared
        // with inside.
        if (paged) g = QRect(c->mapTo(w, QPoint(0, 0)), c->size());  // a page sits in the stack
        if (!scrolled && !inside.contains(g))
            faults << QStringLiteral("%1 > %2 at %3 lies outside its parent (%4)")
                          .arg(path, name_of(c), rect_text(g), rect_text(inside));
        if (text_cut(c))
            faults << QStringLiteral("%1 > %2 cuts its text: %3 for %4×%5")
                          .arg(path, name_of(c), rect_text(g))
                          .arg(c->minimumSizeHint().width())
                          .arg(c->minimumSizeHint().height());
    }
    // Starting j at i + 1 compares each pair once. Neighbours that merely touch pass: a widget
    // covering x 0 to 99 does not intersect one that starts at 100. Scroll areas and paged widgets
    // yield at most one child, so the loop does nothing for them.
    for (int i = 0; i < kids.size(); ++i)
        for (int j = i + 1; j < kids.size(); ++j)
            if (kids[i]->geometry().intersects(kids[j]->geometry()))
                faults << QStringLiteral("%1: %2 at %3 overlaps %4 at %5")
                              .arg(path, name_of(kids[i]), rect_text(kids[i]->geometry()), name_of(kids[j]),
                                   rect_text(kids[j]->geometry()));
    for (QWidget* c : kids)
        if (!is_leaf(c)) walk(c, path + QStringLiteral(" > ") + name_of(c), faults);
}

// --------------------------------------------------------------- fixtures of realistic states

struct Files {
    QTemporaryDir dir;
    QString universal, chiusi, attivi, severity, protocol;
    Files() {
        universal = dir.filePath(QStringLiteral("universale.xlsx"));
        chiusi = dir.filePath(QStringLiteral("CHIUSI_15.03.2024.xlsx"));
        attivi = dir.filePath(QStringLiteral("ATTIVI_15.03.2024.xlsx"));
        const std::vector<std::string> header = {"Scheda", "Farmaco", "Principio attivo",
                                                 "Indicazione rimborsata", "Data termine monitoraggio"};
        // The moduli repeat names but keep dates valid: months run from 1 to 12 and days stop at
        // 28, so February works too. Row 13, for example, has Farmaco 6, sostanza attiva 3 and the
        // date 14 February 2023. Both registry files receive these same rows.
        std::vector<Row> rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back({std::string("https://servizionline.aifa.gov.it/registri/") + std::to_string(i),
                            std::string("Farmaco ") + std::to_string(i % 7),
                            std::string("sostanza attiva ") + std::to_string(i % 5),
                            std::string("Trattamento in monoterapia di pazienti adulti con melanoma avanzato "
                                        "(non resecabile o metastatico)"),
                            Date{2023, 1 + i % 12, 1 + i % 28}});
        // The && chain stops at the first write that fails, leaving ok false, and the data
        // function checks it before adding rows.
        ok = guitest::write_large_universal_file(universal, 400) &&
             guitest::write_sheet(chiusi, header, rows) && guitest::write_sheet(attivi, header, rows);
    }
    // This initialiser runs before the constructor body, so it does not overwrite the result
    // assigned there.
    bool ok = false;
};

// Built on the first call and kept until the program exits, so the cases share one temporary
// folder. Cases must treat these workbooks as read-only input.
Files& files() {
    static Files f;
    return f;
}

// A tool opened from the sidebar, as the analyst does, with the universal file chosen.
Opened from_sidebar(const char* app_class, const char* title, bool universal) {
    // The root is created and the path set before open_app, because an analysis asks for the
    // universal file at the moment it is opened. The root is then returned as the keeper of the
    // tool's window.
    auto root = std::make_shared<guitest::DashboardRoot>();
    gui::shell::suite_state().LOADED_FILE_PATH = files().universal;
    QWidget* host = gui::shell::open_app(QString::fromLatin1(app_class), QString::fromUtf8(title), universal);
    return {host, root};
}

// A window of its own for a tool built directly.
template <class Build>
Opened own_window(Build build) {
    // The tool is built into the window before show(), so the window appears with the size and
    // content the build step gave it.
    auto window = std::make_shared<QWidget>(nullptr, Qt::Window);
    build(window.get());
    window->show();
    return {window.get(), window};
}

// A registry browser with seven filter chips of long values.
void add_chips(gui::registries::RegistryBrowser* browser) {
    // The two moduli mix the cases: even chips are Exact and odd ones Text, while chips 1, 2, 4
    // and 5 name a column and 0, 3 and 6 do not. The number at the end keeps the seven values
    // distinct.
    for (int i = 0; i < 7; ++i)
        browser->add_filter(
            {i % 2 ? registries::FilterType::Text : registries::FilterType::Exact,
             "Trattamento in monoterapia di pazienti adulti con melanoma avanzato " + std::to_string(i),
             i % 3 ? "Indicazione rimborsata" : ""});
}

// A window the tool opens over its own (results, reports), with the tool's window as its owner.
template <class Build>
Opened over_owner(Build build) {
    // The owner is never shown; only the window that build returns is displayed and measured.
    auto owner = std::make_shared<QWidget>(nullptr, Qt::Window);
    QWidget* window = build(owner.get());
    window->show();
    return {window, owner};
}

std::vector<analyses::TtdResultRow> ttd_rows() {
    std::vector<analyses::TtdResultRow> rows;
    // Row m = 1 gives 3, 115, 4 and 4 * 100 / 115, about 3.48; row m = 8 gives 24, 80, 32 and 40.
    // The divisor never falls below 80. The 100.0 makes the division floating-point.
    for (int m = 1; m <= 8; ++m)
        rows.push_back({m * 3, 120 - m * 5, m * 4, m * 4 * 100.0 / (120 - m * 5), 0});
    // Filled in afterwards so that the two percentages of a row add up to 100: the last row's 40
    // leaves 60.
    for (auto& r : rows) r.pct_aperti = 100 - r.pct_chiusi;
    return rows;
}

std::vector<analyses::TtdPatient> ttd_patients() {
    std::vector<analyses::TtdPatient> patients;
    for (int i = 0; i < 60; ++i) {
        analyses::TtdPatient p;
        p.code = "P" + std::to_string(i);
        p.code_value = reading::Value::str(p.code);
        p.dmin = reading::millis_from_civil(2023, 1 + i % 12, 1);
        p.dmax = reading::millis_from_civil(2024, 1 + i % 12, 1);
        // The LL suffix matters: 28 days of 86400000 milliseconds are 2419200000, which is more
        // than a 32-bit int can hold.
        p.dmax_c = *p.dmax + 28LL * 86400000;
        p.diff_days = 365;
        p.durata_mesi = 1 + i % 24;
        p.fup = 24;
        // Patients whose index is divisible by 3 get 0, so 20 of the 60 have 0 and 40 have 1.
        p.xkm = i % 3 ? 1 : 0;
        patients.push_back(p);
    }
    return patients;
}

preparation::MismatchReport join_report() {
    preparation::KeyReport keys;
    for (int i = 0; i < 40; ++i) keys.only_t1.push_back("CODICE-PAZIENTE-" + std::to_string(1000 + i));
    for (int i = 0; i < 12; ++i) keys.only_t2.push_back("X" + std::to_string(i));
    // The last two numbers repeat the lengths of the lists filled above, 40 and 12. Change them
    // together with the loops, or the report will contradict its own lists.
    keys.statistics = {400, 380, 200, 172, 160, 40, 12};
    return mismatch_report(keys, "codice_paziente_esteso", "code");
}

using Opener = std::function<Opened()>;

}  // namespace

// Lets Qt Test carry an Opener through the data table as a QVariant. The macro specialises a Qt
// template, so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(Opener)

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function and each data row, so state left by
    // one window does not reach the next.
    void init() { m_fixture = std::make_unique<guitest::SuiteFixture>(); }
    void cleanup() { m_fixture.reset(); }
    void fitted_size_is_the_smaller_of_wish_and_screen();
    void registry_chips_wrap_and_shorten();
    void every_window_fits_1280x720_data();
    void every_window_fits_1280x720();

private:
    std::unique_ptr<guitest::SuiteFixture> m_fixture;
};

void WindowLayoutTest::fitted_size_is_the_smaller_of_wish_and_screen() {
    // The pair {16, 40} is taken off the screen first, leaving 1264 × 680, and each side is then
    // limited on its own: 900 × 700 keeps its width and loses 20 of height. On a 10 × 10 screen
    // the remainder would be negative, and the result stops at 1 × 1.
    const QRect screen(0, 0, 1280, 720);
    QCOMPARE(gui::shell::fitted_size({1400, 950}, screen, {16, 40}), QSize(1264, 680));
    QCOMPARE(gui::shell::fitted_size({800, 550}, screen, {16, 40}), QSize(800, 550));
    QCOMPARE(gui::shell::fitted_size({900, 700}, screen, {16, 40}), QSize(900, 680));
    QCOMPARE(gui::shell::fitted_size({900, 700}, QRect(0, 0, 10, 10), {16, 40}), QSize(1, 1));
}

void WindowLayoutTest::registry_chips_wrap_and_shorten() {
    QWidget window(nullptr, Qt::Window);
    gui::shell::fit_to_screen(&window, {1400, 800});
    auto* app = new gui::registries::ZazI1App(&window);
    window.show();
    app->load_chiusi_from_path(files().chiusi);
    app->load_attivi_from_path(files().attivi);
    guitest::settle();
    // Taken after the files are loaded and the layout has settled, so that a later difference can
    // only come from the chips.
    const QSize before = window.size();
    add_chips(app->browser());
    guitest::settle();
    QCOMPARE(window.size(), before);  // the row wraps instead of widening the window

    // Collects the distinct vertical positions of the chips; more than one means that the row has
    // wrapped.
    QSet<int> lines;
    const auto chips = app->browser()->chip_row()->findChildren<QFrame*>(QStringLiteral("registry_chip"));
    QCOMPARE(chips.size(), 7);
    for (const QFrame* chip : chips) {
        lines << chip->y();
        const auto* label = chip->findChild<QLabel*>(QStringLiteral("registry_chip_label"));
        QVERIFY(label->text().contains(QStringLiteral("…")));
        QVERIFY(chip->toolTip().contains(QStringLiteral("melanoma avanzato ")));  // the whole value
        QVERIFY(!chip->toolTip().contains(QStringLiteral("…")));
        // QRect::right() is x + width - 1, so a chip ending flush with the row still passes: at x
        // 900 and 300 wide in a row of 1200, right() is 1199.
        QVERIFY(chip->geometry().right() < app->browser()->chip_row()->width());
    }
    QVERIFY(lines.size() > 1);

    // Emptied again, the row goes back to its one line and the window keeps its size.
    const int tall = app->browser()->chip_row()->height();
    // The height with chips has to be read before this call, since the test ends by showing that
    // the row has shrunk.
    app->browser()->clear_filters();
    guitest::settle();
    QCOMPARE(window.size(), before);
    QVERIFY(app->browser()->chip_row()->height() < tall);
}

void WindowLayoutTest::every_window_fits_1280x720_data() {
    // The rows store functions, not windows. Qt Test runs this data function once, before init()
    // of the first row, so a window built here would not belong to the fixture of its own case.
    QTest::addColumn<Opener>("open");
    QVERIFY(files().ok);
    // Capturing by value copies only the two pointers and the flag. The pointers must refer to
    // string literals, as they do below, because the Opener runs after this function has returned.
    const auto sidebar = [](const char* app_class, const char* title, bool universal) {
        return Opener([=] { return from_sidebar(app_class, title, universal); });
    };
    QTest::newRow("dashboard") << Opener([] {
        auto window = std::make_shared<gui::shell::DashboardWindow>();
        window->show();
        return Opened{window.get(), window};
    });
    QTest::newRow("dashboard, universal file loaded") << Opener([] {
        auto window = std::make_shared<gui::shell::DashboardWindow>();
        window->show();
        guitest::settle();
        // The answer is queued before the click, because the click runs its handler before
        // returning. Casting to a reference throws std::bad_cast if the suite state holds another
        // kind of prompts, instead of carrying on with a null pointer.
        dynamic_cast<gui::shell::ScriptedPrompts&>(gui::shell::suite_state().prompts())
            .answer_open_file(files().universal);
        window->button(QStringLiteral("📂 Scegli File"))->click();
        return Opened{window.get(), window};
    });
    QTest::newRow("record grouper") << sidebar("ExcelGrouperApp", "Excel Aggregator", false);
    QTest::newRow("record grouper, extract loaded") << Opener([] {
        Opened o = from_sidebar("ExcelGrouperApp", "Excel Aggregator", false);
        if (auto* tool = o.window->findChild<gui::preparation::ExcelGrouperApp*>())
            tool->load_file_from_path(files().universal);
        return o;
    });
    QTest::newRow("pseudo-anonymiser") << sidebar("PseudoApp", "Pseudoanonimizzazione", false);
    QTest::newRow("pseudo-anonymiser, file loaded") << Opener([] {
        Opened o = from_sidebar("PseudoApp", "Pseudoanonimizzazione", false);
        if (auto* tool = o.window->findChild<gui::preparation::PseudoApp*>())
            tool->load_file_from_path(files().universal);
        return o;
    });
    QTest::newRow("join aggregator") << sidebar("ExcelAggregatorApp", "Excel Aggregator Pro", false);
    QTest::newRow("join aggregator, two tables loaded") << Opener([] {
        Opened o = from_sidebar("ExcelAggregatorApp", "Excel Aggregator Pro", false);
        if (auto* tool = o.window->findChild<gui::preparation::ExcelAggregatorApp*>()) {
            // One workbook serves as both tables, which is enough to fill the two sides of the
            // window.
            tool->load_file_from_path(1, files().universal);
            tool->load_file_from_path(2, files().universal);
        }
        return o;
    });
    QTest::newRow("join mismatch report") << Opener([] {
        return over_owner(
            [](QWidget* owner) { return new gui::preparation::JoinReportWindow(owner, join_report()); });
    });
    QTest::newRow("enrolment curve") << sidebar("CurvaApp", "Curva Arruolamento", true);
    QTest::newRow("TTD results") << Opener([] {
        return over_owner([](QWidget* owner) {
            return new gui::analyses::TtdResultsWindow(owner, ttd_rows(), ttd_patients(), 60);
        });
    });
    QTest::newRow("adherence") << sidebar("AdherenceApp", "Analisi Aderenze", true);
    QTest::newRow("cohort results") << sidebar("CohortApp", "Cohort Analysis", true);
    QTest::newRow("drug timeline") << sidebar("TimelineApp", "Timeline Analisi", true);
    QTest::newRow("severity and PT") << sidebar("ExcelProcessorApp", "Farmacovigilanza - Gravità e PT",
                                                false);
    QTest::newRow("ADR protocol") << sidebar("ExcelProcessorPTApp", "Farmacovigilanza - Protocollo PT",
                                             false);
    QTest::newRow("severity and PT, list loaded") << Opener([] {
        Opened o = from_sidebar("ExcelProcessorApp", "Farmacovigilanza - Gravità e PT", false);
        if (auto* tool = o.window->findChild<gui::pv::ExcelProcessorApp*>())
            tool->load_path(files().severity);
        return o;
    });
    QTest::newRow("ADR protocol, list loaded") << Opener([] {
        Opened o = from_sidebar("ExcelProcessorPTApp", "Farmacovigilanza - Protocollo PT", false);
        if (auto* tool = o.window->findChild<gui::pv::ExcelProcessorPTApp*>())
            tool->load_path(files().protocol);
        return o;
    });
    QTest::newRow("registries, seven chips") << Opener([] {
        // Here the chips are added before own_window shows the window, so the wrapped row is part
        // of the opening layout. The chip test above adds them to a window already on screen.
        Opened o = own_window([](QWidget* w) {
            gui::shell::fit_to_screen(w, {1400, 800});
            auto* app = new gui::registries::ZazI1App(w);
            app->load_chiusi_from_path(files().chiusi);
            app->load_attivi_from_path(files().attivi);
            add_chips(app->browser());
        });
        return o;
    });
    QTest::newRow("innovative drugs") << sidebar("InnovativiApp", "Registri - File Innovativi", false);
    QTest::newRow("SmPC reader") << Opener([] {
        return own_window([](QWidget* w) {
            gui::shell::theme::apply_reader_theme(w);
            new gui::smpc::PDF48ViewerApp(w);
        });
    });
}

void WindowLayoutTest::every_window_fits_1280x720() {
    QFETCH(Opener, open);
    // Keeps the owner alive for the whole test. It is destroyed when the function returns, also on
    // a failed check, and so before cleanup() drops the fixture.
    const Opened opened = open();
    QWidget* window = opened.window;
    QVERIFY(window);
    guitest::settle();
    const QRect available = window->screen()->availableGeometry();
    // Confirms that the platform really took the screen described in main; on a larger one the
    // measurements below would prove nothing.
    QCOMPARE(available.size(), kScreen);

    QStringList faults;
    // The window with its frame: the usual title bar and borders of a desktop (the offscreen
    // platform reports thinner ones).
    const QSize frame = (window->frameGeometry().size() - window->size()).expandedTo(QSize(16, 40));
    if (window->width() + frame.width() > available.width() ||
        window->height() + frame.height() > available.height())
        faults << QStringLiteral("the window is %1×%2 with a frame of %3×%4, larger than the screen")
                      .arg(window->width())
                      .arg(window->height())
                      .arg(frame.width())
                      .arg(frame.height());
    walk(window, name_of(window), faults);
    // Lower-casing comes first because the pattern would replace capitals too. A run of other
    // characters becomes one underscore: "ADR protocol, list loaded" gives
    // layout_adr_protocol_list_loaded.png. Row names must stay distinct after this, or one picture
    // overwrites another.
    const QString file = QStringLiteral("layout_%1.png")
                             .arg(QString::fromLatin1(QTest::currentDataTag())
                                      .toLower()
                                      .replace(QRegularExpression("[^a-z0-9]+"), "_"));
    // Saved before the verdict, so a window with faults also leaves a picture to compare with the
    // messages.
    QVERIFY(guitest::save_render(*window, file));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Written by hand in place of QTEST_MAIN, because the platform reads its setting while
// QApplication is being constructed. The process number in the file name keeps test programs
// running at the same time from sharing a configuration.
int main(int argc, char** argv) {
    // One screen of 1280 × 720 for the offscreen platform.
    const QString config = QDir::temp().filePath(
        QStringLiteral("orva-screen-1280x720-%1.json").arg(QCoreApplication::applicationPid()));
    {
        // The file lives in its own block so that it is flushed and closed before the platform
        // reads it.
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(R"({"screens": [{"name": "workstation", "x": 0, "y": 0, "width": 1280, "height": 720,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    int status = 0;
    {
        // The inner block destroys the test and then the application before the configuration file
        // is removed; status is declared outside it to survive as the exit code.
        QApplication app(argc, argv);
        orva::gui::shell::install_qt_translation(app);
        orva::gui::shell::theme::apply_dashboard_theme(app);
        WindowLayoutTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    QFile::remove(config);
    return status;
}

#include "window_layout_test.moc"
