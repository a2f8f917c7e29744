#pragma once
// What the animation routines share: calls in the title's conventions, and the end of a routine
// with a standard frame.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

namespace guest {
// The register file's steps with the calls beside them, for helpers written once for a
// routine's own steps: template <class X> void helper(X& x) { x.fld_f32(...); x.call(...); }.
struct FileSteps : X87File {
    static void call(GuestVa target, GuestVa return_va) { guest::call(target, return_va); }
    static uint32_t call_cdecl(GuestVa target, GuestVa return_va, std::initializer_list<uint32_t> args = {}) {
        return guest::call_cdecl(target, return_va, args);
    }
    static uint32_t call_cdecl_indirect(GuestVa code, GuestVa return_va, std::initializer_list<uint32_t> args = {}) {
        return guest::call_cdecl_indirect(code, return_va, args);
    }
    template <GuestFn Callee>
    static void call_inline(GuestVa target, GuestVa return_va) {
        guest::call_inline<Callee>(target, return_va);
    }
};
}  // namespace guest

namespace guest::anim_frame {
// eax = value, the frame left, returned (cdecl).
inline void leave_with(uint32_t value) {
    cpu.eax = value;
    frame_leave();
    ret();
}
inline void leave() {
    frame_leave();
    ret();
}
}  // namespace guest::anim_frame
