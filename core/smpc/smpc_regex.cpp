#define PCRE2_CODE_UNIT_WIDTH 8
#include "smpc/smpc_regex.h"

#include <pcre2.h>

namespace orva::smpc {

struct Regex::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Compiled() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

namespace {

std::shared_ptr<const Regex::Compiled> compile(std::string_view pattern, std::uint32_t flags) {
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (flags & Regex::kCaseless) options |= PCRE2_CASELESS;
    if (flags & Regex::kMultiline) options |= PCRE2_MULTILINE;
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &err,
                                     &offset, nullptr);
    if (!code) return nullptr;
    auto compiled = std::make_shared<Regex::Compiled>();
    compiled->code = code;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // an interpreter fallback when JIT is unavailable
    compiled->context = pcre2_match_context_create(nullptr);
    if (!compiled->context) throw std::bad_alloc();
    pcre2_set_match_limit(compiled->context, kRegexMatchLimit);
    pcre2_set_depth_limit(compiled->context, kRegexDepthLimit);
    return compiled;
}

}  // namespace

Regex::Regex(std::string_view pattern, std::uint32_t flags) : m_code(compile(pattern, flags)) {
    if (!m_code) throw std::logic_error("regular expression does not compile: " + std::string(pattern));
}

std::optional<Regex> Regex::try_compile(std::string_view pattern, std::uint32_t flags) {
    Regex r;
    r.m_code = compile(pattern, flags);
    if (!r.m_code) return std::nullopt;
    return r;
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(m_code->code, nullptr), &pcre2_match_data_free);
    if (!md) throw std::bad_alloc();
    const int rc = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                               md.get(), m_code->context);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(rc, buffer, sizeof buffer);
        throw RegexLimitError(reinterpret_cast<const char*>(buffer));
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    return Match{ov[0], ov[1]};
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
    std::string out;
    out.reserve(subject.size());
    std::size_t copied = 0, at = 0;
    while (at <= subject.size()) {
        const auto m = search(subject, at);
        if (!m) break;
        out.append(subject.substr(copied, m->begin - copied));
        out.append(replacement);
        copied = m->end;
        if (m->end > m->begin) {
            at = m->end;
            continue;
        }
        // An empty match: keep the next character and look again after it.
        if (m->end >= subject.size()) break;
        std::size_t next = m->end + 1;
        while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
        out.append(subject.substr(m->end, next - m->end));
        copied = at = next;
    }
    if (copied < subject.size()) out.append(subject.substr(copied));
    return out;
}

}  // namespace orva::smpc
