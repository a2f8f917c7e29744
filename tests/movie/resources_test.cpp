// Resource objects of the movie device: level chains and CPU copies, locks, surfaces through
// staging copies (multisampled ones too), cube faces, descriptions, types and reference counts.
#include <cstring>

#include "tests/movie/movie_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace movie;

// Creates textures, surfaces, buffers and volumes through the device's function table and checks
// their status codes, memory layout, texels and reference counts. The fixture's helpers create
// objects, clear a surface by binding it as render target, and read a surface back into a packed
// vector. Pixels go in through a lock, a clear or a draw and come out through a later lock. An
// object takes one lock at a time, so each write must be unlocked before read is called. Tests
// release by hand what they create.
class MovieResourceTest : public MovieDeviceTest {
protected:
    D3D8Texture* texture(uint32_t w, uint32_t h, uint32_t levels, uint32_t format, uint32_t usage = 0) {
        D3D8Texture* t = nullptr;
        // A failed creation is recorded and null returned, without stopping the calling test.
        // Usage 1 is needed for a texture whose surfaces will be bound as render targets.
        EXPECT_EQ(dev->table->CreateTexture(dev, w, h, levels, usage, format, 0, &t), S_OK);
        return t;
    }
    D3D8Surface* render_target(uint32_t w, uint32_t h, uint32_t multisample = 0) {
        D3D8Surface* s = nullptr;
        EXPECT_EQ(dev->table->CreateRenderTarget(dev, w, h, 18, multisample, 0, &s), S_OK);
        return s;
    }
    // The whole surface's 32-bit texels through a read-only lock.
    std::vector<uint32_t> read(D3D8Surface* s) {
        D3D8LockedRect r{};
        EXPECT_EQ(s->table->LockRect(s, &r, nullptr, 0x10), S_OK);
        // The result has no padding: texel (x, y) is at y * width + x. Rows are copied one by one
        // because the lock's pitch, not the width, gives the distance between them.
        std::vector<uint32_t> out(size_t{s->width} * s->height);
        for (uint32_t y = 0; y < s->height; ++y)
            std::memcpy(&out[y * s->width], static_cast<uint8_t*>(r.bits) + y * r.pitch, s->width * 4);
        EXPECT_EQ(s->table->UnlockRect(s), S_OK);
        return out;
    }
    void bind_and_clear(D3D8Surface* s, uint32_t colour) {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(dev->table->SetRenderTarget(dev, s, nullptr), S_OK);
        ASSERT_EQ(dev->table->Clear(dev, 0, nullptr, 1, colour, 1.0f, 0), S_OK);
        // Takes the surface off the device again, so the caller can lock or release it while it is
        // not the render target.
        ASSERT_EQ(dev->table->SetRenderTarget(dev, nullptr, nullptr), S_OK);
    }
};

TEST_F(MovieResourceTest, LevelChainsAndTheirCpuCopies) {
    D3D8Texture* t = texture(256, 64, 0, 18);
    // Zero levels asks for the full chain. Width 256 needs nine levels to reach 1; height 64 gets
    // there at level 6 and stays at 1.
    EXPECT_EQ(texture_table(t)->GetLevelCount(t), 9u);
    uint64_t sum = 0;
    for (uint32_t n = 0; n < 9; ++n) sum += uint64_t{std::max(256u >> n, 1u)} * std::max(64u >> n, 1u) * 4;
    // The offset of the level after the last is the size of the whole chain, 87388 bytes here.
    EXPECT_EQ(level_offset(t, 9), sum);
    D3D8SurfaceDesc d{};
    EXPECT_EQ(texture_table(t)->GetLevelDesc(t, 8, &d), S_OK);
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(texture_table(t)->GetLevelDesc(t, 9, &d), E_INVALIDARG);
    texture_table(t)->base.Release(t);

    t = texture(4096, 4096, 0, 12);
    // Halving 4096 down to 1 would take 13 levels. The chain stops at 12, so its last level is 2 x
    // 2.
    EXPECT_EQ(texture_table(t)->GetLevelCount(t), 12u);
    texture_table(t)->base.Release(t);

    t = texture(8, 8, 3, 12);  // DXT1: two blocks a row, then one
    EXPECT_EQ(level_pitch(t, 0), 16u);
    EXPECT_EQ(level_pitch(t, 1), 8u);
    EXPECT_EQ(level_pitch(t, 2), 8u);
    // A DXT1 block is 8 bytes for 4 x 4 texels. Level 0 has two rows of 16 bytes, and the 4 x 4
    // and 2 x 2 levels take one whole block each.
    EXPECT_EQ(level_offset(t, 3), 32u + 8u + 8u);
    texture_table(t)->base.Release(t);
}

TEST_F(MovieResourceTest, LocksAreSingleAndUnlocksNeedALock) {
    D3D8Texture* t = texture(4, 4, 2, 18);
    D3D8LockedRect r{};
    EXPECT_EQ(texture_table(t)->UnlockRect(t, 0), E_FAIL);
    EXPECT_EQ(texture_table(t)->LockRect(t, 2, &r, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(texture_table(t)->LockRect(t, 0, nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(texture_table(t)->LockRect(t, 1, &r, nullptr, 0), S_OK);
    EXPECT_EQ(r.pitch, 8);
    // Level 1 follows level 0 in the CPU copy, and level 0 takes 4 * 4 * 4 = 64 bytes.
    EXPECT_EQ(r.bits, t->cpu + 64);
    // The lock belongs to the whole texture: while level 1 is locked, level 0 is refused as well.
    EXPECT_EQ(texture_table(t)->LockRect(t, 0, &r, nullptr, 0), E_FAIL);
    // A bad level gives E_FAIL here, where LockRect gives E_INVALIDARG. The lock on level 1
    // survives the failed call, as the next line shows.
    EXPECT_EQ(texture_table(t)->UnlockRect(t, 2), E_FAIL);
    EXPECT_EQ(texture_table(t)->UnlockRect(t, 1), S_OK);
    EXPECT_EQ(texture_table(t)->UnlockRect(t, 1), E_FAIL);
    texture_table(t)->base.Release(t);

    D3D8Buffer* b = nullptr;
    ASSERT_EQ(dev->table->CreateVertexBuffer(dev, 64, 0, 0x102, 0, &b), S_OK);
    uint8_t* p = nullptr;
    EXPECT_EQ(b->table->Unlock(b), E_FAIL);
    EXPECT_EQ(b->table->Lock(b, 65, 0, &p, 0), E_INVALIDARG);  // past the end
    // An offset equal to the size is accepted. The pointer is then one past the last byte, so
    // nothing may be read or written through it. The lock still counts and must be undone.
    EXPECT_EQ(b->table->Lock(b, 64, 0, &p, 0), S_OK);            // the end itself
    EXPECT_EQ(p, b->cpu + 64);
    EXPECT_EQ(b->table->Lock(b, 0, 0, &p, 0), E_FAIL);
    EXPECT_EQ(b->table->Unlock(b), S_OK);
    EXPECT_EQ(b->table->Unlock(b), E_FAIL);
    b->table->base.Release(b);
}

TEST_F(MovieResourceTest, SurfaceLocksReadAndWriteBackThroughStaging) {
    D3D8Surface* s = render_target(4, 4);
    bind_and_clear(s, 0xFF102030u);
    EXPECT_EQ(read(s), std::vector<uint32_t>(16, 0xFF102030u));
    // A rectangle inside the surface: its texels only.
    const D3D8Rect inner{1, 2, 3, 4};
    D3D8LockedRect r{};
    ASSERT_EQ(s->table->LockRect(s, &r, &inner, 0), S_OK);
    // The pitch is that of the rectangle, two texels of 4 bytes, and not the surface's 16.
    EXPECT_EQ(r.pitch, 8);
    static_cast<uint32_t*>(r.bits)[0] = 0xFFAABBCCu;
    EXPECT_EQ(s->table->LockRect(s, &r, nullptr, 0), E_FAIL);
    ASSERT_EQ(s->table->UnlockRect(s), S_OK);
    const std::vector<uint32_t> back = read(s);
    // The first locked texel is surface column 1, row 2, so it lands at index 9. Its right
    // neighbour was inside the rectangle but not written, and must keep the cleared colour.
    EXPECT_EQ(back[2 * 4 + 1], 0xFFAABBCCu);
    EXPECT_EQ(back[2 * 4 + 2], 0xFF102030u);
    EXPECT_EQ(s->table->UnlockRect(s), E_FAIL);
    // In turn: past the right edge, past the bottom edge, a negative left, and an empty rectangle
    // whose left equals its right.
    for (const D3D8Rect& bad : {D3D8Rect{0, 0, 5, 4}, D3D8Rect{0, 0, 4, 5}, D3D8Rect{-1, 0, 2, 2}, D3D8Rect{2, 2, 2, 3}})
        EXPECT_EQ(s->table->LockRect(s, &r, &bad, 0), E_INVALIDARG);
    s->table->base.Release(s);
}

TEST_F(MovieResourceTest, MultisampledSurfacesResolveOnLockAndReplicateOnUnlock) {
    log_capture_begin();
    D3D8Surface* s = render_target(4, 4, 4);
    // Takes and drops whatever creating the surface logged.
    log_capture_texts();
    // The rest of the test has a point only with several samples, so it stops here if the surface
    // has another count.
    ASSERT_EQ(s->samples, 4u);
    bind_and_clear(s, 0xFF0000FFu);
    EXPECT_EQ(read(s), std::vector<uint32_t>(16, 0xFF0000FFu));
    D3D8LockedRect r{};
    ASSERT_EQ(s->table->LockRect(s, &r, nullptr, 0), S_OK);
    // Texel 5 is column 1, row 1. Were just one of its four samples written, the resolve would
    // average it to about a quarter green.
    static_cast<uint32_t*>(r.bits)[5] = 0xFF00FF00u;
    ASSERT_EQ(s->table->UnlockRect(s), S_OK);
    // Every sample of the texel holds the new value: the resolve gives it unblended.
    EXPECT_EQ(read(s)[5], 0xFF00FF00u);
    EXPECT_EQ(read(s)[4], 0xFF0000FFu);
    s->table->base.Release(s);
}

TEST_F(MovieResourceTest, BlockCompressedSurfacesLockWholeBlocks) {
    // 8 x 4 texels are two blocks side by side: one row of 16 bytes.
    D3D8Texture* t = texture(8, 4, 1, 12);
    D3D8LockedRect r{};
    ASSERT_EQ(texture_table(t)->LockRect(t, 0, &r, nullptr, 0), S_OK);
    // Two DXT1 blocks: colours 0xF800 and 0x001F, every texel index 0 then 1.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55};
    std::memcpy(r.bits, blocks, 16);
    ASSERT_EQ(texture_table(t)->UnlockRect(t, 0), S_OK);
    D3D8Surface* s = nullptr;
    ASSERT_EQ(texture_table(t)->GetSurfaceLevel(t, 0, &s), S_OK);
    ASSERT_EQ(s->table->LockRect(s, &r, nullptr, 0), S_OK);
    EXPECT_EQ(r.pitch, 16);
    EXPECT_EQ(std::memcmp(r.bits, blocks, 16), 0);
    // After the two 16-bit colours a block has one index byte for each texel row, two bits a
    // texel. 0xFF sets index 3 for four texels.
    static_cast<uint8_t*>(r.bits)[4] = 0xFF;  // the first block's first row of indices
    ASSERT_EQ(s->table->UnlockRect(s), S_OK);
    // Starts on a block boundary, so the locked data must begin with the second block. Its 8 bytes
    // also show that the write to the first block did not spill over.
    const D3D8Rect second{4, 0, 8, 4};
    ASSERT_EQ(s->table->LockRect(s, &r, &second, 0x10), S_OK);
    EXPECT_EQ(std::memcmp(r.bits, blocks + 8, 8), 0);
    ASSERT_EQ(s->table->UnlockRect(s), S_OK);
    ASSERT_EQ(s->table->LockRect(s, &r, nullptr, 0x10), S_OK);
    EXPECT_EQ(static_cast<uint8_t*>(r.bits)[4], 0xFF);
    ASSERT_EQ(s->table->UnlockRect(s), S_OK);
    s->table->base.Release(s);
    texture_table(t)->base.Release(t);
}

TEST_F(MovieResourceTest, CubeFacesLockAndReadBackApart) {
    D3D8Texture* c = nullptr;
    ASSERT_EQ(dev->table->CreateCubeTexture(dev, 4, 1, 0, 18, 0, &c), S_OK);
    EXPECT_EQ(c->type, kTypeCubeTexture);
    for (uint32_t face = 0; face < 6; ++face) {
        D3D8LockedRect r{};
        ASSERT_EQ(cube_table(c)->LockRect(c, face, 0, &r, nullptr, 0), S_OK);
        // The faces lie one after another in the CPU copy, each 4 * 4 * 4 = 64 bytes.
        EXPECT_EQ(r.bits, c->cpu + face * 64);
        // The texel names its own place: face in the second byte, index in the lowest. Face 3,
        // texel 5 is 0xFF000305, so a mix-up of faces or rows shows in the value.
        for (uint32_t i = 0; i < 16; ++i) static_cast<uint32_t*>(r.bits)[i] = 0xFF000000u | face << 8 | i;
        ASSERT_EQ(cube_table(c)->UnlockRect(c, face, 0), S_OK);
    }
    D3D8Surface* s = nullptr;
    ASSERT_EQ(cube_table(c)->GetCubeMapSurface(c, 3, 0, &s), S_OK);
    const std::vector<uint32_t> face3 = read(s);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(face3[i], 0xFF000300u | i);
    s->table->base.Release(s);
    D3D8LockedRect r{};
    EXPECT_EQ(cube_table(c)->GetCubeMapSurface(c, 6, 0, &s), E_INVALIDARG);
    EXPECT_EQ(cube_table(c)->LockRect(c, 6, 0, &r, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(cube_table(c)->UnlockRect(c, 0, 0), E_FAIL);
    D3D8SurfaceDesc d{};
    ASSERT_EQ(cube_table(c)->GetLevelDesc(c, 0, &d), S_OK);
    EXPECT_EQ(d.type, 5u);
    // The size is that of one face, not of all six.
    EXPECT_EQ(d.size, 64u);
    cube_table(c)->base.Release(c);
}

TEST_F(MovieResourceTest, SurfacesOfLevelsAndFacesRenderIntoThemAlone) {
    D3D8Texture* t = texture(4, 4, 2, 18, 1);
    D3D8Surface* level1 = nullptr;
    ASSERT_EQ(texture_table(t)->GetSurfaceLevel(t, 1, &level1), S_OK);
    bind_and_clear(level1, 0xFF00FF00u);
    EXPECT_EQ(read(level1), std::vector<uint32_t>(4, 0xFF00FF00u));
    D3D8Surface* level0 = nullptr;
    ASSERT_EQ(texture_table(t)->GetSurfaceLevel(t, 0, &level0), S_OK);
    // Level 0 was never written, so it must read as zeros; the clear of level 1 may not reach it.
    EXPECT_EQ(read(level0), std::vector<uint32_t>(16, 0));
    level0->table->base.Release(level0);
    level1->table->base.Release(level1);
    texture_table(t)->base.Release(t);

    D3D8Texture* c = nullptr;
    ASSERT_EQ(dev->table->CreateCubeTexture(dev, 2, 1, 1, 18, 0, &c), S_OK);
    D3D8Surface* faces[6] = {};
    for (uint32_t f = 0; f < 6; ++f) ASSERT_EQ(cube_table(c)->GetCubeMapSurface(c, f, 0, &faces[f]), S_OK);
    bind_and_clear(faces[4], 0xFF123456u);
    // All six faces are read, so a clear that went to the wrong face or to several is caught.
    for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(read(faces[f]), std::vector<uint32_t>(4, f == 4 ? 0xFF123456u : 0u)) << f;
    // Drawing goes to the face too.
    ASSERT_EQ(dev->table->SetRenderTarget(dev, faces[1], nullptr), S_OK);
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
    };
    // Pre-transformed positions are in the back buffer's pixels (640 x 480), whatever the target.
    const V q[4] = {{-1, -1, 0, 1, 0xFFABCDEFu}, {641, -1, 0, 1, 0xFFABCDEFu}, {-1, 481, 0, 1, 0xFFABCDEFu},
                    {641, 481, 0, 1, 0xFFABCDEFu}};
    dev->table->SetRenderState(dev, 7, 0);
    dev->table->SetRenderState(dev, 22, 1);
    dev->table->SetTexture(dev, 0, nullptr);
    dev->table->SetVertexShader(dev, 0x044);
    // The viewport is the face's own 2 x 2 pixels, while the quad's positions stay in back buffer
    // units.
    const D3D8Viewport vp{0, 0, 2, 2, 0, 1};
    dev->table->SetViewport(dev, &vp);
    ASSERT_EQ(dev->table->DrawPrimitiveUP(dev, 5, 2, q, sizeof(V)), S_OK);
    ASSERT_EQ(dev->table->SetRenderTarget(dev, nullptr, nullptr), S_OK);
    EXPECT_EQ(read(faces[1])[0], 0xFFABCDEFu);
    // Face 0 was neither cleared nor drawn to and must still be zero.
    EXPECT_EQ(read(faces[0])[0], 0u);
    for (D3D8Surface* f : faces) f->table->base.Release(f);
    cube_table(c)->base.Release(c);
}

TEST_F(MovieResourceTest, DescriptionsTypesAndSizes) {
    D3D8Surface* s = nullptr;
    ASSERT_EQ(dev->table->CreateImageSurface(dev, 3, 3, 17, &s), S_OK);
    D3D8SurfaceDesc d{};
    ASSERT_EQ(s->table->GetDesc(s, &d), S_OK);
    EXPECT_EQ(d.format, 17u);
    EXPECT_EQ(d.type, 1u);
    EXPECT_EQ(d.usage, 1u);
    // 3 * 3 texels of 2 bytes: rows are not padded in the reported size.
    EXPECT_EQ(d.size, 18u);
    EXPECT_EQ(d.multisample_type, 17u);
    EXPECT_EQ(d.width, 3u);
    s->table->base.Release(s);

    D3D8Texture* dxt = texture(8, 8, 1, 12);
    ASSERT_EQ(texture_table(dxt)->GetSurfaceLevel(dxt, 0, &s), S_OK);
    ASSERT_EQ(s->table->GetDesc(s, &d), S_OK);
    // 8 x 8 texels are four DXT1 blocks of 8 bytes.
    EXPECT_EQ(d.size, 32u);
    s->table->base.Release(s);

    D3D8Texture* cube = nullptr;
    D3D8Texture* volume = nullptr;
    D3D8Buffer* vb = nullptr;
    D3D8Buffer* ib = nullptr;
    ASSERT_EQ(dev->table->CreateCubeTexture(dev, 2, 1, 0, 18, 0, &cube), S_OK);
    ASSERT_EQ(dev->table->CreateVolumeTexture(dev, 4, 2, 3, 0, 0, 18, 0, &volume), S_OK);
    ASSERT_EQ(dev->table->CreateVertexBuffer(dev, 16, 0, 0, 0, &vb), S_OK);
    ASSERT_EQ(dev->table->CreateIndexBuffer(dev, 16, 0, 101, 0, &ib), S_OK);
    // Each kind of object reports its own type number. A texture is 3, while the surface described
    // above is 1.
    EXPECT_EQ(texture_table(dxt)->info.GetType(dxt), 3u);
    EXPECT_EQ(cube_table(cube)->info.GetType(cube), 5u);
    EXPECT_EQ(volume_table(volume)->info.GetType(volume), 4u);
    EXPECT_EQ(vb->table->info.GetType(vb), 6u);
    EXPECT_EQ(ib->table->info.GetType(ib), 7u);
    // The largest side decides the chain: 4, 2, 1 makes three levels, although the depth is only
    // 3.
    EXPECT_EQ(volume_table(volume)->GetLevelCount(volume), 3u);
    D3D8VolumeDesc vd{};
    ASSERT_EQ(volume_table(volume)->GetLevelDesc(volume, 1, &vd), S_OK);
    EXPECT_EQ(vd.width, 2u);
    EXPECT_EQ(vd.height, 1u);
    // Each side is halved and rounded down, but not below 1: depth 3 becomes 1, height 2 becomes
    // 1. Two texels of 4 bytes give the size of 8.
    EXPECT_EQ(vd.depth, 1u);
    EXPECT_EQ(vd.size, 8u);
    EXPECT_EQ(volume_table(volume)->GetLevelDesc(volume, 3, &vd), E_INVALIDARG);
    D3D8Device* owner = nullptr;
    EXPECT_EQ(vb->table->base.GetDevice(vb, &owner), S_OK);
    EXPECT_EQ(owner, dev);
    texture_table(dxt)->base.Release(dxt);
    cube_table(cube)->base.Release(cube);
    volume_table(volume)->base.Release(volume);
    vb->table->base.Release(vb);
    ib->table->base.Release(ib);
}

TEST_F(MovieResourceTest, ReferenceCountsKeepSharedObjectsAlive) {
    D3D8Texture* t = texture(4, 4, 1, 18, 1);  // usage 1: renderable
    // An object starts with one reference. AddRef and Release both return the count after the
    // call.
    EXPECT_EQ(texture_table(t)->base.AddRef(t), 2u);
    EXPECT_EQ(texture_table(t)->base.Release(t), 1u);
    D3D8Surface* s = nullptr;
    ASSERT_EQ(texture_table(t)->GetSurfaceLevel(t, 0, &s), S_OK);
    // The surface holds the GPU texture, not the texture object.
    EXPECT_EQ(texture_table(t)->base.Release(t), 0u);
    bind_and_clear(s, 0xFF445566u);
    // The texture object is already gone, yet its surface can still be cleared and read.
    EXPECT_EQ(read(s), std::vector<uint32_t>(16, 0xFF445566u));
    D3D8Texture* plain = texture(4, 4, 1, 18);
    D3D8Surface* unrenderable = nullptr;
    ASSERT_EQ(texture_table(plain)->GetSurfaceLevel(plain, 0, &unrenderable), S_OK);
    // The capture begins just before the refused call, so the log can be compared as a whole and
    // must hold this one message.
    log_capture_begin();
    EXPECT_EQ(dev->table->SetRenderTarget(dev, unrenderable, nullptr), E_INVALIDARG);
    EXPECT_EQ(log_capture_texts(), "D3D8: SetRenderTarget on non-renderable surface\n");
    unrenderable->table->base.Release(unrenderable);
    texture_table(plain)->base.Release(plain);
    EXPECT_EQ(s->table->base.Release(s), 0u);

    D3D8Texture* v = nullptr;
    ASSERT_EQ(dev->table->CreateVolumeTexture(dev, 2, 2, 2, 2, 0, 18, 0, &v), S_OK);
    D3D8Volume* level = nullptr;
    ASSERT_EQ(volume_table(v)->GetVolumeLevel(v, 1, &level), S_OK);
    // Unlike a texture's surface, a volume level holds a reference on its container. Releasing the
    // volume leaves one, and the level stays usable until its own release brings the count to 0.
    EXPECT_EQ(v->refs.load(), 2u);
    EXPECT_EQ(volume_table(v)->base.Release(v), 1u);
    D3D8VolumeDesc d{};
    EXPECT_EQ(level->table->GetDesc(level, &d), S_OK);
    EXPECT_EQ(d.width, 1u);
    D3D8LockedBox b{};
    EXPECT_EQ(level->table->LockBox(level, &b, nullptr, 0), S_OK);
    EXPECT_EQ(level->table->UnlockBox(level), S_OK);
    EXPECT_EQ(level->table->base.Release(level), 0u);
}

TEST_F(MovieResourceTest, SizesBeyondTheLayersLimitsAreRefused) {
    D3D8Texture* t = nullptr;
    D3D8Buffer* b = nullptr;
    // 16385 is refused for its side length. The 16384 x 16384 request below gets past that check
    // and fails on memory instead, with a different code.
    EXPECT_EQ(dev->table->CreateTexture(dev, 16385, 1, 1, 0, 18, 0, &t), E_INVALIDARG);
    EXPECT_EQ(dev->table->CreateTexture(dev, 0, 1, 1, 0, 18, 0, &t), E_INVALIDARG);
    EXPECT_EQ(dev->table->CreateTexture(dev, 16384, 16384, 1, 0, 69, 0, &t), E_OUTOFMEMORY);  // a 4 GiB CPU copy
    EXPECT_EQ(dev->table->CreateCubeTexture(dev, 0x80000000u, 1, 0, 18, 0, &t), E_INVALIDARG);
    // Volumes have a lower limit than 2D textures: a width of 4096 is refused here, while the
    // level chain test creates a texture of that size.
    EXPECT_EQ(dev->table->CreateVolumeTexture(dev, 4096, 4, 4, 1, 0, 18, 0, &t), E_INVALIDARG);
    EXPECT_EQ(dev->table->CreateVolumeTexture(dev, 4, 4, 0, 1, 0, 18, 0, &t), E_INVALIDARG);
    EXPECT_EQ(dev->table->CreateVertexBuffer(dev, 0xFFFFFFFFu, 0, 0, 0, &b), E_INVALIDARG);
    EXPECT_EQ(dev->table->CreateTexture(dev, 4, 4, 1, 0, 18, 0, nullptr), E_INVALIDARG);
    // Both pointers started as null, and no refused call may leave an object in them.
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(b, nullptr);
}

}  // namespace
