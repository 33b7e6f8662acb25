/*
 * Runs one blocking HTTP request over libcurl and turns its end into either a status with a body
 * or a failure kind, with an Italian detail for network failures. http_exchange sets up an easy
 * handle, MultiRun drives it in slices of up to 50 ms so that a cancel is noticed, and write_body
 * collects the answer up to a size cap. Sink links that callback to the outcome: the body grows in
 * place, and a flag later tells an oversized answer from other failures. A failed exchange leaves
 * body empty and status 0, so the caller never sees half an answer.
 */
#include "core/ai/http_exchange.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace orva::ai {
namespace {

// The once_flag makes simultaneous first callers wait until the global set-up has finished, so no
// handle is created before it.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// body points into the HttpOutcome being filled. too_large is needed because libcurl reports a
// refused block only as a write error, which does not say why it was refused.
struct Sink {
    std::string* body;
    std::size_t limit;
    bool too_large = false;
};

// May be called many times for one answer, so the cap is tested against the bytes already held
// plus the new block, before anything is appended. An answer of exactly limit bytes still passes.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->body->size() + n > sink->limit) {
        sink->too_large = true;
        return 0;  // libcurl stops with CURLE_WRITE_ERROR
    }
    sink->body->append(data, n);
    return n;
}

std::string network_detail(CURLcode code, const char* errbuf) {
    std::string what;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            what = "indirizzo del servizio non trovato";
            break;
        case CURLE_COULDNT_CONNECT:
            what = "connessione al servizio non riuscita";
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            what = "la connessione si è interrotta prima della fine della risposta";
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            what = "connessione sicura (TLS) non riuscita";
            break;
        default:
            what = "richiesta non riuscita";
            break;
    }
    // libcurl can fail without writing to the error buffer. The generic text for the code then
    // stands in, which is why the buffer must start zeroed.
    const std::string extra = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(code));
    return what + " (" + extra + ")";
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The easy handle inside a multi handle for the length of one exchange, so that the exchange can
// be waited on in short slices and dropped between two of them.
class MultiRun {
public:
    // A handle that cannot be added leaves m_multi null, the one sign of failure that ready() and
    // the destructor look at.
    explicit MultiRun(CURL* easy) : m_multi(curl_multi_init()), m_easy(easy) {
        if (m_multi && curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
            curl_multi_cleanup(m_multi);
            m_multi = nullptr;
        }
    }
    ~MultiRun() {
        if (!m_multi) return;
        // The easy handle is detached before the multi handle goes, and stays usable: its owner
        // still reads the status and timings from it afterwards.
        curl_multi_remove_handle(m_multi, m_easy);
        curl_multi_cleanup(m_multi);
    }
    MultiRun(const MultiRun&) = delete;
    MultiRun& operator=(const MultiRun&) = delete;

    bool ready() const { return m_multi != nullptr; }

    enum class End { Done, Cancelled, Failed };
    // Drives the transfer until it ends or `cancel` is raised; `code` is the transfer's result when
    // it is Done.
    End run(const std::atomic<bool>* cancel, CURLcode& code) {
        constexpr int kSliceMs = 50;  // how late a cancel is noticed at most
        for (;;) {
            int running = 0;
            // Moves the transfer on as far as it can go without blocking; the waiting is done in
            // curl_multi_poll. A running count of 0 means the transfer has ended, well or badly.
            if (curl_multi_perform(m_multi, &running) != CURLM_OK) return End::Failed;
            if (running == 0) break;
            if (cancel && cancel->load()) return End::Cancelled;
            if (curl_multi_poll(m_multi, nullptr, 0, kSliceMs, nullptr) != CURLM_OK) return End::Failed;
            // Checked again after the wait, so a cancel raised during the slice does not start
            // another round of work.
            if (cancel && cancel->load()) return End::Cancelled;
        }
        int left = 0;
        // The multi interface gives a transfer's own result only through this message queue. A DNS
        // error, for example, is Done with a failing code, while Failed means that the multi
        // handle itself did not work.
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy) {
                code = msg->data.result;
                return End::Done;
            }
        return End::Failed;
    }

private:
    CURLM* m_multi;
    CURL* m_easy;
};

}  // namespace

bool http_client_available() {
    init_curl_once();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !info->protocols) return false;
    bool http = false, https = false;
    for (const char* const* p = info->protocols; *p; ++p) {
        if (std::strcmp(*p, "http") == 0) http = true;
        if (std::strcmp(*p, "https") == 0) https = true;
    }
    return http && https;
}

HttpOutcome http_exchange(const HttpRequest& request, const HttpLimits& limits,
                          const std::atomic<bool>* cancel) {
    init_curl_once();
    HttpOutcome out;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        out.failure = HttpFailure::Network;
        out.detail = "libreria di rete non inizializzata";
        return out;
    }
    curl_slist* list = nullptr;
    bool listed = true;
    for (const auto& h : request.headers) {
        // On failure curl_slist_append returns null and leaves the old list intact, so the result
        // is held apart: assigning it straight to list would lose the headers added so far.
        curl_slist* next = curl_slist_append(list, h.c_str());
        if (!next)
            listed = false;
        else
            list = next;
    }
    // libcurl would otherwise add "Expect: 100-continue" to a long body and wait for the server.
    if (request.method == "POST") {
        curl_slist* next = curl_slist_append(list, "Expect:");
        if (!next)
            listed = false;
        else
            list = next;
    }
    // Takes ownership before the check below, so a partly built list is freed on that return too.
    // libcurl keeps only the pointer, so the list has to last through the transfer.
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    if (!listed) {
        out.failure = HttpFailure::Network;
        out.detail = "memoria insufficiente";
        return out;
    }

    char errbuf[CURL_ERROR_SIZE] = {0};
    Sink sink{&out.body, limits.max_answer_bytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A 3xx answer therefore comes back to the caller as it is, with its own status.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: safe on a worker thread
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    // libcurl reads 0 as its default connect time-out here and as no limit at all for the total
    // below, so a caller whose time is spent must not pass 0.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The body is not copied, so request must stay unchanged until the exchange ends. The
        // explicit size lets it hold zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    // A cancel raised before the start returns here without opening a connection.
    if (cancel && cancel->load()) {
        out.failure = HttpFailure::Cancelled;
        return out;
    }
    CURLcode code = CURLE_OK;
    {
        MultiRun run(c);
        const MultiRun::End end = run.ready() ? run.run(cancel, code) : MultiRun::End::Failed;
        if (end != MultiRun::End::Done) {
            out.failure = end == MultiRun::End::Cancelled ? HttpFailure::Cancelled : HttpFailure::Network;
            if (end == MultiRun::End::Failed) out.detail = "libreria di rete non utilizzabile";
            out.body.clear();
            return out;
        }
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    // Any complete HTTP answer ends here, a 404 or 500 included; judging the status is left to the
    // caller.
    if (code == CURLE_OK) return out;

    if (code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected_after = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected_after);
        // A connect time of 0 means no connection was made. With limits of 15 s and 120 s that is
        // a ConnectTimeout; if the total is cut to 10 s, the total runs out first and the result
        // is Timeout.
        out.failure = connected_after == 0 && limits.connect_timeout < limits.total_timeout
                          ? HttpFailure::ConnectTimeout
                          : HttpFailure::Timeout;
    } else {
        out.failure = HttpFailure::Network;
        // The flag is tested first, since the code alone would give only a general write error.
        // The default cap of 64 << 20 bytes shows as 64 MB.
        out.detail = sink.too_large ? "risposta troppo grande (oltre " +
                                          std::to_string(limits.max_answer_bytes >> 20) + " MB)"
                                    : network_detail(code, errbuf);
    }
    // The status line may have arrived before the failure, so a 200 whose body broke off must not
    // pass for an answer.
    out.status = 0;
    out.body.clear();
    return out;
}

}  // namespace orva::ai
