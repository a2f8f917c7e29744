// A member's planar shadows: for each of up to four shadow entries the model is flattened onto
// the ground plane N . X = d along the entry's projection vector L (N . L = 1) and drawn with the
// entry's darkness as the pixel combiners' constant colour. The node-shadow pipeline's render
// callback first brings the member's shadow record into the frame of the model it draws.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/upper/group/group_model_draw.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/geometry_names.h"

GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngGroupGfxSetRenderState, 0x17414E)  // the group code's copy of the library's dispatch

namespace guest::group {
namespace {

// The shadow record's fields relative to the record (member +60).
constexpr uint32_t kRecord = eng_group_view::kLocalNormal;
constexpr uint32_t kNormal = 0, kPoint = eng_group_view::kLocalPoint - kRecord,
                   kProjections = eng_group_view::kProjections - kRecord,
                   kWorldNormal = eng_group_view::kWorldNormal - kRecord,
                   kWorldPoint = eng_group_view::kWorldPoint - kRecord,
                   kWorldProjections = eng_group_view::kDirections - kRecord,
                   kWeights = eng_group_view::kLightWords - kRecord, kCount = eng_group_view::kShadowCount - kRecord;
// Title constants: the darkness's scale and offset, the projection's diagonal term (1.0).
constexpr GuestVa kDarknessScale = 0x2313B0, kDarknessOffset = 0x23120C, kDiagonal = 0x2311C8;
// Library render state 130, the pixel combiners' constant colour; engine state 26, the entry.
constexpr uint32_t kConstantColourState = 130, kShadowEntryState = 26;
constexpr uint32_t kMatrixFlags = 12, kOrthonormal = 3;

// The darkness of entry i as the colour's alpha byte: offset + scale x weight, cut toward zero.
uint32_t darkness(Routine& rt, GuestVa record, uint32_t i, GuestVa self) {
    rt.fld(K(kDarknessScale));
    rt.fmul(loadf32(record + kWeights + 4 * i));
    rt.fadd(K(kDarknessOffset));
    rt.call(gva::CrtFloatToInt, self);
    return (cpu.eax & 0xFF) << 24;
}

// Rows 0..2 of the projection along L: row r = (K e_r - L.r N, L.r d).
void projection_rows(Routine& rt, GuestVa m, GuestVa record, uint32_t i, GuestVa d) {
    const GuestVa l = record + kProjections + 12 * i, n = record + kNormal;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c) {
            if (r == c) {
                rt.fld_f32(l + 4 * r);
                rt.fmul(loadf32(n + 4 * c));
                rt.fsubr(K(kDiagonal));
            } else {
                rt.fld_f32(n + 4 * c);
                rt.fchs();
                rt.fmul(loadf32(l + 4 * r));
            }
            rt.fstp_f32(m + 16 * r + 4 * c);
        }
        rt.fld_f32(l + 4 * r);
        rt.fmul(loadf32(d));
        rt.fstp_f32(m + 16 * r + 12);
    }
}

}  // namespace

void draw_member_shadow(Routine& rt, GuestVa record, GuestVa transform, GuestVa header, uint32_t geometry_flags,
                        GuestVa self) {
    AlignedLocals l(2 * 64 + 16);
    const GuestVa m = l.at, product = l.at + 64, d = l.at + 128;
    const GuestVa n = record + kNormal, p = record + kPoint;
    // d = P . N, every product and sum rounded to single precision.
    const auto f = [](GuestVa va) { return static_cast<float>(loadf32(va)); };
    storef32(d, (f(p) * f(n) + f(p + 4) * f(n + 4)) + f(p + 8) * f(n + 8));
    for (uint32_t c = 0; c < 3; ++c) storef32(m + 48 + 4 * c, 0.0f);
    storef32(m + 60, 1.0f);
    for (uint32_t i = 0; i < load32(record + kCount); ++i) {
        call_cdecl(rt, gva::EngGroupGfxSetRenderState, self, {kConstantColourState, darkness(rt, record, i, self)});
        call_cdecl(rt, gva::EngSetRenderState, self, {kShadowEntryState, i + 1});
        projection_rows(rt, m, record, i, d);
        call_stdcall(rt, gva::GfxMatrixMultiply, self, {product, transform, m});
        draw_meshes(rt, header, geometry_flags, nullptr, product, self);
    }
}
}  // namespace guest::group

// (header, model, flag, geometry flags). The plane's normal and point come into the model's
// frame through the exact inverse of its node's matrix, the projection vectors through the
// inverse of its orthonormalised form (the same matrix when the node's is orthonormal); the
// member's local fields are put back afterwards. The record has room for four entries, and no
// more are saved or brought over.
GUEST_FUNCTION(EngGroupRenderNodeShadow, 0xFE12431C) {
    using namespace group;
    using namespace eng_group_draw;
    constexpr GuestVa self = gva::EngGroupRenderNodeShadow;
    aligned_frame_enter(16);
    frame_enter(0x150);
    const GuestVa transform = cpu.ebp - 0x40, inverse = cpu.ebp - 0x80, orthonormal = cpu.ebp - 0xC0,
                  inverse_orthonormal = cpu.ebp - 0x100, saved = cpu.ebp - 0x150;
    const GuestVa member = load32(kDrawnMember), record = member + kRecord;
    if (load32(record + kCount) == 0) return aligned_frame_leave();

    compute_transform(*this, transform, aligned_arg32(1), self);
    const GuestVa world =
        call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(aligned_arg32(1) + eng_group::kModelNode)});
    call_cdecl(*this, gva::EngMatrixInvert, self, {inverse, world});
    GuestVa projections = inverse;
    if ((load32(world + kMatrixFlags) & kOrthonormal) != kOrthonormal) {
        call_cdecl(*this, gva::EngMatrixOrthoNormalize, self, {orthonormal, world});
        call_cdecl(*this, gva::EngMatrixInvert, self, {inverse_orthonormal, orthonormal});
        projections = inverse_orthonormal;
    }
    const uint32_t count = load32(record + kCount) < eng_group_view::kMaxShadows ? load32(record + kCount)
                                                                                 : eng_group_view::kMaxShadows;
    copy_words(saved, record + kNormal, 6 + 3 * count);

    call_cdecl(*this, gva::EngTransformVectors, self, {record + kNormal, record + kWorldNormal, 1, inverse});
    call_cdecl(*this, gva::EngVec3Normalize, self, {record + kNormal, record + kNormal});
    fpop();  // the length
    call_cdecl(*this, gva::EngTransformPoints, self, {record + kPoint, record + kWorldPoint, 1, inverse});
    for (uint32_t i = 0; i < count; ++i)
        call_cdecl(*this, gva::EngTransformVectors, self, {record + kProjections + 12 * i, record + kWorldProjections + 12 * i, 1, projections});

    bind_vertex_stream(*this, aligned_arg32(0), self);
    draw_member_shadow(*this, record, transform, aligned_arg32(0), aligned_arg32(3), self);
    copy_words(record + kNormal, saved, 6 + 3 * count);
    aligned_frame_leave();
}
