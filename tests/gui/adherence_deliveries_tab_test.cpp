// The adherence window's "Dalle erogazioni" tab driven with scripted prompts: the offer on a file
// that holds the deliveries but no formula columns (yes and no), the options, the rejected rows,
// the workbook, a later load that leaves no figure of the previous file, and a rendering at
// 1280 x 720 for a person to look at.

#include "app/analyses/adherence_deliveries_tab.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app/analyses/adherence_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::analyses::AdherenceApp;
using orva::gui::analyses::AdherenceDeliveriesTab;
using orva::guitest::Cell;
using orva::guitest::child;
using orva::guitest::Date;
using orva::guitest::Row;

namespace {

using S = std::string;

// P1: drug 101 on 1 January and 31 January (30 days each); P2: drug 101 on 1 January (30 days)
// and a row whose mg is "n.d."; P3: drug 202 on 15 January (60 days).
bool write_deliveries(const QString& path) {
    // Days supplied are mg divided by pdd: 300 / 10 = 30 for P1 and P2, 1200 / 20 = 60 for P3. The
    // header takes sheet row 1, so the fourth data row, the one with "n.d.", is row 5 in the
    // messages the tests expect.
    return guitest::write_sheet(path, {"Code", "Drug ID", "DOS", "MG", "PDD"},
                                {{S("P1"), 101.0, Date{2024, 1, 1}, 300.0, 10.0},
                                 {S("P1"), 101.0, Date{2024, 1, 31}, 300.0, 10.0},
                                 {S("P2"), 101.0, Date{2024, 1, 1}, 300.0, 10.0},
                                 {S("P2"), 101.0, Date{2024, 2, 1}, S("n.d."), 10.0},
                                 {S("P3"), 202.0, Date{2024, 1, 15}, 1200.0, 20.0}});
}

}  // namespace

// Qt Test runs the private slots as separate cases. Each opens its own tool with open_tool(),
// queues the prompt answers it will need, drives the window and then reads back the log of prompts
// and the widgets, which are found by object name.
class AdherenceDeliveriesTabTest : public guitest::ToolWindowTest<AdherenceApp> {
    Q_OBJECT
public:
    AdherenceDeliveriesTabTest() : ToolWindowTest({1280, 720}) {}

private slots:
    void offer_on_a_file_with_the_deliveries_only();
    void declined_offer_keeps_the_formula_columns_error();
    void options_and_a_later_load();
    void workbook_export();
    void renders_at_1280_by_720();

private:
    // Prepares the one workbook that the cases share; the other files are written by the case that
    // needs them.
    void make_fixtures() override;

    // Full path of the shared workbook inside m_dir; set by make_fixtures(), so it is empty until
    // that has run.
    QString m_deliveries;
};

void AdherenceDeliveriesTabTest::make_fixtures() {
    m_deliveries = m_dir.filePath(QStringLiteral("erogazioni.xlsx"));
    // The existence check makes a repeated call harmless: the workbook is written once and then
    // reused. QVERIFY returns from this function when the write fails.
    if (!QFile::exists(m_deliveries)) QVERIFY(write_deliveries(m_deliveries));
}

void AdherenceDeliveriesTabTest::offer_on_a_file_with_the_deliveries_only() {
    AdherenceApp* app = open_tool();
    ScriptedPrompts& p = m_fixture->prompts;
    // The answer has to be queued before the load, because the offer is made while
    // load_file_from_path() runs.
    p.answer_question(true);
    app->load_file_from_path(m_deliveries);

    // The order matters: the question comes first, and the warning about rejected rows appears
    // only once the offer has been accepted and the deliveries have been read.
    QCOMPARE(guitest::titles(p), (QStringList{QStringLiteral("Aderenza dalle erogazioni"),
                                              QStringLiteral("Erogazioni escluse")}));
    const auto questions = p.shown_of(PromptKind::Question);
    QVERIFY2(questions[0].text.startsWith(QStringLiteral("Colonne mancanti: ['pwp', 'mpr', 'pdc', 'pdcc']\n\n"
                                                         "Il file contiene però le erogazioni")),
             qPrintable(questions[0].text));
    QVERIFY(questions[0].text.contains(QStringLiteral("mg / pdd")));
    // One bad row is counted and named by its sheet row, header included: the fourth data row
    // gives "riga 5".
    QCOMPARE(p.shown_of(PromptKind::Warning)[0].text,
             QStringLiteral("1 erogazioni non conteggiate per dati non validi:\nriga 5: mg non numerico"));

    // The tab is shown, with one row per unit and the rejected delivery.
    QCOMPARE(app->tabs()->currentWidget(), app->deliveries_tab());
    QCOMPARE(app->tabs()->tabText(1), QStringLiteral("Dalle erogazioni"));
    const auto* units = child<QTableView>(m_host.get(), "adherence_deliveries_units");
    // The rows are units, not deliveries: P1's two deliveries fold into one row. Its supply is 300
    // / 10 + 300 / 10 = 60.000 days, while P2 keeps 30.000 from its one valid row.
    QCOMPARE(guitest::column_texts(units, 0), (QStringList{"P1", "P2", "P3"}));
    QCOMPARE(guitest::column_texts(units, 1), (QStringList{"101", "101", "202"}));
    QCOMPARE(guitest::column_texts(units, 2), (QStringList{"2", "1", "1"}));
    QCOMPARE(guitest::column_texts(units, 3), (QStringList{"60.000", "30.000", "60.000"}));
    // P2 is the only "no": its second delivery was rejected, so its supply is not fully known even
    // though the first one counts.
    QCOMPARE(guitest::column_texts(units, 11), (QStringList{"sì", "no", "sì"}));
    // The headers are gathered into a list so that the check below looks for them by text and does
    // not depend on the column positions.
    const QStringList headers = [&] {
        QStringList h;
        for (int c = 0; c < units->model()->columnCount(); ++c)
            h << units->model()->headerData(c, Qt::Horizontal).toString();
        return h;
    }();
    for (const char* h : {"MPR", "PDC", "CMA", "CMOS eccedenza", "CSA medio"})
        QVERIFY2(headers.contains(QString::fromUtf8(h)), h);
    const auto* rejected = child<QTableView>(m_host.get(), "adherence_deliveries_rejected");
    // The table repeats sheet row 5 from the warning and keeps the mg cell as it was written, so
    // that the user can find and correct it in the source file.
    QCOMPARE(guitest::column_texts(rejected, 0), (QStringList{"5"}));
    QCOMPARE(guitest::column_texts(rejected, 3), (QStringList{"01/02/2024"}));
    QCOMPARE(guitest::column_texts(rejected, 4), (QStringList{"n.d."}));
    QCOMPARE(guitest::column_texts(rejected, 6), (QStringList{"mg non numerico"}));

    // The summary: P2 is incomplete and left out; P1 and P3 are covered 60 of 365 days.
    const QString summary = child<QLabel>(m_host.get(), "adherence_deliveries_summary")->text();
    // Three units are listed but only P1 and P3 are complete, and those two are the denominator of
    // the PDC line below. Their PDC is 60 / 365, about 0.16, so neither reaches 0.80.
    QVERIFY2(summary.contains(QStringLiteral("Unità: 3 (complete: 2")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Unità con PDC ≥ 0.80: 0 su 2 (0.0%)")), qPrintable(summary));
    QVERIFY(child<QLabel>(m_host.get(), "adherence_deliveries_note")
                ->text()
                .contains(QStringLiteral("mg / pdd")));
    // The formula columns' analysis has nothing.
    QVERIFY(!app->result().has_value());
}

void AdherenceDeliveriesTabTest::declined_offer_keeps_the_formula_columns_error() {
    AdherenceApp* app = open_tool();
    ScriptedPrompts& p = m_fixture->prompts;
    p.answer_question(false);
    app->load_file_from_path(m_deliveries);
    QCOMPARE(guitest::titles(p),
             (QStringList{QStringLiteral("Aderenza dalle erogazioni"), QStringLiteral("Errore")}));
    // A refusal leads to the plain error for missing columns, with the same column list that
    // opened the question.
    QVERIFY(p.shown_of(PromptKind::Error)[0].text.startsWith(
        QStringLiteral("Errore elaborazione file:\nColonne mancanti: ['pwp', 'mpr', 'pdc', 'pdcc']")));
    QVERIFY(!app->deliveries_tab()->result().has_value());

    // A file with neither the formula columns nor the deliveries gets no offer.
    const QString other = m_dir.filePath(QStringLiteral("altro.xlsx"));
    // Two of the delivery columns are there, but drug, mg and pdd are not, so no supply can be
    // worked out.
    QVERIFY(guitest::write_sheet(other, {"code", "dos"}, {{S("A"), Date{2024, 1, 1}}}));
    // Clearing the log leaves only the prompts of the second load for the comparison below.
    p.clear();
    app->load_file_from_path(other);
    QCOMPARE(guitest::titles(p), (QStringList{QStringLiteral("Errore")}));
}

void AdherenceDeliveriesTabTest::options_and_a_later_load() {
    AdherenceApp* app = open_tool();
    AdherenceDeliveriesTab* tab = app->deliveries_tab();
    ScriptedPrompts& p = m_fixture->prompts;

    // "Calcola" before any file.
    child<QPushButton>(m_host.get(), "adherence_deliveries_compute")->click();
    QCOMPARE(guitest::titles(p), (QStringList{QStringLiteral("Attenzione")}));

    // Declining the offer computes nothing, yet the tab still knows the file: the "Calcola" click
    // further down works on it without another load.
    p.answer_question(false);
    app->load_file_from_path(m_deliveries);
    // 45 days is longer than any unit can be followed up to 10 February, so the closing date and
    // not this limit decides the follow-up checked below.
    child<QSpinBox>(m_host.get(), "adherence_deliveries_follow_up")->setValue(45);
    child<QCheckBox>(m_host.get(), "adherence_deliveries_use_end")->setChecked(true);
    child<QDateEdit>(m_host.get(), "adherence_deliveries_end")->setDate(QDate(2024, 2, 10));
    child<QCheckBox>(m_host.get(), "adherence_deliveries_pool")->setChecked(true);
    p.clear();
    child<QPushButton>(m_host.get(), "adherence_deliveries_compute")->click();
    QVERIFY(tab->result().has_value());
    const analyses::DeliveryResult& r = *tab->result();
    QCOMPARE(r.options.follow_up, 45);
    QCOMPARE(r.options.end, std::optional<reading::Millis>(reading::millis_from_civil(2024, 2, 10)));
    QVERIFY(r.options.pool);
    // Pooling drops the drug from the unit, hence the empty drug_id. The count stays at three
    // because each patient has a single drug in this file.
    QCOMPARE(r.units.size(), std::size_t(3));
    QVERIFY(!r.units[0].drug_id.has_value());
    // Both end days count: 1 January to 10 February is 31 + 10 = 41 days.
    QCOMPARE(r.units[0].follow_up_days, std::optional<std::int64_t>(41));  // closed on 10 February
    // P3 starts later, on 15 January: 17 days of January plus 10 of February make 27.
    QCOMPARE(r.units[2].follow_up_days, std::optional<std::int64_t>(27));
    // The latest row is dated 1 February, before the closing date, so nothing falls after it; the
    // "n.d." row is counted as rejected and not here.
    QCOMPARE(r.deliveries.after_end, std::size_t(0));
    QCOMPARE(r.deliveries.rejected, std::size_t(1));

    // A closing date before the start is refused before anything is read.
    child<QCheckBox>(m_host.get(), "adherence_deliveries_use_start")->setChecked(true);
    // The closing date is still ticked at 10 February, so a start on 1 March turns the period
    // around.
    child<QDateEdit>(m_host.get(), "adherence_deliveries_start")->setDate(QDate(2024, 3, 1));
    p.clear();
    tab->compute();
    QCOMPARE(guitest::titles(p), (QStringList{QStringLiteral("Attenzione")}));
    QCOMPARE(tab->result()->options.follow_up, 45);  // the previous result stays

    // Another file: none of the previous figures stay beside its name.
    const QString other = m_dir.filePath(QStringLiteral("indici.xlsx"));
    // This file has the formula columns, so it loads with no offer and no message, and the
    // deliveries tab must empty itself.
    QVERIFY(
        guitest::write_sheet(other, {"code", "pwp", "mpr", "pdc", "pdcc"}, {{S("A"), 30.0, 1.0, 1.0, 1.0}}));
    p.clear();
    app->load_file_from_path(other);
    QVERIFY(p.shown().empty());
    QVERIFY(!tab->result().has_value());
    QCOMPARE(child<QTableView>(m_host.get(), "adherence_deliveries_units")->model()->rowCount(), 0);
    QCOMPARE(child<QLabel>(m_host.get(), "adherence_deliveries_source")->text(),
             QStringLiteral("File: indici.xlsx"));
    // "..." is the text of a summary with no result behind it.
    QCOMPARE(child<QLabel>(m_host.get(), "adherence_deliveries_summary")->text(), QStringLiteral("..."));
}

void AdherenceDeliveriesTabTest::workbook_export() {
    AdherenceApp* app = open_tool();
    ScriptedPrompts& p = m_fixture->prompts;
    // With no result there is nothing to save, so the message must come alone, without a file
    // dialog before it.
    app->deliveries_tab()->export_workbook();
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].text, QStringLiteral("Nessun dato da esportare."));

    p.clear();
    p.answer_question(true);
    app->load_file_from_path(m_deliveries);
    const QString path = m_dir.filePath(QStringLiteral("aderenza_erogazioni.xlsx"));
    // Drops the prompts of the load, so that the counts below cover the export alone.
    p.clear();
    p.answer_save_file(path);
    // The export asks whether to open the saved file; the answer is no, so the test starts no
    // outside program.
    p.answer_question(false);
    child<QPushButton>(m_host.get(), "adherence_deliveries_export")->click();
    const auto saves = p.shown_of(PromptKind::SaveFile);
    QCOMPARE(saves.size(), std::size_t(1));
    QCOMPARE(saves[0].filters[0].patterns, QStringLiteral("*.xlsx"));
    const auto questions = p.shown_of(PromptKind::Question);
    QCOMPARE(questions.size(), std::size_t(1));
    QCOMPARE(questions[0].text, QStringLiteral("File salvato: %1\n\nVuoi aprire il file?").arg(path));
    reading::ReadOptions every_sheet;
    // All the sheets are requested, since both the sheet count and the last sheet are checked.
    every_sheet.sheet = reading::SheetChoice::all();
    const std::vector<reading::SheetTable> sheets = read_workbook_sheets(path.toStdString(), every_sheet);
    QCOMPARE(sheets.size(), std::size_t(4));
    QCOMPARE(sheets[0].name, std::string("Aderenza"));
    // The first sheet has one row for each of the three units, and the last one holds the single
    // rejected delivery; the header is not part of row_count().
    QCOMPARE(sheets[0].table.row_count(), std::size_t(3));
    QCOMPARE(sheets[3].name, std::string("Scartate"));
    QCOMPARE(sheets[3].table.row_count(), std::size_t(1));

    // A workbook that cannot be written is reported; nothing is asked.
    p.clear();
    // The folder "manca" is never created, so the write must fail. The result computed earlier is
    // still there, which takes the export past its "nothing to export" message.
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/a.xlsx")));
    app->deliveries_tab()->export_workbook();
    QCOMPARE(guitest::titles(p).back(), QStringLiteral("Errore"));
    QVERIFY(p.shown_of(PromptKind::Question).empty());
}

void AdherenceDeliveriesTabTest::renders_at_1280_by_720() {
    theme::apply_dashboard_theme(*qApp);
    // 300 patients on one of two drugs, a cycle's supply at each delivery, refills a few days early
    // or late, now and then a delivery without its mg.
    std::mt19937 random(20270103);
    std::vector<Row> rows;
    for (int patient = 0; patient < 300; ++patient) {
        // Patients whose number is a multiple of 3 take drug 202, the others 101: 100 and 200 of
        // the 300.
        const double drug = patient % 3 ? 101.0 : 202.0;
        const double pdd = drug == 101.0 ? 150.0 : 40.0;
        int day = std::uniform_int_distribution<int>(0, 200)(random);
        const int habit = std::uniform_int_distribution<int>(-3, 12)(random);
        // n is drawn once, before the loop. The first day is at most 200, so each patient has at
        // least one row, and the limit of 700 keeps the dates within November 2024.
        for (int k = 0, n = std::uniform_int_distribution<int>(1, 14)(random); k < n && day < 700; ++k) {
            const QDate d = QDate(2023, 1, 1).addDays(day);
            // 28 days of supply: 4200 mg at a pdd of 150, 1120 mg at 40. About one row in 97 gets
            // the text instead, to fill the rejected table.
            const Cell mg = random() % 97 == 0 ? Cell(S("n.d.")) : Cell(28.0 * pdd);
            rows.push_back({S("PZ") + std::to_string(10000 + patient), drug,
                            Date{d.year(), d.month(), d.day()}, mg, pdd});
            // The gap to the next delivery runs from 28 - 3 - 4 = 21 to 28 + 12 + 6 = 46 days
            // against a supply of 28, which gives both overlaps and gaps.
            day += 28 + habit + std::uniform_int_distribution<int>(-4, 6)(random);
        }
    }
    const QString big = m_dir.filePath(QStringLiteral("erogazioni_coorte.xlsx"));
    QVERIFY(guitest::write_sheet(big, {"code", "drug_id", "dos", "mg", "pdd"}, rows));
    AdherenceApp* app = open_tool();
    m_fixture->prompts.answer_question(true);
    app->load_file_from_path(big);
    // Only the first title is checked, because whether a warning about rejected rows follows
    // depends on the random draws.
    QCOMPARE(guitest::titles(m_fixture->prompts).front(), QStringLiteral("Aderenza dalle erogazioni"));
    app->tabs()->setCurrentWidget(app->deliveries_tab());
    QVERIFY(app->deliveries_tab()->result().has_value());
    guitest::settle();
    // Every widget of the tab stays inside the window.
    const QRect window = m_host->rect();
    for (const QWidget* w : app->deliveries_tab()->findChildren<QWidget*>()) {
        // Widgets that are not shown have no meaningful place on the screen and are skipped.
        if (!w->isVisible()) continue;
        // The position is mapped into the host's own coordinates, the same system as
        // m_host->rect(), so that nested widgets compare correctly.
        const QRect r(w->mapTo(m_host.get(), QPoint(0, 0)), w->size());
        QVERIFY2(window.contains(r), qPrintable(w->objectName()));
    }
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("adherence_deliveries.png")));
    // qApp outlives this case, so a stylesheet left on it would also dress windows made
    // afterwards.
    qApp->setStyleSheet(QString());
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here, after the
// class.
QTEST_MAIN(AdherenceDeliveriesTabTest)
#include "adherence_deliveries_tab_test.moc"
