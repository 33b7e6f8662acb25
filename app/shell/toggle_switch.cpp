/*
 * Draws a check box as a sliding track and knob, with the text to its right. QCheckBox keeps the
 * state; the painting reads it, together with focus, enabled state and the role colour, on every
 * repaint. The size hint, the painting and the click area share the same track constants or the
 * same rectangle, so they have to change together.
 */
#include "app/shell/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

#include "app/shell/theme.h"

namespace orva::gui::shell {
namespace {
constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 20;
constexpr int kGap = 8;
}  // namespace

ToggleSwitch::ToggleSwitch(const QString& text, orva::shell::ColourRole role, QWidget* parent)
    : QCheckBox(text, parent), m_role(role) {
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const {
    const QSize text = fontMetrics().size(0, this->text());
    return {kTrackWidth + kGap + text.width() + 2, std::max(kTrackHeight, text.height()) + 4};
}

// The whole widget reacts to a click, because the style's own check box area knows nothing of the
// track drawn here.
bool ToggleSwitch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme::colour(m_role);
    const QRectF track(1, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = kTrackHeight / 2.0;

    p.setPen(QPen(accent, 2));
    p.setBrush(isChecked() ? accent : QColor(Qt::transparent));
    // Inset by 1 so that the 2-pixel outline, centred on its path, stays inside the track.
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);

    const qreal knob = kTrackHeight - 8;
    // The track spans x 1 to 41 and the knob is 12 wide, so its left edge is at 5 when off and 25
    // when on.
    const qreal x = isChecked() ? track.right() - knob - 4 : track.left() + 4;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(Qt::white) : accent);
    p.drawEllipse(QRectF(x, track.top() + 4, knob, knob));

    if (hasFocus()) {
        p.setPen(QPen(accent.lighter(130), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }

    p.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                         : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QRect text_rect(int(track.right()) + kGap, 0, width() - int(track.right()) - kGap, height());
    p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace orva::gui::shell
