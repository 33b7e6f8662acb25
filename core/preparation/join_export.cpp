/*
 * Writes the consolidated table to a one-sheet workbook and supplies the file name and message
 * texts that go with the export. The cell formats are settled first, one per column, then the
 * writer takes the sheet, saves it and reports how many cells it cut.
 */
#include "core/preparation/join_export.h"

#include "core/common/file_name.h"
#include "core/export/xlsx_writer.h"

namespace orva::preparation {

std::uint64_t write_consolidated_workbook(const std::string& path, const ConsolidatedTable& consolidated) {
    const reading::Table& table = consolidated.table;
    exports::TableStyle style;
    style.header.v_centre = true;
    exports::CellFormat centred;
    centred.align = exports::HAlign::Centre;
    centred.v_centre = true;
    exports::CellFormat dated = centred;
    dated.number_format = kConsolidatedDateFormat;
    // Pushed in column order, since the position in column_cells ties a format to its column; a
    // column beyond the end of date_format is merely centred.
    for (std::size_t c = 0; c < table.column_count(); ++c)
        style.column_cells.push_back(
            c < consolidated.date_format.size() && consolidated.date_format[c] ? dated : centred);
    exports::XlsxWriter writer(path, {.rows_in_order = true});
    write_table(writer.add_sheet(kConsolidatedSheet), table, style);
    writer.save();
    return writer.cut_cells();
}

std::string join_file_name(std::string_view path) {
    return file_name_of(path, common::PathSeparators::Any);
}

std::string consolidated_file_name(std::string_view table1_path) {
    if (table1_path.empty()) return "consolidato.xlsx";
    // The extension comes along with the name: vendite.xlsx gives consolidato_vendite.xlsx.
    return "consolidato_" + join_file_name(table1_path);
}

std::string consolidated_saved_question(std::string_view path) {
    return "File salvato e allineato al centro in:\n" + std::string(path) + "\n\nVuoi aprire il file?";
}

std::string consolidated_error_text(std::string_view error) {
    return "Errore durante l'elaborazione: " + std::string(error);
}

}  // namespace orva::preparation
