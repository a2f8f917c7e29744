// SDL's one start: the parts a run names come up at once, with the host's hints and without
// SDL's signal handlers; a part left out or refused stays down for the run and says why, and
// its users (the sound output, the pads) answer as they do without it. SDL starts once per
// process, so each test runs in a process of its own.
#include "host/platform/sdl_start.h"

#include <SDL2/SDL.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/platform/audio_out.h"
#include "host/platform/host_pads.h"
#include "tests/support/default_signals.h"
#include "tests/support/fresh_process.h"
#include "tests/support/sdl_drivers.h"

namespace {

constexpr uint32_t kSdlFlags[] = {SDL_INIT_VIDEO, SDL_INIT_AUDIO, SDL_INIT_GAMECONTROLLER};
constexpr SdlPart kParts[] = {kSdlVideo, kSdlAudio, kSdlPads};

struct StartCase {
    const char* name;
    uint32_t parts;
    const char* video_driver;
    const char* audio_driver;
    uint32_t want_up;
    bool answer;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class SdlStartParts : public ::testing::TestWithParam<StartCase> {};

TEST_P(SdlStartParts, ComeUpAtOnceAndTheOthersSayWhyTheyAreDown) {
    if (!in_process_of_its_own()) return;
    const StartCase& c = GetParam();
    sdl_drivers_for_the_start(c.video_driver, c.audio_driver);
    EXPECT_STREQ(sdl_part_error(kSdlAudio), "") << "before the start";
    EXPECT_EQ(sdl_start(c.parts), c.answer);
    for (int i = 0; i < 3; ++i) {
        const bool up = (c.want_up & kParts[i]) != 0;
        EXPECT_EQ(sdl_part_up(kParts[i]), up) << "part " << i;
        EXPECT_EQ(SDL_WasInit(kSdlFlags[i]) != 0, up) << "SDL's own word on part " << i;
        const std::string why = sdl_part_error(kParts[i]);
        if (up)
            EXPECT_EQ(why, "") << "part " << i;
        else if (c.parts & kParts[i])
            EXPECT_TRUE(!why.empty() && why != "not started for this run") << "part " << i << ": " << why;
        else
            EXPECT_EQ(why, "not started for this run") << "part " << i;
    }
    // The hints were set before the start, and stay.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS), "1");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE), "0");

    // A second start, and every user's ask, start nothing more.
    EXPECT_EQ(sdl_start(kSdlEveryPart), c.want_up == kSdlEveryPart);
    EXPECT_EQ(audio_out_init(), (c.want_up & kSdlAudio) != 0);
    HostPadReading reading;
    host_pads_read(0, &reading);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SDL_WasInit(kSdlFlags[i]) != 0, (c.want_up & kParts[i]) != 0) << "part " << i;
    if (!(c.want_up & kSdlAudio)) {
        EXPECT_EQ(std::string(audio_out_error()), std::string("SDL audio unavailable: ") + sdl_part_error(kSdlAudio));
        EXPECT_FALSE(audio_out_fallback_open());
    }
    if (!(c.want_up & kSdlPads)) {
        EXPECT_EQ(host_pads_read(0, &reading), kHostPadNotConnected);
        EXPECT_EQ(host_pads_connection(0), 0u);
    }
    audio_out_close();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SdlStartParts,
    ::testing::Values(StartCase{"Everything", kSdlEveryPart, "offscreen", "dummy", kSdlEveryPart, true},
                      StartCase{"PadsOnly", kSdlPads, "offscreen", "dummy", kSdlPads, true},
                      StartCase{"WithoutSound", kSdlPads | kSdlVideo, "offscreen", "dummy", kSdlPads | kSdlVideo, true},
                      StartCase{"NoSoundDevice", kSdlEveryPart, "offscreen", "no_such_driver", kSdlPads | kSdlVideo, false},
                      StartCase{"NoDisplay", kSdlEveryPart, "no_such_driver", "dummy", kSdlPads | kSdlAudio, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A program without a start of its own (a test program) starts every part at the first ask.
TEST(SdlStart, TheFirstAskOfAProcessThatNeverStartedStartsEveryPart) {
    if (!in_process_of_its_own()) return;
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    EXPECT_TRUE(sdl_part_up(kSdlPads));
    for (uint32_t flags : kSdlFlags) EXPECT_NE(SDL_WasInit(flags), 0u) << flags;
}

// Drivers named once SDL has started would not be used: the test that names them fails.
TEST(SdlStart, DriversNamedAfterTheStartFailTheTest) {
    if (!in_process_of_its_own()) return;
    ASSERT_TRUE(sdl_part_up(kSdlAudio));
    EXPECT_NONFATAL_FAILURE(sdl_drivers_for_the_start(nullptr, "disk"), "SDL has started in this process already");
    EXPECT_STRNE(std::getenv("SDL_AUDIODRIVER"), "disk");
}

// SDL would take SIGINT and SIGTERM with the first subsystem that brings up its event queue and
// turn them into a quit event nobody reads: Ctrl+C and a terminate must still end the process
// once the sound output and the pads are up.
TEST(SdlStart, TheSoundOutputAndThePadsLeaveSigintAndSigtermToTheProcess) {
    if (!in_process_of_its_own()) return;
    default_sigint_and_sigterm();
    ASSERT_TRUE(audio_out_init());
    HostPadReading reading;
    host_pads_read(0, &reading);
    EXPECT_TRUE(signal_is_default(SIGINT));
    EXPECT_TRUE(signal_is_default(SIGTERM));
    audio_out_close();
}

}  // namespace
