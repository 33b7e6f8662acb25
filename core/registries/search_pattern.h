#pragma once
// The global search term of the registry browsers.
//
// The term is the search entry's text lower-cased and trimmed; it is read as a regular expression
// (PCRE2, UTF and Unicode properties on) and looked for in the lower-case text of each cell. A term
// without pattern characters is a plain substring search. A term that does not compile (an
// unbalanced bracket, an invalid escape, invalid UTF-8) is looked for as plain text. A match that
// runs into the match, depth or heap limits stops with Limit instead of running on, so a
// pathological pattern cannot hold the window: the caller then treats the term as matching nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/pcre_regex.h"

namespace orva::registries {

// The term a search entry's text stands for: lower-cased (Unicode) and trimmed of blanks.
std::string search_term(std::string_view entry_text);

class SearchPattern {
public:
    enum class Result { Match, NoMatch, Limit };

    // Limits of one match: backtracking steps, nesting depth and heap (KiB). Small enough that a
    // catastrophic pattern gives up within milliseconds, ample for any ordinary search.
    static constexpr std::uint32_t kMatchLimit = 1'000'000;
    static constexpr std::uint32_t kDepthLimit = 100'000;
    static constexpr std::uint32_t kHeapLimitKiB = 65'536;

    // `term` as search_term gives it.
    explicit SearchPattern(std::string term);
    ~SearchPattern();
    SearchPattern(const SearchPattern&) = delete;
    SearchPattern& operator=(const SearchPattern&) = delete;

    // Whether `lower_text` contains a match. Not thread-safe (one match data per pattern).
    Result find(std::string_view lower_text) const;

    // Whether the term is searched as plain text (no pattern characters, or not a valid pattern).
    bool is_plain() const { return m_plain; }
    const std::string& term() const { return m_term; }

private:
    std::string m_term;
    bool m_plain = true;
    std::optional<common::PcreRegex> m_regex;
    mutable std::optional<common::PcreMatchData> m_data;  // the one match buffer
};

}  // namespace orva::registries
