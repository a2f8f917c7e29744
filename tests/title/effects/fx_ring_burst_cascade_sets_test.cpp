// The ring bursts and the chance cascades: every group step as one table of its placements (ring,
// trail and pair spawns, short pools, the wrap of the spawn counter, a new start), the kinds' lives
// as tables of their chances, copies and expiry, the flier's order of stores and draws against the
// record model, and the cascade sets of 0x1278C8 and 0x1287E0 through the group tick against host
// models.
#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

// Runs the guest's group steps and child callbacks by address and compares what they leave in
// guest memory with expectations built on the host. The fixture first fills the constants and
// tables that routines and models both read, and scripts the random answers, so a test has to set
// its chance answer before it runs a child. The checks go from narrow to wide: which points a
// group step places, at which ages a child draws, copies itself and ends, what each callback
// writes to the record and calls in order, and last two whole sets run frame by frame beside a
// host list of children. The tests share the child pool's free list and the one kit program and
// kind table, which is why several of them rebuild these by hand.
GUEST_EXTERN(FxPointSpawn_126928, 0x126928)
GUEST_EXTERN(FxRingLookStart_126A24, 0x126A24)
GUEST_EXTERN(FxColourLifeStep_126A48, 0x126A48)
GUEST_EXTERN(FxPointSpawn_126A7C, 0x126A7C)
GUEST_EXTERN(FxRingLookStart_126B78, 0x126B78)
GUEST_EXTERN(FxColourLifeStep_126B9C, 0x126B9C)
GUEST_EXTERN(FxPointSpawn_126BD0, 0x126BD0)
GUEST_EXTERN(FxRingLookStart_126CCC, 0x126CCC)
GUEST_EXTERN(FxColourLifeStep_126CF0, 0x126CF0)
GUEST_EXTERN(FxPointSpawn_126D24, 0x126D24)
GUEST_EXTERN(FxRingLookStart_126E10, 0x126E10)
GUEST_EXTERN(FxAlphaGrowStep_126E3E, 0x126E3E)
GUEST_EXTERN(FxPointSpawn_126E83, 0x126E83)
GUEST_EXTERN(FxChanceLookStart_126F56, 0x126F56)
GUEST_EXTERN(FxChanceColourStep_126F90, 0x126F90)
GUEST_EXTERN(FxDriftLookStart_126FE3, 0x126FE3)
GUEST_EXTERN(FxDriftChanceStep_127021, 0x127021)
GUEST_EXTERN(FxFlightStart_12706A, 0x12706A)
GUEST_EXTERN(FxShrinkColourStep_127152, 0x127152)
GUEST_EXTERN(FxPointSpawn_1271D4, 0x1271D4)
GUEST_EXTERN(FxChanceLookStart_1272D0, 0x1272D0)
GUEST_EXTERN(FxChanceColourStep_12730A, 0x12730A)
GUEST_EXTERN(FxDriftLookStart_12735D, 0x12735D)
GUEST_EXTERN(FxDriftChanceStep_12739B, 0x12739B)
GUEST_EXTERN(FxFlightStart_1273E4, 0x1273E4)
GUEST_EXTERN(FxShrinkColourStep_1274CC, 0x1274CC)
GUEST_EXTERN(FxPointSpawn_12754E, 0x12754E)
GUEST_EXTERN(FxChanceLookStart_12764A, 0x12764A)
GUEST_EXTERN(FxChanceColourStep_127684, 0x127684)
GUEST_EXTERN(FxDriftLookStart_1276D7, 0x1276D7)
GUEST_EXTERN(FxDriftChanceStep_127715, 0x127715)
GUEST_EXTERN(FxFlightStart_12775E, 0x12775E)
GUEST_EXTERN(FxShrinkColourStep_127846, 0x127846)
GUEST_EXTERN(FxPointSpawn_1278C8, 0x1278C8)
GUEST_EXTERN(FxChanceLookStart_1279C4, 0x1279C4)
GUEST_EXTERN(FxChanceColourStep_1279FE, 0x1279FE)
GUEST_EXTERN(FxDriftLookStart_127A65, 0x127A65)
GUEST_EXTERN(FxDriftChanceStep_127ADF, 0x127ADF)
GUEST_EXTERN(FxFlightStart_127B64, 0x127B64)
GUEST_EXTERN(FxShrinkColourStep_127C4C, 0x127C4C)
GUEST_EXTERN(FxPlainStart_127CCE, 0x127CCE)
GUEST_EXTERN(FxShrinkColourStep_127CF3, 0x127CF3)
GUEST_EXTERN(FxStillLookStart_127D39, 0x127D39)
GUEST_EXTERN(FxWaitHandOverStep_127D63, 0x127D63)
GUEST_EXTERN(FxPointSpawn_127D9B, 0x127D9B)
GUEST_EXTERN(FxChanceLookStart_127E6E, 0x127E6E)
GUEST_EXTERN(FxChanceColourStep_127EA8, 0x127EA8)
GUEST_EXTERN(FxDriftLookStart_127EFB, 0x127EFB)
GUEST_EXTERN(FxDriftChanceStep_127F39, 0x127F39)
GUEST_EXTERN(FxFlightStart_127F82, 0x127F82)
GUEST_EXTERN(FxShrinkColourStep_12806A, 0x12806A)
GUEST_EXTERN(FxPointSpawn_1280EC, 0x1280EC)
GUEST_EXTERN(FxChanceLookStart_1281E8, 0x1281E8)
GUEST_EXTERN(FxChanceColourStep_128222, 0x128222)
GUEST_EXTERN(FxDriftLookStart_128275, 0x128275)
GUEST_EXTERN(FxDriftChanceStep_1282B3, 0x1282B3)
GUEST_EXTERN(FxFlightStart_1282FC, 0x1282FC)
GUEST_EXTERN(FxShrinkColourStep_1283E4, 0x1283E4)
GUEST_EXTERN(FxPointSpawn_128466, 0x128466)
GUEST_EXTERN(FxChanceLookStart_128562, 0x128562)
GUEST_EXTERN(FxChanceColourStep_12859C, 0x12859C)
GUEST_EXTERN(FxDriftLookStart_1285EF, 0x1285EF)
GUEST_EXTERN(FxDriftChanceStep_12862D, 0x12862D)
GUEST_EXTERN(FxFlightStart_128676, 0x128676)
GUEST_EXTERN(FxShrinkColourStep_12875E, 0x12875E)
GUEST_EXTERN(FxPointSpawn_1287E0, 0x1287E0)
GUEST_EXTERN(FxChanceLookStart_1288DC, 0x1288DC)
GUEST_EXTERN(FxChanceColourStep_128916, 0x128916)
GUEST_EXTERN(FxDriftLookStart_12897D, 0x12897D)
GUEST_EXTERN(FxDriftChanceStep_1289F7, 0x1289F7)
GUEST_EXTERN(FxFlightStart_128A7C, 0x128A7C)
GUEST_EXTERN(FxShrinkColourStep_128B64, 0x128B64)
GUEST_EXTERN(FxPlainStart_128BE6, 0x128BE6)
GUEST_EXTERN(FxShrinkColourStep_128C0B, 0x128C0B)
GUEST_EXTERN(FxStillLookStart_128C51, 0x128C51)
GUEST_EXTERN(FxWaitHandOverStep_128C7B, 0x128C7B)
GUEST_EXTERN(FxPointSpawn_128CB3, 0x128CB3)
GUEST_EXTERN(FxBurstSpriteStart, 0x128D9C)
GUEST_EXTERN(FxByteSizeColourStep, 0x128DCA)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;
using fx_test::LifeCall;

namespace {
// The scripted answer of the spread draws, handed to the models as well so that both sides compute
// from the same number. One sixteenth is exact in binary, so it is the same value as a float or a
// double.
constexpr double kSpread = 0.0625;

// Holds no data of its own: what the tests share lives in guest memory and in the scripted
// services, both set up afresh for each test.
class FxRingCascadeTest : public FxRecordModelTest {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        // The models name these same addresses, for instance 0x23EF80 for the alpha step's growth
        // and 0x2312D4 for the last sets' drag, so the values have to be in place before a routine
        // or its model runs.
        put_floats({0x23EF80, 0x23EF84, 0x2311E0, 0x231F74, 0x23EE80, 0x231F8C, 0x2325D0, 0x23EF88, 0x2312D4, 0x23EF2C,
                    0x23EF8C, 0x23EF90, 0x2324AC});
        // Sixteen entries serve ages 0 to 15: the step still runs at the age that ends the sprite,
        // so a table needs one entry more than its last age.
        for (const GuestVa t : {0x23C9B8u, 0x23CC58u, 0x23CEF8u}) put_words(t, 16);
        // Ages 0 to 20. The flier's model reads its colour before the end check, so the call at
        // age 20 still uses entry 20.
        for (const GuestVa t : {0x23D430u, 0x23D4A8u, 0x23D690u, 0x23D708u, 0x23D9B0u, 0x23DA28u, 0x23DD90u, 0x23DE08u,
                                0x23E038u, 0x23E0B0u, 0x23E298u, 0x23E310u, 0x23E5B8u, 0x23E630u, 0x23E998u, 0x23EA10u})
            put_words(t, 21);
        // Ages 0 to 55, in line with the fading kind's removal at 55.
        for (const GuestVa t : {0x23DE70u, 0x23EA78u}) put_words(t, 56);
        // The burst sprite ends at 30 and its step reads this colour table and the byte table
        // after it at the age, hence 31 entries in both.
        put_words(0x23EBE0, 31);
        put_bytes(0x23EC5C, 31);
        // One byte for each age from 0 to 16; the alpha step reads entry 16 in the call that ends
        // the sprite.
        put_bytes(0x23D34C, 17);
        // Single colours rather than tables: the starts that use them take entry 0 and their steps
        // leave the colour alone, as the drifter's and the waiting kind's models show.
        for (const GuestVa w : {0x23D348u, 0x23D494u, 0x23D6F4u, 0x23DA14u, 0x23DDF4u, 0x23DF60u, 0x23E09Cu, 0x23E2FCu,
                                0x23E61Cu, 0x23E9FCu, 0x23EB68u})
            store32(w, table_word(w, 0));
        script_spread({kSpread});
    }
};

// Every group step of the run as one table (T, N, K, S, Z): with a full pool one start places K a
// call by the spawn counter up to the call at S, which still places and switches the group off (the
// trail and the 24-point set one a call by the step counter: entries 1 to 23 and then 0); the
// twelve-sprite burst places all twelve in its first call and stores no size.
TEST_F(FxRingCascadeTest, TheGroupStepsOverOneStart) {
    // The step counter is already 1 in the first call, so entry 0 comes last: calls 1 to 23 place
    // entries 1 to 23, and call 24 wraps to 0.
    std::vector<int> trail = fx_model::ints(1, 24);
    trail.push_back(0);
    // The lists also fix the number of calls: 74 entries at two a call are 37 calls, and the
    // 128-point ring stops after 124, which is 31 calls of four, so its last four points stay
    // unused. A size of -1 marks a step that stores none; there the kind's start sets it,
    // 0.00926996 for the alpha sprite and 0.01 for the burst sprite.
    const struct {
        GuestVa step, points;
        uint32_t n;
        std::vector<int> placed;
        float size;
    } sets[] = {
        {gva::FxPointSpawn_126928, 0x23C758, 74, fx_model::ints(0, 74), 0.015f},
        {gva::FxPointSpawn_126A7C, 0x23C9F8, 74, fx_model::ints(0, 74), 0.015f},
        {gva::FxPointSpawn_126BD0, 0x23CC98, 74, fx_model::ints(0, 74), 0.015f},
        {gva::FxPointSpawn_126D24, 0x23CF38, 128, fx_model::ints(0, 124), -1},
        {gva::FxPointSpawn_126E83, 0x23D360, 24, trail, 0.01f},
        {gva::FxPointSpawn_1271D4, 0x23D500, 48, fx_model::ints(0, 48), 0.01f},
        {gva::FxPointSpawn_12754E, 0x23D760, 72, fx_model::ints(0, 72), 0.01f},
        {gva::FxPointSpawn_1278C8, 0x23DA80, 96, fx_model::ints(0, 96), 0.0125f},
        {gva::FxPointSpawn_127D9B, 0x23DF68, 24, trail, 0.01f},
        {gva::FxPointSpawn_1280EC, 0x23E108, 48, fx_model::ints(0, 48), 0.01f},
        {gva::FxPointSpawn_128466, 0x23E368, 72, fx_model::ints(0, 72), 0.01f},
        {gva::FxPointSpawn_1287E0, 0x23E688, 96, fx_model::ints(0, 96), 0.0125f},
        {gva::FxPointSpawn_128CB3, 0x23EB70, 12, fx_model::ints(0, 12), -1},
    };
    for (const auto& s : sets) {
        SCOPED_TRACE(testing::Message() << std::hex << s.step);
        expect_one_start(s.step, s.points, s.n, s.placed, s.size, true, 60);
    }
}

// The spawn counter taken modulo N (the low 7 bits for 128 entries): after entry N - 1 the ring
// starts again at 0; a refused take ends the call and the next call goes on at the following
// entry; the trail's refused take loses its entry; one free record gives one child.
TEST_F(FxRingCascadeTest, TheSpawnCounterWrapsAndShortPoolsDefer) {
    // Each row gives the routine, its point table, the number of points N and the children placed
    // per call. N = 128 is the case where the wrap is a mask of the low bits; 74 and 96 need a
    // true remainder.
    for (const auto& [step, points, n, k] : {std::tuple{gva::FxPointSpawn_126928, 0x23C758u, 74u, 2u},
                                             std::tuple{gva::FxPointSpawn_126D24, 0x23CF38u, 128u, 4u},
                                             std::tuple{gva::FxPointSpawn_1287E0, 0x23E688u, 96u, 2u}}) {
        SCOPED_TRACE(testing::Message() << std::hex << step);
        put_points(points, n);
        GuestVa g = emitter_group({10, 20, 30}, 0, 1);
        // Starting on the last entry makes the wrap fall inside one call: with N = 74 and two a
        // call the entries are 73 and 0, with N = 128 and four a call they are 127, 0, 1 and 2.
        store32(g + kGroupCursor, n - 1);
        run(step, g);
        std::vector<int> want{static_cast<int>(n - 1)};
        for (uint32_t i = 1; i < k; ++i) want.push_back(static_cast<int>(i - 1));
        EXPECT_EQ(placed(g), want);
        // A new group, so that the children placed by the wrap check are not counted among this
        // one's.
        g = emitter_group({10, 20, 30}, 0, 1);
        store32(g + kGroupCursor, 5);
        // With one free record, entry 5 gets its child and the take for entry 6 is refused. The
        // counter is then 6, not 7: a refused entry is not counted as placed.
        keep_free(1);
        run(step, g);
        EXPECT_EQ(placed(g), (std::vector<int>{5}));
        EXPECT_EQ(load32(g + kGroupCursor), 6u);
        // Threads eight records back into the free list, each linked to the old head before it
        // becomes the head. Clearing the head first gives the first one pushed a next of 0, which
        // ends the list. Eight is enough for the four takes of the largest step.
        store32(kChildFreeHead, 0);
        for (uint32_t i = 0; i < 8; ++i) {
            const GuestVa c = kChildRecords + kChildBytes * (kChildCount - 1 - i - 8 * (step & 7));
            store32(c + kChildNext, load32(kChildFreeHead));
            store32(kChildFreeHead, c);
        }
        // The same group runs again from counter 6. Its list still begins with the child at entry
        // 5, so index 1 is the first child of this call; at() throws if the call placed nothing,
        // instead of reading past the end.
        run(step, g);
        EXPECT_EQ(placed(g).at(1), 6);
    }
    put_points(0x23D360, 24);
    // The loop above left the free list nearly used up, so the trail check starts from a list of
    // its own: forty records from index 100 on.
    store32(kChildFreeHead, 0);
    for (uint32_t i = 0; i < 40; ++i) {
        const GuestVa c = kChildRecords + kChildBytes * (100 + i);
        store32(c + kChildNext, load32(kChildFreeHead));
        store32(kChildFreeHead, c);
    }
    // One host callback serves as both start and step, so none of the set's own kinds runs and the
    // placed children stay in the chain to be read at the end.
    const GuestVa noop = callback("kind");
    const GuestVa g = kit(gva::FxPointSpawn_126E83, {{noop, noop}}, {10, 20, 30});
    frames(g, 2);
    // Hiding the list for exactly one frame refuses the take at step 3. Since the trail picks its
    // point by the step counter, that entry is gone: step 4 places 4, giving 1, 2, 4, where a set
    // using the spawn counter would have come back to the missed entry.
    const GuestVa head = load32(kChildFreeHead);
    store32(kChildFreeHead, 0);
    frames(g, 1);
    store32(kChildFreeHead, head);
    frames(g, 1);
    EXPECT_EQ(placed(g), (std::vector<int>{1, 2, 4}));
}

// The kinds' lives as one table, every chance answering yes: the ring sprites play 16 colours and
// end at 15 (the alpha kind at 16); kind 0 draws its chance at its start and every step and ends at
// 20 (the last sets also handing over to kind 4 at 20, after the chance); kind 1 draws once at age
// 1 and ends at 2; the fliers end at 20, the waiting kind hands over at 40, the fading kind ends at
// 55, the burst sprites at 30.
TEST_F(FxRingCascadeTest, TheKindsLivesAsATable) {
    script_chance({1});
    // A LifeCall holds the age, the chances asked and the kinds of copy taken. A kind 0 child
    // makes 21 such calls, its start at age 0 and its steps at 1 to 20, so with every answer yes
    // it leaves 21 copies of kind 1. At 20 the handover follows the chance copy, which makes the
    // expected list 1, 4.
    const auto kind0 = [](float p, bool hands_over) {
        std::vector<LifeCall> v{{0, {p}, {1}}};
        for (int16_t a = 1; a <= 20; ++a) {
            LifeCall c{a, {p}, {1}};
            if (hands_over && a == 20) c.kinds.push_back(4);
            v.push_back(c);
        }
        return v;
    };
    // Just age 1 is listed, so a draw in the start or in the step at age 2 would fail the
    // comparison.
    const auto kind1 = [](float p) { return std::vector<LifeCall>{{1, {p}, {2}}}; };
    // The last column counts chances and copies and leaves other draws out: the fliers' rows are
    // empty although their start asks for spreads. The removal age is the age at which the step
    // ends the child, and that call still does its other work, as with the waiting kind, which
    // takes its kind 3 copy at 40 and ends at 40.
    const struct {
        GuestVa start, step;
        int16_t removed_at;
        std::vector<LifeCall> spawning;
    } kinds[] = {
        {gva::FxRingLookStart_126A24, gva::FxColourLifeStep_126A48, 15, {}},
        {gva::FxRingLookStart_126B78, gva::FxColourLifeStep_126B9C, 15, {}},
        {gva::FxRingLookStart_126CCC, gva::FxColourLifeStep_126CF0, 15, {}},
        {gva::FxRingLookStart_126E10, gva::FxAlphaGrowStep_126E3E, 16, {}},
        {gva::FxChanceLookStart_126F56, gva::FxChanceColourStep_126F90, 20, kind0(50, false)},
        {gva::FxDriftLookStart_126FE3, gva::FxDriftChanceStep_127021, 2, kind1(50)},
        {gva::FxFlightStart_12706A, gva::FxShrinkColourStep_127152, 20, {}},
        {gva::FxChanceLookStart_1272D0, gva::FxChanceColourStep_12730A, 20, kind0(46, false)},
        {gva::FxDriftLookStart_12735D, gva::FxDriftChanceStep_12739B, 2, kind1(46)},
        {gva::FxFlightStart_1273E4, gva::FxShrinkColourStep_1274CC, 20, {}},
        {gva::FxChanceLookStart_12764A, gva::FxChanceColourStep_127684, 20, kind0(40, false)},
        {gva::FxDriftLookStart_1276D7, gva::FxDriftChanceStep_127715, 2, kind1(40)},
        {gva::FxFlightStart_12775E, gva::FxShrinkColourStep_127846, 20, {}},
        {gva::FxChanceLookStart_1279C4, gva::FxChanceColourStep_1279FE, 20, kind0(40, true)},
        {gva::FxDriftLookStart_127A65, gva::FxDriftChanceStep_127ADF, 2, kind1(40)},
        {gva::FxFlightStart_127B64, gva::FxShrinkColourStep_127C4C, 20, {}},
        {gva::FxPlainStart_127CCE, gva::FxShrinkColourStep_127CF3, 55, {}},
        {gva::FxStillLookStart_127D39, gva::FxWaitHandOverStep_127D63, 40, {{40, {}, {3}}}},
        {gva::FxChanceLookStart_127E6E, gva::FxChanceColourStep_127EA8, 20, kind0(50, false)},
        {gva::FxDriftLookStart_127EFB, gva::FxDriftChanceStep_127F39, 2, kind1(50)},
        {gva::FxFlightStart_127F82, gva::FxShrinkColourStep_12806A, 20, {}},
        {gva::FxChanceLookStart_1281E8, gva::FxChanceColourStep_128222, 20, kind0(46, false)},
        {gva::FxDriftLookStart_128275, gva::FxDriftChanceStep_1282B3, 2, kind1(46)},
        {gva::FxFlightStart_1282FC, gva::FxShrinkColourStep_1283E4, 20, {}},
        {gva::FxChanceLookStart_128562, gva::FxChanceColourStep_12859C, 20, kind0(40, false)},
        {gva::FxDriftLookStart_1285EF, gva::FxDriftChanceStep_12862D, 2, kind1(40)},
        {gva::FxFlightStart_128676, gva::FxShrinkColourStep_12875E, 20, {}},
        {gva::FxChanceLookStart_1288DC, gva::FxChanceColourStep_128916, 20, kind0(40, true)},
        {gva::FxDriftLookStart_12897D, gva::FxDriftChanceStep_1289F7, 2, kind1(40)},
        {gva::FxFlightStart_128A7C, gva::FxShrinkColourStep_128B64, 20, {}},
        {gva::FxPlainStart_128BE6, gva::FxShrinkColourStep_128C0B, 55, {}},
        {gva::FxStillLookStart_128C51, gva::FxWaitHandOverStep_128C7B, 40, {{40, {}, {3}}}},
        {gva::FxBurstSpriteStart, gva::FxByteSizeColourStep, 30, {}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(testing::Message() << std::hex << k.start);
        // The call needs this-> because the variable being declared has the same name and already
        // hides the member function within its own initializer.
        const fx_test::Life life = this->life(0, k.start, k.step);
        EXPECT_EQ(life.removed_at, k.removed_at);
        EXPECT_EQ(life.spawning, k.spawning);
    }
}

// Runs the record models under both x87 precision settings, with the parameter choosing the
// setting. The expectations are the same for both.
class FxRingCascadeKindsTest : public FxRingCascadeTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxRingCascadeTest::SetUp();
        // True rounds the guest's x87 results to single precision, false to double.
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
};

// The records against the model: the ring sprite's angle 450 and no spin, the alpha step's growth
// without bound; the drifter's drift (and the last sets' drag at its start and every step); the
// flier's stores and draws in order (record, colour, spin, size, turn, two factors) and its step
// (colour, shrink without bound, drag); the burst sprite's byte size.
TEST_P(FxRingCascadeKindsTest, TheKindsAgainstTheirModel) {
    // With every chance refused no copies are taken, so the drifter's model has to expect the
    // chance call alone and no take after it.
    script_chance({0});
    // A life check takes a child, then the start with its model, then the step with its model, and
    // the last age. A model edits the expected record words in place and appends the service calls
    // it expects; the order in which it appends them is part of the check.
    expect_life(
        spark(), gva::FxRingLookStart_126E10,
        [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
            set_word(r, kChildFrame, 0x23D338);
            set_word(r, kChildColour, table_word(0x23D348, 0));
            // The angle is the low half of its word. Keeping the upper 16 bits means that a
            // routine writing the whole word, or touching the neighbouring field, fails the
            // comparison.
            r.at(kChildAngle / 4) = (r.at(kChildAngle / 4) & 0xFFFF0000u) | 450;
            set_f(r, kChildSize, 0.00926996f);
        },
        gva::FxAlphaGrowStep_126E3E,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            alpha(r, 0x23D34C, a);
            add(r, kChildSize, 0x23EF80);
            end_at(o, a, 16, r, w);
        },
        16);
    // Two drifters, one without and one with drag. The last item is the address of the drag
    // factor, and 0 means that the set has none.
    for (const auto& [start, step, drift, record, colour, drag] :
         {std::tuple{gva::FxDriftLookStart_126FE3, gva::FxDriftChanceStep_127021, 0x23EF84u, 0x23D484u, 0x23D494u, 0u},
          std::tuple{gva::FxDriftLookStart_12897D, gva::FxDriftChanceStep_1289F7, 0x23EF2Cu, 0x23E9ECu, 0x23E9FCu, 0x2312D4u}}) {
        expect_life(
            spark(), start,
            [&](GuestVa, int32_t, Words& r, std::vector<Want>&) {
                add(r, kChildVel, drift);
                add(r, kChildVel + 4, 0x2311E0);
                set_word(r, kChildFrame, record);
                // In this loop colour is the table's address and hides the helper of that name, so
                // the word is looked up and stored directly.
                set_word(r, kChildColour, table_word(colour, 0));
                // The drag follows both additions, so it also scales the drift just added; damping
                // first would leave the drift at full size.
                if (drag != 0) damp(r, drag);
            },
            step,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                // The start address tells the two sets apart: they ask for chances of 50 and 40,
                // as in the table of lives.
                if (a == 1) w.push_back(chance(start == gva::FxDriftLookStart_126FE3 ? 50.0f : 40.0f));
                if (drag != 0) damp(r, drag);
                end_at(o, a, 2, r, w);
            },
            2);
    }
    for (const auto& [start, step, record, colours] :
         {std::tuple{gva::FxFlightStart_12706A, gva::FxShrinkColourStep_127152, 0x23D498u, 0x23D4A8u},
          std::tuple{gva::FxFlightStart_128A7C, gva::FxShrinkColourStep_128B64, 0x23EA00u, 0x23EA10u}}) {
        expect_life(
            spark(), start,
            [&](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildFrame, record);
                colour(r, colours, 0);
                // The expected call is appended before the spin that uses its answer. The turn
                // below adds its own calls after this one, so swapping the two would change the
                // expected order of draws.
                w.push_back(spread(12.0f));
                spin(r, kSpread, 0x231F74);
                set_f(r, kChildSize, 0.005f);
                turn_call(o, 1.0472f, 0x23EE80, kSpread, r, w);
                // Two separate factors, not one product: each multiplication may round, so a
                // single combined factor could differ in the last bit.
                damp(r, 0x231F8C);
                damp(r, 0x2325D0);
            },
            step,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, colours, a);
                sub(r, kChildSize, 0x23EF88);
                // The step repeats just the first of the start's two factors; the one at 0x2325D0
                // is applied once in the child's life.
                damp(r, 0x231F8C);
                end_at(o, a, 20, r, w);
            },
            20);
    }
    expect_life(
        spark(), gva::FxBurstSpriteStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
            set_word(r, kChildFrame, 0x23EBD0);
            colour(r, 0x23EBE0, 0);
            set_f(r, kChildSize, 0.01f);
            r.at(kChildAngle / 4) = (r.at(kChildAngle / 4) & 0xFFFF0000u) | 450;
        },
        gva::FxByteSizeColourStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x23EBE0, a);
            size_by_byte(r, 0x2324AC, 0x23EF90, 0x23EC5C, a);
            end_at(o, a, 30, r, w);
        },
        30);
    const GuestVa still = spark();
    expect_life(
        still, gva::FxStillLookStart_128C51,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_word(r, kChildFrame, 0x23EB58);
            set_word(r, kChildColour, table_word(0x23EB68, 0));
            w.push_back(zero(o + kChildVel));
            // The model does not run the zeroing call it expects, so it clears the velocity
            // itself: four words, at offsets 0, 4, 8 and 12, the fourth component included.
            for (uint32_t c = 0; c < 16; c += 4) set_word(r, kChildVel + c, 0);
        },
        gva::FxWaitHandOverStep_128C7B,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            // The take is expected ahead of the end in the same call, since the child hands over
            // to kind 3 at the very age that removes it.
            if (a == 40) w.push_back(take(o, 3, r));
            end_at(o, a, 40, r, w);
        },
        40);
}

// The cascade sets through the group tick against a host model of the tick: the kinds counted
// frame by frame with every chance true, then every chance false (no kind 1 or 2 appears; the
// waiting and fading kinds still do).
TEST_F(FxRingCascadeTest, TheLastCascadeSetsAgainstAHostModel) {
    // The position in the kinds list is the kind number, and each pair is start, then step. At two
    // children a frame, 48 steps place the 96 points. A first child hands over at 20 and again at
    // 40 more, so kind 3 appears soon after frame 60: 80 frames show it arriving, and 120 also run
    // past the end of the first of them, 55 ages later.
    const struct {
        GuestVa step;
        std::vector<std::array<GuestVa, 2>> kinds;
        uint32_t steps, frames;
    } sets[] = {
        {gva::FxPointSpawn_1278C8,
         {{gva::FxChanceLookStart_1279C4, gva::FxChanceColourStep_1279FE},
          {gva::FxDriftLookStart_127A65, gva::FxDriftChanceStep_127ADF},
          {gva::FxFlightStart_127B64, gva::FxShrinkColourStep_127C4C},
          {gva::FxPlainStart_127CCE, gva::FxShrinkColourStep_127CF3},
          {gva::FxStillLookStart_127D39, gva::FxWaitHandOverStep_127D63}},
         48, 80},
        {gva::FxPointSpawn_1287E0,
         {{gva::FxChanceLookStart_1288DC, gva::FxChanceColourStep_128916},
          {gva::FxDriftLookStart_12897D, gva::FxDriftChanceStep_1289F7},
          {gva::FxFlightStart_128A7C, gva::FxShrinkColourStep_128B64},
          {gva::FxPlainStart_128BE6, gva::FxShrinkColourStep_128C0B},
          {gva::FxStillLookStart_128C51, gva::FxWaitHandOverStep_128C7B}},
         48, 120},
    };
    for (const auto& s : sets) {
        for (const uint32_t answer : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << s.step << std::dec << " chances " << answer);
            script_chance({answer});
            store32(fx_test::kKitProgram + kDescRoutine, s.step);
            store32(fx_test::kKitProgram + kDescKindFuncs, fx_test::kKitKinds);
            for (size_t k = 0; k < s.kinds.size(); ++k) {
                store32(fx_test::kKitKinds + 12 * k, s.kinds[k][0]);
                store32(fx_test::kKitKinds + 12 * k + 4, s.kinds[k][1]);
            }
            const GuestVa g = kit(s.step, {{s.kinds[0][0], s.kinds[0][1]}});
            // The kit is handed kind 0's pair alone, so the full table is written after it and
            // before the first frame; kinds 1 to 4 need their entries as soon as a copy is taken.
            // Entries are 12 bytes apart, with the start at 0 and the step at 4.
            for (size_t k = 0; k < s.kinds.size(); ++k) {
                store32(fx_test::kKitKinds + 12 * k, s.kinds[k][0]);
                store32(fx_test::kKitKinds + 12 * k + 4, s.kinds[k][1]);
            }
            std::vector<fx_model::HostChild> list;
            // Removal ages by kind number, the same as in the table of lives: kind 3 lasts
            // longest, kind 1 ends at 2.
            const int limit[] = {20, 2, 20, 55, 40};
            for (uint32_t frame = 1; frame <= s.frames; ++frame) {
                // Two new children a frame while the group still emits, then none. The first
                // function gives the kinds a child takes at its present age, the second says
                // whether it ends. The handovers to 4 and 3 do not look at the answer, while kinds
                // 1 and 2 need a yes.
                fx_model::host_frame(
                    list, frame <= s.steps ? 2 : 0,
                    [answer](const fx_model::HostChild& c) {
                        std::vector<int> kinds;
                        if (c.kind == 0 && answer != 0) kinds.push_back(1);
                        if (c.kind == 0 && c.age == 20) kinds.push_back(4);
                        if (c.kind == 1 && c.age == 1 && answer != 0) kinds.push_back(2);
                        if (c.kind == 4 && c.age == 40) kinds.push_back(3);
                        return kinds;
                    },
                    [&limit](const fx_model::HostChild& c) { return c.age >= limit[c.kind]; });
                frames(g, 1);
                expect_counts(g, list, 5, frame);
                // Once the counts differ, the host list and the guest no longer describe the same
                // children and each later frame would only repeat the failure, so the whole test
                // stops here.
                if (HasFailure()) return;
            }
            // Kind 3 is the end of the longest chain, 0 to 4 to 3, so finding one shows that the
            // run was long enough to test both handovers.
            EXPECT_FALSE(of_kind(g, 3).empty());
            // The next pass writes the same program and kind table again, so this group is stopped
            // and given a frame before its callbacks are replaced.
            call_guest_v(gva::StopEffect, {g});
            frames(g, 1);
        }
    }
}

// Bool() supplies false and true, so each parametrised test runs twice, at double and at single
// precision; the plain fixture's tests run once.
INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxRingCascadeKindsTest, testing::Bool());
}  // namespace
