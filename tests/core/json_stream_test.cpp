/*
 * Checks that a JSON document whose large arrays are produced element by element while printing
 * gives the same text as the library's dump of the complete document. Each case copies an array
 * into a maker, puts null in its place and lets json_text fill that place again through the
 * pointer. The expected text comes from the untouched document, so indentation, escapes and empty
 * containers are all compared. The last test covers pointers that lead to no free place.
 */
#include "cli/json_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orva::cli {
namespace {

using nlohmann::json;

// A maker that pushes the elements of `items`.
JsonArrayMaker pushing(json items) {
    // The maker owns its elements, so they survive when the caller overwrites the place they were
    // copied from.
    return [items = std::move(items)](JsonArrayWriter& w) {
        for (const auto& e : items) w.push(e);
    };
}

struct StreamCase {
    const char* name;
    json whole;                         // the document as one value
    std::vector<std::string> streamed;  // pointers taken out and made while printing
};

// Every streamed document prints byte for byte as dump(2) prints the same
// document built whole: scripts that read the commands' output see no change.
TEST(JsonStream, PrintsTheBytesOfTheWholeDocument) {
    // The rows mix the forms that are easy to print differently: a small exponent, quotes, a
    // backslash, a line break, a non-ASCII letter, and empty containers as elements.
    const json row_mix = json::array(
        {json::array({1, 2.5, "PZ001", nullptr, true}),
         json::array({-3, 1e-05, "caff\u00e8 \"al\" \\ bar\n", false, json::object()}), json::array()});
    // In a pointer a slash inside a key is written ~1 and a tilde ~0, so /a~1b/c~0d leads to key
    // a/b and then c~d.
    const std::vector<StreamCase> cases = {
        {"top-level rows", {{"sheet", "Foglio1"}, {"columns", {"a", "b"}}, {"rows", row_mix}}, {"/rows"}},
        {"empty streamed array", {{"rows", json::array()}, {"x", 1}}, {"/rows"}},
        {"nested below arrays and objects",
         {{"written",
           json::array({{{"path", "out.xlsx"},
                         {"sheets", json::array({{{"name", "Dati"}, {"rows", row_mix}},
                                                 {{"name", "Dizionario_code"},
                                                  {"rows", json::array({json::array({"X1Y"})})}}})}}})}},
         {"/written/0/sheets/0/rows", "/written/0/sheets/1/rows"}},
        {"keys that need escaping in a pointer",
         {{"a/b", {{"c~d", json::array({1, 2})}}}, {"z", json::object()}},
         {"/a~1b/c~0d"}},
        {"objects as elements",
         {{"records", json::array({{{"code", 7}, {"nome", "Anna"}}, {{"code", "007"}}})}},
         {"/records"}},
        {"nothing streamed", {{"n", 3}, {"list", json::array({json::array(), json::object()})}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = c.whole;
        std::vector<StreamedArray> streamed;
        for (const auto& p : c.streamed) {
            const json::json_pointer ptr(p);
            // The copy has to be taken before the next line sets the place to null, or the maker
            // would have nothing to push.
            streamed.push_back({p, pushing(doc[ptr])});
            doc[ptr] = nullptr;
        }
        EXPECT_EQ(json_text(doc, streamed), c.whole.dump(2, ' ', false, json::error_handler_t::replace));
    }
}

TEST(JsonStream, InvalidUtf8IsReplacedAsTheWholeDumpDoes) {
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and c is one. One bad byte sits in a streamed value and the other in a key that stays in the
    // document, so both printing routes must replace it.
    const json whole = {{"rows", json::array({json::array({std::string("ab\xff"
                                                                       "c")})})},
                        {std::string("k\xfe"), 1}};
    json doc = whole;
    doc["rows"] = nullptr;
    const std::vector<StreamedArray> streamed = {{"/rows", pushing(whole["rows"])}};
    EXPECT_EQ(json_text(doc, streamed), whole.dump(2, ' ', false, json::error_handler_t::replace));
}

TEST(JsonStream, APointerWithoutItsPlaceIsRefused) {
    // The first pointer names a key that does not exist, and the second tries to go below a
    // number. Only an existing place that holds null can be filled.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"rows", nullptr}}, "/missing"},
        {{{"rows", 3}}, "/rows/0"},
        {{{"rows", json::array({1})}}, "/rows"},  // a value that would be lost
    };
    for (const auto& [doc, ptr] : cases) {
        SCOPED_TRACE(ptr);
        EXPECT_THROW(json_text(doc, {{ptr, pushing(json::array())}}), std::invalid_argument);
    }
}

}  // namespace
}  // namespace orva::cli
