#pragma once
// The steps of the per-format packing routines, which the whole-image copies run in place of
// their calls through the packing routine they picked (call_indirect_inline,
// title/common/guest_inline_indirect_calls.h) while no hook or fake sits at its address; each
// routine's GUEST_FUNCTION runs the same helper, so the steps exist once. Each takes (colour:
// bytes red, green, blue, alpha) and answers the pixel value in eax, without a frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_indirect_calls.h"

namespace guest {
void EngPixelPack555();
void EngPixelPack565();
void EngPixelPack1555();
void EngPixelPack4444();
void EngPixelPack888();
void EngPixelPack8888();
void EngPixelPackLum8();

namespace pixelsteps {
// The routines' entries: the addresses the copies call.
inline constexpr GuestVa kPack555 = 0x1C3D4D, kPack565 = 0x1C3D8A, kPack1555 = 0x1C3DC7, kPack4444 = 0x1C3E15,
                         kPack888 = 0x1C3E60, kPack8888 = 0x1C3EA2, kPackLum8 = 0x1C3EEF;

struct Channels {
    uint32_t r, g, b, a;
};
inline Channels channels(GuestVa colour) {
    return {load8(colour + 0), load8(colour + 1), load8(colour + 2), load8(colour + 3)};
}
inline void pack_done(uint32_t v) {
    cpu.eax = v;
    ret();
}
}  // namespace pixelsteps

inline void pixel_pack555_steps(Routine&) {
    const auto c = pixelsteps::channels(stack_arg32(0));
    pixelsteps::pack_done((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
}
inline void pixel_pack565_steps(Routine&) {
    const auto c = pixelsteps::channels(stack_arg32(0));
    pixelsteps::pack_done((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
}
inline void pixel_pack1555_steps(Routine&) {
    const auto c = pixelsteps::channels(stack_arg32(0));
    pixelsteps::pack_done((c.a & 0x80) << 8 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
}
inline void pixel_pack4444_steps(Routine&) {
    const auto c = pixelsteps::channels(stack_arg32(0));
    pixelsteps::pack_done((c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g & 0xF0) | c.b >> 4);
}
inline void pixel_pack888_steps(Routine&) {
    const auto c = pixelsteps::channels(stack_arg32(0));
    pixelsteps::pack_done(0xFF000000u | c.r << 16 | c.g << 8 | c.b);
}
inline void pixel_pack8888_steps(Routine&) {
    const auto c = pixelsteps::channels(stack_arg32(0));
    pixelsteps::pack_done(c.a << 24 | c.r << 16 | c.g << 8 | c.b);
}
inline void pixel_pack_lum8_steps(Routine&) {
    const auto c = pixelsteps::channels(stack_arg32(0));
    pixelsteps::pack_done((30 * c.r + 59 * c.g + 11 * c.b) / 100);
}

namespace driver_steps {
// push colour / call pack / add esp, 4 -> the pixel value, the packing routine's steps run in
// place while the table holds the routine that `pack` names.
inline uint32_t call_pack(Routine& rt, GuestVa pack, GuestVa colour, GuestVa self) {
    using namespace pixelsteps;
    push32(colour);
    switch (pack) {
        case kPack565: call_indirect_inline<guest::EngPixelPack565, 0, pixel_pack565_steps>(rt, pack, kPack565, self); break;
        case kPack555: call_indirect_inline<guest::EngPixelPack555, 0, pixel_pack555_steps>(rt, pack, kPack555, self); break;
        case kPack1555:
            call_indirect_inline<guest::EngPixelPack1555, 0, pixel_pack1555_steps>(rt, pack, kPack1555, self);
            break;
        case kPack4444:
            call_indirect_inline<guest::EngPixelPack4444, 0, pixel_pack4444_steps>(rt, pack, kPack4444, self);
            break;
        case kPack888: call_indirect_inline<guest::EngPixelPack888, 0, pixel_pack888_steps>(rt, pack, kPack888, self); break;
        case kPack8888:
            call_indirect_inline<guest::EngPixelPack8888, 0, pixel_pack8888_steps>(rt, pack, kPack8888, self);
            break;
        case kPackLum8:
            call_indirect_inline<guest::EngPixelPackLum8, 0, pixel_pack_lum8_steps>(rt, pack, kPackLum8, self);
            break;
        default: rt.call_indirect(pack, self);
    }
    pop_args(4);
    return cpu.eax;
}

// Whether a call through `pack` reaches Callee's steps, as call_indirect_inline tests it.
template <GuestFn Callee>
inline bool pack_reaches(GuestVa pack, GuestVa usual) {
    return pack == usual && dispatch_holds(usual, Callee) && icall_target_is_code(usual) && !icall_special_in_code(usual);
}

// The ring of recent indirect targets as `calls` calls through `target` in a row leave it (the
// last sixteen of them fill it), written once after a loop of such calls that made no other: the
// ring only serves reports, which nothing in the loop makes.
inline void record_calls(GuestVa target, uint32_t calls) {
    const uint32_t w = g_icall_ring.writes.load(std::memory_order_relaxed);
    for (uint32_t k = calls > 16 ? calls - 16 : 0; k < calls; ++k)
        g_icall_ring.targets[(w + k) & 15].store(target, std::memory_order_relaxed);
    g_icall_ring.writes.store(w + calls, std::memory_order_relaxed);
    g_icall_ring.calls.store(g_icall_ring.calls.load(std::memory_order_relaxed) + calls, std::memory_order_relaxed);
}

// run(pack_one), pack_one(colour) giving the pixel value as call_pack does. Where the call reaches
// the steps of one of the packing routines, a loop of such calls that makes no other call cannot
// see the table change, so the test is made once here and pack_one is those steps alone: the
// return address pushed, the steps (the ring records the calls when the loop is done). Else pack_one is call_pack.
template <class Run>
inline void with_packer(Routine& rt, GuestVa pack, GuestVa self, Run&& run) {
    using namespace pixelsteps;
    const auto held = [&]<void (*Steps)(Routine&)>() {
        uint32_t calls = 0;
        run([&](GuestVa colour) {
            push32(colour);
            ++calls;
            push32(self);
            Steps(rt);
            pop_args(4);
            return cpu.eax;
        });
        record_calls(pack, calls);
    };
    if (pack_reaches<guest::EngPixelPack565>(pack, kPack565))
        held.template operator()<pixel_pack565_steps>();
    else if (pack_reaches<guest::EngPixelPack555>(pack, kPack555))
        held.template operator()<pixel_pack555_steps>();
    else if (pack_reaches<guest::EngPixelPack1555>(pack, kPack1555))
        held.template operator()<pixel_pack1555_steps>();
    else if (pack_reaches<guest::EngPixelPack4444>(pack, kPack4444))
        held.template operator()<pixel_pack4444_steps>();
    else if (pack_reaches<guest::EngPixelPack888>(pack, kPack888))
        held.template operator()<pixel_pack888_steps>();
    else if (pack_reaches<guest::EngPixelPack8888>(pack, kPack8888))
        held.template operator()<pixel_pack8888_steps>();
    else if (pack_reaches<guest::EngPixelPackLum8>(pack, kPackLum8))
        held.template operator()<pixel_pack_lum8_steps>();
    else
        run([&](GuestVa colour) { return call_pack(rt, pack, colour, self); });
}
}  // namespace driver_steps
}  // namespace guest
