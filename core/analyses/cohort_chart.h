#pragma once
// The cohort description as chart models: the yearly stacked bars and the two
// distribution pies of the results window, and the two interactive pages.

#include <string>
#include <vector>

#include "core/analyses/cohort.h"
#include "core/charts/chart_model.h"

namespace orva::analyses {

// The window's yearly chart (figure 8 x 4 inches): one stacked bar per year
// (width 0.8, the years as category labels at x = 0, 1, ...), "Prevalenti"
// (#4CAF50) below and "Incidenti" (#81C784) on top, the year's Totali
// centred above each stack in 8 points; axis "Conteggio Code", the title,
// the legend and dashed horizontal grid lines. Call only when
// cohort_yearly_chart_label gives none.
charts::Chart build_cohort_yearly_chart(const CohortResults& results);

// The window's pies (4 x 3 inches each), titled "Sesso" and "PDD
// Variabilità": the slices of `pie` starting at the top, counter-clockwise,
// labelled beside and with their texts on them; no axes.
charts::Chart build_cohort_pie_chart(const CohortPie& pie, const std::string& title);
inline constexpr const char* kCohortSexPieTitle = "Sesso";
inline constexpr const char* kCohortPddPieTitle = "PDD Variabilità";

// The yearly page "Casistica Annuale (Prevalenti + Incidenti)", 600 pixels
// high: the bars stacked, "Prevalenti" below and "Incidenti" on top, the
// years on a numeric axis "Anno" with a tick for every year, the vertical
// axis "Conteggio Code", and above each year whose Totali is greater than 0
// its total (black, 12 pixels, centred, 5 pixels above the stack).
charts::Chart build_cohort_yearly_page_chart(const CohortResults& results);
inline constexpr const char* kCohortYearlyPageTitle = "Casistica Annuale (Prevalenti + Incidenti)";
inline constexpr int kCohortYearlyPageHeight = 600;

// The distribution page "Analisi Distribuzione (Sesso e PDD)", 500 pixels
// high: two pies side by side under the subtitles "Distribuzione Sesso" and
// "Variabilità PDD", the traces "Sesso" (counts) and "PDD Var"
// (percentages); a pie without data is its subtitle alone.
charts::Chart build_cohort_distribution_page_chart(const CohortResults& results);
inline constexpr const char* kCohortDistributionPageTitle = "Analisi Distribuzione (Sesso e PDD)";
inline constexpr int kCohortDistributionPageHeight = 500;
inline const std::vector<std::string> kCohortDistributionSubtitles = {"Distribuzione Sesso",
                                                                      "Variabilità PDD"};

// Write the pages (see html_page.h). Throw HtmlPageError (no chart
// component) or WriteError.
void write_cohort_yearly_page(const std::string& path, const CohortResults& results);
void write_cohort_distribution_page(const std::string& path, const CohortResults& results);

}  // namespace orva::analyses
