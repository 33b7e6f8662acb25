#pragma once
// Tables found from the ruled lines of a page.
//
// Rulings are the page's horizontal and vertical segments (what a reader sees as rules, see
// pdf_source.h). Per orientation, positions within 4 points of each other (chained) snap to their
// mean; a regular run of dots or dashes along one line is one ruling; collinear segments whose gap
// is at most 4 points join; segments then shorter than 3 points are dropped. A table drawn without
// its outer frame is closed at the outermost ends of its rules (where text lies beyond its last
// inner rule). A vertical and a horizontal ruling
// that cross, or come within 3 points of each other, meet at an intersection. A cell is the
// smallest rectangle (nearest bottom first, then nearest right) whose four corners are
// intersections joined pairwise along its sides by one ruling; cells that share a corner form one
// table, and a table of a single cell is dropped, as is a one-column box around all of a page's
// text (a page frame). Tables come top to bottom, then left to right (by their top-left cell).
//
// A table's rows are its distinct cell tops, its columns its distinct cell lefts, both in the
// direction most of its text reads in (a table printed sideways comes out upright). A grid position
// where no cell begins (one covered by a merged cell) is absent; a cell without characters is "".
// A cell's text is made of the characters whose centre lies inside it, as lines and words like the
// page text, lines joined by "\n".

#include <optional>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/smpc/pdf_source.h"

namespace orva::smpc {

inline constexpr double kSnapTolerance = 4.0;
inline constexpr double kJoinTolerance = 4.0;
inline constexpr double kMinRulingLength = 3.0;
inline constexpr double kIntersectionTolerance = 3.0;

using TableCell = std::optional<std::string>;  // nullopt: absent (under a merged cell)
using TableRow = std::vector<TableCell>;

// A cell covering more than one grid position: its top-left position and how many rows and columns
// it covers.
struct CellSpan {
    std::size_t row = 0, col = 0, rows = 1, cols = 1;
    bool operator==(const CellSpan&) const = default;
};

struct RuledTable {
    double top = 0, left = 0, bottom = 0, right = 0;  // bounding box of its cells, in page space
    // In the table's reading orientation: a table whose text runs sideways is turned upright.
    std::vector<TableRow> rows;    // every row as wide as the table's columns
    std::vector<CellSpan> merges;  // the merged cells, in the order of `rows`
};

// The tables found on one page.
struct PageTables {
    int page = 0;  // from 1
    std::vector<RuledTable> tables;
};

// The tables of one page. Throws SmpcError when the rulings are too many to search in a bounded
// time (a hostile page), Cancelled when `progress` asks to stop.
std::vector<RuledTable> find_ruled_tables(const PdfPageContent& page,
                                          const common::ProgressState* progress = nullptr);

}  // namespace orva::smpc
