// Small routines of the title's main module, reached through function pointers in the
// title's data: the debug-message sink, the holder of one heap copy of a text, an empty
// routine with a frame and a range test.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr GuestVa kKind2Printed = 0x339B84;  // once-flag of the kind-2 message
constexpr GuestVa kKind1Printed = 0x339B88;  // once-flag shared by the kind-1 messages
constexpr GuestVa kHeldText = 0x339B94;      // heap copy held by SetHeldString, 0 when none
constexpr GuestVa kLineEnd = 0x2494E0;       // printed after every message

// Messages let through once, in the order they are searched.
constexpr GuestVa kKind1Texts[] = {0x249394, 0x2493A4, 0x2493B4, 0x2493CC, 0x2493E4, 0x2493FC, 0x249414,
                                   0x249430, 0x249444, 0x249460, 0x24947C, 0x24948C, 0x2494AC};
constexpr GuestVa kKind2Text = 0x2494D0;

// strstr(text argument, needle) != 0
bool message_contains(Routine& rt, GuestVa needle) {
    push32(needle);
    push32(arg32(1));
    rt.call(gva::CrtStrstr, gva::DebugMessageFilter);
    pop_args(8);
    return cpu.eax != 0;
}

// A message containing one of its texts passes only while the flag is clear, and sets it.
bool first_of_its_kind(GuestVa flag) {
    if (load32(flag) != 0) return false;
    store32(flag, 1);
    return true;
}
}  // namespace
}  // namespace guest

// DebugMessageFilter(kind, text)
GUEST_FUNCTION(DebugMessageFilter, 0x073670) {
    frame_enter();
    bool print = true;
    if (arg32(0) == 1) {
        for (GuestVa needle : kKind1Texts) {
            if (message_contains(*this, needle)) {
                print = first_of_its_kind(kKind1Printed);
                break;
            }
        }
    } else if (arg32(0) == 2) {
        if (message_contains(*this, kKind2Text)) print = first_of_its_kind(kKind2Printed);
    }
    if (print) {
        push32(arg32(1));
        call(gva::SysOutputDebugString, gva::DebugMessageFilter);
        push32(kLineEnd);
        call(gva::SysOutputDebugString, gva::DebugMessageFilter);
    }
    frame_leave();  // the debug output pops its argument; the frame restores esp either way
    ret();
}

// SetHeldString(text): replaces the held copy with a copy of text (0 holds nothing). The copy
// is made before the held one is released, so passing the held text itself (or a text inside
// it) copies live memory.
GUEST_FUNCTION(SetHeldString, 0x073861) {
    frame_enter(4);
    store32(cpu.ebp - 4, 0);
    if (arg32(0) != 0) {
        push32(arg32(0));
        call(gva::CrtStrdup, gva::SetHeldString);
        pop_args(4);
        store32(cpu.ebp - 4, cpu.eax);
    }
    if (load32(kHeldText) != 0) {
        push32(load32(kHeldText));
        call(gva::CrtFree, gva::SetHeldString);
        pop_args(4);
    }
    store32(kHeldText, load32(cpu.ebp - 4));
    frame_leave();
    ret();
}

// A frame with one local word set to 0; eax is left alone.
GUEST_FUNCTION(EmptyFrameStub, 0x073B8F) {
    frame_enter(4);
    store32(cpu.ebp - 4, 0);
    frame_leave();
    ret();
}

// InRangeTwoToSix(n): 1 when 2 <= n <= 6 (signed). The guest's further test for n > 255
// cannot change the result and is left out.
GUEST_FUNCTION(InRangeTwoToSix, 0x073D1E) {
    frame_enter(4);
    store32(cpu.ebp - 4, 1);
    if (static_cast<int32_t>(arg32(0)) < 2) store32(cpu.ebp - 4, 0);
    if (static_cast<int32_t>(arg32(0)) > 6) store32(cpu.ebp - 4, 0);
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}
