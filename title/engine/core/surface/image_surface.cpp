// The bridge between images in main memory and the driver's surfaces: conversions both ways
// that carry the colour-table mark, the driver's format choice for an image, and three
// compositions of them (reading one pixel, a surface from an image file with or without mask).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"

using namespace eng_surface;

namespace guest {
namespace {
using eng_steps::driver_call;
using eng_steps::leave_with;

// (name, mask name or 0): the image read by `reader`, a surface of its size made from it, the
// image destroyed. The conversion's answer is not looked at.
void surface_from_file(Routine& rt, GuestVa reader, std::initializer_list<uint32_t> names, GuestVa self) {
    frame_enter(8);
    const GuestVa image = cpu.ebp - 4, surface = cpu.ebp - 8;
    store32(image, call_cdecl(rt, reader, self, names));
    if (load32(image) == 0) return leave_with(0);
    store32(surface, call_cdecl(rt, gva::EngSurfaceCreate, self, {load32(load32(image) + eng_image::kWidth), load32(load32(image) + eng_image::kHeight), 0, 0}));
    if (load32(surface) == 0) {
        call_cdecl(rt, gva::EngImageDestroy, self, {load32(image)});
        return leave_with(0);
    }
    call_cdecl(rt, gva::EngSurfaceFromImage, self, {load32(surface), load32(image)});
    call_cdecl(rt, gva::EngImageDestroy, self, {load32(image)});
    leave_with(load32(surface));
}
}  // namespace
}  // namespace guest

// (image, surface) -> image, or 0. The surface's colour-table mark is carried to the image.
GUEST_FUNCTION(EngImageFromSurface, 0x1B9450) {
    frame_enter();
    if (driver_call(*this, kDrvSurfaceToImage, arg32(0), arg32(1), 0, gva::EngImageFromSurface) == 0)
        return leave_with(0);
    if (load8(arg32(1) + kState) & kStateColourTable)
        store32(arg32(0) + eng_image::kFlags, load32(arg32(0) + eng_image::kFlags) | eng_image::kGammaCorrected);
    leave_with(arg32(0));
}

// (surface, image) -> surface, or 0. The image's colour-table mark is carried to the surface.
GUEST_FUNCTION(EngSurfaceFromImage, 0x1B948E) {
    frame_enter();
    if (driver_call(*this, kDrvImageToSurface, arg32(0), arg32(1), 0, gva::EngSurfaceFromImage) == 0)
        return leave_with(0);
    if (load32(arg32(1) + eng_image::kFlags) & eng_image::kGammaCorrected)
        store8(arg32(0) + kState, load8(arg32(0) + kState) | kStateColourTable);
    leave_with(arg32(0));
}

// (image, flags, width out, height out, depth out, format out) -> image, or 0 with the outputs
// untouched. The format comes out as format byte << 8 | type, as creation takes it.
GUEST_FUNCTION(EngImageFindSurfaceFormat, 0x1B94CD) {
    frame_enter(kRecordSize);
    const GuestVa scratch = cpu.ebp - kRecordSize;
    if (driver_call(*this, kDrvFindImageFormat, scratch, arg32(0), arg32(1), gva::EngImageFindSurfaceFormat) == 0)
        return leave_with(0);
    store32(arg32(2), load32(scratch + kWidth));
    store32(arg32(3), load32(scratch + kHeight));
    store32(arg32(4), load32(scratch + kDepth));
    store32(arg32(5), eng_steps::surface_format_word(scratch));
    leave_with(arg32(0));
}

// (pixel out, surface, x, y) -> pixel out, or 0: a 1 x 1 window onto (x, y) converted into a
// 1 x 1 image whose pixel is the caller's 4 bytes; window and image are gone afterwards.
GUEST_FUNCTION(EngSurfaceReadPixel, 0x1B9526) {
    constexpr GuestVa self = gva::EngSurfaceReadPixel;
    frame_enter(24);
    const GuestVa window = cpu.ebp - 4, image = cpu.ebp - 8, rect = cpu.ebp - 24;
    store32(window, call_cdecl(*this, gva::EngSurfaceCreate, self, {0, 0, 0, 0}));
    if (load32(window) == 0) return leave_with(0);
    store32(rect + 0, arg32(2));
    store32(rect + 4, arg32(3));
    store32(rect + 8, 1);
    store32(rect + 12, 1);
    if (call_cdecl(*this, gva::EngSurfaceSubSurface, self, {load32(window), arg32(1), rect}) == 0) {
        call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(window)});
        return leave_with(0);
    }
    store32(image, call_cdecl(*this, gva::EngImageCreate, self, {1, 1, 32}));
    if (load32(image) == 0) {
        call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(window)});
        return leave_with(0);
    }
    store32(load32(image) + eng_image::kPixels, arg32(0));
    call_cdecl(*this, gva::EngImageFromSurface, self, {load32(image), load32(window)});
    call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
    call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(window)});
    leave_with(arg32(0));
}

// (name) -> a new surface holding the image file, or 0.
GUEST_FUNCTION(EngSurfaceFromImageFile, 0x1B95EE) {
    surface_from_file(*this, gva::EngImageRead, {load32(cpu.esp + 4)}, gva::EngSurfaceFromImageFile);
}

// (name, mask name) -> a new surface holding the image with the mask's intensities as alpha, or 0.
GUEST_FUNCTION(EngSurfaceFromMaskedImageFile, 0x1B9663) {
    surface_from_file(*this, gva::EngImageReadWithMask, {load32(cpu.esp + 4), load32(cpu.esp + 8)},
                      gva::EngSurfaceFromMaskedImageFile);
}
