// The default group routine of file-loaded groups: at every tick it spawns the tick's share of
// particles (the rate's fractions carried from tick to tick), places each by one of eight emitter
// shapes and gives it a start velocity by one of four modes (both chosen through case tables in
// the image's code, read at every particle), adds the emitter's offset and position, carries the
// emitter's motion into the particles (spread along its path when asked), gives them their look,
// and ends the emission when the duration has run out.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"

using namespace effects;

namespace {
constexpr GuestVa kOne = 0x2311C8;              // c1 of the spreading factor
constexpr GuestVa kDefaultFrame = 0x2641A0;     // EffectTexCoords every new particle gets
constexpr GuestVa kDefaultColour = 0x2641B0;    // colour word every new particle gets
constexpr uint32_t kWideBoxSpreadBits = 0x447A0000;  // 1000.0, a literal of the code

// The shape and velocity-mode cases, named by their code addresses.
constexpr GuestVa kShapePoint = 0x789C9, kShapeBox = 0x789DA, kShapeRandomRing = 0x78A1D, kShapeBall = 0x78A96,
                  kShapeRing = 0x78AC6, kShapeSphere = 0x78B12, kShapeWideBox = 0x78B3A;
constexpr GuestVa kModeRest = 0x78BF8, kModeVector = 0x78C0C, kModeRadial = 0x78C62, kModeCone = 0x78DD4;
}  // namespace

// EmitParticles(group): the group is the current group and its tick has been counted.
GUEST_FUNCTION(EmitParticles, 0x07884B) {
    constexpr GuestVa self = gva::EmitParticles;
    frame_enter(0x70);
    const GuestVa local = cpu.ebp - 0x10, world = cpu.ebp - 0x20, d = cpu.ebp - 0x2C, inherit = cpu.ebp - 0x38,
                  step = cpu.ebp - 0x44, acc = cpu.ebp - 0x54, t = cpu.ebp - 0x60, a = cpu.ebp - 0x64,
                  count = cpu.ebp - 0x68;
    const GuestVa g = arg32(0);
    const GuestVa p = load32(load32(g + kGroupDef) + kDefParams);
    // A spread of the float word at va, left on the x87 stack.
    const auto spread = [&](uint32_t word) { call_cdecl(*this, gva::RandomSpread, self, {word}); };
    // out = u + v or u - v, component by component, each stored before the next.
    const auto add3 = [&](GuestVa out, GuestVa u, GuestVa v, bool minus) {
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(u + c);
            if (minus)
                fsub(loadf32(v + c));
            else
                fadd(loadf32(v + c));
            fstp_f32(out + c);
        }
    };

    // 1. The count, the fraction kept as the carry.
    fld_f32(g + kGroupCarry);
    fadd(loadf32(p + kParamRate));
    fstp_f32(a);
    fld_f32(a);
    call(gva::CrtFloatToInt, self);
    store32(count, cpu.eax);
    fld_f32(a);
    fild32(count);
    fsubp(1);
    fstp_f32(g + kGroupCarry);

    // 2. The emitter's position: the origin for type 6, else its own or followed one and that
    // through its matrix.
    if (load8(g + kGroupType) == kTypeWrapped) {
        call_cdecl(*this, gva::Vec4Zero, self, {local});
        call_cdecl(*this, gva::Vec4Zero, self, {world});
    } else {
        call_cdecl(*this, gva::GetEffectWorldPos, self, {local, world, g});
    }

    // 3. The emitter's motion since the last call, what the particles inherit of it, and the step
    // between two particles spread along it.
    add3(d, world, g + kGroupCurrent, true);
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(d + c);
        fmul(loadf32(p + kParamInherit));
        fstp_f32(inherit + c);
    }
    for (uint32_t c = 0; c < 12; c += 4) {
        fld(K(kOne));
        fsub(loadf32(g + kGroupCarry));
        fdiv(loadf32(p + kParamRate));
        fmul(loadf32(d + c));
        fstp_f32(step + c);
    }
    call_cdecl(*this, gva::Vec4Zero, self, {acc});

    // 4. The particles.
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(load32(count)); ++i) {
        const GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
        if (child == 0) break;

        // 5. The position by shape.
        const uint32_t shape = load8(p + kParamShape);
        if (shape < kShapeCount) {
            switch (const GuestVa entry = jump_table_entry(kShapeCases, shape)) {
            case kShapePoint:
                call_cdecl(*this, gva::Vec4Zero, self, {child});
                break;
            case kShapeBox:
                for (uint32_t c = 0; c < 12; c += 4) {
                    spread(load32(p + kParamShapeArgs + c));
                    fstp_f32(child + kChildPos + c);
                }
                break;
            case kShapeRandomRing:
                for (uint32_t c = 0; c < 12; c += 4) {
                    spread(load32(p + kParamShapeArgs + 12));
                    fmul(loadf32(p + kParamShapeArgs + c));
                    fstp_f32(child + kChildPos + c);
                }
                call_cdecl(*this, gva::RandomCrossVec3, self, {child});
                break;
            case kShapeBall:
                call_cdecl(*this, gva::RandomVec3, self, {child});
                spread(load32(p + kParamShapeArgs));
                cpu.esp -= 4;
                fstp_f32(cpu.esp);
                push32(child);
                push32(child);
                call(gva::TransformScaleVec3, self);
                pop_args(12);
                break;
            case kShapeRing:
                for (uint32_t c = 0; c < 12; c += 4) {
                    fld_f32(p + kParamShapeArgs + c);
                    fmul(loadf32(p + kParamShapeArgs + 12));
                    fstp_f32(child + kChildPos + c);
                }
                call_cdecl(*this, gva::RandomCrossVec3, self, {child});
                break;
            case kShapeSphere:
                call_cdecl(*this, gva::RandomVec3, self, {child});
                call_cdecl(*this, gva::TransformScaleVec3, self, {child, child, load32(p + kParamShapeArgs)});
                break;
            case kShapeWideBox:
                spread(kWideBoxSpreadBits);
                fstp_f32(child + 0);
                if ((load16(g + kGroupFlags) & kFlagWrapXZ) != 0) {
                    store32(child + 4, 0);
                } else {
                    spread(kWideBoxSpreadBits);
                    fstp_f32(child + 4);
                }
                spread(kWideBoxSpreadBits);
                fstp_f32(child + 8);
                break;
            case kPointListCase:
                // An empty list gives the emitter point itself (the title divides by its count).
                if (load32(p + kParamPointCount) == 0) {
                    for (uint32_t c = 0; c < 12; c += 4) store32(child + c, 0);
                } else {
                    const uint32_t k = load32(g + kGroupCursor) % load32(p + kParamPointCount);
                    store32(g + kGroupCursor, load32(g + kGroupCursor) + 1);
                    store32(child + 0, load32(p + kParamPoints + kPointBytes * k));
                    store32(child + 4, load32(p + kParamPoints + 4 + kPointBytes * k));
                    store32(child + 8, 0);
                }
                break;
            default:
                jump_indirect(entry);
                return;
            }
        }

        // 6. The velocity by mode.
        const uint32_t mode = load8(p + kParamMode);
        const GuestVa vel = child + kChildVel;
        if (mode < kModeCount) {
            switch (const GuestVa entry = jump_table_entry(kModeCases, mode)) {
            case kModeRest:
                call_cdecl(*this, gva::Vec4Zero, self, {vel});
                break;
            case kModeVector:
                for (uint32_t c = 0; c < 12; c += 4) {
                    spread(load32(p + kParamVelocity + c));
                    fadd(loadf32(p + kParamAxis + c));
                    fstp_f32(vel + c);
                }
                break;
            case kModeRadial:
                for (uint32_t c = 0; c < 12; c += 4) {
                    spread(load32(p + kParamVelocity + 8));
                    fadd(loadf32(p + kParamVelocity + 0));
                    fmul(loadf32(p + kParamAxis + c));
                    fstp_f32(vel + c);
                }
                call_cdecl(*this, gva::RandomCrossVec3, self, {vel});
                for (uint32_t c = 0; c < 12; c += 4) {
                    spread(load32(p + kParamVelocity + 12));
                    fadd(loadf32(p + kParamVelocity + 4));
                    fmul(loadf32(p + kParamAxis + c));
                    fstp_f32(t + c);
                }
                add3(vel, vel, t, false);
                break;
            case kModeCone:
                call_cdecl(*this, gva::Vec4Zero, self, {vel});
                for (uint32_t c = 0; c < 12; c += 4) {
                    spread(load32(p + kParamVelocity + 4));
                    fadd(loadf32(p + kParamVelocity + 0));
                    fmul(loadf32(p + kParamAxis + c));
                    fstp_f32(vel + c);
                }
                spread(load32(p + kParamVelocity + 12));
                fadd(loadf32(p + kParamVelocity + 8));
                cpu.esp -= 4;
                fstp_f32(cpu.esp);
                push32(vel);
                call(gva::RandomDirectionVector, self);
                pop_args(8);
                break;
            default:
                jump_indirect(entry);
                return;
            }
        }

        // 7. Placement: offset, emitter position, matrix, spreading, inheritance.
        add3(child, child, p + kParamOffset, false);
        add3(child, child, local, false);
        if (load32(g + kGroupMatrix) != 0) call_cdecl(*this, gva::TransformEffectPos, self, {child, load32(g + kGroupMatrix)});
        if (load8(p + kParamSpread) != 0) {
            add3(acc, acc, step, false);
            add3(child, child, acc, true);
        }
        add3(vel, vel, inherit, false);

        // 8. The look.
        store32(child + kChildFrame, kDefaultFrame);
        store32(child + kChildColour, load32(kDefaultColour));
        store8(child + kChildKind, 0);
        store32(child + kChildSize, load32(p + kParamSize));
    }

    // 9. Where the emitter stood; 10. the end of the emission.
    for (uint32_t c = 0; c < 12; c += 4) store32(g + kGroupCurrent + c, load32(world + c));
    if (load32(p + kParamDuration) != 0 && load32(p + kParamDuration) <= load32(g + kGroupTicks))
        store16(g + kGroupFlags, load16(g + kGroupFlags) & ~kFlagActive);
    frame_leave();
    ret();
}
