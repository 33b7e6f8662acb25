// .xls (BIFF5/BIFF8 in an OLE compound file) through FreeXL.
//
// FreeXL allocates the whole cell grid of a sheet from the size its
// DIMENSIONS record declares, before it hands anything back. A crafted file
// can declare billions of cells, so before FreeXL sees the file we walk the
// compound file ourselves: find the workbook stream, read the declared sheet
// sizes and string counts, and refuse what no real workbook holds. The same
// walk recognises a password-protected workbook (a FILEPASS record, or an
// encrypted .xlsx package, which is a compound file holding
// "EncryptedPackage"), so the user gets the right message. FreeXL itself
// then decodes in a child process where the system allows it (see
// "isolation" below).

#include <freexl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/reading/format_readers.h"
#include "core/reading/sheet_builder.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVA_XLS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVA_XLS_LSAN 1
#endif
#endif
#if defined(ORVA_XLS_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

// FreeXL runs in a child process (see below): forked where processes can be forked, the helper
// program orva-xls-decoder beside the suite's programs on Windows.
#if defined(_WIN32)
#define ORVA_XLS_ISOLATED 1
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/platform/child_process.h"
#include "core/platform/paths.h"
#elif defined(__unix__) || defined(__APPLE__)
#define ORVA_XLS_ISOLATED 1
#define ORVA_XLS_FORK 1
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#endif

namespace orva::reading {
namespace {

constexpr const char* kNotWorkbook = "Il file non è una cartella di lavoro Excel valida";
constexpr const char* kProtected = "La cartella di lavoro è protetta da password";
constexpr const char* kTooLarge = "Il foglio è troppo grande o danneggiato";

// The whole grid of a BIFF8 sheet (65,536 rows of 256 columns): no genuine
// .xls declares more, and FreeXL's grid for it stays near 270 MB.
constexpr std::uint64_t kMaxXlsCells = 65'536ull * 256;
// Files beyond this are not read into memory for the structure walk.
constexpr std::uint64_t kMaxXlsBytes = 1ull << 30;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;

using Bytes = std::vector<unsigned char>;

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

[[noreturn]] void not_workbook() {
    throw ReadError(kNotWorkbook);
}

struct DirEntry {
    std::string name;       // ASCII-folded to lower case; other characters become '?'
    std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// Read-only view of an OLE compound file held in memory. Every index the
// file gives is checked; chains are followed at most as many steps as there
// are sectors, so a looping chain ends in an error, not a hang.
class CompoundFile {
public:
    // Takes the file's bytes; a last sector cut short is read as if padded with zeros.
    explicit CompoundFile(Bytes data) : m_data(std::move(data)) {
        if (m_data.size() < 512) not_workbook();
        const std::size_t real_size = m_data.size();
        m_data.resize((real_size + 4095) / 4096 * 4096 + 4096, 0);
        const unsigned char* h = m_data.data();
        static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (std::memcmp(h, kSignature, 8) != 0) not_workbook();
        m_major = le16(h + 0x1A);
        const std::uint16_t shift = le16(h + 0x1E);
        const std::uint16_t mini_shift = le16(h + 0x20);
        if (shift != 9 && shift != 12) not_workbook();
        if (mini_shift != 6) not_workbook();
        m_sector = std::size_t{1} << shift;
        if (real_size <= m_sector) not_workbook();
        m_sector_count = (real_size - m_sector + m_sector - 1) / m_sector;  // sectors after the header
        m_mini_cutoff = le32(h + 0x38);

        read_fat(h);
        read_directory(le32(h + 0x30));
        if (m_entries.empty() || m_entries[0].type != 5) not_workbook();
        // The mini stream lives in the root entry's chain; the mini FAT in its own chain.
        m_mini_stream = read_chain(m_entries[0].start, m_entries[0].size, m_fat, false);
        const std::uint32_t mini_fat_start = le32(h + 0x3C);
        if (mini_fat_start != kEndOfChain && mini_fat_start != kFreeSector) {
            Bytes raw = read_chain(mini_fat_start, UINT64_MAX, m_fat, false);
            m_mini_fat.resize(raw.size() / 4);
            for (std::size_t i = 0; i < m_mini_fat.size(); ++i) m_mini_fat[i] = le32(raw.data() + 4 * i);
        }
    }

    const std::vector<DirEntry>& entries() const { return m_entries; }

    const DirEntry* find_stream(std::string_view lower_name) const {
        for (const auto& e : m_entries)
            if (e.type == 2 && e.name == lower_name) return &e;
        return nullptr;
    }

    Bytes read_stream(const DirEntry& e) const {
        if (e.size < m_mini_cutoff) return read_chain(e.start, e.size, m_mini_fat, true);
        return read_chain(e.start, e.size, m_fat, false);
    }

private:
    void read_fat(const unsigned char* h) {
        std::vector<std::uint32_t> fat_sectors;
        for (int i = 0; i < 109; ++i) {
            const std::uint32_t s = le32(h + 0x4C + 4 * i);
            if (s == kFreeSector || s == kEndOfChain) break;
            fat_sectors.push_back(s);
        }
        // Further FAT sector numbers come in the DIFAT chain: each DIFAT
        // sector holds sector/4 - 1 numbers and the next DIFAT sector.
        std::uint32_t difat = le32(h + 0x44);
        std::size_t steps = 0;
        while (difat != kEndOfChain && difat != kFreeSector) {
            if (++steps > m_sector_count) not_workbook();
            const unsigned char* s = sector(difat);
            const std::size_t per = m_sector / 4 - 1;
            for (std::size_t i = 0; i < per; ++i) {
                const std::uint32_t v = le32(s + 4 * i);
                if (v == kFreeSector || v == kEndOfChain) continue;
                fat_sectors.push_back(v);
            }
            difat = le32(s + 4 * per);
        }
        if (fat_sectors.empty() || fat_sectors.size() > m_sector_count) not_workbook();
        m_fat.reserve(fat_sectors.size() * (m_sector / 4));
        for (std::uint32_t fs : fat_sectors) {
            const unsigned char* s = sector(fs);
            for (std::size_t i = 0; i < m_sector / 4; ++i) m_fat.push_back(le32(s + 4 * i));
        }
    }

    void read_directory(std::uint32_t start) {
        const Bytes raw = read_chain(start, UINT64_MAX, m_fat, false);
        for (std::size_t off = 0; off + 128 <= raw.size(); off += 128) {
            const unsigned char* e = raw.data() + off;
            DirEntry d;
            d.type = e[0x42];
            const std::size_t name_bytes = std::min<std::size_t>(le16(e + 0x40), 64);
            for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
                const std::uint16_t ch = le16(e + i);
                if (ch == 0) break;
                char c = ch < 0x80 ? static_cast<char>(ch) : '?';
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                d.name.push_back(c);
            }
            d.start = le32(e + 0x74);
            d.size = m_major == 3 ? le32(e + 0x78)
                                  : (static_cast<std::uint64_t>(le32(e + 0x7C)) << 32) | le32(e + 0x78);
            m_entries.push_back(std::move(d));
        }
    }

    // Sector n starts after the header, which takes one sector.
    const unsigned char* sector(std::uint32_t n) const {
        if (n >= m_sector_count) not_workbook();
        const std::size_t off = (static_cast<std::size_t>(n) + 1) * m_sector;
        if (off + m_sector > m_data.size()) not_workbook();
        return m_data.data() + off;
    }

    // Concatenates the sectors of a chain, up to `size` bytes (the chain's
    // length when the size is unknown). A stream that claims more bytes
    // than its chain holds is cut at the chain's end.
    Bytes read_chain(std::uint32_t start, std::uint64_t size, const std::vector<std::uint32_t>& fat,
                     bool mini) const {
        Bytes out;
        const std::size_t unit = mini ? 64 : m_sector;
        const std::size_t limit = mini ? m_mini_stream.size() / 64 : m_sector_count;
        std::uint32_t cur = start;
        std::size_t steps = 0;
        // A chain should end in ENDOFCHAIN; some writers leave a free marker.
        while (cur != kEndOfChain && cur != kFreeSector && out.size() < size) {
            if (cur >= fat.size() || cur >= limit || ++steps > limit) not_workbook();
            const unsigned char* src =
                mini ? m_mini_stream.data() + static_cast<std::size_t>(cur) * 64 : sector(cur);
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(unit, size - out.size()));
            out.insert(out.end(), src, src + take);
            cur = fat[cur];
        }
        return out;
    }

    Bytes m_data;
    std::uint16_t m_major = 3;
    std::size_t m_sector = 512;
    std::size_t m_sector_count = 0;
    std::uint32_t m_mini_cutoff = 4096;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_mini_fat;
    Bytes m_mini_stream;
    std::vector<DirEntry> m_entries;
};

Bytes read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw ReadError("Impossibile aprire il file: " + path);
    const std::streamoff size = in.tellg();
    if (size < 0) throw ReadError("Impossibile aprire il file: " + path);
    if (static_cast<std::uint64_t>(size) > kMaxXlsBytes) throw ReadError(kTooLarge);
    Bytes data(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), size))
        throw ReadError("Impossibile leggere il file: " + path);
    return data;
}

// Walks the BIFF records of the workbook stream and refuses what FreeXL
// would turn into a runaway allocation, or cannot read because it is
// encrypted.
void check_biff_stream(const Bytes& s) {
    std::size_t p = 0;
    while (p + 4 <= s.size()) {
        const std::uint16_t type = le16(s.data() + p);
        const std::uint16_t len = le16(s.data() + p + 2);
        p += 4;
        if (p + len > s.size()) break;
        const unsigned char* r = s.data() + p;
        switch (type) {
            case 0x002F:  // FILEPASS: the records that follow are encrypted
                throw ReadError(kProtected);
            case 0x0200: {  // DIMENSIONS
                std::uint64_t rows = 0, cols = 0;
                if (len >= 14) {  // BIFF8: 32-bit rows
                    rows = le32(r + 4);
                    cols = le16(r + 10);
                } else if (len >= 8) {  // BIFF5 and earlier: 16-bit rows
                    rows = le16(r + 2);
                    cols = le16(r + 6);
                }
                if (rows > kMaxSheetRows || cols > kMaxSheetColumns || rows * cols > kMaxXlsCells)
                    throw ReadError(kTooLarge);
                break;
            }
            case 0x00FC:  // SST: every string takes at least three bytes of the stream
                if (len >= 8 && static_cast<std::uint64_t>(le32(r + 4)) > s.size() / 3)
                    throw ReadError(kTooLarge);
                break;
            default:
                break;
        }
        p += len;
    }
}

void check_compound_file(const std::string& path) {
    const CompoundFile cf(read_whole_file(path));
    // An encrypted .xlsx is an OLE file that holds the encrypted package.
    for (const auto& e : cf.entries())
        if (e.type == 2 && (e.name == "encryptedpackage" || e.name == "encryptioninfo"))
            throw ReadError(kProtected);
    const DirEntry* wb = cf.find_stream("workbook");
    if (!wb) wb = cf.find_stream("book");
    if (!wb) not_workbook();
    check_biff_stream(cf.read_stream(*wb));
}

struct FreeXlHandle {
    const void* h = nullptr;
    ~FreeXlHandle() {
        if (h) freexl_close(h);
    }
};

// FreeXL loses a few hundred bytes when it gives up on some damaged files
// (and reports success without a handle), with nothing left for us to free.
// Sanitizer builds leave what it allocates while opening out of the leak
// report, so the tests report our leaks, not its.
struct FreeXlOpenScope {
#if defined(ORVA_XLS_LSAN)
    FreeXlOpenScope() {
        __lsan_disable();
    }
    ~FreeXlOpenScope() {
        __lsan_enable();
    }
#endif
};

// FreeXL writes dates as text: "2024-03-15", "2024-03-15 10:30:00" or
// "10:30:00" (optionally with a fraction of a second).
bool parse_digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

bool parse_clock(std::string_view s, Millis& ms) {
    int hh, mi, ss;
    if (s.size() < 8 || s[2] != ':' || s[5] != ':') return false;
    if (!parse_digits(s, 0, 2, hh) || !parse_digits(s, 3, 2, mi) || !parse_digits(s, 6, 2, ss)) return false;
    if (hh > 23 || mi > 59 || ss > 59) return false;
    int frac = 0;
    if (s.size() > 8) {
        if (s[8] != '.' || s.size() == 9 || s.size() > 12) return false;
        int scale = 100;
        for (std::size_t i = 9; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            frac += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    ms = ((hh * 60 + mi) * 60 + ss) * 1000LL + frac;
    return true;
}

bool parse_freexl_date(std::string_view s, Millis& ms) {
    int y, m, d;
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    if (!parse_digits(s, 0, 4, y) || !parse_digits(s, 5, 2, m) || !parse_digits(s, 8, 2, d)) return false;
    if (!is_valid_civil(y, m, d)) return false;
    Millis clock = 0;
    if (s.size() > 10 && (s[10] != ' ' || !parse_clock(s.substr(11), clock))) return false;
    ms = millis_from_civil(y, m, d) + clock;
    return true;
}

// The cells FreeXL decodes, sheet after sheet.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void begin_sheet(std::string_view name) = 0;
    virtual void number(std::uint32_t row, std::uint16_t col, double v) = 0;
    virtual void text(std::uint32_t row, std::uint16_t col, std::string_view s) = 0;
    virtual void datetime(std::uint32_t row, std::uint16_t col, Millis ms) = 0;
    virtual void time(std::uint32_t row, std::uint16_t col, Millis ms) = 0;
};

// Turns the cells into tables.
class TableSink final : public CellSink {
public:
    explicit TableSink(std::uint32_t header_row) : m_header_row(header_row) {}
    void begin_sheet(std::string_view name) override {
        finish_sheet();
        m_name = name;
        m_builder = std::make_unique<SheetBuilder>(m_header_row);
    }
    void number(std::uint32_t r, std::uint16_t c, double v) override { m_builder->set_number(r, c, v); }
    void text(std::uint32_t r, std::uint16_t c, std::string_view s) override { m_builder->set_text(r, c, s); }
    void datetime(std::uint32_t r, std::uint16_t c, Millis ms) override { m_builder->set_datetime(r, c, ms); }
    void time(std::uint32_t r, std::uint16_t c, Millis ms) override { m_builder->set_time(r, c, ms); }
    bool in_sheet() const { return m_builder != nullptr; }
    std::vector<SheetTable> finish() {
        finish_sheet();
        return std::move(m_out);
    }

private:
    void finish_sheet() {
        if (!m_builder) return;
        m_out.push_back({std::move(m_name), m_builder->finish()});
        m_builder.reset();
    }
    std::uint32_t m_header_row;
    std::string m_name;
    std::unique_ptr<SheetBuilder> m_builder;
    std::vector<SheetTable> m_out;
};

void decode_sheet(const void* h, unsigned short index, CellSink& sink) {
    if (freexl_select_active_worksheet(h, index) != FREEXL_OK) not_workbook();
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) not_workbook();
    // Already bounded by the structure walk; checked again in case FreeXL
    // read the size from somewhere else.
    if (rows > kMaxSheetRows || cols > kMaxSheetColumns ||
        static_cast<std::uint64_t>(rows) * cols > kMaxXlsCells)
        throw ReadError(kTooLarge);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) not_workbook();
            switch (v.type) {
                case FREEXL_CELL_INT:
                    sink.number(r, c, v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    sink.number(r, c, v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    if (v.value.text_value) sink.text(r, c, v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    const std::string_view text = v.value.text_value ? v.value.text_value : "";
                    Millis ms = 0;
                    if (v.type == FREEXL_CELL_TIME && parse_clock(text, ms))
                        sink.time(r, c, ms);
                    else if (v.type != FREEXL_CELL_TIME && parse_freexl_date(text, ms))
                        sink.datetime(r, c, ms);
                    else
                        sink.text(r, c, text);  // a value FreeXL could not turn into a date
                    break;
                }
                default:
                    break;  // FREEXL_CELL_NULL: nothing stored
            }
        }
    }
}

std::string sheet_name(const void* h, unsigned short index) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(h, index, &name) != FREEXL_OK || !name) not_workbook();
    return name;
}

// Opens the workbook with FreeXL and hands the chosen sheets' cells to the
// sink. Throws ReadError.
void decode_with_freexl(const std::string& path, const SheetChoice& sheet, CellSink& sink) {
    FreeXlHandle handle;
    int rc;
    {
        [[maybe_unused]] const FreeXlOpenScope scope;
        rc = freexl_open(path.c_str(), &handle.h);
    }
    if (rc == FREEXL_FILE_NOT_FOUND) throw ReadError("Impossibile aprire il file: " + path);
    if (rc == FREEXL_INSUFFICIENT_MEMORY) throw ReadError(kTooLarge);
    // FreeXL reports some damaged files as a success without a handle.
    if (rc != FREEXL_OK || !handle.h) not_workbook();

    unsigned int info = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw ReadError(kProtected);
    unsigned int count = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) not_workbook();
    if (count == 0) throw ReadError("La cartella di lavoro non contiene fogli");
    count = std::min<unsigned int>(count, 0xFFFF);

    switch (sheet.kind) {
        case SheetChoice::Kind::Index: {
            if (sheet.index >= count)
                throw ReadError("La cartella di lavoro non ha un foglio numero " +
                                std::to_string(sheet.index + 1) +
                                " (fogli presenti: " + std::to_string(count) + ")");
            const auto i = static_cast<unsigned short>(sheet.index);
            sink.begin_sheet(sheet_name(handle.h, i));
            decode_sheet(handle.h, i, sink);
            break;
        }
        case SheetChoice::Kind::Name: {
            for (unsigned int i = 0; i < count; ++i) {
                const auto idx = static_cast<unsigned short>(i);
                if (sheet_name(handle.h, idx) == sheet.name) {
                    sink.begin_sheet(sheet.name);
                    decode_sheet(handle.h, idx, sink);
                    return;
                }
            }
            throw ReadError("Foglio non trovato: " + sheet.name);
        }
        case SheetChoice::Kind::All:
            for (unsigned int i = 0; i < count; ++i) {
                const auto idx = static_cast<unsigned short>(i);
                sink.begin_sheet(sheet_name(handle.h, idx));
                decode_sheet(handle.h, idx, sink);
            }
            break;
    }
}

#if defined(ORVA_XLS_ISOLATED)

// ------------------------------------------------------------------ isolation
//
// FreeXL trusts the lengths and offsets inside the records it parses, and a
// damaged string table or format record makes it read or write out of
// bounds. It therefore decodes in a child process: a crash, a runaway
// allocation or an endless loop there ends that process, and the suite
// reports a damaged file instead of going down with it. The child sends
// the cells back through a pipe, one small message each.

constexpr int kChildSeconds = 120;  // a legitimate workbook decodes in far less
[[maybe_unused]] constexpr std::uint64_t kChildMemory = 3ull << 30;  // address space of the child
constexpr std::uint32_t kMaxMessageText = 1u << 20;

enum Tag : char {
    kSheet = 'S',
    kNumber = 'N',
    kText = 'T',
    kDate = 'D',
    kTime = 'H',
    kError = 'E',
    kDone = 'Z'
};

class PipeWriter final : public CellSink {
public:
    explicit PipeWriter(int fd) : m_fd(fd) {}
    void begin_sheet(std::string_view name) override {
        put(kSheet);
        put_text(name);
    }
    void number(std::uint32_t r, std::uint16_t c, double v) override {
        put(kNumber);
        put_cell(r, c);
        put_raw(&v, sizeof v);
    }
    void text(std::uint32_t r, std::uint16_t c, std::string_view s) override {
        put(kText);
        put_cell(r, c);
        put_text(s);
    }
    void datetime(std::uint32_t r, std::uint16_t c, Millis ms) override {
        put(kDate);
        put_cell(r, c);
        put_raw(&ms, sizeof ms);
    }
    void time(std::uint32_t r, std::uint16_t c, Millis ms) override {
        put(kTime);
        put_cell(r, c);
        put_raw(&ms, sizeof ms);
    }
    void error(std::string_view message) {
        put(kError);
        put_text(message);
    }
    void done() { put(kDone); }
    bool flush() {
        std::size_t off = 0;
        while (off < m_buf.size()) {
#if defined(_WIN32)
            const int n =
                ::_write(m_fd, m_buf.data() + off,
                         static_cast<unsigned>(std::min<std::size_t>(m_buf.size() - off, 1u << 30)));
#else
            const ssize_t n = ::write(m_fd, m_buf.data() + off, m_buf.size() - off);
#endif
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            off += static_cast<std::size_t>(n);
        }
        m_buf.clear();
        return true;
    }

private:
    void put(char tag) {
        put_raw(&tag, 1);
    }
    void put_cell(std::uint32_t r, std::uint16_t c) {
        put_raw(&r, sizeof r);
        put_raw(&c, sizeof c);
    }
    void put_text(std::string_view s) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), kMaxMessageText));
        put_raw(&n, sizeof n);
        put_raw(s.data(), n);
    }
    void put_raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const char*>(p);
        m_buf.insert(m_buf.end(), b, b + n);
        if (m_buf.size() >= (1u << 16) && !flush()) std::_Exit(3);  // the reader went away
    }
    int m_fd;
    std::vector<char> m_buf;
};

#if defined(ORVA_XLS_FORK)
[[noreturn]] void run_child(int fd, const std::string& path, const SheetChoice& sheet) {
    // Whatever FreeXL (or a sanitizer catching it) prints is of no use to
    // the user and must not land in the program's console.
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        ::close(devnull);
    }
#if !defined(ORVA_XLS_LSAN)
    // Sanitizers reserve far more address space than this; elsewhere it
    // turns a runaway allocation into a failed one.
    struct rlimit limit {
        kChildMemory, kChildMemory
    };
    setrlimit(RLIMIT_AS, &limit);
#endif
    PipeWriter out(fd);
    int status = 0;
    try {
        decode_with_freexl(path, sheet, out);
        out.done();
    } catch (const ReadError& e) {
        out.error(e.what());
    } catch (...) {
        out.error(kTooLarge);
    }
    if (!out.flush()) status = 3;
    ::close(fd);
    _exit(status);  // no destructors, no atexit handlers of the parent's program
}
#endif

// Reads the child's messages with a deadline.
class PipeReader {
public:
#if defined(ORVA_XLS_FORK)
    PipeReader(int fd, std::chrono::steady_clock::time_point deadline, common::ProgressState* progress)
        : m_fd(fd), m_deadline(deadline), m_progress(progress) {}
#else
    PipeReader(platform::ChildProcess& child, std::chrono::steady_clock::time_point deadline,
               common::ProgressState* progress)
        : m_child(child), m_deadline(deadline), m_progress(progress) {}
#endif

    // False at the end of the stream.
    bool read(void* dst, std::size_t n) {
        auto* out = static_cast<char*>(dst);
        while (n > 0) {
            if (m_pos == m_len && !fill()) return false;
            const std::size_t take = std::min(n, m_len - m_pos);
            std::memcpy(out, m_buf + m_pos, take);
            m_pos += take;
            out += take;
            n -= take;
        }
        return true;
    }
    bool timed_out() const {
        return m_timed_out;
    }

private:
    bool fill() {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                m_timed_out = true;
                return false;
            }
            // A cancel throws from here; the child is then killed by its guard.
            check_cancel(m_progress);
#if defined(ORVA_XLS_FORK)
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) continue;
            const ssize_t n = ::read(m_fd, m_buf, sizeof m_buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
#else
            const long n = m_child.read_output(m_buf, sizeof m_buf,
                                               static_cast<int>(std::min<long long>(left.count(), 100)));
            if (n < 0) continue;
            if (n == 0) return false;
#endif
            m_pos = 0;
            m_len = static_cast<std::size_t>(n);
            return true;
        }
    }
#if defined(ORVA_XLS_FORK)
    int m_fd;
#else
    platform::ChildProcess& m_child;
#endif
    std::chrono::steady_clock::time_point m_deadline;
    common::ProgressState* m_progress;
    char m_buf[1 << 16];
    std::size_t m_pos = 0, m_len = 0;
    bool m_timed_out = false;
};

#if defined(ORVA_XLS_FORK)
// Ends the child whatever happens to the parent's read.
class ChildProcess {
public:
    ChildProcess(pid_t pid, int fd) : m_pid(pid), m_fd(fd) {}
    ~ChildProcess() {
        if (m_fd >= 0) ::close(m_fd);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Waits for the child; true when it exited normally with status 0 (or
    // was reaped by someone else, as when the program ignores SIGCHLD).
    bool wait() {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(m_pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        m_pid = -1;
        if (r < 0) return errno == ECHILD;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid;
    int m_fd;
};
#else
// The helper program that decodes for the suite: beside the running program, or one folder up
// (the test programs of a build tree).
std::optional<std::filesystem::path> decoder_program() {
    const std::filesystem::path dir = platform::program_directory();
    if (dir.empty()) return std::nullopt;
    for (const auto& candidate : {dir / "orva-xls-decoder.exe", dir.parent_path() / "orva-xls-decoder.exe"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// The helper, ended with everything it started whatever happens to the parent's read.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::string& path, const SheetChoice& sheet)
        : m_process(spec(program, path, sheet)) {}
    // True when the helper exited with status 0.
    bool wait() {
        const auto status = m_process.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        return status && *status == 0;
    }
    platform::ChildProcess& process() { return m_process; }

private:
    static platform::ChildSpec spec(const std::filesystem::path& program, const std::string& path,
                                    const SheetChoice& sheet) {
        platform::ChildSpec s;
        const char* kind = sheet.kind == SheetChoice::Kind::All ? "all"
                           : sheet.kind == SheetChoice::Kind::Name ? "name"
                                                                   : "index";
        s.argv = {platform::path_to_utf8(program), path, kind, std::to_string(sheet.index), sheet.name};
        s.stream_output = true;
        return s;
    }
    platform::ChildProcess m_process;
};
#endif

std::vector<SheetTable> decode_isolated(const std::string& path, const SheetChoice& sheet,
                                        std::uint32_t header_row, common::ProgressState* progress) {
#if defined(ORVA_XLS_FORK)
    int fds[2];
    if (::pipe(fds) != 0) throw ReadError(kTooLarge);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw ReadError(kTooLarge);
    }
    if (pid == 0) {
        ::close(fds[0]);
        run_child(fds[1], path, sheet);
    }
    ::close(fds[1]);
    ChildProcess child(pid, fds[0]);
    PipeReader in(fds[0], std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds), progress);
#else
    const auto program = decoder_program();
    if (!program) {
        // An installation without the helper still reads, without the isolation.
        TableSink direct(header_row);
        decode_with_freexl(path, sheet, direct);
        return direct.finish();
    }
    std::optional<ChildProcess> started;
    try {
        started.emplace(*program, path, sheet);
    } catch (const std::runtime_error&) {
        throw ReadError(kTooLarge);
    }
    ChildProcess& child = *started;
    PipeReader in(child.process(), std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds),
                  progress);
#endif
    TableSink tables(header_row);

    // A message that cannot be whole means the child died mid-way.
    const auto broken = [&]() -> ReadError {
        if (in.timed_out()) return ReadError(kTooLarge);
        return ReadError(kNotWorkbook);
    };
    std::string text;
    const auto read_text = [&] {
        std::uint32_t n = 0;
        if (!in.read(&n, sizeof n) || n > kMaxMessageText) throw broken();
        text.resize(n);
        if (n && !in.read(text.data(), n)) throw broken();
    };
    std::uint32_t row = 0;
    std::uint16_t col = 0;
    const auto read_cell = [&] {
        if (!in.read(&row, sizeof row) || !in.read(&col, sizeof col)) throw broken();
        if (!tables.in_sheet() || row >= kMaxSheetRows || col >= kMaxSheetColumns)
            throw ReadError(kNotWorkbook);
    };
    for (;;) {
        char tag = 0;
        if (!in.read(&tag, 1)) throw broken();
        switch (tag) {
            case kSheet:
                read_text();
                tables.begin_sheet(text);
                break;
            case kNumber: {
                double v;
                read_cell();
                if (!in.read(&v, sizeof v)) throw broken();
                tables.number(row, col, v);
                break;
            }
            case kText:
                read_cell();
                read_text();
                tables.text(row, col, text);
                break;
            case kDate:
            case kTime: {
                Millis ms;
                read_cell();
                if (!in.read(&ms, sizeof ms)) throw broken();
                if (tag == kDate)
                    tables.datetime(row, col, ms);
                else
                    tables.time(row, col, ms);
                break;
            }
            case kError:
                read_text();
                child.wait();
                throw ReadError(text);
            case kDone:
                if (!child.wait()) throw ReadError(kNotWorkbook);
                return tables.finish();
            default:
                throw ReadError(kNotWorkbook);
        }
    }
}

#endif  // ORVA_XLS_ISOLATED

}  // namespace

#if defined(ORVA_XLS_ISOLATED) && !defined(ORVA_XLS_FORK)
int xls_decoder_main(int argc, char** argv) {
    if (argc != 5) return 2;
    platform::quiet_crashes();
    SheetChoice sheet;
    const std::string kind = argv[2];
    if (kind == "all")
        sheet = SheetChoice::all();
    else if (kind == "name")
        sheet = SheetChoice::by_name(argv[4]);
    else
        sheet = SheetChoice::by_index(static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)));
    ::_setmode(1, _O_BINARY);  // the messages are bytes, not text
    PipeWriter out(1);
    try {
        decode_with_freexl(argv[1], sheet, out);
        out.done();
    } catch (const ReadError& e) {
        out.error(e.what());
    } catch (...) {
        out.error(kTooLarge);
    }
    return out.flush() ? 0 : 3;
}
#endif

std::vector<SheetTable> read_xls_file(const std::string& path, const SheetChoice& sheet,
                                      std::uint32_t header_row, common::ProgressState* progress) {
    check_compound_file(path);
#if defined(ORVA_XLS_ISOLATED)
    return decode_isolated(path, sheet, header_row, progress);
#else
    check_cancel(progress);
    TableSink tables(header_row);
    decode_with_freexl(path, sheet, tables);
    return tables.finish();
#endif
}

}  // namespace orva::reading
