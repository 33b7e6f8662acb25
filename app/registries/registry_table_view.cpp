/*
 * Sets up a read-only table that selects whole rows, and turns the mouse events of its viewport
 * into signals carrying the cell under the pointer. The signals are emitted before QTableView
 * handles the same event, so connected handlers that run directly still see the old selection.
 * Right-button presses, double clicks and releases end here; everything else goes on to the base
 * class.
 */
#include "app/registries/registry_table_view.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace orva::gui::registries {

RegistryTableView::RegistryTableView(QWidget* parent) : QTableView(parent) {
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // emit nothing.
    setMouseTracking(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setSortingEnabled(false);
    setWordWrap(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows of one fixed height: the view never measures rows it does not paint.
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    // The header still reports clicks although the view's own sorting is off.
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

bool RegistryTableView::viewportEvent(QEvent* event) {
    const auto cell_at = [this](const QPoint& pos, int& row, int& column) {
        // Events arrive here in viewport coordinates, which is what indexAt expects, so neither
        // scrolling nor the header needs correcting for. Below the last row the index is invalid
        // and both numbers become -1.
        const QModelIndex index = indexAt(pos);
        row = index.isValid() ? index.row() : -1;
        column = index.isValid() ? index.column() : -1;
    };
    int row = -1, column = -1;
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            cell_at(e->position().toPoint(), row, column);
            emit pointer_moved(row, column, e->globalPosition().toPoint());
            break;
        }
        case QEvent::Leave:
            emit pointer_left();
            break;
        case QEvent::MouseButtonPress:
        // Qt delivers the second press of a quick pair as a double click; without this case that
        // right click would be lost.
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::RightButton) break;
            cell_at(e->position().toPoint(), row, column);
            emit right_pressed(row, column, e->globalPosition().toPoint());
            return true;  // consumed: nothing else sees a right click
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The press was consumed, so its release is too, and the base class does not see half
            // a click.
            if (e->button() == Qt::RightButton) return true;
            if (e->button() != Qt::LeftButton) break;
            cell_at(e->position().toPoint(), row, column);
            // The cell is that of the release, not of the press: pressing on row 2 and letting go
            // on row 5 reports row 5.
            emit left_released(row, column);
            break;
        }
        default:
            break;
    }
    return QTableView::viewportEvent(event);
}

}  // namespace orva::gui::registries
