// The WAV dump: header, rewrites every second of audio, the cap, refusals, and how it ends
// when the process is killed, interrupted, terminated or hung up (or started with one of those
// ignored), or closes it against a writer holding the lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/connect.h"
#include "host/devices/wav_dump.h"
#include "host/kernel/kernel_hooks.h"
#include "tests/devices/apu_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

// The folder of one test's dump files.
TempFolder temp_dir() { return TempFolder("wav_dump_"); }

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    uint16_t v = 0;
    if (b.size() >= at + 2) std::memcpy(&v, b.data() + at, 2);
    return v;
}

void write_periods(int periods) {
    std::vector<int16_t> p(512);
    for (int i = 0; i < periods; ++i) {
        for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<int16_t>(i + k);
        wav_dump_write(p.data(), 256);
    }
}

TEST(WavDump, HeaderAndRewritesEverySecondOfAudio) {
    const TempFolder dir = temp_dir();
    const std::string path = dir.path() + "/a.wav";
    ASSERT_EQ(wav_dump_open(path.c_str(), 0), 1);
    std::vector<uint8_t> h = read_all(path);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    EXPECT_EQ(u32(h, 4), 36u);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(h, 16), 16u);
    EXPECT_EQ(u16(h, 20), 1);
    EXPECT_EQ(u16(h, 22), 2);
    EXPECT_EQ(u32(h, 24), 48000u);
    EXPECT_EQ(u32(h, 28), 192000u);
    EXPECT_EQ(u16(h, 32), 4);
    EXPECT_EQ(u16(h, 34), 16);
    EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
    EXPECT_EQ(u32(h, 40), 0u);
    write_periods(187);  // 47,872 frames: no rewrite yet
    EXPECT_EQ(u32(read_all(path), 40), 0u);
    write_periods(1);  // 48,128 frames
    EXPECT_EQ(u32(read_all(path), 40), 192512u);
    EXPECT_EQ(u32(read_all(path), 4), 192548u);
    write_periods(187);  // 96,000: the next rewrite is due at 96,128
    EXPECT_EQ(u32(read_all(path), 40), 192512u);
    write_periods(1);  // 96,256
    EXPECT_EQ(u32(read_all(path), 40), 96256u * 4);
    EXPECT_EQ(wav_dump_open(path.c_str(), 0), 0);  // one dump at a time
    wav_dump_close();
    h = read_all(path);
    EXPECT_EQ(h.size(), 44u + 96256 * 4);
    EXPECT_EQ(h[44 + 4 * 256], 1);  // the second period's first sample
}

TEST(WavDump, CapOfTwoAndAHalfSeconds) {
    const TempFolder dir = temp_dir();
    const std::string path = dir.path() + "/cap.wav";
    apu_test::LogText capture;
    ASSERT_EQ(wav_dump_open(path.c_str(), 2.5), 1);
    write_periods(500);
    const std::vector<uint8_t> h = read_all(path);
    EXPECT_EQ(u32(h, 40), 480000u);
    EXPECT_EQ(h.size(), 44u + 480000);
    const std::string log = capture.text();
    EXPECT_NE(log.find("(48000 Hz s16 stereo, capped)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[AUDIO-WAV] closed: 120000 samples (2.50 s)\n"), std::string::npos) << log;
}

TEST(WavDump, CapOnlyForFinitePositiveSeconds) {
    EXPECT_EQ(wav_cap_frames(2.5), 120000u);
    EXPECT_EQ(wav_cap_frames(0), 0u);
    EXPECT_EQ(wav_cap_frames(-3), 0u);
    EXPECT_EQ(wav_cap_frames(std::nan("")), 0u);
    EXPECT_EQ(wav_cap_frames(std::numeric_limits<double>::infinity()), 0u);
    EXPECT_EQ(wav_cap_frames(1e300), 0u);
    EXPECT_EQ(wav_cap_frames(1e14), 4800000000000000000u);
}

TEST(WavDump, RefusesAnEmptyPathAndAFileItCannotCreate) {
    apu_test::LogText capture;
    EXPECT_EQ(wav_dump_open("", 0), 0);
    EXPECT_EQ(wav_dump_open("/nonexistent-folder/x.wav", 0), 0);
    EXPECT_NE(capture.text().find("[AUDIO-WAV] cannot open /nonexistent-folder/x.wav\n"), std::string::npos);
    EXPECT_EQ(wav_dump_close_timed(10), 1);  // nothing open

    // A pipe (one nothing reads would hold the open until a reader came; this one is read, so
    // the refusal shows without a wait) and a link: the dump is written into neither.
    const TempFolder dir = temp_dir();
    const std::string pipe = dir.path() + "/pipe.wav", link = dir.path() + "/link.wav";
    const std::string outside = dir.path() + "/outside";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::ofstream(outside) << "kept";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    for (const std::string& path : {pipe, link}) {
        EXPECT_EQ(wav_dump_open(path.c_str(), 0), 0) << path;
        EXPECT_NE(capture.text().find("[AUDIO-WAV] cannot open " + path + "\n"), std::string::npos) << path;
        EXPECT_EQ(wav_dump_close_timed(kEventLimitMs), 1) << path;
    }
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
    EXPECT_EQ(read_all(outside), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
}

TEST(WavDump, CloseGivesUpWhileAWriterHoldsTheLock) {
    const TempFolder dir = temp_dir();
    const std::string path = dir.path() + "/held.wav";
    ASSERT_EQ(wav_dump_open(path.c_str(), 0), 1);
    std::atomic<bool> held{false}, release{false};
    std::thread writer([&] {
        std::lock_guard<std::mutex> lock(wav_dump_lock());
        held = true;
        wait_until([&] { return release.load(); }, kEventLimit, "the test releasing the writer");
    });
    wait_until([&] { return held.load(); }, kEventLimit, "the writer taking the dump's lock");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wav_dump_close_timed(500), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_LT(waited, kEventLimit) << "the close gave up instead of waiting for the writer";
    release = true;
    writer.join();
    EXPECT_EQ(wav_dump_close_timed(kEventLimitMs), 1);
}

// What a child of the tests below dumps: the dump, the file its standard error goes to, the
// periods it writes; set before the child starts.
std::string g_dump, g_dump_log;
int g_dump_periods = 0;

// The child writes the dump, says so ("written") and waits to be signalled.
void write_and_wait() {
    freopen(g_dump_log.c_str(), "w", stderr);
    setvbuf(stderr, nullptr, _IONBF, 0);
    wav_dump_open(g_dump.c_str(), 0);
    write_periods(g_dump_periods);
    std::printf("written\n");
    std::fflush(stdout);
    for (;;) pause();
}

TEST(WavDumpEnd, KilledChildLeavesAFileValidUpToItsLastRewrite) {
    const TempFolder folder = temp_dir();
    const std::string& dir = folder.path();
    g_dump = dir + "/k.wav";
    g_dump_log = dir + "/k.log";
    g_dump_periods = 391;  // 100,096 frames
    RunningChild child(write_and_wait);
    ASSERT_TRUE(child.wait_for_output("written\n"));
    child.signal(SIGKILL);
    const ChildResult r = child.finish();
    EXPECT_TRUE(r.killed_by(SIGKILL)) << r.status << "\n" << r.output;
    const std::vector<uint8_t> h = read_all(dir + "/k.wav");
    EXPECT_EQ(u32(h, 40), 96256u * 4);  // rewrites at 48,128 and 96,256 frames
    EXPECT_EQ(u32(h, 4), 96256u * 4 + 36);
    EXPECT_GE(h.size(), 44u + 96256 * 4);
}

}  // namespace

namespace {

// The parent's folder for the child's dump: the child ends without running destructors.
std::string g_end_dir;

// The host ends through _Exit (no exit handlers); its process-end path, as the program connects
// it, finishes the dump.
void end_the_host_while_dumping() {
    kernel_outputs_connect();
    wav_dump_open((g_end_dir + "/e.wav").c_str(), 0);
    write_periods(3);
    g_kernel_host.exit_process(3);
}

TEST(WavDumpEnd, TheHostsProcessEndFinishesTheDump) {
    const TempFolder folder = temp_dir();
    g_end_dir = folder.path();
    const ChildResult r = run_in_child(end_the_host_while_dumping);
    EXPECT_TRUE(r.exited(3)) << r.output;
    const size_t at = r.output.find("[AUDIO-WAV] writing ");
    ASSERT_NE(at, std::string::npos);
    const std::string path = r.output.substr(at + 20, r.output.find(" (48000", at) - at - 20);
    const std::vector<uint8_t> h = read_all(path);
    EXPECT_EQ(u32(h, 40), 768u * 4);
    EXPECT_EQ(h.size(), 44u + 768 * 4);
    EXPECT_NE(r.output.find("[AUDIO-WAV] closed: 768 samples (0.02 s)\n"), std::string::npos) << r.output;
}

}  // namespace
