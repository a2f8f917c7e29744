// The camera views: the table's lookups, the view states' set-up and reset, the glide to a chosen
// view, and the re-centring of all 24 views on a focus point.
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/camera/camera_fixture.h"
#include "title/flow/flow_names.h"

namespace {
using namespace camera_test;

// Runs the title's camera routines on guest memory and compares the words they leave there, and
// the calls they make, with values worked out from the static view table. A view starts as a table
// entry of 37 words; the set-up allocates one state per view, gives each a camera and resets it
// from its entry, and the other routines reach a state through the array pointer and the table's
// ids. Tests that need no cameras of their own build the array with make_view_states, while the
// rest call CameraSetup. CameraReset and the later steps rely on that array and leave the current
// view alone when its pointer is null.
class CameraViewsTest : public CameraTest {
protected:
    // ResetCameraViewState(state, the entry's 37 words by value).
    template <size_t... K>
    static void reset_state(GuestVa s, GuestVa d, std::index_sequence<K...>) {
        // The pack expands to one argument per table word, read at d, d + 4, d + 8 and so on,
        // after the state's address. The callee thus gets a copy of the entry on its stack, not a
        // pointer to it.
        call_guest_v(gva::ResetCameraViewState, {s, load32(d + 4 * K)...});
    }
    static void reset_state(GuestVa s, GuestVa d) { reset_state(s, d, std::make_index_sequence<kViewDefWords>{}); }
};

TEST_F(CameraViewsTest, TableLookupsTakeTheFirstEntryOfTheId) {
    // Entry 5 carries id 12 too: it comes first.
    store32(def(5) + kDefId, 12);
    // Each row names a lookup, the byte offset of the entry's field it copies out, and how many
    // words that field has.
    const struct {
        GuestVa routine;
        uint32_t field, words;
    } lookups[] = {
        {gva::FindCameraViewDef, kDefEye, 3},        {gva::GetCameraViewDefPoint, kDefLookAt, 3},
        {gva::GetCameraViewDefPointC, kDefUp, 3},    {gva::GetCameraViewDefFactorA, kDefFactorA, 1},
        {gva::GetCameraViewDefFactorB, kDefFactorB, 1},
    };
    // Four words are filled and checked although a point has three: the fourth shows that a lookup
    // writes no further than its field.
    const GuestVa out = kScratch;
    for (const auto& l : lookups) {
        // Id 12 must give entry 5, ahead of entry 12 with the same id, and 19 its own entry. Entry
        // 99 marks an id the table lacks: for 30 all four words must keep their filling, as a
        // failed lookup writes nothing.
        for (const auto& [id, entry] : {std::pair{12u, 5u}, std::pair{19u, 19u}, std::pair{30u, 99u}}) {
            for (uint32_t w = 0; w < 4; ++w) store32(out + 4 * w, 0xA5A5A5A5);
            call_guest_v(l.routine, {id, out});
            for (uint32_t w = 0; w < 4; ++w) {
                const uint32_t want = entry != 99 && w < l.words ? load32(def(entry) + l.field + 4 * w) : 0xA5A5A5A5;
                EXPECT_EQ(load32(out + 4 * w), want) << std::hex << l.routine << " id " << std::dec << id << " word " << w;
            }
        }
    }
    // The search stops at the table's count.
    store32(kViewDefCount, 19);
    // With a count of 19 the search covers entries 0 to 18, so id 19, which sits in entry 19, is
    // no longer found and the output keeps its filling.
    store32(out, 0xA5A5A5A5);
    call_guest_v(gva::GetCameraViewDefFactorB, {19, out});
    EXPECT_EQ(load32(out), 0xA5A5A5A5u);
}

TEST_F(CameraViewsTest, StatesAndCamerasByTheTablesIds) {
    // Both lookups must answer zero while the array pointer is null, so this comes before
    // make_view_states.
    EXPECT_EQ(call_guest(gva::FindCameraViewStateByDef, {3}), 0u);  // no array yet
    EXPECT_EQ(call_guest(gva::GetCameraViewCamera, {3}), 0u);
    const GuestVa states = make_view_states();
    // The static table's ids decide, not the states' own.
    store32(def(4) + kDefId, 40);
    // State 4 now says 3 while entry 4 says 40. Looking up 40 must still give state 4, which a
    // search through the states' own ids could not do.
    store32(state(4) + kStateId, 3);
    for (const auto& [id, index] : {std::pair{0u, 0u}, std::pair{3u, 3u}, std::pair{40u, 4u}, std::pair{23u, 23u}}) {
        EXPECT_EQ(call_guest(gva::FindCameraViewStateByDef, {id}), states + kViewStateSize * index) << id;
        EXPECT_EQ(call_guest(gva::GetCameraViewCamera, {id}), load32(state(index) + kStateCamera)) << id;
    }
    // Id 4 has left the table with the change to entry 4, 24 is one past the last view, and
    // 0xFFFFFFFF is the largest word: each must give a null state and a null camera.
    for (uint32_t id : {4u, 24u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call_guest(gva::FindCameraViewStateByDef, {id}), 0u) << id;
        EXPECT_EQ(call_guest(gva::GetCameraViewCamera, {id}), 0u) << id;
    }
}

TEST_F(CameraViewsTest, ScenePlacementRunsZeroToFive) {
    std::vector<uint32_t> seen;
    // Seven calls are enough to see the wrap: the word starts at zero, the fifth call brings it to
    // 5, the sixth back to 0 and the seventh to 1 again.
    for (int n = 0; n < 7; ++n) {
        call_guest_v(gva::AdvanceScenePlacement, {});
        seen.push_back(load32(kScenePlacement));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 0, 1}));
}

TEST_F(CameraViewsTest, ResetTakesTheEntryPassedByValue) {
    const GuestVa s = kScratch;
    // Each word is marked with its own offset, so that any word the reset leaves alone can be
    // recognised afterwards.
    for (uint32_t w = 0; w < kViewStateSize; w += 4) store32(s + w, 0xC0DE0000 + w);
    // The frame step must be in place before the reset, because the follow gain is computed from
    // it at that moment and then kept in the state.
    storef32(kFlowFrameStep, 0.02f);
    reset_state(s, def(22));
    EXPECT_EQ(load32(s + kStateId), 22u);
    EXPECT_EQ(load_vec(s + kStateEye), (Vec3f{600, 240, 0}));
    EXPECT_EQ(load_vec(s + kStateLookAt), (Vec3f{-500, -35, 0}));
    EXPECT_EQ(load_vec(s + kStateUp), (Vec3f{0, 1, 0}));
    EXPECT_EQ(loadf32(s + kStateFollowGain), 0.02f * kFrameStepScaleValue);
    EXPECT_EQ(loadf32(s + kStateFollowLimit), 1.0f);
    EXPECT_EQ(loadf32(s + kStateLength), 50.0f);
    EXPECT_EQ(load32(s + kStateSelectable), 0u);
    // The screen box is six words, copied from the entry unchanged.
    for (uint32_t w = 0; w < 24; w += 4) EXPECT_EQ(load32(s + kStateScreenBox + w), load32(def(22) + kDefScreenBox + w));
    // Offset and size in bytes of the fields that must come out as zero, whatever the state held
    // before.
    const std::vector<std::pair<uint32_t, uint32_t>> zeros = {
        {kStateVelocity, 12}, {kStateFocus, 12}, {kStateFocusStart, 12}, {kStateEyeMotion, 12}, {kStateLookAtMotion, 12}};
    for (const auto& [at, bytes] : zeros)
        for (uint32_t w = 0; w < bytes; w += 4) EXPECT_EQ(load32(s + at + w), 0u) << at + w;
    // Every other word keeps its value (the camera at +4 among them).
    const std::vector<std::pair<uint32_t, uint32_t>> written = {
        {0, 4},   {8, 36},  {56, 12}, {168, 24}, {192, 24}, {228, 4}, {236, 24}, {260, 4}, {268, 8}};
    // The ranges are half open: {8, 36} covers the words at 8 to 40, and the word at 44 must still
    // hold 0xC0DE002C. A field newly written by the reset has to be added to the list, or this
    // loop fails on it.
    for (uint32_t w = 0; w < kViewStateSize; w += 4) {
        bool set = false;
        for (const auto& [at, bytes] : written) set = set || (w >= at && w < at + bytes);
        if (!set) {
            EXPECT_EQ(load32(s + w), 0xC0DE0000 + w) << w;
        }
    }
    // Views 20 to 23 start shifted by their extra offsets.
    const struct {
        uint32_t id;
        Vec3f eye, look;
    } shifted[] = {{20, {200, 60, 0}, {-200, -35, 0}},
                   {21, {-200, 60, 0}, {200, -35, 0}},
                   {23, {-600, 240, 0}, {500, -35, 0}}};
    // The same state is reset again and again without refilling it, so each result must come from
    // the entry alone and not build on the view before.
    for (const auto& v : shifted) {
        reset_state(s, def(v.id));
        EXPECT_EQ(load_vec(s + kStateEye), v.eye) << v.id;
        EXPECT_EQ(load_vec(s + kStateLookAt), v.look) << v.id;
    }
}

TEST_F(CameraViewsTest, SetupBuildsTheViewsAndTheTask) {
    // Phase and situation come from the fixture's variables, while game state and period are read
    // from the flow's words in memory. The four values differ, so a mix-up between them would
    // show.
    match_phase = 3;
    match_situation = 26;
    store32(kFlowGameState, 7);
    store32(kFlowMatchPeriod, 2);
    // Leftovers of an earlier match: the set-up must overwrite these four words, the two shot
    // pointers with zero and the record and countdown with 0xFFFFFFFF.
    store32(kShotFunction, 0x1234);
    store32(kActiveRecord, 4);
    store32(kShotCountdown, 9);
    store32(kPendingShot, 0x5678);
    call_guest_v(gva::CameraSetup, {});

    EXPECT_EQ(load32(kView), 7u);
    EXPECT_EQ(load32(kRequestedView), 7u);
    EXPECT_EQ(load32(kShotView), 7u);
    EXPECT_EQ(load32(kMode), 1u);
    ASSERT_EQ(allocs.size(), 1u);
    // The second argument is the size of the whole array, one state for each of the 24 views in a
    // single block.
    const uint32_t want_alloc[6] = {0, kViews * kViewStateSize, 4, 0x264FE4, 0x264FC0, 2582};
    for (unsigned n = 0; n < 6; ++n) EXPECT_EQ(allocs[0].arg[n], want_alloc[n]) << n;
    EXPECT_EQ(load32(kViewStates), kHeap);
    const std::pair<GuestVa, uint32_t> pairs[] = {
        {kMatchPhase, 3}, {kGameState, 7}, {kMatchSituation, 26}, {kMatchPeriod, 2}};
    for (const auto& [word, value] : pairs) {
        EXPECT_EQ(load32(word), value) << std::hex << word;
        // Each value is stored twice, in the word and in the one after it, so both copies agree
        // when the set-up ends.
        EXPECT_EQ(load32(word + 4), value) << std::hex << word;
    }
    EXPECT_EQ(load32(kShotFunction), 0u);
    EXPECT_EQ(load32(kActiveRecord), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kShotCountdown), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kPendingShot), 0u);

    // One display-sized camera per view, each view reset to its entry.
    for (uint32_t i = 0; i < kViews; ++i) {
        const GuestVa camera = load32(state(i) + kStateCamera);
        // The camera has to be one the fake engine created before its frame buffer is followed
        // through two pointers on the next line.
        ASSERT_TRUE(engine.views.count(camera)) << i;
        EXPECT_EQ(load32(load32(camera + kViewFrameBuffer) + kSurfaceWidth), 640u);
        EXPECT_EQ(load32(state(i) + kStateId), i);
        EXPECT_EQ(load32(state(i) + kStateSelectable), load32(def(i) + kDefSelectable));
    }
    EXPECT_EQ(load32(kCurrentViewState), state(7));

    ASSERT_EQ(tasks.size(), 1u);
    const uint32_t want_task[5] = {0x264FF0, 60, 0, 0x0A4661, 0};
    for (unsigned n = 0; n < 5; ++n) EXPECT_EQ(tasks[0].arg[n], want_task[n]) << n;
    ASSERT_EQ(log.calls_of(gva::SetGameFlags).size(), 1u);
    EXPECT_EQ(log.calls_of(gva::SetGameFlags)[0].arg[0], 1u);
    // The shot steps are reset once and as the last call, after the views, the task and the flags.
    EXPECT_EQ(log.calls().back().va, gva::ResetCameraShotSteps);
    EXPECT_EQ(log.count(gva::ResetCameraShotSteps), 1u);
}

TEST_F(CameraViewsTest, SetupWithoutATaskOrAnArray) {
    // With a zero handle from the task creation, the attempt is still logged, but the game flags
    // are not set. The set-up goes on to reset the shot steps all the same.
    task = 0;
    call_guest_v(gva::CameraSetup, {});
    EXPECT_EQ(tasks.size(), 1u);
    EXPECT_EQ(log.count(gva::SetGameFlags), 0u);
    EXPECT_EQ(log.calls().back().va, gva::ResetCameraShotSteps);

    // No view-state array: the block's words, then nothing more.
    log.clear();
    tasks.clear();
    // The failed allocation's null replaces the old array pointer, whereas the current view keeps
    // its marker 0x2222. The countdown and view words show that the plain words are written even
    // so.
    alloc_fails = true;
    store32(kViewStates, 0x1111);
    store32(kCurrentViewState, 0x2222);
    store32(kShotCountdown, 5);
    call_guest_v(gva::CameraSetup, {});
    EXPECT_EQ(load32(kViewStates), 0u);
    EXPECT_EQ(load32(kCurrentViewState), 0x2222u);
    EXPECT_EQ(load32(kShotCountdown), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kView), 7u);
    EXPECT_EQ(log.count(gva::EngViewCreate), 0u);
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(log.count(gva::ResetCameraShotSteps), 0u);
    // The routines that walk the array skip it.
    call_guest_v(gva::CameraReset, {});
    // A view change is flagged so that the transition step has a reason to act; without the array
    // it must not pick a target, which the last check confirms.
    store32(kViewChange, 1);
    call_guest_v(gva::StepCameraViewTransition, {});
    call_guest_v(gva::UpdateCameraViews, {0, 0, 0});
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {3}), 0u);
    EXPECT_EQ(call_guest(gva::FindCameraViewStateByDef, {3}), 0u);
    EXPECT_EQ(load32(kCurrentViewState), 0x2222u);
    EXPECT_EQ(load32(kTransitionTarget), 0u);
}

TEST_F(CameraViewsTest, ResetTakesTheChosenViewAndKeepsTheCameras) {
    call_guest_v(gva::CameraSetup, {});
    std::vector<uint32_t> cameras;
    for (uint32_t i = 0; i < kViews; ++i) cameras.push_back(load32(state(i) + kStateCamera));
    // The eye is moved away from its table value, so finding (-400, 300, 600) again proves that
    // the reset reloaded view 13 from its entry.
    store_vec(state(13) + kStateEye, {1, 2, 3});
    store32(kViewChoice, 13);
    store32(kMode, 3);
    store32(kActiveRecord, 2);
    match_phase = 5;
    // Clearing the log drops the set-up's own creations, so the counts below cover the reset
    // alone.
    log.clear();
    call_guest_v(gva::CameraReset, {});
    EXPECT_EQ(load32(kView), 13u);
    EXPECT_EQ(load32(kRequestedView), 13u);
    EXPECT_EQ(load32(kShotView), 13u);
    EXPECT_EQ(load32(kMode), 1u);
    EXPECT_EQ(load32(kActiveRecord), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kMatchPhase), 5u);
    EXPECT_EQ(load32(kPrevMatchPhase), 5u);
    EXPECT_EQ(load32(kCurrentViewState), state(13));
    EXPECT_EQ(load_vec(state(13) + kStateEye), (Vec3f{-400, 300, 600}));
    for (uint32_t i = 0; i < kViews; ++i) EXPECT_EQ(load32(state(i) + kStateCamera), cameras[i]) << i;
    // The counts cannot be negative, so a sum of zero means no camera, no memory and no task was
    // created: the reset reuses what the set-up made.
    EXPECT_EQ(log.count(gva::EngViewCreate) + log.count(gva::TitleAlloc) + log.count(gva::TaskCreate), 0u);
    EXPECT_EQ(log.calls().back().va, gva::ResetCameraShotSteps);
}

// Each view's reset copies its table entry onto the stack: the set-up and the reset still give
// the caller back its ebx, esi and edi.
TEST_F(CameraViewsTest, SetupAndResetKeepTheCallersRegisters) {
    // The order matters: the reset works on the array that the set-up allocates in the first
    // round.
    for (GuestVa routine : {gva::CameraSetup, gva::CameraReset}) {
        const CallerRegisters regs;
        call_guest_v(routine, {});
        regs.expect_kept(routine);
        // Guards against a routine that keeps the registers just because it returned early: the
        // current state must match the view it selected.
        EXPECT_EQ(load32(kCurrentViewState), state(load32(kView))) << std::hex << routine;
    }
}

// Adds a camera at rest in view 7 with all states built from the table, ready for a glide. Points
// A and B are the camera's present eye and look-at, from which a glide starts, and they are set
// apart from the view states.
class ViewTransitionTest : public CameraViewsTest {
protected:
    unsigned matrices = 0;
    void SetUp() override {
        CameraViewsTest::SetUp();
        make_view_states();
        // The states must exist before they are reset, and the reset gives each its target eye,
        // look-at and length, which the transition reads.
        for (uint32_t i = 0; i < kViews; ++i) reset_state(state(i), def(i));
        store32(kView, 7);
        store32(kCurrentViewState, state(7));
        store_vec(kPointA, {0, 200, 500});
        store_vec(kPointB, {0, 0, 0});
        store_vec(kPointC, {0.25f, 1, 0});
    }
    void step() { call_guest_v(gva::StepCameraViewTransition, {}); }
    // A request takes two calls, the view's id and then word 850 set to one; nothing moves until
    // the next step.
    void request(uint32_t id) {
        call_guest(gva::RequestCameraView, {id});
        call_guest(gva::SetCameraWord850, {1});
    }
};

TEST_F(ViewTransitionTest, TheCameraGlidesToTheRequestedView) {
    // The matrix update is replaced by a counter. The fake has to call ret() itself, or the guest
    // code would not get back to its caller.
    ScopedFake updates(gva::UpdateCameraMatrix, [this] {
        ++matrices;
        ret();
    });
    // View 13: eye (-400, 300, 600), look-at (0, -20, 0), length 20.
    const Vec3f eye = load_vec(state(13) + kStateEye), look = load_vec(state(13) + kStateLookAt);
    const float t = loadf32(state(13) + kStateLength);
    ASSERT_EQ(t, 20.0f);
    Vec3f a = load_vec(kPointA), b = load_vec(kPointB);
    // The step is worked out once from the starting points and multiplied by the reciprocal, since
    // the checks compare bits and a division could round differently. Here k is 0.05, so A moves
    // by about (-20, 5, 5) and B by (0, -1, 0) on each call.
    const float k = 1.0f / t;
    const Vec3f sa{(eye.x - a.x) * k, (eye.y - a.y) * k, (eye.z - a.z) * k};
    const Vec3f sb{(look.x - b.x) * k, (look.y - b.y) * k, (look.z - b.z) * k};
    request(13);
    for (int n = 1; n <= 20; ++n) {
        step();
        // The expected points are added up in the same way as the guest's, one rounded addition
        // per call, to stay equal bit for bit.
        a = {a.x + sa.x, a.y + sa.y, a.z + sa.z};
        b = {b.x + sb.x, b.y + sb.y, b.z + sb.z};
        EXPECT_EQ(words(load_vec(kPointA)), words(a)) << n;
        EXPECT_EQ(words(load_vec(kPointB)), words(b)) << n;
        // Each moving step updates the matrix twice, which makes 40 updates for the whole glide.
        EXPECT_EQ(matrices, 2u * n);
        EXPECT_EQ(log.count(gva::ResetCameraShots), unsigned(n));
        // It ends on the call whose counter, before its increment, is length - 1.
        EXPECT_EQ(load32(kView), n < 20 ? 7u : 13u) << n;
        EXPECT_EQ(load32(kTransitionRunning), n < 20 ? 1u : 0u) << n;
        EXPECT_EQ(loadf32(kTransitionCounter), n < 20 ? float(n) : 1.0f) << n;
    }
    EXPECT_EQ(load32(kViewChange), 0u);
    EXPECT_EQ(load32(kCurrentViewState), state(13));
    EXPECT_EQ(load_vec(kPointC), (Vec3f{0.25f, 1, 0}));
    // Twenty rounded additions need not land exactly on the target, so the end is compared with a
    // tolerance.
    EXPECT_NEAR(load_vec(kPointA).x, -400.0f, 0.01f);

    // Idle: nothing moves, the shots are still reset.
    step();
    EXPECT_EQ(matrices, 40u);
    EXPECT_EQ(log.count(gva::ResetCameraShots), 21u);

    // The next transition starts with the counter at one.
    request(12);
    step();
    EXPECT_EQ(loadf32(kTransitionCounter), 2.0f);
}

TEST_F(ViewTransitionTest, FlowWordHTakesASingleStep) {
    // With this word set the glide ends on its first call, whatever the view's length, and the
    // requested view becomes the current one.
    store32(kFlowWordH, 1);
    request(4);
    step();
    EXPECT_EQ(load32(kView), 4u);
    EXPECT_EQ(load32(kCurrentViewState), state(4));
    EXPECT_EQ(loadf32(kTransitionCounter), 1.0f);
    // One step of the whole distance over the length (15 frames): A is a fifteenth of the way.
    const float k = 1.0f / 15.0f;
    // From z 500 towards 200 in fifteenths gives about 480: the view has changed although the
    // point has covered 20 of the 300 units.
    EXPECT_EQ(loadf32(kPointA + 8), 500 + (200 - 500) * k);
    // The rebuilt matrix is the title camera's.
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 0u);  // no title camera here
}

TEST_F(ViewTransitionTest, ANaNCounterNeverEndsIt) {
    // A NaN stays NaN when incremented and compares equal to nothing, so the end condition cannot
    // be met and the transition keeps running in view 7.
    storef32(kTransitionCounter, std::bit_cast<float>(0x7FC00000u));
    request(5);
    for (int n = 0; n < 30; ++n) step();
    EXPECT_EQ(load32(kTransitionRunning), 1u);
    EXPECT_EQ(load32(kView), 7u);
}

TEST_F(CameraViewsTest, RecentringPutsEveryViewAroundTheFocus) {
    make_view_states();
    for (uint32_t i = 0; i < kViews; ++i) {
        // Non-zero steps and velocities, so that the zeros expected after the re-centring must
        // have been written by it.
        store_vec(state(i) + kStateFocusStep, {1, 1, 1});
        store_vec(state(i) + kStateVelocity, {2, 2, 2});
    }
    const Vec3f focus{100.5f, 0.25f, -300};
    std::vector<GuestVa> aimed;
    std::vector<std::pair<Vec3f, Vec3f>> points;
    // Stands in for the aiming and notes its argument, found at esp + 4 above the return address.
    // The eye and look-at are copied during the call, which proves that a view is placed before it
    // is aimed.
    ScopedFake aim(gva::AimCameraView, [&] {
        const GuestVa s = load32(cpu.esp + 4);
        aimed.push_back(s);
        points.push_back({load_vec(s + kStateEye), load_vec(s + kStateLookAt)});
        ret();
    });
    // Whatever the table's count, the 24 views.
    store32(kViewDefCount, 10);
    const GuestVa p = kScratch;
    store_vec(p, focus);
    call_guest_v(gva::SetCameraViewsFocus, {p});
    ASSERT_EQ(aimed.size(), kViews);
    for (uint32_t i = 0; i < kViews; ++i) {
        const GuestVa s = state(i);
        EXPECT_EQ(aimed[i], s);
        EXPECT_EQ(load_vec(s + kStateFocus), focus) << i;
        EXPECT_EQ(load_vec(s + kStateFocusStart), focus) << i;
        EXPECT_EQ(load_vec(s + kStateFocusStep), (Vec3f{0, 0, 0})) << i;
        EXPECT_EQ(load_vec(s + kStateVelocity), (Vec3f{0, 0, 0})) << i;
        // With the count cut to 10, views 10 to 23 have no entry to be found, so their points are
        // not compared. They are still aimed and get the focus and the zeros.
        if (i >= 10) continue;
        const Vec3f a = load_vec(def(i) + kDefEye), b = load_vec(def(i) + kDefLookAt);
        EXPECT_EQ(points[i].first, (Vec3f{focus.x + a.x, focus.y + a.y, focus.z + a.z})) << i;
        EXPECT_EQ(points[i].second, (Vec3f{focus.x + b.x, focus.y + b.y, focus.z + b.z})) << i;
    }
    // The focus's words reach the views as they stand.
    store32(p, 0x7F800001);
    call_guest_v(gva::SetCameraViewsFocus, {p});
    // This pattern is a signalling NaN, which a load and store through the x87 unit would turn
    // into a quiet one. Finding it unchanged shows that the words are copied as integers.
    EXPECT_EQ(load32(state(3) + kStateFocus), 0x7F800001u);
}

TEST_F(CameraViewsTest, RecentredViewsAreAimed) {
    make_view_states();
    // Without a world offset, the position in a camera's matrix can be compared directly with the
    // view's eye.
    store_vec(kWorld + kWorldOffset, {0, 0, 0});
    // The focus is passed as the bits of three floats. At the origin it adds nothing, so view 12
    // must sit at its plain table eye.
    call_guest_v(gva::UpdateCameraViews, {bits(0), bits(0), bits(0)});
    // View 12 looks from its table offsets; view 17 is placed across the pitch first.
    EXPECT_EQ(load_vec(node_cell(load32(state(12) + kStateCamera), 3, 0)), (Vec3f{0, 225, 525}));
    EXPECT_EQ(loadf32(state(17) + kStateEye + 8), 1.28f * kFactorAScaleValue);
    // The camera's matrix must carry the same z as the state, so the placement has to happen
    // before the aiming reads the eye.
    EXPECT_EQ(loadf32(node_cell(load32(state(17) + kStateCamera), 3, 2)), 1.28f * kFactorAScaleValue);
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), kViews);
}
}  // namespace
