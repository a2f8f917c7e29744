#pragma once
// The hand-off of flipped frames to the game window: the scan-out words the clear, the flip and
// the display-mode call write, the two 640 x 480 frame buffers the flip fills and the window
// copies, the conversion of a guest surface into 32-bit pixels (blue in bits 0-7), the window's
// BMP dump and the video overlay drawn over the picture.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct ScanoutFrame;

inline constexpr uint32_t kScanWidth = 640, kScanHeight = 480;
inline constexpr size_t kScanPixels = size_t{kScanWidth} * kScanHeight;

// 1 from a successful start request until the window closes or cannot be created; the flip
// hands frames over only while it is 1.
extern std::atomic<int> fb_window_running;

// The scan-out words. ZUZAZE_FB_VA (automatic base) replaces every address it is given; a pitch
// of 0 keeps the last one; a line step of 0 becomes 1.
void fb_set_scanout(uint32_t va, uint32_t pitch);
void fb_set_line_step(uint32_t step);
struct ScanoutWords {
    uint32_t address, pitch, line_step;
    uint32_t pixel_bytes;  // what the flip said (2 or 4), 0 when only the display mode set it
};
ScanoutWords fb_scanout();

// Whether ZUZAZE_FB_VA is set (in the host configuration): the window then reads the surface itself on every
// pass and flips leave the frame buffers alone.
bool fb_direct_mode();

// The flip hand-off: converts the surface into the buffer that is not the newest and makes it
// the newest (nothing while the window is not running, in direct mode, or without an address
// or pitch).
void fb_window_post_frame(uint32_t va, uint32_t pitch, const uint32_t* gamma = nullptr);

// The frame sink's two entries over the scan-out words and the hand-off.
void fb_sink_set_scanout(const ScanoutFrame& frame);
void fb_sink_post_frame(const ScanoutFrame& frame);

// Copies the newest frame into `display`; false (nothing copied) before the first flip. `flip`,
// when given, receives the frame's number: flips are counted from 1 as they are handed over.
bool fb_frames_copy_newest(uint32_t* display, uint64_t* flip = nullptr);
// Waits at most timeout_ms for a flip later than number `shown` to be handed over; whether one
// is there. The flip never waits for the window: it only wakes this wait.
bool fb_frames_wait_newer(uint64_t shown, uint32_t timeout_ms);
// Threads inside fb_frames_wait_newer (the lock it waits under is free only while they wait).
uint32_t fb_frames_waiters();
// The number of the newest frame handed over: 0 before the first flip.
uint64_t fb_frames_count();
// The buffer index that holds the newest frame: -1 before the first flip.
int fb_frames_newest();
// Tests: forgets the buffers and the scan-out words.
void fb_frames_reset();

// Converts 480 rows of the surface into `out`. With pixel_bytes 0, pitch / 640 bytes per pixel
// picks the layout (4: words as they are; 2: 5-6-5 expanded; 8: every second word of every
// line_step-th row). When the flip has said how wide a pixel is (2 or 4), the pitch only tells
// whether the surface is twice as wide as the screen (anti-aliased), and then every second pixel
// of every line_step-th row is shown, 5-6-5 ones included. Any other size, and every row outside
// the guest ranges the GPU may read, is black. With a gamma table (256 words of 0x00RRGGBB,
// word i what level i becomes) every channel is looked up in it.
void fb_convert_surface(uint32_t va, uint32_t pitch, uint32_t line_step, uint32_t* out,
                        uint32_t pixel_bytes = 0, const uint32_t* gamma = nullptr);

// The window's dump: the display copy as a 24-bit bottom-up BMP, with its log line. Nothing
// without a surface address or when the file cannot be written.
void fb_window_dump_bmp(const char* path, const uint32_t* display, uint32_t surface_va);
// Whether pass number `pass` (counted from 1) dumps: the 600th, or every `every`-th when
// every >= 1.
bool fb_dump_due(uint64_t pass, long every);

// The video overlay: draws a YUY2 buffer described by a 4096-byte PVIDEO register snapshot
// over `display`; false (nothing drawn) when the snapshot refuses it.
bool pvideo_overlay_draw(const uint32_t regs[1024], int buffer, const uint8_t* copy, size_t size, uint32_t* display);

// The window's overlay state: the last buffer drawn, kept to be drawn again while no new one
// is pending.
struct PvideoRetained {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    int buffer = 0;
    uint32_t regs[1024] = {};
};
// One pass: takes a snapshot, draws the pending buffers (acknowledging each), or the retained
// one. Does nothing without an NV2A device.
void pvideo_overlay_update(PvideoRetained& retained, uint32_t* display);
void pvideo_retained_free(PvideoRetained& retained);
