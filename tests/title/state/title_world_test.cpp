// The title world over recording fakes of the engine's world routines; the destruction walks a
// group list of the test with the engine's real EngWorldForAllModelGroups.
#include <array>
#include <string>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_tree_names.h"

namespace {
constexpr GuestVa kTitleWorld = 0x3B99AC, kBoxDivisor = 0x2311DC;
// The list runs through links inside the groups: a link lies at group + 16, with the next address
// at +0 and the previous at +4, and the head at world + 44 has the same layout. The addresses
// stored are those of links, not of groups.
constexpr uint32_t kGroupsHead = 44, kGroupLink = 16;

// Fakes answer for the engine's world and group routines and record their calls, while the title's
// own routines run as they are. create_answer is what world creation returns; it starts at 0,
// which stands for failure, so a test that needs a world from create sets it first.
class TitleWorldTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        world = take(160);
        log.fake(gva::EngWorldCreate, [this](const CallLog::Call& c) -> uint32_t {
            std::array<float, 6> b{};
            // The creation is given the address of six floats. They are copied here because the
            // test looks at them after the call has returned.
            for (uint32_t i = 0; i < 6; ++i) b[i] = f(c.arg[0] + 4 * i);
            boxes.push_back(b);
            return create_answer;
        });
        log.fake(gva::EngWorldDestroy, 1);
        log.fake(gva::EngModelGroupDestroy, 1);
        // Unlinks the group and spoils its links, as the engine's removal leaves them unusable.
        log.fake(gva::EngWorldRemoveModelGroup, [](const CallLog::Call& c) -> uint32_t {
            // Both neighbours are read before the links are spoiled. A walk that fetched its next
            // link after this call would follow 0xDEAD0000.
            const GuestVa link = c.arg[1] + kGroupLink, next = load32(link), prev = load32(link + 4);
            store32(prev, next);
            store32(next + 4, prev);
            store32(link, 0xDEAD0000);
            store32(link + 4, 0xDEAD0000);
            return c.arg[0];
        });
    }
    uint32_t create(float x, float y, float z) { return call_guest(gva::CreateTitleWorld, {fw(x), fw(y), fw(z)}); }
    // The world's group list holding these groups, in order.
    void link_groups(const std::vector<GuestVa>& groups) {
        const GuestVa head = world + kGroupsHead;
        GuestVa prev = head;
        for (const GuestVa g : groups) {
            store32(prev, g + kGroupLink);
            store32(g + kGroupLink + 4, prev);
            prev = g + kGroupLink;
        }
        // Closes the ring. With no groups prev is still the head, so the head points at itself.
        // With groups A and B the ring runs head, A + 16, B + 16, head.
        store32(prev, head);
        store32(head + 4, prev);
    }

    GuestVa world = 0;
    uint32_t create_answer = 0;
    std::vector<std::array<float, 6>> boxes;
};

TEST_F(TitleWorldTest, TheBoxIsTheSizesOverKAndTheirNegation) {
    // None of the three sizes divides evenly by 3, so a difference in rounding at either x87
    // precision would show in the floats.
    guest_store<float>(kBoxDivisor, 3.0f);
    create_answer = world;
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        SCOPED_TRACE(pc);
        cpu.x87_control = pc;
        // Without this the second pass would get the first pass's world back and no box would be
        // recorded.
        store32(kTitleWorld, 0);
        boxes.clear();
        EXPECT_EQ(create(20000.0f, 1000.0f, 7.0f), world);
        EXPECT_EQ(load32(kTitleWorld), world);
        ASSERT_EQ(boxes.size(), 1u);
        const float x = 20000.0f / 3.0f, y = 1000.0f / 3.0f, z = 7.0f / 3.0f;
        EXPECT_EQ(boxes[0], (std::array<float, 6>{x, y, z, -x, -y, -z}));
    }
}

TEST_F(TitleWorldTest, ASecondCreationReturnsTheFirstWorld) {
    create_answer = world;
    EXPECT_EQ(create(20000.0f, 20000.0f, 20000.0f), world);
    // A different answer from here on, so a second creation would show in the result as well as in
    // the count.
    create_answer = world + 0x100;
    EXPECT_EQ(create(1.0f, 2.0f, 3.0f), world);
    EXPECT_EQ(log.count(gva::EngWorldCreate), 1u);
}

TEST_F(TitleWorldTest, AFailedCreationLeavesNoWorldAndALaterCallTriesAgain) {
    EXPECT_EQ(create(20000.0f, 20000.0f, 20000.0f), 0u);
    EXPECT_EQ(load32(kTitleWorld), 0u);
    EXPECT_EQ(call_guest(gva::GetTitleWorldPart68, {}), 0u) << "0, never 68";
    create_answer = world;
    EXPECT_EQ(create(20000.0f, 20000.0f, 20000.0f), world);
    EXPECT_EQ(log.count(gva::EngWorldCreate), 2u);
}

TEST_F(TitleWorldTest, TheAccessorsFollowTheWorld) {
    EXPECT_EQ(call_guest(gva::GetTitleWorld, {}), 0u);
    EXPECT_EQ(call_guest(gva::GetTitleWorldPart68, {}), 0u);
    create_answer = world;
    create(20000.0f, 20000.0f, 20000.0f);
    EXPECT_EQ(call_guest(gva::GetTitleWorld, {}), world);
    EXPECT_EQ(call_guest(gva::GetTitleWorldPart68, {}), world + 68);
    // The destruction walks the list, so even an empty one must be a closed ring first.
    link_groups({});
    call_guest(gva::DestroyTitleWorld, {});
    EXPECT_EQ(call_guest(gva::GetTitleWorld, {}), 0u);
    EXPECT_EQ(call_guest(gva::GetTitleWorldPart68, {}), 0u);
}

// Each group is removed and destroyed once, though its removal spoils the link the walk came by:
// the walk reads the next link first. Then the world goes and the word is cleared.
TEST_F(TitleWorldTest, DestructionTakesEveryGroupOnceThenTheWorld) {
    create_answer = world;
    create(20000.0f, 20000.0f, 20000.0f);
    const std::vector<GuestVa> groups = {take(64), take(64), take(64)};
    link_groups(groups);
    // Drops the creation call, so that the order below holds the destruction alone.
    log.clear();
    call_guest(gva::DestroyTitleWorld, {});
    std::vector<GuestVa> expected;
    // Removal and destruction alternate group by group, which with the world's own makes seven
    // calls for three groups.
    for (size_t i = 0; i < groups.size(); ++i) {
        expected.push_back(gva::EngWorldRemoveModelGroup);
        expected.push_back(gva::EngModelGroupDestroy);
    }
    expected.push_back(gva::EngWorldDestroy);
    EXPECT_EQ(log.order(), expected);
    const auto removals = log.calls_of(gva::EngWorldRemoveModelGroup);
    const auto destroyed = log.calls_of(gva::EngModelGroupDestroy);
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(removals[i].arg[0], world);
        EXPECT_EQ(removals[i].arg[1], groups[i]);
        EXPECT_EQ(destroyed[i].arg[0], groups[i]);
    }
    EXPECT_EQ(log.calls_of(gva::EngWorldDestroy)[0].arg[0], world);
    EXPECT_EQ(load32(kTitleWorld), 0u);

    log.clear();
    call_guest(gva::DestroyTitleWorld, {});
    EXPECT_TRUE(log.calls().empty()) << "without a world nothing happens";
}

TEST_F(TitleWorldTest, AWorldWithoutGroupsDestroysOnlyTheWorld) {
    create_answer = world;
    create(20000.0f, 20000.0f, 20000.0f);
    link_groups({});
    log.clear();
    call_guest(gva::DestroyTitleWorld, {});
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::EngWorldDestroy}));
}

TEST_F(TitleWorldTest, TheWalkCallbackRemovesFromTheTitleWorldNotItsData) {
    store32(kTitleWorld, world);
    const GuestVa group = take(64);
    link_groups({group});
    // The data argument differs from the world on purpose: the removal must get the address held
    // in the title's word. The callback answers with the group it was given.
    EXPECT_EQ(call_guest(gva::DestroyWorldModelGroup, {group, world + 0x40}), group);
    EXPECT_EQ(log.calls_of(gva::EngWorldRemoveModelGroup)[0].arg[0], world);
    EXPECT_EQ(log.calls_of(gva::EngModelGroupDestroy)[0].arg[0], group);
}
}  // namespace
