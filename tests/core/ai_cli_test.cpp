// orva-batch ai, run as a user would against a local mock of the Gemini service: the reader's
// text, the prompt sent, the key's sources, every outcome of the request, the usage errors, and
// the key never leaving its request header.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "core/ai/ai_prompts.h"
#include "core/platform/paths.h"
#include "core/smpc/smpc_analysis.h"
#include "mock_gemini.h"
#include "pdf_fixture.h"
#include "table_fixtures.h"

using namespace orva;
using test::MockGeminiServer;
using test::MockReply;

namespace {

// The key most runs carry, passed as ORVA_AI_KEY unless a test gives another value. It is
// distinctive enough that a plain substring search finds a leak and nothing else.
constexpr const char* kCanary = "CANARY-cli-5d2c81e4";
// What the answer field holds when no request was made. Cases compare the whole text, so even a
// partial overwrite by an early failure shows up.
constexpr const char* kWelcome =
    "Benvenuto nell'Assistente AI.\n\n1. Configura la tua API Key di Google Gemini.\n2. Carica un PDF.\n3. "
    "Usa i "
    "tasti sopra per riassumere o fare domande.";
// Opens the report when the service or the connection fails. An answer with no candidates is
// reported without this prefix, as its case below shows.
const std::string kFailed = "Generazione fallita. L'errore reale restituito dall'API è:\n";

// Section 4.8 on page 2, with accents, a reaction table and 4.9 after it.
test::PdfFixture rcp_document() {
    test::PdfFixture f;
    f.add_page().lines(60, 80, {"1. DENOMINAZIONE DEL MEDICINALE", "Orvamab 100 mg polvere"});
    auto& p = f.add_page();
    p.lines(60, 80,
            {"4.8 Effetti indesiderati", "La cefalea è molto comune.", "Nausea e affaticamento più rari."});
    f.grid(p, 60, 140, {180, 100, 180}, 18,
           {{"Classificazione", "Frequenza", "Reazione avversa"},
            {"Patologie del sistema nervoso", "Molto comune", "Cefalea"},
            {"Patologie gastrointestinali", "Comune", "Nausea"}});
    p.text(60, 240, "4.9 Sovradosaggio");
    return f;
}

// A section of about 24,000 characters over several pages.
test::PdfFixture long_document() {
    test::PdfFixture f;
    f.add_page().lines(60, 80, {"1. DENOMINAZIONE DEL MEDICINALE", "Lungo 5 mg"});
    // Counts across pages, not per page: eight pages of fifty lines give sentences 0 to 399 with
    // no two alike, so a lost or repeated page changes the extracted text.
    int n = 0;
    for (int page = 0; page < 8; ++page) {
        std::vector<std::string> lines;
        // Only the first of the eight pages carries the heading; the section has to continue over
        // the page breaks without it.
        if (page == 0) lines.push_back("4.8 Effetti indesiderati");
        // Each sentence holds "è" and "ù", two bytes apiece in UTF-8, so cutting at 15,000 bytes
        // would give a different result from cutting at 15,000 characters.
        for (int i = 0; i < 50; ++i, ++n)
            lines.push_back("Reazione numero " + std::to_string(n) + " è stata osservata più volte qui.");
        f.add_page().lines(40, 40, lines, 8, 15);
    }
    return f;
}

// One run of the command: the raw exit code and output streams, next to stdout already parsed for
// the tests that ask for --json.
struct AiRun {
    test::BatchRun batch;
    nlohmann::json json;  // null without --json or when stdout is not JSON
};

// Everything the suite wrote or printed, searched for the canary (the user's own config_ai.json
// holds it by design and is left out).
void expect_no_canary(const test::TempDir& dir, const test::BatchRun& r, const std::string& name) {
    EXPECT_EQ(r.out.find(kCanary), std::string::npos) << name << ": stdout";
    EXPECT_EQ(r.err.find(kCanary), std::string::npos) << name << ": stderr";
    // The walk covers the whole temporary folder, so it also catches files the command itself
    // created, whatever their names. EXPECT rather than ASSERT lets one run report every place
    // that holds the key.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file() || entry.path().filename() == "config_ai.json") continue;
        EXPECT_EQ(test::file_contents(entry.path().string()).find(kCanary), std::string::npos)
            << name << ": " << entry.path();
    }
}

// Gives each test its own temporary folder, a readable PDF and the section text the library takes
// from it, which serves as the reference for what the command should send.
class BatchAi : public ::testing::Test {
protected:
    // Must stay declared before work and pdf: members are initialised in declaration order, and
    // both of those call dir.file().
    test::TempDir dir;
    std::string work = dir.file("lavoro");
    std::string pdf = dir.file("rcp.pdf");
    std::string section;

    void SetUp() override {
        // The folder has to exist before any run uses it and before a case writes config_ai.json
        // into it.
        std::filesystem::create_directory(work);
        rcp_document().save(pdf);
        // The analysis is called directly, in the test's own process, so the command's output is
        // compared with the library's result and not with a hand-written copy. A fatal failure
        // here keeps the test body from running.
        const smpc::SmpcAnalysis a = smpc::analyze_smpc(pdf);
        ASSERT_FALSE(a.error);
        section = a.section_text;
        // rfind with position 0 is a prefix test. It pins real content, since an empty section
        // would let the later prompt comparisons agree with each other and prove nothing.
        ASSERT_EQ(section.rfind("4.8 Effetti indesiderati\nLa cefalea è molto comune.", 0), 0u) << section;
    }

    // An empty optional for env_key stands for no key in the environment, which is a separate case
    // from an empty string; the tests use both. Leaving it out passes the canary.
    AiRun run(const std::vector<std::string>& args,
              std::optional<std::string> env_key = std::string(kCanary)) {
        std::vector<std::string> full{"ai"};
        full.insert(full.end(), args.begin(), args.end());
        AiRun r;
        r.batch = test::run_batch(dir, full, {work, {{"ORVA_AI_KEY", env_key}}});
        // With exceptions turned off, output that is not JSON gives a discarded value instead of a
        // throw, so plain, help and usage-error runs can share this helper. Tests that need the
        // JSON check the exit code or is_object() first.
        r.json = nlohmann::json::parse(r.batch.out, nullptr, false);
        return r;
    }
};

TEST_F(BatchAi, SummaryAnsweredByTheService) {
    MockGeminiServer mock;
    // The answer comes in two parts, which must be joined in order with nothing between them: "•
    // Cefalea: " and "molto comune." become "• Cefalea: molto comune."
    mock.reply_for_model("gemini-1.5-flash",
                         MockReply{200, test::answer_body({"• Cefalea: ", "molto comune."})});
    const AiRun r = run({pdf, "--action", "summary", "--endpoint", mock.base_url(), "--json"});
    ASSERT_EQ(r.batch.exit_code, 0) << r.batch.err;
    const nlohmann::json& j = r.json;
    EXPECT_EQ(j["action"], "summary");
    EXPECT_EQ(j["status"], "Analisi completata");
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top two bits are
    // 10. For "è", bytes C3 A8, C3 masks to C0 and counts, A8 masks to 80 and does not, so the
    // letter counts once.
    EXPECT_EQ(j["text_chars"], 0 + std::count_if(section.begin(), section.end(), [](char c) {
                                   return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                               }));
    EXPECT_EQ(j["prompt"], ai::summary_prompt(section));
    EXPECT_EQ(j["models_tried"], nlohmann::json::array({"gemini-1.5-flash"}));
    EXPECT_EQ(j["model"], "gemini-1.5-flash");
    EXPECT_EQ(j["answer"], "• Cefalea: molto comune.");
    EXPECT_EQ(j["messages"], nlohmann::json::array());
    EXPECT_TRUE(j["console"].is_array());

    const auto requests = mock.requests();
    // Fatal on purpose: the checks below index the first request. The size also proves that a
    // success ends the run, with no second model asked and no list fetched.
    ASSERT_EQ(requests.size(), 1u);
    // Compared in full, so a key added as a query parameter would fail here; the header on the
    // next line is where it belongs.
    EXPECT_EQ(requests[0].target, "/v1/models/gemini-1.5-flash:generateContent");
    EXPECT_EQ(requests[0].header("x-goog-api-key"), kCanary);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const auto body = nlohmann::json::parse(requests[0].body);
    // The whole body is compared, so an extra field fails as well. The nested braces build
    // one-element arrays: contents holds one object, whose parts holds one object with the text.
    EXPECT_EQ(body, (nlohmann::json{{"contents", {{{"parts", {{{"text", ai::summary_prompt(section)}}}}}}}}));
    expect_no_canary(dir, r.batch, "summary");

    // Without --json, stdout is the answer box.
    const AiRun plain = run({pdf, "--action", "summary", "--endpoint", mock.base_url()});
    // The same answer as in the JSON run, ended by a single newline and with no status or title
    // around it.
    EXPECT_EQ(plain.batch.out, "• Cefalea: molto comune.\n");
}

// The limit applies to the section text alone; the question after it must survive the cut whole.
TEST_F(BatchAi, OnlyTheFirst15000CharactersAreSent) {
    MockGeminiServer mock;
    mock.reply_for_model("gemini-1.5-flash", MockReply{200, test::answer_body({"ok"})});
    const std::string long_pdf = dir.file("lungo.pdf");
    long_document().save(long_pdf);
    const smpc::SmpcAnalysis a = smpc::analyze_smpc(long_pdf);
    ASSERT_FALSE(a.error);
    const AiRun r = run(
        {long_pdf, "--action", "question", "--question", "Quali?", "--endpoint", mock.base_url(), "--json"});
    ASSERT_EQ(r.batch.exit_code, 0) << r.batch.err;
    // text_chars reports the full length before the cut. The check also guards the test itself:
    // with a text under 15,000 characters nothing would be cut and the comparisons below would
    // mean little.
    EXPECT_GT(r.json["text_chars"].get<int>(), 20000);
    const std::string prompt = r.json["prompt"];
    const std::string head = "TESTO:\n", tail = "\n\nDOMANDA: Quali?";
    // Isolates the section text by position: it starts right after the "TESTO:" line and ends
    // where the question's tail begins, so the length is the prompt's size less everything before
    // it and less the tail.
    const std::size_t from = prompt.find(head) + head.size();
    const std::string sent = prompt.substr(from, prompt.size() - from - tail.size());
    // Compared first with the library's own cutting function, then counted independently, so that
    // a wrong count inside that function cannot hide by being on both sides.
    EXPECT_EQ(sent, ai::first_characters(a.section_text, 15000));
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }),
              15000);
    // Ties the prompt shown in the JSON output to the text that really went out, so the checks
    // above hold for the request too.
    EXPECT_EQ(nlohmann::json::parse(mock.requests().at(0).body)["contents"][0]["parts"][0]["text"], prompt);
}

TEST_F(BatchAi, OutcomesOfEveryPath) {
    const std::string damaged = dir.file("rotto.pdf");
    // Begins like a PDF but has no structure behind the header, so it gets as far as the reader
    // and fails there. The .xlsx below is turned away earlier, with a different status.
    test::write_bytes(damaged, "%PDF-1.4\nnient'altro");
    const std::string sheet = dir.file("universale.xlsx");
    test::write_bytes(sheet, "non un pdf");
    const std::string config = platform::path_to_utf8(platform::path_from_utf8(work) / "config_ai.json");

    // One row of the table. Rows are filled by position, so a new field must go at the end or be
    // added to every row; the defaults cover only fields left off at the end.
    struct Case {
        const char* name;
        // A function because the endpoint is not known when the table is built: each case starts
        // its own mock and passes the address in then.
        std::function<std::vector<std::string>(const std::string& endpoint)> args;
        std::optional<std::string> env_key = std::string(kCanary);
        std::optional<std::string> config_file;  // written into the working folder
        std::function<void(MockGeminiServer&)> script = [](MockGeminiServer&) {};
        int exit = 0;
        // The status describes the reading of the PDF, not the request, so it stays "Analisi
        // completata" even in cases where the key is missing or the service fails.
        std::string status = "Analisi completata";
        std::vector<std::string> message_titles;
        // Whether the run got as far as building a prompt; when false, the prompt must be null in
        // the output.
        bool sent = true;
        // Models in the order they were asked, compared exactly, so both an extra attempt and a
        // missing one fail.
        std::vector<std::string> tried;
        std::function<void(const std::string& answer)> check_answer;
    };
    const auto answers = [](const std::string& model, const std::string& text) {
        // Captures by value: the strings behind model and text are gone by the time the case runs,
        // and a capture by reference would dangle.
        return [=](MockGeminiServer& m) {
            m.reply_for_model(model, MockReply{200, test::answer_body({text})});
        };
    };
    const auto equals = [](std::string expected) {
        return [=](const std::string& answer) { EXPECT_EQ(answer, expected); };
    };
    // Checks the fixed head exactly but only that something follows it, because the trace's
    // wording is not part of what is being tested.
    const auto report = [](std::string err_msg) {
        return [=](const std::string& answer) {
            const std::string head =
                "--- ERRORE ORIGINALE (Copia questo testo) ---\n\n" + err_msg + "\n\n--- TRACEBACK ---\n";
            EXPECT_EQ(answer.rfind(head, 0), 0u) << answer;
            EXPECT_GT(answer.size(), head.size()) << "the trace is not empty";
        };
    };
    // The models asked, in this order, when no --model is given.
    const std::vector<std::string> defaults{"gemini-1.5-flash", "gemini-2.5-flash", "gemini-pro"};

    const std::vector<Case> cases = {
        {"a question typed with spaces goes as typed",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf,           "--action",   "question", "--question",
                                             "  È grave? ", "--endpoint", e,          "--json"};
         },
         kCanary,
         std::nullopt,
         answers("gemini-1.5-flash", "No."),
         0,
         "Analisi completata",
         {},
         true,
         {"gemini-1.5-flash"},
         equals("No.")},
        {"an empty question: nothing happens",
         [&](const std::string& e) {
             // An empty question is accepted and does nothing: exit 0, no message, no request.
             // Leaving --question out altogether is a usage error instead, tested further down.
             return std::vector<std::string>{pdf, "--action",   "question", "--question",
                                             "",  "--endpoint", e,          "--json"};
         },
         kCanary,
         std::nullopt,
         answers("gemini-1.5-flash", "mai"),
         0,
         "Analisi completata",
         {},
         false,
         {},
         equals(kWelcome)},
        {"a path that is not a PDF leaves the reader empty",
         [&](const std::string& e) {
             return std::vector<std::string>{sheet, "--action", "summary", "--endpoint", e, "--json"};
         },
         kCanary,
         std::nullopt,
         answers("gemini-1.5-flash", "mai"),
         2,
         "Nessun file selezionato",
         {"Attenzione"},
         false,
         {},
         equals(kWelcome)},
        {"a damaged PDF: the reader's error, then no text",
         [&](const std::string& e) {
             // Two messages in this order: the reader's own error first, then the warning that
             // there is no analysed text to work on.
             return std::vector<std::string>{damaged, "--action", "summary", "--endpoint", e, "--json"};
         },
         kCanary,
         std::nullopt,
         answers("gemini-1.5-flash", "mai"),
         2,
         "Errore analisi",
         {"Errore", "Attenzione"},
         false,
         {},
         equals(kWelcome)},
        {"no key anywhere",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf, "--action", "summary", "--endpoint", e, "--json"};
         },
         std::nullopt,
         std::nullopt,
         answers("gemini-1.5-flash", "mai"),
         2,
         "Analisi completata",
         {"API Key Mancante"},
         false,
         {},
         equals(kWelcome)},
        {"the key from config_ai.json",
         [&](const std::string& e) {
             // The key in the file has a space on each side and the run must still succeed with
             // it.
             return std::vector<std::string>{pdf, "--action", "summary", "--endpoint", e, "--json"};
         },
         std::nullopt,
         std::string(R"({"api_key": " )") + kCanary + " \"}",
         answers("gemini-1.5-flash", "dal file"),
         0,
         "Analisi completata",
         {},
         true,
         {"gemini-1.5-flash"},
         equals("dal file")},
        {"an ORVA_AI_KEY with a space inside gives way to config_ai.json",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf, "--action", "summary", "--endpoint", e, "--json"};
         },
         std::string("due parole"),
         std::string(R"({"api_key": ")") + kCanary + "\"}",
         answers("gemini-1.5-flash", "dal file"),
         0,
         "Analisi completata",
         {},
         true,
         {"gemini-1.5-flash"},
         equals("dal file")},
        {"a config_ai.json that is not JSON gives no key and no message of its own",
         [&](const std::string& e) {
             // Two things at once: an empty ORVA_AI_KEY counts as no key, and since the unreadable
             // file contains the canary, the leak check at the end of the loop proves that its
             // content is not echoed.
             return std::vector<std::string>{pdf, "--action", "summary", "--endpoint", e, "--json"};
         },
         std::string(""),
         std::string("{api_key: ") + kCanary,
         answers("gemini-1.5-flash", "mai"),
         2,
         "Analisi completata",
         {"API Key Mancante"},
         false,
         {},
         equals(kWelcome)},
        {"every model fails: the report and the error box",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf, "--action", "summary", "--endpoint", e, "--json"};
         },
         kCanary,
         std::nullopt,
         [](MockGeminiServer& m) {
             // Only the last default model is given a reply of its own, and its error is the one
             // the report quotes, put together as code, status and message: "429
             // RESOURCE_EXHAUSTED. Quota".
             m.reply_for_model("gemini-pro",
                               MockReply{429, test::error_body(429, "RESOURCE_EXHAUSTED", "Quota")});
         },
         2,
         "Analisi completata",
         {"Errore AI"},
         true,
         defaults,
         report(kFailed + "429 RESOURCE_EXHAUSTED. Quota")},
        {"retired ids: the service's list gives the model that answers",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf, "--action", "summary", "--endpoint", e, "--json"};
         },
         kCanary,
         std::nullopt,
         [](MockGeminiServer& m) {
             // Of the three listed models, gemini-2.5-flash was already tried and
             // text-embedding-004 does not offer generateContent, so only gemini-2.0-flash is
             // added, as the fourth attempt and without its "models/" prefix.
             m.reply_for_list(
                 MockReply{200, test::models_body({{"models/gemini-2.5-flash", {"generateContent"}},
                                                   {"models/text-embedding-004", {"embedContent"}},
                                                   {"models/gemini-2.0-flash", {"generateContent"}}})});
             m.reply_for_model("gemini-2.0-flash", MockReply{200, test::answer_body({"dalla lista"})});
         },
         0,
         "Analisi completata",
         {},
         true,
         {"gemini-1.5-flash", "gemini-2.5-flash", "gemini-pro", "gemini-2.0-flash"},
         equals("dalla lista")},
        {"empty candidates",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf, "--action", "summary", "--endpoint", e, "--json"};
         },
         kCanary,
         std::nullopt,
         [](MockGeminiServer& m) {
             // A well-formed 200 with no candidates ends the run: the remaining default models are
             // not asked, so only the first appears in the list of those tried.
             m.reply_for_model("gemini-1.5-flash", MockReply{200, R"({"candidates": []})"});
         },
         2,
         "Analisi completata",
         {"Errore AI"},
         true,
         {"gemini-1.5-flash"},
         report("L'AI ha restituito una risposta vuota.")},
        {"a slow answer past --timeout 1 ends the request: no other model is tried",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf,         "--action", "summary", "--endpoint", e,
                                             "--timeout", "1",        "--model", "lento",      "--model",
                                             "rotto",     "--model",  "lento",   "--json"};
         },
         kCanary,
         std::nullopt,
         [](MockGeminiServer& m) {
             // The reply is held back so that the one-second limit runs out. "rotto" has a reply
             // ready, so moving on to it would show up as a different error and a longer list of
             // models tried.
             m.reply_for_model("lento", MockReply{200, test::answer_body({"tardi"}), MockReply::Mode::Hold});
             m.reply_for_model("rotto", MockReply{200, "{\"candidates\": "});
         },
         2,
         "Analisi completata",
         {"Errore AI"},
         true,
         {"lento"},
         [](const std::string& answer) {
             EXPECT_NE(answer.find(kFailed + "Tempo di attesa scaduto: nessuna risposta completa entro 1 "
                                             "secondi.\n\n"),
                       std::string::npos)
                 << answer;
         }},
        {"malformed JSON in a 2xx answer",
         [&](const std::string& e) {
             return std::vector<std::string>{pdf,       "--action", "summary", "--endpoint", e,
                                             "--model", "rotto",    "--model", "mai",        "--json"};
         },
         kCanary,
         std::nullopt,
         [](MockGeminiServer& m) {
             // The body stops in the middle of the object. A broken answer with a success code is
             // final, so "mai", which would have answered properly, must not be asked.
             m.reply_for_model("rotto", MockReply{200, "{\"candidates\": "});
             m.reply_for_model("mai", MockReply{200, test::answer_body({"mai chiesto"})});
         },
         2,
         "Analisi completata",
         {"Errore AI"},
         true,
         {"rotto"},
         [](const std::string& answer) {
             EXPECT_NE(answer.find(kFailed + "Risposta non valida dal servizio (JSON non leggibile).\n\n"),
                       std::string::npos)
                 << answer;
         }},
        {"models/ dropped, an endpoint with a path and a trailing slash, an echoed key masked",
         [&](const std::string& e) {
             return std::vector<std::string>{
                 pdf,       "--action",           "summary", "--endpoint", e + "/gw/",
                 "--model", "models/mio-modello", "--json"};
         },
         kCanary,
         std::nullopt,
         [](MockGeminiServer& m) {
             // The service repeats the key inside its own error message. The report must keep the
             // rest of that message and show *** in place of the key.
             m.reply_for_model("mio-modello", MockReply{400, test::error_body(400, "INVALID_ARGUMENT",
                                                                              std::string("API key ") +
                                                                                  kCanary + " not valid")});
         },
         2,
         "Analisi completata",
         {"Errore AI"},
         true,
         {"mio-modello"},
         report(kFailed + "400 INVALID_ARGUMENT. API key *** not valid")},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file left by the previous case, which would otherwise supply a key to cases
        // that expect none. Removing a file that is not there is not an error.
        std::filesystem::remove(config);
        if (c.config_file) test::write_bytes(config, *c.config_file);
        // A fresh server for each case, so neither scripted replies nor recorded requests carry
        // over. It must be scripted before the run starts.
        MockGeminiServer mock;
        c.script(mock);
        const AiRun r = run(c.args(mock.base_url()), c.env_key);
        EXPECT_EQ(r.batch.exit_code, c.exit) << r.batch.err;
        // Fatal, because every check below indexes the object. It ends the whole test, so the
        // cases after this one do not run.
        ASSERT_TRUE(r.json.is_object()) << r.batch.out;
        EXPECT_EQ(r.json["status"], c.status);
        EXPECT_EQ(test::message_titles(r.json), c.message_titles);
        // The fixed text for each title. "Errore" is left out because its text depends on the
        // reader's failure; the lookup then falls back to the text itself, and only its opening is
        // checked further down.
        const std::map<std::string, std::string> kTexts = {
            {"Attenzione", "Carica e analizza prima un PDF."},
            {"API Key Mancante", "Per favore, configura la tua Gemini API Key prima di continuare."},
            {"Errore AI",
             "C'è stato un errore di rete/API.\nGuarda il box di testo dell'Assistente AI e copia "
             "l'errore."}};
        for (const auto& m : r.json["messages"]) {
            const std::string title = m["title"], text = m["text"];
            const auto known = kTexts.find(title);
            const std::string expected = known != kTexts.end() ? known->second : text;
            EXPECT_EQ(text, expected);
            EXPECT_EQ(m["kind"], title == "Attenzione" || title == "API Key Mancante" ? "warning" : "error");
            // Reads as "if the title is Errore, the text starts with Errore:"; for other titles
            // the first half is already true.
            EXPECT_EQ(title != "Errore" || text.rfind("Errore:\n", 0) == 0, true) << text;
            // Every message in the JSON must also be on stderr, as in "[Attenzione] Carica e
            // analizza prima un PDF."
            EXPECT_NE(r.batch.err.find("[" + title + "] " + text), std::string::npos);
        }
        EXPECT_EQ(r.json["prompt"].is_null(), !c.sent);
        EXPECT_EQ(r.json["models_tried"], c.tried);
        const bool any_post = !c.tried.empty();
        // Compares the command's own account with what the server saw: requests arrive exactly
        // when some model is listed as tried.
        EXPECT_EQ(!mock.requests().empty(), any_post);
        if (c.check_answer) c.check_answer(r.json["answer"]);
        // Text is present exactly when the reading succeeded. It holds for a missing key too,
        // since the PDF is read before the lack of a key stops the run.
        EXPECT_EQ(r.json["text_chars"].get<int>() > 0, c.status == "Analisi completata");
        expect_no_canary(dir, r.batch, c.name);
    }
}

TEST_F(BatchAi, UsageErrorsReadAndSendNothing) {
    MockGeminiServer mock;
    const std::string e = mock.base_url();
    // Each row breaks one rule of the command line. Timeouts 0 and 601 are refused, as are
    // fractions and words, while 1 is accepted in the table above. The endpoint rows cover a wrong
    // scheme, a query, user information and a fragment; the last row is an option without its
    // value.
    const std::vector<std::vector<std::string>> bad = {
        {pdf, "--endpoint", e},
        {pdf, "--action", "riassunto", "--endpoint", e},
        {pdf, "--action", "question", "--endpoint", e},
        {pdf, "--action", "summary", "--question", "perché?", "--endpoint", e},
        {pdf, "--action", "summary", "--model", "bad id", "--endpoint", e},
        {pdf, "--action", "summary", "--model", "models/", "--endpoint", e},
        {pdf, "--action", "summary", "--timeout", "0", "--endpoint", e},
        {pdf, "--action", "summary", "--timeout", "601", "--endpoint", e},
        {pdf, "--action", "summary", "--timeout", "1.5", "--endpoint", e},
        {pdf, "--action", "summary", "--timeout", "dieci", "--endpoint", e},
        {pdf, "--action", "summary", "--endpoint", "ftp://127.0.0.1"},
        {pdf, "--action", "summary", "--endpoint", e + "/v1?key=x"},
        {pdf, "--action", "summary", "--endpoint", "http://utente@127.0.0.1"},
        {pdf, "--action", "summary", "--endpoint", e + "#frammento"},
        {pdf, "--action", "summary", "--colore", "x", "--endpoint", e},
        {"--action", "summary", "--endpoint", e},
        {pdf, pdf, "--action", "summary", "--endpoint", e},
        {pdf, "--action"},
    };
    for (const auto& args : bad) {
        const AiRun r = run(args);
        // Exit code 1 is kept for usage errors; runs that start properly and then fail end with 2.
        EXPECT_EQ(r.batch.exit_code, 1) << ::testing::PrintToString(args) << "\n" << r.batch.err;
        EXPECT_EQ(r.batch.out, "") << ::testing::PrintToString(args);
    }
    // One server is shared by all the rows and its requests add up, so a single check after the
    // loop covers them.
    EXPECT_TRUE(mock.requests().empty());
    // Help needs no PDF and no action, and unlike the usage errors it exits with 0 and prints to
    // stdout.
    const AiRun help = run({"--help"});
    EXPECT_EQ(help.batch.exit_code, 0);
    EXPECT_NE(help.batch.out.find("--timeout S"), std::string::npos);
}

}  // namespace
