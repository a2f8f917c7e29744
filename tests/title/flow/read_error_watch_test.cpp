/*
 * Drives a task that polls the loader's error word, and the routines that draw its message, with
 * the loader and the text drawing faked. The watch test advances the task list one frame at a time
 * and compares the state, the counter and the calls of that frame, so each expectation builds on
 * what the previous frame left. The text tests call the drawing routines directly and collect what
 * reaches the text drawer.
 */
#include <string>
#include <vector>

#include "tests/title/flow/flow_task_fixture.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kStopFlag = 0x338E7C, kTaskRecord = 0x338E80, kState = 0x338E84, kCounter = 0x338E90;
constexpr GuestVa kGameState = 0x294268;

class ReadErrorWatchTest : public FlowTaskTest {
protected:
    uint32_t error = 0;

    void SetUp() override {
        FlowTaskTest::SetUp();
        put_text(0x249114, "watch");
        // The member is read at each call, so a test changes the loader's answer between frames by
        // assigning it.
        log.fake(gva::GetFileLoaderWord, [this](const CallLog::Call&) { return error; });
        // The loader's own retry loop shows a frame before it returns.
        log.fake(gva::RunFileRequests, [](const CallLog::Call&) {
            // The wait gives up the frame inside the retry, so whatever the task does after this
            // call is seen in the next step.
            wait(1);
            return 0u;
        });
        log.fake(gva::DrawLoaderErrorTextAlt);
    }

    struct Pass {
        uint32_t state, counter, loader_reads, runs;
    };
    // One frame; the state, the counter and the calls the frame made.
    Pass step() {
        // Cleared before the frame, so the call counts belong to one frame while the state and
        // counter are running values.
        log.clear();
        frame();
        return {load32(kState), load32(kCounter), log.count(gva::GetFileLoaderWord), log.count(gva::RunFileRequests)};
    }
};

TEST_F(ReadErrorWatchTest, RaisesTheMessageRetriesAndWatchesAgain) {
    // Starts at 1 so that the 0 below shows the start clearing it.
    store32(kStopFlag, 1);
    task_call(gva::StartReadErrorWatch, {});
    ASSERT_NE(load32(kTaskRecord), 0u);
    EXPECT_EQ(load32(kStopFlag), 0u);

    const auto expect = [](const Pass& p, Pass want, const char* what) {
        EXPECT_EQ(p.state, want.state) << what;
        EXPECT_EQ(p.counter, want.counter) << what;
        EXPECT_EQ(p.loader_reads, want.loader_reads) << what;
        EXPECT_EQ(p.runs, want.runs) << what;
    };
    expect(step(), {0, 0, 1, 0}, "no error: one read, one frame");
    error = 5;
    store32(kGameState, 2);
    expect(step(), {0, 0, 1, 0}, "game state 2: ignored");
    store32(kGameState, 3);
    expect(step(), {1, 0, 1, 0}, "raised");
    expect(step(), {2, 2, 1, 1}, "drawn, then the first retry");
    // Must be read before the next step, which clears the log.
    ASSERT_EQ(log.count(gva::DrawLoaderErrorTextAlt), 1u);
    EXPECT_EQ(log.calls_of(gva::DrawLoaderErrorTextAlt)[0].arg[0], 5u);
    EXPECT_EQ(log.calls_of(gva::DrawLoaderErrorTextAlt)[0].arg[1], 0u);
    expect(step(), {2, 3, 1, 1}, "retrying");
    error = 0;
    // One more retry still runs in the frame that sees the word go from 5 to 0, and the counter
    // moves on to 4.
    expect(step(), {3, 4, 1, 1}, "the word changed");
    // The counter keeps its 4 on the return to state 0; it is not reset.
    expect(step(), {0, 4, 0, 0}, "back to watching, waiting its frame");
    expect(step(), {0, 4, 1, 0}, "still one pass a frame");  // the mend: no stall

    task_call(gva::StopReadErrorWatch, {});
    EXPECT_EQ(load32(kStopFlag), 1u);
    // The task gets a frame to notice the flag before its record word is expected to be 0.
    step();
    EXPECT_EQ(load32(kTaskRecord), 0u);
    EXPECT_EQ(step().loader_reads, 0u);
}

TEST_F(ReadErrorWatchTest, StopWithoutATaskDoesNothing) {
    ScopedFake refuse(gva::TaskCreate, [] {
        answer_eax(0);
        ret();
    });
    // A stale value, so the 0 below shows the failed creation being stored.
    store32(kTaskRecord, 0x1234);
    task_call(gva::StartReadErrorWatch, {});
    EXPECT_EQ(load32(kTaskRecord), 0u);
    task_call(gva::StopReadErrorWatch, {});
    EXPECT_EQ(load32(kStopFlag), 0u);
}

struct Drawn {
    float x, y;
    std::string text;
    uint32_t colour;
    float scale;
    uint32_t flag;
};

class ReadErrorTextTest : public FlowTest {
protected:
    std::vector<Drawn> drawn;
    CallLog log;
    ScopedFake* draw = nullptr;

    void SetUp() override {
        FlowTest::SetUp();
        for (uint32_t k = 0; k < 3; ++k) {
            // Three characters and a terminator fill each 4-byte slot. A prefix in one table and a
            // suffix in the other tell which routine used which.
            put_text(0x249124 + 4 * k, "<%s");
            put_text(0x249130 + 4 * k, "%s>");
            put_text(kScratch + 0x100 * k, "line" + std::to_string(k));
        }
        log.fake(gva::GetTextForm1, [](const CallLog::Call& c) { return kScratch + 0x100 * (c.arg[0] - 568); });
        draw = new ScopedFake(gva::DrawTextScaled, [this] {
            auto f = [](GuestVa va) { return static_cast<float>(loadf32(va)); };
            // The return address is at esp, so the arguments start at esp + 4.
            drawn.push_back({f(cpu.esp + 4), f(cpu.esp + 8), text_at(load32(cpu.esp + 12)), load32(cpu.esp + 16),
                             f(cpu.esp + 20), load32(cpu.esp + 24)});
            ret();
        });
    }
    void TearDown() override { delete draw; }
};

TEST_F(ReadErrorTextTest, ThreeLinesInTheMiddleOfTheScreen) {
    call_guest_v(gva::DrawLoaderErrorText, {0, 1});
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(log.count(gva::GetTextForm1), 0u);

    for (auto [routine, first] : {std::pair{gva::DrawLoaderErrorText, std::string("<line0")},
                                  std::pair{gva::DrawLoaderErrorTextAlt, std::string("line0>")}}) {
        drawn.clear();
        call_guest_v(routine, {7, 0});
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(drawn[0].text, first);
        const float ys[3] = {210.0f, 240.0f, 270.0f};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(drawn[k].x, 320.0f);
            EXPECT_EQ(drawn[k].y, ys[k]);
            EXPECT_EQ(drawn[k].colour, 5u);
            EXPECT_EQ(drawn[k].scale, 1.5f);
            EXPECT_EQ(drawn[k].flag, 1u);
        }
    }
    EXPECT_EQ(drawn[2].text, "line2>");
    auto ids = log.calls_of(gva::GetTextForm1);
    EXPECT_EQ(ids[1].arg[0], 569u);
}

TEST_F(ReadErrorTextTest, LongTextIsCutToTheLineBuffer) {
    put_text(kScratch, std::string(600, 'x'));
    call_guest_v(gva::DrawLoaderErrorText, {1, 0});  // the frame and return are checked intact
    ASSERT_EQ(drawn.size(), 3u);
    // 255 characters in all, 256 bytes with the terminator.
    EXPECT_EQ(drawn[0].text, "<" + std::string(254, 'x'));
}
}  // namespace
