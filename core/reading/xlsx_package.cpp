/*
 * Opens a zip archive with libzip, maps part names to entry indexes, inflates one part at a time
 * and feeds the bytes to expat, whose callbacks pass on to a handler. A caller opens a Package,
 * finds an index, builds a PartStream on it and hands that to XmlReader::parse; the package must
 * outlive its streams. Inflated bytes are counted as they appear, in one counter per stream and
 * one shared by a package and its reopened twins. Errors raised inside expat callbacks are stored
 * and rethrown once expat has returned.
 */
#include "core/reading/xlsx_package.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/common/progress.h"
#include "core/reading/read_error.h"

namespace orva::reading::xlsx {

void throw_invalid(std::string_view detail) {
    std::string message(kNotAWorkbook);
    message += " (";
    message += detail;
    message += ")";
    throw ReadError(message);
}

namespace {

// Used both for the index keys and for lookups, so the two spellings meet: "\xl\workbook.xml" and
// "/xl/workbook.xml" both become "xl/workbook.xml".
std::string normalise_name(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    std::size_t start = 0;
    while (start < out.size() && out[start] == '/') ++start;
    return out.substr(start);
}

// Folds ASCII letters only and ignores the locale, so the bytes of non-ASCII UTF-8 characters pass
// through unchanged.
std::string fold_case(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The shift rounds down: 1 << 30 bytes print as "1024 MiB", and a limit under 1 MiB prints as "0
// MiB".
std::string mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

bool starts_like_zip(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    // The size test must come first, as it keeps a buffer shorter than four bytes from being read
    // past its end.
    return size >= 4 && p[0] == 'P' && p[1] == 'K' && p[2] == 3 && p[3] == 4;
}

// `looks_like_zip`: the data starts with a zip entry header, so an archive
// libzip cannot find the end of was cut short rather than never a zip.
[[noreturn]] void throw_open_error(int code, bool looks_like_zip) {
    // Each branch throws, which [[noreturn]] requires; a new case must throw too.
    switch (code) {
        case ZIP_ER_NOZIP:
            if (looks_like_zip) throw_invalid("archivio zip danneggiato o troncato");
            throw ReadError(std::string(kNotAWorkbook));
        case ZIP_ER_NOENT:
            throw ReadError("File non trovato");
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
            throw ReadError("Impossibile aprire il file");
        case ZIP_ER_MEMORY:
            throw ReadError("Memoria insufficiente per aprire la cartella di lavoro");
        case ZIP_ER_MULTIDISK:
            throw_invalid("archivio zip suddiviso in più parti");
        default:
            throw_invalid("archivio zip danneggiato o troncato");
    }
}

}  // namespace

// ---------------------------------------------------------------- package

Package::Package(zip* archive, const Limits& limits) : m_zip(archive), m_limits(limits) {}

Package::~Package() {
    // Discarding closes the archive without writing anything back. Bytes given to open_memory stay
    // with the caller.
    if (m_zip) zip_discard(m_zip);
}

std::unique_ptr<Package> Package::open_file(const std::string& path, const Limits& limits) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        // libzip's code alone does not tell a truncated zip from a file of another kind, so the
        // first four bytes are read again. If this second open fails too, `got` stays 0 and the
        // data counts as not a zip.
        unsigned char head[4] = {};
        std::size_t got = 0;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            got = std::fread(head, 1, sizeof head, f);
            std::fclose(f);
        }
        throw_open_error(error, starts_like_zip(head, got));
    }
    // From here the unique_ptr owns the archive, so a refusal thrown by index_entries still closes
    // it.
    std::unique_ptr<Package> package(new Package(archive, limits));
    package->m_path = path;
    package->index_entries();
    return package;
}

std::unique_ptr<Package> Package::open_memory(const void* data, std::size_t size, const Limits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free `data`: it reads the caller's buffer in place.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw ReadError("Memoria insufficiente per aprire la cartella di lavoro");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        const int code = zip_error_code_zip(&error);
        // A successful open takes over the source, while a failed one leaves it with us; it is
        // freed on this path only. The code is copied out first because the error object is
        // finished before the throw.
        zip_source_free(source);
        zip_error_fini(&error);
        throw_open_error(code, starts_like_zip(data, size));
    }
    zip_error_fini(&error);
    std::unique_ptr<Package> package(new Package(archive, limits));
    package->m_data = data;
    package->m_size = size;
    package->index_entries();
    return package;
}

std::unique_ptr<Package> Package::reopen() const {
    // The twin goes through the full opening and indexing again, entry limit included. It starts
    // with no progress or cancel target; those have to be set on it separately.
    std::unique_ptr<Package> twin =
        m_data ? open_memory(m_data, m_size, m_limits) : open_file(m_path, m_limits);
    // Replaces the twin's own counter with the shared one. This has to happen before the twin
    // reads anything, or those bytes would escape the common limit.
    twin->m_total_inflated = m_total_inflated;
    return twin;
}

bool Package::same_entry(const Package& other, std::uint64_t index) const {
    zip_stat_t a, b;
    zip_stat_init(&a);
    zip_stat_init(&b);
    if (zip_stat_index(m_zip, index, 0, &a) != 0 || zip_stat_index(other.m_zip, index, 0, &b) != 0)
        return false;
    // `valid` is compared as well, so a field known in one handle and absent in the other counts
    // as a difference.
    return a.valid == b.valid && a.size == b.size && a.comp_size == b.comp_size && a.crc == b.crc &&
           a.comp_method == b.comp_method && a.name && b.name && std::string_view(a.name) == b.name;
}

void Package::index_entries() {
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0) throw_invalid("archivio zip danneggiato");
    // Checked before the loop, so an oversized archive is refused before any name is stored.
    if (static_cast<std::uint64_t>(count) > m_limits.max_entries)
        throw_invalid("l'archivio contiene troppe voci: " + std::to_string(count) + ", al massimo " +
                      std::to_string(m_limits.max_entries));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(m_zip, i, ZIP_FL_ENC_GUESS);
        // An entry without a readable name cannot be found by name, but the others keep their
        // libzip index.
        if (!raw) continue;
        std::string name = normalise_name(raw);
        // An encrypted workbook is a compound file holding these two streams;
        // a zip carrying them is such a package repacked.
        if (name == "EncryptedPackage" || name == "EncryptionInfo") throw ReadError(std::string(kProtected));
        // emplace keeps the first entry of a name, so duplicates resolve to the lowest index. The
        // same holds for names differing only in case in the folded map: with "A.xml" at 3 and
        // "a.xml" at 7, a lookup of "A.XML" gives 3.
        m_exact.emplace(name, i);
        m_folded.emplace(fold_case(std::move(name)), i);
    }
}

std::optional<std::uint64_t> Package::find(std::string_view part) const {
    std::string name = normalise_name(part);
    // The exact map goes first so that two parts differing only in case remain separately
    // reachable.
    if (auto it = m_exact.find(name); it != m_exact.end()) return it->second;
    if (auto it = m_folded.find(fold_case(std::move(name))); it != m_folded.end()) return it->second;
    return std::nullopt;
}

// ---------------------------------------------------------------- part stream

PartStream::PartStream(Package& package, std::uint64_t index) : m_package(package) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(package.m_zip, index, 0, &st) != 0) throw_invalid("voce dell'archivio illeggibile");
    m_name = st.name ? normalise_name(st.name) : std::string("?");
    // Tested before opening, so an encrypted entry gets the password message rather than a generic
    // one.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw ReadError(std::string(kProtected));
    // When the size is unknown this stays 0 and the ratio checks divide by 1, so the inflated byte
    // count itself is then held against max_ratio.
    if (st.valid & ZIP_STAT_COMP_SIZE) m_compressed = st.comp_size;
    const Limits& limits = package.m_limits;
    // Declared sizes can lie, so the checks that matter run while inflating;
    // this one only refuses an honest bomb before any work.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.ratio_check_from &&
        st.size / std::max<std::uint64_t>(m_compressed, 1) > limits.max_ratio)
        throw_invalid("la parte '" + m_name + "' si espande oltre il rapporto di compressione ammesso");
    // Opened last because a destructor does not run when its constructor throws: a check placed
    // after a successful open would leak the handle when it refuses.
    m_file = zip_fopen_index(package.m_zip, index, 0);
    if (!m_file) {
        const int code = zip_error_code_zip(zip_get_error(package.m_zip));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw ReadError(std::string(kProtected));
        if (code == ZIP_ER_COMPNOTSUPP)
            throw_invalid("metodo di compressione non supportato in '" + m_name + "'");
        // Running out of memory says nothing about the file, so it is not reported as an invalid
        // workbook.
        if (code == ZIP_ER_MEMORY) throw std::bad_alloc();
        throw_invalid("parte '" + m_name + "' illeggibile");
    }
}

PartStream::~PartStream() {
    if (m_file) zip_fclose(m_file);
}

std::uint64_t Package::declared_size(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
    return st.size;
}

std::size_t PartStream::read(void* buf, std::size_t n) {
    // Cancellation is looked at once per call, so a cancelled read stops at the next chunk.
    check_cancel(m_package.m_cancel);
    const zip_int64_t got = zip_fread(m_file, buf, n);
    if (got < 0) throw_invalid("dati compressi danneggiati nella parte '" + m_name + "'");
    const auto g = static_cast<std::uint64_t>(got);
    m_inflated += g;
    // fetch_add returns the value before the addition; adding g gives the total including this
    // chunk, even when another thread is counting at the same time.
    const std::uint64_t total = m_package.m_total_inflated->fetch_add(g) + g;
    const Limits& limits = m_package.m_limits;
    // The chunk is already in `buf` here, so a reader can pass the limit by at most one chunk
    // before it stops.
    if (total > limits.max_total_inflated)
        throw_invalid("il contenuto decompresso supera il limite di " + mebibytes(limits.max_total_inflated));
    // Integer division: with the default limits, 20 MiB out of 20 KiB gives 1024 and is refused,
    // while a part up to 10 MiB is not tested at all.
    if (m_inflated > limits.ratio_check_from &&
        m_inflated / std::max<std::uint64_t>(m_compressed, 1) > limits.max_ratio)
        throw_invalid("la parte '" + m_name + "' si espande oltre il rapporto di compressione ammesso");
    report_progress(m_package.m_progress, g);
    return static_cast<std::size_t>(g);
}

// ---------------------------------------------------------------- XML

namespace {
// Large enough that expat's per-buffer overhead vanishes, small enough to
// stay in cache-friendly territory; also the most a part holds in flight.
constexpr int kXmlChunk = 256 * 1024;
}  // namespace

XmlReader::XmlReader(const Limits& limits) : m_limits(limits) {}

XmlReader::~XmlReader() {
    if (m_parser) XML_ParserFree(m_parser);
}

// Keeps the first error and ignores later ones. Expat may still deliver a few callbacks after
// being stopped, which is why the element and text callbacks return at once when m_failed is set.
void XmlReader::fail(std::exception_ptr e) {
    if (m_failed) return;
    m_failed = true;
    m_error = std::move(e);
    XML_StopParser(m_parser, XML_FALSE);
}

void XmlReader::fail(std::string message) {
    fail(std::make_exception_ptr(ReadError(std::move(message))));
}

void XmlReader::on_start(void* self, const char* name, const char** atts) {
    auto* r = static_cast<XmlReader*>(self);
    if (r->m_failed) return;
    // Counted before the test, so with a limit of 256 the 257th nested element is refused. The
    // depth is not restored on failure; parse() resets it.
    if (++r->m_depth > r->m_limits.max_depth) {
        r->fail(std::string(kNotAWorkbook) + " (annidamento XML oltre " +
                std::to_string(r->m_limits.max_depth) + " livelli)");
        return;
    }
    // Expat is C code and an exception must not unwind through its frames, so it is caught here
    // and carried in m_error.
    try {
        r->m_handler->start(local_name(name), atts);
    } catch (...) {
        r->fail(std::current_exception());
    }
}

void XmlReader::on_end(void* self, const char* name) {
    auto* r = static_cast<XmlReader*>(self);
    if (r->m_failed) return;
    --r->m_depth;
    try {
        r->m_handler->end(local_name(name));
    } catch (...) {
        r->fail(std::current_exception());
    }
}

void XmlReader::on_text(void* self, const char* s, int len) {
    auto* r = static_cast<XmlReader*>(self);
    if (r->m_failed) return;
    try {
        // Expat may split one run of text over several calls and does not end `s` with a zero, so
        // handlers have to append `len` bytes each time.
        r->m_handler->text(s, len);
    } catch (...) {
        r->fail(std::current_exception());
    }
}

// No part of a workbook has a DTD; one is either a mistake or an attempt at
// entity expansion, so it is refused before any declaration is read.
void XmlReader::on_doctype(void* self, const char*, const char*, const char*, int) {
    static_cast<XmlReader*>(self)->fail(std::string(kNotAWorkbook) + " (DTD non ammessa nel file)");
}

void XmlReader::on_entity(void* self, const char*, int, const char*, int, const char*, const char*,
                          const char*, const char*) {
    // Entity declarations occur only inside a DTD, so on_doctype has normally failed the parse
    // already and its message is the one kept.
    static_cast<XmlReader*>(self)->fail(std::string(kNotAWorkbook) + " (entità XML non ammesse nel file)");
}

void XmlReader::set_collecting(bool on) {
    if (on == m_collecting) return;
    m_collecting = on;
    // With no handler installed expat makes no text calls at all. The setting belongs to the
    // current parser, so it is meant to be changed from within a handler during parse().
    XML_SetCharacterDataHandler(m_parser, on ? &XmlReader::on_text : nullptr);
}

void XmlReader::parse(PartStream& part, XmlHandler& handler) {
    // Each part gets a new parser, so nothing carries over from the last one, even if that parse
    // ended in an exception.
    if (m_parser) XML_ParserFree(m_parser);
    m_parser = XML_ParserCreate(nullptr);
    if (!m_parser) throw std::bad_alloc();
    m_handler = &handler;
    m_depth = 0;
    m_failed = false;
    m_collecting = false;
    m_error = nullptr;
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &XmlReader::on_start, &XmlReader::on_end);
    XML_SetStartDoctypeDeclHandler(m_parser, &XmlReader::on_doctype);
    XML_SetEntityDeclHandler(m_parser, &XmlReader::on_entity);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);

    for (;;) {
        // The part inflates straight into expat's own buffer, which saves a copy.
        void* buf = XML_GetBuffer(m_parser, kXmlChunk);
        if (!buf) throw std::bad_alloc();
        const std::size_t n = part.read(buf, kXmlChunk);
        const bool last = n == 0;
        // The end of the part is passed on as an empty final buffer, which is when expat reports
        // elements left open. An empty part reaches this on the first pass and fails as having no
        // root element.
        const XML_Status status = XML_ParseBuffer(m_parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        // Must precede the status test: stopping the parser also yields an error status, and the
        // stored reason would be lost behind a message about malformed XML.
        if (m_failed) std::rethrow_exception(m_error);
        if (status != XML_STATUS_OK) {
            const auto line = XML_GetCurrentLineNumber(m_parser);
            const auto column = XML_GetCurrentColumnNumber(m_parser);
            // Expat counts lines from 1 but columns from 0, hence the + 1.
            throw_invalid("XML non valido nella parte '" + part.name() + "', riga " + std::to_string(line) +
                          ", colonna " + std::to_string(column + 1));
        }
        if (last) break;
    }
}

// ---------------------------------------------------------------- part names

std::string part_folder(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// An empty part name gives "_rels/.rels", the relationships of the package itself, which
// find_workbook_part asks for this way.
std::string rels_part_for(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    std::string out(folder);
    out += "_rels/";
    out += file;
    out += ".rels";
    return out;
}

std::string resolve_target(std::string_view source_folder, std::string_view target) {
    std::string t(target);
    std::replace(t.begin(), t.end(), '\\', '/');
    // The folder is joined as it stands, so it must be empty or end in "/", as part_folder returns
    // it.
    const std::string path = (!t.empty() && t[0] == '/') ? t : std::string(source_folder) + t;
    // The segments are views into `path`, which must stay unchanged until they are joined.
    std::vector<std::string_view> segments;
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            // A ".." at the root is dropped, so a target cannot climb above the package: "xl/"
            // with "../../a.xml" gives "a.xml".
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    // The joined name has no leading "/", matching the index keys: "xl/" with
    // "worksheets/./sheet1.xml" gives "xl/worksheets/sheet1.xml". It is empty when no segment is
    // left, which list_sheets treats as a missing part.
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    return out;
}

}  // namespace orva::reading::xlsx
