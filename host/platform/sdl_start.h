#pragma once
// SDL's start, once per process. SDL 2's hints and the start of its subsystems are not safe
// across threads: a subsystem's start adds to the hint list and to the event watchers that
// SDL's own threads (an audio device's, the audio drivers' hot-plug watchers) read while they
// run, and no lock of ours can order those threads. So SDL starts once, on one thread, with
// every hint the host sets, and brings up every part the run needs before any of SDL's threads
// exists; nothing is started, set or quit after that. A part that did not come up stays down
// for the run: its users say what that means (a silent game, no pads, no window).
//
// The start also keeps SDL's SIGINT and SIGTERM handlers out: SDL would turn Ctrl+C or a
// terminate into a quit event that nothing here reads, and the process would no longer end on
// them.
#include <cstdint>

enum SdlPart : uint32_t {
    kSdlVideo = 1u << 0,  // the game window, its events and the keyboard
    kSdlAudio = 1u << 1,  // the sound output
    kSdlPads = 1u << 2,   // game controllers
    kSdlEveryPart = kSdlVideo | kSdlAudio | kSdlPads,
};

// Starts SDL on this thread with `parts` (SdlPart bits), before any thread that uses SDL runs:
// the program's start calls it with what its run needs. True when every one of `parts` came
// up. A call after the start starts nothing and answers for what the start brought up.
bool sdl_start(uint32_t parts);

// Whether the start brought `part` up. In a process that has not started SDL (a test program,
// which has no start of its own), the first call starts it with every part, on the thread that
// asks, before it answers.
bool sdl_part_up(SdlPart part);

// Why `part` is not up: SDL's words, or that this run's start left it out; "" when it is up or
// SDL has not started.
const char* sdl_part_error(SdlPart part);
