// The system library's launch routines over the kernel's launch-data page: the query a title
// makes at start (how was it started, with what data) and the launch of another image, which
// on this host ends the title through HalReturnToFirmware.
#include <cstdint>
#include <cstring>

#include "host/core/guest_heap.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "title/common/guest_bounds.h"
#include "title/console/system/system_names.h"

namespace guest::system {
namespace {
constexpr uint32_t kHalQuickRebootRoutine = 2;

// The launch-data page: type, title id, image path (520 bytes), and the title's data at +1024.
constexpr uint32_t kPageSize = 4096, kPageType = 0, kPagePath = 8, kPagePathSize = 520, kPageData = 1024;
constexpr uint32_t kLaunchDataSize = 3072;
constexpr uint32_t kLaunchTypeTitle = 0;
constexpr uint32_t kErrorNotFound = 1168, kErrorInvalidParameter = 87;

GuestVa page_word() { return kernel_data_base() + kKernelDataLaunchDataPage; }
}  // namespace
}  // namespace guest::system

using namespace guest::system;

// DWORD XGetLaunchInfo(type word, 3,072-byte data buffer): 0 with the type and data of the
// launch that started the title; a cold start (no page) answers ERROR_NOT_FOUND.
GUEST_FUNCTION(SysLaunchQuery, 0x1CFE7A) {
    const GuestVa type = stack_arg32(0), data = stack_arg32(1);
    const GuestVa page = load32(page_word());
    if (!page) {
        cpu.eax = kErrorNotFound;
    } else {
        store32(type, load32(page + kPageType));
        const uint32_t room = bounds::room(data);
        std::memcpy(guest_ptr(data), guest_ptr(page + kPageData), room < kLaunchDataSize ? room : kLaunchDataSize);
        guest_barrier();
        cpu.eax = 0;
    }
    ret(8);
}

// DWORD XLaunchNewImage(path, launch data): a null path goes back to the dashboard, a path on
// the title's disc ("D:\...") starts that image with the 3,072 bytes of data (or none). Either
// way this host ends the title; any other path is refused with ERROR_INVALID_PARAMETER.
GUEST_FUNCTION(SysLaunch, 0x1CFF42) {
    const GuestVa path = stack_arg32(0), data = stack_arg32(1);
    if (path && ((load8(path) | 0x20) != 'd' || load8(path + 1) != ':' || load8(path + 2) != '\\')) {
        cpu.eax = kErrorInvalidParameter;
        ret(8);
        return;
    }
    if (path) {
        GuestVa page = load32(page_word());
        if (!page) {
            page = heap_alloc(kPageSize, kPageSize);
            store32(page_word(), page);
        }
        if (page) {
            std::memset(guest_ptr(page), 0, kPageSize);
            guest_barrier();
            store32(page + kPageType, kLaunchTypeTitle);
            uint32_t n = bounds::string_length(path);
            if (n >= kPagePathSize) n = kPagePathSize - 1;
            std::memcpy(guest_ptr(page + kPagePath), guest_ptr(path), n);
            if (data) std::memcpy(guest_ptr(page + kPageData), guest_ptr(data), kLaunchDataSize);
            guest_barrier();
        }
    }
    push32(kHalQuickRebootRoutine);
    kernel_call_export(KernelExport::HalReturnToFirmware, gva::SysLaunch);
    cpu.eax = 0;  // reached only when the firmware return comes back
    ret(8);
}
