// BMP encoding.
#include "host/gpu/bmp.h"

#include <cstdio>
#include <string>

#include "host/platform/files.h"

namespace {
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The file and information headers; `height_field` is the height as stored (negative for
// top-down rows).
void put_header(uint8_t* h, uint32_t size, uint32_t width, uint32_t height_field, uint32_t bits) {
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, size);
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, width);
    put32(h + 22, height_field);
    put16(h + 26, 1);
    put16(h + 28, bits);
}
bool dimensions_ok(uint32_t width, uint32_t height, const void* pixels) {
    return width && height && width <= 16384 && height <= 16384 && pixels;
}
}  // namespace

std::vector<uint8_t> bmp_encode_24(uint32_t width, uint32_t height, const uint32_t* top_down) {
    std::vector<uint8_t> out;
    if (!dimensions_ok(width, height, top_down)) return out;
    const uint32_t row = (3 * width + 3) & ~3u;
    const uint32_t size = 54 + height * row;
    out.assign(size, 0);
    uint8_t* h = out.data();
    put_header(h, size, width, height, 24);
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t* src = top_down + size_t{height - 1 - r} * width;
        uint8_t* dst = h + 54 + size_t{r} * row;
        for (uint32_t x = 0; x < width; ++x) {
            dst[3 * x] = static_cast<uint8_t>(src[x]);
            dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
        }
    }
    return out;
}

std::vector<uint8_t> bmp_encode_32_top_down(uint32_t width, uint32_t height, const uint32_t* rows) {
    std::vector<uint8_t> out;
    if (!dimensions_ok(width, height, rows)) return out;
    const uint32_t size = 54 + width * height * 4;
    out.assign(size, 0);
    put_header(out.data(), size, width, 0u - height, 32);
    for (size_t i = 0; i < size_t{width} * height; ++i) put32(out.data() + 54 + 4 * i, rows[i]);
    return out;
}

bool bmp_write_file(const char* path, const std::vector<uint8_t>& bytes) {
    if (!path || bytes.empty()) return false;
    // What is not a regular file at the name (a link, a pipe) is the user's and stays.
    if (!platform::file_name_replaceable(path)) return false;
    const std::string tmp = std::string(path) + ".part";
    // A link or a pipe under the temporary name is neither followed nor waited on, and stays.
    std::FILE* f = platform::file_fopen_write_regular(tmp);
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
