#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/connect.h"
#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"

GUEST_EXTERN(hook_trace_pad_query, 0x22A1DB)

namespace {

constexpr GuestVa kEsp = 0x1F0000;
constexpr GuestVa kPadState = 0x300000;

uint64_t g_now_ms = 0;
uint64_t fake_clock() { return g_now_ms; }

// The library's pad-state query (port, state record), stdcall: fills the record from the
// values the test sets.
struct PadAnswer {
    uint32_t status, packet;
    uint16_t buttons;
    uint8_t a;
} g_pad;

void fake_pad_query() {
    GuestVa state = stack_arg32(1);
    store32(state, g_pad.packet);
    store16(state + 4, g_pad.buttons);
    store8(state + 6, g_pad.a);
    cpu.eax = g_pad.status;
    ret(8);
}

class TitleHooks : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        title_connect();  // the words the traces read, the hooks' addresses
        cpu.esp = kEsp;
        g_now_ms = 0;
        title_hooks_set_clock(fake_clock);
        unsetenv("TALVERO_TRACE_BOOT");
        unsetenv("TALVERO_SKIP_LOGOS");
        title_hooks_reset();
        wrapped_routine_install(WrappedRoutine::PadQuery, fake_pad_query);
    }
    void TearDown() override {
        wrapped_routine_install(WrappedRoutine::PadQuery, nullptr);
        title_hooks_set_clock(nullptr);
    }

    static void trace_on() {
        setenv("TALVERO_TRACE_BOOT", "1", 1);
        title_hooks_reset();
    }

    // The title's event dispatcher entered with (event, argument) from return address 0x1A2B3C.
    static void dispatch_event(uint32_t event, uint32_t arg) {
        cpu.esp = kEsp;
        store32(kEsp + 8, arg);
        store32(kEsp + 4, event);
        store32(kEsp, 0x1A2B3C);
        hook_trace_event();
    }

    static void query_pad() {
        cpu.esp = kEsp;
        push32(kPadState);
        push32(0);
        call(gva::hook_trace_pad_query, 0x123456);
    }
};

}  // namespace

TEST_F(TitleHooks, SkipLogosSkipsOnlyTheTwoPublisherLogos) {
    store32(0x2B3F90, 101);  // first movie-table entry
    store32(0x2B4098, 102);  // second
    struct Case {
        bool skip_logos;
        uint32_t movie;
        int result;
        const char* line;
    } cases[] = {
        {true, 101, 1, "skipping publisher logo 101 (development option)\n"},
        {true, 102, 1, "skipping publisher logo 102 (development option)\n"},
        {true, 103, 0, ""},  // the intro plays
        {false, 101, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        if (c.skip_logos) setenv("TALVERO_SKIP_LOGOS", "1", 1); else unsetenv("TALVERO_SKIP_LOGOS");
        title_hooks_reset();
        cpu.esp = kEsp;
        store32(kEsp + 4, c.movie);
        log_capture_begin();
        EXPECT_EQ(hook_skip_publisher_logo(), c.result);
        EXPECT_EQ(log_capture_texts(), c.line);
        EXPECT_EQ(cpu.esp, kEsp + (c.result ? 4u : 0u));  // return address popped on a skip
    }
}

TEST_F(TitleHooks, EventTraceSkipsTheFrameEventAndStopsAfterAHundredLines) {
    trace_on();
    log_capture_begin();
    dispatch_event(18, 0);
    dispatch_event(7, 0xCAFE);
    EXPECT_EQ(log_capture_texts(), "[EVENT] event=7 arg=0000CAFE caller=001A2B3C\n");

    log_capture_begin();
    for (int i = 0; i < 150; ++i) {
        dispatch_event(18, 0);
        dispatch_event(3, static_cast<uint32_t>(i));
    }
    const std::string err = log_capture_texts();
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_EQ(lines, 99u);  // 100 in all, one of them above
    EXPECT_EQ(err.find("event=18"), std::string::npos);
    EXPECT_NE(err.find("event=3 arg=00000062 "), std::string::npos);
    EXPECT_EQ(err.find("event=3 arg=00000063 "), std::string::npos);
}

TEST_F(TitleHooks, FrameTraceAtMostEveryTwoSeconds) {
    trace_on();
    store32(0x294268, 4);           // game state
    store32(0x33F860, 0x80123400);  // title camera
    store32(0x3B3B74, 0);           // quit flag
    store32(0x36996C, 1);           // render skip
    const char* line = "[FRAME] state=4 camera=80123400 quit=0 render_skip=1\n";
    struct Step {
        uint64_t now;
        bool printed;
    } steps[] = {{5000, true}, {5001, false}, {6999, false}, {7000, true}, {8000, false}, {9000, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        g_now_ms = s.now;
        log_capture_begin();
        hook_trace_frame();
        EXPECT_EQ(log_capture_texts(), s.printed ? line : "");
    }
}

TEST_F(TitleHooks, PadTraceOnChangeOrAfterTwoSeconds) {
    trace_on();
    struct Step {
        uint64_t now;
        uint16_t buttons;
        const char* line;
    } steps[] = {
        {100, 0x0010, "[PAD] status=00000000 packet=7 buttons=0010 A=255\n"},
        {1100, 0x0010, ""},
        {2100, 0x0010, ""},  // exactly 2000 ms: not more
        {2101, 0x0010, "[PAD] status=00000000 packet=7 buttons=0010 A=255\n"},
        {2102, 0x0000, "[PAD] status=00000000 packet=7 buttons=0000 A=255\n"},
    };
    g_pad = {0, 7, 0, 255};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        g_now_ms = s.now;
        g_pad.buttons = s.buttons;
        log_capture_begin();
        query_pad();
        EXPECT_EQ(log_capture_texts(), s.line);
        EXPECT_EQ(cpu.esp, kEsp);  // the wrapped routine popped its arguments
    }
    g_pad = {0x48F, 8, 0x0010, 0};  // a failing query still shows its status
    log_capture_begin();
    query_pad();
    EXPECT_EQ(log_capture_texts(), "[PAD] status=0000048F packet=8 buttons=0010 A=0\n");
    EXPECT_EQ(cpu.eax, 0x48Fu);
}

TEST_F(TitleHooks, TracesAreSilentWithoutTheSwitch) {
    g_pad = {0, 1, 0x0020, 0};
    log_capture_begin();
    dispatch_event(7, 0);
    hook_trace_frame();
    query_pad();
    EXPECT_EQ(log_capture_texts(), "");
    EXPECT_EQ(load16(kPadState + 4), 0x0020);  // the query itself ran
}

TEST_F(TitleHooks, AMissingWrappedRoutineReturnsZero) {
    wrapped_routine_install(WrappedRoutine::PadQuery, nullptr);
    cpu.eax = 0x1234;
    log_capture_begin();
    query_pad();
    EXPECT_EQ(log_capture_texts(),
              "[HOOK] the translated pad-state query routine (guest 0022A1DB) is not installed; the call returns 0\n");
    EXPECT_EQ(cpu.eax, 0u);
    EXPECT_EQ(cpu.esp, kEsp - 8);  // return address popped, arguments left as for any unresolved call
}
