// The file loader's five pools: loader files, archive records, archive streams, file requests
// and request groups, each one block of fixed-size elements sized once at start-up, handed out
// by a ring search from a cursor and marked by an in-use bit of the element.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(SetOnceFlag, 0x024550)
GUEST_EXTERN(SndAlloc, 0x022460)
GUEST_EXTERN(SndFree, 0x0224CB)

using namespace loader;

namespace guest {
namespace {

struct Pool {
    GuestVa base, cursor;
    uint32_t count, size, flag;
};
// In the order SizeLoaderPools handles them; archive records and streams share a flag bit.
constexpr Pool kPools[] = {
    {kFileBase, kFileCursor, kFileCount, kFileSize, 0x1},
    {kArchiveBase, kArchiveCursor, kArchiveCount, kArchiveSize, 0x2},
    {kStreamBase, kStreamCursor, kStreamCount, kStreamSize, 0x2},
    {kRequestBase, kRequestCursor, kRequestCount, kRequestSize, 0x4},
    {kGroupBase, kGroupCursor, kGroupCount, kGroupSize, 0x10},
};

// A take routine: the next free element of the pool, cleared and marked in use by bit 0 of its
// word (or 16-bit word) at in_use; 0 when the pool is exhausted or not allocated.
void take_element(Routine& rt, GuestVa entry, const Pool& p, GuestVa is_free, uint32_t in_use, bool in_use16) {
    frame_enter(4);
    rt.call(gva::SetOnceFlag, entry);
    push32(is_free);
    push32(p.cursor);
    push32(p.size);
    push32(p.count);
    push32(load32(p.base));
    rt.call(gva::TakeNextFree, entry);
    pop_args(20);
    store32(cpu.ebp - 4, cpu.eax);
    if (load32(cpu.ebp - 4) != 0) {
        push32(p.size);
        push32(0);
        push32(load32(cpu.ebp - 4));
        rt.call(gva::CrtMemset, entry);
        pop_args(12);
        GuestVa e = load32(cpu.ebp - 4) + in_use;
        if (in_use16)
            store16(e, load16(e) | 1);
        else
            store32(e, load32(e) | 1);
    }
    rt.call(gva::EmptyStub, entry);
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// A free routine: clears the in-use bit of the element (the first argument).
void free_element(Routine& rt, GuestVa entry, uint32_t in_use, bool in_use16) {
    frame_enter();
    rt.call(gva::SetOnceFlag, entry);
    GuestVa e = arg32(0) + in_use;
    if (in_use16)
        store16(e, load16(e) & ~1u);
    else
        store32(e, load32(e) & ~1u);
    rt.call(gva::EmptyStub, entry);
    frame_leave();
    ret();
}

// An is-free predicate: 1 while bit 0 of the in-use word of the element is clear.
void element_free(uint32_t in_use, bool in_use16) {
    frame_enter();
    GuestVa e = arg32(0) + in_use;
    cpu.eax = ((in_use16 ? load16(e) : load32(e)) & 1) == 0 ? 1 : 0;
    frame_leave();
    ret();
}

}  // namespace
}  // namespace guest

// SizeLoaderPools(flags): each pool whose flag bit is set and that has no block gets one
// (zero-filled, cursor on element 0); each pool whose bit is clear and that has a block loses
// it. A pool the heap refuses stays unallocated.
GUEST_FUNCTION(SizeLoaderPools, 0x07C390) {
    frame_enter();
    for (const Pool& p : kPools) {
        if ((arg32(0) & p.flag) != 0) {
            if (load32(p.base) != 0) continue;
            push32(p.count * p.size);
            push32(0);
            call(gva::SndAlloc, gva::SizeLoaderPools);
            pop_args(8);
            store32(p.cursor, cpu.eax);
            store32(p.base, load32(p.cursor));
            // The title clears the block again whatever the heap answered; a refused block has
            // nothing to clear.
            if (load32(p.base) != 0) {
                push32(p.count * p.size);
                push32(0);
                push32(load32(p.base));
                call(gva::CrtMemset, gva::SizeLoaderPools);
                pop_args(12);
            }
        } else if (load32(p.base) != 0) {
            push32(load32(p.base));
            call(gva::SndFree, gva::SizeLoaderPools);
            pop_args(4);
            store32(p.cursor, 0);
            store32(p.base, 0);
        }
    }
    frame_leave();
    ret();
}

// TakeNextFree(base, count, size, cursor address, is-free predicate): the element the cursor
// holds (or, with the cursor at 0, the first free one found from the base); the cursor then
// moves to the next free element after it in ring order, or to 0 when there is none. The
// predicate is called as an indirect call with the element.
GUEST_FUNCTION(TakeNextFree, 0x07C63B) {
    frame_enter(12);
    const GuestVa last = cpu.ebp - 4, found = cpu.ebp - 8, e = cpu.ebp - 12;
    auto is_free = [&](GuestVa element) {
        push32(element);
        call_indirect(arg32(4), gva::TakeNextFree);
        pop_args(4);
        return cpu.eax != 0;
    };
    cpu.eax = 0;
    // A pool without a block has nothing to hand out.
    if (arg32(0) != 0) {
        store32(last, arg32(0) + (arg32(1) - 1) * arg32(2));
        store32(found, load32(arg32(3)));
        if (load32(found) == 0) {
            for (store32(e, arg32(0)); load32(e) <= load32(last); store32(e, load32(e) + arg32(2))) {
                if (is_free(load32(e))) {
                    store32(found, load32(e));
                    break;
                }
            }
        }
        if (load32(found) != 0) {
            store32(e, load32(found));
            do {
                store32(e, load32(e) + arg32(2));
                if (load32(e) > load32(last)) store32(e, arg32(0));
                if (is_free(load32(e))) break;
            } while (load32(e) != load32(found));
            store32(arg32(3), load32(e) != load32(found) ? load32(e) : 0);
            cpu.eax = load32(found);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(TakeLoaderFile, 0x07C5DE) {
    guest::take_element(*this, gva::TakeLoaderFile, kPools[0], gva::IsLoaderFileFree, 0, false);
}
GUEST_FUNCTION(IsLoaderFileFree, 0x07C6FC) { guest::element_free(0, false); }
GUEST_FUNCTION(FreeLoaderFile, 0x07C70E) { guest::free_element(*this, gva::FreeLoaderFile, 0, false); }

GUEST_FUNCTION(TakeArchiveRecord, 0x07C72A) {
    guest::take_element(*this, gva::TakeArchiveRecord, kPools[1], gva::IsArchiveRecordFree, 4, false);
}
GUEST_FUNCTION(IsArchiveRecordFree, 0x07C783) { guest::element_free(4, false); }
GUEST_FUNCTION(FreeArchiveRecord, 0x07C796) { guest::free_element(*this, gva::FreeArchiveRecord, 4, false); }

GUEST_FUNCTION(TakeArchiveStream, 0x07C7B4) {
    guest::take_element(*this, gva::TakeArchiveStream, kPools[2], gva::IsArchiveStreamFree, 0, false);
}
GUEST_FUNCTION(IsArchiveStreamFree, 0x07C811) { guest::element_free(0, false); }
GUEST_FUNCTION(FreeArchiveStream, 0x07C823) { guest::free_element(*this, gva::FreeArchiveStream, 0, false); }

GUEST_FUNCTION(TakeRequest, 0x07C83F) {
    guest::take_element(*this, gva::TakeRequest, kPools[3], gva::IsRequestFree, kReqFlags, false);
}
GUEST_FUNCTION(IsRequestFree, 0x07C898) { guest::element_free(kReqFlags, false); }
GUEST_FUNCTION(FreeRequest, 0x07C8AB) { guest::free_element(*this, gva::FreeRequest, kReqFlags, false); }

GUEST_FUNCTION(TakeRequestGroup, 0x07C943) {
    guest::take_element(*this, gva::TakeRequestGroup, kPools[4], gva::IsRequestGroupFree, kGroupFlags16, true);
}
GUEST_FUNCTION(IsRequestGroupFree, 0x07C99F) { guest::element_free(kGroupFlags16, true); }
GUEST_FUNCTION(FreeRequestGroup, 0x07C9B7) { guest::free_element(*this, gva::FreeRequestGroup, kGroupFlags16, true); }

// FreeFinishedRequests(): every request that is in use, done and marked for release when done
// is freed.
GUEST_FUNCTION(FreeFinishedRequests, 0x07C8C9) {
    frame_enter(4);
    call(gva::SetOnceFlag, gva::FreeFinishedRequests);
    if (load32(kRequestBase) != 0) {
        for (store32(cpu.ebp - 4, 0); load32(cpu.ebp - 4) < kRequestCount; store32(cpu.ebp - 4, load32(cpu.ebp - 4) + 1)) {
            GuestVa flags = load32(kRequestBase) + load32(cpu.ebp - 4) * kRequestSize + kReqFlags;
            if ((load32(flags) & 0x7) == 0x7) store32(flags, load32(flags) & ~1u);
        }
    }
    call(gva::EmptyStub, gva::FreeFinishedRequests);
    frame_leave();
    ret();
}
