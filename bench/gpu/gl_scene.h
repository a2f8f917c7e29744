/*
 * Draws a fixed set of triangles with OpenGL into an offscreen framebuffer, so that a caller can
 * time whole frames. GlScene::open has to succeed first: it makes a context current on the calling
 * thread and leaves the framebuffer, vertex array, depth test and blending set in it. After that,
 * use picks a program and frame issues the draws against that standing state. Vertices, texel
 * colours and the combiner constant come from bench_scene, so the input matches what other
 * renderers take from there.
 */
#pragma once
// The rasteriser benchmark scene (bench_scene.h) drawn through OpenGL, headless (EGL without a
// surface, into a framebuffer object): the speed reference's drawing, which the llvmpipe
// reference program and the paired comparison share. GlScene::open makes the context on the
// display EGL gives (llvmpipe where GALLIUM_DRIVER says so, its thread count read then), the
// buffers, both copies of the texture and the three scenes' programs.
#include <EGL/egl.h>
#include <EGL/eglext.h>
// Has to come before glext.h, which declares the prototypes of the newer entry points, such as
// glCreateShader, when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/gpu/bench_scene.h"

namespace gl_scene {
using namespace bench_scene;

inline bool make_context() {
    // An extension function is looked up at run time; where the lookup gives null, the default
    // display is used instead.
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay dpy = get_display ? get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                 : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint config_attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    // With no matching config the context is requested with a null one, which EGL accepts only
    // where it supports contexts without a config.
    if (!eglChooseConfig(dpy, config_attrs, &config, 1, &n) || n < 1) config = nullptr;
    const EGLint ctx_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attrs);
    // Made current with no surface, the context has no default framebuffer to draw into, so open
    // binds its own.
    return ctx != EGL_NO_CONTEXT && eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
}

// A compile failure prints the log and ends the process, so callers use the returned name
// unchecked.
inline GLuint shader(GLenum type, const char* src) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
        std::exit(1);
    }
    return s;
}

inline const char* kVertex = R"(#version 450
layout(location = 0) in vec4 pos;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 st;
out vec4 v_colour;
out vec2 v_st;
void main() {
    // Screen pixels (y down) to clip space, depths 0..1.05 inside it; the scene's w is 1.
    gl_Position = vec4(pos.x / 320.0 - 1.0, 1.0 - pos.y / 240.0, pos.z * (2.0 / 1.1) - 1.0, 1.0);
    v_colour = colour;
    v_st = st;
})";

// Indexed by Kind. The third entry clamps to -1..1 after each of its two stages and to 0..1 at the
// end; its alpha is the texture's alone, while the second entry multiplies alpha by the vertex's
// too.
inline const char* kFragment[3] = {
    R"(#version 450
in vec4 v_colour; in vec2 v_st; out vec4 o;
void main() { o = v_colour; })",
    R"(#version 450
in vec4 v_colour; in vec2 v_st; out vec4 o;
layout(binding = 0) uniform sampler2D tex;
void main() { o = texture(tex, v_st) * v_colour; })",
    R"(#version 450
in vec4 v_colour; in vec2 v_st; out vec4 o;
layout(binding = 0) uniform sampler2D tex;
uniform vec4 c0;
void main() {
    vec4 t = texture(tex, v_st);
    vec3 spare = clamp(v_colour.rgb * t.rgb, -1.0, 1.0);
    spare = clamp(spare + c0.rgb, -1.0, 1.0);
    o = clamp(vec4(spare, t.a), 0.0, 1.0);
})",
};

// Interleaves the low six bits of each coordinate, x in the even places and y in the odd, enough
// for a side of 64. For x = 3, y = 1 the bits give 1 + 2 + 4 = 7.
inline uint32_t morton(uint32_t x, uint32_t y) {
    uint32_t i = 0;
    for (uint32_t b = 0; b < 6; ++b) i |= ((x >> b) & 1) << (2 * b) | ((y >> b) & 1) << (2 * b + 1);
    return i;
}

// Holds object names that mean something only in the context open made current, so use and frame
// must follow it on the same thread.
struct GlScene {
    GLuint tex[2] = {};
    GLuint program[3] = {};

    // False where no OpenGL 4.5 context can be made.
    bool open() {
        if (!make_context()) return false;
        GLuint fbo, rb[2];
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(2, rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        glViewport(0, 0, kWidth, kHeight);

        const std::vector<Vertex> v = make_vertices();
        GLuint vao, vbo;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STATIC_DRAW);
        // Each pointer call records the buffer bound at that moment into the bound vertex array,
        // so both are bound above. The stride is ten floats, 40 bytes, with the colour at byte 16
        // and s, t at byte 32.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, s)));
        for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);

        // The swizzled texture of the software scene, in rows; BGRA bytes are the ARGB words.
        std::vector<uint32_t> texels(kTextureSize * kTextureSize);
        // Undoes the Morton order: the texel at x = 3, y = 1 goes to row-order entry 67 and takes
        // the colour of stored index 7.
        for (uint32_t y = 0; y < kTextureSize; ++y)
            for (uint32_t x = 0; x < kTextureSize; ++x) texels[y * kTextureSize + x] = texel(morton(x, y));
        // Two copies, as the separated draws take the other one each time.
        glGenTextures(2, tex);
        for (GLuint t : tex) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         texels.data());
            // Only level 0 is uploaded; the default minifying filter expects mipmaps and would
            // leave the texture incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        glBindTexture(GL_TEXTURE_2D, tex[0]);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearDepth(1.0);

        const GLuint vs = shader(GL_VERTEX_SHADER, kVertex);
        for (int kind = kColoured; kind <= kCombiners; ++kind) {
            const GLuint prog = program[kind] = glCreateProgram();
            glAttachShader(prog, vs);
            glAttachShader(prog, shader(GL_FRAGMENT_SHADER, kFragment[kind]));
            glLinkProgram(prog);
            glUseProgram(prog);
            // glUniform4f writes to the program in use, hence glUseProgram just above. The ARGB
            // constant becomes red 64/255, green 32/255, blue 16/255 and alpha 128/255, of which
            // the shader reads the first three.
            if (kind == kCombiners)
                glUniform4f(glGetUniformLocation(prog, "c0"), float((kCombinerConstant >> 16) & 0xFF) / 255.0f,
                            float((kCombinerConstant >> 8) & 0xFF) / 255.0f, float(kCombinerConstant & 0xFF) / 255.0f,
                            float(kCombinerConstant >> 24) / 255.0f);
        }
        return true;
    }

    // The scene kind's program and the first copy of the texture.
    void use(int kind) {
        // frame doesn't select a program itself, so call this whenever the kind changes.
        glUseProgram(program[kind]);
        glBindTexture(GL_TEXTURE_2D, tex[0]);
    }

    // One frame of the scene kind in use, its draws held or separated, finished.
    void frame(int kind, int draws) {
        // Depths kept from the previous frame would reject most fragments and make later frames
        // cheaper. The colour is not cleared, so blending continues over the last frame's picture.
        glClear(GL_DEPTH_BUFFER_BIT);
        for (uint32_t d = 0; d < kTriangles; d += kPerDraw) {
            if (draws == kSeparated) {
                // The 20 draws alternate between entries 0 and 1, ending on 1, so the next
                // separated frame also begins with a change.
                const uint32_t c = kBlendColours[(d / kPerDraw) & 1];
                glBlendColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                             float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
                if (kind != kColoured) glBindTexture(GL_TEXTURE_2D, tex[(d / kPerDraw) & 1]);
            }
            // d counts triangles and the call counts vertices: the second draw has d = 200 and
            // starts at vertex 600.
            glDrawArrays(GL_TRIANGLES, GLint(3 * d), 3 * kPerDraw);
        }
        // Waits until the rendering is complete; otherwise a caller's clock could stop with work
        // still queued.
        glFinish();
    }
};
}  // namespace gl_scene
