// A player's action state and his model: the state is also the number of the animation the model
// plays, so setting it starts that animation on the channels of the mask; the life cycle of the
// model (a side player's set-up, creation, release); the second channel, which drives model parts
// 21 to 25 on their own, and the weighted draw of its state; two queries of the first channel;
// the frames until an airborne player lands; and the rounding of frame counts to a whole number.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/players/weighted_draw.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
// Channel masks: the first channel, the second; the parts the second channel drives, and the
// blend that hands them back to the first.
constexpr uint32_t kFirstChannel = 1, kSecondChannel = 2, kAllChannels = 0xFFFF;
constexpr uint32_t kFirstSecondPart = 21, kLastSecondPart = 25;
constexpr uint32_t kSecondChannelBit = 0x4000;   // +676: the second channel is attached
constexpr uint32_t kPartsBeforeSecond = 0x1FFFFF;  // parts 0..20 marked changed
constexpr uint32_t kBlendFrames = 7, kSecondParts = 0x3E00000;
// The channel-2 state table of the title: {weight, state} entries ended by state -1.
constexpr GuestVa kChannel2States = 0x2924D0;
constexpr uint32_t kChannel2EntryBytes = 8;

// The landing frames' constants: the gravity factors, the discriminant's factor, the roots'
// factors, the threshold a root must pass and what is added before truncating.
constexpr GuestVa kGravityA = 0x231F94, kGravityB = 0x23120C, kDiscFactor = 0x231280, kRootV = 0x231228,
                  kRootDiv = 0x2311DC, kRootMin = 0x2311C8, kRootAdd = 0x232090;
// The rounding's threshold and step.
constexpr GuestVa kRoundHalf = 0x23120C, kRoundOne = 0x2311C8;

GuestVa controller_of(GuestVa record) { return load32(load32(record + kModel) + anim::kMdlController); }

void leave_with(uint32_t value) {
    cpu.eax = value;
    frame_leave();
    ret();
}
void leave() {
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (record, state, force, channel flag, channel mask): eax = state, or -1 when the record already
// holds it and force is not exactly 1. A model plays animation `state` on the channels that share
// a bit with the mask's low 16 bits, every channel's flag 0x10 set as the flag asks; a mask whose
// low 16 bits are 1 (the whole body) also clears the flag word and +504, model or not.
GUEST_FUNCTION(SetPlayerState, 0x0DDE1E) {
    constexpr GuestVa self = gva::SetPlayerState;
    frame_enter();
    if (load32(arg32(0) + kState) == arg32(1) && arg32(2) != 1) return guest::leave_with(0xFFFFFFFFu);
    store32(arg32(0) + kState, arg32(1));
    if (load32(arg32(0) + kModel) != 0) {
        const uint32_t number = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(arg32(1))));
        call_cdecl(*this, gva::AnimPlay, self, {guest::controller_of(arg32(0)), number, arg32(4) & 0xFFFF});
        call_cdecl(*this, gva::AnimSetChannelFlag, self,
                   {guest::controller_of(arg32(0)), arg32(3) != 0 ? 1u : 0u, guest::kAllChannels});
    }
    if ((arg32(4) & 0xFFFF) == guest::kFirstChannel) {
        call_cdecl(*this, gva::ObjClearAllFlags, self, {arg32(0)});
        call_cdecl(*this, gva::SetPlayerF504, self, {arg32(0), 0});
    }
    guest::leave_with(arg32(1));
}

// (record, on): attaches the second channel (found, or added as a copy of the first channel's
// animation, time and rate), hands parts 21..25 to it and marks parts 0..20 changed; or detaches
// it, hands every part back to the first channel and blends parts 21..25 back over 7 frames. An
// attach while attached, a detach while detached, a null record or one without a model: nothing.
GUEST_FUNCTION(SetPlayerSecondChannel, 0x0DD449) {
    constexpr GuestVa self = gva::SetPlayerSecondChannel;
    frame_enter(8);
    const GuestVa e = cpu.ebp - 4, i = cpu.ebp - 8;
    if (arg32(0) == 0 || load32(arg32(0) + kModel) == 0) return guest::leave();
    const GuestVa model = load32(arg32(0) + kModel);
    const GuestVa c = load32(model + anim::kMdlController);
    if (arg32(1) != 0) {
        if (call_cdecl(*this, gva::ObjTestFlags2, self, {arg32(0), guest::kSecondChannelBit}) == 0) {
            store32(e, call_cdecl(*this, gva::AnimControllerFindChannel, self, {c, guest::kSecondChannel}));
            if (load32(e) == 0)
                store32(e, call_cdecl(*this, gva::AnimControllerAddChannel, self, {c, guest::kSecondChannel}));
            for (store32(i, guest::kFirstSecondPart); load32(i) <= guest::kLastSecondPart; store32(i, load32(i) + 1)) {
                const GuestVa part = call_cdecl(*this, gva::AnimControllerGetBlendRecord, self, {c, load32(i)});
                store16(part + anim::kBlMask, guest::kSecondChannel);
            }
            call_cdecl(*this, gva::ObjSetFlags2, self, {arg32(0), guest::kSecondChannelBit});
            store32(model + anim::kMdlOverrideMask, guest::kPartsBeforeSecond);
        }
    } else if (call_cdecl(*this, gva::ObjTestFlags2, self, {arg32(0), guest::kSecondChannelBit}) != 0) {
        store32(e, call_cdecl(*this, gva::AnimControllerFindChannel, self, {c, guest::kSecondChannel}));
        if (load32(e) != 0) call_cdecl(*this, gva::AnimControllerRemoveChannel, self, {c, load32(e)});
        for (store32(i, 0);
             static_cast<int32_t>(load32(i)) < static_cast<int32_t>(call_cdecl(*this, gva::AnimControllerBlendCount, self, {c}));
             store32(i, load32(i) + 1)) {
            const GuestVa part = call_cdecl(*this, gva::AnimControllerGetBlendRecord, self, {c, load32(i)});
            store16(part + anim::kBlMask, guest::kFirstChannel);
        }
        call_cdecl(*this, gva::ObjClearFlags2, self, {arg32(0), guest::kSecondChannelBit});
        call_cdecl(*this, gva::ModelStartTransition, self, {model, guest::kBlendFrames, guest::kSecondParts});
    }
    guest::leave();
}

// (node, bone object, animation source, side, slot): record side x 11 + slot reset and given the
// node, the bone object and a model; state 0 on the first channel, the second channel attached
// with a drawn state, the node placed. eax = the record, or 0 for a null source or an index
// outside 0..21.
GUEST_FUNCTION(SetUpSidePlayer, 0x0DD5CF) {
    constexpr GuestVa self = gva::SetUpSidePlayer;
    frame_enter(12);
    const GuestVa index = cpu.ebp - 4, result = cpu.ebp - 8, p = cpu.ebp - 12;
    store32(index, arg32(3) * kSideSize + arg32(4));
    store32(result, 0);
    if (arg32(2) != 0 && call_cdecl(*this, gva::IsValidPlayerIndex, self, {load32(index)}) != 0) {
        call_cdecl(*this, gva::ResetPlayerForMatch, self, {load32(index)});
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        if (load32(p) != 0) {
            store32(load32(p) + kNode, arg32(0));
            store32(load32(p) + kModelObject, arg32(1));
            call_cdecl(*this, gva::CreatePlayerModel, self, {arg32(2), load32(p)});
            call_cdecl(*this, gva::SetPlayerState, self, {load32(p), 0, 0, 0, guest::kFirstChannel});
            call_cdecl(*this, gva::SetPlayerSecondChannel, self, {load32(p), 1});
            call_cdecl(*this, gva::PickChannel2State, self, {load32(p)});
            call_cdecl(*this, gva::PlaceObjectNode, self, {load32(p)});
            store32(result, load32(p));
        }
    }
    guest::leave_with(load32(result));
}

// (animation source, record): a model built from the record's bone object, for a record that has
// one and no model yet; its controller's owner is the record.
GUEST_FUNCTION(CreatePlayerModel, 0x0DD68D) {
    constexpr GuestVa self = gva::CreatePlayerModel;
    frame_enter();
    const GuestVa r = arg32(1);
    if (r != 0 && load32(r + kModel) == 0 && load32(r + kModelObject) != 0) {
        store32(r + kModel, call_cdecl(*this, gva::ModelInstanceCreate, self, {arg32(0), load32(r + kModelObject)}));
        if (load32(r + kModel) != 0)
            call_cdecl(*this, gva::ObjSetSub184, self, {load32(load32(r + kModel) + anim::kMdlController), r});
    }
    frame_leave();
    ret();
}

// (record): the bone object and the node forgotten, the model destroyed.
GUEST_FUNCTION(ReleaseObjectModel, 0x0DD6F3) {
    constexpr GuestVa self = gva::ReleaseObjectModel;
    frame_enter();
    const GuestVa r = arg32(0);
    if (r != 0) {
        store32(r + kModelObject, 0);
        store32(r + kNode, 0);
        if (load32(r + kModel) != 0) {
            call_cdecl(*this, gva::ModelInstanceDestroy, self, {load32(r + kModel)});
            store32(r + kModel, 0);
        }
    }
    frame_leave();
    ret();
}

// (record): the second channel's state drawn from the title's table, set without force (a state
// the record holds is skipped). A table that chooses nothing sets nothing.
GUEST_FUNCTION(PickChannel2State, 0x0DE3B9) {
    constexpr GuestVa self = gva::PickChannel2State;
    frame_enter();
    const GuestVa e = weighted_draw::draw_entry(*this, guest::kChannel2States, guest::kChannel2EntryBytes, self);
    if (e != 0)
        call_cdecl(*this, gva::SetPlayerState, self, {arg32(0), load32(e + weighted_draw::kState), 0, 0, guest::kSecondChannel});
    frame_leave();
    ret();
}

// (record): eax = 1 when the first channel holds an animation (its word +24 is not -1). The
// record must have a model.
GUEST_FUNCTION(PlayerAnimWord24Set, 0x0DD9BF) {
    frame_enter();
    const GuestVa first = guest::controller_of(arg32(0)) + anim::kCtlChannels;
    guest::leave_with(load32(first + anim::kChAnim) != 0xFFFFFFFFu ? 1 : 0);
}

// (record): eax = the first channel's flag 0x10 as 0 or 1. The record must have a model.
GUEST_FUNCTION(PlayerAnimFlag10Set, 0x0DDDFB) {
    frame_enter();
    const GuestVa first = guest::controller_of(arg32(0)) + anim::kCtlChannels;
    guest::leave_with((load32(first + anim::kChFlags) >> 4) & 1);
}

// (record): eax = the frames until the player, at height +240 rising at +288 a frame, is back on
// the ground: the later root of the fall that passes the threshold, plus the added constant,
// truncated; 1 when neither passes. The frame step is read twice, the square root taken once per
// root.
GUEST_FUNCTION(PlayerMoveTicks, 0x0DE20C) {
    constexpr GuestVa self = gva::PlayerMoveTicks;
    frame_enter(20);
    const GuestVa g = cpu.ebp - 4, d = cpu.ebp - 8, t1 = cpu.ebp - 12, t2 = cpu.ebp - 16, result = cpu.ebp - 20;
    const GuestVa r = arg32(0);
    // g = K2 (K1 step) step
    call(gva::GetFrameStep, self);
    fmul(K(guest::kGravityA));
    fmul(K(guest::kGravityB));
    fstp_f32(g);
    call(gva::GetFrameStep, self);
    fmul(loadf32(g));
    fstp_f32(g);
    // D = v v - K3 g y
    fld_f32(r + kStepY);
    fmul(loadf32(r + kStepY));
    fld_f32(guest::kDiscFactor);
    fmul(loadf32(g));
    fmul(loadf32(r + kPosY));
    fsubp(1);
    fstp_f32(d);
    // t = (K4 v +- sqrt D) / (K5 g), the root taken afresh for each
    const auto root = [&](bool plus, GuestVa t) {
        fld_f32(r + kStepY);
        fmul(K(guest::kRootV));
        push32(load32(d));
        call(gva::SqrtFast, self);
        pop_args(4);
        if (plus) faddp(1);
        else fsubp(1);
        fld_f32(guest::kRootDiv);
        fmul(loadf32(g));
        fdivp(1);
        fstp_f32(t);
    };
    root(true, t1);
    root(false, t2);
    // The later root that passes the threshold, plus the constant, truncated.
    store32(result, 1);
    for (const GuestVa t : {t1, t2}) {
        fld_f32(t);
        if (fcomp(K(guest::kRootMin)) == kAbove) {
            fld_f32(t);
            fadd(K(guest::kRootAdd));
            call(gva::CrtFloatToInt, self);
            store32(result, cpu.eax);
        }
    }
    guest::leave_with(load32(result));
}

// (x): st(0) = x without its fraction, one more when the fraction (x less its truncation, as a
// float) is above the threshold. A negative x has a fraction of 0 or below.
GUEST_FUNCTION(RoundToInt, 0x0DE377) {
    constexpr GuestVa self = gva::RoundToInt;
    frame_enter(8);
    const GuestVa n = cpu.ebp - 4, fraction = cpu.ebp - 8;
    fld_f32(arg_addr(0));
    call(gva::CrtFloatToInt, self);
    store32(n, cpu.eax);
    fld_f32(arg_addr(0));
    fild32(n);
    fsubp(1);
    fstp_f32(fraction);
    fld_f32(fraction);
    if (fcomp(K(guest::kRoundHalf)) == kAbove) {
        fld_f32(arg_addr(0));
        fsub(loadf32(fraction));
        fadd(K(guest::kRoundOne));
    } else {
        fld_f32(arg_addr(0));
        fsub(loadf32(fraction));
    }
    frame_leave();
    ret();
}
