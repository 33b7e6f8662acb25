#include "core/pharmacovigilance/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unordered_set>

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
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            --lines;
        }
        ++i;
    }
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

// Builds a ProtocolList row by row, pooling the texts.
class ProtocolListBuilder {
public:
    std::uint32_t intern(std::string_view s) { return m_list.m_pool.intern(s); }
    std::size_t add_report(reading::Value rnf) {
        m_list.m_rnf.push_back(std::move(rnf));
        return m_list.m_rnf.size() - 1;
    }
    // A report's columns are taken from its first row; every row of a report
    // carries the same ones.
    void add_row(std::size_t report, const std::array<std::uint32_t, kDisplayColumnCount>& cells) {
        m_list.m_report.push_back(static_cast<std::uint32_t>(report));
        if (m_list.m_report_cells.size() <= report * ProtocolList::kReportCells)
            m_list.m_report_cells.resize((report + 1) * ProtocolList::kReportCells);
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) {
            const std::uint8_t slot = ProtocolList::kSlots[c];
            if (slot & ProtocolList::kOfRow)
                m_list.m_row_cells.push_back(cells[c]);
            else
                m_list.m_report_cells[report * ProtocolList::kReportCells + slot] = cells[c];
        }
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
    ProtocolList m_list;
};

namespace {

// Whether a column shows its whole numbers as 150.0, judged over the rows
// that make the list (as column_is_decimal judges a whole column).
bool decimal_over(const reading::Table& t, std::size_t col, const std::vector<std::size_t>& rows) {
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
    return *Regex::compile(R"(\b(\d{2}/\d{2}/\d{4}|\d{2}/\d{4})\b)");
}

struct ReactionLine {
    std::string text;  // without its dates, trimmed
    std::string date;  // the first date found, as written; empty when none
};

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
    rest.append(line, at, std::string::npos);
    out.text = std::string(trim(rest));
    return out;
}

}  // namespace

common::UserMessage protocol_missing_message(const ProtocolLoad& load) {
    return {common::MessageKind::Error, kMissingColumnsTitle, missing_columns_text(load.missing)};
}

ProtocolLoad expand_protocol_table(const reading::Table& table, ExpansionProgress* progress,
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

    // First pass: which reports have a reaction line, so that the report
    // columns are given the text form of the list they end up in. The lines
    // themselves are made again in the second pass rather than kept for every
    // report at once (they would cost more than the list they make).
    const auto reaction_lines = [&](std::size_t r) {
        return non_empty_lines(cell_text(table, r, col[Reaction], reaction_decimal));
    };
    std::vector<std::size_t> reporting;  // reports with at least one reaction line
    for (std::size_t r = 0; r < n; ++r) {
        if ((r & 1023) == 0) check_cancel(cancel);
        if (!reaction_lines(r).empty()) reporting.push_back(r);
    }
    constexpr std::array<std::size_t, 5> kCopied = {Rnf, Type, Age, Sex, Death};
    constexpr std::array<std::size_t, 5> kCopiedTo = {kColRnf, 3, 4, 5, 9};
    std::array<bool, 5> decimal{};
    for (std::size_t i = 0; i < kCopied.size(); ++i)
        decimal[i] = decimal_over(table, col[kCopied[i]], reporting);

    ProtocolListBuilder builder;
    reading::DateColumnReader entry_date(table, col[Entry], reading::DateOrder::DayFirst);
    const Regex date_pattern = reaction_date_pattern();
    std::vector<std::uint32_t> counters;  // "00", "01", ... by position
    for (std::size_t k = 0; k < reporting.size(); ++k) {
        const std::size_t r = reporting[k];
        if ((k & 255) == 0) check_cancel(cancel);
        if (progress) progress->done = r;
        const std::vector<std::string> lines = reaction_lines(r);
        std::array<std::uint32_t, kDisplayColumnCount> cells{};
        for (std::size_t i = 0; i < kCopied.size(); ++i)
            cells[kCopiedTo[i]] = builder.intern(cell_text(table, r, col[kCopied[i]], decimal[i]));
        const auto entry = entry_date(r);
        cells[kColEntryDate] = builder.intern(entry ? reading::format_date_dmy(*entry, '/') : std::string());
        std::vector<std::string> drugs = non_empty_lines(cell_text(table, r, col[Drug], drug_decimal));
        cells[kColDrug] = builder.intern(
            replace_all(common::join(drugs, "; "), "(S)", std::string(kSuspectedMark) + " (S)"));
        const std::size_t report = builder.add_report(table.value(r, col[Rnf]));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const ReactionLine line = split_reaction_date(lines[i], date_pattern);
            while (counters.size() <= i) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "%02zu", counters.size());
                counters.push_back(builder.intern(buf));
            }
            cells[kColCounter] = counters[i];
            cells[kColReaction] =
                builder.intern(replace_all(line.text, "(G)", std::string(kSeriousMark) + " (G)"));
            cells[kColReactionDate] = builder.intern(line.date);
            builder.add_row(report, cells);
        }
    }
    if (progress) progress->done = n;
    out.list = builder.finish();
    return out;
}

ProtocolLoad load_protocol_file(const std::string& path, const reading::ReadOptions& options,
                                ExpansionProgress* progress) {
    const reading::Table table = read_protocol_table(path, options);
    return expand_protocol_table(table, progress, options.progress);
}

// ---------------------------------------------------------------- filters

namespace {

constexpr std::size_t kFieldCount = 5;

std::array<std::string, kFieldCount> field_terms(const ProtocolFilters& f) {
    return {search_term(f.global), search_term(f.rnf), search_term(f.reaction), search_term(f.drug1),
            search_term(f.drug2)};
}

// The occurrences of a drug term with the marker before each, scanned as
// non-overlapping matches from left to right.
Regex drug_pattern(std::string_view term) {
    return *Regex::compile(R"((\([sc]\))?\s*)" + Regex::escape(term));
}

// The drug rule on a lower-cased text and a trimmed, lower-cased term.
bool drug_logic_lowered(std::string_view text, std::string_view term, bool exclude_concomitants,
                        const Regex* pattern) {
    if (!term_is_valid(term)) return false;
    if (text.find(term) == std::string_view::npos) return false;
    if (!exclude_concomitants) return true;
    std::size_t at = 0;
    while (const auto m = pattern->search(text, at)) {
        if (!m->group1_begin || text.substr(*m->group1_begin, 3) == "(s)") return true;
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
    if (!lo) return "-";
    if (*lo == *hi) return format_day(*lo);
    return format_day(*lo) + " al " + format_day(*hi);
}

// A key of a code value: numbers by value, texts by text, kinds apart.
std::string rnf_key(const reading::Value& v) {
    switch (v.type) {
        case reading::CellType::Number:
            return "n" + reading::format_double_repr(v.number);
        case reading::CellType::Text:
            return "t" + v.text;
        default:
            return "o" + value_text(v);
    }
}

}  // namespace

SearchChange protocol_search_changed(ProtocolSearchState& last, const ProtocolFilters& filters) {
    const auto terms = field_terms(filters);
    ProtocolSearchState now;
    now.exclude_concomitants = filters.exclude_concomitants;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (term_is_valid(terms[i])) now.terms.emplace_back(static_cast<int>(i), terms[i]);
        if (!terms[i].empty()) now.all_empty = false;
    }
    if (now == last) return SearchChange::None;
    if (now.terms.empty() && !now.all_empty && last.all_empty) return SearchChange::Cancel;
    last = std::move(now);
    return SearchChange::Schedule;
}

bool matches_drug_logic(std::string_view text, std::string_view term, bool exclude_concomitants) {
    const std::string t = search_term(term);
    if (!term_is_valid(t)) return false;
    std::optional<Regex> pattern;
    if (exclude_concomitants) pattern = drug_pattern(t);
    return drug_logic_lowered(lower(text), t, exclude_concomitants, pattern ? &*pattern : nullptr);
}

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
    std::unordered_set<std::string> reports;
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
    const reading::Value* previous = nullptr;
    for (const std::size_t r : rows) {
        const reading::Value& code = list.rnf(r);
        // Rows of one report stand together: the key is made once per run.
        if (!code.is_empty() && !(previous && *previous == code)) reports.insert(rnf_key(code));
        previous = &code;
        if (list.cell(r, kColReaction).find("(G)") != std::string_view::npos) ++serious;
        take(r, kColEntryDate, entry_lo, entry_hi);
        take(r, kColReactionDate, reaction_lo, reaction_hi);
    }
    return "Reazioni: " + std::to_string(rows.size()) + " | Schede: " + std::to_string(reports.size()) +
           " | Gravi: " + std::to_string(serious) + " | Inserimento: " + span_text(entry_lo, entry_hi) +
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

    ProtocolView view;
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
        view.rows.push_back(r);
    }

    view.group.reserve(view.rows.size());
    std::uint8_t group = 0;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        if (i > 0 && !(list.rnf(view.rows[i]) == list.rnf(view.rows[i - 1]))) group ^= 1;
        view.group.push_back(group);
    }
    view.statistics = protocol_statistics(list, view.rows);
    return view;
}

// ---------------------------------------------------------------- styles

ProtocolScreenStyle protocol_screen_style(std::uint8_t group) {
    return group ? ProtocolScreenStyle{"#34495e", "#ebebeb"} : ProtocolScreenStyle{"#2b3e50", "#ebebeb"};
}

std::uint32_t protocol_export_fill(std::uint8_t group) {
    return group ? 0xF0F7FF : 0xFFFFFF;
}

}  // namespace orva::pv
