#include "core/export/xlsx_writer.h"

#include <locale.h>  // newlocale and uselocale (POSIX), _configthreadlocale (Windows)
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/common/console.h"
#include "core/common/utf8.h"
#include "core/platform/file_system.h"
#include "core/platform/paths.h"

namespace orva::exports {
namespace {

// libxlsxwriter prints numbers (cell values, widths, margins) with the C
// library's printf, which follows the numeric locale. Under an Italian
// locale, which the GUI toolkit installs from the environment on start-up,
// it would write 3,5 and a workbook no spreadsheet program opens. It prints
// them while closing the workbook, so the close runs under the "C" locale,
// for the calling thread only.
class ClassicNumbers {
public:
    ClassicNumbers() {
#if defined(_WIN32)
        m_mode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        if (const char* cur = std::setlocale(LC_NUMERIC, nullptr)) m_previous = cur;
        std::setlocale(LC_NUMERIC, "C");
#else
        // The whole "C" locale: libxlsxwriter writes UTF-8 byte by byte and
        // needs nothing from the user's locale.
        m_classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (m_classic) m_previous = uselocale(m_classic);
#endif
    }
    ~ClassicNumbers() {
#if defined(_WIN32)
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        _configthreadlocale(m_mode);
#else
        if (m_classic) {
            uselocale(m_previous);
            freelocale(m_classic);
        }
#endif
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
#if defined(_WIN32)
    int m_mode = 0;
    std::string m_previous = "C";
#else
    locale_t m_classic = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
#endif
};

// Excel's limit on the characters of a cell (counted as libxlsxwriter
// counts them, in code points).
constexpr std::size_t kMaxCellChars = kMaxCellCharacters;

constexpr std::uint32_t kMaxRows = 1'048'576;
constexpr std::uint32_t kMaxCols = 16'384;

// Day 25569 of Excel's 1900 date system is 1970-01-01.
constexpr std::int64_t kExcelDaysAt1970 = 25'569;

std::string lxw_detail(lxw_error err) {
    switch (err) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "memoria insufficiente";
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "impossibile creare il file";
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            return "impossibile usare i file temporanei di scrittura";
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return "errore nella compressione della cartella di lavoro";
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
            return "cella oltre i limiti di righe o colonne di Excel";
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return "testo troppo lungo per una cella";
        default:
            return lxw_strerror(err);
    }
}

bool is_file_error(lxw_error err) {
    switch (err) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return true;
        default:
            return false;
    }
}

// The cause of a failure to write the package: a full disk, or the system's
// error when it is one that writing a file gives; otherwise the library's.
std::string file_error_detail(lxw_error err, int close_errno, const std::filesystem::path& dir) {
    switch (close_errno) {
        case ENOSPC:
        case EFBIG:
        case EIO:
        case EACCES:
        case EROFS:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return write_failure_detail(close_errno, dir);
        default:
            break;
    }
    std::error_code ec;
    const auto room = std::filesystem::space(dir.empty() ? std::filesystem::path(".") : dir, ec);
    if (!ec && room.available < 64 * 1024)
        return io_error_detail(std::make_error_code(std::errc::no_space_on_device));
    return lxw_detail(err);
}

// Lines another thread wrote to the standard error while libxlsxwriter's
// were held aside go out as they were; libxlsxwriter's own stay out.
void pass_on_foreign_lines(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        if (line.rfind("[ERROR]", 0) != 0 && line.rfind("[WARNING]", 0) != 0)
            std::fwrite(line.data(), 1, line.size(), stderr);
        start = end;
    }
}

// Excel's serial number of a date-time, or none outside 1900-01-01 ..
// 9999-12-31. Excel counts a 29 February 1900 that never was, so its
// serials before 1 March 1900 are one lower than the day count gives.
std::optional<double> excel_serial(reading::Millis ms) {
    std::int64_t days = ms / reading::kMillisPerDay;
    reading::Millis rest = ms % reading::kMillisPerDay;
    if (rest < 0) {
        rest += reading::kMillisPerDay;
        --days;
    }
    std::int64_t serial = days + kExcelDaysAt1970;
    if (serial < 61) --serial;
    if (serial < 1 || serial > 2'958'465) return std::nullopt;
    return static_cast<double>(serial) + static_cast<double>(rest) / reading::kMillisPerDay;
}

bool starts_like_formula(std::string_view s) {
    return !s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@');
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_x" + four hex digits + "_" at i: a reader would take it for an escaped
// character, so Excel writes the underscore itself escaped (_x005F_).
bool escape_lookalike_at(std::string_view s, std::size_t i) {
    return i + 7 <= s.size() && s[i] == '_' && (s[i + 1] == 'x' || s[i + 1] == 'X') && is_hex(s[i + 2]) &&
           is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_';
}

// Length in bytes of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    char32_t cp = 0;
    return common::decode_utf8(s, i, cp);
}

// Whether a text can go to libxlsxwriter as it is: valid UTF-8, within a
// cell's length, no escape look-alike, no NUL inside.
bool text_is_clean(std::string_view s) {
    if (s.size() > kMaxCellChars) {
        // Long texts: count code points (bytes over-count multi-byte ones).
        std::size_t cps = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++cps;
        if (cps > kMaxCellChars) return false;
    }
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t len = utf8_sequence(s, i);
            if (len == 0) return false;
            i += len;
            continue;
        }
        if (c == 0) return false;
        if (c == '_' && escape_lookalike_at(s, i)) return false;
        ++i;
    }
    return true;
}

// The text made clean: invalid bytes become U+FFFD, NULs are dropped,
// escape look-alikes are escaped, and it is cut at a cell's length. Without
// `escape` the look-alikes stay as they are (the cell's text as a reader gets
// it back) and the cut falls where it falls with them escaped.
// Returns whether the text was cut.
bool clean_text(std::string_view s, std::string& out, bool escape = true) {
    out.clear();
    std::size_t cps = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '_' && escape_lookalike_at(s, i)) {
            if (cps + 7 > kMaxCellChars) return true;
            out += escape ? "_x005F_" : "_";
            cps += 7;
            ++i;
            continue;
        }
        if (cps + 1 > kMaxCellChars) {
            // NULs are dropped, so only something else left over is a cut.
            for (; i < s.size(); ++i)
                if (s[i] != '\0') return true;
            return false;
        }
        if (s[i] == '\0') {
            ++i;
            continue;
        }
        const std::size_t len = utf8_sequence(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.data() + i, len);
            i += len;
        }
        ++cps;
    }
    return false;
}

// libxlsxwriter reads the colour 0 as "no colour": black is asked for by its own constant.
lxw_color_t lxw_colour(std::uint32_t rgb) {
    rgb &= 0xFFFFFF;
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

lxw_format* make_lxw_format(lxw_workbook* wb, const CellFormat& f) {
    lxw_format* x = workbook_add_format(wb);
    if (!x) return nullptr;
    if (f.bold) format_set_bold(x);
    if (f.font_colour) format_set_font_color(x, lxw_colour(*f.font_colour));
    if (f.fill) {
        format_set_pattern(x, LXW_PATTERN_SOLID);
        format_set_fg_color(x, lxw_colour(*f.fill));
    }
    if (f.border) format_set_border(x, LXW_BORDER_THIN);
    switch (f.align) {
        case HAlign::General:
            break;
        case HAlign::Left:
            format_set_align(x, LXW_ALIGN_LEFT);
            break;
        case HAlign::Centre:
            format_set_align(x, LXW_ALIGN_CENTER);
            break;
        case HAlign::Right:
            format_set_align(x, LXW_ALIGN_RIGHT);
            break;
    }
    if (f.v_centre) format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
    if (f.wrap) format_set_text_wrap(x);
    if (!f.number_format.empty()) format_set_num_format(x, f.number_format.c_str());
    if (f.font_size > 0) format_set_font_size(x, f.font_size);
    if (f.quote_prefix) {
        // This libxlsxwriter cannot write the quote prefix. The style must
        // still stay apart from its unquoted twin, which libxlsxwriter would
        // merge with it: mark it in a field that only differential
        // (conditional) styles use, which this writer never creates. The
        // attribute itself is added to the styles part after closing.
        x->dxf_bg_color = 0x00FFFFFE;
    }
    return x;
}

// Adds quotePrefix="1" to the cell styles (<xf> of <cellXfs>) at the given
// indices. Returns false when the part does not look as expected.
bool add_quote_prefix(std::string& styles, const std::vector<std::int32_t>& indices) {
    const std::size_t begin = styles.find("<cellXfs");
    const std::size_t end = styles.find("</cellXfs>");
    if (begin == std::string::npos || end == std::string::npos) return false;
    std::vector<std::size_t> xf_positions;
    for (std::size_t p = styles.find("<xf ", begin); p != std::string::npos && p < end;
         p = styles.find("<xf ", p + 4))
        xf_positions.push_back(p);
    std::vector<std::int32_t> sorted = indices;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());  // back to front keeps positions valid
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (std::int32_t i : sorted) {
        if (i < 0 || static_cast<std::size_t>(i) >= xf_positions.size()) return false;
        styles.insert(xf_positions[static_cast<std::size_t>(i)] + 3, " quotePrefix=\"1\"");
    }
    return true;
}

// Rewrites xl/styles.xml of the finished package in place.
std::string patch_styles(const std::string& path, const std::vector<std::int32_t>& indices) {
    int zerr = 0;
    zip_t* za = zip_open(path.c_str(), 0, &zerr);
    if (!za) return "impossibile riaprire la cartella di lavoro scritta";
    const zip_int64_t idx = zip_name_locate(za, "xl/styles.xml", 0);
    zip_stat_t st;
    zip_stat_init(&st);
    if (idx < 0 || zip_stat_index(za, static_cast<zip_uint64_t>(idx), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE)) {
        zip_discard(za);
        return "stili della cartella di lavoro mancanti";
    }
    std::string styles(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(idx), 0);
    const bool read_ok = zf && zip_fread(zf, styles.data(), st.size) == static_cast<zip_int64_t>(st.size);
    if (zf) zip_fclose(zf);
    if (!read_ok || !add_quote_prefix(styles, indices)) {
        zip_discard(za);
        return "stili della cartella di lavoro illeggibili";
    }
    zip_source_t* src = zip_source_buffer(za, styles.data(), styles.size(), 0);
    if (!src || zip_file_replace(za, static_cast<zip_uint64_t>(idx), src, 0) != 0) {
        if (src) zip_source_free(src);
        zip_discard(za);
        return "impossibile aggiornare gli stili della cartella di lavoro";
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        return "impossibile aggiornare gli stili della cartella di lavoro";
    }
    return {};
}

}  // namespace

CellFormat header_format() {
    CellFormat f;
    f.bold = true;
    f.border = true;
    f.align = HAlign::Centre;
    return f;
}

// ------------------------------------------------------------------ writer

std::size_t XlsxWriter::FormatHash::operator()(const CellFormat& f) const {
    std::size_t h = std::hash<std::string>{}(f.number_format);
    auto mix = [&h](std::uint64_t v) {
        h ^= std::hash<std::uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    };
    mix((f.bold ? 1u : 0u) | (f.border ? 2u : 0u) | (f.v_centre ? 4u : 0u) | (f.wrap ? 8u : 0u) |
        (f.quote_prefix ? 16u : 0u) | (static_cast<unsigned>(f.align) << 5));
    mix(f.font_colour ? 0x1000000ull | *f.font_colour : 0);
    mix(f.fill ? 0x1000000ull | *f.fill : 0);
    std::uint64_t size_bits;
    std::memcpy(&size_bits, &f.font_size, sizeof size_bits);
    mix(size_bits);
    return h;
}

XlsxWriter::XlsxWriter(std::string target_path, XlsxWriterOptions options)
    : m_target(std::move(target_path)), m_file(m_target, {.private_file = options.private_file}) {
    lxw_workbook_options opt{};
    // Row by row, each row goes to disk as the next one starts; otherwise
    // cells may come in any order and the whole sheet stays in memory.
    opt.constant_memory = options.rows_in_order ? LXW_TRUE : LXW_FALSE;
    opt.tmpdir = nullptr;
    opt.use_zip64 = options.use_zip64 ? LXW_TRUE : LXW_FALSE;
    const std::string temp = platform::path_to_utf8(m_file.temp_path());
    m_wb = workbook_new_opt(temp.c_str(), &opt);
    if (!m_wb) fail("memoria insufficiente");
    m_formats.push_back(FormatEntry{});  // kPlainFormat
    m_format_ids.emplace(CellFormat{}, kPlainFormat);
}

XlsxWriter::~XlsxWriter() {
    if (m_wb) lxw_workbook_free(m_wb);  // discards without writing
    // m_file removes the temporary file unless it was committed.
}

void XlsxWriter::ensure_open() const {
    if (!m_wb) fail("la cartella di lavoro è già stata chiusa");
}

void XlsxWriter::fail(const std::string& detail) const {
    throw WriteError::for_path(m_target, detail);
}

XlsxSheet& XlsxWriter::add_sheet(const std::string& name) {
    ensure_open();
    if (!name.empty()) {
        const lxw_error err = workbook_validate_sheet_name(m_wb, name.c_str());
        if (err != LXW_NO_ERROR) fail("nome del foglio non valido: " + name);
    }
    lxw_worksheet* ws = workbook_add_worksheet(m_wb, name.empty() ? nullptr : name.c_str());
    if (!ws) fail("impossibile aggiungere il foglio " + name);
    const std::string actual = ws->name ? ws->name : name;
    m_sheets.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(*this, ws, actual)));
    return *m_sheets.back();
}

FormatId XlsxWriter::format(const CellFormat& f) {
    auto it = m_format_ids.find(f);
    if (it != m_format_ids.end()) return it->second;
    ensure_open();
    lxw_format* x = make_lxw_format(m_wb, f);
    if (!x) fail("memoria insufficiente");
    const auto id = static_cast<FormatId>(m_formats.size());
    FormatEntry e;
    e.spec = f;
    e.fmt = x;
    m_formats.push_back(std::move(e));
    m_format_ids.emplace(f, id);
    return id;
}

FormatId XlsxWriter::variant(FormatId f, FormatId FormatEntry::*twin, void (*change)(CellFormat&)) {
    if (m_formats[f].*twin == 0) {
        CellFormat spec = m_formats[f].spec;
        change(spec);
        const FormatId v = format(spec);  // may grow m_formats: index again after
        m_formats[f].*twin = v;
    }
    return m_formats[f].*twin;
}

FormatId XlsxWriter::quoted_variant(FormatId f) {
    if (m_formats[f].spec.quote_prefix) return f;
    return variant(f, &FormatEntry::quoted, [](CellFormat& spec) { spec.quote_prefix = true; });
}

FormatId XlsxWriter::datetime_variant(FormatId f) {
    if (!m_formats[f].spec.number_format.empty()) return f;
    return variant(f, &FormatEntry::datetime,
                   [](CellFormat& spec) { spec.number_format = kDateTimeNumberFormat; });
}

FormatId XlsxWriter::time_variant(FormatId f) {
    if (!m_formats[f].spec.number_format.empty()) return f;
    return variant(f, &FormatEntry::time, [](CellFormat& spec) { spec.number_format = kTimeNumberFormat; });
}

void XlsxWriter::mark_quote_prefixes() {
    // Style indices are given out when a style is first used; asking now
    // gives the index the cells were written with.
    for (FormatEntry& e : m_formats)
        if (e.used && e.spec.quote_prefix && e.fmt) m_quote_xf.push_back(lxw_format_get_xf_index(e.fmt));
}

void XlsxWriter::save() {
    ensure_open();
    if (m_sheets.empty()) add_sheet();  // a workbook needs a sheet
    mark_quote_prefixes();
    // A cell takes at most about 50 bytes of sheet XML, a text its bytes
    // twice over (shared strings and their index). Past half the 4 GB a
    // plain zip entry holds, ZIP64 it is.
    if (m_cells * 50 + m_text_bytes * 2 > (2ull << 30)) m_wb->options.use_zip64 = LXW_TRUE;
    lxw_error err;
    int close_errno = 0;
    {
        const ClassicNumbers classic;
        // libxlsxwriter prints its own English "[ERROR][packager.c:...]"
        // lines on the standard error; the user gets the Italian cause below.
        platform::StderrCapture quiet;
        errno = 0;
        err = workbook_close(m_wb);  // frees the workbook whatever the outcome
        close_errno = errno;
        pass_on_foreign_lines(quiet.release());
    }
    m_wb = nullptr;
    if (err != LXW_NO_ERROR) {
        std::string detail = lxw_detail(err);
        if (is_file_error(err)) detail = file_error_detail(err, close_errno, m_file.target().parent_path());
        m_file.discard();
        fail(detail);
    }
    if (!m_quote_xf.empty()) {
        const std::string problem = patch_styles(platform::path_to_utf8(m_file.temp_path()), m_quote_xf);
        if (!problem.empty()) {
            m_file.discard();
            fail(problem);
        }
    }
    m_file.commit();
    if (m_cut_cells > 0) common::console_line("WARNING: " + m_target + ": " + cut_cells_notice(m_cut_cells));
}

// ------------------------------------------------------------------ sheet

void XlsxSheet::check(int code) {
    const auto err = static_cast<lxw_error>(code);
    if (err != LXW_NO_ERROR) m_owner.fail(lxw_detail(err));
}

void XlsxSheet::put_clean_text(std::uint32_t row, std::uint16_t col, std::string_view text, FormatId f,
                               bool quote) {
    if (quote) f = m_owner.quoted_variant(f);
    m_owner.m_text_bytes += text.size();
    check(worksheet_write_string(m_ws, row, col, text.data(), m_owner.use(f)));
}

void XlsxSheet::write_text(std::uint32_t row, std::uint16_t col, std::string_view text, FormatId f) {
    m_owner.ensure_open();
    if (text_is_clean(text))
        m_scratch.assign(text);
    else if (clean_text(text, m_scratch))
        ++m_owner.m_cut_cells;
    put_clean_text(row, col, m_scratch, f, starts_like_formula(m_scratch));
}

void XlsxSheet::merge_text(std::uint32_t first_row, std::uint16_t first_col, std::uint32_t last_row,
                           std::uint16_t last_col, std::string_view text, FormatId f) {
    m_owner.ensure_open();
    // The merge writes an empty text in its first cell; the text then replaces it the usual way, so
    // that it is cleaned and quoted like any other.
    check(worksheet_merge_range(m_ws, first_row, first_col, last_row, last_col, "", m_owner.use(f)));
    write_text(first_row, first_col, text, f);
}

void XlsxSheet::write_number(std::uint32_t row, std::uint16_t col, double v, FormatId f) {
    m_owner.ensure_open();
    if (std::isnan(v)) return write_blank(row, col, f);
    if (std::isinf(v)) return write_text(row, col, v < 0 ? "-inf" : "inf", f);
    check(worksheet_write_number(m_ws, row, col, v, m_owner.use(f)));
}

void XlsxSheet::write_datetime(std::uint32_t row, std::uint16_t col, reading::Millis ms, FormatId f) {
    m_owner.ensure_open();
    const auto serial = excel_serial(ms);
    if (!serial) return write_text(row, col, reading::format_datetime(ms), f);
    check(worksheet_write_number(m_ws, row, col, *serial, m_owner.use(m_owner.datetime_variant(f))));
}

void XlsxSheet::write_time(std::uint32_t row, std::uint16_t col, reading::Millis ms, FormatId f) {
    m_owner.ensure_open();
    const double fraction = static_cast<double>(ms) / reading::kMillisPerDay;
    check(worksheet_write_number(m_ws, row, col, fraction, m_owner.use(m_owner.time_variant(f))));
}

void XlsxSheet::write_bool(std::uint32_t row, std::uint16_t col, bool v, FormatId f) {
    m_owner.ensure_open();
    check(worksheet_write_boolean(m_ws, row, col, v ? 1 : 0, m_owner.use(f)));
}

void XlsxSheet::write_blank(std::uint32_t row, std::uint16_t col, FormatId f) {
    m_owner.ensure_open();
    if (row >= kMaxRows || col >= kMaxCols) m_owner.fail(lxw_detail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
    if (f == kPlainFormat) return;  // nothing to show
    check(worksheet_write_blank(m_ws, row, col, m_owner.use(f)));
}

void XlsxSheet::write(std::uint32_t row, std::uint16_t col, const reading::Value& v, FormatId f) {
    switch (v.type) {
        case reading::CellType::Empty:
            return write_blank(row, col, f);
        case reading::CellType::Number:
            return write_number(row, col, v.number, f);
        case reading::CellType::Text:
            return write_text(row, col, v.text, f);
        case reading::CellType::DateTime:
            return write_datetime(row, col, v.millis, f);
        case reading::CellType::Time:
            return write_time(row, col, v.millis, f);
        case reading::CellType::Bool:
            return write_bool(row, col, v.truth, f);
    }
}

void XlsxSheet::write(std::uint32_t row, std::uint16_t col, const reading::Value& v, const CellFormat& f) {
    write(row, col, v, m_owner.format(f));
}

void XlsxSheet::set_column_width(std::uint16_t first, std::uint16_t last, double width) {
    m_owner.ensure_open();
    check(worksheet_set_column(m_ws, first, last, width, nullptr));
}

void XlsxSheet::set_row_height(std::uint32_t row, double height) {
    m_owner.ensure_open();
    check(worksheet_set_row(m_ws, row, height, nullptr));
}

void XlsxSheet::freeze_panes(std::uint32_t row, std::uint16_t col) {
    m_owner.ensure_open();
    if (row >= kMaxRows || col >= kMaxCols) m_owner.fail(lxw_detail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
    worksheet_freeze_panes(m_ws, row, col);
}

void XlsxSheet::autofilter(std::uint32_t first_row, std::uint16_t first_col, std::uint32_t last_row,
                           std::uint16_t last_col) {
    m_owner.ensure_open();
    check(worksheet_autofilter(m_ws, first_row, first_col, last_row, last_col));
}

// ------------------------------------------------------------------ tables

void write_table(XlsxSheet& sheet, const reading::Table& table, const TableStyle& style) {
    XlsxWriter& w = sheet.m_owner;
    w.ensure_open();
    const std::size_t cols = table.column_count();
    const std::size_t rows = table.row_count();
    if (cols > kMaxCols || style.first_row + 1 + static_cast<std::uint64_t>(rows) > kMaxRows)
        w.fail("la tabella supera i limiti di righe o colonne di Excel");

    const FormatId header_default = w.format(style.header);
    for (std::size_t c = 0; c < cols; ++c) {
        const FormatId h = c < style.column_header.size() && style.column_header[c]
                               ? w.format(*style.column_header[c])
                               : header_default;
        sheet.write_text(style.first_row, static_cast<std::uint16_t>(c), table.column(c).name(), h);
    }

    // Texts come from the table's pool: each distinct text is checked once.
    // 0 unchecked, 1 clean, 2 clean and formula-like, 3 needs cleaning.
    std::vector<std::uint8_t> text_state(table.pool().size(), 0);

    // Row by row, so that a workbook written in constant memory takes each
    // row as it comes; each column's formats are looked up once.
    std::vector<FormatId> cell_format(cols), datetime(cols, 0), time(cols, 0);
    for (std::size_t c = 0; c < cols; ++c)
        cell_format[c] = c < style.column_cells.size() ? w.format(style.column_cells[c]) : kPlainFormat;
    for (std::size_t r = 0; r < rows; ++r) {
        const auto row = static_cast<std::uint32_t>(style.first_row + 1 + r);
        for (std::size_t c = 0; c < cols; ++c) {
            const reading::Column& column = table.column(c);
            const FormatId cell = cell_format[c];
            const auto col = static_cast<std::uint16_t>(c);
            switch (column.type(r)) {
                case reading::CellType::Empty:
                    if (cell != kPlainFormat) sheet.write_blank(row, col, cell);
                    break;
                case reading::CellType::Number:
                    sheet.write_number(row, col, column.number(r), cell);
                    break;
                case reading::CellType::Text: {
                    const std::uint32_t id = column.text_id(r);
                    const std::string_view text = table.pool().get(id);
                    std::uint8_t& state = text_state[id];
                    if (state == 0) state = !text_is_clean(text) ? 3 : starts_like_formula(text) ? 2 : 1;
                    if (state == 3) {
                        sheet.write_text(row, col, text, cell);
                    } else {
                        // Pool texts are whole std::strings, so the view is NUL-terminated.
                        sheet.put_clean_text(row, col, text, cell, state == 2);
                    }
                    break;
                }
                case reading::CellType::DateTime: {
                    const auto serial = excel_serial(column.millis(r));
                    if (!serial) {
                        sheet.write_datetime(row, col, column.millis(r), cell);  // written as its text
                        break;
                    }
                    if (datetime[c] == 0) datetime[c] = w.datetime_variant(cell);
                    sheet.check(worksheet_write_number(sheet.m_ws, row, col, *serial, w.use(datetime[c])));
                    break;
                }
                case reading::CellType::Time:
                    if (time[c] == 0) time[c] = w.time_variant(cell);
                    sheet.check(worksheet_write_number(
                        sheet.m_ws, row, col, static_cast<double>(column.millis(r)) / reading::kMillisPerDay,
                        w.use(time[c])));
                    break;
                case reading::CellType::Bool:
                    sheet.write_bool(row, col, column.truth(r), cell);
                    break;
            }
        }
    }
}

// ------------------------------------------------------------------ as written

reading::Value value_as_written(const reading::Value& v) {
    switch (v.type) {
        case reading::CellType::Number:
            if (std::isnan(v.number)) return reading::Value::empty();
            if (std::isinf(v.number)) return reading::Value::str(v.number < 0 ? "-inf" : "inf");
            return v;
        case reading::CellType::DateTime:
            if (!excel_serial(v.millis)) return reading::Value::str(reading::format_datetime(v.millis));
            return v;
        case reading::CellType::Text: {
            if (text_is_clean(v.text)) return v;
            std::string out;
            clean_text(v.text, out, false);
            if (out == v.text) return v;  // only escape look-alikes, which a reader gets back as written
            return reading::Value::str(std::move(out));
        }
        default:
            return v;
    }
}

}  // namespace orva::exports

namespace orva::exports {

std::string cut_cells_notice(std::uint64_t cut_cells) {
    if (cut_cells == 0) return {};
    if (cut_cells == 1)
        return "1 cella con un testo più lungo di 32.767 caratteri (il massimo di una cella) è stata "
               "troncata.";
    return std::to_string(cut_cells) +
           " celle con un testo più lungo di 32.767 caratteri (il massimo di una cella) sono state troncate.";
}

std::string with_cut_cells_notice(std::string message, std::uint64_t cut_cells) {
    if (cut_cells == 0) return message;
    const std::string notice = cut_cells_notice(cut_cells);
    const std::size_t last = message.rfind("\n\n");
    if (last != std::string::npos && !message.empty() && message.back() == '?')
        return message.insert(last, "\n\n" + notice);
    return message + "\n\n" + notice;
}

}  // namespace orva::exports
