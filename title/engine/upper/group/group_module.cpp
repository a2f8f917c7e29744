// The group module's attach, open and close, its list of live groups, and the creation and
// destruction of a group with its members, model sets and slot words in one block.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/upper/group/group_model_draw.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"

namespace guest::group {
using namespace eng_group;

void report_no_memory(Routine& rt, uint32_t bytes, GuestVa self) {
    cpu.esp -= 8;
    eng_steps::report_error(rt, cpu.esp, kModuleId, eng::kErrOutOfMemory, 1, bytes, self);
    cpu.esp += 8;
}

GuestVa alloc_zeroed(Routine& rt, uint32_t bytes, GuestVa self) {
    const GuestVa block = eng_steps::mem_alloc(rt, bytes, self);
    for (uint32_t i = 0; block != 0 && i < bytes; ++i) store8(block + i, 0);
    return block;
}


void set_current(Routine& rt, GuestVa group, uint32_t bits, uint32_t bits2, uint32_t value, GuestVa self) {
    push32(value);
    push32(bits2);
    push32(bits);
    push32(group);
    rt.call(gva::EngGroupSetCurrent, self);
    pop_args(16);
}

void destroy_hierarchy(Routine& rt, GuestVa node, GuestVa self) { call_cdecl(rt, gva::EngNodeDestroyHierarchy, self, {load32(node + eng_node::kRoot)}); }

namespace {
GuestVa module_part() { return eng::kGlobals + load32(kPartOffset); }

// Links the group at the head of the list.
void list_add(GuestVa group) {
    const GuestVa part = module_part();
    const GuestVa first = load32(part + kPartFirst);
    store32(group + kNext, first);
    store32(group + kPrev, part);
    store32(first + kPrev, group);
    store32(part + kPartFirst, group);
    store32(part + kPartCount, load32(part + kPartCount) + 1);
    store32(part + kPartReserved, 0);
}

// Joins the group's neighbours.
void list_remove(GuestVa group) {
    const GuestVa part = module_part();
    const GuestVa next = load32(group + kNext), prev = load32(group + kPrev);
    store32(prev + kNext, next);
    store32(next + kPrev, prev);
    store32(part + kPartCount, load32(part + kPartCount) - 1);
    store32(part + kPartReserved, 0);
}

// The member's whole hierarchy (from its node's root) and its bone buffer; the node word keeps
// its value.
void member_release(Routine& rt, GuestVa member, GuestVa self) {
    const GuestVa node = load32(member + kMemberNode);
    if (node != 0) destroy_hierarchy(rt, node, self);
    bone_buffer_free(rt, member + kBones, self);
}

// (engine, offset, size) -> engine.
void return_first_arg() {
    cpu.eax = stack_arg32(0);
    ret();
}
}  // namespace
}  // namespace guest::group

// () -> 1 when the module and its material extension were registered, else 0; a refused module
// registers no extension.
GUEST_FUNCTION(EngGroupModuleAttach, 0xFE124000) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupModuleAttach;
    push32(gva::EngGroupModuleClose);
    push32(gva::EngGroupModuleOpen);
    push32(kModuleId);
    push32(kPartSize);
    call(gva::EngRegisterModule, self);
    pop_args(16);
    store32(kPartOffset, cpu.eax);
    uint32_t result = 0;
    if (static_cast<int32_t>(load32(kPartOffset)) >= 0) {
        push32(gva::EngMaterialMemberTexturesCopy);
        push32(gva::EngMaterialMemberTexturesDtor);
        push32(gva::EngMaterialMemberTexturesCtor);
        push32(kModuleId);
        push32(8);
        call(gva::EngMaterialRegisterExtension, self);
        pop_args(20);
        store32(kMaterialExtOffset, cpu.eax);
        result = static_cast<int32_t>(load32(kMaterialExtOffset)) >= 0 ? 1 : 0;
    }
    cpu.eax = result;
    ret();
}

// The first open binds the effect records' routines, builds the render modes (or, when an
// earlier open made them, brings them up to date) and empties the group list; every open counts.
GUEST_FUNCTION(EngGroupModuleOpen, 0xFE124004) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupModuleOpen;
    if (load32(kOpenCount) == 0) {
        group::bind_effect_records();
        const GuestVa part = group::module_part();
        store32(part + kPartCount, 0);
        store32(part + kPartReserved, 0);
        call(gva::EngGroupRefreshModes, self);
        if (cpu.eax == 0) {
            call(gva::EngGroupSetupLitMode, self);
            call(gva::EngGroupSetupWorldMode, self);
            call(gva::EngGroupSetupShadowModes, self);
            call(gva::EngGroupSetupKind1Mode, self);
        }
        store32(group::module_part() + kPartFirst, group::module_part());
        store32(group::module_part() + kPartLast, group::module_part());
    }
    store32(kOpenCount, load32(kOpenCount) + 1);
    group::return_first_arg();
}

// The last close releases the vertex shaders; pipelines and render modes stay.
GUEST_FUNCTION(EngGroupModuleClose, 0xFE124008) {
    using namespace eng_group;
    store32(kOpenCount, load32(kOpenCount) - 1);
    if (load32(kOpenCount) == 0) call(gva::EngGroupCloseShaders, gva::EngGroupModuleClose);
    group::return_first_arg();
}

// (n, m, k) -> a new group of n members, m model sets and k slot words per member, or 0.
GUEST_FUNCTION(EngGroupCreate, 0x171468) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupCreate;
    frame_enter();
    const uint32_t n = arg32(0), m = arg32(1), k = arg32(2);
    using Wide = unsigned __int128;
    const Wide size = kHeaderSize + Wide{kSetSize} * m + Wide{kMemberSize} * n;
    const Wide extra = Wide{4} * k * n;
    // A block whose size does not fit in 32 bits is refused like one the memory table refuses,
    // instead of being cleared and filled at its wrapped size.
    const bool fits = size + extra <= 0xFFFFFFFFu;
    const GuestVa block = fits ? eng_steps::mem_alloc(*this, static_cast<uint32_t>(size + extra), self) : 0;
    if (block == 0) {
        group::report_no_memory(*this, static_cast<uint32_t>(size + extra), self);
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(size); ++i) store8(block + i, 0);
    const GuestVa sets = block + kHeaderSize, members = sets + kSetSize * m, slots = members + kMemberSize * n;
    store32(block + kSets, sets);
    store32(block + kMembers, members);
    for (uint32_t i = 0; i < static_cast<uint32_t>(extra); ++i) store8(slots + i, 0xFF);
    for (uint32_t i = 0; i < n; ++i) store32(members + kMemberSize * i + kMemberSlots, slots + 4 * k * i);
    store32(block + kSetCount, m);
    store32(block + kMemberCount, n);
    store32(block + kSlotCount, k);
    store32(block + kPending, kPendingAll);
    store32(block + kStore, block);
    store32(block + kLevelCallback, gva::EngGroupDefaultLevel);
    store32(block + kFadeCallback, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa member = members + kMemberSize * i;
        store32(member + kMemberGroup, block);
        store32(member + kMemberFlags, load32(member + kMemberFlags) | kCastsShadow);
    }
    group::list_add(block);
    cpu.eax = block;
    frame_leave();
    ret();
}

// (group) -> 1: derived lists, member hierarchies and bone buffers, model store, list link and
// block, in that order.
GUEST_FUNCTION(EngGroupDestroy, 0x171654) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupDestroy;
    frame_enter();
    call_cdecl(*this, gva::EngGroupReleaseDerived, self, {arg32(0), kSelectAll, kSelectAll});
    for (uint32_t i = 0; i < load32(arg32(0) + kMemberCount); ++i)
        group::member_release(*this, load32(arg32(0) + kMembers) + kMemberSize * i, self);
    call_cdecl(*this, gva::EngGroupModelStoreClear, self, {arg32(0) + kStore});
    group::list_remove(arg32(0));
    eng_steps::mem_free(*this, arg32(0), self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngGroupGetWord16, 0x1716D6) {
    cpu.eax = load32(stack_arg32(0) + eng_group::kMemberCount);
    ret();
}
GUEST_FUNCTION(EngGroupGetPart96, 0x1716E1) {
    cpu.eax = stack_arg32(0) + eng_group::kStore;
    ret();
}
GUEST_FUNCTION(EngGroupGetMember, 0x1716EC) {
    cpu.eax = load32(stack_arg32(0) + eng_group::kMembers) + eng_group::kMemberSize * stack_arg32(1);
    ret();
}
// Of a group: k; the skinned instancing reads a skin record's word +12 through it too.
GUEST_FUNCTION(EngGroupGetWord12, 0xFE12400C) {
    cpu.eax = load32(stack_arg32(0) + 12);
    ret();
}
