// The enrolment-curve window driven through its operations with scripted prompts: loads, the
// threshold, the search, the interactive page, the TTD analysis with its dialogs, result window,
// export and cut-off line; and a rendering of 3,000 patients for a person to look at.

#include "app/analyses/curva_app.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app/analyses/ttd_results_window.h"
#include "app/charts/chart_widget.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "core/analyses/enrolment_chart.h"
#include "core/export/html_page.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::analyses::CurvaApp;
using orva::gui::analyses::TtdResultsWindow;
using orva::guitest::child;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;
using orva::guitest::tick_labels;

namespace {

using S = std::string;

// Three patients and one row without a code:
//   P1: 01/01/2024, 29/01/2024 (28 days), 27/02/2024 (29 days: flagged, +1)
//   p2: 15/01/2024 only
//   P3: 05/03/2024 written as text, and again as a date (a segment of 0 days)
//   (no code): 01/06/2024, which moves the date axis and the projection.
bool write_small_workbook(const QString& path) {
    // Each row may mix text and real date cells, so one load covers both ways a delivery can be
    // written. The two P3 rows are the same day only when 05/03/2024 is read day first. The
    // headers are in mixed case here and in lower case in the cohort workbook, so both spellings
    // pass through the loader.
    return guitest::write_sheet(path, {"Code", "DOS"},
                                {
                                    {S("P1"), Date{2024, 1, 1}},
                                    {S("P1"), Date{2024, 1, 29}},
                                    {S("P1"), Date{2024, 2, 27}},
                                    {S("p2"), Date{2024, 1, 15}},
                                    {S("P3"), S("05/03/2024")},
                                    {S("P3"), Date{2024, 3, 5}},
                                    {S(""), Date{2024, 6, 1}},
                                });
}

// `patients` patients starting over four years, deliveries about every 28 days with some longer
// breaks, a few stopping early.
bool write_cohort_workbook(const QString& path, int patients) {
    // A fixed seed gives the same cohort on every run with the same standard library. The engine's
    // number sequence is fixed by the C++ standard, but the way the distributions use it is not,
    // so another library may give other dates.
    std::mt19937 random(20240229);
    std::vector<Row> rows;
    const reading::Millis first = reading::millis_from_civil(2019, 1, 7);
    for (int p = 0; p < patients; ++p) {
        // Codes run from PZ10000 upwards, all of the same length and none repeated, so every pass
        // of the loop makes a separate patient. With 3,000 patients the last is PZ12999, and
        // PZ11500, searched for in the rendering test, is the pass with p = 1500.
        const std::string code = "PZ" + std::to_string(10000 + p);
        // Both ends of the distribution are included: 0 to 1,460 days after 7 January 2019, so the
        // last possible start is 6 January 2023. The cast to Millis comes before the
        // multiplication, which keeps the product out of int range problems.
        reading::Millis at = first + reading::Millis(std::uniform_int_distribution<int>(0, 4 * 365)(random)) *
                                         reading::kMillisPerDay;
        // A count of 1 is possible, which puts patients without any interval in the cohort. The
        // average is 9.5 deliveries, so 3,000 patients give roughly 28,500 rows and 25,500
        // intervals.
        const int deliveries = std::uniform_int_distribution<int>(1, 18)(random);
        for (int d = 0; d < deliveries; ++d) {
            const reading::CivilDate c = reading::civil_from_millis(at);
            rows.push_back({code, Date{c.year, c.month, c.day}});
            // An ordinary gap is 24 to 28 days and never exceeds the default threshold of 28. One
            // gap in fifteen on average is lengthened by at least 5 days, giving 29 to 118, so
            // every lengthened gap is over that threshold.
            int gap = std::uniform_int_distribution<int>(24, 28)(random);
            if (std::uniform_int_distribution<int>(0, 14)(random) == 0)
                gap += std::uniform_int_distribution<int>(5, 90)(random);
            at += reading::Millis(gap) * reading::kMillisPerDay;
        }
    }
    return guitest::write_sheet(path, {"code", "dos"}, rows);
}

// The whole text must be equal, not just a part of it: looking for "+1" does not match "+12", and
// "X" does not match a longer label that contains the letter.
bool has_text(const charts::Chart& c, const std::string& text) {
    return std::any_of(c.texts.begin(), c.texts.end(),
                       [&](const charts::TextItem& t) { return t.text == text; });
}

// Counts by type and by legend name. Entries of another series type give a null pointer from
// get_if and are passed over, and so are reference lines with a different name.
int cutoff_lines(const charts::Chart& c) {
    int n = 0;
    for (const auto& s : c.series)
        if (const auto* r = std::get_if<charts::ReferenceLine>(&s); r && r->name == analyses::kCutoffLegend)
            ++n;
    return n;
}

// Queues the answers to the three TTD dialogs, in the order they are asked.
void answer_ttd_dialogs(ScriptedPrompts& p, int gap, const QString& closing, double cycle) {
    // Must be called before the analysis is started, since the answers have to be waiting when the
    // dialogs ask for them. A further call queues another set, which is how a test runs the
    // analysis twice.
    p.answer_int(gap);
    p.answer_date_text(closing);
    p.answer_double(cycle);
}

// The one prompt shown is a save dialog with this filter and default suffix.
void check_save_dialog(const ScriptedPrompts& p, const QString& filter, const QString& patterns,
                       const QString& suffix) {
    // The caller clears the prompts first, otherwise earlier dialogs would be counted too. The
    // size is compared before element 0 is read, because a failed QCOMPARE returns at once; it
    // returns from this helper only, so the calling test is marked as failed but carries on. A
    // size of 1 also proves that no message box followed the save dialog.
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].filters[0].name, filter);
    QCOMPARE(p.shown()[0].filters[0].patterns, patterns);
    QCOMPARE(p.shown()[0].default_suffix, suffix);
}

// A close-up of the chart around `patient`, where every label and flag can be read, saved for a
// person to look at.
void save_close_up(CurvaApp* app, std::size_t patient) {
    // The patient needs both a first and a last date, since dmin and dmax are dereferenced without
    // a check. The index must be a valid position in the curve's patient list.
    gui::charts::ChartWidget* chart = app->chart_widget();
    const double at = double(patient);
    const auto& p = app->curve()->patients[patient];
    // A patient's index is also the position on the x axis, so this shows up to twenty neighbours
    // on each side.
    chart->plot()->xAxis->setRange(at - 20, at + 20);
    // The dates are held in milliseconds while the axis counts seconds, hence the division by 1000
    // and the 86400 seconds per day. For P1 the view runs from 22/11/2023 (01/01/2024 less 40
    // days) to 27/04/2024 (27/02/2024 plus 60 days).
    chart->plot()->yAxis->setRange(double(*p.dmin) / 1000 - 40 * 86400, double(*p.dmax) / 1000 + 60 * 86400);
    // Setting the ranges does not repaint by itself, so the plot is redrawn before the picture is
    // saved.
    chart->plot()->replot();
    // An empty optional is taken as success. The file name is fixed, so a later call overwrites
    // the earlier picture: the close-up of the cohort, whose test is declared last, replaces the
    // one from the export test in a full run.
    QVERIFY(chart->save_png(QStringLiteral(ORVA_BINARY_DIR "/curva_zoom.png")) == std::nullopt);
}

}  // namespace

// QTest runs every private slot as a test of its own, in the order of declaration. Each test opens
// its own window and scripts its answers before the action that asks for them; the actions block
// until they are done, so the checks can follow directly. The window, the temporary folder and the
// recorded prompts come from the base class.
class CurvaAppTest : public guitest::ToolWindowTest<CurvaApp> {
    Q_OBJECT
public:
    CurvaAppTest() : ToolWindowTest({1100, 750}) {}

private slots:
    void opens_from_the_sidebar_with_the_universal_file();
    void without_a_file();
    void load_draws_the_patients();
    void load_through_the_dialog_and_cancel();
    void failed_load_leaves_no_result();
    void cancelled_load_keeps_the_previous_chart();
    void single_delivery_rows_are_left_out_of_the_universal_file();
    void threshold_prompt();
    void search_hit_miss_and_clear();
    // The _data suffix ties this slot to the test of the same name: QTest calls it to fill a table
    // and then runs the test once per row. It is not run as a test itself.
    void ttd_cancelled_at_each_dialog_data();
    void ttd_cancelled_at_each_dialog();
    void ttd_invalid_date();
    void ttd_run_result_window_and_cutoff_line();
    void ttd_export_xkaplanm();
    void html_export();
    void renders_3000_patients();

private:
    // Declared outside the slots section, so that QTest does not take it for a test.
    void make_fixtures() override;

    // Path of the small workbook, set by make_fixtures. The tests only read the file, and must
    // keep to that because it is shared.
    QString m_small;
};

void CurvaAppTest::make_fixtures() {
    m_small = m_dir.filePath(QStringLiteral("curva.xlsx"));
    // An existing file is kept, so repeated calls write the workbook once. A test that changed it
    // would change the input of those after it.
    if (!QFile::exists(m_small)) QVERIFY(write_small_workbook(m_small));
}

void CurvaAppTest::opens_from_the_sidebar_with_the_universal_file() {
    QVERIFY(tool_registered(QStringLiteral("CurvaApp")));
    guitest::DashboardRoot root;
    // The path is put in the shared state before the window opens, because the test never calls a
    // load itself: the curve checked below can only come from the tool reading this path while it
    // opens.
    suite_state().LOADED_FILE_PATH = m_small;
    QWidget* host = open_app(QStringLiteral("CurvaApp"), QStringLiteral("Curva Arruolamento"), true);
    QVERIFY(host);
    QCOMPARE(host->windowTitle(), QStringLiteral("Curva Arruolamento"));
    auto* app = host->findChild<CurvaApp*>();
    QVERIFY(app);
    QVERIFY(app->curve().has_value());  // read the file itself
    QCOMPARE(child<QLabel>(host, "curva_status")->text(), QStringLiteral("File caricato:\ncurva.xlsx"));
    // Reading the file on opening must be silent: neither a file dialog nor a message.
    QVERIFY(m_fixture->prompts.shown().empty());
}

void CurvaAppTest::without_a_file() {
    CurvaApp* app = open_tool();
    // The sidebar, top to bottom.
    QStringList buttons;
    // The buttons are listed in the order of the object tree, not by their position on screen, so
    // the expected list depends on the order in which the sidebar adds them.
    for (auto* b : child<QWidget>(m_host.get(), "curva_sidebar")->findChildren<QPushButton*>())
        buttons << b->text();
    QCOMPARE(buttons,
             (QStringList{"📂 Carica Excel", "Imposta Soglia", "🌐 Salva HTML", "Prepara per TTD", "Cerca"}));
    QCOMPARE(child<QLabel>(m_host.get(), "curva_threshold_label")->text(), QStringLiteral("Soglia X: 28 gg"));
    QCOMPARE(child<QLabel>(m_host.get(), "curva_projection_label")->text(),
             QStringLiteral("Max DOS + Soglia: N/D"));
    QCOMPARE(child<QLabel>(m_host.get(), "curva_status")->text(),
             QStringLiteral("Carica un file per iniziare"));

    app->export_html_interactive();
    app->prepara_per_TTD();
    app->search_entry()->setText(QStringLiteral("P1"));
    app->search_code();  // nothing loaded: nothing happens
    const auto& shown = m_fixture->prompts.shown();
    // Three actions but two prompts: the export and the analysis each warn, in that order, while
    // the search stays silent although a code was typed.
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].kind, PromptKind::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(shown[0].text, QStringLiteral("Nessun dato da esportare."));
    QCOMPARE(shown[1].kind, PromptKind::Warning);
    QCOMPARE(shown[1].title, QStringLiteral("Attenzione"));
    QCOMPARE(shown[1].text, QStringLiteral("Carica prima un file ed elabora i dati."));
    QVERIFY(m_host->findChildren<TtdResultsWindow*>().isEmpty());
}

void CurvaAppTest::load_draws_the_patients() {
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    QVERIFY(m_fixture->prompts.shown().empty());
    QCOMPARE(child<QLabel>(m_host.get(), "curva_status")->text(),
             QStringLiteral("File caricato:\ncurva.xlsx"));
    // Latest delivery (the row without a code) plus 28 days.
    QCOMPARE(child<QLabel>(m_host.get(), "curva_projection_label")->text(),
             QStringLiteral("Max DOS + Soglia:\n29/06/2024"));

    const charts::Chart& c = app->chart_widget()->chart();
    // The codes keep the spelling of the file, so p2 stays in lower case, and the row without a
    // code adds no tick.
    QCOMPARE(tick_labels(c), (std::vector<std::string>{"P1", "p2", "P3"}));
    // The flag comes from the interval of P1 between 29/01 and 27/02: 29 days against a threshold
    // of 28, so one day over and "+1". The 28-day interval before it equals the threshold and is
    // not flagged.
    QVERIFY(has_text(c, "X"));
    QVERIFY(has_text(c, "+1"));
    QVERIFY(has_text(c, "Soglia applicata: 28 gg"));
    // The axis ends five days after 01/06/2024, the date of the row without a code. Without that
    // row the latest date would be 05/03/2024.
    QCOMPARE(*c.y.max, charts::date_value(reading::millis_from_civil(2024, 6, 6)));

    // On screen: the left axis with its dates and the two legends.
    QCustomPlot* plot = app->chart_widget()->plot();
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Date (dos)"));
    QCOMPARE(plot->yAxis2->label(), QStringLiteral("dmaxT - dminT (giorni)"));
    // One entry is the starting point for the analysis test, where every cut-off line adds one
    // more to this legend.
    QCOMPARE(plot->legend->itemCount(), 1);
    // Resting on the segment of P1 from 29/01 to 27/02 shows its text.
    const QPointF at =
        app->chart_widget()->to_pixel(0, charts::date_value(reading::millis_from_civil(2024, 2, 10)));
    // The point tested is 10/02/2024 at position 0, inside the second interval of P1, so the text
    // must give the ends of that interval and not the first and last delivery of the patient.
    QCOMPARE(app->chart_widget()->hover_text_at(at),
             QStringLiteral("Code: P1\nStart: 2024-01-29\nEnd: 2024-02-27"));
}

void CurvaAppTest::load_through_the_dialog_and_cancel() {
    CurvaApp* app = open_tool();
    // An empty answer stands for a cancelled dialog: no curve appears and the first status text
    // stays.
    m_fixture->prompts.answer_open_file(std::nullopt);
    app->load_file();
    QVERIFY(!app->curve());
    QCOMPARE(child<QLabel>(m_host.get(), "curva_status")->text(),
             QStringLiteral("Carica un file per iniziare"));

    m_fixture->prompts.answer_open_file(m_small);
    // The second load goes through the button rather than the method, so the connection between
    // the two is tested as well.
    child<QPushButton>(m_host.get(), "curva_load")->click();
    QVERIFY(app->curve());
    // The prompts were not cleared in between, so the cancelled dialog counts too and the one that
    // was answered is at index 1.
    const auto opens = m_fixture->prompts.shown_of(PromptKind::OpenFile);
    QCOMPARE(opens.size(), std::size_t(2));
    QCOMPARE(opens[1].title, QStringLiteral("Seleziona file Excel"));
    QCOMPARE(opens[1].filters.size(), std::size_t(1));
    QCOMPARE(opens[1].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(opens[1].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));
    QVERIFY(m_fixture->prompts.mismatches().isEmpty());
}

void CurvaAppTest::failed_load_leaves_no_result() {
    CurvaApp* app = open_tool();
    // A good file is loaded first so that there is a chart, a status and a projection for the
    // failure to remove.
    app->load_file_from_path(m_small);

    // Four ways to fail, each at a different point: a sheet without the dos column, a dos column
    // holding no date, a file with the right extension that is not a workbook, and a path where no
    // file exists.
    const QString no_dos = m_dir.filePath(QStringLiteral("senza_dos.xlsx"));
    QVERIFY(guitest::write_sheet(no_dos, {"code", "data"}, {{S("A"), Date{2024, 1, 1}}}));
    const QString no_dates = m_dir.filePath(QStringLiteral("senza_date.xlsx"));
    QVERIFY(guitest::write_sheet(no_dates, {"code", "dos"}, {{S("A"), S("mai")}}));
    const QString not_a_workbook = m_dir.filePath(QStringLiteral("testo.xlsx"));
    QVERIFY(guitest::write_file(not_a_workbook, "non sono un file excel"));
    const QString missing = m_dir.filePath(QStringLiteral("manca.xlsx"));

    for (const QString& path : {no_dos, no_dates, not_a_workbook, missing}) {
        // Cleared on every pass, so the count of one error below belongs to this file alone.
        m_fixture->prompts.clear();
        app->load_file_from_path(path);
        const auto errors = m_fixture->prompts.shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].title, QStringLiteral("Errore"));
        QVERIFY2(errors[0].text.startsWith(QStringLiteral("Errore lettura file: ")),
                 qPrintable(errors[0].text));
        // The message must go on after the fixed prefix, so that the user is told a cause.
        QVERIFY(errors[0].text.size() > QStringLiteral("Errore lettura file: ").size());
        // Nothing of the previous file under the new one: no chart, the first texts, no export.
        QVERIFY(!app->curve());
        QVERIFY(app->chart_widget()->chart().series.empty());
        QVERIFY(tick_labels(app->chart_widget()->chart()).empty());
        QCOMPARE(child<QLabel>(m_host.get(), "curva_status")->text(),
                 QStringLiteral("Carica un file per iniziare"));
        QCOMPARE(child<QLabel>(m_host.get(), "curva_projection_label")->text(),
                 QStringLiteral("Max DOS + Soglia: N/D"));
        const QString page = m_dir.filePath(QStringLiteral("curva.html"));
        // The helper presses the export button and returns a description of what went wrong; an
        // empty string means that the export was refused as expected.
        const QString wrong = guitest::nothing_to_export(
            m_fixture->prompts, [&] { child<QPushButton>(m_host.get(), "curva_export_html")->click(); },
            page);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // The next good load draws again.
        app->load_file_from_path(m_small);
        // The reload also sets up the next pass, which again starts from a drawn chart and so has
        // something to clear.
        QCOMPARE(tick_labels(app->chart_widget()->chart()), (std::vector<std::string>{"P1", "p2", "P3"}));
    }
}

void CurvaAppTest::cancelled_load_keeps_the_previous_chart() {
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    // The file is made large so that the load lasts long enough to be interrupted.
    QVERIFY(guitest::write_large_universal_file(big, 30000));
    // Set up before the load because load_file_from_path returns only when the load has ended; the
    // cancel has to come from within that call.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    m_fixture->prompts.clear();
    app->load_file_from_path(big);
    // Makes sure that the cancel really took place, so the unchanged chart below is the result of
    // a cancelled load.
    QVERIFY(probe.acted());
    QVERIFY(m_fixture->prompts.shown().empty());  // a cancel is not an error
    QCOMPARE(tick_labels(app->chart_widget()->chart()), (std::vector<std::string>{"P1", "p2", "P3"}));
    QCOMPARE(child<QLabel>(m_host.get(), "curva_status")->text(),
             QStringLiteral("File caricato:\ncurva.xlsx"));
}

void CurvaAppTest::single_delivery_rows_are_left_out_of_the_universal_file() {
    const QString universal = m_dir.filePath(QStringLiteral("universale.xlsx"));
    QVERIFY(guitest::write_universal_file(universal));
    CurvaApp* app = open_tool();
    // The same path is both the suite's loaded file and the one given to the tool, so the load
    // concerns the universal file that the single-delivery filter is meant for.
    suite_state().LOADED_FILE_PATH = universal;

    app->load_file_from_path(universal);
    // Row count with the filter off, for comparison. The flag is then the only thing changed
    // before the same file is loaded again, so the missing row is due to the filter.
    QCOMPARE(app->curve()->row_count, std::size_t(6));
    suite_state().FILTER_SINGLE_DELIVERY = true;
    app->load_file_from_path(universal);
    QCOMPARE(app->curve()->row_count, std::size_t(5));  // the row marked YES is gone
    // The projection is worked out from the rows that are left: 10/10/2024 plus 28 days gives
    // 07/11/2024.
    QCOMPARE(child<QLabel>(m_host.get(), "curva_projection_label")->text(),
             QStringLiteral("Max DOS + Soglia:\n07/11/2024"));
}

void CurvaAppTest::threshold_prompt() {
    CurvaApp* app = open_tool();
    QLabel* label = child<QLabel>(m_host.get(), "curva_threshold_label");

    // Without a table the threshold still changes; nothing is drawn.
    m_fixture->prompts.answer_int(30);
    // Set before any load on purpose: the value has to be kept and applied to the file loaded
    // afterwards, as the next checks show.
    app->set_threshold();
    QCOMPARE(label->text(), QStringLiteral("Soglia X: 30 gg"));
    QVERIFY(app->chart_widget()->chart().series.empty());
    const auto asked = m_fixture->prompts.shown_of(PromptKind::IntInput);
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0].title, QStringLiteral("Imposta soglia"));
    QCOMPARE(asked[0].text, QStringLiteral("Inserisci valore limite per X (giorni):"));

    app->load_file_from_path(m_small);
    QVERIFY(!has_text(app->chart_widget()->chart(), "X"));  // 29 days is within 30
    // 01/06/2024 plus the 30 days chosen before the load.
    QCOMPARE(child<QLabel>(m_host.get(), "curva_projection_label")->text(),
             QStringLiteral("Max DOS + Soglia:\n01/07/2024"));

    // The threshold survives loads; a smaller one flags the 28-day interval too and redraws.
    QCustomPlot* before = app->chart_widget()->plot();
    m_fixture->prompts.answer_int(27);
    child<QPushButton>(m_host.get(), "curva_set_threshold")->click();
    // At 27 days both intervals of P1 are over the limit: 28 - 27 gives "+1" and 29 - 27 gives
    // "+2". The projection moves back to 28/06/2024, which is 01/06/2024 plus 27 days.
    QCOMPARE(app->threshold(), 27);
    // A redraw builds a new plot object, so a different address shows that one took place. The old
    // pointer is only compared, never dereferenced, as the object may be gone.
    QVERIFY(app->chart_widget()->plot() != before);
    const charts::Chart& c = app->chart_widget()->chart();
    QVERIFY(has_text(c, "+1"));
    QVERIFY(has_text(c, "+2"));
    QVERIFY(has_text(c, "Soglia applicata: 27 gg"));
    QCOMPARE(child<QLabel>(m_host.get(), "curva_projection_label")->text(),
             QStringLiteral("Max DOS + Soglia:\n28/06/2024"));

    // Cancel, and a value below the minimum, change nothing.
    before = app->chart_widget()->plot();
    // Two refusals in a row, an empty answer for Cancel and then 0. The plot keeps its address
    // through both, so neither caused a redraw.
    m_fixture->prompts.answer_int(std::nullopt);
    app->set_threshold();
    m_fixture->prompts.answer_int(0);
    app->set_threshold();
    QCOMPARE(app->threshold(), 27);
    QCOMPARE(label->text(), QStringLiteral("Soglia X: 27 gg"));
    QCOMPARE(app->chart_widget()->plot(), before);
}

void CurvaAppTest::search_hit_miss_and_clear() {
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    QLineEdit* entry = app->search_entry();

    // Blanks and case do not matter; Return in the entry searches.
    entry->setText(QStringLiteral("  P2 "));
    QTest::keyClick(entry, Qt::Key_Return);
    // The index counts patients in the order of the axis (P1, p2, P3), so p2 is 1. The arrow and
    // the highlighted tick below must agree with it.
    QCOMPARE(app->highlight(), std::optional<std::size_t>(1));
    const charts::Chart& hit = app->chart_widget()->chart();
    QCOMPARE(hit.arrows.size(), std::size_t(1));
    QCOMPARE(hit.arrows[0].to.x, 1.0);
    QCOMPARE(hit.x.ticks[1].highlighted, true);
    QCOMPARE(hit.x.ticks[0].highlighted, false);
    QVERIFY(m_fixture->prompts.shown().empty());
    QCOMPARE(entry->selectedText(), QStringLiteral("  P2 "));  // ready for the next code

    // A redraw keeps the highlight.
    m_fixture->prompts.answer_int(20);
    // Any accepted threshold redraws the chart, which is the way used here to check that the arrow
    // is drawn again from the stored highlight.
    app->set_threshold();
    QCOMPARE(app->chart_widget()->chart().arrows.size(), std::size_t(1));

    // A miss reports the query in lower case and clears the highlight.
    entry->setText(QStringLiteral(" ZZ9 "));
    child<QPushButton>(m_host.get(), "curva_search")->click();
    const auto boxes = m_fixture->prompts.shown_of(PromptKind::Info);
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ricerca"));
    QCOMPARE(boxes[0].text, QStringLiteral("Codice 'zz9' non trovato."));
    // The miss must drop the highlight of p2, or the chart would still point at a patient who does
    // not answer the latest query.
    QCOMPARE(app->highlight(), std::nullopt);
    QVERIFY(app->chart_widget()->chart().arrows.empty());
    QCOMPARE(entry->selectedText(), QStringLiteral(" ZZ9 "));

    // An empty query clears; a load clears too.
    entry->setText(QStringLiteral("p3"));
    app->search_code();
    QCOMPARE(app->highlight(), std::optional<std::size_t>(2));
    entry->setText(QStringLiteral("   "));
    // Blanks alone count as an empty query: the highlight goes, and nothing is searched for.
    app->search_code();
    QCOMPARE(app->highlight(), std::nullopt);
    entry->setText(QStringLiteral("p1"));
    app->search_code();
    // Index 0 is a real hit and differs from no highlight, which is why the result is an optional
    // and not a plain number.
    QCOMPARE(app->highlight(), std::optional<std::size_t>(0));
    app->load_file_from_path(m_small);
    QCOMPARE(app->highlight(), std::nullopt);
    QVERIFY(app->chart_widget()->chart().arrows.empty());
}

void CurvaAppTest::ttd_cancelled_at_each_dialog_data() {
    // Values 0, 1 and 2 name the dialog that is cancelled. The value 9 cancels none of them: the
    // date dialog is accepted with an empty text, and the run must stop there just as quietly.
    QTest::addColumn<int>("cancel_at");
    QTest::addColumn<QString>("date");
    QTest::newRow("gap") << 0 << QStringLiteral("31-12-2024");
    QTest::newRow("closing date") << 1 << QStringLiteral("31-12-2024");
    QTest::newRow("closing date left incomplete") << 9 << QString();
    QTest::newRow("cycle length") << 2 << QStringLiteral("31-12-2024");
}

void CurvaAppTest::ttd_cancelled_at_each_dialog() {
    QFETCH(int, cancel_at);
    QFETCH(QString, date);
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    QCustomPlot* plot = app->chart_widget()->plot();

    ScriptedPrompts& p = m_fixture->prompts;
    // Answers are queued only up to the dialog that ends the run. With 1, for example, the gap is
    // answered with 30, the date is cancelled, and nothing is queued for the cycle length.
    p.answer_int(cancel_at == 0 ? std::nullopt : std::optional<int>(30));
    if (cancel_at >= 1) p.answer_date_text(cancel_at == 1 ? std::nullopt : std::optional<QString>(date));
    if (cancel_at == 2) p.answer_double(std::nullopt);
    app->prepara_per_TTD();

    // Nothing may be left in the queue, which shows that the run got as far as the intended
    // dialog.
    QCOMPARE(p.pending(), std::size_t(0));
    // Only the input dialogs themselves may appear: giving up is neither an error nor a reason for
    // a warning.
    for (const auto& shown : p.shown())
        QVERIFY2(shown.kind == PromptKind::IntInput || shown.kind == PromptKind::DateTextInput ||
                     shown.kind == PromptKind::DoubleInput,
                 qPrintable(shown.title));
    QVERIFY(m_host->findChildren<TtdResultsWindow*>().isEmpty());
    QCOMPARE(cutoff_lines(app->chart_widget()->chart()), 0);
    // The same plot object means that a cancelled analysis did not even redraw the chart.
    QCOMPARE(app->chart_widget()->plot(), plot);
}

void CurvaAppTest::ttd_invalid_date() {
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    ScriptedPrompts& p = m_fixture->prompts;
    // 31 February has the right form but is no day of the calendar, so the check has to go beyond
    // the pattern of digits. All three answers are queued, and the test does not say whether the
    // error comes before or after the cycle dialog.
    answer_ttd_dialogs(p, 30, QStringLiteral("31-02-2024"), 28);
    app->prepara_per_TTD();

    const auto errors = p.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore Data"));
    QCOMPARE(errors[0].text, QStringLiteral("Formato data non valido."));
    QVERIFY(m_host->findChildren<TtdResultsWindow*>().isEmpty());
    QCOMPARE(cutoff_lines(app->chart_widget()->chart()), 0);
}

void CurvaAppTest::ttd_run_result_window_and_cutoff_line() {
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    // The suite's cycle length has to be set before the run, because the third dialog proposes it;
    // it is expected back as the text "28".
    suite_state().GLOBAL_GCICLO = 28;
    ScriptedPrompts& p = m_fixture->prompts;
    answer_ttd_dialogs(p, 30, QStringLiteral("31-12-2024"), 28);
    child<QPushButton>(m_host.get(), "curva_ttd")->click();

    // The three dialogs, in order, with their texts.
    const auto& shown = p.shown();
    QCOMPARE(shown.size(), std::size_t(3));
    QCOMPARE(shown[0].title, QStringLiteral("Gap TTD"));
    QCOMPARE(shown[0].text, QStringLiteral("Inserisci gapTTD in giorni:"));
    QVERIFY2(!shown[0].initial, "the gap has no proposed value: Return must not take 0");
    QCOMPARE(shown[1].kind, PromptKind::DateTextInput);
    QCOMPARE(shown[1].title, QStringLiteral("Chiusura analisi"));
    QCOMPARE(shown[1].text, QStringLiteral("Inserisci data chiusura GG-MM-AAAA:"));
    QCOMPARE(shown[2].title, QStringLiteral("Lunghezza ciclo"));
    QCOMPARE(shown[2].text, QStringLiteral("Inserisci lunghezza media ciclo in giorni:"));
    QCOMPARE(shown[2].initial, std::optional<QString>(QStringLiteral("28")));

    const auto windows = m_host->findChildren<TtdResultsWindow*>();
    QCOMPARE(windows.size(), 1);
    TtdResultsWindow* w = windows[0];
    QCOMPARE(w->windowTitle(), QStringLiteral("Risultati TTD"));
    QCOMPARE(w->size(), QSize(900, 700));
    QCOMPARE(child<QLabel>(w, "ttd_heading")->text(), QStringLiteral("Analisi percentuale a Tempo (gap=30)"));
    QVERIFY(child<QLabel>(w, "ttd_heading")->font().bold());
    QCOMPARE(child<QLabel>(w, "ttd_heading")->font().pointSize(), 16);

    QTableWidget* table = w->table();
    QCOMPARE(table->rowCount(), 8);
    QCOMPARE(table->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c) {
        headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(table->columnWidth(c), 120);
    }
    QCOMPARE(headers, (QStringList{"Mese", "Totale", "Chiusi", "Pct_Chiusi", "Pct_Aperti"}));
    // Reads a table row as text so that it can be compared in one go. Every cell must hold an
    // item, since the pointer is used unchecked.
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << table->item(r, c)->text();
        return cells;
    };
    // Follow-ups of 12.0, 11.5 and 9.9 months; all three stopped within three months.
    QCOMPARE(row(0), (QStringList{"3", "3", "3", "100.00%", "0.00%"}));
    QCOMPARE(row(1), (QStringList{"6", "3", "3", "100.00%", "0.00%"}));
    // A total of 0 shows that even P1, followed for 365 days from 01/01 to 31/12/2024, is not
    // counted at 12 months. With nobody to count, the percentages are fixed at 0 and 100 and no
    // division by zero shows up.
    QCOMPARE(row(2), (QStringList{"12", "0", "0", "0.00%", "100.00%"}));
    QCOMPARE(row(7), (QStringList{"72", "0", "0", "0.00%", "100.00%"}));
    // Only the months with patients are on the chart.
    const auto& closed = std::get<charts::LineSeries>(w->chart()->chart().series[0]);
    QCOMPARE(closed.x, (std::vector<double>{3, 6}));
    QCOMPARE(w->chart()->plot()->plotLayout()->rowCount(), 2);  // the title row above the plot

    // The cut-off date (31/12/2024 - 30 days) on the enrolment chart, in its left legend.
    const charts::Chart& c = app->chart_widget()->chart();
    QCOMPARE(cutoff_lines(c), 1);
    // The line is expected as the last series, that is, appended to a chart that is already drawn.
    // std::get throws if the last entry is of another type.
    const auto& line = std::get<charts::ReferenceLine>(c.series.back());
    QCOMPARE(line.value, charts::date_value(reading::millis_from_civil(2024, 12, 1)));
    QCOMPARE(app->chart_widget()->plot()->legend->itemCount(), 2);

    // A second run adds its own line and window; the next redraw removes every line.
    answer_ttd_dialogs(p, 0, QStringLiteral("01-06-2024"), 28.5);
    // This run has a gap of 0, which puts the line on the closing date itself, and a cycle length
    // that is not a whole number.
    app->prepara_per_TTD();
    QCOMPARE(m_host->findChildren<TtdResultsWindow*>().size(), 2);
    QCOMPARE(cutoff_lines(app->chart_widget()->chart()), 2);
    QCOMPARE(app->chart_widget()->plot()->legend->itemCount(), 3);
    m_fixture->prompts.answer_int(28);
    // The answer equals the threshold already in force, and the chart is still redrawn; that
    // redraw is what takes the two lines away.
    app->set_threshold();
    QCOMPARE(cutoff_lines(app->chart_widget()->chart()), 0);
    QCOMPARE(app->chart_widget()->plot()->legend->itemCount(), 1);
}

void CurvaAppTest::ttd_export_xkaplanm() {
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    ScriptedPrompts& p = m_fixture->prompts;
    answer_ttd_dialogs(p, 30, QStringLiteral("31-12-2024"), 28);
    app->prepara_per_TTD();
    // No patient is searched here: the close-up is around the first one.
    save_close_up(app, 0);

    // value(0) gives a null pointer for an empty list instead of reading past its end, and the
    // check after it stops the test before the pointer is used.
    TtdResultsWindow* w = m_host->findChildren<TtdResultsWindow*>().value(0);
    QVERIFY(w);
    QPushButton* export_button = child<QPushButton>(w, "ttd_export");
    QCOMPARE(export_button->text(), QStringLiteral("💾 Esporta Tabella xKaplanM"));

    // Cancel writes nothing.
    p.clear();
    p.answer_save_file(std::nullopt);
    export_button->click();
    // The save dialog must be the only prompt: after a cancel there is no offer to open the file
    // and no error.
    check_save_dialog(p, QStringLiteral("Excel"), QStringLiteral("*.xlsx"), QStringLiteral("xlsx"));

    // Saved, then opened on Yes.
    const QString path = m_dir.filePath(QStringLiteral("xkm.xlsx"));
    p.clear();
    p.answer_save_file(path);
    p.answer_question(true);
    export_button->click();
    const auto questions = p.shown_of(PromptKind::Question);
    QCOMPARE(questions.size(), std::size_t(1));
    QCOMPARE(questions[0].title, QStringLiteral("Successo"));
    QCOMPARE(questions[0].text,
             QStringLiteral(
                 "Tabella xKaplanM salvata con formattazione (Giallo + Bold).\n\nVuoi aprire il file?"));
    // The fixture records the paths that the tool asks the desktop to open, so the test can check
    // the request.
    QCOMPARE(m_fixture->desktop.opened_paths, (std::vector<QString>{path}));

    // The saved file is read back with the project's own reader, which checks the content on disk
    // and not just the message.
    const reading::SheetTable sheet = reading::read_workbook_sheets(path.toStdString()).at(0);
    QCOMPARE(sheet.name, std::string("xKaplanM"));
    QCOMPARE(sheet.table.column_names(), (std::vector<std::string>{"code", "dminT", "dmaxT", "diff_days",
                                                                   "dmaxTc", "durata_mesi", "fup", "xKM"}));
    QCOMPARE(sheet.table.row_count(), std::size_t(3));
    QCOMPARE(std::string(sheet.table.text(0, 0)), std::string("P1"));
    // From 01/01/2024 to 27/02/2024 are 57 days: 30 left in January and 27 in February.
    QCOMPARE(sheet.table.number(0, 3), 57.0);  // diff_days
    QCOMPARE(sheet.table.number(0, 7), 1.0);   // xKM
    // The column has to hold real date cells and not text that looks like a date.
    QCOMPARE(sheet.table.type(0, 4), reading::CellType::DateTime);
    QCOMPARE(sheet.table.millis(0, 4), reading::millis_from_civil(2024, 3, 26));  // dmaxTc = 27/02 + 28 days

    // No: nothing opened. A folder that does not exist: the error box, nothing opened.
    p.clear();
    p.answer_save_file(m_dir.filePath(QStringLiteral("xkm2.xlsx")));
    p.answer_question(false);
    export_button->click();
    // Clearing the prompts does not empty the list of opened paths, so the one entry is still that
    // of the first export.
    QCOMPARE(m_fixture->desktop.opened_paths.size(), std::size_t(1));
    p.clear();
    // The folder "manca" is not created by this test, so the write fails after the dialog has been
    // accepted.
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/xkm.xlsx")));
    export_button->click();
    const auto errors = p.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore Salvataggio"));
    QVERIFY2(errors[0].text.startsWith(QStringLiteral("Errore durante l'esportazione: ")),
             qPrintable(errors[0].text));
    QVERIFY(p.shown_of(PromptKind::Question).empty());
    QCOMPARE(m_fixture->desktop.opened_paths.size(), std::size_t(1));
}

void CurvaAppTest::html_export() {
    CurvaApp* app = open_tool();
    app->load_file_from_path(m_small);
    ScriptedPrompts& p = m_fixture->prompts;

    // Without the chart component: the error naming it, no dialog.
    suite_state().HTML_CHARTS_AVAILABLE = false;
    app->export_html_interactive();
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::Error);
    QCOMPARE(p.shown()[0].title, QStringLiteral("Errore"));
    QCOMPARE(p.shown()[0].text, QString::fromStdString(exports::html_charts_missing_message()));
    QVERIFY(p.shown()[0].text.contains(QStringLiteral("plotly")));

    // The flag in the suite state was switched off by hand above, while this call asks the export
    // code itself. The skip ends the test here, after the checks that need no chart bundle have
    // already run.
    if (!exports::html_charts_available()) QSKIP("the chart bundle is not installed (npm ci)");
    suite_state().HTML_CHARTS_AVAILABLE = true;
    const QString path = m_dir.filePath(QStringLiteral("curva.html"));
    p.clear();
    p.answer_save_file(std::nullopt);
    child<QPushButton>(m_host.get(), "curva_export_html")->click();
    check_save_dialog(p, QStringLiteral("HTML files"), QStringLiteral("*.html"), QStringLiteral("html"));
    // The prompts were answered with a cancel, so no page may be in the folder yet; the next step
    // writes it.
    QVERIFY(!QFile::exists(path));

    p.clear();
    p.answer_save_file(path);
    app->export_html_interactive();
    const auto infos = p.shown_of(PromptKind::Info);
    QCOMPARE(infos.size(), std::size_t(1));
    QCOMPARE(infos[0].title, QStringLiteral("Export Completo"));
    QCOMPARE(infos[0].text, QStringLiteral("File salvato correttamente:\n%1").arg(path));
    QFile page(path);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // Two visible texts are looked for in the raw bytes, enough to show that the page carries this
    // chart's content without fixing its layout.
    QVERIFY(html.contains("Curva Arruolamento Interattiva"));
    QVERIFY(html.contains("Ultima Somministrazione"));

    p.clear();
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/curva.html")));
    app->export_html_interactive();
    const auto errors = p.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore Export"));
    QVERIFY(errors[0].text.startsWith(QStringLiteral("Errore:\n")));
}

void CurvaAppTest::renders_3000_patients() {
    const QString path = m_dir.filePath(QStringLiteral("coorte.xlsx"));
    QVERIFY(write_cohort_workbook(path, 3000));
    // The theme is applied to the whole application, so the pictures show the colours of the real
    // window. The style sheet is emptied again at the end of the test.
    theme::apply_dashboard_theme(*qApp);
    CurvaApp* app = open_tool();
    m_host->resize(1400, 950);
    app->load_file_from_path(path);
    QVERIFY(m_fixture->prompts.shown().empty());
    // Codes in the cohort do not repeat, so each generated patient must appear once, including
    // those with a single delivery.
    QCOMPARE(app->curve()->patients.size(), std::size_t(3000));
    // Typed in lower case although the file has PZ11500. Only the presence of a hit is checked,
    // since the position depends on the random starting dates.
    app->search_entry()->setText(QStringLiteral("pz11500"));
    app->search_code();
    QCOMPARE(app->highlight().has_value(), true);

    ScriptedPrompts& p = m_fixture->prompts;
    // The cut-off falls on 01/05/2024, 60 days before the closing date.
    answer_ttd_dialogs(p, 60, QStringLiteral("30-06-2024"), 28);
    app->prepara_per_TTD();
    QVERIFY(p.shown_of(PromptKind::Error).empty());
    // One plottable per colour, not per segment.
    QVERIFY(app->chart_widget()->plot()->plottableCount() <= 26);

    QVERIFY(guitest::save_render(*m_host, QStringLiteral("curva.png")));
    // And a close-up around the searched patient.
    save_close_up(app, *app->highlight());

    TtdResultsWindow* w = m_host->findChildren<TtdResultsWindow*>().value(0);
    QVERIFY(w);
    // Below the TTD chart, the Kaplan-Meier chart of the same patients: the band, the 50 % line,
    // the curve, the censored marks, and the median line among its texts.
    QVERIFY(w->km_chart());
    const charts::Chart& km = w->km_chart()->chart();
    QVERIFY(std::holds_alternative<charts::BandSeries>(km.series.at(0)));
    // Each series of this chart is drawn as one plottable, so the two counts must be equal; a
    // series that was not drawn would show up here.
    QCOMPARE(w->km_chart()->plot()->plottableCount(), static_cast<int>(km.series.size()));
    QVERIFY(std::any_of(km.texts.begin(), km.texts.end(),
                        [](const charts::TextItem& t) { return t.text.rfind("Mediana TTD", 0) == 0; }));
    // Made taller before the picture is taken, to give room to the two charts that stand one below
    // the other.
    w->resize(1100, 1250);
    QVERIFY(guitest::save_render(*w, QStringLiteral("ttd.png")));
    qApp->setStyleSheet(QString());
}

// Provides main with a QApplication and runs the tests. The moc file is included after it because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(CurvaAppTest)
#include "curva_app_test.moc"
