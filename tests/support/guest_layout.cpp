#include "tests/support/guest_layout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "tests/support/xbe_builder.h"

std::vector<uint8_t> test_title_image(bool with_tls) {
    using namespace test_title;
    std::vector<uint8_t> text(kTextSize);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> rdata(0x200, 0);
    for (uint32_t i = 0; i < kThunkCount; ++i) {
        const uint32_t ordinal = 0x80000001 + i;
        std::memcpy(rdata.data() + 4 * i, &ordinal, 4);
    }
    for (uint32_t i = 0; i < kTlsEnd - kTlsStart; ++i) rdata[kTlsStart - kRdataVa + i] = static_cast<uint8_t>(0xA0 + i);
    std::vector<uint8_t> data(kDataRaw, 0x5A);
    XbeBuilder b;
    b.section(".text", kTextVa, kTextSize, text, XbeBuilder::kSectionExecutable)
        .section(".rdata", kRdataVa, 0x1000, rdata)
        .section(".data", kDataVa, kDataSize, data)
        .kernel_thunks(kThunkVa)
        .title(u"Talvero Test Cup");
    if (with_tls) b.tls(kTlsStart, kTlsEnd, kTlsZeroFill);
    return b.build();
}

const GuestMemory& test_guest_layout(bool with_tls) {
    static const GuestMemory& layout = [&]() -> const GuestMemory& {
        static const std::vector<uint8_t> image = test_title_image(with_tls);
        if (!xbox_MemoryLayoutInit(image.data(), image.size())) {
            std::fprintf(stderr, "test_guest_layout: the layout failed\n");
            std::abort();
        }
        return guest_memory_state();
    }();
    // The layout is in force for the caller: a test of the program before it may have put the
    // plain window under guest_memory_base or another code range in place of the title's .text.
    // Only a word that differs is written: a second thread of a test that takes the layout while
    // the first runs guest code finds both in force and leaves them as they are, where a store
    // of the same value would still race with the first thread's reads.
    if (guest_memory_base != layout.base) guest_memory_base = layout.base;
    if (g_code_range_lo != test_title::kTextVa || g_code_range_hi != test_title::kTextVa + test_title::kTextSize)
        icall_code_range_set(test_title::kTextVa, test_title::kTextVa + test_title::kTextSize);
    return layout;
}
