#pragma once
// The pies of a chart model (chart::Chart::pies), drawn by one layerable in the plot area: each in its
// own share of the area, as large a circle as fits with room for the labels beside the slices, the
// slices counter-clockwise (or clockwise) from the model's start angle, the slice texts on the
// slices and the title above the pie.

#include <qcustomplot.h>

#include <vector>

#include "charts/chart_model.h"

namespace orva::charts {

class ChartPies : public QCPLayerable {
public:
    ChartPies(QCustomPlot* plot, std::vector<chart::Pie> pies);

    // The circle pie `index` is drawn in (plot pixels); empty before the first layout.
    QRectF circle(std::size_t index) const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    // The pie's area and circle within the plot area `rect`.
    struct Geometry {
        QRectF area, circle;
    };
    Geometry geometry(const chart::Pie& pie, const QRect& rect) const;

    std::vector<chart::Pie> m_pies;
};

}  // namespace orva::charts
