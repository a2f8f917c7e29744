// The animation table's names: registration without regard to case, the pool's cursor and its
// moves, the overflow record, and the pool made or grown by a registration that finds no room.
#include <string>

#include "tests/title/animation/anim_fixture.h"

using namespace anim;

namespace {
// Checks the name table through the guest's own memory: the header holds the record count and the
// pool's base, cursor and size, and each record holds a pointer to its name inside the pool.
// Registration returns a record index, or 0xFFFFFFFF when it fails. Since records point straight
// into the pool, growing it has to move the names, the cursor and those pointers together. Each
// test calls AnimBankInit first and counts on an empty table from there.
uint32_t count() { return load32(kHeader + kHeaderCount); }
GuestVa name_of(uint32_t id) { return load32(kRecords + kRecordBytes * id + kRecordName); }
uint32_t pool(uint32_t field) { return load32(kHeader + field); }
}  // namespace

TEST_F(AnimTest, ANameInOtherLettersIsTheFirstRegistration) {
    call(gva::AnimBankInit);
    EXPECT_EQ(add_name("run"), 0u);
    EXPECT_EQ(add_name("walk"), 1u);
    EXPECT_EQ(add_name("Run"), 0u);
    EXPECT_EQ(text_at(name_of(0)), "run");
    EXPECT_EQ(count(), 2u);
    // Registering a name loads no animation, so the record's slot and index both stay at -1.
    EXPECT_EQ(record_slot(0), -1);
    EXPECT_EQ(record_index(0), -1);
    EXPECT_EQ(call(gva::AnimFindName, {text("WALK")}), 1u);
    EXPECT_EQ(call(gva::AnimFindName, {text("jump")}), 0xFFFFFFFFu);
}

TEST_F(AnimTest, NamesOfOneReservationLieBackToBack) {
    call(gva::AnimBankInit);
    // Each four-letter name takes 5 bytes with its terminator, so this one reservation holds both
    // exactly.
    call(gva::AnimNamePoolReserve, {5 + 5});
    const GuestVa base = pool(kHeaderPoolBase);
    EXPECT_EQ(call(gva::AnimRegisterName, {text("walk")}), 0u);
    EXPECT_EQ(call(gva::AnimRegisterName, {text("jump")}), 1u);
    EXPECT_EQ(name_of(0), base);
    EXPECT_EQ(name_of(1), base + 5);
    EXPECT_EQ(pool(kHeaderPoolCursor), base + 10);
    EXPECT_EQ(pool(kHeaderPoolSize), 10u);
}

TEST_F(AnimTest, AMovedPoolTakesItsNamesAndCursorAlong) {
    call(gva::AnimBankInit);
    add_name("walk");
    add_name("sprint");
    const GuestVa base = pool(kHeaderPoolBase);
    // The names take 5 + 7 = 12 bytes. The cursor must keep this distance from the new base.
    const uint32_t used = pool(kHeaderPoolCursor) - base;
    call(gva::AnimNamePoolReserve, {100});
    const GuestVa moved = pool(kHeaderPoolBase);
    ASSERT_NE(moved, base) << "the test heap moves every block it grows";
    EXPECT_EQ(text_at(name_of(0)), "walk");
    EXPECT_EQ(text_at(name_of(1)), "sprint");
    EXPECT_EQ(name_of(1) - moved, 5u);
    EXPECT_EQ(pool(kHeaderPoolCursor) - moved, used);
    EXPECT_EQ(pool(kHeaderPoolSize), 5u + 7u + 100u);
    // One live block means that the old pool was freed after the move.
    EXPECT_EQ(live_blocks(), 1u);
}

TEST_F(AnimTest, TheFullTableWritesEveryNewNameIntoTheOverflowRecord) {
    call(gva::AnimBankInit);
    // At most 5 bytes go to each of the 738 names, so 5920 bytes keep pool growth out of this
    // test.
    call(gva::AnimNamePoolReserve, {740 * 8});
    for (uint32_t i = 0; i < 738; ++i) ASSERT_EQ(call(gva::AnimRegisterName, {text("n" + std::to_string(i))}), i);
    // This takes the last ordinary record, 738, and brings the count to 739. Later new names all
    // go to record 739, which the count never includes, and each replaces the one before.
    EXPECT_EQ(call(gva::AnimRegisterName, {text("last")}), 738u);
    EXPECT_EQ(count(), 739u);
    for (const char* late : {"late1", "late2"}) {
        EXPECT_EQ(call(gva::AnimRegisterName, {text(late)}), 739u);
        EXPECT_EQ(count(), 739u);
        EXPECT_EQ(text_at(name_of(739)), late);
    }
    EXPECT_EQ(call(gva::AnimFindName, {text("late2")}), 0xFFFFFFFFu) << "the overflow record is never found";
    // Because the overflow record is not found, registering the same name again is treated as new
    // and lands on 739 once more.
    EXPECT_EQ(call(gva::AnimRegisterName, {text("late2")}), 739u);
    EXPECT_EQ(call(gva::AnimFindName, {text("last")}), 738u);
}

// A name the pool has no room for makes its own room: the whole name without a pool, the bytes
// it lacks with one. When the heap refuses, nothing is registered and the pool stays.
TEST_F(AnimTest, ARegistrationWithoutRoomReservesWhatItLacks) {
    call(gva::AnimBankInit);
    EXPECT_EQ(call(gva::AnimRegisterName, {text("walk")}), 0u);
    EXPECT_EQ(pool(kHeaderPoolSize), 5u);
    // The pool grows from 5 to 8 bytes with 3 free. "jump" needs 5, so its registration must add
    // the missing 2.
    call(gva::AnimNamePoolReserve, {3});
    EXPECT_EQ(call(gva::AnimRegisterName, {text("jump")}), 1u);
    EXPECT_EQ(pool(kHeaderPoolSize), 10u) << "3 were free, 2 more reserved";
    EXPECT_EQ(pool(kHeaderPoolCursor) - pool(kHeaderPoolBase), 10u);
    EXPECT_EQ(text_at(name_of(0)), "walk");
    EXPECT_EQ(text_at(name_of(1)), "jump");

    const GuestVa base = pool(kHeaderPoolBase);
    // The pool is full at this point, so "sprint" cannot be stored without the heap.
    heap->refuse = true;
    EXPECT_EQ(call(gva::AnimRegisterName, {text("sprint")}), 0xFFFFFFFFu);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(pool(kHeaderPoolBase), base);
    EXPECT_EQ(pool(kHeaderPoolSize), 10u);
    EXPECT_EQ(text_at(name_of(1)), "jump");
    // The heap still refuses here, so this passes only if the search for an existing name comes
    // before any reservation.
    EXPECT_EQ(call(gva::AnimRegisterName, {text("Walk")}), 0u) << "a known name needs no room";
}
