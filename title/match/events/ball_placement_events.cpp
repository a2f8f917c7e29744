// The ball-placing events: the ball is sent from a body part of the player to a point derived
// from his animation. The pose probe gives the part's place at the event's frame; an offset in the
// player's own frame and the distance the player covers meanwhile are added, and the result is
// the destination (ball vector 6) of a flight lasting the event's frames. Event 196 kicks the
// owner's ball, 208 takes a free ball the player meets and plays it, 188 carries the ball along
// with the player on a straight course at the ball's constant height. Each returns 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/events/pose_probe.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of the families beside this one.
GUEST_EXTERN(CuePlayerActionB, 0x13C061)

// Routines of families above this one.
GUEST_EXTERN(GetVideoRefreshRate, 0x136C50)

using namespace player_record;
using guest::anim_event::leave_zero;
using guest::anim_event::param;
using guest::anim_event::param_va;

namespace guest {
namespace {
// The zero of comparisons, the length of the carried ball's direction.
constexpr GuestVa kZero = 0x2311D8, kDirectionLength = 0x2311C8;
// The flight's phase and ball action, the carried ball's phase, the flags the kick clears, the
// model flag of the part-0 correction, the flag of the carried ball's turn, the 50 Hz rate, the
// contact radius (15.0).
constexpr uint32_t kFlightPhase = 3, kKickAction = 13, kCarriedPhase = 4, kKickFlags = 0x70;
constexpr uint32_t kPart0Correction = 1, kTurnFlag = 256, kFiftyHz = 50, kContactRadiusBits = 0x41700000;
constexpr uint32_t kNoOwner = 0xFFFFFFFF;

struct PlaceLocals {
    GuestVa o, w, c, r0, p0, t3, m, t, scratch, a, angle, d;
    static PlaceLocals at(GuestVa base) {
        return {base,       base + 16,  base + 32,  base + 48,  base + 64,  base + 80,
                base + 96,  base + 160, base + 164, base + 168, base + 172, base + 176};
    }
};
constexpr uint32_t kPlaceLocalBytes = 180;

// O = the offset (three words from first), 1.0 in its fourth float.
void set_offset(Routine& rt, const PlaceLocals& l, GuestVa first, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {l.o, load32(first), load32(first + 4), load32(first + 8)});
}
bool offset_given(Routine& rt, const PlaceLocals& l, GuestVa self) {
    return call_cdecl(rt, gva::Vec3IsZero, self, {l.o, load32(kZero)}) == 0;
}
void offset_to_world(Routine& rt, GuestVa rec, const PlaceLocals& l, GuestVa self) {
    call_cdecl(rt, gva::TransformPointByNode, self, {rec, l.o, l.w});
}
// A given offset moves vector 6 by W - the player's position; an all-zero one adds nothing.
void add_offset(Routine& rt, GuestVa rec, GuestVa vec6, const PlaceLocals& l, GuestVa self) {
    if (!offset_given(rt, l, self)) return;
    call_cdecl(rt, gva::Vec3Sub, self, {l.o, l.w, call_cdecl(rt, gva::PlayerPositionAddr, self, {rec})});
    call_cdecl(rt, gva::Vec3Add, self, {vec6, vec6, l.o});
}

// The player's travel over T frames with the flight term: (T x, T y + a s H T T, T z), a = G s
// rounded; a height below the zero constant becomes 0.0, so the travel never lowers the point.
void add_travel(Routine& rt, GuestVa rec, GuestVa vec6, const PlaceLocals& l, GuestVa self) {
    approach::gravity_step(rt, l.a, self);
    for (const uint32_t i : {0u, 2u}) {
        rt.fld_f32(l.t);
        rt.fmul(loadf32(rec + kStep + 4 * i));
        rt.fstp_f32(l.t3 + 4 * i);
    }
    rt.fld_f32(l.t);
    rt.fmul(loadf32(rec + kStepY));
    rt.fstp_f32(l.t3 + 4);
    approach::flight_term(rt, l.a, l.t, self);
    rt.fmul(loadf32(l.t));
    rt.fadd(loadf32(l.t3 + 4));
    rt.fstp_f32(l.t3 + 4);
    rt.fld_f32(l.t3 + 4);
    if (rt.fcomp(K(kZero)) == kBelow) store32(l.t3 + 4, 0);
    call_cdecl(rt, gva::Vec3Add, self, {vec6, vec6, l.t3});
}

// The flight handed over: +0xC8 = T, phase 3, ball action 13 with the part, +700 = the integer of
// +0xC8 as the action left it.
void launch(Routine& rt, GuestVa rec, const PlaceLocals& l, GuestVa self) {
    call_cdecl(rt, gva::SetBallFC8, self, {load32(l.t)});
    call_cdecl(rt, gva::SetMatchPhase, self, {kFlightPhase});
    call_cdecl(rt, gva::ApplyBallAction, self, {rec, kKickAction, param(1)});
    rt.call(gva::GetBallFC8, self);
    rt.call(gva::CrtFloatToInt, self);
    call_cdecl(rt, gva::SetPlayerField700, self, {rec, cpu.eax});
}

// Vector 6 = (x, y, z, 1.0) from three local f32 words.
void set_vec6(Routine& rt, GuestVa vec6, GuestVa xyz, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {vec6, load32(xyz), load32(xyz + 4), load32(xyz + 8)});
}
}  // namespace
}  // namespace guest

// (p0 animation, p1 part, p2 contact frame, p3 flight frames, p4..p6 offset at 60 Hz, p7..p9 at
// 50 Hz): only the ball owner kicks the ball to the part's place in the pose, less the part-0
// correction at time 0 for model flag 1, with the offset and his travel.
GUEST_FUNCTION(OnAnimEvent196, 0x08E6E6) {
    constexpr GuestVa self = gva::OnAnimEvent196;
    frame_enter(guest::kPlaceLocalBytes);
    const auto l = guest::PlaceLocals::at(cpu.ebp - guest::kPlaceLocalBytes);
    const GuestVa rec = guest::anim_event::owner(*this, self);
    guest::approach::rate_frames(*this, param_va(3), l.t, self);
    const uint32_t m = guest::pose_probe::bone_of(rec, param(1));
    if (rec != call_cdecl(*this, gva::GetBallOwnerPlayer, self)) return leave_zero();
    const bool fifty = call_cdecl(*this, gva::GetVideoRefreshRate, self) == guest::kFiftyHz;
    guest::set_offset(*this, l, param_va(fifty ? 7 : 4), self);
    guest::offset_to_world(*this, rec, l, self);
    for (uint32_t i = 0; i < 3; ++i) store32(l.c + 4 * i, 0);
    const bool corrected = (guest::pose_probe::model_flags(rec) & guest::kPart0Correction) != 0;
    const uint32_t time = guest::pose_probe::frame_time(*this, param(2), l.scratch);
    auto contact = [&](GuestVa matrices) {
        const GuestVa mr = guest::pose_probe::row3(matrices, m);
        for (uint32_t i = 0; i < 3; ++i) {
            fld_f32(mr + 4 * i);
            fsub(loadf32(l.c + 4 * i));
            fstp_f32(l.t3 + 4 * i);
        }
        guest::set_vec6(*this, call_cdecl(*this, gva::GetBallVec6, self), l.t3, self);
    };
    const uint32_t mirror = guest::pose_probe::mirrored(guest::anim_event::channel());
    if (corrected) {
        guest::pose_probe::run(
            *this, rec, guest::anim_event::anim_set(), param(0), mirror, {guest::pose_probe::kTimeZero, time},
            [&](uint32_t pose, GuestVa matrices) {
                if (pose != 0) return contact(matrices);
                for (uint32_t i = 0; i < 3; ++i) store32(l.r0 + 4 * i, load32(guest::pose_probe::row3(matrices, 0) + 4 * i));
                call_cdecl(*this, gva::GetModelPartPos, self, {rec, 0, l.p0});
                call_cdecl(*this, gva::Vec3Sub, self, {l.c, l.r0, l.p0});
            },
            self);
    } else {
        guest::pose_probe::run(*this, rec, guest::anim_event::anim_set(), param(0), mirror, {time},
                               [&](uint32_t, GuestVa matrices) { contact(matrices); }, self);
    }
    const GuestVa vec6 = call_cdecl(*this, gva::GetBallVec6, self);
    guest::add_offset(*this, rec, vec6, l, self);
    guest::add_travel(*this, rec, vec6, l, self);
    call_cdecl(*this, gva::Vec3Copy, self,
               {call_cdecl(*this, gva::GetBallVec2, self), call_cdecl(*this, gva::GetBallState, self)});
    call_cdecl(*this, gva::ClearBallFlags, self, {guest::kKickFlags});
    guest::launch(*this, rec, l, self);
    leave_zero();
}

// (p1 contact part, p2 animation, p3 destination part, p4 contact frame, p5 flight frames, p6..p8
// offset): the input lock and the hand-over word cleared; with no owner and the ball within 15.0
// of the contact part, the player takes the ball and plays it to the part's place in the unmirrored
// pose, with the offset and his travel, and the cue.
GUEST_FUNCTION(OnAnimEvent208, 0x08EAE7) {
    constexpr GuestVa self = gva::OnAnimEvent208;
    frame_enter(guest::kPlaceLocalBytes);
    const auto l = guest::PlaceLocals::at(cpu.ebp - guest::kPlaceLocalBytes);
    const GuestVa rec = guest::anim_event::owner(*this, self);
    store32(rec + kInputLock, 0);
    call_cdecl(*this, gva::SetPlayerField696, self, {rec, 0});
    if (call_cdecl(*this, gva::GetBallOwner, self) != guest::kNoOwner) return leave_zero();
    guest::approach::whole_frames(*this, param_va(5), l.t, l.scratch, self);
    if (call_cdecl(*this, gva::PlayerBallContact, self, {rec, param(1), guest::kContactRadiusBits}) == 0)
        return leave_zero();
    call_cdecl(*this, gva::SetBallOwner, self, {rec});
    guest::set_offset(*this, l, param_va(6), self);
    if (guest::offset_given(*this, l, self)) guest::offset_to_world(*this, rec, l, self);
    const uint32_t m = guest::pose_probe::bone_of(rec, param(3));
    guest::pose_probe::run(
        *this, rec, guest::anim_event::anim_set(), param(2), 0,
        {guest::pose_probe::frame_time(*this, param(4), l.scratch)},
        [&](uint32_t, GuestVa matrices) {
            guest::set_vec6(*this, call_cdecl(*this, gva::GetBallVec6, self), guest::pose_probe::row3(matrices, m), self);
        },
        self);
    const GuestVa vec6 = call_cdecl(*this, gva::GetBallVec6, self);
    guest::add_offset(*this, rec, vec6, l, self);
    guest::add_travel(*this, rec, vec6, l, self);
    guest::launch(*this, rec, l, self);
    call_cdecl(*this, gva::CuePlayerActionB, self);
    leave_zero();
}

// (p0 animation, p1 part, p2 contact frame, p3 frames, p4..p6 offset): the ball carried along: the
// part's ground place in the pose (corrected from slot A for model flag 1) at the constant ball
// height, the offset, turned about slot A by the heading difference for flag 256, the player's
// travel without gravity; then the straight course from the ball to there. The matrices go back
// at the end.
GUEST_FUNCTION(OnAnimEvent188, 0x08DE96) {
    constexpr GuestVa self = gva::OnAnimEvent188;
    frame_enter(guest::kPlaceLocalBytes);
    const auto l = guest::PlaceLocals::at(cpu.ebp - guest::kPlaceLocalBytes);
    const GuestVa rec = guest::anim_event::owner(*this, self);
    guest::approach::rate_frames(*this, param_va(3), l.t, self);
    call_cdecl(*this, gva::SetMatchPhase, self, {guest::kCarriedPhase});
    guest::set_offset(*this, l, param_va(4), self);
    guest::offset_to_world(*this, rec, l, self);
    const uint32_t m = guest::pose_probe::bone_of(rec, param(1));
    for (uint32_t i = 0; i < 3; ++i) store32(l.c + 4 * i, 0);
    guest::pose_probe::run(
        *this, rec, guest::anim_event::anim_set(), param(0), guest::pose_probe::mirrored(guest::anim_event::channel()),
        {guest::pose_probe::frame_time(*this, param(2), l.scratch)},
        [&](uint32_t, GuestVa matrices) {
            const GuestVa mr = guest::pose_probe::row3(matrices, m);
            const bool corrected = (guest::pose_probe::model_flags(rec) & guest::kPart0Correction) != 0;
            if (corrected) {
                call_cdecl(*this, gva::GetModelPartPos, self, {rec, 0, l.p0});
                call_cdecl(*this, gva::Vec3Sub, self, {l.c, rec + kVecA, l.p0});
            }
            const GuestVa vec6 = call_cdecl(*this, gva::GetBallVec6, self);
            fld_f32(mr + 8);
            if (corrected) fadd(loadf32(l.c + 8));
            guest::anim_event::push_st0(*this);
            call(gva::GetMatchConstF, self);
            guest::anim_event::push_st0(*this);
            fld_f32(mr);
            if (corrected) fadd(loadf32(l.c));
            guest::anim_event::push_st0(*this);
            push32(vec6);
            call(gva::Vec4Set, self);
            pop_args(16);

            guest::add_offset(*this, rec, vec6, l, self);
            call_cdecl(*this, gva::Vec3Copy, self,
                       {call_cdecl(*this, gva::GetBallVec2, self), call_cdecl(*this, gva::GetBallState, self)});
            if (call_cdecl(*this, gva::ObjTestFlags, self, {rec, guest::kTurnFlag}) != 0) {
                fld_f32(rec + kHeading);
                fsub(loadf32(rec + kAltHeading));
                fstp_f32(l.angle);
                fld_f32(l.angle);
                if (fcomp(K(guest::kZero)) != kEqual) {
                    call_cdecl(*this, gva::WrapAngle, self, {load32(l.angle)});
                    fstp_f32(l.angle);
                    call_cdecl(*this, gva::Mat4RotationY, self, {l.m, load32(l.angle)});
                    const GuestVa x = call_cdecl(*this, gva::PlayerVec220Addr, self, {rec});
                    call_cdecl(*this, gva::Vec3Sub, self, {l.t3, vec6, x});
                    call_cdecl(*this, gva::MatMulVec, self, {l.t3, l.m, l.t3});
                    call_cdecl(*this, gva::Vec3Add, self, {vec6, l.t3, x});
                }
            }
            call_cdecl(*this, gva::Vec3Scale, self, {l.t3, rec + kStep, load32(l.t)});
            call_cdecl(*this, gva::Vec3Add, self, {vec6, vec6, l.t3});

            const GuestVa vec11 = call_cdecl(*this, gva::GetBallVec11, self);
            call_cdecl(*this, gva::Vec3Sub, self, {vec11, vec6, call_cdecl(*this, gva::GetBallVec2, self)});
            call_cdecl(*this, gva::Vec3Length, self, {vec11});
            fstp_f32(l.d);
            if ((load32(l.d) & 0x7FFFFFFF) == 0) {
                // The destination on the ball: no direction, rather than the division's NaNs.
                for (uint32_t i = 0; i < 3; ++i) store32(vec11 + 4 * i, 0);
            } else {
                fld_f32(guest::kDirectionLength);
                fdiv(loadf32(l.d));
                guest::anim_event::push_st0(*this);
                push32(vec11);
                push32(vec11);
                call(gva::Vec3Scale, self);
                pop_args(12);
            }
            call_cdecl(*this, gva::Vec3AngleXZ, self, {rec + kStep});
            guest::anim_event::push_st0(*this);
            call(gva::SetBallFE4, self);
            pop_args(4);
            call_cdecl(*this, gva::SetBallFE0, self, {load32(l.d)});
            call_cdecl(*this, gva::SetBallFC4, self, {0});
            call_cdecl(*this, gva::SetBallFC8, self, {load32(l.t)});
        },
        self);
    leave_zero();
}
