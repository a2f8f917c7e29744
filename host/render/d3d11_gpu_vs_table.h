#pragma once
// The GPU vertex-program path's bookkeeping, apart from the device: where a data block goes in
// the ring, and the table of compiled programs with the hand-over of a background compile.
#include <atomic>
#include <cstdint>

#include "host/gpu/gpu_vertex_batch.h"

constexpr uint32_t kGvsRingBytes = 32u << 20;
constexpr uint32_t kGvsMaxPrograms = 1024;

// Where a block of `length` bytes is written with the ring's write offset at `*offset`: behind
// it without waiting when the device allows that and the block fits, else at 0 over discarded
// contents. Advances `*offset` past the block rounded up to 16 bytes; false when the rounded
// block is larger than the ring.
struct GvsRingPlace {
    uint32_t at;
    bool discard;
};
bool gvs_ring_place(uint32_t* offset, uint32_t length, bool no_overwrite, GvsRingPlace* out);

// One program: the key (hash, fixed-function flag, slot count, slot words) and its shaders. A
// background compile stores its result in `shader`, then sets `done`; the executor's thread
// reads `done` before `shader`, and alone writes `pending`.
struct GvsProgram {
    uint32_t hash, fixed_function, count;
    uint32_t words[kVshSlots][4];
    void* shader;          // the back end's program object; null when none (yet)
    void* verify_shader;
    bool verify_built;
    bool pending;
    std::atomic<uint32_t> done;
};

// The entry with the batch's key, or null.
GvsProgram* gvs_program_find(const GpuVertexBatch& b);
// Appends an entry with the batch's key; null when the table is full.
GvsProgram* gvs_program_add(const GpuVertexBatch& b);
// The worker's hand-over of a finished compile (`shader` null when it failed).
void gvs_program_publish(GvsProgram* p, void* shader);
uint32_t gvs_program_count();
GvsProgram* gvs_program_at(uint32_t i);
// Empties the table (tests and back-end reset; no compile may be in flight).
void gvs_programs_reset();
