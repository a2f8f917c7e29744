/*
 * Moves stereo 16-bit frames from a writer to SDL's callback thread through a ring of equal
 * buffers. Two running counters hand the buffers over: the writer publishes a filled one by
 * raising submitted, and the callback gives it back by raising completed. Queued mode and fallback
 * mode share the ring, the fill position and the code that opens the device, and audio_out_init
 * refuses to start while the fallback is open. The write calls do nothing until their own mode is
 * open, and audio_out_close stops the callback before it takes the ring apart.
 */
#include "host/platform/audio_out.h"
#include "host/platform/log.h"
#include "host/platform/sdl_start.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kFallbackBuffers = 4;
constexpr int kFallbackFrames = 2048;
constexpr int kPeriod = 256;

// Buffers the callback plays in order: item i of the sequence lives in buffer i mod count.
struct Ring {
    // Interleaved samples, two entries per frame, hence the factor 2 in every offset into it.
    std::vector<int16_t> data;
    int count = 0;
    int frames = 0;
    // Running counts of items, not buffer indexes: submitted minus completed is the number of
    // buffers waiting.
    std::atomic<uint64_t> submitted{0};
    std::atomic<uint64_t> completed{0};
    int play_pos = 0;  // callback only
    // With 9 buffers, item 10 lands in buffer 1. The modulo needs count above zero, which holds
    // only between a device's opening and audio_out_close.
    int16_t* buffer(uint64_t item) { return data.data() + (item % static_cast<uint64_t>(count)) * frames * 2; }
};

struct AudioOut {
    SDL_AudioDeviceID device = 0;
    bool active = false;
    bool fallback = false;
    bool force_fallback = false;
    Ring ring;
    int n = 8, b = 512;
    // A plain int because the callback does not touch it; calls that write or ask for the queue
    // level must not overlap each other.
    int fill = 0;  // frames in the buffer being filled
    std::atomic<bool> muted{false};
    std::atomic<uint64_t> consumed{0};
    uint32_t underruns = 0;
    // Set once the current dry spell has been counted, so that polling an empty queue repeatedly
    // adds one underrun and not one per look.
    bool in_underrun = false;
    std::chrono::steady_clock::time_point last_underrun_line{};
    bool underrun_line_printed = false;
    char error[256] = "";  // why the last open failed
};
// The device's thread runs until the output is closed or the process ends: its state is never
// destroyed.
AudioOut& g_out = *new AudioOut;

AudioOutConfig g_config;

// Runs on SDL's audio thread. It copies across buffer boundaries until the request is met or
// nothing is submitted, so one call may finish one buffer and begin the next; play_pos carries a
// partly played buffer over to the next call.
void callback(void*, Uint8* stream, int len) {
    Ring& r = g_out.ring;
    auto* out = reinterpret_cast<int16_t*>(stream);
    // A frame is two 16-bit samples, 4 bytes: a request of 2048 bytes is 512 frames.
    int want = len / 4;
    while (want > 0) {
        const uint64_t done = r.completed.load(std::memory_order_relaxed);
        // The acquire pairs with the writer's release, so a buffer seen as submitted has all its
        // samples visible here.
        if (done >= r.submitted.load(std::memory_order_acquire)) break;
        const int n = std::min(want, r.frames - r.play_pos);
        std::memcpy(out, r.buffer(done) + 2 * r.play_pos, static_cast<size_t>(n) * 4);
        out += 2 * n;
        want -= n;
        r.play_pos += n;
        g_out.consumed.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        if (r.play_pos == r.frames) {
            r.play_pos = 0;
            // Released only after the last frame is copied out, since from this moment the writer
            // may reuse the buffer.
            r.completed.store(done + 1, std::memory_order_release);
        }
    }
    // SDL does not clear the stream beforehand, so the part that no buffer covered has to be
    // silenced here.
    if (want > 0) std::memset(out, 0, static_cast<size_t>(want) * 4);
    // Muting wipes the output after the frames were taken, so the queue drains and the played
    // count advances just as when sound is heard.
    if (g_out.muted.load(std::memory_order_relaxed)) std::memset(stream, 0, static_cast<size_t>(len));
}

// A failure is kept in g_out.error, not printed: the caller says once what it means for the run.
bool open_device(int buffers, int frames, int device_samples) {
    if (!sdl_part_up(kSdlAudio)) {
        std::snprintf(g_out.error, sizeof g_out.error, "SDL audio unavailable: %s", sdl_part_error(kSdlAudio));
        return false;
    }
    // The ring is laid out and its counters reset before the device opens, because the callback
    // may run as soon as the device is unpaused.
    g_out.ring.data.assign(static_cast<size_t>(buffers) * frames * 2, 0);
    g_out.ring.count = buffers;
    g_out.ring.frames = frames;
    g_out.ring.submitted.store(0);
    g_out.ring.completed.store(0);
    g_out.ring.play_pos = 0;
    SDL_AudioSpec want = {};
    want.freq = kRate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = static_cast<Uint16>(device_samples);
    want.callback = callback;
    SDL_AudioSpec have = {};
    // With no allowed changes, SDL converts to the hardware's format itself and the callback keeps
    // seeing exactly the requested one; that is why `have` is not examined.
    g_out.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_out.device) {
        std::snprintf(g_out.error, sizeof g_out.error, "no output device opened: %s", SDL_GetError());
        return false;
    }
    // SDL opens a device paused; without this the callback would not take any buffers.
    SDL_PauseAudioDevice(g_out.device, 0);
    return true;
}

// Rounds down to a power of two, with 128 as the floor: 1000 gives 512, 512 stays 512, and 100
// gives 128.
int power_of_two_at_most(int v) {
    int p = 128;
    while (p * 2 <= v) p *= 2;
    return p;
}

}  // namespace

// Takes effect at the next successful start; an output already open keeps the sizes it was opened
// with.
void audio_out_configure(const AudioOutConfig& config) { g_config = config; }
int audio_out_buffer_samples_setting() { return g_config.buffer_samples; }
int audio_out_buffer_count_setting() { return g_config.buffer_count; }

bool audio_out_init() {
    if (g_out.active) return true;
    if (g_out.fallback) return false;
    g_out.b = audio_out_buffer_samples_setting();
    g_out.n = audio_out_buffer_count_setting();
    if (g_out.force_fallback) {
        LOG_INFO(apu, "queued output disabled for this run");
        return false;
    }
    // One buffer more than may be queued: with N waiting, the writer still has one to fill that
    // the callback is not reading.
    if (!open_device(g_out.n + 1, g_out.b, power_of_two_at_most(g_out.b))) return false;
    g_out.fill = 0;
    g_out.in_underrun = false;
    g_out.active = true;
    LOG_INFO(apu, "SDL audio initialized (%d Hz stereo 16-bit, %d x %d-sample buffers, %.1f ms queued max)",
                 kRate, g_out.n, g_out.b, g_out.n * 1000.0 * g_out.b / kRate);
    return true;
}

bool audio_out_active() { return g_out.active; }
int audio_out_buffer_count() { return g_out.n; }
int audio_out_buffer_samples() { return g_out.b; }
// Zero unless queued mode is active, whereas audio_out_frames_consumed also reports what the
// fallback played.
uint64_t audio_out_samples_played() { return g_out.active ? g_out.consumed.load() : 0; }
uint64_t audio_out_frames_consumed() { return g_out.consumed.load(); }
uint32_t audio_out_underrun_count() { return g_out.underruns; }
void audio_out_note_idle() { g_out.in_underrun = true; }
void audio_out_set_muted(bool muted) { g_out.muted.store(muted); }
void audio_out_force_fallback(bool on) { g_out.force_fallback = on; }
uint64_t audio_out_buffers_submitted() { return g_out.ring.submitted.load(); }
void audio_out_pause(bool paused) {
    if (g_out.device) SDL_PauseAudioDevice(g_out.device, paused ? 1 : 0);
}

// Splits the input over as many buffers as it needs and keeps a partial one in fill for the next
// call. With B = 512 and fill = 500, 100 frames complete one buffer with 12 and leave fill at 88.
int audio_out_submit(const int16_t* frames, int count) {
    if (!g_out.active) return 0;
    Ring& r = g_out.ring;
    int result = 1;
    while (count > 0) {
        const uint64_t item = r.submitted.load(std::memory_order_relaxed);
        const int n = std::min(count, g_out.b - g_out.fill);
        std::memcpy(r.buffer(item) + 2 * g_out.fill, frames, static_cast<size_t>(n) * 4);
        frames += 2 * n;
        count -= n;
        g_out.fill += n;
        if (g_out.fill < g_out.b) continue;
        g_out.fill = 0;
        // A full queue drops the newest buffer: the next frames overwrite it.
        if (item - r.completed.load(std::memory_order_acquire) >= static_cast<uint64_t>(g_out.n)) {
            result = 0;
            continue;
        }
        // Publishes the buffer; a dropped one skips this, so item keeps its value and the same
        // buffer is filled again.
        r.submitted.store(item + 1, std::memory_order_release);
    }
    return result;
}

// Underruns are noticed here and not in the callback, so a dry spell that begins and ends between
// two calls goes uncounted.
int audio_out_queued_samples() {
    if (!g_out.active) return 0;
    const Ring& r = g_out.ring;
    const uint64_t submitted = r.submitted.load(std::memory_order_acquire);
    const int queued = static_cast<int>(submitted - r.completed.load(std::memory_order_acquire));
    if (queued == 0 && submitted > 0) {
        if (!g_out.in_underrun) {
            ++g_out.underruns;
            g_out.in_underrun = true;
            const auto now = std::chrono::steady_clock::now();
            // The count rises for each spell, but the log gets at most one line a second.
            if (!g_out.underrun_line_printed || now - g_out.last_underrun_line >= std::chrono::seconds(1)) {
                g_out.underrun_line_printed = true;
                g_out.last_underrun_line = now;
                LOG_INFO(apu, "underrun x%u", g_out.underruns);
            }
        }
    } else {
        // Reached when something is queued or nothing was submitted yet; the next time the queue
        // is found dry counts as a new spell.
        g_out.in_underrun = false;
    }
    return queued * g_out.b + g_out.fill;
}

bool audio_out_fallback_open() {
    if (g_out.fallback) return true;
    if (!open_device(kFallbackBuffers, kFallbackFrames, 1024)) return false;
    g_out.fill = 0;
    g_out.fallback = true;
    LOG_INFO(apu, "fallback audio output initialized (48kHz stereo 16-bit, %d buffers)", kFallbackBuffers);
    return true;
}

bool audio_out_fallback_active() { return g_out.fallback; }

void audio_out_close() {
    if (g_out.device) {
        // Has to come before the ring is cleared, as the callback reads its data without a lock.
        SDL_CloseAudioDevice(g_out.device);  // waits for the device's thread to leave the callback
    }
    g_out.device = 0;
    g_out.active = false;
    g_out.fallback = false;
    g_out.force_fallback = false;
    Ring& r = g_out.ring;
    r.data.clear();
    r.count = 0;
    r.frames = 0;
    r.submitted.store(0);
    r.completed.store(0);
    r.play_pos = 0;
    g_out.n = 8;
    g_out.b = 512;
    g_out.fill = 0;
    g_out.muted.store(false);
    g_out.consumed.store(0);
    g_out.underruns = 0;
    g_out.in_underrun = false;
    g_out.last_underrun_line = {};
    g_out.underrun_line_printed = false;
    g_out.error[0] = 0;
}

const char* audio_out_error() { return g_out.error; }

// The caller supplies exactly 256 frames, and eight such periods fill a buffer, so fill returns to
// 0 without a remainder. The wait happens only at the start of a buffer: item 4 reuses buffer 0
// and waits while completed is still 0.
void audio_out_fallback_write(const int16_t* frames, void (*unlock)(void*), void (*relock)(void*), void* ctx) {
    if (!g_out.fallback) return;
    Ring& r = g_out.ring;
    const uint64_t item = r.submitted.load(std::memory_order_relaxed);
    if (g_out.fill == 0) {
        // The buffer this item reuses is still queued while the item four places back has not
        // completed; wait for it a while, then overwrite it anyway.
        for (int round = 0; round < 50 && item >= kFallbackBuffers &&
                            r.completed.load(std::memory_order_acquire) + kFallbackBuffers <= item;
             ++round) {
            if (unlock) unlock(ctx);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (relock) relock(ctx);
        }
    }
    std::memcpy(r.buffer(item) + 2 * g_out.fill, frames, kPeriod * 4);
    g_out.fill += kPeriod;
    if (g_out.fill == kFallbackFrames) {
        g_out.fill = 0;
        r.submitted.store(item + 1, std::memory_order_release);
    }
}
