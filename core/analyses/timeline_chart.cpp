/*
 * Translates prepared timeline data into two chart models, one for the window and one for the
 * interactive page. Both follow the same path: gap lines go into one series, periods are sorted
 * into bins that become one series each, and the enrolment curve is added on top. The bins keep
 * the number of series low while each segment keeps its own hover text. Patient i stands at x = i
 * throughout, so ticks, segments, curve and arrow line up only while all inputs use the same
 * patient order.
 */
#include "core/analyses/timeline_chart.h"

#include <vector>

#include "core/analyses/enrolment_chart.h"

namespace orva::analyses {

using namespace charts;

namespace {

// Series keyed by how they look: segments of one colour and width share a
// series, so the chart has a few dozen series however many lines it holds.
template <class Key>
class SeriesBins {
public:
    // The index of the series for `key`; `make` builds a new one.
    template <class Make>
    std::size_t at(const Key& key, Make make) {
        // A linear search suits the small number of distinct looks. Bins are only ever appended,
        // so an index stays valid for later calls; a reference would not, since growing the vector
        // can move its elements.
        for (std::size_t k = 0; k < m_keys.size(); ++k)
            if (m_keys[k] == key) return k;
        m_keys.push_back(key);
        m_series.push_back(make());
        return m_series.size() - 1;
    }
    SegmentSeries& operator[](std::size_t k) { return m_series[k]; }
    std::vector<SegmentSeries>& series() { return m_series; }

private:
    std::vector<Key> m_keys;
    std::vector<SegmentSeries> m_series;
};

// The colour is the line's own, before transparency is applied. Widths are compared exactly, so
// two nearly equal widths would make two series.
struct LookKey {
    Color color;
    double width = 0;
    bool operator==(const LookKey&) const = default;
};

// Keyed by group and not by colour, so two groups that share a colour keep separate traces and
// legend entries.
struct GroupKey {
    std::size_t group = 0;
    double width = 0;
    bool operator==(const GroupKey&) const = default;
};

// One tick for each patient at its position in `codes`. Codes are escaped only for a chart whose
// texts are read as markup; the window shows them as they are.
std::vector<Tick> patient_ticks(const std::vector<std::string>& codes, bool markup,
                                std::optional<std::size_t> highlight) {
    std::vector<Tick> ticks;
    ticks.reserve(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
        ticks.push_back({static_cast<double>(i), markup ? markup_escape(codes[i]) : codes[i],
                         highlight && *highlight == i});
    return ticks;
}

}  // namespace

Chart build_timeline_chart(const TimelineDrawing& d, std::optional<std::size_t> highlight) {
    Chart c;
    c.title = kTimelineChartTitle;
    c.width_inches = 12;
    c.height_inches = 8;
    c.plot_area = PlotArea{0.08, 0.98, 0.30, 0.92};
    const std::size_t n = d.codes.size();
    // A highlight beyond the last patient is dropped here, before the ticks and the arrow use it.
    // With no patients that drops any highlight.
    if (highlight && *highlight >= n) highlight.reset();

    c.x.kind = AxisKind::Numeric;
    c.x.label = kTimelineXAxisTitle;
    c.x.ticks = patient_ticks(d.codes, false, highlight);
    c.x.tick_rotation = 90;
    c.x.tick_font_size = 6;
    c.x.highlight_font_size = 8;

    c.y.kind = AxisKind::Date;
    c.y.label = kTimelineYAxisTitle;
    c.y.date_format = "%d-%m-%Y";
    c.y.grid = Grid{true, LineStyle{Color::hex("#b0b0b0").with_alpha(0.3), 0.8, LineDash::Dash}, true};

    Legend legend;
    legend.position = LegendPosition::BelowCenter;
    legend.font_size = 8;
    legend.title = "Legenda";
    legend.columns = 6;
    legend.below = 0.22;
    c.legends = {legend};

    SegmentSeries gaps;
    gaps.color = kTimelineGrey.with_alpha(0.5);
    gaps.width = 0.5;
    gaps.dash = LineDash::Dash;
    gaps.hover_mode = HoverMode::None;

    // Lines of one period share its hover text.
    std::vector<std::string> hover(d.periods.size());
    SeriesBins<LookKey> bins;
    for (const TimelineLine& line : d.lines) {
        const Segment seg{line.x, date_value(line.start), date_value(line.end)};
        // A line without a period is a gap: it has no hover text and goes to the shared dashed
        // series, not to a bin.
        if (!line.period) {
            gaps.segments.push_back(seg);
            continue;
        }
        // The builder runs only for the first line of a given colour and width; later lines join
        // the existing series.
        const std::size_t k = bins.at(LookKey{line.color, line.width}, [&] {
            SegmentSeries s;
            s.color = line.color.with_alpha(0.7);
            s.width = line.width;
            s.round_caps = true;
            s.hover_mode = HoverMode::Text;
            return s;
        });
        // The period is an index into d.periods, and `hover` has one slot for each. A period drawn
        // as three lines builds its text at the first and reuses it for the other two.
        std::string& text = hover[*line.period];
        if (text.empty()) text = period_hover(d, d.periods[*line.period]);
        // Segments and hover texts are parallel lists, so both must grow together for the text to
        // match its line.
        bins[k].segments.push_back(seg);
        bins[k].hover.push_back(text);
    }
    c.series.push_back(std::move(gaps));
    for (SegmentSeries& s : bins.series()) c.series.push_back(std::move(s));

    LineSeries curve;
    curve.name = kTimelineCurveLegend;
    curve.legend = 0;
    curve.hover_mode = HoverMode::None;
    curve.line = LineStyle{kTimelineCurveRed, 1.5, LineDash::Dash};
    curve.marker = MarkerStyle{MarkerShape::Circle, 3, kTimelineCurveRed, std::nullopt, 1};
    curve.alpha = 0.8;
    // `d.first` must hold a date for each code, in the same order, as it is read by the patient's
    // position.
    for (std::size_t i = 0; i < n; ++i) {
        curve.x.push_back(static_cast<double>(i));
        curve.y.push_back(date_value(d.first[i]));
    }
    c.series.push_back(std::move(curve));

    // The legend's swatches: empty series of the entry's colour.
    const std::vector<TimelineLegendEntry> entries = timeline_legend(d);
    // Entry 0 gets no swatch here; the curve series above already brings its own legend name.
    for (std::size_t k = 1; k < entries.size(); ++k) {
        SegmentSeries swatch;
        swatch.name = entries[k].text;
        swatch.legend = 0;
        swatch.color = entries[k].color;
        swatch.width = 5;
        swatch.hover_mode = HoverMode::None;
        c.series.push_back(std::move(swatch));
    }

    // The arrow uses the position checked at the start, so it points to the same patient as the
    // highlighted tick.
    if (highlight) c.arrows.push_back(searched_patient_arrow(static_cast<double>(*highlight)));
    return c;
}

Chart build_timeline_page_chart(const TimelinePage& page) {
    Chart c;
    // With markup on, texts taken from the data, such as codes and group names, have to be escaped
    // before they enter the chart.
    c.markup = true;
    c.title = kTimelinePageTitle;
    c.height_pixels = kTimelinePageHeight;
    c.hover_closest = true;
    // One patient's bars can belong to several traces; overlaying lets them share the patient's x
    // position.
    c.bar_mode = BarMode::Overlay;

    c.x.label = kTimelinePageXAxisTitle;
    c.x.ticks = patient_ticks(page.codes, true, std::nullopt);
    c.x.tick_rotation = 90;

    c.y.kind = AxisKind::Date;
    c.y.label = kTimelineYAxisTitle;

    c.legends = {Legend{LegendPosition::BelowHorizontal, 12}};

    SegmentSeries gaps;
    gaps.color = kTimelineGrey;
    gaps.width = 1;
    gaps.dash = LineDash::Dash;
    gaps.hover_mode = HoverMode::None;
    for (const TimelinePageGap& g : page.gaps)
        gaps.segments.push_back({g.x, date_value(g.start), date_value(g.end)});
    c.series.push_back(std::move(gaps));

    SeriesBins<GroupKey> bins;
    // Marks the groups that already have a legend entry. If group 2 has bars of two widths it gets
    // two traces: the first is made with legend 0, the second with -1.
    std::vector<bool> listed(page.groups.size(), false);
    for (const TimelinePageBar& bar : page.bars) {
        const std::size_t k = bins.at(GroupKey{bar.group, bar.width}, [&] {
            const TimelinePageGroup& g = page.groups[bar.group];
            SegmentSeries s;
            s.form = SegmentForm::Bar;
            s.width = bar.width;
            s.color = g.color;
            s.name = markup_escape(g.name);
            // Traces of one group carry the same legend group, which ties those without an entry
            // to the one that has it.
            s.legend_group = g.group;
            s.legend = listed[bar.group] ? -1 : 0;  // one entry per group, at its first trace
            listed[bar.group] = true;
            s.hover_mode = HoverMode::Text;
            return s;
        });
        bins[k].segments.push_back({bar.x, date_value(bar.start), date_value(bar.end)});
        bins[k].hover.push_back(page_bar_hover(page, bar, true));
    }
    for (SegmentSeries& s : bins.series()) c.series.push_back(std::move(s));

    LineSeries curve;
    curve.name = kTimelinePageCurve;
    curve.legend = 0;
    curve.line = LineStyle{kTimelineCurveRed, 2, LineDash::Dot};
    curve.marker = MarkerStyle{MarkerShape::Circle, 4, kTimelineCurveRed, std::nullopt, 1};
    // The length comes from the curve's own dates, with entry i belonging to patient i.
    for (std::size_t i = 0; i < page.curve.size(); ++i) {
        curve.x.push_back(static_cast<double>(i));
        curve.y.push_back(date_value(page.curve[i]));
    }
    c.series.push_back(std::move(curve));
    return c;
}

}  // namespace orva::analyses
