#pragma once
// Fixture of the match tests: a plain guest window with a guest stack, the math family's title
// constants and square-root seed table (tests/title/math/math_fixture.h) and the match code's
// title constants with test values; the 22 player records and the extra record as after their
// reset; the match block (ball record, match phase, the eight player slots, all empty) and the
// game flow's match situation; the distance table cleared. Beside it: recording fakes that log
// every call with its stack words and answer in eax or with one x87 value, a scripted RandomBelow,
// and a writer of the title's jump tables. Calls are made with tests/support/guest_calls.h. The
// task decisions' tests (DecisionTest) add the candidate table, the two sides with their entries,
// the decision code's title constants and fakes of the match routines not built yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/math/math_fixture.h"
#include "title/flow/flow_names.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/match_names.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"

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
// argument bytes (0: the title's cdecl, the caller removes them). The fakes are removed, last
// first, when the recorder leaves scope.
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

    void fake(GuestVa va, unsigned words, uint32_t eax = 0, uint32_t pops = 0);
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
// of the decision code with test values, and fakes of the match core's routines they call that
// are not built yet.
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
// the n of every pick is kept in order; a pick past the script fails the test and answers slot 0.
struct ScriptedPick {
    std::deque<uint32_t> slots;
    std::vector<uint32_t> counts;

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
// The player motion code, on the decisions' two sides and their entries: the title constants of
// the motion code with test values, the game flow's words it reads, and models of the match
// core's routines it calls that are not built yet.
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
