#pragma once
// The graphics emulation explaining itself on standard error: the periodic [GPU] report, the
// one-frame trace started by a trigger file, verbose first-occurrence lines, guest-memory
// probes, and BMP dumps of the framebuffer and of textures. Nothing here changes what is
// drawn.
#include <cstdint>

#include "host/gpu/raster_stats.h"

// The report prints the rasteriser's own counters (raster_stats(), kept on the push-buffer
// thread with the raster workers' counters folded in at the end of each flush; the GPU
// vertex-program batch adds its program draws there too).

// The last transformed triangle, for the frame trace: position of vertex 0 (x, y, z, w),
// then x and y of vertices 1 and 2.
void nv2a_trace_note_triangle(const float values[8]);

// The periodic report (from the push-buffer report, on the poller thread).
void nv2a_report();

// One framebuffer BMP (ZUZAZE_FB_DUMP = file prefix); 1 when a file was written.
int nv2a_dump_framebuffer();
// Flip dumps (ZUZAZE_FB_DUMP_FLIPS): "1" dumps every flip, any other value names a file and
// flips are dumped while it exists. While they are active the per-draw dumps stay off.
bool nv2a_flip_dumps_active();
// One BMP of texture stage 0 (ZUZAZE_TEX_DUMP = file prefix); 1 when a file was written.
int nv2a_dump_texture(uint32_t index);
// Called for each textured batch: keeps the texture-use table and triggers texture dumps.
void nv2a_note_texture_use();

// Frame trace (ZUZAZE_FRAME_TRACE = path of a trigger file): 0 idle, 2 tracing this frame,
// 3 trace finished.
int nv2a_frame_trace_state();
inline bool nv2a_frame_trace_active() { return nv2a_frame_trace_state() == 2; }
// Steps the trace at each flip-increment method (012C).
void nv2a_frame_trace_flip();
// Trace and verbose lines of one method, before it is applied.
void nv2a_trace_method(uint32_t subchannel, uint32_t method, uint32_t param);
// The frame-trace line of a finished draw with what it produced.
void nv2a_trace_draw(uint32_t triangles, uint64_t pixels);

// Re-reads the switches and clears the report's own state (tests).
void nv2a_report_reset();
