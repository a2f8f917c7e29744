/*
 * Wraps the Linux futex call, letting threads of one process sleep on a 32-bit atomic word until
 * another thread wakes them.
 */
#include "host/platform/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the kernel waits on the word itself");

namespace {
long futex(std::atomic<uint32_t>& word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr, 0);
}
}  // namespace

// The kernel compares the word again before sleeping, so a change after this load is not missed. A
// wait can also end early, so callers must recheck the word.
void futex_wait(std::atomic<uint32_t>& word, uint32_t expected) {
    if (word.load(std::memory_order_acquire) == expected) futex(word, FUTEX_WAIT, expected);
}

void futex_wake_all(std::atomic<uint32_t>& word) { futex(word, FUTEX_WAKE, 0x7FFFFFFF); }

void futex_wake(std::atomic<uint32_t>& word, uint32_t count) { futex(word, FUTEX_WAKE, count); }
