#pragma once
// The signals that end a run: Ctrl+C (SIGINT), a terminate (SIGTERM: a service manager, kill) and
// a hang-up (SIGHUP: the terminal closed, a logout). This is the one place that handles them.
//
// Each ends the host within moments, whatever the title's threads wait on, with the ending the
// other exits have: the exit hook runs with the signal's name as its reason, the WAV dump is
// finished, the log's last lines are written; then the process ends as the signal would have
// ended it (the status a shell or a service manager reads). The ending runs on a thread of its
// own, never in the handler, which only records the signal. Should the ending not be done within
// kEndingBoundS (a write to a terminal that does not take it, a lock a stopped writer holds), or
// should a second ending signal come meanwhile (Ctrl+C pressed again), the process ends at once.
//
// A terminate or a hang-up the host was started with ignored (nohup's hang-up) stays ignored:
// whoever started the host asked for that. Ctrl+C is handled even so: a shell ignores it for
// every command a script starts with "&", asked by nobody, and a host that outlives the script
// Ctrl+C ended, or that a launcher's SIGINT cannot end, is not what anyone wants.

// Seconds the ending may take before the process ends without the rest of it.
inline constexpr unsigned kEndingBoundS = 3;

// Installs the handlers and starts the ending's thread; once per process (later calls do
// nothing). When the thread cannot be started, the signals keep their default actions (they end
// the host at once, without the ending) and a warning says so.
void host_ending_install();
