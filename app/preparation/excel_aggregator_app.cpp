/*
 * Builds the window that loads one or two Excel tables, joins them on chosen keys and exports a
 * consolidated workbook. The key lists, switches and check boxes write each change straight into
 * m_session, and after a load or a join the window redraws itself from that session. Table 2
 * brings in the join bar; table 1 brings in the column sections and the preview and enables the
 * export. The export asks the session whether it may start, consolidates in a long task, and only
 * then asks for a path and writes the file.
 */
#include "app/preparation/excel_aggregator_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/preparation/join_report_window.h"
#include "app/shell/busy_cursor.h"
#include "app/shell/long_task.h"
#include "app/shell/message_dialogs.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/toggle_switch.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "core/export/xlsx_writer.h"
#include "core/preparation/join_export.h"
#include "core/reading/text_table.h"

namespace orva::gui::preparation {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// The title the window opens with, from the sidebar and from its own constructor.
constexpr const char* kWindowTitle = "Excel Aggregator Pro";

// The Chars values count characters, kPreviewRowsHigh counts rows and the others are pixels. The
// preview height comes from kPreviewRowsHigh, while the number of rows filled in comes from the
// core's kJoinPreviewRows.
constexpr int kKeyComboChars = 30;
constexpr int kPreviewRowsHigh = 15;
constexpr int kPreviewMinColumn = 120;
constexpr int kPreviewPixelsPerChar = 8;
constexpr int kPreviewNarrowest = 80;
constexpr int kSectionsWidth = 300;

// The caption is a QString because it may carry emoji, while the object name and the look must be
// plain Latin-1 literals.
QPushButton* button(const QString& text, const char* name, const char* look, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    shell::theme::set_look(b, QString::fromLatin1(look));
    return b;
}

// The colour of each section's switches, so the five lists are told apart at a glance.
constexpr orva::shell::ColourRole kSectionRoles[orva::preparation::kJoinSectionCount] = {
    orva::shell::ColourRole::Primary, orva::shell::ColourRole::Info, orva::shell::ColourRole::Success,
    orva::shell::ColourRole::Warning, orva::shell::ColourRole::Danger};

}  // namespace

// The order matters: the host gets its scrolling frame first, then the contents are built, and
// only then can the host be sized to them.
ExcelAggregatorApp::ExcelAggregatorApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("excel_aggregator_app"));
    host->setWindowTitle(QString::fromUtf8(kWindowTitle));
    // Modal over the dashboard: it stays on top and takes the application's input while open.
    host->setWindowModality(Qt::ApplicationModal);
    // It takes the size of its contents, within the screen: beyond that its content scrolls.
    shell::fill_host_scrolling(host, this);
    setup_ui();
    // The host is shrunk first so that the next call sizes it from the contents and not from an
    // earlier, larger size.
    host->resize(1, 1);
    shell::grow_to_content(host, this);
    take_focus();
}

// Builds the window from top to bottom: header, file label, join bar, then a splitter with the
// sections and the export button on the left and the preview on the right. What needs a table
// starts hidden or disabled, and refresh_after_load brings it in. It runs once, from the
// constructor, since a widget can hold only one layout.
void ExcelAggregatorApp::setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("📊 Excel Aggregator Pro"), this);
    title->setObjectName(QStringLiteral("aggregator_title"));
    title->setFont(shell::theme::font_of(title, 18, true));
    shell::theme::set_colour_role(title, orva::shell::ColourRole::Primary);
    header->addWidget(title);
    header->addStretch(1);
    m_load1 = button(QStringLiteral("📁 Tabella 1 (Main)"), "aggregator_load1", "solid-success", this);
    m_load2 = button(QStringLiteral("📁 Tabella 2 (Opz.)"), "aggregator_load2", "solid-info", this);
    header->addWidget(m_load1);
    header->addWidget(m_load2);
    layout->addLayout(header);

    m_file_label = new QLabel(QString::fromUtf8(orva::preparation::kNoFileLabel), this);
    m_file_label->setObjectName(QStringLiteral("aggregator_file_label"));
    m_file_label->setFont(shell::theme::font_of(m_file_label, 9, false, true));
    layout->addWidget(m_file_label);

    m_join_section = new QGroupBox(QStringLiteral("🔗 Join delle Tabelle"), this);
    m_join_section->setObjectName(QStringLiteral("aggregator_join"));
    auto* join = new QHBoxLayout(m_join_section);
    // Thirty digits in the window's font plus 30 pixels: with a digit 7 pixels wide that is 7 * 30
    // + 30 = 240.
    const int combo_width = fontMetrics().horizontalAdvance(QLatin1Char('0')) * kKeyComboChars + 30;
    for (int n : {1, 2}) {
        join->addWidget(new QLabel(QStringLiteral("Chiave Tabella %1:").arg(n), m_join_section));
        auto* combo = new QComboBox(m_join_section);
        combo->setObjectName(QStringLiteral("aggregator_key%1").arg(n));
        combo->setFixedWidth(combo_width);
        // Index -1 means that nothing is selected. It is ignored so that an empty text never
        // replaces the key kept in the session. The lambda copies n and combo because both change
        // with the loop.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, n, combo](int index) {
            if (index >= 0) m_session.set_key(n, to_std(combo->itemText(index)));
        });
        join->addWidget(combo);
        join->addSpacing(12);
        (n == 1 ? m_key1 : m_key2) = combo;
    }
    m_apply =
        button(QStringLiteral("Applica Join"), "aggregator_apply_join", "solid-warning", m_join_section);
    join->addWidget(m_apply);
    join->addStretch(1);
    // Stays hidden until table 2 is loaded, as a join needs a second table.
    m_join_section->hide();
    layout->addWidget(m_join_section);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("aggregator_split"));
    // Neither side can be dragged down to nothing.
    split->setChildrenCollapsible(false);

    auto* left = new QWidget(split);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 4, 0);
    m_sections_area = new QScrollArea(left);
    m_sections_area->setObjectName(QStringLiteral("aggregator_sections"));
    // The inner panel follows the width of the area. There is no horizontal scroll bar, so the
    // minimum width set below is what keeps the switches readable.
    m_sections_area->setWidgetResizable(true);
    m_sections_area->setFrameShape(QFrame::NoFrame);
    m_sections_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = new QWidget(m_sections_area);
    auto* sections_layout = new QVBoxLayout(sections);
    for (std::size_t k = 0; k < orva::preparation::kJoinSectionCount; ++k) {
        auto* box = new QGroupBox(QString::fromUtf8(orva::preparation::join_section_title(
                                      static_cast<orva::preparation::JoinSection>(k))),
                                  sections);
        box->setObjectName(QStringLiteral("aggregator_section%1").arg(k + 1));
        auto* box_layout = new QVBoxLayout(box);
        box_layout->setSpacing(2);
        // Only this section has two extra boxes above its switches. They are built once, and
        // populate_selection_widgets leaves them alone because it deletes only what is listed in
        // m_toggles.
        if (static_cast<orva::preparation::JoinSection>(k) == orva::preparation::JoinSection::Extremes) {
            auto* boxes = new QHBoxLayout;
            m_maximum = new QCheckBox(QStringLiteral("Massimo"), box);
            m_maximum->setObjectName(QStringLiteral("aggregator_max"));
            m_maximum->setChecked(m_session.maximum());
            m_minimum = new QCheckBox(QStringLiteral("Minimo"), box);
            m_minimum->setObjectName(QStringLiteral("aggregator_min"));
            m_minimum->setChecked(m_session.minimum());
            // Connected after the initial state is set, so building the window writes nothing back
            // to the session.
            connect(m_maximum, &QCheckBox::toggled, this, [this](bool on) { m_session.set_maximum(on); });
            connect(m_minimum, &QCheckBox::toggled, this, [this](bool on) { m_session.set_minimum(on); });
            boxes->addWidget(m_maximum);
            boxes->addWidget(m_minimum);
            boxes->addStretch(1);
            box_layout->addLayout(boxes);
        }
        // Kept so that populate_selection_widgets can add switches here later and find the group
        // box through the layout's parent widget.
        m_section_layouts[k] = box_layout;
        sections_layout->addWidget(box);
    }
    sections_layout->addStretch(1);
    m_sections_area->setWidget(sections);
    m_sections_area->setMinimumWidth(kSectionsWidth);
    m_sections_area->hide();
    left_layout->addWidget(m_sections_area, 1);
    m_export = button(QStringLiteral("🚀 ELABORA ED ESPORTA"), "aggregator_export", "solid-primary", left);
    m_export->setFont(shell::theme::font_of(m_export, 13, true));
    m_export->setMinimumHeight(44);
    // refresh_after_load enables it once table 1 is there.
    m_export->setEnabled(false);
    left_layout->addWidget(m_export);

    auto* right = new QGroupBox(QStringLiteral("Anteprima Dati (Prime 10 righe)"), split);
    right->setObjectName(QStringLiteral("aggregator_preview_box"));
    auto* right_layout = new QVBoxLayout(right);
    m_preview = new QTableWidget(right);
    m_preview->setObjectName(QStringLiteral("aggregator_preview"));
    m_preview->verticalHeader()->hide();
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line per row: a value wider than its column is cut, and shown whole in its tooltip.
    m_preview->setWordWrap(false);
    m_preview->setTextElideMode(Qt::ElideRight);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->horizontalHeader()->setMinimumSectionSize(kPreviewNarrowest);
    m_preview->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    const int row_height = m_preview->verticalHeader()->defaultSectionSize();
    // Room for the heading, 15 rows, the scroll bar and the frame. With a heading of 25 pixels,
    // rows of 30, a bar of 15 and a frame of 1 that is 25 + 450 + 15 + 2 = 492.
    m_preview->setMinimumHeight(
        m_preview->horizontalHeader()->sizeHint().height() + kPreviewRowsHigh * row_height +
        m_preview->horizontalScrollBar()->sizeHint().height() + 2 * m_preview->frameWidth());
    right_layout->addWidget(m_preview);
    right_layout->addStretch(1);

    split->addWidget(left);
    split->addWidget(right);
    // The preview has twice the stretch of the controls when the window grows.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(m_load1, &QPushButton::clicked, this, [this] { load_file(1); });
    connect(m_load2, &QPushButton::clicked, this, [this] { load_file(2); });
    connect(m_apply, &QPushButton::clicked, this, &ExcelAggregatorApp::apply_join);
    connect(m_export, &QPushButton::clicked, this, &ExcelAggregatorApp::process_and_export);
}

// Called after dialogs, because closing one can leave another window in front or the keyboard
// elsewhere.
void ExcelAggregatorApp::take_focus() {
    window()->raise();
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// Only chooses the path. The focus is taken back before the path is tested, so this also happens
// when the dialog is cancelled.
void ExcelAggregatorApp::load_file(int table_number) {
    const auto path = prompts().open_file(
        this, QStringLiteral("Seleziona Tabella %1 (Excel)").arg(table_number), shell::excel_filters());
    take_focus();
    if (!path) return;
    load_file_from_path(table_number, *path);
}

// Works in stages, and until accept_table runs each of them can end the load with the session
// untouched: the size question, a read that fails, a read that is cancelled. Only a table that was
// read completely replaces the old one.
void ExcelAggregatorApp::load_file_from_path(int table_number, const QString& path) {
    // The question exists only when the core's rule wants one for this size, and a refusal ends
    // the load before the workbook is read.
    if (const auto question =
            orva::preparation::large_file_question(static_cast<std::uint64_t>(QFileInfo(path).size()))) {
        const bool go_on = shell::ask_message(this, *question);
        take_focus();
        if (!go_on) return;
    }
    const std::string file = to_std(path);
    // Still empty after the try block means that the read was cancelled, as a failure has already
    // returned from the catch.
    std::optional<reading::Table> table;
    try {
        table = shell::run_workbook_load<reading::Table>(
            this, path, [](const std::string& f, const reading::ReadOptions& options) {
                return orva::reading::read_workbook_table(f, options);
            });
    } catch (const std::exception& e) {
        shell::show_message(this, orva::preparation::load_error_message(
                                      file, e.what(), orva::preparation::read_access_denied(file)));
        take_focus();
        return;
    }
    if (!table) return;  // cancelled: everything stays as it was

    // Both checks only inform: their results are not used here, so a table with suspect headings
    // or without rows is still accepted. They must come before the table is moved into the
    // session.
    validate_columns(*table, table_number);
    validate_data_content(*table, table_number);
    m_session.accept_table(table_number, file, std::move(*table));
    refresh_after_load();
    // The join bar and the sections may just have appeared, so the window is fitted to its
    // contents again.
    shell::grow_to_content(window(), this);
    shell::show_message(this, orva::preparation::loaded_message(table_number));
    take_focus();
}

bool ExcelAggregatorApp::validate_columns(const reading::Table& table, int table_number) {
    const auto warning = orva::preparation::header_warning(table.column_names(), table_number);
    if (warning) shell::show_message(this, *warning);
    return !warning;
}

// The message and the result are independent: a table with rows can bring up a message and still
// give true.
bool ExcelAggregatorApp::validate_data_content(const reading::Table& table, int table_number) {
    if (const auto message = orva::preparation::content_message(table, table_number))
        shell::show_message(this, *message);
    return table.row_count() > 0;
}

void ExcelAggregatorApp::fill_key_combo(int table_number) {
    QComboBox* combo = key_combo(table_number);
    // Without the blocker, clearing and refilling would reach the index handler, and an automatic
    // selection of the first column would overwrite the key in the session.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const auto& name : m_session.columns(table_number)) combo->addItem(to_q(name));
    // A key already chosen stays chosen, even when the new table lacks that column: it shows as
    // the drop-down's text and the join then reports the missing column.
    const QString chosen = to_q(m_session.key(table_number));
    combo->setPlaceholderText(chosen);
    // With the columns A, B and C, the key B selects index 1. The key D is not found, which gives
    // -1, and the placeholder then shows D.
    combo->setCurrentIndex(chosen.isEmpty() ? -1 : combo->findText(chosen, Qt::MatchExactly));
}

// The two tables are handled independently, so they can be loaded in either order. Table 2 alone
// shows only the join bar; table 1 alone fills the sections and the preview. Both key lists are
// refilled after each load once table 2 exists, as either table may have changed.
void ExcelAggregatorApp::refresh_after_load() {
    m_file_label->setText(to_q(m_session.file_label()));
    shell::theme::set_colour_role(m_file_label, orva::shell::ColourRole::Info);
    if (m_session.table(2)) {
        m_join_section->show();
        fill_key_combo(1);
        fill_key_combo(2);
    }
    if (m_session.table(1)) {
        populate_selection_widgets();
        m_export->setEnabled(true);
        update_preview();
    }
}

// The index is the position in the session's offered columns, because the switches are added in
// that order. Before the first populate the lists are empty and the result is nullptr.
shell::ToggleSwitch* ExcelAggregatorApp::toggle(orva::preparation::JoinSection section,
                                                std::size_t offered_index) const {
    const auto& list = m_toggles[static_cast<std::size_t>(section)];
    return offered_index < list.size() ? list[offered_index] : nullptr;
}

// Replaces the switches of each section, since a load or a join can change the offered columns.
// There is one switch per offered column and section, so three columns give three switches in each
// box. The session decides the state that each new switch starts with.
void ExcelAggregatorApp::populate_selection_widgets() {
    m_sections_area->show();
    const std::vector<std::string>& offered = m_session.offered_columns();
    for (std::size_t k = 0; k < orva::preparation::kJoinSectionCount; ++k) {
        // Deleting a widget also removes it from its layout. The list is cleared right after, so
        // no pointer to a deleted switch remains.
        for (auto* t : m_toggles[k]) delete t;
        m_toggles[k].clear();
        const auto section = static_cast<orva::preparation::JoinSection>(k);
        QWidget* box = m_section_layouts[k]->parentWidget();
        for (std::size_t c = 0; c < offered.size(); ++c) {
            auto* t = new shell::ToggleSwitch(to_q(offered[c]), kSectionRoles[k], box);
            // Set before the connection is made, so that showing the session's state does not
            // write it back.
            t->setChecked(m_session.toggle(section, c));
            connect(t, &QCheckBox::toggled, this,
                    [this, section, c](bool on) { m_session.set_toggle(section, c, on); });
            m_section_layouts[k]->addWidget(t);
            m_toggles[k].push_back(t);
        }
    }
}

// Empties the table before looking for a preview, so that without one the window shows a blank
// table and not the rows of an earlier load.
void ExcelAggregatorApp::update_preview() {
    // clear drops the items and headings but keeps the dimensions, so both counts are set to zero
    // as well.
    m_preview->clear();
    m_preview->setRowCount(0);
    m_preview->setColumnCount(0);
    const std::optional<reading::Table>& preview = m_session.preview();
    if (!preview) return;
    const reading::Table& t = *preview;
    m_preview->setColumnCount(static_cast<int>(t.column_count()));
    QStringList headings;
    for (const auto& name : t.column_names()) headings << to_q(name);
    m_preview->setHorizontalHeaderLabels(headings);
    const std::size_t rows = std::min(t.row_count(), orva::preparation::kJoinPreviewRows);
    m_preview->setRowCount(static_cast<int>(rows));
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        // A heading of 10 characters would give 80 pixels and is raised to 120, while one of 20
        // characters gets 160.
        m_preview->setColumnWidth(
            static_cast<int>(c),
            std::max(kPreviewMinColumn, kPreviewPixelsPerChar * static_cast<int>(headings[int(c)].size())));
        for (std::size_t r = 0; r < rows; ++r) {
            const QString text = to_q(preview_cell_text(t, r, c, false));
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            item->setToolTip(text);
            // The table widget takes ownership of the item and deletes it when the table is
            // cleared.
            m_preview->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
}

// Lets the session run the join and then shows what came of it. The redraw depends on the status
// alone, while the report and the message are looked at separately, so an applied join can also
// bring up either of them.
void ExcelAggregatorApp::apply_join() {
    const auto outcome = m_session.apply_join();
    using Status = orva::preparation::JoinAggregatorSession::JoinOutcome::Status;
    if (outcome.status == Status::NotRun) return;
    if (outcome.status == Status::Applied) {
        populate_selection_widgets();
        update_preview();
    }
    // The report window takes the focus itself. Returning here keeps take_focus from pulling this
    // window back and also skips the message.
    if (outcome.report) {
        show_mismatch_report(*outcome.report);
        return;
    }
    if (outcome.message) shell::show_message(this, *outcome.message);
    take_focus();
}

// Does not wait for the report to be closed: the window is shown and control returns at once, with
// the pointer for the caller.
JoinReportWindow* ExcelAggregatorApp::show_mismatch_report(const orva::preparation::MismatchReport& report) {
    auto* w = new JoinReportWindow(window(), report);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// Each step can end the export early: a stop from the session, a cancelled calculation, a
// cancelled save dialog. The file is written last, so none of these leaves one behind. An
// exception from any step ends in the single catch below.
void ExcelAggregatorApp::process_and_export() {
    try {
        // The same start value is handed to consolidate later, so the calculation follows the
        // decision made here.
        const auto start = m_session.begin_export();
        if (start.stop) {
            shell::show_message(this, *start.stop);
            take_focus();
            return;
        }
        // Holds when the session has no question to ask; otherwise the user's answer replaces it.
        bool keep_unmatched = true;
        if (start.question) {
            keep_unmatched = shell::ask_message(this, *start.question);
            take_focus();
        }
        // The work uses start and keep_unmatched by reference, so this call must not return while
        // it is still running.
        const std::optional<orva::preparation::ConsolidatedTable> consolidated =
            shell::run_long_task_for<orva::preparation::ConsolidatedTable>(
                this, QStringLiteral("Elaborazione dei dati"), [&](common::ProgressState& progress) {
                    return m_session.consolidate(start, keep_unmatched, &progress);
                });
        if (!consolidated) return;  // cancelled: nothing written

        const auto path = prompts().save_file(this, QStringLiteral("Salva file consolidato"),
                                              {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")}},
                                              QStringLiteral("xlsx"), to_q(m_session.export_file_name()));
        take_focus();
        if (!path) return;
        // Filled by the write and passed to the closing question, which carries the notice about
        // cut cells.
        std::uint64_t cut = 0;
        {
            // The inner block ends the busy cursor before the question below opens.
            shell::BusyCursor busy;
            cut = write_consolidated_workbook(to_std(*path), *consolidated);
        }
        // The value tested here is an error text, not the user's answer: without an error there is
        // nothing more to show.
        if (const auto error =
                shell::offer_to_open(this, QString::fromUtf8(orva::preparation::kConsolidatedSavedTitle),
                                     to_q(exports::with_cut_cells_notice(
                                         orva::preparation::consolidated_saved_question(to_std(*path)), cut)),
                                     *path))
            prompts().error(this, QStringLiteral("Errore"), *error);
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(orva::preparation::kConsolidatedErrorTitle),
                        to_q(orva::preparation::consolidated_error_text(e.what())));
    }
    take_focus();
}

// The tool opens its own files, so it does not ask for the universal one. Designated initialisers
// must keep the order in which the struct declares its fields.
ORVA_REGISTER_TOOL(ExcelAggregatorApp, {.section = shell::ToolSection::Preparation,
                                        .position = 3,
                                        .caption = "📊 Aggregatore Avanzato (V1)",
                                        .title = kWindowTitle,
                                        .uses_universal_file = false})

}  // namespace orva::gui::preparation
