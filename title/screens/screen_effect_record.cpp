// The full-screen effect's record: taking and releasing it with its capture slot, the reset, and
// the field accessors its starters configure it through. No accessor checks the record index
// or the corner number: the title passes constants.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screen_effect_names.h"

using namespace screen_effect;

namespace guest {
namespace {
GuestVa rec(uint32_t i) { return record(i); }

// (i, v): the field = v, bit for bit.
void set_field(uint32_t offset) {
    frame_enter();
    store32(rec(arg32(0)) + offset, arg32(1));
    frame_leave();
    ret();
}
// (i, out): *out = the field.
void get_field(uint32_t offset) {
    frame_enter();
    store32(arg32(1), load32(rec(arg32(0)) + offset));
    frame_leave();
    ret();
}
// (i, k, x, y): pair k of the array at offset = (x, y), bit for bit.
void set_pair(uint32_t offset) {
    frame_enter();
    store32(rec(arg32(0)) + offset + 8 * arg32(1), arg32(2));
    store32(rec(arg32(0)) + offset + 8 * arg32(1) + 4, arg32(3));
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (out): takes the free record, its capture slot and the camera's view; *out = its index or -1.
GUEST_FUNCTION(TakeScreenEffectSlot, 0x15E738) {
    constexpr GuestVa self = gva::TakeScreenEffectSlot;
    frame_enter();
    bool taken = false;
    for (uint32_t i = 0; i < 1; ++i) {
        if (load_s32(guest::rec(i) + kSlot) == -1) {
            store32(guest::rec(i) + kSlot, 0);
            store32(arg32(0), i);
            taken = true;
            break;
        }
    }
    if (!taken) {
        store32(arg32(0), 0xFFFFFFFFu);
        frame_leave();
        return ret();
    }
    const uint32_t s = load32(arg32(0));
    call_cdecl(*this, gva::ScreenEffectTakeCapture, self, {guest::rec(s) + kCapture});
    if (load_s32(guest::rec(s) + kCapture) != -1) {
        // The getter is pushed a second word it never reads, and its answer is dropped.
        call_cdecl(*this, gva::ScreenEffectGetCaptureMode, self, {load32(guest::rec(s) + kCapture), 1});
        const uint32_t view = call_cdecl(*this, gva::GetCameraView, self);
        call_cdecl(*this, gva::ScreenEffectSetCameraView, self, {load32(guest::rec(s) + kCapture), view});
    }
    store32(guest::rec(s) + kDuration, 255);
    frame_leave();
    ret();
}

// (i): frees record i, then its capture slot (whose word keeps its value).
GUEST_FUNCTION(ReleaseScreenEffectSlot, 0x15E84A) {
    frame_enter();
    store32(guest::rec(arg32(0)) + kSlot, 0xFFFFFFFFu);
    store32(guest::rec(arg32(0)) + kState, 0);
    store32(guest::rec(arg32(0)) + kCounter, 0);
    store32(guest::rec(arg32(0)) + kDuration, 0);
    call_cdecl(*this, gva::ScreenEffectFreeCapture, gva::ReleaseScreenEffectSlot,
               {load32(guest::rec(arg32(0)) + kCapture)});
    frame_leave();
    ret();
}

// (): stops every effect: hidden, free and idle.
GUEST_FUNCTION(ResetScreenEffects, 0x15D2F2) {
    frame_enter();
    for (uint32_t i = 0; i < 1; ++i) {
        store32(guest::rec(i) + kCounter, 0);
        store32(guest::rec(i) + kShown, 0);
        call_cdecl(*this, gva::ReleaseScreenEffectSlot, gva::ResetScreenEffects, {i});
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectSetMode, 0x15DA5D) { guest::set_field(kMode); }
GUEST_FUNCTION(ScreenEffectGetMode, 0x15DA74) { guest::get_field(kMode); }
GUEST_FUNCTION(ScreenEffectSetCorner, 0x15DA8D) { guest::set_pair(kCorners); }
GUEST_FUNCTION(ScreenEffectSetDelta, 0x15DABE) { guest::set_pair(kDeltas); }
GUEST_FUNCTION(ScreenEffectGetDuration, 0x15DAEF) { guest::get_field(kDuration); }
GUEST_FUNCTION(ScreenEffectSetDuration, 0x15DB08) { guest::set_field(kDuration); }
GUEST_FUNCTION(ScreenEffectSetCounter, 0x15DB1F) { guest::set_field(kCounter); }
GUEST_FUNCTION(ScreenEffectGetCounter, 0x15DB36) { guest::get_field(kCounter); }
GUEST_FUNCTION(ScreenEffectSetState, 0x15DB4F) { guest::set_field(kState); }
GUEST_FUNCTION(ScreenEffectGetState, 0x15DB66) { guest::get_field(kState); }
GUEST_FUNCTION(ScreenEffectSetShown, 0x15DB7F) { guest::set_field(kShown); }
GUEST_FUNCTION(ScreenEffectGetShown, 0x15DB96) { guest::get_field(kShown); }

// (slot, colour): the four bytes, low byte first, to red, green, blue, alpha.
GUEST_FUNCTION(SetScreenEffectColour, 0x15F010) {
    frame_enter();
    for (uint32_t b = 0; b < 4; ++b)
        store8(guest::rec(arg32(0)) + kColour + b, static_cast<uint8_t>(arg32(1) >> (8 * b)));
    frame_leave();
    ret();
}
// (slot, out): out[0..3] = red, green, blue, alpha.
GUEST_FUNCTION(GetScreenEffectColour, 0x15F05D) {
    frame_enter();
    for (uint32_t b = 0; b < 4; ++b) store8(arg32(1) + b, load8(guest::rec(arg32(0)) + kColour + b));
    frame_leave();
    ret();
}
// (slot, alpha): the alpha byte = alpha's low byte.
GUEST_FUNCTION(SetScreenEffectAlpha, 0x15F0B5) {
    frame_enter();
    store8(guest::rec(arg32(0)) + kAlpha, static_cast<uint8_t>(arg32(1)));
    frame_leave();
    ret();
}
// (slot, out): *out = the alpha byte.
GUEST_FUNCTION(GetScreenEffectAlpha, 0x15F0CC) {
    frame_enter();
    store8(arg32(1), load8(guest::rec(arg32(0)) + kAlpha));
    frame_leave();
    ret();
}
// (slot, a, b, c, d): the four parameter words.
GUEST_FUNCTION(SetScreenEffectParams, 0x15F0E5) {
    frame_enter();
    for (uint32_t w = 0; w < 4; ++w) store32(guest::rec(arg32(0)) + kParams + 4 * w, arg32(1 + w));
    frame_leave();
    ret();
}
// (slot, out): out[0..3] = the four parameter words.
GUEST_FUNCTION(GetScreenEffectParams, 0x15F132) {
    frame_enter();
    for (uint32_t w = 0; w < 4; ++w) store32(arg32(1) + 4 * w, load32(guest::rec(arg32(0)) + kParams + 4 * w));
    frame_leave();
    ret();
}
// (slot, d): the last parameter word.
GUEST_FUNCTION(SetScreenEffectLastParam, 0x15F18A) {
    frame_enter();
    store32(guest::rec(arg32(0)) + kParams + 12, arg32(1));
    frame_leave();
    ret();
}
// (slot, out): *out = the alpha byte as a float (movzx; fild through a local; fstp).
GUEST_FUNCTION(GetScreenEffectAlphaFloat, 0x15F1A1) {
    frame_enter(4);
    store32(cpu.ebp - 4, load8(guest::rec(arg32(0)) + kAlpha));
    fild32(cpu.ebp - 4);
    fstp_f32(arg32(1));
    frame_leave();
    ret();
}
