#pragma once
// Steps the text module's routines share: cdecl calls by guest address, the module's error
// report, and the render states every text draw is made under.
#include <initializer_list>

#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/text/eng_text.h"

namespace guest::engtext_steps {

// Answers a guest caller: eax = value, then ret.
inline void answer(uint32_t value) {
    cpu.eax = value;
    ret();
}

// {384, EngErrorCode(code[, detail])} through a record on the guest stack.
inline void report(Routine& rt, uint32_t code, unsigned detailCount, uint32_t detail, GuestVa self) {
    cpu.esp -= 8;
    eng_steps::report_error(rt, cpu.esp, engtext::kTextErrorClass, code, detailCount, detail, self);
    cpu.esp += 8;
}

// Saves render states 6, 8, 10, 11, 1, 9, 20, sets the text states (1 = the font surface),
// draws the quads as a triangle list and restores the saved values in the order they were read.
inline void draw_text_quads(Routine& rt, GuestVa surface, GuestVa vertices, uint32_t quads, GuestVa indices,
                            GuestVa self) {
    static constexpr uint32_t kSaved[7] = {6, 8, 10, 11, 1, 9, 20};
    cpu.esp -= 28;
    const GuestVa saved = cpu.esp;
    for (unsigned i = 0; i < 7; ++i) call_cdecl(rt, gva::EngGetRenderState, self, {kSaved[i], saved + 4 * i});
    call_cdecl(rt, gva::EngSetRenderState, self, {6, 0});
    call_cdecl(rt, gva::EngSetRenderState, self, {8, 0});
    call_cdecl(rt, gva::EngSetRenderState, self, {9, 1});
    call_cdecl(rt, gva::EngSetRenderState, self, {1, surface});
    call_cdecl(rt, gva::EngSetRenderState, self, {10, 5});
    call_cdecl(rt, gva::EngSetRenderState, self, {11, 6});
    call_cdecl(rt, gva::EngSetRenderState, self, {20, 1});
    call_cdecl(rt, gva::EngDraw2DIndexedPrimitive, self, {3, vertices, quads * 4, indices, quads * 6});
    for (unsigned i = 0; i < 7; ++i) call_cdecl(rt, gva::EngSetRenderState, self, {kSaved[i], load32(saved + 4 * i)});
    cpu.esp += 28;
}

}  // namespace guest::engtext_steps
