// Match loading and release: everything a match needs loaded in seven timed stages while the
// loading screen's progress value advances by each stage's share of a total weight, and the
// release that undoes the load after the match. The debug output reports each stage's time.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/game_flow_names.h"
#include "title/setup/official_names.h"
#include "title/setup/side_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_names.h"

// The screens' routine this file calls: the screens stand beside the flow in the layer order.
GUEST_EXTERN(OpenScreen, 0x0AF318)

// Routines of the screens family, which stands beside this one in the layer order: named here
// rather than by including its headers.
GUEST_EXTERN(LoadMatchScreenGraphics, 0x0C378F)
GUEST_EXTERN(ResetScreenEffects, 0x15D2F2)
GUEST_EXTERN(ReleaseSlot3Model, 0x0CA59A)
GUEST_EXTERN(LoadSetupRenderModels, 0x150B9E)
GUEST_EXTERN(ReleaseSetupRenderModels, 0x1548F1)
GUEST_EXTERN(StartExtraModelModule, 0x0ACC41)
GUEST_EXTERN(ReleaseExtraModelModule, 0x0AD869)
GUEST_EXTERN(GetProgressPercent, 0x0B041C)
GUEST_EXTERN(SetProgressPercent, 0x0B0433)
GUEST_EXTERN(SetProgressRamp, 0x0B047D)

namespace guest {
namespace {
constexpr GuestVa kKillKeys = 0x293F90;
constexpr uint32_t kKillKeyCount = 14;
constexpr GuestVa kLoadCounter = 0x36832C, kLoadedSoundOption = 0x34294C, kSoundOption = 0x389AF0;
constexpr GuestVa kCounterFormat = 0x293FDC, kTotalFormat = 0x294188, kSlot9Name = 0x293FC8;
constexpr GuestVa kRampDivisor = 0x231248;
constexpr uint32_t kWeightBanksLoaded = std::bit_cast<uint32_t>(13178.0f);
constexpr uint32_t kWeightReloadBanks = std::bit_cast<uint32_t>(28928.0f);
constexpr uint32_t kSceneModelScale = std::bit_cast<uint32_t>(0.1f);
constexpr uint32_t kSceneModelA = 151, kSceneModelB = 152, kSceneModelIndexA = 3, kSceneModelIndexB = 7;
constexpr uint32_t kSlot9 = 9, kAllMatchModels = 6, kSetupRenderModelFlags = 0x1C0;
// The engine's dirty-node list: a circular list whose empty form points at its own head word.
constexpr GuestVa kDirtyHead = 0x3F31DC, kDirtyTail = 0x3F31E0;
constexpr uint32_t kDirtyLinkOffset = 8, kDirtyClearLimit = 100;

struct Stage {
    GuestVa start_format, end_format, share, ramp;
};
constexpr Stage kStages[7] = {
    {0x294000, 0x294014, 0x2324A0, 0x2324A4}, {0x294038, 0x29404C, 0x2324D8, 0x2324DC},
    {0x294070, 0x294084, 0x2324D0, 0x2324D4}, {0x2940A8, 0x2940BC, 0x2324C8, 0x2324CC},
    {0x2940E0, 0x2940F4, 0x2324C0, 0x2324C4}, {0x294118, 0x29412C, 0x2324B8, 0x2324BC},
    {0x294150, 0x294164, 0x2324B0, 0x2324B4},
};

constexpr GuestVa self_load = gva::LoadMatchResources;

// LoadMatchResources' frame.
struct LoadLocals {
    GuestVa total, timer, p0, weight, zero, banks;  // zero: three floats; banks: a1, b1, a2, b2
};
constexpr uint32_t kLoadLocals = 48;
LoadLocals load_locals() {
    return {cpu.ebp - 4, cpu.ebp - 8, cpu.ebp - 12, cpu.ebp - 16, cpu.ebp - 28, cpu.ebp - 44};
}

void printf_word(Routine& rt, GuestVa format, uint32_t value, GuestVa self) {
    call_cdecl(rt, gva::CrtPrintf, self, {format, value});
}

// st(0) = F[share] / W
void load_share(Routine& rt, const Stage& s, const LoadLocals& l) {
    rt.fld_f32(s.share);
    rt.fdiv(loadf32(l.weight));
}

void stage_begin(Routine& rt, const Stage& s, const LoadLocals& l) {
    store32(l.timer, call_cdecl(rt, gva::TimerCreate, self_load));
    rt.call(gva::GetProgressPercent, self_load);
    rt.fstp_f32(l.p0);
    cpu.esp -= 8;
    storef64(cpu.esp, loadf32(l.p0));
    push32(s.start_format);
    rt.call(gva::CrtPrintf, self_load);
    pop_args(12);
}

void stage_end(Routine& rt, const Stage& s, const LoadLocals& l) {
    const uint32_t lap = call_cdecl(rt, gva::TimerLap, self_load, {load32(l.timer)});
    printf_word(rt, s.end_format, lap, self_load);
    store32(l.total, load32(l.total) + lap);
    call_cdecl(rt, gva::TimerRelease, self_load, {load32(l.timer)});
}

void load_team_banks(Routine& rt, const LoadLocals& l, uint32_t chosen_team, uint32_t other_team, GuestVa self) {
    const GuestVa a1 = l.banks, b1 = l.banks + 4, a2 = l.banks + 8, b2 = l.banks + 12;
    store32(a1, call_cdecl(rt, gva::TeamGetField10, self, {chosen_team}));
    store32(b1, call_cdecl(rt, gva::TeamGetField14, self, {chosen_team}));
    store32(a2, call_cdecl(rt, gva::TeamGetField10, self, {other_team}));
    store32(b2, call_cdecl(rt, gva::TeamGetField14, self, {other_team}));
}

void create_scene_model(Routine& rt, uint32_t id, uint32_t model, GuestVa zero) {
    call_cdecl(rt, gva::CreateSceneModel, self_load, {id, model, kSceneModelScale, zero, 0, zero, 0, 1});
    call_cdecl(rt, gva::SetSceneModelWord24, self_load, {id, 1});
    call_cdecl(rt, gva::SetSceneModelVisible, self_load, {id, 0});
}

// The work of stage k (1..7); stage 1's only runs when the sound option word changed.
void stage_work(Routine& rt, int k, const LoadLocals& l) {
    constexpr GuestVa self = self_load;
    switch (k) {
    case 1:
        store32(kLoadedSoundOption, load32(kSoundOption));
        call_cdecl(rt, gva::ReloadAllSoundBanks, self);
        break;
    case 2:
        call_cdecl(rt, gva::LoadMatchScreenGraphics, self);
        call_cdecl(rt, gva::SlotObjectLoad, self, {kSlot9, 2, kSlot9Name});
        break;
    case 3: {
        load_team_banks(rt, l, arg32(1), arg32(2), self);
        const uint32_t a1 = load32(l.banks), b1 = load32(l.banks + 4), a2 = load32(l.banks + 8),
                       b2 = load32(l.banks + 12);
        call_cdecl(rt, gva::SoundBankLoad, self, {a1});
        call_cdecl(rt, gva::SoundBankLoad, self, {b1});
        if (a2 != a1) call_cdecl(rt, gva::SoundBankLoad, self, {a2});
        if (b2 != b1) call_cdecl(rt, gva::SoundBankLoad, self, {b2});
        break;
    }
    case 4:
        call_cdecl(rt, gva::LoadSideObjects, self, {arg32(0), arg32(1), arg32(2), 1, arg32(3), 1});
        break;
    case 5:
        call_cdecl(rt, gva::LoadMarkers, self);
        call_cdecl(rt, gva::LoadExtraPlayer, self, {arg32(1), arg32(2), 1, arg32(3)});
        break;
    case 6: {
        call_cdecl(rt, gva::LoadMatchModels, self, {1, arg32(3)});
        const uint32_t team1 = call_cdecl(rt, gva::GetSideTeamId, self, {1});
        const uint32_t team0 = call_cdecl(rt, gva::GetSideTeamId, self, {0});
        call_cdecl(rt, gva::LoadSceneGroups, self, {team0, team1});
        for (int c = 0; c < 3; ++c) store32(l.zero + 4 * c, 0);
        create_scene_model(rt, kSceneModelA, kSceneModelIndexA, l.zero);
        create_scene_model(rt, kSceneModelB, kSceneModelIndexB, l.zero);
        call_cdecl(rt, gva::LoadSetupRenderModels, self, {arg32(3)});
        call_cdecl(rt, gva::ResetNetRipples, self, {1});
        break;
    }
    case 7:
        call_cdecl(rt, gva::BindAuxSurfaceToScreenTextures, self);
        call_cdecl(rt, gva::StartExtraModelModule, self, {arg32(3)});
        break;
    }
}

// The body of a stage: the ramp over its share, its work, then the progress value at its end.
void stage_body(Routine& rt, int k, const LoadLocals& l) {
    const Stage& s = kStages[k - 1];
    const uint32_t rate = call_cdecl(rt, gva::GetRefreshRate, self_load);
    rt.fld(static_cast<double>(static_cast<int32_t>(rate)));
    rt.fmul(K(s.ramp));
    rt.fdiv(K(kRampDivisor));
    pushf32(rt.st(0));
    rt.fpop();
    load_share(rt, s, l);
    pushf32(rt.st(0));
    rt.fpop();
    rt.call(gva::SetProgressRamp, self_load);
    pop_args(8);
    stage_work(rt, k, l);
    load_share(rt, s, l);
    rt.fadd(loadf32(l.p0));
    pushf32(rt.st(0));
    rt.fpop();
    rt.call(gva::SetProgressPercent, self_load);
    pop_args(4);
}
}  // namespace
}  // namespace guest

// (): the tasks that serve a running match, by the keys of the title's table.
GUEST_FUNCTION(KillListedTasks, 0x0E8AC2) {
    for (uint32_t i = 0; i < kKillKeyCount; ++i)
        call_cdecl(*this, gva::TaskKillByKey, gva::KillListedTasks, {load32(kKillKeys + 4 * i)});
    ret();
}

// LoadMatchResources(chosenSide, chosenTeam, otherTeam, setupId)
GUEST_FUNCTION(LoadMatchResources, 0x0E8AF7) {
    frame_enter(kLoadLocals);
    const LoadLocals l = load_locals();
    store32(kLoadCounter, load32(kLoadCounter) + 1);
    printf_word(*this, kCounterFormat, load32(kLoadCounter), self_load);
    store32(l.total, 0);
    for (int k = 1; k <= 7; ++k) {
        stage_begin(*this, kStages[k - 1], l);
        bool skip = false;
        if (k == 1) {
            // The sound banks stay loaded across matches for the option word they were loaded with.
            skip = load32(kLoadedSoundOption) == load32(kSoundOption);
            store32(l.weight, skip ? kWeightBanksLoaded : kWeightReloadBanks);
        }
        if (!skip) stage_body(*this, k, l);
        stage_end(*this, kStages[k - 1], l);
    }
    printf_word(*this, kTotalFormat, load32(l.total), self_load);
    frame_leave();
    ret();
}

// ReleaseMatchResources(chosenTeam, otherTeam): the load undone; a sound bank both teams share
// is unloaded once.
GUEST_FUNCTION(ReleaseMatchResources, 0x0E92BE) {
    constexpr GuestVa self = gva::ReleaseMatchResources;
    frame_enter(24);
    const GuestVa a1 = cpu.ebp - 4, b1 = cpu.ebp - 8, a2 = cpu.ebp - 12, b2 = cpu.ebp - 16, link = cpu.ebp - 20,
                  visited = cpu.ebp - 24;
    call_cdecl(*this, gva::ResetScreenEffects, self);
    call_cdecl(*this, gva::ResetTimedSlots, self);
    call_cdecl(*this, gva::KillListedTasks, self);
    store32(a1, call_cdecl(*this, gva::TeamGetField10, self, {arg32(0)}));
    store32(b1, call_cdecl(*this, gva::TeamGetField14, self, {arg32(0)}));
    store32(a2, call_cdecl(*this, gva::TeamGetField10, self, {arg32(1)}));
    store32(b2, call_cdecl(*this, gva::TeamGetField14, self, {arg32(1)}));
    if (load32(b2) != load32(b1)) call_cdecl(*this, gva::SoundBankUnload, self, {load32(b2)});
    if (load32(a2) != load32(a1)) call_cdecl(*this, gva::SoundBankUnload, self, {load32(a2)});
    call_cdecl(*this, gva::SoundBankUnload, self, {load32(b1)});
    call_cdecl(*this, gva::SoundBankUnload, self, {load32(a1)});
    call_cdecl(*this, gva::StopAllEffects, self);
    call_cdecl(*this, gva::AllSidesObjectsRelease, self);
    call_cdecl(*this, gva::ReleaseMarkers, self);
    call_cdecl(*this, gva::ReleaseExtraPlayer, self);
    call_cdecl(*this, gva::ReleaseMatchModels, self, {kAllMatchModels});
    call_cdecl(*this, gva::ReleaseSetupRenderModels, self, {kSetupRenderModelFlags});
    call_cdecl(*this, gva::AuxSlotsReset, self);
    call_cdecl(*this, gva::ReleaseExtraModelModule, self);
    call_cdecl(*this, gva::DestroyAllSceneModels, self);
    call_cdecl(*this, gva::ReleaseSceneGroups, self);
    call_cdecl(*this, gva::StopSetupEffects, self);
    call_cdecl(*this, gva::CameraReset, self);
    call_cdecl(*this, gva::ResetCameraPathPoints, self);
    call_cdecl(*this, gva::SlotObjectRelease, self, {kSlot9});
    call_cdecl(*this, gva::OpenScreen, self, {0});
    call_cdecl(*this, gva::ReleaseSlot3Model, self);
    // At most the first 100 nodes lose their dirty bits; the list is emptied whatever its length.
    store32(link, load32(kDirtyHead));
    for (store32(visited, 0); load32(link) != 0 && load32(link) != kDirtyHead && load32(visited) < kDirtyClearLimit;
         store32(visited, load32(visited) + 1)) {
        const GuestVa node = load32(link) - kDirtyLinkOffset;
        store8(node + 3, load8(node + 3) & 0xF0);
        store32(link, load32(load32(link)));
    }
    store32(kDirtyHead, kDirtyHead);
    store32(kDirtyTail, kDirtyHead);
    frame_leave();
    ret();
}
