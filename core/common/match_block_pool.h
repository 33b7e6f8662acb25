#pragma once
// PCRE2 match blocks reused across calls and threads.
//
// A pattern matched once per cell must not allocate a match block per cell, and a block kept
// per thread would need a thread-local object with a destructor, which is run unreliably when a
// worker thread ends on some systems (MinGW's runtime crashes there). The pool hands out blocks
// under a lock and frees them all when it is destroyed; it holds as many as threads ever matched
// at once.
#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace orva::common {

class MatchBlockPool {
public:
    explicit MatchBlockPool(std::uint32_t pairs) : m_pairs(pairs) {}
    ~MatchBlockPool() {
        for (pcre2_match_data* md : m_free) pcre2_match_data_free(md);
    }
    MatchBlockPool(const MatchBlockPool&) = delete;
    MatchBlockPool& operator=(const MatchBlockPool&) = delete;

    // A block for one match, given back when the lease ends. Throws std::bad_alloc.
    class Lease {
    public:
        explicit Lease(MatchBlockPool& pool) : m_pool(pool), m_md(pool.take()) {}
        ~Lease() { m_pool.give_back(m_md); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        pcre2_match_data* get() const { return m_md; }

    private:
        MatchBlockPool& m_pool;
        pcre2_match_data* m_md;
    };

private:
    pcre2_match_data* take() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                pcre2_match_data* md = m_free.back();
                m_free.pop_back();
                return md;
            }
        }
        pcre2_match_data* md = pcre2_match_data_create(m_pairs, nullptr);
        if (!md) throw std::bad_alloc();
        return md;
    }
    void give_back(pcre2_match_data* md) {
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_free.push_back(md);
        } catch (...) {
            pcre2_match_data_free(md);
        }
    }

    const std::uint32_t m_pairs;
    std::mutex m_mutex;
    std::vector<pcre2_match_data*> m_free;
};

}  // namespace orva::common
