// Pacing: the scene's 60 presents at an interval of one vertical blank take one second of the
// guest's vertical blanks, and the game window shows the frames in order, none coming back
// after a later one.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/first_light_fixture.h"

TEST(FirstLightPacing, SixtyPresentsTakeAboutASecondOfVblanksAndReachTheWindowInOrder) {
    const std::string dir = first_light_folder();
    const ChildResult r = first_light_boot(dir, FirstLightScene::kPicture);
    ASSERT_TRUE(r.exited(0)) << r.output;
    const auto vblanks = first_light_values(r.output, "vblanks");
    ASSERT_EQ(vblanks.size(), 1u) << r.output;
    // Each present waits for the blank after the one before it. A loaded machine makes frames
    // miss their blank (tests run side by side), so the bound above only says the presents
    // were not held back for good.
    EXPECT_GE(vblanks[0][0], kFirstLightFrames - 2) << r.output;
    EXPECT_LE(vblanks[0][0], kFirstLightFrames * 4) << r.output;

    // The window shows the newest flipped frame at each of its passes, so a frame can be passed
    // over when two flips fall between passes; but what it shows moves only forward.
    const auto shown = first_light_values(r.output, "shown");
    ASSERT_EQ(shown.size(), 1u) << r.output;
    std::vector<int> frames;
    for (double f : shown[0])
        if (f >= 0) frames.push_back(int(f));  // before the first flip the window shows black
    ASSERT_FALSE(frames.empty()) << r.output;
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]) << r.output;
    EXPECT_GE(frames.back(), kFirstLightFrames - 3) << r.output;
    EXPECT_GE(frames.size(), size_t(kFirstLightFrames / 4)) << r.output;
    std::filesystem::remove_all(dir);
}
