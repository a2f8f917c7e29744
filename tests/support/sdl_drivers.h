#pragma once
// The drivers SDL's one start in this process takes (host/platform/sdl_start.h). SDL reads them
// when it starts and never again, so naming them later would change nothing: the call fails the
// running test instead. The tests' main names the headless ones (offscreen video, dummy audio);
// a test that wants others names them in a process of its own (tests/support/fresh_process.h,
// run_in_child) before anything asks SDL for a part. A null name keeps the driver named before.
void sdl_drivers_for_the_start(const char* video, const char* audio);
