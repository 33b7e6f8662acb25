/*
 * Builds chart descriptions from the cohort results: the yearly stacked bars and the pies, each in
 * one form sized in inches and one for an exported page. Both yearly charts take their two bar
 * series from yearly_bars and differ in where they place the years on the x axis. The distribution
 * page draws its pies from cohort_sex_pie and cohort_pdd_pie, while the single pie chart takes a
 * CohortPie already made. The write functions build a page chart and pass it to
 * exports::write_chart_page.
 */
#include "core/analyses/cohort_chart.h"

#include "core/export/html_page.h"

namespace orva::analyses {

using namespace charts;

namespace {

constexpr Color kPrevalentGreen = Color::hex("#4CAF50");
constexpr Color kIncidentGreen = Color::hex("#81C784");
// Both bar series carry this same key, which puts them in one stack.
constexpr const char* kYearlyStack = "casi";

std::vector<Color> colors_of(const CohortPie& pie) {
    std::vector<Color> out;
    out.reserve(pie.colors.size());
    for (const auto& c : pie.colors) out.push_back(Color::hex(c));
    return out;
}

void hide_axes(Chart& c) {
    c.x.visible = false;
    c.y.visible = false;
}

// The two stacked bar series of the yearly charts, at the given x of each year.
std::pair<BarSeries, BarSeries> yearly_bars(const CohortResults& r, const std::vector<double>& x,
                                            double width, const char* line_break) {
    BarSeries prevalent, incident;
    prevalent.name = "Prevalenti";
    incident.name = "Incidenti";
    // What the two series share is set once here. The x values must follow r.yearly in order and
    // number, because the loop below adds one height and one hover text per row.
    for (BarSeries* s : {&prevalent, &incident}) {
        s->legend = 0;
        s->width = width;
        s->stack = kYearlyStack;
        s->x = x;
        s->hover_mode = HoverMode::Text;
    }
    prevalent.color = kPrevalentGreen;
    incident.color = kIncidentGreen;
    // The two heights add up to the year's total, since prevalenti is totali less incidenti: 12
    // patients with 5 incident give bars of 7 and 5.
    for (const CohortYear& y : r.yearly) {
        const std::string year = std::to_string(y.anno);
        prevalent.height.push_back(static_cast<double>(y.prevalenti));
        prevalent.hover.push_back("Anno: " + year + line_break +
                                  "Prevalenti: " + std::to_string(y.prevalenti));
        incident.height.push_back(static_cast<double>(y.incidenti));
        incident.hover.push_back("Anno: " + year + line_break + "Incidenti: " + std::to_string(y.incidenti));
    }
    return {std::move(prevalent), std::move(incident)};
}

}  // namespace

Chart build_cohort_yearly_chart(const CohortResults& r) {
    Chart c;
    c.title = "Casistica Annuale (Incidenti + Prevalenti = Totali)";
    c.width_inches = 8;
    c.height_inches = 4;
    std::vector<double> x;
    // Years are placed by their index and not by their number, so missing years leave no gap: 2019
    // and 2022 stand side by side at 0 and 1.
    for (std::size_t i = 0; i < r.yearly.size(); ++i) {
        x.push_back(static_cast<double>(i));
        c.x.ticks.push_back({static_cast<double>(i), std::to_string(r.yearly[i].anno), false});
    }
    // Bars 0.8 wide reach 0.4 either side of their position, so these limits leave 0.2 free at
    // both ends. With three years the axis runs from -0.6 to 2.6 and the last bar ends at 2.4.
    c.x.min = -0.6;
    c.x.max = static_cast<double>(r.yearly.size()) - 0.4;
    c.y.label = "Conteggio Code";
    c.y.min = 0;
    double top = 0;
    for (const CohortYear& y : r.yearly) top = std::max(top, static_cast<double>(y.totali));
    // A highest total of 50 gives an axis up to 56. Without any positive total the 1 keeps the
    // axis from having no height.
    c.y.max = top > 0 ? top * 1.12 : 1;  // room for the totals above the highest stack
    c.y.grid = Grid{true, LineStyle{Color::hex("#b0b0b0"), 0.8, LineDash::Dash}, true};
    c.legends = {Legend{LegendPosition::Auto, 9}};

    auto [prevalent, incident] = yearly_bars(r, x, 0.8, "\n");
    c.series.push_back(std::move(prevalent));
    c.series.push_back(std::move(incident));
    for (std::size_t i = 0; i < r.yearly.size(); ++i) {
        TextItem total;
        total.text = std::to_string(r.yearly[i].totali);
        // The total is also the height of the whole stack, so the text, aligned by its bottom,
        // sits on top of the bars.
        total.at = Position{x[i], static_cast<double>(r.yearly[i].totali)};
        total.offset = Offset{0, 1, OffsetUnit::Pixels};
        total.style.font_size = 8;
        total.style.h_align = HAlign::Center;
        total.style.v_align = VAlign::Bottom;
        c.texts.push_back(total);
    }
    return c;
}

Chart build_cohort_pie_chart(const CohortPie& pie, const std::string& title) {
    Chart c;
    c.title = title;
    c.width_inches = 4;
    c.height_inches = 3;
    hide_axes(c);
    Pie p;
    p.labels = pie.labels;
    p.values = pie.values;
    // Only the colours need converting, from "#rrggbb" texts to Color; labels, values and slice
    // texts are taken over as they are.
    p.colors = colors_of(pie);
    p.texts = pie.texts;
    p.label_font_size = 9;
    p.text_font_size = 8;
    p.legend = false;
    c.pies.push_back(std::move(p));
    return c;
}

Chart build_cohort_yearly_page_chart(const CohortResults& r) {
    Chart c;
    c.markup = true;
    c.title = kCohortYearlyPageTitle;
    c.height_pixels = kCohortYearlyPageHeight;
    c.bar_mode = BarMode::Stack;
    c.x.label = "Anno";
    c.y.label = "Conteggio Code";
    c.legends = {Legend{LegendPosition::Auto, 12}};
    std::vector<double> x;
    // Unlike the chart sized in inches, this one uses the year itself as x, so years without
    // deliveries stay visible as gaps.
    for (const CohortYear& y : r.yearly) x.push_back(static_cast<double>(y.anno));
    // The test is needed because front and back are undefined on an empty vector. The loop relies
    // on ascending years and gives every calendar year a tick: rows for 2019 and 2022 produce four
    // ticks.
    if (!r.yearly.empty())
        for (int year = r.yearly.front().anno; year <= r.yearly.back().anno; ++year)
            c.x.ticks.push_back({static_cast<double>(year), std::to_string(year), false});

    auto [prevalent, incident] = yearly_bars(r, x, 0.8, "<br>");
    c.series.push_back(std::move(prevalent));
    c.series.push_back(std::move(incident));
    for (const CohortYear& y : r.yearly) {
        if (y.totali <= 0) continue;
        TextItem total;
        total.text = std::to_string(y.totali);
        total.at = Position{static_cast<double>(y.anno), static_cast<double>(y.totali)};
        total.offset = Offset{0, 5, OffsetUnit::Pixels};
        total.style.font_size = 12;
        total.style.color = colors::kBlack;
        total.style.h_align = HAlign::Center;
        total.style.v_align = VAlign::Bottom;
        c.texts.push_back(total);
    }
    return c;
}

Chart build_cohort_distribution_page_chart(const CohortResults& r) {
    Chart c;
    c.markup = true;
    c.title = kCohortDistributionPageTitle;
    c.height_pixels = kCohortDistributionPageHeight;
    hide_axes(c);
    c.legends = {Legend{LegendPosition::Auto, 12}};

    Pie sex;
    sex.name = "Sesso";
    sex.title = kCohortDistributionSubtitles[0];
    sex.x0 = 0;
    sex.x1 = 0.45;
    sex.title_font_size = 16;
    if (const auto pie = cohort_sex_pie(r)) {
        // Sex labels come from workbook cells and this chart takes markup, so they are escaped to
        // appear literally. The pdd labels below are just "var=" and a number and need no
        // escaping.
        for (const auto& l : pie->labels) sex.labels.push_back(markup_escape(l));
        sex.values = pie->values;
        sex.colors = colors_of(*pie);
    }
    Pie pdd;
    pdd.name = "PDD Var";
    pdd.title = kCohortDistributionSubtitles[1];
    pdd.x0 = 0.55;
    pdd.x1 = 1;
    pdd.title_font_size = 16;
    if (const auto pie = cohort_pdd_pie(r)) {
        pdd.labels = pie->labels;
        pdd.values = pie->values;
    }
    // Both pies are added even when one has no data; it then keeps its title and place but has no
    // slices. They take 0 to 0.45 and 0.55 to 1 of the width, with a gap of 0.1 between them.
    c.pies = {std::move(sex), std::move(pdd)};
    return c;
}

void write_cohort_yearly_page(const std::string& path, const CohortResults& results) {
    exports::write_chart_page(path, build_cohort_yearly_page_chart(results));
}

void write_cohort_distribution_page(const std::string& path, const CohortResults& results) {
    exports::write_chart_page(path, build_cohort_distribution_page_chart(results));
}

}  // namespace orva::analyses
