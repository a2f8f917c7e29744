#pragma once
// The sound device (bank) and its registry, the voice record, buffer and streamed voices, the
// per-frame service, and the title's one-call forwarders to the console sound library: their
// names, the fields of the bank and voice records, and the engine's statics.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"

// Forwarders: one call of the library entry with the caller's arguments (caller pops).
GUEST_EXTERN(SndBufferGetStatus, 0x024F90)        // (buffer, status out)
GUEST_EXTERN(SndBufferSetVolume, 0x024FB0)        // (buffer, 1/100 dB)
GUEST_EXTERN(SndBufferSetMixBinVolumes, 0x024FD0) // (buffer, mix-bin list)
GUEST_EXTERN(SndBufferSetFrequency, 0x024FF0)     // (buffer, Hz)
GUEST_EXTERN(SndBufferSetPosition, 0x025010)      // (buffer, byte offset)
GUEST_EXTERN(SndBufferRelease, 0x025030)          // (buffer)
GUEST_EXTERN(SndDeviceGetCaps, 0x0273F0)          // (device, 16-byte record)
GUEST_EXTERN(SndBufferStop, 0x027420)             // (buffer)
GUEST_EXTERN(SndBufferLock, 0x027440)             // (buffer, offset, bytes, r1, l1, r2, l2, flags)
GUEST_EXTERN(SndBufferUnlock, 0x027470)           // (buffer, r1, l1, r2, l2)
GUEST_EXTERN(SndDeviceCreateBuffer, 0x027490)     // (device, description, buffer out, 0)
GUEST_EXTERN(SndBufferSetMixBins, 0x0274B0)       // (buffer, mix-bin list)
GUEST_EXTERN(SndBufferSetNotifications, 0x0274D0) // (buffer, count, entries)
GUEST_EXTERN(SndBufferGetPosition, 0x0274F0)      // (buffer, play out, write out or 0)
GUEST_EXTERN(SndBufferPlay, 0x027510)             // (buffer, 0, 0, flags)
GUEST_EXTERN(SndDeviceDownloadEffects, 0x027570)  // (device, image, size, location, descriptor out)

// Small accessors shared with other title code.
GUEST_EXTERN(ReturnThis, 0x027430)
GUEST_EXTERN(ReturnSecondArg, 0x0264C9)
GUEST_EXTERN(SndWaveGetRequest, 0x025040)  // reader in ecx: its file request
GUEST_EXTERN(SndWaveGetInfo, 0x027530)     // reader in ecx: its data chunk
GUEST_EXTERN(SndWaveGetFile, 0x027550)     // reader in ecx: its open file

// The bank and its registry (SoundSystemCreate, 0x0250BE, is named with the flow's calls).
GUEST_EXTERN(SndDeviceReport, 0x025067)
GUEST_EXTERN(SndBankShutdown, 0x0255D9)
GUEST_EXTERN(SndBankRegister, 0x025633)
GUEST_EXTERN(SndBankDestroy, 0x025668)
GUEST_EXTERN(SndBankUnregister, 0x025768)
GUEST_EXTERN(SndBankSetFolder, 0x0257F5)
GUEST_EXTERN(SndBankGetFolder, 0x02582E)
GUEST_EXTERN(SndInstanceInActiveList, 0x027221)
GUEST_EXTERN(SndBankLoadEffectsImage, 0x027291)

// Wave-data fill.
GUEST_EXTERN(SndVoiceFill, 0x025A9D)
GUEST_EXTERN(SndSilenceValue, 0x025CAE)

// Buffer voices.
GUEST_EXTERN(SndVoiceReleaseBuffer, 0x0254A9)
GUEST_EXTERN(SndVoiceCreateBuffer, 0x02584A)
GUEST_EXTERN(SndVoiceLoadBuffer, 0x02598A)
GUEST_EXTERN(SndVoiceSetupBuffer, 0x025CED)
GUEST_EXTERN(SndVoiceReserveEndSlot, 0x025EB4)
GUEST_EXTERN(SndVoiceDuplicateBuffer, 0x025F5E)
GUEST_EXTERN(SndVoiceFreeDuplicate, 0x0261AC)
GUEST_EXTERN(SndVoicePlayBuffer, 0x026207)
GUEST_EXTERN(SndVoiceStopBuffer, 0x0262B0)
GUEST_EXTERN(SndVoiceResumeBuffer, 0x02632A)

// Streamed voices.
GUEST_EXTERN(SndVoiceReleaseStream, 0x025351)
GUEST_EXTERN(SndVoiceReserveStreamSlot, 0x0263D3)
GUEST_EXTERN(SndVoiceCreateStream, 0x0264D6)
GUEST_EXTERN(SndVoiceSetupStream, 0x0265DE)
GUEST_EXTERN(SndVoicePlayStream, 0x026863)
GUEST_EXTERN(SndVoicePrefillStream, 0x026953)
GUEST_EXTERN(SndVoiceRestartStream, 0x026A85)
GUEST_EXTERN(SndVoiceStopStream, 0x026AAF)
GUEST_EXTERN(SndVoiceHaltStream, 0x026AC6)
GUEST_EXTERN(SndVoiceResumeStream, 0x026B28)

// The per-frame service.
GUEST_EXTERN(SndUpdate, 0x026BEE)
GUEST_EXTERN(SndBankService, 0x026C2D)
GUEST_EXTERN(SndVoiceRefillStream, 0x026D6B)
GUEST_EXTERN(SndVoiceStreamProgress, 0x026FCA)
GUEST_EXTERN(SndFreeSegments, 0x0271ED)

// Voice operations by kind (SndVoiceCreate, SndVoiceDuplicate, SndVoiceReleaseDuplicate and
// SndVoiceDestroy are named with the instances).
GUEST_EXTERN(SndVoiceSetPosition, 0x024995)
GUEST_EXTERN(SndVoiceStop, 0x024A96)
GUEST_EXTERN(SndVoicePause, 0x024B2E)
GUEST_EXTERN(SndVoiceResume, 0x024B64)
GUEST_EXTERN(SndVoiceSetupFromDefinition, 0x024E2F)
GUEST_EXTERN(SndVoiceGetDuration, 0x024F1D)

// Voice volume, pan and pitch.
GUEST_EXTERN(SndGainToVolume, 0x024570)
GUEST_EXTERN(SndVoiceSetVolume, 0x0246C5)
GUEST_EXTERN(SndVoiceSetPan, 0x0246F5)
GUEST_EXTERN(SndVoiceSetPitch, 0x024938)

// Voice start, status and destruction.
GUEST_EXTERN(SndVoiceUpdateStatus, 0x024619)
GUEST_EXTERN(SndInstanceHasVoice, 0x024CCB)
GUEST_EXTERN(SndVoiceStart, 0x024D1E)
GUEST_EXTERN(SndVoicePlayBlocking, 0x024F2B)

// Instance levels and small accessors of sound data.
GUEST_EXTERN(SndInstanceSetLevel, 0x023DC9)
GUEST_EXTERN(SndInstanceSetPan, 0x023E16)
GUEST_EXTERN(SndInstanceSetPitch, 0x023E24)
GUEST_EXTERN(SndInstanceSetLevel2, 0x023E32)
GUEST_EXTERN(ObjSetField36, 0x023E40)
GUEST_EXTERN(SndInstanceSetPitch2, 0x023E4E)
GUEST_EXTERN(SndInstanceGetLevel, 0x023E5C)
GUEST_EXTERN(SndInstanceGetPan, 0x023E67)
GUEST_EXTERN(SndInstanceGetPitch, 0x023E72)
GUEST_EXTERN(SndInstanceGetLevel2, 0x023E7D)
GUEST_EXTERN(SndInstanceGetPan2, 0x023E88)
GUEST_EXTERN(SndInstanceGetPitch2, 0x023E93)
GUEST_EXTERN(SndAddFloatAt60, 0x023E9E)
GUEST_EXTERN(SndFindMatchingEntry, 0x023EB8)
GUEST_EXTERN(SndHasData, 0x023F3C)
GUEST_EXTERN(SndSoundHasStreamedVoice, 0x023F63)

// The sound manager's level code and bank update.
GUEST_EXTERN(SndVoiceApplyParams, 0x01F720)  // (bank, instance or 0, voice)
GUEST_EXTERN(SndBankUpdate, 0x01FDCF)        // (bank)

namespace snd {
// SoundBank (1880 bytes).
inline constexpr uint32_t kBankSlotCount = 0, kBankSlots = 4, kBankDevice = 8, kBankRate = 12, kBankShutdown = 16,
                          kBankActive = 376, kBankBlocks = 444, kBankBlocks2 = 460, kBankFactors = 464,
                          kBankEndSlots = 488, kBankStreamSlots = 680, kBankManagerWord = 1608, kBankFolder = 1612,
                          kBankAudioFlags = 1868, kBankBufferBytes = 1872, kBankCurve = 1876;
inline constexpr uint32_t kBankBytes = 1880, kBankFolderBytes = 256, kBankSlotEntries = 64, kBankRingItems = 32;
// The next links of the two block lists the bank owns.
inline constexpr uint32_t kBlockNext = 48, kBlock2Next = 12;
inline constexpr uint32_t kEndSlots = 48, kStreamSlots = 8, kEventCount = 56;
// The engine's statics: events (end slots, then stream slots), the last bank made, the registry,
// the live voice counters, and the engine's own file-function table.
inline constexpr GuestVa kEventTable = 0x338970, kMainBank = 0x338A50, kBankTable = 0x338A54, kLiveVoices = 0x338E60,
                         kLiveStreams = 0x338E68, kLiveBuffers = 0x338E6C, kBankCount = 0x338E74,
                         kSoundFuncs = 0x3388D8;
inline constexpr uint32_t kBankTableEntries = 2;
// Title texts: the effects image, the two file suffixes, the device report's format.
inline constexpr GuestVa kEffectsPath = 0x244408, kBufferSuffix = 0x2444BC, kStreamSuffix = 0x244634,
                         kReportFormat = 0x244290;

// SoundVoice (248 bytes).
inline constexpr uint32_t kVoiceHolder = 0, kVoiceBuffer = 8, kVoiceBufferBytes = 12, kVoiceDataBytes = 16,
                          kVoiceNotes = 20, kVoiceNoteMark = 148, kVoiceSegment = 156, kVoiceWrite = 164,
                          kVoiceProgress = 168, kVoiceLastPlay = 172, kVoiceSeconds = 176, kVoiceEnd = 180,
                          kVoiceRate = 184, kVoicePrev = 188, kVoiceNext = 192, kVoiceBank = 196, kVoiceLoops = 200,
                          kVoiceLoopsPlayed = 204, kVoiceLoopsFilled = 208, kVoiceStart = 212,
                          kVoiceLoopStart = 216, kVoiceEndSlot = 220, kVoiceStreamSlot = 224, kVoiceLevel = 228,
                          kVoicePan = 232, kVoicePitch = 236;
inline constexpr uint32_t kVoiceBytes = 248, kVoiceSegments = 16;
// Voice flags besides kVoiceStreamed and kVoiceRetain: looping play, the second level set, and
// the status bits playing, looping and stopped.
inline constexpr uint32_t kVoiceLooping = 0x01, kVoiceSecondSet = 0x04, kVoicePlaying = 0x08,
                          kVoiceLoopingNow = 0x10, kVoiceStopped = 0x20;
// End states of the fill.
inline constexpr uint32_t kEndNone = 0, kEndData = 1, kEndLoops = 2;
// Fields of the wave format, as offsets in its WaveHandle.
inline constexpr uint32_t kFormatChannels = 6, kFormatRate = 8, kFormatBytesPerSecond = 12, kFormatBlockAlign = 16,
                          kFormatBits = 18;
// Buffer descriptions: size word, flags of buffer and streamed voices.
inline constexpr uint32_t kDescBytes = 24, kDescBufferFlags = 0x400A0, kDescStreamFlags = 0x401A0;
// The library's status bits and the result for a voice without a buffer.
inline constexpr uint32_t kStatusPlaying = 1, kStatusLooping = 4, kNoBuffer = 0x80004005;
// The longest joined path of a voice file, terminator included.
inline constexpr uint32_t kVoicePathBytes = 132;
// The step flag that selects the second set of level factors for the step's voice.
inline constexpr uint32_t kStepSecondSet = 0x1;
// The instance's list head node: instance + 44, whose next word (+192) is the first voice.
inline constexpr uint32_t kInstListNode = 44;
// The wait's answer when no event is signalled.
inline constexpr uint32_t kWaitTimeout = 0x102;
// Title texts of the debug prints: a failed refill, a refused mix-bin list, the blocking play
// and its name for a voice without one.
inline constexpr GuestVa kMsgRefillFailed = 0x244268, kMsgMixBins = 0x244224, kMsgPlayBlocking = 0x244248,
                         kMsgNoName = 0x244240;
// Title constants of the level conversions: gain floor and pan centre, gain ceiling and right
// end, linear slope and offset, the logarithm's factor (a double), left end, surround slope and
// offset.
inline constexpr GuestVa kLevelFloor = 0x2311D8, kLevelCeiling = 0x2311C8, kLevelSlope = 0x231254,
                         kLevelOffset = 0x231250, kLevelLogFactor = 0x231258, kPanLeft = 0x231228,
                         kSurroundSlope = 0x231210, kSurroundOffset = 0x231260;
// Library units: silence and full volume in 1/100 dB, the frequency range in Hz, the surround
// bit of the audio settings.
inline constexpr int32_t kVolumeSilent = -10000, kVolumeFull = 0;
inline constexpr uint32_t kFrequencyMin = 188, kFrequencyMax = 191983, kAudioSurround = 0x2;
// The loader's shared table entries that cancel and release a request.
inline constexpr uint32_t kFuncCancel = 48, kFuncRelease = 60;
}  // namespace snd

namespace guest {
// Whether the voice is a streamed one (else a buffer voice).
inline bool voice_streamed(GuestVa voice) { return (load32(voice + snd::kVoiceFlags) & snd::kVoiceStreamed) != 0; }
}  // namespace guest
