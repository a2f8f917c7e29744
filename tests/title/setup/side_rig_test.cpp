// The sides' direction rig and detail level: what differs from the official's (the root kept in
// the side record, the count of a rig not built, game state 4 and the sides' thresholds).
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/setup/side_names.h"

// Calls BuildSideDirectionRig and SideSelectDetailLevel in the guest with the engine and set-up
// routines beneath them replaced by logging fakes. The fakes read the fixture's count, fail_at and
// state when they are called, so a test changes a field and calls again instead of installing new
// fakes. Results are checked in two places: the words left in the side record, and the arguments
// the log kept as raw 32-bit words.
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(SetupGetWord40, 0x14FA8C)
GUEST_EXTERN(SetupGetScaled44, 0x14FABD)
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)
GUEST_EXTERN(GetGameState, 0x06F4E0)

namespace {
using namespace side;

class SideRig : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        group_va = place(120);
        entry = place(0x48);
        rec = side_at(1);
        guest_store<float>(0x2320D4, 0.7f);
        log.fake(gva::SetupGetWord40, [this](const CallLog::Call&) { return count; });
        // Setup 7 has an entry and other numbers get 0, which is how the case with setup 9 loses
        // its entry.
        log.fake(gva::SetupGetEntry, [this](const CallLog::Call& c) { return c.arg[0] == 7 ? entry : 0u; });
        // Creations are numbered from 1, so fail_at 0 matches none and fail_at 2 makes the second
        // node come back null.
        log.fake(gva::EngNodeCreate, [this](const CallLog::Call&) {
            ++creates;
            return creates == fail_at ? 0u : place(16);
        });
        for (const GuestVa va : {gva::EngNodeDestroy, gva::EngNodeTranslate, gva::EngNodeMarkDirty, gva::EngNodeAddChild,
                                 gva::EngMatrixRotate, gva::EngTransformVectors, gva::EngGroupSetShadowSet,
                                 gva::EngGroupSetLevelDistance, gva::EngGroupSetLevelCallback})
            log.fake(va);
        log.fake(gva::GetGameState, [this](const CallLog::Call&) { return state; });
    }
    uint32_t build(uint32_t setup = 7) {
        // This routine returns its float on the x87 stack, not in eax, so it needs its own fake,
        // which lasts for this one call.
        ScopedFake scaled(gva::SetupGetScaled44, [] {
            fld(2.5);
            ret();
        });
        return call_guest(gva::BuildSideDirectionRig, {rec, group_va, rec + 8, 2, setup});
    }
    GuestVa group_va = 0, entry = 0, rec = 0;
    uint32_t count = 4, creates = 0, fail_at = 0, state = 2;
};

TEST_F(SideRig, ABuiltRigKeepsItsRootInTheSideRecordAndAFailedOneItsCountZero) {
    ASSERT_EQ(build(), 1u);
    EXPECT_EQ(load32(rec + 4), log.calls_of(gva::EngNodeAddChild).at(0).arg[0]);
    EXPECT_EQ(load32(rec + 8 + 36), 4u);
    EXPECT_EQ(load32(rec + 8 + 40), 6u);
    EXPECT_EQ(log.calls_of(gva::EngGroupSetShadowSet).at(0).arg[1], rec + 8);
    EXPECT_EQ(log.calls_of(gva::EngGroupSetLevelCallback).at(0).arg[1], gva::SideSelectDetailLevel);
    // The angle steps by the turn over the count.
    const std::vector<CallLog::Call> rotations = log.calls_of(gva::EngMatrixRotate);
    ASSERT_EQ(rotations.size(), 4u);
    EXPECT_EQ(std::bit_cast<float>(rotations[1].arg[2]), 0.7f / 4.0f);

    struct Case {
        const char* what;
        uint32_t fail_at, setup;
    };
    // The root is creation 1 and the origin creation 2, so the children start at 3 and creation 5
    // is the third child.
    const Case cases[] = {{"no root", 1, 7}, {"no origin", 2, 7}, {"no entry", 0, 9}, {"no third child", 5, 7}};
    for (const Case& c : cases) {
        log.clear();
        creates = 0;
        fail_at = c.fail_at;
        // The marker shows that a failed build does not write the root word. The count word still
        // holds 4 from the build above, so the first case also proves that failure sets it to 0.
        store32(rec + 4, 0xAB);
        EXPECT_EQ(build(c.setup), 0u) << c.what;
        EXPECT_EQ(load32(rec + 4), 0xABu) << c.what;
        EXPECT_EQ(load32(rec + 8 + 36), 0u) << c.what;
        EXPECT_EQ(log.count(gva::EngGroupSetShadowSet), 0u) << c.what;
    }
    // A count of 0 steps the angle as a count of 1.
    log.clear();
    // The last case left fail_at at 5, so it is cleared along with the creation number. The step
    // is then 0.7 / 1.
    creates = 0, fail_at = 0, count = 0;
    ASSERT_EQ(build(), 1u);
    EXPECT_EQ(std::bit_cast<float>(log.calls_of(gva::EngMatrixRotate).at(1).arg[2]), 0.7f);
}

TEST_F(SideRig, GameStateFourDrawsEveryMemberAtLevelOneElseTheSidesThresholdsDecide) {
    const GuestVa camera = place(16), view = place(16), node = place(16), world = place(128), cam_world = place(128);
    store32(0x3F3120, view);
    store32(view + 4, camera);
    guest_store<float>(cam_world + 40, 1.0f);  // looking along z from the origin
    const float thresholds[] = {100.0f, 200.0f, 300.0f};
    for (uint32_t i = 0; i < 3; ++i) guest_store<float>(0x2FBBA4 + 4 * i, thresholds[i]);
    log.fake(gva::EngGroupMemberGetNode, node);
    // Any node other than the member's gets the camera's matrix.
    log.fake(gva::EngNodeGetWorldMatrix, [&](const CallLog::Call& c) { return c.arg[0] == node ? world : cam_world; });
    const GuestVa g = group(2, 1);
    struct Case {
        uint32_t state;
        float depth;
        uint32_t level;
    };
    // A depth of 300 equals the last threshold and already gives level 3. State 4 gives level 1 at
    // depth 50, where the thresholds would give 0, and at 1000, where they would give 3.
    const Case cases[] = {{2, 50.0f, 0}, {2, 150.0f, 1}, {2, 250.0f, 2}, {2, 300.0f, 3}, {4, 50.0f, 1}, {4, 1000.0f, 1}};
    for (const Case& c : cases) {
        state = c.state;
        guest_store<float>(world + 56, c.depth);
        EXPECT_EQ(call_guest(gva::SideSelectDetailLevel, {g, 1}), c.level) << c.state << " " << c.depth;
    }
}
}  // namespace
