// Small accessors of the voice code: three fields of a voice's wave reader, and two helpers the
// title also uses from its start-up, engine and standard-library template code.
#include "host/core/translated.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace guest {
namespace {
// An accessor with its object in ecx: answers the word the getter gives for it.
template <typename Getter>
void this_accessor(Getter get) {
    frame_enter(4);
    store32(cpu.ebp - 4, cpu.ecx);
    cpu.eax = get(load32(cpu.ebp - 4));
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// SndWaveGetRequest(): the reader's pending file request, 0 when none.
GUEST_FUNCTION(SndWaveGetRequest, 0x025040) {
    guest::this_accessor([](GuestVa reader) { return load32(reader + kWavePending); });
}

// SndWaveGetInfo(): the reader's data chunk, whose size is the sound's data length.
GUEST_FUNCTION(SndWaveGetInfo, 0x027530) {
    guest::this_accessor([](GuestVa reader) { return reader + kWaveData; });
}

// SndWaveGetFile(): the reader's open file, 0 when closed.
GUEST_FUNCTION(SndWaveGetFile, 0x027550) {
    guest::this_accessor([](GuestVa reader) { return load32(reader + kWaveStream); });
}

// ReturnThis(): the object in ecx.
GUEST_FUNCTION(ReturnThis, 0x027430, 0x071180, 0x164380, 0x164580, 0x1645D0, 0x164880, 0x164E50, 0x16B2D0) {
    guest::this_accessor([](GuestVa self) { return self; });
}

// ReturnSecondArg(a, b): b.
GUEST_FUNCTION(ReturnSecondArg, 0x0264C9, 0x166590) {
    frame_enter();
    cpu.eax = arg32(1);
    frame_leave();
    ret();
}
