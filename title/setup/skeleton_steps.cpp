// The set-up's skeleton template steps (skeleton_steps.h). Each call pushes the calling routine's
// own entry as its return address.
#include "title/setup/skeleton_steps.h"

#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/skeleton/skeleton_module.h"

#include "title/engine/upper/group/group_names.h"

// Engine routines no engine header names.
GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)        // (node) -> its skeleton or 0
GUEST_EXTERN(EngObjectSetSkeleton, 0x19E5CE)        // (node, skeleton) -> 1
GUEST_EXTERN(EngSkeletonSetInterpScheme, 0x19E687)  // (skeleton, profile id)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)             // (parent, child)

namespace guest::setup_steps {
namespace {
constexpr uint32_t kGroupNode = 4, kTemplateStride = 36, kProfile = 1, kSkeletonFlag = 0x2000;
}  // namespace

// `callback` is a guest entry handed to the child walk along with `result`. The answer travels
// through the guest word at `result`, not through a return value.
uint32_t find_skeleton_node(Routine& rt, GuestVa self, GuestVa group, GuestVa result, GuestVa callback) {
    // Cleared first because the final load returns this word: an empty group, or a walk that
    // stores nothing, must read as 0 and not as a leftover.
    store32(result, 0);
    if (group != 0 && load32(group + kGroupNode) != 0) {
        const GuestVa node = load32(group + kGroupNode);
        if (call_cdecl(rt, gva::EngObjectGetSkeleton, self, {node}) != 0)
            store32(result, node);
        else
            call_cdecl(rt, gva::EngNodeForAllChildren, self, {node, callback, result});
    }
    return load32(result);
}

void skeleton_node_step(Routine& rt, GuestVa self, GuestVa child, GuestVa result, GuestVa callback) {
    // Nothing is written here, so the word keeps what it held, such as the 0 find_skeleton_node
    // put there.
    if (child == 0 || result == 0) return;
    if (call_cdecl(rt, gva::EngObjectGetSkeleton, self, {child}) != 0)
        store32(result, child);
    else
        call_cdecl(rt, gva::EngNodeForAllChildren, self, {child, callback, result});
}

uint32_t ensure_skeleton_template(Routine& rt, GuestVa self, GuestVa slot, GuestVa group, GuestVa find) {
    // A filled slot skips the search and the copy. After a failure the slot is still 0, so the
    // next call tries again.
    if (load32(slot) == 0) {
        // The finder is called with the group alone, so it has to supply its own result word and
        // callback.
        const GuestVa node = call_cdecl(rt, find, self, {group});
        if (node != 0) {
            const GuestVa skeleton = call_cdecl(rt, gva::EngObjectGetSkeleton, self, {node});
            if (skeleton != 0)
                store32(slot, call_cdecl(rt, gva::EngSkeletonCreateCopy, self, {skeleton, load32(skeleton), kTemplateStride}));
        }
    }
    // Read back from the slot, so a copy that came out as 0 also answers 0.
    return load32(slot) != 0 ? 1 : 0;
}

MemberNodes make_member_nodes(Routine& rt, GuestVa self, GuestVa member, GuestVa template_) {
    const GuestVa skeleton = call_cdecl(rt, gva::EngSkeletonCreateCopy, self, {template_, load32(template_), kTemplateStride});
    call_cdecl(rt, gva::EngSkeletonSetInterpScheme, self, {skeleton, kProfile});
    // Or-ed in so the other bits of the first word stay: 0x5 would become 0x2005.
    store32(skeleton, load32(skeleton) | kSkeletonFlag);
    const GuestVa node_a = call_cdecl(rt, gva::EngNodeCreate, self);
    const GuestVa node_b = call_cdecl(rt, gva::EngNodeCreate, self);
    // Tested before anything is linked, so each piece can be destroyed on its own. If only node_a
    // was made, node_a and the skeleton copy go.
    if (node_a == 0 || node_b == 0) {
        if (node_a != 0) call_cdecl(rt, gva::EngNodeDestroy, self, {node_a});
        if (node_b != 0) call_cdecl(rt, gva::EngNodeDestroy, self, {node_b});
        if (skeleton != 0) call_cdecl(rt, gva::EngSkeletonDestroy, self, {skeleton});
        return {0, 0, 0};
    }
    // The parent comes first: node_b is above node_a.
    call_cdecl(rt, gva::EngNodeAddChild, self, {node_b, node_a});
    call_cdecl(rt, gva::EngObjectSetSkeleton, self, {node_a, skeleton});
    call_cdecl(rt, gva::EngGroupMemberSetNode, self, {member, node_a});
    // The member was given only node_a, so the caller gets node_b from this result.
    return {skeleton, node_a, node_b};
}
}  // namespace guest::setup_steps
