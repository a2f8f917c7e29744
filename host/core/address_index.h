#pragma once
// A hash table from guest addresses (never 0) to values, in one flat array with linear probing:
// a lookup is one probe into memory in the common case, where a node-based map costs several.
// Removal shifts the following entries back, so no tombstones build up.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class V>
class AddressIndex {
public:
    void clear() {
        slots_.assign(kInitialSlots, Slot{});
        count_ = 0;
    }

    V* find(uint32_t key) {
        if (slots_.empty()) return nullptr;
        for (size_t i = home(key);; i = next(i)) {
            Slot& s = slots_[i];
            if (s.key == key) return &s.value;
            if (s.key == 0) return nullptr;
        }
    }

    void insert(uint32_t key, V value) {
        if (slots_.empty()) clear();
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(key, std::move(value));
        count_++;
    }

    void erase(uint32_t key) {
        if (slots_.empty()) return;
        size_t i = home(key);
        while (slots_[i].key != key) {
            if (slots_[i].key == 0) return;
            i = next(i);
        }
        // Entries after the hole that may not stay past it move into it.
        for (size_t j = next(i);; j = next(j)) {
            if (slots_[j].key == 0) break;
            const size_t h = home(slots_[j].key);
            if ((j > i && (h <= i || h > j)) || (j < i && h <= i && h > j)) {
                slots_[i] = std::move(slots_[j]);
                i = j;
            }
        }
        slots_[i] = Slot{};
        count_--;
    }

private:
    static constexpr size_t kInitialSlots = 1024;
    struct Slot {
        uint32_t key = 0;
        V value{};
    };

    size_t home(uint32_t key) const {
        return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void place(uint32_t key, V value) {
        size_t i = home(key);
        while (slots_[i].key != 0 && slots_[i].key != key) i = next(i);
        slots_[i] = Slot{key, std::move(value)};
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (Slot& s : old)
            if (s.key) place(s.key, std::move(s.value));
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};
