#include "app/smpc/ai_request_thread.h"

namespace orva::gui::smpc {

AiRequestThread::~AiRequestThread() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

void AiRequestThread::start(ai::GeminiSettings settings, std::string key, std::string prompt,
                            std::function<void(ai::GeminiOutcome)> done) {
    // The previous thread has handed over its outcome and is ending.
    if (m_thread.joinable()) m_thread.join();
    m_cancel = false;  // a cancel of the previous request does not reach this one
    m_thread = std::thread([this, settings = std::move(settings), key = std::move(key),
                            prompt = std::move(prompt), done = std::move(done)] {
        ai::GeminiOutcome outcome;
        try {
            outcome = ai::run_gemini_request(settings, key, prompt, &m_cancel);
        } catch (const std::exception& e) {
            // Out of memory and the like: still a failed request the user sees.
            outcome.err_msg = std::string("Errore interno: ") + e.what();
            outcome.trace = "run_gemini_request: eccezione " + std::string(e.what());
        }
        done(std::move(outcome));
    });
}

}  // namespace orva::gui::smpc
