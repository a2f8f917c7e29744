// The second decision code's root and its group selectors: the arrival within 7.2000003 with the
// countdown taken at once, the heading following the walking player, the countdown's edges, the
// role arbiter, situation 5, the role-two hand-over, every target of the group table (the fixture's
// and a permuted one) and values outside it; the selectors as one table over the seven: no focus
// player, a focus player of the other side, classes outside 0..3, each class to its routine with
// (entry, side, focus entry), the entry's own player as the focus player, a permuted case table and
// a label that is no case.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

// Held as bits so that the stored heading can be compared exactly through load32.
constexpr uint32_t kNoHeading = 0xC479C000;  // -999.0
// One float step above 7.2f, whose bits are 0x40E66666. A player at 7.2f is therefore just inside
// the radius, and one at these bits is exactly on it.
constexpr uint32_t kRadiusBits = 0x40E66667;  // 7.2000003
// A code address no case names, where a fake stands in for the routine an indirect jump reaches.
constexpr GuestVa kStray = 0x108800;

// Runs the real root on player 2's entry with its callees faked, so that the order of the log
// shows how far a call got: heading update, role arbiter, support test, then a selector. SetUp
// leaves the entry standing with no countdown, so decide() goes straight to the arbiter unless a
// test changes that.
class GroupRootTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::DecideSideEntryRole, 2, [this](const GuestCall&) { return role_answer; });
        calls.fake(gva::UpdateEntryHeading, 1);
        calls.fake(gva::SideEntryStep, 1);
        calls.fake(gva::DecideOwnerLinkFlagC, 2);
        calls.fake(gva::TestSupportRole, 3, [this](const GuestCall&) { return support_answer; });
        // The selectors are only recorded here and write nothing; GroupSelectorTest runs them for
        // real.
        for (const SelectorRow& s : kSelectorRows) calls.fake(s.selector, 2);
        store32(entry() + 172, 1);  // standing: the arrival step asks nothing
        store32(entry() + 100, 0);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    static GuestVa side() { return side_record(0); }
    void decide() { call_guest_v(gva::DecisionRoot, {entry(), side()}); }

    // Any nonzero role_answer ends the call after the arbiter. A nonzero support_answer gives the
    // entry role two, and 0 lets the root go on to the group table.
    uint32_t role_answer = 0, support_answer = 0;
};

TEST_F(GroupRootTest, ArrivalWithinTheRadiusTakesTheFreshCountdownAtOnce) {
    // Player 2 at x, the target at the origin; strictly within 7.2000003.
    struct Case {
        uint32_t hz;
        float x;
        bool arrives;
        uint32_t countdown;
    };
    // 7.2f arrives and the radius itself does not, so the comparison is strict. On arrival the
    // countdown is 30 at 60 Hz or 25 at 50 Hz with one taken at once, hence 29 and 24. Without
    // arrival the old 5 just becomes 4. The negative x shows that distance is measured, not the
    // signed offset.
    for (const Case& c : {Case{60, 7.2f, true, 29}, Case{50, 7.2f, true, 24}, Case{60, f32_from_bits(kRadiusBits), false, 4},
                          Case{60, -7.1f, true, 29}}) {
        calls.clear();
        set_refresh_rate(c.hz);
        set_position(player(2), c.x, 50.0f, 0.0f);  // the height is not measured
        put_vec(entry() + 124, 0.0f, 0.0f, 0.0f);
        store32(entry() + 172, 0);
        store32(entry() + 100, 5);
        store32(entry() + 196, 0xFFFF);
        guest_store<float>(entry() + 192, 1.25f);
        decide();
        EXPECT_EQ(load32(entry() + 172), c.arrives ? 1u : 0u) << c.x;
        EXPECT_EQ(load32(entry() + 100), c.countdown) << c.x;
        EXPECT_EQ(load32(entry() + 196), c.arrives ? 0u : 0xFFFFu);
        EXPECT_EQ(load32(entry() + 192), c.arrives ? kNoHeading : fw(1.25f));
        // Arrival and following exclude each other: the call that arrives stores kNoHeading and
        // does not update the heading.
        EXPECT_EQ(calls.count(gva::UpdateEntryHeading), c.arrives ? 0u : 1u);
        EXPECT_EQ(calls.count(gva::DecideSideEntryRole), 0u);  // the countdown was running
    }
}

TEST_F(GroupRootTest, CountdownEdges) {
    struct Case {
        int32_t before;
        int32_t after;
        bool decides;
    };
    // Reaching 0 does not decide in the same call; only a countdown already at 0 or below does.
    // The countdown is signed, so -3 decides and stays -3 instead of counting down from a huge
    // unsigned value.
    for (const Case& c : {Case{1, 0, false}, Case{30, 29, false}, Case{0, 0, true}, Case{-3, -3, true}}) {
        calls.clear();
        // Ends the call right after the arbiter, so no later step can overwrite the countdown
        // being checked.
        role_answer = 1;
        store32(entry() + 100, static_cast<uint32_t>(c.before));
        decide();
        EXPECT_EQ(static_cast<int32_t>(load32(entry() + 100)), c.after) << c.before;
        EXPECT_EQ(calls.count(gva::DecideSideEntryRole), c.decides ? 1u : 0u) << c.before;
        EXPECT_EQ(calls.count(gva::UpdateEntryHeading), 0u);  // an entry that stands is not followed
    }
}

TEST_F(GroupRootTest, RoleChangeSituationFiveAndRoleTwoEachEndTheCall) {
    role_answer = 1;
    decide();
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::DecideSideEntryRole}));
    EXPECT_EQ(calls.of(gva::DecideSideEntryRole)[0].words, (std::vector<uint32_t>{entry(), side()}));

    role_answer = 0;
    calls.clear();
    store32(kMatchSituation, 5);
    decide();
    // Situation 5 leaves before the support test and the group table, and still runs the entry's
    // step last.
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::DecideSideEntryRole, gva::DecideOwnerLinkFlagC, gva::SideEntryStep}));
    EXPECT_EQ(calls.of(gva::DecideOwnerLinkFlagC)[0].words, (std::vector<uint32_t>{entry(), side()}));
    EXPECT_EQ(calls.of(gva::SideEntryStep)[0].words, (std::vector<uint32_t>{entry()}));

    calls.clear();
    store32(kMatchSituation, 3);
    support_answer = 7;  // any value but 0
    // A value inside the group table, so if role two did not end the call, a selector would show
    // up in the order.
    store32(entry() + 4, 1);
    store32(entry() + 72, 4);
    store32(entry() + 76, 9);
    // A countdown of -1 still lets the root decide, and being nonzero it makes the write of 0
    // visible.
    store32(entry() + 100, 0xFFFFFFFF);
    store32(entry() + 196, 0xFF);
    decide();
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::DecideSideEntryRole, gva::TestSupportRole}));
    const GuestCall t = calls.of(gva::TestSupportRole).at(0);
    EXPECT_EQ(t.word(0), entry());
    EXPECT_EQ(t.word(1), side());
    // The buffer's exact address depends on the root's stack frame, so only a range just below the
    // stack top is checked.
    EXPECT_LT(t.word(2), kStackTop);  // the root's own point buffer
    EXPECT_GT(t.word(2), kStackTop - 0x100);
    EXPECT_EQ(words(entry() + 72, 2), (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(load32(entry() + 100), 0u);
    EXPECT_EQ(load32(entry() + 196), 0u);
}

// The routine each value of a group table reaches, 0 for the reset.
std::vector<GuestVa> targets_of(const std::vector<GuestVa>& table) {
    // Parallel to kRootGroupLabels, and not in numeric order: labels 5, 6 and 7 lead to selectors
    // 7, 5 and 6.
    const GuestVa routine[8] = {0, gva::GroupSelector1, gva::GroupSelector2, gva::GroupSelector3,
                                gva::GroupSelector4, gva::GroupSelector7, gva::GroupSelector5, gva::GroupSelector6};
    std::vector<GuestVa> out;
    // A label that matches none of the eight adds nothing and would shift the later results, so
    // only tables built from kRootGroupLabels may be passed in.
    for (GuestVa label : table)
        for (uint32_t i = 0; i < 8; ++i)
            if (kRootGroupLabels[i] == label) out.push_back(routine[i]);
    return out;
}

TEST_F(GroupRootTest, EveryTargetOfTheGroupTable) {
    std::vector<GuestVa> fixture(std::begin(kRootGroupLabels), std::end(kRootGroupLabels));
    // The table covers the values 0 to 9 but there are only eight labels, so 8 repeats the reset
    // and 9 repeats selector 1.
    fixture.push_back(kRootGroupLabels[0]);
    fixture.push_back(kRootGroupLabels[1]);
    // Reversed, value 0 leads to selector 1, value 1 to the reset and value 2 to label 7. A root
    // with a fixed mapping would pass the first table and fail this one.
    std::vector<GuestVa> permuted(fixture.rbegin(), fixture.rend());
    for (const auto& table : {fixture, permuted}) {
        write_jump_labels(kRootGroupTable, table);
        const std::vector<GuestVa> expect = targets_of(table);
        for (uint32_t hz : {60u, 50u}) {
            set_refresh_rate(hz);
            for (uint32_t v = 0; v < 10; ++v) {
                calls.clear();
                store32(entry() + 4, v);
                store32(entry() + 76, 6);
                store32(entry() + 100, 0);
                store32(entry() + 172, 0);
                // Far outside the radius of the target at (1, 2, 3), so the entry does not arrive
                // and the heading update must come first in the log.
                set_position(player(2), 500.0f, 0.0f, 0.0f);
                put_vec(entry() + 124, 1.0f, 2.0f, 3.0f);
                guest_store<float>(entry() + 192, 0.5f);
                store32(entry() + 196, 0x30);
                decide();
                std::vector<GuestVa> order = calls.order();
                // Heading update, role arbiter and support test come before the table in each
                // case; a selector, if there is one, is the fourth call.
                ASSERT_GE(order.size(), 3u);
                EXPECT_EQ(order[0], gva::UpdateEntryHeading);
                if (expect[v] == 0) {
                    EXPECT_EQ(order.size(), 3u) << v;
                    EXPECT_EQ(load32(entry() + 76), 0u);
                    EXPECT_EQ(load32(entry() + 192), kNoHeading);
                    // The full 30 or 25, with nothing taken yet: the countdown step has already
                    // passed in this call, unlike on arrival, where the fresh value drops to 29 or
                    // 24 at once.
                    EXPECT_EQ(load32(entry() + 100), hz == 60 ? 30u : 25u);
                    EXPECT_EQ(load32(entry() + 196), 0u);
                    // The target and the reached flag stay, so the next call follows the player again.
                    EXPECT_EQ(words(entry() + 124, 3), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f)}));
                    EXPECT_EQ(load32(entry() + 172), 0u);
                } else {
                    ASSERT_EQ(order.size(), 4u) << v;
                    EXPECT_EQ(order[3], expect[v]) << v;
                    EXPECT_EQ(calls.of(expect[v])[0].words, (std::vector<uint32_t>{entry(), side()}));
                    // The faked selector writes nothing, so this shows that the root itself leaves
                    // kind and countdown alone when it hands over.
                    EXPECT_EQ(load32(entry() + 76), 6u);
                    EXPECT_EQ(load32(entry() + 100), 0u);
                }
            }
        }
    }
}

TEST_F(GroupRootTest, ValuesOutsideTheTableAndStrayLabels) {
    // The first value past the table, and -1, which must not pass a signed comparison and index
    // before the table.
    for (uint32_t v : {10u, 0xFFFFFFFFu}) {
        calls.clear();
        store32(entry() + 4, v);
        // Each word holds 0x5EED0000 plus its offset from +76, so an unwanted write shows at its
        // place; +192 is expected to hold the base plus 116. The countdown and the reached flag
        // are stored afterwards because the root needs real values there.
        fill_pattern(entry() + 76, 128);
        store32(entry() + 100, 0);
        store32(entry() + 172, 1);
        decide();
        EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::DecideSideEntryRole, gva::TestSupportRole})) << v;
        EXPECT_EQ(load32(entry() + 76), 0x5EED0000u);
        EXPECT_EQ(load32(entry() + 192), 0x5EED0000u + 116);
    }
    // A table entry that names no case is entered as an indirect jump; the root ends there.
    calls.fake(kStray, 2);
    // The other nine values lead to selector 1, so a wrong index would show as a call to it
    // instead of to kStray.
    std::vector<GuestVa> table(10, kRootGroupLabels[1]);
    table[3] = kStray;
    write_jump_labels(kRootGroupTable, table);
    calls.clear();
    store32(entry() + 4, 3);
    store32(entry() + 100, 0);
    decide();
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::DecideSideEntryRole, gva::TestSupportRole, kStray}));
    // The indirect jump must hand over the same two arguments as a normal selector call.
    EXPECT_EQ(calls.of(kStray)[0].words, (std::vector<uint32_t>{entry(), side()}));
}

// Runs the real selectors for player 3's entry with the focus look-up and the class handlers
// faked. A test sets focus and the class at +68 of the focus player's entry, calls a selector, and
// reads the chosen handler from the log.
class GroupSelectorTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::GetFocusPlayerIndex, 1, [this](const GuestCall&) { return focus; });
        // Installs one fake for each distinct handler, even when several rows name it. The list
        // built here is also the filter for handler_calls(), so a routine faked later, such as
        // kStray, does not appear there.
        for (const SelectorRow& s : kSelectorRows)
            for (GuestVa h : s.handlers)
                if (calls.count(h) == 0 && !faked(h)) {
                    calls.fake(h, 3);
                    handlers.push_back(h);
                }
    }
    bool faked(GuestVa h) const {
        for (GuestVa x : handlers)
            if (x == h) return true;
        return false;
    }
    static GuestVa entry() { return side_entry(0, 3); }
    static GuestVa side() { return side_record(0); }
    // The handlers called, in order.
    std::vector<GuestVa> handler_calls() const {
        std::vector<GuestVa> out;
        for (const GuestCall& c : calls.calls())
            if (faked(c.va)) out.push_back(c.va);
        return out;
    }
    uint32_t focus = kNoPlayer;
    std::vector<GuestVa> handlers;
};

TEST_F(GroupSelectorTest, NoFocusPlayerClearsAndWaits) {
    for (const SelectorRow& s : kSelectorRows) {
        for (uint32_t hz : {60u, 50u}) {
            calls.clear();
            set_refresh_rate(hz);
            focus = kNoPlayer;
            fill_pattern(entry() + 76, 128);
            call_guest_v(s.selector, {entry(), side()});
            EXPECT_EQ(load32(entry() + 192), kNoHeading);
            EXPECT_EQ(load32(entry() + 196), 0u);
            // 20 frames at 60 Hz; at 50 Hz the same time is 16.67 frames, and the expected count
            // is the whole part, 16.
            EXPECT_EQ(load32(entry() + 100), hz == 60 ? 20u : 16u);
            // The pattern starts at +76, so +124 holds the base plus 48 and +172 the base plus 96.
            EXPECT_EQ(load32(entry() + 124), 0x5EED0000u + 48);  // the target and the reached flag stay
            EXPECT_EQ(load32(entry() + 172), 0x5EED0000u + 96);
            EXPECT_TRUE(handler_calls().empty());
            EXPECT_EQ(calls.of(gva::GetFocusPlayerIndex)[0].words, (std::vector<uint32_t>{side()}));
        }
    }
}

TEST_F(GroupSelectorTest, NoEntryOrClassOutsideTheTableChangesNothing) {
    struct Case {
        uint32_t focus;
        uint32_t group_class;
    };
    // Player 14 plays for the other side; 5 is on the entry's side with classes 4 and -1.
    for (const Case& c : {Case{14, 0}, Case{5, 4}, Case{5, 0xFFFFFFFF}}) {
        for (const SelectorRow& s : kSelectorRows) {
            calls.clear();
            focus = c.focus;
            store32(side_entry(0, 5) + 68, c.group_class);
            // Player 14 is number 3 of side 1, so this is his entry.
            store32(side_entry(1, 3) + 68, c.group_class);
            fill_pattern(entry() + 76, 128);
            call_guest_v(s.selector, {entry(), side()});
            EXPECT_TRUE(handler_calls().empty());
            // Goes through the 32 words from +76 to +200, so the countdown, heading, flags and
            // target must all be untouched; this is unlike the case without a focus player, which
            // clears and waits.
            for (uint32_t i = 0; i < 128; i += 4) EXPECT_EQ(load32(entry() + 76 + i), 0x5EED0000u + i) << i;
        }
    }
}

TEST_F(GroupSelectorTest, EachClassRunsItsRoutineWithTheFocusEntry) {
    for (const SelectorRow& s : kSelectorRows) {
        for (uint32_t c = 0; c < 4; ++c) {
            for (uint32_t who : {5u, 3u}) {  // another player of the side, and the entry's own
                calls.clear();
                focus = who;
                const GuestVa fe = side_entry(0, who);
                store32(fe + 68, c);
                // When the focus is player 5 the entry's own class is 9, outside the table. A
                // selector that read the class from the wrong entry would then call no handler and
                // fail.
                store32(entry() + 68, who == 3 ? c : 9);
                call_guest_v(s.selector, {entry(), side()});
                ASSERT_EQ(handler_calls(), (std::vector<GuestVa>{s.handlers[c]}));
                // The third argument is the focus player's entry; when the focus is player 3 it
                // equals the first, so the handler gets the same entry twice.
                EXPECT_EQ(calls.of(s.handlers[c]).back().words, (std::vector<uint32_t>{entry(), side(), fe}));
            }
        }
    }
}

TEST_F(GroupSelectorTest, PermutedTableAndAStrayLabel) {
    const SelectorRow& s = kSelectorRows[4];
    // Rotated by two, so no class keeps its usual handler: class 0 now leads to handlers[2] and
    // class 3 to handlers[1]. This proves that the selector reads its table on each call.
    write_jump_labels(s.table, {s.labels[2], s.labels[3], s.labels[0], s.labels[1]});
    focus = 5;
    const GuestVa expect[4] = {s.handlers[2], s.handlers[3], s.handlers[0], s.handlers[1]};
    for (uint32_t c = 0; c < 4; ++c) {
        calls.clear();
        store32(side_entry(0, 5) + 68, c);
        call_guest_v(s.selector, {entry(), side()});
        EXPECT_EQ(handler_calls(), (std::vector<GuestVa>{expect[c]})) << c;
    }
    calls.fake(kStray, 3);
    // Only class 0 leads to the stray address; the call must go there and to none of the class
    // handlers.
    write_jump_labels(s.table, {kStray, s.labels[1], s.labels[2], s.labels[3]});
    calls.clear();
    store32(side_entry(0, 5) + 68, 0);
    call_guest_v(s.selector, {entry(), side()});
    EXPECT_TRUE(handler_calls().empty());
    // An assertion rather than an expectation, because the next lines read the first recorded
    // call.
    ASSERT_EQ(calls.count(kStray), 1u);
    EXPECT_EQ(calls.of(kStray)[0].words[0], entry());
    EXPECT_EQ(calls.of(kStray)[0].words[1], side());
}
}  // namespace
