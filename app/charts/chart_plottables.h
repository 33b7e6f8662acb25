#pragma once
// The QCustomPlot plottables that draw the chart model's series.
//
// Each model series becomes exactly one plottable, however many elements it holds: a colour of the
// enrolment chart with tens of thousands of segments is one SegmentPlottable drawn with a single
// QPainter::drawLines call over the segments in view. QCustomPlot's own graphs do not fit: QCPGraph
// sorts its points by x (vertical segments share their x) and resamples dense data, which would
// join neighbouring patients' segments.
//
// Values are in plot units (chart_style.h: seconds on date axes). The plottables own copies of
// their data and are owned by the QCustomPlot they were created in. None is selectable; the hover
// texts are found by the chart widget from its own index.

#include <qcustomplot.h>

#include <QBrush>
#include <QPen>
#include <QPointF>
#include <vector>

#include "core/charts/chart_model.h"

namespace orva::gui::charts {

// Paints one marker of `shape`, `size` pixels wide, centred on `at`. Filled shapes use `fill` and
// `edge` (Qt::NoPen: no outline); line-like shapes (HLine, VLine, Cross, Plus) are stroked with
// `stroke`.
void paint_marker(QPainter* painter, orva::charts::MarkerShape shape, QPointF at, double size,
                  const QPen& stroke, const QBrush& fill, const QPen& edge);

// A line with or without markers through points in the given order; a NaN coordinate breaks it.
class LinePlottable : public QCPAbstractPlottable {
public:
    struct Style {
        bool has_line = false;
        QPen line;
        orva::charts::MarkerShape marker = orva::charts::MarkerShape::None;
        double marker_size = 0;  // pixels
        QPen marker_stroke;      // line-like shapes
        QBrush marker_fill;
        QPen marker_edge;  // Qt::NoPen when none
    };

    LinePlottable(QCPAxis* key_axis, QCPAxis* value_axis, std::vector<QPointF> points, Style style);

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain domain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& found, QCP::SignDomain domain = QCP::sdBoth,
                           const QCPRange& in_key_range = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::vector<QPointF> m_points;
    Style m_style;
    // Points given in ascending x (a value per patient side by side): a redraw then visits only
    // those in view and their two neighbours, however many there are.
    bool m_sorted_x = false;
};

// Vertical strokes (or filled bars of a width in x units) between two values at one x.
class SegmentPlottable : public QCPAbstractPlottable {
public:
    struct Item {
        double x = 0, y0 = 0, y1 = 0;
    };
    struct Style {
        bool bars = false;  // filled rectangles `bar_width` x units wide; else strokes of `stroke`
        QPen stroke;
        double bar_width = 0.8;
        QBrush fill;
        QPen edge;  // bars' outline, Qt::NoPen when none
        // Strokes with round ends (stroke's cap style): when so many overlap in view that the
        // ends cannot be told apart, they are filled as plain rectangles of the pen's width.
        bool dense_as_rectangles = false;
    };

    SegmentPlottable(QCPAxis* key_axis, QCPAxis* value_axis, std::vector<Item> items, Style style);

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain domain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& found, QCP::SignDomain domain = QCP::sdBoth,
                           const QCPRange& in_key_range = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::vector<Item> m_items;  // sorted by x, so only the part in view is visited
    Style m_style;
    mutable std::vector<QLineF> m_lines;  // reused drawing buffers
    mutable std::vector<QRectF> m_rects;
};

// A line across the whole plot area at one value. It takes no part in fitting the axes.
class ReferencePlottable : public QCPAbstractPlottable {
public:
    ReferencePlottable(QCPAxis* key_axis, QCPAxis* value_axis, bool horizontal, double value, QPen pen);

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& found, QCP::SignDomain = QCP::sdBoth,
                           const QCPRange& = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    bool m_horizontal;
    double m_value;
    QPen m_pen;
};

// A filled area between a lower and an upper curve over the same keys (a confidence band), drawn
// as steps (each value holds up to the next key) or straight lines. A NaN leaves a gap.
class BandPlottable : public QCPAbstractPlottable {
public:
    struct Point {
        double x = 0, lower = 0, upper = 0;
    };
    BandPlottable(QCPAxis* key_axis, QCPAxis* value_axis, std::vector<Point> points, bool steps, QBrush fill);

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain domain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& found, QCP::SignDomain domain = QCP::sdBoth,
                           const QCPRange& in_key_range = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::vector<Point> m_points;
    bool m_steps;
    QBrush m_fill;
};

}  // namespace orva::gui::charts
