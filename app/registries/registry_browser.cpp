/*
 * Turns clicks, typing and pointer moves into calls on core's filterable table, then redraws from
 * what that table reports. The filters, the sort and the rows live in the table; this class keeps
 * just what it needs for display, such as the chips, column names and hovered cell last shown.
 * Operations that change the table end in refresh, which updates the status, chips, rows, sort
 * arrow and widths in that order. Typing takes a slower path through a timer, and a reset flag
 * stops the widgets' own signals from starting a pass while the filters are being cleared.
 */
#include "app/registries/registry_browser.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "app/registries/link_label.h"
#include "app/registries/registry_table_view.h"
#include "app/shell/flow_layout.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_window.h"

namespace orva::gui::registries {

using orva::registries::Filter;
using orva::registries::FilterType;
using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// A string_view need not end in a zero byte, so the length is passed explicitly.
QString from_view(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// `status` is moved into its member before the body runs, so the body must call m_status_text and
// not the parameter.
RegistryBrowser::RegistryBrowser(QWidget* tool, orva::registries::FilterableTable& view,
                                 std::function<std::string()> status, const Options& options)
    : QObject(tool), m_tool(tool), m_view(view), m_status_text(std::move(status)), m_tooltip(tool) {
    // Filtri e Ricerca
    m_search_frame = new QGroupBox(QStringLiteral("Filtri e Ricerca"), tool);
    m_search_frame->setObjectName(QStringLiteral("registry_search_frame"));
    auto* search_row = new QHBoxLayout(m_search_frame);
    search_row->addWidget(new QLabel(QStringLiteral("Origine:"), m_search_frame));
    m_origin = new QComboBox(m_search_frame);
    m_origin->setObjectName(QStringLiteral("registry_origin"));
    m_origin->setEditable(false);
    m_origin->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_origin->setMinimumContentsLength(options.origin_chars);
    search_row->addWidget(m_origin);
    search_row->addSpacing(12);
    search_row->addWidget(new QLabel(QStringLiteral("Filtro Globale:"), m_search_frame));
    m_search = new QLineEdit(m_search_frame);
    m_search->setObjectName(QStringLiteral("registry_search"));
    search_row->addWidget(m_search, 1);
    m_reset = new QPushButton(QStringLiteral("Resetta Tutto"), m_search_frame);
    m_reset->setObjectName(QStringLiteral("registry_reset"));
    search_row->addWidget(m_reset);
    set_origin_entries(options.origin_entries);

    // Filtri Attivi
    m_chips_frame = new QGroupBox(QStringLiteral("Filtri Attivi"), tool);
    m_chips_frame->setObjectName(QStringLiteral("registry_chips_frame"));
    auto* chips_row = new QHBoxLayout(m_chips_frame);
    m_chip_row = new QWidget(m_chips_frame);
    m_chip_row->setObjectName(QStringLiteral("registry_chip_row"));
    // The chips wrap onto further lines: however many there are, the window keeps its width.
    new shell::FlowLayout(m_chip_row, 6);
    chips_row->addWidget(m_chip_row, 1);
    m_status = new QLabel(to_q(m_status_text()), m_chips_frame);
    m_status->setObjectName(QStringLiteral("registry_status"));
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    chips_row->addWidget(m_status);

    // The table: shown from the first display on.
    m_table = new RegistryTableView(tool);
    m_table->setObjectName(QStringLiteral("registry_table"));
    m_model = new RegistryTableModel(m_view, this);
    m_table->setModel(m_model);
    // Stays hidden until refresh finds that the view has something to display.
    m_table->hide();

    // Single shot, so one pause in the typing gives one search pass.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSearchDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &RegistryBrowser::do_search);
    connect(m_search, &QLineEdit::textChanged, this, &RegistryBrowser::on_search_change);
    // Qt emits `activated` for a choice by the user and not for setCurrentIndex, so the index
    // changes made in code start no filter pass.
    connect(m_origin, &QComboBox::activated, this,
            [this](int index) { on_origin_selected(m_origin->itemText(index)); });
    connect(m_reset, &QPushButton::clicked, this, &RegistryBrowser::clear_filters);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &RegistryBrowser::on_header_click);
    connect(m_table, &RegistryTableView::pointer_moved, this, &RegistryBrowser::on_table_motion);
    connect(m_table, &RegistryTableView::pointer_left, this, [this] { m_tooltip.hide_tip(); });
    connect(m_table, &RegistryTableView::right_pressed, this, &RegistryBrowser::on_right_click);
    connect(m_table, &RegistryTableView::left_released, this, &RegistryBrowser::on_left_click);
}

// The selection is carried over by its text, since its index can differ in the new list. With "B"
// selected, a change from A, B to A, C finds no match: the index becomes -1 and "B" appears as the
// placeholder. The signals are blocked because clearing and refilling can move the index along the
// way.
void RegistryBrowser::set_origin_entries(const QStringList& entries) {
    const QString current = to_q(m_view.origin());
    const QSignalBlocker block(m_origin);
    m_origin->clear();
    m_origin->addItems(entries);
    const int index = m_origin->findText(current);
    m_origin->setCurrentIndex(index);
    // A selection that is no longer an entry (or a drop-down without entries) is still shown.
    m_origin->setPlaceholderText(index < 0 ? current : QString());
}

// The view gets the new text at once and just the filter pass waits. A pass started by something
// else in the meantime, such as an origin choice, therefore already uses it. With changes at 0,
// 200 and 400 ms, the timer fires once, at 750 ms.
void RegistryBrowser::on_search_change(const QString& text) {
    m_view.set_search_text(to_std(text));
    if (m_resetting) return;
    m_timer.start();  // restarts a pending search
}

void RegistryBrowser::do_search() {
    // Stops a pending search when this is called directly, so the same pass does not run again
    // from the timer.
    m_timer.stop();
    // The user goes on typing where they were: the focus and the insertion point come back.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    auto* entry = qobject_cast<QLineEdit*>(focused.data());
    // The position is read before the focus moves away; -1 marks a focused widget that is not a
    // line edit. The QPointer becomes null if the pass destroys the widget, and the focus then
    // stays on the tool.
    const int cursor = entry ? entry->cursorPosition() : -1;
    m_tool->setFocus(Qt::OtherFocusReason);
    apply_all_filters();
    if (focused) {
        focused->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(focused.data()); e && cursor >= 0)
            e->setCursorPosition(cursor);
    }
}

void RegistryBrowser::on_origin_selected(const QString& entry) {
    m_view.set_origin(to_std(entry));
    // A real entry is selected now, so the placeholder kept for a vanished one is dropped.
    m_origin->setPlaceholderText(QString());
    apply_all_filters();
}

void RegistryBrowser::apply_all_filters() {
    if (m_resetting) return;
    m_view.apply_all_filters();
    refresh();
}

// Adding, removing and editing a filter go straight to refresh without apply_all_filters, so they
// rely on the view to bring its displayed rows up to date.
void RegistryBrowser::add_filter(Filter filter) {
    m_view.add_filter(std::move(filter));
    refresh();
}

void RegistryBrowser::remove_filter(int index) {
    // A negative index becomes the list's size, one past the last filter. With three filters, -1
    // is passed as 3, which matches none of them, where a plain cast would give a huge number.
    m_view.remove_filter(index < 0 ? m_view.filters().size() : static_cast<std::size_t>(index));
    refresh();
}

void RegistryBrowser::edit_filter(int index) {
    // The index is checked before the prompt opens because the filter's current value is read to
    // fill the prompt.
    if (index < 0 || static_cast<std::size_t>(index) >= m_view.filters().size()) return;
    const auto answer =
        prompts().text_input(m_tool, QStringLiteral("Modifica Filtro"), to_q(m_view.rules().edit_prompt),
                             to_q(m_view.filters()[static_cast<std::size_t>(index)].value));
    m_tool->window()->activateWindow();
    // No answer means the dialog was cancelled and the filter stays as it was. An empty text is
    // still an answer and goes on to the view.
    if (!answer) return;
    m_view.edit_filter(static_cast<std::size_t>(index), to_std(*answer));
    refresh();
}

void RegistryBrowser::clear_filters() {
    // The entry's own change signal must not schedule a search, nor a pass run halfway.
    m_resetting = true;
    m_timer.stop();
    // This still reaches on_search_change, which stores the empty text in the view, but the flag
    // makes it return before the timer starts.
    m_search->clear();
    // When the entry for all origins is not in the list, its text is shown as the placeholder, so
    // the drop-down reads the same in both cases.
    const int all = m_origin->findText(QString::fromUtf8(orva::registries::kAllOrigins));
    m_origin->setCurrentIndex(all);
    m_origin->setPlaceholderText(all < 0 ? QString::fromUtf8(orva::registries::kAllOrigins) : QString());
    m_resetting = false;
    m_view.clear_filters();  // empties core's search, origin and list, sets the sort, one pass
    refresh();
}

void RegistryBrowser::on_header_click(int section) {
    if (!m_view.has_displayed() || section < 0 || static_cast<std::size_t>(section) >= m_view.column_count())
        return;
    // The view is given the column's name, not its position; refresh also finds the sort column by
    // name.
    m_view.on_header_click(m_view.combined().name(static_cast<std::size_t>(section)));
    refresh();
}

// The row is selected before the view is asked for a menu, so a right click selects it even where
// the cell offers none.
void RegistryBrowser::on_right_click(int row, int column, QPoint global_position) {
    if (row < 0 || column < 0) return;
    m_table->selectRow(row);
    const auto menu = m_view.cell_menu(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
    if (!menu) return;
    // One menu is open at a time. A menu deletes itself on closing, and the QPointer then turns
    // null, so m_menu does not dangle.
    if (m_menu) m_menu->close();
    auto* popup = new QMenu(m_tool);
    popup->setObjectName(QStringLiteral("registry_cell_menu"));
    popup->setTearOffEnabled(false);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once and the actions fire later, when `menu` is gone, so the lambdas need
    // their own copies of both filters.
    const Filter exact = menu->exact, text = menu->text;
    connect(popup->addAction(to_q(menu->exact_entry)), &QAction::triggered, this,
            [this, exact] { add_filter(exact); });
    connect(popup->addAction(to_q(menu->text_entry)), &QAction::triggered, this,
            [this, text] { add_filter(text); });
    m_menu = popup;
    popup->popup(global_position);
}

void RegistryBrowser::on_left_click(int row, int column) {
    if (row < 0 || column < 0) return;
    // Cells without a link give no address, and the click then does nothing more.
    if (const auto address =
            m_view.link_target(static_cast<std::size_t>(row), static_cast<std::size_t>(column)))
        open_link(*address);
}

// The addresses come from table cells, so just http and https go to the desktop layer. An address
// that cannot be parsed shows Qt's own message, while a valid one with another scheme, such as
// ftp, shows "indirizzo non valido". QUrl stores the scheme in lower case, so "HTTP" passes as
// well.
void RegistryBrowser::open_link(const std::string& address) {
    const QUrl url(to_q(address), QUrl::TolerantMode);
    std::optional<QString> error;
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        error = url.isValid() ? QStringLiteral("indirizzo non valido") : url.errorString();
    else
        error = shell::suite_state().desktop().open_url(url);
    if (error)
        prompts().error(m_tool, QStringLiteral("Errore"),
                        QStringLiteral("Impossibile aprire il link:\n%1").arg(*error));
}

// Called for pointer moves over the table; a negative row or column means the pointer is on no
// cell. The last cell is remembered so that moving within it does not hide and show the tip again.
// An empty cell is remembered too, though it gets no tip.
void RegistryBrowser::on_table_motion(int row, int column, QPoint global_position) {
    if (row < 0 || column < 0) {
        m_table->viewport()->unsetCursor();
        m_last_row = m_last_column = -1;
        m_tooltip.hide_tip();
        return;
    }
    if (m_view.is_link_column(static_cast<std::size_t>(column)))
        m_table->viewport()->setCursor(Qt::PointingHandCursor);
    else
        m_table->viewport()->unsetCursor();
    if (row == m_last_row && column == m_last_column) return;
    m_last_row = row;
    m_last_column = column;
    m_tooltip.hide_tip();
    const QString text =
        from_view(m_view.cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
    if (!text.isEmpty()) m_tooltip.show_tip(text, global_position.x(), global_position.y());
}

void RegistryBrowser::rebuild_chips() {
    // Skips the rebuild when nothing visible has changed. m_chips_built is needed because, before
    // the first build, an empty list with no placeholder would look already shown.
    if (m_chips_built && m_shown_chips == m_view.chips() && m_shown_placeholder == m_view.chip_placeholder())
        return;
    m_chips_built = true;
    m_shown_chips = m_view.chips();
    m_shown_placeholder = m_view.chip_placeholder();

    QLayout* layout = m_chip_row->layout();
    // The chip that was clicked may be the one being replaced, still inside its own event.
    shell::clear_layout_later(layout);
    if (m_shown_placeholder) {
        auto* placeholder = new QLabel(to_q(*m_shown_placeholder), m_chip_row);
        placeholder->setObjectName(QStringLiteral("registry_chip_placeholder"));
        QFont f = placeholder->font();
        f.setItalic(true);
        f.setPointSizeF(f.pointSizeF() * 0.9);
        placeholder->setFont(f);
        shell::theme::set_colour_role(placeholder, orva::shell::ColourRole::Secondary);
        layout->addWidget(placeholder);
    }
    const QString info = shell::theme::colour_name(orva::shell::ColourRole::Info);
    for (std::size_t i = 0; i < m_shown_chips.size(); ++i) {
        auto* chip = new QFrame(m_chip_row);
        chip->setObjectName(QStringLiteral("registry_chip"));
        chip->setStyleSheet(
            QStringLiteral("QFrame#registry_chip { background-color: %1; border-radius: 3px; }"
                           " QFrame#registry_chip QLabel, QFrame#registry_chip QToolButton"
                           " { color: %2; background: transparent; border: none; }")
                .arg(info, QString::fromLatin1(shell::theme::kSidebar)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(6, 1, 2, 1);
        row->setSpacing(2);
        // A long value shows shortened; the whole filter is the chip's tooltip.
        const std::vector<std::string>& shorts = m_view.short_chips();
        // The short texts may be fewer than the filters; a chip without one shows its full text.
        auto* label = new LinkLabel(to_q(i < shorts.size() ? shorts[i] : m_shown_chips[i]), chip, false);
        label->setObjectName(QStringLiteral("registry_chip_label"));
        chip->setToolTip(to_q(m_shown_chips[i]));
        auto* close = new QToolButton(chip);
        close->setObjectName(QStringLiteral("registry_chip_remove"));
        close->setText(QStringLiteral("✕"));
        close->setCursor(Qt::PointingHandCursor);
        close->setAutoRaise(true);
        row->addWidget(label);
        row->addWidget(close);
        // Each chip carries its position in the filter list at build time, so the chips must be
        // rebuilt when the list changes. After chip 1 of A, B, C is removed, the rebuild gives C
        // the index 1; its old index 2 would be past the end.
        const int index = static_cast<int>(i);
        connect(label, &LinkLabel::clicked, this, [this, index] { edit_filter(index); });
        connect(close, &QToolButton::clicked, this, [this, index] { remove_filter(index); });
        layout->addWidget(chip);
    }
}

void RegistryBrowser::refresh() {
    // The hook runs first because the model's refresh below may ask for row colours that depend on
    // it.
    if (m_before_refresh) m_before_refresh();
    m_status->setText(to_q(m_status_text()));
    // Until a chip or a placeholder appears there is nothing to build. After the first build the
    // check is made on every refresh, so that removing the last filter also clears its chip. This
    // comes before the return below because filters can exist while no table is displayed.
    if (!m_view.chips().empty() || m_view.chip_placeholder() || m_chips_built) rebuild_chips();
    if (!m_view.has_displayed()) return;

    m_tooltip.hide_tip();
    // Forgetting the hovered cell lets the tip appear again at the same row and column, whose text
    // may be different now.
    m_last_row = m_last_column = -1;
    m_model->refresh();
    m_table->show();
    // The sort column carries the header's own indicator (the arrow core's header text ends in).
    QHeaderView* header = m_table->horizontalHeader();
    // Stays -1 when the view has no sort column or its name is not among the columns, and the
    // arrow is then hidden. If a name occurs twice, the first column gets the arrow.
    int sorted = -1;
    if (const auto& column = m_view.sort_column())
        for (std::size_t c = 0; c < m_view.column_count() && sorted < 0; ++c)
            if (m_view.combined().name(c) == *column) sorted = static_cast<int>(c);
    header->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0)
        header->setSortIndicator(sorted, m_view.sort_ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    std::vector<std::string> columns = m_view.combined().names();
    // Widths are set again just when the names or their order change, so widths adjusted since
    // then survive a filter or a sort. The model must be refreshed before this, because the header
    // needs its sections before they can be resized.
    if (columns != m_shown_columns) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            m_table->horizontalHeader()->resizeSection(static_cast<int>(c), m_view.column_width(c));
        m_shown_columns = std::move(columns);
    }
}

}  // namespace orva::gui::registries
