// The engine's error state: one record {class, code} in the error module's part of the global
// block that keeps the first failure reported since it was last read. The empty record is
// {0, 0x80000000}; an engine-wide code (bit 31 set) is stored with class 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"

namespace guest {
namespace {
GuestVa error_record() { return eng::kGlobals + load32(eng::kErrorPartOffset); }

void empty_record(GuestVa rec) {
    store32(rec + 0, 0);
    store32(rec + 4, eng::kErrNoError);
}
}  // namespace
}  // namespace guest

// (object, part offset, part size) -> object
GUEST_FUNCTION(EngErrorModuleOpen, 0x1B5AF0) {
    frame_enter();
    store32(eng::kErrorPartOffset, arg32(1));
    store32(eng::kErrorOpenCount, load32(eng::kErrorOpenCount) + 1);
    empty_record(error_record());
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (object, part offset, part size) -> object; the record stays as it is.
GUEST_FUNCTION(EngErrorModuleClose, 0x1B5B2E) {
    frame_enter();
    store32(eng::kErrorOpenCount, load32(eng::kErrorOpenCount) - 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (new record) -> the pointer; records the error only when none is pending.
GUEST_FUNCTION(EngErrorSet, 0x1B5B43) {
    frame_enter();
    const GuestVa rec = error_record();
    if (load32(rec + 0) == 0 && load32(rec + 4) == eng::kErrNoError) {
        const GuestVa in = arg32(0);
        const uint32_t code = load32(in + 4);
        store32(rec + 0, (code & 0x80000000u) ? 0 : load32(in + 0));
        store32(rec + 4, code);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (record to fill) -> the pointer; copies the record out, then empties it.
GUEST_FUNCTION(EngErrorGet, 0x1B5BAF) {
    frame_enter();
    const GuestVa rec = error_record();
    const GuestVa out = arg32(0);
    store32(out + 0, load32(rec + 0));
    store32(out + 4, load32(rec + 4));
    empty_record(rec);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (code, details...) -> code. The details are for a diagnostic build; nothing reads them.
GUEST_FUNCTION(EngErrorCode, 0x1B5BF0) {
    cpu.eax = stack_arg32(0);
    ret();
}
