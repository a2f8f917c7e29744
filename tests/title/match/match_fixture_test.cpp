// The match fixture's own mechanics, which every match test builds on: the recording fakes' words,
// answers and pops, the scripted RandomBelow and the jump-table writer as jump_table_entry reads
// it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

class MatchFixtureTest : public MatchTest {};

TEST_F(MatchFixtureTest, FakesLogStackWordsAndAnswer) {
    const GuestVa a = 0x0DDE1E, b = 0x0DA97C;  // any two title addresses
    calls.fake(a, 3, [](const GuestCall& c) { return c.word(0) + c.word(2); });
    calls.fake_f(b, 1, 2.5, 4);
    EXPECT_EQ(call_guest(a, {10, 20, 30}), 40u);
    EXPECT_EQ(last_arg(1), 20u);
    const uint32_t top = cpu.x87_top;
    push32(7);
    push32(kTestReturn);
    dispatch_lookup(b)();
    EXPECT_EQ(cpu.esp, kStackTop);  // the fake removed its argument
    EXPECT_EQ(cpu.x87_top, (top - 1) & 7);
    EXPECT_EQ(st(0), 2.5);
    ASSERT_EQ(calls.calls().size(), 2u);
    EXPECT_EQ(calls.calls()[0].words, (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(calls.calls()[0].return_va, kTestReturn);
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{a, b}));
}

TEST_F(MatchFixtureTest, ScriptedRandomAndJumpTables) {
    ScriptedRandom random;
    random.install(calls);
    random.queue({3, 0});
    EXPECT_EQ(call_guest(gva::RandomBelow, {10}), 3u);
    EXPECT_EQ(call_guest(gva::RandomBelow, {7}), 0u);
    random.fallback = [](uint32_t n) { return n - 1; };
    EXPECT_EQ(call_guest(gva::RandomBelow, {1000}), 999u);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{10, 7, 1000}));

    const GuestVa labels = 0x0911FE, bytes = 0x09122A;
    write_jump_labels(labels, {0x08F700, 0x08F740, 0x08F790});
    write_jump_bytes(bytes, {2, 0, 1, 2});
    const GuestVa expected[] = {0x08F790, 0x08F700, 0x08F740, 0x08F790};
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(jump_table_entry(labels, load8(bytes + s)), expected[s]) << s;
}
}  // namespace
