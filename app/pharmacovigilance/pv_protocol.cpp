/*
 * Shows a list of drug reaction reports as a filtered table and writes the rows shown to a
 * workbook, a PDF or an HTML file. load_path fills m_list, process_data derives m_shown from it
 * with the current filters and m_excluded, and display_table hands both to the table model. Typing
 * reaches process_data through a delay timer, while a load, a removed row and a reset call it
 * directly. The model reads cells through pointers into m_list and m_shown, so a change to either
 * has to be followed by refilling or clearing the model.
 */
#include "app/pharmacovigilance/pv_protocol.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <type_traits>

#include "app/pharmacovigilance/pv_table_model.h"
#include "app/pharmacovigilance/pv_window_parts.h"
#include "app/shell/busy_cursor.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/toggle_switch.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "app/shell/window_fit.h"
#include "core/export/xlsx_writer.h"
#include "core/pharmacovigilance/protocol_export.h"
#include "core/pharmacovigilance/severity.h"

namespace orva::gui::pv {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// The loader only advances counters, so the bar is refreshed by reading them at this interval, at
// most 20 times a second.
constexpr int kProgressPollMs = 50;

// An entry whose text and border carry a role colour.
QLineEdit* role_entry(orva::shell::ColourRole role, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // The Default role gets no style sheet of its own, so that entry keeps the look it inherits.
    if (role != orva::shell::ColourRole::Default)
        e->setStyleSheet(
            QStringLiteral("QLineEdit { border: 2px solid %1; }").arg(shell::theme::colour_name(role)));
    return e;
}

// A caption 10 characters wide.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The width is measured in the label's own font, so it follows the font size: with a "0" 8
    // pixels wide, the minimum is 80 pixels. It is a minimum, so a longer text still fits.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10);
    return label;
}

}  // namespace

// The window is a child widget filling `host`, and title and size are set on the host. Signals are
// connected last, when the fields, the model and the table that the slots use all exist.
ExcelProcessorPTApp::ExcelProcessorPTApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("protocol_app"));
    host->setWindowTitle(QString::fromUtf8(orva::pv::kProtocolWindowTitle));
    shell::fit_to_screen(host, QSize(1400, 800));
    shell::fill_host(host, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* load = header_row(layout, QString::fromUtf8(orva::pv::kProtocolHeading),
                            QStringLiteral("Carica File PT (Excel/CSV)"), this);
    load->setObjectName(QStringLiteral("protocol_load"));
    m_file_label = file_label(QString::fromUtf8(orva::pv::kNoFileLabel), this);
    m_file_label->setObjectName(QStringLiteral("protocol_file_label"));
    layout->addWidget(m_file_label);

    auto* filters = new QGroupBox(QStringLiteral("Ricerca e Filtri"), this);
    auto* f = new QVBoxLayout(filters);
    auto* global_row = new QHBoxLayout;
    global_row->addWidget(bold_caption(QStringLiteral("Filtro Globale:"), filters));
    // The positions in m_fields are a contract: 0 global, 1 RNF, 2 reaction, 3 and 4 the drugs.
    // filters() and kFieldNames below read them by index, so a reordering must be made in all
    // three places.
    m_fields[0] = role_entry(orva::shell::ColourRole::Default, filters);
    global_row->addWidget(m_fields[0], 1);
    f->addLayout(global_row);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(caption(QStringLiteral("RNF:"), filters));
    m_fields[1] = role_entry(orva::shell::ColourRole::Primary, filters);
    row1->addWidget(m_fields[1], 1);
    row1->addWidget(caption(QStringLiteral("Reazione:"), filters));
    m_fields[2] = role_entry(orva::shell::ColourRole::Warning, filters);
    row1->addWidget(m_fields[2], 1);
    auto* reset = look_button(QStringLiteral("Resetta"), QStringLiteral("solid-secondary"), filters);
    reset->setObjectName(QStringLiteral("protocol_reset"));
    row1->addWidget(reset);
    f->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->addWidget(caption(QStringLiteral("Farmaco 1:"), filters));
    m_fields[3] = role_entry(orva::shell::ColourRole::Success, filters);
    row2->addWidget(m_fields[3], 1);
    row2->addWidget(caption(QStringLiteral("Farmaco 2:"), filters));
    m_fields[4] = role_entry(orva::shell::ColourRole::Success, filters);
    row2->addWidget(m_fields[4], 1);
    m_switch = new shell::ToggleSwitch(QStringLiteral("Rimuovi concomitanti (C)"),
                                       orva::shell::ColourRole::Success, filters);
    m_switch->setObjectName(QStringLiteral("protocol_concomitants"));
    row2->addWidget(m_switch);
    f->addLayout(row2);
    static constexpr const char* kFieldNames[] = {"protocol_global", "protocol_rnf", "protocol_reaction",
                                                  "protocol_drug1", "protocol_drug2"};
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setObjectName(QString::fromLatin1(kFieldNames[i]));

    m_statistics = new QLabel(QString::fromUtf8(orva::pv::kInitialStatistics), filters);
    m_statistics->setObjectName(QStringLiteral("protocol_statistics"));
    m_statistics->setFont(QFont(QStringLiteral("Helvetica"), 10, QFont::Bold));
    shell::theme::set_colour_role(m_statistics, orva::shell::ColourRole::Info);
    f->addWidget(m_statistics);

    m_progress_panel = new QWidget(filters);
    m_progress_panel->setObjectName(QStringLiteral("protocol_progress_panel"));
    auto* p = new QHBoxLayout(m_progress_panel);
    p->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progress_panel);
    // The range matches the whole percentages that show_progress and display_table set.
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                                  .arg(shell::theme::colour_name(orva::shell::ColourRole::Info)));
    m_progress_label = new QLabel(QStringLiteral("0%"), m_progress_panel);
    m_progress_label->setObjectName(QStringLiteral("protocol_progress_label"));
    m_progress_label->setFont(QFont(QStringLiteral("Helvetica"), 9, QFont::Bold));
    p->addWidget(m_progress, 1);
    p->addWidget(m_progress_label);
    // Hidden until load_path shows it; being inside the filter group, it takes up no room there
    // while hidden.
    m_progress_panel->hide();
    f->addWidget(m_progress_panel);
    layout->addWidget(filters);

    // The model stays without content until display_table gives it its callbacks.
    m_model = new PvTableModel(this);
    m_view = result_view(m_model, this);
    m_view->setObjectName(QStringLiteral("protocol_table"));
    layout->addWidget(m_view, 1);

    const ExportButtons exports =
        export_box(layout, QStringLiteral("Esportazione"), QStringLiteral("protocol"), this);

    // Single shot plus a restart on each change makes one search out of a burst of typing: three
    // keys pressed at intervals shorter than the delay lead to one do_search, counted from the
    // last key.
    m_search_job.setSingleShot(true);
    m_search_job.setInterval(orva::pv::kSearchDelayMs);
    m_hide_progress.setSingleShot(true);
    m_hide_progress.setInterval(orva::pv::kProgressHideDelayMs);
    connect(&m_search_job, &QTimer::timeout, this, &ExcelProcessorPTApp::do_search);
    connect(&m_hide_progress, &QTimer::timeout, m_progress_panel, &QWidget::hide);
    connect(load, &QPushButton::clicked, this, &ExcelProcessorPTApp::load_file);
    connect(reset, &QPushButton::clicked, this, &ExcelProcessorPTApp::reset_filters);
    connect(exports.xlsx, &QPushButton::clicked, this, &ExcelProcessorPTApp::export_excel);
    connect(exports.pdf, &QPushButton::clicked, this, &ExcelProcessorPTApp::export_pdf);
    connect(exports.html, &QPushButton::clicked, this, &ExcelProcessorPTApp::export_html);
    // textChanged also fires when code changes the text, so clearing the fields in reset_filters
    // passes through on_search_change too.
    for (auto* field : m_fields)
        connect(field, &QLineEdit::textChanged, this, &ExcelProcessorPTApp::on_search_change);
    connect(m_switch, &QCheckBox::toggled, this, &ExcelProcessorPTApp::on_search_change);
    connect(m_view, &QTableView::doubleClicked, this, &ExcelProcessorPTApp::on_row_double_click);
}

orva::pv::ProtocolFilters ExcelProcessorPTApp::filters() const {
    // The initialiser is positional, so its order must follow the members of ProtocolFilters. The
    // fields are read afresh on each call, which is why text typed before a file is loaded already
    // applies to its first display.
    return orva::pv::ProtocolFilters{to_std(m_fields[0]->text()), to_std(m_fields[1]->text()),
                                     to_std(m_fields[2]->text()), to_std(m_fields[3]->text()),
                                     to_std(m_fields[4]->text()), m_switch->isChecked()};
}

void ExcelProcessorPTApp::load_file() {
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file PT"),
                            {{QStringLiteral("Excel/CSV files"), QStringLiteral("*.xlsx *.xls *.csv")}});
    window()->activateWindow();
    if (!path) return;
    load_path(*path);
}

// A total of 0, as before the expansion has counted its rows, gives 0 and avoids the division. The
// fraction is cut, not rounded: 50 of 200 gives 22.5 and shows 22%.
void ExcelProcessorPTApp::show_progress(std::size_t done, std::size_t total) {
    // The expansion fills the bar to 90 %; the display takes it to 100 %.
    const double value = total ? static_cast<double>(done) / static_cast<double>(total) * 90.0 : 0.0;
    m_progress->setValue(static_cast<int>(value));
    m_progress_label->setText(QStringLiteral("%1%").arg(static_cast<int>(value)));
}

void ExcelProcessorPTApp::load_path(const QString& path) {
    const bool panel_was_visible = m_progress_panel->isVisible();
    // A hide still due from the last display would otherwise take the panel away in the middle of
    // this load.
    m_hide_progress.stop();
    show_progress(0, 0);
    m_progress_panel->show();
    orva::pv::ExpansionProgress expansion;
    // The tick's lambda refers to the local `expansion`. Declared after it, the timer is destroyed
    // first, so no tick can reach counters that are gone.
    QTimer poll;
    poll.setInterval(kProgressPollMs);
    connect(&poll, &QTimer::timeout, this, [&] { show_progress(expansion.done, expansion.total); });
    poll.start();

    // A failed load, or a file without its columns, leaves no result: nothing of the previous
    // file is shown or exported under the new one. A cancel changes nothing.
    std::optional<orva::pv::ProtocolLoad> loaded = shell::run_replacing_load<orva::pv::ProtocolLoad>(
        this, path,
        [&](const std::string& file, const reading::ReadOptions& options) {
            // This part runs off the GUI thread, so it must touch no widget; it reports only
            // through `expansion`.
            return load_protocol_file(file, options, &expansion);
        },
        [&] {
            poll.stop();
            clear_result();
            m_progress_panel->setVisible(panel_was_visible);
        },
        [this](const std::exception& e) {
            prompts().error(this, QString::fromUtf8(orva::pv::kErrorTitle),
                            to_q(orva::pv::read_error_text(e.what())));
            window()->activateWindow();
        });
    poll.stop();
    // An empty `loaded` means a failure or a cancel, and the callbacks above have done what a
    // failure needs. Missing columns come back as a normal result, so that case is cleared and
    // reported here.
    if (!loaded || loaded->outcome == orva::pv::ProtocolLoad::Outcome::MissingColumns) {
        m_progress_panel->setVisible(panel_was_visible);
        if (loaded) {
            // Cleared before the box opens, so the rows of the previous file are not seen behind
            // the message.
            clear_result();
            const common::UserMessage box = protocol_missing_message(*loaded);
            prompts().error(this, to_q(box.title), to_q(box.text));
            window()->activateWindow();
        }
        return;
    }
    // The load may end between two ticks, so the final counts are shown once more by hand.
    show_progress(expansion.done, expansion.total);
    // A file without rows is still accepted: after the warning the code goes on, and the empty
    // list replaces the previous one under the new file's name.
    if (loaded->outcome == orva::pv::ProtocolLoad::Outcome::NoRows) {
        prompts().warning(this, QString::fromUtf8(orva::pv::kNoRowsTitle),
                          QString::fromUtf8(orva::pv::kNoRowsText));
        window()->activateWindow();
    }
    m_list = std::move(loaded->list);
    m_file_label->setText(to_q(orva::pv::protocol_file_label(to_std(path))));
    // The removed rows are kept as row numbers of the old list. Left in place, they would hide
    // unrelated rows of the new one, so they go before process_data filters it.
    m_excluded.clear();
    process_data();
}

// Leaves the filter texts and m_excluded alone; the next list that loads clears m_excluded before
// it is shown. The model is cleared along with the two optionals because its callbacks point into
// them.
void ExcelProcessorPTApp::clear_result() {
    m_search_job.stop();
    m_list.reset();
    m_shown.reset();
    m_model->clear();
    m_file_label->setText(QString::fromUtf8(orva::pv::kNoFileLabel));
    m_statistics->setText(QString::fromUtf8(orva::pv::kInitialStatistics));
}

// Without a list there is nothing to search, and the next load reads the fields itself. Otherwise
// the comparison with m_last_search decides: None leaves a pending search running, Cancel drops
// it, Schedule starts the delay again.
void ExcelProcessorPTApp::on_search_change() {
    if (!m_list) return;
    switch (protocol_search_changed(m_last_search, filters())) {
        case orva::pv::SearchChange::None:
            return;
        case orva::pv::SearchChange::Cancel:
            m_search_job.stop();
            return;
        case orva::pv::SearchChange::Schedule:
            m_search_job.start();  // restarts a pending one
            return;
    }
}

void ExcelProcessorPTApp::do_search() {
    // The timer has already stopped when it calls this slot; the stop matters when do_search is
    // called directly while a search is pending.
    m_search_job.stop();
    refresh_keeping_focus(this, [this] { process_data(); });
}

void ExcelProcessorPTApp::process_data() {
    // The filters are read right here, so a search still pending would only repeat this work.
    m_search_job.stop();
    if (!m_list) return;
    m_shown = filter_protocol(*m_list, filters(), m_excluded);
    m_statistics->setText(to_q(m_shown->statistics));
    display_table();
}

// A value in m_shown implies one in m_list: process_data sets m_shown only with a list present,
// and clear_result empties both. The dereference of m_list below relies on this.
void ExcelProcessorPTApp::display_table() {
    if (!m_shown) return;
    QStringList headings;
    for (const char* name : orva::pv::kDisplayColumns) headings << QString::fromUtf8(name);
    const orva::pv::ProtocolList* list = &*m_list;
    const orva::pv::ProtocolView* view = &*m_shown;
    std::array<RowLook, 2> looks;
    // The group number of a row is used directly as an index into `looks`, so it must be 0 or 1.
    for (std::uint8_t g = 0; g < 2; ++g) {
        const orva::pv::ProtocolScreenStyle s = orva::pv::protocol_screen_style(g);
        looks[g] = RowLook{QColor(QString::fromLatin1(s.background)), QColor(QString::fromLatin1(s.text))};
    }
    m_model->set_content(
        headings, std::vector<bool>(orva::pv::kDisplayColumnCount, true), static_cast<int>(view->rows.size()),
        [list, view](int row, int col) {
            // Two steps lead to a cell: the table row picks a row number of the full list from
            // view->rows, and that number picks the cell. If rows holds 4, 9, 17, table row 2
            // shows list row 17.
            const std::string_view text =
                list->cell(view->rows[static_cast<std::size_t>(row)], static_cast<std::size_t>(col));
            // The length is passed because a string_view need not end in a null character.
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        },
        [view, looks](int row) { return looks[view->group[static_cast<std::size_t>(row)]]; });
    QHeaderView* header = m_view->horizontalHeader();
    // Runs after set_content because a header section must exist before its resize mode can be
    // set. The reaction and drug columns share the spare width, and the others keep their pixel
    // widths.
    for (std::size_t c = 0; c < orva::pv::kDisplayColumnCount; ++c) {
        const bool stretch = c == orva::pv::kColReaction || c == orva::pv::kColDrug;
        header->setSectionResizeMode(static_cast<int>(c),
                                     stretch ? QHeaderView::Stretch : QHeaderView::Fixed);
        header->resizeSection(static_cast<int>(c), orva::pv::kProtocolColumnPixels[c]);
    }
    m_view->clearSelection();
    m_progress->setValue(100);
    m_progress_label->setText(QStringLiteral("100%"));
    // Each display ends here, also after a search or a removed row; with the panel already hidden,
    // the later hide changes nothing.
    m_hide_progress.start();
}

void ExcelProcessorPTApp::on_row_double_click(const QModelIndex& index) {
    if (!m_shown || !index.isValid() || static_cast<std::size_t>(index.row()) >= m_shown->rows.size()) return;
    // The list's row number is copied before the question is asked. A pending search may refill
    // the table while the box is open, and the table row could then mean another report, while the
    // number still names the row that was clicked.
    const std::size_t key = m_shown->rows[static_cast<std::size_t>(index.row())];
    const bool yes = prompts().question(this, QString::fromUtf8(orva::pv::kRemoveRowTitle),
                                        QString::fromUtf8(orva::pv::kRemoveRowQuestion));
    window()->activateWindow();
    if (!yes) return;
    // As a number of the full list, the entry keeps the row out under any later filter, until a
    // reset or a new file.
    m_excluded.insert(key);
    process_data();
}

void ExcelProcessorPTApp::reset_filters() {
    // Clearing the fields and the switch may schedule a search through their signals. The
    // process_data at the end stops it and filters once, with everything already reset.
    for (auto* field : m_fields) field->clear();
    m_switch->setChecked(false);
    m_excluded.clear();
    process_data();
}

namespace {

// The save dialog and the writer of one export; the boxes of the protocol tool.
template <class Write>
void export_view(QWidget* parent, const SaveFilter& filter, const char* error_title,
                 std::string (*saved_text)(std::string_view), Write write) {
    // An empty result means the dialog was cancelled, and the export ends without a message.
    const auto path = prompts().save_file(parent, QString(), {{filter.name, filter.patterns}}, filter.suffix);
    parent->window()->activateWindow();
    if (!path) return;
    std::uint64_t cut = 0;  // workbook cells whose text was cut
    try {
        // The cursor object lives only inside the try block, so it is gone before either the error
        // or the success box opens, also when the writer throws.
        shell::BusyCursor busy;
        // A writer returning nothing cannot be assigned to `cut`, so the choice is made at compile
        // time. The PDF and HTML exports take this branch and leave the count at 0.
        if constexpr (std::is_void_v<std::invoke_result_t<Write&, const std::string&>>)
            write(to_std(*path));
        else
            cut = write(to_std(*path));
    } catch (const std::exception& e) {
        prompts().error(parent, QString::fromUtf8(error_title), QString::fromUtf8(e.what()));
        return;
    }
    prompts().info(parent, QString::fromUtf8(orva::pv::kSuccessTitle),
                   to_q(exports::with_cut_cells_notice(saved_text(to_std(*path)), cut)));
}

}  // namespace

// Checking m_shown for rows first also guards the dereferences in the lambda. The lambda returns
// the writer's count of cut cells, which export_view adds to the success text.
void ExcelProcessorPTApp::export_excel() {
    if (!shell::check_export_data(this, m_shown && !m_shown->rows.empty())) return;
    export_view(this, kExcelFilter, orva::pv::kExcelErrorTitle, orva::pv::protocol_xlsx_saved_text,
                [&](const std::string& p) { return write_protocol_workbook(p, *m_list, *m_shown); });
}

void ExcelProcessorPTApp::export_pdf() {
    if (!shell::check_export_data(this, m_shown && !m_shown->rows.empty())) return;
    // The braces hold a plain call without return, so the lambda yields void and no count is
    // reported.
    export_view(this, kPdfFilter, orva::pv::kPdfErrorTitle, orva::pv::protocol_pdf_saved_text,
                [&](const std::string& p) { write_protocol_pdf(p, *m_list, *m_shown); });
}

void ExcelProcessorPTApp::export_html() {
    if (!shell::check_export_data(this, m_shown && !m_shown->rows.empty())) return;
    // Like the other two, this writes the rows m_shown holds, with filters and removed rows
    // applied, and not the whole list.
    export_view(this, kHtmlFilter, orva::pv::kHtmlErrorTitle, orva::pv::protocol_html_saved_text,
                [&](const std::string& p) { write_protocol_html(p, *m_list, *m_shown); });
}

// The tool picks its file through its own dialog in load_file, in keeping with uses_universal_file
// being false.
ORVA_REGISTER_TOOL(ExcelProcessorPTApp, {.section = shell::ToolSection::Pharmacovigilance,
                                         .position = 2,
                                         .caption = "📋 Protocollo ADRs",
                                         .title = "Farmacovigilanza - Protocollo PT",
                                         .uses_universal_file = false})

}  // namespace orva::gui::pv
