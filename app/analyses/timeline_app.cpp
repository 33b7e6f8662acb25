/*
 * Puts a toolbar and a chart inside a host widget and turns clicks into calls on a TimelineTool,
 * which holds the loaded data, the drawing and the status text. An action usually runs in three
 * steps: sync_inputs copies the entries, the switch and the suite's settings into the tool, the
 * tool works, and refresh brings the result back to the screen. The tool's drawing version links
 * the two sides, so the chart and an open gap table are rebuilt just when the drawing has changed.
 * Workbooks are read into local values first and handed to the tool only after the read has ended
 * well. Closing the host is caught by an event filter, which closes the tool once.
 */
#include "app/analyses/timeline_app.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/analyses/analysis_window_parts.h"
#include "app/charts/chart_widget.h"
#include "app/shell/dashboard_actions.h"
#include "app/shell/theme.h"
#include "app/shell/toggle_switch.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "app/shell/window_fit.h"
#include "core/analyses/timeline_chart.h"
#include "core/reading/normalize.h"

namespace orva::gui::analyses {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// Widths in characters, turned into pixels by entry().
constexpr int kSearchChars = 15;
constexpr int kGapChars = 5;

// An entry about `chars` characters wide.
QLineEdit* entry(const char* name, int chars, QWidget* parent) {
    // The width follows the font: with an average character of 7 pixels, 15 characters give 7 * 15
    // + 16 = 121 pixels and 5 give 51. The 16 leaves room for the frame and margins. It limits
    // only what is visible, not how much can be typed.
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    const QFontMetrics fm(e->font());
    e->setFixedWidth(fm.averageCharWidth() * chars + 16);
    return e;
}

}  // namespace

// Builds the widgets first, then the tool, then the connections, because the slots use m_tool
// without testing it. Nothing is loaded or drawn here, so the chart stays empty until a first
// action.
TimelineApp::TimelineApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("timeline_app"));
    host->setWindowTitle(QString::fromUtf8(orva::analyses::kTimelineWindowTitle));
    shell::fill_host(host, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("timeline_toolbar"));
    // Two rows: the files and the status above, the drawing's settings below, so the bar fits a
    // 1280-pixel screen.
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* settings = new QHBoxLayout;
    settings->setSpacing(8);
    rows->addLayout(row);
    rows->addLayout(settings);

    auto* load = shell::named_button(QStringLiteral("📂 Carica Excel"), "timeline_load", bar);
    auto* mapping = shell::named_button(QStringLiteral("🏷 Carica Mapping"), "timeline_load_mapping", bar);
    auto* html = shell::named_button(QStringLiteral("🌐 Salva HTML"), "timeline_export_html", bar);
    m_status = new QLabel(QString::fromUtf8(orva::analyses::kTimelineNoFile), bar);
    m_status->setObjectName(QStringLiteral("timeline_status"));
    m_search_entry = entry("timeline_search_entry", kSearchChars, bar);
    auto* search = shell::named_button(QStringLiteral("🔍"), "timeline_search", bar);
    m_gap_entry = entry("timeline_gap_entry", kGapChars, bar);
    // Set before any signal is connected, and setText does not emit returnPressed in any case, so
    // the default gap starts no computation.
    m_gap_entry->setText(QString::fromUtf8(orva::analyses::kDefaultTimelineGapText));
    m_pdd_switch =
        new shell::ToggleSwitch(QStringLiteral("Colora per PDD"), orva::shell::ColourRole::Info, bar);
    m_pdd_switch->setObjectName(QStringLiteral("timeline_pdd_switch"));
    auto* refresh = shell::named_button(QStringLiteral("Aggiorna"), "timeline_refresh", bar);
    auto* gaps = shell::named_button(QStringLiteral("📊 Sensibilità Gap"), "timeline_gap_sensitivity", bar);
    gaps->setToolTip(QStringLiteral("Periodi ricalcolati con gap di 30, 60, 90 e 180 giorni"));

    row->addWidget(load);
    row->addWidget(mapping);
    row->addWidget(html);
    row->addWidget(m_status);
    row->addStretch(1);
    settings->addWidget(new QLabel(QStringLiteral("Cerca Code:"), bar));
    settings->addWidget(m_search_entry);
    settings->addWidget(search);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Gap Giorni:"), bar));
    settings->addWidget(m_gap_entry);
    settings->addWidget(m_pdd_switch);
    settings->addWidget(refresh);
    settings->addWidget(gaps);
    settings->addStretch(1);
    layout->addWidget(bar);

    m_chart = new charts::ChartWidget(this);
    m_chart->setObjectName(QStringLiteral("timeline_chart"));
    // The stretch of 1 gives the chart all the height the toolbar does not need.
    layout->addWidget(m_chart, 1);

    // Every box the tool shows goes through the suite's prompts, owned by this window; a change
    // of the labels shows on the dashboard.
    m_tool = std::make_unique<orva::analyses::TimelineTool>(shell::suite_state().DRUG_ID_MAPPING, m_dialogs,
                                                            [] { shell::update_drug_mapping_ui(); });

    // The gap entry acts on Return only, so a half-typed number is not computed, while the switch
    // redraws at once. The bool sent by toggled is dropped: sync_inputs reads the switch itself.
    connect(load, &QPushButton::clicked, this, &TimelineApp::load_file);
    connect(mapping, &QPushButton::clicked, this, &TimelineApp::load_mapping);
    connect(html, &QPushButton::clicked, this, &TimelineApp::export_html_interactive);
    connect(search, &QPushButton::clicked, this, &TimelineApp::search_code);
    connect(m_search_entry, &QLineEdit::returnPressed, this, &TimelineApp::search_code);
    connect(m_gap_entry, &QLineEdit::returnPressed, this, &TimelineApp::process_and_plot);
    connect(m_pdd_switch, &QCheckBox::toggled, this, &TimelineApp::process_and_plot);
    connect(refresh, &QPushButton::clicked, this, &TimelineApp::process_and_plot);
    connect(gaps, &QPushButton::clicked, this, &TimelineApp::show_gap_sensitivity);
    // A close event goes to the window being closed, not to its children, so this child widget has
    // to watch the host to learn of it.
    host->installEventFilter(this);
}

// Has to run before the tool computes, since the tool sees neither the widgets nor the suite's
// state through this class. The gap goes over as raw text, with no check here. The cycle length
// and the HTML flag belong to the whole suite and can change while this window is open, so they
// are read afresh and not kept from construction.
void TimelineApp::sync_inputs() {
    m_tool->set_gap_text(to_std(m_gap_entry->text()));
    m_tool->set_color_by_pdd(m_pdd_switch->isChecked());
    m_tool->set_cycle(shell::suite_state().GLOBAL_GCICLO);
    m_tool->set_html_charts_available(shell::suite_state().HTML_CHARTS_AVAILABLE);
}

// Called after the tool has worked. The status is rewritten each time, because an operation can
// change it and leave the drawing alone.
void TimelineApp::refresh() {
    m_status->setText(to_q(m_tool->status()));
    shell::theme::set_colour_role(
        m_status, m_tool->loaded() ? orva::shell::ColourRole::Success : orva::shell::ColourRole::Default);
    // With version 3 on screen and the tool still at 3, the method ends here and neither the chart
    // nor the gap table is rebuilt. At 4 the number is stored and both are brought up to date.
    if (m_tool->drawing_version() == m_shown_version) return;
    m_shown_version = m_tool->drawing_version();
    // Without a drawing (a failed load, a file without valid rows) the chart is emptied rather
    // than left showing the previous file.
    m_chart->set_chart(m_tool->drawing() ? build_timeline_chart(*m_tool->drawing(), m_tool->highlight())
                                         : orva::charts::Chart{});
    // m_gap_table is a QPointer, so it reads as null before the gap window is first opened and
    // again after it has been deleted.
    if (m_gap_table) fill_gap_table();
}

void TimelineApp::load_file() {
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file Excel"), shell::excel_filters());
    // Runs before the test of path, so the window gets the focus back after a cancelled dialog
    // too.
    window()->activateWindow();
    if (!path) return;
    load_file_from_path(*path);
}

void TimelineApp::load_file_from_path(const QString& path) {
    // The read and the cleaning run off the GUI thread into locals; a load that ran to its end
    // replaces everything, a failed one leaves the window without a file, a cancel changes nothing.
    std::optional<orva::analyses::PreparedTimelineLoad> loaded =
        shell::run_replacing_load<orva::analyses::PreparedTimelineLoad>(
            this, path,
            [](const std::string& file, const reading::ReadOptions& options) {
                // Works on its arguments alone and captures nothing, so the worker cannot touch
                // the widgets or the tool while the GUI thread uses them.
                return orva::analyses::prepare_timeline_load(file, options);
            },
            [this] {
                // The refresh has to follow forget_file: it then finds no drawing and empties the
                // chart.
                m_tool->forget_file();
                refresh();
            },
            [this](const std::exception& e) {
                shell::show_message(this, orva::analyses::timeline_load_failure(e));
            });
    // Empty when there is nothing to apply; what a failure needs has been done by the two
    // callbacks above.
    if (!loaded) return;
    // Read after the load and not before it, so the first drawing uses the settings as they stand
    // when the data arrives.
    sync_inputs();
    m_tool->apply_load(std::move(*loaded));
    refresh();
}

// Unlike a data load, a failure here leaves the tool untouched: the table is read into a local
// value and applied only if the read gave one.
void TimelineApp::load_mapping() {
    const auto path = prompts().open_file(this, QString::fromUtf8(orva::analyses::kMappingDialogTitle),
                                          shell::excel_filters());
    if (!path) {
        window()->activateWindow();
        return;
    }
    // Declared outside the try block so that an error falls through to the end, where the window
    // is brought forward just as after a success.
    std::optional<reading::Table> table;
    try {
        table = shell::run_workbook_load<reading::Table>(
            this, *path, [](const std::string& file, const reading::ReadOptions& options) {
                reading::Table t = orva::reading::read_workbook_table(file, options);
                // Done on the local table inside the worker, so apply_mapping receives column
                // names that are already normalised.
                normalize_columns(t);
                return t;
            });
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(orva::analyses::kTimelineErrorTitle),
                        to_q(orva::analyses::mapping_error_text(e.what())));
    }
    if (table) {
        sync_inputs();
        m_tool->apply_mapping(*table);
        refresh();
    }
    window()->raise();
    window()->activateWindow();
}

void TimelineApp::check_mapping_coverage() {
    m_tool->check_mapping_coverage();
}

void TimelineApp::process_and_plot() {
    sync_inputs();
    m_tool->process_and_plot();
    refresh();
}

// The refresh comes before the entry is handled, so the highlight and the status are on screen
// when typing goes on.
void TimelineApp::search_code() {
    sync_inputs();
    const orva::analyses::TimelineTool::SearchOutcome outcome =
        m_tool->search(to_std(m_search_entry->text()));
    refresh();
    // Only a search that really looked for a code, found or not, prepares the entry for the next
    // one. The other outcomes leave the entry and the focus alone.
    if (outcome != orva::analyses::TimelineTool::SearchOutcome::Found &&
        outcome != orva::analyses::TimelineTool::SearchOutcome::NotFound)
        return;
    keep_typing_codes(m_search_entry);
}

void TimelineApp::export_html_interactive() {
    sync_inputs();
    // Asked before the save dialog, so nobody picks a file name for an export that cannot take
    // place.
    if (!m_tool->export_precheck()) return;
    const auto path = prompts().save_file(this, QStringLiteral("Salva HTML"),
                                          {{QStringLiteral("HTML files"), QStringLiteral("*.html")}},
                                          QStringLiteral("html"));
    window()->activateWindow();
    if (!path) return;
    // Copied a second time because the suite's settings may have changed while the save dialog was
    // open.
    sync_inputs();
    m_tool->export_page(to_std(*path));
}

// Keeps at most one gap window for this tool. A further click refills the open one and brings it
// forward.
void TimelineApp::show_gap_sensitivity() {
    if (!m_tool->drawing()) {
        prompts().warning(this, QString::fromUtf8(orva::analyses::kTimelineWarningTitle),
                          QString::fromUtf8(orva::analyses::kGapSensitivityNoDrawing));
        return;
    }
    if (!m_gap_table) {
        auto* w = new QWidget(this, Qt::Window);
        w->setObjectName(QStringLiteral("timeline_gap_window"));
        // Closing deletes the window and the table inside it. That clears the QPointer, and the
        // next click builds a new window.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QString::fromUtf8(orva::analyses::kGapSensitivityTitle));
        shell::fit_to_screen(w, QSize(1000, 320));
        auto* layout = new QVBoxLayout(w);
        auto* note =
            new QLabel(QStringLiteral("Periodi per farmaco ricalcolati a ogni gap (modalità per farmaco; "
                                      "le consegne singole durano il ciclo di %1 gg).")
                           .arg(shell::suite_state().GLOBAL_GCICLO),
                       w);
        note->setObjectName(QStringLiteral("timeline_gap_note"));
        note->setWordWrap(true);
        layout->addWidget(note);
        m_gap_table = new QTableWidget(w);
        m_gap_table->setObjectName(QStringLiteral("timeline_gap_table"));
        m_gap_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_gap_table->verticalHeader()->setVisible(false);
        layout->addWidget(m_gap_table);
    }
    // The values must reach the tool before the table is computed, as the periods depend on the
    // cycle length.
    sync_inputs();
    fill_gap_table();
    // Reached through the table, so the same lines serve a window just built and one already open.
    QWidget* w = m_gap_table->window();
    w->show();
    w->raise();
    w->activateWindow();
}

// Rebuilds the whole table, as both the rows and the columns may differ from the last fill.
void TimelineApp::fill_gap_table() {
    const reading::Table t = gap_sensitivity_table(m_tool->gap_sensitivity_table(), m_tool->labels());
    // Deletes the old items and headers but keeps the dimensions, which are therefore set next.
    // The header labels come after the column count, since labels beyond the last column would be
    // dropped.
    m_gap_table->clear();
    m_gap_table->setColumnCount(static_cast<int>(t.column_count()));
    m_gap_table->setRowCount(static_cast<int>(t.row_count()));
    QStringList header;
    for (const auto& name : t.column_names()) header << to_q(name);
    m_gap_table->setHorizontalHeaderLabels(header);
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        // Decided once for the column and passed to each of its cells, which is why the outer loop
        // runs over columns.
        const bool decimal = column_is_decimal(t, c);
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            auto* item = new QTableWidgetItem(to_q(cell_text(t, r, c, decimal)));
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes it on the next clear.
            m_gap_table->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    m_gap_table->resizeColumnsToContents();
}

// Does not close the tool itself: closing the window sends the event that eventFilter answers, so
// this path and the window's own close button end in the same place.
void TimelineApp::on_close() {
    window()->close();
}

bool TimelineApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Close && !m_closed) {
        // Set before the call, so a second close event, even one arriving while the tool is
        // closing, does not close it again.
        m_closed = true;
        m_tool->close();
    }
    // The event is passed on and not swallowed, so the host still closes in the normal way.
    return QWidget::eventFilter(watched, event);
}

// The title is the constant the constructor also sets on the host, so the two cannot drift apart.
// The universal-file flag goes with load_file_from_path, the override through which a path can be
// given without the open dialog.
ORVA_REGISTER_TOOL(TimelineApp, {.section = shell::ToolSection::Analyses,
                                 .position = 4,
                                 .caption = "🗓 Drug Timeline",
                                 .title = orva::analyses::kTimelineWindowTitle,
                                 .uses_universal_file = true})

}  // namespace orva::gui::analyses
