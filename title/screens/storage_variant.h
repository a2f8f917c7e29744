#pragma once
// The words and values the storage dialogs share: their pause counter and time stamp, the text
// buffers of their boxes, the step values every dialog knows and the storage results they wait
// for.
#include <cstdint>

#include "host/core/translated.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"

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
