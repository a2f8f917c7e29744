// The C run-time's allocation routines, over the system library's process heap as the
// console run-time has them: cdecl.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"

namespace guest::crt {
namespace {
// HeapAlloc / HeapFree / HeapReAlloc (GetProcessHeap(), 0, args...), called from `from`.
void process_heap_call(Routine& rt, GuestVa routine, uint32_t a, uint32_t b, int count, GuestVa from) {
    rt.call(gva::SysGetProcessHeap, from);
    if (count == 2) push32(b);
    push32(a);
    push32(0);
    push32(cpu.eax);
    rt.call(routine, from);
}
}  // namespace
}  // namespace guest::crt

using namespace guest::crt;

// void* malloc(size_t n)
GUEST_FUNCTION(CrtMalloc, 0x1DDE7D) {
    process_heap_call(*this, gva::SysHeapAlloc, stack_arg32(0), 0, 1, gva::CrtMalloc);
    ret();
}

// void free(void* p)
GUEST_FUNCTION(CrtFree, 0x1DBFC6) {
    if (stack_arg32(0)) process_heap_call(*this, gva::SysHeapFree, stack_arg32(0), 0, 1, gva::CrtFree);
    ret();
}

// void* realloc(void* p, size_t n): malloc for a null p; frees p and gives 0 for n = 0.
GUEST_FUNCTION(CrtRealloc, 0x1DDD3D) {
    const GuestVa p = stack_arg32(0);
    const uint32_t n = stack_arg32(1);
    if (!p) {
        process_heap_call(*this, gva::SysHeapAlloc, n, 0, 1, gva::CrtRealloc);
    } else if (n == 0) {
        process_heap_call(*this, gva::SysHeapFree, p, 0, 1, gva::CrtRealloc);
        cpu.eax = 0;
    } else {
        process_heap_call(*this, gva::SysHeapReAlloc, p, n, 2, gva::CrtRealloc);
    }
    ret();
}

// void* operator new(size_t n)
GUEST_FUNCTION(CrtOperatorNew, 0x1DB302) {
    push32(stack_arg32(0));
    call(gva::CrtMalloc, gva::CrtOperatorNew);
    pop_args(4);
    ret();
}

// void operator delete(void* p)
GUEST_FUNCTION(CrtOperatorDelete, 0xFE100024) {
    push32(stack_arg32(0));
    call(gva::CrtFree, gva::CrtOperatorDelete);
    pop_args(4);
    ret();
}
