/*
 * Blocks are carved off a bump pointer that only moves up, and each recorded block has a row; rows
 * with a size stay in address order. alloc tries the freed rows through reuse_freed before it
 * moves the pointer, and free finds a row with find_block, marks it and merges it with freed
 * neighbours. A merge empties a row in place instead of erasing it, and insert_row later fills
 * such rows when a freed block is split.
 */
#pragma once
// The guest heap's block table as a plain scan over its rows: the reference the indexed heap
// must match call for call (the same addresses, the same rows, emptied ones included), and the
// "before" of the heap benchmark. Guest memory is not touched.
#include <cstdint>
#include <vector>

#include "host/core/guest_heap.h"

class HeapScanReference {
public:
    HeapScanReference(GuestVa start, GuestVa end, bool reclaim, uint32_t max_rows = kHeapMaxRows)
        : max_rows_(max_rows), end_(end), bump_(start), reclaim_(reclaim) {}

    GuestVa alloc(uint32_t size, uint32_t alignment) {
        const uint64_t align = alignment < 4 ? 4 : alignment;
        uint64_t n = size < 16 ? 16 : size;
        if (reclaim_) n = (n + 15) / 16 * 16;
        if (GuestVa va = reuse_freed(n, align)) return va;
        const uint64_t pos = (bump_ + align - 1) / align * align;
        if (pos + n > end_) return 0;
        bump_ = pos + n;
        // With the table full the block is still handed out, but without a row, so a later free of
        // it finds nothing and does nothing.
        if (rows_.size() < max_rows_) rows_.push_back({static_cast<GuestVa>(pos), static_cast<uint32_t>(n), 0, 0});
        return static_cast<GuestVa>(pos);
    }

    void free(GuestVa va) {
        if (va == 0) return;
        const int found = find_block(va);
        if (found < 0 || rows_[found].va != va || rows_[found].freed) return;
        size_t i = static_cast<size_t>(found);
        rows_[i].freed = 1;
        rows_[i].physical_taken = 0;
        // Only with reclaim does the search step over emptied rows; otherwise an emptied neighbour
        // is returned and its zero size stops the merge.
        auto neighbour = [&](size_t from, int step) -> int64_t {
            int64_t j = static_cast<int64_t>(from) + step;
            if (reclaim_)
                while (j >= 0 && j < static_cast<int64_t>(rows_.size()) && rows_[static_cast<size_t>(j)].size == 0)
                    j += step;
            return j >= 0 && j < static_cast<int64_t>(rows_.size()) ? j : -1;
        };
        const int64_t next = neighbour(i, +1);
        if (next >= 0) {
            GuestHeapBlock& n = rows_[static_cast<size_t>(next)];
            if (n.freed && n.size && uint64_t{n.va} == uint64_t{rows_[i].va} + rows_[i].size) {
                rows_[i].size += n.size;
                n = GuestHeapBlock{0, 0, 1, 0};
            }
        }
        // Done after the merge with the next row, so a freed previous block takes both: 0x20-byte
        // blocks at 0x100, 0x120 and 0x140, the middle one freed last, leave one row of 0x60 at
        // 0x100.
        const int64_t prev = neighbour(i, -1);
        if (prev >= 0) {
            GuestHeapBlock& p = rows_[static_cast<size_t>(prev)];
            if (p.freed && p.size && uint64_t{p.va} + p.size == rows_[i].va) {
                p.size += rows_[i].size;
                rows_[i] = GuestHeapBlock{0, 0, 1, 0};
            }
        }
    }

    // Index of the row whose block holds va, or -1.
    int find_block(GuestVa va) const {
        int best = -1;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].size && rows_[i].va <= va) best = static_cast<int>(i);
        if (best < 0) return -1;
        const GuestHeapBlock& r = rows_[static_cast<size_t>(best)];
        return uint64_t{va} < uint64_t{r.va} + r.size ? best : -1;
    }

    const std::vector<GuestHeapBlock>& rows() const { return rows_; }

private:
    int insert_row(size_t pos, GuestHeapBlock row) {
        if (pos < rows_.size() && rows_[pos].size == 0) {
            rows_[pos] = row;
            return static_cast<int>(pos);
        }
        if (pos > 0 && pos - 1 < rows_.size() && rows_[pos - 1].size == 0) {
            rows_[pos - 1] = row;
            return static_cast<int>(pos - 1);
        }
        if (rows_.size() >= max_rows_) return -1;
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), row);
        return static_cast<int>(pos);
    }

    GuestVa reuse_freed(uint64_t n, uint64_t alignment) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            const GuestHeapBlock r = rows_[i];
            if (!r.freed || r.size == 0 || r.size < n) continue;
            // Without reclaim a row is reused whole, however much larger it is than the request.
            if (!reclaim_) {
                if (r.va % alignment != 0) continue;
                rows_[i].freed = 0;
                return r.va;
            }
            const uint64_t pos = (uint64_t{r.va} + alignment - 1) / alignment * alignment;
            const uint64_t end = uint64_t{r.va} + r.size;
            if (pos + n > end) continue;
            size_t row = i;
            if (pos > r.va) {
                const int placed = insert_row(i, GuestHeapBlock{r.va, static_cast<uint32_t>(pos - r.va), 1, 0});
                if (placed < 0) continue;
                // Row i has a size, so a result of i means a row was inserted there and the block
                // moved to i + 1.
                if (placed == static_cast<int>(i)) row = i + 1;
            }
            // For a row at 0x1010 of 0x200 bytes, n 0x20 and alignment 0x100, pos is 0x1100, and
            // the lead and the tail are 0xF0 bytes each. A tail that gets no row stays part of the
            // block.
            const uint64_t tail = end - pos - n;
            uint64_t size = n;
            if (tail > 0 &&
                insert_row(row + 1, GuestHeapBlock{static_cast<GuestVa>(pos + n), static_cast<uint32_t>(tail), 1, 0}) < 0)
                size += tail;
            rows_[row] = GuestHeapBlock{static_cast<GuestVa>(pos), static_cast<uint32_t>(size), 0, 0};
            return static_cast<GuestVa>(pos);
        }
        return 0;
    }

    std::vector<GuestHeapBlock> rows_;
    uint32_t max_rows_;
    uint64_t end_, bump_;
    bool reclaim_;
};
