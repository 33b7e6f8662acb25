#pragma once
// The on-screen chart of the analysis tools: draws a chart model (core/charts/chart_model.h) with
// QCustomPlot, with a navigation toolbar below it and hover texts.
//
// Ownership and lifetime. The widget keeps its own copy of the model. set_chart replaces everything
// drawn: it builds a new QCustomPlot and discards the old one together with its mouse handler, so a
// hover handler of an earlier drawing can never answer for the new one. add_series adds one series
// to what is on screen and keeps the user's current view.
//
// Performance. Every model series is one plottable (chart_plottables.h), the texts and arrows are
// one layerable (chart_decorations.h), and the hover texts are found by a binary search over an
// index of the hoverable elements sorted by x, so a chart with 5,000 patients and 100,000 segments
// stays fluid. Antialiasing is switched off while the view is dragged.
//
// Toolbar: "back to the full view", pan (drag), zoom (rubber band; the wheel zooms in any mode),
// save the picture as PNG (through the suite's prompts), and the pointer's coordinates.

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/charts/chart_decorations.h"
#include "app/charts/chart_plottables.h"
#include "core/charts/chart_model.h"

class QAction;
class QCustomPlot;
class QLabel;
class QMouseEvent;
class QToolBar;
class QVBoxLayout;

namespace orva::gui::charts {

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    enum class Mode { None, Pan, Zoom };

    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // Draws `chart` from scratch, in its full view.
    void set_chart(orva::charts::Chart chart);
    // Adds a series to the chart on screen (listed in its legend when it names one); the view stays.
    void add_series(orva::charts::Series series);

    // Shows or hides the navigation toolbar (charts with nothing to navigate, such as pies, go without).
    void set_toolbar_visible(bool visible);

    const orva::charts::Chart& chart() const { return m_chart; }
    // The plot of the current drawing (replaced by every set_chart).
    QCustomPlot* plot() const { return m_plot; }

    // Back to the view the chart was drawn with.
    void home();
    Mode mode() const { return m_mode; }
    void set_mode(Mode mode);

    // Asks for a file name ("Salva immagine", PNG) and saves the picture; reports failures in a box.
    void save_picture();
    // Saves the picture as it is on screen (temporary file beside `path`, then renamed). Returns
    // the error text on failure.
    std::optional<QString> save_png(const QString& path);

    // The hover text of the element under `pixel` (plot coordinates), or an empty text.
    QString hover_text_at(const QPointF& pixel) const;
    // The hover text shown now (empty when none).
    QString hover_text() const { return m_hover_text; }
    // Where a model point lands on the plot, in the plot's pixels.
    QPointF to_pixel(double x, double y, orva::charts::AxisId y_axis = orva::charts::AxisId::Y) const;
    // Screen pixels per typographic point (model sizes are in points).
    double px_per_pt() const;

    QSize sizeHint() const override;

signals:
    void hover_changed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HoverEntry {
        double x = 0, y0 = 0, y1 = 0;  // plot units
        float half_width = 0;          // bars: half width in x units
        float reach = 0;               // pixels the element extends around its centre line or point
        std::uint8_t kind = 0;         // 0 stroke, 1 bar, 2 point
        std::uint8_t y2 = 0;
        std::uint32_t series = 0, element = 0;
    };

    void build_plot();
    void setup_axis(QCPAxis* axis, const orva::charts::Axis& model, orva::charts::AxisId id);
    void fit_ranges();
    void place_auto_legends();
    // Columns and a place under the plot area for a legend that asks for them.
    void add_legend_layout(QCPLegend* legend, int inset_index, const orva::charts::Legend& model);
    // The plot area at (at least) the chart's fractions of a figure of `size`.
    void place_fixed_layout(const QSize& size);
    // The legends placed under the plot area, centred (after each layout of the plot).
    void place_below_legends();
    void add_plottable(const orva::charts::Series& series, std::size_t index);
    std::vector<SegmentPlottable::Item> bar_items(const orva::charts::BarSeries& bars);
    void index_hover(const orva::charts::Series& series, std::size_t index);
    void sort_hover();
    void set_hover_text(const QString& text, const QPoint& at);
    void on_mouse_move(QMouseEvent* event);
    void apply_mode();
    QString coordinates_text(const QPointF& pixel) const;

    QVBoxLayout* m_layout = nullptr;
    QPointer<QCustomPlot> m_plot;
    QToolBar* m_toolbar = nullptr;
    QAction* m_pan = nullptr;
    QAction* m_zoom = nullptr;
    QLabel* m_coordinates = nullptr;
    Mode m_mode = Mode::None;

    orva::charts::Chart m_chart;
    AxisMap m_axes;
    std::vector<QPointer<QCPLegend>> m_legends;
    bool m_has_auto_legend = false;
    struct BelowLegend {
        int legend_index = 0;  // in the plot area's inset layout
        int title_index = -1;
        QCPTextElement* title = nullptr;  // owned by the inset layout
        double below = 0;
    };
    std::vector<BelowLegend> m_below_legends;
    QPointer<QCPTextElement> m_title;  // the chart's title row
    QMargins m_base_margins;           // the plot area's least margins, before any fixed fractions
    ChartDecorations* m_decorations = nullptr;
    std::map<std::string, std::map<double, double>> m_stack_tops;  // stack -> x -> top so far
    std::vector<SegmentPlottable::Item> m_last_bar_items;          // the bars just made, for their hover
    std::vector<HoverEntry> m_hover;
    double m_hover_max_half_width = 0;
    double m_hover_max_reach = 0;
    QString m_hover_text;

    struct View {
        double x0 = 0, x1 = 1, y0 = 0, y1 = 1, y20 = 0, y21 = 1;
    } m_home;
};

}  // namespace orva::gui::charts
