/*
 * Turns a delivery table into compact, index-based data and supplies the small parsing and text
 * helpers around it. One pass over the rows cleans codes and drug ids, reads dates and PDDs, and
 * replaces the texts with indexes into lists of distinct values. A second step sorts the drug list
 * and rewrites the drug indexes to match, so a delivery's drug index is final only when the
 * function returns. The remaining functions work from their arguments alone and share no state.
 */
#include "core/analyses/drug_timeline.h"

// The drug timeline's data: the gap entry, the required columns, the cleaned
// copy of the delivery table, the settings and the texts of the tool's boxes.
// The periods are drug_timeline_periods.*, the window's drawing and the page
// drug_timeline_drawing.cpp, the gap sensitivity drug_timeline_gaps.cpp and
// the label tables drug_timeline_labels.cpp.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "core/common/decimal_text.h"
#include "core/common/file_name.h"
#include "core/common/text_join.h"
#include "core/reading/clean_id.h"
#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"

namespace orva::analyses {

namespace {

// Rows between two cancel checks: 32768, so a long table can be stopped midway without paying for
// a check on each row.
constexpr std::size_t kCancelStride = 1 << 15;

bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Cleans the cells of one column, each distinct text once.
class CleanedColumn {
public:
    CleanedColumn(const reading::Table& t, std::size_t col) : m_table(t), m_col(col) {}

    // For a text cell the result refers to a map entry, which stays valid while more texts are
    // added. For other cells it refers to the scratch string, which the next non-text call on the
    // same object overwrites, so use or copy it before then.
    const std::string& operator()(std::size_t row) {
        if (m_table.type(row, m_col) == reading::CellType::Text) {
            const std::uint32_t id = m_table.column(m_col).text_id(row);
            auto it = m_texts.find(id);
            if (it == m_texts.end()) it = m_texts.emplace(id, clean_id_cell(m_table, row, m_col)).first;
            return it->second;
        }
        m_scratch = clean_id_cell(m_table, row, m_col);
        return m_scratch;
    }

private:
    const reading::Table& m_table;
    std::size_t m_col;
    std::unordered_map<std::uint32_t, std::string> m_texts;
    std::string m_scratch;
};

// Interns texts into a list, giving each its index.
class Interner {
public:
    std::uint32_t operator()(const std::string& s) {
        // The index is the list size before the insertion, so a new text gets exactly the position
        // push_back then gives it; a known text returns its earlier index and the list is
        // untouched.
        auto [it, inserted] = m_index.try_emplace(s, static_cast<std::uint32_t>(m_items.size()));
        if (inserted) m_items.push_back(s);
        return it->second;
    }
    std::vector<std::string>& items() { return m_items; }

private:
    std::unordered_map<std::string, std::uint32_t> m_index;
    std::vector<std::string> m_items;
};

// Infinities and NaN collapse into the one NaN that marks an empty PDD, so later code has a single
// case to test.
double normalised_pdd(double v) {
    if (!std::isfinite(v)) return charts::kNaN;
    return v == 0 ? 0.0 : v;  // -0 and 0 are one value
}

}  // namespace

// ---------------------------------------------------------------- entry, columns

std::int64_t timeline_gap(std::string_view entry) {
    const std::string_view t = reading::trim_blanks(entry);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // An empty entry and a lone sign both end here and give 60.
    if (i == t.size()) return kDefaultTimelineGap;
    std::int64_t v = 0;
    bool saturated = false;
    for (; i < t.size(); ++i) {
        if (!ascii_digit(t[i])) return kDefaultTimelineGap;
        const int digit = t[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With v =
        // 922337203685477580 a next digit 7 still fits and gives the maximum, while 8 saturates.
        // The loop goes on after saturation so that a later non-digit still yields the default.
        if (!saturated && v > (std::numeric_limits<std::int64_t>::max() - digit) / 10) saturated = true;
        if (!saturated) v = v * 10 + digit;
    }
    if (saturated)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return negative ? -v : v;
}

reading::MissingColumns missing_timeline_columns(const reading::Table& table) {
    return find_missing_columns(table, {"code", "drug_id", "dos"});
}

std::string missing_columns_text(const reading::MissingColumns& missing) {
    std::vector<std::string> quoted;
    for (const auto& m : missing.names) quoted.push_back("'" + m + "'");
    return "Pannello richiede le colonne: [" + common::join(quoted, ", ") + "]";
}

std::optional<double> timeline_pdd_text(std::string_view text) {
    // Too small reads as zero (never -0); too large is no PDD.
    const auto scanned = common::scan_decimal(reading::trim_blanks(text));
    if (!scanned || scanned->range == common::DecimalRange::Overflow) return std::nullopt;
    return scanned->value == 0 ? 0.0 : scanned->value;
}

// ---------------------------------------------------------------- cleaned copy

TimelineData clean_timeline_table(const reading::Table& table, const common::ProgressState* progress) {
    // Must come before the look-ups below, which dereference the results of find_column for the
    // required columns without a check.
    reading::MissingColumns missing = missing_timeline_columns(table);
    if (!missing.empty()) throw TimelineColumnsError(std::move(missing));
    const std::size_t code_col = *table.find_column("code");
    const std::size_t drug_col = *table.find_column("drug_id");
    const std::size_t dos_col = *table.find_column("dos");
    const std::optional<std::size_t> pdd_col = table.find_column("pdd");

    TimelineData data;
    data.has_pdd_column = pdd_col.has_value();
    CleanedColumn codes(table, code_col), drugs(table, drug_col);
    reading::DateColumnReader dates(table, dos_col, reading::DateOrder::DayFirst);
    std::unordered_map<std::uint32_t, double> pdd_texts;
    Interner patients, drug_ids, file_ids;
    data.deliveries.reserve(table.row_count());

    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelStride == 0) check_cancel(progress);
        const std::string* drug = nullptr;
        // The coverage list is filled before the date and code are examined, so an id whose rows
        // are all dropped later is still listed.
        if (!table.is_empty(r, drug_col)) {
            drug = &drugs(r);
            if (!drug->empty()) file_ids(*drug);
        }
        if (!drug || drug->empty()) continue;
        // Rows are rejected before anything is interned for them, so each entry of the patient and
        // drug lists has at least one delivery.
        const std::optional<reading::Millis> dos = dates(r);
        if (!dos) continue;
        const std::string& code = codes(r);
        if (code.empty()) continue;

        TimelineDelivery d;
        d.patient = patients(code);
        // Still the index by first appearance; it is replaced by the sorted one after the loop.
        d.drug = drug_ids(*drug);
        d.date = *dos;
        if (pdd_col) {
            switch (table.type(r, *pdd_col)) {
                case reading::CellType::Number:
                    d.pdd = normalised_pdd(table.number(r, *pdd_col));
                    break;
                case reading::CellType::Text: {
                    // Texts are parsed once per text id. Unreadable ones are stored as NaN too, so
                    // they are not parsed again.
                    const std::uint32_t id = table.column(*pdd_col).text_id(r);
                    auto it = pdd_texts.find(id);
                    if (it == pdd_texts.end())
                        it = pdd_texts
                                 .emplace(id,
                                          timeline_pdd_text(table.text(r, *pdd_col)).value_or(charts::kNaN))
                                 .first;
                    d.pdd = it->second;
                    break;
                }
                // Cells of other types keep the NaN that TimelineDelivery starts with.
                default:
                    break;
            }
        }
        data.deliveries.push_back(d);
    }

    // Drug ids in text order: indexes follow it, so comparing indexes is
    // comparing ids.
    std::vector<std::string>& interned = drug_ids.items();
    std::vector<std::uint32_t> order(interned.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return interned[a] < interned[b]; });
    // The inverse of order: it maps an old index to its sorted position. Ids interned as C, A, B
    // give order 1, 2, 0 and rank 2, 0, 1, so a delivery holding 0 (C) becomes 2.
    std::vector<std::uint32_t> rank(interned.size(), 0);
    for (std::uint32_t k = 0; k < order.size(); ++k) {
        rank[order[k]] = k;
        data.drugs.push_back(interned[order[k]]);
    }
    for (TimelineDelivery& d : data.deliveries) d.drug = rank[d.drug];

    // Patient codes stay in order of first appearance, so the indexes in the deliveries remain
    // right without a remap.
    data.codes = std::move(patients.items());
    data.file_drug_ids = std::move(file_ids.items());
    // Can be sorted in place because the indexes handed out for this list were never stored.
    std::sort(data.file_drug_ids.begin(), data.file_drug_ids.end());
    check_cancel(progress);
    return data;
}

// ---------------------------------------------------------------- settings, texts

TimelineColorMode timeline_color_mode(const TimelineData& data, const TimelineSettings& settings) {
    return settings.color_by_pdd && data.has_pdd_column ? TimelineColorMode::Pdd : TimelineColorMode::Drug;
}

std::string drug_label(const DrugLabels& labels, const std::string& drug) {
    const auto it = labels.find(drug);
    return it == labels.end() || it->second.empty() ? drug : it->second;
}

std::string pdd_text(double pdd) {
    if (std::isnan(pdd)) return "N/D";
    // Plain notation can be long: the largest doubles have 309 digits before the point and the
    // smallest over 300 zeros after it, which 512 characters hold.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, pdd, std::chars_format::fixed);
    std::string out(buf, r.ec == std::errc() ? r.ptr : buf);
    // Whole numbers come out of to_chars without a point, so 10 becomes "10.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::string timeline_status(std::string_view path) {
    return "File: " + file_name_of(path, common::PathSeparators::Native);
}

std::string timeline_load_error_text(std::string_view error) {
    // The view is copied into a std::string so that operator+ can join it; it has to stay valid
    // only during the call.
    return "Errore nel caricamento:\n" + std::string(error);
}

std::string mapping_loaded_text(std::size_t rows) {
    return "Caricate " + std::to_string(rows) + " corrispondenze.";
}

std::string mapping_error_text(std::string_view error) {
    return "Impossibile caricare il mapping:\n" + std::string(error);
}

std::string unmapped_text(const std::vector<std::string>& ids) {
    // The ids are written in the order given and the list is not shortened, so the text grows with
    // the number of ids.
    return "Errore Mapping: I seguenti drug_id presenti nel file dati non hanno una corrispondenza nel "
           "mapping "
           "caricato:\n\n" +
           common::join(ids, ", ");
}

std::string timeline_search_miss_text(std::string_view query) {
    // The query appears exactly as passed in, without cleaning or trimming.
    return "Codice '" + std::string(query) + "' non trovato nella timeline.";
}

std::string timeline_page_saved_text(std::string_view path) {
    return "File salvato correttamente:\n" + std::string(path);
}

std::string timeline_page_error_text(std::string_view error) {
    return "Errore durante l'export HTML:\n" + std::string(error);
}

}  // namespace orva::analyses
