/*
 * Holds the scan-out settings, converts guest surfaces into 32-bit pictures for a window and draws
 * the video overlay onto such a picture. Each posted flip is converted into whichever of two
 * buffers is not the newest, under the exclusive frame lock, and is then published with a flip
 * number. That number is repeated under a second lock, where a reader waits for it before copying
 * the picture under the shared frame lock. The scan-out words are separate relaxed atomics, so a
 * reader can see a mix of two settings. The overlay works from copies of the registers and source
 * bytes, kept so that passes without a new buffer can draw it again.
 */
#include "host/render/fb_frames.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/bmp.h"
#include "host/gpu/frame_sink.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_reg_blocks.h"
#include "host/platform/log.h"
#include "host/render/render_config.h"

std::atomic<int> fb_window_running{0};

namespace {

// A pixel size of 0 means it is worked out from the pitch at conversion. The line step is kept at
// 1 or more.
std::atomic<uint32_t> g_address{0}, g_pitch{0}, g_line_step{1}, g_pixel_bytes{0};

struct WindowFrameBuffers {
    std::unique_ptr<uint32_t[]> frame[2];
    // -1 until the first frame is posted, then 0 or 1. The lock guards the buffers, this index and
    // the flip number together.
    int newest = -1;
    uint64_t flips = 0;  // the newest frame's number
    std::shared_mutex lock;
};
WindowFrameBuffers g_frames;

// The window's wake-up: the number of the newest frame, changed under its own small lock so the
// flip is never held by a copy in progress.
struct FlipSignal {
    std::mutex lock;
    std::condition_variable arrived;
    uint64_t flips = 0;
    uint32_t waiters = 0;  // inside fb_frames_wait_newer's wait
};
FlipSignal g_signal;

// ZUZAZE_FB_VA as the host's configuration gives it: present with its value, or absent. The
// configuration is the one place that reads the switch; a copy of it here would keep the first
// answer of the process past a later hand-in.
struct DirectAddress {
    bool set = false;
    uint32_t va = 0;
};
DirectAddress direct_address() {
    DirectAddress out;
    if (const std::optional<uint32_t> va = render_config().fb_va) {
        out.set = true;
        out.va = *va;
    }
    return out;
}

// 5-6-5 to 8-8-8 with exact division, as the hardware's scan-out widens it.
inline uint32_t expand_565(uint16_t p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
}

}  // namespace

// A configured direct address overrides the one given. A zero pitch keeps the previous pitch,
// while the pixel size is always cleared, so a caller that knows it must store it afterwards.
void fb_set_scanout(uint32_t va, uint32_t pitch) {
    if (const DirectAddress direct = direct_address(); direct.set) va = direct.va;
    g_address.store(va, std::memory_order_relaxed);
    if (pitch) g_pitch.store(pitch, std::memory_order_relaxed);
    g_pixel_bytes.store(0, std::memory_order_relaxed);
}

void fb_set_line_step(uint32_t step) { g_line_step.store(step ? step : 1, std::memory_order_relaxed); }

ScanoutWords fb_scanout() {
    return {g_address.load(std::memory_order_relaxed), g_pitch.load(std::memory_order_relaxed),
            g_line_step.load(std::memory_order_relaxed), g_pixel_bytes.load(std::memory_order_relaxed)};
}

bool fb_direct_mode() { return direct_address().set; }

void fb_convert_surface(uint32_t va, uint32_t pitch, uint32_t line_step, uint32_t* out,
                        uint32_t pixel_bytes, const uint32_t* gamma) {
    // Bytes of one source pixel, and how many source pixels stand for one shown pixel.
    uint32_t px = pixel_bytes, step = 0;
    // With no pixel size given, a pitch of 8 bytes per shown pixel is read as 4-byte pixels of
    // which every second one is taken; 4 and 2 mean one source pixel each. Any other ratio fails
    // the shown test and gives a black picture.
    if (px == 0) {
        px = pitch / kScanWidth == 8 ? 4 : pitch / kScanWidth;
        step = pitch / kScanWidth == 8 ? 2 : 1;
    } else if (px == 2 || px == 4) {
        // 2-byte pixels with a pitch of 4 * kScanWidth give step 2. The division drops a
        // remainder, so modest padding at the end of a row does not change the step.
        step = pitch / (kScanWidth * px);
    }
    const bool shown = (px == 2 || px == 4) && (step == 1 || step == 2);
    for (uint32_t r = 0; r < kScanHeight; ++r) {
        uint32_t* dst = out + size_t{r} * kScanWidth;
        // The line step counts only for double-width surfaces: with a line step of 2, shown row 10
        // reads source row 20. The arithmetic is 64-bit, so the wrap test below sees the true sum.
        const uint64_t row = (step == 2 ? uint64_t{r} * line_step : r) * pitch;
        const uint64_t bytes = uint64_t{kScanWidth} * px * step;
        // A row the GPU could not read (outside guest memory, or a wrapped address) is black.
        if (!shown || va + row > UINT32_MAX || !gpu_guest_range_ok(static_cast<GuestVa>(va + row), bytes)) {
            std::memset(dst, 0, kScanWidth * 4);
            continue;
        }
        const uint8_t* src = guest_ptr(static_cast<GuestVa>(va + row));
        const uint32_t stride = px * step;
        if (px == 4 && step == 1) {
            std::memcpy(dst, src, kScanWidth * 4);
        } else if (px == 4) {
            // memcpy is used because the source address need not be aligned for a 32-bit read.
            for (uint32_t c = 0; c < kScanWidth; ++c) std::memcpy(dst + c, src + c * stride, 4);
        } else {
            for (uint32_t c = 0; c < kScanWidth; ++c) {
                uint16_t p;
                std::memcpy(&p, src + c * stride, 2);
                dst[c] = expand_565(p);
            }
        }
        // Each channel looks up its own value and takes its own byte of the table entry, so one
        // 256-word table holds three curves. The top byte passes through, and black rows have
        // already skipped this.
        if (gamma) {
            for (uint32_t c = 0; c < kScanWidth; ++c) {
                const uint32_t p = dst[c];
                dst[c] = (p & 0xFF000000u) | (gamma[(p >> 16) & 0xFF] & 0xFF0000u) | (gamma[(p >> 8) & 0xFF] & 0xFF00u) |
                         (gamma[p & 0xFF] & 0xFFu);
            }
        }
    }
}

// Does nothing unless a window runs and the address and pitch are nonzero; in direct mode posted
// frames are ignored.
void fb_window_post_frame(uint32_t va, uint32_t pitch, const uint32_t* gamma) {
    if (!fb_window_running.load() || !va || !pitch || fb_direct_mode()) return;
    std::unique_lock hold(g_frames.lock);
    // The newest index -1 or 1 selects buffer 0, and 0 selects buffer 1, so the last good picture
    // survives if the allocation fails.
    const int target = g_frames.newest == 0 ? 1 : 0;
    if (!g_frames.frame[target]) {
        g_frames.frame[target].reset(new (std::nothrow) uint32_t[kScanPixels]());
        if (!g_frames.frame[target]) {
            hold.unlock();
            LOG_ERROR(render, "[FBWIN] cannot allocate a presentation frame");
            return;
        }
    }
    fb_convert_surface(va, pitch, g_line_step.load(std::memory_order_relaxed), g_frames.frame[target].get(),
                       g_pixel_bytes.load(std::memory_order_relaxed), gamma);
    // Published after the conversion and under the same lock, so a reader cannot pick up a
    // half-written picture.
    g_frames.newest = target;
    const uint64_t number = ++g_frames.flips;
    // The frame lock is let go before the signal lock is taken, so a thread woken by the signal
    // can start copying at once.
    hold.unlock();
    {
        std::lock_guard signal(g_signal.lock);
        g_signal.flips = number;
    }
    g_signal.arrived.notify_all();
}

void fb_sink_set_scanout(const ScanoutFrame& frame) {
    // This call clears the pixel size, so the frame's own value has to be stored after it.
    fb_set_scanout(frame.address, frame.pitch);
    fb_set_line_step(frame.line_step);
    g_pixel_bytes.store(frame.bytes_per_pixel, std::memory_order_relaxed);
}

void fb_sink_post_frame(const ScanoutFrame& frame) {
    // Stored first because fb_window_post_frame reads it back for the conversion. The line step is
    // still the one from the last scan-out setting.
    g_pixel_bytes.store(frame.bytes_per_pixel, std::memory_order_relaxed);
    fb_window_post_frame(frame.address, frame.pitch, frame.gamma);
}

// Returns false and leaves display untouched before the first frame. display must hold kScanPixels
// words. The flip number is read under the same lock, so it belongs to the copied picture.
bool fb_frames_copy_newest(uint32_t* display, uint64_t* flip) {
    std::shared_lock hold(g_frames.lock);
    if (g_frames.newest < 0) return false;
    std::memcpy(display, g_frames.frame[g_frames.newest].get(), kScanPixels * 4);
    if (flip) *flip = g_frames.flips;
    return true;
}

bool fb_frames_wait_newer(uint64_t shown, uint32_t timeout_ms) {
    std::unique_lock hold(g_signal.lock);
    ++g_signal.waiters;
    // The predicate returns at once when a newer flip is already in, and sends spurious wake-ups
    // back to waiting. After a timeout the result still reports whether a newer flip arrived.
    const bool newer = g_signal.arrived.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                                 [shown] { return g_signal.flips > shown; });
    --g_signal.waiters;
    return newer;
}

uint32_t fb_frames_waiters() {
    std::lock_guard hold(g_signal.lock);
    return g_signal.waiters;
}

uint64_t fb_frames_count() {
    std::shared_lock hold(g_frames.lock);
    return g_frames.flips;
}

int fb_frames_newest() {
    std::shared_lock hold(g_frames.lock);
    return g_frames.newest;
}

// Takes the signal lock inside the frame lock; code that needs both must keep that order. Flip
// numbers start again at 1, so one remembered from before the reset cannot be compared with the
// new ones.
void fb_frames_reset() {
    std::unique_lock hold(g_frames.lock);
    g_frames.frame[0].reset();
    g_frames.frame[1].reset();
    g_frames.newest = -1;
    g_frames.flips = 0;
    {
        std::lock_guard signal(g_signal.lock);
        g_signal.flips = 0;
    }
    g_address = 0;
    g_pitch = 0;
    g_line_step = 1;
    g_pixel_bytes = 0;
}

// With every = 100, passes 0, 100, 200 and so on are due. A value below 1 makes pass 600 the only
// one.
bool fb_dump_due(uint64_t pass, long every) { return every >= 1 ? pass % static_cast<uint64_t>(every) == 0 : pass == 600; }

void fb_window_dump_bmp(const char* path, const uint32_t* display, uint32_t surface_va) {
    if (!display || !surface_va) return;
    std::vector<uint8_t> bmp = bmp_encode_24(kScanWidth, kScanHeight, display);
    // The window's dump names its image size (the shared encoder leaves it 0, which readers allow).
    const uint32_t image = uint32_t{(kScanWidth * 3 + 3) & ~3u} * kScanHeight;
    // Offset 34 is the image size field of the BMP header, stored low byte first. Rows are padded
    // to multiples of 4 bytes, which the size above includes.
    for (int i = 0; i < 4; ++i) bmp[34 + i] = static_cast<uint8_t>(image >> (8 * i));
    if (!bmp_write_file(path, bmp)) return;
    LOG_INFO(render, "[FBWIN] wrote %s (%ux%u from 0x%08X)", path, kScanWidth, kScanHeight, surface_va);
}

// ---------------------------------------------------------------------------------------
// Video overlay. Register offsets are byte offsets in the PVIDEO block; i is the buffer.

namespace {

inline uint32_t reg(const uint32_t* regs, uint32_t offset) { return regs[offset / 4]; }
// Registers that exist per buffer have the second buffer's copy 4 bytes further on, hence the i4
// added to them. Pending, stop and the colour key are shared by both buffers.
constexpr uint32_t kPending = 0x700, kStop = 0x704, kBase = 0x900, kLimit = 0x908, kOffset = 0x920,
                   kInSize = 0x928, kInPoint = 0x930, kStepX = 0x938, kStepY = 0x940, kOutPoint = 0x948,
                   kOutSize = 0x950, kFormat = 0x958, kColourKey = 0xB00;

inline uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// Scales one packed 4:2:2 buffer onto the display. All checks come before the first write, so
// false means the display is unchanged.
bool pvideo_overlay_draw(const uint32_t regs[1024], int buffer, const uint8_t* copy, size_t size, uint32_t* display) {
    const uint32_t i4 = 4u * static_cast<uint32_t>(buffer);
    const uint32_t in_size = reg(regs, kInSize + i4), format = reg(regs, kFormat + i4);
    const uint32_t in_w = in_size & 0x7FF, in_h = (in_size >> 16) & 0x7FF;
    const uint32_t out_size = reg(regs, kOutSize + i4), out_point = reg(regs, kOutPoint + i4);
    const uint32_t out_w = out_size & 0xFFF, out_h = (out_size >> 16) & 0xFFF;
    const uint32_t pitch = format & 0x1FFF;
    const uint64_t bytes = uint64_t{pitch} * in_h;
    // These tests also bound the reads below: a row holds at least 2 * in_w bytes and the copy
    // holds in_h rows. The width must be even because two pixels share one U and V.
    if (!(reg(regs, kPending) & (1u << (4 * buffer))) || (reg(regs, kStop) & 1) || !in_w || !in_h || (in_w & 1) ||
        !out_w || !out_h || pitch < 2 * in_w || ((format >> 16) & 3) != 1 || size < bytes ||
        uint64_t{reg(regs, kLimit + i4)} < bytes + reg(regs, kOffset + i4))
        return false;
    const uint32_t in_point = reg(regs, kInPoint + i4), step_x = reg(regs, kStepX + i4),
                   step_y = reg(regs, kStepY + i4);
    const uint32_t out_x = out_point & 0xFFF, out_y = (out_point >> 16) & 0xFFF;
    const bool keyed = (format >> 20) & 1;
    const uint32_t key = reg(regs, kColourKey) & 0xFFFFFF;
    for (uint32_t y = 0; y < out_h && out_y + y < kScanHeight; ++y) {
        // Steps have 20 fraction bits: 0x100000 moves one source line per output line, and 0x80000
        // shows each line twice. Lines past the source are skipped, not clamped.
        const uint32_t v = static_cast<uint32_t>((uint64_t{in_point & ~0x1FFFFu} + uint64_t{y} * step_y) >> 20);
        if (v >= in_h) continue;
        const uint8_t* src_row = copy + size_t{v} * pitch;
        uint32_t* dst_row = display + size_t{out_y + y} * kScanWidth;
        for (uint32_t x = 0; x < out_w && out_x + x < kScanWidth; ++x) {
            // The low half of the in-point has 4 fraction bits, and the shift by 16 lines it up
            // with the step: 0x50 starts at source pixel 5.
            const uint32_t u =
                static_cast<uint32_t>((uint64_t{(in_point & 0x7FFFu) << 16} + uint64_t{x} * step_x) >> 20);
            if (u >= in_w) continue;
            uint32_t& dst = dst_row[out_x + x];
            // With keying on, video replaces only display pixels whose low 24 bits equal the key;
            // the top byte is ignored.
            if (keyed && (dst & 0xFFFFFF) != key) continue;
            // Four bytes Y0 U Y1 V serve two pixels. For u = 5 the group starts at byte 8 and the
            // luma is taken from byte 10.
            const uint8_t* m = src_row + (u & ~1u) * 2;
            const int Y = m[(u & 1) ? 2 : 0], U = m[1], V = m[3], A = 298 * Y;
            // Video-range YUV to RGB in 8-bit fixed point; the constants fold in the offsets 16
            // and 128 and a rounding half. Y = 16 with U = V = 128 gives 128 >> 8 = 0, which is
            // black, and Y = 235 gives 255.
            const uint8_t b = clamp_byte((A + 516 * U - 70688) >> 8);
            const uint8_t g = clamp_byte((A - 100 * U - 208 * V + 34784) >> 8);
            const uint8_t r = clamp_byte((A + 409 * V - 56992) >> 8);
            dst = 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        }
    }
    return true;
}

// bytes being null is what marks nothing as retained, so the stale buffer index and registers do
// no harm, and a second call has no effect.
void pvideo_retained_free(PvideoRetained& retained) {
    delete[] retained.bytes;
    retained.bytes = nullptr;
    retained.size = 0;
}

void pvideo_overlay_update(PvideoRetained& retained, uint32_t* display) {
    uint32_t regs[1024];
    if (!nv2a_device_get() || !pvideo_read_registers(regs)) return;
    // The retained picture is dropped on a stop, or when its buffer's input size reads as all
    // ones.
    if ((reg(regs, kStop) & 1) || (retained.bytes && reg(regs, kInSize + 4u * retained.buffer) == 0xFFFFFFFFu))
        pvideo_retained_free(retained);
    if (reg(regs, kStop) & 1) return;
    bool drawn = false;
    // If both buffers are pending, buffer 1 is drawn over buffer 0 and is the one retained.
    for (int i = 0; i < 2; ++i) {
        if (!(reg(regs, kPending) & (1u << (4 * i)))) continue;
        const uint32_t i4 = 4u * i;
        const uint64_t size = uint64_t{(reg(regs, kInSize + i4) >> 16) & 0x7FF} * (reg(regs, kFormat + i4) & 0x1FFF);
        // Summed in 64 bits: base + offset + size can wrap in 32.
        const uint64_t start = uint64_t{reg(regs, kBase + i4)} + reg(regs, kOffset + i4);
        if (start + size > kGuestRamSize || !gpu_guest_range_ok(static_cast<GuestVa>(kContigWindowVa + start), size))
            continue;
        // A zero size still gets one byte, and pvideo_overlay_draw then refuses the buffer for its
        // zero height or pitch.
        uint8_t* bytes = new (std::nothrow) uint8_t[size ? size : 1];
        if (!bytes) continue;
        std::memcpy(bytes, guest_ptr(static_cast<GuestVa>(kContigWindowVa + start)), size);
        // A refused buffer is not released, and the earlier retained picture stays.
        if (!pvideo_overlay_draw(regs, i, bytes, size, display)) {
            delete[] bytes;
            continue;
        }
        // Ownership of the new bytes passes to retained, so the old ones are freed first. The
        // registers are kept too: they still have the pending bit set, which the draw function
        // demands on a later redraw.
        pvideo_retained_free(retained);
        retained.bytes = bytes;
        retained.size = size;
        retained.buffer = i;
        std::memcpy(retained.regs, regs, sizeof regs);
        // Released only after its bytes were copied and drawn, so reuse of the guest buffer cannot
        // disturb the retained picture.
        pvideo_buffer_release(i);
        drawn = true;
        if (i == 1) break;
    }
    // No new buffer was drawn in this pass, so the last one is repeated with the registers it came
    // with.
    if (!drawn && retained.bytes)
        pvideo_overlay_draw(retained.regs, retained.buffer, retained.bytes, retained.size, display);
}
