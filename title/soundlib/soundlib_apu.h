#pragma once
// The audio processor as the library drives it: the front-end methods it writes (offsets in
// the method window) and what it sets up once.
#include <cstdint>

namespace guest::soundlib {

namespace apu_method {
inline constexpr uint32_t kLinkVoice = 0x120;      // where the next voice on goes: list << 16
inline constexpr uint32_t kVoiceOn = 0x124;        // voice | amplitude state << 28 | pitch state << 24
inline constexpr uint32_t kVoiceOff = 0x128;
inline constexpr uint32_t kPause = 0x140;          // voice | paused bit
inline constexpr uint32_t kCurrentVoice = 0x2F8;   // the voice the field methods address
inline constexpr uint32_t kVoiceLock = 0x2FC;
inline constexpr uint32_t kBins = 0x300;           // +0: mix bins of slots 0-5
inline constexpr uint32_t kFormat = 0x304;         // +4
inline constexpr uint32_t kEnvelope = 0x308;       // +8 .. +24: five words
inline constexpr uint32_t kHrtf = 0x31C;           // +28
inline constexpr uint32_t kVolumes = 0x360;        // +96, +100, +104
inline constexpr uint32_t kRelease = 0x36C;        // +108
inline constexpr uint32_t kFilters = 0x374;        // +116, +120
inline constexpr uint32_t kPitch = 0x37C;          // +124 bits 16-31
inline constexpr uint32_t kBase = 0x3A0;           // +32
inline constexpr uint32_t kLoop = 0x3A4;           // +36
inline constexpr uint32_t kCurrentOffset = 0x3D8;  // +88
inline constexpr uint32_t kEndOffset = 0x3DC;      // +92
inline constexpr uint32_t kBinHeadroom = 0x200;    // + 4 x bin: the bin's headroom in 6 dB steps
inline constexpr uint32_t kSgeIndex = 0x804;
inline constexpr uint32_t kSgePage = 0x808;
inline constexpr uint32_t kProbe = 0x10;           // a method-window read that answers 128
}  // namespace apu_method

inline constexpr uint32_t apu_voice_none = 0xFFFF;
inline constexpr uint32_t kProbeAnswer = 128;
inline constexpr uint32_t kBusLevel = 5;               // the processor's interrupt: vector 5
inline constexpr uint32_t kCounterPeriod = 256;        // samples between counter interrupts
inline constexpr uint32_t kTrapEnable = 0x8000;
inline constexpr uint32_t kFrontEndHeld = 0xFE0;       // FECTL bits the idle-voice trap sets
// The six speaker bins take every voice the title plays, each voice in all six at 0 dB (and a
// stereo one's channels folded into both sides at once): 18 dB of headroom in each is room for
// eight full-scale voices in one bin, so a scene stays below the mixdown's soft clip.
inline constexpr uint32_t kSpeakerBins = 6;
inline constexpr uint32_t kSpeakerHeadroom = 3;

}  // namespace guest::soundlib
