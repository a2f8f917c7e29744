// The texture cache: 256 entries keyed by the whole stage description, replaced in rotation.
// A texture of known source size is re-decoded only when its guest bytes (or its palette)
// differ from the snapshot taken at its last upload; the others when the hash of their
// decoded texels changes.
#include "host/render/d3d11_textures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/texture.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_internal.h"
#include "host/render/d3d11_targets.h"
#include "host/render/texpack.h"
#include "host/platform/log.h"

namespace {

// Equals 4096 x 4096, so a texture of that size is still accepted; one texel more is refused by
// tex_lookup.
constexpr uint64_t kMaxTexels = 16777216;
constexpr uint64_t kMaxSourceBytes = 67108864;

// Entries own their texture, view and snapshot through release_entry. An entry counts as in use
// when tex is set; the searches test that before they compare descriptions.
TextureCacheEntry g_entries[kTextureCacheEntries];
// The 8-bit counter wraps from 255 to 0, which fits the 256 entries, so g_entries[g_rotation++]
// needs no bounds check. Another entry count would need this changed too.
uint8_t g_rotation = 0;
// Scratch shared by every decode. It grows but does not shrink between lookups, so texels past the
// current texture's count are left over from an earlier one.
std::vector<uint32_t> g_decode;
uint32_t g_uploads = 0, g_decodes = 0, g_gpu_copies = 0;
uint32_t g_unswizzle_logs = 0, g_unsupported_logs = 0, g_linear_logs = 0, g_mip_logs = 0, g_copy_logs = 0;
// -1 means the environment variable has not been read yet.
int g_aniso_env = -1;

// Counts how often one address, format and size was decoded. The palette is the last one seen and
// is not part of the match.
struct RedecodeRecord {
    uint32_t address, format, width, height, palette, count;
};
RedecodeRecord g_redecode[64];
uint32_t g_redecode_used = 0;

gfx::Device* dev() { return d3d11_device(); }
gfx::Context* ctx() { return d3d11_context(); }

// Widened before the multiplication: two 32-bit sides can overflow a 32-bit product and slip under
// the texel limit.
uint64_t texels_of(const TextureStageDesc& d) { return uint64_t{d.width} * d.height; }

// 0 marks a format whose size is not known here; tex_source_size turns it into -1. The
// block-compressed formats 12, 14 and 15 are handled there before this is asked.
uint32_t bytes_per_texel(uint32_t f) {
    switch (f) {
    case 0: case 11: case 19: case 25: case 31: return 1;
    case 2: case 3: case 4: case 5: case 16: case 17: case 28: case 29: case 36: case 37: return 2;
    case 6: case 7: case 18: case 30: case 63: case 64: case 65: return 4;
    default: return 0;
    }
}

// Direct textures skip the decode buffer and are uploaded straight from guest memory at their own
// pitch. A 640-wide one needs a pitch of at least 2560 that divides by 4; otherwise it takes the
// decode path.
bool is_direct(const TextureStageDesc& d) {
    return (d.format == 18 || d.format == 30) && uint64_t{d.pitch} >= uint64_t{d.width} * 4 &&
           d.pitch % 4 == 0;  // rows are uploaded whole texels apart
}
bool pow2(uint32_t v) { return v && !(v & (v - 1)); }

// Leaves desc as it was. Snapshot pointer and byte count are cleared together, because
// take_snapshot trusts the count to tell whether the buffer can be reused.
void release_entry(TextureCacheEntry& e) {
    gfx::safe_release(e.srv);
    gfx::safe_release(e.tex);
    std::free(e.snapshot);
    e.snapshot = nullptr;
    e.snapshot_bytes = 0;
    e.hash = 0;
    e.has_mips = e.replacement = false;
}

// Replaces level 0 only; refresh rebuilds the smaller levels afterwards. The pixel shader's
// resources are unbound first, so the texture is not bound there while it is written.
void upload(gfx::Texture2D* t, const void* data, uint32_t row_pitch) {
    unbind_ps_resources();
    const uint64_t start = d3d11_ticks();
    ctx()->UpdateSubresource(t, 0, data, row_pitch);
    d3d11_stats().upload += d3d11_ticks() - start;
    ++g_uploads;
}

// The guest bytes of the snapshot (and the palette) equal what the entry was made from.
bool snapshot_matches(const TextureCacheEntry& e, const TextureStageDesc& d, uint64_t size) {
    // A render-target copy keeps no snapshot, so its count of 0 differs from any real size and the
    // texture is decoded anew once guest memory is the source again.
    if (e.snapshot_bytes != size || !gpu_guest_range_ok(d.address, size)) return false;
    if (size && std::memcmp(e.snapshot, guest_ptr(d.address), size) != 0) return false;
    if (d.palette && (!gpu_guest_range_ok(d.palette, 1024) || std::memcmp(e.palette, guest_ptr(d.palette), 1024) != 0))
        return false;
    return true;
}

// A size of 0 or -1 drops the snapshot, yet a palette is still copied. The caller must have
// checked both guest ranges, since nothing here does. A buffer of the right size is reused.
void take_snapshot(TextureCacheEntry& e, const TextureStageDesc& d, int64_t size) {
    const uint64_t s = size > 0 ? static_cast<uint64_t>(size) : 0;
    if (e.snapshot_bytes != s) {
        std::free(e.snapshot);
        e.snapshot = nullptr;
        e.snapshot_bytes = 0;
        if (s) {
            e.snapshot = static_cast<uint8_t*>(std::malloc(s));
            if (!e.snapshot) d3d11_fatal("texture source snapshot", gfx::E_OUTOFMEMORY);
            e.snapshot_bytes = s;
        }
    }
    if (s) std::memcpy(e.snapshot, guest_ptr(d.address), s);
    if (d.palette) std::memcpy(e.palette, guest_ptr(d.palette), 1024);
}

// Called before each decode or direct upload, the first one included. Once all 64 records are
// taken, further textures go uncounted.
void note_redecode(const TextureStageDesc& d) {
    RedecodeRecord* r = nullptr;
    for (uint32_t i = 0; i < g_redecode_used && !r; ++i) {
        RedecodeRecord& c = g_redecode[i];
        if (c.address == d.address && c.format == d.format && c.width == d.width && c.height == d.height) r = &c;
    }
    if (!r && g_redecode_used < 64) {
        r = &g_redecode[g_redecode_used++];
        *r = {d.address, d.format, d.width, d.height, 0, 0};
    }
    if (!r) return;
    r->palette = d.palette;
    const uint32_t n = ++r->count;
    // p becomes the first power of ten not below the count, so a line is logged at 10, 100, 1000
    // and so on: a count of 37 gives p = 100 and stays quiet. The bound stops p at 1000000000,
    // which still fits 32 bits.
    uint32_t p = 10;
    while (p < n && p <= 100000000u) p *= 10;
    if (n == p)
        LOG_INFO(render, "[TEX] re-decode #%u: %08X fmt %X %ux%u palette %08X pitch %u", n, d.address, d.format,
                     d.width, d.height, d.palette, d.pitch);
}

// A render-target entry in use at the texture's address.
bool address_is_target(uint32_t address) {
    for (uint32_t i = 0; i < kRenderTargets; ++i) {
        const RenderTargetEntry* r = rt_entry(i);
        if (r->color && r->target.color_address == address) return true;
    }
    return false;
}

// Decodes into the decode buffer; false when the texture cannot be decoded.
bool decode(const TextureStageDesc& d) {
    const uint32_t w = d.width, h = d.height;
    if (d.format == 6 || d.format == 7) {
        // The Morton walk works for power-of-two sides only; other sizes fall through to the
        // general decoder.
        if (pow2(w) && pow2(h)) {
            if (!gpu_guest_range_ok(d.address, texels_of(d) * 4)) return false;
            if (g_unswizzle_logs < 4 && ++g_unswizzle_logs)
                LOG_INFO(render, "unswizzle fmt %X %ux%u (skip sample_tex decode)", d.format, w, h);
            morton_unswizzle(g_decode.data(), guest_ptr(d.address), w, h, 4);
            // Format 7 carries no alpha, so the top byte is forced to opaque whatever guest memory
            // holds there.
            if (d.format == 7)
                for (uint64_t i = 0; i < texels_of(d); ++i) g_decode[i] |= 0xFF000000u;
            return true;
        }
    } else if (d.format == 11 && d.palette && pow2(w) && pow2(h)) {
        if (!gpu_guest_range_ok(d.address, texels_of(d)) || !gpu_guest_range_ok(d.palette, 1024)) return false;
        // Copied once to a local table; a one-byte index cannot reach past its 256 colours.
        uint32_t palette[256];
        std::memcpy(palette, guest_ptr(d.palette), sizeof palette);
        const uint8_t* src = guest_ptr(d.address);
        uint32_t* out = g_decode.data();
        morton_walk(w, h, [&](size_t to, uint32_t from) { out[to] = palette[src[from]]; });
        return true;
    }
    // The decoder takes the description as ten words in exactly this order.
    const uint32_t words[10] = {d.address, d.width, d.height, d.pitch, d.format, d.wrap_u, d.wrap_v, d.mip_levels, d.filter, d.palette};
    if (nv2a_decode_texture_rgba(words, g_decode.data())) return true;
    if (g_unsupported_logs < 16 && ++g_unsupported_logs)
        LOG_INFO(render, "unsupported texture %08X fmt %X %ux%u", d.address, d.format, w, h);
    return false;
}

// Xor-then-multiply over whole texels, so both values and their order count. The texel count is
// passed in because g_decode may be longer than the current texture.
uint64_t content_hash(uint64_t texels) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint64_t i = 0; i < texels; ++i) h = (h ^ g_decode[i]) * 0x100000001B3ull;
    return h;
}

// A render target of the same size as the texture, copied on the GPU at its scaled size.
TextureCacheEntry* tex_from_render_target(RenderTargetEntry* r, const TextureStageDesc& d) {
    // A texture that views only part of the target, or a different size, cannot be served by a
    // whole-resource copy; null sends tex_lookup to the readback path.
    if (!r->color || d.width != r->target.width || d.height != r->target.height) return nullptr;
    TextureCacheEntry* e = nullptr;
    for (TextureCacheEntry& c : g_entries)
        if (c.tex && std::memcmp(&c.desc, &d, sizeof d) == 0) {
            e = &c;
            break;
        }
    // The target is about to be a copy source, so it is first taken off the output and shader
    // slots. The resolve must precede the copy, which reads r->color and not the multisampled
    // texture.
    ctx()->OMSetRenderTargets(nullptr, nullptr);
    unbind_ps_resources();
    rt_resolve_msaa(r);
    // The copy keeps the target's scaled size: a 640x480 target at scale 2 gives a 1280x960
    // texture.
    const uint32_t sw = d.width * r->scale, sh = d.height * r->scale;
    // CopyResource needs equal dimensions, level counts and compatible formats. An entry decoded
    // earlier at guest size, or with a mip chain, fails this test and is rebuilt below.
    if (e && e->tex->desc.width == sw && e->tex->desc.height == sh && e->tex->desc.mip_levels == 1 &&
        e->tex->desc.format == gfx::FORMAT_B8G8R8A8_UNORM) {
        ctx()->CopyResource(e->tex, r->color);
        d3d11_wait_idle(5000);
        // The empty description and size 0 drop the snapshot without touching the palette. With a
        // kept snapshot, a later lookup could match old guest bytes and return this target picture
        // as if it were decoded from them.
        take_snapshot(*e, TextureStageDesc{}, 0);
        e->hash = 0;
        return e;
    }
    // A matching entry is rebuilt in its own slot, so one description does not end up in two
    // entries.
    if (!e) e = &g_entries[g_rotation++];
    release_entry(*e);
    gfx::Texture2DDesc td;
    td.width = sw;
    td.height = sh;
    td.format = gfx::FORMAT_B8G8R8A8_UNORM;
    td.bind = gfx::BIND_SHADER_RESOURCE;
    d3d11_check(dev()->CreateTexture2D(td, nullptr, &e->tex), "ID3D11Device_CreateTexture2D(dev,&td,NULL,&t->tex)");
    ctx()->CopyResource(e->tex, r->color);
    d3d11_check(dev()->CreateShaderResourceView(e->tex, &e->srv),
                "ID3D11Device_CreateShaderResourceView(dev,(ID3D11Resource*)t->tex,NULL,&t->srv)");
    d3d11_wait_idle(5000);
    e->desc = d;
    if (g_copy_logs < 8 && ++g_copy_logs)
        LOG_INFO(render, "RT\u2192SRV GPU copy %08X %ux%u scale %dx (skip readback/decode)", d.address, d.width,
                     d.height, r->scale);
    return e;
}

// Uploads level 0 of a decoded or direct texture into an existing entry's texture.
void refresh(TextureCacheEntry& e, const TextureStageDesc& d) {
    if (is_direct(d)) upload(e.tex, guest_ptr(d.address), d.pitch);
    else upload(e.tex, g_decode.data(), d.width * 4);
    if (e.has_mips) ctx()->GenerateMips(e.srv);
}

// Takes the next slot in rotation, whatever it held. Hash and snapshot are left empty for
// tex_lookup to fill in.
TextureCacheEntry* make_entry(const TextureStageDesc& d) {
    TextureCacheEntry& e = g_entries[g_rotation++];
    release_entry(e);
    const bool direct = is_direct(d);
    // The X8 format makes the sampler read alpha as opaque, so direct format 30 texels need no
    // patching.
    const bool x8 = direct && d.format == 30;
    // Both filter fields equal to 1, as in 0x01010000, mean that no smaller levels are wanted.
    const bool point = ((d.filter >> 16) & 0xFF) == 1 && ((d.filter >> 24) & 0xF) == 1;
    const bool large_linear = (d.format == 18 || d.format == 30) && d.width >= 320 && d.height >= 240;
    gfx::Texture2DDesc td;
    td.width = d.width;
    td.height = d.height;
    td.format = x8 ? gfx::FORMAT_B8G8R8X8_UNORM : gfx::FORMAT_B8G8R8A8_UNORM;
    const gfx::SubresourceData data{direct ? static_cast<const void*>(guest_ptr(d.address)) : g_decode.data(),
                                    direct ? d.pitch : d.width * 4};
    // A single-level texture is created with its data in one step. That bypasses upload, so the
    // time and the upload count are added here.
    if (point || d.width < 4 || d.height < 4 || large_linear) {
        td.bind = gfx::BIND_SHADER_RESOURCE;
        const uint64_t start = d3d11_ticks();
        d3d11_check(dev()->CreateTexture2D(td, &data, &e.tex), "ID3D11Device_CreateTexture2D(dev,&td,&data,&t->tex)");
        d3d11_stats().upload += d3d11_ticks() - start;
        ++g_uploads;
        d3d11_check(dev()->CreateShaderResourceView(e.tex, &e.srv),
                    "ID3D11Device_CreateShaderResourceView(dev,(ID3D11Resource*)t->tex,NULL,&t->srv)");
        if (x8 && g_linear_logs < 4 && ++g_linear_logs)
            LOG_INFO(render, "LIN_X8R8G8B8 %08X %ux%u as B8G8R8X8", d.address, d.width, d.height);
    } else {
        // 0 asks for the full chain. Initial data would then be needed for every level, so the
        // texture is created empty and filled by refresh; GenerateMips requires the render-target
        // binding.
        td.mip_levels = 0;
        td.bind = gfx::BIND_SHADER_RESOURCE | gfx::BIND_RENDER_TARGET;
        d3d11_check(dev()->CreateTexture2D(td, nullptr, &e.tex), "ID3D11Device_CreateTexture2D(dev,&td,NULL,&t->tex)");
        d3d11_check(dev()->CreateShaderResourceView(e.tex, &e.srv),
                    "ID3D11Device_CreateShaderResourceView(dev,(ID3D11Resource*)t->tex,NULL,&t->srv)");
        // Must be set before refresh, which generates the smaller levels only when it sees this
        // flag.
        e.has_mips = true;
        refresh(e, d);
        if (g_mip_logs < 16 && ++g_mip_logs)
            LOG_INFO(render, "mip chain %08X fmt %X %ux%u filter %08X aniso %u", d.address, d.format, d.width,
                         d.height, d.filter, tex_anisotropy());
    }
    e.desc = d;
    return &e;
}

}  // namespace

// Counts level 0 only. tex_lookup uses the result for the range check and the snapshot alike.
int64_t tex_source_size(const TextureStageDesc& d) {
    const uint64_t w = d.width, h = d.height;
    // Blocks cover 4x4 texels, rounded up: 64x64 gives 16 * 16 * 8 = 2048 bytes, and 5x5 takes 2 *
    // 2 * 8 = 32.
    if (d.format == 12) return static_cast<int64_t>(((h + 3) / 4) * ((w + 3) / 4) * 8);
    if (d.format == 14 || d.format == 15) return static_cast<int64_t>(((h + 3) / 4) * ((w + 3) / 4) * 16);
    const uint64_t bpp = bytes_per_texel(d.format);
    if (!bpp) return -1;
    // The last row ends at its final texel and not at the pitch: 640x480 at 4 bytes with pitch
    // 2816 covers 2816 * 479 + 2560 = 1351424 bytes.
    if (!nv2a_format_is_swizzled(d.format) && d.pitch && h) return static_cast<int64_t>(uint64_t{d.pitch} * (h - 1) + bpp * w);
    return static_cast<int64_t>(w * h * bpp);
}

// Brings guest memory up to date with the render targets, then tries the snapshot, a decode, a
// texture-pack replacement, a refresh in place and at last a new entry. The rotation may reuse the
// returned entry in a later lookup, so the pointer is not for keeping.
TextureCacheEntry* tex_lookup(const TextureStageDesc& d) {
    const uint64_t texels = texels_of(d);
    if (texels == 0 || texels > kMaxTexels) return nullptr;

    // A dirty target holds a newer picture than guest memory. If it cannot be copied on the GPU it
    // is read back, and the guest bytes are decoded as usual.
    for (uint32_t i = 0; i < kRenderTargets; ++i) {
        RenderTargetEntry* r = rt_entry(i);
        if (!r->dirty || !r->color || r->target.color_address != d.address) continue;
        if (TextureCacheEntry* e = tex_from_render_target(r, d)) {
            d3d11_stats().rt_decodes++;
            ++g_gpu_copies;
            return e;
        }
        rt_readback_now(r);
        break;
    }
    // Copies waiting in staging have to land before the snapshot comparison below, or the old
    // bytes would still match and a stale texture would be returned.
    for (uint32_t i = 0; i < kRenderTargets; ++i) {
        RenderTargetEntry* r = rt_entry(i);
        if (r->pending && r->target.color_address == d.address) rt_write_back(r);
    }

    const int64_t size = tex_source_size(d);
    if (size > static_cast<int64_t>(kMaxSourceBytes)) return nullptr;
    // Direct uploads and snapshots read guest memory without a check of their own and rely on this
    // one.
    if (size >= 0 && !gpu_guest_range_ok(d.address, static_cast<uint64_t>(size))) return nullptr;
    if (d.palette && !gpu_guest_range_ok(d.palette, 1024)) return nullptr;

    TextureCacheEntry* found = nullptr;
    for (TextureCacheEntry& c : g_entries)
        if (c.tex && std::memcmp(&c.desc, &d, sizeof d) == 0) {
            found = &c;
            break;
        }
    if (found && size >= 0 && snapshot_matches(*found, d, static_cast<uint64_t>(size))) return found;

    // Sized even for direct textures, because the texture-pack lookup below copies their rows
    // here.
    if (g_decode.size() < texels) g_decode.resize(texels);
    D3d11Stats& s = d3d11_stats();
    s.decodes++;
    s.texels += texels;
    note_redecode(d);
    const bool at_target = address_is_target(d.address);
    if (at_target) s.rt_decodes++;

    const bool direct = is_direct(d);
    uint64_t hash = 0;
    if (!direct) {
        const uint64_t start = d3d11_ticks();
        ++g_decodes;
        const bool ok = decode(d);
        s.tex_decode += d3d11_ticks() - start;
        if (!ok) return nullptr;
        // Without a source size there is no snapshot, so such a texture is decoded at each lookup
        // and the hash only saves the upload.
        if (size < 0) {
            hash = content_hash(texels);
            if (found && found->hash == hash && !found->replacement) return found;
        }
    }
    // A render-target copy of format 30 is not the B8G8R8X8 texture a decode makes; one at a
    // scaled size cannot take the decoded level. Both are made afresh.
    if (found && !found->replacement &&
        ((d.format == 30 && found->tex->desc.format != gfx::FORMAT_B8G8R8X8_UNORM) || found->tex->desc.width != d.width ||
         found->tex->desc.height != d.height)) {
        release_entry(*found);
        found = nullptr;
    }

    const bool large_linear = (d.format == 18 || d.format == 30) && d.width >= 320 && d.height >= 240;
    if (d3d11_hires_textures() && !large_linear && !at_target) {
        TexPackReplacement rep{};
        // A direct texture was not decoded, so its rows are packed without pitch gaps to give the
        // pack the same layout as decoded texels.
        if (direct) {
            for (uint32_t y = 0; y < d.height; ++y) {
                std::memcpy(&g_decode[size_t{y} * d.width], guest_ptr(d.address + y * d.pitch), size_t{d.width} * 4);
                if (d.format == 30)
                    for (uint32_t x = 0; x < d.width; ++x) g_decode[size_t{y} * d.width + x] |= 0xFF000000u;
            }
        }
        if (texpack_replacement_for(d, g_decode.data(), &rep)) {
            TextureCacheEntry& e = found ? *found : g_entries[g_rotation++];
            // The old resources go first; the entry then owns the replacement's texture and view,
            // and release_entry frees them.
            release_entry(e);
            e.tex = rep.tex;
            e.srv = rep.srv;
            e.has_mips = e.replacement = true;
            e.desc = d;
            e.hash = hash ? hash : rep.key;
            take_snapshot(e, d, size);
            return &e;
        }
    }

    // The checks above leave an entry of matching size here, so its texture is overwritten and its
    // slot kept.
    if (found && !found->replacement) {
        refresh(*found, d);
        found->hash = hash;
        take_snapshot(*found, d, size);
        return found;
    }
    // A replacement that no longer applies cannot take the decoded texels. make_entry uses another
    // slot, so without this release the old entry would still answer for the description.
    if (found) release_entry(*found);
    TextureCacheEntry* e = make_entry(d);
    e->hash = hash;
    take_snapshot(*e, d, size);
    return e;
}

int tex_anisotropy() {
    // The override is asked for at each call; the environment is read once and kept until
    // tex_cache_reset.
    if (const int o = d3d11_anisotropy_override(); o > 0) return o;
    if (g_aniso_env < 0) {
        const char* v = std::getenv("ZUZAZE_D3D11_ANISO");
        if (!v || !*v) {
            g_aniso_env = 4;
        } else {
            const long n = std::strtol(v, nullptr, 10);
            // Rounds down to 1, 2, 4, 8 or 16: 12 gives 8 and 3 gives 2. Text that is not a number
            // parses as 0 and gives 1.
            g_aniso_env = n > 15 ? 16 : n > 7 ? 8 : n >= 4 ? 4 : n >= 2 ? 2 : 1;
        }
    }
    return g_aniso_env;
}

void tex_cache_release_all() {
    for (TextureCacheEntry& e : g_entries) release_entry(e);
    g_rotation = 0;
    texpack_reset_misses();
}

void tex_cache_reset() {
    tex_cache_release_all();
    g_decode.clear();
    g_decode.shrink_to_fit();
    g_uploads = g_decodes = g_gpu_copies = 0;
    g_unswizzle_logs = g_unsupported_logs = g_linear_logs = g_mip_logs = g_copy_logs = 0;
    g_aniso_env = -1;
    g_redecode_used = 0;
}

TexCacheProbe tex_cache_probe() { return TexCacheProbe{g_uploads, g_decodes, g_gpu_copies, g_rotation}; }
// The index wraps, so 256 names entry 0 again.
TextureCacheEntry* tex_cache_entry(uint32_t i) { return &g_entries[i % kTextureCacheEntries]; }
