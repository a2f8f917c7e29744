/*
 * Prepares guest memory and replaces called routines so that single routines of the title's match
 * logic can run alone in tests. A test class's SetUp runs its base's SetUp first, then writes
 * further constants, jump tables and records over that ground and adds fakes for the callees. A
 * fake logs its stack words in a CallRecorder, answers from a test member, a script or a small
 * model, and returns to the guest caller. Tests steer a run by changing members or guest fields,
 * then read the log and guest memory.
 */
#include "tests/title/match/match_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "tests/title/match/lane_safety_reference.h"
#include "host/core/guest_call.h"
#include "host/platform/fiber.h"
#include "title/animation/anim_names.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/model_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/effects/marker_names.h"
#include "title/camera/camera_names.h"
#include "title/flow/flow_block.h"
#include "title/state/replay_names.h"
#include "title/text/match_helpers_names.h"

// The names declared here are used below as gva:: addresses, which is how a fake is bound to a
// guest routine. An address that does not match the routine's entry would leave the fake
// unreached, and the call would run whatever else is there.
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeScale, 0x1AF0BD)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)
GUEST_EXTERN(GetKickOffCountdown, 0x0EA5F1)
GUEST_EXTERN(SetKickOffCountdown, 0x0EA5E4)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(GetRestartSpotPlayer, 0x0E9E4F)
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetDrawVariant, 0x135F8F)
GUEST_EXTERN(ApplyMoveKind, 0x12ECE9)
GUEST_EXTERN(BeginRestartSituation, 0x0E989B)
GUEST_EXTERN(ExtraPlayerDecide, 0x12EAAD)

using namespace player_record;
using namespace match_test;

// The base state is laid down in one fixed order: constants, processor, cleared memory, players,
// then the match block. The constants come before the clears, so a constant address must lie
// outside the cleared ranges or it would read as zero. Derived fixtures call this first, and what
// they write later wins.
void MatchTest::SetUp() {
    math_fixture_write_constants();
    for (const TitleConstant& k : kMatchConstants) guest_store<float>(k.va, k.value);
    guest_cpu_reset();
    // The lowest 64 KB zeroed: the title reads through a null entry or record into it (an empty
    // side list's next word at 1164, say), and a test that patterns it must not change what those
    // reads give the tests after it.
    test_guest_clear(0, 0x10000);
    // The guest stack grows downwards, so the 64 KB below kStackTop is what guest frames use.
    // Clearing it keeps one test's leftover locals from reaching the next test as the contents of
    // an uninitialised slot.
    test_guest_clear(kStackTop - 0x10000, 0x10000);
    test_guest_clear(kScratch, kScratchBytes);
    cpu.esp = kStackTop;
    // An x87 top of 0 is the common starting point; call_balanced compares the top before and
    // after a call. The control word is set too, because it governs the precision and rounding of
    // x87 arithmetic and would otherwise carry over between tests.
    cpu.x87_top = 0;
    cpu.x87_control = kPcDouble;

    test_guest_clear(kPlayers, kTableBytes);
    test_guest_clear(kSnapshotArea, kPlayerBytes);
    // Indices below kSideSize go to side 0 and the rest to side 1. The extra record also carries
    // index 0 but has side -1, so a record cannot be identified by its own index alone.
    for (uint32_t i = 0; i < kPlayerCount; ++i) reset_player(player(i), i, i < kSideSize ? 0 : 1);
    reset_player(kExtra, 0, -1);
    test_guest_clear(kDistances, kDistanceRowBytes * kPlayerCount);

    test_guest_clear(kMatchBlock, kMatchBlockEnd - kMatchBlock);
    // The block has just been cleared, so x, y and z are already zero here; what put_vec adds is
    // its default fourth component. The slots that follow do need a value, since a cleared slot
    // would name player 0 instead of nobody. The tick slot alone rests at 0.
    for (uint32_t v = 0; v < kBallVectors; ++v) put_vec(kBallState + 16 * v, 0, 0, 0);
    for (uint32_t s = 0; s < kSlotCount; ++s) set_slot(s, s == kTickSlot ? 0 : kNoPlayer);
    store32(kMatchSituation, 0);
}

// The whole record is zeroed first and then only the fields whose resting value is not plain zero
// are written. The record address and the index are separate arguments and nothing checks that
// they agree, which is what lets the extra record reuse index 0.
void MatchTest::reset_player(GuestVa r, uint32_t index, int32_t side) {
    test_guest_clear(r, kPlayerBytes);
    store32(r + kOwnIndex, index);
    for (uint32_t v : {kVecA, kPosition, kVecB, kTarget, kStep, kVecE, kVecF, kVecI, kVecJ, kVecK, kVecL, kVecM})
        put_vec(r + v, 0, 0, 0);
    put_vec(r + kVecG, 1, 0, 0);
    put_vec(r + kDirH, 1, 0, 0);
    // The last index of each side gets 0.15 and the others 0.1. For the extra record, reset with
    // index 0, this gives 0.1.
    guest_store<float>(r + kLastFactor, index == kSideSize - 1 || index == kPlayerCount - 1 ? 0.15f : 0.1f);
    guest_store<float>(r + kRateA, kResetSpeed);
    guest_store<float>(r + kSpeed, kResetSpeed);
    // The four angle fields are written as a bit pattern and not as a float, so the marker for no
    // angle reaches memory exactly and can be compared as a word.
    for (uint32_t m : {kMoveHeading, kMarkB, kMarkC, kMarkD}) store32(r + m, kNoAngleBits);
    guest_store<float>(r + kLevel, 100.0f);
    store32(r + kState, kNoPlayer);
    store32(r + kWord596, 10);
    store32(r + kWord612, 10);
    store32(r + kWord620, 999);
    store32(r + kSide, static_cast<uint32_t>(side));
    // The pad field decides whether a player counts as controlled: the fakes below compare it with
    // kNoPlayer. A zero left by the clear would mean pad 0, making the whole table controlled.
    store32(r + kPad, kNoPlayer);
    const float triple[3] = {0.55f, 0.65f, 0.61f};
    for (uint32_t i = 0; i < 3; ++i) guest_store<float>(r + kSetupTriple + 4 * i, triple[i]);
}

// Writes four floats, 16 bytes, so the target must have room for the fourth component even where a
// caller thinks only of x, y and z.
void MatchTest::put_vec(GuestVa va, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    for (uint32_t i = 0; i < 4; ++i) guest_store<float>(va + 4 * i, v[i]);
}


namespace match_test {
CallRecorder::~CallRecorder() {
    // Last first, so an address faked twice ends with the routine it began with.
    while (!fakes_.empty()) fakes_.pop_back();
}

// Must run at the fake's entry, before ret moves esp: the return address is then at esp and
// argument n at esp + 4 + 4n, so argument 2 is at esp + 12. The result refers into calls_, and a
// later push_back can move that storage. Callers that go on to run an answer therefore copy the
// entry, since an answer may itself call a faked routine and log again.
const GuestCall& CallRecorder::log_(GuestVa va, unsigned words) {
    GuestCall c{va, load32(cpu.esp), {}};
    for (unsigned i = 0; i < words; ++i) c.words.push_back(load32(cpu.esp + 4 + 4 * i));
    calls_.push_back(std::move(c));
    return calls_.back();
}

// Logs and returns without setting eax, so it suits routines whose result the caller does not use.
// The lambda holds this recorder's address, so the recorder has to stay where it is for as long as
// the fake is in force.
void CallRecorder::fake(GuestVa va, unsigned words) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, words] {
        log_(va, words);
        ret();
    }));
}

// A constant answer is the general form with a lambda that ignores the call; eax is copied into
// the lambda, so changing the caller's variable afterwards has no effect.
void CallRecorder::fake(GuestVa va, unsigned words, uint32_t eax, uint32_t pops) {
    fake(va, words, [eax](const GuestCall&) { return eax; }, pops);
}

// The order inside the fake matters: the call is logged, the answer is worked out while the
// arguments are still on the guest stack, eax is set, and only then does ret leave. The pops value
// goes to ret for routines that remove their own arguments; a wrong value leaves the caller's esp
// shifted.
void CallRecorder::fake(GuestVa va, unsigned words, Answer answer, uint32_t pops) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, words, answer = std::move(answer), pops] {
        const GuestCall c = log_(va, words);
        answer_eax(answer(c));
        ret(pops);
    }));
}

void CallRecorder::fake_f(GuestVa va, unsigned words, double st0, uint32_t pops) {
    fake_f(va, words, [st0](const GuestCall&) { return st0; }, pops);
}

// Floating results go back on the x87 stack, as 32-bit x86 code expects them in st0. The caller
// then has to pop that value, so faking a float routine with the integer form, or the reverse,
// would unbalance the x87 stack.
void CallRecorder::fake_f(GuestVa va, unsigned words, FloatAnswer answer, uint32_t pops) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, words, answer = std::move(answer), pops] {
        const GuestCall c = log_(va, words);
        fld(answer(c));
        ret(pops);
    }));
}

// A forbidden call does not stop the run: the failure is recorded with the guest return address,
// which points at the caller, and the routine answers 0. It is logged without arguments.
void CallRecorder::forbid(GuestVa va, std::string name) {
    fake(va, 0, [name = std::move(name)](const GuestCall& c) {
        ADD_FAILURE() << name << " called (from 0x" << std::hex << c.return_va << ")";
        return 0u;
    });
}

// Returns copies in call order, so the result stays valid when more calls are logged or the log is
// cleared.
std::vector<GuestCall> CallRecorder::of(GuestVa va) const {
    std::vector<GuestCall> v;
    for (const GuestCall& c : calls_)
        if (c.va == va) v.push_back(c);
    return v;
}

// Gives only the addresses, with repeated calls repeated, so that a test can compare a whole
// sequence in one expectation.
std::vector<GuestVa> CallRecorder::order() const {
    std::vector<GuestVa> v;
    for (const GuestCall& c : calls_) v.push_back(c.va);
    return v;
}


// Each request first records its bound, then takes the front of the script. With the script empty
// the fallback is asked with the bound, and without a fallback the test fails and 0 is returned,
// which lets the run go on. Script values are not checked against the bound. The fake holds this
// object's address, so it must outlive the recorder's fakes.
void ScriptedRandom::install(CallRecorder& recorder) {
    recorder.fake(gva::RandomBelow, 1, [this](const GuestCall& c) {
        const uint32_t n = c.word(0);
        bounds.push_back(n);
        if (script.empty()) {
            if (fallback) return fallback(n);
            ADD_FAILURE() << "unscripted RandomBelow(" << n << ")";
            return 0u;
        }
        const uint32_t v = script.front();
        script.pop_front();
        return v;
    });
}

// Guest code that switches through a table reads the branch address from data, so the table has to
// exist in guest memory before the routine runs. Entry i is a 32-bit address at labels + 4i; entry
// 3 is at +12.
void write_jump_labels(GuestVa labels, const std::vector<GuestVa>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) store32(labels + 4 * static_cast<uint32_t>(i), cases[i]);
}

// In a two-step switch the byte found for the case is the index into the label table, so several
// cases can share a label. One byte is written per case, without padding or a terminator, and each
// must be below the number of labels written.
void write_jump_bytes(GuestVa bytes, const std::vector<uint8_t>& index) {
    for (size_t i = 0; i < index.size(); ++i) store8(bytes + static_cast<uint32_t>(i), index[i]);
}
}  // namespace match_test


// ---------------------------------------------------------------------------------------------
// The task decisions.

void DecisionTest::SetUp() {
    // Adds to the base state what the decision code reads: its constants, the candidate table, two
    // linked side records with their player entries, and the frame timing. The lane constants go
    // in before the decision constants, so the latter win at a shared address.
    MatchTest::SetUp();
    for (const auto& k : lane_reference::kOwnConstants) guest_store<float>(k.va, k.value);
    for (const TitleConstant& k : kDecisionConstants) guest_store<float>(k.va, k.value);
    guest_store<double>(kStepSlot1Offset, kStepSlot1OffsetValue);
    for (uint32_t i = 0; i < 5; ++i) store32(kTaskFlagWordsVa + 4 * i, kTaskFlagWordValues[i]);

    // The table is 64 records of 48 bytes. The first word of a record is its number counted from
    // 1, so candidate 0 holds 1 and candidate 63 holds 64. Guest code and the pick fakes find the
    // table through the pointer at 0x33E37C and not by a fixed address.
    test_guest_clear(kCandidateTable, 48 * 64);
    for (uint32_t i = 0; i < 64; ++i) store32(candidate(i), i + 1);
    store32(0x33E37C, kCandidateTable);

    // One clear spans from the first side record to the end of the last entry, which relies on the
    // entries lying after the records in the guest layout.
    test_guest_clear(kSideRecords, kSideEntries + kSideEntryBytes * kPlayerCount - kSideRecords);
    for (uint32_t s = 0; s < 2; ++s) {
        const GuestVa side = side_record(s);
        store32(kSidePointers[s], side);
        // The word at +8 is the side's direction, 1 for side 0 and -1 for side 1, and the word at
        // +36 leads to the opposing record. An entry starts with its player's index, kSideSize * s
        // + i, and points back to its side at +1168. Code can so go from an entry to its side and
        // on to the opponents.
        guest_store<float>(side + 8, s == 0 ? 1.0f : -1.0f);
        store32(side + 36, side_record(1 - s));
        for (uint32_t i = 0; i < kSideSize; ++i) {
            store32(side_entry(s, i) + 0, kSideSize * s + i);
            store32(side_entry(s, i) + 1168, side);
        }
        set_side_list(s, kSideSize);
    }

    // Refresh rate, frame step and rate scale are set together because they describe the same
    // timing. A test that changes one has to decide whether the others still fit it.
    set_refresh_rate(60);
    guest_store<float>(flow_block::kFrameStep, kTestFrameStep);
    guest_store<float>(flow_block::kFrameRateScale, 1.0f);
    guest_store<float>(flow_block::kSideMeter, 0.0f);
    guest_store<float>(flow_block::kSideMeter + 4, 0.0f);
}

// Rebuilds the list from the first count entries: the head is at +40 of the side, the link at
// +1164 of an entry, and 0 ends it. A count of 3 links 0 to 1 to 2 and then 0; a count of 0 clears
// the head. Entries past the count keep their old links but are no longer reached. The count must
// not exceed kSideSize, or the links run beyond the side's entries.
void DecisionTest::set_side_list(uint32_t s, uint32_t count) {
    store32(side_record(s) + 40, count != 0 ? side_entry(s, 0) : 0);
    for (uint32_t i = 0; i < count; ++i) store32(side_entry(s, i) + 1164, i + 1 < count ? side_entry(s, i + 1) : 0);
}

void DecisionTest::set_refresh_rate(uint32_t hz) { store32(flow_block::kRefreshRate, hz); }

namespace match_test {
// Replaces the weighted pick by a scripted one. Before answering it copies the scores then in the
// table, so a test can check what the caller had offered at that moment. The script holds slots
// counted from 0: slot 2 returns the address table + 96. With no slot left the test fails and the
// first candidate is returned, so that the caller still gets a usable address.
void ScriptedPick::install(CallRecorder& recorder) {
    recorder.fake(gva::RandomTreePick, 1, [this](const GuestCall& c) {
        counts.push_back(c.word(0));
        std::vector<uint32_t> seen;
        // The scores are kept as raw bits for exact comparison. The limit of 64 is the size of the
        // table laid out in DecisionTest::SetUp, so a wild count does not read past it.
        for (uint32_t i = 0; i < c.word(0) && i < 64; ++i) seen.push_back(load32(load32(0x33E37C) + 48 * i + 4));
        scores.push_back(std::move(seen));
        if (slots.empty()) {
            ADD_FAILURE() << "unscripted RandomTreePick(" << c.word(0) << ")";
            return load32(0x33E37C);
        }
        const uint32_t s = slots.front();
        slots.pop_front();
        return load32(0x33E37C) + 48 * s;
    });
}

// Small working models of three position tests, reading the same arguments and constants from
// guest memory at call time. The two comparison constants come from fixed guest addresses, so the
// constants of the fixture must be in place before a call.
void fake_side_tests(CallRecorder& recorder) {
    // The offset's sign is taken from direction times minus z, and the magnitude from a constant.
    // The comparison is strict, so a product equal to the threshold falls on the negative side.
    recorder.fake_f(gva::ScaledSignOfZOffset, 2, [](const GuestCall& c) {
        const float v = f32_from_bits(c.word(1)) * (0.0f - guest_load<float>(c.word(0) + 8));
        const double k = guest_load<float>(0x231228);
        return v > guest_load<float>(0x2311D8) ? k : -k;
    });
    // The last two arguments count only through the sign of their product: below the threshold z
    // is negated, otherwise it is left as it is. With signs 1 and -1 and a threshold of 0, a z of
    // -30 becomes 30 and lies above a limit of 20. A z exactly on the limit is not above it.
    recorder.fake(gva::IsZScaledAbove, 4, [](const GuestCall& c) {
        const float sign = f32_from_bits(c.word(2)) * f32_from_bits(c.word(3)) < guest_load<float>(0x2311D8) ? -1.0f : 1.0f;
        return guest_load<float>(c.word(0) + 8) * sign > f32_from_bits(c.word(1)) ? 1u : 0u;
    });
    // The point's x is multiplied by the direction and compared strictly. With x 50 and direction
    // -1 the value is -50, which is below a limit of 0.
    recorder.fake(gva::IsXScaledBelow, 3, [](const GuestCall& c) {
        return guest_load<float>(c.word(0)) * f32_from_bits(c.word(2)) < f32_from_bits(c.word(1)) ? 1u : 0u;
    });
}

// The two times are read from the ball state when asked and not captured here, so a test sets them
// by writing the block, also between two calls.
void fake_ball_timing(CallRecorder& recorder) {
    recorder.fake_f(gva::GetBallFC4, 0, [](const GuestCall&) { return double(guest_load<float>(kBallState + 0xC4)); });
    recorder.fake_f(gva::GetBallFC8, 0, [](const GuestCall&) { return double(guest_load<float>(kBallState + 0xC8)); });
}
}  // namespace match_test


// ---------------------------------------------------------------------------------------------
// The match sides.

namespace match_test {
// A heap that hands out rising addresses from the test arena. The request whose number, counted
// from 0, equals refuse gets 0 back and leaves next unchanged. Along with the arguments it records
// the state of the list at 0x33E388 before the allocation, so a test can see in which order the
// caller books and allocates.
void SideHeap::install(CallRecorder& recorder) {
    recorder.fake(gva::TitleAlloc, 6, [this](const GuestCall& c) {
        const bool refused = requests.size() == refuse;
        HeapRequest r{c.words, refused ? 0 : next, load32(0x33E388), {}, load32(0x33EB5C), load32(0x33EB64)};
        // The copy stops at 500 words, 2000 bytes. From 0x33E38C that ends exactly at 0x33EB5C,
        // the next word recorded above, so a count that is out of range cannot drag later fields
        // into the list.
        for (uint32_t k = 0; k < r.count_before && k < 500; ++k) r.list_before.push_back(load32(0x33E38C + 4 * k));
        // Sizes are rounded up to 16 bytes, so a request for 20 advances next by 32. The arena
        // check is an expectation and does not stop the run; the block is still handed out.
        if (!refused) next += (c.word(1) + 15) & ~15u;
        EXPECT_LE(next, kSideArena + kSideArenaBytes) << "the test heap is full";
        requests.push_back(r);
        return r.block;
    });
    // Freed blocks are only noted, not reused, so an address identifies one allocation for the
    // whole test.
    recorder.fake(gva::TitleFree, 1, [this](const GuestCall& c) {
        freed.push_back(c.word(0));
        return 1u;
    });
}
}  // namespace match_test

// The sides here are built by the title's own CreateMatchSides and not by hand. The heap and the
// controlled-player count must therefore be faked before that call, and the arena must already
// carry its fill pattern, which shows up fields the creator leaves unwritten.
void SideTest::SetUp() {
    MatchTest::SetUp();
    for (const TitleConstant& k : kSideConstants) guest_store<float>(k.va, k.value);
    test_guest_clear(kSideArena, kSideArenaBytes);
    fill_pattern(kSideArena, kSideArenaBytes, 0xA5A50000);  // what the heap hands out is not zeroed
    heap.install(calls);
    fake_count_controlled_side_players(calls);
    call_guest_v(gva::CreateMatchSides, {});
    // Spreads the players so that no two share a place: player 0 stands at x -1000, z -400, and
    // player 10 at x 0, z 0. The positions are written after the sides are created, so the creator
    // itself sees the base state's positions.
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 100.0f * i - 1000.0f, 0.0f, 40.0f * i - 400.0f);
}

// Follows k links from the side's list head, so it reflects the list's present order and not the
// order of allocation. A list shorter than k + 1 entries gives 0.
GuestVa SideTest::entry(uint32_t s, uint32_t k) {
    GuestVa e = load32(side(s) + 40);
    for (uint32_t i = 0; i < k && e != 0; ++i) e = load32(e + 1164);
    return e;
}

// Reads the player index of each entry in list order. Stopping at 20 entries keeps a list that
// loops back on itself from hanging the test; it then shows up as a wrong result.
std::vector<uint32_t> SideTest::list_players(uint32_t s) {
    std::vector<uint32_t> v;
    for (GuestVa e = load32(side(s) + 40); e != 0 && v.size() < 20; e = load32(e + 1164)) v.push_back(load32(e));
    return v;
}

namespace match_test {
// Counts pads different from kNoPlayer in the side's eleven records: side 1 covers 11 to 21. The
// side is read as signed, and a negative one, such as the -1 of the extra record, fails the loop
// condition at once and counts 0. The bound on i keeps a larger side number inside the table.
void fake_count_controlled_side_players(CallRecorder& recorder) {
    recorder.fake(gva::CountControlledSidePlayers, 1, [](const GuestCall& c) {
        const int32_t s = static_cast<int32_t>(c.word(0));
        uint32_t n = 0;
        for (int32_t i = 11 * s; s >= 0 && i < 11 * s + 11 && i < static_cast<int32_t>(kPlayerCount); ++i)
            n += load32(player_at(static_cast<uint32_t>(i)) + kPad) != kNoPlayer;
        return n;
    });
}

// A float left on the x87 stack, or one popped too many, would not spoil this call but a later
// one. Comparing the top around the call names the routine that caused it. The result in eax is
// passed through.
uint32_t call_balanced(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t top = cpu.x87_top;
    const uint32_t eax = call_guest(va, args);
    EXPECT_EQ(cpu.x87_top, top) << "x87 stack not balanced by 0x" << std::hex << va;
    return eax;
}
}  // namespace match_test

uint32_t SideTest::ask(GuestVa va, std::initializer_list<uint32_t> args) { return match_test::call_balanced(va, args); }


// ---------------------------------------------------------------------------------------------
// The player motion code.

void MotionTest::SetUp() {
    // Works on the decision state and then replaces its frame step by the motion tests' own, so
    // the base SetUp has to come first. Both sides start at level 2.
    DecisionTest::SetUp();
    for (const TitleConstant& c : kMotionConstants) guest_store<float>(c.va, c.value);
    for (uint32_t s = 0; s < 2; ++s) set_side_level(s, 2);
    guest_store<float>(flow_block::kFrameStep, kMotionFrameStep);
    store32(flow_block::kFlowOptionA, 0);
}

namespace match_test {
namespace {
// Float arguments lie on the guest stack as 32-bit patterns, so they are reinterpreted and not
// converted.
float word_f(const GuestCall& c, unsigned n) { return f32_from_bits(c.word(n)); }
}  // namespace

// Models the geometric helpers that the motion code calls, in terms of guest records and lists, so
// that a test steers them by placing players. It includes the side tests, so a fixture that calls
// this needs no separate call to fake_side_tests.
void fake_motion_core(CallRecorder& recorder) {
    fake_side_tests(recorder);
    // Distance in the ground plane: y is left out. The squares are formed in double, and the
    // comparison is strict, so offsets 3 and 4 against a radius of 5 answer 0.
    recorder.fake(gva::PlayerWithinXZ, 3, [](const GuestCall& c) {
        const GuestVa r = player_at(c.word(0));
        const float dx = guest_load<float>(r + kPosX) - guest_load<float>(c.word(1) + 0);
        const float dz = guest_load<float>(r + kPosZ) - guest_load<float>(c.word(1) + 8);
        return std::sqrt(double(dx) * dx + double(dz) * dz) < word_f(c, 2) ? 1u : 0u;
    });
    // Multiplying both sides by the direction turns the comparison round for a side playing the
    // other way: x 10 against 20 with direction -1 compares -10 with -20, and the first is ahead.
    recorder.fake(gva::IsAheadX, 3, [](const GuestCall& c) {
        const float d = word_f(c, 2);
        return guest_load<float>(c.word(0)) * d > guest_load<float>(c.word(1)) * d ? 1u : 0u;
    });
    // The answer is put together from guest calls to IsZScaledAbove, so those also appear in the
    // log after this call. The upper limit, argument 2, is asked first with sign 1; the lower one,
    // argument 1, is asked with sign -1 only if the first test says no. A test that counts calls
    // sees one or two of them.
    recorder.fake(gva::IsZOutside, 4, [](const GuestCall& c) {
        guest::HostRoutine rt;
        const uint32_t one = f32_bits(1.0f), minus_one = f32_bits(-1.0f);
        if (call_cdecl(rt, gva::IsZScaledAbove, gva::IsZOutside, {c.word(0), c.word(2), one, c.word(3)}) != 0)
            return 1u;
        return call_cdecl(rt, gva::IsZScaledAbove, gva::IsZOutside, {c.word(0), c.word(1), minus_one, c.word(3)});
    });
    // The limits are given in the side's own direction, maximum first and minimum second. The
    // clamped value is multiplied by the direction again to return to world space, which is right
    // as long as the direction is 1 or -1. With x -50, direction -1 and maximum 40, the scaled 50
    // is cut to 40 and -40 is stored. The answer is 1 only when x was changed.
    recorder.fake(gva::ClampXScaled, 4, [](const GuestCall& c) {
        const float d = word_f(c, 3), x = guest_load<float>(c.word(0)) * d, max = word_f(c, 1), min = word_f(c, 2);
        if (x > max) {
            guest_store<float>(c.word(0), max * d);
            return 1u;
        }
        if (x < min) {
            guest_store<float>(c.word(0), min * d);
            return 1u;
        }
        return 0u;
    });
    // Unlike the x clamp, the lower limit comes first and as a positive amount that is negated
    // here. Limits 25 and 20 thus allow scaled z from -25 to 20: a z of 30 with direction 1
    // becomes 20, and a z of -30 becomes -25.
    recorder.fake(gva::ClampZScaled, 4, [](const GuestCall& c) {
        const float d = word_f(c, 3), z = guest_load<float>(c.word(0) + 8) * d;
        if (z > word_f(c, 2)) {
            guest_store<float>(c.word(0) + 8, word_f(c, 2) * d);
            return 1u;
        }
        if (z < -word_f(c, 1)) {
            guest_store<float>(c.word(0) + 8, -word_f(c, 1) * d);
            return 1u;
        }
        return 0u;
    });
    // Compares squared distances, starting from 12960000, which is 3600 squared. A player 3600 or
    // more away is so not found, and kNoPlayer comes back when nobody is nearer. The comparison is
    // strict, so of two equally near players the earlier in the list stays. The third argument is
    // logged but has no influence.
    recorder.fake(gva::NearestSidePlayerToPoint, 3, [](const GuestCall& c) {
        uint32_t best = kNoPlayer;
        float best_q = 12960000.0f;
        for (GuestVa e = load32(c.word(1) + motion_fields::kSideFirstEntry); e != 0;
             e = load32(e + motion_fields::kEntryNext)) {
            const GuestVa r = player_at(load32(e + motion_fields::kEntryPlayer));
            const float dx = guest_load<float>(r + kPosX) - guest_load<float>(c.word(0) + 0);
            const float dz = guest_load<float>(r + kPosZ) - guest_load<float>(c.word(0) + 8);
            const float q = dx * dx + dz * dz;
            if (q < best_q) {
                best_q = q;
                best = load32(e + motion_fields::kEntryPlayer);
            }
        }
        return best;
    });
    // Returns the first entry in list order that has both role 4 and the turned field at exactly
    // 1, or 0 if there is none.
    recorder.fake(gva::FindSideEntryRole4Flag176, 1, [](const GuestCall& c) {
        for (GuestVa e = load32(c.word(0) + motion_fields::kSideFirstEntry); e != 0;
             e = load32(e + motion_fields::kEntryNext))
            if (load32(e + motion_fields::kEntryRole) == 4 && load32(e + motion_fields::kEntryTurned) == 1) return e;
        return 0u;
    });
    recorder.fake(gva::SideEntryStep, 1);
}

// Replaces both root routines by the library's square root, so expected values can be computed
// with ordinary arithmetic. There is no guard here: the inverse root of 0 is infinite, and a
// negative argument gives NaN.
void fake_exact_roots(CallRecorder& recorder) {
    recorder.fake_f(gva::SqrtFast, 1, [](const GuestCall& c) { return double(std::sqrt(word_f(c, 0))); });
    recorder.fake_f(gva::InvSqrtFast, 1, [](const GuestCall& c) { return double(1.0f / std::sqrt(word_f(c, 0))); });
}

// Observes a routine without replacing it: the call is logged first, while esp still points at the
// return address, and then the routine that was installed before runs. The spy itself sets no
// result and does not return to the guest; both are left to that routine. The lambda uses fake_
// only when called, by which time the constructor has assigned it.
CallSpy::CallSpy(GuestVa va, unsigned words) {
    fake_ = std::make_unique<ScopedFake>(va, [this, va, words] {
        GuestCall c{va, load32(cpu.esp), {}};
        for (unsigned i = 0; i < words; ++i) c.words.push_back(load32(cpu.esp + 4 + 4 * i));
        calls_.push_back(std::move(c));
        fake_->previous()();
    });
}
}  // namespace match_test


// ---------------------------------------------------------------------------------------------
// The run scorers and makers.

void RunTest::SetUp() {
    // The motion helpers are modelled here and not left to the title, so a score depends on the
    // players' places and on the constants written above. Any answer a test wants to differ must
    // be faked after this.
    DecisionTest::SetUp();
    for (const TitleConstant& k : kRunConstants) guest_store<float>(k.va, k.value);
    store32(kKind19FlagWordVa, kKind19FlagWordValue);
    fake_motion_core(calls);
    fake_classify_x_scaled(calls);
}

// Reads the reference's constants back from guest memory, so the reference and the routine under
// test compute with the same numbers, including any a test has altered. The 16-bit table at
// 0x244E80 is used in place through the host's view of guest memory and not copied. The frame step
// is the one in force at this call, so ask again after changing it.
lane_reference::Constants RunTest::lane_constants() {
    return lane_reference::constants_from([](uint32_t va) { return k(va); },
                                          reinterpret_cast<const uint16_t*>(test_guest_window() + 0x244E80),
                                          k(flow_block::kFrameStep));
}

// Reads through the same guest addresses as the title does, so it has to be called after SetUp and
// after any change a test makes to a constant.
run_reference::Constants RunTest::run_constants() {
    return run_reference::constants_from([](uint32_t va) { return k(va); });
}

namespace match_test {
// Answers 1 above the first limit, 2 below the second and 0 between them, with both limits counted
// as between. An x of -30 with direction -1 scales to 30 and is class 1 against an upper limit of
// 20. If the limits overlap, the upper test wins.
void fake_classify_x_scaled(CallRecorder& recorder) {
    recorder.fake(gva::ClassifyXScaled, 4, [](const GuestCall& c) {
        const float x = guest_load<float>(c.word(0)) * f32_from_bits(c.word(3));
        return x > f32_from_bits(c.word(1)) ? 1u : x < f32_from_bits(c.word(2)) ? 2u : 0u;
    });
}

// Gives the record's address while logging who asked. The index is taken as signed, so a negative
// index or one from kPlayerCount upwards answers 0 and not an address outside the table.
void log_get_player(CallRecorder& recorder) {
    recorder.fake(gva::GetPlayer, 1, [](const GuestCall& c) {
        const int32_t i = static_cast<int32_t>(c.word(0));
        return i >= 0 && i < static_cast<int32_t>(kPlayerCount) ? player_at(static_cast<uint32_t>(i)) : 0u;
    });
}

// Answers the flag bits that matched and not 1: flags 0x30 asked with 0x10 give 0x10. A caller
// that compares the result with 1 behaves differently from one that tests it for zero.
void log_obj_test_flags(CallRecorder& recorder) {
    recorder.fake(gva::ObjTestFlags, 2, [](const GuestCall& c) { return load32(c.word(0) + kFlags) & c.word(1); });
}

// Lists the masks in the order asked, which shows the path a routine took through its flag tests.
// It needs ObjTestFlags to have been faked with two logged words, because the mask is the second.
std::vector<uint32_t> masks_asked(const CallRecorder& recorder) {
    std::vector<uint32_t> m;
    for (const GuestCall& c : recorder.of(gva::ObjTestFlags)) m.push_back(c.word(1));
    return m;
}
}  // namespace match_test


// ---------------------------------------------------------------------------------------------
// The motion roots and the marking assignment.

namespace match_test {
// Scripts the weighted pick by record number counted from 1, unlike ScriptedPick, which counts
// slots from 0: record 3 is at table + 96. The order is script, then fallback, then a test failure
// with record 1. A fallback of 0 means that there is none. The weights on offer are copied before
// the pick, up to the 64 records of the table.
void OptionPick::install(CallRecorder& recorder) {
    recorder.fake(gva::RandomTreePick, 1, [this](const GuestCall& c) {
        const uint32_t n = c.word(0);
        counts.push_back(n);
        std::vector<float> w;
        for (uint32_t k = 1; k <= n && k <= 64; ++k)
            w.push_back(guest_load<float>(load32(0x33E37C) + 48 * (k - 1) + 4));
        weights.push_back(std::move(w));
        uint32_t record = fallback;
        if (!records.empty()) {
            record = records.front();
            records.pop_front();
        } else if (fallback == 0) {
            ADD_FAILURE() << "unscripted RandomTreePick(" << n << ")";
            record = 1;
        }
        return load32(0x33E37C) + 48 * (record - 1);
    });
}
}  // namespace match_test

// Gives the motion roots everything they branch on: flag masks, the jump tables, a situation and
// phase of 3, and the callees. The focus players and ball times are left to the test.
void MotionRootTest::SetUp() {
    MotionTest::SetUp();
    for (const TitleConstant& c : kMotionRootConstants) guest_store<float>(c.va, c.value);
    for (uint32_t n = 0; n < 8; ++n) store32(motion_fields::flag_mask_at(n), kMotionFlagMasks[n]);
    write_jump_labels(kRangeCaseTable, {kRangeLabels[0], kRangeLabels[1], kRangeLabels[2], kRangeLabels[3]});
    write_jump_labels(kSettingTable, {kSettingLabels[0], kSettingLabels[1], kSettingLabels[2]});
    // Both byte tables start with 17 zeros, which sends their 17 cases to the first label. A test
    // that wants another branch has to write the byte for its case.
    write_jump_bytes(kSettingBytes, std::vector<uint8_t>(17, 0));
    write_jump_labels(kMarginTable, {kMarginLabels[0], kMarginLabels[1], kMarginLabels[2]});
    write_jump_bytes(kMarginBytes, std::vector<uint8_t>(17, 0));
    write_jump_labels(kDrawTableB, {kDrawLabelsB[0], kDrawLabelsB[1], kDrawLabelsB[2], kDrawLabelsB[3]});
    write_jump_labels(kDrawTableC, {kDrawLabelsC[0], kDrawLabelsC[1], kDrawLabelsC[2], kDrawLabelsC[3]});
    set_situation(3);
    set_phase(3);

    fake_motion_core(calls);
    calls.fake(gva::DecideSideEntryRole, 2, 0);
    calls.fake(gva::UpdateEntryHeading, 1);
    // The argument is the address of a side record and not a side number, so it is compared with
    // both records; any other address answers kNoPlayer.
    calls.fake(gva::GetFocusPlayerIndex, 1, [this](const GuestCall& c) {
        return c.word(0) == side(0) ? focus[0] : c.word(0) == side(1) ? focus[1] : kNoPlayer;
    });
    calls.fake(gva::FindSideEntry, 2, [](const GuestCall& c) {
        for (GuestVa e = load32(c.word(1) + motion_fields::kSideFirstEntry); e != 0;
             e = load32(e + motion_fields::kEntryNext))
            if (load32(e + motion_fields::kEntryPlayer) == c.word(0)) return e;
        return 0u;
    });
    // Differs from the plain nearest search in whom it skips: the list's first entry is passed
    // over whoever it is, and so is the player named by the third argument. The range is again
    // below 3600, and kNoPlayer is the answer when nobody qualifies, as with a list of one entry.
    calls.fake(gva::NearestSidePlayerToPointExcept, 3, [](const GuestCall& c) {
        uint32_t best = kNoPlayer;
        float best_q = 12960000.0f;
        const GuestVa first = load32(c.word(1) + motion_fields::kSideFirstEntry);
        for (GuestVa e = first; e != 0; e = load32(e + motion_fields::kEntryNext)) {
            const uint32_t index = load32(e + motion_fields::kEntryPlayer);
            if (e == first || index == c.word(2)) continue;
            const float dx = guest_load<float>(player_at(index) + kPosX) - guest_load<float>(c.word(0) + 0);
            const float dz = guest_load<float>(player_at(index) + kPosZ) - guest_load<float>(c.word(0) + 8);
            const float q = dx * dx + dz * dz;
            if (q < best_q) {
                best_q = q;
                best = index;
            }
        }
        return best;
    });
    // Estimates frames as distance over speed, truncated, minus a lead that is itself truncated
    // and raised by one; both use the same speed. If the entry has the first flag mask set, the
    // speed is multiplied by 1.365. The result is held between the last two arguments, so with
    // limits 5 and 60 a raw -3 becomes 5. The player's speed must not be 0, since it is the
    // divisor.
    calls.fake(gva::EntryTravelTime, 4, [](const GuestCall& c) {
        const GuestVa r = player_at(load32(c.word(0) + motion_fields::kEntryPlayer));
        const bool quick = (load32(c.word(0) + motion_fields::kEntryFlags) & load32(motion_fields::flag_mask_at(0))) != 0;
        const float v = guest_load<float>(r + kSpeed) * (quick ? 1.365f : 1.0f);
        const int32_t frames = static_cast<int32_t>(f32_from_bits(c.word(1)) / v) -
                               (static_cast<int32_t>(guest_load<float>(0x231F5C) / v + guest_load<float>(0x2311C8)) + 1);
        const int32_t lo = static_cast<int32_t>(c.word(2)), hi = static_cast<int32_t>(c.word(3));
        return static_cast<uint32_t>(frames < lo ? lo : frames > hi ? hi : frames);
    });
    fake_count_controlled_side_players(calls);
    // Searches the side's records in index order and answers a record address, not an index, or 0
    // when nobody is controlled. The side number is not checked, so it has to be 0 or 1 to stay in
    // the table.
    calls.fake(gva::FirstControlledSidePlayer, 1, [](const GuestCall& c) {
        for (uint32_t i = 0; i < kSideSize; ++i)
            if (load32(player_at(kSideSize * c.word(0) + i) + kPad) != kNoPlayer) return player_at(kSideSize * c.word(0) + i);
        return 0u;
    });
}

void MotionRootTest::set_rate_scale(float s) { guest_store<float>(flow_block::kFrameRateScale, s); }

// Sets the two ball words at +0xC4 and +0xC8 together, which are the ones fake_ball_timing reads.
void MotionRootTest::set_ball_times(float run, float whole) {
    guest_store<float>(kBallState + 0xC4, run);
    guest_store<float>(kBallState + 0xC8, whole);
}


// ---------------------------------------------------------------------------------------------
// The goal-defending player.

void KeeperTest::SetUp() {
    // Stubs the keeper's surroundings so that a test picks a branch by setting members: the ball's
    // zone, mates, distance and button. The fakes read these members when they are called, so a
    // change between two calls takes effect without installing anything again.
    MatchTest::SetUp();
    for (const TitleConstant& k : kKeeperConstants) guest_store<float>(k.va, k.value);
    guest_store<double>(kCornerSpotVa, kCornerSpot);
    guest_store<double>(kGuardSpotVa, kGuardSpot);
    // Three pairs of words; the second word of the last pair is kNoPlayer. The table is written in
    // SetUp because the clears of the base fixture do not define it.
    const uint32_t table[] = {1, kConcededA, 3, kConcededB, 0, kNoPlayer};
    for (uint32_t i = 0; i < 6; ++i) store32(kConcededTable + 4 * i, table[i]);
    store32(kBlockButtonVa, kBlockButtonCode);
    set_period(0);
    set_attacking_side(0);

    fake_exact_roots(calls);
    random.install(calls);
    // Answers the requested state, as if the change had been accepted, but leaves the record's own
    // state field alone. Tests read the request from the log.
    calls.fake(gva::SetPlayerState, 5, [](const GuestCall& c) { return c.word(1); });
    calls.fake(gva::ApplyBallAction, 3);
    calls.fake(gva::SetModesByOwnerSide, 0);
    calls.fake(gva::IsBallInAttackedHalf, 1, [this](const GuestCall&) { return zone_half; });
    calls.fake(gva::IsBallInEndWing, 1, [this](const GuestCall&) { return zone_wing; });
    calls.fake(gva::IsBallInEndBox, 1, [this](const GuestCall&) { return zone_box; });
    calls.fake(gva::IsBallInOuterEndBox, 1, [this](const GuestCall&) { return zone_outer; });
    calls.fake(gva::FirstControlledSidePlayer, 1, [this](const GuestCall&) { return mate; });
    calls.fake(gva::PlayerButtonTestB, 2, [this](const GuestCall&) { return button; });
    calls.fake(gva::CountMatesTowardGoal, 1, [this](const GuestCall&) { return mates; });
    calls.fake_f(gva::PlayerDistance, 2, [this](const GuestCall&) { return double(distance); });
}

void KeeperTest::set_period(uint32_t period) { store32(flow_block::kMatchPeriod, period); }
void KeeperTest::set_attacking_side(uint32_t side) { store32(flow_block::kAttackingSide, side); }

// Periods 1, 3 and 4 count as swapped. Unswapped, side 0 gets -1 and side 1 gets 1; in period 1
// side 1 gets -1 and side 0 gets 1. The period is read from the flow block at the call, so
// set_period has to come before it.
float KeeperTest::end_sign(uint32_t side) {
    const uint32_t period = load32(flow_block::kMatchPeriod);
    const uint32_t swaps = period == 1 || period == 3 || period == 4 ? 1 : 0;
    return side == swaps ? -1.0f : 1.0f;
}

uint32_t KeeperTest::ask(GuestVa va, std::initializer_list<uint32_t> args) { return match_test::call_balanced(va, args); }


// ---------------------------------------------------------------------------------------------
// The action state and the player's model.

void PlayerModelTest::SetUp() {
    // Builds the small chain of objects that the model code walks: the model's first word leads to
    // the controller, and the controller leads to its parts at +176 and their number at +180. The
    // same number also stands in the model, and the two have to agree.
    MatchTest::SetUp();
    store32(kRigModel + 0, kRigController);
    store32(kRigModel + 4, kRigPartCount);
    store32(kRigController + 168, 1);
    store32(kRigController + 176, kRigParts);
    store32(kRigController + 180, kRigPartCount);
    store16(channel(0) + 2, 0xFFFF);
    store32(channel(0) + 12, kRigController);
    store16(channel(0) + 20, 1);
    for (uint32_t i = 0; i < 3; ++i) store32(channel(0) + 24 + 4 * i, kRigFirstWords[i]);
    // Parts are 56 bytes apart and each gets a 1 in the 16-bit field at +4.
    for (uint32_t i = 0; i < kRigPartCount; ++i) store16(kRigParts + 56 * i + 4, 1);
    calls.fake(gva::AnimPlay, 3);
    calls.fake(gva::AnimSetChannelFlag, 3);
}


// All players are made active and both side lists emptied, so a query sees nobody in a list until
// a test enters them. Period, side, step and option answers come from members.
void PlayerQueryTest::SetUp() {
    MatchTest::SetUp();
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_active(i, 1);
    for (auto& list : side_lists)
        for (uint32_t& e : list) e = kNoPlayer;
    random.install(calls);
    calls.fake(gva::PeriodSwapsEnds, 0, [this](const GuestCall&) { return swapped; });
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return static_cast<double>(frame_step); });
    calls.fake(gva::GetAttackingSide, 0, [this](const GuestCall&) { return attacking_side; });
    calls.fake(gva::SetAttackingSide, 1);
    // A list is walked with a cursor per side that survives between calls, so a caller has to
    // reset it before each walk. Any nonzero side argument is taken as side 1.
    calls.fake(gva::ResetSideListCursor, 1, [this](const GuestCall& c) {
        cursors[c.word(0) != 0 ? 1 : 0] = 0;
        return 0u;
    });
    // Steps over empty places and hands out the next player, moving the cursor past it. With
    // nobody, 4, nobody, 7 in the first places and the rest empty, calls answer 4, then 7, then
    // kNoPlayer, and go on answering kNoPlayer until the cursor is reset.
    calls.fake(gva::NextSideListEntry, 1, [this](const GuestCall& c) {
        const uint32_t s = c.word(0) != 0 ? 1 : 0;
        while (cursors[s] < 11 && side_lists[s][cursors[s]] == kNoPlayer) ++cursors[s];
        return cursors[s] < 11 ? side_lists[s][cursors[s]++] : kNoPlayer;
    });
    calls.fake(gva::GetFlowOptionC, 0, [this](const GuestCall&) { return option_c; });
    calls.fake(gva::GetFlowSideCount7, 1, [this](const GuestCall& c) { return side_count7[c.word(0) & 1]; });
    calls.fake(gva::RemapButtonCode, 2, [](const GuestCall& c) { return remap_mask(c.word(0), c.word(1)); });
    calls.fake(gva::RetargetSideMarker, 3);
    calls.fake(gva::ResetMarker2, 1);
    calls.fake_f(gva::Vec3SignedAngle, 2, [this](const GuestCall&) { return angle; });
}

// ---------------------------------------------------------------------------------------------
// The pass scores and the pass maker.

namespace match_test {
// Models the three helpers that the pass scores rest on, with the rearmost x and the points ahead
// of the mates supplied by the test.
void PassCore::install(CallRecorder& recorder) {
    recorder.fake_f(gva::SideRearmostX, 1, [this](const GuestCall&) { return double(rearmost); });
    // Writes a mate's meeting point through the third argument. The mate is found from the first
    // word of the entry passed second. His own position is used when the fourth argument is 4,
    // when the test has no point for his index, or when the point's x is NaN, which marks it as
    // unset. So a table of points may be filled for just a few mates.
    recorder.fake(gva::InterceptPoint, 4, [this](const GuestCall& c) {
        const uint32_t index = load32(c.word(1) + 0);
        const GuestVa mate = player_at(index);
        float p[3] = {guest_load<float>(mate + kPosX), guest_load<float>(mate + kPosY), guest_load<float>(mate + kPosZ)};
        if (c.word(3) != 4 && index < lead_points.size() && !std::isnan(lead_points[index][0])) {
            for (int i = 0; i < 3; ++i) p[i] = lead_points[index][i];
        }
        for (int i = 0; i < 3; ++i) guest_store<float>(c.word(2) + 4 * i, p[i]);
        return 0u;
    });
    // Turns x by the side's end and tests the far corner strips: more than 1170 along and more
    // than 750 to either side, both strict. In period 0 side 1 gets -1, so its player at x -1200,
    // z 800 is inside, since 1200 and 800 pass. This sign is the opposite of KeeperTest::end_sign:
    // it points at the end the side plays towards, not the one it starts from.
    recorder.fake(gva::PlayerInWideEndZone, 1, [](const GuestCall& c) {
        const uint32_t swaps = [] {
            const uint32_t period = load32(flow_block::kMatchPeriod);
            return period == 1 || period == 3 || period == 4 ? 1u : 0u;
        }();
        const float e = load32(c.word(0) + kSide) == 1 - swaps ? -1.0f : 1.0f;
        const float x = guest_load<float>(c.word(0) + kPosX), z = guest_load<float>(c.word(0) + kPosZ);
        return e * x > 1170.0f && std::fabs(z) > 750.0f ? 1u : 0u;
    });
}
}  // namespace match_test

void PassTest::SetUp() {
    // The loft and lead flag words are written next to the float constants because the pass code
    // reads them from data as well.
    DecisionTest::SetUp();
    for (const TitleConstant& k : kPassConstants) guest_store<float>(k.va, k.value);
    store32(kLoftFlagsVa, kLoftFlagsValue);
    store32(kLeadFlagsVa, kLeadFlagsValue);
    // Period 0, so the wide end zone's model sees the ends unswapped whatever an earlier test of
    // the program left in the flow block.
    store32(flow_block::kMatchPeriod, 0);
}

// Built the same way as in RunTest: constants, 16-bit table and frame step are read from guest
// memory at this moment, so a later change to them is not seen in the returned value.
lane_reference::Constants PassTest::lane_constants() {
    return lane_reference::constants_from([](uint32_t va) { return k(va); },
                                          reinterpret_cast<const uint16_t*>(test_guest_window() + 0x244E80),
                                          k(flow_block::kFrameStep));
}

// The frame step and rate scale are passed as values, so a test that calls set_rate_scale has to
// do so before it asks for these constants.
pass_reference::Constants PassTest::pass_constants() {
    return pass_reference::constants_from([](uint32_t va) { return k(va); }, k(flow_block::kFrameStep),
                                          k(flow_block::kFrameRateScale));
}

// Puts a player on the field in one call: position at a fixed height of 17, speed, movement per
// step and control. The speed and the step are independent here and nothing makes them agree. An
// uncontrolled player gets kNoPlayer as his pad, so placing a player again also takes control
// away.
void PassTest::place(uint32_t i, float x, float z, float speed, float mx, float mz, bool controlled) {
    set_position(player(i), x, 17.0f, z);
    guest_store<float>(player(i) + kSpeed, speed);
    put_vec(player(i) + kStep, mx, 0.0f, mz);
    store32(player(i) + kPad, controlled ? 1u : kNoPlayer);
}

void PassTest::set_rate_scale(float s) { guest_store<float>(flow_block::kFrameRateScale, s); }


// ---------------------------------------------------------------------------------------------
// The task pick and the two decision roots.
void TaskRootTest::SetUp() {
    // Sets up the task pick so that its branch depends on the phase and the answers on members.
    // The callees that decide roles, headings and flags are recorded but change no guest state, so
    // a record altered after a run was altered by the routine under test.
    DecisionTest::SetUp();
    for (const TitleConstant& c : kRootConstants) guest_store<float>(c.va, c.value);
    // Five phase cases share three labels: the first and fourth go to the pick, the second and
    // fifth to the chase, and the third to the window. The five penalty kinds below all lead to
    // one label.
    write_jump_labels(kRootPhaseTable, {kRootPick, kRootChase, kRootWindow, kRootPick, kRootChase});
    write_jump_labels(kPenaltyKindTable, {kPenaltyTaken, kPenaltyTaken, kPenaltyTaken, kPenaltyTaken, kPenaltyTaken});
    set_situation(3);
    set_phase(3);
    calls.fake(gva::DecideSideEntryRole, 2, [this](const GuestCall&) { return role_answer; });
    calls.fake(gva::SideEntryStep, 1);
    calls.fake(gva::UpdateEntryHeading, 1);
    calls.fake(gva::ResetMarker2, 1);
    calls.fake(gva::DecideSituationHeading, 2);
    calls.fake(gva::DecideOwnerLinkFlagA, 2);
    calls.fake(gva::DecideOwnerLinkFlagB, 2);
    calls.fake(gva::DecideOwnerLinkFlagC, 2);
    calls.fake(gva::DecideOwnerLinkFlagD, 2);
    calls.fake(gva::GetFocusPlayerIndex, 1, [this](const GuestCall& c) {
        return c.word(0) == side_record(0) ? focus[0] : c.word(0) == side_record(1) ? focus[1] : kNoPlayer;
    });
    fake_count_controlled_side_players(calls);
    // The routine has two outputs besides its float result: the meeting point through argument 4
    // and one float through argument 5, here -1. Both are written before the result is returned,
    // since the caller reads them afterwards.
    calls.fake_f(gva::PredictBallInterception, 7, [this](const GuestCall& c) {
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(4) + 4 * i, predicted[i]);
        guest_store<float>(c.word(5), -1.0f);
        return prediction;
    });
}

void TaskRootTest::set_rate_scale(float s) { guest_store<float>(flow_block::kFrameRateScale, s); }

// Fills the fields of a candidate that the pick reads and leaves its number at +0 as SetUp wrote
// it. The vector at +20 takes 16 bytes and ends at +36, clear of the flags at +40.
void TaskRootTest::put_candidate(uint32_t i, float score, uint32_t kind, uint32_t second, float x, float z,
                                 uint32_t flags) {
    const GuestVa c = candidate(i);
    guest_store<float>(c + 4, score);
    store32(c + 12, kind);
    store32(c + 16, second);
    put_vec(c + 20, x, 0.0f, z);
    store32(c + 40, flags);
}
// The goal-defending player's crossing prediction, zones and moves.

void KeeperMoveTest::SetUp() {
    // Adds the ball's crossing, the model's foot position and the sector tables to the keeper's
    // state. These fakes answer from members, so one test can move the foot or the crossing point
    // between calls.
    KeeperTest::SetUp();
    for (const TitleConstant& k : kCrossingConstants) guest_store<float>(k.va, k.value);
    // The eight sector entries carry numbers that tell them apart: table A's sector 2 has 102 and
    // 22, and table B's sector 2 has 202 and 32. A value seen in a logged call so shows both which
    // table and which sector were used.
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t s = 0; s < 4; ++s) {
            const GuestVa e = sector_entry(b != 0, s);
            store32(e + 0, (b ? 200 : 100) + s);
            store32(e + 4, 0);
            store32(e + 8, 0);
            store32(e + 12, (b ? 30 : 20) + s);
            store32((b ? kSectorTableB : kSectorTableA) + 4 * s, e);
        }
    // The player's facing vector: the plane's normal along x.
    put_vec(player(0) + player_record::kDirH, 1.0f, 0.0f, 0.0f, 0.0f);
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return double(frame_step); });
    calls.fake(gva::GetModelPartPos, 3, [this](const GuestCall& c) {
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(2) + 4 * i, foot[i]);
        return 0u;
    });
    // Writes the crossing point through the first argument and returns the time as the float
    // result; the two are independent members, so a test can pair a point with any time.
    calls.fake_f(gva::PredictBallPlaneCrossing, 3, [this](const GuestCall& c) {
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(0) + 4 * i, crossing[i]);
        return double(curved_t);
    });
    calls.fake(gva::TargetSectorByHeading, 3, [this](const GuestCall&) { return sector; });
    calls.fake(gva::ResetPlayerMarks, 1);
    calls.fake(gva::GetMatchSideWord20, 1, [this](const GuestCall&) { return level; });
    calls.fake(gva::CountControlledSidePlayers, 1, [this](const GuestCall&) { return controlled; });
    calls.fake_f(gva::PlaneProjectPoint, 3, [this](const GuestCall&) { return double(plane_distance); });
}

// Writes ball vectors 2 and 9, at +0x20 and +0x90, since the vectors are 16 bytes apart. The other
// ball vectors keep what they had.
void KeeperMoveTest::set_ball_path(float px, float py, float pz, float vx, float vy, float vz) {
    put_vec(kBallState + 0x20, px, py, pz);
    put_vec(kBallState + 0x90, vx, vy, vz);
}

// Lets an animation be sampled without a skeleton: applying a pose only remembers its time, and
// updating the matrices turns that time into bone positions. The two therefore have to be called
// in that order, or the bones show the previous time.
void KeeperAnimationTest::SetUp() {
    KeeperMoveTest::SetUp();
    store32(player(0) + player_record::kModel, kZoneModel);
    store32(player(0) + player_record::kModelObject, kZoneSkeleton);
    store32(kZoneModel + 12, kZoneModelParts);
    // Part p is tied to bone p + 3, so code that uses the part number as the bone number reads a
    // different matrix index from the one it should look up through this field.
    for (uint32_t p = 0; p < kZonePartCount; ++p) store32(kZoneModelParts + 120 * p + 44, p + 3);
    calls.fake(gva::AnimRegisterName, 1, kZoneAnim);
    calls.fake(gva::ModelFetchMatrices, 1);
    calls.fake(gva::ModelStoreMatrices, 1);
    calls.fake(gva::ModelApplyAnim, 4, [this](const GuestCall& c) {
        pose_time = f32_from_bits(c.word(2));
        return 0u;
    });
    // Every bone's translation row, at +48 of its 64-byte matrix, becomes (t, 2t, 2t). Its
    // distance from the origin is 3t, as 1 + 4 + 4 is 9, so a time of 0.5 puts it 1.5 away. The
    // loop covers three more matrices than there are parts because the bones start at 3.
    calls.fake(gva::EngSkeletonUpdateMatrices, 1, [this](const GuestCall&) {
        for (uint32_t b = 0; b < kZonePartCount + 3; ++b)
            put_vec(kZoneMatrices + 64 * b + 48, pose_time, 2.0f * pose_time, 2.0f * pose_time);
        return 0u;
    });
    calls.fake(gva::EngSkeletonGetMatrices, 1, kZoneMatrices);
    calls.fake_f(gva::GetFrameRateScale, 0, [this](const GuestCall&) { return double(rate_scale); });
}

// Writes the moves as entries of seven words and closes the list with one whose first word is
// kNoPlayer. The second word is 0x00500000 plus the id, so move 7 gets 0x00500007. The space at
// the address must hold one entry more than there are moves. The start is returned, which lets the
// call stand as an argument of set_zone_lists.
GuestVa KeeperAnimationTest::put_list(GuestVa at, std::initializer_list<ZoneMove> moves) {
    GuestVa e = at;
    for (const ZoneMove& m : moves) {
        const uint32_t w[7] = {m.id, 0x00500000 + m.id, static_cast<uint32_t>(m.frames), m.part, m.mirrored,
                               static_cast<uint32_t>(m.key1), static_cast<uint32_t>(m.key2)};
        for (uint32_t i = 0; i < 7; ++i) store32(e + 4 * i, w[i]);
        e += kZoneEntryBytes;
    }
    for (uint32_t i = 0; i < 7; ++i) store32(e + 4 * i, i == 0 ? kNoPlayer : 0);
    return at;
}

// A zone has one list in each of two pointer tables, and both are replaced together so that a test
// does not run with one of them left from an earlier zone set-up.
void KeeperAnimationTest::set_zone_lists(uint32_t zone, GuestVa a, GuestVa b) {
    store32(kZoneTableA + 4 * zone, a);
    store32(kZoneTableB + 4 * zone, b);
}


// ---------------------------------------------------------------------------------------------
// The second decision code.

namespace match_test {
// One row for each group selector: the routine, the address of its jump table, the four branch
// labels and four handlers. The first three handlers belong to the row; the fourth is shared, with
// lane handler A in rows 1 and 2, B in rows 3 and 4, and C in the last three. DecideBTest::SetUp
// writes the labels from here, so the order inside a row is the order of the cases.
const SelectorRow kSelectorRows[7] = {
    {gva::GroupSelector1, 0x108A77, {0x108A1D, 0x108A33, 0x108A49, 0x108A5F},
     {gva::SupportPointHandler1A, gva::SupportPointHandler1B, gva::SupportPointHandler1C, gva::FocusLaneHandlerA}},
    {gva::GroupSelector2, 0x10956F, {0x109515, 0x10952B, 0x109541, 0x109557},
     {gva::SupportPointHandler2A, gva::SupportPointHandler2B, gva::SupportPointHandler2C, gva::FocusLaneHandlerA}},
    {gva::GroupSelector3, 0x1099B0, {0x109956, 0x10996C, 0x109982, 0x109998},
     {gva::SupportPointHandler3A, gva::SupportPointHandler3B, gva::SupportPointHandler3C, gva::FocusLaneHandlerB}},
    {gva::GroupSelector4, 0x109F7C, {0x109F22, 0x109F38, 0x109F4E, 0x109F64},
     {gva::SupportPointHandler4A, gva::SupportPointHandler4B, gva::SupportPointHandler4C, gva::FocusLaneHandlerB}},
    {gva::GroupSelector5, 0x10B57C, {0x10B522, 0x10B538, 0x10B54E, 0x10B564},
     {gva::SupportPointHandler5A, gva::SupportPointHandler5B, gva::SupportPointHandler5C, gva::FocusLaneHandlerC}},
    {gva::GroupSelector6, 0x10C268, {0x10C20E, 0x10C224, 0x10C23A, 0x10C250},
     {gva::SupportPointHandler6A, gva::SupportPointHandler6B, gva::SupportPointHandler6C, gva::FocusLaneHandlerC}},
    {gva::GroupSelector7, 0x10D3B7, {0x10D35D, 0x10D373, 0x10D389, 0x10D39F},
     {gva::SupportPointHandler7A, gva::SupportPointHandler7B, gva::SupportPointHandler7C, gva::FocusLaneHandlerC}},
};
}  // namespace match_test

// Runs after DecisionTest::SetUp because it writes ten words at kTaskFlagWordsVa, where the base
// has put five. The flow marker starts at -1.
void DecideBTest::SetUp() {
    DecisionTest::SetUp();
    for (const TitleConstant& c : kDecideBConstants) guest_store<float>(c.va, c.value);
    for (uint32_t i = 0; i < 10; ++i) store32(kTaskFlagWordsVa + 4 * i, kButtonRow[i]);
    // The root table is the label array followed by its first two labels again, so the last two
    // cases take the same branches as the first two.
    std::vector<GuestVa> root(std::begin(kRootGroupLabels), std::end(kRootGroupLabels));
    root.push_back(kRootGroupLabels[0]);
    root.push_back(kRootGroupLabels[1]);
    write_jump_labels(kRootGroupTable, root);
    for (const SelectorRow& s : kSelectorRows) write_jump_labels(s.table, {s.labels[0], s.labels[1], s.labels[2], s.labels[3]});
    set_flow_marker(-1);
}

void DecideBTest::set_flow_marker(int32_t frames) { store32(flow_block::kFlowMarker, static_cast<uint32_t>(frames)); }

// Lays out a complete binary tree over the candidate table: 63 inner nodes and 64 leaves, 16 bytes
// each. A leaf has its candidate at +4 and no children; an inner node has its children at +8 and
// +12 and no candidate. Node 62 leads to 125 and 126, and leaf 126 holds candidate 63. The first
// word is zeroed in all nodes. The root's address goes to 0x33E378.
void DecideBTest::build_pick_tree() {
    // Node i (0 the root) has the children 2i + 1 and 2i + 2; nodes 63..126 are the leaves.
    for (uint32_t i = 0; i < 127; ++i) {
        const GuestVa node = kPickTreeNodes + 16 * i;
        store32(node + 0, 0);
        const bool leaf = i >= 63;
        store32(node + 4, leaf ? candidate(i - 63) : 0);
        store32(node + 8, leaf ? 0 : kPickTreeNodes + 16 * (2 * i + 1));
        store32(node + 12, leaf ? 0 : kPickTreeNodes + 16 * (2 * i + 2));
    }
    store32(0x33E378, kPickTreeNodes);
}


// ---------------------------------------------------------------------------------------------
// The match logic's per-frame player update and body step.

namespace match_test {
// Models the small accessors on the player's record itself, so that writes through a setter are
// seen by a later getter and by the test. Each one works on the record passed to it and keeps no
// state of its own.
void fake_player_accessors(CallRecorder& r) {
    r.fake(gva::PlayerIsControlled, 1, [](const GuestCall& c) { return load32(c.word(0) + kPad) != kNoPlayer ? 1u : 0u; });
    // The field is read as signed: 0 and negative values count as not set.
    r.fake(gva::IsPlayerField696Set, 1,
           [](const GuestCall& c) { return static_cast<int32_t>(load32(c.word(0) + kHandOver)) > 0 ? 1u : 0u; });
    // The setters store the second argument as a raw word, which also keeps a float's bits exact,
    // and answer the record. The field offset is copied into the lambda, because the loop variable
    // is gone by the time the fake is called.
    const FieldRoutine setters[] = {{gva::SetPlayerPadWord744, kPadHeld}, {gva::SetPlayerF520, kMoveHeading},
                                    {gva::SetPlayerF528, kMarkC},         {gva::SetPlayerF532, kMarkD}};
    for (const FieldRoutine& s : setters) {
        r.fake(s.routine, 2, [field = s.field](const GuestCall& c) {
            store32(c.word(0) + field, c.word(1));
            return c.word(0);
        });
    }
    r.fake_f(gva::GetPlayerF524, 1, [](const GuestCall& c) { return double(guest_load<float>(c.word(0) + kMarkB)); });
    // Compares as floats and not as words, so 0 and -0 are equal and a NaN is equal to nothing,
    // itself included.
    const FieldRoutine equals[] = {{gva::PlayerF520Equals, kMoveHeading}, {gva::PlayerF524Equals, kMarkB}};
    for (const FieldRoutine& e : equals) {
        r.fake(e.routine, 2,
               [field = e.field](const GuestCall& c) { return guest_load<float>(c.word(0) + field) == word_f(c, 1) ? 1u : 0u; });
    }
    const FieldRoutine flags[] = {{gva::ObjTestFlags, kFlags}, {gva::ObjTestFlags2, kFlags2}};
    for (const FieldRoutine& t : flags)
        r.fake(t.routine, 2, [field = t.field](const GuestCall& c) { return load32(c.word(0) + field) & c.word(1); });
    const FieldRoutine clears[] = {{gva::ObjClearFlags, kFlags}, {gva::ObjClearFlags2, kFlags2}};
    for (const FieldRoutine& t : clears) {
        r.fake(t.routine, 2, [field = t.field](const GuestCall& c) {
            store32(c.word(0) + field, load32(c.word(0) + field) & ~c.word(1));
            return c.word(0);
        });
    }
    r.fake(gva::ObjSetFlags2, 2, [](const GuestCall& c) {
        store32(c.word(0) + kFlags2, load32(c.word(0) + kFlags2) | c.word(1));
        return c.word(0);
    });
    // The level is held between 0 and 100: 90 plus 15 gives 100, and 10 minus 25 gives 0. The
    // amount may be negative, and the answer is 0 in each case.
    r.fake(gva::AddPlayerField544, 2, [](const GuestCall& c) {
        const float v = guest_load<float>(c.word(0) + kLevel) + word_f(c, 1);
        guest_store<float>(c.word(0) + kLevel, v > 100.0f ? 100.0f : v < 0.0f ? 0.0f : v);
        return 0u;
    });
    r.fake(gva::PlayerField544AtLeast, 2,
           [](const GuestCall& c) { return guest_load<float>(c.word(0) + kLevel) >= word_f(c, 1) ? 1u : 0u; });
    r.fake(gva::GetMatchSituation, 0, [](const GuestCall&) { return load32(kMatchSituation); });
    // Test A looks at the buttons newly pressed and test B at those held. A positive input lock
    // hides both, whatever the pad shows; a lock of 0 or below has no effect. The answer is 1 or
    // 0, not the matching bits.
    const FieldRoutine buttons[] = {{gva::PlayerButtonTestA, kPadPressed}, {gva::PlayerButtonTestB, kPadHeld}};
    for (const FieldRoutine& b : buttons) {
        r.fake(b.routine, 2, [field = b.field](const GuestCall& c) {
            if (static_cast<int32_t>(load32(c.word(0) + kInputLock)) > 0) return 0u;
            return (load32(c.word(0) + field) & c.word(1)) != 0 ? 1u : 0u;
        });
    }
}
}  // namespace match_test

// Surrounds the per-frame player update with fakes for what it reads and calls. One player is
// given a pad and made active, so the controlled branch is ready; the others stay uncontrolled and
// inactive from the base state.
void PlayerFrameTest::SetUp() {
    MatchTest::SetUp();
    store32(kTaskFlagWordsVa, kRole0Code);
    store8(0x34E120, 0);
    // The mode handlers are reached through a pointer table, so each mode gets its own faked
    // address. The address in the log then tells which mode was run.
    for (uint32_t m = 0; m < kFakeModes; ++m) {
        store32(kModeHandlers + 4 * m, mode_handler(m));
        calls.fake(mode_handler(m), 1);
    }
    fake_player_accessors(calls);
    fake_count_controlled_side_players(calls);
    calls.fake(gva::GetGameState, 0, [this](const GuestCall&) { return game_state; });
    calls.fake(gva::PadGetButtonMask, 1, [this](const GuestCall&) { return pad_mask; });
    calls.fake_f(gva::PadGetRightStickAngle, 1, [this](const GuestCall&) { return double(right_stick); });
    calls.fake_f(gva::PadGetLeftStickAngle, 1, [this](const GuestCall&) { return double(left_stick); });
    // Getter and setter share side_setting, so a formation the update sets is what it reads back
    // later in the same run. Any nonzero side argument stands for side 1.
    calls.fake(gva::GetMatchSideWord04, 1, [this](const GuestCall& c) { return side_setting[c.word(0) != 0]; });
    calls.fake(gva::SetSideFormation, 2, [this](const GuestCall& c) {
        side_setting[c.word(0) != 0] = c.word(1);
        return 0u;
    });
    calls.fake(gva::GetMatchSideWord20, 1, [this](const GuestCall& c) { return side_word20[c.word(0) != 0]; });
    calls.fake(gva::GetSideTeamId, 1, [](const GuestCall& c) { return 40 + c.word(0); });
    calls.fake(gva::GetBallOwnerPlayer, 0, [this](const GuestCall&) { return owner; });
    calls.fake(gva::IsValidEffectId, 1, [this](const GuestCall&) { return effect; });
    // Hands back the second argument unchanged, which takes the team's influence out of the values
    // a test expects.
    calls.fake_f(gva::TeamStatFactor2, 3, [](const GuestCall& c) { return double(word_f(c, 1)); });
    for (GuestVa va : {gva::StartSideEffect, gva::StopEffect, gva::RunSituationAction, gva::UpdateExtraPlayer,
                       gva::RunSideEntry})
        calls.fake(va, 1);
    store32(player(kPlayer) + kPad, kPadNumber);
    store32(player(kPlayer) + kActive, 1);
}

void PlayerFrameTest::run(GuestVa record) { call_guest_v(gva::UpdatePlayerFrame, {record}); }

namespace match_test {
// Writes path points whose coordinates depend on table, player and point, so a wrong index shows
// as a wrong number. A player's path is three points of 12 bytes, 36 in all: point 2 of player 1
// is at +60. The byte table maps set-up ids to cases by the remainder by 18, so id 20 takes case
// 2.
void write_setup_paths() {
    for (uint32_t c = 0; c < 17; ++c)
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            for (uint32_t k = 0; k < 3; ++k) {
                const GuestVa pt = kPathTables[c] + 36 * i + 12 * k;
                guest_store<float>(pt, path_x(c, i, k));
                guest_store<float>(pt + 4, path_y(k));
                guest_store<float>(pt + 8, path_z(i, k));
            }
    std::vector<uint8_t> bytes;
    for (uint32_t id = 0; id < 45; ++id) bytes.push_back(static_cast<uint8_t>(id % 18));
    write_jump_bytes(kPathCaseBytes, bytes);
    write_jump_labels(kPathCaseLabels, std::vector<GuestVa>(std::begin(kPathLabels), std::end(kPathLabels)));
}
}  // namespace match_test


// Combines the record-based accessors with exact roots and library sine and cosine, which makes
// the expected movement computable by ordinary arithmetic. The trigonometric fakes take their
// argument in radians.
void MoveModeTest::SetUp() {
    MatchTest::SetUp();
    for (const TitleConstant& k : kMoveModeConstants) guest_store<float>(k.va, k.value);
    fake_player_accessors(calls);
    fake_exact_roots(calls);
    calls.fake(gva::TargetSectorByHeading, 3, [this](const GuestCall&) { return sector; });
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return double(frame_step); });
    calls.fake_f(gva::SinFast, 1, [](const GuestCall& c) { return double(std::sin(word_f(c, 0))); });
    calls.fake_f(gva::CosFast, 1, [](const GuestCall& c) { return double(std::cos(word_f(c, 0))); });
    // The state request is answered as accepted and left to the log; the record's state field does
    // not change, so a handler that reads it back sees the old one.
    calls.fake(gva::SetPlayerState, 5, [](const GuestCall& c) { return c.word(1); });
    calls.fake(gva::GetSetupId, 0, [this](const GuestCall&) { return setup_id; });
    for (GuestVa va : {gva::PickPairedStates, gva::ResetSideListCursor, gva::SetBallOwner, gva::SetPrevBallOwner,
                       gva::SetAttackingSide, gva::PlaceObjectNode, gva::RunObjectModel})
        calls.fake(va, 1);
    set_phases(6, 0);
}


// ---------------------------------------------------------------------------------------------
// The ball's zone tests and predictions.

void BallPredictionTest::SetUp() {
    // Prepares a prediction run, in which the title steps the ball ahead. Roots, sine, cosine and
    // the ground contact are replaced; the rest of the stepping is the title's own.
    MatchTest::SetUp();
    for (const TitleConstant& c : kPredictionConstants) guest_store<float>(c.va, c.value);
    guest_store<double>(kMidBandVa, kMidBand);
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return double(frame_step); });
    calls.fake(gva::PeriodSwapsEnds, 0, [this](const GuestCall&) { return swaps; });
    const auto word_f = [](const GuestCall& c, unsigned n) { return double(f32_from_bits(c.word(n))); };
    // A value that is not positive gives 0, not NaN, so a vector that has shrunk to nothing can
    // pass through the length code.
    calls.fake_f(gva::SqrtFast, 1, [word_f](const GuestCall& c) {
        const double x = word_f(c, 0);
        return x > 0.0 ? std::sqrt(x) : 0.0;
    });
    calls.fake_f(gva::SinFast, 1, [word_f](const GuestCall& c) { return std::sin(word_f(c, 0)); });
    calls.fake_f(gva::CosFast, 1, [word_f](const GuestCall& c) { return std::cos(word_f(c, 0)); });
    // Models a bounce and deliberately disturbs the match block as a real contact does. A
    // prediction has to put those fields back, and expect_block_kept checks that. Each call is
    // counted, whether or not it ends in a contact, so contacts holds step numbers.
    calls.fake(gva::ResolveBallGroundContact, 4, [this](const GuestCall& c) {
        ++steps_run;
        // Keeps six processor values per call, in this fixed order, so a test can compare the
        // registers at the contact step by step.
        registers_at_contact.insert(registers_at_contact.end(),
                                    {cpu.eax, cpu.ecx, cpu.edx, cpu.ebp_frame, cpu.x87_status, cpu.x87_top});
        EXPECT_EQ(c.word(3), 1u) << "the contact is asked in its prediction form";
        const GuestVa out = c.word(0), next = c.word(1), prev = c.word(2);
        const float ny = f(next + 4);
        // A contact needs both: the ball is lower than before, and its height is at most the
        // radius. A ball resting at an unchanged height therefore does not bounce again. Written
        // as a negated condition, it also treats a NaN height as no contact. The ground flag is
        // cleared on this path, so it describes the latest step only.
        if (!(ny < f(prev + 4) && ny <= kBallRadius)) {
            store32(kGroundFlag, 0);
            heights.push_back(ny);
            return 0u;
        }
        put_vec(out, f(next), kBallRadius, f(next + 8));
        // Vertical speed is reversed and halved: -8 becomes 4. Vector 4 gets 1, 2 and 3 added to
        // its components, amounts that differ so that a component restored from the wrong place is
        // noticed.
        guest_store<float>(ball_vector(9) + 4, -0.5f * f(ball_vector(9) + 4));
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(ball_vector(4) + 4 * i, f(ball_vector(4) + 4 * i) + 1.0f + i);
        store32(kGroundFlag, 1);
        const uint32_t phase = load32(kMatchPhase);
        // In phase 5 or 6 the contact also moves the match to phase 2, keeps the old phase as the
        // previous one and restarts the phase ticks. In other phases these words are untouched.
        // The ball mode becomes 4 in both cases.
        if (phase == 5 || phase == 6) {
            store32(kPrevMatchPhase, phase);
            store32(kMatchPhase, 2);
            store32(kPhaseTicksVa, 0);
        }
        store32(kBallMode, 4);
        contacts.push_back(steps_run);
        heights.push_back(kBallRadius);
        return 1u;
    });
}

// Compares the block word by word with the copy in block_before, which the test has to take before
// the run. Comparing bits also tells 0 from -0. The size is asserted first, because the loop
// indexes both lists.
void BallPredictionTest::expect_block_kept() const {
    const std::vector<uint32_t> now = words(kMatchBlock, (kMatchBlockEnd - kMatchBlock) / 4);
    ASSERT_EQ(now.size(), block_before.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(now[i], block_before[i]) << "block word 0x" << std::hex << kMatchBlock + 4 * i;
}


// ---------------------------------------------------------------------------------------------
// The restart placements and the out-of-play check.

void BallRestartTest::SetUp() {
    // Gives the restart code a world, a frame step and node routines that write matrices in guest
    // memory, so that the placed ball can be read back with node_matrix.
    MatchTest::SetUp();
    for (const TitleConstant& c : kRestartConstants) guest_store<float>(c.va, c.value);
    calls.fake(gva::GetTitleWorld, 0, [this](const GuestCall&) { return world; });
    calls.fake(gva::InitBallOrbitFrames, 0);
    // Works on the translation row, at +0x40 of the node: the matrix starts at +0x10 and its
    // fourth row is 48 bytes further. Mode 2 adds to what is there; other modes replace it. With y
    // at 5, a move of 3 gives 8 in mode 2 and 3 otherwise.
    calls.fake(gva::EngNodeTranslate, 3, [](const GuestCall& c) {
        const GuestVa row3 = c.word(0) + 0x40;
        for (uint32_t i = 0; i < 3; ++i) {
            const float v = guest_load<float>(c.word(1) + 4 * i);
            guest_store<float>(row3 + 4 * i, c.word(2) == 2 ? guest_load<float>(row3 + 4 * i) + v : v);
        }
        return c.word(0);
    });
    // Only mode 0 has an effect: the upper three rows are replaced by a turn about x, whatever
    // axis the caller passes. At 90 degrees the second row becomes (0, 0, 1) and the third (0, -1,
    // 0), up to rounding. The fourth word of each row and the translation stay as they were. Other
    // modes appear only in the log.
    calls.fake(gva::EngNodeRotate, 4, [](const GuestCall& c) {
        if (c.word(3) == 0) {
            const double a = double(f32_from_bits(c.word(2))) * 3.14159265358979323846 / 180.0;
            const float rows[3][3] = {{1, 0, 0},
                                      {0, float(std::cos(a)), float(std::sin(a))},
                                      {0, float(-std::sin(a)), float(std::cos(a))}};
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(0) + 0x10 + 16 * r + 4 * i, rows[r][i]);
        }
        return c.word(0);
    });
    calls.fake(gva::PeriodSwapsEnds, 0, [this](const GuestCall&) { return swaps; });
    calls.fake(gva::GetMatchPeriod, 0, [this](const GuestCall&) { return period; });
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return double(frame_step); });
}

// The nodes are filled with two different patterns before their addresses are stored, so a word
// the routine leaves alone can be told from one it has set, and a write to the wrong node is
// visible. Without this call the node pointers are not set up by this fixture.
void BallRestartTest::stand_nodes() {
    fill_pattern(kRestartBallNode, 0x50, 0x0B000000);
    fill_pattern(kRestartShadowNode, 0x50, 0x05000000);
    store32(kBallNodeVa, kRestartBallNode);
    store32(kShadowNodeVa, kRestartShadowNode);
}

// Returns the sixteen floats from +0x10 of the node, row by row, so elements 12 to 14 are the
// translation.
std::vector<float> BallRestartTest::node_matrix(GuestVa node) {
    std::vector<float> m(16);
    for (uint32_t i = 0; i < 16; ++i) m[i] = guest_load<float>(node + 0x10 + 4 * i);
    return m;
}


// ---------------------------------------------------------------------------------------------
// The ball's scene.

namespace match_test {
// Matrices are stored row by row, so the diagonal is at elements 0, 5, 10 and 15.
Mat4 mat_identity() {
    Mat4 m{};
    for (uint32_t i = 0; i < 4; ++i) m[5 * i] = 1.0f;
    return m;
}
// Sums in double and rounds once per element, which keeps the expected value closer than float
// sums would. In the row-vector form used here a point meets the left factor first: the product of
// a and b applies a, then b.
Mat4 mat_mul(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) {
            double s = 0;
            for (uint32_t k = 0; k < 4; ++k) s += double(a[4 * i + k]) * b[4 * k + j];
            r[4 * i + j] = float(s);
        }
    return r;
}
// With row vectors the translation stands in the last row, elements 12 to 14, not in the last
// column.
Mat4 mat_translation(float x, float y, float z) {
    Mat4 m = mat_identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
Mat4 mat_scale(float x, float y, float z) {
    Mat4 m = mat_identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}
// Rotation about an axis through the origin, with the angle in degrees. The axis must have length
// 1, as it is not normalised here; a longer one would also scale. About y by 90 degrees the first
// row is (0, 0, -1), so a point on x moves to negative z. The fourth row and column stay those of
// the identity.
Mat4 mat_rotation(const float (&a)[3], float degrees) {
    const double t = double(degrees) * 3.14159265358979323846 / 180.0, c = std::cos(t), s = std::sin(t);
    Mat4 m = mat_identity();
    // Row-vector form: p' = p M.
    const double x = a[0], y = a[1], z = a[2];
    const double r[3][3] = {{c + x * x * (1 - c), x * y * (1 - c) + z * s, x * z * (1 - c) - y * s},
                            {y * x * (1 - c) - z * s, c + y * y * (1 - c), y * z * (1 - c) + x * s},
                            {z * x * (1 - c) + y * s, z * y * (1 - c) - x * s, c + z * z * (1 - c)}};
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) m[4 * i + j] = float(r[i][j]);
    return m;
}
Mat4 load_mat(GuestVa va) {
    Mat4 m;
    for (uint32_t i = 0; i < 16; ++i) m[i] = guest_load<float>(va + 4 * i);
    return m;
}
void store_mat(GuestVa va, const Mat4& m) {
    for (uint32_t i = 0; i < 16; ++i) guest_store<float>(va + 4 * i, m[i]);
}

namespace {
// The matrix at `va` combined with `by` as the mode says.
void combine(GuestVa va, const Mat4& by, uint32_t mode) {
    const Mat4 m = load_mat(va);
    // Mode 0 discards the old matrix, mode 1 puts the new transform before it, and any other mode
    // puts it after. For row vectors, before means in the object's own space: with a scale of 2 in
    // the matrix, a move of 3 counts as 6 in mode 1 and as 3 afterwards.
    store_mat(va, mode == 0 ? by : mode == 1 ? mat_mul(by, m) : mat_mul(m, by));
}
float word_float(const GuestCall& c, unsigned n) { return f32_from_bits(c.word(n)); }
// Arguments 1 and 2 are the axis, by address, and the angle in degrees; the mode in argument 3 is
// left to the caller.
Mat4 rotation_of(const GuestCall& c) {
    const float axis[3] = {guest_load<float>(c.word(1)), guest_load<float>(c.word(1) + 4), guest_load<float>(c.word(1) + 8)};
    return mat_rotation(axis, word_float(c, 2));
}
Mat4 translation_of(GuestVa v) { return mat_translation(guest_load<float>(v), guest_load<float>(v + 4), guest_load<float>(v + 8)); }
}  // namespace
}  // namespace match_test

// Models the node and matrix routines fully enough that the ball's and shadow's matrices can be
// compared with products built by the mat_ functions above. Node routines work on the matrix at
// +0x10 of their node, matrix routines on the address they are given.
void BallSceneTest::SetUp() {
    MatchTest::SetUp();
    for (const TitleConstant& c : kSceneConstants) guest_store<float>(c.va, c.value);
    calls.fake(gva::EngNodeTranslate, 3, [](const GuestCall& c) {
        combine(c.word(0) + 0x10, translation_of(c.word(1)), c.word(2));
        return c.word(0);
    });
    calls.fake(gva::EngNodeScale, 3, [](const GuestCall& c) {
        const GuestVa v = c.word(1);
        combine(c.word(0) + 0x10, mat_scale(guest_load<float>(v), guest_load<float>(v + 4), guest_load<float>(v + 8)), c.word(2));
        return c.word(0);
    });
    calls.fake(gva::EngNodeRotate, 4, [](const GuestCall& c) {
        combine(c.word(0) + 0x10, rotation_of(c), c.word(3));
        return c.word(0);
    });
    calls.fake(gva::EngMatrixRotate, 4, [](const GuestCall& c) {
        combine(c.word(0), rotation_of(c), c.word(3));
        return c.word(0);
    });
    calls.fake(gva::EngMatrixTranslate, 3, [](const GuestCall& c) {
        combine(c.word(0), translation_of(c.word(1)), c.word(2));
        return c.word(0);
    });
    // A plain copy from the second argument to the first. Scale or skew in the source therefore
    // stays in the result, and a test has to expect it there.
    calls.fake(gva::EngMatrixOrthoNormalize, 2, [](const GuestCall& c) {
        store_mat(c.word(0), load_mat(c.word(1)));
        return c.word(0);
    });
    // Clears bits 0, 1 and 17 of the word at +12 of the matrix, the fourth word of its first row,
    // and keeps the other bits. A matrix compared as sixteen raw words can so differ here after a
    // change.
    calls.fake(gva::EngMatrixMarkChanged, 1, [](const GuestCall& c) {
        store32(c.word(0) + 12, load32(c.word(0) + 12) & ~0x20003u);
        return c.word(0);
    });
    const auto length = [](GuestVa v) {
        const double x = guest_load<float>(v), y = guest_load<float>(v + 4), z = guest_load<float>(v + 8);
        return std::sqrt(x * x + y * y + z * z);
    };
    calls.fake_f(gva::EngVec3Length, 1, [length](const GuestCall& c) { return length(c.word(0)); });
    // Writes the unit vector to the first argument and returns the old length. The length is taken
    // before the writes, so source and target may be the same. A zero vector divides 0 by 0 and
    // gives NaN.
    calls.fake_f(gva::EngVec3Normalize, 2, [length](const GuestCall& c) {
        const double l = length(c.word(1));
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(0) + 4 * i, float(guest_load<float>(c.word(1) + 4 * i) / l));
        return l;
    });
    calls.fake(gva::EngNodeMarkDirty, 1);
    calls.fake(gva::StateBGetMode, 0, [this](const GuestCall&) { return state_b_mode; });
    calls.fake(gva::ReplayGetSceneMatrix, 0, kReplayMatrix);
    calls.fake(gva::GetCameraWord91C, 0, [this](const GuestCall&) { return camera_word; });
    // Set and get share render_states, so the routine reads back what it has set and a test can
    // check that states are restored. The at() lookup throws for a state the test has not provided
    // for, which turns an unexpected state into a failure.
    calls.fake(gva::EngSetRenderState, 2, [this](const GuestCall& c) {
        render_states.at(c.word(0)) = c.word(1);
        return 1u;
    });
    calls.fake(gva::EngGetRenderState, 2, [this](const GuestCall& c) {
        store32(c.word(1), render_states.at(c.word(0)));
        return 1u;
    });
    calls.fake(gva::EngModelGroupRender, 1, [this](const GuestCall& c) {
        drawn.push_back(c.word(0));
        return c.word(0);
    });
    // A recognisable translation, -7, -8, -9, so that a result using the replay matrix can be told
    // from one using the nodes' own matrices.
    store_mat(kReplayMatrix, mat_translation(-7.0f, -8.0f, -9.0f));
}

// After the patterns, both nodes get a proper matrix: the ball a move to (1, 2, 3), the shadow a
// turn of 33 degrees about y. The pattern remains in the 16 bytes before the matrix.
void BallSceneTest::stand_nodes() {
    fill_pattern(kSceneBallNode, 0x50, 0x0B000000);
    fill_pattern(kSceneShadowNode, 0x50, 0x05000000);
    store_mat(kSceneBallNode + 0x10, mat_translation(1.0f, 2.0f, 3.0f));
    store_mat(kSceneShadowNode + 0x10, mat_rotation({0.0f, 1.0f, 0.0f}, 33.0f));
    store32(kBallNodeVa, kSceneBallNode);
    store32(kShadowNodeVa, kSceneShadowNode);
}


// ---------------------------------------------------------------------------------------------
// The top of the goal-defending player's behaviour.

void KeeperTopTest::SetUp() {
    // Prepares the top level of the keeper's behaviour. The frame step is replaced and the last
    // scoring side set to nobody, since a cleared word would name side 0. The keeper's own
    // routines still run here unless a test also calls fake_keeper_routines.
    KeeperTest::SetUp();
    for (const TitleConstant& k : kKeeperTopConstants) guest_store<float>(k.va, k.value);
    guest_store<float>(flow_block::kFrameStep, kKeeperFrameStep);
    store32(flow_block::kLastScoringSide, kNoPlayer);
    calls.fake_f(gva::PredictBallInterception, 7, [this](const GuestCall& c) {
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(4) + 4 * i, meet[i]);
        guest_store<float>(c.word(5), run_time);
        return double(meet_t);
    });
    calls.fake(gva::IsBallTargetInEndBox, 1, [this](const GuestCall&) { return end_box; });
    calls.fake(gva::CountPlayersNearPoint, 3, [this](const GuestCall&) { return crowd; });
    calls.fake_f(gva::GetBallX, 0, [this](const GuestCall&) { return double(ball_x); });
    calls.fake(gva::UpdatePlayerFacingVector, 1);
    calls.fake(gva::PickWeightedStateOnce, 1);
}

// One shared list serves both for faking these routines and for picking them out of the log, so a
// routine added here is covered by both.
const std::vector<GuestVa>& KeeperTopTest::keeper_routines() {
    static const std::vector<GuestVa> routines = {
        gva::ApproachTargetGraded, gva::ApproachTargetChecked, gva::RunToTarget, gva::PlanReachMoveByHeight,
        gva::FaceBallOrOwner, gva::FaceFarGoal, gva::DecideBlockOut, gva::ComputeGoalCoverTarget,
        gva::SetGoalGuardTarget, gva::SetGoalLineTarget, gva::TakeGoalLineSpot, gva::TakeGoalMouthSpot,
        gva::OpposingOwnerNear, gva::BallWithinReach, gva::SetPlayerMove523, gva::ComputeCrossingZone,
        gva::ComputeCrossingZoneCurved, gva::PlayZoneAnimation, gva::RollSideChance, gva::PlanZoneMove,
        gva::SetSectorMove, gva::SetState294UnlessFlagged, gva::PickConcededStateOnce, gva::ResetPlayerMarks};
    return routines;
}

// First gives every listed routine a plain recording fake, then fakes the ones whose result
// matters again with an answer from a member. The later fake of an address is the one in force, so
// the order of the two steps must stay. For the plain ones eax is left unset.
void KeeperTopTest::fake_keeper_routines() {
    for (const GuestVa va : keeper_routines()) calls.fake(va, 3);
    calls.fake(gva::ApproachTargetChecked, 2, [this](const GuestCall&) { return arrives; });
    calls.fake(gva::DecideBlockOut, 1, [this](const GuestCall&) { return block; });
    calls.fake(gva::OpposingOwnerNear, 1, [this](const GuestCall&) { return owner_near; });
    calls.fake(gva::BallWithinReach, 1, [this](const GuestCall&) { return in_reach; });
    calls.fake(gva::ComputeCrossingZone, 2, [this](const GuestCall&) { return zone; });
    calls.fake(gva::ComputeCrossingZoneCurved, 1, [this](const GuestCall&) { return zone; });
    calls.fake(gva::PlayZoneAnimation, 1, [this](const GuestCall&) { return zone_move; });
    calls.fake(gva::RollSideChance, 2, [this](const GuestCall&) { return chance; });
}

// Reduces the log to the decisions, in call order: the listed routines plus the named ones that
// SetUp fakes or a test may fake itself. Simple getters such as the frame step are left out, so an
// expected sequence does not change when one more value is read.
std::vector<GuestVa> KeeperTopTest::keeper_calls() const {
    std::vector<GuestVa> out;
    const std::vector<GuestVa>& mine = keeper_routines();
    for (const GuestCall& c : calls.calls()) {
        const bool known = std::find(mine.begin(), mine.end(), c.va) != mine.end() || c.va == gva::PredictBallInterception ||
                           c.va == gva::UpdatePlayerFacingVector || c.va == gva::PickWeightedStateOnce ||
                           c.va == gva::DecideInterceptRun || c.va == gva::DecideGoalDefence ||
                           c.va == gva::DecideShotSave || c.va == gva::PhaseCaseMarkedOwner ||
                           c.va == gva::PhaseCaseCoverGoal || c.va == gva::TryPhaseResponse ||
                           c.va == gva::RunToGoalLine || c.va == gva::CarryBallToLine || c.va == gva::DecidePhaseAction ||
                           c.va == gva::TrySlot6Response;
        if (known) out.push_back(c.va);
    }
    return out;
}
// ---------------------------------------------------------------------------------------------
// The ball action routine and the ball's spin.
void BallActionTest::SetUp() {
    // Covers the ball action routine with its real branch labels, a scripted random source and
    // exact roots. Frame step and refresh rate can change during a run, which the two hooks below
    // allow.
    MatchTest::SetUp();
    for (const TitleConstant& k : kBallActionConstants) guest_store<float>(k.va, k.value);
    std::vector<uint8_t> slots(20);
    // Kinds are counted from 1 and the byte table from 0, so kind k uses byte k - 1. Kinds 1 to 10
    // map to slots 0 to 9, and kinds 11 to 20 all go to the end body.
    for (uint32_t k = 1; k <= 20; ++k) slots[k - 1] = static_cast<uint8_t>(k <= 10 ? k - 1 : static_cast<uint32_t>(kEndBody));
    set_tables(slots, std::vector<GuestVa>(std::begin(kBallActionLabels), std::end(kBallActionLabels)));
    // If the test has set on_frame_step it is called at each request, so it can both vary the step
    // and act at that point of the run; otherwise the member's value is given.
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) {
        return on_frame_step ? on_frame_step() : static_cast<double>(frame_step);
    });
    // The scripted rates are used up one per request, and after them the steady value is answered.
    // Unlike the random script, running out is not a failure.
    calls.fake(gva::GetRefreshRate, 0, [this](const GuestCall&) {
        if (refresh_script.empty()) return refresh;
        const uint32_t r = refresh_script.front();
        refresh_script.pop_front();
        return r;
    });
    calls.fake(gva::PeriodSwapsEnds, 0, [this](const GuestCall&) { return swapped; });
    calls.fake(gva::IsValidEffectId, 1, [this](const GuestCall&) { return effect; });
    calls.fake(gva::AttachEffectToVec, 2);
    calls.fake(gva::SetEffectActive, 2);
    random.install(calls);
    fake_exact_roots(calls);
}

// Bytes and labels are replaced together because a byte is an index into the labels. A shorter
// list leaves the tail of the previous table in place.
void BallActionTest::set_tables(const std::vector<uint8_t>& slots, const std::vector<GuestVa>& labels) {
    write_jump_bytes(kKindSlotBytes, slots);
    write_jump_labels(kSlotLabelWords, labels);
}

// ---------------------------------------------------------------------------------------------
// The ball's flight, its contacts and the ball task.
void BallFlightTest::SetUp() {
    MatchTest::SetUp();
    for (const TitleConstant& k : kBallFlightConstants) guest_store<float>(k.va, k.value);
    guest_store<double>(kPostDampingVa, kPostDamping);
    // The byte for phase p is at p - 2, so the 13 bytes cover phases 2 to 14. Those not set below
    // keep 3, the fourth label.
    std::vector<uint8_t> bytes(13, 3);
    bytes[0] = bytes[1] = bytes[3] = bytes[4] = 0;  // phases 2, 3, 5, 6
    bytes[11] = 1;                                   // phase 13
    bytes[2] = 2;                                    // phase 4
    write_jump_bytes(kAdvancePhaseBytes, bytes);
    write_jump_labels(kAdvanceLabelWords, std::vector<GuestVa>(std::begin(kAdvanceLabels), std::end(kAdvanceLabels)));
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return static_cast<double>(frame_step); });
    // The square root exact to the float, 0 for a value that is not positive, as the title's.
    calls.fake_f(gva::SqrtFast, 1, [](const GuestCall& c) {
        const float v = word_f(c, 0);
        return v > 0.0f ? double(std::sqrt(v)) : 0.0;
    });
    calls.fake_f(gva::InvSqrtFast, 1, [](const GuestCall& c) { return double(1.0f / std::sqrt(word_f(c, 0))); });
    calls.fake(gva::PlayBallTestCue, 1);
    calls.fake(gva::StartBallEffect40, 0);
    calls.fake(gva::UpdateBallSceneNodes, 0);
    calls.fake(gva::ReleaseSlot3And4Players, 0);
    // Besides the point and the speed, the phase and ball mode are copied at the moment of the
    // call. This shows whether the routine changes them before or after it starts the ripple.
    calls.fake(gva::StartNetRipple, 2, [this](const GuestCall& c) {
        const GuestVa p = c.word(0), v = c.word(1);
        ripples.push_back({{f(p), f(p + 4), f(p + 8)}, {f(v), f(v + 4), f(v + 8)}, load32(kMatchPhase), load32(kBallMode)});
        return 0u;
    });
    // The same member answers for whichever player is asked, so a test with several players
    // involved cannot give them different flags through this fake.
    calls.fake(gva::ObjTestFlags, 2, [this](const GuestCall& c) { return owner_flags & c.word(1); });
    // The position encodes the part number: part 3 is at (30, 23, 90). The number is taken as
    // signed, so part -1 gives (-10, 19, -30).
    calls.fake(gva::GetModelPartPos, 3, [](const GuestCall& c) {
        const float p = static_cast<float>(static_cast<int32_t>(c.word(1)));
        guest_store<float>(c.word(2), 10.0f * p);
        guest_store<float>(c.word(2) + 4, 20.0f + p);
        guest_store<float>(c.word(2) + 8, 30.0f * p);
        return 0u;
    });
}

namespace match_test {
namespace {
// The task runs on a guest stack of its own. If it shared kStackTop with the test, a guest call
// made by the test between two ticks would overwrite the frames of the waiting task.
constexpr GuestVa kTaskStackTop = 0x002E0000;
}

// Switching fibers requires the test's thread to be a fiber. If the conversion gives nothing, the
// current fiber is used instead, and converted_ stays false so that the destructor does not undo a
// conversion made elsewhere. TaskWait is where the task hands control back: its fake switches to
// the test and returns to the guest only at the next tick.
BallTaskRunner::BallTaskRunner(CallRecorder& recorder) {
    test_ = fiber_convert_thread();
    if (test_ != nullptr) converted_ = true;
    else test_ = fiber_current();
    test_guest_clear(kTaskStackTop - 0x10000, 0x10000);
    recorder.fake(gva::TaskWait, 1, [this](const GuestCall&) {
        yield();
        return 0u;
    });
}

// The task's fiber is deleted while it is still waiting inside its loop, which has to happen
// before the thread gives up being a fiber itself.
BallTaskRunner::~BallTaskRunner() {
    if (task_ != nullptr) fiber_delete(task_);
    if (converted_) fiber_convert_back();
}

// Runs on the task's fiber. The ball task is expected to loop for good, so coming back from it is
// a test failure. The endless yield after that keeps the fiber function from returning and lets
// the test go on.
void BallTaskRunner::start(void* self) {
    auto* r = static_cast<BallTaskRunner*>(self);
    guest_call(gva::RunBallTask, {});
    ADD_FAILURE() << "RunBallTask returned";
    for (;;) r->yield();
}

// The task's context is kept here while the test runs; tick() puts it back before it switches.
void BallTaskRunner::yield() {
    task_cpu_ = cpu;
    fiber_switch(test_);
}

// Runs the task from its last wait to its next one. The first call creates the fiber and gives it
// a copy of the test's processor state with the task's own stack pointer. There is one global cpu,
// so it is exchanged on both sides of the switch: the test gets its registers back unchanged, and
// the task finds those it had when it yielded. Starting inside tick lets the test prepare guest
// memory first.
void BallTaskRunner::tick() {
    test_cpu_ = cpu;
    if (!started_) {
        started_ = true;
        task_cpu_ = cpu;
        task_cpu_.esp = kTaskStackTop;
        task_ = fiber_create(0, &BallTaskRunner::start, this);
        ASSERT_NE(task_, nullptr);
    }
    cpu = task_cpu_;
    fiber_switch(task_);
    cpu = test_cpu_;
}
}  // namespace match_test

// ---------------------------------------------------------------------------------------------
// The shots, the curled kicks and the lead pass.
void ShotTest::SetUp() {
    // Extends the ball action state with the tables for the shot rules. It relies on the base for
    // the random script, the exact roots and the frame step.
    BallActionTest::SetUp();
    for (const TitleConstant& c : kShotConstants) guest_store<float>(c.va, c.value);
    write_jump_labels(kZoneRuleWords, std::vector<GuestVa>(std::begin(kZoneRuleLabels), std::end(kZoneRuleLabels)));
    // Six columns use three labels, repeated once, so columns 0 and 3 take the same branch, as do
    // 1 and 4, and 2 and 5.
    write_jump_labels(kColumnRuleWords, {kColumnRuleLabels[0], kColumnRuleLabels[1], kColumnRuleLabels[2],
                                         kColumnRuleLabels[0], kColumnRuleLabels[1], kColumnRuleLabels[2]});
    calls.fake(gva::GetMatchPeriod, 0, [this](const GuestCall&) { return period; });
    calls.fake(gva::ObjTestFlags, 2, [this](const GuestCall& c) { return passer_flags & c.word(1); });
    calls.fake(gva::PlayerAnimFlag10Set, 1, [this](const GuestCall&) { return mirrored; });
}

// ---------------------------------------------------------------------------------------------
// The small state pickers.
void PickerTest::SetUp() {
    MatchTest::SetUp();
    random.install(calls);
    // Keeps the five arguments of each request. If the lower half of the last one is 1, the
    // player's flags are cleared as a side effect, so 0x00010001 clears them too. The flag test
    // below reads the same word, so a picker that tests flags after the change sees them gone.
    calls.fake(gva::SetPlayerState, 5, [this](const GuestCall& c) {
        states.push_back({c.word(0), c.word(1), c.word(2), c.word(3), c.word(4)});
        if ((c.word(4) & 0xFFFF) == 1) store32(c.word(0) + player_record::kFlags, 0);
        return c.word(1);
    });
    calls.fake(gva::ObjTestFlags, 2, [](const GuestCall& c) { return load32(c.word(0) + player_record::kFlags) & c.word(1); });
}

// ---------------------------------------------------------------------------------------------
// The player control update.

void ControlTest::SetUp() {
    // Sets up the control update with callees that mostly act on the guest records, so a chain of
    // steps within one update sees its own effects. Phase, contact, effect and state answers can
    // be overridden through members.
    MatchTest::SetUp();
    using namespace match_test::control;
    // Each button word is given a code derived from its own address, so a logged mask can be
    // traced to the button it was read from.
    for (uint32_t c = 0; c < kButtonCount; ++c) store32(kButtons + 4 * c, code_of(kButtons + 4 * c));
    set_situation(1);
    set_period(0);
    set_meter(0, 0.0f);
    set_meter(1, 0.0f);
    set_phase(0);
    set_ball_mode(0);

    auto word = [](const GuestCall& c, uint32_t field) { return load32(c.word(0) + field); };
    // With phase_answer set, the phase comes from the test at each request; otherwise it is read
    // from the match block. This allows a phase that changes in the middle of an update.
    calls.fake(gva::GetMatchPhase, 0, [this](const GuestCall&) { return phase_answer ? phase_answer() : load32(kMatchPhase); });
    calls.fake(gva::GetBallOwner, 0, [](const GuestCall&) { return slot(0); });
    calls.fake(gva::GetMatchSlot3, 0, [](const GuestCall&) { return slot(3); });
    calls.fake(gva::GetMatchSlot4, 0, [](const GuestCall&) { return slot(4); });
    calls.fake(gva::GetBallMode, 0, [](const GuestCall&) { return load32(kBallMode); });
    calls.fake(gva::GetMatchSituation, 0, [](const GuestCall&) { return load32(kMatchSituation); });
    calls.fake(gva::PeriodSwapsEnds, 0, [](const GuestCall&) {
        const uint32_t p = load32(flow_block::kMatchPeriod);
        return p == 1 || p == 3 || p == 4 ? 1u : 0u;
    });
    calls.fake(gva::IsPlayerField696Set, 1,
               [word](const GuestCall& c) { return static_cast<int32_t>(word(c, kHandOver)) > 0 ? 1u : 0u; });
    calls.fake(gva::SetPlayerField696, 2, [](const GuestCall& c) { store32(c.word(0) + kHandOver, c.word(1)); return 0u; });
    calls.fake(gva::ClearPlayerFields704And712, 1, [](const GuestCall& c) {
        store32(c.word(0) + kPlanFrames, 0);
        store32(c.word(0) + kPlanState, 0);
        return 0u;
    });
    calls.fake(gva::DecidePlayerState, 1);
    calls.fake(gva::PlayerIsControlled, 1, [word](const GuestCall& c) { return word(c, kPad) != kNoPlayer ? 1u : 0u; });
    calls.fake(gva::PlayerButtonTestA, 2, [word](const GuestCall& c) {
        return static_cast<int32_t>(word(c, kInputLock)) <= 0 && (word(c, kPadPressed) & c.word(1)) != 0 ? 1u : 0u;
    });
    // Answers the record that asked when the test has named no other, which stands for nobody else
    // being a better choice.
    calls.fake(gva::NearestUncontrolledToFocus, 1, [this](const GuestCall& c) { return focus_holder ? focus_holder : c.word(0); });
    calls.fake(gva::TransferPlayerControl, 3);
    calls.fake(gva::ObjTestFlags2, 2, [word](const GuestCall& c) { return word(c, kFlags2) & c.word(1); });
    calls.fake(gva::ObjSetFlags2, 2, [word](const GuestCall& c) { store32(c.word(0) + kFlags2, word(c, kFlags2) | c.word(1)); return 0u; });
    calls.fake(gva::ObjTestFlags, 2, [word](const GuestCall& c) { return word(c, kFlags) & c.word(1); });
    calls.fake(gva::GetMatchSlot3Player, 0, [](const GuestCall&) { return slot(3) == kNoPlayer ? 0u : player(slot(3)); });
    calls.fake(gva::SetPlayerF520, 2, [](const GuestCall& c) { store32(c.word(0) + kMoveHeading, c.word(1)); return 0u; });
    calls.fake(gva::SetPlayerF524, 2, [](const GuestCall& c) { store32(c.word(0) + kMarkB, c.word(1)); return 0u; });
    calls.fake(gva::PlayerBallContact, 3, [this](const GuestCall&) { return contact; });
    calls.fake(gva::ReleaseSlot3And4Players, 0);
    // Makes the asking player the owner by writing his index into slot 0, so GetBallOwner answers
    // him from then on.
    calls.fake(gva::TakeControlFromNearestMate, 1, [word](const GuestCall& c) { set_slot(0, word(c, kOwnIndex)); return 0u; });
    calls.fake(gva::CuePlayerActionB, 0);
    // With state_already set the request is refused with kNoPlayer, as for a player who is in that
    // state; otherwise the requested state is answered. The record is not changed in either case.
    calls.fake(gva::SetPlayerState, 5, [this](const GuestCall& c) { return state_already ? kNoPlayer : c.word(1); });
    calls.fake(gva::IsValidEffectId, 1, [this](const GuestCall&) { return effect_handle; });
    random.install(calls);
    calls.fake(gva::GetObjectPartMatrix, 2, [this](const GuestCall&) { return part_matrix; });
    calls.fake(gva::ObjSetField36, 2);
    fake_sections();
}

// Looks for an answer in three places: the routine's script, used up from the front, then its
// steady answer, then 0. A test can so give different results for the first calls and one for the
// rest.
uint32_t ControlTest::answer_of(GuestVa va) {
    auto s = script.find(va);
    if (s != script.end() && !s->second.empty()) {
        const uint32_t v = s->second.front();
        s->second.pop_front();
        return v;
    }
    auto a = answer.find(va);
    return a == answer.end() ? 0u : a->second;
}

// Fakes the routines used by the separate sections of the update. Queries with a choice of outcome
// go through answer_of, simple accessors act on the records, and pickers are just logged.
void ControlTest::fake_sections() {
    auto word = [](const GuestCall& c, uint32_t field) { return load32(c.word(0) + field); };
    auto unlocked = [word](const GuestCall& c) { return static_cast<int32_t>(word(c, kInputLock)) <= 0; };
    // Held buttons respect the input lock, but test C, next, reads the pressed buttons without
    // looking at it. A locked player can therefore still answer to test C.
    calls.fake(gva::PlayerButtonTestB, 2, [word, unlocked](const GuestCall& c) {
        return unlocked(c) && (word(c, kPadHeld) & c.word(1)) != 0 ? 1u : 0u;
    });
    calls.fake(gva::PlayerButtonTestC, 2, [word](const GuestCall& c) { return (word(c, kPadPressed) & c.word(1)) != 0 ? 1u : 0u; });
    for (const auto& [va, field] : {std::pair{gva::PlayerF520Equals, kMoveHeading}, std::pair{gva::PlayerF532Equals, kMarkD},
                                    std::pair{gva::PlayerF536Equals, kValueE}}) {
        calls.fake(va, 2, [field = field](const GuestCall& c) {
            return guest_load<float>(c.word(0) + field) == word_f(c, 1) ? 1u : 0u;
        });
    }
    // An address counts as a player only if it lies in the table and on a record boundary, so an
    // address inside a record answers 0, and so does null as long as the table does not start
    // there.
    calls.fake(gva::IsPlayer, 1, [](const GuestCall& c) {
        const GuestVa r = c.word(0);
        return r >= kPlayers && r < kPlayers + kTableBytes && (r - kPlayers) % kPlayerBytes == 0 ? 1u : 0u;
    });
    calls.fake(gva::GetMatchSlot4Player, 0, [](const GuestCall&) { return slot(4) == kNoPlayer ? 0u : player(slot(4)); });
    // A null record empties the slot; otherwise the slot receives the player's own index, not his
    // address. The same holds for slot 4 below.
    calls.fake(gva::SetMatchSlot3, 1, [word](const GuestCall& c) { set_slot(3, c.word(0) ? word(c, kOwnIndex) : kNoPlayer); return 0u; });
    calls.fake(gva::SetMatchSlot4, 1, [word](const GuestCall& c) { set_slot(4, c.word(0) ? word(c, kOwnIndex) : kNoPlayer); return 0u; });
    calls.fake(gva::SetPlayerField540, 2, [](const GuestCall& c) { store32(c.word(0) + kValueF, c.word(1)); return 0u; });
    calls.fake(gva::SetPlayerHeading, 2, [](const GuestCall& c) { store32(c.word(0) + kHeading, c.word(1)); return 0u; });
    calls.fake(gva::ObjSetFlags, 2, [word](const GuestCall& c) { store32(c.word(0) + kFlags, word(c, kFlags) | c.word(1)); return 0u; });
    // The second argument is the player who is to receive control; his hand-over field is set to
    // 1, which IsPlayerField696Set then reports.
    calls.fake(gva::HandOverControl, 3, [](const GuestCall& c) { store32(c.word(1) + kHandOver, 1); return 0u; });
    calls.fake(gva::SideMeterAtLeast, 2, [](const GuestCall& c) { return meter(c.word(0)) >= word_f(c, 1) ? 1u : 0u; });
    // The meter moves only in situations 1, 3, 14 and 20 and stays between 0 and 100: 95 plus 10
    // gives 100. In other situations the call is logged and changes nothing, so a test on the
    // meter has to choose its situation first.
    calls.fake(gva::AddSideMeter, 2, [](const GuestCall& c) {
        const uint32_t s = load32(kMatchSituation);
        if (s != 1 && s != 3 && s != 14 && s != 20) return 0u;
        set_meter(c.word(0), std::clamp(meter(c.word(0)) + word_f(c, 1), 0.0f, 100.0f));
        return 0u;
    });
    calls.fake(gva::GetBallState, 0, kBallState);
    calls.fake(gva::GetBallVec9, 0, kBallState + 0x90);
    calls.fake_f(gva::GetBallVec9Y, 0, [](const GuestCall&) { return double(guest_load<float>(kBallState + 0x94)); });
    calls.fake_f(gva::GetBallFC4, 0, [](const GuestCall&) { return double(guest_load<float>(kBallState + 0xC4)); });
    calls.fake_f(gva::GetBallFC8, 0, [](const GuestCall&) { return double(guest_load<float>(kBallState + 0xC8)); });
    calls.fake_f(gva::GetBallY, 0, [](const GuestCall&) { return double(guest_load<float>(kBallState + 4)); });
    calls.fake_f(gva::GetPlayerVec284X, 1, [](const GuestCall& c) { return double(guest_load<float>(c.word(0) + kStepX)); });
    calls.fake_f(gva::GetPlayerVec284Z, 1, [](const GuestCall& c) { return double(guest_load<float>(c.word(0) + kStepZ)); });
    calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return double(frame_step); });
    calls.fake_f(gva::GetFrameRateScale, 0, [this](const GuestCall&) { return double(rate_scale); });
    calls.fake_f(gva::GoalwardDirection, 2, [this](const GuestCall&) { return double(run_angle); });
    calls.fake_f(gva::Vec3AngleXZ, 1, [this](const GuestCall&) { return double(meet_angle); });
    // The point and the travel time go out through arguments 4 and 5, and the frames come back as
    // the float result, all three from separate members.
    calls.fake_f(gva::PredictBallInterception, 7, [this](const GuestCall& c) {
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(4) + 4 * i, meet[i]);
        guest_store<float>(c.word(5), travel);
        return double(meet_frames);
    });
    // These searches share one form: three words are logged and the answer is looked up by the
    // routine's address. The address is copied into each lambda, because the loop variable does
    // not outlive the loop.
    for (GuestVa va : {gva::CountOpponentsWithin, gva::NearestOpponent, gva::MateNearestGoalInRange,
                       gva::FarthestMateInDirection, gva::BestMateInDirection, gva::BestOpenMateTowardGoal,
                       gva::NearestMateInAngleCone, gva::NearestSidePlayerToBallVec6, gva::PlayerInWideEndZone,
                       gva::PlayerMovingForward, gva::MeetPointOutOfBounds})
        calls.fake(va, 3, [this, va = va](const GuestCall&) { return answer_of(va); });
    // A successful plan leaves its result in the record, the state to enter and the frames to
    // wait, and the update reads it from there afterwards. The planners that use it directly
    // report success each time.
    auto plan = [this](const GuestCall& c) {
        store32(c.word(0) + kPlanState, static_cast<uint32_t>(plan_state));
        store32(c.word(0) + kPlanFrames, static_cast<uint32_t>(plan_lead));
    };
    for (GuestVa va : {gva::PlanSectorMove, gva::PlanMoveByOther, gva::PlanMoveByOtherB, gva::SetUpInterceptAction})
        calls.fake(va, 2, [plan](const GuestCall& c) { plan(c); return 1u; });
    // These planners write a plan only when the scripted answer is exactly 1. With 0, the default,
    // the record keeps its old plan fields, so a test can follow the path where no move was found.
    for (GuestVa va : {gva::PlanGoalwardMove, gva::PlanGoalwardMoveB}) {
        calls.fake(va, 1, [this, plan, va = va](const GuestCall& c) {
            const uint32_t planned = answer_of(va);
            if (planned == 1) plan(c);
            return planned;
        });
    }
    for (GuestVa va : {gva::SetPlayerState43, gva::PickState230to232, gva::PickState233to235, gva::PickState236or237,
                       gva::PickState238to241, gva::PickFixedTableStateA, gva::PickFixedTableStateB,
                       gva::PickFixedTableStateC, gva::PickFixedMoveTowardGoal, gva::PickMoveTowardGoalByTeam,
                       gva::PickMoveTowardGoalFront, gva::PickMoveTowardGoal, gva::PickMoveTowardGoalB,
                       gva::PickMoveTowardGoalC, gva::PickMoveByAltSector, gva::PickMoveTowardComputedPoint,
                       gva::PickMoveTowardIntercept, gva::PickMoveTowardInterceptB, gva::SetCameraShotDelay,
                       gva::SetPendingCameraShot, gva::SetPlayerEntryWord84})
        calls.fake(va, 2);
    calls.fake(gva::ApplyBallAction, 3);
}

// The button is the address of a button word, from which the code is read. A pressed button is
// also marked as held, since both tests may ask about it in the same frame. The bits are added to
// those already there, so several buttons can be down together.
void ControlTest::press(GuestVa record, GuestVa button) {
    store32(record + kPadPressed, load32(record + kPadPressed) | load32(button));
    hold(record, button);
}
void ControlTest::hold(GuestVa record, GuestVa button) { store32(record + kPadHeld, load32(record + kPadHeld) | load32(button)); }
void ControlTest::set_period(uint32_t p) { store32(flow_block::kMatchPeriod, p); }
void ControlTest::set_meter(uint32_t side, float v) { guest_store<float>(flow_block::kSideMeter + 4 * side, v); }
float ControlTest::meter(uint32_t side) { return guest_load<float>(flow_block::kSideMeter + 4 * side); }
uint32_t ControlTest::update(GuestVa record) { return call_guest(gva::PlayerControlUpdate, {record}); }

// ---------------------------------------------------------------------------------------------
// The animation events.
void AnimEventTest::SetUp() {
    // Lays out a controller, its animation set and a model that point to each other: the
    // controller has the model at +188, and the model's first word leads back. An event handler
    // gets the controller and finds the player's model through it, so both directions have to be
    // in place. The owner's record points to the same model.
    MatchTest::SetUp();
    test_guest_clear(kEventController, kEventAreaBytes);
    store32(kEventController + 168, 1);
    store32(kEventController + 172, kEventSet);
    store32(kEventController + 188, kEventModel);
    store32(kEventModel, kEventController);
    store32(owner() + kModel, kEventModel);
    own(owner());
}

// Copies the parameters into the event's parameter block and calls the handler with controller,
// set, channel and block. Words beyond those passed keep their value from an earlier event, so a
// test should pass as many as the handler reads. The x87 balance is checked on the way.
uint32_t AnimEventTest::run_event(GuestVa handler, std::initializer_list<uint32_t> params) {
    uint32_t i = 0;
    for (uint32_t w : params) store32(kEventParams + 4 * i++, w);
    return call_balanced(handler, {kEventController, kEventSet, kEventChannel, kEventParams});
}

// The pose probe.
void PoseProbeTest::SetUp() {
    // Gives the event's model parts, bones and matrices, with a live pose in place, so that a
    // routine can pose the skeleton to measure it and put the live pose back.
    AnimEventTest::SetUp();
    store32(kEventModel + 4, kProbePartCount);
    store32(kEventModel + 8, kProbeObject);
    store32(kEventModel + 12, kProbeParts);
    store32(owner() + kModelObject, kProbeObject);
    for (uint32_t p = 0; p < kProbePartCount; ++p) {
        // The field at +40 counts down as the part number goes up: with N parts, part 0 gets N -
        // 1. Using it in place of the part number or of the bone at +44 so leads to a different
        // part.
        store32(kProbeParts + 120 * p + 40, kProbePartCount - 1 - p);
        store32(kProbeParts + 120 * p + 44, probe_bone(p));
    }
    for (uint32_t b = 0; b < kProbeBoneCount; ++b) {
        const auto q = live_point(b);
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(kProbeMatrices + 64 * b + 48 + 4 * i, q[i]);
    }
    calls.fake(gva::AnimSetGetAnimId, 2, [](const GuestCall& c) { return 40 + c.word(1); });
    // Fetching copies all sixteen words of each bone's matrix out, and storing writes that copy
    // back. A probe has to fetch before it poses and store afterwards; then the bones stand at
    // their live points again. A store without a fetch writes nothing, as the copy is empty.
    calls.fake(gva::ModelFetchMatrices, 1, [this](const GuestCall&) {
        saved = words(kProbeMatrices, 16 * kProbeBoneCount);
        return 0u;
    });
    calls.fake(gva::ModelStoreMatrices, 1, [this](const GuestCall&) {
        for (uint32_t i = 0; i < saved.size(); ++i) store32(kProbeMatrices + 4 * i, saved[i]);
        return 0u;
    });
    // The time arrives as raw bits and is turned into a float by copying the bytes. Applying a
    // pose changes no matrix yet; that happens at the next update.
    calls.fake(gva::ModelApplyAnim, 4, [this](const GuestCall& c) {
        float t;
        const uint32_t bits = c.word(2);
        std::memcpy(&t, &bits, 4);
        poses.push_back({c.word(1), t, c.word(3)});
        return 0u;
    });
    // Places each bone where the latest applied pose has it, writing only the three translation
    // floats. At least one pose must have been applied before, since the last one is read without
    // a check.
    calls.fake(gva::EngSkeletonUpdateMatrices, 1, [this](const GuestCall&) {
        const Pose& p = poses.back();
        for (uint32_t b = 0; b < kProbeBoneCount; ++b) {
            const auto q = pose_point(p.id, p.time, p.mirrored, b);
            for (uint32_t i = 0; i < 3; ++i) guest_store<float>(kProbeMatrices + 64 * b + 48 + 4 * i, q[i]);
        }
        return 0u;
    });
    calls.fake(gva::EngSkeletonGetMatrices, 1, kProbeMatrices);
}

std::array<float, 3> PoseProbeTest::bone_at(uint32_t b) {
    return {f(kProbeMatrices + 64 * b + 48), f(kProbeMatrices + 64 * b + 52), f(kProbeMatrices + 64 * b + 56)};
}

// ---------------------------------------------------------------------------------------------
// The ball-strike, hand-on, interception-run and ball-play animation events.

void StrikeEventTest::SetUp() {
    // The marker fake is installed here and not in lay_out, so that laying the state out again
    // does not pile up another fake of the same address.
    lay_out();
    // Marker 2 follows the slot-3 player whenever the slot is set.
    calls.fake(gva::ResetMarker2, 1);
}

// Resets the guest state and the call log to the start, so that a test can run several cases one
// after another, each from the same ground. The log is cleared after the base set-up, and the
// strike constants are written again since that set-up rewrites memory.
void StrikeEventTest::lay_out() {
    AnimEventTest::SetUp();
    calls.clear();
    for (const TitleConstant& k : kStrikeConstants) guest_store<float>(k.va, k.value);
}

void StrikeEventTest::record(std::initializer_list<std::pair<GuestVa, unsigned>> routines) {
    for (const auto& [va, words] : routines) calls.fake(va, words);
}

// Filters the call order down to the routines named, keeping repeats. A test can so fix the order
// of a few calls without depending on the others.
std::vector<GuestVa> StrikeEventTest::order_of(std::initializer_list<GuestVa> among) const {
    std::vector<GuestVa> out;
    for (GuestVa va : calls.order())
        if (std::find(among.begin(), among.end(), va) != among.end()) out.push_back(va);
    return out;
}

// Reads ball vector 6, at +0x60, with its fourth component.
std::array<float, 4> StrikeEventTest::target() {
    std::array<float, 4> v{};
    for (uint32_t i = 0; i < 4; ++i) v[i] = guest_load<float>(kBallState + 0x60 + 4 * i);
    return v;
}


// ---------------------------------------------------------------------------------------------
// The ball-catch mode handler.

void BallCatchTest::SetUp() {
    // Lays the state out twice in effect: the strike set-up first, which installs the marker fake,
    // then lay_out_catch, which a test may also call by itself between cases.
    StrikeEventTest::SetUp();
    lay_out_catch();
}

// Starts from lay_out and so wipes what a test has changed; anything case-specific has to be set
// afterwards. Frame step and rate scale are both 1, so that amounts per frame come out unscaled.
void BallCatchTest::lay_out_catch() {
    lay_out();
    for (const TitleConstant& c : kCatchConstants) guest_store<float>(c.va, c.value);
    for (uint32_t n = 0; n < 8; ++n) store32(kTaskFlagWordsVa + 4 * n, catch_role_code(n));
    guest_store<float>(flow_block::kFrameStep, 1.0f);
    guest_store<float>(flow_block::kFrameRateScale, 1.0f);
}


// ---------------------------------------------------------------------------------------------
// The move pickers.
namespace {
// The pickers' sector pointer tables, in address order.
constexpr GuestVa kMovePointerTables[] = {0x290C20, 0x290CA8, 0x290D30, 0x290DDC, 0x290E70, 0x290EC8, 0x290F18,
                                          0x290F68, 0x291040, 0x2910B0, 0x2911C0, 0x291250, 0x291380, 0x2917A0,
                                          0x291830, 0x2918C0};
}  // namespace

// Finds the guest address of the test's own table for one sector. The position of the pointer
// table in the list above decides the place: the third list with sector 3 gets table 4 * 2 + 3,
// number 11. Inserting an address in the list therefore moves the tables after it. An unknown
// address is a failure and gives 0.
GuestVa MovePickerTest::sector_table(GuestVa pointers, uint32_t s) {
    for (uint32_t t = 0; t < std::size(kMovePointerTables); ++t)
        if (kMovePointerTables[t] == pointers) return match_test::kMoveTables + match_test::kMoveTableBytes * (4 * t + s);
    ADD_FAILURE() << "no sector pointer table at " << std::hex << pointers;
    return 0;
}

// Writes the entries at the given stride and closes with a pair whose second word is 0xFFFFFFFF;
// the 77 before it is a number that shows up if the end is read as an entry. Two entries of 12
// bytes put the end at +24. Words from +8 on get a filler that names their offset, and with a
// stride of 12 the third value replaces it, so in other strides it is ignored.
void MovePickerTest::move_table(GuestVa va, uint32_t stride, std::initializer_list<std::array<uint32_t, 3>> entries) {
    GuestVa e = va;
    for (const auto& [w, s, flag] : entries) {
        for (uint32_t k = 8; k < stride; k += 4) store32(e + k, 0xE0E0E000 + k);
        store32(e, w);
        store32(e + 4, s);
        if (stride == 12) store32(e + 8, flag);
        e += stride;
    }
    store32(e, 77);
    store32(e + 4, 0xFFFFFFFF);
}

// Runs one picker from clean records, so the returned states belong to this call alone. The draws
// are the random answers in order. Too few of them is reported by ScriptedRandom unless a fallback
// is set, and any left over are reported here, so the number of draws is checked from both ends.
// Guest memory is not reset between picks.
std::vector<match_test::StateCall> MovePickerTest::pick(GuestVa routine, std::initializer_list<uint32_t> args,
                                                        std::vector<uint32_t> draws) {
    states.clear();
    asks.clear();
    calls.clear();
    random.bounds.clear();
    random.script.assign(draws.begin(), draws.end());
    call_guest_v(routine, args);
    EXPECT_TRUE(random.script.empty()) << "draws left";
    return states;
}

// Condenses the single sector question to routine, player, target address and origin. No question,
// or more than one, gives four zeros, so comparing with the expected values also checks the count.
std::array<GuestVa, 4> MovePickerTest::the_ask() const {
    if (asks.size() != 1) return {0, 0, 0, 0};
    return {asks[0].routine, asks[0].player, asks[0].target, asks[0].from};
}

void MovePickerTest::SetUp() {
    PickerTest::SetUp();
    // Points the sixteen pointer tables at separate tables in the test area, four sectors each.
    // The tables themselves are filled by move_table where a test needs them.
    for (uint32_t t = 0; t < std::size(kMovePointerTables); ++t)
        for (uint32_t s = 0; s < 4; ++s) store32(kMovePointerTables[t] + 4 * s, sector_table(kMovePointerTables[t], s));
    // The target is copied as four floats at the time of the question, since it may lie in a stack
    // frame of the picker that is gone when the test looks. The routine's address is kept too,
    // which tells the two kinds of heading apart.
    for (const GuestVa va : {gva::TargetSectorByHeading, gva::TargetSectorByAltHeading})
        calls.fake(va, 3, [this](const GuestCall& c) {
            const GuestVa t = c.word(1);
            asks.push_back({c.va, c.word(0), t, c.word(2), f(t), f(t + 4), f(t + 8), f(t + 12)});
            return sector;
        });
    calls.fake(gva::ObjSetFlags2, 2, [](const GuestCall& c) {
        store32(c.word(0) + player_record::kFlags2, load32(c.word(0) + player_record::kFlags2) | c.word(1));
        return 0u;
    });
    calls.fake(gva::PeriodSwapsEnds, 0, [this](const GuestCall&) { return swapped; });
    calls.fake(gva::GetSideTeamId, 1, [this](const GuestCall&) { return team; });
    // Writes the meeting point through the first argument, a full vector of four floats.
    calls.fake(gva::PredictInterceptPoint, 4, [this](const GuestCall& c) {
        put_vec(c.word(0), meet[0], meet[1], meet[2]);
        return 0u;
    });
}

// ---------------------------------------------------------------------------------------------
// The head look.
void HeadLookTest::set_bone(uint32_t p, std::array<float, 4> q, std::array<float, 3> pos) {
    // Sets one bone's rotation and position directly in guest memory. Nothing is logged as a
    // write, so it can be used to prepare a pose without disturbing what writes_of returns.
    const GuestVa b = player_model_rig::part_bone(p);
    for (uint32_t w = 0; w < 4; ++w) guest_store<float>(b + player_model_rig::kBoneRotation + 4 * w, q[w]);
    for (uint32_t w = 0; w < 3; ++w) guest_store<float>(b + player_model_rig::kBonePosition + 4 * w, pos[w]);
}

std::array<uint32_t, 4> HeadLookTest::bits(std::array<float, 4> q) {
    return {f32_bits(q[0]), f32_bits(q[1]), f32_bits(q[2]), f32_bits(q[3])};
}

std::vector<match_test::PartWrite> HeadLookTest::writes_of(uint32_t part) const {
    std::vector<match_test::PartWrite> v;
    for (const auto& w : writes)
        if (w.part == part) v.push_back(w);
    return v;
}

// Builds the model of the looking player and makes the match's answers settable. The branch labels
// for the look target are written before any run, as the routine jumps through them.
void HeadLookTest::SetUp() {
    MatchTest::SetUp();
    for (const auto& c : match_test::kHeadLookConstants) guest_store<float>(c.va, c.value);
    match_test::write_jump_labels(match_test::kLookTargetTable,
                                  std::vector<GuestVa>(std::begin(match_test::kLookBranches), std::end(match_test::kLookBranches)));
    player_model_rig::build(player(kLookPlayer));
    // Both writers are logged and also carried out on the rig, so a later read in the same run
    // sees the new pose. The copy of rotation and position is made first, and the rig's routine
    // runs while the arguments are still on the guest stack, before the fake returns.
    for (const GuestVa writer : {gva::ModelSetBoneTransform, gva::ModelSetPartPose})
        calls.fake(writer, 4, [this, writer](const GuestCall& c) {
            match_test::PartWrite w{writer, c.word(3), {}, {}};
            for (uint32_t i = 0; i < 4; ++i) w.rotation[i] = load32(c.word(1) + 4 * i);
            for (uint32_t i = 0; i < 3; ++i) w.position[i] = load32(c.word(2) + 4 * i);
            writes.push_back(w);
            if (writer == gva::ModelSetBoneTransform) player_model_rig::set_bone_transform();
            else player_model_rig::set_part_pose();
            return 0u;
        });
    calls.fake(gva::GetMatchSituation, 0, [this](const GuestCall&) { return situation; });
    calls.fake(gva::GetMatchPhase, 0, [this](const GuestCall&) { return phase; });
    calls.fake(gva::GetBallOwner, 0, [this](const GuestCall&) { return owner_index; });
    calls.fake(gva::GetBallOwnerPlayer, 0, [this](const GuestCall&) { return owner_record; });
    calls.fake(gva::NearestOpponent, 1, [this](const GuestCall&) { return opponent; });
    calls.fake(gva::GetGameState, 0, [this](const GuestCall&) { return game_state; });
    calls.fake(gva::GetMatchPeriod, 0, [this](const GuestCall&) { return period; });
    calls.fake(gva::GetBallState, 0, match_test::kBallState);
    calls.fake(gva::SetPart12FixedPose, 1);
    calls.fake(gva::SetParts11And12FixedPose, 1);
    calls.fake(gva::EngQuatRotate, 4, [this](const GuestCall& c) {
        const GuestVa q = c.word(0);
        // The angle is the third argument: it lies at esp + 12, the same word as c.word(2), read
        // here as a float. Mode 0 leaves (0, 0, angle, 1) in the quaternion; other modes overwrite
        // just its first word with the angle's bits. So a test can tell from the quaternion which
        // kind of turn came last.
        turns.push_back({q, {f(c.word(1)), f(c.word(1) + 4), f(c.word(1) + 8)}, guest_load<float>(cpu.esp + 12), c.word(3)});
        if (c.word(3) == 0) put_vec(q, 0.0f, 0.0f, guest_load<float>(cpu.esp + 12), 1.0f);
        else store32(q, c.word(2));
        return q;
    });
}

// ---------------------------------------------------------------------------------------------
// The match logic's utilities.
void LogicUtilityTest::SetUp() {
    // Prepares the data and fakes for the landing mark and the other utilities: colour, own alpha
    // and mode words, the set-up bytes and the game flags under which the mark is drawn.
    MatchTest::SetUp();
    for (const TitleConstant& c : kUtilityConstants) guest_store<float>(c.va, c.value);
    for (uint32_t i = 0; i < 4; ++i) guest_store<float>(kLandingColourVa + 4 * i, kLandingColour[i]);
    store32(kOwnAlphaWordVa, kOwnAlphaWord);
    store32(kOwnModeWordVa, kOwnModeWord);
    for (uint32_t i = 0; i < 13; ++i) store8(kMarkSetupBytes + i, kMarkSetupEntries[i]);
    set_game_flags(kMarkGameFlags);
    calls.fake(gva::WorldToBoundsUnit, 2, [this](const GuestCall& c) {
        guest_store<float>(c.word(1), unit[0]);
        guest_store<float>(c.word(1) + 4, unit[1]);
        return 0u;
    });
    // The place is copied at the call, while the other arguments are kept as words. Afterwards
    // four known floats are written through the second argument, so a test can see whether the
    // caller uses that result.
    calls.fake(gva::OverlayDrawSpot, 4, [this](const GuestCall& c) {
        spots.push_back({f(c.word(0)), f(c.word(0) + 4), c.word(1), c.word(2), c.word(3)});
        for (uint32_t i = 0; i < 4; ++i) guest_store<float>(c.word(1) + 4 * i, kSpotResult[i]);
        return 0u;
    });
    calls.fake(gva::GetSetupId, 0, [this](const GuestCall&) { return setup_id; });
    // Random values are taken from the script alone; there is no fallback here, so running out
    // fails the test and gives 0.
    calls.fake(gva::CrtRand, 0, [this](const GuestCall&) {
        if (rand_script.empty()) {
            ADD_FAILURE() << "unscripted rand";
            return 0u;
        }
        const uint32_t v = rand_script.front();
        rand_script.pop_front();
        return v;
    });
}

void LogicUtilityTest::set_game_flags(uint32_t flags) { store32(flow_block::kGameFlags, flags); }

// ---------------------------------------------------------------------------------------------
// The match logic's small handlers.
namespace match_test {
// A request is logged whether or not it is accepted. If the player is already in the state and the
// third argument is not 1, it is refused with kNoPlayer and the record is untouched; with a 1
// there the state is entered again. On acceptance the state is stored, and the flags are cleared
// if the lower half of the last argument is 1. The list is held by reference and must outlive the
// fakes.
void fake_state_model(CallRecorder& recorder, std::vector<StateCall>& states) {
    recorder.fake(gva::SetPlayerState, 5, [&states](const GuestCall& c) {
        states.push_back({c.word(0), c.word(1), c.word(2), c.word(3), c.word(4)});
        if (load32(c.word(0) + kState) == c.word(1) && c.word(2) != 1) return kNoPlayer;
        store32(c.word(0) + kState, c.word(1));
        if ((c.word(4) & 0xFFFF) == 1) store32(c.word(0) + kFlags, 0);
        return c.word(1);
    });
}
}  // namespace match_test

// Provides what the small handlers read as members or guest words and records the calls they make.
// The handlers' own effects are then limited to the player's record, the situation and the logged
// calls.
void QuietHandlerTest::SetUp() {
    MatchTest::SetUp();
    for (const TitleConstant& c : kHandlerConstants) guest_store<float>(c.va, c.value);
    // The codes are four bytes each, so +16 is the fifth; the handlers read the take button there.
    store32(match_side::kButtonCodes + 16, kTakeButtonCode);
    CallRecorder& r = calls;
    // The flag words and the take button as fake_player_accessors models them.
    const FieldRoutine flags[] = {{gva::ObjTestFlags, kFlags}, {gva::ObjTestFlags2, kFlags2}};
    for (const FieldRoutine& t : flags)
        r.fake(t.routine, 2, [field = t.field](const GuestCall& c) { return load32(c.word(0) + field) & c.word(1); });
    r.fake(gva::ObjClearFlags, 2, [](const GuestCall& c) {
        store32(c.word(0) + kFlags, load32(c.word(0) + kFlags) & ~c.word(1));
        return c.word(0);
    });
    r.fake(gva::ObjSetFlags2, 2, [](const GuestCall& c) {
        store32(c.word(0) + kFlags2, load32(c.word(0) + kFlags2) | c.word(1));
        return c.word(0);
    });
    r.fake(gva::GetMatchSituation, 0, [](const GuestCall&) { return load32(kMatchSituation); });
    r.fake(gva::PlayerButtonTestA, 2, [](const GuestCall& c) {
        if (static_cast<int32_t>(load32(c.word(0) + kInputLock)) > 0) return 0u;
        return (load32(c.word(0) + kPadPressed) & c.word(1)) != 0 ? 1u : 0u;
    });
    fake_state_model(r, states);
    r.fake(gva::GetBallOwner, 0, [this](const GuestCall&) { return owner_index; });
    // Answers 1 only if all the bits asked for are set: with flags 6, a question for 2 gives 1 and
    // one for 3 gives 0. A question for no bits gives 1.
    r.fake(gva::TestGameFlags, 1, [this](const GuestCall& c) { return (game_flags & c.word(0)) == c.word(0) ? 1u : 0u; });
    r.fake(gva::GetKickOffCountdown, 0, [this](const GuestCall&) { return countdown; });
    // The setter stores into the member the getter answers from, so a handler that counts down
    // sees its own change on the next frame. The phase is handled the same way further down.
    r.fake(gva::SetKickOffCountdown, 1, [this](const GuestCall& c) { return countdown = c.word(0); });
    r.fake(gva::GetMatchSlot3Player, 0, [this](const GuestCall&) { return slot3; });
    r.fake(gva::GetAttackingSide, 0, [this](const GuestCall&) { return attacking; });
    r.fake(gva::SetMatchSituation, 1, [](const GuestCall& c) {
        store32(kMatchSituation, c.word(0));
        return 0u;
    });
    r.fake(gva::SetMatchPhase, 1, [this](const GuestCall& c) { return phase = c.word(0); });
    r.fake(gva::GetMatchPhase, 0, [this](const GuestCall&) { return phase; });
    r.fake(gva::GetBallMode, 0, [this](const GuestCall&) { return ball_mode; });
    r.fake(gva::GetBallOwnerPlayer, 0, [this](const GuestCall&) { return owner_player; });
    r.fake(gva::CountControlledSidePlayers, 1, [this](const GuestCall& c) { return c.word(0) < 2 ? controlled[c.word(0)] : 0u; });
    // The answer is computed by the test from the second and third arguments, so it can depend on
    // which part and which reach the handler asks about, or on how often it asks.
    r.fake(gva::PlayerBallContact, 3, [this](const GuestCall& c) { return contact(c.word(1), c.word(2)); });
    r.fake(gva::GetBallVec9, 0, kBallVec9);
    r.fake_f(gva::Vec3Length, 1, [this](const GuestCall&) { return double(ball_speed); });
    r.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return double(frame_step); });
    r.fake(gva::GetRefreshRate, 0, [this](const GuestCall&) { return refresh; });
    r.fake(gva::GetRestartCountedPlayer, 0, [this](const GuestCall&) { return counted; });
    r.fake(gva::GetRestartSpotPlayer, 0, [this](const GuestCall&) { return spot; });
    r.fake(gva::GetFlowWordE, 0, [this](const GuestCall&) { return flow_e; });
    r.fake(gva::GetDrawVariant, 0, [this](const GuestCall&) { return variant; });
    r.fake(gva::GetSideScore, 1, [this](const GuestCall& c) { return static_cast<uint32_t>(score[c.word(0) & 1]); });
    for (GuestVa va : {gva::HandOverControl, gva::AddSideStat, gva::ApplyBallAction})
        r.fake(va, 3);
    for (GuestVa va : {gva::SetSideModes, gva::PlayBallStrikeCues, gva::PickMoveBySector}) r.fake(va, 2);
    for (GuestVa va : {gva::SetCameraShotDelay, gva::SetPendingCameraShot, gva::StateBSetMode, gva::ApplyPlayerMoveMode,
                       gva::SetFlowMarker, gva::TakeBallInPhase14, gva::PickState17or18, gva::PickState19to23,
                       gva::AfterGoalScorerRun, gva::AfterGoalLineUpA, gva::AfterGoalScorerPoseA,
                       gva::AfterGoalScorerPoseB, gva::AfterGoalLineUpB, gva::PickStateBySideIndex292,
                       gva::PickStateBySideIndex525, gva::ApplyMoveKind})
        r.fake(va, 1);
    for (GuestVa va : {gva::PlayResumeCues, gva::ReleaseSlot3And4Players, gva::SwitchToBallEffect72}) r.fake(va, 0);
    write_jump_labels(kReactionTable, std::vector<GuestVa>(std::begin(kReactionCases), std::end(kReactionCases)));
}

// Expects each handler to answer 0 and to leave the x87 stack balanced, so a test using this has
// to check only the effects.
void QuietHandlerTest::handle(GuestVa va, GuestVa record) { EXPECT_EQ(call_balanced(va, {record}), 0u); }

// ---------------------------------------------------------------------------------------------
// The players' contacts.
void ContactTest::SetUp() {
    // Makes the outcome of the contact tests a matter of members, so the code that reacts to a
    // contact can be run without placing bodies that really touch. State changes go through
    // fake_state_model and therefore alter the record.
    MatchTest::SetUp();
    for (const TitleConstant& c : kContactConstants) guest_store<float>(c.va, c.value);
    store32(kGameFlagsWord, 0x10000000 | kSweepFlags);
    store32(kAttackingSideWord, 0);
    store32(kFlowOptionC, 0);
    CallRecorder& r = calls;
    random.install(r);
    fake_exact_roots(r);
    fake_state_model(r, states);
    r.fake(gva::GetModelPartPos, 3, [](const GuestCall& c) {
        const auto q = part_pos(c.word(1));
        for (uint32_t k = 0; k < 3; ++k) guest_store<float>(c.word(2) + 4 * k, q[k]);
        return 0u;
    });
    // Takes the front of a script or, when it is empty, the fallback. The script is passed by
    // reference and used up, while the fallback is read at each call. Two of the touch tests use
    // it, so several checks within one run can come out differently.
    auto scripted = [](std::deque<uint32_t>& script, uint32_t fallback) {
        if (script.empty()) return fallback;
        const uint32_t v = script.front();
        script.pop_front();
        return v;
    };
    r.fake(gva::SphereTouchesCapsule, 2, [this](const GuestCall&) { return touch_sphere_capsule; });
    r.fake(gva::SphereTouchesCapsuleClipped, 2,
           [this, scripted](const GuestCall&) { return scripted(clipped_script, touch_clipped); });
    r.fake(gva::CapsulesTouch, 2, [this](const GuestCall&) { return touch_capsules; });
    r.fake(gva::SphereTouchesSphere, 2,
           [this, scripted](const GuestCall&) { return scripted(spheres_script, touch_spheres); });
    r.fake(gva::GetMatchSideWord20, 1, [this](const GuestCall& c) { return side_word20[c.word(0) & 1]; });
    // Team ids are 40 for side 0 and 41 for side 1, numbers that cannot be mistaken for a side.
    r.fake(gva::GetSideTeamId, 1, [](const GuestCall& c) { return 40 + c.word(0); });
    r.fake_f(gva::TeamStatFactor0, 3, [this](const GuestCall&) { return double(team_value); });
    r.fake(gva::ExtraPlayerDecide, 3, [this](const GuestCall&) { return foul; });
    // These routines are end points for the tests: they are logged with two words and do nothing,
    // so a picked move does not change the player's state by itself.
    for (GuestVa va : {gva::CuePlayerActionA, gva::BeginRestartSituation, gva::PickMoveBySector,
                       gva::SetPlayerState269LeaveOut, gva::PickMoveBySectorLeaveOutA, gva::PickMoveBySectorLeaveOutB,
                       gva::PickMoveBySectorLeaveOutC, gva::PickMoveBySectorLeaveOutD})
        r.fake(va, 2);
    for (GuestVa va : {gva::StartEffect16Or17At, gva::PickMoveTowardBallVec5}) r.fake(va, 1);
    r.fake(gva::ApplyBallAction, 3);
}
