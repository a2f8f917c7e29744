#pragma once
// The GPU vertex-program path of the back end: the probe the executor asks before it builds a
// batch, and the path's one-time set-up.
#include <cstdint>

struct GpuVertexBatch;

// 1 when the path is usable on this device; decided on the first call with a device. A device
// below feature level 11_0 turns the path off for the run, with one line.
int gvs_init();

// Writes "[TL GPUVS] " and the text to standard error.
void gvs_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Back to the first-use state: the switch read again, the set-up undecided, no programs.
void gvs_backend_reset();
