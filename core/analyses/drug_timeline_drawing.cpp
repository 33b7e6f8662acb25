/*
 * Turns drug deliveries into what gets drawn: one column per patient, with treatment periods
 * running along the date axis. build_timeline serves the window and build_timeline_page the
 * interactive page; both group the deliveries by column, build each patient's periods, then cut
 * them into intervals so that overlapping periods sit side by side. Lines and bars refer to
 * periods by index, so a period list must keep its order once they exist. Colour, legend and hover
 * functions read the labels, colours and PDD classes stored in the drawing or page.
 */
#include "core/analyses/drug_timeline.h"

// The window's drawing and the interactive page: placement of concurrent
// periods, colours, legend and hover texts.

#include <cmath>
#include <tuple>
#include <unordered_map>

#include "core/analyses/drug_timeline_periods.h"
#include "core/charts/palette.h"
#include "core/reading/date_parse.h"

namespace orva::analyses {

using namespace timeline_detail;

namespace {

std::vector<charts::Color> drug_colors(std::size_t n) {
    std::vector<charts::Color> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) out.push_back(charts::kCategory20[charts::category20_index(k, n)]);
    return out;
}

std::vector<std::string> drug_labels(const std::vector<std::string>& drugs, const DrugLabels& labels) {
    std::vector<std::string> out;
    out.reserve(drugs.size());
    for (const auto& d : drugs) out.push_back(drug_label(labels, d));
    return out;
}

std::string label_with_pdd(TimelineColorMode mode, const std::string& label, double pdd) {
    if (mode == TimelineColorMode::Pdd) return label + " (PDD: " + pdd_text(pdd) + ")";
    return label;
}

}  // namespace

double concurrent_x(std::size_t i, std::size_t k, std::size_t n) {
    if (n <= 1) return static_cast<double>(i);
    return static_cast<double>(i) +
           (static_cast<double>(k) - static_cast<double>(n - 1) / 2.0) * (0.4 / static_cast<double>(n));
}

// Shares a width of 8 among the n lines with a floor of 2: 4 for two, about 2.67 for three, 2 from
// four on.
double concurrent_line_width(std::size_t n) {
    if (n <= 1) return 8;
    return std::max(2.0, 8.0 / static_cast<double>(n));
}

// Takes 90 % of the step used by concurrent_x, which leaves a gap between neighbours: with n = 2
// the bars are 0.18 wide and 0.2 apart.
double concurrent_bar_width(std::size_t n) {
    if (n <= 1) return 0.3;
    return 0.9 * 0.4 / static_cast<double>(n);
}

// ---------------------------------------------------------------- the window's drawing

TimelineDrawing build_timeline(const TimelineData& data, const TimelineSettings& settings,
                               const DrugLabels& labels) {
    // Mode, drug colours and PDD classes have to be filled before the lines are built, since
    // period_color reads them from d while lines are being added.
    TimelineDrawing d;
    d.mode = timeline_color_mode(data, settings);
    d.gap = settings.gap;
    d.cycle = settings.cycle;
    d.drugs = data.drugs;
    d.labels = drug_labels(data.drugs, labels);
    d.drug_colors = drug_colors(data.drugs.size());

    // PDD classes: every delivery's PDD replaced by its class base.
    std::vector<double> values, value_base;
    if (d.mode == TimelineColorMode::Pdd) {
        values = distinct_pdds(data);
        // value_base runs parallel to values: PDDs of 100, 104 and 106 give bases 100, 100 and
        // 106, so the classes are 100 and 106. Equal bases are neighbours because the values
        // ascend, so unique removes the repeats and leaves the sorted list index_of needs.
        value_base = pdd_class_bases(values);
        d.pdd_classes = value_base;
        d.pdd_classes.erase(std::unique(d.pdd_classes.begin(), d.pdd_classes.end()), d.pdd_classes.end());
    }
    auto class_base = [&](const TimelineDelivery& x) {
        // A missing PDD must be caught before the lookup: NaN compares false with everything, so
        // index_of would return 0 and give it the lowest class.
        if (std::isnan(x.pdd)) return charts::kNaN;
        return value_base[index_of(values, x.pdd)];
    };
    auto no_pdd = [](const TimelineDelivery&) { return charts::kNaN; };

    const Order order = patient_order(data);
    std::vector<std::size_t> position_of(data.codes.size(), kNoPosition);
    for (std::size_t i = 0; i < order.patients.size(); ++i) {
        // Column i is the shared key of codes, first and the grouped deliveries. Patients without
        // deliveries are not in order.patients, so they keep kNoPosition and get no column.
        position_of[order.patients[i]] = i;
        d.codes.push_back(data.codes[order.patients[i]]);
        d.first.push_back(order.first[order.patients[i]]);
    }
    const Grouped grouped = group_by_position(data, position_of, order.patients.size());

    // With class bases as PDDs, two deliveries of one class carry the same number and cannot cut a
    // period by dose. In drug mode only the gap cuts.
    const PeriodRule rule{settings.gap, settings.cycle, d.mode == TimelineColorMode::Pdd};
    d.periods.reserve(data.deliveries.size() / 2 + 1);
    for (std::size_t i = 0; i < order.patients.size(); ++i) {
        const std::size_t first = d.periods.size();
        const TimelineDelivery* b = grouped.deliveries.data() + grouped.offsets[i];
        const TimelineDelivery* e = grouped.deliveries.data() + grouped.offsets[i + 1];
        if (d.mode == TimelineColorMode::Pdd)
            patient_periods(b, e, i, rule, class_base, d.periods);
        else
            patient_periods(b, e, i, rule, no_pdd, d.periods);
        patient_intervals(
            d.periods, first, d.periods.size(),
            [&](reading::Millis t0, reading::Millis t1, const std::vector<std::size_t>& active) {
                TimelineLine line;
                line.patient = i;
                line.start = t0;
                line.end = t1;
                // No active period means a pause between two periods of this patient, bridged by a
                // thin dashed line on the column's centre.
                if (active.empty()) {
                    line.x = static_cast<double>(i);
                    line.width = 0.5;
                    line.dashed = true;
                    d.lines.push_back(line);
                    return;
                }
                const std::size_t n = active.size();
                for (std::size_t k = 0; k < n; ++k) {
                    // n counts the periods active in this interval alone, so one period may become
                    // several lines that shift and change width where another starts or ends.
                    line.x = concurrent_x(i, k, n);
                    line.width = concurrent_line_width(n);
                    line.color = period_color(d, d.periods[active[k]]);
                    line.period = active[k];
                    d.lines.push_back(line);
                }
            });
    }
    return d;
}

charts::Color period_color(const TimelineDrawing& d, const TimelinePeriod& p) {
    if (d.mode == TimelineColorMode::Drug) return d.drug_colors[p.drug];
    if (std::isnan(p.pdd)) return kTimelineGrey;
    // p.pdd must be one of the class bases, as in the periods of build_timeline. Colours repeat
    // once the classes outnumber kPddColors.
    return kPddColors[index_of(d.pdd_classes, p.pdd) % kPddColors.size()];
}

std::string period_text(const TimelineDrawing& d, const TimelinePeriod& p) {
    return label_with_pdd(d.mode, d.labels[p.drug], p.pdd);
}

std::string period_hover(const TimelineDrawing& d, const TimelinePeriod& p) {
    std::string s = "Paziente: " + d.codes[p.patient] + "\nFarmaco: " + period_text(d, p) +
                    "\nInizio: " + reading::format_date_dmy(p.start, '-') +
                    "\nFine: " + reading::format_date_dmy(p.end, '-');
    if (p.is_auto) s += " (Auto-Estensione)";
    return s;
}

std::vector<TimelineLegendEntry> timeline_legend(const TimelineDrawing& d) {
    std::vector<TimelineLegendEntry> out{{kTimelineCurveLegend, kTimelineCurveRed}};
    if (d.mode == TimelineColorMode::Drug) {
        for (std::size_t k = 0; k < d.drugs.size(); ++k) out.push_back({d.labels[k], d.drug_colors[k]});
    } else {
        // Uses the same index and modulo as period_color, so a class has one colour in legend and
        // lines.
        for (std::size_t k = 0; k < d.pdd_classes.size(); ++k)
            out.push_back({"PDD: " + pdd_text(d.pdd_classes[k]), kPddColors[k % kPddColors.size()]});
        out.push_back({"PDD: N/D", kTimelineGrey});
    }
    return out;
}

// ---------------------------------------------------------------- the page

TimelinePage build_timeline_page(const TimelineData& data, const std::vector<std::string>& codes,
                                 const TimelineSettings& settings, const DrugLabels& labels) {
    TimelinePage page;
    page.mode = timeline_color_mode(data, settings);
    page.codes = codes;
    page.drugs = data.drugs;
    page.labels = drug_labels(data.drugs, labels);
    const std::vector<charts::Color> colors = drug_colors(data.drugs.size());
    const std::vector<double> values =
        page.mode == TimelineColorMode::Pdd ? distinct_pdds(data) : std::vector<double>{};

    std::unordered_map<std::string, std::size_t> data_patient;
    // emplace keeps the first index of a repeated code, and the kNoPosition check below likewise
    // gives a patient its first position in codes. A code the data does not know keeps its column
    // but gets no bars.
    for (std::size_t p = 0; p < data.codes.size(); ++p) data_patient.emplace(data.codes[p], p);
    std::vector<std::size_t> position_of(data.codes.size(), kNoPosition);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto it = data_patient.find(codes[i]);
        if (it != data_patient.end() && position_of[it->second] == kNoPosition) position_of[it->second] = i;
    }
    const Grouped grouped = group_by_position(data, position_of, codes.size());

    // Groups by drug, or by PDD value (the last key stands for an empty PDD).
    const std::size_t keys = page.mode == TimelineColorMode::Pdd ? values.size() + 1 : data.drugs.size();
    std::vector<std::size_t> group_of_key(keys, kNoPosition);
    // Finds a period's group, creating it on first use, and returns its index with a flag that is
    // true for that first bar only, so a group enters the legend once. Groups follow first
    // appearance; colours follow the key and do not depend on that order.
    auto group_of = [&](const TimelinePeriod& p) {
        std::size_t key = 0;
        if (page.mode == TimelineColorMode::Drug)
            key = p.drug;
        else
            key = std::isnan(p.pdd) ? values.size() : index_of(values, p.pdd);
        if (group_of_key[key] == kNoPosition) {
            group_of_key[key] = page.groups.size();
            TimelinePageGroup g;
            if (page.mode == TimelineColorMode::Drug) {
                g = {data.drugs[p.drug], page.labels[p.drug], colors[p.drug]};
            } else if (std::isnan(p.pdd)) {
                g = {"N/D", "PDD: N/D", kTimelineGrey};
            } else {
                const std::string text = pdd_text(p.pdd);
                g = {text, "PDD: " + text, kPddColors[key % kPddColors.size()]};
            }
            page.groups.push_back(std::move(g));
            return std::pair{group_of_key[key], true};
        }
        return std::pair{group_of_key[key], false};
    };

    // Dose changes do not cut periods here, so a period carries the raw PDD of its first delivery:
    // with a gap of 30, 100 on day 0 and 200 on day 20 stay one period with PDD 100, where the
    // window in PDD mode makes two.
    const PeriodRule rule{settings.gap, settings.cycle, false};
    auto raw_pdd = [](const TimelineDelivery& x) { return x.pdd; };
    auto no_pdd = [](const TimelineDelivery&) { return charts::kNaN; };
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::size_t first = page.periods.size();
        const TimelineDelivery* b = grouped.deliveries.data() + grouped.offsets[i];
        const TimelineDelivery* e = grouped.deliveries.data() + grouped.offsets[i + 1];
        if (page.mode == TimelineColorMode::Pdd)
            patient_periods(b, e, i, rule, raw_pdd, page.periods);
        else
            patient_periods(b, e, i, rule, no_pdd, page.periods);
        patient_intervals(
            page.periods, first, page.periods.size(),
            [&](reading::Millis t0, reading::Millis t1, const std::vector<std::size_t>& active) {
                if (active.empty()) {
                    page.gaps.push_back({i, static_cast<double>(i), t0, t1});
                    return;
                }
                const std::size_t n = active.size();
                for (std::size_t k = 0; k < n; ++k) {
                    TimelinePageBar bar;
                    bar.patient = i;
                    bar.x = concurrent_x(i, k, n);
                    bar.width = concurrent_bar_width(n);
                    bar.start = t0;
                    bar.end = t1;
                    bar.period = active[k];
                    std::tie(bar.group, bar.show_legend) = group_of(page.periods[active[k]]);
                    page.bars.push_back(bar);
                }
            });
    }

    const Order order = patient_order(data);
    for (std::size_t i = 0; i < order.patients.size() && i < codes.size(); ++i)
        page.curve.push_back(order.first[order.patients[i]]);
    return page;
}

// The dates are the whole period's, while the duration covers this bar's interval with both end
// days counted: a difference of 10 days shows as 11 gg. With escape on, only the code and drug
// text are escaped, so the tags around them stay intact.
std::string page_bar_hover(const TimelinePage& page, const TimelinePageBar& bar, bool escape) {
    const TimelinePeriod& p = page.periods[bar.period];
    const std::string text = label_with_pdd(page.mode, page.labels[p.drug], p.pdd);
    const std::string& code = page.codes[bar.patient];
    return "<b>Paziente:</b> " + (escape ? charts::markup_escape(code) : code) + "<br><b>Farmaco:</b> " +
           (escape ? charts::markup_escape(text) : text) + "<br><b>Inizio:</b> " +
           reading::format_date_dmy(p.start, '-') + "<br><b>Fine:</b> " +
           reading::format_date_dmy(p.end, '-') + "<br><b>Durata:</b> " +
           std::to_string(whole_days(bar.start, bar.end) + 1) + " gg<br><b>Auto-Estensione:</b> " +
           (p.is_auto ? "Sì" : "No");
}

}  // namespace orva::analyses
