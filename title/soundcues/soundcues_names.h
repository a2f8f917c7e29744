#pragma once
// The title's sound play layer and its match audio cues, named once for the cue code, the game
// flow and the screens that play sounds, and their tests: the routines, the play layer's switch
// and tables, and the cue list record the cue routines read.
#include <cstdint>

#include "host/core/translated.h"

// The sound play layer (this folder): the switch, the 312 banks, plays by sound group and by
// sound id.
GUEST_EXTERN(AudioSystemStart, 0x137445)          // (hooks record or 0) -> 1 when sound is on
GUEST_EXTERN(IsSoundOn, 0x137484)                 // () -> 1 when sound is on
GUEST_EXTERN(SoundStop, 0x137495)                 // () -> the result of SoundBankUnloadAll
GUEST_EXTERN(SoundBankName, 0x1374F0)             // (bank) -> its name, or 0
GUEST_EXTERN(SoundBankIdValid, 0x13751F)          // (bank) -> 1 for 0..311
GUEST_EXTERN(SoundBankLoad, 0x137549)             // (bank) -> 1 loaded, 0 not
GUEST_EXTERN(SoundBankLoadDone, 0x137616)         // (bank object): a load's completion
GUEST_EXTERN(SoundBankUnload, 0x13766B)           // (bank) -> 1 released, 0 not
GUEST_EXTERN(SoundBankUnloadAll, 0x1376D3)        // () -> 1 when every bank was released
GUEST_EXTERN(SoundGroupCount, 0x13771B)           // (group) -> sounds in the group, or 0
GUEST_EXTERN(SoundGroupIdValid, 0x137770)         // (group) -> 1 for -1 alone
GUEST_EXTERN(PlayGroupSound, 0x137797)            // (group, offset, slot, priority, flags) -> instance
GUEST_EXTERN(QueueGroupSoundOnSlot, 0x13783C)     // (group, offset, slot)
GUEST_EXTERN(CreateGroupSoundInstance, 0x1378C8)  // (group, offset, slot, priority, flags) -> instance
GUEST_EXTERN(PlayCue, 0x13796D)                   // (id, slot, priority, level f32, flags) -> instance
GUEST_EXTERN(CueIdValid, 0x1379E4)                // (id) -> 1 for 0..5813
GUEST_EXTERN(PlaySfx, 0x137A0E)                   // (id, slot, priority, flags) -> instance
GUEST_EXTERN(QueueCueOnSlot, 0x137A47)            // (id, slot)
GUEST_EXTERN(CreateCueInstance, 0x137AA5)         // (id, slot, priority, flags) -> instance
GUEST_EXTERN(SoundObjectCounter, 0x137B18)        // () -> the sound object's counter, or 0
GUEST_EXTERN(SoundReturnZero, 0x137B44)           // () -> 0

// The cue lists' history rings (this folder).
GUEST_EXTERN(IsCueInHistory, 0x138536)      // (list, cue) -> 1 when the cue is in the list's ring
GUEST_EXTERN(RecordCueInHistory, 0x1385F8)  // (list, cue)
GUEST_EXTERN(NextFreshCue, 0x13CC5E)        // (list, index) -> the first cue after index not in the ring

// The random picks, the cue request slots and the recent-sound history (this folder).
GUEST_EXTERN(PickRandomCue, 0x13CCD9)                // (list, delay f32, priority): a fresh random cue queued
GUEST_EXTERN(PickRandomCueWithLevel, 0x13CBC3)       // (list, delay f32, priority, level f32)
GUEST_EXTERN(QueueCueRequest, 0x13CD7D)              // (cue, category, delay f32, priority, follow-up, follow-up delay, level f32)
GUEST_EXTERN(IsCueRequestBlocked, 0x13CE3B)          // (priority, category) -> 1 when a busy higher request blocks it
GUEST_EXTERN(CancelLowerCueRequests, 0x13CACA)       // (category, priority): the queued ones below it freed
GUEST_EXTERN(IsCueCategoryIdle, 0x13CA11)            // (category) -> 1 when no busy slot has it
GUEST_EXTERN(CancelCueRequestsOfPriority, 0x13CA62)  // (priority): the queued ones of it freed
GUEST_EXTERN(CancelQueuedCueOfList, 0x13CB3D)        // (list): the first slot not playing with a cue of it freed
GUEST_EXTERN(AdoptPlayingCue, 0x13CEB2)              // (the seven request words, instance): taken as playing
GUEST_EXTERN(OldestCueInHistory, 0x13858A)           // (list) -> the oldest cue of the list's ring, or -1
GUEST_EXTERN(RecentSoundRank, 0x138440)              // (cue) -> 0..2 back in the recent three, or -1
GUEST_EXTERN(RememberRecentSound, 0x1384D0)          // (cue): written into the recent three
GUEST_EXTERN(PickCueAvoidingRecent, 0x138293)        // (list, delay f32, -, -, priority): queued, in both histories

// The cue choice helpers (this folder).
GUEST_EXTERN(CueListIsPlaying, 0x13E20C)        // (list) -> 1 when a playing slot holds a cue of it
GUEST_EXTERN(ChooseBetweenCueLists, 0x13E2EC)   // (list A, list B) -> 1 for B, by their counts
GUEST_EXTERN(PickRandomCueFromLists, 0x13E330)  // (0-ended run of lists, delay f32, priority)
GUEST_EXTERN(BallVec6ZOutsideBand, 0x13E6D8)    // () -> 1 when the ball target's z is outside the band
GUEST_EXTERN(Slot7PlayerOnOtherSide, 0x13E711)  // (side) -> 1 when slot 7's (or the last owner's) side differs

// Level conversion and cue helpers (this folder).
GUEST_EXTERN(SoundIdBank, 0x13D469)         // (id) -> the loaded bank object of the id's bank
GUEST_EXTERN(SoundIdIndex, 0x13D493)        // (id) -> the id's sound number in its bank
GUEST_EXTERN(PickCueAvoidRecent, 0x13E285)  // (list) -> a cue id, recorded in the list's ring
GUEST_EXTERN(CrowdSetOfPlayer, 0x13E3E2)    // (player, own) -> the crowd set of his or the other side
GUEST_EXTERN(CrowdSetOfSide, 0x13EC6E)      // (side) -> the crowd set of the side's team
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)   // (setting f32) -> level on the x87 stack

// The audio-cue state and its resets, the ball zone word, the per-frame match audio, the crowd
// and the crowd's reactions to play (this folder).
GUEST_EXTERN(ResetAudioCueState, 0x13C917)    // (): the cue state as a match starts it
GUEST_EXTERN(ResetCueMatchState, 0x13C96E)    // (): the sounds released, the clocks and the match words reset
GUEST_EXTERN(ReleaseHeldCueSounds, 0x13C762)  // (): the held sounds and every sound stopped, the slots cleared
GUEST_EXTERN(ResetCueTimers, 0x13C65B)        // (): the clocks drawn and set, the reaction words reset
GUEST_EXTERN(ResetBallZoneState, 0x13BF77)    // (): the zone word and its samples cleared
GUEST_EXTERN(ResetCueFlags, 0x13C8BF)         // (): the flags word 1, the match driver's words reset
GUEST_EXTERN(ClearCueTimers, 0x13C603)        // (): every countdown shut, every elapsed time far back
GUEST_EXTERN(UpdateBallZoneFlags, 0x13AE76)   // (): the zone word of the ball seen by the owner's side
GUEST_EXTERN(UpdateStateAudio, 0x13CF63)      // (): the cue clocks, the crowd and cue steps, the slot pass
GUEST_EXTERN(StartFollowUpCue, 0x13E14A)      // (slot): an ended cue's follow-up played or queued
GUEST_EXTERN(CrowdAudioFrame, 0x13D2A8)       // (): the crowd level paced, a crowd-set cue kept going
GUEST_EXTERN(StepCrowdLevel, 0x13D4AF)        // (): the ambience's level one step toward the ball's target
GUEST_EXTERN(MatchEventCues, 0x13D648)        // (): the zone sampled, the half's end cues, the reactions
GUEST_EXTERN(CueAttackReaction, 0x13D712)     // (): the crowd's reaction to a new owner and the ball's advance
GUEST_EXTERN(CueBallZone, 0x13DC4A)           // (): a cue by the ball's zone
GUEST_EXTERN(CueSustainedPlay, 0x13DFEE)      // (): a cue after a spell of play outside the defended half
GUEST_EXTERN(CueCrowdOfSide0, 0x13DCF2)       // (): side 0's crowd heard on its own
GUEST_EXTERN(CueCrowdOfSide1, 0x13DE70)       // (): side 1's crowd heard on its own
GUEST_EXTERN(CueClearRun, 0x13DB67)           // (): the cues of a free run at goal
GUEST_EXTERN(ClassifyOwnerRun, 0x13E478)      // () -> 0 no run, 1 a free run, 2 a free run near the goal

// The match cue driver with its opening, score summary and closing cues and its helpers, the goal
// cues and the cues of the match clock and of a half's closing minutes (this folder).
GUEST_EXTERN(UpdateMatchAudioCues, 0x1388DF)  // (event code): the upkeep, then the code's cue body
GUEST_EXTERN(CompareTeamStrength, 0x1394F5)   // (team a, team b) -> 0 the same, 1 close, 2 a gap of 100 or more
GUEST_EXTERN(SilenceCategory2Cue, 0x139612)   // (): the first playing category-2 request at level 0
GUEST_EXTERN(GetCompetitionStage, 0x13966B)   // () -> 1..4 by the competition match number, 0 outside modes 1 and 2
GUEST_EXTERN(PlayGoalCue, 0x13A472)           // (side): the goal's sound, caption, bookkeeping and commentary
GUEST_EXTERN(PlayMatchClockCues, 0x13BFE0)    // (unused word): the forward-box cue, the late big-lead cue
GUEST_EXTERN(PlayEndOfHalfCues, 0x138672)     // (): the cues of a half's closing minutes

// The restart, situation, flow-point and resumption cues (this folder).
GUEST_EXTERN(PlaySituation12Cue, 0x13972F)       // (): the line of match situation 12
GUEST_EXTERN(PlayRestartSituationCue, 0x139745)  // (player): the whistle and the restart's first line
GUEST_EXTERN(PlayRestartStateCues, 0x13984A)     // (kind 0..2, player): the counts refreshed, the decision's lines
GUEST_EXTERN(PlaySituationCues, 0x139C5E)        // (kind 0..4, player or -1): the whistle, the situation's lines
GUEST_EXTERN(PlayKickOffCue, 0x13A1E3)           // (): after the opening event, a line one second later
GUEST_EXTERN(PlayResumeCues, 0x13A20F)           // (): the whistle, the held roar ended, the lines by the last event

// The cues of open play: the ball test, the ball changing hands, the ball's actions and strikes,
// and the players' actions and events (this folder).
GUEST_EXTERN(PlayBallTestCue, 0x13A145)           // (bit 0x40 or 0x100): the test's sound, mark and lines
GUEST_EXTERN(PlayPossessionChangeCues, 0x13AC9A)  // (player, mode): the lines of the ball handed to a player
GUEST_EXTERN(PlayPossessionCues, 0x13B4B6)        // (player): the possession commentary by team, zone and score
GUEST_EXTERN(PlayBallStrikeCues, 0x13B798)        // (kind 0..2): the strike's sound and its pair of lines
GUEST_EXTERN(PlayBallActionCues, 0x13BB7B)        // (kind, class): the action classified, a line by zone
GUEST_EXTERN(CuePlayerActionA, 0x13BDA4)          // (family, action): a decision's lines
GUEST_EXTERN(CuePlayerActionB, 0x13C061)          // (): the last player's event by side and flags
GUEST_EXTERN(CuePlayerActionC, 0x13C1D4)          // (kind): the last player's event by direction and zone

// The cue ring (this folder).
GUEST_EXTERN(PlayRingCue, 0x13801D)          // (cue, category, delay f32, queue-if-busy, replace) -> 0
GUEST_EXTERN(InsertRingCue, 0x13810F)        // (cue, category, delay f32) -> 1 put in, 0 refused
GUEST_EXTERN(UpdateCueRing, 0x137CF8)        // (time step f32): delays, stopped sounds retired, queued ones started
GUEST_EXTERN(ClearCueRingMarks, 0x137FDF)    // (): every record of the ring unmarked
GUEST_EXTERN(StopCueRingCategory, 0x137B4E)  // (category): its queued records freed, its playing ones stopped
GUEST_EXTERN(TrimCueRing, 0x137C52)          // (): the free records at both ends out of the ring
GUEST_EXTERN(NextCueRingIndex, 0x137C29)     // (index) -> index + 1 for 0..13, else 0

// The sounds of animation events, of the game flow and of the screens (this folder).
GUEST_EXTERN(PlayStrikeSound, 0x13E7A8)        // (kind) -> the instance of the touch's sound
GUEST_EXTERN(PlayEventCue, 0x13E914)           // (kind): the event kind's sound or lines
GUEST_EXTERN(PlaySignalCue, 0x13E78D)          // () -> the instance of the flow's signal
GUEST_EXTERN(CueAttemptResult, 0x13E829)       // (success) -> what the last pick answered
GUEST_EXTERN(PlayShootoutKickCue, 0x13E874)    // (attempts, side): a line when a side trails or leads by the margin
GUEST_EXTERN(ReloadAllSoundBanks, 0x13EC99)    // () -> what the reload of the banks answered
GUEST_EXTERN(PauseCueSounds, 0x13ECB6)         // (): every playing cue held, the sound object's factor 0
GUEST_EXTERN(ResumeCueSounds, 0x13ED1C)        // (): the playing cues resumed or freed, the factor 1.0
GUEST_EXTERN(UpdateMenuSoundLevel, 0x13EE18)   // (): the menu sound level from its setting
GUEST_EXTERN(StopHeldSoundA, 0x13EE35)         // (): held sound A stopped
GUEST_EXTERN(StopExclusiveSound, 0x13EE75)     // (): held sound A stopped
GUEST_EXTERN(StopHeldSoundB, 0x13EE7F)         // (): held sound B stopped
GUEST_EXTERN(SetHeldSoundALevel, 0x13EEBF)     // (setting f32): held sound A's level
GUEST_EXTERN(SetScreenSoundLevel, 0x13EEF2)    // (setting f32): the screens' own held sound's level
GUEST_EXTERN(SetHeldSoundBLevel, 0x13EF25)     // (setting f32): held sound B's level
GUEST_EXTERN(PlayHeldSoundA, 0x13EF58)         // (number, level f32) -> the instance, held as A
GUEST_EXTERN(PlayExclusiveSound, 0x13EF83)     // (number, level f32) -> the instance, A stopped first
GUEST_EXTERN(PlayThrottledSound, 0x13EFB3)     // (): held sound B restarted, at most every 500 ms
GUEST_EXTERN(SetSoundObjectWord476, 0x13F004)  // (value): the sound object's word +476
GUEST_EXTERN(PlayHeldSoundC, 0x13F01C)         // (): the loop held as C, unless it plays
GUEST_EXTERN(StopHeldSoundC, 0x13F06A)         // (): held sound C stopped

namespace cues {
// The sound object (0: sound is off) and the two routines that make and end it.
inline constexpr GuestVa kSoundObject = 0x3B435C, kCreateHook = 0x3B4274, kDestroyHook = 0x3B4278;
// The bank whose load is in progress (-1 for none) and the bank path format (title image).
inline constexpr GuestVa kBankLoadMarker = 0x2B7A10, kBankPathFormat = 0x2B7A14;
inline constexpr uint32_t kNoLoad = 0xFFFFFFFFu;
// SoundBankTable: per bank its name and, while it is loaded, the engine's bank object.
inline constexpr GuestVa kBankTable = 0x24BFA8;
inline constexpr uint32_t kBankName = 0, kBankObject = 4, kBankEntryBytes = 8, kBankCount = 312;
// SoundIdTable: per sound id its bank and its sound number in the bank (both i16).
inline constexpr GuestVa kSoundIdTable = 0x24C968;
inline constexpr uint32_t kIdBank = 0, kIdNumber = 2, kIdEntryBytes = 4, kSoundIdCount = 5814;
// The word that holds the sound group table's address, and the table's entries: bank, first
// and last sound number (i16 each).
inline constexpr GuestVa kGroupTable = 0x339C98;
inline constexpr uint32_t kGroupBank = 0, kGroupFirst = 2, kGroupLast = 4, kGroupEntryBytes = 6;
// The user's sound setting, the input of the level rule.
inline constexpr GuestVa kSoundSetting = 0x389AF8;

// CueList (16 bytes, title image): the entries (8 bytes, the cue id first), the history ring
// (i32 cue ids, -1 empty), the entry count, the ring's length and write index, the category of
// the requests made from the list (all i16).
inline constexpr uint32_t kListEntries = 0, kListHistory = 4, kListCount = 8, kListHistoryLength = 10,
                          kListWriteIndex = 12, kListCategory = 14;
inline constexpr uint32_t kListBytes = 16, kListEntryBytes = 8, kEntryCue = 0;

// The bank table entry of a bank id (its range untested).
inline GuestVa bank_entry(uint32_t bank) { return kBankTable + kBankEntryBytes * bank; }
// The sound id table entry of an id (its range untested).
inline GuestVa sound_id_entry(uint32_t id) { return kSoundIdTable + kIdEntryBytes * id; }
}  // namespace cues

namespace guest {
// The level of the i32 setting word, as the title's callers work it out: the word loaded as an
// integer, passed to VolumeStepToLevel as the float it rounds to, the level left on the x87
// stack.
inline void level_of_setting(Routine& rt, GuestVa setting, GuestVa self) {
    rt.fild32(setting);
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(gva::VolumeStepToLevel, self);
    pop_args(4);
}
}  // namespace guest
