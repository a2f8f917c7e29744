// The official's decision on a challenge and the move-kind steering.
#include <bit>
#include <cmath>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/setup/official_names.h"
#include "title/text/match_helpers_names.h"

// Checks two guest routines for the official: the yes or no decision on a challenge between two
// players, and the steering that turns a move kind into a state, speed, velocity and rotation. The
// decision passes a row of gates, then an option draw, then a draw against a scaled chance, and
// the scripted random values show how far it got. The steering reads heading, mark and kind from
// the official's record and either moves it, turns it to the ball or leaves it alone. Marker
// values stored beforehand reveal which fields were written.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

namespace {
using namespace official;

constexpr GuestVa kTable = 0x2B4E94, kTableIndex = 0x389ADC;

class OfficialDecide : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official();
        // The challenged player of side 1, 300 from the goal end x -1800 that it attacks with
        // the ends not swapped.
        guest_store<float>(player(13) + 236, -1500.0f);
        guest_store<float>(player(13) + 244, 0.0f);
        // The index picks a 16-bit entry, so index 3 means byte offset 3 * 2 = 6, the halfword
        // stored next. Its value 0 leaves the chance unscaled until a test changes it.
        store32(kTableIndex, 3);
        store16(kTable + 6, 0);
    }
    // Guest arguments are 32-bit words, so the float goes over as its bit pattern and not as a
    // converted integer.
    uint32_t decide(GuestVa a, GuestVa b, float chance) {
        return call_guest(gva::ExtraPlayerDecide, {a, b, std::bit_cast<uint32_t>(chance)});
    }
};

// Each row lists exactly the random values its path should use up, so one left in randoms means a
// gate returned too early. The distance limit is 700 and inclusive: from the goal end at -1800, x
// -1100 is 700 away and passes, while -1099 is 701 away and fails. The option draw must be
// strictly below the share: with 40, a draw of 39 passes and 40 fails, and with 0 even a draw of 0
// fails.
TEST_F(OfficialDecide, GatesReturnBeforeTheDrawsAfterThem) {
    const struct {
        const char* path;
        GuestVa a, b;
        uint32_t busy, situation, swaps, wide, option;
        float b_x;
        std::vector<uint32_t> draws;
        uint32_t want;
    } cases[] = {
        {"challenger no player", 0x100, player(13), 0, 3, 0, 0, 100, -1500, {}, 0},
        {"challenged no player", player(1), 0x100, 0, 3, 0, 0, 100, -1500, {}, 0},
        {"busy official", player(1), player(13), kBusy, 3, 0, 0, 100, -1500, {}, 0},
        {"not open play", player(1), player(13), 0, 4, 0, 0, 100, -1500, {}, 0},
        {"far from its goal end", player(1), player(13), 0, 3, 0, 0, 100, 1500, {}, 0},
        {"the ends swapped", player(1), player(13), 0, 3, 1, 0, 100, 1500, {10, 10}, 1},
        {"beyond the distance", player(1), player(13), 0, 3, 0, 0, 100, -1099, {}, 0},
        {"at the distance", player(1), player(13), 0, 3, 0, 0, 100, -1100, {10, 10}, 1},
        {"wide end zone", player(1), player(13), 0, 3, 0, 1, 100, -1500, {}, 0},
        {"option draw at the share", player(1), player(13), 0, 3, 0, 0, 40, -1500, {40}, 0},
        {"option draw below the share", player(1), player(13), 0, 3, 0, 0, 40, -1500, {39, 10}, 1},
        {"option zero", player(1), player(13), 0, 3, 0, 0, 0, -1500, {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Every input is set again for each row, since guest memory and scripted answers carry
        // over from the row before.
        store32(kExtraPlayer + kFlags2, c.busy);
        scripted.situation = c.situation;
        scripted.swaps = c.swaps;
        scripted.wide_zone = c.wide;
        scripted.option_a = c.option;
        guest_store<float>(player(13) + 236, c.b_x);
        randoms.assign(c.draws.begin(), c.draws.end());
        EXPECT_EQ(decide(c.a, c.b, 50.0f), c.want);
        EXPECT_TRUE(randoms.empty());
    }
}

// A central end zone multiplies the chance by 1.5, a table value of 15 by 0.5 and one of 8 by 2;
// other values leave it as it is. Factors combine without a cap: 40 * 1.5 * 2 = 120 and 90 * 1.5 *
// 2 = 270. The result is rounded before the comparison, so 10.6 becomes 11 and a draw of 10 wins,
// while 10.4 becomes 10 and the same draw loses.
TEST_F(OfficialDecide, TheChanceIsScaledRoundedAndDrawnAgainst) {
    const struct {
        const char* path;
        float chance;
        uint32_t central;
        int16_t table;
        uint32_t last_draw, want;
        float scaled;
    } cases[] = {
        {"below the chance", 50, 0, 0, 49, 1, 50},
        {"at the chance", 50, 0, 0, 50, 0, 50},
        {"central end zone", 40, 1, 0, 59, 1, 60},
        {"central end zone, at", 40, 1, 0, 60, 0, 60},
        {"table value 15", 50, 0, 15, 24, 1, 25},
        {"table value 15, at", 50, 0, 15, 25, 0, 25},
        {"table value 8", 30, 0, 8, 59, 1, 60},
        {"other table values", 30, 0, 9, 30, 0, 30},
        {"both factors", 40, 1, 8, 119, 1, 120},
        {"rounded up", 10.6f, 0, 0, 10, 1, 11},
        {"rounded down", 10.4f, 0, 0, 10, 0, 10},
        {"zero chance", 0, 0, 0, 0, 0, 0},
        {"a hundred", 100, 0, 0, 99, 1, 100},
        {"more than a hundred", 90, 1, 8, 99, 1, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        scripted.central_zone = c.central;
        store16(kTable + 6, static_cast<uint16_t>(c.table));
        // The 5 is spent on the option draw; only last_draw is compared with the chance.
        randoms.assign({5, c.last_draw});
        const uint32_t chance = std::bit_cast<uint32_t>(c.chance);
        // Pushing the arguments by hand finds the address where the third one will lie. After
        // three pushes esp points at the first argument, so the chance is at esp + 8. Adding 12
        // restores esp, and call_guest then lays its own arguments over the same words.
        push32(chance);
        push32(player(13));
        push32(player(1));
        const GuestVa slot = cpu.esp + 8;
        cpu.esp += 12;
        EXPECT_EQ(call_guest(gva::ExtraPlayerDecide, {player(1), player(13), chance}), c.want);
        EXPECT_TRUE(randoms.empty());
        // The third argument slot holds the scaled, rounded chance.
        EXPECT_EQ(guest_load<float>(slot), c.scaled);
    }
}

// Fills velocity and rotation with markers, 7.0 and 0x77777777, so that an untouched field can be
// told from a written one. The mark is 1.0, which counts as set and keeps the turn to the ball out
// of play until a test stores kNoMarkBits.
class OfficialSteering : public OfficialDecide {
protected:
    void SetUp() override {
        OfficialDecide::SetUp();
        guest_store<float>(kExtraPlayer + kVelocity, 7.0f);
        store32(kExtraPlayer + kRotation, 0x77777777);
        store32(kExtraPlayer + kMark, 0x3F800000);
    }
    // Returns the requested states in call order and, on the way, checks that each request was for
    // the official with zeros in the last two arguments.
    std::vector<uint32_t> states() const {
        std::vector<uint32_t> out;
        for (const CallLog::Call& c : log.calls_of(gva::SetPlayerState)) {
            EXPECT_EQ(c.arg[0], kExtraPlayer);
            EXPECT_EQ(c.arg[2], 0u);
            EXPECT_EQ(c.arg[3], 0u);
            out.push_back(c.arg[1]);
        }
        return out;
    }
};

// The sector selects the state for the middle and near kinds, while the far kind uses 327 in all
// four. The frame step here is 0.5, so the speeds are 3.0 * 0.5 = 1.5, 1.5 * 0.5 = 0.75 and 1.5 *
// 0.625 = 0.9375; the far kind applies the step twice.
TEST_F(OfficialSteering, StatesBySectorAndKind) {
    const struct {
        uint32_t kind;
        uint32_t states[4];
        float speed;
    } kinds[] = {
        {kMiddle, {327, 329, 332, 335}, 3.0f * 0.5f},
        {kNear, {34, 36, 37, 35}, 1.5f * 0.5f},
        {kFar, {327, 327, 327, 327}, (3.0f * 0.5f) * (1.25f * 0.5f)},
    };
    guest_store<float>(kExtraPlayer + kMoveHeading, 0.0f);
    for (const auto& k : kinds) {
        for (uint32_t sector = 0; sector < 4; ++sector) {
            SCOPED_TRACE(testing::Message() << k.kind << " " << sector);
            store32(kExtraPlayer + kMoveKind, k.kind);
            scripted.sector = sector;
            log.clear();
            call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
            EXPECT_EQ(states(), (std::vector<uint32_t>{k.states[sector]}));
            const CallLog::Call s = log.calls_of(gva::TargetSectorByHeading)[0];
            EXPECT_EQ((std::vector<uint32_t>{s.arg[0], s.arg[1], s.arg[2]}),
                      (std::vector<uint32_t>{kExtraPlayer, kExtraPlayer + kTarget, kExtraPlayer + kPosition}));
            EXPECT_EQ(guest_load<float>(kExtraPlayer + kSpeed), k.speed);
            // Heading 0: the velocity runs along z.
            EXPECT_NEAR(guest_load<float>(kExtraPlayer + kVelocity), 0.0f, 1e-4);
            EXPECT_NEAR(guest_load<float>(kExtraPlayer + kVelocity + 8), k.speed, 1e-4 * k.speed);
            // 0xBFC90FDB is the float nearest to minus half pi.
            EXPECT_EQ(load32(kExtraPlayer + kRotation), 0xBFC90FDBu);
            EXPECT_EQ(guest_load<float>(kExtraPlayer + kHeading), 0.0f);
            EXPECT_EQ(load32(kExtraPlayer + kRotation + 8), 0u);
            EXPECT_EQ(guest_load<float>(kExtraPlayer + kRotation + 12), 1.0f);
        }
    }
}

// The step changes with each reading. The far kind reads 0.5 and then 0.25, giving 1.5 * 0.3125 =
// 0.46875; a single reading used twice would give 0.9375. The middle kind that follows gets the
// third value, 0.125, and so 0.375.
TEST_F(OfficialSteering, EachProductReadsTheFrameStepAnewAndKindFarSetsItsStateFirst) {
    const float steps[] = {0.5f, 0.25f, 0.125f};
    unsigned n = 0;
    ScopedFake step(gva::GetFrameStep, [&] {
        // The guest takes a float result from the x87 stack, so the fake loads it there and
        // returns by itself.
        fld(steps[n++ % 3]);
        ret();
    });
    std::vector<uint32_t> rotation_at_state;
    // Captures the rotation at the moment of the state request: still the marker for the far kind,
    // already written for the middle one.
    log.fake(gva::SetPlayerState, [&](const CallLog::Call&) {
        rotation_at_state.push_back(load32(kExtraPlayer + kRotation));
        return 0u;
    });
    guest_store<float>(kExtraPlayer + kMoveHeading, 0.5f);
    store32(kExtraPlayer + kMoveKind, kFar);
    call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
    EXPECT_EQ(step.calls(), 2u);
    EXPECT_EQ(guest_load<float>(kExtraPlayer + kSpeed), (3.0f * 0.5f) * (1.25f * 0.25f));
    EXPECT_EQ(guest_load<float>(kExtraPlayer + kHeading), 0.5f);
    // Kind 1 sets the rotation before its state.
    store32(kExtraPlayer + kRotation, 0x77777777);
    store32(kExtraPlayer + kMoveKind, kMiddle);
    call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
    EXPECT_EQ(rotation_at_state, (std::vector<uint32_t>{0x77777777, 0xBFC90FDB}));
    EXPECT_EQ(guest_load<float>(kExtraPlayer + kSpeed), 3.0f * 0.125f);
}

TEST_F(OfficialSteering, NoHeadingAndNoMarkFacesTheBallWhateverTheKind) {
    guest_store<float>(kExtraPlayer + kPosX, 20.0f);
    const struct {
        float bx, bz;
    } balls[] = {{120, 0}, {20, 100}, {-80, -100}};
    for (const auto& b : balls) {
        guest_store<float>(kBall, b.bx);
        guest_store<float>(kBall + 8, b.bz);
        for (const uint32_t kind : {kAtRest, kMiddle, kFar, kNear}) {
            SCOPED_TRACE(testing::Message() << b.bx << " " << b.bz << " kind " << kind);
            store32(kExtraPlayer + kMoveKind, kind);
            // Both words are stored anew on each pass, so nothing an earlier call wrote can lead
            // this one into another branch.
            store32(kExtraPlayer + kMoveHeading, kNoMarkBits);
            store32(kExtraPlayer + kMark, kNoMarkBits);
            log.clear();
            call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
            EXPECT_EQ(states(), (std::vector<uint32_t>{10}));
            // The heading is measured from the z axis with x as the first atan2 argument. From x
            // 20 the three balls give atan2(100, 0), a quarter turn, then atan2(0, 100), which is
            // 0, and atan2(-100, -100), minus three eighths of a turn.
            EXPECT_NEAR(guest_load<float>(kExtraPlayer + kHeading), std::atan2(b.bx - 20.0f, b.bz), 2e-3);
            EXPECT_EQ(log.count(gva::TargetSectorByHeading), 0u);
            // Velocity and rotation are not cleared.
            EXPECT_EQ(guest_load<float>(kExtraPlayer + kVelocity), 7.0f);
            EXPECT_EQ(load32(kExtraPlayer + kRotation), 0x77777777u);
        }
    }
}

TEST_F(OfficialSteering, AHeadingWithKindZeroOrAMarkAloneWritesNothing) {
    // A heading with kind 0.
    guest_store<float>(kExtraPlayer + kMoveHeading, 1.0f);
    store32(kExtraPlayer + kMoveKind, kAtRest);
    call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
    // No heading but a mark.
    store32(kExtraPlayer + kMoveHeading, kNoMarkBits);
    // The mark is still the 1.0 from SetUp, so a moving kind alone must not start either the
    // steering or the turn to the ball.
    store32(kExtraPlayer + kMoveKind, kMiddle);
    call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(guest_load<float>(kExtraPlayer + kVelocity), 7.0f);
    EXPECT_EQ(load32(kExtraPlayer + kRotation), 0x77777777u);
    EXPECT_EQ(load32(kExtraPlayer + kSpeed), 0u);
}

TEST_F(OfficialSteering, ABusyRecordKeepsEverything) {
    store32(kExtraPlayer + kFlags2, kBusy);
    store32(kExtraPlayer + kMoveHeading, kNoMarkBits);
    store32(kExtraPlayer + kMark, kNoMarkBits);
    // Each kind is run twice, first with neither heading nor mark, which would turn an idle
    // official to the ball, then with a heading, which would steer it. The busy flag must stop
    // both.
    for (const uint32_t kind : {kAtRest, kMiddle, kFar, kNear}) {
        store32(kExtraPlayer + kMoveKind, kind);
        call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
        guest_store<float>(kExtraPlayer + kMoveHeading, 0.25f);
        call_guest_v(gva::ApplyMoveKind, {kExtraPlayer});
        // Takes the heading away again so that the next kind also begins with the turn to the
        // ball.
        store32(kExtraPlayer + kMoveHeading, kNoMarkBits);
    }
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(log.count(gva::TargetSectorByHeading), 0u);
    EXPECT_EQ(guest_load<float>(kExtraPlayer + kVelocity), 7.0f);
    EXPECT_EQ(load32(kExtraPlayer + kRotation), 0x77777777u);
}
}  // namespace
