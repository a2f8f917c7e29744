// The small callbacks of still marks and short flashes: children stopped where they stand with a
// colour and one more field, alpha fades from per-age byte tables, the group routine that places
// one motionless child and switches its group off, the flash that makes copies of itself, the
// sprite turned to a random angle, and the update that takes its colour from a per-age table
// while it grows or shrinks. Each member with its own constants is a routine of its own over its
// family's body.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
// --- Still children and their fades ------------------------------------------------------------
// The field a still child's init stores after its colour.
enum class StillExtra { kRecord, kZeroSpin, kSize };
struct StillChild {
    GuestVa colour;
    StillExtra extra;
    GuestVa record;
    float size;
};

void still_child_init(Routine& rt, const StillChild& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::stop(rt, o, self);
    store32(o + kChildColour, load32(m.colour));
    switch (m.extra) {
    case StillExtra::kRecord:
        store32(o + kChildFrame, m.record);
        break;
    case StillExtra::kZeroSpin:
        store16(o + kChildAngleStep, 0);
        break;
    case StillExtra::kSize:
        store32(o + kChildSize, f32_bits(m.size));
        break;
    }
    frame_leave();
    ret();
}

struct AlphaFade {
    GuestVa alphas;
    int32_t limit;
};

void alpha_table_fade(Routine& rt, const AlphaFade& m, GuestVa self) {
    fx::alpha_life_step(rt, m.alphas, m.limit, self);
}

constexpr StillChild k10FEC2{0x23263C, StillExtra::kRecord, 0x2326BC, 0},
    k11001C{0x2326D0, StillExtra::kRecord, 0x232754, 0}, k110D10{0x2328FC, StillExtra::kZeroSpin, 0, 0},
    k112FB1{0x233870, StillExtra::kSize, 0, 4.0f};
constexpr AlphaFade k10FEEC{0x232640, 120}, k110046{0x2326D8, 120}, k110D39{0x232900, 80};

// --- Flashes and random-angle sprites ------------------------------------------------------------
// The group routine: one motionless child of kind 0 at the group's position (through its matrix
// when it has one), the group switched off before the pool is asked, so a start the empty pool
// refuses places nothing until the group is started again.
void single_child_group(Routine& rt, GuestVa self) {
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    call_cdecl(rt, gva::GetEffectPos, self, {pos, group});
    fx::switch_off(group);
    const GuestVa child = call_cdecl(rt, gva::TakePoolObjectOrSteal, self);
    if (child != 0) {
        fx::stop(rt, child, self);
        for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildPos + c, load32(pos + c));
        if (load32(group + kGroupMatrix) != 0)
            call_cdecl(rt, gva::TransformEffectPos, self, {child, load32(group + kGroupMatrix)});
        store8(child + kChildKind, 0);
    }
    frame_leave();
    ret();
}

struct FlashInit {
    GuestVa colour, record;
    uint32_t copies;  // 1: one TakePoolObject, else TakePoolObjects
};
constexpr float kFlashSize = 2.5f;

void flash_init(Routine& rt, const FlashInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(m.colour));
    store32(o + kChildSize, f32_bits(kFlashSize));
    store32(o + kChildFrame, m.record);
    fx::stop(rt, o, self);
    if (m.copies == 1)
        fx::take_clone(rt, o, 1, self);
    else
        fx::take_clones(rt, o, 1, m.copies, self);
    frame_leave();
    ret();
}

struct RandomAngle {
    float size;
    GuestVa colour, record;
    float spread;
};

// The angle is the truncated product's low 16 bits, stored before the child is stopped.
void random_angle_init(Routine& rt, const RandomAngle& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(m.size));
    store32(o + kChildColour, load32(m.colour));
    store32(o + kChildFrame, m.record);
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(m.spread)});
    rt.fmul(K(fx::kSpinScale));
    rt.call(gva::CrtFloatToInt, self);
    store16(o + kChildAngle, cpu.eax);
    fx::stop(rt, o, self);
    frame_leave();
    ret();
}

// The shrinking members take their step off without a clamp: the size may go below zero.
struct ColourResize {
    GuestVa colours, step;
    bool shrink;
    int32_t limit;
};

void colour_table_resize(Routine& rt, const ColourResize& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.colours, age);
    if (m.shrink)
        fx::sub_title_float(rt, o + kChildSize, m.step);
    else
        fx::add_title_float(rt, o + kChildSize, m.step);
    if (age >= m.limit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr FlashInit k1100FA{0x232764, 0x232790, 3}, k113AB3{0x233A10, 0x233A34, 3}, k11352C{0x233940, 0x233964, 1};
constexpr RandomAngle k110196{5.0f, 0x2327A0, 0x2327C4, 80.0f}, k1135EB{10.0f, 0x233974, 0x233998, 80.0f},
    k113B74{10.0f, 0x233A44, 0x233A6C, 150.0f};
constexpr GuestVa kShrinkStep = 0x231FC4;
constexpr ColourResize k110150{0x232764, 0x232010, false, 10}, k115959{0x23454C, 0x23EDCC, false, 10},
    k1162D9{0x234888, 0x23EDCC, false, 10}, k1101E9{0x2327A0, 0x23EC84, false, 8},
    k11363E{0x233974, 0x23ED70, false, 8}, k113BC7{0x233A44, 0x23ED80, false, 9},
    k11720F{0x234F18, kShrinkStep, true, 20}, k118689{0x235748, kShrinkStep, true, 20};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxStillChildInit_10FEC2, 0x10FEC2) {
    guest::still_child_init(*this, guest::k10FEC2, gva::FxStillChildInit_10FEC2);
}
GUEST_FUNCTION(FxStillChildInit_11001C, 0x11001C) {
    guest::still_child_init(*this, guest::k11001C, gva::FxStillChildInit_11001C);
}
GUEST_FUNCTION(FxStillChildInit_110D10, 0x110D10) {
    guest::still_child_init(*this, guest::k110D10, gva::FxStillChildInit_110D10);
}
GUEST_FUNCTION(FxStillChildInit_112FB1, 0x112FB1) {
    guest::still_child_init(*this, guest::k112FB1, gva::FxStillChildInit_112FB1);
}

GUEST_FUNCTION(FxAlphaTableFade_10FEEC, 0x10FEEC) {
    guest::alpha_table_fade(*this, guest::k10FEEC, gva::FxAlphaTableFade_10FEEC);
}
GUEST_FUNCTION(FxAlphaTableFade_110046, 0x110046) {
    guest::alpha_table_fade(*this, guest::k110046, gva::FxAlphaTableFade_110046);
}
GUEST_FUNCTION(FxAlphaTableFade_110D39, 0x110D39) {
    guest::alpha_table_fade(*this, guest::k110D39, gva::FxAlphaTableFade_110D39);
}

// Three addresses of one behaviour.
GUEST_FUNCTION(FxSingleChildGroup, 0x110079, 0x1134AB, 0x113A32) {
    guest::single_child_group(*this, gva::FxSingleChildGroup);
}

GUEST_FUNCTION(FxFlashInit_1100FA, 0x1100FA) { guest::flash_init(*this, guest::k1100FA, gva::FxFlashInit_1100FA); }
GUEST_FUNCTION(FxFlashInit_113AB3, 0x113AB3) { guest::flash_init(*this, guest::k113AB3, gva::FxFlashInit_113AB3); }
GUEST_FUNCTION(FxFlashInit_11352C, 0x11352C) { guest::flash_init(*this, guest::k11352C, gva::FxFlashInit_11352C); }

GUEST_FUNCTION(FxRandomAngleInit_110196, 0x110196) {
    guest::random_angle_init(*this, guest::k110196, gva::FxRandomAngleInit_110196);
}
GUEST_FUNCTION(FxRandomAngleInit_1135EB, 0x1135EB) {
    guest::random_angle_init(*this, guest::k1135EB, gva::FxRandomAngleInit_1135EB);
}
GUEST_FUNCTION(FxRandomAngleInit_113B74, 0x113B74) {
    guest::random_angle_init(*this, guest::k113B74, gva::FxRandomAngleInit_113B74);
}

GUEST_FUNCTION(FxColourTableResize_110150, 0x110150) {
    guest::colour_table_resize(*this, guest::k110150, gva::FxColourTableResize_110150);
}
GUEST_FUNCTION(FxColourTableResize_115959, 0x115959) {
    guest::colour_table_resize(*this, guest::k115959, gva::FxColourTableResize_115959);
}
GUEST_FUNCTION(FxColourTableResize_1162D9, 0x1162D9) {
    guest::colour_table_resize(*this, guest::k1162D9, gva::FxColourTableResize_1162D9);
}
GUEST_FUNCTION(FxColourTableResize_1101E9, 0x1101E9) {
    guest::colour_table_resize(*this, guest::k1101E9, gva::FxColourTableResize_1101E9);
}
GUEST_FUNCTION(FxColourTableResize_11363E, 0x11363E) {
    guest::colour_table_resize(*this, guest::k11363E, gva::FxColourTableResize_11363E);
}
GUEST_FUNCTION(FxColourTableResize_113BC7, 0x113BC7) {
    guest::colour_table_resize(*this, guest::k113BC7, gva::FxColourTableResize_113BC7);
}
GUEST_FUNCTION(FxColourTableResize_11720F, 0x11720F) {
    guest::colour_table_resize(*this, guest::k11720F, gva::FxColourTableResize_11720F);
}
GUEST_FUNCTION(FxColourTableResize_118689, 0x118689) {
    guest::colour_table_resize(*this, guest::k118689, gva::FxColourTableResize_118689);
}
