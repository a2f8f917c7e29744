// The item functions of the front-end screens: lookup by key, show, align, draw plain, coloured
// or at another place, key-range changes, the shared tables with the standard item effects, the
// framework's pending words, and the scene models and camera of screens that show 3D models.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kEndOfKeys = 0xFFFF;
constexpr uint32_t kAlignBits = 0xF00;
constexpr GuestVa kSharedTextPairs = 0x275DAC;
constexpr uint32_t kSharedShownKey = 23;
// The item effects: 12-byte entries, an f32 at +4, a 16-bit state at +8 and the effect id at +10.
constexpr GuestVa kItemEffects = 0x34A800;
constexpr uint32_t kEffectBytes = 12, kEffectValue = 4, kEffectState = 8, kEffectId = 10;
constexpr GuestVa effect(uint32_t i) { return kItemEffects + kEffectBytes * i; }
constexpr uint32_t kEffectScale11 = 0x3F8CCCCD, kMinus18 = 0xC1900000, kSixteen = 0x41800000;
// The pending words of the framework.
constexpr GuestVa kScreenVariantState = 0x34AEF0, kDialogState = 0x36D0A8;
// Scene models are ids 101 + n; the screens hide all of 101..150.
constexpr uint32_t kFirstSceneModel = 101, kLastSceneModel = 150;
constexpr uint32_t kF200 = 0x43480000, kF40 = 0x42200000, kF1 = 0x3F800000;
constexpr uint32_t kTeamFlag = 0x8000, kCreatedTeam = 64;
constexpr GuestVa kModelNamePrefix = 0x2B3C60;
constexpr uint32_t kModelNameBytes = 32, kModelSlot = 7;
constexpr GuestVa kStrConcatSlot = eng::kStringFuncs + 4 * 4;

// The scene model dressed with the model of slot object 7's child named by the prefix and the
// team's short name in upper case; nothing for an invalid team, one without a short name or a
// name no child bears. Prefix and name stop at 31 characters: a created team's name would run
// past the buffer. The caller's frame holds the name buffer and the cut name's below ebp.
void dress_scene_model(Routine& rt, GuestVa self, uint32_t team, GuestVa prefix, uint32_t model) {
    const GuestVa buffer = cpu.ebp - kModelNameBytes, part = cpu.ebp - 2 * kModelNameBytes;
    if (call_cdecl(rt, gva::IsValidTeamId, self, {team}) == 0) return;
    GuestVa name = call_cdecl(rt, gva::TeamGetField04, self, {team});
    if (name == 0) return;
    call_cdecl_indirect(rt, load32(eng::kStrCopy), self, {buffer, prefix});
    uint32_t used = 0;
    while (used < kModelNameBytes - 1 && load8(buffer + used) != 0) ++used;
    uint32_t length = 0;
    while (load8(name + length) != 0) ++length;
    if (used + length > kModelNameBytes - 1) {
        const uint32_t room = kModelNameBytes - 1 - used;
        for (uint32_t k = 0; k < room; ++k) store8(part + k, load8(name + k));
        store8(part + room, 0);
        name = part;
    }
    call_cdecl_indirect(rt, load32(kStrConcatSlot), self, {buffer, name});
    call_cdecl_indirect(rt, load32(eng::kStrToUpper), self, {buffer});
    const uint32_t child = call_cdecl(rt, gva::SlotObjectFindChild, self, {kModelSlot, buffer});
    if (child != 0) call_cdecl(rt, gva::SetSceneModelFlagTexture, self, {model, child});
}

// The sides' words: the side-selection stage (7 = the custom group), the pad whose profile's
// created teams stand in, the team word, the created team's id and the model name prefix.
struct SideTeam {
    GuestVa stage, profile, team_word;
    uint32_t created_id;
    GuestVa prefix;
};
constexpr SideTeam kSideTeams[2] = {{0x34386C, 0x34AFD0, 0x34B4FC, 64, 0x28BB9C},
                                    {0x343878, 0x34B238, 0x34B5D4, 65, 0x28BBA4}};
constexpr uint32_t kCustomGroup = 7;
// Each profile's created teams, the first byte of the first one 0 for none.
constexpr GuestVa kCreatedTeams = 0x39216C;
constexpr uint32_t kProfileBytes = 42180;

// FindScreenItem(key, 0): the item of the key in the current items, or 0.
GuestVa item_of(Routine& rt, uint32_t key, GuestVa self) {
    const uint32_t i = call_cdecl(rt, gva::FindScreenItem, self, {key, 0});
    return static_cast<int32_t>(i) < 0 ? 0 : load32(kCurrentItems) + kItemBytes * i;
}

// The key pairs of the current table whose key lies in [low, high] (signed), each handed to
// `change` with its item; answers how many took part.
template <class Change>
uint32_t for_key_range(int32_t low, int32_t high, Change change) {
    uint32_t count = 0;
    for (GuestVa pair = load32(kCurrentKeyPairs); load16(pair) != kEndOfKeys; pair += 4) {
        const int32_t key = load16(pair + 2);
        if (low <= key && key <= high) {
            change(load32(kCurrentItems) + kItemBytes * load16(pair));
            ++count;
        }
    }
    return count;
}

// (key, x, y) at `self`: the item drawn at (x, y) and put back, when found and, with `if_shown`,
// shown.
template <class R>
void draw_at(R& rt, bool if_shown, GuestVa self) {
    frame_enter();
    const GuestVa item = item_of(rt, arg32(0), self);
    if (item != 0 && (!if_shown || (load32(item + kItemFlags) & kShown))) {
        const uint32_t x = load32(item + kItemX), y = load32(item + kItemY);
        store32(item + kItemX, arg32(1));
        store32(item + kItemY, arg32(2));
        call_cdecl(rt, gva::DrawScreenQuad, self, {item, load32(kCurrentStyles)});
        store32(item + kItemX, x);
        store32(item + kItemY, y);
    }
    frame_leave();
    ret();
}

// (key, r, g, b, a) at `self`: the item drawn once in the colour, the quad white again after.
void draw_coloured(Routine& rt, bool if_shown, GuestVa self) {
    frame_enter();
    const GuestVa item = item_of(rt, arg32(0), self);
    if (item != 0 && (!if_shown || (load32(item + kItemFlags) & kShown))) {
        uint32_t c[4];  // a, r, g, b
        for (const uint32_t n : {3u, 0u, 1u, 2u}) {
            rt.fld_f32(arg_addr(1 + n));
            rt.call(gva::CrtFloatToInt, self);
            c[(n + 1) % 4] = cpu.eax;
        }
        const uint32_t colour = (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
        for (uint32_t k = 0; k < 4; ++k) store32(vertex(k) + kVertexColour, colour);
        call_cdecl(rt, gva::DrawScreenQuad, self, {item, load32(kCurrentStyles)});
        for (uint32_t k = 0; k < 4; ++k) store32(vertex(k) + kVertexColour, kOpaqueWhite);
    }
    frame_leave();
    ret();
}

// (key) at `self`: the item drawn, when found and, with `if_shown`, shown.
void draw_plain(Routine& rt, bool if_shown, GuestVa self) {
    frame_enter();
    const GuestVa item = item_of(rt, arg32(0), self);
    if (item != 0 && (!if_shown || (load32(item + kItemFlags) & kShown)))
        call_cdecl(rt, gva::DrawScreenQuad, self, {item, load32(kCurrentStyles)});
    frame_leave();
    ret();
}

// (low, high, delta) -> pairs moved: the f32 at `field` of each item plus delta.
void move_range(Routine& rt, uint32_t field) {
    frame_enter();
    cpu.eax = for_key_range(static_cast<int32_t>(arg32(0)), static_cast<int32_t>(arg32(1)), [&](GuestVa item) {
        rt.fld_f32(item + field);
        rt.fadd(loadf32(arg_addr(2)));
        rt.fstp_f32(item + field);
    });
    frame_leave();
    ret();
}

// A Vec3 pushed by value, z first.
void push_vec3(uint32_t x, uint32_t y, uint32_t z) {
    push32(z);
    push32(y);
    push32(x);
}
}  // namespace
}  // namespace guest

// (key, table or 0 for the current screen's) -> item index (zero-extended word) or -1.
GUEST_FUNCTION(FindScreenItem, 0x0F215B) {
    frame_enter();
    const GuestVa table = arg32(1) != 0 ? arg32(1) : load32(kCurrentKeyPairs);
    cpu.eax = kNoItem;
    for (GuestVa pair = table; load16(pair) != kEndOfKeys; pair += 4) {
        if (load16(pair + 2) == arg32(0)) {
            cpu.eax = load16(pair);
            break;
        }
    }
    frame_leave();
    ret();
}

// (key) -> the item's address, 0 when absent.
GUEST_FUNCTION(GetScreenItem, 0x0F21B3) {
    frame_enter();
    cpu.eax = item_of(*this, arg32(0), gva::GetScreenItem);
    frame_leave();
    ret();
}

// (to, from): the position of `from` copied raw into `to`. Nothing changes when either key is
// missing: the title would write before the item array.
GUEST_FUNCTION(CopyScreenItemPosition, 0x0F21E3) {
    constexpr GuestVa self = gva::CopyScreenItemPosition;
    frame_enter();
    const GuestVa to = item_of(*this, arg32(0), self);
    const GuestVa from = item_of(*this, arg32(1), self);
    if (to != 0 && from != 0) {
        store32(to + kItemX, load32(from + kItemX));
        store32(to + kItemY, load32(from + kItemY));
    }
    frame_leave();
    ret();
}

// (key, bits): the alignment bits replaced, the new bits ORed in unmasked.
GUEST_FUNCTION(SetScreenItemAlign, 0x0F2251) {
    frame_enter();
    const GuestVa item = item_of(*this, arg32(0), gva::SetScreenItemAlign);
    if (item != 0) {
        store32(item + kItemFlags, load32(item + kItemFlags) & ~kAlignBits);
        store32(item + kItemFlags, load32(item + kItemFlags) | arg32(1));
    }
    frame_leave();
    ret();
}

// (low, high, show) -> pairs changed.
GUEST_FUNCTION(SetScreenItemRangeShown, 0x0F22B4) {
    frame_enter();
    cpu.eax = for_key_range(static_cast<int32_t>(arg32(0)), static_cast<int32_t>(arg32(1)), [](GuestVa item) {
        const uint32_t flags = load32(item + kItemFlags);
        store32(item + kItemFlags, arg32(2) != 0 ? flags | kShown : flags & ~kShown);
    });
    frame_leave();
    ret();
}

// (key, show).
GUEST_FUNCTION(SetScreenItemShown, 0x0F2389) {
    frame_enter();
    const GuestVa item = item_of(*this, arg32(0), gva::SetScreenItemShown);
    if (item != 0) {
        const uint32_t flags = load32(item + kItemFlags);
        store32(item + kItemFlags, arg32(1) != 0 ? flags | kShown : flags & ~kShown);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(DrawScreenItemColoured, 0x0F23F2) { draw_coloured(*this, false, gva::DrawScreenItemColoured); }
GUEST_FUNCTION(DrawScreenItem, 0x0F24B7) { draw_plain(*this, false, gva::DrawScreenItem); }
GUEST_FUNCTION(DrawScreenItemAt, 0x0F24F3) { draw_at(*this, false, gva::DrawScreenItemAt); }
GUEST_FUNCTION(DrawScreenItemColouredIfShown, 0x0F25A7) {
    draw_coloured(*this, true, gva::DrawScreenItemColouredIfShown);
}
GUEST_FUNCTION(DrawScreenItemIfShown, 0x0F2686) { draw_plain(*this, true, gva::DrawScreenItemIfShown); }
GUEST_FUNCTION(DrawScreenItemAtIfShown, 0x0F26D8) { draw_at(*this, true, gva::DrawScreenItemAtIfShown); }
GUEST_FUNCTION(MoveScreenItemRangeX, 0x0F27A6) { move_range(*this, kItemX); }
GUEST_FUNCTION(MoveScreenItemRangeY, 0x0F283F) { move_range(*this, kItemY); }

// (low, high, bits) -> pairs changed.
GUEST_FUNCTION(SetScreenItemRangeFlags, 0x0F28D8) {
    frame_enter();
    cpu.eax = for_key_range(static_cast<int32_t>(arg32(0)), static_cast<int32_t>(arg32(1)), [](GuestVa item) {
        store32(item + kItemFlags, load32(item + kItemFlags) | arg32(2));
    });
    frame_leave();
    ret();
}

// () -> 1: no screen variant and no dialog box pending.
GUEST_FUNCTION(ScreenClearPending, 0x0F296F) {
    store32(kScreenVariantState, 0);
    store32(kDialogState, 0);
    cpu.eax = 1;
    ret();
}

// (): the shared item tables installed, their key-23 item shown alone, and the standard item
// effects set up.
GUEST_FUNCTION(InitScreenItemEffects, 0x0F1ED0) {
    constexpr GuestVa self = gva::InitScreenItemEffects;
    store32(kCurrentItems, kSharedItems);
    store32(kCurrentStyles, kSharedStyles);
    store32(kCurrentKeyPairs, kSharedKeyPairs);
    store32(kCurrentTextPairs, kSharedTextPairs);
    const uint32_t i = call_cdecl(*this, gva::FindScreenItem, self, {kSharedShownKey, kSharedKeyPairs});
    store32(kSharedItems + kItemBytes * i + kItemFlags, kShown);
    store16(effect(2) + kEffectId, 99);
    store16(effect(3) + kEffectId, 102);
    call_cdecl(*this, gva::StartScreenItemEffect, self, {3, kMinus18, kSixteen});
    store16(effect(4) + kEffectId, 100);
    store32(effect(4) + kEffectValue, kEffectScale11);
    store16(effect(7) + kEffectId, 101);
    store32(effect(7) + kEffectValue, 0);
    store16(effect(6) + kEffectId, 102);
    store16(effect(6) + kEffectState, 2);
    ret();
}

// (): scene models 101..150 hidden, the camera put back to its front-end points.
GUEST_FUNCTION(ResetSceneModelsAndCamera, 0x0F1F77) {
    constexpr GuestVa self = gva::ResetSceneModelsAndCamera;
    for (uint32_t id = kFirstSceneModel; id <= kLastSceneModel; ++id)
        call_cdecl(*this, gva::SetSceneModelVisible, self, {id, 0});
    push_vec3(kF200, kF40, 0);
    call(gva::SetCameraPointA, self);
    pop_args(12);
    push_vec3(0, kF40, 0);
    call(gva::SetCameraPointB, self);
    pop_args(12);
    push_vec3(0, kF1, 0);
    call(gva::SetCameraPointC, self);
    pop_args(12);
    ret();
}

// (n, position as a Vec3 by value): model 101 + n shown at the position.
GUEST_FUNCTION(ShowSceneModelAt, 0x0F2045) {
    constexpr GuestVa self = gva::ShowSceneModelAt;
    frame_enter();
    call_cdecl(*this, gva::SetSceneModelVisible, self, {kFirstSceneModel + arg32(0), 1});
    call_cdecl(*this, gva::SetSceneModelPosition, self, {kFirstSceneModel + arg32(0), arg_addr(1)});
    frame_leave();
    ret();
}

// (): the scene models updated and drawn between the render states they need.
GUEST_FUNCTION(DrawScreenScene, 0x0F206E) {
    constexpr GuestVa self = gva::DrawScreenScene;
    call_cdecl(*this, gva::EngSetRenderState, self, {8, 1});
    call_cdecl(*this, gva::EngSetRenderState, self, {6, 1});
    call_cdecl(*this, gva::EngSetRenderState, self, {2, 1});
    call_cdecl(*this, gva::UpdateSceneModels, self);
    call_cdecl(*this, gva::RenderSceneModels, self);
    call_cdecl(*this, gva::EngSetRenderState, self, {8, 0});
    call_cdecl(*this, gva::EngSetRenderState, self, {6, 0});
    call_cdecl(*this, gva::EngSetRenderState, self, {2, 3});
    ret();
}

// (n, team): model 101 + n dressed with the team's model. A created team (bit 0x8000) is team 64.
GUEST_FUNCTION(ApplyTeamToSceneModel, 0x0F20C5) {
    frame_enter(2 * kModelNameBytes);
    uint32_t team = arg32(1);
    if (team & kTeamFlag) team = kCreatedTeam;
    dress_scene_model(*this, gva::ApplyTeamToSceneModel, team, kModelNamePrefix, kFirstSceneModel + arg32(0));
    frame_leave();
    ret();
}

// (): models 101 and 102 dressed with the sides' teams: a side that chose the custom group with a
// profile holding created teams plays team 64 (side 1: 65), else its team word.
GUEST_FUNCTION(ApplySideTeamTextures, 0x0B4DA6) {
    frame_enter(2 * kModelNameBytes);
    for (uint32_t side = 0; side < 2; ++side) {
        const SideTeam& s = kSideTeams[side];
        const bool created = load32(s.stage) == kCustomGroup &&
                             load8(kCreatedTeams + kProfileBytes * load32(s.profile)) != 0;
        const uint32_t team = created ? s.created_id : static_cast<uint32_t>(int32_t{load_s16(s.team_word)});
        dress_scene_model(*this, gva::ApplySideTeamTextures, team, s.prefix, kFirstSceneModel + side);
    }
    frame_leave();
    ret();
}
