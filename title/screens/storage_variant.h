#pragma once
// The words and values the storage dialogs share: their pause counter and time stamp, the text
// buffers of their boxes, the step values every dialog knows and the storage results they wait
// for.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"

namespace screens::variant {
inline constexpr GuestVa kFrameCounter = 0x389ABC, kTimeStamp = 0x3B2FF4, kSlotIndex = 0x3899B4, kDialogText = 0x3899B8,
                         kUnitText = 0x3B2EF0, kCopyFlag = 0x389AC8;
// Steps every dialog knows.
inline constexpr int32_t kStepStart = 0, kStepResultBox = 30, kStepClose = 40, kStepRetry = 50, kStepPause = 90,
                         kStepPauseCount = 91, kStepFailureBox = 99, kStepFailed = 100;
// The failure pause runs this many frames in its counting step.
inline constexpr int32_t kPauseFrames = 8;
// The success box of a write waits this long after the progress box.
inline constexpr uint32_t kWriteWaitMs = 1100;
// Storage results.
inline constexpr uint32_t kResultCreated = 10, kResultWritten = 11, kResultRead = 12, kResultPrepared = 13;
// Every box of the dialogs: count 0, no edit text, edit maximum 12, edit width 170.0.
inline constexpr uint32_t kEditMax = 12, kEditWidth = 0x432A0000;
inline constexpr uint32_t kBoxProgress = 0, kBoxQuestion = dialog::kYesNo, kBoxRetry = 0x12, kBoxFailure = 0x11,
                          kBoxSuccess = 0x101;
inline constexpr uint32_t kTextRetry = 558, kTextUnit = 554;

// The descriptor of profile 0, which every write dialog writes from.
inline constexpr GuestVa kDescriptor0 = profile::descriptor(0);
inline constexpr GuestVa kUnitByte = kDescriptor0 + storage::kHdrUnit, kKey = kDescriptor0 + storage::kHdrKey;
}  // namespace screens::variant

namespace guest {
// The storage dialog a screen started, driven for one frame as the screens drive it: closed once
// its step is 99 or more and its box accepted, else built; when its kind is 0 the pending words
// are cleared and the request dropped. -> false when no dialog was requested (the screen goes on
// with its own frame), true otherwise; `ended` tells the frame in which the request was dropped.
inline bool drive_screen_variant(Routine& rt, GuestVa self, bool* ended = nullptr) {
    using namespace screens::profile;
    if (ended) *ended = false;
    if (load32(kVariantRequest) == 0) return false;
    if (load32(kVariantKind) == 0) {
        call_cdecl(rt, gva::ScreenClearPending, self);
        store32(kVariantRequest, 0);
        if (ended) *ended = true;
    } else if (static_cast<int32_t>(load32(kVariantStep)) >= screens::variant::kStepFailureBox &&
               load32(screens::dialog::kState) == screens::dialog::kAccepted) {
        call_cdecl(rt, gva::ScreenClearPending, self);
        store32(kVariantState, 0);
        store32(kVariantKind, 0);
    } else {
        call_cdecl(rt, gva::BuildScreenVariant, self);
    }
    return true;
}
}  // namespace guest
