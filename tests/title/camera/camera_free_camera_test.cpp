// The free camera of view 0, the fly camera and the node moves they share.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"

// Drives the guest's camera routines one at a time and checks what they do to the camera's matrix,
// which calls they make and with which words. A test sets its input in guest memory or in the
// fixture's members, makes the call, then compares the recorded calls and moves. Where a routine
// is only a callee of the one under test, a recording fake can stand in for it, so its arguments
// are checked and its effect is left out. The recordings pile up across calls, so loops that
// compare them empty them before each pass.
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeOrthoNormalize, 0x1AF1EA)
GUEST_EXTERN(EngMatrixRotate, 0x1A5093)
GUEST_EXTERN(PadZeroControl8Held, 0x073154)
GUEST_EXTERN(PadZeroControl9Held, 0x07316D)
GUEST_EXTERN(PadZeroPressAmount, 0x073186)
GUEST_EXTERN(AxisRampA, 0x072FD0)
GUEST_EXTERN(AxisRampB, 0x073092)
GUEST_EXTERN(PadGetButtonMask, 0x019513)
GUEST_EXTERN(PadGetCalibratedControl, 0x01A504)

namespace camera_test {
namespace {

// The position has three different, exactly representable components, so a swapped axis or a lost
// sign in a translation shows up and negating it loses nothing.
constexpr Vec3f kSide{1.0f, 0.0f, 0.0f}, kUp{0.0f, 1.0f, 0.0f}, kForward{0.0f, 0.0f, 1.0f}, kPos{100.0f, 50.0f, -20.0f};
constexpr GuestVa kLeftTrigger = 0x3F1E90, kRightTrigger = 0x3F1E91, kTriggerScale = 0x2313DC;

Vec3f scaled(const Vec3f& v, float k) { return {v.x * k, v.y * k, v.z * k}; }

// Starts from a camera whose view direction (0, 0.6, 0.8) has unit length but lies along no axis,
// so a move along the view can't be taken for one along kUp or kForward.
class FreeCameraTest : public CameraChooserTest {
protected:
    void SetUp() override {
        CameraChooserTest::SetUp();
        camera = camera_at(kSide, kUp, {0.0f, 0.6f, 0.8f}, kPos);
        // Read through the camera, so it has to come after camera_at.
        node = load32(camera + kViewNode);
    }
    // The three translations round a move of v: -p (the factor is -1), v, p.
    void expect_moved_by(const Vec3f& v, const char* what) const {
        // A failed ASSERT leaves only this helper, not the test that called it; here it keeps the
        // indexing below in range.
        ASSERT_EQ(moves.size(), 3u) << what;
        EXPECT_EQ(moves[0].v, scaled(kPos, -1.0f)) << what;
        EXPECT_EQ(moves[1].v, v) << what;
        EXPECT_EQ(moves[2].v, kPos) << what;
        for (const Move& m : moves) EXPECT_EQ(m.mode, 2u) << what;
    }
    // A recording fake whose calls keep their float arguments as the words they are.
    void record(GuestVa va, unsigned words) { fake(va, words, nullptr); }
    // Guest addresses, valid once SetUp has run; the matrix under test lies in the node, at
    // kNodeMatrix.
    GuestVa camera = 0, node = 0;
};

TEST_F(FreeCameraTest, DollyAndAxisMovesAreThreeTranslations) {
    const Vec3f view{0.0f, 0.6f, 0.8f};
    struct Case {
        const char* what;
        GuestVa routine;
        std::vector<uint32_t> args;
        Vec3f v;
    };
    // The amount counts only in modes 0 and 1: there 3 gives three near or far steps along the
    // view, while mode 7 with the same 3 moves by the view vector itself. The step routine has the
    // same three outcomes, chosen by 1, 255 or another value.
    const Case cases[] = {
        {"dolly mode 0", gva::DollyCamera, {0, 3}, scaled(view, kDollyNearValue * 3)},
        {"dolly mode 1", gva::DollyCamera, {1, 3}, scaled(view, kDollyFarValue * 3)},
        {"dolly other mode", gva::DollyCamera, {7, 3}, view},
        {"step 1", gva::DollyCameraStep, {1}, scaled(view, kDollyNearValue)},
        {"step 255", gva::DollyCameraStep, {255}, scaled(view, kDollyFarValue)},
        {"step other", gva::DollyCameraStep, {2}, view},
        {"axis 0", gva::MoveCameraAlongAxis, {0, bits(2.5f)}, scaled(view, 2.5f)},
        {"axis 1", gva::MoveCameraAlongAxis, {1, bits(2.5f)}, scaled(kUp, 2.5f)},
        {"axis 2", gva::MoveCameraAlongAxis, {2, bits(-4.0f)}, scaled(kSide, -4.0f)},
    };
    for (const Case& c : cases) {
        // The case before has left the camera moved by its v, so the translation row, 48 bytes
        // into the matrix, is put back to kPos; otherwise the first translation wouldn't be -kPos.
        const GuestVa m = node + kNodeMatrix;
        store_vec(m + 48, kPos);
        moves.clear();
        switch (c.args.size()) {
        case 1: call_guest_v(c.routine, {camera, c.args[0]}); break;
        default: call_guest_v(c.routine, {camera, c.args[0], c.args[1]}); break;
        }
        expect_moved_by(c.v, c.what);
        // Adding -p to p leaves exactly zero, so the row ends as v + p with a single rounding. For
        // axis 0 and 2.5, v is about (0, 1.5, 2) and the camera ends near (100, 51.5, -18).
        EXPECT_EQ(row(camera, 3), (Vec3f{c.v.x + kPos.x, c.v.y + kPos.y, c.v.z + kPos.z})) << c.what << ": moved by v";
    }
}

// Zero angles don't cut the turn short: both rotations are still requested, first about up and
// then about side, and the roll set up below is gone afterwards.
TEST_F(FreeCameraTest, TurnWithNoAngleStillTranslatesAndLevels) {
    // A rolled camera: the side axis tilted up by the roll.
    const GuestVa m = node + kNodeMatrix;
    // Rows are 16 bytes apart. Side and up keep unit length (0.36 + 0.64 = 1) and a right angle
    // (-0.48 + 0.48 = 0), so this is a pure roll about the view axis.
    store_vec(m + 0, {0.6f, 0.8f, 0.0f});
    store_vec(m + 16, {-0.8f, 0.6f, 0.0f});
    store_vec(m + 32, {0.0f, 0.0f, 1.0f});
    std::vector<std::pair<Vec3f, uint32_t>> rotations;
    // On entry esp points at the return address, so the arguments start at esp + 4: matrix, axis
    // pointer, angle, frame. The axis is read during the call, since only its address is passed.
    // This fake keeps its own list, which is why EngMatrixRotate is absent from the order checked
    // below.
    ScopedFake rotate(gva::EngMatrixRotate, [&] {
        rotations.push_back({load_vec(load32(cpu.esp + 8)), load32(cpu.esp + 12)});
        EXPECT_EQ(load32(cpu.esp + 4), m);
        EXPECT_EQ(load32(cpu.esp + 16), 1u) << "in the matrix's own frame";
        ret();
    });
    call_guest_v(gva::TurnCameraInPlace, {camera, kPointA, bits(0.0f), bits(0.0f)});
    EXPECT_EQ(rotations, (std::vector<std::pair<Vec3f, uint32_t>>{{kUp, bits(0.0f)}, {kSide, bits(0.0f)}}));
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::EngNodeTranslate, gva::EngNodeOrthoNormalize, gva::EngVec3Normalize,
                                             gva::EngVec3Normalize, gva::EngMatrixMarkChanged, gva::EngNodeTranslate}));
    EXPECT_EQ(calls_of(gva::EngMatrixMarkChanged)[0].w[0], m);
    EXPECT_EQ(row(camera, 0), kSide);
    EXPECT_EQ(row(camera, 1), kUp);
    EXPECT_EQ(row(camera, 2), kForward);
    // Two moves here, unlike the three of a dolly: with no v between them the camera turns about
    // its own position.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].v, scaled(kPos, -1.0f));
    EXPECT_EQ(moves[1].v, kPos);
}

// An idle update still has an effect: it writes the camera's position to kFreePosition.
TEST_F(FreeCameraTest, WithoutInputTheCameraStaysAndItsPositionIsCopied) {
    call_guest_v(gva::UpdateFreeCamera, {});
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(load_vec(kFreePosition), kPos);
    EXPECT_TRUE(calls_of(gva::EngMatrixRotate).empty());
}

TEST_F(FreeCameraTest, TriggersDollyWithTheLeftTriggersAmount) {
    struct Case {
        uint8_t left, right;
        std::vector<ShotCall> expect;
    };
    storef32(kTriggerScale, 0.3f);
    BuiltRoutine l(gva::PadZeroControl8Held), r(gva::PadZeroControl9Held), a(gva::PadZeroPressAmount);
    // 255 x 0.3 is 76.5 and the conversion drops the fraction, so a full press gives 76.
    const uint32_t full = static_cast<uint32_t>(255 * 0.3f);
    // In the second case the right trigger's 100 would give 30 by itself, yet both dollies get 60
    // from the left's 200. The right's own amount is used once the left is at zero, as in the
    // third.
    for (const Case& c : {Case{255, 0, {{gva::DollyCamera, {0, 0, full}}}},
                          Case{200, 100, {{gva::DollyCamera, {0, 0, 60}}, {gva::DollyCamera, {0, 1, 60}}}},
                          Case{0, 100, {{gva::DollyCamera, {0, 1, 30}}}}}) {
        calls.clear();
        record(gva::DollyCamera, 3);
        store8(kLeftTrigger, c.left);
        store8(kRightTrigger, c.right);
        call_guest_v(gva::UpdateFreeCamera, {});
        std::vector<ShotCall> expect = c.expect;
        // The case list holds 0 in the first word as a place for the camera's address, which is
        // filled in here.
        for (ShotCall& e : expect) e.w[0] = camera;
        EXPECT_EQ(calls_of(gva::DollyCamera), expect) << int(c.left);
    }
    EXPECT_EQ(full, 76u);
}

TEST_F(FreeCameraTest, ChangedAccumulatorsAreReadAgainAndTurn) {
    record(gva::TurnCameraInPlace, 4);
    // The angles are compared as float bits, so the expected values are formed as single-precision
    // products of the reading and its step.
    const auto turn = [&](int32_t x, int32_t y) {
        return ShotCall{gva::TurnCameraInPlace, {camera, kPointA, bits(x * kYawStepValue), bits(y * kPitchStepValue)}};
    };
    // x changes: read twice, one turn with the first y.
    ramp_x = {5, 7};
    ramp_y = {0};
    call_guest_v(gva::UpdateFreeCamera, {});
    // The first reading, 5, shows the change and triggers a second; the turn and the stored value
    // take the 7. y stays at 0 and causes no turn of its own.
    EXPECT_EQ(calls_of(gva::TurnCameraInPlace), (std::vector<ShotCall>{turn(7, 0)}));
    EXPECT_EQ(load32(kLastStickX), 7u);
    EXPECT_EQ(load32(kLastStickY), 0u);
}

TEST_F(FreeCameraTest, BothAccumulatorsChangedTurnTwice) {
    record(gva::TurnCameraInPlace, 4);
    const auto turn = [&](int32_t x, int32_t y) {
        return ShotCall{gva::TurnCameraInPlace, {camera, kPointA, bits(x * kYawStepValue), bits(y * kPitchStepValue)}};
    };
    ramp_x = {5, 7};
    ramp_y = {3, 4};
    call_guest_v(gva::UpdateFreeCamera, {});
    // x is handled first: its second reading, 7, is turned with y's first, 3. Then y's change
    // brings its second reading, 4, and the x of 7 is applied again.
    EXPECT_EQ(calls_of(gva::TurnCameraInPlace), (std::vector<ShotCall>{turn(7, 3), turn(7, 4)}));
    EXPECT_EQ(calls_of(gva::AxisRampA).size(), 2u);
    EXPECT_EQ(calls_of(gva::AxisRampB).size(), 2u);
}

TEST_F(FreeCameraTest, ReleasedStickTurnsNothing) {
    record(gva::TurnCameraInPlace, 4);
    // A stored 7 against a reading of 0 counts as a change, so the axis is read twice and the 0 is
    // stored, but a zero reading makes no turn.
    store32(kLastStickX, 7);
    ramp_x = {0};
    call_guest_v(gva::UpdateFreeCamera, {});
    EXPECT_TRUE(calls_of(gva::TurnCameraInPlace).empty());
    EXPECT_EQ(load32(kLastStickX), 0u);
    EXPECT_EQ(calls_of(gva::AxisRampA).size(), 2u);
}

TEST_F(FreeCameraTest, StickResponseSquaresTheDeflectionKeepingItsSign) {
    struct Case {
        uint8_t c;
        float expect;
    };
    // The deflection is (c - 128) / 128, then squared with its sign kept: 192 gives 0.5 and so
    // 0.25, 64 gives -0.5 and so -0.25. The range isn't symmetric: 0 reaches -1, but 255 stops at
    // 127/128 squared.
    for (const Case& c : {Case{192, 0.25f}, Case{64, -0.25f}, Case{128, 0.0f}, Case{0, -1.0f},
                          Case{255, (127.0f / 128.0f) * (127.0f / 128.0f)}}) {
        calls.clear();
        sticks[1] = c.c;
        // Only the low byte of each argument counts: 0x102 arrives as 2 and 0x31B as 27 in the
        // control read.
        EXPECT_EQ(static_cast<float>(call_guest_f(gva::PadStickResponse, {0x102, 0x31B})), c.expect) << int(c.c);
        EXPECT_EQ(calls_of(gva::PadGetCalibratedControl), (std::vector<ShotCall>{{gva::PadGetCalibratedControl, {2, 27}}}));
    }
}

TEST_F(FreeCameraTest, FlyCameraMovesInItsOrder) {
    record(gva::MoveCameraAlongAxis, 3);
    record(gva::TurnCameraInPlace, 4);
    // a = 0.25, b = -0.25, c = 0.0625, d = -1 before the speed.
    sticks[0] = 192;
    sticks[1] = 64;
    sticks[2] = 160;
    sticks[3] = 0;
    struct Case {
        uint32_t mask;
        int32_t speed;
        float h, s;
    };
    // h follows the buttons and s the speed. With 0x10 and 0x100 both held, 0x100 decides and h is
    // 100; 0x20 and 0x200 give none. Speed 1 scales by 0.25 and speed 3 by 2, while 0, 2 and 5
    // leave 1. The scales are powers of two, so the products are exact and only the division
    // rounds.
    for (const Case& c : {Case{0x10, 0, -100.0f, 1.0f}, Case{0x100, 1, 100.0f, 0.25f}, Case{0x110, 3, 100.0f, 2.0f},
                          Case{0, 5, 0.0f, 1.0f}, Case{0x20 | 0x200, 2, 0.0f, 1.0f}}) {
        calls.clear();
        moves.clear();
        button_mask = c.mask;
        store32(kFlySpeed, static_cast<uint32_t>(c.speed));
        // The high byte of 0x103 is dropped: the button read below gets 3.
        call_guest_v(gva::FlyCameraByPad, {0x103});
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].mode, 2u);
        EXPECT_EQ(moves[0].v, (Vec3f{0.0f, -(c.h * c.s) / kDollyNearValue, 0.0f})) << c.mask;
        EXPECT_EQ(calls_of(gva::PadGetButtonMask), (std::vector<ShotCall>{{gva::PadGetButtonMask, {3}}}));
        // Button reads are recorded in the same list; filtering it checks the order of the moves
        // without fixing where the reads fall.
        const std::vector<ShotCall> after = [&] {
            std::vector<ShotCall> v;
            for (const ShotCall& k : calls)
                if (k.va == gva::EngNodeTranslate || k.va == gva::MoveCameraAlongAxis || k.va == gva::TurnCameraInPlace)
                    v.push_back(k);
            return v;
        }();
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(after[0].va, gva::EngNodeTranslate);
        // c and a are negated, d and b are not. In the third case, with s = 2, the side move is
        // -0.125 / kDollyNearValue and the view move -2 / kDollyNearValue.
        EXPECT_EQ(after[1], (ShotCall{gva::MoveCameraAlongAxis, {camera, 2, bits(-(0.0625f * c.s) / kDollyNearValue)}}));
        EXPECT_EQ(after[2], (ShotCall{gva::MoveCameraAlongAxis, {camera, 0, bits((-1.0f * c.s) / kDollyNearValue)}}));
        EXPECT_EQ(after[3], (ShotCall{gva::TurnCameraInPlace, {camera, kPointA, bits(-(0.25f * c.s) / kFlyYawValue),
                                                               bits((-0.25f * c.s) / kFlyPitchValue)}}))
            << c.speed;
    }
}

TEST_F(FreeCameraTest, FlyPadWordAndStoredPad) {
    record(gva::FlyCameraByPad, 1);
    cpu.eax = 0xAABBCCDD;
    // Only the low byte of eax is replaced: 0xDD becomes 0x02 and the three bytes above survive.
    // The 0x12 of the argument is dropped as well.
    EXPECT_EQ(call_guest(gva::SetFlyCameraPad, {0x1202}), 0xAABBCC02u);
    EXPECT_EQ(load8(kFlyPad), 2u);
    EXPECT_EQ(call_guest(gva::GetFlyCameraPad, {}) & 0xFF, 2u);
    // The stored byte is passed on as a whole word, 2, with nothing above it.
    call_guest_v(gva::FlyCameraByStoredPad, {});
    EXPECT_EQ(calls_of(gva::FlyCameraByPad), (std::vector<ShotCall>{{gva::FlyCameraByPad, {2}}}));
}

TEST_F(FreeCameraTest, HeadingForThePadsIsZeroInPeriodFour) {
    storef32(kHeading, 1.5f);
    // The stored heading is 1.5 throughout, so the period alone decides; 3 checks the value just
    // below the special one.
    for (uint32_t p : {0u, 3u, 4u}) {
        period = p;
        EXPECT_EQ(call_guest_f(gva::GetCameraInputHeading, {}), p == 4 ? 0.0 : 1.5) << p;
    }
}

TEST_F(FreeCameraTest, ForcedFreeViewAndTitleCameraPose) {
    store32(kView, 7);
    call_guest_v(gva::ForceFreeCameraView, {77});
    EXPECT_EQ(load32(0x264FAC), 77u);
    EXPECT_EQ(load32(kView), 0u);

    store_vec(0x300000, {1.0f, 2.0f, 3.0f});
    store_vec(0x300010, {0.0f, 1.0f, 0.0f});
    // The position goes in by a translation in mode 0, where the dollies use 2, and the rotation
    // comes after it. The rotation gets the address of the caller's axis, not a copy.
    call_guest_v(gva::SetTitleCameraPose, {0x300000, 0x300010, bits(0.5f)});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].mode, 0u);
    EXPECT_EQ(moves[0].v, (Vec3f{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::EngNodeTranslate, gva::EngMatrixRotate}));
    EXPECT_EQ(calls_of(gva::EngMatrixRotate)[0].w, (std::vector<uint32_t>{node + kNodeMatrix, 0x300010, bits(0.5f), 2}));
}

TEST_F(FreeCameraTest, WithoutATitleCameraThePadSteeredRoutinesDoNothing) {
    store32(kTitleCamera, 0);
    // Input is pending on purpose: with a camera present these readings would turn it, so the
    // empty order comes from the missing camera and not from an idle pad.
    ramp_x = {5, 7};
    left_held = 1;
    for (GuestVa va : {gva::UpdateFreeCamera, gva::FlyCameraByStoredPad}) call_guest_v(va, {});
    call_guest_v(gva::SetTitleCameraPose, {0x300000, 0x300010, bits(0.5f)});
    EXPECT_EQ(order(), (std::vector<GuestVa>{}));
}

}  // namespace
}  // namespace camera_test
