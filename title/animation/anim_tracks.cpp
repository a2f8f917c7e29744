// Animation tracks: the track of a part found in an animation, and its evaluation at a time in
// frames: raw position keys (type 2), or rotation steps (type 4) and rotation-and-position steps
// (type 6) summed from the frame-0 key, each step a byte per channel times the channel's scale
// plus its offset. Two key caches per part let forward playback add only the new steps; a
// rebuild sums the step bytes as integers and scales each channel once. The fraction beyond
// the frame interpolates to the next key (rotations on the shorter arc).
//
// The evaluation reads nothing past a track's keys: a frame at or beyond the animation's last
// evaluates the last key as it is, a negative one the frame-0 key, an animation of no frames
// nothing.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_eval_frame.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/animation/anim_table.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/console/crt/crt_math_steps.h"
#include "title/console/crt/crt_names.h"

using namespace anim;
using namespace anim::eval_frame;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

// AnimDequantByte(q, offset, scale): the low byte of q (unsigned) times scale, plus offset.
GUEST_FUNCTION(AnimDequantByte, 0x019480) {
    frame_enter(4);
    const GuestVa byte = cpu.ebp - 4;
    store32(byte, load8(arg_addr(0)));
    fild32(byte);
    fmul(argf32(2));
    fadd(argf32(1));
    leave();
}

namespace guest {
namespace {
// The arguments: (part record, slot, track index, animation, time, rotation out, position out).
constexpr unsigned kArgPart = 0, kArgSlot = 1, kArgTrack = 2, kArgAnim = 3, kArgTime = 4, kArgRot = 5, kArgPos = 6;
constexpr uint32_t kRotPosType = 6, kRotType = 4, kPositionType = 2;

GuestVa local(int32_t offset) { return cpu.ebp + static_cast<uint32_t>(offset); }
GuestVa sum(uint32_t c) { return local(kSums) + 4 * c; }
GuestVa acc(uint32_t c) { return local(kAcc) + 4 * c; }

// Where a compressed track keeps its step offsets and scales, its frame-0 key and its steps.
struct StepLayout {
    uint32_t type, channels, stride, full, steps;
    GuestVa offset(GuestVa keys, uint32_t c) const { return type == kRotPosType ? keys + 8 * c : keys + 4 * c; }
    GuestVa scale(GuestVa keys, uint32_t c) const { return type == kRotPosType ? keys + 8 * c + 4 : keys + 16 + 4 * c; }
};
constexpr StepLayout kRotSteps{kRotType, 4, 4, 32, 48}, kRotPosSteps{kRotPosType, 7, 8, 56, 88};
template <const StepLayout& L>
struct LayoutOf {
    static constexpr const StepLayout& l = L;
};

// Restores esi and leaves AnimEvalTrack's frame, to its caller.
void leave_evaluation() {
    cpu.esi = pop32();
    leave();
}

// AnimDequantByte(the byte of channel c of the step record, c's offset, c's scale) pushed. In the
// held form of run_held_precision the call is its steps alone.
constexpr HeldCallee kDequantCallees[] = {{guest::AnimDequantByte, gva::AnimDequantByte}};
template <bool Held>
void push_step(std::bool_constant<Held> held, Routine& rt, const StepLayout& l, GuestVa record, uint32_t c,
               GuestVa self) {
    const GuestVa keys = load32(local(kKeys));
    push32(load32(l.scale(keys, c)));
    push32(load32(l.offset(keys, c)));
    push32(load8(record + c));
    call_held<guest::AnimDequantByte, 1, nullptr>(held, rt, gva::AnimDequantByte, self);
    pop_args(12);
}
// At the top of each turn of a loop of push_step in run_held_precision's held form.
template <bool Held, bool Single>
void assume_dequant_held(std::bool_constant<Held>, std::bool_constant<Single> single) {
    if constexpr (Held) {
        assume_all_held(kDequantCallees);
        assume_precision(single);
    }
}

// The rest of a type 4 or 6 evaluation once the accumulators hold frame F: the key as it is, or
// interpolated towards the next by the fraction, into the outputs; then the key cache.
void finish_steps(Routine& rt, const StepLayout& l, GuestVa self) {
    const GuestVa keys = load32(local(kKeys));
    const GuestVa record = keys + l.steps + l.stride * load32(local(kFrame));
    const GuestVa rot = arg32(kArgRot), pos = arg32(kArgPos);
    rt.fld_f32(local(kFraction));
    const bool below = rt.fcomp(K(kFractionThreshold)) == kBelow;
    if (below || load32(local(kAsIs)) != 0) {
        for (uint32_t c = 0; c < 4; ++c) store32(rot + 4 * c, load32(acc(c)));
        if (l.type == kRotPosType)
            for (uint32_t c = 4; c < 7; ++c) store32(pos + 4 * (c - 4), load32(acc(c)));
    } else {
        run_held_precision(kDequantCallees, [&](auto held, auto single) {
            for (uint32_t c = 0; c < 4; ++c) {
                assume_dequant_held(held, single);
                push_step(held, rt, l, record, c, self);
                rt.fstp_f32(local(kDelta));
                rt.fld_f32(acc(c));
                rt.fadd(loadf32(local(kDelta)));
                rt.fstp_f32(local(kNext) + 4 * c);
            }
        });
        call_cdecl(rt, gva::AnimQuatSlerp, self, {local(kAcc), local(kNext), load32(local(kFraction)), rot});
        if (l.type == kRotPosType) {
            run_held_precision(kDequantCallees, [&](auto held, auto single) {
                for (uint32_t c = 4; c < 7; ++c) {
                    assume_dequant_held(held, single);
                    push_step(held, rt, l, record, c, self);
                    rt.fstp_f32(local(kDelta));
                    rt.fld_f32(local(kFraction));
                    rt.fmul(loadf32(local(kDelta)));
                    rt.fadd(loadf32(acc(c)));
                    rt.fstp_f32(pos + 4 * (c - 4));
                }
            });
        }
    }
    const GuestVa cache = load32(local(kCache));
    if (cache != 0) {
        for (uint32_t c = 0; c < 4; ++c) store32(cache + kKcRot + 4 * c, load32(acc(c)));
        for (uint32_t c = 0; c < 3; ++c)
            store32(cache + kKcPos + 4 * c, l.type == kRotPosType ? load32(acc(4 + c)) : load32(arg32(kArgPart) + kPrRest + 4 * c));
        store32(cache + kKcAnim, arg32(kArgAnim));
        rt.fld(double(load_s32(local(kFrame))));
        rt.fstp_f32(cache + kKcFrame);
    }
    leave_evaluation();
}

// The end of one pass of the rebuild's summation loop: the last channel's byte (in eax, where
// the inner entry finds it) added to its sum, the cursor moved on, the count down.
void add_last_step_byte(const StepLayout& l) {
    store32(sum(l.channels - 1), load32(sum(l.channels - 1)) + cpu.eax);
    store32(local(kCursor), load32(local(kCursor)) + load32(local(kStride)));
    store32(local(kCount), load32(local(kCount)) - 1);
}

// The rebuild's loop from its test of the count on, the sums scaled into the accumulators, then
// the rest of the evaluation.
void sum_and_finish(Routine& rt, const StepLayout& l, GuestVa self) {
    while (load32(local(kCount)) != 0) {
        const GuestVa record = load32(local(kCursor));
        for (uint32_t c = 0; c + 1 < l.channels; ++c) store32(sum(c), load32(sum(c)) + load8(record + c));
        cpu.eax = load8(record + l.channels - 1);
        add_last_step_byte(l);
    }
    const GuestVa keys = load32(local(kKeys));
    for (uint32_t c = 0; c < l.channels; ++c) {
        rt.fild32(sum(c));
        rt.fmul(loadf32(l.scale(keys, c)));
        rt.fadd(loadf32(acc(c)));
        rt.fstp_f32(acc(c));
    }
    finish_steps(rt, l, self);
}
}  // namespace
}  // namespace guest

// AnimFindTrack(animation, part): the first of the animation's tracks that drives the part;
// -1 when the animation is not loaded or has none.
GUEST_FUNCTION(AnimFindTrack, 0x017712) {
    frame_enter();
    const GuestVa e = call_cdecl(*this, gva::AnimGet, gva::AnimFindTrack, {arg32(0)});
    if (e == 0) return leave_with(0xFFFFFFFFu);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(e + kEntryTrackCount); ++i)
        if (load32(load32(e + kEntryTracks) + kTrackBytes * i + kTrackPart) == arg32(1)) return leave_with(i);
    leave_with(0xFFFFFFFFu);
}

// AnimEvalTrack(part record, slot, track, animation, time, rotation out, position out): the
// part's rotation and position of the track at that time, the key caches of slot 0 or 1 of the
// record continued or rebuilt (slot -1: none). Nothing is written for an animation that is not
// loaded or a track index outside its tracks.
GUEST_FUNCTION(AnimEvalTrack, 0x017C25) {
    constexpr GuestVa self = gva::AnimEvalTrack;
    frame_enter(kLocals);
    push32(cpu.esi);
    using namespace guest;
    const GuestVa part = arg32(kArgPart), rot = arg32(kArgRot), pos = arg32(kArgPos);
    const int32_t slot = static_cast<int32_t>(arg32(kArgSlot));
    store32(local(kCache), slot < 0 ? 0 : part + kPrCaches + kCacheBytes * static_cast<uint32_t>(slot));
    bool usable = false;
    if (load32(local(kCache)) != 0 && load32(load32(local(kCache)) + kKcAnim) == arg32(kArgAnim)) {
        fld_f32(load32(local(kCache)) + kKcFrame);
        usable = fcomp(argf32(kArgTime)) != kAbove;
    }
    fld_f32(arg_addr(kArgTime));
    call_inline<guest::CrtFloatToInt, -1, crt_float_to_int_steps>(gva::CrtFloatToInt, self);
    store32(local(kFrame), cpu.eax);
    fild32(local(kFrame));
    fsubr(argf32(kArgTime));
    fstp_f32(local(kFraction));
    const GuestVa e = call_cdecl_inline<guest::AnimGet, 0, anim_get_steps>(*this, gva::AnimGet, self, {arg32(kArgAnim)});
    const int32_t track = static_cast<int32_t>(arg32(kArgTrack));
    if (e == 0 || track < 0 || track >= load_s32(e + kEntryTrackCount) || load_s32(e + kEntryFrames) <= 0)
        return leave_evaluation();
    // A frame outside the keys takes the nearest key as it is.
    store32(local(kAsIs), 0);
    const int32_t last = load_s32(e + kEntryFrames) - 1;
    if (load_s32(local(kFrame)) >= last || load_s32(local(kFrame)) < 0) {
        store32(local(kFrame), load_s32(local(kFrame)) < 0 ? 0 : static_cast<uint32_t>(last));
        store32(local(kAsIs), 1);
    }
    const GuestVa t = load32(e + kEntryTracks) + kTrackBytes * static_cast<uint32_t>(track);
    store32(local(kKeys), load32(t + kTrackKeys));
    const uint32_t type = load32(t + kTrackType);
    const uint32_t frame = load32(local(kFrame));
    auto identity = [&] {
        for (uint32_t c = 0; c < 3; ++c) store32(rot + 4 * c, 0);
        store32(rot + 12, kOneBits);
    };
    auto rest_position = [&] {
        for (uint32_t c = 0; c < 3; ++c) store32(pos + 4 * c, load32(part + kPrRest + 4 * c));
    };

    if (type == kPositionType) {
        identity();
        const GuestVa a = load32(local(kKeys)) + 12 * frame;
        fld_f32(local(kFraction));
        const bool below = fcomp(K(kFractionThreshold)) == kBelow;
        if (below || load32(local(kAsIs)) != 0) {
            for (uint32_t c = 0; c < 3; ++c) store32(pos + 4 * c, load32(a + 4 * c));
        } else {
            for (uint32_t c = 0; c < 3; ++c) {
                fld_f32(a + 12 + 4 * c);
                fsub(loadf32(a + 4 * c));
                fmul(loadf32(local(kFraction)));
                fadd(loadf32(a + 4 * c));
                fstp_f32(pos + 4 * c);
            }
        }
        return leave_evaluation();
    }
    if (type != kRotType && type != kRotPosType) {
        rest_position();
        identity();
        return leave_evaluation();
    }

    // The rest for each layout apart, its channels and strides constants there.
    auto compressed = [&](auto layout) {
        const StepLayout& l = decltype(layout)::l;
        const GuestVa keys = load32(local(kKeys));
        if (l.type == kRotType) rest_position();
        const GuestVa cache = load32(local(kCache));
        int32_t cached = -1;
        if (usable) {
            fld_f32(cache + kKcFrame);
            call_inline<guest::CrtFloatToInt, -1, crt_float_to_int_steps>(gva::CrtFloatToInt, self);
            cached = static_cast<int32_t>(cpu.eax);
        }
        if (usable && cached >= 0) {
            for (uint32_t c = 0; c < 4; ++c) store32(acc(c), load32(cache + kKcRot + 4 * c));
            for (uint32_t c = 4; c < l.channels; ++c) store32(acc(c), load32(cache + kKcPos + 4 * (c - 4)));
            run_held_precision(kDequantCallees, [&](auto held, auto single) {
                GuestVa record = keys + l.steps + l.stride * static_cast<uint32_t>(cached);
                for (int32_t n = static_cast<int32_t>(frame) - cached; n > 0; --n) {
                    for (uint32_t c = 0; c < l.channels; ++c) {
                        assume_dequant_held(held, single);
                        push_step(held, *this, l, record, c, self);
                        fadd(loadf32(acc(c)));
                        fstp_f32(acc(c));
                    }
                    record += l.stride;
                }
            });
            return finish_steps(*this, l, self);
        }
        for (uint32_t c = 0; c < l.channels; ++c) store32(acc(c), load32(keys + l.full + 4 * c));
        if (static_cast<int32_t>(frame) < 1) return finish_steps(*this, l, self);
        for (uint32_t c = 0; c < l.channels; ++c) store32(sum(c), load8(keys + l.steps + c));
        store32(local(kCursor), keys + l.steps + l.stride);
        store32(local(kStride), l.stride);
        store32(local(kCount), frame - 1);
        fild32(local(kFrame));
        fstp_f32(local(kFrameF));
        for (uint32_t c = 0; c < l.channels; ++c) {
            fld_f32(l.offset(keys, c));
            fmul(loadf32(local(kFrameF)));
            fadd(loadf32(acc(c)));
            fstp_f32(acc(c));
        }
        if (l.type == kRotPosType) return jump(gva::AnimEvalTrackLoopEntry);
        sum_and_finish(*this, l, self);
    };
    if (type == kRotType) return compressed(LayoutOf<kRotSteps>{});
    compressed(LayoutOf<kRotPosSteps>{});
}

// The type 6 rebuild's summation loop from its test of the count, on AnimEvalTrack's frame.
GUEST_FUNCTION(AnimEvalTrackLoopEntry, 0x018426) {
    guest::sum_and_finish(*this, guest::kRotPosSteps, gva::AnimEvalTrack);
}

// Inside that loop's body: the first six bytes of the record added, the seventh in eax.
GUEST_FUNCTION(AnimEvalTrackStepEntry, 0x01848C) {
    guest::add_last_step_byte(guest::kRotPosSteps);
    jump(gva::AnimEvalTrackLoopEntry);
}
