// The paced picture scene: the picture scene's 60 frames with the GPU's vertical blank and clock
// taken over by a host thread that moves them in lockstep with what the GPU and the game window
// do. The blank advances only once a flip waits for it, and again only once the window has
// presented that flip's frame; the clock advances one refresh with each blank. So the run keeps
// the same order of events on any machine, however busy: it measures the pacing itself (which
// blank each flip waits for, when its frame reaches the window, what the window shows then),
// never how fast the host keeps up with 60 Hz.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_flip.h"
#include "host/render/fb_frames.h"
#include "host/render/fb_window.h"
#include "tests/integration/first_light_fixture.h"
#include "tests/integration/scenes.h"
#include "tests/support/wait_until.h"

namespace {

constexpr uint64_t kRefreshNs = 16'666'667;

std::atomic<uint32_t> g_blank{0};
std::atomic<uint64_t> g_now_ns{0};
uint32_t lockstep_blank() { return g_blank.load(); }
uint64_t lockstep_clock() { return g_now_ns.load(); }

// What the lockstep saw of each frame.
struct PacedFrame {
    uint32_t waited = 0;  // blanks from the one before to the one its flip waited for
    bool early = false;   // the window had the frame before its blank
    int shown = -2;       // the frame number the window's picture showed at that blank
};

// Steps the blank for `frames` frames; the flips already handed to the window number `posted`.
std::vector<PacedFrame> lockstep(int frames, uint64_t posted) {
    std::vector<PacedFrame> out;
    for (int k = 0; k < frames; ++k) {
        PacedFrame f;
        const std::string frame = "frame " + std::to_string(k);
        const uint32_t blank = g_blank.load();
        wait_until([&] { return flip_hold_due() > blank; }, kEventLimit, frame + "'s flip holding for a blank");
        const uint32_t due = flip_hold_due();
        f.waited = due - blank;
        f.early = fb_frames_wait_newer(posted, 0);
        g_now_ns.fetch_add(uint64_t{f.waited} * kRefreshNs);
        g_blank.store(due);
        wait_until([&] { return fb_frames_wait_newer(posted, 100); }, kEventLimit,
                   frame + " reaching the game window at its blank");
        ++posted;
        wait_until([&] { return fb_window_frames().last_flip >= posted; }, kEventLimit,
                   "the game window taking " + frame);
        // The window's next present shows the same frame again (no newer one can come before
        // the next blank): its picture is what the window showed at this blank.
        PresentedPicture p;
        wait_until([&] { return fb_window_capture(&p, 100) && p.w >= 3 && p.h >= 3; }, kEventLimit,
                   "a present of " + frame);
        f.shown = scene_frame_marker(p);
        out.push_back(f);
    }
    return out;
}

}  // namespace

void paced_picture_scene() {
    PictureScene scene;
    if (!picture_scene_open(&scene)) return;
    // The kernel's vertical blank has been the GPU's until now; from here on the lockstep's
    // blank and clock are, starting past both.
    wait_until([] { return gpu_vblank_count() != 0; }, kEventLimit, "the GPU's first vertical blank", title_pause);
    g_blank = gpu_vblank_count() + 2;
    g_now_ns = gpu_now_ns() + kRefreshNs;
    gpu_set_vblank_count_source(lockstep_blank);
    gpu_set_clock(lockstep_clock);
    uint64_t posted = 0;
    std::vector<uint32_t> newest(kScanPixels);
    fb_frames_copy_newest(newest.data(), &posted);

    std::vector<PacedFrame> paced;
    std::thread stepper([&] { paced = lockstep(kFirstLightFrames, posted); });
    const FbWindowFrames before = fb_window_frames();
    for (int f = 0; f < kFirstLightFrames; ++f) picture_scene_frame(f, scene);
    stepper.join();
    const FbWindowFrames after = fb_window_frames();

    std::string waited, early, shown;
    for (const PacedFrame& f : paced) {
        waited += " " + std::to_string(f.waited);
        early += f.early ? " 1" : " 0";
        shown += " " + std::to_string(f.shown);
    }
    std::printf("[FL] paced_waited%s\n[FL] paced_early%s\n[FL] paced_shown%s\n", waited.c_str(), early.c_str(),
                shown.c_str());
    std::printf("[FL] window_frames %llu %llu\n", static_cast<unsigned long long>(after.shown - before.shown),
                static_cast<unsigned long long>(after.passed_over - before.passed_over));
}
