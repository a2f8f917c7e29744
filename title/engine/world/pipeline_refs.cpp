// The pipeline-reference extension of worlds and sectors: a world's or sector's own render
// pipeline is recorded in its stream by the id of the module that owns it and that module's
// number for it, so that a reader can ask the module to attach its pipeline again. The object
// holds no bytes of its own for it; reading leaves the two words in statics for the world
// reader.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/world_pipeline_names.h"

using namespace eng_world_pipes;

namespace guest {
namespace {
// The object's pipeline when it carries one with an owner, else 0.
GuestVa owned_pipeline(GuestVa object, uint32_t word) {
    const GuestVa p = load32(object + word);
    return p != 0 && load32(p + kPipelineOwner) != 0 ? p : 0;
}

void stream_size(uint32_t word) {
    cpu.eax = owned_pipeline(stack_arg32(0), word) != 0 ? 8 : 0;
    ret();
}


// (stream, length, object, offset, size): the owner id and number, each write tested.
void stream_write(Routine& rt, uint32_t word, GuestVa self) {
    const GuestVa stream = stack_arg32(0), p = load32(stack_arg32(2) + word);
    cpu.eax = 0;
    if (call_cdecl(rt, gva::EngStreamWriteBytes, self, {stream, p + kPipelineOwner, 4}) != 0 &&
        call_cdecl(rt, gva::EngStreamWriteBytes, self, {stream, p + kPipelineOwnerNumber, 4}) != 0)
        cpu.eax = stream;
    ret();
}

// (stream, length, object, offset, size): the owner id, and the number when the chunk holds
// it. A chunk too short for the id is refused; bytes past the two words are skipped, so the
// next chunk is read from its start.
void stream_read(Routine& rt, GuestVa owner, GuestVa number, GuestVa self) {
    const GuestVa stream = stack_arg32(0);
    const uint32_t length = stack_arg32(1);
    cpu.eax = 0;
    if (length < 4 || call_cdecl(rt, gva::EngStreamReadExact, self, {stream, owner, 4}) == 0) return ret();
    uint32_t rest = length - 4;
    if (rest >= 4) {
        if (call_cdecl(rt, gva::EngStreamReadExact, self, {stream, number, 4}) == 0) return ret();
        rest -= 4;
    }
    if (rest != 0) {
        push32(rest);
        push32(stream);
        rt.call(gva::EngStreamSkip, self);
        pop_args(8);
        if (cpu.eax == 0) return ret();
    }
    cpu.eax = stream;
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngWorldPipelineStreamSize, 0x18F895) { stream_size(kWorldPipeline); }
GUEST_FUNCTION(EngSectorPipelineStreamSize, 0x18F95C) { stream_size(kSectorPipeline); }
GUEST_FUNCTION(EngWorldPipelineStreamWrite, 0x18F844) {
    stream_write(*this, kWorldPipeline, gva::EngWorldPipelineStreamWrite);
}
GUEST_FUNCTION(EngSectorPipelineStreamWrite, 0x18F905) {
    stream_write(*this, kSectorPipeline, gva::EngSectorPipelineStreamWrite);
}
GUEST_FUNCTION(EngWorldPipelineStreamRead, 0x18F800) {
    stream_read(*this, kWorldOwnerRead, kWorldNumberRead, gva::EngWorldPipelineStreamRead);
}
GUEST_FUNCTION(EngSectorPipelineStreamRead, 0x18F8C1) {
    stream_read(*this, kSectorOwnerRead, kSectorNumberRead, gva::EngSectorPipelineStreamRead);
}
