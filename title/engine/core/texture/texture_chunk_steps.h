#pragma once
// Steps shared by the readers and writers of texture chunks and texture dictionary chunks: the
// extension registry's stream routines, the registration wrappers, the 4-byte struct word that
// both chunks begin with, and the bounded reading of a name into a reader's buffer.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

GUEST_EXTERN(EngRegistryAddExtStream, 0x1BAC70)     // (registry, id, read, write, size) -> offset or -1
GUEST_EXTERN(EngRegistrySetExtCallbackA, 0x1BACCA)  // (registry, id, callback) -> offset or -1
GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)       // (registry, stream, object) -> non-zero or 0
GUEST_EXTERN(EngRegistryStreamSize, 0x1BAF3F)       // (registry, object) -> bytes
GUEST_EXTERN(EngRegistryStreamWrite, 0x1BAFA6)      // (registry, stream, object) -> non-zero or 0
GUEST_EXTERN(EngRegistryStreamSkip, 0x1BB090)       // (registry, stream) -> registry or 0

namespace guest::eng_steps {
// The registration wrappers: (id, read, write, size) and (id, callback) passed on with the
// registry in front.
inline void register_ext_stream(Routine& rt, GuestVa registry, GuestVa self) {
    frame_enter();
    leave_with(call_cdecl(rt, gva::EngRegistryAddExtStream, self, {registry, arg32(0), arg32(1), arg32(2), arg32(3)}));
}
inline void set_ext_callback_a(Routine& rt, GuestVa registry, GuestVa self) {
    frame_enter();
    leave_with(call_cdecl(rt, gva::EngRegistrySetExtCallbackA, self, {registry, arg32(0), arg32(1)}));
}

// A struct chunk found and its data read into the cleared 4-byte word: a struct of 4 bytes or
// less fills the low bytes, a longer one gives its first 4 and has the rest skipped, so the
// word is never overrun. The chunk's length and version go to `length` and `version`
// (addresses in the caller's frame). Returns false on any failure.
inline bool read_struct_word(Routine& rt, GuestVa stream, GuestVa word, GuestVa length, GuestVa version, GuestVa self) {
    if (call_cdecl(rt, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, length, version}) == 0) return false;
    call_cdecl(rt, gva::CrtMemset, self, {word, 0, 4});
    const uint32_t n = load32(length) < 4 ? load32(length) : 4;
    if (call_cdecl(rt, gva::EngStreamRead, self, {stream, word, n}) != n) return false;
    if (load32(length) > 4 && call_cdecl(rt, gva::EngStreamSkip, self, {stream, load32(length) - 4}) == 0) return false;
    call_cdecl(rt, gva::EngMemKeepOrder, self, {word, 4});
    return true;
}
}  // namespace guest::eng_steps
