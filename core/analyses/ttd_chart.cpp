#include "core/analyses/ttd_chart.h"

#include <cstdio>
#include <string>

namespace orva::analyses {

using namespace charts;

namespace {

std::string point_label(double pct, long long n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f%% (n=%lld)", pct, n);
    return buf;
}

}  // namespace

Chart build_ttd_chart(const std::vector<TtdResultRow>& result) {
    Chart c;
    c.title = kTtdChartTitle;
    c.width_inches = 8;
    c.height_inches = 4;
    const Grid grid{true, LineStyle{Color::hex("#b0b0b0"), 0.8, LineDash::Solid}, true};
    c.x.grid = grid;
    c.y.grid = grid;
    c.legends = {Legend{LegendPosition::Auto, 10}};

    LineSeries closed;
    closed.name = "% Chiusi";
    closed.legend = 0;
    closed.line = LineStyle{colors::kRed, 1.5, LineDash::Solid};
    closed.marker = MarkerStyle{MarkerShape::Circle, 6, colors::kRed, std::nullopt, 1};

    LineSeries open;
    open.name = "% Aperti";
    open.legend = 0;
    open.line = LineStyle{colors::kGreen, 1.5, LineDash::Dash};
    open.marker = MarkerStyle{MarkerShape::Square, 6, colors::kGreen, std::nullopt, 1};

    std::vector<const TtdResultRow*> plotted;
    for (const auto& row : result)
        if (row.totale > 0) plotted.push_back(&row);
    for (std::size_t i = 0; i < plotted.size(); ++i) {
        const TtdResultRow& row = *plotted[i];
        const double x = row.mese;
        closed.x.push_back(x);
        closed.y.push_back(row.pct_chiusi);
        open.x.push_back(x);
        open.y.push_back(row.pct_aperti);

        // The labels reach away from their point; at the first and the last month they turn
        // inwards, so that no label runs past the plot's edge or over an axis.
        TextItem tc;
        tc.text = point_label(row.pct_chiusi, static_cast<long long>(row.chiusi));
        tc.at = Position{x, row.pct_chiusi};
        tc.style.font_size = 8;
        tc.style.color = colors::kRed;
        tc.style.h_align = i == 0 ? HAlign::Left : HAlign::Right;
        tc.style.v_align = VAlign::Bottom;
        c.texts.push_back(tc);

        TextItem to;
        to.text = point_label(row.pct_aperti, static_cast<long long>(row.totale - row.chiusi));
        to.at = Position{x, row.pct_aperti - 2};
        to.style.font_size = 8;
        to.style.color = colors::kGreen;
        to.style.h_align = i + 1 == plotted.size() && i != 0 ? HAlign::Right : HAlign::Left;
        to.style.v_align = VAlign::Top;
        c.texts.push_back(to);
    }
    // Room around the points: a little on the sides (markers clear of the axes) and a label's
    // height above 100 % and below 0 %, where the labels of the extreme points go.
    if (!plotted.empty()) {
        const double first = plotted.front()->mese, last = plotted.back()->mese;
        const double pad = last > first ? (last - first) * kTtdChartSidePad : 1;
        c.x.min = first - pad;
        c.x.max = last + pad;
    }
    c.y.min = kTtdChartYMin;
    c.y.max = kTtdChartYMax;
    for (int v = 0; v <= 100; v += 20) c.y.ticks.push_back(Tick{static_cast<double>(v), std::to_string(v)});
    c.series.push_back(std::move(closed));
    c.series.push_back(std::move(open));
    return c;
}

}  // namespace orva::analyses
