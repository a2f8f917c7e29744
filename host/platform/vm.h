#pragma once
// Virtual memory of the guest window: one reservation of the whole 4 GB guest address space
// plus a guard, held for the life of the process, inside which every guest region is placed.
//
// Nothing is ever mapped into the window from outside this layer, and the window is never
// partly released, so a wild 32-bit guest pointer lands on no-access pages of our own rather
// than on some unrelated host allocation. Shared-memory objects give the regions that must
// appear at more than one guest address (the RAM mirrors, the tiled alias of the contiguous
// window). The layer keeps its own table of regions to answer "what is at this address".
#include <cstddef>
#include <cstdint>

// Access of a region.
enum class VmProt : uint8_t { None, Read, ReadWrite };

// State of a region in the table.
enum class VmState : uint8_t { Reserved, Committed };

// What backs a region.
enum class VmKind : uint8_t { Reservation, Private, Shared };

struct VmRegion {
    uint8_t* base;      // first host byte of the region
    size_t size;        // bytes
    VmState state;
    VmProt prot;
    VmKind kind;
};

// A shared-memory object: a file descriptor of an anonymous in-memory file and its size.
struct VmShared {
    int fd = -1;
    size_t size = 0;
};

// Size of the reservation: the 4 GB window and a guard of 64 KB, so an access of a few bytes
// at guest 0xFFFFFFFF stays inside it.
inline constexpr size_t kVmWindowSize = (size_t{1} << 32) + 0x10000;

// Reserves the window (no access). Returns its base, or null with errno set.
uint8_t* vm_reserve_window();

// Releases the whole window and forgets every region.
void vm_release_window();

// Base of the reserved window, null when none.
uint8_t* vm_window_base();

// Commits [p, p + size) as fresh zeroed private read-write memory. p and size are page
// multiples inside the window. Returns false (errno set) on failure.
bool vm_commit(uint8_t* p, size_t size);

// Returns [p, p + size) to the reserved, no-access state; its contents are dropped.
bool vm_decommit(uint8_t* p, size_t size);

// Changes the access of committed pages.
bool vm_protect(uint8_t* p, size_t size, VmProt prot);

// Creates a shared-memory object of the given size (zeroed). Returns false on failure.
bool vm_shared_create(const char* name, size_t size, VmShared* out);

// Closes the object's descriptor; views mapped from it stay valid until unmapped.
void vm_shared_close(VmShared* shm);

// Maps [offset, offset + size) of the object read-write at p inside the window.
bool vm_map_shared(uint8_t* p, const VmShared& shm, size_t offset, size_t size);

// Finds the region that contains p. Returns false when p is outside the window.
bool vm_query(const void* p, VmRegion* out);

// Host page size.
size_t vm_page_size();
