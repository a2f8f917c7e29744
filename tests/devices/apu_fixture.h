#pragma once
// Shared pieces of the APU tests: a device record over the plain test window (no thread, no
// host output), a fake output whose queue the test sets, and guest-memory helpers for the
// voice records.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "tests/support/log_capture.h"
#include <vector>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_state.h"
#include "tests/support/guest_window.h"

namespace apu_test {

inline constexpr uint32_t kVoiceBase = 0x00100000;
inline constexpr uint32_t kNotifierBase = 0x00120000;
inline constexpr uint32_t kSgeTable = 0x00130000;
inline constexpr uint32_t kStreamSgeTable = 0x00138000;

// The fake output: the queue level is whatever the test says; submissions are recorded.
struct FakeOutput {
    bool active = true;
    int queued = 0;
    int accept = 1;
    int buffer_count = 8, buffer_samples = 512;
    std::vector<int16_t> submitted;  // every frame submitted, in order
    int submits = 0;
    int fallback_writes = 0;
    bool idle_noted = false;
};
FakeOutput& fake_output();
const ApuOutputOps* fake_output_ops();

// A record over the test window with the fake output and voice records at kVoiceBase.
MCPXAPUState* make_state();

// The real layout with the calling thread on its main stack, ZUZAZE_AC97_READY set and the APU
// window trapped into the device, whichever test built the layout first and whether or not a
// test before made the window plain memory; faults reach the device through the crash handlers.
void trap_apu_window();

inline uint32_t voice_va(uint32_t v, uint32_t offset) { return kVoiceBase + v * kApuVoiceBytes + offset; }
inline void voice_store(uint32_t v, uint32_t offset, uint32_t value) { store32(voice_va(v, offset), value); }
inline uint32_t voice_load(uint32_t v, uint32_t offset) { return load32(voice_va(v, offset)); }

// What the log received over a block of code, its lines without their times.
class LogText : public LogCapture {
public:
    std::string text() const { return lines(); }
};

}  // namespace apu_test
