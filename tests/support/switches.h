#pragma once
// Run-time switches for a test, as the program reads them from the environment (app/host_config.h)
// but without it: each change builds the configuration from the switches set so far (over the
// subsystems' defaults, not the program's) and hands it in. Set them before the code under test
// first looks, as the program does before the subsystems start. The user's folders stay as the
// test handed them in (user_folders_configure).
void switch_set(const char* name, const char* value);
void switch_unset(const char* name);
// Forgets every switch and hands in the defaults.
void switches_clear();
// Hands in the defaults before every test of the program, so no test sees the switches another
// left set. Called once, from a static initialiser of the program's own fixtures; the value is
// only there for that initialiser to hold.
bool switches_cleared_before_each_test();
