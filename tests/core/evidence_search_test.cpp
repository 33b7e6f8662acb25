/*
 * Checks how a drug name becomes a web search address: the name is joined with fixed search words,
 * the whole query is percent-encoded, and the result is put behind the search engine's base
 * address.
 */
#include "core/shell/evidence_search.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(EvidenceSearch, QueryJoinsTheNameAndTheFixedWords) {
    EXPECT_EQ(shell::evidence_query("adalimumab"),
              R"(adalimumab and TTD or "time to discontinuation" or persistence or "drug survival")");
    // The name is used as typed: blanks around it stay.
    EXPECT_EQ(shell::evidence_query("  x "),
              R"(  x  and TTD or "time to discontinuation" or persistence or "drug survival")");
}

// Encoding works byte by byte with two upper-case hex digits, so a tab is %09 and the two UTF-8
// bytes of è become %C3%A8. A blank becomes %20 and not +, and a real plus sign is encoded too.
TEST(EvidenceSearch, PercentEncoding) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"unreserved characters and slash stay", "Az09_.-~/", "Az09_.-~/"},
        {"blank", "a b", "a%20b"},
        {"quotes, plus, ampersand, equals, percent", "\"+&=%", "%22%2B%26%3D%25"},
        {"question mark, hash, colon", "?#:", "%3F%23%3A"},
        {"accented letter as UTF-8 bytes", "\xC3\xA8", "%C3%A8"},
        {"four-byte character", "\xF0\x9F\x92\x8A", "%F0%9F%92%8A"},
        {"control and high bytes", "\t\x7F", "%09%7F"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::percent_encode(c.input), c.expected) << c.name;
}

TEST(EvidenceSearch, Url) {
    // The fixed words in encoded form, the same behind each name, starting with the blank that
    // separates them from it.
    const std::string tail =
        "%20and%20TTD%20or%20%22time%20to%20discontinuation%22%20or%20persistence%20or%20%22drug%20survival%"
        "22";
    EXPECT_EQ(shell::evidence_search_url(shell::kDefaultSearchEngine, "adalimumab"),
              "https://www.google.com/search?q=adalimumab" + tail);
    // "Interferone β-1a": the accented/Greek letters go out UTF-8 encoded; hyphen kept.
    EXPECT_EQ(shell::evidence_search_url("https://example.org/", "Interferone \xCE\xB2-1a"),
              "https://example.org/search?q=Interferone%20%CE%B2-1a" + tail);
    // Without a final slash the base gives the same address as with one above: exactly one slash
    // before "search".
    EXPECT_EQ(shell::evidence_search_url("https://example.org", "caff\xC3\xA8"),
              "https://example.org/search?q=caff%C3%A8" + tail);
}

}  // namespace
}  // namespace orva
