// The movie device's textures over OpenGL: the DXGI formats of its table, cube and volume
// textures, level uploads, staging copies that can be written back, buffer uploads.
#include "host/platform/gfx_movie.h"

#include <algorithm>
#include <vector>

#include "host/platform/gfx_gl.h"

namespace gfx {
namespace {

// Creates, fills, copies and reads back textures whose formats come from a table keyed by DXGI
// number. create_texture refuses a number without a row, and the transfer functions look the row
// up again from the texture's desc. A staging texture has no GL texture, only a pixel buffer of
// tight rows: copy_to_staging fills it, map_staging shows it to the CPU and copy_from_staging
// sends it back. Multisampled textures pass through a temporary single-sampled twin and a blit,
// since pixel transfers can't address them. The functions that touch GL need a current context.
constexpr GLenum kS3tcDxt1 = 0x83F1, kS3tcDxt3 = 0x83F2, kS3tcDxt5 = 0x83F3;  // EXT_texture_compression_s3tc
constexpr uint32_t kMaxSize2D = 16384, kMaxSize3D = 2048;

// `format` and `type` describe the bytes in client memory. They are 0 in compressed rows, which
// must go through the compressed calls with `internal` instead. `swizzle` names, for each of red,
// green, blue and alpha as a shader reads it, the stored channel or constant that supplies it.
struct GlFormat {
    uint32_t dxgi;
    GLenum internal, format, type;
    uint8_t unit;  // bytes of a texel, or of a 4 x 4 block when compressed
    bool compressed;
    GLint swizzle[4];
};

// Short names for the swizzle column: {R, G, Z, O} makes a two-channel texel read as (r, g, 0, 1).
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, Z = GL_ZERO, O = GL_ONE;

// Uploads take the bytes in Direct3D's layout: the BGR orders are OpenGL's reversed packed types.
const GlFormat kFormats[] = {
    {2, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, {R, G, B, A}},
    {4, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16, false, {R, G, B, A}},
    {10, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, {R, G, B, A}},
    {11, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, {R, G, B, A}},
    {13, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 8, false, {R, G, B, A}},
    {16, GL_RG32F, GL_RG, GL_FLOAT, 8, false, {R, G, Z, O}},
    {24, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, {R, G, B, A}},
    {26, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4, false, {R, G, B, O}},
    {28, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, {R, G, B, A}},
    {31, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, false, {R, G, B, A}},
    {34, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, {R, G, Z, O}},
    {35, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false, {R, G, Z, O}},
    {37, GL_RG16_SNORM, GL_RG, GL_SHORT, 4, false, {R, G, Z, O}},
    {40, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, {R, G, B, A}},
    {41, GL_R32F, GL_RED, GL_FLOAT, 4, false, {R, Z, Z, O}},
    {42, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, false, {R, Z, Z, O}},
    {45, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, {R, G, B, A}},
    {49, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, {R, G, Z, O}},
    {51, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false, {R, G, Z, O}},
    {54, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, {R, Z, Z, O}},
    {55, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, {R, G, B, A}},
    {56, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, {R, Z, Z, O}},
    {57, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, false, {R, Z, Z, O}},
    {61, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, {R, Z, Z, O}},
    // A8 keeps its one channel in red and reads as (0, 0, 0, a).
    {65, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, {Z, Z, Z, R}},
    {71, kS3tcDxt1, 0, 0, 8, true, {R, G, B, A}},
    {74, kS3tcDxt3, 0, 0, 16, true, {R, G, B, A}},
    {77, kS3tcDxt5, 0, 0, 16, true, {R, G, B, A}},
    {83, GL_COMPRESSED_RG_RGTC2, 0, 0, 16, true, {R, G, Z, O}},
    {85, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, {R, G, B, O}},
    {86, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, {R, G, B, A}},
    {87, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, {R, G, B, A}},
    // B8G8R8X8: what the texture holds in its alpha bytes is never seen.
    {88, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, {R, G, B, O}},
    {115, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, {R, G, B, A}},
};

// Null means the layer lacks the format, and callers must test for it before using the row.
const GlFormat* gl_format(uint32_t dxgi) {
    for (const GlFormat& f : kFormats)
        if (f.dxgi == dxgi) return &f;
    return nullptr;
}

GLenum gl_result() {
    return glGetError();
}

// Gives null for a null pointer and for a texture of another class, so one test in the caller
// covers both.
GlTexture* gl_texture(Texture2D* t) { return dynamic_cast<GlTexture*>(t); }

// Each level halves the size, rounding down, but never goes below 1: a size of 5 gives 5, 2, 1 and
// then 1 again, where the bare shift would give 0.
uint32_t dim_at(uint32_t size, uint32_t level) { return size >> level ? size >> level : 1; }

// A single-sampled 2D texture of `ms`'s size and format, for resolving and replicating.
GlTexture* single_sampled_twin(const GlTexture* ms, const GlFormat& f) {
    // The whole desc is copied so that is_depth and the size agree with the source when blit looks
    // at them. `target` stays at its default, GL_TEXTURE_2D, which copy_from_staging relies on to
    // pick its upload call. The caller owns the result.
    auto* t = new GlTexture;
    t->desc = ms->desc;
    t->desc.samples = 1;
    t->desc.mip_levels = 1;
    glCreateTextures(GL_TEXTURE_2D, 1, &t->tex);
    glTextureStorage2D(t->tex, 1, f.internal, static_cast<GLsizei>(ms->desc.width), static_cast<GLsizei>(ms->desc.height));
    return t;
}

void blit(GlTexture* from, GlTexture* to) {
    const GLint w = static_cast<GLint>(from->desc.width), h = static_cast<GLint>(from->desc.height);
    // Both rectangles have the same size, which GL demands when a multisampled framebuffer is
    // read, and GL_NEAREST is the only filter it accepts for depth. From many samples to one this
    // resolves; from one to many it replicates.
    glBlitNamedFramebuffer(texture_fbo(from), texture_fbo(to), 0, 0, w, h, 0, 0, w, h,
                           from->is_depth() ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Bytes of a staging copy of w x h texels: tight rows (of 4 x 4 blocks when compressed).
uint64_t staging_bytes(const GlFormat& f, uint32_t w, uint32_t h) {
    // A 10 x 10 texture with 16-byte blocks has 3 blocks a row, so the pitch is 48 bytes, and 3
    // rows of blocks make 144. The products are 64-bit because 16384 x 16384 texels of 16 bytes
    // come to 2^32, one more than 32 bits can hold.
    const uint64_t pitch = f.compressed ? uint64_t{(w + 3) / 4} * f.unit : uint64_t{w} * f.unit;
    return pitch * (f.compressed ? (h + 3) / 4 : h);
}

// For a multisampled texture a single-sampled copy of it, which the caller deletes; else null.
GlTexture* resolved(GlTexture* t, const GlFormat& f) {
    // Null tells the caller to use the texture itself. Deleting that null afterwards does nothing,
    // so callers need no second branch.
    if (t->desc.samples <= 1) return nullptr;
    GlTexture* twin = single_sampled_twin(t, f);
    blit(t, twin);
    return twin;
}

}  // namespace

bool format_supported(uint32_t dxgi) { return gl_format(dxgi) != nullptr; }
uint32_t format_unit_bytes(uint32_t dxgi) {
    const GlFormat* f = gl_format(dxgi);
    return f ? f->unit : 0;
}
bool format_block_compressed(uint32_t dxgi) {
    const GlFormat* f = gl_format(dxgi);
    return f && f->compressed;
}
uint32_t format_pitch(uint32_t dxgi, uint32_t width) {
    const GlFormat* f = gl_format(dxgi);
    if (!f) return 0;
    // Partial blocks count as whole ones: a width of 10 at 8 bytes a block gives 3 x 8 = 24 bytes.
    return f->compressed ? (width + 3) / 4 * f->unit : width * f->unit;
}

HRESULT multisample_levels(uint32_t dxgi, uint32_t samples, uint32_t* levels) {
    const GlFormat* f = gl_format(dxgi);
    *levels = 0;
    if (!f) return E_INVALIDARG;
    if (samples == 1) {
        *levels = 1;
        return S_OK;
    }
    // A compressed format or a count of zero is a valid question with the answer 0, unlike an
    // unknown format, which is an error.
    if (f->compressed || samples == 0) return S_OK;
    GLint n = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, f->internal, GL_NUM_SAMPLE_COUNTS, 1, &n);
    // The count must fit the array below. An empty or longer list is reported as unsupported.
    if (n <= 0 || n > 32) return S_OK;
    GLint counts[32] = {};
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, f->internal, GL_SAMPLES, n, counts);
    // Only an exact match counts: asking for 3 samples gives 0 even if 4 are available.
    for (GLint i = 0; i < n; ++i)
        if (counts[i] == static_cast<GLint>(samples)) *levels = 1;
    return S_OK;
}

uint32_t texture_layers(const Texture2D* t) {
    const auto* g = dynamic_cast<const GlTexture*>(t);
    return g ? g->layers : 1;
}
uint32_t texture_depth(const Texture2D* t) {
    const auto* g = dynamic_cast<const GlTexture*>(t);
    return g ? g->depth : 1;
}

HRESULT create_texture(Device* device, const TextureDesc& d, Texture2D** out) {
    *out = nullptr;
    const GlFormat* f = gl_format(d.format);
    const uint32_t limit = d.dimension == DIM_3D ? kMaxSize3D : kMaxSize2D;
    // All arguments are checked before any object is made, so a refusal leaves nothing to undo.
    // Depth must be 1 except for volumes, cube faces must be square, and multisampling is limited
    // to uncompressed 2D textures with one level. The cap of 15 levels matches the largest side:
    // 16384 is 2^14, which halves to 1 in 14 steps.
    if (!device || !f || d.width == 0 || d.height == 0 || d.depth == 0 || d.width > limit || d.height > limit ||
        d.depth > (d.dimension == DIM_3D ? kMaxSize3D : 1) || d.mip_levels == 0 || d.mip_levels > 15 || d.samples == 0 ||
        d.samples > 32 || (d.samples > 1 && (d.dimension != DIM_2D || d.mip_levels != 1 || f->compressed)) ||
        (d.dimension == DIM_CUBE && d.width != d.height) || (d.dimension == DIM_3D && f->compressed))
        return E_INVALIDARG;
    // Counts the levels down to 1 along the longest side: 1024 x 256 takes ten halvings, so the
    // chain is 11. Depth counts only for volumes.
    uint32_t chain = 1;
    for (uint32_t m = std::max({d.width, d.height, d.dimension == DIM_3D ? d.depth : 1u}); m > 1; m >>= 1) ++chain;
    if (d.mip_levels > chain) return E_INVALIDARG;
    auto* t = new GlTexture;
    t->desc.width = d.width;
    t->desc.height = d.height;
    t->desc.mip_levels = d.mip_levels;
    t->desc.format = static_cast<Format>(d.format);
    t->desc.samples = d.samples;
    t->desc.usage = d.usage;
    t->desc.bind = d.bind;
    t->depth = d.dimension == DIM_3D ? d.depth : 1;
    t->layers = d.dimension == DIM_CUBE ? 6 : 1;
    // Takes off an error left by earlier GL calls, which the check at the end would otherwise
    // blame on this texture.
    glGetError();
    const GLsizei w = static_cast<GLsizei>(d.width), h = static_cast<GLsizei>(d.height);
    if (d.usage == USAGE_STAGING) {
        // A staging texture is only a buffer, with no GL texture that could be bound to the
        // pipeline, so any bind flag is refused.
        if (d.dimension != DIM_2D || d.samples != 1 || d.bind) {
            delete t;
            return E_INVALIDARG;
        }
        const uint64_t bytes = staging_bytes(*f, d.width, d.height);
        glCreateBuffers(1, &t->pack);
        // The storage is immutable, so its access flags are settled here. Both map bits are needed
        // because map_staging may ask for reading alone or for reading and writing.
        glNamedBufferStorage(t->pack, static_cast<GLsizeiptr>(bytes), nullptr,
                             GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT);
    } else if (d.samples > 1) {
        t->target = GL_TEXTURE_2D_MULTISAMPLE;
        glCreateTextures(t->target, 1, &t->tex);
        glTextureStorage2DMultisample(t->tex, static_cast<GLsizei>(d.samples), f->internal, w, h, GL_TRUE);
    } else {
        // For a cube map, the one glTextureStorage2D call below allocates all six faces.
        t->target = d.dimension == DIM_CUBE ? GL_TEXTURE_CUBE_MAP : d.dimension == DIM_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
        glCreateTextures(t->target, 1, &t->tex);
        const GLsizei levels = static_cast<GLsizei>(d.mip_levels);
        if (d.dimension == DIM_3D) glTextureStorage3D(t->tex, levels, f->internal, w, h, static_cast<GLsizei>(d.depth));
        else glTextureStorage2D(t->tex, levels, f->internal, w, h);
        // The swizzle changes only what shaders sample. Uploads and rendering still address the
        // stored channels.
        if (!t->is_depth()) glTextureParameteriv(t->tex, GL_TEXTURE_SWIZZLE_RGBA, f->swizzle);
        glTextureParameteri(t->tex, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    // Any GL error from the calls above is reported as out of memory, since the arguments have
    // already been checked.
    if (gl_result() != GL_NO_ERROR) {
        delete t;
        return E_OUTOFMEMORY;
    }
    *out = t;
    return S_OK;
}

HRESULT create_target_view(Texture2D* texture, uint32_t bind, uint32_t level, int32_t layer, View** out) {
    *out = nullptr;
    GlTexture* t = gl_texture(texture);
    // A staging texture has no `tex` and is refused here. The layer is compared as a signed number
    // so that -1, meaning every layer, gets through.
    if (!t || !t->tex || !(t->desc.bind & bind) || level >= t->desc.mip_levels ||
        layer >= static_cast<int32_t>(t->layers))
        return E_INVALIDARG;
    auto* v = new GlView;
    v->texture = t;
    v->level = level;
    // A texture with one layer stores -1 even when layer 0 was asked for. Otherwise whole_level0
    // would be false and sub_key would give 1 instead of 0 for a plain level 0 view.
    v->layer = t->layers > 1 ? layer : -1;
    *out = v;
    return S_OK;
}

void update_texture(Texture2D* texture, uint32_t level, uint32_t layer, const void* data, uint32_t row_pitch,
                    uint32_t slice_pitch) {
    GlTexture* t = gl_texture(texture);
    const GlFormat* f = t ? gl_format(t->desc.format) : nullptr;
    // There is no result to return, so bad arguments leave the texture unchanged without a report.
    // Multisampled textures are refused as well, as they take no direct uploads.
    if (!f || !t->tex || t->desc.samples != 1 || level >= t->desc.mip_levels || layer >= t->layers || !data) return;
    const GLsizei w = static_cast<GLsizei>(dim_at(t->desc.width, level)), h = static_cast<GLsizei>(dim_at(t->desc.height, level));
    const GLsizei d = static_cast<GLsizei>(dim_at(t->depth, level));
    const GLint lvl = static_cast<GLint>(level);
    if (f->compressed) {
        // `row_pitch` spans a row of blocks, so the height is counted in blocks too: a level 10
        // texels high has 3 such rows.
        const GLsizei bytes = static_cast<GLsizei>(uint64_t{row_pitch} * ((h + 3) / 4));
        // The direct-access calls treat a cube map as a stack of six images, so the face goes in
        // as the z offset with a depth of 1.
        if (t->target == GL_TEXTURE_CUBE_MAP)
            glCompressedTextureSubImage3D(t->tex, lvl, 0, 0, static_cast<GLint>(layer), w, h, 1, f->internal, bytes, data);
        else
            glCompressedTextureSubImage2D(t->tex, lvl, 0, 0, w, h, f->internal, bytes, data);
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in texels, not bytes: a pitch of 256 with 4-byte texels gives 64.
    // The pitch should be a multiple of the texel size, since the division drops any remainder. A
    // pitch of 0 gives 0, which GL takes as rows exactly `w` texels long.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(row_pitch / f->unit));
    if (t->target == GL_TEXTURE_3D) {
        // The distance between slices is given in rows: 4096 bytes a slice at 256 bytes a row is
        // 16. The test avoids dividing by a zero pitch.
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(row_pitch ? slice_pitch / row_pitch : 0));
        glTextureSubImage3D(t->tex, lvl, 0, 0, 0, w, h, d, f->format, f->type, data);
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    } else if (t->target == GL_TEXTURE_CUBE_MAP) {
        glTextureSubImage3D(t->tex, lvl, 0, 0, static_cast<GLint>(layer), w, h, 1, f->format, f->type, data);
    } else {
        glTextureSubImage2D(t->tex, lvl, 0, 0, w, h, f->format, f->type, data);
    }
    // Unpack settings belong to the context and outlast this call, so they go back to GL's
    // defaults; later uploads would otherwise read their rows with this texture's spacing.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void copy_to_staging(Texture2D* staging, Texture2D* src, uint32_t level, uint32_t layer, uint32_t x, uint32_t y) {
    GlTexture* s = gl_texture(staging);
    GlTexture* t = gl_texture(src);
    const GlFormat* f = t ? gl_format(t->desc.format) : nullptr;
    if (!s || !s->pack || !f || !t->tex) return;
    GlTexture* twin = resolved(t, *f);
    GlTexture* from = twin ? twin : t;
    const GLsizei w = static_cast<GLsizei>(s->desc.width), h = static_cast<GLsizei>(s->desc.height);
    // The size of the area comes from the staging texture but the bytes per texel from the source.
    // The buffer was sized from the staging texture's own format, so both formats need the same
    // unit size.
    const GLsizei bytes = static_cast<GLsizei>(staging_bytes(*f, s->desc.width, s->desc.height));
    // GL pads rows to 4 bytes by default. A row of 3 one-byte texels would then take 4 bytes and
    // no longer match the tight pitch that map_staging reports.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // While a pack buffer is bound, the null pointers passed below mean offset 0 in that buffer,
    // not client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, s->pack);
    if (f->compressed)
        glGetCompressedTextureSubImage(from->tex, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                                       static_cast<GLint>(layer), w, h, 1, bytes, nullptr);
    else
        glGetTextureSubImage(from->tex, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                             static_cast<GLint>(layer), w, h, 1, f->format, f->type, bytes, nullptr);
    // Left bound, the buffer would make later readbacks such as read_texture_bgra treat their
    // memory pointer as a buffer offset.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    delete twin;
}

void copy_from_staging(Texture2D* dst, uint32_t level, uint32_t layer, uint32_t x, uint32_t y, Texture2D* staging) {
    GlTexture* s = gl_texture(staging);
    GlTexture* t = gl_texture(dst);
    const GlFormat* f = t ? gl_format(t->desc.format) : nullptr;
    if (!s || !s->pack || !f || !t->tex) return;
    // A multisampled surface comes back whole through a single-sampled copy, replicated into
    // every sample.
    GlTexture* twin = resolved(t, *f);
    // The twin already holds the resolved surface, so a staging area smaller than the surface
    // replaces only its part before everything is blitted back. Texels outside the area also end
    // up with their resolved value in every sample.
    GlTexture* to = twin ? twin : t;
    const GLsizei w = static_cast<GLsizei>(s->desc.width), h = static_cast<GLsizei>(s->desc.height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // As with packing, the null data pointers below now mean offset 0 in the staging buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, s->pack);
    const GLsizei bytes = static_cast<GLsizei>(staging_bytes(*f, s->desc.width, s->desc.height));
    // The test is on `to`, not `t`: a twin is a plain 2D texture even though its source has the
    // multisample target. Cubes and volumes take the 3D calls, with `layer` as the face or slice.
    if (f->compressed && to->target == GL_TEXTURE_2D)
        glCompressedTextureSubImage2D(to->tex, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y), w,
                                      h, f->internal, bytes, nullptr);
    else if (f->compressed)
        glCompressedTextureSubImage3D(to->tex, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                                      static_cast<GLint>(layer), w, h, 1, f->internal, bytes, nullptr);
    else if (to->target == GL_TEXTURE_2D)
        glTextureSubImage2D(to->tex, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y), w, h,
                            f->format, f->type, nullptr);
    else
        glTextureSubImage3D(to->tex, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                            static_cast<GLint>(layer), w, h, 1, f->format, f->type, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (twin) {
        blit(twin, t);
        delete twin;
    }
}

HRESULT map_staging(Texture2D* staging, bool write, MappedSubresource* out) {
    *out = {};
    GlTexture* s = gl_texture(staging);
    // A second map without an unmap in between is refused, because GL allows a buffer only one
    // mapping at a time.
    if (!s || !s->pack || s->mapped) return E_INVALIDARG;
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(s->pack, GL_BUFFER_SIZE, &size);
    // Maps the whole buffer. Until unmap_staging is called, GL rejects copies into or out of it,
    // so the order is copy, map, unmap, then copy back.
    out->data = glMapNamedBufferRange(s->pack, 0, size, GL_MAP_READ_BIT | (write ? GL_MAP_WRITE_BIT : 0));
    if (!out->data) return E_OUTOFMEMORY;
    out->row_pitch = format_pitch(s->desc.format, s->desc.width);
    s->mapped = true;
    return S_OK;
}

void unmap_staging(Texture2D* staging) {
    GlTexture* s = gl_texture(staging);
    // An unmap without a matching map is ignored.
    if (!s || !s->mapped) return;
    glUnmapNamedBuffer(s->pack);
    s->mapped = false;
}

void update_buffer(Buffer* b, const void* data, uint32_t bytes) {
    auto* g = dynamic_cast<GlBuffer*>(b);
    if (!g || !data || !bytes) return;
    // The size is clamped because GL rejects the whole update if it runs past the end: 300 bytes
    // for a 256-byte buffer write the first 256.
    glNamedBufferSubData(g->buf, 0, bytes < g->desc.bytes ? bytes : g->desc.bytes, data);
}

void read_texture_bgra(Texture2D* texture, uint32_t* out) {
    GlTexture* t = gl_texture(texture);
    // Refused textures leave `out` untouched, so the caller can't tell from the call itself that
    // nothing was read.
    if (!t || !t->tex || t->is_depth()) return;
    const GlFormat* f = gl_format(t->desc.format);
    if (!f) return;
    GlTexture* twin = resolved(t, *f);
    GlTexture* from = twin ? twin : t;
    const GLsizei bytes = static_cast<GLsizei>(uint64_t{t->desc.width} * t->desc.height * 4);
    // The reversed packed type puts blue in the low byte of each 32-bit word and alpha in the high
    // one, whatever the machine's byte order. Rows of 4-byte texels already meet the default pack
    // alignment, so no setting changes. `bytes` bounds the write: 640 x 480 gives 1228800.
    glGetTextureImage(from->tex, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bytes, out);
    delete twin;
}

}  // namespace gfx
