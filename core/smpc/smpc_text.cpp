/*
 * Cuts an Italian SmPC down to its section 4.8 and reaction table and turns both into plain text.
 * SectionLocator gathers pages through add_page, and section_text then cuts the gathered text;
 * clean_smpc_text tidies a text by patterns. assemble_reaction_table sends each data cell through
 * deep_clean and each row through is_valid_row, and the render functions lay out its result. The
 * patterns are function-local statics, compiled on first use and shared by later calls.
 */
#include "core/smpc/smpc_text.h"

#include <algorithm>

#include "core/common/utf8.h"
#include "core/reading/normalize.h"
#include "core/smpc/page_text.h"
#include "core/smpc/smpc_regex.h"

namespace orva::smpc {
namespace {

const Regex& start_line_mark() {
    static const Regex r(R"(^4\.8\.?\s+[A-Za-z])", Regex::kMultiline);
    return r;
}
// Fallback for a heading that does not begin its line. The title word is required here, so a bare
// cross-reference such as "vedere paragrafo 4.8" does not match.
const Regex& start_title_mark() {
    static const Regex r(R"(\b4\.8\.?\s+(?:Effetti|Reazioni))", Regex::kCaseless);
    return r;
}
const Regex& end_line_mark() {
    static const Regex r(R"(^4\.9\.?\s+[A-Za-z])", Regex::kMultiline);
    return r;
}
const Regex& end_title_mark() {
    static const Regex r(R"(\b4\.9\.?\s+(?:Sovradosaggio))", Regex::kCaseless);
    return r;
}
// Takes "a) " or "1. " off a line. "4.8 Effetti" stays, as a digit follows "4.", and so does "5
// mg", as the pattern wants a separator and then more white space.
const Regex& list_marker() {
    static const Regex r(R"(^[0-9a-zA-Z][\.\)\s-]{1,2}\s+)");
    return r;
}

// The views point into `s`, which must outlive them unchanged. There is always at least one line,
// and a final newline gives an empty last one.
std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t b = 0;
    for (;;) {
        const std::size_t e = s.find('\n', b);
        out.push_back(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
        if (e == std::string_view::npos) break;
        b = e + 1;
    }
    return out;
}

bool is_digit_cp(char32_t cp) {
    static const Regex decimal(R"(^\p{Nd}$)");
    if (cp >= '0' && cp <= '9') return true;
    if (cp < 0x80) return false;
    // Digits that are not decimal digits but count as digits: superscripts, subscripts and the
    // circled, parenthesised and dotted forms.
    if (cp == 0xB2 || cp == 0xB3 || cp == 0xB9 || cp == 0x2070 || (cp >= 0x2074 && cp <= 0x2079) ||
        (cp >= 0x2080 && cp <= 0x2089) || (cp >= 0x2460 && cp <= 0x2468) || (cp >= 0x2474 && cp <= 0x247C) ||
        (cp >= 0x2488 && cp <= 0x2490) || cp == 0x24EA || (cp >= 0x24F5 && cp <= 0x24FD) || cp == 0x24FF ||
        (cp >= 0x2776 && cp <= 0x277E) || (cp >= 0x2780 && cp <= 0x2788) || (cp >= 0x278A && cp <= 0x2792) ||
        (cp >= 0x1369 && cp <= 0x1371) || cp == 0x19DA || (cp >= 0x1F100 && cp <= 0x1F10A))
        return true;
    std::string one;
    common::encode_utf8(cp, one);
    return decimal.found_in(one);
}

// Decides alignment only: "12" and "-0.5" go to the right, while "1,5", "1/10" and "5%" stay on
// the left.
bool is_number_text(std::string_view s) {
    static const Regex number(R"(^[+-]?[0-9]+(?:\.[0-9]+)?$)");
    return number.found_in(s);
}

std::string pad(const std::string& s, std::size_t width, bool right) {
    const std::size_t n = text_length(s);
    if (n >= width) return s;
    const std::string fill(width - n, ' ');
    return right ? fill + s : s + fill;
}

}  // namespace

std::size_t text_length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(s, i, cp);
        i += len ? len : 1;
        ++n;
    }
    return n;
}

bool is_digit_text(std::string_view s) {
    if (s.empty()) return false;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(s, i, cp);
        if (!len || !is_digit_cp(cp)) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> find_medicine_name(const std::vector<std::string>& page_texts) {
    static constexpr std::string_view kHeading = "1. DENOMINAZIONE DEL MEDICINALE";
    for (const std::size_t page : {std::size_t{1}, std::size_t{0}}) {
        if (page >= page_texts.size()) continue;
        const auto lines = split_lines(page_texts[page]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (reading::to_upper_utf8(lines[i]).find(kHeading) == std::string::npos) continue;
            for (std::size_t j = i + 1; j < lines.size() && j <= i + 5; ++j) {
                const std::string_view t = reading::trim_blanks(lines[j]);
                if (text_length(t) > 2) return std::string(t);
            }
        }
    }
    return std::nullopt;
}

bool SectionLocator::add_page(int number, const std::string& text) {
    m_full += text;
    // The newline puts the next page's first line at a line start, where the ^ of the line marks
    // can match.
    m_full += '\n';
    // A later page with a start mark overwrites an earlier one, so the last such page before the
    // end counts.
    if (start_line_mark().found_in(text) || start_title_mark().found_in(text)) m_start = number;
    // m_start is 1 until a mark is found, so end marks count only once the start lies beyond page
    // 1. The start is set just above, so both marks on page 5 give start 5 and end 5.
    if (m_start > 1 && (end_line_mark().found_in(text) || end_title_mark().found_in(text))) {
        m_end = number;
        return false;
    }
    return true;
}

std::string SectionLocator::section_text() const {
    auto m = start_line_mark().search(m_full);
    if (!m) m = start_title_mark().search(m_full);
    if (!m) return m_full;
    // The end is sought from the start mark on, so a "4.9" line earlier in the document cannot cut
    // the section.
    const std::string_view section = std::string_view(m_full).substr(m->begin);
    const auto end = end_line_mark().search(section);
    return std::string(end ? section.substr(0, end->begin) : section);
}

std::string clean_smpc_text(std::string_view text) {
    static const Regex page_counter(R"(pagina\s+\d+\s+di\s+\d+)", Regex::kCaseless);
    // Only a line that is nothing but "n / m" is a page number: fractions of the frequency
    // convention (≥1/10) and dates (10/06/2024) are what the section says.
    static const Regex slash_digits(R"(^[ \t]*\d+[ \t]*/[ \t]*\d+[ \t]*$)", Regex::kMultiline);
    // A consonant before an apostrophe is an elided article or preposition (l'incidenza).
    static const Regex lone_consonant(R"((?<!\w)[b-df-hj-np-tv-zB-DF-HJ-NP-TV-Z](?!\w)(?!['’]))");
    static const Regex dot_runs(R"([\.\-\*•]{2,})");
    static const Regex foreign(R"([^\x{00}-\x{7F}àèéìòùÀÈÉÌÒÙ’≤≥±×µ°\n]+)");
    static const Regex spaces(R"( {2,})");

    // These removals come before the split, so a line holding just "Pagina 3 di 12" or a row of
    // dots becomes empty and the loop drops it. Single vowels survive the consonant rule, since a,
    // e, i and o are Italian words.
    std::string s = page_counter.replace_all(text, "");
    s = slash_digits.replace_all(s, "");
    s = lone_consonant.replace_all(s, "");
    s = dot_runs.replace_all(s, "");

    std::string joined;
    bool first = true;
    for (const std::string_view raw : split_lines(s)) {
        const std::string_view line = reading::trim_blanks(raw);
        if (line.empty()) continue;
        if (text_length(line) == 1 && !is_digit_text(line)) continue;
        if (!first) joined.push_back('\n');
        first = false;
        joined += list_marker().replace_all(line, "");
    }
    s = foreign.replace_all(joined, " ");
    s = spaces.replace_all(s, " ");
    return std::string(reading::trim_blanks(s));
}

std::string deep_clean(const TableCell& cell) {
    static const Regex leading_symbols(R"(^[^\w\s]+)");
    // Apostrophes, comparison and dose signs are part of what a cell says ("dell'orecchio", "≥1/10").
    static const Regex unwanted(R"([^\w\sàèéìòùÀÈÉÌÒÙ\.,:;%\-\(\)/'’<>≤≥=+±×µ°\[\]])");
    static const Regex blanks(R"(\s+)");
    if (!cell || cell->empty()) return {};
    std::string s = *cell;
    std::replace(s.begin(), s.end(), '\n', ' ');
    s = std::string(reading::trim_blanks(s));
    s = leading_symbols.replace_all(s, "");
    s = list_marker().replace_all(s, "");
    s = unwanted.replace_all(s, "");
    // Comes after the removals, which can leave gaps: "nausea * vomito" loses its asterisk and
    // would keep two spaces.
    s = blanks.replace_all(s, " ");
    return std::string(reading::trim_blanks(s));
}

bool is_valid_row(const std::vector<std::string>& row) {
    std::string joined;
    for (const auto& c : row) joined += c;
    // Cells "12" and "34" join to "1234" and the row is dropped; "1/10" stays, since "/" is no
    // digit.
    const std::string_view t = reading::trim_blanks(joined);
    return text_length(t) >= 3 && !is_digit_text(t);
}

std::optional<ReactionTable> assemble_reaction_table(const std::vector<RuledTable>& tables) {
    std::vector<const RuledTable*> kept;
    for (const RuledTable& t : tables) {
        if (t.rows.size() < 2) continue;
        bool keyword = false;
        for (const TableRow& row : t.rows)
            for (const TableCell& c : row) {
                if (!c || keyword) continue;
                const std::string lower = reading::to_lower_utf8(*c);
                // A substring is enough, so "avvers" covers "Avverse" and "comune" also covers
                // "Non comune".
                for (const std::string_view k : kReactionKeywords)
                    if (lower.find(k) != std::string::npos) keyword = true;
            }
        if (keyword) kept.push_back(&t);
    }
    std::size_t width = 0;
    // The widest row among the kept tables sets one common width. Shorter rows are filled on the
    // right with absent cells, so indexing any row up to `width` stays in range.
    for (const RuledTable* t : kept)
        for (const TableRow& row : t->rows) width = std::max(width, row.size());
    std::vector<TableRow> rows;
    for (const RuledTable* t : kept)
        for (const TableRow& row : t->rows) {
            if (std::none_of(row.begin(), row.end(), [](const TableCell& c) { return c.has_value(); }))
                continue;
            TableRow padded = row;
            padded.resize(width);
            rows.push_back(std::move(padded));
        }
    if (rows.empty()) return std::nullopt;

    ReactionTable out;
    std::size_t first_data = 0;
    if (rows.size() > 1) {
        const auto absent = static_cast<std::size_t>(
            std::count_if(rows[0].begin(), rows[0].end(), [](const TableCell& c) { return !c.has_value(); }));
        // A first row that is mostly absent is passed over and the second names the columns: of 4
        // cells, 3 absent gives 3 > 2 and header 1, while 2 absent gives header 0. A row passed
        // over this way is not kept as data.
        const std::size_t header = static_cast<double>(absent) > static_cast<double>(width) / 2 ? 1 : 0;
        for (std::size_t i = 0; i < width; ++i) {
            const TableCell& c = rows[header][i];
            std::string name;
            if (c) {
                name = *c;
                std::replace(name.begin(), name.end(), '\n', ' ');
                name = std::string(reading::trim_blanks(name));
            }
            out.columns.push_back(name.empty() ? "Colonna_" + std::to_string(i) : name);
        }
        first_data = header + 1;
    } else {
        // A lone row is taken as data, and the columns are named "0", "1" and so on.
        for (std::size_t i = 0; i < width; ++i) out.columns.push_back(std::to_string(i));
    }
    // Only one header is set aside for the whole stack; header rows of later tables come through
    // here like data rows.
    for (std::size_t r = first_data; r < rows.size(); ++r) {
        std::vector<std::string> cleaned;
        cleaned.reserve(width);
        for (const TableCell& c : rows[r]) cleaned.push_back(deep_clean(c));
        if (is_valid_row(cleaned)) out.rows.push_back(std::move(cleaned));
    }
    if (out.rows.empty()) return std::nullopt;
    return out;
}

std::string render_table_grid(const ReactionTable& table) {
    const std::size_t n = table.columns.size();
    std::vector<std::size_t> width(n, 0);
    for (std::size_t c = 0; c < n; ++c) {
        width[c] = text_length(table.columns[c]);
        // Reads row[c] unchecked, so each row must be as wide as columns, as
        // assemble_reaction_table leaves it.
        for (const auto& row : table.rows) width[c] = std::max(width[c], text_length(row[c]));
    }
    const auto rule = [&](char edge) {
        std::string s(1, edge);
        for (std::size_t c = 0; c < n; ++c) {
            if (c) s.push_back('+');
            // The 2 covers the space on either side of a cell. Widths 3 and 5 give 1 + 5 + 1 + 7 +
            // 1 = 15 characters, the same as `line` with 2 + 3 + 3 + 5 + 2.
            s.append(width[c] + 2, '-');
        }
        s.push_back(edge);
        return s;
    };
    const auto line = [&](const std::vector<std::string>& cells, bool align_numbers) {
        std::string s = "|";
        for (std::size_t c = 0; c < n; ++c) {
            s += c ? " | " : " ";
            s += pad(cells[c], width[c], align_numbers && is_number_text(cells[c]));
        }
        s += " |";
        return s;
    };
    std::string out = rule('+') + "\n" + line(table.columns, false) + "\n" + rule('|');
    for (const auto& row : table.rows) out += "\n" + line(row, true);
    out += "\n" + rule('+');
    return out;
}

std::string render_table_text(const ReactionTable& table) {
    std::string bar;
    for (int i = 0; i < 60; ++i) bar += "═";
    return "\n\n" + bar + "\n   TABELLA REAZIONI AVVERSE (Formato Testuale)\n" + bar + "\n\n" +
           render_table_grid(table);
}

}  // namespace orva::smpc
