/*
 * Checks the guest's image resampler against a host copy of its arithmetic and the routine that
 * builds a resized image around it. Positions are 16.16 fixed point: the whole part picks a source
 * pixel and the fraction gives its share. Each destination pixel is the mean of the source area it
 * covers, first along rows (span) and then down the rows (area). The first fixture writes image
 * records by hand and compares pixels. The second wraps the routines that make and release images,
 * to count them and make a chosen call fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <array>
#include <utility>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/image/image_names.h"

using namespace engine_test;
using namespace eng_image;

GUEST_EXTERN(EngImageResample, 0x1BF5F0)
GUEST_EXTERN(EngImageSpanAverage, 0x1BFA31)
GUEST_EXTERN(EngImageCreateResized, 0x1BFE1D)

namespace {
// x87 control words that differ in the precision field alone: 00 rounds results to single, 10 to
// double.
constexpr uint16_t kPcSingle = 0x007F, kPcDouble = 0x027F;
constexpr GuestVa kSource = kScratch, kDest = kScratch + 0x40, kOut = kScratch + 0x80;
constexpr GuestVa kSourcePixels = 0x00600000, kDestPixels = 0x00680000;

// The defaults let a test name just the members it changes. scale16 and unit convert to and from
// 16.16 positions, byte_to_unit and unit_to_byte scale the channels, and addend is added before
// the result is cut to a byte.
struct Constants {
    float scale16 = 65536.0f, unit = 1.0f / 65536.0f, one = 1.0f;
    float byte_to_unit = 1.0f / 255.0f, unit_to_byte = 255.0f, addend = 0.5f;
};

void place(const Constants& k) {
    storef32(0x23124C, k.scale16);
    storef32(0x240A10, k.unit);
    storef32(0x2311C8, k.one);
    storef32(0x2313BC, k.byte_to_unit);
    storef32(0x2313B0, k.unit_to_byte);
    storef32(0x23120C, k.addend);
}

struct Picture {
    int32_t w, h;
    std::vector<uint8_t> bytes;  // rows of 4 w bytes
};

// The generator is passed in by reference and seeded with a fixed number by the tests, so a
// failing picture comes back on the next run.
Picture random_picture(int32_t w, int32_t h, std::mt19937& rng) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(4 * w * h))};
    for (uint8_t& b : p.bytes) b = static_cast<uint8_t>(rng());
    return p;
}

// An image record over pixels at `pixels` (stride padded by 8 bytes to show it is honoured).
void make_image(GuestVa image, GuestVa pixels, int32_t w, int32_t h, uint32_t flags) {
    store32(image + kFlags, flags);
    store32(image + kWidth, static_cast<uint32_t>(w));
    store32(image + kHeight, static_cast<uint32_t>(h));
    store32(image + kDepth, 32);
    store32(image + kStride, static_cast<uint32_t>(4 * w + 8));
    store32(image + kPixels, pixels);
}
// Resets the record's flags to 0, so a test that needs source flags must store them after this
// call. The pixel area is chosen by the record's address.
void put(GuestVa image, const Picture& p) {
    make_image(image, image == kSource ? kSourcePixels : kDestPixels, p.w, p.h, 0);
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t i = 0; i < 4 * p.w; ++i)
            store8(load32(image + kPixels) + y * load32(image + kStride) + i, p.bytes[y * 4 * p.w + i]);
}
// Drops the padding behind each row, so the result compares directly with Picture::bytes.
std::vector<uint8_t> get(GuestVa image) {
    const int32_t w = load_s32(image + kWidth), h = load_s32(image + kHeight);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < 4 * w; ++i) out.push_back(load8(load32(image + kPixels) + y * load32(image + kStride) + i));
    return out;
}

// The routine written out on host floats: every arithmetic result rounded to single under
// single precision control, every float variable or result channel rounded where it is stored.
struct Reference {
    Constants k;
    bool single;
    // Models the precision control: the result of one arithmetic step, rounded to single when
    // asked. Leaving it out of a step, or joining two steps in one, can change the last bit and
    // with it a byte.
    double op(double v) const { return single ? static_cast<double>(static_cast<float>(v)) : v; }
    static float f(double v) { return static_cast<float>(v); }
    static int32_t trunc(double v) { return static_cast<int32_t>(std::trunc(v)); }
    // The distance between two positions in pixels: 0 to 0x7FFF gives 32767/65536, just under a
    // half.
    float coverage(int32_t a, int32_t b) const { return f(op(static_cast<double>(b - a) * k.unit)); }
    // The start of the next whole pixel. 43690 lies in pixel 0, so the answer is 65536. A position
    // already on a boundary moves on by a full pixel.
    int32_t next_start(int32_t pos) const { return trunc(op(static_cast<double>((pos >> 16) + 1) * k.scale16)); }

    // The mean of one row from x0 to x1: the covered part of the first pixel, the whole pixels
    // between, the covered part of the last, over the width. x1 must lie above x0, or the width is
    // 0 and the reciprocal at the end is infinite.
    void span(const Picture& p, int32_t x0, int32_t x1, int32_t y, float out[4]) const {
        const float width = coverage(x0, x1);
        // The row is the whole part of y; its fraction is dealt with in area().
        const uint8_t* px = &p.bytes[static_cast<size_t>(4 * ((y >> 16) * p.w + (x0 >> 16)))];
        auto load = [&](float dst[4]) {
            for (int k2 = 0; k2 < 4; ++k2) dst[k2] = f(op(px[k2] * static_cast<double>(k.byte_to_unit)));
        };
        auto scale = [&](float dst[4], float w) {
            for (int k2 = 0; k2 < 4; ++k2) dst[k2] = f(op(static_cast<double>(dst[k2]) * w));
        };
        auto add = [&](const float t[4]) {
            for (int k2 = 0; k2 < 4; ++k2) out[k2] = f(op(static_cast<double>(out[k2]) + t[k2]));
        };
        // Scaling by the coverage and then by its reciprocal nearly cancels out, but both steps
        // round, so they are kept to match the guest's bits.
        if ((x0 >> 16) == (x1 >> 16)) {
            load(out);
            scale(out, coverage(x0, x1));
        } else {
            // For 43690 to 87379 the first pixel gets 65536 - 43690 = 21846 and x becomes 65536.
            // That is already in the pixel of x1, so the loop does not run, and the last pixel
            // gets 87379 - 65536 = 21843.
            int32_t x = next_start(x0);
            load(out);
            scale(out, coverage(x0, x));
            px += 4;
            float t[4];
            // Pixels wholly inside the span count with weight 1 and need no scaling.
            for (; (x >> 16) != (x1 >> 16); x += 0x10000, px += 4) {
                load(t);
                add(t);
            }
            load(t);
            scale(t, coverage(x, x1));
            add(t);
        }
        // Multiplies by a rounded reciprocal instead of dividing, because the two can differ in
        // the last bit.
        scale(out, f(op(static_cast<double>(k.one) / width)));
    }
    // The same scheme turned on its side: each row's mean from span() is weighted by how much of
    // the row lies between y0 and y1.
    void area(const Picture& p, int32_t x0, int32_t x1, int32_t y0, int32_t y1, float out[4]) const {
        const float h = coverage(y0, y1);
        auto scale = [&](float dst[4], float w) {
            for (int k2 = 0; k2 < 4; ++k2) dst[k2] = f(op(static_cast<double>(dst[k2]) * w));
        };
        auto add = [&](const float t[4]) {
            for (int k2 = 0; k2 < 4; ++k2) out[k2] = f(op(static_cast<double>(out[k2]) + t[k2]));
        };
        if ((y0 >> 16) == (y1 >> 16)) {
            span(p, x0, x1, y0, out);
            scale(out, coverage(y0, y1));
        } else {
            // Computed from y0 before the first row is weighted, since it is both the end of that
            // row's share and the start of the whole rows.
            int32_t y = next_start(y0);
            span(p, x0, x1, y0, out);
            scale(out, coverage(y0, y));
            float t[4];
            for (; (y >> 16) != (y1 >> 16); y += 0x10000) {
                span(p, x0, x1, y, t);
                add(t);
            }
            span(p, x0, x1, y, t);
            scale(t, coverage(y, y1));
            add(t);
        }
        scale(out, f(op(static_cast<double>(k.one) / h)));
    }
    // How far to move in the source for one destination pixel. 2 to 3 gives 0.6667 x 65536, cut to
    // 43690; the cut keeps three such steps, 131070, inside the two source pixels.
    int32_t step(int32_t from, int32_t to) const {
        return trunc(op(op(static_cast<double>(from) / static_cast<double>(to)) * k.scale16));
    }
    std::vector<uint8_t> resample(const Picture& p, int32_t w, int32_t h) const {
        const int32_t sx = step(p.w, w), sy = step(p.h, h);
        std::vector<uint8_t> out;
        for (int32_t y = 0, fy = 0; y < h; ++y, fy += sy)
            for (int32_t x = 0, fx = 0; x < w; ++x, fx += sx) {
                float c[4];
                // The end is one unit short of the next start. For 2 to 1 the span is 0 to
                // 0x1FFFF; ending at 0x20000 would touch pixel 2, which is not in the row.
                area(p, fx, fx + sx - 1, fy, fy + sy - 1, c);
                for (int k2 = 0; k2 < 4; ++k2)
                    out.push_back(static_cast<uint8_t>(
                        trunc(op(op(static_cast<double>(c[k2]) * k.unit_to_byte) + k.addend))));
            }
        return out;
    }
};

class ImageResampleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        place(Constants{});
    }
    // Resamples the picture to w x h; the destination's pixels start as 0xEE.
    static uint32_t resample(const Picture& p, int32_t w, int32_t h, uint32_t dst_flags = 0) {
        put(kSource, p);
        make_image(kDest, kDestPixels, w, h, dst_flags);
        // A fill that shows up as wrong bytes wherever the routine leaves out a pixel. 0x1000
        // bytes cover the largest destination used, 16 x 9 with a stride of 72.
        for (uint32_t i = 0; i < 0x1000; ++i) store8(kDestPixels + i, 0xEE);
        return call_guest(gva::EngImageResample, {kDest, kSource});
    }
    // EngImageSpanAverage over the pixels of a one-row picture.
    static std::vector<float> span(const Picture& p, int32_t x0, int32_t x1) {
        put(kSource, p);
        call_guest_v(gva::EngImageSpanAverage, {kSource, uint32_t(x0), uint32_t(x1), 0, kOut});
        return {guest_load<float>(kOut), guest_load<float>(kOut + 4), guest_load<float>(kOut + 8),
                guest_load<float>(kOut + 12)};
    }
};
}  // namespace

// With equal sizes the step is 65536, so each span is 0 to 65535 within its own pixel. The missing
// unit is divided out again, and the byte must survive the trip through 1/255 and back under
// either precision.
TEST_F(ImageResampleTest, SameSizeKeepsEveryByte) {
    std::mt19937 rng(7);
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        for (const auto& [w, h] : {std::pair{1, 1}, {5, 3}, {16, 9}}) {
            const Picture p = random_picture(w, h, rng);
            ASSERT_EQ(resample(p, w, h), kDest);
            EXPECT_EQ(get(kDest), p.bytes) << w << "x" << h << " pc " << pc;
        }
    }
}

TEST_F(ImageResampleTest, SpanWeights) {
    // Unit scales make the averages the weighted means of the bytes themselves.
    place(Constants{.byte_to_unit = 1.0f, .unit_to_byte = 1.0f});
    // The last channel is 7 throughout, so it must stay 7 whatever the weights are. The third
    // pixel lies beyond all the spans below and would shift the means if it were read.
    const Picture p{3, 1, {100, 0, 255, 7, 200, 10, 0, 7, 50, 20, 0, 7}};
    const struct {
        int32_t x0, x1;
        double w0, w1;  // weights of source pixels 0 and 1 (in 1/65536)
    } cases[] = {
        {0, 0x1FFFF, 65536, 65535},     // halving: 1 and 65535/65536
        {43690, 87379, 21846, 21843},   // pixel 1 of 2 -> 3
        {0, 0x7FFF, 0x7FFF, 0},         // doubling: one pixel
        {0x8000, 0xFFFF, 0x7FFF, 0},
    };
    for (const auto& c : cases) {
        const std::vector<float> out = span(p, c.x0, c.x1);
        for (int k = 0; k < 4; ++k) {
            // The routine divides by the covered width, so the expected mean is normalised by the
            // sum of the weights.
            const double want = (p.bytes[k] * c.w0 + p.bytes[4 + k] * c.w1) / (c.w0 + c.w1);
            EXPECT_NEAR(out[k], want, 1e-4) << c.x0 << ".." << c.x1 << " channel " << k;
        }
    }
}

TEST_F(ImageResampleTest, ScalingRepeatsOrBlendsPixels) {
    std::mt19937 rng(11);
    // Doubling steps by 0x8000, so two neighbouring spans fall inside one source pixel and x / 2
    // names it.
    const Picture p = random_picture(2, 2, rng);
    ASSERT_EQ(resample(p, 4, 4), kDest);
    const std::vector<uint8_t> big = get(kDest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(big[(y * 4 + x) * 4 + k], p.bytes[((y / 2) * 2 + x / 2) * 4 + k]) << x << "," << y;

    // 2 -> 3: the outer pixels keep their sources, the middle one blends them about evenly.
    const Picture row{2, 1, {0, 255, 100, 40, 254, 1, 100, 60}};
    ASSERT_EQ(resample(row, 3, 1), kDest);
    // The middle pixel weighs its sources 21846 to 21843. The first channel is 254 x 21843 / 43689
    // = 126.99, and with 0.5 added it is cut to 127; the second comes to 128.01 and gives 128.
    EXPECT_EQ(get(kDest), (std::vector<uint8_t>{0, 255, 100, 40, 127, 128, 100, 50, 254, 1, 100, 60}));
}

TEST_F(ImageResampleTest, AgreesWithTheReferenceUnderBothPrecisions) {
    std::mt19937 rng(3);
    // The two scales still cancel out, so the results stay within a byte, but the roundings on the
    // way differ. The smaller addend moves the point at which a mean goes up.
    const Constants altered{.byte_to_unit = 1.0f / 3.0f, .unit_to_byte = 3.0f, .addend = 0.25f};
    for (const Constants& k : {Constants{}, altered}) {
        place(k);
        for (const uint16_t pc : {kPcDouble, kPcSingle}) {
            cpu.x87_control = pc;
            const Reference ref{k, pc == kPcSingle};
            // Shrinking, enlarging, one axis each way, a single row, a single pixel spread over
            // nine, and an unchanged size.
            for (const auto [sw, sh, dw, dh] : {std::array{7, 5, 3, 2}, {3, 2, 7, 5}, {5, 5, 4, 6}, {9, 1, 2, 1},
                                                std::array{1, 1, 3, 3}, {6, 4, 6, 4}}) {
                const Picture p = random_picture(sw, sh, rng);
                ASSERT_EQ(resample(p, dw, dh), kDest);
                EXPECT_EQ(get(kDest), ref.resample(p, dw, dh))
                    << sw << "x" << sh << " -> " << dw << "x" << dh << " pc " << pc << " addend " << k.addend;
            }
        }
    }
}

TEST_F(ImageResampleTest, FlagTwoIsAddedNeverCleared) {
    const Picture p{1, 1, {1, 2, 3, 4}};
    put(kSource, p);
    // Stored after put(), which sets the flags to 0.
    store32(kSource + kFlags, kGammaCorrected | kOwnsPixels);
    make_image(kDest, kDestPixels, 1, 1, kOwnsPixels);
    call_guest(gva::EngImageResample, {kDest, kSource});
    EXPECT_EQ(load32(kDest + kFlags), kOwnsPixels | kGammaCorrected);
    // The second run has a source without the flag, and the destination keeps the one it got from
    // the first.
    store32(kSource + kFlags, 0);
    call_guest(gva::EngImageResample, {kDest, kSource});
    EXPECT_EQ(load32(kDest + kFlags), kOwnsPixels | kGammaCorrected);
}

TEST_F(ImageResampleTest, SizesOutsideTheSteppingRangeWriteNothing) {
    // The limits fit the 16.16 positions. A source of 32768 pixels ends at 2^31, beyond a signed
    // 32-bit number. From 1 pixel to 32768 the step is 2, but to 32769 it is cut to 1, and a span
    // from fx to fx + 1 - 1 has no width.
    const struct {
        int32_t sw, sh, dw, dh;
        uint32_t result;  // 1: the destination
    } cases[] = {
        {2, 2, 0, 3, 1},      {2, 2, 3, 0, 1},          // an empty destination succeeds
        {0, 2, 2, 2, 0},      {2, -1, 2, 2, 0},         {32768, 1, 2, 2, 0}, {2, 32768, 2, 2, 0},
        {2, 2, -1, 2, 0},     {2, 2, 2, -3, 0},         {1, 1, 32769, 1, 0}, {1, 1, 1, 32769, 0},
    };
    for (const auto& c : cases) {
        make_image(kSource, kSourcePixels, c.sw, c.sh, kGammaCorrected);
        make_image(kDest, kDestPixels, c.dw, c.dh, 0);
        for (uint32_t i = 0; i < 64; ++i) store8(kDestPixels + i, 0xEE);
        EXPECT_EQ(call_guest(gva::EngImageResample, {kDest, kSource}), c.result ? kDest : 0u)
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(load8(kDestPixels + i), 0xEE);
        // An empty destination counts as done and still takes over the flag, though no pixel is
        // written. A refused call leaves the flags alone.
        EXPECT_EQ(load32(kDest + kFlags), c.result ? kGammaCorrected : 0u);
    }
}

// EngImageCreateResized over the image module, with counting (and failing) wrappers around the
// routines that make and release images.
class ImageCreateResizedTest : public ImageTest {
public:  // the counters are named by member pointers in the tests
    struct Counter {
        unsigned calls = 0, fail_at = 0;  // fail_at: the n-th call answers 0 (0 never)
    };
    // Declared before the fakes, whose lambdas use them. The fakes are installed as the object is
    // built, so calls made by the fixture itself are counted too.
    Counter create, pixels, copy, resample;
    int live_images = 0;
    ScopedFake create_fake{gva::EngImageCreate, [this] { pass(create, create_fake.previous(), true); }};
    ScopedFake pixels_fake{gva::EngImageAllocatePixels, [this] { pass(pixels, pixels_fake.previous()); }};
    ScopedFake copy_fake{gva::EngImageCopy, [this] { pass(copy, copy_fake.previous()); }};
    ScopedFake resample_fake{gva::EngImageResample, [this] { pass(resample, resample_fake.previous()); }};
    // Counts down on each call, whatever the argument, so a second destroy of one image would show
    // up as a wrong balance.
    ScopedFake destroy_fake{gva::EngImageDestroy, [this] {
        --live_images;
        destroy_fake.previous()();
    }};

    // Counts the call and either answers 0 without running the real routine, so nothing is made
    // that would need releasing, or runs it. calls is at least 1 when compared, which is why a
    // fail_at of 0 never matches. For images the count goes up only on a nonzero answer.
    void pass(Counter& c, GuestFn real, bool counts_image = false) {
        if (++c.calls == c.fail_at) {
            answer_eax(0);
            ret();
            return;
        }
        real();
        if (counts_image && cpu.eax != 0) ++live_images;
    }
    void SetUp() override {
        ImageTest::SetUp();
        place(Constants{});
        // The image free list takes its first block now, outside the counted calls.
        call_guest(gva::EngImageDestroy, {call_guest(gva::EngImageCreate, {1, 1, 32})});
        // The pair above should balance, but the count starts from a known 0; the call counters
        // are not reset here.
        live_images = 0;
    }
};

TEST_F(ImageCreateResizedTest, ResamplesADirectColourSource) {
    const GuestVa src = make_image(2, 1, 32);
    store32(field(src, kPixels), 0x11223344);
    store32(field(src, kPixels) + 4, 0x55667788);
    // Reset after the source is made, so the count covers the call under test alone.
    live_images = 0;
    const uint32_t blocks = live_blocks();
    const GuestVa out = call_guest(gva::EngImageCreateResized, {src, 4, 2});
    ASSERT_NE(out, 0u);
    EXPECT_EQ(copy.calls, 0u);
    EXPECT_EQ(live_images, 1);
    // One block for the new pixels. The record itself adds none, as it comes from the list filled
    // in SetUp.
    EXPECT_EQ(live_blocks(), blocks + 1);
    EXPECT_EQ(field(out, kDepth), 32u);
    EXPECT_EQ(field(out, kWidth), 4u);
    EXPECT_EQ(field(out, kHeight), 2u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(load32(field(out, kPixels) + y * field(out, kStride) + 4 * x), x < 2 ? 0x11223344u : 0x55667788u);
}

TEST_F(ImageCreateResizedTest, ExpandsAPalettisedSourceThroughATemporary) {
    const GuestVa src = make_image(2, 1, 8);
    // The indices 1 and 2 lead to the palette words at offsets 4 and 8 set below.
    store8(field(src, kPixels), 1);
    store8(field(src, kPixels) + 1, 2);
    store32(field(src, kPalette) + 4, 0x0A0B0C0D);
    store32(field(src, kPalette) + 8, 0x01020304);
    live_images = 0;
    const uint32_t blocks = live_blocks();
    const GuestVa out = call_guest(gva::EngImageCreateResized, {src, 1, 2});
    ASSERT_NE(out, 0u);
    EXPECT_EQ(live_images, 1) << "the temporary is destroyed";
    EXPECT_EQ(live_blocks(), blocks + 1) << "the temporary's pixels are freed";
    EXPECT_EQ(field(out, kDepth), 32u);
    // The two palette colours averaged byte by byte with weights 1 and 65535/65536: each mean
    // lies just above a half (13 and 4 give 8.50003), so all four round up.
    EXPECT_EQ(load32(field(out, kPixels)), 0x06070809u);
    EXPECT_EQ(load32(field(out, kPixels) + field(out, kStride)), 0x06070809u);
    // The source must come through unchanged, as the expansion to 32 bits is done in another
    // image.
    EXPECT_EQ(field(src, kDepth), 8u);
    EXPECT_EQ(load8(field(src, kPixels)), 1u);
    EXPECT_EQ(load32(field(src, kPalette) + 4), 0x0A0B0C0Du);
}

// Makes one call fail at each stage and checks that the answer is 0, with no image and no block
// left over. For a palettised source the second create and the second pixel allocation belong to
// the temporary, so failing there also tests the release of the output image.
TEST_F(ImageCreateResizedTest, EveryFailureReleasesWhatWasMade) {
    const struct {
        const char* what;
        int depth;
        // Picks the counter to arm, so one loop can serve the four routines.
        Counter ImageCreateResizedTest::*routine;
        unsigned fail_at;
    } cases[] = {
        {"create", 32, &ImageCreateResizedTest::create, 1},
        {"pixels", 32, &ImageCreateResizedTest::pixels, 1},
        {"resample", 32, &ImageCreateResizedTest::resample, 1},
        {"create", 8, &ImageCreateResizedTest::create, 1},
        {"pixels", 8, &ImageCreateResizedTest::pixels, 1},
        {"temporary", 8, &ImageCreateResizedTest::create, 2},
        {"temporary's pixels", 8, &ImageCreateResizedTest::pixels, 2},
        {"depth conversion", 8, &ImageCreateResizedTest::copy, 1},
        {"resample", 8, &ImageCreateResizedTest::resample, 1},
    };
    for (const auto& c : cases) {
        const GuestVa src = make_image(3, 2, c.depth);
        const uint32_t blocks = live_blocks();
        // Must come after make_image, which itself goes through the counted routines; otherwise
        // "the first call" would be the wrong one. It also disarms the counter set by the previous
        // case.
        create = pixels = copy = resample = Counter{};
        (this->*c.routine).fail_at = c.fail_at;
        // Needed each time round: making the source counted up, and destroying the last one at the
        // end of the loop counted down.
        live_images = 0;
        EXPECT_EQ(call_guest(gva::EngImageCreateResized, {src, 5, 5}), 0u) << c.what << " depth " << c.depth;
        EXPECT_EQ(live_images, 0) << c.what << " depth " << c.depth;
        EXPECT_EQ(live_blocks(), blocks) << c.what << " depth " << c.depth;
        call_guest(gva::EngImageDestroy, {src});
    }
    // A source the resampler refuses fails through the same path.
    const GuestVa empty = make_image(0, 2, 32);
    live_images = 0;
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngImageCreateResized, {empty, 5, 5}), 0u);
    EXPECT_EQ(live_images, 0);
    EXPECT_EQ(live_blocks(), blocks);
}
