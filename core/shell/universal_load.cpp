/*
 * Turns a chosen workbook into what the dashboard shows: labels, two preview texts, a drug list
 * and the cleaned table, gathered in one result. run_universal_load sets the file labels and runs
 * the pre-processing hook, then hands over to load_universal_table, which reads, normalises and
 * validates the table before computing the figures from it concurrently. The label functions take
 * a label map and return the changed one, so steps can be chained. Column lookups compare names
 * literally, so they rely on normalisation having run first. Read and data errors end up as text
 * in the result, while a cancel request leaves as an exception.
 */
#include "core/shell/universal_load.h"

#include <cstdio>
#include <exception>
#include <unordered_set>

#include "core/common/concurrent.h"
#include "core/common/console.h"
#include "core/common/file_name.h"
#include "core/common/text_join.h"
#include "core/reading/clean_id.h"
#include "core/reading/normalize.h"
#include "core/reading/safe_sort.h"
#include "core/reading/text_table.h"
#include "core/reading/validation.h"
#include "core/reading/workbook_reader.h"
#include "core/shell/date_span.h"
#include "core/shell/short_treatments.h"

namespace orva::shell {
namespace {

// Collects the console lines written while it lives and writes them on to
// the sink that was installed before, when finished.
class ConsoleCapture {
public:
    ConsoleCapture() : m_sink([this](std::string_view line) { m_lines.emplace_back(line); }) {}
    std::vector<std::string> finish() {
        // The sink goes first: with it still installed, the lines written below would come back
        // into m_lines while the loop walks it. An object destroyed without finish() drops its
        // lines, which is what happens when a cancel unwinds the load.
        m_sink.reset();
        for (const auto& l : m_lines) common::console_line(l);
        return std::move(m_lines);
    }

private:
    // Declared before m_sink so that the vector exists before the sink can write to it and
    // outlives it on destruction.
    std::vector<std::string> m_lines;
    std::optional<common::ScopedConsoleSink> m_sink;
};

// One flag per entry of `cols`, in the same order, so flag i belongs to column i of a table
// extracted with that list. The previews pass the full table here, so the decision rests on all
// rows and not on the few shown.
std::vector<bool> decimal_flags(const reading::Table& t, const std::vector<std::size_t>& cols) {
    std::vector<bool> out;
    out.reserve(cols.size());
    for (auto c : cols) out.push_back(column_is_decimal(t, c));
    return out;
}

void set_label(DashboardLabels& labels, const char* key, std::string text, ColourRole role) {
    labels[key] = LabelText{std::move(text), role};
}

}  // namespace

DashboardLabels reset_labels(DashboardLabels labels, int threshold) {
    set_label(labels, kLabelLoadedFile, "Attesa selezione...", ColourRole::Warning);
    set_label(labels, kLabelDashboardFile, "Scelta file in corso...", ColourRole::Warning);
    set_label(labels, kLabelHospitals, "Hospital: N/D", ColourRole::Secondary);
    set_label(labels, kLabelDrugs, "Drug ID: N/D", ColourRole::Secondary);
    set_label(labels, kLabelPdds, "PDD: N/D", ColourRole::Secondary);
    set_label(labels, kLabelUniqueCodes, "Trattamenti Unici (Code): N/D", ColourRole::Secondary);
    set_label(labels, kLabelTotalRecords, "Record Totali: N/D", ColourRole::Secondary);
    set_label(labels, kLabelShortTreatments, short_treatments_placeholder(threshold), ColourRole::Secondary);
    return labels;
}

DashboardLabels cancelled_labels(DashboardLabels labels, int threshold) {
    // The reset comes first because it also writes both file labels; run afterwards, it would put
    // the waiting texts back over "Nessun file selezionato".
    labels = reset_labels(std::move(labels), threshold);
    set_label(labels, kLabelLoadedFile, "Nessun file selezionato", ColourRole::Danger);
    set_label(labels, kLabelDashboardFile, "Nessun file selezionato", ColourRole::Danger);
    set_label(labels, kLabelSingleDelivery, "Single Delivery (yes): N/D", ColourRole::Secondary);
    return labels;
}

DashboardLabels chosen_file_labels(DashboardLabels labels, const std::string& path) {
    const std::string name = file_name_of(path, common::PathSeparators::Native);
    set_label(labels, kLabelLoadedFile, "📁 " + name, ColourRole::Success);
    set_label(labels, kLabelDashboardFile, "File Attivo: " + name, ColourRole::Success);
    return labels;
}

std::string preprocessing_status_line(const std::string& path) {
    return "STATUS: Processamento Excel per fill-down formule: " +
           file_name_of(path, common::PathSeparators::Native);
}

// ---------------------------------------------------------------- statistics

std::optional<std::size_t> find_drug_column(const reading::Table& table) {
    // Exact, case-sensitive names. The position in the table decides and not the order of this
    // set: with "atc" in column 2 and "drug_id" in column 5, column 2 is taken.
    static const std::unordered_set<std::string> kNames = {"drug_id", "drug",     "farmaco",   "id_farmaco",
                                                           "atc",     "molecola", "farmaco_id"};
    for (std::size_t c = 0; c < table.column_count(); ++c)
        if (kNames.count(table.column(c).name())) return c;
    return std::nullopt;
}

std::vector<std::string> unique_drug_ids(const reading::Table& table) {
    const auto col = find_drug_column(table);
    if (!col) return {};
    // A second duplicate check is needed after distinct_value_rows, because cell values that
    // differ as stored can become the same ID once cleaned.
    std::unordered_set<std::string> seen;
    std::vector<reading::Value> ids;
    for (std::size_t r : distinct_value_rows(table, *col)) {
        if (table.type(r, *col) == reading::CellType::Text && reading::is_blank(table.text(r, *col)))
            continue;
        std::string id = clean_id_cell(table, r, *col);
        if (seen.insert(id).second) ids.push_back(reading::Value::str(std::move(id)));
    }
    std::vector<std::string> out;
    out.reserve(ids.size());
    // The IDs were wrapped as text values so that safe_sort orders them as it does the other
    // lists; here the plain strings are taken back out.
    for (auto& v : safe_sort(std::move(ids))) out.push_back(std::move(v.text));
    return out;
}

// An exact match gets no preference over a longer name: looking for "code" among "code_type",
// "code" returns "code_type", the earlier one. A column name shorter than `name` cannot match,
// since substr stops at its end.
std::optional<std::size_t> find_column_prefixed(const reading::Table& table, std::string_view name) {
    for (std::size_t c = 0; c < table.column_count(); ++c)
        if (std::string_view(table.column(c).name()).substr(0, name.size()) == name) return c;
    return std::nullopt;
}

std::string get_unique_list(const reading::Table& table, std::string_view name) {
    const auto col = find_column_prefixed(table, name);
    if (!col) return "N/D";
    std::vector<reading::Value> values;
    for (std::size_t r : distinct_value_rows(table, *col)) values.push_back(table.value(r, *col));
    // The decimal decision is made once for the column, so that all its values are written in the
    // same number style.
    const bool decimal = column_is_decimal(table, *col);
    std::vector<std::string> texts;
    for (const auto& v : safe_sort(std::move(values))) texts.push_back(value_text_in_column(v, decimal));
    return common::join(texts, ", ");
}

// nullopt means there is no code column, while 0 means the column is there without values; the
// label shows "N/D" for the first and "0" for the second.
std::optional<std::size_t> get_unique_codes_count(const reading::Table& table) {
    const auto col = find_column_prefixed(table, "code");
    if (!col) return std::nullopt;
    return distinct_value_rows(table, *col).size();
}

namespace {

// Rows whose single_delivery value reads "yes"; nothing without the column.
std::optional<std::size_t> single_delivery_yes_count(const reading::Table& table) {
    const auto col = table.find_column("single_delivery");
    if (!col) return std::nullopt;
    const bool decimal = column_is_decimal(table, *col);
    std::size_t count = 0;
    // Texts repeat: each distinct text is read once.
    std::vector<std::int8_t> yes_of_text(table.pool().size(), -1);
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        // An empty cell reads "nan", never "yes".
        if (table.is_empty(r, *col)) continue;
        if (table.type(r, *col) == reading::CellType::Text) {
            std::int8_t& yes = yes_of_text[table.column(*col).text_id(r)];
            if (yes < 0)
                yes = reading::to_lower_utf8(reading::trim_blanks(table.text(r, *col))) == "yes" ? 1 : 0;
            count += static_cast<std::size_t>(yes);
        } else if (reading::to_lower_utf8(reading::trim_blanks(cell_text(table, r, *col, decimal))) ==
                   "yes") {
            ++count;
        }
    }
    return count;
}

// Kept apart from the counting so that the load can count rows and codes in separate tasks and
// combine them here. Rows are divided by distinct codes: 6 "yes" rows over 48 codes give "6
// (12.5%)". Without a code count, or with 0 codes, the percentage is left out, which also avoids
// dividing by zero.
std::string single_delivery_text(std::optional<std::size_t> count, std::optional<std::size_t> unique_codes) {
    if (!count) return "N/D";
    std::string out = std::to_string(*count);
    if (unique_codes && *unique_codes > 0) {
        char pct[64];
        std::snprintf(pct, sizeof pct, " (%.1f%%)",
                      100.0 * static_cast<double>(*count) / static_cast<double>(*unique_codes));
        out += pct;
    }
    return out;
}

}  // namespace

std::string get_single_delivery_count(const reading::Table& table, std::optional<std::size_t> unique_codes) {
    return single_delivery_text(single_delivery_yes_count(table), unique_codes);
}

std::size_t get_total_records_with_code(const reading::Table& table) {
    const auto col = find_column_prefixed(table, "code");
    // Without a code column there is nothing to filter on, so each row counts as a record.
    if (!col) return table.row_count();
    std::size_t n = 0;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        if (table.is_empty(r, *col)) continue;
        if (table.type(r, *col) == reading::CellType::Text && reading::is_blank(table.text(r, *col)))
            continue;
        ++n;
    }
    return n;
}

std::string drug_preview_text(const reading::Table& table) {
    std::vector<std::size_t> shown;
    for (std::size_t c = 0; c < table.column_count(); ++c) {
        const std::string& n = table.column(c).name();
        if (n == "hospital" || n == "drug_id" || n == "pdd") shown.push_back(c);
    }
    // This looks for the name "drug_id" alone, not the wider list of find_drug_column. A table
    // whose drug column is called "farmaco" therefore takes the first-rows branch below, showing
    // hospital and pdd if present and otherwise all columns.
    const auto drug_col = table.find_column("drug_id");
    std::vector<std::size_t> rows;
    if (drug_col) {
        // One row per distinct drug_id, the empty cell counting as one value.
        std::unordered_set<reading::CellKey, reading::CellKeyHash> seen;
        for (std::size_t r = 0; r < table.row_count(); ++r)
            if (seen.insert(cell_key(table, r, *drug_col)).second) rows.push_back(r);
    } else {
        for (std::size_t r = 0; r < std::min<std::size_t>(10, table.row_count()); ++r) rows.push_back(r);
        if (shown.empty())
            for (std::size_t c = 0; c < table.column_count(); ++c) shown.push_back(c);
    }
    // The extract is a separate table, so cleaning the IDs below leaves the loaded one untouched.
    // Its column c is column shown[c] of the original. Duplicates were removed on the stored
    // values, so two rows may still show the same cleaned ID.
    reading::Table preview = table.extract(rows, shown);
    for (std::size_t c = 0; c < shown.size(); ++c) {
        if (preview.column(c).name() != "drug_id") continue;
        for (std::size_t r = 0; r < preview.row_count(); ++r)
            preview.set_text(r, c, clean_id_cell(preview, r, c));
    }
    // The flags must come from the original table: the preview has only some of the rows, and its
    // drug_id cells have just been rewritten as text.
    return text_table(preview, decimal_flags(table, shown), reading::PreviewDates::DayFirst);
}

std::string processed_preview_text(const reading::Table& table) {
    std::vector<std::size_t> cols;
    for (std::size_t c = 0; c < std::min<std::size_t>(14, table.column_count()); ++c) cols.push_back(c);
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < std::min<std::size_t>(3, table.row_count()); ++r) rows.push_back(r);
    return text_table(table.extract(rows, cols), decimal_flags(table, cols), reading::PreviewDates::DayFirst);
}

// ---------------------------------------------------------------- the load

UniversalLoadResult load_universal_table(const std::string& path, const LoadSettings& settings,
                                         DashboardLabels labels_before, const LoadHooks& hooks) {
    UniversalLoadResult res;
    res.labels = std::move(labels_before);
    // Lives outside the try block so that finish() can also collect the error line written by the
    // handler at the end.
    ConsoleCapture capture;
    try {
        reading::ReadOptions options;
        options.exclude_single_delivery = settings.exclude_single_delivery;
        options.universal_file_path = path;
        options.progress = hooks.progress;
        reading::Table table = read_workbook_table(path, options);
        check_cancel(hooks.progress);
        // Must precede validation and the statistics, which find their columns by normalised name.
        normalize_columns(table);
        res.validation_report = validate_and_clean_data(table);
        check_cancel(hooks.progress);
        if (res.validation_report && hooks.show_validation_report)
            hooks.show_validation_report(*res.validation_report);
        // Stored before the statistics run, so an error in them returns both a table and an error
        // message. The reference below points into the result, which must keep its table in place
        // until the tasks have ended.
        res.table = std::move(table);
        const reading::Table& df = *res.table;

        // A failure in the dates is not fatal: it is logged, the date labels keep their earlier
        // text and the load goes on.
        try {
            if (auto span = recalculate_dates(df, settings.gciclo)) apply_date_span(res.labels, *span);
        } catch (const std::exception& e) {
            common::console_line(std::string("DEBUG: Errore ricalcolo date: ") + e.what());
        }

        // The previews and statistics only read the table: they are computed
        // at the same time, then applied in their usual order, where a
        // failure ends the load as it would have one step after another.
        std::string drug_preview, processed_preview, hospitals, pdds;
        std::vector<std::string> drug_list;
        std::optional<std::size_t> unique_codes, yes_count;
        std::size_t records_with_code = 0;
        std::optional<std::string> short_text;
        // Each task writes its own variable and shares only the constant table, so no locking is
        // needed. The result holds one exception slot per task in list order, and the numbers
        // passed to take() below are positions in this list: inserting a task in the middle means
        // renumbering them.
        const std::vector<std::exception_ptr> failed = common::run_concurrently({
            [&] { drug_preview = drug_preview_text(df); },
            [&] { processed_preview = processed_preview_text(df); },
            [&] { drug_list = unique_drug_ids(df); },
            [&] { hospitals = get_unique_list(df, "hospital"); },
            [&] { pdds = get_unique_list(df, "pdd"); },
            [&] { unique_codes = get_unique_codes_count(df); },
            [&] { yes_count = single_delivery_yes_count(df); },
            [&] { records_with_code = get_total_records_with_code(df); },
            [&] { short_text = recalculate_short_treatments(df, settings.short_threshold); },
        });
        auto take = [&](std::size_t i) {
            if (failed[i]) std::rethrow_exception(failed[i]);
        };

        // Results are applied step by step, so a failure keeps the labels set before it. If task 4
        // failed, the hospital and drug labels would be new while the PDD label kept its former
        // text.
        take(0);
        res.preview_text = std::move(drug_preview);
        take(1);
        res.preview_text_processed = std::move(processed_preview);
        check_cancel(hooks.progress);

        if (const auto drug_col = find_drug_column(df))
            common::console_line("DEBUG: Trovata colonna Drug ID: " + df.column(*drug_col).name());
        take(2);
        res.drug_list = std::move(drug_list);
        common::console_line("DEBUG: Trovati " + std::to_string(res.drug_list.size()) + " Drug ID unici");

        take(3);
        set_label(res.labels, kLabelHospitals, "Hospital: " + hospitals, ColourRole::Info);
        set_label(res.labels, kLabelDrugs,
                  res.drug_list.empty() ? "Drug ID: N/D" : "Drug ID: " + common::join(res.drug_list, ", "),
                  ColourRole::Info);
        take(4);
        set_label(res.labels, kLabelPdds, "PDD: " + pdds, ColourRole::Info);
        check_cancel(hooks.progress);
        // Both counts are checked before either label is set, because the single-delivery text
        // needs the code count for its percentage.
        take(5);
        take(6);
        set_label(res.labels, kLabelSingleDelivery,
                  "Single Delivery (yes): " + single_delivery_text(yes_count, unique_codes),
                  ColourRole::Info);
        set_label(res.labels, kLabelUniqueCodes,
                  "Trattamenti Unici (Code): " +
                      (unique_codes ? std::to_string(*unique_codes) : std::string("N/D")),
                  ColourRole::Info);
        take(7);
        set_label(res.labels, kLabelTotalRecords, "Record Totali: " + std::to_string(records_with_code),
                  ColourRole::Info);

        // Unlike the tasks above, a failure here is logged without ending the load. The label
        // keeps its earlier text then, and also when there is no figure to show.
        if (failed[8]) {
            try {
                std::rethrow_exception(failed[8]);
            } catch (const std::exception& e) {
                common::console_line(std::string("DEBUG: Errore ricalcolo trattamenti brevi: ") + e.what());
            }
        } else if (short_text) {
            set_label(res.labels, kLabelShortTreatments, std::move(*short_text), ColourRole::Info);
        }
    } catch (const common::Cancelled&) {
        // Caught ahead of the general handler so that a cancel is not turned into a result with an
        // error text.
        throw;
    } catch (const std::exception& e) {
        res.error = e.what();
        common::console_line("DEBUG: Errore load_universal_file: " + *res.error);
        // Replaces previews that may already have been filled in, so the error shows in both boxes
        // however far the load got.
        res.preview_text = "Errore: " + *res.error;
        res.preview_text_processed = "Errore: " + *res.error;
    }
    res.console = capture.finish();
    return res;
}

UniversalLoadResult run_universal_load(const std::string& path, const LoadSettings& settings,
                                       DashboardLabels labels_before, const LoadHooks& hooks) {
    DashboardLabels labels = chosen_file_labels(std::move(labels_before), path);
    ConsoleCapture capture;
    common::console_line(preprocessing_status_line(path));
    if (hooks.preprocess) {
        if (hooks.progress) hooks.progress->set_stage(kPreprocessingStage);
        try {
            hooks.preprocess(path, hooks.progress);
        } catch (const common::Cancelled&) {
            throw;
        } catch (const std::exception& e) {
            common::console_line(
                std::string("WARNING: Errore durante automazione Excel (il caricamento proseguirà): ") +
                e.what());
        }
    }
    if (hooks.progress) hooks.progress->set_stage({});
    // Finished before the load starts, as load_universal_table has a capture of its own that
    // passes its lines on to the sink in force. With this one still active, those lines would be
    // collected here as well and appear twice in the result.
    std::vector<std::string> early = capture.finish();
    UniversalLoadResult res = load_universal_table(path, settings, std::move(labels), hooks);
    // Joins the two line lists in the order written. Both captures have already passed their lines
    // on, so nothing is printed again.
    early.insert(early.end(), std::make_move_iterator(res.console.begin()),
                 std::make_move_iterator(res.console.end()));
    res.console = std::move(early);
    return res;
}

}  // namespace orva::shell
