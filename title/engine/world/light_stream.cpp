// Light chunks: the stored light record (radius, red, green, blue, cone value, type and flags)
// and the light's extension chunk. Alpha is not stored; node, world and sector links are not
// part of the chunk.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::write_header;

// The stored record of the light readers: the struct chunk's first 24 bytes.
bool read_light_record(Routine& rt, GuestVa stream, GuestVa record, GuestVa length, GuestVa self) {
    return eng_steps::read_struct_record(rt, stream, record, kLightRecordSize, length, self);
}
}  // namespace
}  // namespace guest

// (light) -> its chunk's body length: the struct chunk and the extension chunk.
GUEST_FUNCTION(EngLightStreamGetSize, 0x185855) {
    frame_enter();
    leave_with(eng_stream::kHeaderSize + kLightRecordSize +
               call_cdecl(*this, gva::EngRegistryStreamSize, gva::EngLightStreamGetSize, {kLightRegistry, arg32(0)}) +
               eng_stream::kHeaderSize);
}

// (light, stream) -> light, or 0 at the first write that fails.
GUEST_FUNCTION(EngLightStreamWrite, 0x185882) {
    constexpr GuestVa self = gva::EngLightStreamWrite;
    frame_enter(24);
    const GuestVa record = cpu.ebp - 24, l = arg32(0), stream = arg32(1);
    if (write_header(*this, stream, kChunkLight, call_cdecl(*this, gva::EngLightStreamGetSize, self, {l}), self) == 0 ||
        write_header(*this, stream, eng_stream::kChunkStruct, kLightRecordSize, self) == 0)
        return leave_with(0);
    store32(record + kRecRadius, load32(l + kLightRadius));
    store32(record + kRecRed, load32(l + kLightRed));
    store32(record + kRecGreen, load32(l + kLightGreen));
    store32(record + kRecBlue, load32(l + kLightBlue));
    store32(record + kRecCone, load32(l + kLightCone));
    store32(record + kRecTypeFlags, static_cast<uint32_t>(load8(l + kLightType)) << 16 | load8(l + kLightFlags));
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, record, kLightRecordSize}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kLightRegistry, stream, l}) == 0) return leave_with(0);
    leave_with(l);
}

// (stream) -> a new light from a light chunk's body (alpha 1.0, no node), or 0 with nothing left
// behind.
GUEST_FUNCTION(EngLightStreamRead, 0x1859B8) {
    constexpr GuestVa self = gva::EngLightStreamRead;
    frame_enter(28);
    const GuestVa record = cpu.ebp - 28, length = cpu.ebp - 4;
    if (!read_light_record(*this, arg32(0), record, length, self)) return leave_with(0);
    const GuestVa l = call_cdecl(*this, gva::EngLightCreate, self, {(load32(record + kRecTypeFlags) >> 16) & 0xFF});
    if (l == 0) return leave_with(0);
    store32(l + kLightRadius, load32(record + kRecRadius));
    store32(l + kLightRed, load32(record + kRecRed));
    store32(l + kLightGreen, load32(record + kRecGreen));
    store32(l + kLightBlue, load32(record + kRecBlue));
    store32(l + kLightCone, load32(record + kRecCone));
    eng_steps::light_set_grey(l);
    store8(l + kLightFlags, static_cast<uint8_t>(load32(record + kRecTypeFlags)));
    if (call_cdecl(*this, gva::EngRegistryStreamRead, self, {kLightRegistry, arg32(0), l}) == 0) {
        call_cdecl(*this, gva::EngLightDestroy, self, {l});
        return leave_with(0);
    }
    leave_with(l);
}

// (stream, record, size out) -> record, or 0: the stored light without making one; the size
// word receives the struct chunk's length with its header, and the stream stands at its end.
GUEST_FUNCTION(EngLightStreamReadStruct, 0x185BE2) {
    frame_enter(4);
    const GuestVa length = cpu.ebp - 4;
    if (!read_light_record(*this, arg32(0), arg32(1), length, gva::EngLightStreamReadStruct)) return leave_with(0);
    store32(arg32(2), load32(length) + eng_stream::kHeaderSize);
    leave_with(arg32(1));
}
