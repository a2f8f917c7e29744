// The sides' records: single members set up and released with their shared parts handed on, a
// side torn down, both sides set up for a match, and the accessors the screens and the frame read.
// A member's part of a layer is its own when its key is non-zero, else its owner's; releasing the
// owner hands the part to the first member still borrowing it, and a part nobody uses any more has
// its layer record emptied. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

// Engine routines no engine header names.
GUEST_EXTERN(EngSkeletonDetachNodes, 0x19E488)  // (skeleton): its node links cleared

// The sides' own copies of the range tests of lower families, at their later entries.
GUEST_EXTERN(SideIsInRange1To4, 0x155529)  // (x) -> 1 for 1..4
GUEST_EXTERN(SideIsValidSide, 0x15AB69)    // (side) -> 1 for 0 and 1

// Routines of families beside this one.
GUEST_EXTERN(GetGameFlags, 0x098050)             // () -> the game flag word
GUEST_EXTERN(RequestPlayerGroundMark, 0x0CACCE)  // (record): its ground mark asked for
GUEST_EXTERN(ReleaseObjectModel, 0x0DD6F3)       // (record or 0): its model released

// Routines of families above this one.
GUEST_EXTERN(PackOpenSlot, 0x073F00)    // (name) -> pack slot or 0
GUEST_EXTERN(PackCloseSlot, 0x07468A)   // (slot)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)  // (bits)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)    // (bits)
GUEST_EXTERN(TaskCreate, 0x12BBDA)      // (name, key, word, routine, data)
GUEST_EXTERN(TaskWait, 0x12BD95)        // (frames)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)   // (key)
GUEST_EXTERN(TaskExists, 0x12C035)      // (key) -> 1 while a task of the key runs

namespace guest {
namespace {
using namespace side;

constexpr GuestVa kMemberPack = 0x2FBCBC, kBothTaskName = 0x2FBCB4, kMemberTaskName = 0x2FBCC8;
constexpr uint32_t kSideTaskKey = 30, kSide0Flag = 8, kSide1Flag = 16, kAllPending = 0xFF;
constexpr uint32_t kGroupMembers = 18, kGroupRecords = 54, kSlotsPerMember = 3, kMatchMembers = 11;
constexpr uint32_t kSideTeam0 = 64, kRigNode = 0x28, kRigRoot = 0x04, kNone = 0xFFFFFFFF;

uint32_t side_flag(uint32_t s) { return s != 0 ? kSide1Flag : kSide0Flag; }
uint32_t object_slot(uint32_t s) { return setup::kSide0Slot + s; }

// The three parts of a member: its key (the handle, 0 when borrowed), owner and layer index
// words, and the stages of its layer record.
struct Part {
    uint32_t handle, owner, slot, stages;
};
constexpr Part kParts[] = {{kKey0, kOwner0, kLayer0, 5}, {kKey1, kOwner1, kLayer1, 4}, {kKey2, kOwner2, kLayer2, 4}};

// Whether `side` and `k` name a member of a side that has a group, with the member loaded.
bool loaded_member(Routine& rt, GuestVa self, uint32_t s, uint32_t k) {
    return call_cdecl(rt, gva::SideIsValidSide, self, {s}) != 0 && call_cdecl(rt, gva::IsValidSideMember, self, {k}) != 0 &&
           load32(side_at(s)) != 0 && load32(member_at(side_at(s), k) + kDone) != 0;
}

// A word of member k of a valid side, 0 for a bad side or k.
void answer_member_word(Routine& rt, GuestVa self, uint32_t word) {
    const uint32_t s = arg32(0), k = arg32(1);
    cpu.eax = call_cdecl(rt, gva::SideIsValidSide, self, {s}) != 0 && call_cdecl(rt, gva::IsValidSideMember, self, {k}) != 0
                  ? load32(member_at(side_at(s), k) + word)
                  : 0;
}

// Part `p` of member k left behind: handed to the first loaded member still borrowing it when k
// owned it, else, when no other loaded member uses it, its layer record emptied and its index
// cleared in every member.
void release_part(Routine& rt, GuestVa self, GuestVa rec, uint32_t k, GuestVa block, const Part& p) {
    const GuestVa m = member_at(rec, k);
    const bool owns = load32(m + p.handle) != 0;
    const GuestVa source = owns ? m : member_at(rec, load32(m + p.owner));
    const uint32_t h = load32(source + p.handle), slot = load32(source + p.slot);
    bool used = false;
    for (uint32_t j = 0; j < kMembers && !used; ++j) {
        const GuestVa o = member_at(rec, j);
        if (j == k || load32(o + kDone) == 0) continue;
        used = load32(o + p.handle) == h ||
               (load32(o + p.handle) == 0 && load32(member_at(rec, load32(o + p.owner)) + p.handle) == h);
    }
    if (used) {
        if (!owns) return;
        uint32_t first = kNone;
        for (uint32_t j = 0; j < kMembers; ++j) {
            const GuestVa o = member_at(rec, j);
            if (j == k || load32(o + kDone) == 0 || load32(o + p.handle) != 0) continue;
            if (first == kNone) {
                store32(o + p.handle, h), store32(o + p.owner, j), store32(o + p.slot, slot);
                first = j;
            } else {
                store32(o + p.owner, first), store32(o + p.slot, kNone);
            }
        }
        return;
    }
    for (uint32_t i = 0; i < p.stages; ++i)
        if (slot < call_cdecl(rt, gva::ObjGetField8, self, {block}))
            call_cdecl(rt, gva::EngGroupBuildModel, self, {block, 0, 2, i, slot});
    for (uint32_t j = 0; j < kMembers; ++j)
        if (load32(member_at(rec, j) + p.slot) == slot) store32(member_at(rec, j) + p.slot, kNone);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(IsValidSideMember, 0x159ACF) {
    frame_enter();
    const int32_t k = static_cast<int32_t>(arg32(0));
    cpu.eax = k >= 0 && k <= 17 ? 1 : 0;
    frame_leave();
    ret();
}

// (side, k) -> the member's loaded flag.
GUEST_FUNCTION(SideMemberGetFlag, 0x159AF6) {
    frame_enter();
    answer_member_word(*this, gva::SideMemberGetFlag, kDone);
    frame_leave();
    ret();
}

// (side, k) -> the member's player record.
GUEST_FUNCTION(SideMemberGetObject, 0x159B41) {
    frame_enter();
    answer_member_word(*this, gva::SideMemberGetObject, kObject);
    frame_leave();
    ret();
}

// (side, k, on) -> 0: a loaded member's group record enabled or disabled.
GUEST_FUNCTION(SideMemberSetEnabled, 0x159B8C) {
    constexpr GuestVa self = gva::SideMemberSetEnabled;
    frame_enter();
    if (loaded_member(*this, self, arg32(0), arg32(1))) {
        const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {load32(side_at(arg32(0))), arg32(1)});
        if (member != 0) call_cdecl(*this, gva::EngGroupSetEnabled, self, {member, arg32(2)});
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (side, k, a, variant, b, c, d, mode, setup id) -> 1 when member k was built into the side from the
// parts (a, a, b, c, c, d) written into its descriptor of the side's team slot, with the common
// pack's slot, the side's dictionary and the side's group (made here with 54 records for the
// first member). A failed set-up releases a loaded member, clears the loading flag it set and
// destroys a group it made.
GUEST_FUNCTION(SideMemberSetUp, 0x159C2C) {
    constexpr GuestVa self = gva::SideMemberSetUp;
    frame_enter();
    const uint32_t s = arg32(0), k = arg32(1), variant = arg32(3), mode = arg32(7);
    bool built = false, started = false, opened = false;
    GuestVa saved = 0, slot = 0;
    if (call_cdecl(*this, gva::SideIsValidSide, self, {s}) != 0 && call_cdecl(*this, gva::IsValidSideMember, self, {k}) != 0 &&
        call_cdecl(*this, gva::SideIsInRange1To4, self, {mode}) != 0) {
        const GuestVa rec = side_at(s), m = member_at(rec, k);
        if (load32(m + kPending) == 0 && load32(m + kDone) == 0) {
            store32(m + kPending, 1);
            started = true;
            const GuestVa entry = call_cdecl(*this, gva::GetTeamSceneEntry, self, {kSideTeam0 + s});
            if (entry != 0) {
                const GuestVa p = load32(entry + kSceneParts) + kPartBytes * k;
                const uint32_t values[] = {arg32(2), arg32(2), arg32(4), arg32(5), arg32(5), arg32(6)};
                for (uint32_t i = 0; i < 6; ++i) store32(p + 4 * i, values[i]);
                slot = call_cdecl(*this, gva::PackOpenSlot, self, {kMemberPack});
                saved = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
                opened = true;
                GuestVa dictionary = call_cdecl(*this, gva::SlotObjectGet, self, {object_slot(s)});
                if (dictionary == 0) {
                    dictionary = call_cdecl(*this, gva::EngTexDictCreate, self);
                    if (dictionary != 0) call_cdecl(*this, gva::SlotObjectReplace, self, {object_slot(s), dictionary});
                }
                if (dictionary != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {dictionary});
                if (call_cdecl(*this, gva::FillMemberLayers, self, {rec, entry, variant, mode}) != 0) {
                    GuestVa group = load32(rec);
                    bool created = false;
                    if (group == 0) {
                        group = call_cdecl(*this, gva::EngGroupCreate, self, {kGroupMembers, kGroupRecords, kSlotsPerMember});
                        created = true;
                        for (uint32_t j = 0; j < kMembers; ++j)
                            for (const uint32_t w : {kLayer0, kLayer1, kLayer2}) store32(member_at(rec, j) + w, kNone);
                    } else {
                        call_cdecl(*this, gva::EngGroupSetPendingFlags, self, {group, kAllPending});
                    }
                    if (group != 0 && call_cdecl(*this, gva::LoadSideLayers, self, {0, slot, rec, group, variant, mode}) != 0) {
                        call_cdecl(*this, gva::CreateSideMemberModels, self, {rec, group, s});
                        if (created) call_cdecl(*this, gva::BuildSideDirectionRig, self, {rec, group, rec + 8, mode, arg32(8)});
                        call_cdecl(*this, gva::AttachSideMemberTextures, self, {rec, group, s});
                        call_cdecl(*this, gva::PruneUnusedTextures, self, {group});
                        call_cdecl(*this, gva::SideObjectAnimate, self, {load32(m + kObject)});
                        const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {group, k});
                        if (member != 0) call_cdecl(*this, gva::EngGroupSetEnabled, self, {member, 1});
                        store32(m + kPending, 0);
                        store32(m + kDone, 1);
                        call_cdecl(*this, gva::EngGroupApplyFlags, self, {group});
                        store32(rec, group);
                        built = true;
                    } else if (created && group != 0) {
                        // Never stored in the side record, so no release could reach it.
                        call_cdecl(*this, gva::EngGroupDestroy, self, {group});
                    }
                }
            }
        }
    }
    if (opened) {
        call_cdecl(*this, gva::EngTexDictSetCurrent, self, {saved});
        if (slot != 0) call_cdecl(*this, gva::PackCloseSlot, self, {slot});
    }
    if (!built) {
        call_cdecl(*this, gva::SideMemberRelease, self, {s, k});
        // The release leaves a member that is not loaded alone; its set-up can be tried again.
        if (started) store32(member_at(side_at(s), k) + kPending, 0);
    } else {
        call_cdecl(*this, gva::SetGameFlags, self, {side_flag(s)});
        if (call_cdecl(*this, gva::TaskExists, self, {kSideTaskKey}) == 0)
            call_cdecl(*this, gva::TaskCreate, self, {kMemberTaskName, kSideTaskKey, 0, gva::SideObjectsTask, 0});
    }
    cpu.eax = built ? 1 : 0;
    frame_leave();
    ret();
}

// (side, k): a loaded member's player model released, its group record disabled and unbound, and
// its three parts handed on or freed.
GUEST_FUNCTION(SideMemberRelease, 0x159FDE) {
    constexpr GuestVa self = gva::SideMemberRelease;
    frame_enter();
    const uint32_t s = arg32(0), k = arg32(1);
    if (loaded_member(*this, self, s, k)) {
        const GuestVa rec = side_at(s), m = member_at(rec, k), group = load32(rec);
        call_cdecl(*this, gva::ReleaseObjectModel, self, {load32(m + kObject)});
        store32(m + kObject, 0);
        call_cdecl(*this, gva::EngGroupSetPendingFlags, self, {group, kAllPending});
        const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {group, k});
        if (member != 0) {
            call_cdecl(*this, gva::EngGroupSetEnabled, self, {member, 0});
            for (uint32_t stage = 0; stage < 3; ++stage)
                call_cdecl(*this, gva::EngGroupMemberAssignSet, self, {member, stage, kNone});
        }
        const GuestVa block = call_cdecl(*this, gva::EngGroupGetPart96, self, {group});
        if (block != 0)
            for (const Part& p : kParts) release_part(*this, self, rec, k, block, p);
        call_cdecl(*this, gva::EngGroupApplyFlags, self, {group});
        store32(m + kPending, 0);
        store32(m + kDone, 0);
    }
    frame_leave();
    ret();
}

// (side): the side's flag cleared, every member's player model released and its words cleared,
// the template, the group, the rig's nodes and the side's dictionary destroyed; the side task
// ends when no side is set up any more.
GUEST_FUNCTION(SideObjectsRelease, 0x1598AE) {
    constexpr GuestVa self = gva::SideObjectsRelease;
    frame_enter();
    const uint32_t s = arg32(0);
    if (call_cdecl(*this, gva::SideIsValidSide, self, {s}) != 0) {
        const GuestVa rec = side_at(s);
        call_cdecl(*this, gva::ClearGameFlags, self, {side_flag(s)});
        for (uint32_t k = 0; k < kMembers; ++k) {
            const GuestVa m = member_at(rec, k);
            call_cdecl(*this, gva::ReleaseObjectModel, self, {load32(m + kObject)});
            store32(m + kObject, 0);
            store32(m + kPending, 0);
            store32(m + kDone, 0);
        }
        if (load32(rec + kSkeletonTemplate) != 0) {
            call_cdecl(*this, gva::EngSkeletonDetachNodes, self, {load32(rec + kSkeletonTemplate)});
            call_cdecl(*this, gva::EngSkeletonDestroy, self, {load32(rec + kSkeletonTemplate)});
            store32(rec + kSkeletonTemplate, 0);
        }
        if (load32(rec) != 0) {
            call_cdecl(*this, gva::EngGroupDestroy, self, {load32(rec)});
            store32(rec, 0);
        }
        if (load32(rec + kRigNode) != 0) {
            call_cdecl(*this, gva::EngNodeDestroy, self, {load32(rec + kRigNode)});
            store32(rec + kRigNode, 0);
        }
        if (load32(rec + kRigRoot) != 0) {
            call_cdecl(*this, gva::EngNodeDestroyHierarchy, self, {load32(rec + kRigRoot)});
            store32(rec + kRigRoot, 0);
        }
        call_cdecl(*this, gva::SlotObjectRelease, self, {object_slot(s)});
    }
    if ((call_cdecl(*this, gva::GetGameFlags, self) & (kSide0Flag | kSide1Flag)) == 0)
        call_cdecl(*this, gva::TaskKillByKey, self, {kSideTaskKey});
    frame_leave();
    ret();
}

GUEST_FUNCTION(AllSidesObjectsRelease, 0x159AA1) {
    constexpr GuestVa self = gva::AllSidesObjectsRelease;
    frame_enter();
    call_cdecl(*this, gva::SideObjectsRelease, self, {0});
    call_cdecl(*this, gva::SideObjectsRelease, self, {1});
    frame_leave();
    ret();
}

// (swap, team A, team B, mode, setup id, wait) -> 1 when both sides were set up with 11 members:
// side 0 takes team A (team B when swapped), a team B in team A's list takes the second variant,
// one frame passes between the sides when asked. Once either side is up the task runs and the
// set-up sides' players ask for their ground marks.
GUEST_FUNCTION(LoadSideObjects, 0x159384) {
    constexpr GuestVa self = gva::LoadSideObjects;
    frame_enter();
    const uint32_t a = arg32(1), b = arg32(2);
    const bool swap = arg32(0) != 0;
    const uint32_t team0 = swap ? b : a, team1 = swap ? a : b;
    uint32_t flag0 = 1, flag1 = 1;
    if (call_cdecl(*this, gva::TeamListContains, self, {a, b}) != 0) {
        if (swap)
            flag0 = 0;
        else
            flag1 = 0;
    }
    const uint32_t r0 = call_cdecl(*this, gva::LoadSideTeam, self, {team0, 0, flag0, arg32(3), arg32(4), kMatchMembers});
    if (arg32(5) != 0) call_cdecl(*this, gva::TaskWait, self, {1});
    const uint32_t r1 = call_cdecl(*this, gva::LoadSideTeam, self, {team1, 1, flag1, arg32(3), arg32(4), kMatchMembers});
    if (r0 != 0 || r1 != 0) {
        if (call_cdecl(*this, gva::TaskExists, self, {kSideTaskKey}) == 0)
            call_cdecl(*this, gva::TaskCreate, self, {kBothTaskName, kSideTaskKey, 0, gva::SideObjectsTask, 0});
        for (uint32_t s = 0; s < 2; ++s) {
            const GuestVa rec = side_at(s), group = load32(rec);
            if ((call_cdecl(*this, gva::GetGameFlags, self) & side_flag(s)) == 0 || group == 0) continue;
            for (uint32_t i = 0; i < call_cdecl(*this, gva::EngGroupGetWord16, self, {group}); ++i) {
                const GuestVa object = load32(member_at(rec, i) + kObject);
                if (object != 0) call_cdecl(*this, gva::RequestPlayerGroundMark, self, {object});
            }
        }
    }
    cpu.eax = r0 != 0 && r1 != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// () -> 1 while a side scene loads.
GUEST_FUNCTION(IsSetupLoading, 0x15AB90) {
    frame_enter();
    cpu.eax = load32(kSideSceneLoading);
    frame_leave();
    ret();
}
