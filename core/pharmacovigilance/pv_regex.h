#pragma once
// Regular expressions of the pharmacovigilance tools, through PCRE2: UTF-8
// with Unicode properties (\d, \s, \w and \b follow Unicode), JIT-compiled
// when the platform allows, and bounded by a match limit and a depth limit so
// that a pathological pattern typed by the user ("(a+)+$") gives up instead
// of hanging the window. A search that hits a limit counts as no match.
//
// A Regex owns its compiled pattern and one match buffer: use one object
// from one thread at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/pcre_regex.h"

namespace orva::pv {

class Regex {
public:
    // The compiled pattern, or nullopt when `pattern` is not a valid
    // expression (then `error`, when given, receives PCRE2's message).
    static std::optional<Regex> compile(std::string_view pattern, std::string* error = nullptr);

    // `text` with every character that has a meaning in a pattern escaped,
    // so that the result matches `text` literally.
    static std::string escape(std::string_view text);

    struct Match {
        std::size_t begin = 0, end = 0;  // byte offsets of the whole match
        // Group 1, when the pattern has one and it took part in the match.
        std::optional<std::size_t> group1_begin, group1_end;
    };

    // The first match at or after byte `start` of `subject` (valid UTF-8,
    // `start` on a code point boundary); nullopt when there is none, when
    // a limit was hit or when the subject is not valid UTF-8.
    std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;

    // Whether `subject` holds a match anywhere.
    bool contains(std::string_view subject) const { return search(subject).has_value(); }

private:
    explicit Regex(common::PcreRegex regex) : m_regex(std::move(regex)), m_data(m_regex) {}
    common::PcreRegex m_regex;
    mutable common::PcreMatchData m_data;  // the one match buffer
};

// Limits of every search: steps of the matcher and depth of its backtracking.
inline constexpr unsigned kRegexMatchLimit = 1'000'000;
inline constexpr unsigned kRegexDepthLimit = 10'000;

}  // namespace orva::pv
