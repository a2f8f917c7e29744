// The action replay's state object: the reset of its record, the ring of 305 recorded frames in a
// buffer the file loader may borrow, and the accessors of its mode, position, speed, requests and
// matrix block.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/state/replay_names.h"
#include "title/state/replay_steps.h"

// Routines of families above this one.
GUEST_EXTERN(TitleCalloc, 0x073DB1)  // (tag, count, size, tag2) -> zero-filled block or 0
GUEST_EXTERN(TitleFree, 0x073E11)    // (block)

namespace guest {
namespace {
using namespace replay;
constexpr uint32_t kNone = 0xFFFFFFFFu, kOff = 1, kOn = 2, kOptionBit = 0x20;
constexpr uint32_t kScaleBits = 0x447A0000u, kDefaultLength = 10;
constexpr uint32_t kAllocTag = 0, kAllocTag2 = 4;

void set(uint32_t field, uint32_t value) { store32(kState + field, value); }
uint32_t get(uint32_t field) { return load32(kState + field); }

// The reset that every lifecycle routine shares, after the run state and the option flag.
void reset_fields() {
    set(kMode, kNone);
    for (uint32_t field : {kOldest, kWrite, kFrameA, kFrameB, kBlend, kIntervalCounter}) set(field, 0);
    set(kInterval, 1);
    for (uint32_t field : {kSpeedF, kWrapped, kPosition, kSpeed}) set(field, 0);
    set(kScale, kScaleBits);
    set(kHold, kNone);
    set(kAutoRequest, 0);
    set(kLength, kDefaultLength);
    set(kViewerRequest, kNone);
}

void reset_with_run_state_off() {
    set(kRunState, kOff);
    set(kOption, 1);
    reset_fields();
}

void getter(uint32_t field) {
    cpu.eax = get(field);
    ret();
}
void setter(uint32_t field) {
    set(field, stack_arg32(0));
    ret();
}
}  // namespace
}  // namespace guest

// (): the reset with run state 1 and option flag 1, then the zero-filled buffer of 305 frames
// (0 when the heap has none).
GUEST_FUNCTION(StateObjectInit, 0x12FA90) {
    using namespace guest;
    using namespace guest::replay;
    reset_with_run_state_off();
    store32(kBufferWord, call_cdecl(*this, gva::TitleCalloc, gva::StateObjectInit, {kAllocTag, kFrames, kFrameBytes, kAllocTag2}));
    ret();
}

// (): the same reset, then the buffer given back.
GUEST_FUNCTION(ReplayShutdown, 0x12FB7D) {
    using namespace guest;
    using namespace guest::replay;
    reset_with_run_state_off();
    call_cdecl(*this, gva::TitleFree, gva::ReplayShutdown, {load32(kBufferWord)});
    store32(kBufferWord, 0);
    ret();
}

// (): the option flag from bit 0x20 of the game options, then every field of the reset but the run
// state; the lent flag, the previous copies, the start frame, +0x58, +0x5C and the buffer stay.
GUEST_FUNCTION(StateBReset, 0x1326C5) {
    using namespace guest;
    using namespace guest::replay;
    set(kOption, (load32(kGameOptions) & kOptionBit) != 0 ? 1 : 0);
    reset_fields();
    ret();
}

// (): mode -1; oldest index, write index, frame A and the float speed 0; interval 1.
GUEST_FUNCTION(StateBClear, 0x132666) {
    using namespace guest;
    using namespace guest::replay;
    set(kMode, kNone);
    for (uint32_t field : {kOldest, kWrite, kFrameA, kSpeedF}) set(field, 0);
    set(kInterval, 1);
    ret();
}

GUEST_FUNCTION(StateBSetWord0, 0x12FC58) { guest::setter(guest::replay::kLent); }
GUEST_FUNCTION(StateBGetWord0, 0x12FC65) { guest::getter(guest::replay::kLent); }

GUEST_FUNCTION(StateBBlockCapacity, 0x130192) {
    using namespace guest::replay;
    cpu.eax = load32(kBufferWord) != 0 ? kFrames * kFrameBytes : 0;
    ret();
}

GUEST_FUNCTION(StateBGetBlock, 0x1301A9) {
    cpu.eax = load32(guest::replay::kBufferWord);
    ret();
}

GUEST_FUNCTION(ReplaySetRunState, 0x12FC6F) { guest::setter(guest::replay::kRunState); }
GUEST_FUNCTION(StateBGetWord04, 0x12FC7C) { guest::getter(guest::replay::kRunState); }

GUEST_FUNCTION(StateBSetWord4To1, 0x1326A7) {
    guest::set(guest::replay::kRunState, guest::kOff);
    ret();
}

GUEST_FUNCTION(StateBSetWord4To2, 0x1326B6) {
    guest::set(guest::replay::kRunState, guest::kOn);
    ret();
}

GUEST_FUNCTION(StateBGetMode, 0x132796, 0x1327AD) { guest::getter(guest::replay::kMode); }
GUEST_FUNCTION(StateBSetMode, 0x1327A0, 0x1327B7) { guest::setter(guest::replay::kMode); }

// () -> 1 while a playback of some kind runs (modes 1 to 4).
GUEST_FUNCTION(StateBModeIsActive, 0x1327C4) {
    const int32_t mode = static_cast<int32_t>(guest::get(guest::replay::kMode));
    cpu.eax = mode >= 1 && mode <= 4 ? 1 : 0;
    ret();
}

GUEST_FUNCTION(StateBGetWord50, 0x12FC86) { guest::getter(guest::replay::kOption); }
GUEST_FUNCTION(StateBSetWord50, 0x12FC90) { guest::setter(guest::replay::kOption); }

// (frame): position = frame x scale truncated toward zero, then frame A = frame.
GUEST_FUNCTION(StateBSetWord34, 0x132831) {
    using namespace guest;
    using namespace guest::replay;
    fild32(cpu.esp + 4);
    fmul(loadf32(kState + kScale));
    set(kPosition, truncate_st0(*this, gva::StateBSetWord34));
    set(kFrameA, stack_arg32(0));
    ret();
}

GUEST_FUNCTION(StateBGetReplayFrame, 0x132851) { guest::getter(guest::replay::kFrameA); }
GUEST_FUNCTION(StateBGetWord14, 0x13285B) { guest::getter(guest::replay::kOldest); }
GUEST_FUNCTION(StateBGetRecordFrame, 0x132865) { guest::getter(guest::replay::kWrite); }
GUEST_FUNCTION(ReplaySetSpeed, 0x132925) { guest::setter(guest::replay::kSpeed); }
GUEST_FUNCTION(ReplayGetSpeed, 0x132932) { guest::getter(guest::replay::kSpeed); }

// (speed float): the speed truncated toward zero, then the float speed.
GUEST_FUNCTION(StateBSetWord44, 0x13280C) {
    using namespace guest;
    using namespace guest::replay;
    fld_f32(cpu.esp + 4);
    set(kSpeed, truncate_st0(*this, gva::StateBSetWord44));
    set(kSpeedF, stack_arg32(0));
    ret();
}

GUEST_FUNCTION(ReplayGetSpeedF, 0x132826) {
    fld_f32(guest::replay::kState + guest::replay::kSpeedF);
    ret();
}

GUEST_FUNCTION(ReplaySetRecordInterval, 0x1327F5) { guest::setter(guest::replay::kInterval); }
GUEST_FUNCTION(ReplayGetRecordInterval, 0x132802) { guest::getter(guest::replay::kInterval); }

// () -> the integer quotient of the shown frame's place in the recording, as a float: frame A over
// the write index before the ring wraps; after it frame A over the frames from the oldest to the
// end while frame A lies above the oldest, else the frames up to frame A over the write index. A
// write index of 0 (just after a reset or a wrap) answers 0.0 rather than dividing by it.
GUEST_FUNCTION(ReplayGetProgress, 0x132886) {
    using namespace guest;
    using namespace guest::replay;
    frame_enter(4);
    const int32_t oldest = static_cast<int32_t>(get(kOldest)), write = static_cast<int32_t>(get(kWrite)),
                  frame_a = static_cast<int32_t>(get(kFrameA));
    int32_t q = 0;
    if (oldest < write) {
        q = frame_a / write;
    } else {
        const int32_t k = static_cast<int32_t>(kFrames) - oldest;
        if (oldest < frame_a)
            q = frame_a / k;
        else if (write != 0)
            q = (k + frame_a) / write;
    }
    store32(cpu.ebp - 4, static_cast<uint32_t>(q));
    fild32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// (request, length): the automatic replay asked for and its length.
GUEST_FUNCTION(ReplayRequest, 0x1328F8) {
    using namespace guest;
    using namespace guest::replay;
    set(kAutoRequest, stack_arg32(0));
    set(kLength, stack_arg32(1));
    ret();
}

GUEST_FUNCTION(ReplaySetViewerRequest, 0x13286F) { guest::setter(guest::replay::kViewerRequest); }
GUEST_FUNCTION(ReplayGetViewerRequest, 0x13287C) { guest::getter(guest::replay::kViewerRequest); }
GUEST_FUNCTION(ReplaySetHold, 0x13290E) { guest::setter(guest::replay::kHold); }
GUEST_FUNCTION(ReplayGetHold, 0x13291B) { guest::getter(guest::replay::kHold); }
GUEST_FUNCTION(ReplaySetWord58, 0x132A32) { guest::setter(guest::replay::kWord58); }
GUEST_FUNCTION(ReplaySetWord5C, 0x132A25) { guest::setter(guest::replay::kWord5C); }

GUEST_FUNCTION(ReplayGetPoseMatrix, 0x132A01) {
    cpu.eax = guest::replay::kPoseMatrices + 64 * stack_arg32(0);
    ret();
}

GUEST_FUNCTION(ReplayGetSceneMatrix, 0x132A11) {
    cpu.eax = guest::replay::kSceneMatrix;
    ret();
}

GUEST_FUNCTION(ReplayGetSpareMatrix, 0x132A1B) {
    cpu.eax = guest::replay::kSpareMatrix;
    ret();
}

// (x) -> x less x truncated toward zero by the run-time's conversion, rounded to single: it has the
// sign of x (2.75 gives 0.75, -1.25 gives -0.25).
GUEST_FUNCTION(FloatFraction, 0x130163) {
    using namespace guest;
    frame_enter(4);
    const GuestVa whole = cpu.ebp - 4;
    fld_f32(arg_addr(0));
    store32(whole, truncate_st0(*this, gva::FloatFraction));
    fld_f32(arg_addr(0));
    fild32(whole);
    fsubp(1);
    fstp_f32(whole);
    fld_f32(whole);
    frame_leave();
    ret();
}
