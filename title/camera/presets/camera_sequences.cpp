// The camera shot sequences: two to four fixed camera paths played one after another on a camera
// record the sequence takes for each, the record refilled before every update, a screen effect
// started as each path reaches its end (an edge step after the last), and a skip press on either
// side's pads ending the whole sequence at once. They run on a task of the game flow and wait a
// frame per pass.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/camera/presets/presets_names.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)
GUEST_EXTERN(ScreenEffectStartEdgeStep, 0x15F9D6)

namespace guest::presets {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF, kSkipButtons = 0x41;
constexpr int32_t kModeRecord = 2, kModeHandBack = 4, kPathEnding = 3, kPathOver = 4, kSkipped = -2;

// Where the pass waits for the next frame: first, last, or between the update and its outcome.
enum class Wait { kFirst, kLast, kAfterUpdate };
struct Sequence {
    int32_t count;
    Preset shots[4];
    Wait wait;
};
// Sequences 1 to 18; the four-shot ones play their presets in the order listed.
constexpr Sequence kSequences[18] = {
    {4, {k1B, k1A, k1C, k1D}, Wait::kFirst},   {4, {k2A, k2B, k2D, k2C}, Wait::kFirst},
    {2, {k3A, k3B}, Wait::kFirst},             {4, {k4A, k4D, k4B, k4C}, Wait::kFirst},
    {4, {k5A, k5B, k5D, k5C}, Wait::kFirst},   {3, {k6A, k6B, k6C}, Wait::kFirst},
    {4, {k7B, k7A, k7C, k7D}, Wait::kFirst},   {4, {k8B, k8A, k8C, k8D}, Wait::kLast},
    {4, {k9B, k9A, k9C, k9D}, Wait::kFirst},   {2, {k10A, k10B}, Wait::kFirst},
    {3, {k11A, k11B, k11C}, Wait::kFirst},     {3, {k12A, k12B, k12C}, Wait::kFirst},
    {3, {k13A, k13B, k13C}, Wait::kAfterUpdate}, {3, {k14B, k14A, k14C}, Wait::kFirst},
    {3, {k15C, k15B, k15A}, Wait::kFirst},     {3, {k16A, k16B, k16C}, Wait::kFirst},
    {3, {k17B, k17A, k17C}, Wait::kFirst},     {3, {k16A, k16B, k16C}, Wait::kFirst},
};

void full_screen_effect(Routine& rt, GuestVa self) {
    const uint32_t frames = call_cdecl(rt, gva::GetRefreshRate, self);
    call_cdecl(rt, gva::ScreenEffectStartFull, self, {frames});
}

void play(Routine& rt, int32_t number, GuestVa self) {
    const Sequence& q = kSequences[number - 1];
    frame_enter(16);
    const GuestVa i = cpu.ebp - 4, record = cpu.ebp - 8, skip = cpu.ebp - 12, result = cpu.ebp - 16;
    auto wait = [&] { call_cdecl(rt, gva::TaskWait, self, {1}); };
    for (store32(i, 0); load_s32(i) < q.count; store32(i, load32(i) + 1)) {
        store32(skip, 0);
        call_cdecl(rt, gva::TakeCameraRecord, self, {record});
        if (load32(record) != kNone) {
            call_cdecl(rt, gva::SetCameraMode, self, {static_cast<uint32_t>(kModeRecord)});
            call_cdecl(rt, gva::SetActiveCameraRecord, self, {load32(record)});
        }
        for (;;) {
            if (q.wait == Wait::kFirst) wait();
            store32(skip, call_cdecl(rt, gva::AnySidePadPressed, self, {kSkipButtons}));
            apply_preset(rt, q.shots[load32(i)], load32(record), self);
            store32(result, call_cdecl(rt, gva::CameraUpdate, self, {load32(record)}));
            if (q.wait == Wait::kAfterUpdate) wait();
            if (load_s32(result) == kPathEnding) {
                if (load_s32(i) == q.count - 1)
                    call_cdecl(rt, gva::ScreenEffectStartEdgeStep, self);
                else
                    full_screen_effect(rt, self);
            }
            if (load_s32(result) == kPathOver) break;
            if (load32(skip) != 0) {
                full_screen_effect(rt, self);
                cpu.eax = static_cast<uint32_t>(kSkipped);
                frame_leave();
                return;
            }
            if (q.wait == Wait::kLast) wait();
        }
        if (load32(record) != kNone) {
            call_cdecl(rt, gva::SetCameraMode, self, {static_cast<uint32_t>(kModeHandBack)});
            call_cdecl(rt, gva::FreeCameraRecord, self, {record});
        }
    }
    cpu.eax = 0;
    frame_leave();
}
}  // namespace
}  // namespace guest::presets

// The intro dispatch's entries, each bound to the sequence it plays.
GUEST_FUNCTION(SetupIntroShot01, 0x14597D) { guest::presets::play(*this, 1, gva::SetupIntroShot01), ret(); }  // CameraShotSequence1
GUEST_FUNCTION(SetupIntroShot02, 0x1460EC) { guest::presets::play(*this, 2, gva::SetupIntroShot02), ret(); }  // CameraShotSequence2
GUEST_FUNCTION(SetupIntroShot03, 0x146814) { guest::presets::play(*this, 3, gva::SetupIntroShot03), ret(); }  // CameraShotSequence3
GUEST_FUNCTION(SetupIntroShot04, 0x147594) { guest::presets::play(*this, 4, gva::SetupIntroShot04), ret(); }  // CameraShotSequence4
GUEST_FUNCTION(SetupIntroShot05, 0x146DF0) { guest::presets::play(*this, 5, gva::SetupIntroShot05), ret(); }  // CameraShotSequence5
GUEST_FUNCTION(SetupIntroShot06, 0x1477B3) { guest::presets::play(*this, 6, gva::SetupIntroShot06), ret(); }  // CameraShotSequence6
GUEST_FUNCTION(SetupIntroShot07, 0x147F57) { guest::presets::play(*this, 7, gva::SetupIntroShot07), ret(); }  // CameraShotSequence7
GUEST_FUNCTION(SetupIntroShot08, 0x148DB9) { guest::presets::play(*this, 8, gva::SetupIntroShot08), ret(); }  // CameraShotSequence8
GUEST_FUNCTION(SetupIntroShot09, 0x1484E8) { guest::presets::play(*this, 9, gva::SetupIntroShot09), ret(); }  // CameraShotSequence9
GUEST_FUNCTION(SetupIntroShot10, 0x1495D9) { guest::presets::play(*this, 10, gva::SetupIntroShot10), ret(); }  // CameraShotSequence10
GUEST_FUNCTION(SetupIntroShot11, 0x149D45) { guest::presets::play(*this, 11, gva::SetupIntroShot11), ret(); }  // CameraShotSequence11
GUEST_FUNCTION(SetupIntroShot12, 0x14A229) { guest::presets::play(*this, 12, gva::SetupIntroShot12), ret(); }  // CameraShotSequence12
GUEST_FUNCTION(SetupIntroShot13, 0x14A975) { guest::presets::play(*this, 13, gva::SetupIntroShot13), ret(); }  // CameraShotSequence13
GUEST_FUNCTION(SetupIntroShot14, 0x14AFD5) { guest::presets::play(*this, 14, gva::SetupIntroShot14), ret(); }  // CameraShotSequence14
GUEST_FUNCTION(SetupIntroShot15, 0x14B768) { guest::presets::play(*this, 15, gva::SetupIntroShot15), ret(); }  // CameraShotSequence15
GUEST_FUNCTION(SetupIntroShot16, 0x14BE82) { guest::presets::play(*this, 16, gva::SetupIntroShot16), ret(); }  // CameraShotSequence16
GUEST_FUNCTION(SetupIntroShot17, 0x14C520) { guest::presets::play(*this, 17, gva::SetupIntroShot17), ret(); }  // CameraShotSequence17
GUEST_FUNCTION(SetupIntroShot18, 0x14C825) { guest::presets::play(*this, 18, gva::SetupIntroShot18), ret(); }  // CameraShotSequence18

// The shoot-out dispatch's entries 17 to 19: each plays sequence 15 and passes its result on.
GUEST_FUNCTION(ShootoutCameraPreset16, 0x14C81B) {  // CameraShotSequence15EntryA
    call(gva::SetupIntroShot15, gva::ShootoutCameraPreset16);
    ret();
}
GUEST_FUNCTION(ShootoutCameraPreset17, 0x14CDD1) {  // CameraShotSequence15EntryB
    call(gva::SetupIntroShot15, gva::ShootoutCameraPreset17);
    ret();
}
GUEST_FUNCTION(ShootoutCameraPreset18, 0x14CF52) {  // CameraShotSequence15EntryC
    call(gva::SetupIntroShot15, gva::ShootoutCameraPreset18);
    ret();
}
