// The side scene load: one side's players built for a match (eleven members) or a team screen (all
// eighteen) from the team's pack and dictionary through the layer parts, models, rig and kit
// stages to enabled members, the side's game flag and the side task. A load that fails anywhere
// releases the side again. Members done in an earlier load are left as they are. Each call pushes
// the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

// The sides' own copies of the range tests of lower families, at their later entries.
GUEST_EXTERN(SideIsInRange1To4, 0x155529)  // (x) -> 1 for 1..4
GUEST_EXTERN(SideIsValidSide, 0x15AB69)    // (side) -> 1 for 0 and 1

// Routines of families above this one.
GUEST_EXTERN(PackOpenSlot, 0x073F00)       // (name) -> pack slot or 0
GUEST_EXTERN(PackCloseSlot, 0x07468A)      // (slot)
GUEST_EXTERN(PackLoadInMemory, 0x0747A1)   // (name) -> pack or 0
GUEST_EXTERN(PackFindEntry, 0x074B3B)      // (pack, name, descriptor) -> 1 when found
GUEST_EXTERN(PackFree, 0x074C23)           // (pack)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)       // (bits)
GUEST_EXTERN(TaskCreate, 0x12BBDA)         // (name, key, word, routine, data)
GUEST_EXTERN(TaskExists, 0x12C035)         // (key) -> 1 while a task of the key runs

namespace guest {
namespace {
using namespace side;

constexpr GuestVa kCommonPack = 0x2FBCA0, kTaskName = 0x2FBCAC;
constexpr uint32_t kMemoryStream = 3, kSlotsPerMember = 3, kSideTaskKey = 30, kSide0Flag = 8, kSide1Flag = 16;
}  // namespace
}  // namespace guest

// (team id, side, variant, mode, setup id, member count) -> 1 when the side was set up; 0 after a
// failure, the side released. The side's dictionary (its pack's, or an empty one with the common
// pack) is current while the models load and stays in the side's object slot. A member count past
// the record's 18 members fails as a bad team does: the title marked members past the record's
// end.
GUEST_FUNCTION(LoadSideTeam, 0x155157) {
    constexpr GuestVa self = gva::LoadSideTeam;
    frame_enter(8);
    const GuestVa descriptor = cpu.ebp - 8;
    const uint32_t team = arg32(0), side_index = arg32(1), variant = arg32(2), mode = arg32(3), count = arg32(5);
    GuestVa pack = 0, slot = 0, dictionary = 0;
    bool success = false;
    store32(kSideSceneLoading, 1);
    if (call_cdecl(*this, gva::IsValidTeamId, self, {team}) != 0 && call_cdecl(*this, gva::SideIsValidSide, self, {side_index}) != 0 &&
        call_cdecl(*this, gva::SideIsInRange1To4, self, {mode}) != 0 && count <= kMembers) {
        const GuestVa rec = side_at(side_index);
        for (uint32_t k = 0; k < count; ++k)
            if (load32(member_at(rec, k) + kDone) == 0) store32(member_at(rec, k) + kPending, 1);
        call_cdecl(*this, gva::ResetMemberLayerIndexes, self, {rec});
        const GuestVa entry = call_cdecl(*this, gva::GetTeamSceneEntry, self, {team});
        if (entry != 0) {
            if (load32(entry + kScenePack) != 0)
                pack = call_cdecl(*this, gva::PackLoadInMemory, self, {load32(entry + kScenePack)});
            else
                slot = call_cdecl(*this, gva::PackOpenSlot, self, {kCommonPack});
            const GuestVa saved = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
            const uint32_t object_slot = setup::kSide0Slot + (side_index != 0 ? 1 : 0);
            if (pack != 0 && load32(entry + kSceneDictEntry) != 0) {
                if (call_cdecl(*this, gva::PackFindEntry, self, {pack, load32(entry + kSceneDictEntry), descriptor}) != 0)
                    dictionary = call_cdecl(*this, gva::SlotObjectLoad, self, {object_slot, kMemoryStream, descriptor});
            } else if (slot != 0) {
                dictionary = call_cdecl(*this, gva::EngTexDictCreate, self);
                call_cdecl(*this, gva::SlotObjectReplace, self, {object_slot, dictionary});
            }
            if (dictionary != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {dictionary});
            if (call_cdecl(*this, gva::FillMemberLayers, self, {rec, entry, variant, mode}) != 0) {
                const uint32_t owners = call_cdecl(*this, gva::CountPendingLayerOwners, self, {rec});
                const GuestVa group = call_cdecl(*this, gva::EngGroupCreate, self, {count, owners, kSlotsPerMember});
                if (group != 0 && call_cdecl(*this, gva::LoadSideLayers, self, {pack, slot, rec, group, variant, mode}) != 0) {
                    call_cdecl(*this, gva::CreateSideMemberModels, self, {rec, group, side_index});
                    call_cdecl(*this, gva::BuildSideDirectionRig, self, {rec, group, rec + 8, mode, arg32(4)});
                    call_cdecl(*this, gva::SideSceneNoOpStep, self, {pack, slot, rec});
                    call_cdecl(*this, gva::BuildSideMemberTextures, self, {rec, team, side_index, variant});
                    call_cdecl(*this, gva::AttachSideMemberTextures, self, {rec, group, side_index});
                    call_cdecl(*this, gva::PruneUnusedTextures, self, {group});
                    for (uint32_t k = 0; k < count; ++k) {
                        const GuestVa m = member_at(rec, k);
                        call_cdecl(*this, gva::SideObjectAnimate, self, {load32(m + kObject)});
                        const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {group, k});
                        if (member != 0) call_cdecl(*this, gva::EngGroupSetEnabled, self, {member, 1});
                        store32(m + kPending, 0);
                        store32(m + kDone, 1);
                    }
                    call_cdecl(*this, gva::EngGroupApplyFlags, self, {group});
                    store32(rec + 0, group);
                    success = true;
                } else if (group != 0) {
                    // Never stored in the side record, so the release could not reach it.
                    call_cdecl(*this, gva::EngGroupDestroy, self, {group});
                }
            }
            call_cdecl(*this, gva::EngTexDictSetCurrent, self, {saved});
            if (pack != 0) call_cdecl(*this, gva::PackFree, self, {pack});
            if (slot != 0) call_cdecl(*this, gva::PackCloseSlot, self, {slot});
        }
    }
    if (success) {
        call_cdecl(*this, gva::SetGameFlags, self, {side_index != 0 ? kSide1Flag : kSide0Flag});
        if (call_cdecl(*this, gva::TaskExists, self, {kSideTaskKey}) == 0)
            call_cdecl(*this, gva::TaskCreate, self, {kTaskName, kSideTaskKey, 0, gva::SideObjectsTask, 0});
    } else {
        call_cdecl(*this, gva::SideObjectsRelease, self, {side_index});
    }
    store32(kSideSceneLoading, 0);
    cpu.eax = success ? 1 : 0;
    frame_leave();
    ret();
}

// (pack, slot, side record), none read -> 1.
GUEST_FUNCTION(SideSceneNoOpStep, 0x157508) {
    frame_enter();
    cpu.eax = 1;
    frame_leave();
    ret();
}
