// The flat textured marks the match code lays into the scene: two pools of ten 20 x 10
// rectangles, turned about the up axis at the placement point, each showing a picture of its
// pool's texture for its countdown, pool A stepping through up to five pictures, then fading out
// by 10 of alpha per update; and their drawing through the engine's immediate 3D batches.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/text/match_helpers_names.h"

GUEST_EXTERN(EngIm3DTransform, 0x1B0CB0)
GUEST_EXTERN(EngIm3DRenderPrimitive, 0x1B0F53)
GUEST_EXTERN(EngIm3DEnd, 0x1B0D74)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(ReadTickCount, 0x15B8AA)
GUEST_EXTERN(SlotObjectGet, 0x15B590)

namespace guest {
namespace {
// A pool: its 28-byte records (next, countdown, alpha, texture rectangle), its 144-byte vertex
// quads, its templates and its texture's name.
struct FlatMarkPool {
    GuestVa records, vertices, templates;
    uint32_t template_count;
    GuestVa texture_name;
};
constexpr FlatMarkPool kPoolA = {0x367598, 0x367D68, 0x293270, 5, 0x293318};
constexpr FlatMarkPool kPoolB = {0x367C50, 0x3676B0, 0x2932FC, 1, 0x293324};
constexpr uint32_t kMarks = 10, kRecordBytes = 28, kRecordWords = 7, kQuadBytes = 144, kVertexBytes = 36;
constexpr uint32_t kNext = 0, kCountdown = 4, kAlpha = 8, kU13 = 12, kV01 = 16, kU02 = 20, kV23 = 24;
constexpr uint32_t kVertexNormal = 12, kVertexColour = 24, kVertexU = 28, kVertexV = 32;
constexpr GuestVa kLastTick = 0x368308, kCentreDivisor = 0x231280;
constexpr uint32_t kFadeStep = 10, kOpaqueWhite = 0xFFFFFFFF;
// Object slot 9 holds the marks' texture dictionary.
constexpr uint32_t kTextureSlot = 9;
// Render states: texture, and the two the marks change (6 off, 2 = 3), restored afterwards.
constexpr uint32_t kStateTexture = 1, kStateA = 6, kStateB = 2;
// Corners in the mark's own frame: the placement point, then along z by 10 and along x by 20.
constexpr uint32_t kCornerBits[4][3] = {{0, 0, 0}, {0, 0, 0x41200000}, {0x41A00000, 0, 0}, {0x41A00000, 0, 0x41200000}};
constexpr uint32_t kOneBits = 0x3F800000;

GuestVa mark_record(const FlatMarkPool& pool, uint32_t m) { return pool.records + kRecordBytes * m; }
GuestVa mark_vertex(const FlatMarkPool& pool, uint32_t m, uint32_t c) {
    return pool.vertices + kQuadBytes * m + kVertexBytes * c;
}

// The record's texture rectangle on its four corners: u of corners 0 and 2, of 1 and 3; v of
// corners 0 and 1, of 2 and 3.
void set_texture_coordinates(const FlatMarkPool& pool, uint32_t m) {
    const GuestVa r = mark_record(pool, m);
    constexpr uint32_t kU[4] = {kU02, kU13, kU02, kU13}, kV[4] = {kV01, kV01, kV23, kV23};
    for (uint32_t c = 0; c < 4; ++c) {
        store32(mark_vertex(pool, m, c) + kVertexU, load32(r + kU[c]));
        store32(mark_vertex(pool, m, c) + kVertexV, load32(r + kV[c]));
    }
}

void copy_template(const FlatMarkPool& pool, uint32_t m, uint32_t t) {
    for (uint32_t w = 0; w < kRecordWords; ++w)
        store32(mark_record(pool, m) + 4 * w, load32(pool.templates + kRecordBytes * t + 4 * w));
}

// The first free record (next 0), or -1.
uint32_t find_free(const FlatMarkPool& pool) {
    for (uint32_t m = 0; m < kMarks; ++m)
        if (load32(mark_record(pool, m) + kNext) == 0) return m;
    return 0xFFFFFFFF;
}

// Places a mark of the pool at the point (three floats at `point`), turned by the angle:
// template 0, the four corners rotated and moved to the point, normals up, opaque white, the
// template's texture rectangle. With `centre` the point's floats become the mark's centre.
// Answers 0 for a full pool.
uint32_t place(Routine& rt, const FlatMarkPool& pool, GuestVa find, GuestVa point, uint32_t angle_bits, bool centre,
               GuestVa self) {
    const uint32_t m = call_cdecl(rt, find, self, {});
    if (m == 0xFFFFFFFF) return 0;
    copy_template(pool, m, 0);
    // Locals: the rotation matrix, the axis, the four corners.
    frame_enter(64 + 12 + 48);
    const GuestVa matrix = cpu.ebp - 64, axis = cpu.ebp - 76, corners = cpu.ebp - 124;
    store32(axis + 0, 0);
    store32(axis + 4, kOneBits);
    store32(axis + 8, 0);
    const GuestVa rotation = call_cdecl(rt, gva::EngMatrixRotate, self, {matrix, axis, angle_bits, 0});
    for (uint32_t c = 0; c < 4; ++c) {
        const GuestVa p = corners + 12 * c;
        for (uint32_t i = 0; i < 3; ++i) store32(p + 4 * i, kCornerBits[c][i]);
        call_cdecl(rt, gva::EngTransformVectors, self, {p, p, 1, rotation});
        for (uint32_t i = 0; i < 3; ++i) {
            rt.fld_f32(p + 4 * i);
            rt.fadd(loadf32(point + 4 * i));
            rt.fstp_f32(p + 4 * i);
        }
    }
    if (centre) {
        for (uint32_t i = 0; i < 3; ++i) {
            rt.fld_f32(corners + 4 * i);
            rt.fadd(loadf32(corners + 12 + 4 * i));
            rt.fadd(loadf32(corners + 24 + 4 * i));
            rt.fadd(loadf32(corners + 36 + 4 * i));
            rt.fdiv(K(kCentreDivisor));
            rt.fstp_f32(point + 4 * i);
        }
    }
    for (uint32_t c = 0; c < 4; ++c) {
        const GuestVa v = mark_vertex(pool, m, c);
        for (uint32_t i = 0; i < 3; ++i) store32(v + 4 * i, load32(corners + 12 * c + 4 * i));
        store32(v + kVertexNormal + 0, 0);
        store32(v + kVertexNormal + 4, kOneBits);
        store32(v + kVertexNormal + 8, 0);
        store32(v + kVertexColour, kOpaqueWhite);
    }
    set_texture_coordinates(pool, m);
    frame_leave();
    return 1;
}

// One update of a pool's live records by the elapsed milliseconds: countdowns run down; an ended
// one steps to the next template, or fades (freeing the record once its alpha is 10 or less).
void age(const FlatMarkPool& pool, uint32_t elapsed) {
    for (uint32_t m = 0; m < kMarks; ++m) {
        const GuestVa r = mark_record(pool, m);
        if (load32(r + kNext) == 0) continue;
        const uint32_t countdown = load32(r + kCountdown);
        store32(r + kCountdown, elapsed > countdown ? 0 : countdown - elapsed);
        if (load32(r + kCountdown) != 0) continue;
        const uint32_t next = load32(r + kNext);
        if (next >= pool.template_count) {
            const uint8_t alpha = load8(r + kAlpha);
            if (alpha <= kFadeStep) {
                store32(r + kNext, 0);
            } else {
                store8(r + kAlpha, static_cast<uint8_t>(alpha - kFadeStep));
                for (uint32_t c = 0; c < 4; ++c)
                    store32(mark_vertex(pool, m, c) + kVertexColour, load8(r + kAlpha) * 0x1000000u + 0xFFFFFF);
            }
        } else {
            copy_template(pool, m, next);
            set_texture_coordinates(pool, m);
        }
    }
}

// Draws a pool's live marks once its texture is found; sets the render states with the first
// drawn mark (the two mark states only when `set_states`). Answers whether it set them.
bool draw(Routine& rt, const FlatMarkPool& pool, bool set_states, GuestVa self) {
    GuestVa texture = 0;
    bool set = false;
    for (uint32_t m = 0; m < kMarks; ++m) {
        if (load32(mark_record(pool, m) + kNext) == 0) continue;
        if (texture == 0) {
            const GuestVa dictionary = call_cdecl(rt, gva::SlotObjectGet, self, {kTextureSlot});
            if (dictionary != 0)
                texture = call_cdecl(rt, gva::EngTexDictFindTexture, self, {dictionary, pool.texture_name});
        }
        if (texture == 0) continue;
        if (!set) {
            call_cdecl(rt, gva::EngSetRenderState, self, {kStateTexture, load32(texture)});
            if (set_states) {
                call_cdecl(rt, gva::EngSetRenderState, self, {kStateA, 0});
                call_cdecl(rt, gva::EngSetRenderState, self, {kStateB, 3});
            }
            set = true;
        }
        if (call_cdecl(rt, gva::EngIm3DTransform, self, {mark_vertex(pool, m, 0), 4, 0, 9}) != 0) {
            call_cdecl(rt, gva::EngIm3DRenderPrimitive, self, {4});
            call_cdecl(rt, gva::EngIm3DEnd, self, {});
        }
    }
    return set;
}
}  // namespace
}  // namespace guest

// (point, angle): a pool A mark at the point; the point becomes the mark's centre. 1, or 0 when
// the pool is full.
GUEST_FUNCTION(PlaceFlatMarkA, 0x0E4640) {
    cpu.eax = place(*this, kPoolA, gva::FindFreeFlatMarkA, stack_arg32(0), stack_arg32(1), true, gva::PlaceFlatMarkA);
    ret();
}

// (x, y, z, angle): a pool B mark at the point. 1, or 0 when the pool is full.
GUEST_FUNCTION(PlaceFlatMarkB, 0x0E4C86) {
    // The point is the three argument slots.
    cpu.eax = place(*this, kPoolB, gva::FindFreeFlatMarkB, cpu.esp + 4, stack_arg32(3), false, gva::PlaceFlatMarkB);
    ret();
}

// (): the first free pool A record, or -1.
GUEST_FUNCTION(FindFreeFlatMarkA, 0x0E4C41) {
    cpu.eax = find_free(kPoolA);
    ret();
}

// (): the first free pool B record, or -1.
GUEST_FUNCTION(FindFreeFlatMarkB, 0x0E5238) {
    cpu.eax = find_free(kPoolB);
    ret();
}

// (): both pools aged by the milliseconds since the last update (none before the first).
GUEST_FUNCTION(UpdateFlatMarks, 0x0E527D) {
    constexpr GuestVa self = gva::UpdateFlatMarks;
    if (load32(kLastTick) == 0) store32(kLastTick, call_cdecl(*this, gva::ReadTickCount, self, {}));
    const uint32_t now = call_cdecl(*this, gva::ReadTickCount, self, {});
    const uint32_t elapsed = now - load32(kLastTick);
    age(kPoolA, elapsed);
    age(kPoolB, elapsed);
    store32(kLastTick, now);
    ret();
}

// (): the frame's immediate-mode 3D step: both pools' marks, and the render states put back
// when any was drawn.
GUEST_FUNCTION(RenderIm3DObjects, 0x0E5871) {
    constexpr GuestVa self = gva::RenderIm3DObjects;
    const bool a_set = draw(*this, kPoolA, true, self);
    const bool b_set = draw(*this, kPoolB, !a_set, self);
    if (a_set || b_set) {
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateB, 1});
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateA, 1});
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateTexture, 0});
    }
    ret();
}
