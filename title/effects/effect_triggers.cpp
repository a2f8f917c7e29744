// The triggers by effect id: short routines, each bound to fixed ids, through which the match, the
// cameras, the state objects and the game flow start (SetEffectActive on), halt (off: the children
// live out their routines), stop (StopEffect: the children go at the next step), place and attach
// the title's effects. Each trigger first looks up every effect it names and leaves out one the
// table lacks, still handling the others. The families: one verb on a few ids; the same with the
// overlay's random spot count set afterwards; placed at fixed points and started unless running;
// placed at a given or fixed point and started on every call; placed by a transform matrix; and
// following the ball.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/matrix/eng_matrix.h"

// Routines of families above this one.
GUEST_EXTERN(ObjSetField36_07A1E7, 0x07A1E7)  // ObjSetField36 (obj, value): the group's matrix word +36
GUEST_EXTERN(SetSpotCount, 0x071F2F)          // (n): the overlay's random spots a frame
GUEST_EXTERN(ResetSpotCount, 0x071F20)        // (): no random spots
GUEST_EXTERN(GetMatchMatrixA, 0x08F390)       // () -> the match block's matrix
GUEST_EXTERN(GetBallState, 0x097C2B)          // () -> the ball record, its position first
GUEST_EXTERN(GetLoweredBallPos, 0x097BE3)     // () -> a lowered copy of the ball position
GUEST_EXTERN(GetSetupEffectSet, 0x162440)     // () -> the effect set of the current setup

namespace guest {
namespace {
enum class Verb : uint8_t { kStart, kHalt, kStop };

void apply(Routine& rt, GuestVa effect, Verb verb, GuestVa self) {
    switch (verb) {
    case Verb::kStart: call_cdecl(rt, gva::SetEffectActive, self, {effect, 1}); break;
    case Verb::kHalt: call_cdecl(rt, gva::SetEffectActive, self, {effect, 0}); break;
    case Verb::kStop: call_cdecl(rt, gva::StopEffect, self, {effect}); break;
    }
}
GuestVa effect_of(Routine& rt, uint32_t id, GuestVa self) { return call_cdecl(rt, gva::IsValidEffectId, self, {id}); }
// SetEffectPos(effect, x, y, z), the three words as they stand.
void place(Routine& rt, GuestVa effect, uint32_t x, uint32_t y, uint32_t z, GuestVa self) {
    call_cdecl(rt, gva::SetEffectPos, self, {effect, x, y, z});
}

// --- One verb on a few ids, and the overlay's spot count ---------------------------------------
struct Switch {
    uint32_t ids[4];
    uint32_t n;
    Verb verb;
    int32_t spots;  // after the verbs: -1 none, 0 ResetSpotCount, else SetSpotCount(spots)
};

void switch_effects(Routine& rt, const Switch& m, GuestVa self) {
    frame_enter(16);
    const GuestVa effects = cpu.ebp - 16;
    for (uint32_t i = 0; i < m.n; ++i) store32(effects + 4 * i, effect_of(rt, m.ids[i], self));
    for (uint32_t i = 0; i < m.n; ++i) {
        const GuestVa effect = load32(effects + 4 * i);
        if (effect != 0) apply(rt, effect, m.verb, self);
    }
    if (m.spots > 0)
        call_cdecl(rt, gva::SetSpotCount, self, {static_cast<uint32_t>(m.spots)});
    else if (m.spots == 0)
        call_cdecl(rt, gva::ResetSpotCount, self);
    frame_leave();
    ret();
}

constexpr Switch one(uint32_t id, Verb verb, int32_t spots = -1) { return {{id, 0, 0, 0}, 1, verb, spots}; }
constexpr Switch pair(uint32_t a, uint32_t b) { return {{a, b, 0, 0}, 2, Verb::kHalt, -1}; }

// --- Placed at fixed points unless running ----------------------------------------------------
struct Placed {
    uint32_t id;
    float x, y, z;
};
struct PlacedSet {
    Placed at[4];
    uint32_t n;
};

// A running effect is left where it is.
void start_placed(Routine& rt, const PlacedSet& m, GuestVa self) {
    frame_enter(16);
    const GuestVa effects = cpu.ebp - 16;
    for (uint32_t i = 0; i < m.n; ++i) store32(effects + 4 * i, effect_of(rt, m.at[i].id, self));
    for (uint32_t i = 0; i < m.n; ++i) {
        const GuestVa effect = load32(effects + 4 * i);
        if (effect == 0 || call_cdecl(rt, gva::IsEffectActive, self, {effect}) != 0) continue;
        place(rt, effect, f32_bits(m.at[i].x), f32_bits(m.at[i].y), f32_bits(m.at[i].z), self);
        call_cdecl(rt, gva::SetEffectActive, self, {effect, 1});
    }
    frame_leave();
    ret();
}

constexpr float kCornerX = 5760.0f, kCornerY = 1000.0f, kCornerZ = 4104.0f;
constexpr PlacedSet corners(uint32_t a, uint32_t b, float x, float z) {
    return {{{a, x, kCornerY, z}, {b, x, kCornerY, z}, {}, {}}, 2};
}

// --- Placed at a given point and started ------------------------------------------------------
// The effect of `id` placed at the three words and started, with no running test.
void start_at(Routine& rt, uint32_t id, uint32_t x, uint32_t y, uint32_t z, GuestVa self) {
    const GuestVa effect = effect_of(rt, id, self);
    if (effect == 0) return;
    place(rt, effect, x, y, z, self);
    call_cdecl(rt, gva::SetEffectActive, self, {effect, 1});
}
void start_id_at_args(Routine& rt, uint32_t id, GuestVa self) {
    frame_enter();
    start_at(rt, id, arg32(0), arg32(1), arg32(2), self);
    frame_leave();
    ret();
}

// --- Placed by a transform matrix ---------------------------------------------------------------
struct MatrixPlaced {
    uint32_t id;
    GuestVa matrix;
    float angle, x, y, z;
};
constexpr uint32_t kPlacedFlags = 0x20003;
constexpr float kPlacedY = 500.0f, kPlacedX = 3200.0f;

// The matrix is rebuilt on every call, also while the effect runs; it is given to the effect and
// the effect started only when it is not running.
void start_matrix_placed(Routine& rt, const MatrixPlaced& m, GuestVa self) {
    frame_enter(28);
    const GuestVa effect_local = cpu.ebp - 4, axis = cpu.ebp - 16, move = cpu.ebp - 28;
    store32(effect_local, effect_of(rt, m.id, self));
    eng_matrix_steps::set_identity_cells(m.matrix);
    eng_matrix_steps::or_flags(m.matrix, kPlacedFlags);
    storef32(axis + 0, 0.0f);
    storef32(axis + 4, 1.0f);
    storef32(axis + 8, 0.0f);
    call_cdecl(rt, gva::EngMatrixRotate, self, {m.matrix, axis, float_arg(m.angle), eng_matrix::kCombineReplace});
    storef32(move + 0, m.x);
    storef32(move + 4, m.y);
    storef32(move + 8, m.z);
    call_cdecl(rt, gva::EngMatrixTranslate, self, {m.matrix, move, eng_matrix::kCombinePost});
    const GuestVa effect = load32(effect_local);
    if (effect != 0 && call_cdecl(rt, gva::IsEffectActive, self, {effect}) == 0) {
        call_cdecl(rt, gva::ObjSetField36_07A1E7, self, {effect, m.matrix});
        call_cdecl(rt, gva::SetEffectActive, self, {effect, 1});
    }
    frame_leave();
    ret();
}

constexpr Switch k36Start = one(36, Verb::kStart), k36Stop = one(36, Verb::kStop), k36Halt = one(36, Verb::kHalt),
                 k37Start = one(37, Verb::kStart), k37Stop = one(37, Verb::kStop), k37Halt = one(37, Verb::kHalt),
                 k31Start = one(31, Verb::kStart), k31Halt = one(31, Verb::kHalt), k30Start = one(30, Verb::kStart),
                 k30Halt = one(30, Verb::kHalt), k15Start = one(15, Verb::kStart), k15Halt = one(15, Verb::kHalt),
                 k14Start = one(14, Verb::kStart), k14Halt = one(14, Verb::kHalt), k32Halt = one(32, Verb::kHalt),
                 k33Halt = one(33, Verb::kHalt), k80Halt = one(80, Verb::kHalt), k35Halt = one(35, Verb::kHalt),
                 kCorners41Halt = pair(41, 45), kCorners42Halt = pair(42, 46), kCorners43Halt = pair(43, 47),
                 kCorners44Halt = pair(44, 48), k81To84Halt{{81, 82, 83, 84}, 4, Verb::kHalt, -1};
constexpr Switch k13SpotsStart = one(13, Verb::kStart, 2), k13SpotsHalt = one(13, Verb::kHalt, 0),
                 k34SpotsStart = one(34, Verb::kStart, 10), k34SpotsHalt = one(34, Verb::kHalt, 0);

constexpr PlacedSet kCorners41 = corners(41, 45, kCornerX, kCornerZ), kCorners42 = corners(42, 46, -kCornerX, kCornerZ),
                    kCorners43 = corners(43, 47, kCornerX, -kCornerZ),
                    kCorners44 = corners(44, 48, -kCornerX, -kCornerZ),
                    k80{{{80, 3950.0f, 210.0f, -900.0f}, {}, {}, {}}, 1},
                    k81To84{{{81, -3796.0f, -250.0f, 750.0f},
                             {82, -3596.0f, -250.0f, -300.0f},
                             {83, -3596.0f, -250.0f, -2200.0f},
                             {84, -3700.0f, -250.0f, -3500.0f}},
                            4},
                    k35{{{35, 0.0f, 0.0f, 0.0f}, {}, {}, {}}, 1};

constexpr GuestVa kPlacedMatrix32 = 0x3B3020, kPlacedMatrix33 = 0x3B3060;
constexpr MatrixPlaced k32Placed{32, kPlacedMatrix32, 90.0f, -kPlacedX, kPlacedY, 0.0f},
    k33Placed{33, kPlacedMatrix33, -90.0f, kPlacedX, kPlacedY, 0.0f};

constexpr float kFixedX = -1800.0f, kFixedY = 100.0f, kFixedZ = -300.0f;
// StateObjectB's mode word: the match matrix is not taken in modes 4 and 2.
constexpr GuestVa kStateBMode = 0x3B35FC;
constexpr uint32_t kModeReplay = 4, kModeOther = 2;
constexpr uint32_t kBallSetFirst = 2, kBallSetLast = 3;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(StartEffect36, 0x12A040) { guest::switch_effects(*this, guest::k36Start, gva::StartEffect36); }
GUEST_FUNCTION(StopEffect36, 0x12A069) { guest::switch_effects(*this, guest::k36Stop, gva::StopEffect36); }
GUEST_FUNCTION(HaltEffect36, 0x12A090) { guest::switch_effects(*this, guest::k36Halt, gva::HaltEffect36); }
GUEST_FUNCTION(StartEffect37, 0x12A0B9) { guest::switch_effects(*this, guest::k37Start, gva::StartEffect37); }
GUEST_FUNCTION(StopEffect37, 0x12A0E2) { guest::switch_effects(*this, guest::k37Stop, gva::StopEffect37); }
GUEST_FUNCTION(HaltEffect37, 0x12A109) { guest::switch_effects(*this, guest::k37Halt, gva::HaltEffect37); }
GUEST_FUNCTION(StartEffect31, 0x12A132) { guest::switch_effects(*this, guest::k31Start, gva::StartEffect31); }
GUEST_FUNCTION(HaltEffect31, 0x12A15B) { guest::switch_effects(*this, guest::k31Halt, gva::HaltEffect31); }
GUEST_FUNCTION(StartEffect30, 0x12A184) { guest::switch_effects(*this, guest::k30Start, gva::StartEffect30); }
GUEST_FUNCTION(HaltEffect30, 0x12A1B7) { guest::switch_effects(*this, guest::k30Halt, gva::HaltEffect30); }
GUEST_FUNCTION(StartEffect15, 0x12A1E0) { guest::switch_effects(*this, guest::k15Start, gva::StartEffect15); }
GUEST_FUNCTION(HaltEffect15, 0x12A209) { guest::switch_effects(*this, guest::k15Halt, gva::HaltEffect15); }
GUEST_FUNCTION(StartEffect14, 0x12A232) { guest::switch_effects(*this, guest::k14Start, gva::StartEffect14); }
GUEST_FUNCTION(HaltEffect14, 0x12A25B) { guest::switch_effects(*this, guest::k14Halt, gva::HaltEffect14); }
GUEST_FUNCTION(HaltEffect32, 0x129718) { guest::switch_effects(*this, guest::k32Halt, gva::HaltEffect32); }
GUEST_FUNCTION(HaltEffect33, 0x129886) { guest::switch_effects(*this, guest::k33Halt, gva::HaltEffect33); }
GUEST_FUNCTION(HaltEffect80, 0x129CD9) { guest::switch_effects(*this, guest::k80Halt, gva::HaltEffect80); }
GUEST_FUNCTION(HaltEffect35, 0x129F11) { guest::switch_effects(*this, guest::k35Halt, gva::HaltEffect35); }
GUEST_FUNCTION(HaltCornerEffects41, 0x129965) {
    guest::switch_effects(*this, guest::kCorners41Halt, gva::HaltCornerEffects41);
}
GUEST_FUNCTION(HaltCornerEffects42, 0x129A53) {
    guest::switch_effects(*this, guest::kCorners42Halt, gva::HaltCornerEffects42);
}
GUEST_FUNCTION(HaltCornerEffects43, 0x129B41) {
    guest::switch_effects(*this, guest::kCorners43Halt, gva::HaltCornerEffects43);
}
GUEST_FUNCTION(HaltCornerEffects44, 0x129C2F) {
    guest::switch_effects(*this, guest::kCorners44Halt, gva::HaltCornerEffects44);
}
GUEST_FUNCTION(HaltEffects81To84, 0x129E3A) {
    guest::switch_effects(*this, guest::k81To84Halt, gva::HaltEffects81To84);
}

// The spot count is set whether or not the effect exists.
GUEST_FUNCTION(StartEffect13WithSpots, 0x129F7E) {
    guest::switch_effects(*this, guest::k13SpotsStart, gva::StartEffect13WithSpots);
}
GUEST_FUNCTION(HaltEffect13WithSpots, 0x129FB1) {
    guest::switch_effects(*this, guest::k13SpotsHalt, gva::HaltEffect13WithSpots);
}
GUEST_FUNCTION(StartEffect34WithSpots, 0x129FDF) {
    guest::switch_effects(*this, guest::k34SpotsStart, gva::StartEffect34WithSpots);
}
GUEST_FUNCTION(HaltEffect34WithSpots, 0x12A012) {
    guest::switch_effects(*this, guest::k34SpotsHalt, gva::HaltEffect34WithSpots);
}

GUEST_FUNCTION(StartCornerEffects41, 0x1298C3) {
    guest::start_placed(*this, guest::kCorners41, gva::StartCornerEffects41);
}
GUEST_FUNCTION(StartCornerEffects42, 0x1299B1) {
    guest::start_placed(*this, guest::kCorners42, gva::StartCornerEffects42);
}
GUEST_FUNCTION(StartCornerEffects43, 0x129A9F) {
    guest::start_placed(*this, guest::kCorners43, gva::StartCornerEffects43);
}
GUEST_FUNCTION(StartCornerEffects44, 0x129B8D) {
    guest::start_placed(*this, guest::kCorners44, gva::StartCornerEffects44);
}
GUEST_FUNCTION(StartEffect80, 0x129C85) { guest::start_placed(*this, guest::k80, gva::StartEffect80); }
GUEST_FUNCTION(StartEffects81To84, 0x129D02) { guest::start_placed(*this, guest::k81To84, gva::StartEffects81To84); }
GUEST_FUNCTION(StartEffect35, 0x129EC6) { guest::start_placed(*this, guest::k35, gva::StartEffect35); }

GUEST_FUNCTION(StartEffect24At, 0x12A45A) { guest::start_id_at_args(*this, 24, gva::StartEffect24At); }
GUEST_FUNCTION(StartEffect27At, 0x12A49B) { guest::start_id_at_args(*this, 27, gva::StartEffect27At); }
GUEST_FUNCTION(StartEffect28At, 0x12A4DC) { guest::start_id_at_args(*this, 28, gva::StartEffect28At); }
GUEST_FUNCTION(StartEffect26At, 0x12A51D) { guest::start_id_at_args(*this, 26, gva::StartEffect26At); }
GUEST_FUNCTION(StartEffect29At, 0x12A55E) { guest::start_id_at_args(*this, 29, gva::StartEffect29At); }
GUEST_FUNCTION(StartEffect25At, 0x12A59F) { guest::start_id_at_args(*this, 25, gva::StartEffect25At); }

// (id, x, y, z, w): the point passed by value, its fourth word unread.
GUEST_FUNCTION(StartEffectAt, 0x1291A3) {
    frame_enter();
    guest::start_at(*this, arg32(0), arg32(1), arg32(2), arg32(3), gva::StartEffectAt);
    frame_leave();
    ret();
}

GUEST_FUNCTION(StartEffectAtFixedPoint, 0x129F3A) {
    frame_enter();
    guest::start_at(*this, arg32(0), f32_bits(guest::kFixedX), f32_bits(guest::kFixedY), f32_bits(guest::kFixedZ),
                    gva::StartEffectAtFixedPoint);
    frame_leave();
    ret();
}

// (point): one rand draw, 17 for an odd one and 16 for an even one.
GUEST_FUNCTION(StartEffect16Or17At, 0x12A354) {
    constexpr GuestVa self = gva::StartEffect16Or17At;
    frame_enter();
    const uint32_t id = (call_cdecl(*this, gva::CrtRand, self) & 1) != 0 ? 17 : 16;
    const GuestVa point = arg32(0);
    guest::start_at(*this, id, load32(point + 0), load32(point + 4), load32(point + 8), self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(StartEffect32Placed, 0x1295D3) {
    guest::start_matrix_placed(*this, guest::k32Placed, gva::StartEffect32Placed);
}
GUEST_FUNCTION(StartEffect33Placed, 0x129741) {
    guest::start_matrix_placed(*this, guest::k33Placed, gva::StartEffect33Placed);
}

// In modes 4 and 2 nothing is done; otherwise the match matrix is given and the effect started with
// no running test.
GUEST_FUNCTION(StartEffect74OnMatchMatrix, 0x12A2E9) {
    using namespace guest;
    constexpr GuestVa self = gva::StartEffect74OnMatchMatrix;
    frame_enter(4);
    const GuestVa effect_local = cpu.ebp - 4;
    store32(effect_local, effect_of(*this, 74, self));
    const uint32_t mode = load32(kStateBMode);
    if (mode != kModeReplay && mode != kModeOther && load32(effect_local) != 0) {
        const GuestVa matrix = call_cdecl(*this, gva::GetMatchMatrixA, self);
        call_cdecl(*this, gva::ObjSetField36_07A1E7, self, {load32(effect_local), matrix});
        call_cdecl(*this, gva::SetEffectActive, self, {load32(effect_local), 1});
    }
    frame_leave();
    ret();
}

// Effect sets 2 and 3 only; the effect follows the lowered copy of the ball position.
GUEST_FUNCTION(StartBallEffect40, 0x12A284) {
    using namespace guest;
    constexpr GuestVa self = gva::StartBallEffect40;
    frame_enter(4);
    const GuestVa effect_local = cpu.ebp - 4;
    store32(effect_local, effect_of(*this, 40, self));
    const int32_t set = static_cast<int32_t>(call_cdecl(*this, gva::GetSetupEffectSet, self));
    if (set >= static_cast<int32_t>(kBallSetFirst) && set <= static_cast<int32_t>(kBallSetLast) &&
        load32(effect_local) != 0) {
        const GuestVa ball = call_cdecl(*this, gva::GetLoweredBallPos, self);
        call_cdecl(*this, gva::AttachEffectToVec, self, {load32(effect_local), ball});
        call_cdecl(*this, gva::SetEffectActive, self, {load32(effect_local), 1});
    }
    frame_leave();
    ret();
}

// Effect 74 halted first; 72 then follows the ball record's position.
GUEST_FUNCTION(SwitchToBallEffect72, 0x12A3DD) {
    using namespace guest;
    constexpr GuestVa self = gva::SwitchToBallEffect72;
    frame_enter(8);
    const GuestVa old_local = cpu.ebp - 4, new_local = cpu.ebp - 8;
    store32(old_local, effect_of(*this, 74, self));
    store32(new_local, effect_of(*this, 72, self));
    if (load32(old_local) != 0) call_cdecl(*this, gva::SetEffectActive, self, {load32(old_local), 0});
    if (load32(new_local) != 0) {
        const GuestVa ball = call_cdecl(*this, gva::GetBallState, self);
        call_cdecl(*this, gva::AttachEffectToVec, self, {load32(new_local), ball});
        call_cdecl(*this, gva::SetEffectActive, self, {load32(new_local), 1});
    }
    frame_leave();
    ret();
}
