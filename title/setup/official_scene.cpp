// The official's scene: loaded before a match from the pack of a variant both teams allow, and
// released as a whole. While its layer models are read every texture they name becomes an empty
// placeholder of that name, which the material binding then resolves against the scene
// dictionary; one reference of every dictionary texture is dropped afterwards, so only the
// textures the binding pinned stay. Any failure releases everything the load made; a group the
// load created but could not finish is destroyed at once, since nothing would reach it later.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"

// Engine routines no engine header names.
GUEST_EXTERN(EngSkeletonDetachNodes, 0x19E488)  // (skeleton): its nodes' links cleared
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)      // (child): detached from its parent

// Routines of families above this one.
GUEST_EXTERN(PackLoadInMemory, 0x0747A1)        // (file name) -> pack or 0
GUEST_EXTERN(PackFindEntry, 0x074B3B)           // (pack, name, descriptor) -> 1 when found
GUEST_EXTERN(PackFree, 0x074C23)                // (pack)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)          // (bits)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)            // (bits)
GUEST_EXTERN(TaskCreate, 0x12BBDA)              // (name, key, value, routine, argument) -> task
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)           // (key)

namespace guest {
namespace {
using namespace official;

constexpr uint32_t kSceneFlag = 32, kTaskKey = 40, kSceneSlot = 14, kItemSlot = 15, kMemoryStream = 3;
constexpr GuestVa kTaskName = 0x2B7498, kTaskRoutine = 0x12E164;
constexpr uint32_t kVariantPack = 4, kVariantDictEntry = 8;
constexpr uint32_t kRecordNode = 4, kRecordSkeleton = 144, kRecordModel = 148, kGroupNode = 4;

// The variant both teams' bytes allow, in the order of preference 2, 0, 1, 3; 1 when none or
// when a team is invalid.
uint32_t choose_variant(Routine& rt, GuestVa self) {
    const GuestVa a = call_cdecl(rt, gva::TeamGetField2CAddress, self, {arg32(0)});
    const GuestVa b = call_cdecl(rt, gva::TeamGetField2CAddress, self, {arg32(1)});
    if (a == 0 || b == 0) return 1;
    const auto both = [&](uint32_t i) { return load_s8(a + i) != 0 && load_s8(b + i) != 0; };
    if (both(2)) return 1;
    if (both(0)) return 2;
    if (both(1)) return 3;
    if (both(3)) return 4;
    return 1;
}
}  // namespace
}  // namespace guest

// (team A, team B, mode, setup id) -> 1 when the scene was loaded; the official's task starts
// only then.
GUEST_FUNCTION(LoadExtraPlayer, 0x12C280) {
    constexpr GuestVa self = gva::LoadExtraPlayer;
    frame_enter();
    const uint32_t r = call_cdecl(*this, gva::ExtraPlayerSceneLoad, self, {arg32(0), arg32(1), arg32(2), arg32(3), 1});
    if (r != 0) call_cdecl(*this, gva::TaskCreate, self, {kTaskName, kTaskKey, 0, kTaskRoutine, 0});
    cpu.eax = r;
    frame_leave();
    ret();
}

// (team A, team B, mode, setup id, count) -> 1 when everything loaded, else 0 with everything
// released.
GUEST_FUNCTION(ExtraPlayerSceneLoad, 0x12C2D6) {
    constexpr GuestVa self = gva::ExtraPlayerSceneLoad;
    frame_enter(8);
    const GuestVa descriptor = cpu.ebp - 8;
    bool loaded = false;
    uint32_t shown = 0;
    const uint32_t variant = choose_variant(*this, self);
    GuestVa entry = 0;
    if (call_cdecl(*this, gva::IsInRange1To4, self, {variant}) != 0 && call_cdecl(*this, gva::IsInRange1To2, self, {arg32(2)}) != 0)
        entry = call_cdecl(*this, gva::FindSceneVariant, self, {variant});
    if (entry != 0) {
        const GuestVa pack = call_cdecl(*this, gva::PackLoadInMemory, self, {load32(entry + kVariantPack)});
        const GuestVa previous = call_cdecl(*this, gva::EngTextureGetReadCallback, self);
        call_cdecl(*this, gva::EngTextureSetReadCallback, self, {gva::CreateNamedTextureCallback});
        GuestVa dictionary = 0;
        if (call_cdecl(*this, gva::PackFindEntry, self, {pack, load32(entry + kVariantDictEntry), descriptor}) != 0)
            dictionary = call_cdecl(*this, gva::SlotObjectLoad, self, {kSceneSlot, kMemoryStream, descriptor});
        if (dictionary != 0 && call_cdecl(*this, gva::FillLayerSpecs, self, {entry, arg32(2)}) != 0) {
            const uint32_t layers = call_cdecl(*this, gva::CountLayerSpecs, self);
            const GuestVa group = call_cdecl(*this, gva::EngGroupCreate, self, {1, layers, 3});
            if (group != 0 && call_cdecl(*this, gva::LoadGroupLayers, self, {pack, group, variant, arg32(2)}) != 0) {
                call_cdecl(*this, gva::CreateExtraPlayerModel, self, {group});
                call_cdecl(*this, gva::BuildDirectionRig, self, {group, kDirectionRig, arg32(2), arg32(3)});
                call_cdecl(*this, gva::BindLayerMaterials, self, {group, dictionary});
                call_cdecl(*this, gva::ReleaseDictTextures, self, {dictionary});
                for (uint32_t i = 0; i < arg32(4); ++i) {
                    call_cdecl(*this, gva::AnimateExtraPlayer, self, {kExtraPlayer + kRecordBytes * i});
                    const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {group, i});
                    if (member != 0) call_cdecl(*this, gva::EngGroupSetEnabled, self, {member, 1});
                }
                call_cdecl(*this, gva::EngGroupApplyFlags, self, {group});
                store32(kExtraPlayerGroup, group);
                loaded = true;
            } else if (group != 0) {
                call_cdecl(*this, gva::EngGroupDestroy, self, {group});
            }
        }
        call_cdecl(*this, gva::EngTextureSetReadCallback, self, {previous});
        shown = call_cdecl(*this, gva::LoadShownItems, self, {pack});
        if (pack != 0) call_cdecl(*this, gva::PackFree, self, {pack});
    }
    if (loaded && shown != 0) {
        call_cdecl(*this, gva::SetGameFlags, self, {kSceneFlag});
        cpu.eax = 1;
    } else {
        call_cdecl(*this, gva::ExtraPlayerSceneRelease, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (name, mask name) -> a texture without surface given the name; 0 when none could be made.
GUEST_FUNCTION(CreateNamedTextureCallback, 0x12C6AD) {
    constexpr GuestVa self = gva::CreateNamedTextureCallback;
    frame_enter();
    const GuestVa texture = call_cdecl(*this, gva::EngTextureCreate, self, {0});
    if (texture != 0) call_cdecl(*this, gva::EngTextureSetName, self, {texture, arg32(0)});
    cpu.eax = texture;
    frame_leave();
    ret();
}

// (dictionary): one reference of each of its textures dropped.
GUEST_FUNCTION(ReleaseDictTextures, 0x12DEDC) {
    frame_enter();
    cpu.eax = call_cdecl(*this, gva::EngTexDictForAllTextures, gva::ReleaseDictTextures, {arg32(0), gva::ReleaseTextureCallback, 0});
    frame_leave();
    ret();
}

GUEST_FUNCTION(ReleaseTextureCallback, 0x12DEF4) {
    frame_enter();
    call_cdecl(*this, gva::EngTextureDestroy, gva::ReleaseTextureCallback, {arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// Everything the load made, each tested before it goes and its word cleared after: the flag, the
// record's skeleton copy and model, the group, the rig, the shown items, the two dictionaries and
// the task. A second call changes nothing.
GUEST_FUNCTION(ExtraPlayerSceneRelease, 0x12E668) {
    constexpr GuestVa self = gva::ExtraPlayerSceneRelease;
    frame_enter();
    call_cdecl(*this, gva::ClearGameFlags, self, {kSceneFlag});
    for (uint32_t i = 0; i < kExtraCount; ++i) {
        const GuestVa r = kExtraPlayer + kRecordBytes * i;
        if (load32(r + kRecordSkeleton) != 0) {
            call_cdecl(*this, gva::EngSkeletonDetachNodes, self, {load32(r + kRecordSkeleton)});
            call_cdecl(*this, gva::EngSkeletonDestroy, self, {load32(r + kRecordSkeleton)});
            store32(r + kRecordSkeleton, 0);
        }
        if (load32(r + kRecordNode) != 0) store32(r + kRecordNode, 0);
        if (load32(r + kRecordModel) != 0) {
            call_cdecl(*this, gva::ModelInstanceDestroy, self, {load32(r + kRecordModel)});
            store32(r + kRecordModel, 0);
        }
    }
    if (load32(kExtraPlayerGroup) != 0) {
        call_cdecl(*this, gva::EngGroupDestroy, self, {load32(kExtraPlayerGroup)});
        store32(kExtraPlayerGroup, 0);
    }
    if (load32(kDirectionRig + 32) != 0) {
        call_cdecl(*this, gva::EngNodeDestroy, self, {load32(kDirectionRig + 32)});
        store32(kDirectionRig + 32, 0);
    }
    if (load32(kDirectionRigRoot) != 0) {
        call_cdecl(*this, gva::EngNodeDestroyHierarchy, self, {load32(kDirectionRigRoot)});
        store32(kDirectionRigRoot, 0);
        for (uint32_t k = 0; k < 4; ++k) store32(kDirectionRig + 4 * k, 0);
    }
    store32(kShownItemIndex, 0);
    for (uint32_t k = 0; k < kShownItemCount; ++k) {
        const GuestVa s = kShownItemSlots + kShownSlotBytes * k;
        if (load32(s + 0) != 0) {
            const GuestVa node = load32(load32(s + 0) + kGroupNode);
            if (node != 0 && load32(s + 4) != 0) call_cdecl(*this, gva::EngNodeRemoveChild, self, {node});
            call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(s + 0)});
            store32(s + 0, 0);
        }
        if (load32(s + 4) != 0) {
            call_cdecl(*this, gva::EngNodeDestroy, self, {load32(s + 4)});
            store32(s + 4, 0);
        }
    }
    call_cdecl(*this, gva::SlotObjectRelease, self, {kSceneSlot});
    call_cdecl(*this, gva::SlotObjectRelease, self, {kItemSlot});
    call_cdecl(*this, gva::TaskKillByKey, self, {kTaskKey});
    frame_leave();
    ret();
}

GUEST_FUNCTION(ReleaseExtraPlayer, 0x12E88D) {
    frame_enter();
    call(gva::ExtraPlayerSceneRelease, gva::ReleaseExtraPlayer);
    frame_leave();
    ret();
}
