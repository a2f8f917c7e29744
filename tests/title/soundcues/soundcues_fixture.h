#pragma once
// Fixture of the audio-cue tests. It does not run the sound engine: recording fakes stand at the
// engine's entries the cue code calls, and what the cue code is checked on is the calls it makes
// and the answers it acts on.
//
// - A guest window with a guest stack, double precision, the title constants the play layer and
//   the cue code read (fixture values below), the play layer's tables and the audio-cue state
//   cleared.
// - The play layer's switch and tables: sound on or off, banks loaded with bank objects, the
//   sound id and group tables (`sound_ready` makes every id playable at once).
// - The engine: plays, creations and play-with-parameters hand out instance records from a fake
//   area, laid out as the engine's SoundInstance (sound number at +372, the flags ORed into
//   +364, slot +12, priority +16, level +20, pan +24, ratio +28), active and listed until a test
//   says otherwise or a release or stop-all ends them; level, ratio, pause, resume and release
//   calls act on them; a load hands its completion a fresh bank object (or 0) inside the call,
//   at a chosen TaskWait or never; release and shutdown answer what the test sets.
// - A scripted CrtRand, a counted TaskWait, models of the cue lists' history routines and of the
//   player table (GetPlayer, IsPlayer), and `answer` fakes for any other neighbour.
// - Writers and readers of CueList records, the fifteen cue request slots and the 140-byte team
//   cue records.
// - For the cue queue: fakes that log the calls of a real routine and pass them on (`watch`),
//   the recent-sound history, runs of cue lists, and slots compared and printed as a whole.
//
// Every faked call is logged in order with its first eight argument words.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"

namespace cuefix {
// The guest stack, a free area for lists and texts, the instance records the faked engine hands
// out, the bank objects, the sound object.
inline constexpr GuestVa kStackTop = 0x00300000;
inline constexpr GuestVa kScratch = 0x00400000;
inline constexpr uint32_t kScratchBytes = 0x00040000;
inline constexpr GuestVa kInstances = 0x00500000;
inline constexpr GuestVa kBankObjects = 0x00580000;  // bank b at kBankObjects + kBankObjectBytes * b
inline constexpr uint32_t kBankObjectBytes = 0x40;
inline constexpr GuestVa kLoadedBanks = 0x005C0000;  // objects handed to load completions
inline constexpr GuestVa kSoundObjectRecord = 0x005F0000;
inline constexpr uint32_t kSoundObjectBytes = 1880;
// What the faked SndSetQueue answers: the slot's queue word.
inline constexpr uint32_t kQueueWord = 0x005E0000;

// The title's addresses the fixture writes (as the title image lays them out).
inline constexpr GuestVa kSoundObjectWord = 0x3B435C;
inline constexpr GuestVa kBankTable = 0x24BFA8, kSoundIdTable = 0x24C968, kGroupTablePointer = 0x339C98;
inline constexpr GuestVa kBankLoadMarker = 0x2B7A10, kBankPathFormat = 0x2B7A14;
inline constexpr GuestVa kSoundSetting = 0x389AF8;
inline constexpr GuestVa kCueSlots = 0x3B3FB0;
inline constexpr uint32_t kCueSlotBytes = 44, kCueSlotCount = 15;
inline constexpr GuestVa kTeamCueTable = 0x2B7A20;
inline constexpr uint32_t kTeamCueBytes = 140;
inline constexpr GuestVa kPlayerRecords = 0x34E350;
inline constexpr uint32_t kPlayerBytes = 800, kPlayerCount = 22, kPlayerSide = 688;
// The audio-cue state, cleared at set-up.
inline constexpr GuestVa kCueStateFirst = 0x3B3FA8, kCueStateEnd = 0x3B4390;

// The title constants, as fixture values: the level rule's step, top level, level per step and
// floor, and the cue clocks' frame step.
inline constexpr GuestVa kLevelStepAt = 0x231210, kLevelTopAt = 0x2311C8, kLevelPerStepAt = 0x23ED20,
                         kLevelFloorAt = 0x2311D8, kFrameStepAt = 0x23224C;
inline constexpr float kLevelStep = 10.0f, kLevelTop = 1.0f, kLevelPerStep = 0.07f, kLevelFloor = 0.0f,
                       kFrameStep = 1.0f / 60.0f;
// The bank path format the fixture places in the title image, and the default sound setting.
inline constexpr char kPathFormat[] = "snd%03d.bnk";
inline constexpr int32_t kDefaultSetting = 80;

// Sound on or off (the sound object word).
void set_sound_object(GuestVa object);
// Bank `bank`'s entry: its loaded bank object (0: not loaded) and its name address.
void set_bank(uint32_t bank, GuestVa object, GuestVa name = 0);
GuestVa bank_loaded(uint32_t bank);
// Sound id `id` names sound `number` of bank `bank`.
void set_sound_id(uint32_t id, int16_t bank, int16_t number);
// The group table at `table` (its address stored in the pointer word) with the entry of group
// `group` (the entry in front of the table for -1).
void set_group(GuestVa table, int32_t group, int16_t bank, int16_t first, int16_t last);
// The fixture's bank object of bank b.
inline GuestVa bank_object(uint32_t b) { return kBankObjects + kBankObjectBytes * b; }

// A CueList to write: its cue ids (and a count word that differs from their number, when set),
// its category and, when `ring` is set, a history ring of that many words holding `history` (the
// rest -1) with the write index. A list without ids still holds one readable entry, of id 0.
struct CueListSpec {
    std::vector<int32_t> ids{};
    std::optional<int16_t> count{};
    int16_t category = 0;
    unsigned ring = 0;
    std::vector<int32_t> history{};
    int16_t write_index = 0;
};
// Writes the list at `at`, its entries and ring right behind it; the bytes used.
uint32_t write_cue_list(GuestVa at, const CueListSpec& spec);
std::vector<int32_t> cue_history(GuestVa list);
int16_t cue_write_index(GuestVa list);

// One cue request slot.
struct CueSlot {
    int32_t mark = 0, state = 0;
    GuestVa instance = 0;
    int32_t cue = 0, category = 0;
    float delay = 0.0f;
    int32_t priority = 0, sound_word = 0, tag = -1, word36 = 0;
    float level = 0.0f;
};
GuestVa cue_slot_address(unsigned k);
void write_cue_slot(unsigned k, const CueSlot& slot);
CueSlot read_cue_slot(unsigned k);

// The team cue record of team cue index t, and one of its words.
inline GuestVa team_cue_record(uint32_t t) { return kTeamCueTable + kTeamCueBytes * t; }
void set_team_cue_word(uint32_t t, uint32_t offset, uint32_t value);

inline GuestVa player_record(uint32_t i) { return kPlayerRecords + kPlayerBytes * i; }

// The cue queue and the cue histories.
// Slots compared field by field (floats by value) and printed in failure messages.
bool operator==(const CueSlot& a, const CueSlot& b);
std::ostream& operator<<(std::ostream& out, const CueSlot& s);
// RecentSoundHistory: the last three cue ids of the pick that avoids them and the i16 index of
// the word written next (title image, not cleared at set-up).
inline constexpr GuestVa kRecentSounds = 0x252440, kRecentWriteIndex = 0x339C9C;
void set_recent_sounds(const std::array<int32_t, 3>& words, int16_t write_index);
std::array<int32_t, 3> recent_sounds();
int16_t recent_write_index();

// The audio-cue state, the ball zone, the per-frame match audio and the crowd.
// The words of the audio-cue state these tests read and write.
inline constexpr GuestVa kCueCountdowns = 0x3B42F8, kCueElapsedTimes = 0x3B4294, kCueFlagsWord = 0x3B4250;
inline GuestVa countdown_at(unsigned k) { return kCueCountdowns + 4 * k; }
inline GuestVa elapsed_at(unsigned k) { return kCueElapsedTimes + 4 * k; }
inline constexpr GuestVa kZoneWord = 0x3B4260, kZoneXWord = 0x3B4264, kZoneZWord = 0x3B4268, kZoneOwnerWord = 0x3B4358;
inline constexpr GuestVa kPrevSampleWords = 0x3B4244, kOlderSampleWords = 0x3B4344;
inline constexpr GuestVa kHeldRoarWord = 0x3B436C, kAmbienceWord = 0x3B4378;
inline constexpr GuestVa kCrowdTargetWord = 0x3B3FA8, kCrowdLevelWord = 0x3B42DC, kCrowdPacingWord = 0x3B4288;
inline constexpr GuestVa kLeadingSetWord = 0x3B42C4, kTrailingSideWord = 0x3B42F4, kRunClassWord = 0x3B42C8;
inline constexpr GuestVa kMenuSoundLevelWord = 0x2B9FF8, kMenuSoundSetting = 0x389AF4;
// The match cue driver and the goal cues: the second sound setting (the roars'), the cue phase,
// the highest event code, the goal margin, the goals since level, the side of the previous goal,
// the crowd set of the side not ahead, the held summary and closing crowds, the goal sound's
// cycle, the last ball action, the driver's jump table and the ambience factor.
inline constexpr GuestVa kRoarSetting = 0x389AEC, kCuePhaseWord = 0x3B42F0, kHighestEventWord = 0x3B42C0,
                         kGoalMarginWord = 0x3B4258, kGoalsSinceLevelWord = 0x3B425C, kPrevGoalSideWord = 0x3B4334,
                         kTrailingSetWord = 0x3B42BC, kHeldSummaryWord = 0x3B4370, kHeldClosingWord = 0x3B4374,
                         kGoalSoundCycleWord = 0x3B438C, kLastBallActionWord = 0x3B4290, kDriverTable = 0x1394C1,
                         kAmbienceFactorAt = 0x2320D0;
inline constexpr int32_t kRoarSettingValue = 60;
// The driver's thirteen body labels, in address order.
inline constexpr GuestVa kDriverBodies[13] = {0x1389C6, 0x138E7F, 0x139096, 0x13914A, 0x1391AF, 0x1391C1, 0x139201,
                                              0x139224, 0x139259, 0x139283, 0x13929E, 0x1392B4, 0x1392CF};
// The driver's table with body k at code codes[k].
void write_driver_table(const std::array<uint32_t, 13>& codes);

// The title constants these routines read, as fixture values: the zone limits of a pitch whose
// goals lie at x = +-1800, the crowd's and the reactions' constants. Every value differs from
// the other roles of its address (the zero, 0x2311D8, and the level cap, 0x2311C8, are the
// level rule's floor and top above, and the frame step is kFrameStep).
struct TitleConstant {
    GuestVa at;
    float value;
};
inline constexpr TitleConstant kCueConstants[] = {
    // The zone limits.
    {0x23F020, 1260.0f}, {0x23F018, -1260.0f},  // box lines
    {0x23F01C, -650.0f}, {0x23250C, 650.0f},    // box band
    {0x232264, 600.0f}, {0x23F014, -600.0f},    // third lines, central channel, the owner's lane half-width
    {0x23EFD8, -900.0f}, {0x23EFDC, 900.0f},    // third band, the owner's box across the pitch
    {0x23F010, 1500.0f}, {0x23F004, -1500.0f},  // end lines
    {0x23F00C, -300.0f}, {0x23F008, 300.0f},    // central band
    {0x23F000, 1650.0f}, {0x23EFF8, -1650.0f},  // near lines
    {0x23EFFC, -200.0f}, {0x232134, 200.0f},    // narrow band
    {0x23EFF4, 1000.0f}, {0x23EFF0, -1000.0f},  // touchline strips
    {0x232044, 1700.0f}, {0x23EFEC, -1700.0f},  // far lines
    {0x231248, 1550.0f}, {0x23257C, -1550.0f},  // inner edges of the far-line strips
    // The clocks' start, the kind 3 level divisor.
    {0x231288, 10.0f}, {0x2311DC, 2.0f},
    // The crowd: pacing period, crowd-set re-arm base, pan divisor, crowd-set level factor, the
    // lively zone, the target's base, divisor and high bound, the level step.
    {0x231354, 0.5f}, {0x2313EC, 4.0f}, {0x2313B4, 100.0f}, {0x23ED08, 0.6f}, {0x231FFC, 1400.0f},
    {0x2320BC, -1400.0f}, {0x2320D0, 0.9f}, {0x23F028, 20000.0f}, {0x23EDC8, 0.95f}, {0x23EC8C, 0.01f},
    // The reactions: the owner-change window (also the side crowds' re-arm base), the advance,
    // the reaction's re-arm base, the sustained-play time.
    {0x23226C, 3.0f}, {0x231FBC, 100.0f}, {0x231F74, 8.0f}, {0x232144, 20.0f},
    // The free run: the owner's box along the pitch, the class 2 bounds.
    {0x23F038, -1750.0f}, {0x23F03C, 1750.0f}, {0x2320EC, 400.0f}, {0x23F034, -400.0f}, {0x23F030, 1200.0f},
    {0x23F02C, -1200.0f}};
// The double that decides which way is ahead of a run.
inline constexpr GuestVa kAheadSplitAt = 0x231278;
inline constexpr double kAheadSplit = 0.0;
// The fixture value of a constant of the table.
float cue_constant(GuestVa at);
void write_cue_constants();
// The level of the default sound setting (eight steps) as the x87 leaves it in double precision,
// before a store rounds it.
double default_setting_level();

// The restart, situation and resumption cues.
// The situation cues' table over the kinds 0..4 and the resumption cues' table over the phase
// word + 1 (0..7), with their body labels in address order.
inline constexpr GuestVa kSituationTable = 0x13A131, kResumeTable = 0x13A452;
inline constexpr GuestVa kSituationBodies[5] = {0x139D1C, 0x139FC1, 0x13A0BA, 0x13A0EB, 0x13A0F9};
inline constexpr GuestVa kResumeBodies[6] = {0x13A2E7, 0x13A33B, 0x13A3AC, 0x13A401, 0x13A414, 0x13A449};
// The situation table with body k at kind kinds[k]; the resumption table whose entry i names
// body bodies[i].
void write_situation_table(const std::array<uint32_t, 5>& kinds);
void write_resume_table(const std::array<unsigned, 8>& bodies);
// The cue state's copies of the flow counters 6 and 7 of both sides, the team of the set
// piece's last position line, and the timer of timed text slot 11.
inline constexpr GuestVa kSide0Count6Word = 0x3B428C, kSide1Count6Word = 0x3B4354, kSide0Count7Word = 0x3B4254,
                         kSide1Count7Word = 0x3B4280, kLastPositionTeamWord = 0x3B426C, kTimedSlot11TimerWord = 0x367584;
// Their title constants beside the table above, as fixture values: the set piece's band of a
// high ball across the pitch, its middle band and its wide lines.
inline constexpr TitleConstant kSituationConstants[] = {{0x232040, -500.0f}, {0x232038, 500.0f}, {0x23EFE0, -250.0f},
                                                        {0x23EFE4, 250.0f},  {0x231FD4, -700.0f}, {0x231FD8, 700.0f}};

// The cues of open play: the ball test, the ball changing hands.
// Their title constants beside the tables above, as fixture values: the ball test's level factor,
// the two angle ranges of the ball's direction.
inline constexpr TitleConstant kOpenPlayConstants[] = {
    {0x23EFE8, 0.75f}, {0x23205C, 0.5f}, {0x232068, 1.5f}, {0x23F024, -1.5f}, {0x2325CC, -0.5f}};
// The words of open play: the last player event's kind and the kind its tail stored, the run of
// one side's events and that side, the last action class and the zone word the action found.
inline constexpr GuestVa kLastEventKindWord = 0x3B4284, kLastEventTailWord = 0x3B42D0, kSideRunWord = 0x3B42CC,
                         kSideRunSideWord = 0x3B4350, kLastActionClassWord = 0x3B42D8, kActionZoneWord = 0x3B4338;

// The cue ring and the sounds of animation events, of the flow and of the screens.
// The ring's head and tail words, and the table the ring's search goes through by a record's
// state with its two labels: the search ended, the record taken like a free one.
inline constexpr GuestVa kRingHeadWord = 0x3B4364, kRingTailWord = 0x3B4368;
inline constexpr GuestVa kRingSearchTable = 0x138283, kRingEndSearch = 0x1381A1, kRingTakeAsFree = 0x1381AA;
// The table's entries for the states 0..3.
void write_ring_search_table(const std::array<GuestVa, 4>& labels);
// The gate of the event cue's lines, the held menu sounds, the screens' own held sound, the time
// of the last throttled start, and the shoot-out's two tallies.
inline constexpr GuestVa kEventCueGateWord = 0x3B4314, kHeldSoundAWord = 0x3B437C, kHeldSoundBWord = 0x3B4388,
                         kHeldSoundCWord = 0x3B4384, kScreenHeldSoundWord = 0x34384C, kThrottleStampWord = 0x3B4360,
                         kTally0Word = 0x34B504, kTally1Word = 0x34E108;
}  // namespace cuefix

class SoundCuesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A faked call: the routine, its first eight argument words, and what the fake answered.
    struct Call {
        GuestVa va;
        std::array<uint32_t, 8> arg;
        uint32_t answer = 0;
        std::string text;  // SndSetLoad: the path it was given
        float argf(unsigned n) const;
    };
    std::vector<Call> calls;
    std::vector<Call> calls_of(GuestVa va) const;
    unsigned count(GuestVa va) const { return static_cast<unsigned>(calls_of(va).size()); }
    std::vector<GuestVa> order() const;

    // A fake at va that logs each call and answers eax (popping `pops` argument bytes); the float
    // form leaves its value on the x87 stack.
    void answer(GuestVa va, uint32_t eax, uint32_t pops = 0);
    void answer(GuestVa va, std::function<uint32_t(const Call&)> eax, uint32_t pops = 0);
    void answer_float(GuestVa va, float value);

    // Sound on with the fixture's sound object, every bank loaded with its bank object, and every
    // sound id naming its own number in bank id % 312: every id plays.
    void sound_ready();
    void sound_on();
    void sound_off();

    // The faked engine's instances.
    struct Instance {
        bool active = true, listed = true, paused = false;
        unsigned releases = 0;
    };
    std::map<GuestVa, Instance> instances;
    // An instance record as a play would make it (for instances a test puts in place itself).
    GuestVa make_instance(uint32_t number, uint32_t flags = 0, bool started = true);
    bool active(GuestVa inst) const;
    // Plays, creations and play-with-parameters answer 0 while this is set.
    bool refuse_plays = false;

    // The faked engine's loads: when the completion runs, and whether a bank is built.
    enum class LoadCompletion { kInside, kAtWait, kNever };
    LoadCompletion load_completion = LoadCompletion::kInside;
    unsigned complete_at_wait = 1;  // the TaskWait after the load that completes it (kAtWait)
    bool load_builds_bank = true;   // false: the completion is handed 0
    std::vector<uint32_t> completion_answers;
    GuestVa last_loaded_object = 0;
    // What the faked SndSetDestroy and SndBankShutdown answer.
    uint32_t release_answer = 0, shutdown_answer = 0;

    // CrtRand answers the queued values in order; an unscripted draw fails the test.
    void queue_rand(std::initializer_list<uint32_t> values);
    std::deque<uint32_t> rand_answers;

    // Fakes that follow the contracts of the history routines of the cue lists
    // (IsCueInHistory, NextFreshCue, RecordCueInHistory) and of the player table (GetPlayer for
    // 0..21, IsPlayer for the 22 records), logging like the others.
    void model_cue_history();
    void model_players();

    // A CueList placed in the scratch area.
    GuestVa cue_list(const cuefix::CueListSpec& spec);
    // A zero-terminated text placed in the scratch area.
    GuestVa text(const std::string& s);

    // The cue queue and the cue histories.
    // A fake at va that logs each call like the others and passes it on to the routine that was
    // there (the real one), logging its eax as the answer: the calls of real routines seen in
    // order.
    void watch(GuestVa va);
    // A run of CueList addresses ended by a 0 word, placed in the scratch area.
    GuestVa cue_list_run(const std::vector<GuestVa>& lists);

    // The audio-cue state, the ball zone, the per-frame match audio and the crowd.
    // The match around the cue routines, which the match model's fakes answer from: the game
    // state, situation, period and phase, the ball's owners and position, whether the period has
    // the sides change ends, the flow clock's minutes.
    struct MatchScene {
        uint32_t game_state = 7, situation = 3, period = 0, phase = 4;
        int32_t owner = -1, last_owner = -1;
        uint32_t swaps = 0;
        float ball_x = 0.0f, ball_z = 0.0f;
        uint32_t minutes = 0;
    };
    MatchScene scene;
    // Fakes of GetGameState, GetMatchSituation, GetMatchPeriod, GetMatchPhase, GetBallOwner,
    // GetLastBallOwner, PeriodSwapsEnds, GetBallX, GetBallZ and UnpackFlowStamp over the scene,
    // and of RandomChance256 answering the queued chances in order (an unscripted one fails the
    // test); with model_players for the records.
    void model_match();
    void queue_chances(std::initializer_list<uint32_t> values);
    std::deque<uint32_t> chance_answers;
    // A fake at va that logs each call and leaves the value it is given on the x87 stack.
    void answer_float(GuestVa va, std::function<float(const Call&)> value);
    // The cue constants written, the match model's fakes, and the 22 players active on their
    // sides (0-10 side 0) at the centre spot.
    void match_ready();
    // A player record of the side, active or not, at (x, z).
    void place_player(uint32_t i, uint32_t side, float x, float z, bool active = true);
    // SndPlayWithParams refusing a play without a bank object, as the engine does (the crowd
    // routines start sounds on the engine without PlayCue's test of the bank).
    void plays_need_bank();

    // The match cue driver, the goal cues and the clock cues.
    // The flow around them, which cue_driver_ready's fakes answer from: both scores, both
    // sides' team cue indexes, flow words M and H, the match clock and the added-time clock
    // (minutes, seconds), whether the setup's effect set is listed, each team's five strength
    // values, slot 7's player, and the first answers of ChooseBetweenCueLists (then 0).
    struct CueFlow {
        std::array<int32_t, 2> score{0, 0};
        std::array<uint32_t, 2> team{1, 2};
        uint32_t word_m = 0, word_h = 0;
        std::array<uint32_t, 2> clock{0, 0}, added{0, 0};
        uint32_t setup_listed = 0;
        std::map<uint32_t, std::array<int32_t, 5>> strength{};
        int32_t slot7 = -1;
        std::deque<uint32_t> between{};
    };
    CueFlow flow;
    // match_ready, then fakes of GetSideScore, CrowdSetOfSide, GetFlowWordM, UnpackFlowStamp,
    // IsSetupEffectSetListed, TeamGetStat0..4 and ChooseBetweenCueLists over the flow; PlaySfx
    // and PlayCue handing out instances (0 while plays are refused); the cue picks and requests
    // answering 0 (PickCueAvoidRecent the list's address + 1, so that a drawn id names its
    // list); ResetAudioCueState clearing the held sounds; ResetTimedSlots logged.
    void cue_driver_ready();
    // What the goal and clock cues call besides: GetFlowWordH, UnpackAddedTime and GetMatchSlot7
    // over the flow, ShowTimedSlot logged, BallVec6ZOutsideBand and Slot7PlayerOnOtherSide
    // answering `ball_outside` and `own_goal`. (Apart, so that the driver's tests have room for
    // fakes of their own.)
    void goal_and_clock_fakes();
    uint32_t ball_outside = 0, own_goal = 0;
    // An UnpackFlowStamp-shaped fake's stores of (minutes, seconds).
    static uint32_t unpack_clock(const Call& c, const std::array<uint32_t, 2>& clock);
    // One cue request of the picks and the queue, in the order made: the routine, the list (or
    // cue id), the delay, the priority, and for QueueCueRequest the tag, word36 and category
    // (else -1, 0, 0).
    struct CueRequest {
        GuestVa routine;
        uint32_t what;
        float delay;
        uint32_t priority;
        uint32_t tag = 0xFFFFFFFFu;
        float word36 = 0.0f;
        uint32_t category = 0;
        bool operator==(const CueRequest&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const CueRequest& r) {
            return out << std::hex << "{0x" << r.routine << " 0x" << r.what << std::dec << " delay " << r.delay << " prio "
                       << r.priority << " tag " << static_cast<int32_t>(r.tag) << " w36 " << r.word36 << " cat "
                       << r.category << "}";
        }
    };
    std::vector<CueRequest> requests() const;
    // The lists of the picks alone (PickRandomCue's and PickRandomCueWithLevel's), in order.
    std::vector<GuestVa> picked() const;
    // The competition stage the mode word and the match number give (mode 1; stage 0 mode 0).
    static void set_stage(uint32_t stage);

    // The restart, situation and resumption cues.
    // The flow around them: the restart flag (IsRestartPenalty's answer), the flow counters 6
    // and 7 of both sides, the ball's y, the player indexes IsValidPlayerIndex accepts (those
    // below the bound), whether category 3 is idle, and whether the timer reset passes its calls
    // on to the real routine (else it is only logged).
    struct RestartFlow {
        uint32_t restart_flag = 0;
        std::array<uint32_t, 2> count6{0, 0}, count7{0, 0};
        float ball_y = 0.0f;
        uint32_t valid_below = 22;
        uint32_t category3_idle = 1;
        bool real_timer_reset = false;
    };
    RestartFlow restart;
    // cue_driver_ready and the constants, then fakes of IsRestartPenalty, GetFlowSideCount6 and
    // 7, GetBallY and IsValidPlayerIndex over the flow above; CrowdSetOfPlayer (the player's
    // side's team of flow.team when own is non-zero, the other side's when 0, 0 for no player);
    // IsCueCategoryIdle, CancelLowerCueRequests, CancelQueuedCueOfList and ResetCueTimers logged.
    void restart_cues_ready();

    // The cues of open play.
    // The match around them: the previous ball owner (GetPrevBallOwner's answer), the list
    // whose cue plays (CueListIsPlaying answers 1 for it alone), the ball mode, the length
    // Vec3Length and the angle Vec3AngleXZ answer (with the vector the last of them was handed),
    // match slot 6's player and the ball's vector 9 (x, z).
    struct OpenPlay {
        int32_t prev_owner = -1;
        GuestVa playing_list = 0xFFFFFFFFu;
        uint32_t ball_mode = 0;
        float flight_length = 0.0f, angle = 0.0f;
        std::array<float, 3> flight{};
        int32_t slot6 = -1;
        float vec9_x = 0.0f, vec9_z = 0.0f;
    };
    OpenPlay open_play;
    // match_ready, the plays and requests of cue_driver_ready (cue_request_fakes), the crowd
    // sets' model and the constants, then fakes of GetPrevBallOwner, CueListIsPlaying,
    // GetBallMode, Vec3Length, Vec3AngleXZ, GetMatchSlot6, GetBallVec9X and GetBallVec9Z over
    // the scene above; UpdateBallZoneFlags, ResetBallZoneState,
    // CancelCueRequestsOfPriority and CancelQueuedCueOfList logged.
    void open_play_ready();
    // CrowdSetOfPlayer: the player's side's team of flow.team when own is non-zero, the other
    // side's when 0, 0 for no player.
    void model_crowd_sets();
    // PlaySfx and PlayCue handing out instances (0 while plays are refused); the cue picks and
    // requests answering 0.
    void cue_request_fakes();

    // The cue ring and the sounds of animation events, of the flow and of the screens.
    // The tick count TitleGetTickCount answers (logged like the other fakes).
    uint32_t tick_count = 0;
    // cue_request_fakes, TitleGetTickCount over tick_count, and GetFlowWordH and RandomChance256
    // of the match model (flow.word_h, the queued chances).
    void screen_sounds_ready();

private:
    void record(GuestVa va, uint32_t eax, std::string text = {});
    void fake(GuestVa va, std::function<void()> body);
    void engine_fakes();
    GuestVa next_instance_ = cuefix::kInstances;
    GuestVa next_scratch_ = cuefix::kScratch;
    GuestVa next_loaded_ = cuefix::kLoadedBanks;
    GuestVa pending_done_ = 0;  // a load's completion routine still to run
    unsigned waits_since_load_ = 0;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};
