/*
 * Gives the model tests a small skeleton, a set of parts and generated animations with a reference
 * to check poses against. SetUp lays out the skeleton and rest table in guest memory and writes
 * the set file that make_model names. load_motions then builds and loads the tracks, motion
 * evaluates one of them directly, and record_pose and key_pose read what a model holds, all in the
 * same Pose layout.
 */
#include "tests/title/animation/anim_model_fixture.h"

#include "tests/support/guest_window.h"

using namespace anim;
using namespace anim_test;

GUEST_EXTERN(EngSkeletonIdToIndex, 0x19FE51)

namespace {
constexpr GuestVa kScratchPart = 0x00710000, kScratchOut = 0x00710100;
constexpr int32_t kMotionFrames = 30;

// A type 6 track of part p whose motion depends on the seed.
Ani3Track motion_track(uint32_t part, uint32_t seed) {
    std::vector<float> params, key;
    for (uint32_t c = 0; c < 7; ++c) {
        params.push_back(-0.01f * float(c + 1));                   // offset
        // The multiplier mixes channel, seed and part: channel 0 of part 0 with seed 1 gets 0.0002
        // * 2.
        params.push_back(0.0002f * float(c + 1 + (seed + part) % 4));  // scale
    }
    const float rot[4] = {0.1f * float(part % 3), -0.2f + 0.05f * float(seed % 5), 0.3f, 0.9f};
    for (float r : rot) key.push_back(r);
    for (uint32_t c = 0; c < 3; ++c) key.push_back(float(part) + float(seed) - 2.0f * float(c));
    // Brings the full key to eight floats, 32 bytes, ahead of the step records.
    key.push_back(0);
    std::vector<std::vector<uint8_t>> steps;
    // The full key stands for the first frame, so 30 frames need 29 steps.
    for (int32_t j = 0; j + 1 < kMotionFrames; ++j) {
        std::vector<uint8_t> r;
        // Wraps to a byte: step 10, channel 2, part 1, seed 1 gives 288, stored as 32. key_area
        // pads the seven bytes to eight.
        for (uint32_t c = 0; c < 7; ++c) r.push_back(static_cast<uint8_t>((j * 17 + c * 41 + part * 29 + seed * 7) % 256));
        steps.push_back(r);
    }
    return track(part, 6, key_area(key, steps, 8), params);
}
}  // namespace

void AnimModelTest::SetUp() {
    AnimScriptTest::SetUp();
    storef32(kFractionThreshold, 1e-6f);
    storef32(kNearParallel, 0.9995f);
    test_guest_clear(kSkeleton, 0x2000);
    test_guest_clear(kScratchPart, 0x200);
    store32(kSkeleton + kSkNodeCount, kNodes);
    store32(kSkeleton + kSkKeyStride, kKeyStride);
    store32(kSkeleton + kSkNodeInfo, kNodeInfo);
    for (uint32_t k = 0; k < kNodes; ++k) store32(kNodeInfo + 16 * k, kNodes - 1 - k);
    fakes.push_back(std::make_unique<ScopedFake>(gva::EngSkeletonIdToIndex, [] {
        const GuestVa skeleton = load32(cpu.esp + 4);
        const uint32_t id = load32(cpu.esp + 8);
        answer_eax(0xFFFFFFFFu);
        // Count and node table are read from guest memory at each call, so a test may change them
        // after SetUp. The first match wins and an unknown id gives -1.
        for (int32_t k = 0; k < load_s32(skeleton + kSkNodeCount); ++k)
            if (load32(load32(skeleton + kSkNodeInfo) + 16 * k) == id) {
                answer_eax(static_cast<uint32_t>(k));
                break;
            }
        ret();
    }));
    for (uint32_t i = 0; i < kBuiltinRestEntries; ++i)
        for (uint32_t c = 0; c < 3; ++c) storef32(kBuiltinRestTable + 12 * i + 4 * c, rest_of(i, c));
    store32(kRestTable, kBuiltinRestTable);
    store32(kRestEntryCount, kBuiltinRestEntries);
    store32(kNodeIdTable, 0);
    SetWriter w;
    w.script().op(kOpStop);
    w.anims = {"idle"};
    // The order must match ModelPart, as the numbers are partner indices: left names 2, right
    // names 1, self names itself, and 0xFFFF means no partner.
    w.parts = {{0xFFFF, "root"}, {2, "left"}, {1, "right"}, {3, "self"}, {0xFFFF, "lone"}};
    write_set("model.asd", w);
}

std::vector<uint32_t> AnimModelTest::load_motions(
    const std::vector<std::pair<std::string, std::vector<uint32_t>>>& anims) {
    Ani3Writer w;
    // The seed rises with each animation, so the same part moves differently in "walk" and "jump".
    uint32_t seed = 1;
    for (const auto& [name, parts] : anims) {
        Ani3Anim a{name, kMotionFrames, {}};
        for (uint32_t p : parts) a.tracks.push_back(motion_track(p, seed));
        w.anims.push_back(a);
        ++seed;
    }
    return load_bank(w);
}

namespace {
Pose pose_at(GuestVa rot, GuestVa pos) {
    Pose p{};
    for (uint32_t c = 0; c < 4; ++c) p[c] = loadf32(rot + 4 * c);
    for (uint32_t c = 0; c < 3; ++c) p[4 + c] = loadf32(pos + 4 * c);
    return p;
}
}  // namespace

Pose AnimModelTest::record_pose(GuestVa model, uint32_t i) {
    return pose_at(part_record(model, i) + kPrRot, part_record(model, i) + kPrPos);
}

// The key is found through the node index in the part's record, so the part must have a valid
// node.
Pose AnimModelTest::key_pose(GuestVa model, uint32_t i) { return pose_at(key_of(model, i) + kKeyRot, key_of(model, i) + kKeyPos); }

Pose AnimModelTest::motion(uint32_t anim, uint32_t part, float time, GuestVa model) {
    const uint32_t track = call(gva::AnimFindTrack, {anim, part});
    EXPECT_NE(track, 0xFFFFFFFFu);
    // The rest position is copied as words to the scratch record, so the evaluation is given that
    // record and not the model's own.
    for (uint32_t c = 0; c < 3; ++c) store32(kScratchPart + kPrRest + 4 * c, load32(part_record(model, part) + kPrRest + 4 * c));
    call_guest_v(gva::AnimEvalTrack, {kScratchPart, 0xFFFFFFFFu, track, anim, f32_bits(time), kScratchOut, kScratchOut + 16});
    return pose_at(kScratchOut, kScratchOut + 16);
}
