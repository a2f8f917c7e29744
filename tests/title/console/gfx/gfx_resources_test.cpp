// Resources: a swizzled texture filled through its lock and a linear header from the header fill
// as the texture stages then hold them, refusals, references and release, palettes, surfaces.
#include <vector>

#include "host/core/translated.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/texture.h"
#include "tests/title/console/gfx/gfx_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

class GfxResources : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        ASSERT_EQ(create_device(), 0u);
    }
    // Binds a header to a stage and walks the words, so that on return nv2a_state() already shows
    // the stage as the GPU has it.
    static void bind(uint32_t stage, GuestVa header) {
        PbWriter w = pb_begin(kBindTextureWords);
        bind_texture(w, stage, header);
        pb_end(w);
        rounds();
    }
    // Gives each texel of a texture up to 256 on a side its own value, so a wrong address shows as
    // a wrong colour: (37, 5) becomes 0xFF000525.
    static uint32_t texel(uint32_t x, uint32_t y) { return 0xFF000000u | y << 8 | x; }
};

}  // namespace

TEST_F(GfxResources, ASwizzledTextureFilledThroughItsLockSamplesInMortonOrder) {
    const GuestVa texture = create(gva::GfxCreateTexture, {64, 64, 1, 0, 0x06, 0});
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(load32(texture), 0x40001u) << "a texture with one reference";
    ASSERT_EQ(call_guest_stdcall(gva::GfxTextureLockRect, {texture, 0, kRecord, 0, 0}), 0u);
    // One row is 64 texels of 4 bytes, so the pitch is 256.
    EXPECT_EQ(load32(kRecord), 256u);
    const GuestVa bits = load32(kRecord + 4);
    const MortonMasks m = morton_masks(64, 64);
    // The title stores texels in swizzled order itself; the lock hands out the memory as the GPU
    // reads it, and the address check below confirms that both use the same bytes.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) store32(bits + 4 * morton_index(x, y, m), texel(x, y));

    bind(0, texture);
    const TextureStageState& t = nv2a_state().tex[0];
    EXPECT_EQ(t.valid, 1u);
    EXPECT_EQ(t.width, 64u);
    EXPECT_EQ(t.height, 64u);
    EXPECT_EQ(t.format, 0x06u);
    EXPECT_EQ(t.address, bits);
    // (1, 0) and (0, 1) would expose swapped axes, (37, 5) mixes higher bits of both coordinates,
    // and (63, 63) is the last texel.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {37, 5}, {63, 63}}) {
        uint32_t argb = 0;
        ASSERT_EQ(texel_fetch(0, 0, x, y, &argb), 1);
        EXPECT_EQ(argb, texel(x, y)) << x << "," << y;
    }
}

TEST_F(GfxResources, AHeaderFromTheHeaderFillBindsLikeACreatedTexture) {
    // Header data words leave out the 0x80000000 base of the contiguous window, so this address is
    // passed and stored as 0x00200000. The pitch 2560 is 640 texels of 4 bytes.
    const GuestVa data = 0x80200000u;  // contiguous memory the title keeps itself
    call_guest_stdcall(gva::GfxTextureSetHeader, {640, 480, 1, 0, 0x12, 0, kHeader, data - 0x80000000u, 2560});
    EXPECT_EQ(load32(kHeader + 0), 0x40001u);
    EXPECT_EQ(load32(kHeader + 4), data - 0x80000000u);
    EXPECT_EQ(load32(kHeader + 8), 0u);
    // A texture created with the same arguments serves as the reference, so the test need not
    // spell out the bits of the format and size words.
    const GuestVa texture = create(gva::GfxCreateTexture, {640, 480, 1, 0, 0x12, 0});
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(load32(kHeader + 12), load32(texture + 12)) << "format word";
    EXPECT_EQ(load32(kHeader + 16), load32(texture + 16)) << "size word";

    // Texel (5, 7) lies at 7 * 2560 + 4 * 5 = 17940 bytes, plain row order, since this format is
    // linear.
    store32(data + 7 * 2560 + 4 * 5, 0x80402010u);
    bind(1, kHeader);
    const TextureStageState& t = nv2a_state().tex[1];
    EXPECT_EQ(t.valid, 1u);
    EXPECT_EQ(t.width, 640u);
    EXPECT_EQ(t.height, 480u);
    EXPECT_EQ(t.pitch, 2560u);
    EXPECT_EQ(t.format, 0x12u);
    uint32_t argb = 0;
    ASSERT_EQ(texel_fetch(1, 0, 5, 7, &argb), 1);
    EXPECT_EQ(argb, 0x80402010u);

    bind(1, 0);
    EXPECT_EQ(shadow(0x1B4C), 0u) << "header 0 disables the stage";
}

TEST_F(GfxResources, RequestsItCannotServeAnswerFailureWithZeroOut) {
    struct Case {
        const char* what;
        GuestVa routine;
        std::vector<uint32_t> args;
    };
    // Each row breaks one rule. An 8 x 8 texture has four levels (8, 4, 2, 1), so five are too
    // many; 0x2A is the depth format 42 that DeviceRequest uses by default; palette code 4 is one
    // past the code 3 accepted further down.
    const std::vector<Case> cases = {
        {"swizzled size not a power of two", gva::GfxCreateTexture, {48, 64, 1, 0, 0x06, 0}},
        {"more levels than the chain", gva::GfxCreateTexture, {8, 8, 5, 0, 0x06, 0}},
        {"linear with levels", gva::GfxCreateTexture, {640, 480, 2, 0, 0x12, 0}},
        {"unknown format", gva::GfxCreateTexture, {64, 64, 1, 0, 0x99, 0}},
        {"depth format as texture", gva::GfxCreateTexture, {64, 64, 1, 0, 0x2A, 0}},
        {"no width", gva::GfxCreateTexture, {0, 64, 1, 0, 0x12, 0}},
        {"too wide", gva::GfxCreateTexture, {8192, 4, 1, 0, 0x12, 0}},
        {"palette size code", gva::GfxCreatePalette, {4}},
        {"colour format as depth", gva::GfxCreateDepthStencilSurface, {64, 64, 0x12, 0}},
        {"empty vertex buffer", gva::GfxCreateVertexBuffer, {0, 0, 0, 0}},
    };
    // Taken before the calls so that the last check can show that no refused request kept
    // contiguous memory.
    const uint32_t pages = contiguous_pages();
    for (const Case& c : cases) {
        store32(kOutWord, 0xDEADBEEF);
        const uint32_t esp0 = cpu.esp;
        push32(kOutWord);
        // The arguments are walked backwards because the last one is pushed first. The call is
        // made by hand, not through create(), so that the result in eax and the out word can both
        // be checked for each case.
        for (auto a = c.args.rbegin(); a != c.args.rend(); ++a) push32(*a);
        call(c.routine, 0x00DEAD00);
        EXPECT_EQ(cpu.esp, esp0) << c.what;
        cpu.esp = esp0;
        EXPECT_NE(cpu.eax, 0u) << c.what;
        EXPECT_EQ(load32(kOutWord), 0u) << c.what;
    }
    EXPECT_EQ(contiguous_pages(), pages);
}

TEST_F(GfxResources, TheFullChainAndItsLevels) {
    // A level count of 0 asks for the whole chain. The longer side decides its length: 256, 128,
    // 64, 32, 16, 8, 4, 2, 1 makes nine levels, even though the shorter side reaches 1 earlier.
    const GuestVa texture = create(gva::GfxCreateTexture, {256, 64, 0, 0, 0x05, 0});
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxGetLevelCount, {texture}), 9u);
    EXPECT_EQ((load32(texture + 12) >> 16) & 0xF, 9u);
    // Level 2 (64 x 16, two bytes a texel) follows levels 0 and 1.
    ASSERT_EQ(call_guest_stdcall(gva::GfxTextureLockRect, {texture, 2, kRecord, 0, 0}), 0u);
    EXPECT_EQ(load32(kRecord), 128u);
    // Level 0 takes 256 * 64 * 2 = 32768 bytes and level 1 takes 128 * 32 * 2 = 8192, so level 2
    // starts 40960 bytes in.
    EXPECT_EQ(load32(kRecord + 4), 0x80000000u + load32(texture + 4) + 256 * 64 * 2 + 128 * 32 * 2);
    // Levels count from 0, so with nine of them 8 is the last and 9 is refused.
    EXPECT_NE(call_guest_stdcall(gva::GfxTextureLockRect, {texture, 9, kRecord, 0, 0}), 0u);
    // A DXT1 chain ends in one block per level.
    const GuestVa dxt = create(gva::GfxCreateTexture, {16, 16, 0, 0, 0x0C, 0});
    ASSERT_NE(dxt, 0u);
    // A DXT1 block covers 4 x 4 texels in 8 bytes: the levels before this one have 16, 4, 1 and 1
    // blocks, so level 4 starts at 128 + 32 + 8 + 8 = 176. The 2 x 2 level still takes a whole
    // block.
    ASSERT_EQ(call_guest_stdcall(gva::GfxTextureLockRect, {dxt, 4, kRecord, 0, 0}), 0u);
    EXPECT_EQ(load32(kRecord), 8u);
    EXPECT_EQ(load32(kRecord + 4), 0x80000000u + load32(dxt + 4) + 128 + 32 + 8 + 8);
}

TEST_F(GfxResources, ReleaseDropsToZeroAndFrees) {
    const uint32_t pages = contiguous_pages();
    const GuestVa texture = create(gva::GfxCreateTexture, {128, 128, 1, 0, 0x06, 0});
    ASSERT_NE(texture, 0u);
    // 128 * 128 texels of 4 bytes are 65536 bytes, or 16 pages of 4096.
    EXPECT_EQ(contiguous_pages(), pages + 16);
    ASSERT_EQ(call_guest_stdcall(gva::GfxGetSurfaceLevel, {texture, 0, kRecord}), 0u);
    const GuestVa level = load32(kRecord);
    EXPECT_EQ(load32(level + 4), load32(texture + 4));
    // Release returns the count that remains. The surface of the level shares the texture's data
    // and holds a reference to it, so the pages must stay until that surface goes as well.
    EXPECT_EQ(call_guest_stdcall(gva::GfxResourceRelease, {texture}), 1u) << "the level holds the texture";
    EXPECT_EQ(contiguous_pages(), pages + 16);
    EXPECT_EQ(call_guest_stdcall(gva::GfxResourceRelease, {level}), 0u);
    EXPECT_EQ(contiguous_pages(), pages) << "the level took the texture with it";

    // A header the title filled owns nothing: its count drops and nothing is freed.
    call_guest_stdcall(gva::GfxTextureSetHeader, {64, 64, 1, 0, 0x06, 0, kHeader, 0x1000, 0});
    EXPECT_EQ(call_guest_stdcall(gva::GfxResourceRelease, {kHeader}), 0u);
    // The count sits in the low bits and the type above it, so the word drops from 0x40001 to
    // 0x40000 and still names a texture.
    EXPECT_EQ(load32(kHeader), 0x40000u);
    EXPECT_EQ(contiguous_pages(), pages);
}

// Freeing memory that a queued draw still reads would let it be reused too early, so the release
// has to wait for the walker.
TEST_F(GfxResources, AResourceInUseIsFreedOnlyAfterTheGpuPassedItsLastUse) {
    const GuestVa buffer = create(gva::GfxCreateVertexBuffer, {93120, 0, 0, 0});
    ASSERT_NE(buffer, 0u);
    draw_reading(buffer, 0x5EED0002);
    {
        // This poller starts walking only once the library waits. A release that returned without
        // waiting would find the marker not yet walked, and the shadow check would fail.
        PollerThread poller(PollerThread::kOnceAWaitBegan);
        EXPECT_EQ(call_guest_stdcall(gva::GfxResourceRelease, {buffer}), 0u);
        EXPECT_EQ(shadow(0x1D90), 0x5EED0002u);
    }
}

TEST_F(GfxResources, PalettesAndDepthSurfaces) {
    const GuestVa palette = create(gva::GfxCreatePalette, {3});
    ASSERT_NE(palette, 0u);
    EXPECT_EQ(load32(palette) >> 16, uint32_t{kTypePalette});
    ASSERT_EQ(call_guest_stdcall(gva::GfxPaletteLock, {palette, kRecord, 0x80}), 0u);
    EXPECT_EQ(load32(kRecord), 0x80000000u + load32(palette + 4));
    EXPECT_EQ(call_guest_stdcall(gva::GfxPaletteUnlock, {palette}), 0u);

    const GuestVa depth = create(gva::GfxCreateDepthStencilSurface, {100, 50, 0x2C, 0});
    ASSERT_NE(depth, 0u);
    ASSERT_EQ(call_guest_stdcall(gva::GfxSurfaceGetDesc, {depth, kRecord}), 0u);
    EXPECT_EQ(load32(kRecord + 0), 0x2Cu);
    EXPECT_EQ(load32(kRecord + 16), 0x11u);
    EXPECT_EQ(load32(kRecord + 20), 100u);
    EXPECT_EQ(load32(kRecord + 24), 50u);
    // Its lock hands out rows of whole 64-byte units and takes a reference for the unlock.
    ASSERT_EQ(call_guest_stdcall(gva::GfxSurfaceLockRect, {depth, kRecord, 0, 0}), 0u);
    // The pitch is rounded up to whole units: 100 texels of 2 bytes are 200 bytes, and the next
    // multiple of 64 is 256.
    EXPECT_EQ(load32(kRecord), 256u);
    // One reference comes from the creation and one from the lock. The release below stands for
    // the unlock and leaves 1.
    EXPECT_EQ(load32(depth) & kRefMask, 2u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxResourceRelease, {depth}), 1u);
}
