#pragma once
// The chart "Curve di Trattamento" of the TTD result window: the share of
// patients who stopped ("% Chiusi", red) and who are still treated
// ("% Aperti", green dashed) at each follow-up month that has patients.

#include <vector>

#include "core/analyses/ttd.h"
#include "core/charts/chart_model.h"

namespace orva::analyses {

// Only rows with Totale > 0 are plotted, at x = Mese. Each point carries its
// label: "{Pct_Chiusi:.1f}% (n={Chiusi})" in red, right-aligned above the
// point (left-aligned at the first month); "{Pct_Aperti:.1f}% (n={Totale -
// Chiusi})" in green, left-aligned (right-aligned at the last month), hanging
// below a spot 2 percentage points under the point. The x axis spans the
// plotted months with kTtdChartSidePad of their span on each side (1 month
// around a single one); the y axis spans kTtdChartYMin to kTtdChartYMax with
// ticks at 0, 20, ..., 100, so the labels of 0 % and 100 % stay inside.
charts::Chart build_ttd_chart(const std::vector<TtdResultRow>& result);

inline constexpr double kTtdChartSidePad = 0.04;
inline constexpr double kTtdChartYMin = -12;
inline constexpr double kTtdChartYMax = 112;

inline constexpr const char* kTtdChartTitle = "Curve di Trattamento";

}  // namespace orva::analyses
