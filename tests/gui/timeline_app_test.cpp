// The drug-timeline window driven through its controls with scripted prompts: opening from the
// dashboard with the labels typed there, loads (dialog, failures, cancel, single deliveries), the
// gap entry and the PDD switch, the search, label tables and their effect on the dashboard, the
// interactive page, the gap table, closing; and renderings of a realistic cohort for a person to
// look at.

#include "app/analyses/timeline_app.h"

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

#include "app/charts/chart_widget.h"
#include "app/shell/dashboard_window.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/toggle_switch.h"
#include "app/shell/tool_registry.h"
#include "core/analyses/timeline_chart.h"
#include "core/export/html_page.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::analyses::TimelineApp;
using orva::guitest::child;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;
using orva::guitest::tick_labels;
using orva::guitest::titles;

namespace {

using S = std::string;

// P1: drug 101 on 01/01 and 01/02/2024 (one period) and drug 202 on 15/01 (alone: to 12/02).
// P2: drug 101 on 01/03 and, 61 days later, on 01/05 (two periods, a dashed interval between).
// P3: drug 303 once, with a date written as text (day first).
bool write_small_workbook(const QString& path) {
    // With the default gap of 60 days these rows make 5 periods: P1 has one for 101 (31 days
    // apart) and one for 202, P2 has two (61 days apart), P3 has one. P2's first ID is text and
    // its second a number, yet both must count as drug 101. Many expected values below come from
    // these dates, so a change here moves them.
    return guitest::write_sheet(path, {"Code", "Drug ID", "DOS", "PDD"},
                                {
                                    {S("P1"), 101.0, Date{2024, 1, 1}, 10.0},
                                    {S("P1"), 101.0, Date{2024, 2, 1}, 20.0},
                                    {S("P1"), 202.0, Date{2024, 1, 15}, 5.0},
                                    {S("P2"), S("101"), Date{2024, 3, 1}, 10.0},
                                    {S("P2"), 101.0, Date{2024, 5, 1}, 10.0},
                                    {S("P3"), 303.0, S("05/06/2024"), std::monostate{}},
                                });
}

// `patients` patients over four years, each on one to three of six drugs (some switching), with
// deliveries about every 28 days, a few longer breaks and doses that change now and then.
bool write_cohort_workbook(const QString& path, int patients) {
    // The fixed seed repeats the same cohort on each run with one standard library; the
    // distribution's algorithm may differ between libraries. Adding or reordering a pick() changes
    // everything drawn after it.
    std::mt19937 random(20240315);
    // Both bounds are inclusive, so pick(0, 3) == 0 holds about one time in four.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const double doses[] = {40, 80, 100, 150, 200, 300};
    std::vector<Row> rows;
    const reading::Millis first = reading::millis_from_civil(2020, 1, 6);
    for (int p = 0; p < patients; ++p) {
        const std::string code = "PZ" + std::to_string(10000 + p);
        reading::Millis at = first + reading::Millis(pick(0, 4 * 365)) * reading::kMillisPerDay;
        const int courses = pick(1, 3);
        for (int c = 0; c < courses; ++c) {
            // The index selects both the dose and the ID, so its range has to match the six
            // entries of `doses`.
            const int drug = pick(0, 5);
            double dose = doses[drug] * (pick(0, 3) == 0 ? 0.5 : 1.0);
            reading::Millis day = at + reading::Millis(pick(0, 60)) * reading::kMillisPerDay;
            const int deliveries = pick(1, 14);
            for (int d = 0; d < deliveries; ++d) {
                const reading::CivilDate cd = reading::civil_from_millis(day);
                // IDs step by 111 from 1001: index 0 gives 1001, 1 gives 1112 and 5 gives 1556.
                // renders_a_cohort labels exactly these six.
                rows.push_back({code, double(1001 + drug * 111), Date{cd.year, cd.month, cd.day}, dose});
                int gap = pick(24, 32);
                // About one delivery in 13 is followed by a break of 64 to 152 days in all, longer
                // than the default gap of 60, which starts a new period.
                if (pick(0, 12) == 0) gap += pick(40, 120);
                // The raised dose stays for the rest of the course, so colouring by PDD has
                // changes to show.
                if (pick(0, 10) == 0) dose *= 1.5;
                day += reading::Millis(gap) * reading::kMillisPerDay;
            }
            // `day` already stands one interval past the last delivery. Going back up to 120 days
            // lets the next course begin before this one has ended.
            at = day - reading::Millis(pick(0, 120)) * reading::kMillisPerDay;  // the next course may overlap
        }
    }
    return guitest::write_sheet(path, {"code", "drug_id", "dos", "pdd"}, rows);
}

// Names come in the order the legend lays them out, so comparing the list checks the order too.
// Legend entries that don't stand for a plottable fail the cast and are left out.
QStringList legend_names(QCustomPlot* plot) {
    QStringList out;
    for (int i = 0; i < plot->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i)))
            out << item->plottable()->name();
    return out;
}

}  // namespace

class TimelineAppTest : public guitest::ToolWindowTest<TimelineApp> {
    Q_OBJECT
public:
    // A fixed window size, since some tests measure the geometry after layout.
    TimelineAppTest() : ToolWindowTest({1300, 850}) {}

private slots:
    void toolbar_row();
    void without_a_file();
    void load_draws_the_timeline();
    void load_through_the_dialog_and_cancel();
    void failed_and_empty_loads_leave_no_result();
    void cancelled_load_keeps_the_previous_chart();
    void single_delivery_rows_are_left_out_of_the_universal_file();
    void gap_entry_and_pdd_switch();
    void search_hit_miss_and_clear();
    void labels_from_the_dashboard_a_label_table_and_closing();
    void label_table_errors();
    void html_export();
    void gap_sensitivity_window();
    void renders_a_cohort();

private:
    void make_fixtures() override;

    QString m_small;
};

// The path is set on each call but the workbook is written once, as m_dir outlives the single test
// function.
void TimelineAppTest::make_fixtures() {
    m_small = m_dir.filePath(QStringLiteral("timeline.xlsx"));
    if (!QFile::exists(m_small)) QVERIFY(write_small_workbook(m_small));
}

void TimelineAppTest::toolbar_row() {
    open_tool();
    QCOMPARE(m_host->windowTitle(), QStringLiteral("Timeline Analisi"));
    QWidget* bar = child<QWidget>(m_host.get(), "timeline_toolbar");
    // Row by row (the files above, the drawing's settings below), left to right.
    QStringList texts;
    auto widgets = bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Widgets of one row can differ in height, so rows are told apart by not overlapping
    // vertically rather than by equal y. One spanning y 4 to 33 and one spanning 8 to 29 overlap,
    // and x decides. This needs rows that don't overlap each other.
    std::sort(widgets.begin(), widgets.end(), [](QWidget* a, QWidget* b) {
        if (a->geometry().bottom() < b->y()) return true;  // a's row is above b's
        if (b->geometry().bottom() < a->y()) return false;
        return a->x() < b->x();
    });
    // Entries are put in brackets, so an empty one still shows in the list as "[]". Widgets that
    // are neither button, label nor entry are skipped.
    for (QWidget* w : widgets) {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            texts << l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << QStringLiteral("[%1]").arg(e->text());
    }
    QCOMPARE(texts, (QStringList{"📂 Carica Excel", "🏷 Carica Mapping", "🌐 Salva HTML",
                                 "Nessun file caricato", "Cerca Code:", "[]", "🔍", "Gap Giorni:", "[60]",
                                 "Colora per PDD", "Aggiorna", "📊 Sensibilità Gap"}));
    QVERIFY(!child<QCheckBox>(bar, "timeline_pdd_switch")->isChecked());
    // The search entry is three times as wide as the gap entry, near enough.
    const int search = child<QLineEdit>(bar, "timeline_search_entry")->width();
    // The widths are compared as a ratio, with room for rounding and margins: a gap entry 60
    // pixels wide allows a search entry of 121 to 239.
    const int gap = child<QLineEdit>(bar, "timeline_gap_entry")->width();
    QVERIFY2(search > 2 * gap && search < 4 * gap, qPrintable(QStringLiteral("%1 %2").arg(search).arg(gap)));
}

// Four actions lead to two warnings. The first is the export's, so among the search, the redraw
// and the gap table just one speaks up; the others must do nothing, and none of them may crash
// without data.
void TimelineAppTest::without_a_file() {
    TimelineApp* app = open_tool();
    app->export_html_interactive();
    app->search_entry()->setText(QStringLiteral("P1"));
    app->search_code();
    app->process_and_plot();
    child<QPushButton>(m_host.get(), "timeline_gap_sensitivity")->click();
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(titles(m_fixture->prompts), (QStringList{"Attenzione", "Attenzione"}));
    QCOMPARE(shown[0].kind, PromptKind::Warning);
    QCOMPARE(shown[0].text, QStringLiteral("Nessun dato visualizzato da esportare."));
    QCOMPARE(shown[1].text, QStringLiteral("Nessun dato visualizzato."));
    QVERIFY(app->chart_widget()->chart().series.empty());
}

void TimelineAppTest::load_draws_the_timeline() {
    TimelineApp* app = open_tool();
    app->load_file_from_path(m_small);
    QVERIFY(m_fixture->prompts.shown().empty());  // no labels: no coverage check
    QCOMPARE(app->status_label()->text(), QStringLiteral("File: timeline.xlsx"));
    QCOMPARE(theme::colour_role(app->status_label()), shell::ColourRole::Success);

    const charts::Chart& c = app->chart_widget()->chart();
    // Columns follow each patient's first delivery: 1 January for P1, 1 March for P2 and 5 June
    // for P3.
    QCOMPARE(tick_labels(c), (std::vector<std::string>{"P1", "P2", "P3"}));
    QCustomPlot* plot = app->chart_widget()->plot();
    QCOMPARE(plot->xAxis->label(),
             QStringLiteral("Codice Paziente (ordinato per prima somministrazione assoluta)"));
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Data (Timeline)"));
    // The enrolment curve comes before the drugs. P2's ID written as text adds no second "101".
    QCOMPARE(legend_names(plot), (QStringList{"Curva di Arruolamento", "101", "202", "303"}));

    // The legend and its title stand under the plot area, centred.
    QCPAxisRect* rect = plot->axisRect();
    const QRect legend = plot->legend->outerRect();
    // Pixel y grows downwards, so a legend under the plot has the larger value.
    QVERIFY2(legend.top() > rect->bottom(),
             qPrintable(QStringLiteral("%1 %2").arg(legend.top()).arg(rect->bottom())));
    QVERIFY2(std::abs(legend.center().x() - rect->center().x()) <= 2, qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                                                     .arg(legend.left())
                                                                                     .arg(legend.width())
                                                                                     .arg(rect->left())
                                                                                     .arg(rect->width())));
    // Its title just above it.
    QCPTextElement* title = nullptr;
    for (auto* t : plot->findChildren<QCPTextElement*>())
        if (t->text() == QStringLiteral("Legenda")) title = t;
    QVERIFY(title && title->visible());
    // QRect::bottom() is the last row inside the rectangle. A title at y 500 and 20 high has
    // bottom 519, so with 1 added it meets a legend whose top is 520.
    QVERIFY(std::abs(title->outerRect().bottom() + 1 - legend.top()) <= 1);
    QVERIFY(std::abs(title->outerRect().center().x() - legend.center().x()) <= 2);
    QVERIFY(title->font().bold());
    // The plot area at 8 % .. 98 % of the width and 30 % .. 92 % of the height of the figure; the
    // date labels may need a little more room on the left.
    QVERIFY(rect->left() >= 0.08 * plot->width() - 2 && rect->left() <= 0.12 * plot->width());
    QVERIFY(std::abs(rect->right() - 0.98 * plot->width()) <= 2);
    // The figure's heights are measured from its foot but pixels from its top, so 30 % becomes
    // 0.70 and 92 % becomes 0.08. In a plot 800 high the area runs from y 64 to 560, give or take
    // 2.
    QVERIFY(std::abs(rect->bottom() - 0.70 * plot->height()) <= 2);
    QVERIFY(std::abs(rect->top() - 0.08 * plot->height()) <= 2);

    // Resting on P1 in mid-January: two periods side by side; 202 is on the right.
    gui::charts::ChartWidget* w = app->chart_widget();
    // The 20th lies inside both of P1's periods: drug 101 from 1 January to 1 February and drug
    // 202 from 15 January. P1 is column 0, so the offsets of 0.1 to either side pick one bar each.
    const double mid_jan = charts::date_value(reading::millis_from_civil(2024, 1, 20));
    // A delivery with none after it in its period is extended by 28 days: 15 January leads to 12
    // February. The period of drug 101 has two deliveries and ends at the second, without an
    // extension.
    QCOMPARE(
        w->hover_text_at(w->to_pixel(0.1, mid_jan)),
        QStringLiteral("Paziente: P1\nFarmaco: 202\nInizio: 15-01-2024\nFine: 12-02-2024 (Auto-Estensione)"));
    QCOMPARE(w->hover_text_at(w->to_pixel(-0.1, mid_jan)),
             QStringLiteral("Paziente: P1\nFarmaco: 101\nInizio: 01-01-2024\nFine: 01-02-2024"));
    // P2's break is the dashed grey line: it has no hover text.
    QCOMPARE(w->hover_text_at(w->to_pixel(1, charts::date_value(reading::millis_from_civil(2024, 4, 15)))),
             QString());
}

void TimelineAppTest::load_through_the_dialog_and_cancel() {
    TimelineApp* app = open_tool();
    // An empty answer stands for a cancelled dialog. Answers are queued before the action, because
    // the prompt is answered while load_file() runs.
    m_fixture->prompts.answer_open_file(std::nullopt);
    app->load_file();
    QVERIFY(!app->tool().loaded());
    m_fixture->prompts.answer_open_file(m_small);
    child<QPushButton>(m_host.get(), "timeline_load")->click();
    QVERIFY(app->tool().drawing());
    const auto opens = m_fixture->prompts.shown_of(PromptKind::OpenFile);
    // The cancelled dialog is recorded as well, so the one opened by the button is at index 1.
    QCOMPARE(opens.size(), std::size_t(2));
    QCOMPARE(opens[1].filters.size(), std::size_t(1));
    QCOMPARE(opens[1].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(opens[1].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));
    QVERIFY(m_fixture->prompts.mismatches().isEmpty());
}

void TimelineAppTest::failed_and_empty_loads_leave_no_result() {
    TimelineApp* app = open_tool();
    // html_export saves to this same path in the shared folder. It is declared later and so runs
    // later; nothing_to_export needs the path to be free here.
    const QString page = m_dir.filePath(QStringLiteral("timeline.html"));
    auto export_page = [&] { child<QPushButton>(m_host.get(), "timeline_export_html")->click(); };

    const QString no_columns = m_dir.filePath(QStringLiteral("colonne.xlsx"));
    QVERIFY(guitest::write_sheet(no_columns, {"Drug ID", "data"}, {{1.0, Date{2024, 1, 1}}}));
    // The name promises a workbook but the content is plain text, so the failure comes from
    // reading the file and not from its extension.
    const QString not_a_workbook = m_dir.filePath(QStringLiteral("testo.xlsx"));
    QVERIFY(guitest::write_file(not_a_workbook, "non sono un file excel"));
    const struct {
        QString path;
        QString text;  // whole, or the start when it ends in a line break
    } cases[] = {
        {no_columns, QStringLiteral("Pannello richiede le colonne: ['code', 'dos']")},
        {not_a_workbook, QStringLiteral("Errore nel caricamento:\n")},
        {m_dir.filePath(QStringLiteral("manca.xlsx")), QStringLiteral("Errore nel caricamento:\n")},
    };
    // A good file is loaded before each bad one, so the checks show that the earlier result is
    // dropped and not merely that none appears.
    for (const auto& c : cases) {
        app->load_file_from_path(m_small);
        QVERIFY(app->tool().drawing());
        // Cleared after the good load, leaving just the prompts of the failing one to count.
        m_fixture->prompts.clear();
        app->load_file_from_path(c.path);
        const auto errors = m_fixture->prompts.shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].title, QStringLiteral("Errore"));
        // What follows the line break is the reader's own message, which isn't fixed here; the
        // size check asks for some detail to be there.
        if (c.text.endsWith('\n'))
            QVERIFY2(errors[0].text.startsWith(c.text) && errors[0].text.size() > c.text.size(),
                     qPrintable(errors[0].text));
        else
            QCOMPARE(errors[0].text, c.text);
        // The window without a file: no chart, and the page export writes nothing.
        QVERIFY(!app->tool().loaded());
        QVERIFY(app->chart_widget()->chart().series.empty());
        QVERIFY(tick_labels(app->chart_widget()->chart()).empty());
        QCOMPARE(app->status_label()->text(), QStringLiteral("Nessun file caricato"));
        // This clears the prompts, so the error has to be examined before it.
        const QString wrong = guitest::nothing_to_export(
            m_fixture->prompts, export_page, page, QStringLiteral("Nessun dato visualizzato da esportare."));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A file without a valid row is loaded ("Dati vuoti") but draws nothing: the previous
    // file's chart goes, and so does its page.
    app->load_file_from_path(m_small);
    const QString empty = m_dir.filePath(QStringLiteral("vuoto.xlsx"));
    // "mai" can't be read as a date, so the file has its columns but no row to draw.
    QVERIFY(guitest::write_sheet(empty, {"code", "drug_id", "dos"}, {{S("A"), 1.0, S("mai")}}));
    m_fixture->prompts.clear();
    app->load_file_from_path(empty);
    // Unlike a failed load, this one keeps the file name in the status label even though there is
    // no drawing.
    QCOMPARE(titles(m_fixture->prompts), QStringList{QStringLiteral("Dati vuoti")});
    QCOMPARE(app->status_label()->text(), QStringLiteral("File: vuoto.xlsx"));
    QVERIFY(!app->tool().drawing());
    QVERIFY(tick_labels(app->chart_widget()->chart()).empty());
    const QString wrong = guitest::nothing_to_export(
        m_fixture->prompts, export_page, page, QStringLiteral("Nessun dato visualizzato da esportare."));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TimelineAppTest::cancelled_load_keeps_the_previous_chart() {
    TimelineApp* app = open_tool();
    app->load_file_from_path(m_small);
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    // The file must be big enough for the read to report its progress, since the probe takes hold
    // once half is done.
    QVERIFY(guitest::write_large_universal_file(big, 30000));
    // Created after the first load: a probe holds work once, and the small file could otherwise
    // use it up.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    m_fixture->prompts.clear();
    app->load_file_from_path(big);
    // Without this check the test could pass on a load that was never held or cancelled.
    QVERIFY(probe.acted());
    // Cancelling is the user's choice and brings no message.
    QVERIFY(m_fixture->prompts.shown().empty());
    QCOMPARE(tick_labels(app->chart_widget()->chart()), (std::vector<std::string>{"P1", "P2", "P3"}));
    QCOMPARE(app->status_label()->text(), QStringLiteral("File: timeline.xlsx"));
}

void TimelineAppTest::single_delivery_rows_are_left_out_of_the_universal_file() {
    const QString universal = m_dir.filePath(QStringLiteral("universale.xlsx"));
    QVERIFY(guitest::write_universal_file(universal));
    TimelineApp* app = open_tool();
    // This path marks the file as the dashboard's own, which is the one that the single-delivery
    // filter applies to.
    suite_state().LOADED_FILE_PATH = universal;
    app->load_file_from_path(universal);
    // P3: 10/10 and 20/12 are 71 days apart, two periods.
    QCOMPARE(app->tool().drawing()->periods.size(), std::size_t(5));
    suite_state().FILTER_SINGLE_DELIVERY = true;
    app->load_file_from_path(universal);
    // P3 keeps its delivery of 10/10 alone, so its two periods become one.
    QCOMPARE(app->tool().drawing()->periods.size(), std::size_t(4));  // the row marked YES is gone
    // Another file is read in full.
    const QString copy = m_dir.filePath(QStringLiteral("copia.xlsx"));
    // The copy has the same content under another path, with the filter still on. Reading 5
    // periods again shows that the path decides, not the content.
    QVERIFY(QFile::copy(universal, copy));
    app->load_file_from_path(copy);
    QCOMPARE(app->tool().drawing()->periods.size(), std::size_t(5));
}

void TimelineAppTest::gap_entry_and_pdd_switch() {
    TimelineApp* app = open_tool();
    app->load_file_from_path(m_small);
    QCOMPARE(app->tool().drawing()->periods.size(), std::size_t(5));

    // A gap of 61 joins P2's deliveries; the entry is read at "Aggiorna" (or Return in it).
    app->gap_entry()->setText(QStringLiteral("61"));
    child<QPushButton>(m_host.get(), "timeline_refresh")->click();
    QCOMPARE(app->tool().drawing()->gap, 61);
    QCOMPARE(app->tool().drawing()->periods.size(), std::size_t(4));
    app->gap_entry()->setText(QStringLiteral("dieci"));
    QTest::keyClick(app->gap_entry(), Qt::Key_Return);
    QCOMPARE(app->tool().drawing()->gap, 60);  // unreadable: 60, without a message
    QVERIFY(m_fixture->prompts.shown().empty());

    // The switch redraws by PDD: P1's drug 101 splits at the change from 10 to 20.
    QCustomPlot* before = app->chart_widget()->plot();
    auto* pdd = child<gui::shell::ToggleSwitch>(m_host.get(), "timeline_pdd_switch");
    pdd->click();
    QVERIFY(app->chart_widget()->plot() != before);
    QCOMPARE(app->tool().drawing()->mode, analyses::TimelineColorMode::Pdd);
    // The gap is back at 60, which gives 5 periods by drug. Splitting P1's 101 at its change of
    // PDD makes 6.
    QCOMPARE(app->tool().drawing()->periods.size(), std::size_t(6));
    // Values are in numeric order, as text would put "10.0" before "5.0". The delivery without a
    // PDD comes last as "N/D".
    QCOMPARE(legend_names(app->chart_widget()->plot()),
             (QStringList{"Curva di Arruolamento", "PDD: 5.0", "PDD: 10.0", "PDD: 20.0", "PDD: N/D"}));
    gui::charts::ChartWidget* w = app->chart_widget();
    // P3 is column 2, and 5 June plus 28 days is 3 July.
    QCOMPARE(w->hover_text_at(w->to_pixel(2, charts::date_value(reading::millis_from_civil(2024, 6, 10)))),
             QStringLiteral("Paziente: P3\nFarmaco: 303 (PDD: N/D)\nInizio: 05-06-2024\nFine: 03-07-2024 "
                            "(Auto-Estensione)"));
    pdd->click();
    QCOMPARE(app->tool().drawing()->mode, analyses::TimelineColorMode::Drug);
}

void TimelineAppTest::search_hit_miss_and_clear() {
    TimelineApp* app = open_tool();
    app->load_file_from_path(m_small);
    QLineEdit* entry = app->search_entry();

    // The search ignores case and surrounding spaces, so this finds P2 in column 1.
    entry->setText(QStringLiteral("  p2 "));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(app->tool().highlight(), std::optional<std::size_t>(1));
    const charts::Chart& hit = app->chart_widget()->chart();
    QCOMPARE(hit.arrows.size(), std::size_t(1));
    // The arrow points at the patient's column, and its x is the same index as the highlight.
    QCOMPARE(hit.arrows[0].to.x, 1.0);
    QVERIFY(hit.x.ticks[1].highlighted);
    QVERIFY(m_fixture->prompts.shown().empty());
    // The entry keeps the text as typed, spaces included, and selects it so that the next search
    // can be typed over it.
    QCOMPARE(entry->selectedText(), QStringLiteral("  p2 "));

    // A redraw keeps the highlight.
    child<QPushButton>(m_host.get(), "timeline_refresh")->click();
    QCOMPARE(app->chart_widget()->chart().arrows.size(), std::size_t(1));

    entry->setText(QStringLiteral(" ZZ9 "));
    child<QPushButton>(m_host.get(), "timeline_search")->click();
    const auto boxes = m_fixture->prompts.shown_of(PromptKind::Info);
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ricerca"));
    // The message quotes the code as it was compared, trimmed and in lower case, while the entry
    // still holds " ZZ9 ".
    QCOMPARE(boxes[0].text, QStringLiteral("Codice 'zz9' non trovato nella timeline."));
    // A miss removes the highlight left by the earlier hit.
    QCOMPARE(app->tool().highlight(), std::nullopt);
    QVERIFY(app->chart_widget()->chart().arrows.empty());
    QCOMPARE(entry->selectedText(), QStringLiteral(" ZZ9 "));

    // The miss has already cleared the highlight, so it is set again to give the empty search
    // something to clear.
    entry->setText(QStringLiteral("p3"));
    app->search_code();
    QCOMPARE(app->tool().highlight(), std::optional<std::size_t>(2));
    entry->setText(QString());
    app->search_code();
    QCOMPARE(app->tool().highlight(), std::nullopt);
    entry->setText(QStringLiteral("p1"));
    app->search_code();
    // Even loading the same file again drops the highlight, although P1 is still in it.
    app->load_file_from_path(m_small);
    QCOMPARE(app->tool().highlight(), std::nullopt);  // a load clears it
}

void TimelineAppTest::labels_from_the_dashboard_a_label_table_and_closing() {
    const QString universal = m_dir.filePath(QStringLiteral("universale.xlsx"));
    QVERIFY(guitest::write_universal_file(universal));
    const QString labels = m_dir.filePath(QStringLiteral("etichette.xlsx"));
    // The second ID is text and the third row has none. Both matter below: "9" must match the
    // file's number 9, and the row without an ID is still counted.
    QVERIFY(
        guitest::write_sheet(labels, {"Drug_ID", "Label"},
                             {{101.0, S("Humira")}, {S("9"), S("Nove")}, {std::monostate{}, S("senza id")}}));

    // Here the tool opens under a real dashboard and not in m_host, so it is looked up among the
    // dashboard's children.
    DashboardWindow dashboard;
    dashboard.show();
    m_fixture->prompts.answer_open_file(universal);
    dashboard.button(QStringLiteral("📂 Scegli File"))->click();
    // Drops the prompts of the dashboard's own load, so the next list starts with the tool's.
    m_fixture->prompts.clear();
    QLineEdit* ten = suite_state().DRUG_MAPPING_VARS.at("10");
    // Key events send the text through the entry's editing path, as typing would.
    QTest::keyClicks(ten, QStringLiteral("Dieci"));

    // The sidebar opens the tool on the universal file; the label typed on the dashboard is used.
    dashboard.button(QStringLiteral("🗓 Drug Timeline"))->click();
    auto* app = dashboard.findChild<TimelineApp*>();
    QVERIFY(app);
    QCOMPARE(app->window()->windowTitle(), QStringLiteral("Timeline Analisi"));
    // The universal file uses drugs 101, 9 and 10. Only 10 has a label so far, so the other two
    // are reported, and the chart is drawn all the same.
    QCOMPARE(titles(m_fixture->prompts), (QStringList{"Mapping Incompleto"}));
    QCOMPARE(m_fixture->prompts.shown()[0].text,
             QStringLiteral(
                 "Errore Mapping: I seguenti drug_id presenti nel file dati non hanno una corrispondenza "
                 "nel mapping caricato:\n\n101, 9"));
    QVERIFY(legend_names(app->chart_widget()->plot()).contains(QStringLiteral("Dieci")));

    // A label table: the boxes, the labels on the dashboard, the legend.
    m_fixture->prompts.clear();
    m_fixture->prompts.answer_open_file(labels);
    child<QPushButton>(app, "timeline_load_mapping")->click();
    QCOMPARE(m_fixture->prompts.shown()[0].title, QStringLiteral("Carica Tabella Mapping (drug_id, label)"));
    QCOMPARE(m_fixture->prompts.shown()[0].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));
    // No "Mapping Incompleto" follows this time: the table labels 101 and 9, and the label typed
    // for 10 is kept, so each drug has one.
    QCOMPARE(titles(m_fixture->prompts),
             (QStringList{"Carica Tabella Mapping (drug_id, label)", "Mapping Caricato"}));
    // All three rows are counted, the one without an ID too.
    QCOMPARE(m_fixture->prompts.shown()[1].text, QStringLiteral("Caricate 3 corrispondenze."));
    QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("101")->text(), QStringLiteral("Humira"));
    QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("9")->text(), QStringLiteral("Nove"));
    QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("10")->text(), QStringLiteral("Dieci"));
    // The drugs are now listed by label, where before they went by ID.
    QCOMPARE(legend_names(app->chart_widget()->plot()),
             (QStringList{"Curva di Arruolamento", "Dieci", "Humira", "Nove"}));

    // Closing the window empties the labels, the dashboard's too.
    app->on_close();
    // Deferred deletions wait for control to return to the event loop, which doesn't happen inside
    // a test function; sending them here destroys the window at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dashboard.findChild<TimelineApp*>());
    QVERIFY(suite_state().DRUG_ID_MAPPING.empty());
    QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("101")->text(), QString());
    QCOMPARE(suite_state().DRUG_MAPPING_VARS.at("10")->text(), QString());
}

// Three ways to end without labels: a table lacking a column, a file that doesn't exist and a
// cancelled dialog. The first two have different titles, and the last shows no error.
void TimelineAppTest::label_table_errors() {
    TimelineApp* app = open_tool();
    app->load_file_from_path(m_small);
    const QString wrong = m_dir.filePath(QStringLiteral("sbagliata.xlsx"));
    // "nome" stands where "label" is required; the ID column is correct, so the message is due to
    // the one missing name.
    QVERIFY(guitest::write_sheet(wrong, {"drug_id", "nome"}, {{101.0, S("Humira")}}));

    m_fixture->prompts.answer_open_file(wrong);
    app->load_mapping();
    auto errors = m_fixture->prompts.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore Mapping"));
    QCOMPARE(errors[0].text, QStringLiteral("La tabella deve contenere le colonne 'drug_id' e 'label'."));

    m_fixture->prompts.clear();
    m_fixture->prompts.answer_open_file(m_dir.filePath(QStringLiteral("manca.xlsx")));
    app->load_mapping();
    errors = m_fixture->prompts.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore"));
    QVERIFY(errors[0].text.startsWith(QStringLiteral("Impossibile caricare il mapping:\n")));

    m_fixture->prompts.clear();
    m_fixture->prompts.answer_open_file(std::nullopt);
    app->load_mapping();
    // The recorder counts the open dialog itself, so one entry means that no message followed it.
    QCOMPARE(m_fixture->prompts.shown().size(), std::size_t(1));  // the dialog only
    // Checked at the end, so it covers all three attempts.
    QVERIFY(suite_state().DRUG_ID_MAPPING.empty());
}

void TimelineAppTest::html_export() {
    TimelineApp* app = open_tool();
    app->load_file_from_path(m_small);
    ScriptedPrompts& p = m_fixture->prompts;

    // Switched off by hand, so the message can be tested on a machine that has the bundle. A file
    // is loaded first, or the warning about missing data would come instead.
    suite_state().HTML_CHARTS_AVAILABLE = false;
    app->export_html_interactive();
    // A single title shows that the export stops before it asks where to save.
    QCOMPARE(titles(p), (QStringList{"Errore"}));
    QCOMPARE(p.shown()[0].text, QString::fromStdString(exports::html_charts_missing_message()));
    // What follows needs the real bundle. The checks above have already run by the time the rest
    // is skipped.
    if (!exports::html_charts_available()) QSKIP("plotly bundle not installed");
    suite_state().HTML_CHARTS_AVAILABLE = true;

    p.clear();
    p.answer_save_file(std::nullopt);
    child<QPushButton>(m_host.get(), "timeline_export_html")->click();
    // A cancelled save shows its dialog and nothing more, neither success nor error.
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::SaveFile);
    QCOMPARE(p.shown()[0].filters[0].name, QStringLiteral("HTML files"));
    QCOMPARE(p.shown()[0].filters[0].patterns, QStringLiteral("*.html"));
    QCOMPARE(p.shown()[0].default_suffix, QStringLiteral("html"));

    const QString path = m_dir.filePath(QStringLiteral("timeline.html"));
    p.clear();
    p.answer_save_file(path);
    app->export_html_interactive();
    QCOMPARE(titles(p), (QStringList{"Salva HTML", "Export Completo"}));
    QCOMPARE(p.shown()[1].text, QStringLiteral("File salvato correttamente:\n") + path);
    QFile page(path);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    QVERIFY(html.contains("Timeline Interattiva dei Trattamenti"));
    // The page names the curve slightly differently from the window's legend, which has "Curva di
    // Arruolamento".
    QVERIFY(html.contains("Curva Arruolamento"));

    p.clear();
    // The folder "manca" doesn't exist, so the dialog is answered normally and the failure comes
    // when the file is written.
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/timeline.html")));
    app->export_html_interactive();
    QCOMPARE(titles(p), (QStringList{"Salva HTML", "Errore Export"}));
    QVERIFY(p.shown()[1].text.startsWith(QStringLiteral("Errore durante l'export HTML:\n")));
}

void TimelineAppTest::gap_sensitivity_window() {
    TimelineApp* app = open_tool();
    app->load_file_from_path(m_small);
    child<QPushButton>(m_host.get(), "timeline_gap_sensitivity")->click();
    QTableWidget* table = app->gap_table();
    QVERIFY(table);
    QCOMPARE(table->window()->windowTitle(), QStringLiteral("Sensibilità al Gap"));
    QStringList header;
    for (int c = 0; c < 4; ++c) header << table->horizontalHeaderItem(c)->text();
    QCOMPARE(header, (QStringList{"Farmaco", "Pazienti 30 gg", "Periodi 30 gg", "Mediana 30 gg"}));
    // One column for the drug, then patients, periods and median for each of four gaps: 1 + 4 × 3
    // = 13.
    QCOMPARE(table->columnCount(), 13);
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
        return cells;
    };
    // 101: P1 (31 days apart) and P2 (61 days apart).
    QCOMPARE(row(0), (QStringList{"101", "2", "4", "28", "2", "3", "28", "2", "2", "46", "2", "2", "46"}));
    // A single delivery is one period of 28 days whatever the gap.
    QCOMPARE(row(2), (QStringList{"303", "1", "1", "28", "1", "1", "28", "1", "1", "28", "1", "1", "28"}));
    QCOMPARE(table->rowCount(), 3);
}

void TimelineAppTest::renders_a_cohort() {
    const QString cohort = m_dir.filePath(QStringLiteral("coorte.xlsx"));
    QVERIFY(write_cohort_workbook(cohort, 1500));
    TimelineApp* app = open_tool();
    // Set before the load, with a label for each ID that write_cohort_workbook can produce, so the
    // coverage check finds nothing missing and no prompt appears.
    suite_state().DRUG_ID_MAPPING = {{"1001", "Adalimumab"},   {"1112", "Etanercept"},
                                     {"1223", "Infliximab"},   {"1334", "Golimumab"},
                                     {"1445", "Certolizumab"}, {"1556", "Ustekinumab"}};
    app->load_file_from_path(cohort);
    QVERIFY(app->tool().drawing());
    // Each patient has at least one course with at least one delivery, so none is lost.
    QCOMPARE(app->tool().drawing()->codes.size(), std::size_t(1500));
    QVERIFY(m_fixture->prompts.shown().empty());
    QApplication::processEvents();
    gui::charts::ChartWidget* chart = app->chart_widget();
    // save_png returns an empty optional on success.
    QVERIFY(chart->save_png(QStringLiteral(ORVA_BINARY_DIR "/timeline_full.png")) == std::nullopt);

    // A close-up around a searched patient, where every label, bar and the arrow can be read.
    app->search_entry()->setText(QStringLiteral("PZ10020"));
    app->search_code();
    // Columns are ordered by first delivery, so PZ10020 is not simply column 20; the search
    // supplies its position. The highlight is read without a check, so the code has to exist in
    // the cohort.
    const std::size_t at = *app->tool().highlight();
    const auto& d = *app->tool().drawing();
    chart->plot()->xAxis->setRange(double(at) - 12, double(at) + 12);
    // `first` is in milliseconds and the axis in seconds, with 86400 to a day: the view runs from
    // 90 days before the first delivery to 900 after it.
    chart->plot()->yAxis->setRange(double(d.first[at]) / 1000 - 90 * 86400,
                                   double(d.first[at]) / 1000 + 900 * 86400);
    chart->plot()->replot();
    QVERIFY(chart->save_png(QStringLiteral(ORVA_BINARY_DIR "/timeline_zoom.png")) == std::nullopt);

    // The switch rebuilds the plot and its ranges with it, so the close-up has to be set again
    // before the picture is saved.
    child<gui::shell::ToggleSwitch>(m_host.get(), "timeline_pdd_switch")->click();
    chart->plot()->xAxis->setRange(double(at) - 12, double(at) + 12);
    chart->plot()->yAxis->setRange(double(d.first[at]) / 1000 - 90 * 86400,
                                   double(d.first[at]) / 1000 + 900 * 86400);
    chart->plot()->replot();
    QVERIFY(chart->save_png(QStringLiteral(ORVA_BINARY_DIR "/timeline_pdd_zoom.png")) == std::nullopt);
}

// One TimelineAppTest object serves all the test functions, run in the order they are declared,
// which is why m_small and the files in m_dir carry over from one to the next.
QTEST_MAIN(TimelineAppTest)
#include "timeline_app_test.moc"
