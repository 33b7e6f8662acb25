/*
 * Turns a finished Kaplan-Meier estimate into a chart model and computes no statistics itself. One
 * walk over the steps fills the curve, its limit band and the censoring marks together, so all
 * three share the same times. Survival comes in as a fraction and goes out as a percentage. The
 * numbers at risk and the median line are added as texts anchored to the axes, so an estimate
 * without patients still yields a readable chart.
 */
#include "core/analyses/km_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orva::analyses {

using namespace charts;

namespace {

constexpr Color kCurveColour = Color::hex("#1f77b4");

// A missing limit becomes NaN, not 0, so the band keeps one entry for each x where S is 0 and the
// estimate has no limits.
double percent(const std::optional<double>& v) {
    return v ? *v * 100 : kNaN;
}

}  // namespace

Chart build_km_chart(const KaplanMeier& km) {
    Chart c;
    c.title = kKmChartTitle;
    c.width_inches = 10;
    c.height_inches = 5;
    const double last = km.steps.empty() ? 0 : km.steps.back().time;
    // The floor of 12 gives an empty or short estimate a full year of axis. A last time of 13.2
    // gives ceil(2.2) * 6 = 18, while exactly 24 stays 24.
    const double axis_max = std::ceil(std::max(12.0, last) / 6.0) * 6.0;
    c.x.label = "Mesi dall'inizio del trattamento";
    c.x.min = 0;
    c.x.max = axis_max;
    // Ticks are 6 months apart up to an axis of 48 and 12 apart beyond, so an axis ending at 54
    // has its last tick at 48.
    for (double m = 0; m <= axis_max + 1e-9; m += axis_max > 48 ? 12 : 6)
        c.x.ticks.push_back({m, std::to_string(static_cast<int>(m)), false});
    c.y.label = "Pazienti in trattamento (%)";
    c.y.min = 0;
    c.y.max = 105;
    for (int p = 0; p <= 100; p += 20) c.y.ticks.push_back({double(p), std::to_string(p), false});
    c.y.grid.visible = true;
    c.legends.push_back(Legend{LegendPosition::UpperRight, 9});

    // The band and the curve start at 100 % at month 0; each value holds up to the next time.
    BandSeries band;
    band.name = "IC 95%";
    // An index into c.legends, whose only entry was pushed above; the curve and the censoring
    // marks point to the same one.
    band.legend = 0;
    // The band holds one point per time and leaves the staircase to this flag, whereas the curve
    // below writes both corners of each drop itself.
    band.steps = true;
    band.fill = kCurveColour.with_alpha(0.2);
    band.hover_mode = HoverMode::None;
    band.x.push_back(0);
    band.lower.push_back(100);
    band.upper.push_back(100);

    LineSeries curve;
    curve.name = "Kaplan-Meier";
    curve.legend = 0;
    curve.line = LineStyle{kCurveColour, 2, LineDash::Solid};
    curve.hover_mode = HoverMode::Text;
    curve.x.push_back(0);
    curve.y.push_back(100);
    curve.hover.push_back("Mese 0.0: 100.0% in trattamento");

    LineSeries censored;
    censored.name = "Censurati";
    censored.legend = 0;
    censored.marker = MarkerStyle{MarkerShape::Plus, 7, colors::kBlack, std::nullopt, 1};
    censored.hover_mode = HoverMode::Text;

    // The height before the current step. A fall from 100 to 90 at month 3 adds (3, 100) and then
    // (3, 90), which draws the vertical edge; a time with censorings only adds the same point
    // twice.
    double previous = 100;
    for (const KmStep& s : km.steps) {
        const double y = s.surv * 100;
        char hover[160];
        // The casts match %lld on platforms where std::int64_t is not long long, and the size
        // argument bounds the text to the buffer.
        std::snprintf(hover, sizeof hover,
                      "Mese %.1f: %.1f%% in trattamento (a rischio %lld, eventi %lld, censurati %lld)",
                      s.time, y, static_cast<long long>(s.n_risk), static_cast<long long>(s.n_event),
                      static_cast<long long>(s.n_censor));
        curve.x.push_back(s.time);
        curve.y.push_back(previous);
        curve.hover.push_back(hover);
        curve.x.push_back(s.time);
        curve.y.push_back(y);
        curve.hover.push_back(hover);
        previous = y;
        band.x.push_back(s.time);
        band.lower.push_back(percent(s.lower));
        band.upper.push_back(percent(s.upper));
        // The mark takes the height after the drop, so patients censored at the same time as an
        // event sit on the lower level.
        if (s.n_censor > 0) {
            censored.x.push_back(s.time);
            censored.y.push_back(y);
            censored.hover.push_back(hover);
        }
    }
    // The band closes at the last time.
    if (!km.steps.empty()) {
        band.x.push_back(last);
        band.lower.push_back(band.lower.back());
        band.upper.push_back(band.upper.back());
    }

    ReferenceLine half;
    half.value = 50;
    half.line = LineStyle{colors::kGrey, 1, LineDash::Dot};
    half.hover_mode = HoverMode::None;

    // The band goes in first and the curve after it, so the shading does not cover the line. All
    // of these are moved from and must not be read afterwards.
    c.series.push_back(std::move(band));
    c.series.push_back(std::move(half));
    c.series.push_back(std::move(curve));
    // Without any censoring the series is left out, and its legend entry with it.
    if (!censored.x.empty()) c.series.push_back(std::move(censored));

    // At risk, under the month axis.
    TextStyle risk_style;
    risk_style.font_size = 9;
    risk_style.color = colors::kBlack;
    risk_style.v_align = VAlign::Top;
    // Under the month axis, its numbers and its title: the row's label, then the numbers.
    constexpr double kRiskLabelPixels = -50;
    constexpr double kRiskRowPixels = -64;
    if (!km.at_risk.empty()) {
        TextStyle label_style = risk_style;
        label_style.h_align = HAlign::Left;
        label_style.bold = true;
        c.texts.push_back({kKmAtRiskLabel,
                           Position{0, 0, CoordSystem::AxisFraction, CoordSystem::AxisFraction}, AxisId::Y,
                           Offset{0, kRiskLabelPixels, OffsetUnit::Pixels}, label_style});
        // The months ascend, so the first one past the axis ends the loop: an axis of 18 shows 0,
        // 6 and 12. Rows are found by month, not by position, because the estimate's own list also
        // holds month 3.
        for (int month : kKmAxisAtRiskMonths) {
            if (month > axis_max) break;
            const auto it = std::find_if(km.at_risk.begin(), km.at_risk.end(),
                                         [&](const KmAtRisk& r) { return r.month == month; });
            if (it == km.at_risk.end()) continue;
            c.texts.push_back({std::to_string(it->n_risk),
                               Position{double(month), 0, CoordSystem::Data, CoordSystem::AxisFraction},
                               AxisId::Y, Offset{0, kRiskRowPixels, OffsetUnit::Pixels}, risk_style});
        }
    }

    TextStyle median_style;
    median_style.font_size = 10;
    median_style.bold = true;
    median_style.h_align = HAlign::Left;
    median_style.v_align = VAlign::Bottom;
    median_style.box = TextBox{colors::kWhite.with_alpha(0.85), colors::kGrey, true};
    c.texts.push_back({km_median_text(km),
                       Position{0.02, 0.04, CoordSystem::AxisFraction, CoordSystem::AxisFraction}, AxisId::Y,
                       Offset{}, median_style});
    return c;
}

}  // namespace orva::analyses
