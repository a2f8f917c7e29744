/*
 * Runs the age-table sprite callbacks one at a time on a child record and compares what they store
 * with values worked out from the title's own tables. A test fills the tables, takes a child with
 * kept_child, writes its age where an update needs one, runs the routine, then reads the record
 * and the call log. The position in the log is noted before each run, so that only that run's
 * calls are counted. Snapshots taken at the moment of a call show which stores came before it. The
 * last test instead drives an init through whole group frames.
 */
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxSpinSpriteInit_114A87, 0x114A87)
GUEST_EXTERN(FxSpinSpriteInit_1154DB, 0x1154DB)
GUEST_EXTERN(FxSpawnClonesInit_115208, 0x115208)
GUEST_EXTERN(FxShapeSplitUpdate, 0x114AD1)
GUEST_EXTERN(FxConeBurstInit, 0x114B64)
GUEST_EXTERN(FxDampedShapeUpdate, 0x114BF4)
GUEST_EXTERN(FxByteSizeFadeUpdate, 0x11523B)
GUEST_EXTERN(FxSmallSpriteInit, 0x11528D)
GUEST_EXTERN(FxTableShapeUpdate, 0x1152B2)
GUEST_EXTERN(FxShapeSpawnUpdate, 0x115525)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::FxRun;

namespace {
using fx_test::kKept;
// The velocity a kept child starts with; the cone init must pass it on undamped and leave it
// damped.
constexpr Vec3 kMoving = fx_test::kKeptVel;

class FxAgeTableSpritesTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
    }
    // The size rule under the precision control pc: the product first, then the sum.
    static float size_rule(GuestVa base, GuestVa scale, uint8_t byte, uint16_t pc) {
        // A float times a byte needs at most 24 + 8 bits, so this product is exact in a double;
        // the precision control can only matter from the rounding that follows.
        const double product = static_cast<double>(title_float(scale)) * byte;
        // Base 0 stands for a rule without a sum. The exact product is then rounded once, by the
        // store, and both precision controls give the same word.
        if (base == 0) return static_cast<float>(product);
        // Under single precision the product is rounded before the base is added, so the result
        // can differ in the last bit from the line below, which rounds to float only at the end.
        if (pc == kPcSingle) return static_cast<float>(static_cast<float>(product) + static_cast<double>(title_float(base)));
        return static_cast<float>(product + title_float(base));
    }
};

// One update routine with the addresses of its colour words, size constants and size bytes. limit
// is both the age that marks the child and the last table index read.
struct Update {
    GuestVa va, colours, base, scale, bytes;
    int16_t limit;
};
// The split and spawn test picks its rows by position, 0 and 4, so a new row belongs at the end.
const Update kUpdates[] = {
    {gva::FxShapeSplitUpdate, 0x2340E0, 0x23120C, 0x23EDA0, 0x234134, 20},
    {gva::FxDampedShapeUpdate, 0x2341A0, 0x2311C8, 0x23EDA4, 0x23415C, 60},
    {gva::FxByteSizeFadeUpdate, 0x2342FC, 0, 0x23EDB8, 0x2342F0, 10},
    {gva::FxTableShapeUpdate, 0x234338, 0x23120C, 0x23EDBC, 0x2343A0, 25},
    {gva::FxShapeSpawnUpdate, 0x2343E0, 0x2311C8, 0x23EDC0, 0x234434, 20},
};

// Every update over its life: the colour word of the age, the size of its rule from the byte of
// the age (bytes 0 and 255 at ages 1 and 2, under both precision controls), the mark at its limit.
TEST_F(FxAgeTableSpritesTest, TheUpdatesTakeColourAndSizeByAgeToTheirLimits) {
    // The damping constant is in no row of the table, so it is set here once for all passes.
    put_floats({0x2312D4});
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        for (const Update& m : kUpdates) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " pc " << pc);
            // Ages index from 0, hence limit + 1 entries. More would spill over: the first row's
            // 21 words fill 0x2340E0 to 0x234133, and its bytes start at 0x234134.
            put_words(m.colours, m.limit + 1);
            put_bytes(m.bytes, m.limit + 1);
            // These two stores must follow put_bytes, which fills the same entries. Byte 0 leaves
            // the base alone as the size, and 255 gives the largest product.
            store8(m.bytes + 1, 0);
            store8(m.bytes + 2, 255);
            // A base of 0 means there is none, so it must not be written to as an address.
            if (m.base != 0) put_floats({m.base});
            put_floats({m.scale});
            const GuestVa c = kept_child(1);
            for (int16_t a = 1; a <= m.limit; ++a) {
                store16(c + kChildAge, static_cast<uint16_t>(a));
                cpu.x87_control = pc;
                run(m.va, c);
                ASSERT_EQ(load32(c + kChildColour), table_word(m.colours, a)) << a;
                ASSERT_EQ(load32(c + kChildSize), fw(size_rule(m.base, m.scale, load8(m.bytes + a), pc))) << a;
                // Equality over the whole loop also proves that no earlier age marks the child.
                ASSERT_EQ(marked(c), a == m.limit) << a;
            }
        }
    }
    // The last pass leaves single precision set, so the control is put back to double.
    cpu.x87_control = kPcDouble;
}

// The split: one 75 percent chance at age 2 alone and a kind-2 clone when it comes up, two kind-1
// clones at 10, both carrying this frame's size; the spawn: two kind-1 clones at 2 taken before
// the size, so they carry age 1's.
TEST_F(FxAgeTableSpritesTest, TheSplitClonesAfterItsSizeAndTheSpawnBefore) {
    for (const Update& m : {kUpdates[0], kUpdates[4]}) {
        put_words(m.colours, m.limit + 1);
        put_bytes(m.bytes, m.limit + 1);
        put_floats({m.base, m.scale});
    }
    script_chance({1});
    const GuestVa split = kept_child(1);
    for (int16_t a = 1; a <= 20; ++a) {
        store16(split + kChildAge, static_cast<uint16_t>(a));
        const size_t before = calls().size();
        run(gva::FxShapeSplitUpdate, split);
        ASSERT_EQ(calls_of(gva::ChancePercent, before).size(), a == 2 ? 1u : 0u) << a;
        const std::vector<FxCall> one = calls_of(gva::TakePoolObject, before);
        const std::vector<FxCall> two = calls_of(gva::TakePoolObjects, before);
        if (a == 2) {
            EXPECT_EQ(calls_of(gva::ChancePercent, before)[0].argf(0), 75.0f);
            ASSERT_EQ(one.size(), 1u);
            // The arguments are the child and the kind; the plural routine below takes a count as
            // well, so {split, 1, 2} asks for two clones of kind 1.
            EXPECT_EQ(one[0].args, (std::vector<uint32_t>{split, 2}));
            // Snapshots are indexed by word, hence the byte offset divided by 4.
            EXPECT_EQ(one[0].snapshot.at(kChildSize / 4), load32(split + kChildSize));
        } else if (a == 10) {
            ASSERT_EQ(two.size(), 1u);
            EXPECT_EQ(two[0].args, (std::vector<uint32_t>{split, 1, 2}));
            EXPECT_EQ(two[0].snapshot.at(kChildSize / 4), load32(split + kChildSize));
        } else {
            ASSERT_TRUE(one.empty() && two.empty()) << a;
        }
    }
    const GuestVa spawn = kept_child(1);
    uint32_t age1_size = 0;
    for (int16_t a = 1; a <= 3; ++a) {
        store16(spawn + kChildAge, static_cast<uint16_t>(a));
        const size_t before = calls().size();
        run(gva::FxShapeSpawnUpdate, spawn);
        const std::vector<FxCall> two = calls_of(gva::TakePoolObjects, before);
        // Kept now because the run at age 2 overwrites the size in the record.
        if (a == 1) age1_size = load32(spawn + kChildSize);
        ASSERT_EQ(two.size(), a == 2 ? 1u : 0u) << a;
        if (a == 2) {
            EXPECT_EQ(two[0].args, (std::vector<uint32_t>{spawn, 1, 2}));
            EXPECT_EQ(two[0].snapshot.at(kChildSize / 4), age1_size);
            // The colour is already that of age 2 while the size is still that of age 1, which
            // places the take between the two stores.
            EXPECT_EQ(two[0].snapshot.at(kChildColour / 4), table_word(0x2343E0, 2));
            // If both ages had the same size, the snapshot check above would pass in either order;
            // this rules that out.
            EXPECT_NE(load32(spawn + kChildSize), age1_size);
        }
    }
}

// The clone inits: 0x115208 stores size 0, colour and record, then one kind-1 clone; the kit
// members store record, colour and size 10.0, then 50, 50 or 35 kind-2 clones; the clones carry
// all of it.
TEST_F(FxAgeTableSpritesTest, TheCloneInitsStoreTheirLookThenClone) {
    const struct {
        GuestVa va, record, colour;
        uint32_t kind, clones;
        float size;
    } members[] = {
        {gva::FxSpawnClonesInit_115208, 0x234328, 0x2342FC, 1, 1, 0.0f},
        {gva::FxSpawnClonesInit_115924, 0x23453C, 0x23454C, 2, 50, 10.0f},
        {gva::FxSpawnClonesInit_1162A4, 0x234878, 0x234888, 2, 50, 10.0f},
        {gva::FxSpawnClonesInit_1174EB, 0x234F8C, 0x234F9C, 2, 35, 10.0f},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        put_words(m.colour, 1);
        const GuestVa c = kept_child(0);
        const GuestVa g = load32(kCurrentGroup);
        // The expectation starts as the record before the run with three words replaced, so the
        // comparison also catches a write to any other word.
        std::vector<uint32_t> want = record_words(c);
        want.at(kChildFrame / 4) = m.record;
        want.at(kChildColour / 4) = table_word(m.colour, 0);
        want.at(kChildSize / 4) = fw(m.size);
        const size_t before = calls().size();
        run(m.va, c);
        EXPECT_EQ(record_words(c), want);
        // A single clone comes from the singular take routine, larger numbers from the plural one.
        const GuestVa take = m.clones == 1 ? gva::TakePoolObject : gva::TakePoolObjects;
        EXPECT_EQ(order_since(before).at(0), take);
        const std::vector<FxCall> takes = calls_of(take, before);
        ASSERT_FALSE(takes.empty());
        // The snapshot is cut to the 15 words of the record; matching the finished record shows
        // that all three stores precede the take.
        EXPECT_EQ(std::vector<uint32_t>(takes[0].snapshot.begin(), takes[0].snapshot.begin() + 15), want);
        EXPECT_EQ(of_kind(g, static_cast<uint8_t>(m.kind)).size(), m.clones);
    }
}

// The spinning inits: record, colour, the spin from one spread of 12.0 about the bias, the size
// last; the cone init: angle 0, the turn F[0x23ECA0] + a spread of 1.0472, the damping after;
// the small sprite's three stores.
TEST_F(FxAgeTableSpritesTest, TheInitsSpinTurnOrPlaceTheirSprites) {
    // This local kTurn hides the full-turn constant of the same name from effects_test, which lies
    // at another address.
    constexpr GuestVa kSpinScale = 0x2313EC, kBias = 0x231F74, kTurn = 0x23ECA0, kDamping = 0x2312D4;
    put_floats({kSpinScale, kBias, kTurn, kDamping});
    const struct {
        GuestVa va, record, colour;
        float size;
    } spins[] = {{gva::FxSpinSpriteInit_114A87, 0x2340CC, 0x2340E0, 0.5f},
                 {gva::FxSpinSpriteInit_1154DB, 0x2343CC, 0x2343E0, 1.0f}};
    for (const auto& m : spins) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        put_words(m.colour, 1);
        script_spread({-3.5});
        const GuestVa c = kept_child(0);
        const size_t before = calls().size();
        run(m.va, c);
        EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).argf(0), 12.0f);
        // The cast truncates towards zero and the record keeps the low 16 bits: a product of -7.9
        // would become -7 and be stored as 0xFFF9.
        const auto spin = static_cast<int32_t>((-3.5 + title_float(kBias)) * title_float(kSpinScale));
        EXPECT_EQ(load16(c + kChildAngleStep), static_cast<uint16_t>(spin));
        EXPECT_EQ(load32(c + kChildFrame), m.record);
        EXPECT_EQ(load32(c + kChildColour), table_word(m.colour, 0));
        EXPECT_EQ(load32(c + kChildSize), fw(m.size));
    }
    put_words(0x2341A0, 1);
    script_spread({0.25});
    // Recorded with two arguments, capturing the vector behind argument 0. The velocity check
    // below relies on the recorded call leaving that vector as it was.
    record(gva::RandomDirectionVector, 2, {}, {0});
    const GuestVa cone = kept_child(0);
    const size_t before = calls().size();
    run(gva::FxConeBurstInit, cone);
    // Compared as raw bits, so that the constant 1.0472 must match exactly.
    EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).args.at(0), 0x3F860AA6u);
    const std::vector<FxCall> turns = calls_of(gva::RandomDirectionVector, before);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].argf(1), static_cast<float>(0.25 + title_float(kTurn)));
    // The vector is still undamped when the turn is asked for, so the damping has to come
    // afterwards.
    EXPECT_EQ(turns[0].vecs.at(0), kMoving);
    EXPECT_EQ(get_vec(cone + kChildVel), times(kMoving, kDamping));
    EXPECT_EQ(load16(cone + kChildAngle), 0u);
    EXPECT_EQ(load32(cone + kChildSize), fw(1.0f));
    EXPECT_EQ(load32(cone + kChildFrame), 0x23414Cu);
    EXPECT_EQ(load32(cone + kChildColour), table_word(0x2341A0, 0));

    put_words(0x234338, 1);
    const GuestVa small = kept_child(0);
    run(gva::FxSmallSpriteInit, small);
    EXPECT_EQ(load32(small + kChildColour), table_word(0x234338, 0));
    EXPECT_EQ(load32(small + kChildSize), fw(0.5f));
    EXPECT_EQ(load32(small + kChildFrame), 0x2343BCu);
}

// A kit-A fragment through the group tick: a kind-1 child with the clone init and the colour
// update takes its 50 kind-2 clones in its start frame, and those start one frame later.
TEST_F(FxAgeTableSpritesTest, AKitFragmentClonesInItsStartFrame) {
    put_words(0x23454C, 11);
    put_floats({0x23EDCC});
    const GuestVa launcher = callback("launcher", [](GuestVa group) {
        // Clearing the active flag keeps the launcher from adding another child in the second
        // frame.
        store16(group + kGroupFlags, load16(group + kGroupFlags) & ~kFlagActive);
        guest::HostRoutine rt;
        const GuestVa c = call_cdecl(rt, gva::TakePoolObjectOrSteal, kTestReturn);
        // The kind selects the pair of routines in the kit below: entry 1 is the clone init with
        // the colour update, and entry 2 receives the clones.
        store8(c + kChildKind, 1);
    });
    const GuestVa g = kit(launcher, {{callback("zero init"), callback("zero update")},
                                     {gva::FxSpawnClonesInit_115924, gva::FxColourTableResize_115959},
                                     {callback("clone init"), callback("clone update")}});
    frames(g, 1);
    EXPECT_EQ(of_kind(g, 2).size(), 50u);
    // The log holds the named callbacks and not the title routines, so a single entry means that
    // no clone has started yet.
    EXPECT_EQ(runs().size(), 1u);  // the launcher alone
    frames(g, 1);
    size_t inits = 0;
    for (const FxRun& r : runs()) inits += r.name == "clone init";
    EXPECT_EQ(inits, 50u);
}
}  // namespace
