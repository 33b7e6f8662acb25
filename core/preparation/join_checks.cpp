/*
 * Builds the Italian message texts shown around the loading of a workbook, from its size in bytes,
 * its column names, its cells and the outcome of the load. The functions share no state and return
 * a message, or nullopt where there is nothing to report, leaving it to the caller to show it.
 * header_warning builds on suspect_columns, and content_message on content_findings, which scans
 * the table column by column.
 */
#include "core/preparation/join_checks.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace orva::preparation {

namespace {

// Limits the message box alone; content_findings still returns the full list, and content_message
// gives the rest as a count.
constexpr std::size_t kShownFindings = 12;

std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

bool digits_only(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// The kind name of a non-empty cell, as the content check lists it.
const char* kind_name(const reading::Column& c, std::size_t r) {
    switch (c.type(r)) {
        case reading::CellType::Number: {
            const double v = c.number(r);
            // Integers are told by value, as int and float share one cell type: 3.0 gives int,
            // while 2.5, a non-finite value or a magnitude from 1e15 up gives float.
            return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15 ? "int" : "float";
        }
        case reading::CellType::Text:
            return "str";
        case reading::CellType::DateTime:
            return "datetime";
        case reading::CellType::Time:
            return "time";
        case reading::CellType::Bool:
            return "bool";
        case reading::CellType::Empty:
            break;
    }
    return "";
}

}  // namespace

std::optional<common::UserMessage> large_file_question(std::uint64_t bytes) {
    // The limit itself raises no question: 52,428,800 bytes give none, 78,643,200 bytes ask with
    // 75.0 MB.
    if (bytes <= kLargeWorkbookBytes) return std::nullopt;
    const double mb = static_cast<double>(bytes) / 1048576.0;
    return common::UserMessage{common::MessageKind::Question, "File Voluminoso",
                               "Il file è molto grande (" + one_decimal(mb) +
                                   " MB). Il caricamento potrebbe richiedere tempo. Continuare?"};
}

std::vector<std::string> suspect_columns(const std::vector<std::string>& columns) {
    std::vector<std::string> out;
    // The marker may stand anywhere in the name, but digits must fill it: 2024 is listed, Anno
    // 2024 is not.
    for (const auto& name : columns)
        if (name.find("Unnamed:") != std::string::npos || digits_only(name)) out.push_back(name);
    return out;
}

std::optional<common::UserMessage> header_warning(const std::vector<std::string>& columns, int table_number) {
    const std::vector<std::string> suspect = suspect_columns(columns);
    if (suspect.empty()) return std::nullopt;
    std::string text = "⚠️ ATTENZIONE: Rilevate intestazioni di colonna non valide nella Tabella " +
                       std::to_string(table_number) + "!\n\nColonne sospette:\n";
    for (std::size_t i = 0; i < suspect.size(); ++i) text += (i ? "\n• " : "• ") + suspect[i];
    text +=
        "\n\nAssicurati che tutti i campi abbiano un nome chiaro in Excel evitando celle vuote o solo numeri "
        "nell'intestazione.";
    return common::UserMessage{common::MessageKind::Warning, "Intestazioni Invalide", std::move(text)};
}

std::vector<std::string> content_findings(const reading::Table& table) {
    std::vector<std::string> out;
    const std::size_t rows = table.row_count();
    for (std::size_t c = 0; c < table.column_count(); ++c) {
        const reading::Column& col = table.column(c);
        std::size_t empty = 0;
        bool only_numbers = true;
        std::vector<const char*> kinds;
        for (std::size_t r = 0; r < rows; ++r) {
            // Empty cells add no kind, so a wholly empty column yields just the finding about its
            // empty cells.
            if (col.is_empty(r)) {
                ++empty;
                continue;
            }
            if (col.type(r) != reading::CellType::Number) only_numbers = false;
            const char* kind = kind_name(col, r);
            bool known = false;
            // Compares the characters, not the pointers, and keeps the kinds in order of first
            // appearance.
            for (const char* k : kinds) known = known || std::string_view(k) == kind;
            if (!known) kinds.push_back(kind);
        }
        // A count above zero implies at least one row, so the division is defined: 3 empty cells
        // in 8 rows give 37.5%.
        if (empty > 0)
            out.push_back("• " + col.name() + ": " + std::to_string(empty) + " celle vuote (" +
                          one_decimal(static_cast<double>(empty) / static_cast<double>(rows) * 100.0) + "%)");
        // int beside float is no mixture while the column holds only numbers; one text after 3 and
        // 2.5 makes the list "int, float, str".
        if (!only_numbers && kinds.size() > 1) {
            std::string list;
            for (std::size_t i = 0; i < kinds.size(); ++i) list += (i ? ", " : "") + std::string(kinds[i]);
            out.push_back("• " + col.name() + ": Tipi misti rilevati (" + list + ")");
        }
    }
    return out;
}

std::optional<common::UserMessage> content_message(const reading::Table& table, int table_number) {
    const std::string n = std::to_string(table_number);
    // Must precede the content check, which finds nothing in a table without rows and would return
    // no message.
    if (table.row_count() == 0)
        return common::UserMessage{common::MessageKind::Warning, "File Vuoto",
                                   "⚠️ La Tabella " + n + " sembra non contenere dati (0 righe)."};
    const std::vector<std::string> findings = content_findings(table);
    if (findings.empty()) return std::nullopt;
    std::string text = "🔍 ANALISI INTEGRITÀ - TABELLA " + n + "\n\nRilevate potenziali criticità:\n";
    for (std::size_t i = 0; i < findings.size() && i < kShownFindings; ++i)
        text += (i ? "\n" : "") + findings[i];
    // With 15 findings the box shows 12 and ends with "... e altri 3 avvisi".
    if (findings.size() > kShownFindings)
        text += "\n... e altri " + std::to_string(findings.size() - kShownFindings) + " avvisi";
    text += "\n\nI tipi misti o molte celle vuote possono causare errori nei Join o nei calcoli.";
    return common::UserMessage{common::MessageKind::Info, "Analisi Dati T" + n, std::move(text)};
}

common::UserMessage loaded_message(int table_number) {
    return {common::MessageKind::Info, "Caricato",
            "Tabella " + std::to_string(table_number) + " caricata con successo!"};
}

bool read_access_denied(const std::string& path) {
    // Cleared first so that the value read below cannot be left over from an earlier call.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        std::fclose(f);
        return false;
    }
    // Read straight after the failed open; another cause, such as ENOENT for a missing file, gives
    // false.
    return errno == EACCES || errno == EPERM;
}

common::UserMessage load_error_message(const std::string& path, std::string_view error, bool access_denied) {
    if (access_denied)
        return {common::MessageKind::Error, "Errore Accesso",
                "Impossibile leggere il file:\n" + path +
                    "\n\nIl file potrebbe essere aperto in Excel. Chiudilo e riprova."};
    return {common::MessageKind::Error, "Errore Caricamento",
            "Impossibile caricare il file: " + std::string(error)};
}

}  // namespace orva::preparation
