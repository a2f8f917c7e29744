// Model-group loading: one engine model group read from the first group chunk of a stream. A
// named file (stream kind 2) is loaded whole and read as a memory block, the buffer given back
// only once the stream over it is closed; a file that cannot be loaded is named in one line and
// left for the engine to open by name. Other kinds (the object set-up's memory blocks) pass
// through as they are.
//
// A name whose wrapped form would not fit the 260-byte name buffer answers 0 before anything is
// built or opened: paths fail cleanly, never cut.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/model_names.h"
#include "title/state/name_wrap.h"
#include "title/state/state_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(LoadFileBuffer, 0x075555)     // (name, byte count out) -> buffer or 0
GUEST_EXTERN(ReleaseFileBuffer, 0x07559D)  // (buffer)

namespace {
constexpr uint32_t kNameBytes = 260;
// The line naming a file that could not be loaded.
constexpr GuestVa kMissingFileFormat = 0x2FBD88;
constexpr uint32_t kKindFileName = eng_stream::kTypeFileName, kKindMemory = eng_stream::kTypeMemory,
                   kAccessRead = eng_stream::kModeRead, kChunkModelGroup = eng_world::kChunkModelGroup;
}  // namespace

// (kind, data) -> the group, or 0: nothing opened for data 0, nothing held afterwards.
GUEST_FUNCTION(LoadStreamObject, 0x16145D) {
    constexpr GuestVa self = gva::LoadStreamObject;
    frame_enter(kNameBytes + 24);
    const GuestVa name = cpu.ebp - kNameBytes, block = name - 8, buffer = name - 12, bytes = name - 16,
                  stream = name - 20, result = name - 24;
    store32(result, 0);
    store32(buffer, 0);
    if (arg32(1) != 0) {
        if (arg32(0) == kKindFileName) {
            if (!wrapped_name_fits(arg32(1), name_wrap::kEngPrefix, name_wrap::kEngSuffix, kNameBytes)) {
                cpu.eax = 0;
                frame_leave();
                return ret();
            }
            call_cdecl(*this, gva::BuildNamePath, self, {name, arg32(1)});
            store32(arg_addr(1), name);
            store32(buffer, call_cdecl(*this, gva::LoadFileBuffer, self, {name, bytes}));
            if (load32(buffer) != 0) {
                store32(block + 0, load32(buffer));
                store32(block + 4, load32(bytes));
                store32(arg_addr(0), kKindMemory);
                store32(arg_addr(1), block);
            } else {
                call_cdecl(*this, gva::CrtPrintf, self, {kMissingFileFormat, name});
            }
        }
        store32(stream, call_cdecl(*this, gva::EngStreamOpen, self, {arg32(0), kAccessRead, arg32(1)}));
        if (load32(stream) != 0) {
            if (call_cdecl(*this, gva::EngStreamFindChunk, self, {load32(stream), kChunkModelGroup, 0, 0}) != 0)
                store32(result, call_cdecl(*this, gva::EngModelGroupStreamRead, self, {load32(stream)}));
            call_cdecl(*this, gva::EngStreamClose, self, {load32(stream), 0});
        }
        if (load32(buffer) != 0) call_cdecl(*this, gva::ReleaseFileBuffer, self, {load32(buffer)});
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
