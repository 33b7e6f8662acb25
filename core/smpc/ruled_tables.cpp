/*
 * Finds the tables of one page from its ruled lines and fills their cells with the page's text.
 * Segments are snapped to shared positions and joined into rulings, open frames get their missing
 * sides, and the crossings of the rulings become points. Rectangles of points with rulings along
 * their sides become cells, and cells that share corners form a table, laid out as a grid in the
 * direction its text reads. Snapping must come first, since later steps compare coordinates with
 * ==. One step budget is shared by the stages, which bounds the work and lets a cancel through.
 */
#include "core/smpc/ruled_tables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <utility>

#include "core/smpc/page_text.h"
#include "core/smpc/smpc_error.h"

namespace orva::smpc {
namespace {

// Work allowed for one page's search: enough for any printed table, far below what a page built to
// stall the reader would need.
constexpr std::size_t kMaxSteps = 40'000'000;
// Grid positions of one table: far more than any printed table, few enough to hold.
constexpr std::size_t kMaxGridPositions = 2'000'000;

// A ruling along one axis: `at` is its position across the axis, [from, to] its extent along it.
struct Ruling {
    // For a horizontal ruling `at` is a y and the extent runs over x; for a vertical one it is the
    // other way round, so the same routines serve both.
    double at, from, to;
};

// Counts units of work rather than time, so whether a page is refused does not depend on the speed
// of the machine. One object goes through the stages, which makes the limit hold for their sum.
class StepBudget {
public:
    explicit StepBudget(const common::ProgressState* progress) : m_progress(progress) {}
    // Callers pass roughly the size of the work at hand. The mask test is true when the count has
    // just passed a multiple of 65,536: going from 65,500 by 100 gives 65,600, whose low 16 bits
    // are 64, below 100, so a cancel is looked for. Single steps thus rarely pay for the check.
    void spend(std::size_t n = 1) {
        m_steps += n;
        if (m_steps > kMaxSteps)
            throw SmpcError(
                "La pagina contiene troppe linee per cercarvi le tabelle in un tempo ragionevole.");
        if ((m_steps & 0xFFFF) < n) check_cancel(m_progress);
    }

private:
    const common::ProgressState* m_progress;
    std::size_t m_steps = 0;
};

// A dotted or dashed rule drawn as separate pieces: at least kMinRunPieces collinear pieces, each
// at most kMaxPieceLength long, of like lengths and evenly spaced, with gaps of at most kMaxPieceGap.
constexpr std::size_t kMinRunPieces = 3;
constexpr double kMaxPieceLength = 12.0;
constexpr double kMaxPieceGap = 12.0;
constexpr double kEvenTolerance = 1.0;

// Turns every regular run of pieces (in `rulings`, sorted by position, then start) into one ruling.
void join_regular_runs(std::vector<Ruling>& rulings, StepBudget& budget) {
    budget.spend(rulings.size());
    std::vector<Ruling> out;
    out.reserve(rulings.size());
    const auto length = [](const Ruling& r) { return r.to - r.from; };
    for (std::size_t i = 0; i < rulings.size();) {
        std::size_t j = i + 1;
        if (length(rulings[i]) <= kMaxPieceLength && j < rulings.size() && rulings[j].at == rulings[i].at) {
            const double first_gap = rulings[j].from - rulings[i].to;
            if (first_gap > 0 && first_gap <= kMaxPieceGap) {
                // Lengths and gaps are compared with the run's first piece and first gap, not with
                // the previous ones, so small differences cannot add up along a long rule.
                while (j < rulings.size() && rulings[j].at == rulings[i].at &&
                       length(rulings[j]) <= kMaxPieceLength &&
                       std::fabs(length(rulings[j]) - length(rulings[i])) <= kEvenTolerance &&
                       std::fabs(rulings[j].from - rulings[j - 1].to - first_gap) <= kEvenTolerance)
                    ++j;
            }
            if (j - i >= kMinRunPieces) {
                // The rule reaches as far as its next piece would: a dotted side stops one gap short
                // of the rule it meets.
                const double gap = rulings[i + 1].from - rulings[i].to;
                // Three pieces 0-2, 4-6 and 8-10 have gaps of 2 and become one ruling from -2 to
                // 12.
                out.push_back(Ruling{rulings[i].at, rulings[i].from - gap, rulings[j - 1].to + gap});
                i = j;
                continue;
            }
            // Too few pieces for a run: only the first is passed on unchanged, and the next one
            // may still start a run of its own.
            j = i + 1;
        }
        out.push_back(rulings[i]);
        i = j;
    }
    rulings = std::move(out);
}

// Moves nearly aligned segments onto one position, then merges those that touch or overlap along
// it. The result is sorted by position, which the binary searches over horizontals rely on, and
// may be empty.
std::vector<Ruling> snap_and_join(std::vector<Ruling> rulings, StepBudget& budget) {
    budget.spend(rulings.size());
    std::sort(rulings.begin(), rulings.end(), [](const Ruling& a, const Ruling& b) { return a.at < b.at; });
    // Snap: chained clusters of positions, each moved to its cluster's mean.
    for (std::size_t b = 0; b < rulings.size();) {
        std::size_t e = b + 1;
        double sum = rulings[b].at;
        while (e < rulings.size() && rulings[e].at - rulings[e - 1].at <= kSnapTolerance)
            sum += rulings[e++].at;
        // Each member gets the very same double, so exact comparison of `at` is enough from here
        // on. Only neighbours were compared, so a chain may be wider in all than the tolerance.
        const double mean = sum / static_cast<double>(e - b);
        for (std::size_t i = b; i < e; ++i) rulings[i].at = mean;
        b = e;
    }
    // Members of a cluster now tie on `at` and have to be ordered by start, because both joining
    // steps look only at the ruling that follows.
    std::stable_sort(rulings.begin(), rulings.end(), [](const Ruling& a, const Ruling& b) {
        return a.at != b.at ? a.at < b.at : a.from < b.from;
    });
    // Runs are joined before the length test below, which could otherwise drop the short pieces of
    // a dotted rule one by one.
    join_regular_runs(rulings, budget);
    // Join collinear segments whose gap is at most the tolerance; keep those long enough.
    std::vector<Ruling> out;
    for (std::size_t b = 0; b < rulings.size();) {
        Ruling cur = rulings[b];
        std::size_t e = b + 1;
        for (; e < rulings.size() && rulings[e].at == cur.at; ++e) {
            if (rulings[e].from <= cur.to + kJoinTolerance) {
                // The maximum matters when a segment lies inside the current one: 10-20 after 0-50
                // leaves the end at 50.
                cur.to = std::max(cur.to, rulings[e].to);
            } else {
                if (cur.to - cur.from >= kMinRulingLength) out.push_back(cur);
                cur = rulings[e];
            }
        }
        // The last ruling of a position has no successor to push it out, so it is tested here.
        if (cur.to - cur.from >= kMinRulingLength) out.push_back(cur);
        b = e;
    }
    return out;
}

bool any_char_in(const std::vector<PdfChar>& chars, double x0, double y0, double x1, double y1) {
    for (const PdfChar& ch : chars) {
        if (is_text_space(ch.code)) continue;
        // A character counts by its centre, which must be strictly inside the box, so one that
        // merely pokes over the edge is not text in the band.
        const double cx = (ch.x0 + ch.x1) / 2, cy = (ch.top + ch.bottom) / 2;
        if (cx > x0 && cx < x1 && cy > y0 && cy < y1) return true;
    }
    return false;
}

// A table drawn without its outer frame: the rules of each group of crossing rulings whose ends
// reach past the outermost perpendicular ruling, with text in the band between, get the missing
// side at their outermost ends. `h` and `v` stay sorted by position.
void close_open_frames(std::vector<Ruling>& h, std::vector<Ruling>& v, const std::vector<PdfChar>& chars,
                       StepBudget& budget) {
    // The sizes are taken before any side is added. In `parent` the horizontals stand at 0 to nh -
    // 1 and the verticals from nh on.
    const std::size_t nh = h.size(), nv = v.size();
    std::vector<std::size_t> parent(nh + nv);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t vi = 0; vi < nv; ++vi) {
        const Ruling& r = v[vi];
        // The scan starts at the first horizontal the vertical can reach and stops past its lower
        // end; this needs `h` sorted by position.
        auto it = std::lower_bound(h.begin(), h.end(), r.from - kIntersectionTolerance,
                                   [](const Ruling& a, double y) { return a.at < y; });
        for (; it != h.end() && it->at <= r.to + kIntersectionTolerance; ++it) {
            budget.spend();
            if (r.at < it->from - kIntersectionTolerance || r.at > it->to + kIntersectionTolerance) continue;
            parent[find(nh + vi)] = find(static_cast<std::size_t>(it - h.begin()));
        }
    }
    struct Group {
        std::size_t horizontals = 0, verticals = 0;
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;      // outermost ends
        double vx0 = 1e300, vx1 = -1e300, hy0 = 1e300, hy1 = -1e300;  // outermost rulings
    };
    std::map<std::size_t, Group> groups;
    for (std::size_t i = 0; i < nh; ++i) {
        Group& g = groups[find(i)];
        ++g.horizontals;
        g.x0 = std::min(g.x0, h[i].from);
        g.x1 = std::max(g.x1, h[i].to);
        g.hy0 = std::min(g.hy0, h[i].at);
        g.hy1 = std::max(g.hy1, h[i].at);
    }
    for (std::size_t i = 0; i < nv; ++i) {
        Group& g = groups[find(nh + i)];
        ++g.verticals;
        g.y0 = std::min(g.y0, v[i].from);
        g.y1 = std::max(g.y1, v[i].to);
        g.vx0 = std::min(g.vx0, v[i].at);
        g.vx1 = std::max(g.vx1, v[i].at);
    }
    bool added = false;
    for (auto& [root, g] : groups) {
        // With either kind missing, some bounds would still hold their starting values of 1e300,
        // so this test comes before they are used. Two rulings that merely cross are not treated
        // as a table.
        if (g.horizontals == 0 || g.verticals == 0 || g.horizontals + g.verticals < 3) continue;
        const auto text_in = [&](double bx0, double by0, double bx1, double by1) {
            budget.spend(chars.size());
            return any_char_in(chars, bx0, by0, bx1, by1);
        };
        // Horizontals from x 50 to 500 crossed by verticals at 200 and 350 give x0 = 50 and vx0 =
        // 200. If that band is wider than kSnapTolerance and has text in it, a vertical is added
        // at 50 over the group's full height; the right side at 500 is decided the same way.
        const double x0 = std::min(g.x0, g.vx0), x1 = std::max(g.x1, g.vx1);
        const double y0 = std::min(g.y0, g.hy0), y1 = std::max(g.y1, g.hy1);
        if (g.vx0 - x0 > kSnapTolerance && text_in(x0, y0, g.vx0, y1))
            v.push_back({x0, y0, y1}), added = true;
        if (x1 - g.vx1 > kSnapTolerance && text_in(g.vx1, y0, x1, y1))
            v.push_back({x1, y0, y1}), added = true;
        if (g.hy0 - y0 > kSnapTolerance && text_in(x0, y0, x1, g.hy0))
            h.push_back({y0, x0, x1}), added = true;
        if (y1 - g.hy1 > kSnapTolerance && text_in(x0, g.hy1, x1, y1))
            h.push_back({y1, x0, x1}), added = true;
    }
    if (!added) return;
    const auto by_position = [](const Ruling& a, const Ruling& b) {
        return a.at != b.at ? a.at < b.at : a.from < b.from;
    };
    // The new sides were appended at the end, and find_ruled_tables needs `h` back in order for
    // its binary search.
    std::sort(h.begin(), h.end(), by_position);
    std::sort(v.begin(), v.end(), by_position);
}

// The direction most of the characters read in.
TextDirection main_direction(const std::vector<PdfChar>& chars) {
    std::size_t count[4] = {0, 0, 0, 0};
    for (const PdfChar& ch : chars)
        if (!is_text_space(ch.code)) ++count[static_cast<int>(text_direction(ch))];
    // With no visible characters, or on a tie, the direction with the lower number wins.
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (count[i] > count[best]) best = i;
    return static_cast<TextDirection>(best);
}

// A place where rulings cross. Two points count as joined by a line only if they have a ruling in
// common, which is what the index lists are kept for.
struct Point {
    double x, y;
    std::vector<int> verticals;  // rulings through this point
    std::vector<int> horizontals;
};

bool share(const std::vector<int>& a, const std::vector<int>& b) {
    for (int x : a)
        if (std::find(b.begin(), b.end(), x) != b.end()) return true;
    return false;
}

struct Cell {
    double left, top, right, bottom;
};

}  // namespace

// Returns the tables from top to bottom, then left to right, and an empty list when one kind of
// ruling is absent or no cell closes. Throws SmpcError when the step budget or the grid limit is
// exceeded; a cancel comes out of the budget's checks.
std::vector<RuledTable> find_ruled_tables(const PdfPageContent& page, const common::ProgressState* progress) {
    StepBudget budget(progress);
    std::vector<Ruling> h, v;
    h.reserve(page.horizontal.size());
    v.reserve(page.vertical.size());
    for (const PdfSegment& s : page.horizontal) h.push_back({s.top, s.x0, s.x1});
    for (const PdfSegment& s : page.vertical) v.push_back({s.x0, s.top, s.bottom});
    h = snap_and_join(std::move(h), budget);
    v = snap_and_join(std::move(v), budget);
    if (h.empty() || v.empty()) return {};
    close_open_frames(h, v, page.chars, budget);

    // Intersections. Horizontals are sorted by position, so each vertical looks only at those
    // within its own extent.
    struct Crossing {
        double y, x;
        int vertical, horizontal;
    };
    std::vector<Crossing> crossings;
    for (std::size_t vi = 0; vi < v.size(); ++vi) {
        const Ruling& r = v[vi];
        auto it = std::lower_bound(h.begin(), h.end(), r.from - kIntersectionTolerance,
                                   [](const Ruling& a, double y) { return a.at < y; });
        for (; it != h.end() && it->at <= r.to + kIntersectionTolerance; ++it) {
            budget.spend();
            // The tolerance lets a line that stops just short of another still cross it. The point
            // takes the positions of the two rulings, not the end of the short one.
            if (r.at < it->from - kIntersectionTolerance || r.at > it->to + kIntersectionTolerance) continue;
            crossings.push_back(
                Crossing{it->at, r.at, static_cast<int>(vi), static_cast<int>(it - h.begin())});
        }
    }
    budget.spend(crossings.size());
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return std::tie(a.y, a.x, a.vertical, a.horizontal) < std::tie(b.y, b.x, b.vertical, b.horizontal);
    });
    // Points in (y, x) order, each with the rulings through it.
    std::vector<Point> points;
    for (const Crossing& c : crossings) {
        // Several crossings can fall on one point when collinear rulings end close to each other
        // there; the sort has put them side by side.
        if (points.empty() || points.back().y != c.y || points.back().x != c.x)
            points.push_back(Point{c.x, c.y, {}, {}});
        Point& p = points.back();
        if (p.verticals.empty() || p.verticals.back() != c.vertical) p.verticals.push_back(c.vertical);
        p.horizontals.push_back(c.horizontal);
    }
    for (Point& p : points) {
        std::sort(p.verticals.begin(), p.verticals.end());
        p.verticals.erase(std::unique(p.verticals.begin(), p.verticals.end()), p.verticals.end());
        std::sort(p.horizontals.begin(), p.horizontals.end());
        p.horizontals.erase(std::unique(p.horizontals.begin(), p.horizontals.end()), p.horizontals.end());
    }
    // Searches `points` by halves, so they must stay in (y, x) order. Null when no rulings cross
    // at exactly that place.
    const auto point_at = [&](double y, double x) -> const Point* {
        const auto it = std::lower_bound(
            points.begin(), points.end(), std::make_pair(y, x),
            [](const Point& p, const std::pair<double, double>& k) { return std::make_pair(p.y, p.x) < k; });
        return it != points.end() && it->y == y && it->x == x ? &*it : nullptr;
    };
    // A row is a run of points with the same y (left to right); a column the same x, top to bottom.
    const std::size_t n = points.size();
    std::vector<std::size_t> row_end(n);
    // Filled from the back, so each point copies the end of its right-hand neighbour: y values 10,
    // 10, 10, 20 give 3, 3, 3, 4.
    for (std::size_t i = n; i-- > 0;)
        row_end[i] = (i + 1 < n && points[i + 1].y == points[i].y) ? row_end[i + 1] : i + 1;
    std::vector<std::size_t> by_column(n);
    std::iota(by_column.begin(), by_column.end(), std::size_t{0});
    // A stable sort on x alone keeps each column from top to bottom, since the indexes start in y
    // order.
    std::stable_sort(by_column.begin(), by_column.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].x < points[b].x; });
    std::vector<std::size_t> column_pos(n), column_end(n);
    for (std::size_t k = n; k-- > 0;) {
        // The inverse of `by_column`: it tells where a point stands in its column, so the cell
        // search can start right under it.
        column_pos[by_column[k]] = k;
        column_end[k] =
            (k + 1 < n && points[by_column[k + 1]].x == points[by_column[k]].x) ? column_end[k + 1] : k + 1;
    }

    std::vector<Cell> cells;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = points[i];
        bool found = false;
        const std::size_t k = column_pos[i];
        // Tries `p` as a top-left corner, going down and, for each lower point, to the right, and
        // keeps the first rectangle whose four sides each lie on a common ruling. With lines at x
        // 0, 50, 100 and y 0, 20, 40 the cell from (0, 0) ends at (50, 20); if the line at 50
        // starts only at y 20, the cell reaches (100, 20) instead.
        for (std::size_t b = k + 1; b < column_end[k] && !found; ++b) {
            const Point& pb = points[by_column[b]];
            budget.spend();
            if (!share(p.verticals, pb.verticals)) continue;
            for (std::size_t r = i + 1; r < row_end[i]; ++r) {
                const Point& pr = points[r];
                budget.spend();
                if (!share(p.horizontals, pr.horizontals)) continue;
                const Point* pc = point_at(pb.y, pr.x);
                if (!pc) continue;
                if (share(pc->verticals, pr.verticals) && share(pc->horizontals, pb.horizontals)) {
                    cells.push_back(Cell{p.x, p.y, pr.x, pb.y});
                    found = true;
                    break;
                }
            }
        }
    }
    if (cells.empty()) return {};

    // Tables: cells that share a corner, transitively.
    std::vector<std::size_t> parent(cells.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<std::pair<std::pair<double, double>, std::size_t>> corners;
    corners.reserve(cells.size() * 4);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        for (const auto& corner : {std::make_pair(c.left, c.top), std::make_pair(c.right, c.top),
                                   std::make_pair(c.left, c.bottom), std::make_pair(c.right, c.bottom)})
            corners.push_back({corner, i});
    }
    budget.spend(corners.size());
    // Equal corners become neighbours, so comparing each with the one before joins all the cells
    // around it. Exact equality works because cells copy their coordinates from points.
    std::sort(corners.begin(), corners.end());
    for (std::size_t i = 1; i < corners.size(); ++i)
        if (corners[i].first == corners[i - 1].first)
            parent[find(corners[i].second)] = find(corners[i - 1].second);
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < cells.size(); ++i) groups[find(i)].push_back(i);

    std::vector<RuledTable> tables;
    std::vector<std::pair<std::pair<double, double>, std::size_t>> order;
    std::vector<std::vector<std::size_t>> members;
    for (auto& [root, list] : groups) {
        // A lone rectangle is a box, not a table.
        if (list.size() < 2) continue;
        std::pair<double, double> first{cells[list[0]].top, cells[list[0]].left};
        for (std::size_t i : list) first = std::min(first, std::make_pair(cells[i].top, cells[i].left));
        // The map is ordered by root index, not by place on the page, so the top-left corner is
        // kept for sorting.
        order.push_back({first, members.size()});
        members.push_back(std::move(list));
    }
    std::sort(order.begin(), order.end());
    for (const auto& [first, m] : order) {
        const auto& list = members[m];
        RuledTable t;
        t.top = t.left = 1e300;
        t.bottom = t.right = -1e300;
        for (std::size_t i : list) {
            t.top = std::min(t.top, cells[i].top);
            t.left = std::min(t.left, cells[i].left);
            t.bottom = std::max(t.bottom, cells[i].bottom);
            t.right = std::max(t.right, cells[i].right);
        }
        // Only the characters inside the table are looked at for its cells.
        std::vector<PdfChar> chars;
        for (const PdfChar& ch : page.chars) {
            const double cx = (ch.x0 + ch.x1) / 2, cy = (ch.top + ch.bottom) / 2;
            // Left and top edges belong to the area, right and bottom ones do not, so a centre on
            // a line between two neighbouring cells falls in just one of them.
            if (cx >= t.left && cx < t.right && cy >= t.top && cy < t.bottom) chars.push_back(ch);
        }
        // The grid as the table's text reads: a table printed sideways comes out upright.
        const TextDirection direction = main_direction(chars);
        std::vector<ReadingBox> boxes;
        std::vector<double> tops, lefts;
        for (std::size_t i : list) {
            boxes.push_back(
                to_reading_frame(direction, cells[i].left, cells[i].top, cells[i].right, cells[i].bottom));
            tops.push_back(boxes.back().top);
            lefts.push_back(boxes.back().x0);
        }
        // The distinct tops become the rows of the grid and the distinct lefts its columns.
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        std::sort(lefts.begin(), lefts.end());
        lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
        // A box of one column around every character of the page is the page's frame.
        if (lefts.size() == 1 && !chars.empty() && chars.size() == page.chars.size()) continue;
        const std::size_t positions = tops.size() * lefts.size();
        // Tested before the grid is allocated: 2,000 rows allow 2,000,000 / 2,000 = 1,000 columns,
        // and one more throws.
        if (lefts.size() > kMaxGridPositions / tops.size())
            throw SmpcError("La pagina contiene una tabella di oltre " + std::to_string(kMaxGridPositions) +
                            " celle: è oltre il limite del lettore.");
        budget.spend(positions + chars.size());
        t.rows.assign(tops.size(), TableRow(lefts.size()));
        // Each grid position's cell, so that every character finds its cell in one look-up.
        std::vector<int> owner(positions, -1);
        std::vector<std::pair<std::size_t, std::size_t>> origin(list.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            const ReadingBox& b = boxes[k];
            const std::size_t r = std::lower_bound(tops.begin(), tops.end(), b.top) - tops.begin();
            const std::size_t c = std::lower_bound(lefts.begin(), lefts.end(), b.x0) - lefts.begin();
            origin[k] = {r, c};
            // The span is the number of row starts from the cell's top up to, but not including,
            // its bottom: with tops 0, 20, 40 a cell from 0 to 40 covers 2 - 0 = 2 rows. A bottom
            // past the last start makes the search return the end, so 40 to 60 covers 3 - 2 = 1.
            const std::size_t rows = std::max<std::size_t>(
                std::lower_bound(tops.begin(), tops.end(), b.bottom) - tops.begin() - r, 1);
            const std::size_t cols = std::max<std::size_t>(
                std::lower_bound(lefts.begin(), lefts.end(), b.x1) - lefts.begin() - c, 1);
            budget.spend(rows * cols);
            for (std::size_t y = r; y < r + rows; ++y)
                for (std::size_t x = c; x < c + cols; ++x) owner[y * lefts.size() + x] = static_cast<int>(k);
            if (rows > 1 || cols > 1) t.merges.push_back(CellSpan{r, c, rows, cols});
        }
        std::vector<std::vector<PdfChar>> inside(list.size());
        for (const PdfChar& ch : chars) {
            const double cx = (ch.x0 + ch.x1) / 2, cy = (ch.top + ch.bottom) / 2;
            const ReadingBox at = to_reading_frame(direction, cx, cy, cx, cy);
            // Picks the last row start at or above the character: with tops 0, 20, 40 a centre at
            // 25 gives 2 - 1 = 1. Before the first start the result is -1.
            const auto r = std::upper_bound(tops.begin(), tops.end(), at.top) - tops.begin() - 1;
            const auto c = std::upper_bound(lefts.begin(), lefts.end(), at.x0) - lefts.begin() - 1;
            if (r < 0 || c < 0) continue;
            // Here -1 marks a grid position that no cell covers, as in a table with a missing
            // corner.
            const int k = owner[static_cast<std::size_t>(r) * lefts.size() + static_cast<std::size_t>(c)];
            if (k < 0) continue;
            // `k` counts within this table's `list`, which leads on to the index in `cells`.
            const Cell& cell = cells[list[static_cast<std::size_t>(k)]];
            // The grid knows only where rows and columns start, so the cell's own right and bottom
            // edges are tested as well.
            if (cx >= cell.left && cx < cell.right && cy >= cell.top && cy < cell.bottom)
                inside[static_cast<std::size_t>(k)].push_back(ch);
        }
        // Only the origin of a cell gets a text; the other positions under a merged cell stay
        // without a value.
        for (std::size_t k = 0; k < list.size(); ++k)
            t.rows[origin[k].first][origin[k].second] = page_text(inside[k]);
        tables.push_back(std::move(t));
    }
    return tables;
}

}  // namespace orva::smpc
