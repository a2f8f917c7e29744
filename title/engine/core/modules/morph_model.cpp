// Morph playback on models: which interpolator of its geometry's table a model plays, how far
// into it the model is, and the copy of the current interpolator into the model's own morph
// fields (each write marks the model's node dirty unless the model's morph flags say not to).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/modules/eng_morph.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/stream/stream_names.h"

namespace guest {
namespace {
using namespace eng_morph_steps;
constexpr uint32_t kErrNoGeometry = 1;

GuestVa geometry_of(GuestVa model) { return load32(model + kModelGeometry); }

// After a write of a morph field: flags |= 3, and the node marked unless bit 2 is set.
void published(Routine& rt, GuestVa model, GuestVa self) {
    store32(model + kMorphFlags, load32(model + kMorphFlags) | kFlagChanged);
    if ((load32(model + kMorphFlags) & kFlagKeepNode) == 0) call_cdecl(rt, gva::EngNodeMarkDirty, self, {load32(model + kModelNode)});
}
void publish16(Routine& rt, GuestVa model, uint32_t field, uint16_t v, GuestVa self) {
    store16(model + field, v);
    published(rt, model, self);
}
void publish32(Routine& rt, GuestVa model, uint32_t field, uint32_t v, GuestVa self) {
    store32(model + field, v);
    published(rt, model, self);
}
void publish_inverse(Routine& rt, GuestVa model, GuestVa interpolator, GuestVa self) {
    rt.fld(K(kOne));
    rt.fdiv(loadf32(interpolator + kDuration));
    rt.fstp_f32(model + kMorphInverse);
    published(rt, model, self);
}
// Start, end, time, duration, inverse duration of the interpolator, in that order.
void publish_all(Routine& rt, GuestVa model, GuestVa interpolator, uint32_t time, GuestVa self) {
    publish16(rt, model, kMorphStart, load16(interpolator + kStart), self);
    publish16(rt, model, kMorphEnd, load16(interpolator + kEnd), self);
    publish32(rt, model, kMorphTime, time, self);
    publish32(rt, model, kMorphDuration, load32(interpolator + kDuration), self);
    publish_inverse(rt, model, interpolator, self);
}

// The common start: a model without geometry records {0x105, 1}. The error record is the
// caller's frame word pair at [ebp-8].
bool has_geometry(Routine& rt, GuestVa self) {
    if (geometry_of(arg32(0)) != 0) return true;
    eng_steps::report_error(rt, cpu.ebp - 8, kModuleId, kErrNoGeometry, 0, 0, self);
    return false;
}

// A model not bound to its geometry's table, or bound to no interpolator, starts at the first.
void bind(GuestVa model) {
    const GuestVa m = model_ext(model);
    if (load32(m + kBoundGeometry) != geometry_of(model) || load32(m + kCurrent) == 0) {
        store32(m + kCurrent, load32(geom_ext(geometry_of(model)) + kTable));
        store32(m + kBoundGeometry, geometry_of(model));
    }
}

void finish(uint32_t result) {
    cpu.eax = result;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (model, index) -> model, or 0 without geometry. Publishes time 0.0 but keeps the extension's
// time. The index is not checked.
GUEST_FUNCTION(EngMorphModelSetInterpolator, 0x1A26C6) {
    constexpr GuestVa self = gva::EngMorphModelSetInterpolator;
    frame_enter(8);
    if (!has_geometry(*this, self)) return finish(0);
    const GuestVa model = arg32(0), m = model_ext(model);
    if (load32(m + kBoundGeometry) != geometry_of(model)) store32(m + kBoundGeometry, geometry_of(model));
    const GuestVa current = load32(geom_ext(geometry_of(model)) + kTable) + kRecord * arg32(1);
    store32(m + kCurrent, current);
    publish_all(*this, model, current, 0, self);
    finish(arg32(0));
}

// (model) -> index of the current interpolator, or -1 (none, or without geometry).
GUEST_FUNCTION(EngMorphModelGetInterpolatorIndex, 0x1A2883) {
    frame_enter(8);
    if (!has_geometry(*this, gva::EngMorphModelGetInterpolatorIndex)) return finish(0xFFFFFFFFu);
    const GuestVa g = geom_ext(geometry_of(arg32(0))), current = load32(model_ext(arg32(0)) + kCurrent);
    for (int32_t i = 0; i < static_cast<int32_t>(load32(g + kCount)); ++i)
        if (load32(g + kTable) + kRecord * i == current) return finish(static_cast<uint32_t>(i));
    finish(0xFFFFFFFFu);
}

// (model, index) -> the geometry's interpolator, or 0 (out of range, or without geometry).
GUEST_FUNCTION(EngMorphModelGetInterpolator, 0x1A294C) {
    frame_enter(8);
    if (!has_geometry(*this, gva::EngMorphModelGetInterpolator)) return finish(0);
    const GuestVa g = geom_ext(geometry_of(arg32(0)));
    const int32_t i = static_cast<int32_t>(arg32(1));
    finish(i >= 0 && i < static_cast<int32_t>(load32(g + kCount)) ? load32(g + kTable) + kRecord * i : 0);
}

// (model, time) -> model, or 0 without geometry.
GUEST_FUNCTION(EngMorphModelSetTime, 0x1A299F) {
    constexpr GuestVa self = gva::EngMorphModelSetTime;
    frame_enter(8);
    if (!has_geometry(*this, self)) return finish(0);
    bind(arg32(0));
    const GuestVa m = model_ext(arg32(0));
    if (load32(m + kCurrent) == 0) return finish(arg32(0));
    store32(m + kTime, arg32(1));
    publish_all(*this, arg32(0), load32(m + kCurrent), arg32(1), self);
    finish(arg32(0));
}

// (model, time step) -> model, or 0 without geometry. While the time lies past the current
// interpolator's end, the geometry's step callback picks the next one and the time left over.
// An interpolator whose duration is not above 0 ends the stepping (no step could bring the
// time below it).
GUEST_FUNCTION(EngMorphModelAddTime, 0x1A2B75) {
    constexpr GuestVa self = gva::EngMorphModelAddTime;
    frame_enter(8);
    if (!has_geometry(*this, self)) return finish(0);
    bind(arg32(0));
    if (load32(model_ext(arg32(0)) + kCurrent) == 0) return finish(arg32(0));
    GuestVa m = model_ext(arg32(0));
    fld_f32(m + kTime);
    fadd(argf32(1));
    fstp_f32(m + kTime);
    for (;;) {
        m = model_ext(arg32(0));
        const GuestVa current = load32(m + kCurrent);
        fld_f32(m + kTime);
        if ((fcomp(loadf32(current + kDuration)) & kAbove) == 0) break;
        fld_f32(current + kDuration);
        if ((fcomp(K(kZero)) & kAbove) == 0) break;
        push32(load32(m + kTime));
        push32(arg32(0));
        call_indirect(load32(geom_ext(geometry_of(arg32(0))) + kStep), self);
        pop_args(8);
        fstp_f32(model_ext(arg32(0)) + kTime);
    }
    m = model_ext(arg32(0));
    publish_all(*this, arg32(0), load32(m + kCurrent), load32(m + kTime), self);
    finish(arg32(0));
}

// (model, time) -> st(0) the time left over: the next interpolator is current, and the time is
// what lay past the old one's end (0.0 when it did not reach it).
GUEST_FUNCTION(EngMorphDefaultStep, 0x1A33BE) {
    frame_enter(4);
    const GuestVa m = model_ext(arg32(0)), current = load32(m + kCurrent);
    fld(argf32(1));
    fsub(loadf32(current + kDuration));
    fstp_f32(cpu.ebp - 4);
    fld_f32(cpu.ebp - 4);
    if (fcomp(K(kZero)) & kBelow) storef32(cpu.ebp - 4, K(kZero));
    store32(m + kCurrent, load32(current + kNext));
    fld_f32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// (model, offset, size) -> model: constructor and destructor both.
GUEST_FUNCTION(EngMorphModelExtInit, 0x1A2E6B) {
    const GuestVa m = model_ext(stack_arg32(0));
    store32(m + kCurrent, 0);
    store32(m + kTime, 0);
    store32(m + kBoundGeometry, 0);
    cpu.eax = stack_arg32(0);
    ret();
}

// (destination, source, offset, size) -> destination. A source bound to its own geometry is
// copied and published on the destination; otherwise the destination starts empty.
GUEST_FUNCTION(EngMorphModelExtCopy, 0x1A2E9F) {
    constexpr GuestVa self = gva::EngMorphModelExtCopy;
    frame_enter();
    const GuestVa src = model_ext(arg32(1)), dst = model_ext(arg32(0));
    if (load32(src + kBoundGeometry) != geometry_of(arg32(1))) {
        store32(dst + kCurrent, 0);
        store32(dst + kTime, 0);
        store32(dst + kBoundGeometry, 0);
        return finish(arg32(0));
    }
    for (uint32_t i = 0; i < kExtSize; i += 4) store32(dst + i, load32(src + i));
    const GuestVa current = load32(dst + kCurrent);
    if (current != 0) {
        const GuestVa model = arg32(0);
        publish16(*this, model, kMorphStart, load16(current + kStart), self);
        publish16(*this, model, kMorphEnd, load16(current + kEnd), self);
        publish32(*this, model, kMorphDuration, load32(current + kDuration), self);
        publish_inverse(*this, model, current, self);
        publish32(*this, model, kMorphTime, load32(model_ext(arg32(0)) + kTime), self);
    }
    finish(arg32(0));
}
