// The one gate to the graphics driver's numbered device commands, EngDeviceControl, and the
// thin wrappers through which the title reads video modes and adapters. A driver need not
// implement the adapter commands and the start and stop notifications: for those the gate
// answers itself, so a driver that knows nothing of adapters presents exactly one, index 0,
// named by the title's default name.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"

GUEST_EXTERN(EngDeviceControl, 0x1A3410)

namespace guest {
namespace {
constexpr uint32_t kErrDeviceCommand = 24;

// The wrappers: EngDeviceControl(0x3F3130, command, a, 0, c) -> 1 or 0.
uint32_t device_command(Routine& rt, uint32_t command, uint32_t a, uint32_t c, GuestVa return_va) {
    push32(c);
    push32(0);
    push32(a);
    push32(command);
    push32(eng::kDeviceRecord);
    rt.call(gva::EngDeviceControl, return_va);
    pop_args(20);
    return cpu.eax;
}

// A query into the word at ebp-4: the word on success, -1 on failure. The frame holds the
// word; the caller has entered it.
void query_word(Routine& rt, uint32_t command, GuestVa return_va) {
    const GuestVa word = cpu.ebp - 4;
    cpu.eax = device_command(rt, command, word, 0, return_va) != 0 ? load32(word) : 0xFFFFFFFFu;
}

// A record query: the record argument on success, 0 on failure.
void query_record(Routine& rt, uint32_t command, GuestVa return_va) {
    cpu.eax = device_command(rt, command, arg32(0), arg32(1), return_va) != 0 ? arg32(0) : 0;
}
}  // namespace
}  // namespace guest

// (device, command, a, b, c) -> 1 or 0. Calls the device's system function(command, a, b, c);
// a refusal of commands 13 to 18 gets the built-in answer, any other records {1, 24}.
GUEST_FUNCTION(EngDeviceControl, 0x1A3410) {
    constexpr GuestVa self = gva::EngDeviceControl;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    push32(arg32(4));
    push32(arg32(3));
    push32(arg32(2));
    push32(arg32(1));
    call_indirect(load32(arg32(0) + 4), self);
    pop_args(16);
    bool answered = cpu.eax != 0;
    if (!answered) {
        const uint32_t command = arg32(1);
        switch (command) {
            case 13:  // one adapter
                store32(arg32(2), 1);
                answered = true;
                break;
            case 14:  // adapter 0 carries the default name
                if (arg32(4) == 0) {
                    eng_steps::call_slot2(*this, eng::kStrCopy, arg32(2), eng::kDefaultAdapterName, self);
                    answered = true;
                }
                break;
            case 15:  // adapter 0 is current
                store32(arg32(2), 0);
                answered = true;
                break;
            case 16:  // adapter 0 can be selected
                answered = arg32(4) == 0;
                break;
            case 17:  // start and stop notifications
            case 18:
                answered = true;
                break;
            default:
                break;
        }
        if (!answered) eng_steps::report_error(*this, err, 1, kErrDeviceCommand, 1, command, self);
    }
    cpu.eax = answered ? 1 : 0;
    frame_leave();
    ret();
}

// () -> number of video modes, -1 on failure.
GUEST_FUNCTION(EngGetVideoModeCount, 0x1A3610) {
    frame_enter(4);
    query_word(*this, 5, gva::EngGetVideoModeCount);
    frame_leave();
    ret();
}

// (mode record, index) -> the record, 0 on failure.
GUEST_FUNCTION(EngGetVideoModeInfo, 0x1A363B) {
    frame_enter();
    query_record(*this, 6, gva::EngGetVideoModeInfo);
    frame_leave();
    ret();
}

// (index) -> 1 or 0.
GUEST_FUNCTION(EngSetVideoMode, 0x1A3692) {
    frame_enter();
    device_command(*this, 7, 0, arg32(0), gva::EngSetVideoMode);
    frame_leave();
    ret();
}

// (value) -> 1 or 0.
GUEST_FUNCTION(EngDeviceSetWord8, 0x1A3711) {
    frame_enter();
    device_command(*this, 8, 0, arg32(0), gva::EngDeviceSetWord8);
    frame_leave();
    ret();
}

// () -> index of the current video mode, -1 on failure.
GUEST_FUNCTION(EngGetCurrentVideoMode, 0x1A3667) {
    frame_enter(4);
    query_word(*this, 10, gva::EngGetCurrentVideoMode);
    frame_leave();
    ret();
}

// () -> the driver's word 12, -1 on failure.
GUEST_FUNCTION(EngDeviceGetWord12, 0x1A36BB) {
    frame_enter(4);
    query_word(*this, 12, gva::EngDeviceGetWord12);
    frame_leave();
    ret();
}

// () -> number of adapters; the word is preset to 1 and returned whatever the command gave.
GUEST_FUNCTION(EngGetAdapterCount, 0x1A3562) {
    frame_enter(4);
    const GuestVa word = cpu.ebp - 4;
    store32(word, 1);
    device_command(*this, 13, word, 0, gva::EngGetAdapterCount);
    cpu.eax = load32(word);
    frame_leave();
    ret();
}

// (adapter record, index) -> the record, 0 on failure.
GUEST_FUNCTION(EngGetAdapterInfo, 0x1A3590) {
    frame_enter();
    query_record(*this, 14, gva::EngGetAdapterInfo);
    frame_leave();
    ret();
}

// () -> index of the current adapter, -1 on failure.
GUEST_FUNCTION(EngGetCurrentAdapter, 0x1A35BC) {
    frame_enter(4);
    query_word(*this, 15, gva::EngGetCurrentAdapter);
    frame_leave();
    ret();
}

// (index) -> 1 or 0.
GUEST_FUNCTION(EngSetAdapter, 0x1A35E7) {
    frame_enter();
    device_command(*this, 16, 0, arg32(0), gva::EngSetAdapter);
    frame_leave();
    ret();
}

// () -> the driver's word 19, -1 on failure.
GUEST_FUNCTION(EngDeviceGetWord19, 0x1A36E6) {
    frame_enter(4);
    query_word(*this, 19, gva::EngDeviceGetWord19);
    frame_leave();
    ret();
}

// () -> the reserved word of the global block (nothing writes it).
GUEST_FUNCTION(EngGetReservedWord, 0x1A373A) {
    cpu.eax = load32(eng::kReservedWord);
    ret();
}
