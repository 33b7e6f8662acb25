#pragma once
// The enrolment curve as chart models: the window's chart and the chart of
// the interactive page. Both put patient i at x = i and dates on the left
// axis; the day counts stand on the right axis.

#include <cstddef>
#include <optional>
#include <string>

#include "core/analyses/enrolment_curve.h"
#include "core/charts/chart_model.h"

namespace orva::analyses {

// The window's chart (figure 10 x 8 inches). Series, in drawing order: the
// grey lead-in lines (one series with gaps), the segments (one series per
// palette colour, hover "Code: ..\nStart: ..\nEnd: .."), the orange last
// deliveries, the black enrolment curve "Curva arruolamento" (legend 0, upper
// left) and the green day counts "Delta dmax-dmin" on the right axis (legend
// 1, upper right). Texts: the threshold note and, for every flagged segment,
// the red "X" and "+{excess}". With `highlight` (a position in the patient
// order) the red arrow above the plot and the red bold tick label.
charts::Chart build_enrolment_chart(const EnrolmentCurve& curve, int threshold,
                                    std::optional<std::size_t> highlight = std::nullopt);

// Adds the purple dashed "Punto xKM" line at the TTD cut-off date to a chart
// made by build_enrolment_chart, listed in the left legend. Each call adds one
// more line; a rebuilt chart has none.
void add_cutoff_line(charts::Chart& enrolment_chart, reading::Millis cutoff);

// The interactive page's chart "Curva Arruolamento Interattiva" (800 pixels
// high, texts in markup): lead-in lines, one bar trace per palette colour with
// the hover details of each segment, the red "X" over flagged segments, and
// the traces "Curva Arruolamento", "Ultima Somministrazione" and "Delta
// Giorni" (right axis).
charts::Chart build_enrolment_page_chart(const EnrolmentCurve& curve, int threshold);

// Writes the interactive page of the curve to `path` (see html_page.h).
// Throws HtmlPageError (no chart component) or WriteError.
void write_enrolment_page(const std::string& path, const EnrolmentCurve& curve, int threshold);

// The red arrow pointing down at the searched patient at `x`, just above the plot area: the
// enrolment curve, the adherence chart and the drug timeline mark a code found alike.
charts::ArrowItem searched_patient_arrow(double x);

// Messages of the page export.
inline constexpr const char* kNoDataTitle = "Attenzione";
inline constexpr const char* kNoDataText = "Nessun dato da esportare.";
inline constexpr const char* kPageSavedTitle = "Export Completo";
std::string page_saved_text(const std::string& path);  // "File salvato correttamente:\n{path}"
inline constexpr const char* kPageErrorTitle = "Errore Export";
std::string page_error_text(const std::string& error);        // "Errore:\n{error}"
inline constexpr const char* kChartsMissingTitle = "Errore";  // text: html_charts_missing_message()

// Legend labels and titles.
inline constexpr const char* kEnrolmentCurveLegend = "Curva arruolamento";
inline constexpr const char* kEnrolmentDeltaLegend = "Delta dmax-dmin";
inline constexpr const char* kCutoffLegend = "Punto xKM";
inline constexpr const char* kEnrolmentPageTitle = "Curva Arruolamento Interattiva";

}  // namespace orva::analyses
