// Stick angles and button-code remapping.
#include <cmath>

#include "tests/title/input/input_fixture.h"

GUEST_EXTERN(PadGetStickAngle, 0x0196D9)
GUEST_EXTERN(PadGetLeftStickAngle, 0x01967D)
GUEST_EXTERN(PadGetRightStickAngle, 0x01982E)
GUEST_EXTERN(RemapButtonCode, 0x0194A0)
GUEST_EXTERN(ReturnZeroWithFrame, 0x01987E)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(GetButtonConfigCode, 0x0B25C5)
GUEST_EXTERN(GetCameraInputHeading, 0x099CEC)

namespace {
constexpr double kNone = -999.0;

class AnglesTest : public ConnectedPadTest {
protected:
    static void sticks(unsigned p, std::array<uint8_t, 4> bytes) {
        for (unsigned i = 0; i < 4; ++i) store8(rec(p) + pad::kCurrent + 26 + i, bytes[i]);
    }
    // The math routines, exact on the host.
    ScopedFake sqrt_{gva::SqrtFast, [] { fld(std::sqrt(double{loadf32(cpu.esp + 4)})); ret(); }};
    ScopedFake acos_{gva::ACosFast, [] { fld(std::acos(double{loadf32(cpu.esp + 4)})); ret(); }};
    ScopedFake asin_{gva::ASinFast, [] { fld(std::asin(double{loadf32(cpu.esp + 4)})); ret(); }};
    float heading = 0.25f;
    ScopedFake heading_{gva::GetCameraInputHeading, [this] { fld(heading); ret(); }};
};

// The angle of raw bytes (bx, by) as the title computes it, rounded where it stores (the
// steps between stores are exact or single roundings, so both precision controls agree).
float expected_angle(int bx, int by) {
    const float x = static_cast<float>(bx) - kStickCentre, y = static_cast<float>(by) - kStickCentre;
    const float m = static_cast<float>(std::sqrt(double{static_cast<float>(double{x} * x + double{y} * y)}));
    if (y == 0) return static_cast<float>(std::acos(double{static_cast<float>(double{x} / m)}) + kAngleBase);
    const float a = static_cast<float>(std::asin(double{static_cast<float>(double{y} / m)}));
    return static_cast<float>(x < 0 ? kAngleMirror - double{a} : kAngleBase + double{a});
}
}  // namespace

TEST_F(AnglesTest, StickDirections) {
    const struct {
        const char* name;
        uint8_t x, y;
        bool acos_branch;
    } rows[] = {
        {"right, y at the centre", 255, 128, true},
        {"left, y at the centre", 0, 128, true},
        {"up right", 220, 250, false},
        {"down left mirrors", 10, 40, false},
        {"x outside, y inside its dead zone", 250, 150, false},
    };
    for (uint16_t pc : {uint16_t{0x007F}, uint16_t{0x027F}}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            cpu.x87_control = pc;
            sticks(0, {r.x, r.y, 128, 128});
            const unsigned acos_before = acos_.calls(), asin_before = asin_.calls();
            const double angle = call_guest_f(gva::PadGetStickAngle, {0, 26, 27});
            EXPECT_EQ(angle, expected_angle(r.x, r.y));
            EXPECT_EQ(acos_.calls() - acos_before, r.acos_branch ? 1u : 0u);
            EXPECT_EQ(asin_.calls() - asin_before, r.acos_branch ? 0u : 1u);
            // The left stick measures against the camera heading.
            EXPECT_EQ(call_guest_f(gva::PadGetLeftStickAngle, {0}), static_cast<float>(double{expected_angle(r.x, r.y)} - heading));
        }
    }
    sticks(0, {128, 128, 255, 128});
    EXPECT_EQ(call_guest_f(gva::PadGetRightStickAngle, {0}), expected_angle(255, 128));
}

TEST_F(AnglesTest, RestingSticksAndMissingPadsHaveNoDirection) {
    for (float h : {0.0f, 2.0f, -999.0f}) {
        heading = h;
        sticks(0, {100, 190, 128, 128});  // both inside the default dead zones
        EXPECT_EQ(call_guest_f(gva::PadGetLeftStickAngle, {0}), kNone);
        EXPECT_EQ(call_guest_f(gva::PadGetStickAngle, {0, 26, 27}), kNone);
    }
    EXPECT_EQ(heading_.calls(), 0u);

    // A pad of type 0 reads no control at all.
    int reads = 0;
    ScopedFake control(gva::PadGetControl, [&] { ++reads; answer_eax(255); ret(); });
    sticks(1, {255, 255, 255, 255});
    EXPECT_EQ(call_guest_f(gva::PadGetRightStickAngle, {1}), kNone);
    EXPECT_EQ(call_guest_f(gva::PadGetLeftStickAngle, {1}), kNone);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(sqrt_.calls(), 2u * 3u);  // only the resting-stick calls above reached it
}

TEST_F(AnglesTest, RemapButtonCode) {
    ScopedFake config(gva::GetButtonConfigCode, [] {
        answer_eax(load32(0x389B14 + 40 * load32(cpu.esp + 4) + 4 * load32(cpu.esp + 8)));
        ret();
    });
    store32(0x243BE8, 6);  // four columns searched
    for (uint32_t k = 0; k < 10; ++k) {
        store32(0x389B14 + 4 * k, 100 + k);        // row 0: defaults
        store32(0x389B14 + 40 + 4 * k, 200 + k);   // configuration 0
        store32(0x389B14 + 80 + 4 * k, 300 + k);   // configuration 1
    }
    store32(0x389B0C, 101);  // never remapped, though in row 0
    store32(0x389B10, 102);
    const struct {
        int32_t configuration;
        uint32_t code, result;
    } rows[] = {
        {-1, 103, 103}, {0, 103, 203}, {1, 103, 303}, {1, 100, 300},
        {1, 101, 101}, {1, 102, 102},
        {1, 104, 104},  // column 4: beyond the count
        {0, 555, 555},
    };
    for (const auto& r : rows)
        EXPECT_EQ(call_guest(gva::RemapButtonCode, {static_cast<uint32_t>(r.configuration), r.code}), r.result)
            << r.configuration << " " << r.code;
    cpu.eax = 5;
    EXPECT_EQ(call_guest(gva::ReturnZeroWithFrame, {1, 2}), 0u);
}
