// The triggers that need more than an id: an effect started at a player's feet and the tests of
// whether a player stands inside the picture, both by projecting the ground point below part 0 of
// his model through the current camera; the marker pairs (32 pairs of effect ids) placed at points
// of a model, one pair a white vertex; and the look-up of the effects' two textures, which keeps
// nothing.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_trigger_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/texture/texture_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)           // () -> the game state 0..11
GUEST_EXTERN(GetSetupId, 0x0EA5DA)             // () -> the current setup 1..44
GUEST_EXTERN(GetPlayer, 0x08AEC0)              // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(GetModelPartPos, 0x08F330)        // (object, part, out)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)       // () -> the title camera or 0
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)   // () -> its frame-buffer width or 0
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)  // () -> its frame-buffer height or 0
GUEST_EXTERN(ViewProjectPointCopy, 0x160DAE)   // (camera, point, out)
GUEST_EXTERN(GetSetupEffectSet, 0x162440)      // () -> the effect set of the current setup
GUEST_EXTERN(SlotObjectGet, 0x15B590)          // (slot) -> the slot's object or 0

namespace guest {
namespace {
// The screen bound below which a coordinate is off the picture.
constexpr GuestVa kScreenBound = 0x2311D8;
constexpr GuestVa kPlayerSpotPos = 0x3B300C;
constexpr GuestVa kMarkerCount = 0x3B3008, kMarkerPairs = 0x2B6DF4;
constexpr int32_t kMarkerPairCount = 32;
constexpr uint8_t kWhiteAbove = 240;
// The model records: the object's geometry, its vertex count, colours and the record of positions.
constexpr uint32_t kObjectGeometry = 24, kGeometryVertices = 20, kGeometryColours = 48, kGeometryMorph = 104,
                   kMorphPositions = 20;
constexpr uint32_t kTextureSlotA = 20, kTextureSlotB = 17;
constexpr GuestVa kTextureNameA = 0x2B6DDC, kTextureNameB = 0x2B6DE8;

// Whether the ground point below part 0 of the object (written into `p`, its y set to 0) projects
// onto the picture: off when s.x < K, the width < s.x, s.y < K or the height < s.y, in this order
// (each size loaded as an integer through the word `size`). A coordinate that is not a number fails
// none of the tests.
bool on_screen(Routine& rt, GuestVa object, GuestVa p, GuestVa s, GuestVa size, GuestVa self) {
    call_cdecl(rt, gva::GetModelPartPos, self, {object, 0, p});
    store32(p + 4, 0);
    const GuestVa camera = call_cdecl(rt, gva::GetCurrentCamera, self);
    call_cdecl(rt, gva::ViewProjectPointCopy, self, {camera, p, s});
    rt.fld_f32(s + 0);
    if (rt.fcomp(K(kScreenBound)) & kBelow) return false;
    store32(size, call_cdecl(rt, gva::GetCameraBufferWidth, self));
    rt.fild32(size);
    if (rt.fcomp(loadf32(s + 0)) & kBelow) return false;
    rt.fld_f32(s + 4);
    if (rt.fcomp(K(kScreenBound)) & kBelow) return false;
    store32(size, call_cdecl(rt, gva::GetCameraBufferHeight, self));
    rt.fild32(size);
    return (rt.fcomp(loadf32(s + 4)) & kBelow) == 0;
}
}  // namespace
}  // namespace guest

// (index): the spot's effect by setup (38 for setup 37, 86 for 38, else 3) started at the player's
// ground position when it is on the picture.
GUEST_FUNCTION(StartPlayerSpotEffect, 0x12903C) {
    using namespace guest;
    constexpr GuestVa self = gva::StartPlayerSpotEffect;
    frame_enter(20);
    const GuestVa s = cpu.ebp - 16, size = cpu.ebp - 20;
    const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {arg32(0)});
    const int32_t setup = static_cast<int32_t>(call_cdecl(*this, gva::GetSetupId, self));
    if (player != 0 && on_screen(*this, player, kPlayerSpotPos, s, size, self)) {
        const uint32_t id = setup == 37 ? 38 : setup == 38 ? 86 : 3;
        for (uint32_t w = 16; w > 0; w -= 4) push32(load32(kPlayerSpotPos + w - 4));
        push32(id);
        call(gva::StartEffectAt, self);
        pop_args(20);
    }
    frame_leave();
    ret();
}

// (object, out): 1 at out when on the picture; out is left alone otherwise.
GUEST_FUNCTION(IsPlayerOnScreen, 0x12943D) {
    using namespace guest;
    frame_enter(32);
    const GuestVa p = cpu.ebp - 12, s = cpu.ebp - 28, size = cpu.ebp - 32;
    if (on_screen(*this, arg32(0), p, s, size, gva::IsPlayerOnScreen)) store32(arg32(1), 1);
    frame_leave();
    ret();
}

// (object, out): nothing written in game state 4; else, on the picture, 1 for effect sets 4 and 6
// or setups 18 and 44 and 0 for the others.
GUEST_FUNCTION(IsPlayerOnScreenForSet, 0x1294ED) {
    using namespace guest;
    constexpr GuestVa self = gva::IsPlayerOnScreenForSet;
    frame_enter(32);
    const GuestVa p = cpu.ebp - 12, s = cpu.ebp - 28, size = cpu.ebp - 32;
    const int32_t set = static_cast<int32_t>(call_cdecl(*this, gva::GetSetupEffectSet, self));
    const int32_t setup = static_cast<int32_t>(call_cdecl(*this, gva::GetSetupId, self));
    if (call_cdecl(*this, gva::GetGameState, self) != 4 && on_screen(*this, arg32(0), p, s, size, self))
        store32(arg32(1), (set == 4 || set == 6 || setup == 18 || setup == 44) ? 1 : 0);
    frame_leave();
    ret();
}

// (point, on): the next pair placed at (p0, p2, -p1) and switched by `on`; nothing without a point or
// once 32 pairs are placed (a count outside 0..31 places nothing).
GUEST_FUNCTION(StartNextMarkerEffects, 0x12927A) {
    using namespace guest;
    constexpr GuestVa self = gva::StartNextMarkerEffects;
    frame_enter();
    const int32_t n = load_s32(kMarkerCount);
    const GuestVa point = arg32(0);
    if (n >= 0 && n < kMarkerPairCount && point != 0) {
        for (uint32_t k = 0; k < 8; k += 4) {
            const uint32_t id = load32(kMarkerPairs + 8 * static_cast<uint32_t>(load_s32(kMarkerCount)) + k);
            const GuestVa effect = call_cdecl(*this, gva::IsValidEffectId, self, {id});
            if (effect == 0) continue;
            cpu.esp -= 4;
            fld_f32(arg32(0) + 4);
            fchs();
            fstp_f32(cpu.esp);
            push32(load32(arg32(0) + 8));
            push32(load32(arg32(0) + 0));
            push32(effect);
            call(gva::SetEffectPos, self);
            pop_args(16);
            call_cdecl(*this, gva::SetEffectActive, self, {effect, arg32(1)});
        }
        store32(kMarkerCount, load32(kMarkerCount) + 1);
    }
    frame_leave();
    ret();
}

// (object): the count set back, then a pair at each vertex whose colour bytes 0, 1 and 2 are each
// above 240, in vertex order; the vertices beyond the 32nd white one place nothing.
GUEST_FUNCTION(StartMarkerEffectsAtWhiteVertices, 0x129360) {
    using namespace guest;
    constexpr GuestVa self = gva::StartMarkerEffectsAtWhiteVertices;
    frame_enter();
    store32(kMarkerCount, 0);
    const GuestVa geometry = load32(arg32(0) + kObjectGeometry);
    for (int32_t i = 0; i < static_cast<int32_t>(load32(geometry + kGeometryVertices)); ++i) {
        const GuestVa colour = load32(geometry + kGeometryColours) + 4 * static_cast<uint32_t>(i);
        if (load8(colour + 0) <= kWhiteAbove || load8(colour + 1) <= kWhiteAbove || load8(colour + 2) <= kWhiteAbove)
            continue;
        const GuestVa positions = load32(load32(geometry + kGeometryMorph) + kMorphPositions);
        call_cdecl(*this, gva::StartNextMarkerEffects, self, {positions + 12 * static_cast<uint32_t>(i), 1});
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ResetMarkerEffects, 0x129405) { store32(guest::kMarkerCount, 0); ret(); }

// Slot 20's texture, and only when found slot 17's; the results are not kept.
GUEST_FUNCTION(FindEffectTextures, 0x129200) {
    using namespace guest;
    constexpr GuestVa self = gva::FindEffectTextures;
    frame_enter();
    const GuestVa a = call_cdecl(*this, gva::SlotObjectGet, self, {kTextureSlotA});
    if (a != 0 && call_cdecl(*this, gva::EngTexDictFindTexture, self, {a, kTextureNameA}) != 0) {
        const GuestVa b = call_cdecl(*this, gva::SlotObjectGet, self, {kTextureSlotB});
        if (b != 0) call_cdecl(*this, gva::EngTexDictFindTexture, self, {b, kTextureNameB});
    }
    frame_leave();
    ret();
}
