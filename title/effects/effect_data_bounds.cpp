#include "title/effects/effect_data_bounds.h"

#include <unordered_map>

namespace effects {
namespace {
std::unordered_map<GuestVa, uint32_t>& blocks() {
    static std::unordered_map<GuestVa, uint32_t> loaded;
    return loaded;
}
}  // namespace

void data_block_loaded(GuestVa block, uint32_t bytes) { blocks()[block] = bytes; }

void data_block_freed(GuestVa block) { blocks().erase(block); }

uint32_t data_block_bytes(GuestVa block) {
    const auto it = blocks().find(block);
    return it == blocks().end() ? 0 : it->second;
}

bool data_block_holds(GuestVa block, GuestVa va, uint64_t n) {
    const auto it = blocks().find(block);
    if (it == blocks().end()) return true;
    return va >= block && va - block <= it->second && n <= it->second - (va - block);
}
}  // namespace effects
