// The builders that queue file requests in the current group, and the services with which
// their callers observe, cancel and release them.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/file_requests.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace guest {
namespace {
// Copies a caller's text into a request area of `bytes` bytes, keeping at most bytes - 1
// characters; a null text stays the empty text of the zero-filled request.
void copy_text(Routine& rt, GuestVa area, GuestVa text, uint32_t bytes, GuestVa entry) {
    if (text != 0) {
        push32(bytes);
        push32(text);
        push32(area);
        rt.call(gva::CrtStrncpy, entry);
        pop_args(12);
    }
    store8(area + bytes - 1, 0);
}

// The steps every builder shares: no request without a group or a free slot (0); the kind's
// fields filled by fill(request), the completion routine and its argument taken from the
// arguments at callback_arg and the next, then queued with the priority; a request alone in
// the queue is started before the builder returns. Answers the request. A priority taken from
// the arguments is read before the frame is made.
template <typename Fill>
void build_request(Routine& rt, GuestVa entry, uint32_t kind, uint32_t priority, unsigned callback_arg, Fill fill) {
    frame_enter(4);
    const GuestVa request = cpu.ebp - 4;
    if (load32(kCurrentGroup) == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    rt.call(gva::TakeRequest, entry);
    store32(request, cpu.eax);
    if (load32(request) == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    const GuestVa r = load32(request);
    fill(r);
    store32(r + kReqCallback, arg32(callback_arg));
    store32(r + kReqCallbackArg, arg32(callback_arg + 1));
    store32(r + kReqKind, kind);
    store32(r + kReqState, kStateNew);
    push32(priority);
    push32(r);
    rt.call(gva::QueueRequest, entry);
    pop_args(8);
    rt.call(gva::GetQueuedRequestCount, entry);
    if (cpu.eax == 1) rt.call(gva::RunFileRequests, entry);
    cpu.eax = load32(request);
    frame_leave();
    ret();
}

// The builders of the requests that carry only a file.
void build_file_request(Routine& rt, GuestVa entry, uint32_t kind) {
    build_request(rt, entry, kind, kDefaultPriority, 1, [](GuestVa r) { store32(r + kReqFile, arg32(0)); });
}
}  // namespace
}  // namespace guest

// QueueExists(name, callback, callbackArg)
GUEST_FUNCTION(QueueExists, 0x07B5C1) {
    guest::build_request(*this, gva::QueueExists, kKindExists, kDefaultPriority, 1, [this](GuestVa r) {
        guest::copy_text(*this, r + kReqName, arg32(0), kReqNameBytes, gva::QueueExists);
        store32(r + kReqArgA, r + kReqName);
    });
}

// QueueOpen(name, mode, callback, callbackArg)
GUEST_FUNCTION(QueueOpen, 0x07B659) {
    guest::build_request(*this, gva::QueueOpen, kKindOpen, kDefaultPriority, 2, [this](GuestVa r) {
        guest::copy_text(*this, r + kReqName, arg32(0), kReqNameBytes, gva::QueueOpen);
        guest::copy_text(*this, r + kReqMode, arg32(1), kReqModeBytes, gva::QueueOpen);
        store32(r + kReqArgA, r + kReqName);
        store32(r + kReqArgB, r + kReqMode);
    });
}

// QueueClose(file, callback, callbackArg)
GUEST_FUNCTION(QueueClose, 0x07B71C) { guest::build_file_request(*this, gva::QueueClose, kKindClose); }

// QueueRead(buffer, elementSize, elementCount, file, priority, callback, callbackArg)
GUEST_FUNCTION(QueueRead, 0x07B792) {
    guest::build_request(*this, gva::QueueRead, kKindRead, stack_arg32(4), 5, [](GuestVa r) {
        store32(r + kReqArgA, arg32(0));
        store32(r + kReqElementSize, arg32(1));
        store32(r + kReqElementCount, arg32(2));
        store32(r + kReqFile, arg32(3));
    });
}

// QueueSeek(file, offset, origin, priority, callback, callbackArg)
GUEST_FUNCTION(QueueSeek, 0x07B825) {
    guest::build_request(*this, gva::QueueSeek, kKindSeek, stack_arg32(3), 4, [](GuestVa r) {
        store32(r + kReqFile, arg32(0));
        store32(r + kReqArgA, arg32(1));
        store32(r + kReqArgB, arg32(2));
    });
}

// QueueTell(file, callback, callbackArg)
GUEST_FUNCTION(QueueTell, 0x07B8AF) { guest::build_file_request(*this, gva::QueueTell, kKindTell); }

// QueueEofTest(file, callback, callbackArg)
GUEST_FUNCTION(QueueEofTest, 0x07B925) { guest::build_file_request(*this, gva::QueueEofTest, kKindEofTest); }

// CancelRequest(request): the head read is stopped and completes at its read's next completion;
// any other request leaves the queue and is cancelled at once.
GUEST_FUNCTION(CancelRequest, 0x07B99B) {
    frame_enter();
    const GuestVa r = arg32(0);
    if (r == 0) {
        frame_leave();
        ret();
        return;
    }
    if (load32(r + kReqKind) == kKindRead) {
        call(gva::GetQueueHead, gva::CancelRequest);
        if (cpu.eax == r) {
            push32(load32(r + kReqFile));
            call(gva::StopFileRead, gva::CancelRequest);
            pop_args(4);
            frame_leave();
            ret();
            return;
        }
    }
    push32(r);
    call(gva::RemoveQueuedRequest, gva::CancelRequest);
    pop_args(4);
    if (load32(r + kReqState) != kStateCompleted) {
        if (load32(r + kReqKind) == kKindRead)
            store32(r + kReqTransferred, load32(load32(r + kReqFile) + kFileDelivered));
        store32(r + kReqState, kStateCancelled);
        store32(r + kReqFlags, load32(r + kReqFlags) | kReqDone);
    }
    frame_leave();
    ret();
}

// IsRequestDone(request): the done bit; 1 for no request.
GUEST_FUNCTION(IsRequestDone, 0x07BA12) {
    frame_enter();
    cpu.eax = arg32(0) == 0 ? 1 : (load32(arg32(0) + kReqFlags) >> 1) & 1;
    frame_leave();
    ret();
}

// GetRequestBytes(request): the bytes a read delivered; 0 for no request.
GUEST_FUNCTION(GetRequestBytes, 0x07BA2F) {
    frame_enter();
    cpu.eax = arg32(0) == 0 ? 0 : load32(arg32(0) + kReqTransferred);
    frame_leave();
    ret();
}

// ReleaseRequest(request): the caller is finished with the request. A done request's slot is
// free at once; one that is not done is only marked, and freed once it is done.
GUEST_FUNCTION(ReleaseRequest, 0x07BA52) {
    frame_enter();
    const GuestVa r = arg32(0);
    if (r != 0) {
        if (load32(r + kReqState) == kStateFinished) call(gva::CompleteHeadRequest, gva::ReleaseRequest);
        if ((load32(r + kReqFlags) & kReqDone) == 0) {
            store32(r + kReqFlags, load32(r + kReqFlags) | kReqReleaseWhenDone);
        } else {
            push32(r);
            call(gva::FreeRequest, gva::ReleaseRequest);
            pop_args(4);
        }
    }
    frame_leave();
    ret();
}
