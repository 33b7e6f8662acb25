#include "charts/chart_pies.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "charts/chart_style.h"

namespace orva::charts {

namespace {

// Labels stand at 1.1 radii from the centre, slice texts at 0.6, as the usual pie layout puts them.
constexpr double kLabelRadius = 1.1;
constexpr double kTextRadius = 0.6;

}  // namespace

ChartPies::ChartPies(QCustomPlot* plot, std::vector<chart::Pie> pies)
    : QCPLayerable(plot, QStringLiteral("main")), m_pies(std::move(pies)) {}

void ChartPies::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, true, QCP::aeItems);
}

ChartPies::Geometry ChartPies::geometry(const chart::Pie& pie, const QRect& rect) const {
    Geometry g;
    g.area = QRectF(rect.left() + pie.x0 * rect.width(), rect.top() + (1.0 - pie.y1) * rect.height(),
                    (pie.x1 - pie.x0) * rect.width(), (pie.y1 - pie.y0) * rect.height());
    QRectF room = g.area;
    if (!pie.title.empty())
        room.setTop(room.top() + QFontMetricsF(chart_font(pie.title_font_size)).height() * 1.4);
    // The labels beside the slices need about one line above and below and a label's width aside.
    const QFontMetricsF fm(chart_font(pie.label_font_size));
    double widest = 0;
    for (const auto& l : pie.labels)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(l)));
    const double across = (room.width() - 2 * widest) / (2 * kLabelRadius);
    const double down = (room.height() - 2 * fm.height()) / (2 * kLabelRadius);
    const double radius = std::max(0.0, std::min(across, down));
    g.circle = QRectF(room.center().x() - radius, room.center().y() - radius, 2 * radius, 2 * radius);
    return g;
}

QRectF ChartPies::circle(std::size_t index) const {
    if (index >= m_pies.size() || !parentPlot()) return {};
    return geometry(m_pies[index], parentPlot()->axisRect()->rect()).circle;
}

void ChartPies::draw(QCPPainter* painter) {
    if (!parentPlot()) return;
    const QRect rect = parentPlot()->axisRect()->rect();
    for (const chart::Pie& pie : m_pies) {
        const Geometry g = geometry(pie, rect);
        if (!pie.title.empty()) {
            painter->setPen(Qt::black);
            painter->setFont(chart_font(pie.title_font_size));
            painter->drawText(
                QRectF(g.area.left(), g.area.top(), g.area.width(), g.circle.top() - g.area.top()),
                Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(pie.title));
        }
        double total = 0;
        for (double v : pie.values)
            if (std::isfinite(v) && v > 0) total += v;
        if (!(total > 0) || g.circle.width() <= 0) continue;

        const QPointF centre = g.circle.center();
        const double radius = g.circle.width() / 2;
        const double sign = pie.counter_clockwise ? 1.0 : -1.0;
        double angle = pie.start_angle;
        for (std::size_t i = 0; i < pie.values.size(); ++i) {
            const double v = pie.values[i];
            if (!std::isfinite(v) || v <= 0) continue;
            const double span = sign * 360.0 * v / total;
            const QColor fill = i < pie.colors.size() ? qcolor(pie.colors[i]) : QColor(Qt::gray);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawPie(g.circle, static_cast<int>(std::lround(angle * 16)),
                             static_cast<int>(std::lround(span * 16)));

            // Screen y grows downwards; model angles turn counter-clockwise from 3 o'clock.
            const double middle = (angle + span / 2) * std::numbers::pi / 180.0;
            const QPointF dir(std::cos(middle), -std::sin(middle));
            if (i < pie.labels.size()) {
                const QPointF at = centre + dir * (radius * kLabelRadius);
                const QString text = QString::fromStdString(pie.labels[i]);
                painter->setFont(chart_font(pie.label_font_size));
                painter->setPen(Qt::black);
                const QSizeF size = QFontMetricsF(painter->font()).size(0, text);
                const double left = dir.x() >= 0 ? at.x() : at.x() - size.width();
                painter->drawText(QRectF(left, at.y() - size.height() / 2, size.width(), size.height()),
                                  (dir.x() >= 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text);
            }
            if (i < pie.texts.size()) {
                const QPointF at = centre + dir * (radius * kTextRadius);
                const QString text = QString::fromStdString(pie.texts[i]);
                painter->setFont(chart_font(pie.text_font_size));
                painter->setPen(Qt::black);
                const QSizeF size = QFontMetricsF(painter->font()).size(0, text);
                painter->drawText(QRectF(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(),
                                         size.height()),
                                  Qt::AlignCenter, text);
            }
            angle += span;
        }
    }
}

}  // namespace orva::charts
