#include "reading/clean_id.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/match_block_pool.h"
#include "reading/normalize.h"

namespace orva {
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
        const MatchBlockPool::Lease md(m_blocks);
        return pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md.get(),
                           nullptr) >= 0;
    }

private:
    pcre2_code* m_code = nullptr;
    mutable MatchBlockPool m_blocks{1};
};

// Lower-case ASCII copy, for the inf/nan spellings.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The value of a decimal text the pattern accepted (underscores removed), read the same way
// whatever the user's locale: a decimal comma never changes the rule. Like strtod, a value too
// large comes back as +-HUGE_VAL and one too small as (signed) zero.
double c_strtod(const std::string& s) {
    std::string_view t(s);
    const bool negative = !t.empty() && t.front() == '-';
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Which way it fell out of range: where the first significant digit stands, moved by the
        // exponent. Out of range happens only hundreds of powers of ten away from 1, so the order of
        // magnitude is enough.
        long long magnitude = 0;  // digits before the point, or minus the zeros after it
        std::size_t i = 0;
        while (i < t.size() && t[i] == '0') ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++magnitude;
        if (magnitude == 0 && i < t.size() && t[i] == '.') {
            for (++i; i < t.size() && t[i] == '0'; ++i) --magnitude;
        }
        while (i < t.size() && t[i] != 'e' && t[i] != 'E') ++i;
        long long exponent = 0;
        if (i < t.size()) {
            const char* first = t.data() + i + 1;
            if (first < t.data() + t.size() && *first == '+') ++first;
            const auto parsed = std::from_chars(first, t.data() + t.size(), exponent);
            if (parsed.ec == std::errc::result_out_of_range)
                exponent = *first == '-' ? -(1LL << 40) : (1LL << 40);
        }
        const bool too_large = magnitude + exponent > 0;
        value = too_large ? HUGE_VAL : 0.0;
        return negative ? -value : value;
    }
    if (ec != std::errc() || end != t.data() + t.size()) return 0.0;
    return negative ? -value : value;
}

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
    return c_strtod(digits);  // out-of-range values come back as +-HUGE_VAL or 0
}

std::optional<std::string> whole_part_text(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double whole = std::trunc(v);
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
                const std::uint64_t x = static_cast<std::uint64_t>(limb) * 2 + carry;
                limb = static_cast<std::uint32_t>(x % 1'000'000'000u);
                carry = static_cast<std::uint32_t>(x / 1'000'000'000u);
            }
            if (carry) limbs.push_back(carry);
        }
        out = std::to_string(limbs.back());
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
    if (table.type(row, col) == CellType::Text) return clean_text(table.text(row, col));
    return clean_id(table.value(row, col));
}

}  // namespace orva
