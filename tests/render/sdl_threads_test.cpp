// The host's threads meeting SDL at once, as in a run: the sound chip's thread opens the sound
// output (SDL's audio device thread starts), a device thread reads the pads, and the display
// thread opens the game window and pumps its events, each asking for its part of SDL first.
// SDL starts once for all of them, with no thread of its own running meanwhile; under
// ThreadSanitizer the run reports nothing.
#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/connect.h"
#include "host/platform/audio_out.h"
#include "host/platform/host_pads.h"
#include "host/render/fb_frames.h"
#include "host/render/fb_window.h"
#include "tests/support/default_signals.h"
#include "tests/support/fresh_process.h"
#include "tests/support/switches.h"
#include "tests/support/virtual_pad.h"
#include "tests/support/wait_until.h"

namespace {

TEST(SdlThreads, TheSoundOutputThePadsAndTheWindowStartAtOnce) {
    // SDL starts once per process: here, from the threads below.
    if (!in_process_of_its_own()) return;
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    default_sigint_and_sigterm();
    switch_set("ZUZAZE_FB_WINDOW", "1");
    fb_window_connect();

    std::atomic<int> waiting{0};
    std::atomic<bool> go{false}, reading{true}, sound_up{false}, all_up_before_the_device{false};
    std::atomic<uint16_t> buttons{0};
    std::atomic<unsigned> reads{0};
    auto at_once = [&] {
        waiting.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    struct JoinAtEnd {
        std::vector<std::thread>& threads;
        std::atomic<bool>& go;
        std::atomic<bool>& reading;
        ~JoinAtEnd() {
            go = true;
            reading = false;
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
        }
    } join_at_end{threads, go, reading};
    threads.emplace_back([&] {
        at_once();
        sound_up = audio_out_init();
        // The device's thread is SDL's first: every part was up before it started.
        constexpr uint32_t kAll = SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER;
        all_up_before_the_device = SDL_WasInit(kAll) == kAll;
    });
    threads.emplace_back([&] {
        at_once();
        while (reading.load()) {
            HostPadReading r;
            if (host_pads_read(0, &r) == 0) buttons = r.buttons;
            reads.fetch_add(1);
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {
        at_once();
        fb_window_start();
    });
    ASSERT_TRUE(wait_until([&] { return waiting.load() == 3; }, kEventLimit, "the three threads ready"));
    go = true;

    EXPECT_TRUE(wait_until(fb_window_is_open, kEventLimit, "the game window opening"));
    threads[0].join();
    EXPECT_TRUE(sound_up.load());
    EXPECT_TRUE(all_up_before_the_device.load()) << "a part of SDL started after the sound device's thread";
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER),
              static_cast<uint32_t>(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER));

    // All three go on together: the device plays what is queued, the reader sees a pad plugged
    // in and pressed, the window pumps its events meanwhile.
    std::vector<int16_t> period(512, 100);
    audio_out_submit(period.data(), 256);
    audio_out_submit(period.data(), 256);
    EXPECT_TRUE(wait_until([] { return audio_out_frames_consumed() >= 512; }, kEventLimit, "the sound device playing"));
    VirtualPad pad;
    ASSERT_TRUE(pad.attach()) << SDL_GetError();
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(wait_until([&] { return (buttons.load() & kHostPadA) != 0; }, kEventLimit, "the reader seeing A"));
    const unsigned before = reads.load();
    EXPECT_TRUE(wait_until([&] { return reads.load() > before + 100; }, kEventLimit, "the reader going on"));
    EXPECT_TRUE(fb_window_is_open());
    EXPECT_TRUE(signal_is_default(SIGINT));
    EXPECT_TRUE(signal_is_default(SIGTERM));

    reading = false;
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
    pad.detach();
    fb_window_running = 0;
    EXPECT_TRUE(wait_until([] { return !fb_window_is_open(); }, kEventLimit, "the game window closing"));
    audio_out_close();
}

}  // namespace
