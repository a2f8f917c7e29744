// Reading only the fixed record of a world, plane sector or leaf sector struct chunk, for callers
// that look into a stream without loading it.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/world_steps.h"
#include "title/engine/world/world_stream_names.h"

using namespace eng_world_stream;

namespace guest {
namespace {
// The struct chunk found, its first `size` bytes (or all of a shorter one) read into the
// cleared record, the rest of a longer one skipped, length + 12 stored through the third
// argument and the float words `floats` (offset, bytes) put in host order. The record, or 0.
void read_header(Routine& rt, uint32_t size, std::initializer_list<std::pair<uint32_t, uint32_t>> floats,
                 GuestVa self) {
    frame_enter(4);
    const GuestVa stream = arg32(0), rec = arg32(1), length = cpu.ebp - 4;
    if (call_cdecl(rt, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, length, 0}) == 0)
        return eng_steps::leave_with(0);
    for (uint32_t i = 0; i < size; i += 4) store32(rec + i, 0);
    const uint32_t want = load32(length) < size ? load32(length) : size;
    if (call_cdecl(rt, gva::EngStreamReadExact, self, {stream, rec, want}) == 0) return eng_steps::leave_with(0);
    store32(arg32(2), load32(length) + 12);
    if (load32(length) > size && call_cdecl(rt, gva::EngStreamSkip, self, {stream, load32(length) - size}) == 0)
        return eng_steps::leave_with(0);
    call_cdecl(rt, gva::EngMemKeepOrder, self, {rec, size});
    for (const auto& [offset, bytes] : floats) call_cdecl(rt, gva::EngMemFixWordOrder, self, {rec + offset, bytes});
    eng_steps::leave_with(rec);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngWorldSectorStreamReadHeader, 0x191635) {
    read_header(*this, kSectorRecordSize, {{12, 12}, {24, 12}}, gva::EngWorldSectorStreamReadHeader);
}
GUEST_FUNCTION(EngPlaneSectorStreamReadHeader, 0x1916E5) {
    read_header(*this, kPlaneRecordSize, {{4, 4}, {16, 4}, {20, 4}}, gva::EngPlaneSectorStreamReadHeader);
}
GUEST_FUNCTION(EngWorldStreamReadHeader, 0x1917A6) {
    read_header(*this, kWorldRecordSize, {{4, 12}, {16, 12}}, gva::EngWorldStreamReadHeader);
}
