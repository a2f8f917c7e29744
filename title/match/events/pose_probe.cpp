// The pose probe of the reach and ball-placing events and the terms of their approach
// (pose_probe.h).
#include "title/match/events/pose_probe.h"

#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/player_record.h"

// The engine skeleton's matrices: rebuilt from the pose, and their array.
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace guest::pose_probe {
void run(Routine& rt, GuestVa record, GuestVa set, uint32_t anim_index, uint32_t mirror,
         std::initializer_list<uint32_t> times, const ReadPose& read, GuestVa self) {
    call_cdecl(rt, gva::ModelFetchMatrices, self, {model_of(record)});
    uint32_t k = 0;
    for (const uint32_t time : times) {
        const uint32_t id = call_cdecl(rt, gva::AnimSetGetAnimId, self, {set, anim_index});
        call_cdecl(rt, gva::ModelApplyAnim, self, {model_of(record), id, time, mirror});
        call_cdecl(rt, gva::EngSkeletonUpdateMatrices, self, {load32(record + player_record::kModelObject)});
        read(k++, call_cdecl(rt, gva::EngSkeletonGetMatrices, self, {load32(record + player_record::kModelObject)}));
    }
    call_cdecl(rt, gva::ModelStoreMatrices, self, {model_of(record)});
}
}  // namespace guest::pose_probe

namespace guest::approach {
namespace {
// The gravity factor and the flight term's factor.
constexpr GuestVa kGravity = 0x231F94, kFlightFactor = 0x23120C;
}  // namespace

void whole_frames(Routine& rt, GuestVa count_va, GuestVa t, GuestVa scratch, GuestVa self) {
    rt.call(gva::GetFrameRateScale, self);
    rt.fild32(count_va);
    rt.fmulp(1);
    rt.call(gva::CrtFloatToInt, self);
    store32(scratch, cpu.eax);
    rt.fild32(scratch);
    rt.fstp_f32(t);
}

void rate_frames(Routine& rt, GuestVa count_va, GuestVa t, GuestVa self) {
    rt.fild32(count_va);
    rt.fstp_f32(t);
    rt.call(gva::GetFrameRateScale, self);
    rt.fmul(loadf32(t));
    rt.fstp_f32(t);
}

void gravity_step(Routine& rt, GuestVa a, GuestVa self) {
    rt.call(gva::GetFrameStep, self);
    rt.fmul(K(kGravity));
    rt.fstp_f32(a);
}

void flight_term(Routine& rt, GuestVa a, GuestVa t, GuestVa self) {
    rt.fld_f32(a);
    rt.call(gva::GetFrameStep, self);
    rt.fmulp(1);
    rt.fmul(K(kFlightFactor));
    rt.fmul(loadf32(t));
}
}  // namespace guest::approach
