/*
 * Calls the group and member entries through call_guest and checks the answers and the guest
 * memory they leave behind. The fixture puts fakes in place of the routines that mark set kinds
 * stale and build derived data, so a test reads the requests from `stale` and `events()` while the
 * real work stays out. Table tests cover the set counters and the pending flags; the others cover
 * enabling, the node with its bone buffer, and the plain setters and getters. The fixture creates
 * a fresh group `g` for a test, and the counter test makes a new one per case.
 */
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace engine_test;
using namespace group_test;
using namespace eng_group;

// Further addresses whose routines must answer like EngGroupMemberGetNode and EngObjSetWord20; the
// last test calls them next to those two.
GUEST_EXTERN(EngGroupMemberGetNodeB, 0x17288D)
GUEST_EXTERN(EngGroupMemberGetNodeC, 0x1B72F6)
GUEST_EXTERN(EngObjSetWord20B, 0x178653)

namespace {
using Events = std::vector<std::string>;

// Provides a group of which the tests use members 0 and 1, sets 0 to 3 and slots 0 and 1. The set
// kinds are single bits, so a mask in `stale` or in a member's kinds word tells which kinds were
// involved, though sets 1 and 2 share kind 2.
class GroupMembersTest : public GroupTest {
protected:
    // The fakes are installed before the group is created, so a call that creation makes to one of
    // these routines already lands in a fake.
    void SetUp() override {
        GroupTest::SetUp();
        fakes_.push_back(std::make_unique<ScopedFake>(gva::EngGroupSetCurrent, [this] {
            // On entry esp points at the return address, so the arguments lie at esp + 4, + 8, +
            // 12 and + 16. These two checks read the third and the fourth.
            EXPECT_EQ(load32(cpu.esp + 8 + 4), 0u);   // never the bindings
            EXPECT_EQ(load32(cpu.esp + 12 + 4), 0u);  // always "stale"
            stale.push_back(load32(cpu.esp + 8));
            answer_eax(load32(cpu.esp + 4));
            ret();
        }));
        fakes_.push_back(std::make_unique<ScopedFake>(gva::EngGroupBuildDerived, [this] {
            events().push_back("build(" + hex(load32(cpu.esp + 8)) + "," + hex(load32(cpu.esp + 12)) + ")");
            // An empty queue means success, answered with the first argument. A true at the front
            // makes this one call answer 0 and is then used up: {true, false} fails the first
            // build and lets the second succeed.
            answer_eax(builds_fail.empty() || !builds_fail.front() ? load32(cpu.esp + 4) : 0);
            if (!builds_fail.empty()) builds_fail.pop_front();
            ret();
        }));
        fake_logged(gva::EngNodeDestroyHierarchy, "hierarchy", 1, 1);
        fake_skeletons();
        g = create(2, 4, 2);
        // Set kinds: 0 -> 1, 1 -> 2, 2 -> 2, 3 -> 4.
        for (auto [s, kind] : {std::pair{0u, 1u}, {1u, 2u}, {2u, 2u}, {3u, 4u}}) store32(model_set(g, s) + kSetKind, kind);
        // Whatever creation logged is dropped, so a test compares against its own calls only. The
        // group's block still counts in live_blocks().
        events().clear();
        allocations().clear();
    }

    GuestVa g = 0;
    std::vector<uint32_t> stale;  // kind masks marked stale, in order
    std::deque<bool> builds_fail;
};

// One member operation of a counter case.
struct Op {
    enum Kind { kAssign, kSetSlot, kEnable } kind;
    // For kAssign and kSetSlot, a is the slot and b the set. For kEnable, a is the value handed to
    // the routine and b is unused.
    uint32_t member, a, b;
};

// A set's assigned counter follows the slots that name it, and its enabled counter follows those
// slots whose member is enabled. Kinds go stale when enabled counts move, while the member's kinds
// word gathers the kinds of the sets it was given and keeps them after the slot moves on.
TEST_F(GroupMembersTest, SetCountersFollowSlotsAndEnabling) {
    struct Counts {
        uint32_t assigned, enabled;
        // Lets one EXPECT_EQ compare both counters of a set.
        bool operator==(const Counts&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<Counts> sets;     // sets 0..3
        std::vector<uint32_t> stale;  // kind masks, in order
        uint32_t kinds;               // member 0's kinds word
    };
    const uint32_t none = kNoSet;
    // In "moved to another set while enabled", set 2 has kind 2: enabling marks 2, leaving the set
    // marks 2 again and entering set 0 marks 1, giving {2, 2, 1} and kinds 2 | 1 = 3. Assigning
    // the same set to an enabled member still counts down and up, hence two more marks. Enabling a
    // member with two filled slots makes a single call with the joined mask 1 | 2 = 3.
    const Case cases[] = {
        {"a disabled member's slot", {{Op::kAssign, 0, 0, 2}}, {{0, 0}, {0, 0}, {1, 0}, {0, 0}}, {}, 2},
        {"enabling it", {{Op::kAssign, 0, 0, 2}, {Op::kEnable, 0, 1, 0}}, {{0, 0}, {0, 0}, {1, 1}, {0, 0}}, {2}, 2},
        {"-1 into -1", {{Op::kSetSlot, 0, 1, none}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}, 0},
        {"same set, disabled",
         {{Op::kAssign, 0, 0, 2}, {Op::kAssign, 0, 0, 2}},
         {{0, 0}, {0, 0}, {1, 0}, {0, 0}},
         {},
         2},
        {"same set, enabled: down and up",
         {{Op::kAssign, 0, 0, 2}, {Op::kEnable, 0, 1, 0}, {Op::kAssign, 0, 0, 2}},
         {{0, 0}, {0, 0}, {1, 1}, {0, 0}},
         {2, 2, 2},
         2},
        {"moved to another set while enabled",
         {{Op::kAssign, 0, 0, 2}, {Op::kEnable, 0, 1, 0}, {Op::kAssign, 0, 0, 0}},
         {{1, 1}, {0, 0}, {0, 0}, {0, 0}},
         {2, 2, 1},
         3},
        {"kinds only grow",
         {{Op::kAssign, 0, 0, 0}, {Op::kAssign, 0, 0, 3}, {Op::kAssign, 0, 0, none}},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {},
         5},
        {"disabling counts every slot down",
         {{Op::kAssign, 0, 0, 0}, {Op::kAssign, 0, 1, 2}, {Op::kEnable, 0, 1, 0}, {Op::kEnable, 0, 0, 0}},
         {{1, 0}, {0, 0}, {1, 0}, {0, 0}},
         {3, 3},
         3},
        {"two members share a set",
         {{Op::kAssign, 0, 0, 1}, {Op::kAssign, 1, 1, 1}, {Op::kEnable, 1, 1, 0}},
         {{0, 0}, {2, 1}, {0, 0}, {0, 0}},
         {2},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters and kinds words carry over between calls, so a case needs its own group, and
        // the set kinds have to be stored again because they live in that group.
        g = create(2, 4, 2);
        for (auto [s, kind] : {std::pair{0u, 1u}, {1u, 2u}, {2u, 2u}, {3u, 4u}}) store32(model_set(g, s) + kSetKind, kind);
        stale.clear();
        for (const Op& op : c.ops) {
            const GuestVa m = member(g, op.member);
            switch (op.kind) {
            case Op::kAssign: EXPECT_EQ(call_guest(gva::EngGroupMemberAssignSet, {m, op.a, op.b}), m); break;
            case Op::kSetSlot: EXPECT_EQ(call_guest(gva::EngGroupMemberSetSlot, {m, op.a, op.b}), m); break;
            // This entry answers the member only when the state really changes, so a case must not
            // enable an enabled member or disable a disabled one.
            case Op::kEnable: EXPECT_EQ(call_guest(gva::EngGroupSetEnabled, {m, op.a}), m); break;
            }
        }
        for (uint32_t s = 0; s < 4; ++s)
            EXPECT_EQ((Counts{load32(model_set(g, s) + kSetAssigned), load32(model_set(g, s) + kSetEnabled)}), c.sets[s])
                << "set " << s;
        EXPECT_EQ(stale, c.stale);
        EXPECT_EQ(load32(member(g, 0) + kMemberKinds), c.kinds);
    }
}

// Only 0 and 1 are accepted as a state, and only when it differs from the present one; otherwise
// the answer is 0 and neither flags, counters nor stale marks move.
TEST_F(GroupMembersTest, SetEnabledChangesNothingWithoutAChange) {
    const GuestVa m = member(g, 0);
    call_guest(gva::EngGroupMemberAssignSet, {m, 0, 1});
    // The member starts disabled, so 0 is no change, while 2 and 0xFFFFFFFF are refused instead of
    // being taken as true.
    for (uint32_t on : {0u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(call_guest(gva::EngGroupSetEnabled, {m, on}), 0u) << on;
    EXPECT_EQ(call_guest(gva::EngGroupSetEnabled, {m, 1}), m);
    for (uint32_t on : {1u, 2u}) EXPECT_EQ(call_guest(gva::EngGroupSetEnabled, {m, on}), 0u) << on;
    // kCastsShadow was there before the call: enabling adds its own bit and leaves the others.
    EXPECT_EQ(load32(m + kMemberFlags), kCastsShadow | kEnabled);
    EXPECT_EQ(load32(model_set(g, 1) + kSetEnabled), 1u);
    // One mark for the one accepted call, with kind 2 of set 1.
    EXPECT_EQ(stale, std::vector<uint32_t>{2});
}

// Bits 0x02 and 0x04 lead to one shared build with mask FF, bit 0x10 to a second build with mask
// 10, in that order. The answer is that of the last build run, and 0 if none ran.
TEST_F(GroupMembersTest, ApplyFlagsBuildsWhatIsPendingAndClearsEverything) {
    struct Case {
        uint32_t pending;
        std::deque<bool> fail;
        Events builds;
        bool result;
    };
    // With 0x14 and {true, false} the first build fails, yet the second still runs and its success
    // is the result. With 0xFF and {false, true} it is the other way round. Bit 0x08 alone builds
    // nothing but is cleared all the same.
    const Case cases[] = {
        {0x08, {}, {}, false},
        {0x00, {}, {}, false},
        {0x02, {}, {"build(FF,0)"}, true},
        {0x04, {}, {"build(FF,0)"}, true},
        {0x10, {}, {"build(0,10)"}, true},
        {0x06, {true}, {"build(FF,0)"}, false},
        {0x14, {true, false}, {"build(FF,0)", "build(0,10)"}, true},
        {0xFF, {false, true}, {"build(FF,0)", "build(0,10)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        events().clear();
        builds_fail = c.fail;
        store32(g + kPending, c.pending);
        EXPECT_EQ(call_guest(gva::EngGroupApplyFlags, {g}), c.result ? g : 0u);
        EXPECT_EQ(events(), c.builds);
        EXPECT_EQ(load32(g + kPending), 0u);
    }
    // The last case left the pending word at 0. New flags are joined to the waiting ones: 0x10 |
    // 0x02 = 0x12.
    EXPECT_EQ(call_guest(gva::EngGroupSetPendingFlags, {g, 0x10}), g);
    EXPECT_EQ(call_guest(gva::EngGroupSetPendingFlags, {g, 0x02}), g);
    EXPECT_EQ(load32(g + kPending), 0x12u);
}

// The bone buffer is three words at kBones: the raw block that must be freed, its first 16-byte
// boundary, and the number of matrices. Changing the node gives up the old hierarchy and block
// before the new state is checked.
TEST_F(GroupMembersTest, SetNodeReplacesHierarchyAndBoneBuffer) {
    const GuestVa m = member(g, 0);
    // With no node before and none after, there is nothing to destroy or allocate.
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, 0}), m);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(allocations().empty());

    const GuestVa a = node_with_skeleton(0, 0x5000, 3), b = node_with_skeleton(1, 0x5100, 0);
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, a}), m);
    EXPECT_EQ(load32(m + kMemberNode), a);
    // A matrix takes 64 bytes, and 15 spare bytes leave room to reach a 16-byte boundary: 3 * 64 +
    // 15 = 207.
    EXPECT_EQ(allocations(), std::vector<uint32_t>{3 * 64 + 15});
    const GuestVa raw = load32(m + kBones);
    EXPECT_EQ(load32(m + kBones + 4), (raw + 15) & ~15u);
    EXPECT_EQ(load32(m + kBones + 8), 3u);

    // A skeleton of no nodes still gets a 15-byte block.
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, b}), m);
    // The logged hierarchy belongs to the node being replaced, not to the new one.
    EXPECT_EQ(events(), Events{"hierarchy(5000)"});
    EXPECT_EQ(allocations().back(), 15u);
    EXPECT_EQ(load32(m + kBones + 8), 0u);
    EXPECT_EQ(live_blocks(), 2u);  // the group and the new buffer

    // No node: the old hierarchy and buffer go; an empty buffer is freed again harmlessly.
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, 0}), m);
    EXPECT_EQ(load32(m + kMemberNode), 0u);
    for (uint32_t off : {0u, 4u, 8u}) EXPECT_EQ(load32(m + kBones + off), 0u);
    // Putting the node word back by hand makes the routine tear down once more while the buffer
    // words are already 0, which is why 5100 appears twice in the log.
    store32(m + kMemberNode, b);
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, 0}), m);
    EXPECT_EQ(events(), (Events{"hierarchy(5000)", "hierarchy(5100)", "hierarchy(5100)"}));
    EXPECT_EQ(live_blocks(), 1u);

    // A node without a skeleton gets an empty buffer.
    const GuestVa bare = kScratch + 0x800;
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, bare}), m);
    EXPECT_EQ(load32(m + kMemberNode), bare);
    for (uint32_t off : {0u, 4u, 8u}) EXPECT_EQ(load32(m + kBones + off), 0u);
    EXPECT_EQ(live_blocks(), 1u);
}

// The block starts at an address ending in 4, so (raw + 15) & ~15 lands 12 bytes further on. The
// two matrices then cover bytes 12 to 139 of the 143 allocated.
TEST_F(GroupMembersTest, BoneBufferAlignsInsideAZeroedBlock) {
    const GuestVa m = member(g, 0), node = node_with_skeleton(0, 0x5000, 2);
    constexpr GuestVa kRaw = kScratch + 0x2004;  // a block ending in 4
    // One byte more than the request is filled, so the last check can show that zeroing stops at
    // the block's end.
    for (uint32_t i = 0; i < 2 * 64 + 16; ++i) store8(kRaw + i, 0xAA);
    {
        // The inner scope limits the replaced malloc to this one call.
        ScopedFake malloc_at(gva::CrtMalloc, [] {
            answer_eax(kRaw);
            ret();
        });
        EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, node}), m);
    }
    EXPECT_EQ(load32(m + kBones), kRaw);
    EXPECT_EQ(load32(m + kBones + 4), kRaw + 12);
    EXPECT_EQ(load32(m + kBones + 8), 2u);
    for (uint32_t i = 0; i < 2 * 64 + 15; ++i) ASSERT_EQ(load8(kRaw + i), 0u) << i;
    EXPECT_EQ(load8(kRaw + 2 * 64 + 15), 0xAA);
}

// When the allocation fails, the node is stored and the member answered as usual. Only the raw
// word becomes 0; the aligned address and the count keep their old values, so they say nothing
// about a valid buffer.
TEST_F(GroupMembersTest, BoneBufferFailureKeepsTheOldWords) {
    const GuestVa m = member(g, 0), node = node_with_skeleton(0, 0x5000, 4);
    store32(m + kBones + 4, 0x1111);
    store32(m + kBones + 8, 0x2222);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetNode, {m, node}), m);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(load32(m + kMemberNode), node);
    EXPECT_EQ(load32(m + kBones), 0u);
    EXPECT_EQ(load32(m + kBones + 4), 0x1111u);
    EXPECT_EQ(load32(m + kBones + 8), 0x2222u);
}

TEST_F(GroupMembersTest, EveryEntryThroughTheTable) {
    const GuestVa m = member(g, 1);
    // The getters only read this word, so a number that is no real node will do.
    store32(m + kMemberNode, 0x7000);
    for (GuestVa entry : {gva::EngGroupMemberGetNode, gva::EngGroupMemberGetNodeB, gva::EngGroupMemberGetNodeC})
        EXPECT_EQ(call_guest(entry, {m}), 0x7000u) << std::hex << entry;

    // The +20 setter serves any record.
    EXPECT_EQ(call_guest(gva::EngObjSetWord20, {m, 1}), m);
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetWord20, {m}), 1u);
    EXPECT_EQ(call_guest(gva::EngObjSetWord20B, {kScratch, 0x33}), kScratch);
    EXPECT_EQ(load32(kScratch + 20), 0x33u);

    EXPECT_EQ(call_guest(gva::EngGroupMemberSetLevel, {m, 3}), m);
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetLevel, {m}), 3u);
    EXPECT_EQ(call_guest(gva::EngStoreWord12, {m, 2}), m);
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetPrevLevel, {m}), 2u);
    // The setter takes the bits of the float: 0x3F400000 is 0.75, and the getter hands it back as
    // a floating-point result.
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetFade, {m, 0x3F400000}), m);
    EXPECT_EQ(call_guest_f(gva::EngGroupMemberGetFade, {m}), 0.75);

    EXPECT_EQ(call_guest(gva::EngGroupMemberIsEnabled, {m}), 0u);
    // The flags are written directly, past EngGroupSetEnabled, so no set counter takes part.
    store32(m + kMemberFlags, kVisible | kCastsShadow | kEnabled);
    EXPECT_EQ(call_guest(gva::EngGroupMemberIsEnabled, {m}), 1u);
    EXPECT_EQ(call_guest(gva::EngGroupMemberIsVisible, {m}), 1u);
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetCastsShadow, {m, 0}), m);
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetCastsShadow, {m}), 0u);
    EXPECT_EQ(load32(m + kMemberFlags), kVisible | kEnabled);
    // Unlike enabling, this setter takes a nonzero value such as 5 as true, and the getter answers
    // 1 rather than the 5.
    EXPECT_EQ(call_guest(gva::EngGroupMemberSetCastsShadow, {m, 5}), m);
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetCastsShadow, {m}), 1u);

    EXPECT_EQ(call_guest(gva::EngGroupMemberSetCallbacks, {m, 0xA0, 0xB0, 0xC0}), m);
    const GuestVa out = kScratch + 0x100;
    for (uint32_t i = 0; i < 3; ++i) store32(out + 4 * i, 0xEE);
    // A null output pointer is skipped: the middle word keeps its 0xEE while the first and third
    // are filled.
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetCallbacks, {m, out, 0, out + 8}), m);
    EXPECT_EQ(load32(out), 0xA0u);
    EXPECT_EQ(load32(out + 4), 0xEEu);
    EXPECT_EQ(load32(out + 8), 0xC0u);

    for (uint32_t i = 0; i < 4; ++i) store32(out + 4 * i, 10 + i);
    call_guest_v(gva::EngGroupMemberSetShadowWords, {m, out});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(m + 204 + 4 * i), 10 + i);
    // Reading back to a different place shows that the four words come from the member and not
    // from the source array.
    call_guest_v(gva::EngGroupMemberGetShadowWords, {m, out + 0x40});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(out + 0x40 + 4 * i), 10 + i);

    call_guest(gva::EngGroupMemberSetSlot, {m, 1, 3});
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetSlot, {m, 1}), 3u);
    // Slot 0 was not touched, so it still has the empty value from creation.
    EXPECT_EQ(call_guest(gva::EngGroupMemberGetSlot, {m, 0}), kNoSet);

    EXPECT_EQ(call_guest(gva::EngGroupGetWord16, {g}), 2u);
    EXPECT_EQ(call_guest(gva::EngGroupGetWord12, {g}), 2u);
    // The answer is the address of a part inside the group, not a word loaded from there.
    EXPECT_EQ(call_guest(gva::EngGroupGetPart96, {g}), g + 96);
    EXPECT_EQ(call_guest(gva::EngGroupGetMember, {g, 1}), m);
}

}  // namespace
