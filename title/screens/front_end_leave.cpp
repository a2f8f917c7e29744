// Leaving the front end: the match settings turned into a set-up through the title's set-up
// table (falling back setting by setting where a combination has none), the attract-mode match
// of random teams and set-up, and the release of what the front end built. Each call pushes the
// calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/files/storage_names.h"
#include "title/match/match_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"
#include "title/state/replay_names.h"

// Routines of the flow, which stands beside this one in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(SetChosenSide, 0x0EA594)
GUEST_EXTERN(SetSideTeamId, 0x0EA533)
GUEST_EXTERN(FlowRandomNext, 0x0EA9D8)
GUEST_EXTERN(SetSetupId, 0x0EA5BC)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(ClearSideLists, 0x0EA0ED)
GUEST_EXTERN(SetFlowOptionA, 0x0E9F49)
GUEST_EXTERN(SetFlowOptionB, 0x0E9D40)
GUEST_EXTERN(SetFlowOptionC, 0x0E9D29)
GUEST_EXTERN(SetFlowOptionD, 0x0E9D57)
GUEST_EXTERN(SetFlowWordH, 0x0EA507)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(SetupGetHalf58, 0x154D56)

namespace guest {
namespace {
constexpr GuestVa kSetupTable = 0x28B6B8, kDemoRows = 0x28B90C;
constexpr GuestVa kSettingA = 0x389AFC, kSettingB = 0x389B00, kSettingC = 0x389B04, kSetupChoice = 0x343850;
constexpr GuestVa kDemoMatchCount = 0x34AF78, kMenuMusic = 0x34384C, kSceneLoaded = 0x34AF64;
constexpr GuestVa kSideTeams[2] = {0x34B4FC, 0x34B5D4};
// The engine's dirty-node list: head and tail words, the head itself ending it.
constexpr GuestVa kDirtyHead = 0x3F31DC, kDirtyTail = 0x3F31E0;
constexpr uint32_t kDirtyVisits = 100;
constexpr uint32_t kNoSetup = 0xFFFF, kFrontEndBank = 280, kTeams = 50, kRowEntries = 9;
constexpr GuestVa kReportFormats[9] = {0x28B928, 0x28B94C, 0x28B968, 0x28B98C, 0x28B9A4,
                                       0x28B9B4, 0x28B9C4, 0x28B9D4, 0x28B9F0};

uint32_t setup_index() { return 9 * load32(kSettingA) + 3 * load32(kSettingB) + load32(kSettingC); }
uint32_t entry(uint32_t i) { return load16(kSetupTable + 2 * i); }
uint32_t random(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::FlowRandomNext, self); }
}  // namespace
}  // namespace guest

// (): the settings' entry, setting C, then B, then A put back to 0 while the entry is -1.
GUEST_FUNCTION(SelectSetupForSettings, 0x0ADA0D) {
    uint32_t i = setup_index();
    if (entry(i) == kNoSetup) {
        store32(kSettingC, 0);
        i = setup_index();
        if (entry(i) == kNoSetup) {
            store32(kSettingB, 0);
            i = setup_index();
            if (entry(i) == kNoSetup) {
                store32(kSettingA, 0);
                i = setup_index();
            }
        }
    }
    store32(kSetupChoice, kSetupTable + 2 * i);
    ret();
}

// (): the attract-mode match: a random side, two random teams, a set-up from one of the allowed
// rows, the sides' words and the options, then a report.
GUEST_FUNCTION(SetupDemoMatch, 0x0AEF1C) {
    constexpr GuestVa self = gva::SetupDemoMatch;
    frame_enter(4 * kRowEntries);
    const GuestVa collected = cpu.ebp - 4 * kRowEntries;
    const uint32_t side = 1 - random(*this, self) % 2;
    call_cdecl(*this, gva::SetChosenSide, self, {side});
    const uint32_t team_a = random(*this, self) % kTeams + 1;
    const uint32_t team_b = random(*this, self) % kTeams + 1;
    const uint32_t row = load32(kDemoRows + 4 * (random(*this, self) % 7));
    uint32_t count = 0;
    for (uint32_t j = 0; j < kRowEntries; ++j) {
        const uint32_t id = entry(kRowEntries * row + j);
        if (id != kNoSetup) store32(collected + 4 * count++, static_cast<uint32_t>(static_cast<int16_t>(id)));
    }
    if (count > 0) call_cdecl(*this, gva::SetSetupId, self, {load32(collected + 4 * (random(*this, self) % count))});
    call_cdecl(*this, gva::SetSideTeamId, self, {team_a, 0});
    call_cdecl(*this, gva::SetSideTeamId, self, {team_b, 1});
    call_cdecl(*this, gva::ClearSideLists, self);
    const uint32_t m = random(*this, self) % 3;
    const uint32_t x = m == 1 ? 2 : m == 2 ? 3 : 1, y = m == 1 ? 0 : m == 2 ? 1 : 2;
    const bool odd = random(*this, self) & 1;
    call_cdecl(*this, gva::SetMatchSideWord20, self, {0, odd ? x : y});
    call_cdecl(*this, gva::SetMatchSideWord20, self, {1, odd ? y : x});
    call_cdecl(*this, gva::SetFlowOptionA, self, {100});
    call_cdecl(*this, gva::SetFlowOptionD, self, {0});
    call_cdecl(*this, gva::SetFlowOptionB, self, {0});
    call_cdecl(*this, gva::SetFlowOptionC, self, {0});
    call_cdecl(*this, gva::StateBSetWord50, self, {0});
    call_cdecl(*this, gva::SetFlowWordH, self, {1});
    store32(kDemoMatchCount, load32(kDemoMatchCount) + 1);
    const auto team_name = [&](uint32_t team) {
        return call_cdecl(*this, gva::GetTextForm0, self, {call_cdecl(*this, gva::TeamGetField08, self, {team})});
    };
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[0]});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[1], load32(kDemoMatchCount)});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[2]});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[3], side});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[4], team_name(team_a)});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[5], team_name(team_b)});
    const uint32_t setup_name = call_cdecl(
        *this, gva::GetTextForm0, self,
        {call_cdecl(*this, gva::SetupGetHalf58, self, {call_cdecl(*this, gva::GetSetupId, self)})});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[6], setup_name});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[7], x, y});
    call_cdecl(*this, gva::CrtPrintf, self, {kReportFormats[8]});
    frame_leave();
    ret();
}

// (): storage, effects, scene models, object slots, the engine's dirty nodes, the chosen sides,
// the menu music and the front end's sound bank, in that order.
GUEST_FUNCTION(CloseFrontEnd, 0x0AF1D9) {
    constexpr GuestVa self = gva::CloseFrontEnd;
    call_cdecl(*this, gva::StopStorageManager, self);
    call_cdecl(*this, gva::StopAllEffects, self);
    call_cdecl(*this, gva::DestroyAllSceneModels, self);
    store32(kSceneLoaded, 0);
    call_cdecl(*this, gva::AllSidesObjectsRelease, self);
    call_cdecl(*this, gva::ReleaseSlot3Model, self);
    call_cdecl(*this, gva::SlotObjectRelease, self, {7});
    // The dirty nodes' marks cleared, at most 100 of them, and the list emptied.
    GuestVa node = load32(kDirtyHead);
    for (uint32_t n = 0; n < kDirtyVisits && node != kDirtyHead && node != 0; ++n) {
        store8(node - 8 + 3, load8(node - 8 + 3) & 0xF0);
        node = load32(node);
    }
    store32(kDirtyHead, kDirtyHead);
    store32(kDirtyTail, kDirtyHead);
    call_cdecl(*this, gva::SetChosenSide, self, {0});
    call_cdecl(*this, gva::SetSideTeamId, self, {load32(kSideTeams[0]), 0});
    call_cdecl(*this, gva::SetSideTeamId, self, {load32(kSideTeams[1]), 1});
    if (load32(kMenuMusic) != 0) call_cdecl(*this, gva::SndInstanceRelease, self, {load32(kMenuMusic)});
    store32(kMenuMusic, 0);
    call_cdecl(*this, gva::SoundBankUnload, self, {kFrontEndBank});
    ret();
}
