#pragma once
// What the RIFF chunk and WAVE file routines share: calls of the sound engine's stream
// functions, and what the host keeps of each WaveFile beside its guest record. The class-like
// routines are called as this-calls (call_thiscall).
#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/core/translated.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_names.h"

namespace guest {
// The stream function in slot of the sound engine's table.
inline uint32_t call_stream(Routine& rt, uint32_t slot, GuestVa entry, std::initializer_list<uint32_t> args) {
    return call_slot(rt, snd::kStreamFuncs, slot, entry, args);
}
}  // namespace guest

namespace snd {
// The host's notes on an open WaveFile: the whole name it was opened with (the guest record
// keeps at most 31 characters) and the file's size, which bounds the chunk walk.
struct WaveNotes {
    std::string name;
    uint32_t file_bytes = 0;
};
// The notes of the wave, made empty on first use.
WaveNotes& wave_notes(GuestVa wave);
// The notes of the wave, or null when it has none.
const WaveNotes* find_wave_notes(GuestVa wave);
void drop_wave_notes(GuestVa wave);
}  // namespace snd
