// The texture pack: the index of replacement files, the texture key, DDS loading and the
// texture cache's replacement step with its miss records.
#include "host/render/render_config.h"
#include "host/render/texpack.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/platform/clock.h"
#include "host/platform/files.h"
#include "host/platform/folder_walk.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"
#include "host/platform/texture_pack_folders.h"
#include "host/render/d3d11_backend.h"
#include "host/render/settings_ini.h"
#include "host/platform/log.h"

// The kinds are settings.ini's texture switches after "enabled", in their order.
const char* const kTexpackCategories[kTexpackCategoryCount] = {
    kTextureSettings[kSettingCrowd].key,    kTextureSettings[kSettingImages].key, kTextureSettings[kSettingParticle].key,
    kTextureSettings[kSettingStadiums].key, kTextureSettings[kSettingTeams].key,  kTextureSettings[kSettingTextures].key};
// texpack_init reads the switch of category c from schema row c + 1, so the schema must hold one
// row more than there are categories.
static_assert(kTexpackCategoryCount == kTextureSettingCount - 1);

namespace {

// Index of the last entry of kTexpackCategories. Files outside a folder named after a category are
// counted and switched under it.
constexpr uint32_t kOtherCategory = 5;
constexpr int kMaxDepth = 8;

std::vector<TexturePackEntry> g_index;
// Where each key's entry is in g_index: a pack of many thousand files costs no more per file.
std::unordered_map<uint64_t, uint32_t> g_index_of;
bool g_scanned = false;
int g_enabled[kTexpackCategoryCount] = {1, 1, 1, 1, 1, 1};
uint32_t g_hits[kTexpackCategoryCount] = {};
uint32_t g_dds_logs = 0;
uint64_t (*g_clock)() = nullptr;
uint32_t g_lookups = 0;

uint64_t now_ms() { return g_clock ? g_clock() : platform_tick_ms(); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A replacement file: longer than 20 characters, 16 hexadecimal digits first, ".dds" last.
bool qualifies(const std::string& name, uint64_t* key) {
    // Sixteen digits and ".dds" make exactly 20 characters, so a name needs at least one more
    // character between them to pass.
    if (name.size() <= 20 || strcasecmp(name.c_str() + name.size() - 4, ".dds") != 0) return false;
    for (size_t i = 0; i < 16; ++i)
        if (!is_hex(name[i])) return false;
    *key = std::strtoull(name.substr(0, 16).c_str(), nullptr, 16);
    return true;
}

// The map receives the index the entry is about to have, so emplace must come before push_back.
// For a duplicate key emplace inserts nothing and the list stays as it was.
void add_file(uint64_t key, uint8_t category, const std::string& path) {
    // The first file found for a key stays.
    if (!g_index_of.emplace(key, static_cast<uint32_t>(g_index.size())).second) return;
    g_index.push_back(TexturePackEntry{key, category, path});
}

uint32_t rd32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Bytes per 4 x 4 block for the compressed formats, 0 for the plain 32-bit ones and -1 for a
// format the pack does not take. Callers tell the three apart by sign.
int block_bytes(uint32_t format) {
    switch (format) {
    case gfx::FORMAT_R8G8B8A8_UNORM:
    case gfx::FORMAT_B8G8R8A8_UNORM: return 0;
    case gfx::FORMAT_BC1_UNORM: return 8;
    case gfx::FORMAT_BC2_UNORM:
    case gfx::FORMAT_BC3_UNORM:
    case gfx::FORMAT_BC7_UNORM: return 16;
    default: return -1;
    }
}

// Sizes one mip level, rounding compressed sizes up to whole blocks. A 256 x 256 BC1 level has a
// pitch of 8 * 64 = 512 bytes and 64 block rows, 32768 bytes in all; a 2 x 2 level still takes one
// block of 8 bytes.
void level_pitch(uint32_t format, uint32_t w, uint32_t h, uint32_t* pitch, uint64_t* bytes) {
    const int bb = block_bytes(format);
    if (bb > 0) {
        *pitch = static_cast<uint32_t>(bb) * ((w + 3) / 4);
        *bytes = uint64_t{*pitch} * ((h + 3) / 4);
    } else {
        *pitch = 4 * w;
        *bytes = uint64_t{4} * w * h;
    }
}

// Miss records: per texture (address, width, height), the misses of the current run.
struct PackMissRecord {
    uint32_t address, width, height, misses;
    // Both are clock times in milliseconds. A retry_after of 0 means lookups for this texture are
    // not paused.
    uint64_t first_miss, retry_after;
};
PackMissRecord g_misses[128];
uint32_t g_miss_used = 0;

// Finds the record of a texture by address, width and height, or starts a fresh one. The reference
// points into the fixed array, and a later call for another texture may reuse its slot.
PackMissRecord& pack_miss_entry(const TextureStageDesc& d) {
    for (uint32_t i = 0; i < g_miss_used; ++i) {
        PackMissRecord& r = g_misses[i];
        if (r.address == d.address && r.width == d.width && r.height == d.height) return r;
    }
    // Once all 128 slots are taken, address bits 12 to 18 choose the one to overwrite: address
    // 0x00123000 gives 0x123 & 127 = 35. The evicted texture loses its miss count and any pause.
    PackMissRecord& r = g_miss_used < 128 ? g_misses[g_miss_used++] : g_misses[(d.address >> 12) & 127];
    r = PackMissRecord{d.address, d.width, d.height, 0, 0, 0};
    return r;
}

// ZUZAZE_TEXPACK_DIAG: each key's first hit or miss logged, up to 4,096 keys.
int g_diag = -1;
std::vector<uint64_t> g_diag_keys;
uint32_t g_diag_hits = 0, g_diag_misses = 0;

void diag(const TextureStageDesc& d, uint64_t key, const TexturePackEntry* e) {
    // -1 means the switch has not been read yet; texpack_reset puts it back, so a new
    // configuration is picked up.
    if (g_diag < 0) {
        g_diag = render_config().texpack_diag;
    }
    if (!g_diag || g_diag_keys.size() >= 4096) return;
    for (uint64_t k : g_diag_keys)
        if (k == key) return;
    g_diag_keys.push_back(key);
    (e ? g_diag_hits : g_diag_misses)++;
    LOG_INFO(render, "[PACK] %s %016llX%s %08X fmt %X %ux%u pal %08X (hits %u miss %u)%s%s", e ? "HIT " : "miss",
                 static_cast<unsigned long long>(key), "", d.address, d.format, d.width, d.height, d.palette, g_diag_hits,
                 g_diag_misses, e ? " " : "", e ? e->path.c_str() : "");
}

// What a scan leaves out, for its one line: replacement files whose path the system cannot open.
struct LeftOut {
    uint64_t files = 0;
    std::string first;
};

platform::WalkStep scan_entry(const platform::WalkEntry& e, uint32_t* category_below, void* user) {
    // This comes before the folder test, so a folder whose name begins with a dot is not entered
    // either.
    if (e.name[0] == '.') return platform::WalkStep::next;
    if (e.kind == platform::WalkKind::folder) {
        // Only folders at depth 0 choose a category by name, in any letter case. Deeper folders
        // leave the category they were given, so a subfolder's name has no effect on it.
        if (e.depth == 0) {
            *category_below = kOtherCategory;
            for (uint32_t c = 0; c < kTexpackCategoryCount; ++c)
                if (strcasecmp(e.name, kTexpackCategories[c]) == 0) *category_below = c;
        }
        return platform::WalkStep::enter;
    }
    uint64_t key;
    if (!qualifies(e.name, &key)) return platform::WalkStep::next;
    // Every path the system takes is kept whole, however long; a longer one is left out and
    // named, never cut: a cut path could name another file.
    if (texture_pack_path_usable(e.path)) {
        add_file(key, static_cast<uint8_t>(e.tag), e.path);
    } else if (auto* left_out = static_cast<LeftOut*>(user); left_out->files++ == 0) {
        left_out->first = e.path;
    }
    return platform::WalkStep::next;
}

}  // namespace

void texpack_scan_folder(const std::string& folder, int depth, uint8_t category) {
    LeftOut left_out;
    platform::WalkVisitor visitor;
    visitor.visit = scan_entry;
    visitor.user = &left_out;
    platform::WalkBounds bounds;
    // The starting depth counts against the limit: from depth 0 the walk may go 8 levels down,
    // from depth 3 only 5, and from 8 or more the bound is 0.
    bounds.max_depth = std::max(kMaxDepth - depth, 0);
    // Links are followed (a pack, or part of one, may be a link to another disk); the walk
    // enters each folder once and ends at its bound, whatever the links.
    const platform::WalkResult r = platform::walk_folders(folder, platform::WalkLinks::follow, category, visitor, bounds);
    if (r.end == platform::WalkEnd::bounded)
        LOG_WARN(render, "texture pack: %s", platform::walk_bounded_text(folder, r).c_str());
    if (left_out.files)
        LOG_WARN(render,
                 "texture pack: %llu replacement file(s) below %s left out: their paths are longer than the %d "
                 "bytes the system opens, the first %s",
                 static_cast<unsigned long long>(left_out.files), folder.c_str(), PATH_MAX - 1, left_out.first.c_str());
}

void texpack_init() {
    if (g_scanned) return;
    // Set before the work, so the folders are scanned once even when they hold no replacements.
    // Only texpack_reset allows another scan.
    g_scanned = true;
    if (const std::string ini_path = settings_ini_path(); !ini_path.empty()) {
        IniDocument ini;
        ini.load(ini_path);
        d3d11_set_hires_textures(kTextureSettings[kSettingHires].host_index_in(ini));
        for (uint32_t c = 0; c < kTexpackCategoryCount; ++c) g_enabled[c] = kTextureSettings[c + 1].host_index_in(ini);
    }
    // The order of the folders matters: when two of them hold a file for the same key, add_file
    // keeps the one scanned first.
    for (const std::string& folder : texture_pack_folders({render_config().texpack, program_folder()}))
        texpack_scan_folder(folder, 0, kOtherCategory);
    if (!g_index.empty())
        LOG_INFO(render, "texture pack: %d replacement(s) (hires=%d)", static_cast<int>(g_index.size()),
                     d3d11_hires_textures());
}

// The first call does the whole folder scan, so it can take far longer than later ones.
int texpack_available() {
    texpack_init();
    return g_index.empty() ? 0 : 1;
}

const TexturePackEntry* texpack_entries(uint32_t* count) {
    *count = static_cast<uint32_t>(g_index.size());
    // The pointer goes straight into the index and holds only until a scan adds entries or
    // texpack_reset clears them. Nothing is scanned here; the caller sees what is already indexed.
    return g_index.data();
}

namespace {

// CRC-32 (ISO-HDLC, reflected 0xEDB88320) eight bytes at a time, from tables built on first use.
struct Crc32Tables {
    // t[0] is the usual one-byte table. t[k][i] is the effect of byte i after k further zero
    // bytes, which lets eight lookups be combined with XOR in one step.
    uint32_t t[8][256];
    Crc32Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

// Works on the raw register, without the inversion at either end, so calls can be chained over
// separate buffers. texpack_hash supplies the starting ones and inverts the final result.
uint32_t crc32_update(uint32_t crc, const uint8_t* p, uint64_t n) {
    static const Crc32Tables tables;
    const auto& t = tables.t;
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t lo, hi;
        // Loading through memcpy allows any alignment of p. The table order below takes the lowest
        // byte of lo as the first byte in memory, which holds on a little-endian machine.
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
              t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    // The last 0 to 7 bytes go one at a time and give the same result as the wide step would.
    for (; n; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Adler-32 (RFC 1950): the sums reduced after at most 5,552 bytes, before they can overflow.
void adler32_update(uint32_t* a, uint32_t* b, const uint8_t* p, uint64_t n) {
    while (n) {
        const uint64_t run = n < 5552 ? n : 5552;
        for (uint64_t i = 0; i < run; ++i) {
            *a += p[i];
            *b += *a;
        }
        *a %= 65521;
        *b %= 65521;
        p += run;
        n -= run;
    }
}

}  // namespace

// Builds the key from a CRC-32 in the high half and an Adler-32 in the low half, both run over
// width, height and then the texels. The size is written low byte first, so 64 becomes 40 00 00 00
// in hexadecimal. Equal texels shaped 64 x 32 and 32 x 64 are thus hashed as different inputs.
// Replacement file names carry this key, so any change here stops existing packs from matching.
uint64_t texpack_hash(uint32_t width, uint32_t height, const uint32_t* texels) {
    uint8_t size[8];
    for (int i = 0; i < 4; ++i) {
        size[i] = static_cast<uint8_t>(width >> (8 * i));
        size[4 + i] = static_cast<uint8_t>(height >> (8 * i));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(texels);
    const uint64_t n = uint64_t{width} * height * 4;
    uint32_t crc = crc32_update(crc32_update(0xFFFFFFFFu, size, 8), bytes, n);
    uint32_t a = 1, b = 0;
    adler32_update(&a, &b, size, 8);
    adler32_update(&a, &b, bytes, n);
    // Both Adler sums are below 65521 after the reduction, so b fits the upper 16 bits and a the
    // lower without overlap.
    return uint64_t{~crc} << 32 | (b << 16 | a);
}

// Checks a DDS header and fills out only when every check has passed. Here size is the length of
// the whole file, while p needs just the header bytes: 128, or 148 with the DX10 extension. That
// lets the loader validate a file before it allocates memory for the pixels.
int texpack_parse_dds(const uint8_t* p, uint64_t size, DdsLayout* out) {
    if (size < 128 || std::memcmp(p, "DDS ", 4) != 0 || rd32(p + 4) != 124 || rd32(p + 76) != 32) return 0;
    if (rd32(p + 112) & 0x20FE00u) return 0;  // cube map, its faces, volume
    const uint32_t h = rd32(p + 12), w = rd32(p + 16);
    if (w < 1 || w > 16384 || h < 1 || h > 16384) return 0;
    uint32_t mips = rd32(p + 28);
    if (mips == 0) mips = 1;
    uint32_t levels = 1;
    // Counts the halvings of the longer side down to 1: 256 x 64 gives 9 levels, so a header
    // claiming 10 is refused. The largest side, 16384, gives 15, which is also the length of the
    // loader's init array.
    for (uint32_t m = w > h ? w : h; m > 1; m >>= 1) ++levels;
    if (mips > levels || mips > 15) return 0;
    uint32_t format = 0, start = 128;
    const uint32_t flags = rd32(p + 80);
    if (flags & 0x4) {
        const uint8_t* cc = p + 84;
        if (std::memcmp(cc, "DX10", 4) == 0) {
            if (size < 148) return 0;
            format = rd32(p + 128);
            if (rd32(p + 132) != 3 || (rd32(p + 136) & 0x4) || rd32(p + 140) != 1) return 0;
            // The extension adds 20 bytes, so the pixels start at 148 instead of 128. Its format
            // field is taken as read and judged by block_bytes below.
            start = 148;
        } else if (std::memcmp(cc, "DXT1", 4) == 0) {
            format = gfx::FORMAT_BC1_UNORM;
        } else if (std::memcmp(cc, "DXT3", 4) == 0) {
            format = gfx::FORMAT_BC2_UNORM;
        } else if (std::memcmp(cc, "DXT5", 4) == 0) {
            format = gfx::FORMAT_BC3_UNORM;
        } else {
            return 0;
        }
    } else if ((flags & 0x40) && rd32(p + 88) == 32 && rd32(p + 96) == 0xFF00 && rd32(p + 104) == 0xFF000000u) {
        // The masks apply to a little-endian word, so red at 0xFF0000 is the third byte in memory
        // and the order is B, G, R, A.
        const uint32_t r = rd32(p + 92), b = rd32(p + 100);
        if (r == 0xFF0000 && b == 0xFF) format = gfx::FORMAT_B8G8R8A8_UNORM;
        else if (r == 0xFF && b == 0xFF0000) format = gfx::FORMAT_R8G8B8A8_UNORM;
        else return 0;
    } else {
        return 0;
    }
    const int bb = block_bytes(format);
    // Only the top level must consist of whole blocks. Smaller levels may drop below 4 texels,
    // since level_pitch rounds them up.
    if (bb < 0 || (bb > 0 && (w % 4 || h % 4))) return 0;
    // Sums all levels, in 64 bits. A BC1 texture of 8 x 8 with 4 levels needs 32 + 8 + 8 + 8 = 56
    // bytes, so its file must have at least 184. Extra bytes at the end are accepted.
    uint64_t total = 0;
    for (uint32_t l = 0, lw = w, lh = h; l < mips; ++l, lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1) {
        uint32_t pitch;
        uint64_t bytes;
        level_pitch(format, lw, lh, &pitch, &bytes);
        total += bytes;
    }
    if (size < start + total) return 0;
    *out = DdsLayout{format, w, h, mips, start, total};
    return 1;
}

int texpack_load_dds(const char* path, gfx::Texture2D** tex, gfx::View** srv) {
    *tex = nullptr;
    *srv = nullptr;
    // Only a regular file is read: a pipe under a replacement's name would hold the drawing thread.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(platform::file_fopen_regular(path), std::fclose);
    if (!f) return 0;
    // Room for the longest header. The buffer is zeroed, so a file shorter than 148 bytes leaves
    // defined bytes behind what was read.
    uint8_t head[148] = {};
    const size_t got = std::fread(head, 1, sizeof head, f.get());
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return 0;
    const long file_size = std::ftell(f.get());
    if (file_size < 0 || got < 128) return 0;
    DdsLayout l;
    if (!texpack_parse_dds(head, static_cast<uint64_t>(file_size), &l)) return 0;
    std::vector<uint8_t> data;
    // The size was checked against the file's real length, so a false header cannot cause an
    // allocation larger than the file.
    data.resize(l.data_bytes);
    if (std::fseek(f.get(), l.data_start, SEEK_SET) != 0 || std::fread(data.data(), 1, data.size(), f.get()) != data.size()) return 0;
    gfx::SubresourceData init[15];
    uint64_t at = 0;
    for (uint32_t i = 0, lw = l.width, lh = l.height; i < l.mips; ++i, lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1) {
        uint64_t bytes;
        level_pitch(l.format, lw, lh, &init[i].row_pitch, &bytes);
        // Points into data, which must not be resized or freed before CreateTexture2D has read the
        // levels.
        init[i].data = data.data() + at;
        init[i].level_bytes = static_cast<uint32_t>(bytes);
        at += bytes;
    }
    gfx::Texture2DDesc td;
    td.width = l.width;
    td.height = l.height;
    td.mip_levels = l.mips;
    td.format = static_cast<gfx::Format>(l.format);
    td.usage = gfx::USAGE_IMMUTABLE;
    td.bind = gfx::BIND_SHADER_RESOURCE;
    gfx::Device* dev = d3d11_device();
    if (!dev || gfx::failed(dev->CreateTexture2D(td, init, tex))) return 0;
    if (gfx::failed(dev->CreateShaderResourceView(*tex, srv))) {
        gfx::safe_release(*tex);
        return 0;
    }
    // The increment inside the condition is never zero here; it only counts, which limits the log
    // to the first eight loads.
    if (g_dds_logs < 8 && ++g_dds_logs)
        LOG_INFO(render, "DDS replacement %ux%u fmt %u, %u mips: %s", l.width, l.height, l.format, l.mips, path);
    return 1;
}

int texpack_category_enabled(uint32_t c) { return c < kTexpackCategoryCount ? g_enabled[c] : 0; }
uint32_t texpack_category_hits(uint32_t c) { return c < kTexpackCategoryCount ? g_hits[c] : 0; }

// Looks for a replacement in steps of rising cost: the miss record, the hash over all texels, the
// index, and last the file. It returns 1 only with texture, view and key set in out; on 0 the
// caller keeps its own texture.
int texpack_replacement_for(const TextureStageDesc& d, const uint32_t* texels, TexPackReplacement* out) {
    PackMissRecord& m = pack_miss_entry(d);
    const uint64_t now = now_ms();
    // A paused texture returns before its texels are hashed, which is the work the pause saves.
    // Once the time is reached, the count starts afresh.
    if (m.retry_after) {
        if (now < m.retry_after) return 0;
        m.retry_after = 0;
        m.misses = 0;
    }
    const uint64_t key = texpack_hash(d.width, d.height, texels);
    ++g_lookups;
    texpack_init();
    const TexturePackEntry* found = nullptr;
    if (key)
        if (const auto at = g_index_of.find(key); at != g_index_of.end()) found = &g_index[at->second];
    diag(d, key, found);
    if (found) {
        // A key in the index clears the count even if its category is off or its file fails to
        // load, so only unknown keys lead to a pause.
        m.misses = 0;
        if (found->path.empty() || !texpack_category_enabled(found->category)) return 0;
        if (!texpack_load_dds(found->path.c_str(), &out->tex, &out->srv)) return 0;
        g_hits[found->category]++;
        out->key = key;
        return 1;
    }
    // Eight misses within 3000 ms of the first pause the texture for 10000 ms. With the first at
    // 1000 and the eighth at 2400, the next hash waits until 12400. The window is measured from
    // the first miss and does not slide, so a miss at 4001 begins a new run.
    if (m.misses && now - m.first_miss <= 3000) {
        if (++m.misses == 8) m.retry_after = now + 10000;
    } else {
        m.first_miss = now;
        m.misses = 1;
    }
    return 0;
}

// Dropping the count is enough, because pack_miss_entry fills a slot completely before it is used
// again. Running pauses end too.
void texpack_reset_misses() { g_miss_used = 0; }

uint32_t texpack_lookups() { return g_lookups; }

// Returns to the state before the first scan, so the next texpack_init reads settings and folders
// again. List and map are cleared together because the map holds positions in the list. A clock
// set through texpack_set_clock stays in place.
void texpack_reset() {
    g_index.clear();
    g_index_of.clear();
    g_scanned = false;
    for (int& e : g_enabled) e = 1;
    for (uint32_t& h : g_hits) h = 0;
    g_dds_logs = 0;
    g_miss_used = 0;
    g_lookups = 0;
    g_diag = -1;
    g_diag_keys.clear();
    g_diag_hits = g_diag_misses = 0;
}

// Null brings back the platform clock. Stored miss times are compared with the new clock as they
// are, so a switch between unrelated clocks calls for texpack_reset_misses.
void texpack_set_clock(uint64_t (*now)()) { g_clock = now; }
