#pragma once
// The container side of the .xlsx reader: the zip archive (libzip) with the
// limits that keep a hostile file from exhausting memory or time, and a
// streaming XML parser (expat) that refuses DTDs and deep nesting.
//
// Everything here throws ReadError with an Italian message; nothing is
// allocated from a size the file declares.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct zip;
struct zip_file;
struct XML_ParserStruct;

namespace orva::common {
class ProgressState;
}

namespace orva::reading::xlsx {

// Caps on what one read may inflate and parse. The defaults suit every real
// workbook; tests lower them to reach each refusal with a small fixture.
struct Limits {
    std::uint64_t max_total_inflated = 1ull << 30;  // bytes, over every part read
    std::uint64_t ratio_check_from = 10ull << 20;   // entries inflating beyond this many bytes...
    std::uint64_t max_ratio = 1000;                 // ...may not exceed this inflate ratio
    std::uint64_t max_entries = 10'000;             // entries in the archive
    int max_depth = 256;                            // XML element nesting
};

// The message every refusal of a broken container starts with.
inline constexpr std::string_view kNotAWorkbook = "Il file non è una cartella di lavoro Excel valida";
inline constexpr std::string_view kProtected = "La cartella di lavoro è protetta da password";

// "Il file non è una cartella di lavoro Excel valida (detail)".
[[noreturn]] void throw_invalid(std::string_view detail);

class Package;

// One part being inflated. Reads stop with ReadError once a limit is passed.
class PartStream {
public:
    PartStream(Package& package, std::uint64_t index);
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // Fills up to `n` bytes; returns 0 at the end of the part.
    std::size_t read(void* buf, std::size_t n);
    const std::string& name() const { return m_name; }

private:
    Package& m_package;
    zip_file* m_file = nullptr;
    std::string m_name;
    std::uint64_t m_compressed = 0;
    std::uint64_t m_inflated = 0;
};

class Package {
public:
    // Opens a workbook file, or a copy-free view of bytes in memory (which
    // must outlive the package). Throws ReadError when it is not a readable
    // zip, has too many entries or is an encrypted (protected) package.
    static std::unique_ptr<Package> open_file(const std::string& path, const Limits& limits);
    static std::unique_ptr<Package> open_memory(const void* data, std::size_t size, const Limits& limits);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Index of a part by name ("xl/workbook.xml"). Names are compared with
    // "\" read as "/" and without a leading "/"; when no name matches
    // exactly, letter case is ignored (some writers disagree on it).
    std::optional<std::uint64_t> find(std::string_view part) const;
    bool has(std::string_view part) const { return find(part).has_value(); }

    const Limits& limits() const { return m_limits; }

    // Bytes the part declares it inflates to; only for showing progress
    // (nothing is sized from it). 0 when the archive does not say.
    std::uint64_t declared_size(std::uint64_t index) const;

    // Where the parts read from now on report the bytes they inflate, and
    // where a cancelled read stops (PartStream::read throws Cancelled).
    void set_progress(common::ProgressState* progress) {
        m_progress = progress;
        m_cancel = progress;
    }
    // Only the cancel side: parts read on a helper thread stop on a cancel
    // but leave the reporting to the thread that owns the progress.
    void set_cancel_only(const common::ProgressState* progress) {
        m_progress = nullptr;
        m_cancel = progress;
    }

    // A second, independent handle on the same archive, so that another
    // thread can inflate a part at the same time (an archive handle is not
    // shared between threads). Its reads count against the same total
    // limit. Throws ReadError when the archive no longer opens alike.
    std::unique_ptr<Package> reopen() const;

    // Bytes inflated so far over every part (and every reopened handle).
    std::uint64_t total_inflated() const { return m_total_inflated->load(); }
    void set_total_inflated(std::uint64_t n) { m_total_inflated->store(n); }

    // Whether the entry at `index` has the same name, sizes and checksum in
    // both handles.
    bool same_entry(const Package& other, std::uint64_t index) const;

private:
    friend class PartStream;
    Package(zip* archive, const Limits& limits);
    void index_entries();

    zip* m_zip = nullptr;
    Limits m_limits;
    std::shared_ptr<std::atomic<std::uint64_t>> m_total_inflated =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    common::ProgressState* m_progress = nullptr;
    const common::ProgressState* m_cancel = nullptr;
    // Where the archive came from, for reopen().
    std::string m_path;
    const void* m_data = nullptr;
    std::size_t m_size = 0;
    std::unordered_map<std::string, std::uint64_t> m_exact;
    std::unordered_map<std::string, std::uint64_t> m_folded;
};

// Receives the events of one XML part. Element names come without their
// namespace prefix ("x:row" arrives as "row"): writers use whatever prefixes
// they like and the parts are told apart by their names alone.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(const char* name, const char** atts) = 0;
    virtual void end(const char* name) = 0;
    // Character data, delivered only while collecting() is true.
    virtual void text(const char* s, int len) = 0;
};

// Streams one part through expat into a handler. A DTD, nesting deeper than
// the limit, or malformed XML throws ReadError naming the part. Exceptions
// thrown by the handler are carried across expat and rethrown here.
class XmlReader {
public:
    explicit XmlReader(const Limits& limits);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    void parse(PartStream& part, XmlHandler& handler);

    // Turns character data on or off (handlers call it around the elements
    // whose text they want; off by default, so whitespace costs nothing).
    void set_collecting(bool on);

private:
    static void on_start(void* self, const char* name, const char** atts);
    static void on_end(void* self, const char* name);
    static void on_text(void* self, const char* s, int len);
    static void on_doctype(void* self, const char*, const char*, const char*, int);
    static void on_entity(void* self, const char*, int, const char*, int, const char*, const char*,
                          const char*, const char*);
    void fail(std::exception_ptr e);
    void fail(std::string message);

    Limits m_limits;
    XML_ParserStruct* m_parser = nullptr;
    XmlHandler* m_handler = nullptr;
    int m_depth = 0;
    bool m_failed = false;
    bool m_collecting = false;
    std::exception_ptr m_error;
};

// The local part of a (possibly prefixed) XML name: "x:c" gives "c".
inline const char* local_name(const char* name) {
    const char* local = name;
    for (const char* p = name; *p; ++p)
        if (*p == ':') local = p + 1;
    return local;
}

// The value of the attribute with this local name, or nullptr.
inline const char* attribute(const char** atts, std::string_view local) {
    for (; atts[0]; atts += 2)
        if (local == local_name(atts[0])) return atts[1];
    return nullptr;
}

// Part names: the folder of a part ("xl/" for "xl/workbook.xml"), the
// relationships part that belongs to it ("xl/_rels/workbook.xml.rels"), and
// a relationship target resolved against the folder of its source (absolute
// targets start at the package root; "." and ".." are folded).
std::string part_folder(std::string_view part);
std::string rels_part_for(std::string_view part);
std::string resolve_target(std::string_view source_folder, std::string_view target);

}  // namespace orva::reading::xlsx
