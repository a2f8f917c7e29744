// Reading and planning title images: the layout decisions and every check against a malformed
// image, without mapping anything.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "host/core/memory_layout.h"
#include "host/core/xbe_image.h"
#include "tests/support/guest_layout.h"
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

uint32_t section_header(uint32_t i) { return XbeBuilder::kSectionHeadersOffset + i * kXbeSectionHeaderSize; }

}  // namespace

TEST(XbePlan, TitleImageGivesRangesStackTlsAndThunks) {
    using namespace test_title;
    const auto image = test_title_image();
    const XbeLayoutPlan p = plan_of(image);
    ASSERT_EQ(p.sections.size(), 3u);
    EXPECT_EQ(p.sections_ok, 3);
    EXPECT_EQ(p.sections_failed, 0);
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

TEST(XbePlan, SectionsOutsideTheLoadableRangeAreIgnored) {
    const auto p = plan_of(XbeBuilder()
                               .section("low", 0xF000, 0x1000, {1, 2, 3}, XbeBuilder::kSectionExecutable)
                               .section("ok", 0x20000, 0x1000, {4})
                               .section("high", kRam - 0x800, 0x1000, {5}, XbeBuilder::kSectionExecutable)
                               .build());
    ASSERT_EQ(p.sections.size(), 1u);
    EXPECT_EQ(p.sections[0].name, "ok");
    EXPECT_EQ(p.image_lo, 0x20000u);
    EXPECT_EQ(p.image_hi, 0x21000u);
    EXPECT_EQ(p.code_hi, 0u);
    EXPECT_EQ(p.sections_ok, 1);
}

TEST(XbePlan, TruncatedSectionDataStaysZeroedAndCountsAsFailed) {
    auto image = XbeBuilder()
                     .section(".text", 0x20000, 0x2000, std::vector<uint8_t>(0x1800, 0x11))
                     .section(".data", 0x30000, 0x1000, std::vector<uint8_t>(0x100, 0x22))
                     .build();
    image.resize(0x1000 + 0x1000);  // cut inside .text's data, before .data's
    const auto p = plan_of(image);
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_FALSE(p.sections[0].data_ok);
    EXPECT_FALSE(p.sections[1].data_ok);
    EXPECT_EQ(p.sections_failed, 2);
    EXPECT_EQ(p.sections_ok, 0);
    EXPECT_EQ(p.image_hi, 0x31000u);
    uint8_t b = 0xFF;
    ASSERT_TRUE(xbe_plan_read(p, image.data(), kRam, 0x20000, &b, 1));
    EXPECT_EQ(b, 0);
}

TEST(XbePlan, SectionHeadersAreReadOnlyWhileWhollyInsideTheImage) {
    auto image = XbeBuilder().section("a", 0x20000, 0x1000, {1}).section("b", 0x30000, 0x1000, {2}).build();
    put32(image, kXbeSectionCount, 1000000);  // far more than the image holds
    EXPECT_EQ(plan_of(image).sections.size(), 2u);
    put32(image, kXbeSectionHeaders, 0xFFFFFFF0);  // headers past the end
    EXPECT_EQ(plan_of(image).sections.size(), 0u);
    put32(image, kXbeSectionHeaders, 0x100);  // below the base address
    EXPECT_EQ(plan_of(image).sections.size(), 0u);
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

    auto image = thunks(XbeBuilder());
    put32(image, kXbeKernelThunk, 0x12345678);
    p = plan_of(image);
    EXPECT_TRUE(p.has_thunk_field);
    EXPECT_EQ(p.thunk_va, 0u);
    EXPECT_EQ(p.thunk_decoded, 0x12345678u ^ kXbeThunkKeyDebug);

    // A table without a terminating zero stops at 378 entries.
    std::vector<uint8_t> full(4 * 500, 0xEE);
    p = plan_of(XbeBuilder().section(".rdata", 0x20000, 0x1000, full).kernel_thunks(0x20000).build());
    EXPECT_EQ(p.thunk_count, kMaxKernelThunks);

    image = XbeBuilder().build();
    image.resize(0x158);
    EXPECT_FALSE(plan_of(image).has_thunk_field);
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

TEST(XbePlan, MalformedImagesAreRefusedWithAClearMessage) {
    struct Case { const char* what; std::vector<uint8_t> image; const char* message; };
    std::vector<Case> cases;
    {
        auto img = XbeBuilder().build();
        img.resize(kXbeMinHeader - 1);
        cases.push_back({"short header", img, "shorter than"});
    }
    cases.push_back({"empty", {}, "shorter than"});
    cases.push_back({"section end wraps",
                     XbeBuilder().section("wrap", 0x20000, 0xFFFFF000, {1}).build(), "ends past 4 GB"});
    {
        auto img = XbeBuilder().build();
        put32(img, kXbeTlsDirectory, kRam - 8);
        cases.push_back({"TLS directory outside RAM", img, "TLS directory"});
    }
    cases.push_back({"TLS template outside RAM",
                     XbeBuilder().tls(0x20000, 0xF0000000, 0).build(), "TLS template"});
    cases.push_back({"TLS zero fill larger than the room before the stack",
                     XbeBuilder().tls(0, 0, 0x10000).build(), "does not fit"});
    cases.push_back({"TLS zero fill that wraps in 32 bits",
                     XbeBuilder().tls(0x20000, 0x20100, 0xFFFFFFF8).build(), "does not fit"});
    cases.push_back({"image reaching the end of RAM",
                     XbeBuilder().section("big", 0x20000, kRam - 0x20000 - 0x100000, {1}).build(),
                     "less than the 1 MB stack"});
    for (const auto& c : cases) EXPECT_NE(error_of(c.image).find(c.message), std::string::npos) << c.what;
}

// Deterministic random damage to a valid image: the planner must never read outside the
// image (ASan watches) and every plan it accepts must keep its writes inside guest RAM.
TEST(XbePlan, RandomlyDamagedImagesNeverEscapeTheirBounds) {
    const auto valid = test_title_image();
    std::mt19937 rng(12345);
    const uint32_t hot[] = {kXbeBaseAddress, kXbeHeadersSize, kXbeCertificate, kXbeSectionCount,
                            kXbeSectionHeaders, kXbeTlsDirectory, kXbeKernelThunk,
                            XbeBuilder::kTlsOffset, XbeBuilder::kTlsOffset + 4, XbeBuilder::kTlsOffset + 16};
    const uint32_t interesting[] = {0, 1, 0xFFFF, 0x10000, 0x13100, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF,
                                    0x80000000, 0xFFFFFFFF, 0xFFFFF000, kRam - 4};
    int accepted = 0;
    for (int iter = 0; iter < 5000; ++iter) {
        std::vector<uint8_t> image = valid;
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
        XbeLayoutPlan p;
        std::string error;
        if (!xbe_plan_layout(image.data(), image.size(), kRam, &p, &error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        accepted++;
        EXPECT_LE(p.header_copy_size, image.size());
        for (const XbeSection& s : p.sections) {
            ASSERT_GT(s.va, 0xFFFFu);
            ASSERT_LE(uint64_t{s.va} + s.vsize, kRam);
            if (s.data_ok) {
                ASSERT_LE(uint64_t{s.raw_offset} + s.copy_size, image.size());
            }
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
