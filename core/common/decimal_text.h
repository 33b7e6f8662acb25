#pragma once
// The one grammar of a decimal number written as text, and its value.
//
// Every tool that reads a number out of a text a user typed or a cell holds scans it here, so
// "12", "-2.5", ".5", "7." and "1e3" are numbers everywhere and "inf", "nan", "0x10", "12,5" and
// "1e" nowhere. What a tool does with a value beyond the range of a double (refuse it, read it
// as infinite or as zero) is the tool's own one-line policy over `DecimalRange`.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orva::common {

// Where the written value stands against the range of a double.
enum class DecimalRange : std::uint8_t {
    Within,     // `value` is the nearest double
    Overflow,   // too large in magnitude: `value` is +-infinity
    Underflow,  // too small in magnitude, nearer 0 than any subnormal: `value` is +-0
};

struct ScannedDecimal {
    double value = 0;
    DecimalRange range = DecimalRange::Within;
};

// The text, read whole, as [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits], with ASCII
// digits only; the value carries the sign written ("-0" is -0.0). Nothing around the number is
// skipped: a caller that allows blanks trims them first. nullopt when the text is anything else.
// The reading is the same whatever the user's locale. Never throws.
std::optional<ScannedDecimal> scan_decimal(std::string_view text);

}  // namespace orva::common
