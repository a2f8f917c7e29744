#pragma once
// The translated-math self-check (--runtime-check): runs the exponential continuation over a
// fixed set of inputs against the host C library. Needs the memory layout; returns 0 when all
// checks pass, 1 otherwise.
int runtime_self_check();

// The keyboard-to-pad check (--input-check): for every key of the default key map, presses it
// and follows it through the key map, the host pad state of port 0 and the USB input report of
// pad 0, then releases it. Needs nothing set up; returns 0 when all checks pass, 1 otherwise.
int input_self_check();
