/*
 * Sends console lines and messages to stderr while keeping them, adds both lists to the JSON
 * document written on stdout, and converts tables and values to JSON. Table rows can be built
 * whole or through makers that push one row at a time while the document prints. Both forms use
 * the same cell conversion, so they give the same values.
 */
#include "cli/cli_output.h"

#include <cmath>
#include <cstdio>

namespace orva::cli {

// The sink's lambda writes to m_console through this. m_sink is the last member declared, so the
// list exists before a line can arrive and is destroyed only after the sink; keep that order.
CliOutput::CliOutput()
    : m_sink([this](std::string_view line) {
          std::fwrite(line.data(), 1, line.size(), stderr);
          std::fputc('\n', stderr);
          m_console.emplace_back(line);
      }) {}

void CliOutput::message(common::UserMessage message) {
    std::fprintf(stderr, "[%s] %s\n", message.title.c_str(), message.text.c_str());
    // The move comes after the print, since it leaves the strings of the parameter unspecified.
    m_messages.push_back(std::move(message));
}

void CliOutput::print_json(nlohmann::json doc, const std::vector<StreamedArray>& streamed) const {
    // A "console" or "messages" key already in the document is replaced.
    doc["console"] = m_console;
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& m : m_messages)
        messages.push_back({{"kind", message_kind_name(m.kind)}, {"title", m.title}, {"text", m.text}});
    doc["messages"] = std::move(messages);
    // Texts from a workbook are UTF-8; a stray invalid byte must not abort
    // the output.
    write_json(stdout, doc, streamed);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

nlohmann::json datetime_json(reading::Millis ms) {
    std::string s = reading::format_datetime(ms);
    if (const auto sp = s.find(' '); sp != std::string::npos) s[sp] = 'T';
    return s;
}

nlohmann::json cell_json(const reading::Table& table, std::size_t row, std::size_t col) {
    switch (table.type(row, col)) {
        case reading::CellType::Empty:
            return nullptr;
        case reading::CellType::Number: {
            const double v = table.number(row, col);
            // JSON has no NaN or infinity, so both become null.
            if (!std::isfinite(v)) return nullptr;
            // The limit lies just below 2^63 (about 9.223e18), so the cast cannot overflow. 12.0
            // comes out as 12, 12.5 stays a double, and 1e19 stays a double although it is whole.
            if (v == std::floor(v) && std::fabs(v) < 9.2e18) return static_cast<std::int64_t>(v);
            return v;
        }
        case reading::CellType::Text:
            return std::string(table.text(row, col));
        case reading::CellType::DateTime:
            return datetime_json(table.millis(row, col));
        case reading::CellType::Time:
            return reading::format_time(table.millis(row, col));
        case reading::CellType::Bool:
            return table.truth(row, col);
    }
    return nullptr;
}

namespace {

nlohmann::json row_json(const reading::Table& table, std::size_t r) {
    nlohmann::json row = nlohmann::json::array();
    for (std::size_t c = 0; c < table.column_count(); ++c) row.push_back(cell_json(table, r, c));
    return row;
}

nlohmann::json record_json(const reading::Table& table, std::size_t r) {
    nlohmann::json rec = nlohmann::json::object();
    // Columns with the same name share one key, so the last one's cell remains; row_json() keeps
    // them all.
    for (std::size_t c = 0; c < table.column_count(); ++c)
        rec[table.column(c).name()] = cell_json(table, r, c);
    return rec;
}

}  // namespace

nlohmann::json rows_json(const reading::Table& table) {
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t r = 0; r < table.row_count(); ++r) rows.push_back(row_json(table, r));
    return rows;
}

JsonArrayMaker rows_maker(const reading::Table& table) {
    return [&table](JsonArrayWriter& w) {
        for (std::size_t r = 0; r < table.row_count(); ++r) w.push(row_json(table, r));
    };
}

nlohmann::json records_json(const reading::Table& table) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t r = 0; r < table.row_count(); ++r) out.push_back(record_json(table, r));
    return out;
}

JsonArrayMaker records_maker(const reading::Table& table) {
    return [&table](JsonArrayWriter& w) {
        for (std::size_t r = 0; r < table.row_count(); ++r) w.push(record_json(table, r));
    };
}

// Repeats the rules of cell_json() for a value outside a table; a change to one must be made in
// the other, or the same cell would print differently in different lists.
nlohmann::json value_json(const reading::Value& v) {
    switch (v.type) {
        case reading::CellType::Empty:
            return nullptr;
        case reading::CellType::Number:
            if (!std::isfinite(v.number)) return nullptr;
            if (v.number == std::floor(v.number) && std::fabs(v.number) < 9.2e18)
                return static_cast<std::int64_t>(v.number);
            return v.number;
        case reading::CellType::Text:
            return v.text;
        case reading::CellType::DateTime:
            return datetime_json(v.millis);
        case reading::CellType::Time:
            return reading::format_time(v.millis);
        case reading::CellType::Bool:
            return v.truth;
    }
    return nullptr;
}

}  // namespace orva::cli
