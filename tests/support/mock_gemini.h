#pragma once
// A stand-in for the Gemini REST service in the tests: a small HTTP/1.1 server on 127.0.0.1, on a
// port the system picks, run on a thread of its own for the lifetime of the object. It answers
// generate-content calls per model and the model list as the test scripts them, and records every
// request it received (method, target, headers, body), so a test can check where the key went.
//
// One connection at a time, "Connection: close" on every answer. Model ids without a script get
// the service's 404 NOT_FOUND answer.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orva::test {

struct MockReply {
    enum class Mode {
        Answer,     // the whole answer
        Hold,       // the status line, headers and half the body, then nothing until the client goes
        CloseEarly  // the status line and headers announcing more body than is sent, then close
    };
    int status = 200;
    std::string body;
    Mode mode = Mode::Answer;
};

// Bodies in the service's shapes.
std::string answer_body(const std::vector<std::string>& parts);  // candidates[0].content.parts
std::string error_body(int code, const std::string& status, const std::string& message);
std::string models_body(const std::vector<std::pair<std::string, std::vector<std::string>>>& models);

struct MockRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of the first header named `name` (any letter case); "" when absent.
    std::string header(const std::string& name) const;
};

class MockGeminiServer {
public:
    MockGeminiServer();
    ~MockGeminiServer();
    MockGeminiServer(const MockGeminiServer&) = delete;
    MockGeminiServer& operator=(const MockGeminiServer&) = delete;

    // "http://127.0.0.1:{port}"
    std::string base_url() const;
    int port() const { return m_port; }

    void reply_for_model(const std::string& model, MockReply reply);
    // GET /v1/models (by default 404).
    void reply_for_list(MockReply reply);
    // Any other target (by default 404 with a plain body).
    std::vector<MockRequest> requests() const;
    // Waits until at least `n` requests have arrived (false after a generous bound).
    bool wait_for_requests(std::size_t n) const;

private:
    void serve();
    void handle(int fd);
    MockReply reply_for(const MockRequest& r) const;

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::map<std::string, MockReply> m_models;
    MockReply m_list;
    std::vector<MockRequest> m_requests;
};

}  // namespace orva::test
