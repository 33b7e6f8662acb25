#pragma once
// What the join aggregator tells the user about a workbook it loads: the
// question before a large file, the advice on suspect headers and on the
// content (empty cells, mixed kinds of values), and the load failures. The
// advice never stops a load.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/user_message.h"
#include "core/reading/table.h"

namespace orva::preparation {

// Files larger than this (50 MB of 1,048,576 bytes) are loaded only after
// the user confirms.
inline constexpr std::uint64_t kLargeWorkbookBytes = 50ULL * 1048576ULL;

// The question "File Voluminoso" for a file of `bytes`, or nullopt when the
// file is not larger than kLargeWorkbookBytes.
std::optional<common::UserMessage> large_file_question(std::uint64_t bytes);

// The names that look like a header gone wrong, in column order: an empty
// header cell ("Unnamed: 3") or digits only ("2024").
std::vector<std::string> suspect_columns(const std::vector<std::string>& columns);

// `validate_columns`: the warning "Intestazioni Invalide" listing every
// suspect name of Table `table_number`, or nullopt when there is none.
std::optional<common::UserMessage> header_warning(const std::vector<std::string>& columns, int table_number);

// The findings of the content check, in column order, at most two per
// column: "• {column}: {count} celle vuote ({percent}%)" and "• {column}: Tipi
// misti rilevati ({kinds})", with the kinds str, int, float, datetime, time,
// bool in order of first appearance (numbers alone count as one kind).
std::vector<std::string> content_findings(const reading::Table& table);

// `validate_data_content`: the warning "File Vuoto" for a table without
// rows, the information "Analisi Dati T{n}" with the first 12 findings, or
// nullopt when there is nothing to say.
std::optional<common::UserMessage> content_message(const reading::Table& table, int table_number);

// The box after a successful load: "Caricato" / "Tabella {n} caricata con successo!".
common::UserMessage loaded_message(int table_number);

// Whether the system refuses to let the file at `path` be read (typically a
// workbook open in Excel), as opposed to a file that is missing or not a
// workbook.
bool read_access_denied(const std::string& path);

// The error box of a failed load: "Errore Accesso" naming `path` when
// `access_denied`, otherwise "Errore Caricamento" with `error`.
common::UserMessage load_error_message(const std::string& path, std::string_view error, bool access_denied);

}  // namespace orva::preparation
