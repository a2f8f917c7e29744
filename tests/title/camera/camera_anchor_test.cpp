// The carry of a view with the ball: eye and look-at at the taken offsets from the ball's floor
// point at their own heights, the motion vectors left as the ball plus the offsets, and the carry
// counter raised each frame.
#include <cstdint>

#include "tests/support/guest_window.h"
#include "tests/title/camera/camera_fixture.h"

GUEST_EXTERN(GetBallState, 0x097C2B)

namespace {
using namespace camera_test;

constexpr GuestVa kState = 0x00448000, kBallRecord = 0x0044A000;

class AnchorTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        test_guest_clear(kState, kViewStateSize);
        test_guest_clear(kBallRecord, 0x100);
        log.fake(gva::GetBallState, kBallRecord);
        storef32(kOne, 0.5f);  // the counter's step, a value of its own
    }
    static void anchor() { call_guest_v(gva::AnchorCameraViewToBall, {kState}); }
};

TEST_F(AnchorTest, TheViewIsCarriedWithTheBallFrameAfterFrame) {
    store_vec(kState + kStateEye, {900, 150.5f, -900});
    store_vec(kState + kStateLookAt, {-900, 12.25f, 900});
    store_vec(kState + kStateEyeMotion, {7, 7, 7});
    store_vec(kState + kStateLookAtMotion, {8, 8, 8});
    store_vec(kState + 132, {-300.1f, 0, 250.3f});
    store_vec(kState + 144, {40.7f, 0, -20.9f});
    storef32(kState + 124, 3.0f);
    const Vec3f balls[] = {{100.3f, 55, -40.6f}, {110.9f, 0, -45.2f}, {120.1f, 3, -50.7f}};
    float count = 3.0f;
    for (const Vec3f& ball : balls) {
        store_vec(kBallRecord, ball);
        anchor();
        const Vec3f eye_motion{ball.x + -300.1f, 0, ball.z + 250.3f};
        const Vec3f look_motion{ball.x + 40.7f, 0, ball.z + -20.9f};
        EXPECT_EQ(load_vec(kState + kStateEyeMotion), eye_motion);
        EXPECT_EQ(load_vec(kState + kStateLookAtMotion), look_motion);
        EXPECT_EQ(load_vec(kState + kStateEye), (Vec3f{0 + eye_motion.x, 150.5f, 0 + eye_motion.z}));
        EXPECT_EQ(load_vec(kState + kStateLookAt), (Vec3f{0 + look_motion.x, 12.25f, 0 + look_motion.z}));
        count += 0.5f;
        EXPECT_EQ(loadf32(kState + 124), count);
    }
}
}  // namespace
