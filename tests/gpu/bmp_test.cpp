// The 24-bit BMP writer, byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/gpu/bmp.h"
#include "tests/support/temp_folder.h"

namespace {
TEST(Bmp, HeaderRowsBottomUpAndPadding) {
    // 3 x 2: rows of 9 bytes padded to 12.
    const uint32_t pixels[6] = {0x112233, 0x445566, 0xFF778899, 0xAABBCC, 0xDDEEFF, 0x000001};
    const std::vector<uint8_t> got = bmp_encode_24(3, 2, pixels);
    const std::vector<uint8_t> want = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                        // file header: size 54 + 2 x 12
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,                       // info: 3 x 2, 1 plane, 24 bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // the rest of the info header
        0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x01, 0x00, 0x00, 0, 0, 0,          // bottom row first, B G R
        0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0,
    };
    EXPECT_EQ(got, want);
}

TEST(Bmp, RefusesEmptyOrHugeImagesAndWritesFiles) {
    const uint32_t px = 0;
    EXPECT_TRUE(bmp_encode_24(0, 1, &px).empty());
    EXPECT_TRUE(bmp_encode_24(1, 20000, &px).empty());
    const TempFolder temp("bmp_test_");
    const std::filesystem::path dir = temp.path();
    const std::string path = (dir / "one.bmp").string();
    const std::vector<uint8_t> bytes = bmp_encode_24(1, 1, &px);
    ASSERT_TRUE(bmp_write_file(path.c_str(), bytes));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_FALSE(bmp_write_file((dir / "missing" / "x.bmp").string().c_str(), bytes));
    // A link under the temporary name is not written through: what it points at stays as it was.
    std::ofstream(dir / "outside") << "kept";
    std::filesystem::create_symlink(dir / "outside", dir / "two.bmp.part");
    EXPECT_FALSE(bmp_write_file((dir / "two.bmp").string().c_str(), bytes));
    std::ifstream outside(dir / "outside");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "two.bmp.part"));
    // Nor is a link or a pipe at the name itself replaced by the picture.
    std::filesystem::create_symlink(dir / "outside", dir / "three.bmp");
    ASSERT_EQ(mkfifo((dir / "four.bmp").c_str(), 0600), 0);
    EXPECT_FALSE(bmp_write_file((dir / "three.bmp").string().c_str(), bytes));
    EXPECT_FALSE(bmp_write_file((dir / "four.bmp").string().c_str(), bytes));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "three.bmp"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "four.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "three.bmp.part"));
    EXPECT_FALSE(std::filesystem::exists(dir / "four.bmp.part"));
}
}  // namespace
