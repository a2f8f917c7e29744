/*
 * Collects sections, a title, TLS values and a thunk address through chained setters, then lays
 * them out as one byte image. The setters only store values, so their order does not matter,
 * except that sections keep the order they were added in. build() fills the header page first,
 * then walks the sections with two cursors, one for names and one for raw data. It changes no
 * member, so one builder can produce several images.
 */
#include "tests/support/xbe_builder.h"

#include <cstring>

#include "host/core/xbe_image.h"

void put32(std::vector<uint8_t>& image, size_t offset, uint32_t value) {
    if (image.size() < offset + 4) image.resize(offset + 4);
    std::memcpy(image.data() + offset, &value, 4);
}

// Unlike put32 this never grows the image, so offset + 4 must lie within it.
uint32_t get32(const std::vector<uint8_t>& image, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, image.data() + offset, 4);
    return v;
}

XbeBuilder& XbeBuilder::section(XbeTestSection s) {
    sections_.push_back(std::move(s));
    return *this;
}

XbeBuilder& XbeBuilder::section(const std::string& name, GuestVa va, uint32_t vsize, std::vector<uint8_t> data,
                                uint32_t flags) {
    XbeTestSection s;
    s.name = name;
    s.va = va;
    s.vsize = vsize;
    s.flags = flags;
    s.data = std::move(data);
    return section(std::move(s));
}

XbeBuilder& XbeBuilder::title(const std::u16string& name) {
    title_ = name;
    return *this;
}

// Words 2 and 3 of the directory are left at zero.
XbeBuilder& XbeBuilder::tls(GuestVa raw_start, GuestVa raw_end, uint32_t zero_fill) {
    has_tls_ = true;
    tls_[0] = raw_start;
    tls_[1] = raw_end;
    tls_[4] = zero_fill;
    return *this;
}

XbeBuilder& XbeBuilder::kernel_thunks(GuestVa va, bool debug_key) {
    // XOR is its own inverse, so applying the same key again gives back va.
    thunk_raw_ = va ^ (debug_key ? kXbeThunkKeyDebug : kXbeThunkKeyRetail);
    return *this;
}

std::vector<uint8_t> XbeBuilder::build() const {
    std::vector<uint8_t> image(kHeadersSize, 0);
    std::memcpy(image.data(), "XBEH", 4);
    put32(image, kXbeBaseAddress, kBase);
    put32(image, kXbeHeadersSize, kHeadersSize);
    put32(image, kXbeCertificate, kBase + kCertOffset);
    put32(image, kXbeSectionCount, static_cast<uint32_t>(sections_.size()));
    put32(image, kXbeSectionHeaders, kBase + kSectionHeadersOffset);
    put32(image, kXbeTlsDirectory, has_tls_ ? kBase + kTlsOffset : 0);
    put32(image, kXbeKernelThunk, thunk_raw_.value_or((kBase + kEmptyThunksOffset) ^ kXbeThunkKeyRetail));

    put32(image, kCertOffset, kXbeCertMinSize);
    // A longer title is cut at kXbeTitleChars; a shorter one is ended by the zeros the image was
    // filled with.
    for (size_t i = 0; i < title_.size() && i < kXbeTitleChars; ++i) {
        const uint16_t c = title_[i];
        std::memcpy(image.data() + kCertOffset + kXbeCertTitleOffset + 2 * i, &c, 2);
    }
    if (has_tls_)
        for (int i = 0; i < 5; ++i) put32(image, kTlsOffset + 4 * i, tls_[i]);

    uint32_t name_at = kNamesOffset;
    uint32_t data_at = kHeadersSize;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const XbeTestSection& s = sections_[i];
        const uint32_t h = kSectionHeadersOffset + static_cast<uint32_t>(i) * kXbeSectionHeaderSize;
        const uint32_t raw = s.raw_offset.value_or(data_at);
        put32(image, h + 0x00, s.flags);
        put32(image, h + 0x04, s.va);
        put32(image, h + 0x08, s.vsize);
        put32(image, h + 0x0C, raw);
        put32(image, h + 0x10, s.raw_size.value_or(static_cast<uint32_t>(s.data.size())));
        put32(image, h + 0x14, kBase + name_at);
        std::memcpy(image.data() + name_at, s.name.c_str(), s.name.size() + 1);
        name_at += static_cast<uint32_t>(s.name.size()) + 1;
        // An overridden offset goes into the header field only: the section's data are not stored
        // and the cursor stays put for the next section.
        if (!s.raw_offset) {
            image.resize(data_at + s.data.size(), 0);
            if (!s.data.empty()) std::memcpy(image.data() + data_at, s.data.data(), s.data.size());
            // Rounds up to the next page: 0x10 bytes at 0x1000 move the cursor to 0x2000, while an
            // empty section leaves it at 0x1000.
            data_at = (data_at + static_cast<uint32_t>(s.data.size()) + 0xFFF) & ~0xFFFu;
        }
    }
    // Pad to the end of the last section's page, as images are.
    image.resize(data_at > image.size() ? data_at : image.size(), 0);
    // Written last because the size is final only after the padding.
    put32(image, 0x10C, static_cast<uint32_t>(image.size()));
    return image;
}
