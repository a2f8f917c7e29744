#include "host/platform/sdl_start.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

struct PartStart {
    SdlPart part;
    uint32_t flags;
};
// The audio drivers start their hot-plug threads with their subsystem: it comes up last, so that
// none of SDL's threads runs while the others start.
constexpr PartStart kOrder[] = {
    {kSdlVideo, SDL_INIT_VIDEO},
    {kSdlPads, SDL_INIT_GAMECONTROLLER},
    {kSdlAudio, SDL_INIT_AUDIO},
};
constexpr int kParts = sizeof kOrder / sizeof kOrder[0];

struct Start {
    std::mutex lock;               // held over the start
    std::atomic<bool> done{false};  // the start is over: `up` and `error` no longer change
    uint32_t up = 0;
    char error[kParts][256] = {};
};
// Never destroyed: device threads may still ask while the process exits.
Start& g_start = *new Start;

int index_of(SdlPart part) {
    for (int i = 0; i < kParts; ++i)
        if (kOrder[i].part == part) return i;
    return -1;
}

void start_locked(uint32_t parts) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Pads are read by device threads whether or not a window has focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The window's close event ends the run; SDL's own quit event stays out of it.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    for (int i = 0; i < kParts; ++i) {
        char* error = g_start.error[i];
        if (!(parts & kOrder[i].part)) {
            std::snprintf(error, sizeof g_start.error[i], "not started for this run");
        } else if (SDL_InitSubSystem(kOrder[i].flags) == 0) {
            g_start.up |= kOrder[i].part;
        } else {
            const char* why = SDL_GetError();
            std::snprintf(error, sizeof g_start.error[i], "%s", why && why[0] ? why : "SDL gave no cause");
        }
    }
    g_start.done.store(true, std::memory_order_release);
}

}  // namespace

bool sdl_start(uint32_t parts) {
    std::lock_guard<std::mutex> hold(g_start.lock);
    if (!g_start.done.load(std::memory_order_relaxed)) start_locked(parts);
    return (g_start.up & parts) == parts;
}

bool sdl_part_up(SdlPart part) {
    if (!g_start.done.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(g_start.lock);
        if (!g_start.done.load(std::memory_order_relaxed)) start_locked(kSdlEveryPart);
    }
    return (g_start.up & part) != 0;
}

const char* sdl_part_error(SdlPart part) {
    const int i = index_of(part);
    if (i < 0 || !g_start.done.load(std::memory_order_acquire) || (g_start.up & part)) return "";
    return g_start.error[i];
}
