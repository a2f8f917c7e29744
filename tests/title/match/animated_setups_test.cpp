// The set-ups by a look into the animation, over a small skeleton whose matrices change when the
// model is posed: the probe's order, the contact frame's time, the bone read through the right
// part record, the point given back, the matrices put back, the tables by sector and the move
// plan's frame count by the refresh rate.
#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

// Each test stores a table of animation entries under one of the title's pointers, queues a random
// draw and calls a set-up function, which picks an entry, poses the model at the contact frame and
// reads where a bone ends up. The fakes for the engine calls share one block of matrices: fetching
// saves it, posing changes it and storing puts it back. A call made in the wrong order therefore
// shows as a wrong point in kOut or as matrices that differ from the start. The chosen entry is
// checked through the plan words in player 2's record.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

namespace {
// Everything the tests fill lies apart in the scratch area: eight matrices of 64 bytes end at
// +0x3200, well before the name at +0x3800. Nothing is written at the bone object, controller and
// blend addresses; they serve only as values to recognise in the arguments.
constexpr GuestVa kTables = kScratch + 0x1000;
constexpr GuestVa kModelA = kScratch + 0x2000, kModelB = kScratch + 0x2100;
constexpr GuestVa kPartsA = kScratch + 0x2200, kPartsB = kScratch + 0x2600;
constexpr GuestVa kMatrices = kScratch + 0x3000, kName = kScratch + 0x3800;
constexpr GuestVa kBoneObject = 0x00455000, kController = 0x00456000, kBlends = 0x00457000;
constexpr uint32_t kBones = 8;

class AnimatedSetupsTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        // Two models of three parts; part k's bone is k + 1 for the player's, k + 4 for the other's.
        for (const auto& [model, parts, first] : {std::tuple{kModelA, kPartsA, 1u}, {kModelB, kPartsB, 4u}}) {
            // The set-up code reads these model fields: the controller at +0, the part count at +4
            // and the address of the part records at +12.
            store32(model + 0, kController);
            store32(model + 4, 3);
            store32(model + 12, parts);
            // Part records are 120 bytes long with the bone index at +44. The two models share no
            // bone, so the point read tells whose part record was used.
            for (uint32_t k = 0; k < 3; ++k) store32(parts + 120 * k + 44, first + k);
        }
        set_word(2, kModel, kModelA);
        set_word(2, kModelObject, kBoneObject);
        set_word(13, kModel, kModelB);
        // Every float in the block has a value of its own, so matrices put back in the wrong place
        // would also be noticed.
        for (uint32_t b = 0; b < kBones; ++b)
            for (uint32_t w = 0; w < 16; ++w) guest_store<float>(kMatrices + 64 * b + 4 * w, float(b * 16 + w));
        before = words(kMatrices, 16 * kBones);
        // kOut is captured at this moment because the bone's position overwrites it later; one
        // set-up has to clear it before this call.
        calls.fake(gva::AnimRegisterName, 1, [this](const GuestCall&) {
            out_at_register = words(kOut, 4);
            return 17u;
        });
        calls.fake(gva::ModelFetchMatrices, 1, [this](const GuestCall&) {
            saved = words(kMatrices, 16 * kBones);
            return 0u;
        });
        // Posing moves every bone's row 3 to (1000 b + time, 2000 b, 3000 b).
        calls.fake(gva::ModelApplyAnim, 4, [](const GuestCall& c) {
            // Only the three position floats of row 3 change, at +48 to +56. The time is added to
            // the first, so the point read back shows both bone and time: bone 3 at time 5 gives
            // 3005.
            for (uint32_t b = 0; b < kBones; ++b) {
                guest_store<float>(kMatrices + 64 * b + 48, 1000.0f * b + f32_from_bits(c.word(2)));
                guest_store<float>(kMatrices + 64 * b + 52, 2000.0f * b);
                guest_store<float>(kMatrices + 64 * b + 56, 3000.0f * b);
            }
            return 0u;
        });
        calls.fake(gva::EngSkeletonUpdateMatrices, 1);
        calls.fake(gva::EngSkeletonGetMatrices, 1, kMatrices);
        calls.fake(gva::AnimControllerBlendRecords, 1, kBlends);
        // Evaluating the pose spoils the first float of each matrix, so the block matches its
        // first state again only if the matrices are stored after this call.
        calls.fake(gva::ModelEvaluatePose, 3, [](const GuestCall&) {
            for (uint32_t b = 0; b < kBones; ++b) guest_store<float>(kMatrices + 64 * b, -1.0f);
            return 0u;
        });
        calls.fake(gva::ModelStoreMatrices, 1, [this](const GuestCall&) {
            for (uint32_t i = 0; i < saved.size(); ++i) store32(kMatrices + 4 * i, saved[i]);
            return 0u;
        });
        calls.fake(gva::CuePlayerActionC, 1);
        calls.fake(gva::PredictInterceptPoint, 4, [](const GuestCall& c) {
            put_vec(c.word(0), 5, 0, 5);
            return 0u;
        });
        // The coarse sector indexes tables of four pointers and the fine one a table of eight.
        // With sector at 2 the tests must fill slot 2 or slot 6.
        calls.fake(gva::TargetSectorByHeading, 3, [this](const GuestCall&) { return sector; });
        calls.fake(gva::TargetFineSectorByHeading, 3, [this](const GuestCall&) { return sector + 4; });
        calls.fake_f(gva::GetFrameRateScale, 0, [this](const GuestCall&) { return static_cast<double>(scale); });
        calls.fake(gva::GetVideoRefreshRate, 0, [this](const GuestCall&) { return rate; });
        // All slots start out null, so the only entries to be found are those a test stores
        // itself.
        for (const auto& [pointers, count] : {std::pair{0x291700u, 8u}, {0x291AACu, 4u}, {0x291B88u, 4u}, {0x291D98u, 4u}})
            for (uint32_t s = 0; s < count; ++s) store32(pointers + 4 * s, 0);
    }
    // A table of rows {weight, state, mirrored, part, F, N} with `stride`-byte entries, then the end.
    static GuestVa table(GuestVa va, uint32_t stride, std::vector<std::array<uint32_t, 6>> rows) {
        // An entry holds weight, state and mirrored flag at +0, +4 and +8, the name at +12, then
        // part, contact frame F and frame count N. That fills a 28-byte entry; with 36 bytes the
        // last eight stay unwritten.
        GuestVa e = va;
        for (const auto& r : rows) {
            for (uint32_t w = 0; w < 3; ++w) store32(e + 4 * w, r[w]);
            store32(e + 12, kName);
            store32(e + 16, r[3]);
            store32(e + 20, r[4]);
            store32(e + 24, r[5]);
            e += stride;
        }
        // The end is marked by kNoPlayer in the state word. A weight of 0 isn't enough, since
        // tests also use real entries with that weight.
        store32(e, 0);
        store32(e + 4, kNoPlayer);
        return va;
    }
    // Leaves out the calls that choose an entry, time it or cue the player, so that what remains
    // is the order of the animation calls alone.
    std::vector<GuestVa> probe_order() const {
        std::vector<GuestVa> out;
        for (const GuestVa va : calls.order())
            if (va != gva::GetVideoRefreshRate && va != gva::GetFrameRateScale && va != gva::RandomBelow &&
                va != gva::TargetSectorByHeading && va != gva::TargetFineSectorByHeading && va != gva::GetBallMode &&
                va != gva::PredictInterceptPoint && va != gva::CuePlayerActionC && va != gva::Vec4Set)
                out.push_back(va);
        return out;
    }
    static constexpr GuestVa kOut = kScratch + 0x4000;
    std::vector<uint32_t> before, saved, out_at_register;
    float scale = 1.5f;
    uint32_t rate = 60, sector = 2;
};

TEST_F(AnimatedSetupsTest, ProbeOrderPointAndRestoredMatrices) {
    store32(0x291AAC + 4 * 2, table(kTables, 28, {{0, 50, 1, 0, 9, 4}, {2, 51, 1, 2, 6, 7}}));
    // The weights 0 and 2 add up to the bound of 2 checked at the end. A draw of 0 passes over the
    // weightless first entry and lands on state 51.
    random.queue({0});
    put_vec(kOut, 9, 9, 9, 9);
    call_guest_v(gva::SetUpAnimatedActionToward, {player(13), player(2), kOut, 0});
    EXPECT_EQ(probe_order(), (std::vector<GuestVa>{gva::AnimRegisterName, gva::ModelFetchMatrices, gva::ModelApplyAnim,
                                                   gva::EngSkeletonUpdateMatrices, gva::EngSkeletonGetMatrices,
                                                   gva::AnimControllerBlendRecords, gva::ModelEvaluatePose,
                                                   gva::ModelStoreMatrices}));
    EXPECT_EQ(calls.of(gva::AnimRegisterName)[0].word(0), kName);
    const GuestCall apply = calls.of(gva::ModelApplyAnim)[0];
    EXPECT_EQ(apply.words, (std::vector<uint32_t>{kModelA, 17, fw(5.0f), 0}));  // F - 1, never mirrored
    EXPECT_EQ(calls.of(gva::EngSkeletonUpdateMatrices)[0].word(0), kBoneObject);
    EXPECT_EQ(calls.of(gva::AnimControllerBlendRecords)[0].word(0), kController);
    EXPECT_EQ(calls.of(gva::ModelEvaluatePose)[0].words, (std::vector<uint32_t>{kModelA, kBlends, 3}));
    // Part 2 of the player's model is bone 3, posed at time 5.
    EXPECT_EQ(words(kOut, 4), (std::vector<uint32_t>{fw(3005.0f), fw(6000.0f), fw(9000.0f), fw(1.0f)}));
    EXPECT_EQ(words(kMatrices, 16 * kBones), before);
    // The plan keeps the contact frame F as the table gives it, 6, although the pose was taken at
    // time 5.
    EXPECT_EQ(word(2, kPlanContact), 6u);
    EXPECT_EQ(word(2, kPlanState), 51u);
    EXPECT_EQ(word(2, kPlanDetail), 2u);
    EXPECT_EQ(word(2, kPlanFrames), 7u);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{2}));
}

TEST_F(AnimatedSetupsTest, InterceptMirrorsReadsTheOthersPartAndCues) {
    // With either player null the function answers 0 before it makes any call.
    EXPECT_EQ(call_balanced(gva::SetUpInterceptAction, {player(2), 0, kOut}), 0u);
    EXPECT_EQ(call_balanced(gva::SetUpInterceptAction, {0, player(13), kOut}), 0u);
    EXPECT_TRUE(calls.calls().empty());

    store32(0x291700 + 4 * 6, table(kTables, 28, {{1, 60, 1, 1, 1, 4}}));
    for (const uint32_t ball_mode : {3u, 7u}) {
        calls.clear();
        store32(kBallMode, ball_mode);
        random.queue({0});
        EXPECT_EQ(call_balanced(gva::SetUpInterceptAction, {player(2), player(13), kOut}), 1u);
        const GuestCall meet = calls.of(gva::PredictInterceptPoint)[0];
        EXPECT_EQ(meet.word(1), player(2));
        EXPECT_EQ(meet.word(2), player(13));
        // Ball mode 3 passes 3 to the prediction, and mode 7 passes 4.
        EXPECT_EQ(meet.word(3), ball_mode == 3 ? 3u : 4u);
        // The sector is taken toward the predicted meeting point: the vector the prediction filled
        // is handed on to the sector call.
        EXPECT_EQ(calls.of(gva::TargetFineSectorByHeading)[0].word(1), meet.word(0));
        // F = 1 poses at time 0, mirrored as the entry says; part 1 of the other's model is bone 5.
        EXPECT_EQ(calls.of(gva::ModelApplyAnim)[0].words, (std::vector<uint32_t>{kModelA, 17, 0, 1}));
        EXPECT_EQ(words(kOut, 4), (std::vector<uint32_t>{fw(5000.0f), fw(10000.0f), fw(15000.0f), fw(1.0f)}));
        // This set-up puts the matrices back without evaluating the pose again, unlike
        // SetUpAnimatedActionToward.
        EXPECT_EQ(calls.count(gva::ModelEvaluatePose), 0u);
        EXPECT_EQ(words(kMatrices, 16 * kBones), before);
        ASSERT_EQ(calls.count(gva::CuePlayerActionC), 1u);
        EXPECT_EQ(calls.of(gva::CuePlayerActionC)[0].word(0), 6u);
        EXPECT_EQ(word(2, kPlanState), 60u);
    }
}

TEST_F(AnimatedSetupsTest, TablesOfEachSetUp) {
    // SetUpAnimatedAction ignores its first argument and draws from the sector-0 table.
    store32(0x291AAC, table(kTables, 28, {{1, 70, 0, 0, 2, 3}}));
    random.queue({0});
    call_guest_v(gva::SetUpAnimatedAction, {0xDEAD, player(2), kOut});
    EXPECT_EQ(word(2, kPlanState), 70u);
    // The sector is fixed at 0 here, so no heading is asked for.
    EXPECT_EQ(calls.count(gva::TargetSectorByHeading), 0u);

    // useFirst: the single-choice table's first entry, weight 0, no draw.
    store32(0x291B88 + 4 * 2, table(kTables + 0x100, 28, {{0, 71, 0, 0, 2, 3}, {5, 72, 0, 0, 2, 3}}));
    random.bounds.clear();
    call_guest_v(gva::SetUpAnimatedActionToward, {player(13), player(2), kOut, 1});
    EXPECT_EQ(word(2, kPlanState), 71u);
    // The bounds were emptied before the call, so an empty list means that no random number was
    // drawn.
    EXPECT_TRUE(random.bounds.empty());
    EXPECT_EQ(calls.of(gva::TargetSectorByHeading).back().words,
              (std::vector<uint32_t>{player(2), player(13) + kPosition, player(2) + kPosition}));

    // B: out cleared to (0, 0, 0, 1) before the choice, 36-byte entries.
    store32(0x291D98 + 4 * 2, table(kTables + 0x200, 36, {{1, 73, 0, 0, 2, 3}, {1, 74, 0, 1, 2, 3}}));
    // With weights 1 and 1, a draw of 0 takes the first entry and a draw of 1 the second, state
    // 74.
    random.queue({1});
    put_vec(kOut, 9, 9, 9, 9);
    call_guest_v(gva::SetUpAnimatedActionTowardB, {player(13), player(2), kOut});
    EXPECT_EQ(out_at_register, (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
    EXPECT_EQ(word(2, kPlanState), 74u);
    EXPECT_EQ(words(kMatrices, 16 * kBones), before);
}

TEST_F(AnimatedSetupsTest, FrameCountsByTheRefreshRate) {
    for (const uint32_t n : {0u, 7u}) {
        // The tables for N = 0 and N = 7 lie 0x300 bytes apart, and those with 36-byte entries
        // start 0x600 further on, so none overlap.
        const GuestVa t = table(kTables + 0x300 * (n != 0), 28, {{1, 80, 0, 0, 2, n}});
        const GuestVa tb = table(kTables + 0x600 + 0x300 * (n != 0), 36, {{1, 80, 0, 0, 2, n}});
        store32(0x291700 + 4 * 6, t);
        store32(0x291AAC, t);
        store32(0x291AAC + 4 * 2, t);
        store32(0x291D98 + 4 * 2, tb);
        for (const uint32_t r : {50u, 60u}) {
            SCOPED_TRACE(testing::Message() << "N " << n << ", " << r << " Hz");
            rate = r;
            const int32_t fifty = r == 50;
            // One draw for each of the four set-ups called below.
            random.queue({0, 0, 0, 0});
            call_balanced(gva::SetUpInterceptAction, {player(2), player(13), kOut});
            // At 50 Hz the count is scaled by 1.5, truncated and raised by one: 7 gives 10.5, then
            // 10, then 11, and 0 gives 1. At 60 Hz N is stored unchanged.
            EXPECT_EQ(load_s32(player(2) + kPlanFrames), fifty ? static_cast<int32_t>(n * 1.5) + 1 : int32_t(n));
            call_guest_v(gva::SetUpAnimatedAction, {0, player(2), kOut});
            // This set-up stores N as it is at both rates.
            EXPECT_EQ(load_s32(player(2) + kPlanFrames), int32_t(n));
            call_guest_v(gva::SetUpAnimatedActionToward, {player(13), player(2), kOut, 0});
            // One frame is added at 50 Hz, without scaling: 7 becomes 8 and 0 becomes 1.
            EXPECT_EQ(load_s32(player(2) + kPlanFrames), int32_t(n) + fifty);
            call_guest_v(gva::SetUpAnimatedActionTowardB, {player(13), player(2), kOut});
            // Here 50 Hz takes one frame away, so N = 0 gives -1; that is why the word is read as
            // signed.
            EXPECT_EQ(load_s32(player(2) + kPlanFrames), int32_t(n) - fifty);
        }
    }
}
}  // namespace
