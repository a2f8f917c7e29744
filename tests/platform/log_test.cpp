// The host's log: channels and levels, the file and the terminal, lines with a budget.
#include "host/platform/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// With a budget of 3, counts 1 to 3 pass, and after them a count passes when it is a power of two.
// 1100 calls go past 1024 and stop short of 2048, which gives the twelve entries expected.
TEST(LogLimit, TheFirstLinesThenOneAtEachDoubling) {
    LogLimit limit{3};
    std::vector<uint64_t> written;
    for (int i = 0; i < 1100; ++i) {
        uint64_t n = 0;
        // The count handed back through n is that of the line just let through, so the refused
        // calls in between show up as gaps: 4 is followed by 8.
        if (log_limit_take(limit, &n)) written.push_back(n);
    }
    EXPECT_EQ(written, (std::vector<uint64_t>{1, 2, 3, 4, 8, 16, 32, 64, 128, 256, 512, 1024}));
    // A reset starts the count again as well as the budget: three lines pass, the fourth passes
    // because 4 is a doubling, and the fifth is refused.
    log_limit_reset(limit);
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_FALSE(log_limit_take(limit));
}

TEST(LogLimit, ALineWrittenPastTheBudgetSaysHowManyThereWere) {
    LogCapture log;
    LogLimit limit{2};
    // Of nine calls, 1 and 2 are within the budget and 4 and 8 are doublings; 3, 5, 6, 7 and 9 are
    // dropped. The note with the count follows just the lines past the budget.
    for (int i = 1; i <= 9; ++i) LOG_LIMITED(limit, usb, kLogInfo, "PAD: line %d\n", i);
    EXPECT_EQ(LogCapture::without_log_times(log.file()),
              "INFO  [usb] PAD: line 1\nINFO  [usb] PAD: line 2\n"
              "INFO  [usb] PAD: line 4\n  (the line above: 4 times so far)\n"
              "INFO  [usb] PAD: line 8\n  (the line above: 8 times so far)\n");
    // A level that is off neither writes nor counts.
    LogLimit quiet{1};
    // The capture's default lets debug lines through, so usb is brought down to info here to turn
    // the next lines off.
    log_set_level(LogChannel::usb, kLogInfo);
    for (int i = 0; i < 5; ++i) LOG_LIMITED(quiet, usb, kLogDebug, "hidden %d", i);
    // The level is looked at before the count, so a line that is switched on later still has its
    // whole budget.
    EXPECT_EQ(quiet.seen.load(), 0u);
}

// Threads that share one limit write exactly as many lines as one thread would.
TEST(LogLimit, ThreadsShareOneCount) {
    LogLimit limit{10};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                if (log_limit_take(limit)) taken.fetch_add(1);
        });
    for (std::thread& t : threads) t.join();
    // 8 threads of 10000 calls: a lost increment would leave this short. Which thread meets which
    // count does not matter to the sum below, as each count is handed out once.
    EXPECT_EQ(limit.seen.load(), 80000u);
    EXPECT_EQ(taken.load(), 10 + 13);  // 1..10, then 16, 32, ... 65536
}

TEST(Log, FileLinesCarryTimeLevelAndChannel) {
    LogCapture log;
    LOG_ERROR(gpu, "push buffer stopped at 0x%08X", 0x1234u);
    LOG_INFO(apu, "voice %d", 3);
    LOG_DEBUG(kernel, "detail\n");  // a newline of its own is not doubled
    const std::string file = log.file();
    // An assert, not an expect: the lines below index into the text, and substr throws when it
    // starts past the end. The time prefix takes 15 characters, from the opening bracket to the
    // space after the closing one.
    ASSERT_GT(file.size(), 15u);
    EXPECT_EQ(file[0], '[');
    EXPECT_EQ(file[3], ':');
    EXPECT_EQ(file[9], '.');
    EXPECT_EQ(file.substr(13, 2), "] ");
    // Level names are padded to five characters, so INFO has two spaces before its channel and
    // ERROR has one.
    EXPECT_EQ(LogCapture::without_log_times(file),
              "ERROR [gpu] push buffer stopped at 0x00001234\n"
              "INFO  [apu] voice 3\n"
              "DEBUG [kernel] detail\n");
}

// Each channel has its level; a line above it is neither written nor formatted.
TEST(Log, LevelFilterPerChannel) {
    LogCapture log(kLogInfo);
    log_set_level(LogChannel::movie, kLogError);
    int formatted = 0;
    // The side effect shows whether a macro evaluated its arguments: a line that is off must leave
    // the counter alone. The two lines that are on therefore print 1 and 2.
    auto count = [&] { return ++formatted; };
    LOG_DEBUG(apu, "off %d", count());
    LOG_TRACE(kernel, "off %d", count());
    LOG_WARN(movie, "off %d", count());
    LOG_INFO(apu, "on %d", count());
    LOG_ERROR(movie, "on %d", count());
    EXPECT_EQ(formatted, 2);
    EXPECT_EQ(LogCapture::without_log_times(log.file()), "INFO  [apu] on 1\nERROR [movie] on 2\n");
    // usb had no level set by name, so it answers with the one given to the capture.
    EXPECT_FALSE(log_on(LogChannel::usb, kLogDebug));
    EXPECT_TRUE(log_on(LogChannel::usb, kLogInfo));
}

// The terminal receives warnings and errors (and the summary), the file everything.
TEST(Log, TerminalReceivesWarningsErrorsAndTheSummary) {
    LogCapture log;
    // The summary reaches the terminal bare, without channel or level, while the file records it
    // as an INFO line of the app channel.
    log_summary("Talvero Cup %s", "1.0.0");
    LOG_INFO(render, "a detail");
    LOG_DEBUG(core, "another");
    LOG_WARN(platform, "no sound device (none): the game runs silent");
    LOG_ERROR(kernel, "stopped\n");
    EXPECT_EQ(log.terminal(),
              "Talvero Cup 1.0.0\n"
              "[platform] warning: no sound device (none): the game runs silent\n"
              "[kernel] error: stopped\n");
    EXPECT_EQ(LogCapture::without_log_times(log.file()),
              "INFO  [app] Talvero Cup 1.0.0\n"
              "INFO  [render] a detail\n"
              "DEBUG [core] another\n"
              "WARN  [platform] no sound device (none): the game runs silent\n"
              "ERROR [kernel] stopped\n");
}

// A line longer than the stack buffer is written whole, and lines of several threads never mix.
TEST(Log, LongLinesAndThreadsStayWhole) {
    LogCapture log;
    // The bar printed after the 5000 characters shows that the end of the line was not cut off.
    const std::string long_text(5000, 'x');
    LOG_INFO(title, "%s|", long_text.c_str());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // One digit for the thread and three for the line keep these lines equally long, so a
            // line mixed with another shows as a wrong length.
            for (int i = 0; i < 200; ++i) LOG_INFO(core, "thread %d line %03d %s", t, i, "............................");
        });
    for (std::thread& t : threads) t.join();
    const std::string file = LogCapture::without_log_times(log.file());
    EXPECT_NE(file.find("INFO  [title] " + long_text + "|\n"), std::string::npos);
    size_t lines = 0;
    // The tag occurs once in each line, so counting tags counts lines; the title line above has
    // another tag and stays out of the 4 x 200.
    for (size_t at = file.find("[core]"); at != std::string::npos; at = file.find("[core]", at + 1)) {
        const size_t end = file.find('\n', at);
        EXPECT_EQ(end - at, std::string("[core] thread 0 line 000 ............................").size());
        ++lines;
    }
    EXPECT_EQ(lines, 800u);
}

}  // namespace
