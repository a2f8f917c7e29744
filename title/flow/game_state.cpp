// The game-state controller: the task of key 8 that runs the game after start-up for ever, one
// cycle per pass: the front end, the match set-up and loading, matches of up to four periods
// with their breaks, and the end of the cycle. While a period is played it runs one play pass
// per frame, which turns the events of play into match situations, counts the pauses before
// restarts down, runs the two decision camera sequences, advances the clock and handles the
// celebration after a goal. The long presentations are tasks of their own whose end it waits
// for; the screens steer it through the flow choice word only.
//
// The working variables are locals on the task's guest stack. Calls push the routine's own
// entry as their return address.
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/system/system_names.h"
#include "title/effects/marker_names.h"
#include "title/flow/match_flow_names.h"
#include "title/match/logic/logic_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/setup/camera_sequence_names.h"
#include "title/setup/notice_names.h"
#include "title/setup/official_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/state/effect_set_names.h"
#include "title/state/replay_names.h"

// The restart camera's entry of the player close-up orbit.
GUEST_EXTERN(SetUpCameraFollowA, 0x1444C9)

// The screens' routine this file calls: the screens stand beside the flow in the layer order.
GUEST_EXTERN(OpenScreen, 0x0AF318)

// Routines of the screens beside this family.
GUEST_EXTERN(SetMatchScreenTables, 0x0C41D2)
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)
GUEST_EXTERN(ResetScreenEffects, 0x15D2F2)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)
GUEST_EXTERN(StopOverlayEffects, 0x0C43F7)
GUEST_EXTERN(LoadFrontEnd, 0x0B49C2)
GUEST_EXTERN(FrontEndMenuTask, 0x0ADE22)

// A routine of the screens family, which stands beside this one in the layer order: named here
// rather than by including its header.
GUEST_EXTERN(ReleaseFrontEnd, 0x0CA57E)
GUEST_EXTERN(ResetInGameMenuState, 0x0C0CE6)

namespace guest {
namespace {
constexpr GuestVa self = gva::RunGameState;

// FrameUpdate compares the same numbers: it leaves the 3D passes out in states 2 to 5 and the
// screen capture update out in state 5. A value changed here must change there too.
enum : uint32_t {
    kStateBetweenCycles = 1,
    kStateFrontEndLoading = 3,
    kStateFrontEnd = 4,
    kStateMatchLoading = 5,
    kStateIntroduction = 6,
    kStatePlay = 7,
    kStatePeriodEnd = 8,
    kStateBreak = 9,
    kStateMatchEnd = 10,
};
// What play does next hangs on this number. The restart decision runs 8, 9, 10 and then 14 or 15,
// which the award routines set; the other camera sequence runs 11, then 12. play looks for new
// events in situation 3 alone, so setting any other value also stops a second detection.
enum : uint32_t {
    kSitKickOff = 1,
    kSitKickOffTaken = 2,
    kSitPlay = 3,
    kSitCornerPending = 4,
    kSitThrowInPending = 6,
    kSitRestart = 8,
    kSitRestartDecided = 9,
    kSitRestartCamera = 10,
    kSitFreeKickPending = 11,
    kSitFreeKickCamera = 12,
    kSitGoalKickPending = 16,
    kSitGoal = 18,
    kSitCelebration = 19,
    kSitBreak = 20,
    kSitMatchEnd = 23,
    kSitReplay = 26,
};
// Waits look a task up by its key alone, so two tasks that may be alive together need different
// keys.
struct TaskKind {
    int32_t key;
    GuestVa label, body;
};
constexpr TaskKind kFrontEndTask{7, 0x2941A0, gva::FrontEndMenuTask};
constexpr TaskKind kIntroTask{9, 0x2941A8, gva::MatchIntroCameraTask};
constexpr TaskKind kKickOffTask{10, 0x2941B4, gva::KickOffCameraTask};
constexpr TaskKind kReplayTask{50, 0x2941C0, gva::ActionReplayTask};
constexpr TaskKind kPeriodEndTask{11, 0x2941D4, gva::PeriodEndTask};
constexpr TaskKind kBreakTask{12, 0x2941E4, gva::PeriodBreakTask};
constexpr TaskKind kShootoutTask{49, 0x2941F0, gva::PenaltyShootoutTask};
constexpr TaskKind kMatchEndTask{14, 0x294208, gva::MatchEndTask};
constexpr TaskKind kPostMatchTask{15, 0x294218, gva::PostMatchScreenTask};
// The controller watches these two tasks but does not create them itself.
constexpr int32_t kLogoKey = 6, kCelebrationKey = 16;

// Title data: the period's clock start by jump table, the out-of-play cases by jump table.
constexpr GuestVa kPeriodClockCases = 0x0E7251, kOutOfPlayCases = 0x0E7261;
// Controller ports: the signed 16-bit side word of each port's record.
constexpr GuestVa kControllerSides = 0x342D9C;
// The side word of port p lies at kControllerSides + 904 x p, so port 3 is 2712 bytes past port 0.
constexpr uint32_t kControllerSlotSize = 904, kPorts = 4;
constexpr GuestVa kSoundBusy = 0x338E78, kScreenWordBreak = 0x34E10C;
constexpr GuestVa kNoticeWords[3] = {0x368314, 0x368318, 0x36831C};
constexpr GuestVa kDemoImagePath = 0x294224, kDemoLaunchData = 0x293330;
// This has to agree with kDemoMilliseconds of DemoMatchShouldEnd: end_cycle uses it to tell a
// demonstration that ran its time from one ended early.
constexpr uint32_t kDemoRunMs = 120000;
constexpr uint32_t kGameFlagMatch = 0x10000000;
constexpr uint32_t kMeterFull = std::bit_cast<uint32_t>(100.0f), kNoticeSeconds = std::bit_cast<uint32_t>(5.0f),
                   kGoalTextSeconds = std::bit_cast<uint32_t>(3.0f), kDecisionTextSeconds = std::bit_cast<uint32_t>(4.0f),
                   kFrontEndWeight = std::bit_cast<uint32_t>(10127.0f);
constexpr uint32_t kSceneModelA = 151, kSceneModelB = 152, kPlayers = 22;
constexpr uint32_t kFoulSfx = 5258, kFoulSfxA = 0xFFFF, kFoulSfxB = 99, kFoulSfxC = 1;
constexpr uint32_t kFreeKickFollowDistance = 150, kRestartFollowDistance = 200;
constexpr uint32_t kCameraDone = 4;

// Calls nested in the braces finish, in order from left to right, before the outer call begins, so
// a nested result can serve as an argument without disturbing the outer call's stack.
uint32_t C(Routine& rt, GuestVa routine, std::initializer_list<uint32_t> args = {}) {
    return call_cdecl(rt, routine, self, args);
}
// The rate is signed so that it compares correctly with the countdown words, which may go below
// zero.
int32_t rate(Routine& rt) { return static_cast<int32_t>(C(rt, gva::GetRefreshRate)); }

// The controller's locals, each a 32-bit word of its frame.
struct Vars {
    // The members hold guest addresses, not values: read them through get or load32 and write them
    // through set. The number in cd16, cd4, cd6, cd18, cd11, cd9, camera12 and camera10 is the
    // situation during which that word is counted down.
    GuestVa situation, quit, choice, setup, chosen_side, chosen_team, other_team, period, clock_hold, golden,
        kickoff_pending, celebration, celebration_frames, cd16, cd4, cd6, cd18, cd11, cd9, camera12, camera10,
        text_countdown, text_side, camera_record, restart_player, restart_side;
};
// The count follows from the struct's size, so every member must stay a GuestVa. The 26 members
// here need 104 bytes of frame.
constexpr uint32_t kVarCount = sizeof(Vars) / sizeof(GuestVa);
constexpr uint32_t kLocals = 4 * kVarCount;
// This depends on the frame pointer and so must run after frame_enter. Member order fixes the
// slots: situation lies at ebp - 4 and restart_side, the 26th, at ebp - 104.
Vars vars() {
    GuestVa a[kVarCount];
    for (uint32_t i = 0; i < kVarCount; ++i) a[i] = cpu.ebp - 4 * (i + 1);
    return std::bit_cast<Vars>(a);
}

// The signed reading matters for the countdowns, whose end is a value below zero, and for the
// camera record's -1.
int32_t get(GuestVa v) { return static_cast<int32_t>(load32(v)); }
void set(GuestVa v, uint32_t value) { store32(v, value); }

// Gives up the rest of the frame so that other tasks can run. A loop that polls a task without
// this call would not let that task reach its end.
void wait_frame(Routine& rt) { C(rt, gva::TaskWait, {1}); }
bool task_exists(Routine& rt, int32_t key) { return C(rt, gva::TaskExists, {static_cast<uint32_t>(key)}) == 1; }
void create_task(Routine& rt, const TaskKind& t) {
    C(rt, gva::TaskCreate, {t.label, static_cast<uint32_t>(t.key), 0, t.body, 0});
}

// The wait rule of the presentations: until the task has ended or the flow choice is set.
void wait_for(Routine& rt, const TaskKind& t, const Vars& v) {
    // Leaving on a flow choice does not stop the presentation task. The choice stays in v.choice,
    // where match reads it afterwards to see why the wait ended. If the task is already gone at
    // the first test, v.choice keeps its former value.
    while (task_exists(rt, t.key)) {
        set(v.choice, C(rt, gva::GetFlowChoice));
        if (get(v.choice) != 0) break;
        wait_frame(rt);
    }
}

// A countdown word: 1 and the word decreased when it has just run out (become negative).
bool count_down(GuestVa word) {
    set(word, load32(word) - 1);
    // Zero does not count as run out: a word set to 8 answers false eight times and true on the
    // ninth call. It is not reloaded here and stays negative, so the step that follows has to move
    // the situation on.
    return get(word) < 0;
}

// The outcome of a jump-table switch: a known case ran, or the title's label was called and
// the controller's task ends when it returns.
enum class Switch { Done, Ended };

// Callers must hand Ended straight up, from play through play_period and match to RunGameState,
// without any further work on the way.
Switch follow_unknown(Routine& rt, GuestVa entry) {
    rt.call_indirect(entry, self);
    return Switch::Ended;
}

// ---- The play pass ----

void prepare_kickoff(Routine& rt, const Vars& v) {
    set(v.kickoff_pending, 0);
    // At the start of a period clock_hold is set and the period picks the side: 0 and 2 give side
    // 0, 1 and 3 give side 1. After a goal it is clear and the side that did not score last kicks
    // off, so a goal by side 0 gives 1.
    uint32_t side;
    if (get(v.clock_hold) != 0)
        side = get(v.period) == 1 || get(v.period) == 3 ? 1 : 0;
    else
        side = C(rt, gva::GetLastScoringSide) == 0 ? 1 : 0;
    C(rt, gva::PrepareKickOff, {side});
    create_task(rt, kKickOffTask);
    C(rt, gva::ResetSideEntries);
}

// Runs on every pass without a pending kick-off but acts once: it waits for the kick-off camera
// task to end, then moves situation 1 to 2, which fails its own first test next time.
void kickoff_taken(Routine& rt) {
    if (C(rt, gva::GetMatchSituation) != kSitKickOff || task_exists(rt, kKickOffTask.key)) return;
    C(rt, gva::SetMarkersWord10, {1});
    C(rt, gva::SetMatchSituation, {kSitKickOffTaken});
    // A nonzero first word means the state object is busy, and it is then left as it is.
    if (C(rt, gva::StateBGetWord0) == 0) {
        C(rt, gva::StateBReset);
        C(rt, gva::StateBClear);
        C(rt, gva::StateBSetMode, {0});
    }
}

// Sets up the pause after a goal: cd18 holds one second until the celebration starts, and
// text_countdown half a second until the goal text, 60 and 30 frames at 60 Hz. The recorded
// scoring side later decides who kicks off.
void goal_by(Routine& rt, uint32_t s, const Vars& v) {
    C(rt, gva::StopOverlayEffects);
    C(rt, gva::SetMatchSituation, {kSitGoal});
    C(rt, gva::AddPeriodScore, {1, s, C(rt, gva::GetMatchPeriod)});
    C(rt, gva::SetLastScoringSide, {s});
    set(v.cd18, rate(rt));
    set(v.text_countdown, rate(rt) / 2);
    set(v.text_side, s);
    // The side's score is read back after AddPeriodScore has been called, so the two calls must
    // keep this order.
    C(rt, gva::SetMatchStat, {0, s, C(rt, gva::GetSideScore, {s})});
    C(rt, gva::UpdatePlayersAfterGoal, {C(rt, gva::GetMatchSlot7), s});
    C(rt, gva::ResetPlayerModesAfterGoal);
    C(rt, gva::StopPlayForRestart);
}

// A pause of one second of frames before the restart of situation.
void out_of_play(Routine& rt, uint32_t situation, GuestVa countdown, uint32_t cue) {
    // situation_work runs later in the same pass and takes the first frame off at once. With 60
    // frames loaded, the word goes negative on the 61st pass, counting this one.
    C(rt, gva::SetMatchSituation, {situation});
    set(countdown, rate(rt));
    C(rt, gva::SetPlayersWord728, {load32(countdown)});
    C(rt, gva::StopPlayForRestart);
    C(rt, gva::PlaySituationCues, {cue, 0xFFFFFFFFu});
}

Switch play(Routine& rt, const Vars& v) {
    if (C(rt, gva::GetMatchSituation) != kSitPlay) return Switch::Done;
    // Both conditions are needed: ball word 130 holds something other than -1, and the match phase
    // is 5. The pass then still goes on to the out-of-play test, and an event found there replaces
    // situation 11.
    if (C(rt, gva::GetBallWord130) != 0xFFFFFFFFu && C(rt, gva::GetMatchPhase) == 5) {
        C(rt, gva::SetMatchSituation, {kSitFreeKickPending});
        set(v.cd11, 8);
        C(rt, gva::PlaySfx, {kFoulSfx, kFoulSfxA, kFoulSfxB, kFoulSfxC});
        C(rt, gva::SetSideModes, {20, 0});
        C(rt, gva::SetSideModes, {20, 1});
    }
    // The subtraction is unsigned, so a result of 0, no event, becomes 0xFFFFFFFF and fails the
    // range test below. Results 1 to 5 become table indexes 0 to 4.
    const uint32_t event = C(rt, gva::DetectOutOfPlay) - 1;
    if (event > 4) return Switch::Done;
    // The cases are the label addresses stored in the title's table, not event numbers, so the
    // table in guest memory decides which event leads to which case.
    switch (GuestVa entry = jump_table_entry(kOutOfPlayCases, event)) {
        case 0x0E66B1:
            goal_by(rt, 0, v);
            break;
        case 0x0E672E:
            goal_by(rt, 1, v);
            break;
        case 0x0E67AB: {
            const uint32_t ball = C(rt, gva::GetBallState);
            C(rt, gva::Vec3Copy, {C(rt, gva::GetBallVec7), ball});
            C(rt, gva::SetMatchSituation, {kSitThrowInPending});
            set(v.cd6, 25);
            // This pause is a fixed 25 frames, unlike the one-second pauses of out_of_play: half a
            // second at 50 Hz, about 0.42 seconds at 60 Hz.
            C(rt, gva::SetPlayersWord728, {25});
            C(rt, gva::StopPlayForRestart);
            C(rt, gva::PlaySituationCues, {1, 0xFFFFFFFFu});
            break;
    }
    case 0x0E67EF:
        out_of_play(rt, kSitGoalKickPending, v.cd16, 0);
        break;
    case 0x0E6820:
        out_of_play(rt, kSitCornerPending, v.cd4, 3);
        break;
    default:
        return follow_unknown(rt, entry);
    }
    return Switch::Done;
}

// Pairs with the end of camera_sequence: the record taken here is given back there, and mode 2 set
// here is followed by mode 4 there.
void take_camera(Routine& rt, const Vars& v) {
    C(rt, gva::InitCameraRecords);
    // The address of the local is passed, not its value, so that the routine can store the record
    // it found. The -1 tested next means none was obtained, and the current camera then stays in
    // charge.
    C(rt, gva::TakeCameraRecord, {v.camera_record});
    if (get(v.camera_record) != -1) {
        C(rt, gva::SetCameraMode, {2});
        C(rt, gva::SetActiveCameraRecord, {load32(v.camera_record)});
    }
}

// The four-second camera sequence of situation 10 or 12, one frame per iteration; a flow choice
// ends it at once, a demonstration that should end ends it and the match.
void camera_sequence(Routine& rt, const Vars& v, GuestVa frames, bool restart) {
    // Holds the play pass inside this loop until the sequence ends. Neither the flow marker nor
    // PlayClockStep is called from here, so play_period advances neither while the camera runs. At
    // 60 Hz the sequence starts with 240 frames.
    C(rt, gva::SetCameraShotDelay, {0xFFFFFFFFu});
    while (get(frames) > 0) {
        if (restart)
            C(rt, gva::SetUpCameraFollowA,
              {load32(v.camera_record), C(rt, gva::GetRestartCountedPlayer), kRestartFollowDistance});
        else
            C(rt, gva::SetUpCameraFollowB,
              {load32(v.camera_record), C(rt, gva::GetBallWord130), kFreeKickFollowDistance});
        // A finished camera zeroes the count, and the decrement below takes it to -1. The loop
        // then ends, but after this iteration's frame wait.
        if (C(rt, gva::CameraUpdate, {load32(v.camera_record)}) == kCameraDone) set(frames, 0);
        set(frames, load32(frames) - 1);
        set(v.choice, C(rt, gva::GetFlowChoice));
        // The break comes before the wait, so a choice ends the sequence without spending another
        // frame.
        if (get(v.choice) != 0) break;
        wait_frame(rt);
        if (C(rt, gva::DemoMatchShouldEnd) != 0) {
            set(frames, 0);
            set(v.quit, 1);
        }
    }
    // Reached on every way out of the loop, so a record that was taken is also freed after a flow
    // choice.
    if (get(v.camera_record) != -1) {
        C(rt, gva::SetCameraMode, {4});
        C(rt, gva::FreeCameraRecord, {v.camera_record});
    }
}

void start_free_kick_camera(Routine& rt, const Vars& v) {
    C(rt, gva::PlaySignalCue);
    C(rt, gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate(rt) / 2)});
    take_camera(rt, v);
    // situation_work has already picked its case for this pass, so the sequence itself begins on
    // the next one.
    C(rt, gva::SetMatchSituation, {kSitFreeKickCamera});
    set(v.camera12, rate(rt) * 4);
    C(rt, gva::ShowTimedSlot, {13, kGoalTextSeconds});
    C(rt, gva::PlaySituation12Cue);
}

// The kick is started however the sequence ended, after a flow choice too.
void free_kick_camera(Routine& rt, const Vars& v) {
    camera_sequence(rt, v, v.camera12, false);
    C(rt, gva::PlaySignalCue);
    C(rt, gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate(rt) / 2)});
    C(rt, gva::StartFreeKick);
}

void decide_restart(Routine& rt, const Vars& v) {
    set(v.restart_player, C(rt, gva::GetRestartCountedPlayer));
    set(v.restart_side, C(rt, gva::GetPlayerSide, {C(rt, gva::GetPlayer, {load32(v.restart_player)})}));
    // The signed test lets zero and below through. Until then each pass just refreshes the two
    // restart words.
    if (static_cast<int32_t>(C(rt, gva::GetFlowMarker)) > 0) return;  // the marker has not run out yet
    C(rt, gva::PlaySignalCue);
    C(rt, gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate(rt))});
    C(rt, gva::SetMarkersWord10, {0});
    // Moving on to situation 9 makes the decision happen once; the countdown of two seconds plus
    // one frame then leads to the restart camera.
    C(rt, gva::SetMatchSituation, {kSitRestartDecided});
    set(v.cd9, rate(rt) * 2 + 1);
    const uint32_t player = load32(v.restart_player), side = load32(v.restart_side);
    // The tests run in order and the last branch takes whatever neither accepted. Flow word E
    // records the result as -1, 0 or 1. Mind the letters: a yes from DecideRestartOutcomeB applies
    // ApplyRestartOutcomeA, and the remaining case applies ApplyRestartOutcomeB.
    if (C(rt, gva::DecideRestartOutcomeA, {player}) == 1) {
        C(rt, gva::SetFlowWordE, {0xFFFFFFFFu});
    } else if (C(rt, gva::DecideRestartOutcomeB, {player}) == 1) {
        C(rt, gva::SetFlowWordE, {0});
        C(rt, gva::IncFlowSideCount6, {side});
        C(rt, gva::ApplyRestartOutcomeA, {player});
    } else {
        C(rt, gva::SetFlowWordE, {1});
        C(rt, gva::IncFlowSideCount7, {side});
        C(rt, gva::ApplyRestartOutcomeB, {player});
    }
    // A delay of 0 together with a pending shot makes the shot run at the next shot step, as
    // queue_shot does for the awards.
    C(rt, gva::SetCameraShotDelay, {0});
    C(rt, gva::SetPendingCameraShot, {gva::CameraShotRestartDecision});
}

void start_restart_camera(Routine& rt, const Vars& v) {
    C(rt, gva::PlaySignalCue);
    C(rt, gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate(rt))});
    C(rt, gva::SetMatchSituation, {kSitRestartCamera});
    C(rt, gva::ShowTimedSlot, {10, kDecisionTextSeconds});
    set(v.camera10, rate(rt) * 4);
    take_camera(rt, v);
}

void restart_camera(Routine& rt, const Vars& v) {
    camera_sequence(rt, v, v.camera10, true);
    C(rt, gva::PlaySignalCue);
    C(rt, gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate(rt))});
    // Sets back to 1 the word that decide_restart had cleared for the time of the decision.
    C(rt, gva::SetMarkersWord10, {1});
    const bool penalty = C(rt, gva::IsRestartPenalty) == 1;
    const uint32_t counted = C(rt, gva::GetRestartCountedPlayer);
    const uint32_t spot = C(rt, gva::GetRestartSpotPlayer);
    // The argument order decides who benefits: the kick goes to the side of the first player. The
    // award then loads the marker afresh, with 6 seconds for a free kick or 12 for a penalty.
    C(rt, penalty ? gva::AwardPenaltyKick : gva::AwardFreeKick, {counted, spot});
}

// Works from the situation read just after play, so an event found in this pass is handled at
// once, while a situation set by one of these cases waits for the next pass.
void situation_work(Routine& rt, const Vars& v) {
    switch (load32(v.situation)) {
    case kSitGoalKickPending:
        if (count_down(v.cd16)) C(rt, gva::StartGoalKick);
        break;
    case kSitCornerPending:
        if (count_down(v.cd4)) C(rt, gva::StartCornerKick);
        break;
    case kSitThrowInPending:
        if (count_down(v.cd6)) C(rt, gva::StartThrowIn);
        break;
    case kSitGoal:
        C(rt, gva::ClearSetupWord3E9C);
        if (count_down(v.cd18)) C(rt, gva::StartGoalCelebration);
        break;
    case kSitFreeKickPending:
        if (count_down(v.cd11)) start_free_kick_camera(rt, v);
        break;
    case kSitFreeKickCamera:
        free_kick_camera(rt, v);
        break;
    case kSitRestart:
        decide_restart(rt, v);
        break;
    case kSitRestartDecided:
        if (count_down(v.cd9)) start_restart_camera(rt, v);
        break;
    case kSitRestartCamera:
        restart_camera(rt, v);
        break;
    default: break;
    }
}

// The celebration: when its 25 seconds are up or its camera task has ended, the replay (when
// one is available outside demonstrations), then the next kick-off.
void celebration(Routine& rt, const Vars& v) {
    // Latches the start of a celebration once, so the frame count is not reset on every pass that
    // situation 19 lasts.
    if (get(v.celebration) == 0 && C(rt, gva::GetMatchSituation) == kSitCelebration) {
        set(v.celebration, 1);
        set(v.celebration_frames, 0);
    }
    if (get(v.celebration) == 0) return;
    // Whichever comes first ends it: 1500 counted frames at 60 Hz, or the camera task of key 16
    // being gone.
    if (get(v.celebration_frames) >= rate(rt) * 25 || !task_exists(rt, kCelebrationKey)) {
        C(rt, gva::StopEffect36);
        C(rt, gva::StopEffect37);
        if (C(rt, gva::GetFlowWordH) == 0 && C(rt, gva::StateBGetWord50) == 1) {
            C(rt, gva::SetMatchSituation, {kSitReplay});
            create_task(rt, kReplayTask);
            while (task_exists(rt, kReplayTask.key)) {
                set(v.choice, C(rt, gva::GetFlowChoice));
                // A choice leaves the replay task running; play_period reads the choice again at
                // its next pass and returns.
                if (get(v.choice) != 0) break;
                wait_frame(rt);
                if (C(rt, gva::DemoMatchShouldEnd) != 0) {
                    set(v.quit, 1);
                    break;
                }
            }
        }
        set(v.celebration, 0);
        set(v.kickoff_pending, 1);
    }
    set(v.celebration_frames, load32(v.celebration_frames) + 1);
}

// Play passes until one of the exits: the quit flag, the period's end, a flow choice, a golden
// goal.
Switch play_period(Routine& rt, const Vars& v) {
    for (;;) {
        if (get(v.quit) != 0) return Switch::Done;
        // The end of the period waits while a celebration runs, so a goal scored just before time
        // still gets its celebration and replay.
        if (C(rt, gva::CheckPeriodTimeUp) != 0 && get(v.celebration) == 0) return Switch::Done;
        set(v.choice, C(rt, gva::GetFlowChoice));
        if (get(v.choice) != 0) return Switch::Done;
        C(rt, gva::CountDownFlowMarker);
        // A pass that prepares a kick-off does nothing else: no event test, no situation work and
        // no clock step.
        if (get(v.kickoff_pending) != 0) {
            prepare_kickoff(rt, v);
        } else {
            kickoff_taken(rt);
            if (play(rt, v) == Switch::Ended) return Switch::Ended;
            set(v.situation, C(rt, gva::GetMatchSituation));
            if (get(v.text_countdown) > 0) {
                set(v.text_countdown, load32(v.text_countdown) - 1);
                // Tested right after the decrement and only while the count was above zero, so the
                // goal text and its cue come once per goal: a count of 30 fires on the 30th pass.
                if (get(v.text_countdown) < 1) {
                    C(rt, gva::ShowTimedSlot, {0, kGoalTextSeconds});
                    C(rt, gva::PlayGoalCue, {load32(v.text_side)});
                }
            }
            situation_work(rt, v);
            // The argument is 0 while the kick-off is still to be taken, which keeps the clock
            // held. The hold is lifted below, after this call, so the first step with 1 comes on
            // the next pass.
            C(rt, gva::PlayClockStep, {get(v.clock_hold) == 0 ? 1u : 0u});
            if (get(v.clock_hold) != 0) {
                const uint32_t s = C(rt, gva::GetMatchSituation);
                if (s != kSitKickOff && s != kSitKickOffTaken) set(v.clock_hold, 0);
            }
        }
        set(v.choice, C(rt, gva::GetFlowChoice));
        // The choice is read a second time because the work above may have run a whole camera
        // sequence; leaving here saves a frame of play after the choice.
        if (get(v.choice) != 0) return Switch::Done;
        wait_frame(rt);
        set(v.quit, C(rt, gva::DemoMatchShouldEnd));
        celebration(rt, v);
        if (get(v.celebration) == 0) {
            const uint32_t s = C(rt, gva::GetMatchSituation);
            // A golden goal counts once its celebration is over: in extra time any difference,
            // such as 2 to 1, ends the match. The two goal situations are excluded because the
            // score already differs before the celebration has begun.
            if (s != kSitGoal && s != kSitCelebration && C(rt, gva::IsExtraTimePeriod, {load32(v.period)}) == 1 &&
                C(rt, gva::GetSideScore, {0}) != C(rt, gva::GetSideScore, {1})) {
                set(v.golden, 1);
                return Switch::Done;
            }
        }
    }
}

// ---- The cycle ----

void front_end(Routine& rt, const Vars& v) {
    set(v.choice, C(rt, gva::GetFlowChoice));
    // Choice 2 goes to the next match without the menus. Nothing of the front end is loaded on
    // this path, so nothing is released either.
    if (get(v.choice) == 2) {
        C(rt, gva::OpenScreen, {1});
        wait_frame(rt);
        return;
    }
    C(rt, gva::SetGameState, {kStateFrontEndLoading});
    // A frame passes with the loading state already in place before the load begins.
    wait_frame(rt);
    C(rt, gva::LoadFrontEnd);
    C(rt, gva::SetGameState, {kStateFrontEnd});
    create_task(rt, kFrontEndTask);
    while (task_exists(rt, kFrontEndTask.key)) wait_frame(rt);
    set(v.text_countdown, 0);
    set(v.text_side, 0);
    C(rt, gva::OpenScreen, {1});
    wait_frame(rt);
    C(rt, gva::ReleaseFrontEnd);
}

void match_setup(Routine& rt, const Vars& v) {
    C(rt, gva::ResetInGameMenuState);
    // The order matters: the set-up id and the teams are made valid first, and the values read
    // after that go to LoadMatchResources.
    C(rt, gva::EnsureValidSetupId);
    set(v.setup, C(rt, gva::GetSetupId));
    C(rt, gva::EnsureSideTeams);
    set(v.chosen_side, C(rt, gva::GetChosenSide));
    set(v.chosen_team, C(rt, gva::GetSideTeamId, {load32(v.chosen_side)}));
    set(v.other_team, C(rt, gva::GetSideTeamId, {get(v.chosen_side) != 1 ? 1u : 0u}));
    if (C(rt, gva::GetFlowWordH) == 0) {
        for (uint32_t port = 0; port < kPorts; ++port) {
            const int16_t side = load_s16(kControllerSides + kControllerSlotSize * port);
            // A negative side word, such as 0xFFFF read as -1, marks a port that takes no side.
            // Otherwise the port number goes into the side's list: port 2 on side 1 stores 2 at
            // the address returned for side 1.
            if (side >= 0) store32(C(rt, gva::SideListAddr, {static_cast<uint32_t>(side)}), port);
        }
    }
    C(rt, gva::ResetScreenEffects);
    C(rt, gva::SetGameState, {kStateMatchLoading});
    C(rt, gva::LoadMatchResources,
      {load32(v.chosen_side), load32(v.chosen_team), load32(v.other_team), load32(v.setup)});
    wait_frame(rt);
    // Integer division: at 60 Hz this waits 7 frames.
    C(rt, gva::TaskWait, {static_cast<uint32_t>(rate(rt) / 8)});
    C(rt, gva::OpenScreen, {40});
    C(rt, gva::SetMatchScreenTables);
    C(rt, gva::SetGameFlags, {kGameFlagMatch});
    // The mark is set after loading, so loading time does not count against the demonstration's
    // two minutes.
    if (C(rt, gva::GetFlowWordH) != 0) C(rt, gva::SetTimeMark);
    set(v.quit, 0);
    C(rt, gva::DeviceMaskInit);
}

// Puts back what an earlier match may have left, since RunGameState can play several matches in a
// row on one set of loaded resources.
void reset_for_match(Routine& rt) {
    C(rt, gva::ResetScreenEffects);
    C(rt, gva::KillListedTasks);
    C(rt, gva::SetSceneModelVisible, {kSceneModelA, 0});
    C(rt, gva::SetSceneModelVisible, {kSceneModelB, 0});
    C(rt, gva::StopAllEffects);
    C(rt, gva::StartSetupEffects);
    C(rt, gva::ResetSideScores);
    C(rt, gva::SetUpMatchClock);
    C(rt, gva::SetFlowWordG, {0xFFFFFFFFu});
    C(rt, gva::ResetMatchStatTable);
    for (uint32_t i = 0; i < kPlayers; ++i) C(rt, gva::ResetPlayerForMatch, {i});
    C(rt, gva::ResetExtraPlayer, {0});
    // Each setter takes a side and a value, so all seven counters are cleared for both sides.
    for (GuestVa counter : {gva::SetFlowSideCount1, gva::SetFlowSideCount2, gva::SetFlowSideCount3, gva::SetFlowSideCount5,
                            gva::SetFlowSideCount6, gva::SetFlowSideCount7, gva::SetFlowSideCount4}) {
        C(rt, counter, {0, 0});
        C(rt, counter, {1, 0});
    }
    C(rt, gva::SetFlowWordE, {0xFFFFFFFFu});
    // With -1 here the free-kick test in play cannot succeed until something stores another value.
    C(rt, gva::SetBallWord130, {0xFFFFFFFFu});
    C(rt, gva::SetCornerCount, {0});
    C(rt, gva::SetThrowInCount, {0});
    C(rt, gva::CameraReset);
    C(rt, gva::InitCameraRecords);
    C(rt, gva::ResetCameraShots);
    C(rt, gva::ClearCameraShotResult);
    C(rt, gva::ResetCameraPathPoints);
    C(rt, gva::StateBReset);
    C(rt, gva::StateBSetWord4To2);
    C(rt, gva::ResetNetRipples, {0});
    // Without this, the choice that restarted the match would break the introduction's wait and
    // make play_period return on its first pass.
    C(rt, gva::SetFlowChoice4, {0});
    C(rt, gva::SetMarkersWord10, {0});
}

Switch start_period_clock(Routine& rt, const Vars& v) {
    const uint32_t period = load32(v.period);
    // Periods 0 to 3 have table entries; a larger number leaves the clock untouched.
    if (period > 3) return Switch::Done;
    switch (GuestVa entry = jump_table_entry(kPeriodClockCases, period)) {
        case 0x0E64B2:
            C(rt, gva::PackFlowStamp, {45, 0, 0});
            break;
        case 0x0E64C2:
            C(rt, gva::PackFlowStamp, {0, 0, 0});
            break;
        default:
            return follow_unknown(rt, entry);
    }
    return Switch::Done;
}

bool level_score(Routine& rt) { return C(rt, gva::GetSideScore, {0}) == C(rt, gva::GetSideScore, {1}); }

// One match: the introduction, the periods with their breaks, the shoot-out and the end.
Switch match(Routine& rt, const Vars& v) {
    reset_for_match(rt);
    C(rt, gva::SetGameState, {kStateIntroduction});
    C(rt, gva::PrepareMatchKickOff);
    create_task(rt, kIntroTask);
    // Like wait_for, but it also polls for the end of a demonstration. If quit is set here, the
    // period loop below does not run at all.
    while (task_exists(rt, kIntroTask.key)) {
        set(v.choice, C(rt, gva::GetFlowChoice));
        if (get(v.choice) != 0) break;
        wait_frame(rt);
        set(v.quit, C(rt, gva::DemoMatchShouldEnd));
    }
    C(rt, gva::SetMarkersWord10, {1});
    set(v.golden, 0);
    set(v.period, 0);
    while (get(v.quit) == 0 && get(v.period) <= 3) {
        C(rt, gva::SetMatchPeriod, {load32(v.period)});
        set(v.clock_hold, 1);
        if (start_period_clock(rt, v) == Switch::Ended) return Switch::Ended;
        C(rt, gva::PackAddedTime, {0, 0, 0});
        C(rt, gva::AddSideMeter, {0, kMeterFull});
        C(rt, gva::AddSideMeter, {1, kMeterFull});
        C(rt, gva::SetSideDirections, {load32(v.period)});
        C(rt, gva::SetGameState, {kStatePlay});
        set(v.celebration, 0);
        set(v.kickoff_pending, 1);
        if (play_period(rt, v) == Switch::Ended) return Switch::Ended;
        if (get(v.choice) == 1 || get(v.choice) == 3 || get(v.quit) == 1) break;
        // Period 1 is the second one. A score of 2 to 1 ends the match there; 1 to 1 goes on to
        // periods 2 and 3, unless flow word M is nonzero.
        if (get(v.golden) != 0 || (get(v.period) == 1 && (!level_score(rt) || C(rt, gva::GetFlowWordM) != 0))) {
            if (get(v.period) == 1) {
                C(rt, gva::UpdateMatchAudioCues, {3});
                C(rt, gva::UpdateMatchAudioCues, {12});
            }
            break;
        }
        // A demonstration therefore stops after its first period at the latest, without the break
        // presentations.
        if (C(rt, gva::GetFlowWordH) != 0) {
            set(v.quit, 1);
            break;
        }
        C(rt, gva::SetGameState, {kStatePeriodEnd});
        C(rt, gva::SetSideModes, {17, 0});
        C(rt, gva::SetSideModes, {17, 1});
        C(rt, gva::SetMatchSituation, {kSitBreak});
        create_task(rt, kPeriodEndTask);
        wait_for(rt, kPeriodEndTask, v);
        C(rt, gva::SetGameState, {kStateBreak});
        C(rt, gva::SetMatchSituation, {kSitBreak});
        create_task(rt, kBreakTask);
        wait_for(rt, kBreakTask, v);
        store32(kScreenWordBreak, 0);
        set(v.period, load32(v.period) + 1);
    }
    if (get(v.choice) == 0 && get(v.quit) == 0) {
        // A period number of 4 means the loop ran through all four periods. The shoot-out follows
        // if the score is still level and flow word M is 0.
        if (get(v.period) == 4 && level_score(rt) && C(rt, gva::GetFlowWordM) == 0) {
            C(rt, gva::BeginPenaltyShootout, {1});
            create_task(rt, kShootoutTask);
            wait_for(rt, kShootoutTask, v);
        }
        for (const TaskKind* t : {&kMatchEndTask, &kPostMatchTask}) {
            C(rt, gva::SetGameState, {kStateMatchEnd});
            C(rt, gva::SetMatchSituation, {kSitMatchEnd});
            create_task(rt, *t);
            wait_for(rt, *t, v);
        }
        set(v.choice, C(rt, gva::GetFlowChoice));
    }
    // Choices 2 and 3 leave the loop in RunGameState and end the cycle. With 0 or 1 quit stays
    // clear, and the same match starts again without a new set-up.
    if (get(v.choice) == 2 || get(v.choice) == 3) set(v.quit, 1);
    return Switch::Done;
}

void end_cycle(Routine& rt, const Vars& v) {
    if (get(v.choice) == 3) C(rt, gva::FinishMatchForMode);
    C(rt, gva::ClearGameFlags, {kGameFlagMatch});
    C(rt, gva::SetGameState, {kStateBetweenCycles});
    C(rt, gva::SetMatchSituation, {0});
    C(rt, gva::StateBSetWord4To1);
    C(rt, gva::ResetAudioCueState);
    C(rt, gva::OpenScreen, {0});
    if (C(rt, gva::GetFlowWordH) != 0) {
        while (load8(kSoundBusy) != 0) wait_frame(rt);
        // A demonstration ended before its time, by a press for instance, skips the launch and
        // goes back to the front end.
        if (C(rt, gva::GetElapsedSinceMark) > kDemoRunMs) {
            // The arguments are pushed by hand, last one first, because C would treat the routine
            // as one whose caller removes them.
            push32(kDemoLaunchData);
            push32(kDemoImagePath);
            rt.call(gva::SysLaunch, self);  // the library takes its arguments off
        }
    }
    for (GuestVa word : kNoticeWords) {
        if (static_cast<int32_t>(load32(word)) > 0) {
            C(rt, gva::ShowNoticeObject, {load32(word), kNoticeSeconds});
            // Clearing the word keeps the same notice from being shown again at the end of the
            // next cycle.
            store32(word, 0);
        }
    }
    // The team ids must be the ones match_setup loaded with; the locals still hold them because
    // nothing in between writes them.
    C(rt, gva::ReleaseMatchResources, {load32(v.chosen_team), load32(v.other_team)});
    C(rt, gva::OpenScreen, {1});
    C(rt, gva::SetFlowFloatK, {kFrontEndWeight});
    wait_frame(rt);
}
}  // namespace
}  // namespace guest

// Task body of key 8; returns only when a jump table of the title leads to a label it does not
// know (that label is called, and the task ends when it returns).
GUEST_FUNCTION(RunGameState, 0x0E5FDB) {
    frame_enter(kLocals);
    const Vars v = vars();
    // The frame is fresh guest stack with whatever was there before, and several words, such as
    // text_countdown, are read before the code first sets them to a real value.
    for (uint32_t i = 0; i < kVarCount; ++i) store32(cpu.ebp - 4 * (i + 1), 0);
    set(v.situation, C(*this, gva::GetMatchSituation));
    while (task_exists(*this, kLogoKey)) wait_frame(*this);
    // front_end reads the choice first; a leftover 2 would skip the menus on the very first cycle.
    C(*this, gva::SetFlowChoice4, {0});
    for (;;) {
        front_end(*this, v);
        match_setup(*this, v);
        while (get(v.quit) == 0)
            if (match(*this, v) == Switch::Ended) {
                // The one way out of the endless loop: match reported that an unknown label was
                // called, so the frame is taken down and the task body returns.
                frame_leave();
                return ret();
            }
        end_cycle(*this, v);
    }
}
