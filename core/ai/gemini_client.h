#pragma once
// The client of the Gemini generative-AI service (REST, API version v1) and the assistant's
// request: the models tried in order until one answers, the fall-back to the service's own model
// list when the listed ids are retired, and the texts of every failure.
//
//   POST {endpoint}/v1/models/{model}:generateContent   body {"contents":[{"parts":[{"text":P}]}]}
//   GET  {endpoint}/v1/models                            (fall-back only)
//
// The key goes only into the "x-goog-api-key" header: never into an address, a body, a trace or an
// error text; a service error that echoes it is masked (ai_key.h). Each call is bounded by the
// connect and whole-request time-outs of the settings; no retry, no redirect.
//
// Blocking; runs on any thread (the window runs it on its worker). Never throws for a failure of
// the service or the network: they come back as texts in GeminiOutcome.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::ai {

inline constexpr const char* kDefaultEndpoint = "https://generativelanguage.googleapis.com";

// The ids the assistant has always tried, in its order.
std::vector<std::string> default_models();
// What the reader window tries: the default ids (retired on v1, kept for services that still answer
// them), then ids the v1 service offers today.
std::vector<std::string> window_models();

struct GeminiSettings {
    std::string endpoint = kDefaultEndpoint;  // as normalize_endpoint gives it
    std::vector<std::string> models = default_models();
    std::chrono::milliseconds connect_timeout{15000};
    std::chrono::milliseconds request_timeout{120000};  // each request, connect to last byte
    // How many models of the service's list are tried when every listed model answered 404.
    std::size_t listed_models_to_try = 3;
};

// The reader window's settings: window_models(), connect 15 s, whole request 120 s.
GeminiSettings window_settings();

// "http://" or "https://" host[:port][/path], without user, query or fragment; the scheme lower-
// cased, trailing "/" dropped. nullopt for anything else.
std::optional<std::string> normalize_endpoint(std::string_view url);

// A model id with a leading "models/" dropped, when what remains matches
// [A-Za-z0-9][A-Za-z0-9._-]{0,99}; nullopt otherwise.
std::optional<std::string> normalize_model_id(std::string_view id);

// One generate-content call.
struct CallResult {
    bool ok = false;       // 2xx with a JSON object
    std::string answer;    // the texts of candidates[0].content.parts joined ("" when none)
    std::string error;     // when !ok: the failure as the answer box shows it (key masked)
    long http_status = 0;  // 0 when no answer came
};
CallResult generate_content(const GeminiSettings& settings, const std::string& key, const std::string& model,
                            const std::string& prompt);

// The service's model list (first page): the ids of the models whose supportedGenerationMethods
// holds "generateContent", in the listed order, "models/" dropped, ids that are not valid skipped.
struct ModelList {
    bool ok = false;
    std::vector<std::string> models;
    std::string error;
};
ModelList list_models(const GeminiSettings& settings, const std::string& key);

// The whole request of one summary or question.
struct GeminiOutcome {
    std::vector<std::string> models_tried;  // in the order of their generate-content calls
    std::optional<std::string> model;       // the model whose call returned without error
    std::string answer;                     // when !err_msg: the answer, not empty
    std::optional<std::string> err_msg;     // the failure shown in the report
    std::string trace;                      // the calls made and their outcome, never empty
    std::string prompt_sent;                // the prompt as sent (the key masked in it)
};

// Tries settings.models in order (a repeated id once) until a call returns without error; when all
// failed and one of them with HTTP 404, up to settings.listed_models_to_try models of the service's
// list not tried yet. A call that returns an empty answer fails the request with
// kEmptyAnswerError; when every call failed, err_msg is "Generazione fallita. L'errore reale
// restituito dall'API è:\n{error of the last call}". When `abandon` becomes true (the window
// closes), the call under way ends as it would and no further call starts.
GeminiOutcome run_gemini_request(const GeminiSettings& settings, const std::string& key,
                                 const std::string& prompt, const std::atomic<bool>* abandon = nullptr);

// What the answer box shows for a failed request.
std::string error_report(const std::string& err_msg, const std::string& trace);

// "Tempo di attesa scaduto: nessuna risposta completa entro {S} secondi."
std::string timeout_text(std::chrono::milliseconds timeout);

}  // namespace orva::ai
