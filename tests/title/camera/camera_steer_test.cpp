// The steering of a view toward its focus: the box by the possession side and the ends, the three
// blocks of components and signs, bounds and NaN inside the box, and the slide by the velocity,
// against a plain reference in single precision.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/camera/camera_fixture.h"

// Checks one steering step of a view against a plain model of the same arithmetic. A test
// describes the step in a Case, steer() writes it into guest memory and into the fields the faked
// guest calls answer from, and the guest routine runs once. expect() then compares velocity, eye
// and look-at with reference(), word by word. The block table lives both in guest memory and in
// the fixture and has to match in the two, so it is changed through write_table().
GUEST_EXTERN(ViewProjectPoint, 0x160CC7)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)

namespace {
using namespace camera_test;

// Scratch guest addresses. The camera and the owner serve only as recognisable handles for the
// fakes.
constexpr GuestVa kState = 0x00448000, kCamera = 0x00449000, kOwner = 0x0044A000;
// Four consecutive entries, one for each of views 20 to 23, each holding the address of the block
// that handles it.
constexpr GuestVa kBlockCases = 0x0A430E, kBlockA = 0x0A3E8F, kBlockB = 0x0A3FE7;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
    // The defaults put the projected point in the middle of the box, so both components are damped
    // unless a test moves the point.
    uint32_t id = 7, situation = 0;
    int32_t side = 0;  // the possession side, -1 for none
    uint32_t swaps = 0;
    float sx = 0.5f, sy = 0.5f;
    // In the order low, high, bottom, top; acceleration and damping follow directly in the guest
    // state.
    float box[4] = {0.4f, 0.6f, 0.3f, 0.7f};
    float accel = 0.75f, damp = 0.9f;
    Vec3f velocity{1.5f, -2.25f, 3.125f}, eye{10, 20, 30}, look_at{-5, 6, -7};
};

// Which block the table gives views 20-23 (true: 0xA3E8F).
struct Table {
    bool a[4];
};

struct Out {
    Vec3f velocity, eye, look_at;
};

Out reference(const Case& c, const Table& t) {
    // The factor scales both the acceleration and the damping below.
    const float k = (c.situation >= 4 && c.situation <= 7) ? 5.0f : 1.0f;
    // The side whose box is used as stored: 0 normally, 1 when the ends are swapped.
    const int32_t a = c.swaps ? 1 : 0, a2 = 1 - a;
    // These bounds remain only when there is no possession side.
    float lo = 0.58f, hi = 0.62f, bottom = 0.58f, top = 0.62f;
    // Views 21 and 23 use the stored box for either side; the other views mirror it for the
    // opposite one.
    if (c.side == a || (c.side == a2 && (c.id == 21 || c.id == 23))) {
        lo = c.box[0], hi = c.box[1], bottom = c.box[2], top = c.box[3];
    } else if (c.side == a2) {
        // Mirroring swaps the two horizontal bounds: a box from 0.1 to 0.4 becomes 0.6 to 0.9.
        // Bottom and top stay.
        lo = 1.0f - c.box[1], hi = 1.0f - c.box[0], bottom = c.box[2], top = c.box[3];
    }
    // Components (0 x, 2 z) and whether the high bound adds.
    int h = 0, v = 2;
    bool h_adds = true, v_adds = true;
    if (c.id >= 20 && c.id <= 23) {
        // For these views the horizontal screen error moves z and the vertical one moves x. The
        // two blocks differ only in signs, which are opposite on both axes.
        h = 2, v = 0;
        const bool block_a = t.a[c.id - 20];
        h_adds = block_a;
        v_adds = !block_a;
    }
    float vel[3] = {c.velocity.x, c.velocity.y, c.velocity.z};
    const float step = k * c.accel, damping = k * c.damp;
    // Without a side the horizontal component is left alone, not even damped, whereas the vertical
    // test below runs in any case.
    if (c.side == a || c.side == a2) {
        // Strict comparisons put a point on a bound inside the box. NaN fails both tests and so
        // ends up in the damping branch as well.
        if (c.sx > hi)
            vel[h] = h_adds ? vel[h] + step : vel[h] - step;
        else if (c.sx < lo)
            vel[h] = h_adds ? vel[h] - step : vel[h] + step;
        else
            vel[h] = vel[h] * damping;
    }
    if (c.sy < bottom)
        vel[v] = v_adds ? vel[v] - step : vel[v] + step;
    else if (c.sy > top)
        vel[v] = v_adds ? vel[v] + step : vel[v] - step;
    else
        vel[v] = vel[v] * damping;
    // Eye and look-at move by the same new velocity, so the view slides without turning.
    const Vec3f w{vel[0], vel[1], vel[2]};
    return {w,
            {c.eye.x + w.x, c.eye.y + w.y, c.eye.z + w.z},
            {c.look_at.x + w.x, c.look_at.y + w.y, c.look_at.z + w.z}};
}

class SteerTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        test_guest_clear(kState, kViewStateSize);
        test_guest_clear(kOwner, 0x400);
        write_table({true, false, true, false});
        log.fake(gva::ViewProjectPoint, [this](const CallLog::Call& call) {
            // Logged before the camera check, so the point is recorded even when there is no view.
            projected.push_back(load_vec(call.arg[1]));
            if (call.arg[0] == 0) return 0u;  // no view: nothing written
            storef32(call.arg[2] + 0, sx);
            storef32(call.arg[2] + 4, sy);
            storef32(call.arg[2] + 8, 0.25f);
            return 1u;
        });
        log.fake(gva::GetBallOwnerPlayer, [this](const CallLog::Call&) { return owner ? kOwner : 0u; });
        log.fake(gva::GetPrevBallOwner, [this](const CallLog::Call&) { return static_cast<uint32_t>(prev_owner); });
        // Only index 3 resolves to the owner, matching the previous owner that steer() sets.
        log.fake(gva::GetPlayer, [](const CallLog::Call& c) { return c.arg[0] == 3 ? kOwner : 0u; });
        log.fake(gva::GetPlayerSide, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], kOwner);
            return static_cast<uint32_t>(side);
        });
        log.fake(gva::PeriodSwapsEnds, [this](const CallLog::Call&) { return swaps; });
    }
    void write_table(const Table& t) {
        table = t;
        for (uint32_t i = 0; i < 4; ++i) store32(kBlockCases + 4 * i, t.a[i] ? kBlockA : kBlockB);
    }
    // The case set up (the side through the owner, or the previous owner, or neither) and steered.
    void steer(const Case& c, bool through_previous = false) {
        // The fakes read these fields during the guest call, so they have to be set before it.
        sx = c.sx, sy = c.sy, swaps = c.swaps, side = c.side;
        // With the owner absent the side can be reached only through the previous owner, 3. A side
        // of -1 removes both routes.
        owner = c.side >= 0 && !through_previous;
        prev_owner = c.side >= 0 ? 3 : -1;
        store32(kMatchSituation, c.situation);
        store32(kState + kStateId, c.id);
        store32(kState + kStateCamera, kCamera);
        for (uint32_t b = 0; b < 4; ++b) storef32(kState + kStateScreenBox + 4 * b, c.box[b]);
        storef32(kState + kStateScreenBox + 16, c.accel);
        storef32(kState + kStateScreenBox + 20, c.damp);
        store_vec(kState + kStateVelocity, c.velocity);
        store_vec(kState + kStateEye, c.eye);
        store_vec(kState + kStateLookAt, c.look_at);
        store_vec(kState + kStateFocus, {100, 200, 300});
        // Cleared so that index 0 is the point projected by this call.
        projected.clear();
        call_guest_v(gva::SteerCameraViewToFocus, {kState});
    }
    void expect(const Case& c, const std::string& what) {
        // Words and not floats are compared, so a difference in the last bit fails.
        const Out o = reference(c, table);
        EXPECT_EQ(load_words(kState + kStateVelocity), words(o.velocity)) << what;
        EXPECT_EQ(load_words(kState + kStateEye), words(o.eye)) << what;
        EXPECT_EQ(load_words(kState + kStateLookAt), words(o.look_at)) << what;
    }
    static Vec3f velocity() { return load_vec(kState + kStateVelocity); }

    float sx = 0, sy = 0;
    uint32_t swaps = 0;
    int32_t side = 0, prev_owner = -1;
    bool owner = false;
    Table table{};
    std::vector<Vec3f> projected;
};

TEST_F(SteerTest, TheDefaultBlockAcceleratesOutsideAndDampsInside) {
    const Case base;
    const float step = 0.75f, damp = 0.9f;
    struct Row {
        float sx, sy, vx, vz;
    } rows[] = {
        {0.61f, 0.5f, 1.5f + step, 3.125f * damp},  // right of the box: toward +x
        {0.39f, 0.5f, 1.5f - step, 3.125f * damp},  // left of it
        {0.5f, 0.71f, 1.5f * damp, 3.125f + step},  // above: toward +z
        {0.5f, 0.29f, 1.5f * damp, 3.125f - step},  // below
        {0.4f, 0.3f, 1.5f * damp, 3.125f * damp},   // exactly on the low bounds: inside
        {0.6f, 0.7f, 1.5f * damp, 3.125f * damp},   // and on the high ones
        {kNaN, kNaN, 1.5f * damp, 3.125f * damp},   // not a number: inside
    };
    for (const Row& r : rows) {
        Case c = base;
        c.sx = r.sx, c.sy = r.sy;
        steer(c);
        // The y velocity is added but never changed; the new velocity moves the view at once.
        EXPECT_EQ(velocity(), (Vec3f{r.vx, -2.25f, r.vz})) << r.sx << " " << r.sy;
        expect(c, "row");
    }
}

TEST_F(SteerTest, TheSituationFactorAndTheBoxBySide) {
    // Situations 3 and 8 sit just outside the range: they give x 2.25, while 4 to 7 give 1.5 + 5 *
    // 0.75 = 5.25.
    for (uint32_t w : {4u, 5u, 6u, 7u, 3u, 8u}) {
        Case c;
        c.situation = w;
        c.sx = 0.9f;
        steer(c);
        const float k = w >= 4 && w <= 7 ? 5.0f : 1.0f;
        EXPECT_EQ(velocity().x, 1.5f + k * 0.75f) << w;
    }
    // The side against the ends: its own box, the box mirrored around the title's one, and
    // without a side the default box with the horizontal component left alone.
    storef32(kOne, 1.0f);
    for (int32_t s : {0, 1, -1})
        for (uint32_t swap : {0u, 1u})
            for (uint32_t id : {7u, 21u, 23u, 20u})
                for (float x : {0.35f, 0.45f, 0.57f, 0.59f, 0.65f})
                    for (bool previous : {false, true}) {
                        Case c;
                        c.side = s, c.swaps = swap, c.id = id, c.sx = x, c.sy = x;
                        steer(c, previous);
                        expect(c, "side " + std::to_string(s) + " swaps " + std::to_string(swap) + " id " +
                                      std::to_string(id) + " x " + std::to_string(x));
                    }
    Case none;
    none.side = -1;
    none.sx = 0.99f;
    steer(none);
    // A point at 0.99 is beyond the default high bound, yet x stays exactly 1.5, neither
    // accelerated nor damped.
    EXPECT_EQ(velocity().x, 1.5f);
}

TEST_F(SteerTest, ViewsAlongThePitchTakeTheirBlockFromTheTable) {
    // The second table exchanges the blocks of views 20 and 21, so a routine that chose by the id
    // alone would fail with one of the two.
    for (const Table& t : {Table{{true, false, true, false}}, Table{{false, true, true, false}}}) {
        write_table(t);
        for (uint32_t id = 20; id <= 23; ++id)
            for (const auto& [x, y] : {std::pair{0.9f, 0.5f}, {0.1f, 0.5f}, {0.5f, 0.9f}, {0.5f, 0.1f}}) {
                Case c;
                c.id = id, c.sx = x, c.sy = y;
                steer(c);
                expect(c, "id " + std::to_string(id));
            }
    }
    // Block 0xA3E8F: a point right of the box moves toward +z, one above it toward -x.
    write_table({{true, true, true, true}});
    Case c;
    c.id = 21, c.sx = 0.9f, c.sy = 0.9f;
    steer(c);
    EXPECT_EQ(velocity(), (Vec3f{1.5f - 0.75f, -2.25f, 3.125f + 0.75f}));
}

TEST_F(SteerTest, ViewNineteenProjectsTheLookAtDepth) {
    Case c;
    c.id = 19;
    steer(c);
    ASSERT_EQ(projected.size(), 1u);
    // View 19 replaces the focus's z of 300 with the look-at's -7; its neighbour 18 keeps the
    // focus as it is.
    EXPECT_EQ(projected[0], (Vec3f{100, 200, -7}));
    c.id = 18;
    steer(c);
    EXPECT_EQ(projected[0], (Vec3f{100, 200, 300}));
}

TEST_F(SteerTest, AViewWithoutItsCameraCountsAsInsideTheBox) {
    Case c;
    c.sx = c.sy = 0.99f;  // what a camera would have answered: not given
    sx = sy = 0.99f;
    store32(kState + kStateCamera, 0);
    // Set the state up by hand with no camera.
    side = 0, owner = true, swaps = 0;
    store32(kMatchSituation, 0);
    store32(kState + kStateId, 7);
    for (uint32_t b = 0; b < 4; ++b) storef32(kState + kStateScreenBox + 4 * b, c.box[b]);
    storef32(kState + kStateScreenBox + 16, c.accel);
    storef32(kState + kStateScreenBox + 20, c.damp);
    store_vec(kState + kStateVelocity, c.velocity);
    call_guest_v(gva::SteerCameraViewToFocus, {kState});
    // The answer of 0.99 would have accelerated both components; they are damped instead, because
    // the projection wrote nothing.
    EXPECT_EQ(velocity(), (Vec3f{1.5f * 0.9f, -2.25f, 3.125f * 0.9f}));
}

TEST_F(SteerTest, RandomStepsAgreeWithTheReference) {
    // A fixed seed repeats the same cases on each run, so a reported number can be reproduced.
    std::mt19937 rng(286);
    std::uniform_real_distribution<float> u(0.0f, 1.0f), big(-50.0f, 50.0f);
    std::uniform_int_distribution<int> id(0, 23), situation(0, 10), sidepick(-1, 1), coin(0, 1);
    for (int n = 0; n < 400; ++n) {
        Case c;
        c.id = static_cast<uint32_t>(id(rng));
        c.situation = static_cast<uint32_t>(situation(rng));
        c.side = sidepick(rng);
        c.swaps = static_cast<uint32_t>(coin(rng));
        const float l = 0.5f * u(rng), b = 0.5f * u(rng);
        // Each high bound is its low bound plus a non-negative amount, so the box is never
        // inverted and stays within 0 to 1.
        c.box[0] = l, c.box[1] = l + 0.5f * u(rng), c.box[2] = b, c.box[3] = b + 0.5f * u(rng);
        // Every seventh case puts the point exactly on a stored bound, low for even n and high for
        // odd; every eleventh does the same vertically. Random values would hardly ever hit these
        // edges.
        c.sx = n % 7 == 0 ? c.box[n % 2] : u(rng);
        c.sy = n % 11 == 0 ? c.box[2 + n % 2] : u(rng);
        c.accel = u(rng), c.damp = u(rng);
        c.velocity = {big(rng), big(rng), big(rng)};
        c.eye = {big(rng), big(rng), big(rng)};
        c.look_at = {big(rng), big(rng), big(rng)};
        steer(c, coin(rng) != 0);
        expect(c, "random " + std::to_string(n));
        // Stops at the first mismatch, so one fault does not flood the log with up to 400 reports.
        if (HasFailure()) break;
    }
}
}  // namespace
