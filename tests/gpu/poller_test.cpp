/*
 * Sets up device registers, guest memory and switches, runs polling rounds by hand with
 * pb_poller_round, and checks what each round left behind. Rounds acknowledge interrupts, hold
 * guest words, complete fences, move counters and walk new push-buffer words up to PUT. The order
 * is the same throughout: state first, then a round, then the checks. The last test instead starts
 * the real thread and waits for it to catch up.
 */
#include <sched.h>

#include "tests/support/switches.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

class PollerTest : public GpuTest {};

TEST_F(PollerTest, AcknowledgesInterruptsAndKeepsBusyBitsSet) {
    // The acknowledged interrupt registers drop to 0, and the write-back register loses bit 16 but
    // keeps bit 0. The run-out and cache status bits work the other way: the round must set 0x10
    // even where 0 was stored.
    nv2a_reg_store(nv2a::kPmcIntr, 0x01001100);
    nv2a_reg_store(nv2a::kPcrtcIntr, 0x3);
    nv2a_reg_store(nv2a::kPgraphIntr, 0xFFFFFFFF);
    nv2a_reg_store(nv2a::kPfbWbc, 0x00010001);
    nv2a_reg_store(nv2a::kPfifoRunout, 0);
    pb_poller_round();
    EXPECT_EQ(nv2a_reg_load(nv2a::kPmcIntr), 0u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPcrtcIntr), 0u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPgraphIntr), 0u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPfbWbc), 0x1u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPfifoRunout), 0x10u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPfifoCache1Status) & 0x10, 0x10u);

    // While the vblank interrupt is live its bits stay for the title to see.
    gpu_set_vblank_live_source([] { return true; });
    // The same values again, now with a live vblank: only bit 24 of the first register and bit 0
    // of the second survive, and the other bits are still acknowledged.
    nv2a_reg_store(nv2a::kPmcIntr, 0x01001100);
    nv2a_reg_store(nv2a::kPcrtcIntr, 0x3);
    pb_poller_round();
    EXPECT_EQ(nv2a_reg_load(nv2a::kPmcIntr), 0x01000000u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPcrtcIntr), 0x1u);
    gpu_set_vblank_live_source(nullptr);
}

TEST_F(PollerTest, PokeAndDspAckOverrides) {
    // An item without a value holds its word at 0, as 0x20000 shows by going from 77 to 0. Parsing
    // ends at "junk", so the count logged is 3: it includes 0x100, even though that word is not
    // written.
    switch_set("ZUZAZE_POKE", "0x10000:5,0x20000,0x100:9,junk,0x30000:1");
    switch_set("ZUZAZE_DSP_ACK", "0x40000,0x44000");
    testing::internal::CaptureStderr();
    pb_poller_parse_overrides();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  DSP ack: 2 command word(s) will be completed immediately\n"), std::string::npos);
    EXPECT_NE(log.find("  POKE: holding 3 guest global(s)"), std::string::npos);
    store32(0x20000, 77);
    store32(0x100, 1);
    store32(0x40000, 3);
    store32(0x30000, 0);
    for (int round = 0; round < 2; ++round) {
        pb_poller_round();
        EXPECT_EQ(load32(0x10000), 5u);
        EXPECT_EQ(load32(0x20000), 0u);
        EXPECT_EQ(load32(0x40000), 0u);
        store32(0x10000, 6);  // the title writes it again; the next round restores it
    }
    EXPECT_EQ(load32(0x100), 1u);    // below the host thread's fs base: never written
    EXPECT_EQ(load32(0x30000), 0u);  // after the first item that is not a number
}

TEST_F(PollerTest, FenceMirrorCompletesIssuedFencesOnlyWhenAsked) {
    // The registered address holds a pointer to the device block at 0x300000. Offset 0x30 in it is
    // the last fence issued, and offset 0x34 holds the address of the word to complete.
    store32(0x201480, 0x300000);
    store32(0x300030, 41);          // issued fence
    store32(0x300034, 0x80500000);  // completion word address
    store32(0x80500000, 40);
    testing::internal::CaptureStderr();
    fence_mirror_register(0x201480, 0x30, 0x34);
    for (int i = 0; i < 3; ++i) fence_mirror_register(0x201480, 0x30, 0x34);
    // The fifth registration is turned down.
    EXPECT_EQ(fence_mirror_register(0x201480, 0x30, 0x34), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "  NV2A fence mirror: device at 0x00201480, PUT +0x30 -> *(GET +0x34)\n"),
              std::string::npos);
    EXPECT_EQ(fence_word_address(), 0x80500000u);
    pb_poller_round();
    EXPECT_EQ(load32(0x80500000), 40u);
    // Set after SetUp has already derived the switches, so the next round must pick up the change.
    switch_set("ZUZAZE_FENCE_EXEC", "1");
    pb_poller_round();
    EXPECT_EQ(load32(0x80500000), 41u);
}

// Leaves ZUZAZE_PB_WALK unset, where the base fixture asks for the DMA walk.
class SegmentPollerTest : public GpuTest {
    void environment() override {
        switch_set("ZUZAZE_PB_EXEC", "1");
    }
};

TEST_F(SegmentPollerTest, WrapWalksToTheHighestThenFromTheLowest) {
    // Methods at each range start tell which ranges were walked.
    test_guest_clear(0x80000800, 0x3800);
    put_words(0x3000, {pb_header(0, 0x0A60, 1), 0x30});
    put_words(0x800, {pb_header(0, 0x0A64, 1), 0x08});
    put_words(0x1000, {pb_header(0, 0x0A68, 1), 0x10});
    // These rounds teach the poller its lowest PUT, 0x800, and its highest, 0x3800, and leave it
    // at 0x3000.
    for (uint32_t put : {0x800u, 0x3800u, 0x3000u}) {
        nv2a_reg_store(nv2a::kUserDmaPut, put);
        pb_poller_round();
    }
    // Clears the methods the rounds above walked, so the shadows checked below come from the wrap
    // alone.
    nv2a_state_reset();
    nv2a_reg_store(nv2a::kUserDmaPut, 0x1000);
    pb_poller_round();
    EXPECT_EQ(nv2a_shadow(0x0A60), 0x30u);  // [0x3000, 0x3800)
    EXPECT_EQ(nv2a_shadow(0x0A64), 0x08u);  // [0x800, 0x1000)
    // The range ends before PUT, so the words at 0x1000 itself are not walked yet.
    EXPECT_EQ(nv2a_shadow(0x0A68), 0u);
    EXPECT_EQ(dma_get(), 0x1000u);
}

TEST_F(PollerTest, ReportPeriodHasAFloor) {
    switch_set("ZUZAZE_PB_REPORT_MS", "20");
    // The 20 ms asked for is raised to 100.
    EXPECT_EQ(gpu_switches().report_ms, 100u);
}

TEST_F(PollerTest, TickCountAndApuCounterMove) {
    // The APU counter goes up by one a round, from 0 to 2 here, and stands still once the APU is
    // trapped.
    pb_poller_set_tick_count_address(0x40020);
    store32(0xFE820010, 0);
    pb_poller_round();
    pb_poller_round();
    EXPECT_EQ(load32(0xFE820010), 2u);
    EXPECT_NE(load32(0x40020), 0u);
    pb_poller_set_apu_trapped(true);
    pb_poller_round();
    EXPECT_EQ(load32(0xFE820010), 2u);
}

TEST_F(PollerTest, ThreadWalksNewWordsAndStops) {
    // GET equals PUT, so the thread starts with nothing to walk.
    nv2a_reg_store(nv2a::kUserDmaGet, 0x2000);
    nv2a_reg_store(nv2a::kUserDmaPut, 0x2000);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(pb_poller_start());
    EXPECT_FALSE(pb_poller_start());
    const uint32_t end = put_words(0x2000, {pb_header(0, 0x0A60, 1), 0x99});
    // PUT moves only after both words are in memory; moved earlier, the thread could walk words
    // not yet written.
    nv2a_reg_store(nv2a::kUserDmaPut, end);
    // The bounded wait lets a stuck thread fail the checks below instead of hanging the run.
    for (int i = 0; i < 200000 && dma_get() != end; ++i) sched_yield();
    pb_poller_stop();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("  NV2A busy-bit ack: 6 register(s) acknowledged\n"),
              std::string::npos);
    EXPECT_EQ(dma_get(), end);
    EXPECT_EQ(nv2a_shadow(0x0A60), 0x99u);
}

}  // namespace
