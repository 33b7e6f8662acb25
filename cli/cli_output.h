#pragma once
// What a command shows: the message boxes the window would show (printed to
// stderr as "[{title}] {text}" and kept for the JSON "messages" list), the
// console lines (stderr, and the JSON "console" list), and the JSON document
// on stdout.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/console.h"
#include "json_stream.h"
#include "reading/table.h"

namespace orva::cli {

struct Message {
    std::string kind;  // info | warning | error | question
    std::string title;
    std::string text;
};

// Lives for the whole command: while it exists every console line goes to
// stderr and is collected.
class CliOutput {
public:
    CliOutput();
    CliOutput(const CliOutput&) = delete;
    CliOutput& operator=(const CliOutput&) = delete;

    void message(std::string kind, std::string title, std::string text);

    const std::vector<std::string>& console() const { return m_console; }
    const std::vector<Message>& messages() const { return m_messages; }

    // Adds "console" and "messages" to `doc` and prints it on stdout, each
    // streamed array made in its place as it is printed (json_stream.h).
    void print_json(nlohmann::json doc, const std::vector<StreamedArray>& streamed = {}) const;

private:
    std::vector<std::string> m_console;
    std::vector<Message> m_messages;
    ScopedConsoleSink m_sink;
};

// JSON form of a cell: empty -> null, number -> integer when whole and in
// range, otherwise a double, text -> string, truth value -> bool, date-time ->
// "YYYY-MM-DDTHH:MM:SS" (with ".ffffff" when it has a fraction of a second),
// time of day -> "HH:MM:SS".
nlohmann::json cell_json(const Table& table, std::size_t row, std::size_t col);

// A date-time as "YYYY-MM-DDTHH:MM:SS" (with ".ffffff" when it has a
// fraction of a second), as cell_json writes one.
nlohmann::json datetime_json(Millis ms);

// The rows of a table as arrays of cells.
nlohmann::json rows_json(const Table& table);
// The same, made while the document is printed; `table` must outlive it.
JsonArrayMaker rows_maker(const Table& table);

// The rows of a table as objects, column name -> cell (cell_json).
nlohmann::json records_json(const Table& table);
JsonArrayMaker records_maker(const Table& table);

// JSON form of a detached value, as cell_json writes a cell.
nlohmann::json value_json(const Value& v);

}  // namespace orva::cli
