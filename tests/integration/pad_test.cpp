// The pad: a press and a stick movement on SDL's virtual controller reach the title through
// the emulated USB controller and the pad-state query within two of its frames, with the
// values the peripheral library gives them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/first_light_fixture.h"

TEST(FirstLightPad, PressAndStickReachTheTitleThroughTheUsbControllerWithinTwoFrames) {
    const std::string dir = first_light_folder();
    const ChildResult r = first_light_boot(dir, FirstLightScene::kPad);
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
    std::filesystem::remove_all(dir);
}
