// The blocking front doors of the loader: each builds a request, drives the loader on the
// calling thread until the request is done, takes its result and releases it. The values of
// the routines when no request could be made (no loader, or all slots in use) are those of the
// title.
#include "host/core/translated.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
constexpr uint32_t kNoRequest = 0xFFFFFFFFu;
constexpr uint32_t kNewline = 0x0A;
}  // namespace

namespace guest {
namespace {
// The wait for a request built by the routine at entry: the alertable sleep lets read
// completions run, the pump executes the queue, until the request is done.
void wait_done(Routine& rt, GuestVa r, GuestVa entry) {
    while ((load32(r + kReqFlags) & kReqDone) == 0) {
        push32(1);
        push32(0);
        rt.call(gva::SysSleep, entry);
        rt.call(gva::RunFileRequests, entry);
    }
}

void release(Routine& rt, GuestVa r, GuestVa entry) {
    push32(r);
    rt.call(gva::ReleaseRequest, entry);
    pop_args(4);
}

// A whole blocking call: the request from the builder, or `none` when there is none; waited
// for, answered by result(request), released. The builder's arguments are read before the
// routine's frame is made.
template <typename Result>
void blocking_call(Routine& rt, GuestVa entry, GuestVa builder, std::initializer_list<uint32_t> args, uint32_t none,
                   Result result) {
    frame_enter(8);
    const GuestVa request = cpu.ebp - 4, value = cpu.ebp - 8;
    store32(request, call_cdecl(rt, builder, entry, args));
    if (load32(request) == 0) {
        cpu.eax = none;
    } else {
        wait_done(rt, load32(request), entry);
        store32(value, result(load32(request)));
        release(rt, load32(request), entry);
        cpu.eax = load32(value);
    }
    frame_leave();
    ret();
}

// LoaderReadS8/U16/U32: n bytes read into a local buffer, assembled least significant first;
// -1 without a request, and also after a short read (the title leaves the value undefined).
void read_value(Routine& rt, GuestVa entry, uint32_t n, bool sign_extend) {
    frame_enter(12);
    const GuestVa bytes = cpu.ebp - 4, request = cpu.ebp - 8, value = cpu.ebp - 12;
    store32(value, kNoRequest);
    push32(0);
    push32(0);
    push32(kDefaultPriority);
    push32(arg32(0));
    push32(n);
    push32(1);
    push32(bytes);
    rt.call(gva::QueueRead, entry);
    pop_args(28);
    store32(request, cpu.eax);
    if (load32(request) != 0) {
        wait_done(rt, load32(request), entry);
        if (load32(arg32(0) + kFileTransferred) == n) {
            uint32_t v = 0;
            for (uint32_t i = n; i-- > 0;) v = v << 8 | load8(bytes + i);
            if (sign_extend) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
            store32(value, v);
        }
        release(rt, load32(request), entry);
    }
    cpu.eax = load32(value);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// LoaderExists(name): 1 found, 0 not found.
GUEST_FUNCTION(LoaderExists, 0x07BD59) {
    guest::blocking_call(*this, gva::LoaderExists, gva::QueueExists, {stack_arg32(0), 0, 0}, kNoRequest,
                         [](GuestVa r) { return load32(r + kReqArgA); });
}

// LoaderOpen(name, mode): the LoaderFile, 0 when the open failed.
GUEST_FUNCTION(LoaderOpen, 0x07BDB8) {
    guest::blocking_call(*this, gva::LoaderOpen, gva::QueueOpen, {stack_arg32(0), stack_arg32(1), 0, 0}, 0,
                         [](GuestVa r) { return load32(r + kReqFile); });
}

// LoaderClose(file): 1.
GUEST_FUNCTION(LoaderClose, 0x07BE1A) {
    guest::blocking_call(*this, gva::LoaderClose, gva::QueueClose, {stack_arg32(0), 0, 0}, 0,
                         [](GuestVa) { return 1u; });
}

// LoaderRead(buffer, elementSize, elementCount, file): the whole elements read. An element size
// of 0 reads nothing and answers 0 (the title divides by it).
GUEST_FUNCTION(LoaderRead, 0x07BE6F) {
    if (stack_arg32(1) == 0) {
        cpu.eax = 0;
        ret();
        return;
    }
    guest::blocking_call(*this, gva::LoaderRead, gva::QueueRead,
                         {stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3), kDefaultPriority, 0, 0},
                         kNoRequest, [](GuestVa) {
                             // idiv; the one quotient it cannot hold (-2^31 / -1) wraps.
                             return static_cast<uint32_t>(static_cast<int64_t>(load_s32(arg32(3) + kFileTransferred)) /
                                                          load_s32(arg_addr(1)));
                         });
}

// LoaderSeek(file, offset, origin): 1.
GUEST_FUNCTION(LoaderSeek, 0x07BEE3) {
    guest::blocking_call(*this, gva::LoaderSeek, gva::QueueSeek,
                         {stack_arg32(0), stack_arg32(1), stack_arg32(2), kDefaultPriority, 0, 0}, kNoRequest,
                         [](GuestVa r) { return load32(r + kReqArgA); });
}

// LoaderTell(file): the position.
GUEST_FUNCTION(LoaderTell, 0x07BF4C) {
    guest::blocking_call(*this, gva::LoaderTell, gva::QueueTell, {stack_arg32(0), 0, 0}, kNoRequest,
                         [](GuestVa r) { return load32(r + kReqArgA); });
}

GUEST_FUNCTION(LoaderReadS8, 0x07BFA0) { guest::read_value(*this, gva::LoaderReadS8, 1, true); }
GUEST_FUNCTION(LoaderReadU16, 0x07C013) { guest::read_value(*this, gva::LoaderReadU16, 2, false); }
GUEST_FUNCTION(LoaderReadU32, 0x07C0AC) { guest::read_value(*this, gva::LoaderReadU32, 4, false); }

// LoaderReadBytes(file, buffer, count): the bytes read.
GUEST_FUNCTION(LoaderReadBytes, 0x07C171) {
    guest::blocking_call(*this, gva::LoaderReadBytes, gva::QueueRead,
                         {stack_arg32(1), 1, stack_arg32(2), stack_arg32(0), kDefaultPriority, 0, 0}, kNoRequest,
                         [](GuestVa) { return load32(arg32(0) + kFileTransferred); });
}

// LoaderReadLine(buffer, maximum, file): up to maximum bytes, cut at the first newline (which
// is dropped; the file then stands just after it); the buffer, or 0 when nothing was read. The
// buffer holds maximum + 1 bytes.
GUEST_FUNCTION(LoaderReadLine, 0x07C1DF) {
    frame_enter(8);
    const GuestVa n = cpu.ebp - 4, i = cpu.ebp - 8;
    push32(arg32(1));
    push32(arg32(0));
    push32(arg32(2));
    call(gva::LoaderReadBytes, gva::LoaderReadLine);
    pop_args(12);
    store32(n, cpu.eax);
    if (load32(n) == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    // Without a request n is -1: no byte is scanned and the text is empty.
    for (store32(i, 0); load_s32(i) < load_s32(n); store32(i, load32(i) + 1)) {
        if (load8(arg32(0) + load32(i)) == kNewline) {
            push32(1);
            push32(load32(i) - load32(n) + 1);
            push32(arg32(2));
            call(gva::LoaderSeek, gva::LoaderReadLine);
            pop_args(12);
            break;
        }
    }
    store8(arg32(0) + load32(i), 0);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// LoaderAtEnd(file): 1 when the position is at or beyond the size.
GUEST_FUNCTION(LoaderAtEnd, 0x07C262) {
    guest::blocking_call(*this, gva::LoaderAtEnd, gva::QueueTell, {stack_arg32(0), 0, 0}, kNoRequest,
                         [](GuestVa r) { return load32(r + kReqArgA) >= load32(r + kReqArgB) ? 1u : 0u; });
}

// LoaderFileSize(name): the size of the named file, 0 when it cannot be opened.
GUEST_FUNCTION(LoaderFileSize, 0x07C2CA) {
    frame_enter(8);
    const GuestVa file = cpu.ebp - 4, size = cpu.ebp - 8;
    store32(size, 0);
    push32(kSizeQueryMode);
    push32(arg32(0));
    call(gva::LoaderOpen, gva::LoaderFileSize);
    pop_args(8);
    store32(file, cpu.eax);
    if (load32(file) != 0) {
        store32(size, load32(load32(file) + kFileLength));
        push32(load32(file));
        call(gva::LoaderClose, gva::LoaderFileSize);
        pop_args(4);
    }
    cpu.eax = load32(size);
    frame_leave();
    ret();
}
