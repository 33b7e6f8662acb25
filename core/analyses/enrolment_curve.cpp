/*
 * Turns a dispensing table into one entry per patient and derives from it the segments, patient
 * table, projection date and axis limits. build_enrolment_curve makes a single pass over the rows,
 * collecting dates per patient and the overall date range, then sorts the dates inside each
 * patient and finally the patients themselves. The functions after it only read the finished
 * curve: they rely on ascending dates and refer to a patient by position in the sorted order.
 * Column names must be normalised before the build, as load_enrolment_curve does.
 */
#include "core/analyses/enrolment_curve.h"

#include <algorithm>
#include <unordered_map>

#include "core/charts/palette.h"
#include "core/common/file_name.h"
#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"

namespace orva::analyses {

std::int64_t whole_days(reading::Millis from, reading::Millis to) {
    const reading::Millis d = to - from;
    reading::Millis q = d / reading::kMillisPerDay;
    // Integer division truncates toward zero, so a negative remainder means one day less: -36
    // hours gives q = -1 with -12 hours left over, hence -2.
    if (d % reading::kMillisPerDay < 0) --q;
    return q;
}

std::vector<std::string> EnrolmentCurve::codes() const {
    std::vector<std::string> out;
    out.reserve(patients.size());
    for (const auto& p : patients) out.push_back(p.code);
    return out;
}

std::string enrolment_missing_text(const reading::MissingColumns& missing) {
    // The empty case must be tested first, because front() needs at least one name.
    return missing.empty() ? std::string() : "colonna '" + missing.names.front() + "' mancante";
}

EnrolmentCurve build_enrolment_curve(const reading::Table& table) {
    reading::MissingColumns missing = find_missing_columns(table, {"code", "dos"});
    // Past this check both columns exist, which is what lets the optionals below be dereferenced.
    if (!missing.empty()) throw EnrolmentError(std::move(missing));
    const auto code_col = table.find_column("code");
    const auto dos_col = table.find_column("dos");

    EnrolmentCurve curve;
    curve.row_count = table.row_count();
    curve.delivery_dates.resize(table.row_count());

    reading::DateColumnReader read_dos(table, *dos_col, reading::DateOrder::DayFirst);
    const bool code_decimal = column_is_decimal(table, *code_col);

    // Patients keyed by the text form of their code; a column of text codes
    // repeats the same few ids, so text cells are looked up by pool id first.
    std::unordered_map<std::string, std::size_t> by_code;
    std::unordered_map<std::uint32_t, std::size_t> by_text_id;
    std::vector<EnrolmentPatient> patients;
    bool any_date = false;

    for (std::size_t r = 0; r < table.row_count(); ++r) {
        const std::optional<reading::Millis> dos = read_dos(r);
        curve.delivery_dates[r] = dos;
        // The range is updated before the skip of empty codes below; after it, rows without a
        // patient would drop out of earliest and latest.
        if (dos) {
            if (!any_date) {
                // The first date sets both ends, since a minimum taken against the initial 0 would
                // stay 0 for any positive date.
                curve.earliest = curve.latest = *dos;
                any_date = true;
            } else {
                curve.earliest = std::min(curve.earliest, *dos);
                curve.latest = std::max(curve.latest, *dos);
            }
        }
        if (table.is_empty(r, *code_col)) continue;

        std::size_t idx = 0;
        const bool is_text = table.type(r, *code_col) == reading::CellType::Text;
        // end() stands for both "id not seen yet" and "not a text cell"; either way the code goes
        // through its text form.
        auto cached = is_text ? by_text_id.find(table.column(*code_col).text_id(r)) : by_text_id.end();
        if (cached != by_text_id.end()) {
            idx = cached->second;
        } else {
            std::string key = cell_text(table, r, *code_col, code_decimal);
            // The candidate index is the current patient count, the position push_back fills next.
            // The map keeps its own copy of the key, so the string can be moved into the patient
            // afterwards.
            auto [it, inserted] = by_code.try_emplace(key, patients.size());
            if (inserted) {
                EnrolmentPatient p;
                p.code = std::move(key);
                p.code_value = table.value(r, *code_col);
                patients.push_back(std::move(p));
            }
            idx = it->second;
            if (is_text) by_text_id.emplace(table.column(*code_col).text_id(r), idx);
        }
        // A patient whose dates are all unreadable is still listed, with an empty dates vector.
        if (dos) patients[idx].dates.push_back(*dos);
    }

    if (!any_date) throw EnrolmentError("nessuna data leggibile nella colonna 'dos'");

    for (auto& p : patients) {
        if (p.dates.empty()) continue;
        // dmin, dmax and the consecutive pairs in enrolment_segments all depend on this order.
        std::sort(p.dates.begin(), p.dates.end());
        p.dmin = p.dates.front();
        p.dmax = p.dates.back();
        p.diff_days = whole_days(*p.dmin, *p.dmax);
    }

    // Codes as text first, so that patients starting on the same day always
    // come in the same order whatever the row order of the file; then by
    // first delivery, patients without dates last.
    std::sort(patients.begin(), patients.end(),
              [](const EnrolmentPatient& a, const EnrolmentPatient& b) { return a.code < b.code; });
    // Stability preserves the code order among equal first dates. Two undated patients compare as
    // equal, so they too stay sorted by code. The row loop's indices into patients no longer hold
    // from here on.
    std::stable_sort(patients.begin(), patients.end(),
                     [](const EnrolmentPatient& a, const EnrolmentPatient& b) {
                         if (!a.dmin || !b.dmin) return a.dmin.has_value() && !b.dmin.has_value();
                         return *a.dmin < *b.dmin;
                     });
    curve.patients = std::move(patients);
    return curve;
}

EnrolmentCurve load_enrolment_curve(const std::string& path, const reading::ReadOptions& options) {
    reading::Table table = read_workbook_table(path, options);
    normalize_columns(table);
    return build_enrolment_curve(table);
}

std::string enrolment_load_error_text(std::string_view error) {
    return "Errore lettura file: " + std::string(error);
}

reading::Table enrolment_patient_table(const EnrolmentCurve& curve) {
    reading::Table t;
    // The column numbers 0 to 3 used below follow this order.
    for (const char* name : {"code", "dminT", "dmaxT", "diff_days"}) t.add_column(name);
    t.resize_rows(curve.patients.size());
    for (std::size_t r = 0; r < curve.patients.size(); ++r) {
        const EnrolmentPatient& p = curve.patients[r];
        t.set_value(r, 0, p.code_value);
        if (p.dmin) t.set_datetime(r, 1, *p.dmin);
        if (p.dmax) t.set_datetime(r, 2, *p.dmax);
        if (p.diff_days) t.set_number(r, 3, static_cast<double>(*p.diff_days));
    }
    return t;
}

std::vector<EnrolmentSegment> enrolment_segments(const EnrolmentCurve& curve) {
    std::vector<EnrolmentSegment> out;
    for (std::size_t i = 0; i < curve.patients.size(); ++i) {
        const auto& dates = curve.patients[i].dates;
        // A single delivery has no interval, and with no dates size() - 1 would wrap around to a
        // huge count.
        if (dates.size() < 2) continue;
        const std::size_t m = dates.size() - 1;
        for (std::size_t j = 0; j < m; ++j) {
            EnrolmentSegment s;
            s.patient = i;
            s.index = j;
            s.count = m;
            s.start = dates[j];
            s.end = dates[j + 1];
            s.days = whole_days(s.start, s.end);
            // With m = 3 the segments get entries 0, 10 and 19, the last capped from 20.
            s.color_index = charts::category20_index(j, m);
            out.push_back(s);
        }
    }
    return out;
}

std::optional<reading::Millis> projection_date(const EnrolmentCurve& curve, int threshold) {
    // A curve built from a table has rows, since the build throws when no date is found; zero rows
    // means a default curve, whose latest is no real delivery.
    if (curve.row_count == 0) return std::nullopt;
    return curve.latest + static_cast<reading::Millis>(threshold) * reading::kMillisPerDay;
}

std::string projection_label(const std::optional<reading::Millis>& projection) {
    if (!projection) return kProjectionLabelEmpty;
    return "Max DOS + Soglia:\n" + reading::format_date_dmy(*projection, '/');
}

DateAxisLimits date_axis_limits(const EnrolmentCurve& curve) {
    constexpr reading::Millis pad = kEnrolmentAxisPaddingDays * reading::kMillisPerDay;
    // The padding keeps the axis 10 days wide even when all deliveries fall on one instant.
    return {curve.earliest - pad, curve.latest + pad};
}

std::string threshold_label(int threshold) {
    return "Soglia X: " + std::to_string(threshold) + " gg";
}

std::string threshold_note(int threshold) {
    return "Soglia applicata: " + std::to_string(threshold) + " gg";
}

std::string loaded_file_status(std::string_view path) {
    return "File caricato:\n" + file_name_of(path, common::PathSeparators::Native);
}

}  // namespace orva::analyses
