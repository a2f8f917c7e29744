// Swizzled (Morton-order) texel addressing: a SwizzleRecord holds a texture's size and the
// index bits that carry each coordinate; the routines are this-calls (record in ecx) that pop
// their own arguments.
//
// SwizzleRecord: +0 width, +4 height, +8 depth (0 for a flat texture), +12 U mask, +16 V mask,
// +20 W mask, +24..+32 three words cleared and never read here.
#include "host/core/translated.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr uint32_t kWidth = 0, kHeight = 4, kDepth = 8, kUMask = 12, kVMask = 16, kWMask = 20;

// Hands the next index bit to the mask at record + mask_off.
void take_bit(GuestVa record, uint32_t mask_off, uint32_t& next, uint32_t& grew) {
    store32(record + mask_off, load32(record + mask_off) | next);
    next <<= 1;
    grew = next;
}

// Spreads n over the mask at ecx + mask_off: each set bit of the mask takes the next bit of
// n, the clear bits below it shift n up. Bits of n above the mask are dropped, so the
// coordinate wraps at its power-of-two size. The loop also ends when the probe bit leaves
// the word: a mask holding bit 31 would otherwise never end it.
void spread(uint32_t mask_off) {
    const uint32_t mask = load32(cpu.ecx + mask_off);
    uint32_t n = stack_arg32(0);
    uint32_t result = 0;
    for (uint32_t bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
        if (mask & bit)
            result |= n & bit;
        else
            n <<= 1;
    }
    cpu.eax = result;
    ret(4);
}
}  // namespace
}  // namespace guest

// Zeroes the nine words and answers the record.
GUEST_FUNCTION(SwizzleRecordConstruct, 0x071EB0) {
    for (uint32_t off = 0; off < 36; off += 4) store32(cpu.ecx + off, 0);
    cpu.eax = cpu.ecx;
    ret();
}

// SwizzleRecordInit(width, height, depth): index bits go out from the lowest up, u, v, w at
// each level, to every dimension still larger than the level.
GUEST_FUNCTION(SwizzleRecordInit, 0x072CE0) {
    const GuestVa record = cpu.ecx;
    store32(record + kWidth, stack_arg32(0));
    store32(record + kHeight, stack_arg32(1));
    store32(record + kDepth, stack_arg32(2));
    for (uint32_t off = kUMask; off < 36; off += 4) store32(record + off, 0);
    uint32_t level = 1, next = 1, grew;
    do {
        grew = 0;
        if (level < load32(record + kWidth)) take_bit(record, kUMask, next, grew);
        if (level < load32(record + kHeight)) take_bit(record, kVMask, next, grew);
        if (level < load32(record + kDepth)) take_bit(record, kWMask, next, grew);
        level <<= 1;
    } while (grew != 0);
    ret(12);
}

// SwizzleOffset(u, v, w) = SwizzleU(u) | SwizzleV(v) | SwizzleW(w); esi is kept.
GUEST_FUNCTION(SwizzleOffset, 0x072DE0) {
    push32(cpu.esi);
    cpu.esi = cpu.ecx;
    push32(stack_arg32(1));  // u
    cpu.ecx = cpu.esi;
    call(gva::SwizzleU, gva::SwizzleOffset);
    uint32_t index = cpu.eax;
    push32(stack_arg32(2));  // v
    cpu.ecx = cpu.esi;
    call(gva::SwizzleV, gva::SwizzleOffset);
    index |= cpu.eax;
    push32(stack_arg32(3));  // w
    cpu.ecx = cpu.esi;
    call(gva::SwizzleW, gva::SwizzleOffset);
    cpu.eax |= index;
    cpu.esi = pop32();
    ret(12);
}

GUEST_FUNCTION(SwizzleU, 0x072E20) { spread(kUMask); }
GUEST_FUNCTION(SwizzleV, 0x072E80) { spread(kVMask); }
GUEST_FUNCTION(SwizzleW, 0x072EE0) { spread(kWMask); }
