/*
 * Renders the active voices of the three lists into the mix bins, 32 samples a frame. For each
 * voice two envelopes step first and give the playback rate and the amplitude; then the samples
 * come from the resampler or a mix bin, pass the optional filter and HRTF, and are added to up to
 * eight bins with ramped gains. The envelope state lives in the voice record, while filter history
 * and last gains live in the host's state of the voice. The list walk holds a voice's spin lock
 * while it is rendered, and the bus cache is open for the whole walk.
 */
#include "host/devices/apu_voice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/devices/apu_device.h"
#include "host/devices/apu_hrtf.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_voice_vector.h"
#include "host/devices/device_config.h"
#include "host/platform/log.h"

using namespace apu_voice;

// The two envelopes share the state word and the counter word: amplitude has state bits 28-31 and
// counter bits 0-15, pitch has 24-27 and 16-31. Their levels sit in the top bytes of two position
// words, so writes have to go through masks.
const ApuEnvelope kApuAmpEnvelope = {28, 0, kCurrent, kEnvAmp, kEnvAmp2, kRelease, true};
const ApuEnvelope kApuPitchEnvelope = {24, 16, kEnd, kEnvPitch, kEnvPitch2, kMisc, false};

namespace {

// Kept at file scope, not inside the step function, so that apu_voice_lines_reset can reach it.
LogLimit g_unknown_state_lines{20};

}  // namespace

void apu_voice_lines_reset() { log_limit_reset(g_unknown_state_lines); }

namespace {

bool hrtf_on() {
    return device_config().apu_hrtf;
}

// A slot's 12-bit attenuation: slots 0-5 from the upper 12 bits of the halves of +96, +100
// and +104; slots 6 and 7 gather a nibble from each of the three words.
uint32_t slot_volume(const uint32_t w[3], int slot) {
    // Even slots take bits 4-15 and odd slots bits 20-31, which leaves the nibbles at bits 0-3 and
    // 16-19 for slots 6 and 7.
    if (slot < 6) return (w[slot / 2] >> (slot & 1 ? 20 : 4)) & 0xFFF;
    const int shift = slot == 6 ? 0 : 16;
    // The first word gives the lowest nibble: low nibbles 1, 2 and 3 in the three words make
    // 0x321.
    return ((w[0] >> shift) & 0xF) | ((w[1] >> shift) & 0xF) << 4 | ((w[2] >> shift) & 0xF) << 8;
}

// A slot's gain from its attenuation: 10 ^ (vol / -1280), 0 for 0xFFF.
const float* slot_gains() {
    static const auto table = [] {
        std::array<float, 0x1000> t{};
        // The loop stops short of 0xFFF, so that entry keeps its 0 and a muted slot is exactly
        // silent. 64 steps are 1 dB: 1280 gives 0.1.
        for (uint32_t vol = 0; vol < 0xFFF; ++vol) t[vol] = std::pow(10.0f, static_cast<float>(vol) / -1280.0f);
        return t;
    }();
    return table.data();
}

// Three 5-bit bin numbers lie in each half of the first word (bits 15 and 31 are skipped). The
// last two lie in bits 0-9 of the second word, for which the caller passes the format word.
uint32_t slot_bin(uint32_t bins0, uint32_t bins1, int slot) {
    static constexpr int kShift[6] = {0, 5, 10, 16, 21, 26};
    return slot < 6 ? (bins0 >> kShift[slot]) & 0x1F : (bins1 >> (slot == 6 ? 0 : 5)) & 0x1F;
}

// The state-variable filter of one channel: its cutoff and resonance from the parameter word,
// then the frame's 32 samples.
void filter_setup(ApuFilterState& f, uint32_t word) {
    // The low half is a signed exponent in 1/4096 octave: 0 gives 1.0, -4096 gives 0.5, and
    // positive words are held at 1.0.
    f.cutoff = std::clamp(std::exp2(static_cast<float>(static_cast<int16_t>(word & 0xFFFF)) / 4096.0f), 0.003906f, 1.0f);
    f.resonance = std::clamp(static_cast<float>(word >> 16) / 32768.0f, 0.079407f, 1.0f);
    // The input gain falls with the resonance term, which damps the band: a term of 1.0 gives
    // about 0.71, the lower limit about 0.22.
    f.gain = static_cast<float>(std::sqrt(static_cast<double>(f.resonance) * 0.5 + 0.01));
    f.low_pass = 1;
}

// The order within a sample matters: high uses the previous low, band uses the new high, low uses
// the new band. The state carries over into the next frame.
void filter_run(ApuFilterState& f, float (*x)[2], int c) {
    for (int j = 0; j < 32; ++j) {
        // The cubic term bleeds off large band values, 10 becoming 9, and hardly touches small
        // ones.
        const float band = f.band - f.band * f.band * f.band * 0.001f;
        f.high = f.gain * x[j][c] - f.low - band * f.resonance;
        f.band = f.cutoff * f.high + band;
        f.low = f.band * f.cutoff + f.low;
        f.low_plus_high = f.low + f.high;
        f.low_minus_high = f.low - f.high;
        // Only the output is clamped; the stored low keeps its full value for the next sample.
        x[j][c] = std::clamp(f.low, -1.0f, 1.0f);
    }
}

// Wild cutoff and resonance words can make the filter diverge: the channel is then silent for
// the frame and starts again from rest.
void filter_settle(ApuFilterState& f, float (*x)[2], int c) {
    // Looking at the state once after the frame is enough, because an infinity or NaN stays in the
    // recurrence once it is there.
    if (std::isfinite(f.low) && std::isfinite(f.band)) return;
    f = ApuFilterState{};
    for (int j = 0; j < 32; ++j) x[j][c] = 0;
}

}  // namespace

// One step per rendered frame: returns this frame's level as a fraction and writes state, counter
// and level back to the record. The states run 0 off, 1 delay, 2 attack, 3 hold, 4 decay, 5
// sustain, 6 release, 7 ended; a change of state takes effect at the next call.
float apu_envelope_step(MCPXAPUState* s, uint32_t v, const ApuEnvelope& e) {
    const uint32_t state_mask = 0xFu << e.state_shift;
    const uint32_t counter_mask = 0xFFFFu << e.counter_shift;
    const uint32_t state = apu_voice_field(s, v, kState, state_mask);
    const uint32_t counter = apu_voice_field(s, v, kCounters, counter_mask);
    // The time fields are read by the states that use them (an envelope that is off, the
    // usual case, needs neither).
    auto times = [&] { return apu_voice_word(s, v, e.times); };
    auto times2 = [&] { return apu_voice_word(s, v, e.times2); };
    auto set_state = [&](uint32_t st) { apu_voice_set_field(s, v, kState, state_mask, st); };
    auto set_counter = [&](uint32_t c) { apu_voice_set_field(s, v, kCounters, counter_mask, c); };
    auto set_level = [&](uint32_t l) { apu_voice_set_field(s, v, e.level_offset, 0xFF000000u, l); };
    switch (state) {
    // An envelope that is off counts as full, so the voice plays at its plain volume and the pitch
    // depth applies whole.
    case 0:
        set_counter(0);
        set_level(255);
        return 1.0f;
    case 1:
        set_level(0);
        // The delay counts down to 0, and the attack then counts up from that same 0.
        if (counter == 0)
            set_state(2);
        else
            set_counter(counter - 1);
        return 0.0f;
    case 2: {
        const uint32_t attack = times() & 0xFFF;
        // Times are in units of 16 frames, so the largest, 4095, gives 65520 and still fits the
        // 16-bit counter. With attack 2, t is 32 and a counter of 8 returns 0.25.
        const uint32_t t = attack * 16;
        const float r = attack == 0 || counter > t ? 255.0f : static_cast<float>(counter) * 255.0f / static_cast<float>(t);
        set_level(static_cast<uint32_t>(r));
        if (counter == t) {
            set_state(3);
            set_counter(((times2() >> 12) & 0xFFF) * 16);
        } else {
            set_counter(counter + 1);
        }
        return r / 255.0f;
    }
    case 3:
        set_level(255);
        if (counter == 0) {
            set_state(4);
            set_counter((times2() & 0xFFF) * 16);
        } else {
            set_counter(counter - 1);
        }
        return 1.0f;
    case 4: {
        const uint32_t decay = times2() & 0xFFF, sustain = times2() >> 24;
        // The counter starts at decay * 16 and falls, so the exponent grows with the time elapsed.
        // At counter 0 the level is about 0.17 of 255, under the 0.2 margin, so the decay ends
        // there even with sustain 0.
        const double r = decay == 0 ? 0.0
                                    : 255.0 * std::pow(0.999888, (static_cast<double>(decay) * 16 - counter) * 4096.0 /
                                                                     static_cast<double>(decay));
        // A counter above decay * 16 gives more than 255 and also ends the decay; the value
        // returned then exceeds 1, which the caller clamps.
        if (r <= sustain + 0.2 || r > 255.0) {
            set_state(5);
        } else {
            set_counter(counter - 1);
            set_level(static_cast<uint32_t>(r));
        }
        return static_cast<float>(r / 255.0);
    }
    case 5: {
        const uint32_t sustain = times2() >> 24;
        set_counter(0);
        set_level(sustain);
        return static_cast<float>(sustain) / 255.0f;
    }
    case 6: {
        // The stored level is left alone during release, so the curve falls from wherever the
        // earlier state stopped, down to about a thousandth of it (e to the -6.91).
        const uint32_t release = apu_voice_word(s, v, e.release) & 0xFFF;
        if (release == 0 || counter == 0) {
            set_state(7);
            return 0.0f;
        }
        const float w = std::clamp(1.0f - static_cast<float>(counter) / static_cast<float>(release * 16), 0.0f, 1.0f);
        set_counter(counter - 1);
        const uint32_t level = apu_voice_word(s, v, e.level_offset) >> 24;
        return static_cast<float>(level) * std::pow(2.7182817f, -6.91f * w) / 255.0f;
    }
    case 7:
        // Only the amplitude envelope may end the voice; a finished pitch envelope just gives 0.
        if (e.amplitude) apu_voice_off(s, v);
        return 0.0f;
    default:
        LOG_LIMITED(g_unknown_state_lines, apu, kLogWarn, "Unknown envelope state 0x%x", state);
        return 0.0f;
    }
}

// The caller holds the voice's lock. A paused voice returns before the envelopes step, so they
// stand still too.
void apu_voice_process(MCPXAPUState* s, ApuMixBins* bins, uint32_t v) {
    if (apu_voice_word(s, v, kState) & kStatePaused) return;
    const float e2 = std::clamp(apu_envelope_step(s, v, kApuPitchEnvelope), 0.0f, 1.0f);
    const int depth = static_cast<int8_t>(apu_voice_word(s, v, kEnvAmp) >> 24);
    const int pitch = static_cast<int16_t>(apu_voice_word(s, v, kLink) >> 16);
    // 4096 units are one octave: pitch 4096 gives rate 2, and a depth of 64 at full envelope adds
    // 2048, a factor of about 1.41.
    const float rate = std::exp2((static_cast<float>(depth) * 32.0f * e2 + static_cast<float>(pitch)) / 4096.0f);
    const float a = std::clamp(apu_envelope_step(s, v, kApuAmpEnvelope), 0.0f, 1.0f);

    float x[32][2] = {};
    const uint32_t fmt = apu_voice_word(s, v, kFormat);
    auto active = [&] { return (apu_voice_word(s, v, kState) & kStateActive) != 0; };
    if (fmt & kFmtMixBinInput) {
        // The source holds what has been mixed into it so far this frame, so voices feeding it
        // must come earlier in the walk.
        float* source = bins->bin[(fmt >> 16) & 0x1F];
        for (int j = 0; j < 32; ++j) x[j][0] = x[j][1] = source[j];
        if (fmt & kFmtClearBin) std::memset(source, 0, sizeof bins->bin[0]);
    } else {
        int produced = 0, empty = 0;
        while (produced < 32) {
            // The state is read again on each pass, because the envelope step or the fetch may
            // have switched the voice off.
            if (!active()) return;
            const int r = apu_resample_sinc(s, v, x + produced, 32 - produced, 1.0f / rate);
            if (r < 0) break;
            // The fifth empty answer ends the fetch, so the loop cannot spin; frames not produced
            // stay 0.
            if (r == 0 && ++empty > 4) break;
            produced += r;
        }
    }
    if (!active()) return;

    const bool is3d = v < static_cast<uint32_t>(kApu3dVoices);
    const uint32_t bins0 = apu_voice_word(s, v, kBins), bins1 = apu_voice_word(s, v, kFormat);
    const uint32_t volumes[3] = {apu_voice_word(s, v, kVolume), apu_voice_word(s, v, kVolume + 4),
                                 apu_voice_word(s, v, kVolume + 8)};
    // Not only for logging: the mixing loop below takes its volumes and bins from here.
    ApuVoiceDiag diag;
    diag.rate = 1.0f / rate;
    diag.env = a;
    for (int i = 0; i < 8; ++i) {
        diag.volume[i] = static_cast<uint16_t>(slot_volume(volumes, i));
        diag.bin[i] = static_cast<uint8_t>(is3d && i < 4 ? s->hrtf_bins[i].load(std::memory_order_relaxed) : slot_bin(bins0, bins1, i));
    }
    apu_voice_note(v, diag);
    const int solo = apu_solo_voice();
    // The other voices have already stepped their envelopes and fetched, so their positions keep
    // moving while one is heard alone.
    if (solo >= 0 && static_cast<uint32_t>(solo) != v) return;

    ApuVoiceHost& host = s->voices[v];
    int channels = fmt & kFmtStereo ? 2 : 1;
    const uint32_t mode = (apu_voice_word(s, v, kMisc) >> 16) & 3;
    const bool vector = s->vector_voices;
    if (mode == 1 || (mode == 3 && channels == 1 && !is3d)) {
        // A mono voice uses the first parameter word for both channels; a stereo voice has one for
        // each.
        for (int c = 0; c < 2; ++c) filter_setup(host.filter[c], apu_voice_word(s, v, c % channels == 0 ? kFilter : kFilter + 4));
        if (vector)
            apu_filter_pair_vector(host.filter, x);
        else
            for (int c = 0; c < 2; ++c) filter_run(host.filter[c], x, c);
        for (int c = 0; c < 2; ++c) filter_settle(host.filter[c], x, c);
    }
    if (is3d && hrtf_on() && (apu_voice_word(s, v, kHrtf) & 0xFFFF) != 0xFFFF) {
        if (vector)
            apu_hrtf_filter_vector(&host.hrtf, x, x);
        else
            apu_hrtf_filter(&host.hrtf, x, x);
        // HRTF turns even a mono voice into a left and right pair, so odd slots must now read the
        // second channel.
        channels = 2;
    }
    float planes[2][32];
    if (vector)
        for (int j = 0; j < 32; ++j) {
            planes[0][j] = x[j][0];
            planes[1][j] = x[j][1];
        }
    const float* gains = slot_gains();
    for (int i = 0; i < 8; ++i) {
        if (is3d && (i == 2 || i == 3)) continue;
        const int headroom = (is3d && i < 2 ? s->hrtf_headroom : s->bin_headroom[diag.bin[i]]).load(std::memory_order_relaxed);
        // Headroom halves the gain per step: volume 1280, headroom 1 and envelope 0.5 give 0.1 / 2
        // * 0.5 = 0.025.
        const float target = gains[diag.volume[i]] / static_cast<float>(1 << headroom) * a;
        // The first frame has no earlier gain, so it starts at the target without a ramp.
        const float start = host.gains_init ? host.prev_gain[i] : target;
        host.prev_gain[i] = target;
        // One 32nd of the difference: the last sample reaches the target, where the next frame's
        // ramp begins, so gain changes make no step.
        const float step = (target - start) * 0.03125f;
        const int c = i % channels;
        float* bin = bins->bin[diag.bin[i]];
        if (vector)
            apu_mix_ramp_vector(bin, planes[c], start, step);
        else
            for (int j = 0; j < 32; ++j) bin[j] += (start + static_cast<float>(j + 1) * step) * x[j][c];
    }
    host.gains_init = true;
}

void apu_voice_processor(MCPXAPUState* s, ApuMixBins* bins) {
    apu_bus_cache_begin();
    for (int list = 1; list <= 3; ++list) {
        uint32_t voice = s->reg_acquire(apu_reg::list_head(list)) & 0xFFFF;
        // The count bounds a list whose links form a loop.
        for (int count = 0;; ++count) {
            s->set_reg_release(apu_reg::list_current(list), voice);
            if (voice == kApuNoVoice || count >= kApuVoices) break;
            // Spin locks and host state exist for 256 voices: a larger number ends this
            // list's walk for the frame.
            if (voice >= static_cast<uint32_t>(kApuVoices)) {
                ++s->diag.bad_voice_walks;
                break;
            }
            // The voice's link and state are read, and the voice processed, under its lock:
            // a method's edits of the voice come whole before or after them.
            apu_voice_spin_lock(s, voice);
            // The link goes to the register before rendering, and the walk later goes on from the
            // register, not from the record.
            s->set_reg(apu_reg::list_next(list), apu_voice_field(s, voice, kLink, 0xFFFF));
            const bool active = apu_voice_word(s, voice, kState) & kStateActive;
            if (active) apu_voice_process(s, bins, voice);
            apu_voice_spin_unlock(s, voice);
            // Runs after the unlock, since methods edit voices under that same lock. It is skipped
            // when all the mode bits are set.
            if (!active && (s->reg(apu_reg::kFectl) & kApuFectlMode) != kApuFectlMode) apu_method(s, 0x8000, voice);
            voice = s->reg(apu_reg::list_next(list)) & 0xFFFF;
        }
    }
    apu_bus_cache_end();
    apu_voice_frame_diag(s);
}
