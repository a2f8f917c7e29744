// Pose evaluation: per selected part one animation, or two blended by a weight, from its blend
// record, each mirrored through the part's partner when asked (the partner's track and key
// cache, rotation y and z and position x negated), written outright or a step along a running
// blend or model transition. With the two routines that pose a whole model, or one part's
// rotation, from one animation at one time.
//
// A part asked to mirror that has no partner is left as it is, as one whose animation has no
// track for it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/console/crt/crt_names.h"

using namespace anim;
using guest::anim_frame::leave;

namespace guest {
using namespace anim_model;
namespace {
constexpr uint32_t kNoPart = 0xFFFFFFFFu;

uint32_t partner(GuestVa model, uint32_t i) { return load32(part_record(model, i) + kPrPartner); }
// The part whose track and record a mirrored or plain evaluation of part i takes (kNoPart for a
// mirrored part without a partner).
uint32_t source_part(GuestVa model, uint32_t i, bool mirrored) { return mirrored ? partner(model, i) : i; }

// The reflection in the plane x = 0 of a pose: rotation y and z, position x negated.
void negate(Routine& rt, GuestVa va) {
    rt.fld_f32(va);
    rt.fchs();
    rt.fstp_f32(va);
}
void reflect_rotation(Routine& rt, GuestVa rot) {
    negate(rt, rot + 4);
    negate(rt, rot + 8);
}
void reflect(Routine& rt, GuestVa rot, GuestVa pos) {
    reflect_rotation(rt, rot);
    negate(rt, pos);
}

// The track of slot s (0: A, 1: B) of record r for part i, looked up again when the record's
// animation or mirror bit for the slot changed; -1 when there is none.
int32_t track_of(Routine& rt, GuestVa model, GuestVa r, uint32_t i, uint32_t s, GuestVa self) {
    const uint32_t anim = load32(r + (s == 0 ? kBlAnimA : kBlAnimB));
    const GuestVa track = r + (s == 0 ? kBlTrackA : kBlTrackB), cached_anim = r + (s == 0 ? kBlTrackAnimA : kBlTrackAnimB);
    const uint16_t bit = static_cast<uint16_t>(1u << s);
    const bool mirrored = (load16(r + kBlFlags) & bit) != 0;
    if (anim != load32(cached_anim) || mirrored != ((load16(r + kBlCachedMirror) & bit) != 0)) {
        store32(cached_anim, anim);
        const uint32_t src = source_part(model, i, mirrored);
        store32(track, src == kNoPart ? kNoPart : call_cdecl(rt, gva::AnimFindTrack, self, {anim, src}));
        store16(r + kBlCachedMirror, static_cast<uint16_t>(mirrored ? load16(r + kBlCachedMirror) | bit
                                                                    : load16(r + kBlCachedMirror) & ~bit));
    }
    return load_s32(track);
}

// Animation slot s of record r evaluated for part i into rot and pos (reflected when mirrored).
void evaluate(Routine& rt, GuestVa model, GuestVa r, uint32_t i, uint32_t s, GuestVa rot, GuestVa pos, GuestVa self) {
    const bool mirrored = (load16(r + kBlFlags) & (1u << s)) != 0;
    const GuestVa source = part_record(model, source_part(model, i, mirrored));
    call_cdecl(rt, gva::AnimEvalTrack, self,
                 {source, s, load32(r + (s == 0 ? kBlTrackA : kBlTrackB)), load32(r + (s == 0 ? kBlAnimA : kBlAnimB)),
                  load32(r + (s == 0 ? kBlTimeA : kBlTimeB)), rot, pos});
    if (mirrored) reflect(rt, rot, pos);
}

// The diagnostic of a time below the lowest or above the last frame (either test also holding
// when unordered): printf(format, name, time, 0, 0, last frame) with doubles for the two times.
void report_range(Routine& rt, uint32_t anim, GuestVa time, GuestVa self) {
    auto push_last_frame = [&] {
        rt.fld(double(static_cast<int32_t>(call_cdecl(rt, gva::AnimGetFrameCount, self, {anim}))));
        rt.fsub(K(kUnit));
    };
    rt.fld_f32(time);
    bool report = rt.fcomp(K(kZero)) & (kBelow | kUnordered);
    if (!report) {
        push_last_frame();
        report = rt.fcomp(loadf32(time)) & (kBelow | kUnordered);
    }
    if (!report) return;
    push_last_frame();
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    push32(0);
    push32(0);
    rt.fld_f32(time);
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    push32(call_cdecl(rt, gva::AnimGetName, self, {anim}));
    push32(kRangeReport);
    rt.call(gva::CrtPrintf, self);
    pop_args(32);
}

// The root's position words followed by its record before the pose is written (flags 0x1: x
// and y, 0x2: z).
void follow_root(GuestVa model, uint32_t i, GuestVa pos) {
    if (i != 0) return;
    const GuestVa r = part_record(model, 0);
    if (load32(model + kMdlFlags) & kMdlRootXY) {
        store32(r + kPrPos, load32(pos));
        store32(r + kPrPos + 4, load32(pos + 4));
    }
    if (load32(model + kMdlFlags) & kMdlRootZ) store32(r + kPrPos + 8, load32(pos + 8));
}
void write_pose(Routine& rt, GuestVa model, uint32_t i, GuestVa rot, GuestVa pos, GuestVa self) {
    call_cdecl(rt, gva::ModelSetBoneTransform, self, {model, rot, pos, i});
    call_cdecl(rt, gva::ModelSetPartPose, self, {model, rot, pos, i});
}
}  // namespace
}  // namespace guest

using namespace guest;

// ModelEvaluatePose(model, records, mask): the parts of the mask posed from their records.
GUEST_FUNCTION(ModelEvaluatePose, 0x016FF2) {
    constexpr GuestVa self = gva::ModelEvaluatePose;
    frame_enter(84);
    const GuestVa rot1 = cpu.ebp - 16, pos1 = cpu.ebp - 28, rot2 = cpu.ebp - 44, pos2 = cpu.ebp - 56,
                  rot = cpu.ebp - 72, pos = cpu.ebp - 84;
    const GuestVa model = arg32(0);
    for (uint32_t i = 0; i < part_count(model); ++i) {
        if (!(arg32(2) & (1u << (i & 31)))) continue;
        const GuestVa r = arg32(1) + kBlendBytes * i;
        report_range(*this, load32(r + kBlAnimA), r + kBlTimeA, self);
        if (track_of(*this, model, r, i, 0, self) < 0) continue;
        fld_f32(r + kBlWeight);
        if (fcomp(K(kFractionThreshold)) == kBelow) {
            evaluate(*this, model, r, i, 0, rot, pos, self);
            follow_root(model, i, pos);
            if (load32(r + kBlBlendLength) != 0)
                call_cdecl(*this, gva::ModelBlendPartToPose, self,
                           {load32(r + kBlBlendStep), load32(r + kBlBlendLength), model, i, rot, pos});
            else if (load32(model + kMdlTransStep) != 0)
                call_cdecl(*this, gva::ModelBlendPartToPose, self,
                           {load32(model + kMdlTransStep), load32(model + kMdlTransLength), model, i, rot, pos});
            else
                write_pose(*this, model, i, rot, pos, self);
            continue;
        }
        if (track_of(*this, model, r, i, 1, self) < 0) continue;
        evaluate(*this, model, r, i, 0, rot1, pos1, self);
        evaluate(*this, model, r, i, 1, rot2, pos2, self);
        call_cdecl(*this, gva::AnimQuatSlerp, self, {rot1, rot2, load32(r + kBlWeight), rot});
        for (uint32_t c = 0; c < 3; ++c) {
            fld_f32(pos2 + 4 * c);
            fsub(loadf32(pos1 + 4 * c));
            fmul(loadf32(r + kBlWeight));
            fadd(loadf32(pos1 + 4 * c));
            fstp_f32(pos + 4 * c);
        }
        follow_root(model, i, pos);
        if (load32(r + kBlBlendLength) != 0)
            call_cdecl(*this, gva::ModelBlendPartToPose, self, {load32(r + kBlBlendStep), load32(r + kBlBlendLength), model, i, rot, pos});
        else
            write_pose(*this, model, i, rot, pos, self);
    }
    leave();
}

// ModelApplyAnim(model, animation, time, mirrored): every part with a track (its partner's when
// mirrored, reflected) posed into its skeleton key only, without the key caches.
GUEST_FUNCTION(ModelApplyAnim, 0x017848) {
    constexpr GuestVa self = gva::ModelApplyAnim;
    frame_enter(28);
    const GuestVa rot = cpu.ebp - 16, pos = cpu.ebp - 28;
    const GuestVa model = arg32(0);
    const bool mirrored = arg32(3) != 0;
    for (uint32_t i = 0; i < part_count(model); ++i) {
        const uint32_t src = source_part(model, i, mirrored);
        if (src == kNoPart) continue;
        const uint32_t track = call_cdecl(*this, gva::AnimFindTrack, self, {arg32(1), src});
        if (static_cast<int32_t>(track) < 0) continue;
        call_cdecl(*this, gva::AnimEvalTrack, self, {part_record(model, src), kNoPart, track, arg32(1), arg32(2), rot, pos});
        if (mirrored) reflect(*this, rot, pos);
        call_cdecl(*this, gva::ModelSetBoneTransform, self, {model, rot, pos, i});
    }
    leave();
}

// ModelEvalPartRotation(model, animation, time, part, mirrored, rotation out): the part's
// rotation alone (its partner's, reflected, when mirrored); out untouched without a track.
GUEST_FUNCTION(ModelEvalPartRotation, 0x017772) {
    constexpr GuestVa self = gva::ModelEvalPartRotation;
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa model = arg32(0);
    const bool mirrored = arg32(4) != 0;
    const uint32_t src = source_part(model, arg32(3), mirrored);
    if (src == kNoPart) return leave();
    const uint32_t track = call_cdecl(*this, gva::AnimFindTrack, self, {arg32(1), src});
    if (static_cast<int32_t>(track) < 0) return leave();
    call_cdecl(*this, gva::AnimEvalTrack, self, {part_record(model, src), kNoPart, track, arg32(1), arg32(2), arg32(5), pos});
    if (mirrored) reflect_rotation(*this, arg32(5));
    leave();
}
