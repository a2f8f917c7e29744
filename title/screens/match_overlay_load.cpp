// The in-match overlay's tables: its item, style and key tables made the current screen's, the
// two shared textures of its dictionary with the radar's 24 dot quads, and the item indexes its
// panels read, resolved once from the overlay's key tables. Each call pushes the calling
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

// Routines of the flow beside this family: named here rather than by including its headers.
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(PackOpenSlot, 0x073F00)
GUEST_EXTERN(PackLoadEntry, 0x074201)
GUEST_EXTERN(PackCloseSlot, 0x07468A)

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kOverlayStyles = 0x2874E0, kOverlayItems = 0x287FE0, kOverlayTextPairs = 0x2880F8,
                  kOverlayKeyPairs = 0x2880FC;
constexpr uint32_t kOverlaySlot = 3;
constexpr GuestVa kTextureNameA = 0x28C710, kTextureNameB = 0x28C71C, kSlot3TextureA = 0x34E0FC,
                  kSlot3TextureB = 0x34B514;
// The radar's dot quads: 24 quads of four 28-byte vertices.
constexpr GuestVa kPanelQuads = 0x34D5F0;
constexpr uint32_t kPanelQuadCount = 24, kPanelQuadBytes = 4 * kVertexBytes, kVertexW = 12;
constexpr uint32_t kOne = 0x3F800000, kW = 0x3B5A740E;  // 1.0, 1/300
constexpr uint32_t kBlackQuad = 22, kWhiteQuad = 23, kOpaqueBlack = 0xFF000000;

// The key tables the item indexes come from.
constexpr GuestVa kPauseKeys = 0x2883A4, kPanelKeys = 0x288DB8, kTallyKeys = 0x289230;
struct PairKeys {
    GuestVa first;  // the item index of the list's first entry
    uint32_t count;
    uint16_t keys[7];
    GuestVa table;
};
constexpr PairKeys kPairLists[] = {
    {0x28B324, 4, {1004, 1008, 1009, 1010}, kPauseKeys},
    {0x28B338, 4, {1004, 1008, 1009, 1010}, kPauseKeys},
    {0x28B34C, 4, {1004, 1005, 1006, 1010}, kPauseKeys},
    {0x28B35C, 7, {1004, 1005, 1006, 1007, 1008, 1009, 1010}, kPauseKeys},
    {0x28B37C, 2, {998, 999}, kTallyKeys},
    {0x28B388, 1, {999}, kTallyKeys},
};
// The panels' item-index globals of keys 1000 .. 1027.
constexpr GuestVa kPanelItemGlobals[28] = {
    0x34D5E8, 0x34D5E0, 0x34B4F8, 0x34E0F4, 0x34B5BC, 0x34B524, 0x34D5E4, 0x34B5B8, 0x34E110, 0x34B5C8,
    0x34B5D8, 0x34B4F4, 0x34B5D0, 0x34B52C, 0x34B528, 0x34E0F0, 0x34B508, 0x34B5E0, 0x34B520, 0x34E0F8,
    0x34E114, 0x34B4E4, 0x34B4E0, 0x34B530, 0x34E104, 0x34E100, 0x34B4F0, 0x34B534};
constexpr uint32_t kFirstPanelKey = 1000;
// The attempt tally's ten entries: side 0's attempt r at entry 2r, side 1's at 2r + 1.
constexpr GuestVa kTally = 0x28C518;
constexpr uint32_t kTallyEntryBytes = 8, kAttempts = 5;
constexpr uint32_t kTallyKeyBases[2][3] = {{500, 600, 700}, {550, 650, 750}};

// The load: the overlay's dictionary and the teams' pack, the layout, the emblems' slot and
// name, the words it clears and sets.
constexpr GuestVa kDictionaryName = 0x28C6DC, kPackName = 0x28C6F4, kLayout = 0x28C270, kEmblemFormat = 0x28C708,
                  kNoTeamName = 0x34E130, kEndTextPairs = 0x28C49C;
constexpr GuestVa kControlledPlayers = 0x34B518, kWord4EC = 0x34B4EC, kSideNameId0 = 0x34B4FC, kSideNameId1 = 0x34B5D4,
                  kSlotFlags = 0x34B50C;
constexpr uint32_t kDictionaryKind = 2, kEmblemSlot = 8, kMemoryStreamKind = 3, kEmblemNameBytes = 32;
constexpr uint32_t kTextureReferences = 80, kOverlayLoaded = 2;
constexpr uint32_t kHiddenFirst = 4, kHiddenLast = 7;
constexpr uint32_t kFull = 0x437F0000, kHalf = 0x43000000;  // 255.0, 128.0: the colour's components as floats

uint32_t item_index(Routine& rt, uint32_t key, GuestVa table, GuestVa self) {
    return call_cdecl(rt, gva::FindScreenItem, self, {key, table});
}
}  // namespace
}  // namespace guest

// (): the overlay's tables as the current screen's.
GUEST_FUNCTION(SetMatchScreenTables, 0x0C41D2) {
    using namespace guest;
    store32(kCurrentStyles, kOverlayStyles);
    store32(kCurrentItems, kOverlayItems);
    store32(kCurrentTextPairs, kOverlayTextPairs);
    store32(kCurrentKeyPairs, kOverlayKeyPairs);
    ret();
}

// (): the two shared textures from slot 3, and the radar's dot quads textured corner to corner
// at w 1/300, the last two black and white.
GUEST_FUNCTION(BindMatchOverlayTextures, 0x0C41FF) {
    using namespace guest;
    constexpr GuestVa self = gva::BindMatchOverlayTextures;
    frame_enter(4);
    const GuestVa j = cpu.ebp - 4;
    store32(kSlot3TextureA, call_cdecl(*this, gva::SlotObjectFindChild, self, {kOverlaySlot, kTextureNameA}));
    store32(kSlot3TextureB, call_cdecl(*this, gva::SlotObjectFindChild, self, {kOverlaySlot, kTextureNameB}));
    constexpr uint32_t kU[4] = {0, kOne, 0, kOne}, kV[4] = {0, 0, kOne, kOne};
    for (store32(j, 0); load32(j) < kPanelQuadCount; store32(j, load32(j) + 1)) {
        const GuestVa q = kPanelQuads + kPanelQuadBytes * load32(j);
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa v = q + kVertexBytes * k;
            store32(v + kVertexU, kU[k]);
            store32(v + kVertexV, kV[k]);
            store32(v + kVertexW, kW);
            if (load32(j) == kBlackQuad) store32(v + kVertexColour, kOpaqueBlack);
            if (load32(j) == kWhiteQuad) store32(v + kVertexColour, kOpaqueWhite);
        }
    }
    frame_leave();
    ret();
}

// (): the item indexes of the pause and tally text pairs, of the panels' globals and of the
// attempt tally, each found by its key (-1 for a key its table lacks).
GUEST_FUNCTION(BindMatchOverlayItems, 0x0C3A69) {
    using namespace guest;
    constexpr GuestVa self = gva::BindMatchOverlayItems;
    for (const PairKeys& list : kPairLists)
        for (uint32_t n = 0; n < list.count; ++n)
            store16(list.first + 4 * n, static_cast<uint16_t>(item_index(*this, list.keys[n], list.table, self)));
    for (uint32_t k = 0; k < 28; ++k)
        store32(kPanelItemGlobals[k], item_index(*this, kFirstPanelKey + k, kPanelKeys, self));
    for (uint32_t r = 0; r < kAttempts; ++r)
        for (uint32_t side = 0; side < 2; ++side) {
            const GuestVa e = kTally + kTallyEntryBytes * (2 * r + side);
            for (uint32_t f = 0; f < 3; ++f)
                store16(e + 2 * f, static_cast<uint16_t>(item_index(*this, kTallyKeyBases[side][f] + r, kTallyKeys, self)));
        }
    ret();
}

// (): everything the in-match overlay draws from: the quads filled from the layout with the two
// team emblems taken from the teams' pack entries (their textures moved into the overlay's
// dictionary), the style textures, the side name words, and once per load of the dictionary the
// shared textures and item indexes.
//
// A layout entry whose quad is not added still takes its quad (left without texture), so every
// later entry keeps its own; the emblem's name is formatted within its 32-byte field.
GUEST_FUNCTION(LoadMatchScreenGraphics, 0x0C378F) {
    using namespace guest;
    constexpr GuestVa self = gva::LoadMatchScreenGraphics;
    frame_enter(40);
    const GuestVa dict = cpu.ebp - 4, pack = cpu.ebp - 8, j = cpu.ebp - 12, team = cpu.ebp - 16, data = cpu.ebp - 20,
                  size = cpu.ebp - 24, block = cpu.ebp - 32, name = cpu.ebp - 36, tex = cpu.ebp - 40;
    const auto add_quad = [&](GuestVa entry, uint32_t slot) {
        if (call_cdecl(*this, gva::AddScreenQuad, self, {entry, slot}) != 0) return;
        const int32_t n = load_s32(kQuadFill);
        if (n < 0 || n >= static_cast<int32_t>(kQuadCount)) return;
        store32(kQuadFill, n + 1 == static_cast<int32_t>(kQuadCount) ? 0 : static_cast<uint32_t>(n + 1));
    };
    call(gva::ResetScreenQuads, self);
    store32(kControlledPlayers, 0);
    store32(kControlledPlayers + 4, 0);
    store32(kQuadLayoutTable, kLayout);
    store32(kWord4EC, 0);
    store32(dict, call_cdecl(*this, gva::SlotObjectLoad, self, {kOverlaySlot, kDictionaryKind, kDictionaryName}));
    if (load32(dict) != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(dict)});
    call_cdecl(*this, gva::BindStyleTextures, self, {kOverlaySlot, kOverlayStyles});
    store32(kSideNameId0, call_cdecl(*this, gva::TeamGetField00, self, {call_cdecl(*this, gva::GetSideTeamId, self, {0})}));
    store32(kSideNameId1, call_cdecl(*this, gva::TeamGetField00, self, {call_cdecl(*this, gva::GetSideTeamId, self, {1})}));
    store32(pack, call_cdecl(*this, gva::PackOpenSlot, self, {kPackName}));
    for (store32(j, 0); load8(kLayout + kLayoutBytes * load32(j)) != 0; store32(j, load32(j) + 1)) {
        const GuestVa entry = kLayout + kLayoutBytes * load32(j);
        if (load32(j) != 2 && load32(j) != 3) {
            add_quad(entry, kOverlaySlot);
            continue;
        }
        store32(team, call_cdecl(*this, gva::GetSideTeamId, self, {load32(j) - 2}));
        store32(data, call_cdecl(*this, gva::PackLoadEntry, self,
                                 {load32(pack), call_cdecl(*this, gva::TeamGetField1C, self, {load32(team)}), size}));
        if (load32(data) != 0 && load32(dict) != 0) {
            store32(block, load32(data));
            store32(block + 4, load32(size));
            const uint32_t d8 = call_cdecl(*this, gva::SlotObjectLoad, self, {kEmblemSlot, kMemoryStreamKind, block});
            if (d8 != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {d8});
        }
        store32(name, call_cdecl(*this, gva::TeamGetField04, self, {load32(team)}));
        if (load32(name) == 0) store32(name, kNoTeamName);
        guest_barrier();
        guest_vsnprintf(entry, kEmblemNameBytes, kEmblemFormat, name);
        guest_barrier();
        add_quad(entry, kEmblemSlot);
        if (load32(dict) != 0) {
            store32(tex, call_cdecl(*this, gva::EngTexDictFindTexture, self,
                                    {call_cdecl(*this, gva::EngTexDictGetCurrent, self), entry}));
            if (load32(tex) != 0) {
                call_cdecl(*this, gva::EngTexDictRemoveTexture, self, {load32(tex)});
                call_cdecl(*this, gva::EngTexDictAddTexture, self, {load32(dict), load32(tex)});
                store32(load32(tex) + kTextureReferences, load32(load32(tex) + kTextureReferences) + 1);
            }
        }
        call_cdecl(*this, gva::SlotObjectRelease, self, {kEmblemSlot});
        if (load32(dict) != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(dict)});
    }
    if (load32(pack) != 0) call_cdecl(*this, gva::PackCloseSlot, self, {load32(pack)});
    if (load32(kSlot3TextureA) == 0) {
        call(gva::BindMatchOverlayTextures, self);
        call(gva::BindMatchOverlayItems, self);
    }
    store32(kSlotFlags, load32(kSlotFlags) | kOverlayLoaded);
    call_cdecl(*this, gva::SetScreenQuadColour, self, {0, kFull, kFull, kFull, kHalf});
    call_cdecl(*this, gva::HideScreenQuads, self, {kHiddenFirst, kHiddenLast});
    store32(kCurrentTextPairs, kEndTextPairs);
    frame_leave();
    ret();
}
