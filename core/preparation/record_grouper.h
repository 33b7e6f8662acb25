#pragma once
// The record grouper (window "Excel Aggregator"): collapses a raw extract of
// dispensing rows into one row per record, the columns A to I of a universal
// working file (id, id_oper, code, ddn, sex, drug_id, dos, mg, pdd).
//
// The window (ExcelGrouperApp), `orva-batch group` and the tests all go
// through the same three steps:
//   1. load_grouper_table: read the first sheet, normalise the column names,
//      and compute what the window shows after a load (missing required
//      columns, the PDD panel, the preview);
//   2. run_record_grouper: the checks of "▶ Esegui Elaborazione e Salva" and
//      the grouping, giving every message box in the order shown and the
//      result table;
//   3. write_grouped_workbook: the workbook of the result.
//
// One total order of cells serves the grouping key, the maximum and the
// sort: numbers < truth values < date-times < times of day < texts, then
// naturally within a kind (texts by code point). 12 and 12.0 are one value;
// the number 12 and the text "12" are two.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/common/user_message.h"
#include "core/reading/missing_columns.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::preparation {

// The columns a raw extract must carry (exact normalised names), in the
// order the missing ones are listed.
inline constexpr const char* kGrouperRequiredColumns[] = {"code", "dos", "ddn", "sex", "drug_id", "mg"};

// The output columns, in order; each is present when a column of the
// grouped table matches it (exactly, else by containment).
inline constexpr const char* kGrouperOutputColumns[] = {"id",      "id_oper", "code", "ddn", "sex",
                                                        "drug_id", "dos",     "mg",   "pdd"};

inline constexpr const char* kGrouperDefaultStart = "1";
inline constexpr const char* kGrouperDefaultOper = "OP_001";
inline constexpr const char* kGrouperDefaultPdd = "0.00";
inline constexpr std::size_t kGrouperPreviewRows = 10;

// The column named exactly `name`; otherwise the first column, in order,
// whose name contains `name` ignoring letter case; otherwise none.
std::optional<std::size_t> find_normalized_column(const reading::Table& table, std::string_view name);
std::optional<std::size_t> find_normalized_column(const std::vector<std::string>& names,
                                                  std::string_view name);

// Whether a column's name makes it date-like: it contains "date", "data" or
// "ddn", in any letter case.
bool is_date_like_column(std::string_view name);

// A loaded extract and everything the window shows of it.
struct GrouperTable {
    reading::Table table;             // column names normalised
    std::vector<bool> decimal;        // column_is_decimal of every column of `table`
    reading::MissingColumns missing;  // required columns absent, in kGrouperRequiredColumns order
    // The drug column of the PDD panel (find_normalized_column "drug_id"),
    // and the panel's rows: the distinct non-empty drug texts in the
    // model's text form (a number of a decimal column shows 12.0), sorted by
    // code point. No drug column: both empty, and the panel shows
    // kGrouperNoDrugColumn.
    std::optional<std::size_t> drug_column;
    std::optional<std::vector<std::string>> pdd_drugs;
    // The load preview: the first 10 rows as a text table, date columns as
    // yyyy-mm-dd with empty dates as empty text.
    std::string preview;
};

// Normalises the column names of a table just read and builds the rest of
// GrouperTable. Checks `progress` for a cancel between steps.
GrouperTable prepare_grouper_table(reading::Table table, common::ProgressState* progress = nullptr);

// Reads the first sheet of `path` through read_workbook_table (`options`
// carry the single-delivery switch and the progress) and prepares it.
// Throws ReadError (show grouper_read_error_text in the box
// kGrouperReadErrorTitle) or Cancelled.
GrouperTable load_grouper_table(const std::string& path, const reading::ReadOptions& options = {});

// The box after a load: "Campi Mancanti" listing the missing required
// columns, or "Successo".
common::UserMessage grouper_load_box(const GrouperTable& loaded);

inline constexpr const char* kGrouperReadErrorTitle = "Errore";
std::string grouper_read_error_text(std::string_view error);  // "Impossibile leggere il file:\n{error}"
inline constexpr const char* kGrouperNoFileLabel = "Nessun file caricato";
std::string grouper_file_label(std::string_view path);  // "File caricato: {file name}"
inline constexpr const char* kGrouperNoDrugColumn = "Colonna 'drug_id' non trovata";
inline constexpr const char* kGrouperResultPreviewHeading =
    "Anteprima del risultato ELABORATO (prime 10 righe):\n\n";

// What the user typed and ticked.
struct GrouperInputs {
    // Ticks per column of the loaded table (shorter lists: the rest unticked).
    std::vector<bool> group_by;
    std::vector<bool> max;
    // The column chosen in the "Σ Campo da sommare" drop-down.
    std::optional<std::size_t> sum;
    std::string start = kGrouperDefaultStart;  // "ID Iniziale (num):"
    std::string oper = kGrouperDefaultOper;    // "ID Operazione (str):"
    // The PDD entries, per row of the panel (missing ones hold "0.00").
    std::vector<std::string> pdd_entries;
};

struct GrouperResult {
    // Every box shown, in order. When `stopped`, the last one stopped the
    // processing and nothing else is valid.
    std::vector<common::UserMessage> boxes;
    bool stopped = false;
    // The output table: the columns of kGrouperOutputColumns that matched,
    // under their canonical names, rows sorted by code ascending, then dos
    // descending (empty values last, ties in group order).
    reading::Table table;
    // The result preview: kGrouperResultPreviewHeading and the first 10 rows.
    std::string preview;
};

// The checks and the grouping of "▶ Esegui Elaborazione e Salva", up to the
// save dialog. `loaded` null: no table loaded. Checks `progress` for a
// cancel (throws Cancelled); every other failure is a box.
GrouperResult run_record_grouper(const GrouperTable* loaded, const GrouperInputs& inputs,
                                 common::ProgressState* progress = nullptr);

// The workbook of the result: one sheet "Sheet1", the header row bold with
// thin borders, date-times as date-time cells, texts as texts. Written beside
// the target and renamed. Throws WriteError, or Cancelled when `progress`
// was cancelled before the file was written (nothing is then written).
// Returns the count of cells whose text was cut at a cell's length (cut_cells_notice).
std::uint64_t write_grouped_workbook(const std::string& path, const reading::Table& result,
                                     common::ProgressState* progress = nullptr);

// Box of a failure while writing ("Errore di Elaborazione"), and the
// question after a successful write ("Successo").
common::UserMessage grouper_processing_error_box(std::string_view error);
common::UserMessage grouper_saved_question(std::string_view path);

inline constexpr const char* kGrouperSaveTitle = "Salva risultato elaborato come";
inline constexpr const char* kGrouperSheetName = "Sheet1";

}  // namespace orva::preparation
