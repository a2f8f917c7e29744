// Pacing: the scene's 60 presents at an interval of one vertical blank take about one second of
// the guest's vertical blanks, and the game window shows every one of the frames, in order,
// each once.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/first_light_fixture.h"

TEST(FirstLightPacing, SixtyPresentsTakeAboutASecondOfVblanksAndEachFrameIsShownOnceInOrder) {
    const std::string dir = first_light_folder();
    const ChildResult r = first_light_boot(dir, FirstLightScene::kPicture);
    ASSERT_TRUE(r.exited(0)) << r.output;
    const auto vblanks = first_light_values(r.output, "vblanks");
    ASSERT_EQ(vblanks.size(), 1u) << r.output;
    // Each frame is flipped at the blank after the one before it, and the last present returns
    // once the GPU has flipped the frame two before it (the library lets the title run two
    // frames ahead): 58 to 60 blanks. Tolerance: on a loaded machine (tests run side by side) a
    // frame whose drawing is not done by its blank waits for the next one.
    const double frames = kFirstLightFrames;
    EXPECT_GE(vblanks[0][0], frames - 2) << r.output;
    EXPECT_LE(vblanks[0][0], frames * 1.5) << r.output;
    const double missed_blanks = vblanks[0][0] > frames ? vblanks[0][0] - frames : 0;

    // The window's count: every flip shown (a pass comes with each), none passed over, and no
    // frame drawn again while the next was due. Tolerance for a loaded machine, where the
    // window's thread or the GPU's can be kept off the processor for a refresh or more: a tenth
    // of the frames passed over or drawn again (the faults this guards against lose a third).
    constexpr double kLoadedMachineFrames = 6;
    const auto counted = first_light_values(r.output, "window_frames");
    ASSERT_EQ(counted.size(), 1u) << r.output;
    ASSERT_EQ(counted[0].size(), 3u) << r.output;
    const double shown_frames = counted[0][0], passed_over = counted[0][1], redrawn = counted[0][2];
    EXPECT_EQ(shown_frames + passed_over, frames) << r.output;
    EXPECT_LE(passed_over, kLoadedMachineFrames) << "passed over\n" << r.output;
    EXPECT_LE(redrawn, missed_blanks + kLoadedMachineFrames) << "drawn again\n" << r.output;

    // What the window showed, read back from it: the frames move only forward, to the last
    // (the OpenGL back end's picture of a flip is the frame before it, and the device's first
    // flips come before the scene's).
    const auto shown = first_light_values(r.output, "shown");
    ASSERT_EQ(shown.size(), 1u) << r.output;
    std::vector<int> seen;
    for (double f : shown[0])
        if (f >= 0) seen.push_back(int(f));  // before the first flip the window shows black
    ASSERT_FALSE(seen.empty()) << r.output;
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << r.output;
    EXPECT_GE(seen.back(), kFirstLightFrames - 3) << r.output;
    std::filesystem::remove_all(dir);
}
