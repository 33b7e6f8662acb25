#pragma once
// The texts the dashboard labels show, as data. Core computes every label
// text and its colour role; the window only paints them. Keys are the
// dashboard's widget registry keys, so a writer for a key the window does not
// register is simply ignored by it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orva::shell {

// The theme's semantic colours of a label text: success (green), danger
// (red), warning (orange), info (blue), secondary (muted grey). Default is
// the theme's ordinary text colour; Primary the theme's accent.
enum class ColourRole { Default, Primary, Secondary, Success, Info, Warning, Danger };

// Lower-case name of a role ("default", "primary", "secondary", "success",
// "info", "warning", "danger"), for logs and the command line.
std::string_view colour_role_name(ColourRole role);

struct LabelText {
    std::string text;
    ColourRole role = ColourRole::Default;

    bool operator==(const LabelText&) const = default;
};

// Label texts keyed by registry key (see the kLabel* constants).
using DashboardLabels = std::map<std::string, LabelText>;

// Registry keys of the labels.
inline constexpr const char* kLabelLoadedFile = "loaded_file";
inline constexpr const char* kLabelDashboardFile = "dashboard_file";
inline constexpr const char* kLabelHospitals = "hospitals";
inline constexpr const char* kLabelDrugs = "drugs";
inline constexpr const char* kLabelPdds = "pdds";
inline constexpr const char* kLabelSingleDelivery = "single_delivery";
inline constexpr const char* kLabelUniqueCodes = "unique_codes";
inline constexpr const char* kLabelTotalRecords = "total_records";
inline constexpr const char* kLabelShortTreatments = "short_treatments";
inline constexpr const char* kLabelDateMin = "date_min";
inline constexpr const char* kLabelDateMax = "date_max";
inline constexpr const char* kLabelDateProj = "date_proj";
inline constexpr const char* kLabelDateDiff = "date_diff";
inline constexpr const char* kLabelGcicloStatus = "gciclo_status";
inline constexpr const char* kLabelShortTreatStatus = "short_treat_status";

// Every label key, in the order the dashboard reads top to bottom and left to
// right: the file labels, the seven statistics, the date span, the two
// setting status labels.
const std::vector<std::string>& dashboard_label_keys();

// The labels as the dashboard shows them when it is built, for the given
// current cycle length and short-treatment threshold.
DashboardLabels initial_labels(int gciclo = 28, int threshold = 4);

// "Trattamenti Brevi (<{threshold}): N/D": the short-treatment label before a
// computation, written with the threshold in force at the time.
std::string short_treatments_placeholder(int threshold);

}  // namespace orva::shell
