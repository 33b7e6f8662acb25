/*
 * Builds a two-sheet workbook from the TTD patients: their table first, then the Kaplan-Meier
 * steps and median that kaplan_meier computes from the same list. write_xkaplanm_workbook leads
 * one writer through both sheets, saves, and returns its count of cut cells. The values go into a
 * reading::Table before they reach a sheet, except the median lines, which are written cell by
 * cell.
 */
#include "core/analyses/ttd_export.h"

#include <cmath>

#include "core/analyses/kaplan_meier.h"
#include "core/export/xlsx_writer.h"

namespace orva::analyses {

namespace {

// Zero-based positions of durata_mesi and xKM in the name list of ttd_patient_table. Both the
// values and the yellow marking follow these constants, so they must change together with that
// list.
constexpr std::size_t kDurataColumn = 5;
constexpr std::size_t kXkmColumn = 7;
constexpr std::uint32_t kYellow = 0xFFFF00;

void set_date(reading::Table& t, std::size_t row, std::size_t col, const std::optional<reading::Millis>& v) {
    if (v) t.set_datetime(row, col, *v);
}

void set_number(reading::Table& t, std::size_t row, std::size_t col, const std::optional<double>& v) {
    if (v) t.set_number(row, col, *v);
}

// Rounds halves away from zero: 0.123456 becomes 1234.56, then 1235, then 0.1235.
double round4(double v) {
    return std::round(v * 1e4) / 1e4;
}

// A NaN or infinite limit is left out like an absent one, so its cell stays empty.
void set_rounded(reading::Table& t, std::size_t row, std::size_t col, const std::optional<double>& v) {
    if (v && std::isfinite(*v)) t.set_number(row, col, round4(*v));
}

void write_km_sheet(exports::XlsxWriter& writer, const KaplanMeier& km) {
    reading::Table steps;
    for (const char* name : {"Tempo (mesi)", "A rischio", "Eventi", "Censurati", "Sopravvivenza",
                             "IC 95% inferiore", "IC 95% superiore"})
        steps.add_column(name);
    steps.resize_rows(km.steps.size());
    for (std::size_t r = 0; r < km.steps.size(); ++r) {
        const KmStep& s = km.steps[r];
        steps.set_number(r, 0, round4(s.time));
        steps.set_number(r, 1, static_cast<double>(s.n_risk));
        steps.set_number(r, 2, static_cast<double>(s.n_event));
        steps.set_number(r, 3, static_cast<double>(s.n_censor));
        steps.set_number(r, 4, round4(s.surv));
        set_rounded(steps, r, 5, s.lower);
        set_rounded(steps, r, 6, s.upper);
    }
    exports::XlsxSheet& sheet = writer.add_sheet(kKaplanMeierSheet);
    write_table(sheet, steps);
    sheet.set_column_width(0, 6, 18);

    // The median under the steps, after an empty row.
    const exports::FormatId bold = writer.format(exports::header_format());
    // The header takes row 0 and the steps rows 1 to n, so n + 1 stays empty and the median starts
    // at n + 2: with 3 steps, at row 5.
    auto row = static_cast<std::uint32_t>(km.steps.size() + 2);
    const std::optional<KmMedian> median = km.median;
    // Without a median all three values are absent, so the labels still appear, each beside
    // "n.r.".
    const std::pair<const char*, std::optional<double>> lines[] = {
        {"Mediana TTD (mesi)", median ? median->value : std::nullopt},
        {"IC 95% inferiore", median ? median->lower : std::nullopt},
        {"IC 95% superiore", median ? median->upper : std::nullopt},
    };
    for (const auto& [label, value] : lines) {
        sheet.write_text(row, 0, label, bold);
        if (value)
            sheet.write_number(row, 1, round4(*value));
        else
            sheet.write_text(row, 1, "n.r.");
        ++row;
    }
}

}  // namespace

reading::Table ttd_patient_table(const std::vector<TtdPatient>& patients) {
    reading::Table t;
    for (const char* name : {"code", "dminT", "dmaxT", "diff_days", "dmaxTc", "durata_mesi", "fup", "xKM"})
        t.add_column(name);
    t.resize_rows(patients.size());
    for (std::size_t r = 0; r < patients.size(); ++r) {
        const TtdPatient& p = patients[r];
        // Takes the code cell as it was read, not the text in `code`, so a value that is not text
        // keeps its kind.
        t.set_value(r, 0, p.code_value);
        set_date(t, r, 1, p.dmin);
        set_date(t, r, 2, p.dmax);
        if (p.diff_days) t.set_number(r, 3, static_cast<double>(*p.diff_days));
        set_date(t, r, 4, p.dmax_c);
        set_number(t, r, kDurataColumn, p.durata_mesi);
        set_number(t, r, 6, p.fup);
        t.set_number(r, kXkmColumn, p.xkm);
    }
    return t;
}

std::uint64_t write_xkaplanm_workbook(const std::string& path, const std::vector<TtdPatient>& patients) {
    const reading::Table table = ttd_patient_table(patients);

    exports::TableStyle style;
    // Starts from the common header format so that its borders and centring remain under the added
    // fill.
    exports::CellFormat marked_header = exports::header_format();
    marked_header.bold = true;
    marked_header.fill = kYellow;
    exports::CellFormat marked_cell;
    marked_cell.bold = true;
    marked_cell.fill = kYellow;
    // One entry per column is needed before indexing; the columns not marked below keep the
    // default entry.
    style.column_header.resize(table.column_count());
    style.column_cells.resize(table.column_count());
    for (std::size_t c : {kDurataColumn, kXkmColumn}) {
        style.column_header[c] = marked_header;
        style.column_cells[c] = marked_cell;
    }

    // rows_in_order commits this function to writing rows from top to bottom, which is why the
    // median lines come after the steps and each sheet is finished before the next is added.
    exports::XlsxWriter writer(path, {.rows_in_order = true});
    exports::XlsxSheet& sheet = writer.add_sheet(kXKaplanMSheet);
    write_table(sheet, table, style);
    write_km_sheet(writer, kaplan_meier(patients));
    writer.save();
    // Read once both sheets are written, so the count covers the two of them.
    return writer.cut_cells();
}

std::string xkaplanm_error_text(const std::string& error) {
    return "Errore durante l'esportazione: " + error;
}

}  // namespace orva::analyses
