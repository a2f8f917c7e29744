// The line clipping stage of the line pipeline, one routine per kind of view. Lines wholly
// inside stay, lines wholly beyond one plane leave the index list (the last line takes their
// place), and the others are cut against the planes their end points' codes name, near and far
// first, then y, then x. The vertices clipping makes are appended behind the batch's own and
// projected here; the others keep the screen records the transform gave them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/stages/clip_projection.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngClipLine, 0x1CB7D5)

namespace guest {
namespace {
using namespace stage_steps;
using pipe_steps::leave_with;

// Plane routines in the order near, far, y low, y high, x low, x high.
// EngPrimInfo: line count, vertex count, and whether any vertex lies beyond a plane.
constexpr uint32_t kInfoLines = 172, kInfoVertices = 176, kInfoClipNeeded = 180;
constexpr GuestVa kPlanesPerspective = 0x240D50, kPlanesParallel = 0x240D68;
// Room one line can need: one new vertex per plane, six in all, and more.
constexpr uint32_t kVertexMargin = 12;
// The routine's frame: the ring of 16 indices and its two positions.
constexpr uint32_t kLocRing = 32, kLocStart = 36, kLocEnd = 40, kLocals = 40;

inline uint32_t used(GuestVa a) { return load32(a + kArrUsed); }
inline uint32_t capacity(GuestVa a) { return load32(a + kArrCapacity); }
inline GuestVa element(GuestVa a, uint32_t index) { return load32(a + kArrData) + index * stride(a); }
inline uint32_t code_of(GuestVa clips, uint32_t index) { return load8(element(clips, index) + kVvCode); }

// Grows the array by the lines still to do plus the margin when the margin no longer fits;
// false when the arena had no room.
inline bool make_room(Routine& rt, GuestVa array, uint32_t lines_left, GuestVa self) {
    if (used(array) + kVertexMargin <= capacity(array)) return true;
    return call_cdecl(rt, gva::EngPipelineArrayResize, self, {array, capacity(array) + lines_left + kVertexMargin}) !=
               0 &&
           load32(array + kArrData) != 0;
}

enum class Line { Kept, Dropped };

// Cuts the line at the index list's cursor (end points i0, i1, their codes OR-ed in `codes`)
// and writes the surviving pair back in its place.
template <bool Perspective>
Line clip_line(Routine& rt, GuestVa clips, GuestVa screens, GuestVa render_state, uint32_t i0, uint32_t i1,
               uint32_t codes, GuestVa self) {
    const GuestVa ring = cpu.ebp - kLocRing, start_word = cpu.ebp - kLocStart, end_word = cpu.ebp - kLocEnd;
    auto at = [ring](uint32_t p) { return load16(ring + 2 * (p & 15)); };
    store16(ring, static_cast<uint16_t>(i0));
    store16(ring + 2, static_cast<uint16_t>(i1));
    store32(start_word, 0);
    store32(end_word, 2);

    const GuestVa planes = Perspective ? kPlanesPerspective : kPlanesParallel;
    auto pass = [&](uint32_t bit, uint32_t entry) {
        return call_cdecl(rt, gva::EngClipLine, self,
                          {clips, screens, ring, start_word, end_word, bit, load32(planes + 4 * entry)}) >= 2;
    };
    // Near and far, then y, then x; within a pair the bits are those before its first pass.
    constexpr uint32_t kGroups[3][2] = {{kClipNear, kClipFar}, {kClipYLow, kClipYHigh}, {kClipXLow, kClipXHigh}};
    for (uint32_t g = 0; g < 3; ++g) {
        if ((codes & (kGroups[g][0] | kGroups[g][1])) == 0) continue;
        if ((codes & kGroups[g][0]) != 0 && !pass(kGroups[g][0], 2 * g)) return Line::Dropped;
        if ((codes & kGroups[g][1]) != 0 && !pass(kGroups[g][1], 2 * g + 1)) return Line::Dropped;
        if (g < 2) {
            const uint32_t s = load32(start_word);
            codes = code_of(clips, at(s)) | code_of(clips, at(s + 1));
        }
    }

    const uint32_t start = load32(start_word), end = load32(end_word);
    project_clipped_ring<Perspective, 0x0F>(clips, screens, ring, start, end);

    // Under flat shading the line is drawn in its first end point's colour: turn the pair to
    // start at i0, or, when i0 was clipped away, give the pair's first vertex i0's colour.
    if ((load32(render_state + kRsShadeFlags) & 2) == 0) {
        if (at(start) != i0 && at(start + 1) == i0) {
            store16(ring + 2 * end, static_cast<uint16_t>(at(start)));
            store32(end_word, (end + 1) & 15);
            store32(start_word, (start + 1) & 15);
        } else if (at(start) != i0) {
            store32(element(screens, at(start)) + kSvColour, load32(element(screens, i0) + kSvColour));
        }
    }
    return Line::Kept;
}

template <bool Perspective>
void clip_lines(Routine& rt, GuestVa self) {
    using namespace pipeline_steps;
    frame_enter(kLocals);
    const GuestVa stage = arg32(0), set = arg32(1);
    // Without a set, or an array in slots 0 to 3, there is nothing to clip or pass on.
    if (set == 0 || !slots_served(set, {0, 1, 2, 3})) return leave_with(1);
    const GuestVa clips = open_for_write(rt, set, 0, stage, self);
    const GuestVa screens = open_for_write(rt, set, 1, stage, self);
    const GuestVa indices = open_for_write(rt, set, 2, stage, self);
    const GuestVa info_array = open_for_write(rt, set, 3, stage, self);
    // An array that got no storage of its own cannot be written: the run stops as on a failed
    // growth.
    if (clips == 0 || screens == 0 || indices == 0 || info_array == 0) {
        call_cdecl(rt, gva::EngPipelineArraysFree, self, {set});
        return leave_with(0);
    }
    const GuestVa rs = render_state(open_array_for_read(set, 4));
    const GuestVa info = load32(info_array + kArrCursor);
    const uint32_t line_bytes = 2 * stride(indices);

    if (load32(info + kInfoClipNeeded) != 0) {
        uint32_t count = load32(info + kInfoLines);
        // The loop never runs past the index list.
        if (count > used(indices) / 2) count = used(indices) / 2;
        for (uint32_t i = 0; i < count; ++i) {
            const GuestVa cursor = load32(indices + kArrCursor);
            const uint32_t i0 = load16(cursor), i1 = load16(cursor + 2);
            const uint32_t saved = used(clips);
            const uint32_t c0 = code_of(clips, i0), c1 = code_of(clips, i1);
            Line line = Line::Kept;
            if ((c0 | c1) != 0) {
                line = Line::Dropped;
                if ((c0 & c1) == 0) {
                    if (!make_room(rt, clips, count - i, self) || !make_room(rt, screens, count - i, self)) {
                        call_cdecl(rt, gva::EngPipelineArraysFree, self, {set});
                        return leave_with(0);
                    }
                    line = clip_line<Perspective>(rt, clips, screens, rs, i0, i1, c0 | c1, self);
                }
            }
            if (line == Line::Kept) {
                if ((c0 | c1) != 0) {
                    const GuestVa ring = cpu.ebp - kLocRing;
                    const uint32_t start = load32(cpu.ebp - kLocStart);
                    store16(cursor, load16(ring + 2 * start));
                    store16(cursor + 2, load16(ring + 2 * ((start + 1) & 15)));
                }
                store32(indices + kArrCursor, cursor + line_bytes);
                continue;
            }
            // Dropped: the last line fills its place and is looked at next; the vertices made
            // for this line go again.
            const GuestVa last = load32(indices + kArrData) + stride(indices) * (2 * count - 2);
            store16(cursor, static_cast<uint16_t>(load16(last)));
            store16(cursor + 2, static_cast<uint16_t>(load16(last + 2)));
            store32(indices + kArrUsed, used(indices) - 2);
            --count;
            --i;
            store32(clips + kArrUsed, saved);
            store32(screens + kArrUsed, saved);
        }
        store32(info + kInfoLines, used(indices) >> 1);
        store32(info + kInfoVertices, used(clips));
    }
    forward_to_output(rt, stage, load32(info + kInfoLines) != 0 ? 0 : 1, self);
    leave_with(1);
}
}  // namespace
}  // namespace guest

// (stage, set) -> 1, or 0 when the arena had no room for what clipping made.
GUEST_FUNCTION(EngLineClipPerspective, 0x1C7AC0) { guest::clip_lines<true>(*this, gva::EngLineClipPerspective); }
GUEST_FUNCTION(EngLineClipParallel, 0x1C845F) { guest::clip_lines<false>(*this, gva::EngLineClipParallel); }
