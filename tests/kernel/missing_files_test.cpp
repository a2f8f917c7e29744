// The missing-file log over failed opens and probes of the title's files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/file_io.h"
#include "host/kernel/handles.h"
#include "host/kernel/missing_files.h"
#include "tests/support/switches.h"
#include "tests/kernel/file_test_fixture.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/log_capture.h"

using kernel_test::call_ordinal;
using kernel_test::guest_scratch;



namespace {

// Resumes one character past each match, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Each test calls start itself, because the mode has to be chosen before the first open. The
// title's files are then opened through the kernel exports, so the log sees the same calls a
// running title makes.
class MissingFiles : public file_test::RootsFixture {
protected:
    // A null mode removes the switch, which gives the default mode. The reset comes after the
    // switch is set, so no path, count or printed summary of an earlier test carries over. Making
    // the media folder matters: a file missing inside it is a missing game file, while one under a
    // folder that does not exist is counted apart.
    void start(const char* mode) {
        if (mode) switch_set("ZUZAZE_MISSING_FILES", mode);
        else switch_unset("ZUZAZE_MISSING_FILES");
        missing_files_reset_for_tests();
        kernel_test::install_all_imports();
        handle_table_clear();
        ASSERT_TRUE(platform::make_dirs(game_ + "/media"));
    }
    // Both switches are process-wide, so they go before the log is reset and before the base
    // fixture takes its folders down. A list name left behind would point a later summary at this
    // test's folder.
    void TearDown() override {
        switch_unset("ZUZAZE_MISSING_FILES");
        switch_unset("ZUZAZE_MISSING_FILES_LIST");
        missing_files_reset_for_tests();
        RootsFixture::TearDown();
    }
    // The defaults ask for read access and for an existing file (disposition 1), so an absent name
    // fails instead of being created. The result is the NT status from eax; the handle and status
    // block go to scratch memory and are not looked at.
    uint32_t open(const std::string& name, uint32_t access = 0x80000000, uint32_t disposition = 1) {
        const GuestVa h = guest_scratch(4), iosb = guest_scratch(8);
        return call_ordinal(190, {h, access, file_test::object_attributes(name), iosb, 0, 0, 1, disposition, 0x20}).eax;
    }
    // Asks for a file's attributes without opening it. The log keeps such a probe apart from a
    // failed open.
    uint32_t probe(const std::string& name) {
        return call_ordinal(210, {file_test::object_attributes(name), guest_scratch(56)}).eax;
    }
};

TEST_F(MissingFiles, AMissingGameFileIsNamedOnceAndItsRepeatsAreQuiet) {
    start(nullptr);
    log_capture_begin();
    EXPECT_EQ(open("D:\\media\\intro.xmv"), 0xC0000034u);
    // The same file in other letter case. Paths are keyed in lower case, so this is a repeat of
    // the first miss, and the line printed keeps the first spelling.
    EXPECT_EQ(open("d:\\MEDIA\\INTRO.XMV"), 0xC0000034u);
    const std::string err = log_capture_end();
    EXPECT_EQ(count(err, "[FILE] missing D:\\media\\intro.xmv -> " + game_ + "/media/intro.xmv"), 1u) << err;
    // Two opens failed but one failure line is printed: the repeat is silenced, yet still counted
    // below.
    EXPECT_EQ(count(err, "FAILED (error"), 1u) << err;
    uint32_t missing = 0, absent = 0, failed = 0;
    missing_file_counts(&missing, &absent, &failed);
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(failed, 2u);

    log_capture_begin();
    // Returns 1 when it printed the summary and 0 when it had nothing to print or had already done
    // so.
    EXPECT_EQ(missing_file_summary("window"), 1);
    EXPECT_EQ(missing_file_summary("exit"), 0);  // once per process
    EXPECT_EQ(log_capture_end(),
              "WARN  [kernel] [FILE] summary: 1 game file missing, 0 not found under absent directories, 2 failed opens, 1 repeat "
              "not printed\n");
}

TEST_F(MissingFiles, SavesWritesAndAbsentFoldersInTheDefaultMode) {
    start(nullptr);
    log_capture_begin();
    open("T:\\nosave.bin");                           // a save file: not the title's data
    // A write that finds no file does not mean that game data is missing, so it stays out of the
    // counts.
    open("D:\\media\\write.bin", 0x40000000, 1);      // write access
    open("D:\\nodir\\file.bin");                      // folder absent: counted, not named
    open("D:\\media\\gone.bin");
    const std::string err = log_capture_end();
    EXPECT_EQ(count(err, "[FILE] missing"), 1u) << err;
    EXPECT_EQ(count(err, "no such directory"), 0u) << err;
    uint32_t missing = 0, absent = 0;
    // A null pointer skips a count the caller does not want.
    missing_file_counts(&missing, &absent, nullptr);
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(absent, 1u);
    log_capture_begin();
    missing_file_summary("exit");
    // Four opens failed but the summary says 2: the save file and the write are left out, the
    // absent folder and gone.bin remain.
    EXPECT_NE(log_capture_end().find("1 not found under absent directories, 2 failed opens (ZUZAZE_MISSING_FILES=all "
                                       "lists them)"),
              std::string::npos);
}

TEST_F(MissingFiles, AllModeNamesProbesAbsentFoldersAndWritesTheList) {
    start("all");
    const std::string list = tmp_.path() + "/missing.txt";
    switch_set("ZUZAZE_MISSING_FILES_LIST", list.c_str());
    log_capture_begin();
    EXPECT_EQ(probe("T:\\probe.bin"), 0xC0000034u);
    open("D:\\nodir\\file.bin");
    open("D:\\media\\gone.bin");
    open("D:\\media\\gone.bin");
    const std::string err = log_capture_end();
    EXPECT_NE(err.find("[FILE] not found (hdd, probe) T:\\probe.bin -> " + save_ + "/TitleData/probe.bin"),
              std::string::npos) << err;
    EXPECT_NE(err.find("[FILE] not found (no such directory) D:\\nodir\\file.bin"), std::string::npos) << err;
    // The three lines are the open under nodir and both opens of gone.bin. The probe adds none,
    // since it is not an open.
    EXPECT_EQ(count(err, "FAILED (error"), 3u) << err;  // no quiet repeats in this mode

    log_capture_begin();
    // In this mode the summary also gives the probes and the stage it was asked at, and it writes
    // the list file, which is read back below.
    EXPECT_EQ(missing_file_summary("window"), 1);
    EXPECT_EQ(log_capture_end(),
              "WARN  [kernel] [FILE] summary: 1 game file missing, 1 not found under absent directories, 3 failed opens, 1 probe "
              "[at window]\n");
    const std::string written = file_test::read_file(list);
    // A list line holds the class, the number of misses, the console path and the host path. The
    // two opens of gone.bin share one line with the count 2.
    EXPECT_NE(written.find("high 2 D:\\media\\gone.bin " + game_ + "/media/gone.bin\n"), std::string::npos) << written;
    EXPECT_NE(written.find("low 1 D:\\nodir\\file.bin"), std::string::npos) << written;
    EXPECT_NE(written.find("probe 1 T:\\probe.bin"), std::string::npos) << written;
}

// A link at the list's name is not written through: what it points at stays as it was.
TEST_F(MissingFiles, AListNamedByALinkIsNotWritten) {
    start("all");
    const std::string list = tmp_.path() + "/missing.txt", outside = tmp_.path() + "/outside";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // summary runs.
    std::ofstream(outside) << "kept";
    ASSERT_EQ(symlink(outside.c_str(), list.c_str()), 0);
    switch_set("ZUZAZE_MISSING_FILES_LIST", list.c_str());
    open("D:\\media\\gone.bin");
    log_capture_begin();
    missing_file_summary("exit");
    EXPECT_NE(log_capture_end().find("[FILE] ZUZAZE_MISSING_FILES_LIST: cannot write " + list + "\n"), std::string::npos);
    EXPECT_EQ(file_test::read_file(outside), "kept");
}

TEST_F(MissingFiles, OffModeRecordsNothingButTheOpenStillReportsItsFailure) {
    start("0");
    log_capture_begin();
    open("D:\\media\\gone.bin");
    const std::string err = log_capture_end();
    EXPECT_EQ(count(err, "FAILED (error"), 1u);
    EXPECT_EQ(count(err, "missing"), 0u);
    // With nothing recorded there is no summary to print, hence 0.
    EXPECT_EQ(missing_file_summary("exit"), 0);
}

TEST_F(MissingFiles, AFullTableCountsFurtherMissesAndSaysSoOnce) {
    start("all");
    log_capture_begin();
    // Records directly, with 1026 different names for a table of 1024. The last two find no room:
    // the first of them prints the notice, the second is silent, and the summary reports both.
    for (int i = 0; i < 1026; ++i)
        missing_file_record(("D:\\f" + std::to_string(i)).c_str(), 0xC0000034, 0x80000000, 1, 0, false);
    const std::string err = log_capture_end();
    EXPECT_EQ(count(err, "missing-file table full (1024 paths)"), 1u);
    log_capture_begin();
    missing_file_summary(nullptr);
    EXPECT_NE(log_capture_end().find(", 2 past the 1024-path table"), std::string::npos);
}

TEST(MissingFileKeys, LowerCasedFnv1a) {
    // Room for 159 characters and the terminator.
    char key[160];
    // With no bytes to mix in, the hash is FNV-1a's 32-bit starting value.
    EXPECT_EQ(missing_file_hash("", key), 0x811C9DC5u);
    EXPECT_EQ(missing_file_hash("A", key), missing_file_hash("a", key));
    EXPECT_STREQ(key, "a");
    EXPECT_EQ(missing_file_hash("a", key), 0xE40C292Cu);  // FNV-1a of "a"
    EXPECT_EQ(std::string(key).size(), 1u);
    missing_file_hash(std::string(300, 'X').c_str(), key);
    // The 300 letters are cut to the 159 that fit, lower-cased and still terminated.
    EXPECT_EQ(std::string(key), std::string(159, 'x'));
}

// The mode follows the switches handed in last: one that a test set is never the next's, even
// once a failed open has asked for it.
TEST(MissingFileMode, FollowsEachHandInOfTheSwitches) {
    // The order of the rows is the test: "0" comes back after "all" and "1", so a remembered mode
    // would fail. The last row removes the switch, which means mode 1, and leaves it unset for
    // whatever runs next.
    const struct {
        const char* value;
        int32_t mode;
    } kCases[] = {{"0", 0}, {"all", 2}, {"1", 1}, {"0", 0}, {nullptr, 1}};
    for (const auto& c : kCases) {
        if (c.value) switch_set("ZUZAZE_MISSING_FILES", c.value);
        else switch_unset("ZUZAZE_MISSING_FILES");
        EXPECT_EQ(missing_file_mode(), c.mode) << (c.value ? c.value : "unset");
    }
}

}  // namespace
