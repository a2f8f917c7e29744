// The ground markers: three small models that stand on the pitch under the players the pads
// control (markers 0 and 1, by the pad's second side word) and under the match slot-3 player
// (marker 2), gliding to a new player when control passes; built from the title's streams at the
// match load, placed by the side task, drawn by the frame function and released at the tear-down.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/marker_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)        // (parent, child)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)     // (node): detached from its parent
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)       // (node, vector, mode)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)               // (out, a, b, t float)

// Routines of families above this one.
GUEST_EXTERN(GetTitleWorld, 0x1629B0)          // () -> the title's world or 0
GUEST_EXTERN(LoadStreamObject, 0x16145D)       // (stream kind, source) -> model group or 0
GUEST_EXTERN(SlotObjectLoad, 0x15B629)         // (slot, stream kind, source) -> the slot's object or 0
GUEST_EXTERN(SlotObjectRelease, 0x15B751)      // (slot)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)           // (side) -> its eleven pad words
GUEST_EXTERN(GetControllerSide, 0x0B8315)      // (pad) -> side word, negative when not joined
GUEST_EXTERN(GetControllerSlotWord2, 0x0B836C) // (pad) -> second side word
GUEST_EXTERN(GetMatchSlot3Player, 0x0DCA0B)    // () -> the slot-3 player record or 0
GUEST_EXTERN(GetPlayer, 0x08AEC0)              // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(GetModelPartPos, 0x08F330)        // (object, part, out)
GUEST_EXTERN(PlayerVec300Addr, 0x0DD16F)       // (player) -> its three floats at +300 (+304 the heading)
GUEST_EXTERN(GetGameFlags, 0x098050)           // () -> the game flag word
GUEST_EXTERN(ObjGetField0, 0x016FE8)           // (object) -> its first word (a player's own index)

namespace guest {
namespace {
using namespace markers;
constexpr uint32_t kStreamFile = 2, kNone = 0xFFFFFFFFu;
constexpr uint32_t kWorldPoint = 0x44;  // three floats of the title world, the markers' first point
constexpr uint32_t kGroupNode = 4;
constexpr uint32_t kModelGeometry = 24, kModelRender = 72;
constexpr uint32_t kGeometryFormat = 8, kGeometryVertices = 20, kGeometryColours = 48;
constexpr uint32_t kPerVertexColour = 0x8, kFormatFlag20 = 0x20, kLockColours = 8;
constexpr uint32_t kTextureName = 16;
constexpr GuestVa kFindCharacter = 0x3F322C;  // slot 7 of the engine's string functions
constexpr uint32_t kCharOne = 0x31, kCharTwo = 0x32;
constexpr uint32_t kOne = 0x3F800000u, kMinus90 = 0xC2B40000u;  // 1.0 and -90.0 as pushed
constexpr uint32_t kSides = 2, kSidePlaces = 11;
constexpr uint32_t kDrawMarkersFlag = 0x10000000u, kRenderState8 = 8;
constexpr GuestVa kPi = 0x23121C, kHeadingToRotation = 0x231F90;
constexpr uint32_t kReplace = 0, kAfter = 2;

bool valid_side(uint32_t value) { return static_cast<int32_t>(value) >= 0 && static_cast<int32_t>(value) <= 1; }

// The glide starts again from the point reached so far towards `target`.
void retarget(Routine& rt, GuestVa rec, uint32_t target, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {rec + kGlideStart, rec + kPoint});
    store32(rec + kTarget, target);
    store32(rec + kGlide, 0);
}

// The model's render callback with the model as its one argument, when there is a model.
void render_part(Routine& rt, GuestVa model, GuestVa self) {
    if (model != 0) call_cdecl_indirect(rt, load32(model + kModelRender), self, {model});
}
}  // namespace
}  // namespace guest

// (): markers 0, 1 and 2 built in order; one that fails is released at once, the others still built.
GUEST_FUNCTION(LoadMarkers, 0x12A750) {
    using namespace guest;
    constexpr GuestVa self = gva::LoadMarkers;
    uint32_t all = 1;
    for (uint32_t i = 0; i < markers::kCount; ++i) {
        if ((call_cdecl(*this, gva::CreateMarker, self, {i}) & 0xFF) == 0) {
            call_cdecl(*this, gva::ReleaseMarker, self, {i});
            all = 0;
        }
    }
    cpu.eax = all;
    ret();
}

// (index): the marker's group (the side or the slot-3 model stream, its textures from the shared
// dictionary of slot 16), its node with the group's node under it and its two parts; then both
// glide points at the world's point and no player. 1 only when all of that was built.
GUEST_FUNCTION(CreateMarker, 0x12A7A7) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::CreateMarker;
    frame_enter(12);
    const GuestVa result = cpu.ebp - 4, world = cpu.ebp - 8, saved = cpu.ebp - 12;
    store32(result, 0);
    store32(world, call_cdecl(*this, gva::GetTitleWorld, self));
    if (load32(world) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(saved, call_cdecl(*this, gva::EngTexDictGetCurrent, self));
    const uint32_t dictionary = call_cdecl(*this, gva::SlotObjectLoad, self, {kDictionarySlot, kStreamFile, kDictionaryName});
    if (dictionary != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {dictionary});
    const GuestVa rec = record(arg32(0));
    const GuestVa name = arg32(0) <= 1 ? kSideModelName : kSlot3ModelName;
    store32(rec + kGroup, call_cdecl(*this, gva::LoadStreamObject, self, {kStreamFile, name}));
    if (load32(rec + kGroup) != 0) {
        uint32_t attached = 0;
        store32(rec + kNode, call_cdecl(*this, gva::EngNodeCreate, self));
        if (load32(rec + kNode) != 0 && load32(load32(rec + kGroup) + kGroupNode) != 0) {
            call_cdecl(*this, gva::EngNodeAddChild, self, {load32(rec + kNode), load32(load32(rec + kGroup) + kGroupNode)});
            attached = 1;
        }
        call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(rec + kGroup), gva::MarkerPrepareModel, arg_addr(0)});
        if (load32(rec + kFirstPart) != 0 && load32(rec + kSecondPart) != 0) store32(result, attached);
    }
    const GuestVa w = load32(world);
    call_cdecl(*this, gva::Vec4Set, self, {rec + kGlideStart, load32(w + kWorldPoint), load32(w + kWorldPoint + 4), load32(w + kWorldPoint + 8)});
    call_cdecl(*this, gva::Vec4Set, self, {rec + kPoint, load32(w + kWorldPoint), load32(w + kWorldPoint + 4), load32(w + kWorldPoint + 8)});
    store32(rec + kShown, kNone);
    store32(rec + kTarget, kNone);
    store32(rec + kGlide, 0);
    store32(rec + kEnabled, 0);
    store32(rec + kVisible, 0);
    call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(saved)});
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (model, index address): at an odd model count a per-vertex-colour geometry keeps that format,
// loses flag 0x20 and takes the marker's colour at every vertex; at an even count it loses the
// per-vertex colours. Then the materials are scanned for the marker's two parts. The count rises
// for every model, with or without geometry, and is never reset.
GUEST_FUNCTION(MarkerPrepareModel, 0x12A96D) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::MarkerPrepareModel;
    frame_enter();
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    if (geometry != 0) {
        const bool odd = (load32(kModelCounter) & 1) != 0;
        uint32_t format = load32(geometry + kGeometryFormat);
        if ((format & kPerVertexColour) != 0 && odd)
            format &= ~kFormatFlag20;
        else
            format &= ~kPerVertexColour;
        store32(geometry + kGeometryFormat, format);
        if (odd && load32(geometry + kGeometryColours) != 0 && load32(arg32(1)) <= 2) {
            call_cdecl(*this, gva::EngGeometryLock, self, {geometry, kLockColours});
            const uint32_t colour = load32(load32(kColours + 4 * load32(arg32(1))));
            const int32_t vertices = load_s32(geometry + kGeometryVertices);
            for (int32_t i = 0; i < vertices; ++i) store32(load32(geometry + kGeometryColours) + 4 * i, colour);
            call_cdecl(*this, gva::EngGeometryUnlock, self, {geometry});
        }
        store32(kScanIndex, load32(arg32(1)));
        call_cdecl(*this, gva::EngGeometryForAllMaterials, self, {geometry, gva::MarkerAssignModel, arg32(0)});
        store32(kScanIndex, 0xFFFFFFFFu);
    }
    store32(kModelCounter, load32(kModelCounter) + 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (material, model): a texture named with "1" makes the model the first part, one named with "2"
// but no "1" the second; the first model found for each part wins. Outside a marker's walk the
// scan index is -1 (or any other word but 0..2): the material is passed over, where the title
// wrote into the words before the markers.
GUEST_FUNCTION(MarkerAssignModel, 0x12AAA6) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::MarkerAssignModel;
    frame_enter();
    const GuestVa texture = load32(arg32(0));
    if (texture != 0 && load32(kScanIndex) < kCount) {
        const GuestVa rec = record(load32(kScanIndex));
        if (call_cdecl_indirect(*this, load32(kFindCharacter), self, {texture + kTextureName, kCharOne}) != 0) {
            if (load32(rec + kFirstPart) == 0) store32(rec + kFirstPart, arg32(1));
        } else if (call_cdecl_indirect(*this, load32(kFindCharacter), self, {texture + kTextureName, kCharTwo}) != 0 &&
                   load32(rec + kSecondPart) == 0) {
            store32(rec + kSecondPart, arg32(1));
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (index): the group (its node detached first) and the node destroyed, the parts forgotten; the
// words from +16 on stay as they are.
GUEST_FUNCTION(ReleaseMarker, 0x12AFE5) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::ReleaseMarker;
    frame_enter();
    const GuestVa rec = record(arg32(0));
    if (load32(rec + kGroup) != 0) {
        if (load32(load32(rec + kGroup) + kGroupNode) != 0 && load32(rec + kNode) != 0)
            call_cdecl(*this, gva::EngNodeRemoveChild, self, {load32(load32(rec + kGroup) + kGroupNode)});
        call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(rec + kGroup)});
        store32(rec + kGroup, 0);
    }
    if (load32(rec + kNode) != 0) {
        call_cdecl(*this, gva::EngNodeDestroy, self, {load32(rec + kNode)});
        store32(rec + kNode, 0);
    }
    store32(rec + kSecondPart, 0);
    store32(rec + kFirstPart, 0);
    frame_leave();
    ret();
}

// (): the three markers and the dictionary of slot 16.
GUEST_FUNCTION(ReleaseMarkers, 0x12B078) {
    using namespace guest;
    constexpr GuestVa self = gva::ReleaseMarkers;
    for (uint32_t i = 0; i < markers::kCount; ++i) call_cdecl(*this, gva::ReleaseMarker, self, {i});
    call_cdecl(*this, gva::SlotObjectRelease, self, {markers::kDictionarySlot});
    ret();
}

// (): markers 0 and 1 placed for every listed pad by its second side word (a word two pads share
// is placed twice), marker 2 while slot 3 holds a player; a marker not placed is not visible.
GUEST_FUNCTION(UpdateMarkers, 0x12AB2C) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::UpdateMarkers;
    frame_enter(8);
    const GuestVa list = cpu.ebp - 4, place = cpu.ebp - 8;
    for (uint32_t i = 0; i < kCount; ++i) store32(record(i) + kPlaced, 0);
    for (uint32_t side = 0; side < kSides; ++side) {
        store32(list, call_cdecl(*this, gva::SideListAddr, self, {side}));
        for (store32(place, 0); load32(place) < kSidePlaces; store32(place, load32(place) + 1)) {
            const uint32_t pad = load32(load32(list) + 4 * load32(place));
            if (pad == kNone) continue;
            const int32_t word = static_cast<int32_t>(call_cdecl(*this, gva::GetControllerSide, self, {pad}));
            const uint32_t word2 = call_cdecl(*this, gva::GetControllerSlotWord2, self, {pad});
            if (word < 0 || static_cast<int32_t>(word2) < 0) continue;
            if (call_cdecl(*this, gva::IsValidSide, self, {word2}) == 0) continue;
            call_cdecl(*this, gva::UpdateMarker, self, {record(word2), kOne, kOne});
            store32(record(word2) + kVisible, 1);
            store32(record(word2) + kPlaced, 1);
        }
    }
    if (call_cdecl(*this, gva::GetMatchSlot3Player, self) != 0) {
        call_cdecl(*this, gva::UpdateMarker, self, {record(2), kOne, kOne});
        store32(record(2) + kVisible, 1);
        store32(record(2) + kPlaced, 1);
    }
    for (uint32_t i = 0; i < kCount; ++i)
        if (load32(record(i) + kPlaced) == 0) store32(record(i) + kVisible, 0);
    frame_leave();
    ret();
}

// (value): 1 for 0 or 1, else 0.
GUEST_FUNCTION(IsValidSide, 0x12ACE5, 0x15AB69) {
    cpu.eax = guest::valid_side(stack_arg32(0)) ? 1 : 0;
    ret();
}

// (record, step, limit): the marker jumps to a target it did not show before, follows the player
// it shows, or glides from its start point towards a new target by `step` an update until the
// parameter reaches `limit`; then its node stands flat on the ground at the point, turned by the
// player's heading.
GUEST_FUNCTION(UpdateMarker, 0x12AD0C) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::UpdateMarker;
    frame_enter(36);
    const GuestVa heading = cpu.ebp - 4, position = cpu.ebp - 16, axis = cpu.ebp - 28, player = cpu.ebp - 32,
                  angle = cpu.ebp - 36;
    const GuestVa rec = arg32(0);
    if (load32(rec + kNode) == 0) {
        frame_leave();
        return ret();
    }
    fldz();
    fstp_f32(heading);
    auto heading_of = [&]() {
        const GuestVa v = call_cdecl(*this, gva::PlayerVec300Addr, self, {load32(player)});
        store32(heading, load32(v + 4));
    };
    auto target_position = [&]() {
        store32(player, call_cdecl(*this, gva::GetPlayer, self, {load32(rec + kTarget)}));
        call_cdecl(*this, gva::GetModelPartPos, self, {load32(player), 0, position});
    };
    if (load32(rec + kShown) == kNone) {
        if (load32(rec + kTarget) != kNone) {
            target_position();
            store32(rec + kShown, load32(rec + kTarget));
            call_cdecl(*this, gva::Vec3Copy, self, {rec + kGlideStart, position});
            call_cdecl(*this, gva::Vec3Copy, self, {rec + kPoint, position});
            heading_of();
        }
    } else if (load32(rec + kTarget) != kNone) {
        target_position();
        if (load32(rec + kTarget) == load32(rec + kShown)) {
            call_cdecl(*this, gva::Vec3Copy, self, {rec + kPoint, position});
        } else {
            fld_f32(rec + kGlide);
            fadd(loadf32(arg_addr(1)));
            fstp_f32(rec + kGlide);
            fld_f32(rec + kGlide);
            if (fcomp(loadf32(arg_addr(2))) & (kBelow | kUnordered)) {
                call_cdecl(*this, gva::Vec3Lerp, self, {rec + kPoint, rec + kGlideStart, position, load32(rec + kGlide)});
            } else {
                call_cdecl(*this, gva::Vec3Copy, self, {rec + kPoint, position});
                call_cdecl(*this, gva::Vec3Copy, self, {rec + kGlideStart, rec + kPoint});
                store32(rec + kShown, load32(rec + kTarget));
            }
        }
        heading_of();
    }
    const GuestVa node = load32(rec + kNode);
    storef32(axis, 1.0f);
    store32(axis + 4, 0);
    store32(axis + 8, 0);
    call_cdecl(*this, gva::EngNodeRotate, self, {node, axis, kMinus90, kReplace});
    fld_f32(heading);
    fsub(K(kPi));
    fstp_f32(angle);
    call_cdecl(*this, gva::WrapAngle, self, {load32(angle)});
    fmul(K(kHeadingToRotation));
    fstp_f32(angle);
    store32(axis, 0);
    storef32(axis + 4, 1.0f);
    store32(axis + 8, 0);
    call_cdecl(*this, gva::EngNodeRotate, self, {node, axis, load32(angle), kAfter});
    store32(position, load32(rec + kPoint));
    store32(position + 4, 0);
    store32(position + 8, load32(rec + kPoint + 8));
    call_cdecl(*this, gva::EngNodeTranslate, self, {node, position, kAfter});
    frame_leave();
    ret();
}

// (): under game flag 0x10000000 the two parts of every visible and enabled marker rendered with
// render state 8 off.
GUEST_FUNCTION(DrawMarkers, 0x12AF3E) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::DrawMarkers;
    if ((call_cdecl(*this, gva::GetGameFlags, self) & kDrawMarkersFlag) == 0) return ret();
    call_cdecl(*this, gva::EngSetRenderState, self, {kRenderState8, 0});
    for (uint32_t i = 0; i < kCount; ++i) {
        const GuestVa rec = record(i);
        if (load32(rec + kVisible) == 0 || load32(rec + kEnabled) == 0) continue;
        render_part(*this, load32(rec + kFirstPart), self);
        render_part(*this, load32(rec + kSecondPart), self);
    }
    call_cdecl(*this, gva::EngSetRenderState, self, {kRenderState8, 1});
    ret();
}

// (pad, previous player, new player): the marker of the pad's second side word glides to the new
// player, for a joined pad whose second side word is 0 or 1.
GUEST_FUNCTION(RetargetSideMarker, 0x12B0B0) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::RetargetSideMarker;
    frame_enter();
    if (arg32(0) != kNone) {
        const uint32_t side = call_cdecl(*this, gva::GetControllerSide, self, {arg32(0)});
        if (call_cdecl(*this, gva::IsValidSide, self, {side}) != 0) {
            const uint32_t word2 = call_cdecl(*this, gva::GetControllerSlotWord2, self, {arg32(0)});
            if (valid_side(word2))
                retarget(*this, record(word2), call_cdecl(*this, gva::ObjGetField0, self, {arg32(2)}), self);
        }
    }
    frame_leave();
    ret();
}

// (index): marker 2 glides to the player of that index (-1: none).
GUEST_FUNCTION(ResetMarker2, 0x12B120) {
    using namespace guest;
    frame_enter();
    retarget(*this, markers::record(2), arg32(0), gva::ResetMarker2);
    frame_leave();
    ret();
}

// (index, value): the enable word of marker 0, 1 or 2; other indexes change nothing.
GUEST_FUNCTION(SetMarkerWord10, 0x12B17C) {
    using namespace guest::markers;
    if (stack_arg32(0) < kCount) store32(record(stack_arg32(0)) + kEnabled, stack_arg32(1));
    ret();
}

// (value): the enable word of all three markers.
GUEST_FUNCTION(SetMarkersWord10, 0x12B19C) {
    using namespace guest::markers;
    for (uint32_t i = 0; i < kCount; ++i) store32(record(i) + kEnabled, stack_arg32(0));
    ret();
}
