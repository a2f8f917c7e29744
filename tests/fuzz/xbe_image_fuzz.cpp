// The title image reader and layout planner on arbitrary bytes: a malformed image is refused
// with a one-line cause, an accepted plan loads every section its header declares and lies
// wholly inside guest RAM, and reading the planned memory back never touches bytes outside the
// image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/xbe_image.h"

namespace {
constexpr uint32_t kRam = 64u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The image is read from a buffer of exactly its size, so a read past the end is caught.
    std::vector<uint8_t> image(data, data + size);
    XbeLayoutPlan plan;
    std::string error;
    if (!xbe_plan_layout(image.data(), image.size(), kRam, &plan, &error)) {
        // A refusal always says why, in one line.
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (plan.sections.size() != plan.section_count) std::abort();
    if (plan.stack_base + uint64_t{plan.stack_size} > kRam || plan.heap_start() > kRam) std::abort();
    if (plan.image_lo > plan.image_hi || plan.code_lo > plan.code_hi) std::abort();
    for (const XbeSection& s : plan.sections)
        if (s.va < kXbeLowestSectionVa || uint64_t{s.va} + s.vsize > kRam ||
            uint64_t{s.raw_offset} + s.copy_size > size || s.copy_size > s.vsize)
            std::abort();
    // Read back the headers, each section's ends and the TLS template.
    uint8_t buf[256];
    auto probe = [&](uint64_t va, uint32_t n) {
        if (va < kRam) xbe_plan_read(plan, image.data(), kRam, static_cast<GuestVa>(va), buf, n);
    };
    probe(0x10000, sizeof buf);
    for (const XbeSection& s : plan.sections) {
        probe(s.va, sizeof buf);
        if (s.vsize >= sizeof buf) probe(uint64_t{s.va} + s.vsize - sizeof buf, sizeof buf);
    }
    if (plan.tls_template_bytes) probe(plan.tls_template_src, plan.tls_template_bytes < 256 ? plan.tls_template_bytes : 256);
    return 0;
}
