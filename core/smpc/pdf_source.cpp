/*
 * Opens a PDF through MuPDF and returns, for one page at a time, its characters with box and
 * baseline direction plus the horizontal and vertical segments drawn on it. open_file loads the
 * bytes for open_memory, which checks size and header, sets up a MuPDF context on a capped
 * allocator and counts the pages before a PdfDocument exists. read_page interprets a page through
 * a device that keeps straight segments and forwards text to MuPDF's structured-text device, while
 * a watchdog thread may abort the run. A limit hit inside MuPDF's frames leaves a Reason and
 * unwinds with fz_throw; the C++ methods turn it into an SmpcError after MuPDF has returned.
 * Context, budget and watchdog are shared by a document's pages, so one document reads one page at
 * a time.
 */
#include "core/smpc/pdf_source.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/common/input_files.h"
#include "core/common/utf8.h"
#include "core/platform/paths.h"
#include "core/smpc/smpc_error.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

// MuPDF reports failures with setjmp/longjmp (fz_try / fz_catch). A longjmp across a C++ frame that
// holds objects with destructors is undefined, so everything that runs inside those frames, and the
// device callbacks MuPDF calls from inside its own, is written in the C style below: plain structs,
// MuPDF's allocator, results and reasons handed back through out-parameters. The C++ side only
// calls these functions and copies their results out once MuPDF has returned.

namespace orva::smpc {
namespace {

// ---------------------------------------------------------------- memory budget

// Every allocation MuPDF makes for one document goes through this budget; past the limit malloc
// answers NULL and MuPDF throws its out-of-memory error, which the reader reports.
struct MemoryBudget {
    // Sum of the sizes MuPDF asked for and still holds; the headers are not counted.
    std::atomic<std::size_t> used{0};
    std::size_t limit = 0;
    // Read after a failure to tell exhausted memory from a damaged file, since both reach the
    // catch blocks as MuPDF errors.
    std::atomic<bool> refused{false};
};

constexpr std::size_t kHeader = 16;  // keeps MuPDF's blocks 16-byte aligned, holds the block's size

// Testing `size` alone first keeps a huge request from wrapping the sum. With limit 100 and 80 in
// use, a request for 30 gives 110 and is refused. When the system's own malloc fails, NULL is
// returned too, but `refused` stays as it was.
void* budget_malloc(void* user, std::size_t size) {
    auto* b = static_cast<MemoryBudget*>(user);
    if (size > b->limit || b->used.load(std::memory_order_relaxed) + size > b->limit) {
        b->refused.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    // The size is stored in front of the block because free and realloc are given only the pointer
    // and must know how much to take off `used`.
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    b->used.fetch_add(size, std::memory_order_relaxed);
    // MuPDF sees the address after the header; budget_free and budget_realloc step back by the
    // same kHeader, so the three must change together.
    return p + kHeader;
}

void budget_free(void* user, void* block) {
    if (!block) return;
    auto* b = static_cast<MemoryBudget*>(user);
    unsigned char* p = static_cast<unsigned char*>(block) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, p, sizeof size);
    b->used.fetch_sub(size, std::memory_order_relaxed);
    std::free(p);
}

// Follows the C contract: a null block is a malloc, size 0 is a free, and on failure the old block
// stays valid with its count unchanged.
void* budget_realloc(void* user, void* block, std::size_t size) {
    if (!block) return budget_malloc(user, size);
    if (size == 0) {
        budget_free(user, block);
        return nullptr;
    }
    auto* b = static_cast<MemoryBudget*>(user);
    unsigned char* p = static_cast<unsigned char*>(block) - kHeader;
    std::size_t old = 0;
    std::memcpy(&old, p, sizeof old);
    // Only the growth is charged. With 900 in use and a limit of 950, growing a block from 100 to
    // 160 asks for 60 more, reaches 960 and is refused; a shrink skips the test.
    if (size > old &&
        (size > b->limit || b->used.load(std::memory_order_relaxed) + (size - old) > b->limit)) {
        b->refused.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    auto* q = static_cast<unsigned char*>(std::realloc(p, size + kHeader));
    if (!q) return nullptr;
    // realloc carried the old header along, so the new size must be written, or the later free
    // would take the wrong amount off `used`.
    std::memcpy(q, &size, sizeof size);
    if (size > old)
        b->used.fetch_add(size - old, std::memory_order_relaxed);
    else
        b->used.fetch_sub(old - size, std::memory_order_relaxed);
    return q + kHeader;
}

// Replaces MuPDF's default printing to stderr; the text of a caught error is still available from
// fz_caught_message.
void silent_message(void*, const char*) {}

// ---------------------------------------------------------------- C-style MuPDF calls

enum Reason : int {
    // Must stay 0: read_page starts from a zeroed PageRun, and the catch blocks put kReasonMupdf
    // only where this value still stands.
    kReasonNone = 0,
    kReasonMupdf,  // MuPDF's own error; message in `message`
    kReasonEncrypted,
    kReasonNoPageTree,
    kReasonTreeLoop,
    kReasonTreeTooDeep,
    kReasonTooManyPages,
    kReasonTooManyChars,
    kReasonTooManySegments,
    kReasonBadNode,
};

// The caller sets max_pages and max_depth; open_document_c resets and fills the other fields.
struct OpenState {
    pdf_document* doc;
    int pages;
    int max_pages;
    int max_depth;
    int reason;
    char message[256];
};

// For use inside fz_catch, where the caught message is still held. A longer message is cut to
// `size` and ends in a zero byte.
void copy_message(fz_context* ctx, char* out, std::size_t size) {
    std::snprintf(out, size, "%s", fz_caught_message(ctx));
}

// Type decides when it is Pages or Page. With a missing or different Type, a node holding a Kids
// array counts as an inner node and anything else as a page.
int is_page_tree_node(fz_context* ctx, pdf_obj* node) {
    pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
    if (pdf_name_eq(ctx, type, PDF_NAME(Pages))) return 1;
    if (pdf_name_eq(ctx, type, PDF_NAME(Page))) return 0;
    return pdf_is_array(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
}

// Counts the leaves under `node`. A node met again while it is still being walked is its own
// ancestor: the tree loops. The marks of an interrupted walk stay; the document is dropped then.
void walk_page_tree(fz_context* ctx, pdf_obj* node, int depth, OpenState* st) {
    // The root has depth 0, so nodes down to max_depth levels below it are accepted. The limit
    // also bounds this function's own recursion.
    if (depth > st->max_depth) {
        st->reason = kReasonTreeTooDeep;
        fz_throw(ctx, FZ_ERROR_GENERIC, "page tree too deep");
    }
    // pdf_mark_obj answers nonzero for an object already marked. As the mark comes off when the
    // node is done, a node listed under two parents is walked twice and its pages count twice;
    // only an ancestor met again is a loop.
    if (pdf_mark_obj(ctx, node)) {
        st->reason = kReasonTreeLoop;
        fz_throw(ctx, FZ_ERROR_GENERIC, "page tree loops");
    }
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    // A node without a Kids array gives length 0, so a root of that kind ends the walk with no
    // pages and no error.
    const int n = pdf_array_len(ctx, kids);
    for (int i = 0; i < n; ++i) {
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        if (!pdf_is_dict(ctx, kid)) {
            // A page that cannot be parsed (or a reference to nothing): the tree is damaged.
            st->reason = kReasonBadNode;
            fz_throw(ctx, FZ_ERROR_GENERIC, "page tree node unreadable");
        }
        // A page is counted first and compared after: with max_pages 3 the third leaf passes and
        // the fourth throws.
        if (is_page_tree_node(ctx, kid)) {
            walk_page_tree(ctx, kid, depth + 1, st);
        } else if (++st->pages > st->max_pages) {
            st->reason = kReasonTooManyPages;
            fz_throw(ctx, FZ_ERROR_GENERIC, "too many pages");
        }
    }
    pdf_unmark_obj(ctx, node);
}

// Opens the document on `data` (which must outlive it) and walks its page tree. Returns 1 with
// st->doc set, or 0 with st->reason (and st->message) set.
int open_document_c(fz_context* ctx, const unsigned char* data, std::size_t size, OpenState* st) {
    // Both are assigned inside fz_try and read after a possible longjmp; without volatile and
    // fz_var their values could be lost in a register at that point.
    fz_stream* volatile stm = nullptr;
    pdf_document* volatile doc = nullptr;
    st->doc = nullptr;
    st->pages = 0;
    st->reason = kReasonNone;
    st->message[0] = 0;
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx) {
        stm = fz_open_memory(ctx, data, size);
        doc = pdf_open_document_with_stream(ctx, stm);
        if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, "")) {
            // The reason is set before the throw, here and in the cases below, so that the catch
            // block keeps it instead of reporting a plain MuPDF error.
            st->reason = kReasonEncrypted;
            fz_throw(ctx, FZ_ERROR_GENERIC, "encrypted");
        }
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        pdf_obj* pages = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        if (!pdf_is_dict(ctx, root) || !pdf_is_dict(ctx, pages)) {
            st->reason = kReasonNoPageTree;
            fz_throw(ctx, FZ_ERROR_GENERIC, "no page tree");
        }
        // A declared count past the limit is refused even when the tree holds fewer pages: MuPDF
        // finds pages by the declared counts.
        if (pdf_to_int(ctx, pdf_dict_get(ctx, pages, PDF_NAME(Count))) > st->max_pages) {
            st->reason = kReasonTooManyPages;
            fz_throw(ctx, FZ_ERROR_GENERIC, "too many pages");
        }
        // Walking the whole tree now means that a loop, an unreadable node or too many pages is
        // reported at opening and not in the middle of reading.
        walk_page_tree(ctx, pages, 0, st);
    }
    fz_always(ctx) {
        // Dropped on success as well: the document holds its own reference to the stream. A null
        // stream is ignored.
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        if (st->reason == kReasonNone) st->reason = kReasonMupdf;
        copy_message(ctx, st->message, sizeof st->message);
        // `doc` is still null when the opening itself failed, and dropping null does nothing.
        // Returning is allowed here because the try frame is already popped; a return inside
        // fz_try would leave MuPDF's exception stack unbalanced.
        pdf_drop_document(ctx, doc);
        return 0;
    }
    st->doc = doc;
    return 1;
}

// A growing array in MuPDF's memory, so it is charged to the document's budget. All zeros is a
// valid empty buffer, and count never exceeds capacity.
struct SegmentBuffer {
    PdfSegment* items;
    std::size_t count;
    std::size_t capacity;
};

// What the device callbacks and path walkers share during one run. It starts zeroed; the caller
// sets the two maxima, run_page_c sets bounds and background before interpreting, and a callback
// that hits a limit sets `reason` before it throws.
struct PageRun {
    fz_stext_page* text;
    SegmentBuffer horizontal;
    SegmentBuffer vertical;
    fz_rect bounds;       // the page as displayed
    float background[3];  // RGB of the page's background: white until a fill covers the page
    std::size_t glyphs;
    std::size_t max_glyphs;
    std::size_t max_segments;
    int reason;
    char message[256];
};

// The device that records the page's straight segments and counts its glyphs, handing every text
// call on to the structured-text device, so that one interpretation of the page gives both.
struct RecordingDevice {
    // Must stay the first member: MuPDF hands the callbacks an fz_device pointer, which they cast
    // back to RecordingDevice.
    fz_device super;
    // Borrowed, as is `run`: run_page_c closes and drops the text device itself.
    fz_device* text_device;
    PageRun* run;
};

constexpr double kAxisTolerance = 0.5;  // a segment off the axis by less than this is straight

void push_segment(fz_context* ctx, PageRun* run, SegmentBuffer* buf, PdfSegment s) {
    // The limit covers both directions together and is tested before storing, so with a limit of
    // 1000 the 1001st segment throws.
    if (run->horizontal.count + run->vertical.count >= run->max_segments) {
        run->reason = kReasonTooManySegments;
        fz_throw(ctx, FZ_ERROR_GENERIC, "too many segments");
    }
    if (buf->count == buf->capacity) {
        const std::size_t cap = buf->capacity ? buf->capacity * 2 : 256;
        // fz_realloc throws when it fails, leaving `items` and `capacity` as they were, so
        // free_page_run still frees the old block. Capacity runs 256, 512, 1024 and so on.
        buf->items = static_cast<PdfSegment*>(fz_realloc(ctx, buf->items, cap * sizeof(PdfSegment)));
        buf->capacity = cap;
    }
    buf->items[buf->count++] = s;
}

// Sorts a segment by direction and snaps it to its axis. From (10, 100) to (60, 100.4), dy is 0.4,
// so it is stored as horizontal at y 100.2 from x 10 to 60. With dy 0.6 it would be slanted and
// dropped, as is a segment no longer than 0.5 both ways. The smaller coordinate is stored first,
// whichever way the line was drawn.
void add_segment(fz_context* ctx, PageRun* run, fz_point a, fz_point b) {
    // An infinite coordinate could pass the length tests below and leave a segment without a
    // usable extent.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    const double dx = std::fabs(double(b.x) - a.x), dy = std::fabs(double(b.y) - a.y);
    if (dy <= kAxisTolerance && dx > kAxisTolerance) {
        const double y = (double(a.y) + b.y) / 2;
        push_segment(ctx, run, &run->horizontal,
                     PdfSegment{std::min<double>(a.x, b.x), y, std::max<double>(a.x, b.x), y});
    } else if (dx <= kAxisTolerance && dy > kAxisTolerance) {
        const double x = (double(a.x) + b.x) / 2;
        push_segment(ctx, run, &run->vertical,
                     PdfSegment{x, std::min<double>(a.y, b.y), x, std::max<double>(a.y, b.y)});
    }
}

// The pen of one stroked path between walker calls. `start` is where closepath returns to; points
// are kept already transformed, so each is mapped through the matrix once.
struct PathWalk {
    PageRun* run;
    fz_matrix ctm;
    fz_point current;  // in page space
    fz_point start;
};

void walk_moveto(fz_context*, void* arg, float x, float y) {
    auto* w = static_cast<PathWalk*>(arg);
    w->current = w->start = fz_transform_point_xy(x, y, w->ctm);
}
void walk_lineto(fz_context* ctx, void* arg, float x, float y) {
    auto* w = static_cast<PathWalk*>(arg);
    const fz_point p = fz_transform_point_xy(x, y, w->ctm);
    add_segment(ctx, w->run, w->current, p);
    w->current = p;
}
// A curve adds no segment, but the pen must move to its end, or the next straight line would be
// recorded from the wrong point.
void walk_curveto(fz_context*, void* arg, float, float, float, float, float x3, float y3) {
    auto* w = static_cast<PathWalk*>(arg);
    w->current = fz_transform_point_xy(x3, y3, w->ctm);
}
// When the path has already come back to its start, this edge has no length and add_segment drops
// it.
void walk_closepath(fz_context* ctx, void* arg) {
    auto* w = static_cast<PathWalk*>(arg);
    add_segment(ctx, w->run, w->current, w->start);
    w->current = w->start;
}
// Each corner is transformed by itself, so a rectangle turned by 90 degrees still gives two
// horizontal and two vertical sides, while one turned by 45 gives none.
void walk_rectto(fz_context* ctx, void* arg, float x0, float y0, float x1, float y1) {
    auto* w = static_cast<PathWalk*>(arg);
    const fz_point a = fz_transform_point_xy(x0, y0, w->ctm), b = fz_transform_point_xy(x1, y0, w->ctm),
                   c = fz_transform_point_xy(x1, y1, w->ctm), d = fz_transform_point_xy(x0, y1, w->ctm);
    add_segment(ctx, w->run, a, b);
    add_segment(ctx, w->run, b, c);
    add_segment(ctx, w->run, c, d);
    add_segment(ctx, w->run, d, a);
    w->current = w->start = a;
}

// The null entries are special forms of curve, which MuPDF passes to curveto when they are not
// set.
const fz_path_walker kWalker = {walk_moveto, walk_lineto, walk_curveto, walk_closepath,
                                nullptr,     nullptr,     nullptr,      walk_rectto};

// A filled shape is a rule only when it is this thin across (a bar drawn as a line).
constexpr double kThinFill = 2.5;
// A fill covering this share of the page is the page's background.
constexpr double kBackgroundShare = 0.9;
// Colours closer than this (per RGB component) to the background do not show.
constexpr float kColourShows = 0.06f;
// Used from both ends: below 0.05 a fill or stroke is taken as invisible, and from 0.95 up a fill
// is opaque enough to become the background.
constexpr float kAlphaShows = 0.05f;

// The filled shapes of a path, one box per subpath, each handed to `thin_fill` when it ends.
struct FillWalk {
    // `points` is 0 between subpaths, which is how fill_box_add knows to start a new box.
    // `covers_page` is kept across the subpaths and read once the whole path is walked.
    PageRun* run;
    fz_matrix ctm;
    fz_rect box;  // of the current subpath, in page space; empty when none
    int points;
    int covers_page;
};

// The corners are mapped before they are compared, so the box is upright in page space whatever
// the matrix.
void fill_box_add(FillWalk* w, float x, float y) {
    const fz_point p = fz_transform_point_xy(x, y, w->ctm);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // The first point sets the box; growing it from a zero rectangle would pull the page's origin
    // into each shape.
    if (w->points++ == 0) {
        w->box = fz_rect{p.x, p.y, p.x, p.y};
    } else {
        w->box.x0 = std::min(w->box.x0, p.x);
        w->box.y0 = std::min(w->box.y0, p.y);
        w->box.x1 = std::max(w->box.x1, p.x);
        w->box.y1 = std::max(w->box.y1, p.y);
    }
}

// Ends the current subpath: a thin box becomes its centre line; a box over most of the page marks
// the fill as the page's background.
void fill_box_end(fz_context* ctx, FillWalk* w) {
    // A lone moveto encloses nothing. The count is reset so that its point does not leak into the
    // next subpath.
    if (w->points < 2) {
        w->points = 0;
        return;
    }
    const fz_rect b = w->box;
    w->points = 0;
    const double width = double(b.x1) - b.x0, height = double(b.y1) - b.y0;
    const fz_rect page = w->run->bounds;
    const double page_area = (double(page.x1) - page.x0) * (double(page.y1) - page.y0);
    // Tested before the thin cases so that a page fill is never taken for a rule. On a page of 600
    // by 800 the area is 480000 and the threshold 432000, so a fill of 590 by 780 (460200) counts.
    // Without the test for a positive area, a page with no area would make each box a background.
    if (page_area > 0 && width * height >= kBackgroundShare * page_area) {
        w->covers_page = 1;
        return;
    }
    // Must come before the two bar cases, or a small dot would be recorded as horizontal only and
    // a vertical dotted rule would be lost.
    if (width <= kThinFill && height <= kThinFill) {
        // A dot: a piece of a dotted rule in either direction.
        if (width > kAxisTolerance || height > kAxisTolerance) {
            // Both segments take the longer side. A dot 2 wide and 1 high centred on (50, 100)
            // gives half 1: one segment from (49, 100) to (51, 100) and one from (50, 99) to (50,
            // 101).
            const double cx = (double(b.x0) + b.x1) / 2, cy = (double(b.y0) + b.y1) / 2;
            const double half = std::max(width, height) / 2;
            add_segment(ctx, w->run, fz_point{float(cx - half), float(cy)},
                        fz_point{float(cx + half), float(cy)});
            add_segment(ctx, w->run, fz_point{float(cx), float(cy - half)},
                        fz_point{float(cx), float(cy + half)});
        }
    } else if (height <= kThinFill) {
        // A bar from y 99.5 to 100.5 becomes one line at y 100, where its outline would give two.
        // A box thicker than 2.5 both ways matches no case, so a shaded area adds no segments.
        const float y = float((double(b.y0) + b.y1) / 2);
        add_segment(ctx, w->run, fz_point{b.x0, y}, fz_point{b.x1, y});
    } else if (width <= kThinFill) {
        const float x = float((double(b.x0) + b.x1) / 2);
        add_segment(ctx, w->run, fz_point{x, b.y0}, fz_point{x, b.y1});
    }
}

// Filling closes an open subpath by itself, so a new moveto ends the previous shape even when no
// closepath came.
void fill_moveto(fz_context* ctx, void* arg, float x, float y) {
    auto* w = static_cast<FillWalk*>(arg);
    fill_box_end(ctx, w);
    fill_box_add(w, x, y);
}
void fill_lineto(fz_context*, void* arg, float x, float y) {
    fill_box_add(static_cast<FillWalk*>(arg), x, y);
}
// A Bézier curve lies within the hull of its control points, so the box may come out larger than
// the curve but never smaller; a bulging shape is not mistaken for a thin one.
void fill_curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
    auto* w = static_cast<FillWalk*>(arg);
    fill_box_add(w, x1, y1);
    fill_box_add(w, x2, y2);
    fill_box_add(w, x3, y3);
}
void fill_closepath(fz_context* ctx, void* arg) {
    fill_box_end(ctx, static_cast<FillWalk*>(arg));
}
// A rectangle arrives as one call with no moveto or closepath around it, so it ends the pending
// shape and then itself. All four corners are needed because the matrix may turn it.
void fill_rectto(fz_context* ctx, void* arg, float x0, float y0, float x1, float y1) {
    auto* w = static_cast<FillWalk*>(arg);
    fill_box_end(ctx, w);
    fill_box_add(w, x0, y0);
    fill_box_add(w, x1, y0);
    fill_box_add(w, x1, y1);
    fill_box_add(w, x0, y1);
    fill_box_end(ctx, w);
}

const fz_path_walker kFillWalker = {fill_moveto, fill_lineto, fill_curveto, fill_closepath,
                                    nullptr,     nullptr,     nullptr,      fill_rectto};

// The colour as RGB; 0 when it has none that can be told (a pattern), which counts as showing.
int colour_rgb(fz_context* ctx, fz_colorspace* cs, const float* colour, fz_color_params params,
               float rgb[3]) {
    // `rgb` is left untouched here, so the caller has to look at the result before using the
    // colour.
    if (!cs || !colour) return 0;
    // The usual colour spaces directly: the conversion machinery costs more than the rest of a rule.
    if (cs == fz_device_rgb(ctx)) {
        for (int i = 0; i < 3; ++i) rgb[i] = colour[i];
    } else if (cs == fz_device_gray(ctx)) {
        rgb[0] = rgb[1] = rgb[2] = colour[0];
    } else {
        fz_convert_color(ctx, cs, colour, fz_device_rgb(ctx), rgb, nullptr, params);
    }
    return 1;
}

// Alpha is tested first, so a nearly transparent pattern is hidden although its colour is unknown.
// One differing component is enough: on white, a grey of 0.95 differs by 0.05 and is hidden, a
// grey of 0.9 shows. Alpha is not blended into the comparison.
int colour_shows(const PageRun* run, int known, const float rgb[3], float alpha) {
    if (alpha < kAlphaShows) return 0;
    if (!known) return 1;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(rgb[i] - run->background[i]) > kColourShows) return 1;
    return 0;
}

// The order matters: shapes are collected, then the background may change, then the colour is
// compared with the current background. A fill over the page thus matches the background it has
// just set and leaves no segments, while a white rule drawn later on a dark page does show.
void rec_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
                   fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
    auto* rd = reinterpret_cast<RecordingDevice*>(dev);
    float rgb[3] = {0, 0, 0};
    const int known = colour_rgb(ctx, cs, colour, params, rgb);
    // The thin shapes are found first; they count only when the fill shows.
    const std::size_t h = rd->run->horizontal.count, v = rd->run->vertical.count;
    FillWalk walk{rd->run, ctm, {}, 0, 0};
    fz_walk_path(ctx, path, &kFillWalker, &walk);
    // The last subpath may have been left open, in which case no walker call has ended it.
    fill_box_end(ctx, &walk);
    // A pattern or a translucent fill keeps the previous background, because the resulting colour
    // is not known.
    if (walk.covers_page && known && alpha >= 1 - kAlphaShows) {
        for (int i = 0; i < 3; ++i) rd->run->background[i] = rgb[i];
    }
    if (!colour_shows(rd->run, known, rgb, alpha)) {
        // Takes back what this path added by resetting the counts: with 40 segments before and 3
        // new ones, the count returns to 40 and the slots are written over later.
        rd->run->horizontal.count = h;
        rd->run->vertical.count = v;
    }
}
void rec_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                     fz_matrix ctm, fz_colorspace* cs, const float* colour, float alpha,
                     fz_color_params params) {
    auto* rd = reinterpret_cast<RecordingDevice*>(dev);
    float rgb[3] = {0, 0, 0};
    const int known = colour_rgb(ctx, cs, colour, params, rgb);
    // Can be decided before the walk, unlike for fills, because a stroke never changes the
    // background. The line width is not consulted: the segment is the path itself, the middle of
    // the drawn line.
    if (!colour_shows(rd->run, known, rgb, alpha)) return;
    PathWalk walk{rd->run, ctm, {0, 0}, {0, 0}};
    fz_walk_path(ctx, path, &kWalker, &walk);
}

// Each text callback calls this before forwarding, so the structured-text device never receives
// the text that passes the limit. The total runs over the whole page, not over one text object.
void count_glyphs(fz_context* ctx, fz_device* dev, const fz_text* text) {
    auto* rd = reinterpret_cast<RecordingDevice*>(dev);
    for (const fz_text_span* span = text->head; span; span = span->next)
        rd->run->glyphs += static_cast<std::size_t>(std::max(0, span->len));
    if (rd->run->glyphs > rd->run->max_glyphs) {
        rd->run->reason = kReasonTooManyChars;
        fz_throw(ctx, FZ_ERROR_GENERIC, "too many characters");
    }
}

void rec_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params) {
    count_glyphs(ctx, dev, text);
    fz_fill_text(ctx, reinterpret_cast<RecordingDevice*>(dev)->text_device, text, ctm, cs, color, alpha,
                 params);
}
void rec_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                     fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                     fz_color_params params) {
    count_glyphs(ctx, dev, text);
    fz_stroke_text(ctx, reinterpret_cast<RecordingDevice*>(dev)->text_device, text, stroke, ctm, cs, color,
                   alpha, params);
}
void rec_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    count_glyphs(ctx, dev, text);
    fz_clip_text(ctx, reinterpret_cast<RecordingDevice*>(dev)->text_device, text, ctm, scissor);
}
void rec_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
    count_glyphs(ctx, dev, text);
    fz_clip_stroke_text(ctx, reinterpret_cast<RecordingDevice*>(dev)->text_device, text, stroke, ctm,
                        scissor);
}
// Invisible text, such as the recognised text laid under a scanned image, arrives here. It is
// counted and forwarded like visible text, so it ends up among the page's characters.
void rec_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    count_glyphs(ctx, dev, text);
    fz_ignore_text(ctx, reinterpret_cast<RecordingDevice*>(dev)->text_device, text, ctm);
}

// fz_new_derived_device returns zeroed memory, and MuPDF skips callbacks that are null, so images,
// shadings and path clips have no effect on the result. `run` must outlive the device.
fz_device* new_recording_device(fz_context* ctx, fz_device* text_device, PageRun* run) {
    RecordingDevice* dev = fz_new_derived_device(ctx, RecordingDevice);
    dev->super.fill_path = rec_fill_path;
    dev->super.stroke_path = rec_stroke_path;
    dev->super.fill_text = rec_fill_text;
    dev->super.stroke_text = rec_stroke_text;
    dev->super.clip_text = rec_clip_text;
    dev->super.clip_stroke_text = rec_clip_stroke_text;
    dev->super.ignore_text = rec_ignore_text;
    dev->text_device = text_device;
    dev->run = run;
    return &dev->super;
}

// Interprets page `index` once. Returns 1 with run->text and the segment buffers filled, or 0 with
// run->reason (and run->message) set; the buffers are MuPDF's to free either way (free_page_run).
int run_page_c(fz_context* ctx, pdf_document* doc, int index, fz_cookie* cookie, PageRun* run) {
    // Volatile and fz_var for the same reason as in open_document_c: the cleanup below reads these
    // after a possible longjmp.
    fz_page* volatile page = nullptr;
    fz_stext_page* volatile text = nullptr;
    fz_device* volatile text_dev = nullptr;
    fz_device* volatile rec_dev = nullptr;
    // Lets free_page_run be called after a failure too.
    run->text = nullptr;
    fz_var(page);
    fz_var(text);
    fz_var(text_dev);
    fz_var(rec_dev);
    fz_try(ctx) {
        page = fz_load_page(ctx, &doc->super, index);
        // Needed before the run: fill_box_end measures each fill against these bounds.
        run->bounds = fz_bound_page(ctx, page);
        run->background[0] = run->background[1] = run->background[2] = 1;
        text = fz_new_stext_page(ctx, run->bounds);
        fz_stext_options options;
        std::memset(&options, 0, sizeof options);
        // Words are split by the reader's own gap rule, so MuPDF must not invent spaces.
        options.flags = FZ_STEXT_INHIBIT_SPACES;
        options.scale = 1;
        text_dev = fz_new_stext_device(ctx, text, &options);
        rec_dev = new_recording_device(ctx, text_dev, run);
        // When the cookie's abort flag is raised the interpreter stops early, which need not raise
        // an error. A result of 1 therefore does not prove that the page is whole; the caller has
        // to ask the watchdog and the progress state.
        fz_run_page(ctx, page, rec_dev, fz_identity, cookie);
        // Closing lets a device finish its output, so both are closed before they are dropped.
        // After an error they are dropped unclosed, which is MuPDF's way of abandoning them.
        fz_close_device(ctx, rec_dev);
        fz_close_device(ctx, text_dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, rec_dev);
        fz_drop_device(ctx, text_dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        if (run->reason == kReasonNone) run->reason = kReasonMupdf;
        copy_message(ctx, run->message, sizeof run->message);
        // Freed here because run->text is still null, so free_page_run would not reach it.
        fz_drop_stext_page(ctx, text);
        return 0;
    }
    run->text = text;
    return 1;
}

// Needs the context that allocated the buffers. The fields are cleared, so a second call does
// nothing.
void free_page_run(fz_context* ctx, PageRun* run) {
    fz_drop_stext_page(ctx, run->text);
    fz_free(ctx, run->horizontal.items);
    fz_free(ctx, run->vertical.items);
    run->text = nullptr;
    run->horizontal = {};
    run->vertical = {};
}

// ---------------------------------------------------------------- time limit and cancel

// Raises the cookie's abort flag, which MuPDF's interpreter polls between operators, when the page
// in work passes its deadline or the user cancels.
class Watchdog {
public:
    Watchdog() : m_thread([this] { loop(); }) {}
    // The flag is set under the mutex, so the loop cannot miss it between its test and its wait.
    // The join comes before the members the thread uses are destroyed.
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The cookie and the progress state must stay alive until disarm. There is one slot, so arming
    // again replaces the page being watched.
    void arm(fz_cookie* cookie, std::chrono::steady_clock::time_point deadline,
             const common::ProgressState* progress) {
        std::lock_guard lock(m_mutex);
        m_cookie = cookie;
        m_deadline = deadline;
        m_progress = progress;
        m_timed_out = false;
        // No wake-up: the watchdog looks every 20 ms anyway, and waking it for every page of a long
        // document costs a thread switch per page.
    }
    // Returns whether the deadline passed while armed.
    bool disarm() {
        // The loop touches the cookie only while holding this mutex, so once disarm returns the
        // caller's cookie on the stack may go away.
        std::lock_guard lock(m_mutex);
        m_cookie = nullptr;
        m_progress = nullptr;
        // Lateness is noticed only by the loop, so a page that ends shortly after its deadline,
        // before the next look, still counts as in time.
        return m_timed_out;
    }

private:
    void loop() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // The wait gives up the mutex while sleeping, which is when arm and disarm get in. A
            // spurious wake-up only means an earlier look.
            m_wake.wait_for(lock, std::chrono::milliseconds(20));
            if (!m_cookie) continue;
            const bool late = std::chrono::steady_clock::now() > m_deadline;
            if (late) m_timed_out = true;
            // A cancel raises the flag without setting m_timed_out, so read_page can tell the two
            // apart. `abort` is a plain int in MuPDF's struct, hence the built-in atomic store.
            if (late || (m_progress && m_progress->cancel_requested()))
                __atomic_store_n(&m_cookie->abort, 1, __ATOMIC_RELAXED);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    fz_cookie* m_cookie = nullptr;
    const common::ProgressState* m_progress = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timed_out = false;
    // Declared last so that the thread starts after the mutex, the condition and the flags it
    // reads have been built.
    std::thread m_thread;
};

// Rounds up to whole units of 1048576 bytes: 1 byte gives 1, and a file one byte over a 50 MB
// limit is shown as 51, not as 50.
std::string mb(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20);
}

// %g drops trailing zeros: 10.0 reads "10" and 2.5 reads "2.5".
std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- the C++ face

struct PdfDocument::Impl {
    PdfLimits limits;
    // Must not change once the document is open. As Impl lives on the heap, moving a PdfDocument
    // leaves these bytes and the budget at the same addresses.
    std::string bytes;  // MuPDF reads the document from here
    MemoryBudget budget;
    fz_alloc_context alloc{};
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    int pages = 0;
    // Created by the first read_page, so a document that is only opened and counted starts no
    // thread.
    std::unique_ptr<Watchdog> watchdog;

    // The document goes before the context it was made with, and both before `budget` and `bytes`,
    // which are members and so outlive this body. `doc` is null when opening failed.
    ~Impl() {
        watchdog.reset();
        if (ctx) {
            pdf_drop_document(ctx, doc);
            fz_drop_context(ctx);
        }
    }

    [[noreturn]] void fail_memory() const {
        throw SmpcError("Il documento richiede troppa memoria per essere analizzato (oltre " +
                        mb(limits.max_memory_bytes) + " MB).");
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// The special members are defined here because unique_ptr needs the complete Impl to destroy it. A
// moved-from document has no Impl, so page_count and read_page must not be called on it.
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

int PdfDocument::page_count() const {
    return m_impl->pages;
}

PdfDocument PdfDocument::open_file(const std::string& path, const PdfLimits& limits) {
    common::note_input_file(platform::path_from_utf8(path));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SmpcError("Impossibile aprire il file: " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg answers -1 on failure; this has to be ruled out before the cast to unsigned, which
    // would turn it into a huge size.
    if (size < 0) throw SmpcError("Impossibile leggere il file: " + path);
    if (static_cast<std::uint64_t>(size) > limits.max_file_bytes)
        throw SmpcError("Il file è troppo grande per il lettore (" + mb(static_cast<std::uint64_t>(size)) +
                        " MB, al massimo " + mb(limits.max_file_bytes) + " MB).");
    // Allocated only after the size check, so an oversized file costs no memory.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    // An empty file skips the read and is turned away by open_memory for its missing header.
    if (size > 0 && !in.read(bytes.data(), size)) throw SmpcError("Impossibile leggere il file: " + path);
    return open_memory(std::move(bytes), limits);
}

PdfDocument PdfDocument::open_memory(std::string bytes, const PdfLimits& limits) {
    // Repeated here because callers can hand over bytes without going through open_file.
    if (bytes.size() > limits.max_file_bytes)
        throw SmpcError("Il file è troppo grande per il lettore (" + mb(bytes.size()) + " MB, al massimo " +
                        mb(limits.max_file_bytes) + " MB).");
    // The header may sit anywhere in the first 1024 bytes, so a file with some other bytes in
    // front of it is still accepted.
    const std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 1024));
    if (head.find("%PDF-") == std::string_view::npos)
        throw SmpcError("Il file non è un PDF: manca l'intestazione %PDF- all'inizio del file.");

    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    // Bytes and budget must be in their final place before the context is made: MuPDF allocates
    // while creating it and later reads the document straight from this string.
    impl->bytes = std::move(bytes);
    impl->budget.limit = limits.max_memory_bytes;
    impl->alloc = fz_alloc_context{&impl->budget, budget_malloc, budget_realloc, budget_free};
    // The last argument caps MuPDF's cache of decoded resources at a quarter of the budget: with
    // 400 MB, 100 MB. Passing no locks means that the context may be used by one thread at a time.
    impl->ctx = fz_new_context(&impl->alloc, nullptr, limits.max_memory_bytes / 4);
    if (!impl->ctx) impl->fail_memory();
    fz_set_warning_callback(impl->ctx, silent_message, nullptr);
    fz_set_error_callback(impl->ctx, silent_message, nullptr);

    OpenState st{};
    st.max_pages = limits.max_pages;
    st.max_depth = limits.max_tree_depth;
    // Each throw below destroys `impl`, which drops the context, so nothing has to be freed by
    // hand.
    if (!open_document_c(impl->ctx, reinterpret_cast<const unsigned char*>(impl->bytes.data()),
                         impl->bytes.size(), &st)) {
        switch (st.reason) {
            case kReasonEncrypted:
                throw SmpcError("Il PDF è protetto da una password e non si apre senza.");
            case kReasonNoPageTree:
                throw SmpcError(
                    "Il PDF è danneggiato: manca il catalogo del documento con l'albero delle pagine.");
            case kReasonTreeLoop:
                throw SmpcError("Il PDF è danneggiato: l'albero delle pagine contiene un ciclo.");
            case kReasonBadNode:
                throw SmpcError(
                    "Il PDF è danneggiato: una pagina dell'albero delle pagine non si può leggere.");
            case kReasonTreeTooDeep:
                throw SmpcError("Il PDF è danneggiato: l'albero delle pagine è annidato oltre " +
                                std::to_string(limits.max_tree_depth) + " livelli.");
            case kReasonTooManyPages:
                throw SmpcError("Il documento ha più di " + std::to_string(limits.max_pages) +
                                " pagine: è oltre il limite del lettore.");
            default:
                // Asked before the generic message, because a refused allocation surfaces as an
                // ordinary MuPDF error.
                if (impl->budget.refused.load()) impl->fail_memory();
                throw SmpcError(std::string("Il PDF è danneggiato e non si può leggere (") + st.message +
                                ").");
        }
    }
    impl->doc = st.doc;
    // The number of leaves found by the walk, not the count the file declares; read_page checks
    // its index against it.
    impl->pages = st.pages;
    return PdfDocument(std::move(impl));
}

PdfPageContent PdfDocument::read_page(int index, const common::ProgressState* progress) {
    Impl& d = *m_impl;
    check_cancel(progress);
    if (index < 0 || index >= d.pages)
        throw SmpcError("Pagina " + std::to_string(index + 1) + " inesistente.");
    if (!d.watchdog) d.watchdog = std::make_unique<Watchdog>();
    const std::string page_name = "La pagina " + std::to_string(index + 1);

    // Value-initialised: the empty buffers, the zero glyph count and kReasonNone all rest on this.
    PageRun run{};
    run.max_glyphs = d.limits.max_chars_per_page;
    run.max_segments = d.limits.max_segments_per_page;
    fz_cookie cookie{};
    // The limit is a number of seconds that may have a fraction, so it is converted to the steady
    // clock's own ticks.
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(d.limits.seconds_per_page));
    d.watchdog->arm(&cookie, std::chrono::steady_clock::now() + budget, progress);
    const int ok = run_page_c(d.ctx, d.doc, index, &cookie, &run);
    const bool timed_out = d.watchdog->disarm();
    // Built once the run is over, so the page text and the segment buffers are freed on each throw
    // below and on the normal return.
    struct Release {
        fz_context* ctx;
        PageRun* run;
        ~Release() { free_page_run(ctx, run); }
    } release{d.ctx, &run};

    // Has to come before the result is looked at: a cancelled run may report success with half a
    // page.
    check_cancel(progress);
    // Tested before `ok` because an aborted page may come back either as a success or as an error,
    // and the time limit is the real cause in both.
    if (timed_out)
        throw SmpcError(
            page_name + " richiede più di " + seconds_text(d.limits.seconds_per_page) +
            " secondi di analisi: il documento sembra danneggiato o costruito per bloccare il lettore.");
    if (!ok) {
        switch (run.reason) {
            case kReasonTooManyChars:
                throw SmpcError(page_name + " contiene più di " +
                                std::to_string(d.limits.max_chars_per_page) +
                                " caratteri: è oltre il limite del lettore.");
            case kReasonTooManySegments:
                throw SmpcError(page_name + " contiene più di " +
                                std::to_string(d.limits.max_segments_per_page) +
                                " linee: è oltre il limite del lettore.");
            default:
                if (d.budget.refused.load()) d.fail_memory();
                throw SmpcError("Impossibile leggere la pagina " + std::to_string(index + 1) + " (" +
                                run.message + ").");
        }
    }

    PdfPageContent out;
    out.chars.reserve(std::min(run.glyphs, d.limits.max_chars_per_page));
    for (fz_stext_block* block = run.text->first_block; block; block = block->next) {
        // The `u.t` part of the union is valid for text blocks only.
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                // The upright box around the character's quad. For rotated text the direction is
                // kept beside it, and to_reading_frame uses that to turn the box.
                const fz_rect r = fz_rect_from_quad(ch->quad);
                if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) ||
                    !std::isfinite(r.y1))
                    continue;
                auto code = static_cast<char32_t>(ch->c);
                // Values outside Unicode, and surrogates, which cannot stand alone, become U+FFFD,
                // so the character keeps its place and can still be encoded as UTF-8.
                if (ch->c < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
                if (code == 0) continue;
                float dx = line->dir.x, dy = line->dir.y;
                // Without a usable direction the character counts as running left to right: (1, 0)
                // is Upright for text_direction.
                if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) dx = 1, dy = 0;
                out.chars.push_back(PdfChar{code, r.x0, r.y0, r.x1, r.y1, dx, dy});
            }
        }
    }
    // Copied because `release` frees the buffers on return. With no segments the pointer is null
    // and the count 0, which is an empty range.
    out.horizontal.assign(run.horizontal.items, run.horizontal.items + run.horizontal.count);
    out.vertical.assign(run.vertical.items, run.vertical.items + run.vertical.count);
    return out;
}

}  // namespace orva::smpc
