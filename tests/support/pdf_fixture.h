#pragma once
// Small PDFs written by the tests themselves: with libharu (text lines in a TrueType font with the
// Italian accents, stroked lines and rectangles, so that ruled tables with merged cells can be
// drawn), or as hand-written bytes with a correct cross-reference table (for damaged and hostile
// documents).
//
// Coordinates are points with the origin at the top-left corner of the page, y downwards, as the
// reader sees them: text(x, baseline, ...) puts the baseline at `baseline` from the top.

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"

namespace orva::test {

class PdfFixture {
public:
    struct Page {
        double width = 595, height = 842;
        struct Op {
            enum Kind { Text, Line, Rect, FillRect } kind;
            double a, b, c, d;
            std::string text;
            double size;
            std::uint32_t colour = 0;  // 0xRRGGBB of the stroke, fill or text
            double angle = 0;          // text: degrees anticlockwise, as a reader sees the page
            double char_space = 0;     // text: extra points after every character
        };
        std::vector<Op> ops;

        Page& text(double x, double baseline, const std::string& utf8, double size = 10);
        // Several lines from `baseline` down, `leading` apart.
        Page& lines(double x, double baseline, const std::vector<std::string>& lines, double size = 10,
                    double leading = 14);
        Page& line(double x0, double y0, double x1, double y1);
        Page& rect(double x, double top, double w, double h);       // stroked
        Page& fill_rect(double x, double top, double w, double h);  // filled (thin bars as rulings)
        // The last operation added, drawn in `rgb` (0xRRGGBB) instead of black.
        Page& colour(std::uint32_t rgb);
        // Text turned `degrees` anticlockwise around its start (90: reading upwards).
        Page& rotated_text(double x, double baseline, const std::string& utf8, double degrees,
                           double size = 10);
        // Text with `points` of extra space after every character (letter-spaced).
        Page& spaced_text(double x, double baseline, const std::string& utf8, double points,
                          double size = 10);
    };

    Page& add_page(double width = 595, double height = 842);
    // A ruled grid: `rows` + 1 horizontal and `cols` + 1 vertical lines over the box, every
    // cell's text drawn at its top-left corner; a cell given as "<merge>" is covered by the cell on
    // its left (the vertical line between them is not drawn for that row), "<up>" by the cell above
    // (the horizontal line between them is not drawn for that column).
    Page& grid(Page& page, double x, double top, const std::vector<double>& col_widths, double row_height,
               const std::vector<std::vector<std::string>>& cells);

    // Encrypts the document: it opens only with `user_password` (the empty one when only an owner
    // password is set).
    void encrypt(std::string user_password, std::string owner_password) {
        m_user_password = std::move(user_password);
        m_owner_password = std::move(owner_password);
    }

    // Streams uncompressed (fuzz seeds, so that mutations land in the page content).
    void set_compression(bool on) { m_compress = on; }

    // The document's bytes; throws std::runtime_error when libharu fails.
    std::string bytes() const;
    void save(const std::string& path) const;

private:
    std::vector<Page> m_pages;
    std::string m_user_password, m_owner_password;
    bool m_compress = true;
};

inline constexpr const char* kMerge = "<merge>";
inline constexpr const char* kMergeUp = "<up>";

// A PDF from hand-written objects ("1 0 obj ... endobj" bodies given without the header, numbered
// from 1), with a cross-reference table and a trailer whose /Root is object `root`. `trailer_extra`
// is added to the trailer dictionary.
std::string raw_pdf(const std::vector<std::string>& objects, int root = 1,
                    const std::string& trailer_extra = "");

}  // namespace orva::test

namespace orva::test {

// An SmPC-like document: page 1 with the title and "1. DENOMINAZIONE DEL MEDICINALE", pages of
// running text, section 4.8 from page `section_start` over `section_pages` pages with `tables`
// ruled adverse-reaction tables (system organ class merged over several rows, frequency, reaction)
// spread over them, section 4.9 on the section's last page, more running text after it, and a
// "Pagina n di N" counter at the foot of every page.
struct SmpcLikeOptions {
    int pages = 12;
    int section_start = 4;
    int section_pages = 2;
    int tables = 2;
    std::string name = "Adalimumab Orva 40 mg soluzione iniettabile in penna preriempita";
};
PdfFixture smpc_like_document(const SmpcLikeOptions& options = {});

}  // namespace orva::test
