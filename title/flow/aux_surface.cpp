// The auxiliary frame surface: an engine surface windowed into the current camera's frame
// buffer whose driver data is a library texture header of a 640 x 480 32-bit image; every
// frame the header is pointed at the pixels of the last presented frame, so render passes
// that take the surface through one of the four slots see that frame.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_flow_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(ScreenTextureCount, 0x14FBE3)
GUEST_EXTERN(ScreenTextureSetSurface, 0x14FBF4)

namespace guest {
namespace {
constexpr GuestVa kSlots = 0x339AC8;        // four words, -1 = free
constexpr GuestVa kDriverWord = 0x339AD8;   // the surface's driver data word
constexpr GuestVa kHeader = 0x339ADC;       // library texture header, 20 bytes
constexpr GuestVa kSurface = 0x339AF0;      // the auxiliary EngSurface
constexpr GuestVa kFrameBuffer = 0x339AF8;  // the frame-buffer surface referenced
constexpr GuestVa kWindow = 0x339AFC;       // x, y, width, height
constexpr GuestVa kDriverDataOffset = 0x3F3048;
constexpr GuestVa kC0 = 0x2311C8, kC1 = 0x23120C;
constexpr uint32_t kAuxFlag = 0x800;

// ftol(scale x size word) into dst.
void scaled(Routine& rt, GuestVa scale, GuestVa size, GuestVa dst, GuestVa self) {
    rt.fild32(size);
    rt.fmul(loadf32(scale));
    rt.call(gva::CrtFloatToInt, self);
    store32(dst, cpu.eax);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CreateAuxSurface, 0x071190) {
    constexpr GuestVa self = gva::CreateAuxSurface;
    frame_enter(16);
    const GuestVa frame = cpu.ebp - 4, factor = cpu.ebp - 8, inv = cpu.ebp - 12, offset = cpu.ebp - 16;
    call(gva::GetCurrentCamera, self);
    if (cpu.eax != 0) {
        store32(frame, load32(cpu.eax + 0x60));
        store32(factor, 1);
        fld(K(kC0));
        fild32(factor);
        fdivp(1);
        fstp_f32(inv);
        fld(K(kC0));
        fsub(loadf32(inv));
        fmul(K(kC1));
        fstp_f32(offset);
        scaled(*this, inv, load32(frame) + 12, kWindow + 8, self);
        scaled(*this, offset, load32(frame) + 12, kWindow + 0, self);
        scaled(*this, inv, load32(frame) + 16, kWindow + 12, self);
        scaled(*this, offset, load32(frame) + 16, kWindow + 4, self);
        call_cdecl(*this, gva::EngSurfaceCreate, self, {0, 0, 0, 0x85});
        store32(kSurface, cpu.eax);
        if (cpu.eax != 0) {
            call_cdecl(*this, gva::EngSurfaceSubSurface, self, {load32(kSurface), load32(frame), kWindow});
            if (cpu.eax == 0) {
                call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(kSurface)});
                store32(kSurface, 0);
            } else {
                call_cdecl(*this, gva::SetGameFlags, self, {kAuxFlag});
                for (uint32_t arg : {2560u, 0u, kHeader, 0u, 0x12u, 0u, 1u, 480u, 640u}) push32(arg);
                call(gva::GfxTextureSetHeader, self);
                store32(kDriverWord, load32(kSurface) + load32(kDriverDataOffset));
                store32(load32(kDriverWord), kHeader);
            }
        }
    }
    call(gva::AuxSlotsReset, self);
    frame_leave();
    ret();
}

// (flags): only a flag word with the auxiliary bit releases the surface and clears the bit.
GUEST_FUNCTION(ReleaseAuxSurface, 0x0712E1) {
    constexpr GuestVa self = gva::ReleaseAuxSurface;
    if (stack_arg32(0) & kAuxFlag) {
        call_cdecl(*this, gva::ClearGameFlags, self, {kAuxFlag});
        if (load32(kSurface) != 0) {
            call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(kSurface)});
            store32(kSurface, 0);
        }
    }
    ret();
}

// Trades the reference on the last frame for one on the frame presented since and points the
// header's data at its pixels.
GUEST_FUNCTION(RecreateGfxResource, 0x071321) {
    constexpr GuestVa self = gva::RecreateGfxResource;
    if (load32(kFrameBuffer) != 0) {
        push32(load32(kFrameBuffer));
        call(gva::GfxResourceRelease, self);
    }
    push32(kFrameBuffer);
    push32(0);
    push32(0xFFFFFFFF);
    call(gva::GfxGetBackBuffer, self);
    store32(kHeader + 4, load32(load32(kFrameBuffer) + 4));
    ret();
}

// (address of a word): the word gets the first free slot's number, taken, or -1.
GUEST_FUNCTION(AuxSlotTake, 0x071357) {
    const GuestVa out = stack_arg32(0);
    store32(out, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 4; ++i) {
        if (load32(kSlots + 4 * i) == 0xFFFFFFFF) {
            store32(kSlots + 4 * i, i);
            store32(out, i);
            break;
        }
    }
    ret();
}

// Gives the surface to the screen-texture entries whose indices are the slots it can take.
GUEST_FUNCTION(BindAuxSurfaceToScreenTextures, 0x0713AD) {
    constexpr GuestVa self = gva::BindAuxSurfaceToScreenTextures;
    frame_enter(12);
    const GuestVa slot = cpu.ebp - 4, count = cpu.ebp - 8, k = cpu.ebp - 12;
    call(gva::ScreenTextureCount, self);
    store32(count, cpu.eax);
    for (store32(k, 0); static_cast<int32_t>(load32(k)) < static_cast<int32_t>(load32(count)); store32(k, load32(k) + 1)) {
        call_cdecl(*this, gva::AuxSlotTake, self, {slot});
        if (load32(slot) != 0xFFFFFFFF)
            call_cdecl(*this, gva::ScreenTextureSetSurface, self, {load32(kSurface), load32(slot)});
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(AuxSlotFree, 0x071400) {
    const int32_t i = static_cast<int32_t>(stack_arg32(0));
    if (i >= 0 && i <= 3) store32(kSlots + 4 * i, 0xFFFFFFFF);
    ret();
}

GUEST_FUNCTION(AuxSlotsReset, 0x07141F) {
    for (uint32_t i = 0; i < 4; ++i) store32(kSlots + 4 * i, 0xFFFFFFFF);
    ret();
}

GUEST_FUNCTION(GetAuxSurface, 0x07144F) {
    cpu.eax = load32(kSurface);
    ret();
}
