#pragma once
// The pies of a chart model (orva::charts::Chart::pies), drawn by one layerable in the plot area: each in its
// own share of the area, as large a circle as fits with room for the labels beside the slices, the
// slices counter-clockwise (or clockwise) from the model's start angle, the slice texts on the
// slices and the title above the pie.

#include <qcustomplot.h>

#include <vector>

#include "core/charts/chart_model.h"

namespace orva::gui::charts {

class ChartPies : public QCPLayerable {
public:
    ChartPies(QCustomPlot* plot, std::vector<orva::charts::Pie> pies);

    // The circle pie `index` is drawn in (plot pixels); empty before the first layout.
    QRectF circle(std::size_t index) const;
    // Where the labels beside the slices of pie `index` stand (plot pixels), one per labelled slice.
    std::vector<QRectF> labelRects(std::size_t index) const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    // The pie's area and circle within the plot area `rect`.
    struct Geometry {
        QRectF area, circle;
    };
    Geometry geometry(const orva::charts::Pie& pie, const QRect& rect) const;

    // One drawn slice: its angles, its label beside it (with the slice text added when the slice is too
    // thin to hold it) and, when it fits, the text on the slice.
    struct Slice {
        double start = 0, span = 0;
        QColor fill;
        QPointF edge;  // where the slice meets the circle, for a leader to a label moved aside
        QString label;
        QRectF label_rect;
        bool moved = false;
        QString text;
        QRectF text_rect;
    };
    std::vector<Slice> layout(const orva::charts::Pie& pie, const Geometry& g) const;

    std::vector<orva::charts::Pie> m_pies;
};

}  // namespace orva::gui::charts
