#pragma once
// The renderer's and the game window's run-time switches, each in its own type. The program
// builds them once (app/host_config.h: defaults, then settings.ini, then the environment) and
// hands them in before the window opens; a test hands in its own. Every member starts at what
// the renderer does when nothing is set.
#include <cstdint>
#include <optional>
#include <string>

// Where a field names a setting of settings.ini and a switch, the program's start takes the
// setting over the switch (app/host_config.h); a test's configuration takes the switch.
struct RenderConfig {
    // The GPU back end.
    bool d3d11 = true;               // ZUZAZE_D3D11: "0" keeps the software renderer
    int32_t scale = 0;               // settings resolution_scale, ZUZAZE_D3D11_SCALE (1..4); 0 keeps 1
    int32_t msaa = 0;                // settings msaa, ZUZAZE_D3D11_MSAA (1, 2, 4, 8); 0 keeps 1
    int32_t anisotropy = 0;          // settings anisotropy, ZUZAZE_D3D11_ANISO; 0 gives 4
    std::string adapter;             // ZUZAZE_D3D11_ADAPTER: part of the adapter's name
    // The back end turns these on where they are unset (d3d11_backend_register):
    std::optional<std::string> d3d_present;  // ZUZAZE_D3D_PRESENT: set, not empty or '0'...: OpenGL present
    std::optional<std::string> gpuvs;        // ZUZAZE_D3D11_GPUVS: a number other than 0
    std::optional<std::string> gpuvs_async;  // ZUZAZE_D3D11_GPUVS_ASYNC: off when beginning with '0'
    bool gpuvs_farclip = false;      // ZUZAZE_D3D11_GPUVS_FARCLIP: beginning with '1'
    std::string gpuvs_dump;          // ZUZAZE_GPUVS_DUMP: a folder for the generated programs
    bool log = false;                // ZUZAZE_D3D11_LOG: set at all
    bool vb_ring = true;             // ZUZAZE_VB_RING: off when beginning with '0'
    bool sync_pipeline = true;       // ZUZAZE_SYNC_PIPELINE: off when beginning with '0'
    std::string render_csv;          // ZUZAZE_RENDER_CSV: a file of per-frame timings
    uint32_t trace_texture = 0;      // TL_TRACE_TEX: a texture address (hexadecimal) to trace
    std::string texpack;             // ZUZAZE_TEXPACK: the texture-pack folder
    bool texpack_diag = false;       // ZUZAZE_TEXPACK_DIAG: set, not beginning with '0'

    // The presenter and the game window.
    bool vsync = true;               // settings vsync, ZUZAZE_PRESENT_VSYNC: off when beginning with '0'
    bool point_filter = false;       // ZUZAZE_PRESENT_FILTER beginning with 'P' or 'p'
    std::string present_csv;         // ZUZAZE_PRESENT_CSV
    bool stretch = false;            // settings stretch, ZUZAZE_STRETCH: set, not empty or '0'...
    bool fullscreen = false;         // settings fullscreen (or the launcher's mode), ZUZAZE_FULLSCREEN
    bool fb_window = false;          // ZUZAZE_FB_WINDOW: set at all
    int32_t window_scale = 2;        // ZUZAZE_WINDOW_SCALE, 1..8
    bool keyboard = false;           // ZUZAZE_KEYBOARD: set, not beginning with '0'
    bool key_trace = false;          // ZUZAZE_KEY_TRACE: set at all
    bool close_keeps_running = false;  // ZUZAZE_CLOSE_KEEPS_RUNNING: set at all
    std::string fb_dump;             // ZUZAZE_FB_DUMP: a BMP of the window's frames
    long fb_dump_every = 0;          // ZUZAZE_FB_WINDOW_DUMP_EVERY
    std::optional<uint32_t> fb_va;   // ZUZAZE_FB_VA: the frame buffer's guest address
};

// Takes the switches; the renderer and the window read them from here on.
void render_configure(const RenderConfig& config);
const RenderConfig& render_config();
