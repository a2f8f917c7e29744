// The graphics device: resources, views, state objects, shaders, input layouts and queries
// over OpenGL 4.5 core (direct state access throughout, so creating binds nothing).
#include <cstdio>
#include <cstring>
#include <string>

#include "host/platform/gfx_gl.h"

namespace gfx {

// Destroys the object at once through its base class; no reference count stands behind this, so
// one call ends it. Null is accepted, since deleting a null pointer does nothing.
void release(Object* o) { delete o; }

// The failure paths of CreateTexture2D delete half-built textures, so each name is tested on its
// own. A staging texture owns only pack, the others own tex, and fbo exists only once texture_fbo
// has made it.
GlTexture::~GlTexture() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
    if (pack) glDeleteBuffers(1, &pack);
}
GlBuffer::~GlBuffer() {
    if (buf) glDeleteBuffers(1, &buf);
}
GlSamplerState::~GlSamplerState() {
    if (sampler) glDeleteSamplers(1, &sampler);
}
GlShader::~GlShader() {
    if (program) glDeleteProgram(program);
}
GlInputLayout::~GlInputLayout() {
    if (vao) glDeleteVertexArrays(1, &vao);
}
GlQuery::~GlQuery() {
    if (sync) glDeleteSync(sync);
}

// Deletes only a framebuffer the view made for itself. One borrowed through texture_fbo belongs to
// the texture and is never stored in the view.
GlView::~GlView() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
}

// Puts a view on one attachment point of a framebuffer. A null view detaches what was there, a
// layer of zero or more attaches that single layer, and a negative layer attaches the mip level as
// a whole.
void attach_view(GLuint fbo, GLenum attachment, const GlView* v) {
    if (!v) glNamedFramebufferTexture(fbo, attachment, 0, 0);
    else if (v->layer >= 0) glNamedFramebufferTextureLayer(fbo, attachment, v->texture->tex, static_cast<GLint>(v->level), v->layer);
    else glNamedFramebufferTexture(fbo, attachment, v->texture->tex, static_cast<GLint>(v->level));
}

// Returns the framebuffer for a view, made on first use. A view of the whole of level 0 shares the
// texture's own framebuffer, so many such views cost one object; other views keep theirs. GL does
// not share framebuffers between contexts, so the name is good only in the context that was
// current at the first call.
GLuint view_fbo(GlView* v) {
    if (v->whole_level0()) return texture_fbo(v->texture);
    if (!v->fbo) {
        glCreateFramebuffers(1, &v->fbo);
        attach_view(v->fbo, v->texture->is_depth() ? v->texture->depth_attachment() : GL_COLOR_ATTACHMENT0, v);
    }
    return v->fbo;
}

// Makes the level 0 framebuffer on first use and returns the same one afterwards. A staging
// texture has no tex, so nothing is created for it.
GLuint texture_fbo(GlTexture* t) {
    if (!t->fbo && t->tex) {
        glCreateFramebuffers(1, &t->fbo);
        glNamedFramebufferTexture(t->fbo, t->is_depth() ? t->depth_attachment() : GL_COLOR_ATTACHMENT0, t->tex, 0);
    }
    return t->fbo;
}

namespace {

// Turns the pending GL error into a result code, and reading it also clears it.
// GL_INVALID_OPERATION has no case of its own and ends as E_FAIL.
HRESULT gl_result() {
    switch (glGetError()) {
    case GL_NO_ERROR: return S_OK;
    case GL_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    case GL_INVALID_VALUE:
    case GL_INVALID_ENUM: return E_INVALIDARG;
    default: return E_FAIL;
    }
}

constexpr GLenum kS3tcDxt1 = 0x83F1, kS3tcDxt3 = 0x83F2, kS3tcDxt5 = 0x83F3;  // EXT_texture_compression_s3tc

// The 32-bit colour formats share GL_RGBA8 storage; their byte order matters only at upload, where
// the pixel format argument tells them apart. Zero means the format is not supported, and callers
// turn that into E_INVALIDARG.
GLenum internal_format(Format f) {
    switch (f) {
    case FORMAT_B8G8R8A8_UNORM:
    case FORMAT_B8G8R8X8_UNORM:
    case FORMAT_R8G8B8A8_UNORM: return GL_RGBA8;
    case FORMAT_BC1_UNORM: return kS3tcDxt1;
    case FORMAT_BC2_UNORM: return kS3tcDxt3;
    case FORMAT_BC3_UNORM: return kS3tcDxt5;
    case FORMAT_BC7_UNORM: return GL_COMPRESSED_RGBA_BPTC_UNORM;
    case FORMAT_D24_UNORM_S8_UINT: return GL_DEPTH24_STENCIL8;
    default: return 0;
    }
}

// Asks the driver for its list of sample counts and looks for an exact match, so a request for 3
// is refused where only 2, 4 and 8 are offered. One sample passes without a query, because it
// means an ordinary texture.
bool samples_supported(GLenum internal, uint32_t samples) {
    if (samples == 1) return true;
    GLint n = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, internal, GL_NUM_SAMPLE_COUNTS, 1, &n);
    // The list must fit the fixed array below; a longer one counts as unsupported.
    if (n <= 0 || n > 32) return false;
    GLint counts[32] = {};
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, internal, GL_SAMPLES, n, counts);
    for (GLint i = 0; i < n; ++i)
        if (counts[i] == static_cast<GLint>(samples)) return true;
    return false;
}

// Counts the levels from the larger side down to one texel, halving and rounding down. For 300x200
// the side goes 300, 150, 75, 37, 18, 9, 4, 2, 1, which gives 9 levels.
uint32_t full_chain(uint32_t w, uint32_t h) {
    uint32_t levels = 1;
    for (uint32_t m = w > h ? w : h; m > 1; m >>= 1) ++levels;
    return levels;
}

// A value outside the listed modes clamps to the edge.
GLenum address_mode(uint32_t a) {
    switch (a) {
    case ADDRESS_WRAP: return GL_REPEAT;
    case ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_CLAMP_TO_EDGE;
    }
}

struct AttribFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};
// Translates a vertex element format into the arguments of glVertexArrayAttribFormat. The byte
// format is normalized, so 255 reaches the shader as 1.0. On false, out is left unset.
bool attrib_format(Format f, AttribFormat* out) {
    switch (f) {
    case FORMAT_R32_FLOAT: *out = {1, GL_FLOAT, GL_FALSE}; return true;
    case FORMAT_R32G32_FLOAT: *out = {2, GL_FLOAT, GL_FALSE}; return true;
    case FORMAT_R32G32B32_FLOAT: *out = {3, GL_FLOAT, GL_FALSE}; return true;
    case FORMAT_R32G32B32A32_FLOAT: *out = {4, GL_FLOAT, GL_FALSE}; return true;
    case FORMAT_R8G8B8A8_UNORM: *out = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    default: return false;
    }
}

class GlDevice final : public Device {
public:
    GlDevice(const EglHandles& egl, const char* description) : egl_(egl), description_(description) {}
    // Ends the EGL side that every GL delete call depends on, so objects made by this device have
    // to be released before it.
    ~GlDevice() override { egl_destroy(egl_); }

    // Checks the description, then takes one of three paths: staging buffer, multisampled texture,
    // or ordinary texture with optional initial data. GL errors are gathered once at the end, and
    // out stays null unless everything worked.
    HRESULT CreateTexture2D(const Texture2DDesc& d, const SubresourceData* init, Texture2D** out) override {
        *out = nullptr;
        const GLenum internal = internal_format(d.format);
        if (!internal || d.width == 0 || d.height == 0 || d.width > 16384 || d.height > 16384 || d.samples == 0)
            return E_INVALIDARG;
        auto* t = new GlTexture;
        t->desc = d;
        // Discards an error recorded by an earlier call, so that gl_result below does not blame it
        // on this texture.
        glGetError();
        if (d.usage == USAGE_STAGING) {
            // A staging texture is CPU memory the GPU copies into: a pixel-pack buffer.
            if (d.samples != 1 || d.bind) {
                delete t;
                return E_INVALIDARG;
            }
            glCreateBuffers(1, &t->pack);
            glNamedBufferStorage(t->pack, t->bytes(), nullptr, GL_MAP_READ_BIT | GL_DYNAMIC_STORAGE_BIT);
        } else if (d.samples > 1) {
            // Multisampled storage has a single level and cannot be filled from client memory, so
            // a mip chain or initial data is refused, as is use as a shader resource.
            if (d.mip_levels != 1 || (d.bind & BIND_SHADER_RESOURCE) || !samples_supported(internal, d.samples) || init) {
                delete t;
                return E_INVALIDARG;
            }
            t->target = GL_TEXTURE_2D_MULTISAMPLE;
            glCreateTextures(t->target, 1, &t->tex);
            glTextureStorage2DMultisample(t->tex, static_cast<GLsizei>(d.samples), internal, d.width, d.height, GL_TRUE);
        } else {
            // Zero levels asks for the full chain. A count above what the size allows makes
            // glTextureStorage2D fail with GL_INVALID_OPERATION, which comes back as E_FAIL.
            const uint32_t levels = d.mip_levels ? d.mip_levels : full_chain(d.width, d.height);
            // Stores the resolved count, so readers of desc never meet the zero that stood for a
            // full chain.
            t->desc.mip_levels = levels;
            glCreateTextures(GL_TEXTURE_2D, 1, &t->tex);
            glTextureStorage2D(t->tex, static_cast<GLsizei>(levels), internal, d.width, d.height);
            // Alpha one: what the texture holds in its alpha bytes is never seen.
            if (d.format == FORMAT_B8G8R8X8_UNORM) glTextureParameteri(t->tex, GL_TEXTURE_SWIZZLE_A, GL_ONE);
            // With RGBA8 and depth set aside, what internal_format can return is block-compressed.
            const bool compressed = internal != GL_RGBA8 && !t->is_depth();
            // When the caller left the level count at zero, init is read as one entry only;
            // reading further would run past the caller's array. The remaining levels stay
            // unfilled here.
            const uint32_t init_levels = d.mip_levels ? levels : 1;
            for (uint32_t l = 0; init && l < init_levels && !t->is_depth(); ++l) {
                // A level without data is skipped and keeps undefined contents.
                if (!init[l].data) continue;
                // Each side halves on its own and stops at 1: level 3 of a 16x4 texture is 2x1.
                const uint32_t w = d.width >> l ? d.width >> l : 1, h = d.height >> l ? d.height >> l : 1;
                if (compressed) {
                    // Blocks go in without conversion. The byte count has to match the level's
                    // size in whole blocks, or GL raises GL_INVALID_VALUE and the creation fails.
                    glCompressedTextureSubImage2D(t->tex, static_cast<GLint>(l), 0, 0, w, h, internal,
                                                  static_cast<GLsizei>(init[l].level_bytes), init[l].data);
                    continue;
                }
                // GL counts the row length in pixels and these formats take 4 bytes each, so a
                // pitch of 1024 bytes becomes 256. This lets source rows carry padding at their
                // end.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(init[l].row_pitch / 4));
                // The packed reversed type puts the first component in the lowest byte of each
                // 32-bit word. On a little-endian host, GL_BGRA therefore reads bytes in the order
                // B, G, R, A, and GL_RGBA reads R, G, B, A.
                glTextureSubImage2D(t->tex, static_cast<GLint>(l), 0, 0, w, h,
                                    d.format == FORMAT_R8G8B8A8_UNORM ? GL_RGBA : GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                                    init[l].data);
                // The row length is context state, not texture state; left set, it would skew
                // later uploads that expect tightly packed rows.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            }
        }
        if (const HRESULT hr = gl_result(); failed(hr)) {
            delete t;
            return hr;
        }
        *out = t;
        return S_OK;
    }

    // The storage is immutable: its size is fixed here, and the flags decide what is allowed
    // later. GL_DYNAMIC_STORAGE_BIT permits sub-data updates and the map bits permit mapping for
    // reading or writing. With a null init the contents start undefined.
    HRESULT CreateBuffer(const BufferDesc& d, const void* init, Buffer** out) override {
        *out = nullptr;
        if (d.bytes == 0) return E_INVALIDARG;
        auto* b = new GlBuffer;
        b->desc = d;
        glGetError();
        glCreateBuffers(1, &b->buf);
        glNamedBufferStorage(b->buf, d.bytes, init, GL_DYNAMIC_STORAGE_BIT | GL_MAP_WRITE_BIT | GL_MAP_READ_BIT);
        if (const HRESULT hr = gl_result(); failed(hr)) {
            delete b;
            return hr;
        }
        *out = b;
        return S_OK;
    }

    // Common part of the three view calls. It refuses a resource that is not a texture, a staging
    // texture (which has no tex), and a texture not created with the matching bind flag. No GL
    // object is made; view_fbo adds a framebuffer when one is needed.
    HRESULT view(Resource* r, uint32_t bind, View** out) {
        *out = nullptr;
        auto* t = dynamic_cast<GlTexture*>(r);
        if (!t || !t->tex || !(t->desc.bind & bind)) return E_INVALIDARG;
        auto* v = new GlView;
        v->texture = t;
        *out = v;
        return S_OK;
    }
    HRESULT CreateRenderTargetView(Resource* r, View** out) override { return view(r, BIND_RENDER_TARGET, out); }
    HRESULT CreateDepthStencilView(Resource* r, View** out) override { return view(r, BIND_DEPTH_STENCIL, out); }
    HRESULT CreateShaderResourceView(Resource* r, View** out) override { return view(r, BIND_SHADER_RESOURCE, out); }

    // These states are applied at bind time: the object is its descriptor.
    template <typename Gl, typename Desc, typename Out>
    static HRESULT descriptor_state(const Desc& d, Out** out) {
        auto* s = new Gl;
        s->desc = d;
        *out = s;
        return S_OK;
    }
    HRESULT CreateBlendState(const BlendDesc& d, BlendState** out) override { return descriptor_state<GlBlendState>(d, out); }
    HRESULT CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState** out) override {
        return descriptor_state<GlDepthStencilState>(d, out);
    }
    HRESULT CreateRasterizerState(const RasterizerDesc& d, RasterizerState** out) override {
        return descriptor_state<GlRasterizerState>(d, out);
    }
    HRESULT CreateSamplerState(const SamplerDesc& d, SamplerState** out) override {
        auto* s = new GlSamplerState;
        glCreateSamplers(1, &s->sampler);
        // Direct3D's filter bits: 0x10 linear minification, 0x04 linear magnification, 0x01 linear
        // mip; anisotropic filtering is linear throughout.
        const bool min_linear = d.filter & 0x10, mag_linear = d.filter & 0x04, mip_linear = d.filter & 0x01;
        // A filter of 0x14 sets the minification and magnification bits but not the mip bit,
        // giving GL_LINEAR_MIPMAP_NEAREST and GL_LINEAR. The minification filter always names a
        // mipmap mode; a one-level texture still works with it because its storage is immutable.
        const GLenum min = min_linear ? (mip_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                      : (mip_linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        const GLenum mag = mag_linear ? GL_LINEAR : GL_NEAREST;
        glSamplerParameteri(s->sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
        glSamplerParameteri(s->sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
        // GL rejects an anisotropy below 1, so zero is raised to 1.
        if (d.filter == FILTER_ANISOTROPIC)
            glSamplerParameterf(s->sampler, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(d.max_anisotropy ? d.max_anisotropy : 1));
        glSamplerParameteri(s->sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(address_mode(d.address_u)));
        glSamplerParameteri(s->sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(address_mode(d.address_v)));
        glSamplerParameteri(s->sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(address_mode(d.address_w)));
        glSamplerParameterf(s->sampler, GL_TEXTURE_LOD_BIAS, d.mip_lod_bias);
        glSamplerParameterf(s->sampler, GL_TEXTURE_MIN_LOD, d.min_lod);
        glSamplerParameterf(s->sampler, GL_TEXTURE_MAX_LOD, d.max_lod);
        glSamplerParameterfv(s->sampler, GL_TEXTURE_BORDER_COLOR, d.border);
        *out = s;
        return S_OK;
    }

    // Compiles and links one stage into a separable program in a single call. A compile error also
    // shows up as a failed link, with its text in the program log, so one check covers both. The
    // log buffer is written only on failure.
    HRESULT shader(GLenum type, GLbitfield stage, const char* glsl, Shader** out, char* log, uint32_t log_size) {
        *out = nullptr;
        const GLuint program = glCreateShaderProgramv(type, 1, &glsl);
        GLint ok = 0;
        if (program) glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            if (log && log_size) {
                // Ends the text first, so the caller gets an empty string when no program exists
                // to ask.
                log[0] = 0;
                if (program) glGetProgramInfoLog(program, static_cast<GLsizei>(log_size), nullptr, log);
            }
            if (program) glDeleteProgram(program);
            return E_FAIL;
        }
        auto* s = new GlShader;
        s->program = program;
        s->stage = stage;
        *out = s;
        return S_OK;
    }
    HRESULT CreateVertexShader(const char* glsl, Shader** out, char* log, uint32_t log_size) override {
        return shader(GL_VERTEX_SHADER, GL_VERTEX_SHADER_BIT, glsl, out, log, log_size);
    }
    HRESULT CreatePixelShader(const char* glsl, Shader** out, char* log, uint32_t log_size) override {
        return shader(GL_FRAGMENT_SHADER, GL_FRAGMENT_SHADER_BIT, glsl, out, log, log_size);
    }

    // Builds a vertex array that holds formats only; no vertex buffer or stride is recorded. The
    // position of an element in the array is its attribute location in the shader, so element 2
    // feeds location 2.
    HRESULT CreateInputLayout(const InputElement* elements, uint32_t count, InputLayout** out) override {
        *out = nullptr;
        auto* l = new GlInputLayout;
        glCreateVertexArrays(1, &l->vao);
        for (uint32_t i = 0; i < count; ++i) {
            AttribFormat f;
            if (!attrib_format(elements[i].format, &f)) {
                // Deleting the layout also deletes the vertex array made above.
                delete l;
                return E_INVALIDARG;
            }
            glEnableVertexArrayAttrib(l->vao, i);
            glVertexArrayAttribFormat(l->vao, i, f.size, f.type, f.normalized, elements[i].offset);
            // All attributes read from binding 0, so the elements describe one interleaved vertex
            // and their offsets count from its start.
            glVertexArrayAttribBinding(l->vao, i, 0);
        }
        *out = l;
        return S_OK;
    }

    // Makes no GL object; the destructor deletes a fence only if one has been stored in sync.
    HRESULT CreateQuery(Query** out) override {
        *out = new GlQuery;
        return S_OK;
    }

    // Reports one quality level for a supported count and zero for an unsupported one. An unknown
    // format is an error instead and leaves levels untouched.
    HRESULT CheckMultisampleQualityLevels(Format format, uint32_t samples, uint32_t* levels) override {
        const GLenum internal = internal_format(format);
        if (!internal) return E_INVALIDARG;
        *levels = samples_supported(internal, samples) ? 1 : 0;
        return S_OK;
    }

    const char* Description() const override { return description_.c_str(); }

    HRESULT CreateStreamOutVertexShader(const char* glsl, const char* const* varyings, uint32_t count, Shader** out,
                                        char* log, uint32_t log_size) override {
        return stream_out_vertex_shader(glsl, varyings, count, out, log, log_size);
    }
    HRESULT CreateStreamOutQuery(Query** out) override { return stream_out_query(out); }
    HRESULT CreateWorker(Worker** out) override { return create_worker(egl_, out); }

private:
    EglHandles egl_;
    std::string description_;
};

}  // namespace

Context* make_gl_context();

// The caller receives two separate objects, and the device takes over the EGL handles: its
// destructor destroys them.
HRESULT make_gl_device(const EglHandles& egl, const char* description, Device** device, Context** context) {
    *device = new GlDevice(egl, description);
    *context = make_gl_context();
    return S_OK;
}

}  // namespace gfx
