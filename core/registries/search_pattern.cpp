#include "registries/search_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/utf8.h"
#include "reading/normalize.h"

namespace orva::registries {
namespace {

// Characters that make a term a pattern rather than a plain text.
constexpr std::string_view kPatternCharacters = "\\^$.|?*+()[]{}";

}  // namespace

std::string search_term(std::string_view entry_text) {
    return to_lower_utf8(trim_blanks(entry_text));
}

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(text, i, cp);
        i += len == 0 ? 1 : len;
    }
    return n;
}

struct SearchPattern::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;
    pcre2_match_data* data = nullptr;

    ~Compiled() {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(jit_stack);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

SearchPattern::SearchPattern(std::string term) : m_term(std::move(term)) {
    if (m_term.find_first_of(kPatternCharacters) == std::string::npos) return;

    auto compiled = std::make_unique<Compiled>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_term.data()), m_term.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (!compiled->code) return;  // not a valid pattern: searched as plain text
    compiled->context = pcre2_match_context_create(nullptr);
    compiled->data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    if (!compiled->context || !compiled->data) return;
    pcre2_set_match_limit(compiled->context, kMatchLimit);
    pcre2_set_depth_limit(compiled->context, kDepthLimit);
    pcre2_set_heap_limit(compiled->context, kHeapLimitKiB);
    // The compiled form is much faster; its stack is bounded too, and running out of it is a limit.
    if (pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0) {
        compiled->jit_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (compiled->jit_stack) pcre2_jit_stack_assign(compiled->context, nullptr, compiled->jit_stack);
    }
    m_compiled = std::move(compiled);
    m_plain = false;
}

SearchPattern::~SearchPattern() = default;

SearchPattern::Result SearchPattern::find(std::string_view lower_text) const {
    if (m_plain) return lower_text.find(m_term) != std::string_view::npos ? Result::Match : Result::NoMatch;
    const int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(lower_text.data()),
                               lower_text.size(), 0, 0, m_compiled->data, m_compiled->context);
    if (rc >= 0) return Result::Match;
    if (rc == PCRE2_ERROR_NOMATCH) return Result::NoMatch;
    // PCRE2_ERROR_MATCHLIMIT, DEPTHLIMIT, HEAPLIMIT, JIT_STACKLIMIT, NOMEMORY and any other failure:
    // the match was not allowed to finish.
    return Result::Limit;
}

}  // namespace orva::registries
