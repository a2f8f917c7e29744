#include "host/platform/sdl_subsystem.h"

#include <SDL2/SDL.h>

bool sdl_subsystem_open(uint32_t flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(flags) == 0;
}
