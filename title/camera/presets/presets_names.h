#pragma once
// The camera presets: the 71 fixed camera paths the pre-match presentations and the set-up
// camera play, each written into a camera record the caller holds. They have no guest entry of
// their own: the title's shots and handlers call them directly.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::presets {
// The fixed paths: the number names the shot sequence that plays them, the letter the sub-shot;
// the X members are played by the set-up camera only.
enum Preset : int32_t {
    k1A, k1B, k1C, k1D, k2A, k2B, k2C, k2D, k3A, k3B, k4A, k4B, k4C, k4D, k5A, k5B, k5C, k5D, k6A, k6B, k6C,
    k7A, k7B, k7C, k7D, k8A, k8B, k8C, k8D, k9A, k9B, k9C, k9D, k10A, k10B, k11A, k11B, k11C, k12A, k12B, k12C,
    k13A, k13B, k13C, k14A, k14B, k14C, k15A, k15B, k15C, k16C, k17A, k17B, k17C,
    kX1, kX2, kX3, kX4, kX5, kX6, kX7, kX8, kX9, kX10, kX11, kX12, kX13, kX14, kX15, kX16, kX17,
    kPresetCount
};

inline constexpr int32_t kMaxPresetPoints = 10;

struct PresetPoint {
    float x, y, z;
};
// A preset's path as it is written: count, frames per segment, kind, both lists.
struct PresetPath {
    int32_t count, frames, kind;
    PresetPoint eye[kMaxPresetPoints], look[kMaxPresetPoints];
};

// The path preset p writes (the derived members worked out from the member they follow).
const PresetPath& preset_path(Preset p);

// Preset p written into camera record `record` (passed on unchecked, so -1 changes nothing)
// through the record setters: the count, the frames per segment, the kind, list 1's points, then
// list 2's. `caller` is the calling routine's entry, the calls' return address.
void apply_preset(Routine& rt, Preset p, uint32_t record, GuestVa caller);
}  // namespace guest::presets
