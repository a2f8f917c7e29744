// The storage screens' step through the nine storage units: from the chosen unit in the step's
// direction to the first unit whose save list is marked, or back to the chosen unit when the walk
// returns to it or gives up after nine tries. Two further entries continue the routine on its
// frame, at its loop test and at its wrap step.
#include <cstdint>

#include "host/core/translated.h"
#include "title/screens/screens_c_names.h"

namespace guest {
namespace {
constexpr GuestVa kChosenStorageUnit = 0x34AF0C;
constexpr GuestVa kUnitSaveLists = 0x33D8E8;
constexpr uint32_t kUnitListBytes = 36;
constexpr int32_t kLastUnit = 8, kMostTries = 8;

// The frame: the step at ebp+8, the candidate at ebp-8, the try counter at ebp-4.
GuestVa step_word() { return cpu.ebp + 8; }
GuestVa candidate() { return cpu.ebp - 8; }
GuestVa tries() { return cpu.ebp - 4; }

// A candidate below the first unit becomes the last, one past the last the first.
void wrap() {
    const int32_t i = load_s32(candidate());
    if (i < 0)
        store32(candidate(), kLastUnit);
    else if (i > kLastUnit)
        store32(candidate(), 0);
}

// From the loop test on: the walk until the chosen unit, a marked unit or the tenth try; the
// result in eax and the frame left.
void walk_and_return() {
    const int32_t chosen = load_s32(kChosenStorageUnit);
    while (load_s32(candidate()) != chosen) {
        if (load_s32(tries()) > kMostTries) break;
        if (load32(kUnitSaveLists + kUnitListBytes * load32(candidate())) != 0) break;
        store32(candidate(), load32(candidate()) + load32(step_word()));
        store32(tries(), load32(tries()) + 1);
        wrap();
    }
    if (load_s32(tries()) > kMostTries) store32(candidate(), load32(kChosenStorageUnit));
    cpu.eax = load32(candidate());
    frame_leave();
}
}  // namespace
}  // namespace guest

// (step) -> the unit the step leads to.
GUEST_FUNCTION(StepStorageUnit, 0x0BE89A) {
    frame_enter(8);
    store32(candidate(), load32(kChosenStorageUnit) + load32(step_word()));
    store32(tries(), 0);
    wrap();
    walk_and_return();
    ret();
}

// StepStorageUnit continued at its loop test on the frame ebp gives.
GUEST_FUNCTION(StepStorageUnitFromTest, 0x0BE8CE) {
    walk_and_return();
    ret();
}

// StepStorageUnit continued at its wrap step, the try count in ecx, on the frame ebp gives.
GUEST_FUNCTION(StepStorageUnitFromWrap, 0x0BE8FF) {
    store32(tries(), cpu.ecx);
    wrap();
    walk_and_return();
    ret();
}
