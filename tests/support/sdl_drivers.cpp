/*
 * Puts the driver names into the environment, overwriting earlier values, unless an SDL subsystem
 * is already up, which records a test failure instead.
 */
#include "tests/support/sdl_drivers.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

void sdl_drivers_for_the_start(const char* video, const char* audio) {
    if (SDL_WasInit(SDL_INIT_EVERYTHING) != 0) {
        ADD_FAILURE() << "SDL has started in this process already: the drivers named now would not be used";
        return;
    }
    if (video) setenv("SDL_VIDEODRIVER", video, 1);
    if (audio) setenv("SDL_AUDIODRIVER", audio, 1);
}
