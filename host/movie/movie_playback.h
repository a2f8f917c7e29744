#pragma once
// Movie playback: a title movie file opened while ZUZAZE_FMV_HOST is set plays on a movie
// thread of its own, in a window that the display thread makes at that thread's request, at the
// movie's frame rate, while the title runs on. At most one movie plays at a time.
#include <cstdint>

namespace movie {

// Starts the movie thread for a host path: 0 when started, -1 when the path is empty or too
// long, or a movie is already playing (or still ending), or the thread cannot be made.
int movie_start(const char* path);
// 1 from `movie_start` until the movie thread has released everything it used, else 0.
int movie_is_playing();

// The window the movie is shown in, served by whoever owns the host's windows. Every call
// comes from the movie thread.
struct MovieWindowPort {
    // Makes the window with this caption and client size; false when it cannot be made.
    bool (*open)(void* user, const char* caption, uint32_t width, uint32_t height);
    // Shows one presented picture (0xAARRGGBB words, row 0 first) stretched over the client.
    void (*show)(void* user, const uint32_t* pixels, uint32_t width, uint32_t height);
    void (*close)(void* user);
    void* user;
};
// Installs the window's owner (copied); null removes it, and movies then fail to start their
// window.
void movie_set_window_port(const MovieWindowPort* port);
// The window's close request: asks the movie thread to stop at its next pass.
void movie_window_close_request();

// Milliseconds for the frame loop's pacing; null restores the monotonic clock.
void movie_set_tick_source(uint32_t (*tick)());

}  // namespace movie
