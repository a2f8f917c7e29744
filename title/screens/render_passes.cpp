// The frame's passes over the render lists: each sets a few engine render states, walks its
// lists in order, culls each model's world bounding sphere against the camera's view and calls
// the model's own render function (the word at +72) for the visible ones; the render states it
// saves it puts back. A render function that does not resolve is reported by the indirect call
// and the pass goes on with the next entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/geometry_names.h"
#include "title/files/loader_names.h"
#include "title/match/state/state_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"

// The texture-stage dispatch at the entry the passes call.
GUEST_EXTERN(ListsSetTextureStageState, 0x154662)
GUEST_EXTERN(EngIm3DTransform, 0x1B0CB0)
GUEST_EXTERN(EngIm3DEnd, 0x1B0D74)
GUEST_EXTERN(EngIm3DRenderPrimitive, 0x1B0F53)
GUEST_EXTERN(DrawPanelBatch, 0x154766)

// Routines of the flow beside this family.
GUEST_EXTERN(PointFieldDraw, 0x070517)
GUEST_EXTERN(UpdateNetRipple, 0x0FE4BB)

using namespace scene;

namespace guest {
namespace {
// The walk of one pass: its view, its routine's entry (the return address of its calls) and
// the frame slots where it keeps saved render states.
struct Pass {
    Routine& rt;
    GuestVa self;
    GuestVa view = 0;

    uint32_t flags() { return call_cdecl(rt, gva::GetGameFlags, self); }
    void set(uint32_t state, uint32_t value) { call_cdecl(rt, gva::EngSetRenderState, self, {state, value}); }
    // The state's value into the frame slot ebp - slot.
    void save(uint32_t state, uint32_t slot) { call_cdecl(rt, gva::EngGetRenderState, self, {state, cpu.ebp - slot}); }
    void restore(uint32_t state, uint32_t slot) { set(state, load32(cpu.ebp - slot)); }
    void stage(uint32_t state, uint32_t value) {
        call_cdecl(rt, gva::ListsSetTextureStageState, self, {0, state, value});
    }
    // The model's render function with the model.
    void render(GuestVa model) { call_cdecl_indirect(rt, load32(model + kModelRender), self, {model}); }
    bool visible(GuestVa model) {
        const GuestVa sphere = call_cdecl(rt, gva::EngModelGetWorldBoundingSphere, self, {model});
        return call_cdecl(rt, gva::EngViewTestSphere, self, {view, sphere}) != 0;
    }
    void cull_and_render(GuestVa model) {
        if (visible(model)) render(model);
    }
    // Each entry of the list (when it exists) for which `take` holds, with its index.
    template <class Take, class Act>
    void walk(GuestVa list, Take take, Act act) {
        if (load32(list) == 0) return;
        for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(list + 4); ++i) {
            const GuestVa e = load32(list) + kEntryBytes * i;
            if (take(e)) act(e, i);
        }
    }
    void cull_all(GuestVa list) {
        walk(list, [](GuestVa) { return true; }, [this](GuestVa e, uint32_t) { cull_and_render(load32(e + kEntryModel)); });
    }
};
uint32_t model_of(GuestVa e) { return load32(e + kEntryModel); }
uint32_t kind_of(GuestVa e) { return load32(e + kEntryKind); }
uint32_t translucent(GuestVa e) { return load32(e + kEntryTranslucent); }
bool all_of(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }
}  // namespace
}  // namespace guest

using guest::kind_of;
using guest::model_of;
using guest::translucent;

// The two single scene models (backdrop flag), then the opaque models of lists 0x3B6A64 and
// 0x3B6A6C (scene flag); state 20 at 1 throughout, put back after.
GUEST_FUNCTION(RenderListsPassA, 0x153C14) {
    frame_enter(4);
    guest::Pass p{*this, gva::RenderListsPassA};
    p.view = call_cdecl(*this, gva::GetCurrentCamera, p.self);
    const uint32_t flags = p.flags();
    if (p.view == 0) {
        frame_leave();
        return ret();
    }
    p.save(20, 4);
    p.set(20, 1);
    p.set(8, 0);
    if (guest::all_of(flags, kFlagScene | kFlagBackdrop) && (load32(kSingleModelA) != 0 || load32(kSingleModelB) != 0)) {
        if (load32(kSingleModelA) != 0) p.render(load32(kSingleModelA));
        if (load32(kSingleModelB) != 0) p.render(load32(kSingleModelB));
    }
    if (guest::all_of(flags, kFlagScene | kFlagLists)) {
        p.walk(kList64, [](GuestVa e) { return model_of(e) != 0; }, [&](GuestVa e, uint32_t) { p.cull_and_render(model_of(e)); });
        p.set(8, 1);
        p.walk(kList6C, [](GuestVa e) { return translucent(e) != 1 && model_of(e) != 0 && kind_of(e) != 13; },
               [&](GuestVa e, uint32_t) { p.cull_and_render(model_of(e)); });
        p.set(8, 0);
    }
    p.restore(20, 4);
    frame_leave();
    ret();
}

// The translucent general models, then those of kind 13 under states 10/11 = 5/6, then list
// 0x3B6A5C with its texture scroll stepped for each visible model under state 8 = 0.
GUEST_FUNCTION(RenderListsPassB, 0x153E60) {
    frame_enter(8);
    guest::Pass p{*this, gva::RenderListsPassB};
    p.view = call_cdecl(*this, gva::GetCurrentCamera, p.self);
    if ((p.flags() & (kFlagScene | kFlagLists)) == 0) {
        frame_leave();
        return ret();
    }
    p.set(8, 1);
    p.walk(kList6C, [](GuestVa e) { return translucent(e) == 1 && kind_of(e) != 13; },
           [&](GuestVa e, uint32_t) { p.cull_and_render(model_of(e)); });
    if (load32(kList6C) != 0) {
        p.save(10, 4);
        p.save(11, 8);
        p.set(10, 5);
        p.set(11, 6);
        p.walk(kList6C, [](GuestVa e) { return model_of(e) != 0 && kind_of(e) == 13; },
               [&](GuestVa e, uint32_t) { p.cull_and_render(model_of(e)); });
        p.restore(10, 4);
        p.restore(11, 8);
    }
    if (load32(kList5C) != 0) {
        p.set(8, 0);
        p.walk(kList5C, [](GuestVa e) { return model_of(e) != 0; }, [&](GuestVa e, uint32_t i) {
            if (!p.visible(model_of(e))) return;
            call_cdecl(*this, gva::UpdateUvScroll, p.self, {model_of(e), i});
            p.render(model_of(e));
        });
        p.set(8, 1);
    }
    frame_leave();
    ret();
}

// Lists 0x3B6A2C and 0x3B6A34; the kind-6 then kind-7 models of 0x3B6A44 with their stage
// settings and mip-map bias; the point field; lists 0x3B6A3C and 0x3B6A54; the panel batch.
GUEST_FUNCTION(RenderListsPassC, 0x154119) {
    frame_enter(8);
    guest::Pass p{*this, gva::RenderListsPassC};
    p.view = call_cdecl(*this, gva::GetCurrentCamera, p.self);
    if ((p.flags() & (kFlagScene | kFlagLists)) == 0) {
        frame_leave();
        return ret();
    }
    p.set(8, 0);
    p.cull_all(kList2C);
    p.cull_all(kList34);
    if (load32(kList44) != 0) {
        for (const uint32_t kind : {6u, 7u}) {
            p.save(10, 4);
            p.save(11, 8);
            p.set(10, 5);
            p.set(11, 6);
            const uint32_t stages[6][2] = {{12, 4}, {14, 0}, {15, 2}, {16, 4}, {18, 0}, {19, 2}};
            for (const auto& s : stages) p.stage(s[0], s[1]);
            p.walk(kList44, [kind](GuestVa e) { return kind_of(e) == kind; }, [&](GuestVa e, uint32_t) {
                if (!p.visible(model_of(e))) return;
                p.stage(6, load32(kind == 6 ? kMipBiasKind6 : kMipBiasKind7));
                p.render(model_of(e));
                p.stage(6, 0);
            });
            p.restore(10, 4);
            p.restore(11, 8);
        }
    }
    if (load32(kList34) != 0) call_cdecl(*this, gva::PointFieldDraw, p.self);
    p.cull_all(kList3C);
    p.cull_all(kList54);
    if (guest::all_of(p.flags(), kFlagScene | kFlagPanels)) call_cdecl(*this, gva::DrawPanelBatch, p.self);
    frame_leave();
    ret();
}

// The scrolling panels' vertices as one triangle list under the panel texture.
GUEST_FUNCTION(DrawPanelBatch, 0x154766) {
    constexpr GuestVa self = gva::DrawPanelBatch;
    frame_enter(4);
    const GuestVa f = cpu.ebp - 4;
    store32(f, 11);
    if (load32(kPanelFlag) != 0) store32(f, load32(f) | 0x10);
    if (load32(kPanelTexture) != 0) {
        call_cdecl(*this, gva::EngSetRenderState, self, {1, load32(load32(kPanelTexture))});
        if (call_cdecl(*this, gva::EngIm3DTransform, self, {load32(kPanelVertices), load32(kPanelVertexCount), 0, load32(f)}) != 0) {
            call_cdecl(*this, gva::EngIm3DRenderPrimitive, self, {3});
            call_cdecl(*this, gva::EngIm3DEnd, self);
        }
        call_cdecl(*this, gva::EngSetRenderState, self, {1, 0});
    }
    frame_leave();
    ret();
}

// The depth-sorted list 0x3B6A4C: each model's vertices animated, the visible translucent ones
// handed to the sorted draw list, the others drawn; the sorted list drawn after.
GUEST_FUNCTION(RenderListsPassD, 0x1547DE) {
    frame_enter();
    guest::Pass p{*this, gva::RenderListsPassD};
    p.view = call_cdecl(*this, gva::GetCurrentCamera, p.self);
    if ((p.flags() & (kFlagScene | kFlagLists)) == 0) {
        frame_leave();
        return ret();
    }
    p.set(8, 1);
    if (load32(kList4C) != 0) {
        call_cdecl(*this, gva::ClearSortedDrawList, p.self);
        p.walk(kList4C, [](GuestVa) { return true; }, [&](GuestVa e, uint32_t) {
            call_cdecl(*this, gva::UpdateNetRipple, p.self, {model_of(e)});
            if (!p.visible(model_of(e))) return;
            if (translucent(e) == 1)
                call_cdecl(*this, gva::AddToSortedDrawList, p.self, {model_of(e)});
            else
                p.render(model_of(e));
        });
        call_cdecl(*this, gva::DrawSortedDrawList, p.self);
    }
    frame_leave();
    ret();
}

// (view): lists 0x3B6A2C, 0x3B6A34 and 0x3B6A3C (the last with the kind-7 mip-map bias) culled
// against the capture view under state 20 = 1; state 8 is 1 after, view or not.
GUEST_FUNCTION(RenderCaptureListsPass, 0x154DB5) {
    frame_enter(4);
    guest::Pass p{*this, gva::RenderCaptureListsPass, arg32(0)};
    if (p.view != 0) {
        p.save(20, 4);
        p.set(20, 1);
        p.set(8, 0);
        p.cull_all(kList2C);
        p.cull_all(kList34);
        p.walk(kList3C, [](GuestVa) { return true; }, [&](GuestVa e, uint32_t) {
            if (!p.visible(model_of(e))) return;
            p.stage(6, load32(kMipBiasKind7));
            p.render(model_of(e));
            p.stage(6, 0);
        });
        p.restore(20, 4);
    }
    p.set(8, 1);
    frame_leave();
    ret();
}
