#pragma once
// Host fault handling: one ordered chain of handlers over SIGSEGV, SIGBUS and SIGTRAP.
//
// A handler sees the fault (signal, fault address, write flag, the thread's saved registers)
// and either claims it, after editing the saved registers so the thread resumes where it
// should (past an emulated instruction, or single-stepping with the trap flag), or passes it
// on. A fault nobody claims goes to the unhandled hook and then ends the process exactly as
// it would have ended without us (default action, signal re-raised).
//
// Everything here may run inside a signal handler: no allocation, no locks, no stdio. Output
// goes through FaultWriter (plain write(2)); memory of unknown state is read with
// fault_safe_read, which returns false instead of faulting.
#include <signal.h>
#include <sys/types.h>
#include <sys/ucontext.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct FaultInfo {
    int signo = 0;            // SIGSEGV, SIGBUS or SIGTRAP
    int code = 0;             // si_code
    uintptr_t addr = 0;       // faulting data address (SIGSEGV/SIGBUS)
    bool is_write = false;    // the access was a write (page-fault error code bit 1)
    ucontext_t* uc = nullptr; // saved registers; edits take effect when the handler returns
};

enum class FaultAction { Pass = 0, Resume = 1 };
enum class FaultOrder { First, Last };

using FaultHandlerFn = FaultAction (*)(FaultInfo& info, void* user);
using FaultUnhandledFn = void (*)(const FaultInfo& info);

// Installs the signal handlers (once per process; later calls return the first result) and
// sets up the calling thread's alternate signal stack.
bool fault_install();

// Adds a handler at the front or the back of the chain; returns its id, or -1 when the chain
// is full or fn is null. Handlers added First run before every handler already present, as
// with a first vectored handler.
int fault_handler_add(FaultHandlerFn fn, void* user, FaultOrder order);
void fault_handler_remove(int id);

// Called once when no handler claimed a fault, before the process ends.
void fault_set_unhandled_hook(FaultUnhandledFn fn);

// Every thread that runs guest code calls this once at its start (the main thread too): a
// fault on a thread whose stack overflowed can only be reported from a stack of its own.
// Returns false when the stack could not be set up. A second call on a thread does nothing.
bool fault_thread_init();

// ---- Saved registers -----------------------------------------------------------------
// General register n in x86 encoding order (0 rax, 1 rcx, 2 rdx, 3 rbx, 4 rsp, 5 rbp,
// 6 rsi, 7 rdi, 8..15 r8..r15).
int fault_reg_slot(int n);
inline uint64_t& fault_reg(ucontext_t* uc, int n) {
    return reinterpret_cast<uint64_t&>(uc->uc_mcontext.gregs[fault_reg_slot(n)]);
}
inline uint64_t& fault_rip(ucontext_t* uc) { return reinterpret_cast<uint64_t&>(uc->uc_mcontext.gregs[REG_RIP]); }
inline uint64_t& fault_rsp(ucontext_t* uc) { return reinterpret_cast<uint64_t&>(uc->uc_mcontext.gregs[REG_RSP]); }
inline uint64_t& fault_eflags(ucontext_t* uc) { return reinterpret_cast<uint64_t&>(uc->uc_mcontext.gregs[REG_EFL]); }

inline constexpr uint64_t kEflagsTrap = 0x100;

// ---- Signal-safe helpers -------------------------------------------------------------
// Copies n bytes from src to dst; false (dst partly written) when any source byte is not
// readable. Never faults.
bool fault_safe_read(void* dst, const void* src, size_t n);

// A small line builder that writes with write(2) only.
struct FaultWriter {
    explicit FaultWriter(int fd = 2) : fd_(fd) {}
    ~FaultWriter() { flush(); }
    FaultWriter& str(const char* s);
    FaultWriter& chr(char c);
    // Upper-case hexadecimal, zero-padded to at least `digits` digits.
    FaultWriter& hex(uint64_t v, int digits = 1);
    // Lower-case hexadecimal with a 0x prefix (a pointer as %p prints it).
    FaultWriter& ptr(uint64_t v);
    // Signed decimal, left-justified in `width` columns (%-Nd; width 0 = no padding).
    FaultWriter& dec(int64_t v, int width = 0);
    void flush();

private:
    FaultWriter& digits(uint64_t v, int min_digits, const char* alphabet);
    int fd_;
    size_t n_ = 0;
    char buf_[512];
};

// ---- Host memory that faults on purpose ------------------------------------------------
// Host ranges that are trapped (no access) or watched (read-only) on purpose. System calls
// that would write into them fail with EFAULT instead of faulting, so writes by the kernel go
// through fault_bounce_write.
bool fault_protected_add(const void* p, size_t n);
void fault_protected_remove(const void* p);
bool fault_protected_overlaps(const void* p, size_t n);

// Runs fill(buffer, n, user) - typically a read(2) - into dst. When dst overlaps a protected
// range the call fills a temporary buffer and the result is copied into dst with plain byte
// stores, which the trap handlers emulate like any other guest store. Returns fill's result
// (-1 with errno ENOMEM when the temporary buffer cannot be had).
using FaultFillFn = ssize_t (*)(void* buffer, size_t n, void* user);
ssize_t fault_bounce_write(void* dst, size_t n, FaultFillFn fill, void* user);

// ---- Write traps on one page with a single step after each write -----------------------
// The page is read-only while armed. A write to it faults; the handler makes the page
// writable, sets the thread's pending flag and the trap flag, and lets the write run; the
// single-step trap that follows calls after_write (the page is still writable), protects the
// page again and clears the trap flag. The flag is per thread, so writers on several threads
// each finish their own step.
struct PageWriteTrap {
    uint32_t* (*step_flag)() = nullptr;              // the calling thread's pending flag
    void (*after_write)(PageWriteTrap& trap) = nullptr;
    void* user = nullptr;
    // Set by the arm/disarm calls.
    std::atomic<uint8_t*> page{nullptr};
    int handler_id = -1;
};

// Installs the trap's handler first in the chain and makes the 4 KB page at `page`
// read-only; on any failure both are undone and false is returned.
bool page_write_trap_arm(PageWriteTrap& trap, uint8_t* page);
void page_write_trap_disarm(PageWriteTrap& trap);
