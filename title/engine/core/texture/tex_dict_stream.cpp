// Texture dictionary chunks (type 22): a struct word with the texture count, one native texture
// chunk (type 21) per texture whose data the graphics driver measures, writes and reads (driver
// functions 25 to 27), each followed by the texture's extension chunk, and the dictionary's own
// extension chunk at the end.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/core/texture/texture_steps.h"

GUEST_EXTERN(EngTexDictRegisterExtStream, 0x1B466A)
GUEST_EXTERN(EngTexDictSetExtCallbackA, 0x1B4695)
GUEST_EXTERN(EngTexDictStreamGetSize, 0x1B46B8)
GUEST_EXTERN(EngTexDictSizeCallback, 0x1B470D)
GUEST_EXTERN(EngTexDictStreamWrite, 0x1B4775)
GUEST_EXTERN(EngTexDictCountCallback, 0x1B487A)
GUEST_EXTERN(EngTexDictWriteCallback, 0x1B48A6)
GUEST_EXTERN(EngTexDictStreamRead, 0x1B497E)
GUEST_EXTERN(EngTexDictDestroyCallback, 0x1B4BF6)
GUEST_EXTERN(EngStreamReadStructBytes, 0x1B4C0A)

using namespace eng_texture;
using eng_stream::kChunkBuild;
using eng_stream::kChunkVersion;

namespace guest {
namespace {
using eng_steps::driver_call;
using eng_steps::leave_with;

// The working records of the size and write walks: {size or stream, ok}.
constexpr uint32_t kRecordFirst = 0, kRecordOk = 4;

// The walk callbacks' way out on failure: ok cleared, 0 answered.
void fail_record() {
    store32(arg32(1) + kRecordOk, 0);
    leave_with(0);
}
}  // namespace
}  // namespace guest

// (id, read, write, size) -> offset of the extension in a dictionary, or -1.
GUEST_FUNCTION(EngTexDictRegisterExtStream, 0x1B466A) {
    eng_steps::register_ext_stream(*this, kDictRegistry, gva::EngTexDictRegisterExtStream);
}
// (id, callback) -> offset, or -1.
GUEST_FUNCTION(EngTexDictSetExtCallbackA, 0x1B4695) {
    eng_steps::set_ext_callback_a(*this, kDictRegistry, gva::EngTexDictSetExtCallbackA);
}

// (texture, {size, ok}) -> texture, or 0 when the driver cannot measure it.
GUEST_FUNCTION(EngTexDictSizeCallback, 0x1B470D) {
    constexpr GuestVa self = gva::EngTexDictSizeCallback;
    frame_enter(4);
    const GuestVa native = cpu.ebp - 4;
    if (driver_call(*this, eng_surface::kDrvTextureSize, native, arg32(0), 0, self) == 0) return fail_record();
    store32(arg32(1) + kRecordFirst, load32(arg32(1) + kRecordFirst) + load32(native) + 12);
    const uint32_t extensions = call_cdecl(*this, gva::EngRegistryStreamSize, self, {kTextureRegistry, arg32(0)});
    store32(arg32(1) + kRecordFirst, load32(arg32(1) + kRecordFirst) + extensions + 12);
    leave_with(arg32(0));
}

// (dictionary) -> the chunk's data length, or 0 when a texture cannot be measured.
GUEST_FUNCTION(EngTexDictStreamGetSize, 0x1B46B8) {
    constexpr GuestVa self = gva::EngTexDictStreamGetSize;
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    store32(record + kRecordFirst, 16);
    store32(record + kRecordOk, 1);
    call_cdecl(*this, gva::EngTexDictForAllTextures, self, {arg32(0), gva::EngTexDictSizeCallback, record});
    if (load32(record + kRecordOk) == 0) return leave_with(0);
    leave_with(load32(record + kRecordFirst) + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kDictRegistry, arg32(0)}) +
               12);
}

// (texture, counter) -> texture; one more counted.
GUEST_FUNCTION(EngTexDictCountCallback, 0x1B487A) {
    store32(stack_arg32(1), load32(stack_arg32(1)) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (texture, {stream, ok}) -> texture, or 0: one native texture chunk.
GUEST_FUNCTION(EngTexDictWriteCallback, 0x1B48A6) {
    constexpr GuestVa self = gva::EngTexDictWriteCallback;
    frame_enter(8);
    const GuestVa native = cpu.ebp - 4, total = cpu.ebp - 8;
    if (driver_call(*this, eng_surface::kDrvTextureSize, native, arg32(0), 0, self) == 0) return fail_record();
    store32(total, load32(native) + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kTextureRegistry, arg32(0)}) + 12);
    const GuestVa stream = load32(arg32(1) + kRecordFirst);
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {stream, eng_stream::kChunkNativeTexture, load32(total), kChunkVersion, kChunkBuild}) == 0)
        return fail_record();
    if (driver_call(*this, eng_surface::kDrvTextureWrite, load32(arg32(1) + kRecordFirst), arg32(0), load32(total),
                    self) == 0)
        return fail_record();
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kTextureRegistry, load32(arg32(1) + kRecordFirst), arg32(0)}) == 0)
        return fail_record();
    leave_with(arg32(0));
}

// (dictionary, stream) -> dictionary, or 0. A failed texture still leaves the chunk closed by
// the dictionary's extension chunk.
GUEST_FUNCTION(EngTexDictStreamWrite, 0x1B4775) {
    constexpr GuestVa self = gva::EngTexDictStreamWrite;
    frame_enter(12);
    const GuestVa count = cpu.ebp - 4, record = cpu.ebp - 12;
    const uint32_t length = call_cdecl(*this, gva::EngTexDictStreamGetSize, self, {arg32(0)});
    if (length == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), eng_stream::kChunkTexDict, length, kChunkVersion, kChunkBuild}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), eng_stream::kChunkStruct, 4, kChunkVersion, kChunkBuild}) == 0)
        return leave_with(0);
    store32(count, 0);
    call_cdecl(*this, gva::EngTexDictForAllTextures, self, {arg32(0), gva::EngTexDictCountCallback, count});
    call_cdecl(*this, gva::EngMemKeepOrder, self, {count, 4});
    if (call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), count, 4}) == 0) return leave_with(0);
    store32(record + kRecordFirst, arg32(1));
    store32(record + kRecordOk, 1);
    call_cdecl(*this, gva::EngTexDictForAllTextures, self, {arg32(0), gva::EngTexDictWriteCallback, record});
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kDictRegistry, arg32(1), arg32(0)}) == 0)
        store32(record + kRecordOk, 0);
    leave_with(load32(record + kRecordOk) == 1 ? arg32(0) : 0);
}

// (stream) -> a new dictionary with the textures the driver read, or 0 with nothing left behind.
GUEST_FUNCTION(EngTexDictStreamRead, 0x1B497E) {
    constexpr GuestVa self = gva::EngTexDictStreamRead;
    frame_enter(20);
    const GuestVa count = cpu.ebp - 4, length = cpu.ebp - 8, version = cpu.ebp - 12, texture = cpu.ebp - 16,
                  dict = cpu.ebp - 20;
    if (!eng_steps::read_struct_word(*this, arg32(0), count, length, version, self)) return leave_with(0);
    store32(dict, call_cdecl(*this, gva::EngTexDictCreate, self, {}));
    if (load32(dict) == 0) return leave_with(0);
    auto fail = [&] {
        call_cdecl(*this, gva::EngTexDictForAllTextures, self, {load32(dict), gva::EngTexDictDestroyCallback, 0});
        call_cdecl(*this, gva::EngTexDictDestroy, self, {load32(dict)});
        leave_with(0);
    };
    for (;;) {
        const uint32_t taken = load32(count);
        store32(count, taken - 1);
        if (taken == 0) break;
        if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), eng_stream::kChunkNativeTexture, length, version}) == 0)
            return fail();
        store32(texture, 0);
        if (driver_call(*this, eng_surface::kDrvTextureRead, arg32(0), texture, load32(length), self) == 0 ||
            load32(texture) == 0)
            return fail();
        if (call_cdecl(*this, gva::EngRegistryStreamRead, self, {kTextureRegistry, arg32(0), load32(texture)}) == 0) return fail();
        call_cdecl(*this, gva::EngTexDictAddTexture, self, {load32(dict), load32(texture)});
    }
    if (call_cdecl(*this, gva::EngRegistryStreamRead, self, {kDictRegistry, arg32(0), load32(dict)}) == 0) return fail();
    leave_with(load32(dict));
}

// (texture, data) -> texture; one reference dropped.
GUEST_FUNCTION(EngTexDictDestroyCallback, 0x1B4BF6) {
    frame_enter();
    call_cdecl(*this, gva::EngTextureDestroy, gva::EngTexDictDestroyCallback, {arg32(0)});
    leave_with(arg32(0));
}

// (stream, pair out, total out) -> pair out, or 0: the first two bytes of a struct chunk as two
// words, and the bytes the chunk occupies. A struct shorter than 4 bytes skips nothing.
GUEST_FUNCTION(EngStreamReadStructBytes, 0x1B4C0A) {
    constexpr GuestVa self = gva::EngStreamReadStructBytes;
    frame_enter(8);
    const GuestVa word = cpu.ebp - 4, length = cpu.ebp - 8;
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), eng_stream::kChunkStruct, length, 0}) == 0)
        return leave_with(0);
    call_cdecl(*this, gva::CrtMemset, self, {word, 0, 4});
    if (call_cdecl(*this, gva::EngStreamRead, self, {arg32(0), word, 4}) != 4) return leave_with(0);
    store32(arg32(2), load32(length) + 12);
    if (load32(length) > 4) call_cdecl(*this, gva::EngStreamSkip, self, {arg32(0), load32(length) - 4});
    call_cdecl(*this, gva::EngMemKeepOrder, self, {word, 4});
    store32(arg32(1) + 0, load32(word) & 0xFF);
    store32(arg32(1) + 4, (load32(word) >> 8) & 0xFF);
    leave_with(arg32(1));
}
