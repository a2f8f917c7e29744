// Building and tearing down a set-up's scene. Part A is the scene group under a root node with
// its light, its render lists and its bounds; part B the two-model backdrop that follows the
// camera; part C the scrolling panels. Each built part is announced by a game flag; a failed
// part is torn down again, parts B and C only where the title's per-id tables ask for it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/files/loader_names.h"
#include "title/match/state/state_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"
#include "title/setup/setup_names.h"
#include "title/state/state_names.h"

// Builds a set-up's scene from its table record and takes it apart again, working on guest memory
// and on locals kept in the guest stack frame. The loader checks the id, makes the record's
// dictionary current, colours and turns the light, loads the group and has its render lists built;
// only then are the backdrop and the panels tried. What is built is held in fixed guest words
// rather than returned, so the release routine can find and free a partly built scene from a mask
// of parts. The game flags record which parts stand, and the shared dictionary is released only
// when none of the three flags is left.
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(Vec3AngleYZ, 0x06E96C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
// The backdrop loader's own copy of ReturnZero, the read callback while the backdrop loads.
GUEST_EXTERN(BackdropReadNothing, 0x152232)

// Routines of the flow beside this family.
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(ClearGroundArea, 0x0F1681)
GUEST_EXTERN(PointFieldBuild, 0x06F9D0)
GUEST_EXTERN(PointFieldRelease, 0x06FC63)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace scene;

namespace guest {
namespace {
constexpr uint32_t kStreamKind = 2, kDictionaryKind = 2, kGroupModeFlagWalk = 2;
// The same bits serve as game flags and as the release mask, so both uses must change together.
// All three make 0x1C0.
constexpr uint32_t kPartA = 0x40, kPartB = 0x80, kPartC = 0x100, kAllParts = kPartA | kPartB | kPartC;
constexpr uint32_t kWorldOffset = 68;
constexpr GuestVa kLightScale = 0x231F90, kLightOffset = 0x232268;
constexpr uint32_t kMinus90 = 0xC2B40000;  // -90.0f
constexpr uint32_t kRotateReplace = 0, kCombinePostConcat = 2;
// The matrix starts 16 bytes into the node and its position 48 bytes into the matrix, so the
// position is at node + 64.
constexpr uint32_t kModelNodeMatrixPosition = 16 + 48;
constexpr uint32_t kLightNode = 4, kGroupNode = 4, kCameraNode = 4;
// The engine string table's case-insensitive compare (its slot 10).
constexpr GuestVa kStringCompareSlot = 0x3F3238;
constexpr GuestVa kBackdropTextureA = 0x2BC73C, kBackdropTextureB = 0x2BC744;
constexpr GuestVa kBackdropModelA = 0x2BC72C, kBackdropModelB = 0x2BC734;
// 4 entries of 12 bytes make 48; the count word in front of the entries is not included.
constexpr uint32_t kJumboEntriesBytes = kJumboTotal * kJumboEntryBytes;

// The per-id switches after a failed part: a byte per id (from 1) choosing one of two targets.
struct PartSwitch {
    // The byte at bytes + (id - 1) is an index into jumps; the address found there is compared
    // with keep and tear_down to learn the choice.
    GuestVa bytes, jumps, keep, tear_down;
};
// The 44 bytes run from 0x150F1C to 0x150F47, one for each id from 1 to 44, and the next switch's
// jump table starts right after them.
constexpr PartSwitch kSwitchB = {0x150F1C, 0x150F14, 0x150E42, 0x150E4B};
constexpr PartSwitch kSwitchC = {0x150F50, 0x150F48, 0x150EA7, 0x150EB0};

// The axis (1, 0, 0) or (0, 1, 0) in a frame slot.
void put_axis(GuestVa v, uint32_t axis) {
    // Writes three floats, so the slot at v needs 12 bytes.
    for (uint32_t c = 0; c < 3; ++c) storef32(v + 4 * c, c == axis ? 1.0f : 0.0f);
}

// A render list's block freed, its pointer and count cleared.
void free_list(Routine& rt, GuestVa list, GuestVa self) {
    // An empty list returns here, which lets a release run on lists that were never built or are
    // already freed.
    if (load32(list) == 0) return;
    call_cdecl(rt, gva::TitleFree, self, {load32(list)});
    store32(list, 0);
    store32(list + 4, 0);
}

// A group under its own node: the node taken off, the group destroyed, the node destroyed.
void destroy_group(Routine& rt, GuestVa group, GuestVa node, GuestVa self) {
    // Both arguments are addresses of the words that hold the pointers, so that they can be
    // cleared here. Either word may be zero: a group whose own node was never created is still
    // destroyed.
    if (load32(group) != 0) {
        if (load32(load32(group) + kGroupNode) != 0 && load32(node) != 0)
            call_cdecl(rt, gva::EngNodeRemoveChild, self, {load32(load32(group) + kGroupNode)});
        call_cdecl(rt, gva::EngModelGroupDestroy, self, {load32(group)});
        store32(group, 0);
    }
    // The parent node goes last, once the group has been taken off it.
    if (load32(node) != 0) {
        call_cdecl(rt, gva::EngNodeDestroy, self, {load32(node)});
        store32(node, 0);
    }
}
}  // namespace
}  // namespace guest

// (id) -> 1 when all three parts were built.
GUEST_FUNCTION(LoadSetupRenderModels, 0x150B9E) {
    constexpr GuestVa self = gva::LoadSetupRenderModels;
    frame_enter(36);
    // Nine 4-byte locals fill the 36-byte frame. These names are guest addresses, so each value is
    // read with load32 and written with store32.
    const GuestVa ok_a = cpu.ebp - 4, ok_b = cpu.ebp - 8, ok_c = cpu.ebp - 12, cb = cpu.ebp - 16,
                  attached = cpu.ebp - 20, prev = cpu.ebp - 24, dict = cpu.ebp - 28, world = cpu.ebp - 32,
                  anchor = cpu.ebp - 36;
    // For id 1 this gives 0x2BB000 + 116 = 0x2BB074. Only the address is computed here; the record
    // is not read until the id has passed its check.
    store32(anchor, setup_anchor(arg32(0)));
    // Negative offsets rely on unsigned wrap-around: for id 1, a(-0x18) is 0x2BB05C, the start of
    // the record. The helpers receive that start and add 0x18 to get back to the anchor.
    const auto a = [&](int32_t offset) { return load32(anchor) + static_cast<uint32_t>(offset); };
    store32(ok_a, 0);
    store32(ok_b, 0);
    store32(ok_c, 0);
    store32(cb, 0);
    store32(attached, 0);
    store32(world, call_cdecl(*this, gva::GetTitleWorld, self));
    // The build needs a world, a valid id and a clear part A flag. If it is skipped, all three
    // results stay 0 and the code after it takes the failure paths.
    if (load32(world) != 0 && call_cdecl(*this, gva::IsValidSetupId, self, {arg32(0)}) != 0 &&
        call_cdecl(*this, gva::TestGameFlags, self, {guest::kPartA}) == 0) {
        // The current dictionary is remembered because the set-up's own replaces it during the
        // load; it is put back at the end of this block.
        store32(prev, call_cdecl(*this, gva::EngTexDictGetCurrent, self));
        store32(dict, load32(a(kSetupDictionaryName)) != 0
                          ? call_cdecl(*this, gva::SlotObjectLoad, self,
                                       {kSetupDictionarySlot, guest::kDictionaryKind, load32(a(kSetupDictionaryName))})
                          : 0);
        if (load32(dict) != 0) {
            call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(dict)});
            call_cdecl(*this, gva::EngTexDictForAllTextures, self, {load32(dict), gva::MarkNamedTextureSurface, 0});
        }
        // The first callback's result is kept for the second one, which receives it beside the id.
        // Without a first callback the second gets 0.
        if (load32(a(kSetupFirstCallback)) != 0)
            store32(cb, call_cdecl_indirect(*this, load32(a(kSetupFirstCallback)), self));
        call_cdecl(*this, gva::SetupSceneLight, self, {a(-0x18)});
        // Stored in the global at once, so a failure further on still leaves the group where the
        // release routine looks for it.
        store32(kSceneGroup, call_cdecl(*this, gva::LoadStreamObject, self, {guest::kStreamKind, load32(a(kSetupGroupName))}));
        if (load32(kSceneGroup) != 0) {
            store32(kSceneRoot, call_cdecl(*this, gva::EngNodeCreate, self));
            // Without both nodes the group stays unattached. The lists are still built, but part A
            // then counts as failed, because its result is taken from this flag.
            if (load32(kSceneRoot) != 0 && load32(load32(kSceneGroup) + guest::kGroupNode) != 0) {
                call_cdecl(*this, gva::EngNodeAddChild, self,
                           {load32(kSceneRoot), load32(load32(kSceneGroup) + guest::kGroupNode)});
                store32(attached, 1);
            }
            // Copies three words from world + 68, +72 and +76; PlaceSceneRoot later moves the root
            // by them.
            for (uint32_t c = 0; c < 12; c += 4) store32(kSceneOffset + c, load32(load32(world) + guest::kWorldOffset + c));
            // The mode is compared as a whole value, not tested as a bit, so a mode of 3 would not
            // start this walk.
            if (load32(a(kSetupGroupMode)) == guest::kGroupModeFlagWalk)
                call_cdecl(*this, gva::EngModelGroupForAllModels, self,
                           {load32(kSceneGroup), gva::ClearModelGeometryFlag20, 0});
            // If the lists cannot be built, the backdrop, the panels and the second callback are
            // skipped and all three results remain 0.
            if (call_cdecl(*this, gva::BuildRenderLists, self, {load32(kSceneGroup)}) != 0) {
                store32(ok_b, call_cdecl(*this, gva::LoadSceneBackdrop, self, {a(-0x18)}));
                store32(ok_c, call_cdecl(*this, gva::BuildPanelBatch, self, {arg32(0), a(-0x18)}));
                if (load32(a(kSetupSecondCallback)) != 0)
                    call_cdecl_indirect(*this, load32(a(kSetupSecondCallback)), self, {arg32(0), load32(cb)});
                call(gva::FindEffectTextures, self);
                store32(ok_a, load32(attached));
            }
            // The entries are emptied before the scan, so no pointers from an earlier group remain
            // in them. This runs even when the list build failed.
            call_cdecl(*this, gva::CrtMemset, self, {kJumboEntries, 0, guest::kJumboEntriesBytes});
            call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(kSceneGroup), gva::ScanModelForJumbo, 0});
        }
        // Reached even when the group did not load; PlaceSceneRoot checks the root for zero
        // itself.
        call(gva::PlaceSceneRoot, self);
        call(gva::UpdateSceneBounds, self);
        call(gva::PointFieldBuild, self);
        call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(prev)});
    }

    // The flag is set only once the part is complete. On failure the release routine frees
    // whatever the attempt left in the globals.
    if (load32(ok_a) != 0)
        call_cdecl(*this, gva::SetGameFlags, self, {guest::kPartA});
    else
        call_cdecl(*this, gva::ReleaseSetupRenderModels, self, {guest::kPartA});
    // Whether a failed part is torn down: always for ids outside the tables, else as the id's
    // byte chooses; a target the tables should not hold is followed as the title's jump.
    const uint32_t index = arg32(0) - 1;
    // ok holds the address of the result slot, which is read inside the loop.
    const struct {
        guest::PartSwitch sw;
        GuestVa ok;
        uint32_t part;
    } parts[] = {{guest::kSwitchB, ok_b, guest::kPartB}, {guest::kSwitchC, ok_c, guest::kPartC}};
    for (const auto& [sw, ok, part] : parts) {
        bool tear_down = true;
        // The subtraction is unsigned, so id 0 becomes 0xFFFFFFFF and falls outside along with ids
        // above 44, while id 44 gives index 43, the last byte. Outside ids keep the default,
        // tearing down.
        if (index <= kSetupLastId - 1) {
            const GuestVa target = jump_table_entry(sw.jumps, load8(sw.bytes + index));
            if (target != sw.keep && target != sw.tear_down) {
                call_indirect(target, self);
                frame_leave();
                return ret();
            }
            tear_down = target == sw.tear_down;
        }
        // A built part is flagged whatever the table says; the choice matters only for a failed
        // one. When the table says keep, the failed part is neither flagged nor freed, and what it
        // left stays until a release names that part.
        if (load32(ok) != 0)
            call_cdecl(*this, gva::SetGameFlags, self, {part});
        else if (tear_down)
            call_cdecl(*this, gva::ReleaseSetupRenderModels, self, {part});
    }
    // A result of 0 does not mean that nothing stands: with part A built and no backdrop the
    // result is 0, yet flag 0x40 is set.
    cpu.eax = load32(ok_a) != 0 && load32(ok_b) != 0 && load32(ok_c) != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (record): the directional light coloured from the set-up and turned to its direction.
GUEST_FUNCTION(SetupSceneLight, 0x15108B) {
    constexpr GuestVa self = gva::SetupSceneLight;
    frame_enter(36);
    // Two 12-byte axes and three words fill the 36 bytes.
    const GuestVa axis_x = cpu.ebp - 12, axis_y = cpu.ebp - 24, light = cpu.ebp - 28, angle_a = cpu.ebp - 32,
                  angle_b = cpu.ebp - 36;
    // The argument is the record's start. The light's direction lies at the anchor itself and its
    // colour 12 bytes further on.
    const auto anchor = [&] { return arg32(0) + 0x18; };
    guest::put_axis(axis_x, 0);
    guest::put_axis(axis_y, 1);
    store32(light, call_cdecl(*this, gva::GetDirectionalLight, self));
    // The light is turned only if it has a node and took the colour; otherwise its old direction
    // stays.
    if (load32(light) != 0 && load32(load32(light) + guest::kLightNode) != 0 &&
        call_cdecl(*this, gva::EngLightSetColor, self, {load32(light), anchor() + kSetupColour0}) != 0) {
        // The angle comes back on the floating-point stack. It is scaled there and popped into its
        // slot before the next call, so the two results never share the stack.
        call_cdecl(*this, gva::Vec3AngleYZ, self, {anchor()});
        fmul(K(guest::kLightScale));
        fstp_f32(angle_a);
        call_cdecl(*this, gva::Vec3AngleXZ, self, {anchor()});
        fmul(K(guest::kLightScale));
        // Only the second angle, taken in the XZ plane, gets an offset after scaling.
        fadd(K(guest::kLightOffset));
        fstp_f32(angle_b);
        // The x rotation replaces the node's old one, so repeated loads do not add up. The y
        // rotation is then applied after it; swapping the two calls would lose the y turn and
        // change the direction.
        call_cdecl(*this, gva::EngNodeRotate, self,
                   {load32(load32(light) + guest::kLightNode), axis_x, load32(angle_a), guest::kRotateReplace});
        call_cdecl(*this, gva::EngNodeRotate, self,
                   {load32(load32(light) + guest::kLightNode), axis_y, load32(angle_b), guest::kCombinePostConcat});
    }
    frame_leave();
    ret();
}

// The scene root turned upright and moved by the scene offset.
GUEST_FUNCTION(PlaceSceneRoot, 0x152004) {
    constexpr GuestVa self = gva::PlaceSceneRoot;
    frame_enter(12);
    const GuestVa axis = cpu.ebp - 12;
    guest::put_axis(axis, 0);
    if (load32(kSceneRoot) != 0) {
        // A quarter turn about x exchanges the y and z axes, up to sign. Replacing the matrix lets
        // this routine run again without turning the root twice.
        call_cdecl(*this, gva::EngNodeRotate, self, {load32(kSceneRoot), axis, guest::kMinus90, guest::kRotateReplace});
        // Applied after the rotation, so the offset itself is not rotated.
        call_cdecl(*this, gva::EngNodeTranslate, self, {load32(kSceneRoot), kSceneOffset, guest::kCombinePostConcat});
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(kSceneRoot)});
    }
    frame_leave();
    ret();
}

// (record) -> 1 when the backdrop's two models were found and attached. Nothing is read from
// outside the dictionary while the backdrop loads.
GUEST_FUNCTION(LoadSceneBackdrop, 0x15206A) {
    constexpr GuestVa self = gva::LoadSceneBackdrop;
    frame_enter(24);
    const GuestVa t_a = cpu.ebp - 4, t_b = cpu.ebp - 8, result = cpu.ebp - 12, dict = cpu.ebp - 16, old = cpu.ebp - 20,
                  n = cpu.ebp - 24;
    const auto anchor = [&] { return arg32(0) + 0x18; };
    store32(t_a, 0);
    store32(t_b, 0);
    store32(result, 0);
    const auto finish = [&] {
        cpu.eax = load32(result);
        frame_leave();
        ret();
    };
    // A set-up without a backdrop name returns 0 here, before anything has been changed.
    if (load32(anchor() + static_cast<uint32_t>(kSetupBackdropName)) == 0) return finish();
    store32(dict, call_cdecl(*this, gva::SlotObjectGet, self, {kSetupDictionarySlot}));
    if (load32(dict) != 0) {
        store32(t_a, call_cdecl(*this, gva::EngTexDictFindTexture, self, {load32(dict), guest::kBackdropTextureA}));
        store32(t_b, call_cdecl(*this, gva::EngTexDictFindTexture, self, {load32(dict), guest::kBackdropTextureB}));
    }
    // One texture is enough to go on. This exit comes before the read callback is changed, so it
    // has nothing to restore.
    if (load32(t_a) == 0 && load32(t_b) == 0) return finish();
    // From here on every path must reach the call that puts the old callback back, so no early
    // return belongs below this line.
    store32(old, call_cdecl(*this, gva::EngTextureGetReadCallback, self));
    call_cdecl(*this, gva::EngTextureSetReadCallback, self, {gva::BackdropReadNothing});
    store32(kBackdropGroup, call_cdecl(*this, gva::LoadStreamObject, self,
                                       {guest::kStreamKind, load32(anchor() + static_cast<uint32_t>(kSetupBackdropName))}));
    if (load32(kBackdropGroup) != 0) {
        store32(n, 0);
        // n is passed as an address: the callback counts each model there and files the two named
        // ones in the globals.
        call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(kBackdropGroup), gva::FindBackdropModelsCallback, n});
        // Exactly two models are required, both recognised by name. A third model makes the count
        // 3, so no node is created and the result stays 0.
        if (load32(n) == 2 && load32(kSingleModelA) != 0 && load32(kSingleModelB) != 0) {
            store32(kBackdropNode, call_cdecl(*this, gva::EngNodeCreate, self));
            if (load32(kBackdropNode) != 0 && load32(load32(kBackdropGroup) + guest::kGroupNode) != 0) {
                call_cdecl(*this, gva::EngNodeAddChild, self,
                           {load32(kBackdropNode), load32(load32(kBackdropGroup) + guest::kGroupNode)});
                store32(result, 1);
            }
        }
        // Runs after the two-model check on purpose of order: a model without its texture is
        // cleared here, so clearing it earlier would make the check fail. The result can therefore
        // be 1 with only one model left.
        for (const auto& [model, texture] : {std::pair{kSingleModelA, t_a}, std::pair{kSingleModelB, t_b}}) {
            if (load32(texture) == 0)
                store32(model, 0);
            else if (load32(model) != 0 && load32(load32(model) + kModelGeometry) != 0)
                call_cdecl(*this, gva::EngGeometryForAllMaterials, self,
                           {load32(load32(model) + kModelGeometry), gva::SetMaterialTextureCallback, load32(texture)});
        }
        call(gva::PlaceBackdropNode, self);
    }
    call_cdecl(*this, gva::EngTextureSetReadCallback, self, {load32(old)});
    finish();
}

// (model, counter) -> model: the backdrop's two models by the first name of their node's user
// data; every model counted.
GUEST_FUNCTION(FindBackdropModelsCallback, 0x152239) {
    constexpr GuestVa self = gva::FindBackdropModelsCallback;
    frame_enter(4);
    const GuestVa name = cpu.ebp - 4;
    store32(name, 0);
    const GuestVa node = load32(arg32(0) + kModelNode);
    if (node != 0) {
        const uint32_t count = call_cdecl(*this, gva::EngNodeGetDataArrayCount, self, {node});
        // Stops at the first array that exists, even if its first element is zero; later arrays
        // are not searched.
        for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(count); ++i) {
            const GuestVa array = call_cdecl(*this, gva::EngNodeGetDataArray, self, {node, i});
            if (array != 0) {
                store32(name, call_cdecl(*this, gva::EngDataArrayGetElement, self, {array, 0}));
                break;
            }
        }
    }
    const auto is = [&](GuestVa text) {
        // The compare returns 0 for equal strings. It is reached through a pointer in guest
        // memory, so that slot must be filled before the walk.
        return call_cdecl_indirect(*this, load32(guest::kStringCompareSlot), self, {load32(name), text}) == 0;
    };
    if (load32(name) != 0) {
        if (is(guest::kBackdropModelA)) {
            // The first model with the name wins. This relies on the word being zero before the
            // load, which the release of part B sees to.
            if (load32(kSingleModelA) == 0) store32(kSingleModelA, arg32(0));
        } else if (is(guest::kBackdropModelB)) {
            if (load32(kSingleModelB) == 0) store32(kSingleModelB, arg32(0));
        }
    }
    // Counts unnamed and duplicate models too, which is what lets the caller reject a group with
    // extra models.
    store32(arg32(1), load32(arg32(1)) + 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (material, texture) -> material.
GUEST_FUNCTION(SetMaterialTextureCallback, 0x15231D) {
    frame_enter();
    call_cdecl(*this, gva::EngMaterialSetTexture, gva::SetMaterialTextureCallback, {arg32(0), arg32(1)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// The backdrop node turned upright and moved to the current camera's position.
GUEST_FUNCTION(PlaceBackdropNode, 0x15233E) {
    constexpr GuestVa self = gva::PlaceBackdropNode;
    frame_enter(16);
    const GuestVa axis = cpu.ebp - 12, camera = cpu.ebp - 16;
    guest::put_axis(axis, 0);
    if (load32(kBackdropNode) != 0) {
        // Replacing the old matrix keeps the camera positions of repeated calls from adding up.
        call_cdecl(*this, gva::EngNodeRotate, self, {load32(kBackdropNode), axis, guest::kMinus90, guest::kRotateReplace});
        store32(camera, call_cdecl(*this, gva::GetCurrentCamera, self));
        // With no camera, or a camera without a node, the backdrop is only turned and not moved.
        if (load32(camera) != 0 && load32(load32(camera) + guest::kCameraNode) != 0)
            call_cdecl(*this, gva::EngNodeTranslate, self,
                       {load32(kBackdropNode), load32(load32(camera) + guest::kCameraNode) + guest::kModelNodeMatrixPosition,
                        guest::kCombinePostConcat});
    }
    frame_leave();
    ret();
}

// (mask): the parts named by the mask freed; the dictionary and the big screens' own surfaces
// go back once no part remains.
GUEST_FUNCTION(ReleaseSetupRenderModels, 0x1548F1) {
    constexpr GuestVa self = gva::ReleaseSetupRenderModels;
    frame_enter();
    if (arg32(0) & guest::kPartA) {
        // Cleared before anything is freed, and in time for the check of remaining flags near the
        // end.
        call_cdecl(*this, gva::ClearGameFlags, self, {guest::kPartA});
        // The table holds texture pointers, so the surfaces go back before the group and, later,
        // the dictionary are released.
        call(gva::RestoreJumboSurfaces, self);
        guest::destroy_group(*this, kSceneGroup, kSceneRoot, self);
        // Nine of the ten lists belong to part A: these six and the three below. kList24 is freed
        // with part C.
        for (const GuestVa list : {kList2C, kList34, kList3C, kList44, kList4C, kList6C})
            guest::free_list(*this, list, self);
        // The pointer must be tested before free_list clears it, since it also decides whether the
        // UV scrolls are released. The ground area below follows the same pattern.
        if (load32(kList5C) != 0) {
            guest::free_list(*this, kList5C, self);
            call(gva::ReleaseUvScrolls, self);
        }
        if (load32(kList54) != 0) {
            guest::free_list(*this, kList54, self);
            call(gva::ClearGroundArea, self);
        }
        guest::free_list(*this, kList64, self);
        call(gva::PointFieldRelease, self);
    }
    if (arg32(0) & guest::kPartB) {
        call_cdecl(*this, gva::ClearGameFlags, self, {guest::kPartB});
        guest::destroy_group(*this, kBackdropGroup, kBackdropNode, self);
        // These pointed into the group just destroyed. Zeroing them also lets the next load's name
        // search fill them again.
        store32(kSingleModelB, 0);
        store32(kSingleModelA, 0);
    }
    if (arg32(0) & guest::kPartC) {
        call_cdecl(*this, gva::ClearGameFlags, self, {guest::kPartC});
        guest::free_list(*this, kList24, self);
        call(gva::FreePanelQuads, self);
        if (load32(kPanelVertices) != 0) {
            call_cdecl(*this, gva::TitleFree, self, {load32(kPanelVertices)});
            store32(kPanelVertices, 0);
            store32(kPanelVertexCount, 0);
        }
        // Only the reference is dropped; the texture is not freed here.
        store32(kPanelTexture, 0);
    }
    // The flags are read afresh after the clearing above. Releasing 0x40 while 0x80 is still set
    // leaves a non-zero result, so the dictionary stays for the backdrop.
    if ((call_cdecl(*this, gva::GetGameFlags, self) & guest::kAllParts) == 0) {
        // Needed for a release without part A; after one with part A the table is already empty
        // and this does nothing.
        call(gva::RestoreJumboSurfaces, self);
        call_cdecl(*this, gva::SlotObjectRelease, self, {kSetupDictionarySlot});
    }
    // Called whatever the mask, not just for part A.
    call(gva::ClearSceneBounds, self);
    frame_leave();
    ret();
}

// The big screens' own surfaces put back and the table emptied.
GUEST_FUNCTION(RestoreJumboSurfaces, 0x154C57) {
    constexpr GuestVa self = gva::RestoreJumboSurfaces;
    // Visits all four entries regardless of the count.
    for (uint32_t i = 0; i < kJumboTotal; ++i) {
        const GuestVa e = kJumboEntries + kJumboEntryBytes * i;
        // Non-zero only while a foreign surface is attached. Clearing it afterwards keeps a second
        // call from setting the surface again.
        if (load32(e + kJumboOwnSurface) != 0) {
            call_cdecl(*this, gva::EngTextureSetSurface, self, {load32(e + kJumboTexture), load32(e + kJumboOwnSurface)});
            store32(e + kJumboOwnSurface, 0);
        }
        store32(e + kJumboTexture, 0);
        store32(e + kJumboMaterial, 0);
    }
    store32(kJumboCount, 0);
    ret();
}

// The panel quads freed, each link read before its record goes.
GUEST_FUNCTION(FreePanelQuads, 0x154CE4) {
    constexpr GuestVa self = gva::FreePanelQuads;
    frame_enter(8);
    const GuestVa quad = cpu.ebp - 4, next = cpu.ebp - 8;
    for (store32(quad, load32(kPanelQuads)); load32(quad) != 0; store32(quad, load32(next))) {
        store32(next, load32(load32(quad) + kPanelQuadNext));
        call_cdecl(*this, gva::TitleFree, self, {load32(quad)});
    }
    // With the head cleared, a repeated call finds an empty chain.
    store32(kPanelQuads, 0);
    frame_leave();
    ret();
}
