// The engine's byte streams: files through the replaceable file table, memory blocks through the
// memory table, and caller-defined callbacks. Each operation picks its kind through a
// four-entry jump table of the title indexed by type - 1. Records come from the stream module's
// free list (36-byte entries, ten per block) and go back there at close when owned.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/world/world_names.h"

using namespace eng_stream;

namespace guest {
namespace {
using eng_steps::leave_to_unknown_case;
using eng_steps::leave_with;
using eng_steps::record_error;
using eng_steps::record_error_with;

// The file table's slots used here.
constexpr GuestVa kFileOpen = eng::kFileFuncs + 1 * 4, kFileClose = eng::kFileFuncs + 2 * 4,
                  kFileRead = eng::kFileFuncs + 3 * 4, kFileWrite = eng::kFileFuncs + 4 * 4,
                  kFileAtEnd = eng::kFileFuncs + 7 * 4, kFileSeek = eng::kFileFuncs + 8 * 4;
// The title's open-mode strings for access modes 1, 2 and 3.
constexpr GuestVa kModeStrings[3] = {0x3348D4, 0x3348D8, 0x3348DC};

// The jump tables of the five operations and their cases.
constexpr GuestVa kInitTable = 0x1B033F, kReadTable = 0x1B06BC, kWriteTable = 0x1B08EA, kSkipTable = 0x1B0A4E,
                  kCloseTable = 0x1B0B5D;
constexpr GuestVa kInitHandle = 0x1B02B6, kInitName = 0x1B02CB, kInitMemory = 0x1B02E4, kInitCallbacks = 0x1B02FD;
constexpr GuestVa kReadFile = 0x1B0566, kReadMemory = 0x1B05FB, kReadCallbacks = 0x1B0676;
constexpr GuestVa kWriteFile = 0x1B06F7, kWriteMemory = 0x1B075A, kWriteCallbacks = 0x1B0899;
constexpr GuestVa kSkipFile = 0x1B0933, kSkipMemory = 0x1B09A1, kSkipCallbacks = 0x1B0A01;
constexpr GuestVa kCloseHandle = 0x1B0A89, kCloseName = 0x1B0A95, kCloseMemory = 0x1B0AB2,
                  kCloseCallbacks = 0x1B0AE7;
constexpr uint32_t kGrowth = 512;

// The entry of the operation's table for the stream's type, or 0 for a type outside 1..4.
GuestVa kind_case(GuestVa table, GuestVa stream) {
    const uint32_t index = load32(stream + kType) - 1;
    return index > 3 ? 0 : jump_table_entry(table, index);
}

GuestVa free_list() { return load32(eng::kGlobals + load32(kPartOffset)); }

void copy_bytes(Routine& rt, GuestVa to, GuestVa from, uint32_t n, GuestVa self) { call_cdecl(rt, gva::CrtMemcpy, self, {to, from, n}); }
}  // namespace
}  // namespace guest

// (globals, offset, size) -> globals, or 0 when the free list cannot be made.
GUEST_FUNCTION(EngStreamModuleOpen, 0x1B01E0) {
    frame_enter();
    store32(kPartOffset, arg32(1));
    push32(0);
    push32(10);
    push32(kRecordSize);
    call(gva::EngFreeListCreate, gva::EngStreamModuleOpen);
    pop_args(12);
    store32(eng::kGlobals + load32(kPartOffset), cpu.eax);
    if (load32(eng::kGlobals + load32(kPartOffset)) == 0) return leave_with(0);
    store32(kOpenCount, load32(kOpenCount) + 1);
    leave_with(arg32(0));
}

// (globals, offset, size) -> globals; the part keeps the destroyed list's address.
GUEST_FUNCTION(EngStreamModuleClose, 0x1B022A) {
    frame_enter();
    if (free_list() != 0) {
        push32(free_list());
        call(gva::EngFreeListDestroy, gva::EngStreamModuleClose);
        pop_args(4);
    }
    store32(kOpenCount, load32(kOpenCount) - 1);
    leave_with(arg32(0));
}

// (record, value) -> record, with value at +12: a routine that the stream code shares with an
// upper module.
GUEST_FUNCTION(EngStoreWord12, 0x172F09, 0x1B034F) {
    frame_enter();
    store32(arg32(0) + 12, arg32(1));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (stream, owned, type, mode, data) -> stream, or 0.
GUEST_FUNCTION(EngStreamInit, 0x1B0262) {
    constexpr GuestVa self = gva::EngStreamInit;
    frame_enter(8);
    const GuestVa stream = arg32(0);
    if (stream == 0) return leave_with(0);
    store32(stream + kType, arg32(2));
    store32(stream + kMode, arg32(3));
    store32(stream + kOwned, arg32(1));
    switch (const GuestVa entry = kind_case(kInitTable, stream)) {
        case 0:
            record_error(*this, kErrBadType, self);
            return leave_with(0);
        case kInitHandle:
            return leave_with(call_cdecl(*this, gva::EngStoreWord12, self, {stream, arg32(4)}));
        case kInitName:
            return leave_with(call_cdecl(*this, gva::EngStreamInitFileName, self, {stream, arg32(3), arg32(4)}));
        case kInitMemory:
            return leave_with(call_cdecl(*this, gva::EngStreamInitMemory, self, {stream, arg32(3), arg32(4)}));
        case kInitCallbacks:
            return leave_with(call_cdecl(*this, gva::EngStreamInitCallbacks, self, {stream, arg32(4)}));
        default:
            return leave_to_unknown_case(*this, entry);
    }
}

// (stream, mode, name) -> stream, or 0. A bad mode records 0x0D and then, having no handle,
// the failed open as well.
GUEST_FUNCTION(EngStreamInitFileName, 0x1B0360) {
    constexpr GuestVa self = gva::EngStreamInitFileName;
    frame_enter(12);
    const GuestVa handle = cpu.ebp - 12;
    store32(handle, 0);
    const uint32_t mode = arg32(1);
    if (mode >= kModeRead && mode <= kModeAppend)
        store32(handle, call_cdecl_indirect(*this, load32(kFileOpen), self, {arg32(2), kModeStrings[mode - 1]}));
    else
        record_error(*this, kErrBadMode, self);
    if (load32(handle) != 0) {
        store32(arg32(0) + kHandle, load32(handle));
        return leave_with(arg32(0));
    }
    record_error_with(*this, kErrNotOpened, arg32(2), self);
    leave_with(0);
}

// (stream, mode, block) -> stream, or 0 for a bad mode. Read streams read the block, append
// streams write behind its end, write streams start without one.
GUEST_FUNCTION(EngStreamInitMemory, 0x1B044A) {
    constexpr GuestVa self = gva::EngStreamInitMemory;
    frame_enter(8);
    const GuestVa stream = arg32(0);
    switch (arg32(1)) {
        case kModeRead:
            store32(stream + kPosition, 0);
            store32(stream + kSize, load32(arg32(2) + 4));
            store32(stream + kData, load32(arg32(2) + 0));
            break;
        case kModeWrite:
            store32(stream + kPosition, 0);
            store32(stream + kSize, 0);
            store32(stream + kData, 0);
            break;
        case kModeAppend:
            store32(stream + kPosition, load32(arg32(2) + 4));
            store32(stream + kSize, load32(arg32(2) + 4));
            store32(stream + kData, load32(arg32(2) + 0));
            break;
        default:
            record_error(*this, kErrBadMode, self);
            return leave_with(0);
    }
    leave_with(stream);
}

// (stream, callbacks) -> stream; the five words copied whole.
GUEST_FUNCTION(EngStreamInitCallbacks, 0x1B051E) {
    constexpr GuestVa self = gva::EngStreamInitCallbacks;
    frame_enter();
    copy_bytes(*this, arg32(0) + kKindData, arg32(1), 20, self);
    leave_with(arg32(0));
}

// (stream, buffer, n) -> bytes read. A short read records end of data, or a read failure for a
// file that is not at its end.
GUEST_FUNCTION(EngStreamRead, 0x1B053B) {
    constexpr GuestVa self = gva::EngStreamRead;
    frame_enter(12);
    const GuestVa stream = arg32(0);
    switch (const GuestVa entry = kind_case(kReadTable, stream)) {
        case 0:
            record_error(*this, kErrBadType, self);
            return leave_with(0);
        case kReadFile: {
            const GuestVa count = cpu.ebp - 12;
            store32(count, call_cdecl_indirect(*this, load32(kFileRead), self, {arg32(1), 1, arg32(2), load32(stream + kHandle)}));
            if (load32(count) != arg32(2)) {
                if (call_cdecl_indirect(*this, load32(kFileAtEnd), self, {load32(stream + kHandle)}) != 0)
                    record_error(*this, kErrEndOfData, self);
                else
                    record_error(*this, kErrReadFailed, self);
            }
            return leave_with(load32(count));
        }
        case kReadMemory: {
            const uint32_t avail = load32(stream + kSize) - load32(stream + kPosition);
            if (avail < arg32(2)) {
                store32(cpu.ebp + 16, avail);  // n = what is left
                record_error(*this, kErrEndOfData, self);
            }
            copy_bytes(*this, arg32(1), load32(stream + kData) + load32(stream + kPosition), arg32(2), self);
            store32(stream + kPosition, load32(stream + kPosition) + arg32(2));
            return leave_with(arg32(2));
        }
        case kReadCallbacks:
            return leave_with(call_cdecl_indirect(*this, load32(stream + kCbRead), self, {load32(stream + kCbData), arg32(1), arg32(2)}));
        default:
            return leave_to_unknown_case(*this, entry);
    }
}

// (stream, data, n) -> stream, or 0. A memory stream takes its first 512-byte block at its first
// write and grows by 512 bytes, or by the write's size when that is 512 or more.
GUEST_FUNCTION(EngStreamWrite, 0x1B06CC) {
    constexpr GuestVa self = gva::EngStreamWrite;
    frame_enter(16);
    const GuestVa stream = arg32(0);
    switch (const GuestVa entry = kind_case(kWriteTable, stream)) {
        case 0:
            record_error(*this, kErrBadType, self);
            return leave_with(0);
        case kWriteFile: {
            const uint32_t count = call_cdecl_indirect(*this, load32(kFileWrite), self, {arg32(1), 1, arg32(2), load32(stream + kHandle)});
            if (count != arg32(2)) {
                record_error(*this, kErrWriteFailed, self);
                return leave_with(0);
            }
            return leave_with(stream);
        }
        case kWriteMemory: {
            if (load32(stream + kData) == 0) {
                const GuestVa block = eng_steps::mem_alloc(*this, kGrowth, self);
                if (block == 0) {
                    record_error_with(*this, eng::kErrOutOfMemory, kGrowth, self);
                    return leave_with(0);
                }
                store32(stream + kData, block);
                store32(stream + kSize, kGrowth);
            }
            const uint32_t n = arg32(2);
            if (load32(stream + kSize) - load32(stream + kPosition) < n) {
                const uint32_t capacity = load32(stream + kSize);
                const uint32_t growth = n < kGrowth ? kGrowth : n;
                // A capacity beyond 32 bits would wrap to a block smaller than the one in use.
                if (growth > 0xFFFFFFFFu - capacity) {
                    record_error_with(*this, eng::kErrOutOfMemory, growth, self);
                    return leave_with(0);
                }
                const GuestVa new_capacity = cpu.ebp - 12;
                store32(new_capacity, capacity + growth);
                push32(load32(new_capacity));
                push32(load32(stream + kData));
                call_indirect(load32(eng::kMemRealloc), self);
                pop_args(8);
                if (cpu.eax == 0) {
                    record_error_with(*this, eng::kErrOutOfMemory, load32(new_capacity) - load32(stream + kSize), self);
                    return leave_with(0);
                }
                store32(stream + kData, cpu.eax);
                store32(stream + kSize, load32(new_capacity));
            }
            copy_bytes(*this, load32(stream + kData) + load32(stream + kPosition), arg32(1), n, self);
            store32(stream + kPosition, load32(stream + kPosition) + n);
            return leave_with(stream);
        }
        case kWriteCallbacks: {
            const uint32_t r = call_cdecl_indirect(*this, load32(stream + kCbWrite), self, {load32(stream + kCbData), arg32(1), arg32(2)});
            return leave_with(r != 0 ? stream : 0);
        }
        default:
            return leave_to_unknown_case(*this, entry);
    }
}

// (stream, n) -> stream, or 0. A skip past the end records end of data; a memory stream is left
// at its end. Counts are compared with what is left, so a length from outside data can never
// move a stream backwards.
GUEST_FUNCTION(EngStreamSkip, 0x1B08FA) {
    constexpr GuestVa self = gva::EngStreamSkip;
    frame_enter(8);
    const GuestVa stream = arg32(0);
    const uint32_t n = arg32(1);
    if (n == 0) return leave_with(stream);
    switch (const GuestVa entry = kind_case(kSkipTable, stream)) {
        case 0:
            record_error(*this, kErrBadType, self);
            return leave_with(0);
        case kSkipFile:
            // The seek takes a signed offset: a larger count lies beyond any file.
            if (n > 0x7FFFFFFFu) {
                record_error(*this, kErrEndOfData, self);
                return leave_with(0);
            }
            if (call_cdecl_indirect(*this, load32(kFileSeek), self, {load32(stream + kHandle), n, 1}) == 0) return leave_with(stream);
            if (call_cdecl_indirect(*this, load32(kFileAtEnd), self, {load32(stream + kHandle)}) != 0) record_error(*this, kErrEndOfData, self);
            return leave_with(0);
        case kSkipMemory: {
            const uint32_t size = load32(stream + kSize), position = load32(stream + kPosition);
            if (position > size || n > size - position) {
                store32(stream + kPosition, size);
                record_error(*this, kErrEndOfData, self);
                return leave_with(0);
            }
            store32(stream + kPosition, position + n);
            return leave_with(stream);
        }
        case kSkipCallbacks: {
            const uint32_t r = call_cdecl_indirect(*this, load32(stream + kCbSkip), self, {load32(stream + kCbData), n});
            return leave_with(r != 0 ? stream : 0);
        }
        default:
            return leave_to_unknown_case(*this, entry);
    }
}

// (stream, block out or 0) -> 1, or 0. A memory write stream hands its block and the bytes
// written to the caller; a caller's file handle stays open; an owned record goes back to the
// free list.
GUEST_FUNCTION(EngStreamClose, 0x1B0A5E) {
    constexpr GuestVa self = gva::EngStreamClose;
    frame_enter(12);
    const GuestVa stream = arg32(0), result = cpu.ebp - 12;
    switch (const GuestVa entry = kind_case(kCloseTable, stream)) {
        case 0:
            record_error(*this, kErrBadType, self);
            return leave_with(0);
        case kCloseHandle:
            store32(result, 1);
            break;
        case kCloseName:
            store32(result, call_cdecl_indirect(*this, load32(kFileClose), self, {load32(stream + kHandle)}) == 0 ? 1 : 0);
            break;
        case kCloseMemory:
            if (load32(stream + kMode) != kModeRead && arg32(1) != 0) {
                store32(arg32(1) + 0, load32(stream + kData));
                store32(arg32(1) + 4, load32(stream + kPosition));
            }
            store32(result, 1);
            break;
        case kCloseCallbacks:
            if (load32(stream + kCbClose) != 0) call_cdecl_indirect(*this, load32(stream + kCbClose), self, {load32(stream + kCbData)});
            store32(result, 1);
            break;
        default:
            return leave_to_unknown_case(*this, entry);
    }
    if (load32(stream + kOwned) != 0) eng_steps::call_slot2(*this, eng::kReturnHook, free_list(), stream, self);
    leave_with(load32(result));
}

// (type, mode, data) -> a stream from the free list, or 0; a record that fails its set-up goes
// back at once.
GUEST_FUNCTION(EngStreamOpen, 0x1B0B6D) {
    constexpr GuestVa self = gva::EngStreamOpen;
    frame_enter(4);
    const GuestVa stream = cpu.ebp - 4;
    store32(stream, eng_steps::call_slot1(*this, eng::kTakeHook, free_list(), self));
    if (load32(stream) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamInit, self, {load32(stream), 1, arg32(0), arg32(1), arg32(2)}) == 0) {
        eng_steps::call_slot2(*this, eng::kReturnHook, free_list(), load32(stream), self);
        return leave_with(0);
    }
    leave_with(load32(stream));
}
