/*
 * Rebuilds tables from drawn lines: segments become rulings, nearby rulings are merged, their
 * crossings become points, each point may open one cell, and cells that touch at a corner are
 * grouped into a grid and filled with text. Merging has to come first, because the later stages
 * compare coordinates by exact equality, as map keys and in binary searches, which works only once
 * neighbouring positions hold one identical value. One step counter is passed through the whole
 * search of a page, so its limit covers the stages together, and it also polls for a cancel.
 */
#include "smpc/ruled_tables.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

#include "smpc/page_text.h"
#include "smpc/smpc_error.h"

namespace orva::smpc {
namespace {

// Work allowed for one page's search: enough for any printed table, far below what a page built to
// stall the reader would need.
constexpr std::size_t kMaxSteps = 40'000'000;

// A ruling along one axis: `at` is its position across the axis, [from, to] its extent along it.
struct Ruling {
    double at, from, to;
};

// Counts work units for one page and throws once the total passes kMaxSteps. Loops must spend
// before or while they work, otherwise neither the limit nor a cancel can interrupt them.
class StepBudget {
public:
    explicit StepBudget(const ProgressState* progress) : m_progress(progress) {}
    void spend(std::size_t n = 1) {
        m_steps += n;
        if (m_steps > kMaxSteps)
            throw SmpcError("La pagina contiene troppe linee per cercarvi le tabelle in un tempo ragionevole.");
        // The low 16 bits are smaller than n just after the total passes a multiple of 65536, so
        // the cancel check runs about once per 65536 steps even when n skips over the multiple.
        // Going from 65530 by 10 gives 65540, whose low bits are 4, and 4 < 10 triggers it.
        if ((m_steps & 0xFFFF) < n) check_cancel(m_progress);
    }

private:
    const ProgressState* m_progress;
    std::size_t m_steps = 0;
};

// Takes rulings of one orientation in any order and returns them sorted by position, then by
// start. The lower_bound over the horizontals in find_ruled_tables depends on that order.
std::vector<Ruling> snap_and_join(std::vector<Ruling> rulings, StepBudget& budget) {
    budget.spend(rulings.size());
    std::sort(rulings.begin(), rulings.end(), [](const Ruling& a, const Ruling& b) { return a.at < b.at; });
    // Snap: chained clusters of positions, each moved to its cluster's mean.
    for (std::size_t b = 0; b < rulings.size();) {
        std::size_t e = b + 1;
        double sum = rulings[b].at;
        while (e < rulings.size() && rulings[e].at - rulings[e - 1].at <= kSnapTolerance) sum += rulings[e++].at;
        // The chain compares neighbours, not the ends of the cluster: 10, 13 and 16 are 3 apart,
        // so all three move to 13 although the outer two are 6 apart. Writing the same mean to
        // each member makes the == on `at` below exact.
        const double mean = sum / static_cast<double>(e - b);
        for (std::size_t i = b; i < e; ++i) rulings[i].at = mean;
        b = e;
    }
    // Within a position the starts must ascend, since the join below only ever extends the current
    // run to the right.
    std::stable_sort(rulings.begin(), rulings.end(), [](const Ruling& a, const Ruling& b) {
        return a.at != b.at ? a.at < b.at : a.from < b.from;
    });
    // Join collinear segments whose gap is at most the tolerance; keep those long enough.
    std::vector<Ruling> out;
    for (std::size_t b = 0; b < rulings.size();) {
        Ruling cur = rulings[b];
        std::size_t e = b + 1;
        for (; e < rulings.size() && rulings[e].at == cur.at; ++e) {
            if (rulings[e].from <= cur.to + kJoinTolerance) {
                // max keeps the longer end when a segment lies inside the run. From 0-10, 2-5 and
                // 13-20 the result is 0-20: the second changes nothing, and the third starts 3
                // after the end at 10.
                cur.to = std::max(cur.to, rulings[e].to);
            } else {
                if (cur.to - cur.from >= kMinRulingLength) out.push_back(cur);
                cur = rulings[e];
            }
        }
        // The last run at a position has no following segment to close it, so it is flushed here
        // under the same length test.
        if (cur.to - cur.from >= kMinRulingLength) out.push_back(cur);
        b = e;
    }
    return out;
}

// A crossing of rulings. The lists hold indexes into the joined vertical and horizontal rulings,
// and they are what tells whether two points are connected by a drawn line or merely aligned.
struct Point {
    double x, y;
    std::vector<int> verticals;    // rulings through this point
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

// The bounds are half-open, so a character centred exactly on an edge shared by two cells goes to
// the right or lower one and is not read twice.
std::string cell_text(const std::vector<PdfChar>& chars, const Cell& c) {
    std::vector<PdfChar> inside;
    for (const PdfChar& ch : chars) {
        const double cx = (ch.x0 + ch.x1) / 2, cy = (ch.top + ch.bottom) / 2;
        if (cx >= c.left && cx < c.right && cy >= c.top && cy < c.bottom) inside.push_back(ch);
    }
    return page_text(inside);
}

}  // namespace

std::vector<RuledTable> find_ruled_tables(const PdfPageContent& page, const ProgressState* progress) {
    StepBudget budget(progress);
    std::vector<Ruling> h, v;
    h.reserve(page.horizontal.size());
    v.reserve(page.vertical.size());
    for (const PdfSegment& s : page.horizontal) h.push_back({s.top, s.x0, s.x1});
    for (const PdfSegment& s : page.vertical) v.push_back({s.x0, s.top, s.bottom});
    h = snap_and_join(std::move(h), budget);
    v = snap_and_join(std::move(v), budget);
    if (h.empty() || v.empty()) return {};

    // Intersections. Horizontals are sorted by position, so each vertical looks only at those
    // within its own extent.
    std::map<std::pair<double, double>, std::size_t> at;  // (y, x) -> index into points
    std::vector<Point> points;
    for (std::size_t vi = 0; vi < v.size(); ++vi) {
        const Ruling& r = v[vi];
        // Starts at the first horizontal that can touch this vertical. One running from 100 to 200
        // is tested against horizontals at 97 to 203.
        auto it = std::lower_bound(h.begin(), h.end(), r.from - kIntersectionTolerance,
                                   [](const Ruling& a, double y) { return a.at < y; });
        for (; it != h.end() && it->at <= r.to + kIntersectionTolerance; ++it) {
            budget.spend();
            if (r.at < it->from - kIntersectionTolerance || r.at > it->to + kIntersectionTolerance) continue;
            const auto key = std::make_pair(it->at, r.at);
            auto [pos, fresh] = at.emplace(key, points.size());
            if (fresh) points.push_back(Point{r.at, it->at, {}, {}});
            Point& p = points[pos->second];
            // Several rulings can meet in one point: with horizontals 0-10 and 15-30 at the same
            // height, a vertical at 12.5 is within 3 of both. The point then lists both
            // horizontals and receives the same vertical twice, which is why the lists are
            // deduplicated afterwards.
            p.verticals.push_back(static_cast<int>(vi));
            p.horizontals.push_back(static_cast<int>(it - h.begin()));
        }
    }
    for (Point& p : points) {
        for (std::vector<int>* list : {&p.horizontals, &p.verticals}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
    }

    // Points by column (same x, top to bottom) and by row (same y, left to right).
    std::map<double, std::vector<std::size_t>> by_x, by_y;
    // Walking the map in (y, x) order leaves each row list ascending in x and each column list
    // ascending in y, as the upper_bound calls below require.
    for (const auto& [key, idx] : at) {  // (y, x) order
        by_y[key.first].push_back(idx);
        by_x[key.second].push_back(idx);
    }

    std::vector<Cell> cells;
    // Each point is tried as a top-left corner and yields at most one cell. Candidates below it
    // are the outer loop, so the nearest workable bottom wins before the nearest right side is
    // considered.
    for (const auto& [key, idx] : at) {
        const Point& p = points[idx];
        const auto& column = by_x[p.x];
        const auto& row = by_y[p.y];
        auto below = std::upper_bound(column.begin(), column.end(), p.y,
                                      [&](double y, std::size_t i) { return y < points[i].y; });
        auto right = std::upper_bound(row.begin(), row.end(), p.x,
                                      [&](double x, std::size_t i) { return x < points[i].x; });
        bool found = false;
        for (auto b = below; b != column.end() && !found; ++b) {
            const Point& pb = points[*b];
            budget.spend();
            // Alignment is not enough: both points must lie on one common ruling, otherwise a gap
            // in the line would be taken for a cell side.
            if (!share(p.verticals, pb.verticals)) continue;
            for (auto r = right; r != row.end(); ++r) {
                const Point& pr = points[*r];
                budget.spend();
                if (!share(p.horizontals, pr.horizontals)) continue;
                const auto corner = at.find({pb.y, pr.x});
                if (corner == at.end()) continue;
                const Point& pc = points[corner->second];
                // The left and top sides were checked above; this confirms the right and bottom
                // ones through the fourth corner.
                if (share(pc.verticals, pr.verticals) && share(pc.horizontals, pb.horizontals)) {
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
    std::map<std::pair<double, double>, std::size_t> corner_owner;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        for (const auto& corner : {std::make_pair(c.left, c.top), std::make_pair(c.right, c.top),
                                   std::make_pair(c.left, c.bottom), std::make_pair(c.right, c.bottom)}) {
            budget.spend();
            // The first cell to reach a corner owns it, and a later cell with the same corner is
            // merged into the owner's group.
            auto [it, fresh] = corner_owner.emplace(corner, i);
            if (!fresh) parent[find(i)] = find(it->second);
        }
    }
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < cells.size(); ++i) groups[find(i)].push_back(i);

    std::vector<RuledTable> tables;
    std::vector<std::pair<std::pair<double, double>, std::size_t>> order;
    std::vector<std::vector<std::size_t>> members;
    for (auto& [root, list] : groups) {
        if (list.size() < 2) continue;
        std::pair<double, double> first{cells[list[0]].top, cells[list[0]].left};
        for (std::size_t i : list) first = std::min(first, std::make_pair(cells[i].top, cells[i].left));
        // The list is moved into members, so the sort key carries its index there and sorting does
        // not disturb the lists.
        order.push_back({first, members.size()});
        members.push_back(std::move(list));
    }
    std::sort(order.begin(), order.end());
    for (const auto& [first, m] : order) {
        const auto& list = members[m];
        std::vector<double> tops, lefts;
        RuledTable t;
        // Extremes that the first cell replaces; the default 0 would stay as the minimum for a
        // table lying lower on the page.
        t.top = t.left = 1e300;
        t.bottom = t.right = -1e300;
        for (std::size_t i : list) {
            tops.push_back(cells[i].top);
            lefts.push_back(cells[i].left);
            t.top = std::min(t.top, cells[i].top);
            t.left = std::min(t.left, cells[i].left);
            t.bottom = std::max(t.bottom, cells[i].bottom);
            t.right = std::max(t.right, cells[i].right);
        }
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        std::sort(lefts.begin(), lefts.end());
        lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
        // Every position starts absent and only cell origins are filled. With tops 0 and 20 and
        // lefts 0 and 50, a cell spanning the full width of the first row fills column 0 and
        // leaves column 1 absent.
        t.rows.assign(tops.size(), TableRow(lefts.size()));
        // Only the characters inside the table are looked at for its cells.
        std::vector<PdfChar> chars;
        for (const PdfChar& ch : page.chars) {
            const double cx = (ch.x0 + ch.x1) / 2, cy = (ch.top + ch.bottom) / 2;
            if (cx >= t.left && cx < t.right && cy >= t.top && cy < t.bottom) chars.push_back(ch);
        }
        for (std::size_t i : list) {
            // cell_text scans all of the table's characters for each cell, so that is the cost
            // charged, plus one for a table without characters.
            budget.spend(chars.size() + 1);
            // The cell's own top and left are in these lists, so lower_bound lands on the exact
            // entry and gives its row and column.
            const std::size_t r = std::lower_bound(tops.begin(), tops.end(), cells[i].top) - tops.begin();
            const std::size_t c = std::lower_bound(lefts.begin(), lefts.end(), cells[i].left) - lefts.begin();
            t.rows[r][c] = cell_text(chars, cells[i]);
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

}  // namespace orva::smpc
