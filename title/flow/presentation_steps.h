#pragma once
// Steps that the match presentation tasks share: frame waits, the end of a goal-celebration
// camera task, a task run to its end, and the test whether a routine called by a task let a
// frame pass. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"

namespace guest {
namespace presentation {
// Task keys.
inline constexpr uint32_t kCelebrationCameraKey = 16, kReplayKey = 50;
// The task list's word naming the record being stepped, and the fiber node's wait count.
inline constexpr GuestVa kSteppedTask = 0x3B31D4;
inline constexpr uint32_t kRecordNode = 8, kNodeWaitCount = 8;
// A wait count no TaskWait stores.
inline constexpr uint32_t kNoWaitMark = 0x80000000u;
// The screens' button-prompt and overlay words.
inline constexpr GuestVa kButtonPrompt = 0x34B5DC, kOverlayWord = 0x34E10C;

inline uint32_t refresh_rate() { return load32(flow_block::kRefreshRate); }

inline void task_wait(Routine& rt, uint32_t frames, GuestVa self) { call_cdecl(rt, gva::TaskWait, self, {frames}); }

inline bool task_exists(Routine& rt, uint32_t key, GuestVa self) {
    return call_cdecl(rt, gva::TaskExists, self, {key}) != 0;
}

// Lets a running goal-celebration camera task end, a frame at a time, then kills any left. Of
// the title's 1,000 passes only the first can wait: the others find no task.
inline void end_celebration_camera(Routine& rt, GuestVa self) {
    for (int pass = 0; pass < 1000; ++pass)
        while (task_exists(rt, kCelebrationCameraKey, self)) task_wait(rt, 1, self);
    call_cdecl(rt, gva::TaskKillByKey, self, {kCelebrationCameraKey});
}

// Starts a task and waits a frame at a time while its key exists.
inline void run_task(Routine& rt, GuestVa name, uint32_t key, GuestVa entry, GuestVa self) {
    call_cdecl(rt, gva::TaskCreate, self, {name, key, 0, entry, 0});
    while (task_exists(rt, key, self)) task_wait(rt, 1, self);
}

// The wait count of the running task's fiber node, where every TaskWait stores its count: marked
// before a routine that waits inside the task, still marked after it when no frame passed.
inline GuestVa own_wait_count() { return load32(load32(kSteppedTask) + kRecordNode) + kNodeWaitCount; }
inline void mark_no_wait() {
    if (load32(kSteppedTask) != 0) store32(own_wait_count(), kNoWaitMark);
}
inline bool no_frame_passed() { return load32(kSteppedTask) != 0 && load32(own_wait_count()) == kNoWaitMark; }

// Camera records: -1 when none is held.
inline constexpr uint32_t kNoRecord = 0xFFFFFFFF, kRecordCamera = 2;

// TakeCameraRecord into the record word; a record taken becomes the active camera.
inline void take_active_record(Routine& rt, GuestVa record, GuestVa self) {
    call_cdecl(rt, gva::TakeCameraRecord, self, {record});
    if (load32(record) != kNoRecord) {
        call_cdecl(rt, gva::SetCameraMode, self, {kRecordCamera});
        call_cdecl(rt, gva::SetActiveCameraRecord, self, {load32(record)});
    }
}
}  // namespace presentation
}  // namespace guest
