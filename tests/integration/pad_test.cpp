// The pad: a press and a stick movement on SDL's virtual controller reach the title through
// the emulated USB controller and the pad-state query within two of its frames, with the
// values the peripheral library gives them; pulling the controller and plugging it in again
// reach the title's device-change query as a removal and an insertion.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/first_light_fixture.h"

TEST(FirstLightPad, PressStickAndUnplugReachTheTitleThroughTheUsbController) {
    const TempFolder folder = first_light_temp_folder();
    const std::string& dir = folder.path();
    // Without the keyboard, which would otherwise feed pad 0 (and take its place) while the
    // controller is out.
    const ChildResult r = first_light_boot(dir, FirstLightScene::kPad, {{"ZUZAZE_KEYBOARD", "0"}});
    ASSERT_TRUE(r.exited(0)) << r.output;
    EXPECT_EQ(first_light_values(r.output, "mask"), std::vector<std::vector<double>>{{1}}) << r.output;
    // status, digital buttons, analog A, left stick x
    EXPECT_EQ(first_light_values(r.output, "idle"), (std::vector<std::vector<double>>{{0, 0, 0, 0}})) << r.output;
    const auto pressed = first_light_values(r.output, "pressed");
    ASSERT_EQ(pressed.size(), 1u) << r.output;
    EXPECT_GE(pressed[0][0], 1) << r.output;
    EXPECT_LE(pressed[0][0], 2) << "frames until the title saw it\n" << r.output;
    EXPECT_EQ(std::vector<double>(pressed[0].begin() + 1, pressed[0].end()),
              (std::vector<double>{0, 0x10, 255, kPadStickX}))
        << "Start is a digital button (0x10), A an analog one";

    // The controller thread looks every 4 ms and the library hears it at its next interrupt: a
    // few frames, however loaded the machine; the pulled pad is not connected (1167), the one
    // plugged in again answers.
    const auto removed = first_light_values(r.output, "removed");
    ASSERT_EQ(removed.size(), 1u) << r.output;
    EXPECT_GE(removed[0][0], 1) << r.output;
    EXPECT_LE(removed[0][0], 5) << "frames until the title saw the removal\n" << r.output;
    EXPECT_EQ(removed[0][1], 1167) << r.output;
    const auto inserted = first_light_values(r.output, "inserted");
    ASSERT_EQ(inserted.size(), 1u) << r.output;
    EXPECT_GE(inserted[0][0], 1) << r.output;
    EXPECT_LE(inserted[0][0], 10) << "frames until the title saw the insertion\n" << r.output;
    EXPECT_EQ(inserted[0][1], 0) << r.output;
}
