// The camera sequences' accessors.
#include <cstdint>

#include "tests/title/setup/setup_fixture.h"
#include "title/setup/camera_sequence_names.h"

// Calls guest accessors and checks their answers or the words they leave in memory; the camera
// mode routine is faked to capture its argument.
GUEST_EXTERN(SetCameraMode, 0x0A48B3)

namespace {
using namespace camera_sequence;

TEST_F(SetupTest, TheCameraSequenceAccessorsKeepTheirWords) {
    store32(kDrawVariant, 3);
    // The word holds 3 beforehand, so the 0 read back proves that this clear reaches the word
    // GetDrawVariant reads.
    call_guest(gva::ClearSetupWord3E9C, {});
    EXPECT_EQ(call_guest(gva::GetDrawVariant, {}), 0u);
    store32(kDefaultRoutine, 0x13534B);
    EXPECT_EQ(call_guest(gva::GetCelebrationTaskBody, {}), 0x13534Bu);
    EXPECT_EQ(call_guest(gva::SetSequenceRoutine, {0x135C62}), 0x135C62u);
    EXPECT_EQ(call_guest(gva::GetSequenceRoutine, {}), 0x135C62u);
    call_guest(gva::ClearSequenceRoutine, {});
    EXPECT_EQ(load32(kSequenceRoutine), 0u);
    log.fake(gva::SetCameraMode);
    call_guest(gva::SetCameraMode4, {});
    ASSERT_EQ(log.count(gva::SetCameraMode), 1u);
    EXPECT_EQ(log.calls_of(gva::SetCameraMode)[0].arg[0], 4u);
}
}  // namespace
