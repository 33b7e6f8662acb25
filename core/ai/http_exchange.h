#pragma once
// One HTTP exchange over libcurl, as the assistant's client needs it: a GET or a POST with a few
// headers, no redirect followed, http and https only, a connect time-out and a time-out for the
// whole exchange, and a cap on the answer's size. Nothing is logged (libcurl's verbose output
// stays off, since it would print the request headers).
//
// Thread-safe: each call uses its own libcurl handle; the library is initialised once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orva::ai {

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // sent with POST
};

struct HttpLimits {
    std::chrono::milliseconds connect_timeout{15000};
    std::chrono::milliseconds total_timeout{120000};  // from connecting to the last byte
    std::size_t max_answer_bytes = std::size_t{64} << 20;
};

enum class HttpFailure {
    None,
    Timeout,         // no complete answer within total_timeout
    ConnectTimeout,  // no connection within connect_timeout (shorter than total_timeout)
    Network,         // resolution, connection, TLS, reset, answer cut short, answer too large
    Cancelled,       // the caller's cancel flag was raised while the exchange was under way
};

struct HttpOutcome {
    HttpFailure failure = HttpFailure::None;
    std::string detail;  // Italian, for Network failures
    long status = 0;     // HTTP status when an answer came
    std::string body;
};

// Performs the exchange. Never throws for a failure of the exchange itself. When `cancel` is given
// and becomes true, the exchange is dropped within about 50 ms, wherever it is (resolving,
// connecting, waiting for the answer), and the outcome is Cancelled.
HttpOutcome http_exchange(const HttpRequest& request, const HttpLimits& limits,
                          const std::atomic<bool>* cancel = nullptr);

// Whether the linked libcurl can reach the service: it was built with http and https.
bool http_client_available();

}  // namespace orva::ai
