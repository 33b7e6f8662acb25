// The ADR protocol window driven through its controls with scripted prompts: opening from the
// sidebar, loads with the progress panel, missing columns, an empty list, a cancelled load, the
// debounced filters and the switch, removals, reset, the exports; a rendering with a realistic
// list, and a 5,000-row PDF whose first and last pages are rendered for a person to look at.

#include "app/pharmacovigilance/pv_protocol.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/toggle_switch.h"
#include "app/shell/tool_registry.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::pv::ExcelProcessorPTApp;
using orva::guitest::child;
using orva::guitest::column_texts;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;

namespace {

using S = std::string;

// The eight columns in the order the rows below fill them. missing_columns_and_empty_list() takes
// out positions 3 and 8 of this order, so a moved or added name also shifts what that test removes
// and the message it expects.
const std::vector<std::string> kHeader = {"Codice RNF", "Data inserimento", "Tipo segnalazione", "Età",
                                          "Sesso",      "Reazione avversa", "Farmaco",           "Decesso"};

// A report list with its headers in row 6.
bool write_protocol(const QString& path, const std::vector<Row>& reports,
                    std::vector<std::string> header = kHeader) {
    // Four lines of preamble with two blank ones among them. The heading line given to
    // write_sheet() takes row 1 and these take rows 2 to 5, which puts the column names in row 6,
    // the row that the window's file label and messages quote. Adding a line here breaks those
    // texts.
    std::vector<Row> rows = {{S("Rete Nazionale di Farmacovigilanza")}, {}, {S("Periodo"), S("2024")}, {}};
    Row h;
    for (auto& name : header) h.push_back(name);
    rows.push_back(h);
    rows.insert(rows.end(), reports.begin(), reports.end());
    return guitest::write_sheet(path, {"Elenco schede"}, rows);
}

// Three reports that open out into six rows, one per line of the reaction cell: three for R1, one
// for R2 and two for R3. Most expected values in the tests come from this table. R2's date is a
// real date cell while the others are text, "(G)" occurs once, and aspirin is suspect in R1 but
// concomitant in R2.
const std::vector<Row> kReports = {
    {S("R1"), S("05/03/2024"), S("Spontanea"), 67.0, S("M"), S("Nausea (G) 01/02/2024\nVomito\nCefalea"),
     S("(S) ASPIRINA\n(C) PARACETAMOLO"), S("No")},
    {S("R2"), Date{2024, 3, 10}, S("Spontanea"), 45.0, S("F"), S("Rash"), S("(C) ASPIRINA"), S("No")},
    {S("R3"), S("11/03/2024"), S("Studio"), 30.0, S("F"), S("Tosse\nFebbre 03/2024"), S("(S) IBUPROFENE"),
     S("No")},
};

// `reports` realistic reports of 1 to 5 reactions and 1 to 4 drugs.
std::vector<Row> realistic_reports(int reports, unsigned seed) {
    // The picks below use the literal bounds 15, 9 and 3 for these three tables, so a table that
    // changes length needs its bound changed too.
    static const char* kReactions[] = {"Nausea",
                                       "Cefalea",
                                       "Orticaria",
                                       "Vomito",
                                       "Prurito",
                                       "Diarrea",
                                       "Rash cutaneo",
                                       "Dispnea",
                                       "Ipotensione",
                                       "Febbre",
                                       "Astenia",
                                       "Shock anafilattico",
                                       "Edema della glottide",
                                       "Eritema",
                                       "Tachicardia"};
    static const char* kDrugs[] = {"AMOXICILLINA", "ACIDO ACETILSALICILICO", "PARACETAMOLO",  "IBUPROFENE",
                                   "CEFTRIAXONE",  "ATORVASTATINA",          "PEMBROLIZUMAB", "METFORMINA",
                                   "WARFARIN"};
    static const char* kTypes[] = {"Spontanea", "Letteratura", "Studio osservazionale"};
    // A fixed seed gives the same list on every run with the same standard library. The engine's
    // numbers are set by the standard but the distribution's are not, so another library can build
    // a different list from the same seed.
    std::mt19937 random(seed);
    // Gives 0 to n - 1 with both ends included, so pick(n) can index a table of n entries
    // directly.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Row> rows;
    for (int i = 0; i < reports; ++i) {
        std::string reactions, drugs;
        // One to five reactions average three per report, so 1700 reports come to about 5100 rows
        // once each reaction has its own row.
        const int nr = 1 + pick(5), nd = 1 + pick(4);
        for (int k = 0; k < nr; ++k) {
            reactions += std::string(kReactions[pick(15)]) + (pick(5) == 0 ? " (G)" : "");
            // About one reaction in three carries a date. The day runs from 10 to 27 and the month
            // from 1 to 9 behind a fixed zero, so both always have two digits and the date exists
            // in every month.
            if (pick(3) == 0)
                reactions +=
                    " " + std::to_string(10 + pick(18)) + "/0" + std::to_string(1 + pick(9)) + "/2024";
            reactions += "\n";
        }
        // The first drug is always suspect, so no report has concomitant drugs only. The later
        // ones are suspect or concomitant with equal chance.
        for (int k = 0; k < nd; ++k)
            drugs += std::string(k == 0 || pick(2) ? "(S) " : "(C) ") + kDrugs[pick(9)] + "\n";
        char code[32];
        // Steps of 7 keep the codes distinct and rising: 200000, 200007, 200014. Equal codes would
        // make two reports look like one.
        std::snprintf(code, sizeof code, "%06d", 200000 + i * 7);
        // Days stop at 28 so that the date is valid in February as well. Ages run from 18 to 87,
        // and about one report in forty is marked as a death.
        rows.push_back({S(code), Date{2024, 1 + pick(12), 1 + pick(28)}, S(kTypes[pick(3)]),
                        double(18 + pick(70)), S(pick(2) ? "F" : "M"), reactions, drugs,
                        S(pick(40) == 0 ? "Sì" : "No")});
    }
    return rows;
}

// Reads the whole statistics line as displayed, so the tests compare the text a user sees and not
// the counts behind it.
QString statistics(QObject* app) {
    return child<QLabel>(app, "protocol_statistics")->text();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. The base class supplies the
// scratch directory, the scripted prompts and the host window that the tests use. Each test opens
// its own window through open_tool() and reads results from the widgets, mostly found by object
// name, so renaming a widget in the window breaks the lookups here.
class PvProtocolTest : public guitest::ToolWindowTest<ExcelProcessorPTApp> {
    Q_OBJECT
private slots:
    void opens_from_the_sidebar();
    void controls_and_nothing_loaded();
    void load_expands_and_hides_the_progress();
    void missing_columns_and_empty_list();
    void cancelled_load_keeps_the_previous_list();
    void filters_wait_and_combine();
    void double_click_removes_one_row();
    void exports_and_their_messages();
    void headings_keep_their_look_when_a_row_is_selected();
    void renders_a_realistic_list_and_a_long_pdf();

private:
    ExcelProcessorPTApp* open_tool();

    // Writes the shared three-report workbook, which the tests then only read.
    void make_fixtures() override;

    // Path of the workbook made from kReports, the usual starting point of a test.
    QString m_file;
};

void PvProtocolTest::make_fixtures() {
    m_file = m_dir.filePath(QStringLiteral("pt.xlsx"));
    // The file is written only when it is not there yet, so calling this again reuses the first
    // copy.
    if (!QFile::exists(m_file)) QVERIFY(write_protocol(m_file, kReports));
}

// Hides the base method of the same name to add one pass of the event loop.
// double_click_removes_one_row() turns a cell into screen coordinates and needs the layout done by
// then.
ExcelProcessorPTApp* PvProtocolTest::open_tool() {
    auto* app = ToolWindowTest::open_tool();
    QApplication::processEvents();  // lay the window out, so rows have their places for clicks
    return app;
}

void PvProtocolTest::opens_from_the_sidebar() {
    QVERIFY(tool_registered(QStringLiteral("ExcelProcessorPTApp")));
    guitest::DashboardRoot root;
    QWidget* host =
        open_app(QStringLiteral("ExcelProcessorPTApp"), QStringLiteral("Farmacovigilanza - Protocollo PT"));
    QVERIFY(host);
    // The title comes from the tool itself and differs from the sidebar caption passed to
    // open_app() above.
    QCOMPARE(host->windowTitle(), QStringLiteral("Excel Data Processor PT - v0.1"));
    QCOMPARE(host->size(), QSize(1400, 800));
    // Opening the tool must not ask or report anything.
    QVERIFY(m_fixture->prompts.shown().empty());
}

void PvProtocolTest::controls_and_nothing_loaded() {
    ExcelProcessorPTApp* app = open_tool();
    // The lists are compared whole, so an extra, missing or reordered button or group box fails as
    // much as a changed caption.
    QStringList buttons;
    for (auto* b : app->findChildren<QPushButton*>()) buttons << b->text();
    QCOMPARE(buttons, (QStringList{"Carica File PT (Excel/CSV)", "Resetta", "Esporta Excel", "Esporta PDF",
                                   "Esporta HTML"}));
    QStringList frames;
    for (auto* g : app->findChildren<QGroupBox*>()) frames << g->title();
    QCOMPARE(frames, (QStringList{"Ricerca e Filtri", "Esportazione"}));
    QCOMPARE(app->concomitant_switch()->text(), QStringLiteral("Rimuovi concomitanti (C)"));
    QVERIFY(!app->concomitant_switch()->isChecked());
    QCOMPARE(statistics(app),
             QStringLiteral("Reazioni: 0 | Schede: 0 | Gravi: 0 | Inserimento: - | Reazione: -"));
    QVERIFY(!app->progress_panel()->isVisible());
    QStringList labels;
    for (auto* l : app->findChildren<QLabel*>()) labels << l->text();
    for (const char* caption : {"Filtro Globale:", "RNF:", "Reazione:", "Farmaco 1:", "Farmaco 2:",
                                "Analisi Segnalazioni PT", "Nessun file caricato"})
        QVERIFY2(labels.contains(QString::fromUtf8(caption)), caption);

    // With no list loaded, text in a filter must not schedule a search.
    app->field(0)->setText(QStringLiteral("nausea"));
    QVERIFY(!app->search_pending());
    for (const char* button : {"protocol_export_xlsx", "protocol_export_pdf", "protocol_export_html"}) {
        // The helper clicks the button, with a path it could have written to, and returns a
        // description of what went wrong. An empty string means the export was refused as
        // expected.
        const QString wrong = guitest::nothing_to_export(
            m_fixture->prompts, [&] { child<QPushButton>(app, button)->click(); },
            m_dir.filePath(QStringLiteral("uscita")));
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromLatin1(button) + QStringLiteral(": ") + wrong));
    }
}

void PvProtocolTest::load_expands_and_hides_the_progress() {
    ExcelProcessorPTApp* app = open_tool();
    ScriptedPrompts& p = m_fixture->prompts;
    // The answer has to be queued before load_file() asks for it, because the scripted prompts
    // stand in for the real dialog.
    p.answer_open_file(m_file);
    app->load_file();
    QCOMPARE(p.shown()[0].title, QStringLiteral("Seleziona file PT"));
    QCOMPARE(p.shown()[0].filters[0].name, QStringLiteral("Excel/CSV files"));
    QCOMPARE(p.shown()[0].filters[0].patterns, QStringLiteral("*.xlsx *.xls *.csv"));
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(child<QLabel>(app, "protocol_file_label")->text(),
             QStringLiteral("File: ") + m_file + QStringLiteral(" (Intestazioni riga 6, Reazioni espanse)"));
    QTableView* view = app->table_view();
    QCOMPARE(view->model()->rowCount(), 6);
    QCOMPARE(view->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("farmaco"));
    // The first column numbers the reactions within their report and starts again at 00: R1 gives
    // 00, 01, 02, R2 gives 00, R3 gives 00, 01.
    QCOMPARE(column_texts(view, 0), (QStringList{"00", "01", "02", "00", "00", "01"}));
    // The serious mark is taken out of the reaction text and shown again with the red dot, while
    // the date that followed it in the cell is left out of this column.
    QCOMPARE(column_texts(view, 7).first(), QStringLiteral("Nausea 🔴 (G)"));
    // Row 3 is R2, whose date was a date cell. It must read in the same day/month/year form as the
    // dates stored as text.
    QCOMPARE(column_texts(view, 2)[3], QStringLiteral("10/03/2024"));
    // The rows of a report share a colour; the next report takes the other.
    QCOMPARE(view->model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor("#2b3e50"));
    // Row 3 is R2 and row 4 is R3, so the colour changes and then changes back. It follows the
    // report and not the row number.
    QCOMPARE(view->model()->index(3, 0).data(Qt::BackgroundRole).value<QColor>(), QColor("#34495e"));
    QCOMPARE(view->model()->index(4, 0).data(Qt::BackgroundRole).value<QColor>(), QColor("#2b3e50"));
    // The reaction range ends at 01/03/2024 because "Febbre 03/2024" has no day and counts as the
    // first of the month. Only R1's nausea has "(G)", hence one serious.
    QCOMPARE(statistics(app),
             QStringLiteral("Reazioni: 6 | Schede: 3 | Gravi: 1 | Inserimento: 05/03/2024 al 11/03/2024 | "
                            "Reazione: 01/02/2024 al 01/03/2024"));
    // The panel shows 100 % and goes 800 ms after the table.
    QVERIFY(app->progress_panel()->isVisible());
    QCOMPARE(child<QLabel>(app, "protocol_progress_label")->text(), QStringLiteral("100%"));
    // Polls for up to five seconds instead of sleeping for the 800 ms, so a slow machine does not
    // fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(!app->progress_panel()->isVisible(), 5000);
}

void PvProtocolTest::missing_columns_and_empty_list() {
    ExcelProcessorPTApp* app = open_tool();
    // A good list is loaded first, so the checks after the refused file show that the old rows
    // were really dropped and not merely that none were there.
    app->load_path(m_file);
    const QString bad = m_dir.filePath(QStringLiteral("colonne.xlsx"));
    std::vector<std::string> header = kHeader;
    // Position 3 goes before the last one is popped. The expected message lists the two missing
    // names in lower case and in column order.
    header.erase(header.begin() + 3);  // no "Età"
    header.pop_back();                 // no "Decesso"
    QVERIFY(write_protocol(bad, {{S("R9")}}, header));
    ScriptedPrompts& p = m_fixture->prompts;
    app->load_path(bad);
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::Error);
    QCOMPARE(p.shown()[0].title, QStringLiteral("Errore Colonne"));
    QCOMPARE(
        p.shown()[0].text,
        QStringLiteral("Il file non contiene le seguenti colonne obbligatorie alla riga 6:\netà, decesso"));
    // No result: nothing of pt.xlsx is shown or exported after the refused file.
    QCOMPARE(app->table_view()->model()->rowCount(), 0);
    // Both the loaded list and the filtered view of it must be gone, or an export could still find
    // rows from the earlier file.
    QVERIFY(!app->list() && !app->shown());
    QCOMPARE(child<QLabel>(app, "protocol_file_label")->text(), QStringLiteral("Nessun file caricato"));
    QCOMPARE(statistics(app),
             QStringLiteral("Reazioni: 0 | Schede: 0 | Gravi: 0 | Inserimento: - | Reazione: -"));
    const QString wrong = guitest::nothing_to_export(
        p, [&] { app->export_pdf(); }, m_dir.filePath(QStringLiteral("protocollo.pdf")));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    const QString empty = m_dir.filePath(QStringLiteral("vuoto.xlsx"));
    QVERIFY(write_protocol(empty, {}));
    p.clear();
    app->load_path(empty);
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::Warning);
    QCOMPARE(p.shown()[0].title, QStringLiteral("Dati assenti"));
    QCOMPARE(p.shown()[0].text,
             QStringLiteral("Il file non contiene dati dopo le intestazioni alla riga 6."));
    QCOMPARE(app->table_view()->model()->rowCount(), 0);
    QCOMPARE(statistics(app),
             QStringLiteral("Reazioni: 0 | Schede: 0 | Gravi: 0 | Inserimento: - | Reazione: -"));
    // A list with valid headers and no reports counts as loaded, so its name stays in the label.
    // The refused and unreadable files go back to "Nessun file caricato".
    QVERIFY(child<QLabel>(app, "protocol_file_label")->text().contains(QStringLiteral("vuoto.xlsx")));

    p.clear();
    // This file is never created, so the load fails on reading. Only the start of the message is
    // compared because the reason after it can vary.
    app->load_path(m_dir.filePath(QStringLiteral("manca.xlsx")));
    QCOMPARE(p.shown()[0].title, QStringLiteral("Errore"));
    QVERIFY(p.shown()[0].text.startsWith(QStringLiteral("Impossibile leggere il file:\n")));
    QCOMPARE(child<QLabel>(app, "protocol_file_label")->text(), QStringLiteral("Nessun file caricato"));

    // After a good load, an unreadable file leaves no result either.
    app->load_path(m_file);
    QCOMPARE(app->table_view()->model()->rowCount(), 6);
    app->load_path(m_dir.filePath(QStringLiteral("manca.xlsx")));
    QCOMPARE(app->table_view()->model()->rowCount(), 0);
    const QString none = guitest::nothing_to_export(
        p, [&] { app->export_excel(); }, m_dir.filePath(QStringLiteral("protocollo.xlsx")));
    QVERIFY2(none.isEmpty(), qPrintable(none));
}

void PvProtocolTest::cancelled_load_keeps_the_previous_list() {
    ExcelProcessorPTApp* app = open_tool();
    app->load_path(m_file);
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    // Eight thousand reports keep the load running long enough for the probe to find the progress
    // dialog and press its button.
    QVERIFY(write_protocol(big, realistic_reports(8000, 7)));
    // "Annulla" pressed: QProgressDialog::cancel() alone would be noticed only at the dialog's
    // next poll, by which time a fast load may have finished.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    m_fixture->prompts.clear();
    app->load_path(big);
    // Without this check the test could pass on a load that was never interrupted.
    QVERIFY(probe.acted());
    // A cancelled load is silent and leaves the earlier rows, file name and statistics in place,
    // unlike a failed one, which clears them.
    QVERIFY(m_fixture->prompts.shown().empty());
    QCOMPARE(app->table_view()->model()->rowCount(), 6);
    QVERIFY(child<QLabel>(app, "protocol_file_label")->text().contains(QStringLiteral("pt.xlsx")));
    // The first 25 characters end just after "Schede: 3 |", so the dates that follow are not
    // compared.
    QCOMPARE(statistics(app).left(25), QStringLiteral("Reazioni: 6 | Schede: 3 |"));
}

void PvProtocolTest::filters_wait_and_combine() {
    ExcelProcessorPTApp* app = open_tool();
    app->load_path(m_file);
    // Fields are numbered as their captions run: 0 is the global filter, 1 the RNF, 2 the
    // reaction, 3 and 4 the two drugs.
    QLineEdit* drug = app->field(3);
    drug->setFocus();
    QTest::keyClicks(drug, QStringLiteral("asp"));
    QVERIFY(!app->search_pending());  // three characters into an empty set
    QTest::keyClicks(drug, QStringLiteral("i"));
    QVERIFY(app->search_pending());
    // Runs the waiting search at once, so the test does not depend on the length of the delay.
    app->do_search();
    // The search refills the table while someone may still be typing, so the field must keep the
    // focus and the cursor must stay after the fourth character.
    QCOMPARE(QApplication::focusWidget(), drug);
    QCOMPARE(drug->cursorPosition(), 4);
    // A drug filter keeps or drops a whole report. R1 appears three times because all its
    // reactions stay when one of its drugs matches.
    QCOMPARE(column_texts(app->table_view(), 1), (QStringList{"R1", "R1", "R1", "R2"}));

    // The switch leaves out R2, whose aspirin is concomitant.
    app->concomitant_switch()->click();
    QVERIFY(app->search_pending());
    app->do_search();
    QCOMPARE(column_texts(app->table_view(), 1), (QStringList{"R1", "R1", "R1"}));
    // When the first and last date are the same, the line shows one date without "al".
    QCOMPARE(statistics(app),
             QStringLiteral("Reazioni: 3 | Schede: 1 | Gravi: 1 | Inserimento: 05/03/2024 | Reazione: "
                            "01/02/2024"));
    // Either drug, and a reaction with them.
    app->field(4)->setText(QStringLiteral("ibuprofene"));
    // The bar separates alternatives. The two drugs admit R1 and R3, and the reaction filter then
    // keeps single rows: Vomito from R1 and Tosse from R3. Nausea, Cefalea and Febbre drop out.
    app->field(2)->setText(QStringLiteral("tosse|vomito"));
    app->do_search();
    QCOMPARE(column_texts(app->table_view(), 7), (QStringList{"Vomito", "Tosse"}));
    // Reset takes effect without do_search(): all six rows are back straight away, which also
    // shows that the filter fields no longer apply.
    child<QPushButton>(app, "protocol_reset")->click();
    QVERIFY(!app->concomitant_switch()->isChecked());
    QCOMPARE(app->table_view()->model()->rowCount(), 6);
}

void PvProtocolTest::double_click_removes_one_row() {
    ExcelProcessorPTApp* app = open_tool();
    app->load_path(m_file);
    QTableView* view = app->table_view();
    ScriptedPrompts& p = m_fixture->prompts;
    // The yes must be queued before the double click, since the question is asked while the click
    // is being handled.
    p.answer_question(true);
    // Row 1 is R1's second reaction, Vomito. Removing it leaves R1 with two others, so reactions
    // fall from 6 to 5 while reports stay at 3.
    const QRect rect = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());  // a real double click
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // One prompt in all: the single click before the double click must not ask anything.
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].title, QStringLiteral("Conferma"));
    QCOMPARE(p.shown()[0].text, QStringLiteral("Rimuovere questa riga dai risultati?"));
    QCOMPARE(column_texts(view, 7), (QStringList{"Nausea 🔴 (G)", "Cefalea", "Rash", "Tosse", "Febbre"}));
    // No filter is active here, so the row's place in the table and its index in the list are both
    // 1.
    QCOMPARE(app->excluded_rows(), (std::set<std::size_t>{1}));
    QCOMPARE(statistics(app).left(25), QStringLiteral("Reazioni: 5 | Schede: 3 |"));
    // Loading again forgets the removals.
    app->load_path(m_file);
    QVERIFY(app->excluded_rows().empty());
    QCOMPARE(view->model()->rowCount(), 6);
}

void PvProtocolTest::exports_and_their_messages() {
    ExcelProcessorPTApp* app = open_tool();
    app->load_path(m_file);
    ScriptedPrompts& p = m_fixture->prompts;
    struct Case {
        const char* button;
        QString filter, patterns, suffix, file, saved, error_title;
    };
    // The three exports share one course and differ only in these texts, so a new format needs
    // just another line here.
    const std::vector<Case> cases = {
        {"protocol_export_xlsx", "Excel files", "*.xlsx", "xlsx", "p.xlsx", "Esportato in ", "Errore Excel"},
        {"protocol_export_pdf", "PDF files", "*.pdf", "pdf", "p.pdf", "PDF salvato in ", "Errore PDF"},
        {"protocol_export_html", "HTML files", "*.html", "html", "p.html", "HTML salvato in ", "Errore HTML"},
    };
    for (const auto& c : cases) {
        p.clear();
        const QString path = m_dir.filePath(c.file);
        p.answer_save_file(path);
        child<QPushButton>(app, c.button)->click();
        // Two prompts in order: the save dialog, then the success message naming the path.
        QCOMPARE(p.shown().size(), std::size_t(2));
        QCOMPARE(p.shown()[0].title, QString());
        QCOMPARE(p.shown()[0].filters[0].name, c.filter);
        QCOMPARE(p.shown()[0].filters[0].patterns, c.patterns);
        QCOMPARE(p.shown()[0].default_suffix, c.suffix);
        QVERIFY(QFile::exists(path));
        QCOMPARE(p.shown()[1].title, QStringLiteral("Successo"));
        QCOMPARE(p.shown()[1].text, c.saved + path);

        // The folder "manca" does not exist, so the file cannot be created and the error branch
        // runs. The prompts are not cleared in between, which is why the checks read the last one.
        p.answer_save_file(m_dir.filePath(QStringLiteral("manca/") + c.file));
        child<QPushButton>(app, c.button)->click();
        QCOMPARE(p.shown().back().kind, PromptKind::Error);
        QCOMPARE(p.shown().back().title, c.error_title);
    }
}

void PvProtocolTest::headings_keep_their_look_when_a_row_is_selected() {
    // The headings stay exactly as drawn when a row is selected (no bold heading cut at its fixed
    // column's edge).
    theme::apply_dashboard_theme(*qApp);
    ExcelProcessorPTApp* app = open_tool();
    app->load_path(m_file);
    QHeaderView* header = app->table_view()->horizontalHeader();
    // Pending layout and painting must be finished before each picture, or the two could differ
    // for reasons unrelated to the selection.
    guitest::settle();
    const QImage before = header->grab().toImage();
    app->table_view()->selectRow(1);
    guitest::settle();
    // Confirms that a row is really selected. Otherwise two equal pictures would prove nothing.
    QVERIFY(!app->table_view()->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(header->grab().toImage(), before);
    // The style sheet belongs to the whole application, so it is emptied again for the tests that
    // follow.
    qApp->setStyleSheet(QString());
}

void PvProtocolTest::renders_a_realistic_list_and_a_long_pdf() {
    theme::apply_dashboard_theme(*qApp);
    const QString path = m_dir.filePath(QStringLiteral("realistico.xlsx"));
    QVERIFY(write_protocol(path, realistic_reports(1700, 2024)));
    ExcelProcessorPTApp* app = open_tool();
    app->load_path(path);
    QVERIFY(m_fixture->prompts.shown().empty());
    // Guards the size the PDF part relies on. If a change to realistic_reports() gives fewer rows,
    // raise the number of reports.
    QVERIFY(app->shown()->rows.size() >= 5000);
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("pv_protocol.png")));

    // A filter and the switch together, so that the second picture shows a shortened list.
    app->field(0)->setText(QStringLiteral("acetilsalicilico"));
    app->concomitant_switch()->click();
    app->do_search();
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("pv_protocol_filtered.png")));

    // The whole list as a PDF; its first and last pages as pictures.
    child<QPushButton>(app, "protocol_reset")->click();
    // The PDF and its page pictures go under ORVA_BINARY_DIR and not the scratch directory, so
    // they can be opened after the run.
    const QString pdf = QStringLiteral(ORVA_BINARY_DIR "/pv_protocol_5000.pdf");
    m_fixture->prompts.answer_save_file(pdf);
    app->export_pdf();
    QCOMPARE(m_fixture->prompts.shown().back().title, QStringLiteral("Successo"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // waitForFinished() also returns false when the program cannot be started, so a machine
    // without pdfinfo skips the page checks.
    if (!info.waitForFinished(30000)) QSKIP("pdfinfo is not available");
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const int at = out.indexOf(QStringLiteral("Pages:"));
    QVERIFY(at >= 0);
    // Takes what follows the six characters of "Pages:", trims the padding and keeps the first
    // line, since pdfinfo prints more fields after it.
    const int pages = out.mid(at + 6).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
    // The first page holds 28 rows and each later one 30, and adding 29 before dividing rounds up.
    // With 5100 rows, 5072 remain after the first page, 5101 / 30 gives 170, and the total is 171
    // pages.
    QCOMPARE(pages, 1 + int((app->shown()->rows.size() - 28 + 29) / 30));
    for (const auto& [page, name] :
         {std::pair{1, "pv_protocol_5000_first"}, std::pair{pages, "pv_protocol_5000_last"}}) {
        QProcess render;
        // Equal -f and -l values pick a single page, and -singlefile keeps the page number out of
        // the file name, so the last picture has the same name however long the list is.
        render.start(
            QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
             QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), pdf, QStringLiteral(ORVA_BINARY_DIR "/") + QString::fromLatin1(name)});
        QVERIFY(render.waitForFinished(60000));
        QCOMPARE(render.exitCode(), 0);
    }
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(PvProtocolTest)
#include "pv_protocol_test.moc"
