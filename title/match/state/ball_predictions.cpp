// Where the ball will be, without moving it: its position a number of steps ahead (the closed form
// of a curled flight, or a parabola with hops on the ground), the first point of its path at or
// below a height that a player reaches in time, and where its path crosses a vertical plane. The
// two searches run the flight forward one step at a time on a scratch position with the per-tick
// step's rules and the ground contact in its prediction form, and put back every ball and phase
// field that a bounce changed on the way. The gravity terms are formed afresh at every use, each
// from two calls of GetFrameStep. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/console/crt/crt_names.h"
#include "title/match/accessor_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/ball_gravity.h"
#include "title/match/state/ball_state_steps.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/geom_held_words.h"
#include "title/math/leaf_steps.h"
#include "title/math/sqrt_flat_steps.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

using namespace match_block;

namespace guest {
namespace {
// The math core's one, zero, two, half and minus one; the gravity factor; the factor of the
// descent's discriminant and of a hop's time; the bounce factors of the vertical and the ground
// speed.
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kTwo = 0x2311DC, kHalf = 0x23120C, kMinusOne = 0x231228;
constexpr GuestVa kGravity = 0x23202C, kDiscFactor = 0x231280, kHopFactor = 0x231214;
constexpr GuestVa kBounceY = 0x232078, kBounceXZ = 0x231F9C;
// The interception's search cap on the planned steps and its reach; the plane crossing's
// jump-ahead height, its steps taken back and its reach around the plane's point.
constexpr GuestVa kSearchCap = 0x232080, kReach = 0x23207C;
constexpr GuestVa kPlaneHeight = 0x231FBC, kPlaneJumpBack = 0x232034, kPlaneReach = 0x232038;
constexpr uint32_t kMinusOneBits = 0xBF800000, kHalfBits = 0x3F000000;
// Ball flag bit: no gravity on a step without ground contact.
constexpr uint32_t kNoGravityFlag = 0x40;
// Hops the position prediction follows before it rolls the rest of the look-ahead.
constexpr uint32_t kMaxHops = 64;

// st(0) := the float argument pushed, st(0) popped, then fn(argument).
void call_with_st0(Routine& rt, GuestVa fn, GuestVa self) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(fn, self);
    pop_args(4);
}

// exp of st(0), passed as a double (the C run-time's exponential).
void exp_of_st0(Routine& rt, GuestVa self) {
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtExp, self);
    pop_args(8);
}

// Pushes Gv = (step c) step, the change of vertical speed per step, and Gp = ((step c) step)
// half, the height's quadratic coefficient within a step.
void push_gv(Routine& rt, GuestVa self) { ball_gravity::push_gv(rt, gva::GetFrameStep, self); }
void push_gp(Routine& rt, GuestVa self) { ball_gravity::push_gp(rt, gva::GetFrameStep, self); }
// GetFrameStep() on the x87 stack.
void frame_step(Routine& rt, GuestVa self) { ball_gravity::frame_step(rt, gva::GetFrameStep, self); }
// Pushes (half (c step)) step, the position prediction's form of the same coefficient.
void push_g_ahead(Routine& rt, GuestVa self) {
    frame_step(rt, self);
    rt.fmul(K(kGravity));
    rt.fmul(K(kHalf));
    frame_step(rt, self);
    rt.fmulp(1);
}

// Pushes (c(minus one) vy - SqrtFast(disc)) / (two g): the time the parabola comes down to the
// height the discriminant was formed for; `push_g` pushes the g of the caller's form.
template <class PushG>
void push_descent_time(Routine& rt, GuestVa vy, GuestVa disc, PushG push_g, GuestVa self) {
    push32(load32(disc));
    rt.call_inline<guest::SqrtFast, 1, sqrt_fast_steps>(gva::SqrtFast, self);
    pop_args(4);
    rt.fld_f32(kMinusOne);
    rt.fmul(loadf32(vy));
    rt.fsubrp(1);
    rt.fld_f32(kTwo);
    push_g();
    rt.fmulp(1);
    rt.fdivp(1);
}

bool is_curled_mode_5(uint32_t mode) { return mode == 5 || mode == 6 || mode == 19; }

// The frame of the two searches: each local at its place below ebp, its address formed where it is
// used (from ebp, kept in one register) rather than kept, all 31 of them, across the search.
struct SearchFrame {
    GuestVa ebp;
    GuestVa phase0() const { return ebp - 4; }
    GuestVa prev0() const { return ebp - 8; }
    GuestVa mode0() const { return ebp - 12; }
    GuestVa ticks0() const { return ebp - 16; }
    GuestVa ground0() const { return ebp - 20; }
    GuestVa n() const { return ebp - 24; }
    GuestVa limit() const { return ebp - 28; }
    GuestVa a() const { return ebp - 32; }
    GuestVa sp0() const { return ebp - 36; }
    GuestVa found() const { return ebp - 40; }
    GuestVa dist() const { return ebp - 44; }
    GuestVa owner() const { return ebp - 48; }
    GuestVa vy0() const { return ebp - 52; }
    GuestVa h() const { return ebp - 56; }
    GuestVa disc() const { return ebp - 60; }
    GuestVa t() const { return ebp - 64; }
    GuestVa k() const { return ebp - 68; }
    GuestVa w() const { return ebp - 72; }
    GuestVa e() const { return ebp - 76; }
    GuestVa s() const { return ebp - 80; }
    GuestVa co() const { return ebp - 84; }
    GuestVa d() const { return ebp - 88; }
    GuestVa ic() const { return ebp - 92; }
    GuestVa is() const { return ebp - 96; }
    GuestVa sp() const { return ebp - 100; }
    GuestVa d0() const { return ebp - 104; }
    GuestVa vel_save() const { return ebp - 120; }
    GuestVa spin_save() const { return ebp - 136; }
    GuestVa prev() const { return ebp - 152; }
    GuestVa tmp() const { return ebp - 168; }
    GuestVa diff() const { return ebp - 184; }
};
constexpr uint32_t kSearchLocals = 200;
SearchFrame search_frame() { return {cpu.ebp}; }

// A word of the search's own frame (a local or an argument slot) as the interception's steps read
// it, its address given at each access. As written each read goes to guest memory. In the held
// form (from one ground contact to the next, every call in place: held_calls.h) only the callees'
// steps run between the search's own, and they write their own frames, below this one, and the
// vectors they are handed, never such a word: the first read of the stretch loads it, and each
// later read takes that value or the one stored there since. Every store still goes to the frame.
template <bool Held>
class SearchWord {
public:
    // mov r, [va]
    uint32_t load(GuestVa va) {
        if constexpr (Held) {
            if (!known_) {
                v_ = load32(va);
                known_ = true;
            }
            return v_;
        } else {
            return load32(va);
        }
    }
    // A float operand [va] of an x87 step.
    GuestF32 f32(GuestVa va) {
        if constexpr (Held) {
            if (!known_) {
                const float f = loadf32(va).f;
                v_ = std::bit_cast<uint32_t>(f);
                known_ = true;
                return f;
            }
            return std::bit_cast<float>(v_);
        } else {
            return loadf32(va);
        }
    }
    // fld dword [va]
    void fld(Routine& rt, GuestVa va) { rt.fld(f32(va)); }
    // fstp dword [va]: st(0) rounded to single at the store, as fstp_f32 rounds it.
    void fstp(Routine& rt, GuestVa va) {
        if constexpr (Held) {
            v_ = std::bit_cast<uint32_t>(static_cast<float>(rt.st(0)));
            known_ = true;
        }
        rt.fstp_f32(va);
    }

private:
    uint32_t v_ = 0;
    bool known_ = false;
};

// The words of the frame the interception's steps read at each step: n, the limit and the
// argument slots (player, speed, height, pos, time, margin), each slot at ebp + 8 + 4i.
template <bool Held>
struct InterceptionWords {
    SearchWord<Held> n, limit, player_, speed_, height_, pos_, time_, margin_;
    uint32_t pos() { return pos_.load(cpu.ebp + 24); }
    uint32_t player() { return player_.load(cpu.ebp + 8); }
    uint32_t time() { return time_.load(cpu.ebp + 28); }
    GuestF32 speed() { return speed_.f32(cpu.ebp + 12); }
    GuestF32 height() { return height_.f32(cpu.ebp + 20); }
    GuestF32 margin() { return margin_.f32(cpu.ebp + 32); }
};

// What a search changes, saved on entry: the phase, the previous phase and the mode through
// their getters, the phase tick count, the velocity and the spin, the ground-contact flag.
void save_ball(Routine& rt, const SearchFrame& fr, GuestVa self) {
    store32(fr.phase0(), call_cdecl(rt, gva::GetMatchPhase, self));
    store32(fr.prev0(), call_cdecl(rt, gva::GetPrevMatchPhase, self));
    store32(fr.mode0(), call_cdecl(rt, gva::GetBallMode, self));
    store32(fr.ticks0(), load32(kPhaseTicks));
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {fr.vel_save(), kVec9});
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {fr.spin_save(), kVec4});
    store32(fr.ground0(), load32(kGroundContact));
}

// ...put back in this order: SetMatchPhase writes the previous phase and may clear the tick
// count, so both are written after it.
void restore_ball(Routine& rt, const SearchFrame& fr, GuestVa self) {
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {kVec9, fr.vel_save()});
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {kVec4, fr.spin_save()});
    store32(kGroundContact, load32(fr.ground0()));
    call_cdecl(rt, gva::SetMatchPhase, self, {load32(fr.phase0())});
    call_cdecl(rt, gva::SetPrevMatchPhase, self, {load32(fr.prev0())});
    call_cdecl(rt, gva::SetBallMode, self, {load32(fr.mode0())});
    store32(kPhaseTicks, load32(fr.ticks0()));
}

// The start J steps before the launched ball comes down through the height Y (the float at
// `height`): pos at the launch point, raised over n steps from the launch, the vertical speed of
// step n, and the limit n + L (the float at `look_ahead`).
void jump_ahead(Routine& rt, const SearchFrame& fr, GuestVa pos, GuestVa height, GuestVa jump_back,
                GuestVa look_ahead, GuestVa self) {
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {pos, kVec2});
    store32(fr.vy0(), load32(kVec8 + 4));
    rt.fld_f32(kVec2 + 4);
    rt.fsub(loadf32(height));
    rt.fstp_f32(fr.h());
    rt.fld_f32(fr.vy0());
    rt.fmul(loadf32(fr.vy0()));
    rt.fld_f32(kDiscFactor);
    push_gp(rt, self);
    rt.fmulp(1);
    rt.fmul(loadf32(fr.h()));
    rt.fsubp(1);
    rt.fstp_f32(fr.disc());
    push_descent_time(rt, fr.vy0(), fr.disc(), [&] { push_gp(rt, self); }, self);
    rt.fstp_f32(fr.t());
    push32(load32(fr.t()));
    rt.call(gva::RoundToInt, self);
    pop_args(4);
    rt.fsub(loadf32(jump_back));
    rt.fstp_f32(fr.n());
    rt.fld_f32(fr.vy0());
    rt.fmul(loadf32(fr.n()));
    push_gp(rt, self);
    rt.fmul(loadf32(fr.n()));
    rt.fmul(loadf32(fr.n()));
    rt.faddp(1);
    rt.fadd(loadf32(pos + 4));
    rt.fstp_f32(pos + 4);
    push_gv(rt, self);
    rt.fmul(loadf32(fr.n()));
    rt.fadd(loadf32(kVec8 + 4));
    rt.fstp_f32(kVec9 + 4);
    rt.fld_f32(fr.n());
    rt.fadd(loadf32(look_ahead));
    rt.fstp_f32(fr.limit());
}

// The rules of one search step, n already advanced.
enum class StepRule { kCurled, kRolled, kPlain };

// Curled flight at step n: the launch velocity turned by w n about the vertical and damped by
// e^(-k n); the ground position its exact integral from the launch point.
void curled_step(Routine& rt, const SearchFrame& fr, GuestVa pos, GuestVa self) {
    store32(fr.k(), load32(kCurlDamping));
    rt.fld_f32(kSpinScale);
    rt.fmul(loadf32(kSideSpin));
    rt.fstp_f32(fr.w());
    rt.fld_f32(fr.k());
    rt.fchs();
    rt.fmul(loadf32(fr.n()));
    exp_of_st0(rt, self);
    rt.fstp_f32(fr.e());
    rt.fld_f32(fr.w());
    rt.fmul(loadf32(fr.n()));
    call_with_st0(rt, gva::SinFast, self);
    rt.fstp_f32(fr.s());
    rt.fld_f32(fr.w());
    rt.fmul(loadf32(fr.n()));
    call_with_st0(rt, gva::CosFast, self);
    rt.fstp_f32(fr.co());
    rt.fld_f32(fr.k());
    rt.fmul(loadf32(fr.k()));
    rt.fld_f32(fr.w());
    rt.fmul(loadf32(fr.w()));
    rt.faddp(1);
    rt.fdivr(K(kOne));
    rt.fstp_f32(fr.d());
    // Ic = (w e s d - k e co d) + k d; Is = (-(k e s d) - w e co d) + w d.
    rt.fld_f32(fr.w());
    rt.fmul(loadf32(fr.e()));
    rt.fmul(loadf32(fr.s()));
    rt.fmul(loadf32(fr.d()));
    rt.fld_f32(fr.k());
    rt.fmul(loadf32(fr.e()));
    rt.fmul(loadf32(fr.co()));
    rt.fmul(loadf32(fr.d()));
    rt.fsubp(1);
    rt.fld_f32(fr.k());
    rt.fmul(loadf32(fr.d()));
    rt.faddp(1);
    rt.fstp_f32(fr.ic());
    rt.fld_f32(fr.k());
    rt.fmul(loadf32(fr.e()));
    rt.fmul(loadf32(fr.s()));
    rt.fmul(loadf32(fr.d()));
    rt.fchs();
    rt.fld_f32(fr.w());
    rt.fmul(loadf32(fr.e()));
    rt.fmul(loadf32(fr.co()));
    rt.fmul(loadf32(fr.d()));
    rt.fsubp(1);
    rt.fld_f32(fr.w());
    rt.fmul(loadf32(fr.d()));
    rt.faddp(1);
    rt.fstp_f32(fr.is());
    rt.fld_f32(fr.ic());
    rt.fmul(loadf32(kVec8 + 0));
    rt.fadd(loadf32(kVec2 + 0));
    rt.fld_f32(fr.is());
    rt.fmul(loadf32(kVec8 + 8));
    rt.faddp(1);
    rt.fstp_f32(pos + 0);
    rt.fld_f32(kVec2 + 8);
    rt.fld_f32(fr.is());
    rt.fmul(loadf32(kVec8 + 0));
    rt.fsubp(1);
    rt.fld_f32(fr.ic());
    rt.fmul(loadf32(kVec8 + 8));
    rt.faddp(1);
    rt.fstp_f32(pos + 8);
    rt.fld_f32(pos + 4);
    rt.fadd(loadf32(kVec9 + 4));
    push_gp(rt, self);
    rt.faddp(1);
    rt.fstp_f32(pos + 4);
    rt.fld_f32(fr.e());
    rt.fmul(loadf32(fr.co()));
    rt.fmul(loadf32(kVec8 + 0));
    rt.fld_f32(fr.e());
    rt.fmul(loadf32(fr.s()));
    rt.fmul(loadf32(kVec8 + 8));
    rt.faddp(1);
    rt.fstp_f32(kVec9 + 0);
    rt.fld_f32(fr.e());
    rt.fchs();
    rt.fmul(loadf32(fr.s()));
    rt.fmul(loadf32(kVec8 + 0));
    rt.fld_f32(fr.e());
    rt.fmul(loadf32(fr.co()));
    rt.fmul(loadf32(kVec8 + 8));
    rt.faddp(1);
    rt.fstp_f32(kVec9 + 8);
}

// pos.y := pos.y + (vec9.y + Gp).
void fall_step(Routine& rt, GuestVa pos, GuestVa self) {
    rt.fld_f32(kVec9 + 4);
    push_gp(rt, self);
    rt.faddp(1);
    rt.fadd(loadf32(pos + 4));
    rt.fstp_f32(pos + 4);
}

// The rolled ball of match phase 4: speed a n + sp0 along vec11, and the deceleration's half step.
void rolled_step(Routine& rt, const SearchFrame& fr, GuestVa pos, GuestVa self) {
    rt.fld_f32(fr.a());
    rt.fmul(loadf32(fr.n()));
    rt.fadd(loadf32(fr.sp0()));
    rt.fstp_f32(fr.sp());
    rt.fld_f32(fr.sp());
    rt.fmul(loadf32(kVec11 + 0));
    rt.fstp_f32(kVec9 + 0);
    rt.fld_f32(fr.sp());
    rt.fmul(loadf32(kVec11 + 8));
    rt.fstp_f32(kVec9 + 8);
    // pos.x, pos.z := pos + (vec9 + (half a) vec11), pos.y by the fall between them.
    const auto roll_axis = [&](uint32_t c) {
        rt.fld_f32(kHalf);
        rt.fmul(loadf32(fr.a()));
        rt.fmul(loadf32(kVec11 + c));
        rt.fadd(loadf32(kVec9 + c));
        rt.fadd(loadf32(pos + c));
        rt.fstp_f32(pos + c);
    };
    roll_axis(0);
    fall_step(rt, pos, self);
    roll_axis(8);
}

// The motion of a rolled or plain search step, n already advanced: no call through the table.
void uncurled_step(Routine& rt, const SearchFrame& fr, GuestVa pos, StepRule rule, GuestVa self) {
    if (rule == StepRule::kRolled) {
        rolled_step(rt, fr, pos, self);
    } else {
        rt.fld_f32(pos + 0);
        rt.fadd(loadf32(kVec9 + 0));
        rt.fstp_f32(pos + 0);
        fall_step(rt, pos, self);
        rt.fld_f32(pos + 8);
        rt.fadd(loadf32(kVec9 + 8));
        rt.fstp_f32(pos + 8);
    }
}

// The motion of a search step by its rule, n already advanced.
void motion_step(Routine& rt, const SearchFrame& fr, GuestVa pos, StepRule rule, GuestVa self) {
    if (rule == StepRule::kCurled)
        curled_step(rt, fr, pos, self);
    else
        uncurled_step(rt, fr, pos, rule, self);
}

// The ground contact in its prediction form after a step's motion; its answer.
uint32_t ground_contact(Routine& rt, const SearchFrame& fr, GuestVa pos, GuestVa self) {
    return call_cdecl(rt, gva::ResolveBallGroundContact, self, {fr.tmp(), pos, fr.prev(), 1});
}

// One search step by its rule, then the ground contact; its answer.
uint32_t search_step(Routine& rt, const SearchFrame& fr, GuestVa pos, StepRule rule, GuestVa self) {
    motion_step(rt, fr, pos, rule, self);
    return ground_contact(rt, fr, pos, self);
}

// After the ground contact answered r: a contact moves pos to where the bounce left it, a free
// step takes gravity unless the ball's flag forbids it.
void after_contact(Routine& rt, const SearchFrame& fr, GuestVa pos, uint32_t r, GuestVa self) {
    if (r == 1) {
        call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {pos, fr.tmp()});
    } else if (r == 0 &&
               call_cdecl_inline<guest::TestBallFlags, 0, test_ball_flags_steps>(rt, gva::TestBallFlags, self, {kNoGravityFlag}) == 0) {
        push_gv(rt, self);
        rt.fadd(loadf32(kVec9 + 4));
        rt.fstp_f32(kVec9 + 4);
    }
}

// Answers false when n is not below the limit (a NaN counts as not below): the search has run
// out. Else n := n + one and prev := pos, ready for the step's motion.
template <bool Held>
bool advance_to_motion(Routine& rt, const SearchFrame& fr, SearchWord<Held>& n, SearchWord<Held>& limit, GuestVa pos,
                       GuestVa self) {
    n.fld(rt, fr.n());
    if (!(rt.fcomp(limit.f32(fr.limit())) & kBelow)) return false;
    n.fld(rt, fr.n());
    rt.fadd(K(kOne));
    n.fstp(rt, fr.n());
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {fr.prev(), pos});
    return true;
}
bool advance_to_motion(Routine& rt, const SearchFrame& fr, GuestVa pos, GuestVa self) {
    SearchWord<false> n, limit;
    return advance_to_motion(rt, fr, n, limit, pos, self);
}

// ...and one step up to the ground contact, its answer in r.
bool advance(Routine& rt, const SearchFrame& fr, GuestVa pos, StepRule rule, GuestVa self, uint32_t& r) {
    if (!advance_to_motion(rt, fr, pos, self)) return false;
    r = search_step(rt, fr, pos, rule, self);
    return true;
}

// The callees an interception step runs in place from one ground contact to the next (its
// curled motion apart), with those of their steps.
constexpr HeldCallee kPointCallees[] = {
    {guest::Vec3Copy, gva::Vec3Copy},
    {guest::TestBallFlags, gva::TestBallFlags},
    {guest::GetFrameStep, gva::GetFrameStep},
    {guest::Vec3Sub, gva::Vec3Sub},
    {guest::Vec3Length, gva::Vec3Length},
    {guest::Vec3Dot, leafsteps::kVec3Dot},
    {guest::SqrtFast, leafsteps::kSqrtFast},
    {guest::GetBallFC4, gva::GetBallFC4},
};

// The interception's not-found answer: time := -1.0 (its single pattern), c(0x231228) pushed.
void push_not_found(Routine& rt, GuestVa time) {
    store32(time, kMinusOneBits);
    rt.fld_f32(kMinusOne);
}

// Pushes n - GetBallFC4(): the steps from now to step n.
template <bool Held>
void push_steps_from_now(Routine& rt, const SearchFrame& fr, SearchWord<Held>& n, GuestVa self) {
    rt.call_inline<guest::GetBallFC4, 1, get_ball_fc4_steps>(gva::GetBallFC4, self);
    rt.fsubr(n.f32(fr.n()));
}
void push_steps_from_now(Routine& rt, const SearchFrame& fr, GuestVa self) {
    SearchWord<false> n;
    push_steps_from_now(rt, fr, n, self);
}

// Whether the held form may run after a ground contact: the call left ebp and esp where the
// search's frame has them, and the table holds every callee of a step. Each slot is tested in
// turn, the first that differs ending the test: a compare and a branch a slot, where an AND of
// the eight answers took three instructions a slot.
bool step_held(const SearchFrame& fr) {
    if (cpu.ebp != fr.ebp || cpu.esp != fr.ebp - kSearchLocals) return false;
#pragma GCC unroll 16
    for (const HeldCallee& c : kPointCallees)
        if (!held_in_table_at(c.fn, c.va)) return false;
    return true;
}
// In the held form, what step_held found: the table holding the callees, and ebp and esp set
// afresh to the values found there, so that the compiler forms every address of the frames (the
// search's and its callees') from one register and knows which of them a store can touch.
template <bool Held>
void assume_step_held(const SearchFrame& fr) {
    if constexpr (Held) {
        assume_all_held(kPointCallees);
        cpu.ebp = fr.ebp;
        cpu.esp = fr.ebp - kSearchLocals;
    }
}

// The test of the point at pos (arg 4) against the height (arg 3): true when the player (arg 0,
// at the speed of arg 1) gets there no later than the ball less the margin (arg 6), or already
// stands within reach; time (arg 5) gets the player's steps to it. In the held form the time is
// read back as stored, as the distance is in both: only GetBallFC4's steps run in between, and
// they write no more than the return address below the frame.
template <bool Held>
bool point_reached(Routine& rt, const SearchFrame& fr, InterceptionWords<Held>& w, GuestVa self) {
    assume_step_held<Held>(fr);
    rt.fld_f32(w.pos() + 4);
    if (rt.fcomp(w.height()) & kAbove) return false;
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self,
                                                         {fr.diff(), w.pos(), w.player() + player_record::kPosition});
    storef32(fr.diff() + 4, 0.0f);
    call_cdecl_inline<guest::Vec3Length, 1, vec3_length_steps>(rt, gva::Vec3Length, self, {fr.diff()});
    // The distance stored and read straight back: the value stored serves.
    const float dist = static_cast<float>(rt.st(0));
    rt.fstp_f32(fr.dist());
    rt.fld(dist);
    rt.fdiv(w.speed());
    const float time = static_cast<float>(rt.st(0));
    rt.fstp_f32(w.time());
    push_steps_from_now(rt, fr, w.n, self);
    rt.fsub(w.margin());
    if (rt.fcomp(Held ? GuestF32(time) : loadf32(w.time())) & kAbove) return true;
    rt.fld_f32(fr.dist());
    return (rt.fcomp(K(kReach)) & kBelow) != 0;
}

// The interception's curled-flight test on the live phase and mode, and the pair saved on entry.
bool interception_curled(const SearchFrame& fr) {
    const uint32_t phase = load32(kMatchPhase), mode = load32(kBallMode);
    return (phase == 5 && is_curled_mode_5(mode)) || (phase == 2 && (mode == 14 || mode == 8)) ||
           (load32(fr.phase0()) == 6 && load32(fr.mode0()) == 20);
}

// What an interception step comes to: the search ran out, the step's curled motion (which calls
// through the table) is left to the caller, the motion is made, the player gets to the point, or
// the ground contact after the motion is made too, its answer left to the caller.
enum class Next { kRanOut, kCurled, kMoved, kFound, kContact };

// One interception step up to its ground contact (pos at arg 4): the rule read, n tested against
// the limit and advanced, prev := pos and, unless curled, the flight moved by the rule. Each way
// out writes the x87 values back (as the next call would), so the ways join with nothing held.
template <bool Held>
Next step_to_contact(std::bool_constant<Held>, Routine& rt, const SearchFrame& fr, InterceptionWords<Held>& w,
                     GuestVa self) {
    assume_step_held<Held>(fr);
    const StepRule rule =
        interception_curled(fr) ? StepRule::kCurled : load32(kMatchPhase) == 4 ? StepRule::kRolled : StepRule::kPlain;
    Next next = Next::kRanOut;
    if (advance_to_motion(rt, fr, w.n, w.limit, w.pos(), self)) {
        next = Next::kCurled;
        if (rule != StepRule::kCurled) {
            uncurled_step(rt, fr, w.pos(), rule, self);
            next = Next::kMoved;
        }
    }
    rt.sync();
    return next;
}
Next first_step_to_contact(Routine& rt, const SearchFrame& fr, GuestVa self) {
    InterceptionWords<false> w;
    return step_to_contact(std::false_type{}, rt, fr, w, self);
}

// The rest of an interception step after its ground contact answered `contact`, the test of its
// point and, when the player does not get there, the next step up to its ground contact.
template <bool Held>
Next from_contact(std::bool_constant<Held> held, Routine& rt, const SearchFrame& fr, uint32_t contact, GuestVa self) {
    assume_step_held<Held>(fr);
    InterceptionWords<Held> w;
    after_contact(rt, fr, w.pos(), contact, self);
    if (!point_reached(rt, fr, w, self)) return step_to_contact(held, rt, fr, w, self);
    rt.sync();
    return Next::kFound;
}

// The flat held form of the stretch from one ground contact to the next: for a search frame whose
// words, with those of every callee's frame below it, lie where the window does not wrap, each word
// at its fixed distance from the frame's bottom (ebp - 200, where esp stands between the calls),
// reached by a move with that displacement. Its steps are from_contact's in the held form, the
// callees' steps written out in place. Only they run, and they store to this frame, to the frames
// below it, to the point, the time and the velocity, which are found clear of the frames and of
// the words kept (stretch_of), so each frame word the steps read back (n, the distance, the
// difference, the argument slots, the callees' own locals and saved ebps) still holds what was read
// or stored there, taken from its register, as do the vertical speed and the frame step. The
// records (the point, the player, the ball's other words) are read from guest memory where the
// guest reads them, but for the point's words the step's copy to prev has just read. Every store
// still goes to guest memory, in the guest's order.
namespace flat {
// The offsets from the bottom: the callees' frames (down to SqrtFast's local) .. the last argument.
constexpr int32_t kLo = -32, kHi = 236;
constexpr int32_t kPhase0 = 196, kMode0 = 188, kN = 176, kLimit = 172, kA = 168, kSp0 = 164, kDist = 156, kSp = 100,
                  kPrev = 48, kTmp = 32, kDiff = 16;
constexpr int32_t kPlayer = 208, kSpeed = 212, kHeight = 220, kPos = 224, kTime = 228, kMargin = 232;
using leafsteps::kLengthDotReturn, leafsteps::kLengthSqrtReturn;

// The two words at va + Disp and va + Disp + 4 (va + Disp + 7 not wrapping) in one 64-bit load,
// the lower as the low half.
template <int32_t Disp>
inline uint64_t load64_near(GuestVa va) {
#if defined(__x86_64__)
    const uint64_t i = va;
    uint64_t w;
    asm volatile("movq %c[d](%[b],%[i]), %[w]" : [w] "=r"(w) : [b] "r"(guest_memory_base), [i] "r"(i), [d] "i"(Disp));
    return w;
#else
    return word_pair(load32_near<Disp>(va), load32_near<Disp + 4>(va));
#endif
}

// The address va + Off of a frame's word, formed from the register that indexes the window with va
// (the compiler otherwise forms it from a copy of its own).
template <int32_t Off>
inline GuestVa near_va(GuestVa va) {
#if defined(__x86_64__)
    const uint64_t i = va;
    uint32_t r;
    asm("leal %c[o](%q[i]), %k[r]" : [r] "=r"(r) : [i] "r"(i), [o] "i"(Off));
    return r;
#else
    return va + static_cast<uint32_t>(Off);
#endif
}

// Whether len bytes at va (not wrapping) lie clear of the span around the bottom b.
template <uint32_t Len>
inline bool clear_of_span(GuestVa b, GuestVa va) {
    return span_is_flat<0, static_cast<int32_t>(Len)>(va) &&
           va - (b + static_cast<uint32_t>(kLo) - (Len - 1)) >= static_cast<uint32_t>(kHi - kLo) + (Len - 1);
}

// Whether [a, a + LenA) and [b, b + LenB), neither wrapping, have no byte in common.
template <uint32_t LenA, uint32_t LenB>
inline bool apart(GuestVa a, GuestVa b) {
    return uint64_t{a} + LenA <= b || uint64_t{b} + LenB <= a;
}

// What the flat form needs of the frame, found once before the search's steps: the frames lie where
// the window does not wrap, and the words the steps write outside them (the point, the time, the
// velocity) lie clear of the frames, and the point and the time clear of the velocity, of the
// frame step's word and of the gravity factor's, so that no store of a stretch reaches a word it
// keeps (the frame words, the vertical speed, the frame step, the gravity term) before the guest
// reads it again. The point's and the time's
// addresses are those the slots held.
struct Stretch {
    GuestVa bottom = 0, pos = 0, time = 0;
    // The two slots' words side by side (the point's, then the time's), as one 64-bit load reads them.
    uint64_t slots = 0;
    // The pairs of words the steps push or store side by side that are the same at every step, each
    // formed once (lo, hi as word_pair takes them): a call's saved ebp and return address (this
    // frame's ebp and the routine's entry; Vec3Length's ebp and its return into it from Vec3Dot and
    // SqrtFast), and the argument words of Vec3Sub, Vec3Length, the two copies and the ground
    // contact.
    struct Pairs {
        uint64_t call_frame, dot_frame, sqrt_frame, diff_pos, self_diff, diff_diff, prev_pos, pos_tmp, prev_one,
            tmp_pos;
    } pairs{};
    bool flat = false;
    // The table's generation when it was last found holding every callee of a step (0: never).
    uint64_t held_at = 0;
};
inline Stretch stretch_of(const SearchFrame& fr, GuestVa self) {
    Stretch s;
    s.bottom = fr.ebp - kSearchLocals;
    constexpr GuestVa kStepWord = ball_gravity::kFrameStepWord;
    if (!span_is_flat<kLo, kHi>(s.bottom) || !clear_of_span<12>(s.bottom, kVec9) ||
        !clear_of_span<4>(s.bottom, kStepWord) || !clear_of_span<4>(s.bottom, kGravity))
        return s;
    s.pos = load32_near<kPos>(s.bottom);
    s.time = load32_near<kTime>(s.bottom);
    s.slots = word_pair(s.pos, s.time);
    const GuestVa b = s.bottom, pos = s.pos;
    s.pairs = {word_pair(fr.ebp, self),        word_pair(b - 12, kLengthDotReturn), word_pair(b - 12, kLengthSqrtReturn),
               word_pair(b + kDiff, pos),     word_pair(self, b + kDiff),           word_pair(b + kDiff, b + kDiff),
               word_pair(b + kPrev, pos),
               word_pair(pos, b + kTmp),      word_pair(b + kPrev, 1u),             word_pair(b + kTmp, pos)};
    s.flat = clear_of_span<12>(s.bottom, s.pos) && clear_of_span<4>(s.bottom, s.time) && apart<12, 12>(s.pos, kVec9) &&
             apart<12, 4>(s.pos, kStepWord) && apart<4, 12>(s.time, kVec9) && apart<4, 4>(s.time, kStepWord) &&
             apart<12, 4>(s.pos, kGravity) && apart<4, 4>(s.time, kGravity);
    return s;
}
// Whether the table holds every callee of a step: one load while no row slot is replaced; else
// one compare while the table is at the generation it was last found holding them at, and
// otherwise each slot in turn, the first that differs ending the test.
inline bool point_callees_held(Stretch& s) {
    if (dispatch_rows_intact()) [[likely]]
        return true;
    const uint64_t generation = dispatch_generation();
    if (generation == s.held_at) [[likely]]
        return true;
    dispatch_generation_acquired();
#pragma GCC unroll 16
    for (const HeldCallee& c : kPointCallees)
        if (!held_in_table_at(c.fn, c.va)) return false;
    s.held_at = generation;
    return true;
}
// Whether the flat form may run after a ground contact: the call left ebp where the frame has it
// and esp at `esp` (the bottom, or the contact's arguments below it while the flat loop has not
// taken them off), the table holds every callee of a step, and the slots still hold the point and
// the time found clear of the frames.
inline bool stretch_flat(const SearchFrame& fr, Stretch& s, GuestVa esp) {
    return s.flat && cpu.ebp == fr.ebp && cpu.esp == esp && point_callees_held(s) &&
           load64_near<kPos>(s.bottom) == s.slots;
}
inline bool stretch_flat(const SearchFrame& fr, Stretch& s) { return stretch_flat(fr, s, s.bottom); }
// The same after a flat stretch's contact, whose arguments are still below the bottom.
inline bool stretch_flat_after_contact(const SearchFrame& fr, Stretch& s) {
    return stretch_flat(fr, s, near_va<-16>(s.bottom));
}
// The ground contact after a flat stretch: (tmp, pos, prev, 1) pushed at their places below the
// bottom, then the call through the table; its answer. The arguments stay on the stack: the flat
// loop takes them off only where it leaves (nothing but its own steps, which address the frames
// from the bottom, runs until the next contact pushes the same four words again).
inline uint32_t ground_contact(Routine& rt, const Stretch& s, GuestVa self) {
    store_pair_near<-8>(s.bottom, s.pairs.prev_one);
    store_pair_near<-16>(s.bottom, s.pairs.tmp_pos);
    cpu.esp = near_va<-16>(s.bottom);
    rt.call(gva::ResolveBallGroundContact, self);
    return cpu.eax;
}

// fstp dword [va] to a word the steps do not read back.
inline void fstp_to(Routine& rt, GuestVa va) {
    storef32(va, rt.st(0));
    rt.fpop();
}
template <int32_t Disp>
inline float fstp_near(Routine& rt, GuestVa va) {
    const float f = static_cast<float>(rt.st(0));
    storef32_near<Disp>(va, f);
    rt.fpop();
    return f;
}

// Gv = (step c) step and Gp = Gv c' on the x87 stack, each GetFrameStep's call pushing its return
// address; `step` the frame step's word as the stretch read it. The stretch's second Gv is the
// first's: the same steps on the same words (the factor's too, which no store of the stretch
// reaches: stretch_of), so where `gv` holds the first the factor is not read again and the
// product not formed again; the registers are left as the steps leave them (Gv, and the step's
// second push popped above it).
struct FormedGv {
    bool formed = false;
    double gv = 0;
};
template <HeldPrecision P>
inline void push_gv(Routine& rt, GuestVa b, GuestF32 step, GuestVa self, FormedGv gv = {}) {
    store32_near<-4>(b, self);
    rt.fld(step);
    if (gv.formed) {
        store32_near<-4>(b, self);
        rt.fld(step);
        rt.fpop();
        rt.fpop();
        rt.fld(gv.gv);
    } else {
        rt.fmul(K(kGravity));
        store32_near<-4>(b, self);
        rt.fld(step);
        rt.fmulp(1);
    }
    precision_known<P>();
}
template <HeldPrecision P>
inline void push_gp(Routine& rt, GuestVa b, GuestF32 step, GuestVa self, FormedGv gv) {
    push_gv<P>(rt, b, step, self, gv);
    rt.fmul(K(kHalf));
}

// The floats lo and hi at va + Disp and va + Disp + 4 in one 64-bit move, bit for bit.
template <int32_t Disp>
inline void storef32_pair_near(GuestVa va, float lo, float hi) {
#if defined(__x86_64__)
    const uint64_t i = va;
    float t = lo;
    asm volatile(
        "unpcklps %[h], %[t]\n\t"
        "movlps %[t], %c[d](%[b],%[i])"
        : [t] "+x"(t)
        : [b] "r"(guest_memory_base), [i] "r"(i), [h] "x"(hi), [d] "i"(Disp));
#else
    storef32_near<Disp>(va, lo);
    storef32_near<Disp + 4>(va, hi);
#endif
}

// Vec3Copy(out, src) called from the bottom b, out at OutDisp from out_base and src at SrcDisp
// from src_base: three words through ecx, each kept in w; eax = out. Each word is moved as the
// float it holds, bit for bit (a move to and from a vector register changes no bit), so that the
// steps after the copy take it from the register it came in. One of the rows is the point and the
// other lies in the frames, clear of it (stretch_of), so the second word's load may go before the
// first word's store: the first two words go as one pair.
template <int32_t OutDisp, int32_t SrcDisp>
inline void copy_words(GuestVa b, GuestVa out_base, GuestVa src_base, float (&w)[3], uint64_t args,
                       uint64_t call_frame) {
    store_pair_near<-8>(b, args);
    store_pair_near<-16>(b, call_frame);
    w[0] = loadf32_near<SrcDisp>(src_base);
    w[1] = loadf32_near<SrcDisp + 4>(src_base);
    storef32_pair_near<OutDisp>(out_base, w[0], w[1]);
    w[2] = loadf32_near<SrcDisp + 8>(src_base);
    cpu.ecx = std::bit_cast<uint32_t>(w[2]);
    storef32_near<OutDisp + 8>(out_base, w[2]);
    cpu.eax = near_va<OutDisp>(out_base);
}

// Vec3Length's fstp of the square x to its local (b - 16), then SqrtFast(x) called from its frame
// (its ebp at b - 12): the floor for x at or below it, else the seed under x's halved exponent
// refined once; the seed kept. The local and the pushed x, then the return address and the saved
// ebp, each go as one pair.
template <HeldPrecision P>
inline void sqrt_fast(Routine& rt, GuestVa b, float x, uint64_t sqrt_frame) {
    const uint32_t xw = std::bit_cast<uint32_t>(x);
    store_words_near<-20>(b, xw, xw);
    store_pair_near<-28>(b, sqrt_frame);
    sqrt_fast_flat_pushed<-20>(rt, b, xw);
    precision_known<P>();
}

// The rolled ball's motion (rolled_step) from the bottom b.
template <HeldPrecision P>
inline void rolled_step(Routine& rt, GuestVa b, GuestVa pos, const float (&p)[3], GuestF32 vy, GuestF32 step,
                        FormedGv gv, GuestVa self) {
    const GuestF32 a = loadf32_near<kA>(b);
    rt.fld(a);
    rt.fmul(GuestF32(loadf32_near<kN>(b)));
    rt.fadd(GuestF32(loadf32_near<kSp0>(b)));
    const float sp = fstp_near<kSp>(rt, b);
    rt.fld(GuestF32(sp));
    rt.fmul(loadf32(kVec11 + 0));
    fstp_to(rt, kVec9 + 0);
    rt.fld(GuestF32(sp));
    rt.fmul(loadf32(kVec11 + 8));
    fstp_to(rt, kVec9 + 8);
    const auto roll_axis = [&](auto c) {
        rt.fld_f32(kHalf);
        rt.fmul(a);
        rt.fmul(loadf32(kVec11 + c));
        rt.fadd(loadf32(kVec9 + c));
        rt.fadd(GuestF32(p[c / 4]));
        fstp_near<decltype(c)::value>(rt, pos);
        precision_known<P>();
    };
    roll_axis(std::integral_constant<int32_t, 0>{});
    rt.fld(vy);
    push_gp<P>(rt, b, step, self, gv);
    rt.faddp(1);
    rt.fadd(GuestF32(p[1]));
    fstp_near<4>(rt, pos);
    roll_axis(std::integral_constant<int32_t, 8>{});
}

// from_contact's steps in the flat form, the precision control known as P: the contact's answer
// taken, the point tested and, when the player does not get there, the next step up to its ground
// contact. The x87 values are written back on each way out.
template <HeldPrecision P>
Next from_contact(Routine& rt, const SearchFrame& fr, const Stretch& s, uint32_t contact, GuestVa self) {
    precision_known<P>();
    const GuestVa b = s.bottom, pos = s.pos, time_at = s.time;
    const uint32_t ebp = b + kSearchLocals;  // cpu.ebp, as is b cpu.esp (stretch_flat)
    // Each call pushes its return address (the routine's entry) and its callee's push ebp this
    // frame's ebp: the two words stored as one pair, as is each other two words pushed one after
    // the other with no access between (the higher, pushed first, as hi).
    const Stretch::Pairs& pairs = s.pairs;
    const uint64_t call_frame = pairs.call_frame;
    // Each callee's frame leaves ebp_frame at ebp: written once, on the way out, where one ran.
    const auto done = [&](Next next, bool framed) {
        if (framed) cpu.ebp_frame = ebp;
        if (next != Next::kMoved) cpu.esp = b;  // the last contact's arguments taken off
        rt.sync();
        return next;
    };
    // The vertical speed and the frame step as the stretch finds them: only its own stores could
    // change them before the next contact, and none reaches them but its store of the speed, whose
    // value it keeps (stretch_of).
    GuestF32 vy = loadf32(kVec9 + 4);
    const GuestF32 step = loadf32(ball_gravity::kFrameStepWord);
    // after_contact
    float t[3];
    FormedGv gv;
    if (contact == 1) {
        copy_words<0, kTmp>(b, pos, b, t, pairs.pos_tmp, call_frame);
    } else if (contact == 0) {
        // push 0x40 / call TestBallFlags; push ebp ... and eax = the flags AND the mask
        store32_near<-4>(b, kNoGravityFlag);
        store_pair_near<-12>(b, call_frame);
        cpu.eax = load32(kBallFlags) & kNoGravityFlag;
        if (cpu.eax == 0) {
            push_gv<P>(rt, b, step, self);
            gv = {true, rt.st(0)};
            rt.fadd(vy);
            vy = static_cast<float>(rt.st(0));
            fstp_to(rt, kVec9 + 4);
        }
    }
    const auto pos_f32 = [&](uint32_t i) {
        return GuestF32(i == 0 ? loadf32_near<0>(pos) : i == 1 ? loadf32_near<4>(pos) : loadf32_near<8>(pos));
    };
    // point_reached
    rt.fld(pos_f32(1));
    GuestF32 n = loadf32_near<kN>(b);
    const bool tested = !(rt.fcomp(GuestF32(loadf32_near<kHeight>(b))) & kAbove);
    if (tested) {
        const GuestVa at = load32_near<kPlayer>(b) + player_record::kPosition;
        // Vec3Sub(diff, pos, player position), each difference stored and kept
        store32_near<-4>(b, at);
        store_pair_near<-12>(b, pairs.diff_pos);
        store_pair_near<-20>(b, call_frame);
        float d[3];
        const auto sub = [&](auto c) {
            constexpr int32_t i = decltype(c)::value;
            rt.fld(pos_f32(i));
            rt.fsub(loadf32(at + 4 * i));
            d[i] = fstp_near<kDiff + 4 * i>(rt, b);
        };
        sub(std::integral_constant<int32_t, 0>{});
        sub(std::integral_constant<int32_t, 1>{});
        sub(std::integral_constant<int32_t, 2>{});
        precision_known<P>();
        storef32_near<kDiff + 4>(b, 0.0f);
        d[1] = 0.0f;
        // Vec3Length(diff): its frame (saved ebp at b - 12, the square at b - 16), Vec3Dot(diff, diff)
        // from the row kept, SqrtFast of the square.
        store_pair_near<-8>(b, pairs.self_diff);
        store32_near<-12>(b, ebp);
        store_pair_near<-24>(b, pairs.diff_diff);
        store_pair_near<-32>(b, pairs.dot_frame);
        // The y difference is +0: x x + (+0)(+0) is x x for every x (a square is never -0, and a NaN
        // stays itself), so the sum is the first square, and the next push takes the level the
        // second square had.
        rt.fld(GuestF32(d[0]));
        rt.fmul(GuestF32(d[0]));
        rt.fld(GuestF32(d[2]));
        rt.fmul(GuestF32(d[2]));
        rt.faddp(1);
        const float square = static_cast<float>(rt.st(0));
        rt.fpop();
        sqrt_fast<P>(rt, b, square, pairs.sqrt_frame);
        // The distance stored and read straight back, the time stored, then GetBallFC4's frame.
        const float dist = fstp_near<kDist>(rt, b);
        rt.fld(GuestF32(dist));
        rt.fdiv(GuestF32(loadf32_near<kSpeed>(b)));
        const float time = static_cast<float>(rt.st(0));
        fstp_to(rt, time_at);
        store_pair_near<-8>(b, call_frame);
        rt.fld_f32(kStepsSinceAction);
        rt.fsubr(n);
        rt.fsub(GuestF32(loadf32_near<kMargin>(b)));
        precision_known<P>();
        if (rt.fcomp(GuestF32(time)) & kAbove) return done(Next::kFound, true);
        rt.fld(GuestF32(dist));
        if (rt.fcomp(K(kReach)) & kBelow) return done(Next::kFound, true);
    }
    // step_to_contact
    const uint32_t phase = load32(kMatchPhase), mode = load32(kBallMode);
    const bool curled = (phase == 5 && is_curled_mode_5(mode)) || (phase == 2 && (mode == 14 || mode == 8)) ||
                        (load32_near<kPhase0>(b) == 6 && load32_near<kMode0>(b) == 20);
    const StepRule rule = curled ? StepRule::kCurled : phase == 4 ? StepRule::kRolled : StepRule::kPlain;
    rt.fld(n);
    if (!(rt.fcomp(GuestF32(loadf32_near<kLimit>(b))) & kBelow)) return done(Next::kRanOut, contact <= 1 || tested);
    rt.fld(n);
    rt.fadd(K(kOne));
    fstp_near<kN>(rt, b);
    precision_known<P>();
    // Vec3Copy(prev, pos), the point's words kept for the motion
    float p[3];
    copy_words<kPrev, 0>(b, b, pos, p, pairs.prev_pos, call_frame);
    if (rule == StepRule::kCurled) return done(Next::kCurled, true);
    if (rule == StepRule::kRolled) {
        rolled_step<P>(rt, b, pos, p, vy, step, gv, self);
    } else {
        const auto kept_f32 = [&](uint32_t i) { return GuestF32(p[i]); };
        rt.fld(kept_f32(0));
        rt.fadd(loadf32(kVec9 + 0));
        fstp_near<0>(rt, pos);
        rt.fld(vy);
        push_gp<P>(rt, b, step, self, gv);
        rt.faddp(1);
        rt.fadd(kept_f32(1));
        fstp_near<4>(rt, pos);
        rt.fld(kept_f32(2));
        rt.fadd(loadf32(kVec9 + 8));
        fstp_near<8>(rt, pos);
    }
    return done(Next::kMoved, true);
}

// Flat stretches one after the other, from the ground contact that answered `contact`, while each
// moves the flight and the contact after it finds the frame as the flat form needs it and the
// precision control as P: what the last stretch came to, or kContact with the answer of a contact
// after which the flat form in P may not run.
template <HeldPrecision P>
Next run(Routine& rt, const SearchFrame& fr, Stretch& s, uint32_t& contact, GuestVa self) {
    for (;;) {
        // Each stretch holds its x87 values on a Routine of its own, which holds nothing at its start,
        // as rt holds nothing here (every way in follows a call through the table, and each stretch
        // writes its values to the register file on its way out): so the compiler keeps none of a
        // stretch's values across the contact's call. The flat steps reach no known frame.
        Routine stretch_rt;
        const Next next = from_contact<P>(stretch_rt, fr, s, contact, self);
        if (next != Next::kMoved) return next;
        contact = ground_contact(rt, s, self);
        if (!stretch_flat_after_contact(fr, s) || ((cpu.x87_control & 0x300) == 0) != (P == HeldPrecision::kSingle))
            [[unlikely]] {
            pop_args(16);
            return Next::kContact;
        }
    }
}
}  // namespace flat
}  // namespace
}  // namespace guest

// (out, steps): where the ball will be `steps` ball steps from now, written to out; the ball is
// not touched. Curled flight (phase 5 with mode 5, 6 or 19) by its closed form over the whole
// time since the launch, with the height carried from the present over the look-ahead; every
// other flight as a parabola that hops on the ground, each hop scaling the speeds by the bounce
// factors. A hop loop whose next hop time is not above zero, or that reached its 64th hop, rolls
// the rest of the look-ahead along the ground at height R: a ball whose hops shrink away would
// otherwise never use the look-ahead up.
GUEST_FUNCTION(PredictBallPosition, 0x09209F) {
    constexpr GuestVa self = gva::PredictBallPosition;
    frame_enter(72);
    const GuestVa t_all = cpu.ebp - 4, k = cpu.ebp - 8, w = cpu.ebp - 12, e = cpu.ebp - 16, q = cpu.ebp - 20;
    const GuestVa u = cpu.ebp - 24, wv = cpu.ebp - 28, g = cpu.ebp - 32, h = cpu.ebp - 36, disc = cpu.ebp - 40;
    const GuestVa t = cpu.ebp - 44, r = cpu.ebp - 48, radius = cpu.ebp - 52, vy = cpu.ebp - 56;
    const GuestVa v = cpu.ebp - 72;
    const GuestVa steps = cpu.ebp + 12;
    const auto out = [&](uint32_t c) { return arg32(0) + c; };
    const uint32_t mode = load32(kBallMode);
    if (load32(kMatchPhase) == 5 && guest::is_curled_mode_5(mode)) {
        fld_f32(kStepsSinceAction);
        fadd(loadf32(steps));
        fstp_f32(t_all);
        fld_f32(kCurlDamping);
        fstp_f32(k);
        fld_f32(kSpinScale);
        fmul(loadf32(kSideSpin));
        fstp_f32(w);
        fld_f32(k);
        fchs();
        fmul(loadf32(t_all));
        guest::exp_of_st0(*this, self);
        fstp_f32(e);
        fld_f32(k);
        fmul(loadf32(k));
        fld_f32(w);
        fmul(loadf32(w));
        faddp(1);
        fdivr(K(guest::kOne));
        fstp_f32(q);
        // sin and cos of the one w T, each asked again where it is used.
        const auto trig = [&](GuestVa fn) {
            fld_f32(w);
            fmul(loadf32(t_all));
            guest::call_with_st0(*this, fn, self);
        };
        // U = (w e) sin q - (k e) cos q + k q.
        trig(gva::SinFast);
        fld_f32(w);
        fmul(loadf32(e));
        fmulp(1);
        fmul(loadf32(q));
        trig(gva::CosFast);
        fld_f32(k);
        fmul(loadf32(e));
        fmulp(1);
        fmul(loadf32(q));
        fsubp(1);
        fld_f32(k);
        fmul(loadf32(q));
        faddp(1);
        fstp_f32(u);
        // W = -((k e) sin q) - (w e) cos q + w q.
        trig(gva::SinFast);
        fld_f32(k);
        fmul(loadf32(e));
        fmulp(1);
        fmul(loadf32(q));
        fchs();
        trig(gva::CosFast);
        fld_f32(w);
        fmul(loadf32(e));
        fmulp(1);
        fmul(loadf32(q));
        fsubp(1);
        fld_f32(w);
        fmul(loadf32(q));
        faddp(1);
        fstp_f32(wv);
        fld_f32(u);
        fmul(loadf32(kVec8 + 0));
        fadd(loadf32(kVec2 + 0));
        fld_f32(wv);
        fmul(loadf32(kVec8 + 8));
        faddp(1);
        fstp_f32(out(0));
        fld_f32(kVec2 + 8);
        fld_f32(wv);
        fmul(loadf32(kVec8 + 0));
        fsubp(1);
        fld_f32(u);
        fmul(loadf32(kVec8 + 8));
        faddp(1);
        fstp_f32(out(8));
        fld_f32(steps);
        fmul(loadf32(kVec9 + 4));
        fadd(loadf32(kVec0 + 4));
        guest::push_g_ahead(*this, self);
        fmul(loadf32(steps));
        fmul(loadf32(steps));
        faddp(1);
        fstp_f32(out(4));
        frame_leave();
        ret();
        return;
    }

    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(*this, gva::Vec3Copy, self, {arg32(0), kVec0});
    for (uint32_t c = 0; c < 12; c += 4) store32(v + c, load32(kVec9 + c));
    call(gva::GetMatchConstF, self);
    fstp_f32(radius);
    store32(r, load32(steps));
    guest::push_g_ahead(*this, self);
    fstp_f32(g);
    store32(vy, load32(kVec9 + 4));
    fld_f32(kVec0 + 4);
    fsub(loadf32(radius));
    fstp_f32(h);
    fld_f32(vy);
    fmul(loadf32(vy));
    fld_f32(guest::kDiscFactor);
    fmul(loadf32(g));
    fmul(loadf32(h));
    fsubp(1);
    fstp_f32(disc);
    guest::push_descent_time(*this, vy, disc, [&] { fld_f32(g); }, self);
    fstp_f32(t);
    // x and z moved by `by` times V, the height kept.
    const auto move_ground = [&](GuestVa by) {
        for (const uint32_t c : {0u, 8u}) {
            fld_f32(v + c);
            fmul(loadf32(by));
            fadd(loadf32(out(c)));
            fstp_f32(out(c));
        }
    };
    for (uint32_t hops = 0;; ++hops) {
        fld_f32(r);
        if (!(fcomp(loadf32(t)) & kAbove)) break;
        bool roll = hops == guest::kMaxHops;
        if (!roll && hops > 0) {
            fld_f32(t);
            roll = !(fcomp(0.0) & kAbove);
        }
        if (roll) {
            move_ground(r);
            store32(out(4), load32(radius));
            frame_leave();
            ret();
            return;
        }
        move_ground(t);
        store32(out(4), load32(radius));
        guest::push_gv(*this, self);
        fmul(loadf32(t));
        fadd(loadf32(v + 4));
        fstp_f32(v + 4);
        fld_f32(r);
        fsub(loadf32(t));
        fstp_f32(r);
        fld_f32(v + 4);
        fmul(K(guest::kBounceY));
        fstp_f32(v + 4);
        fld_f32(v + 0);
        fmul(K(guest::kBounceXZ));
        fstp_f32(v + 0);
        fld_f32(v + 8);
        fmul(K(guest::kBounceXZ));
        fstp_f32(v + 8);
        fld_f32(guest::kHopFactor);
        fmul(loadf32(v + 4));
        guest::push_gv(*this, self);
        fdivp(1);
        fstp_f32(t);
    }
    fld_f32(v + 0);
    fmul(loadf32(r));
    fadd(loadf32(out(0)));
    fstp_f32(out(0));
    fld_f32(v + 4);
    fmul(loadf32(r));
    fadd(loadf32(out(4)));
    guest::push_g_ahead(*this, self);
    fmul(loadf32(r));
    fmul(loadf32(r));
    faddp(1);
    fstp_f32(out(4));
    fld_f32(v + 8);
    fmul(loadf32(r));
    fadd(loadf32(out(8)));
    fstp_f32(out(8));
    fld_f32(out(4));
    if (fcomp(loadf32(radius)) & kBelow) store32(out(4), load32(radius));
    frame_leave();
    ret();
}

// (player, speed, L, height, pos, time, margin) -> st(0): the steps until the ball reaches the
// first point of its path at or below `height` that the player (at `speed` a step) reaches no
// later than the ball less the margin, or already stands at; pos gets the point, time the
// player's steps to it. Not found: time = -1.0 and c(0x231228), pos the last simulated point;
// planned steps above the cap give the same at once with nothing simulated or touched. Curled
// flight starts by the jump-ahead; otherwise at the ball with the search ending at the planned
// steps in phases 4 and 5, else after L. Phase 4 rolls the ball with the owner's deceleration,
// none when the ball has no owner (there is no owner's record to read then).
GUEST_FUNCTION(PredictBallInterception, 0x09241F) {
    using guest::StepRule;
    constexpr GuestVa self = gva::PredictBallInterception;
    frame_enter(guest::kSearchLocals);
    const guest::SearchFrame fr = guest::search_frame();
    const GuestVa height = cpu.ebp + 20, look_ahead = cpu.ebp + 16;
    fld_f32(kPlannedSteps);
    if (fcomp(K(guest::kSearchCap)) & kAbove) {
        guest::push_not_found(*this, arg32(5));
        frame_leave();
        ret();
        return;
    }
    guest::save_ball(*this, fr, self);
    if (guest::interception_curled(fr)) {
        guest::jump_ahead(*this, fr, arg32(4), height, guest::kTwo, look_ahead, self);
    } else {
        call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(*this, gva::Vec3Copy, self, {arg32(4), kVec0});
        call_inline<guest::GetBallFC4, 1, get_ball_fc4_steps>(gva::GetBallFC4, self);
        fstp_f32(fr.n());
        const uint32_t phase = load32(kMatchPhase);
        if (phase == 4) {
            const uint32_t owner_index = call_cdecl_inline<guest::GetBallOwner, 0, get_ball_owner_steps>(*this, gva::GetBallOwner, self);
            store32(fr.owner(), call_cdecl_inline<guest::GetPlayer, 0, get_player_steps>(*this, gva::GetPlayer, self, {owner_index}));
            const GuestVa owner = load32(fr.owner());
            if (owner != 0 &&
                call_cdecl(*this, gva::Vec3IsZero, self,
                           {call_cdecl(*this, gva::PlayerVec284Addr, self, {owner}), 0}) == 0) {
                fld_f32(owner + player_record::kSpeed);
                fchs();
                fdiv(K(guest::kReach));
                fstp_f32(fr.a());
            } else {
                storef32(fr.a(), 0.0f);
            }
            fld_f32(kPushDistance);
            fdiv(loadf32(kPlannedSteps));
            fld_f32(guest::kHalf);
            fmul(loadf32(fr.a()));
            fmul(loadf32(kPlannedSteps));
            fsubp(1);
            fstp_f32(fr.sp0());
            store32(fr.limit(), load32(kPlannedSteps));
        } else if (phase == 5) {
            store32(fr.limit(), load32(kPlannedSteps));
        } else {
            fld_f32(fr.n());
            fadd(loadf32(look_ahead));
            fstp_f32(fr.limit());
        }
    }
    store32(fr.found(), 0);
    // The rest of a step after its ground contact answered `contact`, the test of its point and,
    // when the player does not get there, the next step up to its ground contact.
    using guest::Next;
    // From one ground contact to the next every call runs in place: that stretch runs alone while
    // the table holds every callee it reaches (held_calls.h), in the flat form where the frames
    // and the records it writes allow (flat::stretch_flat), else in the held form, and as written
    // while a callee is replaced; the precision control is tested once for all of it. Flat
    // stretches follow each other in a loop of their own (flat::run), the ground contact's words
    // at their places below the frame's bottom.
    guest::flat::Stretch stretch = guest::flat::stretch_of(fr, self);
    uint32_t contact = 0;
    for (Next next = guest::first_step_to_contact(*this, fr, self);;) {
        if (next == Next::kRanOut) break;
        if (next == Next::kFound) {
            store32(fr.found(), 1);
            break;
        }
        if (next != Next::kContact) {
            if (next == Next::kCurled) guest::curled_step(*this, fr, arg32(4), self);
            contact = guest::ground_contact(*this, fr, arg32(4), self);
        }
        if (guest::flat::stretch_flat(fr, stretch)) [[likely]] {
            if ((cpu.x87_control & 0x300) == 0)
                next = guest::flat::run<guest::HeldPrecision::kSingle>(*this, fr, stretch, contact, self);
            else
                next = guest::flat::run<guest::HeldPrecision::kWider>(*this, fr, stretch, contact, self);
        } else if (!guest::step_held(fr)) {
            next = guest::from_contact(std::false_type{}, *this, fr, contact, self);
        } else if ((cpu.x87_control & 0x300) == 0) {
            // The held form is compiled once for each kind of precision control (with_precision_known).
            next = guest::from_contact(std::true_type{}, *this, fr, contact, self);
        } else {
            next = guest::from_contact(std::true_type{}, *this, fr, contact, self);
        }
    }
    guest::restore_ball(*this, fr, self);
    if (load32(fr.found()) != 0) {
        guest::push_steps_from_now(*this, fr, self);
    } else {
        guest::push_not_found(*this, arg32(5));
    }
    frame_leave();
    ret();
}

// (pos, plane, L) -> st(0): the steps until the ball's path first crosses the vertical plane
// (point q at +0, normal x and z at +0x10 and +0x18) within c(0x232038) of q; pos gets the middle
// of the crossing step. A first crossing farther from q ends the search with nothing found:
// c(0x231228), pos the last simulated point. The search always starts by the jump-ahead and
// follows curled flight only in the live phase 6 with mode 20.
GUEST_FUNCTION(PredictBallPlaneCrossing, 0x092B6A) {
    using guest::StepRule;
    constexpr GuestVa self = gva::PredictBallPlaneCrossing;
    frame_enter(guest::kSearchLocals);
    const guest::SearchFrame fr = guest::search_frame();
    const GuestVa look_ahead = cpu.ebp + 16;
    const auto pos = [&](uint32_t c) { return arg32(0) + c; };
    const auto plane = [&](uint32_t c) { return arg32(1) + c; };
    guest::save_ball(*this, fr, self);
    guest::jump_ahead(*this, fr, arg32(0), guest::kPlaneHeight, guest::kPlaneJumpBack, look_ahead, self);
    fld_f32(plane(0));
    fmul(loadf32(plane(0x10)));
    fld_f32(plane(8));
    fmul(loadf32(plane(0x18)));
    faddp(1);
    fchs();
    fstp_f32(fr.d0());
    store32(fr.found(), 0);
    for (;;) {
        const StepRule rule =
            load32(kMatchPhase) == 6 && load32(kBallMode) == 20 ? StepRule::kCurled : StepRule::kPlain;
        uint32_t contact;
        if (!guest::advance(*this, fr, arg32(0), rule, self, contact)) break;
        guest::after_contact(*this, fr, arg32(0), contact, self);
        fld_f32(plane(0x10));
        fmul(loadf32(pos(0)));
        fld_f32(plane(0x18));
        fmul(loadf32(pos(8)));
        faddp(1);
        fadd(loadf32(fr.d0()));
        if (fcomp(K(guest::kZero)) & (kAbove | kUnordered)) continue;
        call_cdecl_inline<guest::Vec4Set, 0, vec4_set_steps>(*this, gva::Vec4Set, self, {fr.diff(), load32(pos(0)), load32(plane(4)), load32(pos(8))});
        call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {fr.diff(), fr.diff(), arg32(1)});
        call_cdecl_inline<guest::Vec3Length, 1, vec3_length_steps>(*this, gva::Vec3Length, self, {fr.diff()});
        if (fcomp(K(guest::kPlaneReach)) & (kBelow | kEqual)) store32(fr.found(), 1);
        break;
    }
    guest::restore_ball(*this, fr, self);
    if (load32(fr.found()) != 0) {
        call_cdecl(*this, gva::Vec3Lerp, self, {arg32(0), fr.prev(), arg32(0), guest::kHalfBits});
        guest::push_steps_from_now(*this, fr, self);
    } else {
        fld_f32(guest::kMinusOne);
    }
    frame_leave();
    ret();
}
