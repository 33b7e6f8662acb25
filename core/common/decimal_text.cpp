#include "core/common/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace orva::common {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Past this many exponent digits the exponent only says which way the value left the range.
constexpr long long kExponentCap = 1'000'000'000'000LL;

// Whether an out-of-range text is too large (true) or too small: the decimal position of its
// first significant digit, moved by the exponent. Out of range happens only hundreds of powers
// of ten away from 1, so the order of magnitude decides.
bool beyond_largest(std::string_view mantissa, std::string_view exponent_digits, bool exponent_negative) {
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;  // all zeros: nothing to overflow
    const auto p = static_cast<long long>(point);
    const auto f = static_cast<long long>(first);
    const long long magnitude = f < p ? p - f - 1 : p - f;  // "123" 2, "0.001" -3
    long long exponent = 0;
    for (const char c : exponent_digits) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > kExponentCap) break;
    }
    return magnitude + (exponent_negative ? -exponent : exponent) > 0;
}

}  // namespace

std::optional<ScannedDecimal> scan_decimal(std::string_view s) {
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t mantissa_start = i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    const std::string_view mantissa = s.substr(mantissa_start, i - mantissa_start);
    bool exponent_negative = false;
    std::string_view exponent_digits;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
        const std::size_t from = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == from) return std::nullopt;
        exponent_digits = s.substr(from, i - from);
    }
    if (i != s.size()) return std::nullopt;

    // from_chars reads no leading '+' and never looks at the locale; the sign goes back on after.
    double v = 0;
    const char* begin = s.data() + mantissa_start;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    ScannedDecimal out;
    if (ec == std::errc::result_out_of_range) {
        const bool large = beyond_largest(mantissa, exponent_digits, exponent_negative);
        out.range = large ? DecimalRange::Overflow : DecimalRange::Underflow;
        v = large ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != end) {
        return std::nullopt;  // the grammar above is a subset of what from_chars reads
    }
    out.value = negative ? -v : v;
    return out;
}

}  // namespace orva::common
