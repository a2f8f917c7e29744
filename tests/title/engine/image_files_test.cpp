/*
 * Runs the guest routines that find, read and write image files, and checks which format they pick
 * and which file names they open. Formats sit in a linked list under part(), newest first, each
 * with a lower-case and an upper-case extension and two routine addresses. A read matches the
 * name's extension to a record, then tries the name behind the path entries in turn until the
 * reader answers nonzero. ScopedFake puts host lambdas at the reader and writer addresses, and
 * opened_names() logs the names tried, so tests clear it just before the call they check.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"

using namespace engine_test;
using namespace stream_test;
using namespace eng_image;

namespace {
// Plain addresses for the format records. A test that registers one without setting a ScopedFake
// there counts on the routine not being called.
constexpr GuestVa kReadFn = kTestRoutines + 0x80, kWriteFn = kTestRoutines + 0x90, kMaskReadFn = kTestRoutines + 0xA0;
// The slots are 0x100 bytes apart, so a name of up to 255 characters and its terminator fits at
// kName without running into kOther.
constexpr GuestVa kName = kScratch + 0x100, kOther = kScratch + 0x200;

class ImageFilesTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        std::filesystem::create_directories(folder() / "a");
        std::filesystem::create_directories(folder() / "b");
    }
    // Success is answered with the argument's own address. The helper has to return void because
    // ASSERT_EQ leaves the function with a plain return.
    static void set_path(const std::string& path) {
        put_string(kOther, path);
        ASSERT_EQ(call_guest(gva::EngImageSetPath, {kOther}), kOther);
    }
    // The extension goes 0x80 behind kOther, clear of the name at kName and of a short path at
    // kOther. It is passed without its dot, which the record adds.
    static uint32_t register_format(const std::string& ext, GuestVa reader, GuestVa writer) {
        put_string(kOther + 0x80, ext);
        return call_guest(gva::EngImageRegisterFormat, {kOther + 0x80, reader, writer});
    }
    static GuestVa read(const std::string& name) {
        put_string(kName, name);
        return call_guest(gva::EngImageRead, {kName});
    }
    // The formats from the head of the list: lower and upper extension.
    static std::vector<std::string> formats() {
        std::vector<std::string> v;
        // The head is 0 for an empty list and the last record's next link is 0, so both end the
        // walk.
        for (GuestVa f = load32(part() + kFormats); f != 0; f = load32(f + kNext))
            v.push_back(get_string(f + kLowerExtension) + "|" + get_string(f + kUpperExtension));
        return v;
    }
};

// New records go to the head, and registering a known extension again updates its record in place.
// So tga, registered first and again third, still comes last in the list.
TEST_F(ImageFilesTest, FormatsAreKeptOncePerExtension) {
    EXPECT_EQ(register_format("Tga", kReadFn, 0), 1u);
    EXPECT_EQ(register_format("png", 0, kWriteFn), 1u);
    EXPECT_EQ(register_format("TGA", 0, kWriteFn), 1u) << "the same extension, compared lower-cased";
    // The 26 letters are cut to the first 18, a to r, behind the dot.
    EXPECT_EQ(register_format("abcdefghijklmnopqrstuvwxyz", 0, 0), 1u);
    EXPECT_EQ(formats(), (std::vector<std::string>{".abcdefghijklmnopqr|.ABCDEFGHIJKLMNOPQR", ".png|.PNG", ".tga|.TGA"}));
    // Two links on from the head: the long extension, then png, then tga.
    const GuestVa tga = load32(load32(load32(part() + kFormats) + kNext) + kNext);
    EXPECT_EQ(load32(tga + kReader), kReadFn) << "a reader of 0 keeps the first";
    EXPECT_EQ(load32(tga + kWriter), kWriteFn);

    fail_allocation(1);  // the list's three records are taken: a fourth needs a block
    // The failed registration must leave the list as it was, so the size checked below is still
    // three.
    EXPECT_EQ(register_format("bmp", kReadFn, 0), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(formats().size(), 3u);
}

// A record holds two spellings, so a format registered as "Tga" answers to .tga and .TGA but not
// to .Tga. The first four files exist, which means the zeros for x.Tga and x.dat come from the
// format lookup and not from a missing file.
TEST_F(ImageFilesTest, ExtensionsMatchInLowerOrUpperCaseOnly) {
    std::vector<std::string> read_names;
    ScopedFake reader(kReadFn, [&] {
        read_names.push_back(get_string(stack_arg32(0)));
        // A made-up nonzero address: the read hands the reader's answer back as the image.
        answer_eax(0x600000);
        ret();
    });
    register_format("Tga", kReadFn, 0);
    register_format("dat", 0, kWriteFn);  // no reader
    write_file("x.tga", {1});
    write_file("x.TGA", {1});
    write_file("x.Tga", {1});
    write_file("x.dat", {1});
    const struct {
        std::string name;
        GuestVa image;
    } cases[] = {{"x.tga", 0x600000}, {"x.TGA", 0x600000}, {"x.Tga", 0}, {"x.dat", 0}, {"x", 0}, {"x.bmp", 0}};
    for (const auto& c : cases) EXPECT_EQ(read(c.name), c.image) << c.name;
    EXPECT_EQ(read_names, (std::vector<std::string>{"x.tga", "x.TGA"}));
    EXPECT_EQ(pending_error(), kNoError) << "no error for an unknown extension";
}

// No file is written, so each open misses and the search runs through its whole list of
// candidates. That makes opened_names() the full order of the search.
TEST_F(ImageFilesTest, CandidatesFollowThePath) {
    ScopedFake reader(kReadFn, [] {
        answer_eax(0);
        ret();
    });
    register_format("tga", kReadFn, 0);
    // An entry is put before the name as it stands, so it must bring its own backslash. An empty
    // entry between two semicolons tries the bare name, while a semicolon at the end adds nothing.
    // A name with a drive or a leading backslash skips the path and is tried once.
    const struct {
        std::string path, name;
        std::vector<std::string> tried;
    } cases[] = {
        {"a\\;b\\", "x.tga", {"a\\x.tga", "b\\x.tga"}},
        {"a\\;;b\\", "x.tga", {"a\\x.tga", "x.tga", "b\\x.tga"}},
        {"a\\;b\\;", "x.tga", {"a\\x.tga", "b\\x.tga"}},
        {"", "x.tga", {"x.tga"}},
        {"a\\;b\\", "c:\\x.tga", {"c:\\x.tga"}},
        {"a\\;b\\", "\\x.tga", {"\\x.tga"}},
        {"a\\;b\\", "/x.tga", {"a\\/x.tga", "b\\/x.tga"}},  // a forward slash is relative
    };
    for (const auto& c : cases) {
        set_path(c.path);
        opened_names().clear();
        EXPECT_EQ(read(c.name), 0u);
        EXPECT_EQ(opened_names(), c.tried) << c.path << " " << c.name;
    }
}

TEST_F(ImageFilesTest, TheFirstCandidateThatReadsEndsTheSearch) {
    std::vector<std::string> read_names;
    // Captured by reference, so the test can change what the reader answers between two reads
    // without replacing the fake.
    uint32_t answer = 0;
    ScopedFake reader(kReadFn, [&] {
        read_names.push_back(get_string(stack_arg32(0)));
        answer_eax(answer);
        ret();
    });
    register_format("tga", kReadFn, 0);
    set_path("a\\;b\\");
    write_file("a/x.tga", {1});
    write_file("b/x.tga", {1});
    // Both directories hold x.tga, so b\x.tga missing from the opened names shows that the search
    // stopped at the first image.
    answer = 0x610000;
    opened_names().clear();
    EXPECT_EQ(read("x.tga"), 0x610000u);
    EXPECT_EQ(read_names, (std::vector<std::string>{"a\\x.tga"}));
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"a\\x.tga"}));

    answer = 0;  // a file the reader cannot read: the search goes on
    read_names.clear();
    EXPECT_EQ(read("x.tga"), 0u);
    EXPECT_EQ(read_names, (std::vector<std::string>{"a\\x.tga", "b\\x.tga"}));
}

// The extension is looked for behind the last separator, and for this both the backslash and the
// forward slash count. The two names without a dot of their own do exist as a file, so their 0
// cannot come from a failed open.
TEST_F(ImageFilesTest, ADotInADirectoryIsNoExtension) {
    ScopedFake reader(kReadFn, [] {
        answer_eax(0x600000);
        ret();
    });
    register_format("data", kReadFn, 0);
    std::filesystem::create_directories(folder() / "old.data");
    write_file("old.data/name", {1});
    write_file("old.data/name.data", {1});
    for (const std::string name : {"old.data\\name", "old.data/name"}) {
        opened_names().clear();
        EXPECT_EQ(read(name), 0u) << name;
        EXPECT_TRUE(opened_names().empty()) << "no search without an extension";
    }
    EXPECT_EQ(read("old.data\\name.data"), 0x600000u) << "the file's own dot";
}

// For one path entry the formats are tried from the head of the list, lower case before upper, and
// only then comes the next entry. png was registered last and so is tried before tga. The search
// ends at b\x.PNG, and b\x.tga is not opened. The test needs file names to be case sensitive,
// since b\x.png must miss while x.PNG exists.
TEST_F(ImageFilesTest, FindFileProbesEachExtension) {
    register_format("tga", kReadFn, 0);
    register_format("png", kReadFn, 0);
    set_path("a\\;b\\");
    write_file("b/x.PNG", {1});
    put_string(kName, "x");
    opened_names().clear();
    const GuestVa ext = call_guest(gva::EngImageFindFile, {kName});
    ASSERT_NE(ext, 0u);
    EXPECT_EQ(get_string(ext), ".PNG");
    EXPECT_EQ(get_string(load32(part() + kNameBuffer)), "b\\x.PNG") << "the name buffer holds the file found";
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"a\\x.png", "a\\x.PNG", "a\\x.tga", "a\\x.TGA", "b\\x.png",
                                                        "b\\x.PNG"}));
    // With no file of that name under either entry the answer is 0 instead of an extension.
    put_string(kName, "y");
    EXPECT_EQ(call_guest(gva::EngImageFindFile, {kName}), 0u);
}

TEST_F(ImageFilesTest, WritesGoToTheWriterOfTheExtension) {
    std::vector<uint32_t> args;
    ScopedFake writer(kWriteFn, [&] {
        args = {stack_arg32(0), stack_arg32(1)};
        answer_eax(0x77);
        ret();
    });
    register_format("tga", kReadFn, 0);
    register_format("bmp", 0, kWriteFn);
    // The dot in the directory must not be taken for the extension: the writer is chosen by .bmp.
    put_string(kName, "dir.x\\out.bmp");
    EXPECT_EQ(call_guest(gva::EngImageWrite, {0x620000, kName}), 0x77u);
    EXPECT_EQ(args, (std::vector<uint32_t>{0x620000, kName})) << "the name as it stands";
    // Three ways to have no writer: a format registered with a reader alone, a name without an
    // extension, and an extension nobody registered.
    for (const std::string name : {"out.tga", "out", "out.png"}) {
        put_string(kName, name);
        EXPECT_EQ(call_guest(gva::EngImageWrite, {0x620000, kName}), 0u) << name;
    }
}

TEST_F(ImageFilesTest, MasksGiveAlphaAndFailuresReleaseEveryImage) {
    // The readers make 2 x 1 images: colour pixels, and a mask whose brightest channel is 0x80.
    auto make = [](uint32_t depth, uint32_t first, uint32_t second) {
        // The images are made by guest routines called from inside a running fake, so they are
        // real blocks that the code under test can destroy and live_blocks() can count.
        guest::HostRoutine rt;
        const GuestVa image = call_cdecl(rt, gva::EngImageCreate, kTestReturn, {2, 1, depth});
        call_cdecl(rt, gva::EngImageAllocatePixels, kTestReturn, {image});
        store32(load32(image + kPixels), first);
        store32(load32(image + kPixels) + 4, second);
        return image;
    };
    // Shared with the mask reader by reference; false makes it answer 0 after the colour image has
    // already been read.
    bool mask_ok = true;
    ScopedFake reader(kReadFn, [&] {
        answer_eax(make(32, 0x00112233, 0x00445566));
        ret();
    });
    ScopedFake mask_reader(kMaskReadFn, [&] {
        answer_eax(mask_ok ? make(32, 0x00000080, 0x00200000) : 0);
        ret();
    });
    register_format("col", kReadFn, 0);
    register_format("msk", kMaskReadFn, 0);
    for (const std::string f : {"p.col", "p.msk", "q.msk"}) write_file(f, {1});
    put_string(kName, "p.col");
    put_string(kOther, "p.msk");

    call_guest(gva::EngImageDestroy, {make(32, 0, 0)});  // the record list's first block
    // Counted after the formats are registered and one image has been made and destroyed, so that
    // lasting allocations are not mistaken for a leak.
    const uint32_t before = live_blocks();
    const GuestVa image = call_guest(gva::EngImageReadWithMask, {kName, kOther});
    ASSERT_NE(image, 0u);
    // The first mask pixel has 0x80 in its lowest byte and the second 0x20 in its third, so the
    // alpha is found whichever channel carries it. The colour bytes stay as read.
    EXPECT_EQ(load32(load32(image + kPixels)), 0x80112233u);
    EXPECT_EQ(load32(load32(image + kPixels) + 4), 0x20445566u);
    call_guest(gva::EngImageDestroy, {image});
    EXPECT_EQ(live_blocks(), before) << "the mask is destroyed";

    put_string(kOther + 0x40, "");
    const GuestVa plain = call_guest(gva::EngImageReadWithMask, {kName, kOther + 0x40});
    EXPECT_EQ(load32(load32(plain + kPixels)), 0x00112233u) << "an empty mask name: the image as read";
    call_guest(gva::EngImageDestroy, {plain});

    mask_ok = false;
    // The colour image exists by the time the mask fails, so the block count shows that it was
    // released.
    EXPECT_EQ(call_guest(gva::EngImageReadWithMask, {kName, kOther}), 0u);
    EXPECT_EQ(live_blocks(), before);

    // A mask of another size: the copy of alpha fails and both images go.
    mask_ok = true;
    // Stands at the same address as mask_reader and takes its place until the end of the test. The
    // mask is 2 x 2 against a 2 x 1 image, and its pixels are left unset since no alpha is taken
    // from them.
    ScopedFake tall(kMaskReadFn, [&] {
        guest::HostRoutine rt;
        const GuestVa m = call_cdecl(rt, gva::EngImageCreate, kTestReturn, {2, 2, 32});
        call_cdecl(rt, gva::EngImageAllocatePixels, kTestReturn, {m});
        answer_eax(m);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngImageReadWithMask, {kName, kOther}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000A}));
    EXPECT_EQ(live_blocks(), before);
}

TEST_F(ImageFilesTest, PathAndNameBufferGrowAndNeverShrink) {
    const std::string longer(300, 'p');
    set_path(longer);
    // 300 characters and the terminator.
    EXPECT_EQ(load32(part() + kPathSize), 301u);
    EXPECT_EQ(get_string(call_guest(gva::EngImageGetPath, {})), longer);
    set_path("a\\");
    EXPECT_EQ(load32(part() + kPathSize), 301u);
    EXPECT_EQ(get_string(call_guest(gva::EngImageGetPath, {})), "a\\");

    ScopedFake no_realloc(gva::CrtRealloc, [] {
        answer_eax(0);
        ret();
    });
    // 401 bytes do not fit the 301 held, so the routine has to grow the block and meets the
    // failing realloc. The unchanged path afterwards also shows that the module keeps its own
    // copy, since kOther now holds the new string.
    put_string(kOther, std::string(400, 'q'));
    EXPECT_EQ(call_guest(gva::EngImageSetPath, {kOther}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(get_string(call_guest(gva::EngImageGetPath, {})), "a\\") << "the old path stays";

    // The buffer is 256 bytes even for a request of 100, so 256 returns the same address without a
    // realloc. 2000 needs one, fails, and leaves the recorded size alone.
    const GuestVa buffer = call_guest(gva::EngImageGetNameBuffer, {100});
    EXPECT_EQ(call_guest(gva::EngImageGetNameBuffer, {256}), buffer);
    EXPECT_EQ(call_guest(gva::EngImageGetNameBuffer, {2000}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(load32(part() + kNameBufferSize), 256u);

    // Without a name buffer a search stops at once.
    register_format("tga", kReadFn, 0);
    // Longer than the 256 bytes held, so the name buffer must grow. The string runs on over
    // kOther, which by now nothing needs.
    put_string(kName, std::string(2000, 'n') + ".tga");
    opened_names().clear();
    EXPECT_EQ(call_guest(gva::EngImageRead, {kName}), 0u);
    EXPECT_TRUE(opened_names().empty());
}
}  // namespace
