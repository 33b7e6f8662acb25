#pragma once
// A small open-addressing hash map for the per-row grouping of the load
// computations (hundreds of thousands of look-ups of short keys): one flat
// array, linear probing, no allocation per entry. Keys are trivially
// copyable and compared with ==; the hash must spread its bits (mix()).
// Iteration order is not offered: callers keep their own order.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orva::reading {

// Mixes 64 bits into a well-spread hash (the finaliser of splitmix64).
inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

template <typename Key, typename Value, typename Hash>
class FlatMap {
public:
    explicit FlatMap(std::size_t expected = 16) { rehash(capacity_for(expected)); }

    // The value of `key`, inserted value-initialised when absent; `inserted`
    // tells which.
    Value& get(const Key& key, bool& inserted) {
        if ((m_size + 1) * 4 > m_slots.size() * 3) rehash(m_slots.size() * 2);
        std::size_t i = Hash{}(key)&m_mask;
        for (;;) {
            Slot& s = m_slots[i];
            if (!s.used) {
                s.used = true;
                s.key = key;
                s.value = Value{};
                ++m_size;
                inserted = true;
                return s.value;
            }
            if (s.key == key) {
                inserted = false;
                return s.value;
            }
            i = (i + 1) & m_mask;
        }
    }
    Value& operator[](const Key& key) {
        bool inserted = false;
        return get(key, inserted);
    }
    const Value* find(const Key& key) const {
        std::size_t i = Hash{}(key)&m_mask;
        for (;;) {
            const Slot& s = m_slots[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
            i = (i + 1) & m_mask;
        }
    }
    std::size_t size() const { return m_size; }

    // Calls f(key, value) for every entry, in no particular order.
    template <typename F>
    void for_each(F f) const {
        for (const auto& s : m_slots)
            if (s.used) f(s.key, s.value);
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    static std::size_t capacity_for(std::size_t n) {
        std::size_t c = 16;
        while (c * 3 < n * 4) c *= 2;
        return c;
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_size = 0;
        for (auto& s : old)
            if (s.used) {
                std::size_t i = Hash{}(s.key) & m_mask;
                while (m_slots[i].used) i = (i + 1) & m_mask;
                m_slots[i] = std::move(s);
                ++m_size;
            }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};

}  // namespace orva::reading
