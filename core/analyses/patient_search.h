#pragma once
// The patient search of the chart tools: the query and the codes compared
// trimmed and lower-cased, the first exact match in chart order wins.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::analyses {

struct PatientSearch {
    enum class Outcome {
        Nothing,   // no patient order yet: nothing happens
        Cleared,   // empty query: the highlight is cleared
        Found,     // `index` is the highlighted patient
        NotFound,  // the highlight is cleared and `message` shown in the box "Ricerca"
    };
    Outcome outcome = Outcome::Nothing;
    std::optional<std::size_t> index;  // the new highlight
    std::string query;                 // trimmed, lower-cased
    std::string message;               // NotFound: "Codice '{query}' non trovato."
};

inline constexpr const char* kSearchTitle = "Ricerca";

// `codes` is the patient order (its text forms); `has_order` false when no
// file is loaded.
PatientSearch search_patient(const std::vector<std::string>& codes, std::string_view raw_query,
                             bool has_order = true);

// The form in which codes and queries are compared.
std::string search_key(std::string_view text);

}  // namespace orva::analyses
