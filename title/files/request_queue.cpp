// The loader's request group: a doubly linked list of file requests ordered by priority, whose
// head is the request being executed. Every queue routine works on the current group.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/loader_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(SetOnceFlag, 0x024550)

using namespace loader;

namespace guest {
namespace {
uint32_t group() { return load32(kCurrentGroup); }

// The head or tail word of the current group, 0 without a group.
void answer_group_end(uint32_t field) {
    frame_enter();
    cpu.eax = group() != 0 ? load32(group() + field) : 0;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// CreateRequestGroup(): a new empty group in use, or 0 when the one group is taken.
GUEST_FUNCTION(CreateRequestGroup, 0x07C9E0) {
    frame_enter(4);
    call(gva::TakeRequestGroup, gva::CreateRequestGroup);
    store32(cpu.ebp - 4, cpu.eax);
    if (load32(cpu.ebp - 4) != 0) {
        store32(load32(cpu.ebp - 4) + kGroupHead, 0);
        store32(load32(cpu.ebp - 4) + kGroupTail, 0);
        store16(load32(cpu.ebp - 4) + kGroupCount16, 0);
        store16(load32(cpu.ebp - 4) + kGroupFlags16, load16(load32(cpu.ebp - 4) + kGroupFlags16) | 1);
    }
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// DestroyRequestGroup(group): unlinks every request of the group (they stay in use), puts the
// previous current group back (0 when that was this group) and frees the group. -1 for a null
// group, else 0.
GUEST_FUNCTION(DestroyRequestGroup, 0x07CA27) {
    frame_enter(4);
    if (arg32(0) == 0) {
        cpu.eax = 0xFFFFFFFFu;
    } else {
        push32(arg32(0));
        call(gva::SetCurrentRequestGroup, gva::DestroyRequestGroup);
        pop_args(4);
        store32(cpu.ebp - 4, cpu.eax);
        while (load16(arg32(0) + kGroupCount16) != 0) call(gva::PopQueueHead, gva::DestroyRequestGroup);
        push32(load32(cpu.ebp - 4) == arg32(0) ? 0 : load32(cpu.ebp - 4));
        call(gva::SetCurrentRequestGroup, gva::DestroyRequestGroup);
        pop_args(4);
        push32(arg32(0));
        call(gva::FreeRequestGroup, gva::DestroyRequestGroup);
        pop_args(4);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// SetCurrentRequestGroup(group): answers the group that was current.
GUEST_FUNCTION(SetCurrentRequestGroup, 0x07CA7E) {
    frame_enter();
    cpu.eax = load32(kCurrentGroup);
    store32(kCurrentGroup, arg32(0));
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetCurrentRequestGroup, 0x07CA9A) {
    frame_enter();
    cpu.eax = load32(kCurrentGroup);
    frame_leave();
    ret();
}

// GetQueuedRequestCount(): the current group's count, -1 without a group.
GUEST_FUNCTION(GetQueuedRequestCount, 0x07CAA4) {
    frame_enter();
    cpu.eax = guest::group() != 0 ? load16(guest::group() + kGroupCount16) : 0xFFFFFFFFu;
    frame_leave();
    ret();
}

// QueueRequest(request, priority): inserts the request after the head, before the first request
// of lower priority, after those of equal priority; the head is never displaced. -1 without a
// group or request, else 0.
GUEST_FUNCTION(QueueRequest, 0x07CAC0) {
    frame_enter(4);
    const GuestVa c = cpu.ebp - 4;
    if (guest::group() == 0 || arg32(0) == 0) {
        cpu.eax = 0xFFFFFFFFu;
        frame_leave();
        ret();
        return;
    }
    call(gva::SetOnceFlag, gva::QueueRequest);
    const GuestVa g = guest::group(), req = arg32(0);
    store16(g + kGroupCount16, static_cast<uint16_t>(load16(g + kGroupCount16) + 1));
    store32(req + kReqPriority, arg32(1));
    if (load32(g + kGroupHead) == 0) {
        store32(g + kGroupHead, req);
        store32(g + kGroupTail, req);
        store32(req + kReqPrev, 0);
        store32(req + kReqNext, 0);
    } else {
        for (store32(c, load32(load32(g + kGroupHead) + kReqNext)); load32(c) != 0;
             store32(c, load32(load32(c) + kReqNext))) {
            if (load_s32(load32(c) + kReqPriority) < static_cast<int32_t>(arg32(1))) break;
        }
        if (load32(c) != 0) {
            store32(req + kReqPrev, load32(load32(c) + kReqPrev));
            if (load32(req + kReqPrev) == 0)
                store32(g + kGroupHead, req);
            else
                store32(load32(req + kReqPrev) + kReqNext, req);
            store32(req + kReqNext, load32(c));
            store32(load32(c) + kReqPrev, req);
        } else {
            store32(req + kReqPrev, load32(g + kGroupTail));
            store32(load32(g + kGroupTail) + kReqNext, req);
            store32(g + kGroupTail, req);
        }
    }
    call(gva::EmptyStub, gva::QueueRequest);
    cpu.eax = 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetQueueHead, 0x07CBD3) { guest::answer_group_end(kGroupHead); }
GUEST_FUNCTION(GetQueueTail, 0x07CBFA) { guest::answer_group_end(kGroupTail); }

// PopQueueHead(): the head, unlinked; 0 without a group or with an empty one.
GUEST_FUNCTION(PopQueueHead, 0x07CC22) {
    frame_enter(4);
    const GuestVa node = cpu.ebp - 4;
    cpu.eax = 0;
    if (guest::group() != 0 && load16(guest::group() + kGroupCount16) != 0) {
        call(gva::SetOnceFlag, gva::PopQueueHead);
        const GuestVa g = guest::group();
        store16(g + kGroupCount16, static_cast<uint16_t>(load16(g + kGroupCount16) - 1));
        store32(node, load32(g + kGroupHead));
        store32(g + kGroupHead, load32(load32(node) + kReqNext));
        if (load16(g + kGroupCount16) != 0)
            store32(load32(g + kGroupHead) + kReqPrev, 0);
        else
            store32(g + kGroupTail, 0);
        store32(load32(node) + kReqNext, 0);
        store32(load32(node) + kReqPrev, 0);
        call(gva::EmptyStub, gva::PopQueueHead);
        cpu.eax = load32(node);
    }
    frame_leave();
    ret();
}

// RemoveQueuedRequest(request): unlinks a queued request; its own links are left as they were.
// A request that is not queued is left alone.
GUEST_FUNCTION(RemoveQueuedRequest, 0x07CCB4) {
    frame_enter();
    if (guest::group() != 0 && load32(guest::group() + kGroupHead) != 0) {
        push32(arg32(0));
        call(gva::IsRequestQueued, gva::RemoveQueuedRequest);
        pop_args(4);
        if (cpu.eax != 0) {
            const GuestVa g = guest::group(), req = arg32(0);
            if (load32(g + kGroupHead) == req) {
                call(gva::PopQueueHead, gva::RemoveQueuedRequest);
            } else {
                call(gva::SetOnceFlag, gva::RemoveQueuedRequest);
                store16(g + kGroupCount16, static_cast<uint16_t>(load16(g + kGroupCount16) - 1));
                if (load32(req + kReqPrev) != 0) store32(load32(req + kReqPrev) + kReqNext, load32(req + kReqNext));
                if (load32(req + kReqNext) != 0) store32(load32(req + kReqNext) + kReqPrev, load32(req + kReqPrev));
                if (load32(g + kGroupTail) == req) store32(g + kGroupTail, load32(req + kReqPrev));
                call(gva::EmptyStub, gva::RemoveQueuedRequest);
            }
        }
    }
    frame_leave();
    ret();
}

// IsRequestQueued(request): 1 when the request is linked in the current group.
GUEST_FUNCTION(IsRequestQueued, 0x07CD55) {
    frame_enter(4);
    const GuestVa c = cpu.ebp - 4;
    cpu.eax = 0;
    if (guest::group() == 0) {  // only called with a group current; nothing is queued without one
        frame_leave();
        ret();
        return;
    }
    for (store32(c, load32(guest::group() + kGroupHead)); load32(c) != 0; store32(c, load32(load32(c) + kReqNext))) {
        if (load32(c) == arg32(0)) {
            cpu.eax = 1;
            break;
        }
    }
    frame_leave();
    ret();
}
