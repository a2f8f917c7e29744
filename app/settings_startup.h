#pragma once
// settings.ini at start-up. Reads settings.ini, applies the launcher's full-screen modes
// (GATEWHEEL_MODE "bigpicture" or "bigscreen"), sets ZUZAZE_D3D11_SCALE, ZUZAZE_FULLSCREEN,
// ZUZAZE_STRETCH, ZUZAZE_PRESENT_VSYNC, ZUZAZE_D3D11_MSAA, ZUZAZE_D3D11_ANISO and
// ZUZAZE_VBLANK_HZ (the file wins over values already in the environment) and keeps the values
// for settings_values(). Runs before any other host thread exists.
void load_settings_ini();
