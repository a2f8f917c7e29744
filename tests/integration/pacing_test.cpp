// Pacing: the scene's 60 presents at an interval of one vertical blank take about one second of
// the guest's vertical blanks, and the game window shows every one of the frames, in order,
// each once.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/first_light_fixture.h"

namespace {
// One run of the scene. Checks what must hold on any machine (every flip counted once, the frames
// moving only forward) and answers whether the timing stayed within the loaded-machine bounds.
bool paced_run(const std::string& dir, std::string& output) {
    const ChildResult r = first_light_boot(dir, FirstLightScene::kPicture);
    output = r.output;
    EXPECT_TRUE(r.exited(0)) << r.output;
    const auto vblanks = first_light_values(r.output, "vblanks");
    const auto counted = first_light_values(r.output, "window_frames");
    const auto shown = first_light_values(r.output, "shown");
    if (!r.exited(0) || vblanks.size() != 1u || counted.size() != 1u || counted[0].size() != 3u ||
        shown.size() != 1u) {
        ADD_FAILURE() << "the scene printed no counts\n" << r.output;
        return true;  // nothing a second run would change
    }
    // Each frame is flipped at the blank after the one before it, and the last present returns
    // once the GPU has flipped the frame two before it (the library lets the title run two
    // frames ahead): 58 to 60 blanks.
    const double frames = kFirstLightFrames;
    EXPECT_GE(vblanks[0][0], frames - 2) << r.output;
    const double missed_blanks = vblanks[0][0] > frames ? vblanks[0][0] - frames : 0;

    // The window's count: every flip shown (a pass comes with each), none passed over, and no
    // frame drawn again while the next was due.
    const double shown_frames = counted[0][0], passed_over = counted[0][1], redrawn = counted[0][2];
    EXPECT_EQ(shown_frames + passed_over, frames) << r.output;

    // What the window showed, read back from it: the frames move only forward, to the last
    // (the OpenGL back end's picture of a flip is the frame before it, and the device's first
    // flips come before the scene's).
    std::vector<int> seen;
    for (double f : shown[0])
        if (f >= 0) seen.push_back(int(f));  // before the first flip the window shows black
    EXPECT_FALSE(seen.empty()) << r.output;
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << r.output;
    if (!seen.empty()) {
        EXPECT_GE(seen.back(), kFirstLightFrames - 3) << r.output;
    }

    // Tolerance for a loaded machine (tests run side by side), where the window's thread or the
    // GPU's can be kept off the processor for a refresh or more: a frame whose drawing is not
    // done by its blank waits for the next one, and a tenth of the frames may be passed over or
    // drawn again (the faults this guards against lose a third of them on every run).
    constexpr double kLoadedMachineFrames = 6;
    return vblanks[0][0] <= frames * 1.5 && passed_over <= kLoadedMachineFrames &&
           redrawn <= missed_blanks + kLoadedMachineFrames;
}
}  // namespace

// A machine busy enough to starve the scene's threads for a whole run happens in a parallel test
// run; it does not happen three runs in a row, while a pacing fault shows on every run.
TEST(FirstLightPacing, SixtyPresentsTakeAboutASecondOfVblanksAndEachFrameIsShownOnceInOrder) {
    const TempFolder folder = first_light_temp_folder();
    const std::string& dir = folder.path();
    std::string output;
    bool paced = false;
    for (int attempt = 0; attempt < 3 && !paced && !HasFailure(); ++attempt) paced = paced_run(dir, output);
    EXPECT_TRUE(paced) << "blanks, frames passed over or drawn again beyond the bounds in three runs\n" << output;
}
