// The pool quads in pairs and the overlay effects' stop, as the calls they make.
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

namespace {
constexpr float kPivotOffset = 3.0f, kDrop = 20.0f;

// Records the quad and effect calls without running them, so the tests see which quads a pair
// stands for and where they would go.
class QuadPairs : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        storef32(0x232034, kPivotOffset);
        storef32(0x2313C0, kDrop);
        for (GuestVa va : {gva::HideScreenQuads, gva::ShowScreenQuads, gva::PlaceScreenQuad, gva::StopEffect}) trace.fake(va);
    }
    // Arguments 0 and 1 are the first and last quad, both included; a single quad shows as the
    // same number twice.
    std::vector<std::pair<uint32_t, uint32_t>> ranges(GuestVa va) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const GuestCall& c : trace.of(va)) out.emplace_back(c.arg[0], c.arg[1]);
        return out;
    }
};

TEST_F(QuadPairs, HideAndShowChooseTheQuadsOfThePair) {
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    const struct {
        uint32_t n, which;
        Ranges quads;
    } cases[] = {{0, 0, {{4, 5}}}, {0, 2, {{4, 4}}}, {0, 1, {{5, 5}}}, {29, 3, {{62, 63}}}, {7, 0xFFFFFFFF, {{18, 19}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        trace.clear();
        call_guest_v(gva::HideQuadPair, {c.n, c.which});
        EXPECT_EQ(ranges(gva::HideScreenQuads), c.quads);
        EXPECT_TRUE(trace.of(gva::ShowScreenQuads).empty());
        // Cleared between the two calls, so that each routine is seen to use its own call and not
        // the opposite one.
        trace.clear();
        call_guest_v(gva::ShowQuadPair, {c.n, c.which});
        EXPECT_EQ(ranges(gva::ShowScreenQuads), c.quads);
        EXPECT_TRUE(trace.of(gva::HideScreenQuads).empty());
    }
}

TEST_F(QuadPairs, PlaceSetsBothQuadsThenTurnsTheSecondAboutThePivot) {
    std::vector<float> pivot;
    // The pivot is passed by address, so it is read while the call is running; the memory behind
    // it may be reused once the routine returns.
    trace.fake(gva::RotateScreenQuad, 0, [&] {
        pivot = {static_cast<float>(loadf32(stack_arg32(2))), static_cast<float>(loadf32(stack_arg32(2) + 4))};
    });
    // Angle 0 is included because the rotation must be called even when it turns nothing.
    for (const float angle : {0.0f, 0.5f}) {
        SCOPED_TRACE(angle);
        trace.clear();
        call_guest_v(gva::PlaceQuadPair, {f32_bits(40.0f), f32_bits(60.0f), f32_bits(angle), 2});
        EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::PlaceScreenQuad, gva::PlaceScreenQuad, gva::RotateScreenQuad}));
        const auto place = trace.of(gva::PlaceScreenQuad);
        EXPECT_EQ((std::vector<float>{static_cast<float>(place[0].arg[0]), place[0].argf(1), place[0].argf(2)}),
                  (std::vector<float>{8, 40.0f, 60.0f}));
        // The second quad sits 20 lower, at y 80.
        EXPECT_EQ((std::vector<float>{static_cast<float>(place[1].arg[0]), place[1].argf(1), place[1].argf(2)}),
                  (std::vector<float>{9, 40.0f, 60.0f + kDrop}));
        const GuestCall turn = trace.of(gva::RotateScreenQuad).at(0);
        EXPECT_EQ(turn.arg[0], 9u);
        EXPECT_EQ(turn.argf(1), angle);
        // The pivot is (43, 63), measured from the position given for the pair and not from the
        // second quad's lowered one.
        EXPECT_EQ(pivot, (std::vector<float>{40.0f + kPivotOffset, 60.0f + kPivotOffset}));
    }
}

TEST_F(QuadPairs, OverlayEffectsStopInOrderOnlyWhenRunning) {
    std::vector<uint32_t> asked;
    // Ids 114 and 119 count as running and return a value different from the id. This shows that
    // StopEffect receives what the lookup returned.
    trace.fake(gva::IsValidEffectId, 0, [&] {
        asked.push_back(stack_arg32(0));
        cpu.eax = stack_arg32(0) == 114 || stack_arg32(0) == 119 ? 0x500000 + stack_arg32(0) : 0;
    });
    call_guest_v(gva::StopOverlayEffects, {});
    EXPECT_EQ(asked, (std::vector<uint32_t>{113, 114, 115, 116, 117, 118, 119, 120}));
    std::vector<uint32_t> stopped;
    for (const GuestCall& c : trace.of(gva::StopEffect)) stopped.push_back(c.arg[0]);
    EXPECT_EQ(stopped, (std::vector<uint32_t>{0x500000 + 114, 0x500000 + 119}));
    trace.clear();
    // The fake answers 0 for 121, so the single stop must also do nothing for an effect that is
    // not running.
    call_guest_v(gva::StopEffectById, {121});
    EXPECT_TRUE(trace.of(gva::StopEffect).empty());
}
}  // namespace
