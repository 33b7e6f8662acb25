/*
 * Reads dates written as text, with Italian or English month names, into milliseconds.
 * parse_date_text tries the patterns in a fixed order and the first shape that fits decides: make
 * then checks the calendar date and the time, and an impossible one yields nothing without a
 * further shape being tried. read_date_value and read_date_cell pass date-time cells through and
 * parse texts; DateColumnReader does the same for one column and remembers what it parsed. The
 * patterns are compiled at the first parse and shared afterwards.
 */
#include "core/reading/date_parse.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common/match_block_pool.h"
#include "core/reading/normalize.h"

namespace orva::reading {
namespace {

// A compiled pattern; matches the whole subject and returns its groups
// (empty views for groups that did not take part).
class Pattern {
public:
    explicit Pattern(const std::string& re) {
        int err = 0;
        PCRE2_SIZE off = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(re.c_str()), re.size(),
                               PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_ANCHORED | PCRE2_ENDANCHORED,
                               &err, &off, nullptr);
        if (!m_code) throw std::logic_error("date pattern does not compile: " + re);
        pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    }
    ~Pattern() { pcre2_code_free(m_code); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool match(std::string_view s, std::vector<std::string_view>& groups) const {
        // Match blocks are reused, large enough for every pattern here:
        // a column of 200,000 text dates must not allocate per cell.
        const common::MatchBlockPool::Lease md(m_blocks);
        const int rc =
            pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md.get(), nullptr);
        if (rc < 0) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        const std::uint32_t n = pcre2_get_ovector_count(md.get());
        groups.assign(n, std::string_view{});
        // rc is one more than the highest group that took part, so later groups stay empty; a
        // skipped group before it is marked PCRE2_UNSET. The views point into s and last only as
        // long as its text.
        for (std::uint32_t i = 0; i < n && static_cast<int>(i) < rc; ++i)
            if (ov[2 * i] != PCRE2_UNSET) groups[i] = s.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
        return true;
    }

private:
    static constexpr std::uint32_t kMaxGroups = 16;
    pcre2_code* m_code = nullptr;
    mutable common::MatchBlockPool m_blocks{kMaxGroups};
};

// Optional time part: groups hour, minute, second, fraction, am/pm letter.
const std::string kTime =
    R"((?:(?:\s+|T)(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(?:\s*([ap])\.?m\.?)?)?)";

// Full names before the abbreviations they start with.
const std::string kMonth =
    "(gennaio|febbraio|marzo|aprile|maggio|giugno|luglio|agosto|settembre|ottobre|novembre|dicembre|"
    "january|february|march|april|may|june|july|august|september|october|november|december|"
    "sett|sept|jan|feb|mar|apr|jun|jul|aug|sep|oct|nov|dec|gen|mag|giu|lug|ago|set|ott|dic)\\.?";

// kTime comes last, so its first group follows the pattern's own: 5 in iso and numeric, where the
// separator is group 2, and 4 in the forms with a day and a month name. A group added to a pattern
// shifts the numbers used in parse_date_text. The \2 demands the same separator twice, so
// 2024-03/15 fits nothing.
struct Patterns {
    Pattern iso{R"((\d{4})([-/.])(\d{1,2})\2(\d{1,2}))" + kTime};
    Pattern iso_month{R"((\d{4})[-/.](\d{1,2}))"};
    Pattern numeric{R"((\d{1,2})([-/.])(\d{1,2})\2(\d{4}|\d{2}))" + kTime};
    Pattern month_year{R"((\d{1,2})[-/.](\d{4}))"};
    Pattern day_name_year{R"((\d{1,2})(?:st|nd|rd|th)?[\s\-/.]*)" + kMonth + R"([\s\-/.,]*(\d{4}|\d{2}))" +
                          kTime};
    // Day and year need a separator here, and the year four digits: "mar 15 24" fits no pattern.
    Pattern name_day_year{kMonth + R"([\s\-/.]*(\d{1,2})(?:st|nd|rd|th)?(?:,\s*|[\s\-/.]+)(\d{4}))" + kTime};
    Pattern name_year{kMonth + R"([\s\-/.,]*(\d{4}))"};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// Takes digits only; the callers pass at most four, so int cannot overflow. Empty text gives 0.
int to_int(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

int year_of(std::string_view s) {
    const int y = to_int(s);
    // The length decides, not the value: "68" is 2068 and "69" is 1969, while "0024" stays the
    // year 24.
    if (s.size() == 2) return y <= 68 ? 2000 + y : 1900 + y;
    return y;
}

int month_of_name(std::string_view name) {
    std::string p;
    for (std::size_t i = 0; i < 3 && i < name.size(); ++i)
        p.push_back(static_cast<char>(name[i] | 0x20));  // ASCII letters only: lower-case
    static const std::array<std::pair<const char*, int>, 19> kPrefixes = {{
        {"jan", 1}, {"gen", 1},  {"feb", 2},  {"mar", 3},  {"apr", 4},  {"may", 5}, {"mag", 5},
        {"jun", 6}, {"giu", 6},  {"jul", 7},  {"lug", 7},  {"aug", 8},  {"ago", 8}, {"sep", 9},
        {"set", 9}, {"oct", 10}, {"ott", 10}, {"nov", 11}, {"dec", 12},
    }};
    for (const auto& [prefix, month] : kPrefixes)
        if (p == prefix) return month;
    if (p == "dic") return 12;
    // Month 0 fails valid_date, so a name added to kMonth without its prefix here would give no
    // date.
    return 0;
}

bool valid_date(int y, int m, int d) {
    return y >= 1 && y <= 9999 && is_valid_civil(y, m, d);
}

// Groups first..first+4 of a match: hour, minute, second, fraction, am/pm.
std::optional<Millis> time_of(const std::vector<std::string_view>& g, std::size_t first) {
    // No written time means midnight. nullopt is kept for a time that was written but is
    // impossible, and leads make to refuse the whole date.
    if (g.size() <= first || g[first].empty()) return Millis{0};
    int h = to_int(g[first]);
    const int mi = to_int(g[first + 1]);
    const int s = g.size() > first + 2 && !g[first + 2].empty() ? to_int(g[first + 2]) : 0;
    int ms = 0;
    if (g.size() > first + 3 && !g[first + 3].empty()) {
        // Cut to milliseconds, not rounded: "5" becomes 500 and "1239" becomes 123.
        std::string f(g[first + 3].substr(0, 3));
        while (f.size() < 3) f.push_back('0');
        ms = to_int(f);
    }
    if (g.size() > first + 4 && !g[first + 4].empty()) {
        if (h < 1 || h > 12) return std::nullopt;
        const bool pm = (g[first + 4][0] | 0x20) == 'p';
        // 12 must become 0 before the afternoon is added: 12:30 am gives 0:30 and 12:30 pm gives
        // 12:30.
        if (h == 12) h = 0;
        if (pm) h += 12;
    }
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    return ((h * 60LL + mi) * 60LL + s) * 1000LL + ms;
}

std::optional<Millis> make(int y, int m, int d, std::optional<Millis> time) {
    if (!time || !valid_date(y, m, d)) return std::nullopt;
    return days_from_civil(y, m, d) * kMillisPerDay + *time;
}

}  // namespace

std::optional<Millis> parse_date_text(std::string_view text, DateOrder order) {
    const std::string_view s = trim_blanks(text);
    if (s.empty() || s.size() > 64) return std::nullopt;
    const Patterns& p = patterns();
    std::vector<std::string_view> g;
    if (p.iso.match(s, g)) return make(to_int(g[1]), to_int(g[3]), to_int(g[4]), time_of(g, 5));
    if (p.iso_month.match(s, g)) return make(to_int(g[1]), to_int(g[2]), 1, Millis{0});
    if (p.numeric.match(s, g)) {
        const int a = to_int(g[1]), b = to_int(g[3]), y = year_of(g[4]);
        const auto time = time_of(g, 5);
        const bool day_first = order == DateOrder::DayFirst;
        const int d1 = day_first ? a : b, m1 = day_first ? b : a;
        // The asked order wins when it gives a real date: 05/04/2024 is 5 April with the day
        // first, 4 May otherwise. Failing that, the two are swapped, so 03/15/2024 is 15 March
        // under either order. An impossible time causes no swap.
        if (valid_date(y, m1, d1)) return make(y, m1, d1, time);
        return make(y, d1, m1, time);
    }
    if (p.month_year.match(s, g)) return make(to_int(g[2]), to_int(g[1]), 1, Millis{0});
    if (p.day_name_year.match(s, g))
        return make(year_of(g[3]), month_of_name(g[2]), to_int(g[1]), time_of(g, 4));
    if (p.name_day_year.match(s, g))
        return make(to_int(g[3]), month_of_name(g[1]), to_int(g[2]), time_of(g, 4));
    if (p.name_year.match(s, g)) return make(to_int(g[2]), month_of_name(g[1]), 1, Millis{0});
    return std::nullopt;
}

std::optional<Millis> read_date_value(const Value& v, DateOrder order) {
    switch (v.type) {
        case CellType::DateTime:
            return v.millis;
        case CellType::Text:
            return parse_date_text(v.text, order);
        // A plain number is not taken as a date, nor is a time of day.
        default:
            return std::nullopt;
    }
}

std::optional<Millis> read_date_cell(const Table& table, std::size_t row, std::size_t col, DateOrder order) {
    switch (table.type(row, col)) {
        case CellType::DateTime:
            return table.millis(row, col);
        case CellType::Text:
            return parse_date_text(table.text(row, col), order);
        default:
            return std::nullopt;
    }
}

DateColumnReader::DateColumnReader(const Table& table, std::size_t col, DateOrder order)
    : m_table(table), m_col(col), m_order(order) {}

// A repeated text is parsed once, and one that is no date is remembered as such too. The cache key
// is the text id alone, without column or order, and nothing here empties it, so an id must keep
// its text while the reader is in use.
std::optional<Millis> DateColumnReader::operator()(std::size_t row) {
    switch (m_table.type(row, m_col)) {
        case CellType::DateTime:
            return m_table.millis(row, m_col);
        case CellType::Text: {
            const std::uint32_t id = m_table.column(m_col).text_id(row);
            auto it = m_text_cache.find(id);
            if (it != m_text_cache.end()) return it->second;
            auto parsed = parse_date_text(m_table.text(row, m_col), m_order);
            m_text_cache.emplace(id, parsed);
            return parsed;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace orva::reading
