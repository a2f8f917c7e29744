// The animation script interpreter: each frame every running channel that is not held or
// delayed executes opcodes of its set's byte code through the opcode table until a built-in
// opcode ends its step; custom opcodes (160 to 255) get their arguments and leave their result
// in the channel's state word. With the built-in opcodes that wait, branch, stop and pick an
// animation, the starting of scripts, the opcode registry and the global speed factor.
//
// Scripts are game data: a step that runs 4,096 opcodes without ending, or reaches a position
// outside its set's file, stops its channel with one line on standard error (the first 16 such
// stops of a run; a bad set stops its channels again at every start of a script).
#include <cstdint>

#include "host/core/translated.h"
#include "host/platform/log.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/console/crt/crt_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace guest {
namespace {
constexpr uint32_t kStepOpcodeLimit = 4096;

GuestVa channel_at(GuestVa controller, uint32_t i) { return controller + kCtlChannels + kChannelBytes * i; }
uint32_t position(GuestVa channel) { return load32(channel + kChPosition); }
void move_position(GuestVa channel, int32_t by) { store32(channel + kChPosition, position(channel) + by); }
// The operand bytes at the channel's script position, read at any alignment.
GuestVa operand_at(GuestVa set, GuestVa channel, uint32_t offset = 0) {
    return load32(set + kSetCode) + position(channel) + offset;
}
// Whether the byte at address at lies in the set's file.
bool inside_file(GuestVa set, uint64_t at) {
    if (set == 0 || load32(set + kSetData) == 0) return false;
    return at >= load32(set + kSetData) && at < uint64_t{load32(set + kSetData)} + load32(set + kSetSize);
}
// Whether the bytes from code + position on lie in the set's file.
bool position_inside(GuestVa set, GuestVa channel, uint32_t bytes = 1) {
    const uint64_t at = uint64_t{load32(set + kSetCode)} + position(channel);
    return inside_file(set, at) && inside_file(set, at + bytes - 1);
}
// The channel stopped as AnimOpStop stops it, with a warning saying why: the first 16 of a run in
// full, later ones counted by the log's budget, so a bad set that stops every script it starts
// does not fill the log.
LogLimit g_stops{16};
void stop_channel(GuestVa controller, GuestVa channel, const char* why) {
    LOG_LIMITED(g_stops, title, kLogWarn, "animation: script %d of controller %08X stopped at position %u: %s",
                load_s16(channel + kChScript), controller, position(channel), why);
    store32(channel + kChFlags, (load32(channel + kChFlags) | kChStopped) & ~kChRunning);
}
}  // namespace
}  // namespace guest

// AnimControllerRunChannels(controller): per channel, a hold skips this tick (and is cleared), a
// channel that does not run is skipped, a delay counts down; else its script runs a step.
GUEST_FUNCTION(AnimControllerRunChannels, 0x016116) {
    frame_enter();
    const GuestVa c = arg32(0), set = load32(c + kCtlSet);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(c + kCtlChannelCount); ++i) {
        const GuestVa channel = guest::channel_at(c, i);
        const uint32_t flags = load32(channel + kChFlags);
        if (flags & kChHold) {
            store32(channel + kChFlags, flags & ~kChHold);
            continue;
        }
        if (!(flags & kChRunning)) continue;
        if (load32(channel + kChDelay) != 0) {
            store32(channel + kChDelay, load32(channel + kChDelay) - 1);
            continue;
        }
        call_cdecl(*this, gva::AnimChannelRunScript, gva::AnimControllerRunChannels, {c, channel, set});
    }
    leave();
}

// AnimChannelRunScript(controller, channel, set): opcodes from the channel's position until a
// built-in one answers 0. A custom opcode's signed argument count byte is followed by that many
// i32 arguments; the first 16 reach its array, the rest are stepped over.
GUEST_FUNCTION(AnimChannelRunScript, 0x0161C8) {
    constexpr GuestVa self = gva::AnimChannelRunScript;
    frame_enter(4 * kMaxCustomArgs);
    const GuestVa args = cpu.ebp - 4 * kMaxCustomArgs;
    const GuestVa c = arg32(0), channel = arg32(1), set = arg32(2);
    uint32_t go_on = 1;
    for (uint32_t executed = 0; go_on != 0; ++executed) {
        const char* stop = !guest::position_inside(set, channel)       ? "outside its set"
                           : executed == guest::kStepOpcodeLimit ? "4096 opcodes without the end of a step"
                                                                 : nullptr;
        if (stop != nullptr) {
            guest::stop_channel(c, channel, stop);
            return leave();
        }
        const uint32_t op = load8(guest::operand_at(set, channel));
        const GuestVa handler = load32(kOpcodeTable + 4 * op);
        store8(channel + kChLastOp, static_cast<uint8_t>(op));
        guest::move_position(channel, 1);
        if (op < kFirstCustomOpcode) {
            cpu.eax = set;
            cpu.ecx = c;
            cpu.edx = channel;
            go_on = call_cdecl_indirect(*this, handler, self, {c, set, channel});
            continue;
        }
        const int32_t n = load_s8(guest::operand_at(set, channel));
        store32(channel + kChResume, guest::position(channel) - 1);
        guest::move_position(channel, 1);
        for (int32_t k = 0; k < n; ++k) {
            if (k < static_cast<int32_t>(kMaxCustomArgs)) store32(args + 4 * k, load32(guest::operand_at(set, channel)));
            guest::move_position(channel, 4);
        }
        store32(channel + kChState, call_cdecl_indirect(*this, handler, self, {c, set, channel, args}));
    }
    leave();
}

// AnimPlay(controller, i16 script, u16 mask): every channel whose mask meets mask starts the
// script and runs; its delay, state and the rest are kept.
GUEST_FUNCTION(AnimPlay, 0x0163C8) {
    frame_enter();
    const GuestVa c = arg32(0), set = load32(c + kCtlSet);
    const uint32_t start = load32(load32(set + kSetStarts) + 4 * static_cast<uint32_t>(load_s16(arg_addr(1))));
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(c + kCtlChannelCount); ++i) {
        const GuestVa channel = guest::channel_at(c, i);
        if ((load16(channel + kChMask) & load16(arg_addr(2))) == 0) continue;
        store32(channel + kChPosition, start);
        store16(channel + kChScript, load16(arg_addr(1)));
        store32(channel + kChFlags, (load32(channel + kChFlags) | kChRunning) & ~kChStopped);
    }
    leave();
}

// AnimRegisterOpcode(u8 opcode, handler): the handler stored in a free entry; a taken one stays.
GUEST_FUNCTION(AnimRegisterOpcode, 0x016478) {
    frame_enter();
    const GuestVa entry = kOpcodeTable + 4 * load8(arg_addr(0));
    if (load32(entry) == 0) store32(entry, arg32(1));
    leave();
}

// AnimClearCustomOpcodes(): entries 160 to 254 cleared.
GUEST_FUNCTION(AnimClearCustomOpcodes, 0x015FEA) {
    frame_enter();
    for (uint32_t op = kFirstCustomOpcode; op <= kLastClearedOpcode; ++op) store32(kOpcodeTable + 4 * op, 0);
    leave();
}

// AnimSetScriptCallback(routine): the routine two timed-run opcodes ask for a duration.
GUEST_FUNCTION(AnimSetScriptCallback, 0x016499) {
    frame_enter();
    store32(kScriptCallback, arg32(0));
    leave();
}

// GetAnimSpeed(): the speed factor on the x87 stack. SetAnimSpeed(value): stored unchanged,
// and answered.
GUEST_FUNCTION(GetAnimSpeed, 0x012B60) {
    frame_enter();
    fld_f32(kSpeedScale);
    leave();
}
GUEST_FUNCTION(SetAnimSpeed, 0x012B6B) {
    frame_enter();
    store32(kSpeedScale, arg32(0));
    leave_with(arg32(0));
}

// AnimControllerNotify(controller): reads the owning model and does nothing with it.
GUEST_FUNCTION(AnimControllerNotify, 0x015CC5) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kCtlModel);
    leave();
}

// AnimReloadSets(): every loaded set read again into a new block (its reference count kept, the
// block it replaces freed), then every channel of the controllers on it restarted on its
// script. A set whose file cannot be loaded again stays as it was.
GUEST_FUNCTION(AnimReloadSets, 0x01601D) {
    constexpr GuestVa self = gva::AnimReloadSets;
    frame_enter();
    for (uint32_t k = 0; k < kSetTotal; ++k) {
        const GuestVa set = kSets + kSetBytes * k;
        const GuestVa old = load32(set + kSetData);
        if (old == 0) continue;
        const uint16_t refs = load16(set + kSetRefs);
        const bool reloaded = call_cdecl(*this, gva::AnimSetLoad, self, {set + kSetName, set}) != 0;
        store16(set + kSetRefs, refs);
        if (reloaded && load32(set + kSetData) != old) call_cdecl(*this, gva::TitleFree, self, {old});
        for (GuestVa c = load32(kControllerList); c != 0; c = load32(c + kCtlNext)) {
            if (load32(c + kCtlSet) != set) continue;
            for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(c + kCtlChannelCount); ++i) {
                const GuestVa channel = guest::channel_at(c, i);
                call_cdecl(*this, gva::AnimPlay, self, {c, load32(channel + kChScript), load32(channel + kChMask)});
            }
        }
    }
    leave();
}

// AnimChannelClearPending(channel): no pending selection; 1.
GUEST_FUNCTION(AnimChannelClearPending, 0x014F0B) {
    frame_enter();
    store16(arg32(0) + kChPendingBlend, 0xFFFF);
    leave_with(1);
}

// The built-in opcodes of this file, each (controller, set, channel) with its operands at the
// channel's position: 0 ends the channel's step for this tick.

// AnimOpDelay(u16 d): the delay d; 0.
GUEST_FUNCTION(AnimOpDelay, 0x0136AE) {
    frame_enter();
    const GuestVa set = arg32(1), channel = arg32(2);
    const uint32_t d = load16(guest::operand_at(set, channel));
    guest::move_position(channel, 2);
    store32(channel + kChDelay, d);
    leave_with(0);
}

// AnimOpRandomDelay(u16 lo, u16 hi): the delay lo + rand() mod (hi - lo + 1), in signed 16-bit
// arithmetic; a range of size 0 gives lo without a draw. 0.
GUEST_FUNCTION(AnimOpRandomDelay, 0x013704) {
    frame_enter();
    const GuestVa set = arg32(1), channel = arg32(2);
    const uint16_t lo = load16(guest::operand_at(set, channel)), hi = load16(guest::operand_at(set, channel, 2));
    guest::move_position(channel, 4);
    const int16_t n = static_cast<int16_t>(hi - lo + 1);
    int32_t offset = 0;
    if (n != 0) offset = static_cast<int32_t>(call_cdecl(*this, gva::CrtRand, gva::AnimOpRandomDelay)) % n;
    store32(channel + kChDelay, static_cast<uint32_t>(int32_t{static_cast<int16_t>(lo + offset)}));
    leave_with(0);
}

// AnimOpStop(): the channel stopped; 0.
GUEST_FUNCTION(AnimOpStop, 0x0137CF, 0x015B98) {
    frame_enter();
    const GuestVa channel = arg32(2);
    store32(channel + kChFlags, load32(channel + kChFlags) | kChStopped);
    store32(channel + kChFlags, load32(channel + kChFlags) & ~kChRunning);
    leave_with(0);
}

// AnimOpSetAnim(u16 k): the set's animation k from its start, no pending selection; 1.
GUEST_FUNCTION(AnimOpSetAnim, 0x0137F4) {
    constexpr GuestVa self = gva::AnimOpSetAnim;
    frame_enter();
    const GuestVa set = arg32(1), channel = arg32(2);
    const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(load_s16(guest::operand_at(set, channel))));
    guest::move_position(channel, 2);
    store32(channel + kChAnim, call_cdecl(*this, gva::AnimSetAnimAt, self, {set, k}));
    call_cdecl(*this, gva::AnimChannelClearPending, self, {channel});
    store32(channel + kChTime, 0);
    store32(channel + kChTargetTime, 0);
    store32(channel + kChRunWord, 0);
    leave_with(1);
}

// AnimOpWaitBlend(): one tick of the channel's blend; the step ends (the opcode runs again next
// tick) until the blend's length is reached, which clears it and goes on.
GUEST_FUNCTION(AnimOpWaitBlend, 0x015CD9) {
    frame_enter();
    const GuestVa c = arg32(0), channel = arg32(2);
    store32(channel + kChBlendStep, load32(channel + kChBlendStep) + 1);
    if (load_s32(channel + kChBlendStep) >= load_s32(channel + kChBlendLength)) {
        store32(channel + kChBlendStep, 0);
        store32(channel + kChBlendLength, 0);
        call_cdecl(*this, gva::AnimControllerNotify, gva::AnimOpWaitBlend, {c});
        return leave_with(1);
    }
    guest::move_position(channel, -1);
    leave_with(0);
}

// AnimOpJump(i32 target): the position target; the script number of the script starting there,
// when one does. 1.
GUEST_FUNCTION(AnimOpJump, 0x015D33) {
    frame_enter();
    const GuestVa set = arg32(1), channel = arg32(2);
    const uint32_t target = load32(guest::operand_at(set, channel));
    store32(channel + kChPosition, target);
    for (uint32_t k = 0; static_cast<int32_t>(k) < load_s32(set + kSetScriptCount); ++k) {
        if (load32(load32(set + kSetStarts) + 4 * k) == target) {
            store16(channel + kChScript, static_cast<uint16_t>(k));
            break;
        }
    }
    leave_with(1);
}

// AnimOpBranchIfState(u8 v, i32 target): to target when the state word is v. 1.
GUEST_FUNCTION(AnimOpBranchIfState, 0x015E70) {
    frame_enter();
    const GuestVa set = arg32(1), channel = arg32(2);
    const uint32_t v = load8(guest::operand_at(set, channel)), target = load32(guest::operand_at(set, channel, 1));
    if (load32(channel + kChState) == v)
        store32(channel + kChPosition, target);
    else
        guest::move_position(channel, 5);
    leave_with(1);
}

// AnimOpTestAnimList(i16 ..., -1): the state word 1 when the channel's animation is in the
// list (the terminator compared too), else 0; the position past the terminator. 1.
// In a set whose code lies in its file (every set the loader makes), a list without its
// terminator ends at the file's end, a last entry cut by it unread: read on, it would run through
// whatever memory follows until two bytes happened to read 0xFFFF. The list of a set record
// whose code lies elsewhere (no set the loader makes) is read to its terminator.
GUEST_FUNCTION(AnimOpTestAnimList, 0x015F3A) {
    frame_enter();
    const GuestVa set = arg32(1), channel = arg32(2);
    const bool bounded = guest::inside_file(set, load32(set + kSetCode));
    uint32_t found = 0;
    int32_t v;
    do {
        if (bounded && !guest::position_inside(set, channel, 2)) {
            // An entry cut by the file's end is stepped over unread, as its read would step it.
            if (guest::position_inside(set, channel)) guest::move_position(channel, 2);
            break;
        }
        v = load_s16(guest::operand_at(set, channel));
        guest::move_position(channel, 2);
        if (v == load_s32(channel + kChAnim)) found = 1;
    } while (v != -1);
    store32(channel + kChState, found);
    leave_with(1);
}

// AnimOpWaitWhileFalse(): with a state word of 0 back to the last custom opcode, ending the
// step; else on. 1 when the state word is not 0.
GUEST_FUNCTION(AnimOpWaitWhileFalse, 0x015FC7) {
    frame_enter();
    const GuestVa channel = arg32(2);
    if (load32(channel + kChState) != 0) return leave_with(1);
    store32(channel + kChPosition, load32(channel + kChResume));
    leave_with(0);
}
