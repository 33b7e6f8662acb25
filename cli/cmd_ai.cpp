// ai: the SmPC reader on FILE, then its AI assistant: a summary of section 4.8 or a question about
// it, sent to the Gemini service, the command ending when the request is over.
//
// The key comes from ORVA_AI_KEY (standing in for the protected store, which this command never
// reads or writes), else from config_ai.json in the working directory. It travels only in the
// "x-goog-api-key" header and is masked wherever the service echoes it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/ai/ai_key.h"
#include "core/ai/ai_prompts.h"
#include "core/ai/ai_texts.h"
#include "core/ai/gemini_client.h"
#include "core/common/utf8.h"
#include "core/smpc/smpc_analysis.h"

namespace orva::cli {
namespace {

// Carries one assistant request from the command line to the printed answer. ai_arguments turns
// the parsed options into a checked AiArguments, so cmd_ai needs no usage checks of its own.
// cmd_ai then analyses the PDF, builds a prompt from its section text, fetches the key and calls
// run_gemini_request. An empty question, a lack of text or a missing key stops it before the
// request and leaves the welcome text as the answer. JSON or plain output follows in each of these
// cases.
constexpr const char* kHelp =
    "\n"
    "Il lettore RCP su FILE (solo un percorso che termina in .pdf), poi l'Assistente AI:\n"
    "\"Riassumi Paragrafo 4.8\" (summary) o una domanda (question, TEXT come digitato).\n"
    "\n"
    "  --action summary|question  cosa chiedere (obbligatoria)\n"
    "  --question TEXT   la domanda; obbligatoria con question, rifiutata con summary\n"
    "  --endpoint URL    indirizzo di base del servizio, http:// o https:// host[:porta][/percorso]\n"
    "                    (predefinito https://generativelanguage.googleapis.com)\n"
    "  --model ID        i modelli da provare nell'ordine dato (ripetibile; predefinito\n"
    "                    gemini-1.5-flash, gemini-2.5-flash, gemini-pro); \"models/\" iniziale tolto\n"
    "  --timeout S       secondi interi da 1 a 600 (predefinito 60) per ogni richiesta\n"
    "  --json            il risultato in JSON\n"
    "\n"
    "La chiave: la variabile d'ambiente ORVA_AI_KEY, altrimenti \"api_key\" di config_ai.json\n"
    "nella cartella di lavoro. Viaggia solo nell'header x-goog-api-key.\n"
    "Uscita 0 con una risposta (o con una domanda vuota), 2 quando non si può chiedere o la\n"
    "richiesta fallisce, 1 per un errore d'uso.\n"
    "\n"
    "Scelte dove la descrizione lascia spazio:\n"
    "- Un --model ripetuto è provato una volta sola.\n"
    "- La connessione ha al massimo 15 secondi (o S, se minore); se non riesce entro quel tempo\n"
    "  l'errore è \"Errore di rete: nessuna connessione al servizio entro 15 secondi.\".\n"
    "- Una risposta non 2xx il cui corpo è un oggetto JSON con \"error\" oggetto usa la forma\n"
    "  \"{http} {status}. {message}\" (status o message non testuali contano come vuoti).\n"
    "- Un'analisi fallita non dà testo (\"text_chars\" 0) anche se la fase del testo era finita.\n"
    "- Una risposta oltre 64 MB è un errore di rete.\n"
    "- Si passa al modello seguente solo quando il servizio risponde 404 (modello non trovato):\n"
    "  una chiave rifiutata (401/403), una quota (429), un guasto del servizio (5xx), un tempo\n"
    "  scaduto o un errore di rete fermano la richiesta con quell'errore.\n"
    "- L'intera richiesta, tentativi su altri modelli compresi, dura al massimo 90 secondi (o S,\n"
    "  se maggiore); una chiamata ha il tempo che ne resta.\n"
    "- Nel testo d'errore, nella risposta e nel prompt la chiave è sostituita da ***.\n";

struct AiArguments {
    std::string file;
    std::string action;
    // Absent and empty differ: the question action without --question is a usage error, while an
    // empty text is accepted and ends the command without a request.
    std::optional<std::string> question;
    std::string endpoint = ai::kDefaultEndpoint;
    std::vector<std::string> models;
    long long timeout_s = 60;
    bool json = false;
};

// Each --model as it is read: an id the service could name.
void check_model(const std::string& given, std::size_t) {
    // Only tests the id; ai_arguments makes the normalized form again.
    if (!ai::normalize_model_id(given))
        throw UsageError("--model: identificativo di modello non valido: '" + given + "'");
}

AiArguments ai_arguments(const ParsedArguments& p) {
    AiArguments out;
    out.file = p.positional[0];
    const std::optional<std::string> action = p.value("--action"), endpoint = p.value("--endpoint"),
                                     timeout = p.value("--timeout");
    out.question = p.value("--question");
    for (const std::string& given : p.values_of("--model")) {
        // Dereferenced without a test, because check_model has already refused values that do not
        // normalize.
        const std::string id = *ai::normalize_model_id(given);
        // Compared after normalizing, so "models/x" and "x" count as one model. The first mention
        // keeps its place in the order of attempts.
        if (std::find(out.models.begin(), out.models.end(), id) == out.models.end()) out.models.push_back(id);
    }
    out.json = p.has("--json");
    if (!action) throw UsageError("manca --action (summary o question)");
    if (*action != "summary" && *action != "question")
        throw UsageError("--action vuole summary o question, non '" + *action + "'");
    out.action = *action;
    if (out.action == "question" && !out.question)
        throw UsageError("--action question vuole --question TEXT");
    if (out.action == "summary" && out.question)
        throw UsageError("--question non si usa con --action summary");
    if (endpoint) {
        const auto normal = ai::normalize_endpoint(*endpoint);
        if (!normal)
            throw UsageError(
                "--endpoint: indirizzo non valido (http:// o https:// host[:porta][/percorso], "
                "senza utente, query o frammento): '" +
                *endpoint + "'");
        out.endpoint = *normal;
    }
    if (timeout) {
        const std::string& t = *timeout;
        // At most three characters, digits alone, so stoll can neither throw nor overflow. "060"
        // gives 60; "1000", "-5" and an empty text leave s at 0 and are refused, and "601" fails
        // the upper limit.
        bool digits = !t.empty() && t.size() <= 3;
        for (const char c : t) digits = digits && c >= '0' && c <= '9';
        const long long s = digits ? std::stoll(t) : 0;
        if (s < 1 || s > 600) throw UsageError("--timeout vuole secondi interi da 1 a 600, non '" + t + "'");
        out.timeout_s = s;
    }
    if (out.models.empty()) out.models = ai::default_models();
    return out;
}

// The key as the protected store would give it: ORVA_AI_KEY, else config_ai.json.
std::string batch_key() {
    // A variable that is set but cleans down to nothing counts as unset, and the config file is
    // tried next.
    if (const char* env = std::getenv("ORVA_AI_KEY")) {
        std::string key = ai::clean_api_key(env);
        if (!key.empty()) return key;
    }
    // An empty result is how cmd_ai learns that there is no key.
    return ai::key_from_config_file(std::filesystem::path(ai::kConfigFileName));
}

int cmd_ai(const CommandLine& line) {
    const AiArguments a = ai_arguments(line.parsed);
    CliOutput out;

    // These values stand when the path is not a PDF path: the file is not analysed, and the empty
    // text leads to the no-document warning below unless the question is empty.
    std::string status = smpc::kNoFileStatus;
    std::string text;  // preview_text_content
    if (smpc::is_pdf_path(a.file)) {
        const smpc::SmpcAnalysis analysis = smpc::analyze_smpc(a.file);
        status = analysis.status().text;
        // A failed analysis leaves text empty, so a non-empty question or a summary gets a second
        // message, the no-document warning, after this one.
        if (analysis.error)
            out.message(common::MessageKind::Error, "Errore", "Errore:\n" + *analysis.error);
        else
            text = analysis.section_text;
    }

    // Both stay unset unless a request is made, which is why the JSON can show null for prompt and
    // model and an empty models_tried.
    std::optional<std::string> prompt;
    std::optional<ai::GeminiOutcome> outcome;
    std::string answer = ai::kWelcomeText;
    int exit_code = kExitOk;
    // a.question is dereferenced only for the question action, where ai_arguments has made sure it
    // is set. An empty question exits with kExitOk even when the PDF gave no text.
    const bool empty_question = a.action == "question" && a.question->empty();
    if (!empty_question) {
        // Text is checked before the key: with both lacking, the no-document warning appears
        // without the missing-key one, and no key is looked up.
        if (text.empty()) {
            out.message(common::MessageKind::Warning, ai::kNoDocumentTitle, ai::kNoDocumentText);
            exit_code = kExitInput;
        } else {
            const std::string built =
                a.action == "summary" ? ai::summary_prompt(text) : ai::question_prompt(text, *a.question);
            const std::string key = batch_key();
            if (key.empty()) {
                out.message(common::MessageKind::Warning, ai::kMissingKeyTitle, ai::kMissingKeyText);
                exit_code = kExitInput;
            } else {
                ai::GeminiSettings settings;
                settings.endpoint = a.endpoint;
                settings.models = a.models;
                settings.request_timeout = std::chrono::seconds(a.timeout_s);
                // A --timeout of 60 leaves 15 seconds to connect, one of 10 leaves 10. Naming
                // milliseconds as the type lets std::min compare two different duration types.
                settings.connect_timeout =
                    std::min<std::chrono::milliseconds>(std::chrono::seconds(15), settings.request_timeout);
                // One budget for the whole request, never shorter than the one call --timeout allows.
                settings.request_budget =
                    std::max<std::chrono::milliseconds>(ai::kRequestBudget, settings.request_timeout);
                outcome = ai::run_gemini_request(settings, key, built);
                // Taken from the outcome and not from built, since the help text promises a prompt
                // in which the key is replaced by ***.
                prompt = outcome->prompt_sent;
                // The report becomes the answer, so plain output shows the details and the trace
                // where a reply would be; the message carries just a fixed text.
                if (outcome->err_msg) {
                    answer = ai::error_report(*outcome->err_msg, outcome->trace);
                    out.message(common::MessageKind::Error, ai::kAiErrorTitle, ai::kAiErrorText);
                    exit_code = kExitInput;
                } else {
                    answer = outcome->answer;
                }
            }
        }
    }

    if (a.json) {
        nlohmann::json doc;
        doc["action"] = a.action;
        doc["status"] = status;
        // Counts code points, not bytes: "è" takes two bytes in UTF-8 and counts as 1.
        doc["text_chars"] = common::utf8_code_points(text);
        doc["prompt"] = prompt ? nlohmann::json(*prompt) : nlohmann::json();
        doc["models_tried"] = outcome ? outcome->models_tried : std::vector<std::string>{};
        // An outcome can exist without a model, so both are tested before the dereference.
        doc["model"] = outcome && outcome->model ? nlohmann::json(*outcome->model) : nlohmann::json();
        doc["answer"] = answer;
        out.print_json(std::move(doc));
    } else {
        // Written by length, so a percent sign is not read as a format and a zero byte does not
        // cut the answer short.
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fputc('\n', stdout);
    }
    return exit_code;
}

// The check on --model is a precondition of ai_arguments: without it, an invalid id would reach
// the dereference of an empty optional there.
const CommandSpec kCommand{
    .name = "ai",
    .positional = "FILE.pdf",
    .positional_count = 1,
    .options =
        {{.name = "--action", .value = "summary|question", .required = true},
         {.name = "--question", .value = "TEXT"},
         {.name = "--endpoint", .value = "URL"},
         {.name = "--model", .value = "ID", .repeatable = true, .check = check_model, .break_before = true},
         {.name = "--timeout", .value = "S"},
         {.name = "--json"}},
    .run = cmd_ai,
    .place = 7,
    .usage_note = " (--help: dettagli)",
    .help_switch = HelpSwitch::InOrder,
    .help_indent = 28,
    .help = kHelp,
};

}  // namespace

// kCommand has to be defined above this line. The unnamed namespace keeps it apart from the
// kCommand of the other commands.
ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
