// Textures, palettes, depth surfaces, texture levels, vertex buffers, their locks and release,
// and the utility library's texture-header fill.
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

constexpr uint32_t kMaxSide = 4096;
constexpr uint32_t kLockReadOnly = 0x80;

// Byte offset of level `level` in a texture's data: levels follow one another.
uint32_t level_offset(const FormatInfo& fi, const Resource& t, uint32_t level) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < level; ++i) offset += level_bytes(fi, t.width, t.height, i);
    return offset;
}

uint32_t full_chain(uint32_t w, uint32_t h) { return log2_of(w > h ? w : h) + 1; }

// A texture of the given size and format, or 0 when the library cannot make it.
GuestVa texture_make(uint32_t w, uint32_t h, uint32_t levels, uint32_t format) {
    const FormatInfo fi = format_info(format);
    if (fi.layout == Layout::None || is_depth_format(format)) return 0;
    if (!w || !h || w > kMaxSide || h > kMaxSide) return 0;
    if (fi.layout == Layout::Linear) {
        if (levels > 1) return 0;
        levels = 1;
    } else {
        // Swizzled and block textures come in powers of two.
        if (!power_of_two(w) || !power_of_two(h)) return 0;
        const uint32_t chain = full_chain(w, h);
        if (levels == 0) levels = chain;
        if (levels > chain) return 0;
    }
    Resource t;
    t.type = kTypeTexture;
    t.format = format;
    t.width = w;
    t.height = h;
    t.levels = levels;
    t.pitch = level_pitch(fi, w, 0);
    t.bytes = level_offset(fi, t, levels);
    return object_with_data(t, texture_format_word(format, levels, w, h),
                            fi.layout == Layout::Linear ? linear_size_word(w, h, t.pitch) : 0, gva::GfxCreateTexture);
}

// Answers a creation: the object in out and success, or 0 in out and failure.
void creation_result(GuestVa object, GuestVa out) {
    if (out) store32(out, object);
    cpu.eax = object ? kOk : kErrInvalidCall;
}

// Waits for the GPU before the caller touches the data; a read-only lock of something the GPU
// only reads need not wait.
void lock_wait(GuestVa object, uint32_t flags, bool gpu_writes) {
    if (gpu_writes || !(flags & kLockReadOnly)) resource_block(object);
}

}  // namespace

}  // namespace guest::gfx

using namespace guest::gfx;

// (width, height, levels (0: the full chain), usage, format, pool, out).
GUEST_FUNCTION(GfxCreateTexture, 0x1EC2B0) {
    creation_result(texture_make(stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(4)), stack_arg32(6));
    ret(28);
}

// (size code, out): 256 >> code entries of four bytes.
GUEST_FUNCTION(GfxCreatePalette, 0x1EA360) {
    const uint32_t code = stack_arg32(0);
    GuestVa object = 0;
    if (code <= 3) {
        Resource p;
        p.type = kTypePalette;
        p.format = code;
        p.width = 256u >> code;
        p.height = 1;
        p.bytes = p.width * 4;
        object = object_with_data(p, code, 0, gva::GfxCreatePalette);
    }
    creation_result(object, stack_arg32(1));
    ret(8);
}

// (width, height, depth format, multisample, out).
GUEST_FUNCTION(GfxCreateDepthStencilSurface, 0x1EC360) {
    const uint32_t w = stack_arg32(0), h = stack_arg32(1), format = stack_arg32(2);
    GuestVa object = 0;
    if (is_depth_format(format) && w && h && w <= kMaxSide && h <= kMaxSide) {
        const FormatInfo fi = format_info(format);
        Resource s;
        s.type = kTypeSurface;
        s.format = format;
        s.width = w;
        s.height = h;
        s.pitch = linear_pitch(fi, w);
        s.bytes = s.pitch * h;
        object = object_with_data(s, texture_format_word(format, 1, w, h), linear_size_word(w, h, s.pitch),
                                  gva::GfxCreateDepthStencilSurface);
    }
    creation_result(object, stack_arg32(4));
    ret(20);
}

// (texture, level, out): a surface over one level of the texture, holding a reference on it.
GUEST_FUNCTION(GfxGetSurfaceLevel, 0x1F2BE0) {
    const GuestVa texture = stack_arg32(0);
    const uint32_t level = stack_arg32(1);
    const Resource* t = resource_of(texture);
    GuestVa object = 0;
    if (t && t->type == kTypeTexture && level < t->levels) {
        const FormatInfo fi = format_info(t->format);
        Resource s;
        s.type = kTypeSurface;
        s.format = t->format;
        s.width = t->width >> level ? t->width >> level : 1;
        s.height = t->height >> level ? t->height >> level : 1;
        s.pitch = level_pitch(fi, t->width, level);
        s.bytes = level_bytes(fi, t->width, t->height, level);
        s.parent = texture;
        s.level = level;
        const uint32_t data = load32(texture + kHdrData) + level_offset(fi, *t, level);
        object = object_new(s, data, texture_format_word(s.format, 1, s.width, s.height),
                            fi.layout == Layout::Linear ? linear_size_word(s.width, s.height, s.pitch) : 0);
        if (object) resource_add_ref(texture);
    }
    creation_result(object, stack_arg32(2));
    ret(12);
}

// (texture) -> its levels (1 for anything the library did not create with more).
GUEST_FUNCTION(GfxGetLevelCount, 0x1F2D90) {
    const Resource* t = resource_of(stack_arg32(0));
    cpu.eax = t ? t->levels : 1;
    ret(4);
}

// (texture, level, out {pitch, bits}, rectangle, flags): the level's bytes as the GPU keeps them,
// once the GPU is done with the texture.
GUEST_FUNCTION(GfxTextureLockRect, 0x1F2C30) {
    const GuestVa texture = stack_arg32(0), out = stack_arg32(2);
    const uint32_t level = stack_arg32(1);
    const Resource* t = resource_of(texture);
    cpu.eax = kErrInvalidCall;
    if (t && t->type == kTypeTexture && level < t->levels && out) {
        lock_wait(texture, stack_arg32(4), true);
        const FormatInfo fi = format_info(t->format);
        store32(out + 0, level_pitch(fi, t->width, level));
        store32(out + 4, contiguous_of(load32(texture + kHdrData) + level_offset(fi, *t, level)));
        cpu.eax = kOk;
    }
    ret(20);
}

// (surface, out {pitch, bits}, rectangle, flags): the surface's rows once the GPU is done with
// them. The lock takes a reference, which the engine's unlock of a surface gives back.
GUEST_FUNCTION(GfxSurfaceLockRect, 0x1F1F30) {
    const GuestVa surface = stack_arg32(0), out = stack_arg32(1);
    const Resource* s = resource_of(surface);
    cpu.eax = kErrInvalidCall;
    if (s && s->type == kTypeSurface && out) {
        lock_wait(surface, stack_arg32(3), true);
        if (s->parent) lock_wait(s->parent, stack_arg32(3), true);
        resource_add_ref(surface);
        store32(out + 0, s->pitch);
        store32(out + 4, contiguous_of(load32(surface + kHdrData)));
        cpu.eax = kOk;
    }
    ret(16);
}

// (palette, out entries address, flags 0x80 for reading only).
GUEST_FUNCTION(GfxPaletteLock, 0x1EA180) {
    const GuestVa palette = stack_arg32(0), out = stack_arg32(1);
    cpu.eax = kErrInvalidCall;
    if (palette && out) {
        lock_wait(palette, stack_arg32(2), false);
        store32(out, contiguous_of(load32(palette + kHdrData)));
        cpu.eax = kOk;
    }
    ret(12);
}

// (palette): the entries are the GPU's own memory; nothing to write back.
GUEST_FUNCTION(GfxPaletteUnlock, 0xFE100814) {
    cpu.eax = kOk;
    ret(4);
}

// (bytes, usage, vertex format, pool, out).
GUEST_FUNCTION(GfxCreateVertexBuffer, 0x1EA280) {
    const uint32_t bytes = stack_arg32(0);
    GuestVa object = 0;
    if (bytes && bytes <= 0x4000000u) {
        Resource b;
        b.type = kTypeVertexBuffer;
        b.width = bytes;
        b.height = 1;
        b.bytes = bytes;
        object = object_with_data(b, 0, 0, gva::GfxCreateVertexBuffer);
    }
    creation_result(object, stack_arg32(4));
    ret(20);
}

// (buffer, offset, bytes (0: to the end), out address, flags): a range past the buffer's end
// answers failure with 0 in out.
GUEST_FUNCTION(GfxVertexBufferLock, 0x1EA2E0) {
    const GuestVa buffer = stack_arg32(0), out = stack_arg32(3);
    const uint32_t offset = stack_arg32(1), bytes = stack_arg32(2);
    const Resource* b = resource_of(buffer);
    GuestVa address = 0;
    if (b && b->type == kTypeVertexBuffer && offset <= b->bytes && bytes <= b->bytes - offset) {
        lock_wait(buffer, stack_arg32(4), false);
        address = contiguous_of(load32(buffer + kHdrData)) + offset;
    }
    if (out) store32(out, address);
    cpu.eax = address ? kOk : kErrInvalidCall;
    ret(20);
}

// (object) -> references left; the last one frees the object and its memory once the GPU is
// done with them.
GUEST_FUNCTION(GfxResourceRelease, 0x1EBED0) {
    const GuestVa object = stack_arg32(0);
    cpu.eax = object ? resource_release(object) : 0;
    ret(4);
}

// (width, height, levels, usage, format, pool, header, data, pitch): fills a texture header
// for data the caller keeps, as a created texture's would be; a pitch of 0 for a linear format
// takes whole 64-byte units of the width.
GUEST_FUNCTION(GfxTextureSetHeader, 0xFE100818) {
    const uint32_t w = stack_arg32(0), h = stack_arg32(1), format = stack_arg32(4);
    const uint32_t levels = stack_arg32(2) ? stack_arg32(2) : 1;
    const GuestVa header = stack_arg32(6);
    const FormatInfo fi = format_info(format);
    if (header && w && h) {
        uint32_t size_word = 0;
        if (fi.layout == Layout::Linear) size_word = linear_size_word(w, h, stack_arg32(8) ? stack_arg32(8) : linear_pitch(fi, w));
        header_fill(header, kTypeTexture, stack_arg32(7), texture_format_word(format, levels, w, h), size_word);
    }
    ret(36);
}
