#pragma once
// The assistant's worker: one request to the AI service at a time, on a thread of its own, so the
// reader window stays responsive. The thread only reads the settings, key and prompt it was
// started with and calls the service; it hands its outcome to a callback (which posts it to the
// GUI thread) and never touches a widget.
//
// Destroying it asks a running request to start no further call and waits for it: at most the
// call under way, which its connect and whole-request time-outs bound.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "ai/gemini_client.h"

namespace orva::smpc {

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

private:
    std::thread m_thread;
    std::atomic<bool> m_abandon{false};
};

}  // namespace orva::smpc
