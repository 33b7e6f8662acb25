#pragma once
// A chart as plain data: axes, series, texts, arrows and legends.
//
// Core builds one of these for every chart a tool shows; the window draws it
// with the plotting widget and the HTML page writer turns it into a plotly
// figure (export/plotly_figure.h). Nothing here draws: the model only says
// where things go and how they look, so the geometry is tested in core once
// and both media agree.
//
// Coordinates. Every position is a pair of numbers, each in its own system:
// data units of its axis, or a fraction of the plot area (0 = left/bottom
// edge, 1 = right/top edge; values outside 0..1 lie outside the plot area).
// On a date axis a data value is milliseconds since 1970-01-01 00:00:00
// (`date_value`), the same clock as the table model's date-times.
//
// Units. Line widths, marker sizes and font sizes are in the unit of the
// medium the model was built for: typographic points for the window's charts
// (which follow the figure sizes in inches), CSS pixels for interactive pages.
// Bar and segment widths in `Bar` form are in data units of the x axis.
//
// Texts. A chart's texts are plain text with "\n" line breaks unless
// `Chart::markup` is set; then every text is already plotly-style markup
// (<b>, <br>, entities) and the builder has escaped each user value with
// `markup_escape`. The window's charts are always plain text.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/reading/table.h"

namespace orva::charts {

// ---------------------------------------------------------------- colours

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    double alpha = 1.0;  // 0 transparent .. 1 opaque

    // From "#rrggbb" (either letter case); throws std::invalid_argument on
    // anything else. constexpr so palettes are tables of constants.
    static constexpr Color hex(std::string_view s) {
        if (s.size() != 7 || s[0] != '#') throw std::invalid_argument("colour must be #rrggbb");
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            throw std::invalid_argument("colour must be #rrggbb");
        };
        auto byte = [&](std::size_t i) {
            return static_cast<std::uint8_t>(nibble(s[i]) * 16 + nibble(s[i + 1]));
        };
        return Color{byte(1), byte(3), byte(5), 1.0};
    }
    constexpr Color with_alpha(double a) const { return Color{r, g, b, a}; }
    // "#rrggbb" (lower case), alpha left out.
    std::string hex_string() const;
    // "#rrggbb" when opaque, else "rgba(r,g,b,a)".
    std::string css() const;

    constexpr bool operator==(const Color&) const = default;
};

// Named colours the tools use, with the CSS values of their names.
namespace colors {
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kDarkRed{139, 0, 0};
inline constexpr Color kGreen{0, 128, 0};
inline constexpr Color kOrange{255, 165, 0};
inline constexpr Color kPurple{128, 0, 128};
inline constexpr Color kGrey{128, 128, 128};
inline constexpr Color kLightGrey{211, 211, 211};
}  // namespace colors

// ---------------------------------------------------------------- geometry

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A date-time as a data value of a date axis.
inline double date_value(reading::Millis ms) {
    return static_cast<double>(ms);
}
inline constexpr double kDayValue = static_cast<double>(reading::kMillisPerDay);

enum class AxisId { X, Y, Y2 };  // bottom, left, and the right twin of Y sharing X

enum class CoordSystem { Data, AxisFraction };

struct Position {
    double x = 0, y = 0;
    CoordSystem x_system = CoordSystem::Data;
    CoordSystem y_system = CoordSystem::Data;
};

// How far an element is moved from its position: in data units of its axes,
// or in pixels of the screen (x to the right, y upwards).
enum class OffsetUnit { Data, Pixels };

struct Offset {
    double dx = 0, dy = 0;
    OffsetUnit unit = OffsetUnit::Pixels;
};

// ---------------------------------------------------------------- styles

enum class LineDash { Solid, Dash, Dot, DashDot };

struct LineStyle {
    Color color = colors::kBlack;
    double width = 1;
    LineDash dash = LineDash::Solid;
};

enum class MarkerShape { None, Circle, Square, Diamond, TriangleUp, TriangleDown, HLine, VLine, Cross, Plus };

struct MarkerStyle {
    MarkerShape shape = MarkerShape::None;
    double size = 6;               // width of the marker
    Color color = colors::kBlack;  // fill, or the stroke of line-like shapes (HLine, VLine, Cross, Plus)
    std::optional<Color> edge;     // outline of filled shapes; none: no outline
    double line_width = 1;         // stroke width of line-like shapes and of the outline
};

// Which edge or centre of a text sits at its anchor: Left puts the text's
// left edge there (the text extends to the right); Bottom puts its bottom
// edge there (the text stands above the anchor), Top hangs it below.
enum class HAlign { Left, Center, Right };
enum class VAlign { Bottom, Middle, Top };

struct TextBox {
    Color fill = colors::kWhite;  // alpha gives the box's opacity
    std::optional<Color> edge;    // none: no frame
    bool rounded = false;
};

struct TextStyle {
    double font_size = 10;
    Color color = colors::kBlack;
    bool bold = false;
    HAlign h_align = HAlign::Center;
    VAlign v_align = VAlign::Middle;
    std::optional<TextBox> box;
    double rotation = 0;  // degrees, counter-clockwise
};

// ---------------------------------------------------------------- series

// What resting the pointer on an element shows: nothing (the element does
// not react), the medium's own coordinates read-out, or the element's text
// from `hover` (one per point, segment or bar).
enum class HoverMode { None, Default, Text };

struct SeriesBase {
    std::string name;          // legend label
    int legend = -1;           // index into Chart::legends; -1: not listed
    std::string legend_group;  // pages: entries of one group show and hide together
    AxisId y_axis = AxisId::Y;
    HoverMode hover_mode = HoverMode::Default;
    std::vector<std::string> hover;  // HoverMode::Text: one per element, in order
};

// Lines and/or markers through points, drawn in the order given (not sorted
// by x). A NaN coordinate breaks the line there.
struct LineSeries : SeriesBase {
    std::vector<double> x, y;
    std::optional<LineStyle> line;  // none: markers only
    MarkerStyle marker;             // shape None: line only
    double alpha = 1.0;             // opacity of the whole series
};

// Vertical bars between two values at one x. One series holds the segments of
// one colour, so a renderer draws each series as a single plottable with gaps
// between the segments, however many segments there are.
struct Segment {
    double x = 0, y0 = 0, y1 = 0;  // y0 <= y1
};

enum class SegmentForm {
    Line,  // a stroke of `width` (line-width units)
    Bar,   // a filled bar `width` wide in x data units
};

struct SegmentSeries : SeriesBase {
    std::vector<Segment> segments;
    Color color = colors::kBlack;
    SegmentForm form = SegmentForm::Line;
    double width = 1;
    LineDash dash = LineDash::Solid;
    bool round_caps = false;  // Line form: strokes end in half circles
};

// Ordinary bars: one per x, from `base` (0 when empty) up by `height`. Bars
// of series with the same non-empty `stack` name pile up in series order.
struct BarSeries : SeriesBase {
    std::vector<double> x, height, base;
    double width = 0.8;  // x data units
    Color color = colors::kBlack;
    std::optional<Color> edge;
    std::string stack;
};

// A line across the whole plot area at one value: horizontal at y = value of
// `y_axis`, or vertical at x = value.
struct ReferenceLine : SeriesBase {
    bool horizontal = true;
    double value = 0;
    LineStyle line;
};

// A shaded area between two curves over the same x values (a confidence
// band). With `steps` each value holds from its x up to the next x (a step
// function, as survival curves are drawn); otherwise straight lines join the
// points. A NaN in `lower` or `upper` leaves a gap there.
struct BandSeries : SeriesBase {
    std::vector<double> x, lower, upper;
    Color fill = colors::kGrey.with_alpha(0.3);
    bool steps = false;
};

using Series = std::variant<LineSeries, SegmentSeries, BarSeries, ReferenceLine, BandSeries>;

// ---------------------------------------------------------------- decorations

struct TextItem {
    std::string text;
    Position at;
    AxisId y_axis = AxisId::Y;  // which axis Data y values refer to
    Offset offset;
    TextStyle style;
};

// An arrow from `from` to `to` (the head), filled with `fill` and outlined
// with `edge`. It may stand outside the plot area.
struct ArrowItem {
    Position from, to;
    AxisId y_axis = AxisId::Y;
    Color fill = colors::kBlack;
    std::optional<Color> edge;
    double shaft_width = 1;
    double head_width = 6;
};

// ---------------------------------------------------------------- axes, legends

enum class AxisKind { Numeric, Date };

struct Tick {
    double value = 0;
    std::string label;
    bool highlighted = false;  // drawn red and bold (the searched patient)
};

inline constexpr Color kHighlightColor = colors::kRed;

struct Grid {
    bool visible = false;
    LineStyle line{colors::kLightGrey, 1, LineDash::Solid};
    bool behind_data = true;
};

struct Axis {
    AxisKind kind = AxisKind::Numeric;
    bool visible = true;
    std::optional<double> min, max;  // none: fit the data

    std::string label;
    Color label_color = colors::kBlack;
    bool label_bold = false;
    double label_font_size = 10;

    // Explicit ticks with their labels; empty: the medium's automatic ticks.
    std::vector<Tick> ticks;
    Color tick_color = colors::kBlack;  // tick labels
    double tick_font_size = 10;
    double tick_rotation = 0;  // degrees, counter-clockwise (90: read bottom to top)

    // Date axes: strftime-style label format ("%d-%m-%Y"), and a major tick
    // on the first day of every `date_tick_months`-th month (0: automatic).
    std::string date_format;
    int date_tick_months = 0;

    Grid grid;  // lines across the plot at this axis's ticks
    // Font size of a highlighted tick's label; none: the tick font size.
    std::optional<double> highlight_font_size;
};

enum class LegendPosition {
    Auto,  // the medium's usual place
    UpperLeft,
    UpperRight,
    LowerLeft,
    LowerRight,
    BelowHorizontal,  // pages: one horizontal row under the plot
    BelowCenter,      // centred under the plot area, its top `Legend::below` of the plot height lower
};

struct Legend {
    LegendPosition position = LegendPosition::Auto;
    double font_size = 9;
    std::string title{};  // shown above the entries; empty: none
    int columns = 0;      // entries per row, filled row by row; 0: the medium's layout
    double below = 0;     // BelowCenter: gap under the plot area, as a fraction of its height
};

// Where the plot area (the axes' box, without tick labels and titles) stands
// in the figure, as fractions of its width and height from the left and
// bottom edges.
struct PlotArea {
    double left = 0, right = 1, bottom = 0, top = 1;
};

// ---------------------------------------------------------------- pies

// A pie in its own area of the chart, given as fractions of the plot area
// (the window) or of the page's figure (pages): slices in the order given,
// never re-sorted, the first one starting at `start_angle`.
struct Pie {
    std::string name;                 // pages: the trace's name
    std::string title;                // written centred above the pie's area; empty: none
    std::vector<std::string> labels;  // one per slice: the window writes them beside the slices,
                                      // pages list them in the legend
    std::vector<double> values;       // one per slice (> 0 to show); none: an empty area under its title
    std::vector<Color> colors;        // one per slice
    std::vector<std::string> texts;   // written on the slices; empty: the window writes none, pages
                                      // their percentages
    double start_angle = 90;          // degrees counter-clockwise from 3 o'clock (90: the top)
    bool counter_clockwise = true;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;  // the area, fractions (0 = left/bottom)
    double title_font_size = 12;
    double label_font_size = 10;
    double text_font_size = 10;
    bool legend = true;  // pages: list the labels in the legend
};

// How the bars of several series at the same x combine on a page.
enum class BarMode { Overlay, Group, Stack };

struct Chart {
    std::string title;
    double title_font_size = 12;
    // Size hints: the window's figure in inches, the page's height in pixels
    // (0: the medium decides).
    double width_inches = 0, height_inches = 0;
    int height_pixels = 0;

    Axis x, y, y2;
    bool has_y2 = false;

    std::vector<Series> series;   // drawing order: later series on top
    std::vector<TextItem> texts;  // above the series
    std::vector<ArrowItem> arrows;
    std::vector<Legend> legends;

    BarMode bar_mode = BarMode::Overlay;
    bool hover_closest = true;          // pages: hover picks the closest element
    bool markup = false;                // see "Texts" above
    std::optional<PlotArea> plot_area;  // the window's charts; none: the medium lays the plot out

    std::vector<Pie> pies;  // drawn after the series; a chart of pies only hides its axes itself
};

// ---------------------------------------------------------------- helpers

// Whether markup_escape also writes the quotes as entities.
enum class EscapeQuotes { No, Yes };

// `s` with &, < and > written as entities, for a user value inside a markup
// text. With EscapeQuotes::Yes, " and ' too (&quot; and &#39;), for text
// that goes into a page as it is.
std::string markup_escape(std::string_view s, EscapeQuotes quotes = EscapeQuotes::No);

// Where a page writes the text of each slice of a pie: inside the slice when
// it holds at least kPieInsideShare of the whole; outside otherwise, unless
// the previous text written outside (in slice order, round the circle) stands
// less than kPieOutsideGapDegrees away, when it goes inside too, where the
// page shrinks it to its slice: neighbouring thin slices never write their
// texts over one another. Values that are not finite and positive count as
// nothing; with no whole, every text is inside.
enum class PieTextPosition { Inside, Outside };
inline constexpr double kPieInsideShare = 0.05;
inline constexpr double kPieOutsideGapDegrees = 15;
std::vector<PieTextPosition> pie_text_positions(const std::vector<double>& values);

// Number of elements a series holds (points, segments, bars; 1 for a line).
std::size_t element_count(const Series& s);

// The common part of any series.
const SeriesBase& series_base(const Series& s);
SeriesBase& series_base(Series& s);

}  // namespace orva::charts
