/*
 * Works out the time span a table covers and turns it into label texts. recalculate_dates picks
 * one date column, finds its lowest and highest date in a single pass, adds the cycle to the
 * highest and formats the four texts. apply_date_span then copies them into the dashboard's
 * labels. The two are separate so that an empty result can leave the labels as they are.
 */
#include "core/shell/date_span.h"

#include <cstdio>

#include "core/common/console.h"
#include "core/reading/date_parse.h"

namespace orva::shell {

std::optional<DateSpanLabels> recalculate_dates(const reading::Table& table, int gciclo) {
    if (table.row_count() == 0) return std::nullopt;
    std::optional<std::size_t> col = table.find_column("dos");
    if (!col) {
        for (std::size_t c = 0; c < table.column_count() && !col; ++c) {
            const std::string& n = table.column(c).name();
            // The comparison is exact, so a column still named "dminT" is not found. Position
            // decides among the three: with "data" standing before "dmint", "data" is used.
            if (n == "dmint" || n == "dmaxt" || n == "data") col = c;
        }
    }
    if (!col) return std::nullopt;

    reading::DateColumnReader read(table, *col);
    std::optional<reading::Millis> lo, hi;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        const auto d = read(r);
        if (!d) continue;
        // The first readable date sets both lo and hi, so the test of lo after the loop covers hi
        // as well.
        if (!lo || *d < *lo) lo = d;
        if (!hi || *d > *hi) hi = d;
    }
    if (!lo) return std::nullopt;

    // The cycle is converted to Millis before multiplying: 28 days are already 2,419,200,000
    // milliseconds, more than a 32-bit int can hold.
    const reading::Millis projected = *hi + static_cast<reading::Millis>(gciclo) * reading::kMillisPerDay;
    const reading::CivilDate pc = reading::civil_from_millis(projected);
    // Checked before any text is built, so a very long cycle gives no result instead of a year
    // that dd/mm/yyyy cannot show.
    if (pc.year < 1 || pc.year > 9999) {
        common::console_line("DEBUG: Errore ricalcolo date: data proiettata fuori dall'intervallo ammesso");
        return std::nullopt;
    }
    // Whole days of the span, rounded down like any elapsed-days count.
    const reading::Millis diff = projected - *lo;
    // The division is exact because the difference is first floored to a whole day: 2 days and 12
    // hours count as 2.
    const auto span_days = static_cast<double>(reading::floor_to_day(diff) / reading::kMillisPerDay);

    char diff_text[96];
    // From 01/01/2023 to 31/12/2023 with a cycle of 28 the span is 364 + 28 = 392 days, shown as
    // "Diff: 12.9 mesi (1.07 anni)". The decimal sign follows the C locale in force.
    std::snprintf(diff_text, sizeof diff_text, "Diff: %.1f mesi (%.2f anni)", span_days / 30.44,
                  span_days / 365.25);
    return DateSpanLabels{
        "Min dminT: " + reading::format_date_dmy(*lo),
        "Max dmaxT: " + reading::format_date_dmy(*hi),
        "Max dmaxT + GCiclo: " + reading::format_date_dmy(projected),
        diff_text,
    };
}

// Only the text member is assigned, which keeps the colours. A key missing from the map is created
// by operator[] with the Default role, so the labels should come from initial_labels.
void apply_date_span(DashboardLabels& labels, const DateSpanLabels& span) {
    labels[kLabelDateMin].text = span.date_min;
    labels[kLabelDateMax].text = span.date_max;
    labels[kLabelDateProj].text = span.date_proj;
    labels[kLabelDateDiff].text = span.date_diff;
}

}  // namespace orva::shell
