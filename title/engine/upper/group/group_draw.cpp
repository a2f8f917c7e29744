// Drawing a group: member tests, bone palettes, then the model and shadow passes of its kind-2
// (skinned, on the member's node) and kind-1 (rigid, on a bone or the root) draw lists. Each
// model runs the pipeline of its render mode; the mode is switched only when the pipeline
// changes, and the member being drawn is published for the render callbacks.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/group/group_skinned_names.h"
#include "title/engine/upper/group/group_view_names.h"

// Two entry points draw a group's members by walking guest memory in place. The full render
// follows a fixed order: binding words swapped in, member levels refreshed, visibility tested,
// palettes built, kind-2 then kind-1 models drawn, shadows drawn, the open mode closed and the
// binding words put back. The root-pose entry runs just the visibility test and the kind-1 passes.
// Both send their draws through draw_model, which publishes the member before run_model executes
// the pipeline. kOpenMode carries the current mode from one draw to the next, so both entries
// finish with close_mode.
GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)

using namespace eng_group_view;

namespace {
// Statics read by the render callbacks while a model is drawn.
constexpr GuestVa kOpenMode = 0x3B9A24, kPairWord = 0x3B9A28, kShadowsPublished = 0x3F2EF8,
                  kMemberPublished = 0x3F2EFC;
// Group words of the draw lists and bindings.
constexpr uint32_t kKind1Count = 32, kKind1Entries = 36, kKind2Count = 44, kKind2Entries = 48, kBindData = 52,
                   kBindings = 64, kBindingCount = 68, kDictionary = 100;
// Draw entry {capacity, filled, model set, pairs}, pair {word, member}.
constexpr uint32_t kEntryFilled = 4, kEntrySet = 8, kEntryPairs = 12, kEntrySize = 16, kPairMember = 4,
                   kPairSize = 8;
// Member words.
constexpr uint32_t kPalette = 40, kPreDraw = 48, kPostDraw = 52, kCallbackData = 56;
// Model words, the render mode {pipeline, begin, end}, the node's attached-object list.
constexpr uint32_t kModelFlags = 3, kModelNode = 4, kModelLink = 8, kModelMode = 108;
constexpr uint32_t kModePipeline = 0, kModeBegin = 4, kModeEnd = 8;
// kNodeObjects is a two-word list head {first, last} laid out like the model's own link, so the
// same stores work on a head or on a neighbouring model.
constexpr uint32_t kNodeObjects = 144, kNodeModelling = 16, kNodeRoot = 160;
}  // namespace

namespace guest {
namespace {

// Attaches the model to a node (0 detaches) as the engine's model setter does: off the old
// node's list, on the head of the new one's; the world bounds marked stale.
void set_model_node(GuestVa model, GuestVa node) {
    // A nonzero node word is the sole sign that the link is in a list. Neighbours are written
    // without a null test, so the list has to be circular through the node's head.
    if (load32(model + kModelNode) != 0) {
        const GuestVa link = model + kModelLink, next = load32(link + 0), prev = load32(link + 4);
        store32(prev + 0, next);
        store32(next + 4, prev);
    }
    // Detaching leaves the old link words in place. They are not followed later, because the next
    // call finds a node word of 0 and skips the unlink.
    store32(model + kModelNode, node);
    if (node != 0) {
        // On an empty list the head must point at itself: first is then the head, and the store to
        // first + 4 sets the head's last word to this model.
        const GuestVa first = load32(node + kNodeObjects);
        store32(model + kModelLink + 0, first);
        store32(model + kModelLink + 4, node + kNodeObjects);
        store32(first + 4, model + kModelLink);
        store32(node + kNodeObjects, model + kModelLink);
    }
    store8(model + kModelFlags, load8(model + kModelFlags) | 1);
}

// Runs the model's pipeline, switching render modes only when the pipeline changes.
GuestVa run_model(Routine& rt, GuestVa model, GuestVa self) {
    const GuestVa mode = load32(model + kModelMode), open = load32(kOpenMode);
    if (open != 0) {
        // Modes are compared by pipeline word, not by address. Two different modes sharing one
        // pipeline therefore run neither end nor begin between them.
        if (load32(open + kModePipeline) != load32(mode + kModePipeline)) {
            if (load32(open + kModeEnd) != 0) call_cdecl_indirect(rt, load32(open + kModeEnd), self, {});
            if (load32(mode + kModeBegin) != 0) call_cdecl_indirect(rt, load32(mode + kModeBegin), self, {});
        }
    } else if (load32(mode + kModeBegin) != 0) {
        call_cdecl_indirect(rt, load32(mode + kModeBegin), self, {});
    }
    // Recorded even when no switch ran, so the end routine called later is that of the last mode
    // drawn. If A and B share a pipeline and are drawn in that order, A's begin is paired with B's
    // end.
    store32(kOpenMode, mode);
    return call_cdecl(rt, gva::EngPipelineExecute, self, {load32(mode + kModePipeline), model, 1}) != 0 ? model : 0;
}

void draw_model(Routine& rt, GuestVa model, GuestVa member, GuestVa self) {
    // Both statics must be stored before the pipeline runs, since the callbacks read them during
    // the draw. The first holds an address inside the member, not a copy of its data.
    store32(kShadowsPublished, member + kLocalNormal);
    store32(kMemberPublished, member);
    run_model(rt, model, self);
}

// The draw wrapped in the member's callbacks; a pre-draw answer of 0 drops only the post-draw.
void draw_member_model(Routine& rt, GuestVa model, GuestVa group, GuestVa member, GuestVa self) {
    // The index is recovered from the member's distance to the start of its own group's array: a
    // member 2 * kMemberSize bytes in gives 2.
    const uint32_t index = (member - load32(load32(member + kGroup) + kMembers)) / kMemberSize;
    // Stays 0 when there is no pre-draw callback, so the post-draw one runs only after a pre-draw
    // callback that answered nonzero.
    uint32_t go = 0;
    if (load32(member + kPreDraw) != 0)
        go = call_cdecl_indirect(rt, load32(member + kPreDraw), self, {group, index, model, load32(member + kCallbackData)});
    draw_model(rt, model, member, self);
    if (load32(member + kPostDraw) != 0 && go != 0)
        call_cdecl_indirect(rt, load32(member + kPostDraw), self, {group, index, model, load32(member + kCallbackData)});
}

// The entries argument is the offset of the group word holding the list, which lets both kinds
// share this: entry 3 lies 48 bytes into its list.
inline GuestVa entry_at(GuestVa group, uint32_t entries, uint32_t e) {
    return load32(group + entries) + kEntrySize * e;
}
// No bound is checked here, so the slot must exist in the entry's model set. A 0 word there means
// no model, which callers have to test before drawing.
inline GuestVa slot_model(GuestVa entry, uint32_t slot) { return load32(load32(entry + kEntrySet) + 4 * slot); }
inline GuestVa pair_at(GuestVa entry, uint32_t p) { return load32(entry + kEntryPairs) + kPairSize * p; }

// Copies sixteen words as raw bits, so no value passes through a floating-point conversion.
inline void copy_matrix(GuestVa dst, GuestVa src) {
    for (uint32_t w = 0; w < 64; w += 4) store32(dst + w, load32(src + w));
}

void test_members(Routine& rt, GuestVa group, GuestVa self) {
    for (uint32_t i = 0; i < load32(group + kMemberCount); ++i) {
        const GuestVa member = load32(group + kMembers) + kMemberSize * i;
        // A disabled member keeps its old kVisible bit, so a later reader has to check kEnabled as
        // well.
        if (!(load32(member + kFlags) & kEnabled)) continue;
        const bool visible = eng_group_view_steps::test_member(rt, member, self) != 0;
        // The flags are loaded again after the test, so a change the test makes to another bit is
        // kept.
        store32(member + kFlags, (load32(member + kFlags) & ~kVisible) | (visible ? kVisible : 0));
    }
}

// Kind-1 shadow pass: each entry's shadow-slot model placed, per member with recorded shadows,
// at the matrix `place` gives for the pair.
template <typename Place>
void kind1_shadows(Routine& rt, GuestVa group, GuestVa self, Place place) {
    // The shadow set is dereferenced without a test; callers must check kShadowSet first.
    const uint32_t slot = load32(load32(group + kShadowSet) + kSetSlot);
    for (uint32_t e = 0; e < load32(group + kKind1Count); ++e) {
        const GuestVa entry = entry_at(group, kKind1Entries, e), model = slot_model(entry, slot);
        if (model == 0) continue;
        // One fetch serves the whole entry because the shadow model does not depend on the member.
        // The model pass picks its model by level and so fetches per pair.
        const GuestVa world = call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {load32(model + kModelNode)});
        for (uint32_t p = 0; p < load32(entry + kEntryFilled); ++p) {
            const GuestVa pair = pair_at(entry, p), member = load32(pair + kPairMember);
            if (!(load32(member + kFlags) & kCastsShadow) || load32(member + kShadowCount) == 0) continue;
            copy_matrix(world, place(pair, member));
            // The matrix was written behind the node's back, so the model's bounds are marked
            // stale by hand, as set_model_node does when it moves a model.
            store8(model + kModelFlags, load8(model + kModelFlags) | 1);
            draw_model(rt, model, member, self);
        }
    }
}

void close_mode(Routine& rt, GuestVa self) {
    const GuestVa open = load32(kOpenMode);
    if (open != 0 && load32(open + kModeEnd) != 0) call_cdecl_indirect(rt, load32(open + kModeEnd), self, {});
    // Cleared so that the next render starts with a begin routine instead of comparing against a
    // mode that has already ended.
    store32(kOpenMode, 0);
}

inline GuestVa root_modelling(GuestVa member) {
    return load32(load32(member + kNode) + kNodeRoot) + kNodeModelling;
}
}  // namespace
}  // namespace guest

// (group) -> group. The model passes walk each entry's filled pairs; without a shadow set the
// shadow passes are skipped.
GUEST_FUNCTION(EngGroupRender, 0x1718B1) {
    using namespace guest;
    frame_enter();
    const GuestVa self = gva::EngGroupRender, group = arg32(0);
    // Read once and kept, so the restore at the end matches the swap here even if a callback
    // changes the dictionary word meanwhile.
    const bool own_textures = load32(group + kDictionary) != 0;
    if (own_textures) {
        for (uint32_t b = 0; b < load32(group + kBindingCount); ++b) {
            // A record is {target address, word while drawing, word afterwards}. The target's
            // current content is not saved here; the closing loop writes the third word.
            const GuestVa record = load32(group + kBindings) + 12 * b;
            store32(load32(record + 0), load32(record + 4));
        }
    }
    if (load32(group + kLevelCallback) != 0) {
        for (uint32_t i = 0; i < load32(group + kMemberCount); ++i) {
            const GuestVa member = load32(group + kMembers) + kMemberSize * i;
            // Members skipped here keep the level they had, and the model passes still use it.
            if (!(load32(member + kFlags) & kEnabled) || load32(member + kLevelRefresh) == 0) continue;
            const uint32_t level = call_cdecl_indirect(*this, load32(group + kLevelCallback), self, {group, i, load32(group + kLevelData)});
            // The answer is used unchecked as a slot into the entries' model sets, so the callback
            // must return a valid slot number.
            store32(member + kLevel, level);
        }
    }
    // Must precede the palette loop, which relies on the kVisible bits set here.
    test_members(*this, group, self);
    for (uint32_t i = 0; i < load32(group + kMemberCount); ++i) {
        const GuestVa member = load32(group + kMembers) + kMemberSize * i;
        if ((load32(member + kFlags) & (kEnabled | kVisible)) != (kEnabled | kVisible)) continue;
        const GuestVa skeleton = call_cdecl(*this, gva::EngObjectGetSkeleton, self, {load32(member + kNode)});
        call_cdecl(*this, gva::EngGroupBuildBonePalette, self, {load32(group + kBindData), load32(member + kNode), skeleton, load32(member + kPalette)});
    }
    if (load32(group + kKind2Entries) != 0) {
        for (uint32_t e = 0; e < load32(group + kKind2Count); ++e) {
            const GuestVa entry = entry_at(group, kKind2Entries, e);
            for (uint32_t p = 0; p < load32(entry + kEntryFilled); ++p) {
                const GuestVa pair = pair_at(entry, p), member = load32(pair + kPairMember);
                // Published before the skip tests, so the static changes even for a pair that
                // draws nothing.
                store32(kPairWord, load32(pair + 0));
                if (load32(member + kOwnCode) == 0) continue;
                const GuestVa model = slot_model(entry, load32(member + kLevel));
                if (model == 0) continue;
                // One model serves many members: it hangs on this member's node just for the draw,
                // then is detached so no node keeps it in its list.
                set_model_node(model, load32(member + kNode));
                draw_member_model(*this, model, group, member, self);
                set_model_node(model, 0);
            }
        }
    }
    if (load32(group + kKind1Entries) != 0) {
        for (uint32_t e = 0; e < load32(group + kKind1Count); ++e) {
            const GuestVa entry = entry_at(group, kKind1Entries, e);
            for (uint32_t p = 0; p < load32(entry + kEntryFilled); ++p) {
                const GuestVa pair = pair_at(entry, p), member = load32(pair + kPairMember);
                if (load32(member + kOwnCode) == 0) continue;
                const GuestVa model = slot_model(entry, load32(member + kLevel));
                if (model == 0) continue;
                const GuestVa world = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(model + kModelNode)});
                // For kind 1 the pair word is the address of a matrix, copied over the world
                // matrix of the model's own node. The model must already have a node, as none is
                // attached here.
                copy_matrix(world, load32(pair + 0));
                store8(model + kModelFlags, load8(model + kModelFlags) | 1);
                draw_member_model(*this, model, group, member, self);
            }
        }
    }
    if (load32(group + kShadowSet) != 0) {
        if (load32(group + kKind2Entries) != 0) {
            // The slot comes from the shadow set instead of the member's level, so members of an
            // entry share one shadow model whatever their level.
            const uint32_t slot = load32(load32(group + kShadowSet) + kSetSlot);
            for (uint32_t e = 0; e < load32(group + kKind2Count); ++e) {
                const GuestVa entry = entry_at(group, kKind2Entries, e), model = slot_model(entry, slot);
                if (model == 0) continue;
                for (uint32_t p = 0; p < load32(entry + kEntryFilled); ++p) {
                    const GuestVa pair = pair_at(entry, p), member = load32(pair + kPairMember);
                    if (!(load32(member + kFlags) & kCastsShadow) || load32(member + kShadowCount) == 0) continue;
                    store32(kPairWord, load32(pair + 0));
                    set_model_node(model, load32(member + kNode));
                    // Calls draw_model directly, so shadow draws do not trigger the member's
                    // pre-draw and post-draw callbacks.
                    draw_model(*this, model, member, self);
                    set_model_node(model, 0);
                }
            }
        }
        if (load32(group + kKind1Entries) != 0)
            kind1_shadows(*this, group, self, [](GuestVa pair, GuestVa) { return load32(pair + 0); });
    }
    // Closed before the binding words are put back, so the last mode's end routine still runs with
    // the group's own words in place.
    close_mode(*this, self);
    if (own_textures) {
        for (uint32_t b = 0; b < load32(group + kBindingCount); ++b) {
            const GuestVa record = load32(group + kBindings) + 12 * b;
            store32(load32(record + 0), load32(record + 8));
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (group) -> group: the kind-1 list only, each rigid model at its member root's modelling
// matrix. A member out of view still gets its pre-draw callback for each model it would draw.
GUEST_FUNCTION(EngGroupRenderRootPose, 0xFE124448) {
    using namespace guest;
    frame_enter();
    const GuestVa self = gva::EngGroupRenderRootPose, group = arg32(0);
    test_members(*this, group, self);
    if (load32(group + kKind1Entries) != 0) {
        for (uint32_t e = 0; e < load32(group + kKind1Count); ++e) {
            const GuestVa entry = entry_at(group, kKind1Entries, e);
            for (uint32_t p = 0; p < load32(entry + kEntryFilled); ++p) {
                const GuestVa pair = pair_at(entry, p), member = load32(pair + kPairMember);
                // Slot 0 is used whatever the member's level, and no level callback runs in this
                // entry.
                const GuestVa model = slot_model(entry, 0);
                if (model == 0) continue;
                if (load32(member + kOwnCode) != 0) {
                    const GuestVa world = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(model + kModelNode)});
                    copy_matrix(world, root_modelling(member));
                    store8(model + kModelFlags, load8(model + kModelFlags) | 1);
                    draw_member_model(*this, model, group, member, self);
                } else if (load32(member + kPreDraw) != 0) {
                    // Same index calculation as draw_member_model. The callback's answer is
                    // dropped, since neither a draw nor a post-draw callback follows.
                    const uint32_t index = (member - load32(load32(member + kGroup) + kMembers)) / kMemberSize;
                    call_cdecl_indirect(*this, load32(member + kPreDraw), self, {group, index, model, load32(member + kCallbackData)});
                }
            }
        }
        if (load32(group + kShadowSet) != 0)
            kind1_shadows(*this, group, self, [](GuestVa, GuestVa member) { return root_modelling(member); });
    }
    close_mode(*this, self);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
