#pragma once
// A stop of a process as Ctrl+Z and fg make it (or a debugger's pause, a paused virtual
// machine): SIGSTOP, the stop's length, SIGCONT. For tests of what a stop does to the limits and
// waits of the program that stood still, where the real thing matters (a wait on a clock the
// platform module's test jump does not reach).
#include <signal.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

// Stops the process pid for stop_ms, from the calling thread, and lets it go on.
inline void stop_process_for(pid_t pid, int stop_ms) {
    kill(pid, SIGSTOP);
    timespec left{stop_ms / 1000, static_cast<long>(stop_ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    kill(pid, SIGCONT);
}

// Stops the calling process, from a process made for it ahead of the stop, so that the stop
// comes within moments of fire() even on a loaded machine, where making a process of a large
// one can take seconds.
struct ArmedStop {
    pid_t stopper = -1;
    int go = -1;  // the write end of the pipe the stopper waits on

    // Stops the calling process for stop_ms once fired.
    explicit ArmedStop(int stop_ms) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t target = getpid();
        stopper = fork();
        if (stopper == 0) {
            close(fds[1]);
            char c;
            ssize_t n;
            while ((n = read(fds[0], &c, 1)) < 0 && errno == EINTR) {
            }
            if (n == 1) stop_process_for(target, stop_ms);
            _exit(0);
        }
        close(fds[0]);
        go = fds[1];
    }
    ArmedStop(const ArmedStop&) = delete;
    ArmedStop& operator=(const ArmedStop&) = delete;
    void fire() const {
        if (go >= 0) (void)!write(go, "s", 1);
    }
    // Waits for the stopper: once fired, the stop is over by then.
    ~ArmedStop() {
        if (go >= 0) close(go);
        int status = 0;
        if (stopper > 0)
            while (waitpid(stopper, &status, 0) < 0 && errno == EINTR) {
            }
    }
};
