// The goal-net ripple: registration, hits, point collection, the live swing and its replay.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_neighbours.h"
#include "title/screens/scene_names.h"
#include "title/state/replay_names.h"

namespace {
constexpr GuestVa kRecords = 0x36E550, kRecordCount = 0x3899A0;
// A record is 92 bytes of fields followed by 192 points of 48 bytes, 9308 in all. Twelve records
// end exactly where the record count begins.
constexpr uint32_t kRecordSize = 9308;
// Record fields.
constexpr GuestVa kModel = 0x00, kSide = 0x04, kPending = 0x08, kReplayValid = 0x0C, kClosed = 0x10,
                  kStart = 0x14, kEnd = 0x18, kReplayPosition = 0x1C, kReplayDirection = 0x28,
                  kReplaySpeed = 0x34, kCountdown = 0x38, kPointCount = 0x3C, kHitPosition = 0x40,
                  kHitDirection = 0x4C, kHitSpeed = 0x58, kPoints = 0x5C;
// Two nets: model A on side 1, model B on side 0, each with its own geometry.
constexpr GuestVa kModelA = kScratch, kModelB = kScratch + 0x40;
// More vertices than the 192 points a record can hold, so the limit can be reached.
constexpr uint32_t kVertexCount = 300;

GuestVa record(uint32_t i) { return kRecords + kRecordSize * i; }
// A point holds its vertex index at 0x00, the pushed position at 0x04, the rest position at 0x10,
// the displacement at 0x1C, the ripple length at 0x28 and the weight at 0x2C. An index of -1 marks
// an unused point.
GuestVa point(uint32_t rec, uint32_t j) { return record(rec) + kPoints + 48 * j; }
GuestVa geometry_of(GuestVa model) { return model + 0x100; }
GuestVa positions_of(GuestVa model) { return model == kModelA ? kScratch + 0x1000 : kScratch + 0x4000; }
std::array<float, 3> vec(GuestVa va) {
    return {float(loadf32(va)), float(loadf32(va + 4)), float(loadf32(va + 8))};
}
void set_vec(GuestVa va, std::array<float, 3> v) {
    for (int k = 0; k < 3; ++k) storef32(va + 4 * k, v[k]);
}

// Constants placed for the tests.
constexpr float kS = 20.0f, kB = 0.3f, kC = 1.2f, kLength = 90.0f;
constexpr double kD = 2.0;

// A(u) as the routine computes it under double precision, each library result stored as a float;
// the sine is the x87's, as the console's run-time computes it.
float amplitude(float u) {
    const float s1 = static_cast<float>(x87_fsin(double(kC) * u + kB));
    // With kD at 2 and a sine of at most 1 the base stays at 1 or above, so the power of 1.5 never
    // meets a negative number.
    const float p = static_cast<float>(std::pow(kD - s1, 1.5));
    const float s2 = static_cast<float>(x87_fsin(double(kS) * u));
    return static_cast<float>(double(p) * s2);
}
// Works in double and narrows once at the end; the tests compare for exact equality, so an extra
// rounding step could break them.
float swung(float rest, float displacement, float amp) {
    return static_cast<float>(double(displacement) * amp + rest);
}

// Builds two small nets in scratch memory and drives the ripple routines through them. The usual
// path is register_nets, then hit, which leaves a pending hit in a record, then UpdateNetRipple
// once per frame, which collects the points and moves the vertices. The situation, the mode and
// both frame numbers are members that the fakes read at each call, so a test steers them between
// calls.
class NetRippleTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // The cleared range includes the count word that follows the records.
        test_guest_clear(kRecords, kRecordCount + 4 - kRecords);
        test_guest_clear(kScratch, 0x8000);
        storef32(0x2311C8, 1.0f);
        storef32(0x2311D8, 0.0f);
        storef32(0x231F98, kLength);
        storef32(0x232290, 30.0f);  // speed above: 22
        storef32(0x232554, 10.0f);  // speed above: radius grows, 11
        storef32(0x2313EC, 2.0f);   // speed below: 5
        // Above speed 10 the radius works out as 30 + 15 x speed / 10, so 22 gives 63 and 25 gives
        // 67.5; at 10 or below it stays at 45.
        storef32(0x232330, 15.0f);  // radius slope
        storef32(0x232550, 100.0f); // x limit
        storef32(0x2B4E70, 0.5f);   // weight scale
        storef32(0x2B4E64, kS);
        storef32(0x2B4E68, kB);
        storef32(0x2B4E6C, kC);
        storef64(0x232520, kD);
        for (GuestVa model : {kModelA, kModelB}) {
            // The positions are reached through a chain: the model leads to its geometry, the
            // geometry to a buffer record, and that record to the vertex array. The two models'
            // blocks interleave in scratch memory without sharing a word.
            store32(model + 24, geometry_of(model));
            store32(geometry_of(model) + 20, kVertexCount);
            store32(geometry_of(model) + 104, model + 0x200);
            store32(model + 0x200 + 20, positions_of(model));
            // All vertices far from any hit unless a test places them.
            for (uint32_t v = 0; v < kVertexCount; ++v)
                set_vec(positions_of(model) + 12 * v, {model == kModelA ? 1000.0f : -1000.0f, 0, 0});
        }
        log.fake(gva::GetRenderListModel, [this](const CallLog::Call& c) {
            // Zero past the last model leaves the other records unregistered.
            return c.arg[0] < models.size() ? models[c.arg[0]] : 0u;
        });
        log.fake(gva::EngGeometryLock);
        log.fake(gva::EngGeometryUnlock);
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return situation; });
        log.fake(gva::StateBGetMode, [this](const CallLog::Call&) { return mode; });
        log.fake(gva::StateBGetReplayFrame, [this](const CallLog::Call&) { return replay_frame; });
        log.fake(gva::StateBGetRecordFrame, [this](const CallLog::Call&) { return record_frame; });
        // Stores the unit vector and returns the length on the x87 stack, where the caller picks
        // it up as the hit speed. The input is read in full before anything is stored, so both
        // arguments may name the same vector. A zero vector gives a zero direction instead of a
        // division by zero.
        log.fake(gva::EngVec3Normalize, [](const CallLog::Call& c) {
            const auto in = vec(c.arg[1]);
            const double len = std::sqrt(double(in[0]) * in[0] + double(in[1]) * in[1] + double(in[2]) * in[2]);
            for (int k = 0; k < 3; ++k) storef32(c.arg[0] + 4 * k, len == 0 ? 0.0f : float(in[k] / len));
            fld(len);
            return 0u;
        });
    }
    // An argument of 1 registers the nets anew; 0 only puts the registered ones back at rest.
    void register_nets() { call_guest_v(gva::ResetNetRipples, {1}); }
    void hit(std::array<float, 3> position, std::array<float, 3> movement) {
        // These two vectors lie past both position arrays, so a hit cannot overwrite a vertex.
        set_vec(kScratch + 0x7000, position);
        set_vec(kScratch + 0x7010, movement);
        call_guest_v(gva::StartNetRipple, {kScratch + 0x7000, kScratch + 0x7010});
    }
    void vertex(GuestVa model, uint32_t v, std::array<float, 3> p) { set_vec(positions_of(model) + 12 * v, p); }
    std::array<float, 3> vertex(GuestVa model, uint32_t v) { return vec(positions_of(model) + 12 * v); }
    // AddNetRipplePoints on record 0 as UpdateNetRipple calls it, with a radius argument that
    // the routine replaces.
    void add_points(float speed, std::array<float, 3> at) {
        // The routine also uses the hit direction and the point count already in record 0, so a
        // test has to set those itself.
        storef32(record(0) + kHitSpeed, speed);
        set_vec(record(0) + kHitPosition, at);
        call_guest_v(gva::AddNetRipplePoints, {record(0) + kHitPosition, 0x41200000 /* 10.0 */,
                                               positions_of(kModelA), kVertexCount, record(0) + kPointCount,
                                               record(0) + kPending});
    }
    std::vector<uint32_t> models{kModelA, kModelB};
    uint32_t situation = 3, mode = 0, replay_frame = 0, record_frame = 0;
    CallLog log;
};

TEST_F(NetRippleTest, RegistersRenderListModelsAndResetPutsThemAtRest) {
    // The side follows the sign of x: net A stands at 1000 and gets side 1, net B at negative x
    // and gets side 0.
    vertex(kModelB, 0, {-150.0f, 0, 0});
    register_nets();
    EXPECT_EQ(load32(kRecordCount), 2u);
    EXPECT_EQ(load32(record(0) + kModel), kModelA);
    EXPECT_EQ(load32(record(0) + kSide), 1u);
    EXPECT_EQ(load32(record(1) + kSide), 0u);
    for (uint32_t i = 2; i < 12; ++i) {
        // Records without a model get side -1, which matches neither net side.
        EXPECT_EQ(load32(record(i) + kModel), 0u);
        EXPECT_EQ(load_s32(record(i) + kSide), -1);
    }
    EXPECT_EQ(load_s32(point(0, 191)), -1);
    EXPECT_EQ(call_guest(gva::FindNetRecord, {kModelB}), 1u);
    EXPECT_EQ(call_guest(gva::FindNetRecord, {kScratch + 0x3000}), 0xFFFFFFFFu);

    // A running ripple with one point and a pending hit: (0) restores the rest position and
    // clears the rest, but the pending hit stays.
    store32(record(0) + kPointCount, 1);
    store32(point(0, 0), 7);
    set_vec(point(0, 0) + 0x10, {1, 2, 3});
    store32(record(0) + kCountdown, 40);
    store32(record(0) + kPending, 1);
    store32(record(0) + kStart, 4);
    store32(record(0) + kEnd, 9);
    store32(record(0) + kClosed, 1);
    call_guest_v(gva::ResetNetRipples, {0});
    // Vertex 7 takes the rest position stored in the point, not the far position it had in the
    // array.
    EXPECT_EQ(vertex(kModelA, 7), (std::array<float, 3>{1, 2, 3}));
    for (GuestVa f : {kCountdown, kPointCount, kStart, kEnd, kClosed, kReplayValid})
        EXPECT_EQ(load32(record(0) + f), 0u) << f;
    EXPECT_EQ(load32(record(0) + kPending), 1u);
    EXPECT_EQ(load32(kRecordCount), 2u);
    EXPECT_EQ(log.count(gva::EngGeometryLock), 4u);
    EXPECT_EQ(log.calls_of(gva::EngGeometryLock)[0].arg[1], 10u);
}

TEST_F(NetRippleTest, HitsReachTheIdleNetsOfTheirSideInNetAxes) {
    register_nets();
    // With net 1 idle as well, only its side can keep this hit away from it.
    store32(record(1) + kCountdown, 0);
    hit({150.0f, 2.0f, 3.0f}, {0, 3.0f, 4.0f});
    EXPECT_EQ(load32(record(0) + kPending), 1u);
    EXPECT_EQ(load32(record(1) + kPending), 0u);
    // Net axes are (x, -z, y) of the world: (150, 2, 3) becomes (150, -3, 2). The movement (0, 3,
    // 4) has length 5, so its direction (0, 0.6, 0.8) becomes (0, -0.8, 0.6).
    EXPECT_EQ(vec(record(0) + kHitPosition), (std::array<float, 3>{150.0f, -3.0f, 2.0f}));
    EXPECT_EQ(vec(record(0) + kHitDirection), (std::array<float, 3>{0, -0.8f, 0.6f}));
    EXPECT_EQ(loadf32(record(0) + kHitSpeed), 5.0f);
    EXPECT_EQ(load32(record(0) + kReplayValid), 0u);  // not a goal: no replay copy

    // During a goal the hit opens the replay window; a net whose ripple runs ignores the hit.
    situation = 18;
    record_frame = 77;
    store32(record(1) + kCountdown, 12);
    // Negative x aims at net 1, whose countdown of 12 marks a running ripple.
    hit({-150.0f, 1.0f, 1.0f}, {2.0f, 0, 0});
    EXPECT_EQ(load32(record(1) + kPending), 0u);
    hit({150.0f, 1.0f, 1.0f}, {2.0f, 0, 0});
    EXPECT_EQ(load32(record(0) + kReplayValid), 1u);
    EXPECT_EQ(load32(record(0) + kStart), 77u);
    // Start and end are equal at first; the end moves on only when the ripple finishes.
    EXPECT_EQ(load32(record(0) + kEnd), 77u);
    EXPECT_EQ(vec(record(0) + kReplayPosition), (std::array<float, 3>{150.0f, -1.0f, 1.0f}));
    EXPECT_EQ(vec(record(0) + kReplayDirection), (std::array<float, 3>{1.0f, -0.0f, 0}));
    EXPECT_EQ(loadf32(record(0) + kReplaySpeed), 2.0f);
}

TEST_F(NetRippleTest, SpeedSetsThePushAndTheRadius) {
    // The push at the hit point is the clamped speed x 0.5; a vertex 50 away is reached only
    // when the radius has grown past 45.
    struct Case {
        float speed, push;
        bool far_collected;
    } cases[] = {{40.0f, 5.5f, true},   // above 30: 22, then above 10: radius 63, 11
                 {25.0f, 5.5f, true},   // radius 67.5, 11
                 {10.0f, 5.0f, false},  // not above 10: kept, radius 45
                 {5.0f, 2.5f, false},
                 {1.0f, 2.5f, false}};  // below 2: 5
    for (const Case& c : cases) {
        // Emptying the list lets each case collect both vertices again; otherwise they would count
        // as points already taken.
        store32(record(0) + kPointCount, 0);
        set_vec(record(0) + kHitDirection, {0, 0, 1.0f});
        vertex(kModelA, 0, {150.0f, 0, 0});
        vertex(kModelA, 1, {150.0f, 50.0f, 0});
        add_points(c.speed, {150.0f, 0, 0});
        ASSERT_GE(load32(record(0) + kPointCount), 1u) << c.speed;
        EXPECT_EQ(loadf32(point(0, 0) + 0x2C), c.push) << c.speed;
        EXPECT_EQ(load32(record(0) + kPointCount), c.far_collected ? 2u : 1u) << c.speed;
    }
}

TEST_F(NetRippleTest, CollectsEachNearVertexOnceBeyondTheXLimit) {
    set_vec(record(0) + kHitDirection, {0, 0, 1.0f});
    vertex(kModelA, 0, {150.0f, 0, 0});          // at the hit: weight 2.5
    vertex(kModelA, 1, {150.0f, 22.5f, 0});      // u = 0.75
    vertex(kModelA, 2, {150.0f, 45.0f, 0});      // at the radius: not collected
    vertex(kModelA, 3, {100.0f, 0, 0});          // |x| not above the limit
    vertex(kModelA, 4, {150.0f, 0, 10.0f});      // already a point
    // Vertex 4 is only 10 away from the hit, so nothing but its presence in the list keeps it from
    // being collected twice.
    store32(record(0) + kPointCount, 1);
    store32(point(0, 0), 4);
    add_points(5.0f, {150.0f, 0, 0});
    // The point that was there already plus vertices 0 and 1.
    ASSERT_EQ(load32(record(0) + kPointCount), 3u);
    EXPECT_EQ(load32(point(0, 1)), 0u);
    EXPECT_EQ(load32(point(0, 2)), 1u);
    // The weight falls off as (1 - (distance / radius)²)³. At 22.5 of 45 the base is 1 - 0.25 =
    // 0.75, and 2.5 x 0.421875 is about 1.055.
    const float w = static_cast<float>(2.5 * std::pow(0.75, 3.0));
    EXPECT_EQ(loadf32(point(0, 2) + 0x2C), w);
    EXPECT_EQ(vec(point(0, 2) + 0x10), (std::array<float, 3>{150.0f, 22.5f, 0}));
    // The direction is (0, 0, 1), so the whole weight lands on z.
    EXPECT_EQ(vec(point(0, 2) + 0x04), (std::array<float, 3>{150.0f, 22.5f, w}));
    EXPECT_EQ(vec(point(0, 2) + 0x1C), (std::array<float, 3>{0, 0, w}));
    EXPECT_EQ(load32(point(0, 2) + 0x28), 90u);

    // At most 192 points, counting the ones already there.
    for (uint32_t v = 0; v < kVertexCount; ++v) vertex(kModelA, v, {150.0f + 0.01f * v, 0, 0});
    store32(record(0) + kPointCount, 0);
    add_points(5.0f, {150.0f, 0, 0});
    EXPECT_EQ(load32(record(0) + kPointCount), 192u);
    // Points are taken in vertex order, so the last one holds vertex 191 and the rest are dropped.
    EXPECT_EQ(load32(point(0, 191)), 191u);
    add_points(5.0f, {150.0f, 0, 0});
    EXPECT_EQ(load32(record(0) + kPointCount), 192u);
}

TEST_F(NetRippleTest, ZeroMovementCollectsPointsWithoutDisplacement) {
    register_nets();
    // The hit below becomes (150, 1, 0) in net axes, exactly on this vertex. Its speed of 0 is
    // raised to 5, so the vertex is collected, but the zero direction leaves nothing to push it
    // with.
    vertex(kModelA, 0, {150.0f, 1.0f, 0});
    hit({150.0f, 0, -1.0f}, {0, 0, 0});
    call_guest_v(gva::UpdateNetRipple, {kModelA});
    ASSERT_EQ(load32(record(0) + kPointCount), 1u);
    EXPECT_EQ(vec(point(0, 0) + 0x1C), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(vertex(kModelA, 0), (std::array<float, 3>{150.0f, 1.0f, 0}));
}

TEST_F(NetRippleTest, LiveRippleFollowsOneFrameBehindAndEndsAtRest) {
    register_nets();
    vertex(kModelA, 5, {150.0f, 0, 0});
    hit({150.0f, 0, 0}, {0, 4.0f, 0});  // net direction (0, 0, 1), speed 4: push 2
    call_guest_v(gva::UpdateNetRipple, {kScratch + 0x3000});  // not registered: nothing
    EXPECT_EQ(load32(record(0) + kPending), 1u);

    call_guest_v(gva::UpdateNetRipple, {kModelA});
    EXPECT_EQ(load32(record(0) + kPending), 0u);
    EXPECT_EQ(load32(record(0) + kCountdown), 89u);
    EXPECT_EQ(vertex(kModelA, 5), (std::array<float, 3>{150.0f, 0, 2.0f}));  // the full push first
    // Each update draws the countdown left by the one before, so the second update shows 89 / 90.
    // One update for the push, 88 in the loop and a last one to return to rest make up the 90
    // frames.
    float expected_z = swung(0, 2.0f, amplitude(static_cast<float>(89.0 / kLength)));
    for (uint32_t countdown = 88; countdown > 0; --countdown) {
        call_guest_v(gva::UpdateNetRipple, {kModelA});
        ASSERT_EQ(loadf32(positions_of(kModelA) + 12 * 5 + 8), expected_z) << countdown;
        expected_z = swung(0, 2.0f, amplitude(static_cast<float>(double(countdown) / kLength)));
    }
    // The frame number is set just before the last update, so finding 123 in the record proves
    // that the end is stamped when the countdown reaches 0.
    record_frame = 123;
    call_guest_v(gva::UpdateNetRipple, {kModelA});
    EXPECT_EQ(load32(record(0) + kCountdown), 0u);
    EXPECT_EQ(vertex(kModelA, 5), (std::array<float, 3>{150.0f, 0, 0}));
    EXPECT_EQ(load32(record(0) + kEnd), 123u);
    EXPECT_EQ(load32(record(0) + kClosed), 1u);
    const unsigned locks = log.count(gva::EngGeometryLock);
    call_guest_v(gva::UpdateNetRipple, {kModelA});  // idle
    // An idle net returns before it locks its geometry.
    EXPECT_EQ(log.count(gva::EngGeometryLock), locks);
}

TEST_F(NetRippleTest, ReplayPlaysTheRecordedWindow) {
    register_nets();
    // The point is written by hand, with rest z 1 and displacement 3 on vertex 2, so the replay
    // can be checked without a live ripple before it.
    store32(record(0) + kPointCount, 1);
    store32(point(0, 0), 2);
    set_vec(point(0, 0) + 0x10, {150.0f, 0, 1.0f});
    set_vec(point(0, 0) + 0x1C, {0, 0, 3.0f});
    mode = 1;
    auto replay = [&](int32_t start, int32_t end, uint32_t f) {
        store32(record(0) + kStart, start);
        store32(record(0) + kEnd, end);
        store32(record(0) + kClosed, 1);
        // The z of -7 is a value no swing is expected to give, so getting it back means the vertex
        // was not touched.
        vertex(kModelA, 2, {0, 0, -7.0f});
        replay_frame = f;
        call_guest_v(gva::UpdateNetRipple, {kModelA});
        return loadf32(positions_of(kModelA) + 24 + 8);
    };
    // The replay runs the live curve by elapsed frames: 0 gives u = 1 and 90 gives u = 0, where
    // the sine is 0 and the net is at rest.
    auto at_elapsed = [](uint32_t elapsed) {
        return swung(1.0f, 3.0f, amplitude(static_cast<float>(1.0 - double(elapsed) / kLength)));
    };
    // The first frame played is the one after the start, with 0 elapsed; the last is the one
    // before the end, with 88.
    for (uint32_t f = 11; f <= 99; ++f) {
        ASSERT_EQ(replay(10, 100, f), at_elapsed(f - 11)) << f;
        ASSERT_EQ(load32(record(0) + kClosed), 0u);
    }
    // On the end frame nothing is drawn and the window is cleared, so it does not play a second
    // time.
    EXPECT_EQ(replay(10, 100, 100), -7.0f);
    EXPECT_EQ(load32(record(0) + kStart), 0u);
    EXPECT_EQ(load32(record(0) + kEnd), 0u);
    EXPECT_EQ(replay(10, 100, 10), -7.0f);
    EXPECT_EQ(replay(10, 100, 101), -7.0f);
    // Frame 101 lies past the window, and unlike the end frame it leaves the window in place.
    EXPECT_EQ(load32(record(0) + kEnd), 100u);
    // Elapsed frames are capped at the ripple's length.
    EXPECT_EQ(replay(10, 200, 150), at_elapsed(90));

    // A window that wraps past the last recording frame counts on from its start.
    EXPECT_EQ(replay(300, 20, 302), at_elapsed(1));
    // The 9 fits a recording that wraps after 305 frames: 5 + 305 - 301 = 9.
    EXPECT_EQ(replay(300, 20, 5), at_elapsed(9));
    // Frame 100 is neither after 300 nor before 20, so it lies outside the wrapped window.
    EXPECT_EQ(replay(300, 20, 100), -7.0f);
    EXPECT_EQ(replay(300, 20, 20), -7.0f);
    EXPECT_EQ(load32(record(0) + kEnd), 0u);

    // Outside replay mode 1 nothing is played.
    mode = 2;
    EXPECT_EQ(replay(10, 100, 50), -7.0f);
}
}  // namespace
