#pragma once
// The game-flow globals: 456 bytes of title data at a fixed guest address that nearly the whole
// title reads, directly or through the one-word accessors of this folder, and the saved copy of
// the same layout that follows them. Words are reached in guest memory only, never mirrored.
#include <cstdint>

#include "host/core/translated.h"

namespace flow_block {
inline constexpr GuestVa kBase = 0x294258, kSavedBase = 0x294420;
inline constexpr uint32_t kBytes = 456;

inline constexpr GuestVa kRefreshRate = 0x294258, kFrameStep = 0x29425C, kFrameRateScale = 0x294260,
                         kGameFlags = 0x294264, kGameState = 0x294268, kPrevMatchSituation = 0x29426C,
                         kMatchSituation = 0x294270, kMatchPeriod = 0x294274, kClockTimer = 0x294278,
                         kMatchClock = 0x29427C, kClockRate = 0x294280, kAddedTime = 0x294284;
inline constexpr GuestVa kSideTeamId = 0x294288, kSetupId = 0x294290, kSideWordA = 0x294294;
inline constexpr GuestVa kSideList = 0x29429C, kSideListCursor = 0x2942F4;
inline constexpr uint32_t kSideListSlots = 11, kSideListBytes = 44;
inline constexpr GuestVa kPeriodScore = 0x2942FC, kPeriodFlags = 0x294324;
inline constexpr uint32_t kPeriods = 5;
inline constexpr GuestVa kAttackingSide = 0x294350, kChosenSide = 0x294358, kKickOffCountdown = 0x29435C,
                         kFlowWordG = 0x294360, kFlowOptionA = 0x294364, kFlowOptionB = 0x294368,
                         kFlowOptionD = 0x29436C, kFlowOptionC = 0x294370, kFlowWordM = 0x294374,
                         kFlowMarker = 0x294378, kSideWordB = 0x29437C, kSideCount = 0x294384,
                         kFlowWordE = 0x2943BC, kThrowInCount = 0x2943C0, kCornerCount = 0x2943C4,
                         kRestartSpotPlayer = 0x2943C8, kRestartCountedPlayer = 0x2943CC,
                         kRestartIsPenalty = 0x2943D0, kFlowPos = 0x2943D4, kSideMeter = 0x2943E4,
                         kLastScoringSide = 0x2943F0, kFlowCounterF = 0x2943FC, kRandomSeed = 0x294408,
                         kFlowWordJ = 0x29440C, kFlowWordH = 0x294410, kTimeMark = 0x294414,
                         kFlowFloatK = 0x294418, kFlowChoice = 0x29441C;
}  // namespace flow_block
