#pragma once
// PDF reports laid out as tables, over libharu: A4 landscape pages measured
// in millimetres from the top-left corner, cells with a fill, a thin border
// and one line of text, rows that flow onto new pages.
//
// Texts are drawn in DejaVu Sans (regular and bold), embedded as TrueType
// subsets, so that Italian accents, typographic quotes, apostrophes and
// symbols such as ≥ print and can be searched and copied. Characters beyond
// the font's 16-bit range (emoji) print as U+FFFD; control characters as
// blanks. Each glyph advances by its width in the font at the given size (no
// kerning), so text widths are exact sums of glyph widths.
//
// Nothing reaches the target before save(): the document goes to a temporary
// file beside it and is renamed into place, so a failed export leaves any
// earlier file as it was.
//
// Errors: every failure throws WriteError with an Italian message naming the
// target (a missing font, libharu refusing an operation, a write error).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/write_error.h"

namespace orva::exports {

struct PdfColour {
    std::uint8_t r = 0, g = 0, b = 0;
    // From 0xRRGGBB.
    static constexpr PdfColour hex(std::uint32_t rgb) {
        return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb)};
    }
    bool operator==(const PdfColour&) const = default;
};

enum class PdfAlign : std::uint8_t { Left, Centre };

// How one cell looks. Left-aligned text starts 1 mm inside the cell,
// centred text is centred on it; the baseline sits 0.3 font sizes below the
// cell's middle. Text wider than its cell (less its 1 mm margins) is drawn
// smaller to fit when `min_size_pt` is set, down to that size; what is still
// too wide is clipped at the cell's edges.
struct PdfCellStyle {
    std::optional<PdfColour> fill;
    bool border = false;  // 0.2 mm black
    PdfColour text;
    bool bold = false;
    double size_pt = 8;
    PdfAlign align = PdfAlign::Left;
    double min_size_pt = 0;  // 0: never smaller than size_pt
};

// The size `text` is drawn at in a cell `width_mm` wide with `style` (see
// PdfCellStyle): size_pt when it fits, else the size at which it just fits,
// never below min_size_pt. `text_width_mm_at_1pt` is the text's width at 1 pt.
double pdf_fitted_size(double text_width_mm_at_1pt, double width_mm, const PdfCellStyle& style);

// Page geometry in millimetres.
inline constexpr double kPdfPageWidthMm = 297;  // A4 landscape
inline constexpr double kPdfPageHeightMm = 210;
inline constexpr double kPdfCellMarginMm = 1;

// The DejaVu Sans files are looked up in <executable dir>/fonts,
// <executable dir>/../share/orva/fonts and /usr/share/fonts/truetype/dejavu
// (Debian's fonts-dejavu-core), in this order.

// One document on its way to a target path.
class PdfDocument {
public:
    // Reserves the temporary file beside `target_path` and loads the fonts.
    // Throws WriteError.
    explicit PdfDocument(std::string target_path);
    // Without save() nothing is written: the temporary file is removed.
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Starts a new page; the cells that follow go on it.
    void add_page();
    // The pages started so far.
    std::size_t page_count() const;
    // The width of `text` at `size_pt` in the regular or the bold font, in millimetres.
    double text_width(std::string_view text, bool bold, double size_pt);

    // A cell with its top-left corner at (x, y), w by h millimetres: cell_box then cell_text.
    void cell(double x, double y, double w, double h, std::string_view text, const PdfCellStyle& style);
    // The cell's fill and border alone, and its text alone (over whatever is drawn there).
    void cell_box(double x, double y, double w, double h, const PdfCellStyle& style);
    void cell_text(double x, double y, double w, double h, std::string_view text, const PdfCellStyle& style);

    // Writes the document and moves it onto the target. Throws WriteError;
    // either way the document is finished afterwards.
    void save();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A table that flows over as many pages as its rows need.
struct PdfTableLayout {
    std::vector<double> widths;  // mm, one per column, from the left margin
    double left = 10;            // margins
    double top = 10;
    double right = 10;
    // A row whose bottom would pass this line (y + h > bottom_limit) starts
    // a new page first.
    double bottom_limit = 190;

    // A title line across the page at the top of every page (none when
    // empty), followed by `title_space` mm.
    std::string title;
    PdfCellStyle title_style;
    double title_height = 10;
    double title_space = 5;

    // The column headings (none when empty), on the first page only or on
    // every page.
    std::vector<std::string> heading;
    PdfCellStyle heading_style;
    double heading_height = 7;
    bool heading_on_every_page = false;

    double row_height = 6;

    // A footer line on every page, under bottom_limit: `footer` at the left
    // (the report's file name) and "Pagina n di m" at the right; none when
    // `footer` is empty. m is worked out in advance from `footer_rows`, the
    // number of rows the writer will be given (save() refuses another count).
    std::string footer;
    std::size_t footer_rows = 0;
    PdfCellStyle footer_style{std::nullopt, false, PdfColour{90, 90, 90}, false, 7, PdfAlign::Left, 5};
    double footer_top = 197;
    double footer_height = 6;
};

// "Pagina {n} di {m}".
std::string pdf_page_footer(std::size_t page, std::size_t pages);
// The name a report's footer shows for the file at `path`: its last component
// (after the last "/" or "\\"), bytes as they are.
std::string pdf_footer_name(std::string_view path);

// One cell of a row: its text and its look (the style must outlive the call).
struct PdfCell {
    std::string_view text;
    const PdfCellStyle* style = nullptr;
};

class PdfTableWriter {
public:
    // Opens the document and draws the first page's title and headings.
    // Throws WriteError.
    PdfTableWriter(std::string target_path, PdfTableLayout layout);

    // One row, a cell per column (extra cells are ignored, missing ones left
    // out). Throws WriteError.
    void add_row(const std::vector<PdfCell>& cells);

    // Writes the file (atomically). Throws WriteError; std::logic_error when a
    // footer was asked for and the rows given were not layout.footer_rows.
    void save();

    // The pages `rows` rows take with `layout` (at least one).
    static std::size_t pages_for(const PdfTableLayout& layout, std::size_t rows);

private:
    void start_page();

    PdfDocument m_doc;
    PdfTableLayout m_layout;
    double m_y = 0;
    bool m_first_page = true;
    std::size_t m_rows = 0;
    std::size_t m_pages = 0;
    std::size_t m_total_pages = 0;
};

}  // namespace orva::exports
