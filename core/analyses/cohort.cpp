/*
 * Turns the rows of a dispensing table into per-patient and per-year figures, then into Italian
 * text lines and pie data. load_cohort reads a table, normalises its column names and hands it to
 * compute_cohort, which numbers the patients once and passes that PatientIndex to a describe step
 * for each measure whose columns exist. Each step scans the rows, gathers its values by patient
 * number, and writes its tables and its has_ flag into the shared CohortResults. The sexes must be
 * filled before the ages, because the age step reads them back by patient number. The text and pie
 * functions work from finished results and do not look at the table.
 */
#include "core/analyses/cohort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/analyses/enrolment_curve.h"
#include "core/analyses/patient_codes.h"
#include "core/common/fixed_text.h"
#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"
#include "core/reading/safe_sort.h"

namespace orva::analyses {

namespace {

// Rows between two cancel checks, 65536. The test against row 0 also passes, so even a short table
// gets one check per scan.
constexpr std::size_t kCancelEvery = 1 << 16;
constexpr std::array<const char*, 2> kSexColors = {"#ff9999", "#66b3ff"};
constexpr std::array<const char*, 12> kSet3 = {"#8dd3c7", "#ffffb3", "#bebada", "#fb8072",
                                               "#80b1d3", "#fdb462", "#b3de69", "#fccde5",
                                               "#d9d9d9", "#bc80bd", "#ccebc5", "#ffed6f"};

// An empty group gives no value instead of 0, so the texts show "N/D" for a mean that nobody
// contributed to.
std::optional<double> mean(double sum, std::size_t n) {
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

// Each phrase carries its article because it is set into the middle of the not_a_number message.
// Empty and Number share the general phrase at the end; the callers have ruled both out before
// they report a cell.
const char* kind_name(reading::CellType t) {
    switch (t) {
        case reading::CellType::Text:
            return "un testo";
        case reading::CellType::Bool:
            return "un valore logico";
        case reading::CellType::DateTime:
            return "una data";
        case reading::CellType::Time:
            return "un orario";
        case reading::CellType::Empty:
        case reading::CellType::Number:
            break;
    }
    return "un valore non numerico";
}

[[noreturn]] void not_a_number(const reading::Table& table, std::size_t row, std::size_t col,
                               const reading::Value& code) {
    // The + 2 turns a zero-based data row into a line number that starts at 1 and counts a header:
    // row 0 is reported as riga 2, row 10 as riga 12.
    throw CohortError("la colonna '" + table.column(col).name() + "' contiene " +
                      kind_name(table.type(row, col)) + " ('" + cell_text(table, row, col) + "', riga " +
                      std::to_string(row + 2) + ", paziente " + code_text(code) + ") dove serve un numero");
}

// Patient sexes: the smallest normalised text of each patient.
void describe_sexes(const reading::Table& table, std::size_t col, const PatientIndex& index,
                    const common::ProgressState* progress, CohortResults& out) {
    const bool decimal = column_is_decimal(table, col);
    // Normalised texts, interned so that each patient keeps a pointer to its smallest.
    std::unordered_set<std::string> texts;
    // Remembers the outcome for each distinct text, so a few texts repeated over many rows are
    // normalised once each. A null pointer is an outcome too: that text gives no sex. The pointers
    // stay valid while the set of texts grows, because an unordered_set does not move its
    // elements, even on a rehash.
    std::unordered_map<std::uint32_t, const std::string*> by_text_id;
    std::vector<const std::string*> best(index.size(), nullptr);
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelEvery == 0) check_cancel(progress);
        const std::uint32_t p = index.row_patient[r];
        if (p == PatientIndex::kNoPatient || table.is_empty(r, col)) continue;
        const std::string* sex = nullptr;
        const bool is_text = table.type(r, col) == reading::CellType::Text;
        // Here end() doubles as "not cached": cells that are not text skip the lookup and are
        // normalised each time.
        auto cached = is_text ? by_text_id.find(table.column(col).text_id(r)) : by_text_id.end();
        if (cached != by_text_id.end()) {
            sex = cached->second;
        } else {
            if (auto s = normalized_sex(table, r, col, decimal)) sex = &*texts.insert(std::move(*s)).first;
            if (is_text) by_text_id.emplace(table.column(col).text_id(r), sex);
        }
        // The comparison is by character codes, so a patient with both "M" and "F" rows ends up as
        // "F" whatever the row order.
        if (sex && (!best[p] || *sex < *best[p])) best[p] = sex;
    }
    out.has_sexes = true;
    // From none to 0, so that a sex column without any "F" shows "0" and not "N/D". Other values
    // and missing sexes enter neither count, so the two need not add up to nr_tratt.
    out.nr_f = 0;
    out.nr_m = 0;
    out.sexes.reserve(index.size());
    for (std::size_t p = 0; p < index.size(); ++p) {
        CohortPatientSex s{index.codes[p], std::nullopt};
        if (best[p]) {
            // Copies the text, because the set that owns it ends with this function.
            s.sex = *best[p];
            if (*s.sex == "F") ++*out.nr_f;
            if (*s.sex == "M") ++*out.nr_m;
        }
        out.sexes.push_back(std::move(s));
    }
}

// Number of distinct daily doses per patient, and the patients per number.
void describe_doses_variety(const reading::Table& table, std::size_t col, const PatientIndex& index,
                            const common::ProgressState* progress, CohortResults& out) {
    std::vector<std::pair<std::uint32_t, reading::CellKey>> seen;
    seen.reserve(table.row_count());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelEvery == 0) check_cancel(progress);
        const std::uint32_t p = index.row_patient[r];
        if (p == PatientIndex::kNoPatient || table.is_empty(r, col)) continue;
        seen.emplace_back(p, cell_key(table, r, col));
    }
    // The order only has to bring equal pairs next to each other for unique. Type and bits both
    // take part, so cells with the same bits but different types stay distinct.
    auto less = [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second.type != b.second.type) return a.second.type < b.second.type;
        return a.second.bits < b.second.bits;
    };
    // A patient whose cells are 100, 50 and 100 has three pairs here and two after the duplicates
    // go, which makes its count 2.
    std::sort(seen.begin(), seen.end(), less);
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    // Starts at 0 for every patient, so one without any filled dose is still listed and still
    // weighs in the percentages.
    std::vector<std::size_t> distinct(index.size(), 0);
    for (const auto& [p, key] : seen) ++distinct[p];

    out.has_pdd = true;
    std::map<std::size_t, std::size_t> patients_per_count;
    out.pdd_vars.reserve(index.size());
    for (std::size_t p = 0; p < index.size(); ++p) {
        out.pdd_vars.push_back({index.codes[p], distinct[p]});
        ++patients_per_count[distinct[p]];
    }
    std::size_t total = 0;
    // Each patient falls under exactly one number, so the total is the number of patients. Four
    // patients with 0, 1, 1 and 2 doses give 25, 50 and 25 per cent. Without patients the map is
    // empty and nothing is divided.
    for (const auto& [v, n] : patients_per_count) total += n;
    for (const auto& [v, n] : patients_per_count)
        out.pdd_variability.push_back({v, n, static_cast<double>(n) / static_cast<double>(total) * 100.0});
}

void describe_ages(const reading::Table& table, const std::vector<std::optional<reading::Millis>>& dos,
                   std::size_t ddn_col, const PatientIndex& index, const common::ProgressState* progress,
                   CohortResults& out) {
    reading::DateColumnReader read_ddn(table, ddn_col, reading::DateOrder::DayFirst);
    std::vector<std::optional<reading::Millis>> first_dos(index.size()), first_ddn(index.size());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelEvery == 0) check_cancel(progress);
        const std::uint32_t p = index.row_patient[r];
        // A row counts only when both its dates can be read. The two minima are therefore set
        // together, and the second loop can dereference first_ddn after testing first_dos alone.
        if (p == PatientIndex::kNoPatient || !dos[r]) continue;
        const std::optional<reading::Millis> born = read_ddn(r);
        if (!born) continue;
        // The two minima are independent: the earliest delivery and the earliest birth date may
        // come from different rows of the patient.
        if (!first_dos[p] || *dos[r] < *first_dos[p]) first_dos[p] = dos[r];
        if (!first_ddn[p] || *born < *first_ddn[p]) first_ddn[p] = born;
    }
    out.has_ages = true;
    double sum = 0, sum_f = 0, sum_m = 0;
    std::size_t n_f = 0, n_m = 0;
    for (std::size_t p = 0; p < index.size(); ++p) {
        if (!first_dos[p]) continue;
        // Milliseconds to seconds, then to years of 365.25 days: a difference of 631,152,000,000
        // ms is 631,152,000 s, an age of 20.
        const double seconds = static_cast<double>(*first_dos[p] - *first_ddn[p]) / 1000.0;
        const double age = seconds / kSecondsPerYear;
        out.ages.push_back({index.codes[p], age});
        sum += age;
        // The sex table, when there is one, lists every patient in the same order.
        const std::optional<std::string>* sex = out.has_sexes ? &out.sexes[p].sex : nullptr;
        // An optional without a value never equals "F" or "M", so a patient with no sex enters
        // only the overall mean.
        if (sex && *sex == "F") sum_f += age, ++n_f;
        if (sex && *sex == "M") sum_m += age, ++n_m;
    }
    out.age_all = mean(sum, out.ages.size());
    if (!out.has_sexes) return;
    out.age_f = mean(sum_f, n_f);
    out.age_m = mean(sum_m, n_m);
}

// The first pass sums the milligrams and finds the earliest and latest kept delivery of each
// patient; the second turns them into a ratio. The result is the mean of the patients' ratios, so
// each patient weighs the same however much was delivered: ratios of 0.5 and 1.0 give 75 per cent.
void describe_dose_intensity(const reading::Table& table,
                             const std::vector<std::optional<reading::Millis>>& dos, std::size_t pdd_col,
                             std::size_t mg_col, const PatientIndex& index,
                             const common::ProgressState* progress, CohortResults& out) {
    struct Span {
        // False until the patient's first usable row; the other fields mean nothing before that.
        bool kept = false;
        std::size_t first_row = 0;  // earliest delivery, the first in file order on that day
        reading::Millis first = 0, last = 0;
        double mg = 0;
    };
    std::vector<Span> spans(index.size());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelEvery == 0) check_cancel(progress);
        const std::uint32_t p = index.row_patient[r];
        if (p == PatientIndex::kNoPatient || !dos[r] || table.is_empty(r, pdd_col) ||
            table.is_empty(r, mg_col))
            continue;
        // Every kept mg_del goes into the sum, so each one is checked here. The pdd is checked in
        // the second pass and only on the starting row, so a text pdd on a later delivery does not
        // stop the analysis.
        if (table.type(r, mg_col) != reading::CellType::Number)
            not_a_number(table, r, mg_col, index.codes[p]);
        Span& s = spans[p];
        const reading::Millis at = *dos[r];
        if (!s.kept) {
            s = Span{true, r, at, at, 0};
        } else {
            // The strict comparison leaves first_row alone on equal dates, which keeps the row
            // that comes first in the file.
            if (at < s.first) {
                s.first = at;
                s.first_row = r;
            }
            s.last = std::max(s.last, at);
        }
        s.mg += table.number(r, mg_col);
    }
    out.has_doses = true;
    double sum = 0;
    std::size_t ratios = 0;
    for (std::size_t p = 0; p < index.size(); ++p) {
        const Span& s = spans[p];
        if (!s.kept) continue;
        if (table.type(s.first_row, pdd_col) != reading::CellType::Number)
            not_a_number(table, s.first_row, pdd_col, index.codes[p]);
        CohortDose d;
        d.code = index.codes[p];
        d.pdds = table.number(s.first_row, pdd_col);
        d.gg_diff = whole_days(s.first, s.last);
        // The added cycle covers the days supplied by the last delivery. With a pdd of 100, 56
        // days between deliveries and a gciclo of 28, gg_tr is 84 and mg_stand 8400; 7560 mg
        // received then give a ratio of 0.9. A single delivery spans just the cycle.
        d.gg_tr = d.gg_diff + out.gciclo;
        d.mg_stand = d.pdds * static_cast<double>(d.gg_tr);
        d.mg_rec = s.mg;
        // A patient whose standard amount is 0, for example with a starting pdd of 0, stays in the
        // table without a ratio and is left out of the mean.
        if (d.mg_stand != 0) {
            d.rapporto = d.mg_rec / d.mg_stand;
            sum += *d.rapporto;
            ++ratios;
        }
        out.doses.push_back(std::move(d));
    }
    if (const auto m = mean(sum, ratios)) out.dose_intensity = *m * 100.0;
}

void describe_years(const reading::Table& table, const std::vector<std::optional<reading::Millis>>& dos,
                    const PatientIndex& index, const common::ProgressState* progress, CohortResults& out) {
    std::vector<std::pair<std::uint32_t, int>> patient_years;
    std::vector<std::optional<reading::Millis>> first(index.size());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelEvery == 0) check_cancel(progress);
        const std::uint32_t p = index.row_patient[r];
        if (p == PatientIndex::kNoPatient || !dos[r]) continue;
        // One pair per delivery, reduced below to one per patient and year. A patient with
        // deliveries in 2020, 2020 and 2022 counts in the totals of 2020 and 2022, as incident in
        // 2020 and so as prevalent in 2022.
        patient_years.emplace_back(p, reading::civil_from_millis(*dos[r]).year);
        if (!first[p] || *dos[r] < *first[p]) first[p] = dos[r];
    }
    std::sort(patient_years.begin(), patient_years.end());
    patient_years.erase(std::unique(patient_years.begin(), patient_years.end()), patient_years.end());

    std::map<int, std::pair<std::int64_t, std::int64_t>> years;  // year -> (totali, incidenti)
    for (const auto& [p, year] : patient_years) ++years[year].first;
    // The year of a first delivery is also among that patient's pairs, so this adds no new year
    // and incidenti cannot exceed totali.
    for (const auto& f : first)
        if (f) ++years[reading::civil_from_millis(*f).year].second;

    out.has_yearly = true;
    for (const auto& [year, counts] : years)
        out.yearly.push_back({year, counts.first, counts.second, counts.first - counts.second});
}

}  // namespace

std::optional<std::string> normalized_sex(const reading::Table& table, std::size_t row, std::size_t col,
                                          bool decimal) {
    std::string s = reading::to_upper_utf8(reading::trim_blanks(cell_text(table, row, col, decimal)));
    // The entries are in upper case because the search runs on the text after the case change;
    // "n/a" and " None " both match.
    static const std::array<std::string_view, 6> kMissing = {"NAN", "NONE", "N/A", "NULL", "UNDEFINED", ""};
    if (std::find(kMissing.begin(), kMissing.end(), s) != kMissing.end()) return std::nullopt;
    return s;
}

CohortResults compute_cohort(const reading::Table& table, int gciclo, const common::ProgressState* progress) {
    CohortResults out;
    out.gciclo = gciclo;
    const auto code = table.find_column("code");
    // Without codes there is nothing to group by: only gciclo is set, and the counts and means
    // stay none.
    if (!code) return out;
    const auto sex = table.find_column("sex");
    const auto dos = table.find_column("dos");
    const auto ddn = table.find_column("ddn");
    const auto pdd = table.find_column("pdd");
    const auto mg_del = table.find_column("mg_del");

    const PatientIndex index = index_patients(table, *code);
    check_cancel(progress);
    out.nr_tratt = index.size();

    if (sex) describe_sexes(table, *sex, index, progress, out);
    if (pdd) describe_doses_variety(table, *pdd, index, progress, out);

    // One entry per table row, parsed once and shared by the three steps that need dates. Rows
    // without a patient keep no date, as do those whose cell cannot be read as one.
    std::vector<std::optional<reading::Millis>> delivery;
    if (dos) {
        reading::DateColumnReader read_dos(table, *dos, reading::DateOrder::DayFirst);
        delivery.resize(table.row_count());
        for (std::size_t r = 0; r < table.row_count(); ++r)
            if (index.row_patient[r] != PatientIndex::kNoPatient) delivery[r] = read_dos(r);
        check_cancel(progress);
        if (ddn) describe_ages(table, delivery, *ddn, index, progress, out);
        if (pdd && mg_del) describe_dose_intensity(table, delivery, *pdd, *mg_del, index, progress, out);
        describe_years(table, delivery, index, progress, out);
    }
    return out;
}

CohortResults load_cohort(const std::string& path, int gciclo, const reading::ReadOptions& options) {
    reading::Table table = read_workbook_table(path, options);
    // Has to come before the computation, which finds its columns by their exact normalised names.
    normalize_columns(table);
    return compute_cohort(table, gciclo, options.progress);
}

std::string cohort_count_text(const std::optional<std::size_t>& n) {
    return n ? std::to_string(*n) : kNotAvailable;
}

std::string cohort_age_text(const std::optional<double>& age) {
    return age ? common::fixed_text(*age, 2) + " anni" : kNotAvailable;
}

std::string cohort_dose_text(const std::optional<double>& percent) {
    return percent ? common::fixed_text(*percent, 2) + " %" : kNotAvailable;
}

std::vector<KeyStatSection> cohort_key_stats(const CohortResults& r) {
    std::vector<KeyStatSection> out;
    // The order of the sections matters: kDoseIntensitySection is the index of the dose intensity
    // among them.
    out.push_back({"Dati Generali e Sesso",
                   {"• Code unici (Nr_tratt): " + cohort_count_text(r.nr_tratt),
                    "• Femmine (Nr_F): " + cohort_count_text(r.nr_f),
                    "• Maschi (Nr_M): " + cohort_count_text(r.nr_m)}});
    out.push_back({"Età Media al Trattamento",
                   {"• Totale (Avg): " + cohort_age_text(r.age_all), "• Femmine: " + cohort_age_text(r.age_f),
                    "• Maschi: " + cohort_age_text(r.age_m)}});
    out.push_back({"Dose Intensity PDD Inizio e (gciclo=" + std::to_string(r.gciclo) + ")",
                   {"• Dose Intensity: " + cohort_dose_text(r.dose_intensity)}});
    KeyStatSection variety{"Variabilità PDD", {}};
    for (const CohortPddCount& c : r.pdd_variability)
        variety.lines.push_back("- PDDvar=" + std::to_string(c.pdd_var) + ": " + std::to_string(c.count) +
                                " codici (" + common::fixed_text(c.percent, 2) + "%)");
    if (variety.lines.empty()) variety.lines.push_back(kNotAvailable);
    out.push_back(std::move(variety));
    return out;
}

std::optional<CohortPie> cohort_sex_pie(const CohortResults& r) {
    std::map<std::string, std::size_t> counts;
    for (const CohortPatientSex& s : r.sexes)
        if (s.sex) ++counts[*s.sex];
    if (counts.empty()) return std::nullopt;
    std::vector<std::pair<std::string, std::size_t>> slices(counts.begin(), counts.end());
    // By value first (the map's order), then largest count first, keeping that order on ties.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::size_t total = 0;
    for (const auto& [sex, n] : slices) total += n;
    CohortPie pie;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const double count = static_cast<double>(slices[i].second);
        const double pct = 100.0 * (count / static_cast<double>(total));
        // Gets the count back from the percentage, with rounding to absorb the floating-point
        // error: 3 of 4 patients give 75.0 and then 3, shown as "75.0%" over "(3)".
        const double shown = std::nearbyint(pct * static_cast<double>(total) / 100.0);
        pie.labels.push_back(slices[i].first);
        pie.values.push_back(count);
        pie.texts.push_back(common::fixed_text(pct, 1) + "%\n(" + common::fixed_text(shown, 0) + ")");
        pie.colors.push_back(kSexColors[i % kSexColors.size()]);
    }
    return pie;
}

std::optional<CohortPie> cohort_pdd_pie(const CohortResults& r) {
    double sum = 0;
    for (const CohortPddCount& c : r.pdd_variability) sum += c.percent;
    // The slices are divided by this sum further down, so a sum of 0 has to leave here.
    if (r.pdd_variability.empty() || !(sum != 0)) return std::nullopt;
    CohortPie pie;
    for (std::size_t i = 0; i < r.pdd_variability.size(); ++i) {
        const CohortPddCount& c = r.pdd_variability[i];
        pie.labels.push_back("var=" + std::to_string(c.pdd_var));
        pie.values.push_back(c.percent);
        pie.texts.push_back(common::fixed_text(100.0 * (c.percent / sum), 1) + "%");
        pie.colors.push_back(kSet3[i % kSet3.size()]);
    }
    return pie;
}

std::optional<std::string> cohort_yearly_text(const CohortResults& r) {
    if (r.yearly.empty()) return std::nullopt;
    const std::array<std::string, 4> header = {"anno", "Totali", "Incidenti", "Prevalenti"};
    std::vector<std::array<std::string, 4>> lines;
    lines.push_back(header);
    for (const CohortYear& y : r.yearly)
        lines.push_back({std::to_string(y.anno), std::to_string(y.totali), std::to_string(y.incidenti),
                         std::to_string(y.prevalenti)});
    // Widths are in bytes, which equal characters here because the header and the numbers are
    // plain ASCII. The header is among the lines, so no column is narrower than its title: a total
    // of 12 under "Totali" gets four blanks of padding.
    std::array<std::size_t, 4> width{};
    for (const auto& l : lines)
        for (std::size_t c = 0; c < 4; ++c) width[c] = std::max(width[c], l[c].size());
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        for (std::size_t c = 0; c < 4; ++c) {
            out += c ? "  " : " ";
            out.append(width[c] - lines[i][c].size(), ' ');
            out += lines[i][c];
        }
    }
    return out;
}

std::optional<std::string> cohort_yearly_chart_label(const CohortResults& r) {
    // Must come before the zero test, since all_of is true for an empty range and would pick the
    // other label.
    if (r.yearly.empty()) return kCohortNoYearlyChart;
    const bool all_zero = std::all_of(r.yearly.begin(), r.yearly.end(), [](const CohortYear& y) {
        return y.incidenti == 0 && y.prevalenti == 0;
    });
    if (all_zero) return kCohortZeroYearlyChart;
    return std::nullopt;
}

std::string cohort_analysis_error_text(std::string_view error) {
    return "Si è verificato un errore critico durante l'analisi: " + std::string(error);
}

std::string cohort_critical_error_text(std::string_view error) {
    return "Errore imprevisto: " + std::string(error);
}

}  // namespace orva::analyses
