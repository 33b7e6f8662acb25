/*
 * Serves scripted HTTP answers over loopback from one background thread while the test talks to it
 * through an ordinary client. The thread loops in serve, accepts a connection and gives it to
 * handle, which reads one request, picks the reply with reply_for, records the request and then
 * writes the answer. Scripts and recorded requests are shared between the test and the server
 * thread, so both sides take m_mutex, and m_arrived tells waiting tests about a new request. Each
 * blocking wait also watches the wake descriptor, which is how the destructor can end the thread
 * at any stage.
 */
#include "mock_gemini.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace orva::test {
namespace {

// The few socket calls the mock makes, on both systems. Sockets are held as int, which Winsock's
// handles fit in.
#if defined(_WIN32)
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
// The function-local static runs WSAStartup once per process, however many servers are built; it
// has to happen before the first socket call.
void sockets_ready() {
    static Winsock once;
}
int sock_close(int fd) {
    return ::closesocket(static_cast<SOCKET>(fd));
}
long sock_send(int fd, const char* data, std::size_t n) {
    return ::send(static_cast<SOCKET>(fd), data, static_cast<int>(n), 0);
}
long sock_recv(int fd, char* data, std::size_t n) {
    return ::recv(static_cast<SOCKET>(fd), data, static_cast<int>(n), 0);
}
// Which of two sockets can be read (bit 1: the first, bit 2: the second); -1 on failure, 0 on time-out.
int sock_wait(int a, int b, int timeout_ms) {
    WSAPOLLFD fds[2] = {{static_cast<SOCKET>(a), POLLIN, 0}, {static_cast<SOCKET>(b), POLLIN, 0}};
    const int r = ::WSAPoll(fds, 2, timeout_ms);
    if (r <= 0) return r;
    // Both readable gives 3. An error or hang-up also sets revents, so a closed peer counts as
    // readable and the next receive reports it.
    return (fds[0].revents ? 1 : 0) | (fds[1].revents ? 2 : 0);
}
// The stop signal: a datagram the mock sends to itself.
bool make_wake(int wake[2]) {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    // Binding to port 0 lets the system choose, getsockname learns the choice, and connecting the
    // socket to its own address lets wake_up send without naming a destination.
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return false;
    // One socket serves as both ends, so close_wake closes it once.
    wake[0] = wake[1] = static_cast<int>(s);
    return true;
}
void wake_up(int wake[2]) {
    ::send(static_cast<SOCKET>(wake[1]), "x", 1, 0);
}
void close_wake(int wake[2]) {
    sock_close(wake[0]);
}
void set_variable(const char* name, const char* value) {
    _putenv_s(name, value);
}
constexpr int kShutWrite = SD_SEND;
#else
void sockets_ready() {}
int sock_close(int fd) {
    return ::close(fd);
}
long sock_send(int fd, const char* data, std::size_t n) {
    // Without MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE and end the
    // whole test process.
    return ::send(fd, data, n, MSG_NOSIGNAL);
}
long sock_recv(int fd, char* data, std::size_t n) {
    return ::recv(fd, data, n, 0);
}
int sock_wait(int a, int b, int timeout_ms) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeout_ms);
    if (r <= 0) return r;
    return (fds[0].revents ? 1 : 0) | (fds[1].revents ? 2 : 0);
}
bool make_wake(int wake[2]) {
    return ::pipe(wake) == 0;
}
void wake_up(int wake[2]) {
    // Nobody reads this byte, so the pipe stays readable: handle sees it and returns, then serve
    // sees it again and stops.
    const char c = 'x';
    (void)!::write(wake[1], &c, 1);
}
void close_wake(int wake[2]) {
    ::close(wake[0]);
    ::close(wake[1]);
}
void set_variable(const char* name, const char* value) {
    ::setenv(name, value, 1);
}
constexpr int kShutWrite = SHUT_WR;
#endif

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
        default:
            return "Status";
    }
}

std::string lower(std::string s) {
    // The cast to unsigned char matters because tolower is undefined for negative char values,
    // such as bytes above 127 where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A send may take only part of the data, so the loop continues from what was accepted. It gives up
// quietly on an error, since a client leaving early is a case the tests provoke.
void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long n = sock_send(fd, data.data() + sent, data.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

MockReply not_found(const std::string& what) {
    return {404, error_body(404, "NOT_FOUND", what + " is not found for API version v1"),
            MockReply::Mode::Answer};
}

}  // namespace

// Each string becomes one text part of a single candidate. The extra brace level after
// "candidates" makes nlohmann build an array holding one object rather than the object itself.
std::string answer_body(const std::vector<std::string>& parts) {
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

std::string MockRequest::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (lower(n) == lower(name)) return v;
    return {};
}

MockGeminiServer::MockGeminiServer() : m_list(not_found("models")) {
    // A proxy set in the environment must not carry the tests' requests to 127.0.0.1 elsewhere.
    set_variable("no_proxy", "127.0.0.1,localhost");
    set_variable("NO_PROXY", "127.0.0.1,localhost");
    sockets_ready();
    m_listen = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    if (m_listen < 0 || !make_wake(m_wake)) throw std::runtime_error("mock: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0)
        throw std::runtime_error("mock: bind");
    // Reads back the port the system assigned for the 0 requested above; base_url depends on it.
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, from the body: the thread uses the sockets set up above and also the mutex and
    // scripts, which are declared after m_thread and so are constructed after it. Connections made
    // before its first accept wait in the listen queue.
    m_thread = std::thread([this] { serve(); });
}

// The order matters: signal, join, then close. Closing first would take the descriptors away from
// a thread that is still polling them.
MockGeminiServer::~MockGeminiServer() {
    wake_up(m_wake);
    m_thread.join();
    sock_close(m_listen);
    close_wake(m_wake);
}

std::string MockGeminiServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// May be called while the server runs. It replaces an earlier script for the same model and
// applies to requests matched from then on; a reply already copied by handle is unaffected.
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
    return m_requests;
}

// Counts all requests since construction, so waiting for a second one means passing 2. The
// predicate is tested before sleeping, so requests that are already in return at once; the bound
// is 30 seconds.
bool MockGeminiServer::wait_for_requests(std::size_t n) const {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return m_requests.size() >= n; });
}

// Returns a copy made under the lock, so handle can send it slowly without blocking the test. For
// "/v1/models/abc:generateContent?x=1" the query is cut, the 10 characters of "/v1/models" are
// skipped, and removing the slash and the 16-character suffix leaves "abc".
MockReply MockGeminiServer::reply_for(const MockRequest& r) const {
    std::lock_guard lock(m_mutex);
    const std::string path = r.target.substr(0, r.target.find('?'));
    const std::size_t v1 = path.find("/v1/models");
    if (v1 == std::string::npos) return {404, "Not Found", MockReply::Mode::Answer};
    const std::string rest = path.substr(v1 + 10);
    if (r.method == "GET" && rest.empty()) return m_list;
    const std::string suffix = ":generateContent";
    // The size test demands at least one character of model name between the slash and the suffix,
    // and keeps the subtraction in compare from wrapping.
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
        const int ready = sock_wait(m_listen, m_wake[0], -1);
        if (ready < 0) continue;
        // The stop signal is checked before the listening socket, so a connection still queued at
        // shutdown is not served.
        if (ready & 2) return;
        if (!(ready & 1)) continue;
        const int fd = static_cast<int>(::accept(m_listen, nullptr, nullptr));
        if (fd < 0) continue;
        handle(fd);
        sock_close(fd);
    }
}

void MockGeminiServer::handle(int fd) {
    // Reads until the headers and the announced body are in, or the client or the test goes.
    std::string data;
    std::size_t header_end = std::string::npos, need = 0;
    for (;;) {
        // The 4 is the blank line's "\r\n\r\n". With header_end 100 and a 20-byte body, reading
        // ends at 124 bytes; without a Content-Length, need stays 0 and the headers alone complete
        // the request.
        if (header_end != std::string::npos && data.size() >= header_end + 4 + need) break;
        // The 10 seconds apply to each wait, not to the whole request. On time-out, failure or
        // stop the connection is dropped unanswered and unrecorded.
        const int ready = sock_wait(fd, m_wake[0], 10000);
        if (ready <= 0 || (ready & 2)) return;
        char buf[65536];
        const long n = sock_recv(fd, buf, sizeof buf);
        if (n <= 0) return;
        data.append(buf, static_cast<std::size_t>(n));
        // Searches everything received so far, so a terminator split across two reads is still
        // found. The length is parsed only once, when the terminator first appears.
        if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = lower(data.substr(0, header_end));
            // The request line comes first, so every header follows a "\r\n"; 17 is the length of
            // the searched text, and stoul skips the space after the colon.
            if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
                need = std::stoul(head.substr(at + 17));
        }
    }
    MockRequest r;
    const std::string head = data.substr(0, header_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    // The target lies between the first and last space: "GET /v1/models HTTP/1.1" has them at 3
    // and 14, giving 10 characters.
    const std::size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
    r.method = request_line.substr(0, sp1);
    r.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    // line_end marks the "\r\n" before the header being read. The last header has none after it,
    // because head stops at the blank line, so next becomes npos and ends the loop.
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
    // Chosen before the request is recorded, so a test that wakes on the arrival and changes the
    // script cannot alter this answer.
    const MockReply reply = reply_for(r);
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(r);
    }
    // Wakes waiters before anything is sent, which lets a test act while its client is still
    // waiting for the answer.
    m_arrived.notify_all();

    const std::string status_line =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    // CloseEarly promises 100 bytes more than it sends: a 50-byte body is announced as 150, so the
    // client meets the end of the stream too soon.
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
            // The full length was announced, so a 101-byte body stops after 50 bytes with the
            // client expecting more.
            send_all(fd, headers + reply.body.substr(0, reply.body.size() / 2));
            // The rest never comes: wait for the client to give up (or the test to end).
            for (;;) {
                // Anything the client still sends is read and discarded; a receive of 0 or less
                // means it has gone. No other connection is accepted meanwhile.
                const int ready = sock_wait(fd, m_wake[0], -1);
                if (ready < 0) continue;
                if (ready & 2) return;
                char buf[4096];
                if (sock_recv(fd, buf, sizeof buf) <= 0) return;
            }
        }
    }
#if defined(_WIN32)
    ::shutdown(static_cast<SOCKET>(fd), kShutWrite);
#else
    ::shutdown(fd, kShutWrite);
#endif
}

}  // namespace orva::test
