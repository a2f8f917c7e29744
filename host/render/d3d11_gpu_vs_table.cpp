// The GPU vertex-program path's ring placement and program table.
#include "host/render/d3d11_gpu_vs_table.h"

#include <cstring>

namespace {
// Entries never move and are never freed: a worker holds a pointer to its entry while it
// compiles, even while the process exits.
GvsProgram* g_programs = nullptr;
uint32_t g_count = 0;

uint32_t slot_count(const GpuVertexBatch& b) { return b.count < kVshSlots ? b.count : kVshSlots; }
}  // namespace

bool gvs_ring_place(uint32_t* offset, uint32_t length, bool no_overwrite, GvsRingPlace* out) {
    const uint64_t rounded = (uint64_t{length} + 15) & ~uint64_t{15};
    if (rounded > kGvsRingBytes) return false;
    const bool append = no_overwrite && *offset > 0 && *offset + rounded <= kGvsRingBytes;
    if (!append) *offset = 0;
    *out = GvsRingPlace{*offset, !append};
    *offset += static_cast<uint32_t>(rounded);
    return true;
}

GvsProgram* gvs_program_find(const GpuVertexBatch& b) {
    const uint32_t n = slot_count(b);
    for (uint32_t i = 0; i < g_count; ++i) {
        GvsProgram& p = g_programs[i];
        if (p.hash == b.hash && p.fixed_function == b.fixed_function && p.count == n &&
            std::memcmp(p.words, b.program, sizeof(uint32_t) * 4 * n) == 0)
            return &p;
    }
    return nullptr;
}

GvsProgram* gvs_program_add(const GpuVertexBatch& b) {
    if (g_count >= kGvsMaxPrograms) return nullptr;
    if (!g_programs) g_programs = new GvsProgram[kGvsMaxPrograms];
    GvsProgram& p = g_programs[g_count++];
    p.hash = b.hash;
    p.fixed_function = b.fixed_function;
    p.count = slot_count(b);
    std::memset(p.words, 0, sizeof p.words);
    std::memcpy(p.words, b.program, sizeof(uint32_t) * 4 * p.count);
    p.shader = p.verify_shader = nullptr;
    p.verify_built = p.pending = false;
    p.done.store(0, std::memory_order_relaxed);
    return &p;
}

void gvs_program_publish(GvsProgram* p, void* shader) {
    p->shader = shader;
    // The shader must be visible before the flag that announces it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    p->done.exchange(1, std::memory_order_release);
}

uint32_t gvs_program_count() { return g_count; }
GvsProgram* gvs_program_at(uint32_t i) { return i < g_count ? &g_programs[i] : nullptr; }

void gvs_programs_reset() { g_count = 0; }
