/*
 * Uploads each frame to a texture, draws it and an optional overlay into an off-screen back
 * buffer, and copies that to the window for the swap. d3d_present_init makes the context and the
 * objects of fixed size, d3d_present_frame makes those that follow the client's size, and
 * d3d_present_release deletes them and clears the shared state except for the timing file. The GL
 * calls act on the context that is current on the calling thread, so frames belong on the thread
 * that ran the init.
 */
#include "host/render/present_gl.h"

// Must come before the GL header, which declares the functions for direct calls only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/platform/clock.h"
#include "host/platform/files.h"
#include "host/render/fb_frames.h"
#include "host/render/present_geometry.h"
#include "host/platform/log.h"
#include "host/render/render_config.h"

namespace {

// A zero name or size means not created yet, which is why release can reset everything by
// assigning a fresh Presenter.
struct Presenter {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint frame = 0, overlay = 0, sampler = 0, vao = 0, program = 0, overlay_program = 0;
    // The back buffer: a client-sized target blitted to the window at the swap, so the picture
    // has the client's size even where the window system's surface does not follow it.
    GLuint back_fbo = 0, back_tex = 0;
    int back_w = 0, back_h = 0;
    int overlay_w = 0, overlay_h = 0;
    int vsync = 1, stretch = 0;
    bool point = false;
    // The timing file, opened at the first present for the path configured then and kept
    // across windows while the path stays the same; a new path starts a new file.
    FILE* csv = nullptr;
    std::string csv_path;
    bool csv_tried = false;
    // Counter value just after the last swap; 0 means there is no interval to report.
    uint64_t last_present = 0;
};
Presenter g_p;

// One text for both stages: vertices 0, 1, 2 cover the target with one triangle.
constexpr const char* kVertex = R"(#version 450 core
out vec2 q;
void main() {
    q = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(2.0 * q.x - 1.0, 1.0 - 2.0 * q.y, 0.0, 1.0);
}
)";
// Alpha is forced to 1, so the top byte of the frame's pixels has no effect.
constexpr const char* kOpaque = R"(#version 450 core
layout(binding = 0) uniform sampler2D t;
in vec2 q;
out vec4 c;
void main() { c = vec4(texture(t, q).rgb, 1.0); }
)";
// Passes the overlay's premultiplied alpha on to the blend stage.
constexpr const char* kBlended = R"(#version 450 core
layout(binding = 0) uniform sampler2D t;
in vec2 q;
out vec4 c;
void main() { c = texture(t, q); }
)";

// Returns 0 after logging a failure, which link_program takes as no shader.
GLuint compile(GLenum stage, const char* text, const char* entry) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = "failed";
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        LOG_INFO(render, "[D3D] present shader %s: %s", entry, log[0] ? log : "failed");
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link_program(const char* fragment, const char* entry) {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertex, "vs"), fs = compile(GL_FRAGMENT_SHADER, fragment, entry);
    GLuint p = 0;
    if (vs && fs) {
        p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(p);
            p = 0;
        }
    }
    // The linked program keeps its code, so the shaders can go whether or not linking worked.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return p;
}

// Unset, empty or starting with 0 is off; any other text is on, even \"off\".
bool switch_on(const std::optional<std::string>& v) { return v && !v->empty() && (*v)[0] != '0'; }

void client_size(int* w, int* h) {
    SDL_GL_GetDrawableSize(g_p.window, w, h);
    // Texture storage needs at least one pixel each way, so an empty client becomes 1 x 1.
    if (*w < 1) *w = 1;
    if (*h < 1) *h = 1;
}

void draw_texture(GLuint program, GLuint texture) {
    glUseProgram(program);
    glBindTextureUnit(0, texture);
    glBindSampler(0, g_p.sampler);
    // The vertices come from gl_VertexID, so this object holds no attributes, but the core profile
    // needs one bound to draw.
    glBindVertexArray(g_p.vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void write_timing(uint64_t t0, uint64_t t1, uint64_t t2, uint64_t t3) {
    const std::string& path = render_config().present_csv;
    // Opens a file only for the first present or a changed path; csv_tried keeps a failed open
    // from being retried every frame.
    if (!g_p.csv_tried || path != g_p.csv_path) {
        if (g_p.csv) std::fclose(g_p.csv);
        g_p.csv = nullptr;
        g_p.csv_tried = true;
        g_p.csv_path = path;
        g_p.last_present = 0;  // the file's first line has no interval
        if (!path.empty()) {
            g_p.csv = platform::file_fopen_write_regular(path);
            if (g_p.csv) std::fprintf(g_p.csv, "qpc,interval_ms,upload_ms,submit_ms,present_ms,hresult\n");
        }
    }
    if (!g_p.csv) return;
    // Milliseconds per counter tick: at 10,000,000 ticks a second, 166,667 ticks come to 16.6667
    // ms.
    const double ms = 1000.0 / static_cast<double>(platform_counter_frequency());
    const double interval = g_p.last_present ? static_cast<double>(t3 - g_p.last_present) * ms : 0.0;
    std::fprintf(g_p.csv, "%lld,%.4f,%.4f,%.4f,%.4f,%08lX\n", static_cast<long long>(t3), interval,
                 static_cast<double>(t1 - t0) * ms, static_cast<double>(t2 - t1) * ms,
                 static_cast<double>(t3 - t2) * ms, 0ul);
    // Flushed line by line, because the run may end through _Exit, which need not write out
    // buffered data.
    std::fflush(g_p.csv);
}

}  // namespace

bool d3d_present_enabled() { return switch_on(render_config().d3d_present); }

bool d3d_present_init(SDL_Window* window) {
    const RenderConfig& c = render_config();
    g_p.vsync = c.vsync;
    g_p.stretch = c.stretch;
    g_p.point = c.point_filter;
    g_p.window = window;
    g_p.context = SDL_GL_CreateContext(window);
    if (!g_p.context) {
        LOG_ERROR(render, "[D3D] device/swap chain failed (%s); staying on the software window", SDL_GetError());
        g_p.window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window, g_p.context);
    g_p.program = link_program(kOpaque, "ps");
    g_p.overlay_program = link_program(kBlended, "ps");
    glCreateTextures(GL_TEXTURE_2D, 1, &g_p.frame);
    glTextureStorage2D(g_p.frame, 1, GL_RGBA8, kScanWidth, kScanHeight);
    glCreateSamplers(1, &g_p.sampler);
    // The sampler's settings replace those of the frame and overlay textures; clamping keeps
    // linear filtering from mixing in the opposite edge.
    const GLint f = g_p.point ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(g_p.sampler, GL_TEXTURE_MIN_FILTER, f);
    glSamplerParameteri(g_p.sampler, GL_TEXTURE_MAG_FILTER, f);
    glSamplerParameteri(g_p.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(g_p.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCreateVertexArrays(1, &g_p.vao);
    if (!g_p.program || !g_p.overlay_program || !g_p.frame || !g_p.sampler || !g_p.vao) {
        LOG_ERROR(render, "[D3D] present resources failed; staying on the software window");
        // Release copes with a half-built state, since GL ignores deletes of name 0.
        d3d_present_release();
        return false;
    }
    LOG_INFO(render, "[D3D] presenting through OpenGL (%ux%u frame, vsync %s, %s filter)", kScanWidth,
                 kScanHeight, g_p.vsync ? "on" : "off", g_p.point ? "point" : "linear");
    return true;
}

bool d3d_present_ready() { return g_p.context != nullptr; }

// Returns 1 after a present with vsync on; 0 stands both for vsync off and for nothing presented.
int d3d_present_frame(const uint32_t* display, const OverlayBitmap* overlay, PresentedPicture* shot) {
    if (!g_p.context || !display) return 0;
    int W, H;
    client_size(&W, &H);
    const uint64_t t0 = platform_counter_now();
    // BGRA bytes are how 0xAARRGGBB words lie in little-endian memory.
    glTextureSubImage2D(g_p.frame, 0, 0, 0, kScanWidth, kScanHeight, GL_BGRA, GL_UNSIGNED_BYTE, display);
    const uint64_t t1 = platform_counter_now();
    // Texture storage cannot be resized, so a new client size needs a new texture; the framebuffer
    // is kept and attached to it.
    if (W != g_p.back_w || H != g_p.back_h) {
        if (g_p.back_tex) glDeleteTextures(1, &g_p.back_tex);
        if (!g_p.back_fbo) glCreateFramebuffers(1, &g_p.back_fbo);
        glCreateTextures(GL_TEXTURE_2D, 1, &g_p.back_tex);
        glTextureStorage2D(g_p.back_tex, 1, GL_RGBA8, W, H);
        glNamedFramebufferTexture(g_p.back_fbo, GL_COLOR_ATTACHMENT0, g_p.back_tex, 0);
        g_p.back_w = W;
        g_p.back_h = H;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g_p.back_fbo);
    glDisable(GL_BLEND);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    // Clears the whole target, which leaves the bars beside the picture black.
    glClear(GL_COLOR_BUFFER_BIT);
    const PresentViewport v = present_viewport(W, H, g_p.stretch);
    // The window's rows run top-down, OpenGL's bottom-up.
    glViewportIndexedf(0, v.x, static_cast<float>(H) - v.y - v.h, v.w, v.h);
    draw_texture(g_p.program, g_p.frame);
    // An overlay drawn for another client size is left out of this frame instead of being scaled.
    if (overlay && overlay->w == W && overlay->h == H) {
        if (overlay->w != g_p.overlay_w || overlay->h != g_p.overlay_h) {
            if (g_p.overlay) glDeleteTextures(1, &g_p.overlay);
            glCreateTextures(GL_TEXTURE_2D, 1, &g_p.overlay);
            glTextureStorage2D(g_p.overlay, 1, GL_RGBA8, W, H);
            g_p.overlay_w = W;
            g_p.overlay_h = H;
        }
        glTextureSubImage2D(g_p.overlay, 0, 0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, overlay->px.data());
        glViewport(0, 0, W, H);
        glEnable(GL_BLEND);
        // The overlay's colours are already multiplied by alpha, so the source factor is one.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        draw_texture(g_p.overlay_program, g_p.overlay);
        glDisable(GL_BLEND);
    }
    // Taken before the capture, so a frame with a shot counts its read-back as present time.
    const uint64_t t2 = platform_counter_now();
    if (shot) {
        shot->w = W;
        shot->h = H;
        shot->px.assign(size_t(W) * H, 0);
        std::vector<uint32_t> rows(size_t(W) * H);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glNamedFramebufferReadBuffer(g_p.back_fbo, GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        // glReadPixels returns the bottom row first: with H = 480, row 0 of the shot comes from
        // row 479.
        for (int y = 0; y < H; ++y)
            std::copy_n(rows.data() + size_t(H - 1 - y) * W, W, shot->px.data() + size_t(y) * W);
    }
    // Both sides have the same size and run bottom-up, so this is a plain copy without flip or
    // scaling.
    glBlitNamedFramebuffer(g_p.back_fbo, 0, 0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Set at each present, so a change through d3d_present_set_vsync holds from the next frame.
    SDL_GL_SetSwapInterval(g_p.vsync);
    SDL_GL_SwapWindow(g_p.window);
    const uint64_t t3 = platform_counter_now();
    write_timing(t0, t1, t2, t3);
    // Updated after write_timing, which still needs the previous swap's time for the interval.
    g_p.last_present = t3;
    return g_p.vsync ? 1 : 0;
}

void d3d_present_set_stretch(int on) { g_p.stretch = on != 0; }
void d3d_present_set_vsync(int on) { g_p.vsync = on != 0; }
int d3d_present_vsync() { return g_p.vsync; }

void d3d_present_release() {
    if (g_p.context) {
        // The deletes below act on the current context, so it is made current first and deleted
        // last.
        SDL_GL_MakeCurrent(g_p.window, g_p.context);
        glDeleteProgram(g_p.program);
        glDeleteProgram(g_p.overlay_program);
        glDeleteTextures(1, &g_p.frame);
        if (g_p.overlay) glDeleteTextures(1, &g_p.overlay);
        glDeleteSamplers(1, &g_p.sampler);
        glDeleteVertexArrays(1, &g_p.vao);
        if (g_p.back_tex) glDeleteTextures(1, &g_p.back_tex);
        if (g_p.back_fbo) glDeleteFramebuffers(1, &g_p.back_fbo);
        SDL_GL_MakeCurrent(g_p.window, nullptr);
        SDL_GL_DeleteContext(g_p.context);
    }
    // The timing file outlives the window (the run's presents go into one file).
    FILE* csv = g_p.csv;
    std::string csv_path = std::move(g_p.csv_path);
    const bool csv_tried = g_p.csv_tried;
    const uint64_t last = g_p.last_present;
    g_p = Presenter{};
    g_p.csv = csv;
    g_p.csv_path = std::move(csv_path);
    g_p.csv_tried = csv_tried;
    g_p.last_present = last;
}
