// The severity and PT ranking window driven through its controls with scripted prompts: opening
// from the sidebar, loads (through the dialog, failed, cancelled, without the total column), the
// debounced searches keeping the cursor, removals by double-click, reset, the three exports and
// their messages; and a rendering with a realistic table for a person to look at.

#include "app/pharmacovigilance/pv_severity.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::pv::ExcelProcessorApp;
using orva::guitest::child;
using orva::guitest::column_texts;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;

namespace {

using S = std::string;

// `n` reactions ranked in file order, realistic names, and the total row.
bool write_ranking(const QString& path, int n, bool with_total_column = true) {
    // The name arithmetic below uses 24, the length of this list, in three places, so a change in
    // the number of terms must reach each of them. The order counts too: tests expect Nausea
    // first, Cefalea second and Orticaria third.
    static const char* kTerms[] = {"Nausea",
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
                                   "Vertigini",
                                   "Tachicardia",
                                   "Edema della glottide",
                                   "Shock anafilattico",
                                   "Eritema",
                                   "Artralgia",
                                   "Mialgia",
                                   "Insonnia",
                                   "Parestesia",
                                   "Dolore addominale",
                                   "Tosse",
                                   "Epistassi",
                                   "Alopecia"};
    std::vector<Row> rows;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        // From the 25th row on the terms come round again with a number after them, which keeps
        // the names distinct. For i = 26 this gives kTerms[2] and 26 / 24 + 1 = 2, so "Orticaria
        // 2" is the 27th reaction.
        const std::string name =
            std::string(kTerms[i % 24]) + (i >= 24 ? " " + std::to_string(i / 24 + 1) : "");
        // The division is on integers and the second count takes up what it drops, so the row
        // total is exactly n - i. With n = 40 the first row is 13 + 27 = 40 and the last 0 + 1 =
        // 1. Totals fall by one per row with no ties, which is why file order is also rank order.
        const double serious = (n - i) / 3, other = n - i - (n - i) / 3;
        rows.push_back({name, serious, other, serious + other});
        total += serious + other;
    }
    // The two count cells of the total row are blank on purpose: the load test checks how a blank
    // count is shown. The sum is n(n + 1) / 2, so 820 for 40 reactions.
    rows.push_back({S("Grand Total"), std::monostate{}, std::monostate{}, total});
    // Without the total column just the header changes, to "Totale". The figures under it and the
    // "Grand Total" row stay, so what the tool fails to find is the column name and not the data.
    return guitest::write_sheet(
        path, {"ADR (PT)", "Grave", "Non grave", with_total_column ? "Grand Total" : "Totale"}, rows);
}

// Clicks go to a position, not to a model row. The row is scrolled into view and pending events
// are handled first, so that the rectangle lies in the visible part. visualRect() answers in
// viewport coordinates, hence the clicks are sent to the viewport and not to the view.
void double_click_row(QTableView* view, int row) {
    view->scrollTo(view->model()->index(row, 0));
    QApplication::processEvents();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    // A real double click: a click, then the second press arriving as a double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

// Answers to prompts are queued before the action that asks for them, and the recorded prompts are
// compared afterwards, so an unexpected box shows up as a wrong count. Most tests load the same
// file of 40 reactions, whose table has 18 rows with no search and no removal: 15 ranked, two
// omission rows and the total.
class PvSeverityTest : public guitest::ToolWindowTest<ExcelProcessorApp> {
    Q_OBJECT
private slots:
    void opens_from_the_sidebar();
    void controls_and_nothing_loaded();
    void load_through_the_dialog();
    void failed_load_and_missing_total_column_leave_no_result();
    void cancelled_load_keeps_the_previous_table();
    void searches_wait_and_keep_the_cursor();
    void double_click_removes_after_the_question();
    void reset_brings_everything_back();
    void exports_and_their_messages();
    void cut_cells_are_told_in_the_success_box();
    void renders_a_realistic_ranking();

private:
    ExcelProcessorApp* open_tool();

    void make_fixtures() override;

    // The 40-reaction ranking written by make_fixtures(). Tests that need other contents write
    // them under another name, so this file can be shared.
    QString m_file;
};

void PvSeverityTest::make_fixtures() {
    // An existing file is reused, so calling this again for the same directory is cheap. A failing
    // QVERIFY here leaves this function and not its caller, though QtTest still records the
    // failure.
    m_file = m_dir.filePath(QStringLiteral("gravita.xlsx"));
    if (!QFile::exists(m_file)) QVERIFY(write_ranking(m_file, 40));
}

ExcelProcessorApp* PvSeverityTest::open_tool() {
    // The qualified name reaches the base function that this one hides; without the qualifier the
    // call would recurse without end.
    auto* app = ToolWindowTest::open_tool();
    QApplication::processEvents();  // lay the window out, so rows have their places for clicks
    return app;
}

void PvSeverityTest::opens_from_the_sidebar() {
    // Asking the registry first tells a tool that was not registered apart from a window that
    // failed to open.
    QVERIFY(tool_registered(QStringLiteral("ExcelProcessorApp")));
    guitest::DashboardRoot root;
    QWidget* host =
        open_app(QStringLiteral("ExcelProcessorApp"), QStringLiteral("Farmacovigilanza - Gravità e PT"));
    QVERIFY(host);
    // The tool's own title replaces the launcher's.
    QCOMPARE(host->windowTitle(), QStringLiteral("Excel Data Processor - v1.0"));
    QCOMPARE(host->size(), QSize(1400, 800));
    QVERIFY(host->findChild<ExcelProcessorApp*>());
    QVERIFY(m_fixture->prompts.shown().empty());  // no file is handed over
}

void PvSeverityTest::controls_and_nothing_loaded() {
    ExcelProcessorApp* app = open_tool();
    // findChildren() walks the whole widget tree in child order, so the comparison fixes the
    // complete set of buttons and the order in which they are created, not just their presence.
    QStringList buttons;
    for (auto* b : app->findChildren<QPushButton*>()) buttons << b->text();
    QCOMPARE(buttons, (QStringList{"Carica File Excel", "Resetta Ricerca", "Esporta Excel", "Esporta PDF",
                                   "Esporta HTML"}));
    QStringList frames;
    for (auto* g : app->findChildren<QGroupBox*>()) frames << g->title();
    QCOMPARE(frames, (QStringList{"Ricerca ADR (min. 4 caratteri)", "Esportazione Risultati"}));
    QCOMPARE(child<QLabel>(app, "severity_file_label")->text(), QStringLiteral("Nessun file caricato"));
    QVERIFY(child<QLabel>(app, "severity_file_label")->font().italic());
    QVERIFY(app->search_field(1)->styleSheet().contains(QStringLiteral("#f0ad4e")));
    QVERIFY(app->search_field(2)->styleSheet().contains(QStringLiteral("#5cb85c")));
    QStringList labels;
    for (auto* l : app->findChildren<QLabel*>()) labels << l->text();
    QVERIFY(labels.contains(QStringLiteral("Analisi Segnalazioni ADR")));
    QVERIFY(labels.contains(QStringLiteral("* Doppio click su una riga per rimuoverla manualmente")));

    // Fields can be edited but nothing is scheduled; every export warns.
    app->global_field()->setText(QStringLiteral("nausea"));
    // The global field needs just one character to schedule a search, so it is the missing file,
    // not the length of the text, that holds it back here.
    QVERIFY(!app->search_pending());
    app->export_excel();
    app->export_pdf();
    app->export_html();
    const auto& shown = m_fixture->prompts.shown();
    // File dialogs are recorded in the same list as message boxes. Exactly three entries therefore
    // mean one warning per export, no save dialog before it, and nothing shown by the edit above.
    QCOMPARE(shown.size(), std::size_t(3));
    for (const auto& p : shown) {
        QCOMPARE(p.kind, PromptKind::Warning);
        QCOMPARE(p.title, QStringLiteral("Attenzione"));
        QCOMPARE(p.text, QStringLiteral("Nessun dato da esportare."));
    }
}

void PvSeverityTest::load_through_the_dialog() {
    ExcelProcessorApp* app = open_tool();
    ScriptedPrompts& p = m_fixture->prompts;
    p.answer_open_file(std::nullopt);
    app->load_file();  // cancelled: nothing
    QCOMPARE(child<QLabel>(app, "severity_file_label")->text(), QStringLiteral("Nessun file caricato"));
    p.answer_open_file(m_file);
    app->load_file();
    // Two file dialogs and nothing else: neither the cancelled choice nor the successful load puts
    // up a message box.
    QCOMPARE(p.shown().size(), std::size_t(2));
    QCOMPARE(p.shown()[1].title, QStringLiteral("Seleziona file Excel"));
    QCOMPARE(p.shown()[1].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(p.shown()[1].filters[0].patterns, QStringLiteral("*.xlsx *.xls *.csv"));
    QCOMPARE(child<QLabel>(app, "severity_file_label")->text(), QStringLiteral("File: ") + m_file);

    QTableView* view = app->table_view();
    QCOMPARE(view->model()->rowCount(), 18);  // 15, two omission rows, the total
    const QStringList reactions = column_texts(view, 0);
    QCOMPARE(reactions.first(), QStringLiteral("Nausea"));
    // Rows 0 to 14 are the ranked reactions, so mid(15) is the tail of the table. The two omission
    // rows touch because no search has brought a lower reaction back between them.
    QCOMPARE(reactions.mid(15), (QStringList{"OMISSIS", "OMISSIS", "Grand Total"}));
    QCOMPARE(column_texts(view, 1).last(), QString());  // a blank count shows blank
    // Rows look as their style says: the total row in bold 11 points.
    const QModelIndex total = view->model()->index(17, 0);
    QCOMPARE(total.data(Qt::BackgroundRole).value<QColor>(), QColor("#34495e"));
    QVERIFY(total.data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(total.data(Qt::FontRole).value<QFont>().pointSize(), 11);
    QCOMPARE(view->model()->index(15, 0).data(Qt::BackgroundRole).value<QColor>(), QColor("#d3d3d3"));
    // The role can combine a horizontal flag with a vertical one, so the horizontal bit is masked
    // out before the comparison. Counts are centred and names are on the left.
    QCOMPARE(view->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter,
             int(Qt::AlignHCenter));
    QCOMPARE(view->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft,
             int(Qt::AlignLeft));
    QVERIFY(view->selectionModel()->selectedRows().isEmpty());
}

void PvSeverityTest::failed_load_and_missing_total_column_leave_no_result() {
    ExcelProcessorApp* app = open_tool();
    // A good load comes first, so that there are rows and a result which the failed load has to
    // take away.
    app->load_path(m_file);
    const QString missing = m_dir.filePath(QStringLiteral("manca.xlsx"));
    app->load_path(missing);
    ScriptedPrompts& p = m_fixture->prompts;
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::Error);
    QCOMPARE(p.shown()[0].title, QStringLiteral("Errore"));
    QVERIFY(p.shown()[0].text.startsWith(QStringLiteral("Impossibile leggere il file:\n")));
    // The label shows the chosen path over an empty table; the previous rows are not exported.
    QCOMPARE(child<QLabel>(app, "severity_file_label")->text(), QStringLiteral("File: ") + missing);
    QCOMPARE(app->table_view()->model()->rowCount(), 0);
    QVERIFY(!app->last_result());
    // nothing_to_export() makes the click itself and hands back an empty string when the refusal
    // was as expected, otherwise a description of what went wrong. The button's name is put before
    // it, since the three share one check.
    for (const char* button : {"severity_export_xlsx", "severity_export_pdf", "severity_export_html"}) {
        const QString wrong = guitest::nothing_to_export(
            p, [&] { child<QPushButton>(app, button)->click(); }, m_dir.filePath(QStringLiteral("uscita")));
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromLatin1(button) + QStringLiteral(": ") + wrong));
    }

    app->load_path(m_file);  // a good load shows again
    QCOMPARE(app->table_view()->model()->rowCount(), 18);
    const QString other = m_dir.filePath(QStringLiteral("senza.xlsx"));
    // This file can be read, and fails later than the missing one: the box is another, but the
    // table and the result must end up just as empty.
    QVERIFY(write_ranking(other, 5, false));
    // Clearing the record makes the counts start from this load: one box now, two after the
    // refresh.
    p.clear();
    app->load_path(other);
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].text, QStringLiteral("Colonna 'Grand total' non trovata nel file."));
    QCOMPARE(app->table_view()->model()->rowCount(), 0);
    QVERIFY(!app->last_result());
    // The same box at every later refresh.
    app->global_field()->setText(QStringLiteral("x"));
    // The file counts as loaded even though it gave no result, so a single character still
    // schedules a search, unlike in a window where no file was opened.
    QVERIFY(app->search_pending());
    app->do_search();
    QCOMPARE(p.shown().size(), std::size_t(2));
}

void PvSeverityTest::cancelled_load_keeps_the_previous_table() {
    ExcelProcessorApp* app = open_tool();
    app->load_path(m_file);
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    // 40,000 reactions keep the load busy long enough for the button to be pressed while it runs;
    // 40 could be finished before that.
    QVERIFY(write_ranking(big, 40000));
    // "Annulla" pressed: QProgressDialog::cancel() alone would be noticed only at the dialog's
    // next poll, by which time a fast load may have finished.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    m_fixture->prompts.clear();
    app->load_path(big);
    // Shows that the press took place during the load. The unchanged label and rows below are then
    // the outcome of a cancel and not of a load that never got under way.
    QVERIFY(probe.acted());
    QVERIFY(m_fixture->prompts.shown().empty());
    QCOMPARE(child<QLabel>(app, "severity_file_label")->text(), QStringLiteral("File: ") + m_file);
    QCOMPARE(column_texts(app->table_view(), 0).first(), QStringLiteral("Nausea"));
    QCOMPARE(app->table_view()->model()->rowCount(), 18);
}

void PvSeverityTest::searches_wait_and_keep_the_cursor() {
    ExcelProcessorApp* app = open_tool();
    app->load_path(m_file);
    QLineEdit* field = app->search_field(1);
    // Key events from QTest reach the field without focus; it is set for the check after the
    // refresh, which must leave the focus where the user is typing.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ort"));
    QVERIFY(!app->search_pending());  // three characters: nothing
    QTest::keyClicks(field, QStringLiteral("i"));
    QVERIFY(app->search_pending());
    // Moves the cursor from 4 to 3, away from the end. Setting the text again during the refresh
    // would put it back at 4, so position 3 afterwards proves that the user's place was kept.
    QTest::keyClick(field, Qt::Key_Left);
    // Runs the waiting search at once, so the test does not depend on how long the delay is. The
    // pending state has to be cleared by it as well.
    app->do_search();
    QVERIFY(!app->search_pending());
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->cursorPosition(), 3);

    // "Orticaria" is ranked 3rd; "Orticaria 2" (27th) comes back from below, both in field 2's colours.
    QTableView* view = app->table_view();
    QCOMPARE(view->model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor("#856404"));
    // Rank 27 lies between the hidden ranks 16 to 26 and 28 to 40, so there is an omission row on
    // either side of it and the table grows to 19 rows.
    QCOMPARE(column_texts(view, 0).mid(15),
             (QStringList{"OMISSIS", "Orticaria 2", "OMISSIS", "Grand Total"}));
    QCOMPARE(view->model()->index(16, 0).data(Qt::BackgroundRole).value<QColor>(), QColor("#fff3cd"));

    // The global field reacts from one character.
    app->global_field()->setText(QStringLiteral("2"));
    // The first search still holds "orti", so the next refresh runs with both texts set and the
    // row must survive the combination.
    QVERIFY(app->search_pending());
    app->do_search();
    QVERIFY(column_texts(view, 0).contains(QStringLiteral("Orticaria 2")));
}

void PvSeverityTest::double_click_removes_after_the_question() {
    ExcelProcessorApp* app = open_tool();
    app->load_path(m_file);
    QTableView* view = app->table_view();
    ScriptedPrompts& p = m_fixture->prompts;
    p.answer_question(false);
    double_click_row(view, 1);
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].title, QStringLiteral("Conferma Rimozione"));
    QCOMPARE(p.shown()[0].text, QStringLiteral("Rimuovere definitivamente 'Cefalea' dai risultati?"));
    // A refused question must leave the table as it was; the same row is then used again for the
    // accepted one.
    QCOMPARE(view->model()->rowCount(), 18);
    p.answer_question(true);
    double_click_row(view, 1);
    QCOMPARE(view->model()->rowCount(), 17);  // 14 ranked: the 16th is not promoted
    QVERIFY(!column_texts(view, 0).contains(QStringLiteral("Cefalea")));
    // The exclusion is kept by name and not by row, which is what lets it apply to a different
    // file further down.
    QCOMPARE(app->excluded_adrs(), (std::set<std::string>{"Cefalea"}));
    // Omission rows and the total row do nothing.
    double_click_row(view, 14);
    double_click_row(view, 16);
    // With 17 rows, 0 to 13 are ranked, 14 and 15 are omission rows and 16 is the total. The count
    // is still that of the two earlier questions, so neither double click asked anything.
    QCOMPARE(p.shown().size(), std::size_t(2));

    // A removed reaction stays out in the next file.
    const QString other = m_dir.filePath(QStringLiteral("altro.xlsx"));
    // Cefalea is second among these ten as well, so it would be on show if the removal had been
    // forgotten with the old file.
    QVERIFY(write_ranking(other, 10));
    app->load_path(other);
    QVERIFY(!column_texts(view, 0).contains(QStringLiteral("Cefalea")));
}

void PvSeverityTest::reset_brings_everything_back() {
    ExcelProcessorApp* app = open_tool();
    app->load_path(m_file);
    m_fixture->prompts.answer_question(true);
    // Removes Nausea, the first row, so that the reset has an exclusion as well as a search to
    // undo.
    double_click_row(app->table_view(), 0);
    app->search_field(0)->setText(QStringLiteral("vomito"));
    app->do_search();
    // No do_search() follows the click: the reset has to rebuild the table itself, and the checks
    // read it straight away.
    child<QPushButton>(app, "severity_reset")->click();
    QVERIFY(app->global_field()->text().isEmpty());
    QVERIFY(app->search_field(0)->text().isEmpty());
    QVERIFY(app->excluded_adrs().empty());
    QCOMPARE(column_texts(app->table_view(), 0).first(), QStringLiteral("Nausea"));
    QCOMPARE(app->table_view()->model()->rowCount(), 18);
}

void PvSeverityTest::exports_and_their_messages() {
    ExcelProcessorApp* app = open_tool();
    app->load_path(m_file);
    ScriptedPrompts& p = m_fixture->prompts;
    struct Case {
        const char* button;
        // `kind` is the word that names the format in the failure message; `file` is used for both
        // the good path and the one that cannot be written.
        QString title, filter, patterns, suffix, file, kind;
    };
    const std::vector<Case> cases = {
        {"severity_export_xlsx", "Salva come Excel", "Excel files", "*.xlsx", "xlsx", "r.xlsx", "Excel"},
        {"severity_export_pdf", "Salva come PDF", "PDF files", "*.pdf", "pdf", "r.pdf", "PDF"},
        {"severity_export_html", "Salva come HTML", "HTML files", "*.html", "html", "r.html", "HTML"},
    };
    for (const auto& c : cases) {
        // Starting each format with an empty record lets index 0 mean its own first dialog. The
        // loop then goes through a cancelled dialog, a good path and a failing one, and back()
        // picks the message that follows the dialog.
        p.clear();
        p.answer_save_file(std::nullopt);
        child<QPushButton>(app, c.button)->click();  // cancelled: nothing written, no message
        QCOMPARE(p.shown().size(), std::size_t(1));
        QCOMPARE(p.shown()[0].title, c.title);
        QCOMPARE(p.shown()[0].filters[0].name, c.filter);
        QCOMPARE(p.shown()[0].filters[0].patterns, c.patterns);
        QCOMPARE(p.shown()[0].default_suffix, c.suffix);

        const QString path = m_dir.filePath(c.file);
        p.answer_save_file(path);
        child<QPushButton>(app, c.button)->click();
        QVERIFY(QFile::exists(path));
        QCOMPARE(p.shown().back().kind, PromptKind::Info);
        QCOMPARE(p.shown().back().title, QStringLiteral("Successo"));
        QCOMPARE(p.shown().back().text, QStringLiteral("File salvato correttamente:\n") + path);

        // The folder "manca" is not there, so the write fails for the three formats alike, and the
        // file saved just before is not involved.
        p.answer_save_file(m_dir.filePath(QStringLiteral("manca/") + c.file));
        child<QPushButton>(app, c.button)->click();
        QCOMPARE(p.shown().back().kind, PromptKind::Error);
        QCOMPARE(p.shown().back().title, QStringLiteral("Errore"));
        QVERIFY2(p.shown().back().text.startsWith(QStringLiteral("Errore durante l'esportazione ") + c.kind +
                                                  ":\n"),
                 qPrintable(p.shown().back().text));
    }
}

void PvSeverityTest::cut_cells_are_told_in_the_success_box() {
    // A reaction text longer than a workbook cell holds: the Excel export cuts it and says so; the
    // PDF keeps it whole and says nothing.
    // (A workbook cell cannot hold it either: the input is a CSV file.)
    const QString file = m_dir.filePath(QStringLiteral("lunghe.csv"));
    {
        // The enclosing block ends the life of this QFile before the load, which flushes and
        // closes it; otherwise the tool could read a file whose last bytes were still in the
        // buffer.
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("ADR (PT),Grave,Non grave,Grand Total\n");
        // 40,000 characters are above the limit of 32,767 for one cell. The long reaction has the
        // higher total, 3 against 2, and the two add up to the 5 of the total row.
        csv.write(QByteArray(40'000, 'x') + ",2,1,3\nNausea,1,1,2\nGrand Total,,,5\n");
    }
    ExcelProcessorApp* app = open_tool();
    app->load_path(file);
    ScriptedPrompts& p = m_fixture->prompts;
    const QString xlsx = m_dir.filePath(QStringLiteral("lunghe_out.xlsx"));
    p.clear();
    p.answer_save_file(xlsx);
    child<QPushButton>(app, "severity_export_xlsx")->click();
    QCOMPARE(p.shown().back().title, QStringLiteral("Successo"));
    // The note counts cells and not lost characters: one name is too long, hence the singular. The
    // whole text is compared, so the blank line and the path are fixed too.
    QCOMPARE(p.shown().back().text,
             QStringLiteral(
                 "File salvato correttamente:\n%1\n\n1 cella con un testo più lungo di 32.767 caratteri "
                 "(il massimo di una cella) è stata troncata.")
                 .arg(xlsx));
    const QString pdf = m_dir.filePath(QStringLiteral("lunghe_out.pdf"));
    p.answer_save_file(pdf);
    child<QPushButton>(app, "severity_export_pdf")->click();
    // Comparing the whole text, and not just its start, is what shows that no note about cut cells
    // follows the path.
    QCOMPARE(p.shown().back().text, QStringLiteral("File salvato correttamente:\n") + pdf);
}

void PvSeverityTest::renders_a_realistic_ranking() {
    theme::apply_dashboard_theme(*qApp);
    ExcelProcessorApp* app = open_tool();
    app->load_path(m_file);
    // The three texts reach rows on both sides of the cut at 15: Nausea is 1st and 25th, Orticaria
    // 3rd and 27th, Edema della glottide 14th and 38th. The picture can thus show each field's
    // colours among the ranked rows and among those brought back.
    app->search_field(0)->setText(QStringLiteral("nausea"));
    app->search_field(1)->setText(QStringLiteral("orticaria"));
    app->search_field(2)->setText(QStringLiteral("edema"));
    app->do_search();
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("pv_severity.png")));
    // The style sheet belongs to the application and would outlive this window, so it is taken off
    // again before the test ends.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(PvSeverityTest)
#include "pv_severity_test.moc"
