#include "tests/title/engine/stages/stage_fixture.h"

#include <string>

GUEST_EXTERN(EngArenaFree, 0x1C5540)

using namespace stage_test;

void StageTest::SetUp() {
    PipelineTest::SetUp();
    store32(0x334994, kArenaBytes);
    ASSERT_EQ(open(), engine_test::kGlobals);
    storef32(kZero, 0.0f);
    storef32(kOne, 1.0f);
    storef32(kByteScale, 255.0f);

    store32(kCurrentPipeline, kPipeline);
    store32(kRunning, 1);
    store32(kPipeline + 8, kStage);
    store32(kPipeline + 16, 3);
    store32(kPipeline + 20, kSet);
    store16(kSet + 0, 0);
    store16(kSet + 2, kRecords);
    store32(kSet + 4, kPipeline);
    store32(kSet + 8, kSlotTable);
    store32(kSet + 12, kMasks);
    store32(kSet + 16, kBindings);
    store32(kBinding, kDecl);
    store32(kBinding + 4, 0x5A);
    for (uint32_t i = 0; i < kRecords; ++i) {
        store32(kBindings + 4 * i, kBinding);
        store32(kMasks + 4 * (i + 1), 0);
        for (uint32_t w = 0; w < 28; w += 4) store32(rec(i) + w, 0);
    }
    store32(kMasks, 3);  // every record continues through both exits
    for (uint32_t s = 0; s < 8; ++s) slot(s, -1);
    // Both exits lead to the fake next stage (stage index 1 of the pipeline's records).
    store32(kStage + 8, kExits);
    store32(kExits, 1);
    store32(kExits + 4, 1);
    for (GuestVa st : {kStage, kNextStage}) {
        store32(st + 12, kBindings);
        store32(st + 16, kMasks);
        store32(st + 24, kSlotTable);
    }
    store32(kNextStage, kNextDef);
    store32(kNextDef + 4, kNextBody);

    store32(engine_test::kGlobals, kView);
    store32(kView + 96, kSurface);
    store32(kSurface + 12, 640);
    store32(kSurface + 16, 480);
    store16(kSurface + 28, 0);
    store16(kSurface + 30, 0);
    view(2);
}

void StageTest::view(int32_t projection, float near, float far, float z_scale, float z_shift) {
    store32(kView + 20, static_cast<uint32_t>(projection));
    storef32(kView + 128, near);
    storef32(kView + 132, far);
    storef32(kView + 140, z_scale);
    storef32(kView + 144, z_shift);
}

namespace {
// A record's storage back to the arena unless the caller owns it; the record then carries nothing.
void release_record(GuestVa a) {
    if (load32(a + 20) == 0) return;
    if (load32(a + 4) != 0 && (load16(a) & 2) == 0)
        pipeline_test::nested_call(gva::EngArenaFree, {load32(0x3BD890), load32(a + 4)});
    for (uint32_t w : {0u, 4u, 12u, 16u, 20u}) store32(a + w, 0);
}
}  // namespace

// As the owner specifies them. The forward: the exit's stage, the records that do not continue
// through the exit released, the set pointed at the next stage's tables and pending again.
void StageTest::release_unused_() {
    const GuestVa pipeline = stack_arg32(0), stage = stack_arg32(1);
    const uint32_t exit = stack_arg32(2);
    run.push_back("release " + std::to_string(exit));
    exits.push_back(exit);
    const int32_t next = static_cast<int32_t>(load32(load32(stage + 8) + 4 * exit));
    if (next == -1) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa next_stage = load32(pipeline + 8) + 40 * static_cast<uint32_t>(next);
    if (static_cast<int32_t>(load32(pipeline + 16)) > 1) {
        const GuestVa set = load32(pipeline + 20);
        const uint32_t bit = 1u << (exit & 31), masks = load32(set + 12);
        if ((load32(masks) & bit) == 0)
            for (uint32_t k = load16(set + 2); k >= 1; --k)
                if ((load32(masks + 4 * k) & bit) == 0) release_record(set + 20 + 28 * (k - 1));
        store32(set + 8, load32(next_stage + 24));
        store32(set + 12, load32(next_stage + 16));
        store32(set + 16, load32(next_stage + 12));
        store32(pipeline + 16, 3);
    }
    cpu.eax = next_stage;
    ret();
}

// The release at the end of a run.
void StageTest::free_set_() {
    run.push_back("free");
    const GuestVa set = stack_arg32(0);
    store32(load32(set + 4) + 16, 1);
    for (uint32_t i = 0; i < load16(set + 2); ++i) release_record(set + 20 + 28 * i);
    store16(set, 0);
    ret();
}
