// The immediate context: bound state kept as Direct3D keeps it (objects and descriptors) and
// applied to OpenGL only where it changed, draws, clears, maps, copies, resolves and queries.
#include <cstring>

#include "host/platform/gfx_gl.h"

namespace gfx {
namespace {

// BLEND_ONE has no case of its own: it shares the default with any unlisted number, so a zero in a
// descriptor also blends as GL_ONE.
GLenum blend_factor(uint32_t b) {
    switch (b) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DEST_ALPHA: return GL_DST_ALPHA;
    case BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DEST_COLOR: return GL_DST_COLOR;
    case BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    case BLEND_FACTOR_ALPHA: return GL_CONSTANT_ALPHA;
    case BLEND_INV_FACTOR_ALPHA: return GL_ONE_MINUS_CONSTANT_ALPHA;
    default: return GL_ONE;
    }
}

// BLEND_OP_ADD falls to the default together with unknown numbers, so a zero-filled field means
// plain addition.
GLenum blend_op(uint32_t op) {
    switch (op) {
    case BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case BLEND_OP_MIN: return GL_MIN;
    case BLEND_OP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Direct3D numbers comparisons from 1, so the table is read at c - 1: COMPARISON_LESS_EQUAL is 4
// and picks map[3], GL_LEQUAL. A 0 or a number above 8 lets everything pass.
GLenum compare_func(uint32_t c) {
    static const GLenum map[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c >= 1 && c <= 8 ? map[c - 1] : GL_ALWAYS;
}

// The names cross over here: OpenGL's plain GL_INCR saturates, so STENCIL_OP_INCR_SAT (4) picks
// map[3], GL_INCR, while STENCIL_OP_INCR (7) picks map[6], GL_INCR_WRAP. Numbers outside 1..8 keep
// the stored value.
GLenum stencil_op(uint32_t op) {
    static const GLenum map[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 1 && op <= 8 ? map[op - 1] : GL_KEEP;
}

// Direct3D's defaults for a null state object.
BlendDesc default_blend() {
    // The braces zero the pad bytes too. The setters compare descriptors with memcmp, so stray
    // bytes there would make equal states look different.
    BlendDesc d{};
    for (auto& rt : d.rt) {
        rt.src = rt.src_alpha = BLEND_ONE;
        rt.dst = rt.dst_alpha = BLEND_ZERO;
        rt.op = rt.op_alpha = BLEND_OP_ADD;
        rt.write_mask = WRITE_ALL;
    }
    return d;
}
DepthStencilDesc default_depth_stencil() {
    DepthStencilDesc d{};
    d.depth_enable = 1;
    d.depth_write_all = 1;
    d.depth_func = COMPARISON_LESS;
    d.stencil_read_mask = d.stencil_write_mask = 0xFF;
    // The stencil test itself stays off, since stencil_enable keeps its zero; these operations
    // would leave the buffer unchanged in any case.
    d.front = d.back = {STENCIL_OP_KEEP, STENCIL_OP_KEEP, STENCIL_OP_KEEP, COMPARISON_ALWAYS};
    return d;
}
RasterizerDesc default_rasterizer() {
    RasterizerDesc d{};
    d.fill = FILL_SOLID;
    d.cull = CULL_BACK;
    // This must be set explicitly: a zero here would make apply_rasterizer turn depth clamping on.
    d.depth_clip_enable = 1;
    return d;
}

// Each setter compares the request with a cached copy and calls OpenGL only on a difference, so
// the cached fields must match the real GL state at all times. Code that changes GL state behind
// them has to put it back, as the clears do. Vertex and index inputs are the exception: they are
// only noted and reach OpenGL at the draw.
class GlContext final : public Context {
public:
    GlContext() {
        // Direct3D's window conventions: row 0 on top, depth 0..1.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        // One framebuffer serves every draw; OMSetRenderTargets swaps its attachments instead of
        // binding another framebuffer.
        glCreateFramebuffers(1, &draw_fbo_);
        // The core profile refuses to draw without a vertex array object, so draws that have no
        // input layout use this one.
        glCreateVertexArrays(1, &empty_vao_);
        glCreateProgramPipelines(1, &pipeline_);
        // The pipeline stays bound, and stage() replaces the vertex or fragment program inside it.
        glBindProgramPipeline(pipeline_);
        glDisable(GL_DITHER);
        glEnable(GL_MULTISAMPLE);
        // Brings OpenGL and the cached descriptors into step before any setter relies on comparing
        // them.
        apply_all();
    }
    ~GlContext() override {
        glDeleteFramebuffers(1, &draw_fbo_);
        glDeleteVertexArrays(1, &empty_vao_);
        glDeleteProgramPipelines(1, &pipeline_);
    }

    // Binds at most one colour and one depth view; either may be null.
    void OMSetRenderTargets(View* rtv, View* dsv) override {
        auto* cv = static_cast<GlView*>(rtv);
        auto* dv = static_cast<GlView*>(dsv);
        auto* c = cv ? cv->texture : nullptr;
        auto* d = dv ? dv->texture : nullptr;
        const uint32_t color_sub = cv ? cv->sub_key() : 0, depth_sub = dv ? dv->sub_key() : 0;
        // Comparing the texture alone is not enough: two views may name different parts of one
        // texture, so the sub keys have to match as well.
        if (id_of(c) == color_ && id_of(d) == depth_ && color_sub == color_sub_ && depth_sub == depth_sub_) return;
        color_ = id_of(c);
        depth_ = id_of(d);
        color_sub_ = color_sub;
        depth_sub_ = depth_sub;
        attach_view(draw_fbo_, GL_COLOR_ATTACHMENT0, cv);
        // Clears both the depth and the stencil point first. The new texture may attach to depth
        // alone, and the stencil of the previous one would then stay attached.
        glNamedFramebufferTexture(draw_fbo_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        if (d) attach_view(draw_fbo_, d->depth_attachment(), dv);
    }
    void OMSetBlendState(BlendState* s, const float factor[4], uint32_t sample_mask) override {
        const BlendDesc d = s ? static_cast<GlBlendState*>(s)->desc : default_blend();
        // A null factor means all ones, as in Direct3D.
        float f[4] = {1, 1, 1, 1};
        if (factor) std::memcpy(f, factor, sizeof f);
        // Descriptor, factor and sample mask are compared separately, so a change of factor alone
        // does not send the whole blend state again.
        if (std::memcmp(&d, &blend_, sizeof d) != 0) {
            blend_ = d;
            apply_blend();
        }
        if (std::memcmp(f, blend_factor_, sizeof f) != 0) {
            std::memcpy(blend_factor_, f, sizeof f);
            glBlendColor(f[0], f[1], f[2], f[3]);
        }
        if (sample_mask != sample_mask_) {
            sample_mask_ = sample_mask;
            // A mask of all ones excludes no sample, so the test is switched off instead of being
            // given a mask.
            if (sample_mask == 0xFFFFFFFFu) {
                glDisable(GL_SAMPLE_MASK);
            } else {
                glEnable(GL_SAMPLE_MASK);
                glSampleMaski(0, sample_mask);
            }
        }
    }
    void OMSetDepthStencilState(DepthStencilState* s, uint32_t ref) override {
        const DepthStencilDesc d = s ? static_cast<GlDepthStencilState*>(s)->desc : default_depth_stencil();
        // The reference value is part of the comparison because OpenGL takes it in the same call
        // as the stencil function; a new reference alone needs a full apply.
        if (std::memcmp(&d, &depth_stencil_, sizeof d) == 0 && ref == stencil_ref_) return;
        depth_stencil_ = d;
        stencil_ref_ = ref;
        apply_depth_stencil();
    }
    void RSSetState(RasterizerState* s) override {
        const RasterizerDesc d = s ? static_cast<GlRasterizerState*>(s)->desc : default_rasterizer();
        if (std::memcmp(&d, &rasterizer_, sizeof d) == 0) return;
        rasterizer_ = d;
        apply_rasterizer();
    }
    void RSSetViewport(float x, float y, float w, float h, float min_depth, float max_depth) override {
        const float v[6] = {x, y, w, h, min_depth, max_depth};
        if (std::memcmp(v, viewport_, sizeof v) == 0) return;
        std::memcpy(viewport_, v, sizeof v);
        // The rectangle is passed on without flipping y, because the upper-left clip origin
        // already counts window rows from the top.
        glViewportIndexedf(0, x, y, w, h);
        glDepthRangeIndexed(0, min_depth, max_depth);
    }
    // Keeps a bare pointer that the draws follow later, so the layout must stay alive until it is
    // replaced here or no more draws are made. The vertex and index buffers are held the same way.
    void IASetInputLayout(InputLayout* l) override { layout_ = static_cast<GlInputLayout*>(l); }
    // Nothing is bound yet: in OpenGL the vertex buffer belongs to a vertex array object, and
    // which one is known only at the draw.
    void IASetVertexBuffer(Buffer* b, uint32_t stride, uint32_t offset) override {
        vb_ = static_cast<GlBuffer*>(b);
        vb_stride_ = stride;
        vb_offset_ = offset;
    }
    void VSSetShader(Shader* s) override { stage(GL_VERTEX_SHADER_BIT, s, &vs_); }
    void PSSetShader(Shader* s) override { stage(GL_FRAGMENT_SHADER_BIT, s, &ps_); }
    void SetConstantBuffer(uint32_t slot, Buffer* b) override {
        // Slots from kSlots up are ignored, which also keeps the array access in range. The
        // comparison comes second for that reason.
        if (slot >= kSlots || cbuffers_[slot] == id_of(b)) return;
        cbuffers_[slot] = id_of(b);
        glBindBufferBase(GL_UNIFORM_BUFFER, slot, b ? static_cast<GlBuffer*>(b)->buf : 0);
    }
    void PSSetShaderResource(uint32_t slot, View* srv) override {
        // The id is the view's, not the texture's, so another view of the same texture binds
        // again.
        if (slot >= kSlots || srvs_[slot] == id_of(srv)) return;
        srvs_[slot] = id_of(srv);
        glBindTextureUnit(slot, srv ? static_cast<GlView*>(srv)->texture->tex : 0);
    }
    void PSSetSampler(uint32_t slot, SamplerState* s) override {
        if (slot >= kSlots || samplers_[slot] == id_of(s)) return;
        samplers_[slot] = id_of(s);
        glBindSampler(slot, s ? static_cast<GlSamplerState*>(s)->sampler : 0);
    }

    void Draw(uint32_t count, uint32_t first) override {
        if (!count) return;
        // Bound at each draw, so the result does not depend on what was bound as draw framebuffer
        // in between.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
        // Without an input layout the vertex shader reads no attributes (only its vertex id).
        const GLuint vao = layout_ ? layout_->vao : empty_vao_;
        // The buffer is attached again each time because the layout's vertex array object keeps
        // whatever buffer its last draw used, while vb_, the stride or the offset may have changed
        // since.
        glBindVertexArray(vao);
        if (layout_)
            glVertexArrayVertexBuffer(vao, 0, vb_ ? vb_->buf : 0, vb_offset_, static_cast<GLsizei>(vb_stride_));
        glDrawArrays(mode_, static_cast<GLint>(first), static_cast<GLsizei>(count));
    }

    void IASetPrimitiveTopology(uint32_t topology) override {
        static const GLenum modes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
        // Topology 4 picks modes[3], GL_TRIANGLES; numbers outside 1..5 also become triangle
        // lists.
        mode_ = topology >= 1 && topology <= 5 ? modes[topology - 1] : GL_TRIANGLES;
    }
    void IASetIndexBuffer(Buffer* b, Format format, uint32_t offset) override {
        ib_ = static_cast<GlBuffer*>(b);
        // Any format other than FORMAT_R32_UINT is read as 16-bit indices.
        ib_32_ = format == FORMAT_R32_UINT;
        ib_offset_ = offset;
    }
    void DrawIndexed(uint32_t count, uint32_t first_index, int32_t base_vertex) override {
        // Without an index buffer OpenGL would take the offset below as a client address, so the
        // draw is dropped.
        if (!count || !ib_) return;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
        const GLuint vao = layout_ ? layout_->vao : empty_vao_;
        glBindVertexArray(vao);
        if (layout_)
            glVertexArrayVertexBuffer(vao, 0, vb_ ? vb_->buf : 0, vb_offset_, static_cast<GLsizei>(vb_stride_));
        glVertexArrayElementBuffer(vao, ib_->buf);
        // Byte position of the first index in the buffer. With an offset of 64 and first_index 6
        // it is 64 + 6 * 2 = 76 for 16-bit indices and 64 + 6 * 4 = 88 for 32-bit ones.
        const uintptr_t at = ib_offset_ + uintptr_t{first_index} * (ib_32_ ? 4 : 2);
        glDrawElementsBaseVertex(mode_, static_cast<GLsizei>(count), ib_32_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(at), base_vertex);
        // The element buffer is part of the vertex array object, so without this the layout would
        // go on holding the index buffer after the draw.
        glVertexArrayElementBuffer(vao, 0);
    }

    // Clears ignore the bound write masks, as Direct3D's do.
    void ClearRenderTargetView(View* rtv, const float rgba[4], const Rect* area = nullptr) override {
        // The order matters: scissor_to switches the scissor test on, so the null view has to be
        // rejected before it runs. For an empty area it returns false without touching the test.
        if (!rtv || !scissor_to(area)) return;
        // OpenGL's clears obey the colour mask, so it is opened here and set back from the cached
        // blend state afterwards.
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearNamedFramebufferfv(view_fbo(static_cast<GlView*>(rtv)), GL_COLOR, 0, rgba);
        apply_write_mask();
        if (area) glDisable(GL_SCISSOR_TEST);
    }
    void ClearDepthStencilView(View* dsv, uint32_t flags, float depth, uint8_t stencil) override {
        if (!dsv || !(flags & (CLEAR_DEPTH | CLEAR_STENCIL))) return;
        const GLuint fbo = view_fbo(static_cast<GlView*>(dsv));
        // Depth and stencil clears obey their write masks too. Both are opened here, and
        // apply_depth_stencil at the end restores the ones of the bound state.
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        if ((flags & CLEAR_DEPTH) && (flags & CLEAR_STENCIL)) {
            glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, stencil);
        } else if (flags & CLEAR_DEPTH) {
            glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
        } else {
            // The stencil form of the call reads a GLint, so the byte is widened first.
            const GLint s = stencil;
            glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
        }
        apply_depth_stencil();
    }

    // Buffers map directly for reading or writing; textures map only for reading, and only those
    // with a pack buffer. The result is zeroed first, so its data is null after any failure.
    HRESULT Map(Resource* r, MapType type, MappedSubresource* out) override {
        *out = {};
        if (auto* b = dynamic_cast<GlBuffer*>(r)) {
            if (b->mapped) return E_INVALIDARG;
            // Discard lets OpenGL drop the whole old content, so the caller must rewrite whatever
            // it needs. No-overwrite skips synchronisation, so the caller must leave alone the
            // ranges that the GPU may still be reading.
            GLbitfield access = GL_MAP_WRITE_BIT;
            if (type == MAP_READ) access = GL_MAP_READ_BIT;
            else if (type == MAP_WRITE_DISCARD) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
            else if (type == MAP_WRITE_NO_OVERWRITE) access |= GL_MAP_UNSYNCHRONIZED_BIT;
            else return E_INVALIDARG;
            out->data = glMapNamedBufferRange(b->buf, 0, b->desc.bytes, access);
            if (!out->data) return E_OUTOFMEMORY;
            out->row_pitch = b->desc.bytes;
            b->mapped = true;
            return S_OK;
        }
        auto* t = dynamic_cast<GlTexture*>(r);
        if (!t || !t->pack || type != MAP_READ || t->mapped) return E_INVALIDARG;
        auto* src = static_cast<const uint8_t*>(glMapNamedBufferRange(t->pack, 0, t->bytes(), GL_MAP_READ_BIT));
        if (!src) return E_OUTOFMEMORY;
        t->mapped = true;
        // Staging texels are 4 bytes with no padding between rows, so a width of 640 gives a pitch
        // of 2560.
        out->row_pitch = t->desc.width * 4;
        // CopyResource already packs colour in this byte order, so the mapped memory is handed out
        // as it is. It is mapped for reading only, although the pointer type allows writes.
        if (t->desc.format == FORMAT_B8G8R8A8_UNORM) {
            out->data = const_cast<uint8_t*>(src);
            return S_OK;
        }
        // Converted copies: alpha one, or Direct3D's depth-stencil layout (depth in the low 24
        // bits, stencil in the high 8) from OpenGL's (depth above stencil).
        t->scratch.resize(t->bytes());
        const uint32_t n = t->desc.width * t->desc.height;
        auto* dst = reinterpret_cast<uint32_t*>(t->scratch.data());
        std::memcpy(dst, src, t->bytes());
        // For depth, 0xABCDEF12 holds depth 0xABCDEF above stencil 0x12; the shifts give
        // 0x00ABCDEF and 0x12000000, together 0x12ABCDEF. For colour, 0x00336699 becomes
        // 0xFF336699.
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = t->is_depth() ? (dst[i] >> 8) | (dst[i] << 24) : dst[i] | 0xFF000000u;
        // This points into the texture's own scratch memory, which a later Map of the same texture
        // fills again.
        out->data = dst;
        return S_OK;
    }
    void Unmap(Resource* r) override {
        if (auto* b = dynamic_cast<GlBuffer*>(r)) {
            // The flag makes an Unmap without a matching Map do nothing. A mapped buffer has to be
            // unmapped before the GPU uses it again.
            if (b->mapped) glUnmapNamedBuffer(b->buf);
            b->mapped = false;
        } else if (auto* t = dynamic_cast<GlTexture*>(r)) {
            if (t->mapped && t->pack) glUnmapNamedBuffer(t->pack);
            t->mapped = false;
        }
    }

    void CopyResource(Resource* dst, Resource* src) override {
        auto* sb = dynamic_cast<GlBuffer*>(src);
        auto* db = dynamic_cast<GlBuffer*>(dst);
        if (sb && db) {
            // Copies the smaller of the two sizes: 256 bytes into a buffer of 1024 leaves the last
            // 768 untouched.
            glCopyNamedBufferSubData(sb->buf, db->buf, 0, 0, sb->desc.bytes < db->desc.bytes ? sb->desc.bytes : db->desc.bytes);
            return;
        }
        auto* s = dynamic_cast<GlTexture*>(src);
        auto* d = dynamic_cast<GlTexture*>(dst);
        // A buffer paired with a texture also ends here, since one of the casts gives null. Sizes
        // must match because nothing is scaled.
        if (!s || !d || !s->tex || s->desc.width != d->desc.width || s->desc.height != d->desc.height) return;
        if (d->pack) {
            // Into a staging texture: the GPU writes the pack buffer; the map waits for it.
            if (s->target != GL_TEXTURE_2D) return;
            // While a pack buffer is bound, the null pointer passed to glGetTextureImage means
            // offset 0 in that buffer, not client memory.
            glBindBuffer(GL_PIXEL_PACK_BUFFER, d->pack);
            if (s->is_depth())
                glGetTextureImage(s->tex, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, static_cast<GLsizei>(d->bytes()), nullptr);
            else
                glGetTextureImage(s->tex, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, static_cast<GLsizei>(d->bytes()), nullptr);
            // Left bound, it would turn the destination pointer of later pixel reads into an
            // offset.
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            return;
        }
        // Only level 0 and a single layer are copied.
        glCopyImageSubData(s->tex, s->target, 0, 0, 0, 0, d->tex, d->target, 0, 0, 0, 0, static_cast<GLsizei>(s->desc.width),
                           static_cast<GLsizei>(s->desc.height), 1);
    }
    void UpdateSubresource(Texture2D* dst, uint32_t level, const void* data, uint32_t row_pitch) override {
        auto* d = dynamic_cast<GlTexture*>(dst);
        if (!d || !d->tex || d->target != GL_TEXTURE_2D || level >= d->desc.mip_levels || d->is_depth()) return;
        // Each level halves the size but never goes below one texel: a width of 256 at level 3 is
        // 32, and a width of 5 is 5 >> 3 = 0, taken as 1.
        const GLsizei w = static_cast<GLsizei>(d->desc.width >> level ? d->desc.width >> level : 1);
        const GLsizei h = static_cast<GLsizei>(d->desc.height >> level ? d->desc.height >> level : 1);
        // OpenGL counts the row length in texels, so a pitch of 1024 bytes is 256. A pitch of 0
        // gives 0, which means tightly packed rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(row_pitch / 4));
        glTextureSubImage2D(d->tex, static_cast<GLint>(level), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, data);
        // The row length is context-wide state and would skew the rows of other uploads if it
        // stayed set.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    void ResolveSubresource(Resource* dst, Resource* src) override {
        auto* s = dynamic_cast<GlTexture*>(src);
        auto* d = dynamic_cast<GlTexture*>(dst);
        if (!s || !d || !s->tex || !d->tex || d->desc.samples != 1) return;
        const GLint w = static_cast<GLint>(s->desc.width), h = static_cast<GLint>(s->desc.height);
        // Source and destination rectangles are the same size, so the blit only merges samples.
        // GL_NEAREST is the one filter OpenGL accepts for depth.
        glBlitNamedFramebuffer(texture_fbo(s), texture_fbo(d), 0, 0, w, h, 0, 0, w, h,
                               s->is_depth() ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    void GenerateMips(View* srv) override {
        if (srv) glGenerateTextureMipmap(static_cast<GlView*>(srv)->texture->tex);
    }
    void End(Query* q) override {
        auto* g = static_cast<GlQuery*>(q);
        // A query can be ended again; its earlier fence is deleted first, or it would leak.
        if (g->sync) glDeleteSync(g->sync);
        g->sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    HRESULT GetData(Query* q) override {
        auto* g = static_cast<GlQuery*>(q);
        // A query that was never ended has nothing to wait for and counts as finished.
        if (!g->sync) return S_OK;
        // The zero timeout makes this a poll. The flush bit sends the fence to the GPU; without it
        // a caller that polls in a loop could wait on commands that were never submitted.
        const GLenum r = glClientWaitSync(g->sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED ? S_OK : S_FALSE;
    }
    void Flush() override { glFlush(); }

    void VSSetStorageBuffer(uint32_t slot, Buffer* b) override { bind_storage_buffer(slot, b); }
    void DrawStreamOut(uint32_t count, Buffer* target, Query* stats) override {
        if (!count) return;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
        // The points use no vertex attributes, so the bound input layout is left out.
        glBindVertexArray(empty_vao_);
        stream_out_points(count, target, stats);
    }
    HRESULT GetStreamOutStatistics(Query* q, uint64_t* written, uint64_t* needed) override {
        return stream_out_statistics(q, written, needed);
    }

private:
    static constexpr uint32_t kSlots = 16;

    // Ids start at 1, so 0 stands for nothing bound without clashing with a real object.
    static uint64_t id_of(const Object* o) { return o ? o->id : 0; }
    void stage(GLbitfield bit, Shader* s, uint64_t* current) {
        // current is vs_ or ps_, so each stage remembers its own shader. A null shader gives
        // program 0, which empties that stage.
        if (*current == id_of(s)) return;
        *current = id_of(s);
        glUseProgramStages(pipeline_, bit, s ? static_cast<GlShader*>(s)->program : 0);
    }
    // Limits the next clear to `area` (window rows count from the top, as texture rows do here);
    // false for an empty area. Nothing else draws with the scissor test on.
    static bool scissor_to(const Rect* area) {
        if (!area) return true;
        // The sides are unsigned: with left 10 and right 4 the width below would wrap to a huge
        // number, so this check must come first.
        if (area->right <= area->left || area->bottom <= area->top) return false;
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(area->left), static_cast<GLint>(area->top),
                  static_cast<GLsizei>(area->right - area->left), static_cast<GLsizei>(area->bottom - area->top));
        return true;
    }
    void apply_write_mask() {
        // Only target 0 is read, because OMSetRenderTargets attaches a single colour view.
        const uint8_t m = blend_.rt[0].write_mask;
        glColorMaski(0, m & WRITE_RED, m & WRITE_GREEN, m & WRITE_BLUE, m & WRITE_ALPHA);
    }
    void apply_blend() {
        const RenderTargetBlendDesc& rt = blend_.rt[0];
        if (rt.blend_enable) glEnablei(GL_BLEND, 0);
        else glDisablei(GL_BLEND, 0);
        glBlendFuncSeparatei(0, blend_factor(rt.src), blend_factor(rt.dst), blend_factor(rt.src_alpha),
                             blend_factor(rt.dst_alpha));
        glBlendEquationSeparatei(0, blend_op(rt.op), blend_op(rt.op_alpha));
        apply_write_mask();
        if (blend_.alpha_to_coverage) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        else glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    // Sends the whole cached state without comparing, which is what lets ClearDepthStencilView use
    // it to restore the masks it opened.
    void apply_depth_stencil() {
        const DepthStencilDesc& d = depth_stencil_;
        if (d.depth_enable) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthFunc(compare_func(d.depth_func));
        glDepthMask(d.depth_write_all ? GL_TRUE : GL_FALSE);
        if (d.stencil_enable) glEnable(GL_STENCIL_TEST);
        else glDisable(GL_STENCIL_TEST);
        const struct {
            GLenum face;
            const DepthStencilOpDesc& op;
        } faces[] = {{GL_FRONT, d.front}, {GL_BACK, d.back}};
        // Each face has its own function and operations, while the reference and the masks are
        // shared by both.
        for (const auto& f : faces) {
            glStencilFuncSeparate(f.face, compare_func(f.op.func), static_cast<GLint>(stencil_ref_), d.stencil_read_mask);
            glStencilOpSeparate(f.face, stencil_op(f.op.fail), stencil_op(f.op.depth_fail), stencil_op(f.op.pass));
        }
        glStencilMask(d.stencil_write_mask);
    }
    void apply_rasterizer() {
        const RasterizerDesc& r = rasterizer_;
        if (r.cull == CULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(r.cull == CULL_FRONT ? GL_FRONT : GL_BACK);
        }
        // Facing is decided in Direct3D's window space (y down), which the upper-left origin
        // gives OpenGL too.
        glFrontFace(r.front_counter_clockwise ? GL_CCW : GL_CW);
        glPolygonMode(GL_FRONT_AND_BACK, r.fill == FILL_WIREFRAME ? GL_LINE : GL_FILL);
        // A disabled depth clip keeps primitives and clamps their depth instead.
        if (r.depth_clip_enable) glDisable(GL_DEPTH_CLAMP);
        else glEnable(GL_DEPTH_CLAMP);
        glPolygonOffset(r.slope_scaled_depth_bias, static_cast<float>(r.depth_bias));
        // Either term alone is enough to need the offset; with both zero it is switched off.
        if (r.depth_bias || r.slope_scaled_depth_bias != 0) glEnable(GL_POLYGON_OFFSET_FILL);
        else glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Sets the defaults without comparing, since the GL state is not yet known to match the cached
    // fields. It must run before the first setter.
    void apply_all() {
        blend_ = default_blend();
        depth_stencil_ = default_depth_stencil();
        rasterizer_ = default_rasterizer();
        apply_blend();
        apply_depth_stencil();
        apply_rasterizer();
        // OpenGL starts with a blend colour of all zeros, while blend_factor_ starts with ones;
        // without this, a first request for ones would be skipped as unchanged.
        glBlendColor(1, 1, 1, 1);
    }

    GLuint draw_fbo_ = 0, empty_vao_ = 0, pipeline_ = 0;
    // Ids rather than pointers, so a new texture at a freed one's address is still seen as a
    // change.
    uint64_t color_ = 0, depth_ = 0;
    uint32_t color_sub_ = 0, depth_sub_ = 0;
    BlendDesc blend_{};
    float blend_factor_[4] = {1, 1, 1, 1};
    uint32_t sample_mask_ = 0xFFFFFFFFu;
    DepthStencilDesc depth_stencil_{};
    uint32_t stencil_ref_ = 0;
    RasterizerDesc rasterizer_{};
    // Held in the order x, y, width, height, minimum depth, maximum depth.
    float viewport_[6] = {};
    // Not owned: the destructor deletes only the framebuffer, the vertex array and the pipeline
    // made in the constructor.
    GlInputLayout* layout_ = nullptr;
    GlBuffer* vb_ = nullptr;
    uint32_t vb_stride_ = 0, vb_offset_ = 0;
    GLenum mode_ = GL_TRIANGLES;
    GlBuffer* ib_ = nullptr;
    bool ib_32_ = false;
    uint32_t ib_offset_ = 0;
    uint64_t vs_ = 0, ps_ = 0;
    uint64_t cbuffers_[kSlots] = {};
    uint64_t srvs_[kSlots] = {};
    uint64_t samplers_[kSlots] = {};
};

}  // namespace

// The constructor makes GL calls at once, so the device's context must already be current on this
// thread. The caller owns the result.
Context* make_gl_context() { return new GlContext; }

}  // namespace gfx
