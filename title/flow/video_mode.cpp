// Video-mode selection: the preferred-mode search of the application's event handler, the
// mode setter that writes the chosen size to the display block, and small routines around the
// current mode.
//
// A mode description is 16 bytes: +0 width, +4 height, +8 third mode word, +12 flag word.
#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/view/eng_view.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr GuestVa kDisplayWidth = 0x3B3F64, kDisplayHeight = 0x3B3F68;
// Two preferred descriptions in the title's data; in them +12 is the mask of flags a mode
// must have.
constexpr GuestVa kPreferredModes = 0x249374;
constexpr uint32_t kModeRecordSize = 16;

// EngGetVideoModeInfo(record, mode): the record's address, 0 when the mode cannot be read.
uint32_t read_mode(Routine& rt, GuestVa record, uint32_t mode, GuestVa self) {
    push32(mode);
    push32(record);
    rt.call(gva::EngGetVideoModeInfo, self);
    pop_args(8);
    return cpu.eax;
}

uint32_t current_mode(Routine& rt, GuestVa self) {
    rt.call(gva::EngGetCurrentVideoMode, self);
    return cpu.eax;
}

// The current mode's description into record: its address, 0 when it cannot be read.
uint32_t read_current_mode(Routine& rt, GuestVa record, GuestVa self) {
    return read_mode(rt, record, current_mode(rt, self), self);
}

void store_display_size(GuestVa record) {
    store32(kDisplayWidth, load32(record + 0));
    store32(kDisplayHeight, load32(record + 4));
}

// SetVideoMode(mode) from the preferred-mode search.
uint32_t set_mode(Routine& rt, uint32_t mode) {
    push32(mode);
    rt.call(gva::SetVideoMode, gva::SelectPreferredVideoMode);
    pop_args(4);
    return cpu.eax;
}

bool matches_preferred(GuestVa mode, GuestVa preferred) {
    const uint32_t mask = load32(preferred + 12);
    return load32(mode + 0) == load32(preferred + 0) && load32(mode + 4) == load32(preferred + 4) &&
           load32(mode + 8) == load32(preferred + 8) && (load32(mode + 12) & mask) == mask;
}
}  // namespace
}  // namespace guest

// Tries the modes that match preferred record 0, then those matching record 1, lowest index
// first; the first that can be set wins. When none can, the mode current at the start is set
// again.
GUEST_FUNCTION(SelectPreferredVideoMode, 0x0734C0) {
    frame_enter(kModeRecordSize);
    const GuestVa record = cpu.ebp - kModeRecordSize;
    bool found = false;
    const uint32_t current = current_mode(*this, gva::SelectPreferredVideoMode);
    call(gva::EngGetVideoModeCount, gva::SelectPreferredVideoMode);
    const int32_t count = static_cast<int32_t>(cpu.eax);
    for (uint32_t k = 0; k < 2 && !found; ++k) {
        for (int32_t m = 0; m < count; ++m) {
            if (read_mode(*this, record, static_cast<uint32_t>(m), gva::SelectPreferredVideoMode) == 0) continue;
            if (!matches_preferred(record, kPreferredModes + kModeRecordSize * k)) continue;
            if (set_mode(*this, static_cast<uint32_t>(m)) != 0) {
                found = true;
                break;
            }
        }
    }
    if (!found) set_mode(*this, current);
    frame_leave();
    ret();
}

// SetVideoMode(mode): 1 when the mode was read and set, its size then in the display block.
GUEST_FUNCTION(SetVideoMode, 0x0735C0) {
    frame_enter(kModeRecordSize);
    const GuestVa record = cpu.ebp - kModeRecordSize;
    cpu.eax = 0;
    if (read_mode(*this, record, arg32(0), gva::SetVideoMode) != 0) {
        push32(arg32(0));
        call(gva::EngSetVideoMode, gva::SetVideoMode);
        pop_args(4);
        if (cpu.eax != 0) {
            store_display_size(record);
            cpu.eax = 1;
        }
    }
    frame_leave();
    ret();
}

// Writes the current mode's size to the display block; answers 1. When the description
// cannot be read the display block keeps its size (the guest stored whatever its local
// record held).
GUEST_FUNCTION(RefreshDisplaySize, 0x07380A) {
    frame_enter(kModeRecordSize);
    const GuestVa record = cpu.ebp - kModeRecordSize;
    if (read_current_mode(*this, record, gva::RefreshDisplaySize) != 0) store_display_size(record);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// CheckCurrentVideoMode(flag): 0 for a zero flag, else 1 when the current mode's description
// can be read (the description is not handed back).
GUEST_FUNCTION(CheckCurrentVideoMode, 0x073626) {
    frame_enter(kModeRecordSize);
    const GuestVa record = cpu.ebp - kModeRecordSize;
    cpu.eax = 0;
    if (arg32(0) != 0) cpu.eax = read_current_mode(*this, record, gva::CheckCurrentVideoMode) != 0;
    frame_leave();
    ret();
}

// ShowViewSurface(view) = EngViewShow(view, 0, 0)
GUEST_FUNCTION(ShowViewSurface, 0x07383D) {
    frame_enter();
    push32(0);
    push32(0);
    push32(arg32(0));
    call(gva::EngViewShow, gva::ShowViewSurface);
    pop_args(12);
    frame_leave();
    ret();
}
