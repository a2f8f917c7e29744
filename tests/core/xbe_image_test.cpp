// Reading and planning title images: the layout decisions and every check against a malformed
// image, without mapping anything.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>

#include "host/core/memory_layout.h"
#include "host/core/xbe_image.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xbe_builder.h"

namespace {

constexpr uint32_t kRam = kGuestRamSize;
constexpr uint32_t kMiB = 1u << 20;

XbeLayoutPlan plan_of(const std::vector<uint8_t>& image) {
    XbeLayoutPlan plan;
    std::string error;
    EXPECT_TRUE(xbe_plan_layout(image.data(), image.size(), kRam, &plan, &error)) << error;
    return plan;
}

std::string error_of(const std::vector<uint8_t>& image) {
    XbeLayoutPlan plan;
    std::string error;
    EXPECT_FALSE(xbe_plan_layout(image.data(), image.size(), kRam, &plan, &error));
    return error;
}

// image, the first bytes of the file whole, gives the guest memory that whole gives: the same
// plan, with every byte it copies inside image. Bytes the layout does not use may be left out.
void expect_same_guest_memory(const std::vector<uint8_t>& image, const std::vector<uint8_t>& whole) {
    ASSERT_LE(image.size(), whole.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), whole.begin())) << "not the file's first bytes";
    XbeLayoutPlan got, want;
    std::string error;
    ASSERT_TRUE(xbe_plan_layout(image.data(), image.size(), kRam, &got, &error)) << error;
    ASSERT_TRUE(xbe_plan_layout(whole.data(), whole.size(), kRam, &want, &error)) << error;
    EXPECT_EQ(got.header_copy_size, want.header_copy_size);
    ASSERT_EQ(got.sections.size(), want.sections.size());
    for (size_t i = 0; i < got.sections.size(); ++i) {
        const XbeSection &g = got.sections[i], &w = want.sections[i];
        EXPECT_TRUE(g.va == w.va && g.vsize == w.vsize && g.raw_offset == w.raw_offset && g.copy_size == w.copy_size &&
                    g.name == w.name)
            << "section " << i;
        EXPECT_LE(uint64_t{g.raw_offset} + g.copy_size, image.size()) << "section " << i;
    }
    EXPECT_EQ(got.thunk_va, want.thunk_va);
    EXPECT_EQ(got.thunk_count, want.thunk_count);
    EXPECT_EQ(got.tls_size, want.tls_size);
    EXPECT_EQ(got.has_title, want.has_title);
    EXPECT_EQ(std::u16string(got.title_name), std::u16string(want.title_name));
}

uint32_t section_header(uint32_t i) { return XbeBuilder::kSectionHeadersOffset + i * kXbeSectionHeaderSize; }

}  // namespace

TEST(XbePlan, TitleImageGivesRangesStackTlsAndThunks) {
    using namespace test_title;
    const auto image = test_title_image();
    const XbeLayoutPlan p = plan_of(image);
    ASSERT_EQ(p.sections.size(), 3u);
    EXPECT_EQ(p.sections[0].name, ".text");
    EXPECT_EQ(p.image_lo, kTextVa);
    EXPECT_EQ(p.image_hi, kDataVa + kDataSize);
    EXPECT_EQ(p.code_lo, kTextVa);
    EXPECT_EQ(p.code_hi, kTextVa + kTextSize);
    EXPECT_EQ(p.toolkit, kToolkitMinBase);
    EXPECT_EQ(p.stack_base, kToolkitMinBase + 0x80000);
    EXPECT_EQ(p.stack_size, 8 * kMiB);
    EXPECT_EQ(p.thunk_va, kThunkVa);
    EXPECT_EQ(p.thunk_count, kThunkCount);
    // 0x30 template bytes and 0x10 of zero fill: a 0x44-byte block, TLS index -17.
    EXPECT_EQ(p.tls_size, 0x44u);
    EXPECT_EQ(p.tls_block_va, kToolkitMinBase + 0x70000);
    EXPECT_EQ(p.tls_template_bytes, 0x30u);
    ASSERT_TRUE(p.has_title);
    EXPECT_EQ(std::u16string(p.title_name), u"Talvero Test Cup");

    // What guest memory will hold: headers at 0x10000, section data, the BSS tail zeroed.
    uint8_t buf[8];
    ASSERT_TRUE(xbe_plan_read(p, image.data(), kRam, 0x10000, buf, 4));
    EXPECT_EQ(std::memcmp(buf, "XBEH", 4), 0);
    ASSERT_TRUE(xbe_plan_read(p, image.data(), kRam, kTextVa + 3, buf, 1));
    EXPECT_EQ(buf[0], 21);
    ASSERT_TRUE(xbe_plan_read(p, image.data(), kRam, kDataVa + kDataRaw - 1, buf, 2));
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(buf[1], 0);
    EXPECT_FALSE(xbe_plan_read(p, image.data(), kRam, kRam - 2, buf, 4));
}

TEST(XbePlan, ToolkitMovesAboveAnImageEndingPastItsDefaultBase) {
    struct Case { uint32_t vsize; GuestVa toolkit; } cases[] = {
        {0x700000 - 0x20000, 0x700000},  // ends exactly at 0x700000
        {0x700001 - 0x20000, 0x710000},  // one byte above
    };
    for (const auto& c : cases) {
        const auto p = plan_of(XbeBuilder().section(".bss", 0x20000, c.vsize, {}).build());
        EXPECT_EQ(p.toolkit, c.toolkit) << std::hex << c.vsize;
    }
}

TEST(XbePlan, StackShrinksWithTheRoomLeftBelowTheEndOfRam) {
    struct Case { uint32_t free; bool ok; uint32_t stack; } cases[] = {
        {2 * kMiB - 0x10000, false, 0},
        {2 * kMiB, true, 1 * kMiB},
        {17 * kMiB, true, 1 * kMiB},
        {17 * kMiB + 0x10000, true, 1 * kMiB + 0x10000},
        {20 * kMiB, true, 4 * kMiB},
        {24 * kMiB - 0x10000, true, 8 * kMiB - 0x10000},
        {24 * kMiB, true, 8 * kMiB},
    };
    for (const auto& c : cases) {
        // An image ending where the toolkit must start to leave exactly `free` bytes.
        const GuestVa image_end = kRam - c.free - 0x80000;
        GuestVa toolkit, stack_base;
        uint32_t stack = 0, free = 0;
        EXPECT_EQ(xbe_plan_stack(image_end, kRam, &toolkit, &stack_base, &stack, &free), c.ok) << c.free;
        EXPECT_EQ(free, c.free);
        if (c.ok) {
            EXPECT_EQ(stack, c.stack) << c.free;
        }
    }
    GuestVa toolkit, stack_base;
    uint32_t stack, free;
    EXPECT_FALSE(xbe_plan_stack(kRam - 0x10000, kRam, &toolkit, &stack_base, &stack, &free));
    EXPECT_EQ(free, 0u);
}

TEST(XbePlan, SectionsAtTheEdgesOfTheLoadableRangeAreLoaded) {
    const auto p = plan_of(XbeBuilder()
                               .section("low", 0x10000, 0x1000, {1, 2, 3}, XbeBuilder::kSectionExecutable)
                               .section("high", kRam - 0x200000 - 0x80000 - 0x1000, 0x1000, {5})
                               .build());
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_EQ(p.image_lo, 0x10000u);
    EXPECT_EQ(p.code_lo, 0x10000u);
    EXPECT_EQ(p.code_hi, 0x11000u);
    EXPECT_EQ(p.free_bytes, 2 * kMiB);
}

TEST(XbePlan, SectionNameOutsideTheImageShowsAsQuestionMark) {
    auto image = XbeBuilder().section("named", 0x20000, 0x1000, {1}).build();
    put32(image, section_header(0) + 0x14, 0x10000 + static_cast<uint32_t>(image.size()) - 4);
    EXPECT_EQ(plan_of(image).sections.at(0).name, "?");
}

TEST(XbePlan, HeaderCopySizeFollowsTheFieldWithinLimits) {
    struct Case { uint32_t field; size_t image_size; uint32_t copied; } cases[] = {
        {0x1000, 0x3000, 0x1000},
        {0x2000, 0x3000, 0x2000},
        {0, 0x3000, 4096},
        {0x10001, 0x3000, 4096},
        {0x2800, 0x2000, 0x2000},  // never more than the image
    };
    for (const auto& c : cases) {
        auto image = XbeBuilder().build();
        image.resize(c.image_size);
        put32(image, kXbeHeadersSize, c.field);
        EXPECT_EQ(plan_of(image).header_copy_size, c.copied) << std::hex << c.field;
    }
}

TEST(XbePlan, KernelThunkAddressTriesTheRetailKeyThenTheDebugKey) {
    const auto thunks = [](XbeBuilder b) {
        std::vector<uint8_t> table(16, 0);
        table[0] = 1;
        return b.section(".rdata", 0x20000, 0x1000, table).build();
    };
    auto p = plan_of(thunks(XbeBuilder().kernel_thunks(0x20000)));
    EXPECT_EQ(p.thunk_va, 0x20000u);
    EXPECT_EQ(p.thunk_count, 1u);
    p = plan_of(thunks(XbeBuilder().kernel_thunks(0x20000, true)));
    EXPECT_EQ(p.thunk_va, 0x20000u);

    // A table without a terminating zero stops at 378 entries.
    std::vector<uint8_t> full(4 * 500, 0xEE);
    p = plan_of(XbeBuilder().section(".rdata", 0x20000, 0x1000, full).kernel_thunks(0x20000).build());
    EXPECT_EQ(p.thunk_count, kMaxKernelThunks);
}

TEST(XbePlan, TitleNameNeedsTheWholeCertificateInTheImage) {
    auto image = XbeBuilder().build();
    put32(image, kXbeCertificate, 0x10000 + static_cast<uint32_t>(image.size()) - 91);
    EXPECT_FALSE(plan_of(image).has_title);
    put32(image, kXbeCertificate, 0x10000 + static_cast<uint32_t>(image.size()) - 92);
    EXPECT_TRUE(plan_of(image).has_title);
}

TEST(XbePlan, TlsBlockSize) {
    struct Case { uint64_t tmpl, fill, size; } cases[] = {
        {0x30, 0x10, 0x44}, {0, 0, 4}, {1, 0, 0x14}, {0x10, 0, 0x14}, {0x11, 0, 0x24},
    };
    for (const auto& c : cases) EXPECT_EQ(xbe_tls_block_size(c.tmpl, c.fill), c.size) << c.tmpl;
    // A directory whose end lies below its start has no template bytes.
    const auto p = plan_of(XbeBuilder().section(".tls", 0x20000, 0x1000, {1}).tls(0x20010, 0x20000, 8).build());
    EXPECT_EQ(p.tls_template_bytes, 0u);
    EXPECT_EQ(p.tls_size, 0x14u);
}

// Every way an image is refused, each with the cause its one line names.
TEST(XbePlan, DamagedImagesAreRefusedWithTheirCause) {
    const auto valid = test_title_image();
    struct Case { const char* what; std::vector<uint8_t> image; const char* cause; };
    std::vector<Case> cases;
    auto damaged = [&](const char* what, const char* cause, auto edit) {
        auto img = valid;
        edit(img);
        cases.push_back({what, img, cause});
    };
    cases.push_back({"empty", {}, "the file is 0 bytes, shorter than the 348-byte XBE header"});
    damaged("header cut before the kernel thunk field", "shorter than the 348-byte XBE header",
            [](auto& img) { img.resize(kXbeKernelThunk + 3); });
    damaged("magic changed", "does not begin with the XBE magic \"XBEH\"", [](auto& img) { img[3] = 'X'; });
    damaged("only the first 512 bytes", "0 of the 3 sections the header declares could be loaded: section header 0",
            [](auto& img) { img.resize(512); });
    damaged("section count 0x7FFFFFFF",
            "3 of the 2147483647 sections the header declares could be loaded: section 3 (?) at 0x00000000 with "
            "0x0 bytes lies outside guest RAM",
            [](auto& img) { put32(img, kXbeSectionCount, 0x7FFFFFFF); });
    damaged("section headers below the base address", "section header 0 at VA 0x00000100 lies outside",
            [](auto& img) { put32(img, kXbeSectionHeaders, 0x100); });
    damaged("section headers past the end", "section header 0 at VA 0xFFFFFFF0 lies outside",
            [](auto& img) { put32(img, kXbeSectionHeaders, 0xFFFFFFF0); });
    damaged("section data cut by the end of the file", "2 of the 3 sections the header declares could be loaded: "
            "section 2 (.data) raw data 0x00004000+256 run past the end",
            [](auto& img) { img.resize(0x4000 + test_title::kDataRaw / 2); });
    damaged("section data offset past the end", "section 1 (.rdata) raw data 0xFFFFFF00+512 run past the end",
            [](auto& img) { put32(img, section_header(1) + 0x0C, 0xFFFFFF00); });
    damaged("a damaged section name is shown printable", "section 0 (?text) raw data",
            [](auto& img) { img[XbeBuilder::kNamesOffset] = '\n'; put32(img, section_header(0) + 0x0C, 0xFFFFFF00); });
    damaged("section below 64 KB", "section 0 (.text) at 0x0000F000 with 0x2000 bytes lies outside guest RAM "
            "0x00010000..0x04000000",
            [](auto& img) { put32(img, section_header(0) + 0x04, 0xF000); });
    damaged("section ending past the end of RAM", "section 2 (.data) at 0x03FFF000 with 0x3000 bytes lies outside",
            [](auto& img) { put32(img, section_header(2) + 0x04, kRam - 0x1000); });
    damaged("section end past 4 GB", "section 2 (.data) at 0x00014000 with 0xFFFFF000 bytes lies outside",
            [](auto& img) { put32(img, section_header(2) + 0x08, 0xFFFFF000); });
    damaged("kernel thunk address out of range with both keys",
            "the kernel thunk address 0x12345678 decodes to 0xFD85A72A, outside 0x00010000..0x03FFFFFF",
            [](auto& img) { put32(img, kXbeKernelThunk, 0x12345678); });
    damaged("TLS directory outside RAM", "the TLS directory at 0x03FFFFF8 lies outside guest RAM",
            [](auto& img) { put32(img, kXbeTlsDirectory, kRam - 8); });
    damaged("TLS template outside RAM", "the TLS template 0x00013100..0xF0000000 lies outside guest RAM",
            [](auto& img) { put32(img, XbeBuilder::kTlsOffset + 4, 0xF0000000); });
    damaged("TLS zero fill larger than the room before the stack", "does not fit in the 65536 bytes before the stack",
            [](auto& img) { put32(img, XbeBuilder::kTlsOffset + 16, 0x10000); });
    damaged("TLS zero fill that wraps in 32 bits", "does not fit",
            [](auto& img) { put32(img, XbeBuilder::kTlsOffset + 16, 0xFFFFFFF8); });
    cases.push_back({"image reaching the end of RAM",
                     XbeBuilder().section("big", 0x20000, kRam - 0x20000 - 0x100000, {1}).build(),
                     "less than the 1 MB stack + 1 MB heap minimum"});
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(100000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    cases.push_back({"100,000 random bytes", noise, "does not begin with the XBE magic"});
    for (const auto& c : cases) {
        const std::string error = error_of(c.image);
        EXPECT_NE(error.find(c.cause), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
    }
}

// Deterministic random damage to a valid image: one to four edits of header fields, section
// headers, single bits or the length.
void damage(std::vector<uint8_t>& image, std::mt19937& rng) {
    const uint32_t hot[] = {kXbeBaseAddress, kXbeHeadersSize, kXbeCertificate, kXbeSectionCount,
                            kXbeSectionHeaders, kXbeTlsDirectory, kXbeKernelThunk,
                            XbeBuilder::kTlsOffset, XbeBuilder::kTlsOffset + 4, XbeBuilder::kTlsOffset + 16};
    const uint32_t interesting[] = {0, 1, 0xFFFF, 0x10000, 0x13100, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF,
                                    0x80000000, 0xFFFFFFFF, 0xFFFFF000, kRam - 4};
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 5) {
        case 0: if (!image.empty()) image[rng() % image.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: put32(image, hot[rng() % std::size(hot)], interesting[rng() % std::size(interesting)]); break;
        case 2: put32(image, section_header(rng() % 3) + 4 * (rng() % 6), interesting[rng() % std::size(interesting)]); break;
        case 3: put32(image, section_header(rng() % 3) + 4 * (rng() % 6), static_cast<uint32_t>(rng())); break;
        default: image.resize(rng() % (image.size() + 1)); break;
        }
    }
}

// The planner must never read outside a damaged image (ASan watches) and every plan it accepts
// must keep its writes inside guest RAM.
TEST(XbePlan, RandomlyDamagedImagesNeverEscapeTheirBounds) {
    const auto valid = test_title_image();
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int iter = 0; iter < 5000; ++iter) {
        std::vector<uint8_t> image = valid;
        damage(image, rng);
        XbeLayoutPlan p;
        std::string error;
        if (!xbe_plan_layout(image.data(), image.size(), kRam, &p, &error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        accepted++;
        EXPECT_LE(p.header_copy_size, image.size());
        ASSERT_EQ(p.sections.size(), p.section_count);
        for (const XbeSection& s : p.sections) {
            ASSERT_GT(s.va, 0xFFFFu);
            ASSERT_LE(uint64_t{s.va} + s.vsize, kRam);
            ASSERT_LE(uint64_t{s.raw_offset} + s.copy_size, image.size());
        }
        ASSERT_LE(uint64_t{p.stack_base} + p.stack_size, kRam);
        ASSERT_LE(uint64_t{p.tls_size}, 0x10000u);
        if (p.tls_size) {
            ASSERT_LE(uint64_t{p.tls_template_src} + p.tls_template_bytes, kRam);
        }
        uint8_t probe[64];
        xbe_plan_read(p, image.data(), kRam, static_cast<GuestVa>(rng() % kRam), probe, sizeof probe);
    }
    EXPECT_GT(accepted, 100);
}

// The file behind the image: what is not a readable title image is refused with its cause, a
// large file of anything else without being read whole.
TEST(XbeLoad, FilesThatAreNoTitleImageAreRefusedWithTheirCause) {
    const TempFolder folder("xbe_load_");
    const std::string dir = folder.path();
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir + "/" + name;
    };
    const auto valid = test_title_image();
    auto truncated = valid;
    truncated.resize(512);
    std::filesystem::create_directory(dir + "/folder.xbe");
    // Larger than 4 GB but sparse, so it costs no disk.
    const std::string huge = write("huge.xbe", valid);
    ASSERT_EQ(truncate(huge.c_str(), (off_t{1} << 32) + 1), 0);
    const std::string unreadable = write("unreadable.xbe", valid);
    chmod(unreadable.c_str(), 0);
    const bool root = geteuid() == 0;  // root reads it anyway

    const struct {
        std::string path;
        XbeLoad result;
        std::string cause;
    } cases[] = {
        {write("valid.xbe", valid), XbeLoad::loaded, ""},
        {dir + "/absent.xbe", XbeLoad::cannot_open, ""},
        {unreadable, root ? XbeLoad::loaded : XbeLoad::unreadable, root ? "" : unreadable + ": Permission denied"},
        {dir + "/folder.xbe", XbeLoad::damaged, dir + "/folder.xbe is a folder, not a file"},
        {"/dev/null", XbeLoad::damaged, "/dev/null is a special file, not a file"},
        {write("empty.xbe", {}), XbeLoad::damaged, dir + "/empty.xbe is empty"},
        {huge, XbeLoad::damaged, dir + "/huge.xbe is 4294967297 bytes, larger than the 4 GB a title image can address"},
        {write("text.xbe", {'M', 'Z', 0, 0, 1}), XbeLoad::damaged, "the file does not begin with the XBE magic"},
        {write("three.xbe", {'X', 'B', 'E'}), XbeLoad::damaged, "the file does not begin with the XBE magic"},
        {write("short.xbe", {'X', 'B', 'E', 'H'}), XbeLoad::damaged, "shorter than the 348-byte XBE header"},
        {write("truncated.xbe", truncated), XbeLoad::damaged, "0 of the 3 sections the header declares"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image{1, 2, 3};
        std::string cause = "unset";
        EXPECT_EQ(xbe_load_file(c.path.c_str(), kRam, &image, &cause), c.result) << c.path << ": " << cause;
        if (c.cause.empty()) {
            EXPECT_TRUE(c.result == XbeLoad::loaded || cause.empty()) << c.path << ": " << cause;
        } else {
            EXPECT_NE(cause.find(c.cause), std::string::npos) << c.path << ": " << cause;
        }
        EXPECT_EQ(image.empty(), c.result != XbeLoad::loaded) << c.path;
        if (c.result == XbeLoad::loaded) expect_same_guest_memory(image, valid);
    }
}

// A disk that fails to read: from the moment this is called every pread of the process (the
// reads of the image file) fails with EIO in the kernel, as a bad sector's read does.
bool fail_every_pread() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::string g_unreadable_image;

void load_from_a_failing_disk() {
    if (!fail_every_pread()) {
        std::fprintf(stderr, "no seccomp filter: %s\n", std::strerror(errno));
        _exit(2);
    }
    std::vector<uint8_t> image;
    std::string cause;
    const XbeLoad got = xbe_load_file(g_unreadable_image.c_str(), kRam, &image, &cause);
    std::printf("%d %zu %s\n", static_cast<int>(got), image.size(), cause.c_str());
}

// The first read, of the magic, fails as the later ones would: the cause is the read error,
// not a file that is no title image.
TEST(XbeLoad, AReadErrorAtTheMagicIsNamedWithItsCause) {
    const TempFolder folder("xbe_eio_");
    g_unreadable_image = folder.path() + "/default.xbe";
    const auto valid = test_title_image();
    std::ofstream(g_unreadable_image, std::ios::binary)
        .write(reinterpret_cast<const char*>(valid.data()), static_cast<std::streamsize>(valid.size()));
    const ChildResult child = run_in_child(load_from_a_failing_disk);
    ASSERT_TRUE(child.exited(0)) << child.output;
    EXPECT_EQ(child.output, std::to_string(static_cast<int>(XbeLoad::damaged)) + " 0 " + g_unreadable_image +
                                " could be read only to byte 0 of " + std::to_string(valid.size()) +
                                ": Input/output error\n");
}

// Reading only what the image uses changes no answer: a damaged image read from its file is
// refused with the cause the planner gives for the whole file, or loads the same guest memory.
TEST(XbeLoad, ReadingOnlyWhatTheImageUsesGivesTheAnswerOfTheWholeFile) {
    const TempFolder folder("xbe_part_");
    const auto valid = test_title_image();
    std::mt19937 rng(54321);
    for (int iter = 0; iter < 1000; ++iter) {
        std::vector<uint8_t> whole = valid;
        damage(whole, rng);
        // The load looks at the magic first, the planner at the length.
        if (whole.size() < sizeof kXbeMagic || std::memcmp(whole.data(), kXbeMagic, sizeof kXbeMagic) != 0) continue;
        // A new file each time: cutting one short makes some file systems write it out first.
        const std::string path = folder.path() + "/" + std::to_string(iter) + ".xbe";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
        const struct Remove {
            const std::string& path;
            ~Remove() { std::filesystem::remove(path); }
        } remove{path};
        XbeLayoutPlan plan;
        std::string want, got;
        const bool accepted = xbe_plan_layout(whole.data(), whole.size(), kRam, &plan, &want);
        std::vector<uint8_t> image;
        const XbeLoad result = xbe_load_file(path.c_str(), kRam, &image, &got);
        SCOPED_TRACE(iter);
        if (!accepted) {
            EXPECT_EQ(result, XbeLoad::damaged);
            EXPECT_EQ(got, want);
            continue;
        }
        ASSERT_EQ(result, XbeLoad::loaded) << got;
        expect_same_guest_memory(image, whole);
    }
}

// A title image is read header first, and only as far as its sections reach: a header in front
// of gigabytes of nothing, or of gigabytes its sections do not use, costs what the image uses.
// The files are sparse (no disk), and they are loaded in a child whose address space has room
// for a few hundred MB more, so a reader that takes in the whole file fails there.
namespace {

struct BigImageCase {
    std::string path;
    XbeLoad result;
    std::string cause;  // a part of the cause; empty when it loads
};
std::vector<BigImageCase> g_big_cases;
std::vector<uint8_t> g_big_valid;

void load_big_images_in_little_memory() {
    const long page = sysconf(_SC_PAGESIZE);
    unsigned long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages == 0) {
        std::fprintf(stderr, "the address space in use is unknown\n");
        _exit(2);
    }
    const rlimit room{pages * static_cast<unsigned long long>(page) + (384ull << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &room) != 0) {
        std::fprintf(stderr, "setrlimit(RLIMIT_AS): %s\n", std::strerror(errno));
        _exit(2);
    }
    int wrong = 0;
    for (const BigImageCase& c : g_big_cases) {
        std::vector<uint8_t> image;
        std::string cause;
        XbeLoad got = XbeLoad::loaded;
        try {
            got = xbe_load_file(c.path.c_str(), kRam, &image, &cause);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "%s: more memory than the child has room for\n", c.path.c_str());
            _exit(1);
        }
        const bool as_expected = got == c.result && (c.cause.empty() ? cause.empty() || got == XbeLoad::loaded
                                                                     : cause.find(c.cause) != std::string::npos);
        const bool same = got != XbeLoad::loaded ||
                          (image.size() <= g_big_valid.size() &&
                           std::equal(image.begin(), image.end(), g_big_valid.begin()));
        if (!as_expected || !same) {
            std::fprintf(stderr, "%s: result %d (want %d), %zu bytes read, cause \"%s\" (want \"%s\")\n",
                         c.path.c_str(), static_cast<int>(got), static_cast<int>(c.result), image.size(),
                         cause.c_str(), c.cause.c_str());
            wrong++;
        }
    }
    if (wrong) _exit(1);
}

}  // namespace

TEST(XbeLoad, LargeFilesAreReadOnlyAsFarAsTheImageUses) {
    const TempFolder folder("xbe_big_");
    const std::string dir = folder.path();
    const auto sparse = [&](const std::string& name, std::vector<uint8_t> bytes, uint64_t size) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
        return path;
    };
    g_big_valid = test_title_image();
    std::vector<uint8_t> far_section = g_big_valid, many_sections = g_big_valid;
    put32(far_section, section_header(2) + 0x0C, 0xC0000000);  // .data's raw bytes 3 GB in
    put32(many_sections, kXbeSectionCount, 0x08000000);        // 7 GB of section headers
    const std::vector<uint8_t> magic_only{'X', 'B', 'E', 'H'};
    g_big_cases = {
        {sparse("zeros-2g.xbe", magic_only, 2ull << 30), XbeLoad::damaged, "the kernel thunk address 0x00000000"},
        {sparse("zeros-4g.xbe", magic_only, kXbeMaxFileSize), XbeLoad::damaged, "the kernel thunk address"},
        {sparse("padded-3g.xbe", g_big_valid, 3ull << 30), XbeLoad::loaded, ""},
        {sparse("far-section.xbe", far_section, 3500ull << 20), XbeLoad::damaged,
         "the raw data of section 2 at file offset 0xC0000000+256 lies beyond the first 64 MB"},
        {sparse("many-sections.xbe", many_sections, 3ull << 30), XbeLoad::damaged,
         "the section header table at file offset 0x300"},
    };
    const ChildResult child = run_in_child(load_big_images_in_little_memory, 120);
    EXPECT_TRUE(child.exited(0)) << child.output;
}
