#pragma once
// The console's system time (100-ns units since 1 January 1601) as the title sees it.
//
// The title's now is the host's wall clock read once, at the title's first look, and from then
// on advanced by the performance counter, so it never steps when the host's clock is set (back
// an hour, to 1970 on a machine without a clock battery, forward by a time sync). Every
// absolute time the title hands the kernel (a wait's time-out, a delay, a timer's due time)
// was made from a now it read, so each is read against this now again: a step of the host's
// clock then changes nothing the title sees, where reading it against the live wall clock
// would freeze the title for as long as the clock went back, or answer at once when it went
// forward.
#include <cstdint>

// The host's wall clock as a console system time.
int64_t host_system_time_now();

// The title's now on its own time line.
int64_t title_system_time_now();

// 100-ns units from the title's now until the absolute console time `due`; 0 or negative once
// it has come (saturating instead of overflowing).
int64_t title_time_until(int64_t due);

// For tests: forgets the title's time line, so that the next look reads the wall clock again,
// as a new run of the title would.
void title_time_restart_for_test();
