/*
 * Reads worksheets into tables on several threads. One thread inflates a sheet's part and cuts it
 * in front of row tags, others scan the cut pieces independently, and the calling thread checks in
 * file order that every piece continues the one before it. The shared strings are read on a
 * further thread during the first sheet with cells. Once those threads have joined, the texts are
 * interned, the table is sized and the cells are filled in. Where the pieces can't be shown to
 * equal one scan from front to back, the read declines. Queue, finished pieces and end flags share
 * one mutex, while nesting and order checks belong to the calling thread.
 */
#include "core/reading/xlsx_fast.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/common/progress.h"
#include "core/reading/sheet_builder.h"
#include "core/reading/xlsx_cell_rules.h"
#include "core/reading/xlsx_scan.h"

namespace orva::reading::xlsx::fast {
namespace {

using scan::Attr;
using scan::decline;

// ---------------------------------------------------------------- texts

// What a text placed in a cell becomes, with its id in the table's pool,
// packed in one word: (id << 2) | (kind + 1).
enum class TextKind : std::uint8_t { Blank, Missing, Text };

// Adding 1 to the kind keeps a packed word from being zero. Text with id 5 becomes (5 << 2) | 3 =
// 23, and slot_kind and slot_id take 23 apart again into Text and 5.
std::uint32_t pack(TextKind kind, std::uint32_t id) {
    return (id << 2) | (static_cast<std::uint32_t>(kind) + 1);
}
// Expects a word made by pack: the low two bits are then 1 to 3, so the subtraction stays within
// TextKind. A zero word would wrap around.
TextKind slot_kind(std::uint32_t slot) {
    return static_cast<TextKind>((slot & 3u) - 1);
}
std::uint32_t slot_id(std::uint32_t slot) {
    return slot >> 2;
}

// An empty text gets a slot without entering the pool. A missing-value marker is interned like
// other text, so a header cell can still show its words while a data cell with the same slot stays
// empty.
std::uint32_t intern_slot(StringPool& pool, std::string_view s) {
    if (s.empty()) return pack(TextKind::Blank, 0);
    const TextKind kind = is_missing_value_marker(s) ? TextKind::Missing : TextKind::Text;
    const std::uint32_t id = pool.intern(s);
    // The id is shifted left by two bits in a 32-bit word, so ids from 2^30 up would lose their
    // top bits.
    if (id >= (1u << 30)) decline();
    return pack(kind, id);
}

// The shared strings, already interned into the pool the sheet's table
// will own; one slot per string of the part.
struct SharedTexts {
    // Moved into the finished table by SheetRead::place; a sheet read later therefore needs a copy
    // taken before that.
    StringPool pool;
    // Position i belongs to the i-th <si>, empty strings included, because cells refer to shared
    // strings by position.
    std::vector<std::uint32_t> slots;
};

// <si> holds either one <t> or rich-text runs <r><t>; the runs are joined.
// Phonetic runs (<rPh>) are reading aids, not content.
class SharedStringsHandler {
public:
    // Holds a reference to `out`, which must outlive the handler; strings are added there one by
    // one as their <si> closes.
    explicit SharedStringsHandler(SharedTexts& out) : m_out(out) {}
    void start(std::string_view n, const Attr*, std::size_t) {
        if (n == "si") {
            m_in_si = true;
            m_phonetic = 0;
            m_buf.clear();
        } else if (n == "rPh") {
            // A counter rather than a flag, so that nested phonetic runs end only with the
            // outermost one. It starts again at zero with every <si>.
            ++m_phonetic;
        } else if (n == "t" && m_in_si && m_phonetic == 0) {
            m_collecting = true;
        }
    }
    void end(std::string_view n) {
        if (n == "t") {
            m_collecting = false;
        } else if (n == "rPh") {
            if (m_phonetic) --m_phonetic;
        } else if (n == "si" && m_in_si) {
            push();
            m_in_si = false;
        }
    }
    bool collecting() const { return m_collecting; }
    // The stability flag is ignored because the bytes are copied at once; scan_part resizes and
    // shifts its buffer between reads, so a view would not last.
    void text(std::string_view s, bool) { m_buf.append(s); }

private:
    // Runs once per closed <si>, also for an empty one, which keeps slot positions in step with
    // the part. Escapes are decoded only after the runs are joined, so one that is spread over two
    // runs is still seen whole.
    void push() {
        std::string_view s = m_buf;
        if (may_hold_escape(s)) {
            m_unescaped.clear();
            append_unescaped(s, m_unescaped);
            s = m_unescaped;
        }
        m_out.slots.push_back(intern_slot(m_out.pool, s));
    }

    SharedTexts& m_out;
    std::string m_buf;
    std::string m_unescaped;
    bool m_in_si = false;
    bool m_collecting = false;
    int m_phonetic = 0;
};

// ---------------------------------------------------------------- threads

struct Stopped {};  // another thread failed first: leave quietly

// What the threads of one sheet read share. Every field is guarded by `m`
// except the atomics.
struct Shared {
    std::mutex m;
    std::condition_variable cv_work;   // scanners: a piece to scan, or the end
    std::condition_variable cv_space;  // inflater: room in the queue
    std::condition_variable cv_coord;  // the calling thread: anything new
    // The first failure only. It is read without the lock once the threads have been joined.
    std::exception_ptr error;
    std::atomic<bool> stop{false};
    // Bytes inflated so far, from the sheet and the shared strings together. It only grows, and
    // the calling thread turns its increase into progress.
    std::atomic<std::uint64_t> inflated{0};

    // Keeps the first exception and drops later ones, which are often just consequences. `stop` is
    // set under the lock so that a thread that has tested its wait condition but not yet gone to
    // sleep can't miss the change.
    void fail(std::exception_ptr e) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (!error) error = std::move(e);
            stop = true;
        }
        wake_all();
    }
    void wake_all() {
        cv_work.notify_all();
        cv_space.notify_all();
        cv_coord.notify_all();
    }
};

// Threads that are stopped and joined when the group goes, whatever the
// reason; an exception on one of them is handed to Shared::fail.
class ThreadGroup {
public:
    explicit ThreadGroup(Shared& shared) : m_shared(shared) {}
    // Also the way out when the calling thread throws, for instance on a cancel or a decline: the
    // workers must be gone before the locals they refer to are destroyed. After a normal join
    // there is no thread left to stop.
    ~ThreadGroup() {
        m_shared.stop = true;
        { std::lock_guard<std::mutex> lock(m_shared.m); }
        // The empty lock before this call waits out any thread that tested its condition with the
        // old `stop` value. By now such a thread is asleep and receives the notification.
        m_shared.wake_all();
        join();
    }
    // The thread bodies capture `this`, so a group has to stay where it was built.
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    template <typename F>
    void spawn(F f) {
        // No exception may leave a thread function, since that would end the process. Stopped is
        // dropped because it only answers a stop already under way; anything else is recorded and
        // stops the other threads.
        m_threads.emplace_back([this, f = std::move(f)]() mutable {
            try {
                f();
            } catch (const Stopped&) {
            } catch (...) {
                m_shared.fail(std::current_exception());
            }
        });
    }
    // Waits for the threads to finish their work without asking them to stop. Clearing the list
    // leaves the destructor nothing to join.
    void join() {
        for (auto& t : m_threads)
            if (t.joinable()) t.join();
        m_threads.clear();
    }

private:
    Shared& m_shared;
    std::vector<std::thread> m_threads;
};

// Runs f(i) for i in [0, n) on up to `threads` threads; rethrows the first
// exception after all have stopped.
template <typename F>
void parallel_for(std::size_t n, unsigned threads, F f) {
    if (n == 0) return;
    // At least one thread and no more than there are items: 5 threads for 3 items become 3, and 0
    // threads become 1.
    threads = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, threads), n));
    // With one thread the loop runs on the caller's own thread, and an exception from f reaches
    // the caller directly.
    if (threads == 1) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    Shared shared;
    // Each fetch_add hands out an index once, so no two threads get the same item. A thread ends
    // when it draws an index of n or more, or when another one has failed, in which case the
    // remaining items are skipped.
    std::atomic<std::size_t> next{0};
    {
        ThreadGroup group(shared);
        for (unsigned t = 0; t < threads; ++t)
            group.spawn([&] {
                for (std::size_t i; !shared.stop && (i = next.fetch_add(1)) < n;) f(i);
            });
        group.join();
    }
    if (shared.error) std::rethrow_exception(shared.error);
}

// Reads a whole part through the scanner as a stream: each read is scanned
// up to its last '<', so only comments, CDATA sections and processing
// instructions can be cut, and those are carried into the next read.
template <typename Handler>
void scan_part(PartStream& stream, Handler& handler, std::size_t read_bytes, Shared& shared) {
    // Holds the bytes not yet scanned, from offset `start` on, followed by the newest read.
    std::string buf;
    std::size_t start = 0;
    scan::Scanner<Handler> scanner(handler, true);
    for (;;) {
        if (shared.stop) throw Stopped{};
        const std::size_t old = buf.size();
        // Room for a full read is made first and then cut back to the bytes that really came,
        // which may be fewer.
        buf.resize(old + read_bytes);
        const std::size_t n = stream.read(buf.data() + old, read_bytes);
        buf.resize(old + n);
        shared.inflated += n;
        shared.cv_coord.notify_one();
        const char* b = buf.data() + start;
        const char* e = buf.data() + buf.size();
        // A read of no bytes marks the end of the part. What is left is then scanned as final
        // input, with nothing held back for a later read.
        if (n == 0) {
            scanner.scan(b, e, true);
            break;
        }
        // Ends one past the last '<'. In "<t>Ab</t" that is offset 6, so the five bytes "<t>Ab"
        // are scanned and "</t" waits for its remaining bytes.
        const char* lt = e;
        while (lt > b && *(lt - 1) != '<') --lt;
        if (lt <= b + 1) continue;  // no '<' after the first: read on
        const char* at = scanner.scan(b, lt - 1, false);
        // The scanner returns where it stopped, which can lie before the given end; the next round
        // resumes from there.
        start = static_cast<std::size_t>(at - buf.data());
        // The consumed front is removed only once it makes up more than half of the buffer, so a
        // removal moves fewer bytes than it frees.
        if (start > buf.size() / 2) {
            buf.erase(0, start);
            start = 0;
        }
    }
    // The part must have had a root element and must have closed everything it opened; a truncated
    // part ends here.
    if (!scanner.root_seen() || scanner.nesting().any_open()) decline();
}

// ---------------------------------------------------------------- sheet pieces

// What a cell write becomes. Blank writes are not stored: cells arrive in
// strictly increasing order (or the read declines), so a blank write never
// clears anything.
enum class Op : std::uint8_t {
    Number,     // payload: the double's bits
    DateTime,   // payload: milliseconds
    Time,       // payload: milliseconds
    Bool,       // payload: 0 or 1
    Missing,    // an error cell: empty, but content
    Text,       // payload: index of the piece's own text
    Shared,     // payload: shared string index
    GrowBlank,  // a text that unescapes to nothing: counted by the sparse guard only
};

// The first piece starts as Absolute, later ones as Unknown. Their first row settles the mode: a
// usable number makes the piece Absolute, a row without one makes it Relative. Numbered rows and
// cell references are not accepted in a Relative piece, because a single base is added to all its
// rows.
enum class RowMode : std::uint8_t {
    Absolute,  // rows numbered from the sheet's first row
    Unknown,   // no row seen yet in a piece after the first
    Relative,  // rows counted from the last row of the piece before
};

// Kept apart from the handler's other fields because it is copied into the piece at the end, where
// compose tests whether the next piece was right to assume its starting state.
struct HandlerState {
    bool in_sheet_data = false;
    bool in_cell = false;
    bool in_inline = false;
    int phonetic = 0;
    bool collecting = false;

    // The state every piece after the first starts in: cut in front of a
    // <row> inside <sheetData>.
    bool at_row_boundary() const {
        return in_sheet_data && !in_cell && !in_inline && phonetic == 0 && !collecting;
    }
};

// A run ends where the next one starts, or at the end of `cols` for the last. With runs {4, 0} and
// {7, 3} and five cells, row 4 has cells 0 to 2 and row 7 has cells 3 and 4.
struct RowRun {
    std::int64_t row;     // absolute, or relative in a Relative piece
    std::uint32_t first;  // first cell of the run
};

// The cells of one piece and what the pieces around it must agree with.
struct Piece {
    // Cells in file order, grouped in runs of one row.
    std::vector<RowRun> runs;
    // `cols`, `ops` and `payloads` run in parallel: entry i of the three describes one stored
    // cell, so they must grow together.
    std::vector<std::uint16_t> cols;
    std::vector<Op> ops;
    std::vector<std::uint64_t> payloads;
    std::string texts;                     // the piece's own texts, back to back
    std::vector<std::uint32_t> text_ends;  // end of each in `texts`

    // First and last cell write, blanks included, for the order across pieces.
    bool any_write = false;
    // Rows here are as the piece counts them; row_base has to be added before they are compared
    // with another piece.
    std::int64_t first_row = 0, last_row = 0;
    std::uint32_t first_col = 0, last_col = 0;
    // Meaningful only when `runs` is not empty. The header search uses them to pass over pieces
    // that can't hold the header row.
    std::int64_t min_row = 0, max_row = 0;  // over stored cells

    RowMode mode = RowMode::Absolute;
    bool any_row = false;
    std::int64_t row = 0;  // the last <row>'s number at the end
    HandlerState end_state;

    // Nesting, as the scanner saw it (names copied out of the piece).
    std::vector<std::string> open;
    // Names of elements this piece closed without having opened them, innermost first. compose
    // takes them off the stack left by the earlier pieces.
    std::vector<std::string> closed_outer;
    // Counted from the piece's own start, so the depth already open before it must be added to
    // compare with the limit.
    int max_depth = 0;
    bool content_after_outer = false;  // content at the shallowest depth after closing outer elements
    bool root_seen = false;

    // Filled in by the calling thread once the piece is placed in order.
    std::int64_t row_base = 0;              // added to relative rows
    // Stays empty until place interns the texts; fill looks up a Text payload here.
    std::vector<std::uint32_t> text_slots;  // per own text, after interning

    std::string_view text(std::uint32_t i) const {
        // For the texts "ab" and "c", `texts` is "abc" and the ends are 2 and 3, so text 1 starts
        // at 2 and has length 1.
        const std::uint32_t b = i == 0 ? 0 : text_ends[i - 1];
        return std::string_view(texts).substr(b, text_ends[i] - b);
    }
};

// Text collected for a value: a view into the piece while it is one run of
// the piece's bytes, a copy otherwise.
class Collector {
public:
    void clear() {
        m_p = nullptr;
        m_n = 0;
        m_owned = false;
        m_buf.clear();
    }
    // `stable` says that the bytes outlive this call, so they can be referred to in place. A first
    // stable run is kept as a view, and a stable run that starts right behind it only lengthens
    // the view: 2 bytes at offset 10 and 1 at offset 12 make a view of 3. A gap or an unstable run
    // moves everything into m_buf, and later runs are appended there.
    void append(std::string_view s, bool stable) {
        if (!m_owned) {
            if (m_n == 0 && stable) {
                m_p = s.data();
                m_n = s.size();
                return;
            }
            if (stable && m_p + m_n == s.data()) {
                m_n += s.size();
                return;
            }
            // With nothing collected yet the pointer is null, so an empty literal stands in for
            // it.
            m_buf.assign(m_p ? m_p : "", m_n);
            m_owned = true;
        }
        m_buf.append(s);
    }
    // The view holds until the next append or clear, and no longer than the scanned bytes
    // themselves.
    std::string_view view() const {
        return m_owned ? std::string_view(m_buf) : std::string_view(m_p ? m_p : "", m_n);
    }

private:
    const char* m_p = nullptr;
    std::size_t m_n = 0;
    bool m_owned = false;
    std::string m_buf;
};

// The sheet's events, read exactly as the reference reader's sheet handler
// reads them, with the cell writes recorded into a Piece.
class SheetHandler {
public:
    // A later piece is assumed to begin inside <sheetData>, in front of a row, with its row number
    // not yet known. Nothing here can prove that; compose checks it against the end state of the
    // piece before.
    SheetHandler(Piece& out, const std::vector<NumberKind>& styles, bool date1904, bool first)
        : m_out(out), m_styles(styles), m_date1904(date1904) {
        if (!first) {
            m_state.in_sheet_data = true;
            m_mode = RowMode::Unknown;
        }
        m_scratch.reserve(64);
    }

    bool collecting() const { return m_state.collecting; }

    void text(std::string_view s, bool stable) {
        (m_collect == Collect::Inline ? m_inline : m_value).append(s, stable);
    }

    void start(std::string_view name, const Attr* atts, std::size_t count) {
        if (!m_state.in_sheet_data) {
            if (name == "sheetData") m_state.in_sheet_data = true;
            return;
        }
        // Switching on the name's length first leaves at most a few characters to compare for each
        // of the many cell elements.
        switch (name.size()) {
            case 1:
                if (name[0] == 'c') {
                    start_cell(atts, count);
                } else if (name[0] == 'v') {
                    if (m_state.in_cell && !m_state.in_inline) {
                        // Clearing here means that if a cell has several <v> elements, the last
                        // one counts.
                        m_value.clear();
                        m_has_value = true;
                        m_collect = Collect::Value;
                        m_state.collecting = true;
                    }
                } else if (name[0] == 't') {
                    // m_inline is not cleared here but at the start of the cell, so the <t>
                    // elements of several rich-text runs are joined.
                    if (m_state.in_inline && m_state.phonetic == 0) {
                        m_collect = Collect::Inline;
                        m_state.collecting = true;
                    }
                }
                return;
            case 2:
                if (name == "is" && m_state.in_cell) {
                    m_state.in_inline = true;
                    // Remembered apart from the text, so that an inline string that is present but
                    // empty still takes precedence over a <v>.
                    m_has_inline = true;
                }
                return;
            case 3:
                if (name == "row")
                    start_row(atts, count);
                else if (name == "rPh")
                    ++m_state.phonetic;
                return;
            default:
                return;
        }
    }

    void end(std::string_view name) {
        if (!m_state.in_sheet_data) return;
        switch (name.size()) {
            case 1:
                if (name[0] == 'c') {
                    if (m_state.in_cell) finish_cell();
                } else if (name[0] == 'v' || name[0] == 't') {
                    stop_collecting();
                }
                return;
            case 2:
                if (name == "is") m_state.in_inline = false;
                return;
            case 3:
                if (name == "rPh" && m_state.phonetic) --m_state.phonetic;
                return;
            default:
                // Everything after this is ignored by the handler. The end state then fails
                // at_row_boundary, so a further piece cut behind this point makes the read
                // decline.
                if (name == "sheetData") m_state.in_sheet_data = false;
                return;
        }
    }

    // Call it once the scan is over; until then the piece holds cells but no row mode, last row or
    // end state.
    void finish() {
        m_out.mode = m_mode;
        m_out.any_row = m_any_row;
        m_out.row = m_row;
        m_out.end_state = m_state;
    }

private:
    enum class Collect : std::uint8_t { None, Value, Inline };

    void stop_collecting() {
        m_collect = Collect::None;
        m_state.collecting = false;
    }

    // Results may share m_scratch, so each one is used up before the next attribute is decoded.
    std::string_view value_of(const Attr& a) { return scan::attr_value(a, m_scratch); }

    void start_row(const Attr* atts, std::size_t count) {
        const Attr* r = nullptr;
        for (std::size_t i = 0; i < count; ++i)
            if (scan::local_part(atts[i].name) == "r") {
                r = &atts[i];
                break;
            }
        std::uint32_t n = 0;
        // Row numbers in the file start at 1 and m_row at 0, so r="5" gives 4. A number that is
        // zero or can't be parsed is treated like an absent one.
        if (r && parse_index(value_of(*r), n) && n >= 1) {
            if (n > kMaxSheetRows || m_mode == RowMode::Relative) decline();
            m_mode = RowMode::Absolute;
            m_row = n - 1;
        } else if (m_mode == RowMode::Absolute) {
            // Without a number the row follows the one before, or is row 0 when it is the first:
            // after r="5" an unnumbered row becomes 5, counted from zero.
            m_row = m_any_row ? m_row + 1 : 0;
        } else {
            // Numbered after the last row of the piece before.
            m_row = m_mode == RowMode::Unknown ? 1 : m_row + 1;
            // The first such row of a piece counts as 1, meaning one past the last row of the
            // piece before. If that was row 9, the base is 9 and this row ends up as 10.
            m_mode = RowMode::Relative;
        }
        // Relative rows can't be held against the sheet's limit yet; compose does it once the base
        // is known.
        if (m_mode == RowMode::Absolute && m_row >= kMaxSheetRows) decline();
        m_any_row = true;
        m_next_col = 0;
    }

    void start_cell(const Attr* atts, std::size_t count) {
        const Attr* ref = nullptr;
        const Attr* type = nullptr;
        const Attr* style = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view a = scan::local_part(atts[i].name);
            if (a.size() != 1) continue;
            if (a[0] == 'r')
                ref = &atts[i];
            else if (a[0] == 't')
                type = &atts[i];
            else if (a[0] == 's')
                style = &atts[i];
        }
        if (m_mode == RowMode::Unknown) decline();  // a cell before any row of the piece
        const std::string_view ref_text = ref ? value_of(*ref) : std::string_view();
        if (!ref_text.empty()) {
            if (m_mode == RowMode::Relative) decline();
            bool too_far = false;
            std::uint32_t row = 0;
            // With a reference, the cell's row comes from the reference and not from the enclosing
            // <row>, and m_row is left as it is.
            if (!parse_cell_ref(ref_text, m_col, row, too_far)) decline();
            m_cell_row = row;
        } else {
            // A cell without a reference takes the column after the previous cell, and the first
            // one in a row takes column 0.
            if (m_next_col >= kMaxSheetColumns) decline();
            m_col = m_next_col;
            m_cell_row = m_any_row ? m_row : 0;
        }
        // Counted from this cell even if its column came from a reference: after a cell in column
        // 2, one without a reference lands in column 3.
        m_next_col = m_col + 1;
        m_kind = cell_kind(type ? value_of(*type) : std::string_view());
        std::uint32_t s = 0;
        // An absent or unreadable style counts as style 0.
        m_style = style && parse_index(value_of(*style), s) ? s : 0;
        m_state.in_cell = true;
        // The old text in m_value stays until the next <v>, so this flag decides whether m_value
        // belongs to the current cell.
        m_has_value = false;
        m_has_inline = false;
        m_state.in_inline = false;
        m_inline.clear();
    }

    // One cell write, in file order.
    void write(Op op, std::uint64_t payload) { record(false, op, payload); }
    // The op is only a filler: a blank write updates the order fields and is then dropped.
    void blank() { record(true, Op::Missing, 0); }

    // Blank writes pass through here too, since the order rule covers them although they leave no
    // stored cell.
    void record(bool is_blank, Op op, std::uint64_t payload) {
        const std::int64_t row = m_cell_row;
        const std::uint32_t col = m_col;
        Piece& p = m_out;
        if (p.any_write) {
            // Order is strict, so a repeated position declines as well. After row 3, column 2, the
            // cells (3, 2) and (2, 9) decline while (3, 3) and (4, 0) are accepted.
            if (row < p.last_row || (row == p.last_row && col <= p.last_col)) decline();  // out of order
        } else {
            p.any_write = true;
            p.first_row = row;
            p.first_col = col;
        }
        p.last_row = row;
        p.last_col = col;
        if (is_blank) return;
        // Rows can't go down within a piece, so the first stored row is the smallest and the
        // newest is the largest, with no comparison needed.
        if (p.runs.empty() || p.runs.back().row != row) {
            if (p.runs.empty()) p.min_row = row;
            p.max_row = row;
            p.runs.push_back({row, static_cast<std::uint32_t>(p.cols.size())});
        }
        p.cols.push_back(static_cast<std::uint16_t>(col));
        p.ops.push_back(op);
        p.payloads.push_back(payload);
    }

    // Tells two kinds of empty apart: a text with no bytes is a blank write, while one that has
    // bytes but decodes to nothing is stored as GrowBlank so that the sparse guard sees it.
    void put_text(std::string_view raw) {
        if (raw.empty()) {
            blank();
            return;
        }
        std::string_view s = raw;
        if (may_hold_escape(raw)) {
            m_unescaped.clear();
            append_unescaped(raw, m_unescaped);
            s = m_unescaped;
        }
        if (s.empty()) {
            write(Op::GrowBlank, 0);
            return;
        }
        // The text is copied because it may point into the piece's bytes, and that buffer is
        // reused for other input after the scan.
        m_out.texts.append(s);
        m_out.text_ends.push_back(static_cast<std::uint32_t>(m_out.texts.size()));
        if (m_out.texts.size() > 0xFFFFFFFFull) decline();
        write(Op::Text, m_out.text_ends.size() - 1);
    }

    void put_number(std::string_view text) {
        double v = 0;
        // A value that doesn't parse as a number in full is kept as text, without its surrounding
        // white space.
        if (!parse_double(text, v)) {
            put_text(trim(text));
            return;
        }
        // A style index beyond the table is treated as plain. A date style whose serial can't be
        // converted also falls through and stores the number itself.
        if (m_style < m_styles.size() && m_styles[m_style] != NumberKind::Plain) {
            if (const auto when = serial_to_value(v, m_date1904)) {
                write(when->type == CellType::Time ? Op::Time : Op::DateTime,
                      static_cast<std::uint64_t>(when->millis));
                return;
            }
        }
        std::uint64_t bits;
        // Copying the bits keeps the double exactly as it was inside the integer payload; place
        // and fill copy them back.
        std::memcpy(&bits, &v, sizeof bits);
        write(Op::Number, bits);
    }

    // Every path ends in exactly one write or blank, so the order check sees each finished cell
    // once.
    void finish_cell() {
        m_state.in_cell = false;
        m_state.in_inline = false;
        stop_collecting();
        const std::string_view value = m_value.view();
        switch (m_kind) {
            case CellKind::Number:
                if (m_has_value && !trim(value).empty())
                    put_number(value);
                else
                    blank();
                return;
            case CellKind::Shared: {
                std::uint32_t index = 0;
                // The index can't be checked against the number of strings here, as another thread
                // may still be reading them. shared_slot later treats one beyond the end as blank.
                if (m_has_value && parse_index(value, index))
                    write(Op::Shared, index);
                else
                    blank();
                return;
            }
            case CellKind::Inline:
                // Inline text wins over <v>, and <v> is used only when the cell has no <is> at
                // all.
                put_text(m_has_inline ? m_inline.view() : m_has_value ? value : std::string_view());
                return;
            case CellKind::Formula:
                put_text(m_has_value ? value : std::string_view());
                return;
            case CellKind::Bool: {
                // "1" and "TRUE" store 1, "0" and "false" store 0. Any other value, such as "2",
                // is kept as text.
                const std::string_view v = trim(value);
                if (!m_has_value || v.empty())
                    blank();
                else if (v == "1" || iequals(v, "true"))
                    write(Op::Bool, 1);
                else if (v == "0" || iequals(v, "false"))
                    write(Op::Bool, 0);
                else
                    put_text(v);
                return;
            }
            case CellKind::Error:
                // The error's own text is not kept. The cell stays empty but still counts towards
                // the table's size.
                write(Op::Missing, 0);
                return;
            case CellKind::IsoDate: {
                if (!m_has_value || trim(value).empty()) {
                    blank();
                } else if (const auto when = parse_iso_datetime(value)) {
                    write(when->type == CellType::Time ? Op::Time : Op::DateTime,
                          static_cast<std::uint64_t>(when->millis));
                } else {
                    put_text(trim(value));
                }
                return;
            }
        }
    }

    Piece& m_out;
    const std::vector<NumberKind>& m_styles;
    const bool m_date1904;
    HandlerState m_state;

    RowMode m_mode = RowMode::Absolute;
    bool m_any_row = false;
    // Counted from 0 in an Absolute piece, but from 1 in a Relative one, where row_base is still
    // to be added.
    std::int64_t m_row = 0;
    std::uint32_t m_next_col = 0;

    bool m_has_value = false;
    bool m_has_inline = false;
    Collect m_collect = Collect::None;
    CellKind m_kind = CellKind::Number;
    std::uint32_t m_style = 0;
    std::uint32_t m_col = 0;
    std::int64_t m_cell_row = 0;
    Collector m_value;
    Collector m_inline;
    std::string m_unescaped;
    std::string m_scratch;
};

// Works on one piece alone and shares only the read-only styles, so scanning threads can run it at
// the same time without a lock.
std::unique_ptr<Piece> scan_piece(const std::string& bytes, bool first, const std::vector<NumberKind>& styles,
                                  bool date1904) {
    auto piece = std::make_unique<Piece>();
    SheetHandler handler(*piece, styles, date1904, first);
    scan::Scanner<SheetHandler> scanner(handler, first);
    // Each piece is scanned as final input: it was cut in front of a tag, so nothing may be left
    // over for the next one.
    scanner.scan(bytes.data(), bytes.data() + bytes.size(), true);
    handler.finish();
    scan::Nesting& n = scanner.nesting();
    piece->open = n.open();
    piece->closed_outer = std::move(n.closed_outer);
    piece->max_depth = n.max_depth;
    // A negative depth means the piece closed elements opened by earlier pieces. compose needs
    // this to notice content after the root has closed.
    piece->content_after_outer = n.min_depth < 0 && n.content_at_min;
    piece->root_seen = scanner.root_seen();
    return piece;
}

// Whether a start tag named "row" (any prefix) begins at s[i] == '<'.
bool row_tag_at(const std::string& s, std::size_t i) {
    // The character behind the name must be in the buffer too. "<row" at its very end is refused,
    // as it might turn out to be "<rowBreaks"; "<x:row>" is accepted and "</row>" is not, because
    // its name would be empty.
    std::size_t j = i + 1;
    const std::size_t name_start = j;
    while (j < s.size() && scan::detail::kTables.name_char[static_cast<unsigned char>(s[j])]) ++j;
    if (j >= s.size() || j == name_start) return false;
    const char d = s[j];
    if (d != '>' && d != '/' && !scan::detail::is_space(d)) return false;
    return scan::local_part(std::string_view(s).substr(name_start, j - name_start)) == "row";
}

// The last row tag at or after `floor` (and after the first byte), or npos.
std::size_t last_row_tag(const std::string& s, std::size_t floor) {
    // Position 0 is never returned, so the piece in front of a cut is never empty and a remainder
    // that begins with its own row tag is not cut there again.
    for (std::size_t i = s.size(); i-- > std::max<std::size_t>(floor, 1);)
        if (s[i] == '<' && row_tag_at(s, i)) return i;
    return std::string::npos;
}

struct RawPiece {
    std::string bytes;
    std::size_t index = 0;
};

// ---------------------------------------------------------------- one sheet

class SheetRead {
public:
    // `keep`: where to copy the shared strings before this sheet's table
    // takes them (for the sheets read after it).
    SheetRead(const Context& context, const std::string& sheet_part, SharedTexts* shared_texts,
              std::unique_ptr<Package> shared_package, SharedTexts* keep)
        : m_ctx(context),
          m_part(sheet_part),
          m_texts(shared_texts),
          m_keep(keep),
          m_shared_package(std::move(shared_package)),
          m_threads(scan_threads(context.tuning)) {}

    Table run() {
        const ReadTuning& tuning = m_ctx.tuning;
        // The streams are declared before the thread group, so they are destroyed only after the
        // group has joined the threads that read them.
        PartStream stream(m_ctx.package, *m_ctx.package.find(m_part));
        std::unique_ptr<PartStream> shared_stream;
        if (m_shared_package)
            shared_stream = std::make_unique<PartStream>(*m_shared_package, *m_ctx.shared_strings);
        // Bounds the inflated pieces waiting in memory: with 4 scanning threads, at most 6 are
        // queued before the inflater has to wait.
        const std::size_t queue_limit = m_threads + 2;
        {
            ThreadGroup group(m_shared);
            if (shared_stream)
                group.spawn([&] {
                    SharedStringsHandler handler(*m_texts);
                    scan_part(*shared_stream, handler, tuning.read_bytes, m_shared);
                    std::lock_guard<std::mutex> lock(m_shared.m);
                    m_texts_done = true;
                    m_shared.cv_coord.notify_all();
                });
            else
                m_texts_done = true;
            group.spawn([&] { inflate(stream, queue_limit); });
            for (unsigned t = 0; t < m_threads; ++t) group.spawn([&] { scan_pieces(); });
            // Runs on the calling thread, so progress is reported there. If it throws, the group's
            // destructor stops and joins the workers while the exception passes.
            coordinate();
            group.join();
        }
        if (m_shared.error) std::rethrow_exception(m_shared.error);
        report_progress_to(m_shared.inflated.load());
        // The copy has to be made before place, which adds this sheet's own texts to the pool and
        // then gives the pool away to the table.
        if (m_keep) *m_keep = *m_texts;
        return place();
    }

private:
    // ---- inflater thread
    void inflate(PartStream& stream, std::size_t queue_limit) {
        const ReadTuning& tuning = m_ctx.tuning;
        std::string cur;
        cur.reserve(tuning.chunk_bytes + tuning.read_bytes);
        std::size_t floor = 0;
        std::size_t index = 0;
        auto push = [&](std::string bytes, bool last) {
            std::unique_lock<std::mutex> lock(m_shared.m);
            // Waits for room in the queue. A stop ends the wait as well, or the inflater would
            // sleep on after the scanners have left.
            m_shared.cv_space.wait(lock, [&] { return m_shared.stop || m_queue.size() < queue_limit; });
            if (m_shared.stop) throw Stopped{};
            m_queue.push_back(RawPiece{std::move(bytes), index++});
            ++m_pushed;
            // Set under the same lock as the push, so whoever sees the last piece also sees that
            // it is the last.
            if (last) m_input_done = true;
            // Wakes all scanners, because after the last piece the idle ones have to notice the
            // end and leave.
            m_shared.cv_work.notify_all();
        };
        for (;;) {
            if (m_shared.stop) throw Stopped{};
            const std::size_t old = cur.size();
            cur.resize(old + tuning.read_bytes);
            const std::size_t n = stream.read(cur.data() + old, tuning.read_bytes);
            cur.resize(old + n);
            m_shared.inflated += n;
            m_shared.cv_coord.notify_one();
            if (n == 0) {
                // The last piece is pushed even when the part was empty; piece 0 then exists
                // without a root, and coordinate declines.
                push(std::move(cur), true);
                return;
            }
            if (cur.size() < tuning.chunk_bytes) continue;
            const std::size_t split = last_row_tag(cur, floor);
            if (split == std::string::npos) {
                // No cut was found, so the next search can skip the bytes already searched, except
                // for the last 64, where a tag name may have been incomplete. With 1000 bytes in
                // hand, the next search goes back to offset 936.
                floor = cur.size() > 64 ? cur.size() - 64 : 0;
                continue;
            }
            std::string rest;
            {
                std::lock_guard<std::mutex> lock(m_shared.m);
                if (!m_spare.empty()) {
                    rest = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            rest.reserve(tuning.chunk_bytes + tuning.read_bytes);
            // Everything from the row tag on is copied to the next piece before `cur` is
            // shortened, so every byte ends up in exactly one piece.
            rest.assign(cur, split);
            cur.resize(split);
            push(std::move(cur), false);
            cur = std::move(rest);
            floor = 0;
        }
    }

    // ---- scanning threads
    void scan_pieces() {
        for (;;) {
            RawPiece raw;
            {
                std::unique_lock<std::mutex> lock(m_shared.m);
                // Once the wait is over without a stop, an empty queue can only mean that the
                // input has ended.
                m_shared.cv_work.wait(lock,
                                      [&] { return m_shared.stop || !m_queue.empty() || m_input_done; });
                if (m_shared.stop) throw Stopped{};
                if (m_queue.empty()) return;
                raw = std::move(m_queue.front());
                m_queue.pop_front();
                // One notification is enough, since only the inflater waits for room.
                m_shared.cv_space.notify_one();
            }
            // The scan runs without the lock; this is the work that is done in parallel.
            auto piece = scan_piece(raw.bytes, raw.index == 0, m_ctx.styles, m_ctx.date1904);
            std::lock_guard<std::mutex> lock(m_shared.m);
            raw.bytes.clear();
            m_spare.push_back(std::move(raw.bytes));  // its pages stay mapped for the next piece
            // Pieces finish in any order, so each goes to the place given by its index and gaps
            // stay null. Growing the vector moves only the pointers, so a Piece the calling thread
            // is working on stays put.
            if (m_pieces.size() <= raw.index) m_pieces.resize(raw.index + 1);
            m_pieces[raw.index] = std::move(piece);
            m_shared.cv_coord.notify_all();
        }
    }

    // ---- the calling thread: progress, cancel, pieces checked in order
    void report_progress_to(std::uint64_t now) {
        if (!m_ctx.progress) {
            m_reported = now;
            return;
        }
        // Large jumps are split into steps of at most read_bytes with a cancel check after each:
        // 150 bytes with a step of 64 are reported as 64, 64 and 22.
        while (m_reported < now) {
            const std::uint64_t step = std::min<std::uint64_t>(now - m_reported, m_ctx.tuning.read_bytes);
            m_reported += step;
            m_ctx.progress->advance(step);
            m_ctx.progress->check_cancel();
        }
    }

    void coordinate() {
        std::size_t next = 0;
        for (;;) {
            Piece* piece = nullptr;
            bool finished = false;
            {
                std::unique_lock<std::mutex> lock(m_shared.m);
                // The timeout keeps cancel checks coming when nothing arrives. It also covers the
                // byte counter, which is raised and announced without the lock, so a notification
                // for it can slip by.
                m_shared.cv_coord.wait_for(lock, std::chrono::milliseconds(2), [&] {
                    return m_shared.stop || (next < m_pieces.size() && m_pieces[next]) ||
                           m_reported < m_shared.inflated.load() ||
                           (m_input_done && next == m_pushed && m_texts_done);
                });
                // Another thread has failed; run rethrows its exception after the join.
                if (m_shared.stop) return;
                if (next < m_pieces.size() && m_pieces[next])
                    piece = m_pieces[next].get();
                else if (m_input_done && next == m_pushed && m_texts_done)
                    finished = true;
            }
            check_cancel(m_ctx.progress);
            report_progress_to(m_shared.inflated.load());
            if (piece) {
                // Done outside the lock, since a piece is no longer touched by its scanner once it
                // is in m_pieces.
                compose(*piece, next, last_piece(next));
                ++next;
            }
            if (finished) {
                // At the end there must be a first piece with a root, and no element may still be
                // open.
                if (next == 0 || !m_pieces[0]->root_seen || !m_stack.empty()) decline();
                return;
            }
        }
    }

    bool last_piece(std::size_t index) {
        std::lock_guard<std::mutex> lock(m_shared.m);
        // The answer is settled by the time a piece has been scanned, because the flag and the
        // count were changed together when it was pushed.
        return m_input_done && index + 1 == m_pushed;
    }

    // Checks that the piece continues the pieces before it exactly as one
    // scan of the whole part would have: the nesting, the state the piece
    // was assumed to start in, the rows and the order of the cells.
    void compose(Piece& p, std::size_t index, bool last) {
        const int max_depth = m_ctx.package.limits().max_depth;
        if (index == 0) {
            if (p.max_depth > max_depth) decline();
            // The first piece starts from nothing, so what it leaves open is the whole stack,
            // outermost element first.
            m_stack = p.open;
            m_carry_any_row = p.any_row;
            m_carry_row = p.row;
        } else {
            if (!m_prev_state.at_row_boundary() || m_stack.empty()) decline();
            // Taken before any closing, because the piece measures its depth from its own start.
            const auto base = static_cast<int>(m_stack.size());
            if (base + p.max_depth > max_depth) decline();
            // Closed elements must match the stack from the innermost outwards: with "worksheet"
            // and "sheetData" open, a piece has to close "sheetData" first.
            for (const auto& name : p.closed_outer) {
                if (m_stack.empty() || m_stack.back() != name) decline();
                m_stack.pop_back();
            }
            if (m_stack.empty() && (p.content_after_outer || !last)) decline();  // the root closed early
            m_stack.insert(m_stack.end(), p.open.begin(), p.open.end());
            switch (p.mode) {
                // A later piece was cut at what looked like a row tag, so a scan that met no row
                // there shows that the cut was wrong.
                case RowMode::Unknown:
                    decline();
                case RowMode::Relative: {
                    // With no row before it the base is -1, which turns the piece's first row, 1,
                    // into sheet row 0.
                    p.row_base = m_carry_any_row ? m_carry_row : -1;
                    if (p.row_base + p.row >= static_cast<std::int64_t>(kMaxSheetRows)) decline();
                    m_carry_row = p.row_base + p.row;
                    m_carry_any_row = true;
                    break;
                }
                case RowMode::Absolute:
                    // The piece gave real row numbers, so row_base stays 0 and only the last row
                    // is carried on.
                    m_carry_row = p.row;
                    m_carry_any_row = p.any_row;
                    break;
            }
        }
        m_prev_state = p.end_state;
        if (p.any_write) {
            // The rule of SheetHandler::record, applied across the seam between two pieces. Blank
            // writes count here too.
            const std::int64_t first = p.first_row + p.row_base;
            if (m_any_write && (first < m_last_row || (first == m_last_row && p.first_col <= m_last_col)))
                decline();
            m_any_write = true;
            m_last_row = p.last_row + p.row_base;
            m_last_col = p.last_col;
        }
    }

    // ---- placing the cells into the table

    std::uint32_t shared_slot(std::uint64_t index) const {
        return index < m_texts->slots.size() ? m_texts->slots[index] : pack(TextKind::Blank, 0);
    }

    // Rows and columns the table needs, and the sparse guard.
    struct Extent {
        // Decides the number of data rows. It stays at -1 without data, which gives a table of
        // zero rows.
        std::int64_t last_data_row = -1;  // last data row with content
        std::int64_t width = 0;           // columns up to the last one with content
        // Takes in rows above the header as well, unlike `width`. A title in column 7 above a
        // three-column table gives 8 here and a width of 3.
        std::int64_t grow_rows = 0;       // sheet rows and columns spanned by the written cells
        std::int64_t grow_cols = 0;
    };

    Table place() {
        const std::uint32_t header_row = m_ctx.header_row;
        StringPool& pool = m_texts->pool;
        // The pieces' own texts, interned in file order.
        for (auto& p : m_pieces) {
            // Done on one thread because all pieces share the pool, and in file order so that ids
            // don't depend on how the threads ran.
            p->text_slots.resize(p->text_ends.size());
            for (std::uint32_t i = 0; i < p->text_ends.size(); ++i)
                p->text_slots[i] = intern_slot(pool, p->text(i));
        }

        std::vector<Extent> extents(m_pieces.size());
        // Each call writes only its own element of `extents`, so no lock is needed.
        parallel_for(m_pieces.size(), m_threads + 1,
                     [&](std::size_t k) { extents[k] = measure(*m_pieces[k]); });
        Extent all;
        for (const auto& e : extents) {
            all.last_data_row = std::max(all.last_data_row, e.last_data_row);
            all.width = std::max(all.width, e.width);
            all.grow_rows = std::max(all.grow_rows, e.grow_rows);
            all.grow_cols = std::max(all.grow_cols, e.grow_cols);
        }
        const SheetLimits& limits = m_ctx.sheet_limits;
        // A quick test that usually spares the replay. The allowance at any step is at least the
        // smaller of these two limits, and the spanned area only grows, so a final area within it
        // was never too large. With a floor of 1000 and a higher maximum, 30 by 20 passes and 40
        // by 30 is replayed.
        if (static_cast<std::uint64_t>(all.grow_rows) * static_cast<std::uint64_t>(all.grow_cols) >
            std::min(limits.max_cells, limits.dense_floor))
            replay_sparse_guard();

        // The header row's cells give the column names.
        std::vector<Value> header;
        if (header_row != 0) {
            const std::int64_t hr = header_row - 1;
            for (const auto& p : m_pieces) {
                if (p->runs.empty() || p->min_row + p->row_base > hr || p->max_row + p->row_base < hr)
                    continue;
                for (std::size_t r = 0; r < p->runs.size(); ++r) {
                    if (p->runs[r].row + p->row_base != hr) continue;
                    const std::uint32_t end = r + 1 < p->runs.size()
                                                  ? p->runs[r + 1].first
                                                  : static_cast<std::uint32_t>(p->cols.size());
                    for (std::uint32_t i = p->runs[r].first; i < end; ++i) {
                        const std::uint16_t col = p->cols[i];
                        Value v;
                        bool set = true;
                        switch (p->ops[i]) {
                            case Op::Number: {
                                double d;
                                std::memcpy(&d, &p->payloads[i], sizeof d);
                                v = Value::num(d);
                                break;
                            }
                            case Op::DateTime:
                                v = Value::datetime(static_cast<Millis>(p->payloads[i]));
                                break;
                            case Op::Time:
                                v = Value::time_of_day(static_cast<Millis>(p->payloads[i]));
                                break;
                            case Op::Bool:
                                v = Value::boolean(p->payloads[i] != 0);
                                break;
                            // The empty value is still placed, so an error cell takes its position
                            // among the names.
                            case Op::Missing:
                                break;
                            // The text itself is used, so a missing-value marker in the header row
                            // stays readable as a name, although fill leaves such a cell empty in
                            // data rows.
                            case Op::Text:
                                v = Value::str(
                                    std::string(p->text(static_cast<std::uint32_t>(p->payloads[i]))));
                                break;
                            case Op::Shared: {
                                const std::uint32_t slot = shared_slot(p->payloads[i]);
                                // A blank string leaves the header untouched and doesn't lengthen
                                // it.
                                if (slot_kind(slot) == TextKind::Blank)
                                    set = false;
                                else
                                    v = Value::str(std::string(pool.get(slot_id(slot))));
                                break;
                            }
                            case Op::GrowBlank:
                                set = false;
                                break;
                        }
                        if (!set) continue;
                        if (header.size() <= col) header.resize(col + 1u);
                        header[col] = std::move(v);
                    }
                }
            }
        }

        const auto width = static_cast<std::size_t>(all.width);
        const auto rows = static_cast<std::size_t>(all.last_data_row + 1);
        Table table;
        // The header above still reads from the pool, so the move has to come after it. fill needs
        // only the ids kept in the slots.
        table.pool() = std::move(pool);
        for (std::size_t c = 0; c < width; ++c) table.add_column({});
        name_columns_from_header(table, header, width, header_row);
        // Rows must exist before fill sets cells in them from several threads.
        table.resize_rows(rows);
        // No two pieces set the same cell, since compose lets only strictly increasing positions
        // through.
        parallel_for(m_pieces.size(), m_threads + 1, [&](std::size_t k) { fill(*m_pieces[k], table); });
        return table;
    }

    // Sheet row -> data row, or -1 for the header row and the rows above it.
    std::int64_t data_row(std::int64_t sheet_row) const {
        // With the header in row 3, sheet rows 0 to 2 give -1 and sheet row 3 becomes data row 0.
        // Without a header, sheet rows and data rows are the same.
        const std::int64_t h = m_ctx.header_row;
        if (h == 0) return sheet_row;
        return sheet_row + 1 <= h ? -1 : sheet_row - h;
    }

    // Whether an op holds content (a cell the table keeps, even empty), and
    // whether the sparse guard counts it.
    bool is_content(const Piece& p, std::size_t i) const {
        // Only a shared string needs a lookup, because its op was recorded before its text was
        // known. Error cells fall under the default and count as content.
        switch (p.ops[i]) {
            case Op::Shared:
                return slot_kind(shared_slot(p.payloads[i])) != TextKind::Blank;
            case Op::GrowBlank:
                return false;
            default:
                return true;
        }
    }

    Extent measure(const Piece& p) const {
        Extent e;
        const std::int64_t h = m_ctx.header_row;
        for (std::size_t r = 0; r < p.runs.size(); ++r) {
            const std::int64_t row = p.runs[r].row + p.row_base;
            const std::uint32_t end =
                r + 1 < p.runs.size() ? p.runs[r + 1].first : static_cast<std::uint32_t>(p.cols.size());
            const bool kept = h == 0 || row + 1 >= h;  // the header row or a data row
            const bool data = data_row(row) >= 0;
            for (std::uint32_t i = p.runs[r].first; i < end; ++i) {
                // Reduces the piece to what the guard counts; a reference to a blank or absent
                // shared string drops out here.
                const bool grows = p.ops[i] == Op::GrowBlank || is_content(p, i);
                if (!grows) continue;
                e.grow_rows = std::max<std::int64_t>(e.grow_rows, row + 1);
                e.grow_cols = std::max<std::int64_t>(e.grow_cols, std::int64_t{p.cols[i]} + 1);
                if (!kept || p.ops[i] == Op::GrowBlank) continue;
                e.width = std::max<std::int64_t>(e.width, std::int64_t{p.cols[i]} + 1);
                // The header row may widen the table, but it adds no data row.
                if (data) e.last_data_row = std::max(e.last_data_row, data_row(row));
            }
        }
        return e;
    }

    // The sparse guard cell by cell, as the reference applies it; declines
    // where the reference refuses.
    void replay_sparse_guard() const {
        // Follows file order because the result depends on it: a far-off cell can be refused
        // early, though the same cell would pass after many others had raised the allowance.
        const SheetLimits& limits = m_ctx.sheet_limits;
        std::uint64_t cells = 0, ext_rows = 0, ext_cols = 0;
        for (const auto& pp : m_pieces) {
            const Piece& p = *pp;
            for (std::size_t r = 0; r < p.runs.size(); ++r) {
                const auto row = static_cast<std::uint64_t>(p.runs[r].row + p.row_base);
                const std::uint32_t end =
                    r + 1 < p.runs.size() ? p.runs[r + 1].first : static_cast<std::uint32_t>(p.cols.size());
                for (std::uint32_t i = p.runs[r].first; i < end; ++i) {
                    if (p.ops[i] != Op::GrowBlank && !is_content(p, i)) continue;
                    // Counted before the test, so a cell adds to the allowance it is measured
                    // against.
                    ++cells;
                    const std::uint64_t col = p.cols[i];
                    if (row < ext_rows && col < ext_cols) continue;
                    const std::uint64_t rows = std::max(ext_rows, row + 1);
                    const std::uint64_t cols = std::max(ext_cols, col + 1);
                    // With a factor of 10, a floor of 1000 and a maximum of 5000, 50 cells allow
                    // 1000, 200 allow 2000 and 900 allow 5000.
                    const std::uint64_t allowed = std::min(
                        limits.max_cells, std::max(limits.dense_floor, limits.sparse_factor * cells));
                    if (rows * cols > allowed) decline();
                    ext_rows = rows;
                    ext_cols = cols;
                }
            }
        }
    }

    void fill(const Piece& p, Table& table) const {
        for (std::size_t r = 0; r < p.runs.size(); ++r) {
            const std::int64_t row = data_row(p.runs[r].row + p.row_base);
            // The header row and the rows above it have already been dealt with or are not wanted
            // in the table.
            if (row < 0) continue;
            const auto dr = static_cast<std::size_t>(row);
            const std::uint32_t end =
                r + 1 < p.runs.size() ? p.runs[r + 1].first : static_cast<std::uint32_t>(p.cols.size());
            for (std::uint32_t i = p.runs[r].first; i < end; ++i) {
                // Any cell set below lies within the table, because measure counted the same cells
                // by the same content test.
                const std::size_t col = p.cols[i];
                const std::uint64_t payload = p.payloads[i];
                switch (p.ops[i]) {
                    case Op::Number: {
                        double d;
                        std::memcpy(&d, &payload, sizeof d);
                        table.set_number(dr, col, d);
                        break;
                    }
                    case Op::DateTime:
                        table.set_datetime(dr, col, static_cast<Millis>(payload));
                        break;
                    case Op::Time:
                        table.set_time(dr, col, static_cast<Millis>(payload));
                        break;
                    case Op::Bool:
                        table.set_bool(dr, col, payload != 0);
                        break;
                    case Op::Missing:
                    case Op::GrowBlank:
                        break;
                    case Op::Text: {
                        const std::uint32_t slot = p.text_slots[payload];
                        // Only ordinary text is set. A missing-value marker leaves the cell empty,
                        // though it did count towards the table's size.
                        if (slot_kind(slot) == TextKind::Text) table.set_text_id(dr, col, slot_id(slot));
                        break;
                    }
                    case Op::Shared: {
                        const std::uint32_t slot = shared_slot(payload);
                        if (slot_kind(slot) == TextKind::Text) table.set_text_id(dr, col, slot_id(slot));
                        break;
                    }
                }
            }
        }
    }

    // Context and part name are held by reference, so both must outlive the read.
    const Context& m_ctx;
    const std::string& m_part;
    SharedTexts* m_texts;
    SharedTexts* m_keep;
    std::unique_ptr<Package> m_shared_package;  // the shared strings' own handle, when read alongside
    const unsigned m_threads;

    Shared m_shared;
    // Guarded by m_shared.m:
    std::deque<RawPiece> m_queue;
    // Together with m_input_done it gives the final number of pieces; before that it is only the
    // number so far.
    std::size_t m_pushed = 0;
    bool m_input_done = false;
    bool m_texts_done = false;
    std::vector<std::unique_ptr<Piece>> m_pieces;
    std::vector<std::string> m_spare;  // buffers of scanned pieces, for reuse

    // The calling thread's own:
    std::uint64_t m_reported = 0;
    // Names of the elements open after the last composed piece, outermost first.
    std::vector<std::string> m_stack;
    // Tested before the next piece is accepted, as that one was scanned on the assumption of a row
    // boundary.
    HandlerState m_prev_state;
    bool m_carry_any_row = false;
    std::int64_t m_carry_row = 0;
    bool m_any_write = false;
    std::int64_t m_last_row = 0;
    std::uint32_t m_last_col = 0;
};

}  // namespace

unsigned scan_threads(const ReadTuning& tuning) {
    if (tuning.threads) return tuning.threads;
    const unsigned hw = std::thread::hardware_concurrency();
    // Two hardware threads are left out, as many as the inflater and the calling thread take. 4
    // give 2 scanners, 8 give 4, and a count of 0, meaning unknown, gives 1.
    return std::clamp(hw > 2 ? hw - 2 : 1u, 1u, 4u);
}

std::vector<SheetTable> read_sheets(const Context& context, const std::vector<SheetJob>& sheets) {
    std::vector<SheetTable> out;
    out.reserve(sheets.size());
    std::size_t remaining = 0;  // sheets with cells still to read
    for (const auto& s : sheets) remaining += s.part.empty() ? 0 : 1;
    // The shared strings are read alongside the first sheet with cells;
    // every sheet's table owns its own copy, the last one takes them.
    SharedTexts texts;
    // Also true when there is nothing to wait for: no shared strings part, or no sheet with cells.
    bool texts_read = !context.shared_strings || remaining == 0;
    for (const auto& s : sheets) {
        if (s.part.empty()) {
            // A sheet without a part still yields a table, an empty one, so the results match the
            // jobs in number and order.
            out.push_back({s.name, SheetBuilder(context.header_row).finish()});
            continue;
        }
        // Lowered before the choices below, so there it counts only the sheets still to come after
        // this one.
        --remaining;
        std::unique_ptr<Package> shared_package;
        SharedTexts work;
        SharedTexts* keep = nullptr;
        if (!texts_read) {
            // The strings are read at the same time as the sheet, so they get a package handle of
            // their own. The entry is compared first, in case the reopened package no longer holds
            // the same one.
            shared_package = context.package.reopen();
            if (!context.package.same_entry(*shared_package, *context.shared_strings)) decline();
            shared_package->set_cancel_only(context.progress);
            // With three sheets, the first fills `work` and leaves a copy in `texts`, the second
            // copies `texts` and the third moves it. A single sheet makes no copy.
            if (remaining > 0) keep = &texts;
        } else if (remaining > 0) {
            work = texts;
        } else {
            work = std::move(texts);
        }
        // `work` is declared before the read and outlives it, which matters because the read keeps
        // a pointer to it.
        SheetRead read(context, s.part, &work, std::move(shared_package), keep);
        out.push_back({s.name, read.run()});
        texts_read = true;
    }
    return out;
}

}  // namespace orva::reading::xlsx::fast
