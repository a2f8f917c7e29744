// The run's array set between stages: forwarding through an exit, the release at the end of a
// run, and the hand-over to another pipeline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"

GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)
GUEST_EXTERN(EngPipelineArraysHandOver, 0x1BF1E0)

using namespace engine_test;

namespace {
// The guest keeps the arena's address in the word at kArenaWord; the free routine must be handed
// that address as its first argument.
constexpr GuestVa kArenaWord = 0x3BD890, kArena = 0x00500000;
constexpr GuestVa kArenaFree = 0x1C5540;

// A pipeline of two stages with a set of three records; stage 0's exit 0 leads to stage 1,
// its exit 1 nowhere.
constexpr GuestVa kPipe = kScratch, kSet = kScratch + 0x100, kStages = kScratch + 0x300;
// Tables with a region each, so that an address found in the set tells which one it came from.
constexpr GuestVa kExits = kScratch + 0x400, kMasks = kScratch + 0x440, kNextTables = kScratch + 0x480;
constexpr GuestVa kBindings = kScratch + 0x500;
constexpr GuestVa kData = 0x00600000;

// A set is a 20-byte header followed by 28-byte records, so record 2 starts at +76.
GuestVa record(GuestVa set, uint32_t i) { return set + 20 + 28 * i; }
GuestVa stage(GuestVa stages, uint32_t i) { return stages + 40 * i; }

class PipelineArraySetTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        reset();
    }
    // Forwarding changes the pipeline, the set and the records, so the table-driven test calls
    // this again before each case.
    static void reset() {
        store32(kArenaWord, kArena);
        store32(kPipe + 8, kStages);
        // Word 16 is the state of the set: 0 before there is one, 1 once released, 2 and 3 while
        // it is live.
        store32(kPipe + 16, 2);
        store32(kPipe + 20, kSet);
        store16(kSet + 2, 3);
        store32(kSet + 4, kPipe);
        store32(kSet + 12, kMasks);
        store32(stage(kStages, 0) + 8, kExits);
        // An exit holds the index of the stage it leads to; 0xFFFFFFFF means that it leads
        // nowhere.
        store32(kExits + 0, 1);
        store32(kExits + 4, 0xFFFFFFFF);
        // Each word of the next stage gets a different value, so the tests can tell which one was
        // copied to which place in the set.
        for (uint32_t w = 12; w <= 24; w += 4) store32(stage(kStages, 1) + w, kNextTables + w);
        for (uint32_t i = 0; i < 3; ++i) bind(kSet, i, kData + 0x100 * i);
    }
    // A record bound to binding i with storage of its own.
    static void bind(GuestVa set, uint32_t i, GuestVa data) {
        const GuestVa r = record(set, i);
        // Flags 1 mark storage of the set's own. With flags 3 the storage is external: the record
        // is cleared but nothing is given back.
        store16(r + 0, 1);
        store16(r + 2, 16);
        store32(r + 4, data);
        // The cursor starts 0x10 into the data. It is not reset on release, which is why cleared()
        // does not look at it.
        store32(r + 8, data + 0x10);
        store32(r + 12, 8);
        store32(r + 16, 4);
        // The binding word; a 0 here makes the record unbound, and releases then pass it over.
        store32(r + 20, kBindings + 8 * i);
        store32(r + 24, 0xA77);
    }
    // continueMasks: entry 0 for all records, then one per record.
    static void masks(std::vector<uint32_t> m) {
        for (uint32_t k = 0; k < m.size(); ++k) store32(kMasks + 4 * k, m[k]);
    }
    static bool cleared(GuestVa r) {
        return load32(r + 0) == 0 && load32(r + 4) == 0 && load32(r + 12) == 0 && load32(r + 16) == 0 && load32(r + 20) == 0;
    }

    // The order is checked too: forwarding releases from the last record to the first.
    std::vector<GuestVa> freed;
    ScopedFake arena_free{kArenaFree, [this] {
                              EXPECT_EQ(stack_arg32(0), kArena);
                              freed.push_back(stack_arg32(1));
                              ret();
                          }};
};

TEST_F(PipelineArraySetTest, ForwardingThroughAnExit) {
    // In the masks, {1, 0, 0, 0} keeps everything through entry 0. {0, 1, 0, 0} keeps record 0
    // only, so records 2 and 1 stop and their data at 0x200 and 0x100 is freed in that order. In
    // states 0 and 1 there is nothing to forward: the next stage is still returned, but neither
    // the set nor the state changes.
    struct Case {
        const char* what;
        uint32_t exit, state;
        std::vector<uint32_t> masks;
        uint16_t flags2;  // record 2's flags
        GuestVa binding1;
        GuestVa result;
        std::vector<GuestVa> freed;
        uint32_t state_after;
    } cases[] = {
        {"exit leads nowhere", 1, 2, {0, 0, 0, 0}, 1, kBindings + 8, 0, {}, 2},
        {"every record continues", 0, 2, {1, 0, 0, 0}, 1, kBindings + 8, stage(kStages, 1), {}, 3},
        {"records that stop give their storage back", 0, 3, {0, 1, 0, 0}, 1, kBindings + 8, stage(kStages, 1),
         {kData + 0x200, kData + 0x100}, 3},
        {"external storage is not returned", 0, 2, {0, 1, 0, 0}, 3, kBindings + 8, stage(kStages, 1), {kData + 0x100}, 3},
        {"an unbound record is skipped", 0, 2, {0, 1, 0, 0}, 1, 0, stage(kStages, 1), {kData + 0x200}, 3},
        {"set released", 0, 1, {0, 0, 0, 0}, 1, kBindings + 8, stage(kStages, 1), {}, 1},
        {"no set yet", 0, 0, {0, 0, 0, 0}, 1, kBindings + 8, stage(kStages, 1), {}, 0},
    };
    for (const Case& c : cases) {
        reset();
        freed.clear();
        masks(c.masks);
        store32(kPipe + 16, c.state);
        store16(record(kSet, 2), c.flags2);
        store32(record(kSet, 1) + 20, c.binding1);
        store32(kSet + 8, 0x5107);
        EXPECT_EQ(call_guest(gva::EngPipelineArraysReleaseUnused, {kPipe, stage(kStages, 0), c.exit}), c.result) << c.what;
        EXPECT_EQ(freed, c.freed) << c.what;
        EXPECT_EQ(load32(kPipe + 16), c.state_after) << c.what;
        const bool moved_on = c.state_after == 3;
        // On a move the set takes over three words of the next stage: 24 goes to +8, 16 to +12 and
        // 12 to +16. In the other cases the mark written before the call must still be there.
        EXPECT_EQ(load32(kSet + 8), moved_on ? kNextTables + 24 : 0x5107u) << c.what;
        if (moved_on) {
            EXPECT_EQ(load32(kSet + 12), kNextTables + 16);
            EXPECT_EQ(load32(kSet + 16), kNextTables + 12);
        }
        EXPECT_FALSE(cleared(record(kSet, 0))) << c.what;
        // Record 2 is released in three ways: together with record 1, as external storage that is
        // cleared but not freed, or alone when record 1 is unbound. The number of frees alone
        // would not show the last two.
        const bool two_released = c.freed.size() == 2 || c.flags2 == 3 || c.binding1 == 0;
        EXPECT_EQ(cleared(record(kSet, 2)), two_released) << c.what;
        EXPECT_EQ(load32(record(kSet, 2) + 8), kData + 0x210) << "the cursor stays";
        if (c.binding1 == 0) {
            EXPECT_EQ(load32(record(kSet, 1) + 4), kData + 0x100) << "unbound: left alone";
        }
    }
}

TEST_F(PipelineArraySetTest, FreeReleasesEveryBoundRecord) {
    // One record of each kind: record 0 owns its storage and is freed, record 1 is external and
    // only cleared, record 2 is unbound and keeps its data word.
    store16(record(kSet, 1), 3);
    store32(record(kSet, 2) + 20, 0);
    store16(kSet, 0xF1);
    call_guest(gva::EngPipelineArraysFree, {kSet});
    EXPECT_EQ(freed, (std::vector<GuestVa>{kData}));
    EXPECT_TRUE(cleared(record(kSet, 0)) && cleared(record(kSet, 1)));
    EXPECT_EQ(load32(record(kSet, 2) + 4), kData + 0x200);
    // The state becomes 1, so a later forwarding sees a released set and leaves it alone.
    EXPECT_EQ(load32(kPipe + 16), 1u);
    EXPECT_EQ(load16(kSet), 0u);
}

TEST_F(PipelineArraySetTest, HandOverMovesTheRequiredArrays) {
    // The destination requires the definitions of bindings 2 and 0 in its records 1 and 0, and
    // an unknown one; its entry stage has bindings of its own.
    constexpr GuestVa kDst = kScratch + 0x1000, kDstSet = kScratch + 0x1100, kDstStages = kScratch + 0x1300;
    constexpr GuestVa kReqs = kScratch + 0x1400, kDstBindings = kScratch + 0x1500, kDefs = kScratch + 0x1600;
    // A binding's first word points to its definition. The two pipelines have different bindings,
    // so the definition is what matches their arrays.
    for (uint32_t i = 0; i < 3; ++i) store32(kBindings + 8 * i, kDefs + 16 * i);
    store32(kDst + 8, kDstStages);
    store32(kDst + 16, 0);
    store32(kDst + 20, kDstSet);
    store32(kDst + 24, 3);
    store32(kDst + 28, kReqs);
    store16(kDstSet + 2, 2);
    store32(kDstSet + 4, kDst);
    // Three words per requirement, the first being the definition and the last the destination
    // record. kDefs + 48 belongs to none of the three source bindings and must be skipped.
    const uint32_t reqs[] = {kDefs + 32, 1, 1, kDefs, 2, 0, kDefs + 48, 1, 1};
    for (uint32_t i = 0; i < 9; ++i) store32(kReqs + 4 * i, reqs[i]);
    // Spread out to offsets 48, 64, 80 and 96. The table at 48 gives the binding for each
    // destination record, 0xB0 for record 0 and 0xB1 for record 1.
    for (uint32_t w = 12; w <= 24; w += 4) store32(kDstStages + w, kDstBindings + w * 4);
    store32(kDstBindings + 48, 0xB0);
    store32(kDstBindings + 52, 0xB1);
    store32(record(kSet, 0) + 4, 0);  // binding 0's record holds no data: not moved

    // A released source has nothing to give, so the destination's state must stay 0 and nothing
    // may be freed.
    store32(kPipe + 16, 1);
    call_guest_v(gva::EngPipelineArraysHandOver, {kPipe, kDst});
    EXPECT_EQ(load32(kDst + 16), 0u) << "nothing live to hand over";
    EXPECT_TRUE(freed.empty());

    store32(kPipe + 16, 2);
    call_guest_v(gva::EngPipelineArraysHandOver, {kPipe, kDst});
    // Record 2 of the source lands in record 1 of the destination, with its data and counts but
    // with the destination's own binding.
    const GuestVa moved = record(kDstSet, 1);
    EXPECT_EQ(load32(moved + 4), kData + 0x200);
    EXPECT_EQ(load32(moved + 16), 4u);
    EXPECT_EQ(load32(moved + 20), 0xB1u) << "bound to the entry stage's binding";
    EXPECT_EQ(load32(record(kDstSet, 0) + 4), 0u);
    // Record 2's storage now belongs to the destination, and record 0 has no data, which leaves
    // record 1 to be freed.
    EXPECT_EQ(freed, (std::vector<GuestVa>{kData + 0x100})) << "only the record nobody took";
    // Ownership has passed: the source counts as released and the destination as live, so the
    // moved storage has one owner.
    EXPECT_EQ(load32(kPipe + 16), 1u);
    EXPECT_EQ(load32(kDst + 16), 3u);
    // The destination set is pointed at its entry stage's words in the same way as after a move
    // through an exit.
    EXPECT_EQ(load32(kDstSet + 8), kDstBindings + 96);
    EXPECT_EQ(load32(kDstSet + 12), kDstBindings + 64);
    EXPECT_EQ(load32(kDstSet + 16), kDstBindings + 48);
}

}  // namespace
