// Creation and destruction of the library objects behind engine surfaces: the format and depth
// a surface type and its creation flags decide, library textures (with their palette),
// depth surfaces, and the device's own colour and depth surfaces shared rather than owned.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

// Case tables of the title: format decision by type, display formats 17..30 (a byte table
// selecting a word), creation by type, destruction by type.
constexpr GuestVa kFormatCases = 0x1AAA12, kDisplayCases = 0x1AAA2A, kDisplayCaseIndex = 0x1AAA3E;
constexpr GuestVa kCreateCases = 0x1AAC5E, kDestroyCases = 0x1AAF44;
constexpr uint32_t kFirstDisplayFormat = 17, kLastDisplayFormat = 30;
// Messages handed to EngErrorCode with the library's failures.
constexpr GuestVa kPaletteMessage = 0x334668, kTextureMessage = 0x334684, kDepthMessage = 0x3346CC;
constexpr uint32_t kErrBadFormat = 0x8000000D;
constexpr uint32_t kPaletteFormat = 11;
constexpr uint8_t kLastType = 5;

GuestVa format_entry(uint32_t usage, uint32_t code) {
    return kTextureFormatTable + usage * kTextureFormatRowBytes + code * kTextureFormatEntryBytes;
}
uint32_t depth_byte(uint32_t usage, uint32_t code) { return load8(format_entry(usage, code) + 4); }
// GfxCreateTexture at the surface's size into the extension's object word -> the library's result.
uint32_t create_lib_texture(Routine& rt, GuestVa s, GuestVa ext, uint32_t levels, uint32_t format, GuestVa self) {
    return call_stdcall(rt, gva::GfxCreateTexture, self, {load32(s + kSurfWidth), load32(s + kSurfHeight), levels, 0, format, 0, ext + kExtObject});
}
}  // namespace
}  // namespace guest

// (ignored, surface, creation flags) -> 1, or 0 with the error recorded.
GUEST_FUNCTION(EngDriverSurfaceCreate, 0x1AAAA8) {
    constexpr GuestVa self = gva::EngDriverSurfaceCreate;
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    const GuestVa s = arg32(1), ext = ext_of(s);
    store32(s + kSurfPitch, 0);
    store32(ext + kExtObject, 0);
    store32(ext + kExtPalette, 0);
    store8(ext + kExtLevel, kNoLevel);
    store8(ext + kExtNative, 0);
    store8(ext + kExtFormatFlags, 0);
    store8(ext + kExtLevels, 1);
    if (call_cdecl(*this, gva::EngDriverSurfaceSetFormat, self, {s, arg32(2)}) == 0) return leave_with(0);
    if (load32(s + kSurfWidth) == 0 || load32(s + kSurfHeight) == 0) {
        store8(s + kSurfAttributes, kAttrNoObject);
        return leave_with(1);
    }
    const uint8_t type = load8(s + kSurfType);
    if (type > kLastType) {
        record_error(*this, record, kErrBadFormat, self);
        return leave_with(0);
    }
    const bool shares = (load8(s + kSurfAttributes) & kAttrNoObject) != 0;
    switch (GuestVa entry = jump_table_entry(kCreateCases, type)) {
    case 0x1AAB4C:  // texture, usage 1
    case 0x1AAB7F:  // texture, usage 0
        if (shares) return leave_with(1);
        return leave_with(call_cdecl(*this, gva::EngDriverCreateTexture, self, {s, ext, entry == 0x1AAB4C ? 1u : 0u}));
    case 0x1AABB1:  // depth buffer: the device's own at the mode's size
        if (shares) return leave_with(1);
        if (load32(s + kSurfWidth) == load32(kMode + 0) && load32(s + kSurfHeight) == load32(kMode + 4)) {
            store32(ext + kExtObject, load32(kDepthSurface));
            return leave_with(1);
        }
        return leave_with(call_cdecl(*this, gva::EngDriverCreateDepthSurface, self, {s, ext}));
    case 0x1AAC05:  // frame buffer: always the device's colour surface
        store8(s + kSurfAttributes, kAttrNoObject);
        store32(ext + kExtObject, load32(kColourSurface));
        return leave_with(1);
    case 0x1AAC18:
        record_error(*this, record, kErrBadFormat, self);
        return leave_with(0);
    default:
        frame_leave();
        return jump_indirect(entry);
    }
}

// (surface, creation flags) -> 1, or 0: type, attributes, depth and format byte. Some refusals
// are recorded and the decision goes on with the caller's format bits.
GUEST_FUNCTION(EngDriverSurfaceSetFormat, 0x1AA736) {
    constexpr GuestVa self = gva::EngDriverSurfaceSetFormat;
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    const GuestVa s = arg32(0);
    const uint32_t flags = arg32(1);
    uint32_t f = flags & 0xFF00;
    const uint32_t code = f & 0xF00;
    const uint32_t type = flags & 7;
    store8(s + kSurfType, static_cast<uint8_t>(type));
    store8(s + kSurfAttributes, static_cast<uint8_t>(flags & 0xF8));
    auto refuse = [&] {
        record_error(*this, record, kErrBadFormat, self);
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    if (type > kLastType) return refuse();
    switch (GuestVa entry = jump_table_entry(kFormatCases, type)) {
    case 0x1AA784:
        if (code != 0) {
            store32(s + kSurfDepth, depth_byte(1, code >> 8));
        } else {
            f |= 0x500;
            store32(s + kSurfDepth, 32);
        }
        break;
    case 0x1AA7C6:
        if (code != 0) {
            store32(s + kSurfDepth, (f & 0x6000) != 0 ? 8 : depth_byte(0, code >> 8));
        } else {
            f |= 0x500;
            store32(s + kSurfDepth, 32);
        }
        break;
    case 0x1AA83A:
        if (code != 0) {
            store32(s + kSurfDepth, load32(kDepthBits));
        } else if (load32(kDepthBits) == 16) {
            f |= 0x200;
            store32(s + kSurfDepth, 16);
        } else if (load32(kDepthBits) == 32) {
            f |= 0x600;
            store32(s + kSurfDepth, 32);
        }
        break;
    case 0x1AA89A: {  // the display's format: the current mode decides
        if (code != 0) {
            record_error(*this, record, kErrBadFormat, self);
            break;
        }
        store32(s + kSurfDepth, load32(kModeDepth));
        const uint32_t mode_format = load32(kModeFormat);
        if (mode_format - kFirstDisplayFormat > kLastDisplayFormat - kFirstDisplayFormat) {
            record_error(*this, record, kErrBadFormat, self);
            break;
        }
        switch (GuestVa body =
                    jump_table_entry(kDisplayCases, load8(kDisplayCaseIndex + mode_format - kFirstDisplayFormat))) {
        case 0x1AA8E0: f = 0x500; break;
        case 0x1AA8E9: f = 0x600; break;
        case 0x1AA8F2: f = 0x200; break;
        case 0x1AA8FB: f = 0x100; break;
        case 0x1AA904:
            record_error(*this, record, kErrBadFormat, self);
            break;
        default: frame_leave(); return jump_indirect(body);
        }
        break;
    }
    case 0x1AA95D:  // the depth buffer's format: the depth-buffer bits decide
        if (code != 0) {
            record_error(*this, record, kErrBadFormat, self);
        } else if (load32(kDepthBits) == 16) {
            store32(s + kSurfDepth, 16);
            f = 0x700;
        } else if (load32(kDepthBits) == 32) {
            store32(s + kSurfDepth, 32);
            f = 0x900;
        }
        break;
    case 0x1AA9D0:
        return refuse();
    default:
        frame_leave();
        return jump_indirect(entry);
    }
    store8(s + kSurfFormat, static_cast<uint8_t>(f >> 8));
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (surface, extension, usage 0 or 1) -> 1, or 0: a library texture, palettised ones with their
// palette (given back when the texture cannot be made).
GUEST_FUNCTION(EngDriverCreateTexture, 0x1AAC76) {
    constexpr GuestVa self = gva::EngDriverCreateTexture;
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    const GuestVa s = arg32(0), ext = arg32(1);
    const uint32_t usage = arg32(2);
    const uint32_t f = uint32_t{load8(s + kSurfFormat)} << 8;
    const uint32_t code = (f >> 8) & 15;
    uint32_t format;
    if ((f & 0x6000) != 0) {
        if (call_stdcall(*this, gva::GfxCreatePalette, self, {(f & 0x4000) != 0 ? 3u : 0u, ext + kExtPalette}) != 0) {
            eng_steps::report_error(*this, record, 1, 2, 1, kPaletteMessage, self);
            cpu.eax = 0;
            frame_leave();
            return ret();
        }
        format = kPaletteFormat;
    } else {
        format = load32(format_entry(usage, code));
    }
    store8(ext + kExtFormatFlags, load8(format_entry(usage, code) + 5));
    const uint32_t levels = (f & 0x8000) != 0 ? 0 : 1;
    const uint32_t r = create_lib_texture(*this, s, ext, levels, format, self);
    cpu.eax = 1;
    if (r != 0) {
        if (format == kPaletteFormat) call_stdcall(*this, gva::GfxResourceRelease, self, {load32(ext + kExtPalette)});
        eng_steps::report_error(*this, record, 1, 2, 1, kTextureMessage, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (surface, extension) -> 1, or 0: a library depth surface in the format of the surface's code.
GUEST_FUNCTION(EngDriverCreateDepthSurface, 0x1AADC0) {
    constexpr GuestVa self = gva::EngDriverCreateDepthSurface;
    frame_enter(8);
    const GuestVa s = arg32(0), ext = arg32(1);
    const uint32_t format = load32(kDepthFormatTable + 4 * (load8(s + kSurfFormat) & 15u));
    const uint32_t r = call_stdcall(*this, gva::GfxCreateDepthStencilSurface, self, {load32(s + kSurfWidth), load32(s + kSurfHeight), format, 0, ext + kExtObject});
    cpu.eax = 1;
    if (r != 0) {
        eng_steps::report_error(*this, cpu.ebp - 8, 1, 2, 1, kDepthMessage, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (surface, library format) -> 1 when the library made the texture, else 0.
GUEST_FUNCTION(EngDriverCreateNativeTexture, 0x1AAA4C) {
    const GuestVa s = stack_arg32(0);
    const uint32_t levels = (load8(s + kSurfFormat) & kFormatLevels) != 0 ? 0 : 1;
    cpu.eax =
        create_lib_texture(*this, s, ext_of(s), levels, stack_arg32(1), gva::EngDriverCreateNativeTexture) == 0 ? 1 : 0;
    ret();
}

// (ignored, surface, ignored) -> 1, or 0 for a type that cannot exist. Sub-surfaces and
// surfaces without an object of their own release nothing, nor does a depth buffer that
// shares the device's.
GUEST_FUNCTION(EngDriverSurfaceDestroy, 0x1AAE48) {
    constexpr GuestVa self = gva::EngDriverSurfaceDestroy;
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    const GuestVa s = arg32(1), ext = ext_of(s);
    if (load32(s + kSurfParent) != s) return leave_with(1);
    if ((load8(s + kSurfAttributes) & kAttrNoObject) != 0) return leave_with(1);
    const uint8_t type = load8(s + kSurfType);
    if (type > kLastType) {
        record_error(*this, record, kErrBadFormat, self);
        return leave_with(0);
    }
    switch (GuestVa entry = jump_table_entry(kDestroyCases, type)) {
    case 0x1AAE9D:  // depth buffer
        if (load32(ext + kExtObject) == load32(kDepthSurface)) return leave_with(1);
        [[fallthrough]];
    case 0x1AAEBB:
        call_cdecl(*this, gva::EngDriverUnbindSurface, self, {s});
        if ((load8(s + kSurfFormat) & (kFormatPalette128 | kFormatPalette1024)) != 0)
            call_stdcall(*this, gva::GfxResourceRelease, self, {load32(ext + kExtPalette)});
        call_stdcall(*this, gva::GfxResourceRelease, self, {load32(ext + kExtObject)});
        return leave_with(1);
    case 0x1AAF0C:
        return leave_with(1);
    case 0x1AAF0E:
        record_error(*this, record, kErrBadFormat, self);
        return leave_with(0);
    default:
        frame_leave();
        return jump_indirect(entry);
    }
}
