// The title's one picture of the devices it can see: bits 0-3 for pad ports holding a device,
// bits 4-11 for storage units 1..8 that are present. The game flow asks which devices newly
// appeared; removals only update the picture, so a unit plugged back is reported again.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"

namespace guest {
namespace {
constexpr GuestVa kDeviceMask = 0x339B28;

// The frame of DeviceMaskChanged, which its two resume entries share.
constexpr int32_t kUnit = -4;      // storage unit number being asked (index + 1)
constexpr int32_t kNewMask = -8;
constexpr int32_t kIndex = -12;
constexpr int32_t kAdded = -16;
constexpr int32_t kBuilding = -20;
constexpr int32_t kBit = -24;
constexpr uint32_t kFrameBytes = 24;

inline GuestVa local(int32_t offset) { return cpu.ebp + static_cast<uint32_t>(offset); }

// The storage loop from its test on: bit 4 + index for every present unit.
inline void scan_storage_from_test(Routine& rt, GuestVa self) {
    while (load32(local(kIndex)) < 8) {
        store32(local(kUnit), load32(local(kIndex)) + 1);
        push32(load32(local(kUnit)));
        rt.call(gva::IsStorageUnitMounted, self);
        pop_args(4);
        if (cpu.eax != 0) store32(local(kBuilding), load32(local(kBuilding)) | (1u << (load32(local(kIndex)) + 4)));
        store32(local(kIndex), load32(local(kIndex)) + 1);
    }
}

// Re-examines the storage units at once, then builds the mask in the frame's kBuilding.
inline void scan(Routine& rt, GuestVa self) {
    rt.call(gva::RequestStorageRescan, self);
    rt.call(gva::EmptyStub, self);
    rt.call(gva::RescanStorageDevices, self);
    store32(local(kBuilding), 0);
    for (store32(local(kIndex), 0); load32(local(kIndex)) < 4; store32(local(kIndex), load32(local(kIndex)) + 1)) {
        push32(load32(local(kIndex)) & 0xFF);  // the port as a byte
        rt.call(gva::PadGetType, self);
        pop_args(4);
        if (cpu.eax != 0) store32(local(kBuilding), load32(local(kBuilding)) | (1u << load32(local(kIndex))));
    }
    store32(local(kIndex), 0);
    scan_storage_from_test(rt, self);
}

// DeviceMaskChanged after its scan: the devices present now and absent before, the mask
// stored whenever it changed. Ends the frame and returns.
inline void report_added() {
    store32(local(kNewMask), load32(local(kBuilding)));
    cpu.eax = 0;
    if (load32(local(kNewMask)) != load32(kDeviceMask)) {
        store32(local(kAdded), 0);
        for (store32(local(kIndex), 0); load32(local(kIndex)) < 12; store32(local(kIndex), load32(local(kIndex)) + 1)) {
            store32(local(kBit), 1u << load32(local(kIndex)));
            if ((load32(local(kNewMask)) & load32(local(kBit))) != 0 && (load32(kDeviceMask) & load32(local(kBit))) == 0)
                store32(local(kAdded), load32(local(kAdded)) | load32(local(kBit)));
        }
        store32(kDeviceMask, load32(local(kNewMask)));
        cpu.eax = load32(local(kAdded));
    }
    frame_leave();
    ret();
}

inline void resume_step(Routine& rt, GuestVa self) {
    store32(local(kIndex), load32(local(kIndex)) + 1);
    scan_storage_from_test(rt, self);
    report_added();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(DeviceMaskInit, 0x071CF0) {
    frame_enter(kFrameBytes);
    scan(*this, gva::DeviceMaskInit);
    store32(kDeviceMask, load32(local(kBuilding)));
    frame_leave();
    ret();
}

GUEST_FUNCTION(PollNewDevices, 0x071D9D) {
    frame_enter(kFrameBytes);
    scan(*this, gva::PollNewDevices);
    report_added();
}

// Entries into the middle of PollNewDevices, on the frame it built: the next storage index,
// and (the second) the present unit's bit set first.
GUEST_FUNCTION(DeviceMaskChangedResumeStep, 0x071DFE) { resume_step(*this, gva::DeviceMaskChangedResumeStep); }

GUEST_FUNCTION(DeviceMaskChangedResumeBit, 0x071E26) {
    store32(local(kBuilding), load32(local(kBuilding)) | (1u << (load32(local(kIndex)) + 4)));
    resume_step(*this, gva::DeviceMaskChangedResumeBit);
}
