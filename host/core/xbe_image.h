#pragma once
// Reading a title image (XBE) and planning its guest memory layout, without touching memory.
//
// xbe_plan_layout checks every header, section and TLS field against the image with 64-bit
// arithmetic and returns what the layout will do: which bytes go where, the image and code
// ranges, the toolkit region, the main stack, the TLS block and the kernel thunk table. An
// image the title could not run from (wrong magic, a section that cannot be loaded whole, a
// field outside the range the layout accepts) gives a one-line cause instead of a plan;
// nothing here reads outside the image or writes anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/guest_types.h"

// The XBE format's published keys that unscramble the kernel thunk address.
inline constexpr uint32_t kXbeThunkKeyRetail = 0x5B6D40B6;
inline constexpr uint32_t kXbeThunkKeyDebug = 0xEFB1F152;

// Header fields (offsets into the image).
inline constexpr char kXbeMagic[4] = {'X', 'B', 'E', 'H'};
inline constexpr uint32_t kXbeBaseAddress = 0x104;
inline constexpr uint32_t kXbeHeadersSize = 0x108;
inline constexpr uint32_t kXbeCertificate = 0x118;
inline constexpr uint32_t kXbeSectionCount = 0x11C;
inline constexpr uint32_t kXbeSectionHeaders = 0x120;
inline constexpr uint32_t kXbeTlsDirectory = 0x12C;
inline constexpr uint32_t kXbeKernelThunk = 0x158;
// Bytes of header every image must hold: the fields above up to the kernel thunk address.
inline constexpr uint32_t kXbeMinHeader = kXbeKernelThunk + 4;
// Section VAs the layout loads: above the first 64 KB (TIB and headers) and inside RAM.
inline constexpr GuestVa kXbeLowestSectionVa = 0x10000;
// Kernel thunk table VAs the layout accepts.
inline constexpr GuestVa kXbeThunkVaLow = 0x10000;
inline constexpr GuestVa kXbeThunkVaHigh = 0x3FFFFFF;
// Largest image file: every offset in an image is 32 bits wide.
inline constexpr uint64_t kXbeMaxFileSize = 0xFFFFFFFFull;
inline constexpr uint32_t kXbeSectionHeaderSize = 56;
inline constexpr uint32_t kXbeCertTitleOffset = 0x0C;
inline constexpr uint32_t kXbeCertMinSize = 92;
inline constexpr uint32_t kXbeTitleChars = 40;

inline constexpr GuestVa kGuestHeaderCopyVa = 0x10000;
inline constexpr GuestVa kGuestMainTibVa = 0x4000;
inline constexpr GuestVa kToolkitMinBase = 0x700000;
inline constexpr uint32_t kToolkitStackOffset = 0x80000;
inline constexpr uint32_t kToolkitKernelDataOffset = 0x40000;
inline constexpr uint32_t kToolkitThreadRecordOffset = 0x60000;
inline constexpr uint32_t kToolkitProcessorBlockOffset = 0x61000;
inline constexpr uint32_t kToolkitTlsOffset = 0x70000;
inline constexpr uint32_t kToolkitTlsZeroAreaOffset = 0x70200;
inline constexpr uint32_t kMaxKernelThunks = 378;

// One section header as read from the image.
struct XbeSection {
    uint32_t index = 0;
    uint32_t flags = 0;
    GuestVa va = 0;
    uint32_t vsize = 0;
    uint32_t raw_offset = 0;
    uint32_t raw_size = 0;
    std::string name;       // "?" when its name does not lie inside the image
    uint32_t copy_size = 0; // min(raw size, virtual size), copied from the raw offset
};

struct XbeLayoutPlan {
    uint32_t base_address = 0;
    uint32_t header_copy_size = 0;       // bytes copied to guest 0x10000

    bool has_title = false;
    char16_t title_name[kXbeTitleChars + 1] = {};

    uint32_t section_count = 0;          // declared count
    uint32_t section_headers_offset = 0; // file offset of the headers (for the log)
    std::vector<XbeSection> sections;    // every declared section, in header order
    uint64_t bytes_copied = 0;

    GuestVa image_lo = 0, image_hi = 0;  // 0, 0 when no section is loaded
    GuestVa code_lo = 0, code_hi = 0;

    GuestVa toolkit = 0;
    GuestVa stack_base = 0;
    uint32_t stack_size = 0;
    uint32_t free_bytes = 0;             // RAM end - stack base

    uint32_t thunk_raw = 0;
    GuestVa thunk_va = 0;                // unscrambled with the retail or the debug key
    uint32_t thunk_count = 0;

    GuestVa tls_directory = 0;
    uint32_t tls_size = 0;               // S; 0 without TLS
    GuestVa tls_template_src = 0;        // raw data start in guest memory
    uint32_t tls_template_bytes = 0;
    GuestVa tls_block_va = 0;            // toolkit + 0x70000 when the title has TLS

    GuestVa heap_start() const { return stack_base + stack_size; }
};

// Plans the layout of the image for a RAM of ram_size bytes. Returns false with a one-line
// cause in *error when the image is damaged, is not a title image, or cannot be laid out.
bool xbe_plan_layout(const uint8_t* image, size_t size, uint32_t ram_size, XbeLayoutPlan* plan, std::string* error);

enum class XbeLoad {
    loaded,
    cannot_open,  // no file at the path (*error empty)
    unreadable,   // it is there but the system refuses it (permission): *error is "path: cause"
    damaged,      // not a regular file, unreadable, or refused by xbe_plan_layout: *error says why
};

// Reads the title image file at path and checks it with xbe_plan_layout for a RAM of ram_size
// bytes. The header is read first, then only the first bytes of the file that the header,
// section headers, names and section data reach (*image holds those; the rest of the file is
// never read); an image whose parts lie beyond the first ram_size bytes is refused before
// anything further is read. A file that is not a regular file, is empty, is larger than an
// image can be or lacks the image magic is refused at once; what is not a regular file (a named
// pipe, a device, a folder) is refused before it is opened, and the open never blocks.
XbeLoad xbe_load_file(const char* path, uint32_t ram_size, std::vector<uint8_t>* image, std::string* error);

// What guest memory [va, va + n) holds once the headers and sections of the plan are loaded.
// Returns false when the range does not lie inside [0, ram_size).
bool xbe_plan_read(const XbeLayoutPlan& plan, const uint8_t* image, uint32_t ram_size, GuestVa va, void* dst,
                   uint32_t n);

// Toolkit base and main stack for an image ending at image_end. Returns false when fewer than
// 2 MB remain between the stack base and the end of RAM.
bool xbe_plan_stack(GuestVa image_end, uint32_t ram_size, GuestVa* toolkit, GuestVa* stack_base,
                    uint32_t* stack_size, uint32_t* free_bytes);

// Size of the main TLS block for a template of template_bytes and a zero fill.
uint64_t xbe_tls_block_size(uint64_t template_bytes, uint64_t zero_fill);
