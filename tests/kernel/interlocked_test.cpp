/*
 * Drives the interlocked operations on guest memory: a test seeds words at fixed guest addresses,
 * calls an operation, then checks the returned value and what memory holds afterwards. The fixture
 * sets up the guest window and clears the page with those addresses before each test, so tests
 * share no memory contents. List tests treat a head or entry as two 32-bit links, forward at +0
 * and backward at +4, and must build the empty head first. One test runs host threads against a
 * single word to show that no update is lost.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/kernel/interlocked.h"
#include "tests/support/guest_window.h"

namespace {

// These addresses lie 0x100 apart inside the 0x1000 bytes that SetUp clears, so neither the
// records nor their neighbours overlap.
constexpr GuestVa kWord = 0x10000;
constexpr GuestVa kHead = 0x10100;
constexpr GuestVa kA = 0x10200, kB = 0x10300;

class Interlocked : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        test_guest_clear(0x10000, 0x1000);
        test_guest_clear(0x5000000, 16);  // the unmapped-operand checks see that nothing wrote there
    }
    // An empty list is a head whose two links point at itself. The zeroes left by SetUp are not
    // one, so list tests call this before inserting.
    void empty_list() {
        store32(kHead, kHead);
        store32(kHead + 4, kHead);
    }
};

}  // namespace

TEST_F(Interlocked, ThirtyTwoBitOperationsReturnTheirDocumentedValue) {
    store32(kWord, 0x7FFFFFFF);
    EXPECT_EQ(interlocked_increment(kWord), 0x80000000u);  // wraps
    EXPECT_EQ(interlocked_decrement(kWord), 0x7FFFFFFFu);
    EXPECT_EQ(interlocked_exchange(kWord, 5), 0x7FFFFFFFu);
    // Adding 0xFFFFFFFF is minus one modulo 2^32: the word goes from 5 to 4 and the old 5 is
    // returned.
    EXPECT_EQ(interlocked_exchange_add(kWord, 0xFFFFFFFF), 5u);
    EXPECT_EQ(load32(kWord), 4u);
}

TEST_F(Interlocked, CompareExchangeStoresOnlyOnAMatch) {
    store32(kWord, 10);
    // The new value comes before the comparand. Both calls return the old 10, so only the reload
    // tells a refused store from a made one.
    EXPECT_EQ(interlocked_compare_exchange(kWord, 20, 11), 10u);
    EXPECT_EQ(load32(kWord), 10u);
    EXPECT_EQ(interlocked_compare_exchange(kWord, 20, 10), 10u);
    EXPECT_EQ(load32(kWord), 20u);
}

TEST_F(Interlocked, ZeroAndUnmappedOperandsAreNotTouched) {
    // The last address fails by its length: four bytes from 0x83FFFFFE would end at 0x84000002,
    // past the window's end at 0x84000000.
    for (GuestVa bad : {0u, 0x800u, 0x5000000u, 0x83FFFFFEu}) {
        EXPECT_EQ(interlocked_increment(bad), 0u);
        EXPECT_EQ(interlocked_exchange(bad, 7), 0u);
        EXPECT_EQ(ex_interlocked_add_large_integer(bad, 1), 0u);
        EXPECT_EQ(exf_interlocked_remove_head_list(bad), 0u);
    }
    EXPECT_EQ(load32(0x5000000), 0u);
}

TEST_F(Interlocked, IncrementIsAtomicAcrossHostThreads) {
    store32(kWord + 1, 0);  // unaligned on purpose: the guest's words need not be
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 20000; ++i) interlocked_increment(kWord + 1);
        });
    // The sum is final only after the joins: 4 threads times 20000 gives 80000, and a lost update
    // would leave less.
    for (auto& t : threads) t.join();
    EXPECT_EQ(load32(kWord + 1), 80000u);
}

TEST_F(Interlocked, LargeIntegerAddReturnsThePreviousValue) {
    store64(kWord, 0xFFFFFFFFull);
    // The carry must cross into the high word, which two independent 32-bit additions would drop.
    EXPECT_EQ(ex_interlocked_add_large_integer(kWord, 1), 0xFFFFFFFFull);
    EXPECT_EQ(load64(kWord), 0x100000000ull);
    ex_interlocked_add_large_statistic(kWord, 0xFFFFFFFF);  // sign-extended: minus one
    EXPECT_EQ(load64(kWord), 0xFFFFFFFFull);
    // A misaligned addend is still updated correctly.
    store64(kWord + 3, 0x00000001FFFFFFFFull);
    EXPECT_EQ(ex_interlocked_add_large_integer(kWord + 3, 2), 0x00000001FFFFFFFFull);
    EXPECT_EQ(load64(kWord + 3), 0x0000000200000001ull);
}

TEST_F(Interlocked, CompareExchange64ZeroExtendsTheComparand) {
    store64(kWord, 0x1234);
    EXPECT_EQ(ex_interlocked_compare_exchange64(kWord, 0xAABBCCDD00112233ull, 0x1234), 0x1234u);
    EXPECT_EQ(load64(kWord), 0xAABBCCDD00112233ull);
    // The high half is not zero, so comparand 0x00112233 cannot match.
    EXPECT_EQ(ex_interlocked_compare_exchange64(kWord, 5, 0x00112233), 0xAABBCCDD00112233ull);
    EXPECT_EQ(load64(kWord), 0xAABBCCDD00112233ull);
}

TEST_F(Interlocked, HeadInsertIntoAnEmptyListLinksBothWays) {
    empty_list();
    EXPECT_EQ(exf_interlocked_insert_head_list(kA, kHead), kHead);
    EXPECT_EQ(load32(kHead), kA);
    EXPECT_EQ(load32(kHead + 4), kA);
    EXPECT_EQ(load32(kA), kHead);
    EXPECT_EQ(load32(kA + 4), kHead);
    // The result is the former first entry, or the head itself when the list was empty, as above.
    EXPECT_EQ(exf_interlocked_insert_head_list(kB, kHead), kA);
    EXPECT_EQ(load32(kHead), kB);
    EXPECT_EQ(load32(kA + 4), kB);
}

TEST_F(Interlocked, TailInsertAndHeadRemovalKeepFifoOrder) {
    empty_list();
    EXPECT_EQ(exf_interlocked_insert_tail_list(kA, kHead), kHead);
    EXPECT_EQ(exf_interlocked_insert_tail_list(kB, kHead), kA);
    EXPECT_EQ(load32(kA), kB);
    EXPECT_EQ(load32(kHead + 4), kB);
    EXPECT_EQ(exf_interlocked_remove_head_list(kHead), kA);
    EXPECT_EQ(load32(kHead), kB);
    // Removing the first entry must also point its successor's backward link at the head.
    EXPECT_EQ(load32(kB + 4), kHead);
    EXPECT_EQ(exf_interlocked_remove_head_list(kHead), kB);
    EXPECT_EQ(load32(kHead), kHead);
    EXPECT_EQ(exf_interlocked_remove_head_list(kHead), 0u);  // empty: nothing changes
    EXPECT_EQ(load32(kHead), kHead);
    EXPECT_EQ(load32(kHead + 4), kHead);
}

TEST_F(Interlocked, ReadWriteLockInitialisationZeroesTheRecord) {
    // Fills seven words with ones; the last, at +24, is a guard that must survive the
    // initialisation.
    for (GuestVa a = kWord; a < kWord + 28; a += 4) store32(a, 0xFFFFFFFF);
    ex_initialize_read_write_lock(kWord);
    EXPECT_EQ(load64(kWord), 0u);
    EXPECT_EQ(load64(kWord + 16), 0u);
    EXPECT_EQ(load32(kWord + 24), 0xFFFFFFFFu);
    ex_initialize_read_write_lock(0);  // nothing
}
