// Axis-aligned boxes of points: the upper corner at +0, the lower at +12. Every decision is an
// ordered, strict x87 comparison, so equal values and not-a-number coordinates change nothing.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
constexpr GuestVa kSup = 0, kInf = 12;

void copy_point(GuestVa dst, GuestVa p) {
    for (unsigned c = 0; c < 12; c += 4) store32(dst + c, load32(p + c));
}
// Both corners from one point: the lower first.
void start(GuestVa box, GuestVa p) {
    copy_point(box + kInf, p);
    copy_point(box + kSup, p);
}
void grow(GuestVa box, GuestVa p) {
    for (unsigned c = 0; c < 12; c += 4)
        if (loadf32(box + kInf + c) > loadf32(p + c)) store32(box + kInf + c, load32(p + c));
    for (unsigned c = 0; c < 12; c += 4)
        if (loadf32(box + kSup + c) < loadf32(p + c)) store32(box + kSup + c, load32(p + c));
}
}  // namespace
}  // namespace guest

// (box, points, count) -> box. A count of 0 or below leaves the box as it is and reads no
// point (the loop would otherwise count down through the whole address space).
GUEST_FUNCTION(EngBBoxFromPoints, 0x1B3B60) {
    frame_enter();
    if (static_cast<int32_t>(arg32(2)) > 0) {
        start(arg32(0), arg32(1));
        store32(arg_addr(1), arg32(1) + 12);
        store32(arg_addr(2), arg32(2) - 1);
        for (;;) {
            const uint32_t left = arg32(2);
            store32(arg_addr(2), left - 1);
            if (left == 0) break;
            grow(arg32(0), arg32(1));
            store32(arg_addr(1), arg32(1) + 12);
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (box, point) -> box
GUEST_FUNCTION(EngBBoxFromPoint, 0x1B3C7F) {
    start(stack_arg32(0), stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}

// (box, point) -> box
GUEST_FUNCTION(EngBBoxAddPoint, 0x1B3CB6) {
    grow(stack_arg32(0), stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}

// (box, point) -> 1 inside (faces included), 0 outside
GUEST_FUNCTION(EngBBoxContainsPoint, 0x1B3D72) {
    const GuestVa box = stack_arg32(0), p = stack_arg32(1);
    cpu.eax = 1;
    for (unsigned c = 0; c < 12 && cpu.eax; c += 4)
        if (loadf32(box + kInf + c) > loadf32(p + c)) cpu.eax = 0;
    for (unsigned c = 0; c < 12 && cpu.eax; c += 4)
        if (loadf32(box + kSup + c) < loadf32(p + c)) cpu.eax = 0;
    ret();
}
