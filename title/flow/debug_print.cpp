// The title's debug-print routines. Each formats its message into a text buffer on the guest
// stack and drops it: the debug output they hand it to is an empty routine in this title.
//
// The console's vsprintf has no bound, so a long message would run over the guest stack
// above the buffer. These routines use the kernel's bounded formatter with the buffer's size
// instead: a longer text is cut to fit, terminator included.
#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr uint32_t kAssertBufferSize = 1028;
constexpr uint32_t kFormatBufferSize = 516;

// Formats the text at `format` with the arguments from `args` into [buffer, buffer + size).
void format_message(GuestVa buffer, uint32_t size, GuestVa format, GuestVa args) {
    guest_barrier();
    guest_vsnprintf(buffer, size, format, args);
    guest_barrier();
}

// Frame of the three debug prints: the 1,028-byte buffer at ebp - 0x404 and the argument
// pointer below it.
GuestVa print_buffer() { return cpu.ebp - kAssertBufferSize; }
GuestVa print_arg_pointer() { return cpu.ebp - kAssertBufferSize - 4; }

// Formats with the argument pointer at argument slot first_arg, clears the pointer and hands
// the text to the debug output.
void format_and_output(Routine& rt, unsigned format_slot, unsigned first_arg, GuestVa self) {
    store32(print_arg_pointer(), arg_addr(first_arg));
    format_message(print_buffer(), kAssertBufferSize, arg32(format_slot), load32(print_arg_pointer()));
    store32(print_arg_pointer(), 0);
    push32(print_buffer());
    rt.call(gva::EmptyStub, self);
    pop_args(4);
}
}  // namespace
}  // namespace guest

// DebugAssertExit(condition, format, ...): a false condition formats the message and ends the
// title with exit code 1.
GUEST_FUNCTION(DebugAssertExit, 0x06F0F0) {
    frame_enter(kAssertBufferSize + 4);
    if (arg32(0) == 0) {
        format_and_output(*this, 1, 2, gva::DebugAssertExit);
        push32(1);
        call(gva::CrtExit, gva::DebugAssertExit);
        pop_args(4);
    }
    frame_leave();
    ret();
}

// DebugAssert(condition, format, ...): as DebugAssertExit without the exit.
GUEST_FUNCTION(DebugAssert, 0x06F13D) {
    frame_enter(kAssertBufferSize + 4);
    if (arg32(0) == 0) format_and_output(*this, 1, 2, gva::DebugAssert);
    frame_leave();
    ret();
}

// DebugPrintf(format, ...)
GUEST_FUNCTION(DebugPrintf, 0x06F183) {
    frame_enter(kAssertBufferSize + 4);
    format_and_output(*this, 0, 1, gva::DebugPrintf);
    frame_leave();
    ret();
}

// DebugFormat(format, ...): formats into its 516-byte buffer, throws the text away and
// answers 1.
GUEST_FUNCTION(DebugFormat, 0x071CBA) {
    frame_enter(kFormatBufferSize);
    format_message(cpu.ebp - kFormatBufferSize, kFormatBufferSize, arg32(0), arg_addr(1));
    cpu.eax = 1;
    frame_leave();
    ret();
}
