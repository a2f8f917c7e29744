// The object slot table: a directory of the title's loaded texture dictionaries in 21 numbered
// slots (1..21; slot 0 is in the table but never valid). A slot owns its dictionary: a release
// destroys the dictionary and its textures, a replace with another one releases the old one.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/setup/setup_names.h"

// The engine's reader of a texture dictionary chunk, which no engine header names.
GUEST_EXTERN(EngTexDictStreamRead, 0x1B497E)

// Routines of families above this one.
GUEST_EXTERN(DestroyTextureCounted, 0x15B7C0)  // (texture, counter): the walk callback of a release

namespace guest {
namespace {
using setup::slot_at;

// SlotIndexValid of the slot argument of the calling routine's frame.
bool slot_valid(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::SlotIndexValid, self, {arg32(0)}) != 0; }
// The dictionary word of the slot argument (a valid slot).
GuestVa slot_word() { return slot_at(arg32(0)); }
}  // namespace
}  // namespace guest

// (slot) -> 1 for 1..21; 0 first tested on its own, then the negative slots and those above 21.
GUEST_FUNCTION(SlotIndexValid, 0x15B5BF) {
    frame_enter();
    const int32_t slot = static_cast<int32_t>(arg32(0));
    cpu.eax = slot != 0 && slot >= 0 && slot <= static_cast<int32_t>(setup::kLastSlot) ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(SlotObjectGet, 0x15B590) {
    frame_enter();
    cpu.eax = slot_valid(*this, gva::SlotObjectGet) ? load32(slot_word()) : 0;
    frame_leave();
    ret();
}

// (slot, dictionary): nothing when the slot already holds it; otherwise the slot released and the
// dictionary stored, so 0 empties the slot.
GUEST_FUNCTION(SlotObjectReplace, 0x15B5EC) {
    constexpr GuestVa self = gva::SlotObjectReplace;
    frame_enter();
    if (slot_valid(*this, self) && load32(slot_word()) != arg32(1)) {
        call_cdecl(*this, gva::SlotObjectRelease, self, {arg32(0)});
        store32(slot_word(), arg32(1));
    }
    frame_leave();
    ret();
}

// (slot, stream type, name) -> the slot's dictionary. A slot that holds one answers it for any
// name; otherwise the first dictionary chunk of the stream opened for reading is read into the
// slot. The stream is closed once it was opened, whatever the chunk gave.
GUEST_FUNCTION(SlotObjectLoad, 0x15B629) {
    constexpr GuestVa self = gva::SlotObjectLoad;
    frame_enter();
    uint32_t result = 0;
    if (slot_valid(*this, self) && arg32(2) != 0) {
        if (load32(slot_word()) != 0) {
            result = load32(slot_word());
        } else {
            const GuestVa stream = call_cdecl(*this, gva::EngStreamOpen, self, {arg32(1), eng_stream::kModeRead, arg32(2)});
            if (stream != 0) {
                if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkTexDict, 0, 0}) != 0) {
                    const GuestVa dictionary = call_cdecl(*this, gva::EngTexDictStreamRead, self, {stream});
                    if (dictionary != 0) {
                        store32(slot_word(), dictionary);
                        result = dictionary;
                    }
                }
                call_cdecl(*this, gva::EngStreamClose, self, {stream, 0});
            }
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (slot, name) -> the texture of that name in the slot's dictionary, else 0.
GUEST_FUNCTION(SlotObjectFindChild, 0x15B702) {
    constexpr GuestVa self = gva::SlotObjectFindChild;
    frame_enter();
    uint32_t result = 0;
    if (slot_valid(*this, self) && arg32(1) != 0 && load32(slot_word()) != 0)
        result = call_cdecl(*this, gva::EngTexDictFindTexture, self, {load32(slot_word()), arg32(1)});
    cpu.eax = result;
    frame_leave();
    ret();
}

// (slot): the textures destroyed in walks repeated until one destroys none (destroying during a
// walk can make it miss some), then the dictionary, and the slot emptied.
GUEST_FUNCTION(SlotObjectRelease, 0x15B751) {
    constexpr GuestVa self = gva::SlotObjectRelease;
    frame_enter(4);
    const GuestVa destroyed = cpu.ebp - 4;
    if (slot_valid(*this, self) && load32(slot_word()) != 0) {
        do {
            store32(destroyed, 0);
            call_cdecl(*this, gva::EngTexDictForAllTextures, self,
                       {load32(slot_word()), gva::DestroyTextureCounted, destroyed});
        } while (load32(destroyed) != 0);
        call_cdecl(*this, gva::EngTexDictDestroy, self, {load32(slot_word())});
        store32(slot_word(), 0);
    }
    frame_leave();
    ret();
}
