// Registration: the renderer choice, the scale and MSAA clamps, the switch defaults, the
// adapter switch over fake devices, a device that cannot start, and the shaders under glslang.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/render/d3d11_shaders.h"
#include "tests/render/gl_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using RegisterTest = GlBackendTest;

TEST_F(RegisterTest, OnlyZeroSelectsTheSoftwareRasteriser) {
    struct Case {
        const char* value;
        bool gpu;
    };
    // "00" and the empty string select the GPU, so the value is compared as text with "0" and not
    // read as a number.
    for (const Case& c : {Case{"0", false}, Case{"00", true}, Case{"", true}, Case{nullptr, true}}) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Takes out the hooks of the previous case; otherwise a renderer left from a GPU round
        // would make the software round fail.
        register_render_backend(nullptr, nullptr);
        if (c.value) setenv("ZUZAZE_D3D11", c.value, 1);
        else unsetenv("ZUZAZE_D3D11");
        StderrCapture err;
        gpu_on();
        EXPECT_EQ(nv2a_renderer() != nullptr, c.gpu);
        // The flip hook must change together with the renderer: a read-back from a device that
        // draws nothing would show no picture.
        EXPECT_EQ(nv2a_flip_hook() == d3d11_flip_readback, c.gpu);
        EXPECT_EQ(count_of(err.text(), "software renderer selected\n"), c.gpu ? 0u : 1u);
    }
}

TEST_F(RegisterTest, ScaleAndMsaaClamps) {
    struct Case {
        const char* scale;
        const char* msaa;
        int want_scale, want_msaa;
    };
    // Scale is held to 1 to 4: 0 and -3 give 1, 9 gives 4. MSAA goes down to the nearest of 1, 2,
    // 4 and 8: 3 gives 2, 5 gives 4, 16 gives 8. Empty strings give 1 for both.
    const Case cases[] = {{"0", "3", 1, 2}, {"-3", "5", 1, 4}, {"9", "16", 4, 8}, {"2", "1", 2, 1}, {"", "", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.msaa);
        // Without the reset, values taken in the previous round could outlive the new settings.
        d3d11_backend_reset();
        setenv("ZUZAZE_D3D11_SCALE", c.scale, 1);
        setenv("ZUZAZE_D3D11_MSAA", c.msaa, 1);
        StderrCapture err;
        gpu_on();
        EXPECT_EQ(d3d11_render_scale(), c.want_scale);
        EXPECT_EQ(d3d11_msaa(), c.want_msaa);
        char line[160];
        // Compared up to the semicolon, so the rest of the line is free to differ.
        std::snprintf(line, sizeof line, "render scale %dx MSAA %dx (F1/config;", c.want_scale, c.want_msaa);
        EXPECT_EQ(count_of(err.text(), line), 1u);
    }
}

TEST_F(RegisterTest, SwitchDefaultsOnlyWhereUnset) {
    unsetenv("ZUZAZE_D3D_PRESENT");
    unsetenv("ZUZAZE_D3D11_GPUVS_ASYNC");
    setenv("ZUZAZE_D3D11_GPUVS", "0", 1);
    StderrCapture err;
    gpu_on();
    // Read back through getenv because registration stores its defaults in the environment itself,
    // where later readers of the switches find them.
    EXPECT_STREQ(std::getenv("ZUZAZE_D3D_PRESENT"), "1");
    EXPECT_STREQ(std::getenv("ZUZAZE_D3D11_GPUVS_ASYNC"), "1");
    EXPECT_STREQ(std::getenv("ZUZAZE_D3D11_GPUVS"), "0");
    // The line reports the values after the defaults are filled in: GPUVS keeps the "0" set above,
    // ASYNC gets its "1".
    EXPECT_EQ(count_of(err.text(), "GPU VS default on (ZUZAZE_D3D11_GPUVS=0, ASYNC=1; set GPUVS=0 for CPU)\n"), 1u);
}

// Two names contain "llvm" in different case, so a search for it shows that the first match wins.
const char* const kFakeAdapters[] = {"Mesa llvmpipe (LLVM 15)", "NVIDIA GeForce RTX 3060", "Intel llvm-based UHD"};
const gfx::AdapterSource kFakeSource{
    [] { return 3u; },
    [](uint32_t i, gfx::AdapterDesc* d) {
        if (i >= 3) return false;
        *d = gfx::AdapterDesc{};
        std::snprintf(d->description, sizeof d->description, "%s", kFakeAdapters[i]);
        // Each adapter gets a different size: 512 + 1 shifted by 20 bits is the 513 MB expected of
        // adapter 1.
        d->video_memory = uint64_t{512 + i} << 20;
        d->vendor = 0x10DE;
        return true;
    },
};

TEST_F(RegisterTest, AdapterSwitchOverFakeDevices) {
    gfx::set_adapter_source(&kFakeSource);
    struct Case {
        const char* value;
        int pick;
    };
    // A number picks by index; other text is sought in the names without regard to case. No match,
    // an empty value and an unset one all give -1, the default adapter.
    const Case cases[] = {{"1", 1}, {"geforce", 1}, {"GEFORCE", 1}, {"LLVM", 0}, {"radeon", -1}, {"", -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        StderrCapture err;
        EXPECT_EQ(d3d11_pick_adapter(c.value), c.pick);
        // The adapters are listed on every pick, even when no value is given.
        EXPECT_EQ(count_of(err.text(), "adapter 1: NVIDIA GeForce RTX 3060 (513 MB, vendor 10DE)\n"), 1u);
    }
}

// -2 is neither an index nor the default's -1, so a factory that was not called cannot pass for
// either.
int g_created_on = -2;
gfx::HRESULT record_adapter(int adapter, gfx::Device** d, gfx::Context** c, uint32_t* fl) {
    g_created_on = adapter;
    // The fake index is recorded but not passed on, since the machine may have no such adapter.
    return gfx::create_device(-1, d, c, fl);
}

TEST_F(RegisterTest, DeviceIsCreatedOnThePickedAdapterOrTheDefault) {
    gfx::set_adapter_source(&kFakeSource);
    d3d11_set_device_factory(record_adapter);
    setenv("ZUZAZE_D3D11_ADAPTER", "Intel", 1);
    d3d11_device_init();
    EXPECT_EQ(g_created_on, 2);
    // Drops the device, so that the second init creates one again; the recording factory stays in
    // place.
    d3d11_backend_reset();
    setenv("ZUZAZE_D3D11_ADAPTER", "radeon", 1);
    StderrCapture err;
    d3d11_device_init();
    EXPECT_EQ(g_created_on, -1);
    const std::string text = err.text();
    EXPECT_EQ(count_of(text, "ZUZAZE_D3D11_ADAPTER=radeon matched no adapter; using the default\n"), 1u);
    EXPECT_EQ(count_of(text, "hardware rasterizer: "), 1u);
    EXPECT_EQ(count_of(text, "; feature level B000\n"), 1u);
    unsetenv("ZUZAZE_D3D11_ADAPTER");
}

gfx::HRESULT no_device(int, gfx::Device**, gfx::Context**, uint32_t*) { return gfx::DXGI_ERROR_UNSUPPORTED; }

TEST_F(RegisterTest, ADeviceThatCannotStartEndsTheProcess) {
    const gfx::AdapterSource none{[] { return 0u; }, [](uint32_t, gfx::AdapterDesc*) { return false; }};
    gfx::set_adapter_source(&none);  // no adapter lines: the FATAL line is all there is
    d3d11_set_device_factory(no_device);
    gpu_on();
    // The statement runs in a child process, so the test program survives the exit with code 3.
    // The pattern is anchored at both ends, so an extra line on stderr fails the test. 887A0004 is
    // the value of DXGI_ERROR_UNSUPPORTED in hex.
    EXPECT_EXIT(d3d11_clear(target(8, 8), raster(), 0xF0, 0, 0), testing::ExitedWithCode(3),
                "^\\[[0-9:.]+\\] ERROR \\[render\\] FATAL creating the render device: status 887A0004\n$");
}

// Every shader of the back end passes glslang's reference front end.
TEST(GlShaders, ValidateWithGlslang) {
    if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0) GTEST_SKIP() << "glslangValidator not installed";
    namespace fs = std::filesystem;
    const TempFolder temp("gl_shaders_");
    const fs::path dir = temp.path();
    uint32_t n = 0;
    const GlslSource* sources = d3d11_glsl_sources(&n);
    // Without this an empty list would pass, as the loop would check nothing.
    ASSERT_GT(n, 0u);
    for (uint32_t i = 0; i < n; ++i) {
        // glslangValidator tells the shader stage from the file's extension, so the stage name has
        // to be the suffix.
        const fs::path file = dir / (std::string(sources[i].name) + "." + sources[i].stage);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the validator opens it.
        std::ofstream(file) << sources[i].text;
        const std::string cmd = "glslangValidator " + file.string() + " >" + (dir / "log").string() + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << sources[i].name;
    }
}

}  // namespace
