// Little-endian readers of unaligned bytes (the movie file's headers and the frame headers) and
// the byte ring that queues a movie's sound bytes between the file and the sound stream. The
// ring holds at most capacity - 1 bytes: equal indexes mean empty. Writes and reads that do not
// fit are refused whole; neither checks that storage exists.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

// ReadU32LE(address): four single-byte loads, lowest first.
GUEST_FUNCTION(ReadU32LE, 0x0823D0, 0x0823FE) {
    const GuestVa p = stack_arg32(0);
    cpu.eax = uint32_t{load8(p)} | uint32_t{load8(p + 1)} << 8 | uint32_t{load8(p + 2)} << 16 |
              uint32_t{load8(p + 3)} << 24;
    ret();
}

// ReadU16LE(address): the value in ax; the high half of eax keeps the address's high half.
GUEST_FUNCTION(ReadU16LE, 0x08242C) {
    const GuestVa p = stack_arg32(0);
    cpu.eax = (p & 0xFFFF0000u) | load8(p) | uint32_t{load8(p + 1)} << 8;
    ret();
}

// ByteRingInit(): no storage, empty. The ring.
GUEST_FUNCTION(ByteRingInit, 0x084950) {
    const GuestVa ring = cpu.ecx;
    store32(ring + kRingCapacity, 0);
    store32(ring + kRingData, 0);
    store32(ring + kRingRead, 0);
    store32(ring + kRingWrite, 0);
    cpu.eax = ring;
    ret();
}

// ByteRingDestruct(): frees the storage.
GUEST_FUNCTION(ByteRingDestruct, 0x084985) {
    call_cdecl(*this, gva::CrtOperatorDelete, gva::ByteRingDestruct, {load32(cpu.ecx + kRingData)});
    ret();
}

// ByteRingAllocate(size): new storage of size bytes in place of the old; empty.
GUEST_FUNCTION(ByteRingAllocate, 0x0849A6) {
    constexpr GuestVa self = gva::ByteRingAllocate;
    const GuestVa ring = cpu.ecx;
    call_cdecl(*this, gva::CrtOperatorDelete, self, {load32(ring + kRingData)});
    store32(ring + kRingData, 0);
    store32(ring + kRingCapacity, stack_arg32(0));
    store32(ring + kRingData, call_cdecl(*this, gva::CrtOperatorNew, self, {stack_arg32(0)}));
    store32(ring + kRingRead, 0);
    store32(ring + kRingWrite, 0);
    ret(4);
}

// ByteRingUsed(): the bytes between the read and the write index.
GUEST_FUNCTION(ByteRingUsed, 0x084A09) {
    const GuestVa ring = cpu.ecx;
    const int32_t w = load_s32(ring + kRingWrite), r = load_s32(ring + kRingRead);
    cpu.eax = static_cast<uint32_t>(w >= r ? w - r : load_s32(ring + kRingCapacity) - r + w);
    ret();
}

// ByteRingFree(): capacity - used - 1.
GUEST_FUNCTION(ByteRingFree, 0x084A44) {
    const GuestVa ring = cpu.ecx;
    const uint32_t used = call_thiscall(*this, gva::ByteRingUsed, ring, gva::ByteRingFree);
    cpu.eax = load32(ring + kRingCapacity) - used - 1;
    ret();
}

// ByteRingWrite(source, count): 1 when the bytes were written (in two parts across the end of
// the storage), 0 with nothing changed when they do not fit.
GUEST_FUNCTION(ByteRingWrite, 0x084A64) {
    constexpr GuestVa self = gva::ByteRingWrite;
    const GuestVa ring = cpu.ecx;
    GuestVa src = stack_arg32(0);
    int32_t n = static_cast<int32_t>(stack_arg32(1));
    if (static_cast<int32_t>(call_thiscall(*this, gva::ByteRingFree, ring, self)) < n) {
        cpu.eax = 0;
        ret(8);
        return;
    }
    int32_t first = load_s32(ring + kRingCapacity) - load_s32(ring + kRingWrite);
    if (n < first) first = n;
    call_cdecl(*this, gva::CrtMemcpy, self,
                      {load32(ring + kRingData) + load32(ring + kRingWrite), src, static_cast<uint32_t>(first)});
    store32(ring + kRingWrite, load32(ring + kRingWrite) + first);
    src += first;
    n -= first;
    if (load32(ring + kRingWrite) == load32(ring + kRingCapacity)) store32(ring + kRingWrite, 0);
    if (n != 0) {
        call_cdecl(*this, gva::CrtMemcpy, self,
                          {load32(ring + kRingData) + load32(ring + kRingWrite), src, static_cast<uint32_t>(n)});
        store32(ring + kRingWrite, load32(ring + kRingWrite) + n);
    }
    cpu.eax = 1;
    ret(8);
}

// ByteRingRead(destination, count, consume): 1 when count bytes were copied out (in two parts
// across the end of the storage), the read index moved past them only when consume is set; 0
// with nothing changed when the ring holds fewer.
GUEST_FUNCTION(ByteRingRead, 0x084B26) {
    constexpr GuestVa self = gva::ByteRingRead;
    const GuestVa ring = cpu.ecx, dst = stack_arg32(0);
    const int32_t n = static_cast<int32_t>(stack_arg32(1));
    if (static_cast<int32_t>(call_thiscall(*this, gva::ByteRingUsed, ring, self)) < n) {
        cpu.eax = 0;
        ret(12);
        return;
    }
    int32_t first = load_s32(ring + kRingCapacity) - load_s32(ring + kRingRead);
    if (n < first) first = n;
    call_cdecl(*this, gva::CrtMemcpy, self,
                      {dst, load32(ring + kRingData) + load32(ring + kRingRead), static_cast<uint32_t>(first)});
    const int32_t rest = n - first;
    if ((stack_arg32(2) & 0xFF) != 0) {  // consume: a byte argument
        store32(ring + kRingRead, load32(ring + kRingRead) + first);
        if (load32(ring + kRingRead) == load32(ring + kRingCapacity)) store32(ring + kRingRead, 0);
        if (rest != 0) {
            call_cdecl(*this, gva::CrtMemcpy, self,
                              {dst + first, load32(ring + kRingData), static_cast<uint32_t>(rest)});
            store32(ring + kRingRead, load32(ring + kRingRead) + rest);
        }
    } else if (rest != 0) {
        call_cdecl(*this, gva::CrtMemcpy, self, {dst + first, load32(ring + kRingData), static_cast<uint32_t>(rest)});
    }
    cpu.eax = 1;
    ret(12);
}
