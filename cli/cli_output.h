#pragma once
// What a command shows: the message boxes the window would show (core's
// UserMessage, printed to stderr as "[{title}] {text}" and kept for the JSON
// "messages" list), the console lines (stderr, and the JSON "console" list),
// and the JSON document on stdout.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/json_stream.h"
#include "core/common/console.h"
#include "core/common/user_message.h"
#include "core/reading/table.h"

namespace orva::cli {

// Lives for the whole command: while it exists every console line goes to
// stderr and is collected.
class CliOutput {
public:
    CliOutput();
    CliOutput(const CliOutput&) = delete;
    CliOutput& operator=(const CliOutput&) = delete;

    void message(common::UserMessage message);
    void message(common::MessageKind kind, std::string title, std::string text) {
        message(common::UserMessage{kind, std::move(title), std::move(text)});
    }

    const std::vector<std::string>& console() const { return m_console; }
    const std::vector<common::UserMessage>& messages() const { return m_messages; }

    // Adds "console" and "messages" to `doc` and prints it on stdout, each
    // streamed array made in its place as it is printed (json_stream.h).
    void print_json(nlohmann::json doc, const std::vector<StreamedArray>& streamed = {}) const;

private:
    std::vector<std::string> m_console;
    std::vector<common::UserMessage> m_messages;
    common::ScopedConsoleSink m_sink;
};

// The command line's UserDialogs for a stateful tool core: every box and question printed and
// listed by `out`; each question takes `answer`, the one the command's options stand for.
class CliDialogs : public common::UserDialogs {
public:
    explicit CliDialogs(CliOutput& out, bool answer = true) : m_out(out), m_answer(answer) {}
    void show(const common::UserMessage& message) override { m_out.message(message); }
    bool ask(const common::UserMessage& question) override {
        m_out.message(question);
        return m_answer;
    }

private:
    CliOutput& m_out;
    bool m_answer;
};

// JSON form of a cell: empty -> null, number -> integer when whole and in
// range, otherwise a double, text -> string, truth value -> bool, date-time ->
// "YYYY-MM-DDTHH:MM:SS" (with ".ffffff" when it has a fraction of a second),
// time of day -> "HH:MM:SS".
nlohmann::json cell_json(const reading::Table& table, std::size_t row, std::size_t col);

// A date-time as "YYYY-MM-DDTHH:MM:SS" (with ".ffffff" when it has a
// fraction of a second), as cell_json writes one.
nlohmann::json datetime_json(reading::Millis ms);

// The rows of a table as arrays of cells.
nlohmann::json rows_json(const reading::Table& table);
// The same, made while the document is printed; `table` must outlive it.
JsonArrayMaker rows_maker(const reading::Table& table);

// The rows of a table as objects, column name -> cell (cell_json).
nlohmann::json records_json(const reading::Table& table);
JsonArrayMaker records_maker(const reading::Table& table);

// JSON form of a detached value, as cell_json writes a cell.
nlohmann::json value_json(const reading::Value& v);

}  // namespace orva::cli
