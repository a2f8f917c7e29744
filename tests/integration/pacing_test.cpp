// Pacing: every one of the scene's 60 presents at an interval of one vertical blank waits for a
// blank of its own, the next one, and the game window shows each frame once, in order, at that
// blank, with the frame's own picture: with the target readback pipelined (the default) and with
// it immediate. The GPU's blank and clock move in lockstep with the GPU and the window (see
// pacing_scene_fixture.cpp), so the bounds are exact and hold on a busy machine as on an idle one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/first_light_fixture.h"

namespace {

std::vector<double> values(const std::string& output, const char* key) {
    const auto v = first_light_values(output, key);
    return v.size() == 1 ? v[0] : std::vector<double>{};
}

}  // namespace

TEST(FirstLightPacing, EachPresentWaitsForTheNextBlankAndTheWindowShowsItThere) {
    for (const char* pipeline : {"1", "0"}) {
        SCOPED_TRACE(testing::Message() << "ZUZAZE_SYNC_PIPELINE=" << pipeline);
        const TempFolder folder = first_light_temp_folder();
        const ChildResult r =
            first_light_boot(folder.path(), FirstLightScene::kPacedPicture, {{"ZUZAZE_SYNC_PIPELINE", pipeline}});
        ASSERT_TRUE(r.exited(0)) << r.output;
        const std::vector<double> waited = values(r.output, "paced_waited"), early = values(r.output, "paced_early"),
                                  shown = values(r.output, "paced_shown"), window = values(r.output, "window_frames");
        ASSERT_EQ(waited.size(), size_t(kFirstLightFrames)) << r.output;
        ASSERT_EQ(early.size(), waited.size()) << r.output;
        ASSERT_EQ(shown.size(), waited.size()) << r.output;
        ASSERT_EQ(window.size(), 2u) << r.output;
        for (int k = 0; k < kFirstLightFrames; ++k) {
            SCOPED_TRACE(k);
            // The title is never late here, so each flip waits for the blank after the one before
            // (the first from where the lockstep took over, one or more blanks on).
            if (k > 0) {
                EXPECT_EQ(waited[k], 1) << "a flip that did not wait for the next blank";
            }
            EXPECT_EQ(early[k], 0) << "the frame reached the window before its blank";
            EXPECT_EQ(shown[k], k) << "the window showed another frame at this frame's blank";
        }
        EXPECT_EQ(window[0], kFirstLightFrames) << "each frame shown once";
        EXPECT_EQ(window[1], 0) << "none passed over";
    }
}
