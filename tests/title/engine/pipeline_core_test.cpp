/*
 * Checks the life cycle of the pipeline module, the creation and destruction of pipelines, and the
 * run of a built one. Opening the module sets up an arena, a free list and default words under
 * kPart, and the tests open it before they use the other routines. Guest callbacks are replaced by
 * host lambdas through ScopedFake, which read arguments off the guest stack and put their answer
 * in eax. The run tests write by hand the array set and binding tables that a build would produce,
 * and use a fake to release that set at the end of a run.
 */
#include <vector>

#include "tests/title/engine/pipeline_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace engine_test;
using namespace pipeline_test;

GUEST_EXTERN(EngPipelineExecute, 0x1B6749)
GUEST_EXTERN(EngPipelineExecSetFromNode, 0x1B610C)
GUEST_EXTERN(EngPipelineGetArena, 0x1B6102)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)
GUEST_EXTERN(EngPipelineArrayOpenForWrite, 0x1B63D7)
GUEST_EXTERN(EngPipelineArrayAllocate, 0x1B6274)
GUEST_EXTERN(EngPipelineNodeAllocPrivate, 0x1B7263)
GUEST_EXTERN(EngArenaFree, 0x1C5540)
GUEST_EXTERN(EngArenaReset, 0x1C5FAB)

namespace {
constexpr GuestVa kBody = 0x1C7100, kBody2 = 0x1C7110, kTerm = 0x1C7120, kClose = 0x1C7130;
constexpr GuestVa kSet = kScratch + 0x8000;

// The release of a set's arrays at the end of a run, as its owner specifies it.
void arrays_free_fake() {
    // A set has a 20-byte header, with a 16-bit array count at byte 2 and its pipeline at byte 4,
    // followed by array records of 28 bytes. The 1 stored in word 16 of the pipeline is what the
    // run test reads back as the sign of the release.
    const GuestVa set = stack_arg32(0);
    store32(load32(set + 4) + 16, 1);
    for (uint32_t i = 0; i < load16(set + 2); ++i) {
        const GuestVa a = set + 20 + 28 * i;
        // A zero in word 20 marks an array with nothing to release, and its record is left as it
        // is.
        if (load32(a + 20) == 0) continue;
        // Storage goes back to the arena unless the bit of value 2 is set in the first halfword.
        // The words are cleared either way, so a second release would skip this array and not free
        // its storage twice.
        if (load32(a + 4) != 0 && (load16(a) & 2) == 0) nested_call(gva::EngArenaFree, {load32(0x3BD890), load32(a + 4)});
        for (uint32_t w : {0u, 4u, 12u, 16u, 20u}) store32(a + w, 0);
    }
    store16(set, 0);
    ret();
}

TEST_F(PipelineTest, OpensOnceAndClosesOnce) {
    ASSERT_EQ(open(), kGlobals);
    const GuestVa a = arena(), list = load32(kPart + 0);
    EXPECT_NE(a, 0u);
    EXPECT_NE(list, 0u);
    EXPECT_EQ(load32(0x3BD88C), 1u);
    EXPECT_EQ(call_guest(gva::EngPipelineGetArena, {}), a);
    EXPECT_EQ(load32(a + 0), 4096u) << "arena of the title's size";
    EXPECT_EQ(load32(kPart + 0x3C), kCapacity);
    const uint32_t defaults[12] = {7, 2, 5, 6, 0, 1, 1, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(load32(kPart + 4 + 4 * i), defaults[i]) << i;

    // A second open is refused and must leave the arena and the list alone; replacing them would
    // lose the ones in use.
    EXPECT_EQ(open(), 0u) << "second open";
    EXPECT_EQ(arena(), a);
    EXPECT_EQ(load32(kPart + 0), list);

    EXPECT_EQ(call_guest(gva::EngPipelineModuleClose, {kGlobals, kPartOffset, 100}), kGlobals);
    EXPECT_EQ(arena(), 0u);
    EXPECT_EQ(load32(kPart + 0), 0u);
    EXPECT_EQ(load32(0x3BD88C), 0u);
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineModuleClose, {kGlobals, kPartOffset, 100}), kGlobals) << "closed already";
}

TEST_F(PipelineTest, OpenUndoesWhatItMadeWhenAResourceFails) {
    for (unsigned nth : {1u, 2u, 3u}) {  // arena record, arena region, free list
        // Each round fails a later allocation of the open. In the third, the arena's record and
        // region exist already and have to be freed again for live_blocks to reach 0.
        fail_allocation(nth);
        EXPECT_EQ(open(), 0u) << nth;
        EXPECT_EQ(arena(), 0u);
        EXPECT_EQ(load32(0x3BD88C), 0u);
        EXPECT_EQ(live_blocks(), 0u);
        take_error();
    }
    // A normal open works after the three failed ones, so they left no half-open state behind.
    EXPECT_EQ(open(), kGlobals);
}

TEST_F(PipelineTest, CreateGivesZeroedRecords) {
    ASSERT_EQ(open(), kGlobals);
    const GuestVa p = call_guest(gva::EngPipelineCreate, {});
    ASSERT_NE(p, 0u);
    call_guest_v(gva::EngPipelineDestroy, {p});
    // The destroyed record is filled with a pattern while the pool has it. The next create returns
    // the same address, so the 13 zero words read below come from clearing in create and not from
    // fresh memory.
    for (uint32_t i = 0; i < 52; i += 4) store32(p + i, 0xCDCDCDCD);  // what the pool hands back
    const GuestVa q = call_guest(gva::EngPipelineCreate, {});
    EXPECT_EQ(q, p) << "the record comes back from the pool";
    for (uint32_t i = 0; i < 52; i += 4) EXPECT_EQ(load32(q + i), 0u) << i;
    call_guest_v(gva::EngPipelineDestroy, {0});

    // Word 0x140 of kGlobals points to the routine that hands out pool records. When it answers 0,
    // create returns 0 as well and records an error.
    ScopedFake no_entry(load32(kGlobals + 0x140), [] {
        answer_eax(0);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngPipelineCreate, {}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
}

TEST_F(PipelineTest, DestroyOfABuiltPipelineTermsEveryEntryOnce) {
    ASSERT_EQ(open(), kGlobals);
    std::vector<GuestVa> termed, closed;
    ScopedFake term(kTerm, [&] {
        termed.push_back(stack_arg32(0));
        ret();
    });
    ScopedFake close(kClose, [&] {
        closed.push_back(stack_arg32(0));
        ret();
    });
    // The last two values are the allocated flag and the use count. shared starts at 2 for entries
    // 0 and 2, single at 1 for entry 1.
    const GuestVa shared = def({"shared", {}, {"out"}, kBody, kClose, kTerm, 0, 2});
    const GuestVa single = def({"single", {}, {}, kBody, kClose, kTerm, 1, 1});
    const GuestVa p = pipeline({shared, single, shared}, {{1}, {}, {}}, 0);
    // Counted before the private block exists, so ending at before - 2 also shows that this
    // 24-byte block was freed.
    const uint32_t before = live_blocks();
    const std::vector<GuestVa> entries = {entry(p, 0), entry(p, 1), entry(p, 2)};
    call_guest(gva::EngPipelineNodeAllocPrivate, {entries[1], 24});
    call_guest_v(gva::EngPipelineDestroy, {p});
    EXPECT_EQ(termed, entries);
    EXPECT_EQ(load32(shared + 60), 0u);
    // single drops from 1 to 0 at entry 1, while shared goes from 2 to 1 at entry 0 and reaches 0
    // at entry 2. That is why single is closed first although it comes second.
    EXPECT_EQ(closed, (std::vector<GuestVa>{single, shared})) << "each definition closed with its last use";
    EXPECT_EQ(live_blocks(), before - 2) << "work buffer and the allocated definition freed";
}

TEST_F(PipelineTest, DestroyOfALockedPipelineFreesEachOwnBlockOnce) {
    ASSERT_EQ(open(), kGlobals);
    ScopedFake term(kTerm, [] { ADD_FAILURE() << "no routine runs for a locked pipeline"; ret(); });
    const GuestVa d = def({"n", {}, {"a"}, kBody, 0, kTerm});
    // The third argument 1 makes the pipeline locked. No build has initialised its nodes, so
    // destroy owes them no term call.
    const GuestVa p = pipeline({d, d, d}, {{1}, {2}, {-1}}, 1);
    const uint32_t before = live_blocks();
    for (uint32_t i = 0; i < 3; ++i) call_guest(gva::EngPipelineNodeAllocPrivate, {entry(p, i), 16 + i});
    std::vector<uint32_t> freed;
    // The spy passes each call on to the routine it replaced, so blocks really are freed and
    // live_blocks stays meaningful. The three private blocks are newer than before, so the one
    // block missing at the end is the work buffer.
    ScopedFake spy(gva::CrtFree, [&] {
        freed.push_back(stack_arg32(0));
        spy.previous()();
    });
    call_guest_v(gva::EngPipelineDestroy, {p});
    EXPECT_EQ(freed.size(), 4u) << "three own blocks and the work buffer";
    EXPECT_EQ(live_blocks(), before - 1);
}

// Fixture for running a built pipeline of two entries, the first feeding the second. SetUp writes
// the tables that entry 0 needs to bind its arrays, so a run can be tested without a build.
class PipelineRunTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        ASSERT_EQ(open(), kGlobals);
        d0 = def({"first", {7, 9}, {"out"}, kBody});
        d1 = def({"second", {}, {}, kBody2});
        p = pipeline({d0, d1}, {{1}, {}}, 0);
        // The build's tables: the set of two arrays, entry 0 binding slots 0 and 1 to them.
        test_guest_clear(kSet, 20 + 2 * 28);
        // The set takes 20 + 2 * 28 = 76 bytes and is linked both ways: its word 4 names the
        // pipeline, and word 20 of the pipeline points to the set.
        store16(kSet + 2, 2);
        store32(kSet + 4, p);
        store32(p + 20, kSet);
        store32(p + 12, 2);
        const GuestVa tables = kScratch + 0x9000;
        store32(tables + 0, 0);  // slots
        store32(tables + 4, 1);
        // Entry 0 reaches these declaration pointers through its word 12 and the slot numbers
        // through word 24. A declaration is 12 bytes long, so the second one lies at + 12.
        store32(tables + 16, load32(d0 + 36));  // declaration pointers
        store32(tables + 20, load32(d0 + 36) + 12);
        store32(entry(p, 0) + 24, tables);
        store32(entry(p, 0) + 12, tables + 16);
        store32(entry(p, 0) + 16, tables + 32);
    }
    GuestVa d0 = 0, d1 = 0, p = 0;
    ScopedFake free_fake{gva::EngPipelineArraysFree, arrays_free_fake};
};

TEST_F(PipelineRunTest, SuccessFlagFollowsTheBodies) {
    for (uint32_t result : {1u, 0u}) {
        // While the body runs, fixed guest words describe the run: 0x3F3020 holds the pipeline,
        // 0x3F3030 the second argument of the call and 0x3F3034 the arena. The body is given the
        // address 0x3F3030, not the value in it. The run clears these three words at its end,
        // while 0x3F3028 keeps the result.
        ScopedFake body(kBody, [&] {
            EXPECT_EQ(stack_arg32(0), entry(p, 0));
            EXPECT_EQ(stack_arg32(1), 0x3F3030u);
            EXPECT_EQ(load32(0x3F3030), 0x1234u);
            EXPECT_EQ(load32(0x3F3020), p);
            EXPECT_EQ(load32(0x3F3034), arena());
            answer_eax(result);
            ret();
        });
        EXPECT_EQ(call_guest(gva::EngPipelineExecute, {p, 0x1234, 0}), result ? p : 0u);
        EXPECT_EQ(load32(0x3F3028), result);
        EXPECT_EQ(load32(0x3F3020), 0u);
        EXPECT_EQ(load32(0x3F3030), 0u);
        EXPECT_EQ(load32(0x3F3034), 0u);
        EXPECT_EQ(load32(p + 16), 0u) << "no set bound";
        EXPECT_EQ(body.calls(), 1u);
    }
}

TEST_F(PipelineRunTest, BoundArraysAreReleasedAfterTheRun) {
    const uint32_t free_blocks = load32(arena() + 20);
    ScopedFake body(kBody, [&] {
        // Asking for the set from inside the body binds it, which takes word 16 of the pipeline to
        // 2. The 10 by 16 allocation then draws on the arena, and the end of the run has to give
        // it back because the body does not.
        const GuestVa set = nested_call(gva::EngPipelineExecSetFromNode, {stack_arg32(0)});
        EXPECT_EQ(set, kSet);
        EXPECT_EQ(load32(p + 16), 2u);
        const GuestVa a = nested_call(gva::EngPipelineArrayOpenForWrite, {set, 1});
        nested_call(gva::EngPipelineArrayAllocate, {a, 10, 16});
        EXPECT_NE(load32(a + 4), 0u);
        answer_eax(1);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngPipelineExecute, {p, 0, 0}), p);
    EXPECT_EQ(load32(p + 16), 1u);
    const GuestVa a = kSet + 20 + 28;
    for (uint32_t w : {0u, 4u, 12u, 16u, 20u}) EXPECT_EQ(load32(a + w), 0u) << w;
    EXPECT_EQ(load32(arena() + 20), free_blocks) << "storage back in the arena";
    // The block spans 4096 - 96 = 4000 bytes, so the returned storage has joined the rest instead
    // of staying a separate piece.
    EXPECT_EQ(load32(load32(arena() + 12) + 0), 4096u - 96);
}

TEST_F(PipelineRunTest, ArenaResetOnlyWithFlagsAndADirtyArena) {
    unsigned resets = 0;
    ScopedFake reset(gva::EngArenaReset, [&] {
        ++resets;
        answer_eax(1);
        ret();
    });
    ScopedFake body(kBody, [] {
        answer_eax(1);
        ret();
    });
    // A reset needs both a nonzero flags argument and a nonzero word 24 in the arena. The last row
    // shows that values other than 1 count too.
    const struct {
        uint32_t dirty, flags;
        unsigned resets;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {7, 2, 1}};
    for (const auto& c : cases) {
        resets = 0;
        store32(arena() + 24, c.dirty);
        call_guest(gva::EngPipelineExecute, {p, 0, c.flags});
        EXPECT_EQ(resets, c.resets) << c.dirty << "/" << c.flags;
    }
}

TEST_F(PipelineRunTest, NothingToRunGivesZero) {
    ScopedFake body(kBody, [] {
        answer_eax(1);
        ret();
    });
    store32(p + 0, 1);
    EXPECT_EQ(call_guest(gva::EngPipelineExecute, {p, 0, 0}), 0u) << "locked";
    // Unlocked again, so the empty entry count is the one reason left for the next refusal.
    store32(p + 0, 0);
    store32(p + 4, 0);
    EXPECT_EQ(call_guest(gva::EngPipelineExecute, {p, 0, 0}), 0u) << "no entries";
    EXPECT_EQ(body.calls(), 0u);
}
}  // namespace
