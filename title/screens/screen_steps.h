#pragma once
// Steps the screens' routines share.
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/screens/screen_items.h"

namespace guest {
// An item's point moved by the floats at dx and dy, or back by them, each sum stored as the
// item's float (so moving back keeps the rounding of both steps).
inline void move_screen_item(Routine& rt, GuestVa item, GuestVa dx, GuestVa dy, bool back) {
    for (const auto& [field, d] : {std::pair{screens::kItemX, dx}, std::pair{screens::kItemY, dy}}) {
        rt.fld_f32(item + field);
        if (back)
            rt.fsub(loadf32(d));
        else
            rt.fadd(loadf32(d));
        rt.fstp_f32(item + field);
    }
}

// One coordinate of a screen item in effect space: (a - b) / the axis's divisor + an origin,
// the fields at a and b floats of two items, the result stored as a float at out.
inline void effect_coordinate(Routine& rt, GuestVa a, GuestVa b, GuestVa divisor, GuestVa origin, GuestVa out) {
    rt.fld_f32(a);
    rt.fsub(loadf32(b));
    rt.fdiv(K(divisor));
    rt.fadd(K(origin));
    rt.fstp_f32(out);
}
}  // namespace guest

namespace guest {
// The case a jump-table entry names in a routine whose case bodies lie in case order in its own
// code, between its entry and the table that follows it: the rank of the entry's label among the
// table's distinct labels, or -1 for a label outside that code (followed as an indirect jump).
inline int body_case(GuestVa routine, GuestVa table, uint32_t count, uint32_t index) {
    const GuestVa label = load32(table + 4 * index);
    if (label < routine || label >= table) return -1;
    int rank = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa other = load32(table + 4 * i);
        bool seen = false;
        for (uint32_t j = 0; j < i; ++j) seen = seen || load32(table + 4 * j) == other;
        if (!seen && other >= routine && other < label) ++rank;
    }
    return rank;
}
}  // namespace guest
