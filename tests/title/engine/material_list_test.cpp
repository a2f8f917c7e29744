/*
 * Checks the guest's growable list of materials: appending, finding, reserving, copying and
 * releasing. A list is three words, an array pointer, a count and a capacity, and the tests read
 * them directly beside calling the routines. Each entry holds a reference on its material, so the
 * reference counts show whether entries were taken and dropped correctly. Logged allocations and
 * reallocations give the exact sizes asked for, and the last test makes them fail to see what is
 * reported and what the list looks like afterwards.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/world_fixture.h"

using namespace eng_world;
using world_test::Report;

namespace {
uint32_t array(GuestVa list) { return load32(list + kListArray); }
int32_t count(GuestVa list) { return load_s32(list + kListCount); }
int32_t capacity(GuestVa list) { return load_s32(list + kListCapacity); }
GuestVa entry(GuestVa list, uint32_t i) { return call_guest(gva::EngMaterialListGet, {list, i}); }
// The third word is the size asked for in bytes, reduced to 32 bits.
constexpr Report kOutOfMemory(uint32_t bytes) { return {2, 0x80000013, bytes}; }
}  // namespace

class MaterialListTest : public WorldTest {
protected:
    GuestVa new_list(unsigned n = 0) {
        const GuestVa l = list_at(n);
        EXPECT_EQ(call_guest(gva::EngMaterialListInit, {l}), l);
        return l;
    }
    GuestVa material() { return call_guest(gva::EngMaterialCreate, {}); }
};

TEST_F(MaterialListTest, AppendGrowsByTwentyEntries) {
    const GuestVa l = new_list(), m = material();
    EXPECT_EQ(call_guest(gva::EngMaterialListAppend, {l, m}), 0u);
    // The first append allocates 20 entries of 4 bytes at once.
    EXPECT_EQ(allocations().back(), 80u);
    EXPECT_EQ(capacity(l), 20);
    for (uint32_t i = 1; i < 20; ++i) EXPECT_EQ(call_guest(gva::EngMaterialListAppend, {l, m}), i);
    // One reference belongs to the creator and 20 to the entries, although all entries are the
    // same material.
    EXPECT_EQ(material_refs(m), 21);
    // Entry 21 no longer fits, so the array is reallocated to 40 entries, 160 bytes, and the
    // earlier entries have to survive the move.
    EXPECT_EQ(call_guest(gva::EngMaterialListAppend, {l, m}), 20u);
    EXPECT_EQ(capacity(l), 40);
    EXPECT_EQ(count(l), 21);
    EXPECT_EQ(reallocs, std::vector<uint32_t>{160});
    for (uint32_t i = 0; i < 21; ++i) EXPECT_EQ(entry(l, i), m);
    call_guest(gva::EngMaterialListDeinit, {l});
    EXPECT_EQ(material_refs(m), 1);
    EXPECT_EQ(array(l), 0u);
    EXPECT_EQ(count(l), 0);
    EXPECT_EQ(capacity(l), 0);
}

TEST_F(MaterialListTest, FindAnswersTheLastEntryAndDeinitDropsEveryReference) {
    const GuestVa l = new_list(), a = material(), b = material(), c = material();
    EXPECT_EQ(call_guest(gva::EngMaterialListFind, {l, a}), 0xFFFFFFFFu);  // empty, no array
    for (GuestVa m : {a, b, c, a}) call_guest(gva::EngMaterialListAppend, {l, m});
    // The material a stands at 0 and at 3; the answer 3 shows that the last match wins.
    EXPECT_EQ(call_guest(gva::EngMaterialListFind, {l, a}), 3u);
    EXPECT_EQ(call_guest(gva::EngMaterialListFind, {l, b}), 1u);
    EXPECT_EQ(call_guest(gva::EngMaterialListFind, {l, material()}), 0xFFFFFFFFu);
    EXPECT_EQ(material_refs(a), 3);
    EXPECT_EQ(call_guest(gva::EngMaterialListDeinit, {l}), l);
    EXPECT_EQ(material_refs(a), 1);
    EXPECT_EQ(material_refs(b), 1);
    // Deinit of a list with no array only clears the words.
    store32(l + kListCount, 7);
    call_guest(gva::EngMaterialListDeinit, {l});
    EXPECT_EQ(count(l), 0);
}

TEST_F(MaterialListTest, ReserveSetsExactlyTheLargerCapacity) {
    const GuestVa l = new_list(), m = material();
    EXPECT_EQ(call_guest(gva::EngMaterialListReserve, {l, 3}), l);
    EXPECT_EQ(allocations().back(), 12u);
    EXPECT_EQ(capacity(l), 3);
    call_guest(gva::EngMaterialListAppend, {l, m});
    const GuestVa was = array(l);
    const size_t asked = allocations().size();
    // Requests up to the present capacity, including 0, succeed without shrinking or moving the
    // array.
    for (uint32_t n : {3u, 2u, 0u}) {
        EXPECT_EQ(call_guest(gva::EngMaterialListReserve, {l, n}), l);
        EXPECT_EQ(capacity(l), 3);
        EXPECT_EQ(array(l), was);
    }
    EXPECT_EQ(allocations().size(), asked);
    EXPECT_TRUE(reallocs.empty());
    // Reserve takes the number as it is, 33 entries or 132 bytes, and does not round up to a step
    // of 20 as append does.
    EXPECT_EQ(call_guest(gva::EngMaterialListReserve, {l, 33}), l);
    EXPECT_EQ(capacity(l), 33);
    EXPECT_EQ(count(l), 1);
    EXPECT_EQ(entry(l, 0), m);
    EXPECT_EQ(reallocs, std::vector<uint32_t>{132});
    call_guest(gva::EngMaterialListDeinit, {l});
}

TEST_F(MaterialListTest, CopySharesEveryEntryAndClearsTheSpareSlots) {
    // The target is not initialised: copy fills in all three words itself and does not release
    // what they held before.
    const GuestVa src = new_list(0), dst = list_at(1), a = material(), b = material();
    for (GuestVa m : {a, b, a}) call_guest(gva::EngMaterialListAppend, {src, m});
    // Junk in the unused slots of the source shows whether copy clears them in the target or
    // carries them over.
    for (uint32_t i = 3; i < 20; ++i) store32(array(src) + 4 * i, 0xBAD0BAD0);
    EXPECT_EQ(call_guest(gva::EngMaterialListCopy, {dst, src}), dst);
    EXPECT_NE(array(dst), array(src));
    EXPECT_EQ(count(dst), 3);
    EXPECT_EQ(capacity(dst), 20);
    // One reference from creation and two from each list make 5 for a; b has one in each list and
    // so 3.
    EXPECT_EQ(material_refs(a), 5);
    EXPECT_EQ(material_refs(b), 3);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(entry(dst, i), entry(src, i));
    for (uint32_t i = 3; i < 20; ++i) EXPECT_EQ(load32(array(dst) + 4 * i), 0u) << i;
    call_guest(gva::EngMaterialListDeinit, {dst});
    call_guest(gva::EngMaterialListDeinit, {src});
    EXPECT_EQ(material_refs(a), 1);

    // A source without an array gives its count and capacity and no array.
    store32(src + kListCount, 0), store32(src + kListCapacity, 0);
    // A stale pointer in the target must be overwritten with 0, not kept or freed.
    store32(dst + kListArray, 0xCCCC);
    EXPECT_EQ(call_guest(gva::EngMaterialListCopy, {dst, src}), dst);
    EXPECT_EQ(array(dst), 0u);
}

TEST_F(MaterialListTest, GrowthFailuresReportAndLeaveTheListAsItWas) {
    const GuestVa l = new_list(), m = material();
    // The expected sizes are the new capacity times 4: append goes from 0 to 20 entries, 80 bytes,
    // or from 20 to 40, 160 bytes. In the cases past 4 GB the report holds what is left in 32
    // bits: 0x3FFFFFF0 + 20 is 0x40000004 entries, or 0x100000010 bytes, which leaves 0x10, and
    // 0x40000000 entries leave 0.
    struct Case {
        const char* what;
        int32_t count, capacity;  // the list before
        bool fails;  // the memory table refuses; otherwise the growth is refused before asking
        GuestVa routine;
        uint32_t argument, answer;
        uint32_t bytes;
    } cases[] = {
        {"append to an empty list", 0, 0, true, gva::EngMaterialListAppend, m, 0xFFFFFFFF, 80},
        {"append at capacity", 20, 20, true, gva::EngMaterialListAppend, m, 0xFFFFFFFF, 160},
        {"append whose array would pass 4 GB", 0x3FFFFFF0, 0x3FFFFFF0, false, gva::EngMaterialListAppend, m,
         0xFFFFFFFF, 0x10},
        {"reserve without an array", 0, 0, true, gva::EngMaterialListReserve, 50, 0, 200},
        {"reserve with an array", 20, 20, true, gva::EngMaterialListReserve, 50, 0, 200},
        {"reserve whose array would pass 4 GB", 20, 20, false, gva::EngMaterialListReserve, 0x40000000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuestVa block = 0;
        // A real block, since this array is handed to the reallocation. It is allocated before the
        // requests are counted and before failures are switched on, so it disturbs neither.
        if (c.capacity == 20) block = call_guest(gva::EngMaterialListAllocArray, {20});
        if (c.capacity > 20) block = 0x00F00000;  // never touched: the growth is refused first
        store32(l + kListArray, block);
        store32(l + kListCount, static_cast<uint32_t>(c.count));
        store32(l + kListCapacity, static_cast<uint32_t>(c.capacity));
        reports.clear();
        const size_t asked = allocations().size() + reallocs.size();
        if (c.fails) {
            // Both failures are armed because the list state decides which is met: without an
            // array the growth allocates, with one it reallocates.
            fail_allocation(1);
            fail_next_realloc = true;
        }
        EXPECT_EQ(call_guest(c.routine, {l, c.argument}), c.answer);
        EXPECT_EQ(reports, std::vector<Report>{kOutOfMemory(c.bytes)});
        // A request that fails is still logged, hence one more. An oversized growth must be
        // refused without asking.
        EXPECT_EQ(allocations().size() + reallocs.size(), asked + (c.fails ? 1 : 0));
        // The case met one of the two failures at most, so both are switched off before the next
        // case.
        fail_allocation(0);
        fail_next_realloc = false;
        EXPECT_EQ(array(l), block);
        EXPECT_EQ(count(l), c.count);
        EXPECT_EQ(capacity(l), c.capacity);
        // A failed append must not keep a reference on the material it could not store.
        EXPECT_EQ(material_refs(m), 1);
        // The block goes straight back to the memory table. Deinit would drop a reference for each
        // of the 20 entries, and these were never filled in.
        if (c.capacity == 20) call_guest(load32(engine_test::kGlobals + 0x134), {block});
    }

    // A copy that cannot have its array keeps the count without one.
    const GuestVa src = new_list(2), dst = list_at(3);
    call_guest(gva::EngMaterialListAppend, {src, m});
    reports.clear();
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMaterialListCopy, {dst, src}), 0u);
    EXPECT_EQ(reports, std::vector<Report>{kOutOfMemory(80)});
    EXPECT_EQ(array(dst), 0u);
    EXPECT_EQ(count(dst), 1);
    // One reference from creation and one from the source; the failed copy took none, although its
    // count says 1.
    EXPECT_EQ(material_refs(m), 2);
    // With no array there is nothing to drop, so this resets the words and leaves the source's
    // reference alone.
    call_guest(gva::EngMaterialListDeinit, {dst});
    call_guest(gva::EngMaterialListDeinit, {src});
}
