// Two small helpers among the driver's routines: the test that makes the image search try a
// name unchanged, and the current date and time as the run-time's ctime text.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"

// (name) -> 1 when it begins with '\' or with an ASCII letter and ':', else 0. Bytes are signed,
// so nothing from 0x80 up is a letter; a '/' does not make a name absolute.
GUEST_FUNCTION(EngPathIsAbsolute, 0x1C92E0) {
    frame_enter();
    const GuestVa name = arg32(0);
    const int8_t c = static_cast<int8_t>(load8(name));
    uint32_t result = 0;
    if (c == '\\') {
        result = 1;
    } else if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && load8(name + 1) == ':') {
        result = 1;
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (buffer, size) -> buffer holding the ctime text of now (with its newline), or 0 when the text
// and one byte more than its terminator do not fit, leaving the buffer untouched.
GUEST_FUNCTION(EngGetDateText, 0x1C933E) {
    constexpr GuestVa self = gva::EngGetDateText;
    frame_enter(8);
    const GuestVa now = cpu.ebp - 4, text = cpu.ebp - 8;
    push32(now);
    call(gva::CrtTime, self);
    pop_args(4);
    push32(now);
    call(gva::CrtCtime, self);
    pop_args(4);
    store32(text, cpu.eax);
    uint32_t result = 0;
    if (load32(text) != 0 && arg32(1) != 0 &&
        guest::eng_steps::call_slot1(*this, eng::kStrLength, load32(text), self) < arg32(1) - 1) {
        guest::eng_steps::call_slot2(*this, eng::kStrCopy, arg32(0), load32(text), self);
        result = arg32(0);
    }
    cpu.eax = result;
    frame_leave();
    ret();
}
