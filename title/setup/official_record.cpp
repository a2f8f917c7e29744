// The extra player's record: the match official, a 23rd player record of neither side, which
// no pad controls and which the players' per-frame logic recognises by its active word. Its
// model fields, state word and move kind are left as they are by the match-start values, so a
// reset between matches keeps the state and move kind the official ended the last one with.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/setup/official_names.h"

// Routines of families above this one and beside it: named here rather than by including their
// headers.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)       // -> st(0) = the frame's time step
GUEST_EXTERN(SetPlayerField696, 0x0DCE52)  // (record, value): the hand-over word

namespace guest {
namespace {
using namespace official;
constexpr GuestVa kStepScale = 0x231238;
constexpr uint32_t kOne = 0x3F800000, kStartZ = 0xC38C0000;  // 1.0, -280.0

GuestVa record_of(uint32_t index) { return kExtraPlayer + kRecordBytes * index; }
}  // namespace
}  // namespace guest

// (record, index): the official's values at the start of a match, in the title's order.
GUEST_FUNCTION(InitExtraPlayer, 0x12E897) {
    constexpr GuestVa self = gva::InitExtraPlayer;
    frame_enter();
    call_cdecl(*this, gva::Vec4Set, self, {arg32(0) + kDirection, kOne, 0, 0});
    call_cdecl(*this, gva::Vec4Set, self, {arg32(0) + kPosition, 0, 0, kStartZ});
    call_cdecl(*this, gva::Vec4Set, self, {arg32(0) + kVecA, 0, 0, 0});
    call_cdecl(*this, gva::Vec4Set, self, {arg32(0) + kVelocity, 0, 0, 0});
    store32(arg32(0) + 504, 0);
    store32(arg32(0) + kPad, 0xFFFFFFFF);
    store32(arg32(0) + 588, 0);
    store32(arg32(0) + kFlags2, 0);
    store32(arg32(0) + kOwnIndex, arg32(1) + kFirstIndex);
    store32(arg32(0) + kSide, 0xFFFFFFFF);
    store32(arg32(0) + kVecE + 0, 0);
    store32(arg32(0) + kVecE + 4, 0);
    store32(arg32(0) + kVecE + 8, 0);
    call_cdecl(*this, gva::Vec3Copy, self, {arg32(0) + kRotation, arg32(0) + kVecE});
    for (const uint32_t off : {652u, 656u, 500u, 496u, 488u, 492u, 480u, 484u, 552u}) store32(arg32(0) + off, 0);
    call(gva::GetFrameStep, self);
    fmul(K(kStepScale));
    fstp_f32(arg32(0) + kStepFactor);
    store32(arg32(0) + kMoveHeading, kNoMarkBits);
    store32(arg32(0) + kMark, kNoMarkBits);
    store32(arg32(0) + kMark528, kNoMarkBits);
    store32(arg32(0) + 744, 0);
    store32(arg32(0) + 748, 0);
    store32(arg32(0) + kMode, kOfficialMode);
    store32(arg32(0) + kActive, kOfficialActive);
    call_cdecl(*this, gva::SetPlayerField696, self, {arg32(0), 0});
    frame_leave();
    ret();
}

// (index): the match-start values again for an index that has a record.
GUEST_FUNCTION(ResetExtraPlayer, 0x12EA80) {
    constexpr GuestVa self = gva::ResetExtraPlayer;
    frame_enter();
    const GuestVa record = call_cdecl(*this, gva::GetExtraPlayer, self, {arg32(0)});
    if (record != 0) call_cdecl(*this, gva::InitExtraPlayer, self, {record, arg32(0)});
    frame_leave();
    ret();
}

// (address) -> 1 when it is the record of an extra player index.
GUEST_FUNCTION(IsExtraPlayer, 0x12EC64) {
    frame_enter();
    uint32_t result = 0;
    for (uint32_t i = 0; i < kExtraCount; ++i) {
        if (record_of(i) == arg32(0)) {
            result = 1;
            break;
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (index) -> the record, 0 for a negative index or one past the array.
GUEST_FUNCTION(GetExtraPlayer, 0x12ECAF) {
    frame_enter();
    const int32_t index = static_cast<int32_t>(arg32(0));
    cpu.eax = index < 0 || index >= static_cast<int32_t>(kExtraCount) ? 0 : record_of(arg32(0));
    frame_leave();
    ret();
}

// (item) -> item, stored as the item the official shows.
GUEST_FUNCTION(SetShownItemIndex, 0x12FA7B) {
    frame_enter();
    store32(kShownItemIndex, arg32(0));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
