#include "host/core/xbe_image.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

uint32_t rd32(const uint8_t* image, uint64_t off) {
    uint32_t v;
    std::memcpy(&v, image + off, 4);
    return v;
}

// File offset of a VA, or UINT64_MAX when the VA lies below the base address.
uint64_t file_offset(uint32_t va, uint32_t base) {
    return va >= base ? uint64_t{va} - base : UINT64_MAX;
}

bool fits(uint64_t off, uint64_t len, size_t size) {
    return off <= size && len <= size - off;
}

void set_error(std::string* error, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (error) *error = buf;
}

std::string section_name(const uint8_t* image, size_t size, uint32_t name_va, uint32_t base) {
    const uint64_t off = file_offset(name_va, base);
    if (off == UINT64_MAX || !fits(off, 8, size)) return "?";
    std::string name;
    for (uint64_t i = off; i < size && image[i] != 0 && name.size() < 32; ++i) name.push_back(char(image[i]));
    return name;
}

}  // namespace

uint64_t xbe_tls_block_size(uint64_t template_bytes, uint64_t zero_fill) {
    return ((template_bytes + zero_fill + 15) & ~uint64_t{15}) + 4;
}

bool xbe_plan_stack(GuestVa image_end, uint32_t ram_size, GuestVa* toolkit, GuestVa* stack_base,
                    uint32_t* stack_size, uint32_t* free_bytes) {
    const uint64_t rounded = (uint64_t{image_end} + 0xFFFF) & ~uint64_t{0xFFFF};
    const uint64_t tk = std::max<uint64_t>(kToolkitMinBase, rounded);
    const uint64_t sb = tk + kToolkitStackOffset;
    const uint64_t free = sb < ram_size ? ram_size - sb : 0;
    *toolkit = static_cast<GuestVa>(tk);
    *stack_base = static_cast<GuestVa>(sb);
    *free_bytes = static_cast<uint32_t>(free);
    if (free < 2 * kMiB) return false;
    if (free >= 24 * kMiB)
        *stack_size = 8 * kMiB;
    else if (free > 17 * kMiB)
        *stack_size = static_cast<uint32_t>((free - 16 * kMiB) & ~uint64_t{0xFFFF});
    else
        *stack_size = 1 * kMiB;
    return true;
}

bool xbe_plan_read(const XbeLayoutPlan& plan, const uint8_t* image, uint32_t ram_size, GuestVa va, void* dst,
                   uint32_t n) {
    if (uint64_t{va} + n > ram_size) return false;
    auto* out = static_cast<uint8_t*>(dst);
    std::memset(out, 0, n);
    const uint64_t lo = va, hi = uint64_t{va} + n;
    // Overlays one loaded range in load order: later ranges win, as later copies did.
    auto overlay = [&](uint64_t dva, uint64_t len, const uint8_t* src) {
        const uint64_t a = std::max(lo, dva), b = std::min(hi, dva + len);
        if (a >= b) return;
        if (src)
            std::memcpy(out + (a - lo), src + (a - dva), b - a);
        else
            std::memset(out + (a - lo), 0, b - a);
    };
    overlay(kGuestHeaderCopyVa, plan.header_copy_size, image);
    for (const XbeSection& s : plan.sections) {
        overlay(s.va, s.vsize, nullptr);
        if (s.data_ok) overlay(s.va, s.copy_size, image + s.raw_offset);
    }
    return true;
}

bool xbe_plan_layout(const uint8_t* image, size_t size, uint32_t ram_size, XbeLayoutPlan* plan, std::string* error) {
    *plan = XbeLayoutPlan{};
    if (!image || size < kXbeMinHeader) {
        set_error(error, "the title image is %zu bytes, shorter than the %u-byte XBE header it must hold", size,
                  kXbeMinHeader);
        return false;
    }
    const uint32_t base = rd32(image, kXbeBaseAddress);
    plan->base_address = base;

    // Headers copied to guest 0x10000.
    uint32_t hsize = rd32(image, kXbeHeadersSize);
    if (hsize == 0 || hsize > 0x10000 || size < 268) hsize = 4096;
    plan->header_copy_size = static_cast<uint32_t>(std::min<uint64_t>(hsize, size));

    // Certificate title name.
    const uint64_t cert = file_offset(rd32(image, kXbeCertificate), base);
    if (cert != UINT64_MAX && fits(cert, kXbeCertMinSize, size)) {
        plan->has_title = true;
        for (uint32_t i = 0; i < kXbeTitleChars; ++i) {
            uint16_t c;
            std::memcpy(&c, image + cert + kXbeCertTitleOffset + 2 * i, 2);
            plan->title_name[i] = c;
        }
    }

    // Sections.
    plan->section_count = rd32(image, kXbeSectionCount);
    const uint32_t headers_va = rd32(image, kXbeSectionHeaders);
    plan->section_headers_offset = headers_va - base;
    const uint64_t headers = file_offset(headers_va, base);
    for (uint32_t i = 0; i < plan->section_count; ++i) {
        if (headers == UINT64_MAX) break;
        const uint64_t h = headers + uint64_t{i} * kXbeSectionHeaderSize;
        if (!fits(h, kXbeSectionHeaderSize, size)) break;
        XbeSection s;
        s.index = i;
        s.flags = rd32(image, h + 0x00);
        s.va = rd32(image, h + 0x04);
        s.vsize = rd32(image, h + 0x08);
        s.raw_offset = rd32(image, h + 0x0C);
        s.raw_size = rd32(image, h + 0x10);
        const uint64_t end = uint64_t{s.va} + s.vsize;
        if (end > 0xFFFFFFFFull) {
            set_error(error, "section %u at VA 0x%08X with virtual size 0x%08X ends past 4 GB", i, s.va, s.vsize);
            return false;
        }
        if (s.va <= 0xFFFF || end > ram_size) continue;
        s.name = section_name(image, size, rd32(image, h + 0x14), base);
        const uint32_t copy = std::min(s.raw_size, s.vsize);
        s.data_ok = fits(s.raw_offset, copy, size);
        if (s.data_ok) {
            s.copy_size = copy;
            plan->sections_ok++;
            plan->bytes_copied += copy;
        } else {
            plan->sections_failed++;
        }
        if (plan->sections.empty() || s.va < plan->image_lo) plan->image_lo = s.va;
        if (plan->sections.empty() || end > plan->image_hi) plan->image_hi = static_cast<GuestVa>(end);
        if (s.flags & 4) {
            if (plan->code_hi == 0 || s.va < plan->code_lo) plan->code_lo = s.va;
            if (end > plan->code_hi) plan->code_hi = static_cast<GuestVa>(end);
        }
        plan->sections.push_back(std::move(s));
    }

    // Toolkit region and main stack.
    if (!xbe_plan_stack(plan->image_hi, ram_size, &plan->toolkit, &plan->stack_base, &plan->stack_size,
                        &plan->free_bytes)) {
        set_error(error,
                  "the title image ends at 0x%08X; with the toolkit region at 0x%08X that leaves %u KB below the "
                  "end of RAM (0x%08X), less than the 1 MB stack + 1 MB heap minimum",
                  plan->image_hi, plan->toolkit, plan->free_bytes / 1024, ram_size);
        return false;
    }

    // Kernel thunk table, read from the loaded image.
    if (size >= kXbeKernelThunk + 4) {
        plan->has_thunk_field = true;
        plan->thunk_raw = rd32(image, kXbeKernelThunk);
        auto in_range = [](uint32_t va) { return va >= 0x10000 && va <= 0x3FFFFFF; };
        uint32_t va = plan->thunk_raw ^ kXbeThunkKeyRetail;
        if (!in_range(va)) va = plan->thunk_raw ^ kXbeThunkKeyDebug;
        plan->thunk_decoded = va;
        if (in_range(va)) {
            plan->thunk_va = va;
            for (uint32_t k = 0; k < kMaxKernelThunks; ++k) {
                uint32_t entry = 0;
                if (!xbe_plan_read(*plan, image, ram_size, va + 4 * k, &entry, 4) || entry == 0) break;
                plan->thunk_count++;
            }
        }
    }

    // TLS, read from the loaded image.
    plan->tls_directory = rd32(image, kXbeTlsDirectory);
    if (plan->tls_directory != 0) {
        uint32_t dir[5];
        if (!xbe_plan_read(*plan, image, ram_size, plan->tls_directory, dir, sizeof dir)) {
            set_error(error, "the TLS directory at 0x%08X lies outside guest RAM", plan->tls_directory);
            return false;
        }
        const uint32_t start = dir[0], end = dir[1], zero_fill = dir[4];
        const uint32_t tmpl = end > start ? end - start : 0;
        if (uint64_t{start} + tmpl > ram_size) {
            set_error(error, "the TLS template 0x%08X..0x%08X lies outside guest RAM", start, end);
            return false;
        }
        const uint64_t s = xbe_tls_block_size(tmpl, zero_fill);
        const uint32_t room = kToolkitStackOffset - kToolkitTlsOffset;
        if (s > room) {
            set_error(error, "the TLS block of %llu bytes (template %u + zero fill %u) does not fit in the %u bytes "
                             "before the stack",
                      static_cast<unsigned long long>(s), tmpl, zero_fill, room);
            return false;
        }
        plan->tls_size = static_cast<uint32_t>(s);
        plan->tls_template_src = start;
        plan->tls_template_bytes = tmpl;
        plan->tls_block_va = plan->toolkit + kToolkitTlsOffset;
    }
    return true;
}
