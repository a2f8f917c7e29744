// The back-face culling stage of the triangle pipelines: triangles that face away from the
// viewer leave the batch's index list in place (the last triangle fills the hole and is tested
// next), so that later stages neither clip nor draw them. A parallel view decides by the
// winding in view-space x and y; a perspective view by the winding on the screen, or in view
// space for triangles that cross the view volume.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngCullBackFacesParallel, 0x1BC440)
GUEST_EXTERN(EngCullBackFacesPerspective, 0x1BC7EB)

namespace guest {
namespace {
using namespace stage_steps;
using namespace eng_float;
using pipe_steps::leave_with;

constexpr GuestVa kCullRoutineTable = 0x334A88;  // parallel, perspective
constexpr GuestVa kNodeDefB = 0x334B48;

// The routines' frame: the loop counter and the arrays live in it, so the loop can be entered
// again at its step and at its test.
constexpr uint32_t kLocCounter = 4, kLocViews = 8, kLocScreens = 12, kLocIndices = 16, kLocBatch = 20;
constexpr uint32_t kLocals = 20;
inline GuestVa local(uint32_t at) { return cpu.ebp - at; }

inline bool sign_set(double v) { return std::bit_cast<int32_t>(static_cast<float>(v)) < 0; }
inline bool not_positive(double v) { return std::bit_cast<int32_t>(static_cast<float>(v)) <= 0; }

// (q2.y − q1.y)·(q0.x − q1.x) − (q2.x − q1.x)·(q0.y − q1.y), kept as a float.
inline double area(GuestVa q0, GuestVa q1, GuestVa q2) {
    const double x1 = loadf32(q1), y1 = loadf32(q1 + 4);
    return single(sub(mul(sub(loadf32(q2 + 4), y1), sub(loadf32(q0), x1)),
                      mul(sub(loadf32(q2), x1), sub(loadf32(q0 + 4), y1))));
}

// d = p0 · ((p0 − p1) × (p2 − p1)) in view space, each step kept as a float.
inline double facing(GuestVa p0, GuestVa p1, GuestVa p2) {
    const double x0 = loadf32(p0), y0 = loadf32(p0 + 4), z0 = loadf32(p0 + 8);
    const double x1 = loadf32(p1), y1 = loadf32(p1 + 4), z1 = loadf32(p1 + 8);
    const double ax = single(sub(x0, x1)), ay = single(sub(y0, y1)), az = single(sub(z0, z1));
    const double bx = single(sub(loadf32(p2), x1)), by = single(sub(loadf32(p2 + 4), y1)),
                 bz = single(sub(loadf32(p2 + 8), z1));
    const double nx = single(sub(mul(ay, bz), mul(az, by))), ny = single(sub(mul(az, bx), mul(ax, bz))),
                 nz = single(sub(mul(ax, by), mul(ay, bx)));
    return single(add(add(mul(x0, nx), mul(y0, ny)), mul(z0, nz)));
}

inline GuestVa vertex(GuestVa array, uint32_t index) { return load32(array + kArrData) + index * stride(array); }

template <bool Perspective>
bool drops(GuestVa cursor) {
    const GuestVa views = load32(local(kLocViews)), screens = load32(local(kLocScreens));
    const uint32_t i0 = load16(cursor), i1 = load16(cursor + 2), i2 = load16(cursor + 4);
    if constexpr (!Perspective) {
        return sign_set(area(vertex(views, i0), vertex(views, i1), vertex(views, i2)));
    } else {
        if (load32(load32(local(kLocBatch)) + kBatchClipOr) == 0)
            return not_positive(area(vertex(screens, i0), vertex(screens, i1), vertex(screens, i2)));
        const GuestVa p0 = vertex(views, i0), p1 = vertex(views, i1), p2 = vertex(views, i2);
        const uint32_t c0 = load8(p0 + kVvCode), c1 = load8(p1 + kVvCode), c2 = load8(p2 + kVvCode);
        if ((c0 & c1 & c2) != 0) return true;
        if ((c0 | c1 | c2) != 0) return not_positive(facing(p0, p1, p2));
        return not_positive(area(vertex(screens, i0), vertex(screens, i1), vertex(screens, i2)));
    }
}

enum class Resume { Compare, Step, Test };

// The triangle loop from `at` on the routine's frame, then the hand-over; ends the routine.
template <bool Perspective>
void cull_loop(Routine& rt, Resume at, GuestVa self) {
    using namespace pipeline_steps;
    const GuestVa indices = load32(local(kLocIndices)), batch = load32(local(kLocBatch));
    for (;;) {
        if (at == Resume::Step) store32(local(kLocCounter), load32(local(kLocCounter)) + 1);
        if (at != Resume::Test && load32(local(kLocCounter)) >= load32(batch + kBatchTriangleCount)) break;
        at = Resume::Step;
        const GuestVa cursor = load32(indices + kArrCursor);
        if (drops<Perspective>(cursor)) {
            const uint32_t count = load32(batch + kBatchTriangleCount);
            const GuestVa last = load32(indices + kArrData) + 6 * count - 6;
            for (uint32_t k = 0; k < 6; k += 2) store16(cursor + k, load16(last + k));
            store32(local(kLocCounter), load32(local(kLocCounter)) - 1);
            store32(batch + kBatchTriangleCount, count - 1);
        } else {
            store32(indices + kArrCursor, cursor + 3 * stride(indices));
        }
    }
    const uint32_t count = load32(batch + kBatchTriangleCount);
    if (count < 3 * load32(indices + kArrUsed)) store32(indices + kArrUsed, 3 * count);
    forward_to_output(rt, arg32(0), count != 0 ? 0 : 1, self);
    leave_with(1);
}

template <bool Perspective>
void cull(Routine& rt, GuestVa self) {
    using namespace pipeline_steps;
    frame_enter(kLocals);
    const GuestVa stage = arg32(0), set = arg32(1);
    // Without a set, or an array in a slot the test reads, nothing is culled or passed on.
    if (set == 0 || !slots_served(set, {0, 2, 3}) || (Perspective && !slots_served(set, {1}))) return leave_with(1);
    store32(local(kLocViews), open_array_for_read(set, 0));
    store32(local(kLocScreens), open_array_for_read(set, 1));
    const GuestVa indices = open_for_write(rt, set, 2, stage, self);
    store32(local(kLocIndices), indices);
    const GuestVa batch = load32(open_for_write(rt, set, 3, stage, self) + kArrCursor);
    store32(local(kLocBatch), batch);
    // The loop never runs past the index list.
    const uint32_t listed = load32(indices + kArrUsed) / 3;
    if (load32(batch + kBatchTriangleCount) > listed) store32(batch + kBatchTriangleCount, listed);
    store32(local(kLocCounter), 0);
    cull_loop<Perspective>(rt, Resume::Compare, self);
}
}  // namespace
}  // namespace guest

// (stage, run data (not read)) -> the result of the title's routine for the view's projection.
GUEST_FUNCTION(EngCullNodeBody, 0x1BD0B8) {
    using namespace guest;
    frame_enter();
    const uint32_t entry = stage_steps::projection_entry();
    const GuestVa set = pipeline_steps::take_array_set();
    push32(set);
    push32(arg32(0));
    call_indirect(load32(kCullRoutineTable + 4 * entry), gva::EngCullNodeBody);
    pop_args(8);
    leave_with(cpu.eax);
}

// (stage, set) -> 1
GUEST_FUNCTION(EngCullBackFacesParallel, 0x1BC440) { guest::cull<false>(*this, gva::EngCullBackFacesParallel); }
GUEST_FUNCTION(EngCullBackFacesPerspective, 0x1BC7EB) { guest::cull<true>(*this, gva::EngCullBackFacesPerspective); }

// Inside the parallel routine's loop, on its frame: the step (counter + 1, then the test
// against the triangle count) and the current triangle's test.
GUEST_FUNCTION(EngCullParallelLoopStep, 0x1BC537) {
    guest::cull_loop<false>(*this, guest::Resume::Step, gva::EngCullBackFacesParallel);
}
GUEST_FUNCTION(EngCullParallelTriangleTest, 0x1BC586) {
    guest::cull_loop<false>(*this, guest::Resume::Test, gva::EngCullBackFacesParallel);
}

// () -> definition B, the culling node's static definition in the title's data.
GUEST_FUNCTION(EngGetPipelineNodeDefB, 0x1BD12E) {
    cpu.eax = guest::kNodeDefB;
    ret();
}
