// The accessors of the game-flow globals, checked against the block's layout: every entry
// touches its own word only, never the saved copy, and the checked setters keep their bounds.
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/title/flow/flow_fixture.h"
#include "title/console/system/system_names.h"
#include "title/effects/marker_names.h"
#include "title/flow/flow_names.h"
#include "title/screens/scene_names.h"

GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(GetPreviousMatchSituation, 0x0EA198)
GUEST_EXTERN(SetSideTeamId, 0x0EA533)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)
GUEST_EXTERN(SetFlowPos, 0x0E9EB5)
GUEST_EXTERN(SetTimeMark, 0x0EA524)
GUEST_EXTERN(SetFlowBlock, 0x0E9ED3)
GUEST_EXTERN(SetSavedFlowBlock, 0x0E9EEE)
GUEST_EXTERN(GetFlowBlockCopy, 0x0E9F09)
GUEST_EXTERN(GetSavedFlowBlockCopy, 0x0E9F24)

namespace {
// The saved copy starts right where the block ends: 0x294258 + 456 = 0x294420. A write one word
// past the block therefore lands in the saved copy's first word, which the comparisons below
// catch.
constexpr GuestVa kBlock = 0x294258, kSaved = 0x294420;
constexpr uint32_t kBlockBytes = 456, kWords = kBlockBytes / 4;

// Selects how EveryAccessorTouchesItsOwnWordOnly calls an entry and what it expects: getters leave
// the block alone, setters store their argument, increments also return the new value, and the
// Side kinds take a side as first argument.
enum Kind { kGet, kGetFloat, kSet, kInc, kGetSide, kSetSide, kIncSide };
struct Accessor {
    GuestVa entry;
    Kind kind;
    uint32_t offset;  // of the word, or of side 0's word, in the block's layout
};

// Every plain accessor, with its word's offset as the layout gives it.
const Accessor kAccessors[] = {
    {0x0E9C60, kGet, 0},        {0x0E9C6A, kSet, 0},        {0x0E9C77, kGetFloat, 4},  {0x0E9C82, kSet, 4},
    {0x0E9C8F, kGetFloat, 8},   {0x0E9C9A, kSet, 8},        {0x0EA198, kGet, 20},      {0x0EA42A, kGet, 28},
    {0x0EA5B2, kGet, 256},      {0x0EA5DA, kGet, 56},       {0x0EA168, kGet, 248},     {0x0EA172, kSet, 248},
    {0x0E9FE2, kGetSide, 60},   {0x0E9FF1, kSetSide, 60},   {0x0EA967, kSetSide, 292}, {0x0EA99F, kGetSide, 292},
    {0x0EA7BC, kGetSide, 300},  {0x0EA7CB, kSetSide, 300},  {0x0EA7DD, kIncSide, 300}, {0x0EA7F9, kGetSide, 308},
    {0x0EA808, kSetSide, 308},  {0x0EA81A, kIncSide, 308},  {0x0EA836, kGetSide, 316}, {0x0EA845, kSetSide, 316},
    {0x0EA857, kIncSide, 316},  {0x0EA873, kGetSide, 324},  {0x0EA882, kSetSide, 324}, {0x0EA894, kIncSide, 324},
    {0x0EA8B0, kGetSide, 332},  {0x0EA8BF, kSetSide, 332},  {0x0EA8D1, kIncSide, 332}, {0x0EA8ED, kGetSide, 340},
    {0x0EA8FC, kSetSide, 340},  {0x0EA90E, kIncSide, 340},  {0x0EA92A, kGetSide, 348}, {0x0EA939, kSetSide, 348},
    {0x0EA94B, kIncSide, 348},  {0x0E9CA7, kGet, 356},      {0x0E9CB1, kSet, 356},     {0x0E9CBE, kGet, 284},
    {0x0E9CC8, kSet, 284},      {0x0E9D1F, kGet, 280},      {0x0E9D29, kSet, 280},     {0x0E9D36, kGet, 272},
    {0x0E9D40, kSet, 272},      {0x0E9D4D, kGet, 276},      {0x0E9D57, kSet, 276},     {0x0E9F3F, kGet, 268},
    {0x0E9F49, kSet, 268},      {0x0E9E2B, kSet, 376},      {0x0E9E4F, kGet, 368},     {0x0E9E59, kSet, 368},
    {0x0E9E66, kGet, 372},      {0x0E9E70, kSet, 372},      {0x0E9E7D, kGet, 288},     {0x0E9E9E, kSet, 288},
    {0x0EA1BA, kGet, 420},      {0x0EA1C4, kSet, 420},      {0x0EA1F5, kGet, 32},      {0x0EA1FF, kSet, 32},
    {0x0EA4DC, kGet, 436},      {0x0EA4F3, kGet, 436},      {0x0EA4E6, kSet, 436},     {0x0EA4FD, kGet, 440},
    {0x0EA507, kSet, 440},      {0x0EA5F1, kGet, 260},      {0x0EA5E4, kSet, 260},     {0x0EA5FB, kSet, 264},
    {0x0EA608, kGet, 264},      {0x0EA753, kSet, 408},      {0x0EA760, kGet, 408},     {0x0EA76A, kInc, 360},
    {0x0EA77C, kGet, 360},      {0x0EA786, kSet, 360},      {0x0EA793, kInc, 364},     {0x0EA7A5, kGet, 364},
    {0x0EA7AF, kSet, 364},      {0x0EA9AE, kGet, 432},      {0x0EA9B8, kSet, 432},     {0x0EA9F3, kGet, 452},
    {0x0EAA16, kGetFloat, 448}, {0x0EAA21, kSet, 448},
};

std::vector<uint32_t> words(GuestVa base) {
    std::vector<uint32_t> v(kWords);
    for (uint32_t i = 0; i < kWords; ++i) v[i] = load32(base + 4 * i);
    return v;
}

class FlowGlobalsTest : public FlowTest {
protected:
    CallLog log;
    void SetUp() override {
        FlowTest::SetUp();
        // Each word gets a value of its own, so a read of the wrong word or the wrong copy gives a
        // different number: offset 20 is word 5, which holds 0xA5000005 in the block and
        // 0x5A000005 in the saved copy.
        for (uint32_t i = 0; i < kWords; ++i) {
            store32(kBlock + 4 * i, 0xA5000000 + i);
            store32(kSaved + 4 * i, 0x5A000000 + i);
        }
        // Builds a fake check answering 1 for values in lo..hi, both ends included. The argument
        // is compared as signed, so 0xFFFFFFFF counts as -1 and fails.
        auto in = [](int32_t lo, int32_t hi) {
            return [lo, hi](const CallLog::Call& c) {
                const int32_t v = static_cast<int32_t>(c.arg[0]);
                return static_cast<uint32_t>(v >= lo && v <= hi);
            };
        };
        // The validity checks are neighbouring routines; faking them fixes the accepted ranges
        // here and lets a test count how often they are asked.
        log.fake(gva::IsValidSide, in(0, 1));
        log.fake(gva::IsValidTeamId, in(1, 65));
        log.fake(gva::IsValidSetupId, in(1, 44));
    }
};

TEST_F(FlowGlobalsTest, EveryAccessorTouchesItsOwnWordOnly) {
    const uint32_t value = 0x40490FDB;  // pi as a float's pattern, an odd integer as well
    for (const Accessor& a : kAccessors) {
        SCOPED_TRACE(testing::Message() << std::hex << a.entry);
        // Taken anew for each accessor, because the words written by earlier setters and
        // increments stay changed.
        std::vector<uint32_t> expected = words(kBlock);
        const std::vector<uint32_t> saved = words(kSaved);
        // Testing side 1 exposes an entry that ignores its side argument, since that one would use
        // side 0's word. Offset 60 is word 15, so side 1's is word 16.
        const uint32_t side_word = a.offset / 4 + 1;  // side 1's word of a pair
        switch (a.kind) {
        case kGet:
            EXPECT_EQ(call_guest(a.entry, {}), expected[a.offset / 4]);
            break;
        case kGetFloat:
            // The fill pattern is replaced by pi so the float is an ordinary value; widening a
            // float to double is exact, which lets the two be compared for equality.
            store32(kBlock + a.offset, value);
            expected[a.offset / 4] = value;
            EXPECT_EQ(call_guest_f(a.entry, {}), static_cast<double>(std::bit_cast<float>(value)));
            break;
        case kSet:
            call_guest(a.entry, {value});
            expected[a.offset / 4] = value;
            break;
        case kInc:
            EXPECT_EQ(call_guest(a.entry, {}), expected[a.offset / 4] + 1);
            ++expected[a.offset / 4];
            break;
        case kGetSide:
            EXPECT_EQ(call_guest(a.entry, {1}), expected[side_word]);
            break;
        case kSetSide:
            call_guest(a.entry, {1, value});
            expected[side_word] = value;
            break;
        case kIncSide:
            EXPECT_EQ(call_guest(a.entry, {1}), expected[side_word] + 1);
            ++expected[side_word];
            break;
        }
        EXPECT_EQ(words(kBlock), expected);
        EXPECT_EQ(words(kSaved), saved);
    }
}

TEST_F(FlowGlobalsTest, CheckedSettersIgnoreValuesOutOfRange) {
    // Rows sit on both sides of a limit: offset 16 takes 0 to 11, so 12 is refused and 11 stored.
    // 0xFFFFFFFF is -1, which an upper limit compared as signed would let through.
    const struct {
        GuestVa entry;
        uint32_t offset, value;
        bool stored;
    } cases[] = {
        {0x0EA17F, 16, 12, false}, {0x0EA17F, 16, 0xFFFFFFFF, false}, {0x0EA17F, 16, 11, true}, {0x0EA17F, 16, 0, true},
        {0x0EA411, 28, 5, false},  {0x0EA411, 28, 0xFFFFFFFF, false}, {0x0EA411, 28, 4, true},  {0x0EA411, 28, 0, true},
        {0x0EA9FD, 452, 4, false}, {0x0EA9FD, 452, 0xFFFFFFFF, false}, {0x0EA9FD, 452, 3, true}, {0x0EA9FD, 452, 0, true},
        {0x0EA594, 256, 2, false}, {0x0EA594, 256, 0xFFFFFFFF, false}, {0x0EA594, 256, 1, true},
        {0x0EA5BC, 56, 0, false},  {0x0EA5BC, 56, 45, false},          {0x0EA5BC, 56, 44, true},  {0x0EA5BC, 56, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << std::dec << static_cast<int32_t>(c.value));
        // 0x77 is 119, above every value the table marks as stored, so it can remain only if
        // nothing was written.
        store32(kBlock + c.offset, 0x77);
        call_guest(c.entry, {c.value});
        EXPECT_EQ(load32(kBlock + c.offset), c.stored ? c.value : 0x77u);
    }
}

TEST_F(FlowGlobalsTest, SideTeamIdsAskTheTeamFirstAndReadZeroForABadSide) {
    // side_checks tells the order of the checks. Team 66 is refused first and the side is never
    // asked about, giving 0; team 5 passes, so side 2 is asked about once and then refused.
    const struct {
        uint32_t team, side;
        bool stored;
        unsigned side_checks;
    } cases[] = {{66, 0, false, 0}, {0, 1, false, 0}, {5, 2, false, 1}, {65, 1, true, 1}, {1, 0, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.team << " " << c.side);
        store32(kBlock + 48, 0x77);
        store32(kBlock + 52, 0x77);
        // Drops the recorded calls but keeps the fakes, so the count covers this case alone.
        log.clear();
        call_guest(gva::SetSideTeamId, {c.team, c.side});
        EXPECT_EQ(log.count(gva::IsValidSide), c.side_checks);
        for (uint32_t side = 0; side < 2; ++side)
            EXPECT_EQ(load32(kBlock + 48 + 4 * side), c.stored && side == c.side ? c.team : 0x77u);
    }
    EXPECT_EQ(call_guest(gva::GetSideTeamId, {1}), 0x77u);
    EXPECT_EQ(call_guest(gva::GetSideTeamId, {2}), 0u);
    EXPECT_EQ(call_guest(gva::GetSideTeamId, {0xFFFFFFFF}), 0u);
}

TEST_F(FlowGlobalsTest, SituationKeepsThePreviousAndFlagsSetClearAndReset) {
    call_guest(gva::SetMatchSituation, {3});
    call_guest(gva::SetMatchSituation, {14});
    EXPECT_EQ(load32(kBlock + 20), 3u);
    EXPECT_EQ(load32(kBlock + 24), 14u);
    // Setting the same situation again still moves the current word to the previous one, so 14
    // replaces 3 there.
    call_guest(gva::SetMatchSituation, {14});
    EXPECT_EQ(load32(kBlock + 20), 14u);
    EXPECT_EQ(call_guest(gva::GetPreviousMatchSituation, {}), 14u);

    // Zero is a special argument to SetGameFlags: it empties the whole word. Other values are
    // merged in by OR, so setting 0x20 twice leaves 0x20, not 0x40.
    call_guest(gva::SetGameFlags, {0});
    EXPECT_EQ(load32(kBlock + 12), 0u);
    call_guest(gva::SetGameFlags, {0x20});
    call_guest(gva::SetGameFlags, {0x20});
    call_guest(gva::SetGameFlags, {0x10000000});
    EXPECT_EQ(load32(kBlock + 12), 0x10000020u);
    call_guest(gva::ClearGameFlags, {0});
    EXPECT_EQ(load32(kBlock + 12), 0x10000020u);
    // Bit 0 is not set beforehand and must stay so: only 0x10000000 drops out. Toggling the bits
    // instead would give 0x21.
    call_guest(gva::ClearGameFlags, {0x10000001});
    EXPECT_EQ(load32(kBlock + 12), 0x20u);
}

TEST_F(FlowGlobalsTest, WordsWithArithmetic) {
    // The word starts as before and must hold after once the entry has run with arg. The
    // arithmetic wraps at 32 bits: adding 0xFFFFFFFF to 10 gives 9, and counting down from 0 gives
    // 0xFFFFFFFF.
    const struct {
        GuestVa entry;
        uint32_t offset, before, arg, after, eax;
    } cases[] = {
        {0x0E9E87, 288, 1, 0, 0, 0},                         // CountDownFlowMarker
        {0x0E9E87, 288, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF},       // ... on past zero
        {0x0EA1D1, 420, 10, 3, 7, 0},                        // SubFlowCounterF
        {0x0EA1E3, 420, 10, 0xFFFFFFFF, 9, 0},               // AddFlowCounterF
        {0x0E9E38, 376, 1, 0, 1, 1},                         // IsRestartPenalty
        {0x0E9E38, 376, 2, 0, 2, 0},
        {0x0EA76A, 360, 0xFFFFFFFF, 0, 0, 0},                // IncThrowInCount leaves the new value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.before);
        store32(kBlock + c.offset, c.before);
        // A value no row expects, so a routine that leaves eax alone does not pass by chance.
        cpu.eax = 0x12345;
        const uint32_t eax = call_guest(c.entry, {c.arg});
        EXPECT_EQ(load32(kBlock + c.offset), c.after);
        // The two FlowCounterF entries are checked by their stored word alone; the 0 in their eax
        // column is a filler.
        if (c.entry != 0x0EA1D1 && c.entry != 0x0EA1E3) {
            EXPECT_EQ(eax, c.eax);
        }
    }
}

TEST_F(FlowGlobalsTest, FlowPosIsTheRestartSpotWithOneAsItsFourthFloat) {
    EXPECT_EQ(call_guest(gva::GetFlowPosAddr, {}), 0x2943D4u);
    // The caller passes three floats as bit patterns and the routine adds the fourth, 1.0. The
    // chosen values are exact in binary, so they can be compared for equality.
    call_guest_v(gva::SetFlowPos, {std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-2.0f),
                                   std::bit_cast<uint32_t>(300.25f)});
    EXPECT_EQ(loadf32(kBlock + 380), 1.5f);
    EXPECT_EQ(loadf32(kBlock + 384), -2.0f);
    EXPECT_EQ(loadf32(kBlock + 388), 300.25f);
    EXPECT_EQ(loadf32(kBlock + 392), 1.0f);
    EXPECT_EQ(load32(kBlock + 396), 0xA5000000u + 99);  // the meters after it untouched
}

TEST_F(FlowGlobalsTest, ElapsedSinceMarkAcrossATickWrap) {
    uint32_t now = 0xFFFFFF00;
    log.fake(gva::SysGetTickCount, [&now](const CallLog::Call&) { return now; });
    call_guest(gva::SetTimeMark, {});
    EXPECT_EQ(load32(kBlock + 444), 0xFFFFFF00u);
    EXPECT_EQ(call_guest(gva::GetElapsedSinceMark, {}), 0u);
    // The unsigned difference stays right past the wrap: 0x100 - 0xFFFFFF00 is 0x200 modulo 2^32,
    // that is 0x100 ticks up to the wrap and 0x100 after it.
    now = 0x100;
    EXPECT_EQ(call_guest(gva::GetElapsedSinceMark, {}), 0x200u);
}

// The copies move exactly the block's 456 bytes; the setters take the block by value on the
// stack.
TEST_F(FlowGlobalsTest, WholeBlockCopies) {
    const GuestVa dest = kScratch;
    const std::vector<uint32_t> block = words(kBlock), saved = words(kSaved);
    for (const auto& [entry, source] : {std::pair{gva::GetFlowBlockCopy, block}, std::pair{gva::GetSavedFlowBlockCopy, saved}}) {
        // Fills two words beyond the copy, so the first one past the 456 bytes shows whether the
        // routine wrote too far.
        for (uint32_t i = 0; i < kWords + 2; ++i) store32(dest + 4 * i, 0xEEEEEEEE);
        call_guest(entry, {dest});
        EXPECT_EQ(words(dest), source);
        EXPECT_EQ(load32(dest + kBlockBytes), 0xEEEEEEEEu);
    }
    EXPECT_EQ(words(kBlock), block);
    EXPECT_EQ(words(kSaved), saved);

    // Guards the words just outside the two adjoining blocks; the border between them is covered
    // by comparing the other block.
    const uint32_t guard_before = load32(kBlock - 4), guard_after = load32(kSaved + kBlockBytes);
    for (const auto& [entry, target, other] : {std::tuple{gva::SetFlowBlock, kBlock, kSaved},
                                              std::tuple{gva::SetSavedFlowBlock, kSaved, kBlock}}) {
        std::vector<uint32_t> value(kWords);
        for (uint32_t i = 0; i < kWords; ++i) value[i] = 0xC0000000 + 7 * i + target;
        const std::vector<uint32_t> untouched = words(other);
        const uint32_t esp = cpu.esp;
        // Makes room for the 456-byte argument and fills it in ascending order, so word 0 is
        // nearest the return address when the routine starts.
        cpu.esp -= kBlockBytes;
        for (uint32_t i = 0; i < kWords; ++i) store32(cpu.esp + 4 * i, value[i]);
        call(entry, kTestReturn);
        // The routine must return without popping its argument; removing the 456 bytes is the
        // caller's job, done by the next line.
        EXPECT_EQ(cpu.esp, esp - kBlockBytes);
        cpu.esp = esp;
        EXPECT_EQ(words(target), value);
        EXPECT_EQ(words(other), untouched);
    }
    EXPECT_EQ(load32(kBlock - 4), guard_before);
    EXPECT_EQ(load32(kSaved + kBlockBytes), guard_after);

    // A copy taken and given back leaves the block as it was.
    const std::vector<uint32_t> now = words(kBlock);
    call_guest(gva::GetFlowBlockCopy, {dest});
    const uint32_t esp = cpu.esp;
    cpu.esp -= kBlockBytes;
    for (uint32_t i = 0; i < kWords; ++i) store32(cpu.esp + 4 * i, load32(dest + 4 * i));
    call(gva::SetFlowBlock, kTestReturn);
    cpu.esp = esp;
    EXPECT_EQ(words(kBlock), now);
}

}  // namespace
