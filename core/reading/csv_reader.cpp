// Comma-separated text, read the way the mainstream data library reads it:
//
// - RFC 4180 quoting: a quoted field may hold commas, line breaks and
//   doubled quotes (""); a quote inside an unquoted field is an ordinary
//   character; text after a closing quote is kept with the field.
// - Line ends CRLF, LF or CR; a UTF-8 byte-order mark is skipped. A file
//   that is not valid UTF-8 is read as Windows-1252, the encoding of Italian
//   Windows exports (of which Latin-1 is a part), with a WARNING console line.
// - Blank lines (nothing but spaces or tabs) are skipped and not counted, so
//   the header row is the n-th line that holds something.
// - Types are decided per column, as the library does: a column whose values
//   (missing markers aside) all read as numbers (decimal digits with an
//   optional sign, point and exponent: "inf" and "Infinity" are texts) holds
//   numbers; one whose
//   values are all True/False (any of three spellings) holds truth values;
//   any other column keeps every value as its text, so a code column holding
//   007 and A12 keeps "007". Dates stay texts: the tools parse them.
//
// The whole file is held in memory (at most 2 GiB) and walked once; a second
// walk happens only when a column turns out to mix numbers and texts.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/console.h"
#include "core/common/decimal_text.h"
#include "core/common/input_files.h"
#include "core/common/utf8.h"
#include "core/platform/paths.h"
#include "core/reading/format_readers.h"
#include "core/reading/sheet_builder.h"

namespace orva::reading {
namespace {

constexpr std::uint64_t kMaxCsvBytes = 2ull << 30;
// Cells of the resulting table (rows times the widest row): about 900 MB.
constexpr std::uint64_t kMaxCsvCells = 100'000'000;

constexpr const char* kTooBig = "Il file CSV è troppo grande (oltre 2 GiB)";
constexpr const char* kReadAsWindows1252 =
    "WARNING: Il file CSV non è in codifica UTF-8: letto come Windows-1252 (Latin-1)";

// ------------------------------------------------------------------ UTF-8

bool valid_utf8(const unsigned char* p, std::size_t n) {
    const std::string_view text(reinterpret_cast<const char*>(p), n);
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: the usual case.
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// The UTF-8 form of a Windows-1252 text. The five bytes that code page
// leaves undefined become the control characters of the same number, as
// browsers read them.
std::string windows1252_to_utf8(const char* data, std::size_t size) {
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const char32_t cp = c < 0xA0 ? kHigh[c - 0x80] : c;
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ------------------------------------------------------------------ field types

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A field that reads in full as a decimal number (sign, digits, point,
// exponent), blanks around it allowed. "inf", "Infinity" and "nan" are not
// numbers here, as nowhere else in the suite.
bool parse_number(std::string_view s, double& out) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    // Beyond the range of a double: infinite when too large, zero when too small.
    const auto scanned = common::scan_decimal(s.substr(b, e - b));
    if (!scanned) return false;
    out = scanned->value;
    return true;
}

bool parse_bool(std::string_view s, bool& out) {
    if (s == "True" || s == "TRUE" || s == "true") {
        out = true;
        return true;
    }
    if (s == "False" || s == "FALSE" || s == "false") {
        out = false;
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ tokenizer

// Walks the records of the text. For every field of every non-blank record
// it calls sink(record, column, text); the view is valid during the call.
class Tokenizer {
public:
    Tokenizer(const char* data, std::size_t size) : m_p(data), m_end(data + size) {}

    template <typename Sink>
    void run(Sink&& sink) {
        std::uint32_t record = 0;
        while (m_p < m_end) {
            if (skip_blank_line()) continue;
            std::uint32_t col = 0;
            const std::size_t line = m_line;
            for (;;) {
                if (col >= kMaxSheetColumns)
                    throw ReadError("Il file CSV ha una riga con più di " + std::to_string(kMaxSheetColumns) +
                                    " campi (riga " + std::to_string(line) + ")");
                const std::string_view field = next_field(line);
                sink(record, col, field);
                ++col;
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    continue;
                }
                end_of_line();
                break;
            }
            if (record == std::numeric_limits<std::uint32_t>::max())
                throw ReadError("Il file CSV ha troppe righe");
            ++record;
        }
    }

private:
    // A line of nothing but blanks ends here (and counts for nothing).
    bool skip_blank_line() {
        const char* q = m_p;
        while (q < m_end && is_blank(*q)) ++q;
        if (q < m_end && *q != '\n' && *q != '\r') return false;
        m_p = q;
        end_of_line();
        return true;
    }

    void end_of_line() {
        if (m_p >= m_end) return;
        if (*m_p == '\r') {
            ++m_p;
            if (m_p < m_end && *m_p == '\n') ++m_p;
        } else if (*m_p == '\n') {
            ++m_p;
        }
        ++m_line;
    }

    std::string_view next_field(std::size_t line) {
        const char* start = m_p;
        if (m_p < m_end && *m_p == '"') {
            // Quoted: the view holds the text between the quotes unless a
            // doubled quote or text after the closing quote needs copying.
            ++m_p;
            const char* open = m_p;
            m_scratch.clear();
            bool copied = false;
            for (;;) {
                const char* q =
                    static_cast<const char*>(std::memchr(m_p, '"', static_cast<std::size_t>(m_end - m_p)));
                if (!q)
                    throw ReadError("Il file CSV contiene un campo tra virgolette non chiuso (riga " +
                                    std::to_string(line) + ")");
                count_lines(m_p, q);
                if (q + 1 < m_end && q[1] == '"') {
                    m_scratch.append(m_p, q + 1);
                    copied = true;
                    m_p = q + 2;
                    continue;
                }
                if (copied) m_scratch.append(m_p, q);
                const char* close = q;
                m_p = q + 1;
                const char* tail = m_p;
                while (m_p < m_end && *m_p != ',' && *m_p != '\n' && *m_p != '\r') ++m_p;
                if (tail == m_p)
                    return copied ? std::string_view(m_scratch) : std::string_view(open, close - open);
                if (!copied) m_scratch.assign(open, close);
                // Text after the closing quote; a further quote there opens nothing.
                m_scratch.append(tail, m_p);
                return m_scratch;
            }
        }
        while (m_p < m_end && *m_p != ',' && *m_p != '\n' && *m_p != '\r') ++m_p;
        return std::string_view(start, static_cast<std::size_t>(m_p - start));
    }

    void count_lines(const char* from, const char* to) {
        for (const char* c = from; c < to; ++c)
            if (*c == '\n' || (*c == '\r' && (c + 1 >= to || c[1] != '\n'))) ++m_line;
    }

    const char* m_p;
    const char* m_end;
    std::size_t m_line = 1;
    std::string m_scratch;
};

// What the data values of a column have been so far.
struct ColumnKinds {
    bool number = false;
    bool truth = false;
    bool text = false;
    bool mixed() const { return text ? (number || truth) : (number && truth); }
};

Table parse_csv(const char* data, std::size_t size, std::uint32_t header_row,
                common::ProgressState* progress) {
    if (size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF) {
        data += 3;
        size -= 3;
    }
    std::string decoded;
    if (!valid_utf8(reinterpret_cast<const unsigned char*>(data), size)) {
        decoded = windows1252_to_utf8(data, size);
        if (decoded.size() > kMaxCsvBytes) throw ReadError(kTooBig);
        common::console_line(kReadAsWindows1252);
        data = decoded.data();
        size = decoded.size();
    }

    const std::uint32_t first_data = header_row;  // records before it are the header and the skipped rows
    SheetBuilder builder(header_row);
    std::vector<ColumnKinds> kinds;
    std::uint64_t width = 0;
    {
        Tokenizer tok(data, size);
        std::uint32_t fields = 0;
        tok.run([&](std::uint32_t record, std::uint32_t col, std::string_view field) {
            if (++fields % 65536 == 0) check_cancel(progress);
            if (record < first_data) {
                if (record + 1 == header_row) builder.set_text(record, col, field);
                return;
            }
            if (col >= width) {
                width = col + 1;
                kinds.resize(width);
            }
            if (static_cast<std::uint64_t>(record - first_data + 1) * width > kMaxCsvCells)
                throw ReadError("Il file CSV contiene troppe celle (oltre 100 milioni)");
            if (field.empty() || is_missing_value_marker(field)) {
                builder.set_text(record, col, field);
                return;
            }
            ColumnKinds& k = kinds[col];
            double v;
            bool b;
            if (!k.text && parse_number(field, v)) {
                k.number = true;
                builder.set_number(record, col, v);
            } else if (!k.text && parse_bool(field, b)) {
                k.truth = true;
                builder.set_bool(record, col, b);
            } else {
                k.text = true;
                builder.set_text(record, col, field);
            }
        });
    }
    Table table = builder.finish();

    // Columns that mixed kinds keep every value as written, as texts.
    const bool any_mixed =
        std::any_of(kinds.begin(), kinds.end(), [](const ColumnKinds& k) { return k.mixed(); });
    if (any_mixed) {
        Tokenizer tok(data, size);
        tok.run([&](std::uint32_t record, std::uint32_t col, std::string_view field) {
            if (record < first_data || col >= kinds.size() || !kinds[col].mixed()) return;
            const std::size_t row = record - first_data;
            if (row >= table.row_count() || col >= table.column_count()) return;
            const CellType t = table.type(row, col);
            if (t == CellType::Number || t == CellType::Bool) table.set_text(row, col, field);
        });
    }
    return table;
}

}  // namespace

Table read_csv_memory(const void* data, std::size_t size, std::uint32_t header_row) {
    if (size > kMaxCsvBytes) throw ReadError(kTooBig);
    return parse_csv(static_cast<const char*>(data), size, header_row, nullptr);
}

Table read_csv_file(const std::string& path, std::uint32_t header_row, common::ProgressState* progress) {
    std::error_code ec;
    const std::filesystem::path file = platform::path_from_utf8(path);
    if (!std::filesystem::exists(file, ec)) throw ReadError("File non trovato: " + path);
    if (std::filesystem::is_directory(file, ec))
        throw ReadError("Il percorso indicato è una cartella, non un file: " + path);
    common::note_input_file(file);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw ReadError("Impossibile aprire il file: " + path);
    const std::streamoff size = in.tellg();
    if (size < 0) throw ReadError("Impossibile leggere il file: " + path);
    if (static_cast<std::uint64_t>(size) > kMaxCsvBytes) throw ReadError(kTooBig);
    std::string buffer(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(buffer.data(), size)) throw ReadError("Impossibile leggere il file: " + path);
    add_progress_total(progress, buffer.size());
    Table table = parse_csv(buffer.data(), buffer.size(), header_row, progress);
    report_progress(progress, buffer.size());
    return table;
}

}  // namespace orva::reading
