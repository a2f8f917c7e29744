/*
 * Free blocks sit in a treap whose nodes live in one vector and link by index, so a reallocation
 * breaks no link. Insert and erase cut the tree by address with split and rejoin the pieces with
 * merge, and both refresh max_size on the way back up. The search trusts that value to skip
 * subtrees. Nothing here locks.
 */
#include "host/core/free_block_index.h"

#include <cstddef>

void FreeBlockIndex::clear() {
    nodes_.clear();
    spare_.clear();
    root_ = -1;
    count_ = 0;
}

// A xorshift step draws the priority that keeps the tree balanced on average; clear() does not
// rewind the seed. Spare slots are used before the vector grows.
int32_t FreeBlockIndex::make(uint32_t va, uint32_t size) {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    const Node n{va, size, size, seed_, -1, -1};
    if (!spare_.empty()) {
        const int32_t i = spare_.back();
        spare_.pop_back();
        at(i) = n;
        return i;
    }
    nodes_.push_back(n);
    return static_cast<int32_t>(nodes_.size() - 1);
}

void FreeBlockIndex::update(int32_t t) {
    Node& n = at(t);
    uint32_t m = n.size;
    if (n.left >= 0 && at(n.left).max_size > m) m = at(n.left).max_size;
    if (n.right >= 0 && at(n.right).max_size > m) m = at(n.right).max_size;
    n.max_size = m;
}

void FreeBlockIndex::split(int32_t t, uint64_t key, int32_t* below, int32_t* rest) {
    if (t < 0) {
        *below = *rest = -1;
        return;
    }
    Node& n = at(t);
    if (n.va < key) {
        // The recursion writes straight into the child link. Split adds no node, so nodes_ cannot
        // move under that pointer.
        split(n.right, key, &at(t).right, rest);
        *below = t;
    } else {
        split(n.left, key, below, &at(t).left);
        *rest = t;
    }
    update(t);
}

int32_t FreeBlockIndex::merge(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (at(a).priority > at(b).priority) {
        const int32_t r = merge(at(a).right, b);
        at(a).right = r;
        update(a);
        return a;
    }
    const int32_t l = merge(a, at(b).left);
    at(b).left = l;
    update(b);
    return b;
}

void FreeBlockIndex::insert(uint32_t va, uint32_t size) {
    int32_t below, rest;
    split(root_, va, &below, &rest);
    root_ = merge(merge(below, make(va, size)), rest);
    count_++;
}

void FreeBlockIndex::erase(uint32_t va) {
    int32_t below, rest, match, above;
    split(root_, va, &below, &rest);
    // The 64-bit key keeps va + 1 from wrapping at 0xFFFFFFFF, so match is the one node at va, or
    // -1.
    split(rest, uint64_t{va} + 1, &match, &above);
    if (match >= 0) {
        spare_.push_back(match);
        count_--;
    }
    root_ = merge(below, above);
}

void FreeBlockIndex::assign(int32_t t, uint32_t va, uint32_t new_va, uint32_t size) {
    if (t < 0) return;
    Node& n = at(t);
    if (va < n.va) {
        assign(n.left, va, new_va, size);
    } else if (va > n.va) {
        assign(n.right, va, new_va, size);
    } else {
        n.va = new_va;
        n.size = size;
    }
    // Runs for each ancestor on the path too, since the new size may raise or lower their maximum.
    update(t);
}

void FreeBlockIndex::assign(uint32_t va, uint32_t new_va, uint32_t size) { assign(root_, va, new_va, size); }

int32_t FreeBlockIndex::find(int32_t t, uint32_t n, uint64_t from) const {
    while (t >= 0) {
        const Node& node = at(t);
        if (node.max_size < n) return -1;
        if (node.va < from) {
            t = node.right;
            continue;
        }
        // The left subtree holds lower addresses: a fit there comes first.
        const int32_t left = find(node.left, n, from);
        // The left side can hold a big enough block that lies below from, so a miss there is
        // normal and the search goes on.
        if (left >= 0) return left;
        if (node.size >= n) return t;
        t = node.right;
    }
    return -1;
}

bool FreeBlockIndex::first_fit(uint32_t n, uint64_t from, uint32_t* va, uint32_t* size) const {
    const int32_t t = find(root_, n, from);
    if (t < 0) return false;
    *va = at(t).va;
    *size = at(t).size;
    return true;
}
