#include "core/registries/search_pattern.h"

#include "core/common/utf8.h"
#include "core/reading/normalize.h"

namespace orva::registries {
namespace {

// Characters that make a term a pattern rather than a plain text.
constexpr std::string_view kPatternCharacters = "\\^$.|?*+()[]{}";

}  // namespace

std::string search_term(std::string_view entry_text) {
    return reading::to_lower_utf8(reading::trim_blanks(entry_text));
}

SearchPattern::SearchPattern(std::string term) : m_term(std::move(term)) {
    if (m_term.find_first_of(kPatternCharacters) == std::string::npos) return;

    common::PcreOptions options;
    options.match_limit = kMatchLimit;
    options.depth_limit = kDepthLimit;
    options.heap_limit_kib = kHeapLimitKiB;
    options.jit_stack_max = 1024 * 1024;
    options.match_invalid_utf = true;
    m_regex = common::PcreRegex::compile(m_term, options);
    if (!m_regex) return;  // not a valid pattern: searched as plain text
    m_data.emplace(*m_regex);
    m_plain = false;
}

SearchPattern::~SearchPattern() = default;

SearchPattern::Result SearchPattern::find(std::string_view lower_text) const {
    if (m_plain) return lower_text.find(m_term) != std::string_view::npos ? Result::Match : Result::NoMatch;
    switch (m_regex->search(lower_text, 0, *m_data).outcome) {
        case common::PcreRegex::Result::Outcome::Match:
            return Result::Match;
        case common::PcreRegex::Result::Outcome::NoMatch:
            return Result::NoMatch;
        case common::PcreRegex::Result::Outcome::Failed:
            break;
    }
    // The match, depth, heap or JIT stack limit, no memory, any other failure: the match was not
    // allowed to finish.
    return Result::Limit;
}

}  // namespace orva::registries
