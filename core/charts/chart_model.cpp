/*
 * Writes colours as text, decides where pie texts go, escapes user text for markup and gives one
 * way into the different series types. The functions are independent and keep no state. The series
 * helpers go through std::visit, so a type added to the Series variant needs its own overload in
 * element_count, while series_base accepts it as long as it derives from SeriesBase.
 */
#include "core/charts/chart_model.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace orva::charts {

std::string Color::hex_string() const {
    // Exactly "#", six digits and the terminating null; each channel is 8 bits wide, so it never
    // needs more than two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

std::string Color::css() const {
    if (alpha >= 1.0) return hex_string();
    char buf[48];
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3g)", r, g, b, alpha < 0 ? 0.0 : alpha);
    return buf;
}

std::vector<PieTextPosition> pie_text_positions(const std::vector<double>& values) {
    std::vector<PieTextPosition> out(values.size(), PieTextPosition::Inside);
    // Counting NaN, infinite and negative values as 0 keeps one of them from spoiling the sum and
    // every angle after it.
    auto share_of = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    double whole = 0;
    for (double v : values) whole += share_of(v);
    if (!(whole > 0)) return out;
    std::optional<double> first_outside, last_outside;  // mid-angles in degrees
    double start = 0;
    // For 90, 4, 3, 3 the middles are 162, 331.2, 343.8 and 354.6 degrees. The first slice is
    // large enough for inside; the second goes outside; the third is only 12.6 degrees further, so
    // inside; the fourth is 23.4 degrees from the second, so outside.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double share = share_of(values[i]) / whole;
        const double mid = (start + share / 2) * 360;
        // Advanced before the checks, so a slice that is skipped still takes up its angle.
        start += share;
        if (share <= 0 || share >= kPieInsideShare) continue;
        if (last_outside && mid - *last_outside < kPieOutsideGapDegrees) continue;
        // The last text outside also needs its room from the first, across the start of the circle.
        if (first_outside && *first_outside + 360 - mid < kPieOutsideGapDegrees) continue;
        out[i] = PieTextPosition::Outside;
        if (!first_outside) first_outside = mid;
        last_outside = mid;
    }
    return out;
}

std::string markup_escape(std::string_view s, EscapeQuotes quotes) {
    const bool with_quotes = quotes == EscapeQuotes::Yes;
    std::string out;
    out.reserve(s.size());
    // A single pass over the input, so the & of an entity just written is not escaped again.
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += with_quotes ? "&quot;" : "\"";
                break;
            case '\'':
                out += with_quotes ? "&#39;" : "'";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::size_t element_count(const Series& s) {
    struct Visitor {
        std::size_t operator()(const LineSeries& l) const { return l.x.size(); }
        std::size_t operator()(const SegmentSeries& g) const { return g.segments.size(); }
        std::size_t operator()(const BarSeries& b) const { return b.x.size(); }
        std::size_t operator()(const ReferenceLine&) const { return 1; }
        std::size_t operator()(const BandSeries&) const { return 1; }
    };
    return std::visit(Visitor{}, s);
}

const SeriesBase& series_base(const Series& s) {
    // The stated return type gives every alternative the same result type and returns a reference
    // into `s`, not a copy; it must not outlive `s`.
    return std::visit([](const auto& v) -> const SeriesBase& { return v; }, s);
}

SeriesBase& series_base(Series& s) {
    return std::visit([](auto& v) -> SeriesBase& { return v; }, s);
}

}  // namespace orva::charts
