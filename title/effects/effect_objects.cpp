// The small operations on one effect object that the effect callbacks use: the release mark,
// positions and their transforms, following a vector, start and stop, and the flag setters.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/vector/eng_float.h"

using namespace effects;

// SetPoolObjectFlag38(obj): marks the particle for release at the end of its tick.
GUEST_FUNCTION(SetPoolObjectFlag38, 0x0792C0, 0x12A5E0) {
    frame_enter();
    store8(arg32(0) + kChildMark, load8(arg32(0) + kChildMark) | 1);
    frame_leave();
    ret();
}

// Vec4Zero(v) -> v: the four words cleared from the last to the first.
GUEST_FUNCTION(Vec4Zero, 0x0794A0, 0x12A660) {
    frame_enter();
    for (uint32_t c = 16; c > 0; c -= 4) store32(arg32(0) + c - 4, 0);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// GetEffectPos(out, obj): the object's own position with flag 0x100, else the followed vector's.
GUEST_FUNCTION(GetEffectPos, 0x0795C0) {
    frame_enter();
    const GuestVa source = (load16(arg32(1) + kGroupFlags) & kFlagOwnPos) != 0 ? arg32(1) : load32(arg32(1) + kGroupPos);
    for (uint32_t c = 0; c < 12; c += 4) store32(arg32(0) + c, load32(source + c));
    frame_leave();
    ret();
}

// GetEffectWorldPos(pos, world, obj): the position, and the same point through the object's
// matrix when it has one.
GUEST_FUNCTION(GetEffectWorldPos, 0x079606) {
    frame_enter();
    call_cdecl(*this, gva::GetEffectPos, gva::GetEffectWorldPos, {arg32(0), arg32(2)});
    if (load32(arg32(2) + kGroupMatrix) != 0) {
        call_cdecl(*this, gva::EngTransformPoints, gva::GetEffectWorldPos, {arg32(1), arg32(0), 1, load32(arg32(2) + kGroupMatrix)});
    } else {
        for (uint32_t c = 0; c < 12; c += 4) store32(arg32(1) + c, load32(arg32(0) + c));
    }
    frame_leave();
    ret();
}

// TransformEffectPos(obj, matrix): the position as a point, the velocity as a direction.
GUEST_FUNCTION(TransformEffectPos, 0x079655) {
    frame_enter();
    call_cdecl(*this, gva::EngTransformPoints, gva::TransformEffectPos, {arg32(0), arg32(0), 1, arg32(1)});
    call_cdecl(*this, gva::TransformEffectDir, gva::TransformEffectPos, {arg32(0) + kChildVel, arg32(0) + kChildVel, arg32(1)});
    frame_leave();
    ret();
}

// TransformEffectDir(out, in, matrix): transformed as a point, then the translation row taken
// out again.
GUEST_FUNCTION(TransformEffectDir, 0x079A60) {
    frame_enter();
    call_cdecl(*this, gva::EngTransformPoints, gva::TransformEffectDir, {arg32(0), arg32(1), 1, arg32(2)});
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(arg32(0) + c);
        fsub(loadf32(arg32(2) + 48 + c));
        fstp_f32(arg32(0) + c);
    }
    frame_leave();
    ret();
}

// AttachEffectToVec(obj, vec): the object follows vec and takes its four words as its current
// position.
GUEST_FUNCTION(AttachEffectToVec, 0x07A15B) {
    frame_enter();
    store16(arg32(0) + kGroupFlags, load16(arg32(0) + kGroupFlags) & ~kFlagOwnPos);
    store32(arg32(0) + kGroupPos, arg32(1));
    for (uint32_t c = 0; c < 16; c += 4) store32(arg32(0) + kGroupCurrent + c, load32(arg32(1) + c));
    frame_leave();
    ret();
}

// SetEffectPos(obj, x, y, z): an own position, also the current one (+28 is left).
GUEST_FUNCTION(SetEffectPos, 0x07A19B) {
    frame_enter();
    store16(arg32(0) + kGroupFlags, load16(arg32(0) + kGroupFlags) | kFlagOwnPos);
    for (uint32_t c = 0; c < 3; ++c) store32(arg32(0) + kGroupPos + 4 * c, arg32(1 + c));
    for (uint32_t c = 0; c < 3; ++c) store32(arg32(0) + kGroupCurrent + 4 * c, arg32(1 + c));
    frame_leave();
    ret();
}

// SetEffectActive(obj, on): off only clears the active flag, so the particles live out. On, for a
// group that is not running: a pending reset releases its particles first, then the tick counter
// and the point cursor restart and the current position is taken from the position source,
// through the group's matrix when it has one.
GUEST_FUNCTION(SetEffectActive, 0x07A1F5) {
    frame_enter();
    const GuestVa obj = arg32(0);
    if (arg32(1) == 0) {
        store16(obj + kGroupFlags, load16(obj + kGroupFlags) & ~kFlagActive);
    } else if ((load16(obj + kGroupFlags) & kFlagActive) == 0) {
        if ((load16(obj + kGroupFlags) & kFlagReset) != 0) {
            call_cdecl(*this, gva::UpdateEffectGroup, gva::SetEffectActive, {obj, 2});
        }
        store16(obj + kGroupFlags, load16(obj + kGroupFlags) | kFlagActive);
        store32(obj + kGroupTicks, 0);
        store32(obj + kGroupCursor, 0);
        const GuestVa source = (load16(obj + kGroupFlags) & kFlagOwnPos) != 0 ? obj : load32(obj + kGroupPos);
        for (uint32_t c = 0; c < 12; c += 4) store32(obj + kGroupCurrent + c, load32(source + c));
        if (load32(obj + kGroupMatrix) != 0) {
            call_cdecl(*this, gva::EngTransformPoints, gva::SetEffectActive, {obj + kGroupCurrent, obj + kGroupCurrent, 1, load32(obj + kGroupMatrix)});
        }
    }
    frame_leave();
    ret();
}

// IsEffectActive(obj) -> 4 while the group runs, else 0.
GUEST_FUNCTION(IsEffectActive, 0x07A2D1) {
    frame_enter();
    cpu.eax = load16(arg32(0) + kGroupFlags) & kFlagActive;
    frame_leave();
    ret();
}

// StopEffect(obj): a hard stop: no more spawning, and the particles go at the next update or start.
GUEST_FUNCTION(StopEffect, 0x07A2E0) {
    frame_enter();
    call_cdecl(*this, gva::SetEffectActive, gva::StopEffect, {arg32(0), 0});
    store16(arg32(0) + kGroupFlags, load16(arg32(0) + kGroupFlags) | kFlagReset);
    frame_leave();
    ret();
}

namespace guest {
namespace {
// The routines that OR bits into the flags of their first argument.
void set_flags(uint32_t bits) {
    frame_enter();
    store16(arg32(0) + kGroupFlags, load16(arg32(0) + kGroupFlags) | bits);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(RequestEffectReset, 0x07A307) { guest::set_flags(kFlagReset); }
GUEST_FUNCTION(SetEffectKeep, 0x07A4F8) { guest::set_flags(kFlagKeep); }
GUEST_FUNCTION(SetEffectFlag0200, 0x07A511) { guest::set_flags(kFlag0200); }

// SetEffectFlags(obj, bits): the low 16 bits of bits ORed into the flags.
GUEST_FUNCTION(SetEffectFlags, 0x07A4E2) {
    frame_enter();
    store16(arg32(0) + kGroupFlags, load16(arg32(0) + kGroupFlags) | (arg32(1) & 0xFFFF));
    frame_leave();
    ret();
}

// SetEffectXY(obj, a, b): the first two position words as passed; flags and +16 are left.
GUEST_FUNCTION(SetEffectXY, 0x07A5EF) {
    frame_enter();
    store32(arg32(0) + 0, arg32(1));
    store32(arg32(0) + 4, arg32(2));
    frame_leave();
    ret();
}
