// The official's group layers: every model a present layer description names is read from the scene
// pack into a carrier model group, whose first model the engine copies into the group's layer
// record; the carrier goes at once. The first skeleton met among the carriers is copied once into
// the shared template the member's own skeleton is copied from. Layer records are numbered in the
// order the present descriptions are met, and each description keeps its number. Every entry of a
// present description must load: a missing one fails the load and leaves the later descriptions
// unloaded. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/official_names.h"
#include "title/setup/skeleton_steps.h"

// A routine of a family beside this one.
GUEST_EXTERN(LoadStreamObject, 0x16145D)       // (stream kind, data) -> model group or 0

// Routines of families above this one.
GUEST_EXTERN(PackFindEntry, 0x074B3B)          // (pack, name, descriptor) -> 1 when found
GUEST_EXTERN(OfficialStoreFirstModel, 0x12D0A6)  // the set-up's own copy of StoreFirstModel

namespace guest {
namespace {
using namespace official;

// The memory stream kind of a pack entry's descriptor, and a model group's node word.
constexpr uint32_t kMemoryStream = 3;

// One description's loop: each entry's (name, kind, entry index) from `entry_args`, loaded into the
// store's layer `layer`; false at the first entry that is missing or fails.
template <typename EntryArgs>
bool load_desc(Routine& rt, GuestVa store, GuestVa desc, uint32_t entries, uint32_t layer, EntryArgs entry_args) {
    for (uint32_t j = 0; j < entries; ++j) {
        const uint32_t e = load32(desc + kDescEntries + 4 * j);
        if (e == 0) return false;
        const auto [name, kind, index] = entry_args(e, j);
        if (call_cdecl(rt, gva::LoadLayerModel, gva::LoadGroupLayers, {arg32(0), store, name, kind, index, layer}) == 0)
            return false;
    }
    return true;
}

struct EntryArgs {
    uint32_t name, kind, index;
};
}  // namespace
}  // namespace guest

// (pack, group, variant, mode) -> 1 when every entry of every present description loaded (1 too for
// a group without its model store, where nothing loads).
GUEST_FUNCTION(LoadGroupLayers, 0x12CD52) {
    constexpr GuestVa self = gva::LoadGroupLayers;
    frame_enter();
    uint32_t layer = 0;
    bool failed = false;
    const GuestVa store = call_cdecl(*this, gva::EngGroupGetPart96, self, {arg32(1)});
    if (store == 0) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    const auto load = [&](GuestVa desc, uint32_t entries, uint32_t layer_word, auto entry_args) {
        if (failed || load32(desc + kDescKey) == 0) return;
        if (!load_desc(*this, store, desc, entries, layer, entry_args)) failed = true;
        store32(desc + layer_word, layer);
        ++layer;
    };
    load(kLayerDesc0, 5, 36, [](uint32_t e, uint32_t) { return EntryArgs{load32(e + 12), load32(e + 16), load32(e + 20)}; });
    load(kLayerDesc1, 4, 32, [](uint32_t e, uint32_t) { return EntryArgs{load32(e + 8), load32(e + 12), load32(e + 16)}; });
    load(kLayerDesc2, 4, 28, [](uint32_t name, uint32_t j) { return EntryArgs{name, 2, j}; });
    cpu.eax = failed ? 0 : 1;
    frame_leave();
    ret();
}

// (pack, store, name, kind, entry index, layer) -> 1 when the entry's first model was installed
// and a skeleton template exists; the carrier is destroyed whenever it was read.
GUEST_FUNCTION(LoadLayerModel, 0x12CFF3) {
    constexpr GuestVa self = gva::LoadLayerModel;
    frame_enter(16);
    const GuestVa descriptor = cpu.ebp - 8, model = cpu.ebp - 12;
    uint32_t result = 0;
    if (arg32(2) != 0 && call_cdecl(*this, gva::PackFindEntry, self, {arg32(0), arg32(2), descriptor}) != 0) {
        const GuestVa carrier = call_cdecl(*this, gva::LoadStreamObject, self, {kMemoryStream, descriptor});
        if (carrier != 0) {
            store32(model, 0);
            call_cdecl(*this, gva::EngModelGroupForAllModels, self, {carrier, gva::OfficialStoreFirstModel, model});
            if (load32(model) != 0 &&
                call_cdecl(*this, gva::EngGroupBuildModel, self, {arg32(1), load32(model), arg32(3), arg32(4), arg32(5)}) != 0)
                result = call_cdecl(*this, gva::EnsureSharedSkeleton, self, {carrier});
            call_cdecl(*this, gva::EngModelGroupDestroy, self, {carrier});
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (model group) -> 1 when the template exists afterwards: copied from the first skeleton found
// while there is none, kept as it is once there is one.
GUEST_FUNCTION(EnsureSharedSkeleton, 0x12D0BE) {
    frame_enter();
    cpu.eax = setup_steps::ensure_skeleton_template(*this, gva::EnsureSharedSkeleton, kSharedSkeletonTemplate, arg32(0),
                                                    gva::FindSkeletonNode);
    frame_leave();
    ret();
}

// (model group) -> its node when that carries a skeleton, else the first one down the chain of
// first children; 0 for none.
GUEST_FUNCTION(FindSkeletonNode, 0x12D120) {
    frame_enter(4);
    cpu.eax = setup_steps::find_skeleton_node(*this, gva::FindSkeletonNode, arg32(0), cpu.ebp - 4, gva::FindSkeletonNodeCallback);
    frame_leave();
    ret();
}

// (child, result word) -> 0, which ends the walk after the first child: the child when it carries
// a skeleton, else the search goes on among its own children.
GUEST_FUNCTION(FindSkeletonNodeCallback, 0x12D176) {
    frame_enter();
    setup_steps::skeleton_node_step(*this, gva::FindSkeletonNodeCallback, arg32(0), arg32(1), gva::FindSkeletonNodeCallback);
    cpu.eax = 0;
    frame_leave();
    ret();
}
