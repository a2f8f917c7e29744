#include "host/platform/message_box.h"
#include "host/platform/log.h"

#include <SDL.h>

#include <cstdio>

namespace {
bool g_display = false;
}

void message_box_set_display(bool available) { g_display = available; }

void message_box_error(const char* caption, const char* text) {
    LOG_ERROR(platform, "%s: %s", caption, text);
    if (g_display) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
