#include "host/core/xbe_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/platform/files.h"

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
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (error) *error = buf;
}

bool has_magic(const uint8_t* image, size_t size) {
    return size >= sizeof kXbeMagic && std::memcmp(image, kXbeMagic, sizeof kXbeMagic) == 0;
}

std::string section_name(const uint8_t* image, size_t size, uint32_t name_va, uint32_t base) {
    const uint64_t off = file_offset(name_va, base);
    if (off == UINT64_MAX || !fits(off, 8, size)) return "?";
    std::string name;
    // Names are plain ASCII; anything else is shown as '?', so a damaged name cannot break the
    // one line that names it.
    for (uint64_t i = off; i < size && image[i] != 0 && name.size() < 32; ++i)
        name.push_back(image[i] >= 0x20 && image[i] < 0x7F ? char(image[i]) : '?');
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
        overlay(s.va, s.copy_size, image + s.raw_offset);
    }
    return true;
}

bool xbe_plan_layout(const uint8_t* image, size_t size, uint32_t ram_size, XbeLayoutPlan* plan, std::string* error) {
    *plan = XbeLayoutPlan{};
    if (!image || size < kXbeMinHeader) {
        set_error(error, "the file is %zu bytes, shorter than the %u-byte XBE header", size, kXbeMinHeader);
        return false;
    }
    if (!has_magic(image, size)) {
        set_error(error, "the file does not begin with the XBE magic \"XBEH\"");
        return false;
    }
    const uint32_t base = rd32(image, kXbeBaseAddress);
    plan->base_address = base;

    // Headers copied to guest 0x10000.
    uint32_t hsize = rd32(image, kXbeHeadersSize);
    if (hsize == 0 || hsize > 0x10000) hsize = 4096;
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

    // Sections: each one is loaded whole or the image is refused, since the title's code or
    // data would be missing. Loading stops at the first section that cannot be loaded, and the
    // count of loaded sections decides.
    plan->section_count = rd32(image, kXbeSectionCount);
    const uint32_t headers_va = rd32(image, kXbeSectionHeaders);
    plan->section_headers_offset = headers_va - base;
    const uint64_t headers = file_offset(headers_va, base);
    std::string unloaded;
    for (uint32_t i = 0; i < plan->section_count; ++i) {
        const uint64_t h = headers == UINT64_MAX ? UINT64_MAX : headers + uint64_t{i} * kXbeSectionHeaderSize;
        if (h == UINT64_MAX || !fits(h, kXbeSectionHeaderSize, size)) {
            set_error(&unloaded, "section header %u at VA 0x%08X lies outside the %zu-byte file", i,
                      static_cast<uint32_t>(headers_va + uint64_t{i} * kXbeSectionHeaderSize), size);
            break;
        }
        XbeSection s;
        s.index = i;
        s.flags = rd32(image, h + 0x00);
        s.va = rd32(image, h + 0x04);
        s.vsize = rd32(image, h + 0x08);
        s.raw_offset = rd32(image, h + 0x0C);
        s.raw_size = rd32(image, h + 0x10);
        s.name = section_name(image, size, rd32(image, h + 0x14), base);
        const uint64_t end = uint64_t{s.va} + s.vsize;
        if (s.va < kXbeLowestSectionVa || end > ram_size) {
            set_error(&unloaded, "section %u (%s) at 0x%08X with 0x%X bytes lies outside guest RAM 0x%08X..0x%08X",
                      i, s.name.c_str(), s.va, s.vsize, kXbeLowestSectionVa, ram_size);
            break;
        }
        const uint32_t copy = std::min(s.raw_size, s.vsize);
        if (!fits(s.raw_offset, copy, size)) {
            set_error(&unloaded, "section %u (%s) raw data 0x%08X+%u run past the end of the %zu-byte file", i,
                      s.name.c_str(), s.raw_offset, copy, size);
            break;
        }
        s.copy_size = copy;
        plan->bytes_copied += copy;
        if (plan->sections.empty() || s.va < plan->image_lo) plan->image_lo = s.va;
        if (plan->sections.empty() || end > plan->image_hi) plan->image_hi = static_cast<GuestVa>(end);
        if (s.flags & 4) {
            if (plan->code_hi == 0 || s.va < plan->code_lo) plan->code_lo = s.va;
            if (end > plan->code_hi) plan->code_hi = static_cast<GuestVa>(end);
        }
        plan->sections.push_back(std::move(s));
    }
    if (plan->sections.size() < plan->section_count) {
        set_error(error, "%zu of the %u sections the header declares could be loaded: %s", plan->sections.size(),
                  plan->section_count, unloaded.c_str());
        return false;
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

    // Kernel thunk table, read from the loaded image. Without it no kernel call of the title
    // could be bridged.
    plan->thunk_raw = rd32(image, kXbeKernelThunk);
    auto in_range = [](uint32_t va) { return va >= kXbeThunkVaLow && va <= kXbeThunkVaHigh; };
    uint32_t va = plan->thunk_raw ^ kXbeThunkKeyRetail;
    if (!in_range(va)) va = plan->thunk_raw ^ kXbeThunkKeyDebug;
    if (!in_range(va)) {
        set_error(error,
                  "the kernel thunk address 0x%08X decodes to 0x%08X, outside 0x%08X..0x%08X with either key",
                  plan->thunk_raw, va, kXbeThunkVaLow, kXbeThunkVaHigh);
        return false;
    }
    plan->thunk_va = va;
    for (uint32_t k = 0; k < kMaxKernelThunks; ++k) {
        uint32_t entry = 0;
        if (!xbe_plan_read(*plan, image, ram_size, va + 4 * k, &entry, 4) || entry == 0) break;
        plan->thunk_count++;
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

namespace {

enum class Extent { known, need_more, past_end, refused };

// The bytes of an image file that its layout reads, from the bytes read so far (have of them
// at p): the header first, then what it points to (the header copy, the certificate, the
// section headers), then what those point to (section names and raw data). It follows the
// planner's reads and stops where the planner refuses the image, so the planner finds all it
// looks at in the first *need bytes. need_more: read up to *need and ask again. past_end: a
// part lies past the end of the file, and the planner, given the whole file, names it. refused
// (with *error): the image uses bytes beyond the first ram_size of the file, which a title
// image for guest memory of that size never does.
Extent image_extent(const uint8_t* p, uint64_t have, uint64_t file_size, uint32_t ram_size, uint64_t* need,
                    std::string* error) {
    *need = std::min<uint64_t>(file_size, kXbeMinHeader);
    if (file_size < kXbeMinHeader) return Extent::past_end;
    if (have < *need) return Extent::need_more;
    Extent stop = Extent::known;
    // Adds [off, off + len) to what is read; false when the walk ends there (stop says why).
    const auto use = [&](uint64_t off, uint64_t len, const char* what, int index) {
        const bool past_file = off > file_size || len > file_size - off;
        if (past_file && file_size <= ram_size) {
            stop = Extent::past_end;
            return false;
        }
        if (off > ram_size || len > ram_size - off) {
            char part[64];
            if (index < 0)
                std::snprintf(part, sizeof part, "%s", what);
            else
                std::snprintf(part, sizeof part, "%s%d", what, index);
            set_error(error,
                      "%s at file offset 0x%llX+%llu lies beyond the first %u MB of the %llu-byte file, further "
                      "than a title image for that much guest memory reaches",
                      part, static_cast<unsigned long long>(off), static_cast<unsigned long long>(len),
                      ram_size / kMiB, static_cast<unsigned long long>(file_size));
            stop = Extent::refused;
            return false;
        }
        *need = std::max(*need, off + len);
        return true;
    };
    const auto result = [&] { return stop != Extent::known ? stop : have < *need ? Extent::need_more : Extent::known; };

    const uint32_t base = rd32(p, kXbeBaseAddress);
    uint32_t hsize = rd32(p, kXbeHeadersSize);
    if (hsize == 0 || hsize > 0x10000) hsize = 4096;
    use(0, std::min<uint64_t>(hsize, file_size), "the header copy", -1);
    const uint64_t cert = file_offset(rd32(p, kXbeCertificate), base);
    if (cert != UINT64_MAX && fits(cert, kXbeCertMinSize, file_size)) use(cert, kXbeCertMinSize, "the certificate", -1);
    const uint32_t count = rd32(p, kXbeSectionCount);
    if (count == 0 || stop != Extent::known) return result();
    const uint32_t headers_va = rd32(p, kXbeSectionHeaders);
    const uint64_t headers = file_offset(headers_va, base);
    if (headers == UINT64_MAX) {
        if (file_size <= ram_size) return Extent::past_end;
        set_error(error, "the section headers at VA 0x%08X lie below the base address 0x%08X", headers_va, base);
        return Extent::refused;
    }
    if (!use(headers, uint64_t{count} * kXbeSectionHeaderSize, "the section header table", -1) || have < *need)
        return result();  // the section headers are read before what they point to
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* h = p + headers + uint64_t{i} * kXbeSectionHeaderSize;
        const uint32_t va = rd32(h, 0x04), vsize = rd32(h, 0x08), raw = rd32(h, 0x0C), raw_size = rd32(h, 0x10);
        const uint64_t name = file_offset(rd32(h, 0x14), base);
        if (name != UINT64_MAX && fits(name, 8, file_size) &&
            !use(name, std::min<uint64_t>(32, file_size - name), "the name of section ", static_cast<int>(i)))
            break;
        // The planner refuses the image at this section; nothing after it is read.
        if (va < kXbeLowestSectionVa || uint64_t{va} + vsize > ram_size) break;
        if (!use(raw, std::min(raw_size, vsize), "the raw data of section ", static_cast<int>(i))) break;
    }
    return result();
}

// Reads [from, to) of fd into image; false with *error when the file ends or fails first.
bool read_range(int fd, const char* path, uint64_t from, uint64_t to, uint64_t file_size,
                std::vector<uint8_t>* image, std::string* error) {
    image->resize(static_cast<size_t>(to));
    for (uint64_t done = from; done < to;) {
        const ssize_t n = ::pread(fd, image->data() + done, static_cast<size_t>(to - done), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            set_error(error, "%s could be read only to byte %llu of %llu%s%s", path,
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(file_size),
                      n < 0 ? ": " : "", n < 0 ? std::strerror(errno) : "");
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

XbeLoad xbe_load_file(const char* path, uint32_t ram_size, std::vector<uint8_t>* image, std::string* error) {
    image->clear();
    // Only a regular file is opened, and the open never waits: a named pipe in the image's place
    // would otherwise hold the start until something writes to it.
    const int fd = platform::file_open_regular(path);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) {
            if (error) error->clear();
            return XbeLoad::cannot_open;
        }
        if (e == EISDIR || e == ENXIO) {
            set_error(error, "%s is %s, not a file", path, e == EISDIR ? "a folder" : "a special file");
            return XbeLoad::damaged;
        }
        set_error(error, "%s: %s", path, std::strerror(e));
        return XbeLoad::unreadable;
    }
    // Whatever the file turns out to be, it is closed on every way out.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        set_error(error, "%s cannot be examined: %s", path, std::strerror(errno));
        return XbeLoad::damaged;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0) {
        set_error(error, "%s is empty", path);
        return XbeLoad::damaged;
    }
    if (size > kXbeMaxFileSize) {
        set_error(error, "%s is %llu bytes, larger than the 4 GB a title image can address", path,
                  static_cast<unsigned long long>(size));
        return XbeLoad::damaged;
    }
    // The magic is read first, so a large file of something else is never read whole. A read
    // that fails, or ends before the size the file had, is named with its cause as any later
    // read is; a file of fewer bytes than the magic does not begin with it.
    if (!read_range(fd, path, 0, std::min<uint64_t>(size, sizeof kXbeMagic), size, image, error)) {
        image->clear();
        return XbeLoad::damaged;
    }
    if (!has_magic(image->data(), image->size())) {
        image->clear();
        set_error(error, "the file does not begin with the XBE magic \"XBEH\"");
        return XbeLoad::damaged;
    }
    // The header is read and checked before anything it points to, and only the parts of the
    // file the layout uses are read: a file larger than its sections, or a small header in
    // front of gigabytes of anything, costs what the image uses, never what the file holds.
    uint64_t have = image->size(), need = 0;
    for (;;) {
        const Extent e = image_extent(image->data(), have, size, ram_size, &need, error);
        if (e == Extent::refused) {
            image->clear();
            return XbeLoad::damaged;
        }
        if (e == Extent::past_end) need = size;  // at most ram_size, else it was refused
        if (need > have) {
            if (!read_range(fd, path, have, need, size, image, error)) {
                image->clear();
                return XbeLoad::damaged;
            }
            have = need;
        }
        if (e != Extent::need_more) break;
    }
    XbeLayoutPlan plan;
    if (!xbe_plan_layout(image->data(), image->size(), ram_size, &plan, error)) {
        image->clear();
        return XbeLoad::damaged;
    }
    return XbeLoad::loaded;
}
