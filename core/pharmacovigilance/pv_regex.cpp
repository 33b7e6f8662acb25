#include "core/pharmacovigilance/pv_regex.h"

namespace orva::pv {

std::optional<Regex> Regex::compile(std::string_view pattern, std::string* error) {
    common::PcreOptions options;
    options.match_limit = kRegexMatchLimit;
    options.depth_limit = kRegexDepthLimit;
    auto compiled = common::PcreRegex::compile(pattern, options, error);
    if (!compiled) return std::nullopt;
    return Regex(std::move(*compiled));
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
    const common::PcreRegex::Result r = m_regex.search(subject, start, m_data);
    if (!r.matched()) return std::nullopt;  // no match, a limit, or invalid UTF-8
    return Match{r.begin, r.end, r.group1_begin, r.group1_end};
}

}  // namespace orva::pv
