// Wraps PCRE2 for UTF-8 text: compile bundles the code, its limits and an optional JIT stack, and
// search runs them and turns the raw return code into a Result. The match block is separate, so a
// caller can reuse one across searches. The JIT stack belongs to the compiled pattern, so when
// there is one, two threads must not search with that pattern at once.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/common/pcre_regex.h"

#include <pcre2.h>

#include <new>

namespace orva::common {

struct PcreRegex::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;

    // PCRE2's free functions accept null, so this also cleans up when compile stops halfway.
    ~Compiled() {
        pcre2_jit_stack_free(jit_stack);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

struct PcreMatchData::Impl {
    pcre2_match_data* data = nullptr;
    ~Impl() { pcre2_match_data_free(data); }
};

PcreMatchData::PcreMatchData(const PcreRegex& regex) : m_impl(std::make_unique<Impl>()) {
    // Sized from the pattern, so there is room for all its groups.
    m_impl->data = pcre2_match_data_create_from_pattern(regex.m_code->code, nullptr);
    if (!m_impl->data) throw std::bad_alloc();
}
PcreMatchData::~PcreMatchData() = default;
PcreMatchData::PcreMatchData(PcreMatchData&&) noexcept = default;
PcreMatchData& PcreMatchData::operator=(PcreMatchData&&) noexcept = default;

std::optional<PcreRegex> PcreRegex::compile(std::string_view pattern, const PcreOptions& options,
                                            std::string* error) {
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.match_invalid_utf) flags |= PCRE2_MATCH_INVALID_UTF;
    auto compiled = std::make_shared<Compiled>();
    int code = 0;
    PCRE2_SIZE offset = 0;
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &code,
                                   &offset, nullptr);
    if (!compiled->code) {
        if (error) *error = error_message(code);
        return std::nullopt;
    }
    compiled->context = pcre2_match_context_create(nullptr);
    if (!compiled->context) throw std::bad_alloc();
    pcre2_set_match_limit(compiled->context, options.match_limit);
    pcre2_set_depth_limit(compiled->context, options.depth_limit);
    // Zero keeps PCRE2's own default heap limit.
    if (options.heap_limit_kib != 0) pcre2_set_heap_limit(compiled->context, options.heap_limit_kib);
    // The JIT stack is bounded too: running out of it stops the search like any other limit.
    if (pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0 && options.jit_stack_max != 0) {
        // The stack starts at 32 KiB and may grow to jit_stack_max. If it cannot be created,
        // compile still succeeds and matching uses PCRE2's default JIT stack.
        compiled->jit_stack = pcre2_jit_stack_create(32 * 1024, options.jit_stack_max, nullptr);
        if (compiled->jit_stack) pcre2_jit_stack_assign(compiled->context, nullptr, compiled->jit_stack);
    }
    return PcreRegex(std::move(compiled));
}

PcreRegex::Result PcreRegex::search(std::string_view subject, std::size_t start) const {
    // Allocates a block on every call; loops should pass their own.
    PcreMatchData data(*this);
    return search(subject, start, data);
}

PcreRegex::Result PcreRegex::search(std::string_view subject, std::size_t start, PcreMatchData& data) const {
    pcre2_match_data* md = data.m_impl->data;
    // start is a byte offset, and the text before it stays visible to lookbehinds and anchors.
    const int rc = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               start, 0, md, m_code->context);
    Result r;
    if (rc == PCRE2_ERROR_NOMATCH) return r;
    // Reaching a limit or meeting invalid UTF lands here, kept apart from a plain no-match.
    if (rc < 0) {
        r.outcome = Result::Outcome::Failed;
        r.error = rc;
        return r;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    r.outcome = Result::Outcome::Match;
    r.begin = ov[0];
    r.end = ov[1];
    // rc is the highest group set plus one. On "b", "(a)?b" gives rc 1, while "(a)?(b)" gives 3
    // with group 1 unset, so both tests are needed.
    if (rc > 1 && ov[2] != PCRE2_UNSET) {
        r.group1_begin = ov[2];
        r.group1_end = ov[3];
    }
    return r;
}

std::string PcreRegex::error_message(int code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(code, buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
}

}  // namespace orva::common
