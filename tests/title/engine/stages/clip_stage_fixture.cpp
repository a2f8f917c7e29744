/*
 * Lays out in guest memory what the clipping routines read, calls them and reads the index list
 * back. SetUp binds the slots and writes what holds for a whole test; batch then writes the
 * geometry and its counters, and clip runs one routine over it. Changes a test makes to the
 * records or counters belong between batch and clip, because batch rewrites them.
 */
#include "tests/title/engine/stages/clip_stage_fixture.h"

GUEST_EXTERN(EngClipTrianglesPerspective, 0x1BD140)
GUEST_EXTERN(EngClipTrianglesParallel, 0x1BDF49)

using namespace stage_test;
using namespace clip_test;

void ClipStageTest::SetUp() {
    StageTest::SetUp();
    for (uint32_t s = 0; s < 6; ++s) slot(s, static_cast<int32_t>(s));
    const GuestVa perspective[6] = {0x1CB9DA, 0x1CBC2C, 0x1CBE7E, 0x1CC085, 0x1CC2A1, 0x1CC453};
    const GuestVa parallel[6] = {0x1CC61D, 0x1CC86F, 0x1CCAC1, 0x1CCCC8, 0x1CCED5, 0x1CD087};
    for (uint32_t k = 0; k < 6; ++k) {
        store32(kEdgesPerspective + 4 * k, perspective[k]);
        store32(kEdgesParallel + 4 * k, parallel[k]);
    }
    const float viewport[8] = {0.5f, 0.25f, 0.5f, 10.0f, 640, 480, 10, 20};
    // With these values a parallel x of 0.375 lands on column 0.375 * 640 + 10 = 250.
    for (uint32_t k = 0; k < 8; ++k) storef32(0x3F2FE0 + 4 * k, viewport[k]);
    storef32(0x3F3000, kNearDepth);
    storef32(0x3F3004, kFarDepth);
    // batch binds this record but leaves its bytes alone, so a shade flag stored at +4 lasts
    // through later batches of the same test.
    fill(kState, 48, 0);
}

void ClipStageTest::batch(const std::vector<Vtx>& vs, const std::vector<Tri>& ts, bool perspective) {
    uint32_t any = 0;
    for (uint32_t i = 0; i < vs.size(); ++i) {
        const GuestVa v = view_vertex(i), s = screen_vertex(i);
        fill(v, 40, 0);
        fill(s, 28, 0);
        storef32(v, vs[i].x);
        storef32(v + 4, vs[i].y);
        storef32(v + 8, vs[i].z);
        const uint8_t code = clip_code(vs[i], perspective);
        store8(v + 12, code);
        // The OR of all codes goes to +180, where 0 makes the routine leave the triangles
        // unexamined.
        any |= code;
        storef32(v + 32, 0.25f * static_cast<float>(i));
        storef32(v + 36, 1.0f);
        storef32(s, -1.0f);  // what the transform stage left: not rewritten
        store32(s + 16, vs[i].colour);
    }
    for (uint32_t t = 0; t < ts.size(); ++t)
        for (uint32_t k = 0; k < 3; ++k) store16(kIndices + 6 * t + 2 * k, ts[t][k]);
    const uint32_t n = static_cast<uint32_t>(vs.size());
    array(0, kViews, 40, n, kCapacity);
    array(1, kScreens, 28, n, kCapacity);
    array(2, kIndices, 2, 3 * static_cast<uint32_t>(ts.size()), kCapacity);
    array(3, kBatch, 208, 1, 1);
    array(4, kState, 48, 1, 1);
    // The stride starts at 0; the routine sets it to 12 itself when it logs edges.
    array(5, kEdges, 0, 0, 256);
    // Wipes the previous batch's counters, so it must come before the three stores below.
    fill(kBatch, 208, 0);
    store32(kBatch + 172, static_cast<uint32_t>(ts.size()));
    store32(kBatch + 176, n);
    store32(kBatch + 180, any);
}

uint32_t ClipStageTest::clip(bool perspective) {
    store32(kPipeline + 16, 2);
    // Emptied so that a test clipping in a loop sees the latest run only.
    exits.clear();
    run.clear();
    return call_guest(perspective ? gva::EngClipTrianglesPerspective : gva::EngClipTrianglesParallel, {kStage, kSet});
}

std::vector<Tri> ClipStageTest::list() {
    std::vector<Tri> out;
    // Taken from the record because growth can move the indices away from kIndices.
    const GuestVa data = load32(rec(2) + 4);
    for (uint32_t t = 0; t < load32(rec(2) + 16) / 3; ++t)
        out.push_back({load16(data + 6 * t), load16(data + 6 * t + 2), load16(data + 6 * t + 4)});
    return out;
}

void ClipStageTest::expect_idle_without_arrays(GuestVa routine) {
    EXPECT_EQ(call_guest(routine, {kStage, 0}), 1u);
    for (uint32_t missing = 0; missing < 4; ++missing) {
        slot(missing, -1);
        store32(kPipeline + 16, 2);
        run.clear();
        EXPECT_EQ(call_guest(routine, {kStage, kSet}), 1u) << missing;
        // Bound again before the next pass, so exactly one slot is missing at a time.
        slot(missing, static_cast<int32_t>(missing));
        EXPECT_TRUE(run.empty());
    }
}
