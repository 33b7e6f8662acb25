/*
 * Condenses a table of reaction counts into a short ranked list and supplies the texts, cell
 * values and colours to show or export it. A table from read_severity_file goes to
 * build_severity_result, which locates the columns, sets total rows aside, sorts the rest by
 * total, and then filters and appends rows one by one. It notes each special row by its position,
 * and SeverityResult::tag turns a position into a tag that the two style functions map to colours.
 * Rows keep typed values; shown_text, format_val and export_text turn them into display or export
 * form afterwards. The caller owns the search state and the set of removed reactions, so each
 * build starts from the table again.
 */
#include "core/pharmacovigilance/severity.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/pharmacovigilance/pv_text.h"
#include "core/reading/format_readers.h"

namespace orva::pv {

std::string severity_file_label(std::string_view path) {
    // The view is copied into a string because + does not join a literal and a string_view; the
    // other text builders do the same.
    return "File: " + std::string(path);
}

std::string read_error_text(std::string_view error) {
    return "Impossibile leggere il file:\n" + std::string(error);
}

std::string remove_reaction_question(std::string_view reaction) {
    return "Rimuovere definitivamente '" + std::string(reaction) + "' dai risultati?";
}

std::string severity_saved_text(std::string_view path) {
    return "File salvato correttamente:\n" + std::string(path);
}

std::string severity_export_error_text(std::string_view kind, std::string_view error) {
    return "Errore durante l'esportazione " + std::string(kind) + ":\n" + std::string(error);
}

reading::Table read_severity_file(const std::string& path, const reading::ReadOptions& options) {
    constexpr std::string_view kCsv = ".csv";
    // The length test comes first: for a path shorter than the suffix the subtraction would wrap
    // and compare would throw. The match is case-sensitive, so "a.CSV" takes the workbook route.
    if (path.size() >= kCsv.size() && path.compare(path.size() - kCsv.size(), kCsv.size(), kCsv) == 0) {
        reading::Table t = reading::read_csv_file(path, 1, options.progress);
        // On this route the single-delivery filter is a separate step after reading, and it needs
        // the path and the caller's full options.
        return apply_single_delivery_filter(std::move(t), path, options);
    }
    // A copy, since the caller's options are const. Sheet and header row are overwritten whatever
    // the caller chose; the other settings, such as progress, carry over.
    reading::ReadOptions first_sheet = options;
    first_sheet.sheet = reading::SheetChoice::by_index(0);
    first_sheet.header_row = 1;
    return read_workbook_table(path, first_sheet);
}

SeverityColumns find_severity_columns(const std::vector<std::string>& names) {
    SeverityColumns out;
    out.text.resize(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string key = search_term(names[c]);
        // The test for an unset column makes the first match win, so a later column of the same
        // name is ignored here and treated as an ordinary one.
        if (!out.reaction && key == "adr (pt)") out.reaction = c;
        if (!out.total && key == "grand total") out.total = c;
        out.text[c] = lower(names[c]).find("adr") != std::string::npos;
    }
    return out;
}

// ---------------------------------------------------------------- searches

namespace {

// The coloured terms in field order, with their field number.
std::vector<std::pair<std::string, std::size_t>> coloured_terms(const SeverityFields& fields) {
    // The field index travels with its term because short fields are skipped. Fields "ab", "rash"
    // and "" give the single pair ("rash", 1), so the match still gets the second field's colour.
    std::vector<std::pair<std::string, std::size_t>> out;
    for (std::size_t k = 0; k < fields.search.size(); ++k) {
        const std::string term = search_term(fields.search[k]);
        // Length is measured before lower-casing, which can add code points: "İab" has 3 as typed
        // but 4 once lowered, and must not pass.
        if (term_is_valid(trim(fields.search[k]))) out.emplace_back(term, k);
    }
    return out;
}

}  // namespace

bool severity_search_changed(SeveritySearchState& last, const SeverityFields& fields) {
    SeveritySearchState now;
    // Only the terms enter the state, without field numbers. Moving them out is fine because the
    // vector is a temporary that lives as long as the loop.
    for (auto& [term, k] : coloured_terms(fields)) now.terms.push_back(std::move(term));
    std::sort(now.terms.begin(), now.terms.end());
    now.global = search_term(fields.global);
    bool all_empty = trim(fields.global).empty();
    for (const auto& s : fields.search) all_empty = all_empty && trim(s).empty();
    // Typing "ab" in an empty coloured field leaves the state equal, as the term is too short, and
    // returns false. With all four fields blank the answer is true even if nothing changed.
    if (now == last && !all_empty) return false;
    last = std::move(now);
    return true;
}

// ---------------------------------------------------------------- result

std::string_view severity_tag_name(SeverityTag tag) {
    switch (tag) {
        case SeverityTag::Top0:
            return "highlight_top_0";
        case SeverityTag::Top1:
            return "highlight_top_1";
        case SeverityTag::Top2:
            return "highlight_top_2";
        case SeverityTag::Other0:
            return "highlight_other_0";
        case SeverityTag::Other1:
            return "highlight_other_1";
        case SeverityTag::Other2:
            return "highlight_other_2";
        case SeverityTag::Omissis:
            return "highlight_omissis";
        case SeverityTag::Total:
            return "highlight_total";
        case SeverityTag::Default:
            // Breaks to the return after the switch, which also covers a value outside the
            // enumeration.
            break;
    }
    return "default_row";
}

std::string_view severity_kind_name(SeverityRowKind kind) {
    switch (kind) {
        case SeverityRowKind::Ranked:
            return "ranked";
        case SeverityRowKind::Omission:
            return "omission";
        case SeverityRowKind::Tail:
            return "tail";
        case SeverityRowKind::Total:
            break;
    }
    return "total";
}

// Positions index `rows` as built, so inserting, removing or reordering rows afterwards would put
// tags on the wrong ones. A position past the end gives Default.
SeverityTag SeverityResult::tag(std::size_t position) const {
    if (const auto it = row_highlights.find(position); it != row_highlights.end()) return it->second;
    if (std::find(omissis.begin(), omissis.end(), position) != omissis.end()) return SeverityTag::Omissis;
    if (total && *total == position) return SeverityTag::Total;
    return SeverityTag::Default;
}

namespace {

// The ranking key of a total cell: a number, a text that reads as one, a
// truth value as 1 or 0; anything else 0.
double ranking_total(const reading::Value& v) {
    switch (v.type) {
        case reading::CellType::Number:
            // NaN must not reach the sort: it compares false with everything, which breaks the
            // ordering std::stable_sort requires.
            return std::isfinite(v.number) ? v.number : 0;
        case reading::CellType::Text:
            return reads_as_number(v.text).value_or(0);
        case reading::CellType::Bool:
            return v.truth ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

// Works on row indices into the table and copies values only for rows that make it into the
// result. Omission rows and the total row bypass both the filters and the exclusions.
std::optional<SeverityResult> build_severity_result(const reading::Table& table, const SeverityFields& fields,
                                                    const std::set<std::string>& excluded) {
    SeverityResult out;
    out.columns = table.column_names();
    out.layout = find_severity_columns(out.columns);
    const auto& layout = out.layout;
    if (!layout.total) return std::nullopt;
    const std::size_t ncols = table.column_count();
    const std::size_t total_col = *layout.total;

    std::vector<bool> decimal(ncols);
    // Found once per column, so that a cell has the same text form in the global filter, the
    // reaction match and the exclusion test.
    for (std::size_t c = 0; c < ncols; ++c) decimal[c] = column_is_decimal(table, c);

    // The total rows leave the ranking; the first of them is shown last.
    std::vector<std::size_t> ranked;
    std::optional<std::size_t> total_row;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        // Without a reaction column no row can be recognised as a total, and all of them are
        // ranked. Further total rows are dropped, neither ranked nor shown.
        if (layout.reaction &&
            search_term(cell_text(table, r, *layout.reaction, decimal[*layout.reaction])) == "grand total") {
            if (!total_row) total_row = r;
            continue;
        }
        ranked.push_back(r);
    }
    // Indexed by table row, not by rank, so the sort can move the indices while the lookups stay
    // valid. Totals of 5, 9 and 5 in rows 0, 1 and 2 give the order 1, 0, 2.
    std::vector<double> totals(table.row_count());
    for (const std::size_t r : ranked) totals[r] = ranking_total(table.value(r, total_col));
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](std::size_t a, std::size_t b) { return totals[a] > totals[b]; });

    // The global term has no minimum length: a single character already filters, unlike the
    // coloured terms.
    const std::string global = search_term(fields.global);
    const auto colours = coloured_terms(fields);

    const auto values_of = [&](std::size_t r) {
        std::vector<reading::Value> v(ncols);
        for (std::size_t c = 0; c < ncols; ++c) v[c] = table.value(r, c);
        v[total_col] = reading::Value::num(totals[r]);
        return v;
    };
    // The global filter sees each cell's text form; the total as the number
    // it ranked by, in decimal form ("30.0").
    const auto passes_global = [&](std::size_t r) {
        if (global.empty()) return true;
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::string text =
                c == total_col ? reading::format_number(totals[r], true) : cell_text(table, r, c, decimal[c]);
            if (lower(text).find(global) != std::string::npos) return true;
        }
        return false;
    };
    // The lowest field wins when several match: with "pain" in the first and "back pain" in the
    // second, "Back pain" gets the first colour.
    const auto colour_of = [&](std::size_t r) -> std::optional<std::size_t> {
        if (!layout.reaction || colours.empty() || table.is_empty(r, *layout.reaction)) return std::nullopt;
        const std::string reaction = lower(cell_text(table, r, *layout.reaction, decimal[*layout.reaction]));
        for (const auto& [term, k] : colours)
            if (reaction.find(term) != std::string::npos) return k;
        return std::nullopt;
    };
    const auto is_excluded = [&](std::size_t r) {
        const std::string text = layout.reaction
                                     ? cell_text(table, r, *layout.reaction, decimal[*layout.reaction])
                                     : std::string();
        // An exact lookup, with no trimming or lower-casing, so the set must hold reactions
        // spelled as the cell's text.
        return excluded.count(text) != 0;
    };
    const auto add = [&](SeverityRowKind kind, std::vector<reading::Value> values,
                         std::optional<SeverityTag> tag) {
        // The row's position is the size before it is appended, so push_back has to stay last.
        if (tag) out.row_highlights[out.rows.size()] = *tag;
        if (kind == SeverityRowKind::Omission) out.omissis.push_back(out.rows.size());
        if (kind == SeverityRowKind::Total) out.total = out.rows.size();
        out.rows.push_back(SeverityRow{kind, std::move(values)});
    };
    const auto omission_row = [&] {
        std::vector<reading::Value> v(ncols, reading::Value::str(kNotAvailable));
        // Without a reaction column the marker goes into the first column, so the row can still be
        // recognised.
        if (ncols) v[layout.reaction.value_or(0)] = reading::Value::str(kOmissis);
        return v;
    };

    // The cut is made on rank before any filter, and gaps are not filled from below: if 3 of the
    // top 15 are excluded, 12 ranked rows remain and the 16th does not move up.
    const std::size_t top = std::min(kTopReactions, ranked.size());
    for (std::size_t i = 0; i < top; ++i) {
        const std::size_t r = ranked[i];
        if (!passes_global(r) || is_excluded(r)) continue;
        std::optional<SeverityTag> tag;
        // Adding the field index to Top0 relies on Top0 to Top2 being consecutive and in field
        // order: index 1 gives Top1. The tail below relies on the same for Other0 to Other2.
        if (const auto k = colour_of(r))
            tag = static_cast<SeverityTag>(static_cast<std::size_t>(SeverityTag::Top0) + *k);
        add(SeverityRowKind::Ranked, values_of(r), tag);
    }
    // Both omission rows are added even if no row comes back between them; with 15 ranked rows or
    // fewer there are none.
    if (ranked.size() > top) {
        add(SeverityRowKind::Omission, omission_row(), std::nullopt);
        // Coloured terms take precedence: only rows matching one return from below, still narrowed
        // by the global term. The global term alone brings back every row that passes it,
        // untagged. With neither, the loop does not run.
        const bool by_colour = !colours.empty() && layout.reaction;
        const bool by_global = colours.empty() && !global.empty();
        for (std::size_t i = top; i < ranked.size() && (by_colour || by_global); ++i) {
            const std::size_t r = ranked[i];
            if (!passes_global(r) || is_excluded(r)) continue;
            if (by_colour) {
                const auto k = colour_of(r);
                if (!k) continue;
                add(SeverityRowKind::Tail, values_of(r),
                    static_cast<SeverityTag>(static_cast<std::size_t>(SeverityTag::Other0) + *k));
            } else {
                add(SeverityRowKind::Tail, values_of(r), std::nullopt);
            }
        }
        add(SeverityRowKind::Omission, omission_row(), std::nullopt);
    }
    if (total_row) {
        std::vector<reading::Value> v(ncols);
        // The values are taken from the table as they are, so a total stored as text stays text
        // here, unlike in ranked and tail rows.
        for (std::size_t c = 0; c < ncols; ++c) v[c] = table.value(*total_row, c);
        add(SeverityRowKind::Total, std::move(v), std::nullopt);
    }
    return out;
}

// ---------------------------------------------------------------- cells

std::string shown_text(const reading::Value& v) {
    switch (v.type) {
        case reading::CellType::Empty:
            return {};
        case reading::CellType::Number:
            // NaN and infinity show as blank; printed, they would appear as words such as "inf".
            return std::isfinite(v.number) ? whole_number_text(v.number) : std::string();
        case reading::CellType::Text:
            return v.text;
        default:
            return value_text(v);
    }
}

reading::Value format_val(const reading::Value& v) {
    if (v.is_empty()) return reading::Value::num(0);
    // Truncating -0.4 gives -0, and adding 0.0 turns that into plain 0, which keeps a "-0" out of
    // the exports.
    if (v.type == reading::CellType::Number)
        return reading::Value::num(std::isfinite(v.number) ? std::trunc(v.number) + 0.0
                                                           : 0.0);  // + 0.0: no -0
    if (v.type != reading::CellType::Text) return v;
    if (v.text.empty() || lower(v.text) == "nan") return reading::Value::num(0);
    if (v.text == kOmissis || v.text == kGrandTotal || v.text == kNotAvailable) return v;
    // "12.7" becomes the number 12, while "12,5" does not read as a number and stays text.
    if (const auto n = reads_as_number(v.text)) return reading::Value::num(std::trunc(*n) + 0.0);
    return v;
}

std::string export_text(const reading::Value& v) {
    // There is no check for NaN or infinity here; format_val has already replaced them with 0 in
    // the values it returns.
    if (v.type == reading::CellType::Number) return whole_number_text(v.number);
    return v.type == reading::CellType::Text ? v.text : value_text(v);
}

std::optional<std::string> removable_reaction(const SeverityResult& result, std::size_t position) {
    // An outdated position, or a row with fewer values than the reaction column needs, gives
    // nullopt instead of a read out of bounds.
    if (!result.layout.reaction || position >= result.rows.size()) return std::nullopt;
    const auto& values = result.rows[position].values;
    if (*result.layout.reaction >= values.size()) return std::nullopt;
    std::string text = shown_text(values[*result.layout.reaction]);
    if (text.empty() || text == kOmissis || text == kGrandTotal) return std::nullopt;
    return text;
}

// ---------------------------------------------------------------- styles

SeverityExportStyle severity_export_style(SeverityTag tag) {
    // Each field has a pair of one hue: a dark fill with bold white text for top rows, a pale fill
    // with black text for tail rows.
    switch (tag) {
        case SeverityTag::Top0:
            return {0x004085, 0xFFFFFF, true};
        case SeverityTag::Other0:
            return {0xCCE5FF, 0x000000, false};
        case SeverityTag::Top1:
            return {0x856404, 0xFFFFFF, true};
        case SeverityTag::Other1:
            return {0xFFF3CD, 0x000000, false};
        case SeverityTag::Top2:
            return {0x155724, 0xFFFFFF, true};
        case SeverityTag::Other2:
            return {0xD4EDDA, 0x000000, false};
        case SeverityTag::Omissis:
            return {0xD3D3D3, 0x000000, false};
        case SeverityTag::Total:
            return {0xF8F9FA, 0x000000, true};
        case SeverityTag::Default:
            break;
    }
    return {0xFFFFFF, 0x000000, false};
}

SeverityScreenStyle severity_screen_style(SeverityTag tag) {
    // Highlight and omission colours repeat those of severity_export_style, so change both
    // together. Total and default rows have their own dark scheme, and of all rows only the total
    // is bold.
    switch (tag) {
        case SeverityTag::Top0:
            return {"#004085", "#ffffff", false, 0};
        case SeverityTag::Other0:
            return {"#cce5ff", "#000000", false, 0};
        case SeverityTag::Top1:
            return {"#856404", "#ffffff", false, 0};
        case SeverityTag::Other1:
            return {"#fff3cd", "#000000", false, 0};
        case SeverityTag::Top2:
            return {"#155724", "#ffffff", false, 0};
        case SeverityTag::Other2:
            return {"#d4edda", "#000000", false, 0};
        case SeverityTag::Omissis:
            return {"#d3d3d3", "#000000", false, 0};
        case SeverityTag::Total:
            return {"#34495e", "#ebebeb", true, 11};
        case SeverityTag::Default:
            break;
    }
    return {"#2b3e50", "#ebebeb", false, 0};
}

const char* severity_field_colour(std::size_t k) {
    static constexpr const char* kColours[] = {"#5bc0de", "#f0ad4e", "#5cb85c"};
    // An index above 2 gets the last colour instead of reading past the array. The explicit
    // template argument is needed because the literal 2 is an int.
    return kColours[std::min<std::size_t>(k, 2)];
}

}  // namespace orva::pv
