#pragma once
// The movie reader: decodes the first video stream of a movie file with FFmpeg, converts each
// decoded picture into a 32-bit frame buffer, paces pictures against the time the caller
// reports, copies the current one into a power-of-two texture of the movie device and draws it
// over the whole back buffer. Only the movie thread calls in; sound is not read.
#include <cstdint>

#include "host/movie/d3d8_types.h"

namespace movie {

enum MovieOutputMode : uint32_t { MOVIE_RGB32 = 0, MOVIE_NV12 = 1, MOVIE_YUY2 = 2 };

// 0 when the media layer is ready (or was already), -1 on failure.
int movie_media_startup();
// 0 when the movie is open and ready; -1 otherwise, the state closed again.
int movie_open(const char* path);
// Reads and converts one picture: 1 consumed, 0 none delivered, -1 at the end of the stream or
// on a read error (the at-end flag is then set).
int movie_read_frame();
// Adds `elapsed` seconds to the movie clock and reads every picture whose time has come:
// -1 without a movie or at its end, 0 before the first picture, else 1.
int movie_advance(float elapsed);
int movie_at_end();
// Draws the current picture stretched over the device's back buffer.
void movie_draw_frame();
// The quad it draws: `texture` from (0, 0) to (u_max, v_max) over the whole back buffer,
// selected in colour and alpha, without lighting, depth test or blending.
void movie_draw_quad(D3D8Device* dev, D3D8Texture* texture, float u_max, float v_max);
void movie_close();
void movie_media_shutdown();
// Writes the current picture as a 24-bit BMP: 0 when written, -1 otherwise.
int movie_dump_bmp(const char* path);

// What the movie thread and the tests read of the open movie.
struct MovieInfo {
    uint32_t width, height, texture_width, texture_height;
    float duration, frame_duration;
    MovieOutputMode mode;
    int frame_ready;
};
MovieInfo movie_info();
// The frame buffer (width x height pixels, top row first), null while closed.
const uint32_t* movie_frame_buffer();

// Tests: output modes (bit 1 << mode) that the next opens refuse, walking the fall-back chain.
void movie_refuse_output_modes(uint32_t mask);

}  // namespace movie
