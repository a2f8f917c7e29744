#pragma once
// What every program of the project does about the limits a user's machine sets on a process
// (open files, processes and threads, address space, file size): it is told by an error where
// the system can tell it, and says which limit ran out, instead of dying of a signal or taking the
// failure for something else.
#include <string>

namespace platform {

// Called first thing in each program's main. A write or a file's growth past the file-size limit
// (ulimit -f) then fails with EFBIG, which the writer answers as it answers a full disk, instead
// of the system killing the process with SIGXFSZ and no word. What the program starts inherits
// the same.
void process_limits_as_errors();

// The system's words for errno e; where e is what a limit of the user's answers (open files,
// file size, memory), the limit is named after them, so that a message says what ran out:
// "File too large (the file-size limit, ulimit -f, stopped it)".
std::string error_cause(int e);
// Whether errno e is one of those limits (error_cause names it): no other input or retry gets
// past it, so a program ends naming it rather than blaming what it was working on.
bool error_is_limit(int e);

// The same for the code pthread_create (or a thread object) failed with: EAGAIN there means the
// limit on processes and threads, not a call to try again at once.
std::string thread_error_cause(int e);

}  // namespace platform
