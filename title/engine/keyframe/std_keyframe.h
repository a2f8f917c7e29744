#pragma once
// The standard key frame (interpolation scheme type 1): one node's rotation as a quaternion
// (x, y, z, w) and its translation at one time, 36 bytes. Every key frame of every scheme begins
// with prevFrame and time.
#include <cstdint>

#include "host/core/translated.h"

namespace eng_keyframe {
inline constexpr GuestVa kPrevFrame = 0, kTime = 4, kRotX = 8, kRotY = 12, kRotZ = 16, kRotW = 20;
inline constexpr GuestVa kPosX = 24, kPosY = 28, kPosZ = 32;
inline constexpr uint32_t kStdTypeId = 1, kStdKeyFrameSize = 36;
// The flags word of a converted matrix: both type bits (orthonormal), never the identity bit.
inline constexpr uint32_t kStdMatrixFlags = 3;
}  // namespace eng_keyframe

namespace guest::keyframe_steps {
using namespace ::eng_keyframe;

// The key frame's rotation and translation as an engine matrix, in single precision whatever
// the x87 precision control: rows 0 to 2 are the images of the axes under q, each doubled term
// the sum s + s of its bracket; the position is copied bit for bit. The fourth words of rows 1
// to 3 are left alone. The callback and the bone-matrix update's in-line path both run this.
inline void std_key_to_matrix(GuestVa out, GuestVa key) {
    const float x = static_cast<float>(loadf32(key + kRotX)), y = static_cast<float>(loadf32(key + kRotY));
    const float z = static_cast<float>(loadf32(key + kRotZ)), w = static_cast<float>(loadf32(key + kRotW));
    const float xx = x * x, yy = y * y, zz = z * z, yz = y * z, xz = x * z, xy = x * y;
    const float xw = x * w, yw = y * w, zw = z * w;
    auto twice = [](float s) { return s + s; };
    storef32(out + 0, 1.0f - twice(yy + zz));
    storef32(out + 4, twice(xy + zw));
    storef32(out + 8, twice(xz - yw));
    storef32(out + 16, twice(xy - zw));
    storef32(out + 20, 1.0f - twice(xx + zz));
    storef32(out + 24, twice(yz + xw));
    storef32(out + 32, twice(xz + yw));
    storef32(out + 36, twice(yz - xw));
    storef32(out + 40, 1.0f - twice(xx + yy));
    store32(out + 12, kStdMatrixFlags);
    store32(out + 48, load32(key + kPosX));
    store32(out + 52, load32(key + kPosY));
    store32(out + 56, load32(key + kPosZ));
}
}  // namespace guest::keyframe_steps
