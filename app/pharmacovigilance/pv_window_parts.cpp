/*
 * Builds the widgets shared by the pharmacovigilance windows and refreshes a window without
 * disturbing typing. Each builder gives its widgets a Qt parent, so callers may keep the returned
 * pointers but must not delete them.
 */
#include "app/pharmacovigilance/pv_window_parts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/pharmacovigilance/pv_table_model.h"
#include "app/shell/theme.h"

namespace orva::gui::pv {

QPushButton* header_row(QBoxLayout* layout, const QString& heading, const QString& button, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(heading, parent);
    title->setFont(QFont(QStringLiteral("Helvetica"), 18, QFont::Bold));
    row->addWidget(title);
    // The stretch takes all spare width, which pushes the button to the right edge.
    row->addStretch(1);
    auto* load = look_button(button, QStringLiteral("solid-primary"), parent);
    row->addWidget(load);
    layout->addLayout(row);
    return load;
}

QLabel* file_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setItalic(true);
    font.setPointSize(10);
    label->setFont(font);
    // Lets the user select the shown text with the mouse and copy it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* bold_caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* look_button(const QString& text, const QString& look, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    shell::theme::set_look(b, look);
    return b;
}

QTableView* result_view(PvTableModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->verticalHeader()->hide();
    view->setAlternatingRowColors(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // With editing off, a double-click opens no editor and is left to the window's doubleClicked
    // handler.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A bar that is always there keeps the visible width constant, so stretched columns do not
    // shift when the number of rows changes.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long text stays on one line and may be cut short; the model returns the full text as the
    // tooltip.
    view->setWordWrap(false);
    view->setStyleSheet(
        QStringLiteral("QTableView { background-color: #2b3e50; color: #ebebeb; gridline-color: #3d566e; }"
                       " QHeaderView::section { background-color: #34495e; color: #ebebeb;"
                       " padding: 2px; border: 1px solid #2b3e50; }"));
    view->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    // A selected row would turn every heading bold, and the wider bold text no longer fits its
    // fixed column: the headings keep their look whatever is selected.
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

// The prefix keeps object names distinct between windows: "severity" gives severity_export_xlsx,
// severity_export_pdf and severity_export_html.
ExportButtons export_box(QBoxLayout* layout, const QString& title, const QString& prefix, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(box);
    ExportButtons b;
    b.xlsx = look_button(QStringLiteral("Esporta Excel"), QStringLiteral("solid-success"), box);
    b.pdf = look_button(QStringLiteral("Esporta PDF"), QStringLiteral("solid-info"), box);
    b.html = look_button(QStringLiteral("Esporta HTML"), QStringLiteral("solid-warning"), box);
    b.xlsx->setObjectName(prefix + QStringLiteral("_export_xlsx"));
    b.pdf->setObjectName(prefix + QStringLiteral("_export_pdf"));
    b.html->setObjectName(prefix + QStringLiteral("_export_html"));
    for (auto* button : {b.xlsx, b.pdf, b.html}) row->addWidget(button);
    row->addStretch(1);
    layout->addWidget(box);
    return b;
}

void refresh_keeping_focus(QWidget* window, const std::function<void()>& refresh) {
    // Null when nothing has the focus or when the focused widget is not a line entry; the focus
    // then stays on the window after the refresh.
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    const int cursor = focused ? focused->cursorPosition() : 0;
    window->setFocus(Qt::OtherFocusReason);
    refresh();
    // The refresh must not delete the entry, because this pointer is used again afterwards. The
    // cursor is set after the focus, so the position saved before the refresh is the one that
    // remains.
    if (focused) {
        focused->setFocus(Qt::OtherFocusReason);
        focused->setCursorPosition(cursor);
    }
}

}  // namespace orva::gui::pv
