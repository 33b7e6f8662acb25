// The .xlsx / .xlsm reader: finds the workbook part through the package
// relationships, lists the sheets in workbook order and reads the number
// formats, then reads the shared strings and the chosen sheets, by default
// with the fast scanner (xlsx_fast.h). Where that one declines, or when the
// tuning asks for it, they are read here, over expat: each sheet streamed
// into a SheetBuilder. This reference path is also what the fast one is
// checked against (tests, differential fuzzing).
//
// In the reference sheet pass, element names are told apart by their first
// letters, references are parsed by hand, the text of a value goes into one
// reused buffer, and each shared string is interned into the table's pool
// once per sheet.

#include "core/reading/xlsx_reader.h"

#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/common/progress.h"
#include "core/reading/format_readers.h"
#include "core/reading/sheet_builder.h"
#include "core/reading/xlsx_cell_rules.h"
#include "core/reading/xlsx_fast.h"
#include "core/reading/xlsx_format.h"
#include "core/reading/xlsx_scan.h"

namespace orva::reading {
namespace xlsx {
namespace {

std::uint32_t index_or_zero(const char* s) {
    std::uint32_t v = 0;
    return s && parse_index(s, v) ? v : 0;
}

bool is_true(const char* v) {
    return v && (iequals(v, "1") || iequals(v, "true"));
}

// The last segment of a relationship type: ".../relationships/worksheet"
// gives "worksheet" in both the transitional and the strict namespaces.
std::string_view type_suffix(std::string_view type) {
    const auto slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// ---------------------------------------------------------------- relationships

struct Relationship {
    std::string id;
    std::string type;    // the last segment ("worksheet", "sharedStrings", ...)
    std::string target;  // resolved part name
};

class RelsHandler : public XmlHandler {
public:
    RelsHandler(std::string folder, std::vector<Relationship>& out)
        : m_folder(std::move(folder)), m_out(out) {}
    void start(const char* name, const char** atts) override {
        if (std::string_view(name) != "Relationship") return;
        const char* mode = attribute(atts, "TargetMode");
        if (mode && iequals(mode, "External")) return;
        const char* id = attribute(atts, "Id");
        const char* type = attribute(atts, "Type");
        const char* target = attribute(atts, "Target");
        if (!id || !type || !target) return;
        m_out.push_back({id, std::string(type_suffix(type)), resolve_target(m_folder, target)});
    }
    void end(const char*) override {}
    void text(const char*, int) override {}

private:
    std::string m_folder;
    std::vector<Relationship>& m_out;
};

// The relationships of `part`; none when its .rels part is missing.
std::vector<Relationship> read_rels(Package& package, XmlReader& xml, std::string_view part,
                                    const std::string& folder_of_targets) {
    std::vector<Relationship> rels;
    const auto index = package.find(rels_part_for(part));
    if (!index) return rels;
    PartStream stream(package, *index);
    RelsHandler handler(folder_of_targets, rels);
    xml.parse(stream, handler);
    return rels;
}

const Relationship* find_rel_by_type(const std::vector<Relationship>& rels, std::string_view suffix) {
    for (const auto& r : rels)
        if (iequals(r.type, suffix)) return &r;
    return nullptr;
}

// ---------------------------------------------------------------- workbook

// Far above any workbook a person keeps, far below what a crafted one can
// declare in a few KiB.
constexpr std::size_t kMaxWorkbookSheets = 1000;

struct SheetEntry {
    std::string name;
    std::string rel_id;
};

struct WorkbookInfo {
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
};

// Extension lists repeat element names of the main schema under other
// namespaces (x14:workbookPr); their content never matters to the reader.
class WorkbookHandler : public XmlHandler {
public:
    explicit WorkbookHandler(WorkbookInfo& out) : m_out(out) {}
    void start(const char* name, const char** atts) override {
        const std::string_view n(name);
        if (m_skip) {
            ++m_skip;
            return;
        }
        if (n == "extLst") {
            m_skip = 1;
        } else if (n == "sheet") {
            // Each entry becomes a table even when many share one part.
            if (m_out.sheets.size() >= kMaxWorkbookSheets)
                throw ReadError("La cartella di lavoro dichiara più di " +
                                std::to_string(kMaxWorkbookSheets) + " fogli: troppi per essere letta");
            const char* sheet_name = attribute(atts, "name");
            const char* id = attribute(atts, "id");
            m_out.sheets.push_back({sheet_name ? sheet_name : "", id ? id : ""});
        } else if (n == "workbookPr") {
            m_out.date1904 = is_true(attribute(atts, "date1904"));
        }
    }
    void end(const char*) override {
        if (m_skip) --m_skip;
    }
    void text(const char*, int) override {}

private:
    WorkbookInfo& m_out;
    int m_skip = 0;
};

// The workbook part: the package's officeDocument relationship, or the
// usual names when a writer left the package relationships out.
std::string find_workbook_part(Package& package, XmlReader& xml) {
    const auto rels = read_rels(package, xml, "", "");
    for (const auto& r : rels) {
        if (!iequals(r.type, "officeDocument")) continue;
        if (r.target.size() >= 4 && iequals(std::string_view(r.target).substr(r.target.size() - 4), ".bin"))
            throw_invalid("il formato binario .xlsb non è supportato");
        if (package.has(r.target)) return r.target;
    }
    for (const char* guess : {"xl/workbook.xml", "workbook.xml"})
        if (package.has(guess)) return guess;
    throw ReadError(std::string(kNotAWorkbook));
}

// ---------------------------------------------------------------- styles

// Per cell style (cellXfs index), what its number format makes of numbers.
class StylesHandler : public XmlHandler {
public:
    void start(const char* name, const char** atts) override {
        const std::string_view n(name);
        if (m_skip) {
            ++m_skip;
            return;
        }
        if (n == "extLst") {
            m_skip = 1;
        } else if (n == "numFmt") {
            const char* code = attribute(atts, "formatCode");
            m_custom[index_or_zero(attribute(atts, "numFmtId"))] =
                code ? format_code_kind(code) : NumberKind::Plain;
        } else if (n == "cellXfs") {
            m_in_cell_xfs = true;
        } else if (n == "xf" && m_in_cell_xfs) {
            m_xf_formats.push_back(index_or_zero(attribute(atts, "numFmtId")));
        }
    }
    void end(const char* name) override {
        if (m_skip) {
            --m_skip;
            return;
        }
        if (std::string_view(name) == "cellXfs") m_in_cell_xfs = false;
    }
    void text(const char*, int) override {}

    std::vector<NumberKind> kinds() const {
        std::vector<NumberKind> out;
        out.reserve(m_xf_formats.size());
        for (auto id : m_xf_formats) {
            // A writer may redefine a built-in id; its own code then decides.
            const auto it = m_custom.find(id);
            out.push_back(it != m_custom.end() ? it->second : builtin_format_kind(id));
        }
        return out;
    }

private:
    std::unordered_map<std::uint32_t, NumberKind> m_custom;
    std::vector<std::uint32_t> m_xf_formats;
    bool m_in_cell_xfs = false;
    int m_skip = 0;
};

// ---------------------------------------------------------------- shared strings

// Every shared string back to back in one buffer: no allocation per string,
// four bytes of bookkeeping each (an empty <si/> takes six bytes of XML).
class SharedStrings {
public:
    std::size_t size() const { return m_ends.size(); }
    std::string_view get(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_blob).substr(begin, m_ends[i] - begin);
    }
    void push(std::string_view raw) {
        if (may_hold_escape(raw))
            append_unescaped(raw, m_blob);
        else
            m_blob.append(raw);
        // Unescaping never lengthens a text, and no part inflates past the
        // total limit, far below 4 GiB; refuse rather than wrap regardless.
        if (m_blob.size() > 0xFFFFFFFFull) throw_invalid("tabella dei testi condivisi troppo grande");
        m_ends.push_back(static_cast<std::uint32_t>(m_blob.size()));
    }

private:
    std::string m_blob;
    std::vector<std::uint32_t> m_ends;
};

// <si> holds either one <t> or rich-text runs <r><t>; the runs are joined.
// Phonetic runs (<rPh>) are reading aids for East Asian text, not content.
class SharedStringsHandler : public XmlHandler {
public:
    SharedStringsHandler(XmlReader& xml, SharedStrings& out) : m_xml(xml), m_out(out) {}
    void start(const char* name, const char** /*atts*/) override {
        const std::string_view n(name);
        if (n == "si") {
            m_in_si = true;
            m_phonetic = 0;
            m_buf.clear();
        } else if (n == "rPh") {
            ++m_phonetic;
        } else if (n == "t" && m_in_si && m_phonetic == 0) {
            m_xml.set_collecting(true);
        }
    }
    void end(const char* name) override {
        const std::string_view n(name);
        if (n == "t") {
            m_xml.set_collecting(false);
        } else if (n == "rPh") {
            if (m_phonetic) --m_phonetic;
        } else if (n == "si" && m_in_si) {
            m_out.push(m_buf);
            m_in_si = false;
        }
    }
    void text(const char* s, int len) override { m_buf.append(s, static_cast<std::size_t>(len)); }

private:
    XmlReader& m_xml;
    SharedStrings& m_out;
    std::string m_buf;
    bool m_in_si = false;
    int m_phonetic = 0;
};

// ---------------------------------------------------------------- sheet

class SheetHandler : public XmlHandler {
public:
    SheetHandler(XmlReader& xml, SheetBuilder& builder, const SharedStrings& strings,
                 const std::vector<NumberKind>& styles, bool date1904, const std::string& sheet_name,
                 const SheetLimits& limits)
        : m_xml(xml),
          m_builder(builder),
          m_strings(strings),
          m_styles(styles),
          m_date1904(date1904),
          m_sheet_name(sheet_name),
          m_limits(limits),
          m_interned(strings.size()) {
        m_value.reserve(64);
        m_inline.reserve(64);
    }

    void start(const char* name, const char** atts) override {
        if (!m_in_sheet_data) {
            if (std::string_view(name) == "sheetData") m_in_sheet_data = true;
            return;
        }
        switch (name[0]) {
            case 'c':
                if (name[1] == 0) start_cell(atts);
                return;
            case 'v':
                if (name[1] == 0 && m_in_cell && !m_in_inline) {
                    m_value.clear();
                    m_has_value = true;
                    m_collect = Collect::Value;
                    m_xml.set_collecting(true);
                }
                return;
            case 'r':
                if (name[1] == 'o' && name[2] == 'w' && name[3] == 0)
                    start_row(atts);
                else if (name[1] == 'P' && name[2] == 'h' && name[3] == 0)
                    ++m_phonetic;
                return;
            case 'i':
                if (name[1] == 's' && name[2] == 0 && m_in_cell) {
                    m_in_inline = true;
                    m_has_inline = true;
                }
                return;
            case 't':
                if (name[1] == 0 && m_in_inline && m_phonetic == 0) {
                    m_collect = Collect::Inline;
                    m_xml.set_collecting(true);
                }
                return;
            default:
                return;
        }
    }

    void end(const char* name) override {
        if (!m_in_sheet_data) return;
        switch (name[0]) {
            case 'c':
                if (name[1] == 0 && m_in_cell) finish_cell();
                return;
            case 'v':
            case 't':
                if (name[1] == 0) stop_collecting();
                return;
            case 'r':
                if (name[1] == 'P' && name[2] == 'h' && name[3] == 0 && m_phonetic) --m_phonetic;
                return;
            case 'i':
                if (name[1] == 's' && name[2] == 0) m_in_inline = false;
                return;
            case 's':
                if (std::string_view(name) == "sheetData") m_in_sheet_data = false;
                return;
            default:
                return;
        }
    }

    void text(const char* s, int len) override {
        (m_collect == Collect::Inline ? m_inline : m_value).append(s, static_cast<std::size_t>(len));
    }

private:
    enum class Collect : std::uint8_t { None, Value, Inline };

    void stop_collecting() {
        m_collect = Collect::None;
        m_xml.set_collecting(false);
    }

    // `what`: "la cella 'XFE1'", "la riga 1048577", ...
    [[noreturn]] void out_of_range(const std::string& what) const {
        throw_invalid(what + " del foglio " + quoted(m_sheet_name) + " è oltre il limite XFD1048576");
    }

    void start_row(const char** atts) {
        const char* r = attribute(atts, "r");
        std::uint32_t n = 0;
        if (r && parse_index(r, n) && n >= 1) {
            if (n > kMaxSheetRows) out_of_range("la riga " + std::string(r));
            m_row = n - 1;
        } else {
            m_row = m_any_row ? m_row + 1 : 0;
        }
        if (m_row >= kMaxSheetRows) out_of_range("la riga " + std::to_string(std::uint64_t{m_row} + 1));
        m_any_row = true;
        m_next_col = 0;
    }

    void start_cell(const char** atts) {
        const char* ref = nullptr;
        const char* type = nullptr;
        const char* style = nullptr;
        for (; atts[0]; atts += 2) {
            const char* a = local_name(atts[0]);
            if (a[1] != 0) continue;
            if (a[0] == 'r')
                ref = atts[1];
            else if (a[0] == 't')
                type = atts[1];
            else if (a[0] == 's')
                style = atts[1];
        }
        if (ref && ref[0]) {
            bool too_far = false;
            if (!parse_cell_ref(ref, m_col, m_cell_row, too_far)) {
                if (too_far) out_of_range("la cella " + quoted(ref));
                throw_invalid("riferimento di cella non valido " + quoted(ref) + " nel foglio " +
                              quoted(m_sheet_name));
            }
        } else {
            // No reference: the cell follows the previous one in its row.
            if (m_next_col >= kMaxSheetColumns)
                out_of_range("una cella dopo la colonna XFD nella riga " +
                             std::to_string(std::uint64_t{m_row} + 1));
            m_col = m_next_col;
            m_cell_row = m_any_row ? m_row : 0;
        }
        m_next_col = m_col + 1;
        m_kind = cell_kind(type ? std::string_view(type) : std::string_view());
        m_style = style ? index_or_zero(style) : 0;
        m_in_cell = true;
        m_has_value = false;
        m_has_inline = false;
        m_in_inline = false;
        m_inline.clear();
    }

    // Before placing a value: refuse a table whose rectangle would dwarf
    // the cells it holds.
    void grow(std::uint32_t row, std::uint32_t col) {
        // Only cells after the previous one count as held: a cell written
        // again (or out of order) must not buy room for emptiness.
        if (m_cells == 0 || row > m_last_row || (row == m_last_row && col > m_last_col)) ++m_cells;
        m_last_row = row;
        m_last_col = col;
        if (row < m_extent_rows && col < m_extent_cols) return;
        const std::uint64_t rows = std::max<std::uint64_t>(m_extent_rows, std::uint64_t{row} + 1);
        const std::uint64_t cols = std::max<std::uint64_t>(m_extent_cols, std::uint64_t{col} + 1);
        const std::uint64_t allowed =
            std::min(m_limits.max_cells, std::max(m_limits.dense_floor, m_limits.sparse_factor * m_cells));
        if (rows * cols > allowed)
            throw ReadError("Il foglio " + quoted(m_sheet_name) +
                            " è troppo sparso per essere letto: le sue celle occupano " +
                            std::to_string(rows) + " righe per " + std::to_string(cols) + " colonne");
        m_extent_rows = static_cast<std::uint32_t>(rows);
        m_extent_cols = static_cast<std::uint32_t>(cols);
    }

    void put_text(std::string_view raw) {
        if (raw.empty()) {
            m_builder.set_blank(m_cell_row, m_col);
            return;
        }
        grow(m_cell_row, m_col);
        if (may_hold_escape(raw)) {
            m_unescaped.clear();
            append_unescaped(raw, m_unescaped);
            m_builder.set_text(m_cell_row, m_col, m_unescaped);
        } else {
            m_builder.set_text(m_cell_row, m_col, raw);
        }
    }

    void put_shared(std::string_view index_text) {
        std::uint32_t index = 0;
        if (!parse_index(index_text, index) || index >= m_strings.size()) {
            m_builder.set_blank(m_cell_row, m_col);  // a broken index reads as an empty cell
            return;
        }
        std::uint32_t& slot = m_interned[index];
        if (slot == 0) {
            const auto t = m_builder.intern_text(m_strings.get(index));
            if (t.id >= (1u << 29)) {  // beyond what a slot packs: place it without the cache
                if (t.kind != SheetBuilder::InternedText::Kind::Blank) grow(m_cell_row, m_col);
                m_builder.set_interned_text(m_cell_row, m_col, t);
                return;
            }
            slot = pack(t);
        }
        const auto t = unpack(slot);
        if (t.kind != SheetBuilder::InternedText::Kind::Blank) grow(m_cell_row, m_col);
        m_builder.set_interned_text(m_cell_row, m_col, t);
    }

    // A shared string's pool id and kind in one word; 0 means not interned
    // yet. Four bytes per shared string keep the cache small next to the
    // strings themselves.
    static std::uint32_t pack(SheetBuilder::InternedText t) {
        return (t.id << 2) | (static_cast<std::uint32_t>(t.kind) + 1);
    }
    static SheetBuilder::InternedText unpack(std::uint32_t slot) {
        SheetBuilder::InternedText t;
        t.kind = static_cast<SheetBuilder::InternedText::Kind>((slot & 3u) - 1);
        t.id = slot >> 2;
        return t;
    }

    void put_number(std::string_view text) {
        double v = 0;
        if (!parse_double(text, v)) {
            put_text(trim(text));  // not a number after all: keep what the file says
            return;
        }
        grow(m_cell_row, m_col);
        if (m_style < m_styles.size() && m_styles[m_style] != NumberKind::Plain) {
            if (const auto when = serial_to_value(v, m_date1904)) {
                if (when->type == CellType::Time)
                    m_builder.set_time(m_cell_row, m_col, when->millis);
                else
                    m_builder.set_datetime(m_cell_row, m_col, when->millis);
                return;
            }
        }
        m_builder.set_number(m_cell_row, m_col, v);
    }

    void finish_cell() {
        m_in_cell = false;
        m_in_inline = false;
        stop_collecting();
        const std::uint32_t row = m_cell_row, col = m_col;
        switch (m_kind) {
            case CellKind::Number:
                if (m_has_value && !trim(m_value).empty())
                    put_number(m_value);
                else
                    m_builder.set_blank(row, col);
                return;
            case CellKind::Shared:
                if (m_has_value)
                    put_shared(m_value);
                else
                    m_builder.set_blank(row, col);
                return;
            case CellKind::Inline:
                put_text(m_has_inline  ? std::string_view(m_inline)
                         : m_has_value ? std::string_view(m_value)
                                       : "");
                return;
            case CellKind::Formula:
                put_text(m_has_value ? std::string_view(m_value) : "");
                return;
            case CellKind::Bool: {
                const std::string_view v = trim(m_value);
                if (!m_has_value || v.empty()) {
                    m_builder.set_blank(row, col);
                } else if (v == "1" || iequals(v, "true")) {
                    grow(row, col);
                    m_builder.set_bool(row, col, true);
                } else if (v == "0" || iequals(v, "false")) {
                    grow(row, col);
                    m_builder.set_bool(row, col, false);
                } else {
                    put_text(v);
                }
                return;
            }
            case CellKind::Error:
                // #N/A, #DIV/0!, #VALUE! ...: no value, but the cell is there.
                grow(row, col);
                m_builder.set_missing(row, col);
                return;
            case CellKind::IsoDate: {
                if (!m_has_value || trim(m_value).empty()) {
                    m_builder.set_blank(row, col);
                } else if (const auto when = parse_iso_datetime(m_value)) {
                    grow(row, col);
                    if (when->type == CellType::Time)
                        m_builder.set_time(row, col, when->millis);
                    else
                        m_builder.set_datetime(row, col, when->millis);
                } else {
                    put_text(trim(m_value));
                }
                return;
            }
        }
    }

    XmlReader& m_xml;
    SheetBuilder& m_builder;
    const SharedStrings& m_strings;
    const std::vector<NumberKind>& m_styles;
    const bool m_date1904;
    const std::string& m_sheet_name;
    const SheetLimits& m_limits;
    std::vector<std::uint32_t> m_interned;  // per shared string, see pack()

    bool m_in_sheet_data = false;
    bool m_any_row = false;
    std::uint32_t m_row = 0;       // current <row>, zero-based
    std::uint32_t m_next_col = 0;  // column of a following cell without reference

    bool m_in_cell = false;
    bool m_in_inline = false;
    bool m_has_value = false;
    bool m_has_inline = false;
    int m_phonetic = 0;
    Collect m_collect = Collect::None;
    CellKind m_kind = CellKind::Number;
    std::uint32_t m_style = 0;
    std::uint32_t m_col = 0;
    std::uint32_t m_cell_row = 0;
    std::string m_value;
    std::string m_inline;
    std::string m_unescaped;

    std::uint64_t m_cells = 0;  // cells held, in file order
    std::uint32_t m_last_row = 0;
    std::uint32_t m_last_col = 0;
    std::uint32_t m_extent_rows = 0;
    std::uint32_t m_extent_cols = 0;
};

// ---------------------------------------------------------------- workbook read

struct SheetPart {
    std::string name;
    std::string part;  // empty when the sheet holds no cells (chart sheets)
};

std::vector<SheetPart> list_sheets(Package& package, const std::string& workbook_part,
                                   const WorkbookInfo& info, const std::vector<Relationship>& rels) {
    const std::string folder = part_folder(workbook_part);
    std::vector<SheetPart> out;
    out.reserve(info.sheets.size());
    for (std::size_t i = 0; i < info.sheets.size(); ++i) {
        const SheetEntry& s = info.sheets[i];
        const Relationship* rel = nullptr;
        for (const auto& r : rels)
            if (r.id == s.rel_id) {
                rel = &r;
                break;
            }
        if (rel && (iequals(rel->type, "chartsheet") || iequals(rel->type, "dialogsheet"))) {
            out.push_back({s.name, {}});
            continue;
        }
        std::string part = rel ? rel->target : std::string();
        if (part.empty() || !package.has(part)) {
            // A writer that left the relationship out still names its sheets
            // the usual way.
            const std::string guess = folder + "worksheets/sheet" + std::to_string(i + 1) + ".xml";
            if (!rel && package.has(guess))
                part = guess;
            else
                throw_invalid("manca il contenuto del foglio " + quoted(s.name));
        }
        out.push_back({s.name, part});
    }
    return out;
}

std::vector<std::size_t> choose(const std::vector<SheetPart>& sheets, const SheetChoice& choice) {
    std::vector<std::size_t> out;
    switch (choice.kind) {
        case SheetChoice::Kind::All:
            for (std::size_t i = 0; i < sheets.size(); ++i) out.push_back(i);
            break;
        case SheetChoice::Kind::Index:
            if (sheets.empty()) throw ReadError("La cartella di lavoro non contiene fogli");
            if (choice.index >= sheets.size())
                throw ReadError("Foglio numero " + std::to_string(choice.index + 1) +
                                " non trovato nella cartella di lavoro (contiene " +
                                std::to_string(sheets.size()) +
                                (sheets.size() == 1 ? " foglio)" : " fogli)"));
            out.push_back(choice.index);
            break;
        case SheetChoice::Kind::Name:
            for (std::size_t i = 0; i < sheets.size(); ++i)
                if (sheets[i].name == choice.name) {
                    out.push_back(i);
                    break;
                }
            if (out.empty())
                throw ReadError("Foglio " + quoted(choice.name) + " non trovato nella cartella di lavoro");
            break;
    }
    return out;
}

// The part a relationship of this type names, or the usual name beside the
// workbook when the relationship is missing.
std::optional<std::uint64_t> find_companion(Package& package, const std::vector<Relationship>& rels,
                                            std::string_view type, const std::string& folder,
                                            std::string_view usual) {
    if (const Relationship* r = find_rel_by_type(rels, type))
        if (auto index = package.find(r->target)) return index;
    return package.find(folder + std::string(usual));
}

}  // namespace

std::vector<SheetTable> read_package(Package& package, const SheetChoice& choice, std::uint32_t header_row,
                                     const SheetLimits& sheet_limits, common::ProgressState* progress,
                                     const ReadTuning& tuning) {
    XmlReader xml(package.limits());
    const std::string workbook_part = find_workbook_part(package, xml);
    const std::string folder = part_folder(workbook_part);
    const auto rels = read_rels(package, xml, workbook_part, folder);

    WorkbookInfo info;
    {
        PartStream stream(package, *package.find(workbook_part));
        WorkbookHandler handler(info);
        xml.parse(stream, handler);
    }
    const auto sheets = list_sheets(package, workbook_part, info, rels);
    const auto chosen = choose(sheets, choice);

    bool any_cells = false;
    for (auto i : chosen) any_cells = any_cells || !sheets[i].part.empty();

    if (progress) {
        // The bar counts the bytes of the parts read from here on: the
        // styles, the shared strings and the chosen sheets.
        std::uint64_t total = 0;
        if (any_cells)
            for (const char* type : {"styles", "sharedStrings"})
                if (auto index = find_companion(package, rels, type, folder, std::string(type) + ".xml"))
                    total += package.declared_size(*index);
        for (auto i : chosen)
            if (!sheets[i].part.empty()) total += package.declared_size(*package.find(sheets[i].part));
        progress->add_total(total);
    }
    package.set_progress(progress);

    std::vector<NumberKind> styles;
    std::optional<std::uint64_t> shared_index;
    if (any_cells) {
        if (auto index = find_companion(package, rels, "styles", folder, "styles.xml")) {
            PartStream stream(package, *index);
            StylesHandler handler;
            xml.parse(stream, handler);
            styles = handler.kinds();
        }
        // A workbook without shared strings (every text inline) is fine.
        shared_index = find_companion(package, rels, "sharedStrings", folder, "sharedStrings.xml");
    }

    if (tuning.path != ScanPath::Reference) {
        const std::uint64_t inflated_before = package.total_inflated();
        const std::uint64_t done_before = progress ? progress->done() : 0;
        try {
            std::vector<fast::SheetJob> jobs;
            jobs.reserve(chosen.size());
            for (auto i : chosen) jobs.push_back({sheets[i].name, sheets[i].part});
            const fast::Context context{package,    shared_index, styles,   info.date1904,
                                        header_row, sheet_limits, progress, tuning};
            // The fast read reports progress from this thread itself.
            package.set_cancel_only(progress);
            auto out = fast::read_sheets(context, jobs);
            package.set_progress(progress);
            return out;
        } catch (const scan::Decline&) {
        } catch (const ReadError&) {
        }
        if (tuning.path == ScanPath::FastOnly) throw FastPathDeclined();
        // The reference reads the same parts again, counted as if the fast
        // read had not run; the bytes it re-reads are added to the total.
        package.set_progress(progress);
        package.set_total_inflated(inflated_before);
        if (progress) progress->add_total(progress->done() - done_before);
    }

    SharedStrings strings;
    if (shared_index) {
        PartStream stream(package, *shared_index);
        SharedStringsHandler handler(xml, strings);
        xml.parse(stream, handler);
    }

    std::vector<SheetTable> out;
    out.reserve(chosen.size());
    for (auto i : chosen) {
        const SheetPart& sheet = sheets[i];
        SheetBuilder builder(header_row);
        if (!sheet.part.empty()) {
            PartStream stream(package, *package.find(sheet.part));
            SheetHandler handler(xml, builder, strings, styles, info.date1904, sheet.name, sheet_limits);
            xml.parse(stream, handler);
        }
        out.push_back({sheet.name, builder.finish()});
    }
    return out;
}

std::vector<SheetTable> read_memory(const void* data, std::size_t size, const SheetChoice& sheet,
                                    std::uint32_t header_row, const Limits& limits,
                                    const SheetLimits& sheet_limits, const ReadTuning& tuning) {
    auto package = Package::open_memory(data, size, limits);
    return read_package(*package, sheet, header_row, sheet_limits, nullptr, tuning);
}

}  // namespace xlsx

std::vector<SheetTable> read_xlsx_file(const std::string& path, const SheetChoice& sheet,
                                       std::uint32_t header_row, common::ProgressState* progress) {
    auto package = xlsx::Package::open_file(path, xlsx::Limits{});
    return xlsx::read_package(*package, sheet, header_row, {}, progress);
}

std::vector<SheetTable> read_xlsx_memory(const void* data, std::size_t size, const SheetChoice& sheet,
                                         std::uint32_t header_row) {
    return xlsx::read_memory(data, size, sheet, header_row, xlsx::Limits{});
}

}  // namespace orva::reading
