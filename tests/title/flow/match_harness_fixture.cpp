#include "tests/title/flow/match_harness_fixture.h"

#include <array>
#include <utility>

#include "host/core/dispatch.h"
#include "tests/support/scoped_fake.h"
#include "title/console/system/system_names.h"
#include "title/effects/marker_names.h"
#include "title/flow/flow_block.h"
#include "title/match/logic/logic_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/setup/camera_sequence_names.h"
#include "title/setup/notice_names.h"
#include "title/setup/official_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/state/effect_set_names.h"
#include "title/state/replay_names.h"

// Runs the real game-state controller while the match code, cameras, sounds and task bodies around
// it are replaced. SetUp puts trampolines into the dispatch table, one slot for each faked
// address; a call to such an address is recorded and then answered, run as a short task body, or
// passed on to the function that was there before. Answers that change the match write the guest
// words the controller reads, so both sides share one state. A test sets its events and durations,
// calls start, and drives frames with run_until. TearDown must run to put the former functions
// back.
GUEST_EXTERN(SetUpCameraFollowA, 0x1444C9)  // the restart camera's entry of the close-up orbit

namespace {
// Plain records the call and answers it, Body stands in for a whole task, and PassThrough records
// the call and lets the previous function do the work.
enum class Kind { Plain, Body, PassThrough };

// A pool of plain functions to stand in the dispatch table, each serving one faked address.
struct HarnessSlot {
    GuestVa va = 0;
    Kind kind = Kind::Plain;
    int32_t key = 0;  // for task bodies
    // Argument bytes the function itself removes from the stack on return; 0 leaves that to the
    // caller.
    uint32_t pops = 0;
    // What the dispatch table held before; used for passing a call on and for restoring the table.
    GuestFn previous = nullptr;
};
// The upper limit of faked addresses in one test, as each install takes a slot of its own.
constexpr unsigned kSlots = 192;
HarnessSlot g_slots[kSlots];
unsigned g_used = 0;
}  // namespace

// Dispatch entries are plain function pointers and cannot carry a context. The slot number is
// therefore compiled into each trampoline, and the static pointer leads from there to the running
// fixture.
struct HarnessAccess {
    static MatchHarness* harness;

    template <unsigned N>
    static void trampoline() {
        run_as_fake([] { serve(g_slots[N]); });
    }
    static void serve(HarnessSlot& s) {
        MatchHarness& h = *harness;
        // The return address is at esp, so the arguments begin at esp + 4. Four words are always
        // read; for a function with fewer arguments the rest are whatever the stack holds.
        MatchHarness::Rec r{s.va, {load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp + 16)},
                            h.frame_number()};
        // Recorded before any answer runs, so the list keeps the order in which calls were
        // entered, nested ones included.
        h.calls.push_back(r);
        if (s.kind == Kind::PassThrough) {
            // The second argument of TaskCreate is the task's key; start passes 8 there.
            if (s.va == gva::TaskCreate) h.keys_created.push_back(static_cast<int32_t>(r.arg[1]));
            // The previous function finds the stack untouched and returns to the guest caller
            // itself, so there must be no ret here.
            pass_on(s.previous);
            return;
        }
        if (s.kind == Kind::Body) {
            const auto frames = h.task_frames.find(s.key);
            // A body with no entry lasts one frame.
            const int n = frames == h.task_frames.end() ? 1 : frames->second;
            for (int i = 0; i < n; ++i) MatchHarness::wait(1);
            // Looked up after the waits, so a test can still set or change the end action while
            // the body is running.
            const auto end = h.task_end.find(s.key);
            if (end != h.task_end.end()) end->second();
            answer_eax(0);
            ret();
            return;
        }
        const auto a = h.answer.find(s.va);
        // An address without an answer function returns 0.
        answer_eax(a == h.answer.end() ? 0 : a->second(r));
        ret(s.pops);
    }
    template <unsigned... N>
    static constexpr std::array<GuestFn, sizeof...(N)> table(std::integer_sequence<unsigned, N...>) {
        // Expands to trampoline<0>, trampoline<1> and so on, so that entry i serves g_slots[i].
        return {trampoline<N>...};
    }
    static void install(GuestVa va, Kind kind, int32_t key = 0, uint32_t pops = 0) {
        static constexpr auto t = table(std::make_integer_sequence<unsigned, kSlots>{});
        // The assertion returns from install alone: the address keeps its real function and SetUp
        // goes on, with the failure recorded.
        ASSERT_LT(g_used, kSlots);
        HarnessSlot& s = g_slots[g_used];
        // dispatch_replace returns the former entry, which is kept here for TearDown.
        s = {va, kind, key, pops, dispatch_replace(va, t[g_used])};
        ++g_used;
    }
};
MatchHarness* HarnessAccess::harness = nullptr;

void MatchHarness::SetUp() {
    FlowTaskTest::SetUp();
    // Has to be set before guest code can reach a trampoline, because serve uses it without a
    // check.
    HarnessAccess::harness = this;
    g_used = 0;
    // A test may tear down and set up again for its next case: nothing of the last one stays.
    answer.clear();
    task_frames.clear();
    task_end.clear();
    out_of_play.clear();
    calls.clear();
    states.clear();
    keys_created.clear();
    period_passes = 10;
    passes_in_period_ = 0;
    store32(flow_block::kRefreshRate, 60);
    store32(flow_block::kGameState, 2);
    store32(flow_block::kSetupId, 12);
    store32(flow_block::kSideTeamId, 5);
    store32(flow_block::kSideTeamId + 4, 9);
    // Not a valid side, since those are 0 and 1: no side has scored yet.
    store32(flow_block::kLastScoringSide, 0xFFFFFFFF);
    for (uint32_t port = 0; port < 4; ++port) store16(0x342D9C + 904 * port, static_cast<uint16_t>(-99));

    // These do nothing and return 0 unless an answer is given below or by the test.
    const GuestVa plain[] = {
        gva::AddSideMeter, gva::ApplyRestartOutcomeA, gva::ApplyRestartOutcomeB, gva::AwardFreeKick,
        gva::AwardPenaltyKick, gva::BeginPenaltyShootout, gva::CameraReset, gva::CameraUpdate, gva::CheckPeriodTimeUp,
        gva::ClearCameraShotResult, gva::ResetInGameMenuState, gva::ClearSetupWord3E9C, gva::DecideRestartOutcomeA,
        gva::DecideRestartOutcomeB, gva::DemoMatchShouldEnd, gva::DetectOutOfPlay, gva::DeviceMaskInit,
        gva::EnsureSideTeams, gva::EnsureValidSetupId, gva::FinishMatchForMode, gva::FreeCameraRecord,
        gva::GetBallState, gva::GetBallVec7, gva::GetBallWord130, gva::GetMatchPhase, gva::GetMatchSituation,
        gva::GetMatchSlot7, gva::GetPlayer, gva::GetPlayerSide, gva::InitCameraRecords, gva::KillListedTasks,
        gva::LoadFrontEnd, gva::LoadMatchResources, gva::OpenScreen, gva::ResetSideEntries, gva::PlayClockStep,
        gva::PlayGoalCue, gva::PlaySituationCues, gva::PlaySfx, gva::PlaySignalCue, gva::PlaySituation12Cue,
        gva::PrepareKickOff, gva::PrepareMatchKickOff, gva::ReleaseFrontEnd, gva::ReleaseMatchResources,
        gva::ResetAudioCueState, gva::ResetCameraPathPoints, gva::ResetCameraShots, gva::ResetExtraPlayer,
        gva::ResetMatchStatTable, gva::ResetNetRipples, gva::StopOverlayEffects, gva::ResetPlayerForMatch,
        gva::ResetPlayerModesAfterGoal, gva::ResetScreenEffects, gva::ResetSideScores, gva::ScreenEffectStartFull,
        gva::SetActiveCameraRecord, gva::SetBallWord130, gva::SetCameraMode, gva::SetCameraShotDelay,
        gva::SetGameState, gva::SetMarkersWord10, gva::SetMatchScreenTables, gva::SetMatchStat,
        gva::SetPendingCameraShot, gva::SetPlayersWord728, gva::SetSceneModelVisible, gva::SetSideDirections,
        gva::SetSideModes, gva::SetUpCameraFollowA, gva::SetUpCameraFollowB, gva::SetUpMatchClock,
        gva::ShowNoticeObject, gva::ShowTimedSlot, gva::StartCornerKick, gva::StartFreeKick,
        gva::StartGoalCelebration, gva::StartGoalKick, gva::StartSetupEffects, gva::StartThrowIn, gva::StateBClear,
        gva::StateBGetWord0, gva::StateBGetWord50, gva::StateBReset, gva::StateBSetMode, gva::StateBSetWord4To1,
        gva::StateBSetWord4To2, gva::StopAllEffects, gva::StopEffect36, gva::StopEffect37, gva::StopPlayForRestart,
        gva::TakeCameraRecord, gva::UpdateMatchAudioCues, gva::UpdatePlayersAfterGoal, gva::Vec3Copy,
        gva::IsValidSide};
    for (GuestVa va : plain) HarnessAccess::install(va, Kind::Plain);
    // Removes 8 bytes, two 32-bit arguments, on return; with 0 the caller's stack would be off by
    // that much.
    HarnessAccess::install(gva::SysLaunch, Kind::Plain, 0, 8);
    // Tasks are really created, so the scheduler runs them; the harness just notes their keys.
    HarnessAccess::install(gva::TaskCreate, Kind::PassThrough);
    // The number beside each body is the key under which task_frames and task_end are looked up.
    const std::pair<GuestVa, int32_t> bodies[] = {
        {gva::FrontEndMenuTask, 7}, {gva::MatchIntroCameraTask, 9}, {gva::KickOffCameraTask, 10},
        {gva::PeriodEndTask, 11},   {gva::PeriodBreakTask, 12},     {gva::MatchEndTask, 14},
        {gva::PostMatchScreenTask, 15}, {gva::PenaltyShootoutTask, 49}, {gva::ActionReplayTask, 50}};
    for (const auto& [va, key] : bodies) HarnessAccess::install(va, Kind::Body, key);

    // The match code, as far as the controller sees it.
    answer[gva::IsValidSide] = [](const Rec& r) { return r.arg[0] < 2 ? 1u : 0u; };
    // Besides noting the sequence of states, this must store the word, or the controller would go
    // on seeing the old state.
    answer[gva::SetGameState] = [this](const Rec& r) {
        states.push_back(r.arg[0]);
        store32(flow_block::kGameState, r.arg[0]);
        return 0u;
    };
    answer[gva::GetMatchSituation] = [this](const Rec&) { return situation(); };
    answer[gva::PrepareKickOff] = [this](const Rec&) {
        set_situation(1);
        return 0u;
    };
    answer[gva::PrepareMatchKickOff] = answer[gva::PrepareKickOff];
    answer[gva::StartGoalCelebration] = [this](const Rec&) {
        set_situation(19);
        return 0u;
    };
    // Each restart call moves the match to its own situation, for example a corner kick to 5.
    // run_until later turns these into 3.
    for (const auto& [va, s] : {std::pair{gva::StartCornerKick, 5u}, std::pair{gva::StartGoalKick, 17u},
                                std::pair{gva::StartThrowIn, 7u}, std::pair{gva::StartFreeKick, 13u},
                                std::pair{gva::AwardFreeKick, 14u}, std::pair{gva::AwardPenaltyKick, 15u}}) {
        const uint32_t next = s;
        answer[va] = [this, next](const Rec&) {
            set_situation(next);
            return 0u;
        };
    }
    answer[gva::GetBallWord130] = [](const Rec&) { return 0xFFFFFFFFu; };
    answer[gva::DetectOutOfPlay] = [this](const Rec&) {
        // One event is handed out per call, in the order the test listed them; an empty list means
        // the ball is in play.
        if (out_of_play.empty()) return 0u;
        const uint32_t e = out_of_play.front();
        out_of_play.erase(out_of_play.begin());
        return e;
    };
    answer[gva::SetSideDirections] = [this](const Rec&) {
        passes_in_period_ = 0;  // a period starts
        return 0u;
    };
    // The count goes up before the comparison: with period_passes at 10, the first ten calls
    // answer 0 and the eleventh answers 1. It stays 1 until SetSideDirections resets the count.
    answer[gva::CheckPeriodTimeUp] = [this](const Rec&) { return ++passes_in_period_ > period_passes ? 1u : 0u; };
    answer[gva::TakeCameraRecord] = [](const Rec& r) {
        store32(r.arg[0], 3);
        return 0u;
    };
    // The title's tables: period 1 starts its clock at 45:00, the others at 0; out-of-play events
    // 1..5 are a goal by side 0, a goal by side 1, a throw-in, a goal kick and a corner.
    const GuestVa clock_labels[4] = {0x0E64C2, 0x0E64B2, 0x0E64C2, 0x0E64C2};
    for (uint32_t p = 0; p < 4; ++p) store32(0x0E7251 + 4 * p, clock_labels[p]);
    const GuestVa event_labels[5] = {0x0E66B1, 0x0E672E, 0x0E67AB, 0x0E67EF, 0x0E6820};
    // Events count from 1 and the table from 0, so event 3, the throw-in, uses the third entry,
    // 0x0E67AB.
    for (uint32_t e = 0; e < 5; ++e) store32(0x0E7261 + 4 * e, event_labels[e]);
}

void MatchHarness::TearDown() {
    // Goes backwards, so that an address installed twice would end with its first, real function.
    // The harness pointer is cleared once no trampoline is left in the table.
    for (unsigned i = g_used; i-- > 0;) dispatch_replace(g_slots[i].va, g_slots[i].previous);
    g_used = 0;
    HarnessAccess::harness = nullptr;
    FlowTaskTest::TearDown();
}

// Goes through the guest's TaskCreate, so this call is recorded too and key 8 is the first in
// keys_created.
void MatchHarness::start() { task_call(gva::TaskCreate, {0x294234, 8, 0, gva::RunGameState, 0}); }

// Runs at most max frames and tells whether the condition came true. It is tested after a frame,
// so at least one frame runs even if it already holds; a max of 0 gives false.
bool MatchHarness::run_until(const std::function<bool()>& pred, int max) {
    for (int i = 0; i < max; ++i) {
        // The match code plays on after a kick-off and after each restart it was handed.
        const uint32_t s = situation();
        // Done before the frame, so a situation set during one frame stays visible to the
        // condition at its end. Situations 1 and 19 are not in the list and stay until something
        // else changes them.
        if (s == 2 || s == 5 || s == 7 || s == 13 || s == 14 || s == 15 || s == 17) set_situation(3);
        frame();
        if (pred()) return true;
    }
    return false;
}

// Returns copies in call order, so the result stays valid when further frames add to the list.
std::vector<MatchHarness::Rec> MatchHarness::calls_of(GuestVa va) const {
    std::vector<Rec> v;
    for (const Rec& r : calls)
        if (r.va == va) v.push_back(r);
    return v;
}

// Read from guest memory each time, so a change made by guest code is seen at once.
uint32_t MatchHarness::situation() const { return load32(flow_block::kMatchSituation); }
void MatchHarness::set_situation(uint32_t s) { store32(flow_block::kMatchSituation, s); }
void MatchHarness::set_choice(uint32_t c) { store32(flow_block::kFlowChoice, c); }
