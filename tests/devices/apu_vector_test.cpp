// The vector path of the voice engine against the scalar one: every bin of every frame and
// every output sample the same bits, on the benchmark's scene (where both also match the
// hashes the scalar engine gave before the vector path existed) and on a scene of the cases
// the benchmark does not reach (rates far from 1:1, voices that end or never fill the
// resampler, envelopes, HRTF entries changing under a playing voice, filters that diverge,
// 8- and 24-bit samples, a stream, a mix-bin input voice, a paused voice).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_voice_vector.h"
#include "tests/support/apu_voice_scene.h"

namespace {

struct SceneRun {
    std::vector<ApuMixBins> bins;
    std::vector<int16_t> output;
    uint64_t bins_hash = 0xCBF29CE484222325ull, output_hash = 0xCBF29CE484222325ull;
};

uint64_t fnv1a(uint64_t h, const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// Runs `frames` frames of a scene; `events` (when given) writes methods before a frame.
SceneRun run(MCPXAPUState* s, int frames, const std::function<void(MCPXAPUState*, int)>& events = {}) {
    SceneRun r;
    ApuMixBins bins;
    for (int f = 0; f < frames; ++f) {
        if (events) events(s, f);
        apu_voice_scene_frame(s, &bins);
        const int16_t* out = apu_voice_scene_output(s);
        r.bins.push_back(bins);
        r.output.insert(r.output.end(), out, out + 2 * kApuFrameSamples);
        r.bins_hash = fnv1a(r.bins_hash, &bins, sizeof bins);
        r.output_hash = fnv1a(r.output_hash, out, 4 * kApuFrameSamples);
    }
    return r;
}

// The first frame that differs says where to look.
void expect_same(const SceneRun& vector, const SceneRun& scalar, const char* scene) {
    ASSERT_EQ(vector.bins.size(), scalar.bins.size());
    for (size_t f = 0; f < scalar.bins.size(); ++f)
        for (int b = 0; b < kApuBins; ++b)
            ASSERT_EQ(std::memcmp(vector.bins[f].bin[b], scalar.bins[f].bin[b], sizeof scalar.bins[f].bin[b]), 0)
                << scene << ": frame " << f << ", bin " << b << ", sample 0 " << vector.bins[f].bin[b][0] << " against "
                << scalar.bins[f].bin[b][0];
    EXPECT_EQ(vector.output, scalar.output) << scene;
}

TEST(ApuVector, SameBitsAsTheScalarEngineOnTheBenchmarkScene) {
    if (!apu_voice_vector_available()) GTEST_SKIP() << "no AVX2: the engine has only its scalar path here";
    constexpr int kFrames = 750;  // half a second
    const struct {
        int voices;
        uint64_t bins_hash, output_hash;  // the scalar engine's, recorded before the vector path
    } cases[] = {
        {64, 0x322EA3BACA106C93ull, 0xD9AE395B48E13D73ull},
        {256, 0x3A3A5090C0335B0Dull, 0x58E4484078D1AB12ull},
    };
    for (const auto& c : cases) {
        const SceneRun scalar = run(apu_voice_scene(c.voices, false).get(), kFrames);
        EXPECT_EQ(scalar.bins_hash, c.bins_hash) << c.voices;
        EXPECT_EQ(scalar.output_hash, c.output_hash) << c.voices;
        expect_same(run(apu_voice_scene(c.voices, true).get(), kFrames), scalar, c.voices == 64 ? "64 voices" : "256 voices");
    }
}

// The edge scene's voices, written as the sound library writes them.
struct Voice {
    uint32_t number;
    uint32_t list = 1;
    uint32_t bins = 0x00000020;  // slot 0 -> bin 0, slot 1 -> bin 1
    uint32_t format;
    int16_t pitch = 0;
    uint32_t end = 0, base = 0, loop = 0;
    uint32_t volumes[3] = {0x080F040F, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t misc = 0, filter = 0, hrtf = 0xFFFF;
    uint32_t amp = 0, amp2 = 0, pitch_env = 0, pitch_env2 = 0, release = 0;
    uint32_t on_states = 0;  // voice-on data bits 24-31
};

constexpr uint32_t kPcm = 1u << 30 | 1u << 28;         // 16-bit in two-byte containers
constexpr uint32_t kAdpcm = 2u << 30;
constexpr uint32_t kPcm8 = 0;                          // unsigned 8-bit in one-byte containers
constexpr uint32_t kPcm24 = 3u << 30 | 2u << 28;       // 24-bit in four-byte containers
constexpr uint32_t kStereo = 1u << 27 | 1u << 16, kLoop = 1u << 25;
constexpr uint32_t kStreamSge = 0x00138000, kNotifiers = 0x00120000;

void voice_on(MCPXAPUState* s, const Voice& v) {
    apu_method(s, 0x2F8, v.number);
    apu_method(s, 0x300, v.bins);
    apu_method(s, 0x304, v.format);
    apu_method(s, 0x308, v.amp);
    apu_method(s, 0x30C, v.amp2);
    apu_method(s, 0x310, v.pitch_env);
    apu_method(s, 0x314, v.pitch_env2);
    apu_method(s, 0x318, v.misc);
    apu_method(s, 0x31C, v.hrtf);
    for (uint32_t i = 0; i < 3; ++i) apu_method(s, 0x360 + 4 * i, v.volumes[i]);
    apu_method(s, 0x36C, v.release);
    apu_method(s, 0x374, v.filter);
    apu_method(s, 0x378, v.filter);
    apu_method(s, 0x37C, static_cast<uint32_t>(static_cast<uint16_t>(v.pitch)) << 16);
    apu_method(s, 0x3A0, v.base);
    apu_method(s, 0x3A4, v.loop);
    apu_method(s, 0x3DC, v.end);
    apu_method(s, 0x120, v.list << 16);
    apu_method(s, 0x124, v.on_states << 24 | v.number);
}

// An HRTF entry: left taps from one seed, right from another, and a delay (signed 16-bit / 512).
void hrtf_entry(MCPXAPUState* s, uint32_t entry, uint32_t seed, int16_t delay) {
    apu_method(s, 0x160, entry);
    for (uint32_t m = 0; m < 15; ++m) apu_method(s, 0x400 + 4 * m, seed * (m + 1) * 0x01030507u);
    apu_method(s, 0x43C, static_cast<uint32_t>(static_cast<uint16_t>(delay)) << 16 | (seed & 0xFFFF));
}

std::unique_ptr<MCPXAPUState> edge_scene(bool vector) {
    std::unique_ptr<MCPXAPUState> state = apu_voice_scene(0, vector);
    MCPXAPUState* s = state.get();
    s->set_reg(apu_reg::kNotifierBase, kNotifiers);
    s->set_reg(apu_reg::kStreamSgeTable, kStreamSge);
    // Two stream packets of 16-bit samples in the scene's PCM data.
    store32(kStreamSge + 0, 0x00400000);
    store32(kStreamSge + 4, 1000 | 1u << 16);
    store32(kStreamSge + 8, 0x00402000);
    store32(kStreamSge + 12, 800 | 1u << 16);
    hrtf_entry(s, 2, 0x11, 100 * 512);  // a delay past the limit of 42 frames
    hrtf_entry(s, 3, 0x2B, -3 * 512 - 256);
    hrtf_entry(s, 4, 0x05, 7 * 512 + 100);
    apu_method(s, 0x2C0, 0x03020100);
    apu_method(s, 0x280, 1);
    apu_method(s, 0x214, 2);  // bin 5 headroom

    const Voice voices[] = {
        // 3D voices: HRTF with the clamped delay, a fractional one with a filter that diverges,
        // and none at rate 4.
        {.number = 0, .format = kPcm | kLoop, .end = 0x7FFF, .hrtf = 2},
        {.number = 1, .format = kAdpcm | kStereo | kLoop, .pitch = -8192, .end = 0x10000 / 72 * 64 - 1, .base = 0x20000,
         .misc = 1u << 16, .filter = 0x7FFF7FFF, .hrtf = 3},
        {.number = 2, .format = kPcm | kStereo | kLoop, .pitch = 8192, .end = 0x3FFF},
        // Rates past the resampler's fetch limit, 8-bit and 24-bit samples.
        {.number = 70, .bins = 0x00000085, .format = kPcm | kLoop, .pitch = 12500, .end = 0x7FFF},
        {.number = 71, .format = kPcm8 | kLoop, .pitch = 300, .end = 0xFFFF},
        {.number = 72, .format = kPcm24 | kStereo | kLoop, .pitch = -500, .end = 0x0FFF, .misc = 3u << 16,
         .filter = 0x2000F000},
        // One-shot voices: one too short to fill the resampler, one that ends mid-run.
        {.number = 73, .format = kPcm, .end = 20},
        {.number = 74, .format = kPcm, .pitch = 1000, .end = 3000},
        // Envelopes: amplitude attack, hold, decay to sustain; pitch envelope with depth.
        {.number = 75, .format = kPcm | kLoop, .end = 0x7FFF, .amp = 90u << 24 | 0x00A, .amp2 = 128u << 24 | 5u << 12 | 20,
         .pitch_env = 0x01E, .pitch_env2 = 200u << 24 | 2u << 12 | 40, .on_states = 0x22},
        // A stream of two packets that keeps going (persist), and a voice whose volume moves.
        {.number = 76, .format = kPcm | 1u << 24 | 1u << 23, .end = 0},
        {.number = 77, .bins = 0x000000A5, .format = kPcm | kStereo | kLoop, .pitch = -1234, .end = 0x3FFF},
        // A voice paused for a while; then the mix-bin input voice, last, reading bin 5.
        {.number = 78, .format = kAdpcm | kLoop, .pitch = 555, .end = 0x10000 / 36 * 64 - 1, .base = 0x10000},
        {.number = 90, .list = 2, .format = 1u << 21 | 5u << 16 | 1u << 26, .misc = 1u << 16, .filter = 0x1000A000},
    };
    for (const Voice& v : voices) {
        voice_on(s, v);
        if (v.number == 76) {
            apu_method(s, 0x320, 0 << 8 | 2);
            apu_method(s, 0x35C, 0 << 8 | 2);
        }
    }
    return state;
}

void edge_events(MCPXAPUState* s, int frame) {
    switch (frame) {
    case 40: apu_method(s, 0x140, 1u << 18 | 78); break;  // pause
    case 90: apu_method(s, 0x140, 78); break;
    case 100:  // another entry under the playing voice 0, and voice 1's moves towards no delay
        apu_method(s, 0x2F8, 0);
        apu_method(s, 0x31C, 4);
        apu_method(s, 0x2F8, 1);
        apu_method(s, 0x31C, 2);
        break;
    case 120:
        apu_method(s, 0x2F8, 77);
        apu_method(s, 0x360, 0x000F7FFF);
        break;
    case 200: apu_method(s, 0x12C, 75); break;  // release
    default: break;
    }
}

TEST(ApuVector, SameBitsAsTheScalarEngineOnTheEdgeScene) {
    if (!apu_voice_vector_available()) GTEST_SKIP() << "no AVX2: the engine has only its scalar path here";
    constexpr int kFrames = 400;
    const SceneRun scalar = run(edge_scene(false).get(), kFrames, edge_events);
    // The scene is heard: its voices reach the bins the mixdown folds.
    double energy = 0;
    for (const ApuMixBins& b : scalar.bins)
        for (int i = 0; i < kApuFrameSamples; ++i) energy += b.bin[0][i] * b.bin[0][i] + b.bin[1][i] * b.bin[1][i];
    EXPECT_GT(energy, 1.0);
    expect_same(run(edge_scene(true).get(), kFrames, edge_events), scalar, "edge scene");
}

}  // namespace
