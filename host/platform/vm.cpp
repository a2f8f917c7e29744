/*
 * Keeps one large reservation of address space and a table of regions that describes it.
 * Operations on the window take its lock, check the range against the reservation, change the
 * mapping with the system and only then record the result, so a failed call leaves the table as it
 * was. The window must be reserved first: without a base, every range check fails.
 */
#include "host/platform/vm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>

namespace {

struct Window {
    uint8_t* base = nullptr;
    // Regions keyed by their first byte; they tile the window without gaps.
    std::map<uintptr_t, VmRegion> regions;
    std::mutex lock;
};

Window& window() {
    static Window w;
    return w;
}

int prot_bits(VmProt prot) {
    switch (prot) {
    case VmProt::None: return PROT_NONE;
    case VmProt::Read: return PROT_READ;
    case VmProt::ReadWrite: return PROT_READ | PROT_WRITE;
    }
    return PROT_NONE;
}

// Compares the size with the room left instead of computing p + size, which could wrap round. An
// empty range passes, even at the very end, so the callers that change memory reject size 0
// themselves.
bool inside_window(const Window& w, const uint8_t* p, size_t size) {
    if (!w.base || p < w.base) return false;
    const size_t off = static_cast<size_t>(p - w.base);
    return off <= kVmWindowSize && size <= kVmWindowSize - off;
}

// Splits the region containing address a so that a region starts exactly at a.
void split_at(Window& w, uintptr_t a) {
    // The region holding a is the one before the first region that starts after a.
    auto it = w.regions.upper_bound(a);
    if (it == w.regions.begin()) return;
    --it;
    const uintptr_t start = it->first;
    if (start == a) return;
    VmRegion& r = it->second;
    const uintptr_t end = start + r.size;
    if (a >= end) return;
    VmRegion tail = r;
    tail.base = reinterpret_cast<uint8_t*>(a);
    tail.size = end - a;
    // The head shrinks in place and the tail becomes a new entry: 0x1000-0x4000 split at 0x2000
    // leaves 0x1000 bytes in the head and 0x2000 in the tail.
    r.size = a - start;
    w.regions.emplace(a, tail);
}

// Records [p, p + size) as one region with the given attributes.
void set_range(Window& w, uint8_t* p, size_t size, VmState state, VmProt prot, VmKind kind) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    split_at(w, a);
    // With both ends split, no region straddles the range, so the erase removes exactly what it
    // covers. Neighbours with equal attributes are not merged.
    split_at(w, a + size);
    w.regions.erase(w.regions.lower_bound(a), w.regions.lower_bound(a + size));
    w.regions.emplace(a, VmRegion{p, size, state, prot, kind});
}

// Changes only the protection of the recorded regions inside [p, p + size).
void set_prot(Window& w, uint8_t* p, size_t size, VmProt prot) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    split_at(w, a);
    split_at(w, a + size);
    for (auto it = w.regions.lower_bound(a); it != w.regions.end() && it->first < a + size; ++it)
        it->second.prot = prot;
}

}  // namespace

uint8_t* vm_reserve_window() {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    // A repeated call returns the window already held.
    if (w.base) return w.base;
    void* p = mmap(nullptr, kVmWindowSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    w.base = static_cast<uint8_t*>(p);
    w.regions.clear();
    w.regions.emplace(reinterpret_cast<uintptr_t>(p),
                      VmRegion{w.base, kVmWindowSize, VmState::Reserved, VmProt::None, VmKind::Reservation});
    return w.base;
}

void vm_release_window() {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    if (!w.base) return;
    // Also unmaps everything committed or shared inside the window, so pointers into it are dead
    // from here on.
    munmap(w.base, kVmWindowSize);
    w.base = nullptr;
    w.regions.clear();
}

uint8_t* vm_window_base() {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    return w.base;
}

bool vm_commit(uint8_t* p, size_t size) {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    if (!inside_window(w, p, size) || size == 0) { errno = EINVAL; return false; }
    // MAP_FIXED replaces whatever is mapped there, which is why the range is checked first.
    // Committing a range again gives it fresh zeroed pages.
    void* r = mmap(p, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (r == MAP_FAILED) return false;
    set_range(w, p, size, VmState::Committed, VmProt::ReadWrite, VmKind::Private);
    return true;
}

bool vm_decommit(uint8_t* p, size_t size) {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    if (!inside_window(w, p, size) || size == 0) { errno = EINVAL; return false; }
    // A fresh no-access anonymous mapping drops the pages (and any shared view) but keeps the
    // range held, so nothing else can be placed there.
    void* r = mmap(p, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (r == MAP_FAILED) return false;
    set_range(w, p, size, VmState::Reserved, VmProt::None, VmKind::Reservation);
    return true;
}

bool vm_protect(uint8_t* p, size_t size, VmProt prot) {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    if (!inside_window(w, p, size) || size == 0) { errno = EINVAL; return false; }
    if (mprotect(p, size, prot_bits(prot)) != 0) return false;
    set_prot(w, p, size, prot);
    return true;
}

bool vm_shared_create(const char* name, size_t size, VmShared* out) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Saved because close may overwrite the errno that tells the caller why the sizing failed.
        const int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    out->fd = fd;
    out->size = size;
    return true;
}

void vm_shared_close(VmShared* shm) {
    if (shm->fd >= 0) close(shm->fd);
    // With -1 here, a second close does nothing and vm_map_shared refuses the object.
    shm->fd = -1;
    shm->size = 0;
}

bool vm_map_shared(uint8_t* p, const VmShared& shm, size_t offset, size_t size) {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    // The offset is tested before the subtraction so that it cannot wrap. In an object of 0x4000
    // bytes, offset 0x3000 leaves 0x1000, so a size of 0x2000 is refused.
    if (!inside_window(w, p, size) || size == 0 || shm.fd < 0 || offset > shm.size || size > shm.size - offset) {
        errno = EINVAL;
        return false;
    }
    // MAP_SHARED makes views of the same offset show each other's writes, wherever they lie in the
    // window.
    void* r = mmap(p, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, shm.fd, static_cast<off_t>(offset));
    if (r == MAP_FAILED) return false;
    set_range(w, p, size, VmState::Committed, VmProt::ReadWrite, VmKind::Shared);
    return true;
}

bool vm_query(const void* p, VmRegion* out) {
    Window& w = window();
    std::lock_guard<std::mutex> g(w.lock);
    const auto* b = static_cast<const uint8_t*>(p);
    // Asks for one byte, so the address just past the window is refused.
    if (!inside_window(w, b, 1)) return false;
    auto it = w.regions.upper_bound(reinterpret_cast<uintptr_t>(p));
    if (it == w.regions.begin()) return false;
    *out = std::prev(it)->second;
    return true;
}

size_t vm_page_size() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}
