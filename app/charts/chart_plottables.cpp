/*
 * Draws the series of a chart as QCustomPlot plottables: lines with markers, vertical segments or
 * bars, reference lines and filled bands. Constructors take over the data and prepare what drawing
 * relies on, range queries tell the plot what to fit when axes are rescaled, and draw() maps the
 * data to pixels through the current axes at each repaint. Key pixels are used as screen x and
 * value pixels as screen y, so the key axis has to be the horizontal one. Non-finite values stay
 * out of the ranges and never reach the painter as coordinates.
 */
#include "app/charts/chart_plottables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orva::gui::charts {

using orva::charts::MarkerShape;

namespace {

bool finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Grows the range by one value. The first accepted value sets both ends, since expanding a default
// range of 0 to 0 would pull zero into every result. The sign domain is what a logarithmic axis
// asks for: zero belongs to neither side.
void include(QCPRange& range, bool& found, double v, QCP::SignDomain domain) {
    if (!std::isfinite(v)) return;
    if (domain == QCP::sdPositive && v <= 0) return;
    if (domain == QCP::sdNegative && v >= 0) return;
    if (!found) {
        range = QCPRange(v, v);
        found = true;
    } else {
        range.expand(v);
    }
}

}  // namespace

// The size is the marker's full extent, centred on the point. Shapes with an area use the edge pen
// and the fill, the line shapes only the stroke pen. The painter's pen and brush are left changed,
// so callers set their own before drawing anything else.
void paint_marker(QPainter* painter, MarkerShape shape, QPointF at, double size, const QPen& stroke,
                  const QBrush& fill, const QPen& edge) {
    const double r = size / 2;
    const double x = at.x(), y = at.y();
    switch (shape) {
        case MarkerShape::None:
            return;
        case MarkerShape::Circle:
            painter->setPen(edge);
            painter->setBrush(fill);
            painter->drawEllipse(at, r, r);
            return;
        case MarkerShape::Square:
            painter->setPen(edge);
            painter->setBrush(fill);
            painter->drawRect(QRectF(x - r, y - r, size, size));
            return;
        case MarkerShape::Diamond: {
            const QPointF p[4] = {{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}};
            painter->setPen(edge);
            painter->setBrush(fill);
            painter->drawPolygon(p, 4);
            return;
        }
        case MarkerShape::TriangleUp: {
            const QPointF p[3] = {{x, y - r}, {x + r, y + r}, {x - r, y + r}};
            painter->setPen(edge);
            painter->setBrush(fill);
            painter->drawPolygon(p, 3);
            return;
        }
        case MarkerShape::TriangleDown: {
            const QPointF p[3] = {{x - r, y - r}, {x + r, y - r}, {x, y + r}};
            painter->setPen(edge);
            painter->setBrush(fill);
            painter->drawPolygon(p, 3);
            return;
        }
        case MarkerShape::HLine:
            painter->setPen(stroke);
            painter->drawLine(QPointF(x - r, y), QPointF(x + r, y));
            return;
        case MarkerShape::VLine:
            painter->setPen(stroke);
            painter->drawLine(QPointF(x, y - r), QPointF(x, y + r));
            return;
        case MarkerShape::Plus:
            painter->setPen(stroke);
            painter->drawLine(QPointF(x - r, y), QPointF(x + r, y));
            painter->drawLine(QPointF(x, y - r), QPointF(x, y + r));
            return;
        case MarkerShape::Cross:
            painter->setPen(stroke);
            painter->drawLine(QPointF(x - r, y - r), QPointF(x + r, y + r));
            painter->drawLine(QPointF(x - r, y + r), QPointF(x + r, y - r));
            return;
    }
}

// ---------------------------------------------------------------- LinePlottable

LinePlottable::LinePlottable(QCPAxis* key_axis, QCPAxis* value_axis, std::vector<QPointF> points, Style style)
    : QCPAbstractPlottable(key_axis, value_axis), m_points(std::move(points)), m_style(std::move(style)) {
    setSelectable(QCP::stNone);
    setPen(m_style.has_line ? m_style.line : QPen(Qt::NoPen));
    // Sorted x lets draw() use binary search. The finite check is needed besides is_sorted,
    // because comparisons with NaN are false: 1, NaN, 0 would pass as sorted. A non-finite y does
    // no harm here, it only breaks the line.
    m_sorted_x =
        std::is_sorted(m_points.begin(), m_points.end(),
                       [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }) &&
        std::all_of(m_points.begin(), m_points.end(), [](const QPointF& p) { return std::isfinite(p.x()); });
}

// A point with a non-finite y is not drawn, so its x does not count either.
QCPRange LinePlottable::getKeyRange(bool& found, QCP::SignDomain domain) const {
    found = false;
    QCPRange range;
    for (const QPointF& p : m_points)
        if (finite(p)) include(range, found, p.x(), domain);
    return range;
}

QCPRange LinePlottable::getValueRange(bool& found, QCP::SignDomain domain,
                                      const QCPRange& in_key_range) const {
    found = false;
    QCPRange range;
    // A default range is QCustomPlot's way of asking for all keys, without a restriction.
    const bool all_keys = in_key_range == QCPRange();
    for (const QPointF& p : m_points)
        if (finite(p) && (all_keys || in_key_range.contains(p.x()))) include(range, found, p.y(), domain);
    return range;
}

void LinePlottable::draw(QCPPainter* painter) {
    QCPAxis* kx = keyAxis();
    QCPAxis* vy = valueAxis();
    if (!kx || !vy) return;

    auto begin = m_points.begin(), end = m_points.end();
    // Unsorted points, such as a path that turns back, cannot be searched and are all mapped.
    if (m_sorted_x) {
        const QCPRange keys = kx->range();
        // Cuts the points down to the view plus one neighbour on each side. With x at 0, 10, 20,
        // 30 and a view of 12 to 18, both searches stop at 20; stepping outwards gives 10 and 20,
        // whose line crosses the view. Without that step nothing would be drawn.
        begin =
            std::lower_bound(begin, end, keys.lower, [](const QPointF& p, double v) { return p.x() < v; });
        end = std::upper_bound(begin, end, keys.upper, [](double v, const QPointF& p) { return v < p.x(); });
        if (begin != m_points.begin()) --begin;  // the line runs on to the edge of the view
        if (end != m_points.end()) ++end;
    }
    std::vector<QPointF> pixels;
    pixels.reserve(static_cast<std::size_t>(end - begin));
    // Incomplete points keep their place as NaN pixels, so that the loop below breaks the line
    // there instead of bridging the gap.
    for (auto it = begin; it != end; ++it)
        pixels.push_back(finite(*it) ? QPointF(kx->coordToPixel(it->x()), vy->coordToPixel(it->y()))
                                     : QPointF(qQNaN(), qQNaN()));

    if (m_style.has_line) {
        painter->setPen(m_style.line);
        painter->setBrush(Qt::NoBrush);
        std::size_t start = 0;
        // Runs one step past the end to close the last run. For a, b, NaN, c, d, e it draws a to b
        // and c to e; a run of one point gives no line, only its marker.
        for (std::size_t i = 0; i <= pixels.size(); ++i) {
            if (i == pixels.size() || !finite(pixels[i])) {
                if (i - start >= 2) painter->drawPolyline(pixels.data() + start, static_cast<int>(i - start));
                start = i + 1;
            }
        }
    }
    if (m_style.marker != MarkerShape::None) {
        // Grown by the marker size, so a marker centred just outside the view still shows the part
        // that reaches in.
        const QRectF visible = QRectF(clipRect())
                                   .adjusted(-m_style.marker_size, -m_style.marker_size, m_style.marker_size,
                                             m_style.marker_size);
        // An opaque marker drawn again on the very pixel of the one before changes nothing: a
        // dense series (thousands of points per axis width) draws each pixel's marker once.
        const bool opaque =
            m_style.marker_fill.color().alpha() == 255 && m_style.marker_stroke.color().alpha() == 255 &&
            (m_style.marker_edge.style() == Qt::NoPen || m_style.marker_edge.color().alpha() == 255);
        // Starts on a pixel that no visible marker can round to, so the first one is always drawn.
        QPoint last(std::numeric_limits<int>::min(), 0);
        // Remembers the pixel as a side effect, so it has to come last in the conditions below:
        // NaN must not be rounded to a pixel, and a point out of view must not claim one. Only the
        // marker just before is compared. Translucent markers are all drawn, since each one
        // darkens the pixel further.
        const auto first_on_its_pixel = [&](const QPointF& p) {
            const QPoint at = p.toPoint();
            if (opaque && at == last) return false;
            last = at;
            return true;
        };
        if (m_style.marker == MarkerShape::Circle) {
            // Thousands of circles (one per patient): the pen and brush are set once.
            const double r = m_style.marker_size / 2;
            painter->setPen(m_style.marker_edge);
            painter->setBrush(m_style.marker_fill);
            for (const QPointF& p : pixels)
                if (finite(p) && visible.contains(p) && first_on_its_pixel(p)) painter->drawEllipse(p, r, r);
            return;
        }
        for (const QPointF& p : pixels) {
            if (!finite(p) || !visible.contains(p) || !first_on_its_pixel(p)) continue;
            paint_marker(painter, m_style.marker, p, m_style.marker_size, m_style.marker_stroke,
                         m_style.marker_fill, m_style.marker_edge);
        }
    }
}

// The marker is capped at the icon's height, so a large one does not run into the neighbouring
// legend rows.
void LinePlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    const QPointF c = rect.center();
    if (m_style.has_line) {
        painter->setPen(m_style.line);
        painter->drawLine(QPointF(rect.left(), c.y()), QPointF(rect.right(), c.y()));
    }
    if (m_style.marker != MarkerShape::None)
        paint_marker(painter, m_style.marker, c, std::min(m_style.marker_size, rect.height()),
                     m_style.marker_stroke, m_style.marker_fill, m_style.marker_edge);
}

// ---------------------------------------------------------------- SegmentPlottable

namespace {
// A series is dense when more than kDenseStrokes of its strokes are in view and each stroke is
// wider than kDenseOverlap neighbouring x positions.
constexpr std::size_t kDenseStrokes = 64;
constexpr double kDenseOverlap = 4;
}  // namespace

SegmentPlottable::SegmentPlottable(QCPAxis* key_axis, QCPAxis* value_axis, std::vector<Item> items,
                                   Style style)
    : QCPAbstractPlottable(key_axis, value_axis), m_items(std::move(items)), m_style(std::move(style)) {
    setSelectable(QCP::stNone);
    setPen(m_style.bars ? m_style.edge : m_style.stroke);
    setBrush(m_style.bars ? m_style.fill : QBrush());
    // Goes before the swap and the sort: a NaN x would break the ordering that the sort and the
    // binary searches in draw() need.
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [](const Item& s) {
                                     return !std::isfinite(s.x) || !std::isfinite(s.y0) ||
                                            !std::isfinite(s.y1);
                                 }),
                  m_items.end());
    // From here on y0 <= y1 holds for each item; the visibility tests in draw() rely on it.
    for (Item& s : m_items)
        if (s.y1 < s.y0) std::swap(s.y0, s.y1);
    // The order by x serves the binary searches and puts bars that share pixels next to one
    // another. Being stable, the sort keeps items with the same x in their given order, which is
    // also their painting order.
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return a.x < b.x; });
}

QCPRange SegmentPlottable::getKeyRange(bool& found, QCP::SignDomain domain) const {
    found = false;
    QCPRange range;
    // Bars reach half their width to either side, so the outermost ones fit whole: a bar 0.8 wide
    // at x = 1 covers 0.6 to 1.4.
    const double half = m_style.bars ? m_style.bar_width / 2 : 0;
    for (const Item& s : m_items) {
        include(range, found, s.x - half, domain);
        include(range, found, s.x + half, domain);
    }
    return range;
}

QCPRange SegmentPlottable::getValueRange(bool& found, QCP::SignDomain domain,
                                         const QCPRange& in_key_range) const {
    found = false;
    QCPRange range;
    const bool all_keys = in_key_range == QCPRange();
    for (const Item& s : m_items) {
        // An item counts by its own x, so a bar whose centre is outside the range is left out even
        // if its edge reaches in.
        if (!all_keys && !in_key_range.contains(s.x)) continue;
        // Both ends count, so a bar standing on 0 brings 0 into the range, unless the domain rules
        // it out.
        include(range, found, s.y0, domain);
        include(range, found, s.y1, domain);
    }
    return range;
}

void SegmentPlottable::draw(QCPPainter* painter) {
    QCPAxis* kx = keyAxis();
    QCPAxis* vy = valueAxis();
    if (!kx || !vy || m_items.empty()) return;

    // Only the segments whose x is in view (plus the bars' half width) are visited.
    const double half = m_style.bars ? m_style.bar_width / 2 : 0;
    const QCPRange keys = kx->range();
    // The extra hundredth of the view keeps items whose centre is just outside but whose stroke
    // reaches in. For a view of 0 to 100 and bars 0.8 wide the pad is 1.4, so x from -1.4 to 101.4
    // is visited.
    const double pad = half + keys.size() * 0.01;
    auto first = std::lower_bound(m_items.begin(), m_items.end(), keys.lower - pad,
                                  [](const Item& s, double v) { return s.x < v; });
    auto last = std::upper_bound(first, m_items.end(), keys.upper + pad,
                                 [](double v, const Item& s) { return v < s.x; });
    const QCPRange values = vy->range();

    if (m_style.bars) {
        // The member serves as a buffer: cleared and filled again at each repaint, it can keep its
        // memory.
        m_rects.clear();
        for (auto it = first; it != last; ++it) {
            // Skips bars that lie wholly below or above the view; a bar taller than the view
            // passes both tests.
            if (it->y1 < values.lower || it->y0 > values.upper) continue;
            const double x0 = kx->coordToPixel(it->x - half), x1 = kx->coordToPixel(it->x + half);
            const double y0 = vy->coordToPixel(it->y0), y1 = vy->coordToPixel(it->y1);
            // Screen y falls as values rise, and a reversed axis swaps the x edges, so the corners
            // are sorted to give a rectangle of positive size.
            m_rects.emplace_back(QPointF(std::min(x0, x1), std::min(y0, y1)),
                                 QPointF(std::max(x0, x1), std::max(y0, y1)));
        }
        // Bars are axis-aligned: drawn on whole pixels without antialiasing they look the same and
        // cost a fraction (thousands of tall translucent bars are otherwise most of a redraw).
        const bool antialiased = painter->antialiasing();
        painter->setAntialiasing(false);
        // A bar narrower than a pixel (thousands side by side) keeps one pixel, and the bars that
        // land on the same pixels are drawn once, as their union.
        std::size_t kept = 0;
        // Compacts the list in place. The write position never passes the rectangle being read,
        // and that one is already copied into its snapped form before anything is written.
        for (const QRectF& r : m_rects) {
            const double left = std::round(r.left());
            // A bar from 10.2 to 10.4 rounds to 10 on both sides and would vanish; it becomes 10
            // to 11.
            const double right = std::max(left + 1, std::round(r.right()));
            const QRectF snapped(QPointF(left, std::round(r.top())), QPointF(right, std::round(r.bottom())));
            // Comparing with the last kept bar is enough, because the sort by x puts bars on the
            // same pixel columns side by side. The exact comparison works since both sides are
            // rounded to whole pixels. Two bars from 100 to 200 and from 150 to 260 become one
            // from 100 to 260, so a translucent fill does not darken where they overlap.
            if (kept > 0 && m_rects[kept - 1].left() == left && m_rects[kept - 1].right() == right)
                m_rects[kept - 1] = m_rects[kept - 1].united(snapped);
            else
                m_rects[kept++] = snapped;
        }
        m_rects.resize(kept);
        painter->setPen(m_style.edge);
        painter->setBrush(m_style.fill);
        if (!m_rects.empty()) painter->drawRects(m_rects.data(), static_cast<int>(m_rects.size()));
        // Gives the painter back the setting it came with, as the bars switched it off only for
        // themselves.
        painter->setAntialiasing(antialiased);
        return;
    }

    // Collects all visible strokes before drawing, as their number decides below how they are
    // painted.
    m_lines.clear();
    for (auto it = first; it != last; ++it) {
        if (it->y1 < values.lower || it->y0 > values.upper) continue;
        const double x = kx->coordToPixel(it->x);
        m_lines.emplace_back(x, vy->coordToPixel(it->y0), x, vy->coordToPixel(it->y1));
    }
    // Wide round-ended strokes are the costliest thing QPainter draws (a path per stroke, then
    // antialiased). Where each stroke covers several neighbouring x positions, the strokes lie
    // over one another and their ends are lost in the mass: filling plain rectangles there looks
    // the same at a fraction of the cost. Zoomed in, the strokes are drawn as they are.
    const double stroke_px = m_style.stroke.widthF();
    // Pixels per unit of x, measured at the lower end of the view and made positive for a reversed
    // axis. With a 6 pixel stroke, 1.4 pixels per unit counts as dense (5.6 < 6), while 1.5 does
    // not.
    const double px_per_unit = std::abs(kx->coordToPixel(keys.lower + 1) - kx->coordToPixel(keys.lower));
    if (m_style.dense_as_rectangles && m_style.stroke.style() == Qt::SolidLine &&
        m_lines.size() > kDenseStrokes && px_per_unit * kDenseOverlap < stroke_px) {
        m_rects.clear();
        // Each rectangle is as wide as the stroke and runs half a stroke past both ends, the
        // length that round caps give: a 6 pixel stroke from 100 to 140 fills 97 to 143.
        const double half = stroke_px / 2;
        for (const QLineF& l : m_lines)
            m_rects.emplace_back(QPointF(l.x1() - half, std::min(l.y1(), l.y2()) - half),
                                 QPointF(l.x1() + half, std::max(l.y1(), l.y2()) + half));
        // Saving the painter's state lets restore() bring back the hint, pen and brush together.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_style.stroke.color());
        painter->drawRects(m_rects.data(), static_cast<int>(m_rects.size()));
        painter->restore();
        return;
    }
    painter->setPen(m_style.stroke);
    painter->setBrush(Qt::NoBrush);
    if (!m_lines.empty()) painter->drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
}

// Bars show as a box over the middle half of the icon's width, 10 pixels of 20. Segments show as a
// level stroke across the icon, although they stand upright in the plot.
void SegmentPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    if (m_style.bars) {
        painter->setPen(m_style.edge);
        painter->setBrush(m_style.fill);
        painter->drawRect(rect.adjusted(rect.width() * 0.25, 1, -rect.width() * 0.25, -1));
        return;
    }
    painter->setPen(m_style.stroke);
    const double y = rect.center().y();
    painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
}

// ---------------------------------------------------------------- ReferencePlottable

ReferencePlottable::ReferencePlottable(QCPAxis* key_axis, QCPAxis* value_axis, bool horizontal, double value,
                                       QPen pen)
    : QCPAbstractPlottable(key_axis, value_axis),
      m_horizontal(horizontal),
      m_value(value),
      m_pen(std::move(pen)) {
    setSelectable(QCP::stNone);
    setPen(m_pen);
}

// Reports no range, here and for the values, so fitting the axes to the data is never stretched by
// a reference line.
QCPRange ReferencePlottable::getKeyRange(bool& found, QCP::SignDomain) const {
    found = false;
    return {};
}

QCPRange ReferencePlottable::getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const {
    found = false;
    return {};
}

void ReferencePlottable::draw(QCPPainter* painter) {
    QCPAxis* kx = keyAxis();
    QCPAxis* vy = valueAxis();
    if (!kx || !vy || !std::isfinite(m_value)) return;
    // The line takes its length from the clip rectangle, not from data, so it crosses the whole
    // plot area at any zoom.
    const QRectF area = clipRect();
    painter->setPen(m_pen);
    // A horizontal line reads its value on the value axis, a vertical one on the key axis.
    if (m_horizontal) {
        const double y = vy->coordToPixel(m_value);
        painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    } else {
        const double x = kx->coordToPixel(m_value);
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
}

void ReferencePlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(m_pen);
    const double y = rect.center().y();
    painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
}

// ---------------------------------------------------------------- band

BandPlottable::BandPlottable(QCPAxis* key_axis, QCPAxis* value_axis, std::vector<Point> points, bool steps,
                             QBrush fill)
    : QCPAbstractPlottable(key_axis, value_axis),
      m_points(std::move(points)),
      m_steps(steps),
      m_fill(std::move(fill)) {
    setPen(Qt::NoPen);
    setBrush(m_fill);
}

// Here x alone decides: a point that lacks a limit still counts, though draw() breaks the band
// there.
QCPRange BandPlottable::getKeyRange(bool& found, QCP::SignDomain domain) const {
    found = false;
    QCPRange range;
    for (const Point& p : m_points)
        if (std::isfinite(p.x)) include(range, found, p.x, domain);
    return range;
}

QCPRange BandPlottable::getValueRange(bool& found, QCP::SignDomain domain,
                                      const QCPRange& in_key_range) const {
    found = false;
    QCPRange range;
    const bool all_keys = in_key_range == QCPRange();
    for (const Point& p : m_points) {
        if (!std::isfinite(p.x) || !(all_keys || in_key_range.contains(p.x))) continue;
        // Each limit counts on its own, so a point with just one of them still contributes that
        // one.
        if (std::isfinite(p.lower)) include(range, found, p.lower, domain);
        if (std::isfinite(p.upper)) include(range, found, p.upper, domain);
    }
    return range;
}

void BandPlottable::draw(QCPPainter* painter) {
    QCPAxis* kx = keyAxis();
    QCPAxis* vy = valueAxis();
    if (!kx || !vy) return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_fill);
    // One polygon per run of complete points: the upper edge forwards, the lower edge back.
    std::size_t start = 0;
    const auto complete = [](const Point& p) {
        return std::isfinite(p.x) && std::isfinite(p.lower) && std::isfinite(p.upper);
    };
    // One step past the end closes the last run. The start never lies beyond i at the test below,
    // so the unsigned difference cannot wrap; two incomplete points in a row give 0.
    for (std::size_t i = 0; i <= m_points.size(); ++i) {
        if (i < m_points.size() && complete(m_points[i])) continue;
        if (i - start >= 1) {
            QPolygonF upper, lower;
            for (std::size_t k = start; k < i; ++k) {
                const Point& p = m_points[k];
                const double px = kx->coordToPixel(p.x);
                // A step adds a corner at the new key with the old limits. Upper limits of 5 at x
                // = 1 and 8 at x = 2 give the corners (1, 5), (2, 5), (2, 8). The first point of a
                // run has no value before it to hold.
                if (m_steps && k > start) {
                    // The previous values hold up to this key.
                    upper << QPointF(px, vy->coordToPixel(m_points[k - 1].upper));
                    lower << QPointF(px, vy->coordToPixel(m_points[k - 1].lower));
                }
                upper << QPointF(px, vy->coordToPixel(p.upper));
                lower << QPointF(px, vy->coordToPixel(p.lower));
            }
            QPolygonF polygon = upper;
            // Taking the lower edge backwards makes the outline go once round the band; forwards,
            // it would cross itself.
            for (auto it = lower.rbegin(); it != lower.rend(); ++it) polygon << *it;
            // A run of a single point gives only two corners and no area, so it is not drawn.
            if (polygon.size() >= 3) painter->drawPolygon(polygon);
        }
        start = i + 1;
    }
}

// The swatch takes the middle half of the icon's height, 8 pixels of 16, so a band looks different
// from a bar's upright box.
void BandPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_fill);
    painter->drawRect(rect.adjusted(1, rect.height() * 0.25, -1, -rect.height() * 0.25));
}

}  // namespace orva::gui::charts
