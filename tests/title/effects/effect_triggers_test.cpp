// The triggers by effect id over a fake effect table whose entries point at group records of the
// pool: each family as a table of its triggers with their ids, verbs and points (a missing effect
// left out, the others still handled), the matrix-placed and ball-following triggers, the on-screen
// test and its three users, the marker pairs on a fake model and the texture look-up.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"
#include "title/effects/effect_trigger_names.h"

// The names bound here are the calls that the fixture's SetUp puts recorders on. They are used
// below as gva::Name, so an address must match the one the triggers call or the recorder would see
// nothing.
GUEST_EXTERN(ObjSetField36_07A1E7, 0x07A1E7)
GUEST_EXTERN(SetSpotCount, 0x071F2F)
GUEST_EXTERN(ResetSpotCount, 0x071F20)
GUEST_EXTERN(GetMatchMatrixA, 0x08F390)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(GetLoweredBallPos, 0x097BE3)
GUEST_EXTERN(GetSetupEffectSet, 0x162440)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetModelPartPos, 0x08F330)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(ViewProjectPointCopy, 0x160DAE)
GUEST_EXTERN(SlotObjectGet, 0x15B590)
GUEST_EXTERN(EngMatrixRotate, 0x1A5093)
GUEST_EXTERN(EngMatrixTranslate, 0x1A5842)
GUEST_EXTERN(EngTexDictFindTexture, 0x1A67CB)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;

namespace {
// The two matrices lie 0x40 bytes apart, which is the 16 words of one matrix. Writing 16 words
// from kMatrix32 therefore stops just short of kMatrix33.
constexpr GuestVa kMatrix32 = 0x3B3020, kMatrix33 = 0x3B3060, kMatchMatrix = 0x33EE40, kLoweredBall = 0x33EDD0,
                  kBallState = 0x33EF10, kStateBMode = 0x3B35FC;
// The spot position is four words, 0x3B300C to 0x3B3018, right after the marker count. The pair
// table holds two id words per pair, 8 bytes.
constexpr GuestVa kSpotPos = 0x3B300C, kMarkerCount = 0x3B3008, kMarkerPairs = 0x2B6DF4;
// kCamera is only handed back by one fake and compared in another's arguments, so it needs no
// memory behind it. kModel does, because the marker test builds a model there.
constexpr GuestVa kCamera = 0x00123400, kModel = kScratch + 0x2000;
constexpr uint32_t kWidth = 640, kHeight = 480;

// Start and halt are both expected as SetEffectActive calls, with 1 and 0 as the second argument,
// while stop is expected as a StopEffect call. The count check in the first test picks the
// recorder by this.
enum Verb { kStart, kHalt, kStop };

// Runs a trigger with its collaborators recorded. The fakes read the members at the bottom when
// they are called, not when they are set up, so a test can change an input between two calls
// without registering anything again. Checks slice the call log from an index taken just before
// the call under test.
class EffectTriggersTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        // With the table zeroed no id has a group, so an effect exists only where a test stores
        // one.
        test_guest_clear(kEffectTable, kEffectEntries * kEffectEntryBytes);
        // The effect routines are recorded and still run, which lets the tests check both the call
        // and the group it changed. The number is how many argument words are kept, and
        // whole-argument comparisons below depend on it.
        record_through(gva::IsValidEffectId, 1);
        record_through(gva::SetEffectActive, 2);
        record_through(gva::StopEffect, 1);
        record_through(gva::SetEffectPos, 4);
        record_through(gva::IsEffectActive, 1);
        record_through(gva::AttachEffectToVec, 2);
        record_through(gva::ObjSetField36_07A1E7, 2);
        // The spot-count calls are only recorded. Their order and argument are all that the tests
        // look at.
        record(gva::SetSpotCount, 1);
        record(gva::ResetSpotCount, 0);
        // The matrix is copied at the moment of the rotate call, which shows that the identity was
        // complete before the turn. The trailing {1} has the vector behind argument 1 captured as
        // well, read later as vecs[0].
        record(
            gva::EngMatrixRotate, 4, [this](const FxCall& c) { matrix_at_rotate = words(c.args[0], 16); }, {1});
        record(gva::EngMatrixTranslate, 3, {}, {1});
        record(gva::CrtRand, 0, [this](const FxCall&) { cpu.eax = rand_draw; });
        record(gva::GetSetupEffectSet, 0, [this](const FxCall&) { cpu.eax = effect_set; });
        record(gva::GetLoweredBallPos, 0, [](const FxCall&) { cpu.eax = kLoweredBall; });
        record(gva::GetBallState, 0, [](const FxCall&) { cpu.eax = kBallState; });
        record(gva::GetMatchMatrixA, 0, [](const FxCall&) { cpu.eax = kMatchMatrix; });
        record(gva::GetGameState, 0, [this](const FxCall&) { cpu.eax = game_state; });
        record(gva::GetSetupId, 0, [this](const FxCall&) { cpu.eax = setup_id; });
        // An index of 22 or more yields null just as a missing player does, so a trigger passing
        // on a wrong large index would show up as one that starts nothing.
        record(gva::GetPlayer, 1, [this](const FxCall& c) { cpu.eax = c.args[0] < 22 && player_exists ? kModel : 0; });
        // Three different coordinates make a swapped or unchanged component visible: the tests
        // expect (7, 0, 9) later, which proves that only y was replaced.
        record(gva::GetModelPartPos, 3, [](const FxCall& c) { put_vec(c.args[2], {7, 8, 9}); });
        record(gva::GetCurrentCamera, 0, [](const FxCall&) { cpu.eax = kCamera; });
        record(gva::GetCameraBufferWidth, 0, [](const FxCall&) { cpu.eax = kWidth; });
        record(gva::GetCameraBufferHeight, 0, [](const FxCall&) { cpu.eax = kHeight; });
        // The projection result is whatever the test put in `screen`, so screen cases need no real
        // camera. The point passed in is captured from argument 1.
        record(
            gva::ViewProjectPointCopy, 3,
            [this](const FxCall& c) {
                guest_store<float>(c.args[2], screen[0]);
                guest_store<float>(c.args[2] + 4, screen[1]);
                guest_store<float>(c.args[2] + 8, 1.0f);
            },
            {1});
        // Indexing the map gives 0 for a slot that the test did not list, which stands for an
        // empty slot.
        record(gva::SlotObjectGet, 1, [this](const FxCall& c) { cpu.eax = slots[c.args[0]]; });
        record(gva::EngTexDictFindTexture, 2, [this](const FxCall&) { cpu.eax = texture_found; });
        // These two are triggers themselves, but other triggers also call them. Recording them
        // while they still run shows the arguments passed between the two levels.
        record_through(gva::StartEffectAt, 5);
        record_through(gva::StartNextMarkerEffects, 2);
    }
    // Returns a copy of n consecutive words, so later writes to guest memory do not change what
    // was captured.
    static std::vector<uint32_t> words(GuestVa va, uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < n; ++i) w.push_back(load32(va + 4 * i));
        return w;
    }
    // A group for each id in the table, its flags `flags`; id 0 and ids not named keep no group.
    std::map<uint32_t, GuestVa> effects_for(std::initializer_list<uint32_t> ids, uint32_t flags = kFlagOwnPos) {
        std::map<uint32_t, GuestVa> out;
        for (const uint32_t id : ids) {
            const GuestVa g = new_group(flags);
            // An entry is found by id times the entry size, and only its group word is written.
            // Entries from an earlier call stay, which lets the ball test add 74 beside 40 and 72.
            store32(kEffectTable + kEffectEntryBytes * id + kEntryGroup, g);
            out[id] = g;
        }
        return out;
    }
    // Only the table's reference is cleared. The group record itself stays as it was, so a test
    // can still read it and prove that the trigger left it alone.
    static void forget(uint32_t id) { store32(kEffectTable + kEffectEntryBytes * id + kEntryGroup, 0); }
    // The validity check is used as the trace of an id look-up. The result keeps call order and
    // includes ids whose effect is missing, because the check comes before the group is needed.
    std::vector<uint32_t> looked_up(size_t from) const {
        std::vector<uint32_t> ids;
        for (const FxCall& c : calls_of(gva::IsValidEffectId, from)) ids.push_back(c.args[0]);
        return ids;
    }
    // Whether the group shows the verb: started (active), halted (off, children kept) or stopped
    // (off, children to go).
    static bool shows(GuestVa g, Verb verb) {
        const uint32_t flags = load16(g + kGroupFlags);
        switch (verb) {
        case kStart: return (flags & kFlagActive) != 0;
        // A group that was never started passes this too, so a halt is only proven on a group that
        // was active before the call.
        case kHalt: return (flags & (kFlagActive | kFlagReset)) == 0;
        case kStop: return (flags & kFlagActive) == 0 && (flags & kFlagReset) != 0;
        }
        // Reached only by a value outside the three enumerators, since each of them returns above.
        return false;
    }

    // The defaults describe a call that can go through: a player exists, a texture is found and
    // the point (100, 100) lies inside 640 by 480. Tests then vary only the inputs they are about.
    uint32_t rand_draw = 0, effect_set = 2, game_state = 3, setup_id = 1, texture_found = 1;
    bool player_exists = true;
    float screen[2] = {100, 100};
    std::map<uint32_t, uint32_t> slots;
    std::vector<uint32_t> matrix_at_rotate;
};

// --- One verb, and the spot counts ---------------------------------------------------------------

// Each trigger looks up its ids in order and applies its verb to every effect there is; with the
// first effect missing the others are still handled; family B sets its spot count afterwards, also
// without the effect.
TEST_F(EffectTriggersTest, TheSwitchTriggersApplyTheirVerbToEachEffectThereIs) {
    // The id list doubles as the expected look-up order, so the order within a row matters, as
    // with 41 before 45.
    const struct {
        GuestVa va;
        std::vector<uint32_t> ids;
        Verb verb;
        int spots;  // -1 none, 0 reset, else the count set
    } cases[] = {{gva::StartEffect36, {36}, kStart, -1},
                 {gva::StopEffect36, {36}, kStop, -1},
                 {gva::HaltEffect36, {36}, kHalt, -1},
                 {gva::StartEffect37, {37}, kStart, -1},
                 {gva::StopEffect37, {37}, kStop, -1},
                 {gva::HaltEffect37, {37}, kHalt, -1},
                 {gva::StartEffect31, {31}, kStart, -1},
                 {gva::HaltEffect31, {31}, kHalt, -1},
                 {gva::StartEffect30, {30}, kStart, -1},
                 {gva::HaltEffect30, {30}, kHalt, -1},
                 {gva::StartEffect15, {15}, kStart, -1},
                 {gva::HaltEffect15, {15}, kHalt, -1},
                 {gva::StartEffect14, {14}, kStart, -1},
                 {gva::HaltEffect14, {14}, kHalt, -1},
                 {gva::HaltEffect32, {32}, kHalt, -1},
                 {gva::HaltEffect33, {33}, kHalt, -1},
                 {gva::HaltEffect80, {80}, kHalt, -1},
                 {gva::HaltEffect35, {35}, kHalt, -1},
                 {gva::HaltCornerEffects41, {41, 45}, kHalt, -1},
                 {gva::HaltCornerEffects42, {42, 46}, kHalt, -1},
                 {gva::HaltCornerEffects43, {43, 47}, kHalt, -1},
                 {gva::HaltCornerEffects44, {44, 48}, kHalt, -1},
                 {gva::HaltEffects81To84, {81, 82, 83, 84}, kHalt, -1},
                 {gva::StartEffect13WithSpots, {13}, kStart, 2},
                 {gva::HaltEffect13WithSpots, {13}, kHalt, 0},
                 {gva::StartEffect34WithSpots, {34}, kStart, 10},
                 {gva::HaltEffect34WithSpots, {34}, kHalt, 0}};
    for (const auto& c : cases) {
        // For a trigger with one id, the second round leaves no effect at all; for 81 to 84 it
        // leaves three of four.
        for (const bool first_missing : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.va << " first missing " << first_missing);
            // Without this, groups of the previous round would remain in the table and a missing
            // effect would not be missing.
            test_guest_clear(kEffectTable, kEffectEntries * kEffectEntryBytes);
            std::vector<GuestVa> groups;
            for (const uint32_t id : c.ids) {
                // The group starts in the state opposite to the verb, so a trigger that does
                // nothing fails the check: stopped before a start, active before a halt or stop.
                groups.push_back(new_group(c.verb == kStart ? kFlagOwnPos : kFlagOwnPos | kFlagActive));
                store32(kEffectTable + kEffectEntryBytes * id + kEntryGroup, groups.back());
            }
            // Done after the group was stored, so groups[0] still names a record whose unchanged
            // state can be checked.
            if (first_missing) forget(c.ids[0]);
            const size_t from = calls().size();
            call_guest_v(c.va, {});
            // All ids are expected here in both rounds, since a missing group must not cut the
            // look-ups short.
            EXPECT_EQ(looked_up(from), c.ids);
            for (size_t i = 0; i < groups.size(); ++i) {
                const bool missing = first_missing && i == 0;
                // A present group must show the verb and a forgotten one must not. The forgotten
                // group still holds its opposite starting state, so the comparison with !missing
                // covers both.
                EXPECT_EQ(shows(groups[i], c.verb), !missing) << i;
            }
            // One verb call per effect that exists. For 81 to 84 that is 4, or 3 with the first
            // missing; for a single id 1, or 0.
            const size_t expected_verbs = c.ids.size() - (first_missing ? 1 : 0);
            EXPECT_EQ(calls_of(c.verb == kStop ? gva::StopEffect : gva::SetEffectActive, from).size(), expected_verbs);
            const std::vector<FxCall> set = calls_of(gva::SetSpotCount, from), reset = calls_of(gva::ResetSpotCount, from);
            EXPECT_EQ(set.size(), c.spots > 0 ? 1u : 0u);
            EXPECT_EQ(reset.size(), c.spots == 0 ? 1u : 0u);
            if (c.spots > 0) { EXPECT_EQ(set[0].args[0], static_cast<uint32_t>(c.spots)); }
            // The spot call must be the last one recorded. This also holds in the round with no
            // effect, where it shows that the count does not depend on the group being found.
            if (c.spots >= 0) { EXPECT_EQ(order_since(from).back(), c.spots > 0 ? gva::SetSpotCount : gva::ResetSpotCount); }
        }
    }
}

// --- Placed at fixed points unless running ------------------------------------------------------

// A stopped effect is placed at its point (the floats exact) and started; a running one is left
// where it is; a missing one leaves the others to be handled.
TEST_F(EffectTriggersTest, TheFixedPointTriggersPlaceAndStartOnlyStoppedEffects) {
    struct At {
        uint32_t id;
        Vec3 p;
    };
    // Corner pairs share one point, while 81 to 84 have one each. The order of a row is again the
    // expected look-up order.
    const struct {
        GuestVa va;
        std::vector<At> at;
    } cases[] = {{gva::StartCornerEffects41, {{41, {5760, 1000, 4104}}, {45, {5760, 1000, 4104}}}},
                 {gva::StartCornerEffects42, {{42, {-5760, 1000, 4104}}, {46, {-5760, 1000, 4104}}}},
                 {gva::StartCornerEffects43, {{43, {5760, 1000, -4104}}, {47, {5760, 1000, -4104}}}},
                 {gva::StartCornerEffects44, {{44, {-5760, 1000, -4104}}, {48, {-5760, 1000, -4104}}}},
                 {gva::StartEffect80, {{80, {3950, 210, -900}}}},
                 {gva::StartEffects81To84,
                  {{81, {-3796, -250, 750}}, {82, {-3596, -250, -300}}, {83, {-3596, -250, -2200}}, {84, {-3700, -250, -3500}}}},
                 {gva::StartEffect35, {{35, {0, 0, 0}}}}};
    for (const auto& c : cases) {
        for (const int variant : {0, 1, 2}) {  // all stopped, the first running, the first missing
            SCOPED_TRACE(testing::Message() << std::hex << c.va << std::dec << " variant " << variant);
            test_guest_clear(kEffectTable, kEffectEntries * kEffectEntryBytes);
            std::vector<GuestVa> groups;
            for (const At& a : c.at) {
                groups.push_back(new_group(kFlagOwnPos));
                // (1, 2, 3) is the target of no row, so finding it afterwards proves that the
                // group was not placed. The position is the first three words of the group.
                put_vec(groups.back(), {1, 2, 3});
                store32(kEffectTable + kEffectEntryBytes * a.id + kEntryGroup, groups.back());
            }
            // Variants 1 and 2 affect only the first effect; the later ones in a row act as the
            // control that must still be placed and started.
            if (variant == 1) store16(groups[0] + kGroupFlags, kFlagOwnPos | kFlagActive);
            if (variant == 2) forget(c.at[0].id);
            const size_t from = calls().size();
            call_guest_v(c.va, {});
            std::vector<uint32_t> ids;
            for (const At& a : c.at) ids.push_back(a.id);
            EXPECT_EQ(looked_up(from), ids);
            const std::vector<FxCall> placed = calls_of(gva::SetEffectPos, from);
            // A running effect and a missing one each save one placement: the row 81 to 84 gives
            // 4, 3 and 3 calls over the three variants.
            ASSERT_EQ(placed.size(), c.at.size() - (variant != 0 ? 1 : 0));
            for (size_t i = 0; i < c.at.size(); ++i) {
                SCOPED_TRACE(i);
                const bool left = variant != 0 && i == 0;
                const Vec3 expected = left ? Vec3{1, 2, 3} : c.at[i].p;
                EXPECT_EQ(get_vec(groups[i]), expected);
                // The running effect counts as active too, since it must be left on. Only the
                // forgotten group, which began stopped, is expected to stay off.
                EXPECT_EQ((load16(groups[i] + kGroupFlags) & kFlagActive) != 0, variant != 2 || i != 0);
            }
        }
    }
}

// --- Placed at a given point --------------------------------------------------------------------

// Every call places and starts, running or not; StartEffectAt takes the id and four words by value;
// the fixed point; 16 or 17 by the parity of one rand draw.
TEST_F(EffectTriggersTest, TheGivenPointTriggersMoveAndStartOnEveryCall) {
    const std::map<uint32_t, GuestVa> fx = effects_for({24, 25, 26, 27, 28, 29, 16, 17, 60});
    const struct {
        GuestVa va;
        uint32_t id;
    } members[] = {{gva::StartEffect24At, 24}, {gva::StartEffect27At, 27}, {gva::StartEffect28At, 28},
                   {gva::StartEffect26At, 26}, {gva::StartEffect29At, 29}, {gva::StartEffect25At, 25}};
    for (const auto& m : members) {
        SCOPED_TRACE(m.id);
        // The first point finds the effect stopped and the second finds it running from the first
        // call, so the pair shows that a running effect is moved as well.
        for (const Vec3& p : {Vec3{1.5f, -2, 3}, Vec3{-40, 0.25f, 7}}) {
            // The coordinates are passed by value as three words holding the floats' bits.
            call_guest_v(m.va, {fw(p[0]), fw(p[1]), fw(p[2])});
            EXPECT_EQ(get_vec(fx.at(m.id)), p);
            EXPECT_TRUE(shows(fx.at(m.id), kStart));
        }
    }
    size_t from = calls().size();
    call_guest_v(gva::StartEffectAt, {60, fw(5), fw(6), fw(7), fw(8)});
    EXPECT_EQ(get_vec(fx.at(60)), (Vec3{5, 6, 7}));
    // The fourth word, fw(8), does not reach SetEffectPos, which gets the group and three
    // coordinates.
    EXPECT_EQ(calls_of(gva::SetEffectPos, from).at(0).args, (std::vector<uint32_t>{fx.at(60), fw(5), fw(6), fw(7)}));
    call_guest_v(gva::StartEffectAtFixedPoint, {60});
    EXPECT_EQ(get_vec(fx.at(60)), (Vec3{-1800, 100, -300}));
    EXPECT_TRUE(shows(fx.at(60), kStart));
    call_guest_v(gva::StartEffectAt, {99, fw(5), fw(6), fw(7), fw(8)});  // no effect 99: nothing

    put_vec(kScratch + 0x100, {11, 12, 13});
    // An even draw picks 16 and an odd one 17. 32767, the largest value of a 15-bit draw, is odd
    // and so expects 17.
    for (const auto& [draw, id] : {std::pair{0u, 16u}, {1u, 17u}, {32767u, 17u}, {2u, 16u}}) {
        SCOPED_TRACE(draw);
        rand_draw = draw;
        // Both positions are zeroed so that a match cannot come from the previous draw, which
        // placed an effect at the same point.
        put_vec(fx.at(16), {0, 0, 0});
        put_vec(fx.at(17), {0, 0, 0});
        from = calls().size();
        // Unlike the triggers above, this one takes the address of the point, not its three words.
        call_guest_v(gva::StartEffect16Or17At, {kScratch + 0x100});
        EXPECT_EQ(calls_of(gva::CrtRand, from).size(), 1u);
        // Exactly one id is looked up, so the effect that was not drawn is not touched.
        EXPECT_EQ(looked_up(from), std::vector<uint32_t>{id});
        EXPECT_EQ(get_vec(fx.at(id)), (Vec3{11, 12, 13}));
    }
}

// --- Placed by a matrix -------------------------------------------------------------------------

// The matrix rebuilt as the identity with flags OR 0x20003, turned about (0, 1, 0) by +-90 and moved
// (mode 2), also while the effect runs; the matrix given and the effect started only when it does
// not.
TEST_F(EffectTriggersTest, TheMatrixPlacedTriggersRebuildTheirMatrixOnEveryCall) {
    const struct {
        GuestVa va, matrix;
        uint32_t id;
        float angle;
        Vec3 move;
    } members[] = {{gva::StartEffect32Placed, kMatrix32, 32, 90.0f, {-3200, 500, 0}},
                   {gva::StartEffect33Placed, kMatrix33, 33, -90.0f, {3200, 500, 0}}};
    for (const auto& m : members) {
        for (const bool running : {false, true}) {
            SCOPED_TRACE(testing::Message() << m.id << " running " << running);
            test_guest_clear(kEffectTable, kEffectEntries * kEffectEntryBytes);
            const GuestVa g = effects_for({m.id}, running ? kFlagOwnPos | kFlagActive : kFlagOwnPos).at(m.id);
            // A different value in each word makes it visible which words the trigger rewrites and
            // which it leaves.
            for (uint32_t i = 0; i < 16; ++i) store32(m.matrix + 4 * i, 0x3F000000 + i);
            // Word 3 holds the flags. A bit outside 0x20003 is set beforehand to show that the
            // flags are OR-ed in and not overwritten.
            store32(m.matrix + 12, 0x100);
            const size_t from = calls().size();
            call_guest_v(m.va, {});
            // The expectation starts from the same fill. Rows 0 to 2 then get the unit axes and
            // row 3 gets zeros, in three columns each. Words 7, 11 and 15 keep their fill, so the
            // trigger must not write them.
            std::vector<uint32_t> identity(16, 0x3F000000);
            for (uint32_t i = 0; i < 16; ++i) identity[i] += i;
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 3; ++c) identity[4 * r + c] = r == c ? fw(1) : 0;
            // 0x100 OR 0x20003 gives 0x20103.
            identity[3] = 0x20103;
            EXPECT_EQ(matrix_at_rotate, identity);
            const std::vector<FxCall> rotate = calls_of(gva::EngMatrixRotate, from),
                                      move = calls_of(gva::EngMatrixTranslate, from);
            ASSERT_EQ(rotate.size(), 1u);
            ASSERT_EQ(move.size(), 1u);
            EXPECT_EQ(rotate[0].args[0], m.matrix);
            EXPECT_EQ(rotate[0].vecs[0], (Vec3{0, 1, 0}));
            EXPECT_EQ(rotate[0].argf(2), m.angle);
            // The turn is passed mode 0 and the move mode 2. Both calls are fakes that leave the
            // matrix alone, so only the arguments tell whether the result would be right.
            EXPECT_EQ(rotate[0].args[3], 0u);
            EXPECT_EQ(move[0].args[0], m.matrix);
            EXPECT_EQ(move[0].vecs[0], m.move);
            EXPECT_EQ(move[0].args[2], 2u);
            std::vector<GuestVa> order;
            // The log also holds look-ups and the running test. Keeping just these four calls lets
            // their order be compared exactly.
            for (const GuestVa va : order_since(from))
                if (va == gva::EngMatrixRotate || va == gva::EngMatrixTranslate || va == gva::ObjSetField36_07A1E7 ||
                    va == gva::SetEffectActive)
                    order.push_back(va);
            // For a running effect the matrix is still rebuilt, but the group is neither given a
            // matrix nor started again.
            if (running) {
                EXPECT_EQ(order, (std::vector<GuestVa>{gva::EngMatrixRotate, gva::EngMatrixTranslate}));
            } else {
                EXPECT_EQ(order, (std::vector<GuestVa>{gva::EngMatrixRotate, gva::EngMatrixTranslate,
                                                       gva::ObjSetField36_07A1E7, gva::SetEffectActive}));
                // The group holds the address of the trigger's matrix, not a copy, so rebuilding
                // that matrix on a later call reaches an effect that already runs.
                EXPECT_EQ(load32(g + kGroupMatrix), m.matrix);
            }
        }
    }
}

// Mode 4 or 2 does nothing; any other mode gives the match matrix and a start with no running test.
TEST_F(EffectTriggersTest, TheMatchMatrixTriggerActsOutsideModes4And2) {
    // The group is already active, so the start expected below cannot depend on a running test.
    const GuestVa g = effects_for({74}, kFlagOwnPos | kFlagActive).at(74);
    // 0xFFFFFFFF is mode -1. With 1 and 3 it surrounds the two excluded values, so a range check
    // in place of two equality tests would fail.
    for (const uint32_t mode : {4u, 2u, 0xFFFFFFFFu, 1u, 3u}) {
        SCOPED_TRACE(static_cast<int32_t>(mode));
        store32(kStateBMode, mode);
        // Cleared each round, or the address stored by an earlier mode would hide a trigger that
        // did nothing.
        store32(g + kGroupMatrix, 0);
        const size_t from = calls().size();
        call_guest_v(gva::StartEffect74OnMatchMatrix, {});
        const bool acts = mode != 4 && mode != 2;
        EXPECT_TRUE(calls_of(gva::IsEffectActive, from).empty());
        const std::vector<FxCall> given = calls_of(gva::ObjSetField36_07A1E7, from);
        ASSERT_EQ(given.size(), acts ? 1u : 0u);
        if (acts) {
            EXPECT_EQ(given[0].args, (std::vector<uint32_t>{g, kMatchMatrix}));
            EXPECT_EQ(calls_of(gva::SetEffectActive, from).at(0).args, (std::vector<uint32_t>{g, 1}));
        }
        EXPECT_EQ(load32(g + kGroupMatrix), acts ? kMatchMatrix : 0u);
    }
}

// --- Following the ball -------------------------------------------------------------------------

// Effect 40 follows the lowered ball copy for effect sets 2 and 3 only; 72 takes over from 74, which
// is halted first.
TEST_F(EffectTriggersTest, TheBallTriggersAttachTheirEffectsToTheBall) {
    const std::map<uint32_t, GuestVa> fx = effects_for({40, 72});
    for (const uint32_t set : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(set);
        effect_set = set;
        // Set 2 starts the effect, so it has to be stopped again before sets 3 and 4 or their
        // result would be carried over.
        store16(fx.at(40) + kGroupFlags, kFlagOwnPos);
        const size_t from = calls().size();
        call_guest_v(gva::StartBallEffect40, {});
        const bool acts = set == 2 || set == 3;
        const std::vector<FxCall> attached = calls_of(gva::AttachEffectToVec, from);
        ASSERT_EQ(attached.size(), acts ? 1u : 0u);
        // The effect is given the address of the ball position, which is why it can follow the
        // ball without another trigger call.
        if (acts) { EXPECT_EQ(attached[0].args, (std::vector<uint32_t>{fx.at(40), kLoweredBall})); }
        EXPECT_EQ(shows(fx.at(40), kStart), acts);
    }
    // Effect 74 is added already running, because halting a stopped group would prove nothing.
    const GuestVa g74 = effects_for({74}, kFlagOwnPos | kFlagActive).at(74);
    const size_t from = calls().size();
    call_guest_v(gva::SwitchToBallEffect72, {});
    std::vector<std::vector<uint32_t>> verbs;
    for (const FxCall& c : calls_of(gva::SetEffectActive, from)) verbs.push_back(c.args);
    // The list compares order as well as arguments: 74 is switched off with 0 before 72 is
    // switched on with 1.
    EXPECT_EQ(verbs, (std::vector<std::vector<uint32_t>>{{g74, 0}, {fx.at(72), 1}}));
    // Effect 72 is attached to the ball state itself, where 40 used the lowered copy.
    EXPECT_EQ(calls_of(gva::AttachEffectToVec, from).at(0).args, (std::vector<uint32_t>{fx.at(72), kBallState}));
    EXPECT_TRUE(shows(g74, kHalt));
    EXPECT_TRUE(shows(fx.at(72), kStart));
}

// --- The on-screen test and its users ----------------------------------------------------------

// Part 0's position with y = 0.0 through the current camera; s.x equal to K or to the width counts
// as on the screen, just beyond is off, the same for y; a NaN coordinate fails no test.
TEST_F(EffectTriggersTest, TheOnScreenTestBoundsTheProjectedGroundPoint) {
    // The lower bound is read from guest memory, so the cases follow the constant that the trigger
    // uses.
    const float k = f(0x2311D8), nan = std::numeric_limits<float>::quiet_NaN();
    const float w = static_cast<float>(kWidth), h = static_cast<float>(kHeight);
    // nextafter gives the closest float past a bound, for 640 about 640.00006, so these rows tell
    // an inclusive bound from an exclusive one. A NaN compares false with everything, so a test
    // that rejects on "less" or "greater" lets it through.
    const struct {
        float x, y;
        bool on;
    } cases[] = {{k, k, true},
                 {w, h, true},
                 {std::nextafter(k, -1.0f), 10, false},
                 {std::nextafter(w, 1e9f), 10, false},
                 {10, std::nextafter(k, -1.0f), false},
                 {10, std::nextafter(h, 1e9f), false},
                 {nan, 10, true},
                 {10, nan, true},
                 {320, 240, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        screen[0] = c.x;
        screen[1] = c.y;
        const GuestVa out = kScratch + 0x300;
        // 7 is neither answer. Finding it afterwards shows that the off-screen path leaves the
        // output word unwritten instead of storing 0.
        store32(out, 7);
        const size_t from = calls().size();
        call_guest_v(gva::IsPlayerOnScreen, {kModel, out});
        EXPECT_EQ(load32(out), c.on ? 1u : 7u);
        const std::vector<FxCall> part = calls_of(gva::GetModelPartPos, from);
        ASSERT_EQ(part.size(), 1u);
        EXPECT_EQ(part[0].args[0], kModel);
        EXPECT_EQ(part[0].args[1], 0u);
        const std::vector<FxCall> projected = calls_of(gva::ViewProjectPointCopy, from);
        ASSERT_EQ(projected.size(), 1u);
        EXPECT_EQ(projected[0].args[0], kCamera);
        // The projection is handed the same buffer that the part position was written to, so y
        // must be zeroed in place between the two calls.
        EXPECT_EQ(projected[0].args[1], part[0].args[2]);
        EXPECT_EQ(projected[0].vecs[0], (Vec3{7, 0, 9}));
    }
}

// No player starts nothing; the id by setup (38 for 37, 86 for 38, else 3) with the four words of
// the spot position (y 0.0); off the screen nothing starts.
TEST_F(EffectTriggersTest, ThePlayerSpotEffectStartsAtTheGroundPointOnTheScreen) {
    const std::map<uint32_t, GuestVa> fx = effects_for({3, 38, 86});
    // The fourth word of the spot position is set to a marker value to show that it is passed on
    // as it stands.
    store32(kSpotPos + 12, 0x600DF00D);
    const struct {
        bool exists;
        uint32_t setup;
        float x;
        int started;  // the id, or -1
    } cases[] = {{false, 1, 100, -1}, {true, 37, 100, 38}, {true, 38, 100, 86}, {true, 5, 100, 3}, {true, 37, -50, -1}};
    // The last row repeats setup 37 with x = -50, so only the screen test can be what stops the
    // start.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setup " << c.setup << " x " << c.x);
        player_exists = c.exists;
        setup_id = c.setup;
        screen[0] = c.x;
        const size_t from = calls().size();
        call_guest_v(gva::StartPlayerSpotEffect, {4});
        const std::vector<FxCall> starts = calls_of(gva::StartEffectAt, from);
        ASSERT_EQ(starts.size(), c.started >= 0 ? 1u : 0u);
        // With no player the trigger must return before projecting, as there is no model to take a
        // position from.
        if (!c.exists) { EXPECT_TRUE(calls_of(gva::ViewProjectPointCopy, from).empty()); }
        if (c.started < 0) continue;
        // The id comes first, then x, the zeroed y, z and the untouched fourth word.
        EXPECT_EQ(starts[0].args, (std::vector<uint32_t>{static_cast<uint32_t>(c.started), fw(7), 0, fw(9), 0x600DF00D}));
        EXPECT_EQ(get_vec(fx.at(static_cast<uint32_t>(c.started))), (Vec3{7, 0, 9}));
    }
}

// Game state 4 writes nothing; on the screen 1 for sets 4 and 6 or setups 18 and 44, else 0; off
// the screen nothing.
TEST_F(EffectTriggersTest, TheSetTestWritesItsAnswerOnlyOutsideState4) {
    // Three rows guard against a shortcut: state 4 with set 4 would otherwise answer 1, set 5 with
    // setup 17 sits next to accepted values and gives 0, and set 4 with setup 18 meets both
    // conditions but is off the screen.
    const struct {
        uint32_t state, set, setup;
        float x;
        uint32_t out;
    } cases[] = {{4, 4, 1, 100, 7}, {3, 4, 1, 100, 1}, {3, 6, 1, 100, 1}, {3, 2, 18, 100, 1}, {3, 2, 44, 100, 1},
                 {3, 2, 1, 100, 0}, {3, 5, 17, 100, 0}, {3, 4, 18, -50, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " set " << c.set << " setup " << c.setup);
        game_state = c.state;
        effect_set = c.set;
        setup_id = c.setup;
        screen[0] = c.x;
        const GuestVa out = kScratch + 0x300;
        store32(out, 7);
        const size_t from = calls().size();
        call_guest_v(gva::IsPlayerOnScreenForSet, {kModel, out});
        EXPECT_EQ(load32(out), c.out);
        // State 4 must return before the projection; the other rows project once, even when the
        // answer is 0.
        EXPECT_EQ(calls_of(gva::ViewProjectPointCopy, from).size(), c.state == 4 ? 0u : 1u);
    }
}

// --- The marker pairs ---------------------------------------------------------------------------

// On a fake model: 241 in all three channels is white, a 240 in any is not; each pair at (p0, p2,
// -p1) switched on; the 33rd white vertex places nothing; no point or a count outside 0..31 places
// nothing; after the reset one call places pair 0 again, switched by `on`.
TEST_F(EffectTriggersTest, TheMarkerPairsGoToTheWhiteVerticesOfAModel) {
    std::map<uint32_t, GuestVa> fx;
    // Pair n holds ids 50 + 2n and 51 + 2n, so pair 0 is 50 and 51 and pair 31 is 112 and 113. As
    // no id repeats, a pair placed at the wrong vertex shows.
    for (uint32_t n = 0; n < 32; ++n) {
        store32(kMarkerPairs + 8 * n, 50 + 2 * n);
        store32(kMarkerPairs + 8 * n + 4, 51 + 2 * n);
    }
    // Gives all 64 ids a group of their own, one per call, and gathers them in one map.
    for (uint32_t id = 50; id < 114; ++id) fx.merge(effects_for({id}));
    // The blocks are spaced so that 48 vertices fit: colours need 192 bytes and positions 576. The
    // stores that follow link them: model to geometry, geometry to colours and morph data, morph
    // data to positions.
    const GuestVa geometry = kModel + 0x100, morph = kModel + 0x200, colours = kModel + 0x400, positions = kModel + 0x800;
    store32(kModel + 24, geometry);
    store32(geometry + 48, colours);
    store32(geometry + 104, morph);
    store32(morph + 20, positions);
    // 36 vertices: every fourth carries a 240 in one channel; the others are white.
    std::vector<uint32_t> white;
    // The loop writes 48 vertices. The 12 with i % 4 == 3 are not white, which leaves 36 white
    // ones, four more than there are pairs. The channel i % 3 moves the 240 around: i = 3 takes
    // channel 0, 7 channel 1, 11 channel 2.
    for (uint32_t i = 0; i < 36 + 12; ++i) {
        uint8_t c[3] = {241, 255, 241};
        if (i % 4 == 3) c[i % 3] = 240;
        else white.push_back(i);
        for (uint32_t b = 0; b < 3; ++b) store8(colours + 4 * i + b, c[b]);
        // The three components differ in a known way so that the axis swap can be checked. Vertex
        // 4 is (4, 104, -4) and its pair must land at (4, -4, -104).
        put_vec(positions + 12 * i, {static_cast<float>(i), static_cast<float>(100 + i), -static_cast<float>(i)});
    }
    store32(geometry + 20, 48);
    ASSERT_GE(white.size(), 33u);
    // A count left over from earlier shows that the trigger starts again at pair 0; otherwise the
    // first white vertex would get pair 5.
    store32(kMarkerCount, 5);
    size_t from = calls().size();
    call_guest_v(gva::StartMarkerEffectsAtWhiteVertices, {kModel});
    const std::vector<FxCall> next = calls_of(gva::StartNextMarkerEffects, from);
    // All 36 white vertices are passed on. The limit of 32 lies in StartNextMarkerEffects, not in
    // the loop over the vertices.
    ASSERT_EQ(next.size(), white.size());
    for (size_t k = 0; k < next.size(); ++k) EXPECT_EQ(next[k].args, (std::vector<uint32_t>{positions + 12 * white[k], 1}));
    EXPECT_EQ(load32(kMarkerCount), 32u);
    // Two effects for each of the 32 pairs; the four surplus vertices add none.
    EXPECT_EQ(calls_of(gva::SetEffectPos, from).size(), 64u);
    for (uint32_t n = 0; n < 32; ++n) {
        const float i = static_cast<float>(white[n]);
        for (const uint32_t id : {50 + 2 * n, 51 + 2 * n}) {
            EXPECT_EQ(get_vec(fx.at(id)), (Vec3{i, -i, -(100 + i)})) << id;
            EXPECT_TRUE(shows(fx.at(id), kStart)) << id;
        }
    }
    // No point, or a count outside 0..31.
    for (const uint32_t count : {0u, 0xFFFFFFFFu, 32u}) {
        store32(kMarkerCount, count);
        from = calls().size();
        call_guest_v(gva::StartNextMarkerEffects, {count == 0 ? 0u : positions, 1});
        EXPECT_TRUE(calls_of(gva::IsValidEffectId, from).empty());
        // A refused call must not advance the count, or 32 would grow with further vertices.
        EXPECT_EQ(load32(kMarkerCount), count);
    }
    call_guest_v(gva::ResetMarkerEffects, {});
    EXPECT_EQ(load32(kMarkerCount), 0u);
    from = calls().size();
    call_guest_v(gva::StartNextMarkerEffects, {positions, 0});
    // Looking up 50 and 51 again shows that the reset made pair 0 the next one.
    EXPECT_EQ(looked_up(from), (std::vector<uint32_t>{50, 51}));
    // The pair was active from the first part, so `on` = 0 visibly halts it. The pair is still
    // used up, which moves the count to 1.
    EXPECT_TRUE(shows(fx.at(50), kHalt));
    EXPECT_EQ(load32(kMarkerCount), 1u);
}

// --- The effects' textures ----------------------------------------------------------------------

// Slot 20's texture by the name at 0x2B6DDC, and only when found slot 17's by the one at 0x2B6DE8;
// nothing is kept.
TEST_F(EffectTriggersTest, TheTextureLookUpTriesSlot17OnlyAfterSlot20Found) {
    // Each expected find is the slot's object followed by the address of the name. The last row
    // has slot 17 empty: the slot is asked for, but no second find follows.
    const struct {
        uint32_t slot20, slot17, found;
        std::vector<std::vector<uint32_t>> finds;
    } cases[] = {{0, 0x600, 1, {}},
                 {0x500, 0x600, 0, {{0x500, 0x2B6DDC}}},
                 {0x500, 0x600, 1, {{0x500, 0x2B6DDC}, {0x600, 0x2B6DE8}}},
                 {0x500, 0, 1, {{0x500, 0x2B6DDC}}}};
    for (const auto& c : cases) {
        slots = {{20, c.slot20}, {17, c.slot17}};
        texture_found = c.found;
        const size_t from = calls().size();
        call_guest_v(gva::FindEffectTextures, {});
        std::vector<std::vector<uint32_t>> finds;
        for (const FxCall& k : calls_of(gva::EngTexDictFindTexture, from)) finds.push_back(k.args);
        EXPECT_EQ(finds, c.finds);
        std::vector<uint32_t> asked;
        for (const FxCall& k : calls_of(gva::SlotObjectGet, from)) asked.push_back(k.args[0]);
        // Slot 17 may be asked for only when slot 20 held an object and its texture was found;
        // both conditions are needed.
        EXPECT_EQ(asked, (c.slot20 != 0 && c.found != 0 ? std::vector<uint32_t>{20, 17} : std::vector<uint32_t>{20}));
    }
}
}  // namespace
