// The kick-off line-up over the four combinations of a player's side and swapped ends, the roles
// of the kicking half, the players left alone, the pads of both sides; the ball taken from its
// owner at a restart, the pad handed to a player taking the ball and the velocity from speed and
// angle.
#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace {
constexpr GuestVa kTable = 0x28C730;
constexpr uint32_t kRowBytes = 440;
constexpr uint32_t kFacePlus = 0x3FC90FDB, kFaceMinus = 0xBFC90FDB;

struct Entry {
    float x, y, z, active, role;
};
// Entry k of a half: the kicking half at x 100 + k, the other at 200 + k; entry 4 of the kicking
// half inactive (0.9 truncates to 0), entry 9 of each half the owner's mark, entry 10 of each the
// receiver's mark (only the kicking half's count).
Entry entry(uint32_t row, bool kicking, uint32_t k) {
    const float base = (kicking ? 100.0f : 200.0f) + 1000.0f * row;
    const float role = k == 9 ? 1.0f : k == 10 ? 2.0f : 7.0f;
    return {base + k, 0.5f + k, 10.0f + k, kicking && k == 4 ? 0.9f : 1.7f, role};
}

class KickOffTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        for (uint32_t row = 0; row < 2; ++row)
            for (uint32_t half = 0; half < 2; ++half)
                for (uint32_t k = 0; k < kSideSize; ++k) {
                    const Entry e = entry(row, half == 0, k);
                    const GuestVa va = kTable + kRowBytes * row + 220 * half + 20 * k;
                    for (const auto& [off, v] : {std::pair{0u, e.x}, {4u, e.y}, {8u, e.z}, {12u, e.active}, {16u, e.role}})
                        guest_store<float>(va + off, v);
                }
        guest_store<float>(0x2311C8, 1.0f);
        guest_store<float>(0x2311DC, 2.0f);
        calls.fake(gva::SetAttackingSide, 1, [this](const GuestCall& c) {
            attacking_side = c.word(0);
            return 0u;
        });
        calls.fake(gva::PlaceObjectNode, 1);
        calls.fake(gva::RunObjectModel, 1);
        calls.fake(gva::PickReceiverWeightedState, 1);
        calls.fake(gva::PickWeightedState, 2);
        // Everything the line-up resets carries something else first.
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            set_word(i, kFlags2, 0xFF);
            set_word(i, kHandOver, 5);
            set_word(i, kFlags, 0x100001);
            set_word(i, kPad, i < 4 ? i : kNoPlayer);
            set_word(i, kModel, 0x7000 + i);
            put_vec(player(i) + kStep, 1, 2, 3, 4);
        }
        set_ball(-5000.0f, 0, 0);
    }
    std::vector<uint32_t> picked(GuestVa va) const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : calls.of(va)) out.push_back(load32(c.word(0)));
        return out;
    }
};

TEST_F(KickOffTest, PositionsFacingAndResetsOverSidesAndSwappedEnds) {
    for (uint32_t swaps = 0; swaps < 2; ++swaps)
        for (uint32_t kicking = 0; kicking < 2; ++kicking) {
            SCOPED_TRACE(testing::Message() << "swapped " << swaps << ", kicking side " << kicking);
            swapped = swaps;
            call_guest_v(gva::PlaceTeamsForKickOff, {1, kicking});
            EXPECT_EQ(attacking_side, kicking);
            for (uint32_t i = 0; i < kPlayerCount; ++i) {
                const uint32_t side = i / kSideSize, k = i % kSideSize;
                const Entry e = entry(1, side == kicking, k);
                // Side 0 negated once, a swap negates once more.
                const float sign = (side == 0 ? -1.0f : 1.0f) * (swaps ? -1.0f : 1.0f);
                EXPECT_EQ(f(player(i) + kPosX), sign * e.x) << i;
                EXPECT_EQ(f(player(i) + kPosY), sign * e.y) << i;
                EXPECT_EQ(f(player(i) + kPosZ), sign * e.z) << i;
                EXPECT_EQ(words(player(i) + kVecA, 3), (std::vector<uint32_t>{fw(e.x), fw(e.y), fw(e.z)})) << i;
                const uint32_t active = side == kicking && k == 4 ? 0 : 1;
                EXPECT_EQ(word(i, kActive), active) << i;
                EXPECT_EQ(word(i, kMode), active ? 3u : 6u) << i;
                const uint32_t face = side == swaps ? kFacePlus : kFaceMinus;
                EXPECT_EQ(words(player(i) + kVecE, 3), (std::vector<uint32_t>{0, face, 0})) << i;
                EXPECT_EQ(words(player(i) + kVecF, 3), (std::vector<uint32_t>{0, face, 0})) << i;
                EXPECT_EQ(word(i, kMoveHeading), kNoAngleBits);
                EXPECT_EQ(word(i, kMarkB), kNoAngleBits);
                EXPECT_EQ(word(i, kFlags2), 0u);
                EXPECT_EQ(word(i, kFlags), 1u);
                EXPECT_EQ(words(player(i) + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)})) << i;
            }
            // Empty pad lists leave every pad unassigned; nobody took one, so no hand-over.
            for (uint32_t i = 0; i < kPlayerCount; ++i) {
                EXPECT_EQ(word(i, kPad), kNoPlayer) << i;
                EXPECT_EQ(word(i, kHandOver), 0u) << i;
            }
            EXPECT_EQ(slot(0), 9 + kSideSize * kicking);  // the kicking half's owner mark only
            EXPECT_EQ(slot(2), kNoPlayer);
            EXPECT_EQ(slot(3), 10 + kSideSize * kicking);
            EXPECT_EQ(calls.count(gva::RunObjectModel), kPlayerCount);
            EXPECT_EQ(calls.of(gva::RunObjectModel)[5].word(0), 0x7005u);
            calls.clear();
        }
}

TEST_F(KickOffTest, RolesReceiverDrawsAndThePlayersLeftAlone) {
    set_slot(3, 3);  // a stale receiver before the new one
    set_word(5, kBusy, 1);
    set_word(5, kPad, 2);
    set_position(player(5), 9, 9, 9);
    call_guest_v(gva::PlaceTeamsForKickOff, {0, 0});
    EXPECT_EQ(picked(gva::PickReceiverWeightedState), (std::vector<uint32_t>{3, 10}));
    std::vector<uint32_t> others;
    for (uint32_t i = 0; i < kPlayerCount; ++i)
        if (i != 3 && i != 10 && i != 5) others.push_back(i);
    EXPECT_EQ(picked(gva::PickWeightedState), others);
    for (const GuestCall& c : calls.of(gva::PickWeightedState)) EXPECT_EQ(c.word(1), 1u);
    // The busy player keeps every field.
    EXPECT_EQ(f(player(5) + kPosX), 9.0f);
    EXPECT_EQ(word(5, kFlags2), 0xFFu);
    EXPECT_EQ(word(5, kHandOver), 5u);
    EXPECT_EQ(word(5, kPad), 2u);
    EXPECT_EQ(word(5, kFlags), 0x100001u);
    EXPECT_EQ(calls.count(gva::PlaceObjectNode), kPlayerCount - 1);

    // The owner's mark is tested first: with both marks equal, entry 10 also becomes the owner and
    // never the receiver.
    guest_store<float>(0x2311DC, 1.0f);
    guest_store<float>(kTable + 16 + 20 * 10, 1.0f);
    set_slot(3, kNoPlayer);
    call_guest_v(gva::PlaceTeamsForKickOff, {0, 0});
    EXPECT_EQ(slot(0), 10u);
    EXPECT_EQ(slot(3), kNoPlayer);
}

TEST_F(KickOffTest, ThePadsOfBothSides) {
    // The kicking side's first used entry is taken from the busy player who holds it.
    set_word(5, kBusy, 1);
    set_word(5, kPad, 2);
    side_lists[1][0] = kNoPlayer;
    side_lists[1][1] = 2;
    side_lists[1][2] = 3;
    side_lists[0][0] = 1;
    side_lists[0][1] = 0;
    // The other side's nearest free player to the ball: entry 3 lands at -(203, 3.5, 13).
    fake_exact_roots(calls);
    set_ball(-203.5f, -3.5f, -13.0f);
    call_guest_v(gva::PlaceTeamsForKickOff, {0, 1});
    EXPECT_EQ(word(20, kPad), 2u);  // the owner
    EXPECT_EQ(word(5, kPad), kNoPlayer);
    EXPECT_EQ(word(3, kPad), 1u);
    EXPECT_EQ(cursors[1], 2u);
    EXPECT_EQ(cursors[0], 1u);
    for (uint32_t i = 0; i < kPlayerCount; ++i)
        if (i != 20 && i != 3) {
            EXPECT_EQ(word(i, kPad), kNoPlayer) << i;
        }

    // Nobody holds the entry: the owner receives it directly. No owner mark: the pad stays.
    call_guest_v(gva::PlaceTeamsForKickOff, {0, 1});
    EXPECT_EQ(word(20, kPad), 2u);
    EXPECT_EQ(word(3, kPad), 1u);
    guest_store<float>(kTable + 16 + 20 * 9, 7.0f);
    call_guest_v(gva::PlaceTeamsForKickOff, {0, 1});
    EXPECT_EQ(slot(0), kNoPlayer);
    EXPECT_EQ(word(20, kPad), kNoPlayer);
    EXPECT_EQ(cursors[1], 2u);
    // No free player on the other side: its cursor stays at the start.
    set_word(5, kBusy, 0);
    for (uint32_t k = 0; k < kSideSize; ++k) guest_store<float>(kTable + 220 + 20 * k + 12, 0.0f);
    call_guest_v(gva::PlaceTeamsForKickOff, {0, 1});
    EXPECT_EQ(cursors[0], 0u);
    for (uint32_t i = 0; i < kSideSize; ++i) EXPECT_EQ(word(i, kPad), kNoPlayer) << i;
}

TEST_F(KickOffTest, Mode18LineUpKicksWithSideZero) {
    set_word(7, kBusy, 1);
    set_word(7, kMode, 2);
    attacking_side = 1;
    call_guest_v(gva::ResetPlayersToMode18, {});
    EXPECT_EQ(attacking_side, 0u);
    EXPECT_EQ(slot(0), 9u);
    for (uint32_t i = 0; i < kPlayerCount; ++i) EXPECT_EQ(word(i, kMode), i == 7 ? 2u : 18u) << i;
}

TEST_F(KickOffTest, BallReleasedOnlyInPhasesThreeAndFourWithAnOwner) {
    struct Case {
        uint32_t phase, owner;
        bool released;
    };
    for (const Case& c : {Case{3, 6, true}, Case{4, 6, true}, Case{2, 6, false}, Case{5, 6, false}, Case{3, kNoPlayer, false}}) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << ", owner " << c.owner);
        calls.clear();
        store32(kMatchPhase, c.phase);
        store32(kBallMode, 1);
        store32(kBallState + 0x128, 0);
        set_slot(0, c.owner);
        call_guest_v(gva::StopPlayForRestart, {});
        EXPECT_EQ(load32(kMatchPhase), c.released ? 2u : c.phase);
        EXPECT_EQ(load32(kBallMode), c.released ? 4u : 1u);
        EXPECT_EQ(slot(0), c.released ? kNoPlayer : c.owner);
        EXPECT_EQ(load32(kBallState + 0x128), c.released ? 10u : 0u);
        EXPECT_EQ(picked(gva::PickWeightedState), c.released ? std::vector<uint32_t>{6} : std::vector<uint32_t>{});
        if (c.released) {
            EXPECT_EQ(calls.of(gva::PickWeightedState)[0].word(1), 1u);
        }
    }
}

TEST_F(KickOffTest, ControlTakenFromTheNearestPadDrivenMate) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        set_word(i, kPad, kNoPlayer);
        for (uint32_t j = 0; j < kPlayerCount; ++j) set_distance(i, j, i == j ? 0.0f : 500.0f);
    }
    set_word(2, kPad, 1);
    set_word(3, kPad, 0);
    set_distance(4, 3, 100.0f);
    set_word(4, kHandOver, 1);
    call_guest_v(gva::TakeControlFromNearestMate, {player(4)});
    EXPECT_EQ(slot(0), 4u);
    EXPECT_EQ(word(4, kPad), 0u);
    EXPECT_EQ(word(3, kPad), kNoPlayer);
    EXPECT_EQ(word(4, kHandOver), 0u);

    // Inactive: only the owner changes.
    set_active(2, 0);
    set_word(2, kHandOver, 1);
    call_guest_v(gva::TakeControlFromNearestMate, {player(2)});
    EXPECT_EQ(slot(0), 2u);
    EXPECT_EQ(word(2, kPad), 1u);
    EXPECT_EQ(word(2, kHandOver), 1u);

    // No pad and no pad-driven mate: pad -1, whose search gives the first record without a pad.
    std::vector<std::vector<uint32_t>> transfers;
    calls.fake(gva::TransferPlayerControl, 3, [&](const GuestCall& c) {
        transfers.push_back({c.word(0), c.word(1), c.word(2)});
        return 0u;
    });
    call_guest_v(gva::TakeControlFromNearestMate, {player(15)});
    EXPECT_EQ(transfers, (std::vector<std::vector<uint32_t>>{{player(15), player(0), kNoPlayer}}));
}

TEST_F(KickOffTest, VelocityFromSpeedAndAngleKeepsTheFourthFloat) {
    std::vector<float> angles;
    calls.fake_f(gva::SinFast, 1, [&](const GuestCall& c) { angles.push_back(f32_from_bits(c.word(0))); return 0.6; });
    calls.fake_f(gva::CosFast, 1, [&](const GuestCall& c) { angles.push_back(f32_from_bits(c.word(0))); return 0.8; });
    guest_store<float>(player(3) + kMoveHeading, 0.25f);
    guest_store<float>(player(3) + kSpeed, 3.0f);
    put_vec(player(3) + kStep, 9, 9, 9, 7.0f);
    call_guest_v(gva::SetVelocityFromSpeedAndAngle, {player(3)});
    EXPECT_EQ(angles, (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(f(player(3) + kStepX), static_cast<float>(3.0 * static_cast<double>(0.6f)));
    EXPECT_EQ(f(player(3) + kStepY), 0.0f);
    EXPECT_EQ(f(player(3) + kStepZ), static_cast<float>(3.0 * static_cast<double>(0.8f)));
    EXPECT_EQ(f(player(3) + kStepX + 12), 7.0f);
}
}  // namespace
