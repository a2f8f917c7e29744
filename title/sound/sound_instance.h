#pragma once
// The sound instance record and the voice-layer routines templates and clones are built on.
#include <cstdint>

#include "host/core/translated.h"

// Voice layer: master buffers of waves and the voices duplicated from them.
GUEST_EXTERN(SndVoiceCreate, 0x0249B8)            // (bank, wave name, flags): a wave's master buffer
GUEST_EXTERN(SndVoiceDuplicate, 0x024A1B)         // (bank, source voice): a voice of its own
GUEST_EXTERN(SndVoiceReleaseDuplicate, 0x024A62)  // (bank, voice)
GUEST_EXTERN(SndVoiceDestroy, 0x024B9A)           // (bank, master buffer)

// Templates, clones and their deletion (this folder).
GUEST_EXTERN(SndTemplateClearKeep, 0x022C1B)
GUEST_EXTERN(SndInstanceDelete, 0x022C81)
GUEST_EXTERN(SndInstanceClone, 0x022DB5)
GUEST_EXTERN(SndInstanceFree, 0x02385C)

namespace snd {
// SoundInstance (376 bytes).
inline constexpr uint32_t kInstDef = 0, kInstStep = 4, kInstDue = 8, kInstSlot = 12, kInstPriority = 16,
                          kInstLevelA = 20, kInstPanA = 24, kInstRatioA = 28, kInstLevelB = 32, kInstPanB = 36,
                          kInstRatioB = 40, kInstVoices = 236, kInstSet = 292, kInstRamps = 344, kInstBank = 348,
                          kInstPrev = 352, kInstNext = 356, kInstPaused = 360, kInstFlags = 364, kInstUses = 368,
                          kInstIndex = 372;
inline constexpr uint32_t kInstBytes = 376;
// Instance flags: delete on stop, usage-counted on-demand template, made without starting.
inline constexpr uint32_t kInstDeleteOnStop = 0x1, kInstOnDemand = 0x2, kInstNotStarted = 0x8;
// SoundVoice fields used by templates.
inline constexpr uint32_t kVoiceFlags = 4, kVoiceStepCount = 200, kVoiceState = 204, kVoiceRefs = 240;
inline constexpr uint32_t kVoiceStreamed = 0x2, kVoiceRetain = 0x40;
// The instance the bank update works on.
inline constexpr GuestVa kCurrentInstance = 0x3388D4;
// The debug message of a master buffer that cannot be made (title image).
inline constexpr GuestVa kMsgNoBuffer = 0x244208;
}  // namespace snd

// The request queues of the reserved channel slots (this folder): this-calls, queue in ecx.
GUEST_EXTERN(SndQueueInit, 0x022580)
GUEST_EXTERN(SndQueueDestroy, 0x022633)
GUEST_EXTERN(SndQueuePushTimed, 0x02267A)
GUEST_EXTERN(SndQueuePush, 0x0226D3)
GUEST_EXTERN(SndQueuePopUntil, 0x02272D)
GUEST_EXTERN(SndQueuePop, 0x02280A)
GUEST_EXTERN(SndQueueClear, 0x02281F)
GUEST_EXTERN(SndQueueEntryInit, 0x022840)

namespace snd {
// SoundRequestQueue (16 bytes) and its SoundRequest entries (8 bytes).
inline constexpr uint32_t kQueueEntries = 0, kQueueCapacity = 4, kQueueWrite = 8, kQueueRead = 12;
inline constexpr uint32_t kRequestValue = 0, kRequestExpiry = 4, kRequestBytes = 8;
// The expiry time that never passes (title image).
inline constexpr GuestVa kNeverExpires = 0x2311D8;
}  // namespace snd

namespace guest {
// Removes every request for value from the reserved slots' queues of the bank, keeping the
// order of the others.
void drop_bank_requests(GuestVa bank, uint32_t value);
}  // namespace guest
