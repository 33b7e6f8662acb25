/*
 * Loads spreadsheets and CSV text into tables, choosing the reader from the first bytes before
 * looking at the file name. File reads go through read_sheets_unfiltered and then, if the options
 * ask for it, through a filter that drops single-delivery rows from the one file named as
 * universal. read_workbook_table narrows the same path to one sheet, while read_workbook_bytes
 * dispatches on a memory buffer and applies no filter. Unusable input is reported as ReadError; a
 * standard exception inside the filter is only logged.
 */
#include "core/reading/workbook_reader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/common/console.h"
#include "core/common/input_files.h"
#include "core/platform/paths.h"
#include "core/reading/format_readers.h"

namespace orva::reading {
namespace {

enum class Format { Zip, Ole, Text };

// Each signature test checks n before touching p, so a short or zero-length buffer is not read
// past its end and falls through to Text. Text therefore means only that neither signature
// matched; callers still have to test the extension.
Format sniff(const unsigned char* p, std::size_t n) {
    if (n >= 4 && p[0] == 'P' && p[1] == 'K' && (p[2] == 3 || p[2] == 5 || p[2] == 7)) return Format::Zip;
    if (n >= 8 && p[0] == 0xD0 && p[1] == 0xCF && p[2] == 0x11 && p[3] == 0xE0 && p[4] == 0xA1 &&
        p[5] == 0xB1 && p[6] == 0x1A && p[7] == 0xE1)
        return Format::Ole;
    return Format::Text;
}

std::string lower_extension(const std::string& path) {
    std::string ext = platform::path_to_utf8(platform::path_from_utf8(path).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string trim_lower(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    std::string out(s.substr(b, e - b));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Key for comparing paths: made absolute and normalised by text alone, so "data/../u.xlsx" and
// "u.xlsx" give the same string. If the path cannot be made absolute, it is returned as given.
std::string absolute_form(const std::string& p) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(platform::path_from_utf8(p), ec);
    if (ec) return p;
    return platform::path_to_utf8(abs.lexically_normal().generic_u8string());
}

std::vector<SheetTable> read_sheets_unfiltered(const std::string& path, const ReadOptions& options) {
    std::error_code ec;
    const std::filesystem::path file = platform::path_from_utf8(path);
    if (!std::filesystem::exists(file, ec)) throw ReadError("File non trovato: " + path);
    if (std::filesystem::is_directory(file, ec))
        throw ReadError("Il percorso indicato è una cartella, non un file: " + path);
    common::note_input_file(file);
    unsigned char head[8] = {};
    std::size_t got = 0;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw ReadError("Impossibile aprire il file: " + path);
        in.read(reinterpret_cast<char*>(head), sizeof head);
        got = static_cast<std::size_t>(in.gcount());
    }
    const std::string ext = lower_extension(path);
    switch (sniff(head, got)) {
        case Format::Zip:
            return read_xlsx_file(path, options.sheet, options.header_row, options.progress);
        case Format::Ole:
            return read_xls_file(path, options.sheet, options.header_row, options.progress);
        case Format::Text:
            // Only these two extensions make unrecognised bytes acceptable as CSV; an .xlsx
            // holding plain text breaks out to the errors below.
            if (ext == ".csv" || ext == ".txt") {
                Table t = read_csv_file(path, options.header_row, options.progress);
                return {SheetTable{platform::path_to_utf8(file.stem()), std::move(t)}};
            }
            break;
    }
    // A zero-byte file sniffs as Text, so it gets its own message here unless its extension
    // already sent it to the CSV reader.
    if (got == 0) throw ReadError("Il file è vuoto: " + path);
    throw ReadError("Il file non è una cartella di lavoro Excel valida");
}

}  // namespace

// Hands the table back unchanged unless the filter is on, path is the universal file and a
// matching column exists. Standard exceptions are logged and swallowed, so such a filter failure
// does not stop the load.
Table apply_single_delivery_filter(Table table, const std::string& path, const ReadOptions& options) {
    if (!options.exclude_single_delivery || options.universal_file_path.empty()) return table;
    try {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return table;
        if (absolute_form(path) != absolute_form(options.universal_file_path)) return table;
        std::optional<std::size_t> col;
        for (std::size_t c = 0; c < table.column_count(); ++c) {
            const std::string h = trim_lower(table.column(c).name());
            if (h == "single delivery" || h == "single_delivery") {
                col = c;
                break;
            }
        }
        if (!col) return table;
        const bool decimal = column_is_decimal(table, *col);
        // Only a trimmed, lower-cased "yes" drops a row: " Yes " goes, while "no", "y" or other
        // text stays.
        std::vector<std::size_t> keep;
        keep.reserve(table.row_count());
        for (std::size_t r = 0; r < table.row_count(); ++r)
            if (trim_lower(cell_text(table, r, *col, decimal)) != "yes") keep.push_back(r);
        if (keep.size() == table.row_count()) return table;
        return table.select_rows(keep);
    } catch (const std::exception& e) {
        common::console_line(std::string("DEBUG: Errore filtro Single Delivery: ") + e.what());
        return table;
    }
}

std::vector<SheetTable> read_workbook_sheets(const std::string& path, const ReadOptions& options) {
    auto sheets = read_sheets_unfiltered(path, options);
    if (options.exclude_single_delivery && !options.universal_file_path.empty()) {
        // With all sheets requested nothing is filtered; the console line appears only when the
        // path is the universal file.
        if (options.sheet.kind == SheetChoice::Kind::All) {
            if (absolute_form(path) == absolute_form(options.universal_file_path))
                common::console_line(
                    "DEBUG: Errore filtro Single Delivery: lettura di più fogli insieme, tabella non "
                    "filtrata");
        } else {
            for (auto& s : sheets) s.table = apply_single_delivery_filter(std::move(s.table), path, options);
        }
    }
    return sheets;
}

Table read_workbook_table(const std::string& path, const ReadOptions& options) {
    ReadOptions single = options;
    // Without this, All would load every sheet and skip the filter, though only the first table is
    // returned.
    if (single.sheet.kind == SheetChoice::Kind::All) single.sheet = SheetChoice::by_index(0);
    auto sheets = read_workbook_sheets(path, single);
    if (sheets.empty()) throw ReadError("La cartella di lavoro non contiene fogli");
    return std::move(sheets.front().table);
}

std::vector<SheetTable> read_workbook_bytes(const void* data, std::size_t size, const ReadOptions& options,
                                            const std::string& extension_hint) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::vector<SheetTable> sheets;
    switch (sniff(p, size)) {
        case Format::Zip:
            sheets = read_xlsx_memory(data, size, options.sheet, options.header_row);
            break;
        case Format::Ole:
            throw ReadError("Lettura .xls da memoria non supportata");
        case Format::Text:
            // There is no file name to consult, so the caller's hint must be exactly ".csv";
            // ".txt" or ".CSV" is rejected.
            if (extension_hint != ".csv")
                throw ReadError("Il file non è una cartella di lavoro Excel valida");
            sheets.push_back(SheetTable{"csv", read_csv_memory(data, size, options.header_row)});
            break;
    }
    return sheets;
}

}  // namespace orva::reading
