#pragma once
// The MCPX audio processor's register map as the console's sound library sees it: the window at
// guest 0xFE800000, the registers that have effects, their bits, the interrupt vector and the
// voice record the device reads from guest memory. No device state: the sound library reaches
// the device by guest loads and stores in the window.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/core/memory_map.h"

inline constexpr GuestVa kApuWindowVa = kApuRegistersVa;
inline constexpr uint32_t kApuWindowSize = 0x80000;
inline constexpr uint32_t kApuTrappedSize = kApuRegistersSize;
inline constexpr uint32_t kApuMethodBase = 0x20000;
inline constexpr uint32_t kApuMethodEnd = 0x30000;
inline constexpr uint32_t kApuRegisterSlots = 0x20000;
inline constexpr uint32_t kApuIrqVector = 5;

// Register offsets in the window.
namespace apu_reg {
inline constexpr uint32_t kIrqStatus = 0x1000;
inline constexpr uint32_t kIrqEnable = 0x1004;
inline constexpr uint32_t kFectl = 0x1100;
inline constexpr uint32_t kCurVoice = 0x1110;
inline constexpr uint32_t kLinkVoice = 0x1118;
inline constexpr uint32_t kNotifierBase = 0x115C;
inline constexpr uint32_t kLastMethod = 0x1300;
inline constexpr uint32_t kLastData = 0x1304;
inline constexpr uint32_t kPokeAddr = 0x1324;
inline constexpr uint32_t kPokeData = 0x1334;
inline constexpr uint32_t kTrapEnable = 0x1504;
inline constexpr uint32_t kSectl = 0x2000;
inline constexpr uint32_t kCounterPeriod = 0x2008;
inline constexpr uint32_t kSampleCounter = 0x200C;
inline constexpr uint32_t kVoiceBase = 0x202C;
inline constexpr uint32_t kSgeTable = 0x2030;
inline constexpr uint32_t kStreamSgeTable = 0x2034;
inline constexpr uint32_t kGpsAddr = 0x2040;
// List n (1-3): head, current and next registers.
inline constexpr uint32_t list_head(int n) { return 0x2054 + 12 * static_cast<uint32_t>(n - 1); }
inline constexpr uint32_t list_current(int n) { return list_head(n) + 4; }
inline constexpr uint32_t list_next(int n) { return list_head(n) + 8; }
}  // namespace apu_reg

// Bits of APU_IRQ_STATUS set by the device.
inline constexpr uint32_t kApuIrqSummary = 0x01;
inline constexpr uint32_t kApuIrqCounter = 0x08;
inline constexpr uint32_t kApuIrqTrap = 0x10;
inline constexpr uint32_t kApuIrqNotify = 0x60;
// SECTL bits 3-4: the voice engine runs. FECTL bits 5-7: the front end's mode (0 running).
inline constexpr uint32_t kApuSectlRunning = 0x18;
inline constexpr uint32_t kApuFectlMode = 0xE0;

// Voice record offsets and bits the engine reads.
namespace apu_voice {
inline constexpr uint32_t kBins = 0, kFormat = 4, kEnvAmp = 8, kEnvAmp2 = 12, kEnvPitch = 16, kEnvPitch2 = 20,
                          kMisc = 24, kHrtf = 28, kBase = 32, kLoop = 36, kCounters = 52, kState = 84, kCurrent = 88,
                          kEnd = 92, kVolume = 96, kRelease = 108, kFilter = 116, kLink = 124;
inline constexpr uint32_t kFmtMixBinInput = 1u << 21, kFmtPersist = 1u << 23, kFmtStream = 1u << 24,
                          kFmtLoop = 1u << 25, kFmtClearBin = 1u << 26, kFmtStereo = 1u << 27;
inline constexpr uint32_t kStatePaused = 1u << 18, kStateFetched = 1u << 20, kStateActive = 1u << 21;
inline constexpr uint32_t kContainerAdpcm = 2;
}  // namespace apu_voice
