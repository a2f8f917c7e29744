// The state dispatch copies over the real graphics library: a simple state is one method/value
// pair in the push buffer, which the GPU then holds.
#include <gtest/gtest.h>

#include "tests/support/guest_calls.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "title/console/gfx/gfx_state.h"

GUEST_EXTERN(EngGfxSetRenderState, 0x070A5D)

using EngStateCopyOverLibrary = GfxDrawTest;

TEST_F(EngStateCopyOverLibrary, SimpleStateAddsOneMethodValuePair) {
    using namespace guest::gfx;
    const uint64_t before = device().pushed;
    call_guest_v(gva::EngGfxSetRenderState, {57, 0x203});  // depth compare
    EXPECT_EQ(device().pushed - before, 8u);
    EXPECT_EQ(guest::gfx::render_state(57), 0x203u);
    rounds();
    EXPECT_EQ(shadow(0x0354), 0x203u);
}
