#pragma once
// Sleeping on a 32-bit word: a thread waits while the word holds an expected value and is
// woken by another thread that changed it. No spinning; a wake costs one system call.
#include <atomic>
#include <cstdint>

// Sleeps while word == expected (returns at once when it differs; may return spuriously, so
// callers loop on their own condition).
void futex_wait(std::atomic<uint32_t>& word, uint32_t expected);
// Wakes every thread sleeping on word.
void futex_wake_all(std::atomic<uint32_t>& word);
// Wakes at most count of the threads sleeping on word.
void futex_wake(std::atomic<uint32_t>& word, uint32_t count);
