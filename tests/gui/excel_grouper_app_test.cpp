// The record grouper window driven through its operations with scripted prompts: the sidebar
// button, the load with its boxes, tick panels, drop-down, preview and PDD panel, failed and
// cancelled loads, the processing with its boxes, the save dialog and the question; and a
// rendering with a realistic extract for a person to look at.

#include "app/preparation/excel_grouper_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app/shell/dashboard_window.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::preparation::ExcelGrouperApp;
using orva::guitest::child;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;

namespace {

using S = std::string;

// Two deliveries of P1 on 10 January (one record), one of P1 on 20 January, one of P2 and a row
// without a code. Drugs 101 and 12.5 (a decimal column: listed 101.0 and 12.5).
bool write_extract(const QString& path) {
    // The headings carry capitals and a space on purpose: the load has to turn "Drug ID" into
    // drug_id. DDN mixes date cells, a date typed as text and an empty cell, so the tests can
    // follow one column through both the preview and the date conversion. Changing a row here
    // changes the counts, sums and ids expected further down.
    return guitest::write_sheet(
        path, {"Code", "DOS", "DDN", "Sex", "Drug ID", "MG", "Hospital"},
        {
            {S("P1"), Date{2024, 1, 10}, Date{1950, 5, 1}, S("M"), 101.0, 100.0, S("A")},
            {S("P1"), Date{2024, 1, 10}, Date{1950, 5, 1}, S("M"), 101.0, 50.0, S("A")},
            {S("P1"), Date{2024, 1, 20}, Date{1950, 5, 1}, S("M"), 101.0, 100.0, S("A")},
            {S("P2"), Date{2024, 1, 5}, S("03/04/1961"), S("F"), 12.5, 20.0, S("B")},
            {std::monostate{}, Date{2024, 1, 7}, std::monostate{}, S("F"), 12.5, 1.0, S("B")},
        });
}

// Keeps the order of the boxes, so comparing the result with a list of columns checks their order
// too.
QStringList texts(const std::vector<QCheckBox*>& boxes) {
    QStringList out;
    for (auto* b : boxes) out << b->text();
    return out;
}

// Sets every box, not just the named ones, so earlier ticks on other columns are cleared. A name
// that matches no box is ignored without a failure, and a misspelt column shows up only in what
// the tool then does.
void tick(const std::vector<QCheckBox*>& boxes, const QStringList& names) {
    for (auto* b : boxes) b->setChecked(names.contains(b->text()));
}

}  // namespace

class ExcelGrouperAppTest : public guitest::ToolWindowTest<ExcelGrouperApp> {
    Q_OBJECT
public:
    ExcelGrouperAppTest() : ToolWindowTest({900, 900}) {}

private slots:
    void opens_from_the_sidebar();
    void without_a_file();
    void load_fills_every_panel();
    void load_with_missing_columns_and_without_drugs();
    void failed_load_keeps_the_table();
    void cancelled_load_keeps_the_previous_state();
    void process_saves_and_opens();
    void process_boxes_stop_before_the_save_dialog();
    void cancelled_save_writes_nothing();
    void failed_write_and_failed_open();
    void renders_a_realistic_extract();

private:
    // Returns the tool with the extract already loaded and the record of prompts emptied, so a
    // test counts from zero.
    ExcelGrouperApp* loaded_tool();

    void make_fixtures() override;

    // Path of the shared extract; make_fixtures has to run before a test reads it.
    QString m_extract;
};

void ExcelGrouperAppTest::make_fixtures() {
    m_extract = m_dir.filePath(QStringLiteral("estratto.xlsx"));
    // The file is written only if it is not there yet, so repeated calls share one copy and no
    // test may alter it. A failing QVERIFY records the failure but leaves only this function.
    if (!QFile::exists(m_extract)) QVERIFY(write_extract(m_extract));
}

ExcelGrouperApp* ExcelGrouperAppTest::loaded_tool() {
    ExcelGrouperApp* app = open_tool();
    // Loads by path, so no file dialog takes part and no answer has to be scripted for it.
    app->load_file_from_path(m_extract);
    // A good load ends with an information box; without this clear it would be the first entry in
    // each test's list and shift the indices.
    m_fixture->prompts.clear();
    return app;
}

void ExcelGrouperAppTest::opens_from_the_sidebar() {
    QVERIFY(tool_registered(QStringLiteral("ExcelGrouperApp")));
    DashboardWindow dashboard;
    QPushButton* button = dashboard.button(QStringLiteral("⚙ Aggregatore (cumuloV6)"));
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    button->click();  // without a universal file: this tool does not need one
    QWidget* host = nullptr;
    // The widgets between the window and the tool also contain the tool, so isWindow is what picks
    // out the top-level host among them.
    for (QWidget* w : dashboard.findChildren<QWidget*>())
        if (w->isWindow() && w->findChild<ExcelGrouperApp*>()) host = w;
    QVERIFY(host);
    QCOMPARE(host->windowTitle(), QStringLiteral("Excel Aggregator"));
    // Opening the tool must not raise a box, not even about the universal file that is absent
    // here.
    QVERIFY(m_fixture->prompts.shown().empty());
}

void ExcelGrouperAppTest::without_a_file() {
    ExcelGrouperApp* app = open_tool();
    QStringList frames;
    for (auto* g : m_host->findChildren<QGroupBox*>()) frames << g->title();
    // Frames, and below them buttons, are compared as whole lists, so one added, removed or moved
    // fails the test. The labels are only searched for, which leaves room for others.
    QCOMPARE(frames, (QStringList{"Caricamento e Selezione", "Raggruppa per (es. code, dos)",
                                  "Prendi Massimo di (es. ddn, sex, drug_id)", "Parametri Aggiuntivi",
                                  "Anteprima Dati"}));
    QStringList buttons;
    for (auto* b : m_host->findChildren<QPushButton*>()) buttons << b->text();
    QCOMPARE(buttons, (QStringList{"📂 Carica file Excel", "▶ Esegui Elaborazione e Salva"}));
    QStringList labels;
    for (auto* l : m_host->findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"Nessun file caricato", "Σ Campo da sommare (es. mg):", "ID Iniziale (num):",
                             "ID Operazione (str):", "Mappatura PDD:", "(DRUG_ID -> VALORE PDD)"})
        QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
    // The colour role follows the state of the file label: Secondary before a load, Success after
    // one.
    QCOMPARE(theme::colour_role(child<QLabel>(m_host.get(), "grouper_file_label")),
             shell::ColourRole::Secondary);
    QCOMPARE(app->start_entry()->text(), QStringLiteral("1"));
    QCOMPARE(app->oper_entry()->text(), QStringLiteral("OP_001"));
    QCOMPARE(child<QScrollArea>(m_host.get(), "grouper_ticks_area")->height(), 200);
    QCOMPARE(app->pdd_table()->height(), 120);
    QVERIFY(app->preview()->isReadOnly());
    QCOMPARE(app->preview()->lineWrapMode(), QPlainTextEdit::NoWrap);

    // With no table loaded the processing stops at one warning; the count below also proves that
    // no save dialog followed.
    child<QPushButton>(m_host.get(), "grouper_process")->click();
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].kind, PromptKind::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(shown[0].text, QStringLiteral("Devi prima caricare un file Excel."));
}

void ExcelGrouperAppTest::load_fills_every_panel() {
    ExcelGrouperApp* app = open_tool();
    // The answer has to be in place before the click, because the dialog opens and the load
    // finishes inside it.
    m_fixture->prompts.answer_open_file(m_extract);
    child<QPushButton>(m_host.get(), "grouper_load")->click();
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].kind, PromptKind::OpenFile);
    QCOMPARE(shown[0].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(shown[0].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));
    QCOMPARE(shown[1].kind, PromptKind::Info);
    QCOMPARE(shown[1].title, QStringLiteral("Successo"));
    QCOMPARE(shown[1].text, QStringLiteral("tutti i campi obbligatori regolarmente presenti"));

    QLabel* label = child<QLabel>(m_host.get(), "grouper_file_label");
    QCOMPARE(label->text(), QStringLiteral("File caricato: estratto.xlsx"));
    QCOMPARE(theme::colour_role(label), shell::ColourRole::Success);
    // These are the names after loading, in file order. Both tick panels and the drop-down must
    // offer the same list.
    const QStringList columns{"code", "dos", "ddn", "sex", "drug_id", "mg", "hospital"};
    QCOMPARE(texts(app->group_boxes()), columns);
    QCOMPARE(texts(app->max_boxes()), columns);
    for (auto* b : app->group_boxes()) QVERIFY(!b->isChecked());
    QStringList items;
    for (int i = 0; i < app->sum_box()->count(); ++i) items << app->sum_box()->itemText(i);
    QCOMPARE(items, columns);
    // Nothing is preselected, so the user has to choose the field to sum; index -1 is the state
    // that processing later refuses.
    QCOMPARE(app->sum_box()->currentIndex(), -1);
    QVERIFY(!app->sum_box()->isEditable());

    QTableWidget* pdd = app->pdd_table();
    // Five rows hold two distinct drugs, and each gets one line. 101.0 comes before 12.5, so the
    // lines are not in numeric order.
    QCOMPARE(pdd->rowCount(), 2);
    QCOMPARE(pdd->item(0, 0)->text(), QStringLiteral("101.0:"));
    QCOMPARE(pdd->item(1, 0)->text(), QStringLiteral("12.5:"));
    QCOMPARE(pdd->item(0, 1)->text(), QStringLiteral("0.00"));
    // Only the value column may be edited; the drug name beside it is fixed.
    QVERIFY(!(pdd->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(pdd->item(0, 1)->flags() & Qt::ItemIsEditable);
    // isVisibleTo asks whether the label would show if the host did, so the answer does not depend
    // on the window being on screen.
    QVERIFY(!child<QLabel>(m_host.get(), "grouper_pdd_missing")->isVisibleTo(m_host.get()));

    const QString preview = app->preview()->toPlainText();
    QVERIFY2(preview.startsWith(QStringLiteral("code         dos                  ddn  sex")),
             qPrintable(preview));
    QVERIFY(preview.contains(QStringLiteral("03/04/1961")));  // a mixed column shows its cells as read
    QVERIFY(preview.contains(QStringLiteral("10/01/2024")));  // dates day first, as everywhere
    // One heading line and five rows make six lines, hence five line breaks and none at the end.
    QCOMPARE(preview.count(QLatin1Char('\n')), 5);

    // Loading again drops every tick and typed PDD.
    app->group_boxes()[0]->setChecked(true);
    pdd->item(0, 1)->setText(QStringLiteral("5"));
    // The boxes and cells are asked for again after this load rather than kept from before, since
    // loading fills the panels anew.
    app->load_file_from_path(m_extract);
    QVERIFY(!app->group_boxes()[0]->isChecked());
    QCOMPARE(app->pdd_table()->item(0, 1)->text(), QStringLiteral("0.00"));

    // A cancelled dialog changes nothing.
    m_fixture->prompts.clear();
    // nullopt stands for a dialog closed without a choice.
    m_fixture->prompts.answer_open_file(std::nullopt);
    app->load_excel();
    QCOMPARE(m_fixture->prompts.shown().size(), std::size_t(1));
    QCOMPARE(label->text(), QStringLiteral("File caricato: estratto.xlsx"));
}

void ExcelGrouperAppTest::load_with_missing_columns_and_without_drugs() {
    const QString path = m_dir.filePath(QStringLiteral("parziale.xlsx"));
    // "data" stands where dos is expected and is not taken for it: the warning lists dos as
    // missing, while "data" is still offered as a plain column. code and mg are present and so are
    // not named.
    QVERIFY(guitest::write_sheet(path, {"code", "data", "mg"}, {{S("P1"), Date{2024, 1, 1}, 5.0}}));
    ExcelGrouperApp* app = open_tool();
    app->load_file_from_path(path);
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].kind, PromptKind::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("Campi Mancanti"));
    QVERIFY(shown[0].text.startsWith(QStringLiteral("CAMPI MANCANTI: dos, ddn, sex, drug_id\n\nAssicurati")));
    // Loaded all the same.
    QVERIFY(app->loaded().has_value());
    QCOMPARE(texts(app->group_boxes()), (QStringList{"code", "data", "mg"}));
    // Without drug_id there is nothing to map, so this label appears and the PDD table stays
    // empty.
    QLabel* missing = child<QLabel>(m_host.get(), "grouper_pdd_missing");
    QVERIFY(missing->isVisibleTo(m_host.get()));
    QCOMPARE(missing->text(), QStringLiteral("Colonna 'drug_id' non trovata"));
    QCOMPARE(theme::colour_role(missing), shell::ColourRole::Danger);
    QCOMPARE(app->pdd_table()->rowCount(), 0);
}

void ExcelGrouperAppTest::failed_load_keeps_the_table() {
    ExcelGrouperApp* app = loaded_tool();
    const QString broken = m_dir.filePath(QStringLiteral("rotto.xlsx"));
    // The first four bytes are the signature of a zip archive, which an xlsx file is, but no
    // archive follows, so the file exists and yet cannot be read. The space after \x04 also ends
    // the hex escape.
    QVERIFY(guitest::write_file(broken, "PK\x03\x04 non è un file Excel"));
    app->load_file_from_path(broken);
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].kind, PromptKind::Error);
    QCOMPARE(shown[0].title, QStringLiteral("Errore"));
    QVERIFY(shown[0].text.startsWith(QStringLiteral("Impossibile leggere il file:\n")));
    // A failed load empties the preview but leaves the table, the file label and the PDD lines of
    // the earlier load, so the old extract can still be processed.
    QVERIFY(app->preview()->toPlainText().isEmpty());
    QCOMPARE(app->loaded()->table.row_count(), std::size_t(5));
    QCOMPARE(child<QLabel>(m_host.get(), "grouper_file_label")->text(),
             QStringLiteral("File caricato: estratto.xlsx"));
    QCOMPARE(app->pdd_table()->rowCount(), 2);
}

void ExcelGrouperAppTest::cancelled_load_keeps_the_previous_state() {
    ExcelGrouperApp* app = loaded_tool();
    const QString preview = app->preview()->toPlainText();
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    // 30000 rows keep the load busy long enough for the probe to press the button while it runs.
    QVERIFY(guitest::write_large_universal_file(big, 30000));
    // The probe must exist before the load starts, because the call below does not return until
    // the load has ended.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    app->load_file_from_path(big);
    // If the load finished before the probe could act, the checks below would say nothing about
    // cancelling.
    QVERIFY(probe.acted());
    QVERIFY(m_fixture->prompts.shown().empty());  // a cancel is not an error
    QCOMPARE(app->loaded()->table.row_count(), std::size_t(5));
    // Unlike a failed load, a cancelled one leaves the preview as it was.
    QCOMPARE(app->preview()->toPlainText(), preview);
    QCOMPARE(texts(app->group_boxes()).size(), 7);
    QCOMPARE(child<QLabel>(m_host.get(), "grouper_file_label")->text(),
             QStringLiteral("File caricato: estratto.xlsx"));
}

void ExcelGrouperAppTest::process_saves_and_opens() {
    ExcelGrouperApp* app = loaded_tool();
    tick(app->group_boxes(), {"code", "dos"});
    tick(app->max_boxes(), {"ddn", "sex", "drug_id"});
    app->sum_box()->setCurrentIndex(5);  // mg
    // Numbering starts from this value, so the three records get 7, 8 and 9.
    app->start_entry()->setText(QStringLiteral("7"));
    // The spaces around the text must be trimmed: the saved column holds OP_X.
    app->oper_entry()->setText(QStringLiteral(" OP_X "));
    app->pdd_table()->item(0, 1)->setText(QStringLiteral("2,5"));
    const QString out = m_dir.filePath(QStringLiteral("raggruppato.xlsx"));
    ScriptedPrompts& p = m_fixture->prompts;
    // Both answers are set up before the click, since the save dialog and the question come one
    // after the other within it.
    p.answer_save_file(out);
    p.answer_question(true);
    child<QPushButton>(m_host.get(), "grouper_process")->click();

    const auto& shown = p.shown();
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].kind, PromptKind::SaveFile);
    QCOMPARE(shown[0].title, QStringLiteral("Salva risultato elaborato come"));
    QCOMPARE(shown[0].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(shown[0].filters[0].patterns, QStringLiteral("*.xlsx"));
    QCOMPARE(shown[0].default_suffix, QStringLiteral("xlsx"));
    QCOMPARE(shown[1].kind, PromptKind::Question);
    QCOMPARE(shown[1].title, QStringLiteral("Successo"));
    QCOMPARE(shown[1].text,
             QStringLiteral("File salvato correttamente:\n%1\n\nVuoi aprire il file?").arg(out));
    QCOMPARE(m_fixture->desktop.opened_paths, std::vector<QString>{out});

    const QString preview = app->preview()->toPlainText();
    QVERIFY2(preview.startsWith(QStringLiteral("Anteprima del risultato ELABORATO (prime 10 righe):\n\n")),
             qPrintable(preview));
    // The saved file is read back from disk, so the checks cover what was written and not just the
    // table in memory.
    const reading::Table t = orva::reading::read_workbook_table(out.toStdString());
    // hospital was neither ticked nor summed, so it is left out of the result.
    QCOMPARE(t.column_names(), (std::vector<std::string>{"id", "id_oper", "code", "ddn", "sex", "drug_id",
                                                         "dos", "mg", "pdd"}));
    // Five rows become three: the two deliveries of P1 on 10 January merge, adding 100 and 50 mg
    // to 150, and the row without a code is dropped. Ids count up by code and then date, while the
    // later P1 record is written first.
    QCOMPARE(t.row_count(), std::size_t(3));
    // P1 20 Jan (id 8), P1 10 Jan (id 7, 150 mg), P2 (id 9, its ddn typed day first).
    QCOMPARE(t.value(0, 0), reading::Value::num(8));
    QCOMPARE(t.value(1, 0), reading::Value::num(7));
    QCOMPARE(t.value(1, 7), reading::Value::num(150));
    QCOMPARE(t.value(1, 1), reading::Value::str("OP_X"));
    QCOMPARE(t.value(1, 8), reading::Value::num(2.5));
    QCOMPARE(t.value(2, 3), reading::Value::datetime(reading::millis_from_civil(1961, 4, 3)));
    QCOMPARE(t.value(2, 8), reading::Value::num(0));
}

void ExcelGrouperAppTest::process_boxes_stop_before_the_save_dialog() {
    // One set of inputs and the box it must raise. pdd is typed on the line of drug 101.0, and
    // text is compared as a beginning only, because the aggregation error goes on with details.
    struct Case {
        const char* name;
        QStringList group, max;
        // Position in the drop-down, counted from 0: 5 is mg, 3 is sex, and -1 means no choice.
        int sum;
        QString start, oper, pdd;
        QString title, text;
    };
    // Each case spoils one input and keeps the others valid, so the box can be traced to that
    // input. The last passes the checks on the form and fails only in the aggregation, because sex
    // holds text.
    const Case cases[] = {
        {"nothing to sum",
         {"code"},
         {"drug_id"},
         -1,
         "1",
         "OP",
         "0.00",
         "Attenzione",
         "Seleziona i campi per raggruppamento, massimo e somma."},
        {"start 1.5",
         {"code"},
         {"drug_id"},
         5,
         "1.5",
         "OP",
         "0.00",
         "Attenzione",
         "L'ID Iniziale ('id') deve essere un numero intero positivo."},
        {"blank oper",
         {"code"},
         {"drug_id"},
         5,
         "1",
         "  ",
         "0.00",
         "Attenzione",
         "ID Operazione ('id_oper') non può essere vuoto."},
        {"PDD abc",
         {"code"},
         {"drug_id"},
         5,
         "1",
         "OP",
         "abc",
         "Errore PDD",
         "Il valore PDD inserito per '101.0' non è un numero valido."},
        {"drug not selected",
         {"code"},
         {"sex"},
         5,
         "1",
         "OP",
         "0.00",
         "Errore Colonna",
         "La colonna 'drug_id' non è stata trovata. Assicurati di selezionarla nel Raggruppamento o nel "
         "Max."},
        {"text summed",
         {"code"},
         {"drug_id"},
         3,
         "1",
         "OP",
         "0.00",
         "Errore di Elaborazione",
         "Si è verificato un errore durante l'aggregazione/trasformazione:\n"},
    };
    for (const auto& c : cases) {
        // Loading again for each case clears the ticks and the typed PDD of the case before.
        ExcelGrouperApp* app = loaded_tool();
        tick(app->group_boxes(), c.group);
        tick(app->max_boxes(), c.max);
        app->sum_box()->setCurrentIndex(c.sum);
        app->start_entry()->setText(c.start);
        app->oper_entry()->setText(c.oper);
        app->pdd_table()->item(0, 1)->setText(c.pdd);
        // Kept to prove that a refused run does not replace the preview with a partial result.
        const QString before = app->preview()->toPlainText();
        app->process_data();
        const auto& shown = m_fixture->prompts.shown();
        // One prompt means that the processing stopped before the save dialog. QVERIFY2 is used so
        // that a failure names the case.
        QVERIFY2(shown.size() == 1, c.name);
        QVERIFY2(shown[0].title == c.title, c.name);
        QVERIFY2(shown[0].text.startsWith(c.text), qPrintable(shown[0].text));
        QVERIFY2(app->preview()->toPlainText() == before, c.name);
    }
    // The PDD mapping warning lets the processing go on to the save dialog.
    ExcelGrouperApp* app = loaded_tool();
    tick(app->group_boxes(), {"code", "dos"});
    tick(app->max_boxes(), {"hospital"});
    const QString path = m_dir.filePath(QStringLiteral("senza_pdd.xlsx"));
    // The drugs of the result come from drug_id_2, as drug_id is not ticked: z and an empty cell.
    // Neither has a PDD, and the empty one shows as nothing after the comma, hence "z, ." in the
    // warning.
    QVERIFY(guitest::write_sheet(path, {"code", "dos", "drug_id", "drug_id_2", "mg"},
                                 {{S("P1"), Date{2024, 1, 1}, S("a"), S("z"), 1.0},
                                  {S("P2"), Date{2024, 1, 1}, S("a"), std::monostate{}, 1.0}}));
    app->load_file_from_path(path);
    m_fixture->prompts.clear();
    // The load has dropped the ticks made before it, so the choice is made again on the new
    // columns.
    tick(app->group_boxes(), {"code", "dos"});
    tick(app->max_boxes(), {"drug_id_2"});
    // This file has fewer columns, so mg is at position 4 here.
    app->sum_box()->setCurrentIndex(4);
    m_fixture->prompts.answer_save_file(std::nullopt);
    app->process_data();
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].kind, PromptKind::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("Attenzione Mappatura PDD"));
    QCOMPARE(shown[0].text,
             QStringLiteral("Mancano i valori PDD per i seguenti Drug ID nel dizionario fornito:\nz, . "
                            "Verrà assegnato NaN (Not a Number)."));
    QCOMPARE(shown[1].kind, PromptKind::SaveFile);
}

void ExcelGrouperAppTest::cancelled_save_writes_nothing() {
    ExcelGrouperApp* app = loaded_tool();
    tick(app->group_boxes(), {"code", "dos"});
    tick(app->max_boxes(), {"drug_id"});
    app->sum_box()->setCurrentIndex(5);
    const QDir dir(m_dir.path());
    // The whole folder is listed before and after, so a leftover file under any name would be
    // noticed.
    const QStringList before = dir.entryList(QDir::Files);
    m_fixture->prompts.answer_save_file(std::nullopt);
    app->process_data();
    QCOMPARE(m_fixture->prompts.shown().size(), std::size_t(1));
    // The result is computed and previewed before the save dialog, so it stays on view even if the
    // user does not save.
    QVERIFY(app->preview()->toPlainText().startsWith(QStringLiteral("Anteprima del risultato ELABORATO")));
    QCOMPARE(dir.entryList(QDir::Files), before);
}

void ExcelGrouperAppTest::failed_write_and_failed_open() {
    ExcelGrouperApp* app = loaded_tool();
    tick(app->group_boxes(), {"code", "dos"});
    tick(app->max_boxes(), {"drug_id"});
    app->sum_box()->setCurrentIndex(5);
    ScriptedPrompts& p = m_fixture->prompts;
    // The folder "manca" does not exist, so the write fails; the check below makes sure that it is
    // not created on the way.
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/x.xlsx")));
    app->process_data();
    QCOMPARE(p.shown().size(), std::size_t(2));
    QCOMPARE(p.shown()[1].kind, PromptKind::Error);
    QCOMPARE(p.shown()[1].title, QStringLiteral("Errore di Elaborazione"));
    QVERIFY(p.shown()[1].text.contains(QStringLiteral("Impossibile scrivere il file")));
    QVERIFY(!QDir(m_dir.filePath(QStringLiteral("manca"))).exists());

    p.clear();
    // From here on opening a file fails with this text, while saving still works.
    m_fixture->desktop.fail_open_path = QStringLiteral("nessun programma associato");
    const QString out = m_dir.filePath(QStringLiteral("ok.xlsx"));
    p.answer_save_file(out);
    p.answer_question(true);
    app->process_data();
    // Save dialog, question and error: the failure comes after the file has been written, so the
    // file must still be there.
    QCOMPARE(p.shown().size(), std::size_t(3));
    QCOMPARE(p.shown()[2].title, QStringLiteral("Errore di Elaborazione"));
    QVERIFY(p.shown()[2].text.endsWith(QStringLiteral("nessun programma associato")));
    QVERIFY(QFile::exists(out));
}

void ExcelGrouperAppTest::renders_a_realistic_extract() {
    // 600 patients, deliveries every four weeks, several per day in some cases; six drugs.
    std::mt19937 random(20240315);
    std::vector<Row> rows;
    const char* drugs[] = {"L01XC07", "L04AB04", "L01XE33", "L01FF02", "J05AX12", "B02BD02"};
    for (int p = 0; p < 600; ++p) {
        const S code = "PZ" + std::to_string(10000 + p);
        // The day stays within 1 to 28, so it is valid in every month. Patient 599 gets 1930 + 59,
        // month 12, day 12: 12 December 1989.
        const Date birth{1930 + p % 60, 1 + p % 12, 1 + p % 28};
        const S sex = p % 3 ? "F" : "M";
        const S drug = drugs[p % 6];
        // First deliveries are spread over 300 days from 2 January 2023. Five further steps of 28
        // days follow, so the last possible date is 439 days on, 16 March 2024.
        reading::Millis at =
            reading::millis_from_civil(2023, 1, 2) + reading::Millis(p % 300) * reading::kMillisPerDay;
        for (int d = 0; d < 6; ++d) {
            const reading::CivilDate c = reading::civil_from_millis(at);
            // One to three rows share a patient and a day, which gives the grouping something to
            // merge: 3600 deliveries, each of which must become one record.
            const int pieces = std::uniform_int_distribution<int>(1, 3)(random);
            for (int k = 0; k < pieces; ++k)
                rows.push_back({code, Date{c.year, c.month, c.day}, birth, sex, drug,
                                double(std::uniform_int_distribution<int>(1, 8)(random) * 25),
                                S("Osp Nord")});
            at += 28 * reading::kMillisPerDay;
        }
    }
    const QString path = m_dir.filePath(QStringLiteral("erogazioni_2023.xlsx"));
    QVERIFY(guitest::write_sheet(path, {"Code", "DOS", "DDN", "Sex", "Drug ID", "MG", "Hospital"}, rows));

    theme::apply_dashboard_theme(*qApp);
    ExcelGrouperApp* app = open_tool();
    m_host->resize(900, 950);
    app->load_file_from_path(path);
    tick(app->group_boxes(), {"code", "dos"});
    tick(app->max_boxes(), {"ddn", "sex", "drug_id"});
    app->sum_box()->setCurrentIndex(5);
    // One value for each of the six drugs, some with a comma and some with a point. They are given
    // out by table line, so another drug in the extract needs another value here.
    const char* pdds[] = {"15", "0,5", "150", "2.5", "80", "1000"};
    for (int r = 0; r < app->pdd_table()->rowCount(); ++r)
        app->pdd_table()->item(r, 1)->setText(QString::fromLatin1(pdds[r]));
    // Cancelling the save writes no result file but leaves the processed preview in the window for
    // the picture.
    m_fixture->prompts.answer_save_file(std::nullopt);
    app->process_data();
    // No warning means that the required columns were found and that every drug in the result had
    // a PDD.
    QVERIFY(m_fixture->prompts.shown_of(PromptKind::Warning).empty());
    QVERIFY(guitest::save_render(*m_host, QStringLiteral("excel_grouper.png")));
    // The style sheet belongs to the whole application, so it is removed to keep the theme out of
    // whatever runs next.
    qApp->setStyleSheet(QString());
}

// Supplies main with a QApplication and runs the private slots as tests. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ExcelGrouperAppTest)
#include "excel_grouper_app_test.moc"
