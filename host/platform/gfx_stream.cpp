// The GPU vertex-program path's part of the device: storage buffers read by the vertex stage,
// vertex shaders with stream output (transform feedback) and the query of what they wrote.
#include "host/platform/gfx_gl.h"

namespace gfx {
namespace {

// Two counts of one stream-output draw: points written to the buffer, points the shader
// produced (more than written when the buffer was too small).
struct GlStreamQuery final : Query {
    // Zero until stream_out_query creates them. GL ignores zero in a delete, so the destructor
    // also suits a query that was only half created.
    GLuint written = 0, generated = 0;
    // Set by the first draw that counts into this query; until then stream_out_statistics refuses
    // it, as there is no result to ask for.
    bool used = false;
    ~GlStreamQuery() override {
        glDeleteQueries(1, &written);
        glDeleteQueries(1, &generated);
    }
};

// Copies a program or shader log, cut to log_size including the terminator. A null or zero-sized
// buffer means the caller wants no text.
void copy_log(GLuint object, bool program, char* log, uint32_t log_size) {
    if (!log || !log_size) return;
    log[0] = 0;
    if (program) glGetProgramInfoLog(object, static_cast<GLsizei>(log_size), nullptr, log);
    else glGetShaderInfoLog(object, static_cast<GLsizei>(log_size), nullptr, log);
}

}  // namespace

// Compiles, names the outputs to capture, then links a separable program that can take the vertex
// stage like those from CreateVertexShader. Interleaved capture writes the varyings of each vertex
// side by side into one buffer, in the order of the array. A varying the shader does not write
// makes the link fail, and the log says so.
HRESULT stream_out_vertex_shader(const char* glsl, const char* const* varyings, uint32_t count, Shader** out, char* log,
                                 uint32_t log_size) {
    *out = nullptr;
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    if (!vs) return E_FAIL;
    glShaderSource(vs, 1, &glsl, nullptr);
    glCompileShader(vs);
    GLint ok = 0;
    glGetShaderiv(vs, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        copy_log(vs, false, log, log_size);
        glDeleteShader(vs);
        return E_FAIL;
    }
    // The varyings must be named before the link, which rules out glCreateShaderProgramv.
    const GLuint program = glCreateProgram();
    glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glAttachShader(program, vs);
    glTransformFeedbackVaryings(program, static_cast<GLsizei>(count), varyings, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(program);
    // The linked program keeps its own code. Detaching lets the delete below free the shader now
    // instead of when the program goes.
    glDetachShader(program, vs);
    glDeleteShader(vs);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        copy_log(program, true, log, log_size);
        glDeleteProgram(program);
        return E_FAIL;
    }
    auto* s = new GlShader;
    s->program = program;
    s->stage = GL_VERTEX_SHADER_BIT;
    *out = s;
    return S_OK;
}

HRESULT stream_out_query(Query** out) {
    auto* q = new GlStreamQuery;
    glCreateQueries(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 1, &q->written);
    glCreateQueries(GL_PRIMITIVES_GENERATED, 1, &q->generated);
    if (!q->written || !q->generated) {
        delete q;
        *out = nullptr;
        return E_FAIL;
    }
    *out = q;
    return S_OK;
}

// The slot is the binding number the shader declares for its storage block. A null buffer empties
// the slot.
void bind_storage_buffer(uint32_t slot, Buffer* b) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, slot, b ? static_cast<GlBuffer*>(b)->buf : 0);
}

// Runs the vertex shader count times as points, so record i in the target comes from vertex i. The
// stream-output program must already be in use. Without a matching stats object the draw still
// happens, uncounted. Points that do not fit are dropped: 100 points of 16 bytes into a 1024-byte
// buffer give 64 written and 100 generated.
void stream_out_points(uint32_t count, Buffer* target, Query* stats) {
    auto* b = dynamic_cast<GlBuffer*>(target);
    auto* q = dynamic_cast<GlStreamQuery*>(stats);
    if (!b) return;
    // Only the captured data is wanted, so nothing is drawn to the render target. This is context
    // state and has to be switched off below, or later draws would vanish too.
    glEnable(GL_RASTERIZER_DISCARD);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, b->buf);
    if (q) {
        glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, q->written);
        glBeginQuery(GL_PRIMITIVES_GENERATED, q->generated);
        q->used = true;
    }
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    glEndTransformFeedback();
    if (q) {
        glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        glEndQuery(GL_PRIMITIVES_GENERATED);
    }
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glDisable(GL_RASTERIZER_DISCARD);
}

// Never waits: S_FALSE means that at least one count is still pending, the outputs are untouched
// and the caller should ask again. Once S_OK is returned, needed above written tells that the
// target was too small.
HRESULT stream_out_statistics(Query* stats, uint64_t* written, uint64_t* needed) {
    auto* q = dynamic_cast<GlStreamQuery*>(stats);
    if (!q || !q->used) return E_INVALIDARG;
    GLuint ready[2] = {};
    glGetQueryObjectuiv(q->written, GL_QUERY_RESULT_AVAILABLE, &ready[0]);
    glGetQueryObjectuiv(q->generated, GL_QUERY_RESULT_AVAILABLE, &ready[1]);
    if (!ready[0] || !ready[1]) return S_FALSE;
    GLuint64 w = 0, n = 0;
    glGetQueryObjectui64v(q->written, GL_QUERY_RESULT, &w);
    glGetQueryObjectui64v(q->generated, GL_QUERY_RESULT, &n);
    *written = w;
    *needed = n;
    return S_OK;
}

}  // namespace gfx
