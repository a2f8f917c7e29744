// Lookups in a sound set: waves and sounds by name (compared without regard to case, first
// match wins), the lowest id of a sound, whether any step names a wave or a callback, and
// giving a sound an id.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
constexpr uint32_t kMaxIds = 0x3FFFFFFF;
}  // namespace

namespace guest {
namespace {
// Whether a step of kind (compared whole, so disabled steps never match) of any sound names it.
uint32_t any_step_names(Routine& rt, GuestVa set, uint32_t kind, GuestVa name, GuestVa entry) {
    for (uint32_t i = 0; load32(set + kSetSounds) != 0 && i < load32(set + kSetSoundCount); ++i) {
        const GuestVa def = load32(load32(set + kSetSounds) + i * kEntryBytes + kEntryDef);
        if (def == 0) continue;
        for (int32_t s = 0; s < load_s32(def + kDefStepCount); ++s) {
            const GuestVa step = load32(def + kDefSteps) + s * kStepBytes;
            if (load32(step + kStepKind) == kind && names_equal(rt, load32(step + kStepName), name, entry)) return 1;
        }
    }
    return 0;
}
}  // namespace

uint32_t set_wave_index(Routine& rt, GuestVa set, GuestVa name, GuestVa entry) {
    for (uint32_t i = 0; load32(set + kSetWaves) != 0 && i < load32(set + kSetWaveCount); ++i)
        if (names_equal(rt, load32(load32(set + kSetWaves) + i * kWaveEntryBytes + kWaveEntryName), name, entry))
            return i;
    return kNoIndex;
}
}  // namespace guest

// SndSetFindWave(set, name): the SoundWave, or 0.
GUEST_FUNCTION(SndSetFindWave, 0x01EF46) {
    frame_enter();
    const uint32_t i = guest::set_wave_index(*this, arg32(0), arg32(1), gva::SndSetFindWave);
    guest::answer(i == kNoIndex ? 0 : load32(arg32(0) + kSetWaves) + i * kWaveEntryBytes);
}

// SndSetFindSound(set, name): the SoundSetEntry, or 0.
GUEST_FUNCTION(SndSetFindSound, 0x01EFAA) {
    frame_enter();
    const uint32_t i = guest::set_def_index(*this, arg32(0), arg32(1), gva::SndSetFindSound);
    guest::answer(i == kNoIndex ? 0 : load32(arg32(0) + kSetSounds) + i * kEntryBytes);
}

// SndSetFindSoundId(set, name): the lowest id mapped to the sound, or -1.
GUEST_FUNCTION(SndSetFindSoundId, 0x01F011) {
    frame_enter();
    const GuestVa set = arg32(0);
    const uint32_t i = guest::set_def_index(*this, set, arg32(1), gva::SndSetFindSoundId);
    if (i == kNoIndex) return guest::answer(kNoIndex);
    for (uint32_t id = 0; id < load32(set + kSetIdCount); ++id)
        if (load32(load32(set + kSetIds) + id * 4) == i + 1) return guest::answer(id);
    guest::answer(kNoIndex);
}

// SndSetWaveIsUsed(set, name): 1 when a wave step names the wave.
GUEST_FUNCTION(SndSetWaveIsUsed, 0x01F0B8) {
    frame_enter();
    guest::answer(guest::any_step_names(*this, arg32(0), kStepWave, arg32(1), gva::SndSetWaveIsUsed));
}

// SndSetCallbackIsUsed(set, name): 1 when a callback step names the callback.
GUEST_FUNCTION(SndSetCallbackIsUsed, 0x01F161) {
    frame_enter();
    guest::answer(guest::any_step_names(*this, arg32(0), kStepCallback, arg32(1), gva::SndSetCallbackIsUsed));
}

// SndSetAssignId(set, name, id): maps id to the sound (a negative id appends one); the id-map
// size minus 1, or -1 when there is no such sound. When the map cannot grow it is left as it
// was and the answer is -1; ids skipped over by a larger id are cleared.
GUEST_FUNCTION(SndSetAssignId, 0x01F20A) {
    frame_enter();
    const GuestVa entry = gva::SndSetAssignId;
    const GuestVa set = arg32(0);
    const int32_t id = static_cast<int32_t>(arg32(2));
    const uint32_t i = guest::set_def_index(*this, set, arg32(1), entry);
    if (i == kNoIndex) return guest::answer(kNoIndex);
    const uint32_t size = load32(set + kSetIdCount);
    if (id >= 0 && static_cast<uint32_t>(id) < size) {
        store32(load32(set + kSetIds) + id * 4, i + 1);
        return guest::answer(size - 1);
    }
    const uint32_t at = id < 0 ? size : static_cast<uint32_t>(id);
    if (at >= kMaxIds) return guest::answer(kNoIndex);  // the byte size would wrap
    const GuestVa map = guest::call_cdecl(*this, gva::SndRealloc, entry, {load32(set + kSetIds), (at + 1) * 4});
    if (map == 0) return guest::answer(kNoIndex);
    store32(set + kSetIds, map);
    for (uint32_t skipped = size; skipped < at; ++skipped) store32(map + skipped * 4, 0);
    store32(map + at * 4, i + 1);
    store32(set + kSetIdCount, at + 1);
    guest::answer(at);
}
