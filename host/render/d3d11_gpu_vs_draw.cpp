// The GPU vertex-program draw: the batch's data block appended to the ring, the block G, the
// entry's shader over the index list with the combiner variant the submission selected, and
// the stream-output check of the results against the CPU.
#include <algorithm>
#include <cstring>

#include "host/gpu/gpu_vs_batch.h"
#include "host/render/d3d11_combiners.h"
#include "host/render/d3d11_gpu_vs.h"
#include "host/render/d3d11_gpu_vs_table.h"
#include "host/render/d3d11_internal.h"

namespace {
// Draws a batch by copying its data block into the shared ring, telling the shader through the
// block G where it lies, and running the program's shader once per index. gvs_draw returns 0 if
// the program is not ready or a buffer cannot be filled, and 1 once the draw is issued. For a
// batch marked for verification it first runs gvs_verify_stream_out, which captures vertex results
// for the caller. Both share the buffers and counters in GvsPath.
constexpr uint32_t kVertexBytes = kGvsVerifyFloats * 4;  // 116
constexpr uint32_t kStreamBytes = kGvsVerifyVertices * kVertexBytes;

// The block G (binding 2).
struct GvsConstants {
    // gbase is the data block's byte offset in the ring. The two pads put gaa at byte 8 and fill
    // the block to 32 bytes.
    uint32_t gbase, gpad0;
    float gaa[2];
    uint32_t gfogmode;
    float gfpx, gfpy;
    uint32_t gpad1;
};
static_assert(sizeof(GvsConstants) == 32);

// Creates only what is missing, so after a partial failure the next call keeps the earlier objects
// and retries the rest.
bool verify_objects(GvsPath& g, gfx::Device* dev) {
    if (!g.so_query && gfx::failed(dev->CreateStreamOutQuery(&g.so_query))) return false;
    if (!g.so && gfx::failed(dev->CreateBuffer({kStreamBytes, gfx::USAGE_DEFAULT, 0}, nullptr, &g.so))) return false;
    if (!g.so_staging && gfx::failed(dev->CreateBuffer({kStreamBytes, gfx::USAGE_STAGING, 0}, nullptr, &g.so_staging)))
        return false;
    return true;
}
}  // namespace

void gvs_verify_stream_out(GvsProgram* p, const GpuVertexBatch& b) {
    GvsPath& g = gvs_path();
    const D3d11Objects& o = d3d11_objects();
    if (!b.verify_out || !b.verify_count || !p->verify_shader || b.index_count == 0) return;
    if (!verify_objects(g, o.dev)) return;
    gfx::Context* c = o.ctx;
    // The caller's verify_out must have room for n * 29 floats; 10,000 indices are cut to 4096,
    // 300 stay 300.
    const uint32_t n = std::min(b.index_count, kGvsVerifyVertices);
    c->IASetInputLayout(nullptr);
    c->VSSetShader(static_cast<gfx::Shader*>(p->verify_shader));
    c->PSSetShader(nullptr);
    c->DrawStreamOut(n, g.so, g.so_query);
    c->CopyResource(g.so_staging, g.so);
    gfx::MappedSubresource m;
    const uint64_t start = d3d11_ticks();
    if (gfx::failed(c->Map(g.so_staging, gfx::MAP_READ, &m))) return;
    std::memcpy(b.verify_out, m.data, size_t{n} * kVertexBytes);
    c->Unmap(g.so_staging);
    D3d11Stats& s = d3d11_stats();
    d3d11_map_timed(d3d11_ticks() - start, &s.map_read, &s.map_peak);
    *b.verify_count = n;
    // A count that differs from n sets verify_count to 0, so partial output is not compared. If
    // the statistics cannot be had, the count stays n.
    uint64_t written = 0, needed = 0;
    if (c->GetStreamOutStatistics(g.so_query, &written, &needed) != gfx::S_OK) return;
    if (written != n) {
        *b.verify_count = 0;
        gvs_log("GPUVS verify stream-out: expected %u points, wrote %llu (needed %llu) hash %08X\n", n,
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(needed), b.hash);
    }
}

int gvs_draw(const GpuVertexBatch& b) {
    GvsProgram* p = gvs_program_get(b, b.verify != 0);
    if (!p) return 0;
    GvsPath& g = gvs_path();
    const D3d11Objects& o = d3d11_objects();
    gfx::Context* c = o.ctx;
    D3d11Stats& s = d3d11_stats();

    GvsRingPlace place;
    if (!gvs_ring_place(&g.offset, b.data_size, g.no_overwrite, &place)) return 0;
    gfx::MappedSubresource m;
    const uint64_t start = d3d11_ticks();
    // Discard hands out fresh storage, while no-overwrite promises to leave alone bytes the GPU
    // may still be reading, so the copy must stay within data_size bytes from place.at.
    if (gfx::failed(c->Map(g.ring, place.discard ? gfx::MAP_WRITE_DISCARD : gfx::MAP_WRITE_NO_OVERWRITE, &m))) {
        ++g.failures;
        return 0;
    }
    std::memcpy(static_cast<uint8_t*>(m.data) + place.at, b.data, b.data_size);
    c->Unmap(g.ring);
    d3d11_map_timed(d3d11_ticks() - start, &s.map_write, &s.map_peak);
    ++(place.discard ? g.discard_maps : g.no_overwrite_maps);

    const GvsConstants k{place.at, 0, {b.aa_x, b.aa_y}, b.fog_mode, b.fog_param0, b.fog_param1, 0};
    if (gfx::failed(c->Map(g.g, gfx::MAP_WRITE_DISCARD, &m))) return 0;
    std::memcpy(m.data, &k, sizeof k);
    c->Unmap(g.g);

    // No input layout is needed: the shader fetches its data from the ring itself, starting at
    // gbase.
    c->IASetInputLayout(nullptr);
    c->SetConstantBuffer(0, o.cb);
    c->SetConstantBuffer(2, g.g);
    c->VSSetStorageBuffer(0, g.ring);
    // Must precede the shader setup below, because it replaces the vertex shader and unbinds the
    // pixel shader.
    if (b.verify) gvs_verify_stream_out(p, b);

    c->VSSetShader(static_cast<gfx::Shader*>(p->shader));
    c->PSSetShader(rc_variant_last());
    c->SetConstantBuffer(1, rc_init().cb);
    const uint64_t draw_start = d3d11_ticks();
    c->Draw(b.index_count, 0);
    s.draw_api += d3d11_ticks() - draw_start;
    ++g.draws;
    g.vertices += b.index_count;
    return 1;
}
