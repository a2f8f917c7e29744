/*
 * Logs the error before showing the modal box, which blocks until dismissed; an empty display
 * variable counts as no display.
 */
#include "host/platform/message_box.h"
#include "host/platform/log.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

void message_box_error(const char* caption, const char* text) {
    LOG_ERROR(platform, "%s: %s", caption, text);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
