#pragma once
// The dashboard's evidence search ("🔍 Cerca Evidenze"): a web search for published evidence on how
// long patients stay on a drug.

#include <string>
#include <string_view>

namespace orva::shell {

// The engine used when no other is configured.
inline constexpr std::string_view kDefaultSearchEngine = "https://www.google.com";

// The query: the name as typed, then the fixed words joined by single blanks:
//   {name} and TTD or "time to discontinuation" or persistence or "drug survival"
std::string evidence_query(std::string_view drug_name);

// Percent-encoding for a URL component: every byte other than ASCII letters, digits, '_', '.',
// '-', '~' and '/' becomes %XX (upper-case hex) of its UTF-8 bytes; a blank becomes %20.
std::string percent_encode(std::string_view text);

// "{engine}/search?q={encoded query}". A trailing '/' of `engine` is not doubled.
std::string evidence_search_url(std::string_view engine, std::string_view drug_name);

}  // namespace orva::shell
