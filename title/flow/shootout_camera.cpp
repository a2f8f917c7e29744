// The goal camera of a shoot-out goal: the last player of the side opposite to the kicker framed
// from a point that drifts by fixed steps, the shot run twice at most, a button after the first
// second cutting it short.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"
#include "title/flow/presentation_steps.h"
#include "title/match/keeper/keeper_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

using namespace guest::presentation;

namespace guest {
namespace {
// The drift accumulators, the drifting point's bases and the accumulators' steps.
constexpr GuestVa kDrift[3] = {0x368328, 0x368324, 0x368320};
constexpr GuestVa kBaseOuter = 0x231FE4, kBaseMiddle = 0x23207C;
constexpr GuestVa kStep[3] = {0x231238, 0x231AB4, 0x232090};
constexpr float kEyeHeight = 20.0f;
constexpr uint32_t kFollowCamera = 4, kShotComplete = 4;
constexpr uint32_t kPathKind = 4, kPathSeconds = 6, kSkipMask = 0x41;

uint32_t f32_word(GuestVa va) { return load32(va); }

void clear_drift() {
    for (GuestVa acc : kDrift) storef32(acc, 0.0f);
}

// One run of the shot, a frame at a time; true when a button cut it short.
bool run_shot(Routine& rt, GuestVa framed, GuestVa record, GuestVa part, GuestVa point, uint32_t& frames,
              GuestVa self) {
    for (;;) {
        call_cdecl(rt, gva::GetModelPartPos, self, {framed, 0, part});
        rt.fld_f32(kBaseOuter);
        rt.fadd(loadf32(kDrift[0]));
        rt.fstp_f32(point + 0);
        rt.fld_f32(kBaseMiddle);
        rt.fadd(loadf32(kDrift[1]));
        rt.fstp_f32(point + 4);
        rt.fld_f32(kBaseOuter);
        rt.fadd(loadf32(kDrift[2]));
        rt.fstp_f32(point + 8);
        call_cdecl(rt, gva::SetCameraRecordSteppedPath, self,
                   {load32(record), f32_word(part), f32_bits(kEyeHeight), f32_word(part + 8), f32_word(point),
                    f32_word(point + 4), f32_word(point + 8), kPathKind, refresh_rate() * kPathSeconds});
        if (call_cdecl(rt, gva::CameraUpdate, self, {load32(record)}) == kShotComplete) return false;
        for (int i = 0; i < 3; ++i) {
            rt.fld_f32(kDrift[i]);
            rt.fadd(K(kStep[i]));
            rt.fstp_f32(kDrift[i]);
        }
        task_wait(rt, 1, self);
        if (call_cdecl(rt, gva::AnySidePadPressed, self, {kSkipMask}) != 0 &&
            static_cast<int32_t>(frames) > static_cast<int32_t>(refresh_rate()))
            return true;
        ++frames;
    }
}
}  // namespace
}  // namespace guest

// Task body, key 16.
GUEST_FUNCTION(PenaltyKickCameraTask, 0x0E8723) {
    constexpr GuestVa self = gva::PenaltyKickCameraTask;
    frame_enter(28);
    const GuestVa record = cpu.ebp - 4, part = cpu.ebp - 16, point = cpu.ebp - 28;
    const uint32_t slot7 = call_cdecl(*this, gva::GetMatchSlot7, self, {});
    const uint32_t side =
        call_cdecl(*this, gva::GetPlayerSide, self, {call_cdecl(*this, gva::GetPlayer, self, {slot7})});
    const GuestVa framed = call_cdecl(*this, gva::GetOpposingLastPlayer, self, {side});
    call(gva::InitCameraRecords, self);
    clear_drift();
    store32(record, kNoRecord);
    take_active_record(*this, record, self);

    uint32_t frames = 0;
    const bool skipped = run_shot(*this, framed, record, part, point, frames, self);
    call_cdecl(*this, gva::FreeCameraRecord, self, {record});
    take_active_record(*this, record, self);
    if (!skipped) run_shot(*this, framed, record, part, point, frames, self);
    call_cdecl(*this, gva::FreeCameraRecord, self, {record});
    clear_drift();

    call_cdecl(*this, gva::ScreenEffectStartFull, self, {refresh_rate()});
    task_wait(*this, 1, self);
    call_cdecl(*this, gva::SetCameraMode, self, {kFollowCamera});
    frame_leave();
    ret();
}
