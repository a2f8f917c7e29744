// The twelve clip-edge routines: where the edge meets the plane, the new vertex on it, its
// colour step and its clip code, and t left on the x87 stack.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/title/engine/stages/stage_fixture.h"

GUEST_EXTERN(EngClipEdgePerspectiveNear, 0x1CB9DA)
GUEST_EXTERN(EngClipEdgePerspectiveFar, 0x1CBC2C)
GUEST_EXTERN(EngClipEdgePerspectiveYLow, 0x1CBE7E)
GUEST_EXTERN(EngClipEdgePerspectiveYHigh, 0x1CC085)
GUEST_EXTERN(EngClipEdgePerspectiveXLow, 0x1CC2A1)
GUEST_EXTERN(EngClipEdgeParallelXLow, 0x1CCED5)
GUEST_EXTERN(EngClipEdgePerspectiveXHigh, 0x1CC453)
GUEST_EXTERN(EngClipEdgeParallelNear, 0x1CC61D)
GUEST_EXTERN(EngClipEdgeParallelFar, 0x1CC86F)
GUEST_EXTERN(EngClipEdgeParallelYLow, 0x1CCAC1)
GUEST_EXTERN(EngClipEdgeParallelYHigh, 0x1CCCC8)
GUEST_EXTERN(EngClipEdgeParallelXHigh, 0x1CD087)

using namespace stage_test;

namespace {
constexpr GuestVa kOut = kData, kO = kData + 0x40, kI = kData + 0x80, kOutS = kData + 0x100, kOS = kData + 0x140,
                  kIS = kData + 0x180;
constexpr uint32_t kUntouched = 0x5A5A5A5A;
// Prefilled into the output coordinates, so a field the routine forgets to write fails the
// comparison.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct V {
    float x, y, z;
    uint8_t code;
};
// Bytes 13 to 31 keep the fill pattern, which lets a test see stray writes between the clip code
// and the texture pair.
void put(GuestVa at, const V& v, float u, float tv) {
    fill(at, 40, kUntouched);
    storef32(at, v.x);
    storef32(at + 4, v.y);
    storef32(at + 8, v.z);
    store8(at + 12, v.code);
    storef32(at + 32, u);
    storef32(at + 36, tv);
}
}  // namespace

class ClipEdgeTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        storef32(0x3F2FE8, 2.0f);   // near
        storef32(0x3F2FEC, 20.0f);  // far
    }
    // Lays out both ends and a spoiled output, runs one routine and returns the t it leaves on the
    // x87 stack. The two colours go to offset 16 of the screen vertices.
    double edge(GuestVa routine, const V& o, const V& i, uint32_t co = 0, uint32_t ci = 0) {
        put(kOut, {kNaN, kNaN, kNaN, 0xEE}, kNaN, kNaN);
        fill(kOutS, 28, kUntouched);
        put(kO, o, 0, 1);  // u runs 0 -> 1 and v 1 -> 0 along every edge
        put(kI, i, 1, 0);
        store32(kOS + 16, co);
        store32(kIS + 16, ci);
        return call_guest_f(routine, {kOut, kO, kI, kOutS, kOS, kIS});
    }
};

// Near 2, far 20.
TEST_F(ClipEdgeTest, EachRoutinePutsTheVertexOnItsPlane) {
    // t counts from the outside end: x from -1 to 1 meets x = 0 at 0.5. Code bits 1 and 2 mark x
    // low and high, 4 and 8 y low and high, 16 near and 32 far. The x routines keep the outside
    // end's y and depth bits, the y routines keep its depth bits and work out x again, and the
    // depth routines work out both x and y. So 0xFF becomes 0xF4 on the y low plane.
    struct Case {
        const char* name;
        GuestVa routine;
        V o, i;
        float t;
        V want;
    } cases[] = {
        {"perspective x low", 0x1CC2A1, {-1, 2, 4, 0x37}, {1, 0, 2, 0}, 0.5f, {0, 1, 3, 0x35}},
        {"parallel x low (same routine)", 0x1CCED5, {-1, 2, 4, 0x37}, {1, 0, 2, 0}, 0.5f, {0, 1, 3, 0x35}},
        {"parallel x high", 0x1CD087, {3, 0, 10, 0x03}, {0.5f, 1, 5, 0}, 0.8f, {1, 0.8f, 6, 0x02}},
        {"perspective x high", 0x1CC453, {5, 0, 2, 0x02}, {0, 1, 3, 0}, 0.5f, {2.5f, 0.5f, 2.5f, 0x02}},
        {"perspective near", 0x1CB9DA, {-1, 8, 1, 0x3F}, {0, 6, 3, 0}, 0.5f, {-0.5f, 7, 2, 25}},
        {"perspective far", 0x1CBC2C, {1, 1, 30, 0x20}, {1, 1, 10, 0}, 0.5f, {1, 1, 20, 32}},
        {"perspective y low", 0x1CBE7E, {1, -2, 4, 0xFF}, {1, 2, 4, 0}, 0.5f, {1, 0, 4, 0xF4}},
        {"perspective y low, x beyond z", 0x1CBE7E, {5, -2, 4, 0x01}, {5, 2, 4, 0}, 0.5f, {5, 0, 4, 0x06}},
        {"perspective y high", 0x1CC085, {5, 6, 4, 0x0A}, {-1, 0, 2, 1}, 0.5f, {2, 3, 3, 0x08}},
        {"parallel near", 0x1CC61D, {0.5f, 3, 0, 0x1F}, {0.5f, -1, 4, 0}, 0.5f, {0.5f, 1, 2, 16}},
        {"parallel far", 0x1CC86F, {2, 0.5f, 24, 0x20}, {-2, 0.5f, 16, 0}, 0.5f, {0, 0.5f, 20, 32}},
        {"parallel y low", 0x1CCAC1, {2, -1, 3, 0x0F}, {0, 1, 5, 0}, 0.5f, {1, 0, 4, 0x04}},
        {"parallel y high", 0x1CCCC8, {-1, 3, 3, 0x09}, {1, 0.5f, 5, 0}, 0.8f, {0.6f, 1, 4.6f, 0x08}},
        {"parallel y high, x below 0", 0x1CCCC8, {-1, 3, 3, 0x02}, {-1, 0.5f, 5, 0}, 0.8f, {-1, 1, 4.6f, 0x09}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two control words select 53-bit and 24-bit x87 precision; results must not depend on
        // which is set.
        for (uint16_t control : {0x027F, 0x007F}) {
            cpu.x87_control = control;
            const double t = edge(c.routine, c.o, c.i);
            // 0.8f differs from the double 0.8, so this also requires t to be rounded to float
            // before it is returned.
            EXPECT_EQ(t, static_cast<double>(c.t));
            const V& w = c.want;
            const float got[5] = {f32(kOut), f32(kOut + 4), f32(kOut + 8), f32(kOut + 32), f32(kOut + 36)};
            const float want[5] = {w.x, w.y, w.z, c.t, 1 - c.t};
            // Comparing bit patterns tells -0 from 0 and catches a leftover NaN.
            for (int k = 0; k < 5; ++k) EXPECT_EQ(bits(got[k]), bits(want[k])) << "field " << k << " " << got[k];
            EXPECT_EQ(load8(kOut + 12), w.code);
            for (uint32_t off = 13; off < 32; ++off) EXPECT_EQ(load8(kOut + off), 0x5Au) << "byte " << off;
            // Offset 16, the colour, is the only word of the new screen vertex that may change
            // here.
            for (uint32_t off : {0u, 4u, 8u, 12u, 20u, 24u}) EXPECT_EQ(load32(kOutS + off), kUntouched);
        }
    }
}

TEST_F(ClipEdgeTest, PerspectiveHighPlanesCopyTheNewDepthWord) {
    // x − z crosses 0 at t = 1/3: x and z come out as two different roundings of the same
    // value unless x is taken from z's word.
    edge(0x1CC453, {7, 0, 1.1f, 2}, {0.3f, 0, 2.9f, 0});
    EXPECT_EQ(load32(kOut + 0), load32(kOut + 8));
    // The same numbers with x and y exchanged, for the y plane.
    edge(0x1CC085, {0, 7, 1.1f, 8}, {0, 0.3f, 2.9f, 0});
    EXPECT_EQ(load32(kOut + 4), load32(kOut + 8));
}

TEST_F(ClipEdgeTest, ColourStepsInWhole256thsOfTheWay) {
    storef32(kByteScale, 256.0f);
    edge(0x1CC2A1, {-1, 0, 4, 1}, {1, 0, 2, 0}, 0x80000010, 0xFF000000);  // t 0.5: k 128
    // Each channel steps by itself: alpha 128 + (127·128 >> 8) = 191, or 0xBF, and the low byte 16
    // - 8 = 8.
    EXPECT_EQ(load32(kOutS + 16), 0xBF000008u);
    storef32(kByteScale, 255.0f);
    // k 127: 255·127 >> 8 = 126 up, and the shift floors -255·127 / 256 to -127 down.
    edge(0x1CC2A1, {-1, 0, 4, 1}, {1, 0, 2, 0}, 0x00FF0000, 0x0000FF00);
    // The falling channel ends at 255 - 127 = 128, or 0x80, and the rising one at 126, or 0x7E.
    EXPECT_EQ(load32(kOutS + 16), 0x00807E00u);
    // These starts spread t from about 0.01 to almost 1. A difference of 0 must give a step of 0
    // for each resulting k.
    for (float ox : {-0.01f, -1.0f, -3.0f, -1e6f}) {
        SCOPED_TRACE(ox);
        edge(0x1CC2A1, {ox, 0, 4, 1}, {1, 0, 2, 0}, 0x12345678, 0x12345678);
        EXPECT_EQ(load32(kOutS + 16), 0x12345678u) << "equal colours stay";
    }
}

TEST_F(ClipEdgeTest, ANaNCoordinateSetsNoBitForItsAxis) {
    // Comparisons with NaN are false, so neither x bit is set, while y = 7 beyond z = 2 still
    // gives 8. The outside end's code is 0 here, so the routine itself sets the near bit.
    edge(0x1CB9DA, {kNaN, 8, 1, 0}, {0, 6, 3, 0});
    EXPECT_EQ(load8(kOut + 12), 16u | 8u);
    edge(0x1CB9DA, {-1, kNaN, 1, 0}, {0, 6, 3, 0});
    EXPECT_EQ(load8(kOut + 12), 16u | 1u);
    edge(0x1CCAC1, {kNaN, -1, 3, 0}, {0, 1, 5, 0});
    EXPECT_EQ(load8(kOut + 12), 4u);
}
