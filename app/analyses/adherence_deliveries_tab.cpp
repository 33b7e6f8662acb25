/*
 * Computes adherence from the deliveries of one workbook and shows a table of units, a summary and
 * a table of rejected deliveries. The owner hands over a path with set_source, which reads
 * nothing; compute turns the widgets into options, loads off the GUI thread, stores the result and
 * has show_result fill the view. export_workbook writes that stored result without computing
 * again. m_source and m_result belong together, so a new source drops the old result. Changing an
 * option does not start a computation: the figures shown and exported stay those of the last
 * successful one.
 */
#include "app/analyses/adherence_deliveries_tab.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <array>
#include <exception>

#include "app/shell/message_dialogs.h"
#include "app/shell/prompts.h"
#include "app/shell/suite_state.h"
#include "app/shell/tool_window.h"
#include "core/analyses/adherence.h"
#include "core/analyses/page_export_messages.h"

namespace orva::gui::analyses {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// Rows of texts core made, shown as they are; a million rows cost one pointer per visible cell.
template <std::size_t N>
class TextRowsModel : public QAbstractTableModel {
public:
    // The header array is copied, but its elements are pointers, so the texts must outlive the
    // model. N gives headers and rows the same width, which lets data() index a row by any column
    // that columnCount() reports.
    TextRowsModel(const std::array<const char*, N>& headers, QObject* parent)
        : QAbstractTableModel(parent), m_headers(headers) {}

    // The reset pair tells the attached views to forget their indexes, selection and row count.
    // Replacing the rows without it would leave them asking for rows that may no longer exist. The
    // rows are taken by value and moved, so a temporary list is not copied.
    void set_rows(std::vector<std::array<std::string, N>> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    // A valid parent means a cell, and cells of a flat table have no children, so Qt expects 0 for
    // it.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(N); }
    QVariant data(const QModelIndex& index, int role) const override {
        // Views also ask for fonts, colours, alignment and more; an empty QVariant leaves those at
        // their defaults. A text is converted when it is asked for, not when the rows are set.
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return to_q(m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal)
            return QString::fromUtf8(m_headers[static_cast<std::size_t>(section)]);
        // Rows are numbered from 1 for the reader: section 0 shows 1.
        return section + 1;
    }

private:
    std::array<const char*, N> m_headers;
    std::vector<std::array<std::string, N>> m_rows;
};

using UnitsModel = TextRowsModel<orva::analyses::kDeliveryUnitHeaders.size()>;
using RejectedModel = TextRowsModel<orva::analyses::kDeliveryRejectedHeaders.size()>;

// The view does not take ownership of the model, so the caller must give the model a parent that
// lives at least as long as the view.
QTableView* text_table(QAbstractTableModel* model, const char* name, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// Passes the calendar day alone, with no time of day or time zone that could shift it: 05/03/2024
// becomes (2024, 3, 5).
reading::Millis from_qdate(const QDate& d) {
    return reading::millis_from_civil(d.year(), d.month(), d.day());
}

// Starts at today's date and disabled, to match its check box, which starts unticked. The
// constructor connects the two.
QDateEdit* date_edit(const char* name, QWidget* parent) {
    auto* edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    edit->setEnabled(false);
    return edit;
}

}  // namespace

// Builds the tab from top to bottom: the note, the options with their buttons, the source line,
// then a splitter with the results over the rejected deliveries. Nothing is read until compute
// runs.
AdherenceDeliveriesTab::AdherenceDeliveriesTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adherence_deliveries_tab"));
    auto* layout = new QVBoxLayout(this);

    auto* note = new QLabel(QString::fromUtf8(orva::analyses::kDeliveryDoseBasedNote), this);
    note->setObjectName(QStringLiteral("adherence_deliveries_note"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* options = new QHBoxLayout;
    auto* form = new QFormLayout;
    m_follow_up = new QSpinBox(this);
    m_follow_up->setObjectName(QStringLiteral("adherence_deliveries_follow_up"));
    // The range must be set before the value: a QSpinBox starts with 0 to 99 and would cut a
    // larger default to 99. The lower limit of 1 keeps a follow-up of zero days out of the
    // options.
    m_follow_up->setRange(1, orva::analyses::kDeliveryFollowUpMax);
    m_follow_up->setValue(orva::analyses::kDeliveryFollowUpDefault);
    m_follow_up->setSuffix(QStringLiteral(" giorni"));
    m_follow_up->setMaximumWidth(140);
    form->addRow(QStringLiteral("Follow-up:"), m_follow_up);

    auto* start_row = new QHBoxLayout;
    m_use_start = new QCheckBox(QStringLiteral("Dal"), this);
    m_use_start->setObjectName(QStringLiteral("adherence_deliveries_use_start"));
    m_use_start->setToolTip(QStringLiteral(
        "Senza data ogni unità parte dalla sua prima erogazione; con una data, le erogazioni precedenti "
        "sono escluse e la finestra parte dalla prima erogazione da quel giorno."));
    m_start = date_edit("adherence_deliveries_start", this);
    start_row->addWidget(m_use_start);
    start_row->addWidget(m_start);
    form->addRow(QStringLiteral("Inizio:"), start_row);

    auto* end_row = new QHBoxLayout;
    m_use_end = new QCheckBox(QStringLiteral("Al"), this);
    m_use_end->setObjectName(QStringLiteral("adherence_deliveries_use_end"));
    m_use_end->setToolTip(QStringLiteral(
        "L'ultimo giorno coperto dall'estrazione: le erogazioni successive sono escluse e la finestra di "
        "un'unità termina alla chiusura, se viene prima."));
    m_end = date_edit("adherence_deliveries_end", this);
    end_row->addWidget(m_use_end);
    end_row->addWidget(m_end);
    form->addRow(QStringLiteral("Chiusura dati:"), end_row);

    m_pool = new QCheckBox(QStringLiteral("Farmaci del codice insieme (solo se intercambiabili)"), this);
    m_pool->setObjectName(QStringLiteral("adherence_deliveries_pool"));
    form->addRow(QStringLiteral("Unità:"), m_pool);
    options->addLayout(form);

    auto* buttons = new QVBoxLayout;
    auto* compute = shell::named_button(QStringLiteral("▶ Calcola dalle erogazioni"),
                                        "adherence_deliveries_compute", this);
    auto* save = shell::named_button(QStringLiteral("💾 Esporta Excel"), "adherence_deliveries_export", this);
    buttons->addWidget(compute);
    buttons->addWidget(save);
    buttons->addStretch(1);
    options->addLayout(buttons);
    options->addStretch(1);
    layout->addLayout(options);

    m_source_label = new QLabel(QStringLiteral("Nessun file caricato"), this);
    m_source_label->setObjectName(QStringLiteral("adherence_deliveries_source"));
    m_source_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_source_label);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    auto* top_layout = new QHBoxLayout(top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    // The models belong to the tab and are reached again through the view's model(). set_source
    // and show_result cast that pointer statically, so the type created here and the type in those
    // casts must change together.
    m_units = text_table(new UnitsModel(orva::analyses::kDeliveryUnitHeaders, this),
                         "adherence_deliveries_units", top);
    // Table and summary share the width three to one, within the summary's limits of 220 and 320
    // pixels. In a row 2000 pixels wide, its quarter of 500 is cut to 320 and the table gets the
    // rest.
    top_layout->addWidget(m_units, 3);
    m_summary = new QLabel(QStringLiteral("..."), top);
    m_summary->setObjectName(QStringLiteral("adherence_deliveries_summary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setMinimumWidth(220);
    m_summary->setMaximumWidth(320);
    top_layout->addWidget(m_summary, 1);
    split->addWidget(top);

    auto* bottom = new QWidget(split);
    auto* bottom_layout = new QVBoxLayout(bottom);
    bottom_layout->setContentsMargins(0, 0, 0, 0);
    m_rejected_label = new QLabel(QStringLiteral("Erogazioni scartate: 0"), bottom);
    m_rejected_label->setObjectName(QStringLiteral("adherence_deliveries_rejected_count"));
    bottom_layout->addWidget(m_rejected_label);
    m_rejected = text_table(new RejectedModel(orva::analyses::kDeliveryRejectedHeaders, this),
                            "adherence_deliveries_rejected", bottom);
    bottom_layout->addWidget(m_rejected);
    split->addWidget(bottom);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // The checked state is passed straight to setEnabled, so a date can be edited just while its
    // box is ticked.
    connect(m_use_start, &QCheckBox::toggled, m_start, &QWidget::setEnabled);
    connect(m_use_end, &QCheckBox::toggled, m_end, &QWidget::setEnabled);
    connect(compute, &QPushButton::clicked, this, &AdherenceDeliveriesTab::compute);
    connect(save, &QPushButton::clicked, this, &AdherenceDeliveriesTab::export_workbook);
}

// Takes the path without opening the file. The options keep their values, so the next computation
// applies them to the new file.
void AdherenceDeliveriesTab::set_source(const QString& path) {
    m_source = path;
    m_source_label->setText(QStringLiteral("File: %1").arg(QFileInfo(path).fileName()));
    // Figures of the previous file are never shown beside the new file's name.
    m_result.reset();
    // Tables and labels go back to the state the constructor gives them; resetting m_result alone
    // would leave the old rows visible.
    static_cast<UnitsModel*>(m_units->model())->set_rows({});
    static_cast<RejectedModel*>(m_rejected->model())->set_rows({});
    m_summary->setText(QStringLiteral("..."));
    m_rejected_label->setText(QStringLiteral("Erogazioni scartate: 0"));
}

// An unticked box leaves its date unset in the options. The disabled editor still holds a date,
// today's at first, and that date must not become a limit.
orva::analyses::DeliveryOptions AdherenceDeliveriesTab::options() const {
    orva::analyses::DeliveryOptions o;
    o.follow_up = m_follow_up->value();
    if (m_use_start->isChecked()) o.start = from_qdate(m_start->date());
    if (m_use_end->isChecked()) o.end = from_qdate(m_end->date());
    o.pool = m_pool->isChecked();
    return o;
}

void AdherenceDeliveriesTab::compute() {
    if (m_source.isEmpty()) {
        prompts().warning(this, QStringLiteral("Attenzione"), QStringLiteral("Nessun file caricato."));
        return;
    }
    // The widgets are read here, on the GUI thread, and the lambda below takes its own copy of the
    // options, so the load does not touch any widget.
    const orva::analyses::DeliveryOptions o = options();
    // Compared when both dates are given. Equal dates pass: from 01/03 to 01/03 is accepted, from
    // 02/03 to 01/03 is refused.
    if (o.start && o.end && *o.end < *o.start) {
        prompts().warning(this, QStringLiteral("Attenzione"),
                          QStringLiteral("La data di chiusura viene prima della data di inizio."));
        return;
    }
    try {
        std::optional<orva::analyses::DeliveryLoad> loaded =
            shell::run_workbook_load<orva::analyses::DeliveryLoad>(
                this, m_source, [o](const std::string& file, const reading::ReadOptions& read) {
                    return load_adherence_from_deliveries(file, o, read);
                });
        // After a cancel the earlier figures stay. They belong to the same file, because
        // set_source clears them when the file changes.
        if (!loaded) return;
        if (!loaded->result) {
            const common::UserMessage box = delivery_missing_message(*loaded);
            prompts().error(this, to_q(box.title), to_q(box.text));
            return;
        }
        // The one place where a new result is stored, after the cancel and the missing columns
        // have been ruled out. An exception thrown before it leaves the old result in place.
        m_result = std::move(loaded->result);
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(orva::analyses::kAdherenceErrorTitle),
                        to_q(orva::analyses::adherence_error_text(e.what())));
        return;
    }
    show_result();
    // The warnings come after the tables are filled, one box each, so the figures they refer to
    // are already on the tab.
    for (const common::UserMessage& m : delivery_warnings(*m_result)) shell::show_message(this, m);
}

// Requires m_result to be set; compute calls it right after storing one, and there is no check
// here.
void AdherenceDeliveriesTab::show_result() {
    static_cast<UnitsModel*>(m_units->model())->set_rows(delivery_unit_texts(*m_result));
    static_cast<RejectedModel*>(m_rejected->model())->set_rows(delivery_rejected_texts(*m_result));
    // Column widths are measured from the cell texts, so this has to follow set_rows.
    m_units->resizeColumnsToContents();
    m_summary->setText(to_q(delivery_summary_text(*m_result)));
    m_rejected_label->setText(QStringLiteral("Erogazioni scartate: %1").arg(m_result->rejected.size()));
}

void AdherenceDeliveriesTab::export_workbook() {
    if (!m_result) {
        prompts().warning(this, QString::fromUtf8(orva::analyses::kNothingToExportTitle),
                          QString::fromUtf8(orva::analyses::kNoPageDataText));
        return;
    }
    const auto path = prompts().save_file(this, QStringLiteral("Esporta Aderenza dalle erogazioni"),
                                          {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")}},
                                          QStringLiteral("xlsx"));
    // Before the check on the path, so that the window returns to the front after a cancel as
    // well.
    window()->activateWindow();
    if (!path) return;
    try {
        // A million deliveries make a large workbook: written off the GUI thread.
        if (!shell::run_workbook_write(this, *path, [this](const std::string& file, common::ProgressState&) {
                // Runs off the GUI thread and reads m_result through `this`, so the result must
                // stay unchanged until the write ends. When the call around it returns false, the
                // export stops without offering to open a file.
                write_delivery_workbook(file, *m_result);
            }))
            return;
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(orva::analyses::kAdherenceXlsxErrorTitle),
                        to_q(orva::analyses::adherence_xlsx_error_text(e.what())));
        return;
    }
    // The file is complete at this point; an error text returned here concerns opening it.
    if (const auto error =
            shell::offer_to_open(this, QString::fromUtf8(orva::analyses::kAdherenceSavedTitle),
                                 to_q(orva::analyses::adherence_saved_question(to_std(*path))), *path))
        prompts().error(this, QStringLiteral("Errore"), *error);
    window()->activateWindow();
}

}  // namespace orva::gui::analyses
