#include "host/platform/sdl_subsystem.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace {
// Held over a subsystem's opening and each look at the event queue.
std::mutex g_sdl_lock;
}  // namespace

bool sdl_subsystem_open(uint32_t flags) {
    std::lock_guard<std::mutex> hold(g_sdl_lock);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(flags) == 0;
}

bool sdl_poll_event(SDL_Event* event) {
    std::lock_guard<std::mutex> hold(g_sdl_lock);
    return SDL_PollEvent(event) == 1;
}
