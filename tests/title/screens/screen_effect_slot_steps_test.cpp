// The screen effect slots: starts and restarts by state and period (an unordered compare counts
// as below), the frame step rounded to single, the reset keeping the ids, the placing of a slot's
// effect, the standard ids and the front-end camera.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screens_b_names.h"

GUEST_EXTERN(SetCameraPointA, 0x098E19)
GUEST_EXTERN(SetCameraPointB, 0x098E38)
GUEST_EXTERN(SetCameraPointC, 0x098E57)

using namespace screens;

namespace {
constexpr GuestVa kObjects = 0x500000;  // effect id e runs object kObjects + e, except id 0

class EffectSlots : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::IsValidEffectId, 0, [] { cpu.eax = stack_arg32(0) != 0 ? kObjects + stack_arg32(0) : 0; });
        for (const GuestVa va : {gva::StopEffect, gva::UpdateEffectGroup, gva::SetEffectActive, gva::SetEffectPos,
                                 gva::SetCameraPointA, gva::SetCameraPointB, gva::SetCameraPointC})
            trace.fake(va, 0);
        for (uint32_t n = 0; n < 22; ++n) slot(n, 0, 999999.0f, 0, 0);
    }
    static void slot(uint32_t n, float time, float period, uint16_t state, uint16_t id) {
        guest_store<float>(effect_slot(n) + kSlotTime, time);
        guest_store<float>(effect_slot(n) + kSlotPeriod, period);
        store16(effect_slot(n) + kSlotState, state);
        store16(effect_slot(n) + kSlotEffect, id);
    }
    std::vector<uint32_t> restarted() const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : trace.of(gva::StopEffect)) out.push_back(c.arg[0] - kObjects);
        return out;
    }
};

TEST_F(EffectSlots, StartsAndRestartsByStateAndPeriod) {
    guest_store<float>(0x23224C, 0.1f);
    slot(0, 0, 5, 2, 7);               // asked: started once, state 1
    slot(1, 5, 5, 2, 8);               // asked at its period: restarted, time 0, state stays 2
    slot(2, 0, 0, 0, 9);               // period 0: restarted every frame
    slot(3, 0, 5, 2, 0);               // no running effect: state and time still change
    slot(4, std::nanf(""), 5, 2, 10);  // unordered counts as below
    slot(5, 1, 5, 1, 11);              // started: nothing
    call_guest_v(gva::UpdateScreenEffectSlots, {});
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{7, 8, 9, 10}));
    EXPECT_EQ(trace.of(gva::UpdateEffectGroup).at(0).arg[1], 2u);
    EXPECT_EQ(trace.of(gva::SetEffectActive).at(0).arg[1], 1u);
    const uint16_t states[6] = {1, 2, 0, 1, 1, 1};
    for (uint32_t n = 0; n < 6; ++n) EXPECT_EQ(load16(effect_slot(n) + kSlotState), states[n]) << n;
    EXPECT_EQ(guest_load<float>(effect_slot(1)), 0.1f);
    EXPECT_EQ(guest_load<float>(effect_slot(3)), 0.1f);
    // The step is rounded to single at the store: 1 + 0.1 as a float.
    EXPECT_EQ(guest_load<float>(effect_slot(5)), 1.0f + 0.1f);
    trace.clear();
    call_guest_v(gva::UpdateScreenEffectSlots, {});
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{8, 9}));  // slot 1 through its state now
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 1u);
}

TEST_F(EffectSlots, ResetStopsAndKeepsTheIds) {
    slot(0, 3, 4, 2, 7);
    slot(1, 3, 4, 1, 0xFFFF);  // no id: only the fields cleared
    slot(2, 3, 4, 1, 0);       // an id without a running effect
    call_guest_v(gva::ResetScreenEffectSlots, {});
    EXPECT_EQ(restarted(), std::vector<uint32_t>{7});
    EXPECT_EQ(trace.of(gva::IsValidEffectId).size(), 21u);
    for (uint32_t n = 0; n < 22; ++n) {
        EXPECT_EQ(load32(effect_slot(n) + kSlotPeriod), 0x497423F0u);
        EXPECT_EQ(load32(effect_slot(n) + kSlotTime), 0u);
        EXPECT_EQ(load16(effect_slot(n) + kSlotState), 0u);
    }
    EXPECT_EQ(load16(effect_slot(0) + kSlotEffect), 7u);
    EXPECT_EQ(load16(effect_slot(1) + kSlotEffect), 0xFFFFu);
}

TEST_F(EffectSlots, PlacingAndTheStandardIds) {
    guest_store<float>(0x2313C4, 4.0f);
    guest_store<float>(0x232248, -2.0f);
    slot(5, 0, 1, 0, 12);
    call_guest_v(gva::StartScreenItemEffect, {5, f32_bits(10.0f), f32_bits(3.0f)});
    const GuestCall pos = trace.of(gva::SetEffectPos).at(0);
    EXPECT_EQ(pos.arg[0], kObjects + 12);
    EXPECT_EQ(pos.argf(1), 2.5f);
    EXPECT_EQ(pos.argf(2), -1.5f);
    EXPECT_EQ(pos.arg[3], 0u);
    EXPECT_TRUE(trace.of(gva::StopEffect).empty());
    EXPECT_EQ(load16(effect_slot(5) + kSlotState), 0u);
    slot(6, 0, 1, 0, 0);
    trace.clear();
    call_guest_v(gva::StartScreenItemEffect, {6, 0, 0});
    EXPECT_TRUE(trace.of(gva::SetEffectPos).empty());

    trace.clear();
    trace.fake(gva::StartScreenItemEffect);
    call_guest_v(gva::StartScreenItemEffects, {});
    const uint16_t ids[22] = {97, 94, 0, 0, 0, 12, 0, 0, 0, 0, 94, 95, 0, 0, 0, 0, 106, 108, 109, 111, 107, 110};
    for (uint32_t n = 0; n < 22; ++n) EXPECT_EQ(load16(effect_slot(n) + kSlotEffect), ids[n]) << n;
    const auto placed = trace.of(gva::StartScreenItemEffect);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].argf(1), 10.0f);
    EXPECT_EQ(placed[0].argf(2), 25.0f);
    EXPECT_EQ(placed[1].arg[0], 1u);
    EXPECT_EQ(placed[1].argf(1), -95.0f);
    EXPECT_EQ(placed[1].argf(2), 24.0f);
    EXPECT_EQ(guest_load<float>(effect_slot(0) + kSlotPeriod), 999999.0f);

    call_guest_v(gva::SetScreenCamera, {});
    EXPECT_EQ(trace.of(gva::SetCameraPointA).at(0).argf(0), 600.0f);
    EXPECT_EQ(trace.of(gva::SetCameraPointB).at(0).arg[0], 0u);
    EXPECT_EQ(trace.of(gva::SetCameraPointC).at(0).argf(1), 1.0f);
}
}  // namespace
