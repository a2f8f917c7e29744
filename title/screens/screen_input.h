#pragma once
// The front end's pad input: the smoothed masks, the direction counters that keep a direction
// from following its opposite, the press state per pad, and the press step the front-end task
// runs for each pad every frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_b_names.h"

namespace screens::input {
inline constexpr GuestVa kPadMask = 0x343838, kPadMaskHistory = 0x3438A8, kHistoryIndex = 0x343884;
inline constexpr GuestVa kDirectionCounters = 0x34AE00;  // 0x1000, 0x2000, 0x400, 0x800
inline constexpr GuestVa kPressState = 0x343854, kHeld = 0x34AED4, kRepeatCount = 0x34AE18, kInputLock = 0x34AF70;
inline constexpr uint32_t kPads = 4, kHistory = 4;
inline constexpr uint32_t kDirections[4] = {0x1000, 0x2000, 0x400, 0x800};
inline constexpr uint32_t kFree = 25, kCounterTop = 25;
inline constexpr uint32_t kFirstRepeat = 25, kNextRepeat = 9, kPressed = 1, kRepeated = 2;
inline constexpr uint32_t kAccept = 0x41, kSecond = 8;
inline constexpr GuestVa pad_word(GuestVa base, uint32_t pad) { return base + 4 * pad; }
inline constexpr GuestVa counter(uint32_t direction) { return kDirectionCounters + 4 * direction; }
}  // namespace screens::input

namespace guest {
// One pad's press step: its raw mask and changed bits routed, the repeat counted down, a held
// repeatable button repeated or a new press latched (directions first, and only once their
// opposites are free), and the latch handed to the press dispatch. prev and latch are the task's
// two words of the pad.
inline void screen_press_step(Routine& rt, uint32_t pad, GuestVa prev, GuestVa latch, GuestVa self) {
    using namespace screens::input;
    const uint32_t m = load32(pad_word(kPadMask, pad));
    call_cdecl(rt, gva::RouteRawScreenInput, self, {m, m ^ load32(prev), pad});
    const GuestVa repeat = pad_word(kRepeatCount, pad), held = pad_word(kHeld, pad), state = pad_word(kPressState, pad);
    if (static_cast<int32_t>(load32(repeat)) >= 0) store32(repeat, load32(repeat) - 1);
    if (m != 0) {
        if (load32(latch) & m) {
            if (((load32(held) == 0 && load32(state) == kRepeated) || static_cast<int32_t>(load32(repeat)) < 0) &&
                (m & load32(screens::kRepeatMask))) {
                store32(held, 1);
                store32(repeat, kNextRepeat);
                store32(state, kRepeated);
                call_cdecl(rt, gva::DispatchScreenPress, self, {load32(latch), pad});
            }
        } else {
            // Each direction waits until its opposite's counter has reached 25.
            const uint32_t opposite[4] = {1, 0, 3, 2};
            bool free = true;
            for (uint32_t d = 0; d < 4; ++d)
                if ((m & kDirections[d]) && static_cast<int32_t>(load32(counter(opposite[d]))) < static_cast<int32_t>(kFree))
                    free = false;
            if (free) {
                uint32_t chosen = m;
                bool direction = false;
                for (uint32_t d = 0; d < 4 && !direction; ++d) {
                    if (m & kDirections[d]) {
                        store32(counter(d), 0);
                        chosen = kDirections[d];
                        direction = true;
                    }
                }
                if (!direction) chosen = (m & kSecond) ? kSecond : (m & kAccept) ? kAccept : m;
                store32(latch, chosen);
                store32(held, 1);
                store32(repeat, kFirstRepeat);
                store32(state, kPressed);
                call_cdecl(rt, gva::DispatchScreenPress, self, {chosen, pad});
            }
        }
    } else {
        store32(held, 0);
        store32(latch, 0);
    }
    store32(prev, m);
}
}  // namespace guest
