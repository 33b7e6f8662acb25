/*
 * Builds the window that loads one Excel file, groups its rows by the ticked columns and saves the
 * result as a new workbook. m_loaded holds the last table read successfully, and the tick boxes,
 * the sum list and the drug table are refilled from it after each load. process_data collects the
 * widgets' values through inputs(), runs the grouping as a long task, shows its messages and
 * preview, and only then asks where to save. Widgets and table are linked by position and not by
 * name, so the boxes and the sum list must keep the table's column order.
 */
#include "app/preparation/excel_grouper_app.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/shell/busy_cursor.h"
#include "app/shell/long_task.h"
#include "app/shell/message_dialogs.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "core/export/xlsx_writer.h"

namespace orva::gui::preparation {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// The title the window opens with, from the sidebar and from its own constructor.
constexpr const char* kWindowTitle = "Excel Aggregator";

// The two heights are pixels, kPreviewLines counts lines of text, and the Chars values are turned
// into pixels by char_width.
constexpr int kTicksHeight = 200;
constexpr int kPddHeight = 120;
constexpr int kPreviewLines = 10;
constexpr int kDrugLabelChars = 25;
constexpr int kPddEntryChars = 10;

// The italic font starts as a copy of the label's own, so only the slant changes and the size and
// family stay.
QLabel* caption(const QString& text, QWidget* parent,
                orva::shell::ColourRole role = orva::shell::ColourRole::Default, bool italic = false) {
    auto* label = new QLabel(text, parent);
    if (italic) {
        QFont f = label->font();
        f.setItalic(true);
        label->setFont(f);
    }
    shell::theme::set_colour_role(label, role);
    return label;
}

// A framed panel whose title carries a colour role.
QGroupBox* framed(const QString& title, const char* name, orva::shell::ColourRole role, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The rule is tied to the object name so that the border does not spread to other group boxes
    // inside this one. The name must therefore work as a style sheet identifier. The two-argument
    // arg fills both places of %1 and of %2 in one pass.
    box->setStyleSheet(
        QStringLiteral("QGroupBox#%1 { border: 1px solid %2; } QGroupBox#%1::title { color: %2; }")
            .arg(QString::fromLatin1(name), shell::theme::colour_name(role)));
    return box;
}

// Measures with the digit 0, so widths follow the widget's font: at 7 pixels per digit, 24
// characters give 168. Set the font before asking.
int char_width(const QWidget* w, int chars) {
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

}  // namespace

// Builds the three panels from top to bottom and connects the two buttons last. No file is loaded
// yet, so the tick panels, the sum list and the drug table start empty. The two buttons stay local
// variables because nothing after the connections needs them.
ExcelGrouperApp::ExcelGrouperApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("grouper_app"));
    host->setWindowTitle(QString::fromUtf8(kWindowTitle));
    // Its tick area, parameters and preview together are taller than a 720-pixel screen.
    shell::fill_host_scrolling(host, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(8);

    // 1. Loading and selection.
    auto* selection = new QGroupBox(QStringLiteral("Caricamento e Selezione"), this);
    selection->setObjectName(QStringLiteral("grouper_selection"));
    auto* sel = new QVBoxLayout(selection);
    auto* load = shell::named_button(QStringLiteral("📂 Carica file Excel"), "grouper_load", selection,
                                     QStringLiteral("solid-primary"));
    auto* load_row = new QHBoxLayout;
    load_row->addWidget(load);
    load_row->addStretch(1);
    sel->addLayout(load_row);
    m_file_label = caption(QString::fromUtf8(orva::preparation::kGrouperNoFileLabel), selection,
                           orva::shell::ColourRole::Secondary);
    m_file_label->setObjectName(QStringLiteral("grouper_file_label"));
    sel->addWidget(m_file_label);

    m_ticks_area = new QScrollArea(selection);
    m_ticks_area->setObjectName(QStringLiteral("grouper_ticks_area"));
    m_ticks_area->setFixedHeight(kTicksHeight);
    m_ticks_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ticks_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel inside follows the area's width whenever the window changes size.
    m_ticks_area->setWidgetResizable(true);
    m_ticks_area->setStyleSheet(
        QStringLiteral(
            "QScrollArea#grouper_ticks_area, QWidget#grouper_ticks_panel { background-color: %1; }")
            .arg(QLatin1String(shell::theme::kPreviewBackground)));
    // Created without a parent, because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("grouper_ticks_panel"));
    auto* panels = new QHBoxLayout(panel);
    auto* group_box = framed(QStringLiteral("Raggruppa per (es. code, dos)"), "grouper_group_panel",
                             orva::shell::ColourRole::Info, panel);
    m_group_list = new QVBoxLayout(group_box);
    // The stretch at the end keeps the boxes at the top. rebuild_tick_panels relies on it staying
    // last and inserts the boxes in front of it.
    m_group_list->addStretch(1);
    auto* max_box = framed(QStringLiteral("Prendi Massimo di (es. ddn, sex, drug_id)"), "grouper_max_panel",
                           orva::shell::ColourRole::Warning, panel);
    m_max_list = new QVBoxLayout(max_box);
    m_max_list->addStretch(1);
    // Equal stretch gives both panels the same share of the width.
    panels->addWidget(group_box, 1);
    panels->addWidget(max_box, 1);
    m_ticks_area->setWidget(panel);
    sel->addWidget(m_ticks_area);

    sel->addWidget(
        caption(QStringLiteral("Σ Campo da sommare (es. mg):"), selection, orva::shell::ColourRole::Success));
    m_sum = new QComboBox(selection);
    m_sum->setObjectName(QStringLiteral("grouper_sum"));
    m_sum->setEditable(false);
    // Gives the list a usable width while it is still empty.
    m_sum->setMinimumWidth(char_width(m_sum, 24));
    auto* sum_row = new QHBoxLayout;
    sum_row->addWidget(m_sum);
    sum_row->addStretch(1);
    sel->addLayout(sum_row);
    auto* run = shell::named_button(QStringLiteral("▶ Esegui Elaborazione e Salva"), "grouper_process",
                                    selection, QStringLiteral("solid-success"));
    sel->addWidget(run);
    layout->addWidget(selection);

    // 2. Further parameters.
    auto* params = new QGroupBox(QStringLiteral("Parametri Aggiuntivi"), this);
    params->setObjectName(QStringLiteral("grouper_parameters"));
    auto* grid = new QGridLayout(params);
    grid->addWidget(caption(QStringLiteral("ID Iniziale (num):"), params), 0, 0);
    m_start = new QLineEdit(QString::fromLatin1(orva::preparation::kGrouperDefaultStart), params);
    m_start->setObjectName(QStringLiteral("grouper_start"));
    m_start->setFixedWidth(char_width(m_start, 12) + 14);
    grid->addWidget(m_start, 0, 1);
    grid->addWidget(caption(QStringLiteral("ID Operazione (str):"), params), 1, 0);
    m_oper = new QLineEdit(QString::fromLatin1(orva::preparation::kGrouperDefaultOper), params);
    m_oper->setObjectName(QStringLiteral("grouper_oper"));
    m_oper->setFixedWidth(char_width(m_oper, 12) + 14);
    grid->addWidget(m_oper, 1, 1);
    grid->addWidget(caption(QStringLiteral("Mappatura PDD:"), params), 2, 0, Qt::AlignTop);
    auto* pdd_column = new QVBoxLayout;
    pdd_column->addWidget(
        caption(QStringLiteral("(DRUG_ID -> VALORE PDD)"), params, orva::shell::ColourRole::Secondary, true));
    m_pdd_missing = caption(QString::fromUtf8(orva::preparation::kGrouperNoDrugColumn), params,
                            orva::shell::ColourRole::Danger);
    m_pdd_missing->setObjectName(QStringLiteral("grouper_pdd_missing"));
    // update_pdd_ui shows this notice in place of the drug table when the loaded file offers no
    // drug list.
    m_pdd_missing->hide();
    pdd_column->addWidget(m_pdd_missing);
    // One row per drug: "{drug}:" and its entry. A table keeps thousands of drugs responsive.
    m_pdd_table = new QTableWidget(0, 2, params);
    m_pdd_table->setObjectName(QStringLiteral("grouper_pdd_table"));
    m_pdd_table->setFixedHeight(kPddHeight);
    m_pdd_table->horizontalHeader()->hide();
    m_pdd_table->verticalHeader()->hide();
    m_pdd_table->setShowGrid(false);
    m_pdd_table->setColumnWidth(0, char_width(m_pdd_table, kDrugLabelChars));
    m_pdd_table->setColumnWidth(1, char_width(m_pdd_table, kPddEntryChars) + 12);
    m_pdd_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pdd_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Any of the usual triggers opens an entry for typing. The label column is kept out of this by
    // the flags of its items, set in update_pdd_ui.
    m_pdd_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_pdd_table->verticalHeader()->setDefaultSectionSize(m_pdd_table->fontMetrics().height() + 10);
    m_pdd_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Covers both columns and leaves some room beside them. At 7 pixels per digit the width is 35
    // * 7 + 40 = 285, of which the columns take 175 and 82.
    m_pdd_table->setFixedWidth(char_width(m_pdd_table, kDrugLabelChars + kPddEntryChars) + 40);
    m_pdd_table->setStyleSheet(
        QStringLiteral("QTableWidget { background-color: %1; border: 1px solid #46607a; }")
            .arg(QLatin1String(shell::theme::kCard)));
    pdd_column->addWidget(m_pdd_table);
    grid->addLayout(pdd_column, 2, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(params);

    // 3. Preview.
    auto* preview_box = new QGroupBox(QStringLiteral("Anteprima Dati"), this);
    preview_box->setObjectName(QStringLiteral("grouper_preview_box"));
    auto* pv = new QVBoxLayout(preview_box);
    m_preview = new QPlainTextEdit(preview_box);
    m_preview->setObjectName(QStringLiteral("grouper_preview"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setFont(shell::theme::monospace_font(9));
    // Ten lines of text plus the frame and 8 pixels: with a line spacing of 15 and a frame of 1
    // that is 150 + 2 + 8 = 160. The font has to be set before this, as the line spacing comes
    // from it.
    m_preview->setMinimumHeight(QFontMetrics(m_preview->font()).lineSpacing() * kPreviewLines +
                                2 * m_preview->frameWidth() + 8);
    pv->addWidget(m_preview);
    layout->addWidget(preview_box, 1);

    connect(load, &QPushButton::clicked, this, &ExcelGrouperApp::load_excel);
    connect(run, &QPushButton::clicked, this, &ExcelGrouperApp::process_data);
}

// The ways out of loading and processing end here, because closing a dialog can leave another
// window in front.
void ExcelGrouperApp::give_focus_back() {
    window()->raise();
    window()->activateWindow();
}

// With a chosen path, load_file_from_path gives the focus back itself, so only the cancelled
// dialog has to do it here.
void ExcelGrouperApp::load_excel() {
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file Excel"), shell::excel_filters());
    if (path) {
        load_file_from_path(*path);
        return;
    }
    give_focus_back();
}

// Replaces m_loaded only after a complete read. A cancelled read changes nothing in the window, a
// failed one clears only the preview, and a successful one refills every widget that depends on
// the columns.
void ExcelGrouperApp::load_file_from_path(const QString& path) {
    try {
        std::optional<orva::preparation::GrouperTable> loaded =
            shell::run_workbook_load<orva::preparation::GrouperTable>(
                this, path, [](const std::string& file, const reading::ReadOptions& options) {
                    return orva::preparation::load_grouper_table(file, options);
                });
        // Empty means cancelled. The old table, its ticks and its preview all stay.
        if (!loaded) {
            give_focus_back();
            return;
        }
        m_loaded = std::move(*loaded);
    } catch (const std::exception& e) {
        // The previous table stays; its preview does not.
        m_preview->clear();
        prompts().error(this, QString::fromUtf8(orva::preparation::kGrouperReadErrorTitle),
                        to_q(orva::preparation::grouper_read_error_text(e.what())));
        give_focus_back();
        return;
    }
    // Cleared before the message opens, so the old table's text does not stand behind a message
    // about the new one.
    m_preview->clear();
    shell::show_message(this, grouper_load_box(*m_loaded));
    m_file_label->setText(to_q(orva::preparation::grouper_file_label(to_std(QFileInfo(path).fileName()))));
    shell::theme::set_colour_role(m_file_label, orva::shell::ColourRole::Success);
    // The list is refilled in column order because inputs() passes the chosen index on as the
    // column number.
    m_sum->clear();
    for (const auto& name : m_loaded->table.column_names()) m_sum->addItem(to_q(name));
    // Filling an empty list can select its first entry, so the selection is removed again. The
    // user has to pick the column to sum, and until then inputs() sets no sum.
    m_sum->setCurrentIndex(-1);
    // Reads the column names from m_loaded, so it has to come after the new table is in place. The
    // old ticks are lost, as they belonged to the old columns.
    rebuild_tick_panels();
    m_preview->setPlainText(to_q(m_loaded->preview));
    update_pdd_ui();
    give_focus_back();
}

// Drops the old boxes of both lists and then adds one box per column to each. Without a loaded
// table both panels stay empty.
void ExcelGrouperApp::rebuild_tick_panels() {
    for (auto* list : {&m_group_boxes, &m_max_boxes}) {
        // Deleting a box also takes it out of its layout, which leaves only the stretch. The
        // vectors are cleared next because their pointers are no longer valid.
        for (QCheckBox* b : *list) delete b;
        list->clear();
    }
    if (!m_loaded) return;
    const auto names = m_loaded->table.column_names();
    for (std::size_t c = 0; c < names.size(); ++c) {
        auto* g = new QCheckBox(to_q(names[c]));
        g->setObjectName(QStringLiteral("grouper_group_%1").arg(c));
        // Position c lies after the c boxes already inserted and before the stretch: the columns
        // A, B and C go to 0, 1 and 2, and the stretch moves to 3.
        m_group_list->insertWidget(static_cast<int>(c), g);
        m_group_boxes.push_back(g);
        auto* m = new QCheckBox(to_q(names[c]));
        m->setObjectName(QStringLiteral("grouper_max_%1").arg(c));
        m_max_list->insertWidget(static_cast<int>(c), m);
        m_max_boxes.push_back(m);
    }
    // The panel's contents have changed, so it is fitted to them again inside the scroll area.
    m_ticks_area->widget()->adjustSize();
}

// Without a loaded table the drug table is just emptied. A file without a drug list shows the
// notice instead of the table, and one with a list gets one row per drug. An empty list still
// shows the table, with no rows.
void ExcelGrouperApp::update_pdd_ui() {
    // Removes the old rows together with their items, so values typed for an earlier file are not
    // carried over.
    m_pdd_table->setRowCount(0);
    if (!m_loaded) return;
    if (!m_loaded->pdd_drugs) {
        m_pdd_missing->show();
        m_pdd_table->hide();
        return;
    }
    m_pdd_missing->hide();
    m_pdd_table->show();
    const auto& drugs = *m_loaded->pdd_drugs;
    m_pdd_table->setRowCount(static_cast<int>(drugs.size()));
    for (std::size_t i = 0; i < drugs.size(); ++i) {
        auto* label = new QTableWidgetItem(to_q(drugs[i]) + QLatin1Char(':'));
        // Enabled but not editable, so the drug's name cannot be changed while the entry beside it
        // can.
        label->setFlags(Qt::ItemIsEnabled);
        m_pdd_table->setItem(static_cast<int>(i), 0, label);
        // Each drug starts with the default value, and inputs() passes it on unless the user types
        // another.
        auto* entry = new QTableWidgetItem(QString::fromLatin1(orva::preparation::kGrouperDefaultPdd));
        // Drawn as the window's other entries, so that it reads as something to type into.
        entry->setBackground(QColor(QStringLiteral("#ecf0f1")));
        entry->setForeground(QColor(QLatin1String(shell::theme::kPreviewBackground)));
        m_pdd_table->setItem(static_cast<int>(i), 1, entry);
    }
}

// Copies the widgets' state into plain values, so the long task need not touch any widget. The
// flags follow the column order: with the columns A, B and C and only B ticked, group_by is false,
// true, false. The texts are passed on as typed, without a check here.
orva::preparation::GrouperInputs ExcelGrouperApp::inputs() const {
    orva::preparation::GrouperInputs in;
    for (QCheckBox* b : m_group_boxes) in.group_by.push_back(b->isChecked());
    for (QCheckBox* b : m_max_boxes) in.max.push_back(b->isChecked());
    // With nothing selected the index is -1, which must not be turned into an unsigned column
    // number, so sum keeps its initial state.
    if (m_sum->currentIndex() >= 0) in.sum = static_cast<std::size_t>(m_sum->currentIndex());
    in.start = to_std(m_start->text());
    in.oper = to_std(m_oper->text());
    // Row r belongs to drug r of the loaded list. A row without an item still adds an empty
    // string, so the later entries keep their places.
    for (int r = 0; r < m_pdd_table->rowCount(); ++r) {
        const QTableWidgetItem* entry = m_pdd_table->item(r, 1);
        in.pdd_entries.push_back(entry ? to_std(entry->text()) : std::string());
    }
    return in;
}

// Runs in two halves, each with its own try block: first the grouping with its messages and
// preview, then the save. A failure or a cancel in the second half leaves the new preview on
// screen and m_loaded unchanged.
void ExcelGrouperApp::process_data() {
    // Read before the task starts, because widgets may be used only on the GUI thread.
    const orva::preparation::GrouperInputs in = inputs();
    // Null while no file is loaded. It is passed on to the grouping and not tested here.
    const orva::preparation::GrouperTable* loaded = m_loaded ? &*m_loaded : nullptr;
    std::optional<orva::preparation::GrouperResult> result;
    try {
        result = shell::run_long_task_for<orva::preparation::GrouperResult>(
            this, QStringLiteral("Elaborazione"),
            [&](common::ProgressState& progress) { return run_record_grouper(loaded, in, &progress); });
    } catch (const std::exception& e) {
        // There is no return here: result is still empty, so the test below ends the run.
        shell::show_message(this, orva::preparation::grouper_processing_error_box(e.what()));
    }
    // Empty after a failure, which has been reported above, and after a cancel, which needs no
    // message.
    if (!result) {
        give_focus_back();
        return;
    }
    // Shown before the stop test, so that a stopped run still delivers its messages.
    for (const common::UserMessage& b : result->boxes) shell::show_message(this, b);
    if (result->stopped) {
        give_focus_back();
        return;
    }
    // Set before the save dialog, so the user sees the result while choosing a path and keeps it
    // when the dialog is cancelled.
    m_preview->setPlainText(to_q(result->preview));

    const auto path = prompts().save_file(this, QString::fromUtf8(orva::preparation::kGrouperSaveTitle),
                                          {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")}},
                                          QStringLiteral("xlsx"));
    if (!path) {
        give_focus_back();
        return;
    }
    try {
        // The write runs off the GUI thread too; "Annulla" stops it only before the file is put in
        // place, and once it is there the save counts as done.
        std::uint64_t cut = 0;
        const bool saved = shell::run_workbook_write(
            this, *path, [&](const std::string& target, common::ProgressState& progress) {
                // Writes to the target it is given and not to the chosen path, since
                // run_workbook_write decides where the file is built. The count of cut cells
                // leaves the lambda through the captured variable.
                cut = orva::preparation::write_grouped_workbook(target, result->table, &progress);
            });
        // False means that the save was cancelled, so there is no file to offer.
        if (saved) {
            common::UserMessage question = orva::preparation::grouper_saved_question(to_std(*path));
            // cut is read only after a completed save, when the lambda has filled it.
            question.text = exports::with_cut_cells_notice(std::move(question.text), cut);
            // A returned value is the text of an error, and only then does another message follow.
            if (const auto error =
                    shell::offer_to_open(this, to_q(question.title), to_q(question.text), *path))
                shell::show_message(this, orva::preparation::grouper_processing_error_box(to_std(*error)));
        }
    } catch (const std::exception& e) {
        shell::show_message(this, orva::preparation::grouper_processing_error_box(e.what()));
    }
    give_focus_back();
}

// The tool loads its own file, so it does not use the universal one. The fields must stay in the
// order in which the struct declares them, as designated initialisers require.
ORVA_REGISTER_TOOL(ExcelGrouperApp, {.section = shell::ToolSection::Preparation,
                                     .position = 1,
                                     .caption = "⚙ Aggregatore (cumuloV6)",
                                     .title = kWindowTitle,
                                     .uses_universal_file = false})

}  // namespace orva::gui::preparation
