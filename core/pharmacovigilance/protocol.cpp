#include "core/pharmacovigilance/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "core/common/input_files.h"
#include "core/common/text_join.h"
#include "core/pharmacovigilance/pv_regex.h"
#include "core/pharmacovigilance/pv_text.h"
#include "core/platform/paths.h"
#include "core/reading/date_parse.h"
#include "core/reading/format_readers.h"
#include "core/reading/read_error.h"

namespace orva::pv {

std::string missing_columns_text(const reading::MissingColumns& missing) {
    return "Il file non contiene le seguenti colonne obbligatorie alla riga 6:\n" +
           common::join(missing.names, ", ");
}

std::string protocol_file_label(std::string_view path) {
    return "File: " + std::string(path) + " (Intestazioni riga 6, Reazioni espanse)";
}

std::string protocol_xlsx_saved_text(std::string_view path) {
    return "Esportato in " + std::string(path);
}
std::string protocol_pdf_saved_text(std::string_view path) {
    return "PDF salvato in " + std::string(path);
}
std::string protocol_html_saved_text(std::string_view path) {
    return "HTML salvato in " + std::string(path);
}

// ---------------------------------------------------------------- reading

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The file's bytes, reported to `progress` as they are read.
std::string read_bytes(const std::string& path, common::ProgressState* progress) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = platform::path_from_utf8(path);
    if (!fs::exists(file, ec)) throw reading::ReadError("File non trovato: " + path);
    if (fs::is_directory(file, ec))
        throw reading::ReadError("Il percorso indicato è una cartella, non un file: " + path);
    common::note_input_file(file);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw reading::ReadError("Impossibile aprire il file: " + path);
    const auto size = fs::file_size(file, ec);
    if (!ec) add_progress_total(progress, size);
    std::string bytes;
    std::string chunk(1 << 20, '\0');
    while (in) {
        check_cancel(progress);
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        bytes.append(chunk.data(), got);
        report_progress(progress, got);
    }
    if (in.bad()) throw reading::ReadError("Impossibile leggere il file: " + path);
    return bytes;
}

// Offset just past the first `lines` lines (ended by "\r\n", "\r" or "\n").
std::size_t skip_lines(std::string_view s, std::size_t lines) {
    std::size_t i = 0;
    while (lines > 0 && i < s.size()) {
        if (s[i] == '\n' || s[i] == '\r') {
            // "\r\n" is one line end: in "a\r\nb" with lines = 1, i moves from 1 to 2 here and to
            // 3 below, the offset of "b". Without this step the "\n" would count as a second line.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            --lines;
        }
        ++i;
    }
    // A text with too few lines gives its full size, so the caller is left with an empty remainder
    // and not an offset past the end.
    return lines > 0 ? s.size() : i;
}

}  // namespace

reading::Table read_protocol_table(const std::string& path, const reading::ReadOptions& options) {
    if (ends_with(path, ".csv")) {
        const std::string bytes = read_bytes(path, options.progress);
        const std::size_t start = skip_lines(bytes, kProtocolHeaderRow - 1);
        reading::Table t = reading::read_csv_memory(bytes.data() + start, bytes.size() - start, 1);
        return apply_single_delivery_filter(std::move(t), path, options);
    }
    reading::ReadOptions row6 = options;
    row6.sheet = reading::SheetChoice::by_index(0);
    row6.header_row = kProtocolHeaderRow;
    return read_workbook_table(path, row6);
}

// ---------------------------------------------------------------- expansion

reading::Value ProtocolList::rnf(std::size_t row) const {
    const Code& code = m_rnf[m_report[row]];
    switch (code.type) {
        case reading::CellType::Empty:
            return reading::Value::empty();
        case reading::CellType::Number:
            return reading::Value::num(code.number);
        case reading::CellType::Text:
            return reading::Value::str(std::string(m_pool.get(code.text)));
        case reading::CellType::DateTime:
            return reading::Value::datetime(code.whole);
        case reading::CellType::Time:
            return reading::Value::time_of_day(code.whole);
        case reading::CellType::Bool:
            return reading::Value::boolean(code.whole != 0);
    }
    return reading::Value::empty();
}

bool ProtocolList::same_rnf(std::size_t a, std::size_t b) const {
    if (m_report[a] == m_report[b]) return true;
    const Code& x = m_rnf[m_report[a]];
    const Code& y = m_rnf[m_report[b]];
    if (x.type != y.type) return false;
    switch (x.type) {
        case reading::CellType::Empty:
            return true;
        case reading::CellType::Number:
            return x.number == y.number;
        case reading::CellType::Text:
            return x.text == y.text;  // pooled: equal texts, equal ids
        default:
            return x.whole == y.whole;
    }
}

std::size_t ProtocolList::distinct_rnf(const std::vector<std::size_t>& rows) const {
    // Texts by pool id (pooled: equal texts, equal ids); numbers by value
    // (their bits, every NaN one value), sorted; the rare other kinds
    // (date-times, times, truth values) by their text form, which tells
    // them apart too. Kinds never match each other.
    std::vector<std::uint8_t> text_seen;
    std::vector<std::uint64_t> numbers;
    std::vector<std::string> others;
    std::size_t texts = 0;
    std::size_t previous = static_cast<std::size_t>(-1);
    for (const std::size_t r : rows) {
        const std::uint32_t report = m_report[r];
        // Rows of one report stand together: each run is looked at once.
        if (report == previous) continue;
        previous = report;
        const Code& code = m_rnf[report];
        switch (code.type) {
            case reading::CellType::Empty:
                break;
            case reading::CellType::Text:
                if (text_seen.empty()) text_seen.assign(m_pool.size(), 0);
                if (!text_seen[code.text]) {
                    text_seen[code.text] = 1;
                    ++texts;
                }
                break;
            case reading::CellType::Number: {
                std::uint64_t bits = 0;
                const double v =
                    std::isnan(code.number) ? std::numeric_limits<double>::quiet_NaN() : code.number;
                std::memcpy(&bits, &v, sizeof bits);
                numbers.push_back(bits);
                break;
            }
            default:
                others.push_back(value_text(rnf(r)));
                break;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    std::sort(others.begin(), others.end());
    return texts + static_cast<std::size_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin()) +
           static_cast<std::size_t>(std::unique(others.begin(), others.end()) - others.begin());
}

// Builds a ProtocolList: first every report with its own columns, then the
// rows of each report in turn. The reports' texts are pooled in a working
// pool (the read table's own, or a fresh one) that adopt() gathers them from;
// the rows' texts go into the list's own pool.
class ProtocolListBuilder {
public:
    ProtocolListBuilder() = default;
    ProtocolListBuilder(const ProtocolListBuilder&) = delete;
    ProtocolListBuilder& operator=(const ProtocolListBuilder&) = delete;

    void set_texts(reading::StringPool* texts) { m_texts = texts; }
    std::uint32_t intern(std::string_view s) { return m_texts->intern(s); }

    // The final sizes, so that no vector grows by doubling (and holds its
    // old and new storage at once while it does).
    void reserve_reports(std::size_t reports) {
        m_list.m_rnf.reserve(reports);
        m_list.m_first_row.reserve(reports);
        m_list.m_report_cells.reserve(reports * ProtocolList::kReportCells);
    }
    void reserve_rows(std::size_t rows) {
        m_list.m_report.reserve(rows);
        m_list.m_row_cells.reserve(rows * ProtocolList::kRowCells);
    }

    // A new report: its code (cell `col` of row `row`) and the cells of its
    // columns, indexed by display column (the row's own columns ignored).
    void add_report(const reading::Table& t, std::size_t row, std::size_t col,
                    const std::array<std::uint32_t, kDisplayColumnCount>& cells) {
        ProtocolList::Code code;
        code.type = t.type(row, col);
        switch (code.type) {
            case reading::CellType::Number:
                code.number = t.number(row, col);
                break;
            case reading::CellType::Text:
                code.text = intern(t.text(row, col));
                break;
            case reading::CellType::DateTime:
            case reading::CellType::Time:
                code.whole = t.millis(row, col);
                break;
            case reading::CellType::Bool:
                code.whole = t.truth(row, col) ? 1 : 0;
                break;
            case reading::CellType::Empty:
                break;
        }
        m_list.m_rnf.push_back(code);
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) {
            const std::uint8_t slot = ProtocolList::kSlots[c];
            if (!(slot & (ProtocolList::kOfRow | ProtocolList::kCounterSlot)))
                m_list.m_report_cells.push_back(cells[c]);
        }
    }
    // The rows of the next report, in the order of its reports.
    void start_rows() { m_list.m_first_row.push_back(static_cast<std::uint32_t>(m_list.m_report.size())); }
    void add_row(std::uint32_t reaction, std::uint32_t date) {
        const std::size_t report = m_list.m_first_row.size() - 1;
        const std::size_t place = m_list.m_report.size() - m_list.m_first_row[report];
        while (m_list.m_counters.size() <= place) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "%02zu", m_list.m_counters.size());
            m_list.m_counters.push_back(intern(buf));
        }
        m_list.m_report.push_back(static_cast<std::uint32_t>(report));
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) {
            const std::uint8_t slot = ProtocolList::kSlots[c];
            if (slot & ProtocolList::kOfRow)
                m_list.m_row_cells.push_back(c == kColReaction ? reaction : date);
        }
    }

    // Gathers the texts the list holds from `texts` (the working pool) into
    // the list's own pool, where the texts of the rows made after it go too.
    void adopt(const reading::StringPool& texts) {
        std::vector<std::uint32_t> moved(texts.size(), kNone);
        reading::StringPool& own = m_list.m_pool;
        const auto move = [&](std::uint32_t& id) {
            if (moved[id] == kNone) moved[id] = own.intern(texts.get(id));
            id = moved[id];
        };
        for (auto& id : m_list.m_counters) move(id);
        for (auto& code : m_list.m_rnf)
            if (code.type == reading::CellType::Text) move(code.text);
        for (auto& id : m_list.m_report_cells) move(id);
        for (auto& id : m_list.m_row_cells) move(id);
        m_texts = &own;
    }

    ProtocolList finish() {
        // Every distinct text is lower-cased once; the filters compare these.
        const std::size_t n = m_list.m_pool.size();
        m_list.m_lower.resize(n);
        for (std::size_t id = 0; id < n; ++id) {
            const std::string low = lower(m_list.m_pool.get(static_cast<std::uint32_t>(id)));
            m_list.m_lower[id] = m_list.m_pool.intern(low);
        }
        m_list.m_lower.resize(m_list.m_pool.size());
        for (std::size_t id = n; id < m_list.m_lower.size(); ++id)
            m_list.m_lower[id] = static_cast<std::uint32_t>(id);
        return std::move(m_list);
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    ProtocolList m_list;
    reading::StringPool* m_texts = nullptr;
};

namespace {

// Whether a column shows its whole numbers as 150.0, judged over the rows
// that make the list (as column_is_decimal judges a whole column).
bool decimal_over(const reading::Table& t, std::size_t col, const std::vector<std::uint32_t>& rows) {
    bool any_number = false, any_fraction = false, any_empty = false;
    for (const std::size_t r : rows) {
        switch (t.type(r, col)) {
            case reading::CellType::Empty:
                any_empty = true;
                break;
            case reading::CellType::Number: {
                any_number = true;
                const double v = t.number(r, col);
                if (!std::isfinite(v) || v != std::floor(v)) any_fraction = true;
                break;
            }
            default:
                return false;
        }
    }
    return any_number && (any_fraction || any_empty);
}

// Two-digit day, month and four-digit year, or two-digit month and year.
Regex reaction_date_pattern() {
    // Only the shape is tested: 45/13/2024 matches too and is taken out of the reaction text, but
    // range_day later leaves it out of the date ranges.
    return *Regex::compile(R"(\b(\d{2}/\d{2}/\d{4}|\d{2}/\d{4})\b)");
}

struct ReactionLine {
    std::string text;  // without its dates, trimmed
    std::string date;  // the first date found, as written; empty when none
};

// Removes every date from the text but keeps only the first. "Febbre 12/03/2024 alta" gives the
// date "12/03/2024" and the text "Febbre  alta": the spaces on both sides of the date stay, as
// only the ends are trimmed.
ReactionLine split_reaction_date(const std::string& line, const Regex& pattern) {
    ReactionLine out;
    std::string rest;
    std::size_t at = 0;
    bool found = false;
    while (const auto m = pattern.search(line, at)) {
        if (!found) out.date = line.substr(m->begin, m->end - m->begin);
        found = true;
        rest.append(line, at, m->begin - at);
        at = m->end;
    }
    if (!found) {
        out.text = line;
        return out;
    }
    // The part after the last date still has to be added; the loop copies only what stands before
    // each match.
    rest.append(line, at, std::string::npos);
    out.text = std::string(trim(rest));
    return out;
}

}  // namespace

common::UserMessage protocol_missing_message(const ProtocolLoad& load) {
    return {common::MessageKind::Error, kMissingColumnsTitle, missing_columns_text(load.missing)};
}

namespace {

// The expansion of `table`. With `owned` (the same table, the caller's to give
// up) the list's texts are pooled in the table's own pool, and the table's
// cells are freed before the rows are made.
ProtocolLoad expand(const reading::Table& table, reading::Table* owned, ExpansionProgress* progress,
                    const common::ProgressState* cancel) {
    ProtocolLoad out;
    // Header key (trimmed, lower-cased) -> column; a later header wins. The
    // key comes from the header as written, not from the name the reader gave
    // a repeated one ("Farmaco.1"): report-list exports carry a first "Farmaco"
    // column saying "vedi ultima colonna" and the real drug lists in the last.
    std::map<std::string, std::size_t> by_key;
    for (std::size_t c = 0; c < table.column_count(); ++c)
        by_key[search_term(table.column(c).header_as_written())] = c;
    std::array<std::size_t, kRequiredColumns.size()> col{};
    for (std::size_t i = 0; i < kRequiredColumns.size(); ++i) {
        const auto it = by_key.find(kRequiredColumns[i]);
        if (it == by_key.end())
            out.missing.names.emplace_back(kRequiredColumns[i]);
        else
            col[i] = it->second;
    }
    if (!out.missing.empty()) {
        out.outcome = ProtocolLoad::Outcome::MissingColumns;
        return out;
    }
    if (table.row_count() == 0) {
        out.outcome = ProtocolLoad::Outcome::NoRows;
        return out;
    }
    enum Required { Rnf, Entry, Type, Age, Sex, Reaction, Drug, Death };

    const std::size_t n = table.row_count();
    if (progress) {
        progress->total = n;
        progress->done = 0;
    }
    const bool reaction_decimal = column_is_decimal(table, col[Reaction]);
    const bool drug_decimal = column_is_decimal(table, col[Drug]);

    // First pass: which reports have a reaction line, and how many lines in
    // all, so that the report columns are given the text form of the list
    // they end up in and the list is allocated at its final size. The lines
    // themselves are made again in the third pass rather than kept for every
    // report at once (they would cost more than the list they make).
    const auto reaction_lines = [&](std::size_t r) {
        return non_empty_lines(cell_text(table, r, col[Reaction], reaction_decimal));
    };
    std::vector<std::uint32_t> reporting;  // reports with at least one reaction line
    reporting.reserve(n);
    std::size_t rows = 0;
    for (std::size_t r = 0; r < n; ++r) {
        if ((r & 1023) == 0) check_cancel(cancel);
        const std::size_t count = reaction_lines(r).size();
        if (count > 0) reporting.push_back(static_cast<std::uint32_t>(r));
        rows += count;
    }
    constexpr std::array<std::size_t, 5> kCopied = {Rnf, Type, Age, Sex, Death};
    constexpr std::array<std::size_t, 5> kCopiedTo = {kColRnf, 3, 4, 5, 9};
    std::array<bool, 5> decimal{};
    for (std::size_t i = 0; i < kCopied.size(); ++i)
        decimal[i] = decimal_over(table, col[kCopied[i]], reporting);

    // Second pass: each report's own columns, and the text of its reaction
    // cell, into the working pool: the read table's own when it is ours to
    // give up (the texts shown unchanged are then not copied), else a fresh one.
    reading::StringPool texts;
    ProtocolListBuilder builder;
    builder.set_texts(owned ? &owned->pool() : &texts);
    builder.reserve_reports(reporting.size());
    std::vector<std::uint32_t> reactions;  // by report: the reaction cell's text
    reactions.reserve(reporting.size());
    {
        reading::DateColumnReader entry_date(table, col[Entry], reading::DateOrder::DayFirst);
        for (std::size_t k = 0; k < reporting.size(); ++k) {
            const std::size_t r = reporting[k];
            if ((k & 255) == 0) check_cancel(cancel);
            if (progress) progress->done = r / 2;
            std::array<std::uint32_t, kDisplayColumnCount> cells{};
            for (std::size_t i = 0; i < kCopied.size(); ++i)
                cells[kCopiedTo[i]] = builder.intern(cell_text(table, r, col[kCopied[i]], decimal[i]));
            const auto entry = entry_date(r);
            cells[kColEntryDate] =
                builder.intern(entry ? reading::format_date_dmy(*entry, '/') : std::string());
            std::vector<std::string> drugs = non_empty_lines(cell_text(table, r, col[Drug], drug_decimal));
            cells[kColDrug] = builder.intern(
                replace_all(common::join(drugs, "; "), "(S)", std::string(kSuspectedMark) + " (S)"));
            builder.add_report(table, r, col[Rnf], cells);
            reactions.push_back(builder.intern(cell_text(table, r, col[Reaction], reaction_decimal)));
        }
    }
    std::vector<std::uint32_t>().swap(reporting);
    // The table's cells are no longer needed: freed before the list's own
    // pool and its rows are made, which take their place.
    if (owned) {
        texts = std::move(owned->pool());
        *owned = reading::Table();
    }
    builder.adopt(texts);

    // Third pass: the rows, one per reaction line.
    builder.reserve_rows(rows);
    const Regex date_pattern = reaction_date_pattern();
    for (std::size_t k = 0; k < reactions.size(); ++k) {
        if ((k & 255) == 0) check_cancel(cancel);
        if (progress) progress->done = n / 2 + k * (n - n / 2) / reactions.size();
        builder.start_rows();
        for (const std::string& text : non_empty_lines(texts.get(reactions[k]))) {
            const ReactionLine line = split_reaction_date(text, date_pattern);
            builder.add_row(builder.intern(replace_all(line.text, "(G)", std::string(kSeriousMark) + " (G)")),
                            builder.intern(line.date));
        }
    }
    if (progress) progress->done = n;
    std::vector<std::uint32_t>().swap(reactions);
    texts = reading::StringPool();
    out.list = builder.finish();
    return out;
}

}  // namespace

ProtocolLoad expand_protocol_table(const reading::Table& table, ExpansionProgress* progress,
                                   const common::ProgressState* cancel) {
    return expand(table, nullptr, progress, cancel);
}

ProtocolLoad load_protocol_file(const std::string& path, const reading::ReadOptions& options,
                                ExpansionProgress* progress) {
    reading::Table table = read_protocol_table(path, options);
    return expand(table, &table, progress, options.progress);
}

// ---------------------------------------------------------------- filters

namespace {

constexpr std::size_t kFieldCount = 5;

// The order matters: filter_protocol reads these by index, and the search state stores the index
// with each term.
std::array<std::string, kFieldCount> field_terms(const ProtocolFilters& f) {
    return {search_term(f.global), search_term(f.rnf), search_term(f.reaction), search_term(f.drug1),
            search_term(f.drug2)};
}

// The occurrences of a drug term with the marker before each, scanned as
// non-overlapping matches from left to right.
Regex drug_pattern(std::string_view term) {
    // The term is escaped and so matched literally. The marker is optional and in lower case,
    // because the pattern runs on lower-cased text.
    return *Regex::compile(R"((\([sc]\))?\s*)" + Regex::escape(term));
}

// The drug rule on a lower-cased text and a trimmed, lower-cased term.
bool drug_logic_lowered(std::string_view text, std::string_view term, bool exclude_concomitants,
                        const Regex* pattern) {
    if (!term_is_valid(term)) return false;
    // A cheap substring test first; the regex runs only on texts that contain the term.
    if (text.find(term) == std::string_view::npos) return false;
    if (!exclude_concomitants) return true;
    std::size_t at = 0;
    while (const auto m = pattern->search(text, at)) {
        // An occurrence counts when it has no marker or has "(s)"; only one marked "(c)" is passed
        // over. For the term "asa", "(c) asa; (s) asa" fails at the first match and succeeds at
        // the second, while "(c) asa" alone gives false.
        if (!m->group1_begin || text.substr(*m->group1_begin, 3) == "(s)") return true;
        // Moves on by at least one character, so a match that ends where the search began cannot
        // loop forever.
        at = m->end > at ? m->end : at + 1;
    }
    return false;
}

// One filter term with what it needs, answers remembered per distinct text.
struct DrugTerm {
    std::string term;
    bool active = false;
    std::optional<Regex> pattern;
    std::vector<std::int8_t> memo;  // by text id: -1 unknown

    DrugTerm(std::string t, bool exclude, std::size_t texts)
        : term(std::move(t)), active(term_is_valid(term)) {
        if (active && exclude) pattern = drug_pattern(term);
        if (active) memo.assign(texts, -1);
    }
    bool matches(const ProtocolList& list, std::size_t row, bool exclude) {
        const std::uint32_t id = list.cell_id(row, kColDrug);
        std::int8_t& m = memo[id];
        if (m < 0)
            m = drug_logic_lowered(list.lowered(row, kColDrug), term, exclude, pattern ? &*pattern : nullptr)
                    ? 1
                    : 0;
        return m == 1;
    }
};

// A strict dd/mm/yyyy date as days, or nullopt.
std::optional<std::int64_t> strict_dmy(std::string_view s) {
    const auto digits = [&](std::size_t from, std::size_t count, int& v) {
        v = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    if (s.size() != 10 || s[2] != '/' || s[5] != '/') return std::nullopt;
    int d = 0, m = 0, y = 0;
    if (!digits(0, 2, d) || !digits(3, 2, m) || !digits(6, 4, y) || !reading::is_valid_civil(y, m, d) ||
        y < 1)
        return std::nullopt;
    return reading::days_from_civil(y, m, d);
}

std::optional<std::int64_t> range_day(std::string_view v) {
    if (common::utf8_code_points(v) == 7) return strict_dmy("01/" + std::string(v));
    return strict_dmy(v);
}

std::string format_day(std::int64_t days) {
    return reading::format_date_dmy(static_cast<reading::Millis>(days) * reading::kMillisPerDay, '/');
}

std::string span_text(std::optional<std::int64_t> lo, std::optional<std::int64_t> hi) {
    // Testing lo is enough, as callers set both ends from the first date they can read.
    if (!lo) return "-";
    if (*lo == *hi) return format_day(*lo);
    return format_day(*lo) + " al " + format_day(*hi);
}

}  // namespace

SearchChange protocol_search_changed(ProtocolSearchState& last, const ProtocolFilters& filters) {
    const auto terms = field_terms(filters);
    ProtocolSearchState now;
    now.exclude_concomitants = filters.exclude_concomitants;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // The field's position is stored with the term, so moving the same term to another field
        // counts as a change. Terms too short to search are left out but still clear all_empty.
        if (term_is_valid(terms[i])) now.terms.emplace_back(static_cast<int>(i), terms[i]);
        if (!terms[i].empty()) now.all_empty = false;
    }
    if (now == last) return SearchChange::None;
    // Starting from empty fields, input that is not yet a valid term has nothing to search. last
    // is left alone, so the next valid term is still compared with the empty state. If last was
    // not empty, the same input gives Schedule, as the earlier filter has to be lifted.
    if (now.terms.empty() && !now.all_empty && last.all_empty) return SearchChange::Cancel;
    last = std::move(now);
    return SearchChange::Schedule;
}

// Form for a single text: it normalises the term and lower-cases the text itself, then applies the
// same rule the list filter uses.
bool matches_drug_logic(std::string_view text, std::string_view term, bool exclude_concomitants) {
    const std::string t = search_term(term);
    if (!term_is_valid(t)) return false;
    std::optional<Regex> pattern;
    if (exclude_concomitants) pattern = drug_pattern(t);
    return drug_logic_lowered(lower(text), t, exclude_concomitants, pattern ? &*pattern : nullptr);
}

// Empty and unreadable values are skipped. "03/2024" and "15/02/2024" give "15/02/2024 al
// 01/03/2024"; with no readable date the result is "-".
std::string get_range(const std::vector<std::string_view>& values) {
    std::optional<std::int64_t> lo, hi;
    for (const auto v : values) {
        if (v.empty()) continue;
        const auto day = range_day(v);
        if (!day) continue;
        if (!lo || *day < *lo) lo = day;
        if (!hi || *day > *hi) hi = day;
    }
    return span_text(lo, hi);
}

std::string protocol_statistics(const ProtocolList& list, const std::vector<std::size_t>& rows) {
    std::size_t serious = 0;
    // Dates repeat: each distinct text is read once.
    std::vector<std::int8_t> seen(list.text_count(), 0);
    std::optional<std::int64_t> entry_lo, entry_hi, reaction_lo, reaction_hi;
    std::vector<std::optional<std::int64_t>> days(list.text_count());
    const auto take = [&](std::size_t row, std::size_t col, std::optional<std::int64_t>& lo,
                          std::optional<std::int64_t>& hi) {
        const std::uint32_t id = list.cell_id(row, col);
        if (!seen[id]) {
            seen[id] = 1;
            const std::string_view v = list.cell(row, col);
            if (!v.empty()) days[id] = range_day(v);
        }
        if (!days[id]) return;
        if (!lo || *days[id] < *lo) lo = days[id];
        if (!hi || *days[id] > *hi) hi = days[id];
    };
    for (const std::size_t r : rows) {
        if (list.cell(r, kColReaction).find("(G)") != std::string_view::npos) ++serious;
        take(r, kColEntryDate, entry_lo, entry_hi);
        take(r, kColReactionDate, reaction_lo, reaction_hi);
    }
    return "Reazioni: " + std::to_string(rows.size()) +
           " | Schede: " + std::to_string(list.distinct_rnf(rows)) + " | Gravi: " + std::to_string(serious) +
           " | Inserimento: " + span_text(entry_lo, entry_hi) +
           " | Reazione: " + span_text(reaction_lo, reaction_hi);
}

ProtocolView filter_protocol(const ProtocolList& list, const ProtocolFilters& filters,
                             const std::set<std::size_t>& excluded) {
    const auto terms = field_terms(filters);
    const bool exclude = filters.exclude_concomitants;
    const std::size_t texts = list.text_count();

    DrugTerm global_drug(terms[0], exclude, texts);
    const std::string& global = terms[0];
    const bool global_on = term_is_valid(global);
    const std::string& rnf = terms[1];
    const bool rnf_on = term_is_valid(rnf);

    const std::string& reaction = terms[2];
    const bool reaction_on = term_is_valid(reaction);
    std::optional<Regex> reaction_pattern;
    if (reaction_on) reaction_pattern = Regex::compile(reaction);  // invalid: matched as literal text
    std::vector<std::int8_t> reaction_memo(reaction_on ? texts : 0, -1);

    DrugTerm drug1(terms[3], exclude, texts), drug2(terms[4], exclude, texts);
    std::vector<bool> removed(list.size(), false);
    for (const std::size_t k : excluded)
        if (k < removed.size()) removed[k] = true;

    // The rows kept are marked first and gathered at their final size.
    std::vector<std::uint8_t> kept(list.size(), 0);
    std::size_t kept_count = 0;
    for (std::size_t r = 0; r < list.size(); ++r) {
        if (global_on) {
            bool any = false;
            for (std::size_t c = 0; c < kDisplayColumnCount && !any; ++c)
                any = c == kColDrug ? global_drug.matches(list, r, exclude)
                                    : list.lowered(r, c).find(global) != std::string_view::npos;
            if (!any) continue;
        }
        if (rnf_on && list.lowered(r, kColRnf).find(rnf) == std::string_view::npos) continue;
        if (reaction_on) {
            std::int8_t& m = reaction_memo[list.cell_id(r, kColReaction)];
            if (m < 0) {
                const std::string_view text = list.lowered(r, kColReaction);
                m = (reaction_pattern ? reaction_pattern->contains(text)
                                      : text.find(reaction) != std::string_view::npos)
                        ? 1
                        : 0;
            }
            if (m == 0) continue;
        }
        if (drug1.active || drug2.active) {
            const bool hit = (drug1.active && drug1.matches(list, r, exclude)) ||
                             (drug2.active && drug2.matches(list, r, exclude));
            if (!hit) continue;
        }
        if (removed[r]) continue;
        kept[r] = 1;
        ++kept_count;
    }
    std::vector<bool>().swap(removed);
    ProtocolView view;
    view.rows.reserve(kept_count);
    for (std::size_t r = 0; r < kept.size(); ++r)
        if (kept[r]) view.rows.push_back(r);
    std::vector<std::uint8_t>().swap(kept);

    view.group.reserve(view.rows.size());
    std::uint8_t group = 0;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        if (i > 0 && !list.same_rnf(view.rows[i], view.rows[i - 1])) group ^= 1;
        view.group.push_back(group);
    }
    view.statistics = protocol_statistics(list, view.rows);
    return view;
}

// ---------------------------------------------------------------- styles

ProtocolScreenStyle protocol_screen_style(std::uint8_t group) {
    // Takes the 0 or 1 that filter_protocol puts in view.group; a nonzero value selects the second
    // band.
    return group ? ProtocolScreenStyle{"#34495e", "#ebebeb"} : ProtocolScreenStyle{"#2b3e50", "#ebebeb"};
}

// The same banding as on screen, but as a 0xRRGGBB number, the form CellFormat::fill takes.
std::uint32_t protocol_export_fill(std::uint8_t group) {
    return group ? 0xF0F7FF : 0xFFFFFF;
}

}  // namespace orva::pv
