// The morph module's registration and the interpolator tables of geometries, with their stored
// form in asset streams: the count, then per interpolator {reserved, start, end, duration, index
// of the next}, all 32-bit words.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/modules/eng_morph.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"

GUEST_EXTERN(EngMorphOpen, 0x1A2E41)
GUEST_EXTERN(EngMorphClose, 0x1A2E56)
GUEST_EXTERN(EngMorphModelExtInit, 0x1A2E6B)
GUEST_EXTERN(EngMorphModelExtCopy, 0x1A2E9F)
GUEST_EXTERN(EngMorphGeomExtInit, 0x1A338A)
GUEST_EXTERN(EngMorphGeomExtDestroy, 0x1A304F)
GUEST_EXTERN(EngMorphGeomExtCopy, 0x1A3092)
GUEST_EXTERN(EngMorphGeomStreamRead, 0x1A3215)
GUEST_EXTERN(EngMorphGeomStreamWrite, 0x1A310E)
GUEST_EXTERN(EngMorphGeomStreamSize, 0x1A335A)
GUEST_EXTERN(EngMorphGeomSetInterpolatorCount, 0x1A2540)
GUEST_EXTERN(EngMorphDefaultStep, 0x1A33BE)

namespace guest {
namespace {
using namespace eng_morph_steps;

// The interpolator's inverse duration, 1.0 / duration rounded at the store.
void store_inverse(Routine& rt, GuestVa out, GuestVa duration) {
    rt.fld(K(kOne));
    rt.fdiv(loadf32(duration));
    rt.fstp_f32(out);
}

// Does the float at va compare above 0.0?
bool above_zero(Routine& rt, GuestVa va) {
    rt.fld_f32(va);
    return (rt.fcomp(K(kZero)) & kAbove) != 0;
}
}  // namespace
}  // namespace guest

// () -> 1 when the module, both extensions and the geometry's stream callbacks are registered,
// else 0.
GUEST_FUNCTION(EngMorphAttach, 0x1A2D82) {
    constexpr GuestVa self = gva::EngMorphAttach;
    if (static_cast<int32_t>(call_cdecl(*this, gva::EngRegisterModule, self, {0, kModuleId, gva::EngMorphOpen, gva::EngMorphClose})) < 0) {
        cpu.eax = 0;
        return ret();
    }
    store32(kModelExtOffset, call_cdecl(*this, gva::EngModelRegisterExtension, self, {kExtSize, kModuleId, gva::EngMorphModelExtInit, gva::EngMorphModelExtInit,
                                          gva::EngMorphModelExtCopy}));
    if (static_cast<int32_t>(load32(kModelExtOffset)) < 0) {
        cpu.eax = 0;
        return ret();
    }
    store32(kGeomExtOffset, call_cdecl(*this, gva::EngGeometryRegisterExtension, self, {kExtSize, kModuleId, gva::EngMorphGeomExtInit, gva::EngMorphGeomExtDestroy,
                                         gva::EngMorphGeomExtCopy}));
    if (static_cast<int32_t>(load32(kGeomExtOffset)) < 0) {
        cpu.eax = 0;
        return ret();
    }
    const uint32_t r = call_cdecl(*this, gva::EngGeometryRegisterExtStream, self, {kModuleId, gva::EngMorphGeomStreamRead, gva::EngMorphGeomStreamWrite,
                                    gva::EngMorphGeomStreamSize});
    cpu.eax = static_cast<int32_t>(r) >= 0 ? 1 : 0;
    ret();
}

// (block, offset, size) -> block
GUEST_FUNCTION(EngMorphOpen, 0x1A2E41) {
    store32(kOpenCount, load32(kOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (block, offset, size) -> block
GUEST_FUNCTION(EngMorphClose, 0x1A2E56) {
    store32(kOpenCount, load32(kOpenCount) - 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (geometry, n) -> geometry with a zeroed table of n interpolators, or 0 (count 0, no table)
// when memory runs out.
GUEST_FUNCTION(EngMorphGeomSetInterpolatorCount, 0x1A2540) {
    constexpr GuestVa self = gva::EngMorphGeomSetInterpolatorCount;
    frame_enter();
    GuestVa ext = geom_ext(arg32(0));
    if (load32(ext + kTable) != 0) {
        eng_steps::mem_free(*this, load32(ext + kTable), self);
        ext = geom_ext(arg32(0));
        store32(ext + kCount, 0);
        store32(ext + kTable, 0);
    }
    const GuestVa table = eng_steps::mem_alloc(*this, kRecord * arg32(1), self);
    store32(geom_ext(arg32(0)) + kTable, table);
    if (table == 0) {
        cpu.eax = 0;
    } else {
        store32(geom_ext(arg32(0)) + kCount, arg32(1));
        call_cdecl(*this, gva::CrtMemset, self, {table, 0, kRecord * arg32(1)});
        cpu.eax = arg32(0);
    }
    frame_leave();
    ret();
}

// (geometry, k, start, end, duration) -> geometry. Interpolator k runs from start to end in
// duration and is followed by the next one (the last by the first). k is not checked.
GUEST_FUNCTION(EngMorphGeomSetInterpolator, 0x1A25C6) {
    frame_enter();
    const GuestVa ext = geom_ext(arg32(0));
    const GuestVa table = load32(ext + kTable), r = table + kRecord * arg32(1);
    store32(r + kReserved, 0);
    store16(r + kStart, static_cast<uint16_t>(arg32(2)));
    store16(r + kEnd, static_cast<uint16_t>(arg32(3)));
    store32(r + kDuration, arg32(4));
    store_inverse(*this, r + kInverse, cpu.ebp + 8 + 4 * 4);
    store32(r + kNext, arg32(1) == load32(ext + kCount) - 1 ? table : r + kRecord);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (geometry, i, j) -> geometry: interpolator j follows interpolator i. Not checked.
GUEST_FUNCTION(EngMorphGeomLinkInterpolators, 0x1A264C) {
    const GuestVa table = load32(geom_ext(stack_arg32(0)) + kTable);
    store32(table + kRecord * stack_arg32(1) + kNext, table + kRecord * stack_arg32(2));
    cpu.eax = stack_arg32(0);
    ret();
}

// (geometry, step callback) -> geometry
GUEST_FUNCTION(EngMorphGeomSetStepCallback, 0x1A268C) {
    store32(geom_ext(stack_arg32(0)) + kStep, stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}

// (geometry) -> the step callback
GUEST_FUNCTION(EngMorphGeomGetStepCallback, 0x1A26AC) {
    cpu.eax = load32(geom_ext(stack_arg32(0)) + kStep);
    ret();
}

// (geometry, index) -> the interpolator, or 0 outside 0 to count - 1.
GUEST_FUNCTION(EngMorphGeomGetInterpolator, 0x1A2918) {
    const GuestVa ext = geom_ext(stack_arg32(0));
    const int32_t i = static_cast<int32_t>(stack_arg32(1));
    cpu.eax = i >= 0 && i < static_cast<int32_t>(load32(ext + kCount)) ? load32(ext + kTable) + kRecord * i : 0;
    ret();
}

// (geometry, offset, size) -> geometry: no table, the default step.
GUEST_FUNCTION(EngMorphGeomExtInit, 0x1A338A) {
    const GuestVa ext = geom_ext(stack_arg32(0));
    store32(ext + kCount, 0);
    store32(ext + kTable, 0);
    store32(ext + kStep, gva::EngMorphDefaultStep);
    cpu.eax = stack_arg32(0);
    ret();
}

// (geometry, offset, size) -> geometry; the step callback stays.
GUEST_FUNCTION(EngMorphGeomExtDestroy, 0x1A304F) {
    frame_enter();
    if (load32(geom_ext(arg32(0)) + kTable) != 0)
        eng_steps::mem_free(*this, load32(geom_ext(arg32(0)) + kTable), gva::EngMorphGeomExtDestroy);
    store32(geom_ext(arg32(0)) + kTable, 0);
    store32(geom_ext(arg32(0)) + kCount, 0);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (destination, source, offset, size) -> destination with a table of its own whose links
// follow the source's, or 0 when memory runs out. The step callback is not copied.
GUEST_FUNCTION(EngMorphGeomExtCopy, 0x1A3092) {
    constexpr GuestVa self = gva::EngMorphGeomExtCopy;
    frame_enter();
    const GuestVa src = geom_ext(arg32(1));
    const int32_t count = static_cast<int32_t>(load32(src + kCount));
    if (count <= 0) {
        cpu.eax = arg32(0);
        frame_leave();
        return ret();
    }
    const GuestVa table = eng_steps::mem_alloc(*this, kRecord * count, self);
    store32(geom_ext(arg32(0)) + kTable, table);
    if (table == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const GuestVa dst = geom_ext(arg32(0)), from = load32(geom_ext(arg32(1)) + kTable);
    store32(dst + kCount, static_cast<uint32_t>(count));
    for (uint32_t i = 0; i < kRecord * static_cast<uint32_t>(count); i += 4) store32(table + i, load32(from + i));
    for (uint32_t k = 0; k < static_cast<uint32_t>(count); ++k)
        store32(table + kRecord * k + kNext, table + (load32(from + kRecord * k + kNext) - from));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (stream, length, geometry, offset, size) -> stream, or 0 when a write fails.
GUEST_FUNCTION(EngMorphGeomStreamWrite, 0x1A310E) {
    constexpr GuestVa self = gva::EngMorphGeomStreamWrite;
    frame_enter(20);  // [ebp-20] the stored record
    const GuestVa record = cpu.ebp - 20;
    if (!call_cdecl(*this, gva::EngStreamWriteBytes, self, {arg32(0), geom_ext(arg32(2)) + kCount, 4})) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    for (int32_t k = 0; k < static_cast<int32_t>(load32(geom_ext(arg32(2)) + kCount)); ++k) {
        const GuestVa table = load32(geom_ext(arg32(2)) + kTable), r = table + kRecord * k;
        store32(record + 0, load32(r + kReserved));
        store32(record + 4, static_cast<uint32_t>(load_s16(r + kStart)));
        store32(record + 8, static_cast<uint32_t>(load_s16(r + kEnd)));
        store32(record + 12, load32(r + kDuration));
        store32(record + 16, static_cast<uint32_t>(static_cast<int32_t>(load32(r + kNext) - table) / static_cast<int32_t>(kRecord)));
        call_cdecl(*this, gva::EngMemFixWordOrder, self, {record + 12, 4});
        call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kRecord});
        if (!call_cdecl(*this, gva::EngStreamWrite, self, {arg32(0), record, kRecord})) {
            cpu.eax = 0;
            frame_leave();
            return ret();
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (stream, length, geometry, offset, size) -> stream, or 0. A count of 0 or less keeps the
// geometry's table. Refused as bad data (the interpolators read so far stay, the rest stay
// zero): a table that does not fit the extension's length, a duration that is not above 0 (the
// advance would never step past it) and a next index outside the table.
GUEST_FUNCTION(EngMorphGeomStreamRead, 0x1A3215) {
    constexpr GuestVa self = gva::EngMorphGeomStreamRead;
    frame_enter(32);  // [ebp-20] the stored record, [ebp-24] count, [ebp-32] error record
    const GuestVa record = cpu.ebp - 20, count = cpu.ebp - 24;
    const auto finish = [](uint32_t result) {
        cpu.eax = result;
        frame_leave();
        ret();
    };
    const auto refuse = [&] {
        eng_steps::report_error(*this, cpu.ebp - 32, 1, eng::kErrBadParameter, 0, 0, self);
        finish(0);
    };
    if (!call_cdecl(*this, gva::EngStreamReadExact, self, {arg32(0), count, 4})) return finish(0);
    const int32_t n = static_cast<int32_t>(load32(count));
    if (n <= 0) return finish(arg32(0));
    if (uint64_t{kRecord} * static_cast<uint32_t>(n) + 4 > arg32(1)) return refuse();
    if (!call_cdecl(*this, gva::EngMorphGeomSetInterpolatorCount, self, {arg32(2), static_cast<uint32_t>(n)})) return finish(0);
    for (int32_t k = 0; k < n; ++k) {
        if (call_cdecl(*this, gva::EngStreamRead, self, {arg32(0), record, kRecord}) != kRecord) return finish(0);
        call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kRecord});
        call_cdecl(*this, gva::EngMemFixWordOrder, self, {record + 12, 4});
        const uint32_t next = load32(record + 16);
        if (!above_zero(*this, record + 12) || next >= static_cast<uint32_t>(n)) return refuse();
        const GuestVa table = load32(geom_ext(arg32(2)) + kTable), r = table + kRecord * k;
        store32(r + kReserved, load32(record + 0));
        store16(r + kStart, static_cast<uint16_t>(load32(record + 4)));
        store16(r + kEnd, static_cast<uint16_t>(load32(record + 8)));
        store32(r + kDuration, load32(record + 12));
        store_inverse(*this, r + kInverse, r + kDuration);
        store32(r + kNext, table + kRecord * next);
    }
    finish(arg32(0));
}

// (geometry, offset, size) -> 4 + 20 x count
GUEST_FUNCTION(EngMorphGeomStreamSize, 0x1A335A) {
    cpu.eax = 4 + kRecord * load32(geom_ext(stack_arg32(0)) + kCount);
    ret();
}
