#pragma once
// The emulated MCPX audio processor (APU): its device record and the per-voice host state of the
// voice engine (the registers, their bits and the voice record: apu_register_map.h).
//
// The title reaches the device through a 512 KB window at guest 0xFE800000. Its first 0x30000
// bytes are mapped without access: offsets below 0x20000 are registers, 0x20000-0x2FFFF the
// front-end method window. A frame thread produces frames of 32 stereo samples at 48 kHz into
// 32 mix bins, mixes them down and hands blocks of 256 frames to the host audio output.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "host/core/guest_types.h"
#include "host/devices/apu_register_map.h"
#include "host/platform/clock.h"
#include "host/platform/log.h"

inline constexpr int kApuVoices = 256;
inline constexpr int kApu3dVoices = 64;
inline constexpr int kApuHrtfEntries = 128;
inline constexpr int kApuBins = 32;
inline constexpr int kApuFrameSamples = 32;
inline constexpr int kApuBlockFrames = 256;
inline constexpr uint16_t kApuNoVoice = 0xFFFF;

// One HRTF entry as the title loads it: taps of each ear and the interaural delay in frames
// (positive delays the left ear).
struct ApuHrtfEntry {
    float left[31];
    float right[31];
    float delay;
};

inline constexpr int kHrtfTaps = 31;
inline constexpr int kHrtfLine = 73;  // the largest delay (42) plus the taps
inline constexpr float kHrtfMaxDelay = 42.0f;

// The HRTF filter of one voice: delay lines, the coefficients in use and those it glides to.
struct ApuHrtfState {
    int write_index;
    float left_line[kHrtfLine];
    float left_cur[kHrtfTaps];
    float left_tgt[kHrtfTaps];
    float right_line[kHrtfLine];
    float right_cur[kHrtfTaps];
    float right_tgt[kHrtfTaps];
    float cur_delay;
    float tgt_delay;
};

// The state-variable filter of one channel.
struct ApuFilterState {
    float cutoff, resonance, gain;
    float high, band, low;
    float low_minus_high, low_plus_high;
    int low_pass;
};

// Resampler history: a ring of 64 stereo frames, each channel stored twice in a row, so any
// 64 consecutive entries can be read without wrapping; the linear resampler's two frames.
struct ApuResamplerState {
    float ring[2][128];  // channel, entry
    int write_index;
    float p;
    bool primed;
    float prev[2], cur[2];
};

struct ApuVoiceHost {
    ApuFilterState filter[2];
    float prev_gain[8];
    bool gains_init;
    ApuHrtfState hrtf;
    ApuResamplerState rs;
};

// Double-buffered stream packets of one voice.
struct ApuStreamState {
    uint32_t first[2];
    uint8_t count[2];
    uint8_t current;
    uint32_t consumed;
};

struct ApuOutputBlock {
    int16_t s[kApuBlockFrames * 2];
};

struct ApuMixBins {
    float bin[kApuBins][kApuFrameSamples];
};

// The host output the frame thread feeds: the queued back end (with its queue level) and the
// fallback driven one period at a time. Tests put fakes in its place.
struct ApuOutputOps {
    bool (*init)();
    bool (*active)();
    int (*queued_samples)();
    int (*submit)(const int16_t* frames, int count);
    uint64_t (*samples_played)();
    uint32_t (*underrun_count)();
    void (*note_idle)();
    int (*buffer_count)();
    int (*buffer_samples)();
    bool (*fallback_open)();
    // One period of 256 frames; the caller's lock is released while it waits for a buffer.
    void (*fallback_write)(const int16_t* frames, std::unique_lock<std::mutex>& lock);
};

// 2 bits per 4 KB page of the first 64 MB: which host copy a voice reads (0 unresolved, 1 RAM,
// 2 the contiguous window).
inline constexpr int kApuPageCopyBytes = 4096;

struct ApuDiagCounters {
    std::atomic<uint32_t> traps{0};
    uint32_t processed_frames = 0;
    uint32_t held_frames = 0;
    uint32_t decode_failures = 0;
    LogLimit trap_traces{400};
    LogLimit deliveries{3};
    uint32_t bad_voice_walks = 0;  // lists cut short by a voice number of 256 or more
};

enum class ApuFrameClass { Process, Held, Grace, Silence };

struct MCPXAPUState {
    // Thread control.
    std::atomic<bool> quit{false};
    std::atomic<bool> recompute_pending{false};
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable parked_cv;
    std::atomic<bool> not_started{true};
    bool parked = false;

    uint8_t* ram = nullptr;  // host address of guest address 0

    ApuVoiceHost voices[kApuVoices] = {};

    // Front end. A voice's spin lock guards everything of that voice that methods on title
    // threads and the frame thread both change: its record's words (methods edit them and the
    // processor reads its link and works on it only while holding the lock), its stream state,
    // its page-copy map and its host state. The selectors of the methods (stream-SGE index, SGE
    // indexes, HRTF entry and its taps) are the title's own, used by methods alone; the
    // headrooms and HRTF bins are read by the processor and change as single atomic bytes.
    uint32_t stream_sge_index = 0;
    ApuStreamState streams[kApuVoices] = {};
    std::atomic<uint8_t> hrtf_headroom{0};
    std::atomic<uint8_t> hrtf_bins[4] = {};
    std::atomic<uint8_t> bin_headroom[kApuBins] = {};
    std::atomic<uint8_t> voice_lock_flag[kApuVoices] = {};
    std::atomic<uint32_t> voice_spin[kApuVoices] = {};
    uint32_t hrtf_current = 0;
    ApuHrtfEntry hrtf[kApuHrtfEntries] = {};
    uint32_t sge_a = 0, sge_b = 0;
    uint8_t page_copy[kApuVoices][kApuPageCopyBytes] = {};

    // Register file: one slot per byte offset.
    std::atomic<uint32_t> regs[kApuRegisterSlots] = {};

    // Frame thread.
    std::atomic<uint64_t> sample_counter{0};
    int32_t frame_counter = 0;
    int64_t deadline = 0;
    int last_queued = 0;
    // How long the queue has stayed at its high mark without going down, on the frame clock;
    // not counting until the first look.
    bool queue_full_counting = false;
    RunningTime queue_full;
    bool stopped_consuming = false;
    bool stopped_line_said = false;  // its line is said once a device, not once a stop
    bool engine_was_running = false;
    // How long the engine has stayed stopped since it was last seen running.
    bool grace_started = false;
    RunningTime grace;
    ApuOutputBlock block = {};
    int low_mark = 1024, high_mark = 3072;  // bytes

    // Host side of the frame thread.
    const ApuOutputOps* out = nullptr;
    bool fallback_open = false;
    int64_t (*now_us)() = nullptr;
    void (*voice_processor)(MCPXAPUState* s, ApuMixBins* bins) = nullptr;
    bool vector_voices = false;  // the voice engine's AVX2 path (apu_voice_vector.h)
    uint32_t irq_attempts = 0;  // consecutive deliveries put off for the gate or a raised IRQL

    ApuDiagCounters diag;

    uint32_t reg(uint32_t offset) const { return regs[offset].load(std::memory_order_relaxed); }
    void set_reg(uint32_t offset, uint32_t v) { regs[offset].store(v, std::memory_order_relaxed); }
    // A register that hands over guest memory: the title's accesses through the window, and the
    // frame thread's list registers and front-end control. What a thread wrote before such a
    // store (the links the interrupt routine rewrites before it lets the frames go on, a voice
    // switched on before it heads a list, the walk's reads before it reports a list done) is
    // seen by the thread that loads the register after it.
    uint32_t reg_acquire(uint32_t offset) const { return regs[offset].load(std::memory_order_acquire); }
    void set_reg_release(uint32_t offset, uint32_t v) { regs[offset].store(v, std::memory_order_release); }
};
