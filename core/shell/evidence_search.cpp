/*
 * Builds the address of a web search from a drug name. evidence_search_url asks evidence_query for
 * the search words, passes them through percent_encode and appends the result to the engine's
 * address. Everything is string work: nothing is opened or sent here.
 */
#include "core/shell/evidence_search.h"

namespace orva::shell {

std::string evidence_query(std::string_view drug_name) {
    std::string q(drug_name);
    // The raw string keeps the quotes that make the phrases exact, and its leading blank separates
    // them from the name. The name is neither trimmed nor checked for being empty.
    q += R"( and TTD or "time to discontinuation" or persistence or "drug survival")";
    return q;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three output bytes for each input byte is the worst case, so the string does not grow again
    // in the loop.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative; without this conversion the shift
        // below would give a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '_' || c == '.' || c == '-' || c == '~' || c == '/';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low half: "à" is the UTF-8 bytes C3 A0 and becomes "%C3%A0".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// The loop strips all trailing slashes, and its test for an empty view keeps back() from being
// called on one. The engine is copied as given; only the query is encoded.
std::string evidence_search_url(std::string_view engine, std::string_view drug_name) {
    while (!engine.empty() && engine.back() == '/') engine.remove_suffix(1);
    std::string url(engine);
    url += "/search?q=";
    url += percent_encode(evidence_query(drug_name));
    return url;
}

}  // namespace orva::shell
