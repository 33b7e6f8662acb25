#pragma once
// The drug timeline as chart models: the window's chart (a figure of 12 x 8
// inches) and the interactive page's. Both put patient i at x = i and dates
// on the left axis.

#include <cstddef>
#include <optional>
#include <string>

#include "core/analyses/drug_timeline.h"
#include "core/charts/chart_model.h"

namespace orva::analyses {

// The window's chart "Timeline dei Trattamenti per Paziente". Series, in
// drawing order: the dashed grey lines of the intervals without an active
// period (one series), the period lines (one series per colour and width,
// 70 % opaque, round ends, hover "Paziente: ...\nFarmaco: ...\nInizio:
// ...\nFine: ...[ (Auto-Estensione)]"), the red dashed enrolment curve
// "Curva di Arruolamento" with its markers, then one empty series per legend
// entry (drugs, or PDD classes and "PDD: N/D") listed after the curve in the
// legend "Legenda" under the plot (six columns). With `highlight` (a position
// in the patient order) the red arrow above the plot and the red bold tick
// label (font size 8).
charts::Chart build_timeline_chart(const TimelineDrawing& drawing,
                                   std::optional<std::size_t> highlight = std::nullopt);

// The interactive page's chart "Timeline Interattiva dei Trattamenti" (900
// pixels high, texts in markup): the dashed grey gap lines, one bar trace per
// legend group and bar width (the group's first trace carries its legend
// entry), and the trace "Curva Arruolamento".
charts::Chart build_timeline_page_chart(const TimelinePage& page);

inline constexpr const char* kTimelineChartTitle = "Timeline dei Trattamenti per Paziente";
inline constexpr const char* kTimelineXAxisTitle =
    "Codice Paziente (ordinato per prima somministrazione assoluta)";
inline constexpr const char* kTimelineYAxisTitle = "Data (Timeline)";
inline constexpr const char* kTimelinePageXAxisTitle = "Codice Paziente";
inline constexpr int kTimelinePageHeight = 900;

}  // namespace orva::analyses
