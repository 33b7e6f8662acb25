/*
 * Supplies the dashboard's label keys, their starting texts and colours, and the printable names
 * of the colour roles. dashboard_label_keys and initial_labels cover the same fifteen keys, so a
 * new label has to be added to both. No dashboard state is held here: the label map is built for
 * each caller, who then owns and changes it.
 */
#include "core/shell/dashboard_state.h"

namespace orva::shell {

std::string_view colour_role_name(ColourRole role) {
    switch (role) {
        case ColourRole::Default:
            return "default";
        case ColourRole::Primary:
            return "primary";
        case ColourRole::Secondary:
            return "secondary";
        case ColourRole::Success:
            return "success";
        case ColourRole::Info:
            return "info";
        case ColourRole::Warning:
            return "warning";
        case ColourRole::Danger:
            return "danger";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default case, so a compiler can warn when a new role is left out.
    return "default";
}

const std::vector<std::string>& dashboard_label_keys() {
    // Kept as a separate list because DashboardLabels is a std::map and iterates in alphabetical
    // order, where "dashboard_file" would come before "loaded_file". Built on the first call; the
    // returned reference stays valid until the program ends.
    static const std::vector<std::string> keys = {
        kLabelLoadedFile,  kLabelDashboardFile, kLabelHospitals,
        kLabelDrugs,       kLabelPdds,          kLabelSingleDelivery,
        kLabelUniqueCodes, kLabelTotalRecords,  kLabelShortTreatments,
        kLabelDateMin,     kLabelDateMax,       kLabelDateProj,
        kLabelDateDiff,    kLabelGcicloStatus,  kLabelShortTreatStatus,
    };
    return keys;
}

// A threshold of 4 gives "Trattamenti Brevi (<4): N/D". initial_labels uses this too, so the
// starting text and a later placeholder have the same form.
std::string short_treatments_placeholder(int threshold) {
    return "Trattamenti Brevi (<" + std::to_string(threshold) + "): N/D";
}

// The two settings are shown as accepted without being checked, so the caller must pass positive
// values. The texts match those of update_global_gciclo and update_short_treatments: 28 gives "OK
// (28 gg)" and 4 gives "OK (4)".
DashboardLabels initial_labels(int gciclo, int threshold) {
    return {
        {kLabelLoadedFile, {"Nessun file selezionato", ColourRole::Danger}},
        {kLabelGcicloStatus, {"OK (" + std::to_string(gciclo) + " gg)", ColourRole::Success}},
        {kLabelShortTreatStatus, {"OK (" + std::to_string(threshold) + ")", ColourRole::Success}},
        {kLabelDateMin, {"Min dminT: N/D", ColourRole::Info}},
        {kLabelDateMax, {"Max dmaxT: N/D", ColourRole::Info}},
        {kLabelDateProj, {"Max + GCiclo: N/D", ColourRole::Success}},
        {kLabelDateDiff, {"Diff: N/D", ColourRole::Warning}},
        {kLabelDashboardFile, {"Nessun file caricato", ColourRole::Default}},
        {kLabelHospitals, {"Hospital: N/D", ColourRole::Default}},
        {kLabelDrugs, {"Drug ID: N/D", ColourRole::Default}},
        {kLabelPdds, {"PDD: N/D", ColourRole::Default}},
        {kLabelSingleDelivery, {"Single Delivery (yes): N/D", ColourRole::Default}},
        {kLabelUniqueCodes, {"Trattamenti Unici (Code): N/D", ColourRole::Default}},
        {kLabelTotalRecords, {"Record Totali: N/D", ColourRole::Default}},
        {kLabelShortTreatments, {short_treatments_placeholder(threshold), ColourRole::Default}},
    };
}

}  // namespace orva::shell
