#pragma once
// What the chart model draws above its series: texts (with their boxes), arrows and the labels of
// highlighted ticks. One layerable paints all of them, so a chart with tens of thousands of flags
// ("X", "+3") costs one object, not one QCPItemText each; texts anchored in data coordinates that
// lie outside the view are skipped. It is made after the series, on their layer, so it paints above
// them and below the legends.

#include <qcustomplot.h>

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <vector>

#include "core/charts/chart_model.h"

namespace orva::gui::charts {

// The plot's axes for the model's axis ids, with the kind of each (for the value conversion).
struct AxisMap {
    QPointer<QCPAxis> x, y, y2;
    orva::charts::AxisKind x_kind = orva::charts::AxisKind::Numeric;
    orva::charts::AxisKind y_kind = orva::charts::AxisKind::Numeric;
    orva::charts::AxisKind y2_kind = orva::charts::AxisKind::Numeric;

    QCPAxis* value_axis(orva::charts::AxisId id) const {
        return id == orva::charts::AxisId::Y2 ? y2.data() : y.data();
    }
    orva::charts::AxisKind value_kind(orva::charts::AxisId id) const {
        return id == orva::charts::AxisId::Y2 ? y2_kind : y_kind;
    }
};

class ChartDecorations : public QCPLayerable {
public:
    struct HighlightedTick {
        orva::charts::AxisId axis = orva::charts::AxisId::X;
        double value = 0;  // plot units
        QString label;
        QFont font;
        double rotation = 0;  // model degrees, counter-clockwise
    };

    ChartDecorations(QCustomPlot* plot, AxisMap axes, double px_per_pt);

    void set_texts(const std::vector<orva::charts::TextItem>& texts);
    void set_arrows(const std::vector<orva::charts::ArrowItem>& arrows);
    void set_highlighted_ticks(std::vector<HighlightedTick> ticks);

    // Where the model position lands on the screen, in the plot's pixels.
    QPointF pixel(const orva::charts::Position& at, orva::charts::AxisId y_axis,
                  const orva::charts::Offset& offset = {}) const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    struct Text {
        orva::charts::TextItem item;
        QString text;
        QFont font;
        QSizeF size;              // of the text without its box
        std::size_t picture = 0;  // index into m_pictures
        bool data_anchored = false;
    };

    void draw_text(QCPPainter* painter, const Text& t, QPointF anchor) const;
    // The text drawn once into a transparent picture, kept for the next repaints.
    const QPixmap& text_picture(const Text& t, double ratio) const;
    void draw_arrow(QCPPainter* painter, const orva::charts::ArrowItem& a) const;
    void draw_highlighted_tick(QCPPainter* painter, const HighlightedTick& t) const;

    AxisMap m_axes;
    double m_px_per_pt;
    std::vector<Text> m_texts;
    std::vector<orva::charts::ArrowItem> m_arrows;
    std::vector<HighlightedTick> m_ticks;
    struct Picture {
        QPixmap pixmap;  // drawn on first use
        double ratio = 0;
    };
    mutable std::vector<Picture> m_pictures;  // one per distinct look of text
};

}  // namespace orva::gui::charts
