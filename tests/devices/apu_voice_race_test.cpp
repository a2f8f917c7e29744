// Voice methods from a title thread while the frame thread processes the same voices: each
// method's edits of a voice come whole before or after the processor's work on it, so a voice
// ends in the state the last method gave it (no voice off or pause undone by the envelope or the
// fetch of the same frame, no position lost), whatever the interleaving.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "host/devices/apu_thread.h"
#include "host/devices/apu_voice.h"
#include "tests/devices/apu_fixture.h"
#include "tests/support/wait_until.h"

using namespace apu_test;
using namespace apu_voice;

namespace {

constexpr uint32_t kData = 0x00400000;
constexpr uint32_t kFrames = 2048;  // one page of 16-bit mono samples
constexpr uint32_t kFirst = 64, kCount = 48;

// The frame thread's loop without its pacing: frames back to back, the state lock let go
// between two of them as the thread does.
class FrameThread {
public:
    explicit FrameThread(MCPXAPUState* s) : s_(s), thread_([this] { run(); }) {}
    ~FrameThread() {
        stop_.store(true);
        thread_.join();
    }
    // Two more whole frames: the second began after every method the caller made before.
    bool settle() {
        const uint64_t from = frames_.load();
        return wait_until([&] { return frames_.load() >= from + 2; }, kEventLimit, "two more frames of the processor",
                          wait_yield);
    }

private:
    void run() {
        ApuMixBins bins;
        std::unique_lock<std::mutex> lock(s_->lock);
        while (!stop_.load()) {
            apu_frame_step(s_, &bins, s_->now_us(), lock);
            frames_.fetch_add(1);
            lock.unlock();
            lock.lock();
        }
    }

    MCPXAPUState* s_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> frames_{0};
    std::thread thread_;
};

// A started device whose voices kFirst.. are looping 16-bit mono voices over one page, all
// envelopes off, so that only methods switch them off or stop their offsets.
MCPXAPUState* running_device() {
    apu_voice_processor_init();
    MCPXAPUState* s = make_state();
    fake_output().active = false;
    s->voice_processor = apu_voice_processor;
    s->set_reg(apu_reg::kSectl, kApuSectlRunning);
    s->not_started.store(false);
    for (uint32_t i = 0; i < kFrames; ++i) store16(kData + 2 * i, static_cast<uint16_t>(i * 37));
    apu_method(s, 0x804, 0);
    apu_method(s, 0x808, kData);
    for (uint32_t v = kFirst; v < kFirst + kCount; ++v) {
        apu_method(s, 0x2F8, v);
        apu_method(s, 0x300, 0x20);
        apu_method(s, 0x304, 0x50000000u | kFmtLoop);
        apu_method(s, 0x360, 0x000F000F);
        apu_method(s, 0x3A0, 0);
        apu_method(s, 0x3A4, 0);
        apu_method(s, 0x3DC, kFrames - 1);
    }
    return s;
}

// A word of a voice as the processor leaves it between two of its visits.
uint32_t settled_word(MCPXAPUState* s, uint32_t v, uint32_t offset) {
    apu_voice_spin_lock(s, v);
    const uint32_t w = voice_load(v, offset);
    apu_voice_spin_unlock(s, v);
    return w;
}

TEST(ApuVoiceRace, EveryVoiceEndsAsItsLastMethodLeftIt) {
    MCPXAPUState* s = running_device();
    std::mt19937 random(349);
    uint32_t wanted[kFirst + kCount] = {};
    int faults = 0;
    std::string first;
    auto fault = [&](int round, uint32_t v, const char* what, uint32_t state, uint32_t current) {
        if (faults++ < 8)
            first += "round " + std::to_string(round) + " voice " + std::to_string(v) + ": " + what + " (state " +
                     std::to_string(state) + ", offset " + std::to_string(current & 0xFFFFFF) + ")\n";
    };
    {
        FrameThread frames(s);
        for (int round = 0; round < 300; ++round) {
            // Switched on in list order, a chain built anew: list 1's head, then each voice
            // after the one before.
            apu_window_write(s, apu_reg::list_head(1), kApuNoVoice, 4);
            for (uint32_t v = kFirst; v < kFirst + kCount; ++v) {
                apu_method(s, 0x120, v == kFirst ? 0x00010000 : v - 1);
                apu_method(s, 0x124, v);
            }
            // Playing now; paused and moved while the processor fetches them.
            for (uint32_t v = kFirst; v < kFirst + kCount; ++v) {
                wanted[v] = random() % kFrames;
                apu_method(s, 0x2F8, v);
                apu_method(s, 0x140, v | kStatePaused);
                apu_method(s, 0x3D8, wanted[v]);
            }
            ASSERT_TRUE(frames.settle());
            for (uint32_t v = kFirst; v < kFirst + kCount; ++v) {
                const uint32_t state = settled_word(s, v, kState), current = settled_word(s, v, kCurrent);
                if (!(state & kStateActive) || !(state & kStatePaused) || (current & 0xFFFFFF) != wanted[v])
                    fault(round, v, "not paused on, at the offset set", state, current);
            }
            // Played again and switched off while the processor works on them.
            for (uint32_t v = kFirst; v < kFirst + kCount; ++v) apu_method(s, 0x140, v);
            for (uint32_t v = kFirst; v < kFirst + kCount; ++v) apu_method(s, 0x128, v);
            ASSERT_TRUE(frames.settle());
            for (uint32_t v = kFirst; v < kFirst + kCount; ++v) {
                const uint32_t state = settled_word(s, v, kState);
                if (state & kStateActive) fault(round, v, "still on after voice off", state, settled_word(s, v, kCurrent));
            }
        }
    }
    EXPECT_EQ(faults, 0) << first;
}

}  // namespace
