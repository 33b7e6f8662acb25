// The join aggregator window driven through its buttons with scripted prompts: loads (dialog,
// large file, advice, failure, cancel), the key drop-downs, "Applica Join" with its report window,
// the five sections and the export; and a rendering with realistic data for a person to look at.

#include "app/preparation/excel_aggregator_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <random>

#include "app/preparation/join_report_window.h"
#include "app/shell/dashboard_window.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/toggle_switch.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::preparation::ExcelAggregatorApp;
using orva::gui::preparation::JoinReportWindow;
using orva::guitest::child;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;

namespace {

using S = std::string;

// Table 1: ids 001, 2, 3; Table 2: ids 1, 2.0, 9 (so 3 and 9 have no partner).
bool write_table1(const QString& path) {
    // The ids are text, since a number could not keep the leading zeros of "001". S() makes each
    // literal a std::string cell.
    return guitest::write_sheet(path, {"id", "Note", "qty"},
                                {{S("001"), S("a"), 10.0}, {S("2"), S("b"), 2.5}, {S("3"), S("c"), 1.0}});
}
bool write_table2(const QString& path) {
    // The ids mix a number with text: 1.0 has to meet "001" and "2.0" has to meet "2" for the join
    // tests to hold. "Note" is also a column of Table 1, which forces a renamed column in the
    // join.
    return guitest::write_sheet(
        path, {"id", "Note", "rep"},
        {{1.0, S("n1"), S("A")}, {S("2.0"), S("n2"), S("B")}, {S("9"), S("n9"), S("Z")}});
}

// Reduces the recorded prompts to "kind:title" strings, such as "info:Caricato", so that one
// comparison checks their kind, number and order.
QStringList texts(const std::vector<ShownPrompt>& shown) {
    QStringList out;
    for (const auto& p : shown) out << prompt_kind_name(p.kind) + QStringLiteral(":") + p.title;
    return out;
}

QStringList toggle_labels(ExcelAggregatorApp* app, preparation::JoinSection section) {
    QStringList out;
    // The loop ends at the first null that toggle() returns, so it needs no column count; a
    // section with no toggles gives an empty list.
    for (std::size_t i = 0; auto* t = app->toggle(section, i); ++i) out << t->text();
    return out;
}

QStringList combo_items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

QStringList preview_row(QTableWidget* t, int row) {
    QStringList out;
    // A cell without an item reads "?", which keeps it apart from an item with empty text. The
    // join test relies on this when it expects "" for the columns of a row without a partner.
    for (int c = 0; c < t->columnCount(); ++c)
        out << (t->item(row, c) ? t->item(row, c)->text() : QStringLiteral("?"));
    return out;
}

// Dispensing records of `records` rows over `patients` patients, and a patient registry that
// misses some of them and holds a few others.
void write_realistic(const QString& records_path, const QString& registry_path, int records, int patients) {
    // The fixed seed gives the same data on each run with a given standard library. The engine's
    // sequence is laid down by the standard, but what the distributions make of it is not.
    std::mt19937 random(20240315);
    const char* drugs[] = {"PEMBROLIZUMAB", "NIVOLUMAB", "ATEZOLIZUMAB", "DURVALUMAB", "IPILIMUMAB"};
    const char* wards[] = {"Oncologia", "Ematologia", "Pneumologia", "Dermatologia"};
    std::vector<Row> rows;
    for (int i = 0; i < records; ++i) {
        const int p = std::uniform_int_distribution<int>(1, patients)(random);
        // The drug follows from the patient number, so a patient has the same drug in all of their
        // records: patient 7 gives 7 % 5 = 2, ATEZOLIZUMAB.
        const int drug = p % 5;
        // Stopping at 28 makes the day valid in every month.
        const int day = std::uniform_int_distribution<int>(1, 28)(random);
        const int month = std::uniform_int_distribution<int>(1, 12)(random);
        // Values in braces are evaluated left to right, so the draws for packs and cost come in a
        // fixed order. The cost is rounded to two decimals by scaling to hundredths and back.
        Row r{S("PZ" + std::to_string(100000 + p)), Date{2024, month, day}, S(drugs[drug]),
              double(std::uniform_int_distribution<int>(1, 4)(random)),
              std::round(std::uniform_real_distribution<double>(80, 4200)(random) * 100) / 100};
        // Index 3 is "Confezioni". It is left blank in row 0 and in each 97th row after it, which
        // makes 62 blanks among 6000 rows.
        if (i % 97 == 0) r[3] = std::monostate{};
        rows.push_back(r);
    }
    QVERIFY(guitest::write_sheet(
        records_path, {"Codice Paziente", "Data erogazione", "Farmaco", "Confezioni", "Costo €"}, rows));
    std::vector<Row> registry;
    // The six numbers past `patients` have no records, so the registry has keys without a partner
    // too. With 400 patients these are 401 to 406, and the skip below leaves out 17 others, from
    // 23 to 391.
    for (int p = 1; p <= patients + 6; ++p) {
        if (p % 23 == 0) continue;  // patients missing from the registry
        // The codes are written "pz" here and "PZ" in the records, so the two tables match only if
        // the join ignores case.
        registry.push_back({S("pz" + std::to_string(100000 + p)), S(wards[p % 4]),
                            S(p % 3 ? "Dr. Rossi" : "Dr.ssa Bianchi"),
                            Date{1940 + p % 50, 1 + p % 12, 1 + p % 27}});
    }
    QVERIFY(guitest::write_sheet(registry_path, {"codice", "Reparto", "Medico", "Data nascita"}, registry));
}

}  // namespace

// The tests share the base class's m_dir, m_fixture and m_host. Prompts never wait for a person:
// answers are queued on m_fixture->prompts before the action that asks, and what was shown is read
// back afterwards. It keeps growing until clear(), so a test clears it before checking a later
// step by position.
class ExcelAggregatorAppTest : public guitest::ToolWindowTest<ExcelAggregatorApp> {
    Q_OBJECT
private slots:
    void opens_from_the_sidebar();
    void starts_empty();
    void load_through_the_dialog_and_cancel();
    void table_one_fills_the_sections_and_the_preview();
    void table_two_first_offers_nothing_until_the_join();
    void advice_boxes_do_not_stop_the_load();
    void large_file_question();
    void failed_and_cancelled_loads_keep_the_previous_state();
    void join_with_mismatch_report();
    void perfect_join_and_missing_keys();
    void stale_key_gives_a_join_error();
    void export_asks_saves_and_opens();
    void export_warnings_and_cancelled_save();
    void renders_with_realistic_records();

private:
    void load(ExcelAggregatorApp* app, int n, const QString& path);

    void make_fixtures() override;

    QString m_t1, m_t2;
};

void ExcelAggregatorAppTest::make_fixtures() {
    m_t1 = m_dir.filePath(QStringLiteral("uno.xlsx"));
    m_t2 = m_dir.filePath(QStringLiteral("due.xlsx"));
    // Each file is written only if it is not there yet, so calling this again for the same
    // directory reuses it. A test must therefore not alter m_t1 or m_t2; one that needs a damaged
    // or different workbook makes its own.
    if (!QFile::exists(m_t1)) QVERIFY(write_table1(m_t1));
    if (!QFile::exists(m_t2)) QVERIFY(write_table2(m_t2));
}

// Loads through the button and its dialog.
void ExcelAggregatorAppTest::load(ExcelAggregatorApp* app, int n, const QString& path) {
    // The answer has to be queued first, because click() runs the whole handler, dialog included,
    // before it returns. Any `n` other than 1 presses the Table 2 button.
    m_fixture->prompts.answer_open_file(path);
    child<QPushButton>(app, n == 1 ? "aggregator_load1" : "aggregator_load2")->click();
}

void ExcelAggregatorAppTest::opens_from_the_sidebar() {
    QVERIFY(tool_registered(QStringLiteral("ExcelAggregatorApp")));
    DashboardWindow dashboard;
    dashboard.show();
    QPushButton* b = dashboard.button(QStringLiteral("📊 Aggregatore Avanzato (V1)"));
    QVERIFY(b && b->isEnabled());
    b->click();
    QWidget* host = nullptr;
    // The host window is found by its "appClass" property among all top-level widgets, as the
    // dashboard's button hands back no pointer to it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property("appClass").toString() == QStringLiteral("ExcelAggregatorApp")) host = w;
    QVERIFY(host);
    QCOMPARE(host->windowTitle(), QStringLiteral("Excel Aggregator Pro"));
    QCOMPARE(host->windowModality(), Qt::ApplicationModal);
    QVERIFY(host->findChild<ExcelAggregatorApp*>());
    QVERIFY(m_fixture->prompts.shown().empty());  // nothing is asked: it needs no universal file
    host->close();
}

void ExcelAggregatorAppTest::starts_empty() {
    ExcelAggregatorApp* app = open_tool();
    QCOMPARE(child<QLabel>(app, "aggregator_title")->text(), QStringLiteral("📊 Excel Aggregator Pro"));
    QCOMPARE(child<QPushButton>(app, "aggregator_load1")->text(), QStringLiteral("📁 Tabella 1 (Main)"));
    QCOMPARE(child<QPushButton>(app, "aggregator_load2")->text(), QStringLiteral("📁 Tabella 2 (Opz.)"));
    QCOMPARE(child<QLabel>(app, "aggregator_file_label")->text(), QStringLiteral("Nessun file caricato"));
    QVERIFY(child<QLabel>(app, "aggregator_file_label")->font().italic());
    QVERIFY(!child<QGroupBox>(app, "aggregator_join")->isVisible());
    QVERIFY(!child<QScrollArea>(app, "aggregator_sections")->isVisible());
    QVERIFY(!child<QPushButton>(app, "aggregator_export")->isEnabled());
    QCOMPARE(app->preview_table()->columnCount(), 0);
    // Later tests count on this start: one click on the maximum box switches it off, and one on
    // the minimum box switches it on.
    QVERIFY(app->maximum_box()->isChecked());
    QVERIFY(!app->minimum_box()->isChecked());
    QStringList titles;
    // The object names count from 1, while the JoinSection values cast from integers in a later
    // test count from 0.
    for (int k = 1; k <= 5; ++k)
        titles << app->findChild<QGroupBox*>(QStringLiteral("aggregator_section%1").arg(k))->title();
    QCOMPARE(titles, (QStringList{"1. Raggruppa per (Chiavi)", "2. Estremi (Max/Min) su", "3. Somma su",
                                  "4. Conta Valori Unici su", "5. Dettaglio Valori Multipli (>1) su"}));
    // "Applica Join" without tables does nothing.
    app->apply_join();
    QVERIFY(m_fixture->prompts.shown().empty());
}

void ExcelAggregatorAppTest::load_through_the_dialog_and_cancel() {
    ExcelAggregatorApp* app = open_tool();
    // nullopt stands for a dialog closed without a choice. The single prompt expected below shows
    // that cancelling brings neither an error nor a success box.
    m_fixture->prompts.answer_open_file(std::nullopt);
    child<QPushButton>(app, "aggregator_load2")->click();
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].title, QStringLiteral("Seleziona Tabella 2 (Excel)"));
    QCOMPARE(shown[0].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(shown[0].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));
    QVERIFY(!app->session().table(2));
    QVERIFY(!child<QGroupBox>(app, "aggregator_join")->isVisible());
}

void ExcelAggregatorAppTest::table_one_fills_the_sections_and_the_preview() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, m_t1);
    QCOMPARE(texts(m_fixture->prompts.shown()),
             (QStringList{"open_file:Seleziona Tabella 1 (Excel)", "info:Caricato"}));
    QCOMPARE(m_fixture->prompts.shown()[1].text, QStringLiteral("Tabella 1 caricata con successo!"));
    QLabel* label = child<QLabel>(app, "aggregator_file_label");
    QCOMPARE(label->text(), QStringLiteral("T1: uno.xlsx"));
    QCOMPARE(theme::colour_role(label), shell::ColourRole::Info);
    QVERIFY(child<QScrollArea>(app, "aggregator_sections")->isVisible());
    QVERIFY(child<QPushButton>(app, "aggregator_export")->isEnabled());
    // With one table loaded no join is needed, so all five sections offer its columns at once.
    for (int k = 0; k < 5; ++k)
        QCOMPARE(toggle_labels(app, preparation::JoinSection(k)), (QStringList{"id", "Note", "qty"}));

    QTableWidget* p = app->preview_table();
    QCOMPARE(p->columnCount(), 3);
    QCOMPARE(p->rowCount(), 3);
    QCOMPARE(p->horizontalHeaderItem(0)->text(), QStringLiteral("id"));
    // "001" keeps its zeros because it was read as text, and a whole number loses its decimals:
    // 10.0 shows as "10" but 2.5 as "2.5".
    QCOMPARE(preview_row(p, 0), (QStringList{"001", "a", "10"}));
    QCOMPARE(preview_row(p, 1), (QStringList{"2", "b", "2.5"}));
    QCOMPARE(p->columnWidth(0), 120);
    QCOMPARE(p->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(p->horizontalHeader()->minimumSectionSize(), 80);

    // A toggle switched on goes into the selection; a new load of Table 1 switches it off.
    app->toggle(preparation::JoinSection::Sum, 2)->click();
    QCOMPARE(app->session().selection().sum, (std::vector<std::string>{"qty"}));
    // The minimum box is ticked before the reload to show the difference: the column toggles are
    // reset by a new Table 1, while the maximum and minimum choice is kept.
    app->minimum_box()->click();
    load(app, 1, m_t1);
    QVERIFY(!app->toggle(preparation::JoinSection::Sum, 2)->isChecked());
    QVERIFY(app->session().selection().sum.empty());
    QVERIFY(app->minimum_box()->isChecked());
}

void ExcelAggregatorAppTest::table_two_first_offers_nothing_until_the_join() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 2, m_t2);
    QCOMPARE(child<QLabel>(app, "aggregator_file_label")->text(), QStringLiteral("T1: --- | T2: due.xlsx"));
    QVERIFY(child<QGroupBox>(app, "aggregator_join")->isVisible());
    // The key boxes are filled from their own tables, so the first stays empty while Table 1 is
    // absent.
    QCOMPARE(combo_items(app->key_combo(1)), QStringList());
    QCOMPARE(combo_items(app->key_combo(2)), (QStringList{"id", "Note", "rep"}));
    QVERIFY(!child<QScrollArea>(app, "aggregator_sections")->isVisible());
    QCOMPARE(app->preview_table()->columnCount(), 0);
    QVERIFY(!child<QPushButton>(app, "aggregator_export")->isEnabled());
    // "Applica Join" without Table 1 does nothing.
    m_fixture->prompts.clear();
    child<QPushButton>(app, "aggregator_apply_join")->click();
    QVERIFY(m_fixture->prompts.shown().empty());

    load(app, 1, m_t1);
    QCOMPARE(combo_items(app->key_combo(1)), (QStringList{"id", "Note", "qty"}));
    QVERIFY(child<QScrollArea>(app, "aggregator_sections")->isVisible());
    // With two tables loaded the sections are visible but empty, since the columns to offer are
    // those of the joined table, which does not exist yet.
    QVERIFY(toggle_labels(app, preparation::JoinSection::Group).isEmpty());
    QCOMPARE(app->preview_table()->rowCount(), 3);  // Table 1
}

void ExcelAggregatorAppTest::advice_boxes_do_not_stop_the_load() {
    const QString odd = m_dir.filePath(QStringLiteral("strano.xlsx"));
    // Each oddity sets off one piece of advice. The header "2024" and the blank one are suspicious
    // names, and the first column mixes a number with text. The blank header sits at zero-based
    // column 3, hence "Unnamed: 3".
    QVERIFY(guitest::write_sheet(odd, {"2024", "nome", "x", ""},
                                 {{1.0, S("a"), 1.0, S("q")}, {S("t"), {}, 2.0, {}}}));
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, odd);
    const auto& shown = m_fixture->prompts.shown();
    // The order matters: header warning, type analysis, then the success box, which shows that the
    // advice did not end the load.
    QCOMPARE(texts(shown),
             (QStringList{"open_file:Seleziona Tabella 1 (Excel)", "warning:Intestazioni Invalide",
                          "info:Analisi Dati T1", "info:Caricato"}));
    QVERIFY(shown[1].text.contains(QStringLiteral("Colonne sospette:\n• 2024\n• Unnamed: 3\n\n")));
    QVERIFY(shown[2].text.contains(QStringLiteral("• 2024: Tipi misti rilevati (int, str)")));
    QCOMPARE(toggle_labels(app, preparation::JoinSection::Group),
             (QStringList{"2024", "nome", "x", "Unnamed: 3"}));
}

void ExcelAggregatorAppTest::large_file_question() {
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    // A copy is stretched so that the shared m_t1 stays readable for the other tests.
    QVERIFY(QFile::copy(m_t1, big));
    // 50 * 1048576 + 1 is one byte over 50 MB, and the question still rounds it to "50.0 MB".
    std::filesystem::resize_file(big.toStdString(), 50ULL * 1048576 + 1);  // not a workbook any more
    ExcelAggregatorApp* app = open_tool();
    m_fixture->prompts.answer_open_file(big);
    // Both answers are queued before the click, since the file dialog and the question come up
    // within the same click().
    m_fixture->prompts.answer_question(false);
    child<QPushButton>(app, "aggregator_load1")->click();
    QCOMPARE(texts(m_fixture->prompts.shown()),
             (QStringList{"open_file:Seleziona Tabella 1 (Excel)", "question:File Voluminoso"}));
    QCOMPARE(m_fixture->prompts.shown()[1].text,
             QStringLiteral(
                 "Il file è molto grande (50.0 MB). Il caricamento potrebbe richiedere tempo. Continuare?"));
    QVERIFY(!app->session().table(1));

    // Yes: the load goes on (and this file then fails as any broken file does).
    m_fixture->prompts.clear();
    // The dialog answer is queued again because the first click has used up the earlier one.
    m_fixture->prompts.answer_open_file(big);
    m_fixture->prompts.answer_question(true);
    child<QPushButton>(app, "aggregator_load1")->click();
    QCOMPARE(texts(m_fixture->prompts.shown()),
             (QStringList{"open_file:Seleziona Tabella 1 (Excel)", "question:File Voluminoso",
                          "error:Errore Caricamento"}));
}

void ExcelAggregatorAppTest::failed_and_cancelled_loads_keep_the_previous_state() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, m_t1);
    m_fixture->prompts.clear();
    // No file of this name is ever created, so the failure comes from reading, after the dialog
    // has returned a path.
    const QString missing = m_dir.filePath(QStringLiteral("manca.xlsx"));
    load(app, 1, missing);
    const auto errors = m_fixture->prompts.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore Caricamento"));
    QVERIFY(errors[0].text.startsWith(QStringLiteral("Impossibile caricare il file: ")));
    QCOMPARE(child<QLabel>(app, "aggregator_file_label")->text(), QStringLiteral("T1: uno.xlsx"));
    QCOMPARE(app->session().table(1)->table.row_count(), std::size_t(3));

    const QString big = m_dir.filePath(QStringLiteral("lungo.xlsx"));
    // The file has to be large enough for the load to be still running when the probe presses
    // "Annulla".
    QVERIFY(guitest::write_large_universal_file(big, 30000));
    // The probe must exist before the load starts, because load_file_from_path() does not return
    // until the load has ended or been cancelled.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    m_fixture->prompts.clear();
    // Called directly and not through the button, so no open_file prompt is recorded and the list
    // of prompts can be expected to be empty.
    app->load_file_from_path(1, big);
    // Makes sure the cancel was really pressed. Without it, a load that ended early could be taken
    // for a cancelled one.
    QVERIFY(probe.acted());
    QVERIFY(m_fixture->prompts.shown().empty());  // a cancel is not an error
    QCOMPARE(child<QLabel>(app, "aggregator_file_label")->text(), QStringLiteral("T1: uno.xlsx"));
    QCOMPARE(app->session().table(1)->table.row_count(), std::size_t(3));
    QCOMPARE(toggle_labels(app, preparation::JoinSection::Detail), (QStringList{"id", "Note", "qty"}));
}

void ExcelAggregatorAppTest::join_with_mismatch_report() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, m_t1);
    load(app, 2, m_t2);
    app->key_combo(1)->setCurrentIndex(0);
    app->key_combo(2)->setCurrentIndex(0);
    m_fixture->prompts.clear();
    child<QPushButton>(app, "aggregator_apply_join")->click();
    QVERIFY(m_fixture->prompts.shown().empty());  // the report is a window, not a box
    // Table 1's columns come first, then Table 2's. The clashing "Note" becomes "Note_T2", and the
    // key, named "id" in both tables, appears once.
    QCOMPARE(toggle_labels(app, preparation::JoinSection::Extremes),
             (QStringList{"id", "Note", "qty", "Note_T2", "rep"}));
    // The joined key is shown in its normalised form, so "001" has become "1". Id 3 has no partner
    // but keeps its row, with the columns from Table 2 blank.
    QCOMPARE(preview_row(app->preview_table(), 0), (QStringList{"1", "a", "10", "n1", "A"}));
    QCOMPARE(preview_row(app->preview_table(), 2), (QStringList{"3", "c", "1", "", ""}));

    auto* report = m_host->findChild<JoinReportWindow*>();
    QVERIFY(report);
    QVERIFY(report->isVisible());
    QCOMPARE(report->windowTitle(), QStringLiteral("⚠️ Analisi Corrispondenze Join"));
    QCOMPARE(report->windowModality(), Qt::WindowModal);
    QCOMPARE(report->size(), QSize(950, 700));
    // List 0 holds the keys found only in Table 1 and list 1 those found only in Table 2: 1 and 2
    // match, 3 and 9 are left over.
    QCOMPARE(report->list(0)->toPlainText(), QStringLiteral("• 3"));
    QCOMPARE(report->list(1)->toPlainText(), QStringLiteral("• 9"));
    QStringList labels;
    // All label texts are gathered and searched, so the check does not depend on where the window
    // places them.
    for (auto* l : report->findChildren<QLabel*>()) labels << l->text();
    for (const char* expected :
         {"📊 RIEPILOGO CORRISPONDENZE JOIN", "T1: 3 univoci / 3 righe", "T2: 3 univoci / 3 righe",
          "Match T1 in T2", "Solo T1", "Solo T2", "⚠️ RILEVATE DISCREPANZE NELLE CHIAVI DI COLLEGAMENTO",
          "Presenti solo in TABELLA 1", "Codici in 'id' non trovati in Tabella 2",
          "Presenti solo in TABELLA 2", "Totale: 1"})
        QVERIFY2(labels.contains(QString::fromUtf8(expected)), expected);
    QCOMPARE(report->close_button()->text(), QStringLiteral("Ho capito, procedi"));
    // A QPointer turns null when its object is destroyed. The wait after the click runs the event
    // loop, since the window may be deleted only some time after it closes.
    QPointer<JoinReportWindow> gone(report);
    report->close_button()->click();
    QTRY_VERIFY(gone.isNull());

    // Applying again clears every toggle.
    app->toggle(preparation::JoinSection::Group, 0)->click();
    child<QPushButton>(app, "aggregator_apply_join")->click();
    QVERIFY(!app->toggle(preparation::JoinSection::Group, 0)->isChecked());
    // The second apply has opened a report of its own, as the keys still do not match fully.
    for (auto* w : m_host->findChildren<JoinReportWindow*>()) w->close();
}

void ExcelAggregatorAppTest::perfect_join_and_missing_keys() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, m_t1);
    load(app, 2, m_t2);
    m_fixture->prompts.clear();
    child<QPushButton>(app, "aggregator_apply_join")->click();
    // The key boxes start with nothing chosen, so applying straight after the two loads asks for
    // the keys and goes no further.
    QCOMPARE(texts(m_fixture->prompts.shown()), (QStringList{"warning:Attenzione"}));
    QCOMPARE(m_fixture->prompts.shown()[0].text, QStringLiteral("Seleziona entrambe le chiavi per il join."));

    const QString same = m_dir.filePath(QStringLiteral("stessi.xlsx"));
    // Neither "00123" nor "abc" occurs in `rep`, so this join matches nothing. It still counts as
    // a mismatch to report, not as an error.
    QVERIFY(guitest::write_sheet(same, {"cod", "v"}, {{S("00123"), 1.0}, {S("abc"), 2.0}}));
    load(app, 1, same);
    app->key_combo(1)->setCurrentIndex(0);
    app->key_combo(2)->setCurrentIndex(2);  // rep: A, B, Z
    m_fixture->prompts.clear();
    child<QPushButton>(app, "aggregator_apply_join")->click();
    QVERIFY(m_host->findChild<JoinReportWindow*>());
    for (auto* w : m_host->findChildren<JoinReportWindow*>()) w->close();

    const QString partners = m_dir.filePath(QStringLiteral("partner.xlsx"));
    // The number 123 meets "00123" once the zeros are dropped, and "ABC" and "abc" count as one
    // key. Three rows therefore give two distinct keys, both matched: 2 (100%), and no report
    // window.
    QVERIFY(guitest::write_sheet(partners, {"code"}, {{123.0}, {S("ABC")}, {S("abc")}}));
    load(app, 2, partners);
    // The new Table 2 has no "rep" column, so the key chosen earlier no longer fits and has to be
    // set again.
    app->key_combo(2)->setCurrentIndex(0);
    m_fixture->prompts.clear();
    child<QPushButton>(app, "aggregator_apply_join")->click();
    QCOMPARE(texts(m_fixture->prompts.shown()), (QStringList{"info:Join Applicato"}));
    QVERIFY(
        m_fixture->prompts.shown()[0].text.endsWith(QStringLiteral("• Corrispondenze trovate: 2 (100%)")));
    // Keys with different names are both kept, unlike the shared "id" of the mismatch test.
    QCOMPARE(toggle_labels(app, preparation::JoinSection::Sum), (QStringList{"cod", "v", "code"}));
}

void ExcelAggregatorAppTest::stale_key_gives_a_join_error() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, m_t1);
    load(app, 2, m_t2);
    app->key_combo(1)->setCurrentIndex(2);  // qty
    app->key_combo(2)->setCurrentIndex(0);
    const QString other = m_dir.filePath(QStringLiteral("altro.xlsx"));
    // The new Table 1 has no "qty", the column chosen as key just before.
    QVERIFY(guitest::write_sheet(other, {"id", "peso"}, {{S("1"), 3.0}}));
    load(app, 1, other);
    QCOMPARE(app->session().key(1), std::string("qty"));  // still chosen
    // The box has no such item to select, so its index is -1 and the old key appears as
    // placeholder text. The session still holds "qty", and that is what the join will use.
    QCOMPARE(app->key_combo(1)->currentIndex(), -1);
    QCOMPARE(app->key_combo(1)->placeholderText(), QStringLiteral("qty"));
    m_fixture->prompts.clear();
    child<QPushButton>(app, "aggregator_apply_join")->click();
    const auto& shown = m_fixture->prompts.shown();
    // The key is stale but not empty, so the "Seleziona entrambe le chiavi" check lets it through
    // and the join itself fails.
    QCOMPARE(texts(shown), (QStringList{"error:Errore Join"}));
    QVERIFY(shown[0].text.startsWith(QStringLiteral("Errore durante il collegamento: ")));
    // The offered columns stay those of the first Table 1, as they were before the failure.
    QCOMPARE(toggle_labels(app, preparation::JoinSection::Group), (QStringList{"id", "Note", "qty"}));
}

void ExcelAggregatorAppTest::export_asks_saves_and_opens() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, m_t1);
    load(app, 2, m_t2);
    app->key_combo(1)->setCurrentIndex(0);
    app->key_combo(2)->setCurrentIndex(0);
    child<QPushButton>(app, "aggregator_apply_join")->click();
    for (auto* w : m_host->findChildren<JoinReportWindow*>()) w->close();
    // Toggle indexes follow the joined columns id, Note, qty, Note_T2, rep, so 4 is `rep`. Toggles
    // may be set only after the join, which rebuilds the list and clears them.
    app->toggle(preparation::JoinSection::Group, 4)->click();   // rep
    app->toggle(preparation::JoinSection::Sum, 2)->click();     // qty
    app->toggle(preparation::JoinSection::Detail, 0)->click();  // id

    const QString out = m_dir.filePath(QStringLiteral("consolidato.xlsx"));
    ScriptedPrompts& p = m_fixture->prompts;
    p.clear();
    p.answer_question(false);  // "Join Incompleto": only the matched rows
    p.answer_save_file(out);
    p.answer_question(true);  // open it
    child<QPushButton>(app, "aggregator_export")->click();
    QCOMPARE(texts(p.shown()), (QStringList{"question:Join Incompleto", "save_file:Salva file consolidato",
                                            "question:Successo"}));
    QCOMPARE(p.shown()[1].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(p.shown()[1].filters[0].patterns, QStringLiteral("*.xlsx"));
    QCOMPARE(p.shown()[1].default_suffix, QStringLiteral("xlsx"));
    QCOMPARE(p.shown()[2].text,
             QStringLiteral("File salvato e allineato al centro in:\n%1\n\nVuoi aprire il file?").arg(out));
    // The fixture's desktop records the path it was asked to open, so the test can check it
    // without starting another program.
    QCOMPARE(m_fixture->desktop.opened_paths, (std::vector<QString>{out}));

    const reading::Table t = orva::reading::read_workbook_table(out.toStdString());
    // The group column keeps its name and the sum adds "_SOMMA". A detail column gives two
    // outputs, the count of distinct values and their list.
    QCOMPARE(t.column_names(),
             (std::vector<std::string>{"rep", "qty_SOMMA", "id_CONTEGGIO_VALORI", "id_ELENCO_VALORI"}));
    // Group A holds id 1 with quantity 10 and group B holds id 2. Answering yes to the first
    // question would have kept id 3 as well, which has no `rep`.
    QCOMPARE(t.row_count(), std::size_t(2));  // the unmatched id 3 left out
    QCOMPARE(cell_text(t, 0, 0), std::string("A"));
    QCOMPARE(t.number(0, 1), 10.0);
    QCOMPARE(cell_text(t, 1, 3), std::string("2"));
}

void ExcelAggregatorAppTest::export_warnings_and_cancelled_save() {
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, m_t1);
    ScriptedPrompts& p = m_fixture->prompts;
    p.clear();
    // With nothing selected at all, the missing group field is what gets reported.
    child<QPushButton>(app, "aggregator_export")->click();
    QCOMPARE(texts(p.shown()), (QStringList{"warning:Attenzione"}));
    QCOMPARE(p.shown()[0].text, QStringLiteral("Seleziona almeno un campo per il raggruppamento."));

    app->toggle(preparation::JoinSection::Group, 1)->click();
    app->toggle(preparation::JoinSection::Extremes, 2)->click();
    // The maximum box starts ticked, so this click leaves both boxes off. A column chosen under
    // extremes then yields nothing and does not count as an operation.
    app->maximum_box()->click();  // extremes with neither box ticked: no operation
    p.clear();
    child<QPushButton>(app, "aggregator_export")->click();
    QCOMPARE(p.shown()[0].text, QStringLiteral("Seleziona almeno un'operazione su uno o più campi."));

    app->minimum_box()->click();
    // Loading Table 2 switches the earlier toggles off, which is why the group column is clicked
    // again below; were it still on, that click would remove it.
    load(app, 2, m_t2);  // two tables, no keys chosen
    app->toggle(preparation::JoinSection::Group, 1)->click();
    app->toggle(preparation::JoinSection::Sum, 2)->click();
    p.clear();
    child<QPushButton>(app, "aggregator_export")->click();
    QCOMPARE(p.shown()[0].text,
             QStringLiteral("Devi configurare ed applicare il Join se hai caricato due tabelle."));

    // Keys chosen, "Applica Join" never pressed: the export joins anyway; a cancelled save
    // writes nothing and shows nothing more.
    app->key_combo(1)->setCurrentIndex(0);
    // Choosing the keys leaves the toggles as they are. The column selections made above are still
    // in force for the two exports that follow.
    app->key_combo(2)->setCurrentIndex(0);
    p.clear();
    p.answer_question(true);
    p.answer_save_file(std::nullopt);
    child<QPushButton>(app, "aggregator_export")->click();
    QCOMPARE(texts(p.shown()), (QStringList{"question:Join Incompleto", "save_file:Salva file consolidato"}));
    QCOMPARE(QFileInfo(m_dir.filePath(QStringLiteral("consolidato_uno.xlsx"))).exists(), false);

    // A target that cannot be written: "Errore".
    p.clear();
    // The question about unmatched rows comes up again on every export, so it needs a fresh answer
    // each time.
    p.answer_question(true);
    // The folder "manca" does not exist, so the path is accepted by the dialog and the failure
    // appears only when the file is written.
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/x.xlsx")));
    child<QPushButton>(app, "aggregator_export")->click();
    QCOMPARE(texts(p.shown()),
             (QStringList{"question:Join Incompleto", "save_file:Salva file consolidato", "error:Errore"}));
    QVERIFY(p.shown()[2].text.startsWith(QStringLiteral("Errore durante l'elaborazione: ")));
}

void ExcelAggregatorAppTest::renders_with_realistic_records() {
    const QString records = m_dir.filePath(QStringLiteral("erogazioni_2024.xlsx"));
    const QString registry = m_dir.filePath(QStringLiteral("anagrafica_pazienti.xlsx"));
    write_realistic(records, registry, 6000, 400);
    // This styles the whole application and not just one window, so the last line of the test
    // clears the style sheet again.
    theme::apply_dashboard_theme(*qApp);
    ExcelAggregatorApp* app = open_tool();
    load(app, 1, records);
    load(app, 2, registry);
    app->key_combo(1)->setCurrentIndex(0);
    app->key_combo(2)->setCurrentIndex(0);
    child<QPushButton>(app, "aggregator_apply_join")->click();
    // The report is sure to open, because the registry holds patients without any record.
    auto* report = m_host->findChild<JoinReportWindow*>();
    QVERIFY(report);
    // The check is only that the picture was saved; nothing compares its contents.
    QVERIFY(guitest::save_render(*report, QStringLiteral("aggregator_report.png")));
    report->close();

    // Joined columns 0 to 4 come from the records and 5 is the registry's own key, "codice", kept
    // because its name differs. The toggles thus group by the two keys, take the extremes of the
    // date (1), sum the cost (4), and count and list the drug (2).
    app->toggle(preparation::JoinSection::Group, 0)->click();
    app->toggle(preparation::JoinSection::Group, 5)->click();
    app->toggle(preparation::JoinSection::Extremes, 1)->click();
    app->toggle(preparation::JoinSection::Sum, 4)->click();
    app->toggle(preparation::JoinSection::Distinct, 2)->click();
    app->toggle(preparation::JoinSection::Detail, 2)->click();
    app->minimum_box()->click();
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("aggregator.png")));
    qApp->setStyleSheet(QString());
}

// Creates the QApplication and runs the tests. The .moc include must follow, as the test class
// with Q_OBJECT is declared in this file.
QTEST_MAIN(ExcelAggregatorAppTest)
#include "excel_aggregator_app_test.moc"
