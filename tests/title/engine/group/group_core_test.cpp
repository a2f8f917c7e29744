/*
 * Runs the guest code that creates and destroys groups and that opens, closes and attaches their
 * module, then checks the guest memory it leaves behind. Routines outside that scope are replaced
 * by fakes that write to an event log, so call order can be compared as text, while the allocation
 * list and live block count show what was requested and what is still held. Groups hang on a
 * circular list whose head is the module's own part of the globals, so an empty list points at
 * itself. Tests clear the log after their preparation steps where only later calls matter.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_fixture.h"

using namespace engine_test;
using namespace group_test;
using namespace eng_group;

// Makes the address available under gva so that the attach test can put a fake there.
GUEST_EXTERN(EngMaterialRegisterExtension, 0x182D96)

namespace {
using Events = std::vector<std::string>;

// The later group routines a group's life calls, logged.
class GroupCoreTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        // The first number is how many stack arguments go into the log: release shows three values
        // in the expected strings, clear shows one.
        fake_logged(gva::EngGroupSetCurrent, "current", 4, 0);
        fake_logged(gva::EngGroupReleaseDerived, "release", 3, 0);
        fake_logged(gva::EngGroupModelStoreClear, "clear", 1, 0);
        fake_logged(gva::EngNodeDestroyHierarchy, "hierarchy", 1, 1);
        fake_skeletons();
    }

};

// One member, no model sets and three slots give a single block: 120 bytes of header, 252 of
// member, then 3 x 4 bytes of slot words, starting at 372.
TEST_F(GroupCoreTest, CreateLaysOutHeaderSetsMembersAndSlotWords) {
    const GuestVa g = create(1, 0, 3);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(allocations(), std::vector<uint32_t>{372 + 12});
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(load8(g + 372 + i), 0xFF) << i;
    const GuestVa m = member(g, 0);
    EXPECT_EQ(load32(g + kSets), g + 120);
    EXPECT_EQ(m, g + 120);
    EXPECT_EQ(load32(m + kMemberSlots), g + 372);
    // The slot words were filled bytewise with FF, and read as words they must equal the marker
    // for no set.
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(slot(m, s), kNoSet);
    EXPECT_EQ(load32(m + kMemberFlags), kCastsShadow);
    EXPECT_EQ(load32(m + kMemberGroup), g);
    EXPECT_EQ(load32(m + kMemberNode), 0u);
    EXPECT_EQ(load32(g + kPending), 255u);
    EXPECT_EQ(load32(g + kSlotCount), 3u);
    EXPECT_EQ(load32(g + kMemberCount), 1u);
    EXPECT_EQ(load32(g + kSetCount), 0u);
    EXPECT_EQ(load32(g + kStore), g);
    EXPECT_EQ(load32(g + kLevelCallback), gva::EngGroupDefaultLevel);
    for (uint32_t off : {20u, 24u, 28u, 36u, 52u, 60u, 64u, 68u, 72u, 76u, 84u, 92u, 100u, 116u})
        EXPECT_EQ(load32(g + off), 0u) << off;
}

TEST_F(GroupCoreTest, CreateShapes) {
    // Without slot words every member's slot pointer is the end of the member array.
    const GuestVa a = create(4, 2, 0);
    // 120 + 2 x 40 + 4 x 252 = 1208 bytes, with model sets placed before the members.
    EXPECT_EQ(allocations().back(), 120u + 80 + 4 * 252);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(member(a, i) + kMemberSlots), a + 120 + 80 + 4 * 252) << i;

    // A side as the title makes it: 18 members, 54 model sets, 3 slots each.
    const GuestVa b = create(18, 54, 3);
    // 120 + 2160 + 4536 + 216 = 7032 bytes. The slot words begin at 6816, and member i owns the 12
    // bytes at 6816 + 12i.
    EXPECT_EQ(allocations().back(), 120u + 40 * 54 + 252 * 18 + 4 * 3 * 18);
    const GuestVa slots = b + 120 + 40 * 54 + 252 * 18;
    for (uint32_t i = 0; i < 18; ++i) {
        EXPECT_EQ(member(b, i), b + 120 + 40 * 54 + 252 * i);
        EXPECT_EQ(load32(member(b, i) + kMemberSlots), slots + 12 * i);
        EXPECT_EQ(load32(member(b, i) + kMemberGroup), b);
    }
    for (uint32_t s = 0; s < 54; ++s) EXPECT_EQ(load32(model_set(b, s) + kSetKind), 0u);

    // Newest first; the count follows, the reserved word is cleared on every change.
    EXPECT_EQ(load32(kPart + kPartFirst), b);
    // The part serves as the list's sentinel: the last group's next and the first group's previous
    // both lead back to it, so unlinking needs no null checks.
    EXPECT_EQ(load32(kPart + kPartLast), a);
    EXPECT_EQ(load32(b + kNext), a);
    EXPECT_EQ(load32(a + kPrev), b);
    EXPECT_EQ(load32(a + kNext), kPart);
    EXPECT_EQ(load32(b + kPrev), kPart);
    EXPECT_EQ(load32(kPart + kPartCount), 2u);
    // A nonzero value is planted so that the clearing done by destroy can be seen.
    store32(kPart + kPartReserved, 7);
    ASSERT_EQ(call_guest(gva::EngGroupDestroy, {b}), 1u);
    EXPECT_EQ(load32(kPart + kPartReserved), 0u);
    EXPECT_EQ(load32(kPart + kPartCount), 1u);
    EXPECT_EQ(load32(kPart + kPartFirst), a);
    EXPECT_EQ(load32(a + kPrev), kPart);
}

TEST_F(GroupCoreTest, CreateRefusesBlocksItCannotHave) {
    struct Case {
        uint32_t n, m, k;
        bool asks;  // whether the memory table is asked at all
    };
    // Sizes must be checked beyond 32 bits. In the third case 40m is 4294967280, just 16 short of
    // 4 GB, so only adding the 372 fixed bytes overflows. In the last, 252n and 4kn both wrap to
    // 0, and a 32-bit sum would ask for a plausible 120 bytes.
    const Case cases[] = {
        {1, 0, 3, true},                      // refused by the memory table
        {0x01100000, 0, 0, false},            // 252n alone passes 4 GB
        {1, 0x06666666, 0, false},            // 120 + 40m + 252 passes 4 GB
        {0x00010000, 0, 0x00004000, false},   // the slot words pass 4 GB
        {0x40000000, 0, 0x40000000, false},   // 4kn wraps to 0 in 32 bits
    };
    for (const Case& c : cases) {
        allocations().clear();
        if (c.asks) fail_allocation(1);
        EXPECT_EQ(create(c.n, c.m, c.k), 0u) << c.n << " " << c.m << " " << c.k;
        EXPECT_EQ(allocations().size(), c.asks ? 1u : 0u);
        // A refused allocation and an impossible size report the same error, and neither leaves a
        // group on the list.
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
        EXPECT_EQ(load32(kPart + kPartCount), 0u);
        EXPECT_EQ(load32(kPart + kPartFirst), kPart);
    }
    EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(GroupCoreTest, DestroyReleasesInOrderAndFreesEveryBlock) {
    const GuestVa g = create(3, 2, 1);
    const GuestVa n0 = node_with_skeleton(0, 0x5000, 2), n2 = node_with_skeleton(2, 0x5200, 0);
    ASSERT_EQ(call_guest(gva::EngGroupMemberSetNode, {member(g, 0), n0}), member(g, 0));
    ASSERT_EQ(call_guest(gva::EngGroupMemberSetNode, {member(g, 2), n2}), member(g, 2));
    // The group's own block plus two that came with setting the nodes.
    EXPECT_EQ(live_blocks(), 3u);
    events().clear();
    ASSERT_EQ(call_guest(gva::EngGroupDestroy, {g}), 1u);
    // Derived data goes first, for the whole group, then the hierarchies in member order, then the
    // store at offset 96. Member 1 has no node and is passed over.
    EXPECT_EQ(events(), (Events{"release(" + hex(g) + ",FF,FF)", "hierarchy(5000)", "hierarchy(5200)",
                                "clear(" + hex(g + 96) + ")"}));
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_EQ(load32(kPart + kPartCount), 0u);
    EXPECT_EQ(load32(kPart + kPartFirst), kPart);
}

TEST_F(GroupCoreTest, MembersWithoutNodeOnlyReleaseBoneBuffers) {
    const GuestVa g = create(2, 0, 0);
    // A buffer built without a node (as the title's own record may hold) is still freed.
    const GuestVa n = node_with_skeleton(0, 0x5000, 1);
    call_guest(gva::EngGroupMemberSetNode, {member(g, 1), n});
    // Clearing the node word by hand leaves the member's buffer in place, so destroy must free it
    // without relying on the node, and no hierarchy call may appear.
    store32(member(g, 1) + kMemberNode, 0);
    events().clear();
    ASSERT_EQ(call_guest(gva::EngGroupDestroy, {g}), 1u);
    EXPECT_EQ(events(), (Events{"release(" + hex(g) + ",FF,FF)", "clear(" + hex(g + 96) + ")"}));
    EXPECT_EQ(live_blocks(), 0u);
}

class GroupModuleTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        // The first element is spelled as a pair because the type of the list cannot be deduced
        // from bare braces.
        for (auto [va, name] : {std::pair{gva::EngGroupSetupLitMode, "lit"}, {gva::EngGroupSetupWorldMode, "world"},
                                {gva::EngGroupSetupShadowModes, "shadow"}, {gva::EngGroupSetupKind1Mode, "kind1"},
                                {gva::EngGroupCloseShaders, "shaders"}})
            fake_logged(va, name, 0, 1);
    }
    uint32_t open() { return call_guest(gva::EngGroupModuleOpen, {kGlobals, kModulePartOffset, kPartSize}); }
    uint32_t close() { return call_guest(gva::EngGroupModuleClose, {kGlobals, kModulePartOffset, kPartSize}); }
};

// Opens are counted: setup and list reset belong to the step from 0 to 1, shader release to the
// step back to 0.
TEST_F(GroupModuleTest, SetUpOnFirstOpenShadersReleasedOnLastClose) {
    store32(kPart + kPartFirst, 0x1234);  // a list left over from before
    store32(kPart + kPartCount, 5);
    store32(kPart + kPartReserved, 6);
    EXPECT_EQ(open(), kGlobals);
    EXPECT_EQ(events(), (Events{"lit()", "world()", "shadow()", "kind1()"}));
    EXPECT_EQ(load32(kPart + kPartFirst), kPart);
    EXPECT_EQ(load32(kPart + kPartLast), kPart);
    EXPECT_EQ(load32(kPart + kPartCount), 0u);
    EXPECT_EQ(load32(kPart + kPartReserved), 0u);

    // A group created between the two opens would vanish from the list if the second open reset it
    // again.
    const GuestVa g = create(1, 0, 0);
    EXPECT_EQ(open(), kGlobals);
    EXPECT_EQ(load32(kOpenCount), 2u);
    EXPECT_EQ(load32(kPart + kPartFirst), g) << "a later open keeps the list";
    EXPECT_EQ(close(), kGlobals);
    // Still the four setup entries, so the second open did not repeat the setup either.
    EXPECT_EQ(events().size(), 4u) << "no release before the last close";
    EXPECT_EQ(close(), kGlobals);
    EXPECT_EQ(events().back(), "shaders()");
    EXPECT_EQ(load32(kOpenCount), 0u);
    // With the count back at 0, the next open counts as a first one and runs the setup again.
    events().clear();
    open();
    EXPECT_EQ(events(), (Events{"lit()", "world()", "shadow()", "kind1()"}));
}

// Attach succeeds only if both registrations return an offset; 0xFFFFFFFF means refusal. A refused
// module ends the attempt before the extension is requested.
TEST_F(GroupModuleTest, AttachRegistersModuleThenMaterialExtension) {
    struct Case {
        uint32_t module_offset, ext_offset, result;
        bool asks_extension;
    };
    const Case cases[] = {
        {0x300, 0x40, 1, true},
        {0x300, 0xFFFFFFFF, 0, true},
        {0xFFFFFFFF, 0x40, 0, false},
    };
    for (const Case& c : cases) {
        events().clear();
        ScopedFake reg(gva::EngRegisterModule, [&] {
            // On entry to a fake the return address is at esp, so the arguments start at esp + 4.
            // They are logged in hexadecimal, so 10 in the expected text is 16.
            events().push_back("module(" + hex(load32(cpu.esp + 4)) + "," + hex(load32(cpu.esp + 8)) + "," +
                               hex(load32(cpu.esp + 12)) + "," + hex(load32(cpu.esp + 16)) + ")");
            answer_eax(c.module_offset);
            ret();
        });
        ScopedFake ext(gva::EngMaterialRegisterExtension, [&] {
            events().push_back("ext(" + hex(load32(cpu.esp + 4)) + "," + hex(load32(cpu.esp + 8)) + "," +
                               hex(load32(cpu.esp + 12)) + "," + hex(load32(cpu.esp + 16)) + "," +
                               hex(load32(cpu.esp + 20)) + ")");
            answer_eax(c.ext_offset);
            ret();
        });
        EXPECT_EQ(call_guest(gva::EngGroupModuleAttach, {}), c.result);
        Events expected{"module(10,124," + hex(gva::EngGroupModuleOpen) + "," + hex(gva::EngGroupModuleClose) + ")"};
        if (c.asks_extension)
            expected.push_back("ext(8,124," + hex(gva::EngMaterialMemberTexturesCtor) + "," +
                               hex(gva::EngMaterialMemberTexturesDtor) + "," + hex(gva::EngMaterialMemberTexturesCopy) +
                               ")");
        EXPECT_EQ(events(), expected);
        // The module's answer is stored even when it is the refusal value. The extension offset is
        // checked only where that registration was reached.
        EXPECT_EQ(load32(kPartOffset), c.module_offset);
        if (c.asks_extension) {
            EXPECT_EQ(load32(kMaterialExtOffset), c.ext_offset);
        }
    }
}

}  // namespace
