#pragma once
// The set-up's skeleton template steps, one code for the official's group layers and the sides':
// the first node carrying a skeleton in a carrier model group, and the template copied once from
// it. The routines of both give their own entries (self, their callback, their finder).
#include <cstdint>

#include "host/core/translated.h"

namespace guest::setup_steps {
// The group's node when it carries a skeleton, else the first one down the chain of first
// children (walked with `callback`, which stores it in the word at `result`); 0 for none.
uint32_t find_skeleton_node(Routine& rt, GuestVa self, GuestVa group, GuestVa result, GuestVa callback);
// One step of that walk over `child`: stored when it carries a skeleton, else its own children
// walked.
void skeleton_node_step(Routine& rt, GuestVa self, GuestVa child, GuestVa result, GuestVa callback);
// While the word at `slot` is 0, a copy of the skeleton of the node `find` (group) gives is stored
// there; 1 when the word holds a template afterwards.
uint32_t ensure_skeleton_template(Routine& rt, GuestVa self, GuestVa slot, GuestVa group, GuestVa find);

// A group member's own copy of the template (profile 1, flag 0x2000) on node A under node B, node A
// set as the member's node. When either node cannot be made nothing holds the copy or the node
// made alone: both go, and the result's skeleton is 0.
struct MemberNodes {
    GuestVa skeleton, node_a, node_b;
};
MemberNodes make_member_nodes(Routine& rt, GuestVa self, GuestVa member, GuestVa template_);
}  // namespace guest::setup_steps
