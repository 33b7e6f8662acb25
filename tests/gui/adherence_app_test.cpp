// The adherence window driven through its operations with scripted prompts: opening from the
// sidebar, loads (good, incomplete, unreadable, cancelled), the search, the workbook and the
// interactive page with every message; and renderings with realistic data for a person to look at.

#include "app/analyses/adherence_app.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app/charts/chart_widget.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "core/analyses/adherence_chart.h"
#include "core/export/html_page.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::analyses::AdherenceApp;
using orva::guitest::child;
using orva::guitest::Row;
using orva::guitest::SuiteFixture;
using orva::guitest::tick_labels;

namespace {

using S = std::string;

// P1: PDC 1.0 over 30 days and 0.5 over 90; P2: one row of 10 days; P3: 40 days.
bool write_small_workbook(const QString& path) {
    // The headers are in mixed case, unlike the lower-case names in the app's messages, so loading
    // this file also checks that case is ignored. P1 has two rows that are not adjacent, so they
    // must be gathered by code and not by position.
    return guitest::write_sheet(path, {"Code", "PWP", "MPR", "PDC", "PDCc"},
                                {{S("P1"), 30.0, 0.9, 1.0, 0.8},
                                 {S("P2"), 10.0, 0.6, 0.85, 0.7},
                                 {S("P1"), 90.0, 0.7, 0.5, 0.6},
                                 {S("P3"), 40.0, 1.0, 0.95, 0.9}});
}

// `patients` patients with 1 to 12 periods of about a cycle each, indices between 0.4 and 1.1.
bool write_realistic_workbook(const QString& path, int patients) {
    // The fixed seed makes each run with the same standard library produce the same workbook.
    std::mt19937 random(20240315);
    std::uniform_real_distribution<double> adherence(0.45, 1.05);
    std::vector<Row> rows;
    for (int p = 0; p < patients; ++p) {
        const std::string code = "PZ" + std::to_string(10000 + p);
        // Each patient gets one underlying level and the periods scatter around it, so patients
        // differ from one another more than a patient's own periods do.
        const double habit = adherence(random);
        const int periods = std::uniform_int_distribution<int>(1, 12)(random);
        for (int k = 0; k < periods; ++k) {
            // The normal draw has no bounds, so PDC is held between 0.2 and 1.0. The other indices
            // follow from it: a PDC of 0.97 gives an MPR of 1.02 and a PDCc of 0.99.
            const double pdc =
                std::min(1.0, std::max(0.2, habit + std::normal_distribution<double>(0, 0.08)(random)));
            rows.push_back({code, double(std::uniform_int_distribution<int>(21, 35)(random)),
                            std::min(1.2, pdc + 0.05), pdc, std::min(1.0, pdc + 0.02)});
        }
    }
    return guitest::write_sheet(path, {"code", "pwp", "mpr", "pdc", "pdcc"}, rows);
}

// A failed QCOMPARE returns from this helper and not from the test that called it, so the failure
// is recorded but the caller goes on. The count of one holds because callers clear the recorded
// prompts before the dialog they check.
void check_save_dialog(const ScriptedPrompts& p, const QString& filter, const QString& patterns,
                       const QString& suffix) {
    const auto saves = p.shown_of(PromptKind::SaveFile);
    QCOMPARE(saves.size(), std::size_t(1));
    QCOMPARE(saves[0].filters.size(), std::size_t(1));
    QCOMPARE(saves[0].filters[0].name, filter);
    QCOMPARE(saves[0].filters[0].patterns, patterns);
    QCOMPARE(saves[0].default_suffix, suffix);
}

// The first block averages patients, after a plain mean of each patient's rows: for PDC, P1 gives
// (1.0 + 0.5) / 2 = 0.75, and (0.75 + 0.85 + 0.95) / 3 = 0.850. The second weights each row by its
// days: (30 × 1.0 + 90 × 0.5 + 10 × 0.85 + 40 × 0.95) / 170 = 121.5 / 170 = 0.715.
const QString kSmallStats = QStringLiteral(
    "Media Aritmetica (Paz.):\n  MPR: 0.800\n  PDC: 0.850\n  PDCc:0.767\n\n"
    "Media Ponderata (Pers.):\n  MPR: 0.800\n  PDC: 0.715\n  PDCc:0.712");

}  // namespace

// Qt Test runs each private slot as a test, in the order of declaration. They share the small
// workbook and write their other files into the same temporary folder, so file names must not
// clash between tests.
class AdherenceAppTest : public guitest::ToolWindowTest<AdherenceApp> {
    Q_OBJECT
public:
    AdherenceAppTest() : ToolWindowTest({1100, 750}) {}

private slots:
    void opens_from_the_sidebar_with_the_universal_file();
    void before_a_load();
    void load_through_the_dialog_and_cancel();
    void incomplete_columns_leave_no_result();
    void unreadable_file_leaves_no_result();
    void cancelled_load_keeps_the_previous_chart();
    void single_delivery_rows_are_left_out_of_the_universal_file();
    void search_hit_miss_and_clear();
    void workbook_export();
    void html_export();
    void renders_realistic_patients();

private:
    void make_fixtures() override;

    // Path of the small workbook, set by make_fixtures, which has to run before a test uses it.
    QString m_small;
};

void AdherenceAppTest::make_fixtures() {
    m_small = m_dir.filePath(QStringLiteral("aderenze.xlsx"));
    // Written only when absent, so calling this again leaves the existing file alone. The tests
    // read it and never write to it.
    if (!QFile::exists(m_small)) QVERIFY(write_small_workbook(m_small));
}

void AdherenceAppTest::opens_from_the_sidebar_with_the_universal_file() {
    QVERIFY(tool_registered(QStringLiteral("AdherenceApp")));
    guitest::DashboardRoot root;
    // The path must be in the shared state before the window opens, because the tool picks it up
    // by itself: nothing in this test calls a load.
    suite_state().LOADED_FILE_PATH = m_small;
    QWidget* host = open_app(QStringLiteral("AdherenceApp"), QStringLiteral("Analisi Aderenze"), true);
    QVERIFY(host);
    QCOMPARE(host->windowTitle(), QStringLiteral("Analisi Aderenze"));
    // open_app returns the host window, and the tool is a widget somewhere inside it.
    auto* app = host->findChild<AdherenceApp*>();
    QVERIFY(app);
    QVERIFY(app->result().has_value());  // read the file itself
    QCOMPARE(child<QLabel>(host, "adherence_file")->text(), QStringLiteral("File: aderenze.xlsx"));
    QCOMPARE(child<QLabel>(host, "adherence_stats")->text(), kSmallStats);
    // P2 with 0.85 and P3 with 0.95 reach the threshold. P1 does not, whether its rows are
    // averaged plainly (0.75) or by days (0.625). Two of three is 66.7%.
    QCOMPARE(child<QLabel>(host, "adherence_pdc_adherent")->text(),
             QStringLiteral("Pazienti con PDC ≥ 0.80: 2 su 3 (66.7%)"));
    // Loading at start must be silent: no file dialog and no message.
    QVERIFY(m_fixture->prompts.shown().empty());
}

void AdherenceAppTest::before_a_load() {
    AdherenceApp* app = open_tool();
    QWidget* panel = child<QWidget>(m_host.get(), "adherence_options");
    QStringList buttons;
    // findChildren walks the object tree, so this comparison fixes the order in which the buttons
    // were added as well as their texts.
    for (auto* b : panel->findChildren<QPushButton*>()) buttons << b->text();
    QCOMPARE(buttons, (QStringList{"📂 Carica Dati Excel", "💾 Esporta Risultati", "🌐 Salva HTML", "Cerca"}));
    QStringList labels;
    for (auto* l : panel->findChildren<QLabel*>())
        if (!l->isHidden()) labels << l->text();
    QCOMPARE(labels, (QStringList{"Opzioni", "Nessun file caricato", "...", "🔍 Cerca Paziente"}));
    // A group box's title is not a QLabel, so it does not appear in the list above and is checked
    // separately.
    QCOMPARE(child<QGroupBox>(panel, "adherence_means_box")->title(), QStringLiteral("Medie Globali"));
    QLabel* stats = child<QLabel>(panel, "adherence_stats");
    // The means are lined up with spaces, which works only if all characters have the same width.
    // QFontInfo reports the font really in use, whereas QFont would report the one asked for.
    QVERIFY(QFontInfo(stats->font()).fixedPitch());
    QVERIFY(stats->alignment() & Qt::AlignLeft);

    // Without results: both exports warn, the search does nothing.
    const QString wrong = guitest::nothing_to_export(
        m_fixture->prompts, [&] { app->export_results(); }, m_dir.filePath(QStringLiteral("risultati.xlsx")));
    // The helper returns a description of what went wrong, and an empty string means that all was
    // as expected.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    app->search_entry()->setText(QStringLiteral("P1"));
    app->search_code();
    // With no results a search must not claim that the code was not found. The list must be empty
    // here too for the count of one after the next click to hold.
    QVERIFY(m_fixture->prompts.shown().empty());
    child<QPushButton>(panel, "adherence_export_html")->click();
    const auto& shown = m_fixture->prompts.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].kind, PromptKind::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(shown[0].text, QStringLiteral("Nessun dato da esportare."));
}

void AdherenceAppTest::load_through_the_dialog_and_cancel() {
    AdherenceApp* app = open_tool();
    // nullopt stands for a dialog closed without a choice.
    m_fixture->prompts.answer_open_file(std::nullopt);
    app->load_file();
    QVERIFY(!app->result());
    QCOMPARE(child<QLabel>(m_host.get(), "adherence_file")->text(), QStringLiteral("Nessun file caricato"));

    m_fixture->prompts.answer_open_file(m_small);
    child<QPushButton>(m_host.get(), "adherence_load")->click();
    QVERIFY(app->result());
    const auto opens = m_fixture->prompts.shown_of(PromptKind::OpenFile);
    // Both dialogs are still recorded, the cancelled one first, so index 1 is the one opened by
    // the button.
    QCOMPARE(opens.size(), std::size_t(2));
    QCOMPARE(opens[1].filters.size(), std::size_t(1));
    QCOMPARE(opens[1].filters[0].name, QStringLiteral("Excel files"));
    QCOMPARE(opens[1].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));
    QVERIFY(m_fixture->prompts.mismatches().isEmpty());

    // On screen: both axes' labels, the two legends and the bars' hover texts.
    QCustomPlot* plot = app->chart_widget()->plot();
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Valori ADH"));
    QCOMPARE(plot->xAxis->label(), QStringLiteral("Pazienti (ordinati per persistenza crescente)"));
    QCOMPARE(plot->legend->itemCount(), 5);  // the bars, three means and the 0.80 line
    // Bars are ordered by total persistence, shortest first: P2 has 10 days, P3 has 40 and P1 has
    // 30 + 90 = 120.
    QCOMPARE(tick_labels(app->chart_widget()->chart()), (std::vector<std::string>{"P2", "P3", "P1"}));
    // Bar 0 is P2 and reaches up to 0.85, so a point at height 0.4 falls inside it.
    const QPointF at = app->chart_widget()->to_pixel(0, 0.4);
    QCOMPARE(app->chart_widget()->hover_text_at(at), QStringLiteral("Code: P2\nPDC: 0.850"));
}

void AdherenceAppTest::incomplete_columns_leave_no_result() {
    AdherenceApp* app = open_tool();
    // A good load comes first so that there are results to take away; on a fresh window the checks
    // below would pass without proving anything.
    app->load_file_from_path(m_small);
    const QString partial = m_dir.filePath(QStringLiteral("parziale.xlsx"));
    // PWP is absent and PDCc stands before PDC; the error text expected below depends on this
    // order of columns.
    QVERIFY(guitest::write_sheet(partial, {"Code", "MPR", "PDCc", "PDC"}, {{S("A"), 1.0, 1.0, 1.0}}));

    app->load_file_from_path(partial);
    const auto errors = m_fixture->prompts.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore"));
    // pdcc stands left of pdc: taken (and renamed) for pdc, so pdcc is missing too.
    QCOMPARE(errors[0].text, QStringLiteral("Errore elaborazione file:\nColonne mancanti: ['pwp', 'pdcc']\n\n"
                                            "Colonne trovate: code, mpr, pdc, pdc..."));
    // The new file's name over an empty window: nothing of the previous results is shown or exported.
    QCOMPARE(child<QLabel>(m_host.get(), "adherence_file")->text(), QStringLiteral("File: parziale.xlsx"));
    QCOMPARE(child<QLabel>(m_host.get(), "adherence_stats")->text(), QStringLiteral("..."));
    // The adherent count is hidden rather than emptied, unlike the means, which go back to their
    // dots.
    QVERIFY(child<QLabel>(m_host.get(), "adherence_pdc_adherent")->isHidden());
    QVERIFY(!app->result());
    QVERIFY(app->chart_widget()->chart().series.empty());
    for (const char* button : {"adherence_export", "adherence_export_html"}) {
        const QString wrong = guitest::nothing_to_export(
            m_fixture->prompts, [&] { child<QPushButton>(m_host.get(), button)->click(); },
            m_dir.filePath(QStringLiteral("uscita")));
        // The button's name is put in front of the message because both exports go through the
        // same check.
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromLatin1(button) + QStringLiteral(": ") + wrong));
    }
}

void AdherenceAppTest::unreadable_file_leaves_no_result() {
    AdherenceApp* app = open_tool();
    app->load_file_from_path(m_small);
    const QString not_a_workbook = m_dir.filePath(QStringLiteral("testo.xlsx"));
    QVERIFY(guitest::write_file(not_a_workbook, "non sono un file excel"));
    // Two ways to fail: a file with the right extension but plain text inside, and a path where
    // nothing exists. Both must end in the same state of the window.
    for (const QString& path : {not_a_workbook, m_dir.filePath(QStringLiteral("manca.xlsx"))}) {
        m_fixture->prompts.clear();
        app->load_file_from_path(path);
        const auto errors = m_fixture->prompts.shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].title, QStringLiteral("Errore"));
        QVERIFY2(errors[0].text.startsWith(QStringLiteral("Errore elaborazione file:\n")),
                 qPrintable(errors[0].text));
        // The wording after the heading depends on the cause and is not fixed here, but some
        // detail must follow it.
        QVERIFY(errors[0].text.size() > QStringLiteral("Errore elaborazione file:\n").size());
        // Unlike a workbook with missing columns, whose name stays on show, a file that could not
        // be read leaves the label as it was before a first load.
        QCOMPARE(child<QLabel>(m_host.get(), "adherence_file")->text(),
                 QStringLiteral("Nessun file caricato"));
        QVERIFY(!app->result());
        QVERIFY(tick_labels(app->chart_widget()->chart()).empty());
        const QString wrong = guitest::nothing_to_export(
            m_fixture->prompts, [&] { app->export_html_interactive(); },
            m_dir.filePath(QStringLiteral("aderenze.html")));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // It also gives the second pass results to clear, so the missing file is tested from the
        // same start as the first.
        app->load_file_from_path(m_small);  // the next good load shows again
        QCOMPARE(app->result()->patients.size(), std::size_t(3));
    }
}

// A cancel differs from a failure: the failed loads empty the window, whereas here chart, file
// name and means must all stay as they were.
void AdherenceAppTest::cancelled_load_keeps_the_previous_chart() {
    AdherenceApp* app = open_tool();
    app->load_file_from_path(m_small);
    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    // With 1 to 12 periods each, 6000 patients come to roughly 39,000 rows, so that the load lasts
    // long enough to be interrupted.
    QVERIFY(write_realistic_workbook(big, 6000));
    // The probe must exist before the load starts, because the load returns only when it is over
    // and the button has to be pressed in the meantime.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    m_fixture->prompts.clear();
    app->load_file_from_path(big);
    // Shows that the cancel really took place, so that the checks below are about a cancelled load
    // and not one that ran to its end.
    QVERIFY(probe.acted());
    QVERIFY(m_fixture->prompts.shown().empty());  // a cancel is not an error
    QCOMPARE(tick_labels(app->chart_widget()->chart()), (std::vector<std::string>{"P2", "P3", "P1"}));
    QCOMPARE(child<QLabel>(m_host.get(), "adherence_file")->text(), QStringLiteral("File: aderenze.xlsx"));
    QCOMPARE(child<QLabel>(m_host.get(), "adherence_stats")->text(), kSmallStats);
}

void AdherenceAppTest::single_delivery_rows_are_left_out_of_the_universal_file() {
    const QString universal = m_dir.filePath(QStringLiteral("universale.xlsx"));
    QVERIFY(guitest::write_sheet(
        universal, {"code", "pwp", "mpr", "pdc", "pdcc", "Single Delivery"},
        {{S("A"), 30.0, 1.0, 1.0, 1.0, S("no")}, {S("B"), 30.0, 1.0, 1.0, 1.0, S("YES")}}));
    AdherenceApp* app = open_tool();
    // The file is made the suite's loaded one as well as being loaded here, so that the filter on
    // single deliveries concerns it.
    suite_state().LOADED_FILE_PATH = universal;
    app->load_file_from_path(universal);
    // With the filter off both patients are kept, which shows that the column alone removes
    // nobody.
    QCOMPARE(app->result()->patients.size(), std::size_t(2));
    suite_state().FILTER_SINGLE_DELIVERY = true;
    app->load_file_from_path(universal);
    // Only A is left. B is marked \"YES\" in capitals and must still be recognised.
    QCOMPARE(app->result()->patients.size(), std::size_t(1));
}

void AdherenceAppTest::search_hit_miss_and_clear() {
    AdherenceApp* app = open_tool();
    app->load_file_from_path(m_small);
    QLineEdit* entry = app->search_entry();

    // Spaces around the code and lower case must not prevent the match with P1.
    entry->setText(QStringLiteral("  p1 "));
    // Return in the field must do the same as the button, which the next search uses.
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(app->highlight(), std::optional<std::size_t>(2));  // P1 has the longest persistence
    const charts::Chart& hit = app->chart_widget()->chart();
    QCOMPARE(hit.arrows.size(), std::size_t(1));
    // The arrow points at the bar's position on the axis, which is the patient's index in the
    // sorted order.
    QCOMPARE(hit.arrows[0].to.x, 2.0);
    QVERIFY(hit.x.ticks[2].highlighted);
    QVERIFY(m_fixture->prompts.shown().empty());
    // The whole entry stays, spaces included, and is selected, so typing the next code replaces
    // it.
    QCOMPARE(entry->selectedText(), QStringLiteral("  p1 "));

    entry->setText(QStringLiteral(" ZZ9 "));
    child<QPushButton>(m_host.get(), "adherence_search")->click();
    const auto boxes = m_fixture->prompts.shown_of(PromptKind::Info);
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ricerca"));
    // The message quotes the code as it was searched, trimmed and in lower case, and not as typed.
    QCOMPARE(boxes[0].text, QStringLiteral("Codice 'zz9' non trovato."));
    // A miss also removes the highlight of the earlier hit; otherwise P1 would stay marked next to
    // a message about another code.
    QCOMPARE(app->highlight(), std::nullopt);
    QVERIFY(app->chart_widget()->chart().arrows.empty());

    entry->setText(QStringLiteral("p2"));
    app->search_code();
    QCOMPARE(app->highlight(), std::optional<std::size_t>(0));
    // A blank entry is the way to clear the highlight, so P2 is found first to have one to clear.
    entry->setText(QStringLiteral("   "));
    app->search_code();
    QCOMPARE(app->highlight(), std::nullopt);
    entry->setText(QStringLiteral("p3"));
    app->search_code();
    app->load_file_from_path(m_small);  // a load clears the highlight
    QCOMPARE(app->highlight(), std::nullopt);
    QVERIFY(app->chart_widget()->chart().arrows.empty());
}

void AdherenceAppTest::workbook_export() {
    AdherenceApp* app = open_tool();
    app->load_file_from_path(m_small);
    ScriptedPrompts& p = m_fixture->prompts;

    p.clear();
    p.answer_save_file(std::nullopt);
    child<QPushButton>(m_host.get(), "adherence_export")->click();
    check_save_dialog(p, QStringLiteral("Excel files"), QStringLiteral("*.xlsx"), QStringLiteral("xlsx"));
    // After a cancel the save dialog must be the only prompt: no question about opening a file and
    // no error.
    QCOMPARE(p.shown().size(), std::size_t(1));

    const QString path = m_dir.filePath(QStringLiteral("risultati.xlsx"));
    p.clear();
    p.answer_save_file(path);
    // The answer is yes, so the saved path must be handed to the desktop to be opened.
    p.answer_question(true);
    app->export_results();
    const auto questions = p.shown_of(PromptKind::Question);
    QCOMPARE(questions.size(), std::size_t(1));
    QCOMPARE(questions[0].title, QStringLiteral("Successo"));
    QCOMPARE(questions[0].text, QStringLiteral("File salvato: %1\n\nVuoi aprire il file?").arg(path));
    QCOMPARE(m_fixture->desktop.opened_paths, (std::vector<QString>{path}));
    const reading::Table t = orva::reading::read_workbook_table(path.toStdString());
    QCOMPARE(t.column_names(), (std::vector<std::string>{"code", "pers", "pers_mesi", "mpr", "pdc", "pdcc",
                                                         "MPR_pond", "PDC_pond", "PDCc_pond"}));
    QCOMPARE(t.row_count(), std::size_t(3));
    // Row 0 is P1, so the export does not follow the chart's order, where P2 comes first. Column 7
    // is PDC_pond, the mean weighted by days: (30 × 1.0 + 90 × 0.5) / 120 = 0.625, a value that
    // binary floating point holds exactly.
    QCOMPARE(t.value(0, 7), reading::Value::num(0.625));

    p.clear();
    p.answer_save_file(m_dir.filePath(QStringLiteral("altro.xlsx")));
    p.answer_question(false);
    app->export_results();
    // Clearing the prompts does not clear the desktop's record, so a count still at one means that
    // the answer no opened nothing.
    QCOMPARE(m_fixture->desktop.opened_paths.size(), std::size_t(1));

    // A workbook that cannot be written is reported, and nothing is asked or opened.
    p.clear();
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/r.xlsx")));
    app->export_results();
    const auto errors = p.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore"));
    QVERIFY2(errors[0].text.startsWith(QStringLiteral("Impossibile esportare il file Excel: ")),
             qPrintable(errors[0].text));
    QVERIFY(p.shown_of(PromptKind::Question).empty());
    // The missing folder must not be created by the attempt.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("manca"))));
}

void AdherenceAppTest::html_export() {
    AdherenceApp* app = open_tool();
    app->load_file_from_path(m_small);
    ScriptedPrompts& p = m_fixture->prompts;

    // Results are loaded, so the prompt that follows can come only from the missing chart support
    // and not from having nothing to export.
    suite_state().HTML_CHARTS_AVAILABLE = false;
    app->export_html_interactive();
    QCOMPARE(p.shown().size(), std::size_t(1));
    QCOMPARE(p.shown()[0].kind, PromptKind::Error);
    QCOMPARE(p.shown()[0].title, QStringLiteral("Errore"));
    QCOMPARE(p.shown()[0].text, QString::fromStdString(exports::html_charts_missing_message()));

    // The check above needs no bundle and has already run; what follows writes a real page and is
    // skipped without one.
    if (!exports::html_charts_available()) QSKIP("the chart bundle is not installed (npm ci)");
    suite_state().HTML_CHARTS_AVAILABLE = true;
    const QString path = m_dir.filePath(QStringLiteral("aderenze.html"));
    p.clear();
    p.answer_save_file(std::nullopt);
    child<QPushButton>(m_host.get(), "adherence_export_html")->click();
    check_save_dialog(p, QStringLiteral("HTML files"), QStringLiteral("*.html"), QStringLiteral("html"));
    QVERIFY(!QFile::exists(path));

    p.clear();
    p.answer_save_file(path);
    app->export_html_interactive();
    // The page export ends with a plain notice, whereas the workbook export asks whether to open
    // the file.
    const auto infos = p.shown_of(PromptKind::Info);
    QCOMPARE(infos.size(), std::size_t(1));
    QCOMPARE(infos[0].title, QStringLiteral("Export Completo"));
    QCOMPARE(infos[0].text, QStringLiteral("File salvato: %1").arg(path));
    QFile page(path);
    QVERIFY(page.open(QIODevice::ReadOnly));
    // Looks for the page's title only; the chart itself is not examined here.
    QVERIFY(page.readAll().contains("Analisi Aderenze (Interattiva)"));

    p.clear();
    p.answer_save_file(m_dir.filePath(QStringLiteral("manca/a.html")));
    app->export_html_interactive();
    const auto errors = p.shown_of(PromptKind::Error);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Errore"));
    // The start of the message is fixed, while the cause after it comes from the failed write.
    QVERIFY(errors[0].text.startsWith(QStringLiteral("Impossibile esportare HTML: ")));
}

// The pictures are meant for a person and are not compared with stored ones. What can fail here is
// the load, the patient count, the search or the saving of the image.
void AdherenceAppTest::renders_realistic_patients() {
    theme::apply_dashboard_theme(*qApp);
    struct Render {
        int patients;
        const char* search;
        const char* file;
    };
    // Codes run upwards from PZ10000, so pz10031 is among the first 60 patients and pz11200 among
    // the 2500. A code outside the cohort would fail the highlight check.
    for (const Render& r :
         {Render{60, "pz10031", "adherence.png"}, Render{2500, "pz11200", "adherence_2500.png"}}) {
        const QString path = m_dir.filePath(QStringLiteral("coorte_%1.xlsx").arg(r.patients));
        QVERIFY(write_realistic_workbook(path, r.patients));
        AdherenceApp* app = open_tool();
        // The size is set before the load, so the chart is laid out for the dimensions of the
        // final picture.
        m_host->resize(1400, 950);
        app->load_file_from_path(path);
        QVERIFY(m_fixture->prompts.shown().empty());
        // Each patient has up to twelve rows, so this also shows that rows are grouped by code.
        QCOMPARE(app->result()->patients.size(), std::size_t(r.patients));
        app->search_entry()->setText(QString::fromLatin1(r.search));
        app->search_code();
        QVERIFY(app->highlight().has_value());
        guitest::settle();
        QVERIFY(guitest::save_render(*m_host, QString::fromLatin1(r.file)));
    }
    // The theme was applied to the whole application, so its style sheet is removed for whatever
    // runs after.
    qApp->setStyleSheet(QString());
}

// Supplies main with an application object for the widgets. The moc file has to be included after
// the class, because a Q_OBJECT class defined in a source file gets its meta-object code this way.
QTEST_MAIN(AdherenceAppTest)
#include "adherence_app_test.moc"
