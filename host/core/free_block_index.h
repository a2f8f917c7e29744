#pragma once
// The free blocks of the guest heap by address, each with its size, answering "the lowest
// free block at or above an address that holds at least n bytes" in logarithmic time: a treap
// ordered by address whose nodes also keep the largest size below them, so whole subtrees of
// smaller blocks are passed over. This is the first-fit search of a heap whose table holds
// tens of thousands of rows.
#include <cstddef>
#include <cstdint>
#include <vector>

class FreeBlockIndex {
public:
    void clear();
    void insert(uint32_t va, uint32_t size);  // va must not be in the index
    void erase(uint32_t va);                  // nothing when va is not in the index
    // Moves the block at va to new_va with a new size, in place: no other block of the index
    // may lie between the two addresses (a carved block's tail, a merge into the next block).
    void assign(uint32_t va, uint32_t new_va, uint32_t size);
    // The lowest va >= from whose size is at least n; false when there is none.
    bool first_fit(uint32_t n, uint64_t from, uint32_t* va, uint32_t* size) const;
    uint32_t count() const { return count_; }

private:
    struct Node {
        uint32_t va, size, max_size, priority;
        int32_t left, right;
    };
    Node& at(int32_t i) { return nodes_[static_cast<std::size_t>(i)]; }
    const Node& at(int32_t i) const { return nodes_[static_cast<std::size_t>(i)]; }
    int32_t make(uint32_t va, uint32_t size);
    void update(int32_t t);
    // Splits t into the nodes below key and the nodes at or above it.
    void split(int32_t t, uint64_t key, int32_t* below, int32_t* rest);
    int32_t merge(int32_t a, int32_t b);
    int32_t find(int32_t t, uint32_t n, uint64_t from) const;
    void assign(int32_t t, uint32_t va, uint32_t new_va, uint32_t size);

    std::vector<Node> nodes_;
    std::vector<int32_t> spare_;  // nodes free for reuse
    int32_t root_ = -1;
    uint32_t count_ = 0;
    uint32_t seed_ = 0x9E3779B9u;  // fixed: the same calls build the same tree
};
