#pragma once
// The adherence result as chart models: the window's chart and the chart of
// the interactive page. Both put the patients side by side in chart order
// (persistence ascending), patient i at x = i, the PDC bars on the left axis
// and the persistence in days on the right axis.

#include <cstddef>
#include <optional>
#include <string>

#include "core/analyses/adherence.h"
#include "core/charts/chart_model.h"

namespace orva::analyses {

// The window's chart (figure 10 x 8 inches). Series, in drawing order: the
// bars of the patients' mean PDC ("PDC (Singolo Paziente)", #3498db at 60 %,
// width 0.6), the dash-dot lines at the population's arithmetic means ("Media
// Pop. MPR" orange, "Media Pop. PDC" green, "Media Pop. PDCc" purple), the
// dotted adherence threshold at PDC 0.80 (all in legend 0, upper left) and
// the persistence line with circles ("Persistenza (gg)", #e74c3c, right axis,
// legend 1, upper right). Left axis 0 to 1.2 with ticks 0.0 to 1.0; one tick
// per patient, turned 90 degrees in 8 points when there are more than 10.
// With `highlight` (a position in chart order) the red arrow above the plot
// and the red bold tick label.
charts::Chart build_adherence_chart(const AdherenceResult& result,
                                    std::optional<std::size_t> highlight = std::nullopt);

// Both charts' axes: the left one from 0 to kAdherenceAxisHeadroom (PDC 1.0
// and a band above it for the legends); the right one (persistence in days)
// from 0, level with the left 0, in kPersistenceAxisSteps equal steps of
// persistence_axis_step(longest persistence) up to the height of PDC 1.0,
// with whole-number ticks and none in the band above.
inline constexpr double kAdherenceAxisHeadroom = 1.2;
inline constexpr int kPersistenceAxisSteps = 5;
// The smallest round step (1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of
// ten, at least 1) whose kPersistenceAxisSteps steps reach `longest`.
double persistence_axis_step(double longest);
void set_persistence_axis(charts::Axis& y2, const AdherenceResult& result);

// Whether the window's patient labels are turned (more than 10 patients).
bool adherence_ticks_rotated(std::size_t patients);

// The interactive page's chart "Analisi Aderenze (Interattiva)" (800 pixels
// high, texts in markup): the bars "PDC (Singolo)", the line "Persistenza
// (gg)" on the right axis, and the green dashed line at the mean PDC with
// the note "Media PDC" at its top left.
charts::Chart build_adherence_page_chart(const AdherenceResult& result);

// Writes the interactive page to `path` (see html_page.h). Throws
// HtmlPageError (no chart component) or WriteError.
void write_adherence_page(const std::string& path, const AdherenceResult& result);

inline constexpr const char* kAdherencePageTitle = "Analisi Aderenze (Interattiva)";
inline constexpr int kAdherencePageHeight = 800;
inline constexpr const char* kAdherentLineLegend = "Soglia aderenza (PDC 0.80)";

}  // namespace orva::analyses
