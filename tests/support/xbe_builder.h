#pragma once
// Builds small synthetic title images (XBE) for tests: header fields, sections with raw data,
// a TLS directory, a certificate with the title name and the kernel thunk field scrambled
// with the retail key. Every field can be overridden afterwards with put32 to make a broken
// image.
//
// Image layout: headers at file offset 0 (the base address is 0x10000, so a header byte at
// file offset x is guest VA 0x10000 + x once the headers are copied), certificate at 0x200,
// TLS directory at 0x280, section headers at 0x300, section names at 0x800, an empty kernel
// thunk table at 0xF00, section raw data from 0x1000 on, each at a 0x1000 boundary.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/guest_types.h"

struct XbeTestSection {
    std::string name;
    GuestVa va = 0;
    uint32_t vsize = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> data;              // raw data; raw size = data.size() unless overridden
    std::optional<uint32_t> raw_offset;     // override of the computed file offset
    std::optional<uint32_t> raw_size;       // override of data.size()
};

class XbeBuilder {
public:
    static constexpr uint32_t kBase = 0x10000;
    static constexpr uint32_t kCertOffset = 0x200;
    static constexpr uint32_t kTlsOffset = 0x280;
    static constexpr uint32_t kSectionHeadersOffset = 0x300;
    static constexpr uint32_t kNamesOffset = 0x800;
    static constexpr uint32_t kHeadersSize = 0x1000;
    static constexpr uint32_t kSectionExecutable = 4;
    // Without kernel_thunks the thunk field names an empty table inside the headers, so the
    // image is still one the layout accepts.
    static constexpr uint32_t kEmptyThunksOffset = 0xF00;

    XbeBuilder& section(XbeTestSection s);
    // Convenience: a section of vsize bytes at va whose raw data are `data`.
    XbeBuilder& section(const std::string& name, GuestVa va, uint32_t vsize, std::vector<uint8_t> data,
                        uint32_t flags = 0);
    XbeBuilder& title(const std::u16string& name);
    // TLS directory with raw data [start, end) and a zero fill.
    XbeBuilder& tls(GuestVa raw_start, GuestVa raw_end, uint32_t zero_fill);
    // Kernel thunk table VA, scrambled with the retail key (or the debug key).
    XbeBuilder& kernel_thunks(GuestVa va, bool debug_key = false);

    std::vector<uint8_t> build() const;

    // VA of the TLS directory in a built image (inside the copied headers).
    static GuestVa tls_directory_va() { return kBase + kTlsOffset; }

private:
    std::vector<XbeTestSection> sections_;
    std::u16string title_ = u"Test Title";
    bool has_tls_ = false;
    uint32_t tls_[5] = {};
    std::optional<uint32_t> thunk_raw_;
};

void put32(std::vector<uint8_t>& image, size_t offset, uint32_t value);
uint32_t get32(const std::vector<uint8_t>& image, size_t offset);
