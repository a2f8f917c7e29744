// The direction of a view by match phase: the fifteen cases of the phase table (focus plain or
// held to the pitch, motion resets, requests), the depth of views 7 and 5, view 11 flat, the
// steering situations, and views 1 and 12 that place their own camera.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/camera/camera_fixture.h"

// Calls DirectCameraView on one view state and checks the focus, the motion vectors and the
// follow-up calls it leaves. The match routines it asks are replaced by fakes that answer from the
// fixture's members, and the steer, follow and anchor routines are recorded without running, so
// the state shows this routine's own work. A test sets the members and records, calls direct()
// with a view id, the phase now and before and a situation, then reads the state and requests().
// The phase picks its case through a table of addresses in guest memory, which the tests also
// rewrite.
GUEST_EXTERN(ObjTestFlags, 0x0167C0)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)
GUEST_EXTERN(ClampToPitch, 0x16112C)

namespace {
using namespace camera_test;

// The records are at least 0x1000 bytes apart, so the 0x400 bytes that SetUp clears at each do not
// overlap.
constexpr GuestVa kState = 0x00448000, kBallRecord = 0x0044A000, kOwnerRec = 0x0044B000, kSlot7 = 0x0044C000,
                  kSidePlayer = 0x0044D000, kExtra = 0x0044E000;
constexpr GuestVa kPhaseCases = 0x0A3A42;
// Index n is the case number used in the test rows; the values are what the table's words hold,
// and the routine tells its cases apart by them.
constexpr GuestVa kCases[15] = {0x0A30AF, 0x0A30DF, 0x0A3140, 0x0A31EE, 0x0A3326, 0x0A3355, 0x0A345B, 0x0A347C,
                                0x0A34AB, 0x0A34DA, 0x0A3509, 0x0A3538, 0x0A3560, 0x0A358C, 0x0A35B8};
// Byte offsets into a player record, of the position and the side word. Both lie within the 0x400
// bytes cleared.
constexpr uint32_t kPos = 236, kSide = 688;

// The fakes capture this and read the members when called, so a test can change the owner, slot 7
// or the swap word between calls without registering them again.
class DirectionTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        for (GuestVa va : {kState, kBallRecord, kOwnerRec, kSlot7, kSidePlayer, kExtra}) test_guest_clear(va, 0x400);
        // Clears the page from 0x0A3000, which holds the whole table; the table must therefore be
        // written after it.
        test_guest_clear(kPhaseCases & ~0xFFFu, 0x1000);
        write_phases({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        // The expected values rest on these: 1080 divides the depth, 0.5 and 0.25 scale it for
        // views 7 and 5, 300 and 150 place the eye of view 1, and 200 is the look-at distance of
        // view 12.
        storef32(0x232098, 1080.0f);
        storef32(0x23212C, 0.5f);
        storef32(0x232128, 0.25f);
        storef32(0x231210, 300.0f);
        storef32(0x231280, 150.0f);
        storef32(0x231FF4, 200.0f);
        storef32(kOne, 0.125f);
        log.fake(gva::GetBallOwner, [this](const CallLog::Call&) { return owner; });
        log.fake(gva::GetPrevBallOwner, [this](const CallLog::Call&) { return prev_owner; });
        // Answers a null record when there is no owner, in step with the -1 that GetBallOwner
        // gives.
        log.fake(gva::GetBallOwnerPlayer, [this](const CallLog::Call&) { return owner == 0xFFFFFFFF ? 0u : kOwnerRec; });
        log.fake(gva::GetMatchSlot7Player, [this](const CallLog::Call&) { return slot7; });
        log.fake(gva::GetPlayer, kSidePlayer);
        log.fake(gva::GetBallState, kBallRecord);
        // Answers 1 if any bit of the mask asked for is set in owner_flags, so one row value can
        // satisfy tests with different masks.
        log.fake(gva::ObjTestFlags, [this](const CallLog::Call& c) { return (c.arg[1] & owner_flags) ? 1u : 0u; });
        log.fake(gva::IsPlayer, [](const CallLog::Call& c) { return c.arg[0] != 0 ? 1u : 0u; });
        log.fake(gva::PeriodSwapsEnds, [this](const CallLog::Call&) { return swaps; });
        log.fake(gva::GetExtraPlayer, kExtra);
        log.fake(gva::CrtPrintf);
        // Held to the pitch: x to +-1800, z to +-1080.
        log.fake(gva::ClampToPitch, [](const CallLog::Call& c) {
            // Argument 0 is the output address and 1 to 3 are x, y and z as float bits; y goes
            // through unchanged.
            const float x = from_bits(c.arg[1]), z = from_bits(c.arg[3]);
            store_vec(c.arg[0], {std::fmin(std::fmax(x, -1800.0f), 1800.0f), from_bits(c.arg[2]),
                                 std::fmin(std::fmax(z, -1080.0f), 1080.0f)});
            return 0u;
        });
        for (GuestVa va : {gva::SteerCameraViewToFocus, gva::FollowCameraViewFocus, gva::AnchorCameraViewToBall})
            log.fake(va);
        store_vec(kBallRecord, kBall);
        // Outside both limits, so the held position is (-1800, 1080) in x and z. The ball at x =
        // 2000.5 likewise tells a plain focus from a held one.
        store_vec(kOwnerRec + kPos, {-2100, 7, 1500});
    }
    static void write_phases(const std::vector<uint32_t>& order) {
        // order[k] is the case that phase k leads to.
        for (uint32_t k = 0; k < order.size(); ++k) store32(kPhaseCases + 4 * k, kCases[order[k]]);
    }
    void direct(uint32_t id, uint32_t phase, uint32_t before, uint32_t situation = 0) {
        store32(kState + kStateId, id);
        store32(kMatchPhase, phase);
        store32(kPrevMatchPhase, before);
        store32(kMatchSituation, situation);
        // Focus and motion are refilled with nonzero values on every call, so that a reset to zero
        // or an untouched focus can be recognised.
        store_vec(kState + kStateFocus, kOldFocus);
        store_vec(kState + kStateEyeMotion, {1, 2, 3});
        store_vec(kState + kStateLookAtMotion, {4, 5, 6});
        store_vec(kState + kStateEye, {100, 80, 90});
        store_vec(kState + kStateLookAt, {10, 8, 9});
        // Cleared just before the call, so requests() and the counts cover this one call.
        log.clear();
        call_guest_v(gva::DirectCameraView, {kState});
    }
    // One letter per follow-up in call order: "SF" is a steer and then a follow, and "FS" would
    // not match it.
    std::string requests() const {
        std::string r;
        for (const CallLog::Call& c : log.calls()) {
            if (c.va == gva::SteerCameraViewToFocus) r += "S";
            if (c.va == gva::FollowCameraViewFocus) r += "F";
            if (c.va == gva::AnchorCameraViewToBall) r += "A";
        }
        return r;
    }
    // Looks at the eye motion alone. direct() seeds it with (1, 2, 3), so zeros must come from the
    // call.
    static bool was_reset() { return load_vec(kState + kStateEyeMotion) == Vec3f{0, 0, 0}; }
    static Vec3f focus() { return load_vec(kState + kStateFocus); }

    static constexpr Vec3f kBall{2000.5f, 30, -50.25f}, kOldFocus{11, 22, 33};
    // Both have y = 0: the focus is the point on the floor under the ball, whose own height of 30
    // is dropped.
    static constexpr Vec3f kPlain{2000.5f, 0, -50.25f}, kLimited{1800, 0, -50.25f};
    uint32_t owner = 0xFFFFFFFF, prev_owner = 0xFFFFFFFF, slot7 = 0, swaps = 0, owner_flags = 0;
};

TEST_F(DirectionTest, TheFifteenCasesOfThePhaseTable) {
    struct Row {
        // c is the case number, not the phase; before is the previous phase number and stays as
        // written when the table is permuted.
        uint32_t c, before;
        bool with_owner;
        uint32_t flags;
        Vec3f focus;
        bool reset;
        const char* requests;
    };
    const Vec3f under_owner{-1800, 0, 1080};
    // Rows of the same case show what it depends on. Case 2 holds the focus and keeps the motion
    // only with an owner and the flags; without either it takes the plain point and resets. Case 1
    // resets unless the previous phase was 2. Case 3 keeps the motion after phases 3 and 4, and
    // after 5 without an owner it resets and makes no request.
    const Row rows[] = {
        {0, 0, false, 0, kPlain, false, ""},
        {1, 0, false, 0, kLimited, true, "F"},
        {1, 2, false, 0, kLimited, false, "F"},
        {2, 0, true, 0x200480, kLimited, false, "SF"},
        {2, 0, true, 0, kPlain, true, "SF"},
        {2, 0, false, 0x200480, kPlain, true, "SF"},
        {3, 0, true, 0x200080, under_owner, true, "SF"},
        {3, 4, true, 0x200080, under_owner, false, "SF"},
        {3, 3, true, 0x200080, under_owner, false, "SF"},
        {3, 0, false, 0, kLimited, false, "SF"},
        {3, 5, false, 0, kLimited, true, ""},
        {4, 0, false, 0, kLimited, false, "SF"},
        {5, 6, false, 0, kLimited, false, "A"},
        {6, 0, false, 0, kPlain, false, ""},
        {7, 0, false, 0, kLimited, false, "SF"},
        {8, 0, false, 0, kPlain, false, "S"},
        {9, 0, false, 0, kPlain, false, "S"},
        {10, 0, false, 0, kPlain, false, "SF"},
        {11, 0, false, 0, kPlain, false, "S"},
        {12, 0, false, 0, kPlain, false, "SF"},
        {13, 0, false, 0, kPlain, false, "SF"},
        {14, 0, false, 0, kOldFocus, false, ""},
    };
    // The table as the title has it, and once permuted: the cases are found by their addresses.
    for (const std::vector<uint32_t>& order :
         {std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
          {14, 3, 9, 0, 12, 5, 7, 1, 11, 2, 13, 6, 10, 4, 8}}) {
        write_phases(order);
        for (const Row& r : rows) {
            // Finds the phase that leads to the row's case, the inverse of the order: in the
            // second one case 3 is found at phase 1. Both orders hold all fifteen cases, so the
            // search ends.
            uint32_t phase = 0;
            while (order[phase] != r.c) ++phase;
            owner = r.with_owner ? 4 : 0xFFFFFFFF;
            owner_flags = r.flags;
            // View 9 is used because views 1, 5, 7, 11 and 12 have handling of their own that
            // would change the focus or the requests.
            direct(9, phase, r.before);
            const std::string what = "case " + std::to_string(r.c) + " before " + std::to_string(r.before);
            EXPECT_EQ(focus(), r.focus) << what;
            EXPECT_EQ(was_reset(), r.reset) << what;
            EXPECT_EQ(requests(), r.requests) << what;
            // The step of this frame's focus (zero on the previous-phase-5 path of 0xA31EE).
            const Vec3f start = load_vec(kState + kStateFocusStart), step = load_vec(kState + kStateFocusStep);
            // The step is exactly the focus less its start, so it must be recorded after the focus
            // has its final value.
            EXPECT_EQ(step, (Vec3f{focus().x - start.x, focus().y - start.y, focus().z - start.z})) << what;
            if (r.c == 3 && r.before == 5) {
                EXPECT_EQ(step, (Vec3f{0, 0, 0}));
            }
            EXPECT_EQ(log.count(gva::CrtPrintf), r.c == 14 ? 1u : 0u) << what;
        }
    }
    // The diagnostic prints the title's own text.
    write_phases({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    direct(9, 14, 0);
    ASSERT_EQ(log.calls_of(gva::CrtPrintf).size(), 1u);
    // The argument compared is the address of the text, not its characters.
    EXPECT_EQ(log.calls_of(gva::CrtPrintf)[0].arg[0], 0x264FF8u);
    // A phase past the table takes the plain ball floor point, for a negative one too.
    for (uint32_t phase : {15u, 0xFFFFFFFFu}) {
        direct(9, phase, 0);
        EXPECT_EQ(focus(), kPlain);
        EXPECT_EQ(requests(), "");
    }
}

TEST_F(DirectionTest, TheCarryTakesItsOffsetsOnEntry) {
    direct(9, 5, 0);
    EXPECT_TRUE(was_reset());
    // The offsets are eye and look-at less the ball, with y zero: x is 100 - 2000.5 = -1900.5 and
    // z is 90 + 50.25 = 140.25 for the eye. AnchorCameraViewToBall later adds them to the ball's
    // position.
    EXPECT_EQ(load_vec(kState + 132), (Vec3f{100 - 2000.5f, 0, 90 + 50.25f}));
    EXPECT_EQ(load_vec(kState + 144), (Vec3f{10 - 2000.5f, 0, 9 + 50.25f}));
    // With the previous phase 6 they are kept.
    store_vec(kState + 132, {1, 2, 3});
    direct(9, 5, 6);
    EXPECT_EQ(load_vec(kState + 132), (Vec3f{1, 2, 3}));
    EXPECT_EQ(requests(), "A");
}

TEST_F(DirectionTest, DepthViewsFlatViewAndSteeringSituations) {
    store_vec(kBallRecord, {10, 0, 540});
    direct(7, 0, 0);
    // With z at half of 1080 the depth is 0.5 * 0.5 = 0.25 for view 7, and 0.5 * 0.25 = 0.125 for
    // view 5.
    EXPECT_EQ(focus().z, 540.0f / 1080.0f * 0.5f);
    direct(5, 0, 0);
    EXPECT_EQ(focus().z, 540.0f / 1080.0f * 0.25f);
    // View 11 ends flat, its velocity's z cleared after the steering.
    store_vec(kState + kStateVelocity, {5, 6, 7});
    direct(11, 4, 0);
    EXPECT_EQ(focus().z, 0.0f);
    // The old focus z of 33 gives a step of -33, which holds only if the step is taken after z has
    // been flattened.
    EXPECT_EQ(loadf32(kState + kStateFocusStep + 8), 0.0f - kOldFocus.z);  // the step recorded last
    EXPECT_EQ(loadf32(kState + kStateVelocity + 8), 0.0f);
    for (uint32_t w = 0; w < 20; ++w) {
        // Phase 0 makes no request by itself, so an "S" here is due to the situation word.
        direct(9, 0, 0, w);  // a case without requests
        const bool steers = w == 7 || w == 4 || w == 14 || w == 15 || w == 8;
        EXPECT_EQ(requests(), steers ? "S" : "") << w;
    }
}

TEST_F(DirectionTest, ViewOneStandsBehindTheBallTowardTheGoal) {
    store_vec(kBallRecord, {600, 30, 400});
    // The two sides differ, so the goal shows which player was asked: the slot 7 player if there
    // is one, otherwise the one GetPlayer answers.
    store32(kSlot7 + kSide, 1);
    store32(kSidePlayer + kSide, 0);
    struct Row {
        uint32_t slot7, swaps;
        float goal;
    } rows[] = {{kSlot7, 1, 1800}, {kSlot7, 0, -1800}, {0, 0, 1800}, {0, 1, -1800}};
    for (const Row& r : rows) {
        slot7 = r.slot7, swaps = r.swaps;
        direct(1, 4, 0, 7);  // a steering case and situation: no follow-up still
        EXPECT_EQ(requests(), "");
        EXPECT_EQ(load_vec(kState + kStateLookAt), (Vec3f{r.goal, 20, 0}));
        // The direction runs from the look-at point (goal, 20, 0) to the ball, so going 300
        // further along it puts the eye beyond the ball. The height difference of 10 counts in the
        // length.
        const Vec3f u = exact_normalise({600 - r.goal, 30 - 20, 400});
        const Vec3f d{u.x * 300.0f, u.y * 300.0f, u.z * 300.0f};
        // The eye's height is the ball's 30 plus 150, not taken from the direction, so d.y has no
        // part in it.
        EXPECT_EQ(load_vec(kState + kStateEye), (Vec3f{600 + d.x, 30 + 150.0f, 400 + d.z})) << r.goal;
    }
}

TEST_F(DirectionTest, ViewTwelveLooksFromTheExtraRecord) {
    store_vec(kExtra + kPos, {-100, 9, 50});
    store_vec(kBallRecord, {200, 30, 450});
    store_vec(kOwnerRec + kPos, {-100, 0, -250});
    for (uint32_t phase : {3u, 4u, 6u}) {
        for (bool with_owner : {true, false}) {
            owner = with_owner ? 2 : 0xFFFFFFFF;
            direct(12, phase, 0, 7);
            EXPECT_EQ(requests(), "");
            // x and z come from the extra player, while the height is 100 whatever the record's
            // own 9 says.
            EXPECT_EQ(load_vec(kState + kStateEye), (Vec3f{-100, 100, 50}));
            EXPECT_EQ(load_vec(kState + kStateUp), (Vec3f{0, 1, 0}));
            // Toward the owner (straight down -z) in phases 3 and 4, toward the ball otherwise.
            const bool at_owner = with_owner && phase != 6;
            // Toward the ball the difference is (300, 400) with length 500, so the direction is
            // (0.6, 0.8) and the look-at lands at (20, 50, 210). Toward the owner it is (-100, 50,
            // -150).
            const Vec3f u = at_owner ? Vec3f{0, 0, -1} : exact_normalise({300, 0, 400});
            EXPECT_EQ(load_vec(kState + kStateLookAt), (Vec3f{-100 + u.x * 200.0f, 50, 50 + u.z * 200.0f}))
                << phase << with_owner;
        }
    }
}
}  // namespace
