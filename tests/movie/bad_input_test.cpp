// Random sizes, formats, level counts, lock offsets, states and draw counts through the method
// table: every call answers one of its result codes and touches only what it owns (the
// sanitizer build runs this too).
#include <random>

#include "tests/movie/movie_fixture.h"

namespace {

using namespace movie;

// The closed set of accepted answers. Any other value fails the test, other success codes such as
// S_FALSE included.
bool known(HRESULT hr) {
    return hr == S_OK || hr == E_INVALIDARG || hr == E_FAIL || hr == E_OUTOFMEMORY || hr == E_NOTIMPL;
}

// All random choices come from the one generator with a fixed seed, so a build repeats its
// sequence from run to run. An added or removed draw shifts all the later ones. Draws within one
// argument list are evaluated in an order C++ leaves open, so two compilers may produce different
// calls.
class BadInputTest : public MovieDeviceTest {
protected:
    std::mt19937 rng{20261218};
    uint32_t pick(std::initializer_list<uint32_t> values) {
        // The distribution includes both ends, hence size() - 1; an empty list would wrap that
        // bound.
        return values.begin()[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
    }
    // Gives 0 to n - 1. n must be at least 1, because 0 would wrap the upper bound to 0xFFFFFFFF.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    // Mixes zero, odd sizes and powers of two with values whose products leave 32 bits, such as
    // 0x80000000 * 2, which wraps to 0.
    uint32_t size() { return pick({0, 1, 2, 3, 5, 8, 64, 100, 16385, 0x80000000u, 0xFFFFFFFFu}); }
    // Two times in three a code from 0 to 123, otherwise one above that range.
    uint32_t format() { return below(3) ? below(124) : pick({0xFFFFFFFFu, 200, 0x80000000u}); }

    void exercise_texture(D3D8Texture* t) {
        // Two values past the last level are possible: a texture with 3 levels gets 0 to 4, and 3
        // and 4 do not exist.
        const uint32_t level = below(t->levels + 2);
        D3D8LockedRect r{};
        if (t->type == kTypeTexture) {
            const HRESULT hr = texture_table(t)->LockRect(t, level, &r, nullptr, 0);
            ASSERT_TRUE(known(hr));
            if (hr == S_OK) {
                // Neighbouring offsets give the size of the level, so level_offset must also
                // accept the level count itself as an end mark. Filling the whole span lets the
                // sanitizer see a lock that hands out too little memory.
                std::memset(r.bits, below(256), level_offset(t, level + 1) - level_offset(t, level));
                // Unlocks a random level first, perhaps a wrong or missing one. The matching
                // unlock after it goes unchecked, since the first may already have ended the lock.
                EXPECT_TRUE(known(texture_table(t)->UnlockRect(t, below(t->levels + 1))));
                texture_table(t)->UnlockRect(t, level);
            }
            D3D8Surface* s = nullptr;
            if (texture_table(t)->GetSurfaceLevel(t, below(t->levels + 1), &s) == S_OK) exercise_surface(s);
        } else if (t->type == kTypeCubeTexture) {
            // A cube has faces 0 to 5, so 6 and 7 must be refused.
            const uint32_t face = below(8);
            const HRESULT hr = cube_table(t)->LockRect(t, face, level, &r, nullptr, 0);
            ASSERT_TRUE(known(hr));
            if (hr == S_OK) {
                std::memset(r.bits, below(256), level_offset(t, level + 1) - level_offset(t, level));
                EXPECT_EQ(cube_table(t)->UnlockRect(t, face, level), S_OK);
            }
            D3D8Surface* s = nullptr;
            if (cube_table(t)->GetCubeMapSurface(t, below(7), below(t->levels + 1), &s) == S_OK) exercise_surface(s);
        } else {
            D3D8LockedBox b{};
            const HRESULT hr = volume_table(t)->LockBox(t, level, &b, nullptr, 0);
            ASSERT_TRUE(known(hr));
            if (hr == S_OK) {
                std::memset(b.bits, below(256), volume_level_offset(t, level + 1) - volume_level_offset(t, level));
                EXPECT_EQ(volume_table(t)->UnlockBox(t, level), S_OK);
            }
        }
        if (below(2)) {
            EXPECT_TRUE(known(dev->table->SetTexture(dev, below(5), t)));
        }
    }

    // Takes over the caller's reference and releases it at the end, so the caller must not use the
    // surface afterwards.
    void exercise_surface(D3D8Surface* s) {
        const int32_t w = static_cast<int32_t>(s->width), h = static_cast<int32_t>(s->height);
        // Left and top run from -1 to the full size, right and bottom from 0 to one past it. For a
        // width of 16 that is -1 to 16 and 0 to 17, so empty, inverted and overhanging rectangles
        // all occur.
        D3D8Rect rect{static_cast<int32_t>(below(w + 2)) - 1, static_cast<int32_t>(below(h + 2)) - 1,
                      static_cast<int32_t>(below(w + 2)), static_cast<int32_t>(below(h + 2))};
        D3D8LockedRect r{};
        const HRESULT hr = s->table->LockRect(s, &r, below(2) ? &rect : nullptr, below(2) ? 0x10 : 0);
        ASSERT_TRUE(known(hr));
        if (hr == S_OK) {
            std::memset(r.bits, 0x5A, static_cast<size_t>(r.pitch > 0 ? r.pitch : 0));  // the first row
            EXPECT_EQ(s->table->UnlockRect(s), S_OK);
        }
        D3D8SurfaceDesc d{};
        EXPECT_EQ(s->table->GetDesc(s, &d), S_OK);
        s->table->base.Release(s);
    }
};

// Textures and buffers made in one round stay alive, so later rounds meet them again in other
// states and bindings.
TEST_F(BadInputTest, RandomCallsAnswerTheirCodes) {
    create(16, 16);
    auto* d = dev->table;
    std::vector<uint8_t> data(0x400000 + 64 * 16, 0);
    // The same bytes serve as vertices, indices and palette entries. The first 16-bit index is
    // 0x0700, or 1792, far above the 63 vertices an indexed draw announces at most.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<D3D8Texture*> textures;
    std::vector<D3D8Buffer*> buffers;
    ::testing::internal::CaptureStderr();
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        HRESULT hr = S_OK;
        D3D8Texture* t = nullptr;
        D3D8Buffer* b = nullptr;
        D3D8Surface* s = nullptr;
        // t, b and s start as null in each round, so the code after the switch handles just what
        // this round created.
        switch (below(12)) {
        case 0: hr = d->CreateTexture(dev, size(), size(), below(16), below(4), format(), 0, &t); break;
        case 1: hr = d->CreateCubeTexture(dev, size(), below(10), below(4), format(), 0, &t); break;
        case 2:
            hr = d->CreateVolumeTexture(dev, pick({0, 1, 3, 8, 4096}), pick({0, 1, 2, 5}), pick({0, 1, 4, 3000}), below(8),
                                        0, format(), 0, &t);
            break;
        case 3:
            hr = below(2) ? d->CreateVertexBuffer(dev, pick({0, 1, 24, 96, 4096, 0x10000000u, 0xFFFFFFFFu}), 0, below(0x2000),
                                                  0, &b)
                          : d->CreateIndexBuffer(dev, pick({0, 2, 6, 400, 0xFFFFFFFFu}), 0, pick({101, 102, 7}), 0, &b);
            break;
        case 4: {
            if (buffers.empty()) break;
            D3D8Buffer* buf = buffers[below(static_cast<uint32_t>(buffers.size()))];
            uint8_t* p = nullptr;
            const uint32_t offset = pick({0, 1, buf->size, buf->size + 1, 0xFFFFFFFFu});
            hr = buf->table->Lock(buf, offset, below(64), &p, 0);
            if (hr == S_OK) {
                // Fills from the offset to the end of the buffer, whatever length was asked for.
                // An offset equal to the size writes nothing; size + 1 must be refused by Lock, or
                // this subtraction would wrap.
                std::memset(p, below(256), buf->size - offset);
                EXPECT_EQ(buf->table->Unlock(buf), S_OK);
            }
            if (buf->index) hr = d->SetIndices(dev, buf, below(8));
            else hr = d->SetStreamSource(dev, below(2), buf, pick({0, 4, 16, 24, 28, 1000}));
            break;
        }
        case 5:
            // The mask keeps sizes within 0 to 63: 64 becomes 0, 100 becomes 36 and 0xFFFFFFFF
            // becomes 63.
            hr = d->CreateRenderTarget(dev, size() & 0x3F, size() & 0x3F, format(), below(0x100), 0, &s);
            if (hr == S_OK && below(2)) {
                EXPECT_TRUE(known(d->SetRenderTarget(dev, s, nullptr)));
            }
            break;
        case 6: hr = d->CreateDepthStencilSurface(dev, 16, 16, pick({42, 44, 49, 18, 300}), below(0x50), &s); break;
        case 7:
            // Two times in three a listed layout with a texture count of 0 to 15 in bits 8 to 11,
            // otherwise 32 random bits.
            hr = d->SetVertexShader(dev, below(3) ? pick({0x002, 0x004, 0x044, 0x104, 0x152, 0x1C4, 0x00E}) | below(16) << 8
                                                  : static_cast<uint32_t>(rng()));
            d->SetRenderState(dev, below(300), pick({0, 1, 2, 3, 8, 0x1FF, 0xFFFFFFFFu}));
            d->SetTextureStageState(dev, below(5), below(34), below(30));
            break;
        case 8: {
            const uint32_t type = below(10), stride = pick({0, 4, 12, 16, 24, 28, 64});
            // 0x40000000 primitives times a stride of 4 is 0 in 32 bits, so a size computed
            // without widening would look harmless. One call in eight passes no data.
            hr = d->DrawPrimitiveUP(dev, type, pick({0, 1, 2, 3, 100, 0x10000, 0x40000000u}), below(8) ? data.data() : nullptr,
                                    stride);
            break;
        }
        case 9: {
            const uint32_t vertices = below(64), stride = pick({0, 16, 24, 28});
            hr = d->DrawIndexedPrimitiveUP(dev, below(10), 0, vertices, pick({0, 1, 5, 1000, 0x80000000u}),
                                           below(8) ? data.data() : nullptr, pick({101, 102, 0}), data.data(), stride);
            break;
        }
        case 10:
            // Start plus count can wrap as well: 0xFFFFFFF0 + 50 is 34 in 32 bits.
            hr = below(2) ? d->DrawPrimitive(dev, below(10), pick({0, 3, 1000, 0xFFFFFFF0u}), pick({0, 1, 2, 50, 0x7FFFFFFF}))
                          : d->DrawIndexedPrimitive(dev, below(10), 0, 0, pick({0, 3, 0xFFFFFF00u}), pick({0, 1, 2, 40}));
            break;
        case 11:
            hr = d->SetPaletteEntries(dev, below(6), below(2) ? reinterpret_cast<const uint32_t*>(data.data()) : nullptr);
            if (!textures.empty()) exercise_texture(textures[below(static_cast<uint32_t>(textures.size()))]);
            break;
        }
        ASSERT_TRUE(known(hr)) << std::hex << hr;
        if (t) {
            exercise_texture(t);
            textures.push_back(t);
        }
        if (b) buffers.push_back(b);
        if (s) {
            // exercise_surface releases the surface itself, so both branches give up the reference
            // exactly once.
            if (below(2)) exercise_surface(s);
            else s->table->base.Release(s);
        }
        if (below(16) == 0) present();
    }
    ::testing::internal::GetCapturedStderr();
    // Unbinds the target, textures and buffers before the test gives up its own references to
    // them.
    d->SetRenderTarget(dev, nullptr, nullptr);
    for (uint32_t stage = 0; stage < 4; ++stage) d->SetTexture(dev, stage, nullptr);
    d->SetStreamSource(dev, 0, nullptr, 0);
    d->SetIndices(dev, nullptr, 0);
    for (D3D8Texture* t : textures) texture_table(t)->base.Release(t);
    for (D3D8Buffer* b : buffers) b->table->base.Release(b);
}

}  // namespace
