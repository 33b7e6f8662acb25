#pragma once
// The pseudo-anonymiser (window "Pseudoanonimizzazione"): replaces the
// patient codes of a workbook by generated codes X{number}Y and builds the
// dictionary from each code as read to its new code.
//
// Only the column headed exactly `code` changes; every other cell stays as
// read. Codes are told apart by kind and value, as read: the number 12 and
// the text "12" are two codes, 12 and 12.0 one, "P7 " is not "P7". The k-th
// distinct code in order of first appearance (from 0) becomes X{start + k}Y,
// so a run is reproducible. Empty cells stay empty and are not in the
// dictionary.
//
// The dictionary re-identifies the patients: nothing here logs it or writes
// it anywhere but the workbook the user asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/common/progress.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::preparation {

inline constexpr const char* kPseudoCodeColumn = "code";
inline constexpr const char* kPseudoDefaultStart = "1000";
inline constexpr const char* kPseudoDataSheet = "Dati";
inline constexpr const char* kPseudoDictionarySheet = "Dizionario_code";
inline constexpr const char* kPseudoOriginalColumn = "code_originale";
inline constexpr const char* kPseudoTransformedColumn = "code_trasformato";
inline constexpr std::size_t kPseudoLoadPreviewRows = 5;
inline constexpr std::size_t kPseudoResultPreviewRows = 10;

// Reads the first sheet of `path` through read_workbook_table, headers as
// read (no normalisation). Throws ReadError (show pseudo_read_error_text in
// the box kPseudoReadErrorTitle) or Cancelled.
reading::Table load_pseudo_table(const std::string& path, const reading::ReadOptions& options = {});

inline constexpr const char* kPseudoReadErrorTitle = "Errore";
std::string pseudo_read_error_text(std::string_view error);  // "Impossibile leggere il file.\n{error}"

// A decimal whole number of any size, counting up one at a time: the
// numbers of the generated codes.
class CodeCounter {
public:
    // The trimmed text must be an optional sign and ASCII digits ("007" is
    // 7, "-5" is -5); nullopt otherwise.
    static std::optional<CodeCounter> parse(std::string_view text);

    // "X{number}Y".
    std::string code() const;
    void next();

private:
    bool m_negative = false;
    std::string m_digits = "0";  // no leading zeros; "0" is never negative
};

// A transformation that cannot run: the warning box to show.
struct PseudoFailure {
    std::string title;
    std::string text;
    bool operator==(const PseudoFailure&) const = default;
};

// "⚙️ Esegui Trasformazione". Checks, in order: a table with a column headed
// exactly `code` ("Attenzione"), then the start number ("Errore"). Then
// replaces the codes of `table` in place and returns the dictionary:
// columns code_originale (the code as read, its kind kept) and
// code_trasformato, one row per distinct code in order of first appearance.
// `table` null: no file loaded.
std::variant<reading::Table, PseudoFailure> pseudonymise_codes(reading::Table* table,
                                                               std::string_view start_text);

inline constexpr const char* kPseudoDoneTitle = "OK";
inline constexpr const char* kPseudoDoneText = "Trasformazione completata. Pronto per l'export.";

// The workbook: sheet "Dati" with the table (every column under its header
// as read, no row numbers) and, when there is a dictionary, sheet
// "Dizionario_code" (header only when it has no rows). Header rows bold with
// thin borders, texts as texts, date-times as date-time cells. Written
// beside the target and renamed. Throws WriteError, or Cancelled when
// `progress` was cancelled before the file was written (nothing is then
// written).
// Returns the count of cells whose text was cut at a cell's length (cut_cells_notice).
std::uint64_t write_pseudo_workbook(const std::string& path, const reading::Table& data,
                                    const reading::Table* dictionary,
                                    common::ProgressState* progress = nullptr);

inline constexpr const char* kPseudoSavedTitle = "Completato";
std::string pseudo_saved_question(std::string_view path);  // "File salvato in:\n{path}\n\nVuoi aprire ..."
inline constexpr const char* kPseudoSaveErrorTitle = "Errore Salvataggio";

// How a cell shows in the preview table view: empty cells empty, dates as
// day/month/year (with the time when it is not midnight), everything else in
// the model's text form with the column's decimal form.
std::string pseudo_preview_text(const reading::Table& table, std::size_t row, std::size_t col, bool decimal);

// The file label after a load: the file's name (the last part of its path).
std::string pseudo_file_label(std::string_view path);

}  // namespace orva::preparation
