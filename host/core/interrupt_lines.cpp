#include "host/core/interrupt_lines.h"

namespace {

// Nothing connected: no object, no stack, every post left to the caller without a gate.
const InterruptLines kNone = {
    [](uint32_t) -> GuestVa { return 0; },
    [](uint32_t) { return -1; },
    [](uint32_t, IrqHostRoutine) {},
    [] { return false; },
    [](uint32_t) { return 2; },
    [](uint32_t) {},
    [] { return false; },
    [] { return true; },
    [] {},
    [] { return false; },
    [] { return 0L; },
    [] {},
    [] { return -1; },
    [](int) -> GuestVa { return 0; },
    [](int) {},
};

InterruptLines g_lines = kNone;

}  // namespace

void interrupt_lines_install(const InterruptLines& lines) { g_lines = lines; }
const InterruptLines& interrupt_lines() { return g_lines; }
