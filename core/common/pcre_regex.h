#pragma once
// Every regular expression of the suite, through PCRE2: UTF-8 with Unicode properties (\w, \d, \s
// and \b know accented and non-Latin letters), JIT-compiled where the platform allows (otherwise
// the interpreter runs the same pattern, only slower), and bounded by the limits each caller
// chooses, so that no pattern on no text can run away. What a pattern that does not compile or a
// search stopped at a limit means is the caller's rule, not this wrapper's.
//
// A PcreRegex shares its compiled pattern between copies and never changes it. A search that
// takes no PcreMatchData allocates its own, so one PcreRegex may serve several threads at once; a
// caller that searches many subjects from one thread keeps one PcreMatchData for the pattern and
// passes it to every search. Subjects are UTF-8; positions are byte offsets.
// Out of memory throws std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orva::common {

struct PcreOptions {
    // Backtracking steps and nesting depth of one match attempt; each caller names its own.
    std::uint32_t match_limit = 0;
    std::uint32_t depth_limit = 0;
    std::uint32_t heap_limit_kib = 0;  // 0: PCRE2's default
    // Largest JIT stack in bytes, grown from 32 KiB; 0: PCRE2's default stack.
    std::size_t jit_stack_max = 0;
    bool caseless = false;   // ignore letter case
    bool multiline = false;  // ^ and $ at every line break
    bool match_invalid_utf =
        false;  // invalid UTF-8 in a subject never matches, instead of failing the search
};

class PcreRegex;

// The match buffer of one thread's searches with one pattern.
class PcreMatchData {
public:
    explicit PcreMatchData(const PcreRegex& regex);
    ~PcreMatchData();
    PcreMatchData(PcreMatchData&&) noexcept;
    PcreMatchData& operator=(PcreMatchData&&) noexcept;

private:
    friend class PcreRegex;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class PcreRegex {
public:
    // The compiled pattern, or nullopt when `pattern` does not compile (then `error`, when given,
    // receives PCRE2's message).
    static std::optional<PcreRegex> compile(std::string_view pattern, const PcreOptions& options,
                                            std::string* error = nullptr);

    struct Result {
        enum class Outcome { Match, NoMatch, Failed };
        Outcome outcome = Outcome::NoMatch;
        std::size_t begin = 0, end = 0;  // Match: the whole match
        // Match: group 1, when the pattern has one and it took part in the match.
        std::optional<std::size_t> group1_begin, group1_end;
        // Failed: PCRE2's error code (a limit hit, invalid UTF-8, an offset past the end, ...).
        int error = 0;

        bool matched() const { return outcome == Outcome::Match; }
    };

    // The first match at or after byte `start` of `subject` (lookbehind sees the bytes before
    // `start`).
    Result search(std::string_view subject, std::size_t start = 0) const;
    Result search(std::string_view subject, std::size_t start, PcreMatchData& data) const;

    // PCRE2's message for an error code of Result::error.
    static std::string error_message(int code);

    struct Compiled;

private:
    friend class PcreMatchData;
    explicit PcreRegex(std::shared_ptr<const Compiled> code) : m_code(std::move(code)) {}
    std::shared_ptr<const Compiled> m_code;
};

}  // namespace orva::common
