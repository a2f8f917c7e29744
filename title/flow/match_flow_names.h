#pragma once
// The game-state controller, its play pass, match preparation, the period clock test and the
// restarts, with the neighbours they call, named for those files and their tests.
#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/camera/records/records_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/flow/game_flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

// This family's own routines.
GUEST_EXTERN(CheckPeriodTimeUp, 0x0E7275)
GUEST_EXTERN(ResetSideScores, 0x0E7401)
GUEST_EXTERN(EnsureValidSetupId, 0x0E745B)
GUEST_EXTERN(EnsureSideTeams, 0x0E7485)
GUEST_EXTERN(PrepareMatchKickOff, 0x0E758B)
GUEST_EXTERN(PrepareKickOff, 0x0E75B1)
GUEST_EXTERN(MatchIntroCameraTask, 0x0E7663)
GUEST_EXTERN(KickOffCameraTask, 0x0E7828)
GUEST_EXTERN(CanEndPeriodNow, 0x0E917E)
GUEST_EXTERN(StartGoalCelebration, 0x0E9431)
GUEST_EXTERN(StartCornerKick, 0x0E94A8)
GUEST_EXTERN(StartGoalKick, 0x0E95C4)
GUEST_EXTERN(StartThrowIn, 0x0E967B)
GUEST_EXTERN(SignalCueTask, 0x0E980E)
GUEST_EXTERN(StartFreeKick, 0x0E9818)
GUEST_EXTERN(BeginRestartSituation, 0x0E989B)

// Flow words.
GUEST_EXTERN(SetFlowWordE, 0x0E9CB1)
GUEST_EXTERN(SetRestartIsPenalty, 0x0E9E2B)
GUEST_EXTERN(IsRestartPenalty, 0x0E9E38)
GUEST_EXTERN(GetRestartSpotPlayer, 0x0E9E4F)
GUEST_EXTERN(SetRestartSpotPlayer, 0x0E9E59)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(SetRestartCountedPlayer, 0x0E9E70)
GUEST_EXTERN(GetFlowMarker, 0x0E9E7D)
GUEST_EXTERN(SetFlowPos, 0x0E9EB5)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetTimeMark, 0x0EA524)
GUEST_EXTERN(SetSideTeamId, 0x0EA533)
GUEST_EXTERN(SetChosenSide, 0x0EA594)
GUEST_EXTERN(GetChosenSide, 0x0EA5B2)
GUEST_EXTERN(SetSetupId, 0x0EA5BC)
GUEST_EXTERN(SetKickOffCountdown, 0x0EA5E4)
GUEST_EXTERN(SetFlowWordG, 0x0EA5FB)
GUEST_EXTERN(SetPeriodScore, 0x0EA612)
GUEST_EXTERN(GetLastScoringSide, 0x0EA760)
GUEST_EXTERN(IncThrowInCount, 0x0EA76A)
GUEST_EXTERN(SetThrowInCount, 0x0EA786)
GUEST_EXTERN(IncCornerCount, 0x0EA793)
GUEST_EXTERN(SetCornerCount, 0x0EA7AF)
GUEST_EXTERN(SetFlowSideCount1, 0x0EA7CB)
GUEST_EXTERN(IncFlowSideCount1, 0x0EA7DD)
GUEST_EXTERN(SetFlowSideCount2, 0x0EA808)
GUEST_EXTERN(SetFlowSideCount3, 0x0EA845)
GUEST_EXTERN(SetFlowSideCount4, 0x0EA882)
GUEST_EXTERN(SetFlowSideCount5, 0x0EA8BF)
GUEST_EXTERN(SetFlowSideCount6, 0x0EA8FC)
GUEST_EXTERN(IncFlowSideCount6, 0x0EA90E)
GUEST_EXTERN(SetFlowSideCount7, 0x0EA939)
GUEST_EXTERN(IncFlowSideCount7, 0x0EA94B)
GUEST_EXTERN(SetFlowChoice4, 0x0EA9FD)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)

// Match core, match state, players and the ball.

// Cameras (the shot handlers are named in title/camera/shots/shots_names.h).

// Screens, texts, effects and state objects (the audio cues are named in
// title/soundcues/soundcues_names.h).

// The intro shots of the set-ups, one routine per jump-table case (entries 1 to 18 play the
// camera shot sequences: title/camera/presets/presets_names.h).
GUEST_EXTERN(SetupIntroShot19, 0x14CDDB)
