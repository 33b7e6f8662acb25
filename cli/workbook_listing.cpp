/*
 * Lists the workbooks a command wrote as JSON, from one stored list read twice. json() gives the
 * names and headers with null rows, and streamed() gives, for each sheet, a maker of its rows and
 * the JSON pointer where they belong. Those pointers count workbooks and sheets in the order
 * json() lists them, so no add() may come between the two calls.
 */
#include "cli/workbook_listing.h"

#include <unordered_map>

#include "cli/cli_output.h"
#include "core/export/xlsx_writer.h"

namespace orva::cli {

namespace {

// Asks the writer's own conversion instead of repeating its rules; a text that conversion turns
// into something other than text becomes null.
nlohmann::json written_text_json(std::string_view text) {
    const reading::Value w = exports::value_as_written(reading::Value::str(std::string(text)));
    return w.type == reading::CellType::Text ? nlohmann::json(w.text) : nlohmann::json(nullptr);
}

JsonArrayMaker written_rows_maker(const reading::Table& table) {
    return [&table](JsonArrayWriter& w) {
        // Texts are pooled: each distinct one is looked at once.
        std::unordered_map<std::uint32_t, nlohmann::json> texts;
        for (std::size_t r = 0; r < table.row_count(); ++r) {
            nlohmann::json row = nlohmann::json::array();
            for (std::size_t c = 0; c < table.column_count(); ++c) {
                switch (table.type(r, c)) {
                    case reading::CellType::Text: {
                        // One map serves all the columns, which relies on an id standing for the
                        // same text throughout the table.
                        const std::uint32_t id = table.column(c).text_id(r);
                        auto it = texts.find(id);
                        if (it == texts.end())
                            it = texts.emplace(id, written_text_json(table.text(r, c))).first;
                        row.push_back(it->second);
                        break;
                    }
                    case reading::CellType::Number:
                    case reading::CellType::DateTime: {
                        // The converted value is used only when its type became text or empty; a
                        // number or date that stays one takes the form of cell_json.
                        const reading::Value v = exports::value_as_written(table.value(r, c));
                        if (v.type == reading::CellType::Text)
                            row.push_back(v.text);
                        else if (v.type == reading::CellType::Empty)
                            row.push_back(nullptr);
                        else
                            row.push_back(cell_json(table, r, c));
                        break;
                    }
                    default:
                        row.push_back(cell_json(table, r, c));
                }
            }
            w.push(row);
        }
    };
}

}  // namespace

void WrittenList::add(std::string path, std::vector<WrittenSheet> sheets) {
    m_workbooks.push_back({std::move(path), std::move(sheets)});
}

nlohmann::json WrittenList::json() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& wb : m_workbooks) {
        nlohmann::json sheets = nlohmann::json::array();
        for (const auto& s : wb.sheets) {
            nlohmann::json columns = nlohmann::json::array();
            for (const auto& c : s.table->columns())
                columns.push_back(s.as_written ? written_text_json(c.name()) : nlohmann::json(c.name()));
            sheets.push_back({{"name", s.name}, {"columns", std::move(columns)}, {"rows", nullptr}});
        }
        list.push_back({{"path", wb.path}, {"sheets", std::move(sheets)}});
    }
    return list;
}

std::vector<StreamedArray> WrittenList::streamed(const std::string& pointer) const {
    std::vector<StreamedArray> out;
    for (std::size_t w = 0; w < m_workbooks.size(); ++w) {
        const auto& sheets = m_workbooks[w].sheets;
        for (std::size_t s = 0; s < sheets.size(); ++s) {
            // The maker gets a reference, not the shared pointer, so a sheet's table must be kept
            // alive by this list or by the caller until the rows are printed.
            const reading::Table& t = *sheets[s].table;
            // With pointer "/written", the second sheet of the first workbook gives
            // "/written/0/sheets/1/rows", the null that json() left there.
            out.push_back({pointer + "/" + std::to_string(w) + "/sheets/" + std::to_string(s) + "/rows",
                           sheets[s].as_written ? written_rows_maker(t) : rows_maker(t)});
        }
    }
    return out;
}

}  // namespace orva::cli
