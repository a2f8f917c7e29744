// Freeing a sound set: its destruction waits out a pending yielding read, detaches the set from
// its bank and frees every table with the strings and definitions it owns. Tables that were
// never made (a set whose load failed part way) are skipped.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetPhysicalMemoryUse, 0x073E27)
GUEST_EXTERN(TaskWait, 0x12BD95)

using namespace snd;

namespace {
constexpr GuestVa kMsgFreed = 0x244124;
}  // namespace

namespace guest {
namespace {
// Frees the name at name_offset of each of count records in table, then the table.
void free_named_table(Routine& rt, GuestVa table, uint32_t count, uint32_t record_bytes, uint32_t name_offset, GuestVa entry) {
    for (uint32_t i = 0; i < count; ++i) free_if_set(rt, load32(table + i * record_bytes + name_offset), entry);
    call_cdecl(rt, gva::SndFree, entry, {table});
}
}  // namespace
}  // namespace guest

// SndSetDestroy(set): 0.
GUEST_FUNCTION(SndSetDestroy, 0x01EC50) {
    frame_enter();
    const GuestVa entry = gva::SndSetDestroy;
    if (arg32(0) != 0) {
        while (load8(kLoadWaiting) != 0) guest::call_cdecl(*this, gva::TaskWait, entry, {1});
        guest::call_cdecl(*this, gva::SndSetDetach, entry, {arg32(0)});
        guest::call_cdecl(*this, gva::SndSetFreeNamedValues, entry, {arg32(0)});
        guest::call_cdecl(*this, gva::SndSetFree, entry, {arg32(0)});
    }
    guest::answer(0);
}

// SndSetFree(set): waves, sounds, id map and the record; 0.
GUEST_FUNCTION(SndSetFree, 0x01EB20) {
    frame_enter(16);
    const GuestVa used0 = cpu.ebp - 4, avail0 = cpu.ebp - 8, used1 = cpu.ebp - 12, avail1 = cpu.ebp - 16;
    const GuestVa entry = gva::SndSetFree;
    if (arg32(0) == 0) return guest::answer(0);
    guest::call_cdecl(*this, gva::GetPhysicalMemoryUse, entry, {used0, avail0});
    guest::call_cdecl(*this, gva::SndSetFreeWaves, entry, {arg32(0)});
    guest::call_cdecl(*this, gva::SndSetFreeSounds, entry, {arg32(0)});
    guest::call_cdecl(*this, gva::SndSetFreeIdMap, entry, {arg32(0)});
    guest::call_cdecl(*this, gva::SndFree, entry, {arg32(0)});
    guest::call_cdecl(*this, gva::GetPhysicalMemoryUse, entry, {used1, avail1});
    guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgFreed, arg32(0), load32(used0) - load32(used1)});
    guest::answer(0);
}

// SndSetFreeWaves(set): the names and the table; the count is kept.
GUEST_FUNCTION(SndSetFreeWaves, 0x01EAA8) {
    frame_enter();
    const GuestVa set = arg32(0);
    if (load32(set + kSetWaves) != 0) {
        guest::free_named_table(*this, load32(set + kSetWaves), load32(set + kSetWaveCount), kWaveEntryBytes,
                                kWaveEntryName, gva::SndSetFreeWaves);
        store32(set + kSetWaves, 0);
    }
    guest::answer(0);
}

// SndSetFreeSounds(set): every definition and the table; no sounds are left.
GUEST_FUNCTION(SndSetFreeSounds, 0x01EB9E) {
    frame_enter();
    const GuestVa entry = gva::SndSetFreeSounds;
    const GuestVa set = arg32(0);
    if (load32(set + kSetSounds) != 0) {
        for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i)
            guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(load32(set + kSetSounds) + i * kEntryBytes + kEntryDef)});
        guest::call_cdecl(*this, gva::SndFree, entry, {load32(set + kSetSounds)});
    }
    store32(set + kSetSounds, 0);
    store32(set + kSetSoundCount, 0);
    guest::answer(0);
}

// SndSetFreeIdMap(set): the map; no ids are left.
GUEST_FUNCTION(SndSetFreeIdMap, 0x01EC19) {
    frame_enter();
    const GuestVa set = arg32(0);
    guest::free_if_set(*this, load32(set + kSetIds), gva::SndSetFreeIdMap);
    store32(set + kSetIds, 0);
    store32(set + kSetIdCount, 0);
    guest::answer(0);
}

// SndSetFreeNamedValues(set): the names and the table; the count is kept.
GUEST_FUNCTION(SndSetFreeNamedValues, 0x01ECB3) {
    frame_enter();
    const GuestVa set = arg32(0);
    if (load32(set + kSetValues) != 0) {
        guest::free_named_table(*this, load32(set + kSetValues), load32(set + kSetValueCount), kValueBytes, kValueName,
                                gva::SndSetFreeNamedValues);
        store32(set + kSetValues, 0);
    }
    guest::answer(0);
}
