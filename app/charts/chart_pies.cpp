/*
 * Turns the pies of a chart model into circles, slices and text boxes inside the plot's axis
 * rectangle, and paints them. Data runs one way: geometry() gives a pie its area and circle,
 * layout() turns its values into slices placed on that circle, and draw() paints the result.
 * circle() and labelRects() go through the same steps on demand, so they match the picture while
 * the axis rectangle stays the same. Nothing is cached between calls; the pies are set at
 * construction and only read afterwards.
 */
#include "app/charts/chart_pies.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/charts/chart_style.h"

namespace orva::gui::charts {

namespace {

// Labels stand at 1.1 radii from the centre, slice texts at 0.6, as the usual pie layout puts them.
constexpr double kLabelRadius = 1.1;
constexpr double kTextRadius = 0.6;

}  // namespace

ChartPies::ChartPies(QCustomPlot* plot, std::vector<orva::charts::Pie> pies)
    : QCPLayerable(plot, QStringLiteral("main")), m_pies(std::move(pies)) {}

void ChartPies::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, true, QCP::aeItems);
}

ChartPies::Geometry ChartPies::geometry(const orva::charts::Pie& pie, const QRect& rect) const {
    Geometry g;
    // Model y grows upwards and screen y downwards, so the top comes from y1: with y0 = 0.5, y1 =
    // 1 and a height of 400, the area is the upper 200 pixels.
    g.area = QRectF(rect.left() + pie.x0 * rect.width(), rect.top() + (1.0 - pie.y1) * rect.height(),
                    (pie.x1 - pie.x0) * rect.width(), (pie.y1 - pie.y0) * rect.height());
    // Only the copy shrinks for the title; the area stays whole, because draw() puts the title in
    // the strip between its top and the circle.
    QRectF room = g.area;
    if (!pie.title.empty())
        room.setTop(room.top() + QFontMetricsF(chart_font(pie.title_font_size)).height() * 1.4);
    // The labels beside the slices need about one line above and below and a label's width aside.
    const QFontMetricsF fm(chart_font(pie.label_font_size));
    double widest = 0;
    for (const auto& l : pie.labels)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(l)));
    // The label circle has to fit, not just the pie, hence the division by kLabelRadius. A room
    // 442 wide with labels up to 56 wide gives (442 - 112) / 2.2 = 150.
    const double across = (room.width() - 2 * widest) / (2 * kLabelRadius);
    const double down = (room.height() - 2 * fm.height()) / (2 * kLabelRadius);
    // Labels wider than the room give radius 0, for which layout() returns no slices.
    const double radius = std::max(0.0, std::min(across, down));
    g.circle = QRectF(room.center().x() - radius, room.center().y() - radius, 2 * radius, 2 * radius);
    return g;
}

QRectF ChartPies::circle(std::size_t index) const {
    if (index >= m_pies.size() || !parentPlot()) return {};
    return geometry(m_pies[index], parentPlot()->axisRect()->rect()).circle;
}

// Follows the order of the slices, but skipped values and unlabelled slices leave no gap, so a
// position here is not an index into the pie's values.
std::vector<QRectF> ChartPies::labelRects(std::size_t index) const {
    std::vector<QRectF> out;
    if (index >= m_pies.size() || !parentPlot()) return out;
    const orva::charts::Pie& pie = m_pies[index];
    for (const Slice& s : layout(pie, geometry(pie, parentPlot()->axisRect()->rect())))
        if (!s.label.isEmpty()) out.push_back(s.label_rect);
    return out;
}

std::vector<ChartPies::Slice> ChartPies::layout(const orva::charts::Pie& pie, const Geometry& g) const {
    std::vector<Slice> slices;
    double total = 0;
    // Must accept the same values as the loop below, or the spans would not add up to a full turn.
    for (double v : pie.values)
        if (std::isfinite(v) && v > 0) total += v;
    if (!(total > 0) || g.circle.width() <= 0) return slices;

    const QPointF centre = g.circle.center();
    const double radius = g.circle.width() / 2;
    // Clockwise slices get negative spans: values 1 and 3 from 90 degrees give spans of -90 and
    // -270.
    const double sign = pie.counter_clockwise ? 1.0 : -1.0;
    const QFontMetricsF label_fm(chart_font(pie.label_font_size));
    const QFontMetricsF text_fm(chart_font(pie.text_font_size));
    double angle = pie.start_angle;
    for (std::size_t i = 0; i < pie.values.size(); ++i) {
        const double v = pie.values[i];
        // The index still moves on, so colours, texts and labels stay matched to their values.
        if (!std::isfinite(v) || v <= 0) continue;
        Slice s;
        s.start = angle;
        s.span = sign * 360.0 * v / total;
        s.fill = i < pie.colors.size() ? qcolor(pie.colors[i]) : QColor(Qt::gray);
        angle += s.span;

        // Screen y grows downwards; model angles turn counter-clockwise from 3 o'clock.
        const double middle = (s.start + s.span / 2) * std::numbers::pi / 180.0;
        const QPointF dir(std::cos(middle), -std::sin(middle));
        s.edge = centre + dir * radius;
        if (i < pie.texts.size() && !pie.texts[i].empty()) {
            const QString text = QString::fromStdString(pie.texts[i]);
            const QSizeF size = text_fm.size(0, text);
            // A thin slice cannot hold its text: the chord across it at the text's radius is narrower
            // than the text, which would spill over the neighbours' texts. It then joins the label.
            const double half = std::abs(s.span) / 2 * std::numbers::pi / 180.0;
            // From half a turn upwards the sine would shrink again, so the full width at the text
            // radius counts. With radius 100 and a span of 36 degrees the chord is 120 * sin(18°),
            // about 37 pixels.
            const double chord = half >= std::numbers::pi / 2 ? 2 * radius * kTextRadius
                                                              : 2 * radius * kTextRadius * std::sin(half);
            if (chord >= std::max(size.width(), size.height())) {
                const QPointF at = centre + dir * (radius * kTextRadius);
                s.text = text;
                s.text_rect = QRectF(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(),
                                     size.height());
            } else if (i < pie.labels.size()) {
                s.label = QString::fromStdString(pie.labels[i]) + QStringLiteral(" ") + text.simplified();
            }
        }
        // A label that already took in the slice text is not overwritten.
        if (i < pie.labels.size() && s.label.isEmpty()) s.label = QString::fromStdString(pie.labels[i]);
        if (!s.label.isEmpty()) {
            const QPointF at = centre + dir * (radius * kLabelRadius);
            const QSizeF size = label_fm.size(0, s.label);
            // The label grows away from the pie: its left edge is anchored on the right half, its
            // right edge on the left half.
            const double left = dir.x() >= 0 ? at.x() : at.x() - size.width();
            s.label_rect = QRectF(left, at.y() - size.height() / 2, size.width(), size.height());
        }
        slices.push_back(std::move(s));
    }

    // Labels of neighbouring thin slices would stand on one another: on each side of the pie they are
    // spread to one line apart, kept within the pie's area, and slid along the label circle so that
    // they stay clear of the slices.
    const double reach = radius * kLabelRadius;
    for (const bool right : {true, false}) {
        // Pointers into the slices hold because the vector no longer grows from here on.
        std::vector<Slice*> side;
        for (Slice& s : slices)
            if (!s.label.isEmpty() && (s.label_rect.left() >= centre.x() - 0.5) == right) side.push_back(&s);
        if (side.size() < 2) continue;
        // The spreading below compares each label with the one above it, so they must run from top
        // to bottom.
        std::stable_sort(side.begin(), side.end(), [](const Slice* a, const Slice* b) {
            return a->label_rect.center().y() < b->label_rect.center().y();
        });
        std::vector<double> ys;
        for (const Slice* s : side) ys.push_back(s->label_rect.center().y());
        const std::vector<double> wanted = ys;
        const double line = label_fm.height();
        // Pushes labels down only: with 15 pixel lines, 100, 104, 130 become 100, 115, 130.
        for (std::size_t k = 1; k < ys.size(); ++k) ys[k] = std::max(ys[k], ys[k - 1] + line);
        const double lowest = g.area.bottom() - line / 2;
        if (ys.back() > lowest) {
            ys.back() = lowest;
            // Second pass, from the bottom up: with the lowest place at 300, 280, 295, 310 become
            // 270, 285, 300.
            for (std::size_t k = ys.size() - 1; k-- > 0;) ys[k] = std::min(ys[k], ys[k + 1] - line);
        }
        for (std::size_t k = 0; k < side.size(); ++k) {
            if (std::abs(ys[k] - wanted[k]) < 0.5) continue;
            Slice& s = *side[k];
            const double dy = ys[k] - centre.y();
            // Finds x on the label circle for the new height: a reach of 110 and dy = 66 give dx =
            // 88. Beyond the reach the root is held at 0.
            const double dx = std::sqrt(std::max(0.0, reach * reach - dy * dy));
            const double x = right ? centre.x() + dx : centre.x() - dx - s.label_rect.width();
            s.label_rect.moveTo(x, ys[k] - s.label_rect.height() / 2);
            s.moved = true;
        }
    }
    return slices;
}

void ChartPies::draw(QCPPainter* painter) {
    if (!parentPlot()) return;
    const QRect rect = parentPlot()->axisRect()->rect();
    for (const orva::charts::Pie& pie : m_pies) {
        const Geometry g = geometry(pie, rect);
        if (!pie.title.empty()) {
            painter->setPen(Qt::black);
            painter->setFont(chart_font(pie.title_font_size));
            painter->drawText(
                QRectF(g.area.left(), g.area.top(), g.area.width(), g.circle.top() - g.area.top()),
                Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(pie.title));
        }
        const std::vector<Slice> slices = layout(pie, g);
        for (const Slice& s : slices) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(s.fill);
            // Qt counts pie angles in sixteenths of a degree, positive counter-clockwise, so 90
            // degrees is 1440.
            painter->drawPie(g.circle, static_cast<int>(std::lround(s.start * 16)),
                             static_cast<int>(std::lround(s.span * 16)));
        }
        // A second loop, so that no slice is painted over a neighbour's text or leader.
        for (const Slice& s : slices) {
            if (!s.label.isEmpty()) {
                // The same side test as in layout(), so the alignment and the leader's end suit
                // the side the label was placed on.
                const bool right = s.label_rect.left() >= g.circle.center().x() - 0.5;
                if (s.moved) {
                    painter->setPen(QPen(QColor(120, 120, 120), 0.8));
                    const QPointF end(right ? s.label_rect.left() : s.label_rect.right(),
                                      s.label_rect.center().y());
                    painter->drawLine(s.edge, end);
                }
                painter->setFont(chart_font(pie.label_font_size));
                painter->setPen(Qt::black);
                painter->drawText(s.label_rect, (right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                                  s.label);
            }
            if (!s.text.isEmpty()) {
                painter->setFont(chart_font(pie.text_font_size));
                painter->setPen(Qt::black);
                painter->drawText(s.text_rect, Qt::AlignCenter, s.text);
            }
        }
    }
}

}  // namespace orva::gui::charts
