// The table of eight model files of a match scene: each row loaded once with the props
// dictionary current, its first model recorded and given a looping morph, and its side's team
// texture put on its flag materials; the team textures kept in a cache dictionary (slot 7) after
// their first load from the team pack. Each call pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/match/scene_models/scene_models_names.h"

// Routines of lower families that no header names.
GUEST_EXTERN(EngMorphGeomSetInterpolatorCount, 0x1A2540)  // (geometry, count) -> geometry or 0
GUEST_EXTERN(EngMorphGeomSetInterpolator, 0x1A25C6)       // (geometry, index, start, end, time f32)
GUEST_EXTERN(EngMorphModelSetInterpolator, 0x1A26C6)      // (model, index)

// Routines of the set-up and the state objects beside this family.
GUEST_EXTERN(SlotObjectGet, 0x15B590)       // (slot) -> the slot's dictionary or 0
GUEST_EXTERN(SlotObjectReplace, 0x15B5EC)   // (slot, dictionary)
GUEST_EXTERN(SlotObjectLoad, 0x15B629)      // (slot, stream kind, source) -> the slot's dictionary or 0
GUEST_EXTERN(SlotObjectRelease, 0x15B751)   // (slot)
GUEST_EXTERN(TeamGetField04, 0x15ABCB)      // (team) -> the texture name's value, 0 for a bad id
GUEST_EXTERN(TeamGetField1C, 0x15AC8F)      // (team) -> the pack entry's name
GUEST_EXTERN(LoadStreamObject, 0x16145D)    // (stream kind, source) -> a model group or 0

// Routines of families above this one.
GUEST_EXTERN(PackOpenSlot, 0x073F00)        // (file name) -> slot 1..19 or 0
GUEST_EXTERN(PackLoadEntry, 0x074201)       // (slot, entry name, length out) -> data or 0
GUEST_EXTERN(PackCloseSlot, 0x07468A)       // (slot)
GUEST_EXTERN(StoreFirstModel, 0x0A66A5)     // walk callback (model, word) -> 0: the first model stored

using namespace scene_models;

namespace guest {
namespace {
constexpr uint32_t kStreamFile = 2, kStreamMemory = 3;
constexpr uint32_t kMorphTime = float_arg(1.0f);
constexpr uint32_t kTextureRefs = 80, kTextureName = 16, kTeamTextureNameBytes = 32;
// The prefix that marks a flag material's texture.
constexpr char kFlagPrefix[4] = {'F', 'L', 'A', 'G'};
}  // namespace
}  // namespace guest

// (team of side 0, team of side 1): every row's model file loaded with the props dictionary
// current, its first model recorded and looped, the team of its side put on its flag materials;
// every row's clone count cleared; the dictionary that was current made current again.
GUEST_FUNCTION(LoadSceneGroups, 0x0A6570) {
    constexpr GuestVa self = gva::LoadSceneGroups;
    frame_enter(8);
    const GuestVa kept = cpu.ebp - 4, r = cpu.ebp - 8;
    store32(kept, call_cdecl(*this, gva::EngTexDictGetCurrent, self));
    const uint32_t props = call_cdecl(*this, gva::SlotObjectLoad, self, {kPropsSlot, kStreamFile, kPropsFileForTable});
    if (props != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {props});
    for (store32(r, 0); load32(r) < kRows; store32(r, load32(r) + 1)) {
        const GuestVa e = row(load32(r));
        store32(e + kRowModel, 0);
        store32(e + kRowGroup, call_cdecl(*this, gva::LoadStreamObject, self, {kStreamFile, load32(e + kRowFile)}));
        if (load32(e + kRowGroup) != 0) {
            call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(e + kRowGroup), gva::StoreFirstModel, e + kRowModel});
            call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(e + kRowGroup), gva::SetupModelMorphLoop, 0});
            const uint32_t team = load32(e + kRowSide) != 0 ? arg32(1) : arg32(0);
            call_cdecl(*this, gva::LoadTeamTexture, self, {load32(e + kRowGroup), team});
        }
        store32(e + kRowClones, 0);
    }
    call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(kept)});
    frame_leave();
    ret();
}

// (): every loaded row's group destroyed (its clones stay with their records), the props
// dictionary released, and the team texture cache too once no scene model is left.
GUEST_FUNCTION(ReleaseSceneGroups, 0x0A6986) {
    constexpr GuestVa self = gva::ReleaseSceneGroups;
    frame_enter(4);
    const GuestVa r = cpu.ebp - 4;
    for (store32(r, 0); load32(r) < kRows; store32(r, load32(r) + 1)) {
        const GuestVa e = row(load32(r));
        store32(e + kRowModel, 0);
        if (load32(e + kRowGroup) != 0) {
            call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(e + kRowGroup)});
            store32(e + kRowGroup, 0);
        }
    }
    call_cdecl(*this, gva::SlotObjectRelease, self, {kPropsSlot});
    if (load32(kListHead) == 0) call_cdecl(*this, gva::SlotObjectRelease, self, {kCacheSlot});
    frame_leave();
    ret();
}

// Walk callback (model, data) -> 0, so a walk treats only the first model: a geometry of n morph
// targets gets n - 1 interpolators, i - 1 running from target i - 1 to i in time 1 (the engine
// links the last back to the first), and the model starts on the first. A geometry of fewer than
// two targets has nothing to loop over and is left without interpolators.
GUEST_FUNCTION(SetupModelMorphLoop, 0x0A66BD) {
    constexpr GuestVa self = gva::SetupModelMorphLoop;
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    const GuestVa g = load32(arg32(0) + kModelGeometry);
    const int32_t n = g != 0 ? load_s32(g + kGeometryMorphTargets) : 0;
    if (g != 0 && n >= 2) {
        call_cdecl(*this, gva::EngMorphGeomSetInterpolatorCount, self, {g, static_cast<uint32_t>(n - 1)});
        for (store32(i, 1); load_s32(i) < load_s32(g + kGeometryMorphTargets); store32(i, load32(i) + 1))
            call_cdecl(*this, gva::EngMorphGeomSetInterpolator, self, {g, load32(i) - 1, load32(i) - 1, load32(i), kMorphTime});
        call_cdecl(*this, gva::EngMorphModelSetInterpolator, self, {arg32(0), 0});
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (group, team) -> the team's texture put on the group's flag materials, or 0. The name is the
// team's value formatted (at most 31 characters) and upper-cased; the texture comes from the
// cache, or else from the team's pack entry read as a dictionary into slot 8, where it is moved
// into the cache with one reference of its own and the rest of the entry released. The pack is
// closed and slot 8 emptied on every path that opened them.
GUEST_FUNCTION(LoadTeamTexture, 0x0A675E) {
    constexpr GuestVa self = gva::LoadTeamTexture;
    frame_enter(0x3C);
    const GuestVa name = cpu.ebp - 0x20, descriptor = cpu.ebp - 0x28, texture = cpu.ebp - 0x2C, cache = cpu.ebp - 0x30,
                  slot = cpu.ebp - 0x34, value = cpu.ebp - 0x38, dict = cpu.ebp - 0x3C;
    store32(texture, 0);
    store32(value, call_cdecl(*this, gva::TeamGetField04, self, {arg32(1)}));
    if (load32(value) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    // The engine's sprintf, bounded to the 32-byte buffer: the value comes from the team record,
    // which a saved custom team sets, and a longer name is cut to 31 characters.
    guest_barrier();
    guest_vsnprintf(name, kTeamTextureNameBytes, kTeamTextureFormat, value);
    guest_barrier();
    call_cdecl_indirect(*this, load32(eng::kStrToUpper), self, {name});
    store32(cache, call_cdecl(*this, gva::SlotObjectGet, self, {kCacheSlot}));
    if (load32(cache) != 0) {
        store32(texture, call_cdecl(*this, gva::EngTexDictFindTexture, self, {load32(cache), name}));
    } else {
        store32(cache, call_cdecl(*this, gva::EngTexDictCreate, self));
        call_cdecl(*this, gva::SlotObjectReplace, self, {kCacheSlot, load32(cache)});
    }
    if (load32(texture) == 0 && load32(cache) != 0) {
        store32(slot, call_cdecl(*this, gva::PackOpenSlot, self, {kTeamPackFile}));
        if (load32(slot) != 0) {
            const uint32_t entry = call_cdecl(*this, gva::TeamGetField1C, self, {arg32(1)});
            store32(descriptor + 0, call_cdecl(*this, gva::PackLoadEntry, self, {load32(slot), entry, descriptor + 4}));
            if (load32(descriptor + 0) != 0) {
                store32(dict, call_cdecl(*this, gva::SlotObjectLoad, self, {kPackSlot, kStreamMemory, descriptor}));
                if (load32(dict) != 0) {
                    store32(texture, call_cdecl(*this, gva::EngTexDictFindTexture, self, {load32(dict), name}));
                    if (load32(texture) != 0) {
                        call_cdecl(*this, gva::EngTexDictRemoveTexture, self, {load32(texture)});
                        call_cdecl(*this, gva::EngTexDictAddTexture, self, {load32(cache), load32(texture)});
                        store32(load32(texture) + kTextureRefs, load32(load32(texture) + kTextureRefs) + 1);
                    }
                }
                call_cdecl(*this, gva::SlotObjectRelease, self, {kPackSlot});
            }
            call_cdecl(*this, gva::PackCloseSlot, self, {load32(slot)});
        }
    }
    if (load32(texture) != 0)
        call_cdecl(*this, gva::EngModelGroupForAllModels, self, {arg32(0), gva::SetModelFlagTexture, load32(texture)});
    cpu.eax = load32(texture);
    frame_leave();
    ret();
}

// Walk callback (model, texture) -> the model, so the walk visits every model: the texture
// offered to each material of the model's geometry.
GUEST_FUNCTION(SetModelFlagTexture, 0x0A68D4) {
    frame_enter();
    const GuestVa g = load32(arg32(0) + kModelGeometry);
    if (g != 0)
        call_cdecl(*this, gva::EngGeometryForAllMaterials, gva::SetModelFlagTexture, {g, gva::SetMaterialFlagTexture, arg32(1)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// Walk callback (material, texture) -> the material: a material without a texture, or whose
// texture's name begins with "FLAG" (exactly, in capitals), is given the texture.
GUEST_FUNCTION(SetMaterialFlagTexture, 0x0A6903) {
    frame_enter();
    bool replace = true;
    const GuestVa t = load32(arg32(0));
    if (t != 0) {
        for (uint32_t c = 0; c < 4 && replace; ++c)
            if (load8(t + kTextureName + c) != static_cast<uint8_t>(kFlagPrefix[c])) replace = false;
    }
    if (replace) call_cdecl(*this, gva::EngMaterialSetTexture, gva::SetMaterialFlagTexture, {arg32(0), arg32(1)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
