// The HRTF filter: normalisation of loaded entries per ear, and the filter's output once the
// glide has settled, computed by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "host/devices/apu_hrtf.h"

namespace {

struct LoadCase {
    const char* name;
    float left0, left1, right0, right1, delay;
    float want_left0, want_left1, want_right0, want_right1, want_delay;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

const LoadCase kLoads[] = {
    {"sum exactly 1 stays, the other ear is normalised", 0.75f, -0.25f, 1.0f, 1.0f, 0, 0.75f, -0.25f, 0.5f, 0.5f, 0},
    {"all-zero taps load zeros", 0, 0, 0.5f, 0, -3.5f, 0, 0, 1.0f, 0, -3.5f},
    {"delay limited above", 0.5f, 0, 0.5f, 0, 100, 1, 0, 1, 0, 42},
    {"delay limited below", 0.5f, 0, 0.5f, 0, -100, 1, 0, 1, 0, -42},
};

class HrtfLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(HrtfLoad, NormalisesEachEarOnItsOwn) {
    const LoadCase& c = GetParam();
    ApuHrtfEntry e = {};
    e.left[0] = c.left0;
    e.left[1] = c.left1;
    e.right[0] = c.right0;
    e.right[1] = c.right1;
    ApuHrtfState h = {};
    apu_hrtf_load(&h, e, c.delay);
    EXPECT_FLOAT_EQ(h.left_tgt[0], c.want_left0);
    EXPECT_FLOAT_EQ(h.left_tgt[1], c.want_left1);
    EXPECT_FLOAT_EQ(h.right_tgt[0], c.want_right0);
    EXPECT_FLOAT_EQ(h.right_tgt[1], c.want_right1);
    EXPECT_FLOAT_EQ(h.tgt_delay, c.want_delay);
}
INSTANTIATE_TEST_SUITE_P(Cases, HrtfLoad, ::testing::ValuesIn(kLoads));

// Runs silence through the filter until the glide has reached its target.
void settle(ApuHrtfState& h) {
    float zero[32][2] = {};
    for (int i = 0; i < 200; ++i) apu_hrtf_filter(&h, zero, zero);
}

TEST(HrtfFilter, FractionalDelayOfTheRightEar) {
    ApuHrtfEntry e = {};
    e.left[0] = 1;
    e.right[0] = 1;
    ApuHrtfState h = {};
    apu_hrtf_load(&h, e, -3.5f);
    settle(h);
    float buf[32][2] = {};
    buf[0][0] = buf[0][1] = 1;
    apu_hrtf_filter(&h, buf, buf);  // in and out the same buffer, as the voice processor uses it
    for (int j = 0; j < 32; ++j) {
        const float left = j == 0 ? 1.0f : 0.0f;
        const float right = j == 3 || j == 4 ? 0.5f : 0.0f;
        EXPECT_NEAR(buf[j][0], left, 1e-4) << "frame " << j;
        EXPECT_NEAR(buf[j][1], right, 1e-4) << "frame " << j;
    }
}

TEST(HrtfFilter, ANewEntryGlidesInWithoutAJump) {
    ApuHrtfEntry a = {}, b = {};
    a.left[0] = a.right[0] = 1;
    b.left[0] = b.right[0] = -1;
    ApuHrtfState h = {};
    apu_hrtf_load(&h, a, 0);
    settle(h);
    apu_hrtf_load(&h, b, 0);  // selected while the voice plays: the taps carry over
    float previous = 1;
    float largest_step = 0;
    for (int frame = 0; frame < 40; ++frame) {
        float buf[32][2];
        for (auto& f : buf) f[0] = f[1] = 1;
        apu_hrtf_filter(&h, buf, buf);
        for (auto& f : buf) {
            largest_step = std::fmax(largest_step, std::fabs(f[0] - previous));
            previous = f[0];
        }
    }
    EXPECT_LT(largest_step, 0.021f);  // 1% of the distance per frame at most
    EXPECT_NEAR(previous, -1.0f, 1e-3);
}

}  // namespace
