/*
 * Compares the query with each code in normalised form and returns the outcome as data, leaving
 * the highlight and the message box to the caller.
 */
#include "core/analyses/patient_search.h"

#include "core/reading/normalize.h"

namespace orva::analyses {

std::string search_key(std::string_view text) {
    return reading::to_lower_utf8(reading::trim_blanks(text));
}

PatientSearch search_patient(const std::vector<std::string>& codes, std::string_view raw_query,
                             bool has_order) {
    PatientSearch r;
    if (!has_order) return r;
    r.query = search_key(raw_query);
    // A query of blanks ends here too, so it clears and never matches a code made of blanks.
    if (r.query.empty()) {
        r.outcome = PatientSearch::Outcome::Cleared;
        return r;
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (search_key(codes[i]) == r.query) {
            r.outcome = PatientSearch::Outcome::Found;
            r.index = i;
            return r;
        }
    }
    r.outcome = PatientSearch::Outcome::NotFound;
    // The message quotes the normalised query: "P99 " is reported as 'p99'.
    r.message = "Codice '" + r.query + "' non trovato.";
    return r;
}

}  // namespace orva::analyses
