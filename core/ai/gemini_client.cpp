/*
 * Sends a prompt to the Gemini service and falls back from model to model until one answers.
 * run_gemini_request leads: it tries the configured models through generate_content, goes on only
 * after a 404, and then asks list_models for others. The calls of one request share a deadline,
 * and each gets at most the time still left. Failures travel as texts in the results, with the key
 * masked, and a trace records the steps for the error report.
 */
#include "core/ai/gemini_client.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/ai/ai_key.h"
#include "core/ai/ai_texts.h"
#include "core/ai/http_exchange.h"
#include "core/common/text_join.h"
#include "core/common/utf8.h"

namespace orva::ai {
namespace {

constexpr std::size_t kBodyExcerpt = 300;  // characters of a non-JSON error body shown

// White space as the service's clients trim it: ASCII blanks, the separators U+001C..U+001F and
// the Unicode space characters.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string encode(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (const char32_t c : cps) common::encode_utf8(c, out);
    return out;
}

std::u32string_view trim(std::u32string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Works on code points because a space such as U+00A0 takes two bytes in UTF-8. `decoded` must
// stay a named variable, since trim returns a view into it.
std::string trimmed(std::string_view s) {
    const std::u32string decoded = common::decode_utf8_lossy(s);
    return encode(trim(decoded));
}

std::string string_member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The error text of a non-2xx answer.
std::string http_error_text(long status, const std::string& body) {
    const std::string http = std::to_string(status);
    // The false makes a failed parse return a discarded value instead of throwing.
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_discarded() && doc.is_object()) {
        const auto error = doc.find("error");
        if (error != doc.end() && error->is_object()) {
            const std::string st = trimmed(string_member(*error, "status"));
            const std::string message = trimmed(string_member(*error, "message"));
            // A 404 with status NOT_FOUND and message "x" reads "404 NOT_FOUND. x"; with neither
            // it is just "404.".
            return http + (st.empty() ? "" : " " + st) + "." + (message.empty() ? "" : " " + message);
        }
    }
    // No JSON error object: the body itself is shown. It is trimmed before the cut, so leading
    // blanks do not use up the excerpt, and cut by code points, so no character is split.
    const std::u32string decoded = common::decode_utf8_lossy(body);
    std::u32string_view text = trim(decoded);
    if (text.size() > kBodyExcerpt) text = text.substr(0, kBodyExcerpt);
    return http + "." + (text.empty() ? "" : " " + encode(text));
}

std::string seconds_text(std::chrono::milliseconds t) {
    const long long ms = t.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    // Adding 1000 keeps the leading zeros: for 1050 ms the remainder 50 becomes "1050", then
    // "050", then "05", and the result is "1,05" with the Italian decimal comma.
    std::string frac = std::to_string(ms % 1000 + 1000).substr(1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return std::to_string(ms / 1000) + "," + frac;
}

// The failure of an exchange that brought no answer.
std::string exchange_error_text(const HttpOutcome& o, const GeminiSettings& settings) {
    switch (o.failure) {
        case HttpFailure::Timeout:
            // Reports the limit this call ran with, which the budget may have shortened;
            // run_gemini_request then replaces the text for a model call.
            return timeout_text(settings.request_timeout);
        case HttpFailure::Cancelled:
            return kCancelledText;
        case HttpFailure::ConnectTimeout:
            return "Errore di rete: nessuna connessione al servizio entro " +
                   seconds_text(settings.connect_timeout) + " secondi.";
        case HttpFailure::Network:
        // Listed to complete the switch; both callers come here only after a failure.
        case HttpFailure::None:
            break;
    }
    return "Errore di rete: " + o.detail;
}

// Both limits are for one call. The budget of the whole request is not passed on, as
// run_gemini_request works it into request_timeout.
HttpLimits limits_of(const GeminiSettings& s) {
    HttpLimits l;
    l.connect_timeout = s.connect_timeout;
    l.total_timeout = s.request_timeout;
    return l;
}

// Compares with the cleaned form instead of cleaning, so a key with blanks around it is refused
// too, and the header carries exactly the text that mask_key looks for.
bool usable_key(const std::string& key) {
    return !key.empty() && clean_api_key(key) == key;
}

const char* const kUnusableKey = "API Key non utilizzabile: contiene spazi o caratteri non stampabili.";

}  // namespace

// The order matters: the first model that does not answer 404 ends the search.
std::vector<std::string> default_models() {
    return {"gemini-1.5-flash", "gemini-2.5-flash", "gemini-pro"};
}

std::vector<std::string> window_models() {
    std::vector<std::string> m = default_models();
    // Appended, so the default models are still tried first.
    m.insert(m.end(), {"gemini-2.0-flash", "gemini-2.5-flash-lite"});
    return m;
}

GeminiSettings window_settings() {
    GeminiSettings s;
    s.models = window_models();
    return s;
}

std::optional<std::string> normalize_endpoint(std::string_view url) {
    std::string scheme;
    for (const char* candidate : {"https://", "http://"}) {
        const std::string_view c = candidate;
        if (url.size() < c.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < c.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != c[i]) same = false;
        if (same) {
            scheme = c;
            break;
        }
    }
    if (scheme.empty()) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    // Without a slash the position is npos, and substr then takes all of the rest.
    const std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    // host: a name or an IPv4 address, or an IPv6 address in brackets; then an optional port.
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
        // The closing bracket was found, so host has at least two characters and size() - 2 cannot
        // wrap.
        for (const char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
        // Refuses "[]", which gave the loop above nothing to check.
        if (host.size() < 3) return std::nullopt;
    } else {
        // Splits at the first colon, so in "user:pw@host" everything after "user" becomes the port
        // and fails the checks below.
        if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (host.empty()) return std::nullopt;
        for (const char c : host)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return std::nullopt;
    }
    // Both branches refused a colon with nothing after it, so an empty port means that none was
    // given.
    if (!port.empty()) {
        // Length and digits are checked before std::stol, which throws on text that is no number
        // or is out of range.
        if (port.size() > 5) return std::nullopt;
        for (const char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const long n = std::stol(std::string(port));
        if (n < 1 || n > 65535) return std::nullopt;
    }
    // A "?" or "#" would turn the path appended later into part of a query or fragment.
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '?' || c == '#' || c == '\\' || c == '@') return std::nullopt;
    }
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return scheme + std::string(authority) + std::string(path);
}

// The id becomes part of the request path, so only ASCII letters, digits, ".", "_" and "-" pass,
// and the first must be a letter or digit, which rules out "..". "models/gemini-pro" gives
// "gemini-pro"; the limit of 100 counts what follows the prefix.
std::optional<std::string> normalize_model_id(std::string_view id) {
    if (id.substr(0, 7) == "models/") id.remove_prefix(7);
    if (id.empty() || id.size() > 100 || !std::isalnum(static_cast<unsigned char>(id.front())))
        return std::nullopt;
    for (const char c : id)
        if (static_cast<unsigned char>(c) >= 0x80 ||
            (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-'))
            return std::nullopt;
    return std::string(id);
}

std::string timeout_text(std::chrono::milliseconds timeout) {
    return "Tempo di attesa scaduto: nessuna risposta completa entro " + seconds_text(timeout) + " secondi.";
}

// Speaks of the whole request, where timeout_text speaks of a single call.
std::string budget_text(std::chrono::milliseconds budget) {
    return "Tempo di attesa scaduto: nessuna risposta completa entro " + seconds_text(budget) +
           " secondi per l'intera richiesta (tentativi su altri modelli compresi).";
}

std::string error_box_text(const std::string& service_error) {
    if (service_error.empty()) return kAiErrorText;
    return service_error + "\n\n" + kAiErrorText;
}

// Makes one call to one model. `model` goes into the URL as given, so it must come from
// normalize_model_id. ok means a 2xx answer holding a JSON object; its text can still be empty, a
// case run_gemini_request reports apart.
CallResult generate_content(const GeminiSettings& settings, const std::string& key, const std::string& model,
                            const std::string& prompt, const std::atomic<bool>* cancel) {
    CallResult r;
    if (!usable_key(key)) {
        r.error = kUnusableKey;
        return r;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = settings.endpoint + "/v1/models/" + model + ":generateContent";
    request.headers = {"x-goog-api-key: " + key, "Content-Type: application/json"};
    // The explicit arrays are needed, as the library would guess from bare braces whether an array
    // or an object is meant. The body is {"contents":[{"parts":[{"text":prompt}]}]}.
    const nlohmann::json body = {
        {"contents", nlohmann::json::array({{{"parts", nlohmann::json::array({{{"text", prompt}}})}}})}};
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default one would throw.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    const HttpOutcome o = http_exchange(request, limits_of(settings), cancel);
    if (o.failure != HttpFailure::None) {
        r.timed_out = o.failure == HttpFailure::Timeout;
        r.cancelled = o.failure == HttpFailure::Cancelled;
        r.error = mask_key(exchange_error_text(o, settings), key);
        return r;
    }
    r.http_status = o.status;
    // Masked before http_error_text shortens the body: a key cut in two at the excerpt's limit
    // would no longer match.
    const std::string answer_body = mask_key(o.body, key);
    if (o.status < 200 || o.status > 299) {
        r.error = mask_key(http_error_text(o.status, answer_body), key);
        return r;
    }
    const nlohmann::json doc = nlohmann::json::parse(answer_body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        r.error = "Risposta non valida dal servizio (JSON non leggibile).";
        return r;
    }
    // From here a missing piece of the expected structure is no error: the result stays ok with an
    // empty answer.
    r.ok = true;
    const auto candidates = doc.find("candidates");
    if (candidates == doc.end() || !candidates->is_array() || candidates->empty()) return r;
    const nlohmann::json& first = (*candidates)[0];
    if (!first.is_object()) return r;
    const auto content = first.find("content");
    if (content == first.end() || !content->is_object()) return r;
    const auto parts = content->find("parts");
    if (parts == content->end() || !parts->is_array()) return r;
    // The texts are joined without a separator; parts without a text are skipped.
    for (const auto& part : *parts)
        if (part.is_object())
            if (const auto text = part.find("text"); text != part.end() && text->is_string())
                r.answer += text->get_ref<const std::string&>();
    // Masked again, since a key written with JSON escapes or split over two parts is whole only in
    // the joined text.
    r.answer = mask_key(std::move(r.answer), key);
    return r;
}

// A 401, 429 or 503 therefore ends the request at the model that gave it, with no further call.
bool falls_back_after(const CallResult& failed) {
    return !failed.ok && failed.http_status == 404;
}

// Keeps the models that declare generateContent and have a well-formed id, in the service's order.
// The others are dropped without an error, and repeated ids are left for the caller to remove.
ModelList list_models(const GeminiSettings& settings, const std::string& key,
                      const std::atomic<bool>* cancel) {
    ModelList list;
    if (!usable_key(key)) {
        list.error = kUnusableKey;
        return list;
    }
    HttpRequest request;
    request.url = settings.endpoint + "/v1/models";
    request.headers = {"x-goog-api-key: " + key};
    const HttpOutcome o = http_exchange(request, limits_of(settings), cancel);
    if (o.failure != HttpFailure::None) {
        list.error = mask_key(exchange_error_text(o, settings), key);
        return list;
    }
    const std::string body = mask_key(o.body, key);
    if (o.status < 200 || o.status > 299) {
        list.error = mask_key(http_error_text(o.status, body), key);
        return list;
    }
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    const auto models = doc.is_object() ? doc.find("models") : doc.end();
    // The kind of doc is tested before `models`, which means something only for an object.
    if (doc.is_discarded() || !doc.is_object() || models == doc.end() || !models->is_array()) {
        list.error = "Elenco dei modelli non valido (JSON non leggibile).";
        return list;
    }
    list.ok = true;
    for (const auto& m : *models) {
        if (!m.is_object()) continue;
        const auto methods = m.find("supportedGenerationMethods");
        if (methods == m.end() || !methods->is_array()) continue;
        bool generates = false;
        for (const auto& method : *methods)
            if (method.is_string() && method.get_ref<const std::string&>() == "generateContent")
                generates = true;
        if (!generates) continue;
        // Brings the name to the form used for the configured models, so run_gemini_request can
        // recognise one it already called.
        if (const auto id = normalize_model_id(string_member(m, "name"))) list.models.push_back(*id);
    }
    return list;
}

// Works in two rounds: the configured models in order, then, if those called all answered 404,
// some from the service's own list. The outcome is chosen in a fixed order: answer, empty answer,
// cancelled, failed. `cancel` may be null; once set it must stay set until the return, because it
// is read again at the end.
GeminiOutcome run_gemini_request(const GeminiSettings& settings, const std::string& key,
                                 const std::string& prompt, const std::atomic<bool>* cancel) {
    using Clock = std::chrono::steady_clock;
    GeminiOutcome out;
    // This masked copy is also what generate_content sends, so a key pasted into the question does
    // not travel in the body.
    out.prompt_sent = mask_key(prompt, key);
    std::vector<std::string> trace{"Richiesta al servizio " + settings.endpoint +
                                   " (API v1, chiave nel solo header x-goog-api-key; tempo massimo " +
                                   seconds_text(settings.request_budget) + " secondi)"};
    const auto cancelled = [&] { return cancel && cancel->load(); };
    // The steady clock keeps a change of the system time from moving the deadline.
    const Clock::time_point deadline = Clock::now() + settings.request_budget;
    std::string last_error;
    bool budget_spent = false;
    // The settings of the next call: its time-out cut to what is left of the budget. nullopt, and
    // the budget's text as the last error, once nothing is left.
    const auto next_call = [&]() -> std::optional<GeminiSettings> {
        // The cast drops fractions, so less than one millisecond counts as nothing left and a
        // time-out of zero is not passed on.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            budget_spent = true;
            last_error = budget_text(settings.request_budget);
            trace.push_back("   tempo massimo della richiesta esaurito: nessun'altra chiamata");
            return std::nullopt;
        }
        GeminiSettings call = settings;
        // With a time-out of 30 seconds and 12 left in the budget, the call gets 12.
        call.request_timeout = std::min(settings.request_timeout, left);
        return call;
    };
    bool all_not_found = true;  // every failed call so far answered 404
    std::optional<CallResult> success;

    // One call; true when the request goes on with another model.
    const auto try_model = [&](const std::string& model) {
        const std::optional<GeminiSettings> call = next_call();
        if (!call) return false;
        // Recorded before the call, so a failed model counts as tried too, and the list's size
        // numbers the step from 1.
        out.models_tried.push_back(model);
        CallResult r = generate_content(*call, key, model, out.prompt_sent, cancel);
        const std::string step = std::to_string(out.models_tried.size()) + ". POST " + settings.endpoint +
                                 "/v1/models/" + model + ":generateContent -> ";
        if (r.ok) {
            trace.push_back(step + std::to_string(r.http_status) +
                            (r.answer.empty()
                                 ? ", risposta senza testo in candidates[0].content.parts"
                                 : ", risposta di " + std::to_string(r.answer.size()) + " byte"));
            out.model = model;
            success = std::move(r);
            return false;
        }
        // A call the budget cut short ran out of the whole request's time, not of its own.
        if (r.timed_out && call->request_timeout < settings.request_timeout) {
            budget_spent = true;
            r.error = budget_text(settings.request_budget);
        }
        trace.push_back(step + r.error);
        // Leaves last_error alone: the cancelled outcome is chosen from the flag below.
        if (r.cancelled) return false;
        last_error = r.error;
        if (falls_back_after(r)) return true;
        all_not_found = false;
        trace.push_back("   nessun altro modello: l'errore non è \"modello non trovato\" (404)");
        return false;
    };
    const auto tried = [&](const std::string& model) {
        for (const auto& t : out.models_tried)
            if (t == model) return true;
        return false;
    };

    bool went_on = true;  // the last call asked for another model
    for (const auto& listed_id : settings.models) {
        if (cancelled()) break;
        const auto model = normalize_model_id(listed_id);
        // Skips malformed ids and repeats: "models/gemini-pro" after "gemini-pro" makes no second
        // call.
        if (!model || tried(*model)) continue;
        went_on = try_model(*model);
        if (!went_on) break;
    }
    // Each test is needed: a budget spent before a call leaves all_not_found true but went_on
    // false, and a list without a usable id leaves both true with nothing tried.
    if (!success && went_on && all_not_found && !out.models_tried.empty() && !cancelled()) {
        std::optional<GeminiSettings> call = next_call();
        // The listing counts against the same budget as the model calls.
        const ModelList listed = call ? list_models(*call, key, cancel) : ModelList{};
        if (!call) {
            // The budget was spent: nothing more is asked.
        } else if (!listed.ok) {
            // A failed listing goes into the trace only; last_error keeps the 404 of the last
            // model.
            trace.push_back("   GET " + settings.endpoint + "/v1/models -> " + listed.error);
        } else {
            // Takes ids in the service's order, without those already called or repeated, up to
            // listed_models_to_try.
            std::vector<std::string> next;
            for (const auto& m : listed.models)
                if (!tried(m) && next.size() < settings.listed_models_to_try &&
                    std::find(next.begin(), next.end(), m) == next.end())
                    next.push_back(m);
            trace.push_back("   GET " + settings.endpoint + "/v1/models -> modelli da provare: " +
                            (next.empty() ? std::string("nessuno") : common::join(next, ", ")));
            for (const auto& model : next) {
                if (cancelled()) break;
                if (!try_model(model)) break;
            }
        }
    }

    // Tested before cancelled(), so an answer that did arrive is kept even if the user cancelled
    // just after it.
    if (success && !success->answer.empty()) {
        out.answer = std::move(success->answer);
        // out.model is set together with success, so it holds a value here.
        trace.push_back("Esito: risposta del modello " + *out.model);
    } else if (success) {
        out.err_msg = kEmptyAnswerError;
        out.service_error = kEmptyAnswerError;
        trace.push_back("Esito: " + *out.err_msg);
    } else if (cancelled()) {
        out.cancelled = true;
        out.err_msg = kCancelledText;
        trace.push_back("Esito: " + *out.err_msg);
    } else {
        out.err_msg = "Generazione fallita. L'errore reale restituito dall'API è:\n" + last_error;
        // The bare error, without the introduction that err_msg puts before it.
        out.service_error = last_error;
        trace.push_back(budget_spent ? "Esito: tempo massimo della richiesta esaurito"
                                     : "Esito: nessun modello ha risposto senza errore");
    }
    // The lines were gathered as they came; masking the joined text covers them all at once.
    out.trace = mask_key(common::join(trace, "\n"), key);
    return out;
}

// Masks nothing itself, so both texts must come with the key already masked.
std::string error_report(const std::string& err_msg, const std::string& trace) {
    return "--- ERRORE ORIGINALE (Copia questo testo) ---\n\n" + err_msg + "\n\n--- TRACEBACK ---\n" + trace;
}

}  // namespace orva::ai
