/*
 * Runs the guest's routines that add, run and remove named callbacks on one bank, and checks both
 * their answers and the linked list they leave in guest memory. SetUp plants a fake at each of two
 * title addresses; a fake logs its own address and its argument in calls, so a test can tell which
 * callback ran.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"

using namespace snd;

namespace {
constexpr GuestVa kText = kScratch + 0x200, kArg = kScratch + 0x300;
constexpr GuestVa kOlder = 0x1C0000, kNewer = 0x1C0100;  // two title functions

class SoundCallbacksTest : public SoundPlayTest {
protected:
    void SetUp() override {
        SoundPlayTest::SetUp();
        put_text(kArg, "arg");
        for (GuestVa fn : {kOlder, kNewer}) {
            fakes.push_back(std::make_unique<ScopedFake>(fn, [this, fn] {
                // On entry the stack pointer is at the return address, so the first argument lies
                // 4 bytes above it.
                calls.push_back({fn, load32(cpu.esp + 4)});
                ret();
            }));
        }
    }
    GuestVa name(const std::string& s) {
        // The buffer is shared, so a later call overwrites an earlier name; entries stay apart
        // because add keeps a copy.
        put_text(kText, s);
        return kText;
    }
    uint32_t add(const std::string& s, GuestVa fn) { return call_guest(gva::SndBankAddCallback, {kBank, name(s), fn}); }
    uint32_t run(const std::string& s) { return call_guest(gva::SndBankRunCallback, {kBank, name(s), kArg}); }
    uint32_t remove(const std::string& s) { return call_guest(gva::SndBankRemoveCallback, {kBank, name(s)}); }
    std::vector<std::pair<GuestVa, GuestVa>> calls;  // function, argument
};

TEST_F(SoundCallbacksTest, TheNewestOfANameIsCalledUntilRemoved) {
    EXPECT_EQ(add("Goal", kOlder), 0u);
    EXPECT_EQ(add("GOAL", kNewer), 0u);
    EXPECT_EQ(run("goal"), 0u);
    EXPECT_EQ(calls, (std::vector<std::pair<GuestVa, GuestVa>>{{kNewer, kArg}}));
    EXPECT_EQ(remove("gOAL"), 0u);
    EXPECT_EQ(run("Goal"), 0u);
    EXPECT_EQ(calls.back().first, kOlder);
    EXPECT_EQ(remove("goal"), 0u);
    EXPECT_EQ(load32(kBank + kBankCallbacks), 0u);
    EXPECT_EQ(remove("goal"), 2u);
}

TEST_F(SoundCallbacksTest, RemovingTheHeadMakesItsSuccessorTheHead) {
    add("a", kOlder);
    add("b", kNewer);
    // Adding puts the new entry at the head: b is the head here and a its successor.
    const GuestVa a = load32(load32(kBank + kBankCallbacks) + kCallbackNext);
    EXPECT_EQ(remove("b"), 0u);
    EXPECT_EQ(load32(kBank + kBankCallbacks), a);
    // A head's back link holds the address of the bank's own node, not 0.
    EXPECT_EQ(load32(a + kCallbackPrev), kBank + kBankCallbackNode);
}

TEST_F(SoundCallbacksTest, MissingNamesAndFunctions) {
    EXPECT_EQ(add("silent", 0), 0u);
    EXPECT_EQ(run("SILENT"), 0u) << "found, nothing called";
    EXPECT_TRUE(calls.empty());
    messages.clear();
    EXPECT_EQ(run("unknown"), 2u);
    EXPECT_EQ(messages, std::vector<GuestVa>{0x24414C});
    for (GuestVa fn : {gva::SndBankAddCallback, gva::SndBankRemoveCallback, gva::SndBankRunCallback})
        EXPECT_EQ(call_guest(fn, {kBank, 0, 0}), 1u);
}

TEST_F(SoundCallbacksTest, AFailedAllocationAddsNothing) {
    const size_t blocks = heap->live.size();
    for (unsigned n : {1u, 2u}) {  // the node, then the name's copy
        // The count is absolute, hence the offset from the allocations so far. With n = 2 the node
        // already exists and must be freed again.
        fail_at = allocations + n;
        EXPECT_EQ(add("late", kOlder), 2u) << n;
        EXPECT_EQ(heap->live.size(), blocks) << n;
        EXPECT_EQ(load32(kBank + kBankCallbacks), 0u) << n;
    }
}
}  // namespace
