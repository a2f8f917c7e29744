// The extra render states 14..17 of the match setups that ask for them: the title's values for
// 15..17 with 14 off, and 14 on its own. The engine's answer is not tested here.
#include <cstdint>

#include "host/core/translated.h"
#include "title/text/text_font.h"

namespace guest {
namespace {
constexpr GuestVa kState16Value = 0x2926EC, kState15Value = 0x2926F0;
// State 17 takes this title word's address, not its value.
constexpr GuestVa kState17Word = 0x2926F4;
using textsteps::set_render_state;
}  // namespace
}  // namespace guest

// (): states 16, 15 and 17 from title data, then state 14 off.
GUEST_FUNCTION(SetRenderState14To17, 0x0E34D0) {
    set_render_state(*this, 16, load32(kState16Value), gva::SetRenderState14To17);
    set_render_state(*this, 15, load32(kState15Value), gva::SetRenderState14To17);
    set_render_state(*this, 17, kState17Word, gva::SetRenderState14To17);
    set_render_state(*this, 14, 0, gva::SetRenderState14To17);
    ret();
}

// (value) -> the engine's answer: render state 14 = value.
GUEST_FUNCTION(SetRenderState14, 0x0E3511) {
    set_render_state(*this, 14, stack_arg32(0), gva::SetRenderState14);
    ret();
}
