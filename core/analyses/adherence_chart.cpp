/*
 * Turns a computed adherence result into two chart models, one for the window and one for the
 * interactive page, and writes the page to disk. Both builders walk the patients through
 * `chart_order`, so entry i of the code list, the ticks, the bars, the persistence points and the
 * hover texts must refer to the same patient. They share the tick builder and the scaling of the
 * right axis, which ties the two vertical scales together. The window's chart holds plain text and
 * can mark one searched patient; the page's chart holds markup, so its codes are escaped before
 * they go into ticks and hovers.
 */
#include "core/analyses/adherence_chart.h"

#include <algorithm>
#include <cmath>

#include "core/analyses/enrolment_chart.h"
#include "core/common/fixed_text.h"
#include "core/export/html_page.h"

namespace orva::analyses {

using namespace charts;

namespace {

constexpr Color kPdcBlue = Color::hex("#3498db");
constexpr Color kPersistenceRed = Color::hex("#e74c3c");
constexpr Color kThresholdGrey = Color::hex("#555555");
constexpr double kBarAlpha = 0.6;
// The last count with level labels: 10 patients keep them horizontal, 11 turn them.
constexpr std::size_t kUnturnedPatients = 10;

double position(std::size_t i) {
    return static_cast<double>(i);
}

// Persistence in days as the hover shows it: whole days without a fraction.
std::string days_text(double v) {
    // The value is compared with its own truncation, so 30.0 reads "30" and 30.5 reads "30.5".
    return v == static_cast<double>(static_cast<long long>(v)) ? common::fixed_text(v, 0)
                                                               : common::fixed_text(v, 1);
}

// One tick per code at the patient's position. Without a highlight no tick is marked, and `markup`
// must agree with the chart's own flag, or codes would be shown escaped or be read as tags.
std::vector<Tick> patient_ticks(const std::vector<std::string>& codes, bool markup,
                                std::optional<std::size_t> highlight) {
    std::vector<Tick> ticks;
    ticks.reserve(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
        ticks.push_back(
            {position(i), markup ? markup_escape(codes[i]) : codes[i], highlight && *highlight == i});
    return ticks;
}

ReferenceLine mean_line(const char* name, double value, Color color) {
    ReferenceLine line;
    line.name = name;
    line.legend = 0;
    // The value is the same for every patient, so the line takes no hover and leaves the pointer
    // to the bars and points.
    line.hover_mode = HoverMode::None;
    line.horizontal = true;
    line.value = value;
    line.line = LineStyle{color, 1.5, LineDash::DashDot};
    return line;
}

}  // namespace

// Tries the steps in rising order and then ten times larger; as 8 x scale is below 1 x the next
// scale, the first that fits is the smallest. For 365 days the need is 73, so 1 to 60 fail and 80
// is returned. A zero or non-finite input needs 0 and gives 1, so the axis never collapses to zero
// height.
double persistence_axis_step(double longest) {
    static constexpr double kSteps[] = {1, 1.5, 2, 2.5, 3, 4, 5, 6, 8};
    const double need = std::isfinite(longest) && longest > 0 ? longest / kPersistenceAxisSteps : 0;
    for (double scale = 1;; scale *= 10)
        for (double step : kSteps)
            if (step * scale >= need) return step * scale;
}

void set_persistence_axis(Axis& y2, const AdherenceResult& result) {
    // Non-finite persistences are passed over, so one of them can't spoil the scale for the other
    // patients.
    double longest = 0;
    for (const AdherencePatient& p : result.patients)
        if (std::isfinite(p.pers)) longest = std::max(longest, p.pers);
    const double step = persistence_axis_step(longest);
    const double top = step * kPersistenceAxisSteps;
    y2.min = 0;
    // Stretching by the same headroom as the left axis puts the top tick level with PDC 1.0. With
    // a longest persistence of 365 the step is 80, the top tick 400 and the axis end 480, and 400
    // / 480 equals 1.0 / 1.2.
    y2.max = top * kAdherenceAxisHeadroom;
    y2.ticks.clear();
    for (int k = 0; k <= kPersistenceAxisSteps; ++k)
        y2.ticks.push_back({k * step, common::fixed_text(k * step, 0), false});
}

bool adherence_ticks_rotated(std::size_t patients) {
    return patients > kUnturnedPatients;
}

Chart build_adherence_chart(const AdherenceResult& result, std::optional<std::size_t> highlight) {
    Chart c;
    c.width_inches = 10;
    c.height_inches = 8;
    const std::size_t n = result.chart_order.size();
    // A position past the last patient is dropped here, before the ticks and the arrow use it, so
    // a stale search result draws no mark.
    if (highlight && *highlight >= n) highlight.reset();
    const std::vector<std::string> codes = result.chart_codes();

    c.x.label = "Pazienti (ordinati per persistenza crescente)";
    c.x.min = -0.7;
    // Leaves 0.7 on either side of the outer patients: three patients at 0, 1 and 2 give a range
    // from -0.7 to 2.7.
    c.x.max = static_cast<double>(n) - 0.3;
    c.x.ticks = patient_ticks(codes, false, highlight);
    if (adherence_ticks_rotated(n)) {
        c.x.tick_rotation = 90;
        c.x.tick_font_size = 8;
    }

    c.y.min = 0;
    c.y.max = kAdherenceAxisHeadroom;
    // Ticks stop at 1.0 although the axis goes on to 1.2, which keeps the band for the legends
    // free of labels.
    for (int k = 0; k <= 10; ++k) c.y.ticks.push_back({k / 10.0, common::fixed_text(k / 10.0, 1), false});
    c.y.label = "Valori ADH";
    c.y.label_color = kPdcBlue;
    c.y.label_bold = true;
    c.y.grid = Grid{true, LineStyle{Color::hex("#b0b0b0").with_alpha(0.5), 0.8, LineDash::Solid}, true};

    c.has_y2 = true;
    c.y2.tick_color = kPersistenceRed;
    set_persistence_axis(c.y2, result);

    // Series name their legend by position in this list: 0 is upper left, 1 upper right.
    c.legends = {Legend{LegendPosition::UpperLeft, 9}, Legend{LegendPosition::UpperRight, 9}};

    BarSeries bars;
    bars.name = "PDC (Singolo Paziente)";
    bars.legend = 0;
    bars.width = 0.6;
    bars.color = kPdcBlue.with_alpha(kBarAlpha);
    bars.hover_mode = HoverMode::Text;
    LineSeries persistence;
    persistence.name = "Persistenza (gg)";
    persistence.legend = 1;
    persistence.y_axis = AxisId::Y2;
    persistence.line = LineStyle{kPersistenceRed, 2, LineDash::Solid};
    persistence.marker = MarkerStyle{MarkerShape::Circle, 6, kPersistenceRed, std::nullopt, 1};
    persistence.hover_mode = HoverMode::Text;
    for (std::size_t i = 0; i < n; ++i) {
        // `chart_order` holds positions into `patients`, whereas `codes` is already in chart
        // order; indexing `patients` with i directly would pair a code with another patient's
        // values.
        const AdherencePatient& p = result.patients[result.chart_order[i]];
        bars.x.push_back(position(i));
        bars.height.push_back(p.pdc);
        bars.hover.push_back("Code: " + codes[i] + "\nPDC: " + common::fixed_text(p.pdc, 3));
        persistence.x.push_back(position(i));
        persistence.y.push_back(p.pers);
        persistence.hover.push_back("Code: " + codes[i] + "\nPersistenza: " + days_text(p.pers) + " gg");
    }
    c.series.push_back(std::move(bars));
    c.series.push_back(mean_line("Media Pop. MPR", result.arithmetic.mpr, colors::kOrange));
    c.series.push_back(mean_line("Media Pop. PDC", result.arithmetic.pdc, colors::kGreen));
    c.series.push_back(mean_line("Media Pop. PDCc", result.arithmetic.pdcc, colors::kPurple));

    ReferenceLine threshold;
    threshold.name = kAdherentLineLegend;
    threshold.legend = 0;
    threshold.hover_mode = HoverMode::None;
    threshold.value = kAdherentPdc;
    threshold.line = LineStyle{kThresholdGrey, 1.2, LineDash::Dot};
    c.series.push_back(std::move(threshold));
    // Added last so that the persistence line is drawn over the bars and the reference lines.
    c.series.push_back(std::move(persistence));

    // Uses the same x as the patient's bar, so arrow, bar and marked tick line up.
    if (highlight) c.arrows.push_back(searched_patient_arrow(position(*highlight)));
    return c;
}

Chart build_adherence_page_chart(const AdherenceResult& result) {
    Chart c;
    // Hover texts below carry bold and line-break tags, which need the chart to be read as markup.
    c.markup = true;
    c.title = kAdherencePageTitle;
    c.height_pixels = kAdherencePageHeight;
    const std::vector<std::string> codes = result.chart_codes();

    c.x.label = "Pazienti";
    c.x.ticks = patient_ticks(codes, true, std::nullopt);
    c.x.tick_rotation = 90;
    c.y.label = "PDC";
    c.y.min = 0;
    c.y.max = kAdherenceAxisHeadroom;
    c.has_y2 = true;
    c.y2.label = "Persistenza (gg)";
    // Needs only the patients' persistences, so both charts get the same right axis for the same
    // result.
    set_persistence_axis(c.y2, result);
    // Inside the band above PDC 1.0, where no bar, point or tick is: beside the plot it would
    // cover the right axis's labels.
    c.legends = {Legend{LegendPosition::UpperRight, 12}};

    BarSeries bars;
    bars.name = "PDC (Singolo)";
    bars.legend = 0;
    bars.width = 0.8;
    bars.color = kPdcBlue.with_alpha(kBarAlpha);
    bars.hover_mode = HoverMode::Text;
    LineSeries persistence;
    persistence.name = "Persistenza (gg)";
    persistence.legend = 0;
    persistence.y_axis = AxisId::Y2;
    persistence.line = LineStyle{kPersistenceRed, 2, LineDash::Solid};
    persistence.marker = MarkerStyle{MarkerShape::Circle, 6, kPersistenceRed, std::nullopt, 1};
    persistence.hover_mode = HoverMode::Text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const AdherencePatient& p = result.patients[result.chart_order[i]];
        // Escaped because the code comes from the user's file and is set between tags; a "<" in it
        // would otherwise be taken as markup.
        const std::string code = markup_escape(codes[i]);
        bars.x.push_back(position(i));
        bars.height.push_back(p.pdc);
        bars.hover.push_back("<b>Paziente:</b> " + code + "<br><b>PDC:</b> " + common::fixed_text(p.pdc, 3));
        persistence.x.push_back(position(i));
        persistence.y.push_back(p.pers);
        persistence.hover.push_back("<b>Paziente:</b> " + code + "<br><b>Persistenza:</b> " +
                                    days_text(p.pers) + " gg");
    }
    c.series.push_back(std::move(bars));
    c.series.push_back(std::move(persistence));

    // This line gets no name; the note placed below labels it.
    ReferenceLine mean;
    mean.hover_mode = HoverMode::None;
    mean.value = result.arithmetic.pdc;
    mean.line = LineStyle{colors::kGreen, 2, LineDash::Dash};
    c.series.push_back(std::move(mean));

    TextItem note;
    note.text = "Media PDC";
    // Horizontal place as a fraction of the axis, vertical place in data units: the note stays at
    // the left edge for any number of patients and follows the mean's height.
    note.at = Position{0, result.arithmetic.pdc, CoordSystem::AxisFraction, CoordSystem::Data};
    note.style.font_size = 12;
    note.style.h_align = HAlign::Left;
    // The text's bottom edge rests at the mean, so the words stand above the line.
    note.style.v_align = VAlign::Bottom;
    c.texts.push_back(note);
    return c;
}

void write_adherence_page(const std::string& path, const AdherenceResult& result) {
    exports::write_chart_page(path, build_adherence_page_chart(result));
}

}  // namespace orva::analyses
