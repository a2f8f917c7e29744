#pragma once
// Steps the world, tree and placement routines share: the modules' parts, the circular lists
// of links, the walk over a world's node tree, and the release of a sector's links.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/core/texture/texture_steps.h"
#include "title/engine/world/world_steps.h"
#include "title/engine/world/world_tree_names.h"

namespace guest::eng_steps {
inline GuestVa world_part() { return eng::kGlobals + load32(eng_world::kWorldPartOffset); }
inline GuestVa placement_part() { return eng::kGlobals + load32(eng_world::kPlacePartOffset); }

// The registration wrapper (id, callback) of callback B, with the registry in front.
inline void set_ext_callback_b(Routine& rt, GuestVa registry, GuestVa self) {
    frame_enter();
    leave_with(call_cdecl(rt, gva::EngRegistrySetExtCallbackB, self, {registry, arg32(0), arg32(1)}));
}

// An empty list head points at itself.
inline void list_make_empty(GuestVa head) {
    store32(head + 0, head);
    store32(head + 4, head);
}
// A node of the tree is a sector when its type word is negative.
inline bool is_sector(GuestVa node) { return static_cast<int32_t>(load32(node)) < 0; }

// The sectors below `root`, depth first, the side below each split before the side above, with
// a stack of `depth` pending subtrees: a subtree that would not fit is skipped, never written
// past the stack. `visit(sector)` returns false to stop the walk.
template <unsigned depth, typename Visit>
inline void walk_sectors(GuestVa root, Visit&& visit) {
    GuestVa pending[depth];
    unsigned top = 0;
    GuestVa node = root;
    for (;;) {
        if (!is_sector(node)) {
            if (top < depth) pending[top++] = load32(node + eng_world::kSplitAbove);
            node = load32(node + eng_world::kSplitBelow);
            continue;
        }
        if (!visit(node) || top == 0) return;
        node = pending[--top];
    }
}

// Every link record of the list at `head` handed to `release(record)`, the next link read first
// (the release unlinks the current one). The list's words point `offset` bytes into the records.
template <class Release>
inline void for_each_link(GuestVa head, uint32_t offset, Release&& release) {
    GuestVa link = load32(head);
    while (link != head) {
        const GuestVa next = load32(link);
        release(link - offset);
        link = next;
    }
}
// The same, each record handed to the routine at `release` by a call.
inline void release_links(Routine& rt, GuestVa head, GuestVa release, GuestVa self, uint32_t offset = 0) {
    for_each_link(head, offset, [&](GuestVa link) { call_cdecl(rt, release, self, {link}); });
}

// What the release of a sector does before its memory goes: its cache entry freed, the links of
// its two model lists and its light list released, its extension destructors run.
inline void release_sector(Routine& rt, GuestVa sector, GuestVa self) {
    using namespace eng_world;
    if (load32(sector + kSecCache) != 0) call_cdecl(rt, gva::EngResCacheFree, self, {load32(sector + kSecCache)});
    release_links(rt, sector + kSecModelsFlagged, gva::EngSectorLinkReleaseModel, self);
    release_links(rt, sector + kSecModels, gva::EngSectorLinkReleaseModel, self);
    release_links(rt, sector + kSecLights, gva::EngSectorLinkReleaseLight, self);
    call_cdecl(rt, gva::EngRegistryDestruct, self, {kSectorRegistry, sector});
}
}  // namespace guest::eng_steps
