#pragma once
// The movie device under test, headless on the machine's EGL driver (llvmpipe here): a device
// made through the Direct3D object, pictures read back through a recording presentation sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_resources.h"
#include "host/movie/movie_reader.h"
#include "tests/support/log_capture.h"

class MovieDeviceTest : public ::testing::Test {
protected:
    using HRESULT = movie::HRESULT;

    void SetUp() override { create(0, 0); }
    void TearDown() override {
        release_device();
        movie::d3d8_set_present_sink(nullptr, nullptr);
        movie::d3d8_set_tick_source(nullptr);
    }

    void create(uint32_t width, uint32_t height) {
        release_device();
        movie::D3D8Object* d3d = movie::Direct3DCreate8(0x78);
        movie::D3D8PresentParameters pp{};
        pp.width = width;
        pp.height = height;
        log_capture_begin();
        const HRESULT hr = d3d->table->CreateDevice(d3d, 0, 1, nullptr, 0, &pp, &dev);
        create_log = log_capture_texts();
        ASSERT_EQ(hr, movie::S_OK) << create_log;
        // Bindings outlive a device: start each test without them.
        movie::D3D8DeviceState& s = movie::d3d8_state();
        s.stream = nullptr;
        s.indices = nullptr;
        for (auto*& t : s.textures) t = nullptr;
        s.palettes_made = false;  // the grey ramps again
        movie::d3d8_set_present_sink(&MovieDeviceTest::record, this);
    }
    void release_device() {
        if (!dev) return;
        movie::D3D8DeviceState& s = movie::d3d8_state();
        dev->table->SetRenderTarget(dev, nullptr, nullptr);
        (void)s;
        while (static_cast<int32_t>(dev->table->Release(dev)) > 0) {
        }
        dev = nullptr;
    }

    static void record(void* user, const uint32_t* pixels, uint32_t w, uint32_t h, uint32_t interval) {
        auto* self = static_cast<MovieDeviceTest*>(user);
        self->frame.assign(pixels, pixels + size_t{w} * h);
        self->frame_width = w;
        self->frame_height = h;
        self->sync_interval = interval;
    }
    // Presents and returns the picture of the back buffer.
    const std::vector<uint32_t>& present() {
        frame.clear();
        EXPECT_EQ(dev->table->PresentQuiet(dev), movie::S_OK);
        return frame;
    }
    uint32_t pixel(uint32_t x, uint32_t y) const { return frame.at(size_t{y} * frame_width + x); }

    void clear(uint32_t colour) { ASSERT_EQ(dev->table->Clear(dev, 0, nullptr, 7, colour, 1.0f, 0), movie::S_OK); }

    // A 2D texture of 32-bit texels (format 18, linear B8G8R8A8) filled from `texels`.
    movie::D3D8Texture* texture32(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, uint32_t format = 18) {
        movie::D3D8Texture* t = nullptr;
        EXPECT_EQ(dev->table->CreateTexture(dev, w, h, 1, 0, format, 0, &t), movie::S_OK);
        movie::D3D8LockedRect r{};
        EXPECT_EQ(movie::texture_table(t)->LockRect(t, 0, &r, nullptr, 0), movie::S_OK);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, &texels[y * w], w * 4);
        EXPECT_EQ(movie::texture_table(t)->UnlockRect(t, 0), movie::S_OK);
        return t;
    }

    // The movie reader's draw: a pre-transformed quad over the whole back buffer, point
    // sampled, the texture selected in colour and alpha.
    void draw_movie_quad(movie::D3D8Texture* t, float u_max, float v_max) { movie::movie_draw_quad(dev, t, u_max, v_max); }

    movie::D3D8Device* dev = nullptr;
    std::string create_log;
    std::vector<uint32_t> frame;
    uint32_t frame_width = 0, frame_height = 0, sync_interval = 0;
};
