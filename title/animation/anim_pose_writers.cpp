// A model part's pose in its two places: the skeleton key of its node (from which the node
// matrices are computed) and its own part record (from which the animation code blends). With
// the step of a pose towards a target, the model's small ring, and the empty routine that many
// addresses share.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace guest {
using namespace anim_model;
}  // namespace guest

// ModelSetBoneTransform(model, rotation, position, part): the words into the key of the part's
// node. A node outside the skeleton (a part whose node id it lacks) gets nothing.
GUEST_FUNCTION(ModelSetBoneTransform, 0x0193B0) {
    frame_enter();
    const GuestVa skeleton = load32(arg32(0) + kMdlSkeleton);
    const int32_t node = load_s32(guest::part_record(arg32(0), arg32(3)) + kPrNode);
    if (node < 0 || node >= load_s32(skeleton + kSkNodeCount)) return leave();
    const GuestVa key = skeleton + kSkKeys + static_cast<uint32_t>(node) * load32(skeleton + kSkKeyStride);
    guest::copy_words(key + kKeyRot, arg32(1), 4);
    guest::copy_words(key + kKeyPos, arg32(2), 3);
    leave();
}

// ModelSetPartPose(model, rotation, position, part): the words into the part's record.
GUEST_FUNCTION(ModelSetPartPose, 0x019430) {
    frame_enter();
    const GuestVa record = guest::part_record(arg32(0), arg32(3));
    guest::copy_words(record + kPrRot, arg32(1), 4);
    guest::copy_words(record + kPrPos, arg32(2), 3);
    leave();
}

// ModelBlendPartToPose(step, count, model, part, rotation, position): the part moved
// 1 / (count - step + 1) of its way from its record's pose towards the target, into both places;
// the target itself on the last step (step at count).
GUEST_FUNCTION(ModelBlendPartToPose, 0x018BC3) {
    constexpr GuestVa self = gva::ModelBlendPartToPose;
    frame_enter(36);
    const GuestVa w = cpu.ebp - 4, r = cpu.ebp - 20, p = cpu.ebp - 32;
    int32_t step = static_cast<int32_t>(arg32(0)), count = static_cast<int32_t>(arg32(1));
    if (count < 0) count = 1;
    if (step < 1) step = 1;
    if (step > count) step = count;
    fld(double(count - step));
    fadd(K(kUnit));
    fdivr(K(kUnit));
    fstp_f32(w);
    const GuestVa model = arg32(2), part = arg32(3);
    GuestVa rot = arg32(4), pos = arg32(5);
    fld_f32(w);
    if (fcomp(K(kUnit)) & (kBelow | kUnordered)) {
        const GuestVa record = guest::part_record(model, part);
        call_cdecl(*this, gva::AnimQuatSlerp, self, {record + kPrRot, rot, load32(w), r});
        for (uint32_t i = 0; i < 3; ++i) {
            fld_f32(pos + 4 * i);
            fsub(loadf32(record + kPrPos + 4 * i));
            fmul(loadf32(w));
            fadd(loadf32(record + kPrPos + 4 * i));
            fstp_f32(p + 4 * i);
        }
        rot = r;
        pos = p;
    }
    call_cdecl(*this, gva::ModelSetBoneTransform, self, {model, rot, pos, part});
    call_cdecl(*this, gva::ModelSetPartPose, self, {model, rot, pos, part});
    leave();
}

// ModelQueuePop(model): the ring's entry at the read index, which moves on (0 when the ring is
// empty).
GUEST_FUNCTION(ModelQueuePop, 0x018CFE) {
    frame_enter();
    const GuestVa model = arg32(0);
    const uint32_t read = load32(model + kMdlRingRead);
    if (read == load32(model + kMdlRingWrite)) return leave_with(0);
    store32(model + kMdlRingRead, (read + 1) & kRingMask);
    leave_with(model + kMdlRing + kRingEntryBytes * read);
}

// EmptyReturn: returns at once (no frame).
GUEST_FUNCTION(EmptyReturn, 0x019421, 0x060015, 0x060E0D, 0x08008B, 0x080121, 0x0ACC40, 0x0B011D, 0x0E00E5, 0x1100F9, 0x1200DA, 0x150F13, 0x1700D6, 0x1700E1, 0x1700EC, 0x1700FD, 0x1900F5, 0x1A0012, 0x1C0105, 0x1C0200, 0x1DA65A, 0x1E00D1, 0x1E00FB, 0x1E0108, 0x1F7F50, 0x1F8EA0, 0x1F8EB0, 0x204F54, 0x210105) {
    ret();
}
