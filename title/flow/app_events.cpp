// The application event dispatcher: every phase of the title's life is sent here as an event
// code with one argument. The title's handler sees it first; only when the handler answers 2
// (not handled) does the dispatcher apply its own default handling, chosen through two tables
// of the title image. Event 21 always raises the quit flag that ends the main loop.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/app_shell_names.h"

using namespace app_shell;

namespace guest {
namespace {
constexpr uint32_t kEventResend = 2, kEventQuit = 21, kNotHandled = 2;
// Default handling: one byte per event 1..28 selects a label of the label table.
constexpr GuestVa kDefaultCaseBytes = 0x136FB5, kDefaultCaseLabels = 0x136F8D;
constexpr uint32_t kDefaultCaseCount = 28;
// The text that CompareEventArgString compares its argument with.
constexpr GuestVa kEventArgText = 0x2B78E8;

uint32_t nonzero_to_one(uint32_t v) { return v != 0 ? 1 : 0; }
}  // namespace
}  // namespace guest

// SendEvent(event, arg) -> the handler's answer, or the default handling's when it was 2.
GUEST_FUNCTION(SendEvent, 0x136E74) {
    constexpr GuestVa self = gva::SendEvent;
    frame_enter(4);
    const GuestVa answer = cpu.ebp - 4;
    store32(answer, call_cdecl(*this, gva::AppEventHandler, self, {arg32(0), arg32(1)}));
    if (arg32(0) == kEventQuit) store32(kQuit, 1);
    cpu.eax = load32(answer);
    if (cpu.eax == kNotHandled) {
        const uint32_t index = arg32(0) - 1;
        if (index > kDefaultCaseCount - 1) {
            cpu.eax = kNotHandled;
        } else {
            switch (GuestVa entry = jump_table_entry(kDefaultCaseLabels, load8(kDefaultCaseBytes + index))) {
                case 0x136ED1:
                    cpu.eax = nonzero_to_one(call_cdecl(*this, gva::ApplyCurrentVideoMode, self));
                    break;
                case 0x136EE4:
                    call_cdecl(*this, gva::ResendAsEvent2, self, {arg32(1)});
                    cpu.eax = 1;
                    break;
                case 0x136EFE:
                    cpu.eax = nonzero_to_one(call_cdecl(*this, gva::CompareEventArgString, self, {arg32(1)}));
                    break;
                case 0x136F15:
                    call_cdecl(*this, gva::EventDefaultReturnOneA, self);
                    cpu.eax = 1;
                    break;
                case 0x136F25:
                    call_cdecl(*this, gva::EventDefaultReturnOneB, self);
                    cpu.eax = 1;
                    break;
                case 0x136F35:
                    call_cdecl(*this, gva::GraphicsShutdown, self);
                    cpu.eax = 1;
                    break;
                case 0x136F43:
                    cpu.eax = nonzero_to_one(call_cdecl(*this, gva::GraphicsStartup, self, {arg32(1)}));
                    break;
                case 0x136F5A:
                    call_cdecl(*this, gva::CallEmptyHook, self);
                    cpu.eax = 1;
                    break;
                case 0x136F68:
                    call_cdecl(*this, gva::ResetDisplayBlock, self);
                    cpu.eax = 1;
                    break;
                case 0x136F78:
                    cpu.eax = kNotHandled;
                    break;
                default:
                    frame_leave();
                    return jump_indirect(entry);
            }
        }
    }
    frame_leave();
    ret();
}

// () -> RefreshDisplaySize's answer: the engine's current video mode's size into the display block.
GUEST_FUNCTION(ApplyCurrentVideoMode, 0x136DF8) {
    call_cdecl(*this, gva::RefreshDisplaySize, gva::ApplyCurrentVideoMode);
    ret();
}

// (index, value) -> 1 for options 0..2 (value stored, set flag raised), else 0 and nothing changes.
GUEST_FUNCTION(SetDisplayOption, 0x136E0B) {
    const uint32_t index = stack_arg32(0);
    cpu.eax = 0;
    if (index < kOptionCount) {
        const GuestVa option = kOptions + kOptionSize * index;
        store32(option + 8, stack_arg32(1));
        store32(option + 4, 1);
        cpu.eax = 1;
    }
    ret();
}

// (arg) -> 1: the event again as event 2; its answer is dropped.
GUEST_FUNCTION(ResendAsEvent2, 0x136FDB) {
    call_cdecl(*this, gva::SendEvent, gva::ResendAsEvent2, {kEventResend, stack_arg32(0)});
    cpu.eax = 1;
    ret();
}

// (text) -> 1 when the text equals the title's event text.
GUEST_FUNCTION(CompareEventArgString, 0x136FF3) {
    cpu.eax =
        call_cdecl(*this, gva::CrtStrcmp, gva::CompareEventArgString, {stack_arg32(0), kEventArgText}) == 0 ? 1 : 0;
    ret();
}

GUEST_FUNCTION(CallEmptyHook, 0x137353) {
    call_cdecl(*this, gva::EmptyStub, gva::CallEmptyHook);
    ret();
}

// () -> 1: the display block back to its reset state. An aspect other than exactly 4/3 or
// 16/9 (bit patterns compared) becomes 4/3, so the zero-filled block starts at 4/3.
GUEST_FUNCTION(ResetDisplayBlock, 0x13735D) {
    store32(kModeRecord, kResetModeRecord);
    store32(kWidth, 0);
    store32(kHeight, 0);
    if (load32(kAspect) != kAspect4x3 && load32(kAspect) != kAspect16x9) store32(kAspect, kAspect4x3);
    store32(kSpareWord, 0);
    store32(kQuit, 0);
    for (uint32_t i = 0; i < kOptionCount; ++i) {
        const GuestVa option = kOptions + kOptionSize * i;
        store32(option + 0, i);
        store32(option + 4, 0);
        store32(option + 8, 0);
    }
    call_cdecl(*this, gva::ReturnOne, gva::ResetDisplayBlock);
    ret();
}
