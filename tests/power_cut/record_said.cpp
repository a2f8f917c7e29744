// Linked only into programs the tests start (the console tools' test builds), never into a test
// program itself: ThreadSanitizer follows the hand-offs through a pipe by its own write, which
// this one would take the place of.
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/power_cut/record_hooks.h"

extern "C" ssize_t write(int fd, const void* bytes, size_t n) {
    const long w = ::syscall(SYS_write, fd, bytes, n);
    if (w > 0) power_cut_record_said(fd, bytes, w);
    return w;
}
