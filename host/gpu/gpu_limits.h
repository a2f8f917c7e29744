#pragma once
// Limits on hostile push buffers: the work a walk has caused (so a loop around clears or
// draws ends like a loop of plain words), and the one line per kind and run that says why a
// walk, a draw or a texture gave up on bad input.
#include <cstdint>

// Work units: one per cleared pixel, four per pixel of a drawn triangle's bounds, sixteen per
// assembled vertex. Counted on the push-buffer thread only.
namespace gpu_detail {
extern uint64_t work_units;
}
inline void gpu_work_add(uint64_t units) { gpu_detail::work_units += units; }
inline uint64_t gpu_work_units() { return gpu_detail::work_units; }

enum class GpuNotice : uint32_t {
    kWalkWords,        // a walk read more words than its cap (a jump loop)
    kWalkWork,         // a walk's clears and draws passed the work cap
    kNestedCall,       // a call inside a call
    kUnrecognised,     // more than 64 unrecognised words since the last method header
    kPositionPastRam,  // the walk position left guest RAM
    kMethodPastRam,    // a method's data words run past the end of guest RAM
    kVertexArray,      // a vertex array reaches outside guest memory
    kTexture,          // a texture reaches outside guest memory
    kSegmentPastWindow,  // a segment walk's range, jump or call leads past the guest window
    kDrawSurface,      // a draw's colour surface reaches outside guest memory or past its pitch
    kDepthBufferSize,  // a draw's surface is larger than the software rasteriser's depth buffer
    kCount,
};
// True the first time a kind is noted in this run (from any thread); the caller then prints
// its line.
bool gpu_notice_first(GpuNotice kind);
// Forgets which kinds were noted, and the work count (tests).
void gpu_limits_reset();
