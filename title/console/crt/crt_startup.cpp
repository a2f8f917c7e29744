// The title's entry point and its main thread's start, as the console's run-time and system
// library have them: the TLS index, the main thread created through the kernel (which runs it
// inline), then in that thread the TLS copy, the process heap, the fiber routines, the static
// initialisers and TitleMain.
#include <cstdint>
#include <cstring>

#include "host/core/guest_heap.h"
#include "host/core/memory_layout.h"
#include "host/core/translated.h"
#include "host/core/xbe_image.h"
#include "host/kernel/kernel_call.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(InitCameraViewDefs, 0x1E7E50)
GUEST_EXTERN(InitOverlayBlockStatic, 0x1E7E40)
GUEST_EXTERN(TitleMain, 0x0738A0)

namespace guest::crt {
namespace {
// The image headers sit at the title's base address.
constexpr GuestVa kImageBase = 0x10000;
// The image's TLS directory: raw data start, raw data end, index address, callbacks, zero fill.
constexpr uint32_t kTlsRawStart = 0, kTlsRawEnd = 4, kTlsIndexAddress = 8;
constexpr uint32_t kKernelStackSize = 0x4000;
constexpr uint32_t kPerThreadAreaSize = 64;

// The title's static initialisers in the order of its table.
constexpr GuestVa kStaticInitialisers[] = {gva::InitOverlayBlockStatic, gva::InitCameraViewDefs};

GuestVa tls_directory() { return load32(kImageBase + kXbeTlsDirectory); }
// Where the image wants its TLS index, or 0 when it has no TLS directory or names no address.
GuestVa tls_index_address() {
    const GuestVa dir = tls_directory();
    return dir ? load32(dir + kTlsIndexAddress) : 0;
}
}  // namespace
}  // namespace guest::crt

using namespace guest::crt;

// The entry point: stores the TLS index -(S / 4) for the TLS size S and creates the main thread,
// whose whole life passes inside the creating call.
GUEST_FUNCTION(CrtStartup, 0x1D5723) {
    const uint32_t tls_size = guest_memory_state().tls_size;
    if (const GuestVa index = tls_index_address()) store32(index, 0u - tls_size / 4);
    const uint32_t esp0 = cpu.esp;
    cpu.esp -= 4;
    const GuestVa handle = cpu.esp;
    store32(handle, 0);
    push32(gva::CrtMainThread);  // system routine
    push32(0);                   // debugger thread
    push32(0);                   // create suspended
    push32(0);                   // start context
    push32(gva::TitleMain);      // start routine
    push32(0);                   // thread id
    push32(tls_size);
    push32(kKernelStackSize);
    push32(0);                   // thread extension size
    push32(handle);
    kernel_call_export(KernelExport::PsCreateSystemThreadEx, gva::CrtStartup);
    cpu.esp = esp0;
    cpu.eax = 0;
    ret();
}

// The main thread (start routine, start context), cdecl as the kernel calls it.
GUEST_FUNCTION(CrtMainThread, 0xFE100058) {
    // This thread's TLS block: the template, its zero fill, and the per-thread area in the
    // first word (the current fiber at +8).
    const GuestVa dir = tls_directory(), index = tls_index_address();
    const uint32_t tls_size = guest_memory_state().tls_size;
    if (index && tls_size) {
        const GuestVa block = load32(cpu.fs_base + 4) + 4 * load32(index);
        const GuestVa raw = load32(dir + kTlsRawStart);
        uint32_t raw_bytes = load32(dir + kTlsRawEnd) - raw;
        if (raw_bytes > tls_size) raw_bytes = tls_size;
        std::memmove(guest_ptr(block), guest_ptr(raw), raw_bytes);
        std::memset(guest_ptr(block) + raw_bytes, 0, tls_size - raw_bytes);
        guest_barrier();
        store32(block, heap_alloc(kPerThreadAreaSize, 16));
    }
    store32(kProcessHeapWordVa, kProcessHeapHandle);
    system::fibers_install();
    for (GuestVa init : kStaticInitialisers) call(init, gva::CrtMainThread);
    const GuestVa start = stack_arg32(0), context = stack_arg32(1);
    push32(context);
    call(start, gva::CrtMainThread);
    pop_args(4);
    ret();
}
