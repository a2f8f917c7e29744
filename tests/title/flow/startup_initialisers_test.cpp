/*
 * Calls two start-up initialisers of the guest and compares the memory they write with the
 * expected words. Each test first fills the target with a pattern, so that a word left unwritten
 * shows. The overlay test runs its initialiser twice, with a fake constructor to catch the object
 * address and then with the real one to see the result. The camera test supplies the frame step
 * and a scale, runs the table initialiser once and checks guards, common fields and chosen rows.
 */
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kTable = 0x265008;
constexpr uint32_t kEntry = 148;
constexpr GuestVa kScale = 0x231238;

// Float fields are compared as raw words, which makes the match exact to the last bit.
uint32_t fw(float v) { return f32_bits(v); }

class StartupInitialisersTest : public FlowTest {};

TEST_F(StartupInitialisersTest, OverlayRecordIsConstructedInPlace) {
    for (uint32_t i = 0; i < 9; ++i) store32(0x339B44 + 4 * i, 0xFFFFFFFF);
    GuestVa this_seen = 0;
    {
        // The object address arrives in ecx and is handed back in eax. The fake ends with this
        // block, so the second call below reaches the real constructor.
        ScopedFake construct(gva::SwizzleRecordConstruct, [&] {
            this_seen = cpu.ecx;
            answer_eax(cpu.ecx);
            ret();
        });
        call_guest_v(gva::InitOverlayBlockStatic, {});
        EXPECT_EQ(construct.calls(), 1u);
    }
    EXPECT_EQ(this_seen, 0x339B44u);
    call_guest_v(gva::InitOverlayBlockStatic, {});  // the real constructor
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(load32(0x339B44 + 4 * i), 0u);
}

TEST_F(StartupInitialisersTest, CameraViewTableMatchesItsDefinition) {
    // Entry 0 up to +0x84 belongs to the image; a guard word after the table.
    for (uint32_t a = kTable - 4; a < kTable + 24 * kEntry + 4; a += 4) store32(a, 0xCDCDCDCD);
    storef32(kScale, 3.0f);
    // A step whose product with the scale needs rounding to single.
    const double step = 1.0 / 60.0;
    unsigned steps = 0;
    {
        ScopedFake frame_step(gva::GetFrameStep, [&] {
            ++steps;
            fld(step);
            ret();
        });
        // With the x87 set to double precision, the product is rounded to double and then to
        // single when stored, which is how the expected value is computed on the host.
        cpu.x87_control = kPcDouble;
        call_guest_v(gva::InitCameraViewDefs, {});
    }
    // Two calls for each of the 24 entries, matching the two product fields at +0x88 and +0x8C.
    EXPECT_EQ(steps, 48u);
    EXPECT_EQ(load32(kTable - 4), 0xCDCDCDCDu);
    EXPECT_EQ(load32(kTable + 24 * kEntry), 0xCDCDCDCDu);
    for (uint32_t off = 0; off < 0x88; off += 4) EXPECT_EQ(load32(kTable + off), 0xCDCDCDCDu) << off;

    const uint32_t product = fw(static_cast<float>(step * 3.0));
    for (uint32_t k = 0; k < 24; ++k) {
        const GuestVa e = kTable + kEntry * k;
        EXPECT_EQ(load32(e + 0x88), product) << k;
        EXPECT_EQ(load32(e + 0x8C), product) << k;
        // Entry 0 still holds the fill pattern below +0x88, so the common fields are checked from
        // entry 1 on.
        if (k == 0) continue;
        EXPECT_EQ(load32(e + 0x00), k);
        EXPECT_EQ(loadf32(e + 0x20), 0.0f);
        EXPECT_EQ(loadf32(e + 0x24), 1.0f);
        EXPECT_EQ(loadf32(e + 0x28), 0.0f);
        EXPECT_EQ(loadf32(e + 0x34), 1.0f);
        EXPECT_EQ(loadf32(e + 0x68), 0.8f);
        // Since these two words must agree, a spot check of +0x70 covers +0x74 too.
        EXPECT_EQ(load32(e + 0x70), load32(e + 0x74));
        for (uint32_t off : {0x2Cu, 0x30u, 0x40u, 0x44u, 0x4Cu, 0x50u, 0x54u, 0x58u, 0x5Cu})
            EXPECT_EQ(load32(e + off), 0u) << k << " +" << off;
    }
    EXPECT_EQ(load32(kTable + 0x90), 0u);
    // Rows of the definition, spot-checked field by field.
    const struct {
        // Integers and addresses are given as they are, floats through fw. The row {4, 0x90, 1}
        // reads 0x265008 + 4 * 148 + 0x90 = 0x2652E8.
        uint32_t entry, off, bits;
    } spots[] = {
        {1, 0x04, 0x264F98},     {1, 0x0C, fw(5)},        {1, 0x18, fw(20)},       {1, 0x38, 10},
        {1, 0x60, fw(0.9f)},     {1, 0x64, fw(-1)},       {1, 0x84, fw(0.52f)},    {2, 0x10, fw(150)},
        {2, 0x80, fw(0.62f)},    {4, 0x90, 1},            {9, 0x60, fw(1.72f)},    {13, 0x08, fw(-400)},
        {13, 0x38, 20},          {17, 0x1C, fw(-1080)},   {17, 0x38, 70},          {19, 0x14, fw(90)},
        {19, 0x64, fw(-0.38f)},  {20, 0x3C, fw(200)},     {20, 0x48, fw(-200)},    {23, 0x04, 0x264E34},
        {23, 0x3C, fw(-600)},    {23, 0x48, fw(500)},     {23, 0x70, fw(0.5f)},    {23, 0x90, 0},
        {5, 0x70, fw(0.55f)},    {7, 0x60, fw(-1)},       {10, 0x90, 1},           {11, 0x14, fw(0)},
    };
    for (const auto& s : spots)
        EXPECT_EQ(load32(kTable + kEntry * s.entry + s.off), s.bits) << s.entry << " +" << s.off;
}
}  // namespace
