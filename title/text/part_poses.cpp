// Poses of single parts of a player's model: a part's bone record read, fixed rotations forced
// onto parts 11 and 12, a part's matrix or its translation copied out of the skeleton's bone
// matrices, the skeleton's matrices rebuilt, and the ball's second coordinate.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/text/match_helpers_names.h"

// Routines of families above this one.
GUEST_EXTERN(SkeletonComputeMatrices, 0x018D64)
GUEST_EXTERN(ModelSetBoneTransform, 0x0193B0)
GUEST_EXTERN(ModelSetPartPose, 0x019430)

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

namespace guest {
namespace {
// ModelInstance: its skeleton, its 120-byte part records (the bone index at +44).
constexpr uint32_t kModelSkeleton = 8, kModelParts = 12, kPartBytes = 120, kPartBone = 44;
// EngSkeleton: bone records of the size at +60 from +92, the rotation at +8, the position at +24.
constexpr uint32_t kBoneSize = 60, kBones = 92, kBoneRotation = 8, kBonePosition = 24;
constexpr uint32_t kMatrixBytes = 64, kMatrixTranslation = 48;
// PlayerRecord: its model, and the matrix that receives part 12's.
constexpr uint32_t kPlayerModel = 148, kPlayerMatrix = 80;
constexpr GuestVa kBallY = 0x33EF14;

uint32_t bone_of(GuestVa model, uint32_t part) {
    return load32(load32(model + kModelParts) + kPartBytes * part + kPartBone);
}

GuestVa bone_record(GuestVa model, uint32_t part) {
    const GuestVa skeleton = load32(model + kModelSkeleton);
    return skeleton + kBones + bone_of(model, part) * load32(skeleton + kBoneSize);
}

void copy_words(GuestVa to, GuestVa from, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) store32(to + 4 * i, load32(from + 4 * i));
}

// Rotation and position of a part, from 4 + 3 words (float bits).
void set_words(GuestVa to, std::initializer_list<uint32_t> words) {
    uint32_t i = 0;
    for (uint32_t w : words) store32(to + 4 * i++, w);
}
}  // namespace
}  // namespace guest


// (model or 0): the skeleton's bone matrices rebuilt from its bone records.
GUEST_FUNCTION(RunObjectModel, 0x0E07D0) {
    const GuestVa model = stack_arg32(0);
    if (model != 0)
        call_cdecl(*this, gva::SkeletonComputeMatrices, gva::RunObjectModel, {load32(model + kModelSkeleton)});
    ret();
}

// (model, out, part): the translation row of the part's bone matrix.
GUEST_FUNCTION(GetPartMatrixPos, 0x0E07F0) {
    const GuestVa model = stack_arg32(0);
    const GuestVa matrices =
        call_cdecl(*this, gva::EngSkeletonGetMatrices, gva::GetPartMatrixPos, {load32(model + kModelSkeleton)});
    copy_words(stack_arg32(1), matrices + kMatrixBytes * bone_of(model, stack_arg32(2)) + kMatrixTranslation, 3);
    ret();
}

// (player): part 12's bone matrix into the player's matrix.
GUEST_FUNCTION(CopyPart12Matrix, 0x0E0850) {
    const GuestVa model = load32(stack_arg32(0) + kPlayerModel);
    const GuestVa matrices =
        call_cdecl(*this, gva::EngSkeletonGetMatrices, gva::CopyPart12Matrix, {load32(model + kModelSkeleton)});
    copy_words(stack_arg32(0) + kPlayerMatrix, matrices + kMatrixBytes * bone_of(model, 12), 16);
    ret();
}

// (): the ball's second coordinate, on the x87 stack.
GUEST_FUNCTION(GetBallY, 0x0E08A0) {
    fld_f32(kBallY);
    ret();
}

// (model, rotation out, position out, part): the two fields of the part's bone record that
// ModelSetBoneTransform writes.
GUEST_FUNCTION(GetPartPoint, 0x0E08B0) {
    const GuestVa bone = bone_record(stack_arg32(0), stack_arg32(3));
    copy_words(stack_arg32(1), bone + kBoneRotation, 4);
    copy_words(stack_arg32(2), bone + kBonePosition, 3);
    ret();
}

// (player): part 12 turned to a fixed rotation, in place.
GUEST_FUNCTION(SetPart12FixedPose, 0x0DF9C3) {
    constexpr GuestVa self = gva::SetPart12FixedPose;
    frame_enter(28);
    const GuestVa rotation = cpu.ebp - 16, position = cpu.ebp - 28;
    const GuestVa model = load32(arg32(0) + kPlayerModel);
    call_cdecl(*this, gva::GetPartPoint, self, {model, rotation, position, 12});
    set_words(rotation, {0x3F19999A, 0, 0, 0});   // (0.6, 0, 0, 0)
    call_cdecl(*this, gva::ModelSetBoneTransform, self, {model, rotation, position, 12});
    call_cdecl(*this, gva::ModelSetPartPose, self, {model, rotation, position, 12});
    frame_leave();
    ret();
}

// (player): parts 11 and 12 given fixed rotations (as stored, not normalised), part 11 a fixed
// position, part 12 keeping its own.
GUEST_FUNCTION(SetParts11And12FixedPose, 0x0DFA63) {
    constexpr GuestVa self = gva::SetParts11And12FixedPose;
    frame_enter(56);
    const GuestVa rotation_a = cpu.ebp - 16, rotation_b = cpu.ebp - 32, p = cpu.ebp - 44, q = cpu.ebp - 56;
    const GuestVa model = load32(arg32(0) + kPlayerModel);
    call_cdecl(*this, gva::GetPartPoint, self, {model, rotation_a, p, 11});
    call_cdecl(*this, gva::GetPartPoint, self, {model, rotation_b, p, 12});
    set_words(rotation_a, {0, 0x3E800000, 0, 0xC0E00000});   // (0, 0.25, 0, -7)
    set_words(rotation_b, {0, 0x3F000000, 0, 0x3FC00000});   // (0, 0.5, 0, 1.5)
    set_words(q, {0x41000000, 0, 0x41600000});                // (8, 0, 14)
    call_cdecl(*this, gva::ModelSetBoneTransform, self, {model, rotation_a, q, 11});
    call_cdecl(*this, gva::ModelSetPartPose, self, {model, rotation_a, q, 11});
    call_cdecl(*this, gva::ModelSetBoneTransform, self, {model, rotation_b, p, 12});
    call_cdecl(*this, gva::ModelSetPartPose, self, {model, rotation_b, p, 12});
    frame_leave();
    ret();
}
