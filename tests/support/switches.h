#pragma once
// Run-time switches for a test, as the program reads them from the environment (app/host_config.h)
// but without it: each change builds the configuration from the switches set so far (over the
// subsystems' defaults, not the program's) and hands it in. Set them before the code under test
// first looks, as the program does before the subsystems start, and only while no device thread
// (the USB controller's, the audio frame thread, vblank, the push-buffer poller, the game window)
// runs: they read the configuration. The user's folders stay as the test handed them in
// (user_folders_configure).
void switch_set(const char* name, const char* value);
void switch_unset(const char* name);
// Forgets every switch, hands in the defaults and has every subsystem that keeps what it derived
// from the switches at its start (the kernel log's threshold, the GPU's switches, ...) derive it
// again from them.
void switches_clear();
// Clears the switches (switches_clear) before every test of the program, so no test sees the
// switches another left set or a value a subsystem derived from them. Every test program's main
// calls it; a program whose own listeners must come after it calls it first, from a static
// initialiser (the value is only there for that initialiser to hold). Installs one listener
// however often it is called.
bool switches_cleared_before_each_test();
