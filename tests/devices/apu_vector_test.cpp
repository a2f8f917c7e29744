// The vector path of the voice engine against the scalar one on the benchmark's scene: every
// bin of every frame and every output sample the same bits, and both the same as the scalar
// engine gave before the vector path existed (its hashes recorded below).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/devices/apu_voice_vector.h"
#include "tests/support/apu_voice_scene.h"

namespace {

constexpr int kFrames = 750;  // half a second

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

SceneRun run(int voices, bool vector) {
    SceneRun r;
    std::unique_ptr<MCPXAPUState> s = apu_voice_scene(voices, vector);
    ApuMixBins bins;
    for (int f = 0; f < kFrames; ++f) {
        apu_voice_scene_frame(s.get(), &bins);
        const int16_t* out = apu_voice_scene_output(s.get());
        r.bins.push_back(bins);
        r.output.insert(r.output.end(), out, out + 2 * kApuFrameSamples);
        r.bins_hash = fnv1a(r.bins_hash, &bins, sizeof bins);
        r.output_hash = fnv1a(r.output_hash, out, 4 * kApuFrameSamples);
    }
    return r;
}

TEST(ApuVector, SameBitsAsTheScalarEngine) {
    const struct {
        int voices;
        uint64_t bins_hash, output_hash;  // the scalar engine's, recorded before the vector path
    } cases[] = {
        {64, 0x322EA3BACA106C93ull, 0xD9AE395B48E13D73ull},
        {256, 0x3A3A5090C0335B0Dull, 0x58E4484078D1AB12ull},
    };
    if (!apu_voice_vector_available()) GTEST_SKIP() << "no AVX2: the engine has only its scalar path here";
    for (const auto& c : cases) {
        const SceneRun scalar = run(c.voices, false);
        EXPECT_EQ(scalar.bins_hash, c.bins_hash) << c.voices;
        EXPECT_EQ(scalar.output_hash, c.output_hash) << c.voices;
        const SceneRun vector = run(c.voices, true);
        // The first frame that differs says where to look.
        for (int f = 0; f < kFrames; ++f) {
            ASSERT_EQ(std::memcmp(&vector.bins[f], &scalar.bins[f], sizeof(ApuMixBins)), 0)
                << c.voices << " voices, frame " << f << ": bin 0 sample 0 " << vector.bins[f].bin[0][0] << " against "
                << scalar.bins[f].bin[0][0];
        }
        EXPECT_EQ(vector.output, scalar.output) << c.voices;
    }
}

}  // namespace
