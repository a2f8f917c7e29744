/*
 * Lays out a fixed mix of voices in guest memory and runs the voice engine over it one frame at a
 * time. The build step clears what an earlier scene left, writes the samples and their page table,
 * then sets up each voice by method writes. A frame step leaves its samples in the record's own
 * block, where the output step finds them by the frame counter.
 */
#include "tests/support/apu_voice_scene.h"

#include <cmath>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_mixdown.h"
#include "host/devices/apu_voice.h"
#include "tests/support/guest_window.h"

namespace {

constexpr uint32_t kVoiceBase = 0x00100000;
constexpr uint32_t kSgeTable = 0x00130000;
constexpr uint32_t kPcmBus = 0x00400000;    // 64 KB of 16-bit stereo
// Mono blocks fill the 64 KB from here and stereo blocks the 64 KB after, so 128 KB must stay
// free.
constexpr uint32_t kAdpcmBus = 0x00500000;  // 64 KB of blocks

void word(uint32_t va, uint32_t v) { std::memcpy(test_guest_window() + va, &v, 4); }

void sample_data() {
    uint8_t* g = test_guest_window();
    // A 16-bit sine, and ADPCM blocks of a gentle signal.
    for (uint32_t i = 0; i < 0x8000; ++i) {
        const int16_t x = static_cast<int16_t>(12000 * std::sin(i * 0.05));
        std::memcpy(g + kPcmBus + 2 * i, &x, 2);
    }
    // Mono blocks of 36 bytes in the first 64 KB, stereo blocks of 72 in the next.
    for (uint32_t channels = 1; channels <= 2; ++channels) {
        const uint32_t size = 36 * channels;
        // 1820 mono or 910 stereo blocks fit; the last 16 bytes of either half stay unwritten.
        for (uint32_t b = 0; b < 0x10000 / size; ++b) {
            uint8_t* block = g + kAdpcmBus + 0x10000 * (channels - 1) + size * b;
            std::memset(block, 0x17, size);
            for (uint32_t c = 0; c < channels; ++c) {
                block[4 * c] = block[4 * c + 1] = 0;
                block[4 * c + 2] = 20;
                block[4 * c + 3] = 0;
            }
        }
    }
    for (uint32_t p = 0; p < 16; ++p) word(kSgeTable + 8 * p, kPcmBus + 0x1000 * p);
    // These entries follow the 16 PCM pages, so voice offset 0x10000 reaches the mono blocks and
    // 0x20000 the stereo ones.
    for (uint32_t p = 0; p < 32; ++p) word(kSgeTable + 8 * (16 + p), kAdpcmBus + 0x1000 * p);
}

}  // namespace

std::unique_ptr<MCPXAPUState> apu_voice_scene(int voices, bool vector) {
    static const bool resampler = [] {
        apu_resampler_init();
        return true;
    }();
    (void)resampler;
    if (!guest_ram_size) guest_ram_size = 64u << 20;
    std::unique_ptr<MCPXAPUState> state(apu_state_create(test_guest_window()));
    MCPXAPUState* s = state.get();
    s->vector_voices = vector;
    test_guest_clear(kVoiceBase, kApuVoices * kApuVoiceBytes);
    s->set_reg(apu_reg::kVoiceBase, kVoiceBase);
    s->set_reg(apu_reg::kSgeTable, kSgeTable);
    for (int l = 1; l <= 3; ++l) s->set_reg(apu_reg::list_head(l), kApuNoVoice);
    sample_data();
    // HRTF entry 1 with a few taps and a delay, and the four HRTF bins.
    apu_method(s, 0x160, 1);
    apu_method(s, 0x400, 0x20406080);
    apu_method(s, 0x43C, 0xFC000000);
    apu_method(s, 0x2C0, 0x03020100);
    for (int n = 0; n < voices; ++n) {
        const uint32_t v = static_cast<uint32_t>(n);
        const int kind = n % 4;  // PCM mono, PCM stereo, ADPCM mono, ADPCM stereo
        const bool adpcm = kind >= 2, stereo = kind & 1;
        uint32_t format = 1u << 25 | (stereo ? 1u << 27 | 1u << 16 : 0);
        format |= adpcm ? 0x80000000u : 0x50000000u;
        const uint32_t frame_bytes = adpcm ? (stereo ? 72 : 36) : (stereo ? 4 : 2);
        // An ADPCM block holds 64 frames: 1820 * 64 = 116480 in mono, against 32768 for mono PCM.
        const uint32_t frames = adpcm ? 0x10000 / frame_bytes * 64 : 0x10000 / frame_bytes;
        // The writes from 0x300 to 0x3DC carry no voice number, so this one must come before them.
        apu_method(s, 0x2F8, v);
        apu_method(s, 0x300, 0x20 | (2 + v % 8) << 10);
        apu_method(s, 0x304, format);
        apu_method(s, 0x318, n % 3 == 0 ? 1u << 16 : 0);  // every third voice filtered
        // Even n are the mono kinds: 32 of the first 64 voices name entry 1, filled in above.
        apu_method(s, 0x31C, v < 64 && n % 2 == 0 ? 1 : 0xFFFF);
        apu_method(s, 0x360, 0x080F040F);
        apu_method(s, 0x364, 0xFFFFFFFF);
        apu_method(s, 0x368, 0xFFFFFFFF);
        apu_method(s, 0x374, 0x4000F000);
        // Runs from -900 to 900 in steps of 300; the cast comes before the shift, so -900 gives
        // 0xFC7C0000.
        apu_method(s, 0x37C, static_cast<uint32_t>((n % 7 - 3) * 300) << 16);
        apu_method(s, 0x3A0, adpcm ? (stereo ? 0x20000 : 0x10000) : 0);
        apu_method(s, 0x3DC, frames - 1);
        apu_method(s, 0x120, 0x00010000);
        apu_method(s, 0x124, v);
    }
    return state;
}

void apu_voice_scene_frame(MCPXAPUState* s, ApuMixBins* bins) {
    std::memset(bins, 0, sizeof *bins);
    apu_voice_processor(s, bins);
    apu_mixdown(s, bins);
    s->frame_counter = (s->frame_counter + 1) & 7;
}

const int16_t* apu_voice_scene_output(const MCPXAPUState* s) {
    // Adding 7 modulo 8 steps back one slot: after the counter wraps to 0, slot 7 is read. The
    // pointer lasts only as long as the record.
    return s->block.s + 2 * kApuFrameSamples * ((s->frame_counter + 7) & 7);
}
