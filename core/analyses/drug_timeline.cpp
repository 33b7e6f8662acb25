#include "analyses/drug_timeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "analyses/enrolment_curve.h"
#include "charts/palette.h"
#include "common/decimal_text.h"
#include "common/file_name.h"
#include "common/text_join.h"
#include "reading/clean_id.h"
#include "reading/date_parse.h"
#include "reading/normalize.h"

namespace orva {

namespace {

constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kCancelStride = 1 << 15;

bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

Millis add_days(Millis at, std::int64_t days) {
    return at + days * kMillisPerDay;
}

// Cleans the cells of one column, each distinct text once.
class CleanedColumn {
public:
    CleanedColumn(const Table& t, std::size_t col) : m_table(t), m_col(col) {}

    const std::string& operator()(std::size_t row) {
        if (m_table.type(row, m_col) == CellType::Text) {
            const std::uint32_t id = m_table.column(m_col).text_id(row);
            auto it = m_texts.find(id);
            if (it == m_texts.end()) it = m_texts.emplace(id, clean_id_cell(m_table, row, m_col)).first;
            return it->second;
        }
        m_scratch = clean_id_cell(m_table, row, m_col);
        return m_scratch;
    }

private:
    const Table& m_table;
    std::size_t m_col;
    std::unordered_map<std::uint32_t, std::string> m_texts;
    std::string m_scratch;
};

// Interns texts into a list, giving each its index.
class Interner {
public:
    std::uint32_t operator()(const std::string& s) {
        auto [it, inserted] = m_index.try_emplace(s, static_cast<std::uint32_t>(m_items.size()));
        if (inserted) m_items.push_back(s);
        return it->second;
    }
    std::vector<std::string>& items() { return m_items; }

private:
    std::unordered_map<std::string, std::uint32_t> m_index;
    std::vector<std::string> m_items;
};

double normalised_pdd(double v) {
    if (!std::isfinite(v)) return chart::kNaN;
    return v == 0 ? 0.0 : v;  // -0 and 0 are one value
}

// ---------------------------------------------------------------- grouping and periods

// The cleaned deliveries grouped by patient position, each patient's sorted by
// drug (text order) and date, ties in file order.
struct Grouped {
    std::vector<std::size_t> offsets;  // size positions + 1
    std::vector<TimelineDelivery> deliveries;
};

Grouped group_by_position(const TimelineData& data, const std::vector<std::size_t>& position_of,
                          std::size_t positions) {
    Grouped g;
    g.offsets.assign(positions + 1, 0);
    for (const TimelineDelivery& d : data.deliveries) {
        const std::size_t p = position_of[d.patient];
        if (p != kNoPosition) ++g.offsets[p + 1];
    }
    std::partial_sum(g.offsets.begin(), g.offsets.end(), g.offsets.begin());
    g.deliveries.resize(g.offsets.back());
    std::vector<std::size_t> next(g.offsets.begin(), g.offsets.end() - 1);
    for (const TimelineDelivery& d : data.deliveries) {
        const std::size_t p = position_of[d.patient];
        if (p != kNoPosition) g.deliveries[next[p]++] = d;
    }
    for (std::size_t p = 0; p < positions; ++p)
        std::stable_sort(g.deliveries.begin() + static_cast<std::ptrdiff_t>(g.offsets[p]),
                         g.deliveries.begin() + static_cast<std::ptrdiff_t>(g.offsets[p + 1]),
                         [](const TimelineDelivery& a, const TimelineDelivery& b) {
                             return a.drug != b.drug ? a.drug < b.drug : a.date < b.date;
                         });
    return g;
}

struct PeriodRule {
    std::int64_t gap = kDefaultTimelineGap;
    int cycle = 28;
    bool split_on_dose = false;
};

// The periods of one patient (deliveries sorted by drug and date), appended
// to `out` in build order. `pdd_of` gives the PDD a delivery carries.
template <class PddOf>
void patient_periods(const TimelineDelivery* begin, const TimelineDelivery* end, std::size_t position,
                     const PeriodRule& rule, PddOf pdd_of, std::vector<TimelinePeriod>& out) {
    auto close = [&](TimelinePeriod p, Millis last) {
        p.end = last;
        if (p.end == p.start) {
            p.end = add_days(p.start, rule.cycle);
            p.is_auto = true;
        }
        out.push_back(p);
    };
    for (const TimelineDelivery* d = begin; d != end;) {
        TimelinePeriod open;
        open.patient = position;
        open.drug = d->drug;
        open.start = d->date;
        open.pdd = pdd_of(*d);
        Millis last = d->date;
        const std::uint32_t drug = d->drug;
        for (++d; d != end && d->drug == drug; ++d) {
            const std::int64_t days = whole_days(last, d->date);
            const double pdd = pdd_of(*d);
            if (days > rule.gap || (rule.split_on_dose && dose_changed(open.pdd, pdd))) {
                close(open, last);
                open.start = d->date;
                open.pdd = pdd;
            }
            last = d->date;
        }
        close(open, last);
    }
}

// Cuts a patient's time into the intervals between consecutive period
// boundaries and calls `emit(t0, t1, active)` for each, `active` holding the
// indexes (into `periods`, ascending, i.e. build order) of the periods with
// start <= t0 and end >= t1.
template <class Emit>
void patient_intervals(const std::vector<TimelinePeriod>& periods, std::size_t first, std::size_t last,
                       Emit emit) {
    if (first == last) return;
    std::vector<Millis> bounds;
    bounds.reserve(2 * (last - first));
    for (std::size_t k = first; k < last; ++k) {
        bounds.push_back(periods[k].start);
        bounds.push_back(periods[k].end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<std::size_t> by_start(last - first);
    std::iota(by_start.begin(), by_start.end(), first);
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::size_t a, std::size_t b) { return periods[a].start < periods[b].start; });

    // Every end is a boundary, so "end >= t1" is "end > t0" for the next
    // boundary t1 after t0.
    std::vector<std::size_t> active;
    std::size_t next = 0;
    for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
        const Millis t0 = bounds[j], t1 = bounds[j + 1];
        for (; next < by_start.size() && periods[by_start[next]].start <= t0; ++next)
            active.insert(std::lower_bound(active.begin(), active.end(), by_start[next]), by_start[next]);
        active.erase(
            std::remove_if(active.begin(), active.end(), [&](std::size_t k) { return periods[k].end <= t0; }),
            active.end());
        emit(t0, t1, active);
    }
}

// Each patient's earliest delivery, and the patient order.
struct Order {
    std::vector<std::uint32_t> patients;  // data patient indexes, in chart order
    std::vector<Millis> first;            // per data patient
};

Order patient_order(const TimelineData& data) {
    Order o;
    o.first.assign(data.codes.size(), std::numeric_limits<Millis>::max());
    for (const TimelineDelivery& d : data.deliveries)
        o.first[d.patient] = std::min(o.first[d.patient], d.date);
    for (std::uint32_t p = 0; p < data.codes.size(); ++p)
        if (o.first[p] != std::numeric_limits<Millis>::max()) o.patients.push_back(p);
    std::sort(o.patients.begin(), o.patients.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (o.first[a] != o.first[b]) return o.first[a] < o.first[b];
        return data.codes[a] < data.codes[b];
    });
    return o;
}

std::vector<double> distinct_pdds(const TimelineData& data) {
    std::vector<double> v;
    for (const TimelineDelivery& d : data.deliveries)
        if (!std::isnan(d.pdd)) v.push_back(d.pdd);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

std::size_t index_of(const std::vector<double>& sorted, double v) {
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

std::vector<chart::Color> drug_colors(std::size_t n) {
    std::vector<chart::Color> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) out.push_back(chart::kCategory20[chart::category20_index(k, n)]);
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

// ---------------------------------------------------------------- entry, columns

std::int64_t timeline_gap(std::string_view entry) {
    const std::string_view t = trim_blanks(entry);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return kDefaultTimelineGap;
    std::int64_t v = 0;
    bool saturated = false;
    for (; i < t.size(); ++i) {
        if (!ascii_digit(t[i])) return kDefaultTimelineGap;
        const int digit = t[i] - '0';
        if (!saturated && v > (std::numeric_limits<std::int64_t>::max() - digit) / 10) saturated = true;
        if (!saturated) v = v * 10 + digit;
    }
    if (saturated)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return negative ? -v : v;
}

std::vector<std::string> missing_timeline_columns(const Table& table) {
    std::vector<std::string> missing;
    for (const char* name : {"code", "drug_id", "dos"})
        if (!table.find_column(name)) missing.emplace_back(name);
    return missing;
}

std::string missing_columns_text(const std::vector<std::string>& missing) {
    std::vector<std::string> quoted;
    for (const auto& m : missing) quoted.push_back("'" + m + "'");
    return "Pannello richiede le colonne: [" + join(quoted, ", ") + "]";
}

std::optional<double> timeline_pdd_text(std::string_view text) {
    // Too small reads as zero (never -0); too large is no PDD.
    const auto scanned = scan_decimal(trim_blanks(text));
    if (!scanned || scanned->range == DecimalRange::Overflow) return std::nullopt;
    return scanned->value == 0 ? 0.0 : scanned->value;
}

// ---------------------------------------------------------------- cleaned copy

TimelineData clean_timeline_table(const Table& table, const ProgressState* progress) {
    const std::vector<std::string> missing = missing_timeline_columns(table);
    if (!missing.empty()) throw TimelineColumnsError(missing_columns_text(missing));
    const std::size_t code_col = *table.find_column("code");
    const std::size_t drug_col = *table.find_column("drug_id");
    const std::size_t dos_col = *table.find_column("dos");
    const std::optional<std::size_t> pdd_col = table.find_column("pdd");

    TimelineData data;
    data.has_pdd_column = pdd_col.has_value();
    CleanedColumn codes(table, code_col), drugs(table, drug_col);
    DateColumnReader dates(table, dos_col, DateOrder::DayFirst);
    std::unordered_map<std::uint32_t, double> pdd_texts;
    Interner patients, drug_ids, file_ids;
    data.deliveries.reserve(table.row_count());

    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelStride == 0) check_cancel(progress);
        const std::string* drug = nullptr;
        if (!table.is_empty(r, drug_col)) {
            drug = &drugs(r);
            if (!drug->empty()) file_ids(*drug);
        }
        if (!drug || drug->empty()) continue;
        const std::optional<Millis> dos = dates(r);
        if (!dos) continue;
        const std::string& code = codes(r);
        if (code.empty()) continue;

        TimelineDelivery d;
        d.patient = patients(code);
        d.drug = drug_ids(*drug);
        d.date = *dos;
        if (pdd_col) {
            switch (table.type(r, *pdd_col)) {
                case CellType::Number:
                    d.pdd = normalised_pdd(table.number(r, *pdd_col));
                    break;
                case CellType::Text: {
                    const std::uint32_t id = table.column(*pdd_col).text_id(r);
                    auto it = pdd_texts.find(id);
                    if (it == pdd_texts.end())
                        it =
                            pdd_texts
                                .emplace(id, timeline_pdd_text(table.text(r, *pdd_col)).value_or(chart::kNaN))
                                .first;
                    d.pdd = it->second;
                    break;
                }
                default:
                    break;
            }
        }
        data.deliveries.push_back(d);
    }

    // Drug ids in text order: indexes follow it, so comparing indexes is
    // comparing ids.
    std::vector<std::string>& interned = drug_ids.items();
    std::vector<std::uint32_t> order(interned.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return interned[a] < interned[b]; });
    std::vector<std::uint32_t> rank(interned.size(), 0);
    for (std::uint32_t k = 0; k < order.size(); ++k) {
        rank[order[k]] = k;
        data.drugs.push_back(interned[order[k]]);
    }
    for (TimelineDelivery& d : data.deliveries) d.drug = rank[d.drug];

    data.codes = std::move(patients.items());
    data.file_drug_ids = std::move(file_ids.items());
    std::sort(data.file_drug_ids.begin(), data.file_drug_ids.end());
    check_cancel(progress);
    return data;
}

// ---------------------------------------------------------------- settings, texts

TimelineColorMode timeline_color_mode(const TimelineData& data, const TimelineSettings& settings) {
    return settings.color_by_pdd && data.has_pdd_column ? TimelineColorMode::Pdd : TimelineColorMode::Drug;
}

std::string drug_label(const DrugLabels& labels, const std::string& drug) {
    const auto it = labels.find(drug);
    return it == labels.end() || it->second.empty() ? drug : it->second;
}

std::string pdd_text(double pdd) {
    if (std::isnan(pdd)) return "N/D";
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, pdd, std::chars_format::fixed);
    std::string out(buf, r.ec == std::errc() ? r.ptr : buf);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::vector<double> pdd_class_bases(const std::vector<double>& sorted_values) {
    std::vector<double> bases;  // created in ascending order, so sorted
    std::vector<double> out;
    out.reserve(sorted_values.size());
    for (const double v : sorted_values) {
        // Every base so far is below v; only those within 5 % of themselves
        // from v can take it: b > v / 1.05 for positive values, b > v / 0.95
        // for negative ones. The scan starts a little lower and tests each
        // candidate with the rule itself.
        std::optional<double> found;
        if (v != 0) {
            double lo = v > 0 ? v / 1.05 : v / 0.95;
            lo -= std::fabs(lo) * 1e-6;
            for (auto it = std::lower_bound(bases.begin(), bases.end(), lo); it != bases.end() && *it <= v;
                 ++it) {
                const double b = *it;
                if (b != 0 && std::fabs(v - b) / std::fabs(b) < 0.05) {
                    found = b;
                    break;
                }
            }
        }
        if (!found) {
            bases.push_back(v);
            found = v;
        }
        out.push_back(*found);
    }
    return out;
}

bool dose_changed(double period_pdd, double new_pdd) {
    const bool has_period = !std::isnan(period_pdd), has_new = !std::isnan(new_pdd);
    if (has_period && has_new)
        return period_pdd != 0 && std::fabs(new_pdd - period_pdd) / std::fabs(period_pdd) >= 0.05;
    return has_period != has_new;
}

double concurrent_x(std::size_t i, std::size_t k, std::size_t n) {
    if (n <= 1) return static_cast<double>(i);
    return static_cast<double>(i) +
           (static_cast<double>(k) - static_cast<double>(n - 1) / 2.0) * (0.4 / static_cast<double>(n));
}

double concurrent_line_width(std::size_t n) {
    if (n <= 1) return 8;
    return std::max(2.0, 8.0 / static_cast<double>(n));
}

double concurrent_bar_width(std::size_t n) {
    if (n <= 1) return 0.3;
    return 0.9 * 0.4 / static_cast<double>(n);
}

// ---------------------------------------------------------------- the window's drawing

TimelineDrawing build_timeline(const TimelineData& data, const TimelineSettings& settings,
                               const DrugLabels& labels) {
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
        value_base = pdd_class_bases(values);
        d.pdd_classes = value_base;
        d.pdd_classes.erase(std::unique(d.pdd_classes.begin(), d.pdd_classes.end()), d.pdd_classes.end());
    }
    auto class_base = [&](const TimelineDelivery& x) {
        if (std::isnan(x.pdd)) return chart::kNaN;
        return value_base[index_of(values, x.pdd)];
    };
    auto no_pdd = [](const TimelineDelivery&) { return chart::kNaN; };

    const Order order = patient_order(data);
    std::vector<std::size_t> position_of(data.codes.size(), kNoPosition);
    for (std::size_t i = 0; i < order.patients.size(); ++i) {
        position_of[order.patients[i]] = i;
        d.codes.push_back(data.codes[order.patients[i]]);
        d.first.push_back(order.first[order.patients[i]]);
    }
    const Grouped grouped = group_by_position(data, position_of, order.patients.size());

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
        patient_intervals(d.periods, first, d.periods.size(),
                          [&](Millis t0, Millis t1, const std::vector<std::size_t>& active) {
                              TimelineLine line;
                              line.patient = i;
                              line.start = t0;
                              line.end = t1;
                              if (active.empty()) {
                                  line.x = static_cast<double>(i);
                                  line.width = 0.5;
                                  line.dashed = true;
                                  d.lines.push_back(line);
                                  return;
                              }
                              const std::size_t n = active.size();
                              for (std::size_t k = 0; k < n; ++k) {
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

chart::Color period_color(const TimelineDrawing& d, const TimelinePeriod& p) {
    if (d.mode == TimelineColorMode::Drug) return d.drug_colors[p.drug];
    if (std::isnan(p.pdd)) return kTimelineGrey;
    return kPddColors[index_of(d.pdd_classes, p.pdd) % kPddColors.size()];
}

std::string period_text(const TimelineDrawing& d, const TimelinePeriod& p) {
    return label_with_pdd(d.mode, d.labels[p.drug], p.pdd);
}

std::string period_hover(const TimelineDrawing& d, const TimelinePeriod& p) {
    std::string s = "Paziente: " + d.codes[p.patient] + "\nFarmaco: " + period_text(d, p) +
                    "\nInizio: " + format_date_dmy(p.start, '-') + "\nFine: " + format_date_dmy(p.end, '-');
    if (p.is_auto) s += " (Auto-Estensione)";
    return s;
}

std::vector<TimelineLegendEntry> timeline_legend(const TimelineDrawing& d) {
    std::vector<TimelineLegendEntry> out{{kTimelineCurveLegend, kTimelineCurveRed}};
    if (d.mode == TimelineColorMode::Drug) {
        for (std::size_t k = 0; k < d.drugs.size(); ++k) out.push_back({d.labels[k], d.drug_colors[k]});
    } else {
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
    const std::vector<chart::Color> colors = drug_colors(data.drugs.size());
    const std::vector<double> values =
        page.mode == TimelineColorMode::Pdd ? distinct_pdds(data) : std::vector<double>{};

    std::unordered_map<std::string, std::size_t> data_patient;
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

    const PeriodRule rule{settings.gap, settings.cycle, false};
    auto raw_pdd = [](const TimelineDelivery& x) { return x.pdd; };
    auto no_pdd = [](const TimelineDelivery&) { return chart::kNaN; };
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::size_t first = page.periods.size();
        const TimelineDelivery* b = grouped.deliveries.data() + grouped.offsets[i];
        const TimelineDelivery* e = grouped.deliveries.data() + grouped.offsets[i + 1];
        if (page.mode == TimelineColorMode::Pdd)
            patient_periods(b, e, i, rule, raw_pdd, page.periods);
        else
            patient_periods(b, e, i, rule, no_pdd, page.periods);
        patient_intervals(page.periods, first, page.periods.size(),
                          [&](Millis t0, Millis t1, const std::vector<std::size_t>& active) {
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

std::string page_bar_hover(const TimelinePage& page, const TimelinePageBar& bar, bool escape) {
    const TimelinePeriod& p = page.periods[bar.period];
    const std::string text = label_with_pdd(page.mode, page.labels[p.drug], p.pdd);
    const std::string& code = page.codes[bar.patient];
    return "<b>Paziente:</b> " + (escape ? chart::markup_escape(code) : code) + "<br><b>Farmaco:</b> " +
           (escape ? chart::markup_escape(text) : text) + "<br><b>Inizio:</b> " +
           format_date_dmy(p.start, '-') + "<br><b>Fine:</b> " + format_date_dmy(p.end, '-') +
           "<br><b>Durata:</b> " + std::to_string(whole_days(bar.start, bar.end) + 1) +
           " gg<br><b>Auto-Estensione:</b> " + (p.is_auto ? "Sì" : "No");
}

// ---------------------------------------------------------------- gap sensitivity

std::vector<GapSensitivityRow> gap_sensitivity(const TimelineData& data, int cycle) {
    std::vector<std::size_t> position_of(data.codes.size());
    std::iota(position_of.begin(), position_of.end(), 0);
    const Grouped grouped = group_by_position(data, position_of, data.codes.size());
    auto no_pdd = [](const TimelineDelivery&) { return chart::kNaN; };

    std::vector<GapSensitivityRow> out;
    std::vector<TimelinePeriod> periods;
    for (const std::int64_t gap : kSensitivityGaps) {
        periods.clear();
        const PeriodRule rule{gap, cycle, false};
        for (std::size_t p = 0; p < data.codes.size(); ++p)
            patient_periods(grouped.deliveries.data() + grouped.offsets[p],
                            grouped.deliveries.data() + grouped.offsets[p + 1], p, rule, no_pdd, periods);
        std::vector<std::vector<std::int64_t>> days(data.drugs.size());
        std::vector<std::size_t> patients(data.drugs.size(), 0);
        std::vector<std::size_t> last_patient(data.drugs.size(), kNoPosition);
        for (const TimelinePeriod& q : periods) {
            days[q.drug].push_back(whole_days(q.start, q.end));
            if (last_patient[q.drug] != q.patient) {
                last_patient[q.drug] = q.patient;
                ++patients[q.drug];
            }
        }
        for (std::size_t k = 0; k < data.drugs.size(); ++k) {
            GapSensitivityRow row;
            row.gap = gap;
            row.drug = data.drugs[k];
            row.patients = patients[k];
            row.periods = days[k].size();
            std::vector<std::int64_t>& v = days[k];
            if (!v.empty()) {
                std::sort(v.begin(), v.end());
                const std::size_t m = v.size() / 2;
                row.median_days = v.size() % 2
                                      ? static_cast<double>(v[m])
                                      : (static_cast<double>(v[m - 1]) + static_cast<double>(v[m])) / 2.0;
            }
            out.push_back(std::move(row));
        }
    }
    return out;
}

Table gap_sensitivity_table(const std::vector<GapSensitivityRow>& rows, const DrugLabels& labels) {
    Table t;
    t.add_column("Farmaco");
    for (const std::int64_t gap : kSensitivityGaps) {
        const std::string g = std::to_string(gap);
        for (const char* what : {"Pazienti ", "Periodi ", "Mediana "}) t.add_column(what + g + " gg");
    }
    std::vector<std::string> drugs;
    for (const auto& r : rows)
        if (std::find(drugs.begin(), drugs.end(), r.drug) == drugs.end()) drugs.push_back(r.drug);
    t.resize_rows(drugs.size());
    for (std::size_t d = 0; d < drugs.size(); ++d) {
        const std::string label = drug_label(labels, drugs[d]);
        t.set_text(d, 0, label == drugs[d] ? label : label + " (" + drugs[d] + ")");
    }
    for (const auto& r : rows) {
        const auto d = static_cast<std::size_t>(std::find(drugs.begin(), drugs.end(), r.drug) - drugs.begin());
        const auto g = static_cast<std::size_t>(
            std::find(kSensitivityGaps.begin(), kSensitivityGaps.end(), r.gap) - kSensitivityGaps.begin());
        if (g >= kSensitivityGaps.size()) continue;
        t.set_number(d, 1 + 3 * g, static_cast<double>(r.patients));
        t.set_number(d, 2 + 3 * g, static_cast<double>(r.periods));
        t.set_number(d, 3 + 3 * g, r.median_days);
    }
    return t;
}

// ---------------------------------------------------------------- labels

LabelTableError::LabelTableError() : std::runtime_error(kMappingColumnsText) {}

LabelTable read_label_table(const Table& table) {
    const auto id_col = table.find_column("drug_id");
    const auto label_col = table.find_column("label");
    if (!id_col || !label_col) throw LabelTableError();
    LabelTable out;
    out.rows = table.row_count();
    const bool decimal = column_is_decimal(table, *label_col);
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        std::string id = clean_id_cell(table, r, *id_col);
        if (id.empty()) continue;
        std::string label = table.is_empty(r, *label_col)
                                ? id
                                : std::string(trim_blanks(cell_text(table, r, *label_col, decimal)));
        out.entries.emplace_back(std::move(id), std::move(label));
    }
    return out;
}

void apply_label_table(const LabelTable& table, DrugLabels& labels) {
    for (const auto& [id, label] : table.entries) labels[id] = label;
}

std::vector<std::string> unmapped_drug_ids(const std::vector<std::string>& file_ids,
                                           const DrugLabels& labels) {
    std::vector<std::string> out;
    for (const auto& id : file_ids) {
        const auto it = labels.find(id);
        if (it == labels.end() || it->second.empty()) out.push_back(id);
    }
    return out;
}

std::string timeline_status(std::string_view path) {
    return "File: " + file_name_of(path, PathSeparators::Native);
}

std::string timeline_load_error_text(std::string_view error) {
    return "Errore nel caricamento:\n" + std::string(error);
}

std::string mapping_loaded_text(std::size_t rows) {
    return "Caricate " + std::to_string(rows) + " corrispondenze.";
}

std::string mapping_error_text(std::string_view error) {
    return "Impossibile caricare il mapping:\n" + std::string(error);
}

std::string unmapped_text(const std::vector<std::string>& ids) {
    return "Errore Mapping: I seguenti drug_id presenti nel file dati non hanno una corrispondenza nel "
           "mapping "
           "caricato:\n\n" +
           join(ids, ", ");
}

std::string timeline_search_miss_text(std::string_view query) {
    return "Codice '" + std::string(query) + "' non trovato nella timeline.";
}

std::string timeline_page_saved_text(std::string_view path) {
    return "File salvato correttamente:\n" + std::string(path);
}

std::string timeline_page_error_text(std::string_view error) {
    return "Errore durante l'export HTML:\n" + std::string(error);
}

}  // namespace orva
