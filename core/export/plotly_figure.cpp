/*
 * Turns a Chart model into a Plotly figure: a JSON object with the traces under "data", the
 * "layout" and a small "config". One pass over the series yields traces, or layout shapes for
 * reference lines; texts, arrows and pie titles become annotations, and pies become traces of
 * their own. The layout is put together last, because its legend, shapes and annotations depend on
 * what those passes collected. Data positions go through value(), which turns non-finite numbers
 * into null and date-axis milliseconds into date strings, while bar lengths stay plain numbers.
 * Strings from the model are escaped unless the chart declares that it already holds markup.
 */
#include "core/export/plotly_figure.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orva::exports {

using namespace charts;
using nlohmann::json;

namespace {

// Compared with the number of texts alone, so arrows and pie titles do not count: 500 texts all
// stay annotations, 501 switch to traces.
constexpr std::size_t kMaxAnnotations = 500;

// Keeps no state between calls: build() gathers everything in local arrays, and the other methods
// only read the chart and return JSON.
class FigureBuilder {
public:
    // Holds a reference, not a copy, so the chart must outlive the builder.
    explicit FigureBuilder(const Chart& c) : m_chart(c) {}

    json build() {
        json data = json::array();
        json shapes = json::array();
        json annotations = json::array();
        bool any_legend = false;
        for (const Series& s : m_chart.series) {
            // A negative legend keeps a series out of the legend. One series with zero or more is
            // enough to switch on the legend of the whole figure.
            if (series_base(s).legend >= 0) any_legend = true;
            // Traces are appended in the order of the model's series. A band adds two traces,
            // which must stay next to each other because the second is filled down to the one
            // before it.
            if (const auto* l = std::get_if<LineSeries>(&s))
                data.push_back(line_trace(*l));
            else if (const auto* g = std::get_if<SegmentSeries>(&s))
                data.push_back(segment_trace(*g));
            else if (const auto* b = std::get_if<BarSeries>(&s))
                data.push_back(bar_trace(*b));
            else if (const auto* r = std::get_if<ReferenceLine>(&s))
                shapes.push_back(reference_shape(*r));
            else if (const auto* band = std::get_if<BandSeries>(&s))
                for (json& t : band_traces(*band)) data.push_back(std::move(t));
        }
        // Annotations are drawn one by one and redrawn on every zoom: past a
        // few hundred the page crawls. Beyond kMaxAnnotations the texts placed
        // in data units become text traces instead (one per look), which draw
        // as fast as markers.
        const bool as_traces = m_chart.texts.size() > kMaxAnnotations;
        std::vector<const TextItem*> trace_texts;
        for (const TextItem& t : m_chart.texts) {
            // Both coordinates must be data values, since a point of a trace lies on the axes and
            // cannot be given as a fraction of them. Texts with a fraction in either coordinate
            // stay annotations, however many there are.
            if (as_traces && t.at.x_system == CoordSystem::Data && t.at.y_system == CoordSystem::Data)
                trace_texts.push_back(&t);
            else
                annotations.push_back(text_annotation(t));
        }
        for (json& t : text_traces(trace_texts)) data.push_back(std::move(t));
        for (const ArrowItem& a : m_chart.arrows) annotations.push_back(arrow_annotation(a));
        for (const Pie& p : m_chart.pies) {
            // A pie without values draws no trace and asks for no legend, but its title is still
            // shown.
            if (!p.values.empty()) {
                data.push_back(pie_trace(p));
                if (p.legend) any_legend = true;
            }
            if (!p.title.empty()) annotations.push_back(pie_title(p));
        }

        json layout = json::object();
        if (!m_chart.title.empty())
            layout["title"] = {{"text", text(m_chart.title)}, {"font", {{"size", m_chart.title_font_size}}}};
        // With zero or less the key is left out and Plotly picks the height.
        if (m_chart.height_pixels > 0) layout["height"] = m_chart.height_pixels;
        // False switches hover labels off for the whole figure, whatever the traces say. Both arms
        // are wrapped in json because a string and a bool have no common type.
        layout["hovermode"] = m_chart.hover_closest ? json("closest") : json(false);
        layout["barmode"] = m_chart.bar_mode == BarMode::Stack   ? "stack"
                            : m_chart.bar_mode == BarMode::Group ? "group"
                                                                 : "overlay";
        layout["xaxis"] = axis(m_chart.x);
        layout["yaxis"] = axis(m_chart.y);
        if (m_chart.has_y2) {
            json y2 = axis(m_chart.y2);
            // Puts the second axis over the same plot area as the first, with its own scale and
            // its labels on the right.
            y2["overlaying"] = "y";
            y2["side"] = "right";
            layout["yaxis2"] = y2;
        }
        layout["showlegend"] = any_legend;
        // The layout holds a single legend, so only the first one in the model decides its place
        // and font.
        if (any_legend && !m_chart.legends.empty()) layout["legend"] = legend(m_chart.legends.front());
        if (!shapes.empty()) layout["shapes"] = shapes;
        if (!annotations.empty()) layout["annotations"] = annotations;

        return json{{"data", data}, {"layout", layout}, {"config", {{"responsive", true}}}};
    }

private:
    const Chart& m_chart;

    // Plotly reads tags inside strings, so plain text is escaped first and only then gets its line
    // breaks; the other way round the inserted "<br>" would be escaped too and show as text. For
    // example "a\nb" becomes "a<br>b". A chart with markup passes its strings through unchanged.
    std::string text(const std::string& s) const {
        if (m_chart.markup) return s;
        std::string out = markup_escape(s);
        std::string::size_type p = 0;
        while ((p = out.find('\n', p)) != std::string::npos) {
            out.replace(p, 1, "<br>");
            // Steps over the four characters of "<br>" just inserted.
            p += 4;
        }
        return out;
    }

    // The bold tags go around the result of text(), so they are not escaped themselves.
    std::string styled(const std::string& s, bool bold) const {
        return bold ? "<b>" + text(s) + "</b>" : text(s);
    }

    const Axis& axis_of(AxisId id) const {
        switch (id) {
            case AxisId::X:
                return m_chart.x;
            case AxisId::Y:
                return m_chart.y;
            case AxisId::Y2:
                return m_chart.y2;
        }
        // Reached only by a value outside the enum, which then counts as the left y axis.
        return m_chart.y;
    }

    // JSON has no NaN or infinity, so these become null, which Plotly treats as a missing point.
    // The test comes before the rounding because llround has no defined result for them. On a date
    // axis the number is milliseconds, rounded to the nearest whole one (1500.6 gives 1501) and
    // written as a date string.
    static json value(double v, const Axis& a) {
        if (!std::isfinite(v)) return nullptr;
        if (a.kind == AxisKind::Date)
            return reading::format_datetime(static_cast<reading::Millis>(std::llround(v)));
        return v;
    }

    static const char* dash(LineDash d) {
        switch (d) {
            case LineDash::Solid:
                return "solid";
            case LineDash::Dash:
                return "dash";
            case LineDash::Dot:
                return "dot";
            case LineDash::DashDot:
                return "dashdot";
        }
        return "solid";
    }

    // The names are Plotly's. None has an entry only to complete the switch: line_trace() asks for
    // a symbol only when the shape is not None.
    static const char* symbol(MarkerShape s) {
        switch (s) {
            case MarkerShape::None:
                return "circle";
            case MarkerShape::Circle:
                return "circle";
            case MarkerShape::Square:
                return "square";
            case MarkerShape::Diamond:
                return "diamond";
            case MarkerShape::TriangleUp:
                return "triangle-up";
            case MarkerShape::TriangleDown:
                return "triangle-down";
            case MarkerShape::HLine:
                return "line-ew";
            case MarkerShape::VLine:
                return "line-ns";
            case MarkerShape::Cross:
                return "x-thin";
            case MarkerShape::Plus:
                return "cross-thin";
        }
        return "circle";
    }

    // Shapes whose Plotly symbols are bare strokes without an area to fill. Their colour must be
    // set on the marker's outline, or nothing of them shows.
    static bool line_like(MarkerShape s) {
        return s == MarkerShape::HLine || s == MarkerShape::VLine || s == MarkerShape::Cross ||
               s == MarkerShape::Plus;
    }

    static json line_style(const LineStyle& l) {
        return {{"color", l.color.css()}, {"width", l.width}, {"dash", dash(l.dash)}};
    }

    // Writes the keys that the series types share. A legend entry needs both a legend index of
    // zero or more and a name. For HoverMode::Text this only sets "hoverinfo"; the line, segment
    // and bar methods add the matching "hovertext" themselves, because its layout follows their
    // points.
    void common(json& t, const SeriesBase& s) const {
        t["name"] = text(s.name);
        t["showlegend"] = s.legend >= 0 && !s.name.empty();
        if (!s.legend_group.empty()) t["legendgroup"] = s.legend_group;
        if (s.y_axis == AxisId::Y2) t["yaxis"] = "y2";
        switch (s.hover_mode) {
            case HoverMode::None:
                t["hoverinfo"] = "skip";
                break;
            case HoverMode::Default:
                break;
            case HoverMode::Text:
                t["hoverinfo"] = "text";
                break;
        }
    }

    json hover_texts(const std::vector<std::string>& hover) const {
        json a = json::array();
        for (const auto& h : hover) a.push_back(text(h));
        return a;
    }

    // The x array sets the number of points; a y value is converted with the axis the series is
    // drawn on, which may be the second one.
    json line_trace(const LineSeries& l) const {
        json t{{"type", "scatter"}};
        const Axis& ya = axis_of(l.y_axis);
        json x = json::array(), y = json::array();
        for (std::size_t i = 0; i < l.x.size(); ++i) {
            x.push_back(value(l.x[i], m_chart.x));
            // Keeps both arrays the same length when y is shorter: x of 1, 2, 3 with y of 5, 6
            // gives 5, 6, null. Values of y beyond the end of x are dropped.
            y.push_back(i < l.y.size() ? value(l.y[i], ya) : json(nullptr));
        }
        t["x"] = x;
        t["y"] = y;
        const bool markers = l.marker.shape != MarkerShape::None;
        t["mode"] = l.line && markers ? "lines+markers" : l.line ? "lines" : markers ? "markers" : "none";
        if (l.line) t["line"] = line_style(*l.line);
        if (markers) {
            json m{
                {"symbol", symbol(l.marker.shape)}, {"size", l.marker.size}, {"color", l.marker.color.css()}};
            // Stroke-only symbols take the marker's own colour for their line. Filled ones get an
            // outline only when the model gives an edge colour.
            if (line_like(l.marker.shape))
                m["line"] = {{"color", l.marker.color.css()}, {"width", l.marker.line_width}};
            else if (l.marker.edge)
                m["line"] = {{"color", l.marker.edge->css()}, {"width", l.marker.line_width}};
            t["marker"] = m;
        }
        // Fades the whole trace, line and markers alike; full opacity is Plotly's default and is
        // left out.
        if (l.alpha < 1.0) t["opacity"] = l.alpha;
        common(t, l);
        if (l.hover_mode == HoverMode::Text) t["hovertext"] = hover_texts(l.hover);
        return t;
    }

    // Draws vertical segments in one of two ways: as bars floating between y0 and y1, whose width
    // is in x units, or as a single line trace broken between segments, whose width is a stroke
    // width.
    json segment_trace(const SegmentSeries& g) const {
        const Axis& ya = axis_of(g.y_axis);
        json x = json::array(), y = json::array();
        json t;
        if (g.form == SegmentForm::Bar) {
            json base = json::array();
            for (const Segment& s : g.segments) {
                x.push_back(value(s.x, m_chart.x));
                // Plotly measures a bar from its base, so a segment from 2 to 5 becomes base 2 and
                // y 3. The base is a position and goes through value(); the length must not, or a
                // date axis would turn it into a date.
                y.push_back(s.y1 - s.y0);  // a length: milliseconds on a date axis
                base.push_back(value(s.y0, ya));
            }
            t = {{"type", "bar"},
                 {"orientation", "v"},
                 {"x", x},
                 {"y", y},
                 {"base", base},
                 {"width", g.width},
                 {"marker", {{"color", g.color.css()}}}};
            common(t, g);
            if (g.hover_mode == HoverMode::Text) t["hovertext"] = hover_texts(g.hover);
            return t;
        }
        json hover = json::array();
        for (std::size_t i = 0; i < g.segments.size(); ++i) {
            const Segment& s = g.segments[i];
            // The null point breaks the line, which would otherwise run from the end of one
            // segment to the start of the next. The hover array gets an entry too, to stay in step
            // with the points: n segments give 3n - 1 entries, so two segments give five.
            if (i > 0) {
                x.push_back(nullptr);
                y.push_back(nullptr);
                hover.push_back("");
            }
            x.push_back(value(s.x, m_chart.x));
            x.push_back(value(s.x, m_chart.x));
            y.push_back(value(s.y0, ya));
            y.push_back(value(s.y1, ya));
            // The same text stands at both ends of a segment; a segment without one gets an empty
            // string.
            const std::string h = i < g.hover.size() ? text(g.hover[i]) : std::string();
            hover.push_back(h);
            hover.push_back(h);
        }
        t = {{"type", "scatter"},
             {"mode", "lines"},
             {"x", x},
             {"y", y},
             {"line", line_style(LineStyle{g.color, g.width, g.dash})}};
        common(t, g);
        if (g.hover_mode == HoverMode::Text) t["hovertext"] = hover;
        return t;
    }

    json bar_trace(const BarSeries& b) const {
        const Axis& ya = axis_of(b.y_axis);
        json x = json::array(), y = json::array();
        for (std::size_t i = 0; i < b.x.size(); ++i) {
            x.push_back(value(b.x[i], m_chart.x));
            // Heights are lengths and stay plain numbers even on a date axis. A missing or
            // non-finite height becomes null, which leaves that bar out while its neighbours keep
            // their places.
            y.push_back(i < b.height.size() && std::isfinite(b.height[i]) ? json(b.height[i])
                                                                          : json(nullptr));
        }
        json t{{"type", "bar"}, {"orientation", "v"}, {"x", x}, {"y", y}, {"width", b.width}};
        // Bases are positions, so they are converted for the y axis. Without them the key is left
        // out, and Plotly starts the bars from zero or, in stack mode, on top of one another.
        if (!b.base.empty()) {
            json base = json::array();
            for (double v : b.base) base.push_back(value(v, ya));
            t["base"] = base;
        }
        json marker{{"color", b.color.css()}};
        if (b.edge) marker["line"] = {{"color", b.edge->css()}, {"width", 1}};
        t["marker"] = marker;
        common(t, b);
        if (b.hover_mode == HoverMode::Text) t["hovertext"] = hover_texts(b.hover);
        return t;
    }

    // The lower edge as an invisible line, then the upper edge filled down to it.
    std::vector<json> band_traces(const BandSeries& b) const {
        const Axis& ya = axis_of(b.y_axis);
        json x = json::array(), lo = json::array(), hi = json::array();
        for (std::size_t i = 0; i < b.x.size(); ++i) {
            x.push_back(value(b.x[i], m_chart.x));
            // A point counts only when both edges are present and finite. A lower edge of NaN with
            // an upper edge of 4 gives null in both arrays, so the two edges have their gaps at
            // the same x.
            const bool ok = i < b.lower.size() && i < b.upper.size() && std::isfinite(b.lower[i]) &&
                            std::isfinite(b.upper[i]);
            lo.push_back(ok ? value(b.lower[i], ya) : json(nullptr));
            hi.push_back(ok ? value(b.upper[i], ya) : json(nullptr));
        }
        // "hv" holds each value until the next x and then jumps, while "linear" joins the points
        // directly. Both edges need the same shape for the fill to follow them.
        const json shape = b.steps ? "hv" : "linear";
        json lower{{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", x},
                   {"y", lo},
                   {"line", {{"width", 0}, {"shape", shape}}},
                   {"showlegend", false},
                   {"hoverinfo", "skip"}};
        // The lower edge does not go through common(), which would give it a name and hover
        // settings. It must still repeat the axis, to be measured on the same scale as the upper
        // edge, and the legend group, so that a click on the legend entry toggles both.
        if (b.y_axis == AxisId::Y2) lower["yaxis"] = "y2";
        if (!b.legend_group.empty()) lower["legendgroup"] = b.legend_group;
        // "tonexty" fills to the trace just before this one, so the lower edge has to be returned
        // first.
        json upper{{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", x},
                   {"y", hi},
                   {"fill", "tonexty"},
                   {"fillcolor", b.fill.css()},
                   {"line", {{"width", 0}, {"shape", shape}}}};
        common(upper, b);
        return {lower, upper};
    }

    // Only tells the two y axes apart; place() deals with the x axis before calling it.
    std::string yref(AxisId id) const { return id == AxisId::Y2 ? "y2" : "y"; }

    // The line spans the plot by running from 0 to 1 in the domain of the other axis, so it
    // reaches both edges at any zoom. Only its fixed coordinate is a data value.
    json reference_shape(const ReferenceLine& r) const {
        json s{{"type", "line"}, {"line", line_style(r.line)}, {"layer", "above"}};
        if (r.horizontal) {
            const json v = value(r.value, axis_of(r.y_axis));
            s.update(
                {{"xref", "x domain"}, {"x0", 0}, {"x1", 1}, {"yref", yref(r.y_axis)}, {"y0", v}, {"y1", v}});
        } else {
            const json v = value(r.value, m_chart.x);
            s.update({{"yref", "y domain"}, {"y0", 0}, {"y1", 1}, {"xref", "x"}, {"x0", v}, {"x1", v}});
        }
        // Shapes stay out of the legend unless they ask for it, so the key is written only for a
        // named line with a legend index.
        if (r.legend >= 0 && !r.name.empty()) {
            s["showlegend"] = true;
            s["name"] = text(r.name);
        }
        return s;
    }

    // Places one coordinate: data values on their axis, fractions on the
    // axis's domain.
    void place(json& a, const char* key, const char* ref_key, double v, CoordSystem sys, double data_offset,
               AxisId axis_id) const {
        // Fractions are written as they are, without the data offset, which has a meaning only in
        // axis units.
        if (sys == CoordSystem::AxisFraction) {
            a[ref_key] = axis_id == AxisId::X ? "x domain" : "y domain";
            a[key] = v;
        } else {
            a[ref_key] = axis_id == AxisId::X ? "x" : yref(axis_id);
            // The offset is added while the position is still a number, because on a date axis
            // value() returns a string.
            a[key] = value(v + data_offset, axis_of(axis_id));
        }
    }

    static const char* xanchor(HAlign h) {
        return h == HAlign::Left ? "left" : h == HAlign::Right ? "right" : "center";
    }
    static const char* yanchor(VAlign v) {
        return v == VAlign::Bottom ? "bottom" : v == VAlign::Top ? "top" : "middle";
    }

    json text_annotation(const TextItem& t) const {
        json a{{"text", styled(t.text, t.style.bold)}, {"showarrow", false}};
        // An offset in data units becomes part of the position and scales with zoom. A pixel
        // offset goes into "xshift" and "yshift" instead and keeps its distance on screen; Plotly
        // counts a positive "yshift" upwards.
        const bool data_offset = t.offset.unit == OffsetUnit::Data;
        place(a, "x", "xref", t.at.x, t.at.x_system, data_offset ? t.offset.dx : 0, AxisId::X);
        place(a, "y", "yref", t.at.y, t.at.y_system, data_offset ? t.offset.dy : 0, t.y_axis);
        if (!data_offset) {
            if (t.offset.dx != 0) a["xshift"] = t.offset.dx;
            if (t.offset.dy != 0) a["yshift"] = t.offset.dy;
        }
        a["xanchor"] = xanchor(t.style.h_align);
        a["yanchor"] = yanchor(t.style.v_align);
        a["font"] = {{"size", t.style.font_size}, {"color", t.style.color.css()}};
        // Plotly turns text clockwise for positive angles and the model counter-clockwise, so 90
        // becomes -90 and the text reads upwards.
        if (t.style.rotation != 0) a["textangle"] = -t.style.rotation;
        if (t.style.box) {
            a["bgcolor"] = t.style.box->fill.css();
            if (t.style.box->edge) {
                a["bordercolor"] = t.style.box->edge->css();
                a["borderwidth"] = 1;
            }
        }
        return a;
    }

    // Texts as scatter traces of mode "markers+text": the text stands on the
    // side of the point its alignment says; a pixel offset becomes an
    // invisible marker as large as the offset, which the text keeps clear
    // of, so the text sits about that far from the point.
    std::vector<json> text_traces(const std::vector<const TextItem*>& texts) const {
        // One future trace: the points collected so far, and the first text of the group, whose
        // look and offset stand for all of them. The pointer leads into the chart's own texts.
        struct Group {
            const TextItem* first;
            json x = json::array(), y = json::array(), text = json::array();
        };
        std::vector<Group> groups;
        // A trace holds one axis, one font and one text position for all its points, so texts that
        // differ in any of these need separate traces.
        auto same_look = [](const TextItem& a, const TextItem& b) {
            return a.y_axis == b.y_axis && a.offset.unit == b.offset.unit && a.offset.dx == b.offset.dx &&
                   a.offset.dy == b.offset.dy && a.style.font_size == b.style.font_size &&
                   a.style.color == b.style.color && a.style.bold == b.style.bold &&
                   a.style.h_align == b.style.h_align && a.style.v_align == b.style.v_align;
        };
        for (const TextItem* t : texts) {
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return same_look(*g.first, *t); });
            // insert() returns an iterator to the new group, which stays usable even when the
            // vector had to move its elements. Groups keep the order in which their looks first
            // appear.
            if (g == groups.end()) g = groups.insert(groups.end(), Group{t});
            const bool data_offset = t->offset.unit == OffsetUnit::Data;
            g->x.push_back(value(t->at.x + (data_offset ? t->offset.dx : 0), m_chart.x));
            g->y.push_back(value(t->at.y + (data_offset ? t->offset.dy : 0), axis_of(t->y_axis)));
            g->text.push_back(styled(t->text, t->style.bold));
        }
        std::vector<json> out;
        for (Group& g : groups) {
            const TextItem& t = *g.first;
            // The model's alignment names the part of the text that touches the point, while
            // "textposition" names the side of the point on which the text stands, so both
            // directions flip: Bottom with Left gives "top right".
            std::string vertical = t.style.v_align == VAlign::Bottom ? "top"
                                   : t.style.v_align == VAlign::Top  ? "bottom"
                                                                     : "middle";
            const std::string horizontal = t.style.h_align == HAlign::Left    ? "right"
                                           : t.style.h_align == HAlign::Right ? "left"
                                                                              : "center";
            double marker = 0;
            // The sign of a vertical pixel offset overrides the alignment. The marker size is a
            // diameter, hence twice the offset, less the font size: an offset of 10 at size 8
            // gives 12. For an offset of 3 the result would be -2, which is raised to 0 because a
            // size cannot be negative.
            if (t.offset.unit == OffsetUnit::Pixels && t.offset.dy != 0) {
                vertical = t.offset.dy > 0 ? "top" : "bottom";
                marker = std::max(0.0, 2 * std::fabs(t.offset.dy) - t.style.font_size);
            }
            json trace{{"type", "scatter"},
                       {"mode", "markers+text"},
                       {"x", std::move(g.x)},
                       {"y", std::move(g.y)},
                       {"text", std::move(g.text)},
                       {"textposition", vertical + " " + horizontal},
                       {"textfont", {{"size", t.style.font_size}, {"color", t.style.color.css()}}},
                       {"marker", {{"size", marker}, {"opacity", 0}}},
                       {"showlegend", false},
                       {"hoverinfo", "skip"}};
            if (t.y_axis == AxisId::Y2) trace["yaxis"] = "y2";
            out.push_back(std::move(trace));
        }
        return out;
    }

    // An annotation with empty text whose arrow points at (x, y) and starts at (ax, ay).
    json arrow_annotation(const ArrowItem& r) const {
        json a{{"text", ""}, {"showarrow", true}, {"arrowhead", 2}};
        place(a, "x", "xref", r.to.x, r.to.x_system, 0, AxisId::X);
        place(a, "y", "yref", r.to.y, r.to.y_system, 0, r.y_axis);
        // The tail needs its own "axref" and "ayref"; without them Plotly reads "ax" and "ay" as
        // pixel distances from the head.
        json tail;
        place(tail, "ax", "axref", r.from.x, r.from.x_system, 0, AxisId::X);
        place(tail, "ay", "ayref", r.from.y, r.from.y_system, 0, r.y_axis);
        a.update(tail);
        a["arrowcolor"] = r.fill.css();
        a["arrowwidth"] = r.shaft_width;
        // "arrowsize" is relative to the shaft, and at 1 the head is about three shaft widths
        // wide. A head of 12 on a shaft of 2 gives 12 / 6 = 2. The test avoids a division by zero.
        if (r.shaft_width > 0) a["arrowsize"] = r.head_width / (3 * r.shaft_width);
        return a;
    }

    json axis(const Axis& a) const {
        // automargin: long rotated tick labels (patient codes) push the axis
        // title out instead of running under it.
        json j{{"type", a.kind == AxisKind::Date ? "date" : "linear"},
               {"visible", a.visible},
               {"automargin", true}};
        if (!a.label.empty())
            j["title"] = {{"text", styled(a.label, a.label_bold)},
                          {"font", {{"color", a.label_color.css()}, {"size", a.label_font_size}}}};
        // Both ends must be set; with only one of them the axis scales itself to the data.
        if (a.min && a.max) j["range"] = json::array({value(*a.min, a), value(*a.max, a)});
        // Ticks given by the model replace the automatic ones; the values and labels are read in
        // pairs by index. The highlight tags are added after text() has done its escaping, so they
        // take effect as markup.
        if (!a.ticks.empty()) {
            json vals = json::array(), labels = json::array();
            for (const Tick& t : a.ticks) {
                vals.push_back(value(t.value, a));
                std::string label = text(t.label);
                if (t.highlighted)
                    label = "<span style=\"color:" + kHighlightColor.hex_string() + "\"><b>" + label +
                            "</b></span>";
                labels.push_back(label);
            }
            j["tickmode"] = "array";
            j["tickvals"] = vals;
            j["ticktext"] = labels;
        }
        j["tickfont"] = {{"color", a.tick_color.css()}, {"size", a.tick_font_size}};
        // The same change of sign as for rotated annotations: 45 in the model becomes -45.
        if (a.tick_rotation != 0) j["tickangle"] = -a.tick_rotation;
        if (a.kind == AxisKind::Date) {
            if (!a.date_format.empty()) j["tickformat"] = a.date_format;
            // Used only when the model gives no ticks of its own. "M3" means a tick every three
            // months, and counting from 1 January puts them on the first of January, April, July
            // and October.
            if (a.date_tick_months > 0 && a.ticks.empty()) {
                j["dtick"] = "M" + std::to_string(a.date_tick_months);
                j["tick0"] = "2000-01-01";
            }
        }
        j["showgrid"] = a.grid.visible;
        if (a.grid.visible) {
            j["gridcolor"] = a.grid.line.color.css();
            j["gridwidth"] = a.grid.line.width;
            j["griddash"] = dash(a.grid.line.dash);
        }
        return j;
    }

    // A pie trace in its domain of the figure, slices in the model's order.
    json pie_trace(const Pie& p) const {
        // Labels, values and colours are matched by index, so a non-finite value becomes null
        // instead of being dropped, which would shift those after it.
        json labels = json::array(), values = json::array(), colors = json::array();
        for (const auto& l : p.labels) labels.push_back(text(l));
        for (double v : p.values) values.push_back(std::isfinite(v) ? json(v) : json(nullptr));
        for (const Color& c : p.colors) colors.push_back(c.css());
        // Sorting is off to keep that order. The start angle is counted counter-clockwise from 3
        // o'clock, hence the 90: an angle of 90 gives rotation 0, at 12 o'clock, and an angle of 0
        // gives 90, at 3 o'clock.
        json t{{"type", "pie"},
               {"labels", labels},
               {"values", values},
               {"sort", false},
               {"direction", p.counter_clockwise ? "counterclockwise" : "clockwise"},
               // plotly starts the first slice at 12 o'clock and turns it clockwise by `rotation`.
               {"rotation", 90 - p.start_angle},
               {"domain", {{"x", {p.x0, p.x1}}, {"y", {p.y0, p.y1}}}},
               {"showlegend", p.legend}};
        if (!p.name.empty()) t["name"] = text(p.name);
        if (!colors.empty()) t["marker"] = {{"colors", colors}};
        // Texts from the model take the place of the percentages Plotly would print on the slices.
        if (!p.texts.empty()) {
            json texts = json::array();
            for (const auto& x : p.texts) texts.push_back(text(x));
            t["text"] = texts;
            t["textinfo"] = "text";
        }
        // The side is settled here for each slice from the values, so Plotly does not choose it by
        // the room available.
        json places = json::array();
        for (PieTextPosition place : pie_text_positions(p.values))
            places.push_back(place == PieTextPosition::Outside ? "outside" : "inside");
        t["textposition"] = places;
        t["textfont"] = {{"size", p.text_font_size}};
        return t;
    }

    // The pie's title centred above its domain, as subplot titles stand.
    json pie_title(const Pie& p) const {
        // "paper" coordinates are fractions of the plot area, the same measure as the pie's
        // domain: a domain from 0 to 0.4 puts the title at x 0.2. Anchored at its bottom, the text
        // grows upwards from the domain's top edge.
        return {{"text", text(p.title)}, {"showarrow", false},     {"xref", "paper"},
                {"yref", "paper"},       {"x", (p.x0 + p.x1) / 2}, {"y", p.y1},
                {"xanchor", "center"},   {"yanchor", "bottom"},    {"font", {{"size", p.title_font_size}}}};
    }

    // Positions are fractions of the plot area: the corner ones sit 0.01 inside it, and negative y
    // values lie below it. Auto sets no position and leaves Plotly's default.
    static json legend(const Legend& l) {
        json j{{"font", {{"size", l.font_size}}}};
        switch (l.position) {
            case LegendPosition::Auto:
                break;
            case LegendPosition::UpperLeft:
                j.update({{"x", 0.01}, {"y", 0.99}, {"xanchor", "left"}, {"yanchor", "top"}});
                break;
            case LegendPosition::UpperRight:
                j.update({{"x", 0.99}, {"y", 0.99}, {"xanchor", "right"}, {"yanchor", "top"}});
                break;
            case LegendPosition::LowerLeft:
                j.update({{"x", 0.01}, {"y", 0.01}, {"xanchor", "left"}, {"yanchor", "bottom"}});
                break;
            case LegendPosition::LowerRight:
                j.update({{"x", 0.99}, {"y", 0.01}, {"xanchor", "right"}, {"yanchor", "bottom"}});
                break;
            case LegendPosition::BelowHorizontal:
                j.update({{"orientation", "h"}, {"x", 0}, {"y", -0.2}});
                break;
            case LegendPosition::BelowCenter:
                // "below" is a distance downwards, hence the minus: 0.25 puts the legend's top
                // edge at y -0.25.
                j.update({{"orientation", "h"},
                          {"x", 0.5},
                          {"xanchor", "center"},
                          {"y", -l.below},
                          {"yanchor", "top"}});
                break;
        }
        // Escaped directly and not through text(), which needs the chart and is out of reach of a
        // static method. So the title is escaped even in a chart with markup, and its line breaks
        // are not converted.
        if (!l.title.empty()) j["title"] = {{"text", markup_escape(l.title)}};
        return j;
    }
};

}  // namespace

// The builder lives only for this expression, so its reference to the chart cannot outlast the
// call; the returned JSON owns its data.
nlohmann::json plotly_figure(const Chart& chart) {
    return FigureBuilder(chart).build();
}

}  // namespace orva::exports
