/*
 * Turns what an .xlsx package writes as numbers and text into typed values: format ids and codes
 * into a NumberKind, serials and ISO text into times and date-times, escaped strings into UTF-8,
 * references into zero-based coordinates. Conversion does not look at the format kind, so the two
 * are separate steps. The ISO readers chain over one string by passing a position that each
 * advances past what it accepted. Bad input is reported through the return value, and no changing
 * state is kept between calls.
 */
#include "core/reading/xlsx_format.h"

#include <cmath>

#include "core/common/utf8.h"
#include "core/reading/sheet_builder.h"

namespace orva::reading::xlsx {

// The id alone decides here. One outside the ranges, such as 23, gives Plain; a format's own code
// is judged by format_code_kind.
NumberKind builtin_format_kind(std::uint32_t id) {
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return NumberKind::TimeOnly;
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return NumberKind::Date;
    return NumberKind::Plain;
}

namespace {

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// Elapsed-time brackets ([h], [mm], [ss]) are the only bracketed parts that
// show a clock; every other one is a colour, a condition or a locale.
bool is_elapsed_bracket(std::string_view inner, char& unit) {
    if (inner.empty() || inner.size() > 2) return false;
    const char u = lower_ascii(inner[0]);
    if (u != 'h' && u != 'm' && u != 's') return false;
    // A second letter must repeat the first, so [hh] passes and [hm] does not.
    if (inner.size() == 2 && lower_ascii(inner[1]) != u) return false;
    unit = u;
    return true;
}

}  // namespace

// Collects which date and clock letters occur outside literal text, then classifies the set.
// "[h]:mm" marks h and m and gives TimeOnly; "yyyy-mm-dd hh:mm" also marks y and d and gives Date.
NumberKind format_code_kind(std::string_view code) {
    if (iequals(code, "General") || code == "@") return NumberKind::Plain;
    bool d = false, m = false, y = false, h = false, s = false;
    const auto mark = [&](char c) {
        switch (lower_ascii(c)) {
            case 'd':
                d = true;
                break;
            case 'm':
                m = true;
                break;
            case 'y':
                y = true;
                break;
            case 'h':
                h = true;
                break;
            case 's':
                s = true;
                break;
            default:
                break;
        }
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') break;  // only the first section decides
        if (c == '"') {
            const auto close = code.find('"', i + 1);
            // An unclosed quote ends the scan, but letters marked before it still count.
            if (close == std::string_view::npos) break;
            // Jumping to the closing quote keeps the d, y and s of 0 "days" from turning a plain
            // number into a date.
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is literal, a width or a fill
        } else if (c == '[') {
            const auto close = code.find(']', i + 1);
            if (close == std::string_view::npos) break;
            char unit = 0;
            // Other brackets are skipped unread, otherwise the d in [Red] would make the format a
            // date.
            if (is_elapsed_bracket(code.substr(i + 1, close - i - 1), unit)) mark(unit);
            i = close;
        } else {
            mark(c);
        }
    }
    if (!(d || m || y || h || s)) return NumberKind::Plain;
    // The letter m means month or minute, so it cannot decide alone: "mm:ss" is a time because of
    // s, while a bare "mm" falls through to Date.
    if ((h || s) && !d && !y) return NumberKind::TimeOnly;
    return NumberKind::Date;
}

// The whole part counts days and the fraction is the clock. Serial 0.5 gives a Time of 43,200,000
// ms; 1.5 without date1904 gives 1 January 1900, 12:00.
std::optional<SerialValue> serial_to_value(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0) return std::nullopt;
    static const Millis kLimit = millis_from_civil(10000, 1, 1);
    // Beyond about 2.9 million days the year passes 9999; checking first
    // keeps the arithmetic below far from overflow.
    if (serial > 3.0e6) return std::nullopt;
    const double day = std::floor(serial);
    const double fraction = serial - day;
    // Same order of operations and half-even rounding as mainstream readers,
    // so a serial on a half millisecond lands on the same side.
    const auto frac_ms = static_cast<Millis>(std::nearbyint(fraction * 86400.0 * 1000.0));
    // A fraction that rounds up to a full day, such as 0.999999999, is no valid Time and continues
    // below as a DateTime at midnight.
    if (serial < 1 && frac_ms < kMillisPerDay) return SerialValue{CellType::Time, frac_ms};
    std::int64_t days = static_cast<std::int64_t>(day);
    std::int64_t epoch;
    if (date1904) {
        epoch = days_from_civil(1904, 1, 1);
    } else {
        epoch = days_from_civil(1899, 12, 30);
        // Serial 59 becomes 60 days after the epoch, 28 February 1900; serial 61 needs no shift
        // and gives 1 March.
        if (serial < 60) days += 1;  // before the fictitious 29 February 1900
    }
    const Millis ms = (epoch + days) * kMillisPerDay + frac_ms;
    // Checked last because serials under the coarse bound, or the rounded fraction, can still
    // reach the year 10000.
    if (ms >= kLimit) return std::nullopt;
    return SerialValue{CellType::DateTime, ms};
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "_xHHHH_" at s[i]; returns the code unit or -1.
long escape_at(std::string_view s, std::size_t i) {
    // The length test comes first, so the fixed offsets read below stay inside the view.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    long v = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int h = hex_value(s[i + k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

// Appends to out in a single pass and never rescans decoded text, so "_x005F_x000D_" yields the
// literal "_x000D_" and not a carriage return.
void append_unescaped(std::string_view in, std::string& out) {
    std::size_t i = 0;
    while (i < in.size()) {
        const auto next = in.find("_x", i);
        if (next == std::string_view::npos) {
            out.append(in.substr(i));
            return;
        }
        out.append(in.substr(i, next - i));
        const long unit = escape_at(in, next);
        if (unit < 0) {
            // Only the underscore is consumed, since a real escape may start soon after:
            // "_x_x0041_" gives "_xA".
            out.push_back('_');
            i = next + 1;
            continue;
        }
        i = next + 7;
        auto cp = static_cast<std::uint32_t>(unit);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs the next escape as its other half: D83D then DE00 gives
            // U+1F600. Without a match i stays put, so whatever follows is read on its own.
            const long low = escape_at(in, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A lone surrogate has no valid UTF-8 form, so it is replaced.
            cp = 0xFFFD;
        }
        common::encode_utf8(static_cast<char32_t>(cp), out);
    }
}

namespace {

// Reads exactly `width` digits at s[i].
bool digits(std::string_view s, std::size_t& i, std::size_t width, int& value) {
    if (i + width > s.size()) return false;
    int v = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // Written only once every digit has passed, so a failed call leaves value and i unchanged.
    value = v;
    i += width;
    return true;
}

// HH:MM[:SS[.fff]] at s[i]; milliseconds since midnight.
bool parse_clock(std::string_view s, std::size_t& i, Millis& ms) {
    int hh = 0, mi = 0, ss = 0;
    if (!digits(s, i, 2, hh) || i >= s.size() || s[i] != ':') return false;
    ++i;
    if (!digits(s, i, 2, mi)) return false;
    double frac = 0;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!digits(s, i, 2, ss)) return false;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
            ++i;
            double scale = 0.1;
            const std::size_t start = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                frac += (s[i] - '0') * scale;
                scale /= 10;
                ++i;
            }
            if (i == start) return false;
        }
    }
    // 24:00 is accepted as the end of a day and gives 86,400,000 ms; callers must expect a result
    // of a full day.
    if (hh > 24 || mi > 59 || ss > 59 || (hh == 24 && (mi || ss || frac > 0))) return false;
    // Rounding can also carry: 23:59:59.9996 becomes a full day.
    ms = ((hh * 60LL + mi) * 60LL + ss) * 1000LL + static_cast<Millis>(std::nearbyint(frac * 1000));
    return true;
}

// A time-zone suffix: Z or +HH[:MM] / -HH[:MM]. The wall-clock value is
// kept as written (the table has no time zones).
bool skip_zone(std::string_view s, std::size_t& i) {
    // Succeeds only at the end of the text, so it also rejects trailing characters after a clock
    // or date.
    if (i == s.size()) return true;
    if (s[i] == 'Z' || s[i] == 'z') return ++i == s.size();
    if (s[i] != '+' && s[i] != '-') return false;
    ++i;
    int hh = 0, mm = 0;
    if (!digits(s, i, 2, hh)) return false;
    if (i < s.size() && s[i] == ':') ++i;
    if (i < s.size() && !digits(s, i, 2, mm)) return false;
    return i == s.size();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<SerialValue> parse_iso_datetime(std::string_view text) {
    const std::string_view s = trim(text);
    std::size_t i = 0;
    // A colon in third place tells a bare clock such as "12:30" from a date; the size test guards
    // that access.
    if (s.size() >= 5 && s[2] == ':') {
        Millis ms = 0;
        // A bare time must stay below one day, so "24:00" is refused here.
        if (!parse_clock(s, i, ms) || !skip_zone(s, i) || ms >= kMillisPerDay) return std::nullopt;
        return SerialValue{CellType::Time, ms};
    }
    int y = 0, mo = 0, d = 0;
    if (!digits(s, i, 4, y) || i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    if (!digits(s, i, 2, mo) || i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    if (!digits(s, i, 2, d) || !is_valid_civil(y, mo, d)) return std::nullopt;
    Millis ms = millis_from_civil(y, mo, d);
    if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
        ++i;
        Millis clock = 0;
        if (!parse_clock(s, i, clock)) return std::nullopt;
        // A full-day clock rolls over: 2024-02-28T24:00 becomes midnight on 29 February.
        ms += clock;
    }
    if (!skip_zone(s, i)) return std::nullopt;
    return SerialValue{CellType::DateTime, ms};
}

// "BC12" gives column 2 * 26 + 3 - 1 = 54 and row 11. Both failures return false, but out_of_range
// is set only for a well-formed reference beyond the sheet limits. The coordinates are written
// only on success.
bool parse_cell_ref(std::string_view ref, std::uint32_t& col, std::uint32_t& row, bool& out_of_range) {
    out_of_range = false;
    std::size_t i = 0;
    std::uint64_t c = 0;
    bool too_far = false;
    while (i < ref.size()) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        // Accumulating stops past the limit, so long input cannot overflow, while the loop goes on
        // to check the shape.
        if (!too_far) {
            c = c * 26 + static_cast<std::uint64_t>(ch - 'A' + 1);
            if (c > kMaxSheetColumns) too_far = true;
        }
        ++i;
    }
    if (i == 0) return false;
    const std::size_t digits_start = i;
    std::uint64_t r = 0;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        if (!too_far) {
            r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
            if (r > kMaxSheetRows) too_far = true;
        }
        ++i;
    }
    // Shape is tested before range, so an oversized reference with trailing text counts as
    // malformed.
    if (i == digits_start || i != ref.size()) return false;
    if (too_far) {
        out_of_range = true;
        return false;
    }
    // Rows start at 1 in the text; a zero would wrap in the subtraction below.
    if (r == 0) return false;
    col = static_cast<std::uint32_t>(c - 1);
    row = static_cast<std::uint32_t>(r - 1);
    return true;
}

// Inverse of the letter part of parse_cell_ref. There is no zero digit, hence the n - 1 in each
// step: column 54 starts as 55, yields C, leaves 2, yields B, giving "BC".
std::string column_name(std::uint32_t col) {
    std::string out;
    std::uint64_t n = static_cast<std::uint64_t>(col) + 1;
    while (n > 0) {
        const auto rem = (n - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rem));
        n = (n - 1) / 26;
    }
    return out;
}

}  // namespace orva::reading::xlsx
