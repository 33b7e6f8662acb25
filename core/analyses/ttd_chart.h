#pragma once
// The chart "Curve di Trattamento" of the TTD result window: the share of
// patients who stopped ("% Chiusi", red) and who are still treated
// ("% Aperti", green dashed) at each follow-up month that has patients.

#include <vector>

#include "analyses/ttd.h"
#include "charts/chart_model.h"

namespace orva {

// Only rows with Totale > 0 are plotted, at x = Mese. Each point carries its
// label: "{Pct_Chiusi:.1f}% (n={Chiusi})" in red, right-aligned above the
// point; "{Pct_Aperti:.1f}% (n={Totale - Chiusi})" in green, left-aligned,
// hanging below a spot 2 percentage points under the point.
chart::Chart build_ttd_chart(const std::vector<TtdResultRow>& result);

inline constexpr const char* kTtdChartTitle = "Curve di Trattamento";

}  // namespace orva
