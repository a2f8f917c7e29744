/*
 * Makes a system read fail and checks that the loader stops, and what it draws meanwhile. Fakes
 * replace the camera, text and view routines and log each call to one list, so a test compares the
 * whole sequence at once. The drawing repeats inside a single RunFileRequests call for as long as
 * the error word is set, so the fake show has to clear that word or the call would not return. The
 * last test is separate and covers the archive trace switch with its read counters.
 */
#include <functional>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/files_fixture.h"
#include "title/engine/view/eng_view.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/text/text_names.h"

using namespace loader;

namespace {
constexpr GuestVa kView = 0x00700000;
constexpr GuestVa kBuffer = 0x00500000;

// A read error and what follows it: the loader stopped for good and, with its switch on and a
// camera, the error screen drawn frame after frame.
class DiscErrorTest : public LoaderReadsTest {
protected:
    std::vector<std::string> screen;  // the error screen's calls, in order
    GuestVa camera = kView;
    unsigned shows_left = 3;          // frames until the test's show clears the error word
    // Used from the lowest bit up: frames 0 and 2 are accepted and frame 1 is refused.
    uint32_t begin_answers = 0b101;   // bit i: the answer of begin-update in frame i
    GuestVa file = 0;

    void SetUp() override {
        LoaderReadsTest::SetUp();
        // The fake reads the member when it is called, so a test can set camera to 0 after the
        // set-up.
        fakes.push_back(std::make_unique<ScopedFake>(gva::GetCurrentCamera, [this] {
            answer_eax(camera);
            ret();
        }));
        logged(gva::DrawLoaderErrorTextAlt, "alt", 2);
        logged(gva::DrawLoaderErrorText, "text", 2);
        logged(gva::EngViewClear, "clear", 3);
        logged(gva::EngViewBeginUpdate, "begin", 1, [this] {
            cpu.eax = begin_answers & 1;
            begin_answers >>= 1;
        });
        logged(gva::EngViewEndUpdate, "end", 1);
        logged(gva::UpdateTimedSlots, "slots", 0);
        logged(gva::EngViewShow, "show", 3, [this] {
            // Ends the drawing loop after the third frame, standing in for an error that goes
            // away.
            if (--shows_left == 0) store32(kLoaderError, 0);
            // Answers the first argument, the view; the word at esp itself is the return address.
            cpu.eax = load32(cpu.esp + 4);
        });
        make_data_file("d:\\big.bin", 100000);
        file = open_file("big.bin");
        // Off unless a test turns it on, so the plain error test draws nothing.
        store32(kErrorScreenSwitch, 0);
    }

    // A fake that logs its name and its first n arguments, then does `also`.
    void logged(GuestVa va, const char* name, unsigned n, std::function<void()> also = [] {}) {
        // Captures `also` by value, because the fake outlives this call. `also` runs before ret(),
        // while esp still points at the return address and the arguments can be found from it.
        fakes.push_back(std::make_unique<ScopedFake>(va, [this, name, n, also] {
            std::string s = name;
            for (unsigned i = 0; i < n; ++i) s += " " + std::to_string(load32(cpu.esp + 4 + 4 * i));
            screen.push_back(s);
            also();
            ret();
        }));
    }

    // A read whose completion reports an error, then a tell queued behind it. The error word
    // stays set unless the test's show clears it.
    GuestVa failed_read_then_tell() {
        // With the queue empty this read starts at once, so the tell behind it has to wait.
        const GuestVa read = call_guest(gva::QueueRead, {kBuffer, 1, 100, file, kDefaultPriority, 0, 0});
        const GuestVa tell = call_guest(gva::QueueTell, {file, 0, 0});
        // Set after the read was issued and before the pump, so the error arrives with the
        // completion.
        fail_with = 23;
        EXPECT_EQ(call_guest(gva::RunFileRequests, {}), 1u);
        // A logged screen means the third show has cleared the word; without one it is still 1.
        EXPECT_EQ(load32(kLoaderError), screen.empty() ? 1u : 0u);
        // The failed read is neither finished nor dropped: it stays in progress with nothing
        // transferred.
        EXPECT_EQ(load32(read + kReqState), kStateInProgress);
        EXPECT_EQ(load32(file + kFileTransferred), 0u);
        return tell;
    }
};

TEST_F(DiscErrorTest, AReadErrorStopsTheLoaderForGood) {
    EXPECT_EQ(call_guest(gva::IsFileLoaderOk, {}), 1u);
    const GuestVa tell = failed_read_then_tell();
    EXPECT_EQ(read_spans().size(), 2u) << "the block is asked for again";
    // The system would now succeed, which shows that it is the error word that holds the loader
    // back.
    fail_with = 0;
    // Each call answers 1 without touching the queue, so the tell keeps its new state.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call_guest(gva::RunFileRequests, {}), 1u);
    EXPECT_EQ(load32(tell + kReqState), kStateNew) << "nothing runs any more";
    EXPECT_EQ(load32(kLoaderError), 1u);
    EXPECT_EQ(call_guest(gva::IsFileLoaderOk, {}), 0u);
    EXPECT_EQ(call_guest(gva::GetFileLoaderError, {}), 1u);
    EXPECT_EQ(call_guest(gva::GetFileLoaderWord, {}), 1u);
    EXPECT_TRUE(screen.empty()) << "the screen's switch is off";
}

TEST_F(DiscErrorTest, WithTheSwitchOnTheScreenIsDrawnOnTheCameraFrameAfterFrame) {
    call_guest(gva::SetDiscErrorScreenEnabled, {1});
    EXPECT_EQ(load32(kErrorScreenSwitch), 1u);
    EXPECT_EQ(call_guest(gva::IsDiscErrorScreenEnabled, {}), 1u);
    failed_read_then_tell();
    const std::string view = std::to_string(kView), colour = std::to_string(kErrorClearColour);
    const std::vector<std::string> frame = {"clear " + view + " " + colour + " 3", "begin " + view, "text 1 1", "slots",
                                            "end " + view, "show " + view + " 0 1"};
    // The alternative text is drawn once, before the first frame; the other text is drawn in each
    // accepted frame.
    std::vector<std::string> expect = {"alt 1 1"};
    // Three passes match shows_left, and the special case for pass 1 matches the zero bit of
    // begin_answers. Change them together.
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {  // begin-update refused: only clear, begin and show
            expect.insert(expect.end(), {frame[0], frame[1], frame[5]});
        } else {
            expect.insert(expect.end(), frame.begin(), frame.end());
        }
    }
    EXPECT_EQ(screen, expect);
}

TEST_F(DiscErrorTest, WithoutACameraThePumpOnlyAnswersOne) {
    call_guest(gva::SetDiscErrorScreenEnabled, {1});
    // Has to come before the failing read, because the pump asks for the camera while it handles
    // the error.
    camera = 0;
    failed_read_then_tell();
    EXPECT_EQ(call_guest(gva::RunFileRequests, {}), 1u);
    // Without a camera even the text drawn ahead of the frames is left out.
    EXPECT_TRUE(screen.empty());
}

TEST_F(DiscErrorTest, TheArchiveOpenTraceFollowsItsText) {
    // The routine compares its argument with this text in guest memory, so it is planted first.
    put_text(kTraceResetText, "reset");
    struct Row {
        const char* text;  // null: a null pointer
        uint32_t trace_before, count_before;
        uint32_t result, trace, count;
    };
    // Empty or null text turns the trace off and keeps the counters. The reset text clears the
    // counters and leaves the trace as it was, on or off. The other text turns the trace on.
    const Row rows[] = {
        {"", 1, 5, 0, 0, 5},
        {nullptr, 1, 5, 0, 0, 5},
        {"reset", 1, 5, 1, 1, 0},
        {"reset", 0, 5, 1, 0, 0},
        {"reset", 0, 0, 1, 0, 0},
        {"stream", 0, 5, 1, 1, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(null)");
        store32(kArchiveOpenTrace, row.trace_before);
        store32(kReadCount, row.count_before);
        store32(kReadTime, row.count_before * 10 + 1);
        if (row.text) put_text(kScratch, row.text);
        EXPECT_EQ(call_guest(gva::SetArchiveOpenTrace, {row.text ? kScratch : 0u}), row.result);
        EXPECT_EQ(load32(kArchiveOpenTrace), row.trace);
        EXPECT_EQ(load32(kReadCount), row.count);
        // The time starts at count * 10 + 1. With a count of 5 it is 51, which either stays or
        // becomes 0 on a reset. With a count of 0 it starts at 1 and stays 1, because a reset
        // finds nothing to clear.
        EXPECT_EQ(load32(kReadTime), row.count * 10 + (row.count_before == row.count ? 1 : 0))
            << "the time is reset with the counter, and only when it counted";
    }
}
}  // namespace
