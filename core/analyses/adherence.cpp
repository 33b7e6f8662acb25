/*
 * Reads a workbook of treatment periods and works out adherence means per patient and for the
 * whole group, then prepares them for the screen, the chart and an Excel export. load_adherence
 * leads the way: it normalizes the column names, finds the five roles, and either returns the
 * missing ones or hands the column positions to compute_adherence. The result keeps patients in
 * code order, with chart_order as a separate list of positions sorted by persistence. The text and
 * export functions only read that result, so they can be called in any order once it exists.
 */
#include "core/analyses/adherence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "core/analyses/patient_codes.h"
#include "core/common/decimal_text.h"
#include "core/common/file_name.h"
#include "core/common/fixed_text.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/normalize.h"

namespace orva::analyses {

namespace {

// One row per role, in the order of kAdherenceRoleNames and of the fields filled by found().
// Moving a row without the other two would attach names to the wrong role.
constexpr std::array<std::array<const char*, 3>, kAdherenceRoleCount> kCandidates = {{
    {"code", "paziente", "id_paziente"},
    {"pwp", "periodo", "durata"},
    {"mpr", "mpr_valore", "aderenza_mpr"},
    {"pdc", "pdc_valore", "aderenza_pdc"},
    {"pdcc", "pdc_c", "aderenza_pdcc"},
}};

constexpr std::size_t kShownColumns = 10;
// Rows between two cancel checks: 65536, so the check costs next to nothing per row.
constexpr std::size_t kCancelEvery = 1 << 16;

// A text cell's value: a decimal number read whole (blanks around it aside), else 0; beyond the
// range of a double it reads as infinite or 0, as strtod gives it.
double decimal_text_value(std::string_view text) {
    const auto scanned = common::scan_decimal(reading::trim_blanks(text));
    return scanned ? scanned->value : 0;
}

}  // namespace

// A role that was not found turns into column 0, which is a real column, so call this only after
// complete() has said yes, as load_adherence does.
AdherenceColumns AdherenceRoleLookup::found() const {
    return {columns[0].value_or(0), columns[1].value_or(0), columns[2].value_or(0), columns[3].value_or(0),
            columns[4].value_or(0)};
}

// The first matching column in table order wins, whatever its place among the candidates. A column
// matches by equalling a candidate or by starting with the role's name, so "mpr_2023" serves as
// "mpr". The match is case-sensitive and relies on names normalized beforehand. The chosen column
// is renamed in the caller's table, so names read from it later are the role names.
AdherenceRoleLookup look_up_adherence_roles(reading::Table& table) {
    AdherenceRoleLookup out;
    for (std::size_t role = 0; role < kAdherenceRoleCount; ++role) {
        const std::string_view name = kAdherenceRoleNames[role];
        for (std::size_t c = 0; c < table.column_count(); ++c) {
            const std::string& column = table.column(c).name();
            const bool candidate = std::find(kCandidates[role].begin(), kCandidates[role].end(), column) !=
                                   kCandidates[role].end();
            if (!candidate && column.compare(0, name.size(), name) != 0) continue;
            out.columns[role] = c;
            if (column != name) table.rename_column(c, std::string(name));
            break;
        }
        if (!out.columns[role]) out.missing.names.emplace_back(name);
    }
    return out;
}

// Gives for instance "Colonne mancanti: ['mpr', 'pdc']", then at most the first ten column names
// found, so that a wide sheet does not flood the message.
std::string missing_roles_text(const reading::MissingColumns& missing,
                               const std::vector<std::string>& columns) {
    std::string out = "Colonne mancanti: [";
    for (std::size_t i = 0; i < missing.names.size(); ++i) out += (i ? ", '" : "'") + missing.names[i] + "'";
    out += "]\n\nColonne trovate: ";
    for (std::size_t c = 0; c < columns.size() && c < kShownColumns; ++c) out += (c ? ", " : "") + columns[c];
    return out + "...";
}

// Cells with no usable number count as 0 and are not skipped. Their row still enters the patient's
// row count, so values of 0.8 and an empty cell average 0.4.
double adherence_value(const reading::Table& table, std::size_t row, std::size_t col) {
    switch (table.type(row, col)) {
        case reading::CellType::Number:
            return table.number(row, col);
        case reading::CellType::Text:
            return decimal_text_value(table.text(row, col));
        case reading::CellType::Bool:
            return table.truth(row, col) ? 1.0 : 0.0;
        case reading::CellType::Empty:
        case reading::CellType::DateTime:
        case reading::CellType::Time:
            return 0;
    }
    return 0;
}

// chart_order holds positions in patients, so the labels come out in the same order as the chart's
// bars or points and must be paired with values taken through chart_order too.
std::vector<std::string> AdherenceResult::chart_codes() const {
    std::vector<std::string> out;
    out.reserve(chart_order.size());
    for (std::size_t i : chart_order) out.push_back(code_text(patients[i].code));
    return out;
}

// One pass over the rows gathers sums per patient, a second over the patients turns them into
// means and group totals. Two kinds of mean are kept: arithmetic, where each row weighs the same,
// and weighted by the period pwp. Rows of 30 days at 1.0 and 90 days at 0.6 give 0.8 arithmetic,
// but (30 + 54) / 120 = 0.7 weighted.
AdherenceResult compute_adherence(const reading::Table& table, const AdherenceColumns& columns,
                                  const common::ProgressState* progress) {
    const PatientIndex index = index_patients(table, columns.code);
    check_cancel(progress);

    AdherenceResult out;
    out.patients.resize(index.size());
    std::vector<double> sum_mpr(index.size()), sum_pdc(index.size()), sum_pdcc(index.size());
    std::vector<std::size_t> rows(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) out.patients[i].code = index.codes[i];

    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (r % kCancelEvery == 0) check_cancel(progress);
        const std::uint32_t p = index.row_patient[r];
        // Rows that the index assigns to no patient add nothing to any sum or count.
        if (p == PatientIndex::kNoPatient) continue;
        const double pwp = adherence_value(table, r, columns.pwp);
        const double mpr = adherence_value(table, r, columns.mpr);
        const double pdc = adherence_value(table, r, columns.pdc);
        const double pdcc = adherence_value(table, r, columns.pdcc);
        AdherencePatient& a = out.patients[p];
        a.pers += pwp;
        a.prod_mpr += mpr * pwp;
        a.prod_pdc += pdc * pwp;
        a.prod_pdcc += pdcc * pwp;
        sum_mpr[p] += mpr;
        sum_pdc[p] += pdc;
        sum_pdcc[p] += pdcc;
        ++rows[p];
    }

    double total_mpr = 0, total_pdc = 0, total_pdcc = 0;
    double total_prod_mpr = 0, total_prod_pdc = 0, total_prod_pdcc = 0, total_pers = 0;
    for (std::size_t i = 0; i < out.patients.size(); ++i) {
        AdherencePatient& a = out.patients[i];
        const double n = static_cast<double>(rows[i]);
        a.mpr = sum_mpr[i] / n;
        a.pdc = sum_pdc[i] / n;
        a.pdcc = sum_pdcc[i] / n;
        a.pers_mesi = a.pers / kAdherenceDaysPerMonth;
        // Without a total period there is nothing to divide by, so the weighted values stay unset
        // and the export writes no number for them.
        if (a.pers != 0) {
            a.mpr_pond = a.prod_mpr / a.pers;
            a.pdc_pond = a.prod_pdc / a.pers;
            a.pdcc_pond = a.prod_pdcc / a.pers;
        }
        total_mpr += a.mpr;
        total_pdc += a.pdc;
        total_pdcc += a.pdcc;
        total_prod_mpr += a.prod_mpr;
        total_prod_pdc += a.prod_pdc;
        total_prod_pdcc += a.prod_pdcc;
        total_pers += a.pers;
        // The threshold is applied to the arithmetic mean of the patient's rows, not to the
        // weighted one; a NaN mean fails the comparison and is not counted.
        if (a.pdc >= kAdherentPdc) ++out.pdc_adherent.count;
    }

    const std::size_t n = out.patients.size();
    // With no patients the means and the percentage keep their initial values, which avoids 0 / 0.
    // Otherwise 3 adherent patients out of 4 give 75.
    if (n > 0) {
        const double dn = static_cast<double>(n);
        out.arithmetic = {total_mpr / dn, total_pdc / dn, total_pdcc / dn};
        out.pdc_adherent.total = n;
        out.pdc_adherent.pct = static_cast<double>(out.pdc_adherent.count) / dn * 100.0;
    }
    // Pools the products of all patients before dividing, so long treatments weigh more. Products
    // of 84 over 120 days and 40 over 40 days give 124 / 160 = 0.775, whereas averaging the
    // patients' own 0.7 and 1.0 would give 0.85.
    if (total_pers > 0)
        out.weighted = {total_prod_mpr / total_pers, total_prod_pdc / total_pers,
                        total_prod_pdcc / total_pers};

    // Patients are already in code order, so a stable sort by persistence
    // keeps equal persistences in code order. A NaN persistence (from
    // infinite periods) goes last.
    out.chart_order.resize(n);
    std::iota(out.chart_order.begin(), out.chart_order.end(), std::size_t{0});
    std::stable_sort(out.chart_order.begin(), out.chart_order.end(), [&](std::size_t a, std::size_t b) {
        const double x = out.patients[a].pers, y = out.patients[b].pers;
        // A plain x < y would make NaN equivalent to every number, which breaks the consistent
        // ordering std::stable_sort requires. Two NaN values compare as equal here and keep code
        // order.
        if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
        return x < y;
    });
    return out;
}

common::UserMessage adherence_missing_message(const AdherenceLoad& load) {
    return {common::MessageKind::Error, kAdherenceErrorTitle,
            adherence_error_text(missing_roles_text(load.missing, load.columns))};
}

// Names are normalized before the look-up, which compares them literally. When a role is missing,
// the load comes back with missing filled and result untouched, so test missing before using
// result.
AdherenceLoad load_adherence(const std::string& path, const reading::ReadOptions& options) {
    reading::Table table = read_workbook_table(path, options);
    normalize_columns(table);
    AdherenceLoad out;
    out.file_label = adherence_file_label(path);
    AdherenceRoleLookup roles = look_up_adherence_roles(table);
    // Taken after the look-up, so the list shows roles already found under their role names.
    out.columns = table.column_names();
    if (!roles.complete()) {
        out.missing = std::move(roles.missing);
        return out;
    }
    out.result = compute_adherence(table, roles.found(), options.progress);
    return out;
}

std::string adherence_file_label(std::string_view path) {
    return "File: " + file_name_of(path, common::PathSeparators::Native);
}

std::string adherence_stats_text(const AdherenceResult& result) {
    // A mean that overflowed (a huge supply over a short span) or has nothing
    // to average is not a number anyone can read: "N/D", never "inf" or "-nan".
    auto mean = [](double v) { return std::isfinite(v) ? common::fixed_text(v, 3) : std::string("N/D"); };
    auto block = [&mean](const char* heading, const AdherenceMeans& m) {
        return std::string(heading) + "\n  MPR: " + mean(m.mpr) + "\n  PDC: " + mean(m.pdc) +
               "\n  PDCc:" + mean(m.pdcc);
    };
    return block("Media Aritmetica (Paz.):", result.arithmetic) + "\n\n" +
           block("Media Ponderata (Pers.):", result.weighted);
}

std::string pdc_adherence_text(const PdcAdherence& adherent) {
    return "Pazienti con PDC ≥ 0.80: " + std::to_string(adherent.count) + " su " +
           std::to_string(adherent.total) + " (" + common::fixed_text(adherent.pct, 1) + "%)";
}

std::string adherence_error_text(std::string_view error) {
    return "Errore elaborazione file:\n" + std::string(error);
}

double round3(double x) {
    return std::nearbyint(x * 1000.0) / 1000.0;
}

// The order of the names fixes the layout: code in column 0, five plain values in 1 to 5, three
// weighted ones in 6 to 8. The offsets c + 1 and c + 6 below depend on it, so a new column means
// changing both.
reading::Table adherence_export_table(const AdherenceResult& result) {
    reading::Table t;
    for (const char* name :
         {"code", "pers", "pers_mesi", "mpr", "pdc", "pdcc", "MPR_pond", "PDC_pond", "PDCc_pond"})
        t.add_column(name);
    t.resize_rows(result.patients.size());
    for (std::size_t r = 0; r < result.patients.size(); ++r) {
        const AdherencePatient& p = result.patients[r];
        t.set_value(r, 0, p.code);
        const double values[] = {p.pers, p.pers_mesi, p.mpr, p.pdc, p.pdcc};
        for (std::size_t c = 0; c < std::size(values); ++c) t.set_number(r, c + 1, round3(values[c]));
        const std::optional<double> weighted[] = {p.mpr_pond, p.pdc_pond, p.pdcc_pond};
        // An unset weighted mean leaves its cell without a value, which keeps "no period to weigh
        // by" distinct from a true 0.
        for (std::size_t c = 0; c < std::size(weighted); ++c)
            if (weighted[c]) t.set_number(r, c + 6, round3(*weighted[c]));
    }
    return t;
}

// Exports the rounded table, one row per patient in code order rather than chart order, and
// returns the writer's count of cut cells so that the caller can report it.
std::uint64_t write_adherence_workbook(const std::string& path, const AdherenceResult& result) {
    const reading::Table table = adherence_export_table(result);
    exports::TableStyle style;
    style.column_cells = {exports::header_format()};  // the code column, as the header row
    exports::XlsxWriter writer(path, {.rows_in_order = true});
    write_table(writer.add_sheet(kAdherenceSheet), table, style);
    writer.save();
    return writer.cut_cells();
}

std::string adherence_saved_question(std::string_view path) {
    return "File salvato: " + std::string(path) + "\n\nVuoi aprire il file?";
}

std::string adherence_xlsx_error_text(std::string_view error) {
    return "Impossibile esportare il file Excel: " + std::string(error);
}

}  // namespace orva::analyses
