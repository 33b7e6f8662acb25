#include "pharmacovigilance/pv_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace orva::pv {

struct Regex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;

    ~Impl() {
        if (data) pcre2_match_data_free(data);
        if (context) pcre2_match_context_free(context);
        if (code) pcre2_code_free(code);
    }
};

Regex::Regex(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<Regex> Regex::compile(std::string_view pattern, std::string* error) {
    auto impl = std::make_unique<Impl>();
    int code = 0;
    PCRE2_SIZE offset = 0;
    impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               PCRE2_UTF | PCRE2_UCP, &code, &offset, nullptr);
    if (!impl->code) {
        if (error) {
            PCRE2_UCHAR buf[256];
            pcre2_get_error_message(code, buf, sizeof buf);
            *error = reinterpret_cast<const char*>(buf);
        }
        return std::nullopt;
    }
    // Without JIT (not available everywhere) the interpreter runs the same
    // pattern, only slower.
    pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
    impl->context = pcre2_match_context_create(nullptr);
    impl->data = pcre2_match_data_create_from_pattern(impl->code, nullptr);
    if (!impl->context || !impl->data) return std::nullopt;
    pcre2_set_match_limit(impl->context, kRegexMatchLimit);
    pcre2_set_depth_limit(impl->context, kRegexDepthLimit);
    return Regex(std::move(impl));
}

std::string Regex::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Only ASCII punctuation has a meaning in a pattern; letters, digits
        // and every byte of a multi-byte character stand for themselves.
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (u < 0x80 && !alnum && u > ' ') out.push_back('\\');
        if (u == 0) {
            out += "\\x{0}";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
    if (start > subject.size()) return std::nullopt;
    const int rc = pcre2_match(m_impl->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                               m_impl->data, m_impl->context);
    if (rc < 0) return std::nullopt;  // no match, a limit, or invalid UTF-8
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_impl->data);
    Match m;
    m.begin = ov[0];
    m.end = ov[1];
    if (rc > 1 && ov[2] != PCRE2_UNSET) {
        m.group1_begin = ov[2];
        m.group1_end = ov[3];
    }
    return m;
}

}  // namespace orva::pv
