// The four bank slots: an ANI3 file read whole, parsed into the first free slot and linked to
// the registered animation records; unloading unlinks it and releases its blocks. With them the
// refresh-rate scale of per-frame amounts.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_bank_bound.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/animation/anim_table.h"
#include "title/console/crt/crt_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)
GUEST_EXTERN(TitleFileOpen, 0x075167)
GUEST_EXTERN(TitleFileClose, 0x075272)
GUEST_EXTERN(TitleFileRead, 0x0752C0)
GUEST_EXTERN(TitleFileSeek, 0x07542E)
GUEST_EXTERN(TitleFileTell, 0x075513)
GUEST_EXTERN(GetVideoRefreshRate, 0x136C50)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace guest {
namespace {
constexpr uint32_t kBlockKind = 4;
constexpr uint32_t kSeekStart = 0, kSeekEnd = 2;
constexpr uint32_t kLink = 0, kUnlink = 1;
constexpr uint32_t kRefreshRate60 = 60;

GuestVa slot_at(uint32_t s) { return kSlots + kSlotBytes * s; }

// The unit at a rate of 60, else over / under, pushed.
void push_rate_scale(Routine& rt, uint32_t rate, GuestVa over, GuestVa under) {
    if (rate == kRefreshRate60) {
        rt.fld_f32(kUnit);
    } else {
        rt.fld_f32(over);
        rt.fdiv(K(under));
    }
}

// A bank's blocks released: its name list, its track block (when it has animations), its entry
// table and the bank record; a table that is 0 is skipped.
void release_bank(Routine& rt, GuestVa bank, GuestVa entry) {
    auto free_block = [&](GuestVa block) {
        if (block != 0) call_cdecl(rt, gva::TitleFree, entry, {block});
    };
    free_block(load32(bank + kBankNames));
    if (load_s32(bank + kBankCount) > 0) free_block(load32(load32(bank + kBankEntries) + kEntryTracks));
    free_block(load32(bank + kBankEntries));
    call_cdecl(rt, gva::TitleFree, entry, {bank});
}
}  // namespace
}  // namespace guest

// RateScale(): the unit at 60 Hz, else the ratio of the two rate terms, on the x87 stack.
GUEST_FUNCTION(RateScale, 0x011000) {
    frame_enter();
    guest::push_rate_scale(*this, call_cdecl(*this, gva::GetVideoRefreshRate, gva::RateScale), kRateNumerator,
                           kRateDenominator);
    leave();
}

// RateScaleInverse(): the unit at 60 Hz, else the reciprocal ratio.
GUEST_FUNCTION(RateScaleInverse, 0x011023) {
    frame_enter();
    guest::push_rate_scale(*this, call_cdecl(*this, gva::GetVideoRefreshRate, gva::RateScaleInverse), kRateDenominator,
                           kRateNumerator);
    leave();
}

// AnimFindBank(name): the first loaded slot whose file name equals name exactly, or -1.
GUEST_FUNCTION(AnimFindBank, 0x011223) {
    frame_enter();
    for (uint32_t s = 0; s < kSlotTotal; ++s) {
        const GuestVa slot = guest::slot_at(s);
        if (load32(slot + kSlotBank) == 0) continue;
        if (call_cdecl(*this, gva::CrtStrcmp, gva::AnimFindBank, {arg32(0), load32(slot + kSlotName)}) == 0)
            return leave_with(s);
    }
    leave_with(0xFFFFFFFFu);
}

// AnimFindFreeBank(): the first free slot, or -1.
GUEST_FUNCTION(AnimFindFreeBank, 0x011452) {
    frame_enter();
    for (uint32_t s = 0; s < kSlotTotal; ++s)
        if (load32(guest::slot_at(s) + kSlotBank) == 0) return leave_with(s);
    leave_with(0xFFFFFFFFu);
}

// AnimBankLoad(name): the file read whole and parsed into the first free slot, whose records
// are then linked; 1. 0 when the file does not open or cannot be read whole, when the heap
// refuses a block, or when every slot holds a bank: nothing is kept then.
GUEST_FUNCTION(AnimBankLoad, 0x01148B) {
    constexpr GuestVa self = gva::AnimBankLoad;
    frame_enter();
    const GuestVa f = call_cdecl(*this, gva::TitleFileOpen, self, {arg32(0), kBankOpenMode});
    if (f == 0) return leave_with(0);
    call_cdecl(*this, gva::TitleFileSeek, self, {f, 0, guest::kSeekEnd});
    const uint32_t size = call_cdecl(*this, gva::TitleFileTell, self, {f});
    const GuestVa buffer = static_cast<int32_t>(size) < 0
                               ? 0
                               : call_cdecl(*this, gva::TitleAlloc, self, {0, size, guest::kBlockKind, 0, 0, 0});
    if (buffer == 0) {
        call_cdecl(*this, gva::TitleFileClose, self, {f});
        return leave_with(0);
    }
    call_cdecl(*this, gva::TitleFileSeek, self, {f, 0, guest::kSeekStart});
    const uint32_t read = call_cdecl(*this, gva::TitleFileRead, self, {buffer, 1, size, f});
    call_cdecl(*this, gva::TitleFileClose, self, {f});
    if (read != size) {
        call_cdecl(*this, gva::TitleFree, self, {buffer});
        return leave_with(0);
    }
    blob_bound_open(buffer, size);
    const GuestVa bank = call_cdecl(*this, gva::AnimBankParse, self, {buffer});
    blob_bound_close();
    call_cdecl(*this, gva::TitleFree, self, {buffer});
    if (bank == 0) return leave_with(0);
    const uint32_t s = call_cdecl(*this, gva::AnimFindFreeBank, self);
    if (static_cast<int32_t>(s) < 0) {
        release_bank(*this, bank, self);
        return leave_with(0);
    }
    const GuestVa slot = guest::slot_at(s);
    store32(slot + kSlotBank, bank);
    const uint32_t length = call_cdecl(*this, gva::CrtStrlen, self, {arg32(0)});
    store32(slot + kSlotName, call_cdecl(*this, gva::TitleAlloc, self, {0, length + 1, guest::kBlockKind, 0, 0, 0}));
    if (load32(slot + kSlotName) == 0) {
        store32(slot + kSlotBank, 0);
        release_bank(*this, bank, self);
        return leave_with(0);
    }
    call_cdecl(*this, gva::CrtStrcpy, self, {load32(slot + kSlotName), arg32(0)});
    call_cdecl(*this, gva::AnimBankLink, self, {s, guest::kLink});
    call_cdecl(*this, gva::AnimBankCheckNames, self, {s, 0});
    leave_with(1);
}

// AnimBankUnloadByName(name): the bank loaded from that file (exact name) unloaded; 0 when none.
GUEST_FUNCTION(AnimBankUnloadByName, 0x01283A) {
    frame_enter();
    const uint32_t s = call_cdecl(*this, gva::AnimFindBank, gva::AnimBankUnloadByName, {arg32(0)});
    leave_with(call_cdecl(*this, gva::AnimBankUnload, gva::AnimBankUnloadByName, {s}));
}

// AnimBankUnload(slot): the slot's bank unlinked and released, the slot freed; 1. 0 for a slot
// outside 0..3. The slot must hold a bank.
GUEST_FUNCTION(AnimBankUnload, 0x01285D) {
    constexpr GuestVa self = gva::AnimBankUnload;
    frame_enter();
    if (arg32(0) >= kSlotTotal) return leave_with(0);
    call_cdecl(*this, gva::AnimBankLink, self, {arg32(0), guest::kUnlink});
    const GuestVa slot = guest::slot_at(arg32(0));
    release_bank(*this, load32(slot + kSlotBank), self);
    store32(slot + kSlotBank, 0);
    call_cdecl(*this, gva::TitleFree, self, {load32(slot + kSlotName)});
    store32(slot + kSlotName, 0);
    leave_with(1);
}

// AnimBankUnloadAll(): every loaded slot unloaded, in slot order.
GUEST_FUNCTION(AnimBankUnloadAll, 0x012905) {
    frame_enter();
    for (uint32_t s = 0; s < kSlotTotal; ++s)
        if (load32(guest::slot_at(s) + kSlotBank) != 0) call_cdecl(*this, gva::AnimBankUnload, gva::AnimBankUnloadAll, {s});
    leave();
}

// AnimBankShutdown(): every bank unloaded, the name pool released and the table emptied.
GUEST_FUNCTION(AnimBankShutdown, 0x012942) {
    constexpr GuestVa self = gva::AnimBankShutdown;
    frame_enter();
    call_cdecl(*this, gva::AnimBankUnloadAll, self);
    call_cdecl(*this, gva::TitleFree, self, {load32(kHeader + kHeaderPoolBase)});
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(kHeader + kHeaderCount); ++i)
        guest::anim_table::empty_record(i);
    guest::anim_table::empty_header();
    leave();
}

// AnimBankLink(slot, mode): every registered record named by an animation of the slot's bank
// pointed at it (mode 0) or at nothing (mode 1), in entry order, so a name the bank holds twice
// ends at the later animation; another mode changes nothing.
GUEST_FUNCTION(AnimBankLink, 0x0129CC) {
    frame_enter();
    const GuestVa bank = load32(guest::slot_at(arg32(0)) + kSlotBank);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(bank + kBankCount); ++i) {
        const GuestVa name = load32(load32(bank + kBankEntries) + kEntryBytes * i + kEntryName);
        const uint32_t r = call_cdecl(*this, gva::AnimFindName, gva::AnimBankLink, {name});
        if (static_cast<int32_t>(r) < 0) continue;
        const GuestVa record = kRecords + kRecordBytes * r;
        if (arg32(1) == guest::kLink) {
            store16(record + kRecordSlot, static_cast<uint16_t>(arg32(0)));
            store16(record + kRecordIndex, static_cast<uint16_t>(i));
        } else if (arg32(1) == guest::kUnlink) {
            store16(record + kRecordSlot, 0xFFFF);
            store16(record + kRecordIndex, 0xFFFF);
        }
    }
    leave();
}

// AnimBankCheckNames(slot, value): every animation name of the slot's bank looked up; nothing
// changes and value is not used.
GUEST_FUNCTION(AnimBankCheckNames, 0x012A75) {
    frame_enter();
    const GuestVa bank = load32(guest::slot_at(arg32(0)) + kSlotBank);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(bank + kBankCount); ++i) {
        const GuestVa name = load32(load32(bank + kBankEntries) + kEntryBytes * i + kEntryName);
        call_cdecl(*this, gva::AnimFindName, gva::AnimBankCheckNames, {name});
    }
    leave();
}
