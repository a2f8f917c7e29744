// The picture scene: a device through the console graphics library, then 60 frames of a clear,
// a coloured triangle and two textured ones (a swizzled texture blended over it and a DXT1
// one behind it in depth), each presented at the device's interval; the first and the last
// frame the game window shows are written as pictures.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/translated.h"
#include "host/gpu/bmp.h"
#include "host/gpu/nv2a_formats.h"
#include "host/render/fb_window.h"
#include "tests/integration/first_light_fixture.h"
#include "tests/integration/scenes.h"
#include "tests/support/wait_until.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

// Render states by number: depth compare, blend on, blend factors, depth write (simple
// states, pushed through the title's method table), the depth buffer and culling (complex).
constexpr uint32_t kRsDepthFunc = 57, kRsBlend = 59, kRsSrcBlend = 62, kRsDstBlend = 63, kRsDepthWrite = 64;
constexpr uint32_t kRsDepthBuffer = 125, kRsCull = 129;
constexpr uint32_t kLessEqual = 0x203, kSrcAlpha = 0x302, kInvSrcAlpha = 0x303;
constexpr uint32_t kOpDisable = 1, kOpSelectArg1 = 2, kArgDiffuse = 0, kArgTexture = 2;
constexpr uint32_t kFvfColoured = 0x044, kFvfTextured = 0x104;  // position with 1/w, then diffuse or one (u, v)
constexpr uint32_t kTriangleList = 5;
constexpr uint32_t kSwizzledArgb = 0x06, kDxt1 = 0x0C;

// The title image's tables the library reads: the simple states' methods and the groups the
// deferred states mark.
void title_tables() {
    const uint32_t simple[][2] = {{kRsDepthFunc, 0x0354}, {kRsBlend, 0x0304}, {kRsSrcBlend, 0x0344},
                                  {kRsDstBlend, 0x0348}, {kRsDepthWrite, 0x035C}};
    for (const auto& s : simple) store32(kGfxSimpleStateMethods + 4 * s[0], method_header(s[1], 1));
    for (uint32_t n = 83; n < 118; ++n) store32(kGfxDeferredStateDirtyBits + 4 * n, 0x10);
    for (uint32_t n = 13; n <= 21; ++n) store32(kGfxTextureStageDirtyBits + 4 * n, kDirtyCombiners);
}

// A 64 x 64 texture of one level, filled through its lock; 0 when refused.
GuestVa create_texture(uint32_t format, const std::function<void(GuestVa bits, uint32_t pitch)>& fill) {
    if (title_call(gva::GfxCreateTexture, {64, 64, 1, 0, format, 0, kSceneOut}) != 0) return 0;
    const GuestVa texture = load32(kSceneOut);
    if (title_call(gva::GfxTextureLockRect, {texture, 0, kSceneLock, 0, 0}) != 0) return 0;
    fill(load32(kSceneLock + 4), load32(kSceneLock));
    return texture;
}

// Squares of 8 texels, orange and half-transparent teal, stored in Morton order.
void fill_swizzled(GuestVa bits, uint32_t) {
    const MortonMasks m = morton_masks(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            store32(bits + 4 * morton_index(x, y, m), ((x / 8 + y / 8) & 1) ? 0x8000A0A0u : 0xFFF08020u);
}

// 4 x 4 blocks: each block's two colours follow its place, its texels alternate between them
// by row.
void fill_dxt1(GuestVa bits, uint32_t pitch) {
    for (uint32_t by = 0; by < 16; ++by)
        for (uint32_t bx = 0; bx < 16; ++bx) {
            const GuestVa block = bits + by * pitch + bx * 8;
            store16(block + 0, static_cast<uint16_t>((bx * 2) << 11 | (by * 4) << 5 | 0x10));
            store16(block + 2, static_cast<uint16_t>(0x001F | (bx * 4) << 5));
            store32(block + 4, 0x55005500u);
        }
}

void vertex(uint32_t i, uint32_t stride, float x, float y, float z, uint32_t a, uint32_t b = 0) {
    const GuestVa at = kSceneVertices + i * stride;
    storef32(at + 0, x);
    storef32(at + 4, y);
    storef32(at + 8, z);
    storef32(at + 12, 1.0f);
    store32(at + 16, a);
    if (stride == 24) store32(at + 20, b);
}

uint32_t f32_word(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

void stage(uint32_t n, uint32_t state, uint32_t value) { title_call(gva::GfxSetTextureStageState, {n, state, value}); }
void render(uint32_t state, uint32_t value) { title_call(gva::GfxSetRenderState, {state, value}); }

// Stage 0 passes the diffuse colour or the texture, colour and alpha alike; stage 1 is off.
void stages_select(GuestVa texture) {
    title_call(gva::GfxSetTexture, {0, texture});
    const uint32_t arg = texture ? kArgTexture : kArgDiffuse;
    stage(0, kTssColorOp, kOpSelectArg1);
    stage(0, kTssColorArg1, arg);
    stage(0, kTssAlphaOp, kOpSelectArg1);
    stage(0, kTssAlphaArg1, arg);
    stage(1, kTssColorOp, kOpDisable);
    stage(1, kTssAlphaOp, kOpDisable);
}

void draw_frame(int frame, GuestVa swizzled, GuestVa dxt1) {
    scene_clear(kClearColour);
    render(kRsBlend, 0);
    stages_select(0);
    title_call(gva::GfxSetVertexShader, {kFvfColoured});
    // The frame's number (from 1, so black is none) in the green of the top left block, 4 steps
    // apart.
    const uint32_t marker = 0xFF000000u | static_cast<uint32_t>((frame + 1) * 4) << 8;
    const float b = kMarkerBlock;
    const float block[6][2] = {{0, 0}, {b, 0}, {0, b}, {b, 0}, {b, b}, {0, b}};
    for (uint32_t i = 0; i < 6; ++i) vertex(i, 20, block[i][0], block[i][1], 0.0f, marker);
    title_call(gva::GfxDrawVertices, {kTriangleList, 6, kSceneVertices, 20});
    vertex(0, 20, 120, 80, 0.4f, 0xFFFF0000u);
    vertex(1, 20, 420, 120, 0.4f, 0xFF00FF00u);
    vertex(2, 20, 200, 400, 0.4f, 0xFF0000FFu);
    title_call(gva::GfxDrawVertices, {kTriangleList, 3, kSceneVertices, 20});

    // Behind the coloured triangle: only where it is not.
    stages_select(dxt1);
    title_call(gva::GfxSetVertexShader, {kFvfTextured});
    vertex(0, 24, 300, 60, 0.7f, f32_word(0), f32_word(0));
    vertex(1, 24, 600, 200, 0.7f, f32_word(1), f32_word(0));
    vertex(2, 24, 320, 300, 0.7f, f32_word(0), f32_word(1));
    title_call(gva::GfxDrawVertices, {kTriangleList, 3, kSceneVertices, 24});

    // In front, blended by the texture's alpha.
    render(kRsBlend, 1);
    stages_select(swizzled);
    vertex(0, 24, 160, 240, 0.2f, f32_word(0), f32_word(0));
    vertex(1, 24, 480, 260, 0.2f, f32_word(1), f32_word(0));
    vertex(2, 24, 260, 460, 0.2f, f32_word(0), f32_word(1));
    title_call(gva::GfxDrawVertices, {kTriangleList, 3, kSceneVertices, 24});
    scene_present();
}

void write_picture(const PresentedPicture& p, const char* name) {
    bmp_write_file(name, bmp_encode_32_top_down(static_cast<uint32_t>(p.w), static_cast<uint32_t>(p.h), p.px.data()));
}

}  // namespace

int scene_frame_marker(const PresentedPicture& p) {
    return static_cast<int>((p.px[2 * p.w + 2] >> 8 & 0xFF) + 2) / 4 - 1;
}

bool scene_create_device(uint32_t interval) {
    for (uint32_t i = 0; i < 0x44; i += 4) store32(kSceneParams + i, 0);
    store32(kSceneParams + 0x00, 640);
    store32(kSceneParams + 0x04, 480);
    store32(kSceneParams + 0x08, 30);    // linear X8R8G8B8
    store32(kSceneParams + 0x0C, 1);     // back buffers
    store32(kSceneParams + 0x10, 0x11);  // no multisampling
    store32(kSceneParams + 0x14, 1);     // discard
    store32(kSceneParams + 0x20, 1);     // a depth buffer of
    store32(kSceneParams + 0x24, 42);    // linear D24S8
    store32(kSceneParams + 0x2C, 60);
    store32(kSceneParams + 0x30, interval);
    return title_call(gva::GfxCreateDevice, {0, 1, 0, 0x40, kSceneParams, kSceneOut}) == 0;
}

void scene_clear(uint32_t argb) { title_call(gva::GfxClear, {0, 0, 0xF3, argb, f32_word(1.0f), 0}); }
void scene_present() { title_call(gva::GfxSwapBuffers, {0}); }

bool picture_scene_prepare(uint32_t interval, PictureScene* scene) {
    title_tables();
    if (!scene_create_device(interval)) {
        std::printf("[FL] device refused\n");
        return false;
    }
    scene->swizzled = create_texture(kSwizzledArgb, fill_swizzled);
    scene->dxt1 = create_texture(kDxt1, fill_dxt1);
    if (!scene->swizzled || !scene->dxt1) {
        std::printf("[FL] texture refused\n");
        return false;
    }
    render(kRsDepthBuffer, 1);
    render(kRsDepthFunc, kLessEqual);
    render(kRsDepthWrite, 1);
    render(kRsSrcBlend, kSrcAlpha);
    render(kRsDstBlend, kInvSrcAlpha);
    render(kRsCull, 0);
    return true;
}

void picture_scene_frame(int frame, const PictureScene& scene) { draw_frame(frame, scene.swizzled, scene.dxt1); }

bool picture_scene_open(PictureScene* scene) {
    if (!picture_scene_prepare(1, scene)) return false;
    // The device's first clear opened the window; the frames start once it presents, so none is
    // flipped before there is a window to show it, and once it has shown one present before
    // them (its marker black). That first flip and its present come only after the renderers
    // have built their shaders, seconds on a machine whose shader cache is empty: the frames
    // wait for the window to show it, so that every later flip is one of the scene's.
    const bool presented = wait_until(
        [] {
            PresentedPicture p;
            return fb_window_capture(&p, 100) && p.w > 0;
        },
        kEventLimit, "the game window's first present", title_pause);
    if (!presented) return false;
    const FbWindowFrames unprimed = fb_window_frames();
    picture_scene_frame(-1, *scene);
    return wait_until([&] { return fb_window_frames().shown > unprimed.shown; }, kEventLimit,
                      "the game window showing the frame before the scene's", title_pause);
}

void picture_scene() {
    PictureScene scene;
    if (!picture_scene_open(&scene)) return;
    // The first of the frames the window shows, caught by a watcher on the host side.
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop.load()) {
            PresentedPicture p;
            if (!fb_window_capture(&p, 100) || p.w < 3 || p.h < 3 || scene_frame_marker(p) < 0) continue;
            write_picture(p, "first_frame.bmp");
            return;
        }
    });
    for (int f = 0; f < kFirstLightFrames; ++f) picture_scene_frame(f, scene);
    // The window's newest picture after the last present.
    PresentedPicture last;
    wait_until(
        [&] { return fb_window_capture(&last, 1000) && last.w > 2 && scene_frame_marker(last) == kFirstLightFrames - 1; },
        kEventLimit, "the game window showing the scene's last frame");
    stop = true;
    watcher.join();
    write_picture(last, "last_frame.bmp");
    std::printf("[FL] window %d %d\n", last.w, last.h);
}
