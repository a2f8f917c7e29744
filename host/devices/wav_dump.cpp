/*
 * Streams audio frames into a WAV file whose header is brought up to date as the file grows.
 * wav_dump_open writes a header for zero frames, wav_dump_write appends and rewrites it at
 * intervals, and finish writes the final sizes and closes. All of them work on the one g_wav, so
 * rewrite_header and finish must be called with wav_dump_lock held.
 */
#include "host/devices/wav_dump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/platform/files.h"
#include "host/platform/log.h"

namespace {

struct WavDump {
    FILE* file = nullptr;
    uint64_t written = 0;
    uint64_t cap = 0;
    uint64_t next_rewrite = kWavRewriteFrames;
    bool handlers = false;
};
WavDump g_wav;

void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void rewrite_header() {
    uint8_t h[kWavHeaderBytes];
    wav_header(h, g_wav.written);
    std::fseek(g_wav.file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, g_wav.file);
    // Back to the end, or the next samples would overwrite the start of the data.
    std::fseek(g_wav.file, 0, SEEK_END);
    std::fflush(g_wav.file);
}

void finish() {
    // A dump that reached its cap is already closed when the exit handler runs, so a second call
    // must do nothing.
    if (!g_wav.file) return;
    rewrite_header();
    std::fclose(g_wav.file);
    g_wav.file = nullptr;
    LOG_INFO(apu, "[AUDIO-WAV] closed: %llu samples (%.2f s)", static_cast<unsigned long long>(g_wav.written),
                 static_cast<double>(g_wav.written) / 48000.0);
}

}  // namespace

std::mutex& wav_dump_lock() {
    static std::mutex m;
    return m;
}

void wav_header(uint8_t h[kWavHeaderBytes], uint64_t frames) {
    const uint64_t bytes = frames * 4;
    // The limit keeps the RIFF size, data + 36, within 32 bits: at most 0xFFFFFFF7.
    const uint32_t data = bytes > 0xFFFFFFD3ull ? 0xFFFFFFD3u : static_cast<uint32_t>(bytes);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, data + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 2);
    put32(h + 24, 48000);
    put32(h + 28, 192000);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

uint64_t wav_cap_frames(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // Rounds to the nearest frame: 0.5 s gives 24000.5, cut to 24000. The next test refuses 2^64
    // and above, which the cast could not represent.
    const double frames = seconds * 48000.0 + 0.5;
    if (frames >= 18446744073709551616.0) return 0;
    return static_cast<uint64_t>(frames);
}

int wav_dump_open(const char* path, double seconds) {
    if (!path || !path[0]) return 0;
    std::lock_guard<std::mutex> lock(wav_dump_lock());
    if (g_wav.file) return 0;
    // Written only into a regular file of that name: never through a link, never into a pipe
    // that nothing reads (the open would wait for a reader) or a device.
    FILE* f = platform::file_fopen_write_regular(path);
    if (!f) {
        LOG_ERROR(apu, "[AUDIO-WAV] cannot open %s", path);
        return 0;
    }
    g_wav.file = f;
    g_wav.written = 0;
    g_wav.cap = wav_cap_frames(seconds);
    g_wav.next_rewrite = kWavRewriteFrames;
    rewrite_header();
    LOG_INFO(apu, "[AUDIO-WAV] writing %s (48000 Hz s16 stereo%s)", path, g_wav.cap ? ", capped" : "");
    // A normal exit finishes it; the host's other endings (a signal, the window's close, the
    // watchdog) close it themselves, since they end without exit handlers.
    if (!g_wav.handlers) {
        // Registered once per process, however often a dump is opened again.
        g_wav.handlers = true;
        std::atexit(wav_dump_close);
    }
    return 1;
}

void wav_dump_write(const int16_t* frames, int count) {
    if (!frames || count <= 0) return;
    std::lock_guard<std::mutex> lock(wav_dump_lock());
    uint64_t remaining = static_cast<uint64_t>(count);
    while (remaining && g_wav.file) {
        uint64_t n = remaining < 1024 ? remaining : 1024;
        // Cannot wrap below zero: reaching the cap closes the file, which ends the loop.
        if (g_wav.cap) n = std::min(n, g_wav.cap - g_wav.written);
        std::fwrite(frames, 4, n, g_wav.file);
        frames += 2 * n;
        remaining -= n;
        g_wav.written += n;
        if (g_wav.cap && g_wav.written >= g_wav.cap) {
            finish();
            return;
        }
        if (g_wav.written >= g_wav.next_rewrite) {
            rewrite_header();
            // Counted from the frames really written: in one long write of 1024-frame chunks the
            // first rewrite comes at 48128, the next is due at 96128.
            g_wav.next_rewrite = g_wav.written + kWavRewriteFrames;
        }
    }
}

void wav_dump_close() {
    std::lock_guard<std::mutex> lock(wav_dump_lock());
    finish();
}

int wav_dump_close_timed(int ms) {
    if (!wav_dump_is_open()) return 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    // At least one attempt is made, even with ms 0 or below. On success finish runs under this
    // lock, which is then released by hand.
    while (!wav_dump_lock().try_lock()) {
        if (std::chrono::steady_clock::now() > deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    finish();
    wav_dump_lock().unlock();
    return 1;
}

bool wav_dump_is_open() {
    std::unique_lock<std::mutex> lock(wav_dump_lock(), std::try_to_lock);
    // A lock held elsewhere counts as open, so the question never blocks and wav_dump_close_timed
    // goes on to wait.
    return !lock.owns_lock() || g_wav.file != nullptr;
}
