/*
 * Computes adherence indicators straight from single deliveries, each covering mg / pdd days, and
 * prepares the result as texts and as a workbook. Rows are checked one by one and gathered into
 * units, a unit being one patient with one drug, or one patient alone when drugs are pooled. Each
 * unit then gets a window starting at its first valid delivery, and its fills and intervals are
 * appended to lists shared by the whole result, which point back to the unit by index. Units with
 * a rejected delivery stay in the list but are left out of the means. The text and export
 * functions only read the finished result, and several of them depend on the same order of mean
 * keys.
 */
#include "core/analyses/adherence_deliveries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include "core/analyses/adherence.h"
#include "core/analyses/patient_codes.h"
#include "core/common/decimal_text.h"
#include "core/common/fixed_text.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/clean_id.h"
#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"

namespace orva::analyses {

namespace {

// Cancel is checked once in 65536 rows, which keeps the check's cost out of the row loop.
constexpr std::size_t kCancelEvery = 1 << 16;
constexpr std::size_t kShownColumns = 10;
constexpr std::size_t kShownRejected = 10;

// Positions into `DeliveryColumns::index`, which is filled in the order of `kDeliveryColumns`; the
// two orders must stay the same.
enum Col { kCode, kDrug, kDos, kMg, kPdd };

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Division truncates toward zero, so times before the epoch need one day less: -1 ms gives
// quotient 0 and remainder -1, hence day -1. Any time of day falls on its own calendar day.
std::int64_t day_of(reading::Millis ms) {
    std::int64_t d = ms / reading::kMillisPerDay;
    if (ms % reading::kMillisPerDay < 0) --d;
    return d;
}

// Each failure maps to its own reason text in the list of rejected rows.
enum class NumberCheck { Ok, Missing, NotNumeric, NotPositive };

// The mg or pdd of a row, by the reading rules of the header.
NumberCheck delivery_number(const reading::Table& t, std::size_t r, std::size_t c, double& out) {
    switch (t.type(r, c)) {
        case reading::CellType::Empty:
            return NumberCheck::Missing;
        case reading::CellType::Number:
            out = t.number(r, c);
            break;
        case reading::CellType::Text: {
            const auto v = delivery_number_text(t.text(r, c));
            if (!v) return NumberCheck::NotNumeric;
            out = *v;
            break;
        }
        default:
            // Truth values and dates are refused rather than turned into numbers.
            return NumberCheck::NotNumeric;
    }
    // `out` may already hold the refused value here, so callers must look at the check before
    // using it.
    return out <= 0 ? NumberCheck::NotPositive : NumberCheck::Ok;
}

// A valid delivery before the unit's window is known.
struct Delivery {
    std::size_t row;  // table row (from 0)
    std::int64_t day;
    double supply;
};

// Sorts by patient and then drug. The map built on it therefore yields the units in code order,
// and that is the order of the result and of the exported rows.
struct UnitKey {
    std::uint32_t patient;  // position in code order
    std::string drug;       // empty when pooled
    bool operator<(const UnitKey& o) const {
        if (patient != o.patient) return patient < o.patient;
        return drug < o.drug;  // char_traits<char> compares as unsigned bytes: code-point order
    }
};

// What the row loop gathers per unit; `rejected` counts rows that belong to the unit but could not
// be used.
struct UnitWork {
    std::vector<Delivery> deliveries;
    std::size_t rejected = 0;
};

// Fills the indicators of a unit from its valid deliveries.
void compute_unit(DeliveryUnit& u, std::size_t unit_index, std::vector<Delivery>& deliveries,
                  const DeliveryOptions& options, DeliveryResult& out) {
    // Reads `u.rejected`, so the caller must set it first. A unit without valid deliveries leaves
    // at the next line with all its indicators empty.
    u.complete = u.rejected == 0;
    if (deliveries.empty()) return;
    // The earliest valid delivery opens the window. Rows before the chosen start are already gone,
    // so an older delivery can't become the index day.
    const std::int64_t index_day =
        std::min_element(deliveries.begin(), deliveries.end(), [](const Delivery& a, const Delivery& b) {
            return a.day < b.day;
        })->day;
    std::int64_t m = options.follow_up;
    // An end date shortens the follow-up, both ends counted: index day 11 and end day 100 leave
    // 100 - 11 + 1 = 90 days. Deliveries after the end were dropped earlier, so this term is at
    // least 1.
    if (options.end) m = std::min<std::int64_t>(m, day_of(*options.end) - index_day + 1);
    u.index_date = index_day * reading::kMillisPerDay;
    // The last day inside the window, not the day after it; hence the -1.
    u.window_end = (index_day + m - 1) * reading::kMillisPerDay;
    u.follow_up_days = m;

    // Same-day deliveries go from smaller to larger supply, so the largest is the day's last fill,
    // which matters for the figures built on the last fill. The row number settles full ties and
    // makes the order the same on every run.
    std::sort(deliveries.begin(), deliveries.end(), [](const Delivery& a, const Delivery& b) {
        if (a.day != b.day) return a.day < b.day;
        if (a.supply != b.supply) return a.supply < b.supply;
        return a.row < b.row;
    });

    // `out.fills` already holds the earlier units' fills; this unit's own begin here.
    const std::size_t first_fill = out.fills.size();
    for (const Delivery& d : deliveries) {
        // Days are numbered from 1, the index day. A delivery past the window is counted but
        // becomes no fill, and it does not make the unit incomplete.
        const std::int64_t rx = d.day - index_day + 1;
        if (rx > m) {
            ++u.after_window;
            continue;
        }
        DeliveryFill f;
        f.unit = unit_index;
        // Table row 0 is sheet row 2, as the header takes row 1.
        f.row = d.row + 2;
        f.dos = d.day * reading::kMillisPerDay;
        f.rx_day = rx;
        f.supply = d.supply;
        // Supply reaching past the window's end is cut: with 365 days, 30 days of supply on day
        // 351 count as 365 - 351 + 1 = 15.
        f.supply_used = std::min(d.supply, static_cast<double>(m - rx + 1));
        out.fills.push_back(f);
    }
    out.deliveries.after_window += u.after_window;
    const std::size_t k = out.fills.size() - first_fill;
    u.fills = k;
    out.deliveries.counted += k;
    // Taken only after the last `push_back`, since growing the vector would leave the pointer
    // dangling.
    const DeliveryFill* fills = out.fills.data() + first_fill;

    const double dm = static_cast<double>(m);
    // `end` is the first day not yet covered, so it starts at 1.
    double total = 0, covered = 0, end = 1, surplus = 0, deficit = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const double r = static_cast<double>(fills[i].rx_day), s = fills[i].supply_used;
        total += s;
        // Adds only days not covered already, and overlap is not carried forward. In a 90-day
        // window with 40 days of supply on day 1, 30 on day 31 and 10 on day 76, the fills add 40,
        // then 61 - 41 = 20, then 10: 70 covered days. A fill lying wholly inside earlier coverage
        // adds 0.
        covered += std::max(0.0, r + s - std::max(r, end));
        end = std::max(end, r + s);
        if (i + 1 < k) {
            const std::int64_t days = fills[i + 1].rx_day - fills[i].rx_day;
            DeliveryInterval iv;
            iv.unit = unit_index;
            iv.from_day = fills[i].rx_day;
            iv.to_day = fills[i + 1].rx_day;
            iv.days = days;
            iv.supply = s;
            // Two fills on the same day have no interval to divide by, so the ratio stays empty
            // while the interval itself is still recorded.
            if (days != 0) iv.csa = s / static_cast<double>(days);
            out.intervals.push_back(iv);
            // Positive when the supply ran out before the next fill, negative when some was left
            // over. In the 90-day example the first interval (30 days, supply 40) gives -10 and
            // the second (45 days, supply 30) gives 15.
            const double g = static_cast<double>(days) - s;
            if (g < 0) {
                surplus -= g;
            } else if (g > 0) {
                // Leftover supply fills the gap first and only the rest is a deficit: 15 - 10 adds
                // 5. This must come before the surplus is reduced, as it needs the old value.
                deficit += std::max(0.0, g - surplus);
                surplus = std::max(0.0, surplus - g);
            }
        }
    }
    // The loop makes intervals only between fills, so the last one is handled here. The index-day
    // delivery always fits a window of at least one day, so a follow-up of 1 or more guarantees
    // that a last fill exists.
    const DeliveryFill& last = fills[k - 1];
    const double rk = static_cast<double>(last.rx_day), sk = last.supply_used;
    u.covered_days = covered;
    u.total_supply = total;
    u.last_day = last.rx_day;
    u.pdc = covered / dm;
    // Days before the last fill minus the uncovered ones, plus what the leftover and the last
    // supply cover up to the window's end. In the example: 75 - 5 + min(0 + 10, 15) = 80 days of
    // 90, or 0.889, against 70 / 90 = 0.778 without carrying over.
    u.pdc_carry = ((rk - 1) - deficit + std::min(surplus + sk, dm - rk + 1)) / dm;
    u.mpr = std::min(1.0, total / dm);
    u.cma = total / dm;
    u.cmg = std::max(0.0, (dm - total) / dm);
    // Divides by the days up to the last fill plus that fill's supply instead of the whole window:
    // 80 / (75 + 10) = 0.941 in the example.
    u.mprm = std::min(1.0, total / (rk - 1 + sk));
    // When every fill is on day 1 there are no days before the last one to divide by, and both
    // ratios stay empty. In the example they are 70 / 75 = 0.933 and 80 / 75 = 1.067.
    if (last.rx_day > 1) {
        u.cr = (total - sk) / (rk - 1);
        u.dbr = total / (rk - 1);
    }
    u.cmos_surplus_days = surplus;
    u.cmos_deficit_days = deficit;
    u.cmos_surplus = surplus / dm;
    u.cmos_deficit = deficit / dm;
}

// Maps a position in `kDeliveryMeanKeys` to its indicator. The labels of the summary text and the
// mean columns of the summary sheet follow the same order, so a new or moved key must be changed
// in all of these places.
std::optional<double> unit_mean_value(const DeliveryUnit& u, std::size_t key) {
    switch (key) {
        case 0:
            return u.pdc;
        case 1:
            return u.pdc_carry;
        case 2:
            return u.mpr;
        case 3:
            return u.mprm;
        case 4:
            return u.cma;
        case 5:
            return u.cmg;
        case 6:
            return u.cr;
        case 7:
            return u.dbr;
        case 8:
            return u.cmos_surplus;
        case 9:
            return u.cmos_deficit;
    }
    return std::nullopt;
}

// Adds one unit to a summary; the means are sums until finish_summary.
void add_to_summary(DeliverySummary& s, const DeliveryUnit& u) {
    // Every unit is counted here, but one with a rejected delivery goes no further, since its
    // missing supply would pull the means down.
    ++s.units;
    if (!u.complete) return;
    ++s.complete;
    for (std::size_t key = 0; key < kDeliveryMeanKeys.size(); ++key) {
        const auto v = unit_mean_value(u, key);
        // An indicator can be empty for a complete unit, as with fills on the first day only, so
        // each key keeps its own count to divide by.
        if (!v) continue;
        s.means[key] = s.means[key].value_or(0.0) + *v;
        ++s.counts[key];
    }
    ++s.adherent_total;
    // Tests covered / window >= 0.80 without dividing: 292 days of 365 give 1460 >= 1460, and the
    // unit counts as adherent.
    if (u.covered_days && u.follow_up_days &&
        5.0 * *u.covered_days >= 4.0 * static_cast<double>(*u.follow_up_days))
        ++s.adherent;
}

// Turns the sums into means in place, so it must run exactly once, after the last unit was added.
// A key without values stays empty instead of becoming 0.
void finish_summary(DeliverySummary& s) {
    for (std::size_t key = 0; key < kDeliveryMeanKeys.size(); ++key)
        if (s.means[key]) *s.means[key] /= static_cast<double>(s.counts[key]);
    if (s.adherent_total > 0)
        s.adherent_pct = static_cast<double>(s.adherent) / static_cast<double>(s.adherent_total) * 100.0;
}

}  // namespace

std::optional<reading::Millis> parse_delivery_date_option(std::string_view text) {
    // Takes dd-mm-yyyy with all its zeros: "01-03-2024" passes, "1-3-2024" fails on length. The
    // length test comes first, as the fixed positions are read without further checks.
    if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!is_digit(text[i])) return std::nullopt;
    const auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    const int d = num(0, 2), m = num(3, 2), y = num(6, 4);
    // Digits in the right places are not enough; a day such as 31-02 is refused here.
    if (!reading::is_valid_civil(y, m, d)) return std::nullopt;
    return reading::millis_from_civil(y, m, d);
}

std::optional<double> delivery_number_text(std::string_view text) {
    // Beyond the range of a double it reads as infinite or zero, as strtod gives it.
    const auto scanned = common::scan_decimal(reading::trim_blanks(text));
    if (!scanned) return std::nullopt;
    return scanned->value;
}

DeliveryColumns find_delivery_columns(const reading::Table& table) {
    DeliveryColumns out;
    out.missing = find_missing_columns(table, kDeliveryColumns);
    // A missing column leaves its index as it was, so `missing` must be empty before the indices
    // are used for a computation.
    for (std::size_t i = 0; i < kDeliveryColumns.size(); ++i)
        if (const auto c = table.find_column(kDeliveryColumns[i])) out.index[i] = *c;
    return out;
}

DeliveryResult compute_adherence_from_deliveries(const reading::Table& table, const DeliveryColumns& columns,
                                                 const DeliveryOptions& options,
                                                 const common::ProgressState* progress) {
    DeliveryResult out;
    out.options = options;
    const std::size_t c_code = columns.index[kCode], c_drug = columns.index[kDrug],
                      c_dos = columns.index[kDos], c_mg = columns.index[kMg], c_pdd = columns.index[kPdd];
    // Gives each row its patient's position among the codes; the unit keys are built on that
    // position.
    const PatientIndex patients = index_patients(table, c_code);
    check_cancel(progress);

    // An empty selection means every drug is analysed.
    const std::set<std::string> selected(options.drugs.begin(), options.drugs.end());
    std::set<std::string> drugs_seen;
    // Without a start or an end every day is inside.
    const std::int64_t start_day =
        options.start ? day_of(*options.start) : std::numeric_limits<std::int64_t>::min();
    const std::int64_t end_day =
        options.end ? day_of(*options.end) : std::numeric_limits<std::int64_t>::max();

    std::map<UnitKey, UnitWork> units;
    // Rows rejected at their date, counted against their unit once it is known to exist.
    std::vector<UnitKey> dos_rejects;
    reading::DateColumnReader read_dos(table, c_dos);

    // Keeps the row's cells as read, so the user can find and correct them, together with the row
    // number as the sheet shows it. It does not touch any unit; marking one as incomplete is left
    // to the caller.
    const auto reject = [&](std::size_t r, const char* reason) {
        RejectedDelivery d;
        d.row = r + 2;
        d.code = table.value(r, c_code);
        d.drug_id = table.value(r, c_drug);
        d.dos = table.value(r, c_dos);
        d.mg = table.value(r, c_mg);
        d.pdd = table.value(r, c_pdd);
        d.reason = reason;
        out.rejected.push_back(std::move(d));
    };

    out.deliveries.read = table.row_count();
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelEvery == 0) check_cancel(progress);
        // The drug is checked first, then the selection, the code, the date and the amounts. A row
        // stops at its first failure and so lands in one count only.
        std::string drug = clean_id_cell(table, r, c_drug);
        if (drug.empty()) {
            reject(r, "drug_id mancante");
            continue;
        }
        if (!selected.empty()) {
            // Noted before the other checks, so a selected drug whose rows all turn out invalid is
            // not reported as absent from the file.
            drugs_seen.insert(drug);
            if (!selected.count(drug)) {
                ++out.deliveries.not_selected;
                continue;
            }
        }
        const std::uint32_t patient = patients.row_patient[r];
        // A text made only of blanks counts as a missing code too, even if the patient index gave
        // it a position.
        if (patient == PatientIndex::kNoPatient || (table.type(r, c_code) == reading::CellType::Text &&
                                                    reading::trim_blanks(table.text(r, c_code)).empty())) {
            reject(r, "code mancante");
            continue;
        }
        // Pooling leaves the drug empty, which puts all of a patient's drugs under one key.
        UnitKey key{patient, options.pool ? std::string() : std::move(drug)};

        std::optional<reading::Millis> dos;
        // Only date and text cells are tried. A plain number is not taken as a date and is
        // rejected as unreadable.
        switch (table.type(r, c_dos)) {
            case reading::CellType::DateTime:
            case reading::CellType::Text:
                dos = read_dos(r);
                break;
            default:
                break;
        }
        if (!dos) {
            reject(r,
                   table.type(r, c_dos) == reading::CellType::Empty ? "dos mancante" : "dos non leggibile");
            // The date is unknown, so this row must not create a unit; its key is kept until all
            // rows have been read.
            dos_rejects.push_back(std::move(key));
            continue;
        }
        // Rows outside the chosen period are set aside before mg and pdd are looked at, so a bad
        // amount there neither rejects the row nor makes a unit incomplete.
        const std::int64_t day = day_of(*dos);
        if (day < start_day) {
            ++out.deliveries.before_start;
            continue;
        }
        if (day > end_day) {
            ++out.deliveries.after_end;
            continue;
        }

        // Creates the unit at its first row with a date inside the period, even if the amounts
        // then fail. Such a unit can end with no valid delivery; it is still listed, as
        // incomplete. Every other unit holds at least one delivery.
        UnitWork& unit = units[key];
        double mg = 0, pdd = 0;
        const NumberCheck mg_check = delivery_number(table, r, c_mg, mg);
        if (mg_check != NumberCheck::Ok) {
            reject(r, mg_check == NumberCheck::Missing      ? "mg mancante"
                      : mg_check == NumberCheck::NotNumeric ? "mg non numerico"
                                                            : "mg non positivo");
            ++unit.rejected;
            continue;
        }
        const NumberCheck pdd_check = delivery_number(table, r, c_pdd, pdd);
        if (pdd_check != NumberCheck::Ok) {
            reject(r, pdd_check == NumberCheck::Missing      ? "pdd mancante"
                      : pdd_check == NumberCheck::NotNumeric ? "pdd non numerica"
                                                             : "pdd non positiva");
            ++unit.rejected;
            continue;
        }
        // For example mg 3000 with pdd 100 covers 30 days. `delivery_number` has already ruled out
        // a zero pdd.
        const double supply = mg / pdd;
        // Both numbers can pass and the quotient still overflow, as with 1e300 / 1e-300; an
        // infinite supply would spoil every sum it enters.
        if (!std::isfinite(supply)) {
            reject(r, "giorni di copertura non calcolabili");
            ++unit.rejected;
            continue;
        }
        unit.deliveries.push_back({r, day, supply});
    }
    out.deliveries.rejected = out.rejected.size();
    // Done after the loop because a later row may be the one that creates the unit. A key that
    // never became a unit is skipped, and its row appears only among the rejected ones.
    for (const UnitKey& key : dos_rejects)
        if (const auto it = units.find(key); it != units.end()) ++it->second.rejected;
    for (const std::string& d : options.drugs)
        if (!drugs_seen.count(d)) out.unknown_drugs.push_back(d);  // once per --drug given, in order
    check_cancel(progress);

    out.units.reserve(units.size());
    std::map<std::string, DeliverySummary> by_drug;
    for (auto& [key, work] : units) {
        DeliveryUnit u;
        u.code = patients.codes[key.patient];
        if (!options.pool) u.drug_id = key.drug;
        u.rejected = work.rejected;
        // The unit is appended only further down, so the current size is the index it will get;
        // fills and intervals store that index. Appending first would shift every reference by
        // one.
        compute_unit(u, out.units.size(), work.deliveries, options, out);
        add_to_summary(out.all, u);
        // Pooled units have no drug to group by, so the list per drug stays empty.
        if (!options.pool) add_to_summary(by_drug[key.drug], u);
        out.units.push_back(std::move(u));
    }
    finish_summary(out.all);
    for (auto& [drug, s] : by_drug) {
        s.drug_id = drug;
        finish_summary(s);
        out.by_drug.push_back(std::move(s));
    }
    return out;
}

DeliveryLoad load_adherence_from_deliveries(const std::string& path, const DeliveryOptions& options,
                                            const reading::ReadOptions& read_options) {
    reading::Table table = read_workbook_table(path, read_options);
    // Must come before the look-up, which searches for the fixed column names.
    normalize_columns(table);
    DeliveryLoad out;
    out.file_label = adherence_file_label(path);
    DeliveryColumns columns = find_delivery_columns(table);
    if (!columns.missing.empty()) {
        out.missing = std::move(columns.missing);
        // The names found are kept only when something is missing, since the error message needs
        // them then.
        for (std::size_t c = 0; c < table.column_count(); ++c) out.columns.push_back(table.column(c).name());
        return out;
    }
    out.result = compute_adherence_from_deliveries(table, columns, options, read_options.progress);
    return out;
}

std::vector<common::UserMessage> delivery_warnings(const DeliveryResult& result) {
    std::vector<common::UserMessage> out;
    for (const std::string& d : result.unknown_drugs)
        out.push_back(
            {common::MessageKind::Warning, "Attenzione", "Farmaco '" + d + "' non presente nel file."});
    const std::size_t n = result.rejected.size();
    if (n > 0) {
        std::string text = std::to_string(n) + " erogazioni non conteggiate per dati non validi:";
        // Lists the first ten rows and sums up the rest: 12 rejected rows give ten lines and "...
        // e altre 2".
        for (std::size_t i = 0; i < n && i < kShownRejected; ++i)
            text += "\nriga " + std::to_string(result.rejected[i].row) + ": " + result.rejected[i].reason;
        if (n > kShownRejected) text += "\n... e altre " + std::to_string(n - kShownRejected);
        out.push_back({common::MessageKind::Warning, "Erogazioni escluse", std::move(text)});
    }
    if (result.units.empty())
        out.push_back(
            {common::MessageKind::Warning, "Attenzione", "Nessuna erogazione valida da analizzare."});
    return out;
}

// Names are compared exactly, so the list must already be normalised. Column order and extra
// columns don't matter.
bool holds_delivery_columns(const std::vector<std::string>& columns) {
    return std::all_of(kDeliveryColumns.begin(), kDeliveryColumns.end(), [&](const char* name) {
        return std::find(columns.begin(), columns.end(), name) != columns.end();
    });
}

common::UserMessage delivery_missing_message(const DeliveryLoad& load) {
    std::string text = "Colonne mancanti: [";
    for (std::size_t i = 0; i < load.missing.names.size(); ++i)
        text += (i ? ", '" : "'") + load.missing.names[i] + "'";
    text += "]\n\nColonne trovate: ";
    for (std::size_t c = 0; c < load.columns.size() && c < kShownColumns; ++c)
        text += (c ? ", " : "") + load.columns[c];
    text += "...";
    return {common::MessageKind::Error, kAdherenceErrorTitle, adherence_error_text(text)};
}

std::string delivery_offer_text(std::string_view missing) {
    // Keeps the part before the first blank line, which drops the list of columns found. Without a
    // blank line `find` returns npos and the whole text is kept.
    return std::string(missing.substr(0, missing.find("\n\n"))) +
           "\n\nIl file contiene però le erogazioni (code, drug_id, dos, mg, pdd).\n"
           "Vuoi calcolare l'aderenza dalle erogazioni? (scheda \"Dalle erogazioni\": giorni di copertura = "
           "mg / pdd, a base dose; le colonne pwp, mpr, pdc, pdcc contano un ciclo per erogazione)";
}

std::string delivery_adherent_text(const DeliverySummary& s) {
    return "Unità con PDC ≥ 0.80: " + std::to_string(s.adherent) + " su " + std::to_string(s.adherent_total) +
           " (" + common::fixed_text(s.adherent_pct, 1) + "%)";
}

namespace {

// An indicator that could not be computed shows as an empty text, not as 0.
std::string figure(const std::optional<double>& v) {
    return v ? common::fixed_text(*v, 3) : std::string();
}

// A cell as the tab lists it: dates day first (dd/mm/yyyy, with the time when there is one).
std::string shown_value(const reading::Value& v) {
    if (v.type != reading::CellType::DateTime) return value_text(v);
    const reading::CivilDate d = reading::civil_from_millis(v.millis);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    std::string out = buf;
    const std::string full = reading::format_datetime(v.millis);
    // The time is added only when it isn't midnight, so a plain date shows without one. The part
    // taken over begins at the blank, which separates it from the date.
    if (const auto sp = full.find(' '); sp != std::string::npos && full.compare(sp + 1, 8, "00:00:00") != 0)
        out += full.substr(sp);
    return out;
}

}  // namespace

std::vector<std::array<std::string, kDeliveryUnitHeaders.size()>> delivery_unit_texts(
    const DeliveryResult& result) {
    // One sum and one count per unit, addressed by the interval's unit index, so a single pass
    // over all intervals serves every unit. Same-day intervals have no ratio and are left out of
    // the mean.
    std::vector<double> csa_sum(result.units.size());
    std::vector<std::size_t> csa_n(result.units.size());
    for (const DeliveryInterval& iv : result.intervals)
        if (iv.csa) {
            csa_sum[iv.unit] += *iv.csa;
            ++csa_n[iv.unit];
        }
    std::vector<std::array<std::string, kDeliveryUnitHeaders.size()>> out;
    out.reserve(result.units.size());
    for (std::size_t i = 0; i < result.units.size(); ++i) {
        const DeliveryUnit& u = result.units[i];
        const std::string csa =
            csa_n[i] ? common::fixed_text(csa_sum[i] / static_cast<double>(csa_n[i]), 3) : std::string();
        // The texts must follow the order of `kDeliveryUnitHeaders`; the array type fixes only
        // their number.
        out.push_back({code_text(u.code), u.drug_id.value_or(std::string()), std::to_string(u.fills),
                       figure(u.total_supply), u.follow_up_days ? std::to_string(*u.follow_up_days) : "",
                       figure(u.mpr), figure(u.pdc), figure(u.cma), figure(u.cmos_surplus),
                       figure(u.cmos_deficit), csa, u.complete ? "sì" : "no"});
    }
    return out;
}

std::vector<std::array<std::string, kDeliveryRejectedHeaders.size()>> delivery_rejected_texts(
    const DeliveryResult& result) {
    std::vector<std::array<std::string, kDeliveryRejectedHeaders.size()>> out;
    out.reserve(result.rejected.size());
    for (const RejectedDelivery& d : result.rejected)
        out.push_back({std::to_string(d.row), shown_value(d.code), shown_value(d.drug_id), shown_value(d.dos),
                       shown_value(d.mg), shown_value(d.pdd), d.reason});
    return out;
}

std::string delivery_summary_text(const DeliveryResult& result) {
    const DeliverySummary& s = result.all;
    std::string out = "Unità: " + std::to_string(s.units) + " (complete: " + std::to_string(s.complete) +
                      "; le incomplete, con erogazioni scartate, sono escluse dalle medie)\n";
    // In the order of the mean keys, as `means` and `counts` are read with the same position.
    static constexpr std::array<const char*, kDeliveryMeanKeys.size()> kLabels = {
        "PDC", "PDC con riporto", "MPR", "MPRm", "CMA", "CMG", "CR", "DBR", "CMOS eccedenza", "CMOS carenza"};
    for (std::size_t k = 0; k < kLabels.size(); ++k)
        out += "  " + std::string(kLabels[k]) + ": " +
               (s.means[k] ? common::fixed_text(*s.means[k], 3) : "n.d.") + " (su " +
               std::to_string(s.counts[k]) + ")\n";
    out += delivery_adherent_text(s) + "\n";
    const DeliveryCounts& d = result.deliveries;
    // Each row read ends in exactly one of the other six counts, so together they add up to the
    // rows read. A new way of skipping a row needs its own count to keep this true.
    out += "Erogazioni: " + std::to_string(d.read) + " lette, " + std::to_string(d.counted) +
           " conteggiate, " + std::to_string(d.rejected) + " scartate, " + std::to_string(d.not_selected) +
           " di altri farmaci, " + std::to_string(d.before_start) + " prima dell'inizio, " +
           std::to_string(d.after_end) + " dopo la chiusura, " + std::to_string(d.after_window) +
           " oltre la finestra";
    return out;
}

namespace {

void set_optional(reading::Table& t, std::size_t r, std::size_t c, const std::optional<double>& v) {
    // Without a value the cell is left empty, which keeps "not computable" apart from 0 in the
    // exported sheet.
    if (v) t.set_number(r, c, *v);
}
void set_optional(reading::Table& t, std::size_t r, std::size_t c, const std::optional<std::int64_t>& v) {
    if (v) t.set_number(r, c, static_cast<double>(*v));
}
void set_optional_date(reading::Table& t, std::size_t r, std::size_t c,
                       const std::optional<reading::Millis>& v) {
    if (v) t.set_datetime(r, c, *v);
}

reading::Table table_with(std::initializer_list<const char*> names, std::size_t rows) {
    reading::Table t;
    for (const char* n : names) t.add_column(n);
    t.resize_rows(rows);
    return t;
}

void fill_summary_row(reading::Table& t, std::size_t r, const std::string& group, const DeliverySummary& s) {
    t.set_text(r, 0, group);
    t.set_number(r, 1, static_cast<double>(s.units));
    t.set_number(r, 2, static_cast<double>(s.complete));
    // The means start at column 3 and the adherent figures stand at the fixed columns 13 to 15, so
    // this layout holds for ten mean keys.
    for (std::size_t k = 0; k < kDeliveryMeanKeys.size(); ++k) set_optional(t, r, 3 + k, s.means[k]);
    t.set_number(r, 13, static_cast<double>(s.adherent));
    t.set_number(r, 14, static_cast<double>(s.adherent_total));
    t.set_number(r, 15, s.adherent_pct);
}

}  // namespace

DeliverySheets delivery_export_tables(const DeliveryResult& result) {
    DeliverySheets out;
    // Cells are set by number below, so adding or moving a name here means changing those
    // positions as well.
    reading::Table units = table_with({"code",
                                       "drug_id",
                                       "index_date",
                                       "window_end",
                                       "follow_up_days",
                                       "fills",
                                       "after_window",
                                       "rejected",
                                       "complete",
                                       "covered_days",
                                       "total_supply",
                                       "last_day",
                                       "pdc",
                                       "pdc_carry",
                                       "mpr",
                                       "mprm",
                                       "cma",
                                       "cmg",
                                       "cr",
                                       "dbr",
                                       "cmos_surplus_days",
                                       "cmos_deficit_days",
                                       "cmos_surplus",
                                       "cmos_deficit"},
                                      result.units.size());
    for (std::size_t r = 0; r < result.units.size(); ++r) {
        const DeliveryUnit& u = result.units[r];
        units.set_value(r, 0, u.code);
        // In a pooled result the column remains but its cells are empty.
        if (u.drug_id) units.set_text(r, 1, *u.drug_id);
        set_optional_date(units, r, 2, u.index_date);
        set_optional_date(units, r, 3, u.window_end);
        set_optional(units, r, 4, u.follow_up_days);
        units.set_number(r, 5, static_cast<double>(u.fills));
        units.set_number(r, 6, static_cast<double>(u.after_window));
        units.set_number(r, 7, static_cast<double>(u.rejected));
        units.set_bool(r, 8, u.complete);
        set_optional(units, r, 9, u.covered_days);
        set_optional(units, r, 10, u.total_supply);
        set_optional(units, r, 11, u.last_day);
        const std::optional<double> values[] = {u.pdc,
                                                u.pdc_carry,
                                                u.mpr,
                                                u.mprm,
                                                u.cma,
                                                u.cmg,
                                                u.cr,
                                                u.dbr,
                                                u.cmos_surplus_days,
                                                u.cmos_deficit_days,
                                                u.cmos_surplus,
                                                u.cmos_deficit};
        // The first value belongs to `pdc` at column 12 and the twelfth to `cmos_deficit` at
        // column 23, so the array must follow the names above.
        for (std::size_t i = 0; i < std::size(values); ++i) set_optional(units, r, 12 + i, values[i]);
    }
    out.sheets.emplace_back("Aderenza", std::move(units));

    reading::Table iv = table_with({"code", "drug_id", "from_day", "to_day", "days", "supply", "csa"},
                                   result.intervals.size());
    for (std::size_t r = 0; r < result.intervals.size(); ++r) {
        const DeliveryInterval& i = result.intervals[r];
        // Intervals carry no code or drug of their own; both come from the unit they point to.
        const DeliveryUnit& u = result.units[i.unit];
        iv.set_value(r, 0, u.code);
        if (u.drug_id) iv.set_text(r, 1, *u.drug_id);
        iv.set_number(r, 2, static_cast<double>(i.from_day));
        iv.set_number(r, 3, static_cast<double>(i.to_day));
        iv.set_number(r, 4, static_cast<double>(i.days));
        iv.set_number(r, 5, i.supply);
        set_optional(iv, r, 6, i.csa);
    }
    out.sheets.emplace_back("Intervalli", std::move(iv));

    reading::Table sum =
        table_with({"group", "units", "complete", "mean_pdc", "mean_pdc_carry", "mean_mpr", "mean_mprm",
                    "mean_cma", "mean_cmg", "mean_cr", "mean_dbr", "mean_cmos_surplus", "mean_cmos_deficit",
                    "pdc_adherent_count", "pdc_adherent_total", "pdc_adherent_pct"},
                   1 + result.by_drug.size());
    // Row 0 sums up all units, and the drugs follow from row 1. A pooled result has this first row
    // only.
    fill_summary_row(sum, 0, "Tutti", result.all);
    for (std::size_t i = 0; i < result.by_drug.size(); ++i)
        fill_summary_row(sum, i + 1, result.by_drug[i].drug_id, result.by_drug[i]);
    out.sheets.emplace_back("Riepilogo", std::move(sum));

    reading::Table rej =
        table_with({"row", "code", "drug_id", "dos", "mg", "pdd", "reason"}, result.rejected.size());
    for (std::size_t r = 0; r < result.rejected.size(); ++r) {
        const RejectedDelivery& d = result.rejected[r];
        rej.set_number(r, 0, static_cast<double>(d.row));
        rej.set_value(r, 1, d.code);
        rej.set_value(r, 2, d.drug_id);
        rej.set_value(r, 3, d.dos);
        rej.set_value(r, 4, d.mg);
        rej.set_value(r, 5, d.pdd);
        rej.set_text(r, 6, d.reason);
    }
    out.sheets.emplace_back("Scartate", std::move(rej));
    return out;
}

void write_delivery_workbook(const std::string& path, const DeliveryResult& result) {
    const DeliverySheets tables = delivery_export_tables(result);
    // Rows go to disk as they are written: the sheets hold about one row per delivery.
    exports::XlsxWriterOptions options;
    // With this set, cells must arrive row by row, which is why the loop over rows below encloses
    // the one over columns.
    options.rows_in_order = true;
    exports::XlsxWriter writer(path, options);
    exports::CellFormat date;
    date.number_format = "DD-MM-YYYY";
    const exports::FormatId header = writer.format(exports::header_format());
    const exports::FormatId date_id = writer.format(date);
    for (const auto& [name, t] : tables.sheets) {
        exports::XlsxSheet& sheet = writer.add_sheet(name);
        for (std::size_t c = 0; c < t.column_count(); ++c)
            sheet.write_text(0, static_cast<std::uint16_t>(c), t.column(c).name(), header);
        // Cells by row, so the writer can stream them; every date is a calendar date.
        for (std::size_t r = 0; r < t.row_count(); ++r)
            for (std::size_t c = 0; c < t.column_count(); ++c) {
                const reading::CellType type = t.type(r, c);
                // Empty cells are not written at all, so missing indicators stay blank in the
                // sheet.
                if (type == reading::CellType::Empty) continue;
                // Data starts one row down, as row 0 holds the header.
                sheet.write(static_cast<std::uint32_t>(r + 1), static_cast<std::uint16_t>(c), t.value(r, c),
                            type == reading::CellType::DateTime ? date_id : exports::kPlainFormat);
            }
    }
    writer.save();
}

}  // namespace orva::analyses
