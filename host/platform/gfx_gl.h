#pragma once
// The OpenGL objects behind the graphics device's interfaces: shared by the device, its
// context and the EGL start-up, private to the platform layer.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <vector>

#include "host/platform/gfx_device.h"

namespace gfx {

struct GlTexture final : Texture2D {
    GLuint tex = 0;        // none for a staging texture
    GLenum target = GL_TEXTURE_2D;
    GLuint pack = 0;       // staging: the pixel-pack buffer the copies land in
    GLuint fbo = 0;        // a framebuffer with this texture attached, for clears, blits and resolves
    std::vector<uint8_t> scratch;  // staging maps that need converting (depth-stencil, alpha one)
    bool mapped = false;
    // Cube and volume textures of the movie device: array layers (six for a cube) and depth.
    uint32_t layers = 1, depth = 1;
    ~GlTexture() override;
    bool is_depth() const {
        return desc.format == FORMAT_D24_UNORM_S8_UINT || desc.format == FORMAT_D16_UNORM || desc.format == 40;
    }
    // Where the texture attaches to a framebuffer as depth (a stencil only with D24S8).
    GLenum depth_attachment() const {
        return desc.format == FORMAT_D24_UNORM_S8_UINT ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    }
    uint32_t bytes() const { return desc.width * desc.height * 4; }
};

struct GlBuffer final : Buffer {
    GLuint buf = 0;
    bool mapped = false;
    ~GlBuffer() override;
};

struct GlView final : View {
    GlTexture* texture = nullptr;
    // Render-target and depth views of the movie device may name one level and one layer
    // (a cube face); the renderer's views take level 0 whole. `fbo` holds such a view alone,
    // for clears.
    uint32_t level = 0;
    int32_t layer = -1;
    GLuint fbo = 0;
    ~GlView() override;
    bool whole_level0() const { return level == 0 && layer < 0; }
    // level << 8 | (layer + 1): 0 for the renderer's views.
    uint32_t sub_key() const { return level << 8 | static_cast<uint32_t>(layer + 1); }
};

// Attaches a view (or nothing) to a framebuffer attachment point.
void attach_view(GLuint fbo, GLenum attachment, const GlView* v);
// The framebuffer a clear of the view draws into.
GLuint view_fbo(GlView* v);

struct GlBlendState final : BlendState {
    BlendDesc desc;
};
struct GlDepthStencilState final : DepthStencilState {
    DepthStencilDesc desc;
};
struct GlRasterizerState final : RasterizerState {
    RasterizerDesc desc;
};
struct GlSamplerState final : SamplerState {
    GLuint sampler = 0;
    ~GlSamplerState() override;
};
struct GlShader final : Shader {
    GLuint program = 0;
    GLbitfield stage = 0;
    ~GlShader() override;
};
struct GlInputLayout final : InputLayout {
    GLuint vao = 0;
    ~GlInputLayout() override;
};
struct GlQuery final : Query {
    GLsync sync = nullptr;
    ~GlQuery() override;
};

// The framebuffer with `t` attached (made on first use).
GLuint texture_fbo(GlTexture* t);

// The device and its context over the current OpenGL context; `egl` owns the EGL objects and
// is torn down with the device.
struct EglHandles {
    void* display = nullptr;
    void* context = nullptr;
};
// The attributes of every context: OpenGL 4.5 core with robust buffer access.
extern const int32_t kGlContextAttributes[];
HRESULT make_gl_device(const EglHandles& egl, const char* description, Device** device, Context** context);
void egl_destroy(const EglHandles& egl);

// The GPU vertex-program path's part of the device and its context (gfx_stream.cpp), and a
// worker context in the share group of `egl` (gfx_worker.cpp).
HRESULT stream_out_vertex_shader(const char* glsl, const char* const* varyings, uint32_t count, Shader** out, char* log,
                                 uint32_t log_size);
HRESULT stream_out_query(Query** out);
void bind_storage_buffer(uint32_t slot, Buffer* b);
// Needs a complete framebuffer and a vertex array bound.
void stream_out_points(uint32_t count, Buffer* target, Query* stats);
HRESULT stream_out_statistics(Query* q, uint64_t* written, uint64_t* needed);
HRESULT create_worker(const EglHandles& egl, Worker** out);

}  // namespace gfx
