/*
 * Draws tables as landscape A4 PDF pages, writing the page operators itself and leaving fonts,
 * document structure and file output to libharu. The table writer lays out title, heading, rows
 * and footer in millimetres from the top-left corner and hands them as cells to the document,
 * which appends operators to one buffer for the current page. Starting another page or saving
 * compresses that buffer into the page's stream, so a finished page cannot be drawn on again. The
 * font, size and fill in force are recorded beside the buffer and must stay in step with it.
 * Errors become exceptions that also discard the output file, and saving commits the temporary
 * file as its last step.
 */
#include "core/export/pdf_table_writer.h"

#include <hpdf.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "core/common/file_name.h"
#include "core/common/utf8.h"
#include "core/export/atomic_file.h"
#include "core/platform/paths.h"

namespace orva::exports {
namespace {

namespace fs = std::filesystem;

// A point is 1/72 inch and an inch is 25.4 mm, so 297 mm become 841.89 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kBorderWidthMm = 0.2;
// Page operators repeat themselves so much that the fastest level packs them nearly as well as
// the default one (a 100,000-row report: 16 MB against 13 MB) in half the time.
constexpr int kPageCompression = Z_BEST_SPEED;
constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kRegularFile = "DejaVuSans.ttf";
constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";

// The folder holding both font files, or empty.
fs::path font_directory() {
    std::vector<fs::path> candidates;
    const fs::path exe = platform::program_directory();
    if (!exe.empty()) {
        candidates.push_back(exe / "fonts");
        candidates.push_back(exe / ".." / "share" / "orva" / "fonts");
    }
#if !defined(_WIN32)
    candidates.emplace_back("/usr/share/fonts/truetype/dejavu");  // Debian's fonts-dejavu-core
#endif
    // The first match wins, so fonts shipped with the program go before the system's. The
    // error_code overloads make an unreadable folder count as a miss instead of throwing.
    for (const auto& dir : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(dir / kRegularFile, ec) && fs::is_regular_file(dir / kBoldFile, ec))
            return dir;
    }
    return {};
}

// Numbers of the content stream: two decimals, trailing zeros dropped.
void put_number(std::string& out, double v) {
    // Working in whole hundredths rounds just once: -0.567 becomes -57 and prints as -0.57, 12.5
    // becomes 1250 and prints as 12.5. A value that rounds to zero, such as -0.004, loses its sign
    // and prints as 0.
    long long c = std::llround(v * 100);
    if (c < 0) {
        out.push_back('-');
        c = -c;
    }
    char digits[24];
    int n = 0;
    long long whole = c / 100;
    // Digits come out lowest first and are reversed below. The test at the end of the loop gives
    // 0.57 its leading zero.
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n) out.push_back(digits[--n]);
    const int frac = static_cast<int>(c % 100);
    if (frac) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + frac / 10));
        if (frac % 10) out.push_back(static_cast<char>('0' + frac % 10));
    }
    out.push_back(' ');
}

// A colour component as a fraction with three decimals.
void put_component(std::string& out, std::uint8_t v) {
    // Adding 127 before the integer division rounds to the nearest thousandth: 128 gives 128127 /
    // 255 = 502, written 0.502. Only 255 reaches 1000, which three decimals cannot hold, hence the
    // separate branch.
    const int thousandths = (v * 1000 + 127) / 255;
    if (thousandths >= 1000) {
        out += "1 ";
        return;
    }
    out += "0.";
    out.push_back(static_cast<char>('0' + thousandths / 100));
    out.push_back(static_cast<char>('0' + thousandths / 10 % 10));
    out.push_back(static_cast<char>('0' + thousandths % 10));
    out.push_back(' ');
}

void put_colour(std::string& out, PdfColour c) {
    put_component(out, c.r);
    put_component(out, c.g);
    put_component(out, c.b);
}

// The code points a cell draws: what the font's 16-bit codes can carry,
// control characters as blanks.
template <class Fn>
void for_each_code(std::string_view text, Fn fn) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = common::decode_utf8(text, i, cp);
        // An undecodable byte is consumed alone and drawn as one replacement character, so the
        // loop always advances and decoding resumes at the next byte.
        if (len == 0) {
            cp = kReplacement;
            len = 1;
        }
        i += len;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) cp = ' ';
        // Without this the cast below would cut a code point such as U+1F600 to F600, an unrelated
        // character.
        if (cp > 0xFFFF) cp = kReplacement;
        fn(static_cast<std::uint16_t>(cp));
    }
}

// A ToUnicode map that says what libharu's codes already are: Unicode code
// points (the library's own map is written as a CID map, which readers
// complain about and some cannot extract text from).
std::string identity_to_unicode() {
    std::string s =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<int> high;
    for (int h = 0; h < 256; ++h)
        if (h < 0xD8 || h > 0xDF) high.push_back(h);  // no surrogates
    // A CMap block may hold at most 100 entries, so the 248 high bytes left go out as blocks of
    // 100, 100 and 48. Within a range only the low byte varies, as in <4100> <41FF> <4100>, which
    // maps each code to itself.
    for (std::size_t i = 0; i < high.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, high.size() - i);
        s += std::to_string(n) + " beginbfrange\n";
        char buf[40];
        for (std::size_t k = i; k < i + n; ++k) {
            std::snprintf(buf, sizeof buf, "<%02X00> <%02XFF> <%02X00>\n", high[k], high[k], high[k]);
            s += buf;
        }
        s += "endbfrange\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

// The first error libharu reports; the library goes on returning error
// codes, which the writer checks after each call.
struct ErrorSink {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

// Called by libharu with the address of the document's ErrorSink. Later errors are often
// consequences of the first, so they do not overwrite it.
void on_hpdf_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data) {
    auto* sink = static_cast<ErrorSink*>(user_data);
    if (sink->error == HPDF_OK) {
        sink->error = error_no;
        sink->detail = detail_no;
    }
}

// Names the filter that undoes flush_page's compress2 call: its zlib format is what FlateDecode
// expects. The two must change together.
HPDF_STATUS write_flate_filter(HPDF_Dict, HPDF_Stream stream) {
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

}  // namespace

struct PdfDocument::Impl {
    // Must stay declared before file, which is initialised from it.
    std::string target;
    AtomicFile file;
    HPDF_Doc pdf = nullptr;
    std::array<HPDF_Font, 2> fonts{};        // regular, bold
    std::array<std::vector<int>, 2> widths;  // 1/1000 em per code; -1 not asked yet
    // libharu holds this member's address from HPDF_New on. Impl lives on the heap and is freed
    // after the library's document, so the address stays valid for every callback.
    ErrorSink errors;
    bool finished = false;

    HPDF_Page page = nullptr;
    std::size_t pages = 0;
    std::string content;  // the current page's operators
    // The resource names of the two fonts on the current page, refreshed by add_page.
    std::array<std::string, 2> font_names;
    // What the page's graphics state holds, to leave out repeated operators.
    int current_font = -1;
    double current_size = -1;
    // Empty means unknown, so the next set_fill writes its operator whatever the colour.
    std::optional<PdfColour> current_fill;
    std::string text_scratch;

    explicit Impl(std::string path) : target(std::move(path)), file(target) {}

    // Also runs when the PdfDocument constructor throws, since m_impl is complete by then. After a
    // successful save pdf is null and there is nothing left to free.
    ~Impl() {
        if (pdf) HPDF_Free(pdf);
    }

    // Setting finished first makes any later add_page or save refuse to go on with a half-written
    // document.
    [[noreturn]] void fail(const std::string& detail) {
        finished = true;
        file.discard();
        throw WriteError::for_path(target, detail);
    }

    // Fails on the returned status or on an error recorded earlier, so a failure in a call whose
    // result was not looked at surfaces at the next check. The recorded error is preferred in the
    // message, being the first cause.
    void check(HPDF_STATUS status, const char* what) {
        if (status == HPDF_OK && errors.error == HPDF_OK) return;
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s: errore PDF 0x%04X/%u", what,
                      static_cast<unsigned>(errors.error != HPDF_OK ? errors.error : status),
                      static_cast<unsigned>(errors.detail));
        fail(buf);
    }

    // The table has an entry for every 16-bit code once load_fonts has run, so no range check is
    // needed. Each glyph is asked for once per font.
    int width(int font, std::uint16_t code) {
        std::vector<int>& w = widths[static_cast<std::size_t>(font)];
        int& slot = w[code];
        // Asking libharu also marks the glyph as used, so the embedded
        // subset carries it.
        if (slot < 0) slot = HPDF_Font_GetUnicodeWidth(fonts[static_cast<std::size_t>(font)], code);
        return slot;
    }

    void load_fonts() {
        const fs::path dir = font_directory();
        if (dir.empty()) fail("carattere DejaVu Sans non trovato");
        const std::string regular = platform::path_to_utf8(dir / kRegularFile);
        const std::string bold = platform::path_to_utf8(dir / kBoldFile);
        const char* regular_name = HPDF_LoadTTFontFromFile(pdf, regular.c_str(), HPDF_TRUE);
        const char* bold_name = HPDF_LoadTTFontFromFile(pdf, bold.c_str(), HPDF_TRUE);
        // The status passed here is never HPDF_OK, so check is certain to throw and the null names
        // go no further. The other null tests rely on the same thing.
        if (!regular_name || !bold_name) check(HPDF_FAILD_TO_ALLOC_MEM, "caricamento del carattere");
        fonts[0] = HPDF_GetFont(pdf, regular_name, "UTF-8");
        fonts[1] = HPDF_GetFont(pdf, bold_name, "UTF-8");
        if (!fonts[0] || !fonts[1]) check(HPDF_INVALID_FONT, "caricamento del carattere");
        const std::string cmap = identity_to_unicode();
        for (HPDF_Font f : fonts) {
            HPDF_Dict map = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
            if (!map) check(HPDF_FAILD_TO_ALLOC_MEM, "mappa dei caratteri");
            map->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
            check(HPDF_Stream_Write(map->stream, reinterpret_cast<const HPDF_BYTE*>(cmap.data()),
                                    static_cast<HPDF_UINT>(cmap.size())),
                  "mappa dei caratteri");
            check(HPDF_Dict_Add(static_cast<HPDF_Dict>(f), "ToUnicode", map), "mappa dei caratteri");
        }
        // Until this runs the width tables are empty and width() must not be called.
        for (auto& w : widths) w.assign(0x10000, -1);
    }

    // Compresses the finished page's operators into its content stream.
    void flush_page() {
        // No page is open on the first add_page call.
        if (!page) return;
        auto* attr = static_cast<HPDF_PageAttr>(static_cast<HPDF_Dict>(page)->attr);
        // compressBound gives the worst-case size, so compress2 cannot run out of room; it then
        // lowers size to the bytes really used, and only those are written.
        uLongf size = compressBound(static_cast<uLong>(content.size()));
        std::string packed(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                      reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
                      kPageCompression) != Z_OK)
            fail("compressione della pagina non riuscita");
        // libharu writes a stream's Filter entry only for what it compresses
        // itself; the entry for ours goes in through the dictionary's write hook.
        attr->contents->write_fn = write_flate_filter;
        check(HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(packed.data()),
                                static_cast<HPDF_UINT>(size)),
              "pagina");
        content.clear();
        page = nullptr;
    }

    // A rectangle from the top-left corner in millimetres, in the page's points.
    void put_rect(double x, double y, double w, double h) {
        put_number(content, x * kPointsPerMm);
        // PDF measures upwards from the bottom edge, and a rectangle starts at its lower-left
        // corner. On a page 210 mm high, y = 20 and h = 6 put that corner at 184 mm, or 521.57
        // points.
        put_number(content, (kPdfPageHeightMm - y - h) * kPointsPerMm);
        put_number(content, w * kPointsPerMm);
        put_number(content, h * kPointsPerMm);
        content += "re ";
    }

    // The same operator colours both backgrounds and text, because glyphs are painted with the
    // fill colour. A cell with a fill and a different text colour therefore switches it twice.
    void set_fill(PdfColour c) {
        if (current_fill && *current_fill == c) return;
        put_colour(content, c);
        content += "rg\n";
        current_fill = c;
    }
};

PdfDocument::PdfDocument(std::string target_path) : m_impl(std::make_unique<Impl>(std::move(target_path))) {
    Impl& d = *m_impl;
    d.pdf = HPDF_New(on_hpdf_error, &d.errors);
    if (!d.pdf) d.fail("memoria insufficiente");
    // Pages are compressed here, page by page (so the document is never held
    // uncompressed); fonts and maps by libharu.
    d.check(HPDF_SetCompressionMode(d.pdf, HPDF_COMP_IMAGE | HPDF_COMP_METADATA), "compressione");
    // Must come before load_fonts, which asks for its fonts with the "UTF-8" encoding.
    d.check(HPDF_UseUTFEncodings(d.pdf), "codifica UTF-8");
    d.load_fonts();
}

// Defined here because deleting the unique_ptr's Impl needs the complete type.
PdfDocument::~PdfDocument() = default;

void PdfDocument::add_page() {
    Impl& d = *m_impl;
    if (d.finished) d.fail("documento già chiuso");
    // The previous page has to be packed before d.page and the shared buffer pass to the new one.
    d.flush_page();
    d.page = HPDF_AddPage(d.pdf);
    if (!d.page) d.check(HPDF_FAILD_TO_ALLOC_MEM, "nuova pagina");
    d.check(HPDF_Page_SetSize(d.page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE), "formato pagina");
    for (std::size_t i = 0; i < d.fonts.size(); ++i) {
        // Registers the font with the page's resources.
        const char* name = HPDF_Page_GetLocalFontName(d.page, d.fonts[i]);
        if (!name) d.check(HPDF_INVALID_FONT, "risorse della pagina");
        d.font_names[i] = name;
    }
    ++d.pages;
    // Each page starts with a fresh graphics state, so nothing set on the previous page still
    // holds. Keeping the old record would leave out the first font or colour operator of this
    // page.
    d.current_font = -1;
    d.current_size = -1;
    d.current_fill.reset();
    // Sets the width of all cell borders on the page: 0.2 mm, written as 0.57 points.
    put_number(d.content, kBorderWidthMm * kPointsPerMm);
    d.content += "w\n";
}

std::size_t PdfDocument::page_count() const {
    return m_impl->pages;
}

// Adds the glyph widths in thousandths of an em and converts to millimetres: 5000 units at 9 pt
// are 45 points, or 15.875 mm. Needs no open page.
double PdfDocument::text_width(std::string_view text, bool bold, double size_pt) {
    Impl& d = *m_impl;
    long long units = 0;
    for_each_code(text, [&](std::uint16_t code) { units += d.width(bold ? 1 : 0, code); });
    return static_cast<double>(units) * size_pt / 1000.0 / kPointsPerMm;
}

// Shrinking is off unless the minimum lies above zero and below the normal size; this also gives
// std::clamp valid bounds. The last test avoids dividing by zero for text without width.
double pdf_fitted_size(double text_width_mm_at_1pt, double width_mm, const PdfCellStyle& style) {
    if (style.min_size_pt <= 0 || style.min_size_pt >= style.size_pt || text_width_mm_at_1pt <= 0)
        return style.size_pt;
    const double room = width_mm - 2 * kPdfCellMarginMm;
    if (text_width_mm_at_1pt * style.size_pt <= room) return style.size_pt;
    // A tenth of a point below the exact fit keeps rounding in the page's numbers from clipping.
    const double fit = std::floor(room / text_width_mm_at_1pt * 10) / 10;
    // With 30 mm of room and text 3.9 mm wide at 1 pt, a 9 pt style would need 35.1 mm; 30 / 3.9 =
    // 7.69 is cut to 7.6. Were the minimum 8, the result would be 8 and the text would still be
    // too wide, which cell_text handles by clipping.
    return std::clamp(fit, style.min_size_pt, style.size_pt);
}

void PdfDocument::cell(double x, double y, double w, double h, std::string_view text,
                       const PdfCellStyle& style) {
    // The box goes first, since its fill would cover text drawn before it.
    cell_box(x, y, w, h, style);
    cell_text(x, y, w, h, text, style);
}

void PdfDocument::cell_box(double x, double y, double w, double h, const PdfCellStyle& style) {
    Impl& d = *m_impl;
    if (!d.page) add_page();
    if (!style.fill && !style.border) return;
    if (style.fill) d.set_fill(*style.fill);
    d.put_rect(x, y, w, h);
    // B fills and strokes, f fills, S strokes. No stroke colour is ever set, so borders have PDF's
    // default black.
    d.content += style.fill ? (style.border ? "B\n" : "f\n") : "S\n";
}

void PdfDocument::cell_text(double x, double y, double w, double h, std::string_view text,
                            const PdfCellStyle& style) {
    Impl& d = *m_impl;
    if (!d.page) add_page();
    if (text.empty()) return;
    std::string& out = d.content;
    const int font = style.bold ? 1 : 0;
    long long units = 0;
    std::string& hex = d.text_scratch;
    hex.clear();
    static constexpr char kHex[] = "0123456789ABCDEF";
    // One pass both measures the text and encodes it as four hex digits per code, so A becomes
    // 0041.
    for_each_code(text, [&](std::uint16_t code) {
        units += d.width(font, code);
        hex.push_back(kHex[code >> 12]);
        hex.push_back(kHex[(code >> 8) & 15]);
        hex.push_back(kHex[(code >> 4) & 15]);
        hex.push_back(kHex[code & 15]);
    });
    const double size_pt = pdf_fitted_size(static_cast<double>(units) / 1000.0 / kPointsPerMm, w, style);
    const double text_w = static_cast<double>(units) * size_pt / 1000.0 / kPointsPerMm;
    // Centred text wider than its cell gets a negative offset: 24 mm in a 20 mm cell give -2, so
    // it is cut equally on both sides. Other text starts at the margin and is cut on the right.
    const double dx = style.align == PdfAlign::Centre ? (w - text_w) / 2 : kPdfCellMarginMm;
    const bool clip = dx < 0 || dx + text_w > w;
    // Taken before the q operator below, so that these copies describe the state Q will bring
    // back.
    const int saved_font = d.current_font;
    const double saved_size = d.current_size;
    const std::optional<PdfColour> saved_fill = d.current_fill;
    if (clip) {
        out += "q ";
        d.put_rect(x, y, w, h);
        out += "W n\n";
    }
    d.set_fill(style.text);
    out += "BT ";
    // Font and size outlast ET, so a run of cells in one style needs a single Tf.
    if (d.current_font != font || d.current_size != size_pt) {
        out += '/';
        out += d.font_names[static_cast<std::size_t>(font)];
        out += ' ';
        put_number(out, size_pt);
        out += "Tf ";
        d.current_font = font;
        d.current_size = size_pt;
    }
    // Puts the baseline 0.3 of the font size below the cell's middle, which centres the letters by
    // eye. For y = 20, h = 6 and 9 pt that is 23.95 mm from the top.
    const double baseline = y + h / 2 + 0.3 * size_pt / kPointsPerMm;
    // BT resets the text position, so Td takes page coordinates here and not a step from the
    // previous cell.
    put_number(out, (x + dx) * kPointsPerMm);
    put_number(out, (kPdfPageHeightMm - baseline) * kPointsPerMm);
    out += "Td <";
    out += hex;
    out += "> Tj ET\n";
    if (clip) {
        out += "Q\n";
        // Q has undone the font and colour set since q. Without restoring the record too, the next
        // cell would skip operators it needs.
        d.current_font = saved_font;
        d.current_size = saved_size;
        d.current_fill = saved_fill;
    }
}

void PdfDocument::save() {
    Impl& d = *m_impl;
    if (d.finished) d.fail("documento già chiuso");
    // A document without pages still gets one blank page.
    if (d.pages == 0) add_page();
    d.flush_page();
    errno = 0;
    const HPDF_STATUS saved = HPDF_SaveToFile(d.pdf, platform::path_to_utf8(d.file.temp_path()).c_str());
    // Copied at once, before another call can change errno; it was zeroed above so that an older
    // error is not taken for this one.
    const int save_errno = errno;
    // A write the system refused (a full disk, a file too large) is told by
    // its cause, not by libharu's error number.
    const HPDF_STATUS first = d.errors.error != HPDF_OK ? d.errors.error : saved;
    if (first == HPDF_FILE_IO_ERROR || first == HPDF_FILE_OPEN_ERROR)
        d.fail(write_failure_detail(save_errno, d.file.target().parent_path()));
    d.check(saved, "scrittura");
    HPDF_Free(d.pdf);
    // Keeps Impl's destructor from freeing the document a second time.
    d.pdf = nullptr;
    d.finished = true;
    d.file.commit();
}

// ---------------------------------------------------------------- tables

std::string pdf_page_footer(std::size_t page, std::size_t pages) {
    return "Pagina " + std::to_string(page) + " di " + std::to_string(pages);
}

std::string pdf_footer_name(std::string_view path) {
    return file_name_of(path, common::PathSeparators::Any);
}

PdfTableWriter::PdfTableWriter(std::string target_path, PdfTableLayout layout)
    : m_doc(std::move(target_path)), m_layout(std::move(layout)) {
    // The total must be known before the first page is drawn, because every footer prints it. That
    // is why the caller announces footer_rows in advance.
    if (!m_layout.footer.empty()) m_total_pages = pages_for(m_layout, m_layout.footer_rows);
    start_page();
}

std::size_t PdfTableWriter::pages_for(const PdfTableLayout& layout, std::size_t rows) {
    // The steps start_page and add_row take, so the count never differs from the pages drawn.
    auto top = [&](bool first) {
        double y = layout.top;
        if (!layout.title.empty()) y += layout.title_height + layout.title_space;
        if (!layout.heading.empty() && (first || layout.heading_on_every_page)) y += layout.heading_height;
        return y;
    };
    std::size_t pages = 1;
    double y = top(true);
    for (std::size_t r = 0; r < rows; ++r) {
        // A row ending exactly at the limit still fits. With rows starting at 18, 6 high and a
        // limit of 195, a page takes 29 rows (the last ends at 192), so 60 rows need 3 pages. Zero
        // rows still count as one page.
        if (y + layout.row_height > layout.bottom_limit) {
            ++pages;
            y = top(false);
        }
        y += layout.row_height;
    }
    return pages;
}

void PdfTableWriter::start_page() {
    m_doc.add_page();
    ++m_pages;
    m_y = m_layout.top;
    if (!m_layout.title.empty()) {
        const double width = kPdfPageWidthMm - m_layout.left - m_layout.right;
        m_doc.cell(m_layout.left, m_y, width, m_layout.title_height, m_layout.title, m_layout.title_style);
        m_y += m_layout.title_height + m_layout.title_space;
    }
    if (!m_layout.heading.empty() && (m_first_page || m_layout.heading_on_every_page)) {
        double x = m_layout.left;
        // Stops at the shorter list, so a heading without a width is not drawn.
        for (std::size_t c = 0; c < m_layout.heading.size() && c < m_layout.widths.size(); ++c) {
            m_doc.cell(x, m_y, m_layout.widths[c], m_layout.heading_height, m_layout.heading[c],
                       m_layout.heading_style);
            x += m_layout.widths[c];
        }
        m_y += m_layout.heading_height;
    }
    // The footer has a fixed place and leaves m_y alone; bottom_limit is what keeps rows from
    // running into it.
    if (!m_layout.footer.empty()) {
        // The file's name in the left half of the line, the page's number flush right.
        const double width = (kPdfPageWidthMm - m_layout.left - m_layout.right) / 2;
        const PdfCellStyle& style = m_layout.footer_style;
        const std::string number = pdf_page_footer(m_pages, m_total_pages);
        m_doc.cell(m_layout.left, m_layout.footer_top, width, m_layout.footer_height, m_layout.footer, style);
        // The cell is as wide as the number plus both margins, so left-aligned text in it ends one
        // margin short of the right edge.
        const double number_w = m_doc.text_width(number, style.bold, style.size_pt) + 2 * kPdfCellMarginMm;
        m_doc.cell(kPdfPageWidthMm - m_layout.right - number_w, m_layout.footer_top, number_w,
                   m_layout.footer_height, number, style);
    }
    m_first_page = false;
}

void PdfTableWriter::save() {
    // Footers already drawn carry the announced total, so a different number of rows or pages
    // would make them wrong; the document is then not saved.
    if (!m_layout.footer.empty() && (m_rows != m_layout.footer_rows || m_pages != m_total_pages))
        throw std::logic_error("PdfTableWriter: righe diverse da quelle annunciate per il piè di pagina");
    m_doc.save();
}

void PdfTableWriter::add_row(const std::vector<PdfCell>& cells) {
    // The test runs once per row, before anything is drawn, so a row is never split. A row too
    // tall even for an empty page gets a page of its own and runs past the limit.
    if (m_y + m_layout.row_height > m_layout.bottom_limit) start_page();
    ++m_rows;
    static const PdfCellStyle kPlain;
    // Cells beyond the last width are dropped, and a short row leaves its remaining columns
    // undrawn, without border or fill.
    const std::size_t n = std::min(cells.size(), m_layout.widths.size());
    // Backgrounds first, then texts: a row's cells mostly share their fill and their text
    // colour, so each colour is set about once per row instead of twice per cell.
    for (int pass = 0; pass < 2; ++pass) {
        double x = m_layout.left;
        for (std::size_t c = 0; c < n; ++c) {
            const PdfCellStyle& style = cells[c].style ? *cells[c].style : kPlain;
            if (pass == 0)
                m_doc.cell_box(x, m_y, m_layout.widths[c], m_layout.row_height, style);
            else
                m_doc.cell_text(x, m_y, m_layout.widths[c], m_layout.row_height, cells[c].text, style);
            x += m_layout.widths[c];
        }
    }
    m_y += m_layout.row_height;
}

}  // namespace orva::exports
