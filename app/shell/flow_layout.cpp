/*
 * Arranges items in rows from left to right and wraps when the width is used up. Measuring and
 * placing share arrange(): heightForWidth() runs it without moving anything and setGeometry() runs
 * it to move the items, so the announced height matches the rows drawn. Items given to addItem()
 * belong to the layout until takeAt() hands them back.
 */
#include "app/shell/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace orva::gui::shell {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// takeAt(0) removes the item from the list before it is deleted, and returns null once the list is
// empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int gap = std::max(0, spacing());
    int x = area.x(), y = area.y(), line_height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;  // hidden widgets and stretches take no room
        QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        size = size.expandedTo(item->minimumSize().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX)));
        // QRect::right() is left + width - 1, hence the + 1. In an area 100 wide with gap 6, an
        // item of 60 leaves x at 66: a next item of 34 ends at 100 and stays, one of 35 wraps. The
        // first item of a row never wraps, so an oversized one cannot leave an empty row.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += line_height + gap;
            line_height = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        line_height = std::max(line_height, size.height());
    }
    return y + line_height - rect.y() + m.bottom();
}

}  // namespace orva::gui::shell
