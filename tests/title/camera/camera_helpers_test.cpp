// The camera's small helpers: the magnitude through the run-time's fabs, the ball's x as it is
// stored, and the two resets of the key-point camera path, their stores in order and the words
// they keep.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

class CameraHelpersTest : public CameraTest {};

TEST_F(CameraHelpersTest, AbsoluteValueAndTheBallsX) {
    for (const float x : {-2.5f, 2.5f, -0.0f, 1e-40f, -3.4e38f}) {
        const double got = call_guest_f(gva::CameraAbsF, {bits(x)});
        EXPECT_EQ(got, std::fabs(static_cast<double>(x))) << x;
        EXPECT_FALSE(std::signbit(got)) << x;
    }
    for (const float x : {-1799.75f, 1.1f, 1e-40f}) {
        storef32(0x33EF10, x);
        EXPECT_EQ(call_guest_f(gva::GetBallX, {}), static_cast<double>(x)) << x;
    }
}

TEST_F(CameraHelpersTest, BothPathResetsStoreTheirValuesInOrder) {
    for (GuestVa reset : {gva::ResetCameraPath, gva::ResetCameraPathPoints}) {
        for (GuestVa w = kPathKeysA; w < kPathSwap + 4; w += 4) store32(w, 0x5A000000 + w);
        // The scales are set last, A then B, after every other word.
        std::vector<GuestVa> scales;
        ScopedFake set(gva::Vec3Set, [&] {
            const GuestVa out = load32(cpu.esp + 4);
            scales.push_back(out);
            EXPECT_EQ(load32(kPathStepLength), 1u) << std::hex << reset;
            EXPECT_EQ(load32(kPathState), 0xFFFFFFFFu) << std::hex << reset;
            for (uint32_t c = 0; c < 3; ++c) store32(out + 4 * c, load32(cpu.esp + 8 + 4 * c));
            ret();
        });
        call_guest_v(reset, {});
        EXPECT_EQ(scales, (std::vector<GuestVa>{kPathScaleA, kPathScaleB})) << std::hex << reset;
        const struct {
            GuestVa word;
            uint32_t value;
        } want[] = {{kPathState, 0xFFFFFFFF}, {kPathKeysA, 0},  {kPathKeysB, 0},       {kPathKeyA, 0},
                    {kPathKeyB, 0},           {kPathNumber, 0xFFFFFFFF}, {kPathFrame, 1}, {kPathStepLength, 1}};
        for (const auto& w : want) EXPECT_EQ(load32(w.word), w.value) << std::hex << reset << " " << w.word;
        EXPECT_EQ(load_vec(kPathScaleA), (Vec3f{1, 1, 1}));
        EXPECT_EQ(load_vec(kPathScaleB), (Vec3f{1, 1, 1}));
        for (GuestVa kept : {kPathKeyCountA, kPathKeyCountB, kPathSwap})
            EXPECT_EQ(load32(kept), 0x5A000000 + kept) << std::hex << reset << " " << kept;
    }
}
}  // namespace
