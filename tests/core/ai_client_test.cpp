// The AI assistant's core: the prompts, the key rules and the Gemini client driven against a local
// mock of the service (answers, 404 per model, the model-list fall-back, the failures that end the
// request at once, malformed JSON, empty candidates, a slow answer past a short time-out, a
// connection cut short, the whole request's time budget, a cancel).

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/ai/ai_key.h"
#include "core/ai/ai_prompts.h"
#include "core/ai/ai_texts.h"
#include "core/ai/gemini_client.h"
#include "mock_gemini.h"
#include "table_fixtures.h"

using namespace orva;
using namespace orva::ai;
using test::MockGeminiServer;
using test::MockReply;

namespace {

// Serves as the API key in the client tests. It is printable ASCII without a space, the form the
// key rules accept, and odd enough that finding it in a URL, a body or an error text can only mean
// that the key got there.
constexpr const char* kCanary = "CANARY-k3y-7f3e9a0b";

// The count is in copies, not bytes: repeat("è", 300) is 300 characters but 600 bytes of UTF-8,
// which is what the tests of the character limits rely on. With n = 0 the result is empty.
std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Binary mode keeps line ends as given on every platform. The stream is a temporary, destroyed at
// the end of the statement, so the file is flushed and closed before the caller reads it back.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ---------------------------------------------------------------- prompts

TEST(AiPrompts, TheTwoPromptsOverTheFirst15000Characters) {
    // The expected wording is spelled out here instead of being taken from the prompt code, so
    // that any change to it, even of a line break, fails the test and has to be made on purpose in
    // both places.
    const std::string summary_head =
        "Sei un assistente medico esperto. Analizza il seguente estratto del paragrafo 4.8 (Effetti "
        "Indesiderati) di "
        "un RCP e fanne un riassunto strutturato per punti. Evidenzia le reazioni più comuni e quelle più "
        "gravi."
        "\n\nTESTO:\n";
    const std::string question_head =
        "Basandoti esclusivamente sul seguente testo dell'RCP di un farmaco, rispondi alla domanda "
        "dell'utente.\n"
        "Se l'informazione non è presente, dillo chiaramente.\n\nTESTO:\n";
    // `text` goes in, `sent` is the part of it that must follow the head. The two differ only
    // where the limit of 15000 characters bites.
    const struct {
        const char* name;
        std::string text;
        std::string sent;
    } cases[] = {
        {"a short text goes whole", "Cefalea molto comune.", "Cefalea molto comune."},
        {"exactly 15000 characters", repeat("a", 15000), repeat("a", 15000)},
        {"ASCII beyond the limit is cut", repeat("a", 15001), repeat("a", 15000)},
        // 2 bytes each: a cut by bytes would keep 7500 letters or split one.
        {"accented letters count as one character", repeat("è", 15010), repeat("è", 15000)},
        {"the limit falls after a 4-byte character", repeat("a", 14999) + "😀" + "b",
         repeat("a", 14999) + "😀"},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summary_prompt(c.text), summary_head + c.sent) << c.name;
        // The spaces typed by the user survive: the one after "DOMANDA:" plus the two leading ones
        // give three before "È", and the trailing one stays at the end.
        EXPECT_EQ(question_prompt(c.text, "  È grave? "), question_head + c.sent + "\n\nDOMANDA:   È grave? ")
            << c.name << ": the question goes as typed";
    }
}

// ---------------------------------------------------------------- the key

TEST(AiKey, WhatCanBeAKey) {
    // An empty `key` means that the raw text is refused. White space is trimmed at the ends only;
    // inside the key a space, a line break, a control character or a non-ASCII letter refuses the
    // whole text, and nothing is cut out to repair it.
    const struct {
        const char* raw;
        const char* key;
    } cases[] = {
        {"AIzaSyA-123_abc", "AIzaSyA-123_abc"},
        {"  AIzaSyA-123\t\n", "AIzaSyA-123"},
        {"", ""},
        {"   ", ""},
        {"due parole", ""},        // a space inside
        {"abc\r\nX-Evil: 1", ""},  // would add a header line
        {"chiavè", ""},            // not ASCII
        {"abc\x7f", ""},
        {"!~", "!~"},
    };
    // The quotes in the failure message make leading and trailing blanks of the raw text visible.
    for (const auto& c : cases) EXPECT_EQ(clean_api_key(c.raw), c.key) << "'" << c.raw << "'";
}

TEST(AiKey, ConfigFileGivesTheKeyOrNothing) {
    const test::TempDir dir;
    const struct {
        const char* name;
        // Kept apart from an empty string because both cases are in the table: nullopt leaves the
        // path without a file, while "" creates a file of zero bytes.
        std::optional<std::string> contents;  // nullopt: no file
        std::string key;
    } cases[] = {
        {"an api_key entry", R"({"api_key": "AIza-dal-file"})", "AIza-dal-file"},
        {"trimmed", R"({"api_key": "  AIza-dal-file \n", "altro": 1})", "AIza-dal-file"},
        {"no file", std::nullopt, ""},
        {"not JSON", "api_key = AIza", ""},
        {"cut short", R"({"api_key": "AIza)", ""},
        {"an array", R"(["AIza"])", ""},
        {"api_key a number", R"({"api_key": 12345})", ""},
        {"api_key null", R"({"api_key": null})", ""},
        {"no api_key", R"({"key": "AIza"})", ""},
        {"a space inside", R"({"api_key": "AIza dal file"})", ""},
        {"empty file", "", ""},
    };
    // Each case gets a file named after it, so no case can read what an earlier one wrote. Every
    // kind of bad content must give the same empty key, with no exception reaching the caller.
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".json");
        if (c.contents) write_text(path, *c.contents);
        EXPECT_EQ(key_from_config_file(path), c.key) << c.name;
    }
    // The path exists here but is a directory, which some platforms let a program open and fail
    // only when it reads.
    EXPECT_EQ(key_from_config_file(dir.path()), "") << "a folder";
    // 2 << 20 is 2097152, so the filler alone is past the limit. The JSON is well formed and its
    // api_key would be accepted in a small file, so the empty result can come only from the size
    // check.
    write_text(dir.file("big.json"), R"({"api_key": "AIza", "x": ")" + std::string(2 << 20, 'x') + "\"}");
    EXPECT_EQ(key_from_config_file(dir.file("big.json")), "") << "over 1 MB";
}

TEST(AiKey, MaskingAnEchoedKey) {
    // Every occurrence becomes its own "***": the adjacent pair KEYKEY gives six asterisks, not
    // three.
    EXPECT_EQ(mask_key("API key not valid: KEY. KEYKEY", "KEY"), "API key not valid: ***. ******");
    EXPECT_EQ(mask_key("nessuna chiave", "KEY"), "nessuna chiave");
    // An empty key has to leave the text alone, since an empty string is found at every position
    // and replacing it would fill the text with masks.
    EXPECT_EQ(mask_key("testo", ""), "testo");
    // The search must go on after the inserted mask. Starting again at the same place would find
    // the "*" just written and never end.
    EXPECT_EQ(mask_key("a*b", "*"), "a***b") << "the mask itself is not searched again";
}

// ---------------------------------------------------------------- settings

TEST(AiSettings, EndpointsAndModelIds) {
    // nullopt means refused. An accepted address loses its trailing slash, because the client
    // appends "/v1/models/..." to it, and gets a lower-case scheme, while the case of the host is
    // kept. User data, a query or a fragment refuse it, as do a blank, an empty port and a port
    // outside 1 to 65535.
    const struct {
        const char* url;
        std::optional<std::string> normal;
    } endpoints[] = {
        {"https://generativelanguage.googleapis.com", "https://generativelanguage.googleapis.com"},
        {"https://generativelanguage.googleapis.com/", "https://generativelanguage.googleapis.com"},
        {"http://127.0.0.1:8080/proxy/gemini/", "http://127.0.0.1:8080/proxy/gemini"},
        {"HTTPS://Example.org", "https://Example.org"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"ftp://example.org", std::nullopt},
        {"example.org", std::nullopt},
        {"https://", std::nullopt},
        {"https://user:pw@example.org", std::nullopt},
        {"https://example.org/a?key=1", std::nullopt},
        {"https://example.org/#x", std::nullopt},
        {"https://example.org:0", std::nullopt},
        {"https://example.org:70000", std::nullopt},
        {"https://example.org:", std::nullopt},
        {"https://exa mple.org", std::nullopt},
        {"https://example.org/a b", std::nullopt},
    };
    for (const auto& c : endpoints) EXPECT_EQ(normalize_endpoint(c.url), c.normal) << c.url;

    // The id becomes part of the URL path, so characters that would change the path, the method or
    // the query ("/", ":", "?") refuse it. One "models/" prefix, the form in which the service
    // lists its models, is taken off first. The length limit is inclusive: 100 characters pass,
    // 101 do not.
    const struct {
        std::string id;
        std::optional<std::string> normal;
    } models[] = {
        {"gemini-2.5-flash", "gemini-2.5-flash"},
        {"models/gemini-2.0-flash", "gemini-2.0-flash"},
        {"a", "a"},
        {std::string(100, 'a'), std::string(100, 'a')},
        {std::string(101, 'a'), std::nullopt},
        {"", std::nullopt},
        {"models/", std::nullopt},
        {"-gemini", std::nullopt},
        {"gemini/../x", std::nullopt},
        {"gemini:generateContent", std::nullopt},
        {"gemini?key=1", std::nullopt},
        {"gemìni", std::nullopt},
    };
    for (const auto& c : models) EXPECT_EQ(normalize_model_id(c.id), c.normal) << c.id;

    // The order matters as well as the names: it is the order of the attempts, and the fall-back
    // table below expects exactly this sequence.
    EXPECT_EQ(default_models(),
              (std::vector<std::string>{"gemini-1.5-flash", "gemini-2.5-flash", "gemini-pro"}));
    const auto window = window_settings();
    // The window's list has to begin with the default models in the same order, and the next check
    // wants at least one more after them.
    EXPECT_EQ(std::vector<std::string>(window.models.begin(), window.models.begin() + 3), default_models());
    EXPECT_GT(window.models.size(), 3u);
    EXPECT_EQ(window.connect_timeout, std::chrono::seconds(15));
    EXPECT_EQ(window.request_timeout, std::chrono::seconds(120));
    // The budget is shorter than the time-out of a single call, so with these settings a stalled
    // first call ends after 90 seconds, not 120.
    EXPECT_EQ(window.request_budget, std::chrono::seconds(90));
}

// ---------------------------------------------------------------- the client against the mock

MockReply answer(const std::vector<std::string>& parts) {
    // A successful reply with one candidate text split over the given parts, which the client has
    // to join again.
    return {200, test::answer_body(parts)};
}
// The HTTP code goes both into the status line and into the JSON error body, so the two cannot
// disagree in a test.
MockReply failure(int http, const std::string& status, const std::string& message) {
    return {http, test::error_body(http, status, message)};
}

// Everything the client sent or gave back, searched for the key.
void expect_key_only_in_its_header(const MockGeminiServer& mock, const GeminiOutcome& o,
                                   const std::string& name) {
    for (const auto& r : mock.requests()) {
        // The key must be present here as well as absent elsewhere; without this check a client
        // that never sent it would pass all the searches below.
        EXPECT_EQ(r.header("x-goog-api-key"), kCanary) << name << ": " << r.target;
        EXPECT_EQ(r.target.find(kCanary), std::string::npos) << name;
        EXPECT_EQ(r.body.find(kCanary), std::string::npos) << name;
        for (const auto& [h, v] : r.headers) {
            if (h != "x-goog-api-key") {
                EXPECT_EQ(v.find(kCanary), std::string::npos) << name << ": header " << h;
            }
        }
    }
    // The loop goes over pointers, so the outcome's texts are searched in place. The prompt is
    // among them because a user may type the key into the question.
    for (const std::string* text : {&o.answer, &o.trace, &o.prompt_sent})
        EXPECT_EQ(text->find(kCanary), std::string::npos) << name << ": " << *text;
    if (o.err_msg) {
        EXPECT_EQ(o.err_msg->find(kCanary), std::string::npos) << name << ": " << *o.err_msg;
    }
    // An empty trace would pass the search above without proving anything, and the trace is what
    // the error report shows.
    EXPECT_FALSE(o.trace.empty()) << name;
}

TEST(GeminiClient, RequestShapeAndAnswer) {
    MockGeminiServer mock;
    // The parts are joined in order with nothing between them: the blanks in the expected answer
    // come from the parts themselves.
    mock.reply_for_model("gemini-1.5-flash", answer({"Riassunto: ", "cefalea ", "molto comune."}));
    GeminiSettings s;
    s.endpoint = mock.base_url();
    // Quotes, accented letters and a line break are what a body glued together by hand would get
    // wrong; they must come back unchanged from the JSON parser.
    const std::string prompt = "Domanda con \"virgolette\", accenti àè e\nrighe.";
    const GeminiOutcome o = run_gemini_request(s, kCanary, prompt);
    // The message after << is evaluated only when the assertion fails, that is when err_msg holds
    // a value, so the dereference never meets an empty optional.
    ASSERT_FALSE(o.err_msg) << *o.err_msg;
    EXPECT_EQ(o.answer, "Riassunto: cefalea molto comune.");
    EXPECT_EQ(o.model, "gemini-1.5-flash");
    EXPECT_EQ(o.models_tried, std::vector<std::string>{"gemini-1.5-flash"});
    const auto requests = mock.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/models/gemini-1.5-flash:generateContent");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // With "Expect: 100-continue" a client holds the body back until the server tells it to go on,
    // which would add a wait to requests with long prompts.
    EXPECT_EQ(requests[0].header("Expect"), "");
    // Comparing parsed values ignores spacing but not extra members, so the body may hold nothing
    // else. The nested braces stand for {"contents": [{"parts": [{"text": prompt}]}]}: nlohmann
    // reads a list of pairs that begin with a string as an object, other lists as arrays.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"contents", {{{"parts", {{{"text", prompt}}}}}}}}));
    expect_key_only_in_its_header(mock, o, "answer");
}

TEST(GeminiClient, ModelsInOrderFallBackAndFailures) {
    // These are the default models in their order. The loop below sets only the endpoint, so every
    // case starts from them.
    const std::string flash = "gemini-1.5-flash", flash25 = "gemini-2.5-flash", pro = "gemini-pro";
    const std::string not_found_pro = "404 NOT_FOUND. models/gemini-pro is not found for API version v1";
    // The fixed head of a failure message. What follows it must equal service_error, which the
    // loop checks by cutting this head off.
    const std::string failed = "Generazione fallita. L'errore reale restituito dall'API è:\n";
    // Of the seven entries three are tried. gemini-1.5-flash has already been tried, embedding-001
    // does not offer generateContent and "bad id!" is no valid id. That leaves four, and
    // gemini-3-x comes after the limit of three new models, so no case may show it among those
    // tried.
    const std::string listing =
        test::models_body({{"models/gemini-1.5-flash", {"generateContent"}},
                           {"models/embedding-001", {"embedContent"}},
                           {"models/gemini-2.0-flash", {"countTokens", "generateContent"}},
                           {"models/bad id!", {"generateContent"}},
                           {"models/gemini-2.0-flash-lite", {"generateContent"}},
                           {"models/gemini-2.5-pro", {"generateContent"}},
                           {"models/gemini-3-x", {"generateContent"}}});
    struct Case {
        const char* name;
        std::map<std::string, MockReply> models;  // the rest answer 404
        // nullopt also states an expectation: the client must not ask for the list at all in that
        // case.
        std::optional<MockReply> list;
        std::vector<std::string> tried;
        // The model whose call returned a readable reply. It is set even when the answer is empty,
        // and stays nullopt when every call failed.
        std::optional<std::string> model;
        std::string answer;
        std::optional<std::string> err_msg;
    };
    // The error text is the HTTP code, then the status if there is one, a full stop, then the
    // message if there is one. So 503 with only a status gives "503 UNAVAILABLE.", 403 with only a
    // message gives "403. Permesso negato", and 403 with neither gives "403.". A body that is not
    // JSON stands in for the message, trimmed and cut to 300 characters, not bytes.
    const Case cases[] = {
        {"the first model is retired, the second answers",
         {{flash25, answer({"dal secondo"})}},
         std::nullopt,
         {flash, flash25},
         flash25,
         "dal secondo",
         std::nullopt},
        {"every listed model 404, the list gives three new ones; the third answers",
         {{"gemini-2.5-pro", answer({"dalla lista"})}},
         MockReply{200, listing},
         {flash, flash25, pro, "gemini-2.0-flash", "gemini-2.0-flash-lite", "gemini-2.5-pro"},
         "gemini-2.5-pro",
         "dalla lista",
         std::nullopt},
        {"every model 404, the list's models 404 too: the last error is theirs",
         {},
         MockReply{200, listing},
         {flash, flash25, pro, "gemini-2.0-flash", "gemini-2.0-flash-lite", "gemini-2.5-pro"},
         std::nullopt,
         "",
         failed + "404 NOT_FOUND. models/gemini-2.5-pro is not found for API version v1"},
        {"the list request fails: nothing more is tried",
         {},
         MockReply{500, "errore interno"},
         {flash, flash25, pro},
         std::nullopt,
         "",
         failed + not_found_pro},
        {"the list is not JSON",
         {},
         MockReply{200, "<html>"},
         {flash, flash25, pro},
         std::nullopt,
         "",
         failed + not_found_pro},
        // A failure other than "model not found" ends the request with the service's own words;
        // each row also shows how the error text is made.
        {"a wrong key: 400, trimmed, no other model, no list asked",
         {{flash, failure(400, "INVALID_ARGUMENT", " API key not valid. Please pass a valid API key. ")},
          {flash25, answer({"mai chiesto"})}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "400 INVALID_ARGUMENT. API key not valid. Please pass a valid API key."},
        {"a retired model, then a quota: the quota ends it",
         {{flash25, failure(429, "RESOURCE_EXHAUSTED", "Quota exceeded")}, {pro, answer({"mai chiesto"})}},
         std::nullopt,
         {flash, flash25},
         std::nullopt,
         "",
         failed + "429 RESOURCE_EXHAUSTED. Quota exceeded"},
        {"a plain 500 body, trimmed",
         {{flash, MockReply{500, "  \n Errore interno del server\t "}}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "500. Errore interno del server"},
        {"a plain body is cut to 300 characters",
         {{flash, MockReply{502, repeat("è", 400)}}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "502. " + repeat("è", 300)},
        {"a status without a message",
         {{flash, failure(503, "UNAVAILABLE", "")}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "503 UNAVAILABLE."},
        {"a message without a status",
         {{flash, failure(403, "", "Permesso negato")}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "403. Permesso negato"},
        {"an empty error object",
         {{flash, MockReply{403, "{\"error\": {}}"}}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "403."},
        {"an empty body",
         {{flash, MockReply{418, ""}}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "418."},
        {"2xx that is not JSON",
         {{flash, MockReply{200, "{\"candidates\": [tronco"}}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "Risposta non valida dal servizio (JSON non leggibile)."},
        {"2xx with a JSON array",
         {{flash, MockReply{200, "[1, 2]"}}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "Risposta non valida dal servizio (JSON non leggibile)."},
        {"2xx with a JSON text",
         {{flash, MockReply{200, "\"testo\""}}},
         std::nullopt,
         {flash},
         std::nullopt,
         "",
         failed + "Risposta non valida dal servizio (JSON non leggibile)."},
        {"a listed model found in the list fails for another cause: no more models",
         {{"gemini-2.0-flash", failure(500, "INTERNAL", "boom")},
          {"gemini-2.5-pro", answer({"mai chiesto"})}},
         MockReply{200, listing},
         {flash, flash25, pro, "gemini-2.0-flash"},
         std::nullopt,
         "",
         failed + "500 INTERNAL. boom"},
        {"no candidates: the call returned, its answer is empty",
         {{flash, MockReply{200, "{\"candidates\": []}"}}, {flash25, answer({"mai chiesto"})}},
         std::nullopt,
         {flash},
         flash,
         "",
         std::string(kEmptyAnswerError)},
        {"parts without text strings give an empty answer",
         {{flash,
           MockReply{200, R"({"candidates":[{"content":{"parts":[{"inlineData":{}}, {"text": 3}]}}]})"}}},
         std::nullopt,
         {flash},
         flash,
         "",
         std::string(kEmptyAnswerError)},
        {"only the first candidate counts, white space is an answer",
         {{flash, MockReply{200, R"({"candidates":[{"content":{"parts":[{"text":" "}]}},
                                                    {"content":{"parts":[{"text":"secondo"}]}}]})"}}},
         std::nullopt,
         {flash},
         flash,
         " ",
         std::nullopt},
        {"a 404 with a plain body still asks the list",
         {{flash, MockReply{404, "Not Found"}}, {"gemini-2.0-flash", answer({"ok"})}},
         MockReply{200, listing},
         {flash, flash25, pro, "gemini-2.0-flash"},
         "gemini-2.0-flash",
         "ok",
         std::nullopt},
    };
    for (const Case& c : cases) {
        // A new mock for each case: replies and recorded requests of one case would otherwise
        // spoil the counts of the next.
        MockGeminiServer mock;
        for (const auto& [m, r] : c.models) mock.reply_for_model(m, r);
        if (c.list) mock.reply_for_list(*c.list);
        GeminiSettings s;
        s.endpoint = mock.base_url();
        const GeminiOutcome o = run_gemini_request(s, kCanary, "prompt");
        EXPECT_EQ(o.models_tried, c.tried) << c.name;
        EXPECT_EQ(o.model, c.model) << c.name;
        EXPECT_EQ(o.answer, c.answer) << c.name;
        EXPECT_EQ(o.err_msg, c.err_msg) << c.name;
        // rfind with position 0 tests for a prefix without searching the rest. For the empty body,
        // cutting the head off leaves "418." as the expected service_error.
        if (c.err_msg && c.err_msg->rfind(failed, 0) == 0) {
            EXPECT_EQ(o.service_error, c.err_msg->substr(failed.size())) << c.name;
        }
        EXPECT_FALSE(o.cancelled) << c.name;
        // Model calls are POST and only the list is read with GET, so the method tells them apart.
        // Each match adds 1, and a list that fails must still be counted once, with no second
        // attempt.
        std::size_t lists = 0;
        for (const auto& r : mock.requests()) lists += r.method == "GET";
        EXPECT_EQ(lists, c.list ? 1u : 0u) << c.name << ": the list is asked only after 404s";
        expect_key_only_in_its_header(mock, o, c.name);
    }
}

TEST(GeminiClient, TimeOutsAndBrokenConnections) {
    MockGeminiServer mock;
    // Hold keeps the complete reply from arriving within the time-out, so the good answer it
    // carries must not show up in the outcome.
    mock.reply_for_model("lento", MockReply{200, test::answer_body({"troppo tardi"}), MockReply::Mode::Hold});
    mock.reply_for_model("tronco",
                         MockReply{200, test::answer_body({"a metà"}), MockReply::Mode::CloseEarly});
    mock.reply_for_model("pronto", answer({"mai chiesto"}));
    GeminiSettings s;
    s.endpoint = mock.base_url();
    // Short enough to keep the test quick; the message turns it into seconds with a decimal comma,
    // 300 ms giving "0,3".
    s.request_timeout = std::chrono::milliseconds(300);
    // A time-out is no "model not found": the next model would only keep the user waiting again.
    s.models = {"lento", "pronto"};
    GeminiOutcome o = run_gemini_request(s, kCanary, "prompt");
    EXPECT_EQ(o.models_tried, std::vector<std::string>{"lento"});
    EXPECT_EQ(o.err_msg,
              "Generazione fallita. L'errore reale restituito dall'API è:\n"
              "Tempo di attesa scaduto: nessuna risposta completa entro 0,3 secondi.");
    // The trace names the model and the method called along with the outcome, so a report shows
    // which attempt failed.
    EXPECT_NE(o.trace.find("lento:generateContent -> Tempo di attesa scaduto"), std::string::npos) << o.trace;

    const std::string failed = "Generazione fallita. L'errore reale restituito dall'API è:\nErrore di rete: ";
    s.models = {"tronco", "pronto"};
    o = run_gemini_request(s, kCanary, "prompt");
    // A broken connection says nothing about the model, so like a time-out it ends the request
    // without trying the next one.
    EXPECT_EQ(o.models_tried, std::vector<std::string>{"tronco"});
    ASSERT_TRUE(o.err_msg);
    EXPECT_EQ(o.err_msg->rfind(failed, 0), 0u) << *o.err_msg;
    // Only the presence of a detail after the head is checked, because the wording of a network
    // failure can differ between systems.
    EXPECT_GT(o.err_msg->size(), failed.size());

    s.models = {"lento"};
    // A whole number of seconds is written without decimals: "1", not "1,0".
    s.request_timeout = std::chrono::seconds(1);
    EXPECT_EQ(run_gemini_request(s, kCanary, "p").err_msg,
              "Generazione fallita. L'errore reale restituito dall'API è:\n"
              "Tempo di attesa scaduto: nessuna risposta completa entro 1 secondi.");

    // Nobody listens on a closed port.
    GeminiSettings closed;
    {
        // The inner block ends the mock's life before the request is made, while its address stays
        // in the settings. That gives a port that was free to use a moment ago and now refuses
        // connections.
        MockGeminiServer gone;
        closed.endpoint = gone.base_url();
    }
    closed.models = {"gemini-pro"};
    const GeminiOutcome refused = run_gemini_request(closed, kCanary, "p");
    ASSERT_TRUE(refused.err_msg);
    EXPECT_EQ(refused.err_msg->rfind(failed, 0), 0u) << *refused.err_msg;
}

// Only "model not found" sends the request on to the next model; every other answer of the
// service ends it with that answer.
TEST(GeminiClient, FallsBackOnlyOnModelNotFound) {
    struct Case {
        int http;
        const char* status;
        bool falls_back;
    };
    // One row per kind of refusal, with 404 as the only one that may reach the second model. A new
    // code for which falling back is wanted has to be added here with true.
    const Case cases[] = {{404, "NOT_FOUND", true},           {400, "INVALID_ARGUMENT", false},
                          {401, "UNAUTHENTICATED", false},    {403, "PERMISSION_DENIED", false},
                          {429, "RESOURCE_EXHAUSTED", false}, {500, "INTERNAL", false},
                          {503, "UNAVAILABLE", false}};
    for (const Case& c : cases) {
        MockGeminiServer mock;
        mock.reply_for_model("primo", failure(c.http, c.status, "dal servizio"));
        mock.reply_for_model("secondo", answer({"dal secondo"}));
        GeminiSettings s;
        s.endpoint = mock.base_url();
        s.models = {"primo", "secondo"};
        const GeminiOutcome o = run_gemini_request(s, kCanary, "p");
        // For 429 this is "429 RESOURCE_EXHAUSTED. dal servizio", the same layout as in the table
        // above.
        const std::string own = std::to_string(c.http) + " " + c.status + ". dal servizio";
        if (c.falls_back) {
            EXPECT_EQ(o.models_tried, (std::vector<std::string>{"primo", "secondo"})) << c.http;
            EXPECT_EQ(o.answer, "dal secondo") << c.http;
            EXPECT_FALSE(o.err_msg) << c.http;
        } else {
            EXPECT_EQ(o.models_tried, std::vector<std::string>{"primo"}) << c.http;
            EXPECT_EQ(o.service_error, own) << c.http;
            EXPECT_EQ(o.err_msg, "Generazione fallita. L'errore reale restituito dall'API è:\n" + own)
                << c.http;
            // The second model and the list are both ruled out by this one count: the only request
            // is the call to the first model.
            EXPECT_EQ(mock.requests().size(), 1u) << c.http << ": no model list either";
        }
    }
}

// One budget for the whole request: a model that is not found and a stalled one stop when it is
// spent, whatever each call's own time-out, and the error says it was the whole request's time.
TEST(GeminiClient, OneTimeBudgetForTheWholeRequest) {
    MockGeminiServer mock;
    mock.reply_for_model("lento", MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
    mock.reply_for_model("pronto", answer({"mai chiesto"}));
    GeminiSettings s;
    s.endpoint = mock.base_url();
    // Far longer than the budget, so that only the budget can end the held call and the expected
    // message cannot come from the time-out of a single call.
    s.request_timeout = std::chrono::seconds(120);
    s.request_budget = std::chrono::milliseconds(600);
    // "ritirato" has no reply set and so gets a 404 at once. "lento" then uses up what is left of
    // the 600 ms, and "pronto", which would answer, must not be called because no time remains.
    s.models = {"ritirato", "lento", "pronto"};
    const GeminiOutcome o = run_gemini_request(s, kCanary, "p");
    EXPECT_EQ(o.models_tried, (std::vector<std::string>{"ritirato", "lento"}));
    const std::string spent =
        "Tempo di attesa scaduto: nessuna risposta completa entro 0,6 secondi per l'intera richiesta "
        "(tentativi su altri modelli compresi).";
    EXPECT_EQ(o.err_msg, "Generazione fallita. L'errore reale restituito dall'API è:\n" + spent);
    EXPECT_EQ(o.service_error, spent);
    // Checks the text for the window's own budget directly, without a test that would have to wait
    // 90 seconds.
    EXPECT_EQ(budget_text(std::chrono::seconds(90)),
              "Tempo di attesa scaduto: nessuna risposta completa entro 90 secondi per l'intera richiesta "
              "(tentativi su altri modelli compresi).");
}

// A cancel drops the call under way, starts no other one and says so; a cancel raised before the
// request starts sends nothing.
TEST(GeminiClient, ACancelledRequestEndsAtOnceAndSaysSo) {
    MockGeminiServer mock;
    mock.reply_for_model("lento", MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
    mock.reply_for_model("pronto", answer({"mai chiesto"}));
    GeminiSettings s;
    s.endpoint = mock.base_url();
    s.request_timeout = std::chrono::seconds(120);  // only the cancel can end it within the test
    s.models = {"lento", "pronto"};
    // Written by this thread while the worker's request reads it, hence atomic. The outcome needs
    // no such care, since it is read only after join().
    std::atomic<bool> cancel{false};
    GeminiOutcome o;
    std::thread worker([&] { o = run_gemini_request(s, kCanary, "p", &cancel); });
    // The flag may be raised only once the call has reached the mock. Raised earlier, it could
    // stop the request before anything was sent, and the checks for one model tried and one
    // request would fail.
    ASSERT_TRUE(mock.wait_for_requests(1));
    cancel = true;
    worker.join();
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(o.err_msg, std::string(kCancelledText));
    // The service gave no reply, so its field stays empty and the cancel text stands alone in
    // err_msg, without the usual head.
    EXPECT_EQ(o.service_error, "");
    EXPECT_EQ(o.models_tried, std::vector<std::string>{"lento"});
    EXPECT_FALSE(o.model);
    EXPECT_EQ(mock.requests().size(), 1u);
    EXPECT_FALSE(o.trace.empty());

    // `cancel` is still true from the first half. A fresh mock makes the check plain: one single
    // recorded request would mean that the flag was not looked at before sending.
    MockGeminiServer idle;
    s.endpoint = idle.base_url();
    const GeminiOutcome before = run_gemini_request(s, kCanary, "p", &cancel);
    EXPECT_TRUE(before.cancelled);
    EXPECT_TRUE(idle.requests().empty());
}

TEST(GeminiClient, AnEchoedKeyIsMasked) {
    MockGeminiServer mock;
    const std::string echo = std::string("API key not valid: ") + kCanary;
    mock.reply_for_model("a", failure(400, "INVALID_ARGUMENT", echo));
    // Masking has to come before the cut to 300 characters. 290 x and "***" make 293, which leaves
    // room for 7 y. If the cut came first, it would keep the first 10 characters of the key, and a
    // search for the whole key would no longer find them.
    mock.reply_for_model("b", MockReply{500, repeat("x", 290) + kCanary + repeat("y", 50)});
    mock.reply_for_model("c", answer({std::string("La tua chiave è ") + kCanary}));
    GeminiSettings s;
    s.endpoint = mock.base_url();
    s.models = {"a"};
    GeminiOutcome o = run_gemini_request(s, kCanary, "p");
    EXPECT_NE(o.trace.find("400 INVALID_ARGUMENT. API key not valid: ***"), std::string::npos) << o.trace;
    EXPECT_EQ(o.service_error, "400 INVALID_ARGUMENT. API key not valid: ***");
    expect_key_only_in_its_header(mock, o, "error echo");
    s.models = {"b"};
    o = run_gemini_request(s, kCanary, "p");
    ASSERT_TRUE(o.err_msg);
    EXPECT_NE(o.err_msg->find("500. " + repeat("x", 290) + "***" + repeat("y", 7)), std::string::npos)
        << *o.err_msg;
    expect_key_only_in_its_header(mock, o, "plain error echo");

    s.models = {"c"};
    // The key goes in twice, as the key and as part of the question, and the mock repeats it in
    // the answer. Both texts must come out masked while the header still carries it unchanged.
    o = run_gemini_request(s, kCanary, std::string("la mia chiave ") + kCanary);
    EXPECT_EQ(o.answer, "La tua chiave è ***");
    EXPECT_EQ(o.prompt_sent, "la mia chiave ***") << "a key typed into the question is not sent in the body";
    expect_key_only_in_its_header(mock, o, "answer echo");
}

TEST(GeminiClient, RepeatedIdsAndAnEndpointWithAPath) {
    MockGeminiServer mock;
    mock.reply_for_model("b", answer({"ok"}));
    GeminiSettings s;
    s.endpoint = *normalize_endpoint(mock.base_url() + "/base/");
    // The first three entries are the same id once the "models/" prefix is gone, so they cost one
    // call, not three. "a" has no reply set, and its 404 leads on to "b".
    s.models = {"a", "a", "models/a", "b"};
    const GeminiOutcome o = run_gemini_request(s, kCanary, "p");
    EXPECT_EQ(o.models_tried, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.answer, "ok");
    // The path of the endpoint is kept in front of the API path with a single slash between them,
    // although the address was given with a slash at its end.
    EXPECT_EQ(mock.requests().at(0).target, "/base/v1/models/a:generateContent");
}

TEST(GeminiClient, AnAbandonedRequestStartsNoFurtherCall) {
    MockGeminiServer mock;
    mock.reply_for_model("lento", MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
    mock.reply_for_model("pronto", answer({"mai chiesto"}));
    GeminiSettings s;
    s.endpoint = mock.base_url();
    // Limits how long the test can last if the flag does not interrupt the held call. Either way
    // of ending it must not be followed by a call to "pronto".
    s.request_timeout = std::chrono::milliseconds(500);
    s.models = {"lento", "pronto"};
    std::atomic<bool> abandon{false};
    GeminiOutcome o;
    std::thread worker([&] { o = run_gemini_request(s, kCanary, "p", &abandon); });
    ASSERT_TRUE(mock.wait_for_requests(1));
    abandon = true;
    worker.join();
    EXPECT_EQ(o.models_tried, std::vector<std::string>{"lento"});
    EXPECT_EQ(mock.requests().size(), 1u);
    // Only the presence of an error is checked here, not its wording; the text of a cancelled
    // request is fixed in the cancel test above.
    EXPECT_TRUE(o.err_msg);
}

TEST(GeminiClient, ErrorReportLayout) {
    // The whole layout is compared, blank lines included: the message first, then the trace under
    // its own heading, with no line break added at the end.
    EXPECT_EQ(error_report("Errore X", "traccia"),
              "--- ERRORE ORIGINALE (Copia questo testo) ---\n\nErrore X\n\n--- TRACEBACK ---\ntraccia");
}

}  // namespace
