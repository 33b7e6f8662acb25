/*
 * Shows one chart model as an interactive plot with a toolbar for the full view, panning, zooming
 * and saving. Each new model rebuilds the whole plot: axes and legends first, then the series as
 * plottables together with their hover entries, then decorations, fitted ranges and the remembered
 * home view. Model values pass through plot_value on their way to the plot, so dates become
 * seconds. Mouse moves search the hover entries, which must be sorted by x again whenever a series
 * is added. Margins and legend positions that depend on pixel sizes are worked out around the
 * plot's layout and again after a resize.
 */
#include "app/charts/chart_widget.h"

#include <qcustomplot.h>

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSaveFile>
#include <QTimeZone>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "app/charts/chart_pies.h"
#include "app/charts/chart_plottables.h"
#include "app/charts/chart_style.h"
#include "app/charts/chart_tickers.h"
#include "app/shell/suite_state.h"
#include "core/export/atomic_file.h"
#include "core/platform/paths.h"

namespace orva::gui::charts {

using namespace orva::charts;

namespace {

// How close (in pixels) the pointer must come to an element for its hover text to show.
constexpr double kHoverTolerance = 4;
// Share of the data range left free on each side of an axis fitted to its data.
constexpr double kFitMargin = 0.05;
// Pixels between the bottom axis's title and a legend placed under it.
constexpr double kBelowLegendGap = 6;

// These are starting places for some positions. Auto begins in the upper right until
// place_auto_legends compares the corners, and BelowCenter is switched to free placement by
// add_legend_layout. BelowHorizontal stays at the bottom centre of the inset layout.
Qt::Alignment legend_alignment(LegendPosition p) {
    switch (p) {
        case LegendPosition::UpperLeft:
            return Qt::AlignTop | Qt::AlignLeft;
        case LegendPosition::LowerLeft:
            return Qt::AlignBottom | Qt::AlignLeft;
        case LegendPosition::LowerRight:
            return Qt::AlignBottom | Qt::AlignRight;
        case LegendPosition::BelowHorizontal:
        case LegendPosition::BelowCenter:
            return Qt::AlignBottom | Qt::AlignHCenter;
        case LegendPosition::Auto:
        case LegendPosition::UpperRight:
            return Qt::AlignTop | Qt::AlignRight;
    }
    return Qt::AlignTop | Qt::AlignRight;
}

// How far the bottom axis reaches below the plot area, in pixels: its ticks, its tick labels
// (every label the model lists, turned as drawn, a highlighted one in its larger bold font) and
// its title.
double bottom_axis_reach(const QCPAxis* axis, const Axis& model) {
    if (!axis->visible()) return 0;
    const double turn = axis->tickLabelRotation() * M_PI / 180.0;
    const double sin_t = std::abs(std::sin(turn)), cos_t = std::abs(std::cos(turn));
    const QFontMetricsF fm(axis->tickLabelFont());
    // Starting from one line of text reserves room for the labels of an axis whose ticks are
    // generated automatically and so are not listed in the model.
    double labels = fm.height();
    for (const Tick& t : model.ticks) {
        const QString text = QString::fromStdString(t.label);
        double w = fm.horizontalAdvance(text), h = fm.height();
        if (t.highlighted && model.highlight_font_size) {
            const QFontMetricsF big(chart_font(*model.highlight_font_size, true));
            w = big.horizontalAdvance(text);
            h = big.height();
        }
        // The height of a turned text box is sin * width + cos * height. A label of 80 by 12 px
        // takes 12 px upright, 80 px at 90 degrees and about 50 px at 30 degrees.
        labels = std::max(labels, sin_t * w + cos_t * h);
    }
    double reach = axis->offset() + std::max(0, axis->tickLengthOut()) + axis->tickLabelPadding() + labels;
    if (!axis->label().isEmpty()) reach += axis->labelPadding() + QFontMetricsF(axis->labelFont()).height();
    return reach + axis->padding();
}

void style_legend(QCPLegend* legend, const Legend& model) {
    legend->setFont(chart_font(model.font_size));
    legend->setBrush(QColor(255, 255, 255, 204));
    legend->setBorderPen(QPen(QColor(204, 204, 204)));
    legend->setIconSize(QSize(26, 12));
    legend->setRowSpacing(0);
    // Filling columns first without a wrap puts all entries in one row. A column count in the
    // model adds the wrap later, in add_legend_layout.
    if (model.position == LegendPosition::BelowHorizontal)
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setVisible(false);  // shown once a series is listed in it
}

}  // namespace

// The toolbar's actions are created before the first build_plot, which draws the still empty
// default chart. build_plot inserts the plot at position 0 of the layout, so the toolbar stays
// below it through every rebuild.
ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("chart_toolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolbar->setStyleSheet(
        QStringLiteral("QToolBar { background: #f2f2f2; border-top: 1px solid #d0d0d0; spacing: 4px; }"
                       " QToolButton { color: #222222; padding: 3px 8px; }"
                       " QToolButton:checked { background: #cfe2f3; border: 1px solid #8fb3d9; }"
                       " QLabel { color: #333333; padding-left: 12px; }"));

    QAction* home = m_toolbar->addAction(QStringLiteral("⌂ Vista completa"), this, &ChartWidget::home);
    home->setObjectName(QStringLiteral("chart_home"));
    home->setToolTip(QStringLiteral("Torna alla vista completa"));

    auto* modes = new QActionGroup(this);
    // ExclusiveOptional lets the user switch the active mode off again by clicking it, which
    // leaves both actions unchecked and gives Mode::None.
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    m_pan = m_toolbar->addAction(QStringLiteral("✥ Sposta"));
    m_pan->setObjectName(QStringLiteral("chart_pan"));
    m_pan->setToolTip(QStringLiteral("Trascina per spostare la vista"));
    m_pan->setCheckable(true);
    m_zoom = m_toolbar->addAction(QStringLiteral("⬚ Zoom"));
    m_zoom->setObjectName(QStringLiteral("chart_zoom"));
    m_zoom->setToolTip(QStringLiteral("Trascina un rettangolo per ingrandire"));
    m_zoom->setCheckable(true);
    modes->addAction(m_pan);
    modes->addAction(m_zoom);
    // The triggered signal comes from user activation and not from setChecked, so set_mode can
    // update the check marks without calling itself again.
    connect(modes, &QActionGroup::triggered, this, [this] {
        set_mode(m_pan->isChecked() ? Mode::Pan : m_zoom->isChecked() ? Mode::Zoom : Mode::None);
    });

    QAction* save = m_toolbar->addAction(QStringLiteral("Salva PNG"), this, &ChartWidget::save_picture);
    save->setObjectName(QStringLiteral("chart_save"));
    save->setToolTip(QStringLiteral("Salva l'immagine del grafico"));

    m_coordinates = new QLabel(m_toolbar);
    m_coordinates->setObjectName(QStringLiteral("chart_coordinates"));
    m_toolbar->addWidget(m_coordinates);

    build_plot();
    m_layout->addWidget(m_toolbar);
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::set_toolbar_visible(bool visible) {
    m_toolbar->setVisible(visible);
    updateGeometry();
}

// A point is 1/72 inch, so at 96 dpi one point is 1.33 px.
double ChartWidget::px_per_pt() const {
    return logicalDpiY() / 72.0;
}

// The figure size in inches is turned into pixels and the toolbar's height is added below it: 8 by
// 5 inches at 96 dpi asks for 768 by 480 plus the toolbar. Without a figure size the plot asks for
// 640 by 480.
QSize ChartWidget::sizeHint() const {
    const int toolbar = m_toolbar ? m_toolbar->sizeHint().height() : 0;
    if (m_chart.width_inches > 0 && m_chart.height_inches > 0)
        return {static_cast<int>(m_chart.width_inches * logicalDpiX()),
                static_cast<int>(m_chart.height_inches * logicalDpiY()) + toolbar};
    return {640, 480 + toolbar};
}

// Nothing of the old view is carried over: zoom and pan positions are lost and the new chart opens
// at its own fitted ranges. The chosen mouse mode does survive, because build_plot ends by
// applying m_mode to the new plot.
void ChartWidget::set_chart(orva::charts::Chart chart) {
    m_chart = std::move(chart);
    build_plot();
    updateGeometry();
}

void ChartWidget::build_plot() {
    // The previous drawing goes with everything attached to it: plottables, legends, decorations
    // and its mouse handler.
    QRect geometry;
    if (m_plot) {
        geometry = m_plot->geometry();
        // deleteLater keeps the old plot alive until control returns to the event loop. Cutting
        // its signals and the event filter now stops it from calling handlers that already work
        // with the new plot's state.
        m_plot->disconnect(this);
        m_plot->removeEventFilter(this);
        m_plot->hide();
        m_layout->removeWidget(m_plot);
        m_plot->deleteLater();
    }
    set_hover_text(QString(), QPoint());
    m_hover.clear();
    // The two maxima only ever grow while series are indexed, so they start again from zero for
    // each chart; values left from a previous one would widen every hover search.
    m_hover_max_half_width = 0;
    m_hover_max_reach = 0;
    m_legends.clear();
    m_has_auto_legend = false;
    m_below_legends.clear();
    m_title = nullptr;
    // Stack tops left from the previous chart would lift the new chart's bars off their base.
    m_stack_tops.clear();

    auto* plot = new QCustomPlot(this);
    m_plot = plot;
    plot->setObjectName(QStringLiteral("chart_plot"));
    plot->setBackground(Qt::white);
    // Legend entries are added by hand in add_plottable, because a series may belong to any of
    // several legends or to none.
    plot->setAutoAddPlottableToLegend(false);
    plot->setMouseTracking(true);
    plot->setNoAntialiasingOnDrag(true);
    plot->setPlottingHint(QCP::phFastPolylines, true);
    plot->setPlottingHint(QCP::phCacheLabels, true);
    plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plot->installEventFilter(this);
    m_layout->insertWidget(0, plot, 1);
    // The new plot takes the old one's place at once, so that what is computed from pixels (hover,
    // label room) is right before the next layout pass.
    if (geometry.isValid()) plot->setGeometry(geometry);
    m_layout->activate();
    plot->setViewport(plot->rect());
    if (isVisible()) plot->show();

    m_axes = AxisMap{plot->xAxis, plot->yAxis, plot->yAxis2, m_chart.x.kind, m_chart.y.kind, m_chart.y2.kind};

    if (!m_chart.title.empty()) {
        // The new row pushes the plot area down to row 1. m_title remembers the element because
        // place_fixed_layout has to subtract its height from the top margin.
        plot->plotLayout()->insertRow(0);
        auto* title = new QCPTextElement(plot, QString::fromStdString(m_chart.title),
                                         chart_font(m_chart.title_font_size));
        plot->plotLayout()->addElement(0, 0, title);
        m_title = title;
    }

    setup_axis(plot->xAxis, m_chart.x, AxisId::X);
    setup_axis(plot->yAxis, m_chart.y, AxisId::Y);
    if (m_chart.has_y2) {
        setup_axis(plot->yAxis2, m_chart.y2, AxisId::Y2);
    } else {
        // Without a second scale the right axis is only the frame's right edge: visible, but with
        // no ticks, labels or grid.
        plot->yAxis2->setVisible(true);
        plot->yAxis2->setTicks(false);
        plot->yAxis2->setTickLabels(false);
        plot->yAxis2->grid()->setVisible(false);
    }
    // The top edge closes the frame like the other three.
    plot->xAxis2->setVisible(true);
    plot->xAxis2->setTicks(false);
    plot->xAxis2->setTickLabels(false);
    plot->xAxis2->grid()->setVisible(false);
    connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot->xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    // The right edge follows the left axis only when it has no scale of its own; with a second
    // scale this link would overwrite that scale at every zoom or drag.
    if (!m_chart.has_y2)
        connect(plot->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot->yAxis2,
                qOverload<const QCPRange&>(&QCPAxis::setRange));

    // Arrows above the plot area (the searched patient) need room over its top edge. Charts with
    // a label per element keep that room whether or not one is marked, so a search does not
    // shift the plot.
    QCPAxisRect* rect = plot->axisRect();
    const bool above = !m_chart.arrows.empty() || !m_chart.x.ticks.empty() ||
                       std::any_of(m_chart.texts.begin(), m_chart.texts.end(), [](const auto& t) {
                           return t.at.y_system == CoordSystem::AxisFraction && t.at.y > 1;
                       });
    // Texts hung under the bottom edge by a pixel offset (the patients at risk under a month axis)
    // need that much room below it.
    double below = 0;
    // A negative dy points down. The room needed is the offset plus twice the font size for the
    // text itself: a 9 pt text hung 40 px down asks for 40 + 18 = 58 px. The deepest text decides.
    for (const auto& t : m_chart.texts)
        if (t.at.y_system == CoordSystem::AxisFraction && t.at.y <= 0 &&
            t.offset.unit == OffsetUnit::Pixels && t.offset.dy < 0)
            below = std::max(below, -t.offset.dy + 2 * t.style.font_size);
    // Kept in a member because place_fixed_layout replaces the minimum margins at each resize and
    // needs the left, right and bottom values as lower limits.
    m_base_margins = QMargins(15, above ? 48 : 15, 15, std::max(15, static_cast<int>(std::ceil(below))));
    rect->setMinimumMargins(m_base_margins);
    rect->setBackground(Qt::white);

    QList<QCPAxis*> vertical{plot->yAxis};
    if (m_chart.has_y2) vertical << plot->yAxis2;
    // The second value axis joins dragging and zooming only when it carries a scale. Otherwise it
    // already follows the left axis through the range link above.
    rect->setRangeDragAxes({plot->xAxis}, vertical);
    rect->setRangeZoomAxes({plot->xAxis}, vertical);

    // Legends: the first is QCustomPlot's own, the others are added to the plot area's inset layout.
    for (std::size_t i = 0; i < m_chart.legends.size(); ++i) {
        QCPLegend* legend = nullptr;
        if (i == 0) {
            legend = plot->legend;
            rect->insetLayout()->setInsetAlignment(0, legend_alignment(m_chart.legends[i].position));
        } else {
            legend = new QCPLegend;
            rect->insetLayout()->addElement(legend, legend_alignment(m_chart.legends[i].position));
            legend->setLayer(QStringLiteral("legend"));
        }
        style_legend(legend, m_chart.legends[i]);
        if (m_chart.legends[i].position == LegendPosition::Auto) m_has_auto_legend = true;
        // A series names its legend by position in the model's list, so this vector has to stay in
        // the same order as m_chart.legends.
        m_legends.emplace_back(legend);
        add_legend_layout(legend, static_cast<int>(i), m_chart.legends[i]);
    }

    // Series come after the legends because add_plottable looks their legend up in m_legends. They
    // must go in model order: stacked bars rest on the tops left by the series before them, and on
    // a hover tie the higher series index wins.
    for (std::size_t i = 0; i < m_chart.series.size(); ++i) add_plottable(m_chart.series[i], i);

    m_decorations = new ChartDecorations(plot, m_axes, px_per_pt());
    m_decorations->set_texts(m_chart.texts);
    m_decorations->set_arrows(m_chart.arrows);
    std::vector<ChartDecorations::HighlightedTick> highlighted;
    const std::pair<AxisId, const Axis*> axes[] = {
        {AxisId::X, &m_chart.x}, {AxisId::Y, &m_chart.y}, {AxisId::Y2, &m_chart.y2}};
    // LabelTicker leaves the labels of highlighted ticks empty, so each one is passed on here with
    // its text, place and font. The bold font takes the highlight size when the model has one and
    // the ordinary tick size otherwise.
    for (const auto& [id, axis] : axes) {
        if (id == AxisId::Y2 && !m_chart.has_y2) continue;
        for (const Tick& t : axis->ticks)
            if (t.highlighted)
                highlighted.push_back(
                    {id, plot_value(axis->kind, t.value), QString::fromStdString(t.label),
                     chart_font(axis->highlight_font_size.value_or(axis->tick_font_size), true),
                     axis->tick_rotation});
    }
    m_decorations->set_highlighted_ticks(std::move(highlighted));
    if (!m_chart.pies.empty()) {
        new ChartPies(plot, m_chart.pies);
        // A chart of pies alone has no frame either.
        if (!m_chart.x.visible && !m_chart.y.visible) {
            plot->xAxis2->setVisible(false);
            plot->yAxis2->setVisible(false);
        }
    }

    // One sort after all series are indexed is enough here; add_series has to sort again for
    // itself.
    sort_hover();
    fit_ranges();
    // Taken right after fitting, before the user can move the view. home() restores exactly these
    // six numbers and does not fit the data again.
    m_home = View{plot->xAxis->range().lower, plot->xAxis->range().upper,  plot->yAxis->range().lower,
                  plot->yAxis->range().upper, plot->yAxis2->range().lower, plot->yAxis2->range().upper};

    connect(plot, &QCustomPlot::mouseMove, this, &ChartWidget::on_mouse_move);
    // Labelled ticks thinned for an axis length the layout has since changed get drawn again.
    connect(plot, &QCustomPlot::afterReplot, this, [plot] {
        // The replot is queued because this handler runs at the end of a replot already. It
        // repeats only while a ticker's stored length differs from the axis by a pixel or more,
        // and one stale ticker is reason enough, hence the early return.
        for (QCPAxis* axis : plot->axisRect()->axes())
            if (auto* ticker = dynamic_cast<LabelTicker*>(axis->ticker().data()); ticker && ticker->stale()) {
                plot->replot(QCustomPlot::rpQueuedReplot);
                return;
            }
    });
    if (!m_below_legends.empty())
        connect(plot, &QCustomPlot::afterLayout, this, &ChartWidget::place_below_legends);
    // The order of these last steps matters. The fixed margins must be set before the replot so
    // that the layout uses them, while the automatic legends come after it, since they compare
    // pixel positions that exist only once the plot has been laid out.
    apply_mode();
    place_fixed_layout(plot->size());
    plot->replot();
    place_auto_legends();
}

void ChartWidget::place_auto_legends() {
    // A legend without a place of its own goes to the corner of the plot area where it hides the
    // fewest points and labels (upper right on a tie).
    QCustomPlot* plot = m_plot;
    if (!plot || !m_has_auto_legend) return;
    QCPAxisRect* rect = plot->axisRect();
    std::vector<QPointF> marks;
    bool collected = false;
    bool moved = false;
    for (std::size_t i = 0; i < m_legends.size() && i < m_chart.legends.size(); ++i) {
        QCPLegend* legend = m_legends[i];
        if (!legend || !legend->visible() || m_chart.legends[i].position != LegendPosition::Auto) continue;
        // The marks are gathered at most once, and only if some visible legend needs them, then
        // shared by all automatic legends. They are pixel positions, so they hold for the current
        // size and ranges only.
        if (!collected) {
            collected = true;
            for (const Series& s : m_chart.series) {
                const AxisId axis = series_base(s).y_axis;
                if (const auto* line = std::get_if<LineSeries>(&s)) {
                    for (std::size_t k = 0; k < std::min(line->x.size(), line->y.size()); ++k)
                        marks.push_back(to_pixel(line->x[k], line->y[k], axis));
                } else if (const auto* seg = std::get_if<SegmentSeries>(&s)) {
                    for (const Segment& g : seg->segments) {
                        marks.push_back(to_pixel(g.x, g.y0, axis));
                        marks.push_back(to_pixel(g.x, g.y1, axis));
                    }
                } else if (const auto* bars = std::get_if<BarSeries>(&s)) {
                    for (std::size_t k = 0; k < std::min(bars->x.size(), bars->height.size()); ++k)
                        marks.push_back(to_pixel(bars->x[k], bars->height[k], axis));
                }
            }
            for (const TextItem& t : m_chart.texts)
                if (t.at.x_system == CoordSystem::Data && t.at.y_system == CoordSystem::Data)
                    marks.push_back(m_decorations->pixel(t.at, t.y_axis, t.offset));
        }
        const QSize size = legend->minimumOuterSizeHint();
        const QRect area = rect->rect();
        const Qt::Alignment corners[] = {Qt::AlignTop | Qt::AlignRight, Qt::AlignTop | Qt::AlignLeft,
                                         Qt::AlignBottom | Qt::AlignLeft, Qt::AlignBottom | Qt::AlignRight};
        Qt::Alignment best = corners[0];
        std::size_t fewest = std::numeric_limits<std::size_t>::max();
        // Each corner is tried by laying a box of the legend's minimum size there and counting the
        // marks inside it. The strict comparison below keeps the earlier corner on a tie, so the
        // order of the list is the order of preference: counts of 3, 0, 0 and 5 choose the upper
        // left.
        for (Qt::Alignment corner : corners) {
            const int left = corner & Qt::AlignLeft ? area.left() : area.right() - size.width();
            const int top = corner & Qt::AlignTop ? area.top() : area.bottom() - size.height();
            const QRectF box(left, top, size.width(), size.height());
            const auto hidden = static_cast<std::size_t>(
                std::count_if(marks.begin(), marks.end(), [&](const QPointF& p) { return box.contains(p); }));
            if (hidden < fewest) {
                fewest = hidden;
                best = corner;
            }
        }
        const int index = static_cast<int>(i);
        if (rect->insetLayout()->insetAlignment(index) != best) {
            rect->insetLayout()->setInsetAlignment(index, best);
            moved = true;
        }
    }
    // A second drawing is spent only when a legend really changed corner.
    if (moved) plot->replot();
}

void ChartWidget::add_legend_layout(QCPLegend* legend, int inset_index, const Legend& model) {
    if (model.columns > 0) {
        // With columns filled first, the wrap is the number of entries per row: 7 entries and 3
        // columns give rows of 3, 3 and 1. A count of zero leaves the legend's fill order and wrap
        // as they were.
        legend->setWrap(model.columns);
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    }
    if (model.position != LegendPosition::BelowCenter) return;
    // Outside the plot area: placed freely in the inset layout (whose elements may lie beyond the
    // plot area's edges), at the spot place_below_legends computes; the title is an element of its own.
    QCPLayoutInset* inset = m_plot->axisRect()->insetLayout();
    inset->setInsetPlacement(inset_index, QCPLayoutInset::ipFree);
    // The index -1 and the null title stand for a legend without a title; both are replaced below
    // when the model has one.
    BelowLegend below{inset_index, -1, nullptr, model.below};
    if (!model.title.empty()) {
        auto* title = new QCPTextElement(m_plot, QString::fromStdString(model.title),
                                         chart_font(model.font_size, true));
        // A rectangle without size is enough for now, because place_below_legends gives the title
        // its real place before each painting.
        inset->addElement(title, QRectF(0, 1, 0, 0));
        title->setLayer(QStringLiteral("legend"));
        // Must be read straight after the insertion, while the title is still the last element of
        // the inset layout.
        below.title_index = inset->elementCount() - 1;
        below.title = title;
    }
    m_below_legends.push_back(below);
}

// Does nothing for a chart without a fixed plot area, whose margins then stay at the values
// build_plot set. The size is a parameter because the resize filter runs before the plot has
// handled its new size.
void ChartWidget::place_fixed_layout(const QSize& size) {
    QCustomPlot* plot = m_plot;
    if (!plot || size.isEmpty() || !m_chart.plot_area) return;
    // The plot area at its fractions of the figure, as minimum margins: an axis whose labels need
    // more room still gets it, so nothing is cut off. The title row above the plot area takes its
    // share of the top margin, and an arrow over the plot stands in what is left of it.
    const PlotArea& a = *m_chart.plot_area;
    // For a plot of 800 by 600 px with left 0.1, right 0.9, top 0.9 and bottom 0.15, the margins
    // come to 80, 80, 60 and 90 px. A title row taking 29 px with its spacing leaves 31 of the 60
    // at the top, where the lower limit is 15.
    const double w = size.width(), h = size.height();
    const int title = m_title
                          ? static_cast<QCPLayoutElement*>(m_title.data())->minimumOuterSizeHint().height() +
                                plot->plotLayout()->rowSpacing()
                          : 0;
    const QMargins& base = m_base_margins;
    plot->axisRect()->setMinimumMargins(
        QMargins(std::max(base.left(), static_cast<int>(std::lround(w * a.left))),
                 std::max(15, static_cast<int>(std::lround(h * (1 - a.top))) - title),
                 std::max(base.right(), static_cast<int>(std::lround(w * (1 - a.right)))),
                 std::max(base.bottom(), static_cast<int>(std::lround(h * a.bottom)))));
}

void ChartWidget::place_below_legends() {
    // Runs once the plot area has its size for this drawing, before anything is painted. Inset
    // rectangles are fractions of the inset layout's own rectangle, which lies inside the plot
    // area's margins: positions are worked out in pixels first.
    QCustomPlot* plot = m_plot;
    if (!plot || m_below_legends.empty()) return;
    QCPAxisRect* rect = plot->axisRect();
    QCPLayoutInset* inset = rect->insetLayout();
    const QRect area = rect->rect(), room = inset->rect();
    // The sizes of the inset rectangle are divisors below, so a plot too small to have one is left
    // alone until a later layout.
    if (area.width() < 1 || area.height() < 1 || room.width() < 1 || room.height() < 1) return;
    // Turns a pixel position into fractions of the inset rectangle. With that rectangle starting
    // at 100 and 500 px wide, a legend 200 px wide at pixel 250 gets x = 0.3 and width = 0.4.
    // Values outside 0 to 1 are what puts an element beyond the plot area.
    auto place = [&](int index, const QSize& size, double left, double top) {
        inset->setInsetRect(
            index, QRectF((left - room.left()) / room.width(), (top - room.top()) / room.height(),
                          double(size.width()) / room.width(), double(size.height()) / room.height()));
    };
    const double centre = area.left() + area.width() / 2.0;
    // The lower of two candidates is used as the top. For an area from 50 to 449 (400 px high) and
    // a model distance of 0.2, the model asks for 530. An axis reaching 60 px gives 515, so 530
    // stands; one reaching 90 px gives 545 and pushes the legend down.
    for (const BelowLegend& b : m_below_legends) {
        auto* legend = qobject_cast<QCPLegend*>(inset->elementAt(b.legend_index));
        if (!legend) continue;
        // Under the bottom axis's title whatever the length of its tick labels.
        double top = std::max(area.top() + area.height() * (1 + b.below),
                              area.bottom() + bottom_axis_reach(plot->xAxis, m_chart.x) + kBelowLegendGap);
        if (b.title) {
            // (minimumOuterSizeHint is public in the base class only.)
            const QSize t = static_cast<QCPLayoutElement*>(b.title)->minimumOuterSizeHint();
            // A legend stays hidden until a series is listed in it, and its title must not appear
            // alone.
            b.title->setVisible(legend->visible());
            place(b.title_index, t, centre - t.width() / 2.0, top);
            top += t.height();
        }
        const QSize l = legend->minimumOuterSizeHint();
        place(b.legend_index, l, centre - l.width() / 2.0, top);
    }
    // The layout step is already over when afterLayout arrives, so the inset layout is updated
    // once more to make the new rectangles count in this drawing.
    inset->update(QCPLayoutElement::upLayout);
}

void ChartWidget::setup_axis(QCPAxis* axis, const orva::charts::Axis& model, AxisId id) {
    axis->setVisible(model.visible);
    axis->setLabel(QString::fromStdString(model.label));
    axis->setLabelColor(qcolor(model.label_color));
    axis->setLabelFont(chart_font(model.label_font_size, model.label_bold));
    axis->setTickLabelColor(qcolor(model.tick_color));
    const QFont tick_font = chart_font(model.tick_font_size);
    axis->setTickLabelFont(tick_font);
    // The model's angle has the opposite sign to QCustomPlot's, which accepts -90 to 90 degrees:
    // 45 becomes -45.
    axis->setTickLabelRotation(std::clamp(-model.tick_rotation, -90.0, 90.0));
    axis->setTickLength(0, 4);
    axis->setSubTicks(false);
    axis->setSubTickLength(0, 0);
    axis->setNumberFormat(QStringLiteral("gb"));

    if (!model.ticks.empty()) {
        std::vector<LabelTicker::Tick> ticks;
        ticks.reserve(model.ticks.size());
        const QFontMetricsF fm(tick_font);
        double widest = 0;
        // The widest label is measured only for upright labels on the bottom axis, the one case
        // where the width decides how many fit. A turn of 45 degrees or more counts as turned.
        for (const Tick& t : model.ticks) {
            ticks.push_back(
                {plot_value(model.kind, t.value), QString::fromStdString(t.label), t.highlighted});
            if (id == AxisId::X && std::abs(model.tick_rotation) < 45)
                widest = std::max(widest, fm.horizontalAdvance(ticks.back().label));
        }
        // Turned labels on the bottom axis, and all labels on the side axes, need a line's height
        // each; upright labels on the bottom axis need their width.
        const bool by_height = id != AxisId::X || std::abs(model.tick_rotation) >= 45;
        // A font height of 14 px gives 16.1 px per label, so a side axis of 400 px shows up to 24
        // labels before LabelTicker starts to thin them.
        const double spacing = by_height ? fm.height() * 1.15 : widest + fm.averageCharWidth() * 2;
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new LabelTicker(axis, std::move(ticks), spacing)));
        // A highlighted label is drawn larger than the others: the axis title keeps clear of it.
        if (model.highlight_font_size && *model.highlight_font_size > model.tick_font_size && by_height) {
            const QFontMetricsF big(chart_font(*model.highlight_font_size, true));
            const auto longest = std::max_element(
                model.ticks.begin(), model.ticks.end(),
                [](const Tick& x, const Tick& y) { return x.label.size() < y.label.size(); });
            const QString label = QString::fromStdString(longest->label);
            // If the longest label is 60 px wide in the tick font and 84 px in the highlight font,
            // the axis title moves 24 px further out. This is done whether or not a tick is
            // highlighted now, and it cannot add up over time because each build starts with new
            // axes.
            const double grow = big.horizontalAdvance(label) - fm.horizontalAdvance(label);
            if (grow > 0) axis->setLabelPadding(axis->labelPadding() + static_cast<int>(std::ceil(grow)));
        }
    } else if (model.kind == AxisKind::Date) {
        // Reached only without explicit ticks, which take precedence over the date settings. A
        // numeric axis without ticks gets neither branch and keeps QCustomPlot's default ticker.
        const QString format = qt_date_format(model.date_format.empty() ? "%d/%m/%Y" : model.date_format);
        if (model.date_tick_months > 0) {
            axis->setTicker(QSharedPointer<QCPAxisTicker>(new MonthTicker(model.date_tick_months, format)));
        } else {
            QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
            ticker->setDateTimeFormat(format);
            // Plot values carry no time zone. With the local zone, a midnight value could be
            // labelled with the day before.
            ticker->setTimeZone(QTimeZone::utc());
            axis->setTicker(ticker);
        }
    }

    QCPGrid* grid = axis->grid();
    grid->setVisible(model.grid.visible);
    grid->setSubGridVisible(false);
    grid->setZeroLinePen(Qt::NoPen);
    grid->setPen(line_pen(model.grid.line, px_per_pt()));
    // In QCustomPlot's layer order "grid" lies under the plottables and "axes" over them, so the
    // choice of layer decides whether the grid lines cross the data.
    grid->setLayer(model.grid.behind_data ? QStringLiteral("grid") : QStringLiteral("axes"));
}

// Reads the ranges back from the finished plottables, so every series must have been added before.
// Each axis is fitted on its own, and limits fixed in the model replace the fitted ones.
void ChartWidget::fit_ranges() {
    QCustomPlot* plot = m_plot;
    auto fitted = [&](QCPAxis* axis, const orva::charts::Axis& model, double& lo, double& hi) {
        bool any = false;
        QCPRange data;
        for (int i = 0; i < plot->plottableCount(); ++i) {
            QCPAbstractPlottable* p = plot->plottable(i);
            bool found = false;
            QCPRange r;
            // A plottable counts only for the axes it was created on, so series on the second
            // value axis do not stretch the first.
            if (p->keyAxis() == axis)
                r = p->getKeyRange(found);
            else if (p->valueAxis() == axis)
                r = p->getValueRange(found);
            if (!found) continue;
            data = any ? QCPRange(std::min(data.lower, r.lower), std::max(data.upper, r.upper)) : r;
            any = true;
        }
        if (!any) data = QCPRange(0, 1);
        double size = data.size();
        // A single value of 20 is widened by 5% to 19..21, and the usual margin then makes it
        // 18.9..21.1. Zero has no percentage to use and gets one unit each side.
        if (size <= 0) {
            // One value: a little room either side (a day on date axes).
            const double half =
                model.kind == AxisKind::Date ? 86400 : (data.lower == 0 ? 1 : std::abs(data.lower) * 0.05);
            data = QCPRange(data.lower - half, data.upper + half);
            size = data.size();
        }
        // The margin applies only to ends taken from the data: values from 0 to 200 show as -10 to
        // 210, while a limit set in the model is used exactly as given.
        lo = model.min ? plot_value(model.kind, *model.min) : data.lower - size * kFitMargin;
        hi = model.max ? plot_value(model.kind, *model.max) : data.upper + size * kFitMargin;
        // Written as a negation so that it also catches NaN. Equal or reversed limits give a range
        // of one unit: 5 and 5 become 5 to 6.
        if (!(hi > lo)) hi = lo + 1;
        axis->setRange(lo, hi);
    };
    double lo = 0, hi = 1;
    fitted(plot->xAxis, m_chart.x, lo, hi);
    fitted(plot->yAxis, m_chart.y, lo, hi);
    if (m_chart.has_y2)
        fitted(plot->yAxis2, m_chart.y2, lo, hi);
    else
        plot->yAxis2->setRange(plot->yAxis->range());
}

// Turns one series into one plottable, lists it in its legend and indexes its hover texts. The
// legends must exist already. Whoever calls this has to call sort_hover afterwards, because the
// new entries are appended at the end of m_hover.
void ChartWidget::add_plottable(const orva::charts::Series& series, std::size_t index) {
    QCustomPlot* plot = m_plot;
    const SeriesBase& base = series_base(series);
    QCPAxis* key = plot->xAxis;
    QCPAxis* value = base.y_axis == AxisId::Y2 && m_chart.has_y2 ? plot->yAxis2 : plot->yAxis;
    const AxisKind xk = m_chart.x.kind;
    const AxisKind yk = base.y_axis == AxisId::Y2 ? m_chart.y2.kind : m_chart.y.kind;
    const double pt = px_per_pt();

    QCPAbstractPlottable* made = nullptr;
    if (const auto* line = std::get_if<LineSeries>(&series)) {
        std::vector<QPointF> points;
        points.reserve(line->x.size());
        // Arrays of unequal length are cut to the shortest, so a missing coordinate never causes a
        // read past the end.
        const std::size_t n = std::min(line->x.size(), line->y.size());
        for (std::size_t i = 0; i < n; ++i)
            points.emplace_back(plot_value(xk, line->x[i]), plot_value(yk, line->y[i]));
        LinePlottable::Style style;
        style.has_line = line->line.has_value();
        if (line->line) style.line = line_pen(*line->line, pt, line->alpha);
        // line_pen gives flat ends, which suit separate strokes; a path through many points gets
        // round ends and joins instead.
        style.line.setCapStyle(Qt::RoundCap);
        style.line.setJoinStyle(Qt::RoundJoin);
        const MarkerStyle& m = line->marker;
        style.marker = m.shape;
        style.marker_size = m.size * pt;
        // The series opacity applies to the marker's stroke, fill and edge as well as to the line.
        // The lower limits of 1 px for strokes and 0.5 px for edges keep small markers visible.
        style.marker_stroke = QPen(qcolor(m.color, line->alpha), std::max(1.0, m.line_width * pt));
        style.marker_fill = QBrush(qcolor(m.color, line->alpha));
        style.marker_edge =
            m.edge ? QPen(qcolor(*m.edge, line->alpha), std::max(0.5, m.line_width * pt)) : QPen(Qt::NoPen);
        made = new LinePlottable(key, value, std::move(points), std::move(style));
    } else if (const auto* seg = std::get_if<SegmentSeries>(&series)) {
        std::vector<SegmentPlottable::Item> items;
        items.reserve(seg->segments.size());
        for (const Segment& s : seg->segments)
            items.push_back({plot_value(xk, s.x), plot_value(yk, s.y0), plot_value(yk, s.y1)});
        SegmentPlottable::Style style;
        style.bars = seg->form == SegmentForm::Bar;
        style.stroke = line_pen(LineStyle{seg->color, seg->width, seg->dash}, pt);
        if (seg->round_caps) {
            style.stroke.setCapStyle(Qt::RoundCap);
            style.dense_as_rectangles = true;
        }
        // The same model field has two units. For strokes it is a pen width in points, converted
        // by line_pen above. For bars it is a length along x and converts like an x value: one day
        // on a date axis, 86,400,000 ms, becomes 86,400 s.
        style.bar_width = plot_value(xk, seg->width);
        style.fill = QBrush(qcolor(seg->color));
        style.edge = QPen(Qt::NoPen);
        made = new SegmentPlottable(key, value, std::move(items), std::move(style));
    } else if (const auto* bars = std::get_if<BarSeries>(&series)) {
        // Call bar_items exactly once per series: each call adds the heights to the stack tops, so
        // a second call would place the bars one series too high.
        std::vector<SegmentPlottable::Item> items = bar_items(*bars);
        SegmentPlottable::Style style;
        style.bars = true;
        style.bar_width = plot_value(xk, bars->width);
        style.fill = QBrush(qcolor(bars->color));
        style.edge = bars->edge ? QPen(qcolor(*bars->edge), 1) : QPen(Qt::NoPen);
        made = new SegmentPlottable(key, value, std::move(items), std::move(style));
    } else if (const auto* ref = std::get_if<ReferenceLine>(&series)) {
        // A horizontal line's value belongs to the value axis and a vertical one's to the x axis,
        // and each is converted by the kind of its own axis.
        const double v = ref->horizontal ? plot_value(yk, ref->value) : plot_value(xk, ref->value);
        made = new ReferencePlottable(key, value, ref->horizontal, v, line_pen(ref->line, pt));
    } else if (const auto* band = std::get_if<BandSeries>(&series)) {
        std::vector<BandPlottable::Point> points;
        const std::size_t n = std::min({band->x.size(), band->lower.size(), band->upper.size()});
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            points.push_back(
                {plot_value(xk, band->x[i]), plot_value(yk, band->lower[i]), plot_value(yk, band->upper[i])});
        made = new BandPlottable(key, value, std::move(points), band->steps, QBrush(qcolor(band->fill)));
    }
    if (!made) return;

    made->setName(QString::fromStdString(base.name));
    // A negative index means no legend, and an index beyond the list is ignored. A series without
    // a name is drawn but not listed.
    if (base.legend >= 0 && static_cast<std::size_t>(base.legend) < m_legends.size() && !base.name.empty()) {
        if (QCPLegend* legend = m_legends[static_cast<std::size_t>(base.legend)]) {
            made->addToLegend(legend);
            legend->setVisible(true);
        }
    }
    // Has to follow the creation of the plottable, because for bars index_hover reads the
    // positions that bar_items has just left in m_last_bar_items.
    index_hover(series, index);
}

std::vector<SegmentPlottable::Item> ChartWidget::bar_items(const BarSeries& bars) {
    // Bars of one stack pile up in series order: the previous top at each x is the next base.
    const AxisKind xk = m_chart.x.kind;
    const AxisKind yk = bars.y_axis == AxisId::Y2 ? m_chart.y2.kind : m_chart.y.kind;
    std::vector<SegmentPlottable::Item> items;
    const std::size_t n = std::min(bars.x.size(), bars.height.size());
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double b = i < bars.base.size() ? bars.base[i] : 0;
        if (!bars.stack.empty()) {
            // Tops are kept per stack name and exact x value, so bars pile up only where their x
            // values are equal. A new entry starts at 0. Two series with heights 3 and 2 at the
            // same x are drawn from 0 to 3 and from 3 to 5, and the top is then 5.
            double& top = m_stack_tops[bars.stack][bars.x[i]];
            b += top;
            top += bars.height[i];
        }
        items.push_back({plot_value(xk, bars.x[i]), plot_value(yk, b), plot_value(yk, b + bars.height[i])});
    }
    // Saved for index_hover, which cannot compute the positions again because the stack tops have
    // moved on.
    m_last_bar_items = items;
    return items;
}

// Adds one entry per element that has a hover text. An entry stores positions in plot units, the
// half width of a bar in x units and the reach of a stroke or marker in pixels, because bars grow
// with zooming while strokes and markers keep their size. Its kind is 0 for a stroke, 1 for a bar
// and 2 for a point.
void ChartWidget::index_hover(const orva::charts::Series& series, std::size_t index) {
    const SeriesBase& base = series_base(series);
    if (base.hover_mode != HoverMode::Text || base.hover.empty()) return;
    const AxisKind xk = m_chart.x.kind;
    const AxisKind yk = base.y_axis == AxisId::Y2 ? m_chart.y2.kind : m_chart.y.kind;
    const std::uint8_t y2 = base.y_axis == AxisId::Y2 && m_chart.has_y2 ? 1 : 0;
    const double pt = px_per_pt();
    const auto series_index = static_cast<std::uint32_t>(index);

    auto add = [&](HoverEntry e) {
        // Elements with a non-finite coordinate are left out: they have no place on screen, and a
        // NaN would break the ordering that sort_hover and the binary search rely on.
        if (!std::isfinite(e.x) || !std::isfinite(e.y0) || !std::isfinite(e.y1)) return;
        if (e.y1 < e.y0) std::swap(e.y0, e.y1);
        // The largest half width and reach tell hover_text_at how far to either side of the
        // pointer an entry's x may lie and still be hit.
        m_hover_max_half_width = std::max(m_hover_max_half_width, static_cast<double>(e.half_width));
        m_hover_max_reach = std::max(m_hover_max_reach, static_cast<double>(e.reach));
        m_hover.push_back(e);
    };

    if (const auto* seg = std::get_if<SegmentSeries>(&series)) {
        // A stroke 3 pt wide at 96 dpi is 4 px across, so its reach is 2 px. A bar has no reach
        // and uses its half width in x units instead.
        const bool bar = seg->form == SegmentForm::Bar;
        const std::size_t n = std::min(seg->segments.size(), seg->hover.size());
        for (std::size_t i = 0; i < n; ++i) {
            const Segment& s = seg->segments[i];
            add({plot_value(xk, s.x), plot_value(yk, s.y0), plot_value(yk, s.y1),
                 bar ? static_cast<float>(plot_value(xk, seg->width) / 2) : 0.f,
                 bar ? 0.f : static_cast<float>(seg->width * pt / 2), static_cast<std::uint8_t>(bar ? 1 : 0),
                 y2, series_index, static_cast<std::uint32_t>(i)});
        }
    } else if (const auto* bars = std::get_if<BarSeries>(&series)) {
        // The bars as drawn, stacked: their stack's tops were counted when the plottable was made.
        const std::vector<SegmentPlottable::Item> items = m_last_bar_items;
        const std::size_t n = std::min(items.size(), bars->hover.size());
        for (std::size_t i = 0; i < n; ++i)
            add({items[i].x, items[i].y0, items[i].y1, static_cast<float>(plot_value(xk, bars->width) / 2),
                 0.f, 1, y2, series_index, static_cast<std::uint32_t>(i)});
    } else if (const auto* line = std::get_if<LineSeries>(&series)) {
        const std::size_t n = std::min({line->x.size(), line->y.size(), line->hover.size()});
        // Half the marker size, but at least 2 px, so that points with a tiny marker or none can
        // still be hit.
        const float reach = static_cast<float>(std::max(line->marker.size * pt / 2, 2.0));
        for (std::size_t i = 0; i < n; ++i) {
            const double y = plot_value(yk, line->y[i]);
            add({plot_value(xk, line->x[i]), y, y, 0.f, reach, 2, y2, series_index,
                 static_cast<std::uint32_t>(i)});
        }
    }
}

// Must run after entries are added and before the next hover search, which finds its start by
// binary search on x. Being stable, it keeps entries with the same x in the order they were added.
void ChartWidget::sort_hover() {
    std::stable_sort(m_hover.begin(), m_hover.end(),
                     [](const HoverEntry& a, const HoverEntry& b) { return a.x < b.x; });
}

// Adds a series to the chart already shown without rebuilding it. The axes are not fitted again
// and the home view stays as it was, so data outside the present ranges appears only when the user
// moves the view there. Storing the series in the model first gives it the index that its hover
// entries refer to.
void ChartWidget::add_series(orva::charts::Series series) {
    if (!m_plot) return;
    m_chart.series.push_back(std::move(series));
    add_plottable(m_chart.series.back(), m_chart.series.size() - 1);
    sort_hover();
    m_plot->replot();
}

void ChartWidget::home() {
    if (!m_plot) return;
    m_plot->xAxis->setRange(m_home.x0, m_home.x1);
    m_plot->yAxis->setRange(m_home.y0, m_home.y1);
    m_plot->yAxis2->setRange(m_home.y20, m_home.y21);
    m_plot->replot();
}

// Sets both check marks itself, so the toolbar also agrees when the mode is changed from code.
void ChartWidget::set_mode(Mode mode) {
    m_mode = mode;
    m_pan->setChecked(mode == Mode::Pan);
    m_zoom->setChecked(mode == Mode::Zoom);
    apply_mode();
}

void ChartWidget::apply_mode() {
    if (!m_plot) return;
    // Wheel zooming works in every mode; only dragging changes its meaning. Panning uses the drag
    // interaction and Zoom the selection rectangle, so at most one of the two is on at a time.
    m_plot->setInteraction(QCP::iRangeZoom, true);
    m_plot->setInteraction(QCP::iRangeDrag, m_mode == Mode::Pan);
    m_plot->setSelectionRectMode(m_mode == Mode::Zoom ? QCP::srmZoom : QCP::srmNone);
    m_plot->setCursor(m_mode == Mode::Pan    ? Qt::OpenHandCursor
                      : m_mode == Mode::Zoom ? Qt::CrossCursor
                                             : Qt::ArrowCursor);
}

void ChartWidget::save_picture() {
    auto& prompts = shell::suite_state().prompts();
    const auto path =
        prompts.save_file(this, QStringLiteral("Salva immagine"),
                          {{QStringLiteral("Immagine PNG"), QStringLiteral("*.png")}}, QStringLiteral("png"));
    // No path means the user closed the dialog without choosing, which is not an error.
    if (!path) return;
    if (const auto error = save_png(*path))
        prompts.error(this, QStringLiteral("Errore"),
                      QStringLiteral("Impossibile salvare l'immagine:\n%1").arg(*error));
}

// Returns nothing on success and a message for the user otherwise. The picture shows the plot at
// its present size and view, without the toolbar.
std::optional<QString> ChartWidget::save_png(const QString& path) {
    if (!m_plot) return QStringLiteral("nessun grafico");
    // The same refusals as every other writer: an input of the session, a device, a folder.
    if (const std::string why = exports::output_refusal(orva::platform::path_from_utf8(shell::to_std(path)));
        !why.empty())
        return QString::fromStdString(why);
    const QPixmap picture = m_plot->toPixmap();
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // save leaves an existing picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("scrittura dell'immagine non riuscita");
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

// Takes model values, with dates in milliseconds, and converts them itself; passing plot values
// would divide dates by 1000 twice.
QPointF ChartWidget::to_pixel(double x, double y, AxisId y_axis) const {
    if (!m_plot) return {};
    QCPAxis* value = y_axis == AxisId::Y2 && m_chart.has_y2 ? m_plot->yAxis2 : m_plot->yAxis;
    const AxisKind yk = y_axis == AxisId::Y2 ? m_chart.y2.kind : m_chart.y.kind;
    return {m_plot->xAxis->coordToPixel(plot_value(m_chart.x.kind, x)),
            value->coordToPixel(plot_value(yk, y))};
}

// Finds the entry nearest to the pointer within the tolerance and returns its text, or an empty
// string outside the plot area. Only entries whose x lies close enough to matter are measured,
// which keeps mouse moves cheap on charts with very many elements.
QString ChartWidget::hover_text_at(const QPointF& pixel) const {
    if (!m_plot || m_hover.empty()) return {};
    QCPAxis* xa = m_plot->xAxis;
    if (!m_plot->axisRect()->rect().contains(pixel.toPoint())) return {};
    const double x = xa->pixelToCoord(pixel.x());
    const double px_per_unit = std::abs(xa->coordToPixel(x + 1) - xa->coordToPixel(x));
    if (!(px_per_unit > 0) || !std::isfinite(px_per_unit)) return {};
    // The window is in x units. With 10 px per unit, a largest reach of 2 px and a largest half
    // width of 0.4, it is (4 + 2) / 10 + 0.4 = 1 unit to each side.
    const double window = (kHoverTolerance + m_hover_max_reach) / px_per_unit + m_hover_max_half_width;

    auto first = std::lower_bound(m_hover.begin(), m_hover.end(), x - window,
                                  [](const HoverEntry& e, double v) { return e.x < v; });
    const HoverEntry* best = nullptr;
    // Starting at the tolerance rejects anything farther away without a separate test.
    double best_distance = kHoverTolerance;
    for (auto it = first; it != m_hover.end() && it->x <= x + window; ++it) {
        QCPAxis* ya = it->y2 ? m_plot->yAxis2 : m_plot->yAxis;
        const double ex = xa->coordToPixel(it->x);
        // Pixel y grows downwards, so the larger value has the smaller pixel position; taking min
        // and max also works for a reversed axis.
        const double top = std::min(ya->coordToPixel(it->y0), ya->coordToPixel(it->y1));
        const double bottom = std::max(ya->coordToPixel(it->y0), ya->coordToPixel(it->y1));
        double dx = std::abs(pixel.x() - ex);
        if (it->kind == 1) dx -= it->half_width * px_per_unit;
        double distance;
        if (it->kind == 2) {
            // Measured from the marker's rim and negative inside it: 3 px from the centre of a
            // marker with a reach of 5 px gives -2. A marker under the pointer therefore wins over
            // a stroke or bar there, whose distance never goes below 0.
            distance = std::hypot(pixel.x() - ex, pixel.y() - top) - it->reach;
        } else {
            dx = std::max(0.0, dx - it->reach);
            const double dy = pixel.y() < top      ? top - pixel.y()
                              : pixel.y() > bottom ? pixel.y() - bottom
                                                   : 0.0;
            distance = std::hypot(dx, dy);
        }
        if (distance <= best_distance) {
            // Later series are drawn on top, so on a tie the later one is the one seen.
            if (best && distance == best_distance && it->series < best->series) continue;
            best = &*it;
            best_distance = distance;
        }
    }
    if (!best) return {};
    const SeriesBase& base = series_base(m_chart.series[best->series]);
    return best->element < base.hover.size() ? QString::fromStdString(base.hover[best->element]) : QString();
}

// Dates use the axis's own format, numbers two decimals below 100 and none from 100 up: 12.5 shows
// as 12.50 and 250.4 as 250. The y value is read from the left axis, with the second scale added
// when the chart has one.
QString ChartWidget::coordinates_text(const QPointF& pixel) const {
    if (!m_plot || !m_plot->axisRect()->rect().contains(pixel.toPoint())) return {};
    auto value_text = [&](QCPAxis* axis, const orva::charts::Axis& model, double pos) {
        const double v = axis->pixelToCoord(pos);
        if (model.kind == AxisKind::Date)
            return date_text(v, qt_date_format(model.date_format.empty() ? "%d/%m/%Y" : model.date_format));
        return QString::number(v, 'f', std::abs(v) >= 100 ? 0 : 2);
    };
    QString text = QStringLiteral("x=%1  y=%2")
                       .arg(value_text(m_plot->xAxis, m_chart.x, pixel.x()),
                            value_text(m_plot->yAxis, m_chart.y, pixel.y()));
    if (m_chart.has_y2)
        text += QStringLiteral("  y2=%1").arg(value_text(m_plot->yAxis2, m_chart.y2, pixel.y()));
    return text;
}

void ChartWidget::on_mouse_move(QMouseEvent* event) {
    const QPointF pos = event->position();
    // Updated before the button check, so the coordinates keep following the pointer during a
    // drag.
    m_coordinates->setText(coordinates_text(pos));
    // No hover texts while the view is being dragged.
    if (event->buttons() != Qt::NoButton) return;
    set_hover_text(hover_text_at(pos), pos.toPoint());
}

void ChartWidget::set_hover_text(const QString& text, const QPoint& at) {
    // While the pointer stays on elements with the same text, the tooltip is not moved or shown
    // again, and hover_changed is emitted only for a real change.
    if (text == m_hover_text) return;
    m_hover_text = text;
    if (m_plot && !text.isEmpty())
        QToolTip::showText(m_plot->mapToGlobal(at), text, m_plot);
    else
        QToolTip::hideText();
    emit hover_changed(text);
}

bool ChartWidget::eventFilter(QObject* watched, QEvent* event) {
    // Fixed fractions of the figure follow its size; they are set before the plot lays itself out.
    if (watched == m_plot && event->type() == QEvent::Resize && m_chart.plot_area)
        place_fixed_layout(static_cast<QResizeEvent*>(event)->size());
    // The best corner for a legend depends on where the points land: look again once the plot has
    // taken its new size.
    if (watched == m_plot && event->type() == QEvent::Resize && m_has_auto_legend)
        QMetaObject::invokeMethod(this, &ChartWidget::place_auto_legends, Qt::QueuedConnection);
    // No more mouse moves arrive once the pointer has left the plot, so the last hover text and
    // coordinates would otherwise stay on display.
    if (watched == m_plot && event->type() == QEvent::Leave) {
        set_hover_text(QString(), QPoint());
        m_coordinates->clear();
    }
    // The plot's events are only observed here; passing them to the base class lets the plot
    // handle its resize and leave events as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace orva::gui::charts
