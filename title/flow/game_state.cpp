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
#include "title/flow/match_flow_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
constexpr GuestVa self = gva::RunGameState;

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
constexpr int32_t kLogoKey = 6, kCelebrationKey = 16;

// Title data: the period's clock start by jump table, the out-of-play cases by jump table.
constexpr GuestVa kPeriodClockCases = 0x0E7251, kOutOfPlayCases = 0x0E7261;
// Controller ports: the signed 16-bit side word of each port's record.
constexpr GuestVa kControllerSides = 0x342D9C;
constexpr uint32_t kControllerSlotSize = 904, kPorts = 4;
constexpr GuestVa kSoundBusy = 0x338E78, kScreenWordBreak = 0x34E10C;
constexpr GuestVa kNoticeWords[3] = {0x368314, 0x368318, 0x36831C};
constexpr GuestVa kDemoImagePath = 0x294224, kDemoLaunchData = 0x293330;
constexpr uint32_t kDemoRunMs = 120000;
constexpr uint32_t kGameFlagMatch = 0x10000000;
constexpr uint32_t kMeterFull = std::bit_cast<uint32_t>(100.0f), kNoticeSeconds = std::bit_cast<uint32_t>(5.0f),
                   kGoalTextSeconds = std::bit_cast<uint32_t>(3.0f), kDecisionTextSeconds = std::bit_cast<uint32_t>(4.0f),
                   kFrontEndWeight = std::bit_cast<uint32_t>(10127.0f);
constexpr uint32_t kSceneModelA = 151, kSceneModelB = 152, kPlayers = 22;
constexpr uint32_t kFoulSfx = 5258, kFoulSfxA = 0xFFFF, kFoulSfxB = 99, kFoulSfxC = 1;
constexpr uint32_t kFreeKickFollowDistance = 150, kRestartFollowDistance = 200;
constexpr uint32_t kCameraDone = 4;

uint32_t C(GuestVa routine, std::initializer_list<uint32_t> args = {}) { return call_cdecl(routine, self, args); }
int32_t rate() { return static_cast<int32_t>(C(gva::GetRefreshRate)); }

// The controller's locals, each a 32-bit word of its frame.
struct Vars {
    GuestVa situation, quit, choice, setup, chosen_side, chosen_team, other_team, period, clock_hold, golden,
        kickoff_pending, celebration, celebration_frames, cd16, cd4, cd6, cd18, cd11, cd9, camera12, camera10,
        text_countdown, text_side, camera_record, restart_player, restart_side;
};
constexpr uint32_t kVarCount = sizeof(Vars) / sizeof(GuestVa);
constexpr uint32_t kLocals = 4 * kVarCount;
Vars vars() {
    GuestVa a[kVarCount];
    for (uint32_t i = 0; i < kVarCount; ++i) a[i] = cpu.ebp - 4 * (i + 1);
    return std::bit_cast<Vars>(a);
}

int32_t get(GuestVa v) { return static_cast<int32_t>(load32(v)); }
void set(GuestVa v, uint32_t value) { store32(v, value); }

void wait_frame() { C(gva::TaskWait, {1}); }
bool task_exists(int32_t key) { return C(gva::TaskExists, {static_cast<uint32_t>(key)}) == 1; }
void create_task(const TaskKind& t) { C(gva::TaskCreate, {t.label, static_cast<uint32_t>(t.key), 0, t.body, 0}); }

// The wait rule of the presentations: until the task has ended or the flow choice is set.
void wait_for(const TaskKind& t, const Vars& v) {
    while (task_exists(t.key)) {
        set(v.choice, C(gva::GetFlowChoice));
        if (get(v.choice) != 0) break;
        wait_frame();
    }
}

// A countdown word: 1 and the word decreased when it has just run out (become negative).
bool count_down(GuestVa word) {
    set(word, load32(word) - 1);
    return get(word) < 0;
}

// The outcome of a jump-table switch: a known case ran, or the title's label was called and
// the controller's task ends when it returns.
enum class Switch { Done, Ended };

Switch follow_unknown(GuestVa entry) {
    call_indirect(entry, self);
    return Switch::Ended;
}

// ---- The play pass ----

void prepare_kickoff(const Vars& v) {
    set(v.kickoff_pending, 0);
    uint32_t side;
    if (get(v.clock_hold) != 0)
        side = get(v.period) == 1 || get(v.period) == 3 ? 1 : 0;
    else
        side = C(gva::GetLastScoringSide) == 0 ? 1 : 0;
    C(gva::PrepareKickOff, {side});
    create_task(kKickOffTask);
    C(gva::PlaceSidePlayers);
}

void kickoff_taken() {
    if (C(gva::GetMatchSituation) != kSitKickOff || task_exists(kKickOffTask.key)) return;
    C(gva::SetMarkersWord10, {1});
    C(gva::SetMatchSituation, {kSitKickOffTaken});
    if (C(gva::StateBGetWord0) == 0) {
        C(gva::StateBReset);
        C(gva::StateBClear);
        C(gva::StateBSetMode, {0});
    }
}

void goal_by(uint32_t s, const Vars& v) {
    C(gva::ResetOverlayItems);
    C(gva::SetMatchSituation, {kSitGoal});
    C(gva::AddPeriodScore, {1, s, C(gva::GetMatchPeriod)});
    C(gva::SetLastScoringSide, {s});
    set(v.cd18, rate());
    set(v.text_countdown, rate() / 2);
    set(v.text_side, s);
    C(gva::SetMatchStat, {0, s, C(gva::GetSideScore, {s})});
    C(gva::UpdatePlayersAfterGoal, {C(gva::GetMatchSlot7), s});
    C(gva::ResetPlayerModesAfterGoal);
    C(gva::StopPlayForRestart);
}

// A pause of one second of frames before the restart of situation.
void out_of_play(uint32_t situation, GuestVa countdown, uint32_t cue) {
    C(gva::SetMatchSituation, {situation});
    set(countdown, rate());
    C(gva::SetPlayersWord728, {load32(countdown)});
    C(gva::StopPlayForRestart);
    C(gva::PlayRestartCue, {cue, 0xFFFFFFFFu});
}

Switch play(const Vars& v) {
    if (C(gva::GetMatchSituation) != kSitPlay) return Switch::Done;
    if (C(gva::GetBallWord130) != 0xFFFFFFFFu && C(gva::GetMatchPhase) == 5) {
        C(gva::SetMatchSituation, {kSitFreeKickPending});
        set(v.cd11, 8);
        C(gva::PlaySfx, {kFoulSfx, kFoulSfxA, kFoulSfxB, kFoulSfxC});
        C(gva::SetSideModes, {20, 0});
        C(gva::SetSideModes, {20, 1});
    }
    const uint32_t event = C(gva::DetectOutOfPlay) - 1;
    if (event > 4) return Switch::Done;
    switch (GuestVa entry = jump_table_entry(kOutOfPlayCases, event)) {
    case 0x0E66B1: goal_by(0, v); break;
    case 0x0E672E: goal_by(1, v); break;
    case 0x0E67AB: {
        const uint32_t ball = C(gva::GetBallState);
        C(gva::Vec3Copy, {C(gva::GetBallVec7), ball});
        C(gva::SetMatchSituation, {kSitThrowInPending});
        set(v.cd6, 25);
        C(gva::SetPlayersWord728, {25});
        C(gva::StopPlayForRestart);
        C(gva::PlayRestartCue, {1, 0xFFFFFFFFu});
        break;
    }
    case 0x0E67EF: out_of_play(kSitGoalKickPending, v.cd16, 0); break;
    case 0x0E6820: out_of_play(kSitCornerPending, v.cd4, 3); break;
    default: return follow_unknown(entry);
    }
    return Switch::Done;
}

void take_camera(const Vars& v) {
    C(gva::InitCameraRecords);
    C(gva::TakeCameraRecord, {v.camera_record});
    if (get(v.camera_record) != -1) {
        C(gva::SetCameraMode, {2});
        C(gva::SetActiveCameraRecord, {load32(v.camera_record)});
    }
}

// The four-second camera sequence of situation 10 or 12, one frame per iteration; a flow choice
// ends it at once, a demonstration that should end ends it and the match.
void camera_sequence(const Vars& v, GuestVa frames, bool restart) {
    C(gva::SetCameraShotDelay, {0xFFFFFFFFu});
    while (get(frames) > 0) {
        if (restart)
            C(gva::SetUpCameraFollowA, {load32(v.camera_record), C(gva::GetRestartCountedPlayer), kRestartFollowDistance});
        else
            C(gva::SetUpCameraFollowB, {load32(v.camera_record), C(gva::GetBallWord130), kFreeKickFollowDistance});
        if (C(gva::CameraUpdate, {load32(v.camera_record)}) == kCameraDone) set(frames, 0);
        set(frames, load32(frames) - 1);
        set(v.choice, C(gva::GetFlowChoice));
        if (get(v.choice) != 0) break;
        wait_frame();
        if (C(gva::DemoMatchShouldEnd) != 0) {
            set(frames, 0);
            set(v.quit, 1);
        }
    }
    if (get(v.camera_record) != -1) {
        C(gva::SetCameraMode, {4});
        C(gva::FreeCameraRecord, {v.camera_record});
    }
}

void start_free_kick_camera(const Vars& v) {
    C(gva::PlaySignalCue);
    C(gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate() / 2)});
    take_camera(v);
    C(gva::SetMatchSituation, {kSitFreeKickCamera});
    set(v.camera12, rate() * 4);
    C(gva::ShowTimedSlot, {13, kGoalTextSeconds});
    C(gva::PlaySituation12Cue);
}

void free_kick_camera(const Vars& v) {
    camera_sequence(v, v.camera12, false);
    C(gva::PlaySignalCue);
    C(gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate() / 2)});
    C(gva::StartFreeKick);
}

void decide_restart(const Vars& v) {
    set(v.restart_player, C(gva::GetRestartCountedPlayer));
    set(v.restart_side, C(gva::GetPlayerSide, {C(gva::GetPlayer, {load32(v.restart_player)})}));
    if (static_cast<int32_t>(C(gva::GetFlowMarker)) > 0) return;  // the marker has not run out yet
    C(gva::PlaySignalCue);
    C(gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate())});
    C(gva::SetMarkersWord10, {0});
    C(gva::SetMatchSituation, {kSitRestartDecided});
    set(v.cd9, rate() * 2 + 1);
    const uint32_t player = load32(v.restart_player), side = load32(v.restart_side);
    if (C(gva::DecideRestartOutcomeA, {player}) == 1) {
        C(gva::SetFlowWordE, {0xFFFFFFFFu});
    } else if (C(gva::DecideRestartOutcomeB, {player}) == 1) {
        C(gva::SetFlowWordE, {0});
        C(gva::IncFlowSideCount6, {side});
        C(gva::ApplyRestartOutcomeA, {player});
    } else {
        C(gva::SetFlowWordE, {1});
        C(gva::IncFlowSideCount7, {side});
        C(gva::ApplyRestartOutcomeB, {player});
    }
    C(gva::SetCameraShotDelay, {0});
    C(gva::SetPendingCameraShot, {gva::CameraShotRestartDecision});
}

void start_restart_camera(const Vars& v) {
    C(gva::PlaySignalCue);
    C(gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate())});
    C(gva::SetMatchSituation, {kSitRestartCamera});
    C(gva::ShowTimedSlot, {10, kDecisionTextSeconds});
    set(v.camera10, rate() * 4);
    take_camera(v);
}

void restart_camera(const Vars& v) {
    camera_sequence(v, v.camera10, true);
    C(gva::PlaySignalCue);
    C(gva::ScreenEffectStartFull, {static_cast<uint32_t>(rate())});
    C(gva::SetMarkersWord10, {1});
    const bool penalty = C(gva::IsRestartPenalty) == 1;
    const uint32_t counted = C(gva::GetRestartCountedPlayer);
    const uint32_t spot = C(gva::GetRestartSpotPlayer);
    C(penalty ? gva::AwardPenaltyKick : gva::AwardFreeKick, {counted, spot});
}

void situation_work(const Vars& v) {
    switch (load32(v.situation)) {
    case kSitGoalKickPending:
        if (count_down(v.cd16)) C(gva::StartGoalKick);
        break;
    case kSitCornerPending:
        if (count_down(v.cd4)) C(gva::StartCornerKick);
        break;
    case kSitThrowInPending:
        if (count_down(v.cd6)) C(gva::StartThrowIn);
        break;
    case kSitGoal:
        C(gva::ClearSetupWord3E9C);
        if (count_down(v.cd18)) C(gva::StartGoalCelebration);
        break;
    case kSitFreeKickPending:
        if (count_down(v.cd11)) start_free_kick_camera(v);
        break;
    case kSitFreeKickCamera: free_kick_camera(v); break;
    case kSitRestart: decide_restart(v); break;
    case kSitRestartDecided:
        if (count_down(v.cd9)) start_restart_camera(v);
        break;
    case kSitRestartCamera: restart_camera(v); break;
    default: break;
    }
}

// The celebration: when its 25 seconds are up or its camera task has ended, the replay (when
// one is available outside demonstrations), then the next kick-off.
void celebration(const Vars& v) {
    if (get(v.celebration) == 0 && C(gva::GetMatchSituation) == kSitCelebration) {
        set(v.celebration, 1);
        set(v.celebration_frames, 0);
    }
    if (get(v.celebration) == 0) return;
    if (get(v.celebration_frames) >= rate() * 25 || !task_exists(kCelebrationKey)) {
        C(gva::StopEffect36);
        C(gva::StopEffect37);
        if (C(gva::GetFlowWordH) == 0 && C(gva::StateBGetWord50) == 1) {
            C(gva::SetMatchSituation, {kSitReplay});
            create_task(kReplayTask);
            while (task_exists(kReplayTask.key)) {
                set(v.choice, C(gva::GetFlowChoice));
                if (get(v.choice) != 0) break;
                wait_frame();
                if (C(gva::DemoMatchShouldEnd) != 0) {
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
Switch play_period(const Vars& v) {
    for (;;) {
        if (get(v.quit) != 0) return Switch::Done;
        if (C(gva::CheckPeriodTimeUp) != 0 && get(v.celebration) == 0) return Switch::Done;
        set(v.choice, C(gva::GetFlowChoice));
        if (get(v.choice) != 0) return Switch::Done;
        C(gva::CountDownFlowMarker);
        if (get(v.kickoff_pending) != 0) {
            prepare_kickoff(v);
        } else {
            kickoff_taken();
            if (play(v) == Switch::Ended) return Switch::Ended;
            set(v.situation, C(gva::GetMatchSituation));
            if (get(v.text_countdown) > 0) {
                set(v.text_countdown, load32(v.text_countdown) - 1);
                if (get(v.text_countdown) < 1) {
                    C(gva::ShowTimedSlot, {0, kGoalTextSeconds});
                    C(gva::PlayGoalCue, {load32(v.text_side)});
                }
            }
            situation_work(v);
            C(gva::PlayClockStep, {get(v.clock_hold) == 0 ? 1u : 0u});
            if (get(v.clock_hold) != 0) {
                const uint32_t s = C(gva::GetMatchSituation);
                if (s != kSitKickOff && s != kSitKickOffTaken) set(v.clock_hold, 0);
            }
        }
        set(v.choice, C(gva::GetFlowChoice));
        if (get(v.choice) != 0) return Switch::Done;
        wait_frame();
        set(v.quit, C(gva::DemoMatchShouldEnd));
        celebration(v);
        if (get(v.celebration) == 0) {
            const uint32_t s = C(gva::GetMatchSituation);
            if (s != kSitGoal && s != kSitCelebration && C(gva::IsExtraTimePeriod, {load32(v.period)}) == 1 &&
                C(gva::GetSideScore, {0}) != C(gva::GetSideScore, {1})) {
                set(v.golden, 1);
                return Switch::Done;
            }
        }
    }
}

// ---- The cycle ----

void front_end(const Vars& v) {
    set(v.choice, C(gva::GetFlowChoice));
    if (get(v.choice) == 2) {
        C(gva::OpenScreen, {1});
        wait_frame();
        return;
    }
    C(gva::SetGameState, {kStateFrontEndLoading});
    wait_frame();
    C(gva::LoadFrontEnd);
    C(gva::SetGameState, {kStateFrontEnd});
    create_task(kFrontEndTask);
    while (task_exists(kFrontEndTask.key)) wait_frame();
    set(v.text_countdown, 0);
    set(v.text_side, 0);
    C(gva::OpenScreen, {1});
    wait_frame();
    C(gva::ReleaseFrontEnd);
}

void match_setup(const Vars& v) {
    C(gva::ClearScreenSelection);
    C(gva::EnsureValidSetupId);
    set(v.setup, C(gva::GetSetupId));
    C(gva::EnsureSideTeams);
    set(v.chosen_side, C(gva::GetChosenSide));
    set(v.chosen_team, C(gva::GetSideTeamId, {load32(v.chosen_side)}));
    set(v.other_team, C(gva::GetSideTeamId, {get(v.chosen_side) != 1 ? 1u : 0u}));
    if (C(gva::GetFlowWordH) == 0) {
        for (uint32_t port = 0; port < kPorts; ++port) {
            const int16_t side = load_s16(kControllerSides + kControllerSlotSize * port);
            if (side >= 0) store32(C(gva::SideListAddr, {static_cast<uint32_t>(side)}), port);
        }
    }
    C(gva::ResetScreenEffects);
    C(gva::SetGameState, {kStateMatchLoading});
    C(gva::LoadMatchResources,
      {load32(v.chosen_side), load32(v.chosen_team), load32(v.other_team), load32(v.setup)});
    wait_frame();
    C(gva::TaskWait, {static_cast<uint32_t>(rate() / 8)});
    C(gva::OpenScreen, {40});
    C(gva::SetMatchScreenTables);
    C(gva::SetGameFlags, {kGameFlagMatch});
    if (C(gva::GetFlowWordH) != 0) C(gva::SetTimeMark);
    set(v.quit, 0);
    C(gva::DeviceMaskInit);
}

void reset_for_match() {
    C(gva::ResetScreenEffects);
    C(gva::KillListedTasks);
    C(gva::SetSceneModelVisible, {kSceneModelA, 0});
    C(gva::SetSceneModelVisible, {kSceneModelB, 0});
    C(gva::StopAllEffects);
    C(gva::StartSetupEffects);
    C(gva::ResetSideScores);
    C(gva::SetUpMatchClock);
    C(gva::SetFlowWordG, {0xFFFFFFFFu});
    C(gva::ResetMatchStatTable);
    for (uint32_t i = 0; i < kPlayers; ++i) C(gva::ResetPlayerForMatch, {i});
    C(gva::ResetExtraPlayer, {0});
    for (GuestVa counter : {gva::SetFlowSideCount1, gva::SetFlowSideCount2, gva::SetFlowSideCount3, gva::SetFlowSideCount5,
                            gva::SetFlowSideCount6, gva::SetFlowSideCount7, gva::SetFlowSideCount4}) {
        C(counter, {0, 0});
        C(counter, {1, 0});
    }
    C(gva::SetFlowWordE, {0xFFFFFFFFu});
    C(gva::SetBallWord130, {0xFFFFFFFFu});
    C(gva::SetCornerCount, {0});
    C(gva::SetThrowInCount, {0});
    C(gva::CameraReset);
    C(gva::InitCameraRecords);
    C(gva::ResetCameraShots);
    C(gva::ClearCameraShotResult);
    C(gva::ResetCameraPathPoints);
    C(gva::StateBReset);
    C(gva::StateBSetWord4To2);
    C(gva::ResetNetRipples, {0});
    C(gva::SetFlowChoice4, {0});
    C(gva::SetMarkersWord10, {0});
}

Switch start_period_clock(const Vars& v) {
    const uint32_t period = load32(v.period);
    if (period > 3) return Switch::Done;
    switch (GuestVa entry = jump_table_entry(kPeriodClockCases, period)) {
    case 0x0E64B2: C(gva::PackFlowStamp, {45, 0, 0}); break;
    case 0x0E64C2: C(gva::PackFlowStamp, {0, 0, 0}); break;
    default: return follow_unknown(entry);
    }
    return Switch::Done;
}

bool level_score() { return C(gva::GetSideScore, {0}) == C(gva::GetSideScore, {1}); }

// One match: the introduction, the periods with their breaks, the shoot-out and the end.
Switch match(const Vars& v) {
    reset_for_match();
    C(gva::SetGameState, {kStateIntroduction});
    C(gva::PrepareMatchKickOff);
    create_task(kIntroTask);
    while (task_exists(kIntroTask.key)) {
        set(v.choice, C(gva::GetFlowChoice));
        if (get(v.choice) != 0) break;
        wait_frame();
        set(v.quit, C(gva::DemoMatchShouldEnd));
    }
    C(gva::SetMarkersWord10, {1});
    set(v.golden, 0);
    set(v.period, 0);
    while (get(v.quit) == 0 && get(v.period) <= 3) {
        C(gva::SetMatchPeriod, {load32(v.period)});
        set(v.clock_hold, 1);
        if (start_period_clock(v) == Switch::Ended) return Switch::Ended;
        C(gva::PackAddedTime, {0, 0, 0});
        C(gva::AddSideMeter, {0, kMeterFull});
        C(gva::AddSideMeter, {1, kMeterFull});
        C(gva::SetSideDirections, {load32(v.period)});
        C(gva::SetGameState, {kStatePlay});
        set(v.celebration, 0);
        set(v.kickoff_pending, 1);
        if (play_period(v) == Switch::Ended) return Switch::Ended;
        if (get(v.choice) == 1 || get(v.choice) == 3 || get(v.quit) == 1) break;
        if (get(v.golden) != 0 || (get(v.period) == 1 && (!level_score() || C(gva::GetFlowWordM) != 0))) {
            if (get(v.period) == 1) {
                C(gva::UpdateMatchAudioCues, {3});
                C(gva::UpdateMatchAudioCues, {12});
            }
            break;
        }
        if (C(gva::GetFlowWordH) != 0) {
            set(v.quit, 1);
            break;
        }
        C(gva::SetGameState, {kStatePeriodEnd});
        C(gva::SetSideModes, {17, 0});
        C(gva::SetSideModes, {17, 1});
        C(gva::SetMatchSituation, {kSitBreak});
        create_task(kPeriodEndTask);
        wait_for(kPeriodEndTask, v);
        C(gva::SetGameState, {kStateBreak});
        C(gva::SetMatchSituation, {kSitBreak});
        create_task(kBreakTask);
        wait_for(kBreakTask, v);
        store32(kScreenWordBreak, 0);
        set(v.period, load32(v.period) + 1);
    }
    if (get(v.choice) == 0 && get(v.quit) == 0) {
        if (get(v.period) == 4 && level_score() && C(gva::GetFlowWordM) == 0) {
            C(gva::BeginPenaltyShootout, {1});
            create_task(kShootoutTask);
            wait_for(kShootoutTask, v);
        }
        for (const TaskKind* t : {&kMatchEndTask, &kPostMatchTask}) {
            C(gva::SetGameState, {kStateMatchEnd});
            C(gva::SetMatchSituation, {kSitMatchEnd});
            create_task(*t);
            wait_for(*t, v);
        }
        set(v.choice, C(gva::GetFlowChoice));
    }
    if (get(v.choice) == 2 || get(v.choice) == 3) set(v.quit, 1);
    return Switch::Done;
}

void end_cycle(const Vars& v) {
    if (get(v.choice) == 3) C(gva::FinishMatchForMode);
    C(gva::ClearGameFlags, {kGameFlagMatch});
    C(gva::SetGameState, {kStateBetweenCycles});
    C(gva::SetMatchSituation, {0});
    C(gva::StateBSetWord4To1);
    C(gva::ResetAudioCueState);
    C(gva::OpenScreen, {0});
    if (C(gva::GetFlowWordH) != 0) {
        while (load8(kSoundBusy) != 0) wait_frame();
        if (C(gva::GetElapsedSinceMark) > kDemoRunMs) {
            push32(kDemoLaunchData);
            push32(kDemoImagePath);
            call(gva::SysLaunch, self);  // the library takes its arguments off
        }
    }
    for (GuestVa word : kNoticeWords) {
        if (static_cast<int32_t>(load32(word)) > 0) {
            C(gva::ShowNoticeObject, {load32(word), kNoticeSeconds});
            store32(word, 0);
        }
    }
    C(gva::ReleaseMatchResources, {load32(v.chosen_team), load32(v.other_team)});
    C(gva::OpenScreen, {1});
    C(gva::SetFlowFloatK, {kFrontEndWeight});
    wait_frame();
}
}  // namespace
}  // namespace guest

// Task body of key 8; returns only when a jump table of the title leads to a label it does not
// know (that label is called, and the task ends when it returns).
GUEST_FUNCTION(RunGameState, 0x0E5FDB) {
    frame_enter(kLocals);
    const Vars v = vars();
    for (uint32_t i = 0; i < kVarCount; ++i) store32(cpu.ebp - 4 * (i + 1), 0);
    set(v.situation, C(gva::GetMatchSituation));
    while (task_exists(kLogoKey)) wait_frame();
    C(gva::SetFlowChoice4, {0});
    for (;;) {
        front_end(v);
        match_setup(v);
        while (get(v.quit) == 0)
            if (match(v) == Switch::Ended) {
                frame_leave();
                return ret();
            }
        end_cycle(v);
    }
}
