// The action replay's frames on the replay fixture: the recorder's sources by mode, its part
// rotations, root transform and skipped records; the playback's blends, its lead-in and full
// playback variants and the calls around them; a part's replayed place; and a round trip of
// frames recorded from scripted poses and played back. The real part readers and writers, the
// quaternion blend and normaliser and the fraction run; the engine is faked.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/state/replay_fixture.h"

using namespace guest::replay;
using namespace replay_test;
using state_test::Mat4;

namespace {
constexpr GuestVa kRestTable = 0x2439B0;
constexpr uint32_t kMarker = 0xA5A5A5A5u;

Mat4 numbered(float base) {
    Mat4 m;
    for (uint32_t i = 0; i < 16; ++i) m[i] = base + 0.25f * static_cast<float>(i);
    return m;
}
// The rounded blend of the frames' floats: difference, product and sum each a float.
float lerp(float a, float b, float f) {
    const float d = b - a;
    const float p = d * f;
    return p + a;
}

class ReplayFramesTest : public ReplayTest {
protected:
    void SetUp() override {
        ReplayTest::SetUp();
        fake_frame_neighbours();
    }
    void record(uint32_t n) { call_guest_v(gva::ReplayRecordFrame, {n}); }
    void apply() { call_guest_v(gva::ReplayApplyFrame, {}); }
    void show(uint32_t a, uint32_t b, float blend) {
        set(kFrameA, a);
        set(kFrameB, b);
        set_blend(blend);
    }
    static void fill(GuestVa va, uint32_t bytes, uint32_t word) {
        for (uint32_t i = 0; i < bytes; i += 4) store32(va + i, word);
    }
    // Pose i of frame n with every float of its own: rows, positions, rotations, root fields.
    static void script_pose(uint32_t n, uint32_t i, float base) {
        for (uint32_t k = 0; k < 149; ++k) guest_store<float>(pose(n, i) + 4 * k, base + 0.125f * static_cast<float>(k));
    }
    std::vector<uint32_t> arg0s(GuestVa va) const {
        std::vector<uint32_t> v;
        for (const auto& c : log.calls_of(va)) v.push_back(c.arg[0]);
        return v;
    }
};

// Mode 0: the scene node's and each node's matrix, parts through GetPartPoint, (0, 0, 0.6, 0.8)
// stored as (0, 0, 0.75), part 0 at (1, 2, 3) stored (1, -3, 2), the root quaternion turned by
// the node's rotation then by 90 about x; the extra player's entry without root fields; the
// bytes +596..+607 left; the frame at buffer + 14048 n.
TEST_F(ReplayFramesTest, RecordsInModeZero) {
    fill(frame(2), kFrameBytes, kMarker);
    put_matrix(scene_node + kNodeMatrix, numbered(100));
    for (uint32_t e = 0; e < 23; ++e) {
        Mat4 m = numbered(10.0f * static_cast<float>(e));
        m[12] = 1, m[13] = 2, m[14] = 3;
        put_matrix(entity[e].node + kNodeMatrix, m);
        put_matrix(entity[e].record + kRecMatrix, numbered(-50));
        for (uint32_t j = 0; j < kParts; ++j)
            set_part(e, j, {{0, 0, 0.6f, 0.8f}, {float(e), float(j), 0.5f}});
    }
    set(kMode, 0);
    record(2);
    EXPECT_EQ(matrix(frame(2) + kSceneMatrixAt), numbered(100));
    EXPECT_EQ(load32(frame(3)), 0u) << "the next frame starts 64 bytes after the scene matrix";
    for (uint32_t e = 0; e < 23; ++e) {
        const GuestVa p = frame(2) + (e < 22 ? kPoseBytes * e : 13376);
        EXPECT_EQ(matrix(p), matrix(entity[e].node + kNodeMatrix)) << e;
        for (uint32_t j = 0; j < kParts; ++j) {
            EXPECT_EQ(f(p + 64 + 12 * j), float(e));
            EXPECT_EQ(f(p + 68 + 12 * j), float(j));
            EXPECT_EQ(f(p + 316 + 12 * j), 0.0f);
            EXPECT_EQ(f(p + 324 + 12 * j), 0.75f) << e << " " << j;
        }
        for (uint32_t b = 596; b < 608; b += 4) EXPECT_EQ(load32(p + b), kMarker) << e;
        if (e == 22) {
            for (uint32_t b = 568; b < 596; b += 4) EXPECT_EQ(load32(p + b), kMarker) << "no root fields";
            continue;
        }
        EXPECT_EQ(f(p + 568), 1.0f);
        EXPECT_EQ(f(p + 572), -3.0f);
        EXPECT_EQ(f(p + 576), 2.0f);
        // The fake turns add the angle to w: 0.8 + 30 + 90.
        EXPECT_EQ(f(p + 580), 0.0f);
        EXPECT_EQ(f(p + 588), 0.6f);
        EXPECT_EQ(f(p + 592), (0.8f + 30.0f) + 90.0f);
    }
    ASSERT_EQ(rotates.size(), 44u);
    EXPECT_EQ(rotates[0].q, (std::array<float, 4>{0, 0, 0.6f, 0.8f}));
    EXPECT_EQ(rotates[0].axis, axis_answer);
    EXPECT_EQ(rotates[0].angle, 30.0f);
    EXPECT_EQ(rotates[0].mode, 2u);
    EXPECT_EQ(rotates[1].axis, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(rotates[1].angle, 90.0f);
    EXPECT_EQ(rotates[1].mode, 2u);
    EXPECT_EQ(arg0s(gva::EngMatrixToAxisAngle)[0], pose(2, 0)) << "the node matrix just stored";
    EXPECT_TRUE(run_matrices.empty());
}

// The sources by mode: 2 takes the records' matrices for the players, 4 also the match globals'
// matrix for the scene and the extra player's record, and lends each record's matrix to its node
// for the root position (the node ends as it was, marked changed twice); other modes take the
// nodes as mode 0 does.
TEST_F(ReplayFramesTest, RecordSourcesByMode) {
    const Mat4 global = numbered(300), scene = numbered(100);
    put_matrix(kMatchGlobals + 16, global);
    put_matrix(scene_node + kNodeMatrix, scene);
    std::vector<Mat4> nodes;
    for (uint32_t e = 0; e < 23; ++e) {
        Mat4 node = numbered(float(e)), own = numbered(-float(e));
        node[12] = 7, own[12] = 9;
        nodes.push_back(node);
        put_matrix(entity[e].node + kNodeMatrix, node);
        put_matrix(entity[e].record + kRecMatrix, own);
    }
    for (const uint32_t mode : {2u, 4u, 3u}) {
        SCOPED_TRACE(mode);
        set(kMode, mode);
        log.clear();
        run_matrices.clear();
        fill(frame(1), kFrameBytes, kMarker);
        record(1);
        EXPECT_EQ(matrix(frame(1) + kSceneMatrixAt), mode == 4 ? global : scene);
        for (uint32_t e = 0; e < 23; ++e) {
            const GuestVa p = e < 22 ? pose(1, e) : frame(1) + 13376;
            const bool own = mode == 4 || (mode == 2 && e < 22);
            EXPECT_EQ(matrix(p), matrix(own ? entity[e].record + kRecMatrix : entity[e].node + kNodeMatrix)) << e;
            if (e < 22) {
                EXPECT_EQ(f(p + 568), mode == 4 ? 9.0f : 0.0f) << "no source outside modes 0 and 4";
            }
        }
        for (uint32_t e = 0; e < 23; ++e) EXPECT_EQ(matrix(entity[e].node + kNodeMatrix), nodes[e]) << "as it was";
        if (mode == 4) {
            ASSERT_EQ(run_matrices.size(), 22u);
            EXPECT_EQ(run_matrices[3], matrix(entity[3].record + kRecMatrix));
            const std::vector<uint32_t> marked = arg0s(gva::EngMatrixMarkChanged);
            ASSERT_EQ(marked.size(), 44u);
            EXPECT_EQ(marked[6], entity[3].node + kNodeMatrix);
            EXPECT_EQ(marked[7], entity[3].node + kNodeMatrix);
        } else {
            EXPECT_TRUE(run_matrices.empty());
            EXPECT_EQ(log.count(gva::EngMatrixMarkChanged), 0u);
            EXPECT_EQ(log.count(gva::GetPartMatrixPos), 0u);
        }
    }
}

// A player without record, model or node keeps the pose the frame had, and so does the extra
// player when GetExtraPlayer answers 0. A zero w is taken as 2^-20 of its sign.
TEST_F(ReplayFramesTest, RecordSkipsAndZeroW) {
    present[5] = false;
    store32(entity[6].record + kRecModel, 0);
    store32(entity[7].record + kRecNode, 0);
    present[kExtra] = false;
    set_part(0, 1, {{0.5f, -0.25f, 0, 0}, {}});
    set_part(0, 2, {{0.5f, 0, 0, -0.0f}, {}});
    fill(frame(0), kFrameBytes, kMarker);
    record(0);
    for (const uint32_t e : {5u, 6u, 7u})
        for (uint32_t b = 0; b < kPoseBytes; b += 4) ASSERT_EQ(load32(pose(0, e) + b), kMarker) << e;
    for (uint32_t b = 13376; b < 13984; b += 4) ASSERT_EQ(load32(frame(0) + b), kMarker);
    EXPECT_NE(load32(pose(0, 8)), kMarker);
    EXPECT_EQ(f(pose(0, 0) + 316 + 12), 524288.0f);
    EXPECT_EQ(f(pose(0, 0) + 320 + 12), -262144.0f);
    EXPECT_EQ(f(pose(0, 0) + 316 + 24), -524288.0f);
}

// At a whole blend value frame B has no effect; between frames each float is the rounded blend
// of frame A's and B's, the fourth float of each row left; part rotations are (x, y, z, 1.0)
// blended and normalised; +208 from part 0's rebuilt matrix; the extra player marked dirty but
// neither marked changed nor given a +208 vector, SyncAllSidePositions between them.
TEST_F(ReplayFramesTest, PlaybackBlends) {
    for (uint32_t e = 0; e < 23; ++e) {
        script_pose(4, e, 1.0f + float(e));
        script_pose(5, e, -3.0f + 0.5f * float(e));
        put_matrix(entity[e].node + kNodeMatrix, numbered(1000));
    }
    put_matrix(frame(4) + kSceneMatrixAt, numbered(20));
    put_matrix(frame(5) + kSceneMatrixAt, numbered(-7));
    set(kMode, 0);
    show(4, 5, 4.0f);
    apply();
    std::vector<Mat4> at_whole;
    std::vector<replay_test::Part> parts_whole;
    for (uint32_t e = 0; e < 23; ++e) {
        at_whole.push_back(matrix(entity[e].node + kNodeMatrix));
        for (uint32_t j = 0; j < kParts; ++j) parts_whole.push_back(part(e, j));
    }
    for (uint32_t e = 0; e < 23; ++e) script_pose(5, e, 50.0f);
    apply();
    for (uint32_t e = 0; e < 23; ++e) {
        EXPECT_EQ(matrix(entity[e].node + kNodeMatrix), at_whole[e]) << e;
        for (uint32_t j = 0; j < kParts; ++j) {
            const replay_test::Part p = part(e, j), w = parts_whole[e * kParts + j];
            EXPECT_EQ(p.q, w.q);
            EXPECT_EQ(p.p, w.p);
        }
        for (uint32_t k = 0; k < 12; ++k) {
            const uint32_t at = 4 * (k / 3 * 4 + k % 3);
            EXPECT_EQ(f(entity[e].node + kNodeMatrix + at), f(pose(4, e) + at)) << e;
        }
        EXPECT_EQ(f(entity[e].node + kNodeMatrix + 12), 1000.75f) << "the fourth float stays";
    }

    for (uint32_t e = 0; e < 23; ++e) script_pose(5, e, -3.0f + 0.5f * float(e));
    log.clear();
    show(4, 5, 4.3f);
    const float fr = 4.3f - 4.0f;
    std::vector<std::array<float, 4>> slerp_a;
    const GuestFn slerp = dispatch_lookup(gva::AnimQuatSlerp);
    ScopedFake spy(gva::AnimQuatSlerp, [&] {
        const GuestVa a = stack_arg32(0);
        slerp_a.push_back({f(a), f(a + 4), f(a + 8), f(a + 12)});
        pass_on(slerp);
    });
    apply();
    for (uint32_t e = 0; e < 23; ++e) {
        for (uint32_t k = 0; k < 12; ++k) {
            const uint32_t at = 4 * (k / 3 * 4 + k % 3);
            EXPECT_EQ(f(entity[e].node + kNodeMatrix + at), lerp(f(pose(4, e) + at), f(pose(5, e) + at), fr)) << e;
        }
        for (uint32_t j = 0; j < kParts; ++j)
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(part(e, j).p[c], lerp(f(pose(4, e) + 64 + 12 * j + 4 * c), f(pose(5, e) + 64 + 12 * j + 4 * c), fr));
        const replay_test::Part p0 = part(e, 3);
        const double len = std::sqrt(double(p0.q[0]) * p0.q[0] + double(p0.q[1]) * p0.q[1] + double(p0.q[2]) * p0.q[2] +
                                     double(p0.q[3]) * p0.q[3]);
        EXPECT_NEAR(len, 1.0, 1e-3) << e;
    }
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t at = 4 * (k / 3 * 4 + k % 3);
        EXPECT_EQ(f(scene_node + kNodeMatrix + at),
                  lerp(f(frame(4) + kSceneMatrixAt + at), f(frame(5) + kSceneMatrixAt + at), fr));
    }
    ASSERT_EQ(slerp_a.size(), 23u * 21u);
    EXPECT_EQ(slerp_a[2], (std::array<float, 4>{f(pose(4, 0) + 340), f(pose(4, 0) + 344), f(pose(4, 0) + 348), 1.0f}));

    const std::vector<GuestVa> order = log.order();
    const auto first = [&](GuestVa va) { return std::find(order.begin(), order.end(), va) - order.begin(); };
    const auto last = [&](GuestVa va) { return order.rend() - std::find(order.rbegin(), order.rend(), va) - 1; };
    EXPECT_LT(last(gva::SetPlayerVec208), first(gva::SyncAllSidePositions));
    EXPECT_LT(first(gva::SyncAllSidePositions), first(gva::GetExtraPlayer));
    EXPECT_EQ(log.count(gva::EngMatrixMarkChanged), 22u);
    EXPECT_EQ(log.count(gva::SetPlayerVec208), 22u);
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 24u);
    EXPECT_EQ(arg0s(gva::EngNodeMarkDirty).back(), entity[kExtra].node);
    EXPECT_EQ(arg0s(gva::EngSkeletonUpdateMatrices).back(), entity[kExtra].engine_object);
    const auto vec = log.calls_of(gva::SetPlayerVec208)[4];
    EXPECT_EQ(vec.arg[0], entity[4].record);
    EXPECT_EQ(vec.arg[1], load32(entity[4].node + kNodeMatrix + 48)) << "the translation GetPartMatrixPos gives";
    EXPECT_EQ(arg0s(gva::EngMatrixOrthoNormalize).front(), scene_node + kNodeMatrix);

    // A stored (0, 0, 0.75) stands for (0, 0, 0.6, 0.8).
    for (const GuestVa p : {pose(4, 0), pose(5, 0)}) put_floats(p + 316 + 12 * 5, {0, 0, 0.75f});
    apply();
    const std::array<float, 4> q = part(0, 5).q;
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(q[c], (std::array<float, 4>{0, 0, 0.6f, 0.8f})[c], 1e-3) << c;
}

// Mode 4 writes the matrix block and leaves the nodes, still marking them; mode 1 gives the
// players the fixed node matrix and part 0 the root fields' blend, the extra player and the scene
// posed as in plain playback. A player without a model is skipped.
TEST_F(ReplayFramesTest, LeadInAndFullPlaybackVariants) {
    for (uint32_t e = 0; e < 23; ++e) {
        script_pose(1, e, 2.0f + float(e));
        script_pose(2, e, 2.0f + float(e));
        put_matrix(entity[e].node + kNodeMatrix, numbered(500));
    }
    put_matrix(frame(1) + kSceneMatrixAt, numbered(20));
    put_matrix(scene_node + kNodeMatrix, numbered(500));
    show(1, 2, 1.0f);
    set(kMode, 4);
    apply();
    for (uint32_t e = 0; e < 23; ++e) {
        EXPECT_EQ(matrix(entity[e].node + kNodeMatrix), numbered(500)) << e;
        EXPECT_EQ(f(kPoseMatrices + 64 * e + 52), f(pose(1, e) + 52)) << e;
    }
    EXPECT_EQ(f(0x3B3BE0 + 4), f(frame(1) + 13376 + 4));
    EXPECT_EQ(f(0x3B3C20 + 36), f(frame(1) + kSceneMatrixAt + 36));
    EXPECT_EQ(matrix(scene_node + kNodeMatrix), numbered(500));
    EXPECT_EQ(log.count(gva::EngMatrixMarkChanged), 22u);
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 24u);

    set(kMode, 1);
    store32(entity[9].record + kRecModel, 0);
    log.clear();
    apply();
    const float fixed[12] = {1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0};
    for (uint32_t e = 0; e < 22; ++e) {
        if (e == 9) continue;
        for (uint32_t k = 0; k < 12; ++k)
            EXPECT_EQ(f(entity[e].node + kNodeMatrix + 4 * (k / 3 * 4 + k % 3)), fixed[k]) << e;
        EXPECT_EQ(f(entity[e].node + kNodeMatrix + 12), 500.75f);
        EXPECT_EQ(part(e, 0).p, (std::array<float, 3>{f(pose(1, e) + 568), f(pose(1, e) + 572), f(pose(1, e) + 576)}));
        EXPECT_EQ(part(e, 1).p, (std::array<float, 3>{f(pose(1, e) + 76), f(pose(1, e) + 80), f(pose(1, e) + 84)}));
    }
    EXPECT_EQ(matrix(entity[9].node + kNodeMatrix), numbered(500)) << "skipped";
    EXPECT_EQ(log.count(gva::SetPlayerVec208), 21u);
    EXPECT_EQ(f(entity[kExtra].node + kNodeMatrix + 4), f(frame(1) + 13376 + 4));
    EXPECT_EQ(part(kExtra, 0).p, (std::array<float, 3>{f(frame(1) + 13376 + 64), f(frame(1) + 13376 + 68),
                                                      f(frame(1) + 13376 + 72)}));
    EXPECT_EQ(f(scene_node + kNodeMatrix + 16), f(frame(1) + kSceneMatrixAt + 16));
}

// The part's place: at a whole blend value frame A's part position turned (x, z, -y) plus its
// node translation plus the rest offset (x, z, -y) of 0x2439B0 + 12 x part; at 12.5 the average
// of frames 12 and 13.
TEST_F(ReplayFramesTest, BonePosition) {
    const GuestVa out = take(12);
    put_floats(kRestTable + 12 * 3, {0.5f, 0.25f, 2.0f});
    const auto put = [](uint32_t n, float px, float py, float pz, float tx, float ty, float tz) {
        put_floats(pose(n, 7) + 64 + 12 * 3, {px, py, pz});
        put_floats(pose(n, 7) + 48, {tx, ty, tz});
    };
    put(6, 1, 2, 3, 10, 20, 30);
    put(7, 100, 100, 100, 100, 100, 100);
    show(6, 7, 6.0f);
    call_guest_v(gva::ReplayBonePosition, {entity[7].record, 3, out});
    EXPECT_EQ(f(out), (1.0f + 10.0f) + 0.5f);
    EXPECT_EQ(f(out + 4), (3.0f + 20.0f) + 2.0f);
    EXPECT_EQ(f(out + 8), (-2.0f + 30.0f) - 0.25f);

    put(12, 1, 2, 3, 10, 20, 30);
    put(13, 3, 4, 5, 20, 30, 40);
    show(12, 13, 12.5f);
    call_guest_v(gva::ReplayBonePosition, {entity[7].record, 3, out});
    EXPECT_EQ(f(out), (2.0f + 15.0f) + 0.5f);
    EXPECT_EQ(f(out + 4), (4.0f + 25.0f) + 2.0f);
    EXPECT_EQ(f(out + 8), (-3.0f + 35.0f) - 0.25f);
}

// Frames recorded in mode 0 from scripted poses and played back at whole blend values give the
// part positions back exactly and the rotations up to normalisation.
TEST_F(ReplayFramesTest, RoundTrip) {
    const auto scripted = [](uint32_t n, uint32_t e, uint32_t j) {
        const float s = 0.01f * float(n * 31 + e * 7 + j);
        const float x = std::sin(s) * 0.3f, y = std::cos(3 * s) * 0.2f, z = std::sin(5 * s) * 0.4f;
        const float w = std::sqrt(1.0f - x * x - y * y - z * z);
        return replay_test::Part{{x, y, z, w}, {s * 10, -s, 1.0f + s}};
    };
    set(kMode, 0);
    for (uint32_t n = 0; n < 3; ++n) {
        for (uint32_t e = 0; e < 23; ++e)
            for (uint32_t j = 0; j < kParts; ++j) set_part(e, j, scripted(n, e, j));
        record(n);
    }
    for (uint32_t n = 0; n < 3; ++n) {
        show(n, n + 1, float(n));
        apply();
        for (uint32_t e = 0; e < 23; ++e)
            for (uint32_t j = 0; j < kParts; ++j) {
                const replay_test::Part want = scripted(n, e, j), got = part(e, j);
                ASSERT_EQ(got.p, want.p) << n << " " << e << " " << j;
                double len = 0;
                for (const float c : got.q) len += double(c) * c;
                len = std::sqrt(len);
                for (uint32_t c = 0; c < 4; ++c) EXPECT_NEAR(got.q[c] / len, want.q[c], 2e-6) << n << " " << e << " " << j;
            }
    }
}
}  // namespace
