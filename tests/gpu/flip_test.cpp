#include <cstdio>
#include <string>
#include <vector>

#include "host/core/contig_arena.h"
#include "host/gpu/nv2a_formats.h"
#include "tests/support/switches.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/log_capture.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// Records what the flip hands to the window.
struct Sink {
    static inline std::vector<std::pair<uint32_t, uint32_t>> frames, scanouts;  // address, pitch
    static inline std::vector<ScanoutFrame> posted;
    static inline std::vector<uint32_t> steps;
    static inline int window_starts = 0;
    static void install() {
        frames.clear();
        scanouts.clear();
        posted.clear();
        steps.clear();
        window_starts = 0;
        FrameSink s;
        s.post_frame = [](const ScanoutFrame& f) {
            frames.emplace_back(f.address, f.pitch);
            posted.push_back(f);
        };
        s.set_scanout = [](const ScanoutFrame& f) {
            scanouts.emplace_back(f.address, f.pitch);
            steps.push_back(f.line_step);
        };
        s.window_start = [] { ++window_starts; };
        gpu_set_frame_sink(s);
    }
};

class FlipTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        Sink::install();
    }
    static void exec(uint32_t method, uint32_t param) { nv2a_exec_method(0, method, param); }
    // A 640 x 480 32-bit surface at physical `offset`, and one draw into it.
    static void surface(uint32_t offset, uint32_t w = 640, uint32_t h = 480) {
        exec(0x0200, w << 16);
        exec(0x0204, h << 16);
        exec(0x0208, 0x5);
        exec(0x020C, w * 4);
        exec(0x0210, offset);
    }
    static void draw() {
        Nv2aMethodState& s = nv2a_state();
        s.draws++;
        nv2a_choose_presenting_surface();
    }
};

class PacingTest : public FlipTest {
protected:
    const char* mode = "1";
    void environment() override {
        FlipTest::environment();
        switch_set("ZUZAZE_FLIP_PACING", mode);
    }
    void SetUp() override {
        log_capture_begin();
        FlipTest::SetUp();
        log = log_capture_texts();
        // A running vblank clock: the count last moved just now.
        FakeClock::vblank = 10;
        nv2a_state().vblank_snapshot = 10;
        flip_pacing().last_vblank = 9;
        flip_hold_poll();
        surface(0x01000000);  // what the flips show
    }
    // The vblank count reaches v, and the poller looks at the hold.
    static void blank(uint32_t v) {
        FakeClock::vblank = v;
        FakeClock::now += 16 * kMs;
        flip_hold_poll();
    }
    // A flip seen by the walk with the vblank count v.
    void flip_at(uint32_t v, uint32_t marker = 0) {
        if (marker) exec(0x0100, marker);
        FakeClock::vblank = v;
        nv2a_state().vblank_snapshot = v;
        exec(0x0130, 0);
    }
    std::string log;
};

// A flip inside a push-buffer call is never held: the walk could not resume inside the call.
TEST_F(PacingTest, AFlipInsideAPushBufferCallNeverHolds) {
    auto put = [](uint32_t phys, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            store32(phys | 0x80000000u, w);
            phys += 4;
        }
        return phys;
    };
    put(0x6000, {pb_header(0, 0x0100, 1), 0x41, pb_header(0, 0x0130, 1), 0, kPbReturn});
    const uint32_t end = put(0x1000, {pb_call(0x6000)});
    nv2a_reg_store(nv2a::kUserDmaGet, 0x1000);
    pb_resync_to_get(0x1000);
    pb_walk_dma(end);
    EXPECT_EQ(nv2a_state().flip_count, 0u);  // the flip ran through FLIP_STALL only
    EXPECT_FALSE(flip_pacing().hold_active);
    // The same marker and flip outside a call hold until base + 2.
    flip_at(10, 0x41);
    EXPECT_TRUE(flip_pacing().hold_active);
    EXPECT_EQ(flip_pacing().target, 12u);
}

TEST_F(PacingTest, MarkerIntervalTwoHoldsUntilBasePlusTwo) {
    EXPECT_EQ(log, "flip pacing on (ZUZAZE_FLIP_PACING=1)\n");
    flip_at(10);
    blank(11);  // base 11
    flip_at(11, 0x41);
    EXPECT_TRUE(flip_pacing().hold_active);
    EXPECT_EQ(flip_pacing().target, 13u);
    EXPECT_EQ(flip_hold_poll(), 1);
    FakeClock::vblank = 12;
    FakeClock::now += 16 * kMs;
    EXPECT_EQ(flip_hold_poll(), 1);
    FakeClock::vblank = 13;
    FakeClock::now += 16 * kMs;
    EXPECT_EQ(flip_hold_poll(), 0);
    EXPECT_EQ(flip_pacing().base, 13u);
    EXPECT_EQ(flip_pacing().held_ns, (16 + 32) * kMs);  // the first flip's hold, then this one's
    EXPECT_EQ(flip_pacing().iv[2], 1u);
}

TEST_F(PacingTest, LateFlipDoesNotHold) {
    flip_at(10);
    blank(11);
    flip_at(13, 0x21);  // interval 1, two past the base
    EXPECT_FALSE(flip_pacing().hold_active);
    EXPECT_EQ(flip_pacing().base, 13u);
}

TEST_F(PacingTest, FlipWithoutMarkerCountsAsIntervalOne) {
    flip_at(10);
    EXPECT_TRUE(flip_pacing().hold_active);
    EXPECT_EQ(flip_pacing().target, 11u);
    blank(11);
    flip_at(11);
    EXPECT_EQ(flip_pacing().target, 12u);
    EXPECT_EQ(flip_pacing().flips_without_marker, 2u);
    // Interval 0 with the immediate bit never holds.
    blank(12);
    flip_at(12, 0x101);
    EXPECT_FALSE(flip_pacing().hold_active);
    EXPECT_EQ(flip_pacing().iv[0], 1u);
}

TEST_F(PacingTest, StoppedClockOrCallNeverHoldsLong) {
    flip_at(10, 0x41);
    ASSERT_TRUE(flip_pacing().hold_active);
    // The vblank count stops moving: after 100 ms the hold ends as a clock stop.
    FakeClock::now += 101 * kMs;
    EXPECT_EQ(flip_hold_poll(), 0);
    EXPECT_EQ(flip_pacing().clock_stops, 1u);
    EXPECT_FALSE(flip_pacing().hold_active);
    EXPECT_EQ(Sink::posted.size(), 1u) << "the frame is shown when the hold gives up";
    // Now the clock is stale: the next flip is not permitted to hold.
    flip_at(10, 0x41);
    EXPECT_FALSE(flip_pacing().hold_active);
    EXPECT_EQ(Sink::posted.size(), 2u);
}

// Every flip, the first one too, waits for a vertical blank of its own, and its frame reaches
// the window at that blank: not at the flip, not later. Each row is one flip: the vblank count
// it comes in, its marker, the blank it waits for (0: none, shown at once).
TEST_F(PacingTest, EveryFlipWaitsForABlankOfItsOwnAndIsShownThere) {
    struct Step {
        uint32_t at, marker, due;
    };
    const Step steps[] = {
        {10, 0, 11},      // the first flip
        {11, 0x21, 12},   // on time
        {12, 0x41, 14},   // interval 2
        {16, 0x21, 0},    // late: shown at once, the base moves to it
        {16, 0x21, 17},   // two flips in one refresh: the second waits for the next
        {17, 0x101, 0},   // immediate
    };
    size_t shown = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "flip at " << st.at);
        nv2a_state().draws++;
        flip_at(st.at, st.marker);
        if (!st.due) {
            EXPECT_FALSE(flip_pacing().hold_active);
            EXPECT_EQ(Sink::posted.size(), ++shown);
            continue;
        }
        EXPECT_EQ(flip_pacing().target, st.due);
        for (uint32_t v = st.at; v < st.due; ++v) {
            blank(v);
            EXPECT_EQ(Sink::posted.size(), shown) << "before its blank, at " << v;
        }
        blank(st.due);
        EXPECT_EQ(Sink::posted.size(), ++shown) << "at its blank";
        EXPECT_FALSE(flip_pacing().hold_active);
    }
}

// A stop of the host (Ctrl+Z and fg, a debugger's pause) in the middle of a hold: the vblank
// clock stood still too and makes up none of the blanks it missed, so the hold ends as a clock
// stop and the flips after it are shown one a blank, never in a burst that catches up.
TEST_F(PacingTest, AfterAStopTheFlipsGoOnOneABlank) {
    flip_at(10, 0x21);
    ASSERT_TRUE(flip_pacing().hold_active);
    FakeClock::now += 60'000 * kMs;
    EXPECT_EQ(flip_hold_poll(), 0);
    EXPECT_EQ(flip_pacing().clock_stops, 1u);
    EXPECT_EQ(Sink::posted.size(), 1u);
    for (uint32_t v = 11; v < 14; ++v) {
        SCOPED_TRACE(testing::Message() << "blank " << v);
        blank(v);
        nv2a_state().draws++;
        flip_at(v, 0x21);
        EXPECT_EQ(flip_pacing().target, v + 1);
        blank(v);
        EXPECT_EQ(Sink::posted.size(), v - 10u) << "shown before its blank";
        blank(v + 1);
        EXPECT_EQ(Sink::posted.size(), v - 9u);
    }
}

TEST_F(PacingTest, HoldKeepsThePollerFromWalking) {
    nv2a_reg_store(nv2a::kUserDmaGet, 0x1000);
    nv2a_reg_store(nv2a::kUserDmaPut, 0x1000);
    nv2a_reg_store(nv2a::kPfbWbc, 0x10000);
    pb_poller_round();
    flip_at(10, 0x41);
    nv2a_reg_store(nv2a::kPfbWbc, 0x10000);
    const uint32_t end = put_words(0x1000, {pb_header(0, 0x0A60, 1), 0x5});
    nv2a_reg_store(nv2a::kUserDmaPut, end);
    pb_poller_round();
    EXPECT_EQ(nv2a_shadow(0x0A60), 0u);
    EXPECT_EQ(dma_get(), 0x1000u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPfbWbc), 0x10000u);  // flush not acknowledged during the hold
    FakeClock::vblank = 12;
    pb_poller_round();
    EXPECT_EQ(nv2a_shadow(0x0A60), 5u);
    EXPECT_EQ(dma_get(), end);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPfbWbc), 0u);
}

// Frames queued behind a flip that holds wait for their own vertical blanks: the walk ends after
// that flip (DMA_GET stays there), and the poller walks on from it once the hold ends, with
// or without PUT moving again. Flipping them in the same instant would show none of them.
TEST_F(PacingTest, AWalkEndsAtTheFlipThatHolds) {
    nv2a_reg_store(nv2a::kUserDmaGet, 0x1000);
    nv2a_reg_store(nv2a::kUserDmaPut, 0x1000);
    pb_poller_round();
    const uint32_t frame = pb_header(0, 0x0100, 1), marker = 0x21, flip = pb_header(0, 0x0130, 1);
    const uint32_t first = put_words(0x1000, {pb_header(0, 0x0A60, 1), 0x1, frame, marker, flip, 0});
    const uint32_t second = put_words(first, {pb_header(0, 0x0A60, 1), 0x2, frame, marker, flip, 0});
    const uint32_t end = put_words(second, {pb_header(0, 0x0A60, 1), 0x3});
    nv2a_reg_store(nv2a::kUserDmaPut, end);
    pb_poller_round();
    EXPECT_EQ(flip_pacing().iv[1], 1u);
    EXPECT_EQ(nv2a_shadow(0x0A60), 1u);
    EXPECT_EQ(dma_get(), first);
    EXPECT_TRUE(flip_pacing().hold_active);
    EXPECT_EQ(flip_pacing().target, 11u);
    pb_poller_round();  // still held
    EXPECT_EQ(dma_get(), first);
    FakeClock::vblank = 11;
    nv2a_state().vblank_snapshot = 11;
    pb_poller_round();
    EXPECT_EQ(flip_pacing().iv[1], 2u);
    EXPECT_EQ(dma_get(), second);
    EXPECT_EQ(flip_pacing().target, 12u);
    FakeClock::vblank = 12;
    pb_poller_round();
    EXPECT_EQ(nv2a_shadow(0x0A60), 3u);
    EXPECT_EQ(dma_get(), end);
    EXPECT_FALSE(flip_pacing().hold_active);
}

class EdgePacingTest : public PacingTest {
    void environment() override {
        mode = "edge";
        PacingTest::environment();
    }
};

TEST_F(EdgePacingTest, LateFlipWaitsForTheNextVblank) {
    EXPECT_EQ(log, "flip pacing edge (ZUZAZE_FLIP_PACING=edge)\n");
    flip_at(10);
    EXPECT_EQ(flip_pacing().target, 11u) << "the first flip too";
    blank(11);
    flip_at(12, 0x21);
    EXPECT_TRUE(flip_pacing().hold_active);
    EXPECT_EQ(flip_pacing().target, 13u);
}

TEST_F(FlipTest, FlipPresentsThePresentingSurface) {
    static int hook_arg = -1;
    static std::vector<int> hook_args;
    static RendererOps ops;
    static int frames_ended = 0;
    ops.end_frame = [] { ++frames_ended; };
    register_render_backend(&ops, [](int a) {
        hook_arg = a;
        hook_args.push_back(a);
    });
    surface(0x01000000);
    draw();
    surface(0x01200000, 320, 240);  // smaller: the presenting surface stays
    draw();
    exec(0x0124, 1);
    exec(0x0130, 0);
    // The hook at the flip, and again as its frame (without pacing, at once) is shown.
    EXPECT_EQ(hook_args, (std::vector<int>{kFlipHookFlip, kFlipHookShow}));
    EXPECT_EQ(frames_ended, 1);
    EXPECT_EQ(nv2a_state().flip_read, 1u);
    ASSERT_EQ(Sink::frames.size(), 1u);
    EXPECT_EQ(Sink::frames[0], std::make_pair(0x01000000u, 2560u));
    // After the flip the first surface drawn is taken, even a smaller one.
    draw();
    EXPECT_EQ(nv2a_state().presenting.offset, 0x01200000u);
    // A null table clears the flip hook too.
    register_render_backend(nullptr, [](int a) { hook_arg = a; });
    hook_arg = -1;
    exec(0x0130, 0);
    EXPECT_EQ(hook_arg, -1);
    EXPECT_EQ(nv2a_flip_hook(), nullptr);
}

TEST_F(FlipTest, ScanoutSwitchLimits) {
    struct Case {
        const char *stall, *idle, *gate;
        uint64_t stall_ms, idle_ms, gate_ms;
    };
    const Case cases[] = {
        {"-5", "0", "900", 0, 1, 500},
        {"", "100", "0", 250, 33, 0},
        {"40", "7", "50", 40, 7, 50},
    };
    for (const Case& c : cases) {
        switch_set("ZUZAZE_SCANOUT_STALL_MS", c.stall);
        switch_set("ZUZAZE_SCANOUT_IDLE_MS", c.idle);
        switch_set("ZUZAZE_SCANOUT_FLIP_GATE_MS", c.gate);
        EXPECT_EQ(gpu_switches().scanout_stall_ms, c.stall_ms);
        EXPECT_EQ(gpu_switches().scanout_idle_ms, c.idle_ms);
        EXPECT_EQ(gpu_switches().scanout_flip_gate_ms, c.gate_ms);
    }
}

TEST_F(FlipTest, SwaplessScanoutForTitlesThatNeverFlip) {
    surface(0x01000000);
    log_capture_begin();
    draw();
    scanout_idle_check();  // starts the timer
    EXPECT_TRUE(Sink::frames.empty());
    uint32_t presented = 0;
    for (int ms = 0; ms < 330; ++ms) {
        FakeClock::now += kMs;
        draw();
        scanout_idle_check();
        if (Sink::frames.size() > presented) {
            presented = static_cast<uint32_t>(Sink::frames.size());
        }
    }
    const std::string log = log_capture_texts();
    // At most one frame per 33 ms.
    EXPECT_GE(presented, 9u);
    EXPECT_LE(presented, 10u);
    EXPECT_NE(log.find("swapless scanout (draws"), std::string::npos);

    // After a real flip, swapless presentation waits for 250 ms without flips.
    exec(0x0130, 0);
    const size_t after_flip = Sink::frames.size();
    FakeClock::now += 100 * kMs;
    draw();
    scanout_idle_check();
    EXPECT_EQ(Sink::frames.size(), after_flip);
    FakeClock::now += 151 * kMs;
    scanout_idle_check();
    EXPECT_EQ(Sink::frames.size(), after_flip + 1);
}

// The poller's time without a flip counts only while the host runs: a stop of a minute right
// after a flip neither presents a frame nor says "swapless scanout", and the limit's 250 ms of
// running time after it still do.
TEST_F(FlipTest, AStopOfTheHostIsNoTimeWithoutAFlip) {
    surface(0x01000000);
    exec(0x0130, 0);
    const size_t after_flip = Sink::frames.size();
    log_capture_begin();
    auto run_for = [](int ms) {
        for (int i = 0; i < ms; ++i) {
            FakeClock::now += kMs;
            draw();
            scanout_idle_check();
        }
    };
    run_for(100);
    FakeClock::now += 60'000 * kMs;  // the stop
    run_for(100);
    EXPECT_EQ(Sink::frames.size(), after_flip);
    EXPECT_EQ(log_capture_texts(), "");
    log_capture_begin();
    run_for(60);
    EXPECT_EQ(Sink::frames.size(), after_flip + 1);
    EXPECT_EQ(log_capture_texts(), "swapless scanout (draws 251, 250 ms since last flip)\n");
}

TEST_F(FlipTest, SmallSurfacesNeverTriggerSwaplessScanout) {
    surface(0x01000000, 256, 256);
    for (int ms = 0; ms < 600; ++ms) {
        FakeClock::now += kMs;
        draw();
        scanout_idle_check();
    }
    EXPECT_TRUE(Sink::frames.empty());
}

TEST_F(FlipTest, WaitForIdlePresentsAfterAQuietInterval) {
    switch_set("ZUZAZE_SCANOUT_STALL_MS", "0");
    surface(0x01000000);
    draw();
    exec(0x0110, 0);
    ASSERT_TRUE(nv2a_state().idle_flip_pending);
    FakeClock::now += 2 * kMs;
    log_capture_begin();
    scanout_idle_check();
    EXPECT_TRUE(Sink::frames.empty());  // 3 ms not yet passed
    draw();                             // drawing moves the quiet interval
    FakeClock::now += 2 * kMs;
    scanout_idle_check();
    EXPECT_TRUE(Sink::frames.empty());
    FakeClock::now += 3 * kMs;
    scanout_idle_check();
    EXPECT_EQ(Sink::frames.size(), 1u);
    EXPECT_EQ(log_capture_texts(), "no-flip scanout (draws 2)\n");
    // Right after a real flip the gate is open: the idle flip is not even made pending.
    exec(0x0130, 0);
    draw();
    exec(0x0110, 0);
    EXPECT_FALSE(nv2a_state().idle_flip_pending);
}

TEST_F(FlipTest, SoftwareClearOfALinearSurface) {
    contig_claim(0x81000000, 4 * 32);  // the surface is a contiguous block
    exec(0x0200, 8u << 16);
    exec(0x0204, 4u << 16);
    exec(0x0208, 0x3);  // R5G6B5
    exec(0x020C, 32);
    exec(0x0210, 0x01000000);
    exec(0x1D98, 0x00090000);  // a clear rectangle past the clip: the clip limits it
    exec(0x1D9C, 0x00090000);
    exec(0x1D90, 0xFFFF8040);
    test_guest_clear(0x81000000, 32 * 5);
    exec(0x1D94, 0xF0);
    const uint16_t expect = ((0xFFFF8040 >> 8) & 0xF800) | ((0xFFFF8040 >> 5) & 0x07E0) | ((0xFFFF8040 >> 3) & 0x1F);
    EXPECT_EQ(load16(0x81000000), expect);
    EXPECT_EQ(load16(0x81000000 + 3 * 32 + 7 * 2), expect);
    EXPECT_EQ(load16(0x81000000 + 3 * 32 + 8 * 2), 0u);
    EXPECT_EQ(load16(0x81000000 + 4 * 32), 0u);
    // Before the first flip the scan-out follows the cleared surface and the window starts.
    ASSERT_EQ(Sink::scanouts.size(), 1u);
    EXPECT_EQ(Sink::scanouts[0], std::make_pair(0x81000000u, 32u));
    EXPECT_EQ(Sink::window_starts, 1);
}

TEST_F(FlipTest, SoftwareClearOfASwizzledSurfaceUsesTheClearRectangle) {
    contig_claim(0x81100000, 32 * 32 * 4);  // the surface is a contiguous block
    exec(0x0200, 32u << 16);
    exec(0x0204, 32u << 16);
    exec(0x0208, 0x5 | (2u << 8) | (5u << 16) | (5u << 24));  // swizzled 32 x 32, 32-bit
    exec(0x020C, 128);
    exec(0x0210, 0x01100000);
    exec(0x1D98, 0x00090000);
    exec(0x1D9C, 0x00090000);
    exec(0x1D90, 0xFF00FF00);
    test_guest_clear(0x81100000, 32 * 32 * 4);
    exec(0x1D94, 0xF0);
    const MortonMasks m = morton_masks(32, 32);
    uint32_t written = 0;
    for (uint32_t i = 0; i < 32 * 32; ++i) written += load32(0x81100000 + 4 * i) == 0xFF00FF00;
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(load32(0x81100000 + 4 * morton_index(9, 9, m)), 0xFF00FF00u);
    EXPECT_EQ(load32(0x81100000 + 4 * morton_index(10, 9, m)), 0u);
}

// The pixels a clear fills: on a swizzled surface its clear rectangle, limited only to the
// swizzled size (not to the clip); on a linear surface the whole clip, the clear rectangle
// unread, and within each row's pitch. Nothing past the surface's memory is written.
TEST_F(FlipTest, SoftwareClearRectangles) {
    struct Case {
        const char* name;
        uint32_t format, clip_v;
        uint32_t x0, x1, y0, y1;  // the pixels expected cleared
    };
    const Case cases[] = {
        {"swizzled 16 x 2", 0x104020A, 0 | 8u << 16, 2, 10, 1, 2},
        {"linear", 0x10A, 1 | 3u << 16, 5, 16, 1, 4},
    };
    constexpr uint32_t kBase = 0x81000000, kPitch = 32, kRows = 8, kBytes = kPitch * (kRows + 1);
    contig_claim(kBase, kBytes);
    const uint32_t c = 0xFFFF8040;
    const uint16_t value = ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        exec(0x0200, 5 | 39u << 16);  // wider than the surface
        exec(0x0204, k.clip_v);
        exec(0x0208, k.format);
        exec(0x020C, kPitch);
        exec(0x0210, 0x01000000);
        exec(0x1D98, 2 | 9u << 16);
        exec(0x1D9C, 1 | 7u << 16);
        exec(0x1D90, c);
        test_guest_clear(kBase, kBytes);
        exec(0x1D94, 0xF0);
        const bool swizzled = (k.format >> 8 & 0xF) == 2;
        const MortonMasks m = morton_masks(16, 2);
        std::vector<bool> expected(kBytes / 2, false);
        for (uint32_t y = k.y0; y < k.y1; ++y)
            for (uint32_t x = k.x0; x < k.x1; ++x) expected[swizzled ? morton_index(x, y, m) : y * 16 + x] = true;
        std::string wrong;
        for (uint32_t i = 0; i < kBytes / 2; ++i)
            if (load16(kBase + 2 * i) != (expected[i] ? value : 0) && wrong.size() < 200)
                wrong += " " + std::to_string(i);
        EXPECT_EQ(wrong, "");
    }
}

TEST_F(FlipTest, ClearOverTheTitleImageIsRefusedOnce) {
    GpuGuestLayout& l = gpu_guest_layout();
    l.image_start = 0x10000;
    l.image_end = 0x300000;
    surface(0x00100000, 64, 64);
    exec(0x1D90, 0xFFFFFFFF);
    test_guest_clear(0x100000, 256 * 64);
    log_capture_begin();
    exec(0x1D94, 0xF0);
    exec(0x1D94, 0xF0);
    const std::string log = log_capture_texts();
    EXPECT_EQ(load32(0x100000), 0u);
    // The image is handed out as itself, so the surface names the image in RAM, not a window copy.
    EXPECT_NE(log.find("REFUSING to clear surface 0x00100000..0x00104000 (set by SET_SURFACE_COLOR_OFFSET): that "
                       "overlaps the loaded image (0x00010000..0x00300000)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("REFUSING", log.find("REFUSING") + 1), std::string::npos);
    // A surface outside guest memory is refused the same way, and never faults.
    surface(0x50000000, 64, 64);
    exec(0x1D94, 0xF0);
    EXPECT_EQ(nv2a_state().clears, 0u);
}

void expect_frame(const ScanoutFrame& f, const ScanoutFrame& want) {
    EXPECT_EQ(f.address, want.address);
    EXPECT_EQ(f.pitch, want.pitch);
    EXPECT_EQ(f.width, want.width);
    EXPECT_EQ(f.height, want.height);
    EXPECT_EQ(f.color_format, want.color_format);
    EXPECT_EQ(f.bytes_per_pixel, want.bytes_per_pixel);
    EXPECT_EQ(f.line_step, want.line_step);
}

TEST_F(FlipTest, RefusalsShowTheWholeRangeNameTheMethodAndAreOncePerKind) {
    // 65535 x 65535 at 0x03000000: the range ends far beyond 4 GB.
    surface(0x03000000, 0xFFFF, 0xFFFF);
    exec(0x020C, 0xFFFC);
    draw();
    const uint32_t lo = nv2a_translate_address(0x03000000);
    char range[64];
    std::snprintf(range, sizeof range, "0x%08X..0x%08llX", lo,
                  static_cast<unsigned long long>(lo + uint64_t{0xFFFC} * 0xFFFF));
    log_capture_begin();
    exec(0x1D94, 0xF0);
    exec(0x1D94, 0xF0);
    exec(0x0130, 0);
    exec(0x0130, 0);
    const std::string log = log_capture_texts();
    EXPECT_NE(log.find(std::string("REFUSING to clear surface ") + range + " (set by SET_SURFACE_PITCH)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("REFUSING to present surface ") + range + " (set by SET_SURFACE_PITCH)"),
              std::string::npos)
        << log;
    size_t lines = 0;
    for (size_t at = log.find("REFUSING"); at != std::string::npos; at = log.find("REFUSING", at + 1)) ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(Sink::frames.empty());
}

TEST_F(FlipTest, ASwizzledRenderTargetIsNeverPresented) {
    exec(0x0130, 0);
    surface(0x00800000);  // the 640 x 480 back buffer, pitch 2560
    draw();
    // A 1024 x 1024 swizzled render target drawn after it is larger, but not a scan-out.
    exec(0x0200, 1024u << 16);
    exec(0x0204, 1024u << 16);
    exec(0x0208, 0x5 | 2u << 8 | 10u << 16 | 10u << 24);
    exec(0x0210, 0x01000000);
    draw();
    exec(0x0130, 0);
    ASSERT_EQ(Sink::posted.size(), 1u);  // the first flip had no surface to show
    // The window learns what it shows instead of guessing it from the pitch.
    expect_frame(Sink::posted[0], {nv2a_translate_address(0x00800000), 2560, 640, 480, 5, 4, 1});
}

TEST_F(FlipTest, TheSinkLearnsA16BitDoubleHeightSurface) {
    // R5G6B5 (format 3), anti-aliasing mode 2: a 1280 x 960 surface shown every other row.
    exec(0x0200, 640u << 16);
    exec(0x0204, 480u << 16);
    exec(0x0208, 0x3 | 2u << 12);
    exec(0x020C, 2560);
    exec(0x0210, 0x00800000);
    draw();
    exec(0x0130, 0);
    ASSERT_EQ(Sink::posted.size(), 1u);
    expect_frame(Sink::posted[0], {nv2a_translate_address(0x00800000), 2560, 1280, 960, 3, 2, 2});
}

TEST_F(FlipTest, RendererClearGetsTheSnapshots) {
    static RenderTargetState seen_target;
    static RenderRasterState seen_raster;
    static uint32_t seen_flags = 0, seen_colour = 0;
    static ClearRect seen_rect;
    static RendererOps ops;
    ops.clear = [](const RenderTargetState& t, const RenderRasterState& r, uint32_t f, uint32_t c, uint32_t,
                   const ClearRect* rect) {
        seen_target = t;
        seen_raster = r;
        seen_flags = f;
        seen_colour = c;
        seen_rect = *rect;
        return 7;
    };
    register_render_backend(&ops, nullptr);
    surface(0x01000000);
    exec(0x0208, 0x1005 | (2u << 8) | (9u << 16) | (8u << 24));
    exec(0x1D90, 0x12345678);
    exec(0x0308, 1);
    exec(0x1D98, 10u | 109u << 16);  // in the pixels the clip is given in: doubled across
    exec(0x1D9C, 20u | 69u << 16);
    // The rectangle of the software clear: on this swizzled surface the clear rectangle, on a
    // linear one the whole clip.
    exec(0x0208, 0x1005 | (1u << 8) | (9u << 16) | (8u << 24));
    EXPECT_EQ(nv2a_clear_surface(0xF3), 7);
    EXPECT_EQ(std::vector<uint32_t>({seen_rect.x0, seen_rect.y0, seen_rect.x1, seen_rect.y1}),
              std::vector<uint32_t>({0, 0, 1280, 480}));
    exec(0x0208, 0x1005 | (2u << 8) | (9u << 16) | (8u << 24));
    EXPECT_EQ(nv2a_clear_surface(0xF3), 7);
    EXPECT_EQ(seen_rect.x0, 20u);
    EXPECT_EQ(seen_rect.x1, 220u);
    EXPECT_EQ(seen_rect.y0, 20u);
    EXPECT_EQ(seen_rect.y1, 70u);
    EXPECT_EQ(seen_flags, 0xF3u);
    EXPECT_EQ(seen_colour, 0x12345678u);
    EXPECT_EQ(seen_target.width, 1280u);
    EXPECT_EQ(seen_target.aa_x, 2u);
    EXPECT_EQ(seen_target.aa_y, 1u);
    EXPECT_EQ(seen_target.swizzled_width, 512u);
    EXPECT_EQ(seen_target.swizzled_height, 256u);
    EXPECT_EQ(seen_raster.color_mask, 0x01010101u);
    EXPECT_EQ(seen_raster.cull_enable, 1u);
    EXPECT_EQ(seen_raster.stencil_func, 0x207u);
    EXPECT_EQ(seen_raster.stencil_pass, 0x1E00u);
}

TEST(Nv2aFormats, SwizzledFormatsAndMortonMasks) {
    for (uint32_t f : {0u, 11u, 13u, 25u, 41u, 60u, 83u, 100u, 123u}) EXPECT_EQ(nv2a_format_is_swizzled(f), 1) << f;
    for (uint32_t f : {12u, 14u, 15u, 18u, 36u, 61u, 122u}) EXPECT_EQ(nv2a_format_is_swizzled(f), 0) << f;
    const MortonMasks sq = morton_masks(4, 4);
    EXPECT_EQ(sq.x, 0x5u);
    EXPECT_EQ(sq.y, 0xAu);
    const MortonMasks wide = morton_masks(8, 2);  // x takes the bits y no longer needs
    EXPECT_EQ(wide.x, 0xDu);
    EXPECT_EQ(wide.y, 0x2u);
    EXPECT_EQ(morton_index(3, 1, wide), 0x7u);
}

}  // namespace

namespace {

TEST(GpuGuestRanges, OneCheckForEveryRange) {
    test_guest_window();
    gpu_guest_layout() = GpuGuestLayout{0x10000, 0x200000, 0x3000000, 0x3100000};
    struct Case {
        GuestVa va;
        uint64_t bytes;
        bool memory, surface;
    };
    const Case cases[] = {
        {0x01000000, 0x1000, true, true},
        {0x03FFF000, 0x1000, true, true},    // ends exactly at the end of RAM
        {0x03FFF000, 0x1001, false, false},  // one byte past it
        {0x81000000, 0x1000, true, true},    // contiguous window
        {0x83FFFFFC, 8, false, false},
        {0xF1000000, 0x1000, true, true},    // tiled alias
        {0x40000000, 4, false, false},       // not guest memory
        {0x00100000, 0x10, true, false},     // the title image
        {0x80100000, 0x10, true, false},     // the image through the contiguous window
        {0x030FFFF0, 0x20, true, false},     // the main stack
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.va);
        EXPECT_EQ(gpu_guest_range_ok(c.va, c.bytes), c.memory);
        EXPECT_EQ(gpu_surface_range_ok(c.va, c.bytes), c.surface);
    }
    gpu_guest_layout() = GpuGuestLayout{};
}

TEST_F(FlipTest, ScanoutOutsideGuestMemoryIsRefused) {
    surface(0x03FF0000);  // 480 rows of 2560 bytes would run past the end of RAM
    draw();
    log_capture_begin();
    exec(0x0130, 0);
    const std::string log = log_capture_texts();
    EXPECT_TRUE(Sink::frames.empty());
    EXPECT_NE(log.find("REFUSING to present surface 0x03FF0000"), std::string::npos) << log;
}

}  // namespace
