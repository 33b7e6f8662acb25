#pragma once
// The assistant's worker: one request to the AI service at a time, on a thread of its own, so the
// reader window stays responsive. The thread only reads the settings, key and prompt it was
// started with and calls the service; it hands its outcome to a callback (which posts it to the
// GUI thread) and never touches a widget.
//
// cancel() (the tab's "Annulla") drops the call under way at once and starts no further one; the
// outcome, marked cancelled, still arrives through the callback. Destroying it cancels the same
// way and waits for the thread, which then ends within moments.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/ai/gemini_client.h"

namespace orva::gui::smpc {

class AiRequestThread {
public:
    AiRequestThread() = default;
    ~AiRequestThread();
    AiRequestThread(const AiRequestThread&) = delete;
    AiRequestThread& operator=(const AiRequestThread&) = delete;

    // Starts a request; `done` runs on the worker thread with its outcome, as the thread's last act.
    // Call it only once the previous request has delivered its outcome.
    void start(ai::GeminiSettings settings, std::string key, std::string prompt,
               std::function<void(ai::GeminiOutcome)> done);
    // Ends the running request as soon as it can (nothing when none runs). Any thread.
    void cancel() { m_cancel = true; }

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
};

}  // namespace orva::gui::smpc
