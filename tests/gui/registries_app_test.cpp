// The two registry windows driven offscreen with scripted prompts and a recording desktop: loads
// and their messages, the search pause, the context menu and chips, header sorting, link cells,
// the tip, the reset, row colours by origin; and renders of both with realistic lists.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <random>

#include "app/registries/innovativi_app.h"
#include "app/registries/link_label.h"
#include "app/registries/registry_browser.h"
#include "app/registries/registry_table_view.h"
#include "app/registries/zazi1_app.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "gui_fixtures.h"
#include "tool_window_test.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::gui::registries::InnovativiApp;
using orva::gui::registries::RegistryBrowser;
using orva::gui::registries::ZazI1App;
using orva::guitest::child;
using orva::guitest::Date;
using orva::guitest::Row;
using orva::guitest::SheetData;
using orva::guitest::SuiteFixture;
using orva::guitest::titles;

namespace {

using S = std::string;
// An empty cell is written as std::monostate, which is distinct from a cell holding a blank
// string. The small lists below use both forms.
const std::monostate kEmpty;

// The short header of the small lists. Tests address columns by position in it, such as 0 for the
// link, 1 for the drug and 3 for the end date, so reordering it breaks their expectations.
const std::vector<std::string> kRegistryHeader = {"Scheda", "Farmaco", "Principio attivo",
                                                  "Data termine monitoraggio", "Contatore"};

// Writes the pair of lists that the ZazI1 tests count on. CHIUSI has four rows, one of them with a
// drug name of spaces, so three are usable; ATTIVI adds two, which makes the five rows expected
// after both loads. "Opdivo" and "opdivo" differ by case on purpose: a search finds both while the
// drug count keeps them apart. Changing a cell here changes literal expectations in many tests.
bool write_small_lists(const QString& chiusi, const QString& attivi) {
    // The two writes are joined by &&, so the ATTIVI file is not attempted when the CHIUSI file
    // could not be written, and the caller gets false either way.
    return guitest::write_sheet(
               chiusi, kRegistryHeader,
               {{S("https://servizionline.aifa.gov.it/registri/1"), S("Opdivo"), S("nivolumab"),
                 Date{2023, 6, 30}, 3.0},
                {S("javascript:alert(1)"), S("Keytruda"), S("pembrolizumab"), S("in corso"), 2.0},
                {kEmpty, S("   "), S("senza farmaco"), kEmpty, kEmpty},
                {kEmpty, S("Kisqali"), S("ribociclib (in associazione con un inibitore dell'aromatasi)"),
                 Date{2021, 1, 31}, 1.0}}) &&
           guitest::write_sheet(
               attivi, kRegistryHeader,
               {{S("http://x.it/2"), S("Zolgensma"), S("onasemnogene abeparvovec"), Date{2025, 3, 1}, 4.0},
                {kEmpty, S("opdivo"), S("nivolumab"), kEmpty, kEmpty}});
}

// Lists of the agency's kind: `rows` entries over a few dozen drugs, with long indications.
std::vector<Row> registry_rows(int rows, unsigned seed, bool active) {
    struct Drug {
        const char* name;
        const char* substance;
        const char* atc;
        const char* area;
    };
    // The drug index is drawn with std::size, so entries can be added freely. The render test
    // filters on "Oncologia" and needs some rows to be left, so entries of that area must stay.
    static const Drug drugs[] = {
        {"Opdivo", "nivolumab", "L01FF01", "Oncologia"},
        {"Keytruda", "pembrolizumab", "L01FF02", "Oncologia"},
        {"Kisqali", "ribociclib", "L01EF02", "Oncologia"},
        {"Zolgensma", "onasemnogene abeparvovec", "M09AX09", "Neurologia"},
        {"Spinraza", "nusinersen", "M09AX07", "Neurologia"},
        {"Epclusa", "sofosbuvir/velpatasvir", "J05AP55", "Infettivologia"},
        {"Kymriah", "tisagenlecleucel", "L01XL04", "Ematologia"},
        {"Imbruvica", "ibrutinib", "L01EL01", "Ematologia"},
        {"Ocrevus", "ocrelizumab", "L04AG08", "Neurologia"},
        {"Dupixent", "dupilumab", "D11AH05", "Dermatologia"},
        {"Trikafta", "elexacaftor/tezacaftor/ivacaftor", "R07AX32", "Pneumologia"},
        {"Entresto", "sacubitril/valsartan", "C09DX04", "Cardiologia"},
        {"Tagrisso", "osimertinib", "L01EB04", "Oncologia"},
        {"Lynparza", "olaparib", "L01XK01", "Oncologia"},
        {"Xtandi", "enzalutamide", "L02BB04", "Oncologia"},
        {"Hemlibra", "emicizumab", "B02BX06", "Ematologia"},
    };
    // The row loop draws from this table with a literal 8, as it does with 3 and 4 for the two
    // tables below. Each literal has to follow its table: after a removal the index could run past
    // the end, and an added entry would not be drawn. The render test searches for "melanoma" and
    // "mammario", each found in one of these texts.
    static const char* indications[] = {
        "Trattamento in monoterapia di pazienti adulti con melanoma avanzato (non resecabile o metastatico)",
        "Trattamento adiuvante di pazienti adulti con carcinoma a cellule renali ad aumentato rischio di "
        "recidiva",
        "In associazione con un inibitore dell'aromatasi nel carcinoma mammario HR+/HER2- avanzato",
        "Atrofia muscolare spinale 5q con mutazione biallelica nel gene SMN1",
        "Epatite C cronica in pazienti adulti, tutti i genotipi",
        "Leucemia linfoblastica acuta a cellule B refrattaria, in recidiva post-trapianto",
        "Dermatite atopica da moderata a grave negli adulti candidati alla terapia sistemica",
        "Fibrosi cistica in pazienti con almeno una mutazione F508del nel gene CFTR",
    };
    static const char* kinds[] = {"Registro di monitoraggio", "Registro con piano terapeutico",
                                  "Registro con scheda di prescrizione cartacea"};
    static const char* mea[] = {"Cost sharing", "Payment by result", "Success fee", "Capping"};
    // A fixed seed gives the same rows on each run with the same standard library. The engine's
    // sequence is set by the C++ standard but the distribution's mapping is not, so rows can
    // differ between library implementations and exact values should not be asserted.
    std::mt19937 random(seed);
    // Draws from 0 to n - 1, so the result indexes a table of n entries directly. It advances the
    // shared engine, which means that adding, removing or moving a call changes the values drawn
    // after it.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Row> out;
    for (int i = 0; i < rows; ++i) {
        const Drug& d = drugs[pick(static_cast<int>(std::size(drugs)))];
        // Start years run from 2015 to 2024. Days stop at 28 so that any month drawn, February
        // included, gives a valid date.
        const int year = 2015 + pick(10);
        const Date start{year, 1 + pick(12), 1 + pick(28)};
        // Some active registries have no end of monitoring yet.
        const bool open_ended = active && pick(3) == 0;
        // The end falls one to four years after the start year, so it is later than the start
        // whatever month and day are drawn. The end date is drawn even for an open-ended row,
        // where it goes unused.
        const Date end{year + 1 + pick(4), 1 + pick(12), 1 + pick(28)};
        const Date mea_start{year, 1 + pick(12), 1 + pick(28)};
        // Three years after the start year, so this too is later than its start date for any month
        // and day.
        const Date mea_end{year + 3, 1 + pick(12), 1 + pick(28)};
        const std::string indication = indications[pick(8)], reimbursed = indications[pick(8)];
        const std::string kind = kinds[pick(3)], agreement = mea[pick(4)];
        const std::string mea_state = pick(2) ? "Attivo" : "Scaduto";
        // Seventeen cells in the order of kFullRegistryHeader; the two must be changed together.
        // The area fills both "Patologia" and "Area terapeutica". The link ends in 10000 + i and
        // the counter is i + 1, so row 0 ends in 10000 and counts 1, and no two rows of a list are
        // equal.
        out.push_back(
            Row{S("https://servizionline.aifa.gov.it/schedaprodotto/#/registro/") + std::to_string(10000 + i),
                S(d.name), S(d.substance), S(d.atc), indication, reimbursed, S(d.area), kind,
                S(active ? "Attivo" : "Chiuso"), S(d.area), start,
                open_ended ? guitest::Cell(kEmpty) : guitest::Cell(end), agreement, mea_state, mea_start,
                mea_end, double(i + 1)});
    }
    return out;
}

// Column names for the rows of registry_rows, in the same order. The render test relies on
// position 1 being the drug, position 4 a long indication, and on the exact name "Area
// terapeutica".
const std::vector<std::string> kFullRegistryHeader = {"Scheda",
                                                      "Farmaco",
                                                      "Principio attivo",
                                                      "Codice ATC",
                                                      "Indicazione autorizzata",
                                                      "Indicazione rimborsata",
                                                      "Patologia",
                                                      "Tipologia di monitoraggio",
                                                      "Stato del monitoraggio",
                                                      "Area terapeutica",
                                                      "Data inizio monitoraggio",
                                                      "Data termine monitoraggio",
                                                      "Tipologia MEA",
                                                      "Stato MEA",
                                                      "Data inizio MEA",
                                                      "Data fine validità MEA",
                                                      "Contatore"};

// Writes a workbook of five sheets with six drugs in total, one sheet for each origin the
// innovative window has to tell apart. The sheet names become the entries of its origin drop-down,
// and "Altro" stands for a sheet that has no colour of its own.
bool write_innovative(const QString& path) {
    const std::vector<std::string> header = {
        "Farmaco",    "Principio attivo",        "Titolare AIC",
        "Note",       "Indicazione terapeutica", "Data scadenza innovatività",
        "Link report"};
    // Completes each row, given as five strings, with an expiry date and a report link built from
    // the drug name. The year grows by one per row within a sheet: "Innovatività piena" starts at
    // 2025, so Zolgensma gets 30/06/2025 and Kymriah 30/06/2026.
    auto sheet = [&](const char* name, std::vector<std::vector<std::string>> rows, int year) {
        SheetData s{name, header, {}};
        int k = 0;
        for (auto& r : rows)
            s.rows.push_back({S(r[0]), S(r[1]), S(r[2]), S(r[3]), S(r[4]), Date{year + k++, 6, 30},
                              S("https://www.aifa.gov.it/documents/report_" + r[0] + ".pdf")});
        return s;
    };
    return guitest::write_sheets(
        path, {sheet("Innovatività piena",
                     {{"Zolgensma", "onasemnogene abeparvovec", "Novartis", "", "SMA 5q"},
                      {"Kymriah", "tisagenlecleucel", "Novartis", "CAR-T", "LLA a cellule B"}},
                     2025),
               sheet("Innovatività condizionata",
                     {{"Libmeldy", "atidarsagene autotemcel", "Orchard", "", "MLD"}}, 2026),
               sheet("Non rimborsati",
                     {{"Roctavian", "valoctocogene roxaparvovec", "BioMarin", "", "Emofilia A"}}, 2027),
               sheet("Archivio", {{"Spinraza", "nusinersen", "Biogen", "scaduto", "SMA"}}, 2019),
               sheet("Altro", {{"Epidyolex", "cannabidiolo", "GW Pharma", "", "Sindrome di Dravet"}}, 2024)});
}

// Writes a list whose column names are not on top: a title is passed as the header, a line with
// the update date follows, and the real names come after that. The loader has to find them below,
// and the test expects two records, so neither the title lines nor the names may be counted as
// data.
bool write_eap(const QString& path) {
    return guitest::write_sheet(
        path, {"Programmi di uso compassionevole (EAP)"},
        {{S("aggiornato al 01/03/2024")},
         {S("Azienda farmaceutica"), S("Principio attivo (nome commerciale)"), S("Farmaco"),
          S("Indicazione")},
         {S("Ditta E"), S("lecanemab (Leqembi)"), S("Leqembi"), S("Alzheimer precoce")},
         {S("Ditta F"), S("teplizumab (Tzield)"), S("Tzield"), S("Diabete tipo 1")}});
}

// Builds one mouse event and delivers it with sendEvent, so the handlers have run when this
// returns and the test can check the effect at once. The position is in the coordinates of `w`.
// Sent this way, a move reaches the widget whether or not mouse tracking is on.
void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton) {
    // A move carries no held button, so it reads as hovering and not as dragging.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                  type == QEvent::MouseMove ? Qt::MouseButtons() : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// visualRect answers in viewport coordinates, so the point has to be sent to table->viewport() and
// not to the table itself. Row and column are those currently shown, after sorting and filtering.
QPoint cell_centre(gui::registries::RegistryTableView* table, int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
}

// Reads the display text from top to bottom, so one comparison checks both which rows are left and
// their order.
QStringList column_texts(QAbstractItemModel* model, int column) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
    return out;
}

QStringList headers(QAbstractItemModel* model) {
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c) out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The header's sort indicator as "{column name}▲" / "▼"; empty when none is shown.
QString sort_mark(QTableView* table) {
    QHeaderView* header = table->horizontalHeader();
    // Both conditions are needed: a header keeps a sort section even while its indicator is
    // hidden, and the section can be -1, which names no column.
    if (!header->isSortIndicatorShown() || header->sortIndicatorSection() < 0) return {};
    return table->model()->headerData(header->sortIndicatorSection(), Qt::Horizontal).toString() +
           (header->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("▲") : QStringLiteral("▼"));
}

// Gathers the labels at any depth of the chip row. With no filter the single entry is the
// placeholder text; the "✕" is a QToolButton and so does not appear here.
QStringList chip_texts(RegistryBrowser* b) {
    QStringList out;
    for (auto* l : b->chip_row()->findChildren<QLabel*>()) out << l->text();
    return out;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. Each test opens its own window
// through m_host and scripts its prompts through m_fixture, so none depends on the window state
// another one left. Prompts must be given their answers before the action that raises them,
// because a dialog is answered within that very call.
class RegistriesAppTest : public guitest::ToolWindowTestBase {
    Q_OBJECT
private slots:
    void both_tools_open_from_the_sidebar();
    void zazi1_loads_in_order();
    void zazi1_date_question_declined_keeps_the_screen();
    void zazi1_failed_and_cancelled_loads_keep_the_state();
    void search_waits_for_the_pause_and_keeps_the_focus();
    void context_menu_chips_and_edit();
    void header_clicks_sort();
    void link_cells_and_agency_pages();
    void tip_shows_the_whole_text();
    void reset_clears_everything();
    void innovativi_colours_origins_and_legend();
    void innovativi_failed_and_cancelled_loads();
    void renders_both_windows();

private:
    ZazI1App* open_zazi1();
    InnovativiApp* open_innovativi();
    ZazI1App* loaded_zazi1();

    void make_fixtures() override;

    // Paths of the small CHIUSI and ATTIVI lists, set by make_fixtures and read by loaded_zazi1
    // and the load tests.
    QString m_chiusi, m_attivi;
};

// The two names carry the same day with different separators, 15.03.2024 and 15-03-2024. The
// loader reads both as 15/03/2024, so the pair loads without the question about differing dates.
void RegistriesAppTest::make_fixtures() {
    m_chiusi = m_dir.filePath(QStringLiteral("CHIUSI_15.03.2024.xlsx"));
    m_attivi = m_dir.filePath(QStringLiteral("ATTIVI_15-03-2024.xlsx"));
    // Both files are written in one call, so looking for the first is enough to leave existing
    // ones alone when this runs again.
    if (!QFile::exists(m_chiusi)) QVERIFY(write_small_lists(m_chiusi, m_attivi));
}

ZazI1App* RegistriesAppTest::open_zazi1() {
    return m_host.open<ZazI1App>();
}

InnovativiApp* RegistriesAppTest::open_innovativi() {
    return m_host.open<InnovativiApp>();
}

// Opens the window with both small lists in place, the starting point of most ZazI1 tests: five
// rows, sorted by end date with the latest first. CHIUSI has to go first, since ATTIVI is refused
// without it.
ZazI1App* RegistriesAppTest::loaded_zazi1() {
    ZazI1App* app = open_zazi1();
    app->load_chiusi_from_path(m_chiusi);
    app->load_attivi_from_path(m_attivi);
    // Drops the two load messages, so that index 0 of shown() is the first prompt raised by the
    // test itself.
    m_fixture->prompts.clear();
    // Delivers pending events, layout requests among them, before a test asks the table where its
    // cells are.
    QApplication::processEvents();
    return app;
}

// Opens each tool by class name through the registry, as opposed to the typed open used by the
// other tests, and checks the state before any list is loaded: title, size, zero counts, hidden
// table and no chips.
void RegistriesAppTest::both_tools_open_from_the_sidebar() {
    guitest::DashboardRoot root;
    struct Case {
        const char* app_class;
        const char* sidebar_title;
        const char* title;
        const char* status;
    };
    // The window title is not the sidebar title, so both are listed. The status texts are the ones
    // from before the first load; later they start with "Righe visibili" or "Righe filtrate".
    const Case cases[] = {
        {"ZazI1App", "Registri - Aperti/Chiusi", "ZazI1 - Excel Merger", "Righe: 0 | Farmaci univoci: 0"},
        {"InnovativiApp", "Registri - File Innovativi", "ZazI1 - Innovativi Merger",
         "Righe: 0 | Fogli: 0 | Farmaci univoci: 0"},
    };
    for (const auto& c : cases) {
        QVERIFY(tool_registered(QString::fromLatin1(c.app_class)));
        QWidget* host = open_app(QString::fromLatin1(c.app_class), QString::fromUtf8(c.sidebar_title), false);
        QVERIFY(host);
        QCOMPARE(host->windowTitle(), QString::fromUtf8(c.title));
        QCOMPARE(host->size(), QSize(1400, 800));
        QCOMPARE(child<QLabel>(host, "registry_status")->text(), QString::fromUtf8(c.status));
        // isHidden reports the widget's own hidden state, so the check does not depend on whether
        // the window around it is on screen.
        QVERIFY(child<QWidget>(host, "registry_table")->isHidden());
        QVERIFY(child<QWidget>(host, "registry_chip_row")->findChildren<QLabel*>().isEmpty());
        host->close();
    }
    // Neither opening nor closing an empty window may ask or say anything.
    QVERIFY(m_fixture->prompts.shown().empty());
}

void RegistriesAppTest::zazi1_loads_in_order() {
    ZazI1App* app = open_zazi1();
    ScriptedPrompts& p = m_fixture->prompts;
    // click() does nothing on a disabled button, which is why the refusal below is provoked by
    // calling load_attivi directly.
    QVERIFY(!app->attivi_button()->isEnabled());
    QCOMPARE(app->browser()->origin_combo()->count(), 3);
    QCOMPARE(app->browser()->origin_combo()->currentText(), QStringLiteral("Tutti"));

    // "2. Carica Attivi" before the CHIUSI list: the warning, no file dialog.
    app->load_attivi();
    QCOMPARE(titles(p), QStringList{QStringLiteral("Attenzione")});
    QCOMPARE(p.shown()[0].text, QStringLiteral("Devi caricare prima il file CHIUSI."));
    p.clear();

    // The answer is queued first because click() runs the whole load, dialog included, before it
    // returns. File dialogs are recorded in shown() along with messages, so the dialog is entry 0
    // and the outcome entry 1.
    p.answer_open_file(m_chiusi);
    app->chiusi_button()->click();
    QCOMPARE(p.shown()[0].title, QStringLiteral("Seleziona file CHIUSI"));
    QCOMPARE(p.shown()[0].filters[0].patterns, QStringLiteral("*.xlsx *.xls"));
    QCOMPARE(p.shown()[1].title, QStringLiteral("Successo"));
    // Of the four CHIUSI rows, the one whose drug is three spaces counts as having none. Opdivo,
    // Keytruda and Kisqali remain, hence 3 valid and 1 ignored.
    QCOMPARE(p.shown()[1].text,
             QStringLiteral(
                 "File CHIUSI caricato con successo (3 record validi resi disponibili, 1 record privi di "
                 "farmaco ignorati).\nOra puoi caricare il file ATTIVI."));
    // The date comes from the file name, CHIUSI_15.03.2024.xlsx, and is shown with slashes.
    QCOMPARE(app->date_label()->text(), QStringLiteral("registri al 15/03/2024"));
    QVERIFY(app->attivi_button()->isEnabled());
    QCOMPARE(app->chiusi_button()->property("look").toString(), QStringLiteral("solid-success"));
    QVERIFY(app->browser()->table()->isHidden());  // shown at the ATTIVI load
    p.clear();

    p.answer_open_file(m_attivi);
    app->attivi_button()->click();
    // The summary follows the file dialog directly: both names hold the same date, so no question
    // comes between them.
    QCOMPARE(titles(p),
             (QStringList{QStringLiteral("Seleziona file ATTIVI"), QStringLiteral("Riepilogo Caricamento")}));
    QCOMPARE(app->attivi_button()->property("look").toString(), QStringLiteral("solid-success"));
    QVERIFY(!app->browser()->table()->isHidden());
    QAbstractItemModel* model = app->browser()->table()->model();
    // The whole names as headers and tooltips; the sort column marked by the header's indicator.
    QCOMPARE(headers(model), (QStringList{"Scheda", "Farmaco", "Principio attivo",
                                          "Data termine monitoraggio", "Contatore", "Origine"}));
    QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("Data termine monitoraggio"));
    QCOMPARE(sort_mark(app->browser()->table()), QStringLiteral("Data termine monitoraggio▼"));
    // Latest end date first, then the rows without one. Keytruda stands before opdivo because the
    // CHIUSI rows were loaded ahead of the ATTIVI rows and neither has a date to sort by.
    QCOMPARE(column_texts(model, 1), (QStringList{"Zolgensma", "Opdivo", "Kisqali", "Keytruda", "opdivo"}));
    // Keytruda holds "in corso" in the file. Text that is not a date is shown as empty in this
    // column and sorts with the empty cells.
    QCOMPARE(column_texts(model, 3), (QStringList{"01/03/2025", "30/06/2023", "31/01/2021", "", ""}));
    // Five rows and five drugs, since "Opdivo" and "opdivo" are counted as two.
    QCOMPARE(app->browser()->status_label()->text(),
             QStringLiteral("Righe visibili: 5 | Farmaci univoci: 5"));
    QHeaderView* header = app->browser()->table()->horizontalHeader();
    QCOMPARE(header->sectionSize(0), 80);
    QCOMPARE(header->sectionSize(1), 200);
    QCOMPARE(header->sectionSize(2), 150);
    QCOMPARE(header->sectionSize(5), 80);
    QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignCenter));
    // An invalid variant leaves the background to the view. Unlike the innovative window, this one
    // does not colour rows by origin.
    QVERIFY(!model->index(0, 1).data(Qt::BackgroundRole).isValid());
    // A load runs no filter pass: the chip row stays empty.
    QVERIFY(chip_texts(app->browser()).isEmpty());
    QVERIFY(p.mismatches().isEmpty());
}

// Loads an ATTIVI list dated one day after the CHIUSI list, first answering no and then yes, to
// show that the question comes before the data on screen is replaced.
void RegistriesAppTest::zazi1_date_question_declined_keeps_the_screen() {
    ZazI1App* app = loaded_zazi1();
    const QString other = m_dir.filePath(QStringLiteral("ATTIVI_16.03.2024.xlsx"));
    QVERIFY(guitest::write_sheet(other, {"Farmaco"}, {{S("Nuovo")}}));
    ScriptedPrompts& p = m_fixture->prompts;
    p.answer_question(false);
    app->load_attivi_from_path(other);
    QCOMPARE(titles(p), QStringList{QStringLiteral("Discrepanza Date")});
    QCOMPARE(p.shown()[0].kind, PromptKind::Question);
    QCOMPARE(p.shown()[0].text,
             QStringLiteral("Attenzione: Le date nei nomi dei file non corrispondono!\nChiusi: "
                            "15/03/2024\nAttivi: 16/03/2024\n\nVuoi procedere comunque?"));
    // After the no, the three CHIUSI rows and the two ATTIVI rows are still there.
    QCOMPARE(app->browser()->table()->model()->rowCount(), 5);
    p.clear();
    p.answer_question(true);
    app->load_attivi_from_path(other);
    // After the yes, the new list replaces the former ATTIVI rows and is not added to them: 3
    // CHIUSI rows + 1 new row = 4.
    QCOMPARE(app->browser()->table()->model()->rowCount(), 4);
    // The label keeps the CHIUSI date even though the ATTIVI file says 16/03/2024.
    QCOMPARE(app->date_label()->text(), QStringLiteral("registri al 15/03/2024"));
}

// A load that fails or is cancelled must leave rows, date label and the kept CHIUSI list as they
// were. The two cases differ in what the user sees: a failure gives an error message, a
// cancellation gives none.
void RegistriesAppTest::zazi1_failed_and_cancelled_loads_keep_the_state() {
    ZazI1App* app = loaded_zazi1();
    ScriptedPrompts& p = m_fixture->prompts;
    const QString broken = m_dir.filePath(QStringLiteral("rotto.xlsx"));
    // The content starts with the signature of a zip archive, which an .xlsx is, and goes on with
    // plain text. The file therefore passes a glance at its first bytes and fails when it is
    // really read. The space after \x04 also ends the hex escape.
    QVERIFY(guitest::write_file(broken, "PK\x03\x04 non è una cartella di lavoro"));
    app->load_attivi_from_path(broken);
    QCOMPARE(titles(p), QStringList{QStringLiteral("Errore")});
    QVERIFY(p.shown()[0].text.startsWith(QStringLiteral("Errore nel caricamento del file ATTIVI: ")));
    // Prompts are not cleared between the two failures, so this message is entry 1.
    app->load_chiusi_from_path(broken);
    QVERIFY(p.shown()[1].text.startsWith(QStringLiteral("Errore nel caricamento del file CHIUSI: ")));
    QCOMPARE(app->browser()->table()->model()->rowCount(), 5);
    QCOMPARE(app->date_label()->text(), QStringLiteral("registri al 15/03/2024"));
    p.clear();

    // A large list cancelled half-way: nothing changes and nothing is said.
    const QString big = m_dir.filePath(QStringLiteral("CHIUSI_01.01.2020.xlsx"));
    // Twenty thousand wide rows keep the load busy long enough for the cancel button to be pressed
    // while it runs.
    QVERIFY(guitest::write_sheet(big, kFullRegistryHeader, registry_rows(20000, 7, false)));
    // Set up before the load, since that call does not return until the load has ended and nothing
    // could be pressed afterwards.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    app->load_chiusi_from_path(big);
    // Confirms that the cancel really took place. Without this, a failure of the checks below
    // could not be told from a load that simply finished first.
    QVERIFY(probe.acted());
    QVERIFY(p.shown().empty());
    QCOMPARE(app->date_label()->text(), QStringLiteral("registri al 15/03/2024"));
    p.answer_question(true);  // had the cancelled list been kept, its date would differ from the ATTIVI one
    app->load_attivi_from_path(m_attivi);
    // The summary alone: the question would be listed as "Discrepanza Date" if CHIUSI now carried
    // 01/01/2020. The queued yes goes unused, and would only have kept the load from stopping at
    // the question.
    QCOMPARE(titles(p), QStringList{QStringLiteral("Riepilogo Caricamento")});
    QCOMPARE(app->browser()->table()->model()->rowCount(), 5);
}

// Typing has to start the timer without filtering, and the filter pass that follows must not move
// the focus or the text cursor away from someone still typing.
void RegistriesAppTest::search_waits_for_the_pause_and_keeps_the_focus() {
    ZazI1App* app = loaded_zazi1();
    RegistryBrowser* b = app->browser();
    QLineEdit* entry = b->search_entry();
    QTimer& timer = b->search_timer();
    QCOMPARE(timer.interval(), 350);
    QVERIFY(timer.isSingleShot());
    m_host->activateWindow();
    entry->setFocus();
    // Sends real key events, so the focus set just before is in the entry when the letters arrive.
    QTest::keyClicks(entry, QStringLiteral("opd"));
    QVERIFY(timer.isActive());
    QCOMPARE(b->model()->rowCount(), 5);  // nothing filtered before the pause
    // Typing left the cursor at 3. Moving it to 1 makes the later check meaningful, as a pass that
    // rewrote the text would put it somewhere else.
    entry->setCursorPosition(1);
    // Emits the timer's signal by name, which runs the connected search at once and spares the
    // test the 350 ms wait.
    QVERIFY(QMetaObject::invokeMethod(&timer, "timeout"));
    // "opd" finds both spellings, so the search ignores case. The dated row comes first because
    // the sort order still applies.
    QCOMPARE(column_texts(b->model(), 1), (QStringList{"Opdivo", "opdivo"}));
    QCOMPARE(b->status_label()->text(), QStringLiteral("Righe visibili: 2 | Farmaci univoci: 2"));
    QCOMPARE(entry->cursorPosition(), 1);
    // The focus is compared only when some widget has it, since a platform without window
    // activation may report none.
    if (QApplication::focusWidget()) QCOMPARE(QApplication::focusWidget(), entry);
    // The placeholder appears with the first pass.
    QCOMPARE(chip_texts(b),
             QStringList{QStringLiteral("Nessun filtro attivo (usa tasto destro sulla tabella)")});

    // Two characters: no filter at all.
    entry->setText(QStringLiteral("op"));
    // Calls the search directly, without the pause. "op" occurs in just two rows, so five rows
    // show that the term was ignored; the three letters of "opd" above were enough to filter.
    b->do_search();
    QCOMPARE(b->model()->rowCount(), 5);
    // A pathological pattern (on the long active substance of Kisqali) gives up and matches nothing
    // instead of holding the window.
    entry->setText(QStringLiteral("(\\w+\\s?)+$"));
    // The entry is read as a regular expression. The nested repetition can split the words in a
    // huge number of ways before failing at the closing parenthesis of the Kisqali text. A plain
    // cell such as "Opdivo" would match on its own, so zero rows show that giving up empties the
    // whole result and does not just skip the costly cell.
    b->do_search();
    QCOMPARE(b->model()->rowCount(), 0);
    QCOMPARE(b->status_label()->text(), QStringLiteral("Righe visibili: 0 | Farmaci univoci: 0"));
}

// Follows one filter through its life: created from the context menu, edited through its chip,
// kept when the edit is cancelled and removed by its button. The last part combines a filter and
// the drop-down so that nothing is left.
void RegistriesAppTest::context_menu_chips_and_edit() {
    ZazI1App* app = loaded_zazi1();
    RegistryBrowser* b = app->browser();
    auto* table = b->table();
    ScriptedPrompts& p = m_fixture->prompts;

    // Right click on an empty cell (the last row's Scheda): the row is selected, no menu.
    send_mouse(table->viewport(), QEvent::MouseButtonPress, cell_centre(table, 4, 0), Qt::RightButton);
    // value(0) gives an invalid index with row -1 when nothing is selected, so a missing selection
    // fails the comparison without reading past an empty list.
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 4);
    QVERIFY(!b->last_menu());

    // Row 2 in the default order is Kisqali and column 2 its active substance, a long value with
    // parentheses and an apostrophe.
    send_mouse(table->viewport(), QEvent::MouseButtonPress, cell_centre(table, 2, 2), Qt::RightButton);
    QMenu* menu = b->last_menu();
    QVERIFY(menu);
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 2);
    QCOMPARE(menu->actions().size(), 2);
    const QString value = QStringLiteral("ribociclib (in associazione con un inibitore dell'aromatasi)");
    QCOMPARE(menu->actions()[0]->text(),
             QStringLiteral("Filtra la colonna 'Principio attivo' per valor esatto: '%1'").arg(value));
    QCOMPARE(menu->actions()[1]->text(),
             QStringLiteral("Filtra la colonna 'Principio attivo' per testo: '%1'").arg(value));
    // Triggers the text filter. The one row found shows that the value is matched literally: read
    // as a regular expression, its parentheses would form a group and the text would not match
    // itself.
    menu->actions()[1]->trigger();
    // Triggering an action from code does not close its menu, so the popup is closed here before
    // further clicks are sent.
    menu->close();
    QCOMPARE(column_texts(b->model(), 1), QStringList{"Kisqali"});
    QCOMPARE(chip_texts(b), QStringList{QStringLiteral("contiene '%1' in 'Principio attivo'").arg(value)});
    QCOMPARE(b->chip_row()->findChild<QToolButton*>(QStringLiteral("registry_chip_remove"))->text(),
             QStringLiteral("✕"));

    // The chip's text opens the edit dialog; its answer is trimmed.
    p.answer_text(QStringLiteral("  nivolumab "));
    // Found by type and object name. The label takes the click that opens the dialog, while the
    // button beside it removes the filter.
    auto* label =
        b->chip_row()->findChild<gui::registries::LinkLabel*>(QStringLiteral("registry_chip_label"));
    QVERIFY(label);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(p.shown().back().title, QStringLiteral("Modifica Filtro"));
    QCOMPARE(p.shown().back().text, QStringLiteral("Inserisci il nuovo valore per il filtro:"));
    // Both spellings of the drug share the substance nivolumab. The edit replaced the former
    // filter, since with both in force no row would be left.
    QCOMPARE(column_texts(b->model(), 1), (QStringList{"Opdivo", "opdivo"}));
    QCOMPARE(chip_texts(b).value(0), QStringLiteral("contiene 'nivolumab' in 'Principio attivo'"));

    // Cancelling the dialog keeps the filter; "✕" removes it.
    p.answer_text(std::nullopt);
    // The label is looked up again and the earlier pointer is not reused, because the chips may
    // have been rebuilt after the edit.
    QTest::mouseClick(
        b->chip_row()->findChild<gui::registries::LinkLabel*>(QStringLiteral("registry_chip_label")),
        Qt::LeftButton);
    // Asks the session and not the screen, so the filter itself is shown to have survived the
    // cancelled dialog.
    QCOMPARE(app->session().view().filters().size(), std::size_t(1));
    b->chip_row()->findChild<QToolButton*>(QStringLiteral("registry_chip_remove"))->click();
    QCOMPARE(b->model()->rowCount(), 5);
    QCOMPARE(chip_texts(b),
             QStringList{QStringLiteral("Nessun filtro attivo (usa tasto destro sulla tabella)")});

    // "exact" on "Chiusi" with the drop-down at "Attivi": no rows; header clicks are then ignored.
    b->add_filter({registries::FilterType::Exact, "Chiusi", "Origine"});
    QComboBox* origin = b->origin_combo();
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the signal is emitted by hand on the next line.
    origin->setCurrentIndex(origin->findText(QStringLiteral("Attivi")));
    emit origin->activated(origin->currentIndex());
    // The two conditions exclude each other: the filter wants "Chiusi" as the origin and the
    // drop-down wants "Attivi".
    QCOMPARE(b->model()->rowCount(), 0);
    QCOMPARE(b->status_label()->text(), QStringLiteral("Righe visibili: 0 | Farmaci univoci: 0"));
    table->horizontalHeader()->sectionClicked(1);
    // Had the click on "Farmaco" counted, that name would be here in place of the default sort
    // column.
    QCOMPARE(app->session().view().sort_column(), std::optional<std::string>("Data termine monitoraggio"));
    QVERIFY(p.mismatches().isEmpty());
}

// A click on the current sort column flips the direction, and a click on another one starts
// ascending. In both directions the empty cells stay at the bottom.
void RegistriesAppTest::header_clicks_sort() {
    ZazI1App* app = loaded_zazi1();
    auto* table = app->browser()->table();
    QAbstractItemModel* model = table->model();
    emit table->horizontalHeader()->sectionClicked(3);  // the sort column: flips
    QCOMPARE(sort_mark(table), QStringLiteral("Data termine monitoraggio▲"));
    // The three dated rows are reversed, 2021 before 2023 before 2025, while Keytruda and opdivo
    // keep their place at the end.
    QCOMPARE(column_texts(model, 1), (QStringList{"Kisqali", "Opdivo", "Zolgensma", "Keytruda", "opdivo"}));
    emit table->horizontalHeader()->sectionClicked(0);  // another column: ascending, empty cells last
    QCOMPARE(sort_mark(table), QStringLiteral("Scheda▲"));
    QCOMPARE(headers(model).value(3), QStringLiteral("Data termine monitoraggio"));
    // "http:" precedes "https" because a colon sorts before the letter s. The two rows without a
    // link stay last.
    QCOMPARE(column_texts(model, 0),
             (QStringList{"http://x.it/2", "https://servizionline.aifa.gov.it/registri/1",
                          "javascript:alert(1)", "", ""}));
    // The second click on the same column reverses the filled cells only.
    emit table->horizontalHeader()->sectionClicked(0);
    QCOMPARE(column_texts(model, 0),
             (QStringList{"javascript:alert(1)", "https://servizionline.aifa.gov.it/registri/1",
                          "http://x.it/2", "", ""}));
}

// A click on a link cell may open web addresses and nothing else. The recording desktop keeps the
// requests, so no browser is started.
void RegistriesAppTest::link_cells_and_agency_pages() {
    ZazI1App* app = loaded_zazi1();
    auto* table = app->browser()->table();
    orva::gui::platform::RecordingDesktop& desktop = m_fixture->desktop;
    ScriptedPrompts& p = m_fixture->prompts;
    // Rows: Zolgensma http://x.it/2, Opdivo https://..., Kisqali (empty), Keytruda javascript:, opdivo
    // (empty).
    send_mouse(table->viewport(), QEvent::MouseButtonRelease, cell_centre(table, 1, 0), Qt::LeftButton);
    // These three clicks must open nothing: a link whose scheme is javascript, an empty link cell,
    // and a filled cell outside the link column.
    send_mouse(table->viewport(), QEvent::MouseButtonRelease, cell_centre(table, 3, 0), Qt::LeftButton);
    send_mouse(table->viewport(), QEvent::MouseButtonRelease, cell_centre(table, 2, 0), Qt::LeftButton);
    send_mouse(table->viewport(), QEvent::MouseButtonRelease, cell_centre(table, 1, 1), Qt::LeftButton);
    // One address from four clicks, that of the Opdivo row.
    QCOMPARE(desktop.opened_urls.size(), std::size_t(1));
    QCOMPARE(desktop.opened_urls[0], QUrl(QStringLiteral("https://servizionline.aifa.gov.it/registri/1")));

    // The hand pointer over the link column only.
    send_mouse(table->viewport(), QEvent::MouseMove, cell_centre(table, 0, 0));
    QCOMPARE(table->viewport()->cursor().shape(), Qt::PointingHandCursor);
    send_mouse(table->viewport(), QEvent::MouseMove, cell_centre(table, 0, 1));
    QCOMPARE(table->viewport()->cursor().shape(), Qt::ArrowCursor);

    // Makes the recording desktop fail the next openings with this text, which has to reach the
    // user in the message. Row 0 holds a plain http link, so that scheme is attempted as well.
    desktop.fail_open_url = QStringLiteral("nessun browser");
    send_mouse(table->viewport(), QEvent::MouseButtonRelease, cell_centre(table, 0, 0), Qt::LeftButton);
    QCOMPARE(titles(p), QStringList{QStringLiteral("Errore")});
    QCOMPARE(p.shown()[0].text, QStringLiteral("Impossibile aprire il link:\nnessun browser"));
    // Lets openings succeed again; the click on the agency page below needs it.
    desktop.fail_open_url.reset();

    QTest::mouseClick(app->registries_link(), Qt::LeftButton);
    // The address is taken from the suite's settings, so a changed setting does not break the
    // test.
    QCOMPARE(desktop.opened_urls.back(), QUrl(suite_state().settings.registries_page));
    QVERIFY(desktop.started.empty());  // never a shell or a program
}

// Moves the pointer over cells and checks when the tip appears, stays, disappears and comes back.
void RegistriesAppTest::tip_shows_the_whole_text() {
    ZazI1App* app = loaded_zazi1();
    auto* table = app->browser()->table();
    gui::registries::Tooltip& tip = app->browser()->tooltip();
    const QPoint at = cell_centre(table, 2, 2);
    send_mouse(table->viewport(), QEvent::MouseMove, at);
    QVERIFY(tip.tip());
    auto* text = tip.tip()->findChild<QLabel*>(QStringLiteral("registry_tooltip_text"));
    QCOMPARE(text->text(), QStringLiteral("ribociclib (in associazione con un inibitore dell'aromatasi)"));
    // The tip sits 15 pixels right of the pointer and 10 below, in screen coordinates, hence the
    // mapping of the viewport point.
    QCOMPARE(tip.tip()->pos(), table->viewport()->mapToGlobal(at) + QPoint(15, 10));
    QVERIFY(text->wordWrap());
    QVERIFY(text->maximumWidth() <= 400);
    // Kept to compare identity: a small move inside the cell must leave the same widget up and not
    // build another.
    QWidget* first = tip.tip();
    send_mouse(table->viewport(), QEvent::MouseMove, at + QPoint(2, 1));  // within the cell: the same tip
    QCOMPARE(tip.tip(), first);
    send_mouse(table->viewport(), QEvent::MouseMove, cell_centre(table, 2, 0));  // empty cell: none
    QVERIFY(!tip.tip());
    send_mouse(table->viewport(), QEvent::MouseMove, cell_centre(table, 1, 1));
    QVERIFY(tip.tip());
    // Leaving the table sends no further move, so the tip has to react to the Leave event of the
    // viewport or it would stay on screen.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(table->viewport(), &leave);
    QVERIFY(!tip.tip());
}

// Sets each thing the reset has to undo, namely search text, filter, sort column, origin and a
// pending search, then presses the button once and checks them one by one.
void RegistriesAppTest::reset_clears_everything() {
    ZazI1App* app = loaded_zazi1();
    RegistryBrowser* b = app->browser();
    b->search_entry()->setText(QStringLiteral("opd"));
    b->do_search();
    b->add_filter({registries::FilterType::Text, "o", ""});
    emit b->table()->horizontalHeader()->sectionClicked(1);
    // Setting the index alone does not tell the window, so the activated signal is emitted as a
    // user's choice would do.
    b->origin_combo()->setCurrentIndex(2);
    emit b->origin_combo()->activated(2);
    b->search_entry()->setText(QStringLiteral("opdiv"));  // a search pending when the reset comes
    QVERIFY(b->search_timer().isActive());
    b->reset_button()->click();
    // The reset has to stop the timer itself, otherwise the search started before it would still
    // fire afterwards.
    QVERIFY(!b->search_timer().isActive());
    QCOMPARE(b->search_entry()->text(), QString());
    QCOMPARE(b->origin_combo()->currentText(), QStringLiteral("Tutti"));
    QVERIFY(app->session().view().filters().empty());
    // The full list in the order it had right after loading.
    QCOMPARE(column_texts(b->model(), 1),
             (QStringList{"Zolgensma", "Opdivo", "Kisqali", "Keytruda", "opdivo"}));
    QCOMPARE(sort_mark(b->table()), QStringLiteral("Data termine monitoraggio▼"));
    QCOMPARE(chip_texts(b),
             QStringList{QStringLiteral("Nessun filtro attivo (usa tasto destro sulla tabella)")});
}

// Loads the EAP list and then the workbook, and follows the rows by origin through sorting,
// filtering and a reload. Prompts are not cleared here, so the indexes into shown() keep growing:
// dialog 0 and message 1 for EAP, 2 and 3 for the workbook.
void RegistriesAppTest::innovativi_colours_origins_and_legend() {
    InnovativiApp* app = open_innovativi();
    RegistryBrowser* b = app->browser();
    ScriptedPrompts& p = m_fixture->prompts;
    // Origins are known only after a load, so the drop-down starts empty and shows its
    // placeholder. In ZazI1 it has three entries from the start.
    QCOMPARE(b->origin_combo()->count(), 0);
    QCOMPARE(b->origin_combo()->currentText(), QString());
    QCOMPARE(b->origin_combo()->placeholderText(), QStringLiteral("Tutti"));
    QStringList legend;
    for (auto* l : app->legend()->findChildren<QLabel*>()) legend << l->text();
    QCOMPARE(legend, (QStringList{"Legenda Colori:", " Positivo ", " Negativo ", " Non rimb ", " Archivio ",
                                  " EAP "}));
    QVERIFY(app->legend()
                ->findChild<QLabel*>(QStringLiteral("eap_row"))
                ->styleSheet()
                .contains(QStringLiteral("#8b0000")));
    QCOMPARE(app->eap_button()->property("look").toString(), QStringLiteral("solid-warning"));
    QCOMPARE(app->innovative_button()->property("look").toString(), QStringLiteral("solid-primary"));

    const QString innovative = m_dir.filePath(QStringLiteral("innovativi.xlsx"));
    const QString eap = m_dir.filePath(QStringLiteral("eap.xlsx"));
    QVERIFY(write_innovative(innovative));
    QVERIFY(write_eap(eap));
    // The EAP list goes first here, which shows that this window sets no order of loading, unlike
    // ZazI1.
    p.answer_open_file(eap);
    app->eap_button()->click();
    QCOMPARE(p.shown()[0].title, QStringLiteral("Seleziona file EAP"));
    QCOMPARE(p.shown()[1].text,
             QStringLiteral("File EAP caricato e mappato con successo.\nRecord trovati: 2"));
    // The label names the workbook only, so an EAP load leaves it empty.
    QCOMPARE(app->file_label()->text(), QString());
    p.answer_open_file(innovative);
    app->innovative_button()->click();
    QCOMPARE(p.shown()[2].title, QStringLiteral("Seleziona file Innovativi (Multifoglio)"));
    // The record count covers what is held after the load: 6 drugs from the workbook plus the 2
    // EAP records already there make 8. The sheet count is that of the workbook alone.
    QCOMPARE(p.shown()[3].text,
             QStringLiteral("Letti 5 fogli.\nRecord validi (con farmaco): 8\nRecord ignorati (o "
                            "senza farmaco o righe vuote): 0"));
    QCOMPARE(app->file_label()->text(), QStringLiteral("File: innovativi.xlsx"));
    QCOMPARE(app->eap_button()->property("look").toString(), QStringLiteral("solid-success"));
    QCOMPARE(app->innovative_button()->property("look").toString(), QStringLiteral("solid-success"));

    QAbstractItemModel* model = b->model();
    QStringList combo;
    for (int i = 0; i < b->origin_combo()->count(); ++i) combo << b->origin_combo()->itemText(i);
    // The sheets keep their order in the workbook, and the EAP origin comes last although it was
    // loaded first.
    QCOMPARE(combo, (QStringList{"Tutti", "Innovatività piena", "Innovatività condizionata", "Non rimborsati",
                                 "Archivio", "Altro", "EAP_1"}));
    // "Link report" is the last column in the file but is shown second, right after the origin.
    // The column numbers used below follow this shown order.
    QCOMPARE(headers(model).mid(0, 3), (QStringList{"Origine", "Link report", "Farmaco"}));
    // Six origins: the five sheets and EAP_1.
    QCOMPARE(b->status_label()->text(),
             QStringLiteral("Righe filtrate: 8 | Fogli orig.: 6 | Farmaci univoci: 8"));

    // Colours by origin, wherever the rows go.
    const auto colours_of = [&](const QString& drug) {
        // Finds the row by drug name, so it works after any sort. The background is read in column
        // 0 and the text colour in column 5, which shows that the colours are given across the
        // row. An unknown drug gives an empty list and fails the comparison.
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 2).data().toString() == drug)
                return QStringList{model->index(r, 0).data(Qt::BackgroundRole).value<QColor>().name(),
                                   model->index(r, 5).data(Qt::ForegroundRole).value<QColor>().name()};
        return QStringList{};
    };
    struct Expect {
        const char* drug;
        QStringList colours;
    };
    const Expect expected[] = {
        {"Zolgensma", {"#004d00", "#ffffff"}}, {"Libmeldy", {"#ffff00", "#000000"}},
        {"Roctavian", {"#ffffff", "#ff0000"}}, {"Spinraza", {"#bebebe", "#ffffff"}},
        {"Leqembi", {"#8b0000", "#ffffff"}},
    };
    // The first pass checks the order after loading, the second the order after a click on
    // "Farmaco". Colours tied to row numbers would fail the second.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& e : expected) QCOMPARE(colours_of(QString::fromUtf8(e.drug)), e.colours);
        // Stays -1 when Epidyolex is missing, which the check after the loop catches before the
        // row is used.
        int fifth = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 2).data().toString() == QStringLiteral("Epidyolex")) fifth = r;
        QVERIFY(fifth >= 0);
        // Epidyolex comes from the sheet "Altro", which has no colour in the legend, so the view's
        // own background shows.
        QVERIFY(!model->index(fifth, 0).data(Qt::BackgroundRole).isValid());
        emit b->table()->horizontalHeader()->sectionClicked(2);  // sorted by drug, the colours follow
    }
    b->origin_combo()->setCurrentIndex(b->origin_combo()->findText(QStringLiteral("EAP_1")));
    emit b->origin_combo()->activated(b->origin_combo()->currentIndex());
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, 0).data(Qt::BackgroundRole).value<QColor>().name(), QStringLiteral("#8b0000"));
    // Origins are counted among the filtered rows: just EAP_1 is left, with its two drugs.
    QCOMPARE(b->status_label()->text(),
             QStringLiteral("Righe filtrate: 2 | Fogli orig.: 1 | Farmaci univoci: 2"));

    // Reloading the EAP list keeps the selection shown although its origin came back.
    app->load_eap_from_path(eap);
    QCOMPARE(b->origin_combo()->currentText(), QStringLiteral("EAP_1"));

    // The report links open; the agency pages too.
    b->clear_filters();
    const int link_column = 1;
    // Row 0 belongs to the workbook, since the EAP list has no report links. Its address is the
    // documents path followed by a name built in write_innovative.
    send_mouse(b->table()->viewport(), QEvent::MouseButtonRelease, cell_centre(b->table(), 0, link_column),
               Qt::LeftButton);
    QCOMPARE(m_fixture->desktop.opened_urls.size(), std::size_t(1));
    QVERIFY(m_fixture->desktop.opened_urls[0].toString().startsWith(
        QStringLiteral("https://www.aifa.gov.it/documents/")));
    QTest::mouseClick(app->innovative_link(), Qt::LeftButton);
    QTest::mouseClick(app->compassionate_link(), Qt::LeftButton);
    // The earlier report link is entry 0, so the two agency pages are entries 1 and 2.
    QCOMPARE(m_fixture->desktop.opened_urls[1], QUrl(suite_state().settings.innovative_drugs_page));
    QCOMPARE(m_fixture->desktop.opened_urls[2], QUrl(suite_state().settings.compassionate_use_page));
    QCOMPARE(chip_texts(b), QStringList{QStringLiteral("Nessun filtro (click destro sulla tabella)")});
    QVERIFY(p.mismatches().isEmpty());
}

// The counterpart of the ZazI1 test: a missing file gives an error, a cancelled load gives no
// message, and the workbook already on screen stays in both cases.
void RegistriesAppTest::innovativi_failed_and_cancelled_loads() {
    InnovativiApp* app = open_innovativi();
    ScriptedPrompts& p = m_fixture->prompts;
    const QString innovative = m_dir.filePath(QStringLiteral("innovativi.xlsx"));
    QVERIFY(write_innovative(innovative));
    app->load_file_from_path(innovative);
    p.clear();
    // This name is not written by the test, so opening it fails.
    app->load_eap_from_path(m_dir.filePath(QStringLiteral("manca.xlsx")));
    QCOMPARE(titles(p), QStringList{QStringLiteral("Errore")});
    QVERIFY(p.shown()[0].text.startsWith(QStringLiteral("Errore nel caricamento del file EAP: ")));
    app->load_file_from_path(m_dir.filePath(QStringLiteral("manca.xlsx")));
    QVERIFY(p.shown()[1].text.startsWith(QStringLiteral("Errore nel caricamento del file: ")));
    // The six drugs of the workbook; no EAP list was loaded here.
    QCOMPARE(app->browser()->model()->rowCount(), 6);
    QCOMPARE(app->file_label()->text(), QStringLiteral("File: innovativi.xlsx"));
    p.clear();

    const QString big = m_dir.filePath(QStringLiteral("grande.xlsx"));
    QVERIFY(guitest::write_sheet(big, kFullRegistryHeader, registry_rows(20000, 11, true)));
    // As in the ZazI1 test, the cancel has to be arranged before the blocking load starts.
    guitest::LongTaskProbe probe(guitest::press_annulla);
    app->load_file_from_path(big);
    QVERIFY(probe.acted());
    QVERIFY(p.shown().empty());
    QCOMPARE(app->browser()->model()->rowCount(), 6);
    QCOMPARE(app->file_label()->text(), QStringLiteral("File: innovativi.xlsx"));
}

// Fills both windows with lists of realistic size and saves pictures of them under the dashboard
// theme. The pictures are not compared; the checks cover the state they are taken in.
void RegistriesAppTest::renders_both_windows() {
    theme::apply_dashboard_theme(*qApp);
    {
        const QString chiusi = m_dir.filePath(QStringLiteral("Registri_CHIUSI_01.03.2024.xlsx"));
        const QString attivi = m_dir.filePath(QStringLiteral("Registri_ATTIVI_01-03-2024.xlsx"));
        QVERIFY(guitest::write_sheet(chiusi, kFullRegistryHeader, registry_rows(1200, 3, false)));
        QVERIFY(guitest::write_sheet(attivi, kFullRegistryHeader, registry_rows(800, 5, true)));
        ZazI1App* app = open_zazi1();
        app->load_chiusi_from_path(chiusi);
        app->load_attivi_from_path(attivi);
        RegistryBrowser* b = app->browser();
        // 1200 + 800: each generated row has a drug, so none is dropped, and repeated drugs are
        // not merged.
        QCOMPARE(b->model()->rowCount(), 2000);
        b->add_filter({registries::FilterType::Text, "Oncologia", "Area terapeutica"});
        // An alternation in a regular expression, matching a row with either word. Two of the
        // eight indications contain one of them.
        b->search_entry()->setText(QStringLiteral("melanoma|mammario"));
        b->do_search();
        // Only a lower bound, because the generated rows depend on the standard library's
        // distribution.
        QVERIFY(b->model()->rowCount() > 0);
        QVERIFY(guitest::save_render(*m_host, QStringLiteral("zazi1.png")));
        // Column 4 is "Indicazione autorizzata", whose long texts show how the tip wraps. Row 1
        // exists only if the filters left at least two rows.
        send_mouse(b->table()->viewport(), QEvent::MouseMove, cell_centre(b->table(), 1, 4));
        QVERIFY(b->tooltip().tip());
        QVERIFY(guitest::save_render(*b->tooltip().tip(), QStringLiteral("zazi1_tip.png")));
        // Sorted by "Farmaco": the arrow in its header, the header text as it was.
        emit b->table()->horizontalHeader()->sectionClicked(1);
        QCOMPARE(sort_mark(b->table()), QStringLiteral("Farmaco▲"));
        QVERIFY(
            guitest::save_render(*b->table()->horizontalHeader(), QStringLiteral("zazi1_sorted_header.png")));
    }
    {
        const QString innovative = m_dir.filePath(QStringLiteral("innovativi.xlsx"));
        const QString eap = m_dir.filePath(QStringLiteral("eap.xlsx"));
        QVERIFY(write_innovative(innovative));
        QVERIFY(write_eap(eap));
        InnovativiApp* app = open_innovativi();
        app->load_file_from_path(innovative);
        app->load_eap_from_path(eap);
        QVERIFY(guitest::save_render(*m_host, QStringLiteral("innovativi.png")));
    }
    // Clears the application-wide style sheet, so that the theme does not outlast this test.
    qApp->setStyleSheet(QString());
}

// Creates the QApplication and runs the slots of the class. The .moc file is included after it
// because a class with Q_OBJECT is defined in this source file, where its generated code has to be
// compiled too.
QTEST_MAIN(RegistriesAppTest)
#include "registries_app_test.moc"
