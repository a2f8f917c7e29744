// The movie thread: window, device, reader and the frame loop that paces them.
#include "host/movie/movie_config.h"
#include "host/movie/movie_playback.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/movie/d3d8_device.h"
#include "host/movie/movie_reader.h"
#include "host/platform/clock.h"
#include "host/platform/host_thread.h"
#include "host/platform/process_limits.h"
#include "host/platform/log.h"

namespace movie {

namespace {

constexpr size_t kPathBytes = 260;
// Decoders and the GL driver are used to a full-sized thread stack.
constexpr size_t kStackBytes = 8u << 20;

// 1 from a start until the thread has closed the reader and released the device, so a new
// movie never shares them with an ending one; the window's close only asks for a stop.
std::atomic<int> g_running{0};
std::atomic<bool> g_stop{false};
char g_path[kPathBytes];

MovieWindowPort g_port{};
bool g_port_set = false;
uint32_t (*g_tick)() = nullptr;

uint32_t tick_now() { return g_tick ? g_tick() : static_cast<uint32_t>(platform_tick_ms()); }

void show_picture(void*, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t) {
    if (g_port_set && g_port.show) g_port.show(g_port.user, pixels, width, height);
}

// The frame loop until the movie ends or a stop is asked for; the presented-frame count.
uint32_t play(D3D8Device* dev) {
    const char* dump = movie_config().fmv_dump.empty() ? nullptr : movie_config().fmv_dump.c_str();
    uint32_t presented = 0;
    uint32_t previous = tick_now();
    while (!g_stop.load()) {
        const uint32_t now = tick_now();
        if (movie_advance(static_cast<float>(now - previous) / 1000.0f) < 0) break;
        if (movie_at_end()) break;
        const D3D8DeviceTable* d = dev->table;
        d->Clear(dev, 0, nullptr, 3, 0xFF000000u, 1.0f, 0);
        d->BeginScene(dev);
        movie_draw_frame();
        d->EndScene(dev);
        d->Present(dev, nullptr, nullptr, nullptr, nullptr);
        ++presented;
        if ((presented == 60 || presented == 80) && dump) {
            char name[kPathBytes];
            std::snprintf(name, sizeof name, "%s.%u.bmp", dump, presented);
            movie_dump_bmp(name);
        }
        platform_sleep_ms(1);
        previous = now;
    }
    return presented;
}

void movie_thread(void*) {
    D3D8Object* d3d = nullptr;
    D3D8Device* dev = nullptr;
    if (!g_port_set || !g_port.open || !g_port.open(g_port.user, "Hollowpine - Video", 640, 480)) {
        LOG_ERROR(movie, "[VIDEO] window creation failed");
        g_running.exchange(0);
        return;
    }
    d3d = Direct3DCreate8(0x78);
    if (!d3d) {
        LOG_ERROR(movie, "[VIDEO] Direct3DCreate8 failed");
    } else {
        D3D8PresentParameters pp{};
        pp.width = 640;
        pp.height = 480;
        pp.format = 7;
        pp.count = 1;
        pp.swap_effect = 1;
        pp.window = &g_port;
        pp.windowed = 1;
        pp.auto_depth_stencil = 1;
        pp.depth_stencil_format = 42;
        const HRESULT hr = d3d->table->CreateDevice(d3d, 0, 0, &g_port, 0, &pp, &dev);
        if (hr < 0 || !dev) {
            LOG_ERROR(movie, "[VIDEO] CreateDevice failed: 0x%08lX",
                         static_cast<unsigned long>(static_cast<uint32_t>(hr)));
            dev = nullptr;
        }
    }
    if (dev && movie_media_startup() == 0) {
        if (movie_open(g_path) < 0) {
            LOG_ERROR(movie, "[VIDEO] could not open %s", g_path);
        } else {
            LOG_INFO(movie, "[VIDEO] playing %s", g_path);
            d3d8_set_present_sink(show_picture, nullptr);
            const uint32_t presented = play(dev);
            LOG_INFO(movie, "[VIDEO] finished %s after %u presented frames", g_path, presented);
            d3d8_set_present_sink(nullptr, nullptr);
        }
        movie_close();
        movie_media_shutdown();
    }
    // Everything of this movie goes before the next one may start.
    if (dev)
        while (static_cast<int32_t>(dev->table->Release(dev)) > 0) {
        }
    if (d3d) d3d->table->Release(d3d);
    if (g_port.close) g_port.close(g_port.user);
    g_running.exchange(0);
}

}  // namespace

int movie_start(const char* path) {
    if (!path || !path[0]) return -1;
    // A cut path could name another file: one too long is refused whole.
    if (std::strlen(path) >= kPathBytes) {
        LOG_INFO(movie, "[VIDEO] path too long, not played: %s", path);
        return -1;
    }
    int idle = 0;
    if (!g_running.compare_exchange_strong(idle, 1)) return -1;
    std::memcpy(g_path, path, std::strlen(path) + 1);
    g_stop.store(false);
    if (int error = 0; !host_thread_start(kStackBytes, movie_thread, nullptr, "movie", &error)) {
        g_running.exchange(0);
        LOG_ERROR(movie, "[VIDEO] not played: the movie's thread could not be started (%s): %s",
                  platform::thread_error_cause(error).c_str(), path);
        return -1;
    }
    return 0;
}

int movie_is_playing() { return g_running.load() ? 1 : 0; }

void movie_set_window_port(const MovieWindowPort* port) {
    g_port_set = port != nullptr;
    g_port = port ? *port : MovieWindowPort{};
}

void movie_window_close_request() { g_stop.store(true); }

void movie_set_tick_source(uint32_t (*tick)()) { g_tick = tick; }


}  // namespace movie
