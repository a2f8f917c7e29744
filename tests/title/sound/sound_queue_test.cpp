/*
 * Checks the timed request ring by itself, without a bank: order, overflow, wrap, expiry and a
 * failed allocation. The tests drive one queue object in scratch memory through init, push and
 * pop, and read its fields directly. A pop answers 0 for an empty queue, so the requests used here
 * are non-zero.
 */
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_instance.h"

using namespace snd;

namespace {
constexpr GuestVa kQueue = kScratch + 0x100;

// This-calls on the queue at kQueue; the routines pop their own arguments (checked).
class SoundQueueTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // The time that means "never" is read from guest memory, so it has to be set before a
        // timed push or pop.
        storef32(kNeverExpires, 0.0f);
        test_guest_clear(kQueue, 16);
    }
    uint32_t this_call(GuestVa fn, std::initializer_list<uint32_t> args = {}) {
        return call_guest_thiscall(fn, kQueue, args);
    }
    // The guest call takes 32-bit words, so a float goes over as its bit pattern, not converted to
    // an integer.
    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    // A failed assertion leaves only this helper; the calling test runs on.
    void init() { ASSERT_EQ(this_call(gva::SndQueueInit, {32}), kQueue); }
    void push(uint32_t value, float expiry) { this_call(gva::SndQueuePushTimed, {value, bits(expiry)}); }
    uint32_t pop_until(float now) { return this_call(gva::SndQueuePopUntil, {bits(now)}); }
    std::vector<uint32_t> drain() {
        std::vector<uint32_t> out;
        while (uint32_t v = this_call(gva::SndQueuePop)) out.push_back(v);
        return out;
    }
};

TEST_F(SoundQueueTest, RequestsComeOutInPushOrderAndAFullRingDropsTheNewest) {
    init();
    // The ring has 32 entries but holds at most 31 requests.
    EXPECT_EQ(load32(kQueue + kQueueCapacity), 32u);
    EXPECT_EQ(this_call(gva::SndQueuePop), 0u);
    EXPECT_EQ(pop_until(5.0f), 0u);
    std::vector<uint32_t> want;
    for (uint32_t v = 1; v <= 40; ++v) {
        this_call(gva::SndQueuePush, {v});
        if (v <= 31) want.push_back(v);
    }
    EXPECT_EQ(drain(), want) << "31 requests kept, the rest dropped";
    // Around the end of the ring.
    for (uint32_t v = 100; v < 110; ++v) this_call(gva::SndQueuePush, {v});
    // The first 31 requests used up all but the last entry, so these ten run over the end and go
    // on at the beginning.
    EXPECT_EQ(drain(), (std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
    this_call(gva::SndQueuePush, {7});
    this_call(gva::SndQueueClear);
    EXPECT_EQ(drain(), std::vector<uint32_t>{});
    this_call(gva::SndQueueDestroy);
    EXPECT_EQ(load32(kQueue + kQueueEntries), 0u);
    // Destroy gave the entry block back to the heap.
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundQueueTest, PopUntilDropsOnlyExpiredLeadingRequests) {
    init();
    push(1, 1.0f);
    push(2, 2.0f);
    push(3, 0.0f);  // never expires
    push(4, 1.0f);
    // Request 1 expires at 1.0.
    EXPECT_EQ(pop_until(0.0f), 1u) << "the never-expires time drops nothing";
    EXPECT_EQ(pop_until(2.0f), 3u) << "2 expired at 2.0; 3 never expires";
    // 4 had already expired at 1.0 but sat behind 3; expiry is looked at only when a request
    // reaches the front.
    EXPECT_EQ(pop_until(3.0f), 0u) << "4 expired, nothing left";
    push(5, 4.0f);
    EXPECT_EQ(pop_until(3.5f), 5u);
    push(6, std::numeric_limits<float>::quiet_NaN());
    push(7, 9.0f);
    EXPECT_EQ(pop_until(1.0f), 7u) << "an expiry that does not compare is dropped";
}

TEST_F(SoundQueueTest, AQueueWithoutEntriesTakesAndGivesNothing) {
    ScopedFake refuse(gva::CrtOperatorNew, [] {
        answer_eax(0);
        ret();
    });
    init();
    EXPECT_EQ(load32(kQueue + kQueueEntries), 0u);
    this_call(gva::SndQueuePush, {1});
    push(2, 1.0f);
    // Neither kind of push may move the write position when there is no block to write to.
    EXPECT_EQ(load32(kQueue + kQueueWrite), 0u);
    EXPECT_EQ(this_call(gva::SndQueuePop), 0u);
}
}  // namespace
