/*
 * Builds the severity window and drives its cycle of loading, computing, showing and exporting.
 * load_path puts a table in m_table; process_data combines it with the texts of the fields and the
 * reactions in m_excluded, and display_table keeps the outcome in m_last and hands the model its
 * own copy of the cells and looks. Typing reaches process_data through the m_search_job timer,
 * while a load, a removal or a reset calls it directly. Double-clicks and exports work from
 * m_last, so they refer to the rows on screen and not to text still waiting for the timer.
 */
#include "app/pharmacovigilance/pv_severity.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <type_traits>

#include "app/pharmacovigilance/pv_table_model.h"
#include "app/pharmacovigilance/pv_window_parts.h"
#include "app/shell/busy_cursor.h"
#include "app/shell/suite_state.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "app/shell/window_fit.h"
#include "core/export/xlsx_writer.h"
#include "core/pharmacovigilance/severity_export.h"

namespace orva::gui::pv {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// Turns the plain strings of the core style into Qt colours for the model. The point size passes
// unchanged, and 0 there means the view keeps its own size.
RowLook look_of(orva::pv::SeverityTag tag) {
    const orva::pv::SeverityScreenStyle s = severity_screen_style(tag);
    return RowLook{QColor(QString::fromLatin1(s.background)), QColor(QString::fromLatin1(s.text)), s.bold,
                   s.point_size};
}

}  // namespace

// Builds the widgets from top to bottom and connects the signals last, so nothing set up here can
// reach a slot while m_model or m_view is still null. Every widget gets a Qt parent, which deletes
// it; the member pointers only refer to them.
ExcelProcessorApp::ExcelProcessorApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("severity_app"));
    host->setWindowTitle(QString::fromUtf8(orva::pv::kSeverityWindowTitle));
    shell::fit_to_screen(host, QSize(1400, 800));
    shell::fill_host(host, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* load = header_row(layout, QString::fromUtf8(orva::pv::kSeverityHeading),
                            QStringLiteral("Carica File Excel"), this);
    load->setObjectName(QStringLiteral("severity_load"));
    m_file_label = file_label(QString::fromUtf8(orva::pv::kNoFileLabel), this);
    m_file_label->setObjectName(QStringLiteral("severity_file_label"));
    layout->addWidget(m_file_label);

    auto* search = new QGroupBox(QStringLiteral("Ricerca ADR (min. 4 caratteri)"), this);
    auto* search_layout = new QVBoxLayout(search);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(bold_caption(QStringLiteral("Filtro Globale:"), search));
    m_global = new QLineEdit(search);
    m_global->setObjectName(QStringLiteral("severity_global"));
    row1->addWidget(m_global, 1);
    search_layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    // The index k ties together an entry, its colour and its place in SeverityFields::search.
    // Object names count from 1, so k = 0 gives severity_search_1.
    for (std::size_t k = 0; k < m_search.size(); ++k) {
        m_search[k] = new QLineEdit(search);
        m_search[k]->setObjectName(QStringLiteral("severity_search_%1").arg(k + 1));
        const QString colour = QString::fromLatin1(orva::pv::severity_field_colour(k));
        // The marker %1 stands twice in the sheet and one arg() fills both, so the text and the
        // border share the field's colour.
        m_search[k]->setStyleSheet(
            QStringLiteral("QLineEdit { background-color: #2b3e50; color: %1;"
                           " border: 1px solid %1; border-radius: 3px; padding: 2px 4px; }")
                .arg(colour));
        row2->addWidget(m_search[k], 1);
    }
    auto* reset = look_button(QStringLiteral("Resetta Ricerca"), QStringLiteral("solid-secondary"), search);
    reset->setObjectName(QStringLiteral("severity_reset"));
    row2->addWidget(reset);
    search_layout->addLayout(row2);
    auto* hint = new QLabel(QStringLiteral("* Doppio click su una riga per rimuoverla manualmente"), search);
    QFont hint_font = hint->font();
    hint_font.setItalic(true);
    hint_font.setPointSize(9);
    hint->setFont(hint_font);
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    search_layout->addWidget(hint);
    layout->addWidget(search);

    m_model = new PvTableModel(this);
    m_view = result_view(m_model, this);
    m_view->setObjectName(QStringLiteral("severity_table"));
    layout->addWidget(m_view, 1);

    const ExportButtons exports =
        export_box(layout, QStringLiteral("Esportazione Risultati"), QStringLiteral("severity"), this);

    // Single shot, so a burst of typing ends in one do_search: each start() on a running timer
    // begins the delay again.
    m_search_job.setSingleShot(true);
    m_search_job.setInterval(orva::pv::kSearchDelayMs);
    connect(&m_search_job, &QTimer::timeout, this, &ExcelProcessorApp::do_search);
    connect(load, &QPushButton::clicked, this, &ExcelProcessorApp::load_file);
    connect(reset, &QPushButton::clicked, this, &ExcelProcessorApp::reset_search);
    connect(exports.xlsx, &QPushButton::clicked, this, &ExcelProcessorApp::export_excel);
    connect(exports.pdf, &QPushButton::clicked, this, &ExcelProcessorApp::export_pdf);
    connect(exports.html, &QPushButton::clicked, this, &ExcelProcessorApp::export_html);
    // textChanged also fires when code changes the text, so the clear() calls in reset_search pass
    // through on_search_change too.
    connect(m_global, &QLineEdit::textChanged, this, &ExcelProcessorApp::on_search_change);
    for (auto* f : m_search) connect(f, &QLineEdit::textChanged, this, &ExcelProcessorApp::on_search_change);
    connect(m_view, &QTableView::doubleClicked, this, &ExcelProcessorApp::on_row_double_click);
}

// Reads the entries afresh on each call, so a result is built from the text present at that moment
// and not from the text that started the timer.
orva::pv::SeverityFields ExcelProcessorApp::fields() const {
    orva::pv::SeverityFields f;
    f.global = to_std(m_global->text());
    for (std::size_t k = 0; k < m_search.size(); ++k) f.search[k] = to_std(m_search[k]->text());
    return f;
}

void ExcelProcessorApp::load_file() {
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file Excel"),
                            {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx *.xls *.csv")}});
    // Done before the cancel check, so the window comes back to the front whether or not a file
    // was chosen.
    window()->activateWindow();
    if (!path) return;
    load_path(*path);
}

void ExcelProcessorApp::load_path(const QString& path) {
    // The label shows the chosen path even when the read fails; a cancel puts it back. A failed
    // read leaves no result, so the previous file's rows are neither shown nor exported under the
    // new name.
    const QString previous_label = m_file_label->text();
    m_file_label->setText(to_q(orva::pv::severity_file_label(to_std(path))));
    // Tells apart the two ways of getting no table: a failure sets this flag, a cancel leaves it
    // false.
    bool failed = false;
    // The reading callable captures nothing and touches no widget, because the read happens off
    // the GUI thread. The other two work on the window: one empties the result, one reports the
    // error.
    std::optional<reading::Table> read = shell::run_replacing_load<reading::Table>(
        this, path,
        [](const std::string& file, const reading::ReadOptions& options) {
            return orva::pv::read_severity_file(file, options);
        },
        [this, &failed] {
            failed = true;
            clear_result();
        },
        [this](const std::exception& e) {
            prompts().error(this, QString::fromUtf8(orva::pv::kErrorTitle),
                            to_q(orva::pv::read_error_text(e.what())));
            window()->activateWindow();
        });
    // After a cancel m_table and m_last are untouched, so the old label must return to match them.
    // After a failure the label keeps the new path over an empty view.
    if (!read) {
        if (!failed) m_file_label->setText(previous_label);
        return;
    }
    // Reactions removed earlier stay removed in the new file.
    m_table = std::move(read);
    // Filter texts already in the fields apply to the new file as well, since process_data reads
    // them itself.
    process_data();
}

// Stops the timer first, so no search runs later for data that is gone. With m_table empty,
// process_data and on_search_change return at once; with m_last empty, double-clicks do nothing
// and exports have no rows to write. m_excluded is kept for the next file.
void ExcelProcessorApp::clear_result() {
    m_search_job.stop();
    m_table.reset();
    m_last.reset();
    m_model->clear();
}

void ExcelProcessorApp::on_search_change() {
    // Text typed before a file is loaded needs no timer: the load picks it up through
    // process_data.
    if (!m_table) return;
    if (severity_search_changed(m_last_search, fields())) m_search_job.start();  // restarts a pending one
}

// The stop matters when this is called directly and not by the timer: a search still pending would
// otherwise repeat the same work.
void ExcelProcessorApp::do_search() {
    m_search_job.stop();
    refresh_keeping_focus(this, [this] { process_data(); });
}

// Starts from the loaded table each time, never from the previous result, so rows hidden by a
// filter or a removal can come back once that is lifted. When no result can be built the table
// itself stays loaded.
void ExcelProcessorApp::process_data() {
    if (!m_table) return;
    std::optional<orva::pv::SeverityResult> result = build_severity_result(*m_table, fields(), m_excluded);
    if (!result) {
        // Nothing of an earlier result stays on screen over a table without its totals.
        m_last.reset();
        m_model->clear();
        prompts().error(this, QString::fromUtf8(orva::pv::kErrorTitle),
                        QString::fromUtf8(orva::pv::kMissingTotalText));
        return;
    }
    display_table(std::move(*result));
}

// Stores the result before showing it and reads everything from the stored one. Model row i is
// m_last->rows[i], and on_row_double_click depends on that match, so the rows must not be
// reordered or skipped on the way to the model.
void ExcelProcessorApp::display_table(orva::pv::SeverityResult result) {
    m_last = std::move(result);
    const orva::pv::SeverityResult& r = *m_last;
    QStringList headings;
    std::vector<bool> centred;
    for (std::size_t c = 0; c < r.columns.size(); ++c) {
        headings << to_q(r.columns[c]);
        // Text columns go left and the others are centred: layout.text of {true, false} gives
        // centred of {false, true}.
        centred.push_back(!r.layout.text[c]);
    }
    // Cells as the table shows them, made once: the result is a few dozen rows.
    std::vector<QStringList> cells;
    for (const auto& row : r.rows) {
        QStringList texts;
        for (const auto& v : row.values) texts << to_q(orva::pv::shown_text(v));
        cells.push_back(std::move(texts));
    }
    std::vector<RowLook> looks;
    for (std::size_t i = 0; i < r.rows.size(); ++i) looks.push_back(look_of(r.tag(i)));
    // The two callables own their moved vectors, so the model stays valid when m_last is replaced
    // or reset. The row count comes from r.rows because cells is moved within this same argument
    // list, where the order of evaluation is not fixed.
    m_model->set_content(
        headings, centred, static_cast<int>(r.rows.size()),
        [cells = std::move(cells)](int row, int col) {
            // value() gives an empty string when a row holds fewer values than there are headings.
            // The row index is not checked here; the model asks only for rows below its count.
            return cells[static_cast<std::size_t>(row)].value(col);
        },
        [looks = std::move(looks)](int row) { return looks[static_cast<std::size_t>(row)]; });
    QHeaderView* header = m_view->horizontalHeader();
    header->setMinimumSectionSize(100);
    // Runs after set_content, because the header has these sections only once the model has its
    // columns. Text columns share the width left over by the others, which stay at 120 pixels.
    for (int c = 0; c < headings.size(); ++c) {
        const bool text = r.layout.text[static_cast<std::size_t>(c)];
        header->setSectionResizeMode(c, text ? QHeaderView::Stretch : QHeaderView::Fixed);
        header->resizeSection(c, text ? 300 : 120);
    }
    m_view->clearSelection();
    m_view->setCurrentIndex(QModelIndex());
}

void ExcelProcessorApp::on_row_double_click(const QModelIndex& index) {
    if (!m_last || !index.isValid()) return;
    // The view does not sort, so the clicked row number is also the index in the result. A row
    // without a removable reaction is ignored and no question is asked.
    const auto reaction = removable_reaction(*m_last, static_cast<std::size_t>(index.row()));
    if (!reaction) return;
    const bool yes = prompts().question(this, QString::fromUtf8(orva::pv::kRemoveReactionTitle),
                                        to_q(orva::pv::remove_reaction_question(*reaction)));
    window()->activateWindow();
    if (!yes) return;
    // The reaction stays out of every later result, including those of other files, until
    // reset_search empties the set.
    m_excluded.insert(*reaction);
    process_data();
}

// The removed reactions must be cleared before process_data runs, or they would still be missing
// from the rebuilt result. The rebuild happens at once, without the search delay; with no table
// loaded only the inputs are emptied.
void ExcelProcessorApp::reset_search() {
    m_global->clear();
    for (auto* f : m_search) f->clear();
    m_excluded.clear();
    if (m_table) process_data();
}

namespace {

// The common road of the three exports: the empty check, the save dialog, the writer, the boxes.
template <class Write>
void export_result(QWidget* parent, const std::optional<orva::pv::SeverityResult>& shown,
                   const QString& title, const SaveFilter& filter, const char* kind, Write write) {
    // A missing result and a result without rows count alike as nothing to export, and the save
    // dialog then never opens.
    if (!shell::check_export_data(parent, shown && !shown->rows.empty())) return;
    const auto path = prompts().save_file(parent, title, {{filter.name, filter.patterns}}, filter.suffix);
    parent->window()->activateWindow();
    if (!path) return;
    std::uint64_t cut = 0;  // workbook cells whose text was cut
    try {
        // Lives only inside the try block, so the normal cursor is back before either message box
        // opens, also when the writer throws.
        shell::BusyCursor busy;
        // Chosen at compile time, since a void result could not be assigned to cut. A writer that
        // returns nothing leaves cut at 0, and one that returns a count has it passed on to the
        // closing message.
        if constexpr (std::is_void_v<
                          std::invoke_result_t<Write&, const std::string&, const orva::pv::SeverityResult&>>)
            write(to_std(*path), *shown);
        else
            cut = write(to_std(*path), *shown);
    } catch (const std::exception& e) {
        prompts().error(parent, QString::fromUtf8(orva::pv::kErrorTitle),
                        to_q(orva::pv::severity_export_error_text(kind, e.what())));
        return;
    }
    prompts().info(parent, QString::fromUtf8(orva::pv::kSuccessTitle),
                   to_q(exports::with_cut_cells_notice(orva::pv::severity_saved_text(to_std(*path)), cut)));
}

}  // namespace

// Like the other two exports, it differs only in title, filter, writer and the format name used in
// the error text.
void ExcelProcessorApp::export_excel() {
    export_result(this, m_last, QStringLiteral("Salva come Excel"), kExcelFilter, "Excel",
                  orva::pv::write_severity_workbook);
}

void ExcelProcessorApp::export_pdf() {
    export_result(this, m_last, QStringLiteral("Salva come PDF"), kPdfFilter, "PDF",
                  orva::pv::write_severity_pdf);
}

void ExcelProcessorApp::export_html() {
    export_result(this, m_last, QStringLiteral("Salva come HTML"), kHtmlFilter, "HTML",
                  orva::pv::write_severity_html);
}

ORVA_REGISTER_TOOL(ExcelProcessorApp, {.section = shell::ToolSection::Pharmacovigilance,
                                       .position = 1,
                                       .caption = "🛡 Analisi gravità e PT",
                                       .title = "Farmacovigilanza - Gravità e PT",
                                       .uses_universal_file = false})

}  // namespace orva::gui::pv
