#pragma once
// The texture pack: replacement DDS files named by a 64-bit key computed from the decoded
// pixels of the title's texture, found once in the pack folders and loaded on demand.
#include <cstdint>
#include <string>

#include "host/gpu/raster.h"
#include "host/platform/gfx_device.h"

struct TexturePackEntry {
    uint64_t key = 0;
    uint8_t category = 0;  // index into kTexpackCategories
    std::string path;      // the first file found for the key, whatever its length
};
constexpr uint32_t kTexpackCategoryCount = 6;
// Category folder names (first level of a pack folder); the last also takes every other file.
extern const char* const kTexpackCategories[kTexpackCategoryCount];

// Scans the pack folders once (texture_pack_folders: ZUZAZE_TEXPACK, else "texture_pack" in the
// settings folder and beside the program) and reads the category switches; later calls return
// at once.
void texpack_init();
// The index after texpack_init.
const TexturePackEntry* texpack_entries(uint32_t* count);
// The folder scan itself (depth 0 is a pack folder; category as the scan found it).
void texpack_scan_folder(const std::string& folder, int depth, uint8_t category);

// The key of a texture: CRC-32 << 32 | Adler-32 over the width and height (4 bytes each, little
// endian) and the width x height x 4 texel bytes.
uint64_t texpack_hash(uint32_t width, uint32_t height, const uint32_t* texels);

// Loads a DDS file into an immutable texture and its view on the back end's device: 1 with both
// created, 0 (nothing created) for a file that is missing, malformed, of a kind the back end
// does not take, or shorter than its header says.
int texpack_load_dds(const char* path, gfx::Texture2D** tex, gfx::View** srv);
// The header checks of texpack_load_dds over bytes in memory: 1 with the format, size, mip
// count, data start and total pixel bytes, or 0.
struct DdsLayout {
    uint32_t format, width, height, mips, data_start;
    uint64_t data_bytes;
};
int texpack_parse_dds(const uint8_t* bytes, uint64_t size, DdsLayout* out);

// 0..1 per category switch (section "textures" of settings.ini), and the replacements loaded.
int texpack_category_enabled(uint32_t category);
uint32_t texpack_category_hits(uint32_t category);

// A loaded replacement: its texture, view and pack key.
struct TexPackReplacement {
    gfx::Texture2D* tex;
    gfx::View* srv;
    uint64_t key;
};

// The texture cache's step for a texture it has just decoded (texels: width x height ARGB
// words): 1 with `out` filled when the pack holds a replacement for it whose category is on
// and that loads; counts misses per texture and pauses the look-ups of one that keeps missing
// (8 misses within 3 seconds pause it for 10 seconds).
int texpack_replacement_for(const TextureStageDesc& d, const uint32_t* texels, TexPackReplacement* out);
// Forgets the miss records (the cache is emptied).
void texpack_reset_misses();

// Tests: forgets the index and the switches so the next texpack_init scans again, and
// replaces the millisecond clock of the miss records (null restores the host's).
void texpack_reset();
void texpack_set_clock(uint64_t (*now_ms)());
// Keys looked up in the index since the reset.
uint32_t texpack_lookups();
