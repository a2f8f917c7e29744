#pragma once
// The synthetic title of the whole-host tests and the runs that boot it. The title image is the
// tests' small synthetic one; its entry (guest 0x1D5723, the console run-time's start-up) is a
// test routine that plays one scene through the console libraries as a title would: a picture
// of 60 frames, a tone, or a pad. Each run is the real boot in a child process, in a fresh
// folder with the image in game_files, on SDL's offscreen video and dummy audio drivers with
// the host's WAV dump on, so it needs no display, sound card or pad.
//
// The scene measures in the child and prints "[FL] key value..." lines; the tests read them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

enum class FirstLightScene {
    kNone,     // the entry only says it ran
    kPicture,  // 60 frames: clear, a coloured and two textured triangles, present
    kPacedPicture,  // the same frames with the GPU's vertical blank and clock in lockstep with the window
    kTone,     // one second of a 1 kHz sine from a sound buffer
    kPad,      // a press and a stick movement on a virtual controller
};

// The scene's constants the tests check against.
inline constexpr int kFirstLightFrames = 60;
inline constexpr uint32_t kClearColour = 0xFF20A040u;
inline constexpr int kMarkerBlock = 16;  // the top left square showing the frame's number
inline constexpr double kToneAmplitude = 0.5;  // of full scale, in the buffer
inline constexpr int32_t kToneVolume = -600;   // the buffer's volume, 1/100 dB
inline constexpr int16_t kPadStickX = 12345;

// A fresh folder holding game_files/default.xbe with these bytes (the synthetic title when
// empty), removed when the caller lets it go.
TempFolder first_light_temp_folder(const std::vector<uint8_t>& image = {});
// The same folder for a caller that removes it itself.
std::string first_light_folder(const std::vector<uint8_t>& image = {});

// Boots the title in `dir` with `entry` at the title's entry address (none when null) and the
// extra environment; the child's output and exit status. before_boot, when given, runs in the
// child just before the boot.
ChildResult first_light_run(const std::string& dir, GuestFn entry,
                            const std::vector<std::pair<std::string, std::string>>& env, int timeout_s,
                            void (*before_boot)() = nullptr);

// Boots the title in `dir` with the scene as its entry (a missing entry when `with_entry` is
// false) and the extra environment; the child's output and exit status.
ChildResult first_light_boot(const std::string& dir, FirstLightScene scene,
                             const std::vector<std::pair<std::string, std::string>>& env = {},
                             bool with_entry = true);

// The numbers after "[FL] key " in the output, one vector per line with that key.
std::vector<std::vector<double>> first_light_values(const std::string& output, const std::string& key);

// A 32-bit top-down BMP the scene wrote: its width, height and 0xRRGGBB pixels; empty when the
// file is missing or not one.
struct FirstLightPicture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};
FirstLightPicture first_light_picture(const std::string& path);
