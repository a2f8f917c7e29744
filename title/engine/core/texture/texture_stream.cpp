// Texture chunks (type 6) in the engine's asset streams: a struct word with the sampling modes,
// the name and mask name as string chunks, and the texture's extension chunk. Reading one looks
// the texture up by name; the stored filter mode decides whether a texture made on the way gets
// mip levels.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/core/texture/texture_steps.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngTextureRegisterExtStream, 0x1B41E5)
GUEST_EXTERN(EngTextureSetExtCallbackA, 0x1B4210)

using namespace eng_texture;
using eng_stream::kChunkBuild;
using eng_stream::kChunkVersion;

namespace guest {
namespace {
using eng_steps::leave_with;

constexpr uint32_t kReaderBuffer = 128;

// Reads the next name (string chunk, 8- or 16-bit; other chunks before it skipped) into the
// 128-byte buffer. A longer name is cut to 127 characters and the rest of its chunk skipped.
bool read_name(Routine& rt, GuestVa buffer, GuestVa stream, GuestVa self) {
    frame_enter(20);
    const GuestVa type = cpu.ebp - 12, length = cpu.ebp - 16, version = cpu.ebp - 20;
    auto done = [](bool ok) {
        frame_leave();
        return ok;
    };
    for (;;) {
        if (call_cdecl(rt, gva::EngStreamReadChunkHeader, self, {stream, type, length, version, 0}) == 0) return done(false);
        if (load32(version) < eng_stream::kVersionMin || load32(version) > eng_stream::kVersionMax) {
            eng_steps::record_error(rt, eng_stream::kErrBadVersion, self);
            return done(false);
        }
        const uint32_t t = load32(type);
        if (t == eng_stream::kChunkString || t == eng_stream::kChunkWideString) {
            const uint32_t unit = t == eng_stream::kChunkString ? 1 : 2;
            const uint32_t room = kReaderBuffer * unit;
            const uint32_t n = load32(length) < room ? load32(length) : room;
            const GuestVa reader = unit == 1 ? gva::EngStreamReadStringData : gva::EngStreamReadWideStringData;
            if (call_cdecl(rt, reader, self, {buffer, stream, n}) == 0) return done(false);
            if (load32(length) > n && call_cdecl(rt, gva::EngStreamSkip, self, {stream, load32(length) - n}) == 0)
                return done(false);
            store8(buffer + kReaderBuffer - 1, 0);
            return done(true);
        }
        if (call_cdecl(rt, gva::EngStreamSkip, self, {stream, load32(length)}) == 0) return done(false);
    }
}
}  // namespace
}  // namespace guest

// (id, read, write, size) -> offset of the extension in a texture, or -1.
GUEST_FUNCTION(EngTextureRegisterExtStream, 0x1B41E5) {
    eng_steps::register_ext_stream(*this, kTextureRegistry, gva::EngTextureRegisterExtStream);
}
// (id, callback) -> offset, or -1.
GUEST_FUNCTION(EngTextureSetExtCallbackA, 0x1B4210) {
    eng_steps::set_ext_callback_a(*this, kTextureRegistry, gva::EngTextureSetExtCallbackA);
}

// (texture) -> the chunk's data length.
GUEST_FUNCTION(EngTextureStreamGetSize, 0x1B4233) {
    constexpr GuestVa self = gva::EngTextureStreamGetSize;
    frame_enter(4);
    const GuestVa size = cpu.ebp - 4;
    store32(size, 16);
    store32(size, load32(size) + call_cdecl(*this, gva::EngStreamStringSize, self, {arg32(0) + kName}) + 12);
    store32(size, load32(size) + call_cdecl(*this, gva::EngStreamStringSize, self, {arg32(0) + kMaskName}) + 12);
    store32(size, load32(size) + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kTextureRegistry, arg32(0)}) + 12);
    leave_with(load32(size));
}

// (texture, stream) -> texture, or 0 at the first step that fails (the chunk then stays partial).
GUEST_FUNCTION(EngTextureStreamWrite, 0x1B4292) {
    constexpr GuestVa self = gva::EngTextureStreamWrite;
    frame_enter(4);
    const GuestVa word = cpu.ebp - 4;
    const uint32_t length = call_cdecl(*this, gva::EngTextureStreamGetSize, self, {arg32(0)});
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), eng_stream::kChunkTexture, length, kChunkVersion, kChunkBuild}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), eng_stream::kChunkStruct, 4, kChunkVersion, kChunkBuild}) == 0)
        return leave_with(0);
    const GuestVa t = arg32(0);
    const GuestVa surface = load32(t + kSurface);
    const uint32_t own_levels =
        surface != 0 && (load8(surface + eng_surface::kFormat) & eng_surface::kFormatDriverLevels) == 0 ? 1 : 0;
    store32(word, (load32(t + kFilter) & 0xFF) | (load32(t + kAddressU) & 0xF) << 8 | (load32(t + kAddressV) & 0xF) << 12 |
                      own_levels << 16);
    call_cdecl(*this, gva::EngMemKeepOrder, self, {word, 4});
    if (call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), word, 4}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWriteString, self, {arg32(0) + kName, arg32(1)}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWriteString, self, {arg32(0) + kMaskName, arg32(1)}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kTextureRegistry, arg32(1), arg32(0)}) == 0) return leave_with(0);
    leave_with(arg32(0));
}

// (stream) -> the texture named in the chunk with one reference taken, or 0. The module's mip
// switches are set from the stored filter for the lookup and put back on every path after.
GUEST_FUNCTION(EngTextureStreamRead, 0x1B43E2) {
    constexpr GuestVa self = gva::EngTextureStreamRead;
    frame_enter(308);
    const GuestVa name = cpu.ebp - 128, mask = cpu.ebp - 256, word = cpu.ebp - 260, saved_mip = cpu.ebp - 264,
                  saved_auto = cpu.ebp - 268, length = cpu.ebp - 272, version = cpu.ebp - 276, found = cpu.ebp - 280;
    if (!eng_steps::read_struct_word(*this, arg32(0), word, length, version, self)) return leave_with(0);
    const uint32_t w = load32(word);
    const uint32_t filter = w & 0xFF, u = (w >> 8) & 0xF, v = ((w >> 12) & 0xF) != 0 ? (w >> 12) & 0xF : u;
    const uint32_t flag = (w >> 16) & 0xFF;
    store32(saved_mip, call_cdecl(*this, gva::EngTextureGetMipmapping, self, {}));
    store32(saved_auto, call_cdecl(*this, gva::EngTextureGetAutoMipmapping, self, {}));
    auto restore = [&] {
        call_cdecl(*this, gva::EngTextureSetMipmapping, self, {load32(saved_mip)});
        call_cdecl(*this, gva::EngTextureSetAutoMipmapping, self, {load32(saved_auto)});
    };
    if (filter >= 3 && filter <= 6) {
        call_cdecl(*this, gva::EngTextureSetMipmapping, self, {1});
        call_cdecl(*this, gva::EngTextureSetAutoMipmapping, self, {(flag & 1) == 0 ? 1u : 0u});
    } else {
        call_cdecl(*this, gva::EngTextureSetMipmapping, self, {0});
        call_cdecl(*this, gva::EngTextureSetAutoMipmapping, self, {0});
    }
    if (!read_name(*this, name, arg32(0), self) || !read_name(*this, mask, arg32(0), self)) {
        restore();
        return leave_with(0);
    }
    store32(found, call_cdecl(*this, gva::EngTextureRead, self, {name, mask}));
    if (load32(found) == 0) {
        call_cdecl(*this, gva::EngRegistryStreamSkip, self, {kTextureRegistry, arg32(0)});
        restore();
        return leave_with(0);
    }
    const GuestVa t = load32(found);
    if (load32(t + kRefCount) == 1) {
        store32(t + kFilter, filter);
        store32(t + kAddressU, u);
        store32(t + kAddressV, v);
    }
    restore();
    if (call_cdecl(*this, gva::EngRegistryStreamRead, self, {kTextureRegistry, arg32(0), load32(found)}) == 0)
        return leave_with(0);
    leave_with(load32(found));
}
