#pragma once
// The movie window: an SDL window of its own ("Hollowpine - Video", client 640 x 480) that the
// display thread makes, shows pictures in and destroys at the movie thread's request. Its
// close only asks the movie thread to stop.
#include <SDL.h>

#include "host/movie/movie_playback.h"
#include "host/render/present_surface.h"

// The port through which the movie thread's window requests are served by the display thread.
const movie::MovieWindowPort* movie_window_port();

// Display thread: carries out pending requests and shows the newest picture stretched over
// the client; `movie_window_event` takes the movie window's events (true when it was one);
// `movie_window_release` ends the window with the thread.
void movie_window_pass();
bool movie_window_event(const SDL_Event& e);
void movie_window_release();

// Tests: SDL's id of the movie window (0 while none), and the next picture it shows (client
// sized, 0xAARRGGBB) within timeout_ms.
unsigned movie_window_id();
bool movie_window_capture(PresentedPicture* out, int timeout_ms);
