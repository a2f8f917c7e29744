// Animated model instances: the new instance's block, records, nodes and keys; the tables later
// instances take; the update's override, suspension and model transition; creations that cannot
// complete; and the set-up of the model's own blend records and key caches.
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/animation/anim_model_fixture.h"
#include "title/flow/flow_names.h"

using namespace anim;
using namespace anim_test;

namespace {
// The tests make models through make_model and then read their fields, records and skeleton keys
// straight out of guest memory. Where a test has to watch a call or make one fail, a ScopedFake
// stands in for that guest routine until its scope ends. Tables, node infos and model fields
// changed by one step stay changed for the next, so the order within a test matters and some
// values are put back before the test goes on.
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;
}  // namespace

// Checks the layout of the single block: a 248-byte header, then the 120-byte part records, the
// 56-byte blend records and 64 bytes of matrix per part, each kind kept together. With five parts
// that makes 248 + 240 * 5 = 1448 bytes, the blend records starting at 848 and the matrices at
// 1128.
TEST_F(AnimModelTest, ANewInstanceRestsEveryPart) {
    // No part of the default numbering uses this last node, so its key shows what creation does to
    // the skeleton beyond the parts: the spoilt rotation must return to identity while the 7
    // survives.
    storef32(key_of_node(kNodes - 1) + kKeyRot + 4, 0.5f);
    storef32(key_of_node(kNodes - 1) + kKeyPos, 7.0f);
    const GuestVa m = make_model();
    ASSERT_NE(m, 0u);
    const GuestVa c = load32(m + kMdlController);
    EXPECT_EQ(load32(c + kCtlModel), m) << "the block after the enlargement moved it";
    EXPECT_EQ(heap->live[m], 248u + 240 * kModelParts);
    EXPECT_EQ(load32(m + kMdlPartCount), kModelParts);
    EXPECT_EQ(load32(m + kMdlSkeleton), kSkeleton);
    EXPECT_EQ(load32(m + kMdlParts), m + 248);
    EXPECT_EQ(load32(m + kMdlOwnRecords), m + 248 + 120 * kModelParts);
    EXPECT_EQ(load32(m + kMdlMatrices), m + 248 + 176 * kModelParts);
    for (uint32_t field : {kMdlOverrideMask, kMdlFlags, kMdlSpare32, kMdlRingRead, kMdlRingWrite, kMdlTransLength,
                           kMdlTransStep, kMdlTransMask})
        EXPECT_EQ(load32(m + field), 0u) << "+" << field;
    // Parts 1 and 2 mirror each other, part 3 is its own partner, and -1 marks parts 0 and 4 as
    // having none.
    const int32_t partners[kModelParts] = {-1, 2, 1, 3, -1};
    for (uint32_t i = 0; i < kModelParts; ++i) {
        SCOPED_TRACE(i);
        const GuestVa r = part_record(m, i);
        const Pose rest{0, 0, 0, 1, rest_of(i, 0), rest_of(i, 1), rest_of(i, 2)};
        EXPECT_EQ(record_pose(m, i), rest);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(loadf32(r + kPrRest + 4 * k), rest_of(i, k));
        EXPECT_EQ(load_s32(r + kPrPartner), partners[i]);
        EXPECT_EQ(load32(r + kPrNode), kNodes - 2 - i) << "the node of id i + 1";
        EXPECT_EQ(key_pose(m, i), rest);
        // One word is sampled from each of the two key caches: the animation of slot 0 and the
        // frame of slot 1.
        EXPECT_EQ(load32(r + kPrCaches + kKcAnim), kMinus1);
        EXPECT_EQ(loadf32(r + kPrCaches + kCacheBytes + kKcFrame), -1.0f);
    }
    const GuestVa last = key_of_node(kNodes - 1);
    EXPECT_EQ(loadf32(last + kKeyRot + 4), 0.0f);
    EXPECT_EQ(loadf32(last + kKeyRot + 12), 1.0f);
    EXPECT_EQ(loadf32(last + kKeyPos), 7.0f) << "its position stays";

    // Counted while the model still lives, so the difference is exactly what destruction frees.
    // This model was the set's last user, which is why the set's file goes with it.
    const size_t blocks = live_blocks();
    call(gva::ModelInstanceDestroy, {m});
    EXPECT_EQ(live_blocks(), blocks - 4) << "the model, the controller, its records and the set's file";
    EXPECT_EQ(load16(kSets + kSetRefs), 0u);
}

// The rest and node-id tables reach only instances made afterwards; parts beyond the rest table's
// entries rest at the origin.
TEST_F(AnimModelTest, TablesServeLaterInstances) {
    // Made before either table is set, to show that a table does not reach back to a standing
    // instance.
    const GuestVa before = make_model();
    constexpr GuestVa kIds = 0x00720000, kRest = 0x00720100;
    // The skeleton stores its ids in descending order, so id n sits at node kNodes - 1 - n: part 0
    // asks for id 7 and gets node kNodes - 8.
    const uint32_t ids[kModelParts] = {7, 6, 1, 2, 3};
    for (uint32_t i = 0; i < kModelParts; ++i) store32(kIds + 4 * i, ids[i]);
    for (uint32_t i = 0; i < 6; ++i) storef32(kRest + 4 * i, 100.0f + float(i));
    call(gva::ModelSetNodeIdTable, {kIds});
    // The count is in entries of three floats, so six floats make two entries: part 1 takes x =
    // 103 from the second, and part 2 already falls back to 0.
    call(gva::ModelSetRestTable, {kRest, 2});
    const GuestVa after = make_model();
    for (uint32_t i = 0; i < kModelParts; ++i) {
        EXPECT_EQ(load32(part_record(after, i) + kPrNode), kNodes - 1 - ids[i]);
        EXPECT_EQ(load32(part_record(before, i) + kPrNode), kNodes - 2 - i);
        EXPECT_EQ(loadf32(part_record(after, i) + kPrRest), i < 2 ? 100.0f + float(3 * i) : 0.0f) << i;
        EXPECT_EQ(loadf32(part_record(after, i) + kPrPos + 4), i < 2 ? 101.0f + float(3 * i) : 0.0f) << i;
        EXPECT_EQ(loadf32(part_record(before, i) + kPrRest), rest_of(i, 0));
    }
    // Afterwards both tables are back at their defaults, and with the id table at 0 part i asks
    // for id i + 1 again.
    call(gva::ModelResetRestTable);
    EXPECT_EQ(load32(kRestTable), kBuiltinRestTable);
    EXPECT_EQ(load32(kRestEntryCount), kBuiltinRestEntries);
    EXPECT_EQ(load32(kNodeIdTable), 0u);
    // A part whose id the skeleton lacks keeps node -1, and its key is not written.
    store32(kNodeInfo + 16 * (kNodes - 2), 99);
    // The overwritten node info held id 1, the one part 0 looks for, so the search finds nothing.
    const GuestVa lacking = make_model();
    EXPECT_EQ(load_s32(part_record(lacking, 0) + kPrNode), -1);

    constexpr GuestVa kOut = 0x00720200;
    // The position comes out with its axes changed: a rest of (x, y, z) is returned as (x, z, -y).
    call(gva::ModelGetBuiltinRestPos, {3, kOut});
    EXPECT_EQ(loadf32(kOut), rest_of(3, 0));
    EXPECT_EQ(loadf32(kOut + 4), rest_of(3, 2));
    EXPECT_EQ(loadf32(kOut + 8), -rest_of(3, 1));
}

// A creation that cannot complete leaves nothing behind: no controller, or no enlarged block.
TEST_F(AnimModelTest, ACreationThatCannotCompleteKeepsNothing) {
    const size_t blocks = live_blocks();
    // Only the second request fails, so whatever the first one obtained has to be given back for
    // the count of live blocks to match.
    refuse_heap_request(2);  // the controller's block
    EXPECT_EQ(make_model(), 0u);
    refusals.clear();
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(load32(kControllerList), 0u);
    make_model();  // the set and its names now in place
    const size_t with_one = live_blocks();
    const uint16_t refs = load16(kSets + kSetRefs);
    // Every reallocation now yields 0 until the test ends, so the enlargement fails late in the
    // creation. The reference taken on the set must be returned as well as the blocks, or the set
    // would outlive its last model.
    ScopedFake refuse(gva::TitleRealloc, [] {
        answer_eax(0);
        ret();
    });
    EXPECT_EQ(make_model(), 0u);
    EXPECT_EQ(live_blocks(), with_one);
    EXPECT_EQ(load16(kSets + kSetRefs), refs);
}

// The update: suspended it evaluates nothing; an override poses its parts from the model's own
// records first; the mask lasts one update; a model transition steps on and ends.
TEST_F(AnimModelTest, TheUpdatePosesOverridesAndStepsTransitions) {
    const GuestVa m = make_model();
    struct Call {
        GuestVa records;
        uint32_t mask, step;
    };
    std::vector<Call> calls;
    // Replaces the evaluation, so no pose is computed. At entry the return address is at esp and
    // the model at esp + 4, which puts the records at + 8 and the mask at + 12; the transition
    // step is read at the same moment, before the update moves it on.
    ScopedFake evaluate(gva::ModelEvaluatePose, [&] {
        calls.push_back({load32(cpu.esp + 8), load32(cpu.esp + 12), load32(m + kMdlTransStep)});
        ret();
    });
    const GuestVa own = load32(m + kMdlOwnRecords), controller_records = load32(load32(m + kMdlController) + kCtlRecords);
    // Suspension wins over the override: nothing is evaluated, yet the mask is still used up and
    // the transition still goes from step 1 to 2.
    store32(m + kMdlFlags, kMdlSuspended | kMdlOverride);
    store32(m + kMdlOverrideMask, 0x3E00000);
    call(gva::ModelStartTransition, {m, 3, 0x3E00000});
    call(gva::ModelUpdate, {m});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(load32(m + kMdlOverrideMask), 0u);
    EXPECT_EQ(load32(m + kMdlTransStep), 2u);

    // The two calls split the parts between them: bits 21 to 25 come from the model's own records,
    // and the complement from the controller's. The override flag is spent along with the mask.
    store32(m + kMdlFlags, kMdlOverride);
    store32(m + kMdlOverrideMask, 0x3E00000);
    call(gva::ModelUpdate, {m});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].records, own);
    EXPECT_EQ(calls[0].mask, 0x3E00000u);
    EXPECT_EQ(calls[1].records, controller_records);
    EXPECT_EQ(calls[1].mask, ~0x3E00000u);
    EXPECT_EQ(load32(m + kMdlFlags), 0u);
    EXPECT_EQ(load32(m + kMdlOverrideMask), 0u);
    EXPECT_EQ(load32(m + kMdlTransStep), 0u) << "3 reached: the transition ends";
    EXPECT_EQ(load32(m + kMdlTransLength), 0u);

    calls.clear();
    // The mask alone still withholds its parts from the controller's records; the update after
    // this one finds it cleared and poses all of them.
    store32(m + kMdlOverrideMask, 0x1FFFFF);
    call(gva::ModelUpdate, {m});
    ASSERT_EQ(calls.size(), 1u) << "without 0x4 the masked parts are not posed";
    EXPECT_EQ(calls[0].mask, ~0x1FFFFFu);
    call(gva::ModelUpdate, {m});
    EXPECT_EQ(calls[1].mask, kMinus1);

    // Steps 1 and 2 are seen, the second update ends it; lengths 1 and 0 never end.
    const struct {
        // The step starts at 1 and is compared with the length after it has been raised. Length 3
        // therefore ends when the second update reaches 3, whereas length 1 goes 1, 2, 3, 4 and
        // misses equality.
        uint32_t length;
        // The step as each of the three evaluations found it; with no flags set, an update
        // evaluates once.
        std::vector<uint32_t> seen;
        // The step left behind by the third update.
        uint32_t after;
    } transitions[] = {{3, {1, 2, 0}, 0}, {1, {1, 2, 3}, 4}, {0, {1, 1, 1}, 1}};
    for (const auto& t : transitions) {
        SCOPED_TRACE(t.length);
        calls.clear();
        call(gva::ModelStartTransition, {m, t.length, 0x3E00000});
        EXPECT_EQ(load32(m + kMdlTransMask), 0x3E00000u);
        for (int i = 0; i < 3; ++i) call(gva::ModelUpdate, {m});
        std::vector<uint32_t> seen;
        for (const Call& c : calls) seen.push_back(c.step);
        EXPECT_EQ(seen, t.seen);
        EXPECT_EQ(load32(m + kMdlTransStep), t.after);
    }
}

TEST_F(AnimModelTest, TheOwnRecordsAndKeyCachesAreSetUp) {
    const GuestVa m = make_model();
    const GuestVa own = load32(m + kMdlOwnRecords);
    // Unlike the part records, which hold -1, a blend record without a partner points at itself,
    // so parts 0, 3 and 4 look alike here.
    const GuestVa partner_of[kModelParts] = {own, own + 56 * 2, own + 56, own + 56 * 3, own + 56 * 4};
    for (uint32_t i = 0; i < kModelParts; ++i) {
        const GuestVa r = own + 56 * i;
        EXPECT_EQ(load32(r + kBlPartner), partner_of[i]);
        EXPECT_EQ(load32(r + kBlTrackAnimA), kMinus1);
        EXPECT_EQ(load32(r + kBlTrackAnimB), kMinus1);
        // Bit 7 stands for flags the setter must leave alone, and bit 0 for an old mirror A it
        // must clear. The cached mirror word is seeded to show that setting a blend does not touch
        // it.
        store16(r + kBlFlags, 0x81);
        store16(r + kBlCachedMirror, 0x3);
    }
    // Mirror A is 0 and mirror B is 5: a nonzero argument counts as on and sets bit 1 alone, so
    // 0x81 becomes 0x82.
    call(gva::ModelSetBlendAll, {m, 4, f32_bits(1.5f), 6, f32_bits(2.5f), f32_bits(0.25f), 0, 5, 2, 8, 0x1F});
    EXPECT_EQ(load32(m + kMdlOverrideMask), 0x1Fu);
    EXPECT_EQ(load32(m + kMdlFlags), kMdlOverride | kMdlOverrideSet);
    for (uint32_t i = 0; i < kModelParts; ++i) {
        const GuestVa r = own + 56 * i;
        EXPECT_EQ(load16(r + kBlFlags), 0x82u) << "bit 0 cleared, bit 1 set, the rest kept";
        EXPECT_EQ(load16(r + kBlCachedMirror), 0x3u);
        EXPECT_EQ(load32(r + kBlAnimA), 4u);
        EXPECT_EQ(loadf32(r + kBlTimeA), 1.5f);
        EXPECT_EQ(load32(r + kBlAnimB), 6u);
        EXPECT_EQ(loadf32(r + kBlTimeB), 2.5f);
        EXPECT_EQ(loadf32(r + kBlWeight), 0.25f);
        EXPECT_EQ(load32(r + kBlBlendStep), 2u);
        EXPECT_EQ(load32(r + kBlBlendLength), 8u);
    }
    // With no records to fill, the mask and both flags must still be written.
    store32(m + kMdlPartCount, 0);
    store32(m + kMdlFlags, 0);
    call(gva::ModelSetBlendAll, {m, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0x7});
    EXPECT_EQ(load32(m + kMdlOverrideMask), 0x7u) << "also with no parts";
    EXPECT_EQ(load32(m + kMdlFlags), kMdlOverride | kMdlOverrideSet);
    // Put back so that the cache reset below has parts to walk.
    store32(m + kMdlPartCount, kModelParts);

    // Both slots of each part are filled first, since creation already left them empty and the
    // reset would otherwise show nothing.
    for (uint32_t i = 0; i < kModelParts; ++i)
        for (uint32_t slot = 0; slot < 2; ++slot) {
            store32(part_record(m, i) + kPrCaches + kCacheBytes * slot + kKcAnim, 3);
            storef32(part_record(m, i) + kPrCaches + kCacheBytes * slot + kKcFrame, 4.0f);
        }
    call(gva::ModelResetKeyCaches, {m});
    for (uint32_t i = 0; i < kModelParts; ++i)
        for (uint32_t slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(load32(part_record(m, i) + kPrCaches + kCacheBytes * slot + kKcAnim), kMinus1);
            EXPECT_EQ(loadf32(part_record(m, i) + kPrCaches + kCacheBytes * slot + kKcFrame), -1.0f);
        }
}
