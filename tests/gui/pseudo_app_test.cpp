// The pseudo-anonymiser window driven through its operations with scripted prompts: the sidebar
// button, the load, the transformation with its checks, the export with its question, failed and
// cancelled loads; that the dictionary never reaches the console; and a rendering for a person
// to look at.

#include "app/preparation/pseudo_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/shell/dashboard_window.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "core/common/input_files.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::preparation::PseudoApp;
using orva::guitest::child;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;

namespace {

using S = std::string;

// Twelve rows, codes of three kinds: texts, the number 12 and the text "12"; one empty code.
bool write_patients(const QString& path) {
    std::vector<Row> rows;
    // Six different codes once repeats and the empty one are left out: three tax-code texts, the
    // number 12, the text "12" and the text "007". The order matters, because pseudonyms are
    // numbered by first appearance, and "007" stands at index 10 so that it falls outside a
    // ten-row preview.
    const std::vector<guitest::Cell> codes = {S("RSSMRA80A01H501U"),
                                              S("VRDLGI75B02F205X"),
                                              S("RSSMRA80A01H501U"),
                                              std::monostate{},
                                              12.0,
                                              S("12"),
                                              S("BNCNNA90C41L219K"),
                                              12.0,
                                              S("VRDLGI75B02F205X"),
                                              S("RSSMRA80A01H501U"),
                                              S("007"),
                                              S("BNCNNA90C41L219K")};
    // Day and month both grow with the row: row 0 is 1 January 2024, row 1 is 2 February, row 11
    // is 12 December. The dose runs from 100 to 375 in steps of 25. The last column is a text with
    // leading zeros, which would turn into 7 if anything treated it as a number.
    for (std::size_t i = 0; i < codes.size(); ++i)
        rows.push_back({codes[i], Date{2024, 1 + int(i) % 12, 1 + int(i)}, S(i % 2 ? "L04AB04" : "L01XC07"),
                        double(100 + 25 * int(i)), S("007")});
    // The tests address the columns by position, so keep this order: 0 is the code, 1 the date, 3
    // the dose and 4 the "007" column.
    return guitest::write_sheet(path, {"code", "dos", "drug_id", "mg", "reparto"}, rows);
}

// A cell without an item counts as an empty text, so the list has one entry for each row and an
// empty code can be compared like the others.
QStringList column_texts(QTableWidget* t, int col) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << (t->item(r, col) ? t->item(r, col)->text() : QString());
    return out;
}

}  // namespace

// The tests share one input file and read it again through the window, so none may change it. Most
// load it with load_file_from_path, which skips the open dialog and leaves the record of prompts
// to the step being tested.
class PseudoAppTest : public guitest::ToolWindowTest<PseudoApp> {
    Q_OBJECT
public:
    PseudoAppTest() : ToolWindowTest({600, 400}) {}

private slots:
    void opens_from_the_sidebar();
    void without_a_file();
    void load_shows_five_rows_and_offers_the_transformation();
    void transformation_checks();
    void transform_export_and_open();
    void transforming_again_and_loading_another_file();
    void export_failures();
    void export_over_the_input_is_refused_and_the_dictionary_is_private();
    void failed_and_cancelled_loads_keep_the_state();
    void the_dictionary_never_reaches_the_console();
    void renders_a_transformed_file();

private:
    void make_fixtures() override;

    QString m_patients;
};

// Writes the file only when it is missing, so a repeated call keeps the one already there.
void PseudoAppTest::make_fixtures() {
    m_patients = m_dir.filePath(QStringLiteral("pazienti.xlsx"));
    if (!QFile::exists(m_patients)) QVERIFY(write_patients(m_patients));
}

void PseudoAppTest::opens_from_the_sidebar() {
    QVERIFY(tool_registered(QStringLiteral("PseudoApp")));
    DashboardWindow dashboard;
    QPushButton* button = dashboard.button(QStringLiteral("👤 Pseudoanonimizza"));
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    button->click();
    QWidget* host = nullptr;
    // The tool opens in a window that is a child object of the dashboard. isWindow() keeps to real
    // windows, so the plain widgets between that window and the tool are not taken for the host.
    for (QWidget* w : dashboard.findChildren<QWidget*>())
        if (w->isWindow() && w->findChild<PseudoApp*>()) host = w;
    QVERIFY(host);
    QCOMPARE(host->windowTitle(), QStringLiteral("Pseudoanonimizzazione"));
    QVERIFY(m_fixture->prompts.shown().empty());
}

void PseudoAppTest::without_a_file() {
    PseudoApp* app = open_tool();
    QLabel* title = child<QLabel>(m_host.get(), "pseudo_title");
    QCOMPARE(title->text(), QStringLiteral("Pseudoanonimizzazione Dati"));
    QCOMPARE(title->font().pointSize(), 18);
    QVERIFY(title->font().bold());
    QCOMPARE(child<QLabel>(m_host.get(), "pseudo_file_label")->text(),
             QStringLiteral("Nessun file caricato"));
    QCOMPARE(child<QGroupBox>(m_host.get(), "pseudo_parameters")->title(), QStringLiteral("Parametri"));
    // The default start number; a transformation that leaves it alone gives X1000Y to the first
    // code.
    QCOMPARE(app->start_entry()->text(), QStringLiteral("1000"));
    // isVisibleTo asks whether the button would show if the host did, so the answer does not
    // depend on the host being on screen.
    QVERIFY(!app->transform_button()->isVisibleTo(m_host.get()));
    QVERIFY(
        !app->export_button()->isVisibleTo(m_host.get()));  // export is not offered before a transformation
    QCOMPARE(app->transform_button()->text(), QStringLiteral("⚙️ Esegui Trasformazione"));
    QCOMPARE(app->export_button()->text(), QStringLiteral("💾 Esporta Excel (Dati + Dizionario)"));

    app->export_file();  // nothing loaded: nothing happens
    QVERIFY(m_fixture->prompts.shown().empty());
    // Unlike the export, the transformation does speak up when nothing is loaded, with the same
    // warning as for a missing column.
    app->process_codes();
    QCOMPARE(m_fixture->prompts.shown().size(), std::size_t(1));
    QCOMPARE(m_fixture->prompts.shown()[0].kind, PromptKind::Warning);
    QCOMPARE(m_fixture->prompts.shown()[0].text,
             QStringLiteral("Nessun file caricato o colonna 'code' mancante."));
}

void PseudoAppTest::load_shows_five_rows_and_offers_the_transformation() {
    PseudoApp* app = open_tool();
    m_fixture->prompts.answer_open_file(m_patients);
    child<QPushButton>(m_host.get(), "pseudo_load")->click();
    // One entry only: a load that succeeds asks for the file and shows no message of its own.
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].title, QStringLiteral("Seleziona il file Excel"));
    QCOMPARE(shown[0].filters[0].name, QStringLiteral("Excel Files"));
    QCOMPARE(shown[0].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));

    QCOMPARE(child<QLabel>(m_host.get(), "pseudo_file_label")->text(), QStringLiteral("pazienti.xlsx"));
    QTableWidget* t = app->preview();
    // The preview holds the first five of the twelve rows before a transformation, and ten after
    // it.
    QCOMPARE(t->rowCount(), 5);
    QCOMPARE(t->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < t->columnCount(); ++c) headers << t->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"code", "dos", "drug_id", "mg", "reparto"}));
    // The fourth row has no code and stays blank. The fifth holds the number 12, which is shown
    // without decimals and so looks just like the text "12" that comes after it in the file.
    QCOMPARE(column_texts(t, 0),
             (QStringList{"RSSMRA80A01H501U", "VRDLGI75B02F205X", "RSSMRA80A01H501U", "", "12"}));
    QCOMPARE(column_texts(t, 1)[1], QStringLiteral("02/02/2024"));  // dates day first
    QCOMPARE(column_texts(t, 3)[0], QStringLiteral("100"));
    QCOMPARE(t->columnWidth(0), 120);
    QCOMPARE(t->horizontalHeader()->minimumSectionSize(), 80);
    QVERIFY(!t->verticalHeader()->isVisible());
    QVERIFY(app->transform_button()->isVisibleTo(m_host.get()));
    QVERIFY(!app->export_button()->isVisibleTo(m_host.get()));
    QCOMPARE(m_host->size(), QSize(800, 550));
}

// The column name is matched with its case: a sheet headed "Code" is refused with the same warning
// as no file at all.
void PseudoAppTest::transformation_checks() {
    const QString capital = m_dir.filePath(QStringLiteral("Code.xlsx"));
    QVERIFY(guitest::write_sheet(capital, {"Code"}, {{S("P1")}}));
    PseudoApp* app = open_tool();
    app->load_file_from_path(capital);
    app->process_codes();
    QCOMPARE(m_fixture->prompts.shown().size(), std::size_t(1));
    QCOMPARE(m_fixture->prompts.shown()[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(m_fixture->prompts.shown()[0].text,
             QStringLiteral("Nessun file caricato o colonna 'code' mancante."));

    app->load_file_from_path(m_patients);
    // The whole text must be an integer: "10a" is not cut to 10, nor "1.5" to 1, and an empty
    // entry does not fall back to the default. A negative number is valid, as the next test shows.
    for (const char* start : {"10a", "", "1.5"}) {
        m_fixture->prompts.clear();
        app->start_entry()->setText(QString::fromLatin1(start));
        app->process_codes();
        QCOMPARE(m_fixture->prompts.shown().size(), std::size_t(1));
        QCOMPARE(m_fixture->prompts.shown()[0].kind, PromptKind::Warning);
        QCOMPARE(m_fixture->prompts.shown()[0].title, QStringLiteral("Errore"));
        QCOMPARE(m_fixture->prompts.shown()[0].text, QStringLiteral("Inserire un numero iniziale valido."));
        QVERIFY(!app->export_button()->isVisibleTo(m_host.get()));
        // The start number is checked before any code is replaced, so a refusal leaves the table
        // as loaded.
        QCOMPARE(app->table()->text(0, 0), std::string_view("RSSMRA80A01H501U"));  // untouched
    }
}

void PseudoAppTest::transform_export_and_open() {
    PseudoApp* app = open_tool();
    app->load_file_from_path(m_patients);
    // Starting below zero makes the numbering cross it: -1, 0, 1 and so on, with no number
    // skipped.
    app->start_entry()->setText(QStringLiteral("-1"));
    app->transform_button()->click();
    ScriptedPrompts& p = m_fixture->prompts;
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::Info);
    QCOMPARE(p.shown()[0].title, QStringLiteral("OK"));
    QCOMPARE(p.shown()[0].text, QStringLiteral("Trasformazione completata. Pronto per l'export."));
    QTableWidget* t = app->preview();
    QCOMPARE(t->rowCount(), 10);
    // Each new code takes the next number and a repeated one gets its first number back. The first
    // code is -1, the second 0, the third row repeats the first, and the empty code stays empty
    // without using a number. The number 12 gets 1 and the text "12" gets 2, so the two are
    // different codes although they look alike.
    QCOMPARE(column_texts(t, 0),
             (QStringList{"X-1Y", "X0Y", "X-1Y", "", "X1Y", "X2Y", "X3Y", "X1Y", "X0Y", "X-1Y"}));
    QCOMPARE(column_texts(t, 4)[0], QStringLiteral("007"));
    QVERIFY(app->export_button()->isVisibleTo(m_host.get()));

    p.clear();
    const QString out = m_dir.filePath(QStringLiteral("pseudo.xlsx"));
    // Both replies are queued before the click, as the save dialog and the question about opening
    // the file follow each other within it.
    p.answer_save_file(out);
    p.answer_question(true);
    app->export_button()->click();
    QCOMPARE(p.shown().size(), std::size_t(2));
    QCOMPARE(p.shown()[0].kind, PromptKind::SaveFile);
    QCOMPARE(p.shown()[0].filters[0].name, QStringLiteral("Excel Files"));
    QCOMPARE(p.shown()[0].filters[0].patterns, QStringLiteral("*.xlsx"));
    QCOMPARE(p.shown()[0].default_suffix, QStringLiteral("xlsx"));
    QCOMPARE(p.shown()[1].kind, PromptKind::Question);
    QCOMPARE(p.shown()[1].title, QStringLiteral("Completato"));
    QCOMPARE(p.shown()[1].text,
             QStringLiteral("File salvato in:\n%1\n\nVuoi aprire il file appena creato?").arg(out));
    QCOMPARE(m_fixture->desktop.opened_paths, std::vector<QString>{out});

    reading::ReadOptions all;
    // The export writes two sheets, and both have to be read back.
    all.sheet = reading::SheetChoice::all();
    const auto sheets = orva::reading::read_workbook_sheets(out.toStdString(), all);
    QCOMPARE(sheets.size(), std::size_t(2));
    QCOMPARE(sheets[0].name, std::string("Dati"));
    // The last of the twelve rows, beyond the ten of the preview: the whole table is exported, not
    // just the part shown.
    QCOMPARE(sheets[0].table.value(11, 0), reading::Value::str("X3Y"));
    QCOMPARE(sheets[0].table.value(0, 4), reading::Value::str("007"));  // written as read
    QCOMPARE(sheets[1].name, std::string("Dizionario_code"));
    const reading::Table& dict = sheets[1].table;
    // One row for each different code, in order of first appearance, with no row for the empty
    // one. The number 12 and the text "12" keep their types in rows 2 and 3. "007" is the sixth
    // code, so from a start of -1 it gets -1 + 5 = 4, that is X4Y.
    QCOMPARE(dict.row_count(), std::size_t(6));
    QCOMPARE(dict.value(2, 0), reading::Value::num(12));
    QCOMPARE(dict.value(3, 0), reading::Value::str("12"));
    QCOMPARE(dict.value(5, 0), reading::Value::str("007"));
    QCOMPARE(dict.value(5, 1), reading::Value::str("X4Y"));
}

void PseudoAppTest::transforming_again_and_loading_another_file() {
    PseudoApp* app = open_tool();
    app->load_file_from_path(m_patients);
    app->process_codes();
    app->start_entry()->setText(QStringLiteral("1"));
    // The second run works on the table the first one left, so its codes are the earlier
    // pseudonyms. The first row of the dictionary now leads from X1000Y to X1Y and no longer holds
    // the original code.
    app->process_codes();
    QCOMPARE(app->dictionary()->value(0, 0), reading::Value::str("X1000Y"));
    QCOMPARE(app->dictionary()->value(0, 1), reading::Value::str("X1Y"));
    // A new load discards the dictionary along with the transformed table, even for the same file.
    // Otherwise the export could pair a dictionary with data it does not describe.
    app->load_file_from_path(m_patients);
    QVERIFY(!app->export_button()->isVisibleTo(m_host.get()));
    QVERIFY(!app->dictionary().has_value());
    QCOMPARE(app->table()->text(0, 0), std::string_view("RSSMRA80A01H501U"));
}

void PseudoAppTest::export_failures() {
    PseudoApp* app = open_tool();
    app->load_file_from_path(m_patients);
    app->process_codes();
    ScriptedPrompts& p = m_fixture->prompts;
    p.clear();
    // The folder does not exist. The export must report that without creating it, and must not go
    // on to ask about opening a file that was never written.
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/pseudo.xlsx")));
    app->export_file();
    QCOMPARE(p.shown().size(), std::size_t(2));
    QCOMPARE(p.shown()[1].kind, PromptKind::Error);
    QCOMPARE(p.shown()[1].title, QStringLiteral("Errore Salvataggio"));
    QVERIFY(p.shown()[1].text.startsWith(QStringLiteral("Impossibile scrivere il file: ")));
    QVERIFY(!QDir(m_dir.filePath(QStringLiteral("manca"))).exists());

    // A cancelled dialog writes nothing and asks nothing more.
    p.clear();
    p.answer_save_file(std::nullopt);
    app->export_file();
    QCOMPARE(p.shown().size(), std::size_t(1));

    p.clear();
    // Here the save succeeds and only the opening fails, hence three prompts: the save dialog, the
    // question and the error. The title is the same as for a failed save, but the text is the bare
    // reason without "Impossibile scrivere il file".
    m_fixture->desktop.fail_open_path = QStringLiteral("nessun programma associato");
    p.answer_save_file(m_dir.filePath(QStringLiteral("ok.xlsx")));
    p.answer_question(true);
    app->export_file();
    QCOMPARE(p.shown().size(), std::size_t(3));
    QCOMPARE(p.shown()[2].title, QStringLiteral("Errore Salvataggio"));
    QCOMPARE(p.shown()[2].text, QStringLiteral("nessun programma associato"));
}

void PseudoAppTest::export_over_the_input_is_refused_and_the_dictionary_is_private() {
    // As the application does at start: no save replaces a file a tool has read.
    common::protect_input_files(true);
    // A failing check returns from the test function at once. The destructor switches the
    // protection off on that path too, so it does not stay on for the tests that follow.
    struct Release {
        ~Release() { common::protect_input_files(false); }
    } release;
    PseudoApp* app = open_tool();
    app->load_file_from_path(m_patients);
    app->process_codes();
    // The full content is kept, since a refused export could still have emptied or changed the
    // file before giving up.
    const QByteArray before = [&] {
        QFile f(m_patients);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ScriptedPrompts& p = m_fixture->prompts;
    // The same file under two spellings: the "./" form must be recognised as well, so comparing
    // the path texts would not be enough. The message repeats the name as it was chosen.
    for (const QString& name : {m_patients, m_dir.filePath(QStringLiteral("./pazienti.xlsx"))}) {
        p.clear();
        p.answer_save_file(name);
        app->export_file();
        QCOMPARE(p.shown().size(), std::size_t(2));
        QCOMPARE(p.shown()[1].kind, PromptKind::Error);
        QCOMPARE(p.shown()[1].title, QStringLiteral("Errore Salvataggio"));
        QCOMPARE(p.shown()[1].text,
                 QStringLiteral("Impossibile scrivere il file: %1 (è uno dei file di partenza e non "
                                "viene sovrascritto: scegliere un altro nome)")
                     .arg(name));
    }
    QFile f(m_patients);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);

    // The dictionary holds the original codes: only its owner may read it.
    p.clear();
    const QString out = m_dir.filePath(QStringLiteral("pseudo_privato.xlsx"));
    p.answer_save_file(out);
    p.answer_question(false);
    app->export_file();
    QCOMPARE(p.shown().size(), std::size_t(2));
    QCOMPARE(p.shown()[1].kind, PromptKind::Question);
#if !defined(Q_OS_WIN)
    // Only the bits for group and others are looked at, and none may be set; the owner's own
    // rights are masked out. Windows is excluded because Qt does not check NTFS permissions there
    // by default.
    QCOMPARE(QFile::permissions(out) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
#endif
}

// The file is transformed first, so that there is a dictionary, an offered export and a changed
// preview for a bad load to lose.
void PseudoAppTest::failed_and_cancelled_loads_keep_the_state() {
    PseudoApp* app = open_tool();
    app->load_file_from_path(m_patients);
    app->process_codes();
    m_fixture->prompts.clear();

    app->load_file_from_path(m_dir.filePath(QStringLiteral("manca.xlsx")));
    QCOMPARE(m_fixture->prompts.shown().size(), std::size_t(1));
    QCOMPARE(m_fixture->prompts.shown()[0].kind, PromptKind::Error);
    QCOMPARE(m_fixture->prompts.shown()[0].title, QStringLiteral("Errore"));
    QVERIFY(m_fixture->prompts.shown()[0].text.startsWith(QStringLiteral("Impossibile leggere il file.\n")));
    QVERIFY(app->dictionary().has_value());
    QVERIFY(app->export_button()->isVisibleTo(m_host.get()));

    m_fixture->prompts.clear();
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    QVERIFY(guitest::write_large_universal_file(big, 30000));
    // load_file_from_path does not return until the load has ended, so the probe that presses the
    // cancel button must exist before the call. The 30000 rows make the load long enough to be
    // interrupted.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    app->load_file_from_path(big);
    // Shows that the cancel button was really pressed while the load was running.
    QVERIFY(probe.acted());
    // Cancelling is the user's own choice, so no error is shown, unlike for the missing file
    // above.
    QVERIFY(m_fixture->prompts.shown().empty());
    // The twelve rows are those of the first file; the label, the preview and the export button
    // must still belong to it as well.
    QCOMPARE(app->table()->row_count(), std::size_t(12));
    QCOMPARE(child<QLabel>(m_host.get(), "pseudo_file_label")->text(), QStringLiteral("pazienti.xlsx"));
    QCOMPARE(app->preview()->item(0, 0)->text(), QStringLiteral("X1000Y"));
    QVERIFY(app->export_button()->isVisibleTo(m_host.get()));
}

void PseudoAppTest::the_dictionary_never_reaches_the_console() {
    // Set up before the tool opens, so that lines written while opening, loading, transforming or
    // exporting are all captured.
    guitest::ConsoleCapture console;
    PseudoApp* app = open_tool();
    m_fixture->prompts.answer_open_file(m_patients);
    app->load_file();
    app->process_codes();
    m_fixture->prompts.answer_save_file(m_dir.filePath(QStringLiteral("pseudo.xlsx")));
    m_fixture->prompts.answer_question(false);
    app->export_file();
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("pseudo.xlsx"))));
    // Looks for both sides of one dictionary row: the first original code and X1000Y, the
    // pseudonym it gets from the default start of 1000. Either one in a line fails the test and
    // prints that line.
    for (const QString& line : console.lines()) {
        QVERIFY2(!line.contains(QStringLiteral("RSSMRA80A01H501U")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("X1000Y")), qPrintable(line));
    }
    // The prompts are held to the same rule for the original codes: neither the completion message
    // nor the question after saving may quote one.
    for (const auto& shown : m_fixture->prompts.shown())
        QVERIFY(!shown.text.contains(QStringLiteral("RSSMRA")));
}

void PseudoAppTest::renders_a_transformed_file() {
    // The theme goes on before the window is built, so the picture shows the tool as it looks
    // inside the suite. The test itself checks only that the picture was saved.
    theme::apply_dashboard_theme(*qApp);
    PseudoApp* app = open_tool();
    app->load_file_from_path(m_patients);
    app->process_codes();
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("pseudo_app.png")));
    // The style sheet belongs to the application object and not to this window, so it is cleared
    // for whatever runs afterwards.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(PseudoAppTest)
#include "pseudo_app_test.moc"
