/*
 * Describes workbook sheets as JSON, with values in the form the writer gives them rather than as
 * the table holds them. Headers, texts, numbers and dates go through value_as_written, whose
 * result decides whether a value is kept, becomes text or is left empty. The sheets collected this
 * way are then wrapped with their path.
 */
#include "workbook_listing.h"

#include <unordered_map>

#include "cli_output.h"
#include "export/xlsx_writer.h"

namespace orva::cli {

namespace {

// Gives null when the written form is no longer text.
nlohmann::json written_text_json(std::string_view text) {
    const Value w = value_as_written(Value::str(std::string(text)));
    return w.type == CellType::Text ? nlohmann::json(w.text) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json written_sheet_json(const std::string& name, const Table& table) {
    nlohmann::json columns = nlohmann::json::array();
    for (const auto& c : table.columns()) columns.push_back(written_text_json(c.name()));

    // Texts are pooled: each distinct one is looked at once.
    std::unordered_map<std::uint32_t, nlohmann::json> texts;
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        nlohmann::json row = nlohmann::json::array();
        for (std::size_t c = 0; c < table.column_count(); ++c) {
            switch (table.type(r, c)) {
                case CellType::Text: {
                    // One cache serves all columns, so it relies on an id standing for the same
                    // text throughout the table.
                    const std::uint32_t id = table.column(c).text_id(r);
                    auto it = texts.find(id);
                    if (it == texts.end()) it = texts.emplace(id, written_text_json(table.text(r, c))).first;
                    row.push_back(it->second);
                    break;
                }
                case CellType::Number:
                case CellType::DateTime: {
                    // The converted value only decides the form: text or null replaces the cell,
                    // otherwise the table's own value is output through cell_json.
                    const Value w = value_as_written(table.value(r, c));
                    if (w.type == CellType::Text)
                        row.push_back(w.text);
                    else if (w.type == CellType::Empty)
                        row.push_back(nullptr);
                    else
                        row.push_back(cell_json(table, r, c));
                    break;
                }
                default:
                    row.push_back(cell_json(table, r, c));
            }
        }
        rows.push_back(std::move(row));
    }
    return {{"name", name}, {"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

nlohmann::json written_workbook_json(const std::string& path, nlohmann::json sheets) {
    return {{"path", path}, {"sheets", std::move(sheets)}};
}

}  // namespace orva::cli
