// A voice's gain, pan and pitch ratio in the console sound library's units: a volume in
// hundredths of a decibel on the bank's curve, six mix-bin volumes for a mono voice, and a
// frequency in hertz.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace guest {
namespace {
// ((st(0) - from) x slope) / divisor + offset, truncated by the run-time: the level formulas.
int32_t level_formula(Routine& rt, GuestVa from, GuestVa slope, GuestVa divisor, GuestVa offset, GuestVa entry) {
    rt.fsub(K(from));
    rt.fmul(K(slope));
    rt.fdiv(K(divisor));
    rt.fadd(K(offset));
    rt.call(gva::CrtFloatToInt, entry);
    return static_cast<int32_t>(cpu.eax);
}
}  // namespace
}  // namespace guest

// SndGainToVolume(gain, curve): -10000 at or below the floor, 0 from the ceiling on, between
// them log10(gain) x D on curve 1 and the linear formula otherwise, clamped to -10000..0.
GUEST_FUNCTION(SndGainToVolume, 0x024570) {
    frame_enter(4);
    const GuestVa v = cpu.ebp - 4;
    const GuestVa entry = gva::SndGainToVolume;
    fld_f32(cpu.ebp + 8);
    if (fcomp(K(kLevelFloor)) & (kBelow | kEqual | kUnordered)) return guest::answer(kVolumeSilent);
    fld_f32(cpu.ebp + 8);
    if (fcomp(K(kLevelCeiling)) & (kAbove | kEqual)) return guest::answer(kVolumeFull);
    fld_f32(cpu.ebp + 8);
    if (arg32(1) == 1) {
        cpu.esp -= 8;
        fstp_f64(cpu.esp);
        call(gva::CrtLog10, entry);
        pop_args(8);
        fmul(KD(kLevelLogFactor));
        call(gva::CrtFloatToInt, entry);
        store32(v, cpu.eax);
    } else {
        store32(v, static_cast<uint32_t>(
                       guest::level_formula(*this, kLevelFloor, kLevelSlope, kLevelCeiling, kLevelOffset, entry)));
    }
    if (load_s32(v) > kVolumeFull) store32(v, kVolumeFull);
    if (load_s32(v) < kVolumeSilent) store32(v, static_cast<uint32_t>(kVolumeSilent));
    guest::answer(load32(v));
}

// SndVoiceSetVolume(voice, gain): the gain on the bank's curve sent as the buffer's volume.
GUEST_FUNCTION(SndVoiceSetVolume, 0x0246C5) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceSetVolume;
    const uint32_t volume =
        guest::call_cdecl(*this, gva::SndGainToVolume, entry, {arg32(1), load32(load32(arg32(0) + kVoiceBank) + kBankCurve)});
    guest::call_cdecl(*this, gva::SndBufferSetVolume, entry, {load32(arg32(0) + kVoiceBuffer), volume});
    guest::answer(0);
}

// SndVoiceSetPan(voice, pan): a mono voice's six mix-bin volumes for the pan position, sent as
// computed; a voice with more channels is left alone.
GUEST_FUNCTION(SndVoiceSetPan, 0x0246F5) {
    constexpr uint32_t kPairs = 48, kList = kPairs + 8, kListPairs = kList + 48;
    frame_enter(kListPairs);
    const GuestVa pairs = cpu.ebp - kPairs, list = cpu.ebp - kList, list_pairs = cpu.ebp - kListPairs;
    const GuestVa entry = gva::SndVoiceSetPan;
    const GuestVa voice = arg32(0);
    if (load16(load32(voice + kVoiceHolder) + kFormatChannels) > 1) return guest::answer(0);
    for (uint32_t k = 0; k < 6; ++k) {
        store32(pairs + 8 * k, k);
        store32(pairs + 8 * k + 4, static_cast<uint32_t>(kVolumeSilent));
    }
    auto bin = [pairs](uint32_t k) { return pairs + 8 * k + 4; };
    const bool surround = (load32(load32(voice + kVoiceBank) + kBankAudioFlags) & kAudioSurround) != 0;
    fld_f32(cpu.ebp + 12);
    if (fcomp(K(kPanLeft)) & (kBelow | kEqual)) {
        store32(bin(0), 0);
        if (surround) {
            fld_f32(cpu.ebp + 12);
            store32(bin(4), static_cast<uint32_t>(guest::level_formula(*this, kPanLeft, kSurroundSlope, kPanLeft,
                                                                       kSurroundOffset, entry)));
        }
    } else {
        fld_f32(cpu.ebp + 12);
        if (fcomp(K(kLevelCeiling)) & (kAbove | kEqual)) {
            store32(bin(1), 0);
            if (surround) {
                fld_f32(cpu.ebp + 12);
                store32(bin(5), static_cast<uint32_t>(guest::level_formula(*this, kLevelCeiling, kSurroundSlope,
                                                                           kLevelCeiling, kSurroundOffset, entry)));
            }
        } else {
            fld_f32(cpu.ebp + 12);
            const unsigned centre = fcomp(K(kLevelFloor));
            if (centre == kBelow) {
                fld_f32(cpu.ebp + 12);
                store32(bin(1), static_cast<uint32_t>(guest::level_formula(*this, kPanLeft, kLevelSlope, kLevelCeiling,
                                                                           kLevelOffset, entry)));
            } else if (centre == kAbove) {
                fld_f32(cpu.ebp + 12);
                store32(bin(0), static_cast<uint32_t>(guest::level_formula(*this, kLevelFloor, kLevelSlope,
                                                                           kLevelCeiling, kLevelOffset, entry)));
            } else if (centre == kEqual) {
                store32(bin(2), 0);
            }
        }
    }
    store32(list, 0);
    store32(list + 4, list_pairs);
    for (uint32_t k = 0; k < 6; ++k) {
        store32(list_pairs + 8 * load32(list), load32(pairs + 8 * k));
        store32(list_pairs + 8 * load32(list) + 4, load32(pairs + 8 * k + 4));
        store32(list, load32(list) + 1);
    }
    const uint32_t r = guest::call_cdecl(*this, gva::SndBufferSetMixBinVolumes, entry, {load32(voice + kVoiceBuffer), list});
    if (r != 0) guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgMixBins, r});
    guest::answer(0);
}

// SndVoiceSetPitch(voice, ratio): the base rate times the ratio, truncated and held in the
// library's 188..191983 Hz.
GUEST_FUNCTION(SndVoiceSetPitch, 0x024938) {
    frame_enter(4);
    const GuestVa f = cpu.ebp - 4;
    const GuestVa entry = gva::SndVoiceSetPitch;
    fld(static_cast<double>(load32(arg32(0) + kVoiceRate)));
    fmul(loadf32(cpu.ebp + 12));
    call(gva::CrtFloatToInt, entry);
    store32(f, cpu.eax);
    if (load_s32(f) < static_cast<int32_t>(kFrequencyMin)) store32(f, kFrequencyMin);
    if (load_s32(f) > static_cast<int32_t>(kFrequencyMax)) store32(f, kFrequencyMax);
    guest::call_cdecl(*this, gva::SndBufferSetFrequency, entry, {load32(arg32(0) + kVoiceBuffer), load32(f)});
    guest::answer(0);
}
