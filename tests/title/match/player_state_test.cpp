// The action state and the player's model: the state setter's skip, force and channel masks, the
// second channel's attach and detach on a controller built as the animation layer builds it, the
// side player's set-up and the model's creation and release, the channel-2 draw (and its mend
// for a table that chooses nothing), the first channel's queries, the landing frames and the
// rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/animation/anim_names.h"

// Exercises routines that read and write player records in guest memory: each test prepares a
// record, runs a routine through call_guest, then compares the answer, the memory left behind and
// the calls made on the way. Fakes cut a callee out and keep its arguments, spies note a call and
// let the real routine run, and forbidden callees prove an early return. Animation calls are made
// only for a record with a model, so give_model has to come before a test that expects them. Call
// counts add up within a test, which is why loops clear the recorder at the start of a case.
GUEST_EXTERN(CrtFloatToInt, 0x1DAE10)
GUEST_EXTERN(SqrtFast, 0x066EB0)

using namespace match_test;
using namespace player_record;

namespace {
// Serves twice: it is the setter's answer when it skips, and a state stored in a record beforehand
// so that the first real state differs from the one held.
constexpr uint32_t kSkipped = 0xFFFFFFFFu;
// Entries are 8 bytes, the weight first and the state at +4; a state of 0xFFFFFFFF ends the table.
constexpr GuestVa kChannel2Table = 0x2924D0;

// Returns the state that was set, or kSkipped when the setter left the record alone.
uint32_t set_state(GuestVa p, uint32_t state, uint32_t force, uint32_t flag, uint32_t mask) {
    return call_guest(gva::SetPlayerState, {p, state, force, flag, mask});
}
// Some flags and a step length the whole-body mask clears.
void dirty(GuestVa p) {
    // Both words must start nonzero, or a clear could not be told from words left untouched.
    store32(p + kFlags, 0x00C0FFEE);
    guest_store<float>(p + kStepLength, 3.5f);
}
// True only when both words are zero, so a clear that reaches just one of them fails the tests
// that expect it. The step length is compared as raw bits, which are 0 for +0.0f.
bool cleared(GuestVa p) { return load32(p + kFlags) == 0 && load32(p + kStepLength) == 0; }
}  // namespace

using PlayerStateTest = PlayerModelTest;

TEST_F(PlayerStateTest, TheSameStateIsSkippedUnlessForceIsExactlyOne) {
    struct Case {
        uint32_t force;
        bool restarts;
    };
    // The values 2 and 0xFFFFFFFF show that force is compared with 1 and not merely tested for
    // nonzero.
    for (const Case& k : {Case{0, false}, Case{1, true}, Case{2, false}, Case{0xFFFFFFFF, false}}) {
        SCOPED_TRACE(k.force);
        calls.clear();
        const GuestVa p = player(3);
        // Without this the record might already hold 12, and the first call below would be
        // skipped.
        store32(p + kState, kSkipped);
        give_model(p);
        EXPECT_EQ(set_state(p, 12, 0, 0, 1), 12u);
        dirty(p);
        EXPECT_EQ(set_state(p, 12, k.force, 0, 1), k.restarts ? 12u : kSkipped);
        EXPECT_EQ(load32(p + kState), 12u);
        EXPECT_EQ(cleared(p), k.restarts);
        // The first call always plays once, so a skipped second call leaves the count at 1 and a
        // restart makes it 2.
        EXPECT_EQ(calls.count(gva::AnimPlay), k.restarts ? 2u : 1u);
        EXPECT_EQ(calls.count(gva::AnimSetChannelFlag), k.restarts ? 2u : 1u);
    }
}

TEST_F(PlayerStateTest, PlaysOnTheMaskAndClearsForTheWholeBodyOnly) {
    struct Case {
        uint32_t state, flag, mask;
        bool clears;
    };
    const GuestVa p = player(14);
    give_model(p);
    match_test::CallSpy clear_all(gva::ObjClearAllFlags, 1), step_length(gva::SetPlayerF504, 2);
    // Only the low 16 bits of the mask count, and they must equal 1 for the clears: 0x10001 gives
    // 1 and clears, 0x30002 gives 2 and does not, and 3 does not either although its bit 0 is set.
    // Each state differs from the one before, since force is 0 and a repeat would be skipped.
    const Case cases[] = {
        {12, 0, 1, true}, {7, 1, 2, false}, {8, 5, 3, false}, {9, 0, 0x10001, true}, {0x12345, 0, 0x30002, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        calls.clear();
        dirty(p);
        EXPECT_EQ(set_state(p, k.state, 0, k.flag, k.mask), k.state);
        EXPECT_EQ(load32(p + kState), k.state);
        EXPECT_EQ(cleared(p), k.clears);
        ASSERT_EQ(calls.count(gva::AnimPlay), 1u);
        const GuestCall play = calls.of(gva::AnimPlay)[0];
        EXPECT_EQ(play.word(0), kRigController);
        // The record keeps the whole state, but only its low half matters to the animation:
        // 0x12345 is stored as it is and played as 0x2345.
        EXPECT_EQ(play.word(1) & 0xFFFF, k.state & 0xFFFF);
        EXPECT_EQ(play.word(2), k.mask & 0xFFFF);
        const GuestCall flag = calls.of(gva::AnimSetChannelFlag)[0];
        // Any nonzero flag arrives as 1 (the 5 above, for example), and the last word is 0xFFFF
        // whatever the mask was.
        EXPECT_EQ(flag.words, (std::vector<uint32_t>{kRigController, k.flag != 0 ? 1u : 0u, 0xFFFF}));
        EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::AnimPlay, gva::AnimSetChannelFlag}));
    }
    // The clears are the accessors' calls, the record as given and +504 given 0.
    ASSERT_EQ(clear_all.calls().size(), 2u);
    // Two of the five cases clear, those with masks 1 and 0x10001; these spies live outside the
    // loop, so they count over all cases.
    ASSERT_EQ(step_length.calls().size(), 2u);
    EXPECT_EQ(clear_all.calls()[0].words, std::vector<uint32_t>{p});
    EXPECT_EQ(step_length.calls()[1].words, (std::vector<uint32_t>{p, 0}));
}

TEST_F(PlayerStateTest, ARecordWithoutAModelGetsItsStateAndClearsButNoAnimation) {
    const GuestVa p = player(5);
    store32(p + kModel, 0);
    calls.forbid(gva::AnimPlay, "AnimPlay");
    calls.forbid(gva::AnimSetChannelFlag, "AnimSetChannelFlag");
    dirty(p);
    EXPECT_EQ(set_state(p, 30, 0, 1, 2), 30u);
    EXPECT_EQ(load32(p + kState), 30u);
    EXPECT_FALSE(cleared(p));
    // A new state is needed here: 30 again without force would be skipped and nothing would be
    // cleared.
    EXPECT_EQ(set_state(p, 31, 0, 0, 1), 31u);
    EXPECT_TRUE(cleared(p));
}

TEST_F(PlayerStateTest, TheSecondChannelAttachesOnceAndDetachesWithABlend) {
    const GuestVa p = player(8);
    give_model(p);
    // Zeroed so that the value the attach writes here can be seen, and again below so that a
    // second attach can be seen not to write it.
    store32(kRigModel + 20, 0);
    // Spies rather than fakes, because the checks below read what the real add and remove do to
    // the controller.
    match_test::CallSpy add(gva::AnimControllerAddChannel, 2), drop(gva::AnimControllerRemoveChannel, 2);

    call_guest_v(gva::SetPlayerSecondChannel, {p, 1});
    ASSERT_EQ(add.calls().size(), 1u);
    EXPECT_EQ(add.calls()[0].words, (std::vector<uint32_t>{kRigController, 2}));
    ASSERT_EQ(channel_count(), 2u);
    EXPECT_EQ(load16(channel(1) + 20), 2u);
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(load32(channel(1) + 24 + 4 * w), kRigFirstWords[w]);
    // Parts 21 to 25 move to channel 2's mask while the others stay on mask 1; the detach has to
    // give all five back.
    for (uint32_t i = 0; i < kRigPartCount; ++i) EXPECT_EQ(part_mask(i), i >= 21 && i <= 25 ? 2u : 1u) << i;
    EXPECT_EQ(load32(p + kFlags2), 0x4000u);
    // 0x1FFFFF has bits 0 to 20 set, which stops just below the first part that moved.
    EXPECT_EQ(load32(kRigModel + 20), 0x1FFFFFu);

    // Attached: a second attach changes nothing.
    store32(kRigModel + 20, 0);
    // Whole copies of the controller and its parts, so a repeated attach that changes any word of
    // them is caught, not just one that adds a channel.
    const std::vector<uint32_t> controller = words(kRigController, 192 / 4), parts = words(kRigParts, 56 * kRigPartCount / 4);
    call_guest_v(gva::SetPlayerSecondChannel, {p, 1});
    EXPECT_EQ(add.calls().size(), 1u);
    EXPECT_EQ(words(kRigController, 192 / 4), controller);
    EXPECT_EQ(words(kRigParts, 56 * kRigPartCount / 4), parts);
    EXPECT_EQ(load32(kRigModel + 20), 0u);

    call_guest_v(gva::SetPlayerSecondChannel, {p, 0});
    ASSERT_EQ(drop.calls().size(), 1u);
    EXPECT_EQ(drop.calls()[0].words, (std::vector<uint32_t>{kRigController, channel(1)}));
    EXPECT_EQ(channel_count(), 1u);
    for (uint32_t i = 0; i < kRigPartCount; ++i) EXPECT_EQ(part_mask(i), 1u) << i;
    EXPECT_EQ(load32(p + kFlags2), 0u);
    // 0x3E00000 has bits 21 to 25 set, the same numbers as the parts handed back to the first
    // channel.
    EXPECT_EQ(words(kRigModel + 236, 3), (std::vector<uint32_t>{7, 1, 0x3E00000}));

    // Detached: a second detach changes nothing.
    store32(kRigModel + 240, 0);
    // The first detach left 1 in this word; with it zeroed, a second detach that started the blend
    // again would show.
    call_guest_v(gva::SetPlayerSecondChannel, {p, 0});
    EXPECT_EQ(drop.calls().size(), 1u);
    EXPECT_EQ(load32(kRigModel + 240), 0u);
}

TEST_F(PlayerStateTest, TheSecondChannelIsFoundWhenTheControllerHasIt) {
    const GuestVa p = player(8);
    give_model(p);
    // The controller already holds two channels, the second with id 2, while the record's 0x4000
    // flag is still clear. The attach must then use the channel it finds, and still move the parts
    // and set the flag.
    store32(kRigController + 168, 2);
    store16(channel(1) + 20, 2);
    calls.forbid(gva::AnimControllerAddChannel, "AnimControllerAddChannel");
    call_guest_v(gva::SetPlayerSecondChannel, {p, 1});
    EXPECT_EQ(channel_count(), 2u);
    EXPECT_EQ(part_mask(21), 2u);
    EXPECT_EQ(load32(p + kFlags2), 0x4000u);
}

TEST_F(PlayerStateTest, TheSecondChannelLeavesANullRecordOrOneWithoutAModel) {
    // Even the flag test is forbidden, so the routine has to return on the null record or null
    // model before it looks at anything else.
    for (GuestVa va : {gva::ObjTestFlags2, gva::AnimControllerFindChannel, gva::AnimControllerAddChannel,
                       gva::AnimControllerRemoveChannel, gva::ModelStartTransition})
        calls.forbid(va, "a channel call");
    store32(player(2) + kModel, 0);
    for (uint32_t on : {1u, 0u}) {
        call_guest_v(gva::SetPlayerSecondChannel, {0, on});
        call_guest_v(gva::SetPlayerSecondChannel, {player(2), on});
    }
    EXPECT_EQ(load32(player(2) + kFlags2), 0u);
}

TEST_F(PlayerStateTest, ASidePlayerIsSetUpInOrder) {
    const GuestVa node = 0x00470000, bone = 0x00470100, source = 0x00470200;
    const GuestVa p = player(21);
    // Five words are recorded for each of these, enough for SetPlayerState's arguments; for the
    // routines that take fewer, only the leading words are compared below.
    for (GuestVa va : {gva::ResetPlayerForMatch, gva::SetPlayerState, gva::SetPlayerSecondChannel,
                       gva::PickChannel2State, gva::PlaceObjectNode})
        calls.fake(va, 5);
    // Read at the moment of the call: the node and the bone object must be in the record before
    // the model is created, since CreatePlayerModel takes the bone object from there.
    std::vector<uint32_t> at_create;
    calls.fake(gva::CreatePlayerModel, 2, [&](const GuestCall&) {
        at_create = {load32(p + kNode), load32(p + kModelObject)};
        return 0u;
    });
    // Side 1 and place 10 give index 1 * 11 + 10 = 21, the last record.
    EXPECT_EQ(call_guest(gva::SetUpSidePlayer, {node, bone, source, 1, 10}), p);
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::ResetPlayerForMatch, gva::CreatePlayerModel, gva::SetPlayerState,
                                                   gva::SetPlayerSecondChannel, gva::PickChannel2State, gva::PlaceObjectNode}));
    EXPECT_EQ(calls.of(gva::ResetPlayerForMatch)[0].word(0), 21u);
    EXPECT_EQ(at_create, (std::vector<uint32_t>{node, bone}));
    EXPECT_EQ(calls.of(gva::CreatePlayerModel)[0].words, (std::vector<uint32_t>{source, p}));
    EXPECT_EQ(calls.of(gva::SetPlayerState)[0].words, (std::vector<uint32_t>{p, 0, 0, 0, 1}));
    EXPECT_EQ(calls.of(gva::SetPlayerSecondChannel)[0].word(0), p);
    EXPECT_EQ(calls.of(gva::SetPlayerSecondChannel)[0].word(1), 1u);
    EXPECT_EQ(calls.of(gva::PickChannel2State)[0].word(0), p);
    EXPECT_EQ(calls.of(gva::PlaceObjectNode)[0].word(0), p);
}

TEST_F(PlayerStateTest, ASidePlayerNeedsASourceAndAnIndexOfTheTable) {
    calls.forbid(gva::ResetPlayerForMatch, "ResetPlayerForMatch");
    calls.forbid(gva::GetPlayer, "GetPlayer");
    // A pattern makes any stray write visible. Record 21 is the one the first call below would set
    // up if its source were not 0.
    fill_pattern(player(21), kPlayerBytes);
    const std::vector<uint32_t> before = words(player(21), kPlayerBytes / 4);
    EXPECT_EQ(call_guest(gva::SetUpSidePlayer, {0x470000, 0x470100, 0, 1, 10}), 0u);
    // Side 2, place 0 gives 2 * 11 + 0 = 22, one past the table; the next call gives 0xFFFFFFFF,
    // which is out of range only when the index is compared as unsigned. Both are refused before
    // GetPlayer is asked.
    EXPECT_EQ(call_guest(gva::SetUpSidePlayer, {0x470000, 0x470100, 0x470200, 2, 0}), 0u);
    EXPECT_EQ(call_guest(gva::SetUpSidePlayer, {0x470000, 0x470100, 0x470200, 0, 0xFFFFFFFF}), 0u);
    EXPECT_EQ(words(player(21), kPlayerBytes / 4), before);
}

TEST_F(PlayerStateTest, AModelIsCreatedOnlyForABoneObjectWithoutOne) {
    const GuestVa source = 0x00470200, bone = 0x00470100;
    struct Case {
        uint32_t model, bone, created;
        bool creates;
    };
    // In order: a normal creation, a creation that answers 0, a record that already has a model,
    // and a record with no bone object.
    for (const Case& k : {Case{0, bone, kRigModel, true}, Case{0, bone, 0, true}, Case{0x470300, bone, kRigModel, false},
                          Case{0, 0, kRigModel, false}}) {
        SCOPED_TRACE(k.model + k.bone + k.created);
        match_test::CallRecorder local;
        local.fake(gva::ModelInstanceCreate, 2, k.created);
        match_test::CallSpy owner(gva::ObjSetSub184, 2);
        const GuestVa p = player(4);
        store32(p + kModel, k.model);
        store32(p + kModelObject, k.bone);
        // Zeroed for each case, so that finding the record here afterwards proves this case's call
        // wrote it.
        store32(kRigController + 184, 0);
        call_guest_v(gva::CreatePlayerModel, {source, p});
        ASSERT_EQ(local.count(gva::ModelInstanceCreate), k.creates ? 1u : 0u);
        if (!k.creates) {
            EXPECT_EQ(load32(p + kModel), k.model);
            continue;
        }
        EXPECT_EQ(local.of(gva::ModelInstanceCreate)[0].words, (std::vector<uint32_t>{source, bone}));
        EXPECT_EQ(load32(p + kModel), k.created);
        // A failed creation still stores its 0 in the record, but there is no controller to hand
        // an owner to, so the owner call must not be made.
        EXPECT_EQ(owner.calls().size(), k.created != 0 ? 1u : 0u);
        if (k.created != 0) {
            EXPECT_EQ(load32(kRigController + 184), p);
        }
    }
    calls.forbid(gva::ModelInstanceCreate, "ModelInstanceCreate");
    // A null record is left alone without trying to create anything.
    call_guest_v(gva::CreatePlayerModel, {source, 0});
}

TEST_F(PlayerStateTest, ReleasingAModelForgetsTheNodeAndTheBoneObject) {
    calls.fake(gva::ModelInstanceDestroy, 1);
    const GuestVa p = player(6);
    // With no model there is nothing to destroy, yet the node and the bone object are forgotten
    // all the same; the single destroy counted below belongs to the first pass.
    for (uint32_t model : {kRigModel, 0u}) {
        store32(p + kNode, 0x470000);
        store32(p + kModelObject, 0x470100);
        store32(p + kModel, model);
        call_guest_v(gva::ReleaseObjectModel, {p});
        EXPECT_EQ(words(p + kModelObject, 2), (std::vector<uint32_t>{0, 0}));
        EXPECT_EQ(load32(p + kNode), 0u);
    }
    ASSERT_EQ(calls.count(gva::ModelInstanceDestroy), 1u);
    EXPECT_EQ(calls.of(gva::ModelInstanceDestroy)[0].word(0), kRigModel);
    call_guest_v(gva::ReleaseObjectModel, {0});
    EXPECT_EQ(calls.count(gva::ModelInstanceDestroy), 1u);
}

TEST_F(PlayerStateTest, TheChannel2StateIsDrawnByWeight) {
    struct Case {
        std::vector<int32_t> weights, states;  // the table, its end appended
        uint32_t r;                            // RandomBelow's answer + 1
        int32_t chosen;                        // -1: nothing set
    };
    // The draw r runs from 1 to the sum of the weights, and the first entry whose running sum
    // reaches r wins. With weights 4, 0, 1 the sums are 4, 4, 5: r 1 to 4 picks 50, r 5 picks 52,
    // and 51 with its weight 0 cannot be picked. With -3, 1 the sums are -3 and -2, which never
    // reach 1.
    const Case cases[] = {
        {{0, 5}, {40, 41}, 1, 41},
        {{0, 5}, {40, 41}, 5, 41},
        {{4, 0, 1}, {50, 51, 52}, 1, 50},
        {{4, 0, 1}, {50, 51, 52}, 4, 50},
        {{4, 0, 1}, {50, 51, 52}, 5, 52},
        // Tables that choose nothing: no entry before the end, weights adding up to 0 or less.
        {{}, {}, 1, -1},
        {{0, 0}, {60, 61}, 1, -1},
        {{-3, 1}, {60, 61}, 1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.weights.size() << " entries, r " << k.r);
        calls.clear();
        match_test::CallRecorder local;
        match_test::ScriptedRandom random;
        random.install(local);
        local.fake(gva::SetPlayerState, 5);
        int32_t total = 0;
        for (size_t i = 0; i < k.weights.size(); ++i) {
            store32(kChannel2Table + 8 * static_cast<uint32_t>(i), static_cast<uint32_t>(k.weights[i]));
            store32(kChannel2Table + 8 * static_cast<uint32_t>(i) + 4, static_cast<uint32_t>(k.states[i]));
            total += k.weights[i];
        }
        const GuestVa end = kChannel2Table + 8 * static_cast<uint32_t>(k.weights.size());
        store32(end, 1000);  // the end's weight is not summed
        store32(end + 4, 0xFFFFFFFF);
        // The routine adds 1 to the random answer, so the queue gets r - 1.
        random.queue({k.r - 1});
        call_guest_v(gva::PickChannel2State, {player(9)});
        // The draw is made once even for a table that chooses nothing, with the sum as its bound:
        // 0 for the empty table, and -2 seen as 0xFFFFFFFE.
        EXPECT_EQ(random.bounds, std::vector<uint32_t>{static_cast<uint32_t>(total)});
        if (k.chosen < 0) {
            EXPECT_EQ(local.count(gva::SetPlayerState), 0u);
            continue;
        }
        ASSERT_EQ(local.count(gva::SetPlayerState), 1u);
        // The state goes out with force 0 on mask 2, so it neither restarts a held state nor
        // triggers the whole-body clears.
        EXPECT_EQ(local.of(gva::SetPlayerState)[0].words,
                  (std::vector<uint32_t>{player(9), static_cast<uint32_t>(k.chosen), 0, 0, 2}));
    }
}

TEST_F(PlayerStateTest, TheChannel2DrawIsMadeAlsoForTheStateHeld) {
    match_test::ScriptedRandom random;
    random.install(calls);
    store32(kChannel2Table, 3);
    store32(kChannel2Table + 4, 44);
    // The second entry's state word, which ends the table after one entry; its weight at +8 needs
    // no value because the end's weight is not summed.
    store32(kChannel2Table + 12, 0xFFFFFFFF);
    const GuestVa p = player(9);
    give_model(p);
    store32(p + kState, 44);
    // Answer 2 makes r 3, which the only weight, 3, just reaches. State 44 is chosen, and the
    // setter then skips it because the record already holds it, so the random number is used up
    // but nothing is played.
    random.queue({2});
    call_guest_v(gva::PickChannel2State, {p});
    EXPECT_EQ(random.bounds, std::vector<uint32_t>{3});
    EXPECT_EQ(calls.count(gva::AnimPlay), 0u);
}

TEST_F(PlayerStateTest, TheFirstChannelQueries) {
    const GuestVa p = player(1);
    give_model(p);
    struct Case {
        uint32_t word24, flags, set24, flag10;
    };
    // Only 0xFFFFFFFF counts as unset in the word at +24; 0 counts as set. The flag query looks at
    // bit 0x10 alone: 0xFFFFFFEF has every other bit and still answers 0.
    for (const Case& k : {Case{0xFFFFFFFF, 0x10, 0, 1}, Case{0, 0xFFFFFFEF, 1, 0}, Case{7, 0x11, 1, 1}}) {
        store32(channel(0) + 24, k.word24);
        store32(channel(0) + 16, k.flags);
        EXPECT_EQ(call_guest(gva::PlayerAnimWord24Set, {p}), k.set24);
        EXPECT_EQ(call_guest(gva::PlayerAnimFlag10Set, {p}), k.flag10);
    }
}

TEST_F(PlayerStateTest, TheLandingFramesTakeTheLaterRootThatPassesTruncated) {
    // g = 1 (both gravity factors and the step 1), so with K3 4, K4 1, K5 2 the roots are the plain
    // (v +- sqrt(v v - 4 y)) / 2: for y 6 and v 5 they are 3 and 2, plus 0.75.
    const float k[][2] = {{0x231F94, 1.0f}, {0x23120C, 1.0f}, {0x231280, 4.0f}, {0x231228, 1.0f},
                          {0x2311DC, 2.0f}, {0x232090, 0.75f}};
    // The addresses pass through float without loss because they are below 2^24; a larger one
    // could be rounded to a different address.
    for (const auto& c : k) guest_store<float>(static_cast<GuestVa>(c[0]), c[1]);
    calls.fake_f(gva::GetFrameStep, 0, 1.0);
    calls.fake_f(gva::SqrtFast, 1, [](const GuestCall&) {
        // The argument is read as a float just above the return address. A negative value gives 0
        // here, which the last case relies on.
        const float d = guest_load<float>(cpu.esp + 4);
        return d > 0 ? std::sqrt(static_cast<double>(d)) : 0.0;
    });
    const GuestVa p = player(12);
    struct Case {
        float y, v, threshold;
        uint32_t frames;
    };
    // The threshold is strict and is compared with the bare root, before 0.75 is added. At 2.5 the
    // root 2 fails although 2.75 would pass, leaving 3.75 and so 3; at 3.0 even the root 3 fails
    // and the answer is 1. In the last case 36 - 40 is negative, so both roots are 6 / 2 = 3.
    const Case cases[] = {
        {6, 5, 1.0f, 2},    // both pass: the second root's 2.75 truncated
        {6, 5, 2.5f, 3},    // only the first: 3.75 truncated
        {6, 5, 3.0f, 1},    // neither is above the threshold
        {10, 6, -5.0f, 3},  // no real root (the square root 0): both 3.0 + 0.75, truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        calls.clear();
        guest_store<float>(0x2311C8, c.threshold);
        guest_store<float>(p + kPosY, c.y);
        guest_store<float>(p + kStepY, c.v);
        EXPECT_EQ(call_guest(gva::PlayerMoveTicks, {p}), c.frames);
        // The step and the square root are fetched anew for each of the two roots, even when
        // neither root passes.
        EXPECT_EQ(calls.count(gva::GetFrameStep), 2u);
        EXPECT_EQ(calls.count(gva::SqrtFast), 2u);
    }
}

TEST_F(PlayerStateTest, RoundingRaisesOnlyAFractionAboveTheThreshold) {
    // The landing test stores other values at these same two addresses, so each test has to set
    // its own. Here 0.5 is the threshold and 1.0 the amount added.
    guest_store<float>(0x23120C, 0.5f);
    guest_store<float>(0x2311C8, 1.0f);
    // The value is truncated toward zero and raised only if what was cut off is above 0.5: 2.75
    // leaves 0.75 and becomes 3, while 2.5 leaves exactly 0.5 and stays 2. Negative values leave a
    // negative fraction, so they are never raised: -2.75 leaves -0.75 and gives -2.
    const float cases[][2] = {{2.5f, 2.0f}, {2.75f, 3.0f}, {2.25f, 2.0f}, {-2.75f, -2.0f}, {-2.5f, -2.0f},
                              {4.0f, 4.0f}, {-3.0f, -3.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_EQ(call_guest_f(gva::RoundToInt, {f32_bits(c[0])}), c[1]) << c[0];
}
