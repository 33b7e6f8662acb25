/*
 * Holds the cells of a table, the pool of their texts, and the conversion of values to text. A
 * cell is a type and a payload in its column; for a text the payload is only an id, so it has
 * meaning only together with its type and its own table's pool. The setters write both halves, and
 * copies keep ids valid either by copying the pool or, in extract, by interning again. Text output
 * goes from cell_text or value_text to the number, date and clock formatters, which rest on
 * calendar functions that count days from 1970-01-01.
 */
#include "core/reading/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orva::reading {

// Compares only the field that the type selects, so leftovers in the others do not matter. A
// date-time and a time of day with equal millis differ by type, and a NaN number is unequal even
// to itself.
bool Value::operator==(const Value& o) const {
    if (type != o.type) return false;
    switch (type) {
        case CellType::Empty:
            return true;
        case CellType::Number:
            return number == o.number;
        case CellType::Text:
            return text == o.text;
        case CellType::DateTime:
        case CellType::Time:
            return millis == o.millis;
        case CellType::Bool:
            return truth == o.truth;
    }
    return false;
}

// ---------------------------------------------------------------- pool

namespace {

// Consumes eight bytes at a time, then the remaining zero to seven as one zero-padded word. The
// result depends on the machine's byte order, so it suits in-memory lookup, not stored data.
std::uint32_t text_hash(std::string_view s) {
    // The length goes into the seed because the tail is padded with zeros: without it "a" and "a"
    // followed by a NUL byte would hash alike.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        // memcpy reads the word without requiring the text to be aligned.
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    // Folds the high half into the low one, since only the low 32 bits are returned.
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

// Blocks grow from a small first one, so a table of a few texts (a sheet of
// a workbook with thousands of them) costs a few KiB, up to this size.
constexpr std::size_t kFirstBlockBytes = 4 * 1024;
// The shift in store() is capped at 6 to match: 4 KiB doubled six times is 256 KiB. Change the two
// sizes and that cap together.
constexpr std::size_t kBlockBytes = 256 * 1024;

}  // namespace

// Copies the text and its NUL into the current block and returns its lasting address. When the
// text does not fit, a new block is started and the rest of the old one stays unused.
char* StringPool::store(std::string_view s) {
    const std::size_t need = s.size() + 1;
    if (need > m_free_left) {
        const std::size_t step =
            std::min(kBlockBytes, kFirstBlockBytes << std::min<std::size_t>(m_blocks.size(), 6));
        // A text larger than the usual step gets a block of exactly its own size.
        const std::size_t bytes = std::max(step, need);
        // Not zero-filled: every byte handed out is written first.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        m_free = m_blocks.back().get();
        m_free_left = bytes;
    }
    char* at = m_free;
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    at[s.size()] = '\0';
    m_free += need;
    m_free_left -= need;
    return at;
}

// Doubles the slots and reinserts each entry by its stored hash, without reading the texts. No
// comparison is needed, because the entries are already distinct. Ids do not change, only their
// slots.
void StringPool::grow_index() {
    const std::size_t capacity = m_index.empty() ? 64 : m_index.size() * 2;
    m_index.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::uint32_t id = 0; id < m_entries.size(); ++id) {
        std::size_t i = m_entries[id].hash & mask;
        while (m_index[i]) i = (i + 1) & mask;
        // Stores id + 1 because 0 marks a free slot; id 0 is a real text.
        m_index[i] = id + 1;
    }
}

// Returns the existing id for a text already held, otherwise the next one in order of first
// appearance. The search steps from the hash's slot until it meets a match or a free slot.
std::uint32_t StringPool::intern(std::string_view s) {
    // Keeps at least half the slots free, so the search always meets one: with 64 slots the index
    // grows once 32 texts are held. It must precede the search, because growing moves slots, and
    // it also gives an empty index its first 64.
    if ((m_entries.size() + 1) * 2 > m_index.size()) grow_index();
    if (s.size() > 0xFFFFFFFFull || m_entries.size() >= 0xFFFFFFFFull)
        throw std::length_error("text pool full");
    const std::uint32_t hash = text_hash(s);
    const std::size_t mask = m_index.size() - 1;
    std::size_t i = hash & mask;
    for (; m_index[i]; i = (i + 1) & mask) {
        // Hash and size are compared first, so the bytes are read only for a likely match; equal
        // hashes alone do not prove equal texts.
        const Entry& e = m_entries[m_index[i] - 1];
        if (e.hash == hash && e.size == s.size() &&
            (s.empty() || std::memcmp(e.text, s.data(), s.size()) == 0))
            return m_index[i] - 1;
    }
    const auto id = static_cast<std::uint32_t>(m_entries.size());
    m_entries.push_back(Entry{store(s), static_cast<std::uint32_t>(s.size()), hash});
    // The slot is filled only once the entry exists. If storing the text throws, the index does
    // not point at a missing entry.
    m_index[i] = id + 1;
    return id;
}

// The index can be copied as it stands because ids and hashes are the same in the copy. The texts
// cannot: the entries hold pointers into the other pool's blocks, so each text is stored again.
StringPool::StringPool(const StringPool& other) : m_index(other.m_index) {
    std::size_t total = 0;
    for (const auto& e : other.m_entries) total += e.size + 1;
    // One block of exactly the needed size, so the store() calls below never start another: "ab"
    // and "c" take 3 + 2 = 5 bytes with their NULs.
    if (total) {
        m_blocks.push_back(std::make_unique<char[]>(total));
        m_free = m_blocks.back().get();
        m_free_left = total;
    }
    m_entries.reserve(other.m_entries.size());
    for (const auto& e : other.m_entries)
        m_entries.push_back(Entry{store(std::string_view(e.text, e.size)), e.size, e.hash});
}

StringPool& StringPool::operator=(const StringPool& other) {
    if (this != &other) {
        // The full copy is built first, so if an allocation fails this pool is unchanged. On
        // success its old blocks are freed, and views taken from it before are no longer valid.
        StringPool copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// ---------------------------------------------------------------- table

std::vector<std::string> Table::column_names() const {
    std::vector<std::string> out;
    out.reserve(m_columns.size());
    for (const auto& c : m_columns) out.push_back(c.name());
    return out;
}

std::optional<std::size_t> Table::find_column(std::string_view name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name() == name) return i;
    return std::nullopt;
}

std::size_t Table::add_column(std::string name) {
    Column c(std::move(name));
    // A new column is filled to m_rows at once, because every column must have the same length:
    // the cell accessors index without checking.
    c.m_types.assign(m_rows, CellType::Empty);
    c.m_payload.assign(m_rows, Column::Payload{0.0});
    m_columns.push_back(std::move(c));
    return m_columns.size() - 1;
}

// Extends all columns before m_rows changes, keeping their lengths equal to it.
void Table::resize_rows(std::size_t n) {
    if (n <= m_rows) return;
    for (auto& c : m_columns) {
        c.m_types.resize(n, CellType::Empty);
        c.m_payload.resize(n, Column::Payload{0.0});
    }
    m_rows = n;
}

// Sets aside capacity only: the row count stays the same, and columns added later do not benefit.
void Table::reserve_rows(std::size_t n) {
    for (auto& c : m_columns) {
        c.m_types.reserve(n);
        c.m_payload.reserve(n);
    }
}

Value Table::value(std::size_t row, std::size_t col) const {
    const Column& c = m_columns[col];
    switch (c.type(row)) {
        case CellType::Empty:
            return Value::empty();
        case CellType::Number:
            return Value::num(c.number(row));
        case CellType::Text:
            // Copies the characters out of the pool, as the returned Value must not depend on this
            // table.
            return Value::str(std::string(m_pool.get(c.text_id(row))));
        case CellType::DateTime:
            return Value::datetime(c.millis(row));
        case CellType::Time:
            return Value::time_of_day(c.millis(row));
        case CellType::Bool:
            return Value::boolean(c.truth(row));
    }
    return Value::empty();
}

void Table::set_empty(std::size_t row, std::size_t col) {
    m_columns[col].m_types[row] = CellType::Empty;
    m_columns[col].m_payload[row].i = 0;
}
void Table::set_number(std::size_t row, std::size_t col, double v) {
    m_columns[col].m_types[row] = CellType::Number;
    m_columns[col].m_payload[row].d = v;
}
// Overwriting a text cell leaves its former text in the pool, which has no removal.
void Table::set_text(std::size_t row, std::size_t col, std::string_view s) {
    set_text_id(row, col, m_pool.intern(s));
}
void Table::set_text_id(std::size_t row, std::size_t col, std::uint32_t id) {
    m_columns[col].m_types[row] = CellType::Text;
    m_columns[col].m_payload[row].i = id;
}
void Table::set_datetime(std::size_t row, std::size_t col, Millis ms) {
    m_columns[col].m_types[row] = CellType::DateTime;
    m_columns[col].m_payload[row].i = ms;
}
void Table::set_time(std::size_t row, std::size_t col, Millis ms) {
    m_columns[col].m_types[row] = CellType::Time;
    m_columns[col].m_payload[row].i = ms;
}
void Table::set_bool(std::size_t row, std::size_t col, bool b) {
    m_columns[col].m_types[row] = CellType::Bool;
    m_columns[col].m_payload[row].i = b ? 1 : 0;
}
// Goes through the setters, so a text is interned into this table's pool and the Value may come
// from any table.
void Table::set_value(std::size_t row, std::size_t col, const Value& v) {
    switch (v.type) {
        case CellType::Empty:
            set_empty(row, col);
            break;
        case CellType::Number:
            set_number(row, col, v.number);
            break;
        case CellType::Text:
            set_text(row, col, v.text);
            break;
        case CellType::DateTime:
            set_datetime(row, col, v.millis);
            break;
        case CellType::Time:
            set_time(row, col, v.millis);
            break;
        case CellType::Bool:
            set_bool(row, col, v.truth);
            break;
    }
}

// Row numbers may repeat or come in any order, but each must be below row_count(), since nothing
// checks them.
Table Table::select_rows(const std::vector<std::size_t>& rows) const {
    Table out;
    out.m_pool = m_pool;  // ids stay valid
    out.m_rows = rows.size();
    out.m_columns.reserve(m_columns.size());
    for (const auto& c : m_columns) {
        Column nc(c.name());
        // The constructor takes only the name; without this line the copy would lose the header
        // text as written.
        nc.m_header = c.m_header;
        nc.m_types.resize(rows.size());
        nc.m_payload.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            nc.m_types[i] = c.m_types[rows[i]];
            nc.m_payload[i] = c.m_payload[rows[i]];
        }
        out.m_columns.push_back(std::move(nc));
    }
    return out;
}

Table Table::select_columns(const std::vector<std::size_t>& cols) const {
    Table out;
    out.m_pool = m_pool;
    out.m_rows = m_rows;
    // Copies the whole column with its name and header text. An index given twice gives two
    // columns of the same name, of which find_column returns the first.
    for (auto c : cols) out.m_columns.push_back(m_columns[c]);
    return out;
}

// Starts from an empty pool and fills it only with texts met in the chosen cells. A text that
// occurs in several of them is still stored once.
Table Table::extract(const std::vector<std::size_t>& rows, const std::vector<std::size_t>& cols) const {
    Table out;
    out.m_rows = rows.size();
    out.m_columns.reserve(cols.size());
    for (auto c : cols) {
        const Column& src = m_columns[c];
        Column nc(src.name());
        nc.m_header = src.m_header;
        nc.m_types.resize(rows.size());
        nc.m_payload.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            nc.m_types[i] = src.m_types[rows[i]];
            nc.m_payload[i] = src.m_payload[rows[i]];
            // Only a text payload is an id and needs translating; numbers, dates and truth values
            // were copied as they are.
            if (nc.m_types[i] == CellType::Text)
                nc.m_payload[i].i =
                    out.m_pool.intern(m_pool.get(static_cast<std::uint32_t>(src.m_payload[rows[i]].i)));
        }
        out.m_columns.push_back(std::move(nc));
    }
    return out;
}

Table Table::head(std::size_t n) const {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < std::min(n, m_rows); ++i) rows.push_back(i);
    return select_rows(rows);
}

// ---------------------------------------------------------------- text form

bool column_is_decimal(const Table& t, std::size_t col) {
    const Column& c = t.column(col);
    bool any_number = false, any_fraction = false, any_empty = false;
    for (std::size_t r = 0; r < c.size(); ++r) {
        switch (c.type(r)) {
            case CellType::Empty:
                any_empty = true;
                break;
            case CellType::Number: {
                any_number = true;
                const double v = c.number(r);
                // NaN and the infinities count as fractions, since they have no whole-number form.
                if (!std::isfinite(v) || v != std::floor(v)) any_fraction = true;
                break;
            }
            default:
                return false;  // mixed kinds: every number keeps its own form
        }
    }
    return any_number && (any_fraction || any_empty);
}

// Lets to_chars find the shortest digits in scientific form, then lays the same digits out again
// as fixed or exponent notation.
std::string format_double_repr(double v) {
    // NaN and infinity must leave here, because their text has no "e" and the parsing below relies
    // on finding one.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    // s looks like [-]d[.ddd]e[+-]xx
    bool neg = false;
    std::size_t pos = 0;
    if (s[0] == '-') {
        neg = true;
        pos = 1;
    }
    const auto epos = s.find('e');
    std::string digits;
    for (std::size_t i = pos; i < epos; ++i)
        if (s[i] != '.') digits.push_back(s[i]);
    const int exp10 = std::stoi(s.substr(epos + 1));
    std::string out = neg ? "-" : "";
    // Exponents from -4 to 15 are written out: 0.0001 stays fixed, while 0.00001 becomes "1e-05".
    if (exp10 >= -5 + 1 && exp10 < 16) {
        // fixed notation
        if (exp10 < 0) {
            out += "0.";
            // For 0.00012 the digits are "12" and the exponent -4, so three zeros go between "0."
            // and "12".
            out.append(static_cast<std::size_t>(-exp10 - 1), '0');
            out += digits;
        } else {
            // Digits before the point. For 150 the digits are "15" and this is 3, so one zero is
            // appended and then ".0"; for 12.25 it is 2, which splits "1225" into "12" and "25".
            const auto int_len = static_cast<std::size_t>(exp10 + 1);
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, int_len);
                out += '.';
                out += digits.substr(int_len);
            }
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char eb[16];
        // At least two exponent digits, with the sign written separately: "1e+16", "1e-05",
        // "1e+100".
        std::snprintf(eb, sizeof eb, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        out += eb;
    }
    return out;
}

std::string format_number(double v, bool decimal) {
    // The bound stays below the largest long long (about 9.22e18), since converting a larger
    // double would be undefined. Whole values beyond it take the other form, so 1e19 gives
    // "1e+19". Negative zero passes through the integer and prints as "0".
    if (!decimal && std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.2e18) {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        return std::string(buf, res.ptr);
    }
    return format_double_repr(v);
}

// ---------------------------------------------------------------- calendar

std::int64_t days_from_civil(int y, int m, int d) {
    // Howard Hinnant's algorithm, proleptic Gregorian.
    y -= m <= 2;
    // Years here start in March, which puts the leap day last. Integer division rounds toward
    // zero, so 399 is subtracted first to round negative years down: year -1 belongs to era -1,
    // not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. For 1 April the month index is 1, and (153 + 2) / 5 =
    // 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01,
    // so 1970-01-01 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil, using the same March-based years. For day 0 the day of the era is
// 135080, which leads to year 1969, day 306 of that year, and so to 1 January.
CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days already passed in the era before dividing by 365; otherwise the last
    // days of a long span would fall into the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the civil year is one higher.
    return CivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

Millis millis_from_civil(int y, int m, int d, int hh, int mi, int ss, int ms) {
    // The LL factors make the arithmetic 64-bit. The clock parts are simply added and not checked,
    // so hour 24 gives midnight of the next day.
    return days_from_civil(y, m, d) * kMillisPerDay + ((hh * 60LL + mi) * 60LL + ss) * 1000LL + ms;
}

Millis floor_to_day(Millis ms) {
    Millis days = ms / kMillisPerDay;
    // Division rounds toward zero, so times before 1970 need one day less: -1 ms gives the start
    // of 1969-12-31. An exact midnight has no remainder and stays.
    if (ms % kMillisPerDay < 0) --days;
    return days * kMillisPerDay;
}

CivilDate civil_from_millis(Millis ms) {
    return civil_from_days(floor_to_day(ms) / kMillisPerDay);
}

bool is_valid_civil(int y, int m, int d) {
    // Must come before the table lookup, which uses the month as an index.
    if (m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int dim = kDays[m - 1];
    // Century years are leap years only when divisible by 400: 29 February is accepted in 2000 and
    // refused in 1900.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 29;
    return d <= dim;
}

// Expects milliseconds from 0 up to a day; both callers reduce their value first. Hours are not
// wrapped here.
static std::string format_clock(Millis in_day) {
    const long long total_ms = in_day;
    const long long h = total_ms / 3'600'000, mi = total_ms / 60'000 % 60, s = total_ms / 1000 % 60,
                    f = total_ms % 1000;
    char buf[48];
    // The fraction appears only when it is not zero, as six digits: 250 ms becomes ".250000".
    if (f)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%06lld", h, mi, s, f * 1000);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, mi, s);
    return buf;
}

std::string format_datetime(Millis ms) {
    const Millis day = floor_to_day(ms);
    const CivilDate c = civil_from_days(day / kMillisPerDay);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", c.year, c.month, c.day);
    // Subtracting the floored day leaves a clock part that is never negative: -1 ms shows as
    // 1969-12-31 23:59:59.999000.
    return buf + format_clock(ms - day);
}

std::string format_time(Millis ms) {
    // The second modulo brings negative values into the day: -1000 ms gives 23:59:59. A value of
    // 25 hours gives 01:00:00.
    return format_clock(((ms % kMillisPerDay) + kMillisPerDay) % kMillisPerDay);
}

std::string format_date_dmy(Millis ms, char sep) {
    const CivilDate c = civil_from_millis(ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", c.day, sep, c.month, sep, c.year);
    return buf;
}

// The `decimal` flag affects numbers only. It describes the whole column, so a loop over rows can
// compute it once and pass it in.
std::string cell_text(const Table& t, std::size_t row, std::size_t col, bool decimal) {
    switch (t.type(row, col)) {
        case CellType::Empty:
            return {};
        case CellType::Number:
            return format_number(t.number(row, col), decimal);
        case CellType::Text:
            return std::string(t.text(row, col));
        case CellType::DateTime:
            return format_datetime(t.millis(row, col));
        case CellType::Time:
            return format_time(t.millis(row, col));
        case CellType::Bool:
            return t.truth(row, col) ? "True" : "False";
    }
    return {};
}

std::string cell_text(const Table& t, std::size_t row, std::size_t col) {
    return cell_text(t, row, col, column_is_decimal(t, col));
}

// A detached value has no column to decide its form, so whole numbers print without ".0".
// header_names builds column names from this text, so a change here also renames columns.
std::string value_text(const Value& v) {
    switch (v.type) {
        case CellType::Empty:
            return {};
        case CellType::Number:
            return format_number(v.number, false);
        case CellType::Text:
            return v.text;
        case CellType::DateTime:
            return format_datetime(v.millis);
        case CellType::Time:
            return format_time(v.millis);
        case CellType::Bool:
            return v.truth ? "True" : "False";
    }
    return {};
}

}  // namespace orva::reading
