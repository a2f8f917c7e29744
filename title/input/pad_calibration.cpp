// Calibrated control values (dead zone and output range per control), the control map that
// lets one control read another's data, and the accessors of those settings with their twins
// through the map.
#include "host/core/translated.h"
#include "title/input/pad_access.h"

// Turns a pad's raw control bytes into calibrated values and keeps the per-control settings that
// shape them: dead zone, output floor and ceiling, and a map entry naming the control whose data
// is read instead. The direct accessors work on the control they are given. Their mapped twins
// look up its map entry first, so a mapped setter changes the settings of the source control,
// shared by whatever else maps to it.
GUEST_EXTERN(PadGetControlZone, 0x01A97E)
GUEST_EXTERN(PadGetCalibratedControl, 0x01A504)

namespace guest {
namespace {
// (u8 pad, u8 control, u8 value): dead zone = value unless the value is 255, or above 126 for
// an axis; those would zero the calibration's divisor.
void set_dead_zone() {
    frame_enter();
    const uint32_t p = arg8(0), c = arg8(1), v = arg8(2);
    // An axis is refused from 127 up, where 127 - dz reaches 0 and then turns negative; a button
    // may go to 254, leaving a divisor of 1. A refused value leaves the old dead zone in place.
    if (pad_control_in_range(p, c) && v != 255 && !(c >= pad::kFirstAxis && v > 126))
        pad_field_store<1>(p, pad::kDeadZone, c, v);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PadGetMappedControl, 0x01A4C2) {
    frame_enter();
    const uint32_t p = arg8(0), c = arg8(1);
    cpu.eax = pad_control_in_range(p, c) ? pad_field_load<1>(p, pad::kCurrent, pad_field_load<1>(p, pad::kMap, c)) : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetCalibratedControl, 0x01A504) {
    frame_enter();
    const uint32_t p = arg8(0), c = arg8(1);
    if (!pad_control_in_range(p, c)) return leave_with(0);
    const bool button = c < pad::kFirstAxis;
    // Zone 1 gives the rest value directly, so the floor offset below is not applied to a control
    // at rest.
    if (call_cdecl(*this, gva::PadGetControlZone, gva::PadGetCalibratedControl, {p, c}) == 1) return leave_with(button ? 0 : 128);
    const int32_t cur = static_cast<int32_t>(pad_field_load<1>(p, pad::kCurrent, c));
    const int32_t dz = static_cast<int32_t>(pad_field_load<1>(p, pad::kDeadZone, c));
    const int32_t lo = static_cast<int32_t>(pad_field_load<1>(p, pad::kFloor, c));
    const int32_t hi = static_cast<int32_t>(pad_field_load<1>(p, pad::kCeiling, c));
    int32_t v;
    // For an axis the floor is a distance from the centre 128, while the ceiling is a position on
    // the 0-255 scale. With dead zone 27, floor 0 and ceiling 255, a raw 178 gives 23 * 127 / 100
    // + 128 = 157, and a raw 78 mirrors it to 99.
    if (button) v = (cur - dz) * (hi - lo) / (255 - dz) + lo;
    else if (cur >= 128) v = (cur - 128 - dz) * (hi - 128 - lo) / (127 - dz) + lo + 128;
    else v = 128 - lo - (128 - cur - dz) * (hi - 128 - lo) / (127 - dz);
    // The low side has 128 steps against 127 above, so it can overshoot: raw 0 with dead zone 126
    // and full range gives 128 - 254 = -126, held at 0.
    cpu.eax = v < 0 ? 0 : v >= 256 ? 255 : static_cast<uint32_t>(v);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetMappedCalibratedControl, 0x01A7D7) {
    frame_enter();
    const uint32_t p = arg8(0), c = arg8(1);
    if (!pad_control_in_range(p, c)) return leave_with(0);
    const uint32_t m = pad_field_load<1>(p, pad::kMap, c);
    // Dead zone and range are those of the source control m, not of c.
    uint32_t v = call_cdecl(*this, gva::PadGetCalibratedControl, gva::PadGetMappedCalibratedControl, {p, m}) & 0xFF;
    // A digital control fed by an analog source reads as a digital one.
    if (pad_field_load<4>(p, pad::kDigital, c) == 1 && pad_field_load<4>(p, pad::kDigital, m) == 0) {
        // An axis keeps only an exact 128 as centre: 129 reads 255 and 127 reads 0.
        if (c < pad::kFirstAxis) v = v != 0 ? 255 : 0;
        else v = v > 128 ? 255 : v < 128 ? 0 : 128;
    }
    cpu.eax = v;
    frame_leave();
    ret();
}

// Takes the record's address, not a pad number, and overwrites the current byte. The edge stays
// outside: with dead zone 20, 109 to 147 become 128, while 108 and 148 are kept.
GUEST_FUNCTION(PadCentreAxisInDeadZone, 0x01998F) {
    frame_enter();
    const GuestVa r = arg32(0), c = arg32(1);
    const int32_t off = static_cast<int32_t>(load8(r + pad::kCurrent + c)) - 128;
    if ((off < 0 ? -off : off) < static_cast<int32_t>(load8(r + pad::kDeadZone + c))) store8(r + pad::kCurrent + c, 128);
    frame_leave();
    ret();
}

// Entries stay below kControls because PadGetMappedControl indexes with them directly.
GUEST_FUNCTION(PadSetControlMap, 0x01AB0D) {
    frame_enter();
    if (pad_control_in_range(arg8(0), arg8(1)) && arg8(2) < pad::kControls) pad_field_store<1>(arg8(0), pad::kMap, arg8(1), arg8(2));
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetDeadZone, 0x01AB47) { pad_get_field<pad::kDeadZone, 1>(); }
GUEST_FUNCTION(PadGetMappedDeadZone, 0x01AB77) {
    pad_through_map(*this, gva::PadGetDeadZone, gva::PadGetMappedDeadZone, 0);
}
GUEST_FUNCTION(PadSetDeadZone, 0x01ABB9) { set_dead_zone(); }
GUEST_FUNCTION(PadSetMappedDeadZone, 0x01AC0C) {
    pad_through_map(*this, gva::PadSetDeadZone, gva::PadSetMappedDeadZone, 1);
}
GUEST_FUNCTION(PadGetOutputFloor, 0x01AC4B) { pad_get_field<pad::kFloor, 1>(); }
GUEST_FUNCTION(PadGetMappedOutputFloor, 0x01AC7B) {
    pad_through_map(*this, gva::PadGetOutputFloor, gva::PadGetMappedOutputFloor, 0);
}
GUEST_FUNCTION(PadGetOutputCeiling, 0x01ACBD) { pad_get_field<pad::kCeiling, 1>(); }
GUEST_FUNCTION(PadGetMappedOutputCeiling, 0x01ACED) {
    pad_through_map(*this, gva::PadGetOutputCeiling, gva::PadGetMappedOutputCeiling, 0);
}
GUEST_FUNCTION(PadSetOutputFloor, 0x01AD2F) { pad_set_field<pad::kFloor, 1>(); }
GUEST_FUNCTION(PadSetMappedOutputFloor, 0x01AD5E) {
    pad_through_map(*this, gva::PadSetOutputFloor, gva::PadSetMappedOutputFloor, 1);
}
GUEST_FUNCTION(PadSetOutputCeiling, 0x01AD9B) { pad_set_field<pad::kCeiling, 1>(); }
GUEST_FUNCTION(PadSetMappedOutputCeiling, 0x01ADCA) {
    pad_through_map(*this, gva::PadSetOutputCeiling, gva::PadSetMappedOutputCeiling, 1);
}

GUEST_FUNCTION(PadSetOutputRange, 0x01AE07) {
    pad_set_pair(*this, gva::PadSetOutputFloor, gva::PadSetOutputCeiling, gva::PadSetOutputRange);
}
// The two extra arguments are floor, then ceiling.
GUEST_FUNCTION(PadSetMappedOutputRange, 0x01AE34) {
    pad_through_map(*this, gva::PadSetOutputRange, gva::PadSetMappedOutputRange, 2);
}
