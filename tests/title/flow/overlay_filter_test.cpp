// The overlay's bilinear sample and spot blend against a reference that rounds every stored
// value to single and every x87 operation as the precision control says.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/gpu/nv2a_formats.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"

namespace {
// The argument blocks sit 16 bytes apart, exactly the four floats of a blend or a colour, so a
// wider one would overwrite its neighbour. The largest case, 16 x 8, fills 512 bytes from the
// texel address.
constexpr GuestVa kSurfaceRec = kScratch, kTexelData = kScratch + 0x1000;
constexpr GuestVa kPosition = kScratch + 0x800, kBlend = kScratch + 0x810, kColour = kScratch + 0x820,
                  kOut = kScratch + 0x830;

// The numbers the guest code loads from memory: b scales a byte to a float, o scales it back, h is
// added before truncation, e is the "one" of the weights, and q is the colour share of each of the
// four neighbours. Only q is stored as a double.
struct Consts {
    float b, o, h, e;
    double q;
};
constexpr Consts kPlausible{1.0f / 255, 255.0f, 0.5f, 1.0f, 0.25};
// Every field differs from kPlausible, so a routine with 255 or 1.0 built in, instead of loaded,
// disagrees with the reference.
constexpr Consts kAltered{1.0f / 256, 250.0f, 0.25f, 0.875f, 0.3};

struct Ref {
    bool single;
    // Wraps exactly one arithmetic operation at a time. Under double precision the C++ result
    // already has the right width; under single it is rounded again before the next operation uses
    // it.
    double r(double x) const { return single ? static_cast<double>(static_cast<float>(x)) : x; }
};
float f(double x) { return static_cast<float>(x); }
// The run-time's float-to-integer conversion: truncation, the integer indefinite out of range.
uint32_t low_byte(double x) {
    // The lower bound rounds to -2^63 itself, and a NaN fails both comparisons. The integer
    // indefinite has a low byte of 0, hence the return value.
    if (!(x > -9223372036854775808.0 - 1.0 && x < 9223372036854775808.0)) return 0;
    // Keeps the low byte without saturating: 300.7 gives 300 and then 44, and -1.5 gives -1 and
    // then 255.
    return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(x))) & 0xFF;
}
uint32_t np2(uint32_t n) { return std::bit_ceil(n); }

struct Texels {
    uint32_t w, h;
    std::vector<uint32_t> data;
};

// Neighbour i adds its bit 0 to x and its bit 1 to y, so the order is here, right, below,
// diagonal. k holds the texel indices, a the channels as floats and w the weights.
struct Gathered {
    uint32_t k[4];
    float a[4][4], w[4];
};

Gathered gather(const Ref& R, const Consts& c, const Texels& t, float x, float y, bool spot) {
    Gathered g{};
    // Sampling scales by the full size and painting by the size less one: on a width of 4, x = 1
    // lands on 4 when sampling but on 3 when painting.
    const double sx = spot ? t.w - 1.0 : t.w, sy = spot ? t.h - 1.0 : t.h;
    // The product is stored as a single before it is truncated, so a value rounded up to a whole
    // number moves to the next texel.
    const float px = f(R.r(sx * x)), py = f(R.r(sy * y));
    const int32_t ix = static_cast<int32_t>(std::trunc(px)), iy = static_cast<int32_t>(std::trunc(py));
    const float fx = f(R.r(px - ix)), fy = f(R.r(py - iy));
    const MortonMasks m = morton_masks(np2(t.w), np2(t.h));
    const uint32_t count = t.w * t.h;
    for (unsigned i = 0; i < 4; ++i) {
        // The masks cover the size rounded up to powers of two, while only w * h texels exist. A 3
        // x 5 surface is indexed as 4 x 8, so an index can exceed 14 and is held there; several
        // neighbours may then share one texel.
        g.k[i] = std::min(morton_index(ix + (i & 1), iy + (i >> 1), m), count - 1);
        for (unsigned j = 0; j < 4; ++j) g.a[i][j] = f(R.r(((t.data[g.k[i]] >> (8 * j)) & 0xFF) * double(c.b)));
    }
    const double e = c.e;
    // With e = 1, fx = 0.25 and fy = 0.5 the weights are 0.375, 0.125, 0.375 and 0.125. They add
    // up to e squared, so with e = 0.875 they no longer reach 1.
    g.w[0] = f(R.r(R.r(e - fx) * R.r(e - fy)));
    g.w[1] = f(R.r(R.r(e - fy) * fx));
    g.w[2] = f(R.r(R.r(e - fx) * fy));
    g.w[3] = f(R.r(double(fx) * fy));
    return g;
}

uint32_t requantise(const Ref& R, const Consts& c, float v) { return low_byte(R.r(R.r(v * double(c.o)) + c.h)); }

void ref_sample(const Ref& R, const Consts& c, const Texels& t, float x, float y, uint8_t out[4]) {
    const Gathered g = gather(R, c, t, x, y, false);
    float sum[4] = {};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) sum[j] = f(R.r(R.r(double(g.w[i]) * g.a[i][j]) + sum[j]));
    for (unsigned j = 0; j < 4; ++j) out[j] = static_cast<uint8_t>(requantise(R, c, sum[j]));
}

// Works in two passes: the first gathers one spot colour s from all four neighbours, the second
// blends s into each of them. The texels in t are replaced, so a caller needing the old ones must
// use them first.
void ref_spot(const Ref& R, const Consts& c, Texels& t, float x, float y, const float colour[4], uint32_t mode,
              float blend[4]) {
    Gathered g = gather(R, c, t, x, y, true);
    const double e = c.e;
    float s[4] = {};
    for (unsigned i = 0; i < 4; ++i) {
        const float tw = f(R.r(R.r(e - colour[3]) * g.w[i]));
        // With q = 0.25 the four neighbours together add colour * alpha. For alpha 0.5, colour 1
        // and texels all 0.2, s becomes 0.1 + 0.5 = 0.6. Channel 3 is never summed and stays 0.
        const float u = f(R.r(c.q * colour[3]));
        for (unsigned j = 0; j < 3; ++j) s[j] = f(R.r(R.r(R.r(double(g.a[i][j]) * tw) + R.r(double(colour[j]) * u)) + s[j]));
    }
    auto lerp = [&](float& v, float target, float w) { v = f(R.r(R.r(R.r(e - w) * v) + R.r(double(target) * w))); };
    auto limit = [&](float& v) {
        // The comparison uses e but the stored value is a literal 1, so with e = 0.875 a 0.9
        // becomes 1.0. A NaN fails the comparison and stays.
        if (v > e) v = 1.0f;
    };
    uint32_t out[4];
    for (unsigned i = 0; i < 4; ++i) {
        float* a = g.a[i];
        const float w = g.w[i];
        for (unsigned j = 0; j < 3; ++j) {
            // 17 is 0x11, so it carries the 0x10 bit too. This test comes before 0x20, which is
            // why 0x30 interpolates; modes with neither bit leave the colour as gathered.
            if (mode == 17 || (mode & 0x10)) {
                lerp(a[j], s[j], w);
            } else if (mode & 0x20) {
                // The neighbour's weight fades the old texel only; s is added in full.
                a[j] = f(R.r(R.r(R.r(e - w) * a[j]) + s[j]));
                limit(a[j]);
            }
        }
        // s[3] is 0, so this only fades the stored alpha: 0.8 with a weight of 0.25 becomes 0.6.
        if (mode != 17 && (mode & 0x02)) {
            lerp(a[3], s[3], w);
        } else if (mode != 17 && (mode & 0x04)) {
            a[3] = f(R.r(double(a[3]) + s[3]));
            limit(a[3]);
        }
        out[i] = 0;
        for (unsigned j = 0; j < 4; ++j) out[i] |= requantise(R, c, a[j]) << (8 * j);
    }
    std::memcpy(blend, s, 16);
    // All four results come from the texels as gathered, before any write. Where neighbours share
    // an index, the last one stands.
    for (unsigned i = 0; i < 4; ++i) t.data[g.k[i]] = out[i];
}

class OverlayFilterTest : public FlowTest {
protected:
    void place(const Consts& c) {
        storef32(0x2313BC, c.b);
        storef32(0x2313B0, c.o);
        storef32(0x23120C, c.h);
        storef32(0x2311C8, c.e);
        storef64(0x2313C8, c.q);
    }
    // Makes a w x h overlay surface with the given texels current and locked.
    void surface(const Texels& t) {
        store32(kSurfaceRec + 12, t.w);
        store32(kSurfaceRec + 16, t.h);
        // The same record address serves every case, so the current surface is cleared first and
        // the call sees a change of surface with the new size.
        store32(0x339B30, 0);
        call_guest(gva::SetOverlaySurface, {kSurfaceRec});
        store32(0x339B3C, kTexelData);
        for (size_t n = 0; n < t.data.size(); ++n) store32(kTexelData + 4 * n, t.data[n]);
    }
    static Texels texels(uint32_t w, uint32_t h) {
        Texels t{w, h, std::vector<uint32_t>(w * h)};
        // The seed depends only on the size, so two calls with the same size give identical
        // texels.
        uint32_t seed = 0x1234567u + w * 77 + h;
        for (auto& v : t.data) v = (seed = seed * 1664525u + 1013904223u);
        return t;
    }
};

// Compares bits, so 0.0 and -0.0 differ, but accepts any NaN for a NaN because payloads may
// differ.
bool same_float(float a, float b) { return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

struct Case {
    const char* what;
    uint32_t w, h;
    float x, y;
    uint32_t mode;
    float colour[4];
};
const Case kCases[] = {
    {"origin", 4, 4, 0.0f, 0.0f, 17, {0.8f, 0.2f, 0.6f, 0.37f}},
    {"far corner wraps", 4, 4, 1.0f, 1.0f, 17, {0.8f, 0.2f, 0.6f, 0.37f}},
    {"inside", 8, 8, 0.3f, 0.61f, 17, {1.0f, 1.0f, 1.0f, 0.37f}},
    {"lerp 0x10", 8, 8, 0.3f, 0.61f, 0x10, {1.0f, 1.0f, 1.0f, 0.37f}},
    {"lerp alpha 0x12", 8, 4, 0.45f, 0.2f, 0x12, {0.1f, 0.9f, 0.5f, 0.6f}},
    {"add 0x24", 8, 4, 0.45f, 0.2f, 0x24, {0.9f, 0.9f, 0.9f, 0.9f}},
    {"add reaching the limit", 4, 4, 0.5f, 0.5f, 0x24, {4.0f, 4.0f, 4.0f, 0.2f}},
    {"0x30 lerps", 16, 8, 0.77f, 0.13f, 0x30, {0.3f, 0.4f, 0.5f, 0.5f}},
    {"mode 0 writes back", 16, 8, 0.77f, 0.13f, 0, {0.3f, 0.4f, 0.5f, 0.5f}},
    {"mode 1 writes back", 16, 8, 0.77f, 0.13f, 0x01, {0.3f, 0.4f, 0.5f, 0.5f}},
    {"NaN kept in add mode", 4, 4, 0.4f, 0.4f, 0x24, {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, 0.5f}},
    {"not a power of two clamps", 3, 5, 1.0f, 1.0f, 17, {0.7f, 0.7f, 0.7f, 0.5f}},
    {"not a power of two inside", 6, 3, 0.55f, 0.9f, 0x24, {0.7f, 0.7f, 0.7f, 0.5f}},
    {"alpha 0", 8, 8, 0.25f, 0.75f, 17, {0.9f, 0.1f, 0.4f, 0.0f}},
    {"one texel wide", 1, 4, 0.5f, 0.5f, 0x12, {0.9f, 0.1f, 0.4f, 0.5f}},
};

TEST_F(OverlayFilterTest, SampleAndSpotMatchTheReference) {
    for (const Consts& c : {kPlausible, kAltered}) {
        for (uint16_t pc : {kPcDouble, kPcSingle}) {
            const Ref R{pc == kPcSingle};
            place(c);
            for (const Case& k : kCases) {
                SCOPED_TRACE(testing::Message() << k.what << " E=" << c.e << (R.single ? " single" : " double"));
                Texels t = texels(k.w, k.h);
                surface(t);
                cpu.x87_control = pc;
                storef32(kPosition, k.x);
                storef32(kPosition + 4, k.y);

                uint8_t expect[4];
                // Sampling is compared before painting, because ref_spot rewrites t, which then
                // serves as the expected texels.
                ref_sample(R, c, t, k.x, k.y, expect);
                store32(kOut, 0xEEEEEEEE);
                call_guest_v(gva::OverlaySample, {kPosition, kOut});
                for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(load8(kOut + j), expect[j]) << "sample channel " << j;

                for (unsigned j = 0; j < 4; ++j) storef32(kColour + 4 * j, k.colour[j]);
                for (unsigned j = 0; j < 4; ++j) store32(kBlend + 4 * j, 0xEEEEEEEE);
                float blend[4];
                ref_spot(R, c, t, k.x, k.y, k.colour, k.mode, blend);
                call_guest_v(gva::OverlayDrawSpot, {kPosition, kBlend, kColour, k.mode});
                for (unsigned j = 0; j < 4; ++j)
                    EXPECT_TRUE(same_float(loadf32(kBlend + 4 * j), blend[j])) << "blend " << j << " " << loadf32(kBlend + 4 * j)
                                                                               << " vs " << blend[j];
                EXPECT_EQ(load32(kBlend + 12), 0u) << "blendOut channel 3";
                // Every texel is compared, so a write outside the four neighbours shows up as
                // well.
                for (size_t n = 0; n < t.data.size(); ++n)
                    EXPECT_EQ(load32(kTexelData + 4 * n), t.data[n]) << "texel " << n;
            }
        }
    }
}

// Mode 17 and mode 0x10 paint the same texels; channel 3 is only requantised.
TEST_F(OverlayFilterTest, Mode17IsBit0x10AndKeepsAlpha) {
    place(kAltered);
    const float colour[4] = {0.2f, 0.9f, 0.4f, 0.8f};
    for (unsigned j = 0; j < 4; ++j) storef32(kColour + 4 * j, colour[j]);
    storef32(kPosition, 0.4f);
    storef32(kPosition + 4, 0.7f);
    const Texels t = texels(8, 8);
    std::vector<uint32_t> painted[2];
    for (unsigned n = 0; n < 2; ++n) {
        // Restores the unpainted texels, so the second mode does not start from the first one's
        // result.
        surface(t);
        call_guest_v(gva::OverlayDrawSpot, {kPosition, kBlend, kColour, n == 0 ? 17u : 0x10u});
        for (uint32_t i = 0; i < 64; ++i) painted[n].push_back(load32(kTexelData + 4 * i));
    }
    EXPECT_EQ(painted[0], painted[1]);
    // Without this, two calls that painted nothing would also compare equal.
    EXPECT_NE(painted[0], t.data);
}

// Without a surface, a texel pointer or a size, nothing is read, called or written.
TEST_F(OverlayFilterTest, NothingHappensWithoutSomethingToPaint) {
    place(kPlausible);
    storef32(kPosition, 0.5f);
    storef32(kPosition + 4, 0.5f);
    for (unsigned j = 0; j < 4; ++j) storef32(kColour + 4 * j, 0.5f);
    const struct {
        const char* what;
        GuestVa addr;
    } gaps[] = {{"no surface", 0x339B30}, {"no texel pointer", 0x339B3C}, {"width 0", 0x339B34}, {"height 0", 0x339B38}};
    for (const auto& g : gaps) {
        SCOPED_TRACE(g.what);
        // Sets all four words again, so each pass has exactly one gap.
        surface(texels(4, 4));
        const Texels before = texels(4, 4);
        store32(g.addr, 0);
        CallLog log;
        log.fake(gva::SwizzleOffset, 0, 12);
        log.fake(gva::CrtFloatToInt);
        store32(kOut, 0xEEEEEEEE);
        store32(kBlend, 0xEEEEEEEE);
        call_guest_v(gva::OverlaySample, {kPosition, kOut});
        call_guest_v(gva::OverlayDrawSpot, {kPosition, kBlend, kColour, 17});
        EXPECT_EQ(load32(kOut), 0xEEEEEEEEu);
        EXPECT_EQ(load32(kBlend), 0xEEEEEEEEu);
        EXPECT_TRUE(log.calls().empty());
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(load32(kTexelData + 4 * i), before.data[i]);
    }
}
}  // namespace
