// The texture pack's DDS header reader on arbitrary files: every input is refused or accepted
// without reading past its bytes, and an accepted one holds all the pixel data it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/render/texpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    DdsLayout l{};
    if (texpack_parse_dds(bytes.get(), size, &l) && l.data_start + l.data_bytes > size) std::abort();
    return 0;
}
