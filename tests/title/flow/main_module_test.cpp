/*
 * Tests a debug message filter, a slot that holds one copied string, and two small routines, all
 * run as guest code. The run-time and system calls they make are replaced by fakes that work on
 * guest memory, so the tests can follow which address was copied, printed or released. The filter
 * is judged by the log lines captured around a call, and the string slot by the word at kHeld. The
 * filter's flags last from one call to the next, so the order of calls within its test matters.
 */
#include <cstring>
#include <string>

#include "host/kernel/title_hooks.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"
#include "tests/support/log_capture.h"

namespace {
constexpr GuestVa kHeld = 0x339B94;
constexpr GuestVa kKind1Texts[] = {0x249394, 0x2493A4, 0x2493B4, 0x2493CC, 0x2493E4, 0x2493FC, 0x249414,
                                   0x249430, 0x249444, 0x249460, 0x24947C, 0x24948C, 0x2494AC};
constexpr GuestVa kKind2Text = 0x2494D0, kLineEnd = 0x2494E0;
constexpr GuestVa kMessage = kScratch, kCounted = kScratch + 0x800, kHeap = kScratch + 0x1000;

// Run-time and system fakes: strstr over guest memory, the debug output as the system library
// ends it (a counted string handed to the kernel's debug service), strdup from a bump heap and
// a free that poisons the text it releases.
class MainModuleTest : public FlowTest {
protected:
    CallLog log;
    GuestVa heap_top = kHeap;

    void SetUp() override {
        FlowTest::SetUp();
        // The range includes kHeld, so a test starts with no string held.
        test_guest_clear(0x339B80, 0x20);
        log.fake(gva::CrtStrstr, [](const CallLog::Call& c) -> uint32_t {
            const std::string hay = text_at(c.arg[0]), needle = text_at(c.arg[1]);
            const size_t at = hay.find(needle);
            // The answer is a guest address inside the searched text, or 0 when the needle does
            // not occur, as strstr gives it.
            return at == std::string::npos ? 0 : c.arg[0] + static_cast<uint32_t>(at);
        });
        log.fake(
            gva::SysOutputDebugString,
            [](const CallLog::Call& c) {
                // The counted string has its length, then its size with the terminator, both 16
                // bits, and the text's address at +4. For "plain" these are 5 and 6.
                store16(kCounted, static_cast<uint16_t>(text_at(c.arg[0]).size()));
                store16(kCounted + 2, static_cast<uint16_t>(text_at(c.arg[0]).size() + 1));
                store32(kCounted + 4, c.arg[0]);
                guest_debug_service(1, kCounted);
                return 0u;
            },
            4);
        log.fake(gva::CrtStrdup, [this](const CallLog::Call& c) {
            const GuestVa copy = heap_top;
            put_text(copy, text_at(c.arg[0]));
            // Blocks are never reused, so two copies always have different addresses and a test
            // can tell them apart.
            heap_top += 0x100;
            return copy;
        });
        log.fake(gva::CrtFree, [](const CallLog::Call& c) {
            // Overwrites the whole 0x100-byte block, so text read after its release no longer
            // compares equal.
            for (uint32_t i = 0; i < 0x100; ++i) store8(c.arg[0] + i, 0xDD);
            return 0u;
        });
    }

    // The log lines one message gives.
    std::string filter(uint32_t kind, const std::string& message) {
        // The message is written before the capture begins, and the capture spans just the one
        // guest call.
        put_text(kMessage, message);
        log_capture_begin();
        call_guest_v(gva::DebugMessageFilter, {kind, kMessage});
        return log_capture_end();
    }
};

TEST_F(MainModuleTest, DebugMessageFilterLetsKnownMessagesThroughOnce) {
    // The closing "!" keeps the texts apart: without it "known1" would also be found in "known12".
    for (size_t i = 0; i < std::size(kKind1Texts); ++i) put_text(kKind1Texts[i], "known" + std::to_string(i) + "!");
    put_text(kKind2Text, "disc busy");
    put_text(kLineEnd, "\n");
    // A message that passes is followed by a separate output of the line end, which gives this
    // second log line.
    const std::string kEnd = "INFO  [title] \n";

    // Kind 1: the thirteen texts share one flag; others always pass.
    EXPECT_EQ(filter(1, "a known12! b"), "INFO  [title] a known12! b\n" + kEnd);
    // This text has not been seen before; it is held back because known12! has already used the
    // shared flag.
    EXPECT_EQ(filter(1, "known0! again"), "");
    EXPECT_EQ(filter(1, "known12!"), "");
    EXPECT_EQ(filter(1, "plain"), "INFO  [title] plain\n" + kEnd);
    // Kind 2: its own flag; a message without the text passes every time.
    EXPECT_EQ(filter(2, "other"), "INFO  [title] other\n" + kEnd);
    EXPECT_EQ(filter(2, "other"), "INFO  [title] other\n" + kEnd);
    // Passes although the kind 1 flag is already set, which shows that kind 2 has a flag of its
    // own.
    EXPECT_EQ(filter(2, "the disc busy text"), "INFO  [title] the disc busy text\n" + kEnd);
    EXPECT_EQ(filter(2, "disc busy"), "");
    // Kind 3 (and a kind-1 text under kind 3): always.
    EXPECT_EQ(filter(3, "known0!"), "INFO  [title] known0!\n" + kEnd);
    EXPECT_EQ(filter(3, "known0!"), "INFO  [title] known0!\n" + kEnd);
    EXPECT_EQ(log.calls_of(gva::SysOutputDebugString).back().arg[0], kLineEnd);
}

TEST_F(MainModuleTest, SetHeldStringKeepsOneCopy) {
    put_text(kMessage, "first");
    call_guest_v(gva::SetHeldString, {kMessage});
    const GuestVa first = load32(kHeld);
    EXPECT_EQ(text_at(first), "first");
    EXPECT_EQ(log.count(gva::CrtFree), 0u);

    // The held text itself: copied before it is released.
    call_guest_v(gva::SetHeldString, {first});
    // A new address with the same text shows the order: releasing first would have left poison
    // bytes to copy.
    EXPECT_NE(load32(kHeld), first);
    EXPECT_EQ(text_at(load32(kHeld)), "first");
    EXPECT_EQ(log.calls_of(gva::CrtFree).at(0).arg[0], first);

    const GuestVa second = load32(kHeld);
    // A null text releases the held copy and makes no new one, so the strdup count stays at 2.
    call_guest_v(gva::SetHeldString, {0});
    EXPECT_EQ(load32(kHeld), 0u);
    EXPECT_EQ(log.calls_of(gva::CrtFree).at(1).arg[0], second);
    EXPECT_EQ(log.count(gva::CrtStrdup), 2u);
}

TEST_F(MainModuleTest, SmallRoutines) {
    // The range is 2 to 6 with both ends included. The negative cases are passed as their 32-bit
    // patterns.
    const struct {
        int32_t n;
        uint32_t in_range;
    } cases[] = {{-1, 0}, {1, 0}, {2, 1}, {6, 1}, {7, 0}, {300, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(call_guest(gva::InRangeTwoToSix, {static_cast<uint32_t>(c.n)}), c.in_range) << c.n;
    // The stub must leave eax alone, so the value put there beforehand comes back as its result.
    cpu.eax = 0xABCD;
    EXPECT_EQ(call_guest(gva::EmptyFrameStub, {}), 0xABCDu);
}
}  // namespace
