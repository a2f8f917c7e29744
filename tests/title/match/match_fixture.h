#pragma once
// Fixture of the match tests: a plain guest window with a guest stack, the math family's title
// constants and square-root seed table (tests/title/math/math_fixture.h) and the match code's
// title constants with test values; the 22 player records and the extra record as after their
// reset; the match block (ball record, match phase, the eight player slots, all empty) and the
// game flow's match situation; the distance table and the lowest 64 KB cleared. Beside it: recording fakes that log
// every call with its stack words and answer in eax or with one x87 value, a scripted RandomBelow,
// and a writer of the title's jump tables. Calls are made with tests/support/guest_calls.h. The
// task decisions' tests (DecisionTest) add the candidate table, the two sides with their entries,
// the decision code's title constants and fakes of the match routines they call.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/match/pass_reference.h"
#include "tests/title/match/run_reference.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/text/player_model_rig.h"
#include "title/effects/effects_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/presentation_names.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/head_look/head_look_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_control/player_control_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/soundcues/soundcues_names.h"

namespace match_test {
// The guest stack, and a free area of 64 KB for the records a test builds (models, tables).
inline constexpr GuestVa kStackTop = 0x00300000, kScratch = 0x00400000;
inline constexpr uint32_t kScratchBytes = 0x10000;

// The match block: the match phase words, the ball record and the player slots within it.
inline constexpr GuestVa kMatchBlock = 0x33EDE0, kMatchBlockEnd = 0x33F050;
inline constexpr GuestVa kMatchPhase = 0x33EE38, kPrevMatchPhase = 0x33EE3C;
inline constexpr GuestVa kBallState = 0x33EF10, kBallMode = 0x33EFFC;
inline constexpr uint32_t kBallVectors = 12;
inline constexpr GuestVa kSlots = 0x33F010;  // MatchPlayerSlots: eight indexes, -1 none
inline constexpr uint32_t kSlotCount = 8, kTickSlot = 5;  // slot 5 counts, 0 when empty
// The game flow's match situation word.
inline constexpr GuestVa kMatchSituation = 0x294270;

// Title constants of the match code and the test values the fixture gives them.
struct TitleConstant {
    GuestVa va;
    float value;
};
inline constexpr TitleConstant kMatchConstants[] = {
    {0x231F58, -999.0f},  // the no-heading, no-mark value
    {0x2323A4, 270.0f},   // the run rate factor (times the frame step)
    {0x231210, 0.75f},    // what the lowered ball position takes off the ball's height
};
// The speed and rate A of a reset record (the frame step times the rate factor), a test value.
inline constexpr float kResetSpeed = 4.5f;

inline constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
// A row of an accessor table: a routine and the field (or word) it reaches.
struct FieldRoutine {
    GuestVa routine;
    uint32_t field;
};
inline uint32_t fw(float v) { return f32_bits(v); }


// Recording fakes. A call that reaches a faked address is logged with its return address and the
// given number of stack words above it (its arguments, first to last); the fake may change guest
// memory, then answers in eax or pushes one value on the x87 stack, and returns removing `pops`
// argument bytes (0: the title's cdecl, the caller removes them). A fake given no answer answers
// nothing: eax, ecx and edx come back loud (tests/support/scoped_fake.h). The fakes are removed,
// last first, when the recorder leaves scope.
struct GuestCall {
    GuestVa va;
    GuestVa return_va;
    std::vector<uint32_t> words;
    uint32_t word(unsigned n) const { return n < words.size() ? words[n] : 0xBAADF00D; }
};

class CallRecorder {
public:
    using Answer = std::function<uint32_t(const GuestCall&)>;
    using FloatAnswer = std::function<double(const GuestCall&)>;

    CallRecorder() = default;
    ~CallRecorder();
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    void fake(GuestVa va, unsigned words);
    void fake(GuestVa va, unsigned words, uint32_t eax, uint32_t pops = 0);
    void fake(GuestVa va, unsigned words, Answer answer, uint32_t pops = 0);
    void fake_f(GuestVa va, unsigned words, double st0, uint32_t pops = 0);
    void fake_f(GuestVa va, unsigned words, FloatAnswer answer, uint32_t pops = 0);
    // A routine the code under test must not reach: a call fails the test (and answers 0).
    void forbid(GuestVa va, std::string name);

    const std::vector<GuestCall>& calls() const { return calls_; }
    std::vector<GuestCall> of(GuestVa va) const;
    unsigned count(GuestVa va) const { return static_cast<unsigned>(of(va).size()); }
    // The addresses called, in order.
    std::vector<GuestVa> order() const;
    void clear() { calls_.clear(); }

private:
    const GuestCall& log_(GuestVa va, unsigned words);
    std::vector<GuestCall> calls_;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

// RandomBelow (0x0710C0) answered from a script: the bound n of every draw is kept in order and
// the answers are taken from the script's front; a draw past the script fails the test, unless a
// fallback answers from n.
struct ScriptedRandom {
    std::deque<uint32_t> script;
    std::vector<uint32_t> bounds;
    std::function<uint32_t(uint32_t)> fallback;

    void install(CallRecorder& recorder);
    void queue(std::initializer_list<uint32_t> answers) { script.insert(script.end(), answers); }
};

// A jump table of the title's code as a routine's jump_table_entry reads it: the case labels (the
// guest addresses of the case blocks) as words from `labels`, and for a switch through a byte
// table the label index of each selector value as bytes from `bytes`.
void write_jump_labels(GuestVa labels, const std::vector<GuestVa>& cases);
void write_jump_bytes(GuestVa bytes, const std::vector<uint8_t>& index);
}  // namespace match_test


class MatchTest : public ::testing::Test {
protected:
    void SetUp() override;

    match_test::CallRecorder calls;

    static GuestVa player(uint32_t i) { return player_record::player_at(i); }
    static constexpr GuestVa kExtra = player_record::kExtraPlayer;

    // A record as its reset leaves it: its index, side (-1 for the extra record), no pad, no
    // state, the marks at -999.0, the vector slots (0, 0, 0, 1) and (1, 0, 0, 1), the start
    // values of the scalars.
    static void reset_player(GuestVa record, uint32_t index, int32_t side);

    // Four floats from va (a vector slot: the fourth 1.0 unless given).
    static void put_vec(GuestVa va, float x, float y, float z, float w = 1.0f);
    static void set_position(GuestVa record, float x, float y, float z) {
        put_vec(record + player_record::kPosition, x, y, z);
    }
    static void set_slot(uint32_t slot, uint32_t index) { store32(match_test::kSlots + 4 * slot, index); }
    static uint32_t slot(uint32_t slot) { return load32(match_test::kSlots + 4 * slot); }

    static float f(GuestVa va) { return guest_load<float>(va); }
    static std::vector<uint32_t> words(GuestVa va, uint32_t count) {
        std::vector<uint32_t> w(count);
        for (uint32_t i = 0; i < count; ++i) w[i] = load32(va + 4 * i);
        return w;
    }
    // Every word of [va, va + bytes) a different pattern, so a store to the wrong word shows.
    static void fill_pattern(GuestVa va, uint32_t bytes, uint32_t seed = 0x5EED0000) {
        for (uint32_t i = 0; i < bytes; i += 4) store32(va + i, seed + i);
    }
};


// ---------------------------------------------------------------------------------------------
// The task decisions: the candidate table, the two sides and their entries, the title constants
// of the decision code with test values, and fakes of the match core's routines they call, so
// that each decision is tested on its own.
namespace match_test {
// 64 slots of 48 bytes numbered 1..64 (+0), their address in the word at 0x33E37C.
inline constexpr GuestVa kCandidateTable = 0x00410000;
// The two MatchSide records (their addresses in the words at 0x33E380 and 0x33EB60) and the 22
// SideEntry records, side 0's eleven then side 1's, entry i of side s for player 11 s + i.
inline constexpr GuestVa kSideRecords = 0x00420000, kSideEntries = 0x00420100;
inline constexpr GuestVa kSidePointers[2] = {0x33E380, 0x33EB60};
inline constexpr uint32_t kSideRecordBytes = 56, kSideEntryBytes = 1208;
// The default task flag words (row 0 of the button-configuration table), five test patterns.
inline constexpr GuestVa kTaskFlagWordsVa = 0x389B14;
inline constexpr uint32_t kTaskFlagWordValues[5] = {0x00010001, 0x00020040, 0x00040004, 0x00080008, 0x00100010};

// Title constants of the decision code with the fixture's values. The math fixture's values stand
// where the decision code reads a constant of the math core too: 0x2311D8 0.0, 0x2311C8 1.0,
// 0x2311DC 2.0, 0x23120C 0.5, 0x231228 -1.0, 0x231288 3.0, 0x231354 0.2 and 0x23135C -0.5.
// The lane grade's own constants are the reference's (tests/title/match/lane_safety_reference.h).
inline constexpr TitleConstant kDecisionConstants[] = {
    {0x231FFC, 1800.0f}, {0x23212C, 400.0f}, {0x232038, 30.0f},  {0x231F74, 5.0f},   {0x231FF4, 1200.0f},
    {0x232588, 0.3f},    {0x231AD4, 20.0f},  {0x232584, 0.5f},   {0x231F64, 100.0f}, {0x232080, 600.0f},
    {0x232580, 200.0f},  {0x23206C, 12.0f},  {0x23257C, 10.0f},  {0x232578, 35.0f},  {0x23122C, 50.0f},
    {0x231F8C, 0.8f},    {0x232554, 0.6f},   {0x23226C, 0.8f},   {0x2313EC, 1.1f},
};
// The one double: the score offset of the step maker's slot 1.
inline constexpr GuestVa kStepSlot1Offset = 0x232570;
inline constexpr double kStepSlot1OffsetValue = 0.5;
// The game flow's words the decisions read, and their test values: 60 Hz, a frame step of 1/60,
// a rate scale of 1.0, both side meters 0.
inline constexpr float kTestFrameStep = 1.0f / 60.0f;

// RandomTreePick (0x088B18) answered from a script of slot indexes 0..63 of the candidate table:
// the n of every pick is kept in order, with the score words of the n slots it draws among; a pick
// past the script fails the test and answers slot 0.
struct ScriptedPick {
    std::deque<uint32_t> slots;
    std::vector<uint32_t> counts;
    std::vector<std::vector<uint32_t>> scores;

    void install(CallRecorder& recorder);
    void queue(std::initializer_list<uint32_t> s) { slots.insert(slots.end(), s); }
};

// The match core's side-relative tests and sign as its routines answer them: ScaledSignOfZOffset
// (v, s) -> st(0) +K when s (0 - v.z) is above the zero constant, else -K (K the constant at
// 0x231228); IsZScaledAbove(v, limit, a, b) -> v.z sign > limit, sign -1 when a b is below zero;
// IsXScaledBelow(v, limit, dir) -> v.x dir < limit. And the match state's ball floats
// GetBallFC4 and GetBallFC8 (BallState +0xC4, +0xC8).
void fake_side_tests(CallRecorder& recorder);
void fake_ball_timing(CallRecorder& recorder);
}  // namespace match_test

class DecisionTest : public MatchTest {
protected:
    void SetUp() override;

    static GuestVa side_record(uint32_t s) { return match_test::kSideRecords + 64 * s; }
    static GuestVa side_entry(uint32_t s, uint32_t i) {
        return match_test::kSideEntries + match_test::kSideEntryBytes * (11 * s + i);
    }
    static GuestVa candidate(uint32_t i) { return match_test::kCandidateTable + 48 * i; }
    // Side s's list made of its first `count` entries in order (0: an empty list).
    static void set_side_list(uint32_t s, uint32_t count);
    static void set_side_level(uint32_t s, int32_t level) { store32(side_record(s) + 32, static_cast<uint32_t>(level)); }
    static void set_refresh_rate(uint32_t hz);
    static float k(GuestVa va) { return guest_load<float>(va); }
};


// ---------------------------------------------------------------------------------------------
// The match sides: the two sides and their entries as the match core builds them, through a title
// heap of the tests' own, with the side code's title constants at test values.
namespace match_test {
// The blocks TitleAlloc hands out (one after another, 16-byte aligned) lie in this arena.
inline constexpr GuestVa kSideArena = 0x00480000;
inline constexpr uint32_t kSideArenaBytes = 0x10000;

// Title constants of the side code and the test values the section gives them. 0x231210 divides
// both the pick's draw and the sums over the ten outfield players (here 10.0, in place of the
// 0.75 of the lowered ball position); 0x231228 is the factor of two of the side signs.
inline constexpr TitleConstant kSideConstants[] = {
    {0x231210, 10.0f},   {0x231280, 4.0f},   {0x231F4C, 50.0f},  // the duel: q = r / 10 against 4 d + 50
    {0x231F48, 0.5f},    {0x231F44, 250.0f}, {0x231F40, -250.0f},  // the lateral shift's factor and limits
    {0x231F5C, 16.0f},                                              // the travel time's slack distance
    {0x231F64, 100.0f},  {0x231F68, 0.5f},                          // the margin's two factors
    {0x2313D8, 0.75f},   {0x23135C, 0.625f}, {0x23120C, 0.5f},      // the speed fractions
    {0x231228, 2.5f},    {0x231F60, 3.0f},                          // the sign factor, IsZNear's factor
};

// TitleAlloc (0x073D96) served from the arena and TitleFree (0x073E11) recorded. Each allocation
// keeps its six stack words and what the match core's list held when it was asked for.
struct HeapRequest {
    std::vector<uint32_t> words;  // 0, bytes, alignment, two tag words, line
    GuestVa block;
    uint32_t count_before;                 // the list's count at the request
    std::vector<GuestVa> list_before;      // its first count_before words
    uint32_t pool_free_before;             // the node pool's free count at the request
    GuestVa pool_cursor_before;            // and its cursor
};
struct SideHeap {
    GuestVa next = kSideArena;
    size_t refuse = SIZE_MAX;  // the request (counting from 0) answered with 0
    std::vector<HeapRequest> requests;
    std::vector<GuestVa> freed;

    void install(CallRecorder& recorder);
};

// CountControlledSidePlayers as the players' routine answers it: the records of side s (0 or 1)
// whose pad word is not -1, 0 for a negative side.
void fake_count_controlled_side_players(CallRecorder& recorder);
// Calls a routine with an eax result as call_guest does and fails the test unless it leaves the
// x87 stack as it found it.
uint32_t call_balanced(GuestVa va, std::initializer_list<uint32_t> args);
}  // namespace match_test

class SideTest : public MatchTest {
protected:
    // The constants, the heap and a CountControlledSidePlayers that counts the side's records
    // with a pad as the title does; then CreateMatchSides, every player on its own spot.
    void SetUp() override;

    match_test::SideHeap heap;

    static GuestVa side(uint32_t s) { return load32(match_test::kSidePointers[s]); }
    // The k-th entry of side s's list (0 the first), and the entry of a player.
    static GuestVa entry(uint32_t s, uint32_t k);
    static GuestVa entry_of(uint32_t index) { return entry(index < 11 ? 0 : 1, index == 10 || index == 21 ? 0 : index % 11 + 1); }
    // The players of side s's list in list order.
    static std::vector<uint32_t> list_players(uint32_t s);
    static void set_direction(uint32_t s, float dir) { guest_store<float>(side(s) + 8, dir); }
    // A routine with an eax result, called as call_guest does, that must leave the x87 stack as
    // it found it.
    static uint32_t ask(GuestVa va, std::initializer_list<uint32_t> args);
};


// ---------------------------------------------------------------------------------------------
// The player motion code, on the decisions' two sides and their entries: the title constants of
// the motion code with test values, the game flow's words it reads, and models of the match
// core's routines it calls.
namespace match_test {
// The motion code's title constants and their test values, written over the decisions' where
// both read one. The math fixture's values stand where the motion code reads a constant of the
// math core: 0x2311D8 0.0, 0x2311C8 1.0, 0x2311DC 2.0, 0x231228 -1.0, 0x231280 4.0, 0x23128C 12.0.
inline constexpr TitleConstant kMotionConstants[] = {
    // The goal point (3600 / 2 = 1800 from the centre), its keep-out radius, the step inside it
    // (also the near cover's reach), the turning angle's factor.
    {0x231F64, 3600.0f}, {0x2320D4, 180.0f}, {0x2322B0, 30.0f}, {0x232054, 0.6f},
    // The marking option's keep distance and the arrival distance.
    {0x2322E8, 20.0f}, {0x231F5C, 12.0f},
    // The zone geometry.
    {0x231268, 0.5f}, {0x23132C, 0.25f}, {0x231AB4, 0.2f}, {0x231F60, 900.0f}, {0x231F70, 360000.0f},
    {0x231FCC, 1.5f}, {0x231FF4, 1000.0f}, {0x232020, 0.5f}, {0x2322EC, 0.05f}, {0x2322F0, 0.1f},
    {0x2322F4, 0.8f}, {0x2322F8, 0.15f}, {0x2322FC, 600.0f}, {0x232300, 160000.0f},
    // The side-mode ramp: its end, slopes and offsets; the kind-28 line.
    {0x23122C, 50.0f}, {0x2322D0, -0.5f}, {0x2322CC, -0.75f}, {0x2320E4, -1.25f}, {0x231210, 10.0f},
    {0x231AD0, 11.0f}, {0x231F74, 13.0f}, {0x231FEC, 17.0f}, {0x2322C8, 19.0f}, {0x232070, -0.25f},
    {0x232290, 1.5f}, {0x2322C4, 2.5f}, {0x2322C0, 3.5f}, {0x2313C0, 4.5f},
    // The interception's angle limit, the touchline heading limit, the goal zone (its point 1800
    // along x, radius 400, the factors of modes 0 and 2), the reaches of the moves onto the opponent.
    {0x231F88, 1.2f}, {0x2322D4, 0.5f}, {0x231FFC, 1800.0f}, {0x2322DC, 400.0f}, {0x2322D8, 3.0f},
    {0x23135C, -0.5f}, {0x2322B4, 40.0f}, {0x232130, 80.0f},
};
// The game flow's words the motion code reads: 60 Hz, a frame step of 0.25, option word A 0, both
// side meters 0.
inline constexpr float kMotionFrameStep = 0.25f;

// Models of the match core's routines, answering as those routines do: PlayerWithinXZ(index,
// point, r) (ground distance strictly below r), IsAheadX(a, b, d), IsZOutside(v, lo, hi, d)
// (IsZScaledAbove asked through the table as (v, hi, 1.0, d), then as (v, lo, -1.0, d)),
// ClampXScaled(v, max, min, d), ClampZScaled(v, lo, hi, d), NearestSidePlayerToPoint(point, side,
// flag) (squared ground distance from 12960000, the first of equals), FindSideEntryRole4Flag176
// (side) and SideEntryStep(entry) (no effect), and the side tests of fake_side_tests. Each is
// logged by the recorder.
void fake_motion_core(CallRecorder& recorder);
// SqrtFast and InvSqrtFast exact to the float (the title's are close), so lengths and unit vectors
// of the tests' points are known.
void fake_exact_roots(CallRecorder& recorder);

// The host's model of a routine's x87 arithmetic, for references that round as the routine does:
// each result kept in double under the double precision control, rounded to single under the
// single one (cpu.x87_control kPcSingle); a float store rounds to single either way.
struct X87Model {
    bool single = false;
    double r(double v) const { return single ? static_cast<double>(static_cast<float>(v)) : v; }
    double add(double a, double b) const { return r(a + b); }
    double sub(double a, double b) const { return r(a - b); }
    double mul(double a, double b) const { return r(a * b); }
    double div(double a, double b) const { return r(a / b); }
    static float f(double v) { return static_cast<float>(v); }
};

// A routine left at work with its calls logged: each call's return address and the given number
// of stack words above it, then the routine that was at the address runs.
class CallSpy {
public:
    CallSpy(GuestVa va, unsigned words);
    CallSpy(const CallSpy&) = delete;
    CallSpy& operator=(const CallSpy&) = delete;
    const std::vector<GuestCall>& calls() const { return calls_; }

private:
    std::vector<GuestCall> calls_;
    std::unique_ptr<ScopedFake> fake_;
};
}  // namespace match_test

// Both sides in side mode 2; the entry of player i is entry i % 11 of side i / 11.
class MotionTest : public DecisionTest {
protected:
    void SetUp() override;

    static GuestVa side(uint32_t s) { return side_record(s); }
    static GuestVa entry(uint32_t player) {
        return side_entry(player / player_record::kSideSize, player % player_record::kSideSize);
    }
    static void set_k(GuestVa va, float v) { guest_store<float>(va, v); }
};


// ---------------------------------------------------------------------------------------------
// The run scorers and the run makers (the contact time, the watched opponent, the direction
// scores, the facing gate, the veto, the directional runs, the answers to a watched opponent and
// the move maker): their title constants with test values, the kind-19 flag word, and models of
// the match core's routines they call.
namespace match_test {
// The values stand beside the decisions' (kDecisionConstants, the lane grade's and the math
// fixture's): 0x231280 4.0 and 0x2311DC 2.0 make the contact time's quadratic the plain one, and
// the angle step pi/16 with the odd offset pi (0x23121C) and the fan's start -pi/2 (0x231218) lay
// the ring round the whole circle and the fan over the forward half.
inline constexpr TitleConstant kRunConstants[] = {
    {0x23207C, 10.0f},       // the contact time's look-ahead
    {0x231248, 5000.0f},     // no contact
    {0x2325B0, 0.7f},        // the anchor score's cosine gate (its score gate 0x2313EC 1.1)
    {0x231210, 8.0f},        // the favoured anchor score's gain (its base 0x231AD4 20.0)
    {0x2325B4, 2.5f},        // the watched path's score gate
    {0x231F4C, 30.0f},       // the veto's last contact time, times the rate scale
    {0x23256C, 0.19634954f}, // the ring's and the fan's angle step, pi/16
    {0x2322AC, 12.0f},       // the fan's rate factor
    {0x2322BC, 20.0f},       // the facing run's rate factor
};
// The task flag word of kind 19 (the sixth word from 0x389B14), a test pattern.
inline constexpr GuestVa kKind19FlagWordVa = 0x389B28;
inline constexpr uint32_t kKind19FlagWordValue = 0x00200020;

// ClassifyXScaled(v, max, min, dir) as the match core answers it: 1 when v.x dir is above max,
// else 2 when below min, else 0.
void fake_classify_x_scaled(CallRecorder& recorder);
// GetPlayer and ObjTestFlags answering as the landed routines do, logged, for tests that count the
// look-ups of a player or the masks asked of his flag word.
void log_get_player(CallRecorder& recorder);
void log_obj_test_flags(CallRecorder& recorder);
// The masks of the logged ObjTestFlags calls, in order.
std::vector<uint32_t> masks_asked(const CallRecorder& recorder);
}  // namespace match_test

// The decisions' fixture with the run constants written, the motion code's models of the match
// core (fake_motion_core: the ground distance test, the z test against the pitch) and the x test
// above installed; the references' constants as the guest holds them.
class RunTest : public DecisionTest {
protected:
    void SetUp() override;
    static lane_reference::Constants lane_constants();
    static run_reference::Constants run_constants();
    static constexpr uint16_t kPcs[2] = {kPcDouble, kPcSingle};
};


// ---------------------------------------------------------------------------------------------
// The motion roots and the marking assignment, on the motion code's fixture: the option block's
// records by their numbers, single-bit motion flag masks, the title constants and switch tables
// of the roots and the assignment with test values, a recording pick, and models of the match
// core's and the pad control's routines they call.

namespace match_test {
// The motion flag masks 0..7, one bit each, so each shows in a flag mask.
inline constexpr uint32_t kMotionFlagMasks[8] = {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
inline constexpr TitleConstant kMotionRootConstants[] = {
    // The phase-2 time limit, the runner's speed factor, the lowest height of a meeting point, the
    // zone option's keep distance, the hurry time (also a margin base), the other margin bases.
    {0x232100, 90.0f}, {0x2322B8, 1.25f}, {0x2322BC, 3.0f}, {0x231F50, 16.0f}, {0x2322AC, 0.5f},
    {0x2322E4, 6.0f},  {0x2322E0, 7.0f},  {0x232048, 1.5f}, {0x232074, 2.5f},
};
// The case labels the tests write into the title's switch tables, each routine's in code order
// within its code: the marking range's four (as the title's table holds them in mode order), the
// assignment's three phase-5 settings, the time margin's three cases and its two sets of four
// draws. The byte tables start with every selector on the first label.
inline constexpr GuestVa kRangeCaseTable = 0x0BB42E;
inline constexpr GuestVa kRangeLabels[4] = {0x0BB405, 0x0BB40E, 0x0BB417, 0x0BB420};
inline constexpr GuestVa kSettingBytes = 0x0B9D1B, kSettingTable = 0x0B9D0F;
inline constexpr GuestVa kSettingLabels[3] = {0x0B9C10, 0x0B9C48, 0x0B9C90};
inline constexpr GuestVa kMarginBytes = 0x0BB3B5, kMarginTable = 0x0BB3A9, kDrawTableB = 0x0BB3C6,
                         kDrawTableC = 0x0BB3D6;
inline constexpr GuestVa kMarginLabels[3] = {0x0BB230, 0x0BB258, 0x0BB300};
inline constexpr GuestVa kDrawLabelsB[4] = {0x0BB260, 0x0BB278, 0x0BB290, 0x0BB2A8};
inline constexpr GuestVa kDrawLabelsC[4] = {0x0BB310, 0x0BB328, 0x0BB340, 0x0BB358};

// RandomTreePick (0x088B18) over the option block: every pick's n and the weights (+4) of
// records 1..n as it sees them are kept; it answers the record numbered by the script's front
// (1..64), or by `fallback` when the script is empty (0: a pick past the script fails the test and
// answers record 1).
struct OptionPick {
    std::deque<uint32_t> records;
    uint32_t fallback = 0;
    std::vector<uint32_t> counts;
    std::vector<std::vector<float>> weights;

    void install(CallRecorder& recorder);
    void queue(std::initializer_list<uint32_t> r) { records.insert(records.end(), r); }
};
}  // namespace match_test

// The motion code's fixture with the motion flag masks, the roots' constants and the switch
// tables above, the match situation 3 and phase 3, and models, logged by `calls`, of
// fake_motion_core's routines and of: DecideSideEntryRole (answers 0), UpdateEntryHeading (no
// effect), GetFocusPlayerIndex (focus[s] for side s), FindSideEntry (the entry of the index in
// the side's list, else 0), NearestSidePlayerToPointExcept (the nearest by squared ground
// distance from 12960000, the side's first entry and the given player left out),
// EntryTravelTime (the match core's formula, held in min..max), CountControlledSidePlayers and
// FirstControlledSidePlayer (pad word not -1, 0 for a negative side). PredictBallInterception and
// RandomTreePick are the tests' own.
class MotionRootTest : public MotionTest {
protected:
    void SetUp() override;

    static GuestVa option(uint32_t k) { return candidate(k - 1); }
    static uint32_t mask(uint32_t n) { return match_test::kMotionFlagMasks[n]; }
    static void set_situation(uint32_t s) { store32(match_test::kMatchSituation, s); }
    static void set_phase(uint32_t p) { store32(match_test::kMatchPhase, p); }
    static void set_ball_mode(uint32_t m) { store32(match_test::kBallMode, m); }
    static void set_rate_scale(float s);
    static void set_pad(uint32_t index, uint32_t pad) { store32(player(index) + player_record::kPad, pad); }
    // Ball vector v (0 the ball position) and the ball's path times +0xC4 (run) and +0xC8 (whole).
    static void set_ball_vec(uint32_t v, float x, float y, float z) {
        put_vec(match_test::kBallState + 16 * v, x, y, z);
    }
    static void set_ball_times(float run, float whole);

    uint32_t focus[2] = {match_test::kNoPlayer, match_test::kNoPlayer};
};


// ---------------------------------------------------------------------------------------------
// The goal-defending player's steering, reach tests, state picks, spots, cover and guard targets
// and block-out decision: their title constants with test values, the conceded-goal table, the
// block button's code, and fakes of the routines they call, answering from the test's members.
namespace match_test {
// The steering thresholds rise 10 (arrival), 50 (mode 4; also the block distance in front of the
// owner), 100 (far), 200 (mode 1; also the opposing owner's nearness), 300 (mode 3).
inline constexpr TitleConstant kKeeperConstants[] = {
    {0x2313B4, 10.0f},  {0x231398, 50.0f},   {0x232320, 100.0f},  {0x232338, 200.0f}, {0x232508, 300.0f},
    {0x23251C, 150.0f},                       // the near state's distance
    {0x231FFC, 1790.0f}, {0x2320BC, -1790.0f}, {0x232098, 1000.0f}, {0x232124, -1000.0f},  // the focus limits
    {0x23207C, 10.0f},  {0x232268, 60.0f},     // the cover distance's reduction, the far-half spot
    {0x2324F0, 1700.0f}, {0x232018, 0.5f},    // the block's x limit, the cone's half-angle
    {0x2324EC, 500.0f}, {0x2324E8, 380.0f},   // the lengths beyond which blocks are held in
};
// The doubles: the corner spot's and the guard side spot's distance from the goal line.
inline constexpr GuestVa kCornerSpotVa = 0x232500, kGuardSpotVa = 0x2324F8;
inline constexpr double kCornerSpot = 45.5, kGuardSpot = 90.25;
// The conceded-goal table {1, A}, {3, B}, {0, -1}, and the block button's code.
inline constexpr GuestVa kConcededTable = 0x294728, kBlockButtonVa = 0x389B1C;
inline constexpr uint32_t kConcededA = 600, kConcededB = 601, kBlockButtonCode = 0x1234;
}  // namespace match_test

// Fakes, logged by `calls`: SetPlayerState (answers the state), ApplyBallAction,
// SetModesByOwnerSide, the four zone tests (answering zone_half, zone_wing, zone_box,
// zone_outer), FirstControlledSidePlayer (mate), PlayerButtonTestB (button), CountMatesTowardGoal
// (mates), PlayerDistance (distance); a scripted RandomBelow; exact square roots. The match
// period 0 and attacking side 0.
class KeeperTest : public MatchTest {
protected:
    void SetUp() override;

    match_test::ScriptedRandom random;
    uint32_t zone_half = 0, zone_wing = 0, zone_box = 0, zone_outer = 0;
    GuestVa mate = 0;
    uint32_t button = 0, mates = 0;
    float distance = 0.0f;

    static void set_period(uint32_t period);
    static void set_attacking_side(uint32_t side);
    // The end sign of a side's own goal in the current period: -1 when the side equals
    // PeriodSwapsEnds() (periods 1, 3 and 4), else +1.
    static float end_sign(uint32_t side);
    static void set_ball(float x, float y, float z) { put_vec(match_test::kBallState, x, y, z); }
    static void set_target(GuestVa r, float x, float y, float z, float w = 1.0f) {
        put_vec(r + player_record::kTarget, x, y, z, w);
    }
    static float target(GuestVa r, uint32_t i) { return f(r + player_record::kTarget + 4 * i); }
    // A routine with an eax result that must leave the x87 stack as it found it.
    static uint32_t ask(GuestVa va, std::initializer_list<uint32_t> args);
};


// ---------------------------------------------------------------------------------------------
// The action state and the player's model: one model and its animation controller in the scratch
// area as the animation layer builds them (the first channel only, part mask 1, with animation,
// time and rate words; 26 part records, each driven by the first channel), and recording fakes of
// the two calls that play and flag channels, AnimPlay and AnimSetChannelFlag (three words each).
namespace match_test {
inline constexpr GuestVa kRigModel = kScratch + 0x8000, kRigController = kScratch + 0x8200,
                         kRigParts = kScratch + 0x8400;
inline constexpr uint32_t kRigPartCount = 26;
inline constexpr uint32_t kRigFirstWords[3] = {0x111, 0x222, 0x333};  // channel words +24, +28, +32
}  // namespace match_test

class PlayerModelTest : public MatchTest {
protected:
    void SetUp() override;

    static void give_model(GuestVa record) { store32(record + player_record::kModel, match_test::kRigModel); }
    // Channel entry i of the rig's controller and the part mask word of part record i.
    static GuestVa channel(uint32_t i) { return match_test::kRigController + 8 + 80 * i; }
    static uint32_t channel_count() { return load32(match_test::kRigController + 168); }
    static uint32_t part_mask(uint32_t i) { return load16(match_test::kRigParts + 56 * i + 4); }
};

// ---------------------------------------------------------------------------------------------
// The pad control, the counters, the sectors, the counts, the searches, the zones and the
// interception: every player active, the flow's end swap, frame step and attacking side as words
// of the section, and recording fakes of the neighbours those routines call: PeriodSwapsEnds
// (answers `swapped`), GetFrameStep (pushes `frame_step`), GetAttackingSide (answers
// `attacking_side`), SetAttackingSide, ResetSideListCursor and NextSideListEntry over the two pad
// lists of `side_lists` (the flow's rule: -1 entries passed over, -1 when none is left),
// GetFlowOptionC and GetFlowSideCount7 (answer `option_c` and `side_count7[side]`),
// RemapButtonCode (answers remap_mask), RetargetSideMarker and ResetMarker2 (no effect),
// Vec3SignedAngle (pushes `angle`), and RandomBelow from `random`.
// The flow's and the input family's routines the section fakes.
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetAttackingSide, 0x0EA172)
GUEST_EXTERN(ResetSideListCursor, 0x0EA003)
GUEST_EXTERN(NextSideListEntry, 0x0EA024)
GUEST_EXTERN(GetFlowOptionC, 0x0E9D1F)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(RemapButtonCode, 0x0194A0)

namespace match_test {
// The mask RemapButtonCode's fake answers for (pad, code): a byte code moved up by a byte per
// pad (pad -1 as pad 3), so the masks of different pads share no bit.
inline uint32_t remap_mask(uint32_t pad, uint32_t code) { return code << (8 * (pad & 3)); }
}  // namespace match_test

class PlayerQueryTest : public MatchTest {
protected:
    void SetUp() override;
    static void set_active(uint32_t i, uint32_t a) { store32(player(i) + player_record::kActive, a); }
    static void set_pad(uint32_t i, uint32_t pad) { store32(player(i) + player_record::kPad, pad); }
    static void set_word(uint32_t i, uint32_t field, uint32_t v) { store32(player(i) + field, v); }
    static uint32_t word(uint32_t i, uint32_t field) { return load32(player(i) + field); }
    static void set_k(GuestVa va, float v) { guest_store<float>(va, v); }
    static void set_ball(float x, float y, float z) { put_vec(match_test::kBallState, x, y, z); }
    // Distance (i, j) and (j, i) of the per-frame table.
    static void set_distance(uint32_t i, uint32_t j, float d) {
        guest_store<float>(player_record::distance_at(i, j), d);
        guest_store<float>(player_record::distance_at(j, i), d);
    }

    match_test::ScriptedRandom random;
    uint32_t swapped = 0;
    float frame_step = 1.0f;
    uint32_t attacking_side = 0;
    uint32_t option_c = 0;
    uint32_t side_count7[2] = {0, 0};
    double angle = 0.0;
    // The two sides' pad lists and their read cursors.
    uint32_t side_lists[2][11];
    uint32_t cursors[2] = {0, 0};
};

// ---------------------------------------------------------------------------------------------
// The pass scores and the pass maker: their title constants with test values, the pass flag
// words, and models of the match core's and the player code's routines they call that are not
// built yet.
namespace match_test {
// The values stand beside the decisions' (kDecisionConstants, the lane grade's and the math
// fixture's: 0x2311D8 0.0, 0x2311C8 1.0, 0x2311DC 2.0, 0x23120C 0.5, 0x231228 -1.0, 0x231280 4.0,
// 0x231288 3.0, 0x23135C -0.5, 0x2313EC 1.1, 0x231F64 100.0, 0x231F74 5.0, 0x231FFC 1800.0,
// 0x232090 0.4, 0x2322B8 0.9); with the ladder's unit 30.0 the grades part at margins 90, 60, 30,
// 0 and -30. 0x231210 is the uncontrolled opponents' reaction time, 8 frames here.
inline constexpr TitleConstant kPassConstants[] = {
    {0x231FAC, 600.0f},   {0x231F78, 900.0f},   {0x231210, 8.0f},     // ball speeds, reaction
    {0x2325AC, 0.9f},     {0x2325A4, 0.8f},     {0x2325A8, 1500.0f},  // the aim points
    {0x231F60, 300.0f},
    {0x23259C, -7.0f},    {0x232268, 50.0f},    {0x232598, -0.75f},   // the forward score
    {0x23209C, 300.0f},   {0x2320D4, 350.0f},   {0x232590, 500.0f},   {0x23212C, 400.0f},
    {0x23258C, 700.0f},   {0x232594, 0.25f},
    {0x231FD0, 1200.0f},  {0x231FC8, 2000.0f},  {0x231FC4, 0.5f},     // the flight
    {0x23202C, -1800.0f}, {0x231FBC, 60.0f},
    {0x232560, 1800.0f},  {0x231AD0, 20.0f},     {0x2325A0, -0.001f},  // the goal point, start
    {0x232564, 30.0f},    {0x231F68, 0.5f},                            // the pass maker
    {0x23233C, 400.0f},   {0x23255C, 200.0f},   {0x2323E0, 1500.0f},
};
// The flag words of the pass to feet (the fifth default word), the lofted ball and the lead pass.
inline constexpr GuestVa kFeetFlagsVa = 0x389B24, kLoftFlagsVa = 0x389B2C, kLeadFlagsVa = 0x389B30;
inline constexpr uint32_t kLoftFlagsValue = 0x00400400, kLeadFlagsValue = 0x00800800;

// Models of the routines the passes call, logged by the recorder: SideRearmostX answers `rearmost`;
// InterceptPoint(entry, mate, out, mode) writes the mate's position for mode 4 and the point a
// test set for the mate's player and the mode otherwise (the mate's position when none is set);
// PlayerInWideEndZone(player) answers 1 beyond 1170 towards the end his side attacks (E x > 1170
// with E -1 when his side is 1 - PeriodSwapsEnds(), else +1) with |z| above 750.
struct PassCore {
    float rearmost = -1800.0f;
    std::vector<std::array<float, 3>> lead_points = std::vector<std::array<float, 3>>(22, {NAN, NAN, NAN});
    void install(CallRecorder& recorder);
};
}  // namespace match_test

// The decisions' fixture with the pass constants and flag words written, the references'
// constants as the guest holds them.
class PassTest : public DecisionTest {
protected:
    void SetUp() override;
    static lane_reference::Constants lane_constants();
    static pass_reference::Constants pass_constants();
    // Player i on the ground at (x, z) (a height that the ground scores do not read), with a speed
    // and a motion vector, pad-controlled or not.
    static void place(uint32_t i, float x, float z, float speed = 0.0f, float mx = 0.0f, float mz = 0.0f,
                      bool controlled = false);
    static void set_rate_scale(float s);
    static constexpr uint16_t kPcs[2] = {kPcDouble, kPcSingle};
};


// ---------------------------------------------------------------------------------------------
// The task pick and the two decision roots: their title constants and switch tables with test
// values, and recording fakes of the routines they call.
namespace match_test {
// Beside the decisions' values (0x23226C 0.8 and 0x231F74 5.0, the level penalties of levels 0
// and 1; 0x23206C 12.0, the timing window's start in ball mode 5).
inline constexpr TitleConstant kRootConstants[] = {
    {0x231FB4, 0.25f},  // the level-2 penalty
    {0x2322E8, 6.0f},   // a renewed chase keeps its heading up to this move of its target
    {0x231F5C, 16.0f},  // the arrival slack: nearer targets give no heading
    {0x23128C, 40.0f},  // the window's start in ball mode 4, the lofted chase's start
    {0x232558, 20.0f},  // the window's start in ball mode 6
    {0x232100, 90.0f},  // the chase prediction's step
    {0x2322BC, 3.0f},   // the least height of a lofted chase point
    {0x2322AC, 0.5f},   // the lofted chase turns late (kind 22) from this span on
    {0x2325B8, 10.0f},  // a support point moves the target beyond this
};
// Root A's phase table (phases 2..6) with its three case blocks, and the level penalty's kind
// table (kinds 13..17) with its two.
inline constexpr GuestVa kRootPhaseTable = 0x10319F, kRootPick = 0x103017, kRootChase = 0x10302C,
                         kRootWindow = 0x103041;
inline constexpr GuestVa kPenaltyKindTable = 0x1077C9, kPenaltyNone = 0x10776C, kPenaltyTaken = 0x10776E;
// The fourth default flag word, the late chase's.
inline constexpr GuestVa kLateChaseFlagsVa = 0x389B20;
}  // namespace match_test

// The decisions' fixture with the roots' constants, phase 3 in situation 3, the phase table
// (phases 2 and 5 pick, 3 and 6 chase, 4 waits in the window) and the penalty table (every pass
// kind penalised), and logged fakes of: DecideSideEntryRole (answers `role_answer`),
// SideEntryStep, UpdateEntryHeading, ResetMarker2, DecideSituationHeading and the four owner-link decisions (no
// effect), GetFocusPlayerIndex (focus[s] for side s), CountControlledSidePlayers (pad word not
// -1) and PredictBallInterception (writes `predicted` into its point and answers `prediction`).
class TaskRootTest : public DecisionTest {
protected:
    void SetUp() override;
    static void set_situation(uint32_t s) { store32(match_test::kMatchSituation, s); }
    static void set_phase(uint32_t p) { store32(match_test::kMatchPhase, p); }
    static void set_ball_mode(uint32_t m) { store32(match_test::kBallMode, m); }
    static void set_rate_scale(float s);
    static void set_ball_times(float run, float whole) {
        guest_store<float>(match_test::kBallState + 0xC4, run);
        guest_store<float>(match_test::kBallState + 0xC8, whole);
    }
    // A candidate in slot i: score, kind, second player, target and flag bits.
    static void put_candidate(uint32_t i, float score, uint32_t kind, uint32_t second, float x, float z,
                              uint32_t flags);

    uint32_t role_answer = 0;
    uint32_t focus[2] = {match_test::kNoPlayer, match_test::kNoPlayer};
    double prediction = 0.0;
    std::array<float, 3> predicted = {0.0f, 0.0f, 0.0f};
};
// The goal-defending player's crossing prediction, zones and moves: the grid's, the reach's and
// the move timing's title constants with test values, the two sector move tables with their
// entries, and fakes of the routines around them answering from the test's members.
namespace match_test {
// Test values: gravity factor B -0.5 (with the frame step 0.5 and factor A 0.5, g = -0.0625),
// reach height 100, reach radius 30, row divisor 2 (rows 40 high), column divisor 15 (columns 16
// wide; the side point lies 120 across with the math fixture's 2.0), the at-once distance 5,
// the reach bands' thresholds 40, 80, 120, 160.
inline constexpr TitleConstant kCrossingConstants[] = {
    {0x23202C, -0.5f}, {0x231FBC, 100.0f}, {0x232038, 30.0f}, {0x2313EC, 2.0f}, {0x232144, 15.0f},
    {0x2320D4, 5.0f},  {0x232510, 40.0f},  {0x2322E4, 80.0f}, {0x232514, 120.0f}, {0x232518, 160.0f},
};
inline constexpr float kCrossingFrameStep = 0.5f;
// The sector move tables A and B: four pointers each to 16-byte entries {id, 0, 0, part} in the
// scratch area; entry s of A is {100 + s, part 20 + s}, of B {200 + s, part 30 + s}.
inline constexpr GuestVa kSectorTableA = 0x2948C8, kSectorTableB = 0x294A18;
inline constexpr GuestVa kSectorEntries = kScratch + 0x9000;
inline constexpr uint32_t kZoneField = 572;
// The frame count and the prediction horizon of the ball record.
inline constexpr GuestVa kBallFrames = 0x33EFE0, kBallHorizon = 0x33EFD8;
}  // namespace match_test

// Fakes, logged by `calls`: GetFrameStep (frame_step), GetModelPartPos (writes foot), the curved
// prediction PredictBallPlaneCrossing (writes crossing, pushes curved_t), TargetSectorByHeading
// (sector), ResetPlayerMarks, GetMatchSideWord20 (level), CountControlledSidePlayers
// (controlled), PlaneProjectPoint (pushes plane_distance).
class KeeperMoveTest : public KeeperTest {
protected:
    void SetUp() override;

    float frame_step = match_test::kCrossingFrameStep;
    std::array<float, 3> foot = {10.0f, 5.0f, 20.0f};
    std::array<float, 3> crossing = {0.0f, 0.0f, 0.0f};
    float curved_t = -1.0f;
    uint32_t sector = 0, level = 0, controlled = 0;
    float plane_distance = 0.0f;

    // The sector entry of table A or B (an address of the scratch area) and its id.
    static GuestVa sector_entry(bool b, uint32_t s) { return match_test::kSectorEntries + 16 * (4 * b + s); }
    static void set_ball_path(float px, float py, float pz, float vx, float vy, float vz);
};

// The zone move lists: the tables A and B of 75 list pointers each by zone, the special list, and
// lists of 28-byte entries {id, name, frames, part, mirrored, key1, key2} ended by the id -1 built
// in the scratch area. The player's model: a ModelInstance whose part p has the bone p + 3, the
// skeleton's matrices in the scratch area. Fakes, logged by `calls`: AnimRegisterName (answers
// kZoneAnim), ModelFetchMatrices, ModelApplyAnim (the pose's time), EngSkeletonUpdateMatrices (puts
// every bone at (t, 2t, 2t) for the pose's time t), EngSkeletonGetMatrices, ModelStoreMatrices,
// GetFrameRateScale (rate_scale).
namespace match_test {
inline constexpr GuestVa kZoneTableA = 0x295D90, kZoneTableB = 0x297B10, kSpecialList = 0x297C90;
inline constexpr uint32_t kZoneCount = 75, kZoneEntryBytes = 28;
inline constexpr GuestVa kZoneModel = kScratch + 0xA000, kZoneModelParts = kScratch + 0xA100,
                         kZoneSkeleton = kScratch + 0xB800, kZoneMatrices = kScratch + 0xC000;
inline constexpr uint32_t kZoneAnim = 7, kZonePartCount = 16;
struct ZoneMove {
    uint32_t id;
    int32_t frames;
    uint32_t part = 2;
    int32_t key1 = -1, key2 = -1;
    uint32_t mirrored = 0;
};
}  // namespace match_test

class KeeperAnimationTest : public KeeperMoveTest {
protected:
    void SetUp() override;

    float rate_scale = 1.0f;
    float pose_time = 0.0f;

    // A list at `at` of the given entries and the terminator (names at fixed test addresses).
    static GuestVa put_list(GuestVa at, std::initializer_list<match_test::ZoneMove> moves);
    static void set_zone_lists(uint32_t zone, GuestVa a, GuestVa b);
};


// ---------------------------------------------------------------------------------------------
// The match logic's per-frame player update and body step: the mode handler table filled with
// logged fake handlers, the body step's title constants with test values, and models, logged by
// the recorder, of the player record's accessors and of every other routine the update calls.
namespace match_test {
// The mode handler table and the fake handlers of modes 0..kFakeModes - 1 its entries hold.
inline constexpr GuestVa kModeHandlers = 0x290AE8, kFakeHandlers = 0x0CA000;
inline constexpr uint32_t kFakeModes = 24;
inline constexpr GuestVa mode_handler(uint32_t mode) { return kFakeHandlers + 16 * mode; }
// The body step's constants: the gravity factor, the speed floor, the limits that start the clamp
// (inside the ±1800 x ±1080 it puts players on) and the turn factor at 50 Hz. The math fixture's
// 0.5 stands for the gravity term's factor (0x23120C), its 0.0 for the zero (0x2311D8).
inline constexpr TitleConstant kBodyConstants[] = {
    {0x231F94, -981.0f}, {0x231268, 0.5f},    {0x2320BC, -1790.0f}, {0x231FFC, 1790.0f},
    {0x232124, -1070.0f}, {0x232098, 1070.0f}, {0x232368, 1.2f},
};
// The first button role's code (row 0 of the button-configuration table), a test value.
inline constexpr uint32_t kRole0Code = 0x0100;

// Models of the player record's accessors as the landed routines answer them, each logged:
// PlayerIsControlled, IsPlayerField696Set, the setters of +744, +520, +528, +532, GetPlayerF524,
// PlayerF520Equals, PlayerF524Equals, ObjTestFlags, ObjClearFlags, ObjTestFlags2, ObjSetFlags2, ObjClearFlags2,
// AddPlayerField544 (clamped to 0..100), PlayerField544AtLeast, GetMatchSituation (the flow's
// word) and the two button tests (the code against +752 or +744, nothing while +728 is above 0;
// the pad configuration's remapping left out).
void fake_player_accessors(CallRecorder& recorder);
}  // namespace match_test

// The input family's stick directions, the screens' setting effect, and the official's update
// beside the match code, which the fixture fakes.
GUEST_EXTERN(PadGetRightStickAngle, 0x01982E)
GUEST_EXTERN(PadGetLeftStickAngle, 0x01967D)
GUEST_EXTERN(PadGetButtonMask, 0x019513)
GUEST_EXTERN(StartSideEffect, 0x0C371E)
GUEST_EXTERN(UpdateExtraPlayer, 0x12EFC6)

// A pad-controlled player 3 (pad 1) in game state 7, every other routine of the update logged:
// GetGameState (game_state), PadGetButtonMask (pad_mask), the two stick angles (right_stick,
// left_stick), GetMatchSideWord04 and SetSideFormation over side_setting, GetMatchSideWord20
// (side_word20), GetSideTeamId (40 + side), GetBallOwnerPlayer (owner), IsValidEffectId (effect),
// TeamStatFactor2 (its base), CountControlledSidePlayers (pad words), and StartSideEffect,
// StopEffect, RunSituationAction, UpdateExtraPlayer, RunSideEntry with no effect.
class PlayerFrameTest : public MatchTest {
protected:
    void SetUp() override;
    // One frame of the record.
    static void run(GuestVa record);

    uint32_t game_state = 7;
    uint32_t pad_mask = 0;
    float right_stick = 1.5f, left_stick = -999.0f;
    uint32_t side_setting[2] = {0, 0};
    uint32_t side_word20[2] = {0, 0};
    GuestVa owner = 0;
    uint32_t effect = 0;
    static constexpr uint32_t kPlayer = 3, kPadNumber = 1;
};

// The move-mode step and the set-up path walk: their title constants with test values (the match
// constants' 270.0 stands for the run-speed factor 0x2323A4, the math fixture's 1.0 for mode 9's
// numerator 0x2311C8 and its 0.0 for the threshold 0x2311D8), the slot table's active values, the
// seventeen path tables and the leg loader's case tables.
namespace match_test {
inline constexpr TitleConstant kMoveModeConstants[] = {
    {0x232370, 1.5f},    // mode 3's extra factor
    {0x2323AC, 200.0f},  // mode 4's run-speed factor
    {0x231F80, 2.0f},    // mode 5's speed multiplier
    {0x232048, 5.0f},    // the walk's reach distance
};
inline constexpr GuestVa kSlotTable = 0x28C730;
inline constexpr GuestVa kPathCaseBytes = 0x0CCF8B, kPathCaseLabels = 0x0CCF43;
inline constexpr GuestVa kPathLabels[18] = {0x0CBF18, 0x0CBFFE, 0x0CC0E4, 0x0CC1CA, 0x0CC2B0, 0x0CC396,
                                            0x0CC47C, 0x0CC562, 0x0CC648, 0x0CC72E, 0x0CC814, 0x0CC8FA,
                                            0x0CC9E0, 0x0CCAC6, 0x0CCBAC, 0x0CCC92, 0x0CCD78, 0x0CCE5E};
inline constexpr GuestVa kPathTables[18] = {0x2907D0, 0x2904B8, 0x2901A0, 0x28FE88, 0x28F858, 0x28F540,
                                            0x28F228, 0x28EF10, 0x28EBF8, 0x28E8E0, 0x28E5C8, 0x28E2B0,
                                            0x28DF98, 0x28DC80, 0x28D968, 0x28D650, 0x28D338, 0x28D338};
// Point k of player i in the path table of case c: (1000 c + 10 i + k, k + 0.5, -(100 i + k)).
inline float path_x(uint32_t c, uint32_t i, uint32_t k) { return 1000.0f * (c == 17 ? 16 : c) + 10.0f * i + k; }
inline float path_y(uint32_t k) { return k + 0.5f; }
inline float path_z(uint32_t i, uint32_t k) { return -(100.0f * i + k); }
// The path tables so filled; the case bytes give set-up id n case n mod 18, the labels in order.
void write_setup_paths();
}  // namespace match_test

// The move-mode step and the walk on the match fixture, with fake_player_accessors and exact
// square roots; logged fakes of TargetSectorByHeading (sector), GetFrameStep (frame_step),
// SinFast and CosFast (the host's sine and cosine of the float argument), SetPlayerState (the
// state), PickPairedStates, GetSetupId (setup_id), and of the placement's neighbours
// ResetSideListCursor, SetBallOwner, SetPrevBallOwner, SetAttackingSide, PlaceObjectNode and
// RunObjectModel (no effect).
class MoveModeTest : public MatchTest {
protected:
    void SetUp() override;
    static void set_phases(uint32_t phase, uint32_t previous) {
        store32(match_test::kMatchPhase, phase);
        store32(match_test::kPrevMatchPhase, previous);
    }

    uint32_t sector = 0;
    float frame_step = 0.25f;
    uint32_t setup_id = 0;
};


// ---------------------------------------------------------------------------------------------
// The ball's zone tests and predictions: the prediction constants with test values, and fakes of
// the neighbours around them, logged by `calls`: GetFrameStep (frame_step), PeriodSwapsEnds
// (swaps), SqrtFast, SinFast and CosFast answered by the host's functions (0 for a root of a value
// not above zero, as the title's root answers), and the ball's ground contact as a plain bounce
// rule (below).
namespace match_test {
// Test values: gravity -0.5 a step (with the frame step 1.0: Gv = -0.5, Gp = -0.25), the radius
// and discriminant factor 4.0 (the math fixture's), a hop time factor -2.0, the bounce factors
// -0.5 (vertical) and 0.8 (ground), the interception's cap 600 and reach 12, the plane crossing's
// height 100, its steps taken back 3 and its reach 30, the side band bounds -600 and 600.
inline constexpr TitleConstant kPredictionConstants[] = {
    {0x23202C, -0.5f}, {0x231214, -2.0f}, {0x232078, -0.5f}, {0x231F9C, 0.8f},  {0x232080, 600.0f},
    {0x23207C, 12.0f}, {0x231FBC, 100.0f}, {0x232034, 3.0f}, {0x232038, 30.0f}, {0x2320E0, -600.0f},
    {0x231FD8, 600.0f},
};
// The middle band's half-width, a double just below 100 whose single is 100.0.
inline constexpr GuestVa kMidBandVa = 0x2320D8;
inline constexpr double kMidBand = 99.999999999;
// The ball record's fields the predictions read and save, by guest address.
inline constexpr GuestVa kBallC4 = 0x33EFD4, kBallC8 = 0x33EFD8, kCurlK = 0x33EFE4, kCurlD8 = 0x33EFE8,
                         kCurlDC = 0x33EFEC, kRollDistance = 0x33EFF0, kPhaseTicksVa = 0x33EFF8,
                         kGroundFlag = 0x33F004, kBallFlagsVa = 0x33F00C;
inline GuestVa ball_vector(uint32_t k) { return kBallState + 16 * k; }
}  // namespace match_test

// The fake ground contact ResolveBallGroundContact(out, next, prev, flag): a contact when next is
// below prev and at most the radius high; then out = next at the radius, vec9 y reversed and
// halved, vec4 moved by (1, 2, 3), the flag 1 and, as the title's contact does, phase 2 after
// phase 5 or 6 (through the phase words, the tick count cleared) and ball mode 4. Otherwise the
// flag 0 and 0. `steps_run` counts the calls, `contacts` logs the step (1 for the first call) of
// each contact, `heights` the height each step ended at, `registers_at_contact` eax, ecx, edx,
// ebp_frame, the x87 status word and TOP as each call finds them.
class BallPredictionTest : public MatchTest {
protected:
    void SetUp() override;

    float frame_step = 1.0f;
    uint32_t swaps = 0;
    unsigned steps_run = 0;
    std::vector<uint32_t> contacts;
    std::vector<float> heights;
    std::vector<uint32_t> registers_at_contact;
    std::vector<uint32_t> block_before;

    static void set_ball(uint32_t phase, uint32_t mode) {
        store32(match_test::kMatchPhase, phase);
        store32(match_test::kBallMode, mode);
    }
    // The block as it stands, for expect_block_kept.
    void keep_block() { block_before = words(match_test::kMatchBlock, (match_test::kMatchBlockEnd - match_test::kMatchBlock) / 4); }
    void expect_block_kept() const;
};


// ---------------------------------------------------------------------------------------------
// The restart placements and the out-of-play check: the ball and shadow nodes as small records in
// the scratch area, the title world with its point, and fakes logged by `calls`: GetTitleWorld
// (world, 0 for none), InitBallOrbitFrames, EngNodeTranslate (mode 0 writes v into the matrix's
// translation row, mode 2 adds it), EngNodeRotate (mode 0 writes the rotation by the angle in
// degrees about the x axis into rows 0-2), PeriodSwapsEnds (swaps), GetMatchPeriod (period),
// GetFrameStep (frame_step); the goal's constants with test values.
namespace match_test {
inline constexpr GuestVa kBallNodeVa = 0x33EDE8, kShadowNodeVa = 0x33EE34, kEndQuadrantVa = 0x33F048;
inline constexpr GuestVa kRestartBallNode = kScratch + 0x1000, kRestartShadowNode = kScratch + 0x1100,
                         kRestartWorld = kScratch + 0x1200;
// Test values: the goal line 1800 and the touch line 1080 from the middle (plus the radius 4),
// the posts at z = 30 and -30, the bar at 100, gravity -0.5 and the penalty mark's factor -1.0
// (the math fixture's minus one).
inline constexpr TitleConstant kRestartConstants[] = {
    {0x231FFC, 1800.0f}, {0x232098, 1080.0f}, {0x232038, 30.0f}, {0x232040, -30.0f},
    {0x231FBC, 100.0f},  {0x23202C, -0.5f},
};
}  // namespace match_test

class BallRestartTest : public MatchTest {
protected:
    void SetUp() override;

    GuestVa world = match_test::kRestartWorld;
    uint32_t swaps = 0, period = 1;
    float frame_step = 1.0f;

    // The nodes' words set to the two records, their matrices a pattern.
    static void stand_nodes();
    static std::vector<float> node_matrix(GuestVa node);
};


// ---------------------------------------------------------------------------------------------
// The ball's scene: the engine's node, matrix and vector routines as fakes over a small model of
// 4x4 matrices (rows of four floats, row 3 the translation, points as row vectors; mode 0
// replaces, 1 combines before, 2 after), logged by `calls`: EngNodeTranslate, EngNodeScale,
// EngNodeRotate (angles in degrees), EngMatrixRotate, EngMatrixTranslate, EngMatrixOrthoNormalize
// (copies), EngMatrixMarkChanged (clears the identity bits), EngVec3Length, EngVec3Normalize,
// EngNodeMarkDirty; StateBGetMode (state_b_mode) and ReplayGetSceneMatrix (the replay matrix);
// the render states as a table of words (EngSetRenderState, EngGetRenderState) and
// EngModelGroupRender, TestGameFlags over the flag word, GetCameraWord91C (camera_word).
namespace match_test {
using Mat4 = std::array<float, 16>;
inline constexpr GuestVa kSceneBallNode = kScratch + 0x2000, kSceneShadowNode = kScratch + 0x2100,
                         kReplayMatrix = kScratch + 0x2200;
inline constexpr GuestVa kSavedBallMatrixVa = 0x33EDF0, kOrbitFramesVa = 0x33EE40, kOrbitStepVa = 0x33EF00,
                         kOrbitAngleVa = 0x33EF04, kOrbitRadiusVa = 0x33EF08, kModelGroup1Va = 0x33EDE4,
                         kModelGroup2Va = 0x33EE30, kRenderIdVa = 0x33EF0C, kGameFlagsVa = 0x294264;
// Test values: the spin factor 0.5, the frame offsets 120 and 240, the angle limit 330.
inline constexpr TitleConstant kSceneConstants[] = {
    {0x231F90, 0.5f}, {0x232038, 120.0f}, {0x231F7C, 240.0f}, {0x2320D4, 330.0f},
};
Mat4 mat_identity();
Mat4 mat_mul(const Mat4& a, const Mat4& b);
Mat4 mat_translation(float x, float y, float z);
Mat4 mat_scale(float x, float y, float z);
Mat4 mat_rotation(const float (&axis)[3], float degrees);
Mat4 load_mat(GuestVa va);
void store_mat(GuestVa va, const Mat4& m);
}  // namespace match_test

class BallSceneTest : public MatchTest {
protected:
    void SetUp() override;

    uint32_t state_b_mode = 0xFFFFFFFF, camera_word = 0;
    std::array<uint32_t, 16> render_states{};
    std::vector<uint32_t> drawn;  // the groups EngModelGroupRender drew

    static void stand_nodes();
};


// ---------------------------------------------------------------------------------------------
// The second decision code: the root and the group selectors, the focus-lane handlers, the point
// pickers, the application of a decision, the ball-owner link decisions and the situation
// heading, on the decisions' two sides and their entries, with the code's title constants and
// switch tables at test values, the row of button codes, and the pick tree over the candidate
// table for the tests that run the real weighted pick.
namespace match_test {
// Test values (beside the math fixture's 0x2311C8 1.0, 0x231288 3.0 and 0x2311F0 pi/2).
inline constexpr TitleConstant kDecideBConstants[] = {
    {0x231F54, 4.0f},    {0x231F5C, 16.0f},                       // the move threshold, the arrival distance
    {0x23260C, 30.0f},   {0x2313D8, 0.75f},                       // the pickers' shift, the speed band's K
    {0x231F60, 300.0f},  {0x231FC0, 0.5f},  {0x2325F0, 100.0f},   // the focus lane's P2, P3, P4
    {0x232568, 1.5f},    {0x231FCC, 1.25f}, {0x232010, 0.625f},   // the members' M
    {0x231238, 0.15f},   {0x232090, 0.25f},                       // the members' G (0x231238 also 4C's floor limit)
    {0x232268, 50.0f},   {0x232604, 900.0f}, {0x2325A8, 1500.0f}, {0x232608, 700.0f},  // the link bands
    {0x231210, 10.0f},   {0x231F4C, 50.0f},  {0x231280, 4.0f},    // the pick's duel: r / 10 against 4 d + 50
    // The lane targets: the floors' limits (0x2311D8 0.0 beside them) and the x offsets.
    {0x231354, 0.25f},   {0x231F9C, 0.5f},
    {0x2325BC, 200.0f},  {0x2325C4, 150.0f}, {0x2320F4, 120.0f},  {0x2325C0, 180.0f},
    {0x2322FC, 90.0f},                                            // group 1B's point ahead of the focus
    // Group 3B's radii and angle: a = x dir (-0.5) / -500, held below -0.5 and above 0.5.
    {0x2320D4, 400.0f},  {0x2325C8, 300.0f}, {0x2325CC, -0.5f},   {0x232098, -500.0f}, {0x23205C, 0.5f},
    // The runs: the off-lane limit, the angles of kinds 5 and 6 and of the others.
    {0x2325D4, 100.0f},  {0x231F88, 0.9f},   {0x232394, 0.5f},    {0x231FF4, 1000.0f},
    {0x232614, 0.8f},    {0x232610, 1.2f},   {0x232018, 0.4f},
    // Group 4: 4A's lane factor and floor limit (beside 0x23120C 0.5), 4B's block A floor limit and
    // its offset, 4C's first target offset and weight floor limit, its fixed point.
    {0x2325D0, 0.8f},    {0x2320E8, 0.25f},  {0x2325D8, 160.0f},
    {0x23209C, 90.0f},   {0x2325DC, 1100.0f}, {0x2325E0, 420.0f},
    // Group 5: 5A's floor limit, the hold point, 5B's forward factors, the line margin's factor.
    {0x2313E4, 0.6f},    {0x2325E4, 1500.0f}, {0x2325E8, 500.0f},  {0x2325EC, 240.0f}, {0x231F68, 0.5f},
    // Groups 6 and 7: the flank lane, the side correction's factor, 6A's advance, the unequal pair point.
    {0x2325F8, 350.0f},  {0x231AB4, 0.2f},   {0x2325F4, 130.0f},  {0x2325FC, 1000.0f}, {0x232600, 300.0f},
};
// Row 0 of the button-configuration table, ten test patterns.
inline constexpr uint32_t kButtonRow[10] = {0x00000011, 0x00000022, 0x00000044, 0x00000088, 0x00000100,
                                            0x00000200, 0x00000400, 0x00000800, 0x00001000, 0x00002000};
// The root's table (ten values) and its eight case labels in address order: the reset, then the
// selectors of groups 1, 2, 3, 4, 7, 5 and 6. The fixture maps values 0..7 to the labels in that
// order, 8 to the reset and 9 to group 1's selector.
inline constexpr GuestVa kRootGroupTable = 0x108737;
inline constexpr GuestVa kRootGroupLabels[8] = {0x108679, 0x1086B7, 0x1086C9, 0x1086DB,
                                                0x1086ED, 0x1086FF, 0x108711, 0x108723};
// The seven selectors by group: entry, table, and the four case labels; the fixture maps class c
// to the c-th label.
struct SelectorRow {
    GuestVa selector;
    GuestVa table;
    GuestVa labels[4];
    GuestVa handlers[4];
};
extern const SelectorRow kSelectorRows[7];
// The nodes of the pick tree the section can build.
inline constexpr GuestVa kPickTreeNodes = 0x00440000;
}  // namespace match_test

// The decisions' fixture with the constants, the button row, the root's and the selectors'
// tables written and the flow countdown at -1; situation 0, phase 0.
class DecideBTest : public DecisionTest {
protected:
    void SetUp() override;
    static void set_situation(uint32_t s) { store32(match_test::kMatchSituation, s); }
    static void set_phase(uint32_t p) { store32(match_test::kMatchPhase, p); }
    static void set_ball_mode(uint32_t m) { store32(match_test::kBallMode, m); }
    static void set_flow_marker(int32_t frames);
    // The complete tree of 127 nodes over the 64 candidate slots, its root in the word at 0x33E378.
    static void build_pick_tree();
};

// ---------------------------------------------------------------------------------------------
// The top of the goal-defending player's behaviour: the intercept run, the goal defence, the
// phase routines, the shot save and the two switches. The title's switch tables and the section's
// constants with test values; recording fakes of the match routines they call and, for the
// branch and switch tests, of the keeper routines the other keeper files build.
namespace match_test {
// The situation switch's case bytes (by situation - 1) and its eight targets, the phase switch's
// fourteen targets (by phase - 1), and the bodies they name, in address order.
inline constexpr GuestVa kSituationCaseBytes = 0x0ECA97, kSituationTargets = 0x0ECA77, kPhaseTargets = 0x0ECC88;
inline constexpr GuestVa kSituationBodies[8] = {0x0ECA11, 0x0ECA1F, 0x0ECA2D, 0x0ECA3B,
                                                0x0ECA49, 0x0ECA4B, 0x0ECA59, 0x0ECA67};
inline constexpr GuestVa kPhaseBodies[12] = {0x0ECB29, 0x0ECB3A, 0x0ECB5B, 0x0ECBD6, 0x0ECC14, 0x0ECC22,
                                             0x0ECC40, 0x0ECC4E, 0x0ECC5C, 0x0ECC6A, 0x0ECC78, 0x0ECC84};
// The section's title constants beside the keeper ones: the second speed factor, the meeting
// distance, the shot save's line distance and frames bound. (The first speed factor 0x2323A4
// is 270.0, K1 0x2311C8 1.0, K0 0x2311D8 0.0, the arrival 0x2313B4 10.0, the reach to vector 6
// 0x232268 60.0 and the goal-line limit 0x231FFC 1790.0.)
inline constexpr TitleConstant kKeeperTopConstants[] = {
    {0x232370, 0.5f}, {0x23250C, 500.0f}, {0x231FF4, 50.0f}, {0x2313EC, 20.0f}};
// The flow's frame step the intercept reads as a word.
inline constexpr float kKeeperFrameStep = 0.02f;
}  // namespace match_test

// Fakes, logged by `calls`: PredictBallInterception (writes `meet` to its point and `run_time` to
// its time word, pushes `meet_t`), IsBallTargetInEndBox (end_box), CountPlayersNearPoint (crowd),
// GetBallX (ball_x), UpdatePlayerFacingVector and PickWeightedStateOnce. The flow's frame step and
// last scoring side (-1) as words.
class KeeperTopTest : public KeeperTest {
protected:
    void SetUp() override;

    std::array<float, 3> meet = {0.0f, 0.0f, 0.0f};
    float run_time = 0.0f, meet_t = 0.0f, ball_x = 0.0f;
    uint32_t end_box = 0, crowd = 0;

    // Recording fakes of the keeper routines the branch and switch tests see as calls: the
    // approaches (ApproachTargetChecked answering `arrives`), RunToTarget, the targets, the facing
    // helpers, the spots, DecideBlockOut (block), OpposingOwnerNear (owner_near), BallWithinReach
    // (in_reach), the moves, the zone routines (ComputeCrossingZone and ComputeCrossingZoneCurved
    // answering `zone`, PlayZoneAnimation `zone_move`, RollSideChance `chance`), the state picks
    // and ResetPlayerMarks.
    void fake_keeper_routines();
    uint32_t arrives = 0, block = 0, owner_near = 0, in_reach = 0, chance = 0;
    uint32_t zone = 0xFFFFFFFF, zone_move = 0;
    // The addresses of those fakes, for the tests that look at the order of calls.
    static const std::vector<GuestVa>& keeper_routines();
    // The calls made to the keeper routines (and the section's other fakes), in order.
    std::vector<GuestVa> keeper_calls() const;
};

// ---------------------------------------------------------------------------------------------
// The ball action routine and the ball's spin: the routine's two dispatch tables, the title
// constants of its bodies and of the spin with test values, and recording fakes of the flow's and
// the effects' routines they call: GetFrameStep (pushes `frame_step`, or what `on_frame_step`
// answers), GetRefreshRate (`refresh`, or the front of `refresh_script`), PeriodSwapsEnds
// (`swapped`), IsValidEffectId (`effect`), AttachEffectToVec and SetEffectActive (no effect),
// RandomBelow from `random`.
namespace match_test {
// The slot of each kind 1..20 (bytes) and the label of each slot; the routine's labels in code
// order: the stop, the launch to the target, the deflection, the redirection, the shot at goal,
// the straight shot, the timed launch, the two curled kicks, the lead pass and the common end.
inline constexpr GuestVa kKindSlotBytes = 0x09122A, kSlotLabelWords = 0x0911FE;
inline constexpr GuestVa kBallActionLabels[11] = {0x08F6E9, 0x08F714, 0x08F7F3, 0x08FA30, 0x08FDC5, 0x090136,
                                                  0x09033F, 0x0903FA, 0x09061C, 0x090B93, 0x0911FA};
enum BallBody : uint8_t { kStopBody, kLaunchBody, kDeflectBody, kRedirectBody, kShotBody, kStraightBody,
                          kTimedBody, kRandomKickBody, kCurledKickBody, kLeadPassBody, kEndBody };

// Test values. The spin: time base 0.5 (q = 30 at 60 Hz), roll rates 3, 6 and 9 (0.1, 0.2, 0.3
// per step), reference lengths 100 (modes 5, 6) and 40. The launch: travel speed 20, factor 1.5,
// gravity -0.3 (its weight the math fixture's 0.5). The deflection: shares (r + 50) / 100 against
// the player, (r + 20) / 100 along, lift (r + 5) / 20 (K the math fixture's -1.0). The
// redirection: speed r + 8, lift r / 100 + 2, kept share 0.9, least speed 4 per step unit, x
// thresholds 0.5 and -0.5, angle (q / 20) 0.25 + 0.25 or 1.0 - (q / 20) 0.25, lift band -6..10
// per step unit.
inline constexpr TitleConstant kBallActionConstants[] = {
    {0x2313D0, 0.5f},   {0x232084, 3.0f},   {0x232088, 6.0f},   {0x23208C, 9.0f},   {0x23209C, 100.0f},
    {0x231F98, 40.0f},  {0x2313EC, 20.0f},  {0x232030, 1.5f},   {0x23202C, -0.3f},  {0x232028, 50.0f},
    {0x232024, 20.0f},  {0x231248, 100.0f}, {0x2313B4, 5.0f},   {0x23122C, 20.0f},  {0x232008, 8.0f},
    {0x2313E8, 2.0f},   {0x232020, 0.9f},   {0x23201C, 4.0f},   {0x23135C, -0.5f},  {0x232018, 0.25f},
    {0x232014, 1.0f},   {0x232010, 10.0f},  {0x23200C, -6.0f},
};
inline constexpr float kBallFrameStep = 0.5f;
}  // namespace match_test

// Kind k reaches body min(k - 1, 10) (the stop for 1 ... the lead pass for 10), every kind from
// 11 on the common end; the labels in code order.
class BallActionTest : public MatchTest {
protected:
    void SetUp() override;
    // Kind k's slot from `slots[k - 1]` (20 bytes), slot s's label from `labels[s]`.
    static void set_tables(const std::vector<uint8_t>& slots, const std::vector<GuestVa>& labels);
    static void set_kind_body(uint32_t kind, uint8_t body) { store8(match_test::kKindSlotBytes + kind - 1, body); }
    static void act(GuestVa record, uint32_t kind, uint32_t part = match_test::kNoPlayer) {
        call_guest_v(gva::ApplyBallAction, {record, kind, part});
    }
    static void set_mode(uint32_t m) { store32(match_test::kBallMode, m); }
    static GuestVa vec(uint32_t k) { return match_test::kBallState + 16 * k; }
    static std::array<float, 4> vec4f(GuestVa va) { return {f(va), f(va + 4), f(va + 8), f(va + 12)}; }

    match_test::ScriptedRandom random;
    float frame_step = match_test::kBallFrameStep;
    std::function<double()> on_frame_step;
    uint32_t refresh = 60;
    std::deque<uint32_t> refresh_script;
    uint32_t swapped = 0;
    uint32_t effect = 0;
};

// ---------------------------------------------------------------------------------------------
// The ball's flight, its contacts and the ball task: the geometry and factor constants with
// plausible test values (goal line 1800, posts at +-120 up to 80, the bar at 80, the net's box
// behind the goal), a frame step of 1.0, and recording fakes of the routines around the flight:
// GetFrameStep (pushes `frame_step`), PlayBallTestCue, StartBallEffect40, StartNetRipple (keeps
// the contact point and velocity it is handed), UpdateBallSceneNodes, ReleaseSlot3And4Players,
// ObjTestFlags (answers `owner_flags` AND the mask) and GetModelPartPos (part p at (10 p, 20 + p,
// 30 p)).
struct HostFiber;

namespace match_test {
// R 4.0 (the math fixture's 0x231280) and gravity -0.5 (Gv = -0.5, Gp = -0.25 at step 1.0).
inline constexpr TitleConstant kBallFlightConstants[] = {
    {0x23202C, -0.5f},                                                   // gravity
    {0x232078, -0.6f},   {0x2313E8, 0.5f},   {0x232094, 0.9f},  {0x232090, 0.8f}, {0x231F9C, 0.7f},  // the bounce
    {0x2320A4, 1700.0f}, {0x2320A0, -1700.0f}, {0x231FFC, 1800.0f},     // the ends, the goal line
    {0x2320A8, 76.0f},   {0x2320B8, 116.0f}, {0x232020, 0.5f},           // post height, bar width, bar damping
    {0x2320BC, -1800.0f}, {0x2320C8, 1900.0f}, {0x232038, 150.0f}, {0x232040, -150.0f}, {0x231FBC, 90.0f},  // the net
    {0x2320C4, -0.4f},   {0x2313D8, 0.6f},   {0x2320C0, -0.5f},  {0x2320CC, -0.3f}, {0x2320D0, 0.2f},
    {0x23207C, 10.0f},                                                   // the rolled ball's deceleration divisor
};
inline constexpr GuestVa kPostDampingVa = 0x2320B0;  // a double
inline constexpr double kPostDamping = 0.75;
inline constexpr float kBallRadius = 4.0f;
// The switch of AdvanceBall: a byte per phase 2..14 and four labels (free, held, rolled, none).
inline constexpr GuestVa kAdvancePhaseBytes = 0x095AD8, kAdvanceLabelWords = 0x095AC8;
inline constexpr GuestVa kAdvanceLabels[4] = {0x0951C4, 0x0955A5, 0x09574B, 0x095A8D};

// The ball task on a host fiber of its own with its own guest stack: tick() runs it until its
// next TaskWait, whose fake switches back to the test (each switch exchanges the guest CPU
// context). The task is left suspended when the runner goes.
class BallTaskRunner {
public:
    explicit BallTaskRunner(CallRecorder& recorder);
    ~BallTaskRunner();
    BallTaskRunner(const BallTaskRunner&) = delete;
    BallTaskRunner& operator=(const BallTaskRunner&) = delete;
    void tick();

private:
    static void start(void* self);
    void yield();
    HostFiber* test_ = nullptr;
    HostFiber* task_ = nullptr;
    bool converted_ = false;
    bool started_ = false;
    GuestCpuContext test_cpu_{};
    GuestCpuContext task_cpu_{};
};
}  // namespace match_test

// Phases 2, 5 and 6 (and 3) reach the free ball, 13 the held ball, 4 the rolled ball; the rest
// nothing.
class BallFlightTest : public MatchTest {
protected:
    void SetUp() override;
    static void set_phase(uint32_t p) { store32(match_test::kMatchPhase, p); }
    static void set_mode(uint32_t m) { store32(match_test::kBallMode, m); }
    static GuestVa vec(uint32_t k) { return match_test::kBallState + 16 * k; }
    static std::array<float, 3> xyz(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    // Three floats at va.
    static void put3(GuestVa va, float x, float y, float z) {
        guest_store<float>(va, x);
        guest_store<float>(va + 4, y);
        guest_store<float>(va + 8, z);
    }

    float frame_step = 1.0f;
    uint32_t owner_flags = 0;
    struct Ripple {
        std::array<float, 3> point, velocity;
        uint32_t phase, mode;  // as the ripple is started
    };
    std::vector<Ripple> ripples;
};

// ---------------------------------------------------------------------------------------------
// The shots, the curled kicks and the lead pass: the shot-target routines' two jump tables in
// their title order, the title constants of the targets and of the bodies with test values, and
// recording fakes of GetMatchPeriod (`period`), ObjTestFlags (`passer_flags` AND the mask) and
// PlayerAnimFlag10Set (`mirrored`). The aim angle, the flag words, the other side's last player
// and the square roots (exact) are the landed routines', the rest the ball action section's.
namespace match_test {
// The zone rules (zones 0..5) and the column rules (zones 0 and 3, 1 and 4, 2 and 5).
inline constexpr GuestVa kZoneRuleWords = 0x091ABE, kColumnRuleWords = 0x092087;
inline constexpr GuestVa kZoneRuleLabels[6] = {0x0913BE, 0x0914FC, 0x0915CE, 0x09170C, 0x0917F0, 0x09186B};
inline constexpr GuestVa kColumnRuleLabels[3] = {0x091EAC, 0x091F49, 0x091FB2};
// The zone rules: heights 0.5 (0x2313D0, the spin's time base), 60, 70, sides -70, -100, +100;
// spread factors 50 and 60 over 1000 (tight) or 500 (loose); the plain height 30; the miss
// distance 900. The aim bounds 2, 1, -1, -2 (with the math fixture's pi); the unsided tests by
// 1.7, 2.2, 2.8 (0x2311EC), 3.6, 0.9 and the math fixture's pi / 2. The columns: bases -40 and 40,
// side spread 30 over 100. The shot at goal: speed 40, turn rate 0.02, drag 0.04. The straight
// shot: thresholds 2000 (pulled to 1500) and 900, speeds 60, 50, 40. The curled kick: top speed
// 50, factor 2 over the scale 100, slope divisor 10, pivot 3, no-spin share 0.5. The random
// target: bands 1400, 200, -200, -1300, 1300 (and 40 at 0x231F98, the spin's short length). The
// lead pass: speeds 30, 28, 26, 16, 24, factor 1.25, first-flight divisor 3, total factor 0.5,
// divisor 0.5 and scale 1.
inline constexpr TitleConstant kShotConstants[] = {
    {0x231AD4, 60.0f},   {0x231FBC, 70.0f},   {0x231FB8, -70.0f},  {0x232034, 30.0f},   {0x232038, 100.0f},
    {0x232040, -100.0f}, {0x232048, 50.0f},   {0x232044, 1000.0f}, {0x23203C, 500.0f},  {0x231FF4, 900.0f},
    {0x232058, 2.0f},    {0x232054, 1.0f},    {0x232050, -1.0f},   {0x23204C, -2.0f},   {0x232068, 1.7f},
    {0x232064, 2.2f},    {0x2311EC, 2.8f},    {0x232060, 3.6f},    {0x23205C, 0.9f},    {0x232070, -40.0f},
    {0x23206C, 40.0f},   {0x232074, 30.0f},   {0x232004, 40.0f},   {0x231268, 0.02f},   {0x232000, 0.04f},
    {0x231FFC, 2000.0f}, {0x231FF8, 1500.0f}, {0x231FF0, 60.0f},   {0x231FEC, 50.0f},   {0x231FE8, 40.0f},
    {0x231FD0, 50.0f},   {0x231FCC, 2.0f},    {0x231F60, 100.0f},  {0x231FC8, 10.0f},   {0x231FC4, 3.0f},
    {0x231FC0, 0.5f},    {0x231FE4, 1400.0f}, {0x231FE0, 200.0f},  {0x231FDC, -200.0f}, {0x231FD8, -1300.0f},
    {0x231FD4, 1300.0f}, {0x231FB4, 30.0f},   {0x231FB0, 28.0f},   {0x231FAC, 26.0f},   {0x231F78, 16.0f},
    {0x231FA8, 24.0f},   {0x231FA4, 1.25f},   {0x2313D8, 3.0f},    {0x231F84, 0.5f},    {0x231FA0, 0.5f},
    {0x231F9C, 1.0f},
};
}  // namespace match_test

class ShotTest : public BallActionTest {
protected:
    void SetUp() override;
    static float k(GuestVa va) { return guest_load<float>(va); }
    static void set_side_flags(GuestVa record, uint32_t flags2) { store32(record + player_record::kFlags2, flags2); }
    static void set_aim(GuestVa record, float a) { guest_store<float>(record + player_record::kValueF, a); }
    static std::array<float, 3> target() { return {f(0x33EF70), f(0x33EF74), f(0x33EF78)}; }
    static uint32_t shot_zone() { return load32(0x33F04C); }

    uint32_t period = 1;
    uint32_t passer_flags = 0;
    uint32_t mirrored = 0;
};

// ---------------------------------------------------------------------------------------------
// The small state pickers: a recording SetPlayerState that clears the flag word +680 for a
// first-channel change as the real one does, ObjTestFlags reading +680, RandomBelow from `random`.
namespace match_test {
struct StateCall {
    GuestVa player;
    uint32_t state, force, flag, mask;
    bool operator==(const StateCall&) const = default;
};
}  // namespace match_test

class PickerTest : public MatchTest {
protected:
    void SetUp() override;
    // The states set, in order, and the draws' bounds.
    std::vector<match_test::StateCall> states;
    match_test::ScriptedRandom random;
};

// ---------------------------------------------------------------------------------------------
// The player control update: the game flow's words its neighbours read (situation, period, side
// meters), row 0 of the button-configuration table with a code of its own for each of the eight
// buttons, and recording fakes of every routine the update's frame and closing steps call. The
// fakes answer from guest memory as the routines do: the match words and slots, the flag words,
// the hand-over, pending-state and pad words of the records; the button test ignores the pad's
// translation of the code (the code as it stands against +752, none while +728 is above 0); the
// rest answer from the members of ControlTest.

namespace match_test::control {
inline constexpr GuestVa kButtons = 0x389B14;
inline constexpr uint32_t kButtonCount = 8;
// The code of the button whose word lies at va (0x389B14 + 4 c): 0x100 << c.
inline constexpr uint32_t code_of(GuestVa va) { return 0x100u << ((va - kButtons) / 4); }
// The effect object and the matrix the owner effect's fakes hand out.
inline constexpr GuestVa kEffectObject = kScratch + 0x100, kPartMatrix = kScratch + 0x200;
}  // namespace match_test::control

// Situation 1, period 0, both side meters at 0.0, phase 0, ball mode 0, no owner, slots empty.
class ControlTest : public MatchTest {
protected:
    void SetUp() override;

    // The button newly pressed (+752) and held (+744), or only held.
    static void press(GuestVa record, GuestVa button);
    static void hold(GuestVa record, GuestVa button);
    static void set_phase(uint32_t p) { store32(match_test::kMatchPhase, p); }
    static void set_ball_mode(uint32_t m) { store32(match_test::kBallMode, m); }
    static void set_situation(uint32_t s) { store32(match_test::kMatchSituation, s); }
    static void set_period(uint32_t p);
    static void set_meter(uint32_t side, float v);
    static float meter(uint32_t side);
    // One update of the record; its result (0) and the balanced stack checked by call_guest.
    static uint32_t update(GuestVa record);

    match_test::ScriptedRandom random;
    // GetMatchPhase's answer (the phase word while empty).
    std::function<uint32_t()> phase_answer;
    // NearestUncontrolledToFocus's answer (0: the player itself).
    GuestVa focus_holder = 0;
    // PlayerBallContact's answer, IsValidEffectId's and GetObjectPartMatrix's.
    uint32_t contact = 0;
    uint32_t effect_handle = match_test::control::kEffectObject;
    uint32_t part_matrix = match_test::control::kPartMatrix;
    // SetPlayerState answers -1 (the player already in the state) while set, else the state.
    bool state_already = false;

    // The sections' neighbours. The button tests B (+744, none while +728 is above 0) and C
    // (+752 whatever the lock), the +520, +532 and +536 equality tests, IsPlayer, the slot-4
    // player, SetMatchSlot3 and SetMatchSlot4 (the record's index, -1 for 0), SetPlayerField540,
    // SetPlayerHeading, ObjSetFlags, HandOverControl (+696 of `to` = 1), the ball accessors
    // (GetBallState, GetBallVec9 and the floats Y, +0xC4, +0xC8 of the ball record, GetBallY) and
    // the players' motion x and z answer from guest memory. SideMeterAtLeast compares the meter
    // (not below, ordered); AddSideMeter adds only in situations 1, 3, 14 and 20, kept within 0..100.
    // The searches and tests (the receivers, the opponents, the zones, the meeting box, the two
    // goalward planners' results) answer from `script` (front first), else from `answer` (0 when
    // not given). The planners store `plan_state` at +704 and `plan_lead` at +712 (the goalward
    // ones only when they answer 1). GetFrameStep, GetFrameRateScale, GoalwardDirection and
    // Vec3AngleXZ answer `frame_step`, `rate_scale`, `run_angle` and `meet_angle`;
    // PredictBallInterception writes `meet` and `travel` through its two addresses and answers
    // `meet_frames`. The pickers, the camera calls, the ball action and the side entry's word
    // are recorded only. The math family's other routines run as they are.
    void fake_sections();
    uint32_t answer_of(GuestVa va);
    std::map<GuestVa, uint32_t> answer;
    std::map<GuestVa, std::deque<uint32_t>> script;
    int32_t plan_state = 40, plan_lead = 12;
    float frame_step = 1.0f, rate_scale = 1.0f, run_angle = 1.25f, meet_angle = 0.75f;
    std::array<float, 3> meet = {100.0f, 30.0f, 50.0f};
    float travel = 20.0f, meet_frames = 30.0f;
};

// ---------------------------------------------------------------------------------------------
// The animation events: the controller the script runner hands a handler, its owning record
// (+184, player 3 unless a test names another) with a model whose controller it is, the running
// channel (entry 0), and the event's parameter words; a handler is called as the runner calls it.
namespace match_test {
inline constexpr GuestVa kEventController = 0x00700000, kEventChannel = kEventController + 8,
                         kEventSet = 0x00700200, kEventParams = 0x00700300, kEventModel = 0x00700400;
inline constexpr uint32_t kEventAreaBytes = 0x4000, kEventOwner = 3;
}  // namespace match_test

class AnimEventTest : public MatchTest {
protected:
    void SetUp() override;

    // The record the controller's +184 names (0: none).
    static void own(GuestVa record) { store32(match_test::kEventController + 184, record); }
    static GuestVa owner() { return player(match_test::kEventOwner); }
    // handler(controller, set, channel, parameter words) with the words written first; eax, with
    // the stack and the x87 stack checked.
    static uint32_t run_event(GuestVa handler, std::initializer_list<uint32_t> params = {});
};

// The pose probe of the reach and ball-placing events: the owner's model has 26 parts, part p
// driven by bone p + 2 with mirror partner 25 - p; its skeleton's matrices lie in the event area.
// Fakes, logged by `calls`: AnimSetGetAnimId (40 + the index), ModelFetchMatrices and
// ModelStoreMatrices (the array saved and put back), ModelApplyAnim (the pose asked for) and
// EngSkeletonUpdateMatrices (every bone b at pose_point(id, time, mirrored, b)),
// EngSkeletonGetMatrices (the array). Before any pose every bone stands at live_point(b).
namespace match_test {
inline constexpr GuestVa kProbeParts = 0x00701000, kProbeMatrices = 0x00702000, kProbeObject = 0x00703000;
inline constexpr uint32_t kProbePartCount = 26, kProbeBoneCount = 28;
inline constexpr uint32_t probe_bone(uint32_t part) { return part + 2; }
inline std::array<float, 3> pose_point(uint32_t id, float time, uint32_t mirrored, uint32_t bone) {
    return {10.0f * id + bone + (mirrored ? 0.5f : 0.0f), time + 2.0f * bone, -3.0f * bone + time};
}
inline std::array<float, 3> live_point(uint32_t bone) { return {500.0f + bone, 600.0f + bone, 700.0f + bone}; }
}  // namespace match_test

class PoseProbeTest : public AnimEventTest {
protected:
    void SetUp() override;
    // Row 3 of bone b as the array holds it now.
    static std::array<float, 3> bone_at(uint32_t b);
    // The poses asked for: (animation id, time, mirrored).
    struct Pose {
        uint32_t id;
        float time;
        uint32_t mirrored;
        bool operator==(const Pose&) const = default;
    };
    std::vector<Pose> poses;
    std::vector<uint32_t> saved;
};

// ---------------------------------------------------------------------------------------------
// The ball-strike, hand-on, interception-run and ball-play animation events, over the animation
// events' controller: their title constants, and recording fakes of the neighbours the handlers
// reach.
namespace match_test {
// The match's constant height of a target point (GetMatchConstF): the math fixture's 4.0, which
// is also the discriminant's factor of the meeting quadratic (with 0x2311DC 2.0 and 0x231228
// -1.0 the plain formula).
inline constexpr GuestVa kTargetHeight = 0x231280;
// The events' own title constants and the test values the section gives them.
inline constexpr TitleConstant kStrikeConstants[] = {
    {0x231F7C, 150.0f},  // the hand-on's distance limit
    {0x231F88, 0.5f},    // the interception run's angle limit
    {0x231F8C, 0.75f},   // its speed factor of flagged players of a low side level
    {0x231F80, 1.5f},    // the ball-play receiver's speed factor for the prediction
    {0x231F74, 5.0f},    // and what it adds to the draw
};
}  // namespace match_test

class StrikeEventTest : public AnimEventTest {
protected:
    // The memory as lay_out leaves it; marker 2 faked.
    void SetUp() override;
    // The match memory, the constants and the controller laid out anew and the log of calls
    // emptied, the fakes kept: each case of a table starts here.
    void lay_out();
    // Runs handler `va` for the record (the controller's +184) with the parameter words and answers
    // its eax; the stack and the x87 stack must be left as they were.
    uint32_t fire(GuestVa va, GuestVa record, std::initializer_list<uint32_t> params) {
        own(record);
        return run_event(va, params);
    }
    // Recording fakes answering eax = 0 (or `eax`), each with its number of argument words.
    void record(std::initializer_list<std::pair<GuestVa, unsigned>> routines);
    // The calls made to the addresses of `among`, in order.
    std::vector<GuestVa> order_of(std::initializer_list<GuestVa> among) const;
    // The ball's target point (BallState vector 6).
    static std::array<float, 4> target();
};


// ---------------------------------------------------------------------------------------------
// The ball-catch mode handler: its title constants at test values, the button roles' codes, a
// frame step and rate scale of 1.0; the calls through StrikeEventTest's recorder and helpers.
namespace match_test {
inline constexpr TitleConstant kCatchConstants[] = {
    {0x2313D0, 200.0f},  // K1: role 6's ball-distance limit
    {0x2322B8, 1.5f},    // K2: the plan's factor on the speed
    {0x23128C, 12.0f},   // K3: the plan's factor on the rate scale; the upper speed factor
    {0x2322BC, 10.0f},   // K5: the lowest height of the meeting point (K4 is the zero constant)
    {0x23236C, 6.0f},    // K6: the catch's lower speed factor
    {0x232398, 4.0f},    // K7: the hold's lower speed factor
    {0x231AD4, 20.0f},   // K8: the ball's height limit, also the third body's roll bonus
    {0x2313D8, 0.5f},    // K9: the factor on the ball's vertical velocity when it is taken
    {0x231210, 10.0f},   // the second body's roll bonus
    {0x23207C, 30.0f},   // the fourth body's
};
// Button role n's code (the row the handler reads at 0x389B14 + 4 n).
inline constexpr uint32_t catch_role_code(uint32_t n) { return 0x100u << n; }
}  // namespace match_test

class BallCatchTest : public StrikeEventTest {
protected:
    // The constants, the role codes, frame step and rate scale 1.0.
    void SetUp() override;
    void lay_out_catch();
    static float k(GuestVa va) { return guest_load<float>(va); }
};


// ---------------------------------------------------------------------------------------------
// The move pickers: the state pickers' fakes, and recording fakes of the two four-sector tests
// (answering `sector`, each ask kept with the point it was asked about), of ObjSetFlags2 (which
// sets the bits as the real one does), PeriodSwapsEnds (answers `swapped`), GetSideTeamId
// (answers `team`) and PredictInterceptPoint (writes `meet` to its out). Every sector pointer
// table of the pickers points at four tables of its own in the scratch area, one per sector.
namespace match_test {
struct SectorAsk {
    GuestVa routine, player, target, from;
    float x, y, z, w;
};
inline constexpr GuestVa kMoveTables = kScratch + 0x2000;
inline constexpr uint32_t kMoveTableBytes = 0x100;
}  // namespace match_test

class MovePickerTest : public PickerTest {
protected:
    void SetUp() override;
    // The move table of sector s of the pointer table at `pointers` (as SetUp points it).
    static GuestVa sector_table(GuestVa pointers, uint32_t s);
    // A move table at va of `stride`-byte entries {weight, state, channel flag}, the flag written
    // only for 12-byte entries, the other words a pattern; then its end (state -1).
    static void move_table(GuestVa va, uint32_t stride, std::initializer_list<std::array<uint32_t, 3>> entries);
    // The states one call sets, the draws answered from `draws` (each of them used); the asks,
    // the calls and the draws' bounds of that call only.
    std::vector<match_test::StateCall> pick(GuestVa routine, std::initializer_list<uint32_t> args,
                                            std::vector<uint32_t> draws);
    // The call's one sector ask as (routine, player, target, from); all 0 unless there was one.
    std::array<GuestVa, 4> the_ask() const;

    std::vector<match_test::SectorAsk> asks;
    uint32_t sector = 0, swapped = 0, team = 0;
    std::array<float, 3> meet = {11.0f, 0.0f, 22.0f};
};

// ---------------------------------------------------------------------------------------------
// The head look: player 3 with the player model of tests/title/text/player_model_rig.h, the
// look's title constants at test values, the look-target table's seven branches in code order,
// and recording fakes: the two model writers (as they behave, every write logged),
// GetMatchSituation (situation), GetMatchPhase (phase), GetBallOwner (owner_index),
// GetBallOwnerPlayer (owner_record), NearestOpponent (opponent), GetGameState (game_state),
// GetMatchPeriod (period), the two fixed poses (no effect) and EngQuatRotate, logged, which
// sets a marker rotation: mode 0 (0, 0, angle, 1), mode 1 its x to the angle.
// The engine's rotation by an axis and angle.
GUEST_EXTERN(EngQuatRotate, 0x17A743)

namespace match_test {
struct PartWrite {
    GuestVa writer;
    uint32_t part;
    std::array<uint32_t, 4> rotation;
    std::array<uint32_t, 3> position;
    bool operator==(const PartWrite&) const = default;
};
struct QuatTurn {
    GuestVa q;
    std::array<float, 3> axis;
    float angle;
    uint32_t mode;
};
inline constexpr GuestVa kLookTargetTable = 0x0DF9A7;
inline constexpr GuestVa kLookBranches[7] = {0x0DF3DC, 0x0DF3F3, 0x0DF40B, 0x0DF441, 0x0DF456, 0x0DF49A, 0x0DF4AF};
inline constexpr TitleConstant kHeadLookConstants[] = {
    {0x231F90, 2.0f},    // the angle's factor
    {0x232410, 0.25f},   // the yaw's smoothing
    {0x23240C, 0.5f},    // the pitch's smoothing
    {0x23135C, 0.75f},   // the pitch's decay above zero
    {0x23120C, 0.5f},    // and at or below it
    {0x231AD4, 20.0f},   // the height term's scale
};
}  // namespace match_test

class HeadLookTest : public MatchTest {
protected:
    void SetUp() override;
    static constexpr uint32_t kLookPlayer = 3;
    // The bone of part p given a rotation and a position.
    static void set_bone(uint32_t p, std::array<float, 4> q, std::array<float, 3> pos = {0, 0, 0});
    static std::array<uint32_t, 4> bits(std::array<float, 4> q);
    // The writes of the call, of one part.
    std::vector<match_test::PartWrite> writes_of(uint32_t part) const;

    std::vector<match_test::PartWrite> writes;
    std::vector<match_test::QuatTurn> turns;
    uint32_t situation = 0, phase = 2, owner_index = match_test::kNoPlayer, owner_record = 0, opponent = 0, game_state = 7,
             period = 1;
};

// ---------------------------------------------------------------------------------------------
// The match logic's utilities (ground marks, random draws, matrix helpers, snapshots): the marks'
// title data (the landing colour, the alpha and mode words, the set-up byte table) and pool
// constants with test values, the game flags both marks need, and recording fakes of
// WorldToBoundsUnit (writes `unit`), OverlayDrawSpot (keeps each spot and stores four marker
// floats into its store, as the spot routine leaves its result there), GetSetupId (`setup_id`)
// and CrtRand (the front of `rand_script`; a draw past it fails the test).
namespace match_test {
inline constexpr GuestVa kLandingColourVa = 0x354EF0, kOwnAlphaWordVa = 0x292528, kSlideModeWordVa = 0x29252C,
                         kOwnModeWordVa = 0x292530, kSlideColourVa = 0x34E340, kSlideColourCopyVa = 0x352810;
inline constexpr GuestVa kMarkSetupBytes = 0x0CACC1;
inline constexpr uint32_t kOwnAlphaWord = 0x3F000001, kOwnModeWord = 33;
inline constexpr float kLandingColour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
// The spot routine's result, stored into the player's own colour after every spot.
inline constexpr float kSpotResult[4] = {0.9f, 0.8f, 0.7f, 0.6f};
// The least squared ground speed of a slide mark and the divisor of a rand draw.
inline constexpr TitleConstant kUtilityConstants[] = {{0x231238, 4.0f}, {0x232364, 32768.0f}};
// Set-ups 32..44 take these entries (0..5 A..F, 6 the default).
inline constexpr uint8_t kMarkSetupEntries[13] = {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0};
inline constexpr uint32_t kMarkGameFlags = 0x10008000;

struct GroundSpot {
    float x, y;
    GuestVa store, colour;
    uint32_t mode;
};
}  // namespace match_test

class LogicUtilityTest : public MatchTest {
protected:
    void SetUp() override;
    static void set_game_flags(uint32_t flags);

    float unit[2] = {0.5f, 0.5f};
    uint32_t setup_id = 0;
    std::deque<uint32_t> rand_script;
    std::vector<match_test::GroundSpot> spots;
};

// ---------------------------------------------------------------------------------------------
// The match logic's small handlers (the restart taker, the planned move, the stoppage's, the
// goal's and the score's reactions, the modes after a goal): the flag tests and changes, the
// match situation and the take button as fake_player_accessors models them, a SetPlayerState
// model that keeps each call in `states` (an unchanged state without force is refused; a change
// with part mask 1 clears +680), and logged fakes of the routines they call that are not the
// record's plain accessors (those, GetPlayer, IsPlayer, the +556 tests, the mode setter and
// ClearPlayerFields704And712, are the landed ones), answering from the members below
// (SetMatchSituation and SetMatchPhase also store their word, SetKickOffCountdown `countdown`).
namespace match_test {
inline constexpr GuestVa kBallVec9 = kBallState + 0x90;
// The after-goal reactions' jump table and the six case addresses in it, in their title order.
inline constexpr GuestVa kReactionTable = 0x0D2D56;
inline constexpr GuestVa kReactionCases[6] = {0x0D2CFE, 0x0D2D0C, 0x0D2D1A, 0x0D2D28, 0x0D2D36, 0x0D2D44};
// The fast-ball factor's test value (times the frame step).
inline constexpr TitleConstant kHandlerConstants[] = {{0x2323A8, 10.0f}};
inline constexpr uint32_t kTakeButtonCode = 0x0400;
// SetPlayerState as the landed routine answers it, each call kept in `states`: an unchanged state
// without force is refused (-1); a change with part mask 1 also clears the flag word +680.
void fake_state_model(CallRecorder& recorder, std::vector<StateCall>& states);
}  // namespace match_test

class QuietHandlerTest : public MatchTest {
protected:
    void SetUp() override;
    // The handler at va run for a record: it must answer 0.
    static void handle(GuestVa va, GuestVa record);

    std::vector<match_test::StateCall> states;
    uint32_t owner_index = match_test::kNoPlayer, game_flags = 0x10000000, countdown = 100;
    GuestVa slot3 = 0, owner_player = 0;
    uint32_t attacking = 0, phase = 1, ball_mode = 0, refresh = 60, controlled[2] = {0, 0};
    float ball_speed = 0.0f, frame_step = 0.5f;
    // PlayerBallContact's answer for (part, radius bits).
    std::function<uint32_t(uint32_t, uint32_t)> contact = [](uint32_t, uint32_t) { return 0u; };
    uint32_t counted = match_test::kNoPlayer, spot = match_test::kNoPlayer, flow_e = 0, variant = 0;
    int32_t score[2] = {0, 0};
};

// ---------------------------------------------------------------------------------------------
// The players' contacts (volumes, ball contact, sweeps, body contacts, limb-hit responses): the
// contact constants with test values, RandomBelow from `random`, exact square roots, a
// SetPlayerState model (as QuietHandlerTest's) keeping `states`, GetModelPartPos placing part p of
// every record at (10 p, 20 + p, 30 p), and logged fakes of the geometric tests (answering from
// `touch_*`, called with their records' addresses), GetMatchSideWord20 (`side_word20`),
// GetSideTeamId (40 + side), TeamStatFactor0 (`team_value`), ExtraPlayerDecide (`foul`),
// CuePlayerActionA, BeginRestartSituation, StartEffect16Or17At, ApplyBallAction and the pickers
// are fakes. The rest (flags, slots, ball words, owner, phase, the record's accessors) are the
// real routines.
namespace match_test {
// The gate distance 50, the ball's radius (the math fixture's 4.0 at 0x231280), the push's least
// squared length 0.01, the contact distance 30, the push cuts 1.5 (the math fixture's 2.0 at
// 0x2311DC is the owner's) and 2.5; the base changes 3, 7, 11 (0x2313EC also the first facing
// factor), 13; the second facing factor 9.
inline constexpr TitleConstant kContactConstants[] = {
    {0x231FD8, 50.0f}, {0x2311E4, 0.01f}, {0x232150, 30.0f}, {0x23214C, 2.5f},  {0x232144, 3.0f},
    {0x2313EC, 7.0f},  {0x231AD4, 11.0f}, {0x231210, 13.0f}, {0x232148, 9.0f},
};
inline constexpr GuestVa kLastOwnerSlot = 0x33F014, kBallLockWord = 0x33F038, kBallVec5 = kBallState + 0x50;
inline constexpr GuestVa kAttackingSideWord = 0x294350, kFlowOptionC = 0x294370, kGameFlagsWord = 0x294264;
inline constexpr uint32_t kSweepFlags = 56;
// The part positions GetModelPartPos gives.
inline std::array<float, 3> part_pos(uint32_t p) {
    return {10.0f * static_cast<float>(p), 20.0f + static_cast<float>(p), 30.0f * static_cast<float>(p)};
}
}  // namespace match_test

class ContactTest : public MatchTest {
protected:
    void SetUp() override;

    match_test::ScriptedRandom random;
    std::vector<match_test::StateCall> states;
    uint32_t touch_sphere_capsule = 0, touch_clipped = 0, touch_capsules = 0, touch_spheres = 0;
    // Per call answers of the clipped test and the sphere test, taking precedence while not empty.
    std::deque<uint32_t> clipped_script, spheres_script;
    uint32_t side_word20[2] = {0, 0};
    float team_value = 50.0f;
    uint32_t foul = 0;
};
