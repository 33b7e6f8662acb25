#pragma once
// JSON documents written as they are made.
//
// A command's document is mostly small (counts, texts, a chart's labels)
// with a few large arrays (every row of a table, every cell written). The
// small part is an ordinary nlohmann::json; each large array is left as null
// in it and named by a JSON pointer together with a maker that pushes its
// elements one at a time while the document is printed. The bytes are those
// of nlohmann's dump(2) of the whole document (keys in their sorted order,
// two-space indentation, invalid UTF-8 replaced by U+FFFD), so a script sees
// no difference, but no more than one element of a large array is ever held.

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orva::cli {

class JsonOut;

// Receives the elements of one streamed array, in order.
class JsonArrayWriter {
public:
    void push(const nlohmann::json& element);

private:
    friend class JsonOut;
    JsonArrayWriter(JsonOut& out, int indent) : m_out(out), m_indent(indent) {}
    JsonOut& m_out;
    int m_indent;
    bool m_any = false;
};

using JsonArrayMaker = std::function<void(JsonArrayWriter&)>;

// One large array of a document: where it goes ("/rows",
// "/written/0/sheets/1/rows") and what makes it. The place must exist in the
// document (as null) and its parents must be objects or arrays.
struct StreamedArray {
    std::string pointer;
    JsonArrayMaker make;
};

// Writes `doc` as dump(2) would, with every streamed array made in its
// place, followed by nothing (the caller adds the final newline). Throws
// std::invalid_argument when a pointer names no place of `doc`.
void write_json(std::FILE* out, const nlohmann::json& doc, const std::vector<StreamedArray>& streamed);

// The same into a string (tests compare it with dump(2)).
std::string json_text(const nlohmann::json& doc, const std::vector<StreamedArray>& streamed);

}  // namespace orva::cli
