#pragma once
// The camera presets: the 71 fixed camera paths the pre-match presentations and the set-up
// camera play, each written into a camera record the caller holds. They have no guest entry of
// their own: the title's shots and handlers call them directly.
#include <cstdint>

#include "host/core/translated.h"

// The intro dispatch's entries 1 to 18, each bound to the shot sequence it plays (1 to 18, in
// table order), and the shoot-out dispatch's entries 17 to 19, which play sequence 15.
GUEST_EXTERN(SetupIntroShot01, 0x14597D)  // CameraShotSequence1 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot02, 0x1460EC)  // CameraShotSequence2 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot03, 0x146814)  // CameraShotSequence3 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot04, 0x147594)  // CameraShotSequence4 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot05, 0x146DF0)  // CameraShotSequence5 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot06, 0x1477B3)  // CameraShotSequence6 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot07, 0x147F57)  // CameraShotSequence7 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot08, 0x148DB9)  // CameraShotSequence8 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot09, 0x1484E8)  // CameraShotSequence9 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot10, 0x1495D9)  // CameraShotSequence10 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot11, 0x149D45)  // CameraShotSequence11 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot12, 0x14A229)  // CameraShotSequence12 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot13, 0x14A975)  // CameraShotSequence13 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot14, 0x14AFD5)  // CameraShotSequence14 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot15, 0x14B768)  // CameraShotSequence15 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot16, 0x14BE82)  // CameraShotSequence16 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot17, 0x14C520)  // CameraShotSequence17 -> 0 played out, -2 skipped
GUEST_EXTERN(SetupIntroShot18, 0x14C825)  // CameraShotSequence18 -> 0 played out, -2 skipped
// The set-up camera's preset selector and variant chooser, and two camera handlers the title
// reaches through its table of them.
GUEST_EXTERN(SetUpSetupEndShot, 0x14CF5C)     // SelectSetupCameraPreset (setup id, record, variant)
GUEST_EXTERN(PickSetupShotVariant, 0x14576F)  // ChooseSetupCameraVariant (setup id) -> variant
GUEST_EXTERN(CameraPresetHandler1A, 0xFE130004)  // (kind, record)
GUEST_EXTERN(CameraPresetByKind, 0xFE130008)     // (kind, record)
GUEST_EXTERN(ShootoutCameraPreset16, 0x14C81B)  // CameraShotSequence15EntryA
GUEST_EXTERN(ShootoutCameraPreset17, 0x14CDD1)  // CameraShotSequence15EntryB
GUEST_EXTERN(ShootoutCameraPreset18, 0x14CF52)  // CameraShotSequence15EntryC

// The camera path shots: the fly-by of the flow's path shot, the shoot-out (path-shot)
// dispatch's entries 1 to 16 bound in table order, and shot 6, which has no entry.
GUEST_EXTERN(RunCameraPathFlyBy, 0x1455BE)  // CameraPathShot1 -> 0 ran out, -1 cut short
GUEST_EXTERN(ShootoutCameraPreset0, 0x1456AC)  // CameraPathShot2
GUEST_EXTERN(ShootoutCameraPreset1, 0x146763)  // CameraPathShot3
GUEST_EXTERN(ShootoutCameraPreset2, 0x146D3F)  // CameraPathShot4
GUEST_EXTERN(ShootoutCameraPreset3, 0x147651)  // CameraPathShot5
GUEST_EXTERN(ShootoutCameraPreset4, 0x1474E3)  // CameraPathShot7
GUEST_EXTERN(ShootoutCameraPreset5, 0x147702)  // CameraPathShot8
GUEST_EXTERN(ShootoutCameraPreset6, 0x147EA6)  // CameraPathShot9
GUEST_EXTERN(ShootoutCameraPreset7, 0x148D08)  // CameraPathShot10
GUEST_EXTERN(ShootoutCameraPreset8, 0x148C57)  // CameraPathShot11
GUEST_EXTERN(ShootoutCameraPreset9, 0x149528)  // CameraPathShot12
GUEST_EXTERN(ShootoutCameraPreset10, 0x14A178)  // CameraPathShot13
GUEST_EXTERN(ShootoutCameraPreset11, 0x14A8C4)  // CameraPathShot14
GUEST_EXTERN(ShootoutCameraPreset12, 0x14AF24)  // CameraPathShot15
GUEST_EXTERN(ShootoutCameraPreset13, 0x14B6B7)  // CameraPathShot16
GUEST_EXTERN(ShootoutCameraPreset14, 0x14BDD1)  // CameraPathShot17
GUEST_EXTERN(ShootoutCameraPreset15, 0x14C46F)  // CameraPathShot18
GUEST_EXTERN(CameraPathShot6, 0xFE13000C)  // -> 0

// The ten-point orbits: round a player (the flow's set-up close-up and restart camera take the
// second set of offsets, at both entries of one routine; the ball state's player only when it is
// one), round a point and round a spot given by value.
GUEST_EXTERN(SetCameraRecordPlayerOrbit, 0x143755)   // (record, player, frames)
GUEST_EXTERN(SetUpPlayerCloseUp, 0x144157)           // SetCameraRecordPlayerOrbitAlt (record, player, frames)
GUEST_EXTERN(SetUpCameraFollowB, 0x14483B)           // SetCameraRecordValidPlayerOrbitAlt (record, player, frames)
GUEST_EXTERN(SetCameraRecordPointOrbit, 0xFE130014)  // (record, point)
GUEST_EXTERN(SetCameraRecordLevelOrbit, 0xFE130018)  // (record, x, y, z)

// The camera-handler table's presets.
GUEST_EXTERN(CameraPresetSideStill, 0xFE13001C)        // (record)
GUEST_EXTERN(CameraPresetSideSweep, 0xFE130020)        // (unused, record)
GUEST_EXTERN(CameraPresetOwnerToView, 0xFE130024)      // (unused, record)
GUEST_EXTERN(CameraPresetToLastOwner, 0xFE130028)      // (record)
GUEST_EXTERN(CameraPresetToLastOwnerSlow, 0xFE13002C)  // (record)

// The side player picks shot before kick-off, and the reset of its picks, which a title table of
// handlers also reaches.
GUEST_EXTERN(RunKickOffCameraSequence, 0x144EC8)  // SidePlayerPicksShot (previous result)
GUEST_EXTERN(ResetSidePlayerPicks, 0xFE130010)

namespace guest::presets {
// The fixed paths: the number names the shot sequence that plays them, the letter the sub-shot;
// the X members are played by the set-up camera only.
enum Preset : int32_t {
    k1A, k1B, k1C, k1D, k2A, k2B, k2C, k2D, k3A, k3B, k4A, k4B, k4C, k4D, k5A, k5B, k5C, k5D, k6A, k6B, k6C,
    k7A, k7B, k7C, k7D, k8A, k8B, k8C, k8D, k9A, k9B, k9C, k9D, k10A, k10B, k11A, k11B, k11C, k12A, k12B, k12C,
    k13A, k13B, k13C, k14A, k14B, k14C, k15A, k15B, k15C, k16C, k17A, k17B, k17C,
    kX1, kX2, kX3, kX4, kX5, kX6, kX7, kX8, kX9, kX10, kX11, kX12, kX13, kX14, kX15, kX16, kX17,
    kPresetCount,
    // The first two sub-shots of sequences 16 and 18: forwarders that pass their record on to
    // 12A and 12B.
    k16A = kPresetCount,
    k16B,
};

inline constexpr int32_t kMaxPresetPoints = 10;

// The orbits' offsets, which the title keeps with no address any part of the design gives: the
// first three of each pattern (the fourth is the title's zero, 0x2311D8). Decreasing and above
// zero, so that the ten positions turn three quarters round the centre.
inline constexpr float kOrbitOffsetsABC[3] = {400.0f, 300.0f, 150.0f};  // OrbitOffsetA, B, C
inline constexpr float kOrbitOffsetsEFG[3] = {350.0f, 260.0f, 120.0f};  // OrbitOffsetE, F, G

struct PresetPoint {
    float x, y, z;
};
// A preset's path as it is written: count, frames per segment, kind, both lists.
struct PresetPath {
    int32_t count, frames, kind;
    PresetPoint eye[kMaxPresetPoints], look[kMaxPresetPoints];
};

// The path preset p writes (the derived members worked out from the member they follow, the
// forwarders' the path of the member they forward to).
const PresetPath& preset_path(Preset p);

// Preset p written into camera record `record` (passed on unchecked, so -1 changes nothing)
// through the record setters: the count, the frames per segment, the kind, list 1's points, then
// list 2's. `caller` is the calling routine's entry, the calls' return address.
void apply_preset(Routine& rt, Preset p, uint32_t record, GuestVa caller);
}  // namespace guest::presets
