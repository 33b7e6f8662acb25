#pragma once
// A PDF opened with MuPDF, read one page at a time: the page's characters with their boxes and the
// horizontal and vertical straight segments a reader sees as rules, in page space (points, origin at
// the top-left corner of the page as displayed, y growing downwards).
//
// A rule is a stroked line or stroked rectangle side in a colour that shows on the page, or a filled
// shape thin enough to be a line (its centre line). A wider filled area is a background, never a
// rule; so is anything drawn in the page's background colour (white, or the colour of a fill that
// covers the page).
//
// The document is untrusted. Opening checks the header, the encryption (only the empty password is
// tried), the catalog and the whole page tree (a node that is its own ancestor is refused); reading
// is bounded in pages, characters and segments per page, memory and time per page. Every failure is
// an SmpcError with an Italian message; a cancel seen in `progress` (between pages and while a page
// is interpreted) throws Cancelled. MuPDF's own diagnostics are kept off the console.
//
// A PdfDocument belongs to the thread that opened it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/progress.h"

namespace orva::smpc {

struct PdfChar {
    char32_t code = 0;
    double x0 = 0, top = 0, x1 = 0, bottom = 0;
    // The baseline's direction on the page (a unit vector, y downwards): (1, 0) for upright text,
    // (0, -1) for text that runs upwards.
    float dir_x = 1, dir_y = 0;
};

// A horizontal segment has top == bottom, a vertical one x0 == x1; x0 <= x1 and top <= bottom.
struct PdfSegment {
    double x0 = 0, top = 0, x1 = 0, bottom = 0;
};

struct PdfPageContent {
    std::vector<PdfChar> chars;  // in the order the page draws them
    std::vector<PdfSegment> horizontal;
    std::vector<PdfSegment> vertical;
};

struct PdfLimits {
    std::uint64_t max_file_bytes = 512ull << 20;
    std::size_t max_memory_bytes = 1024ull << 20;  // everything MuPDF allocates for one document
    int max_pages = 3000;
    std::size_t max_chars_per_page = 300'000;
    std::size_t max_segments_per_page = 200'000;
    int max_tree_depth = 256;
    double seconds_per_page = 15.0;
    // For a whole analysis (checked between pages by its caller).
    std::size_t max_total_chars = 5'000'000;
    double seconds_total = 180.0;
};

class PdfDocument {
public:
    // Throws SmpcError (file missing or unreadable, not a PDF, damaged beyond repair, encrypted,
    // page tree without root or looping, too many pages).
    static PdfDocument open_file(const std::string& path, const PdfLimits& limits = {});
    // The same on bytes in memory.
    static PdfDocument open_memory(std::string bytes, const PdfLimits& limits = {});

    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    // Pages found walking the page tree.
    int page_count() const;
    // Page `index` (from 0). Throws SmpcError when MuPDF cannot interpret it or a limit is hit,
    // Cancelled when `progress` asks to stop.
    PdfPageContent read_page(int index, const common::ProgressState* progress = nullptr);

    struct Impl;

private:
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace orva::smpc
