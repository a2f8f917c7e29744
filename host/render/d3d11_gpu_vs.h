#pragma once
// The GPU vertex-program path of the back end: the probe the executor asks before it builds a
// batch, the path's one-time set-up, the program lookup with its background compiles, and the
// draw of an accepted batch from the ring with its optional stream-output verification.
#include <cstddef>
#include <cstdint>

#include "host/platform/gfx_device.h"

struct GpuVertexBatch;
struct GvsProgram;

// 1 when the path is usable on this device; decided on the first call with a device. A device
// below feature level 11_0 turns the path off for the run, with one line.
int gvs_init();

// Writes "[TL GPUVS] " and the text to standard error.
void gvs_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The entry of the batch's program when its shader is ready, else null (the draw goes the CPU
// way). A new program is compiled in the background unless ZUZAZE_D3D11_GPUVS_ASYNC is off or
// `verify` is set; with `verify` the entry's stream-output shader is built once.
GvsProgram* gvs_program_get(const GpuVertexBatch& b, bool verify);

// The generated body of the batch's program (GLSL) into `buf`; 1 when it fit. With
// ZUZAZE_GPUVS_DUMP naming a folder, the body is also written there as "gvs_<hash>.hlsl".
int gvs_generate_body(const GpuVertexBatch& b, char* buf, size_t cap);

// Draws the batch (after the submission bound target, states and the combiner variant): the
// data block appended to the ring, G filled, the entry's shader run over the index list.
// 1 on success, 0 on failure.
int gvs_draw(const GpuVertexBatch& b);

// Runs the entry's stream-output shader over the batch's first 4096 vertices and copies the
// results (29 floats a vertex) into the batch's verify output, their number into its count.
void gvs_verify_stream_out(GvsProgram* p, const GpuVertexBatch& b);

// The path's device objects and counters (executor's thread).
struct GvsPath {
    gfx::Buffer* ring = nullptr;  // the 32 MiB data-block ring, read by the shader as words
    gfx::Buffer* g = nullptr;     // the 32-byte block G
    uint32_t offset = 0;          // the ring's write offset
    bool no_overwrite = false;    // appends may map without waiting for the GPU
    // Stream-output verification, made on first use.
    gfx::Query* so_query = nullptr;
    gfx::Buffer* so = nullptr;
    gfx::Buffer* so_staging = nullptr;
    uint32_t failures = 0, draws = 0, discard_maps = 0, no_overwrite_maps = 0;
    uint64_t vertices = 0;
};
GvsPath& gvs_path();

// Back to the first-use state: the switches read again, the set-up undecided, no programs, a
// background compile in flight finished first.
void gvs_backend_reset();

// The program text compiled into a vertex shader on the calling thread's context; null on
// failure, with the diagnostics logged.
gfx::Shader* gvs_compile(gfx::Device* dev, uint32_t hash, const char* text);
// The switches of the compiles read again (reset).
void gvs_compile_reset();

// The background compiler (d3d11_gpu_vs_worker.cpp): ready starts it at its first use and
// answers whether it runs; false when its context cannot be made or the system refuses its
// thread (logged once; the compiles are then done on the calling thread, as with the switch
// off, until the stop). Queue hands it the compile of `text` (taken over, freed with
// std::free) for the entry; false when nothing could be queued. The stop waits for the compile
// in flight and drops the queued ones.
bool gvs_worker_ready(gfx::Device* dev);
bool gvs_worker_queue(gfx::Device* dev, GvsProgram* p, char* text);
void gvs_worker_stop();
