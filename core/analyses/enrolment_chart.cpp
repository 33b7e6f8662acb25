/*
 * Builds the enrolment chart in two forms from the same curve, one for the window and one for a
 * web page. Both put patient i at x = i with dates on y, and combine lead-in lines, coloured
 * segments, first and last dates and, on a second axis, the difference in days. The helpers at the
 * top turn the curve into series; a missing date becomes NaN or is left out, so the other patients
 * keep their x. add_cutoff_line extends a chart that is already built, and write_enrolment_page
 * builds and writes the page in one step.
 */
#include "core/analyses/enrolment_chart.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/charts/palette.h"
#include "core/export/html_page.h"

namespace orva::analyses {

using namespace charts;

namespace {

std::string date_ymd(reading::Millis ms) {
    const reading::CivilDate c = reading::civil_from_millis(ms);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

double position(std::size_t i) {
    return static_cast<double>(i);
}

// Lead-in lines from `bottom` up to each patient's first delivery, as one
// series broken between patients.
LineSeries lead_in_lines(const EnrolmentCurve& curve, reading::Millis bottom, LineStyle style) {
    LineSeries s;
    s.hover_mode = HoverMode::None;
    s.line = style;
    for (std::size_t i = 0; i < curve.patients.size(); ++i) {
        const auto& p = curve.patients[i];
        if (!p.dmin) continue;
        // The NaN pair breaks the line; without it a stroke would run from one patient's first
        // date to the foot of the next lead-in. The first patient drawn needs no break before it.
        if (!s.x.empty()) {
            s.x.push_back(kNaN);
            s.y.push_back(kNaN);
        }
        s.x.insert(s.x.end(), {position(i), position(i)});
        s.y.insert(s.y.end(), {date_value(bottom), date_value(*p.dmin)});
    }
    return s;
}

// Points (i, value) for every patient, NaN where the patient has no date.
template <class F>
void patient_points(const EnrolmentCurve& curve, LineSeries& s, F value) {
    s.x.reserve(curve.patients.size());
    s.y.reserve(curve.patients.size());
    for (std::size_t i = 0; i < curve.patients.size(); ++i) {
        // Adding an entry even for a missing date keeps point i on patient i and leaves a break in
        // a drawn line.
        s.x.push_back(position(i));
        s.y.push_back(value(curve.patients[i]));
    }
}

double dmin_value(const EnrolmentPatient& p) {
    return p.dmin ? date_value(*p.dmin) : kNaN;
}
double dmax_value(const EnrolmentPatient& p) {
    return p.dmax ? date_value(*p.dmax) : kNaN;
}
double diff_value(const EnrolmentPatient& p) {
    return p.diff_days ? static_cast<double>(*p.diff_days) : kNaN;
}

// One segment series per palette colour, in palette order, leaving out the
// colours no segment takes. `hover` gives each segment's text.
template <class H>
std::vector<SegmentSeries> segment_series(const std::vector<EnrolmentSegment>& segments, SegmentForm form,
                                          double width, H hover) {
    // One slot per palette colour, so color_index must be below kCategory20.size(). Segments and
    // hover texts are added in step, which pairs them by index. Empty slots are dropped at the
    // end, so a position in the result is not a palette index.
    std::array<SegmentSeries, kCategory20.size()> by_color;
    for (std::size_t k = 0; k < by_color.size(); ++k) {
        by_color[k].color = kCategory20[k];
        by_color[k].form = form;
        by_color[k].width = width;
        by_color[k].hover_mode = HoverMode::Text;
    }
    for (const auto& seg : segments) {
        auto& s = by_color[seg.color_index];
        s.segments.push_back({position(seg.patient), date_value(seg.start), date_value(seg.end)});
        s.hover.push_back(hover(seg));
    }
    std::vector<SegmentSeries> out;
    for (auto& s : by_color)
        if (!s.segments.empty()) out.push_back(std::move(s));
    return out;
}

std::vector<Tick> patient_ticks(const std::vector<EnrolmentPatient>& patients, bool markup,
                                std::optional<std::size_t> highlight) {
    std::vector<Tick> ticks;
    ticks.reserve(patients.size());
    for (std::size_t i = 0; i < patients.size(); ++i)
        ticks.push_back({position(i), markup ? markup_escape(patients[i].code) : patients[i].code,
                         highlight && *highlight == i});
    return ticks;
}

}  // namespace

Chart build_enrolment_chart(const EnrolmentCurve& curve, int threshold,
                            std::optional<std::size_t> highlight) {
    Chart c;
    c.width_inches = 10;
    c.height_inches = 8;
    const DateAxisLimits limits = date_axis_limits(curve);
    const std::size_t n = curve.patients.size();
    // An index beyond the patients is dropped before the ticks and the arrow use it, so the code
    // below can take a set highlight as valid.
    if (highlight && *highlight >= n) highlight.reset();

    c.x.kind = AxisKind::Numeric;
    // Leaves one unit of room on both sides: five patients at 0 to 4 get an axis from -1 to 5.
    c.x.min = -1;
    c.x.max = static_cast<double>(n);
    c.x.ticks = patient_ticks(curve.patients, false, highlight);
    c.x.tick_rotation = 90;
    c.x.tick_font_size = 8;

    c.y.kind = AxisKind::Date;
    c.y.min = date_value(limits.min);
    c.y.max = date_value(limits.max);
    c.y.label = "Date (dos)";
    c.y.date_format = "%d-%m-%Y";
    c.y.date_tick_months = 6;
    c.y.grid = Grid{true, LineStyle{colors::kLightGrey, 0.6, LineDash::Dash}, true};

    c.has_y2 = true;
    c.y2.kind = AxisKind::Numeric;
    c.y2.label = "dmaxT - dminT (giorni)";
    c.y2.label_color = colors::kGreen;
    c.y2.label_bold = true;
    c.y2.tick_color = colors::kGreen;

    // Series name a legend by its position in this list: the enrolment curve uses 0 and the day
    // difference 1, so the order matters.
    c.legends = {Legend{LegendPosition::UpperLeft, 9}, Legend{LegendPosition::UpperRight, 9}};

    // The lead-ins start at the lower limit of the date axis, so they rise from the bottom edge of
    // the plot.
    LineSeries lead = lead_in_lines(curve, limits.min, LineStyle{colors::kGrey, 0.7, LineDash::Dash});
    lead.alpha = 0.5;
    c.series.push_back(std::move(lead));

    const std::vector<EnrolmentSegment> segments = enrolment_segments(curve);
    for (auto& s : segment_series(segments, SegmentForm::Line, 2, [&](const EnrolmentSegment& seg) {
             return "Code: " + curve.patients[seg.patient].code + "\nStart: " + date_ymd(seg.start) +
                    "\nEnd: " + date_ymd(seg.end);
         }))
        c.series.push_back(std::move(s));

    LineSeries last;
    last.hover_mode = HoverMode::None;
    last.marker = MarkerStyle{MarkerShape::TriangleDown, 6, colors::kOrange, std::nullopt, 1};
    patient_points(curve, last, dmax_value);
    c.series.push_back(std::move(last));

    LineSeries enrol;
    enrol.name = kEnrolmentCurveLegend;
    enrol.legend = 0;
    enrol.hover_mode = HoverMode::None;
    enrol.line = LineStyle{colors::kBlack, 1.5, LineDash::Solid};
    patient_points(curve, enrol, dmin_value);
    c.series.push_back(std::move(enrol));

    // A horizontal dash per patient; its size follows a scatter marker of
    // area 50 pt^2, about 7 points wide.
    LineSeries delta;
    delta.name = kEnrolmentDeltaLegend;
    delta.legend = 1;
    delta.y_axis = AxisId::Y2;
    delta.hover_mode = HoverMode::None;
    delta.alpha = 0.6;
    delta.marker = MarkerStyle{MarkerShape::HLine, std::sqrt(50.0), colors::kGreen, std::nullopt, 1};
    patient_points(curve, delta, diff_value);
    c.series.push_back(std::move(delta));

    TextItem note;
    note.text = threshold_note(threshold);
    // Axis fractions hold the note at the lower right, whatever dates and patients are shown.
    note.at = Position{0.8, 0.02, CoordSystem::AxisFraction, CoordSystem::AxisFraction};
    note.style.font_size = 10;
    note.style.h_align = HAlign::Left;
    note.style.v_align = VAlign::Bottom;
    note.style.box = TextBox{colors::kWhite.with_alpha(0.6), std::nullopt, true};
    c.texts.push_back(note);

    for (const auto& seg : segments) {
        if (!segment_flagged(seg.days, threshold)) continue;
        TextItem x;
        x.text = "X";
        x.at = Position{position(seg.patient), date_value(seg.end)};
        // The shift is in data units, half a day past the segment's end, so its size on screen
        // follows the scale of the date axis.
        x.offset = Offset{0, 0.5 * kDayValue, OffsetUnit::Data};
        x.style.font_size = 9;
        x.style.color = colors::kRed;
        x.style.h_align = HAlign::Left;
        x.style.v_align = VAlign::Bottom;
        c.texts.push_back(x);

        // The copy keeps the anchor, colour and vertical alignment of the X. Right alignment puts
        // the number to the left of the anchor while the X extends to the right, so they do not
        // cover each other.
        TextItem excess = x;
        excess.text = "+" + std::to_string(segment_excess(seg.days, threshold));
        excess.offset = Offset{0, 0.2 * kDayValue, OffsetUnit::Data};
        excess.style.font_size = 8;
        excess.style.h_align = HAlign::Right;
        c.texts.push_back(excess);
    }

    if (highlight) c.arrows.push_back(searched_patient_arrow(position(*highlight)));
    return c;
}

// x is a data position but y a fraction of the axis height, so the arrow stays over the patient's
// column and points down from 1.05 to the plot's top edge at 1.0, whatever the date range.
ArrowItem searched_patient_arrow(double x) {
    ArrowItem arrow;
    arrow.from = Position{x, 1.05, CoordSystem::Data, CoordSystem::AxisFraction};
    arrow.to = Position{x, 1.0, CoordSystem::Data, CoordSystem::AxisFraction};
    arrow.fill = colors::kRed;
    arrow.edge = colors::kDarkRed;
    arrow.shaft_width = 4;
    arrow.head_width = 12;
    return arrow;
}

// Appends to a chart already built, and a second call adds a second line instead of moving the
// first. Legend 0 is the one that also lists the enrolment curve.
void add_cutoff_line(Chart& enrolment_chart, reading::Millis cutoff) {
    ReferenceLine line;
    line.name = kCutoffLegend;
    line.legend = 0;
    line.hover_mode = HoverMode::None;
    line.horizontal = true;
    line.value = date_value(cutoff);
    line.line = LineStyle{colors::kPurple, 2, LineDash::Dash};
    enrolment_chart.series.push_back(std::move(line));
}

Chart build_enrolment_page_chart(const EnrolmentCurve& curve, int threshold) {
    Chart c;
    // The hover texts below contain tags, so patient codes have to be escaped in ticks and hovers,
    // or a code with markup characters would be read as part of them.
    c.markup = true;
    c.title = kEnrolmentPageTitle;
    c.height_pixels = 800;
    const DateAxisLimits limits = date_axis_limits(curve);

    c.x.label = "Pazienti";
    c.x.ticks = patient_ticks(curve.patients, true, std::nullopt);
    c.x.tick_rotation = 90;

    c.y.kind = AxisKind::Date;
    c.y.label = "Date";

    c.has_y2 = true;
    c.y2.label = "Delta Giorni";
    c.y2.label_color = colors::kGreen;
    c.y2.tick_color = colors::kGreen;

    c.legends = {Legend{LegendPosition::Auto, 12}};
    // A patient's segments can belong to several colour series at the same x; overlaying keeps
    // them in one column instead of placing the series side by side.
    c.bar_mode = BarMode::Overlay;

    c.series.push_back(lead_in_lines(curve, limits.min, LineStyle{colors::kGrey, 1, LineDash::Dash}));

    const std::vector<EnrolmentSegment> segments = enrolment_segments(curve);
    for (auto& s : segment_series(segments, SegmentForm::Bar, 0.6, [&](const EnrolmentSegment& seg) {
             return "<b>Paziente:</b> " + markup_escape(curve.patients[seg.patient].code) +
                    "<br><b>Inizio:</b> " + reading::format_date_dmy(seg.start, '-') + "<br><b>Fine:</b> " +
                    reading::format_date_dmy(seg.end, '-') + "<br><b>Durata:</b> " +
                    std::to_string(seg.days) + " gg";
         }))
        c.series.push_back(std::move(s));

    for (const auto& seg : segments) {
        if (!segment_flagged(seg.days, threshold)) continue;
        TextItem x;
        x.text = "X";
        x.at = Position{position(seg.patient), date_value(seg.end)};
        // Here the shift is in pixels, so it does not depend on the scale of the date axis as the
        // window's half day does.
        x.offset = Offset{0, 10, OffsetUnit::Pixels};
        x.style.font_size = 10;
        x.style.color = colors::kRed;
        c.texts.push_back(x);
    }

    LineSeries enrol;
    enrol.name = "Curva Arruolamento";
    enrol.legend = 0;
    enrol.line = LineStyle{colors::kBlack, 2, LineDash::Solid};
    patient_points(curve, enrol, dmin_value);
    c.series.push_back(std::move(enrol));

    LineSeries last;
    last.name = "Ultima Somministrazione";
    last.legend = 0;
    last.marker = MarkerStyle{MarkerShape::TriangleDown, 8, colors::kOrange, std::nullopt, 1};
    patient_points(curve, last, dmax_value);
    c.series.push_back(std::move(last));

    LineSeries delta;
    delta.name = "Delta Giorni";
    delta.legend = 0;
    // Days and dates have no common scale, so the difference goes on the second axis, though it
    // shares the page's single legend.
    delta.y_axis = AxisId::Y2;
    delta.marker = MarkerStyle{MarkerShape::HLine, 10, colors::kGreen, std::nullopt, 2};
    patient_points(curve, delta, diff_value);
    c.series.push_back(std::move(delta));
    return c;
}

// The chart is built anew from the curve, so a highlight or cutoff line added to the window's
// chart does not reach the page.
void write_enrolment_page(const std::string& path, const EnrolmentCurve& curve, int threshold) {
    exports::write_chart_page(path, build_enrolment_page_chart(curve, threshold));
}

std::string page_saved_text(const std::string& path) {
    return "File salvato correttamente:\n" + path;
}

std::string page_error_text(const std::string& error) {
    return "Errore:\n" + error;
}

}  // namespace orva::analyses
