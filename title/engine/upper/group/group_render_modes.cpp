// The group's render modes: ten 12-byte entries {pipeline, begin callback, end callback} from
// guest 0x3F2E80, filled once when the module first opens; a model points at its entry from
// word +108. Six modes are made: lit, world, node shadow, lit and shadow, shadow only, kind 1.
// Four of them run pipelines built here around one standard render node whose callback words
// are the group's; the world and kind-1 modes run the pipelines of the world library and of the
// rendering module.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/upper/group/group_names.h"

GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)

namespace guest::group {
namespace {
using namespace eng_group;

// The world library's part offset static and the word of its part that holds its current
// pipeline; the rendering module's pipeline word.
constexpr GuestVa kWorldPartOffset = 0x3F3038;
constexpr uint32_t kWorldPartPipeline = 0x40;
constexpr GuestVa kRenderingPipeline = 0x3BCA34;

GuestVa world_pipeline() { return load32(eng::kGlobals + load32(kWorldPartOffset) + kWorldPartPipeline); }

// A pipeline of one standard render node carrying the callback words (each may be 0), or 0. A
// pipeline whose node could not be inserted, built or found is destroyed rather than given
// callback words through a missing node.
GuestVa build_pipeline(Routine& rt, GuestVa instance, GuestVa lighting, GuestVa render, GuestVa self) {
    rt.call(gva::EngPipelineCreate, self);
    const GuestVa p = cpu.eax;
    if (p == 0) return 0;
    GuestVa node = 0;
    if (call_cdecl(rt, gva::EngPipelineLock, self, {p}) != 0) {
        rt.call(gva::EngGetRenderNodeDefinition, self);
        const GuestVa definition = cpu.eax;
        push32(0);
        push32(definition);
        push32(0);
        push32(p);
        rt.call(gva::EngPipelineInsertNodes, self);
        pop_args(16);
        if (cpu.eax != 0 && call_cdecl(rt, gva::EngPipelineUnlock, self, {p}) != 0) {
            push32(0);
            push32(0);
            push32(load32(definition));
            push32(p);
            rt.call(gva::EngPipelineFindNode, self);
            pop_args(16);
            node = cpu.eax;
        }
    }
    if (node == 0) {
        call_cdecl(rt, gva::EngPipelineDestroy, self, {p});
        return 0;
    }
    if (instance != 0) call_cdecl(rt, gva::EngRenderNodeSetWord0, self, {node, instance});
    call_cdecl(rt, gva::EngRenderNodeSetWord1, self, {node, 0});
    if (lighting != 0) call_cdecl(rt, gva::EngRenderNodeSetWord2, self, {node, lighting});
    if (render != 0) call_cdecl(rt, gva::EngRenderNodeSetWord3, self, {node, render});
    return p;
}

// Adds the mode and keeps its index; a mode without a pipeline is not added (index -1), so the
// look-ups answer 0 for it and no later mode shares its entry.
void add_mode(Routine& rt, GuestVa index_static, GuestVa pipeline, GuestVa begin, GuestVa end, GuestVa self) {
    store32(index_static, pipeline != 0 ? call_cdecl(rt, gva::EngGroupAddRenderMode, self, {pipeline, begin, end}) : kNoSet);
}

// The pipeline of a mode already made, read again (the world and kind-1 modes run pipelines of
// other modules, which may have been rebuilt since).
void refresh_mode(GuestVa index_static, GuestVa pipeline) {
    if (const GuestVa entry = mode_entry(index_static)) store32(entry, pipeline);
}

// The six index statics are all 0 only before the first set-up: afterwards at most one of them
// names entry 0 and the others hold other indices or -1.
bool modes_made() {
    for (GuestVa va : {kLitModeIndex, kWorldModeIndex, kNodeShadowModeIndex, kLitShadowModeIndex, kShadowOnlyModeIndex,
                       kKind1ModeIndex})
        if (load32(va) != 0) return true;
    return false;
}

void set_mode(GuestVa entry) {
    store32(stack_arg32(0) + kModelMode, entry);
    cpu.eax = stack_arg32(0);
    ret();
}

GuestVa kind_mode(uint32_t kind) {
    if (kind == 1) return mode_entry(kKind1ModeIndex);
    if (kind == 2) return mode_entry(kLitModeIndex);
    return 0;
}
}  // namespace
}  // namespace guest::group

// (pipeline, begin, end) -> the index of the first free entry, or -1 with nothing changed when
// all ten are taken. An entry given pipeline 0 stays free.
GUEST_FUNCTION(EngGroupAddRenderMode, 0x1759D9) {
    using namespace eng_group;
    uint32_t result = kNoSet;
    for (uint32_t i = 0; i < kRenderModeCount; ++i) {
        const GuestVa entry = kRenderModes + kRenderModeSize * i;
        if (load32(entry) != 0) continue;
        store32(entry + 0, stack_arg32(0));
        store32(entry + 4, stack_arg32(1));
        store32(entry + 8, stack_arg32(2));
        result = i;
        break;
    }
    cpu.eax = result;
    ret();
}

// (index) -> the entry, its pipeline destroyed and its words cleared.
GUEST_FUNCTION(EngGroupRemoveRenderMode, 0xFE12422C) {
    using namespace eng_group;
    const GuestVa entry = kRenderModes + kRenderModeSize * stack_arg32(0);
    if (load32(entry) != 0) call_cdecl(*this, gva::EngPipelineDestroy, gva::EngGroupRemoveRenderMode, {load32(entry)});
    for (uint32_t w = 0; w < 3; ++w) store32(entry + 4 * w, 0);
    cpu.eax = entry;
    ret();
}

GUEST_FUNCTION(EngGroupGetKindRenderMode, 0xFE12421C) {
    cpu.eax = group::kind_mode(stack_arg32(0));
    ret();
}

// (kind, variant): kind 2 lit-and-shadow (variant not 0) or shadow only, kind 1 with variant 0
// node shadow, else 0.
GUEST_FUNCTION(EngGroupGetVariantRenderMode, 0xFE124220) {
    using namespace eng_group;
    const uint32_t kind = stack_arg32(0), variant = stack_arg32(1);
    GuestVa entry = 0;
    if (kind == 2) entry = group::mode_entry(variant != 0 ? kLitShadowModeIndex : kShadowOnlyModeIndex);
    else if (kind == 1 && variant == 0) entry = group::mode_entry(kNodeShadowModeIndex);
    cpu.eax = entry;
    ret();
}

GUEST_FUNCTION(EngGroupGetLitRenderMode, 0xFE124224) {
    cpu.eax = group::mode_entry(eng_group::kLitModeIndex);
    ret();
}
GUEST_FUNCTION(EngGroupGetWorldRenderMode, 0xFE124228) {
    cpu.eax = group::mode_entry(eng_group::kWorldModeIndex);
    ret();
}

GUEST_FUNCTION(EngGroupModelSetLitMode, 0xFE124210) { group::set_mode(group::mode_entry(eng_group::kLitModeIndex)); }
GUEST_FUNCTION(EngGroupModelSetWorldMode, 0xFE124214) { group::set_mode(group::mode_entry(eng_group::kWorldModeIndex)); }
GUEST_FUNCTION(EngGroupModelSetKindMode, 0xFE124218) { group::set_mode(group::kind_mode(stack_arg32(1))); }

// The set-ups of the module's first open, in this order: lit, world, shadows, kind 1.
GUEST_FUNCTION(EngGroupSetupLitMode, 0xFE124200) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupSetupLitMode;
    store32(kLitPipeline, group::build_pipeline(*this, gva::EngGroupInstanceSkinned, gva::EngGroupLightGather,
                                                gva::EngGroupRenderLit, self));
    group::add_mode(*this, kLitModeIndex, load32(kLitPipeline), gva::EngGroupLitModeBegin, gva::EngGroupLitModeEnd,
                    self);
    cpu.eax = 1;
    ret();
}

// The world library's pipeline is read at this moment.
GUEST_FUNCTION(EngGroupSetupWorldMode, 0xFE124204) {
    group::add_mode(*this, eng_group::kWorldModeIndex, group::world_pipeline(), 0, 0, gva::EngGroupSetupWorldMode);
    cpu.eax = 1;
    ret();
}

// () -> 1 when the node-shadow pipeline was built. The shaders' creation is not checked.
GUEST_FUNCTION(EngGroupSetupShadowModes, 0xFE124208) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupSetupShadowModes;
    group::create_shaders(*this, self);
    store32(kNodeShadowPipeline, group::build_pipeline(*this, 0, 0, gva::EngGroupRenderNodeShadow, self));
    group::add_mode(*this, kNodeShadowModeIndex, load32(kNodeShadowPipeline), gva::EngGroupNodeShadowModeBegin,
                    gva::EngGroupNodeShadowModeEnd, self);
    store32(kLitShadowPipeline, group::build_pipeline(*this, gva::EngGroupInstanceSkinned, gva::EngGroupLightGather,
                                                      gva::EngGroupRenderLitShadow, self));
    group::add_mode(*this, kLitShadowModeIndex, load32(kLitShadowPipeline), gva::EngGroupLitShadowModeBegin,
                    gva::EngGroupLitShadowModeEnd, self);
    store32(kShadowOnlyPipeline, group::build_pipeline(*this, gva::EngGroupInstanceSkinned, gva::EngGroupLightGather,
                                                       gva::EngGroupRenderShadow, self));
    group::add_mode(*this, kShadowOnlyModeIndex, load32(kShadowOnlyPipeline), gva::EngGroupShadowModeBegin,
                    gva::EngGroupShadowModeEnd, self);
    cpu.eax = load32(kNodeShadowPipeline) != 0 ? 1 : 0;
    ret();
}

GUEST_FUNCTION(EngGroupSetupKind1Mode, 0x173EF0) {
    group::add_mode(*this, eng_group::kKind1ModeIndex, load32(group::kRenderingPipeline), 0, 0,
                    gva::EngGroupSetupKind1Mode);
    cpu.eax = 1;
    ret();
}

// () -> 0 before the modes were made, so the open runs the set-ups; 1 once they exist. The modes
// are made once for the life of the program: a later first open (after the last close released
// the shaders) only creates the shaders again and reads the world and kind-1 pipelines into
// their entries again, rather than adding six more modes (two of which would not fit) that keep
// pipelines the other modules have destroyed since.
GUEST_FUNCTION(EngGroupRefreshModes, 0xFE12425C) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupRefreshModes;
    uint32_t made = 0;
    if (group::modes_made()) {
        group::create_shaders(*this, self);
        group::refresh_mode(kWorldModeIndex, group::world_pipeline());
        group::refresh_mode(kKind1ModeIndex, load32(group::kRenderingPipeline));
        made = 1;
    }
    cpu.eax = made;
    ret();
}
