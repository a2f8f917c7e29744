// The effect drawing pass: every group of an effect list becomes one list of pre-transformed
// vertices (quads, lines or points) built in a work buffer and handed to the engine's 2D draw
// call, between a saved, set and restored set of render states. Consecutive groups of one
// texture surface or one blend set those states once. The pass needs an open view update.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/gfx/gfx_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/view/eng_view.h"

GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)  // (type, vertices, count)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleFree, 0x073E11)  // (block)

using namespace effects;

namespace {
constexpr GuestVa kWorldFactor = 0x23120C, kScreenWidth = 0x2313E8, kScreenHeight = 0x2313E4;
constexpr uint32_t kFrameHeightBits = 0x43E00000;  // 448.0: the frame is 448 high whatever the surface
constexpr GuestVa kBlendStates10 = 0x26415C, kBlendStates11 = 0x264170;
constexpr uint32_t kBlendAdditive = 2;

// The render states the pass saves (in this order), with their slots, and those it sets.
struct Saved {
    uint32_t state;
    GuestVa slot;
};
constexpr Saved kSaved[] = {{1, kDrawSaved1},   {20, kDrawSaved20}, {2, kDrawSaved2},
                            {12, kDrawSaved12}, {10, kDrawSaved10}, {11, kDrawSaved11},
                            {6, kDrawSaved6},   {8, kDrawSaved8},   {9, kDrawSaved9}};
constexpr uint32_t kSet[][2] = {{2, 3}, {20, 1}, {12, 1}, {6, 1}, {9, 2}};
constexpr uint32_t kStateTexture = 1, kStateBlend10 = 10, kStateBlend11 = 11, kStateBlend8 = 8;

// The family table in the image's code, its cases, and what each family draws.
constexpr GuestVa kFamilyCases = 0x075CFD;
constexpr GuestVa kQuadsCase = 0x075B4B, kLinesCase = 0x075BD9, kPointsCase = 0x075C67;
struct Family {
    uint32_t vertices, primitive;
    GuestVa world, screen;
};
constexpr Family kQuads{6, 3, gva::DrawEffectQuads, gva::DrawScreenEffectQuads};
constexpr Family kLines{2, 1, gva::DrawEffectLines, gva::DrawScreenEffectLines};
constexpr Family kPoints{1, 6, gva::DrawEffectPoints, gva::DrawScreenEffectPoints};
}  // namespace

// BeginEffectDraw(): the current view's matrix, surface and frame size cached with the quads' size
// factors, the caches emptied, the nine states saved and five set.
GUEST_FUNCTION(BeginEffectDraw, 0x0755B0) {
    constexpr GuestVa self = gva::BeginEffectDraw;
    frame_enter();
    store32(kDrawView, load32(eng::kCurrentView));
    store32(kDrawViewMatrix, load32(kDrawView) + eng_view::kViewMatrix);
    store32(kDrawSurface, load32(load32(kDrawView) + eng_view::kFrameBuffer));
    fild32(load32(kDrawSurface) + kSurfaceWidth);
    fstp_f32(kDrawFrameWidth);
    store32(kDrawFrameHeight, kFrameHeightBits);
    const GuestVa window = load32(kDrawView) + eng_view::kRecipWindow;
    const auto factor = [&](GuestVa out, GuestVa k, GuestVa size, GuestVa axis) {
        fld(K(k));
        fmul(loadf32(size));
        fmul(loadf32(axis));
        fstp_f32(out);
    };
    factor(kDrawWorldWidthFactor, kWorldFactor, kDrawFrameWidth, window);
    factor(kDrawWorldHeightFactor, kWorldFactor, kDrawFrameHeight, window + 4);
    factor(kDrawScreenWidthFactor, kScreenWidth, kDrawFrameWidth, window);
    factor(kDrawScreenHeightFactor, kScreenHeight, kDrawFrameHeight, window + 4);
    store32(kDrawTextureCache, 0);
    store8(kDrawBlendCache, 255);
    for (const Saved& s : kSaved) call_cdecl(*this, gva::EngGetRenderState, self, {s.state, s.slot});
    for (const auto& [state, value] : kSet) call_cdecl(*this, gva::EngSetRenderState, self, {state, value});
    frame_leave();
    ret();
}

// EndEffectDraw(): the nine states restored in the order of saving; the graphics library told that
// its state block changed.
GUEST_FUNCTION(EndEffectDraw, 0x075755) {
    frame_enter();
    for (const Saved& s : kSaved) call_cdecl(*this, gva::EngSetRenderState, gva::EndEffectDraw, {s.state, load32(s.slot)});
    gfx::mark_dirty(gfx::kDirtyTransform);  // bit 0x400
    frame_leave();
    ret();
}

// DrawEffectGroup(group): nothing for a group without particles. Its texture surface (unless it is
// the one just set: the cache then forgets it) and its blend (unless repeated), then its family's
// work buffer, builder and draw; the buffer is freed.
GUEST_FUNCTION(DrawEffectGroup, 0x075A74) {
    constexpr GuestVa self = gva::DrawEffectGroup;
    frame_enter();
    const GuestVa group = arg32(0);
    if (load32(group + kGroupChildren) != 0) {
        if (load32(group + kGroupTexture) != 0) {
            const GuestVa surface = load32(load32(group + kGroupTexture));
            if (surface == load32(kDrawTextureCache)) {
                store32(kDrawTextureCache, 0xFFFFFFFF);
            } else {
                store32(kDrawTextureCache, surface);
                call_cdecl(*this, gva::EngSetRenderState, self, {kStateTexture, surface});
            }
        }
        const uint32_t blend = load8(group + kGroupBlend);
        if (blend != load8(kDrawBlendCache)) {
            store8(kDrawBlendCache, blend);
            call_cdecl(*this, gva::EngSetRenderState, self, {kStateBlend10, load32(kBlendStates10 + 4 * blend)});
            call_cdecl(*this, gva::EngSetRenderState, self, {kStateBlend11, load32(kBlendStates11 + 4 * blend)});
            call_cdecl(*this, gva::EngSetRenderState, self, {kStateBlend8, blend == kBlendAdditive ? 1u : 0u});
        }
        const uint32_t kind = load32(group + kGroupDrawKind);
        const Family* family = &kQuads;
        if (kind <= 3) {
            switch (const GuestVa entry = jump_table_entry(kFamilyCases, kind)) {
            case kQuadsCase: family = &kQuads; break;
            case kLinesCase: family = &kLines; break;
            case kPointsCase: family = &kPoints; break;
            default: jump_indirect(entry); return;
            }
        }
        const GuestVa fill = load8(group + kGroupType) == kTypeWrapped ? gva::FillWrappedEffectPositions : gva::FillEffectPositions;
        const GuestVa buffer = call_cdecl(*this, fill, self, {group, family->vertices});
        if (buffer != 0) {
            const GuestVa builder = (load16(group + kGroupFlags) & kFlagScreen) != 0 ? family->screen : family->world;
            const uint32_t count = call_cdecl(*this, builder, self, {group, buffer});
            if (count != 0) call_cdecl(*this, gva::EngDraw2DPrimitive, self, {family->primitive, buffer, count});
            call_cdecl(*this, gva::TitleFree, self, {buffer});
        }
    }
    frame_leave();
    ret();
}

namespace guest {
namespace {
// DrawEffectGroup for every group of the list, its next link read after the draw.
void draw_list(Routine& rt, GuestVa head, GuestVa self) {
    for (GuestVa g = load32(head); g != 0; g = load32(g + kGroupNext)) call_cdecl(rt, gva::DrawEffectGroup, self, {g});
}
}  // namespace
}  // namespace guest

// DrawEffectList0() and DrawEffectList1(): one list's groups in a pass of their own; an empty list
// makes no call at all.
GUEST_FUNCTION(DrawEffectList0, 0x07A605) {
    frame_enter();
    if (load32(kList0) != 0) {
        call(gva::BeginEffectDraw, gva::DrawEffectList0);
        guest::draw_list(*this, kList0, gva::DrawEffectList0);
        call(gva::EndEffectDraw, gva::DrawEffectList0);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(DrawEffectList1, 0x07A647) {
    frame_enter();
    if (load32(kList1) != 0) {
        call(gva::BeginEffectDraw, gva::DrawEffectList1);
        guest::draw_list(*this, kList1, gva::DrawEffectList1);
        call(gva::EndEffectDraw, gva::DrawEffectList1);
    }
    frame_leave();
    ret();
}

// DrawAllEffectLists(): one pass over list 0, then list 1, also when both are empty.
GUEST_FUNCTION(DrawAllEffectLists, 0x07A689) {
    frame_enter();
    call(gva::BeginEffectDraw, gva::DrawAllEffectLists);
    guest::draw_list(*this, kList0, gva::DrawAllEffectLists);
    guest::draw_list(*this, kList1, gva::DrawAllEffectLists);
    call(gva::EndEffectDraw, gva::DrawAllEffectLists);
    frame_leave();
    ret();
}
