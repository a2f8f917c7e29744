// The movie window on the display thread: requests and pictures from the movie thread pass
// through one locked record; SDL is only called on the display thread.
#include "host/render/movie_window.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/movie/movie_playback.h"
#include "host/render/fb_frames.h"
#include "host/render/fb_window.h"

namespace {

enum class OpenState { None, Pending, Open, Failed };

// The fields up to capture are read and written under lock; changed wakes both a caller waiting
// for its window and one waiting for a capture.
struct MovieWindow {
    std::mutex lock;
    std::condition_variable changed;
    OpenState open = OpenState::None;
    bool close = false;
    std::string caption;
    int client_w = 0, client_h = 0;
    std::vector<uint32_t> picture;
    int picture_w = 0, picture_h = 0;
    bool fresh = false;
    PresentedPicture* capture = nullptr;
    SDL_Window* window = nullptr;  // display thread only
};
MovieWindow& g_mw = *new MovieWindow;
// A copy of the window's SDL id, atomic so that movie_window_event and movie_window_id can read it
// without the lock.
std::atomic<unsigned> g_id{0};

constexpr auto kOpenWait = std::chrono::seconds(5);

bool port_open(void*, const char* caption, uint32_t width, uint32_t height) {
    std::unique_lock hold(g_mw.lock);
    // The request is complete before the lock is dropped, so a pass that runs before the wait
    // below finds it, and the wait then ends at once.
    g_mw.open = OpenState::Pending;
    g_mw.close = false;
    g_mw.caption = caption;
    g_mw.client_w = static_cast<int>(width);
    g_mw.client_h = static_cast<int>(height);
    hold.unlock();
    fb_window_start();  // the display thread serves the request; it may not run yet
    hold.lock();
    g_mw.changed.wait_for(hold, kOpenWait, [] { return g_mw.open != OpenState::Pending || !fb_window_running; });
    const bool ok = g_mw.open == OpenState::Open;
    // After a failure or timeout the request is withdrawn, so a late pass does not make a window
    // nobody waits for.
    if (!ok) g_mw.open = OpenState::None;
    return ok;
}

void port_show(void*, const uint32_t* pixels, uint32_t width, uint32_t height) {
    std::lock_guard hold(g_mw.lock);
    // The pixels are copied, so the caller may reuse its buffer; a picture not yet shown is simply
    // replaced.
    g_mw.picture.assign(pixels, pixels + size_t{width} * height);
    g_mw.picture_w = static_cast<int>(width);
    g_mw.picture_h = static_cast<int>(height);
    g_mw.fresh = true;
}

void port_close(void*) {
    std::lock_guard hold(g_mw.lock);
    // Only a flag, since the window must be destroyed on the display thread; the next
    // movie_window_pass does that.
    g_mw.close = true;
    g_mw.fresh = false;
}

// Callers hold the lock. It does nothing to a missing window, and the zero id stops events from
// matching.
void destroy_window() {
    if (g_mw.window) SDL_DestroyWindow(g_mw.window);
    g_mw.window = nullptr;
    g_id = 0;
}

// The picture stretched over the client; the capture receives what the client shows.
void show(PresentedPicture* shot) {
    // Fetched for each picture, because SDL invalidates the window surface when the window is
    // resized.
    SDL_Surface* target = SDL_GetWindowSurface(g_mw.window);
    // This surface borrows the picture's memory, so the lock must stay held until it is freed.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(g_mw.picture.data(), g_mw.picture_w, g_mw.picture_h, 32,
                                                          g_mw.picture_w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (target && src) {
        SDL_BlitScaled(src, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(g_mw.window);
        if (shot) {
            if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(target, SDL_PIXELFORMAT_ARGB8888, 0)) {
                shot->w = argb->w;
                shot->h = argb->h;
                shot->px.resize(size_t(argb->w) * argb->h);
                // Copied row by row, because a surface's pitch may be larger than its width times
                // 4.
                for (int y = 0; y < argb->h; ++y)
                    std::memcpy(&shot->px[size_t(y) * argb->w], static_cast<uint8_t*>(argb->pixels) + y * argb->pitch,
                                size_t(argb->w) * 4);
                SDL_FreeSurface(argb);
            }
        }
    }
    if (src) SDL_FreeSurface(src);
}

}  // namespace

const movie::MovieWindowPort* movie_window_port() {
    static const movie::MovieWindowPort port = {port_open, port_show, port_close, nullptr};
    return &port;
}

void movie_window_pass() {
    std::lock_guard hold(g_mw.lock);
    // Handled before the open, so a close also cancels a request still pending.
    if (g_mw.close) {
        destroy_window();
        g_mw.close = false;
        g_mw.open = OpenState::None;
    }
    if (g_mw.open == OpenState::Pending) {
        g_mw.window = SDL_CreateWindow(g_mw.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       g_mw.client_w, g_mw.client_h, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        g_mw.open = g_mw.window ? OpenState::Open : OpenState::Failed;
        g_id = g_mw.window ? SDL_GetWindowID(g_mw.window) : 0;
        g_mw.changed.notify_all();
    }
    if (g_mw.window && g_mw.fresh) {
        g_mw.fresh = false;
        show(g_mw.capture);
        // A width of 0 means the copy failed; the capture then stays registered for the next
        // picture.
        if (g_mw.capture && g_mw.capture->w > 0) {
            g_mw.capture = nullptr;
            g_mw.changed.notify_all();
        }
    }
}

bool movie_window_event(const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT || g_id == 0 || e.window.windowID != g_id) return false;
    if (e.window.event == SDL_WINDOWEVENT_CLOSE) movie::movie_window_close_request();
    return true;
}

void movie_window_release() {
    std::lock_guard hold(g_mw.lock);
    destroy_window();
    // Frees a port_open still waiting, instead of leaving it to run into its timeout.
    if (g_mw.open == OpenState::Pending) g_mw.open = OpenState::Failed;
    g_mw.changed.notify_all();
}

unsigned movie_window_id() { return g_id; }

bool movie_window_capture(PresentedPicture* out, int timeout_ms) {
    std::unique_lock hold(g_mw.lock);
    out->px.clear();
    out->w = out->h = 0;
    g_mw.capture = out;
    const bool done = g_mw.changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [] { return !g_mw.capture; });
    // On a timeout this takes the caller's pointer back, so a later pass cannot write through it.
    g_mw.capture = nullptr;
    return done && out->w > 0;
}
