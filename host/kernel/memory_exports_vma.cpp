// The extended virtual-memory area behind the virtual-memory exports. Kept apart because its
// header and the kernel call layer's each name the common status values.
#include <cstring>

#include "host/core/ext_vma.h"
#include "host/kernel/memory_exports.h"

int memory_vma_enabled() { return ext_vma_enabled(); }

int memory_vma_allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect, uint32_t* status) {
    return ext_vma_allocate(base, size, type, protect, status);
}

int memory_vma_free(uint32_t* base, uint32_t* size, uint32_t type, uint32_t* status) {
    return ext_vma_free(base, size, type, status);
}

int memory_vma_query(uint32_t base, uint32_t info[7]) {
    GuestMemoryBasicInformation mbi{};
    if (!ext_vma_query(base, &mbi)) return 0;
    static_assert(sizeof mbi == 7 * sizeof(uint32_t));
    std::memcpy(info, &mbi, sizeof mbi);
    return 1;
}
