// The view module (id 0x405): the pool of view records, their creation, copies and release,
// the extensions other modules hang on them, and the frame bracket (clear, begin, end, show)
// that hands a view to the graphics driver.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngNodeSyncAll, 0x1C5220)
GUEST_EXTERN(EngViewUpdateFrustum, 0x1ACD6D)
GUEST_EXTERN(EngViewDefaultBeginUpdate, 0x1AE53E)
GUEST_EXTERN(EngViewDefaultEndUpdate, 0x1AE50B)

namespace guest {
namespace {
using namespace eng_view_steps;

// Driver table entries the bracket calls.
constexpr GuestVa kDriverBeginUpdate = eng::kDriverFuncTable + 4 * 1;
constexpr GuestVa kDriverEndUpdate = eng::kDriverFuncTable + 4 * 10;
constexpr GuestVa kDriverClear = eng::kDriverFuncTable + 4 * 21;

// Bit patterns of the defaults a new view gets.
constexpr uint32_t kFloatOne = 0x3F800000, kFloatZero = 0, kDefaultNear = 0x3D4CCCCD /* 0.05 */,
                   kDefaultFar = 0x41200000 /* 10.0 */, kDefaultFog = 0x40A00000 /* 5.0 */;

GuestVa pool_word() { return eng::kGlobals + load32(kPartOffset); }

// (view) passed on to the callback in the view's word at `slot`; its result is the result.
void forward_to_callback(Routine& rt, uint32_t slot, GuestVa self) {
    frame_enter();
    push32(arg32(0));
    rt.call_indirect(load32(arg32(0) + slot), self);
    pop_args(4);
    frame_leave();
    ret();
}

void copy_words(GuestVa dst, GuestVa src, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) store32(dst + offset + 4 * i, load32(src + offset + 4 * i));
}
}  // namespace
}  // namespace guest

// (instance, part offset, part size) -> instance, or 0 when the pool cannot be made. The pool's
// entry size is the registry's object size now, so extensions must be registered before.
GUEST_FUNCTION(EngViewModuleOpen, 0x1AC7C9) {
    frame_enter();
    store32(kPartOffset, arg32(1));
    call_cdecl(*this, gva::EngFreeListCreate, gva::EngViewModuleOpen, {load32(kRegistry), 4, 16});
    store32(pool_word(), cpu.eax);
    if (load32(pool_word()) == 0) return finish(0);
    store32(kOpenCount, load32(kOpenCount) + 1);
    finish(arg32(0));
}

// (instance, ...) -> instance
GUEST_FUNCTION(EngViewModuleClose, 0x1AC780) {
    frame_enter();
    if (load32(pool_word()) != 0) {
        call_cdecl(*this, gva::EngFreeListDestroy, gva::EngViewModuleClose, {load32(pool_word())});
        store32(pool_word(), 0);
    }
    store32(kOpenCount, load32(kOpenCount) - 1);
    finish(arg32(0));
}

// (size, id, constructor, destructor, copy) -> offset of the extension in a view, or -1.
GUEST_FUNCTION(EngViewRegisterExtension, 0x1ACBA8) {
    frame_enter();
    for (unsigned i = 5; i-- > 0;) push32(arg32(i));
    push32(kRegistry);
    call(gva::EngRegistryAddExtension, gva::EngViewRegisterExtension);
    pop_args(24);
    frame_leave();
    ret();
}

// (id) -> offset of the extension in a view, or -1.
GUEST_FUNCTION(EngViewGetExtensionOffset, 0x1ACBD7) {
    frame_enter();
    push32(arg32(0));
    push32(kRegistry);
    call(gva::EngRegistryGetExtOffset, gva::EngViewGetExtensionOffset);
    pop_args(8);
    frame_leave();
    ret();
}

// () -> a new view, or 0. Words not named here keep what the pool block held.
GUEST_FUNCTION(EngViewCreate, 0x1ACC40) {
    constexpr GuestVa self = gva::EngViewCreate;
    frame_enter(4);
    const GuestVa view = eng_steps::call_slot1(*this, eng::kTakeHook, load32(pool_word()), self);
    store32(cpu.ebp - 4, view);
    if (view == 0) return finish(0);
    store8(view + 0, 4);
    store8(view + 1, 0);
    store8(view + 2, 0);
    store8(view + 3, 0);
    store32(view + kNode, 0);
    store32(view + kSyncCallback, gva::EngViewUpdateFrustum);
    store32(view + kBeginCallback, gva::EngViewDefaultBeginUpdate);
    store32(view + kEndCallback, gva::EngViewDefaultEndUpdate);
    store32(view + kWindow + 0, kFloatOne);
    store32(view + kWindow + 4, kFloatOne);
    store32(view + kRecipWindow + 0, kFloatOne);
    store32(view + kRecipWindow + 4, kFloatOne);
    store32(view + kOffset + 0, kFloatZero);
    store32(view + kOffset + 4, kFloatZero);
    store32(view + kNear, kDefaultNear);
    store32(view + kFar, kDefaultFar);
    store32(view + kFog, kDefaultFog);
    store32(view + kFrameBuffer, 0);
    store32(view + kDepthBuffer, 0);
    store32(view + kProjection, kPerspective);
    call_cdecl(*this, gva::EngViewUpdateZScale, self, {load32(cpu.ebp - 4)});
    store32(load32(cpu.ebp - 4) + kViewMatrix + 12, 0);
    push32(load32(cpu.ebp - 4));
    push32(kRegistry);
    call(gva::EngRegistryConstruct, self);
    pop_args(8);
    finish(load32(cpu.ebp - 4));
}

// (view) -> 1. The view leaves its node's object list; the node keeps its dirty state and the
// surfaces belong to their owner.
GUEST_FUNCTION(EngViewDestroy, 0x1ACC00) {
    constexpr GuestVa self = gva::EngViewDestroy;
    frame_enter();
    push32(arg32(0));
    push32(kRegistry);
    call(gva::EngRegistryDestruct, self);
    pop_args(8);
    const GuestVa view = arg32(0);
    if (load32(view + kNode) != 0) {
        const GuestVa next = load32(view + kLink + 0), prev = load32(view + kLink + 4);
        store32(prev + 0, next);
        store32(next + 4, prev);
    }
    eng_steps::call_slot2(*this, eng::kReturnHook, load32(pool_word()), arg32(0), self);
    finish(1);
}

// (source) -> a new view on the source's node with its parameters, or 0. The sync callback
// stays the default; the derived matrix, planes, corners and box come with the next update.
GUEST_FUNCTION(EngViewClone, 0x1AE582) {
    constexpr GuestVa self = gva::EngViewClone;
    frame_enter(4);
    call(gva::EngViewCreate, self);
    store32(cpu.ebp - 4, cpu.eax);
    if (cpu.eax == 0) return finish(0);
    const GuestVa view = load32(cpu.ebp - 4);
    push32(load32(arg32(0) + kNode));
    push32(view);
    call(gva::EngObjectSetNode, self);
    pop_args(8);
    const GuestVa source = arg32(0);
    copy_words(view, source, kBeginCallback, 2);
    copy_words(view, source, kWindow, 4);
    copy_words(view, source, kOffset, 5);
    copy_words(view, source, kFrameBuffer, 2);
    copy_words(view, source, kProjection, 1);
    call_cdecl(*this, gva::EngViewUpdateZScale, self, {view});
    push32(arg32(0));
    push32(load32(cpu.ebp - 4));
    push32(kRegistry);
    call(gva::EngRegistryCopy, self);
    pop_args(12);
    finish(load32(cpu.ebp - 4));
}

// (view) -> what the view's end callback returns.
GUEST_FUNCTION(EngViewEndUpdate, 0x1AC819) { forward_to_callback(*this, kEndCallback, gva::EngViewEndUpdate); }

// (view) -> what the view's begin callback returns.
GUEST_FUNCTION(EngViewBeginUpdate, 0x1AC834) { forward_to_callback(*this, kBeginCallback, gva::EngViewBeginUpdate); }

// (view) -> view, or 0 when the driver refuses; the view is current from the first step on,
// also after a refusal. Dirty nodes are brought up to date first, which rebuilds the frustum
// of every view whose node or parameters changed.
GUEST_FUNCTION(EngViewDefaultBeginUpdate, 0x1AE53E) {
    constexpr GuestVa self = gva::EngViewDefaultBeginUpdate;
    frame_enter();
    store32(eng::kCurrentView, arg32(0));
    call(gva::EngNodeSyncAll, self);
    if (call_cdecl_indirect(*this, load32(kDriverBeginUpdate), self, {0, arg32(0), 0}) == 0) return finish(0);
    call_cdecl(*this, gva::EmptyStub, self, {arg32(0)});
    finish(arg32(0));
}

// (view) -> view, or 0 when the driver refuses; only a successful end clears the current view.
GUEST_FUNCTION(EngViewDefaultEndUpdate, 0x1AE50B) {
    constexpr GuestVa self = gva::EngViewDefaultEndUpdate;
    frame_enter();
    if (call_cdecl_indirect(*this, load32(kDriverEndUpdate), self, {0, arg32(0), 0}) == 0) return finish(0);
    store32(eng::kCurrentView, 0);
    finish(arg32(0));
}

// (view, colour, mask) -> view, or 0; colour and mask mean what the driver makes of them.
GUEST_FUNCTION(EngViewClear, 0x1ACA76) {
    frame_enter();
    const uint32_t answer = call_cdecl_indirect(*this, load32(kDriverClear), gva::EngViewClear, {arg32(0), arg32(1), arg32(2)});
    finish(answer != 0 ? arg32(0) : 0);
}

// (view, device, flags) -> view, or 0 when the frame-buffer surface could not be shown.
GUEST_FUNCTION(EngViewShow, 0x1ACAA3) {
    frame_enter();
    const uint32_t shown = call_cdecl(*this, gva::EngSurfaceShow, gva::EngViewShow, {load32(arg32(0) + kFrameBuffer), arg32(1), arg32(2)});
    finish(shown != 0 ? arg32(0) : 0);
}
