/*
 * Wraps compiled PCRE2 patterns for searching and replacing in UTF-8 text. Both public ways of
 * building a Regex go through one helper, so the same limits hold for a fixed pattern and a typed
 * one. Replacing is a loop over the same search, whose exceptions it lets through.
 */
#include "core/smpc/smpc_regex.h"

namespace orva::smpc {

namespace {

std::optional<common::PcreRegex> compile(std::string_view pattern, std::uint32_t flags) {
    common::PcreOptions options;
    options.match_limit = kRegexMatchLimit;
    options.depth_limit = kRegexDepthLimit;
    options.caseless = (flags & Regex::kCaseless) != 0;
    options.multiline = (flags & Regex::kMultiline) != 0;
    return common::PcreRegex::compile(pattern, options);
}

}  // namespace

Regex::Regex(std::string_view pattern, std::uint32_t flags)
    : m_regex([&] {
          auto compiled = compile(pattern, flags);
          if (!compiled)
              throw std::logic_error("regular expression does not compile: " + std::string(pattern));
          return std::move(*compiled);
      }()) {}

std::optional<Regex> Regex::try_compile(std::string_view pattern, std::uint32_t flags) {
    auto compiled = compile(pattern, flags);
    if (!compiled) return std::nullopt;
    return Regex(std::move(*compiled));
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
    const common::PcreRegex::Result r = m_regex.search(subject, start);
    if (r.outcome == common::PcreRegex::Result::Outcome::NoMatch) return std::nullopt;
    // A limit, a subject that is not UTF-8: the reader's rules cannot be applied to this text.
    if (r.outcome == common::PcreRegex::Result::Outcome::Failed)
        throw RegexLimitError(common::PcreRegex::error_message(r.error));
    return Match{r.begin, r.end};
}

// `copied` is the end of the text already dealt with, `at` where the next search starts. Replacing
// x* by - in "axb" gives "-a--b-": empty at 0, x at 1, empty at 2 and again at the end, which is
// why the loop still runs when `at` equals the size.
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
        // UTF-8 continuation bytes have the form 10xxxxxx, so the step covers a whole character,
        // two bytes for è. Stopping sooner would start the next search inside a character.
        std::size_t next = m->end + 1;
        while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
        out.append(subject.substr(m->end, next - m->end));
        copied = at = next;
    }
    if (copied < subject.size()) out.append(subject.substr(copied));
    return out;
}

}  // namespace orva::smpc
