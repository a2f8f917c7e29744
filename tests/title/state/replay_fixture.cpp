/*
 * Builds a small match in guest memory for the replay tests: 23 entities, each with a record, a
 * scene node and a model whose skeleton holds one key per part. SetUp first clears the replay
 * state and runs the real initialiser, then lays out the entities and fakes the lookups that lead
 * to them. Tests pose and read entities through the part and matrix helpers, which work directly
 * on that memory. fake_frame_neighbours is a separate step that replaces the engine calls around a
 * frame with fakes that record their input or give answers set by the test.
 */
#include "tests/title/state/replay_fixture.h"

#include <cstring>

using namespace replay_test;
using namespace state_test;
using namespace guest::replay;

namespace {
// ModelInstance: its part count, skeleton and part records (the skeleton node at +44); the
// skeleton's node count, key stride and keys (rotation +8, translation +24).
constexpr uint32_t kModelHeader = 248, kMdlPartCount = 4, kMdlSkeleton = 8, kMdlParts = 12;
constexpr uint32_t kPartRecordBytes = 120, kPrNode = 44;
constexpr uint32_t kSkNodeCount = 4, kSkKeyStride = 60, kSkKeys = 92, kKeyBytes = 60, kKeyRot = 8, kKeyPos = 24;
constexpr uint32_t kRecordBytes = 224, kNodeBytes = 96, kMatchGlobalsBytes = 624;
constexpr GuestVa kNearParallel = 0x2311E8;

// Keys start at +92 and are 60 bytes each, so key 1 is at skeleton + 152, with its rotation at
// +160 and its translation at +176.
GuestVa key(GuestVa skeleton, uint32_t j) { return skeleton + kSkKeys + kKeyBytes * j; }
}  // namespace

void ReplayTest::SetUp() {
    StateTest::SetUp();
    storef32(kNearParallel, 0.9995f);
    // The range runs from kState through the word at kBufferWord, hence the + 4.
    test_guest_clear(kState, kBufferWord + 4 - kState);
    test_guest_clear(kBuffer, kBufferFrames * kFrameBytes);
    test_guest_clear(kMatchGlobals, kMatchGlobalsBytes);
    store32(kReplayFramesLeft, 0);
    store32(kPlaybackFramesLeft, 0);
    // The allocator must be faked before StateObjectInit runs, so that an allocation made there
    // gets the fixed region just cleared.
    log.fake(gva::TitleCalloc, kBuffer);
    call_guest_v(gva::StateObjectInit, {});
    // Drops the calls made by the initialiser, so a test's counts start at its own calls.
    log.clear();

    for (uint32_t e = 0; e < 23; ++e) {
        Entity& n = entity[e];
        n.record = take(kRecordBytes);
        n.node = take(kNodeBytes);
        n.model = take(kModelHeader);
        const GuestVa parts = take(kPartRecordBytes * kParts);
        n.skeleton = take(kSkKeys + kKeyBytes * kParts);
        n.engine_object = n.skeleton;
        store32(n.record + kRecIndex, e);
        store32(n.record + kRecNode, n.node);
        store32(n.record + kRecModel, n.model);
        store32(n.model + kMdlPartCount, kParts);
        store32(n.model + kMdlSkeleton, n.skeleton);
        store32(n.model + kMdlParts, parts);
        store32(n.skeleton + kSkNodeCount, kParts);
        store32(n.skeleton + kSkKeyStride, kKeyBytes);
        for (uint32_t j = 0; j < kParts; ++j) {
            // Part j names skeleton node j, so a part and its key share one index and set_part(e,
            // j) poses part j.
            store32(parts + kPartRecordBytes * j + kPrNode, j);
            set_part(e, j, Part{});
        }
        put_matrix(n.node + kNodeMatrix, kIdentity);
        put_matrix(n.record + kRecMatrix, kIdentity);
        present[e] = true;
    }
    scene_node = take(kNodeBytes);
    put_matrix(scene_node + kNodeMatrix, kIdentity);
    store32(kMatchGlobals + 8, scene_node);

    // The index is tested before present is read, so an index out of range gives 0 just as an
    // absent player does. The lambda reads present at each call, so a test can remove a player
    // after SetUp.
    log.fake(gva::GetPlayer, [this](const CallLog::Call& c) -> uint32_t {
        return c.arg[0] < kPlayers && present[c.arg[0]] ? entity[c.arg[0]].record : 0;
    });
    log.fake(gva::GetExtraPlayer, [this](const CallLog::Call& c) -> uint32_t {
        return c.arg[0] == 0 && present[kExtra] ? entity[kExtra].record : 0;
    });
    log.fake(gva::GetMatchSceneNode, [this](const CallLog::Call&) -> uint32_t { return scene_node; });
    // Copies the whole 624-byte block word by word to the caller's address and returns that
    // address.
    log.fake(gva::SaveMatchBlock, [](const CallLog::Call& c) -> uint32_t {
        for (uint32_t i = 0; i < kMatchGlobalsBytes; i += 4) store32(c.arg[0] + i, load32(kMatchGlobals + i));
        return c.arg[0];
    });
    log.fake(gva::SyncAllSidePositions);
}

Part ReplayTest::part(uint32_t e, uint32_t j) const {
    Part r;
    const GuestVa k = key(entity[e].skeleton, j);
    for (uint32_t c = 0; c < 4; ++c) r.q[c] = f(k + kKeyRot + 4 * c);
    for (uint32_t c = 0; c < 3; ++c) r.p[c] = f(k + kKeyPos + 4 * c);
    return r;
}

void ReplayTest::set_part(uint32_t e, uint32_t j, const Part& part) {
    const GuestVa k = key(entity[e].skeleton, j);
    for (uint32_t c = 0; c < 4; ++c) guest_store<float>(k + kKeyRot + 4 * c, part.q[c]);
    for (uint32_t c = 0; c < 3; ++c) guest_store<float>(k + kKeyPos + 4 * c, part.p[c]);
}

void ReplayTest::put_matrix(GuestVa m, const Mat4& v) {
    for (uint32_t i = 0; i < 16; ++i) guest_store<float>(m + 4 * i, v[i]);
}

Mat4 ReplayTest::matrix(GuestVa m) {
    Mat4 v;
    for (uint32_t i = 0; i < 16; ++i) v[i] = f(m + 4 * i);
    return v;
}

void ReplayTest::fake_frame_neighbours() {
    log.fake(gva::EngMatrixOrthoNormalize, [](const CallLog::Call& c) -> uint32_t { return c.arg[0]; });
    log.fake(gva::EngMatrixMarkChanged, [](const CallLog::Call& c) -> uint32_t { return c.arg[0]; });
    log.fake(gva::EngNodeMarkDirty);
    log.fake(gva::EngSkeletonUpdateMatrices);
    log.fake(gva::SetPlayerVec208);
    // Copies the translation, at +48 of the node's matrix, as raw words. A model that belongs to
    // no entity leaves the output untouched.
    log.fake(gva::GetPartMatrixPos, [this](const CallLog::Call& c) -> uint32_t {
        for (const Entity& n : entity)
            if (n.model == c.arg[0])
                for (uint32_t k = 0; k < 3; ++k) store32(c.arg[1] + 4 * k, load32(n.node + kNodeMatrix + 48 + 4 * k));
        return 0;
    });
    // Keeps a copy of the node's matrix as it is at the call, so a test can still see the pose the
    // model ran with after the matrix changes again.
    log.fake(gva::RunObjectModel, [this](const CallLog::Call& c) -> uint32_t {
        for (const Entity& n : entity)
            if (n.model == c.arg[0]) run_matrices.push_back(matrix(n.node + kNodeMatrix));
        return 0;
    });
    log.fake(gva::EngMatrixToAxisAngle, [this](const CallLog::Call& c) -> uint32_t {
        for (uint32_t k = 0; k < 3; ++k) guest_store<float>(c.arg[1] + 4 * k, axis_answer[k]);
        guest_store<float>(c.arg[2], angle_answer);
        return c.arg[0];
    });
    log.fake(gva::EngQuatRotate, [this](const CallLog::Call& c) -> uint32_t {
        Rotate r;
        for (uint32_t k = 0; k < 4; ++k) r.q[k] = f(c.arg[0] + 4 * k);
        for (uint32_t k = 0; k < 3; ++k) r.axis[k] = f(c.arg[1] + 4 * k);
        // The angle arrives as the bits of a float in an integer argument, so it is copied
        // bitwise; a conversion would change its value.
        std::memcpy(&r.angle, &c.arg[2], 4);
        r.mode = c.arg[3];
        rotates.push_back(r);
        // Stands in for the rotation with a visible mark: the angle is added to the fourth
        // component, so 1.0 turned by 0.5 reads 1.5. The quaternion recorded above is the one from
        // before this change.
        guest_store<float>(c.arg[0] + 12, r.q[3] + r.angle);
        return c.arg[0];
    });
}
