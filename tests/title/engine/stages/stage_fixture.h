#pragma once
// One stage of a triangle pipeline run by hand: the pipeline module open (its arena serves the
// arrays), a current pipeline whose array set is pending with eight array records, a slot table
// the test fills, a current view on a 640 x 480 frame buffer, and the title constants `zero`,
// `one` and the byte scale. The hand-over routines are fakes that behave as their owner
// specifies them and log what they did in `run`; the stage behind every exit is a fake body
// that answers `next_result` and leaves the set released but its records as they were.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_fixture.h"

GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)

namespace stage_test {
using engine_test::kScratch;
inline constexpr GuestVa kCurrentPipeline = 0x3F3020, kRunning = 0x3F3028, kRunData = 0x3F3030;
inline constexpr GuestVa kPipeline = kScratch, kSet = kPipeline + 0x100;  // the pipeline's +20 points at it
inline constexpr uint32_t kRecords = 8;
inline constexpr uint32_t kArenaBytes = 0x40000;
inline constexpr GuestVa kSlotTable = kPipeline + 0x400, kMasks = kPipeline + 0x440, kBindings = kPipeline + 0x480,
                         kBinding = kPipeline + 0x4C0, kDecl = kPipeline + 0x4D0;
// The stage under test is stage 0 of the pipeline's records, the fake next stage stage 1.
inline constexpr GuestVa kStage = kPipeline + 0x500, kNextStage = kStage + 40, kExits = kPipeline + 0x580,
                         kNextDef = kPipeline + 0x5C0;
inline constexpr GuestVa kView = kPipeline + 0x800, kSurface = kPipeline + 0xA00;
inline constexpr GuestVa kData = 0x00500000;  // the test's own storage for arrays
inline constexpr GuestVa kNextBody = 0x1C8F00;
inline constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kByteScale = 0x2313B0;
inline constexpr GuestVa kDefaultRenderState = engine_test::kGlobals + pipeline_test::kPartOffset + 4;

constexpr GuestVa rec(uint32_t index) { return kSet + 20 + 28 * index; }
inline float f32(GuestVa va) { return static_cast<float>(loadf32(va)); }
inline void slot(uint32_t n, int32_t record_index) {
    store32(kSlotTable + 4 * n, static_cast<uint32_t>(record_index));
}
// Record `index` over storage the test owns (flags: valid, external, writable in place).
inline void array(uint32_t index, GuestVa data, uint32_t stride, uint32_t used, uint32_t capacity) {
    const GuestVa a = rec(index);
    store16(a + 0, data != 0 ? 7 : 0);
    store16(a + 2, static_cast<uint16_t>(stride));
    store32(a + 4, data);
    store32(a + 8, 0xBAD0BAD0);
    store32(a + 12, capacity);
    store32(a + 16, used);
}
inline void fill(GuestVa va, uint32_t bytes, uint32_t pattern) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(va + i, pattern);
}
inline uint32_t bits(float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
}  // namespace stage_test

class StageTest : public PipelineTest {
protected:
    void SetUp() override;

    // The pipeline's array-set state.
    static int32_t set_state() { return static_cast<int32_t>(load32(stage_test::kPipeline + 16)); }
    // The view: projection, near, far, depth scale and offset.
    static void view(int32_t projection, float near = 0.05f, float far = 10.0f, float z_scale = 1.0f,
                     float z_shift = 0.0f);

    std::vector<std::string> run;  // "release <exit>", "next", "free"
    std::vector<uint32_t> exits;
    uint32_t next_result = 1;
    ScopedFake release_unused{0x1BF363, [this] { release_unused_(); }};
    ScopedFake next_body{stage_test::kNextBody, [this] {
                             // Downstream took the set and released it at the end, leaving the
                             // records for the test to read.
                             run.push_back("next");
                             store32(stage_test::kPipeline + 16, 1);
                             answer_eax(next_result);
                             ret();
                         }};
    ScopedFake free_set{0x1BF51E, [this] { free_set_(); }};

private:
    void release_unused_();
    void free_set_();
};
