// The storage worker: one cooperative task (key 21) that carries out the request in the block,
// one case a pass, with a frame's wait after each. Its state and code tables belong to the
// title's image and are read at run time; the unit cases wait for the request's unit and check
// its folder and space before the operation cases run.
#include <cstdint>

#include "host/core/translated.h"
#include "title/files/storage_names.h"
#include "title/files/table_calls.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(TaskExists, 0x12C035)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)
GUEST_EXTERN(TaskCreate, 0x12BBDA)

using namespace storage;

namespace guest {
namespace {
uint32_t op_unit() { return load8(kOpUnit); }
void end_request(uint32_t result) {
    store32(kOpState, 0);
    store32(kOpCode, 0);
    store32(kOpResult, result);
}
// The two readiness answers that make a unit unusable: not ready at all, or ready code 1.
bool unit_unusable(Routine& rt, GuestVa entry) {
    return call_cdecl(rt, gva::UnitReadyCode, entry, {op_unit()}) == 0 ||
           call_cdecl(rt, gva::UnitReadyCode, entry, {op_unit()}) == 1;
}
// Waits while the unit is not ready and the request's code is still `code`; false when the code
// changed meanwhile (the request ended with result 1).
bool wait_for_unit(Routine& rt, uint32_t code, GuestVa entry) {
    call_cdecl(rt, gva::ClearUnitChangeFlag, entry, {op_unit()});
    while (call_cdecl(rt, gva::IsUnitReady, entry, {op_unit()}) == 0 && load32(kOpCode) == code)
        call_cdecl(rt, gva::TaskWait, entry, {1});
    if (load32(kOpCode) != code) {
        end_request(1);
        return false;
    }
    return true;
}
void set_state(uint32_t state) {
    store32(kOpResult, 0);
    store32(kOpState, state);
}
void list_step(Routine& rt, GuestVa entry) {
    store32(kOpMode, kModeList);
    call_cdecl(rt, gva::StorageScreenStep, entry);
    store32(kOpCode, kCodeCheck);
    store32(kOpState, 1);
}
// Kills the worker, when it exists, and resets the block.
void stop_worker(Routine& rt, GuestVa entry) {
    if (call_cdecl(rt, gva::TaskExists, entry, {static_cast<uint32_t>(kWorkerKey)}) == 0) return;
    call_cdecl(rt, gva::TaskKillByKey, entry, {static_cast<uint32_t>(kWorkerKey)});
    end_request(0);
}
void clear_unit_lists() {
    for (uint32_t u = 0; u < saves::kUnitCount; ++u) {
        const GuestVa list = unit_list(u);
        for (uint32_t field : {kListPresent, kListCurrent, kListNameText, kListFreeBytes, kListListed, kListCount,
                               kListTable})
            store32(list + field, 0);
    }
}
}  // namespace
}  // namespace guest

// () -> 1: the worker (created when absent), the units' lists cleared, then, once the worker is
// idle, the start-up request to wait for the block's unit.
GUEST_FUNCTION(StartStorageManager, 0x08102A) {
    frame_enter();
    call_cdecl(*this, gva::StartStorageWorker, gva::StartStorageManager);
    clear_unit_lists();
    const uint32_t result = call_cdecl(*this, gva::WaitStorageIdle, gva::StartStorageManager);
    store32(kOpCode, kCodeStartUp);
    call_cdecl(*this, gva::RequestStorageRescan, gva::StartStorageManager);
    answer(result);
}

// Creates the worker task, with the block reset, unless it exists.
GUEST_FUNCTION(StartStorageWorker, 0x0810BB) {
    frame_enter();
    if (call_cdecl(*this, gva::TaskExists, gva::StartStorageWorker, {static_cast<uint32_t>(kWorkerKey)}) == 0) {
        end_request(0);
        call_cdecl(*this, gva::TaskCreate, gva::StartStorageWorker,
                  {kWorkerLabel, static_cast<uint32_t>(kWorkerKey), 1, gva::StorageWorker, 0});
    }
    frame_leave();
    ret();
}

// Kills the worker task, resetting the block, when it exists.
GUEST_FUNCTION(StopStorageWorker, 0x082391) {
    frame_enter();
    stop_worker(*this, gva::StopStorageWorker);
    frame_leave();
    ret();
}

// Stops the worker and frees every unit's save table.
GUEST_FUNCTION(StopStorageManager, 0x08233F) {
    frame_enter();
    call_cdecl(*this, gva::RescanStorageDevices, gva::StopStorageManager);
    stop_worker(*this, gva::StopStorageManager);
    for (uint32_t u = 0; u < saves::kUnitCount; ++u)
        if (load32(unit_list(u) + kListTable) != 0) call_cdecl(*this, gva::FreeUnitSaveTable, gva::StopStorageManager, {unit_list(u)});
    frame_leave();
    ret();
}

// The task's routine: one case a pass, chosen by the state (state 0: by the request code), then a
// frame's wait. It never returns.
GUEST_FUNCTION(StorageWorker, 0x08110A) {
    frame_enter();
    for (;;) {
        const uint32_t state = load32(kOpState);
        if (state <= 9) {
            switch (GuestVa entry = jump_table_entry(kStateTable, state)) {
                case 0x08113A: {
                    const uint32_t index = load32(kOpCode) - 1;
                    if (index > 9) break;
                    switch (GuestVa code_case = jump_table_entry(kCodeTable, index)) {
                        case 0x08115F: store32(kOpResult, 1); break;
                        case 0x08116E: set_state(1); break;
                        case 0x081187: set_state(2); break;
                        case 0x0811A0: set_state(3); break;
                        case 0x0811B9: set_state(4); break;
                        case 0x0811CF: set_state(5); break;
                        case 0x0811E5: set_state(6); break;
                        case 0x0811FB: set_state(7); break;
                        case 0x081211: set_state(8); break;
                        case 0x081227: set_state(9); break;
                        default: call_indirect(code_case, gva::StorageWorker); break;
                    }
                    break;
                }
                case 0x08123D: call_cdecl(*this, gva::StorageWriteHeaderCase, gva::StorageWorker); break;
                case 0x081244: call_cdecl(*this, gva::StorageListUnitCase, gva::StorageWorker); break;
                case 0x08124B: call_cdecl(*this, gva::StorageOpenHeaderCase, gva::StorageWorker); break;
                case 0x081252: call_cdecl(*this, gva::StorageReadHeaderCase, gva::StorageWorker); break;
                case 0x081259: call_cdecl(*this, gva::StorageWriteEntryCase, gva::StorageWorker); break;
                case 0x081260: call_cdecl(*this, gva::StorageReadEntryCase, gva::StorageWorker); break;
                case 0x081267: call_cdecl(*this, gva::StorageCheckUnitCase, gva::StorageWorker); break;
                case 0x08126E: list_step(*this, gva::StorageWorker); break;
                case 0x081275: call_cdecl(*this, gva::StorageWaitUnitCase, gva::StorageWorker); break;
                default: call_indirect(entry, gva::StorageWorker); break;
            }
        }
        call_cdecl(*this, gva::TaskWait, gva::StorageWorker, {1});
    }
}

// Case: waits until the request's unit is ready (while the code stays the start-up one); result
// 13 for a usable unit, 3 otherwise.
GUEST_FUNCTION(StorageWaitUnitCase, 0x0812DD) {
    frame_enter();
    if (wait_for_unit(*this, kCodeStartUp, gva::StorageWaitUnitCase))
        end_request(unit_unusable(*this, gva::StorageWaitUnitCase) ? 3 : 13);
    frame_leave();
    ret();
}

// Case: waits for the unit, then checks its folder and, for a new save, its free space; a good
// request goes on to state 5.
GUEST_FUNCTION(StorageCheckUnitCase, 0x0813BB) {
    frame_enter();
    if (wait_for_unit(*this, kCodeCheck, gva::StorageCheckUnitCase)) {
        if (unit_unusable(*this, gva::StorageCheckUnitCase)) {
            end_request(3);
        } else {
            const uint32_t exists =
                call_cdecl(*this, gva::SaveFolderExists, gva::StorageCheckUnitCase, {op_unit(), 0, load32(kOpKey)});
            if (load32(kOpMode) == kModeWrite) {
                const uint32_t need =
                    exists == 1 ? 0 : call_cdecl(*this, gva::GetSaveSizeKB, gva::StorageCheckUnitCase) * 1024;
                if (need > call_cdecl(*this, gva::GetUnitFreeBytes, gva::StorageCheckUnitCase, {op_unit()})) {
                    end_request(5);
                } else {
                    store32(kOpState, 5);
                    store32(kOpCode, 0);
                }
            } else if (exists == 1) {
                store32(kOpState, 5);
                store32(kOpCode, 0);
            } else {
                end_request(load32(kOpMode) == kModeList ? 13 : 4);
            }
        }
    }
    frame_leave();
    ret();
}

// Case: refreshes the lists as a screen step does, then hands the request to the unit check.
GUEST_FUNCTION(StorageListStepCase, 0x08160C) {
    frame_enter();
    list_step(*this, gva::StorageListStepCase);
    frame_leave();
    ret();
}
