#pragma once
// Channel slots, the bank's active list and instance playback: the SoundBank fields the sound
// engine reads and writes, the voice-layer routines playback calls, and the routines of slots,
// playback and slot queues.
#include <cstdint>

#include "host/core/translated.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_voice.h"

// The voice layer (stop, pause, resume, set-up, levels, start), the active-list test and the
// bank update come from sound_voice.h.

// Set attachment beyond attach and detach (this folder).
GUEST_EXTERN(SndSetLoadWave, 0x01D364)
GUEST_EXTERN(SndSetBuildTemplates, 0x01D500)
GUEST_EXTERN(SndSetDropTemplates, 0x01E05E)
GUEST_EXTERN(SndSetMarkOnDemandWaves, 0x01E0D6)
GUEST_EXTERN(SndSetReleaseTemplateUse, 0x01F57A)
GUEST_EXTERN(SndSetSetOnDemand, 0x01F63D)

// Slot claiming, starts, stops, pause and resume (this folder).
GUEST_EXTERN(SndTemplatePlay, 0x023158)
GUEST_EXTERN(SndTemplatePlayAt, 0x02386D)
GUEST_EXTERN(SndInstanceStartNow, 0x0233F5)
GUEST_EXTERN(SndInstanceStart, 0x02361A)
GUEST_EXTERN(SndInstanceLaunch, 0x02362B)
GUEST_EXTERN(SndInstanceRelease, 0x023A68)
GUEST_EXTERN(SndInstanceStop, 0x023A79)
GUEST_EXTERN(SndInstanceIsActive, 0x023C1E)
GUEST_EXTERN(SndInstancePause, 0x02390C)
GUEST_EXTERN(SndInstanceResume, 0x02398C)

// The slot routines over the request queues (this folder).
GUEST_EXTERN(SndSlotQueueRequest, 0x023C56)
GUEST_EXTERN(SndSlotStop, 0x023C82)
GUEST_EXTERN(SndSlotQueuesUpdate, 0x023CDE)

namespace snd {
// SoundBank (1880 bytes): reserved slot count R, slot table, the pseudo-members of the active,
// ramp and callback lists with their heads, the two factor groups, the immediate-update flag.
inline constexpr uint32_t kBankReserved = 0, kBankActiveNode = 20,
                          kBankRampNode = 396, kBankRamps = 444, kBankCallbackNode = 448, kBankCallbacks = 460,
                          kBankLevelA = 464, kBankPanA = 468, kBankRatioA = 472, kBankLevelB = 476, kBankPanB = 480,
                          kBankRatioB = 484, kBankImmediate = 1608;
// SoundSlot (8 bytes) of the 64-entry slot table; the pool request.
inline constexpr uint32_t kSlotInstance = 0, kSlotQueue = 4, kSlotBytes = 8, kSlotCount = 64, kAnySlot = 0xFFFF;
// The instance's pseudo-member in front of its first voice, and a voice's list links.
inline constexpr uint32_t kInstVoiceNode = 44;
// SoundRamp fields the playback reads: start and end times, list links.
inline constexpr uint32_t kRampStart = 0, kRampEnd = 16, kRampPrev = 44, kRampNext = 48;
// Step kinds beyond those of the definitions: the loop counter step, and the disabled bit.
inline constexpr uint32_t kStepCounter = 6, kStepDisabled = 0x80;
// The instance's slot after it gave its slot back.
inline constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
// The pause time of an instance that is not paused, and the never-expires time (title image).
inline constexpr GuestVa kNotPaused = 0x2311D8;
}  // namespace snd

// Playing a set's sounds (this folder).
GUEST_EXTERN(SndSetPlay, 0x01D9D0)
GUEST_EXTERN(SndSetPlayWithLevel, 0x01DB92)
GUEST_EXTERN(SndPlayWithParams, 0x01DBD2)
GUEST_EXTERN(SndSetPrepare, 0x01DC32)
GUEST_EXTERN(SndSetQueue, 0x01DE81)
GUEST_EXTERN(SndSetPlayByName, 0x01D5BA)
GUEST_EXTERN(SndSetPrepareByName, 0x01D75E)
GUEST_EXTERN(SndSetPlayFromStepByName, 0x01D93B)
GUEST_EXTERN(SndSetQueueByName, 0x01DDCC)
GUEST_EXTERN(SndGetFixedFloat, 0x01EA9D)

// Voice parameters and the bank's factors (this folder).
GUEST_EXTERN(SndBankSetField464, 0x0215B0)
GUEST_EXTERN(SndBankSetField468, 0x0215C1)
GUEST_EXTERN(SndBankSetField472, 0x0215D2)
GUEST_EXTERN(SndBankSetField476, 0x0215E3)
GUEST_EXTERN(SndBankSetField480, 0x0215F4)
GUEST_EXTERN(SndBankSetField484, 0x021605)
GUEST_EXTERN(ObjGetFloat464, 0x021616)
GUEST_EXTERN(SndBankGetField468, 0x021624)
GUEST_EXTERN(SndBankGetField472, 0x021632)
GUEST_EXTERN(SndBankGetField476, 0x021640)
GUEST_EXTERN(SndBankGetField480, 0x02164E)
GUEST_EXTERN(SndBankGetField484, 0x02165C)
GUEST_EXTERN(SndBankGetBufferBytes, 0x021824)

// Ramps and named callbacks (this folder).
GUEST_EXTERN(SndStepStartRamp, 0x01F8EB)
GUEST_EXTERN(SndRampUpdate, 0x01FBC4)
GUEST_EXTERN(SndBankAddCallback, 0x02166A)
GUEST_EXTERN(SndBankRemoveCallback, 0x021712)
GUEST_EXTERN(SndBankRunCallback, 0x0217A6)

namespace snd {
// A voice's ratio, and its flag of the second factor group.
inline constexpr uint32_t kVoiceRatio = 236, kVoiceSecondGroup = 0x4;
// SoundRamp (52 bytes).
inline constexpr uint32_t kRampStartLevel = 4, kRampStartPan = 8, kRampStartRatio = 12, kRampLevel = 20,
                          kRampPan = 24, kRampRatio = 28, kRampFlags = 32, kRampVoice = 36, kRampInstance = 40;
inline constexpr uint32_t kRampBytes = 52;
// Ramp flags: drive the bank's second group, drive its main group.
inline constexpr uint32_t kRampBankSecond = 0x1, kRampBankMain = 0x2;
// The instance's pseudo-node of its ramp list.
inline constexpr uint32_t kInstRampNode = 296;
// The shortest ramp that is interpolated (a double, title image).
inline constexpr GuestVa kRampMinimum = 0x231230;
// SoundCallback (16 bytes).
inline constexpr uint32_t kCallbackName = 0, kCallbackFunction = 4, kCallbackPrev = 8, kCallbackNext = 12;
inline constexpr uint32_t kCallbackBytes = 16;
}  // namespace snd

// The bank update with its step actions, and stopping a bank's instances (this folder). The
// update's later entries continue it on its own frame: the instance loop, the step loop, and
// the way back from the step loop to the instance loop.
GUEST_EXTERN(SndBankUpdateInstanceLoop, 0x01FDF2)
GUEST_EXTERN(SndBankUpdateStepLoop, 0x01FE26)
GUEST_EXTERN(SndBankUpdateNextInstance, 0x0200FA)
GUEST_EXTERN(SndStepStartWave, 0x02034C)
GUEST_EXTERN(SndStepStopVoice, 0x01F87C)
GUEST_EXTERN(SndBankStopInstances, 0x0203FF)
GUEST_EXTERN(SndBankStopAll, 0x020457)

// The positional emitters' pass of the bank update.
GUEST_EXTERN(SndEmittersUpdate, 0x01CB7E)

namespace snd {
// A voice's restart position, and its flag of looped play.
inline constexpr uint32_t kVoiceRestart = 216, kVoiceLooped = 0x1;
// Step kinds of the sequencer: the label that loops jump back to.
inline constexpr uint32_t kStepLabel = 5;
// The step-action table (eight action addresses for kinds 1..8) and the actions it may name.
inline constexpr GuestVa kStepActions = 0x2032C;
inline constexpr GuestVa kActionStartWave = 0x1FE9C, kActionStopWave = 0x1FEB4, kActionRamp = 0x1FEC5,
                         kActionCallback = 0x1FEE1, kActionSubSound = 0x1FF06, kActionLoop = 0x1FF81,
                         kActionEnd = 0x200BE, kActionNone = 0x200EB;
// The least delay that counts as time passing inside a loop (title image).
inline constexpr GuestVa kLoopMinDelay = 0x231238;
}  // namespace snd

// Positional emitters (this folder).
GUEST_EXTERN(SndEmittersStopAll, 0x01C440)
GUEST_EXTERN(SndEmitterGridClear, 0x01C5B6)
GUEST_EXTERN(SndEmittersBuild, 0x01C6A9)
GUEST_EXTERN(SndEmitterCells, 0x01C8F5)
GUEST_EXTERN(SndEmitterCellAt, 0x01C9CA)
GUEST_EXTERN(SndEmitterCellAdd, 0x01CAC8)
GUEST_EXTERN(SndEmitterEvaluate, 0x01CE7A)
GUEST_EXTERN(SndEmittersUpdateAttached, 0x01D056)
GUEST_EXTERN(SndEmitterAttach, 0x01D14B)
GUEST_EXTERN(SndEmitterDetach, 0x01D1B6)
GUEST_EXTERN(SndEmitterSetPosition, 0x01D21D)
GUEST_EXTERN(SndSetListener, 0x01D23D)

namespace snd {
// The bank's emitter fields: the 10 x 10 grid of cells, the grid's emitter count, the current
// cell, the attached list's pseudo-emitter and head, the grid bounds, the listener.
inline constexpr uint32_t kBankGrid = 712, kBankGridCount = 1512, kBankCellRow = 1516, kBankCellColumn = 1520,
                          kBankEmitterNode = 1524, kBankEmitters = 1572, kBankMinX = 1576, kBankMaxX = 1580,
                          kBankMinZ = 1584, kBankMaxZ = 1588, kBankListenerX = 1592, kBankListenerY = 1596,
                          kBankListenerZ = 1600, kBankHeading = 1604;
inline constexpr uint32_t kGridSide = 10, kRowBytes = 80, kCellBytes = 8, kCellArray = 0, kCellCount = 4;
// SoundEmitter (52 bytes).
inline constexpr uint32_t kEmitterName = 0, kEmitterSlot = 4, kEmitterPriority = 8, kEmitterX = 12, kEmitterY = 16,
                          kEmitterZ = 20, kEmitterFar = 24, kEmitterNear = 28, kEmitterFlags = 32, kEmitterSet = 36,
                          kEmitterInstance = 40, kEmitterPrev = 44, kEmitterNext = 48;
inline constexpr uint32_t kEmitterBytes = 52, kEmitterNoDirection = 0x1;
// The title's constants of cells, levels and pans.
inline constexpr GuestVa kEmitterCellScale = 0x231210, kEmitterPanScale = 0x231214, kEmitterPanRight = 0x231218,
                         kEmitterPanHalf = 0x23121C, kEmitterFullTurn = 0x231220, kEmitterPanLow = 0x231224,
                         kEmitterLevelSlope = 0x231228, kEmitterLevelTop = 0x2311C8, kEmitterPanLeft = 0x2311F0;
}  // namespace snd

namespace guest {
// The slot-table entry of slot number slot of the bank.
inline GuestVa bank_slot(GuestVa bank, uint32_t slot) { return load32(bank + snd::kBankSlots) + slot * snd::kSlotBytes; }

// routine(args) on behalf of the routine at entry with the bank's immediate-update flag 0, the
// flag put back afterwards; answers eax.
inline uint32_t without_immediate(Routine& rt, GuestVa bank, GuestVa routine, GuestVa entry,
                                  std::initializer_list<uint32_t> args) {
    const uint32_t immediate = load32(bank + snd::kBankImmediate);
    store32(bank + snd::kBankImmediate, 0);
    const uint32_t result = call_cdecl(rt, routine, entry, args);
    store32(bank + snd::kBankImmediate, immediate);
    return result;
}
}  // namespace guest
