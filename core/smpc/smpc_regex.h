#pragma once
// Regular expressions of the SmPC reader, through PCRE2 with Unicode on (UTF and Unicode
// properties: \w, \d, \s and \b know accented and non-Latin letters, as the reader's rules
// expect) and with a match limit and a depth limit, so that no pattern on no text can run away.
//
// A Regex owns its compiled pattern; it may be used from several threads at once (every search
// takes its own match data). Subjects are UTF-8; positions are byte offsets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/common/pcre_regex.h"

namespace orva::smpc {

// A regular expression search stopped at its match or depth limit, or the subject is not UTF-8.
class RegexLimitError : public std::runtime_error {
public:
    explicit RegexLimitError(const std::string& what) : std::runtime_error(what) {}
};

class Regex {
public:
    enum Flags : std::uint32_t {
        kNone = 0,
        kCaseless = 1,   // ignore letter case
        kMultiline = 2,  // ^ and $ at every line break
    };

    // Compiles one of the reader's own patterns; throws std::logic_error when it does not compile.
    explicit Regex(std::string_view pattern, std::uint32_t flags = kNone);
    // Compiles a pattern typed by the user; nullopt when it is not a valid regular expression.
    static std::optional<Regex> try_compile(std::string_view pattern, std::uint32_t flags = kNone);

    struct Match {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // The first match at or after byte `start` of `subject` (lookbehind sees the bytes before
    // `start`). Throws RegexLimitError when a limit is hit.
    std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;
    bool found_in(std::string_view subject) const { return search(subject).has_value(); }
    // Every non-overlapping match replaced by `replacement` (taken literally), left to right; an
    // empty match moves on by one character. Throws RegexLimitError when a limit is hit.
    std::string replace_all(std::string_view subject, std::string_view replacement) const;

private:
    explicit Regex(common::PcreRegex regex) : m_regex(std::move(regex)) {}
    common::PcreRegex m_regex;
};

// Limits of every search: backtracking steps and nesting depth of one match attempt.
inline constexpr std::uint32_t kRegexMatchLimit = 5'000'000;
inline constexpr std::uint32_t kRegexDepthLimit = 10'000;

}  // namespace orva::smpc
