// The stadium's world-placed effects kept in step with the game: the set-up picks at most one
// group (corner effects, a fixed effect, a row of effects, two placed effects), started and
// stopped by game state and match situation, three groups also as their points enter and leave
// the title camera's view; and in two match situations an effect started every sixtieth frame
// at a point moved by the ball's half of the pitch.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/engine/view/eng_view.h"

// Routines of the match code, beside this family: named here.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallState, 0x097C2B)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)

namespace guest {
namespace {
// The routines' words: a previous and a latest visibility code per tracked point, and the
// periodic effect's call counter.
constexpr GuestVa kPrevD = 0x33FA1C, kLatestD = 0x33FA20, kPrevC = 0x33FA24, kLatestC = 0x33FA28,
                  kPrevB = 0x33FA2C, kLatestB = 0x33FA30, kPrevA = 0x33FA34, kLatestA = 0x33FA38,
                  kPrev80 = 0x33FA3C, kLatest80 = 0x33FA40, kPrev33 = 0x33FA44, kPrev32 = 0x33FA48,
                  kPeriodicCounter = 0x33FA4C;

// The set-up's branch: a byte per set-up id 9 to 41 into seven branch addresses.
constexpr GuestVa kSetupBytes = 0x0A5D24, kSetupCases = 0x0A5D08;
constexpr uint32_t kFirstSetup = 9, kLastSetupOffset = 32;
// The periodic effect's branch table (entry 1 is read) and its constants.
constexpr GuestVa kPeriodicCases = 0x0A6554, kThreshold = 0x2311D8, kFactor = 0x231228, kZStep = 0x232130;
constexpr uint32_t kPeriodicEntry = 1, kPeriod = 60;
constexpr int32_t kSituationPeriodicA = 19, kSituationPeriodicB = 23;

// The test sphere and the latest codes the 32/33 pair keeps in its frame.
constexpr int32_t kSphere = -16, kLatest32 = -20, kLatest33 = -24;

// The gate every group routine asks first: the game state, then the situation, once each.
struct Gate {
    bool in_play, on;
};
Gate read_gate(Routine& rt, GuestVa self) {
    const int32_t state = static_cast<int32_t>(call_cdecl(rt, gva::GetGameState, self));
    const int32_t situation = static_cast<int32_t>(call_cdecl(rt, gva::GetMatchSituation, self));
    return {state >= 6 && state <= 11, situation == 1 || situation == 2 || situation == 3 || situation == 22};
}

bool in_view(uint32_t code) { return code == 1 || code == 2; }

// One tracked point: the sphere filled, tested against the title camera's view, its effects
// started as it comes into view and stopped as it leaves, its previous word then given the code.
// Answers the code. Without a title camera nothing is tested and no word changes.
struct Tracked {
    float x, y, z, radius;
    GuestVa prev;
    GuestVa start, stop;
};
void track(Routine& rt, GuestVa self, const Tracked& t, GuestVa latest) {
    const GuestVa sphere = cpu.ebp + kSphere;
    storef32(sphere + 0, t.x);
    storef32(sphere + 4, t.y);
    storef32(sphere + 8, t.z);
    storef32(sphere + 12, t.radius);
    const uint32_t view = call_cdecl(rt, gva::GetCurrentCamera, self);
    if (view == 0) return;
    const uint32_t code = call_cdecl(rt, gva::EngViewTestSphere, self, {view, sphere});
    store32(latest, code);
    if (in_view(code)) {
        if (load32(t.prev) == 0) call_cdecl(rt, t.start, self);
    } else if (in_view(load32(t.prev))) {
        call_cdecl(rt, t.stop, self);
    }
    store32(t.prev, load32(latest));
}

// A state-gated group: stopped outside play, started in play while the situation is on.
void gate_group(Routine& rt, GuestVa self, GuestVa start, GuestVa stop) {
    const Gate g = read_gate(rt, self);
    if (!g.in_play)
        call_cdecl(rt, stop, self);
    else if (g.on)
        call_cdecl(rt, start, self);
}
}  // namespace
}  // namespace guest

// (): the set-up's group, then the periodic effect in situations 19 and 23.
GUEST_FUNCTION(PositionedEffectsStep, 0x0A5C87) {
    constexpr GuestVa self = gva::PositionedEffectsStep;
    frame_enter(8);
    const GuestVa id = cpu.ebp - 4, situation = cpu.ebp - 8;
    store32(id, call_cdecl(*this, gva::GetSetupId, self));
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    if (load32(id) - guest::kFirstSetup <= guest::kLastSetupOffset) {
        const GuestVa entry =
            jump_table_entry(guest::kSetupCases, load8(guest::kSetupBytes + (load32(id) - guest::kFirstSetup)));
        switch (entry) {
            case 0x0A5CC3:
                call(gva::UpdateEffects81To84, 0x0A5CC8);
                break;
            case 0x0A5CCA:
                call(gva::UpdateEffect35, 0x0A5CCF);
                break;
            case 0x0A5CD1:
                call(gva::EmptyStub, 0x0A5CD6);
                break;
            case 0x0A5CD8:
                call(gva::UpdateEffects32And33, 0x0A5CDD);
                break;
            case 0x0A5CDF:
                call(gva::UpdateEffects41To48, 0x0A5CE4);
                break;
            case 0x0A5CE6:
                call(gva::UpdateEffect80, 0x0A5CEB);
                break;
            case 0x0A5CEB:
                break;
            default:
                frame_leave();
                return jump_indirect(entry);
        }
    }
    const int32_t s = load_s32(situation);
    if (s == guest::kSituationPeriodicA || s == guest::kSituationPeriodicB) call(gva::UpdatePeriodicEffect, self);
    frame_leave();
    ret();
}

// (): every group's effects stopped; the visibility words stay, so a point still in view is
// started again only once it has left the view and come back.
GUEST_FUNCTION(StopPositionedEffects, 0x0A5C50) {
    constexpr GuestVa self = gva::StopPositionedEffects;
    frame_enter();
    for (GuestVa stop : {gva::EmptyStub, gva::HaltCornerEffects41, gva::HaltCornerEffects42, gva::HaltCornerEffects43,
                         gva::HaltCornerEffects44, gva::HaltEffect80, gva::HaltEffects81To84, gva::HaltEffect35,
                         gva::HaltEffect32, gva::HaltEffect33})
        call(stop, self);
    frame_leave();
    ret();
}

// (): the four corner points A to D. Outside play their effects are started (not stopped) and
// the previous words cleared on every frame.
GUEST_FUNCTION(UpdateEffects41To48, 0x0A5D45) {
    constexpr GuestVa self = gva::UpdateEffects41To48;
    frame_enter(16);
    const guest::Gate g = guest::read_gate(*this, self);
    const guest::Tracked points[4] = {
        {5760.0f, 1000.0f, 4104.0f, 600.0f, guest::kPrevA, gva::StartCornerEffects41, gva::HaltCornerEffects41},
        {-5760.0f, 1000.0f, 4104.0f, 600.0f, guest::kPrevB, gva::StartCornerEffects42, gva::HaltCornerEffects42},
        {5760.0f, 1000.0f, -4104.0f, 600.0f, guest::kPrevC, gva::StartCornerEffects43, gva::HaltCornerEffects43},
        {-5760.0f, 1000.0f, -4104.0f, 600.0f, guest::kPrevD, gva::StartCornerEffects44, gva::HaltCornerEffects44}};
    const GuestVa latest[4] = {guest::kLatestA, guest::kLatestB, guest::kLatestC, guest::kLatestD};
    if (!g.in_play) {
        for (const guest::Tracked& p : points) {
            call(p.start, self);
            store32(p.prev, 0);
        }
    } else if (g.on) {
        for (uint32_t i = 0; i < 4; ++i) guest::track(*this, self, points[i], latest[i]);
    }
    frame_leave();
    ret();
}

// (): the point (3950, 210, -900); stopped and its previous word cleared outside play.
GUEST_FUNCTION(UpdateEffect80, 0x0A600F) {
    constexpr GuestVa self = gva::UpdateEffect80;
    frame_enter(16);
    const guest::Gate g = guest::read_gate(*this, self);
    if (!g.in_play) {
        call(gva::HaltEffect80, self);
        store32(guest::kPrev80, 0);
    } else if (g.on) {
        guest::track(*this, self, {3950.0f, 210.0f, -900.0f, 1000.0f, guest::kPrev80, gva::StartEffect80, gva::HaltEffect80},
                     guest::kLatest80);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(UpdateEffects81To84, 0x0A60FA) {
    frame_enter();
    guest::gate_group(*this, gva::UpdateEffects81To84, gva::StartEffects81To84, gva::HaltEffects81To84);
    frame_leave();
    ret();
}

GUEST_FUNCTION(UpdateEffect35, 0x0A6146) {
    frame_enter();
    guest::gate_group(*this, gva::UpdateEffect35, gva::StartEffect35, gva::HaltEffect35);
    frame_leave();
    ret();
}

// (): the two placed effects, the sphere at (-3200, 500, 0) first; their latest codes are kept
// in the frame only.
GUEST_FUNCTION(UpdateEffects32And33, 0x0A6192) {
    constexpr GuestVa self = gva::UpdateEffects32And33;
    frame_enter(24);
    const guest::Gate g = guest::read_gate(*this, self);
    if (!g.in_play) {
        call(gva::HaltEffect32, self);
        store32(guest::kPrev32, 0);
        call(gva::HaltEffect33, self);
        store32(guest::kPrev33, 0);
    } else if (g.on) {
        guest::track(*this, self,
                     {-3200.0f, 500.0f, 0.0f, 4800.0f, guest::kPrev32, gva::StartEffect32Placed, gva::HaltEffect32},
                     cpu.ebp + guest::kLatest32);
        guest::track(*this, self,
                     {3200.0f, 500.0f, 0.0f, 4800.0f, guest::kPrev33, gva::StartEffect33Placed, gva::HaltEffect33},
                     cpu.ebp + guest::kLatest33);
    }
    frame_leave();
    ret();
}

// (): counts its calls; on the sixtieth starts the table's effect at (1800, 50, -324), x and z
// turned to the ball's side of each axis and z moved by a random step, and counts again from 0.
GUEST_FUNCTION(UpdatePeriodicEffect, 0x0A6309) {
    constexpr GuestVa self = gva::UpdatePeriodicEffect;
    frame_enter(20);
    const GuestVa ball = cpu.ebp - 4, r = cpu.ebp - 8, p = cpu.ebp - 20;
    store32(ball, call_cdecl(*this, gva::GetBallState, self));
    store32(guest::kPeriodicCounter, load32(guest::kPeriodicCounter) + 1);
    if (load32(guest::kPeriodicCounter) != guest::kPeriod) return frame_leave(), ret();
    storef32(p + 0, 1800.0f);
    storef32(p + 4, 50.0f);
    storef32(p + 8, -324.0f);
    fld_f32(load32(ball) + 0);
    if (fcomp(K(guest::kThreshold)) == kBelow) {
        fld(K(guest::kFactor));
        fmul(loadf32(p + 0));
        fstp_f32(p + 0);
    }
    store32(r, static_cast<uint32_t>(static_cast<int32_t>(call_cdecl(*this, gva::CrtRand, self)) % 5));
    fild32(r);
    fmul(K(guest::kZStep));
    fadd(loadf32(p + 8));
    fstp_f32(p + 8);
    fld_f32(load32(ball) + 8);
    if (fcomp(K(guest::kThreshold)) == kBelow) {
        fld(K(guest::kFactor));
        fmul(loadf32(p + 8));
        fstp_f32(p + 8);
    }
    const GuestVa entry = jump_table_entry(guest::kPeriodicCases, guest::kPeriodicEntry);
    GuestVa start = 0;
    switch (entry) {
        case 0x0A6485:
            start = gva::StartEffect27At;
            break;
        case 0x0A64A8:
            start = gva::StartEffect28At;
            break;
        case 0x0A64C8:
            start = gva::StartEffect26At;
            break;
        case 0x0A64E8:
            start = gva::StartEffect25At;
            break;
        case 0x0A6508:
            start = gva::StartEffect29At;
            break;
        default:
            frame_leave();
            return jump_indirect(entry);
    }
    call_cdecl(*this, start, self, {load32(p + 0), load32(p + 4), load32(p + 8)});
    store32(guest::kPeriodicCounter, 0);
    frame_leave();
    ret();
}
