/*
 * Feeds hand-built push-buffer words to the walker and checks what it executed, where it stopped
 * and what it logged. Words go into guest memory through put_words, whose return value is the
 * address after the last word and so usually serves as PUT. The DMA tests keep a position between
 * walks and compare it with the GET register, so most begin with start_at. The segment tests pass
 * an explicit start and end instead. Executed methods are observed through their shadow values,
 * and early endings through the cursor, GET, the counters and the captured log.
 */
#include <string>
#include <utility>
#include <vector>

#include "tests/support/switches.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/log_capture.h"

namespace {

class WalkerTest : public GpuTest {
protected:
    // Places the walker at `start` as the poller does on its first round.
    void start_at(uint32_t start) {
        // GET and the walker's own position must agree before a walk. Storing only the register
        // would look like the title moving GET, and resynchronising alone would leave the register
        // stale.
        nv2a_reg_store(nv2a::kUserDmaGet, start);
        pb_resync_to_get(start);
    }
};

// No start_at here: without a known position the walk cannot tell where the title's words begin,
// so it adopts PUT and runs nothing.
TEST_F(WalkerTest, FirstWalkOnlyRecordsThePosition) {
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x0A60, 1), 0x11});
    pb_walk_dma(end);
    EXPECT_EQ(shadow(0x0A60), 0u);
    EXPECT_EQ(pb_cursor(), end);
}

TEST_F(WalkerTest, ExecutesMethodsAndKeepsDmaGetMoving) {
    start_at(0x1000);
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x0A60, 3), 0x11, 0x22, 0x33,
                                            pb_header(0, 0x0A80, 0),  // count 0: next word is a new header
                                            pb_header(0, 0x0A80, 1), 0x44});
    pb_walk_dma(end);
    EXPECT_EQ(shadow(0x0A60), 0x11u);
    EXPECT_EQ(shadow(0x0A64), 0x22u);
    EXPECT_EQ(shadow(0x0A68), 0x33u);
    EXPECT_EQ(shadow(0x0A80), 0x44u);
    EXPECT_EQ(dma_get(), end);
    // Headers count as words too: 4 for the first run, 1 for the empty header and 2 for the last
    // method make 7.
    EXPECT_EQ(pb_counters().words, 7u);
}

TEST_F(WalkerTest, DataStraddlingPutResumesAtTheNextWalk) {
    struct Case {
        bool non_increasing;
        uint32_t third_method;
    };
    // The third data word lands at 0x0A60 + 2 * 4 = 0x0A68 when the method increases, and at
    // 0x0A60 again when it does not.
    for (const Case c : {Case{false, 0x0A68}, Case{true, 0x0A60}}) {
        SCOPED_TRACE(c.non_increasing);
        // Both cases write 1 to 0x0A60 first, so without the resets a value left by the earlier
        // case could satisfy the check.
        nv2a_state_reset();
        pb_walker_reset();
        start_at(0x2000);
        const uint32_t end = put_words(0x2000, {pb_header(0, 0x0A60, 3, c.non_increasing), 1, 2, 3});
        pb_walk_dma(0x2008);  // header and the first data word
        EXPECT_EQ(shadow(0x0A60), 1u);
        EXPECT_EQ(dma_get(), 0x2008u);
        pb_walk_dma(end);
        EXPECT_EQ(shadow(c.third_method), 3u);
        // In the non-increasing case 0x0A60 has by now been overwritten with 3, so the earlier
        // values can only be checked for the increasing one.
        if (!c.non_increasing) {
            EXPECT_EQ(shadow(0x0A60), 1u);
            EXPECT_EQ(shadow(0x0A64), 2u);
        }
    }
}

TEST_F(WalkerTest, JumpsFollowBothFormsAndBadTargetsEndAtPut) {
    start_at(0x1000);
    put_words(0x1000, {0x20003000});  // old form: jumps to 0x3000
    const uint32_t end = put_words(0x3000, {pb_header(0, 0x0A60, 1), 0x55, pb_jump(0x4000)});
    const uint32_t end2 = put_words(0x4000, {pb_header(0, 0x0A64, 1), 0x66});
    // PUT is 0x4008, reached only by following both jumps: 0x1000 to 0x3000 by the old form, then
    // 0x3000 to 0x4000 by the new one.
    pb_walk_dma(end2);
    EXPECT_EQ(shadow(0x0A60), 0x55u);
    EXPECT_EQ(shadow(0x0A64), 0x66u);
    EXPECT_EQ(pb_counters().jumps, 2u);
    (void)end;

    // 0x20000001 is a new-form jump to 0x20000000: beyond 64 MiB, so the walk stops at PUT.
    start_at(0x5000);
    put_words(0x5000, {0x20000001, pb_header(0, 0x0A68, 1), 0x77});
    log_capture_begin();
    pb_walk_dma(0x500C);
    const std::string log = log_capture_texts();
    EXPECT_NE(log.find("bad target #1 0x20000000 from word 0x20000001 at 0x00005000"), std::string::npos) << log;
    // The rejected word is itself listed among the recent headers, which lets a reader of the log
    // see what led up to the bad target.
    EXPECT_NE(log.find("earlier header 0x20000001 at 0x00005000"), std::string::npos) << log;
    EXPECT_EQ(shadow(0x0A68), 0u);
    EXPECT_EQ(pb_cursor(), 0x500Cu);
    EXPECT_EQ(dma_get(), 0x500Cu);
    EXPECT_EQ(pb_counters().bad_targets, 1u);
}

TEST_F(WalkerTest, CallAndReturnOneLevelDeep) {
    start_at(0x1000);
    put_words(0x6000, {pb_header(0, 0x0A60, 1), 0xAA, kPbReturn});
    // The stray return at 0x1000 is passed over, the call at 0x1004 runs 0x6000, and its return
    // resumes at 0x1008 with the 0x0A64 method.
    const uint32_t end = put_words(0x1000, {kPbReturn,  // outside a call: ignored
                                            pb_call(0x6000), pb_header(0, 0x0A64, 1), 0xBB});
    pb_walk_dma(end);
    EXPECT_EQ(shadow(0x0A60), 0xAAu);
    EXPECT_EQ(shadow(0x0A64), 0xBBu);
    EXPECT_EQ(pb_in_call(), 0);
    EXPECT_EQ(pb_counters().calls, 1u);

    // A call inside a call ends the walk at PUT without running what follows.
    put_words(0x7000, {pb_call(0x6000), pb_header(0, 0x0A68, 1), 0xCC});
    // These words start at the previous PUT, where the cursor already stands, so no start_at is
    // needed. The outer call enters 0x7000, whose first word is the nested call, and both
    // remaining methods are skipped.
    const uint32_t end2 = put_words(end, {pb_call(0x7000), pb_header(0, 0x0A6C, 1), 0xDD});
    pb_walk_dma(end2);
    EXPECT_EQ(shadow(0x0A68), 0u);
    EXPECT_EQ(shadow(0x0A6C), 0u);
    // Giving up also drops the call state, so the next walk does not begin as if still inside the
    // outer call.
    EXPECT_EQ(pb_in_call(), 0);
    EXPECT_EQ(pb_cursor(), end2);
}

TEST_F(WalkerTest, UnrecognisedRunsLongerThan64EndTheWalk) {
    // The limit is inclusive: 64 unrecognised words are tolerated and the method after them runs,
    // while the 65th ends the walk before reaching it.
    for (uint32_t run : {64u, 65u}) {
        SCOPED_TRACE(run);
        nv2a_state_reset();
        pb_walker_reset();
        start_at(0x10000);
        uint32_t p = 0x10000;
        for (uint32_t i = 0; i < run; ++i) p = put_words(p, {0x00010000});
        p = put_words(p, {pb_header(0, 0x0A60, 1), 0x99});
        pb_walk_dma(p);
        EXPECT_EQ(shadow(0x0A60), run == 64 ? 0x99u : 0u);
        // The cursor is at PUT either way, by reading up to it or by skipping to it, so only the
        // shadow value tells the two apart.
        EXPECT_EQ(pb_cursor(), p);
    }
}

TEST_F(WalkerTest, ForeignDmaGetWriteResynchronises) {
    start_at(0x1000);
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x0A60, 1), 1});
    pb_walk_dma(end);
    // The title moves GET itself and continues elsewhere: the walk notices and follows.
    nv2a_reg_store(nv2a::kUserDmaGet, 0x8000);
    const uint32_t end2 = put_words(0x8000, {pb_header(0, 0x0A80, 1), 0x42});
    pb_walk_dma(end2);
    EXPECT_EQ(shadow(0x0A80), 0x42u);
    EXPECT_EQ(dma_get(), end2);
}

TEST_F(WalkerTest, PollerResyncDropsThePendingMethod) {
    test_guest_clear(0x80001000, 0x100);
    nv2a_reg_store(nv2a::kUserDmaGet, 0x1000);
    // GET equals PUT, so the first round settles the position without having any words to run.
    nv2a_reg_store(nv2a::kUserDmaPut, 0x1000);
    pb_poller_round();  // first round: the position comes from GET
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x0A60, 2), 1, 0x77});
    // PUT becomes 0x1008, which leaves the method at 0x0A60 owed one more word, destined for
    // 0x0A64.
    nv2a_reg_store(nv2a::kUserDmaPut, end - 4);  // one data word still to come
    pb_poller_round();
    EXPECT_EQ(shadow(0x0A60), 1u);
    EXPECT_EQ(dma_get(), end - 4);
    nv2a_reg_store(nv2a::kUserDmaGet, 0x8000);
    const uint32_t end2 = put_words(0x8000, {pb_header(0, 0x0A80, 1), 0x42});
    nv2a_reg_store(nv2a::kUserDmaPut, end2);
    pb_poller_round();
    // Had the owed word survived the move, the header at 0x8000 would have been taken as data and
    // stored at 0x0A64.
    EXPECT_EQ(shadow(0x0A64), 0u);
    EXPECT_EQ(shadow(0x0A80), 0x42u);
    EXPECT_EQ(dma_get(), end2);
}

TEST_F(WalkerTest, PositionAtTheEndOfPhysicalMemoryEndsTheWalk) {
    start_at(0x3FFFFF8);
    put_words(0x3FFFFF8, {0, 0});  // two empty headers, then the position leaves RAM
    // PUT lies below the start, so advancing can never meet it. Two words reach 0x04000000, the
    // end of 64 MiB, and the walk must stop there by itself.
    pb_walk_dma(0x100);
    EXPECT_EQ(pb_cursor(), 0x100u);
    EXPECT_EQ(dma_get(), 0x100u);
}

// Walks that give up on bad words say so once per kind, with the address; the title's next
// words then run from PUT.
TEST_F(WalkerTest, EachWayAWalkGivesUpIsReportedOncePerRun) {
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<uint32_t> words;
        const char* line;  // expected, after the two-space indent
    };
    // The 65th word sits at 0x3100 and breaks the limit, so the report gives the position after
    // it, 0x3104. The 66th keeps PUT further on, at 0x3108.
    std::vector<uint32_t> unrecognised(66, 0x00010000);
    const Case cases[] = {
        {"jump loop", 0x1000, {pb_jump(0x1000)},
         "[PB] walk ended at 0x00001000 (PUT 0x00001004): more than 4194304 words in one walk (a jump loop?)"},
        {"nested call", 0x2000, {pb_call(0x2100)},
         "[PB] walk ended at 0x00002100 (PUT 0x00002004): a call inside a call"},
        {"unrecognised", 0x3000, unrecognised,
         "[PB] walk ended at 0x00003104 (PUT 0x00003108): more than 64 unrecognised words since the last method"},
        {"past RAM", 0x3FFFFF8, {0, 0}, "[PB] walk ended at 0x04000000 (PUT 0x00000100): the position left guest RAM"},
        {"data past RAM", 0x3FFFFF8, {pb_header(0, 0x0A60, 4), 1},
         "[PB] method 0x0A64 has 3 data words past the end of RAM at 0x04000000 (PUT 0x00000100)"},
    };
    // The target of the nested-call case must hold a call itself; that second call is what ends
    // the walk, at 0x2100.
    put_words(0x2100, {pb_call(0x2200)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t end = c.start;
        for (uint32_t w : c.words) end = put_words(end, {w});
        // The two cases at the end of RAM need a PUT that the walk cannot reach by advancing,
        // hence 0x100. In the last one the header and one data word fit, leaving 3 of the 4 words
        // owed from 0x0A64 onwards.
        const uint32_t put = c.start >= 0x3FFFFF8 ? 0x100 : (c.start == 0x1000 || c.start == 0x2000) ? c.start + 4 : end;
        for (int round = 0; round < 2; ++round) {
            // This resets the position but not the memory of what has been reported, which is why
            // the second round must log nothing.
            pb_walker_reset();
            start_at(c.start);
            log_capture_begin();
            pb_walk_dma(put);
            const std::string log = log_capture_texts();
            if (round == 0) EXPECT_NE(log.find(c.line), std::string::npos) << log;
            else EXPECT_EQ(log, "");
            EXPECT_EQ(pb_cursor(), put);
            EXPECT_EQ(dma_get(), put);
        }
    }
}

// A loop around CLEAR_SURFACE reads few words but clears a 640 x 480 surface each time: the
// walk's work cap ends it after a bounded number of clears, and the next method runs.
TEST_F(WalkerTest, LoopsAroundClearsAndDrawsEndWithinTheWorkCap) {
    struct Case {
        const char* name;
        std::vector<uint32_t> body;
    };
    const Case cases[] = {
        {"clear", {pb_header(0, 0x1D94, 1), 0xF0}},
        {"draw", {pb_header(0, 0x17FC, 1), 5, pb_header(0, 0x1810, 1), 0xFF000000, pb_header(0, 0x17FC, 1), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nv2a_state_reset();
        pb_walker_reset();
        gpu_limits_reset();
        // The surface is set up directly through the executor, so none of it passes through the
        // walk being measured. It is repeated per case because the state reset comes first. The
        // sizes sit in the upper halves, and 2560 is 640 x 4.
        for (const auto& [m, p] : {std::pair{0x0200u, 640u << 16}, {0x0204u, 480u << 16}, {0x0208u, 0x5u},
                                   {0x020Cu, 2560u}, {0x0210u, 0x00100000u}})
            nv2a_exec_method(0, m, p);
        start_at(0x1000);
        uint32_t p = 0x1000;
        for (uint32_t w : c.body) p = put_words(p, {w});
        // The jump back is the last word before PUT, so the loop never arrives at PUT and only the
        // cap can end it.
        const uint32_t put = put_words(p, {pb_jump(0x1000)});
        const uint32_t next = put_words(put, {pb_header(0, 0x1D90, 1), 0x12345678});
        log_capture_begin();
        pb_walk_dma(put);
        const std::string log = log_capture_texts();
        EXPECT_NE(log.find("passed the work limit of one walk"), std::string::npos) << log;
        // This refers to the live state, so the colour check after the second walk sees the new
        // value.
        const Nv2aMethodState& s = nv2a_state();
        // Each body issues only clears or only draws, so the sum serves both cases. The lower
        // bound proves that the loop really went round before the cap stopped it.
        EXPECT_GT(s.clears + s.draws, 100u);
        EXPECT_LT(s.clears, 1000u);  // a few hundred screens' worth, not millions
        EXPECT_LT(s.draws, 40000u);
        EXPECT_EQ(pb_cursor(), put);
        EXPECT_EQ(dma_get(), put);  // as after every early end: the title sees its words consumed
        pb_walk_dma(next);
        EXPECT_EQ(s.color_clear, 0x12345678u);
        EXPECT_EQ(dma_get(), next);
    }
}

TEST_F(WalkerTest, ConstantsTakeTheFastPathOnlyAfterDefaults) {
    start_at(0x1000);
    // The first method selects constant 2, and the four data words fill its components. Completing
    // the fourth moves the load position on to 3, and the shadow registers must be kept up as
    // well.
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x1EA4, 1), 2, pb_header(0, 0x0B80, 4), 10, 11, 12, 13});
    pb_walk_dma(end);
    const Nv2aMethodState& s = nv2a_state();
    EXPECT_EQ(s.constants[2][0], 10u);
    EXPECT_EQ(s.constants[2][3], 13u);
    EXPECT_EQ(shadow(0x0B8C), 13u);
    EXPECT_EQ(s.constant_load, 3u);
}

TEST_F(WalkerTest, InventoryKeepsAtMost4096PairsAndSaysSoOnce) {
    // The 4096 distinct pairs are 2 subchannels of 2048 methods each, 4 bytes apart: i = 2049
    // gives subchannel 1, method 4.
    for (uint32_t i = 0; i < 4096; ++i) pb_inventory_count(i >> 11, (i & 0x7FF) << 2);
    pb_inventory_count(0, 0);
    // A pair already in the table is still counted when the table is full; only new pairs are
    // turned away.
    EXPECT_EQ(pb_inventory_row(0)->count, 2u);
    log_capture_begin();
    pb_inventory_count(2, 0);
    pb_inventory_count(2, 4);
    const std::string log = log_capture_texts();
    EXPECT_EQ(pb_inventory_rows(), 4096u);
    // Two new pairs were refused, and the exact comparison shows that only the first produced a
    // line.
    EXPECT_EQ(log, "[PB] method table full at 4096 -- inventory is truncated\n");
}

TEST_F(WalkerTest, ReportListsTheInventoryWithLabels) {
    switch_set("ZUZAZE_PB_SCAN", "1");
    pb_inventory_count(0, 0x1D94);
    pb_inventory_count(0, 0x1D94);
    pb_inventory_count(3, 0x0404);
    log_capture_begin();
    pb_report();
    const std::string log = log_capture_texts();
    EXPECT_NE(log.find("2 distinct (subchannel, method) pairs"), std::string::npos) << log;
    EXPECT_NE(log.find("[PB]   subch 0  method 0x1D94  x2      CLEAR_SURFACE\n"), std::string::npos) << log;
    // A method without a label still gets its row, with the label column left empty after the
    // padding.
    EXPECT_NE(log.find("[PB]   subch 3  method 0x0404  x1      \n"), std::string::npos) << log;
}

TEST_F(WalkerTest, NothingHappensWithExecutionAndScanOff) {
    switch_unset("ZUZAZE_PB_EXEC");
    pb_resync_to_get(0x1000);
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x0A60, 1), 5});
    pb_walk_dma(end);
    pb_walk_segment(0x80001000, 0x80000000 | end);
    // The cursor still holds its unset value: with both switches off, neither the
    // resynchronisation nor the walk records a position.
    EXPECT_EQ(pb_cursor(), 0xFFFFFFFFu);
    EXPECT_EQ(pb_inventory_rows(), 0u);
}

class SegmentWalkTest : public GpuTest {
    void environment() override {
        switch_set("ZUZAZE_PB_EXEC", "1");
    }
};

TEST_F(SegmentWalkTest, JumpEndsTheSegmentAndTrailingDataIsDropped) {
    // At the top level of a segment a jump is counted but not followed. Following this one would
    // loop back to 0x1000, and the words behind it are not run either.
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x0A60, 1), 1, pb_jump(0x1000), pb_header(0, 0x0A64, 1), 2});
    pb_walk_segment(0x80001000, 0x80000000 | end);
    EXPECT_EQ(shadow(0x0A60), 1u);
    EXPECT_EQ(shadow(0x0A64), 0u);
    EXPECT_EQ(pb_counters().jumps, 1u);

    // A header as the last word of the segment loses its data.
    const uint32_t end2 = put_words(0x2000, {pb_header(0, 0x0A68, 2), 3});
    // The end is 0x2004, so only the header is inside. Unlike a DMA walk, a segment carries
    // nothing over to a later one.
    pb_walk_segment(0x80002000, 0x80000000 | (end2 - 4));
    EXPECT_EQ(shadow(0x0A68), 0u);
}

TEST_F(SegmentWalkTest, CalledSegmentsFollowJumpsAndEndAtReturn) {
    // Inside a called segment jumps are followed: 0x9000 runs 7, continues at 0xA000, skips the
    // nested call, runs 8 and returns to the caller, which runs 9. The method after the return
    // must stay untouched.
    put_words(0x9000, {pb_header(0, 0x0A60, 1), 7, pb_jump(0xA000)});
    put_words(0xA000, {pb_call(0x9000) /* nested: skipped */, pb_header(0, 0x0A64, 1), 8, kPbReturn,
                       pb_header(0, 0x0A6C, 1), 10});
    const uint32_t end = put_words(0x1000, {pb_call(0x9000), pb_header(0, 0x0A68, 1), 9});
    pb_walk_segment(0x80001000, 0x80000000 | end);
    EXPECT_EQ(shadow(0x0A60), 7u);
    EXPECT_EQ(shadow(0x0A64), 8u);
    EXPECT_EQ(shadow(0x0A68), 9u);
    EXPECT_EQ(shadow(0x0A6C), 0u);
    EXPECT_EQ(pb_in_call(), 0);
}

TEST_F(SegmentWalkTest, WalksStopAtTheEndOfPhysicalMemory) {
    // Words just past the contiguous window must never be read as push-buffer words.
    store32(0x84000000, pb_header(0, 0x0A60, 1));
    // Together with the header before it, this would put 0x1234 in 0x0A60 if the walk read past
    // the window, so a zero there shows that it did not.
    store32(0x84000004, 0x1234);
    store32(0x83FFFFF8, 0);
    store32(0x83FFFFFC, 0);
    // The segment claims six words, but only the two below 0x84000000 exist in RAM.
    pb_walk_segment(0x83FFFFF8, 0x84000010);
    // A call whose 4 MiB window runs past the end of RAM is cut there as well.
    store32(0x83FFFFFC, 0);
    const uint32_t end = put_words(0x1000, {pb_call(0x3FFFFFC)});
    pb_walk_segment(0x80001000, 0x80000000 | end);
    EXPECT_EQ(shadow(0x0A60), 0u);
    // Two words come from the first segment, one is the call, and one is the single word at
    // 0x3FFFFFC before RAM ends.
    EXPECT_EQ(pb_counters().words, 4u);
}

}  // namespace
