// Loading a sound set: the file read whole under the current sound archive, parsed front to
// back with the cursor readers (waves, sounds with their steps, id map, named values by the
// file's version) and attached to a bank. The parse runs inside a bound over the image, so
// counts and strings that run past its end fail the load instead of reading beyond it.
#include <iterator>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/parse_bound.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_names.h"
#include "title/sound/wave_support.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetPhysicalMemoryUse, 0x073E27)
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace snd;

namespace {
// The empty routine SndSetLoad hands the yielding reads as their wait hook.
constexpr GuestVa kLoadWaitStub = 0x01EA98;
// Title texts: the separator between archive and file name, the open mode, the heap tags.
constexpr GuestVa kPathSeparator = 0x243F18, kOpenMode = 0x243F4C, kImageFileTag = 0x243FAC,
                  kImageFuncTag = 0x243F80;
constexpr uint32_t kImageLine = 1283, kImageAlignment = 4;
constexpr uint32_t kPathBytes = 260;
// Debug-message formats (title image).
constexpr GuestVa kMsgNoLength = 0x243F1C, kMsgNoOpen = 0x243F50, kMsgNoRead = 0x243FBC, kMsgLoaded = 0x243FEC,
                  kMsgVersion = 0x24401C, kMsgWaves = 0x244048, kMsgSounds = 0x244078, kMsgIds = 0x2440A4,
                  kMsgValues = 0x2440D0;
// The fewest file bytes an item of each table takes, which bounds a count before its table is
// sized: a wave (name, flags), a sound (name and step count at least), a step, an id and a
// named value (two words, name).
constexpr uint32_t kMinWaveBytes = 5, kMinSoundBytes = 5, kMinStepBytes = 50, kMinIdBytes = 4, kMinValueBytes = 9;

// How a step field is stored in the file.
enum class Item : uint8_t { Word, Scaled, String };
struct StepItem {
    Item item;
    uint32_t offset;
};
// Steps before version 5, and from version 5 on (name and argument first, then the kind).
constexpr StepItem kStepItemsOld[] = {
    {Item::Word, kStepKind},       {Item::String, kStepArg},     {Item::Word, kStepFlags},
    {Item::Word, kStepRestart},    {Item::Word, kStepCount},     {Item::String, kStepName},
    {Item::Scaled, kStepPan},      {Item::Scaled, kStepRatio},   {Item::Word, kStepParam},
    {Item::Scaled, kStepDelay},    {Item::Word, kStepStart},     {Item::Scaled, kStepDuration},
    {Item::Scaled, kStepLevel},    {Item::Word, kStepFlags2}};
constexpr StepItem kStepItemsV5[] = {
    {Item::String, kStepName},     {Item::String, kStepArg},     {Item::Word, kStepKind},
    {Item::Word, kStepFlags},      {Item::Word, kStepRestart},   {Item::Word, kStepCount},
    {Item::Scaled, kStepPan},      {Item::Scaled, kStepRatio},   {Item::Word, kStepParam},
    {Item::Scaled, kStepDelay},    {Item::Word, kStepStart},     {Item::Scaled, kStepDuration},
    {Item::Scaled, kStepLevel},    {Item::Word, kStepFlags2}};
}  // namespace

namespace guest {
namespace {
uint32_t read_word(Routine& rt, GuestVa cursor, GuestVa entry) { return call_cdecl(rt, gva::SndReadU32, entry, {cursor}); }
uint32_t read_string(Routine& rt, GuestVa cursor, GuestVa entry) { return call_cdecl(rt, gva::SndReadString, entry, {cursor}); }
void read_scaled(Routine& rt, GuestVa cursor, GuestVa to, GuestVa entry) {
    call_cdecl(rt, gva::SndReadScaled, entry, {cursor});
    rt.fstp_f32(to);
}
bool parse_failed(GuestVa cursor) { return bounds::parse_bound_failed(load32(cursor)); }
void debug_message(Routine& rt, GuestVa entry, std::initializer_list<uint32_t> args) { call_cdecl(rt, gva::EmptyStub, entry, args); }
// Reads a table's count into the set's count field and makes its zeroed table in the table
// field; false when the image cannot hold that many items or the table cannot be made.
bool read_table_head(Routine& rt, GuestVa cursor, GuestVa set, uint32_t count_field, uint32_t table_field,
                     uint32_t min_item_bytes, uint32_t record_bytes, GuestVa entry) {
    store32(set + count_field, read_word(rt, cursor, entry));
    if (!bounds::parse_bound_holds(load32(cursor), load32(set + count_field), min_item_bytes)) return false;
    store32(set + table_field, call_cdecl(rt, gva::SndAllocZeroed, entry, {load32(set + count_field) * record_bytes}));
    return load32(set + table_field) != 0;
}
}  // namespace
}  // namespace guest

// SndSetLoad(bank, name, callback): the set loaded with yielding reads and handed to the
// callback (0 when it could not be loaded). Always 0.
GUEST_FUNCTION(SndSetLoad, 0x01EA37) {
    frame_enter(8);
    const GuestVa kept = cpu.ebp - 4, set = cpu.ebp - 8, entry = gva::SndSetLoad;
    store32(kept, load32(kYieldingFlag));
    guest::call_cdecl(*this, gva::SoundSetLoadFlag, entry, {1});
    store32(kLoadWaitHook, kLoadWaitStub);
    store32(set, guest::call_cdecl(*this, gva::SndSetLoadFile, entry, {arg32(0), arg32(1)}));
    store32(kLoadWaitHook, 0);
    guest::call_cdecl(*this, gva::SoundSetLoadFlag, entry, {load32(kept)});
    if (arg32(2) != 0) {
        push32(load32(set));
        call_indirect(arg32(2), entry);
        pop_args(4);
    }
    guest::answer(0);
}

// SndSetLoadFile(bank, name): the set of the file "<archive><separator><name>", or 0 when the
// path is longer than 259 characters or the file has no length, does not open, cannot be held
// or read whole, or does not parse.
GUEST_FUNCTION(SndSetLoadFile, 0x01E197) {
    frame_enter(kPathBytes + 36);
    const GuestVa path = cpu.ebp - kPathBytes, used0 = path - 4, avail0 = path - 8, used1 = path - 12,
                  avail1 = path - 16, size = path - 20, handle = path - 24, image = path - 28, set = path - 32;
    const GuestVa entry = gva::SndSetLoadFile;
    store32(handle, 0);
    store32(image, 0);
    store32(set, 0);
    guest::call_cdecl(*this, gva::GetPhysicalMemoryUse, entry, {used0, avail0});
    const uint32_t length = guest::call_cdecl(*this, gva::CrtStrlen, entry, {kArchiveNameBuf}) +
                            guest::call_cdecl(*this, gva::CrtStrlen, entry, {kPathSeparator}) +
                            guest::call_cdecl(*this, gva::CrtStrlen, entry, {arg32(1)});
    store8(path, 0);
    if (length < kPathBytes) {
        guest::call_cdecl(*this, gva::CrtStrcpy, entry, {path, kArchiveNameBuf});
        guest::call_cdecl(*this, gva::CrtStrcat, entry, {path, kPathSeparator});
        guest::call_cdecl(*this, gva::CrtStrcat, entry, {path, arg32(1)});
        store32(size, guest::call_stream(*this, kStreamLength, entry, {path}));
    } else {
        store32(size, 0);  // a path the buffer cannot hold names no file
    }
    if (load_s32(size) <= 0) {
        guest::debug_message(*this, entry, {kMsgNoLength, path});
    } else if (store32(handle, guest::call_stream(*this, kStreamOpen, entry, {path, kOpenMode})), load32(handle) == 0) {
        guest::debug_message(*this, entry, {kMsgNoOpen, path});
    } else if (store32(image, guest::call_cdecl(*this, gva::TitleAlloc, entry,
                                               {0, load32(size), kImageAlignment, kImageFileTag, kImageFuncTag, kImageLine})),
               load32(image) == 0) {
    } else if (guest::call_cdecl(*this, gva::SndFileRead, entry, {load32(image), load32(size), 1, load32(handle)}) != 1) {
        guest::debug_message(*this, entry, {kMsgNoRead, path});
    } else {
        bounds::parse_bound_open(load32(image), load32(size));
        store32(set, guest::call_cdecl(*this, gva::SndSetCreate, entry, {arg32(0), load32(image)}));
        bounds::parse_bound_close(load32(image));
    }
    if (load32(image) != 0) guest::call_cdecl(*this, gva::TitleFree, entry, {load32(image)});
    if (load32(handle) != 0) guest::call_stream(*this, kStreamClose, entry, {load32(handle)});
    guest::call_cdecl(*this, gva::GetPhysicalMemoryUse, entry, {used1, avail1});
    guest::debug_message(*this, entry, {kMsgLoaded, path, load32(set), load32(used1) - load32(used0)});
    guest::answer(load32(set));
}

// SndSetCreate(bank, image): the set parsed from the image and attached to the bank; 0 (with
// everything built so far freed) when a table cannot be made or read.
GUEST_FUNCTION(SndSetCreate, 0x01E35A) {
    frame_enter(12);
    const GuestVa cursor = cpu.ebp - 4, set = cpu.ebp - 8, version = cpu.ebp - 12;
    const GuestVa entry = gva::SndSetCreate;
    store32(set, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kSetBytes}));
    if (load32(set) == 0) return guest::answer(0);
    store32(cursor, arg32(1));
    store32(version, guest::read_word(*this, cursor, entry));
    if (load_s32(version) >= 5) guest::read_word(*this, cursor, entry);
    guest::debug_message(*this, entry, {kMsgVersion, load32(version)});
    // The title's own header text is not kept; one that cannot be read fails the set.
    const GuestVa header = guest::read_string(*this, cursor, entry);
    GuestVa failed_msg = 0;
    bool failed = header == 0;
    if (!failed) {
        guest::call_cdecl(*this, gva::SndFree, entry, {header});
        const struct {
            GuestVa reader, message;
            int32_t since;
        } tables[] = {{gva::SndSetReadWaves, kMsgWaves, 0},
                      {gva::SndSetReadSounds, kMsgSounds, 0},
                      {gva::SndSetReadIdMap, kMsgIds, 2},
                      {gva::SndSetReadNamedValues, kMsgValues, 4}};
        for (const auto& t : tables) {
            if (load_s32(version) < t.since) continue;
            if (guest::call_cdecl(*this, t.reader, entry, {cursor, load32(set), load32(version)}) != 0) {
                failed = true;
                failed_msg = t.message;
                break;
            }
        }
    }
    if (failed) {
        if (failed_msg != 0) guest::debug_message(*this, entry, {failed_msg});
        guest::call_cdecl(*this, gva::SndSetDestroy, entry, {load32(set)});
        return guest::answer(0);
    }
    guest::call_cdecl(*this, gva::SndSetAttach, entry, {arg32(0), load32(set)});
    store32(load32(set) + kSetFlags, load32(load32(set) + kSetFlags) & ~1u);
    guest::answer(load32(set));
}

// SndSetReadWaves(cursor, set, version): the wave table; 1 when it cannot be made or read.
GUEST_FUNCTION(SndSetReadWaves, 0x01E516) {
    frame_enter();
    const GuestVa entry = gva::SndSetReadWaves;
    const GuestVa cursor = arg32(0), set = arg32(1);
    if (!guest::read_table_head(*this, cursor, set, kSetWaveCount, kSetWaves, kMinWaveBytes, kWaveEntryBytes, entry))
        return guest::answer(1);
    for (uint32_t i = 0; i < load32(set + kSetWaveCount); ++i) {
        const GuestVa wave = load32(set + kSetWaves) + i * kWaveEntryBytes;
        store32(wave + kWaveEntryName, guest::read_string(*this, cursor, entry));
        if (load32(wave + kWaveEntryName) == 0) return guest::answer(1);
        store32(wave + kWaveEntryFlags, guest::read_word(*this, cursor, entry));
        if (guest::parse_failed(cursor)) return guest::answer(1);
    }
    guest::answer(0);
}

// SndSetReadSounds(cursor, set, version): the sound table, each entry's flags (version 3 on)
// and definition; 1 at the first that cannot be made or read.
GUEST_FUNCTION(SndSetReadSounds, 0x01E59C) {
    frame_enter();
    const GuestVa entry = gva::SndSetReadSounds;
    const GuestVa cursor = arg32(0), set = arg32(1);
    if (!guest::read_table_head(*this, cursor, set, kSetSoundCount, kSetSounds, kMinSoundBytes, kEntryBytes, entry))
        return guest::answer(1);
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) {
        const GuestVa sound = load32(set + kSetSounds) + i * kEntryBytes;
        if (static_cast<int32_t>(arg32(2)) >= 3) store32(sound + kEntryFlags, guest::read_word(*this, cursor, entry));
        if (guest::call_cdecl(*this, gva::SndDefRead, entry, {cursor, sound, arg32(2)}) != 0) return guest::answer(1);
    }
    guest::answer(0);
}

// SndDefRead(cursor, entry, version): the entry's definition with its names and steps; 1 when
// it cannot be made or read (a definition without its step array is dropped from the entry).
GUEST_FUNCTION(SndDefRead, 0x01E638) {
    frame_enter(4);
    const GuestVa def = cpu.ebp - 4, entry = gva::SndDefRead;
    const GuestVa cursor = arg32(0), sound = arg32(1);
    const int32_t version = static_cast<int32_t>(arg32(2));
    store32(def, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kDefBytes}));
    if (load32(def) == 0) return guest::answer(1);
    store32(sound + kEntryDef, load32(def));
    store32(load32(def) + kDefName, guest::read_string(*this, cursor, entry));
    if (load32(load32(def) + kDefName) == 0) return guest::answer(1);
    if (version >= 1) {
        store32(load32(def) + kDefName2, guest::read_string(*this, cursor, entry));
        if (load32(load32(def) + kDefName2) == 0) return guest::answer(1);
    }
    store32(load32(def) + kDefStepCount, guest::read_word(*this, cursor, entry));
    if (guest::parse_failed(cursor)) return guest::answer(1);
    if (load32(load32(def) + kDefStepCount) == 0) return guest::answer(0);
    const GuestVa steps =
        bounds::parse_bound_holds(load32(cursor), load32(load32(def) + kDefStepCount), kMinStepBytes)
            ? guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {load32(load32(def) + kDefStepCount) * kStepBytes})
            : 0;
    if (steps == 0) {
        guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(def)});
        store32(sound + kEntryDef, 0);
        return guest::answer(1);
    }
    store32(load32(def) + kDefSteps, steps);
    for (int32_t i = 0; i < load_s32(load32(def) + kDefStepCount); ++i) {
        const GuestVa step = load32(load32(def) + kDefSteps) + i * kStepBytes;
        const StepItem* items = version >= 5 ? kStepItemsV5 : kStepItemsOld;
        for (uint32_t k = 0; k < std::size(kStepItemsOld); ++k) {
            const StepItem& f = items[k];
            if (f.item == Item::Word) {
                store32(step + f.offset, guest::read_word(*this, cursor, entry));
            } else if (f.item == Item::Scaled) {
                guest::read_scaled(*this, cursor, step + f.offset, entry);
            } else {
                store32(step + f.offset, guest::read_string(*this, cursor, entry));
                if (load32(step + f.offset) == 0) return guest::answer(1);
            }
        }
        if (guest::parse_failed(cursor)) return guest::answer(1);
    }
    guest::answer(0);
}

// SndSetReadIdMap(cursor, set, version): the id map; 1 when it cannot be made or read.
GUEST_FUNCTION(SndSetReadIdMap, 0x01E927) {
    frame_enter();
    const GuestVa entry = gva::SndSetReadIdMap;
    const GuestVa cursor = arg32(0), set = arg32(1);
    if (!guest::read_table_head(*this, cursor, set, kSetIdCount, kSetIds, kMinIdBytes, 4, entry))
        return guest::answer(1);
    for (uint32_t id = 0; id < load32(set + kSetIdCount); ++id)
        store32(load32(set + kSetIds) + id * 4, guest::read_word(*this, cursor, entry));
    guest::answer(guest::parse_failed(cursor) ? 1 : 0);
}

// SndSetReadNamedValues(cursor, set, version): the named values; 1 when they cannot be made or
// read.
GUEST_FUNCTION(SndSetReadNamedValues, 0x01E99D) {
    frame_enter();
    const GuestVa entry = gva::SndSetReadNamedValues;
    const GuestVa cursor = arg32(0), set = arg32(1);
    if (!guest::read_table_head(*this, cursor, set, kSetValueCount, kSetValues, kMinValueBytes, kValueBytes, entry))
        return guest::answer(1);
    for (uint32_t i = 0; i < load32(set + kSetValueCount); ++i) {
        const GuestVa value = load32(set + kSetValues) + i * kValueBytes;
        store32(value + kValueFirst, guest::read_word(*this, cursor, entry));
        store32(value + kValueSecond, guest::read_word(*this, cursor, entry));
        store32(value + kValueName, guest::read_string(*this, cursor, entry));
        if (load32(value + kValueName) == 0) return guest::answer(1);
    }
    guest::answer(0);
}
