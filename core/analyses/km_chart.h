#pragma once
// The Kaplan-Meier chart of the TTD result window: the share of patients still on treatment (%)
// against months as a step curve, its 95 % band shaded, a "+" at each censored time, a dotted line
// at 50 %, the patients at risk under the month axis and the median line in the corner.

#include "core/analyses/kaplan_meier.h"
#include "core/charts/chart_model.h"

namespace orva::analyses {

inline constexpr const char* kKmChartTitle = "Kaplan-Meier: tempo alla sospensione del trattamento";
inline constexpr const char* kKmAtRiskLabel = "A rischio";
// The months under the axis that show their patients at risk.
inline constexpr int kKmAxisAtRiskMonths[] = {0, 6, 12, 24, 36, 48, 60, 72};

// The month axis runs from 0 to the last time (at least 12 months), rounded up to a multiple of 6;
// the at-risk numbers are shown for the months inside it. With no patient the chart has only its
// axes and the text "Mediana TTD non raggiunta".
charts::Chart build_km_chart(const KaplanMeier& km);

}  // namespace orva::analyses
