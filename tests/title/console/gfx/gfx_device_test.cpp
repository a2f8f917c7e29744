// The device: modes, creation and its refusals, the push-buffer record the fence mirror reads,
// targets, viewport, clear and present as the GPU emulation then holds and shows them, release.
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "host/core/translated.h"
#include "host/gpu/flip_pacing.h"
#include "host/gpu/frame_sink.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_state.h"
#include "host/render/fb_frames.h"
#include "tests/support/child_process.h"
#include "tests/support/switches.h"
#include "tests/title/console/gfx/gfx_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

struct Sink {
    static inline std::vector<ScanoutFrame> posted;
    static void install() {
        posted.clear();
        FrameSink s;
        s.post_frame = [](const ScanoutFrame& f) { posted.push_back(f); };
        gpu_set_frame_sink(s);
    }
};

class GfxDevice : public GfxTest {
protected:
    void environment() override {
        GfxTest::environment();
        switch_set("ZUZAZE_FLIP_PACING", "1");
    }
    void SetUp() override {
        GfxTest::SetUp();
        Sink::install();
    }
};

}  // namespace

TEST_F(GfxDevice, ModesAreStandardDefinitionInTheFourBackBufferFormats) {
    EXPECT_EQ(call_guest_stdcall(gva::GfxGetAdapterCount, {0}), 1u);
    const uint32_t modes = call_guest_stdcall(gva::GfxGetAdapterModeCount, {0});
    ASSERT_GT(modes, 0u);
    ASSERT_EQ(call_guest_stdcall(gva::GfxEnumAdapterModes, {0, 0, kRecord}), 0u);
    EXPECT_EQ(load32(kRecord + 0), 640u);
    EXPECT_EQ(load32(kRecord + 4), 480u);
    EXPECT_EQ(load32(kRecord + 8), 60u);
    for (uint32_t n = 0; n < modes; ++n) {
        ASSERT_EQ(call_guest_stdcall(gva::GfxEnumAdapterModes, {0, n, kRecord}), 0u);
        const uint32_t format = load32(kRecord + 16);
        EXPECT_TRUE(format == 30 || format == 17 || format == 28 || format == 18) << format;
    }
    store32(kRecord, 0x12345678);
    EXPECT_NE(call_guest_stdcall(gva::GfxEnumAdapterModes, {0, modes, kRecord}), 0u);
    EXPECT_EQ(load32(kRecord), 0x12345678u) << "a mode past the last leaves the record alone";
}

TEST_F(GfxDevice, CreationRegistersTheFenceRecordAndPointsTheGpuAtTheBackBuffer) {
    ASSERT_EQ(create_device(), 0u);
    const GuestVa dev = load32(kOutWord);
    ASSERT_NE(dev, 0u);
    EXPECT_EQ(load32(kDeviceWord), dev);
    const GuestVa completion = load32(dev + 0x34);
    EXPECT_GE(completion, 0x80000000u);
    EXPECT_LT(completion, 0x84000000u);
    EXPECT_EQ(completion % 4, 0u);
    // DMA_PUT holds the physical end of what the creation pushed.
    EXPECT_EQ(nv2a_reg_load(nv2a::kUserDmaPut), device().put);
    EXPECT_GT(device().put, device().pb_base);

    rounds();
    const Nv2aMethodState& s = nv2a_state();
    EXPECT_EQ(s.clip_width, 320u);
    EXPECT_EQ(s.clip_height, 240u);
    EXPECT_EQ(s.color_pitch, 1280u);
    EXPECT_EQ(s.surface_format & 0xF, 5u) << "format 30 renders as X8R8G8B8";
    EXPECT_EQ((s.surface_format >> 4) & 0xF, 2u) << "a 24-bit depth buffer with stencil";
    EXPECT_EQ(s.color_offset, load32(device().back_surface + kHdrData));
    EXPECT_EQ(s.zeta_offset, load32(device().depth_surface + kHdrData));
    EXPECT_EQ(nv2a_reg_load(nv2a::kUserDmaGet), device().put) << "the walker passed every word";
}

TEST_F(GfxDevice, RequestsItCannotServeAnswerFailureAndStoreNothing) {
    struct Case {
        const char* what;
        DeviceRequest r;
    };
    std::vector<Case> cases = {{"no width", {}}, {"too high", {}}, {"palette format", {}},
                               {"depth format that is none", {}}, {"four back buffers", {}}};
    cases[0].r.width = 0;
    cases[1].r.height = 5000;
    cases[2].r.format = 0x0B;
    cases[3].r.depth_format = 7;
    cases[4].r.back_buffers = 4;
    const uint32_t pages = contiguous_pages();
    for (const Case& c : cases) {
        store32(kOutWord, 0xDEADBEEF);
        EXPECT_NE(create_device(c.r), 0u) << c.what;
        EXPECT_EQ(load32(kOutWord), 0u) << c.what;
        EXPECT_EQ(load32(kDeviceWord), 0u) << c.what;
        EXPECT_EQ(contiguous_pages(), pages) << c.what << ": no memory kept";
    }
    ASSERT_EQ(create_device(), 0u);
    const GuestVa first = load32(kOutWord);
    EXPECT_NE(create_device(), 0u) << "one device at a time";
    EXPECT_EQ(load32(kDeviceWord), first);
}

// The host's own memory may run out under the user's address-space limit (ulimit -v) as the
// guest's contiguous memory may: the creation answers out of memory to the title as it does for
// its guest blocks, keeps nothing, and succeeds once the memory is there again. In a child whose
// limit leaves 8 MB above what it uses, with a push buffer whose fence ring needs 32 MB.
bool limit_address_space_to_use_plus(unsigned long long room, rlimit* kept) {
    const long page = sysconf(_SC_PAGESIZE);
    unsigned long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    getrlimit(RLIMIT_AS, kept);
    const rlimit little{pages * static_cast<unsigned long long>(page) + room, kept->rlim_max};
    return pages != 0 && setrlimit(RLIMIT_AS, &little) == 0;
}

TEST_F(GfxDevice, CreationAnswersOutOfMemoryWhenTheHostsMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on an allocation the limit refuses";
#endif
    // The child is a fresh process: no memory that earlier tests freed holds the ring there.
    const ChildResult r = run_in_child([] {
        call_guest_stdcall(gva::GfxSetPushBufferSize, {32u << 20, 0});
        const uint32_t pages = contiguous_pages();
        rlimit kept{};
        if (!limit_address_space_to_use_plus(8ull << 20, &kept)) std::_Exit(2);
        store32(kOutWord, 0xDEADBEEF);
        const uint32_t refused = create_device();
        std::printf("refused %08X out %08X device word %08X pages kept %d\n", refused, load32(kOutWord),
                    load32(kDeviceWord), contiguous_pages() == pages ? 1 : 0);
        setrlimit(RLIMIT_AS, &kept);
        std::printf("then %08X\n", create_device());
    });
    EXPECT_TRUE(r.exited(0)) << r.output;
    EXPECT_NE(r.output.find("refused 8007000E out 00000000 device word 00000000 pages kept 1\nthen 00000000\n"),
              std::string::npos)
        << r.output;
}

TEST_F(GfxDevice, ClearThenPresentShowsTheColourWithTheMarkersInterval) {
    ASSERT_EQ(create_device({.interval = 2}), 0u);
    rounds();  // the first walk's report restarts the flip counts
    const uint32_t back = load32(device().back_surface + kHdrData);
    EXPECT_EQ(call_guest_stdcall(gva::GfxClear, {0, 0, 0xF1, 0xFF336699u, f32_bits(1.0f), 0}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSwapBuffers, {0}), 0u);
    rounds();

    ASSERT_EQ(Sink::posted.size(), 1u);
    const ScanoutFrame& f = Sink::posted[0];
    EXPECT_EQ(f.address, back + 0x80000000u);
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 240u);
    EXPECT_EQ(f.pitch, 1280u);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 240; ++y)
        for (uint32_t x = 0; x < 320; ++x) wrong += load32(f.address + y * f.pitch + 4 * x) != 0xFF336699u;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(flip_pacing().iv[2], 1u) << "the flip marker carried interval 2";
    EXPECT_EQ(nv2a_state().zeta_clear, 0xFFFFFF00u) << "depth 1.0, stencil 0";

    // The frame just presented is the front buffer (index -1); the next frame draws elsewhere.
    EXPECT_EQ(call_guest_stdcall(gva::GfxGetBackBuffer, {0xFFFFFFFFu, 0, kRecord}), 0u);
    EXPECT_EQ(load32(load32(kRecord) + kHdrData), back);
    EXPECT_NE(nv2a_state().color_offset, back);
    EXPECT_EQ(nv2a_state().color_offset, load32(device().back_surface + kHdrData));
}

TEST_F(GfxDevice, ImmediatePresentationSetsTheImmediateBit) {
    ASSERT_EQ(create_device({.interval = 0x80000000u}), 0u);
    rounds();  // the first walk's report restarts the flip counts
    call_guest_stdcall(gva::GfxSwapBuffers, {0});
    rounds();
    EXPECT_EQ(flip_pacing().iv[0], 1u);
    // Reset takes a new interval; another size is refused.
    store32(kParams + 0x30, 1);
    EXPECT_EQ(call_guest_stdcall(gva::GfxResetDevice, {kParams}), 0u);
    call_guest_stdcall(gva::GfxSwapBuffers, {0});
    rounds();
    EXPECT_EQ(flip_pacing().iv[1], 1u);
    store32(kParams + 0x00, 640);
    EXPECT_NE(call_guest_stdcall(gva::GfxResetDevice, {kParams}), 0u);
}

TEST_F(GfxDevice, ViewportGivesTheDepthRangeViewportConstantsAndClearRectangle) {
    ASSERT_EQ(create_device(), 0u);
    const float vp_z[2] = {0.25f, 0.75f};
    store32(kRecord + 0, 10);
    store32(kRecord + 4, 20);
    store32(kRecord + 8, 100);
    store32(kRecord + 12, 50);
    storef32(kRecord + 16, vp_z[0]);
    storef32(kRecord + 20, vp_z[1]);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSetViewport, {kRecord}), 0u);
    call_guest_stdcall(gva::GfxClear, {0, 0, 0xF0, 0, f32_bits(1.0f), 0});
    rounds();
    const auto c = [](uint32_t k, uint32_t i) { return f32_from_bits(nv2a_state().constants[k][i]); };
    EXPECT_EQ(c(59, 0), 60.0f);
    EXPECT_EQ(c(59, 1), 45.0f);
    EXPECT_EQ(c(59, 2), 0.25f * 16777215.0f);
    EXPECT_EQ(c(58, 0), 50.0f);
    EXPECT_EQ(c(58, 1), -25.0f);
    EXPECT_EQ(c(58, 2), 0.5f * 16777215.0f);
    // The depth range in the depth buffer's units, which the renderers scale depth by.
    EXPECT_EQ(f32_from_bits(shadow(0x0394)), 0.25f * 16777215.0f);
    EXPECT_EQ(f32_from_bits(shadow(0x0398)), 0.75f * 16777215.0f);
    EXPECT_EQ(shadow(0x1D98), 10u | 109u << 16);
    EXPECT_EQ(shadow(0x1D9C), 20u | 69u << 16);
    EXPECT_EQ(shadow(0x1D94), 0xF0u);

    std::fill_n(reinterpret_cast<uint32_t*>(guest_ptr(kRecord + 0x40)), 6, 0u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxGetViewport, {kRecord + 0x40}), 0u);
    for (uint32_t i = 0; i < 24; i += 4) EXPECT_EQ(load32(kRecord + 0x40 + i), load32(kRecord + i));
}

TEST_F(GfxDevice, TargetsCarryReferencesAndATextureLevelRendersSwizzled) {
    ASSERT_EQ(create_device({.depth_format = 0}), 0u);
    EXPECT_NE(call_guest_stdcall(gva::GfxGetDepthStencilSurface, {kRecord}), 0u);
    EXPECT_EQ(load32(kRecord), 0u);
    // A clear without a depth buffer clears colour only.
    call_guest_stdcall(gva::GfxClear, {0, 0, 0xF3, 0, f32_bits(1.0f), 0});
    rounds();
    EXPECT_EQ(shadow(0x1D94), 0xF0u);

    const GuestVa texture = create(gva::GfxCreateTexture, {64, 64, 1, 1, 0x06, 0});
    ASSERT_NE(texture, 0u);
    ASSERT_EQ(call_guest_stdcall(gva::GfxGetSurfaceLevel, {texture, 0, kRecord}), 0u);
    const GuestVa level = load32(kRecord);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSetRenderTarget, {level, 0}), 0u);
    call_guest_stdcall(gva::GfxClear, {0, 0, 0xF0, 0xFF00FF00u, f32_bits(1.0f), 0});
    rounds();
    const Nv2aMethodState& s = nv2a_state();
    EXPECT_EQ(s.surface_format, 8u | 2u << 4 | 2u << 8 | 6u << 16 | 6u << 24);
    EXPECT_EQ(s.color_offset, load32(texture + kHdrData));
    // The clear reached the texture's texels, and a lock of it waits for that first.
    {
        PollerThread poller;
        ASSERT_EQ(call_guest_stdcall(gva::GfxTextureLockRect, {texture, 0, kRecord, 0, 0}), 0u);
    }
    EXPECT_EQ(load32(kRecord + 0), 256u);
    EXPECT_EQ(load32(load32(kRecord + 4) + 4 * 4095), 0xFF00FF00u);

    // The device holds the level; back to the back buffer, the level goes with its last holder.
    EXPECT_EQ(load32(level) & kRefMask, 2u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSetRenderTarget, {device().back_surface, 0}), 0u);
    EXPECT_EQ(load32(level) & kRefMask, 1u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxGetRenderTarget, {kRecord}), 0u);
    EXPECT_EQ(load32(kRecord), device().back_surface);
    // Neither a texture nor a depth surface can be the colour target.
    EXPECT_NE(call_guest_stdcall(gva::GfxSetRenderTarget, {texture, 0}), 0u);
}

TEST_F(GfxDevice, ReleaseOfTheLastReferenceGivesEverythingBack) {
    const uint32_t pages = contiguous_pages();
    ASSERT_EQ(create_device(), 0u);
    // The object pool keeps its first page for the next device.
    call_guest_stdcall(gva::GfxClear, {0, 0, 0xF0, 0, f32_bits(1.0f), 0});
    {
        PollerThread poller;
        EXPECT_EQ(call_guest_stdcall(gva::GfxReleaseDevice, {}), 0u);
    }
    EXPECT_EQ(load32(kDeviceWord), 0u);
    EXPECT_EQ(contiguous_pages(), pages + 1);
    EXPECT_EQ(call_guest_stdcall(gva::GfxReleaseDevice, {}), 0u) << "no device: nothing to drop";
    ASSERT_EQ(create_device(), 0u) << "a new device after the release";
    EXPECT_NE(load32(kDeviceWord), 0u);
}

// A reset gives back the device, the object pool and what each object owns without a walk of
// the ring, even while the GPU never reached the last fence; the library then creates anew.
TEST_F(GfxDevice, AResetGivesEveryBlockBackWithoutWaitingForTheGpu) {
    const uint32_t pages = contiguous_pages();
    ASSERT_EQ(create_device(), 0u);
    ASSERT_NE(create(gva::GfxCreateTexture, {64, 64, 1, 0, 6, 0}), 0u);
    fence_insert();
    guest::gfx::library_reset();
    EXPECT_EQ(contiguous_pages(), pages);
    EXPECT_EQ(load32(kDeviceWord), 0u);
    ASSERT_EQ(create_device(), 0u) << "a new device after the reset";
}

// A surface the title still holds when the device goes keeps the frame buffer it shows until
// its own last reference goes; the next device's buffers are other memory.
TEST_F(GfxDevice, ASurfaceHeldPastTheReleaseKeepsItsMemory) {
    const uint32_t pages = contiguous_pages();
    ASSERT_EQ(create_device(), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::GfxGetBackBuffer, {0, 0, kRecord}), 0u);
    const GuestVa held = load32(kRecord);
    const GuestVa memory = contiguous_of(load32(held + kHdrData));
    {
        PollerThread poller;
        EXPECT_EQ(call_guest_stdcall(gva::GfxReleaseDevice, {}), 0u);
    }
    EXPECT_EQ(load32(held) & kRefMask, 1u) << "the title's reference";
    const uint32_t frame_pages = (1280 * 240 + 4095) / 4096;
    EXPECT_GE(contiguous_pages(), pages + 1 + frame_pages) << "the held frame buffer is still allocated";
    store32(memory, 0x12345678);
    ASSERT_EQ(create_device(), 0u);
    EXPECT_EQ(load32(memory), 0x12345678u) << "the new device's buffers are elsewhere";
    EXPECT_EQ(call_guest_stdcall(gva::GfxResourceRelease, {held}), 0u);
    {
        PollerThread poller;
        EXPECT_EQ(call_guest_stdcall(gva::GfxReleaseDevice, {}), 0u);
    }
    EXPECT_EQ(contiguous_pages(), pages + 1) << "everything back once the surface goes too";
}

TEST_F(GfxDevice, APresentWaitsWhileTwoEarlierFramesAreUnshown) {
    ASSERT_EQ(create_device(), 0u);
    call_guest_stdcall(gva::GfxSwapBuffers, {0});
    call_guest_stdcall(gva::GfxSwapBuffers, {0});
    EXPECT_EQ(nv2a_state().flip_count, 0u) << "two frames may wait for the GPU";
    {
        PollerThread poller(PollerThread::kOnceAWaitBegan);
        call_guest_stdcall(gva::GfxSwapBuffers, {0});
    }
    // The poller, which counts the flips, has stopped. It walks nothing before the present waits
    // on the GPU, so a present that did not wait stops it before it flipped anything.
    EXPECT_GE(nv2a_state().flip_count, 1u) << "the third waited for the first to be shown";
}

// The title's gamma ramp (256 red, green, blue bytes) is the display's colour lookup of every
// shown frame: a ramp of greys comes out on the curve, each channel through its own table; an
// identity ramp shows the frame as drawn.
TEST_F(GfxDevice, TheGammaRampIsAppliedToEveryShownFrame) {
    ASSERT_EQ(create_device({.width = 640, .height = 480}), 0u);
    rounds();
    const auto curve = [](uint32_t c, uint32_t i) {
        const double e[3] = {1 / 2.2, 1.0, 2.0};  // red, green, blue
        return static_cast<uint32_t>(255.0 * std::pow(i / 255.0, e[c]) + 0.5);
    };
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 256; ++i) store8(kRecord + 256 * c + i, static_cast<uint8_t>(curve(c, i)));
    call_guest_stdcall(gva::GfxSetGammaRamp, {0, kRecord});
    // A grey ramp across the first row of the back buffer.
    const uint32_t back = load32(device().back_surface + kHdrData) + 0x80000000u;
    for (uint32_t x = 0; x < 256; ++x) store32(back + 4 * x, 0xFF000000u | x * 0x010101u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSwapBuffers, {0}), 0u);
    rounds();
    ASSERT_EQ(Sink::posted.size(), 1u);
    ASSERT_NE(Sink::posted[0].gamma, nullptr);
    std::vector<uint32_t> shown(kScanPixels);
    fb_convert_surface(Sink::posted[0].address, Sink::posted[0].pitch, 1, shown.data(), 4, Sink::posted[0].gamma);
    for (uint32_t x = 0; x < 256; ++x)
        ASSERT_EQ(shown[x], 0xFF000000u | curve(0, x) << 16 | curve(1, x) << 8 | curve(2, x)) << "grey " << x;

    for (uint32_t i = 0; i < 768; ++i) store8(kRecord + i, static_cast<uint8_t>(i & 0xFF));
    call_guest_stdcall(gva::GfxSetGammaRamp, {0, kRecord});
    EXPECT_EQ(call_guest_stdcall(gva::GfxSwapBuffers, {0}), 0u);
    rounds();
    ASSERT_EQ(Sink::posted.size(), 2u);
    EXPECT_EQ(Sink::posted[1].gamma, nullptr) << "an identity ramp costs nothing";
}
