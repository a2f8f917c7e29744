/*
 * Drives the data-array routines through guest calls and checks what they leave in guest memory:
 * the list inside an object (slot count, then slot array address), the 16-byte slots, and the
 * blocks behind them. Arrays are added first and then looked up by index, because an add can move
 * the slot array and make an earlier slot address stale. The failure tests refuse an allocation by
 * its position and compare the lists and the live block count with the state before. The module
 * tests at the end check the open count and the registrations made on attach.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/data_array_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/upper/dataarray/data_array_names.h"

using namespace eng_data_array;
using namespace data_array_test;

namespace {
// The words of one slot in memory order: name address, format, element count and element block
// address. The tests OR them together, so a result of 0 proves that each word is 0.
struct Slot {
    uint32_t name, format, count, block;
};
Slot slot_fields(GuestVa a) { return {load32(a), load32(a + 4), load32(a + 8), load32(a + 12)}; }
}  // namespace

// An index stays with its array until that array is removed. Removal clears the slot without
// shifting the later ones, so the slot count and the number of arrays can differ.
TEST_F(DataArrayTest, SlotsAreAddedAndReusedHighestFreeFirst) {
    // A fresh object.
    EXPECT_EQ(call_guest(gva::EngGeometryGetDataArrayCount, {kObject}), 0u);
    // On an empty list even index 0 is out of range, and the lookup answers null.
    EXPECT_EQ(get(0), 0u);
    EXPECT_EQ(add("a", kFormatInt, 1), 0);
    EXPECT_EQ(slot_count(), 1u);

    // Three arrays, 1 removed: the slot stays, free, and the next add takes it.
    EXPECT_EQ(add("b", kFormatInt, 1), 1);
    EXPECT_EQ(add("c", kFormatInt, 1), 2);
    call_guest_v(gva::EngGeometryRemoveDataArray, {kObject, 1});
    // This getter counts the slots in use, 2 here, while the first word of the list stays at 3.
    EXPECT_EQ(call_guest(gva::EngGeometryGetDataArrayCount, {kObject}), 2u);
    EXPECT_EQ(slot_count(), 3u);
    const Slot freed = slot_fields(get(1));
    EXPECT_EQ(freed.name | freed.format | freed.count | freed.block, 0u);
    // The first index past the end gives null, whereas the freed slot 1 still had an address to
    // read from.
    EXPECT_EQ(get(3), 0u);
    EXPECT_EQ(add("d", kFormatFloat, 2), 1);
    EXPECT_EQ(name_of(get(1)), "d");

    // 0 and 2 removed: 2 is taken first, then 0, then the list grows to four.
    call_guest_v(gva::EngGeometryRemoveDataArray, {kObject, 0});
    call_guest_v(gva::EngGeometryRemoveDataArray, {kObject, 2});
    // The slots are now free, "d", free. The higher free index wins, so "e" lands in 2 and "f" in
    // 0, and only then does "g" need a fourth slot.
    EXPECT_EQ(add("e", kFormatInt, 1), 2);
    EXPECT_EQ(add("f", kFormatInt, 1), 0);
    EXPECT_EQ(add("g", kFormatInt, 1), 3);
    EXPECT_EQ(slot_count(), 4u);
    EXPECT_EQ(call_guest(gva::EngGeometryGetDataArrayCount, {kObject}), 4u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 4; ++i) names.push_back(name_of(get(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"f", "d", "e", "g"}));
}

TEST_F(DataArrayTest, NamesAreCopiedOrAbsent) {
    EXPECT_EQ(add("", kFormatInt, 1), 0);
    EXPECT_EQ(load32(get(0)), 0u);
    const GuestVa caller = text("model");
    // Called directly rather than through add(), because the test needs the address of the
    // caller's string to overwrite it afterwards.
    EXPECT_EQ(call_guest(gva::EngGeometryAddDataArray, {kObject, caller, kFormatString, 2}), 1u);
    // An array that had kept the caller's address would now read "other".
    put_string(caller, "other");
    EXPECT_EQ(name_of(get(1)), "model");
    EXPECT_NE(load32(get(1)), caller);
    // A refused name block leaves the array without a name; the add still succeeds.
    fail_allocation(3);  // growth, element block, name
    EXPECT_EQ(add("lost", kFormatInt, 1), 2);
    EXPECT_EQ(load32(get(2)), 0u);
    // New element blocks are cleared, so unset strings are null.
    EXPECT_EQ(element(get(1), 0), 0u);
    EXPECT_EQ(element(get(1), 1), 0u);
}

// These cases need no element bytes: either the count is 0, or the format lies outside 1 to 3 and
// has size 0. The zero-byte block is still requested, and its refusal still fails the add.
TEST_F(DataArrayTest, EmptyElementBlocksAreAskedForAndMayBeRefused) {
    struct Case { uint32_t format, count; } cases[] = {{kFormatInt, 0}, {kFormatString, 0}, {0, 5}, {4, 5}, {0xFFFFFFFF, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " count " << c.count);
        // Emptying the list makes each case start without slots, so that the first growth is
        // always to a single slot.
        call_guest_v(gva::EngGeometryDataArraysDestruct, {kObject, 0, 8});
        allocations().clear();
        EXPECT_EQ(add("", c.format, c.count), 0);
        // No name is passed, which leaves two requests: 16 bytes for one slot, then 0 bytes for
        // the elements.
        EXPECT_EQ(allocations(), (std::vector<uint32_t>{16, 0}));
        // Refused: -1, and the slot added for it stays free.
        allocations().clear();
        fail_allocation(2);
        EXPECT_EQ(add("", c.format, c.count), -1);
        // The array added before still holds slot 0, so the list first grows to two slots, 2 * 16
        // = 32 bytes, and the refusal hits the element block.
        EXPECT_EQ(allocations(), (std::vector<uint32_t>{32, 0}));
        EXPECT_EQ(slot_count(), 2u);
        EXPECT_EQ(call_guest(gva::EngGeometryGetDataArrayCount, {kObject}), 1u);
    }
}

TEST_F(DataArrayTest, AFailedGrowthLeavesTheListAsItWas) {
    add("a", kFormatInt, 1);
    add("b", kFormatInt, 1);
    const GuestVa before = slots();
    const uint32_t live = live_blocks();
    // Both slots are in use, so the first request of the next add is for a larger slot array.
    // Refusing it must leave the old array at its address with its contents intact.
    fail_allocation(1);
    EXPECT_EQ(add("c", kFormatInt, 1), -1);
    EXPECT_EQ(slot_count(), 2u);
    EXPECT_EQ(slots(), before);
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(name_of(get(1)), "b");
}

TEST_F(DataArrayTest, EachTypeUsesItsOwnOffset) {
    struct Family { GuestVa add, remove, count, get; uint32_t list_at; } families[] = {
        {gva::EngGeometryAddDataArray, gva::EngGeometryRemoveDataArray, gva::EngGeometryGetDataArrayCount,
         gva::EngGeometryGetDataArray, kGeometryListAt},
        {gva::EngWorldSectorAddDataArray, gva::EngWorldSectorRemoveDataArray, gva::EngWorldSectorGetDataArrayCount,
         gva::EngWorldSectorGetDataArray, kWorldSectorListAt},
        {gva::EngNodeAddDataArray, gva::EngNodeRemoveDataArray, gva::EngNodeGetDataArrayCount,
         gva::EngNodeGetDataArray, kNodeListAt},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.list_at);
        // The cleared range covers all three list places, so a nonzero word at another type's
        // offset can only come from this round.
        test_guest_clear(kObject, 0x100);
        EXPECT_EQ(call_guest(f.add, {kObject, 0, kFormatInt, 1}), 0u);
        EXPECT_EQ(call_guest(f.add, {kObject, 0, kFormatInt, 1}), 1u);
        EXPECT_EQ(load32(kObject + f.list_at), 2u);
        // Slots are 16 bytes apart, so index 1 lies 16 bytes past the slot array address held in
        // the list's second word.
        EXPECT_EQ(call_guest(f.get, {kObject, 1}), load32(kObject + f.list_at + 4) + 16);
        call_guest_v(f.remove, {kObject, 0});
        EXPECT_EQ(call_guest(f.count, {kObject}), 1u);
        for (uint32_t other : {kGeometryListAt, kWorldSectorListAt, kNodeListAt})
            if (other != f.list_at) {
                EXPECT_EQ(load32(kObject + other), 0u);
            }
    }
}

TEST_F(DataArrayTest, AccessorsReadAndWriteElementsAsStored) {
    // The checks on each array finish before the next add, which can move the slots and leave this
    // address stale.
    const GuestVa ints = get(add("i", kFormatInt, 2));
    set(ints, 1, 0xFFFFFFFB);
    EXPECT_EQ(element(ints, 1), 0xFFFFFFFBu);
    EXPECT_EQ(call_guest(gva::EngDataArrayGetFormat, {ints}), kFormatInt);
    // The count through every entry of the word +8 getter.
    for (GuestVa entry : {0x1F700u, 0x7CFF7u, 0x1700E2u, 0x172AA3u, 0x17BA38u}) EXPECT_EQ(call_guest(entry, {ints}), 2u);

    const GuestVa floats = get(add("f", kFormatFloat, 1));
    set(floats, 0, 0x3FC00000);
    // 0x3FC00000 is the single-precision pattern of 1.5, which a double holds exactly, so
    // comparing for equality is sound.
    EXPECT_EQ(call_guest_f(gva::EngDataArrayGetFloat, {floats, 0}), 1.5);

    const GuestVa strings = get(add("s", kFormatString, 2));
    set_string(strings, 1, "ball");
    // Null is passed directly because set_string() always places a real string first.
    call_guest_v(gva::EngDataArraySetString, {strings, 0, 0});
    EXPECT_EQ(string_at(strings, 0), "<null>");
    EXPECT_EQ(string_at(strings, 1), "ball");
    fail_allocation(1);
    set_string(strings, 0, "refused");
    EXPECT_EQ(string_at(strings, 0), "<null>");

    // Formats 1 to 3 take four bytes and the others none. 0x80000001 differs from format 1 only in
    // its top bit, so its size of 0 shows that the whole word is compared.
    struct Size { uint32_t format, size; } sizes[] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 0}, {0x80000001, 0}};
    for (const Size& s : sizes) EXPECT_EQ(call_guest(gva::EngDataFormatGetSize, {s.format}), s.size) << s.format;
}

TEST_F(DataArrayTest, CopyKeepsSlotsAndDestroyFreesEverything) {
    // Taken before the first add, so that destroying both lists at the end must bring the count
    // back to exactly this value.
    const uint32_t live = live_blocks();
    set_string(get(add("s", kFormatString, 3)), 0, "left");
    set_string(get(0), 2, "right");
    set(get(add("", kFormatInt, 2)), 1, 77);
    add("gone", kFormatFloat, 4);
    const GuestVa strings = get(0);  // the slot array has moved with every add
    // Leaves a free slot at the end of the source. The copy must keep it, giving three slots with
    // the last one all zero.
    call_guest_v(gva::EngGeometryRemoveDataArray, {kObject, 2});

    test_guest_clear(kOtherObject, 0x100);
    call_guest_v(gva::EngGeometryDataArraysConstruct, {kOtherObject, 0, 8});
    add("old", kFormatInt, 1, kOtherObject);  // the destination's own arrays go first
    EXPECT_EQ(call_guest(gva::EngGeometryDataArraysCopy, {kOtherObject, kObject, 0, 8}), kOtherObject);
    EXPECT_EQ(slot_count(kOtherObject), 3u);
    const GuestVa copy = get(0, kOtherObject);
    EXPECT_EQ(name_of(copy), "s");
    EXPECT_EQ(string_at(copy, 0), "left");
    EXPECT_EQ(string_at(copy, 1), "<null>");
    EXPECT_EQ(string_at(copy, 2), "right");
    // The text is equal but the addresses differ: the copy owns its strings, so each list can be
    // destroyed without freeing the other's.
    EXPECT_NE(element(copy, 2), element(strings, 2));
    EXPECT_EQ(element(get(1, kOtherObject), 1), 77u);
    EXPECT_EQ(name_of(get(1, kOtherObject)), "<none>");
    const Slot freed = slot_fields(get(2, kOtherObject));
    EXPECT_EQ(freed.name | freed.format | freed.count | freed.block, 0u);

    EXPECT_EQ(call_guest(gva::EngGeometryDataArraysDestruct, {kObject, 0, 8}), kObject);
    EXPECT_EQ(call_guest(gva::EngGeometryDataArraysDestruct, {kOtherObject, 0, 8}), kOtherObject);
    EXPECT_EQ(slot_count(), 0u);
    EXPECT_EQ(slots(), 0u);
    EXPECT_EQ(live_blocks(), live);
}

TEST_F(DataArrayTest, ACopyThatCannotAllocateLeavesTheDestinationEmpty) {
    set_string(get(add("s", kFormatString, 2)), 0, "a");
    set_string(get(0), 1, "b");
    set(get(add("n", kFormatInt, 1)), 0, 9);
    // Fetched after the last add. Copying does not change the source, so this address stays good
    // through all rounds.
    const GuestVa strings = get(0);
    // The copy allocates: slot array, name "s", block, "a", "b", name "n", block.
    const uint32_t live = live_blocks();
    // Each round refuses one of the seven requests. With nth = 5 the copy of "b" fails after the
    // slot array, the name, the block and "a" exist, and those four blocks must be freed again.
    for (unsigned nth = 1; nth <= 7; ++nth) {
        SCOPED_TRACE(nth);
        test_guest_clear(kOtherObject, 0x100);
        fail_allocation(nth);
        call_guest(gva::EngGeometryDataArraysCopy, {kOtherObject, kObject, 0, 8});
        EXPECT_EQ(slot_count(kOtherObject), 0u);
        EXPECT_EQ(slots(kOtherObject), 0u);
        EXPECT_EQ(live_blocks(), live);
        EXPECT_EQ(slot_count(), 2u);
        EXPECT_EQ(string_at(strings, 1), "b");
    }
    fail_allocation(0);
    call_guest(gva::EngGeometryDataArraysCopy, {kOtherObject, kObject, 0, 8});
    // Without a refusal the same copy adds exactly seven blocks, which confirms that the loop
    // covered each request.
    EXPECT_EQ(live_blocks(), live + 7);
}

TEST_F(DataArrayTest, OpenAndCloseCountOpens) {
    EXPECT_EQ(call_guest(gva::EngDataArrayModuleOpen, {engine_test::kGlobals, 0, 0}), engine_test::kGlobals);
    EXPECT_EQ(call_guest(gva::EngDataArrayModuleOpen, {engine_test::kGlobals, 0, 0}), engine_test::kGlobals);
    EXPECT_EQ(call_guest(gva::EngDataArrayModuleClose, {engine_test::kGlobals, 0, 0}), engine_test::kGlobals);
    // Two opens and one close leave 0 + 1 + 1 - 1 = 1.
    EXPECT_EQ(load32(kOpenCount), 1u);
}

TEST_F(DataArrayTest, AttachRegistersInOrderAndStopsAtTheFirstRefusal) {
    // One expected call: the routine, the address where its answer is stored (0 where no stored
    // answer is checked), and its arguments in stack order.
    struct Registration { GuestVa routine, result_at; std::vector<uint32_t> args; };
    const Registration regs[] = {
        {gva::EngRegisterModule, 0, {0, kModuleId, gva::EngDataArrayModuleOpen, gva::EngDataArrayModuleClose}},
        {gva::EngGeometryRegisterExtension, kGeometryOffset,
         {8, kModuleId, gva::EngGeometryDataArraysConstruct, gva::EngGeometryDataArraysDestruct,
          gva::EngGeometryDataArraysCopy}},
        {gva::EngGeometryRegisterExtStream, kGeometryStream,
         {kModuleId, gva::EngGeometryDataArraysStreamRead, gva::EngGeometryDataArraysStreamWrite,
          gva::EngGeometryDataArraysStreamSize}},
        {gva::EngWorldSectorRegisterExtension, kWorldSectorOffset,
         {8, kModuleId, gva::EngWorldSectorDataArraysConstruct, gva::EngWorldSectorDataArraysDestruct,
          gva::EngWorldSectorDataArraysCopy}},
        {gva::EngWorldSectorRegisterExtStream, kWorldSectorStream,
         {kModuleId, gva::EngWorldSectorDataArraysStreamRead, gva::EngWorldSectorDataArraysStreamWrite,
          gva::EngWorldSectorDataArraysStreamSize}},
        {gva::EngNodeRegisterExtension, kNodeOffset,
         {8, kModuleId, gva::EngNodeDataArraysConstruct, gva::EngNodeDataArraysDestruct, gva::EngNodeDataArraysCopy}},
        {gva::EngNodeRegisterExtStream, kNodeStream,
         {kModuleId, gva::EngNodeDataArraysStreamRead, gva::EngNodeDataArraysStreamWrite,
          gva::EngNodeDataArraysStreamSize}},
    };
    // refused = 7: none refused.
    for (unsigned refused = 0; refused <= 7; ++refused) {
        SCOPED_TRACE(refused);
        // With the result words cleared, a zero after the run means that the registration was not
        // reached.
        test_guest_clear(0x3B99B8, 0x20);
        std::vector<unsigned> order;
        std::vector<std::unique_ptr<ScopedFake>> fakes;
        for (unsigned i = 0; i < 7; ++i) {
            // The index is captured by value because the fake runs after this loop has ended. The
            // vector keeps the fakes installed until the round is over.
            fakes.push_back(std::make_unique<ScopedFake>(regs[i].routine, [&, i] {
                order.push_back(i);
                for (unsigned a = 0; a < regs[i].args.size(); ++a) EXPECT_EQ(stack_arg32(a), regs[i].args[a]) << i;
                // On entry the top of the stack holds the return address, which here is the
                // address of the attach routine itself.
                EXPECT_EQ(load32(cpu.esp), gva::EngDataArrayModuleAttach);
                // Each accepted registration gets its own answer, such as 0x10C for i = 3, so a
                // stored word shows which call it came from.
                answer_eax(i == refused ? 0xFFFFFFFF : 0x100 + 4 * i);
                ret();
            }));
        }
        EXPECT_EQ(call_guest(gva::EngDataArrayModuleAttach, {}), refused == 7 ? 1u : 0u);
        // The refused call itself is counted: refused = 2 gives three calls, and refused = 7 is
        // capped at seven.
        ASSERT_EQ(order.size(), std::min(refused + 1, 7u));
        // The refusing answer is stored as well. With refused = 3, words 1 and 2 hold 0x104 and
        // 0x108, word 3 holds 0xFFFFFFFF, and words 4 to 6 stay 0.
        for (unsigned i = 1; i < 7; ++i)
            EXPECT_EQ(load32(regs[i].result_at), i < refused ? 0x100 + 4 * i : i == refused ? 0xFFFFFFFF : 0u) << i;
    }
}
