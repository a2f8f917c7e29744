// The render callbacks of the group's skinned pipelines and the steps they share: the model's
// transform, the drawn member's bone palette, the lit pass (lights, then every mesh with the
// material effect it asks for) and the shadow pass (the member's planar shadows).
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/upper/group/group_model_draw.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/geometry_names.h"

namespace guest::group {
namespace {
using namespace eng_group_draw;

// EngView: its node, reciprocal window sizes, view offset, near and far planes.
constexpr uint32_t kViewNode = 4, kViewRecipX = 112, kViewRecipY = 116, kViewOffsetX = 120, kViewOffsetY = 124,
                   kViewNear = 128, kViewFar = 132;
constexpr uint32_t kSkinBones = 0;
constexpr uint32_t kMemberPalette = eng_group::kBones + eng_group::kBoneAligned,
                   kMemberPaletteBones = eng_group::kBones + eng_group::kBoneCount;
constexpr uint32_t kMemberShadows = eng_group_view::kLocalNormal, kMemberShadowCount = eng_group_view::kShadowCount;

void store_row(GuestVa at, float x, float y, float z, float w) {
    storef32(at + 0, x);
    storef32(at + 4, y);
    storef32(at + 8, z);
    storef32(at + 12, w);
}

// Rows of the x, y and z components of an engine matrix's four rows, then (0, 0, 0, 1); the x row
// negated when `mirror` (the view's rows are mirrored in x).
void transposed_rows(Routine& rt, GuestVa out, GuestVa m, bool mirror) {
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t r = 0; r < 4; ++r) {
            rt.fld_f32(m + 16 * r + 4 * c);
            if (mirror && c == 0) rt.fchs();
            rt.fstp_f32(out + 16 * c + 4 * r);
        }
    store_row(out + 48, 0.0f, 0.0f, 0.0f, 1.0f);
}

GuestVa world_matrix(Routine& rt, GuestVa node, GuestVa self) { return call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {node}); }

void load_constants(Routine& rt, int32_t first, GuestVa data, uint32_t count, GuestVa self) {
    call_stdcall(rt, gva::GfxSetVertexShaderConstant, self, {static_cast<uint32_t>(first), data, count});
}

void set_vertex_shader(Routine& rt, GuestVa handle_static, GuestVa self) {
    call_cdecl(rt, gva::EngDriverSetVertexShader, self, {load32(handle_static)});
}

// The steps every render callback begins with: the transform into the callback's 16-byte aligned
// local, and the palette. The callbacks' arguments: (header, model, flag, geometry flags).
GuestVa begin_callback(Routine& rt, GuestVa self) {
    aligned_frame_enter(16);
    frame_enter(64);
    const GuestVa transform = cpu.ebp - 64;
    compute_transform(rt, transform, aligned_arg32(1), self);
    load_bone_palette(rt, aligned_arg32(1), self);
    return transform;
}
}  // namespace

void bind_vertex_stream(Routine& rt, GuestVa header, GuestVa self) {
    call_stdcall(rt, gva::GfxSetStreamSource, self, {0, load32(header + kHdrBuffer), load32(header + kHdrStride)});
}

void compute_transform(Routine& rt, GuestVa out, GuestVa model, GuestVa self) {
    AlignedLocals l(4 * 64);
    const GuestVa projection = l.at, inverse = l.at + 64, view_rows = l.at + 128, model_rows = l.at + 192;
    const GuestVa product = inverse;  // the inverse is spent once its rows are taken
    const GuestVa view = load32(eng::kCurrentView);
    storef32(projection + 0, loadf32(view + kViewRecipX));
    storef32(projection + 4, 0.0f);
    rt.fld_f32(view + kViewOffsetX);
    rt.fmul(loadf32(view + kViewRecipX));
    rt.fstp_f32(projection + 8);
    storef32(projection + 12, 0.0f);
    storef32(projection + 16, 0.0f);
    storef32(projection + 20, loadf32(view + kViewRecipY));
    rt.fld_f32(view + kViewOffsetY);
    rt.fmul(loadf32(view + kViewRecipY));
    rt.fstp_f32(projection + 24);
    storef32(projection + 28, 0.0f);
    // q = far / (far - near); the depth row (0, 0, q, -near q).
    storef32(projection + 32, 0.0f);
    storef32(projection + 36, 0.0f);
    rt.fld_f32(view + kViewFar);
    rt.fsub(loadf32(view + kViewNear));
    rt.fdivr(loadf32(view + kViewFar));
    rt.fstp_f32(projection + 40);
    rt.fld_f32(view + kViewNear);
    rt.fchs();
    rt.fmul(loadf32(projection + 40));
    rt.fstp_f32(projection + 44);
    store_row(projection + 48, 0.0f, 0.0f, 1.0f, 0.0f);

    call_cdecl(rt, gva::EngMatrixInvert, self, {inverse, world_matrix(rt, load32(view + kViewNode), self)});
    transposed_rows(rt, view_rows, inverse, true);
    transposed_rows(rt, model_rows, world_matrix(rt, load32(model + eng_group::kModelNode), self), false);
    call_stdcall(rt, gva::GfxMatrixMultiply, self, {product, view_rows, model_rows});
    call_stdcall(rt, gva::GfxMatrixMultiply, self, {out, projection, product});
}

// The skin's bones, but no more than the member's palette holds and no rows into the light and
// transform registers: those bones would read past the palette, and their rows would be
// overwritten by the lights and the transform before the draw anyway.
void load_bone_palette(Routine& rt, GuestVa model, GuestVa self) {
    const GuestVa member = load32(kDrawnMember);
    const GuestVa skin = call_cdecl(rt, gva::EngGeometryGetSkin, self, {load32(model + eng_group::kModelGeometry)});
    uint32_t bones = skin != 0 ? load32(skin + kSkinBones) : 0;
    if (bones > load32(member + kMemberPaletteBones)) bones = load32(member + kMemberPaletteBones);
    if (bones > kMaxPaletteBones) bones = kMaxPaletteBones;
    if (bones == 0) return;
    load_constants(rt, kPaletteRegister, (load32(member + kMemberPalette) + 15) & ~15u, 3 * bones, self);
}

void draw_meshes(Routine& rt, GuestVa header, uint32_t geometry_flags, MaterialCallback callback, GuestVa transform,
                 GuestVa self) {
    load_constants(rt, kTransformRegister, transform, 4, self);
    const uint32_t meshes = load16(header + kHdrMeshCount);
    for (uint32_t i = 0; i < meshes; ++i) {
        const GuestVa mesh = header + kHdrMeshes + kMeshSize * i;
        if (callback != nullptr) callback(rt, geometry_flags, load32(mesh + kMeshMaterial), self);
        call_stdcall(rt, gva::GfxDrawIndexedStreams, self, {load32(header + kHdrPrimitive), load32(mesh + kMeshIndexCount), load32(mesh + kMeshIndices)});
    }
}

// The stored direction is turned into the model's space in place, so after the pass it stays in
// that space until the lighting callback runs for the next model.
void draw_lit_pass(Routine& rt, GuestVa header, GuestVa model, uint32_t geometry_flags, GuestVa transform,
                   GuestVa self) {
    storef32(kAmbientColour + 12, 1.0f);
    load_constants(rt, kAmbientRegister, kAmbientColour, 1, self);
    {
        AlignedLocals l(64);
        call_cdecl(rt, gva::EngMatrixInvert, self, {l.at, world_matrix(rt, load32(model + eng_group::kModelNode), self)});
        call_cdecl(rt, gva::EngTransformVectors, self, {kLightDirection, kLightDirection, 1, l.at});
    }
    load_constants(rt, kLightRegister, kLightDirection, 2, self);
    bind_vertex_stream(rt, header, self);
    draw_meshes(rt, header, geometry_flags, select_effect, transform, self);
}

void draw_shadow_pass(Routine& rt, GuestVa header, uint32_t geometry_flags, GuestVa transform, GuestVa self) {
    const GuestVa member = load32(kDrawnMember);
    if (load32(member + kMemberShadowCount) == 0) return;
    bind_vertex_stream(rt, header, self);
    draw_member_shadow(rt, member + kMemberShadows, transform, header, geometry_flags, self);
}
}  // namespace guest::group

// The render callbacks (header, model, flag, geometry flags), each with its transform in a
// 16-byte aligned local.
GUEST_FUNCTION(EngGroupRenderLit, 0xFE124310) {
    constexpr GuestVa self = gva::EngGroupRenderLit;
    const GuestVa transform = group::begin_callback(*this, self);
    group::draw_lit_pass(*this, aligned_arg32(0), aligned_arg32(1), aligned_arg32(3), transform, self);
    aligned_frame_leave();
}

GUEST_FUNCTION(EngGroupRenderLitShadow, 0xFE124314) {
    using namespace eng_group_draw;
    constexpr GuestVa self = gva::EngGroupRenderLitShadow;
    const GuestVa transform = group::begin_callback(*this, self);
    group::set_vertex_shader(*this, kShaderA, self);
    call(gva::EngGroupResetStages, self);
    group::draw_lit_pass(*this, aligned_arg32(0), aligned_arg32(1), aligned_arg32(3), transform, self);
    call(gva::EngGroupEffectFinish, self);
    group::set_vertex_shader(*this, kShaderC, self);
    group::draw_shadow_pass(*this, aligned_arg32(0), aligned_arg32(3), transform, self);
    aligned_frame_leave();
}

GUEST_FUNCTION(EngGroupRenderShadow, 0xFE124318) {
    constexpr GuestVa self = gva::EngGroupRenderShadow;
    const GuestVa transform = group::begin_callback(*this, self);
    group::draw_shadow_pass(*this, aligned_arg32(0), aligned_arg32(3), transform, self);
    aligned_frame_leave();
}
