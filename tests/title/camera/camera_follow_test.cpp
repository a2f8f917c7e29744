// The following of a view's focus: the still step, the moving step and its limit, against a plain
// reference in single precision.
#include <cstdint>
#include <limits>
#include <random>

#include "tests/support/guest_window.h"
#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

constexpr GuestVa kState = 0x00448000;
constexpr GuestVa kStillFactor = 0x231228;
constexpr float kStillFactorValue = 0.125f;

struct View {
    Vec3f eye, look_at, focus, focus_before, eye_motion, look_at_motion;
    float gain, limit;
};

void store_view(const View& v) {
    store_vec(kState + kStateEye, v.eye);
    store_vec(kState + kStateLookAt, v.look_at);
    store_vec(kState + kStateFocus, v.focus);
    store_vec(kState + kStateFocusStart, v.focus_before);
    store_vec(kState + kStateEyeMotion, v.eye_motion);
    store_vec(kState + kStateLookAtMotion, v.look_at_motion);
    storef32(kState + kStateFollowGain, v.gain);
    storef32(kState + kStateFollowLimit, v.limit);
}

// The step as plain float arithmetic, with the fixture's engine length and normalisation.
View reference(View v) {
    const Vec3f d{v.focus.x - v.focus_before.x, v.focus.y - v.focus_before.y, v.focus.z - v.focus_before.z};
    const float n = exact_length(d);
    Vec3f& a = v.eye_motion;
    if (n == 0.0f) {
        const float k = kStillFactorValue * v.gain;
        a = {a.x + a.x * k, a.y + a.y * k, a.z + a.z * k};
    } else {
        a = {a.x + d.x * v.gain, a.y + d.y * v.gain, a.z + d.z * v.gain};
        const float m = exact_length(a);
        if (v.limit * n < m) {
            const float l = v.limit * n;
            const Vec3f u = exact_normalise(a);
            a = {l * u.x, l * u.y, l * u.z};
        }
    }
    v.look_at_motion = a;
    v.eye = {v.eye.x + a.x, v.eye.y + a.y, v.eye.z + a.z};
    v.look_at = {v.look_at.x + a.x, v.look_at.y + a.y, v.look_at.z + a.z};
    return v;
}

class FollowTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        test_guest_clear(kState, kViewStateSize);
        storef32(kStillFactor, kStillFactorValue);
    }
    static void follow() { call_guest_v(gva::FollowCameraViewFocus, {kState}); }
    static void expect(const View& want) {
        EXPECT_EQ(load_words(kState + kStateEyeMotion), words(want.eye_motion));
        EXPECT_EQ(load_words(kState + kStateLookAtMotion), words(want.look_at_motion));
        EXPECT_EQ(load_words(kState + kStateEye), words(want.eye));
        EXPECT_EQ(load_words(kState + kStateLookAt), words(want.look_at));
    }
};

TEST_F(FollowTest, AStillFocusScalesTheMotion) {
    View v{{10, 20, 30}, {1, 2, 3}, {5, 6, 7}, {5, 6, 7}, {3.3f, -2.1f, 0.7f}, {9, 9, 9}, 0.3f, 2.0f};
    store_view(v);
    follow();
    const float k = kStillFactorValue * 0.3f;
    const Vec3f a{3.3f + 3.3f * k, -2.1f + -2.1f * k, 0.7f + 0.7f * k};
    EXPECT_EQ(load_vec(kState + kStateEyeMotion), a);
    expect(reference(v));
    // A zero motion stays zero and nothing moves.
    v.eye_motion = {0, 0, 0};
    store_view(v);
    follow();
    EXPECT_EQ(load_vec(kState + kStateEyeMotion), (Vec3f{0, 0, 0}));
    EXPECT_EQ(load_vec(kState + kStateLookAtMotion), (Vec3f{0, 0, 0}));
    EXPECT_EQ(load_vec(kState + kStateEye), v.eye);
    EXPECT_EQ(load_vec(kState + kStateLookAt), v.look_at);
    // The still length is the title's float, not zero: a step of that length is still.
    storef32(kZero, 5.0f);
    v.focus = {8, 10, 7};  // a step (3, 4, 0)
    v.eye_motion = {1, 1, 1};
    store_view(v);
    follow();
    EXPECT_EQ(load_vec(kState + kStateEyeMotion), (Vec3f{1 + k, 1 + k, 1 + k}));
}

TEST_F(FollowTest, AMovingFocusIsTakenUpAndLimited) {
    // The step (3, 4, 0) of length 5, taken up whole.
    View v{{10, 20, 30}, {1, 2, 3}, {8, 10, 7}, {5, 6, 7}, {0, 0, 0}, {9, 9, 9}, 1.0f, 1.0f};
    // A length exactly at the limit stays as it is; the look-at motion follows it.
    store_view(v);
    follow();
    EXPECT_EQ(load_vec(kState + kStateEyeMotion), (Vec3f{3, 4, 0}));
    expect(reference(v));
    // Above the limit (9, 12, 0) is cut to limit x step length, 2.5.
    v.eye_motion = {6, 8, 0};
    v.limit = 0.5f;
    store_view(v);
    follow();
    EXPECT_EQ(load_vec(kState + kStateEyeMotion), (Vec3f{1.5f, 2, 0}));
    expect(reference(v));
    // A NaN limit compares as not less: nothing limited.
    v.limit = std::numeric_limits<float>::quiet_NaN();
    store_view(v);
    follow();
    EXPECT_EQ(load_vec(kState + kStateEyeMotion), (Vec3f{9, 12, 0}));
}

TEST_F(FollowTest, AShortStepAfterALongOneCutsTheMotionAtOnce) {
    View v{{0, 0, 0}, {0, 0, 100}, {300, 0, 400}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f, 1.5f};
    store_view(v);
    follow();
    EXPECT_EQ(load_vec(kState + kStateEyeMotion), (Vec3f{150, 0, 200}));
    // The next frame's step is (3, 0, 4): the motion is cut to 1.5 x 5 in this one frame.
    store_vec(kState + kStateFocusStart, {300, 0, 400});
    store_vec(kState + kStateFocus, {303, 0, 404});
    follow();
    EXPECT_EQ(exact_length(load_vec(kState + kStateEyeMotion)), 7.5f);
    EXPECT_EQ(load_words(kState + kStateLookAtMotion), load_words(kState + kStateEyeMotion));
}

TEST_F(FollowTest, RandomStepsAgreeWithTheReference) {
    std::mt19937 rng(286);
    std::uniform_real_distribution<float> u(-500.0f, 500.0f), share(0.0f, 1.0f), small(-3.0f, 3.0f);
    auto vec = [&](auto& dist) { return Vec3f{dist(rng), dist(rng), dist(rng)}; };
    for (int n = 0; n < 300; ++n) {
        View v{vec(u), vec(u), vec(u), vec(u), vec(small), vec(small), share(rng), 2.0f * share(rng)};
        if (n % 5 == 0) v.focus_before = v.focus;  // some still steps
        store_view(v);
        follow();
        expect(reference(v));
        if (HasFailure()) break;
    }
}
}  // namespace
