#include "title/effects/effect_data_bounds.h"

#include <unordered_map>

namespace effects {
namespace {
struct Blocks {
    std::unordered_map<GuestVa, uint32_t> loaded;
    // The answer for the block asked about last (the programs of one group ask about one block
    // in a row): valid while cached, the block's byte count when recorded.
    GuestVa last = 0;
    uint32_t last_bytes = 0;
    bool cached = false, recorded = false;
};
Blocks& blocks() {
    static Blocks b;
    return b;
}
}  // namespace

void data_block_loaded(GuestVa block, uint32_t bytes) {
    blocks().loaded[block] = bytes;
    blocks().cached = false;
}

void data_block_freed(GuestVa block) {
    blocks().loaded.erase(block);
    blocks().cached = false;
}

uint32_t data_block_bytes(GuestVa block) {
    const auto it = blocks().loaded.find(block);
    return it == blocks().loaded.end() ? 0 : it->second;
}

bool data_block_holds(GuestVa block, GuestVa va, uint64_t n) {
    Blocks& b = blocks();
    if (!b.cached || b.last != block) {
        const auto it = b.loaded.find(block);
        b.last = block;
        b.cached = true;
        b.recorded = it != b.loaded.end();
        b.last_bytes = b.recorded ? it->second : 0;
    }
    if (!b.recorded) return true;
    return va >= block && va - block <= b.last_bytes && n <= b.last_bytes - (va - block);
}
}  // namespace effects
