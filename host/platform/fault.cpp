/*
 * Catches SIGSEGV, SIGBUS and SIGTRAP and offers each to a chain of registered handlers until one
 * resumes the interrupted code; if none does, the process ends by the signal's default action. On
 * top of the chain, page write traps keep a page read-only, let a faulting write through by
 * single-stepping it, and then protect the page again. Such pages are also listed as protected
 * ranges, which fault_bounce_write consults so that data bound for them is stored by ordinary
 * instructions. The handler table and the range table are changed under mutexes but read without
 * locks.
 */
#include "host/platform/fault.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/platform/files.h"

namespace {

// The chain is a fixed table: a signal handler can walk it without locks. Adding and
// removing take a mutex among themselves; a slot is published by storing its function last.
constexpr int kMaxHandlers = 32;
struct Slot {
    // Null marks a free slot, and the table is searched by this field alone; user and order mean
    // something only while it is set.
    std::atomic<FaultHandlerFn> fn{nullptr};
    std::atomic<void*> user{nullptr};
    std::atomic<int64_t> order{0};
};
Slot g_slots[kMaxHandlers];
std::mutex g_chain_mutex;
int64_t g_first_order = 0;  // decreases: First handlers sort before everything present
int64_t g_last_order = 0;   // increases

std::atomic<FaultUnhandledFn> g_unhandled{nullptr};

constexpr int kMaxProtected = 64;
struct ProtectedRange {
    // Half-open range, hi excluded; hi of 0 marks the entry as free.
    std::atomic<uintptr_t> lo{0}, hi{0};
};
ProtectedRange g_protected[kMaxProtected];
std::mutex g_protected_mutex;

constexpr size_t kAltStackSize = 128 * 1024;

// Owns one thread's signal stack and gives it back when the thread ends.
struct ThreadAltStack {
    void* mem = nullptr;
    ~ThreadAltStack() {
        if (!mem) return;
        stack_t ss{};
        // The kernel must forget the stack before its memory is unmapped, or a later signal on
        // this thread would be delivered onto an address that is gone.
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        munmap(mem, kAltStackSize + 4096);
    }
};
thread_local ThreadAltStack t_altstack;

// Read probe fall-back when process_vm_readv is refused: write(2) from the source into a pipe
// fails with EFAULT when the bytes are not readable.
int g_probe_pipe[2] = {-1, -1};

// Runs in signal context on the thread that faulted. A handler changes the outcome by editing the
// saved context in info.uc, which the kernel restores on return: after Resume a faulting
// instruction is run again.
void dispatch_fault(int signo, siginfo_t* si, void* ucv) {
    // The interrupted code may be between a system call and its look at errno, so errno is put
    // back on the way out.
    const int saved_errno = errno;
    FaultInfo info;
    info.signo = signo;
    info.code = si->si_code;
    info.addr = reinterpret_cast<uintptr_t>(si->si_addr);
    info.uc = static_cast<ucontext_t*>(ucv);
    // Page-fault error code: bit 1 set for a write access.
    if (signo != SIGTRAP) info.is_write = (info.uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;

    // Walk the chain in order: each round picks the next slot by its order key.
    int64_t last = INT64_MIN;
    // Each round takes the smallest order above the last one used, so the table needs no sorting
    // and slots may be reused in whatever position is free.
    bool first_round = true;
    for (;;) {
        int pick = -1;
        int64_t best = INT64_MAX;
        for (int i = 0; i < kMaxHandlers; ++i) {
            if (!g_slots[i].fn.load(std::memory_order_acquire)) continue;
            int64_t o = g_slots[i].order.load(std::memory_order_relaxed);
            if ((first_round || o > last) && o < best) {
                best = o;
                pick = i;
            }
        }
        if (pick < 0) break;
        first_round = false;
        last = best;
        // Loaded again because the slot may have been emptied since the search; a null is skipped
        // and the walk goes on.
        FaultHandlerFn fn = g_slots[pick].fn.load(std::memory_order_acquire);
        if (fn && fn(info, g_slots[pick].user.load(std::memory_order_relaxed)) == FaultAction::Resume) {
            errno = saved_errno;
            return;
        }
    }

    // Called after every handler has passed, while the default action is not yet in place.
    if (FaultUnhandledFn hook = g_unhandled.load(std::memory_order_acquire)) hook(info);

    // End as the fault would have ended the process without us: default action, and the
    // signal raised again (it stays pending until this handler returns).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signo, &dfl, nullptr);
    // A trap flag left set would only single-step into the default action; clear it.
    fault_eflags(info.uc) &= ~kEflagsTrap;
    raise(signo);
    errno = saved_errno;
}

}  // namespace

// Maps an x86-64 register number, as instructions encode it, to its index in the saved context: 0
// is RAX, 1 is RCX, 4 is RSP. Only the low four bits of n count.
int fault_reg_slot(int n) {
    static constexpr int kSlots[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                       REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                       REG_R12, REG_R13, REG_R14, REG_R15};
    return kSlots[n & 15];
}

// A signal stack belongs to a single thread, so each thread that wants its faults handled off its
// own stack calls this. Repeated calls on a thread return true at once.
bool fault_thread_init() {
    if (t_altstack.mem) return true;
    // One guard page below the stack so an overflow of the handler itself faults cleanly.
    void* mem = mmap(nullptr, kAltStackSize + 4096, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    mprotect(mem, 4096, PROT_NONE);
    stack_t ss{};
    // The stack grows downwards from the top of this area towards the guard page just below it.
    ss.ss_sp = static_cast<char*>(mem) + 4096;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mem, kAltStackSize + 4096);
        return false;
    }
    t_altstack.mem = mem;
    return true;
}

// The signal actions are set up once per process, and the result of that first attempt is kept;
// the stack part runs for whichever thread calls.
bool fault_install() {
    static const bool installed = [] {
        // Non-blocking, so that draining the pipe in fault_safe_read ends when it is empty instead
        // of waiting for more.
        if (pipe2(g_probe_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_probe_pipe[0] = g_probe_pipe[1] = -1;
        struct sigaction sa {};
        sa.sa_sigaction = dispatch_fault;
        // SA_ONSTACK moves the handler to the alternate stack, without which a fault from an
        // exhausted thread stack could not be handled.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        bool ok = true;
        for (int s : {SIGSEGV, SIGBUS, SIGTRAP}) ok = sigaction(s, &sa, nullptr) == 0 && ok;
        return ok;
    }();
    return fault_thread_init() && installed;
}

// Returns the slot's index, to be passed to fault_handler_remove, or -1 for a null function or a
// full table.
int fault_handler_add(FaultHandlerFn fn, void* user, FaultOrder order) {
    if (!fn) return -1;
    std::lock_guard<std::mutex> lock(g_chain_mutex);
    for (int i = 0; i < kMaxHandlers; ++i) {
        if (g_slots[i].fn.load(std::memory_order_relaxed)) continue;
        g_slots[i].user.store(user, std::memory_order_relaxed);
        // First counts down and the other order counts up: adding A as First, B as last and C as
        // First gives -1, 1 and -2, so the chain runs C, A, B.
        g_slots[i].order.store(order == FaultOrder::First ? --g_first_order : ++g_last_order,
                               std::memory_order_relaxed);
        // The release store makes user and order visible to a handler walk that sees the function.
        g_slots[i].fn.store(fn, std::memory_order_release);
        return i;
    }
    return -1;
}

void fault_handler_remove(int id) {
    if (id < 0 || id >= kMaxHandlers) return;
    std::lock_guard<std::mutex> lock(g_chain_mutex);
    g_slots[id].fn.store(nullptr, std::memory_order_release);
}

void fault_set_unhandled_hook(FaultUnhandledFn fn) { g_unhandled.store(fn, std::memory_order_release); }

// Copies n bytes without faulting when src is unreadable: the kernel does the access and reports
// an error instead of raising a signal. On false, dst may already hold part of the data.
bool fault_safe_read(void* dst, const void* src, size_t n) {
    if (n == 0) return true;
    iovec local{dst, n};
    iovec remote{const_cast<void*>(src), n};
    ssize_t r = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (r == static_cast<ssize_t>(n)) return true;
    // A short read means that part of the source is unreadable, and other errors are final too;
    // only a refused or missing system call leads to the pipe.
    if (r >= 0 || (errno != EPERM && errno != ENOSYS)) return false;
    // process_vm_readv refused (seccomp, old kernel): probe through the pipe, a page at most
    // at a time, and copy only what the probe found readable.
    if (g_probe_pipe[1] < 0) return false;
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    char sink[256];
    while (n > 0) {
        size_t chunk = n < sizeof(sink) ? n : sizeof(sink);
        ssize_t w = write(g_probe_pipe[1], s, chunk);
        if (w != static_cast<ssize_t>(chunk)) return false;
        // Emptied after each chunk, so the pipe does not fill up over a long read and make a later
        // probe fail.
        while (read(g_probe_pipe[0], sink, sizeof(sink)) > 0) {}
        std::memcpy(d, s, chunk);
        s += chunk;
        d += chunk;
        n -= chunk;
    }
    return true;
}

// ---- FaultWriter -----------------------------------------------------------------------

FaultWriter& FaultWriter::chr(char c) {
    // flush empties the buffer even when the write fails, so there is room for the character
    // afterwards.
    if (n_ == sizeof(buf_)) flush();
    buf_[n_++] = c;
    return *this;
}

FaultWriter& FaultWriter::str(const char* s) {
    if (!s) s = "(null)";
    while (*s) chr(*s++);
    return *this;
}

// Collects digits from the lowest up, then prints them in reverse behind the leading zeros: 0x1F
// with min_digits 4 gives 001F. Zero still yields one digit, and 16 places hold any 64-bit value.
FaultWriter& FaultWriter::digits(uint64_t v, int min_digits, const char* alphabet) {
    char tmp[16];
    int n = 0;
    do {
        tmp[n++] = alphabet[v & 15];
        v >>= 4;
    } while (v && n < 16);
    for (int i = n; i < min_digits; ++i) chr('0');
    while (n) chr(tmp[--n]);
    return *this;
}

FaultWriter& FaultWriter::hex(uint64_t v, int min_digits) { return digits(v, min_digits, "0123456789ABCDEF"); }

FaultWriter& FaultWriter::ptr(uint64_t v) { return str("0x").digits(v, 1, "0123456789abcdef"); }

// Pads on the right, so text after it lines up in columns: -42 with width 6 is followed by three
// spaces.
FaultWriter& FaultWriter::dec(int64_t v, int width) {
    char tmp[24];
    int n = 0;
    // Negated as unsigned, because the most negative 64-bit value has no positive counterpart in
    // the signed type.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    int len = n + (v < 0);
    if (v < 0) chr('-');
    while (n) chr(tmp[--n]);
    for (int i = len; i < width; ++i) chr(' ');
    return *this;
}

// Continues after partial writes and interrupted calls; on any other failure the rest of the
// buffer is discarded.
void FaultWriter::flush() {
    size_t off = 0;
    while (off < n_) {
        ssize_t w = write(fd_, buf_ + off, n_ - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        off += static_cast<size_t>(w);
    }
    n_ = 0;
}

// ---- Protected ranges and the bounce buffer -----------------------------------------------

bool fault_protected_add(const void* p, size_t n) {
    // File reads into guest memory must reach protected pages through the bounce buffer.
    platform::set_file_read_into(fault_bounce_write);
    std::lock_guard<std::mutex> lock(g_protected_mutex);
    for (auto& r : g_protected) {
        if (r.hi.load(std::memory_order_relaxed)) continue;
        r.lo.store(reinterpret_cast<uintptr_t>(p), std::memory_order_relaxed);
        // Stored last, since a reader that sees hi non-zero goes on to use lo.
        r.hi.store(reinterpret_cast<uintptr_t>(p) + n, std::memory_order_release);
        return true;
    }
    return false;
}

void fault_protected_remove(const void* p) {
    std::lock_guard<std::mutex> lock(g_protected_mutex);
    for (auto& r : g_protected) {
        if (r.hi.load(std::memory_order_relaxed) && r.lo.load(std::memory_order_relaxed) == reinterpret_cast<uintptr_t>(p)) {
            // Cleared first, so that the entry stops counting before its lower bound is changed.
            r.hi.store(0, std::memory_order_release);
            r.lo.store(0, std::memory_order_relaxed);
        }
    }
}

// Ranges that merely touch do not overlap: with 0x1000 to 0x2000 protected, a request starting at
// 0x2000 is clear of it. It takes no lock.
bool fault_protected_overlaps(const void* p, size_t n) {
    const uintptr_t lo = reinterpret_cast<uintptr_t>(p), hi = lo + n;
    for (auto& r : g_protected) {
        uintptr_t rhi = r.hi.load(std::memory_order_acquire);
        if (rhi && lo < rhi && r.lo.load(std::memory_order_relaxed) < hi) return true;
    }
    return false;
}

// Lets fill write straight to dst when no protected range is touched, and otherwise into a
// temporary block that is then copied. A system call writing to a read-only page fails with EFAULT
// and raises no signal, so the trap handlers would not see it; the copy's own stores do reach
// them.
ssize_t fault_bounce_write(void* dst, size_t n, FaultFillFn fill, void* user) {
    if (!fault_protected_overlaps(dst, n)) return fill(dst, n, user);
    // malloc(0) may return null, which would be mistaken for lack of memory.
    void* tmp = std::malloc(n ? n : 1);
    if (!tmp) {
        errno = ENOMEM;
        return -1;
    }
    ssize_t r = fill(tmp, n, user);
    if (r > 0) {
        // Byte by byte through volatile stores: one plain store instruction per byte, a form
        // every trap handler takes (a block copy could use string or vector moves).
        volatile uint8_t* d = static_cast<volatile uint8_t*>(dst);
        const uint8_t* s = static_cast<const uint8_t*>(tmp);
        // Copies only what fill reported, which may be less than n.
        for (ssize_t i = 0; i < r; ++i) d[i] = s[i];
    }
    // The caller reads errno after a failed fill, and free may change it.
    int e = errno;
    std::free(tmp);
    errno = e;
    return r;
}

// ---- Page write traps ------------------------------------------------------------------------

namespace {

constexpr size_t kTrapPage = 4096;

// Called twice for one trapped write. The fault makes the page writable, sets the pending flag and
// the trap flag, and resumes; the write then completes and raises SIGTRAP, on which after_write
// runs and the page becomes read-only again.
FaultAction page_write_trap_handler(FaultInfo& info, void* user) {
    auto& trap = *static_cast<PageWriteTrap*>(user);
    uint8_t* page = trap.page.load(std::memory_order_acquire);
    if (!page) return FaultAction::Pass;
    uint32_t* pending = trap.step_flag();
    if (info.signo == SIGTRAP) {
        // A trap with no step pending belongs to someone else, such as a breakpoint, and is passed
        // on.
        if (!*pending) return FaultAction::Pass;
        *pending = 0;
        // Runs while the page is still writable, so the callback can see the new contents and
        // store to the page without trapping itself.
        if (trap.after_write) trap.after_write(trap);
        mprotect(page, kTrapPage, PROT_READ);
        fault_eflags(info.uc) &= ~kEflagsTrap;
        return FaultAction::Resume;
    }
    const uintptr_t lo = reinterpret_cast<uintptr_t>(page);
    if (!info.is_write || info.addr < lo || info.addr >= lo + kTrapPage) return FaultAction::Pass;
    if (mprotect(page, kTrapPage, PROT_READ | PROT_WRITE) != 0) return FaultAction::Pass;
    *pending = 1;
    fault_eflags(info.uc) |= kEflagsTrap;
    return FaultAction::Resume;
}

}  // namespace

// The page must start on a 4096-byte boundary, as mprotect demands. Returns false, with the trap
// left as it was, for a null page, a missing step_flag or a trap already armed.
bool page_write_trap_arm(PageWriteTrap& trap, uint8_t* page) {
    if (!page || !trap.step_flag || trap.page.load() || !fault_install()) return false;
    // Set before the handler is added, which passes on everything while page is null; the handler
    // in turn goes in before the page is protected, so that the first write finds it.
    trap.page.store(page, std::memory_order_release);
    trap.handler_id = fault_handler_add(page_write_trap_handler, &trap, FaultOrder::First);
    if (trap.handler_id < 0 || mprotect(page, kTrapPage, PROT_READ) != 0) {
        if (trap.handler_id >= 0) fault_handler_remove(trap.handler_id);
        trap.handler_id = -1;
        trap.page.store(nullptr, std::memory_order_release);
        return false;
    }
    fault_protected_add(page, kTrapPage);
    return true;
}

void page_write_trap_disarm(PageWriteTrap& trap) {
    uint8_t* page = trap.page.load();
    if (!page) return;
    // Access comes back before the handler goes, so no write can fault on the page with nobody
    // left to take it.
    mprotect(page, kTrapPage, PROT_READ | PROT_WRITE);
    fault_protected_remove(page);
    fault_handler_remove(trap.handler_id);
    trap.handler_id = -1;
    trap.page.store(nullptr, std::memory_order_release);
}
