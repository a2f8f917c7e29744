// The pads moving between players with their button words, a side's pads going to the players
// nearest the ball, the pad-driven players of a side, the release of the slot-3 and slot-4
// players, the side modes and the button tests.
#include "tests/title/match/match_fixture.h"
#include "title/effects/marker_names.h"

using namespace player_record;
using namespace match_test;

namespace {
// Checks how pads and their three button words move between player records, and how modes, match
// slots and hand-over words follow. The state lives in guest memory, in the records, the slots and
// the side lists, while `calls` logs the helper routines reached on the way. Each player starts
// with button words of its own, so an exchange, a copy and a clear leave different values. Several
// tests run one routine repeatedly on the state left by the step before, so their steps can't be
// reordered freely.
class PadControlTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        // Player 5 gets 0x501, 0x502 and 0x503. The added 1 keeps player 0's words from being
        // zero, which would look like cleared ones.
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            for (uint32_t k = 0; k < 3; ++k) set_word(i, kPadHeld + 4 * k, 0x100 * i + k + 1);
    }
    static std::vector<uint32_t> buttons(uint32_t i) { return words(player(i) + kPadHeld, 3); }
    // The marker 2 resets the release makes itself (the slot setters make their own).
    std::vector<GuestCall> own_resets() const {
        std::vector<GuestCall> v;
        // Keeps a reset only when its return_va names the release routine; counting the slot
        // setters' resets as well would make the totals below wrong.
        for (const GuestCall& c : calls.of(gva::ResetMarker2))
            if (c.return_va == gva::ReleaseSlot3And4Players) v.push_back(c);
        return v;
    }
    static void transfer(GuestVa to, GuestVa from, uint32_t pad) {
        call_guest_v(gva::TransferPlayerControl, {to, from, pad});
    }
};

TEST_F(PadControlTest, TransferMovesThePadAndTheButtonWordsAsTheCasesSay) {
    struct Case {
        uint32_t to, from, pad;
        uint32_t to_pad_before, from_pad_before;
        uint32_t to_pad_after, from_pad_after;
        bool marker, exchanged;
    };
    // A pad of kNoPlayer asks for the pad of `from`, even when that has none: in the third case
    // player 3 loses pad 0. An explicit pad wins over the one held, as in the last case, where 1
    // is taken and 2 is dropped. Between two records, `from` ends without a pad.
    const Case cases[] = {
        {3, 3, kNoPlayer, 1, 1, 1, 1, false, false},    // one record, take its own pad: nothing
        {3, 3, 2, 1, 1, 2, 2, true, false},             // one record, a new pad
        {3, 5, kNoPlayer, 0, kNoPlayer, kNoPlayer, kNoPlayer, true, true},  // from has no pad
        {3, 5, kNoPlayer, kNoPlayer, 2, 2, kNoPlayer, true, true},
        {3, 5, 1, kNoPlayer, 2, 1, kNoPlayer, true, true},
    };
    for (const Case& c : cases) {
        calls.clear();
        // An earlier case may have exchanged these words, so they are set anew for the two players
        // concerned.
        for (const uint32_t i : {c.to, c.from})
            for (uint32_t k = 0; k < 3; ++k) set_word(i, kPadHeld + 4 * k, 0x100 * i + k + 1);
        set_pad(c.to, c.to_pad_before);
        set_pad(c.from, c.from_pad_before);
        // Both sets are taken before the transfer, since afterwards each may stand in the other
        // record.
        const auto to_buttons = buttons(c.to), from_buttons = buttons(c.from);
        transfer(player(c.to), player(c.from), c.pad);
        SCOPED_TRACE(testing::Message() << c.to << " " << c.from << " " << static_cast<int32_t>(c.pad));
        if (c.to == c.from) {
            EXPECT_EQ(word(c.to, kPad), c.to_pad_after);
        } else {
            EXPECT_EQ(word(c.to, kPad), c.to_pad_after);
            EXPECT_EQ(word(c.from, kPad), c.from_pad_after);
        }
        const auto marker = calls.of(gva::RetargetSideMarker);
        ASSERT_EQ(marker.size(), c.marker ? 1u : 0u);
        if (c.marker) {
            // The marker gets the pad `to` ends up with, not the one asked for: 2 in the fourth
            // case, where kNoPlayer was passed.
            EXPECT_EQ(marker[0].words, (std::vector<uint32_t>{c.to_pad_after, player(c.from), player(c.to)}));
        }
        // Checked in both directions, because a plain copy would satisfy the first line and lose
        // the words of `to`.
        EXPECT_EQ(buttons(c.to), c.exchanged ? from_buttons : to_buttons);
        EXPECT_EQ(buttons(c.from), c.exchanged ? to_buttons : from_buttons);
    }
}

TEST_F(PadControlTest, TransferWithANullOrTheExtraRecordDoesNothing) {
    set_pad(4, 1);
    const auto before = words(kPlayers, kTableBytes / 4);
    for (const auto& [to, from] : std::vector<std::pair<GuestVa, GuestVa>>{
             {0, player(4)}, {player(4), 0}, {kExtra, player(4)}, {player(4), kExtra}}) {
        transfer(to, from, 2);
        // Both ways of choosing the pad are tried, the explicit one and the one taken from `from`.
        transfer(to, from, kNoPlayer);
    }
    EXPECT_EQ(words(kPlayers, kTableBytes / 4), before);
    EXPECT_EQ(load32(kExtra + kPad), kNoPlayer);
    EXPECT_EQ(calls.count(gva::RetargetSideMarker), 0u);
}

TEST_F(PadControlTest, SidePadsGoInListOrderToDifferentPlayersNearestTheBallFirst) {
    // Side 1's list: pads 3 and 0 with empty entries around them; players 15 and 12 are the two
    // nearest to the ball, 15 the nearer.
    side_lists[1][1] = 3;
    // List position decides, not pad number: 3 stands before 0 and so gets the nearer player. Pad
    // 0 is a real pad, not an empty entry.
    side_lists[1][4] = 0;
    // Puts the side at x 610 to 710, after which two players are moved close; the reverse order
    // would undo their positions.
    for (uint32_t i = 11; i < 22; ++i) set_position(player(i), 500.0f + 10.0f * i, 0, 0);
    set_position(player(15), 5.0f, 0, 0);
    set_position(player(12), 9.0f, 0, 0);
    call_guest_v(gva::AssignSidePadsToPlayers, {1});
    EXPECT_EQ(word(15, kPad), 3u);
    // Player 15 is still the nearest when the second pad is dealt, so a player who has just
    // received one must be passed over.
    EXPECT_EQ(word(12, kPad), 0u);
    EXPECT_EQ(call_guest(gva::CountControlledSidePlayers, {1}), 2u);
    // Only two entries hold pads, yet 11 are asked for: the walk stops neither at an empty entry
    // nor after the last pad.
    EXPECT_EQ(calls.count(gva::NextSideListEntry), 11u);
    const auto marker = calls.of(gva::RetargetSideMarker);
    ASSERT_EQ(marker.size(), 2u);
    // Both records are player 15: the pad is given as a transfer of a record to itself with a new
    // pad, which leaves the button words in place.
    EXPECT_EQ(marker[0].words, (std::vector<uint32_t>{3, player(15), player(15)}));

    calls.clear();
    for (const uint32_t side : {2u, kNoPlayer}) call_guest_v(gva::AssignSidePadsToPlayers, {side});
    EXPECT_TRUE(calls.calls().empty());
}

TEST_F(PadControlTest, FirstAndCountOfTheControlledSidePlayers) {
    EXPECT_EQ(call_guest(gva::FirstControlledSidePlayer, {0}), 0u);
    set_pad(7, 2);
    // Set after player 7 and still expected first, so the lower index decides. Its pad 0 must
    // count as a pad.
    set_pad(4, 0);
    set_pad(13, 1);
    EXPECT_EQ(call_guest(gva::FirstControlledSidePlayer, {0}), player(4));
    EXPECT_EQ(call_guest(gva::FirstControlledSidePlayer, {1}), player(13));
    EXPECT_EQ(call_guest(gva::CountControlledSidePlayers, {0}), 2u);
    EXPECT_EQ(call_guest(gva::CountControlledSidePlayers, {1}), 1u);
    EXPECT_EQ(call_guest(gva::CountControlledSidePlayers, {kNoPlayer}), 0u);
}

TEST_F(PadControlTest, ReleaseOfTheSlot3And4Players) {
    const auto hold = [](uint32_t i) {
        set_word(i, kPlanState, 7);
        set_word(i, kPlanFrames, 9);
        set_word(i, kHandOver, 1);
        set_word(i, kFlags2, 0xFFFF);
    };
    const auto released = [](uint32_t i) {
        EXPECT_EQ(word(i, kPlanState), 0u);
        EXPECT_EQ(word(i, kPlanFrames), 0u);
        EXPECT_EQ(word(i, kHandOver), 0u);
        // Only the bits of 0xC80 are cleared, leaving 0xF37F; the full start value shows if others
        // are lost.
        EXPECT_EQ(word(i, kFlags2), 0xFFFFu & ~0xC80u);
    };
    // Situation 22: nothing, after the slot-3 read.
    hold(2);
    set_slot(3, 2);
    store32(kMatchSituation, 22);
    CallSpy slot3(gva::GetMatchSlot3Player, 0);
    call_guest_v(gva::ReleaseSlot3And4Players, {});
    EXPECT_EQ(slot3.calls().size(), 1u);
    EXPECT_EQ(word(2, kHandOver), 1u);
    EXPECT_EQ(slot(3), 2u);
    EXPECT_TRUE(calls.of(gva::ResetMarker2).empty());

    // Both slots held.
    store32(kMatchSituation, 3);
    hold(14);
    set_slot(4, 14);
    // Player 2 is still in slot 3 with its words set, because situation 22 left it untouched.
    call_guest_v(gva::ReleaseSlot3And4Players, {});
    released(2);
    released(14);
    EXPECT_EQ(slot(3), kNoPlayer);
    EXPECT_EQ(slot(4), kNoPlayer);
    const auto resets = own_resets();
    ASSERT_EQ(resets.size(), 2u);
    for (const GuestCall& c : resets) EXPECT_EQ(c.word(0), kNoPlayer);

    // Slot 3 empty: the slot-4 player is still released.
    calls.clear();
    hold(6);
    // Slot 3 is empty from the release above, so only one reset is expected this time.
    set_slot(4, 6);
    call_guest_v(gva::ReleaseSlot3And4Players, {});
    released(6);
    EXPECT_EQ(own_resets().size(), 1u);
}

TEST_F(PadControlTest, ModesByTheOwnersSideAndTheHandOverWords) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        set_word(i, kMode, 3);
        set_word(i, kHandOver, 1);
    }
    // One player of each side is in mode 6, which both routines below must leave alone.
    set_word(5, kMode, 6);
    set_word(16, kMode, 6);
    // Situation 22 or no owner: nothing.
    store32(kMatchSituation, 22);
    // An owner is set here and the situation is 0 in the next call, so each gate is tested alone.
    set_slot(0, 13);
    call_guest_v(gva::SetModesByOwnerSide, {});
    store32(kMatchSituation, 0);
    set_slot(0, kNoPlayer);
    call_guest_v(gva::SetModesByOwnerSide, {});
    EXPECT_EQ(word(0, kMode), 3u);
    EXPECT_EQ(calls.count(gva::SetAttackingSide), 0u);

    set_slot(0, 13);
    call_guest_v(gva::SetModesByOwnerSide, {});
    ASSERT_EQ(calls.count(gva::SetAttackingSide), 1u);
    EXPECT_EQ(calls.of(gva::SetAttackingSide)[0].word(0), 1u);
    // Owner 13 is on side 1, so side 1 gets mode 4 and side 0 mode 5.
    for (uint32_t i = 0; i < kPlayerCount; ++i)
        EXPECT_EQ(word(i, kMode), i == 5 || i == 16 ? 6u : i < 11 ? 5u : 4u) << i;

    // Relies on the modes just set: players 5 and 16 keep their hand-over words because they are
    // still in mode 6.
    call_guest_v(gva::ClearHandOverWords, {});
    for (uint32_t i = 0; i < kPlayerCount; ++i) EXPECT_EQ(word(i, kHandOver), i == 5 || i == 16 ? 1u : 0u) << i;
}

TEST_F(PadControlTest, SideModesLeaveTheOtherSideAndBusyPlayersAlone) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_word(i, kMode, 9);
    set_active(2, 0);
    set_word(4, kBusy, 1);
    // The busy test is for nonzero, not for a positive value.
    set_word(8, kBusy, 0xFFFFFFFF);
    call_guest_v(gva::SetSideModes, {3, 0});
    // The inactive player 2 gets mode 6 instead of the requested 3; busy players and side 1 keep
    // 9.
    for (uint32_t i = 0; i < kPlayerCount; ++i)
        EXPECT_EQ(word(i, kMode), i >= 11 || i == 4 || i == 8 ? 9u : i == 2 ? 6u : 3u) << i;

    call_guest_v(gva::SetPlayerModeUnlessBusy, {player(4), 1});
    call_guest_v(gva::SetPlayerModeUnlessBusy, {player(5), 1});
    EXPECT_EQ(word(4, kMode), 9u);
    EXPECT_EQ(word(5, kMode), 1u);

    call_guest_v(gva::ClearPlayerPadWords, {player(5)});
    EXPECT_EQ(buttons(5), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(buttons(6), (std::vector<uint32_t>{0x601, 0x602, 0x603}));
}

TEST_F(PadControlTest, ButtonTestsAskTheRemapEveryTime) {
    const uint32_t code = 0x10;
    set_pad(3, 2);
    set_word(3, kPadPressed, remap_mask(2, code));
    set_word(3, kPadHeld, 0);
    set_word(3, kInputLock, 1);
    EXPECT_EQ(call_guest(gva::PlayerButtonTestA, {player(3), code}), 0u);
    // Test C reads the same pressed word as A but ignores the lock.
    EXPECT_EQ(call_guest(gva::PlayerButtonTestC, {player(3), code}), 1u);
    EXPECT_EQ(call_guest(gva::PlayerButtonTestB, {player(3), code}), 0u);
    set_word(3, kInputLock, 0xFFFFFFFF);  // a negative lock does not lock
    EXPECT_EQ(call_guest(gva::PlayerButtonTestA, {player(3), code}), 1u);
    // Still 0 with the pressed bit set and no lock in force: B looks at the held word.
    EXPECT_EQ(call_guest(gva::PlayerButtonTestB, {player(3), code}), 0u);
    set_word(3, kPadHeld, remap_mask(2, code));
    EXPECT_EQ(call_guest(gva::PlayerButtonTestB, {player(3), code}), 1u);
    // Without a pad the remap is given -1.
    set_pad(3, kNoPlayer);
    EXPECT_EQ(call_guest(gva::PlayerButtonTestC, {player(3), code}), 0u);
    const auto remaps = calls.of(gva::RemapButtonCode);
    // One remap per test call above, including A's refused one, so the lock doesn't spare the
    // lookup.
    ASSERT_EQ(remaps.size(), 7u);
    EXPECT_EQ(remaps[0].words, (std::vector<uint32_t>{2, code}));
    EXPECT_EQ(remaps[6].words, (std::vector<uint32_t>{kNoPlayer, code}));
}
}  // namespace
