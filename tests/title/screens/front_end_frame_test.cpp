// The front-end task's frame step over the storage variant's cases, and the menu music's cue.
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/save_profile.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"

// Checks which overlay states make the frame step build the variant, which make it close the
// overlay, and that the current screen's frame is dispatched last either way. Both routines are
// faked, so a case is judged by the recorded calls and the words left in guest memory. The music
// test follows the stored volume through its conversion into the cue's arguments.
GUEST_EXTERN(PlayCue, 0x13796D)
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)

using namespace screens;

namespace {
class FrontEndFrame : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::BuildScreenVariant, 0);
        trace.fake(gva::DispatchScreenFrame, 0);
        store32(kCurrentScreen, 23);
    }
};

TEST_F(FrontEndFrame, VariantCasesThenTheScreensFrame) {
    struct Case {
        uint32_t mode, request, kind, step, phase;
        size_t builds;
        uint32_t mode_after, request_after, kind_after;
    };
    // Closing needs both a step of at least 99 and phase 3: 98 in phase 3 and 120 in phase 2 still
    // build. That close clears the kind but keeps the request, whereas a kind already 0 clears the
    // request.
    const Case cases[] = {
        {3, 0, 2, 0, 0, 1, 3, 0, 2},      // name entry and its variants: one build
        {1, 5, 0, 0, 2, 0, 0, 0, 0},      // the kind over: closed
        {1, 5, 7, 98, 3, 1, 1, 5, 7},     // still stepping
        {1, 5, 7, 99, 3, 0, 0, 5, 0},     // finished and answered: closed
        {1, 5, 7, 120, 2, 1, 1, 5, 7},    // finished, box open
        {1, 0, 7, 0, 0, 0, 1, 0, 7},      // no request
        {0, 5, 7, 0, 0, 0, 0, 5, 7},
    };
    for (const Case& c : cases) {
        trace.clear();
        // The step writes some of these words back, so each case stores all five afresh.
        store32(kOverlayMode, c.mode);
        store32(profile::kVariantRequest, c.request);
        store32(profile::kVariantKind, c.kind);
        store32(profile::kVariantStep, c.step);
        store32(kOverlayPhase, c.phase);
        call_guest_v(gva::StepScreenFrame, {});
        EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), c.builds) << c.mode << " " << c.step;
        EXPECT_EQ(load32(kOverlayMode), c.mode_after) << c.mode << " " << c.step;
        EXPECT_EQ(load32(profile::kVariantRequest), c.request_after);
        EXPECT_EQ(load32(profile::kVariantKind), c.kind_after);
        EXPECT_EQ(trace.order().back(), gva::DispatchScreenFrame);
        EXPECT_EQ(trace.calls().back().arg[0], 23u);
    }
}

TEST_F(FrontEndFrame, MenuMusicAtItsVolume) {
    store32(0x389AEC, 70);
    trace.fake(gva::VolumeStepToLevel, 0, [] {
        EXPECT_EQ(f32_from_bits(stack_arg32(0)), 70.0f);
        // The level is returned on the x87 stack, not in eax; the cue then receives it as a 32-bit
        // float.
        fld(0.7);
    });
    trace.fake(gva::PlayCue, 0x4242);
    EXPECT_EQ(call_guest(gva::PlayMenuMusic, {}), 0x4242u);
    const GuestCall cue = trace.of(gva::PlayCue).at(0);
    EXPECT_EQ(cue.arg[0], 5294u);
    EXPECT_EQ(cue.arg[1], 0u);
    EXPECT_EQ(cue.arg[2], 10u);
    EXPECT_EQ(cue.argf(3), 0.7f);
    EXPECT_EQ(cue.arg[4], 0u);
}
}  // namespace
