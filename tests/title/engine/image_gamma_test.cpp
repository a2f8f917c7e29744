/*
 * Checks the two 256-byte gamma tables and the routines that map pixels through them. The first
 * test has the guest build the tables under both x87 precisions and compares them byte for byte
 * with a reference worked out on the host. The other tests fill the tables with simple patterns by
 * hand, so their results do not hang on the gamma arithmetic. The constants of the formula live at
 * fixed guest addresses, and SetUp places the default set before each test.
 */
#include <cmath>
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/image/image_names.h"

namespace guest {
// Declared here so that a fake can pass guest calls on to it.
void EngImageSetGamma();
}

using namespace engine_test;
using namespace stream_test;
using namespace eng_image;

namespace {
// x87 control words. Bits 8 and 9 set the precision of results, 00 for single and 10 for double,
// and the low six bits mask the floating-point exceptions.
constexpr uint16_t kPcSingle = 0x007F, kPcDouble = 0x027F;

// The formula for entry i is (i / c1) ^ (c0 / gamma) * c2 + c3, cut to an integer; the inverse
// table uses gamma itself as the exponent. The member types match the widths that place() writes.
struct Constants {
    float c0, c1;
    double c2, c3;
};

class GammaTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        place({1.0f, 255.0f, 255.0, 0.5});
    }
    static void place(const Constants& k) {
        guest_store<float>(0x2311C8, k.c0);
        guest_store<float>(0x2313B0, k.c1);
        guest_store<double>(0x2404E8, k.c2);
        guest_store<double>(0x2320B0, k.c3);
    }
    // The tables in double precision with the host's power, each x87 result rounded to single
    // where the precision control asks for it.
    static std::vector<uint8_t> reference(const Constants& k, float gamma, bool inverse, bool single) {
        auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
        // The quotient is stored as a float under either precision, so it is rounded here even
        // when r() leaves it alone. For gamma 2.2 the exponents are about 0.4545 and, for the
        // inverse table, 2.2.
        const float exponent = inverse ? gamma : static_cast<float>(r(k.c0 / static_cast<double>(gamma)));
        std::vector<uint8_t> t(256, 0);
        // Entry 0 stays 0 whatever the constants are; the formula starts at 1.
        for (int i = 1; i < 256; ++i) {
            const float x = static_cast<float>(r(i / static_cast<double>(k.c1)));
            const double v = r(r(std::pow(static_cast<double>(x), static_cast<double>(exponent)) * k.c2) + k.c3);
            // Goes through a 64-bit integer because converting a double outside 0 to 255 straight
            // to uint8_t is undefined. The narrowing then keeps the low byte: 1300.75 becomes
            // 1300, then 20.
            t[i] = static_cast<uint8_t>(static_cast<int64_t>(std::trunc(v)));
        }
        return t;
    }
    static std::vector<uint8_t> table(uint32_t offset) {
        std::vector<uint8_t> t(256);
        guest_read(part() + offset, t.data(), 256);
        return t;
    }
    static uint32_t set_gamma(float gamma) { return call_guest(gva::EngImageSetGamma, {f32_bits(gamma)}); }
};

TEST_F(GammaTest, TablesFollowTheDoublePrecisionReference) {
    ScopedFake real(gva::EngImageSetGamma, [] { pass_on(guest::EngImageSetGamma); });
    const Constants altered{2.0f, 100.0f, 200.0f, 0.25};  // entries past 255 keep their low byte
    // Products of about 1e7 show the precision control in their low bytes.
    const Constants coarse{1.0f, 255.0f, 3.0e7, 0.3};
    // Proves that the coarse set can tell the precisions apart. If both references were equal, the
    // loop below would pass for a routine that ignored the control word.
    EXPECT_NE(reference(coarse, 2.2f, false, true), reference(coarse, 2.2f, false, false));
    for (const Constants& k : {Constants{1.0f, 255.0f, 255.0, 0.5}, altered, coarse}) {
        place(k);
        for (const uint16_t pc : {kPcDouble, kPcSingle}) {
            for (const float gamma : {1.0f, 2.2f, 0.45f}) {
                cpu.x87_control = pc;
                // Entry 0 is spoiled before each call, so the zeros checked below must have been
                // written by this call and not left by the last one.
                store8(part() + kGammaTable, 0xEE);
                store8(part() + kInverseGammaTable, 0xEE);
                EXPECT_EQ(set_gamma(gamma), 1u);
                EXPECT_EQ(table(kGammaTable), reference(k, gamma, false, pc == kPcSingle)) << gamma << " pc " << pc;
                EXPECT_EQ(table(kInverseGammaTable), reference(k, gamma, true, pc == kPcSingle)) << gamma;
                EXPECT_EQ(table(kGammaTable)[0], 0u);
                EXPECT_EQ(table(kInverseGammaTable)[0], 0u);
                EXPECT_EQ(call_guest_f(gva::EngImageGetGamma, {}), static_cast<double>(gamma));
            }
        }
    }
    // The tables really depend on the constants: at gamma 1.0 the default set is the identity.
    place({1.0f, 255.0f, 255.0, 0.5});
    cpu.x87_control = kPcDouble;
    set_gamma(1.0f);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table(kGammaTable)[i], i);
    place(altered);
    set_gamma(1.0f);
    // 100 / 100 is 1, any power of it is 1, and 1 x 200 + 0.25 is cut to 200.
    EXPECT_EQ(table(kGammaTable)[100], 200u);
    EXPECT_EQ(table(kGammaTable)[255], 1300u & 0xFF) << "(2.55^2 x 200 + 0.25) keeps its low byte";
}

TEST_F(GammaTest, PixelsMapTheirColourBytesAndKeepAlpha) {
    // Two patterns that are easy to follow and differ from each other, so a routine using the
    // wrong table is caught.
    for (uint32_t i = 0; i < 256; ++i) {
        store8(part() + kGammaTable + i, static_cast<uint8_t>(255 - i));
        store8(part() + kInverseGammaTable + i, static_cast<uint8_t>(i / 2));
    }
    const GuestVa src = kScratch, dst = kScratch + 0x100;
    put_bytes(src, {10, 20, 30, 40, 0, 255, 128, 7});
    put_bytes(dst, Bytes(8, 0xEE));
    call_guest_v(gva::EngGammaCorrectPixels, {dst, src, 0});
    EXPECT_EQ(guest_bytes(dst, 8), Bytes(8, 0xEE)) << "count 0 writes nothing";
    call_guest_v(gva::EngGammaCorrectPixels, {dst, src, 2});
    EXPECT_EQ(guest_bytes(dst, 8), (Bytes{245, 235, 225, 40, 255, 0, 127, 7}));
    // The first call wrote to dst, so src still holds 10, 20, 30 here, and they halve to 5, 10,
    // 15. The fourth byte, 40, passes through.
    call_guest_v(gva::EngGammaUncorrectPixels, {src, src, 1});  // in place
    EXPECT_EQ(guest_bytes(src, 4), (Bytes{5, 10, 15, 40}));
    put_bytes(src, {1, 2, 3, 4});
    EXPECT_EQ(call_guest(gva::EngGammaCorrectPixel, {src}), src);
    EXPECT_EQ(guest_bytes(src, 4), (Bytes{254, 253, 252, 4}));
}

TEST_F(GammaTest, ImagesAreCorrectedThroughPaletteOrPixels) {
    for (uint32_t i = 0; i < 256; ++i) store8(part() + kGammaTable + i, static_cast<uint8_t>(i + 1));
    // A 4-bit image: its 16 palette entries, not its indices.
    const GuestVa four = make_image(3, 1, 4);
    put_bytes(field(four, kPixels), {1, 2, 3, 0});
    // The colour bytes of entry i are all i, at most 15, so adding 1 to each never carries into
    // the next byte and the sum can be checked as one number.
    for (uint32_t i = 0; i < 16; ++i) store32(field(four, kPalette) + 4 * i, 0x80000000u | i * 0x010101);
    // 16 entries of 4 bytes end at offset 64. A loop over 256 entries would change this word.
    store32(field(four, kPalette) + 64, 0x12345678);  // behind the palette
    EXPECT_EQ(call_guest(gva::EngImageGammaCorrect, {four}), four);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(load32(field(four, kPalette) + 4 * i), 0x80000000u | (i * 0x010101 + 0x010101));
    EXPECT_EQ(load32(field(four, kPalette) + 64), 0x12345678u);
    EXPECT_EQ(guest_bytes(field(four, kPixels), 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(field(four, kFlags), kOwnsPixels | kGammaCorrected);

    // A 32-bit image stepped by its stride: the padding stays.
    const GuestVa rows = call_guest(gva::EngImageCreate, {1, 2, 32});
    // The pixels are borrowed scratch memory. Each row is one pixel of 4 bytes and 4 bytes of
    // padding, so a loop that ignored the stride would change the nines.
    store32(rows + kPixels, kScratch + 0x200);
    store32(rows + kStride, 8);
    put_bytes(kScratch + 0x200, {1, 1, 1, 1, 9, 9, 9, 9, 2, 2, 2, 2, 9, 9, 9, 9});
    EXPECT_EQ(call_guest(gva::EngImageGammaCorrect, {rows}), rows);
    EXPECT_EQ(guest_bytes(kScratch + 0x200, 16), (Bytes{2, 2, 2, 1, 9, 9, 9, 9, 3, 3, 3, 2, 9, 9, 9, 9}));
    EXPECT_EQ(call_guest(gva::EngImageGammaCorrect, {rows}), rows) << "a second correction applies the table again";
    EXPECT_EQ(load8(kScratch + 0x200), 3u);

    const struct {
        int32_t depth;
        EngError error;
    } refused[] = {{8, {0, 0x80000016}}, {4, {0, 0x80000016}}, {32, {0, 0x80000016}}, {24, {0, 0x80000008}}};
    for (const auto& c : refused) {
        const GuestVa bare = call_guest(gva::EngImageCreate, {2, 2, uint32_t(c.depth)});
        // The 24-bit image gets pixels so that its depth is what gets it refused. The other three
        // are refused for having none, with a different error code.
        if (c.depth == 24) {
            store32(bare + kPixels, kScratch + 0x300);
            store32(bare + kStride, 8);
        }
        EXPECT_EQ(call_guest(gva::EngImageGammaCorrect, {bare}), 0u) << c.depth;
        EXPECT_EQ(take_error(), c.error);
        // A refused image must not be marked as corrected.
        EXPECT_EQ(field(bare, kFlags), 0u);
    }
}
}  // namespace
