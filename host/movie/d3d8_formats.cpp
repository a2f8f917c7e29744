// The console's texture format codes: DXGI formats, storage sizes and classes.
#include "host/movie/d3d8_formats.h"

#include <cstdio>
#include <initializer_list>

#include "host/gpu/nv2a_formats.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Answers questions about a texture format code from fixed tables and code lists. The rows group
// the codes under their DXGI format, and DxgiTable turns them round at compile time into an array
// indexed by code, which format_to_dxgi reads. The size and class functions test the code against
// lists, and a code on none of them gets the default, such as 32 bits per pixel. The row pitch
// builds on those answers.
struct CodeRow {
    uint8_t dxgi;
    uint8_t codes[9];  // ends at the first 0 after the first entry
};

// Code 0 appears only as the first entry of its row, so 0 can end the lists.
constexpr CodeRow kDxgiCodes[] = {
    {2, {69, 75, 96, 121}}, {4, {81, 107}}, {10, {52, 95}}, {11, {68, 99}}, {13, {74, 106}},
    {16, {38, 70, 72, 73, 94, 104, 105, 122}}, {24, {76, 78, 79, 80, 108, 109, 110, 111}}, {26, {82, 83, 112, 113}},
    {28, {58, 60, 63, 65}}, {31, {8, 13}}, {34, {35, 93}}, {35, {66, 67, 97, 98}}, {37, {51, 54}}, {40, {86, 116}},
    {41, {34, 71, 92, 103}}, {42, {102}}, {45, {42, 43, 46, 47, 84, 85, 114, 115}},
    {49, {1, 22, 23, 26, 27, 32, 40, 41}}, {51, {9, 10, 21, 24}}, {54, {33, 45, 49, 91}}, {55, {44, 48}},
    {56, {50, 53}}, {57, {101}}, {61, {0, 19}}, {65, {25, 31}}, {71, {12, 88, 120}}, {74, {14, 89, 118}},
    {77, {15, 90, 119}}, {83, {87, 117}}, {85, {5, 17, 39, 55}}, {86, {2, 3, 16, 28, 56, 61}},
    {87, {6, 11, 18, 36, 37, 59, 64}}, {88, {7, 30}}, {115, {4, 29, 57, 62}},
};

// Filled during constant evaluation, so a listed code above 122 would not compile. The row for 61
// sets of[0], accepted because it is the first entry, then of[19], and stops at the next 0.
struct DxgiTable {
    uint8_t of[123] = {};  // 0: unknown
    constexpr DxgiTable() {
        for (const CodeRow& row : kDxgiCodes)
            for (unsigned i = 0; i < 9 && (i == 0 || row.codes[i] != 0); ++i) of[row.codes[i]] = row.dxgi;
    }
};
constexpr DxgiTable kDxgi;

bool in(uint32_t code, std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes)
        if (c == code) return true;
    return false;
}

}  // namespace

uint32_t format_to_dxgi(uint32_t code) {
    // The range test comes first because it guards the array read.
    if (code < 123 && kDxgi.of[code]) return kDxgi.of[code];
    LOG_INFO(movie, "D3D8: Unknown format 0x%X, using R8G8B8A8", code);
    return 28;
}

// For the block-compressed codes this is an average: 8 bytes per 16 texels is 4 bits, 16 bytes is
// 8.
uint32_t format_bits_per_pixel(uint32_t code) {
    if (in(code, {12, 88, 120})) return 4;
    if (in(code, {0, 1, 11, 14, 15, 19, 25, 27, 31, 87, 89, 90, 117, 118, 119})) return 8;
    if (in(code, {2, 3, 4, 5, 9, 10, 16, 17, 21, 22, 23, 24, 26, 28, 29, 32, 33, 36, 37, 39, 40, 41, 44, 45, 48, 49,
                  50, 53, 55, 56, 57, 61, 62, 91, 101}))
        return 16;
    if (in(code, {38, 52, 68, 70, 72, 73, 74, 94, 95, 99, 104, 105, 106, 122})) return 64;
    if (in(code, {69, 75, 81, 96, 107, 121})) return 128;
    return 32;
}

// Bits per texel after conversion. Codes 1 and 27 grow from 8 to 16, code 11 from 8 to 32, and 36
// and 37 from 16 to 32; the others keep their stored size.
uint32_t format_converted_bits(uint32_t code) {
    if (code == 1 || code == 27) return 16;
    if (code == 11 || code == 36 || code == 37) return 32;
    return format_bits_per_pixel(code);
}

bool format_is_compressed(uint32_t code) { return in(code, {12, 14, 15, 87, 88, 89, 90, 117, 118, 119, 120}); }
// Codes that are not compressed also get 16, so ask format_is_compressed first.
uint32_t format_block_bytes(uint32_t code) { return in(code, {12, 88, 120}) ? 8 : 16; }
bool format_is_depth(uint32_t code) {
    return (code >= 42 && code <= 49) || (code >= 84 && code <= 86) || (code >= 114 && code <= 116);
}
bool format_is_paletted(uint32_t code) { return code == 11; }
bool format_needs_conversion(uint32_t code) {
    return in(code, {1, 9, 11, 24, 27, 36, 37, 52, 56, 57, 61, 62, 68, 69, 75, 76, 78, 95, 96, 99, 108, 109, 121});
}
bool format_unswizzles(uint32_t code) { return nv2a_format_is_swizzled(code) && !format_is_compressed(code); }

uint32_t format_row_pitch(uint32_t code, uint32_t width) {
    // A partial block counts as a whole one: code 12 at width 10 has 3 blocks of 8 bytes, 24 in
    // all.
    if (format_is_compressed(code)) return (width + 3) / 4 * format_block_bytes(code);
    return static_cast<uint32_t>(uint64_t{width} * format_bits_per_pixel(code) / 8);
}

}  // namespace movie
