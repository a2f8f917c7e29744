#include <string>

#include "tests/title/files/files_fixture.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
// The rule strings of the title image, with texts chosen here.
class FileNamesTest : public LoaderFilesTest {
protected:
    void SetUp() override {
        LoaderFilesTest::SetUp();
        put_text(0x26452C, "cdrom0:");  // marker 1
        put_text(0x264534, "z:\\");     // marker 2
        put_text(0x26453C, "d:\\%s");   // the prefix
        put_text(0x264544, ".tga");     // rule 1
        put_text(0x26454C, ".");
        put_text(0x264550, ".dds");
        put_text(0x264558, ".dds");  // rule 2, fed by rule 1
        put_text(0x264560, ".");
        put_text(0x264564, ".xpr");
        put_text(0x26456C, "#");  // rule 3
        put_text(0x264574, ":#");
        put_text(0x264578, ".bin");
    }
    // The path the existence test searches for, "(none)" when it searches for nothing.
    std::string normalised(const std::string& name) {
        put_text(kScratch, name);
        searches.clear();
        call_guest(gva::FileExistsNow, {kScratch});
        return searches.empty() ? "(none)" : searches.back();
    }
};

TEST_F(FileNamesTest, NamesAreTrimmedBlankReplacedLoweredPrefixedAndSuffixed) {
    struct Row {
        const char* name;
        const char* path;
    };
    const Row rows[] = {
        {"  My File.TXT ", "d:\\my_file.txt"},
        {"\tA\vB\fC\rD\n", "d:\\a_b_c_d"},
        {" \t\r\n ", "d:\\"},                                   // white space only: an empty name
        {" CDROM0:\\Big File.TGA", "cdrom0:\\big_file.tga"},   // marker: no prefix, no rule
        {"Z:\\Pic.TGA", "z:\\pic.tga"},
        {"E:\\Pic.dds", "e:\\pic.xpr"},  // has ":": no prefix, rules still apply
        {"Pic.TGA", "d:\\pic.xpr"},      // rule 2 sees rule 1's suffix
        {":#AB#cd", ":#ab.bin"},         // cut after the first token, not at the first delimiter
    };
    for (const Row& r : rows) EXPECT_EQ(normalised(r.name), r.path) << r.name;
}

TEST_F(FileNamesTest, TrimmingHandlesEmptyAndNullNames) {
    put_text(kScratch, " \t\r\n ");
    put_text(kScratch + 0x100, "old");
    call_guest(gva::TrimFileName, {kScratch + 0x100, kScratch});
    EXPECT_EQ(text_at(kScratch + 0x100), "");
    put_text(kScratch + 0x100, "old");
    call_guest(gva::TrimFileName, {kScratch + 0x100, 0});
    call_guest(gva::TrimFileName, {0, kScratch});
    EXPECT_EQ(text_at(kScratch + 0x100), "old");
    put_text(kScratch, "x");
    call_guest(gva::TrimFileName, {kScratch + 0x100, kScratch});
    EXPECT_EQ(text_at(kScratch + 0x100), "x");
}

// Names whose normalised form would not fit the existence test's 48 bytes or the open's 256 are
// refused, never cut.
TEST_F(FileNamesTest, NamesThatDoNotFitTheirBuffersAreRefused) {
    EXPECT_EQ(normalised(std::string(44, 'a')), "d:\\" + std::string(44, 'a'));
    EXPECT_EQ(normalised(std::string(45, 'a')), "(none)");
    EXPECT_EQ(normalised(std::string(40, 'a') + ".tga"), "d:\\" + std::string(40, 'a') + ".xpr");
    EXPECT_EQ(normalised(std::string(41, 'a') + ".tga"), "(none)");  // the suffix would overflow
    EXPECT_EQ(call_guest(gva::FileExistsNow, {0}), 0u);

    const GuestVa first = load32(kFileBase);
    for (uint32_t length : {252u, 253u, 300u}) {
        SCOPED_TRACE(length);
        put_text(kScratch, std::string(length, 'b'));
        creates.clear();
        EXPECT_EQ(call_guest(gva::OpenLoaderFile, {kScratch, 0}), 0u);  // the file does not exist
        EXPECT_EQ(creates.size(), length == 252u ? 1u : 0u);
        if (!creates.empty()) {
            EXPECT_EQ(creates[0].path, "d:\\" + std::string(252, 'b'));
        }
        EXPECT_EQ(call_guest(gva::IsLoaderFileFree, {first}), 1u) << "the record is freed";
    }
}
}  // namespace
