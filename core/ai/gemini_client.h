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
// connect and whole-request time-outs of the settings, and the whole request, fall-backs included,
// by one time budget; no retry, no redirect. Another model is tried only when the service says
// the model is not found (404): a refused key (401/403), a quota (429), a fault of the service
// (5xx), a time-out or a network failure would fail the same way on every model and only keep the
// user waiting.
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

// The longest one summary or question may keep the user waiting, every model tried included.
inline constexpr std::chrono::seconds kRequestBudget{90};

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
    // The whole request: every call, the model list included, ends by then (a call is cut to what
    // is left of it, and none starts once it is spent).
    std::chrono::milliseconds request_budget{kRequestBudget};
    // How many models of the service's list are tried when every listed model answered 404.
    std::size_t listed_models_to_try = 3;
};

// The reader window's settings: window_models(), connect 15 s, each call 120 s, the whole request
// kRequestBudget.
GeminiSettings window_settings();

// "http://" or "https://" host[:port][/path], without user, query or fragment; the scheme lower-
// cased, trailing "/" dropped. nullopt for anything else.
std::optional<std::string> normalize_endpoint(std::string_view url);

// A model id with a leading "models/" dropped, when what remains matches
// [A-Za-z0-9][A-Za-z0-9._-]{0,99}; nullopt otherwise.
std::optional<std::string> normalize_model_id(std::string_view id);

// One generate-content call.
struct CallResult {
    bool ok = false;         // 2xx with a JSON object
    std::string answer;      // the texts of candidates[0].content.parts joined ("" when none)
    std::string error;       // when !ok: the failure as the answer box shows it (key masked)
    long http_status = 0;    // 0 when no answer came
    bool timed_out = false;  // no complete answer within settings.request_timeout
    bool cancelled = false;  // `cancel` was raised while the call was under way
};
// `cancel`, when raised, drops the call under way within about 50 ms.
CallResult generate_content(const GeminiSettings& settings, const std::string& key, const std::string& model,
                            const std::string& prompt, const std::atomic<bool>* cancel = nullptr);

// Whether the request goes on with another model after this failed call: only when the service
// answered that the model does not exist (HTTP 404).
bool falls_back_after(const CallResult& failed);

// The service's model list (first page): the ids of the models whose supportedGenerationMethods
// holds "generateContent", in the listed order, "models/" dropped, ids that are not valid skipped.
struct ModelList {
    bool ok = false;
    std::vector<std::string> models;
    std::string error;
};
ModelList list_models(const GeminiSettings& settings, const std::string& key,
                      const std::atomic<bool>* cancel = nullptr);

// The whole request of one summary or question.
struct GeminiOutcome {
    std::vector<std::string> models_tried;  // in the order of their generate-content calls
    std::optional<std::string> model;       // the model whose call returned without error
    std::string answer;                     // when !err_msg: the answer, not empty
    std::optional<std::string> err_msg;     // the failure shown in the report
    // The failure in the service's own words (the last call's error text, or the empty-answer
    // text): what the window's error box says first. Empty with an answer or a cancel.
    std::string service_error;
    bool cancelled = false;   // the user's "Annulla" (or the window closing) ended it
    std::string trace;        // the calls made and their outcome, never empty
    std::string prompt_sent;  // the prompt as sent (the key masked in it)
};

// Tries settings.models in order (a repeated id once) until a call returns without error, going on
// to the next model only after a 404 (falls_back_after); when every listed model answered 404, up
// to settings.listed_models_to_try models of the service's list not tried yet, under the same rule.
// A call that returns an empty answer fails the request with kEmptyAnswerError; when the calls
// failed, err_msg is "Generazione fallita. L'errore reale restituito dall'API è:\n{error of the
// last call}", the error being budget_text when settings.request_budget ran out first. When
// `cancel` becomes true (the user's "Annulla", the window closing), the call under way is dropped
// at once, no further call starts, and the outcome is cancelled with kCancelledText as err_msg.
GeminiOutcome run_gemini_request(const GeminiSettings& settings, const std::string& key,
                                 const std::string& prompt, const std::atomic<bool>* cancel = nullptr);

// What the answer box shows for a failed request.
std::string error_report(const std::string& err_msg, const std::string& trace);

// "Tempo di attesa scaduto: nessuna risposta completa entro {S} secondi."
std::string timeout_text(std::chrono::milliseconds timeout);
// The whole request's budget ran out: "Tempo di attesa scaduto: nessuna risposta completa entro
// {S} secondi per l'intera richiesta (tentativi su altri modelli compresi)."
std::string budget_text(std::chrono::milliseconds budget);

// The window's "Errore AI" box: the service's own error first, then where to copy it from.
std::string error_box_text(const std::string& service_error);

}  // namespace orva::ai
