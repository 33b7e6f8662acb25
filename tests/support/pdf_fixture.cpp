/*
 * Produces PDF files for tests in two ways: page drawings rendered by libharu, and hand-assembled
 * objects with a computed cross-reference table. Page methods only append drawing operations, in
 * points measured from the top of the page; bytes replays them in order, flips the vertical axis
 * and returns the finished file, which save writes out. The grid helper turns a table into such
 * lines and texts. On top of this, smpc_like_document lays out a long Italian document with
 * running text, a section spread over several pages and tables with merged cells.
 */
#include "pdf_fixture.h"

#include <hpdf.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace orva::test {
namespace {

// Opened when bytes runs, not while pages are being described, so a machine without this font
// fails only at rendering.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Turns every error libharu reports into an exception, which is why the calls in bytes don't check
// their status.
void on_error(HPDF_STATUS error, HPDF_STATUS detail, void*) {
    throw std::runtime_error("libharu error " + std::to_string(error) + "/" + std::to_string(detail));
}

}  // namespace

// The operation's a and b hold the start and the baseline. Colour, angle and character spacing
// keep their defaults until a following call changes them.
PdfFixture::Page& PdfFixture::Page::text(double x, double baseline, const std::string& utf8, double size) {
    ops.push_back({Op::Text, x, baseline, 0, 0, utf8, size});
    return *this;
}
// Takes baseline by value, so the caller must advance its own position afterwards. Three lines
// from 100 with leading 13 land at 100, 113 and 126.
PdfFixture::Page& PdfFixture::Page::lines(double x, double baseline, const std::vector<std::string>& ls,
                                          double size, double leading) {
    for (const auto& l : ls) {
        text(x, baseline, l, size);
        baseline += leading;
    }
    return *this;
}
// Here c and d are the end point, whereas the rectangle operations store width and height in them.
PdfFixture::Page& PdfFixture::Page::line(double x0, double y0, double x1, double y1) {
    ops.push_back({Op::Line, x0, y0, x1, y1, {}, 0});
    return *this;
}
PdfFixture::Page& PdfFixture::Page::rect(double x, double top, double w, double h) {
    ops.push_back({Op::Rect, x, top, w, h, {}, 0});
    return *this;
}
PdfFixture::Page& PdfFixture::Page::fill_rect(double x, double top, double w, double h) {
    ops.push_back({Op::FillRect, x, top, w, h, {}, 0});
    return *this;
}

// Recolours only the operation added last, so after lines it affects just the final line; on an
// empty page it does nothing. The value is packed as 0xRRGGBB.
PdfFixture::Page& PdfFixture::Page::colour(std::uint32_t rgb) {
    if (!ops.empty()) ops.back().colour = rgb;
    return *this;
}
// Adds plain text, then sets the angle on that operation. Positive degrees turn it anticlockwise
// around its starting point.
PdfFixture::Page& PdfFixture::Page::rotated_text(double x, double baseline, const std::string& utf8,
                                                 double degrees, double size) {
    text(x, baseline, utf8, size);
    ops.back().angle = degrees;
    return *this;
}
// The extra points are added after each character, which widens the text without changing its
// glyphs.
PdfFixture::Page& PdfFixture::Page::spaced_text(double x, double baseline, const std::string& utf8,
                                                double points, double size) {
    text(x, baseline, utf8, size);
    ops.back().char_space = points;
    return *this;
}

PdfFixture::Page& PdfFixture::add_page(double width, double height) {
    m_pages.push_back(Page{width, height, {}});
    return m_pages.back();
}

// Draws each border as separate cell-sized segments, then the texts, so a merge can drop a single
// segment. A 2 by 2 table without merges gives 6 horizontal and 6 vertical lines. Rows may be
// shorter than col_widths: the missing cells get borders but no text. Row height is fixed and does
// not grow with the text.
PdfFixture::Page& PdfFixture::grid(Page& page, double x, double top, const std::vector<double>& col_widths,
                                   double row_height, const std::vector<std::vector<std::string>>& cells) {
    // Horizontal lines column by column, so that a cell merged with the one above leaves its top out.
    for (std::size_t r = 0; r <= cells.size(); ++r) {
        double hx = x;
        for (std::size_t c = 0; c < col_widths.size(); ++c) {
            // The first and last horizontal lines are the table's outer edges and are drawn
            // whatever the cells say; the check on cells[r].size() guards short rows.
            const bool merged_up =
                r > 0 && r < cells.size() && c < cells[r].size() && cells[r][c] == kMergeUp;
            if (!merged_up)
                page.line(hx, top + row_height * static_cast<double>(r), hx + col_widths[c],
                          top + row_height * static_cast<double>(r));
            hx += col_widths[c];
        }
    }
    double cx = x;
    for (std::size_t c = 0; c <= col_widths.size(); ++c) {
        // The line left of column c, drawn row by row so that merged cells can leave it out.
        for (std::size_t r = 0; r < cells.size(); ++r) {
            // kMerge removes the line on the cell's left and so joins it to its left neighbour. At
            // c equal to the column count this is the right edge, which is drawn for every row.
            const bool merged = c < col_widths.size() && c < cells[r].size() && cells[r][c] == kMerge;
            if (!merged)
                page.line(cx, top + row_height * static_cast<double>(r), cx,
                          top + row_height * static_cast<double>(r + 1));
        }
        if (c < col_widths.size()) cx += col_widths[c];
    }
    for (std::size_t r = 0; r < cells.size(); ++r) {
        double tx = x;
        for (std::size_t c = 0; c < cells[r].size() && c < col_widths.size(); ++c) {
            // The two merge markers are layout instructions and must not appear as text.
            if (cells[r][c] != kMerge && cells[r][c] != kMergeUp && !cells[r][c].empty()) {
                // Line breaks in a cell's text become lines 11 points apart.
                double baseline = top + row_height * static_cast<double>(r) + 11;
                std::size_t b = 0;
                const std::string& t = cells[r][c];
                for (;;) {
                    // Each piece between line breaks becomes its own text operation; a cell
                    // without a break passes through once and leaves at the npos test.
                    const std::size_t e = t.find('\n', b);
                    page.text(tx + 3, baseline,
                              t.substr(b, e == std::string::npos ? std::string::npos : e - b), 8);
                    if (e == std::string::npos) break;
                    b = e + 1;
                    baseline += 10;
                }
            }
            // Advances for skipped cells too, so texts after a merged or empty cell stay in their
            // own column.
            tx += col_widths[c];
        }
    }
    return page;
}

// Builds a new document from the recorded pages at each call and leaves the fixture unchanged, so
// it can be called again after adding more.
std::string PdfFixture::bytes() const {
    HPDF_Doc pdf = HPDF_New(on_error, nullptr);
    if (!pdf) throw std::runtime_error("libharu: cannot create a document");
    std::string out;
    try {
        // Must come before HPDF_GetFont, which otherwise doesn't know the "UTF-8" encoding.
        HPDF_UseUTFEncodings(pdf);
        HPDF_SetCompressionMode(pdf, m_compress ? HPDF_COMP_ALL : HPDF_COMP_NONE);
        const char* name = HPDF_LoadTTFontFromFile(pdf, kFont, HPDF_TRUE);
        HPDF_Font font = HPDF_GetFont(pdf, name, "UTF-8");
        for (const Page& p : m_pages) {
            HPDF_Page page = HPDF_AddPage(pdf);
            HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(p.width));
            HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(p.height));
            HPDF_Page_SetLineWidth(page, 0.6f);
            // PDF measures upwards from the bottom edge, the fixture downwards from the top: on a
            // page 800 high, 60 becomes 740.
            const auto Y = [&](double top) { return static_cast<HPDF_REAL>(p.height - top); };
            for (const auto& op : p.ops) {
                // Extracts one byte of the packed colour and scales it to 0..1: 0xFF8000 gives 1,
                // about 0.5 and 0.
                const auto channel = [&](int shift) {
                    return static_cast<HPDF_REAL>((op.colour >> shift) & 0xFF) / 255;
                };
                // Set for every operation, so a colour doesn't carry over to the next one, and
                // before any path or text is begun, because libharu rejects colour changes inside
                // a path.
                HPDF_Page_SetRGBFill(page, channel(16), channel(8), channel(0));
                HPDF_Page_SetRGBStroke(page, channel(16), channel(8), channel(0));
                switch (op.kind) {
                    case Page::Op::Text: {
                        HPDF_Page_BeginText(page);
                        HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(op.size));
                        HPDF_Page_SetCharSpace(page, static_cast<HPDF_REAL>(op.char_space));
                        const double rad = op.angle * 3.14159265358979323846 / 180;
                        const auto cos_a = static_cast<HPDF_REAL>(std::cos(rad)),
                                   sin_a = static_cast<HPDF_REAL>(std::sin(rad));
                        // A rotation matrix with the start point as its translation; at angle 0 it
                        // only positions the text.
                        HPDF_Page_SetTextMatrix(page, cos_a, sin_a, -sin_a, cos_a,
                                                static_cast<HPDF_REAL>(op.a), Y(op.b));
                        HPDF_Page_ShowText(page, op.text.c_str());
                        // Character spacing belongs to the graphics state and outlives the text
                        // object, so it is put back here.
                        HPDF_Page_SetCharSpace(page, 0);
                        HPDF_Page_EndText(page);
                        break;
                    }
                    case Page::Op::Line:
                        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(op.a), Y(op.b));
                        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(op.c), Y(op.d));
                        HPDF_Page_Stroke(page);
                        break;
                    case Page::Op::Rect:
                    case Page::Op::FillRect:
                        // PDF wants the lower left corner, hence top plus height: top 100 and
                        // height 40 on a page 800 high give 660.
                        HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(op.a), Y(op.b + op.d),
                                            static_cast<HPDF_REAL>(op.c), static_cast<HPDF_REAL>(op.d));
                        if (op.kind == Page::Op::Rect)
                            HPDF_Page_Stroke(page);
                        else
                            HPDF_Page_Fill(page);
                        break;
                }
            }
        }
        if (!m_owner_password.empty()) {
            // The password call comes first because it creates the encryption dictionary that the
            // mode is then set on. The key length of 16 is in bytes, that is 128 bits.
            HPDF_SetPassword(pdf, m_owner_password.c_str(), m_user_password.c_str());
            HPDF_SetEncryptionMode(pdf, HPDF_ENCRYPT_R3, 16);
        }
        HPDF_SaveToStream(pdf);
        const HPDF_UINT32 size = HPDF_GetStreamSize(pdf);
        out.resize(size);
        // Goes in as the room available and comes back as the number of bytes read, to which the
        // string is then cut.
        HPDF_UINT32 got = size;
        HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(out.data()), &got);
        out.resize(got);
    } catch (...) {
        // The document is a C handle without a destructor, so it must be freed here before the
        // exception travels on.
        HPDF_Free(pdf);
        throw;
    }
    HPDF_Free(pdf);
    return out;
}

// The bytes are complete before the file is opened, so a rendering failure leaves an existing file
// untouched.
void PdfFixture::save(const std::string& path) const {
    write_bytes(path, bytes());
}

// Wraps the bodies as objects numbered from 1 in the order given; root is one of those numbers.
// Bodies and trailer_extra are copied unchecked, so a test can write deliberately odd structures
// while the offsets stay right.
std::string raw_pdf(const std::vector<std::string>& objects, int root, const std::string& trailer_extra) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number. The first is
        // 9, the length of the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // One entry more than there are objects, because entry 0 is the head of the free list.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        // Every entry must be exactly 20 bytes, as readers reach them by multiplication; the space
        // before the newline makes up the count. Offset 9 becomes "0000000009 00000 n ".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R " + trailer_extra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace orva::test

namespace orva::test {
namespace {

const char* const kFiller[] = {
    "Il medicinale deve essere somministrato sotto la supervisione di un medico esperto nella diagnosi",
    "e nel trattamento delle condizioni per le quali è indicato. I pazienti devono ricevere la scheda",
    "di allerta per il paziente. Dopo un adeguato addestramento alla tecnica di iniezione, i pazienti",
    "possono autoiniettarsi il medicinale, se il medico lo ritiene opportuno e con controlli periodici.",
    "Durante il trattamento devono essere ottimizzate altre terapie concomitanti (per esempio",
    "corticosteroidi e/o agenti immunomodulatori). La dose raccomandata è di 40 mg ogni due settimane.",
};

// This table and the ones around it are indexed with their sizes written as plain numbers (6, 8, 4
// and 12) below; shortening one without its modulus would read past the end.
const char* const kClasses[] = {"Infezioni ed infestazioni",
                                "Patologie del sistema emolinfopoietico",
                                "Disturbi del sistema immunitario",
                                "Patologie del sistema nervoso",
                                "Patologie gastrointestinali",
                                "Patologie della cute e del tessuto sottocutaneo",
                                "Patologie del sistema muscoloscheletrico",
                                "Patologie generali"};
const char* const kFrequencies[] = {"Molto comune", "Comune", "Non comune", "Raro"};
const char* const kReactions[] = {"infezioni delle vie respiratorie",
                                  "leucopenia, anemia",
                                  "ipersensibilità",
                                  "cefalea",
                                  "dolore addominale, nausea",
                                  "eruzione cutanea",
                                  "dolore muscoloscheletrico",
                                  "reazione in sede di iniezione",
                                  "capogiro",
                                  "vomito",
                                  "prurito",
                                  "febbre"};

}  // namespace

// Uses no randomness, so equal options describe equal pages. On each page y is the running
// position from the top, moved on inside the call arguments as items are placed.
PdfFixture smpc_like_document(const SmpcLikeOptions& o) {
    PdfFixture f;
    // The last page of the section, inclusive: start 5 with 3 pages ends at 7.
    const int section_end = o.section_start + o.section_pages - 1;
    int table_no = 0;
    for (int p = 1; p <= o.pages; ++p) {
        auto& page = f.add_page();
        double y = 60;
        if (p == 1) {
            page.text(60, y, "ALLEGATO I", 12);
            page.text(60, y += 20, "RIASSUNTO DELLE CARATTERISTICHE DEL PRODOTTO", 12);
            page.text(60, y += 30, "1. DENOMINAZIONE DEL MEDICINALE", 11);
            page.text(60, y += 28, o.name, 11);
            page.text(60, y += 30, "2. COMPOSIZIONE QUALITATIVA E QUANTITATIVA", 11);
            y += 10;
        }
        if (p == o.section_start) {
            page.text(60, y += 20, "4.8 Effetti indesiderati", 11);
            page.lines(
                60, y += 20,
                {"Riassunto del profilo di sicurezza",
                 "Le reazioni avverse più comunemente riportate sono le",
                 "infezioni, le reazioni in sede di iniezione e la cefalea. Le frequenze sono definite come:",
                 "molto comune (≥1/10); comune (≥1/100, <1/10); non comune (≥1/1.000, <1/100);",
                 "a) reazioni gravi; b) reazioni lievi"},
                9, 13);
            // Moves past the five lines just placed, as lines works on its own copy of y.
            y += 13 * 5;
        }
        const bool in_section = p >= o.section_start && p <= section_end;
        // Divides the remaining tables by the remaining pages, rounding up, so the earlier pages
        // take the surplus and the last takes what is left. Five tables over three pages give
        // (5+2)/3 = 2, (3+1)/2 = 2, then 1. Outside the section the division is skipped.
        const int tables_here =
            in_section ? (o.tables - table_no + (section_end - p)) / (section_end - p + 1) : 0;
        for (int t = 0; t < tables_here; ++t, ++table_no) {
            page.text(60, y += 18,
                      "Tabella " + std::to_string(table_no + 1) + ": elenco delle reazioni avverse", 9);
            std::vector<std::vector<std::string>> cells{
                {"Classificazione per sistemi e organi", "Frequenza", "Reazione avversa"}};
            for (int k = 0; k < 3; ++k) {
                // Continues through the classes from table to table and wraps around: the third
                // table uses 6, 7 and 0.
                const int soc = (table_no * 3 + k) % 8;
                for (int r = 0; r < 3; ++r) {
                    const int i = table_no * 9 + k * 3 + r;
                    // Only the first row of each group of three names the class; the other two
                    // merge upwards into one tall cell.
                    cells.push_back(
                        {r == 0 ? kClasses[soc] : kMergeUp, kFrequencies[(i + r) % 4], kReactions[i % 12]});
                }
            }
            f.grid(page, 60, y += 8, {190, 90, 190}, 16, cells);
            // A header and nine rows make 10 rows of 16 points, so y moves 160 plus a gap of 6.
            y += 16 * static_cast<double>(cells.size()) + 6;
        }
        // Runs after the page's tables, so the next heading follows the last table of the section.
        if (p == section_end) {
            page.lines(60, y += 20,
                       {"Segnalazione delle reazioni avverse sospette", "La segnalazione è importante."}, 9,
                       13);
            page.text(60, y += 40, "4.9 Sovradosaggio", 11);
            y += 6;
        }
        // Fills what is left of the page, nothing if tables already reach 760. A page of running
        // text alone starts at 60 and takes 50 lines, ending at 760, clear of the footer at 815.
        while (y < 760) {
            page.lines(60, y += 14, {kFiller[(p + static_cast<int>(y)) % 6]}, 9, 13);
        }
        page.text(270, 815, "Pagina " + std::to_string(p) + " di " + std::to_string(o.pages), 8);
    }
    return f;
}

}  // namespace orva::test
