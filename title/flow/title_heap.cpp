// The title's heap wrappers over the system library's process heap, the chain release and the
// memory-status routines. The allocation wrappers take tag words (owner, kind, tag and source
// texts) that they never read: every allocation is a plain process-heap block of the size asked.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr uint32_t kHeapPlain = 0, kHeapZeroFill = 8;

// The memory-status record the system library fills.
constexpr uint32_t kStatusBytes = 32;
constexpr uint32_t kStatusLoad = 4, kStatusTotalPhys = 8, kStatusAvailPhys = 12, kStatusTotalPage = 16,
                   kStatusAvailPage = 20, kStatusTotalVirtual = 24, kStatusAvailVirtual = 28;

// Sound-bank bookkeeping that GetPhysicalMemoryUsed adds up (and then does not report).
constexpr GuestVa kBankBytesWord = 0x339CAC, kBankTable = 0x3F1600;
constexpr uint32_t kBankSlots = 32, kBankBytesField = 20;

// GlobalMemoryStatus(record), stdcall.
void query_memory_status(Routine& rt, GuestVa record, GuestVa ret_va) {
    push32(record);
    rt.call(gva::SysGlobalMemoryStatus, ret_va);
}

// Total minus available physical bytes of a status record.
uint32_t physical_in_use(GuestVa record) {
    return load32(record + kStatusTotalPhys) - load32(record + kStatusAvailPhys);
}

// The process heap handle in eax.
void get_process_heap(Routine& rt, GuestVa ret_va) { rt.call(gva::SysGetProcessHeap, ret_va); }

// TitleHeapAlloc(tag, size, tag2, flags) from a wrapper; the block in eax.
void heap_alloc_call(Routine& rt, uint32_t tag, uint32_t size, uint32_t tag2, uint32_t flags, GuestVa ret_va) {
    push32(flags);
    push32(tag2);
    push32(size);
    push32(tag);
    rt.call(gva::TitleHeapAlloc, ret_va);
    pop_args(16);
}
}  // namespace
}  // namespace guest

// (tag, size, tag2, flags): a block of size bytes with the given heap flags, or 0.
GUEST_FUNCTION(TitleHeapAlloc, 0x073D75) {
    frame_enter();
    get_process_heap(*this, gva::TitleHeapAlloc);
    push32(arg32(1));
    push32(arg32(3));
    push32(cpu.eax);
    call(gva::SysHeapAlloc, gva::TitleHeapAlloc);
    frame_leave();
    ret();
}

// (owner, size, kind; callers push a tag text, a source file text and a line as well).
GUEST_FUNCTION(TitleAlloc, 0x073D96) {
    frame_enter();
    heap_alloc_call(*this, arg32(0), arg32(1), arg32(2), kHeapPlain, gva::TitleAlloc);
    frame_leave();
    ret();
}

// (size, tag, tag2).
GUEST_FUNCTION(TitleAllocSizeFirst, 0x073D5A) {
    frame_enter();
    heap_alloc_call(*this, arg32(1), arg32(0), arg32(2), kHeapPlain, gva::TitleAllocSizeFirst);
    frame_leave();
    ret();
}

// (tag, count, size, tag2): a zero-filled block of count x size bytes. A product beyond 32 bits
// is refused with 0: the wrapped byte count would give the caller a block far smaller than
// the one it goes on to fill.
GUEST_FUNCTION(TitleCalloc, 0x073DB1) {
    frame_enter();
    const uint64_t bytes = uint64_t{arg32(1)} * arg32(2);
    if (bytes > 0xFFFFFFFFu) {
        cpu.eax = 0;
    } else {
        heap_alloc_call(*this, arg32(0), static_cast<uint32_t>(bytes), arg32(3), kHeapZeroFill, gva::TitleCalloc);
    }
    frame_leave();
    ret();
}

// (block, tag, size, tag2): block 0 gives a fresh plain block; otherwise the heap's
// reallocation, whose result (0 when it fails) is handed back as it is.
GUEST_FUNCTION(TitleRealloc, 0x073DD0) {
    frame_enter();
    if (arg32(0) != 0) {
        get_process_heap(*this, gva::TitleRealloc);
        push32(arg32(2));
        push32(arg32(0));
        push32(kHeapPlain);
        push32(cpu.eax);
        call(gva::SysHeapReAlloc, gva::TitleRealloc);
    } else {
        heap_alloc_call(*this, arg32(1), arg32(2), arg32(3), kHeapPlain, gva::TitleRealloc);
    }
    frame_leave();
    ret();
}

// (block): the heap's truth value.
GUEST_FUNCTION(TitleFree, 0x073E11) {
    frame_enter();
    get_process_heap(*this, gva::TitleFree);
    push32(arg32(0));
    push32(kHeapPlain);
    push32(cpu.eax);
    call(gva::SysHeapFree, gva::TitleFree);
    frame_leave();
    ret();
}

// (first block): frees a chain of blocks linked by their next (+0) and previous (+4) words,
// front to back. The walk ends at the block whose next word is 0, which is freed last; ending
// there whatever its previous word says keeps a chain handed over from a later block from
// reading through a null next word.
GUEST_FUNCTION(FreeLinkChain, 0x073B1C) {
    frame_enter();
    while (arg32(0) != 0) {
        if (load32(arg32(0) + 0) == 0) {
            push32(arg32(0));
            call(gva::TitleFree, gva::FreeLinkChain);
            pop_args(4);
            break;
        }
        store32(cpu.ebp + 8, load32(arg32(0) + 0));
        push32(load32(arg32(0) + 4));
        call(gva::TitleFree, gva::FreeLinkChain);
        pop_args(4);
        store32(arg32(0) + 4, 0);
    }
    frame_leave();
    ret();
}

// (usedOut, freeOut): physical bytes in use and available.
GUEST_FUNCTION(GetPhysicalMemoryUse, 0x073E27) {
    frame_enter(kStatusBytes + 4);
    const GuestVa record = cpu.ebp - kStatusBytes;
    const GuestVa divisor = cpu.ebp - kStatusBytes - 4;
    store32(divisor, 1);
    query_memory_status(*this, record, gva::GetPhysicalMemoryUse);
    store32(arg32(0), physical_in_use(record) / load32(divisor));
    store32(arg32(1), load32(record + kStatusAvailPhys) / load32(divisor));
    frame_leave();
    ret();
}

// (usedOut, otherOut): physical bytes in use, and 0. The routine also adds up the sound banks'
// byte counts, but reports nothing of the sum.
GUEST_FUNCTION(GetPhysicalMemoryUsed, 0x073E6A) {
    frame_enter(kStatusBytes + 4);
    const GuestVa record = cpu.ebp - kStatusBytes;
    const GuestVa sum = cpu.ebp - kStatusBytes - 4;
    query_memory_status(*this, record, gva::GetPhysicalMemoryUsed);
    store32(sum, load32(kBankBytesWord));
    for (uint32_t i = 0; i < kBankSlots; ++i) {
        const GuestVa bank = load32(kBankTable + 4 * i);
        if (bank != 0) store32(sum, load32(sum) + load32(bank + kBankBytesField));
    }
    store32(arg32(0), physical_in_use(record));
    store32(arg32(1), 0);
    frame_leave();
    ret();
}

// (flag): with flag 0, seven lines of the memory status on the debug output and the available
// physical bytes as the result; otherwise nothing.
GUEST_FUNCTION(DumpMemoryStatus, 0x073BC7) {
    struct Line {
        GuestVa format;
        uint32_t field;
        bool whole_kb;
    };
    static constexpr Line kLines[] = {
        {0x263E30, kStatusTotalVirtual, true}, {0x263E54, kStatusAvailVirtual, true},
        {0x263E78, kStatusTotalPhys, true},    {0x263E9C, kStatusAvailPhys, true},
        {0x263EC0, kStatusTotalPage, true},    {0x263EE0, kStatusAvailPage, true},
        {0x263F00, kStatusLoad, false},
    };
    constexpr uint32_t kBufferBytes = 256;
    frame_enter(kStatusBytes + kBufferBytes);
    if (arg32(0) == 0) {
        const GuestVa record = cpu.ebp - kStatusBytes;
        const GuestVa buffer = record - kBufferBytes;
        query_memory_status(*this, record, gva::DumpMemoryStatus);
        for (const Line& line : kLines) {
            const uint32_t value = load32(record + line.field);
            push32(line.whole_kb ? value & ~0x3FFu : value);
            push32(line.format);
            push32(buffer);
            call(gva::CrtSprintf, gva::DumpMemoryStatus);
            pop_args(12);
            push32(buffer);
            call(gva::SysOutputDebugString, gva::DumpMemoryStatus);
        }
        cpu.eax = load32(record + kStatusAvailPhys);
    }
    frame_leave();
    ret();
}
