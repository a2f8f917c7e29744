// Calibrated control values, dead-zone limits, the digitised mapped value, and every
// accessor and its twin through the control map.
#include "tests/title/input/input_fixture.h"

GUEST_EXTERN(PadGetCalibratedControl, 0x01A504)
GUEST_EXTERN(PadGetMappedCalibratedControl, 0x01A7D7)
GUEST_EXTERN(PadGetMappedControl, 0x01A4C2)
GUEST_EXTERN(PadSetControlMap, 0x01AB0D)
GUEST_EXTERN(PadSetDeadZone, 0x01ABB9)
GUEST_EXTERN(PadSetMappedDeadZone, 0x01AC0C)
GUEST_EXTERN(PadSetOutputRange, 0x01AE07)
GUEST_EXTERN(PadCentreAxisInDeadZone, 0x01998F)

namespace {
class CalibrationTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        init();
    }
    static uint32_t calibrated(unsigned c, uint8_t byte) {
        store8(rec(0) + pad::kCurrent + c, byte);
        return call_guest(gva::PadGetCalibratedControl, {0, c});
    }
};
}  // namespace

TEST_F(CalibrationTest, DefaultsMapButtonsAndAxes) {
    const struct {
        unsigned control;
        uint8_t byte;
        uint32_t value;
    } rows[] = {
        {0, 63, 0}, {0, 64, 0}, {0, 65, 1}, {0, 255, 255},
        {26, 192, 128}, {26, 193, 130}, {26, 255, 255}, {26, 0, 0}, {26, 64, 128}, {26, 63, 126},
    };
    for (const auto& r : rows) EXPECT_EQ(calibrated(r.control, r.byte), r.value) << r.control << " byte " << int{r.byte};
    EXPECT_EQ(call_guest(gva::PadGetCalibratedControl, {4, 0}), 0u);
    EXPECT_EQ(call_guest(gva::PadGetCalibratedControl, {0, 34}), 0u);
}

TEST_F(CalibrationTest, OutputRangeStretchesTheTravel) {
    call_guest_v(gva::PadSetOutputRange, {0, 0, 20, 200});
    EXPECT_EQ(calibrated(0, 64), 20u);
    EXPECT_EQ(calibrated(0, 255), 200u);
    EXPECT_EQ(calibrated(0, 10), 0u);
    // An axis with the full range keeps its end.
    call_guest_v(gva::PadSetOutputRange, {0, 26, 0, 255});
    EXPECT_EQ(calibrated(26, 255), 255u);
}

TEST_F(CalibrationTest, DeadZoneSettersRefuseValuesThatBreakTheDivisor) {
    const struct {
        unsigned control, value, stored;
    } rows[] = {{26, 127, 64}, {26, 126, 126}, {0, 255, 64}, {0, 200, 200}, {0, 0x1C8, 200}};
    for (const auto& r : rows) {
        store8(rec(0) + pad::kDeadZone + r.control, 64);
        call_guest_v(gva::PadSetDeadZone, {0, r.control, r.value});
        EXPECT_EQ(load8(rec(0) + pad::kDeadZone + r.control), r.stored) << r.control << " " << r.value;
    }
    // The twin judges by the map entry: control 0 mapped onto axis 26.
    store8(rec(0) + pad::kDeadZone + 26, 64);
    call_guest_v(gva::PadSetControlMap, {0, 0, 26});
    call_guest_v(gva::PadSetMappedDeadZone, {0, 0, 127});
    EXPECT_EQ(load8(rec(0) + pad::kDeadZone + 26), 64u);
    call_guest_v(gva::PadSetMappedDeadZone, {0, 0, 100});
    EXPECT_EQ(load8(rec(0) + pad::kDeadZone + 26), 100u);
}

TEST_F(CalibrationTest, MappedCalibratedControlDigitisesAnAnalogSource) {
    store32(rec(0) + pad::kDigital + 4 * 8, 0);   // trigger 8 analog
    store32(rec(0) + pad::kDigital + 4 * 28, 0);  // axis 28 analog
    call_guest_v(gva::PadSetControlMap, {0, 0, 8});
    call_guest_v(gva::PadSetControlMap, {0, 27, 28});
    call_guest_v(gva::PadSetControlMap, {0, 1, 2});
    const struct {
        unsigned control, source;
        uint8_t byte;
        uint32_t value;
    } rows[] = {
        {0, 8, 65, 255}, {0, 8, 63, 0},                       // button from analog: any non-zero
        {27, 28, 193, 255}, {27, 28, 10, 0}, {27, 28, 128, 128},  // axis: sides of 128
        {1, 2, 65, 1},                                         // digital source: unchanged
    };
    for (const auto& r : rows) {
        store8(rec(0) + pad::kCurrent + r.source, r.byte);
        EXPECT_EQ(call_guest(gva::PadGetMappedCalibratedControl, {0, r.control}), r.value) << r.control;
    }
    store8(rec(0) + pad::kCurrent + 8, 77);
    EXPECT_EQ(call_guest(gva::PadGetMappedControl, {0, 0}), 77u);
    call_guest_v(gva::PadSetControlMap, {0, 0, 34});  // refused
    EXPECT_EQ(load8(rec(0) + pad::kMap), 8u);
}

TEST_F(CalibrationTest, CentreAxisInDeadZone) {
    for (auto [byte, after] : {std::pair{64, 64}, {65, 128}, {191, 128}, {192, 192}}) {
        store8(rec(1) + pad::kCurrent + 27, static_cast<uint8_t>(byte));
        call_guest_v(gva::PadCentreAxisInDeadZone, {rec(1), 27});
        EXPECT_EQ(current(1, 27), after) << byte;
    }
}

// Every one-field accessor and its twin: the direct form acts on the control given, the twin
// on that control's map entry; both refuse pad 4 and control 34 and use low bytes only.
namespace {
struct Accessor {
    const char* name;
    GuestVa direct, twin;
    uint32_t field;
    unsigned width;
    bool setter;
    unsigned values;  // value arguments of a setter (2: a pair setter, field is the first)
    uint32_t second_field;
};
// clang-format off
const Accessor kAccessors[] = {
    {"ControlZone", 0x01A97E, 0x01AA5E, pad::kCurrent, 1, false, 0, 0},  // first: default dead zones
    {"ControlState", 0x01A89A, 0x01A8CA, pad::kState, 4, false, 0, 0},
    {"LastEdge", 0x01A90C, 0x01A93C, pad::kLastEdge, 4, false, 0, 0},
    {"TapCount", 0x01B157, 0x01B190, pad::kTapCount, 1, false, 0, 0},
    {"TapTimer", 0x01B285, 0x01B248, pad::kTapTimer, 1, false, 0, 0},
    {"DeadZone", 0x01AB47, 0x01AB77, pad::kDeadZone, 1, false, 0, 0},
    {"OutputFloor", 0x01AC4B, 0x01AC7B, pad::kFloor, 1, false, 0, 0},
    {"OutputCeiling", 0x01ACBD, 0x01ACED, pad::kCeiling, 1, false, 0, 0},
    {"HasTapCount", 0x01B0D5, 0x01B11A, pad::kTapCount, 1, false, 0, 0},
    {"IsTapWindowOpen", 0x01B20A, 0x01B1CD, pad::kTapTimer, 1, false, 0, 0},
    {"SetRepeatDelay", 0x01AE61, 0x01AE92, pad::kRepeatDelay, 1, true, 1, 0},
    {"SetRepeatInterval", 0x01AED1, 0x01AF02, pad::kRepeatInterval, 1, true, 1, 0},
    {"SetTapWindow", 0x01AF9B, 0x01AFCC, pad::kTapWindow, 1, true, 1, 0},
    {"SetTapMode", 0x01B00B, 0x01B03C, pad::kTapMode, 4, true, 1, 0},
    {"SetDeadZone", 0x01ABB9, 0x01AC0C, pad::kDeadZone, 1, true, 1, 0},
    {"SetOutputFloor", 0x01AD2F, 0x01AD5E, pad::kFloor, 1, true, 1, 0},
    {"SetOutputCeiling", 0x01AD9B, 0x01ADCA, pad::kCeiling, 1, true, 1, 0},
    {"SetRepeat", 0x01AF41, 0x01AF6E, pad::kRepeatDelay, 1, true, 2, pad::kRepeatInterval},
    {"SetTap", 0x01B07B, 0x01B0A8, pad::kTapWindow, 1, true, 2, pad::kTapMode},
    {"SetOutputRange", 0x01AE07, 0x01AE34, pad::kFloor, 1, true, 2, pad::kCeiling},
    {"ClearLastEdge", 0x01AA9B, 0x01AACB, pad::kLastEdge, 4, true, 0, 0},
};
// clang-format on

uint32_t field_at(unsigned p, uint32_t field, unsigned width, unsigned c) {
    const GuestVa va = pad::record(p) + field + width * c;
    return width == 1 ? load8(va) : load32(va);
}
void put_field(unsigned p, uint32_t field, unsigned width, unsigned c, uint32_t v) {
    const GuestVa va = pad::record(p) + field + width * c;
    if (width == 1) store8(va, static_cast<uint8_t>(v));
    else store32(va, v);
}
// What a getter should answer for a field value (zone and flag getters derive it).
uint32_t getter_result(const Accessor& a, uint32_t v) {
    const std::string n = a.name;
    if (n == "ControlZone") return v >= 64 ? 2 : 1;  // a button with the default dead zone
    if (n == "HasTapCount" || n == "IsTapWindowOpen") return v != 0;
    return v;
}
unsigned width_of(uint32_t field) { return field == pad::kTapMode ? 4 : 1; }
}  // namespace

TEST_F(CalibrationTest, AccessorsAndTheirTwinsThroughTheMap) {
    call_guest_v(gva::PadSetControlMap, {2, 3, 5});  // control 3 of pad 2 reads control 5
    for (const Accessor& a : kAccessors) {
        SCOPED_TRACE(a.name);
        if (!a.setter) {
            put_field(2, a.field, a.width, 3, 20);
            put_field(2, a.field, a.width, 5, 100);
            EXPECT_EQ(call_guest(a.direct, {0x102, 0x203}), getter_result(a, 20));
            EXPECT_EQ(call_guest(a.twin, {2, 3}), getter_result(a, 100));
            for (GuestVa fn : {a.direct, a.twin}) {
                EXPECT_EQ(call_guest(fn, {4, 3}), 0u);
                EXPECT_EQ(call_guest(fn, {2, 34}), 0u);
            }
            continue;
        }
        for (unsigned c : {3u, 5u}) put_field(2, a.field, a.width, c, 50);
        // The direct form on control 3, low bytes only for its byte values.
        call_guest_v(a.direct, {2, 0x303, 0x10A, 0x10B});
        const uint32_t first = a.values == 0 ? 0 : a.width == 1 ? 0x0A : 0x10A;
        EXPECT_EQ(field_at(2, a.field, a.width, 3), first);
        if (a.values == 2) {
            const unsigned w2 = width_of(a.second_field);
            EXPECT_EQ(field_at(2, a.second_field, w2, 3), w2 == 1 ? 0x0Bu : 0x10Bu);
        }
        // The twin on control 3 acts on control 5.
        call_guest_v(a.twin, {2, 3, 12, 13});
        EXPECT_EQ(field_at(2, a.field, a.width, 5), a.values == 0 ? 0u : 12u);
        if (a.values == 2) {
            EXPECT_EQ(field_at(2, a.second_field, width_of(a.second_field), 5), 13u);
        }
        // Out of range: nothing changes.
        put_field(2, a.field, a.width, 5, 50);
        for (GuestVa fn : {a.direct, a.twin}) {
            call_guest_v(fn, {4, 5, 1, 1});
            call_guest_v(fn, {2, 34, 1, 1});
        }
        EXPECT_EQ(field_at(2, a.field, a.width, 5), 50u);
        EXPECT_EQ(field_at(3, a.field, a.width, 5), field_at(3, a.field, a.width, 6));
    }
}
