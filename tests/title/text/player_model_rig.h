#pragma once
// A player's model in guest memory as the match helpers and the head look read it: a
// ModelInstance, its part records (part p on bone 20 - p, so a part number taken for a bone
// shows), a skeleton of 48-byte bone records with distinct rotations and positions, and its bone
// matrices; and what the two model writers do (bone record, part record), for the fakes of the
// fixtures that include it.
#include <cstdint>

#include "host/core/translated.h"

namespace player_model_rig {
inline constexpr GuestVa kModel = 0x00500000, kParts = 0x00502000, kSkeleton = 0x00504000, kMatrices = 0x00508000;
inline constexpr uint32_t kBoneBytes = 48, kPartBytes = 120, kPartCount = 20;
// The words of a bone record's rotation (+8, four) and position (+24, three), and of a part
// record's (+0 and +16).
inline constexpr uint32_t kBoneRotation = 8, kBonePosition = 24, kPartRotation = 0, kPartPosition = 16;

inline uint32_t bone_of(uint32_t part) { return 20 - part; }
inline GuestVa bone(uint32_t b) { return kSkeleton + 92 + kBoneBytes * b; }
inline GuestVa part(uint32_t p) { return kParts + kPartBytes * p; }
inline GuestVa part_bone(uint32_t p) { return bone(bone_of(p)); }

// The model, its parts and bones (rotation and position words 0x40000000 + 0x100 p + w) and
// matrices; the player record at `record` given the model.
inline void build(GuestVa record) {
    store32(kModel + 8, kSkeleton);
    store32(kModel + 12, kParts);
    store32(kSkeleton + 60, kBoneBytes);
    for (uint32_t p = 0; p < kPartCount; ++p) {
        store32(part(p) + 44, bone_of(p));
        for (uint32_t w = 0; w < 7; ++w) store32(part_bone(p) + kBoneRotation + 4 * w, 0x40000000 + 0x100 * p + w);
    }
    for (uint32_t w = 0; w < 16 * 21; ++w) store32(kMatrices + 4 * w, 0x3F000000 + w);
    store32(record + 148, kModel);
}

// ModelSetBoneTransform(model, rotation, position, part) and ModelSetPartPose with the same
// arguments, on the stack words of a fake's call.
inline void set_bone_transform() {
    const GuestVa record = bone(load32(part(stack_arg32(3)) + 44));
    for (uint32_t w = 0; w < 4; ++w) store32(record + kBoneRotation + 4 * w, load32(stack_arg32(1) + 4 * w));
    for (uint32_t w = 0; w < 3; ++w) store32(record + kBonePosition + 4 * w, load32(stack_arg32(2) + 4 * w));
}
inline void set_part_pose() {
    const GuestVa record = part(stack_arg32(3));
    for (uint32_t w = 0; w < 4; ++w) store32(record + kPartRotation + 4 * w, load32(stack_arg32(1) + 4 * w));
    for (uint32_t w = 0; w < 3; ++w) store32(record + kPartPosition + 4 * w, load32(stack_arg32(2) + 4 * w));
}
}  // namespace player_model_rig
