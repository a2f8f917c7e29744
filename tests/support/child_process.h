#pragma once
// Runs a test body in a child process whose standard output and error go to a pipe, for code
// that redirects the process's streams, crashes on purpose or ends the process.
//
// The child is a fresh process of the test program, never a fork: it inherits no thread of this
// process (ThreadSanitizer ends a child of a process with threads once it starts one, and a fork
// may inherit a lock another thread held). It runs the same test again, alone, from its start:
// the steps before the call build the same state (globals, the fixture, guest memory), earlier
// calls of run_in_child answer there what they answered here, without running again, and at this
// call the child runs the body. So:
//   - what the steps before a call do must hold when they run again over what is there at the
//     call: the test's folders (TempFolder) are this process's, as earlier steps and children
//     left them (a fifo or a link the test made is already there); their failures in the child
//     are not counted (the test has them here), but one that ends the test (an ASSERT, an
//     exception) keeps the child from the call, and the test fails saying so;
//   - what a body needs of this process's memory as it is (a mapping shared with this process, a
//     pointer into it) and bodies that run at once need run_in_fork.
#include <string>
#include <string_view>

#include <sys/types.h>

struct ChildResult {
    int status = 0;     // as waitpid reports it
    std::string output; // everything the body wrote to standard output and error

    bool exited(int code) const;
    bool killed_by(int signo) const;
};

struct ChildRun;

// A child that runs on while the test acts on it. In the child's own run of the test, one that
// an earlier call stands for neither waits nor signals; it answers as it did here.
class RunningChild {
public:
    explicit RunningChild(void (*body)());
    ~RunningChild();  // kills a child that still runs
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // True once the body has written `text` (standard output is a pipe: the body flushes it);
    // false when the child ended first or the wait ran out (wait_until.h).
    bool wait_for_output(std::string_view text);
    void signal(int signo);
    // Waits at most timeout_s seconds more for the end (the child is killed after that).
    ChildResult finish(int timeout_s = 30);

private:
    ChildRun* run_;
};

// Calls body() in a child process and then exits it with code 0; waits at most timeout_s
// seconds for the body (the child is killed after that).
ChildResult run_in_child(void (*body)(), int timeout_s = 30);

// True in the child that runs a body (the body, and what that calls).
bool in_child_process();

// A fork of this process for body(), with run_in_child's streams, end and limit, for a body that
// needs this process's memory as it is or runs at the same time as other children of the test.
// Its body starts no thread: in a process that has threads, ThreadSanitizer ends the child then.
ChildResult run_in_fork(void (*body)(), int timeout_s = 30);

// The running test again, alone, in a fresh process of the program, with everything it prints
// (in_process_of_its_own).
ChildResult run_this_test_alone(int timeout_s);
