/*
 * Makes a label behave as a link by giving it a hand pointer, an optional underline and a click
 * signal.
 */
#include "app/registries/link_label.h"

#include <QMouseEvent>

namespace orva::gui::registries {

LinkLabel::LinkLabel(const QString& text, QWidget* parent, bool underlined) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    if (underlined) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the label where the press began, so dragging off before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace orva::gui::registries
