// The head look of a player's model, once a frame after the body is posed: the neck (part 11)
// cancels the turn parts 1, 0 and 2 (and, in two branches, its own bone) give it, and the head
// (part 12) turns toward what the player looks at (the ball, the nearest opponent, the ball owner
// or straight ahead) by a yaw and a pitch the record keeps, a fraction of the way each frame and
// within fixed limits. Every part posed is written twice, into its bone record and into the
// model's part record. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/head_look/head_look_names.h"
#include "title/match/head_look/quat_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// The math core's vector routines and the engine's rotation by an axis and angle.
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(EngQuatRotate, 0x17A743)
// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

using namespace player_record;

namespace guest {
namespace {
namespace qs = quat_steps;

// The record's look fields.
constexpr uint32_t kHeadYaw = 496, kHeadPitch = 500, kLookCountdown = 552, kLookKind = 656, kFacingX = 348,
                   kFacingZ = 356;
// The two words that turn the look into a fixed pose.
constexpr GuestVa kFixedNeckHeadPoseFlag = 0x354F08, kFixedHeadPoseFlag = 0x354F04;
// The look-target switch, by kind 0..6.
constexpr GuestVa kLookTable = 0x0DF9A7;
constexpr uint32_t kLastKind = 6, kLookAhead = 5, kLookAtOpponent = 2, kLookAtBall = 0;
// Title constants: the zero and the two sign factors, the angle's factor, the smoothing factors,
// the pitch decays and the scale of the height term.
constexpr GuestVa kZero = 0x2311D8, kPlusSign = 0x231228, kMinusSign = 0x2311C8, kAngleFactor = 0x231F90,
                  kYawSmoothing = 0x232410, kPitchSmoothing = 0x23240C, kPitchDecayUp = 0x23135C,
                  kPitchDecayDown = 0x23120C, kHeightScale = 0x231AD4;
constexpr uint32_t kOneBits = 0x3F800000, kFarBits = 0x447A0000;  // 1.0, 1000.0
constexpr uint32_t kNeckPart = 11, kHeadPart = 12, kSpinePart = 2;
constexpr uint32_t kResetFlag = 8;
constexpr uint32_t kOwnPhaseSituations[] = {1, 19};

// The 456-byte frame: the set-up values, the bones read, the chain products and the look's
// vectors and scalars.
struct Frame {
    GuestVa neck_part, head_part, distance_limit, yaw_limit, pitch_high, pitch_low;
    GuestVa x_axis, z_axis, y_axis, opponent, owner, situation, owner_index;
    GuestVa rotation[3], position[3], neck_rotation, neck_position, head_rotation, head_position;
    GuestVa product_a, product_b, product_c, scale, scale_b;
    GuestVa player_position, separation, distance, target, facing, look, yaw_goal, side, forward_dot,
        side_dot, step, pitch_goal, height, twenty;
    static Frame at(GuestVa ebp) {
        return {ebp - 4,   ebp - 8,   ebp - 12,  ebp - 16,  ebp - 20,  ebp - 24,  ebp - 40,
                ebp - 56,  ebp - 72,  ebp - 76,  ebp - 80,  ebp - 84,  ebp - 88,  {ebp - 104, ebp - 136, ebp - 168},
                {ebp - 120, ebp - 152, ebp - 184}, ebp - 200, ebp - 216, ebp - 232, ebp - 248, ebp - 264,
                ebp - 280, ebp - 296, ebp - 300, ebp - 304, ebp - 320, ebp - 336, ebp - 340, ebp - 356,
                ebp - 372, ebp - 388, ebp - 392, ebp - 408, ebp - 412, ebp - 416, ebp - 420, ebp - 424,
                ebp - 428, ebp - 432};
    }
};
constexpr uint32_t kFrameBytes = 456;

void set_words(GuestVa va, std::initializer_list<uint32_t> words) {
    for (const uint32_t w : words) {
        store32(va, w);
        va += 4;
    }
}
void copy_words(GuestVa to, GuestVa from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) store32(to + 4 * i, load32(from + 4 * i));
}
// The identity, w first.
void set_identity(GuestVa q) {
    store32(q + qs::kW, kOneBits);
    set_words(q, {0, 0, 0});
}

GuestVa model(GuestVa p) { return load32(p + kModel); }

// The write-back of a part: its bone record, then the model's part record.
void write_part(Routine& rt, GuestVa p, GuestVa rotation, GuestVa position, uint32_t part, GuestVa self) {
    call_cdecl(rt, gva::ModelSetBoneTransform, self, {model(p), rotation, position, part});
    call_cdecl(rt, gva::ModelSetPartPose, self, {model(p), rotation, position, part});
}

bool own_phase_situation(uint32_t sit) {
    for (const uint32_t s : kOwnPhaseSituations)
        if (sit == s) return true;
    return false;
}

// The chain product C = (rot1 (x) rot0) (x) (neck (x) rot2), inverted with the scale at `scale`,
// copied into the neck.
void neck_chain(Routine& rt, const Frame& f, GuestVa scale) {
    qs::product(rt, f.product_a, f.rotation[1], f.rotation[0]);
    qs::product(rt, f.product_b, f.neck_rotation, f.rotation[2]);
    qs::product(rt, f.product_c, f.product_a, f.product_b);
    qs::inverse(rt, f.product_c, scale);
    copy_words(f.neck_rotation, f.product_c, 4);
}

// The look-target kind by the phase, the owner's distance, the game state and the last period.
void choose_kind(Routine& rt, GuestVa p, const Frame& f, GuestVa self) {
    const int32_t phase = static_cast<int32_t>(call_cdecl(rt, gva::GetMatchPhase, self));
    if (phase < 0) {
        store32(p + kLookKind, kLookAtBall);
    } else if (phase == 0 || phase == 1) {
        store32(p + kLookKind, kLookAhead);
    } else if (phase != 4) {
        store32(p + kLookKind, kLookAtBall);
    } else {
        if (load32(p + kOwnIndex) == load32(f.owner_index)) {
            store32(p + kLookKind, kLookAtOpponent);
            store32(f.opponent, call_cdecl(rt, gva::NearestOpponent, self, {p}));
            if (load32(f.opponent) != 0)
                call_cdecl(rt, gva::Vec3Sub, self, {f.separation, p + kPosition, load32(f.opponent) + kPosition});
            else
                set_words(f.separation, {kFarBits, 0, kFarBits});
        } else {
            store32(p + kLookKind, kLookAtBall);
            call_cdecl(rt, gva::Vec3Sub, self, {f.separation, p + kPosition, call_cdecl(rt, gva::GetBallState, self)});
        }
        call_cdecl(rt, gva::Vec3Length, self, {f.separation});
        rt.fstp_f32(f.distance);
        rt.fld_f32(f.distance);
        if (rt.fcomp(loadf32(f.distance_limit)) == kAbove) store32(p + kLookKind, kLookAhead);
    }
    if (call_cdecl(rt, gva::GetGameState, self) == 8) store32(p + kLookKind, kLookAhead);
    if (call_cdecl(rt, gva::GetMatchPeriod, self) == 4) {
        for (const uint32_t last : {21u, 10u})
            if (load32(p + kOwnIndex) == last && call_cdecl(rt, gva::GetBallOwner, self) == last)
                store32(p + kLookKind, kLookAhead);
    }
}

// The look target by the kind's branch of the title's table. Returns false for a label that is
// none of the seven branches (the caller follows it).
bool look_target(Routine& rt, GuestVa p, const Frame& f, GuestVa label, GuestVa self) {
    const auto copy_from = [&](GuestVa from) { call_cdecl(rt, gva::Vec3Copy, self, {f.target, from}); };
    switch (label) {
        case 0x0DF3DC: copy_from(call_cdecl(rt, gva::GetBallState, self)); break;
        case 0x0DF40B:
            copy_from(load32(f.opponent) != 0 ? load32(f.opponent) + kPosition : f.player_position);
            break;
        case 0x0DF456:
            store32(f.owner, call_cdecl(rt, gva::GetBallOwnerPlayer, self));
            copy_from(load32(f.owner) != 0 ? load32(f.owner) + kPosition : f.player_position);
            break;
        case 0x0DF3F3:
        case 0x0DF441:
        case 0x0DF49A:
        case 0x0DF4AF: copy_from(f.player_position); break;
        default: return false;
    }
    return true;
}

// The field moved toward the goal by the smoothing factor, the step kept in its local.
void smooth_toward(Routine& rt, GuestVa goal, GuestVa field, GuestVa factor, GuestVa step) {
    rt.fld_f32(goal);
    rt.fsub(loadf32(field));
    rt.fmul(K(factor));
    rt.fstp_f32(step);
    rt.fld_f32(step);
    rt.fadd(loadf32(field));
    rt.fstp_f32(field);
}

// The yaw goal's factor by the sides of the two dots (the minus factor only for a target on the
// negative side, ahead or behind).
GuestVa sign_factor(Routine& rt, const Frame& f) {
    const auto above = [&](GuestVa v) {
        rt.fld_f32(v);
        return rt.fcomp(K(kZero)) == kAbove;
    };
    const auto below = [&](GuestVa v) {
        rt.fld_f32(v);
        return rt.fcomp(K(kZero)) == kBelow;
    };
    if (above(f.forward_dot) && above(f.side_dot)) return kPlusSign;
    if (above(f.forward_dot) && below(f.side_dot)) return kMinusSign;
    if (!below(f.forward_dot)) return kPlusSign;
    return below(f.side_dot) ? kMinusSign : kPlusSign;
}

// The head yaw toward the look target in the ground plane, smoothed, limited, as a turn about Z.
void head_yaw(Routine& rt, GuestVa p, const Frame& f, GuestVa self) {
    set_words(f.facing, {load32(p + kFacingX), 0, load32(p + kFacingZ)});
    rt.fld_f32(f.target + 0);
    rt.fsub(loadf32(f.player_position + 0));
    rt.fstp_f32(f.look + 0);
    store32(f.look + 4, 0);
    rt.fld_f32(f.target + 8);
    rt.fsub(loadf32(f.player_position + 8));
    rt.fstp_f32(f.look + 8);
    store32(f.look + 12, 0);
    rt.fld_f32(f.look + 0);
    if (rt.fcomp(K(kZero)) == kEqual) {
        rt.fld_f32(f.look + 8);
        if (rt.fcomp(K(kZero)) == kEqual) set_words(f.look, {load32(f.facing + 0), 0, load32(f.facing + 8), 0});
    }
    call_cdecl(rt, gva::Vec3Normalize, self, {f.look});
    call_cdecl(rt, gva::Vec3AngleBetween, self, {f.facing, f.look});
    rt.fmul(K(kAngleFactor));
    rt.fstp_f32(f.yaw_goal);
    call_cdecl(rt, gva::Vec3Cross, self, {f.side, f.facing, f.y_axis});
    call_cdecl(rt, gva::Vec3Dot, self, {f.look, f.facing});
    rt.fstp_f32(f.forward_dot);
    call_cdecl(rt, gva::Vec3Dot, self, {f.look, f.side});
    rt.fstp_f32(f.side_dot);
    const GuestVa factor = sign_factor(rt, f);
    rt.fld_f32(f.yaw_goal);
    rt.fmul(K(factor));
    rt.fstp_f32(f.yaw_goal);
    smooth_toward(rt, f.yaw_goal, p + kHeadYaw, kYawSmoothing, f.step);
    rt.fld_f32(p + kHeadYaw);
    if (rt.fcomp(loadf32(f.yaw_limit)) == kAbove) {
        store32(p + kHeadYaw, load32(f.yaw_limit));
    } else {
        rt.fld_f32(f.yaw_limit);
        rt.fchs();
        if (rt.fcomp(loadf32(p + kHeadYaw)) == kAbove) {
            rt.fld_f32(f.yaw_limit);
            rt.fchs();
            rt.fstp_f32(p + kHeadYaw);
        }
    }
    call_cdecl(rt, gva::EngQuatRotate, self, {f.head_rotation, f.z_axis, load32(p + kHeadYaw), 0});
}

// The head pitch: a decay for kind 5, else toward 20 less the target's height term; limited
// before the step; then the tilt about X on the yaw's rotation and the head written.
void head_pitch(Routine& rt, GuestVa p, const Frame& f, GuestVa self) {
    if (load32(p + kLookKind) == kLookAhead) {
        rt.fld_f32(p + kHeadPitch);
        const GuestVa decay = rt.fcomp(K(kZero)) == kAbove ? kPitchDecayUp : kPitchDecayDown;
        rt.fld_f32(p + kHeadPitch);
        rt.fmul(K(decay));
        rt.fstp_f32(f.pitch_goal);
    } else {
        rt.fld_f32(f.target + 4);
        rt.fdiv(K(kHeightScale));
        rt.fmul(K(kHeightScale));
        rt.fstp_f32(f.height);
        push32(load32(f.height));
        rt.call(gva::AbsF, self);
        pop_args(4);
        store32(f.twenty, 0x41A00000);  // 20.0
        rt.fsubr(loadf32(f.twenty));
        rt.fstp_f32(f.pitch_goal);
    }
    rt.fld_f32(p + kHeadPitch);
    if (rt.fcomp(loadf32(f.pitch_high)) == kAbove) {
        store32(p + kHeadPitch, load32(f.pitch_high));
    } else {
        rt.fld_f32(p + kHeadPitch);
        if (rt.fcomp(loadf32(f.pitch_low)) == kBelow) store32(p + kHeadPitch, load32(f.pitch_low));
    }
    smooth_toward(rt, f.pitch_goal, p + kHeadPitch, kPitchSmoothing, f.step);
    call_cdecl(rt, gva::EngQuatRotate, self, {f.head_rotation, f.x_axis, load32(p + kHeadPitch), 1});
    write_part(rt, p, f.head_rotation, f.head_position, load32(f.head_part), self);
}
}  // namespace
}  // namespace guest

// (player record): the neck's counter-rotation and the head's look, or with one of the two
// title words at 1 a fixed pose only.
GUEST_FUNCTION(UpdatePlayerHeadLook, 0x0DE457) {
    using namespace guest;
    constexpr GuestVa self = gva::UpdatePlayerHeadLook;
    frame_enter(kFrameBytes);
    const Frame f = Frame::at(cpu.ebp);
    const GuestVa p = arg32(0);
    store32(f.neck_part, kNeckPart);
    store32(f.head_part, kHeadPart);
    store32(f.distance_limit, 0x43960000);  // 300.0
    store32(f.yaw_limit, 0x420C0000);       // 35.0
    store32(f.pitch_high, 0x42340000);      // 45.0
    store32(f.pitch_low, 0xC1F00000);       // -30.0
    set_words(f.x_axis, {kOneBits, 0, 0});
    set_words(f.z_axis, {0, 0, kOneBits});
    set_words(f.y_axis, {0, kOneBits, 0, 0});
    store32(f.opponent, 0);
    store32(f.owner, 0);
    store32(f.situation, call_cdecl(*this, gva::GetMatchSituation, self));
    if (load32(kFixedNeckHeadPoseFlag) == 1) {
        call_cdecl(*this, gva::SetParts11And12FixedPose, self, {p});
        frame_leave();
        ret();
        return;
    }
    if (load32(kFixedHeadPoseFlag) == 1) {
        call_cdecl(*this, gva::SetPart12FixedPose, self, {p});
        frame_leave();
        ret();
        return;
    }

    // The neck's counter-rotation against parts 1, 0, 11 and 2.
    for (uint32_t part = 0; part < 3; ++part)
        call_cdecl(*this, gva::GetPartPoint, self, {model(p), f.rotation[part], f.position[part], part});
    call_cdecl(*this, gva::GetPartPoint, self, {model(p), f.neck_rotation, f.neck_position, kNeckPart});
    call_cdecl(*this, gva::GetPartPoint, self, {model(p), f.head_rotation, f.head_position, kHeadPart});
    neck_chain(*this, f, f.scale);

    // The neck's pose: the identity, the counter-rotation as it stands, or the counter-rotation
    // against parts 1, 0 and 2 alone written with part 2.
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {p, kResetFlag}) != 0) {
        store32(p + kLookKind, kLookAhead);
        set_identity(f.neck_rotation);
        write_part(*this, p, f.neck_rotation, f.neck_position, load32(f.neck_part), self);
    } else if (own_phase_situation(load32(f.situation))) {
        store32(p + kLookKind, kLookAhead);
        write_part(*this, p, f.neck_rotation, f.neck_position, load32(f.neck_part), self);
    } else {
        set_identity(f.neck_rotation);
        neck_chain(*this, f, f.scale_b);
        write_part(*this, p, f.rotation[2], f.position[2], kSpinePart, self);
        write_part(*this, p, f.neck_rotation, f.neck_position, kNeckPart, self);
    }

    // The look target: chosen anew once the countdown runs out. A call that chooses none (the
    // countdown still running, or a kind beyond the table) looks at the player's own place rather
    // than at words earlier code left in the frame.
    call_cdecl(*this, gva::Vec3Copy, self, {f.player_position, p + kPosition});
    store32(f.owner_index, call_cdecl(*this, gva::GetBallOwner, self));
    store32(p + kLookCountdown, load32(p + kLookCountdown) - 1);
    copy_words(f.target, f.player_position, 3);
    if (static_cast<int32_t>(load32(p + kLookCountdown)) <= 0) {
        store32(p + kLookCountdown, 0);
        choose_kind(*this, p, f, self);
        const uint32_t kind = load32(p + kLookKind);
        if (kind <= kLastKind) {
            const GuestVa label = jump_table_entry(kLookTable, kind);
            if (!look_target(*this, p, f, label, self)) return jump_indirect(label);
        }
    }
    head_yaw(*this, p, f, self);
    head_pitch(*this, p, f, self);
    frame_leave();
    ret();
}
