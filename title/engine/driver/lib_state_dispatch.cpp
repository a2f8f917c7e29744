// The render-state and texture-stage-state dispatch that the engine's source files (and some
// of the title's) carry as private copies: the graphics library's own dispatch by number,
// compiled into each file. The copies are identical, so one routine serves every entry and
// runs the library's body; unlike the library's routines the copies leave their arguments to
// the caller. Deferred render states read back through GfxGetRenderState at once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"

// (state, value): simple states (below 83) pushed at once with the title's method word and
// kept, deferred ones (83-117) kept with their dirty bits, complex ones (118-146) through the
// library's routine for the state; 147 and above change nothing.
GUEST_FUNCTION(EngGfxSetRenderState, 0x070A5D, 0x13633F, 0x17414E, 0x176601, 0x17A087, 0x18CC5E, 0x192167, 0x1990E6, 0x1AB373, 0x1C1F52, 0x1C3365, 0x1CD593) {
    push32(stack_arg32(1));
    push32(stack_arg32(1));  // the state, one word further now
    call(gva::GfxSetRenderState, gva::EngGfxSetRenderState);
    ret();
}

// (stage, type, value): types below 22 kept with their dirty bits, 22-30 through the library's
// stage routines; 31 and above change nothing.
GUEST_FUNCTION(EngGfxSetTextureStageState, 0x070413, 0x087AFB, 0x136602, 0x154662, 0x174411, 0x1768C4, 0x17DF4E, 0x18D32F, 0x198F3E, 0x1A931F, 0x1AB636, 0x1C2215, 0x1C3628, 0x1CD856) {
    push32(stack_arg32(2));
    push32(stack_arg32(2));
    push32(stack_arg32(2));
    call(gva::GfxSetTextureStageState, gva::EngGfxSetTextureStageState);
    ret();
}

// (state, out) -> out: the render-state table word, without the hardware or the dirty word.
GUEST_FUNCTION(GfxGetRenderState, 0x17413A, 0x1765ED, 0x17A073, 0x18CC4A, 0x19989E) {
    const GuestVa out = stack_arg32(1);
    store32(out, load32(gfx::kGfxRenderStateArray + 4 * stack_arg32(0)));
    cpu.eax = out;
    ret();
}
