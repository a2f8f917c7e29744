// One game file's copy, in-process: a source that ends early is a read failure, not a write
// failure, and neither leaves anything of the file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"
#include "tools/talvero_import/copy.h"

using namespace import_test;
using talvero_import::CopyResult;

namespace {

struct CopyCase : ::testing::Test {
    TempDir tmp;
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    talvero_import::ImportState state{talvero_import::game_manifest, null};
    std::string source = tmp / "source.bin";
    int fd = -1;

    void SetUp() override {
        write_file(source, std::string(100, 'x'));
        fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        state.install_root = tmp / "out";
    }
    void TearDown() override {
        ::close(fd);
        ::close(null);
    }
    std::vector<std::string> left_in(const std::string& dir) {
        std::vector<std::string> names;
        platform::dir_list(dir, &names, nullptr);
        return names;
    }
};

TEST_F(CopyCase, ASourceEndingEarlyIsAReadFailureAndLeavesNothing) {
    EXPECT_EQ(talvero_import::copy_game_file(state, "MODELS/Flag.DFF", fd, 0, 200, true), CopyResult::read_failed);
    EXPECT_TRUE(left_in(tmp / "out/MODELS").empty());
}

TEST_F(CopyCase, ATargetThatCannotBeWrittenIsAWriteFailure) {
    platform::make_dirs(tmp / "out/MODELS/Flag.DFF");
    EXPECT_EQ(talvero_import::copy_game_file(state, "MODELS/Flag.DFF", fd, 0, 100, false), CopyResult::write_failed);
    EXPECT_EQ(left_in(tmp / "out/MODELS"), std::vector<std::string>{"Flag.DFF"});
    EXPECT_TRUE(platform::path_is_dir(tmp / "out/MODELS/Flag.DFF"));
}

TEST_F(CopyCase, AnExistingFileIsReplacedWhole) {
    platform::make_dirs(tmp / "out/MODELS");
    write_file(tmp / "out/MODELS/Flag.DFF", std::string(500, 'o'));
    EXPECT_EQ(talvero_import::copy_game_file(state, "MODELS/Flag.DFF", fd, 0, 100, false), CopyResult::ok);
    EXPECT_EQ(read_file(tmp / "out/MODELS/Flag.DFF"), std::string(100, 'x'));
}

// The copy goes into a temporary name of its own beside the target: a pipe or a link in that
// place is refused as a write failure, never opened to wait for a reader or written through.
TEST_F(CopyCase, APipeOrLinkInTheTemporaryCopysPlaceIsRefused) {
    const std::string elsewhere = tmp / "elsewhere.bin";
    write_file(elsewhere, "keep");
    const std::string temp = tmp / ("out/MODELS/Flag.DFF.~import-" + std::to_string(::getpid()));
    for (bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "link");
        std::system(("rm -rf '" + tmp / "out" + "'").c_str());
        platform::make_dirs(tmp / "out/MODELS");
        ASSERT_EQ(pipe ? ::mkfifo(temp.c_str(), 0644) : ::symlink(elsewhere.c_str(), temp.c_str()), 0);
        FifoRescue rescue(temp);
        EXPECT_EQ(talvero_import::copy_game_file(state, "MODELS/Flag.DFF", fd, 0, 100, false), CopyResult::write_failed);
        EXPECT_FALSE(rescue.rescued()) << "the copy waited for the pipe's reader";
        EXPECT_FALSE(platform::path_exists(tmp / "out/MODELS/Flag.DFF"));
        EXPECT_EQ(read_file(elsewhere), "keep");
    }
}

}  // namespace
