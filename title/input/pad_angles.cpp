// Button codes remapped through the player's button configuration, and stick directions as
// angles (the left stick's relative to the camera heading), -999.0 standing for none.
#include "host/core/translated.h"
#include "title/input/input_names.h"
#include "title/input/pad_access.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(GetButtonConfigCode, 0x0B25C5)
GUEST_EXTERN(GetCameraInputHeading, 0x099CEC)
GUEST_EXTERN(PadGetControl, 0x01A492)
GUEST_EXTERN(PadGetCalibratedControl, 0x01A504)
GUEST_EXTERN(PadGetStickAngle, 0x0196D9)

namespace guest {
namespace {
constexpr uint32_t kNoDirection = 0xC479C000;  // -999.0f
constexpr GuestVa kButtonColumns = 0x243BE8;   // i32: columns of the configuration table + 2
constexpr GuestVa kKeptCodeA = 0x389B10;       // codes never remapped
constexpr GuestVa kKeptCodeB = 0x389B0C;
constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kStickCentre = 0x2311F4;
constexpr GuestVa kAngleBase = 0x2311F0;     // added to the arc cosine, and to the arc sine rightwards
constexpr GuestVa kAngleMirror = 0x2311EC;   // the arc sine is subtracted from it leftwards

// A control byte less the stick centre, rounded to single at the store into `out`.
void centred(Routine& rt, GuestVa routine, uint32_t control, GuestVa out) {
    store32(out, call_cdecl(rt, routine, gva::PadGetStickAngle, {arg8(0), control}) & 0xFF);
    rt.fild32(out);
    rt.fsub(K(kStickCentre));
    rt.fstp_f32(out);
}

// ASinFast or ACosFast of v / m, the result left on the x87 stack.
void arc_of_ratio(Routine& rt, GuestVa routine, GuestVa v, GuestVa m) {
    rt.fld_f32(v);
    rt.fdiv(loadf32(m));
    pushf32(rt.fstp());
    rt.call(routine, gva::PadGetStickAngle);
    pop_args(4);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(RemapButtonCode, 0x0194A0) {
    frame_enter();
    const uint32_t code = arg32(1);
    if (static_cast<int32_t>(arg32(0)) < 0 || code == load32(kKeptCodeA) || code == load32(kKeptCodeB))
        return leave_with(code);
    for (int32_t k = 0; k < static_cast<int32_t>(load32(kButtonColumns)) - 2; ++k) {
        const uint32_t column = static_cast<uint32_t>(k);
        if (call_cdecl(*this, gva::GetButtonConfigCode, gva::RemapButtonCode, {0, column}) == arg32(1))
            return leave_with(call_cdecl(*this, gva::GetButtonConfigCode, gva::RemapButtonCode, {arg32(0) + 1, column}));
    }
    leave_with(arg32(1));
}

GUEST_FUNCTION(PadGetStickAngle, 0x0196D9) {
    frame_enter(20);
    const GuestVa angle = cpu.ebp - 4, x = cpu.ebp - 8, y = cpu.ebp - 12, m = cpu.ebp - 16, a = cpu.ebp - 20;
    store32(angle, kNoDirection);
    centred(*this, gva::PadGetCalibratedControl, arg8(1), x);
    centred(*this, gva::PadGetCalibratedControl, arg8(2), y);
    fld_f32(x);
    const bool x_rests = fcomp(K(kZero)) == kEqual;
    fld_f32(y);
    const bool y_rests = fcomp(K(kZero)) == kEqual;
    if (!(x_rests && y_rests)) {
        // Outside the dead zones the direction comes from the raw bytes.
        centred(*this, gva::PadGetControl, arg8(1), x);
        centred(*this, gva::PadGetControl, arg8(2), y);
    }
    fld_f32(x);
    fmul(loadf32(x));
    fld_f32(y);
    fmul(loadf32(y));
    faddp(1);
    pushf32(fstp());
    call(gva::SqrtFast, gva::PadGetStickAngle);
    pop_args(4);
    fstp_f32(m);
    fld_f32(m);
    if (fcomp(K(kZero)) == kEqual) {
        fld_f32(angle);
        frame_leave();
        ret();
        return;
    }
    fld_f32(y);
    if (fcomp(K(kZero)) == kEqual) {
        arc_of_ratio(*this, gva::ACosFast, x, m);
        fadd(K(kAngleBase));
        fstp_f32(angle);
    } else {
        arc_of_ratio(*this, gva::ASinFast, y, m);
        fstp_f32(a);
        fld_f32(x);
        if (fcomp(K(kZero)) == kBelow) {
            fld(K(kAngleMirror));
            fsub(loadf32(a));
        } else {
            fld(K(kAngleBase));
            fadd(loadf32(a));
        }
        fstp_f32(angle);
    }
    fld_f32(angle);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetLeftStickAngle, 0x01967D) {
    frame_enter(4);
    const GuestVa angle = cpu.ebp - 4;
    store32(angle, kNoDirection);
    const uint32_t type = call_cdecl(*this, gva::PadGetType, gva::PadGetLeftStickAngle, {arg8(0)});
    if (type != 0 && type != 1) {
        call_cdecl(*this, gva::PadGetStickAngle, gva::PadGetLeftStickAngle, {arg8(0), 26, 27});
        fstp_f32(angle);
        if (load32(angle) != kNoDirection) {
            call(gva::GetCameraInputHeading, gva::PadGetLeftStickAngle);
            fsubr(loadf32(angle));
            fstp_f32(angle);
        }
    }
    fld_f32(angle);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetRightStickAngle, 0x01982E) {
    frame_enter();
    const uint32_t type = call_cdecl(*this, gva::PadGetType, gva::PadGetRightStickAngle, {arg8(0)});
    if (type >= 9 && type <= 11) call_cdecl(*this, gva::PadGetStickAngle, gva::PadGetRightStickAngle, {arg8(0), 28, 29});
    else fld(-999.0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ReturnZeroWithFrame, 0x01987E, 0x071835, 0x0731FC, 0x073614, 0x160CB5) {
    frame_enter();
    cpu.eax = 0;
    frame_leave();
    ret();
}
