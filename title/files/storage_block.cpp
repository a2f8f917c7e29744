// The storage manager's one-request block: the starters the save and load screens call, the wait
// for an idle worker, the result and its text, and the counts of filled directory slots. A
// request is started only while the worker is idle (code and state both 0); the worker ends it
// with a result.
//
// Save names are copied into the 20-byte name fields with at most 19 characters, and a group
// starter refuses a tag that would not fit the 16-byte slot tag.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/save_units.h"
#include "title/files/storage_names.h"
#include "title/files/table_calls.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TaskWait, 0x12BD95)

using namespace storage;

namespace guest {
namespace {
// Starts a request on header once the worker is idle. The mode and the unit are stored for any
// mode; mode 1 (write) also takes the header, key, save name, size and format, mode 2 (read) the
// header and key, with the save name when name_on_read; either then sets the slot, the data, the
// request code and result 0.
void start_request(Routine& rt, GuestVa header, uint32_t mode, GuestVa slot, GuestVa data, uint32_t write_code,
                   uint32_t read_code, bool name_on_read, GuestVa entry_va) {
    call_cdecl(rt, gva::WaitStorageIdle, entry_va);
    store32(kOpMode, mode);
    store8(kOpUnit, load8(header + kHdrUnit));
    if (mode != kModeWrite && mode != kModeRead) return;
    store32(kOpHeader, header);
    store32(kOpKey, load32(header + kHdrKey));
    if (mode == kModeWrite || name_on_read)
        copy_into_field(rt, kSaveNameBuffer, header + kHdrName, kNameField, entry_va);
    if (mode == kModeWrite) {
        store32(header + kHdrSize, kHeaderBytes);
        store32(header + kHdrFormat, kHeaderFormat);
    }
    if (mode == kModeWrite || name_on_read) call_cdecl(rt, gva::SetSaveDescName, entry_va, {kSaveNameBuffer});
    store32(kOpEntry, slot);
    store32(kOpData, data);
    store32(kOpCode, mode == kModeWrite ? write_code : read_code);
    store32(kOpResult, 0);
}

// A group starter: (header, data, index, mode) for slots first..first+last_index.
void group_starter(Routine& rt, GuestVa entry_va, uint32_t first, uint32_t last_index, uint32_t word1, uint32_t word2) {
    frame_enter();
    if (arg32(2) > last_index) return answer(0);
    const uint32_t slot = arg32(2) + first;
    if (arg32(3) == kModeWrite) {
        if (text_length_within(arg32(1), kTagBytes) >= kTagBytes) return answer(0);
        call_cdecl(rt, gva::CrtStrcpy, entry_va, {header_slot(arg32(0), slot) + kSlotTag, arg32(1)});
    }
    answer(call_cdecl(rt, gva::StartStorageEntryOp, entry_va, {arg32(0), arg32(1), slot, arg32(3), word1, word2}));
}

// The slots of a group whose tag is not empty.
void count_filled(uint32_t first, uint32_t count) {
    frame_enter();
    uint32_t n = 0;
    for (uint32_t s = first; s < first + count; ++s)
        if (load8(header_slot(arg32(0), s) + kSlotTag) != 0) ++n;
    answer(n);
}
}  // namespace
}  // namespace guest

// (header, mode) -> 1. Mode 1 starts writing the whole save (code 5), mode 2 reading it (code 6);
// another mode only stores the mode and the unit.
GUEST_FUNCTION(StartStorageOp, 0x0802B5) {
    frame_enter();
    start_request(*this, arg32(0), arg32(1), 0, 0, kCodeWrite, kCodeRead, true, gva::StartStorageOp);
    answer(1);
}

// (header, data, slot, mode, -, -) -> 1. Mode 1 starts writing one data block (code 8), mode 2
// reading it (code 9).
GUEST_FUNCTION(StartStorageEntryOp, 0x080412) {
    frame_enter();
    start_request(*this, arg32(0), arg32(3), header_slot(arg32(0), arg32(2)), arg32(1), kCodeWriteEntry, kCodeReadEntry,
                  false, gva::StartStorageEntryOp);
    answer(1);
}

GUEST_FUNCTION(StartStorageOp1, 0x0803C1) { guest::group_starter(*this, gva::StartStorageOp1, 0, 0, 1, 1); }
GUEST_FUNCTION(StartStorageOp2, 0x080519) { guest::group_starter(*this, gva::StartStorageOp2, 1, 0, 2, 1); }
GUEST_FUNCTION(StartStorageOp3, 0x08056D) { guest::group_starter(*this, gva::StartStorageOp3, 2, 0, 3, 1); }
GUEST_FUNCTION(StartStorageOp4, 0x0805C1) { guest::group_starter(*this, gva::StartStorageOp4, 3, 0, 4, 1); }
GUEST_FUNCTION(StartStorageOp5, 0x080615) { guest::group_starter(*this, gva::StartStorageOp5, 4, 11, 5, 4); }

// (unit) -> 1: asks the worker to wait for the unit (code 2), without waiting for it to be idle.
GUEST_FUNCTION(StartStorageUnitOp, 0x08028F) {
    frame_enter();
    store8(kOpUnit, static_cast<uint8_t>(arg32(0)));
    store32(kOpCode, kCodeUnit);
    store32(kOpResult, 0);
    answer(1);
}

GUEST_FUNCTION(IsStorageIdle, 0x08080A) {
    cpu.eax = load32(kOpCode) == 0 && load32(kOpState) == 0 ? 1 : 0;
    ret();
}

// () -> 1 once the worker is idle; a wait rescans the units first and asks for a rescan after.
GUEST_FUNCTION(WaitStorageIdle, 0x080837) {
    frame_enter();
    if (call_cdecl(*this, gva::IsStorageIdle, gva::WaitStorageIdle) == 1) return answer(1);
    call_cdecl(*this, gva::RescanStorageDevices, gva::WaitStorageIdle);
    while (call_cdecl(*this, gva::IsStorageIdle, gva::WaitStorageIdle) == 0) call_cdecl(*this, gva::TaskWait, gva::WaitStorageIdle, {1});
    call_cdecl(*this, gva::RequestStorageRescan, gva::WaitStorageIdle);
    answer(1);
}

GUEST_FUNCTION(GetStorageResult, 0x08087A) {
    cpu.eax = load32(kOpResult);
    ret();
}

// () -> the text of the current result, from the title's table of cases.
GUEST_FUNCTION(GetStorageResultText, 0x080884) {
    const uint32_t result = load32(kOpResult);
    if (result > 13) {
        cpu.eax = kFallbackText;
        ret();
        return;
    }
    switch (GuestVa entry = jump_table_entry(kResultTextTable, result)) {
        case 0x0808A0: cpu.eax = 0x2648DC; break;
        case 0x0808A7: cpu.eax = 0x2648E8; break;
        case 0x0808AE: cpu.eax = 0x2648F4; break;
        case 0x0808B5: cpu.eax = 0x264908; break;
        case 0x0808BC: cpu.eax = 0x264918; break;
        case 0x0808C3: cpu.eax = 0x26492C; break;
        case 0x0808CA: cpu.eax = 0x26493C; break;
        case 0x0808D1: cpu.eax = 0x264954; break;
        case 0x0808D8: cpu.eax = 0x26496C; break;
        case 0x0808DF: cpu.eax = 0x264984; break;
        case 0x0808E6: cpu.eax = 0x26499C; break;
        case 0x0808ED: cpu.eax = 0x2649B4; break;
        case 0x0808F4: cpu.eax = 0x2649C0; break;
        case 0x0808FB: cpu.eax = 0x2649CC; break;
        default: jump_indirect(entry); return;
    }
    ret();
}

GUEST_FUNCTION(CountFilledEntry0, 0x080669) { guest::count_filled(0, 1); }
GUEST_FUNCTION(CountFilledEntry1, 0x0806BA) { guest::count_filled(1, 1); }
GUEST_FUNCTION(CountFilledEntry2, 0x08070E) { guest::count_filled(2, 1); }
GUEST_FUNCTION(CountFilledEntry3, 0x080762) { guest::count_filled(3, 1); }
GUEST_FUNCTION(CountFilledEntries12, 0x0807B6) { guest::count_filled(4, 12); }
