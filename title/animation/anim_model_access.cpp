// What game code reads and changes of an animated model without knowing its layout: the save
// and restore of the skeleton's node matrices around a probe, the turn of the root part, a
// part's node and node matrix, the rotation and position of a part's key or record; with two
// accessors of game objects.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/animation/obj_flag_steps.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)
GUEST_EXTERN(EngQuatRotate, 0x17A743)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace guest {
using namespace anim_model;
namespace {
constexpr uint32_t kRotateAfter = 2;  // EngQuatRotate's product order of the turn

// The key of the part's node in the model's skeleton.
GuestVa key_of(GuestVa model, uint32_t part) {
    const GuestVa skeleton = load32(model + kMdlSkeleton);
    return skeleton + kSkKeys + load32(part_record(model, part) + kPrNode) * load32(skeleton + kSkKeyStride);
}
// A node of the skeleton: a key write to any other (a part whose node id the skeleton lacks)
// is dropped.
bool in_skeleton(GuestVa model, uint32_t part) {
    const int32_t node = load_s32(part_record(model, part) + kPrNode);
    return node >= 0 && node < load_s32(load32(model + kMdlSkeleton) + kSkNodeCount);
}
// A part of the model: signed first, then against the part count.
bool valid_part(GuestVa model, uint32_t part) {
    return static_cast<int32_t>(part) >= 0 && part < load32(model + kMdlPartCount);
}
}  // namespace
}  // namespace guest

// ObjTestFlags(object, mask): the bits of the mask set in the object's flag word.
GUEST_FUNCTION(ObjTestFlags, 0x0167C0) { obj_test_flags_steps(*this); }

// ObjGetField0(object): the object's first word.
GUEST_FUNCTION(ObjGetField0, 0x016FE8, 0x0DC939, 0x1700CD, 0x17BA23) {
    frame_enter();
    leave_with(load32(arg32(0)));
}

// ModelFetchMatrices(model) and ModelStoreMatrices(model): the first n node matrices of the
// skeleton into the model's buffer, and back.
GUEST_FUNCTION(ModelFetchMatrices, 0x016865) {
    constexpr GuestVa self = gva::ModelFetchMatrices;
    frame_enter();
    const GuestVa model = arg32(0);
    const GuestVa matrices = call_cdecl(*this, gva::EngSkeletonGetMatrices, self, {load32(model + kMdlSkeleton)});
    call_cdecl(*this, gva::CrtMemcpy, self, {load32(model + kMdlMatrices), matrices, load32(model + kMdlPartCount) << 6});
    leave();
}
GUEST_FUNCTION(ModelStoreMatrices, 0x016893) {
    constexpr GuestVa self = gva::ModelStoreMatrices;
    frame_enter();
    const GuestVa model = arg32(0);
    const GuestVa matrices = call_cdecl(*this, gva::EngSkeletonGetMatrices, self, {load32(model + kMdlSkeleton)});
    call_cdecl(*this, gva::CrtMemcpy, self, {matrices, load32(model + kMdlMatrices), load32(model + kMdlPartCount) << 6});
    leave();
}

// ModelTurnRoot(model, angle): the root part's record rotation turned about z; its key stays.
GUEST_FUNCTION(ModelTurnRoot, 0x0168C1) {
    frame_enter(12);
    const GuestVa axis = cpu.ebp - 12;
    store32(axis, 0);
    store32(axis + 4, 0);
    store32(axis + 8, kOneBits);
    call_cdecl(*this, gva::EngQuatRotate, gva::ModelTurnRoot,
                      {load32(arg32(0) + kMdlParts), axis, arg32(1), guest::kRotateAfter});
    leave();
}

// ModelGetPartBone(model, part): the part's node index; -1 for no part of the model.
GUEST_FUNCTION(ModelGetPartBone, 0x0168F9) {
    frame_enter();
    if (!guest::valid_part(arg32(0), arg32(1))) return leave_with(0xFFFFFFFFu);
    leave_with(load32(guest::part_record(arg32(0), arg32(1)) + kPrNode));
}

// ModelGetPartMatrix(model, part): the part's node matrix; 0 for no part of the model.
GUEST_FUNCTION(ModelGetPartMatrix, 0x016924) {
    frame_enter();
    if (!guest::valid_part(arg32(0), arg32(1))) return leave_with(0);
    const GuestVa matrices =
        call_cdecl(*this, gva::EngSkeletonGetMatrices, gva::ModelGetPartMatrix, {load32(arg32(0) + kMdlSkeleton)});
    leave_with(matrices + kMatrixBytes * load32(guest::part_record(arg32(0), arg32(1)) + kPrNode));
}

// The rotation and position of the part's key, and of its record, copied word for word.
GUEST_FUNCTION(ModelGetBoneRotation, 0x016962) {
    frame_enter();
    guest::copy_words(arg32(1), guest::key_of(arg32(0), arg32(2)) + kKeyRot, 4);
    leave();
}
GUEST_FUNCTION(ModelSetBoneRotation, 0x0169BB) {
    frame_enter();
    if (guest::in_skeleton(arg32(0), arg32(2))) guest::copy_words(guest::key_of(arg32(0), arg32(2)) + kKeyRot, arg32(1), 4);
    leave();
}
GUEST_FUNCTION(ModelGetBonePosition, 0x016A14) {
    frame_enter();
    guest::copy_words(arg32(1), guest::key_of(arg32(0), arg32(2)) + kKeyPos, 3);
    leave();
}
GUEST_FUNCTION(ModelSetBonePosition, 0x016A67) {
    frame_enter();
    if (guest::in_skeleton(arg32(0), arg32(2))) guest::copy_words(guest::key_of(arg32(0), arg32(2)) + kKeyPos, arg32(1), 3);
    leave();
}
GUEST_FUNCTION(ModelGetPartRotation, 0x016ABA) {
    frame_enter();
    guest::copy_words(arg32(1), guest::part_record(arg32(0), arg32(2)) + kPrRot, 4);
    leave();
}
GUEST_FUNCTION(ModelGetPartPosition, 0x016AED) {
    frame_enter();
    guest::copy_words(arg32(1), guest::part_record(arg32(0), arg32(2)) + kPrPos, 3);
    leave();
}
GUEST_FUNCTION(ModelSetPartRotation, 0x016B1D) {
    frame_enter();
    guest::copy_words(guest::part_record(arg32(0), arg32(2)) + kPrRot, arg32(1), 4);
    leave();
}
