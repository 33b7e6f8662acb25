/*
 * Turns column headers into look-up names and supplies the UTF-8 case, blank and whole-number
 * helpers around that. Case changes in both directions go through one code point walker, which
 * differs only in the mapping it is given and in what it does with invalid bytes. A header is
 * lower-cased and repaired first, then its runs of other characters become underscores, then its
 * ends are trimmed; the middle step relies on the first for valid UTF-8. The only state kept
 * between calls is the compiled pattern.
 */
#include "core/reading/normalize.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/common/utf8.h"
#include "core/reading/unicode_case_table.h"

namespace orva::reading {
namespace {

// Case mapping follows Unicode's simple mappings from a table of our own, so that it never
// depends on the user's environment or on the system's C library.
char32_t map_case(char32_t cp, const unicode_case::CaseRun* begin, const unicode_case::CaseRun* end) {
    // The runs must be sorted by their first code point and must not overlap: the search finds the
    // first run starting after cp, so the one before it is the only run that can hold cp.
    const auto* it = std::upper_bound(begin, end, cp,
                                      [](char32_t c, const unicode_case::CaseRun& r) { return c < r.first; });
    if (it == begin) return cp;
    --it;
    // A stride above 1 covers alternating letters: in a run starting at 0x100 with stride 2, 0x102
    // is mapped and 0x101 comes back unchanged.
    if (cp > it->last || (cp - it->first) % it->stride != 0) return cp;
    // The sum is signed because a delta can lower the code point, as from U+00E0 to U+00C0 when
    // upper-casing.
    return static_cast<char32_t>(static_cast<std::int64_t>(cp) + it->delta);
}

// Decodes, maps and re-encodes one code point at a time. The result can differ in length from the
// input, so the reserve is only a starting size and offsets into s do not carry over.
template <typename Map>
std::string map_utf8(std::string_view s, Map map, bool replace_invalid) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(s, i, cp);
        if (len == 0) {
            if (replace_invalid)
                common::encode_utf8(0xFFFD, out);
            else
                out.push_back(s[i]);
            // Skipping a single byte lets decoding pick up again at the next valid sequence, so
            // each undecodable byte is kept or replaced separately.
            ++i;
            continue;
        }
        common::encode_utf8(map(cp), out);
        i += len;
    }
    return out;
}

char32_t lower_cp(char32_t cp) {
    // ASCII is settled without the table search: 'A' (65) becomes 97.
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return map_case(cp, std::begin(unicode_case::kToLower), std::end(unicode_case::kToLower));
}

char32_t upper_cp(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    return map_case(cp, std::begin(unicode_case::kToUpper), std::end(unicode_case::kToUpper));
}

// Runs of characters that are neither letters nor digits (underscores
// included, so "_ _" and "__" collapse the same way) become one "_".
class NonWordPattern {
public:
    NonWordPattern() {
        int err = 0;
        PCRE2_SIZE off = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"([^\p{L}\p{N}]+)"), PCRE2_ZERO_TERMINATED,
                               PCRE2_UTF | PCRE2_UCP, &err, &off, nullptr);
        if (!m_code) throw std::logic_error("normalize: pattern does not compile");
        // The result can be ignored: without JIT code pcre2_match falls back to its interpreter
        // and finds the same matches.
        pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    }
    ~NonWordPattern() { pcre2_code_free(m_code); }
    NonWordPattern(const NonWordPattern&) = delete;
    NonWordPattern& operator=(const NonWordPattern&) = delete;

    // Copies the text between matches and writes one underscore per match. For "dose (mg)" the
    // match at 4 to 6 gives "dose_", the one at 8 to 9 gives "mg_", and the result is "dose_mg_";
    // the caller trims the end.
    std::string replace(const std::string& subject) const {
        // Match data belongs to the call, so concurrent calls share nothing but the compiled code,
        // which matching does not modify.
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
            pcre2_match_data_create_from_pattern(m_code, nullptr), &pcre2_match_data_free);
        std::string out;
        PCRE2_SIZE start = 0;
        const auto* subj = reinterpret_cast<PCRE2_SPTR>(subject.data());
        while (start <= subject.size()) {
            const int rc = pcre2_match(m_code, subj, subject.size(), start, 0, md.get(), nullptr);
            // Negative covers both no match and an error, such as a subject that is not valid
            // UTF-8; the rest is then copied unchanged below.
            if (rc < 0) break;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
            out.append(subject, start, ov[0] - start);
            out.push_back('_');
            start = ov[1];
            if (ov[1] == ov[0]) break;  // cannot happen with "+", kept as a guard
        }
        if (start < subject.size()) out.append(subject, start, std::string::npos);
        return out;
    }

private:
    pcre2_code* m_code = nullptr;
};

}  // namespace

bool is_unicode_blank(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // U+2000 to U+200A are the fixed-width spaces; the zero-width space U+200B lies just
            // outside and is not a blank.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string to_lower_utf8(std::string_view s) {
    return map_utf8(s, lower_cp, false);
}
std::string to_upper_utf8(std::string_view s) {
    return map_utf8(s, upper_cp, false);
}

// Trims by narrowing two offsets, without copying: the result points into s and lives no longer
// than its bytes.
std::string_view trim_blanks(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(s, b, cp);
        if (len == 0 || !is_unicode_blank(cp)) break;
        b += len;
    }
    std::size_t e = s.size();
    while (e > b) {
        // Step back to the start of the last code point.
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && e - start < 4) --start;
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(s, start, cp);
        // The decoded character must end exactly at e; otherwise the tail holds stray bytes, which
        // count as content and stop the trimming. A final no-break space (C2 A0) is reached by
        // stepping back from A0 to C2, decodes to length 2 and is removed.
        if (len == 0 || start + len != e || !is_unicode_blank(cp)) break;
        e = start;
    }
    return s.substr(b, e - b);
}

std::optional<WholeNumberText> parse_whole_number_text(std::string_view text) {
    std::string_view t = trim_blanks(text);
    WholeNumberText out;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        out.negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Reached after the sign is removed, so a lone "+", a second sign and "- 5" are all refused.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const std::size_t nonzero = t.find_first_not_of('0');
    // "+007" gives "7", while "-0" leaves digits empty with negative set. The digits are a view
    // into text, and their count is not limited, so a caller converting them must check the range.
    if (nonzero != std::string_view::npos) out.digits = t.substr(nonzero);
    return out;
}

std::string normalize_column_name(std::string_view name) {
    // Compiled once, on the first call; initialisation of a local static is thread-safe.
    static const NonWordPattern pattern;
    // Invalid bytes become U+FFFD, a symbol, so the pattern (which needs
    // valid UTF-8) sees them as non-letters.
    const std::string lowered = map_utf8(name, lower_cp, true);
    std::string out = pattern.replace(lowered);
    // A header without letters or digits, such as "---", is a single "_" by now and ends up as an
    // empty name.
    std::size_t b = 0, e = out.size();
    while (b < e && out[b] == '_') ++b;
    while (e > b && out[e - 1] == '_') --e;
    return out.substr(b, e - b);
}

Table& normalize_columns(Table& table) {
    for (std::size_t c = 0; c < table.column_count(); ++c)
        table.rename_column(c, normalize_column_name(table.column(c).name()));
    return table;
}

}  // namespace orva::reading
