// The effect system's two fixed pools and its effect lists: group records chained through +76,
// particle records chained through +60, the routines that take particles into the current group
// (from the free list, or stolen from another group for a group that keeps its own), give them
// back, and link a group into its list beside the groups of its texture.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"

using namespace effects;

namespace guest {
namespace {

// The group chain: record i names record i + 1, the last one ends it. The heads are the image's.
void chain_groups() {
    for (uint32_t i = 0; i + 1 < kGroupCount; ++i)
        store32(kGroupRecords + kGroupBytes * i + kGroupNext, kGroupRecords + kGroupBytes * (i + 1));
    store32(kGroupRecords + kGroupBytes * (kGroupCount - 1) + kGroupNext, 0);
}

// The child becomes the first child of the current group.
void attach_to_current(GuestVa child) {
    const GuestVa group = load32(kCurrentGroup);
    store32(child + kChildNext, load32(group + kGroupFirst));
    store32(group + kGroupFirst, child);
    store32(group + kGroupChildren, load32(group + kGroupChildren) + 1);
}

// TakePoolObject(template, kind), and with a value for +4 TakePoolObjectEx: a copy of the
// template with age 0, measure 0 and the kind, as the current group's first child; nothing when
// the pool is empty. Without a current group nothing is taken either: the title's form would link
// the child through address 0 and lose it from the pool.
void take_copy(Routine& rt, GuestVa self, bool with_value) {
    frame_enter();
    const GuestVa head = load32(kChildFreeHead);
    if (head != 0 && load32(kCurrentGroup) != 0) {
        store32(kChildFreeHead, load32(head + kChildNext));
        push32(arg32(0));
        push32(head);
        rt.call(gva::CopyChildObject, self);
        pop_args(8);
        store32(head + kChildMeasure, 0);
        store16(head + kChildAge, 0);
        store8(head + kChildKind, arg32(1));
        if (with_value) store32(head + 4, arg32(2));
        attach_to_current(head);
    }
    frame_leave();
    ret();
}

// TakePoolObjects and TakePoolObjectsEx: the single take, n times (the count argument is the
// last one); a copy of n counts down and the loop stops when it was below 1 before its decrement.
void take_n(Routine& rt, GuestVa self, GuestVa take, uint32_t args) {
    frame_enter(4);
    const GuestVa n = cpu.ebp - 4;
    store32(n, arg32(args));
    for (;;) {
        const int32_t before = static_cast<int32_t>(load32(n));
        store32(n, before - 1);
        if (before < 1) break;
        for (uint32_t i = args; i-- > 0;) push32(arg32(i));
        rt.call(take, self);
        pop_args(4 * args);
    }
    frame_leave();
    ret();
}

}  // namespace
}  // namespace guest

// InitEffectSystem(): chains all 3,072 particle records and all 125 group records in index order
// and fills the sine table, entry i the sine of ((i x k1) x k2) / k3 through the run-time's sin
// of a double. Neither free-list head nor any list head is written.
GUEST_FUNCTION(InitEffectSystem, 0x079BC0) {
    frame_enter();
    for (uint32_t i = 0; i + 1 < kChildCount; ++i)
        store32(kChildRecords + kChildBytes * i + kChildNext, kChildRecords + kChildBytes * (i + 1));
    store32(kChildRecords + kChildBytes * (kChildCount - 1) + kChildNext, 0);
    chain_groups();
    for (uint32_t i = 0; i < kSineEntries; ++i) {
        fld(static_cast<double>(static_cast<int32_t>(i)));
        fmul(K(0x23120C));
        fmul(K(0x23121C));
        fdiv(K(0x231A4C));
        cpu.esp -= 8;
        fstp_f64(cpu.esp);
        call(gva::CrtSin, gva::InitEffectSystem);
        pop_args(8);
        fstp_f32(kSineTable + 4 * i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(InitEffectGroupPool, 0x0799CA) {
    frame_enter();
    chain_groups();
    frame_leave();
    ret();
}

// TakeGroupObject(size): the head of the group free list (the size is not read), or 0.
GUEST_FUNCTION(TakeGroupObject, 0x079A17) {
    frame_enter();
    const GuestVa group = load32(kGroupFreeHead);
    if (group != 0) store32(kGroupFreeHead, load32(group + kGroupNext));
    cpu.eax = group;
    frame_leave();
    ret();
}

GUEST_FUNCTION(ReturnGroupObject, 0x079A3F) {
    frame_enter();
    store32(arg32(0) + kGroupNext, load32(kGroupFreeHead));
    store32(kGroupFreeHead, arg32(0));
    frame_leave();
    ret();
}

// TakePoolObjectOrSteal(): a free particle, or, for a current group that keeps its particles, the
// first particle of the first group that does not (list 1 searched before list 0); cleared of its
// age, angles, measure and mark and attached to the current group. 0 when there is none, and
// also when there is no current group (the title's form would attach through address 0).
GUEST_FUNCTION(TakePoolObjectOrSteal, 0x076F10) {
    frame_enter();
    GuestVa child = 0;
    if (load32(kCurrentGroup) != 0) {
        child = load32(kChildFreeHead);
        if (child != 0) {
            store32(kChildFreeHead, load32(child + kChildNext));
        } else if ((load16(load32(kCurrentGroup) + kGroupFlags) & kFlagKeep) != 0) {
            GuestVa victim = 0;
            for (GuestVa head : {kList1, kList0}) {
                for (GuestVa g = load32(head); g != 0; g = load32(g + kGroupNext)) {
                    if ((load16(g + kGroupFlags) & kFlagKeep) == 0 && load32(g + kGroupFirst) != 0) {
                        victim = g;
                        break;
                    }
                }
                if (victim != 0) break;
            }
            if (victim != 0) {
                child = load32(victim + kGroupFirst);
                store32(victim + kGroupFirst, load32(child + kChildNext));
                store32(victim + kGroupChildren, load32(victim + kGroupChildren) - 1);
            }
        }
        if (child != 0) {
            store8(child + kChildMark, 0);
            store16(child + kChildAngle, 0);
            store16(child + kChildAngleStep, 0);
            store16(child + kChildAge, 0);
            store32(child + kChildMeasure, 0);
            guest::attach_to_current(child);
        }
    }
    cpu.eax = child;
    frame_leave();
    ret();
}

// CopyChildObject(dst, src): 64 bytes, as four runs of four words.
GUEST_FUNCTION(CopyChildObject, 0x07703E) {
    frame_enter();
    for (uint32_t run = 0; run < 4; ++run)
        for (uint32_t w = 0; w < 4; ++w) store32(arg32(0) + 16 * run + 4 * w, load32(arg32(1) + 16 * run + 4 * w));
    frame_leave();
    ret();
}

GUEST_FUNCTION(TakePoolObject, 0x0770FA) {
    guest::take_copy(*this, gva::TakePoolObject, false);
}
GUEST_FUNCTION(TakePoolObjectEx, 0x07717E) {
    guest::take_copy(*this, gva::TakePoolObjectEx, true);
}
GUEST_FUNCTION(TakePoolObjects, 0x07720A) {
    guest::take_n(*this, gva::TakePoolObjects, gva::TakePoolObject, 2);
}
GUEST_FUNCTION(TakePoolObjectsEx, 0x077231) {
    guest::take_n(*this, gva::TakePoolObjectsEx, gva::TakePoolObjectEx, 3);
}

// ReleaseChildObject(group, link): the child *link names is unlinked (the link takes its
// successor), goes to the front of the free list, and the group counts one child less.
GUEST_FUNCTION(ReleaseChildObject, 0x07725C, 0x07729A) {
    frame_enter();
    const GuestVa child = load32(arg32(1));
    store32(arg32(1), load32(child + kChildNext));
    store32(child + kChildNext, load32(kChildFreeHead));
    store32(kChildFreeHead, child);
    store32(arg32(0) + kGroupChildren, load32(arg32(0) + kGroupChildren) - 1);
    frame_leave();
    ret();
}

// ReleaseObjectChain(link): every particle from *link on goes to the free list, front to back;
// *link keeps its value.
GUEST_FUNCTION(ReleaseObjectChain, 0x07A463) {
    frame_enter();
    GuestVa child = load32(arg32(0));
    while (child != 0) {
        const GuestVa next = load32(child + kChildNext);
        store32(child + kChildNext, load32(kChildFreeHead));
        store32(kChildFreeHead, child);
        child = next;
    }
    frame_leave();
    ret();
}

// LinkEffectGroup(group): into list 0 (screen-space) or 1, in front of the first group with the
// same texture, else at the end, so groups of one texture stay together.
GUEST_FUNCTION(LinkEffectGroup, 0x079F5F) {
    frame_enter();
    GuestVa link = (load16(arg32(0) + kGroupFlags) & kFlagScreen) != 0 ? kList0 : kList1;
    while (load32(link) != 0 && load32(load32(link) + kGroupTexture) != load32(arg32(0) + kGroupTexture))
        link = load32(link) + kGroupNext;
    store32(arg32(0) + kGroupNext, load32(link));
    store32(link, arg32(0));
    frame_leave();
    ret();
}
