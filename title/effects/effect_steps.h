#pragma once
// Helpers shared by several effect routines take their x87 steps and guest calls from the object
// they are given (template <class X> void steps(X& x, ...) { x.fld_f32(...); x.call(...); }), so
// one text serves a routine body that works on the register file and one whose values stay in
// host registers. RoutineSteps is the register file's steps with the table's calls beside them.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

namespace guest {
struct RoutineSteps : X87File {
    static void call(GuestVa target, GuestVa return_va) { guest::call(target, return_va); }
    static void call_indirect(GuestVa target, GuestVa return_va) { ::call_indirect(target, return_va); }
    static uint32_t call_cdecl(GuestVa target, GuestVa return_va, std::initializer_list<uint32_t> args = {}) {
        return guest::call_cdecl(target, return_va, args);
    }
};
}  // namespace guest
