#pragma once
// Steps the material and light modules share: their parts of the global block, the calls of the
// freelist hooks, and the world library's error reports.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/world/world_names.h"

namespace guest::eng_steps {
inline GuestVa material_part() { return eng::kGlobals + load32(eng_world::kMatPartOffset); }
inline GuestVa light_part() { return eng::kGlobals + load32(eng_world::kLightPartOffset); }

// Module open: the part offset kept, a freelist of the registry's current record size (20 per
// block, no alignment) created into the part; the open count raised when it exists. Returns the
// instance, or 0.
inline void module_open(Routine& rt, GuestVa offset_static, GuestVa count_static, GuestVa registry, GuestVa self) {
    frame_enter();
    store32(offset_static, arg32(1));
    const uint32_t part = eng::kGlobals + load32(offset_static);
    store32(part, call_cdecl(rt, gva::EngFreeListCreate, self, {load32(registry), 20, 0}));
    if (load32(eng::kGlobals + load32(offset_static)) == 0) return leave_with(0);
    store32(count_static, load32(count_static) + 1);
    leave_with(arg32(0));
}

// The material's 16-bit reference count moved by `delta`.
inline void material_add_ref(GuestVa m, int16_t delta) {
    store16(m + eng_world::kMatRefCount, static_cast<uint16_t>(load_s16(m + eng_world::kMatRefCount) + delta));
}

// A light's grey flag: red, green and blue equal (ordered compares, so a NaN gives 0).
inline void light_set_grey(GuestVa light) {
    const float r = loadf32(light + eng_world::kLightRed);
    store8(light + eng_world::kLightGrey,
           r == loadf32(light + eng_world::kLightGreen) && r == loadf32(light + eng_world::kLightBlue) ? 1 : 0);
}

// A chunk header of the world library's version and build; the stream, or 0 when the write failed.
inline uint32_t write_header(Routine& rt, GuestVa stream, uint32_t type, uint32_t length, GuestVa self) {
    return call_cdecl(rt, gva::EngStreamWriteChunkHeader, self, {stream, type, length, eng_stream::kChunkVersion, eng_stream::kChunkBuild});
}

// The struct chunk (type 1) found, its length stored at `length`, and its first `size` bytes
// read into the cleared record; the rest of a longer chunk is skipped, and a shorter one leaves
// the record's tail 0. false when the chunk is missing, short or cannot be skipped.
inline bool read_struct_record(Routine& rt, GuestVa stream, GuestVa record, uint32_t size, GuestVa length, GuestVa self) {
    if (call_cdecl(rt, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, length, 0}) == 0) return false;
    for (uint32_t i = 0; i < size; i += 4) store32(record + i, 0);
    const uint32_t want = std::min(load32(length), size);
    if (call_cdecl(rt, gva::EngStreamRead, self, {stream, record, want}) != want) return false;
    if (load32(length) > size && call_cdecl(rt, gva::EngStreamSkip, self, {stream, load32(length) - size}) == 0)
        return false;
    return true;
}

// A world-library error {2, EngErrorCode(code, bytes)} through the record at `record`.
inline void world_error(Routine& rt, GuestVa record, uint32_t code, uint32_t bytes, GuestVa self) {
    report_error(rt, record, eng_world::kErrClass, code, 1, bytes, self);
}
}  // namespace guest::eng_steps
