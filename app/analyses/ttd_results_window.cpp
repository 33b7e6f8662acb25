/*
 * Shows one finished TTD run as a table and two charts, and saves its per-patient data as a
 * workbook. The constructor does all the display work once: the monthly rows fill the table and
 * the first chart, while the patients feed the Kaplan-Meier chart. Only the patients are kept
 * afterwards, because the export writes them again on request. The window deletes itself on
 * closing, so a pointer to it must not be used after that.
 */
#include "app/analyses/ttd_results_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/charts/chart_widget.h"
#include "app/shell/suite_state.h"
#include "app/shell/window_fit.h"
#include "core/analyses/km_chart.h"
#include "core/analyses/ttd_chart.h"
#include "core/analyses/ttd_export.h"
#include "core/export/xlsx_writer.h"

namespace orva::gui::analyses {

namespace {

// The column width serves twice, for the columns and for the table's fixed width, so the two
// always agree.
constexpr int kColumnWidth = 120;
constexpr int kVisibleRows = 8;
constexpr int kChartMinimumHeight = 380;
constexpr int kKmChartMinimumHeight = 460;  // its patients at risk sit under the month axis

// The flags leave out editing but allow selection. The caller passes the item to setItem, which
// makes the table its owner.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

// result is read only during construction and need not outlive it. patients is taken by value and
// moved into the member, so the body must use m_patients: the parameter has been emptied by then.
TtdResultsWindow::TtdResultsWindow(QWidget* owner, const std::vector<orva::analyses::TtdResultRow>& result,
                                   std::vector<orva::analyses::TtdPatient> patients, int gap)
    : QWidget(owner, Qt::Window), m_patients(std::move(patients)) {
    setObjectName(QStringLiteral("ttd_results_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Risultati TTD"));
    shell::fit_to_screen(this, QSize(900, 700));

    // The table and the two charts scroll within the window; the export stays in view below them.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ttd_scroll"));
    // Lets the content follow the window's width, so the charts widen with it. Without this the
    // content would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* layout = new QVBoxLayout(content);

    auto* heading = new QLabel(shell::to_q(orva::analyses::ttd_heading(gap)), content);
    heading->setObjectName(QStringLiteral("ttd_heading"));
    QFont font = heading->font();
    font.setPointSize(16);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    const QStringList columns = {QStringLiteral("Mese"), QStringLiteral("Totale"), QStringLiteral("Chiusi"),
                                 QStringLiteral("Pct_Chiusi"), QStringLiteral("Pct_Aperti")};
    m_table = new QTableWidget(static_cast<int>(result.size()), static_cast<int>(columns.size()), content);
    m_table->setObjectName(QStringLiteral("ttd_table"));
    m_table->setHorizontalHeaderLabels(columns);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int c = 0; c < columns.size(); ++c) m_table->setColumnWidth(c, kColumnWidth);
    for (std::size_t r = 0; r < result.size(); ++r) {
        const orva::analyses::TtdResultRow& row = result[r];
        const int i = static_cast<int>(r);
        m_table->setItem(i, 0, cell(QString::number(row.mese)));
        m_table->setItem(i, 1, cell(QString::number(row.totale)));
        m_table->setItem(i, 2, cell(QString::number(row.chiusi)));
        m_table->setItem(i, 3, cell(shell::to_q(orva::analyses::ttd_percent_text(row.pct_chiusi))));
        m_table->setItem(i, 4, cell(shell::to_q(orva::analyses::ttd_percent_text(row.pct_aperti))));
    }
    // Eight rows in view, no more and no less.
    m_table->resizeRowsToContents();
    // Measured after the rows were resized, or the height would be that of the default rows. An
    // empty result has no row 0 to measure, so the header's default section size stands in and the
    // table keeps its height.
    const int row_height =
        m_table->rowCount() > 0 ? m_table->rowHeight(0) : m_table->verticalHeader()->defaultSectionSize();
    // With a header of 25 pixels, rows of 30 and a frame of 1, this gives 25 + 8 * 30 + 2 * 1 =
    // 267 pixels. Further months are reached by scrolling inside the table.
    m_table->setFixedHeight(m_table->horizontalHeader()->sizeHint().height() + kVisibleRows * row_height +
                            2 * m_table->frameWidth());
    // Five columns of 120 and a frame of 1 on both sides make 602 pixels.
    m_table->setFixedWidth(static_cast<int>(columns.size()) * kColumnWidth + 2 * m_table->frameWidth());
    layout->addWidget(m_table, 0, Qt::AlignHCenter);

    m_chart = new charts::ChartWidget(content);
    m_chart->setObjectName(QStringLiteral("ttd_chart"));
    m_chart->set_chart(build_ttd_chart(result));
    // The two minimum heights add up to 380 + 460 = 840 pixels, more than the 700 asked for the
    // window, so the charts are scrolled instead of being squeezed.
    m_chart->setMinimumHeight(kChartMinimumHeight);
    layout->addWidget(m_chart, 1);

    m_km_chart = new charts::ChartWidget(content);
    m_km_chart->setObjectName(QStringLiteral("km_chart"));
    // The estimate is computed from the same patients that the export writes, so chart and
    // workbook rest on the same data.
    m_km_chart->set_chart(build_km_chart(kaplan_meier(m_patients)));
    m_km_chart->setMinimumHeight(kKmChartMinimumHeight);
    layout->addWidget(m_km_chart, 1);

    auto* export_button = new QPushButton(QStringLiteral("💾 Esporta Tabella xKaplanM"), this);
    export_button->setObjectName(QStringLiteral("ttd_export"));
    connect(export_button, &QPushButton::clicked, this, &TtdResultsWindow::export_xkaplanm);
    outer->addWidget(export_button, 0, Qt::AlignHCenter);
}

// Can be run repeatedly, since it only reads m_patients. A cancelled save dialog ends it before
// anything is written.
void TtdResultsWindow::export_xkaplanm() {
    shell::SuiteState& s = shell::suite_state();
    const auto path =
        s.prompts().save_file(this, QStringLiteral("Salva tabella xKaplanM"),
                              {{QStringLiteral("Excel"), QStringLiteral("*.xlsx")}}, QStringLiteral("xlsx"));
    if (!path) return;
    std::uint64_t cut = 0;
    try {
        // The returned count of cut cells goes into the closing question, so the user learns of
        // shortened texts before opening the file.
        cut = write_xkaplanm_workbook(shell::to_std(*path), m_patients);
    } catch (const std::exception& e) {
        s.prompts().error(this, QString::fromUtf8(orva::analyses::kXKaplanMErrorTitle),
                          shell::to_q(orva::analyses::xkaplanm_error_text(e.what())));
        // Leaves before the question, which would otherwise offer to open a workbook that was not
        // written.
        return;
    }
    if (s.prompts().question(
            this, QString::fromUtf8(orva::analyses::kXKaplanMSavedTitle),
            shell::to_q(exports::with_cut_cells_notice(orva::analyses::kXKaplanMSavedQuestion, cut)))) {
        // A value here is an error text, so an empty optional means the file was opened and
        // nothing more is shown.
        if (const auto error = s.desktop().open_path(*path))
            s.prompts().error(this, QStringLiteral("Errore"), *error);
    }
    activateWindow();
}

}  // namespace orva::gui::analyses
