#pragma once
// The records through which the geometry stages of the engine's triangle pipelines (transform
// and projection, back-face culling, clipping, submission) hand a batch on: the batch header,
// the vertex records of each step, the clip-code bits, the batch's render state, and the
// viewport statics a run's first stage refreshes for the stages after it.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"


namespace eng::stage {
// EngVertexBatch (208 bytes as the immediate 3D source stage allocates it).
inline constexpr uint32_t kBatchFlags = 0, kBatchDrawMatrix = 16, kBatchMatrix = 80, kBatchColour = 160,
                          kBatchPrimitiveCode = 168, kBatchTriangleCount = 172, kBatchVertexCount = 176,
                          kBatchClipOr = 180, kBatchClipAnd = 184;
inline constexpr uint32_t kBatchHasUV = 4, kBatchHasColour = 8, kBatchHasColourToo = 0x100;

// EngSourceVertex (stride from its array).
inline constexpr uint32_t kSrcColour = 24, kSrcU = 28, kSrcV = 32;
// EngViewVertex (40 bytes).
inline constexpr uint32_t kViewVertexBytes = 40, kVvCode = 12, kVvRed = 16, kVvU = 32, kVvV = 36;
// EngScreenVertex (28 bytes).
inline constexpr uint32_t kScreenVertexBytes = 28, kSvX = 0, kSvY = 4, kSvDepth = 8, kSvRhw = 12, kSvColour = 16,
                          kSvU = 20, kSvV = 24;

// Clip-code bits.
inline constexpr uint32_t kClipXLow = 1, kClipXHigh = 2, kClipYLow = 4, kClipYHigh = 8, kClipNear = 16,
                          kClipFar = 32;

// EngPipelineRenderState (48 bytes); the pipeline module's default starts 4 bytes into its part.
inline constexpr uint32_t kRsFlags = 0, kRsShadeFlags = 4, kRsTexture = 16, kRsModeU = 20, kRsModeV = 24,
                          kRsFilterMode = 28;

// EngViewportState and the plane depths after it.
inline constexpr GuestVa kVpDepthScale = 0x3F2FE0, kVpDepthOffset = 0x3F2FE4, kVpNear = 0x3F2FE8,
                         kVpFar = 0x3F2FEC, kVpWidth = 0x3F2FF0, kVpHeight = 0x3F2FF4, kVpOriginX = 0x3F2FF8,
                         kVpOriginY = 0x3F2FFC, kNearPlaneDepth = 0x3F3000, kFarPlaneDepth = 0x3F3004;

// Title constants.
inline constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kByteScale = 0x2313B0;

// EngGlobals: +0 the current view.
inline constexpr GuestVa kGlobals = 0x3F3120, kCurrentView = kGlobals;
// The view and surface fields the stages read.
inline constexpr uint32_t kViewProjection = 20, kViewFrameBuffer = 96, kViewNear = 128, kViewFar = 132,
                          kViewZScale = 140, kViewZShift = 144;
inline constexpr int32_t kProjectionPerspective = 1;
inline constexpr uint32_t kSurfWidth = 12, kSurfHeight = 16, kSurfOriginX = 28, kSurfOriginY = 30;

// EngPipelineArray fields.
inline constexpr uint32_t kArrStride = eng::pipe::kArrStride, kArrData = eng::pipe::kArrData,
                          kArrCursor = eng::pipe::kArrCursor, kArrCapacity = eng::pipe::kArrCapacity,
                          kArrUsed = eng::pipe::kArrUsed;
}  // namespace eng::stage

namespace guest::stage_steps {
using namespace ::eng::stage;

// The record of the batch's render state: slot's element when it has storage, else the
// pipeline module's default.
inline GuestVa render_state(GuestVa array) {
    if (array != 0 && load32(array + kArrData) != 0) return load32(array + kArrCursor);
    return kGlobals + load32(eng::pipe::kPartOffset) + 4;
}

// True when each of the slots names an array record.
inline bool slots_served(GuestVa set, std::initializer_list<uint32_t> slots) {
    const GuestVa table = load32(set + eng::pipe::kSetSlots);
    for (uint32_t s : slots)
        if (load_s32(table + 4 * s) == -1) return false;
    return true;
}

inline GuestVa open_for_write(Routine& rt, GuestVa set, uint32_t slot, GuestVa stage, GuestVa self) {
    return call_cdecl(rt, gva::EngPipelineArrayOpenForWrite, self, {set, slot, stage});
}

inline uint32_t stride(GuestVa array) { return load16(array + kArrStride); }

// The viewport statics, in their order in memory.
enum ViewportValue : uint32_t { kDepthScale, kDepthOffset, kNearDistance, kFarDistance, kWidth, kHeight, kOriginX, kOriginY };

// Rewrites the viewport statics from the view and its frame buffer, in the order given: the view's
// floats copied, the surface's size (s32) and origin (s16) converted.
inline void refresh_viewport(GuestVa view, std::initializer_list<ViewportValue> order) {
    const GuestVa surface = load32(view + kViewFrameBuffer);
    for (ViewportValue k : order) {
        const GuestVa at = kVpDepthScale + 4 * k;
        switch (k) {
        case kDepthScale: store32(at, load32(view + kViewZScale)); break;
        case kDepthOffset: store32(at, load32(view + kViewZShift)); break;
        case kNearDistance: store32(at, load32(view + kViewNear)); break;
        case kFarDistance: store32(at, load32(view + kViewFar)); break;
        case kWidth: storef32(at, load_s32(surface + kSurfWidth)); break;
        case kHeight: storef32(at, load_s32(surface + kSurfHeight)); break;
        case kOriginX: storef32(at, load_s16(surface + kSurfOriginX)); break;
        case kOriginY: storef32(at, load_s16(surface + kSurfOriginY)); break;
        }
    }
}

// 1 when the current view is perspective.
inline uint32_t projection_entry() {
    return load_s32(load32(kCurrentView) + kViewProjection) == kProjectionPerspective ? 1u : 0u;
}
}  // namespace guest::stage_steps

GUEST_EXTERN(EngGetPipelineNodeDefA, 0x1BC42C)
GUEST_EXTERN(EngGetPipelineNodeDefB, 0x1BD12E)
GUEST_EXTERN(EngGetPipelineNodeDefC, 0x1BEE55)
GUEST_EXTERN(EngGetPipelineNodeDefD, 0x1BF1C0)
