// The getters of the node definitions the default and direct pipelines are built from: the
// definitions are records of the title's data.
#include "host/core/translated.h"

namespace guest {
namespace {
void answer(GuestVa definition) {
    cpu.eax = definition;
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngGetTransformInputNodeDef, 0x1C6843) { answer(0x335170); }
GUEST_FUNCTION(EngGetTransformOutputNodeDef, 0x1C6B19) { answer(0x335210); }
GUEST_FUNCTION(EngGetPrimInputNodeDef, 0x1C6F0F) { answer(0x335328); }
GUEST_FUNCTION(EngGetTriIndexNodeDef, 0x1C75FF) { answer(0x3353D0); }
GUEST_FUNCTION(EngGetLineIndexNodeDef, 0x1C7AA4) { answer(0x335478); }
GUEST_FUNCTION(EngGetLineTransformNodeDef, 0x1C8EFF) { answer(0x335578); }
GUEST_FUNCTION(EngGetLineDrawNodeDef, 0x1C92CD) { answer(0x335620); }
