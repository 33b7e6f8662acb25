// The cohort window driven through its operations with scripted prompts: opened from the sidebar
// (hidden until the results are shown), the two tabs with every text, the pies and the yearly
// chart, the file choice, failures and a cancelled load that destroy the window, the two pages with
// every message; and renderings of both tabs with realistic data for a person to look at.

#include "app/analyses/cohort_app.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app/charts/chart_pies.h"
#include "app/charts/chart_widget.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "core/analyses/cohort_chart.h"
#include "core/export/html_page.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::analyses::CohortApp;
using orva::guitest::child;
using orva::guitest::ConsoleCapture;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::settle;
using orva::guitest::SuiteFixture;

namespace {

using S = std::string;

// P1 (F, born 1960): 2022-01-01 at 10 mg/day and 2023-01-01 at 20 mg/day, 280 mg each;
// P2 (f and M: F, born 1970): one delivery on 05/03/2023 (text, 5 March) at 5 mg/day, 140 mg;
// P3 (M): no dates.
bool write_small_workbook(const QString& path) {
    // Headers are in mixed case here and in lower case in the other workbooks, and the analysis
    // has to accept both. P2's second row spells out its empty cells while P3's row simply ends
    // after the sex, so both ways of leaving a cell blank are covered.
    return guitest::write_sheet(path, {"Code", "Sex", "DOS", "DDN", "PDD", "mg_del"},
                                {{S("P1"), S("F"), Date{2022, 1, 1}, Date{1960, 1, 1}, 10.0, 280.0},
                                 {S("P1"), S("F"), Date{2023, 1, 1}, Date{1960, 1, 1}, 20.0, 280.0},
                                 {S("P2"), S("f"), S("05/03/2023"), Date{1970, 3, 5}, 5.0, 140.0},
                                 {S("P2"), S("M"), {}, {}, {}, {}},
                                 {S("P3"), S("M")}});
}

// `patients` patients starting over five years, a cycle apart, some dose changes, some lower doses.
bool write_realistic_workbook(const QString& path, int patients) {
    // The fixed seed gives the same patients on every run with one standard library. The
    // distributions may draw differently in another library, so a check on this data should not
    // depend on exact counts.
    std::mt19937 random(20240601);
    std::vector<Row> rows;
    const reading::Millis first = reading::millis_from_civil(2019, 1, 7);
    const double doses[] = {2.5, 5, 10, 20};
    for (int p = 0; p < patients; ++p) {
        // Starting from 10000 keeps the codes at five digits: 1500 patients run from PZ10000 to
        // PZ11499.
        const std::string code = "PZ" + std::to_string(10000 + p);
        const int pick = std::uniform_int_distribution<int>(0, 99)(random);
        // Of 100 equally likely picks, 48 give F, 47 give M, 2 give a lower-case m and the last 3
        // leave the sex blank.
        const std::string sex = pick < 48 ? "F" : pick < 95 ? "M" : pick < 97 ? "m" : "";
        // The day stops at 28, so it exists in whichever month it is paired with, February
        // included.
        const Date born{std::uniform_int_distribution<int>(1935, 1995)(random), 1 + p % 12, 1 + p % 28};
        // The first delivery falls 0 to 1825 days after 7 January 2019, so the latest possible
        // start is early January 2024.
        reading::Millis at = first + reading::Millis(std::uniform_int_distribution<int>(0, 5 * 365)(random)) *
                                         reading::kMillisPerDay;
        double pdd = doses[std::uniform_int_distribution<int>(0, 3)(random)];
        const int deliveries = std::uniform_int_distribution<int>(1, 16)(random);
        for (int d = 0; d < deliveries; ++d) {
            const reading::CivilDate c = reading::civil_from_millis(at);
            // One delivery in 21 on average draws a new dose. The draw can return the dose already
            // in use, so real changes are a little rarer. The dose then holds for the deliveries
            // that follow.
            if (std::uniform_int_distribution<int>(0, 20)(random) == 0)
                pdd = doses[std::uniform_int_distribution<int>(0, 3)(random)];
            // Each delivery covers 70 to 100 % of 28 days at the current dose: at 10 mg/day that
            // is 196 to 280 mg, rounded to whole milligrams in the row.
            const double mg = pdd * 28 * std::uniform_real_distribution<double>(0.7, 1.0)(random);
            rows.push_back({code, sex, Date{c.year, c.month, c.day}, born, pdd, std::round(mg)});
            // The next delivery comes 26 to 34 days later, so a patient with 16 deliveries spans
            // at most 510 days and can cross one or two new years.
            at +=
                reading::Millis(std::uniform_int_distribution<int>(26, 34)(random)) * reading::kMillisPerDay;
        }
    }
    return guitest::write_sheet(path, {"code", "sex", "dos", "ddn", "pdd", "mg_del"}, rows);
}

// Collects the text of every label with this object name at any depth under root. Callers compare
// the whole list, so the order of the labels counts as well as their wording.
QStringList texts_of(QWidget* root, const char* name) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
}

// The pies a chart widget draws.
const gui::charts::ChartPies* pies_of(gui::charts::ChartWidget* w) {
    // Looks only at the direct children of the plot and stops at the first match. The widget must
    // not be null; a null result means that its plot holds no pies, which callers check before
    // using it.
    for (QObject* o : w->plot()->children())
        if (auto* p = dynamic_cast<const gui::charts::ChartPies*>(o)) return p;
    return nullptr;
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test slot, so every test starts with a new
// fixture and dashboard root, while the temporary folder and the files in it last for the whole
// run. Tests therefore use different file names for their own workbooks and pages.
class CohortAppTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opens_hidden_and_shows_the_results();
    void general_tab();
    void yearly_tab();
    void missing_columns_show_their_labels();
    void asks_for_a_file_without_the_universal_file();
    void failed_analysis_destroys_the_window();
    void cancelled_load_destroys_the_window();
    void yearly_page();
    void distribution_page();
    void renders_realistic_patients();

private:
    CohortApp* open_tool(const QString& path, bool universal = true);

    // Provides the scripted prompts: a test queues the answers first, then reads back which
    // prompts were shown.
    std::unique_ptr<SuiteFixture> m_fixture;
    std::unique_ptr<guitest::DashboardRoot> m_root;
    // A QPointer turns null by itself when the window is deleted, which is how the tests see that
    // it was destroyed.
    QPointer<QWidget> m_host;
    // Shared by all the tests and removed with the test object.
    QTemporaryDir m_dir;
    QString m_small;
};

// A QVERIFY that fails in here makes Qt Test skip the test function. The small workbook is written
// only by the first call, since its folder outlives the single tests.
void CohortAppTest::init() {
    m_fixture = std::make_unique<SuiteFixture>();
    m_root = std::make_unique<guitest::DashboardRoot>();
    m_small = m_dir.filePath(QStringLiteral("popolazione.xlsx"));
    if (!QFile::exists(m_small)) QVERIFY(write_small_workbook(m_small));
}

// Undoes init() in reverse order, so the root goes while the fixture still exists. It also runs
// after a test that stopped at a failed check.
void CohortAppTest::cleanup() {
    m_root.reset();
    m_fixture.reset();
}

// Sets the shared file path before opening the tool, then finds the CohortApp inside the returned
// window. Returns null when there is no window; tests that expect a failure ignore the result and
// look at m_host instead.
CohortApp* CohortAppTest::open_tool(const QString& path, bool universal) {
    suite_state().LOADED_FILE_PATH = path;
    m_host = open_app(QStringLiteral("CohortApp"), QStringLiteral("Cohort Analysis"), universal);
    return m_host ? m_host->findChild<CohortApp*>() : nullptr;
}

void CohortAppTest::opens_hidden_and_shows_the_results() {
    QVERIFY(tool_registered(QStringLiteral("CohortApp")));
    // The constructor hides the window: nothing shows before the results.
    QWidget host(nullptr, Qt::Window);
    auto* bare = new CohortApp(&host);
    QVERIFY(host.isHidden());
    QVERIFY(!bare->results());

    // Has to be set before open_tool(). The value changes to 10 afterwards, so the checks for 30
    // below would fail if the tool read the shared state again.
    suite_state().GLOBAL_GCICLO = 30;
    CohortApp* app = open_tool(m_small);
    QVERIFY(app);
    suite_state().GLOBAL_GCICLO = 10;  // read once, when the tool opened
    QVERIFY(m_fixture->prompts.shown().empty());
    QVERIFY(m_host->isVisible());
    QCOMPARE(m_host->windowTitle(), QStringLiteral("Risultati dell'Analisi Finale"));
    QCOMPARE(m_host->size(), QSize(1100, 800));
    QCOMPARE(app->gciclo(), 30);
    QCOMPARE(app->results()->gciclo, 30);
    QCOMPARE(app->notebook()->count(), 2);
    QCOMPARE(app->notebook()->tabText(0), QStringLiteral("Dati Generali e PDD"));
    QCOMPARE(app->notebook()->tabText(1), QStringLiteral("Analisi Annuale"));
}

void CohortAppTest::general_tab() {
    // The cycle length appears in a heading and also enters the dose intensity, so the 53.76 %
    // below holds only for 30.
    suite_state().GLOBAL_GCICLO = 30;
    CohortApp* app = open_tool(m_small);
    QVERIFY(app);
    QCOMPARE(child<QGroupBox>(m_host, "cohort_key_stats")->title(), QStringLiteral("Statistiche Chiave"));
    QCOMPARE(texts_of(m_host, "cohort_section_heading"),
             (QStringList{"Dati Generali e Sesso", "Età Media al Trattamento",
                          "Dose Intensity PDD Inizio e (gciclo=30)", "Variabilità PDD"}));
    // P2 has rows with f and M but counts once, as female, which gives 2 and 1. Ages are taken at
    // the first delivery: P1 is 62 and P2 is 53, so the mean is 57.50. Dose intensity matches 560
    // mg / (10 mg/day x (365 + 30) days) = 14.18 % for P1 and 140 / (5 x 30) = 93.33 % for P2,
    // with mean 53.76 %. PDDvar counts different doses: none for P3, one for P2, two for P1.
    QCOMPARE(texts_of(m_host, "cohort_section_line"),
             (QStringList{"• Code unici (Nr_tratt): 3", "• Femmine (Nr_F): 2", "• Maschi (Nr_M): 1",
                          "• Totale (Avg): 57.50 anni", "• Femmine: 57.50 anni", "• Maschi: N/D",
                          "• Dose Intensity: 53.76 %", "- PDDvar=0: 1 codici (33.33%)",
                          "- PDDvar=1: 1 codici (33.33%)", "- PDDvar=2: 1 codici (33.33%)"}));
    for (QLabel* heading : m_host->findChildren<QLabel*>(QStringLiteral("cohort_section_heading"))) {
        QVERIFY(heading->font().bold());
        QCOMPARE(theme::colour_role(heading), shell::ColourRole::Info);
    }
    // Index 6 is the dose intensity line: three count lines and three age lines come before it.
    // Adding a line above it means changing this index.
    QLabel* dose = m_host->findChildren<QLabel*>(QStringLiteral("cohort_section_line"))[6];
    QVERIFY(dose->font().bold());
    QCOMPARE(dose->font().pointSize(), 12);
    QCOMPARE(theme::colour_role(dose), shell::ColourRole::Warning);

    QCOMPARE(child<QGroupBox>(m_host, "cohort_distribution_box")->title(),
             QStringLiteral("Grafici di Distribuzione"));
    QCOMPARE(child<QPushButton>(m_host, "cohort_distribution_html")->text(), QStringLiteral("🌐 Salva HTML"));
    QVERIFY(app->sex_pie() && app->pdd_pie());
    QCOMPARE(app->sex_pie()->chart().title, std::string("Sesso"));
    QCOMPARE(app->pdd_pie()->chart().title, std::string("PDD Variabilità"));
    const auto* sex = pies_of(app->sex_pie());
    QVERIFY(sex);
    // Comes before the width check because the circle only has its real size once the window has
    // been laid out and drawn.
    settle();
    QVERIFY(sex->circle(0).width() > 50);  // drawn, at a readable size
    QCOMPARE(app->sex_pie()->chart().pies[0].texts, (std::vector<std::string>{"66.7%\n(2)", "33.3%\n(1)"}));
    // A pie has no coordinates to read, so neither horizontal axis may show.
    QVERIFY(!app->sex_pie()->plot()->xAxis->visible());
    QVERIFY(!app->sex_pie()->plot()->xAxis2->visible());
}

void CohortAppTest::yearly_tab() {
    CohortApp* app = open_tool(m_small);
    QVERIFY(app);
    QCOMPARE(child<QGroupBox>(m_host, "cohort_yearly_table_box")->title(),
             QStringLiteral("Dati Annuali (Tabella)"));
    QPlainTextEdit* text = child<QPlainTextEdit>(m_host, "cohort_yearly_text");
    QVERIFY(text);
    QVERIFY(text->isReadOnly());
    // P1 is incident in 2022, the year of the first delivery, and prevalent in 2023. P2 first
    // appears in 2023, which makes 2 in total: 1 incident and 1 prevalent.
    QCOMPARE(text->toPlainText(), QStringLiteral(" anno  Totali  Incidenti  Prevalenti\n"
                                                 " 2022       1          1           0\n"
                                                 " 2023       2          1           1"));
    // QFontInfo describes the font really in use, not the one requested. The columns are aligned
    // with spaces, so they line up only in a fixed-pitch font.
    QVERIFY(QFontInfo(text->font()).fixedPitch());
    const int line = QFontMetrics(text->font()).lineSpacing();
    // The box keeps room for about eight lines although the text has three. With a line spacing of
    // 16 pixels, the height must be from 128 to 163.
    QVERIFY(text->height() >= 8 * line && text->height() < 9 * line + 20);

    QCOMPARE(child<QGroupBox>(m_host, "cohort_yearly_chart_box")->title(),
             QStringLiteral("Istogramma Casistica Annuale"));
    QCOMPARE(child<QPushButton>(m_host, "cohort_yearly_html")->text(), QStringLiteral("🌐 Salva HTML"));
    QVERIFY(app->yearly_chart());
    QCustomPlot* plot = app->yearly_chart()->plot();
    QCOMPARE(plot->plottableCount(), 2);  // the two stacked series
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Conteggio Code"));
    QCOMPARE(plot->legend->itemCount(), 2);
    QCOMPARE(app->yearly_chart()->chart().texts.size(), std::size_t(2));
}

void CohortAppTest::missing_columns_show_their_labels() {
    const QString only_codes = m_dir.filePath(QStringLiteral("codici.xlsx"));
    // Without sex, birth and delivery columns only the code count and the dose variability can be
    // computed. B has no dose at all.
    QVERIFY(guitest::write_sheet(only_codes, {"code", "pdd"}, {{S("A"), 1.0}, {S("B"), {}}}));
    CohortApp* app = open_tool(only_codes);
    QVERIFY(app);
    QVERIFY(m_fixture->prompts.shown().empty());  // missing columns are no failure
    // The accessor returns null when there is no pie, while a widget with the pie's object name
    // still takes its place in the layout.
    QVERIFY(!app->sex_pie());
    QVERIFY(child<QWidget>(m_host, "cohort_sex_pie"));  // an empty space in its place
    QVERIFY(app->pdd_pie());
    // Only the first six lines are compared, the counts and the ages; the dose lines after them
    // are left out.
    QCOMPARE(texts_of(m_host, "cohort_section_line").mid(0, 6),
             (QStringList{"• Code unici (Nr_tratt): 2", "• Femmine (Nr_F): N/D", "• Maschi (Nr_M): N/D",
                          "• Totale (Avg): N/D", "• Femmine: N/D", "• Maschi: N/D"}));
    QVERIFY(!child<QPlainTextEdit>(m_host, "cohort_yearly_text"));
    QLabel* missing = child<QLabel>(m_host, "cohort_yearly_missing");
    QCOMPARE(missing->text(), QStringLiteral("Non è stato possibile calcolare i casi annuali."));
    QCOMPARE(theme::colour_role(missing), shell::ColourRole::Danger);
    QCOMPARE(child<QLabel>(m_host, "cohort_yearly_chart_label")->text(),
             QStringLiteral("Dati annuali non disponibili o insufficienti per il grafico."));
    QVERIFY(!app->yearly_chart());

    // The yearly page has nothing to show.
    app->export_html_interactive();
    const auto warnings = m_fixture->prompts.shown_of(PromptKind::Warning);
    QCOMPARE(warnings.size(), std::size_t(1));
    QCOMPARE(warnings[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(warnings[0].text, QStringLiteral("Nessun dato annuale da esportare."));
}

void CohortAppTest::asks_for_a_file_without_the_universal_file() {
    ScriptedPrompts& p = m_fixture->prompts;
    // An answer of nullopt stands for the user closing the file dialog without a choice.
    p.answer_open_file(std::nullopt);
    open_tool(QString(), false);
    const auto opens = p.shown_of(PromptKind::OpenFile);
    QCOMPARE(opens.size(), std::size_t(1));
    QCOMPARE(opens[0].title, QStringLiteral("Seleziona il file Excel da analizzare"));
    QCOMPARE(opens[0].filters.size(), std::size_t(2));
    QCOMPARE(opens[0].filters[0].name, QStringLiteral("File Excel"));
    QCOMPARE(opens[0].filters[0].patterns, QStringLiteral("*.xlsx"));
    QCOMPARE(opens[0].filters[1].name, QStringLiteral("Tutti i file"));
    QCOMPARE(opens[0].filters[1].patterns, QStringLiteral("*.*"));
    // Cancelled: the window goes without ever showing.
    QVERIFY(!m_host || !m_host->isVisible());
    // The test runs no event loop of its own, so a deletion requested with deleteLater() would
    // stay pending. Delivering the DeferredDelete events here carries it out, and only then can
    // m_host be checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_host);

    p.clear();
    p.answer_open_file(m_small);
    CohortApp* app = open_tool(QString(), false);
    QVERIFY(app);
    QVERIFY(m_host->isVisible());
    QCOMPARE(app->results()->nr_tratt, std::optional<std::size_t>(3));
}

void CohortAppTest::failed_analysis_destroys_the_window() {
    const QString text_dose = m_dir.filePath(QStringLiteral("testo.xlsx"));
    // The dose is a word where a number is expected, so the file can be read but the analysis
    // fails.
    QVERIFY(guitest::write_sheet(text_dose, {"code", "dos", "pdd", "mg_del"},
                                 {{S("A"), Date{2024, 1, 1}, S("dieci"), 10.0}}));
    // The second path names a file that is never created. A failed analysis and a failed load must
    // end in the same way: one error prompt, one console line and no window.
    for (const QString& path : {text_dose, m_dir.filePath(QStringLiteral("manca.xlsx"))}) {
        m_fixture->prompts.clear();
        // Created anew in each pass, so the count of one console line below belongs to this file
        // alone.
        ConsoleCapture console;
        open_tool(path);
        const auto errors = m_fixture->prompts.shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].title, QStringLiteral("Errore Analisi"));
        // Only the fixed start of the message is compared, because what follows depends on the
        // cause.
        QVERIFY2(errors[0].text.startsWith(
                     QStringLiteral("Si è verificato un errore critico durante l'analisi: ")),
                 qPrintable(errors[0].text));
        QCOMPARE(console.starting_with(QStringLiteral("DEBUG: Errore durante l'analisi della popolazione: "))
                     .size(),
                 1);
        QVERIFY(!m_host || !m_host->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_host);
    }
}

void CohortAppTest::cancelled_load_destroys_the_window() {
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    QVERIFY(guitest::write_large_universal_file(big, 30000));
    // Must exist before open_tool(), since the load runs inside that call and the probe has to
    // press the cancel button while it is going on.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    open_tool(big);
    // Without this check the test could mislead: a load that ended before the button was pressed
    // would not have tried the cancel.
    QVERIFY(probe.acted());
    QVERIFY(m_fixture->prompts.shown().empty());  // a cancel is not an error
    QVERIFY(!m_host || !m_host->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_host);
}

void CohortAppTest::yearly_page() {
    CohortApp* app = open_tool(m_small);
    QVERIFY(app);
    ScriptedPrompts& p = m_fixture->prompts;
    // Turning the flag off after the window is open shows that it is read at the moment of the
    // export. It also brings up the message whether or not the bundle is installed.
    suite_state().HTML_CHARTS_AVAILABLE = false;
    child<QPushButton>(m_host, "cohort_yearly_html")->click();
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::Error);
    QCOMPARE(p.shown()[0].title, QStringLiteral("Errore"));
    QCOMPARE(p.shown()[0].text, QString::fromStdString(exports::html_charts_missing_message()));

    // QSKIP leaves the function here, so the checks above have already run even where the bundle
    // is absent.
    if (!exports::html_charts_available()) QSKIP("the chart bundle is not installed (npm ci)");
    suite_state().HTML_CHARTS_AVAILABLE = true;
    const QString path = m_dir.filePath(QStringLiteral("casistica.html"));
    p.clear();
    p.answer_save_file(std::nullopt);
    // Called directly, while the click above went through the button. The cancelled save dialog
    // must be the only prompt, with neither a confirmation nor an error after it.
    app->export_html_interactive();
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].filters[0].name, QStringLiteral("HTML files"));
    QCOMPARE(p.shown()[0].filters[0].patterns, QStringLiteral("*.html"));
    QCOMPARE(p.shown()[0].default_suffix, QStringLiteral("html"));
    QVERIFY(!QFile::exists(path));

    p.clear();
    p.answer_save_file(path);
    app->export_html_interactive();
    QCOMPARE(p.shown_of(PromptKind::Info).size(), std::size_t(1));
    QCOMPARE(p.shown_of(PromptKind::Info)[0].title, QStringLiteral("Export Completo"));
    QCOMPARE(p.shown_of(PromptKind::Info)[0].text, QStringLiteral("File salvato: %1").arg(path));
    QFile page(path);
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("Casistica Annuale (Prevalenti + Incidenti)"));

    p.clear();
    // The folder "manca" does not exist, so the page cannot be written and the export has to
    // report an error.
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/c.html")));
    app->export_html_interactive();
    QCOMPARE(p.shown_of(PromptKind::Error).size(), std::size_t(1));
    QCOMPARE(p.shown_of(PromptKind::Error)[0].title, QStringLiteral("Errore"));
    QVERIFY(p.shown_of(PromptKind::Error)[0].text.startsWith(QStringLiteral("Impossibile esportare HTML: ")));
}

void CohortAppTest::distribution_page() {
    CohortApp* app = open_tool(m_small);
    QVERIFY(app);
    ScriptedPrompts& p = m_fixture->prompts;
    suite_state().HTML_CHARTS_AVAILABLE = false;
    // Here the message is tested by a direct call and the successful export by the button, the
    // reverse of the yearly page, so both routes are used for both pages.
    app->export_distribuzione_html();
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].title, QStringLiteral("Errore"));
    QCOMPARE(p.shown()[0].text, QString::fromStdString(exports::html_charts_missing_message()));

    if (!exports::html_charts_available()) QSKIP("the chart bundle is not installed (npm ci)");
    suite_state().HTML_CHARTS_AVAILABLE = true;
    const QString path = m_dir.filePath(QStringLiteral("distribuzione.html"));
    p.clear();
    p.answer_save_file(path);
    child<QPushButton>(m_host, "cohort_distribution_html")->click();
    QCOMPARE(p.shown_of(PromptKind::Info).size(), std::size_t(1));
    QCOMPARE(p.shown_of(PromptKind::Info)[0].text, QStringLiteral("File salvato: %1").arg(path));
    QFile page(path);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    QVERIFY(html.contains("Analisi Distribuzione (Sesso e PDD)"));
    QVERIFY(html.contains("Distribuzione Sesso"));

    p.clear();
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/d.html")));
    app->export_distribuzione_html();
    QCOMPARE(p.shown_of(PromptKind::Error).size(), std::size_t(1));
    QVERIFY(p.shown_of(PromptKind::Error)[0].text.startsWith(QStringLiteral("Impossibile esportare HTML: ")));
}

void CohortAppTest::renders_realistic_patients() {
    const QString path = m_dir.filePath(QStringLiteral("coorte.xlsx"));
    QVERIFY(write_realistic_workbook(path, 1500));
    // Applies to the whole application and comes before the window opens, so that the pictures
    // show the themed look. The style sheet is cleared again at the end.
    theme::apply_dashboard_theme(*qApp);
    CohortApp* app = open_tool(path);
    QVERIFY(app);
    QVERIFY(m_fixture->prompts.shown().empty());
    settle();
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("cohort_general.png")));
    // The two thinnest PDD slices (3 % and 0.2 %) sit side by side: their labels must not overlap.
    const auto* pdd = pies_of(app->pdd_pie());
    QVERIFY(pdd);
    const std::vector<QRectF> labels = pdd->labelRects(0);
    // The workbook uses four doses and every patient has at least one delivery, so a patient can
    // have one to four different doses: four slices, four labels.
    QCOMPARE(labels.size(), std::size_t(4));
    // Starting b at a + 1 compares each pair once and never a label with itself: six pairs for
    // four labels.
    for (std::size_t a = 0; a < labels.size(); ++a)
        for (std::size_t b = a + 1; b < labels.size(); ++b) QVERIFY(!labels[a].intersects(labels[b]));
    app->notebook()->setCurrentIndex(1);
    settle();
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("cohort_yearly.png")));
    // The yearly chart was laid out on its hidden tab: once shown, every year has its label.
    QStringList years;
    // The expected labels come from the chart's own data, so they follow whatever years the random
    // patients reach.
    for (const auto& t : app->yearly_chart()->chart().x.ticks) years << QString::fromStdString(t.label);
    // First deliveries spread over 2019 to 2023 already give five years; later ones can add 2024
    // and 2025.
    QVERIFY(years.size() >= 5);
    // Compares the labels the axis really holds with those of the data, in order, so a year
    // dropped because of the narrow hidden layout would show up here.
    QCOMPARE(QStringList(app->yearly_chart()->plot()->xAxis->tickVectorLabels().toList()), years);
    qApp->setStyleSheet(QString());
}

// Generates a main() that creates the QApplication and runs the slots. The moc file has to be
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(CohortAppTest)
#include "cohort_app_test.moc"
