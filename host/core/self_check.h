#pragma once
// The translated-math self-check (--runtime-check): runs the exponential continuation over a
// fixed set of inputs against the host C library. Needs the memory layout; returns 0 when all
// checks pass, 1 otherwise.
int runtime_self_check();
