#include "app/charts/chart_decorations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "app/charts/chart_style.h"

namespace orva::gui::charts {

using orva::charts::AxisId;
using orva::charts::CoordSystem;

namespace {

// Room left around a text inside its box, as a share of the font size (the look of a rounded
// annotation box).
constexpr double kBoxPadShare = 0.3;
// How far outside the plot area the anchor of a text placed on data may lie and the text still show
// (a flag written just above the top edge).
constexpr double kAnchorSlack = 2;

int text_flags(orva::charts::HAlign h) {
    switch (h) {
        case orva::charts::HAlign::Left:
            return Qt::AlignLeft;
        case orva::charts::HAlign::Center:
            return Qt::AlignHCenter;
        case orva::charts::HAlign::Right:
            return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

}  // namespace

ChartDecorations::ChartDecorations(QCustomPlot* plot, AxisMap axes, double px_per_pt)
    : QCPLayerable(plot, QStringLiteral("main")), m_axes(std::move(axes)), m_px_per_pt(px_per_pt) {}

void ChartDecorations::set_texts(const std::vector<orva::charts::TextItem>& texts) {
    m_texts.clear();
    m_texts.reserve(texts.size());
    m_pictures.clear();
    // Texts that look the same (text, font, colour, alignment) share their measured size and their
    // picture: a chart's many flags are a few distinct texts.
    QHash<QString, std::pair<QSizeF, std::size_t>> seen;
    for (const auto& item : texts) {
        Text t;
        t.item = item;
        t.text = QString::fromStdString(item.text);
        t.font = chart_font(item.style.font_size, item.style.bold);
        const QString key = t.text + QChar(0) + t.font.key() + QChar(0) +
                            QString::number(qcolor(item.style.color).rgba(), 16) + QChar(0) +
                            QString::number(static_cast<int>(item.style.h_align));
        auto it = seen.find(key);
        if (it == seen.end()) {
            const QFontMetricsF fm(t.font);
            const QRectF r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, t.text);
            m_pictures.emplace_back();
            it = seen.insert(key, {r.size(), m_pictures.size() - 1});
        }
        t.size = it->first;
        t.picture = it->second;
        t.data_anchored = item.at.x_system == CoordSystem::Data || item.at.y_system == CoordSystem::Data;
        m_texts.push_back(std::move(t));
    }
}

void ChartDecorations::set_arrows(const std::vector<orva::charts::ArrowItem>& arrows) {
    m_arrows = arrows;
}

void ChartDecorations::set_highlighted_ticks(std::vector<HighlightedTick> ticks) {
    m_ticks = std::move(ticks);
}

QPointF ChartDecorations::pixel(const orva::charts::Position& at, AxisId y_axis,
                                const orva::charts::Offset& offset) const {
    QCPAxis* xa = m_axes.x;
    QCPAxis* ya = m_axes.value_axis(y_axis);
    if (!xa || !ya) return {};
    const QRect rect = xa->axisRect()->rect();
    double x = at.x, y = at.y;
    const bool data_offset = offset.unit == orva::charts::OffsetUnit::Data;
    if (data_offset && at.x_system == CoordSystem::Data) x += offset.dx;
    if (data_offset && at.y_system == CoordSystem::Data) y += offset.dy;
    double px = at.x_system == CoordSystem::Data ? xa->coordToPixel(plot_value(m_axes.x_kind, x))
                                                 : rect.left() + x * rect.width();
    double py = at.y_system == CoordSystem::Data ? ya->coordToPixel(plot_value(m_axes.value_kind(y_axis), y))
                                                 : rect.top() + (1.0 - y) * rect.height();
    if (!data_offset) {
        px += offset.dx;
        py -= offset.dy;
    }
    return {px, py};
}

void ChartDecorations::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, true, QCP::aeItems);
}

void ChartDecorations::draw(QCPPainter* painter) {
    if (!m_axes.x || !m_axes.y) return;
    const QRect rect = m_axes.x->axisRect()->rect();

    // A text placed on data shows while its anchor is in view and may reach over the plot area's
    // edge (a label beside the first point stays whole); texts placed on the frame always show.
    const QRectF view = QRectF(rect).adjusted(-kAnchorSlack, -kAnchorSlack, kAnchorSlack, kAnchorSlack);
    for (const Text& t : m_texts) {
        const QPointF anchor = pixel(t.item.at, t.item.y_axis, t.item.offset);
        if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) continue;
        // Only the coordinates placed on data decide (a row of texts under the axis, placed on data
        // in x and on the frame in y, shows while its x is in view).
        const bool x_out = t.item.at.x_system == CoordSystem::Data &&
                           (anchor.x() < view.left() || anchor.x() > view.right());
        const bool y_out = t.item.at.y_system == CoordSystem::Data &&
                           (anchor.y() < view.top() || anchor.y() > view.bottom());
        if (t.data_anchored && (x_out || y_out)) continue;
        draw_text(painter, t, anchor);
    }
    for (const auto& a : m_arrows) draw_arrow(painter, a);
    for (const auto& t : m_ticks) draw_highlighted_tick(painter, t);
}

const QPixmap& ChartDecorations::text_picture(const Text& t, double ratio) const {
    Picture& slot = m_pictures[t.picture];
    if (!slot.pixmap.isNull() && slot.ratio == ratio) return slot.pixmap;
    QPixmap picture(static_cast<int>(std::ceil(t.size.width() * ratio)) + 2,
                    static_cast<int>(std::ceil(t.size.height() * ratio)) + 2);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(t.font);
    p.setPen(qcolor(t.item.style.color));
    p.drawText(QRectF(QPointF(0, 0), t.size),
               text_flags(t.item.style.h_align) | Qt::AlignTop | Qt::TextDontClip, t.text);
    p.end();
    slot.pixmap = std::move(picture);
    slot.ratio = ratio;
    return slot.pixmap;
}

void ChartDecorations::draw_text(QCPPainter* painter, const Text& t, QPointF anchor) const {
    const orva::charts::TextStyle& s = t.item.style;
    const double w = t.size.width(), h = t.size.height();
    const double left = s.h_align == orva::charts::HAlign::Left     ? 0
                        : s.h_align == orva::charts::HAlign::Center ? -w / 2
                                                                    : -w;
    const double top = s.v_align == orva::charts::VAlign::Top      ? 0
                       : s.v_align == orva::charts::VAlign::Middle ? -h / 2
                                                                   : -h;
    const QRectF box(left, top, w, h);

    // Plain texts (the many flags of a large chart) are laid out once and then copied as pictures,
    // which is many times faster than laying out every text at every repaint. Vector output (a
    // printer, a PDF) gets real text.
    if (!s.box && s.rotation == 0 && !painter->modes().testFlag(QCPPainter::pmVectorized)) {
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // On whole pixels the copy is a plain blit, with no resampling.
        const QPointF at = anchor + box.topLeft();
        painter->drawPixmap(QPointF(std::round(at.x()), std::round(at.y())), text_picture(t, ratio));
        return;
    }

    painter->save();
    painter->translate(anchor);
    if (s.rotation != 0) painter->rotate(-s.rotation);
    if (s.box) {
        const double pad = kBoxPadShare * s.font_size * m_px_per_pt;
        const QRectF frame = box.adjusted(-pad, -pad, pad, pad);
        painter->setPen(s.box->edge ? QPen(qcolor(*s.box->edge), 1) : QPen(Qt::NoPen));
        painter->setBrush(qcolor(s.box->fill));
        if (s.box->rounded)
            painter->drawRoundedRect(frame, pad, pad);
        else
            painter->drawRect(frame);
    }
    painter->setFont(t.font);
    painter->setPen(qcolor(s.color));
    painter->drawText(box, text_flags(s.h_align) | Qt::AlignTop | Qt::TextDontClip, t.text);
    painter->restore();
}

void ChartDecorations::draw_arrow(QCPPainter* painter, const orva::charts::ArrowItem& a) const {
    const QPointF from = pixel(a.from, a.y_axis);
    const QPointF to = pixel(a.to, a.y_axis);
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (!(length > 0)) return;
    const QPointF unit = d / length;
    const QPointF normal(-unit.y(), unit.x());
    const double shaft = a.shaft_width * m_px_per_pt / 2;
    const double head = a.head_width * m_px_per_pt / 2;
    // The head is as long as it is wide, but never longer than the arrow.
    const double head_length = std::min(length, a.head_width * m_px_per_pt);
    const QPointF base = to - unit * head_length;
    const QPointF outline[7] = {from + normal * shaft, base + normal * shaft, base + normal * head, to,
                                base - normal * head,  base - normal * shaft, from - normal * shaft};
    painter->setBrush(qcolor(a.fill));
    painter->setPen(a.edge ? QPen(qcolor(*a.edge), std::max(1.0, m_px_per_pt)) : QPen(Qt::NoPen));
    painter->drawPolygon(outline, 7);
}

void ChartDecorations::draw_highlighted_tick(QCPPainter* painter, const HighlightedTick& t) const {
    QCPAxis* axis = t.axis == AxisId::X ? m_axes.x.data() : m_axes.value_axis(t.axis);
    if (!axis || !axis->visible()) return;
    const QRect rect = axis->axisRect()->rect();
    const double pos = axis->coordToPixel(t.value);
    const double gap = axis->offset() +
                       std::max(0, std::max(axis->tickLengthOut(), axis->subTickLengthOut())) +
                       axis->tickLabelPadding();
    const QFontMetricsF fm(t.font);
    const double w = fm.horizontalAdvance(t.label), h = fm.height();

    QPointF anchor;
    QRectF local;
    switch (axis->axisType()) {
        case QCPAxis::atBottom:
            if (pos < rect.left() - 1 || pos > rect.right() + 1) return;
            anchor = QPointF(pos, rect.bottom() + 1 + gap);
            // Upright labels hang centred below the tick; turned ones end at it.
            local = t.rotation == 0 ? QRectF(-w / 2, 0, w, h)
                                    : (t.rotation > 0 ? QRectF(-w, -h / 2, w, h) : QRectF(0, -h / 2, w, h));
            break;
        case QCPAxis::atTop:
            if (pos < rect.left() - 1 || pos > rect.right() + 1) return;
            anchor = QPointF(pos, rect.top() - gap);
            local = t.rotation == 0 ? QRectF(-w / 2, -h, w, h)
                                    : (t.rotation > 0 ? QRectF(0, -h / 2, w, h) : QRectF(-w, -h / 2, w, h));
            break;
        case QCPAxis::atLeft:
            if (pos < rect.top() - 1 || pos > rect.bottom() + 1) return;
            anchor = QPointF(rect.left() - gap, pos);
            local = QRectF(-w, -h / 2, w, h);
            break;
        case QCPAxis::atRight:
            if (pos < rect.top() - 1 || pos > rect.bottom() + 1) return;
            anchor = QPointF(rect.right() + 1 + gap, pos);
            local = QRectF(0, -h / 2, w, h);
            break;
    }
    const bool turned = axis->axisType() == QCPAxis::atBottom || axis->axisType() == QCPAxis::atTop;
    painter->save();
    painter->translate(anchor);
    if (turned && t.rotation != 0) painter->rotate(-t.rotation);
    painter->setFont(t.font);
    painter->setPen(qcolor(orva::charts::kHighlightColor));
    painter->drawText(local, Qt::AlignCenter | Qt::TextDontClip, t.label);
    painter->restore();
}

}  // namespace orva::gui::charts
