#pragma once
// Runs a test body in a forked child whose standard output and error go to a pipe, for
// code that redirects the process's streams, crashes on purpose or ends the process.
#include <string>

struct ChildResult {
    int status = 0;     // as waitpid reports it
    std::string output; // everything the child wrote to standard output and error

    bool exited(int code) const;
    bool killed_by(int signo) const;
};

// Calls body() in a child process and then exits it with code 0; waits at most timeout_s
// seconds (the child is killed after that).
ChildResult run_in_child(void (*body)(), int timeout_s = 30);

// True in the child that run_in_child made (its body, and what that calls).
bool in_child_process();
