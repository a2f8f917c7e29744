// The save and load screens' per-pass step: keeps the nine units' save lists in step with the
// units and, while the worker is idle, asks it for what a list still lacks (a unit's listing, or
// the header of one listed save). It answers 1 when every unit ended the step settled.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/save_units.h"
#include "title/files/storage_names.h"
#include "title/files/table_calls.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)

using namespace storage;

namespace guest {
namespace {
constexpr GuestVa kAllocTag = 0x264A18, kAllocFile = 0x2649EC;
constexpr uint32_t kAllocKind = 4, kAllocLine = 1553;
constexpr uint32_t kListFailed = 7;

// The refresh of a unit's list: taken up when the unit passes its checks and was not present,
// dropped when it fails them.
void refresh(Routine& rt, uint32_t u, GuestVa list) {
    const GuestVa entry = gva::StorageScreenStep;
    if (call_cdecl(rt, gva::IsValidUnitIndex, entry, {u}) != 0 && call_cdecl(rt, gva::UnitReadyCode, entry, {u}) != 0 &&
        call_cdecl(rt, gva::UnitReadyCode, entry, {u}) != 1) {
        if (load32(list + kListPresent) == 1) return;
        store32(list + kListPresent, 1);
        store32(list + kListNameText, call_cdecl(rt, gva::GetUnitNameText, entry, {u}));
        store32(list + kListFreeBytes, call_cdecl(rt, gva::GetUnitFreeBytes, entry, {u}));
        store32(list + kListListed, 1);
        if (load32(list + kListTable) != 0) call_cdecl(rt, gva::FreeUnitSaveTable, entry, {list});
        store32(list + kListCount, 0xFFFFFFFFu);
        store32(list + kListResult, 0);
    } else {
        if (load32(list + kListTable) != 0) call_cdecl(rt, gva::FreeUnitSaveTable, entry, {list});
        store32(list + kListPresent, 0);
        store32(list + kListCount, 0);
    }
}

// Gives listed saves without a header a block and asks for one header read; false while
// anything is missing.
bool headers_done(Routine& rt, uint32_t u, GuestVa list) {
    const GuestVa entry_va = gva::StorageScreenStep;
    bool keep = true;
    for (int32_t i = 0; i < static_cast<int32_t>(load32(list + kListCount)); ++i) {
        const GuestVa e = load32(list + kListTable) + saves::kListEntryBytes * static_cast<uint32_t>(i);
        const GuestVa h = load32(e + saves::kEntryHeader);
        if (h == 0) {
            keep = false;
            if (load32(kOpCode) != 0) continue;
            const GuestVa block = call_cdecl(rt, gva::TitleAlloc, entry_va, {0, kHeaderBytes, kAllocKind, kAllocTag, kAllocFile, kAllocLine});
            if (block == 0) continue;
            call_cdecl(rt, gva::CrtMemset, entry_va, {block, 0, kHeaderBytes});
            store32(e + saves::kEntryHeader, block);
            store8(kOpUnit, static_cast<uint8_t>(u));
            store32(kOpHeader, block);
            store32(block + kHdrLoadState, 0);
            copy_into_field(rt, kSaveNameBuffer, e + saves::kEntryName, kNameField, entry_va);
            call_cdecl(rt, gva::SetSaveDescName, entry_va, {kSaveNameBuffer});
            store32(kOpKey, 0xFFFFFFFFu);
            store32(kOpCode, kCodeHeader);
        } else if (load32(h + kHdrLoadState) == 0) {
            keep = false;
        }
    }
    return keep;
}

// One unit of the step; whether it ended settled.
bool step_unit(Routine& rt, uint32_t u) {
    const GuestVa entry = gva::StorageScreenStep;
    const GuestVa list = unit_list(u);
    if (call_cdecl(rt, gva::IsUnitReady, entry, {u}) == 0) return false;
    bool keep = true;
    const uint32_t changed = call_cdecl(rt, gva::TakeUnitChangeFlag, entry, {u});
    if (changed != 0 || load32(list + kListCurrent) == 0) {
        refresh(rt, u, list);
        keep = false;
        store32(list + kListCurrent, 1);
    }
    if (load32(list + kListPresent) == 0 || load32(list + kListListed) == 0) return keep;
    if (load32(list + kListResult) == kListFailed) return false;
    if (static_cast<int32_t>(load32(list + kListCount)) == -1) {
        if (load32(kOpCode) == 0) {
            store8(kOpUnit, static_cast<uint8_t>(u));
            store32(kOpCode, kCodeList);
        }
        return false;
    }
    if (load32(list + kListTable) == 0) return keep && load32(list + kListCount) == 0;
    return headers_done(rt, u, list) && keep;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(StorageScreenStep, 0x080C48) {
    push32(cpu.esi);
    uint32_t answer = 1;
    call_cdecl(*this, gva::CrtRand, gva::StorageScreenStep);
    for (uint32_t u = 0; u < saves::kUnitCount; ++u) {
        const uint32_t keep = step_unit(*this, u) ? 1 : 0;
        store32(unit_list(u) + kListSettled, keep);
        answer = answer != 0 && keep != 0 ? 1 : 0;
    }
    cpu.esi = pop32();
    cpu.eax = answer;
    ret();
}
