// The squad display: side 0 rebuilt with its 18 members, two rebuilt again, and the players lined
// up along the x axis.
#include <cstdint>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/setup/side_names.h"

GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)

namespace {
using namespace side;

// Reads argument n of the routine being entered: the return address lies at esp, so argument 0 is
// at esp + 4 and argument 8 at esp + 36. It holds only inside a fake, before anything else is
// pushed.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

class SideDisplay : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // The tables are cleared without use_sides(), because building a member is itself faked
        // here and no engine model is needed.
        clear_sides();
        log.fake(gva::PlayerPositionAddr, [](const CallLog::Call& c) { return c.arg[0] + 236; });
    }
};

TEST_F(SideDisplay, SideZerosMembersAreBuiltThenFiveAndTenAgainWithTheSecondParts) {
    std::vector<std::vector<uint32_t>> setups;
    log.fake(gva::AllSidesObjectsRelease);
    // Member 3 alone answers 1 and is passed over, which leaves 17 set-ups in the first round and
    // moves later members down one index: setups[9] is member 10.
    log.fake(gva::SideMemberGetFlag, [](const CallLog::Call& c) { return c.arg[1] == 3 ? 1u : 0u; });
    log.fake(gva::SideMemberSetUp, [&](const CallLog::Call&) {
        std::vector<uint32_t> a;
        for (unsigned n = 0; n < 9; ++n) a.push_back(stack_arg(n));
        // Recorded before the nested entry below, so the size is 1 on the first call only. If that
        // entry got through, the counts checked at the end would rise.
        setups.push_back(a);
        // A second entry while busy does nothing.
        if (setups.size() == 1) {
            guest::HostRoutine rt;
            call_cdecl(rt, gva::SideDisplaySetUp, 0, {});
        }
        return 1u;
    });
    log.fake(gva::SideMemberRelease);
    log.fake(gva::LinePlayersUp);
    call_guest(gva::SideDisplaySetUp, {});

    ASSERT_EQ(setups.size(), 17u + 2);
    EXPECT_EQ(setups[0], (std::vector<uint32_t>{0, 0, 1, 1, 41, 2, 1, 1, 1}));
    EXPECT_EQ(setups[3], (std::vector<uint32_t>{0, 4, 1, 1, 41, 2, 5, 1, 1}));  // member 3 was loaded
    EXPECT_EQ(setups[9], (std::vector<uint32_t>{0, 10, 1, 1, 42, 1, 11, 1, 1}));
    EXPECT_EQ(setups[17], (std::vector<uint32_t>{0, 5, 2, 1, 41, 1, 285, 1, 1}));
    EXPECT_EQ(setups[18], (std::vector<uint32_t>{0, 10, 2, 1, 41, 1, 285, 1, 1}));
    EXPECT_EQ(log.count(gva::AllSidesObjectsRelease), 1u);
    EXPECT_EQ(log.count(gva::LinePlayersUp), 18u);
    std::vector<uint32_t> released;
    for (const CallLog::Call& c : log.calls_of(gva::SideMemberRelease)) released.push_back(c.arg[1]);
    EXPECT_EQ(released, (std::vector<uint32_t>{5, 10}));
    EXPECT_EQ(load32(0x3B8000), 0u);
}

TEST_F(SideDisplay, ThePlayersStandInARowAlongX) {
    guest_store<float>(0x23122C, 100.0f);
    // A value other than 1.0 goes in first, so the check on this word proves that the routine
    // wrote it.
    for (uint32_t i = 0; i < setup_test::kPlayerCount; ++i) store32(player(i) + 248, 0x77);
    call_guest(gva::LinePlayersUp, {});
    for (uint32_t i = 0; i < setup_test::kPlayerCount; ++i) {
        // Player 0 stands at -1800, player 18 at 0 and player 21 at 300.
        EXPECT_EQ(guest_load<float>(player(i) + 236), -1800.0f + 100.0f * static_cast<float>(i)) << i;
        EXPECT_EQ(guest_load<float>(player(i) + 240), 0.0f) << i;
        EXPECT_EQ(guest_load<float>(player(i) + 244), 0.0f) << i;
        EXPECT_EQ(guest_load<float>(player(i) + 248), 1.0f) << i;
    }
    // player(i) works out its address without a call, so these counts come from the guest routine
    // alone.
    EXPECT_EQ(log.count(gva::GetPlayer), 36u);
    EXPECT_EQ(log.count(gva::PlayerPositionAddr), 22u);
}
}  // namespace
