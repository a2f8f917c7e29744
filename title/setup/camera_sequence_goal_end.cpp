// The goal-end camera sequences of match situation 19: fixed four-point flights along a goal end,
// two shots or one pan, each point's x mirrored to the other end while the ball lies there (shot 2
// of the two keeps its points), with the full-screen screen effect before each shot and after the
// last; and five shots at the ball's goal end beside a companion task that fires effects along the
// goal line. Each call pushes the routine's own entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/camera_sequence_names.h"
#include "title/setup/camera_sequence_steps.h"

// Routines of families beside this one.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)          // () -> the match situation
GUEST_EXTERN(GetBallState, 0x097C2B)               // () -> the ball state, its x at +0
GUEST_EXTERN(SetCameraMode, 0x0A48B3)              // (mode)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)      // (record index)
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)           // (index word): the lowest free index, or -1
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)           // (index word): freed, the word -1
GUEST_EXTERN(CameraUpdate, 0x13F4EE)               // (index) -> the play state, 0 for no record
GUEST_EXTERN(SetCameraRecordMovePath, 0x14357D)    // (index, p0, t0, p1, t1 by value, frames)

// Routines of families above this one.
GUEST_EXTERN(TaskCreate, 0x12BBDA)             // (tag, key, value, entry, argument) -> task or 0
GUEST_EXTERN(TaskWait, 0x12BD95)               // (frames)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)          // (key)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)  // (frames)

namespace guest {
namespace {
constexpr uint32_t kEffect = 64;
// The mirroring threshold and factor.
constexpr GuestVa kMirrorBelow = 0x2311D8, kMirrorFactor = 0x231228;

// A shot: its points P, Q, R and S, frames per segment, pass limit and whether it is mirrored.
struct Shot {
    float points[4][3];
    uint32_t frames, limit;
    bool mirrored;
};
constexpr Shot kTwoShots[2] = {
    {{{1530, 80, -540}, {1800, 160, 0}, {1170, 80, -324}, {1800, 160, 0}}, 260, 600, true},
    {{{630, 250, -108}, {1620, 85, 648}, {1440, 80, 270}, {1350, 85, 540}}, 500, 550, false},
};
constexpr Shot kPan = {{{1440, 20, 864}, {1800, 90, 0}, {1440, 20, -864}, {1800, 90, 0}}, 480, 1100, true};
// The five shots' x of 830 and 800 are the floats one step above them.
constexpr float k830 = std::bit_cast<float>(0x444F8001u), k800 = std::bit_cast<float>(0x44480001u);
constexpr uint32_t kNoLimit = camera_sequence_steps::kNoLimit;
constexpr Shot kFiveShots[5] = {
    {{{-900, 480, 108}, {900, 190, 0}, {k830, 70, 0}, {1080, 35, 0}}, 130, kNoLimit, true},
    {{{1362, 70, -452.4f}, {1512, 35, -302.4f}, {k830, 70, 0}, {1080, 35, 0}}, 120, kNoLimit, true},
    {{{1662, 70, 452.4f}, {1512, 35, 302.4f}, {k800, 70, 0}, {1080, 35, 0}}, 120, kNoLimit, true},
    {{{k800, 70, 0}, {1080, 35, 0}, {k800, 35, 0}, {1080, 110, 0}}, 400, kNoLimit, true},
    {{{k800, 35, 0}, {1080, 110, 0}, {k800, 35, 0}, {1080, 110, 0}}, 200, kNoLimit, true},
};
// The companion task: its key, and the data word its creation is tagged with.
constexpr uint32_t kCompanionKey = 17;
constexpr GuestVa kCompanionTag = 0x2B7808;

// One shot on the record at `index`, its points in the 48 bytes at `points`.
void play(Routine& rt, GuestVa self, GuestVa index, GuestVa points, const Shot& shot) {
    namespace steps = camera_sequence_steps;
    steps::take<gva::TakeCameraRecord, gva::SetCameraMode, gva::SetActiveCameraRecord>(rt, self, index);
    steps::passes<gva::GetMatchSituation, gva::TaskWait, gva::CameraUpdate>(rt, self, index, shot.limit, [&] {
        for (uint32_t p = 0; p < 4; ++p)
            for (uint32_t c = 0; c < 3; ++c) store32(points + 12 * p + 4 * c, std::bit_cast<uint32_t>(shot.points[p][c]));
        if (shot.mirrored) {
            const GuestVa ball = call_cdecl(rt, gva::GetBallState, self);
            rt.fld_f32(ball);
            if (rt.fcomp(K(kMirrorBelow)) & kBelow) {
                for (uint32_t p = 0; p < 4; ++p) {
                    rt.fld_f32(points + 12 * p);
                    rt.fmul(K(kMirrorFactor));
                    rt.fstp_f32(points + 12 * p);
                }
            }
        }
        call_cdecl(rt, gva::SetCameraRecordMovePath, self,
                   {load32(index), load32(points + 0), load32(points + 4), load32(points + 8), load32(points + 12),
                    load32(points + 16), load32(points + 20), load32(points + 24), load32(points + 28),
                    load32(points + 32), load32(points + 36), load32(points + 40), load32(points + 44), shot.frames});
    });
    steps::give_back<gva::SetCameraMode, gva::FreeCameraRecord>(rt, self, index);
}
}  // namespace
}  // namespace guest

// (): shot 1 (mirrored), the effect, shot 2, the effect.
GUEST_FUNCTION(CameraSequenceGoalEndTwoShots, 0x134A4C) {
    constexpr GuestVa self = gva::CameraSequenceGoalEndTwoShots;
    frame_enter(52);
    const GuestVa index = cpu.ebp - 4, points = cpu.ebp - 52;
    store32(index, camera_sequence_steps::kNone);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kEffect});
    play(*this, self, index, points, kTwoShots[0]);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kEffect});
    play(*this, self, index, points, kTwoShots[1]);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kEffect});
    frame_leave();
    ret();
}

// (): one mirrored pan between the effects.
GUEST_FUNCTION(CameraSequenceGoalEndPan, 0x1350F4) {
    constexpr GuestVa self = gva::CameraSequenceGoalEndPan;
    frame_enter(52);
    const GuestVa index = cpu.ebp - 4, points = cpu.ebp - 52;
    store32(index, camera_sequence_steps::kNone);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kEffect});
    play(*this, self, index, points, kPan);
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kEffect});
    frame_leave();
    ret();
}

// (): the companion task started through the sequence routine word, the effect, the five shots
// (mirrored, each until its path has been played or the situation leaves 19), the companion
// deleted, the effect.
GUEST_FUNCTION(CameraSequenceFiveShots, 0x13534B) {
    constexpr GuestVa self = gva::CameraSequenceFiveShots;
    frame_enter(52);
    const GuestVa index = cpu.ebp - 4, points = cpu.ebp - 52;
    store32(index, camera_sequence_steps::kNone);
    call_cdecl(*this, gva::SetSequenceRoutine, self, {gva::CompanionEffectTask});
    call_cdecl(*this, gva::TaskCreate, self, {kCompanionTag, kCompanionKey, 0, load32(camera_sequence::kSequenceRoutine), 0});
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kEffect});
    for (const Shot& shot : kFiveShots) play(*this, self, index, points, shot);
    call_cdecl(*this, gva::TaskKillByKey, self, {kCompanionKey});
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {kEffect});
    frame_leave();
    ret();
}
