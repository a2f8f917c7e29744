// The GPU vertex-program path's switch and set-up on the OpenGL back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "host/gpu/gpu_vertex_batch.h"
#include "host/render/d3d11_gpu_vs.h"
#include "tests/render/gl_fixture.h"

namespace {
class GlGpuVsTest : public GlBackendTest {
protected:
    void TearDown() override {
        for (const char* v : {"ZUZAZE_D3D11_GPUVS", "ZUZAZE_D3D11_GPUVS_ASYNC", "ZUZAZE_D3D_PRESENT"}) unsetenv(v);
        GlBackendTest::TearDown();
    }
    std::unique_ptr<GpuVertexBatch> batch_ = std::make_unique<GpuVertexBatch>();
};

TEST_F(GlGpuVsTest, TheSwitchAtZeroAnswersZeroWithoutADevice) {
    setenv("ZUZAZE_D3D11_GPUVS", "0", 1);
    gpu_on();
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
    EXPECT_EQ(d3d11_device(), nullptr);
    // Read once: a later change does not count.
    setenv("ZUZAZE_D3D11_GPUVS", "1", 1);
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
    EXPECT_EQ(d3d11_device(), nullptr);
    // Registration turns the path on by default, and the probe then starts the device.
    d3d11_backend_reset();
    unsetenv("ZUZAZE_D3D11_GPUVS");
    gpu_on();
    d3d11_gpu_vertex_probe(*batch_);
    EXPECT_NE(d3d11_device(), nullptr);
}

gfx::HRESULT level_10_1(int, gfx::Device** d, gfx::Context** c, uint32_t* fl) {
    const gfx::HRESULT hr = gfx::create_device(-1, d, c, fl);
    *fl = 0xA100;
    return hr;
}

TEST_F(GlGpuVsTest, FeatureLevel10_1TurnsThePathOffWithOneLine) {
    d3d11_set_device_factory(level_10_1);
    gpu_on();
    StderrCapture err;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
    EXPECT_NE(d3d11_device(), nullptr);
    EXPECT_EQ(gvs_init(), 0);
    EXPECT_EQ(count_of(err.text(), "[TL GPUVS] GPU vertex shaders need feature level 11_0: path off\n"), 1u);
}
}  // namespace
