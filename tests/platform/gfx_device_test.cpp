// The graphics device layer on its own, headless on the machine's EGL driver (llvmpipe here):
// formats, maps, copies, resolves, staging reads, queries and draws in Direct3D's conventions.
#include "host/platform/gfx_device.h"

// Each test gets a new device and context, creates its resources through the device, issues work
// through the context and judges the outcome by the words or bytes that come back. GPU results are
// copied into a staging resource, which is then mapped for reading. The tests release their own
// objects before the fixture deletes the context and then the device. The macro must precede the
// GL header, which declares its functions only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace gfx;

namespace {

// GoogleTest builds a new fixture object per test, so state bound in one test, such as a blend
// state that masks all channels, does not reach the next.
class GfxDeviceTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs; pointers still at their
    // initial null make its deletes do nothing.
    void SetUp() override {
        ASSERT_EQ(create_device(-1, &dev, &ctx, &level), S_OK);
        EXPECT_EQ(level, kFeatureLevel11_0);
    }
    void TearDown() override {
        delete ctx;
        delete dev;
    }
    // `data` must hold w * h tightly packed 32-bit words, or be null for no initial contents. A
    // failed creation is recorded without ending the test, because the fatal assertions need a
    // function that returns void.
    Texture2D* texture(uint32_t w, uint32_t h, Format f, uint32_t bind, uint32_t samples = 1, const void* data = nullptr) {
        Texture2DDesc d;
        d.width = w;
        d.height = h;
        d.format = f;
        d.bind = bind;
        d.samples = samples;
        // The second value is the row pitch in bytes: a 2 x 2 texture has 8, so words 0 and 1 form
        // row 0 and words 2 and 3 form row 1.
        SubresourceData init{data, w * 4};
        Texture2D* t = nullptr;
        EXPECT_EQ(dev->CreateTexture2D(d, data ? &init : nullptr, &t), S_OK);
        return t;
    }
    Texture2D* staging(uint32_t w, uint32_t h, Format f = FORMAT_B8G8R8A8_UNORM) {
        Texture2DDesc d;
        d.width = w;
        d.height = h;
        d.format = f;
        d.usage = USAGE_STAGING;
        Texture2D* t = nullptr;
        EXPECT_EQ(dev->CreateTexture2D(d, nullptr, &t), S_OK);
        return t;
    }
    // Copies `src` through a staging texture and returns its words, row 0 first.
    std::vector<uint32_t> read(Texture2D* src, Format f = FORMAT_B8G8R8A8_UNORM) {
        Texture2D* s = staging(src->desc.width, src->desc.height, f);
        ctx->CopyResource(s, src);
        MappedSubresource m;
        EXPECT_EQ(ctx->Map(s, MAP_READ, &m), S_OK);
        std::vector<uint32_t> out(src->desc.width * src->desc.height);
        // One copy takes all rows, so this holds only while mapped rows lie exactly width * 4
        // bytes apart, without padding.
        std::memcpy(out.data(), m.data, out.size() * 4);
        ctx->Unmap(s);
        release(s);
        return out;
    }
    Device* dev = nullptr;
    Context* ctx = nullptr;
    uint32_t level = 0;
};

TEST_F(GfxDeviceTest, TheContextIsACoreContextWithRobustBufferAccess) {
    // These queries go to the GL context current on this thread, so they rely on create_device
    // having left its own current.
    GLint flags = 0, profile = 0, major = 0, minor = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // Version 4.5 gives 45 and passes, as does 4.6 with 46; 4.4 would fail.
    EXPECT_GE(major * 10 + minor, 45);
}

TEST_F(GfxDeviceTest, ColourFormatsUploadAndReadBackInGuestByteOrder) {
    const uint32_t words[4] = {0x80FF0000u, 0x4000FF00u, 0x000000FFu, 0x12345678u};
    Texture2D* a = texture(2, 2, FORMAT_B8G8R8A8_UNORM, BIND_SHADER_RESOURCE, 1, words);
    Texture2D* x = texture(2, 2, FORMAT_B8G8R8X8_UNORM, BIND_SHADER_RESOURCE, 1, words);
    EXPECT_EQ(read(a), std::vector<uint32_t>(words, words + 4));
    // The X8 format has no alpha, so the top byte reads as FF whatever was uploaded: 0x12345678
    // comes back as 0xFF345678.
    EXPECT_EQ(read(x, FORMAT_B8G8R8X8_UNORM), (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF345678u}));
    release(a);
    release(x);
}

TEST_F(GfxDeviceTest, ClearsIgnoreWriteMasksAndDepthStencilReadsInDirect3DLayout) {
    Texture2D* c = texture(4, 2, FORMAT_B8G8R8A8_UNORM, BIND_RENDER_TARGET);
    Texture2D* z = texture(4, 2, FORMAT_D24_UNORM_S8_UINT, BIND_DEPTH_STENCIL);
    View *rtv, *dsv;
    ASSERT_EQ(dev->CreateRenderTargetView(c, &rtv), S_OK);
    ASSERT_EQ(dev->CreateDepthStencilView(z, &dsv), S_OK);
    // A bound state that masks every channel and depth writes must not stop the clears.
    BlendDesc bd{};
    bd.rt[0].write_mask = 0;
    BlendState* bs;
    ASSERT_EQ(dev->CreateBlendState(bd, &bs), S_OK);
    ctx->OMSetBlendState(bs, nullptr, 0xFFFFFFFFu);
    DepthStencilDesc dd{};
    DepthStencilState* ds;
    ASSERT_EQ(dev->CreateDepthStencilState(dd, &ds), S_OK);
    ctx->OMSetDepthStencilState(ds, 0);
    const float rgba[4] = {1.0f, 0.0f, 128 / 255.0f, 1.0f};
    ctx->ClearRenderTargetView(rtv, rgba);
    ctx->ClearDepthStencilView(dsv, CLEAR_DEPTH | CLEAR_STENCIL, 1.0f, 0x5A);
    // Index 5 is row 1, column 1 of the 4 x 2 target. Blue 128 / 255 becomes 0x80, below FF for
    // alpha, FF for red and 00 for green.
    EXPECT_EQ(read(c)[5], 0xFFFF0080u);
    // Stencil sits in the top 8 bits and depth in the low 24, so 0x5A with depth 1.0 reads as
    // 0x5AFFFFFF.
    EXPECT_EQ(read(z, FORMAT_D24_UNORM_S8_UINT)[0], 0x5AFFFFFFu);
    ctx->ClearDepthStencilView(dsv, CLEAR_DEPTH, 0.0f, 0);  // stencil untouched
    EXPECT_EQ(read(z, FORMAT_D24_UNORM_S8_UINT)[7], 0x5A000000u);
    // The list type is spelled out because the pointers have different types and none could be
    // deduced.
    for (Object* o : std::initializer_list<Object*>{rtv, dsv, bs, ds, c, z}) release(o);
}

TEST_F(GfxDeviceTest, DiscardAndNoOverwriteMapsKeepWhatTheyShould) {
    BufferDesc d{64, USAGE_DYNAMIC, BIND_VERTEX_BUFFER};
    Buffer* b;
    ASSERT_EQ(dev->CreateBuffer(d, nullptr, &b), S_OK);
    BufferDesc rd{64, USAGE_STAGING, 0};
    Buffer* back;
    ASSERT_EQ(dev->CreateBuffer(rd, nullptr, &back), S_OK);
    MappedSubresource m;
    ASSERT_EQ(ctx->Map(b, MAP_WRITE_DISCARD, &m), S_OK);
    std::memset(m.data, 0x11, 32);
    ctx->Unmap(b);
    ASSERT_EQ(ctx->Map(b, MAP_WRITE_NO_OVERWRITE, &m), S_OK);
    std::memset(static_cast<uint8_t*>(m.data) + 32, 0x22, 32);
    ctx->Unmap(b);
    // A dynamic buffer is mapped only for writing in Direct3D, so its bytes are checked through a
    // staging copy.
    ctx->CopyResource(back, b);
    ASSERT_EQ(ctx->Map(back, MAP_READ, &m), S_OK);
    const auto* p = static_cast<const uint8_t*>(m.data);
    EXPECT_EQ(p[0], 0x11);   // the no-overwrite map left the first half alone
    EXPECT_EQ(p[63], 0x22);
    ctx->Unmap(back);
    // A second map of a mapped buffer is refused.
    ASSERT_EQ(ctx->Map(b, MAP_WRITE_DISCARD, &m), S_OK);
    EXPECT_EQ(ctx->Map(b, MAP_WRITE_DISCARD, &m), E_INVALIDARG);
    // One Unmap is enough, since the refused second map opened nothing.
    ctx->Unmap(b);
    release(b);
    release(back);
}

TEST_F(GfxDeviceTest, CopiesAndResolvesOfTwoAndFourSamples) {
    const uint32_t words[4] = {1, 2, 3, 4};
    Texture2D* src = texture(2, 2, FORMAT_B8G8R8A8_UNORM, BIND_SHADER_RESOURCE, 1, words);
    Texture2D* dst = texture(2, 2, FORMAT_B8G8R8A8_UNORM, BIND_SHADER_RESOURCE);
    ctx->CopyResource(dst, src);
    EXPECT_EQ(read(dst), std::vector<uint32_t>(words, words + 4));
    for (uint32_t samples : {2u, 4u}) {
        uint32_t levels = 0;
        ASSERT_EQ(dev->CheckMultisampleQualityLevels(FORMAT_B8G8R8A8_UNORM, samples, &levels), S_OK);
        if (!levels) continue;  // a driver without this count has nothing to resolve
        Texture2D* ms = texture(8, 8, FORMAT_B8G8R8A8_UNORM, BIND_RENDER_TARGET, samples);
        Texture2D* one = texture(8, 8, FORMAT_B8G8R8A8_UNORM, BIND_RENDER_TARGET | BIND_SHADER_RESOURCE);
        View* rtv;
        ASSERT_EQ(dev->CreateRenderTargetView(ms, &rtv), S_OK);
        const float rgba[4] = {0, 1, 0, 1};
        // All samples of a pixel get the same green, so the resolved value is exact for either
        // count.
        ctx->ClearRenderTargetView(rtv, rgba);
        ctx->ResolveSubresource(one, ms);
        EXPECT_EQ(read(one)[63], 0xFF00FF00u) << samples;
        release(rtv);
        release(ms);
        release(one);
    }
    // Multisampled textures cannot be sampled, and an unknown count is refused.
    Texture2DDesc bad;
    bad.width = bad.height = 4;
    bad.format = FORMAT_B8G8R8A8_UNORM;
    bad.samples = 3;
    bad.bind = BIND_RENDER_TARGET;
    Texture2D* t = nullptr;
    EXPECT_EQ(dev->CreateTexture2D(bad, nullptr, &t), E_INVALIDARG);
    // Starting at 1 shows that the call itself writes the 0: an unsupported count is reported
    // through the level, not as an error.
    uint32_t levels = 1;
    EXPECT_EQ(dev->CheckMultisampleQualityLevels(FORMAT_B8G8R8A8_UNORM, 64, &levels), S_OK);
    EXPECT_EQ(levels, 0u);
    release(src);
    release(dst);
}

TEST_F(GfxDeviceTest, EventQueryCompletes) {
    Query* q;
    ASSERT_EQ(dev->CreateQuery(&q), S_OK);
    ctx->End(q);
    // Without a flush the queued commands might never reach the GPU, and the polling below could
    // run out.
    ctx->Flush();
    HRESULT hr = S_FALSE;
    // S_FALSE means still pending. The cap turns a query that never completes into a failed check
    // instead of a hang, and an error code ends the loop at once.
    for (int i = 0; i < 100000 && hr == S_FALSE; ++i) hr = ctx->GetData(q);
    EXPECT_EQ(hr, S_OK);
    release(q);
}

TEST_F(GfxDeviceTest, ShaderErrorsComeBackWithTheLog) {
    Shader* s = nullptr;
    char log[512];
    EXPECT_EQ(dev->CreatePixelShader("#version 450\nvoid main() { undefined_thing; }\n", &s, log, sizeof log), E_FAIL);
    // A failed compile hands back no shader, so there is nothing to release.
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(log[0], 0);
}

}  // namespace
