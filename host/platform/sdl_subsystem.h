#pragma once
// SDL's subsystems as the host opens them. SDL installs its own SIGINT and SIGTERM handlers
// with the first subsystem that brings up its event queue (audio and game controllers as well
// as video), turning Ctrl+C or a terminate into a quit event that nothing here reads, so the
// process would no longer end on them. Every subsystem the host opens goes through here, so
// the signals keep the host's own ending whichever opens first.
#include <cstdint>

union SDL_Event;

// SDL_InitSubSystem(flags) without SDL's signal handlers; true when it succeeded.
bool sdl_subsystem_open(uint32_t flags);
// SDL_PollEvent(event). The game controllers' subsystem is opened on whichever thread reads a
// pad first while the display thread pumps the events, whose pump then updates the controllers:
// SDL hands what it opened to the pump through plain words, so the two never overlap.
bool sdl_poll_event(SDL_Event* event);
