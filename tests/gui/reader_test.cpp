// Reader mode: the SmPC reader window, in this process and as `orva --pdf-reader` in its own.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <memory>

#include "app/shell/suite_main.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/smpc/pdf_reader_v1.h"
#include "core/common/input_files.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"
#include "pdf_fixture.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::guitest::child;

namespace {

// Section 4.8 on page 2 with a three-row reaction table and 4.9 after it.
test::PdfFixture reaction_document() {
    // The numbers in the tests come from this text. Inside section 4.8 the sentences name cefalea
    // twice and nausea once, and each also stands in one row of the grid. The line under heading 1
    // is what the reader shows as the medicine's name, and heading 4.9 closes the section after
    // the table.
    test::PdfFixture f;
    f.add_page().lines(60, 80, {"1. DENOMINAZIONE DEL MEDICINALE", "Orvamab 100 mg polvere"});
    auto& p = f.add_page();
    p.lines(60, 80,
            {"4.8 Effetti indesiderati", "La cefalea è molto comune.", "Cefalea e nausea sono lievi."});
    f.grid(p, 60, 140, {180, 100, 180}, 18,
           {{"Classificazione", "Frequenza", "Reazione avversa"},
            {"Patologie del sistema nervoso", "Molto comune", "Cefalea"},
            {"Patologie gastrointestinali", "Comune", "Nausea"},
            {"Patologie della cute", "Raro", "Rash"}});
    p.text(60, 260, "4.9 Sovradosaggio");
    return f;
}

test::PdfFixture text_only_document() {
    // Has a section 4.8 but no grid, so the analysis succeeds and finds no table. The word
    // "tabella" stands once inside the section and once before it, within the name "Senzatabella",
    // which lets a test see that hits are counted in the section alone.
    test::PdfFixture f;
    f.add_page().lines(60, 80,
                       {"1. DENOMINAZIONE DEL MEDICINALE", "Senzatabella 5 mg", "4.8 Effetti indesiderati",
                        "Nessuna tabella qui."});
    return f;
}

}  // namespace

// Each test builds its own window and reader on the stack and looks up the widgets by object name.
// Prompts and opened addresses go to the fixture in m_env, where answers are queued beforehand and
// the record is read afterwards. Files are made in m_tmp, so paths are valid within one test.
class ReaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::SuiteFixture> m_env;
    // Replaced by init() with a fresh directory, at which point the previous one and its files are
    // deleted.
    std::unique_ptr<QTemporaryDir> m_tmp;

    // The contents are a PDF whatever the name says. A file called "universale.xlsx" made here
    // could be analysed perfectly well, so when the reader refuses it, the name is the reason.
    QString make_file(const QString& name, const test::PdfFixture& doc = reaction_document()) {
        const QString path = m_tmp->filePath(name);
        doc.save(path.toStdString());
        return path;
    }
    static QString text_of(QWidget& w, const char* name) { return child<QLabel>(w, name)->text(); }
    // topLevelItemCount() includes hidden items, so the counts expected in the tests hold because
    // filtered rows are taken out of the tree and not merely hidden.
    static int rows(QWidget& w) { return child<QTreeWidget>(w, "reader_table")->topLevelItemCount(); }

private Q_SLOTS:
    // QtTest calls this before each test function and again for each data row, so no row sees the
    // prompts or files of another.
    void init() {
        m_env = std::make_unique<guitest::SuiteFixture>();
        m_tmp = std::make_unique<QTemporaryDir>();
    }
    // The assignment in init() would construct the new fixture before destroying the old one.
    // Resetting the pointer here ends the old one first, so two never exist together.
    void cleanup() { m_env.reset(); }

    void window_title_size_and_widgets() {
        QWidget window;
        // Declared after the window it is given, the reader is destroyed before it. The other
        // tests keep the same order.
        gui::smpc::PDF48ViewerApp reader(&window);
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Visualizzatore Avanzato Paragrafo 4.8 V32 - AI Powered"));
        QCOMPARE(window.size(), QSize(1300, 950));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(theme::kReaderBackground));
        QVERIFY(reader.current_file_path().isEmpty());
        QCOMPARE(text_of(window, "reader_status"), QStringLiteral("Nessun file selezionato"));
        for (const char* c : {"reader_counter_1", "reader_counter_2", "reader_counter_3"})
            QCOMPARE(text_of(window, c), QStringLiteral("0/0"));
        QCOMPARE(child<QLineEdit>(window, "reader_filter_1")->placeholderText(), QStringLiteral("Filtra..."));
        QCOMPARE(child<QLineEdit>(window, "reader_filter_1")->width(), 150);
        auto* tabs = child<QTabWidget>(window, "reader_tabs");
        QCOMPARE(tabs->tabText(0), QStringLiteral("Tabella Reazioni"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Assistente AI (Gemini)"));
        QCOMPARE(tabs->widget(1), reader.ai_tab());
        // Five columns stand there before a document is loaded, while the test document's own
        // table has three.
        QCOMPARE(child<QTreeWidget>(window, "reader_table")->columnCount(), 5);
        QVERIFY(
            text_of(window, "reader_legend").startsWith(QStringLiteral("Legenda: molto comune (≥1/10);")));

        // Nothing loaded: copy does nothing, the original PDF warns.
        child<QPushButton>(window, "reader_copy")->click();
        child<QPushButton>(window, "reader_view_pdf")->click();
        const auto shown = m_env->prompts.shown();
        // One entry for two clicks: the copy button stayed silent and the warning belongs to the
        // other.
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].title, QStringLiteral("Attenzione"));
        QCOMPARE(shown[0].text,
                 QStringLiteral("Devi prima caricare un file PDF cliccando su 'Apri e Analizza PDF'."));
    }

    // The ending decides, in whatever case it is written; "pdf" elsewhere in the name does not
    // count.
    void accepts_only_pdf_paths_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lower case") << QStringLiteral("rcp.pdf") << true;
        QTest::newRow("upper case") << QStringLiteral("RCP.PDF") << true;
        QTest::newRow("mixed case") << QStringLiteral("Rcp.Pdf") << true;
        QTest::newRow("the universal file") << QStringLiteral("universale.xlsx") << false;
        QTest::newRow("pdf inside the name") << QStringLiteral("rcp.pdf.txt") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void accepts_only_pdf_paths() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // An empty name stays an empty path. Passing it to make_file() would give the path of the
        // temporary directory itself.
        const QString path = name.isEmpty() ? QString() : make_file(name);
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(path);
        // A refused path must leave the reader as it was built: no current file, no medicine name
        // and the status of an empty window, which the next two checks cover.
        QCOMPARE(reader.current_file_path(), accepted ? path : QString());
        QCOMPARE(text_of(window, "reader_medicine_name"),
                 accepted ? QStringLiteral("Orvamab 100 mg polvere") : QString());
        QCOMPARE(text_of(window, "reader_status"),
                 accepted ? QStringLiteral("Analisi completata") : QStringLiteral("Nessun file selezionato"));
    }

    void analysis_filters_navigation_and_reset() {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        // Set before a document exists, so that the load itself has to apply it. It stays in place
        // through the filter checks below and is counted together with the first filter.
        child<QLineEdit>(window, "reader_filter_2")->setText(QStringLiteral("nausea"));  // left from before
        m_env->prompts.answer_open_file(make_file(QStringLiteral("rcp.pdf")));
        child<QPushButton>(window, "reader_open")->click();
        QCOMPARE(m_env->prompts.shown_of(PromptKind::OpenFile).at(0).title, QStringLiteral("Seleziona PDF"));
        QCOMPARE(text_of(window, "reader_status"), QStringLiteral("Analisi completata"));
        QCOMPARE(child<QLabel>(window, "reader_status")->property("statusColor").toString(),
                 QStringLiteral("green"));
        QCOMPARE(text_of(window, "reader_medicine_name"), QStringLiteral("Orvamab 100 mg polvere"));
        auto* text = child<QTextEdit>(window, "reader_text");
        QVERIFY(text->toPlainText().startsWith(
            QStringLiteral("4.8 Effetti indesiderati\nLa cefalea è molto comune.")));
        QVERIFY(
            text->toPlainText().contains(QStringLiteral("   TABELLA REAZIONI AVVERSE (Formato Testuale)")));
        // The text box shows the section followed by a textual form of the table; this accessor
        // gives the section's text without that heading. The copy button is later checked against
        // it.
        QVERIFY(!reader.preview_text_content().contains(QStringLiteral("TABELLA")));
        auto* tree = child<QTreeWidget>(window, "reader_table");
        QCOMPARE(tree->headerItem()->text(2), QStringLiteral("Reazione avversa"));
        QCOMPARE(tree->columnWidth(0), 200);
        // The filter left from before applies at once to the new document.
        QCOMPARE(text_of(window, "reader_counter_2"), QStringLiteral("[3T|1R]"));
        // T counts hits in the text and R rows of the table. One sentence and the table's text
        // give nausea its three, and one row of the table holds it.
        QCOMPARE(rows(window), 1);

        auto* entry = child<QLineEdit>(window, "reader_filter_1");
        // The checks follow the keys with no wait, so the filter has to act on each key as it
        // arrives. A single letter already filters the table but is not searched in the text,
        // hence the counter at zero with three rows listed.
        QTest::keyClicks(entry, QStringLiteral("C"));
        QCOMPARE(text_of(window, "reader_counter_1"), QStringLiteral("[0/0]"));
        QCOMPARE(rows(window), 3);  // "c" or "nausea" in every row
        QTest::keyClicks(entry, QStringLiteral("efalea"));
        QCOMPARE(text_of(window, "reader_counter_1"), QStringLiteral("[4T|1R]"));
        // The filters add up and do not narrow each other: a row stays if one of them matches.
        // "cefalea" keeps one row and "nausea" another, and the Rash row goes.
        QCOMPARE(rows(window), 2);
        QCOMPARE(text->extraSelections().size(), 7);  // 4 + 3 hits
        QCOMPARE(text->extraSelections().at(0).format.background().color(),
                 QColor(QStringLiteral("#ffcc00")));

        auto* next = child<QPushButton>(window, "reader_next_1");
        QStringList counters;
        // Five clicks over four hits: the first goes to hit 1, not past it, and the fifth has to
        // wrap round from 4 to 1.
        for (int i = 0; i < 5; ++i) {
            next->click();
            counters << text_of(window, "reader_counter_1");
        }
        QCOMPARE(counters, (QStringList{"[1/4T|1R]", "[2/4T|1R]", "[3/4T|1R]", "[4/4T|1R]", "[1/4T|1R]"}));
        // The focused hit is an additional selection at the end of the list. Later selections are
        // painted over earlier ones, so its green covers the filter's colour on the same word. The
        // total is therefore 7 hits + 1 = 8.
        const auto focus = text->extraSelections().last();
        QCOMPARE(focus.format.background().color(), QColor(QStringLiteral("#2ecc71")));
        QCOMPARE(focus.cursor.selectedText().toLower(), QStringLiteral("cefalea"));
        QCOMPARE(text->extraSelections().size(), 8);

        child<QPushButton>(window, "reader_reset")->click();
        for (const char* e : {"reader_filter_1", "reader_filter_2", "reader_filter_3"})
            QVERIFY(child<QLineEdit>(window, e)->text().isEmpty());
        // The text is still loaded, so the counter shows the bracketed zero of an unused filter
        // and not the plain "0/0" of a window without a document.
        QCOMPARE(text_of(window, "reader_counter_1"), QStringLiteral("[0/0]"));
        QCOMPARE(text->extraSelections().size(), 0);
        QCOMPARE(rows(window), 3);

        child<QPushButton>(window, "reader_copy")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), reader.preview_text_content());
        QCOMPARE(m_env->prompts.shown().back().title, QStringLiteral("Copiato"));
        QCOMPARE(m_env->prompts.shown().back().text, QStringLiteral("Testo copiato."));
    }

    void original_pdf_opens_as_a_file_url() {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        // Spaces and an accented letter make the encoding visible: a space becomes %20 and "è",
        // two bytes in UTF-8, becomes %C3%A8.
        const QString path = make_file(QStringLiteral("RCP con spazi è.pdf"));
        reader.load_file_from_path(path);
        child<QPushButton>(window, "reader_view_pdf")->click();
        QCOMPARE(m_env->desktop.opened_urls.size(), std::size_t{1});
        const QString url = m_env->desktop.opened_urls[0].toString(QUrl::FullyEncoded);
        QVERIFY2(url.startsWith(QStringLiteral("file:///")), qPrintable(url));
        QVERIFY2(url.endsWith(QStringLiteral("/RCP%20con%20spazi%20%C3%A8.pdf")), qPrintable(url));
        // The way back matters as much as the encoded form: the address has to lead to the very
        // file that was loaded, not to a name encoded twice.
        QCOMPARE(m_env->desktop.opened_urls[0].toLocalFile(), path);
    }

    void failures_and_a_document_without_table() {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(make_file(QStringLiteral("uno.pdf")));
        QCOMPARE(rows(window), 3);
        // Stays in the field through the two loads that follow, so each of them has to recount or
        // clear its hits.
        child<QLineEdit>(window, "reader_filter_1")->setText(QStringLiteral("tabella"));

        // A second PDF without a reaction table leaves the table empty.
        reader.load_file_from_path(make_file(QStringLiteral("due.pdf"), text_only_document()));
        QCOMPARE(text_of(window, "reader_status"), QStringLiteral("Tabella non trovata"));
        QCOMPARE(child<QLabel>(window, "reader_status")->property("statusColor").toString(),
                 QStringLiteral("grey"));
        QCOMPARE(rows(window), 0);
        QVERIFY(!reader.reaction_table());
        // One hit, from "Nessuna tabella qui."; the "tabella" in the medicine's name is outside
        // section 4.8. No rows can match since the table is empty.
        QCOMPARE(text_of(window, "reader_counter_1"), QStringLiteral("[1T|0R]"));
        QCOMPARE(text_of(window, "reader_medicine_name"), QStringLiteral("Senzatabella 5 mg"));

        // A damaged file: the error box, the red status; the hits of the old text are gone.
        const QString bad = m_tmp->filePath(QStringLiteral("rotto.pdf"));
        // The file starts like a PDF and has the right ending, so it gets past the check on the
        // name and fails in the analysis.
        QVERIFY(guitest::write_file(bad, "%PDF-1.4\nniente\n"));
        m_env->prompts.clear();
        reader.load_file_from_path(bad);
        // After a failure the damaged file is the current one, unlike after a cancel, where the
        // previous document remains.
        QCOMPARE(reader.current_file_path(), bad);
        QCOMPARE(text_of(window, "reader_status"), QStringLiteral("Errore analisi"));
        QCOMPARE(child<QLabel>(window, "reader_status")->property("statusColor").toString(),
                 QStringLiteral("red"));
        const auto errors = m_env->prompts.shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(errors[0].title, QStringLiteral("Errore"));
        QVERIFY(errors[0].text.startsWith(QStringLiteral("Errore:\n")));
        // "Errore:\n" is 8 characters long, so a greater size means that a reason follows it.
        QVERIFY(errors[0].text.size() > 8);
        QCOMPARE(child<QTextEdit>(window, "reader_text")->toPlainText(), QString());
        // The failed analysis found no name: the previous medicine's is not shown as this file's.
        QCOMPARE(text_of(window, "reader_medicine_name"), QString());
        QCOMPARE(text_of(window, "reader_counter_1"), QStringLiteral("0/0"));
        // The filter still has its text but there is nothing to go through; moving to the next hit
        // must leave the counter alone and not step into the hits of the earlier document.
        child<QPushButton>(window, "reader_next_1")->click();
        QCOMPARE(text_of(window, "reader_counter_1"), QStringLiteral("0/0"));
    }

    void export_tables_writes_the_tables_of_the_section() {
        // As the application does at start: no save replaces a file the reader has read.
        common::protect_input_files(true);
        // The protection applies to the whole process, and a failing QCOMPARE returns from the
        // test at once. Switching it off in a destructor covers each way out, so later tests do
        // not inherit it.
        struct Release {
            ~Release() { common::protect_input_files(false); }
        } release;
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        auto* button = child<QPushButton>(window, "reader_export_tables");
        QCOMPARE(button->text(), QStringLiteral("Esporta tabelle (Excel)"));

        // Nothing analysed yet, then a document without tables: nothing to write, no dialog.
        button->click();
        reader.load_file_from_path(make_file(QStringLiteral("testo.pdf"), text_only_document()));
        button->click();
        QVERIFY(m_env->prompts.shown_of(PromptKind::SaveFile).empty());
        const auto warnings = m_env->prompts.shown_of(PromptKind::Warning);
        // One warning per click: the empty reader and the document without tables get the same
        // answer.
        QCOMPARE(warnings.size(), std::size_t{2});
        for (const auto& w : warnings) {
            QCOMPARE(w.title, QStringLiteral("Attenzione"));
            QCOMPARE(w.text, QStringLiteral("Nessuna tabella trovata."));
        }

        // The section's table, through the save dialog, as one sheet "p2_t1".
        const QString pdf = make_file(QStringLiteral("rcp.pdf"));
        reader.load_file_from_path(pdf);
        const QString out = m_tmp->filePath(QStringLiteral("tabelle.xlsx"));
        m_env->prompts.clear();
        m_env->prompts.answer_save_file(out);
        button->click();
        const auto dialogs = m_env->prompts.shown_of(PromptKind::SaveFile);
        QCOMPARE(dialogs.size(), std::size_t{1});
        QCOMPARE(dialogs[0].title, QStringLiteral("Esporta tabelle (Excel)"));
        QCOMPARE(dialogs[0].default_suffix, QStringLiteral("xlsx"));
        QCOMPARE(m_env->prompts.shown().back().title, QStringLiteral("Successo"));
        const auto sheet = orva::reading::read_workbook_table(out.toStdString(), {});
        QCOMPARE(sheet.column_count(), std::size_t{3});
        // Three rows and not four: the first line of the sheet has become the column names. Row 2,
        // column 2, counted from zero, is therefore the last reaction, Rash.
        QCOMPARE(sheet.row_count(), std::size_t{3});
        QCOMPARE(QString::fromStdString(sheet.columns()[2].name()), QStringLiteral("Reazione avversa"));
        QCOMPARE(QString::fromStdString(std::string(sheet.text(2, 2))), QStringLiteral("Rash"));

        // A failed write says why; the PDF itself is never the target.
        m_env->prompts.clear();
        // The two answers are used up in order by the two clicks below: first a folder that does
        // not exist, then the PDF being read, which the protection switched on above has to
        // refuse.
        m_env->prompts.answer_save_file(m_tmp->filePath(QStringLiteral("manca/tabelle.xlsx")));
        m_env->prompts.answer_save_file(pdf);
        // Read before the clicks, so the comparison at the end covers the file's bytes and not
        // just the error message.
        const QByteArray before = [&] {
            QFile f(pdf);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        button->click();
        button->click();
        const auto errors = m_env->prompts.shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t{2});
        for (const auto& e : errors) {
            QCOMPARE(e.title, QStringLiteral("Errore"));
            QVERIFY(e.text.startsWith(QStringLiteral("Impossibile esportare il file Excel: ")));
        }
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void cancelled_analysis_keeps_the_previous_document() {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        const QString first = make_file(QStringLiteral("primo.pdf"));
        reader.load_file_from_path(first);
        child<QLineEdit>(window, "reader_filter_1")->setText(QStringLiteral("cefalea"));
        // Brings the hits and rows up to date before the text is saved, so the state compared
        // after the cancel is a finished one.
        reader.apply_filters();
        const QString text_before = child<QTextEdit>(window, "reader_text")->toPlainText();
        // Needs more work than the usual two pages, so that the analysis is still going when the
        // button is pressed.
        const QString big = make_file(QStringLiteral("grande.pdf"), test::smpc_like_document({40, 30, 4, 4}));
        // "Annulla" pressed: the button's signal reaches the work at once, before the little work
        // left after the held page can end.
        guitest::LongTaskProbe probe(guitest::press_annulla);
        reader.load_file_from_path(big);
        QVERIFY(probe.acted());
        // What the window shows must agree again on the first document: path, status, name, text,
        // counter, rows and highlights. A cancel that restored just some of these would mix two
        // medicines in one window.
        QCOMPARE(reader.current_file_path(), first);
        QCOMPARE(text_of(window, "reader_status"), QStringLiteral("Analisi completata"));
        QCOMPARE(text_of(window, "reader_medicine_name"), QStringLiteral("Orvamab 100 mg polvere"));
        QCOMPARE(child<QTextEdit>(window, "reader_text")->toPlainText(), text_before);
        QCOMPARE(text_of(window, "reader_counter_1"), QStringLiteral("[4T|1R]"));
        QCOMPARE(rows(window), 1);
        // Four hits of the one filter and no fifth selection, since no hit was focused before the
        // load.
        QCOMPARE(child<QTextEdit>(window, "reader_text")->extraSelections().size(), 4);
        QVERIFY(m_env->prompts.shown_of(PromptKind::Error).empty());
    }

    void renders_a_realistic_document() {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        // The three fields are filled before the load, so the analysis ends with their highlights
        // already in place for the picture.
        child<QLineEdit>(window, "reader_filter_1")->setText(QStringLiteral("cefalea"));
        child<QLineEdit>(window, "reader_filter_2")->setText(QStringLiteral("nausea"));
        child<QLineEdit>(window, "reader_filter_3")->setText(QStringLiteral("comune"));
        reader.load_file_from_path(
            make_file(QStringLiteral("rcp_adalimumab.pdf"), test::smpc_like_document({24, 8, 3, 3})));
        reader.navigate_match(0);
        window.show();
        // The render needs a window that has really been laid out and shown, which most tests here
        // do without.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(guitest::save_render(window, QStringLiteral("smpc_reader.png")));
        QVERIFY(rows(window) > 0);
    }

    void table_rows_keep_one_line_each() {
        // A window narrower than the table's text: every row of it stays on one line, closing "|"
        // included, and the box scrolls sideways instead.
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(
            make_file(QStringLiteral("rcp_largo.pdf"), test::smpc_like_document({24, 8, 3, 3})));
        // Made narrow after the load, so lines that have already been set into the box must also
        // keep from wrapping.
        window.resize(700, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        guitest::settle();
        auto* text = child<QTextEdit>(window, "reader_text");
        text->document()->size();  // lays out the whole text, below the visible part too
        int table_lines = 0, wider = 0;
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
            // Table lines are told by the bar they start with; ordinary sentences may wrap and are
            // passed over.
            if (!b.text().trimmed().startsWith(QLatin1Char('|'))) continue;
            ++table_lines;
            QVERIFY2(b.layout()->lineCount() == 1,
                     qPrintable(QStringLiteral("%1 lines: %2").arg(b.layout()->lineCount()).arg(b.text())));
            // Counts the lines that do not fit, for without one the single-line check would prove
            // nothing about a narrow window.
            if (b.layout()->boundingRect().width() > text->viewport()->width()) ++wider;
        }
        // Guards the loop above, which would pass without checking a line if the table were absent
        // from the text.
        QVERIFY(table_lines > 3);
        QVERIFY(wider > 0);  // the case the box has to scroll for
        QVERIFY(text->horizontalScrollBar()->maximum() > 0);
    }

    void reader_mode_runs_until_its_window_closes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // Data functions run before init(), when the test's own temporary directory does not exist
        // yet. The rows therefore carry names, with "-" for a file that is not to be made, and the
        // test builds the path.
        QTest::newRow("missing path: empty reader") << QStringLiteral("-") << QString();
        QTest::newRow("existing .PDF opened at once")
            << QStringLiteral("RCP_Humira.PDF") << QStringLiteral("Orvamab 100 mg polvere");
        QTest::newRow("Excel path handed over: empty reader")
            << QStringLiteral("universale.xlsx") << QString();
    }

    void reader_mode_runs_until_its_window_closes() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QString path =
            name == QStringLiteral("-") ? m_tmp->filePath(QStringLiteral("manca.pdf")) : make_file(name);
        // Taken before the reader runs, for the comparison after it has closed.
        const QPalette app_palette = QApplication::palette();
        const QString app_style = qApp->styleSheet();

        // A marker that differs from the empty name expected in two of the rows; otherwise a
        // window that was never shown would pass as an empty reader.
        QString seen = QStringLiteral("<not shown>");
        // The analysis runs its own event loop before the window is shown: look until it is up.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // The window may exist while the analysis is still running. Waiting until it is
                // visible makes sure that the name is read after the load and that close() acts on
                // a window that is up.
                if (w->objectName() != QStringLiteral("reader_window") || !w->isVisible()) continue;
                seen = w->findChild<QLabel*>(QStringLiteral("reader_medicine_name"))->text();
                // Stopped before the close, so that no further tick looks at a window that is
                // going away.
                poll.stop();
                w->close();
            }
        });
        // Must be started before the next call, which does not return until the window is closed;
        // the timer works from inside the event loops that run there.
        poll.start();
        QCOMPARE(run_reader_window(path), 0);
        QCOMPARE(seen, shown);
        // The reader's dark appearance is its window's own: the application theme is untouched.
        QCOMPARE(QApplication::palette(), app_palette);
        QCOMPARE(qApp->styleSheet(), app_style);
    }

    void reader_process_exits_zero_when_its_window_closes_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing path") << QStringLiteral("-");
        QTest::newRow(".PDF path") << QStringLiteral("RCP.PDF");
    }

    void reader_process_exits_zero_when_its_window_closes() {
        QFETCH(QString, name);
        const QString path =
            name == QStringLiteral("-") ? m_tmp->filePath(QStringLiteral("manca.pdf")) : make_file(name);
        QProcess reader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the child process run on a machine without a display. It is set in the child's
        // environment alone, leaving that of the test as it was.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        reader.setProcessEnvironment(env);
        reader.setProcessChannelMode(QProcess::SeparateChannels);
        reader.start(QStringLiteral(ORVA_EXE), {QStringLiteral("--pdf-reader"), path});
        QVERIFY(reader.waitForStarted());
        // Once the window is up, ask it to close the way the session would.
        QByteArray output;
        // The macro evaluates this expression again and again, handling events in between, and
        // each time adds what has arrived. Keeping the earlier pieces matters because a message
        // can come in two parts, and because the next check looks for a line that may have been
        // read long before.
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += reader.readAllStandardError()).contains("DEBUG: Finestra Consulta RCP aperta"), 20000);
        QVERIFY(output.contains("DEBUG: Modalità lettore PDF"));
        // The program must still be running with its window open; one that printed the messages
        // and left would otherwise also end with code 0.
        QCOMPARE(reader.state(), QProcess::Running);
#if defined(_WIN32)
        reader.terminate();  // WM_CLOSE, the way a Windows session ends a window program
#else
        ::kill(pid_t(reader.processId()), SIGTERM);
#endif
        QVERIFY2(reader.waitForFinished(20000), output.constData());
        // A process ended by an unhandled SIGTERM is reported by QProcess as a crash, so a normal
        // exit with code 0 shows that the program took the signal as a request to close and left
        // through its own way out.
        QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
        QCOMPARE(reader.exitCode(), 0);
    }
};

// Supplies main() with a QApplication for the widgets. The moc output is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ReaderTest)
#include "reader_test.moc"
