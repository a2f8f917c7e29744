// Animation script sets: a set file read whole into one of four slots shared by reference
// count, its animation names registered in the animation table, its parts numbered, and the
// lookups of its animations and parts. A file whose tables do not lie inside it, or overlap
// where the loader writes, is refused.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/console/crt/crt_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)
GUEST_EXTERN(TitleFileOpen, 0x075167)
GUEST_EXTERN(TitleFileClose, 0x075272)
GUEST_EXTERN(TitleFileRead, 0x0752C0)
GUEST_EXTERN(TitleFileSeek, 0x07542E)
GUEST_EXTERN(TitleFileTell, 0x075513)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace guest {
namespace {
constexpr uint32_t kSeekStart = 0, kSeekEnd = 2;
constexpr uint32_t kNoPartner = 0xFFFF;

GuestVa set_at(uint32_t k) { return kSets + kSetBytes * k; }
// Word 0 or 1 of entry i of an 8-byte entry table (any alignment).
uint32_t entry_word(GuestVa entries, uint32_t i, uint32_t word) { return load32(entries + kSetEntryBytes * i + 4 * word); }
GuestVa part_pool(GuestVa set) { return load32(set + kSetParts) + kSetEntryBytes * load32(set + kSetPartCount); }

// Whether the set file of size bytes at data holds its tables: the script start table, the code
// and the two name tables with every name (and part record) ending inside the file, every mirror
// partner naming a part of the table. Offsets and counts are the file's words. The loader writes
// the second word of every entry of both tables, so the two tables may overlap neither the
// header nor each other, and no name or part record may lie in either: a write would change what
// was checked.
bool set_file_fits(GuestVa data, uint32_t size) {
    if (size < kFileHeaderBytes) return false;
    auto word = [&](uint32_t at) { return load32(data + at); };
    auto inside = [&](uint64_t at, uint64_t n) { return at <= size && n <= size - at; };
    // The end (one past its terminator) of a text at `at` that ends inside the file, else 0.
    auto text_end = [&](uint64_t at) -> uint64_t {
        for (; at < size; ++at)
            if (load8(data + static_cast<uint32_t>(at)) == 0) return at + 1;
        return 0;
    };
    if (!inside(word(kFileStarts), 4 * uint64_t{word(kFileScriptCount)}) || word(kFileCode) > size) return false;
    struct Range {
        uint64_t from, to;
    };
    Range tables[2];
    const uint32_t table_words[2] = {kFileAnims, kFileParts};
    for (unsigned t = 0; t < 2; ++t) {
        const uint64_t table = word(table_words[t]);
        if (!inside(table, 4)) return false;
        const uint32_t count = word(static_cast<uint32_t>(table));
        if (!inside(table + 4, kSetEntryBytes * uint64_t{count})) return false;
        tables[t] = {table, table + 4 + kSetEntryBytes * uint64_t{count}};
    }
    auto apart = [](const Range& a, const Range& b) { return a.to <= b.from || b.to <= a.from; };
    const Range header{0, kFileHeaderBytes};
    if (!apart(tables[0], tables[1]) || !apart(tables[0], header) || !apart(tables[1], header)) return false;
    for (unsigned t = 0; t < 2; ++t) {
        const uint64_t table = tables[t].from;
        const uint32_t count = word(static_cast<uint32_t>(table));
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = tables[t].to + word(static_cast<uint32_t>(table + 4 + kSetEntryBytes * i));
            const bool parts = table_words[t] == kFileParts;
            if (parts && !inside(at, 2)) return false;
            const uint64_t end = text_end(parts ? at + 2 : at);
            if (end == 0 || !apart({at, end}, tables[0]) || !apart({at, end}, tables[1])) return false;
            if (!parts) continue;
            const uint32_t partner = load16(data + static_cast<uint32_t>(at));
            if (partner != kNoPartner && partner >= count) return false;
        }
    }
    return true;
}
}  // namespace
}  // namespace guest

// AnimSystemReset(): every set slot's data, size, start table and code words cleared (the rest
// of each slot kept), and the custom opcodes 160 to 254 cleared.
GUEST_FUNCTION(AnimSystemReset, 0x012B78) {
    frame_enter();
    for (uint32_t k = 0; k < kSetTotal; ++k) {
        const GuestVa set = guest::set_at(k);
        store32(set + kSetData, 0);
        store32(set + kSetSize, 0);
        store32(set + kSetStarts, 0);
        store32(set + kSetCode, 0);
    }
    for (uint32_t op = kFirstCustomOpcode; op <= kLastClearedOpcode; ++op) store32(kOpcodeTable + 4 * op, 0);
    leave();
}

// AnimSetAcquire(name): the slot of that name with one reference more, else the first free slot
// loaded from the file; 0 when all four hold sets or the load fails.
GUEST_FUNCTION(AnimSetAcquire, 0x013051) {
    constexpr GuestVa self = gva::AnimSetAcquire;
    frame_enter();
    for (uint32_t k = 0; k < kSetTotal; ++k) {
        const GuestVa set = guest::set_at(k);
        if (call_cdecl(*this, gva::CrtStrncmp, self, {set + kSetName, arg32(0), kSetNameBytes}) == 0) {
            store16(set + kSetRefs, static_cast<uint16_t>(load16(set + kSetRefs) + 1));
            return leave_with(set);
        }
    }
    for (uint32_t k = 0; k < kSetTotal; ++k) {
        const GuestVa set = guest::set_at(k);
        if (load32(set + kSetData) == 0) return leave_with(call_cdecl(*this, gva::AnimSetLoad, self, {arg32(0), set}));
    }
    leave_with(0);
}

// AnimSetLoad(name, set): the file read whole into a new block of the slot, its tables pointed
// into it, its animations registered and its parts numbered; the name kept and one reference.
// 0, with the slot as it was and nothing kept, when the file does not open, its block cannot be
// had or read whole, or its tables do not lie inside it.
GUEST_FUNCTION(AnimSetLoad, 0x013133) {
    constexpr GuestVa self = gva::AnimSetLoad;
    frame_enter();
    const GuestVa set = arg32(1);
    const GuestVa f = call_cdecl(*this, gva::TitleFileOpen, self, {arg32(0), kSetOpenMode});
    if (f == 0) return leave_with(0);
    call_cdecl(*this, gva::TitleFileSeek, self, {f, 0, guest::kSeekEnd});
    const uint32_t size = call_cdecl(*this, gva::TitleFileTell, self, {f});
    call_cdecl(*this, gva::TitleFileSeek, self, {f, 0, guest::kSeekStart});
    const GuestVa data =
        static_cast<int32_t>(size) < 0
            ? 0
            : call_cdecl(*this, gva::TitleAlloc, self, {0, size, kSetAllocKind, kSetAllocTag, kSetAllocFile, kSetAllocLine});
    const bool read = data != 0 && call_cdecl(*this, gva::TitleFileRead, self, {data, size, 1, f}) == 1;
    if (!read || !guest::set_file_fits(data, size)) {
        if (data != 0) call_cdecl(*this, gva::TitleFree, self, {data});
        call_cdecl(*this, gva::TitleFileClose, self, {f});
        return leave_with(0);
    }
    store32(set + kSetSize, size);
    store32(set + kSetData, data);
    store32(set + kSetStarts, data + load32(data + kFileStarts));
    store32(set + kSetScriptCount, load32(data + kFileScriptCount));
    store32(set + kSetCode, data + load32(data + kFileCode));
    call_cdecl(*this, gva::AnimSetRegisterAnims, self, {set});
    call_cdecl(*this, gva::AnimSetInitParts, self, {set});
    call_cdecl(*this, gva::TitleFileClose, self, {f});
    call_cdecl(*this, gva::CrtStrncpy, self, {set + kSetName, arg32(0), kSetNameBytes});
    store16(set + kSetRefs, 1);
    leave_with(set);
}

// AnimSetRegisterAnims(set): the names of the set's animation table registered, the pool grown
// once by the bytes of those not known yet; every entry's second word becomes its record index.
GUEST_FUNCTION(AnimSetRegisterAnims, 0x013283) {
    constexpr GuestVa self = gva::AnimSetRegisterAnims;
    frame_enter();
    const GuestVa set = arg32(0);
    const GuestVa table = load32(set + kSetData) + load32(load32(set + kSetData) + kFileAnims);
    store32(set + kSetAnimCount, load32(table));
    store32(set + kSetAnims, table + 4);
    const GuestVa pool = table + 4 + kSetEntryBytes * load32(set + kSetAnimCount);
    uint32_t total = 0;
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(set + kSetAnimCount); ++i) {
        const GuestVa name = pool + guest::entry_word(load32(set + kSetAnims), i, 0);
        if (static_cast<int32_t>(call_cdecl(*this, gva::AnimFindName, self, {name})) == -1)
            total += call_cdecl(*this, gva::CrtStrlen, self, {name}) + 1;
    }
    if (static_cast<int32_t>(total) > 0) call_cdecl(*this, gva::AnimNamePoolReserve, self, {total});
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(set + kSetAnimCount); ++i) {
        const GuestVa entry = load32(set + kSetAnims) + kSetEntryBytes * i;
        store32(entry + 4, call_cdecl(*this, gva::AnimRegisterName, self, {pool + load32(entry)}));
    }
    leave();
}

// AnimSetInitParts(set): the part count and entries taken from the file; every entry's second
// word becomes its own index.
GUEST_FUNCTION(AnimSetInitParts, 0x013401) {
    frame_enter();
    const GuestVa set = arg32(0);
    const GuestVa table = load32(set + kSetData) + load32(load32(set + kSetData) + kFileParts);
    store32(set + kSetPartCount, load32(table));
    store32(set + kSetParts, table + 4);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(set + kSetPartCount); ++i)
        store32(load32(set + kSetParts) + kSetEntryBytes * i + 4, i);
    leave();
}

// AnimSetRelease(set): one reference less; the last frees the file's block and clears the slot.
GUEST_FUNCTION(AnimSetRelease, 0x0135A8) {
    constexpr GuestVa self = gva::AnimSetRelease;
    frame_enter();
    const GuestVa set = arg32(0);
    store16(set + kSetRefs, static_cast<uint16_t>(load16(set + kSetRefs) - 1));
    if (load16(set + kSetRefs) == 0) {
        call_cdecl(*this, gva::TitleFree, self, {load32(set + kSetData)});
        store32(set + kSetData, 0);
        call_cdecl(*this, gva::CrtMemset, self, {set, 0, kSetBytes});
    }
    leave();
}

// AnimSetGetAnimId(set, index) and AnimSetAnimAt(set, i16 index): the record index of the set's
// animation at index.
GUEST_FUNCTION(AnimSetGetAnimId, 0x012E61) {
    frame_enter();
    leave_with(guest::entry_word(load32(arg32(0) + kSetAnims), arg32(1), 1));
}
GUEST_FUNCTION(AnimSetAnimAt, 0x013894) {
    frame_enter();
    leave_with(guest::entry_word(load32(arg32(0) + kSetAnims), static_cast<uint32_t>(load_s16(arg_addr(1))), 1));
}

// AnimSetFindPart(set, name, i16 partner flag): the index of the part of that name, or with the
// flag its mirror partner's (sign-extended); -1 when no part has the name.
GUEST_FUNCTION(AnimSetFindPart, 0x012D59) {
    constexpr GuestVa self = gva::AnimSetFindPart;
    frame_enter();
    const GuestVa set = arg32(0);
    const GuestVa data = load32(set + kSetData);
    const GuestVa table = data + load32(data + kFileParts);
    const GuestVa pool = table + 4 + kSetEntryBytes * load32(table);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(set + kSetPartCount); ++i) {
        const GuestVa part_name = pool + guest::entry_word(load32(set + kSetParts), i, 0) + 2;
        if (call_cdecl(*this, gva::CrtStrcmp, self, {part_name, arg32(1)}) != 0) continue;
        if (load16(arg_addr(2)) == 0) return leave_with(i);
        const uint32_t partner = call_cdecl(*this, gva::AnimSetGetPartPartner, self, {set, i});
        return leave_with(static_cast<uint32_t>(static_cast<int16_t>(partner)));
    }
    leave_with(0xFFFFFFFFu);
}

// AnimSetGetPartName(set, part): the part's name (two bytes into its record).
GUEST_FUNCTION(AnimSetGetPartName, 0x016691) {
    frame_enter();
    const GuestVa set = arg32(0);
    leave_with(guest::part_pool(set) + guest::entry_word(load32(set + kSetParts), arg32(1), 0) + 2);
}

// AnimSetGetPartPartner(set, part): the part's mirror partner (0xFFFF: none) in the low 16 bits.
GUEST_FUNCTION(AnimSetGetPartPartner, 0x01670E) {
    frame_enter();
    const GuestVa set = arg32(0);
    leave_with(load16(guest::part_pool(set) + guest::entry_word(load32(set + kSetParts), arg32(1), 0)));
}
