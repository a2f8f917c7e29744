#pragma once
// The clipping stage over hand-made batches: view and screen vertices, an index list, the
// batch, a render-state record and an edge-record array in slots 0 to 5, the title's two
// polygon edge tables naming the real edge routines, and the viewport statics the stage body
// would write (640 x 480 at (10, 20), depth scale 0.5 and offset 0.25, near 0.5, far 10, plane
// depths 0.125 and 0.875).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/engine/stages/stage_fixture.h"

namespace clip_test {
inline constexpr GuestVa kViews = 0x01000000, kScreens = 0x02000000, kIndices = 0x03000000, kBatch = 0x03800000,
                         kState = 0x03800100, kEdges = 0x03900000;
inline constexpr uint32_t kCapacity = 1024;
inline constexpr GuestVa kEdgesPerspective = 0x24090C, kEdgesParallel = 0x240924;
inline constexpr float kNearDepth = 0.125f, kFarDepth = 0.875f;

struct Vtx {
    float x, y, z;
    uint32_t colour = 0xFF000000;
};
using Tri = std::vector<uint16_t>;

// The code the transform stage would give: bound 1 (parallel) or z (perspective).
inline uint8_t clip_code(const Vtx& v, bool perspective) {
    const float high = perspective ? v.z : 1.0f;
    uint8_t code = v.z < 0.5f ? 16 : v.z > 10.0f ? 32 : 0;
    code |= v.y < 0 ? 4 : v.y > high ? 8 : 0;
    code |= v.x < 0 ? 1 : v.x > high ? 2 : 0;
    return code;
}

// EngPipelineArrayResize as the arena serves it, each block at a fresh place and the old storage
// overwritten; `log` lists "record:new capacity" per call.
struct MovingResize {
    std::vector<std::string> log;
    GuestVa next_block = 0x04000000;
    ScopedFake fake{0x1B630E, [this] {
                        using stage_test::rec;
                        const GuestVa a = stack_arg32(0);
                        const uint32_t count = stack_arg32(1), stride = load16(a + 2);
                        log.push_back(std::to_string((a - rec(0)) / 28) + ":" + std::to_string(count));
                        for (uint32_t b = 0; b < load32(a + 16) * stride; ++b) store8(next_block + b, load8(load32(a + 4) + b));
                        stage_test::fill(load32(a + 4), load32(a + 12) * stride, 0xDDDDDDDD);
                        store32(a + 4, next_block);
                        store32(a + 8, next_block);
                        store32(a + 12, count);
                        next_block += 0x100000;
                        answer_eax(a);
                        ret();
                    }};
};

// EngPipelineArrayResize when the arena has no room: the array loses its storage, and the
// result is 0 or (`zero_result` false) the array all the same.
struct FailingResize {
    bool zero_result;
    ScopedFake fake{0x1B630E, [this] {
                        store32(stack_arg32(0) + 4, 0);
                        answer_eax(zero_result ? 0 : stack_arg32(0));
                        ret();
                    }};
};
}  // namespace clip_test

class ClipStageTest : public StageTest {
protected:
    void SetUp() override;

    // The batch: vertices (codes by the projection's rules), triangles, clipOr of all codes.
    void batch(const std::vector<clip_test::Vtx>& vs, const std::vector<clip_test::Tri>& ts, bool perspective = false);
    uint32_t clip(bool perspective = false);
    static std::vector<clip_test::Tri> list();  // the index list up to its used count
    static uint32_t triangle_count() { return load32(clip_test::kBatch + 172); }
    static uint32_t vertex_count() { return load32(clip_test::kBatch + 176); }
    static GuestVa view_vertex(uint32_t i) { return clip_test::kViews + 40 * i; }
    static GuestVa screen_vertex(uint32_t i) { return clip_test::kScreens + 28 * i; }
    // Without a set, or with any of slots 0 to 3 unbound, `routine` returns 1 and forwards nothing.
    void expect_idle_without_arrays(GuestVa routine);
};
