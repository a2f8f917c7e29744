#include "host/render/fb_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "host/core/guest_clock.h"
#include "host/devices/key_state.h"
#include "host/gpu/frame_sink.h"
#include "host/kernel/kernel_hooks.h"
#include "host/platform/clock.h"
#include "host/platform/host_pads.h"
#include "host/platform/host_thread.h"
#include "host/platform/message_box.h"
#include "host/platform/process_limits.h"
#include "host/platform/sdl_start.h"
#include "host/platform/vk_keys.h"
#include "host/render/fb_frames.h"
#include "host/render/movie_window.h"
#include "host/render/overlay.h"
#include "host/render/present_gl.h"
#include "host/platform/log.h"
#include "host/render/render_config.h"

namespace {

constexpr uint8_t kVkReturn = 0x0D, kVkShift = 0x10, kVkF11 = 0x7A;

struct GameWindow {
    SDL_Window* window = nullptr;
    std::unique_ptr<uint32_t[]> display;
    bool fullscreen = false;
    SDL_Rect windowed{};  // where the window was when it went full-screen
    bool stretch = false;
    uint64_t passes = 0;
    PvideoRetained pvideo;
    SurfacePresenter surface;
    uint64_t shown_flip = 0;  // the last flip counted (the display copy holds it when it was shown)
    int key_trace = 0;
};
// The display thread's own; never destroyed, so an exit while it runs frees nothing under it.
GameWindow& g_win = *new GameWindow;

std::atomic<uint64_t> g_last_failure_ms{0};
std::atomic<bool> g_failed_once{false};
std::atomic<unsigned> g_window_id{0};
std::atomic<int> g_fullscreen{0};
std::atomic<int> g_client_w{0}, g_client_h{0}, g_window_x{0}, g_window_y{0};
std::atomic<int> g_requested_w{0}, g_requested_h{0};
std::atomic<uint64_t> g_frames_shown{0}, g_frames_passed_over{0}, g_frames_redrawn{0};
// The number of the last flip counted as shown or passed over, by this window or the ones
// before it: a new window counts from there, so no flip is counted twice or not at all.
std::atomic<uint64_t> g_flips_counted{0};
// From the start of a display thread until it has closed everything it made; no second one
// starts meanwhile.
std::atomic<bool> g_thread_alive{false};
std::atomic<unsigned long> g_display_thread_id{0};
HostThreadHandle g_display_thread = 0;  // the last display thread, until it is joined
std::atomic<unsigned> g_failed_opens{0};
// The display thread's: the cause the log gave for the last failed open, "" when none has
// been given since a window opened.
char g_said_failure[256] = "";

// Counts the flips after the last one counted, up to number `last`, as passed over: no pass
// showed them (a pass counts the flip it shows itself).
void count_flips_to(uint64_t last) {
    if (last <= g_win.shown_flip) return;
    g_frames_passed_over += last - g_win.shown_flip;
    g_win.shown_flip = last;
    g_flips_counted = last;
}

// The window's pace. A pass comes with each flip, so every frame the title presents at its
// interval is shown once, in order. Without a flip the frame is drawn again (and the events
// pumped) every kIdlePassMs, as a display scans the same picture out again; after a new frame
// the next one may take two 60 Hz refreshes before that redraw. Passes come at most once a
// refresh: flips faster than that are not all shown, each pass showing the newest, so a title
// running ahead of the display adds no latency (and no presents nobody could see).
constexpr uint64_t kIdlePassMs = 16;
constexpr uint64_t kNextFrameMs = 33;
constexpr uint64_t kShortestPassMs = 16;

std::mutex g_capture_lock;
std::condition_variable g_capture_done;
PresentedPicture* g_capture = nullptr;
bool g_capture_busy = false;  // a present has taken g_capture and is writing into it

void window_failed() {
    g_last_failure_ms = platform_tick_ms();
    g_failed_once = true;
    fb_window_running.exchange(0);
}

// A window that could not be made is tried again at most once a second, for as long as the
// title asks: its cause is said once, and again only when it changes.
void open_failed(const char* cause) {
    if (!cause[0]) cause = "SDL gave no cause";
    if (std::strncmp(g_said_failure, cause, sizeof g_said_failure - 1) != 0) {
        std::snprintf(g_said_failure, sizeof g_said_failure, "%s", cause);
        LOG_WARN(render, "[FBWIN] the game window cannot open: %s", cause);
    }
    g_failed_opens.fetch_add(1);
}

// Borderless full-screen on the window's display, and back to the rectangle it had before: the
// window puts itself back rather than leave its size to the video driver, which may keep the
// display's.
void toggle_fullscreen() {
    if (!g_win.window) return;
    if (!g_win.fullscreen) {
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(g_win.window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;  // no display known: nothing changes
        SDL_Rect& r = g_win.windowed;
        SDL_GetWindowPosition(g_win.window, &r.x, &r.y);
        SDL_GetWindowSize(g_win.window, &r.w, &r.h);
        if (SDL_SetWindowFullscreen(g_win.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        g_win.fullscreen = true;
    } else {
        SDL_SetWindowFullscreen(g_win.window, 0);
        const SDL_Rect& r = g_win.windowed;
        SDL_SetWindowSize(g_win.window, r.w, r.h);
        SDL_SetWindowPosition(g_win.window, r.x, r.y);
        g_win.fullscreen = false;
    }
    g_fullscreen = g_win.fullscreen;
}

void record_key_down(uint8_t vk, uint8_t side) {
    key_state_set(vk, 1);
    if (side) key_state_set(side, 1);
    if (render_config().key_trace && g_win.key_trace < 40) {
        ++g_win.key_trace;
        LOG_DEBUG(render, "[KEY] down vk=0x%02X", vk);
    }
}

void record_key_up(uint8_t vk, uint8_t side) {
    key_state_set(vk, 0);
    if (side) key_state_set(side, 0);
    if (vk == kVkShift) {
        key_state_set(0xA0, 0);
        key_state_set(0xA1, 0);
    }
}

void window_closed() {
    fb_window_running.exchange(0);
    if (render_config().close_keeps_running) return;
    LOG_INFO(render, "[FBWIN] window closed: exiting");
    run_exit_hooks("window");
    // The host's process end: the WAV dump finished, the streams flushed, no static destructors
    // while guest threads still run.
    g_kernel_host.exit_process(0);
}

void handle_key(const SDL_KeyboardEvent& k) {
    const uint8_t vk = vk_from_sdl_scancode(k.keysym.scancode);
    const uint8_t side = key_side_variant(k.keysym.scancode);
    if (!vk) return;
    const bool down = k.type == SDL_KEYDOWN, repeat = k.repeat != 0;
    if (overlay_key_event(vk, down, repeat)) return;
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    if (!down) {
        record_key_up(vk, side);
        return;
    }
    if (vk == kVkF11) {
        if (!repeat) toggle_fullscreen();
        else record_key_down(vk, side);
        return;
    }
    if (alt && vk == kVkReturn) {  // Alt+Enter never reaches the key table
        if (!repeat) toggle_fullscreen();
        return;
    }
    record_key_down(vk, side);
}

void handle_event(const SDL_Event& e) {
    if (movie_window_event(e)) return;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.windowID == g_window_id) handle_key(e.key);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != g_window_id) break;
        if (uint8_t vk = mouse_button_key(e.button.button)) key_state_set(vk, e.type == SDL_MOUSEBUTTONDOWN);
        if (e.type == SDL_MOUSEBUTTONDOWN) SDL_CaptureMouse(SDL_TRUE);
        else if (!SDL_GetMouseState(nullptr, nullptr)) SDL_CaptureMouse(SDL_FALSE);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != g_window_id) break;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            SDL_Window* now = SDL_GetKeyboardFocus();
            overlay_focus_lost(now != nullptr && now != g_win.window);
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            window_closed();
        }
        break;
    default:
        break;
    }
}

void pump() {
    SDL_Event e;
    while (fb_window_running && SDL_PollEvent(&e)) handle_event(e);
    if (int w = g_requested_w.exchange(0)) SDL_SetWindowSize(g_win.window, w, g_requested_h.exchange(0));
    int w = 0, h = 0, x = 0, y = 0;
    if (g_win.window) {
        SDL_GetWindowSize(g_win.window, &w, &h);
        SDL_GetWindowPosition(g_win.window, &x, &y);
    }
    g_client_w = w;
    g_client_h = h;
    g_window_x = x;
    g_window_y = y;
}

// The overlay's keyboard poll (ZUZAZE_KEYBOARD): while one of this process's windows has the
// focus, the table follows what changed in SDL's keyboard state since the last poll. Only the
// changes are written, so a key that SDL's state never saw (a synthesised event) stays as its
// event left it.
void keyboard_poll() {
    static uint8_t previous[256];
    if (!render_config().keyboard || !SDL_GetKeyboardFocus()) return;
    int n = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&n);
    uint8_t state[256] = {};
    for (int sc = 0; sc < n; ++sc)
        if (keys[sc]) {
            state[vk_from_sdl_scancode(sc)] = 1;
            state[key_side_variant(sc)] = 1;
        }
    for (int vk = 1; vk < 256; ++vk)
        if (state[vk] != previous[vk]) key_state_set(vk, state[vk]);
    std::memcpy(previous, state, sizeof previous);
}

int present_once(const OverlayBitmap* overlay) {
    PresentedPicture* shot = nullptr;
    {
        std::lock_guard hold(g_capture_lock);
        shot = g_capture;
        g_capture_busy = shot != nullptr;
    }
    int paced = d3d_present_ready() ? d3d_present_frame(g_win.display.get(), overlay, shot)
                                    : surface_present(g_win.surface, g_win.window, g_win.display.get(), overlay,
                                                      g_win.stretch, shot);
    if (shot) {
        std::lock_guard hold(g_capture_lock);
        g_capture = nullptr;
        g_capture_busy = false;
        g_capture_done.notify_all();
    }
    return paced;
}

int fb_window_present() {
    overlay_frame_hook();
    while (overlay_is_open() && fb_window_running) {
        platform_sleep_ms(8);
        pump();
        overlay_poll_pad();
        present_once(overlay_bitmap());
    }
    keyboard_poll();
    return present_once(nullptr);
}

int window_scale() {
    return render_config().window_scale;
}

bool open_window() {
    g_display_thread_id = host_thread_id();
    // SDL's video was started with the run, with its hints (the window's close event ends the
    // run, SDL's quit event and signal handlers stay out of it); a video that did not start
    // stays down.
    if (!sdl_part_up(kSdlVideo)) {
        open_failed((std::string("SDL video unavailable: ") + sdl_part_error(kSdlVideo)).c_str());
        return false;
    }
    SDL_Rect work{0, 0, 1920, 1080};
    if (SDL_GetDisplayUsableBounds(0, &work) != 0) work = {0, 0, 1920, 1080};
    int scale = window_scale();
    while (scale > 1 && (640 * scale > work.w || 480 * scale > work.h)) --scale;
    const int w = 640 * scale, h = 480 * scale;
    const bool gl = d3d_present_enabled();
    if (gl) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    g_win.window = SDL_CreateWindow("Talvero Cup Zuzaze", work.x + (work.w - w) / 2, work.y + (work.h - h) / 2, w, h,
                                    SDL_WINDOW_SHOWN | (gl ? SDL_WINDOW_OPENGL : 0));
    if (!g_win.window) {
        open_failed(SDL_GetError());
        return false;
    }
    g_said_failure[0] = 0;
    g_window_id = SDL_GetWindowID(g_win.window);
    g_win.stretch = render_config().stretch;
    d3d_present_set_stretch(g_win.stretch);
    if (render_config().fullscreen) toggle_fullscreen();
    g_win.display.reset(new (std::nothrow) uint32_t[kScanPixels]());
    LOG_INFO(render, "[FBWIN] framebuffer window open (%ux%u)", kScanWidth, kScanHeight);
    if (gl) d3d_present_init(g_win.window);
    return true;
}

// Everything the display thread made goes before the window counts as closed: the GL context,
// and the window with the GL driver SDL loaded for it (its own threads end there, not in the
// process's exit handlers while this thread may still use them). SDL's video stays started for
// the process.
void close_window() {
    // The flips handed over since the last pass are not shown by this window: passed over.
    count_flips_to(fb_frames_count());
    movie_window_release();
    d3d_present_release();
    if (g_win.window) SDL_DestroyWindow(g_win.window);
    pvideo_retained_free(g_win.pvideo);
    g_win = GameWindow{};
    g_fullscreen = 0;
    g_client_w = 0;
    g_client_h = 0;
    g_window_x = 0;
    g_window_y = 0;
    g_requested_w = 0;
    g_requested_h = 0;
    g_window_id = 0;
}

// Until the next pass: the next flip, or the redraw when none comes, pumping events meanwhile.
void window_wait(uint64_t pass_start, bool fresh) {
    const uint64_t earliest = pass_start + kShortestPassMs;
    const uint64_t redraw = pass_start + (fresh ? kNextFrameMs : kIdlePassMs);
    uint64_t now = platform_tick_ms();
    if (now < earliest) platform_sleep_ms(static_cast<uint32_t>(earliest - now));
    for (now = platform_tick_ms(); now < redraw && fb_window_running; now = platform_tick_ms()) {
        const uint64_t wait = std::min(redraw - now, kIdlePassMs);
        if (fb_frames_wait_newer(g_win.shown_flip, static_cast<uint32_t>(wait))) return;
        if (platform_tick_ms() >= pass_start + kIdlePassMs) pump();
    }
}

void window_pass() {
    pump();
    if (!fb_window_running) return;
    const uint64_t start = platform_tick_ms();
    movie_window_pass();
    const ScanoutWords s = fb_scanout();
    uint32_t* display = g_win.display.get();
    bool have = false, fresh = false;
    uint64_t flip = 0;
    if (display && fb_frames_copy_newest(display, &flip)) {
        have = true;
        fresh = flip != g_win.shown_flip;
        if (fresh) count_flips_to(flip - 1);
        g_win.shown_flip = flip;
        g_flips_counted = flip;
    } else if (display && s.address && s.pitch) {
        fb_convert_surface(s.address, s.pitch, s.line_step, display, s.pixel_bytes);
        have = true;
    }
    if (have) {
        if (!fb_direct_mode()) pvideo_overlay_update(g_win.pvideo, display);
        fb_window_present();
        ++(fresh ? g_frames_shown : g_frames_redrawn);
    }
    ++g_win.passes;
    if (const char* path = render_config().fb_dump.c_str(); path[0]) {
        if (fb_dump_due(g_win.passes, render_config().fb_dump_every))
            fb_window_dump_bmp(path, display, s.address);
    }
    window_wait(start, fresh);
}

void fb_window_thread(void*) {
    // Flips are numbered anew after the frame buffers are forgotten: then the count starts over.
    g_win.shown_flip = std::min<uint64_t>(g_flips_counted, fb_frames_count());
    g_flips_counted = g_win.shown_flip;
    if (!open_window()) {
        count_flips_to(fb_frames_count());
        if (g_win.window) SDL_DestroyWindow(g_win.window);
        g_win = GameWindow{};
        window_failed();
    } else {
        while (fb_window_running) window_pass();
        close_window();
    }
    g_thread_alive = false;
}

// Without its thread there is no window, and a game nobody sees runs on for nothing: the run
// stops, naming the thread and the cause, as a start that cannot make what it needs does.
[[noreturn]] void display_thread_refused(int error) {
    const std::string text =
        "The game window cannot open: its display thread could not be started:\n" + platform::thread_error_cause(error);
    message_box_error("Zuzaze", text.c_str());
    run_exit_hooks("window");
    g_kernel_host.exit_process(1);
    std::_Exit(1);  // (exit_process does not return)
}

// A process that ends while the window runs (a test, a return from main) first lets the
// display thread close it: the GL driver's exit handlers must not run under a present.
void stop_at_exit() {
    fb_window_running = 0;
    if (g_display_thread_id == host_thread_id()) return;
    for (int waited = 0; g_thread_alive && waited < 5000; ++waited) platform_sleep_ms(1);
    if (!g_thread_alive) host_thread_join(std::exchange(g_display_thread, 0));
}

bool pad0(uint16_t* buttons, int16_t* lx, int16_t* ly) {
    HostPadReading r;
    if (host_pads_read(0, &r) != 0) return false;
    *buttons = r.buttons;
    *lx = r.left_x;
    *ly = r.left_y;
    return true;
}

int is_fullscreen() { return g_win.fullscreen; }

}  // namespace

void fb_window_start() {
    if (!render_config().fb_window || fb_window_running.load() || g_thread_alive.load()) return;
    if (g_failed_once && platform_tick_ms() - g_last_failure_ms < 1000) return;
    int expected = 0;
    if (!fb_window_running.compare_exchange_strong(expected, 1)) return;
    static const bool stop_registered = std::atexit(stop_at_exit) == 0;
    (void)stop_registered;
    host_thread_join(std::exchange(g_display_thread, 0));  // the last one has closed: it ends now
    g_thread_alive = true;
    int error = 0;
    g_display_thread = host_thread_start_joinable(1 << 20, fb_window_thread, nullptr, "display", &error);
    if (!g_display_thread) {
        g_thread_alive = false;
        window_failed();
        display_thread_refused(error);
    }
}

OverlayWindowOps fb_window_overlay_ops() {
    OverlayWindowOps ops;
    ops.toggle_fullscreen = fb_window_fullscreen_request;
    ops.is_fullscreen = is_fullscreen;
    ops.set_stretch = fb_window_set_stretch;
    ops.client_size = fb_window_client_size;
    ops.pad0 = pad0;
    ops.now_ms = platform_tick_ms;
    ops.exit_process = [](int code) { g_kernel_host.exit_process(code); };
    return ops;
}

void fb_window_set_stretch(int on) {
    g_win.stretch = on != 0;
    d3d_present_set_stretch(on);
}

void fb_window_fullscreen_request() { toggle_fullscreen(); }

bool fb_window_is_open() { return g_window_id != 0; }
int fb_window_fullscreen() { return g_fullscreen; }
unsigned fb_window_id() { return g_window_id; }
unsigned fb_window_failed_opens() { return g_failed_opens; }

void fb_window_client_size(int* w, int* h) {
    *w = g_client_w;
    *h = g_client_h;
}

void fb_window_position(int* x, int* y) {
    *x = g_window_x;
    *y = g_window_y;
}

void fb_window_request_size(int w, int h) {
    g_requested_h = h;
    g_requested_w = w;
}

FbWindowFrames fb_window_frames() {
    return {g_frames_shown.load(), g_frames_passed_over.load(), g_frames_redrawn.load(), g_flips_counted.load()};
}

bool fb_window_capture(PresentedPicture* out, int timeout_ms) {
    std::unique_lock hold(g_capture_lock);
    out->px.clear();
    g_capture = out;
    bool done = g_capture_done.wait_for(hold, std::chrono::milliseconds(timeout_ms), [] { return !g_capture; });
    // A present that already took the picture is writing into it: the caller may only have it
    // back (and free it) once that present is done.
    if (!done && g_capture_busy) {
        g_capture_done.wait(hold, [] { return !g_capture_busy; });
        done = true;
    }
    g_capture = nullptr;
    return done && out->w > 0;
}
