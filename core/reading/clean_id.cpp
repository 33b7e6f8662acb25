/*
 * Reduces a cell to the one text under which equal identifiers meet: the number 12, the text
 * "12.0" and the text " 12 " all become "12". clean_id chooses by cell kind; texts go through
 * clean_text, which asks parse_decimal_text for a number and whole_part_text for its digits, and
 * falls back to the trimmed text when either gives nothing. The compiled number pattern is built
 * by the first parse and kept for later ones.
 */
#include "core/reading/clean_id.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/common/decimal_text.h"
#include "core/common/match_block_pool.h"
#include "core/reading/normalize.h"

namespace orva::reading {
namespace {

// Digits with single underscores between them; the whole text after
// trimming.
constexpr const char* kDecimalPattern =
    R"([+-]?(?:(?:\d(?:_?\d)*)(?:\.(?:\d(?:_?\d)*)?)?|\.\d(?:_?\d)*)(?:[eE][+-]?\d(?:_?\d)*)?)"
    R"(|[+-]?(?:inf|infinity|nan))";

class DecimalPattern {
public:
    DecimalPattern() {
        int err = 0;
        PCRE2_SIZE off = 0;
        // Both anchors make the pattern cover the whole text, so "12 mg" is no number instead of
        // reading as 12.
        m_code =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kDecimalPattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED, &err, &off, nullptr);
        if (!m_code) throw std::logic_error("clean_id: pattern does not compile");
        pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    }
    ~DecimalPattern() { pcre2_code_free(m_code); }
    DecimalPattern(const DecimalPattern&) = delete;
    DecimalPattern& operator=(const DecimalPattern&) = delete;

    bool matches(std::string_view s) const {
        const common::MatchBlockPool::Lease md(m_blocks);
        // A negative result is either no match or an error such as malformed UTF-8; both count as
        // no number.
        return pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md.get(),
                           nullptr) >= 0;
    }

private:
    pcre2_code* m_code = nullptr;
    mutable common::MatchBlockPool m_blocks{1};
};

// Lower-case ASCII copy, for the inf/nan spellings.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Leading zeros go with the number form, so "007" and "7" share the ID "7", while "A07" stays as
// written.
std::string clean_text(std::string_view text) {
    const std::string_view t = trim_blanks(text);
    if (const auto d = parse_decimal_text(t)) {
        if (auto whole = whole_part_text(*d)) return *whole;
    }
    return std::string(t);
}

}  // namespace

std::optional<double> parse_decimal_text(std::string_view text) {
    static const DecimalPattern pattern;
    const std::string_view t = trim_blanks(text);
    // A text over 4096 bytes is not tried as a number, so clean_text keeps even a long run of
    // digits unchanged.
    if (t.empty() || t.size() > 4096 || !pattern.matches(t)) return std::nullopt;
    std::string digits;
    digits.reserve(t.size());
    for (char c : t)
        if (c != '_') digits.push_back(c);
    const std::string lower = ascii_lower(digits);
    const bool negative = !lower.empty() && lower[0] == '-';
    const std::string body =
        (!lower.empty() && (lower[0] == '-' || lower[0] == '+')) ? lower.substr(1) : lower;
    if (body == "nan") return std::nan("");
    if (body == "inf" || body == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
    // Read the same whatever the user's locale; like strtod, a value too large comes back as
    // +-HUGE_VAL and one too small as (signed) zero. A digit of another script the pattern let
    // through reads as 0.
    const auto scanned = common::scan_decimal(digits);
    return scanned ? scanned->value : 0.0;
}

std::optional<std::string> whole_part_text(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double whole = std::trunc(v);
    // -0.5 truncates to -0.0, which compares equal to 0, so "-0" cannot come out.
    if (whole == 0) return std::string("0");
    const bool negative = whole < 0;
    const double mag = std::fabs(whole);
    std::string out;
    if (mag < 9.0e18) {
        out = std::to_string(static_cast<std::uint64_t>(mag));
    } else {
        // mag = mantissa * 2^exp exactly, with a 53-bit mantissa: multiply
        // out in base 1e9 limbs (least significant first).
        int exp = 0;
        const double frac = std::frexp(mag, &exp);  // mag = frac * 2^exp, frac in [0.5, 1)
        // Scaling by 2^53 leaves no fraction, because a double has 53 significant bits. For 1e20
        // the mantissa is 6103515625000000 and exp ends at 14, so 14 doublings rebuild the value.
        // As mag is at least 9.0e18, exp is still positive after the subtraction and no halving is
        // needed.
        auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 53));
        exp -= 53;
        std::vector<std::uint32_t> limbs;
        while (mantissa) {
            limbs.push_back(static_cast<std::uint32_t>(mantissa % 1'000'000'000u));
            mantissa /= 1'000'000'000u;
        }
        for (; exp > 0; --exp) {
            std::uint32_t carry = 0;
            for (auto& limb : limbs) {
                // At most 2 * 999999999 + 1, so the carry is 0 or 1 and a doubling adds at most
                // one limb.
                const std::uint64_t x = static_cast<std::uint64_t>(limb) * 2 + carry;
                limb = static_cast<std::uint32_t>(x % 1'000'000'000u);
                carry = static_cast<std::uint32_t>(x / 1'000'000'000u);
            }
            if (carry) limbs.push_back(carry);
        }
        out = std::to_string(limbs.back());
        // A limb below the top one stands for nine digits, so its leading zeros must be written:
        // 1e20 ends as limbs 0, 0, 100 and prints 100 and then eighteen zeros.
        for (std::size_t i = limbs.size() - 1; i-- > 0;) {
            std::string part = std::to_string(limbs[i]);
            out.append(9 - part.size(), '0');
            out += part;
        }
    }
    return negative ? "-" + out : out;
}

std::string clean_id(const Value& v) {
    switch (v.type) {
        case CellType::Empty:
            return {};
        case CellType::Number: {
            if (auto whole = whole_part_text(v.number)) return *whole;
            return value_text(v);  // a stored inf/NaN: keep its text form
        }
        case CellType::Bool:
            return v.truth ? "1" : "0";
        case CellType::Text:
            return clean_text(v.text);
        case CellType::DateTime:
        case CellType::Time:
            return std::string(trim_blanks(value_text(v)));
    }
    return {};
}

std::string clean_id_cell(const Table& table, std::size_t row, std::size_t col) {
    // Text takes the same clean_text step as in clean_id, so both functions agree; other kinds are
    // fetched as a Value.
    if (table.type(row, col) == CellType::Text) return clean_text(table.text(row, col));
    return clean_id(table.value(row, col));
}

}  // namespace orva::reading
