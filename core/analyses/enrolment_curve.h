#pragma once
// The enrolment curve: one row per patient of a dispensing table with the
// first and last delivery, the patients in the order of their first
// delivery, and the intervals between consecutive deliveries that the chart
// draws as segments and flags when they exceed the threshold.
//
// The window (CurvaApp), the command line and the TTD analysis all start from
// `build_enrolment_curve`; the charts are built from its result by
// analyses/enrolment_chart.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/reading/missing_columns.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::analyses {

inline constexpr int kDefaultEnrolmentThreshold = 28;  // days, when the window opens
inline constexpr int kEnrolmentAxisPaddingDays = 5;    // date axis beyond the earliest and latest delivery

// A table that cannot give an enrolment curve (missing column, no readable
// date). what() is Italian, fit to follow "Errore lettura file: ".
// "colonna 'code' mancante": the curve names only the first missing column.
std::string enrolment_missing_text(const reading::MissingColumns& missing);

// A table that cannot give an enrolment curve (missing column, no readable
// date). what() is Italian, fit to follow "Errore lettura file: "; for a
// missing column, `missing` names the required ones absent (code, dos) and
// what() is enrolment_missing_text of them.
class EnrolmentError : public std::runtime_error {
public:
    explicit EnrolmentError(const std::string& message) : std::runtime_error(message) {}
    explicit EnrolmentError(reading::MissingColumns columns)
        : std::runtime_error(enrolment_missing_text(columns)), missing(std::move(columns)) {}
    reading::MissingColumns missing;  // empty when the error is not a missing column
};

// Whole days of `to - from`, rounded down (a difference of -12 hours is -1).
std::int64_t whole_days(reading::Millis from, reading::Millis to);

// One row of the patient table (`agg_df`).
struct EnrolmentPatient {
    std::string code;                       // the code's text form: patients are told apart by it
    reading::Value code_value;              // the code cell as read (first row of the patient):
                                            // results and exports keep its type
    std::optional<reading::Millis> dmin;    // `dminT`: earliest readable delivery date
    std::optional<reading::Millis> dmax;    // `dmaxT`: latest
    std::optional<std::int64_t> diff_days;  // whole days dminT -> dmaxT; none without dates
    std::vector<reading::Millis> dates;     // every readable delivery date, ascending, repeats kept
};

// One interval between two consecutive deliveries of a patient.
struct EnrolmentSegment {
    std::size_t patient = 0;  // position in the patient order
    std::size_t index = 0;    // j: position among the patient's segments
    std::size_t count = 0;    // m: the patient's number of segments
    reading::Millis start = 0, end = 0;
    std::int64_t days = 0;        // whole days start -> end
    std::size_t color_index = 0;  // category20 entry: min(floor(20 j / (m - 1)), 19), 0 when m = 1
};

struct EnrolmentCurve {
    // `dos` of every row of the table, in row order (none: not a date).
    std::vector<std::optional<reading::Millis>> delivery_dates;
    // The patient table, sorted by dminT ascending; patients with the same
    // first delivery keep the order of their codes as text; patients without
    // any readable date come last.
    std::vector<EnrolmentPatient> patients;
    // Earliest and latest readable `dos` of the whole table, rows without a
    // patient code included.
    reading::Millis earliest = 0, latest = 0;
    std::size_t row_count = 0;

    // The patient order (`codes`): the codes in patient-table order.
    std::vector<std::string> codes() const;
};

// Builds the curve from a table whose columns are already normalised. `dos`
// cells that hold dates are used as they are (time of day included), texts
// are read day first (05/03/2024 is 5 March), anything else is no date. Rows
// whose `code` is empty belong to no patient but still count for the date
// range. Throws EnrolmentError when `code` or `dos` is missing or when no
// `dos` can be read as a date (nothing could be drawn).
EnrolmentCurve build_enrolment_curve(const reading::Table& table);

// What the tool's load does: reads the first sheet of `path` through
// read_workbook_table (so `options` carries the single-delivery switch),
// normalises the column names and builds the curve. Throws ReadError or
// EnrolmentError; show either as enrolment_load_error_text(e.what()) in the
// box kEnrolmentLoadErrorTitle.
EnrolmentCurve load_enrolment_curve(const std::string& path, const reading::ReadOptions& options = {});

inline constexpr const char* kEnrolmentLoadErrorTitle = "Errore";
std::string enrolment_load_error_text(std::string_view error);  // "Errore lettura file: {error}"

// The patient table (`agg_df`) as a table: code (the cell as read), dminT and dmaxT
// (date-times), diff_days (whole number); empty cells for a patient without
// dates.
reading::Table enrolment_patient_table(const EnrolmentCurve& curve);

// The segments of every patient, patient by patient in chart order.
std::vector<EnrolmentSegment> enrolment_segments(const EnrolmentCurve& curve);

// Whether a segment of `days` whole days is flagged as a possible
// interruption (strictly longer than the threshold), and by how much.
inline bool segment_flagged(std::int64_t days, int threshold) {
    return days > threshold;
}
inline std::int64_t segment_excess(std::int64_t days, int threshold) {
    return days - threshold;
}

// The latest delivery plus the threshold in days; none for a table without rows.
std::optional<reading::Millis> projection_date(const EnrolmentCurve& curve, int threshold);
// "Max DOS + Soglia:\n{dd/mm/yyyy}", or "Max DOS + Soglia: N/D" without a date.
std::string projection_label(const std::optional<reading::Millis>& projection);

// Limits of the chart's date axis: earliest delivery minus 5 days, latest plus 5 days.
struct DateAxisLimits {
    reading::Millis min = 0, max = 0;
};
DateAxisLimits date_axis_limits(const EnrolmentCurve& curve);

// Sidebar texts.
std::string threshold_label(int threshold);             // "Soglia X: {threshold} gg"
std::string threshold_note(int threshold);              // "Soglia applicata: {threshold} gg"
std::string loaded_file_status(std::string_view path);  // "File caricato:\n{part after the last /}"

inline constexpr const char* kProjectionLabelEmpty = "Max DOS + Soglia: N/D";
inline constexpr const char* kStatusNoFile = "Carica un file per iniziare";

}  // namespace orva::analyses
