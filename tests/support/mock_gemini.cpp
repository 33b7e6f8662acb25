/*
 * Plays an HTTP service for one client at a time. The constructor opens a loopback listener and
 * starts a thread that accepts a connection, reads one request, picks the scripted reply, records
 * the request and sends the reply in its mode. Test threads set replies and read the record while
 * that thread runs, so both are guarded by m_mutex, and m_arrived wakes a test waiting for
 * requests. The destructor stops the thread through a pipe that the blocking waits also watch.
 */
#include "mock_gemini.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace orva::test {
namespace {

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        // The number is still sent as scripted; only the phrase after it is generic.
        default:
            return "Status";
    }
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One send may take only part of the data, so the loop goes on from what was accepted.
// MSG_NOSIGNAL keeps a client that has gone from ending the test process with SIGPIPE; the rest of
// the data is then dropped silently.
void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

MockReply not_found(const std::string& what) {
    return {404, error_body(404, "NOT_FOUND", what + " is not found for API version v1"),
            MockReply::Mode::Answer};
}

}  // namespace

std::string answer_body(const std::vector<std::string>& parts) {
    // Starting from an explicit array makes an empty `parts` come out as [] rather than null.
    nlohmann::json p = nlohmann::json::array();
    for (const auto& t : parts) p.push_back({{"text", t}});
    return nlohmann::json{
        {"candidates", {{{"content", {{"parts", p}, {"role", "model"}}}, {"finishReason", "STOP"}}}}}
        .dump();
}

std::string error_body(int code, const std::string& status, const std::string& message) {
    return nlohmann::json{{"error", {{"code", code}, {"message", message}, {"status", status}}}}.dump();
}

std::string models_body(const std::vector<std::pair<std::string, std::vector<std::string>>>& models) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, methods] : models)
        list.push_back({{"name", name}, {"supportedGenerationMethods", methods}});
    return nlohmann::json{{"models", list}}.dump();
}

// Names are stored as the client sent them, so both sides are lowered here. An absent header and
// an empty one give the same result.
std::string MockRequest::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (lower(n) == lower(name)) return v;
    return {};
}

MockGeminiServer::MockGeminiServer() : m_list(not_found("models")) {
    // A proxy set in the environment must not carry the tests' requests to 127.0.0.1 elsewhere.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0 || ::pipe(m_wake) != 0) throw std::runtime_error("mock: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it chose.
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0)
        throw std::runtime_error("mock: bind");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The thread starts last because serve uses the listener and the pipe at once. The socket is
    // already listening, so a client may connect as soon as the constructor returns.
    m_thread = std::thread([this] { serve(); });
}

MockGeminiServer::~MockGeminiServer() {
    // This byte is never read, so the pipe stays readable: a wait inside handle ends on it, and
    // then the one in serve does too. The descriptors are closed only after the join, when no
    // thread polls them.
    const char c = 'x';
    (void)!::write(m_wake[1], &c, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string MockGeminiServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void MockGeminiServer::reply_for_model(const std::string& model, MockReply reply) {
    std::lock_guard lock(m_mutex);
    m_models[model] = std::move(reply);
}

void MockGeminiServer::reply_for_list(MockReply reply) {
    std::lock_guard lock(m_mutex);
    m_list = std::move(reply);
}

std::vector<MockRequest> MockGeminiServer::requests() const {
    std::lock_guard lock(m_mutex);
    // A copy, so the caller can walk it while the server thread appends.
    return m_requests;
}

bool MockGeminiServer::wait_for_requests(std::size_t n) const {
    std::unique_lock lock(m_mutex);
    // The count runs from the server's construction, not from the previous call; if enough
    // requests are already in, this returns at once.
    return m_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return m_requests.size() >= n; });
}

// Takes m_mutex itself, so the caller must not hold it. The reply is returned as a copy, and a
// later script change does not touch an answer under way.
MockReply MockGeminiServer::reply_for(const MockRequest& r) const {
    std::lock_guard lock(m_mutex);
    const std::string path = r.target.substr(0, r.target.find('?'));
    const std::size_t v1 = path.find("/v1/models");
    if (v1 == std::string::npos) return {404, "Not Found", MockReply::Mode::Answer};
    // 10 is the length of "/v1/models". For "/v1/models/m1:generateContent" the rest is
    // "/m1:generateContent".
    const std::string rest = path.substr(v1 + 10);
    if (r.method == "GET" && rest.empty()) return m_list;
    const std::string suffix = ":generateContent";
    // The size test asks for at least one character between the slash and the suffix. With
    // "/m1:generateContent", 19 characters, the model is the 19 - 1 - 16 = 2 characters after the
    // slash.
    if (r.method == "POST" && rest.size() > 1 + suffix.size() && rest.front() == '/' &&
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const std::string model = rest.substr(1, rest.size() - 1 - suffix.size());
        const auto it = m_models.find(model);
        return it != m_models.end() ? it->second : not_found("models/" + model);
    }
    return {404, "Not Found", MockReply::Mode::Answer};
}

void MockGeminiServer::serve() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        // Requests are handled on this same thread, so a held reply keeps later connections
        // waiting in the queue. The socket is closed here whichever way handle returns.
        handle(fd);
        ::close(fd);
    }
}

void MockGeminiServer::handle(int fd) {
    // Reads until the headers and the announced body are in, or the client or the test goes.
    std::string data;
    std::size_t header_end = std::string::npos, need = 0;
    for (;;) {
        // The 4 is the blank line's CR LF CR LF: with the headers ending at 100 and a body of 20,
        // 124 bytes are needed. Without a Content-Length `need` stays 0 and the headers alone
        // complete the request.
        if (header_end != std::string::npos && data.size() >= header_end + 4 + need) break;
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Ten seconds without data also drop the connection, and a request cut short is neither
        // recorded nor answered.
        if (::poll(fds, 2, 10000) <= 0 || fds[1].revents) return;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, static_cast<std::size_t>(n));
        if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = lower(data.substr(0, header_end));
            // The search includes the preceding line break, so the name matches only at the start
            // of a line.
            if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
                need = std::stoul(head.substr(at + 17));
        }
    }
    MockRequest r;
    const std::string head = data.substr(0, header_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const std::size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
    r.method = request_line.substr(0, sp1);
    r.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    // line_end is the line break before the next header. In "GET / HTTP/1.1\r\nHost: x" it is 14,
    // so the header is read from 16; no further break means it runs to the end.
    while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t next = head.find("\r\n", line_end + 2);
        const std::string line =
            head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        if (const auto colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers.emplace_back(line.substr(0, colon), value);
        }
        line_end = next;
    }
    r.body = data.substr(header_end + 4, need);
    const MockReply reply = reply_for(r);
    {
        // Recorded before anything is sent, so a client that has its answer finds its request in
        // requests(). The reply was picked earlier because reply_for locks the same mutex, which
        // is not recursive.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(r);
    }
    m_arrived.notify_all();

    const std::string status_line =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    // For CloseEarly a body of 20 bytes is announced as 120, so the client sees the connection end
    // 100 bytes short.
    const std::size_t announced =
        reply.mode == MockReply::Mode::CloseEarly ? reply.body.size() + 100 : reply.body.size();
    const std::string headers =
        status_line +
        "Content-Type: application/json; charset=UTF-8\r\nContent-Length: " + std::to_string(announced) +
        "\r\nConnection: close\r\n\r\n";
    switch (reply.mode) {
        case MockReply::Mode::Answer:
            send_all(fd, headers + reply.body);
            break;
        case MockReply::Mode::CloseEarly:
            send_all(fd, headers + reply.body);
            break;
        case MockReply::Mode::Hold: {
            // The headers announce the full length, so the client goes on waiting: of 11 bytes it
            // gets 5.
            send_all(fd, headers + reply.body.substr(0, reply.body.size() / 2));
            // The rest never comes: wait for the client to give up (or the test to end).
            for (;;) {
                pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) continue;
                if (fds[1].revents) return;
                char buf[4096];
                // Anything the client still sends is thrown away; zero or an error means it has
                // gone.
                if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
            }
        }
    }
    ::shutdown(fd, SHUT_WR);
}

}  // namespace orva::test
