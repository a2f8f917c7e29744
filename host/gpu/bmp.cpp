// 24-bit BMP encoding.
#include "host/gpu/bmp.h"

#include <cstdio>
#include <string>

namespace {
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
}  // namespace

std::vector<uint8_t> bmp_encode_24(uint32_t width, uint32_t height, const uint32_t* top_down) {
    std::vector<uint8_t> out;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || !top_down) return out;
    const uint32_t row = (3 * width + 3) & ~3u;
    const uint32_t size = 54 + height * row;
    out.assign(size, 0);
    uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, size);
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, width);
    put32(h + 22, height);
    put16(h + 26, 1);
    put16(h + 28, 24);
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

bool bmp_write_file(const char* path, const std::vector<uint8_t>& bytes) {
    if (!path || bytes.empty()) return false;
    const std::string tmp = std::string(path) + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
