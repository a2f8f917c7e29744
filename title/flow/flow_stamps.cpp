// The packed match clock and added time of the flow block (minutes in bits 24..31, seconds in
// 16..23, milliseconds in 0..15) and the clock rate. The packers refuse out-of-range seconds and
// milliseconds and leave the word as it was; added time never exceeds 6:00.000.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
using flow_block::kAddedTime, flow_block::kClockRate, flow_block::kMatchClock;

// (minutes out, seconds out, milliseconds out): writes all three only when none is 0.
void unpack(GuestVa word) {
    if (stack_arg32(0) != 0 && stack_arg32(1) != 0 && stack_arg32(2) != 0) {
        store32(stack_arg32(0), load32(word) >> 24);
        store32(stack_arg32(1), (load32(word) >> 16) & 0xFF);
        store32(stack_arg32(2), load32(word) & 0xFFFF);
    }
}

uint32_t packed(uint32_t m, uint32_t s, uint32_t ms) { return (m << 24) | (s << 16) | ms; }
}  // namespace
}  // namespace guest

GUEST_FUNCTION(UnpackFlowStamp, 0x0EA20C) {
    unpack(kMatchClock);
    ret();
}

// (minutes, seconds, milliseconds): minutes are not checked; their bits above 7 fall out.
GUEST_FUNCTION(PackFlowStamp, 0x0EA25A) {
    if (stack_arg32(1) < 60 && stack_arg32(2) < 1000)
        store32(kMatchClock, packed(stack_arg32(0), stack_arg32(1), stack_arg32(2)));
    ret();
}

GUEST_FUNCTION(GetClockRate, 0x0EA284) {
    fld_f32(kClockRate);
    ret();
}

// (rate): a rate not above the floor constant, NaN included, becomes 1.0.
GUEST_FUNCTION(SetClockRate, 0x0EA28F) {
    fld_f32(cpu.esp + 4);
    if (fcomp(K(0x2311C8)) & kAbove) {
        store32(kClockRate, stack_arg32(0));
    } else {
        fld1();
        fstp_f32(kClockRate);
    }
    ret();
}

// (minutes, seconds, milliseconds): adds to the added time, carrying milliseconds into seconds
// and seconds into minutes; the packer caps the sum.
GUEST_FUNCTION(AddAddedTime, 0x0EA2BF) {
    frame_enter(12);
    const GuestVa cm = cpu.ebp - 4, cs = cpu.ebp - 8, cms = cpu.ebp - 12;
    push32(cms);
    push32(cs);
    push32(cm);
    call(gva::UnpackAddedTime, gva::AddAddedTime);
    pop_args(12);
    store32(cms, load32(cms) + arg32(2));
    if (load32(cms) > 999) {
        store32(cs, load32(cs) + load32(cms) / 1000);
        store32(cms, load32(cms) % 1000);
    }
    store32(cs, load32(cs) + arg32(1));
    if (load32(cs) > 59) {
        store32(cm, load32(cm) + load32(cs) / 60);
        store32(cs, load32(cs) % 60);
    }
    store32(cm, load32(cm) + arg32(0));
    push32(load32(cms));
    push32(load32(cs));
    push32(load32(cm));
    call(gva::PackAddedTime, gva::AddAddedTime);
    pop_args(12);
    frame_leave();
    ret();
}

GUEST_FUNCTION(UnpackAddedTime, 0x0EA37E) {
    unpack(kAddedTime);
    ret();
}

// (minutes, seconds, milliseconds): more than five minutes become 6:00.000.
GUEST_FUNCTION(PackAddedTime, 0x0EA3CC) {
    if (stack_arg32(1) < 60 && stack_arg32(2) < 1000) {
        if (stack_arg32(0) > 5) {
            store32(kAddedTime, packed(6, 0, 0));
        } else {
            store32(kAddedTime, packed(stack_arg32(0), stack_arg32(1), stack_arg32(2)));
        }
    }
    ret();
}
