// The rasteriser benchmark scene drawn by Mesa's llvmpipe through OpenGL, headless (EGL
// without a surface, into a framebuffer object), as the speed reference for the software
// rasteriser. For each llvmpipe thread count (1, 16 and Mesa's default) a child process draws the
// coloured, textured and combiner scenes, with the draws held and separated by state changes,
// and prints the wall time and the CPU time of all its threads per frame. Thread counts after the
// frames take only those (0 for Mesa's default), so that runs can be alternated with the software
// rasteriser's benchmark case by case.
//
//   bench_gpu_llvmpipe_reference [frames [threads...]]
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gpu/bench_scene.h"

namespace {
using namespace bench_scene;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

bool make_context() {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay dpy = get_display ? get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                 : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint config_attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, config_attrs, &config, 1, &n) || n < 1) config = nullptr;
    const EGLint ctx_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attrs);
    return ctx != EGL_NO_CONTEXT && eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
}

GLuint shader(GLenum type, const char* src) {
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

const char* kVertex = R"(#version 450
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

const char* kFragment[3] = {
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

uint32_t morton(uint32_t x, uint32_t y) {
    uint32_t i = 0;
    for (uint32_t b = 0; b < 6; ++b) i |= ((x >> b) & 1) << (2 * b) | ((y >> b) & 1) << (2 * b + 1);
    return i;
}

void run(int frames) {
    if (!make_context()) {
        std::fprintf(stderr, "llvmpipe_reference: no EGL/OpenGL 4.5 context\n");
        std::exit(1);
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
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
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, s)));
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);

    // The swizzled texture of the software scene, in rows; BGRA bytes are the ARGB words.
    std::vector<uint32_t> texels(kTextureSize * kTextureSize);
    for (uint32_t y = 0; y < kTextureSize; ++y)
        for (uint32_t x = 0; x < kTextureSize; ++x) texels[y * kTextureSize + x] = texel(morton(x, y));
    // Two copies, as the separated draws take the other one each time.
    GLuint tex[2];
    glGenTextures(2, tex);
    for (GLuint t : tex) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     texels.data());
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
        const GLuint prog = glCreateProgram();
        glAttachShader(prog, vs);
        glAttachShader(prog, shader(GL_FRAGMENT_SHADER, kFragment[kind]));
        glLinkProgram(prog);
        glUseProgram(prog);
        if (kind == kCombiners)
            glUniform4f(glGetUniformLocation(prog, "c0"), float((kCombinerConstant >> 16) & 0xFF) / 255.0f,
                        float((kCombinerConstant >> 8) & 0xFF) / 255.0f, float(kCombinerConstant & 0xFF) / 255.0f,
                        float(kCombinerConstant >> 24) / 255.0f);
        for (int draws = kHeld; draws <= kSeparated; ++draws) {
            auto frame = [&] {
                glClear(GL_DEPTH_BUFFER_BIT);
                for (uint32_t d = 0; d < kTriangles; d += kPerDraw) {
                    if (draws == kSeparated) {
                        const uint32_t c = kBlendColours[(d / kPerDraw) & 1];
                        glBlendColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                     float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
                        if (kind != kColoured) glBindTexture(GL_TEXTURE_2D, tex[(d / kPerDraw) & 1]);
                    }
                    glDrawArrays(GL_TRIANGLES, GLint(3 * d), 3 * kPerDraw);
                }
                glFinish();
            };
            for (int i = 0; i < 5; ++i) frame();  // shaders compiled, caches warm
            const double cpu0 = cpu_seconds();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i) frame();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = cpu_seconds() - cpu0;
            const char* threads = std::getenv("LP_NUM_THREADS");
            std::printf("llvmpipe threads=%-7s scene=%-9s draws=%-9s frame_ms=%8.3f cpu_ms_per_frame=%8.3f\n",
                        threads ? threads : "default", kind_name(kind), draws_name(draws), 1e3 * wall / frames,
                        1e3 * cpu / frames);
            std::fflush(stdout);
        }
        glBindTexture(GL_TEXTURE_2D, tex[0]);
    }
}
}  // namespace

// A count of the command line: digits only, at most max; -1 for anything else.
static int parse_count(const char* text, long max) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text && *end == 0 && v >= 0 && v <= max ? static_cast<int>(v) : -1;
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? parse_count(argv[1], 1000000) : 200;
    // The thread counts as llvmpipe reads them, their digits written again (nullptr: Mesa's
    // default, for 0).
    std::vector<std::string> counts;
    for (int i = 2; i < argc; ++i) {
        const int n = parse_count(argv[i], 1024);
        if (n < 0) {
            std::fprintf(stderr, "bench_gpu_llvmpipe_reference: \"%s\" is not a thread count (0 to 1024)\n", argv[i]);
            return 2;
        }
        counts.push_back(n > 0 ? std::to_string(n) : std::string());
    }
    if (frames < 0) {
        std::fprintf(stderr, "bench_gpu_llvmpipe_reference: \"%s\" is not a frame count\n", argv[1]);
        return 2;
    }
    if (argc <= 2) counts = {"1", "16", ""};
    for (const std::string& threads : counts) {
        const pid_t pid = fork();
        if (pid == 0) {
            // llvmpipe reads its thread count when the display is created, in the child.
            setenv("GALLIUM_DRIVER", "llvmpipe", 1);
            if (!threads.empty()) setenv("LP_NUM_THREADS", threads.c_str(), 1);
            else unsetenv("LP_NUM_THREADS");
            run(frames > 0 ? frames : 1);
            std::exit(0);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
