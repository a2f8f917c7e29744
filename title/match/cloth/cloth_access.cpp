// The cloth module's outside interface beside creation and the step: fourteen accessors of one
// field of a cloth named by its id (each with its own text when no cloth has it), the destroy,
// which takes the cloth out of the list and gives back everything its creation made, and the
// drawing walk over the cloths that are not hidden.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/cloth/cloth_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleFree, 0x073E11)  // (block)

namespace guest {
namespace {
using namespace cloth;
constexpr GuestVa kEmptyList = 0x271C0C;
constexpr uint32_t kModelRender = 72;

// The look-up every accessor makes: the action on the cloth found, else the member's text; 0 for
// found, 1 for not.
template <typename Action>
void accessor(Routine& rt, GuestVa text, GuestVa self, Action action) {
    if (const GuestVa node = find_node(stack_arg32(0)); node != 0) {
        action(node, load32(node + kNodeParams));
        cpu.eax = 0;
    } else {
        call_cdecl(rt, gva::CrtPrintf, self, {text});
        cpu.eax = 1;
    }
    ret();
}

// A parameter word given out through the second argument, or set from it.
void get_param(Routine& rt, uint32_t field, GuestVa text, GuestVa self) {
    accessor(rt, text, self, [field](GuestVa, GuestVa params) { store32(stack_arg32(1), load32(params + field)); });
}
void set_param(Routine& rt, uint32_t field, GuestVa text, GuestVa self) {
    accessor(rt, text, self, [field](GuestVa, GuestVa params) { store32(params + field, stack_arg32(1)); });
}

// The point of the second and third arguments (column and row from 1).
GuestVa point_of(GuestVa node, GuestVa params) {
    const uint32_t index = (stack_arg32(2) - 1) * load32(params + kColumns) + (stack_arg32(1) - 1);
    return load32(load32(node + kNodePoints) + 4 * index);
}

// The point accessors: the action on the point of a cloth found. A column outside 1..columns or
// a row outside 1..rows names no point of the cloth (the title took a point pointer from beyond
// the table and wrote through it): nothing is read or written and the answer is 1, as for a
// missing cloth, without its text.
template <typename Action>
void point_accessor(Routine& rt, GuestVa text, GuestVa self, Action action) {
    if (const GuestVa node = find_node(stack_arg32(0)); node != 0) {
        const GuestVa params = load32(node + kNodeParams);
        if (stack_arg32(1) - 1 >= load32(params + kColumns) || stack_arg32(2) - 1 >= load32(params + kRows)) {
            cpu.eax = 1;
            return ret();
        }
    }
    accessor(rt, text, self, [action](GuestVa node, GuestVa params) { action(point_of(node, params)); });
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ClothGetPointTable, 0x0A8C73) {
    guest::accessor(*this, 0x271898, gva::ClothGetPointTable, [](GuestVa node, GuestVa) {
        store32(stack_arg32(1), load32(node + guest::cloth::kNodePoints));
    });
}
GUEST_FUNCTION(ClothGetColumns, 0x0A8CF3) { guest::get_param(*this, guest::cloth::kColumns, 0x2718E0, gva::ClothGetColumns); }
GUEST_FUNCTION(ClothGetRows, 0x0A8D5F) { guest::get_param(*this, guest::cloth::kRows, 0x271928, gva::ClothGetRows); }
GUEST_FUNCTION(ClothSetIterations, 0x0A8DCC) {
    guest::set_param(*this, guest::cloth::kIterations, 0x271970, gva::ClothSetIterations);
}
GUEST_FUNCTION(ClothGetIterations, 0x0A8E37) {
    guest::get_param(*this, guest::cloth::kIterations, 0x2719C0, gva::ClothGetIterations);
}

// (id, column, row, x, y, z): the point's position only; its build position and the geometry's
// vertex follow at the next step.
GUEST_FUNCTION(ClothSetPointPosition, 0x0A8EA4) {
    guest::point_accessor(*this, 0x271A10, gva::ClothSetPointPosition, [](GuestVa p) {
        for (uint32_t c = 0; c < 3; ++c) store32(p + guest::cloth::kPosition + 4 * c, stack_arg32(3 + c));
    });
}
GUEST_FUNCTION(ClothSetPointMovable, 0x0A8F72) {
    guest::point_accessor(*this, 0x271A60, gva::ClothSetPointMovable, [](GuestVa p) {
        store32(p + guest::cloth::kMovable, stack_arg32(3));
    });
}
GUEST_FUNCTION(ClothGetPointMovable, 0x0A8FF5) {
    guest::point_accessor(*this, 0x271AB0, gva::ClothGetPointMovable, [](GuestVa p) {
        store32(stack_arg32(3), load32(p + guest::cloth::kMovable));
    });
}
GUEST_FUNCTION(ClothGetMode, 0x0A907A) { guest::get_param(*this, guest::cloth::kMode, 0x271B00, gva::ClothGetMode); }
GUEST_FUNCTION(ClothSetMode, 0x0A90E7) { guest::set_param(*this, guest::cloth::kMode, 0x271B48, gva::ClothSetMode); }
GUEST_FUNCTION(ClothSetTimeStep, 0x0A9152) {
    guest::set_param(*this, guest::cloth::kTimeStep, 0x271B8C, gva::ClothSetTimeStep);
}
GUEST_FUNCTION(ClothGetTimeStep, 0x0A91BD) {
    guest::get_param(*this, guest::cloth::kTimeStep, 0x271BCC, gva::ClothGetTimeStep);
}
GUEST_FUNCTION(ClothGetHidden, 0x0AA12A) { guest::get_param(*this, guest::cloth::kHidden, 0x271E58, gva::ClothGetHidden); }
GUEST_FUNCTION(ClothSetHidden, 0x0AA197) { guest::set_param(*this, guest::cloth::kHidden, 0x271EA8, gva::ClothSetHidden); }

// (id holder) -> 0 when the cloth of *holder left the list (its grid, engine objects, parameter
// block and node given back, the holder 0), 1 otherwise; only an empty list says so. The cloth
// goes back whole: a cloth is made for a match, and one that left only its node would be lost to
// the title heap with every match.
GUEST_FUNCTION(ClothDestroy, 0x0A922A) {
    using namespace guest;
    using namespace guest::cloth;
    constexpr GuestVa self = gva::ClothDestroy;
    frame_enter();
    const GuestVa holder = arg32(0), first = load32(kListHead);
    cpu.eax = 1;
    if (first == 0) {
        call_cdecl(*this, gva::CrtPrintf, self, {kEmptyList});
        cpu.eax = 1;
    } else if (load32(load32(first + kNodeParams) + kId) == load32(holder)) {
        store32(kListHead, load32(first + kNodeNext));
        give_back_cloth(*this, first, self);
        call_cdecl(*this, gva::TitleFree, self, {first});
        store32(holder, 0);
        cpu.eax = 0;
    } else {
        for (GuestVa cursor = first; load32(cursor + kNodeNext) != 0; cursor = load32(cursor + kNodeNext)) {
            const GuestVa next = load32(cursor + kNodeNext);
            if (load32(load32(next + kNodeParams) + kId) != load32(holder)) continue;
            const GuestVa after = load32(next + kNodeNext);
            give_back_cloth(*this, next, self);
            call_cdecl(*this, gva::TitleFree, self, {next});
            store32(cursor + kNodeNext, after);
            store32(holder, 0);
            cpu.eax = 0;
            break;
        }
    }
    frame_leave();
    ret();
}

// () -> 0 when a cloth was drawn, 1 when none: each shown cloth's model through its own render
// routine.
GUEST_FUNCTION(ClothDrawAll, 0x0AA202) {
    using namespace guest;
    using namespace guest::cloth;
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    store32(result, 1);
    for (GuestVa node = load32(kListHead); node != 0; node = load32(node + kNodeNext)) {
        const GuestVa params = load32(node + kNodeParams);
        if (load32(params + kHidden) != 0) continue;
        store32(result, 0);
        const GuestVa model = load32(params + kModel);
        call_cdecl_indirect(*this, load32(model + kModelRender), gva::ClothDrawAll, {model});
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
