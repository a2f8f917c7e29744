// Name ids: a plain team id of the team table, or a selector bit (0x1000, 0x2000, 0x4000,
// 0x8000, the first one set decides) naming a team block in one of the title's other stores,
// with the slot number in bits 16..19. Resolved here to the team's name text, a member entry,
// or the slot; and a match set-up id to the name text of its venue group.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_block.h"
#include "title/flow/match_setup_names.h"

using namespace team_stores;

namespace guest {
namespace {
constexpr uint32_t kB1Members = 3784, kB2Members = 17472, kUserMembers = 164, kTeamTextBase = 619;
constexpr GuestVa kSetupIds = 0x28B6B8, kGroupTextIds = 0x28B67C, kDefaultVenueText = 0x2945E8;
constexpr uint32_t kSetupEntries = 171, kGroupSize = 9;

// The team block of a flagged name id (name text at +0), and where its member entries start.
struct TeamBlock {
    GuestVa name, members;
};

// The store of a name id whose selector bits are set; false for a plain team id.
bool flagged_block(Routine& rt, uint32_t name_id, TeamBlock& block, GuestVa self) {
    if (name_id & 0x1000) {
        const GuestVa b1 = load32(kBlockB1Word);
        block = {b1 + kB1Team, b1 + kB1Members};
    } else if (name_id & 0x2000) {
        const GuestVa b2 = load32(kBlockB2Word);
        block = {b2 + kB2Team, b2 + kB2Members};
    } else if (name_id & 0x4000) {
        const uint32_t k = call_cdecl(rt, gva::GetNameIdSlot, self, {name_id});
        const GuestVa user = load32(tournament::kRecordWord) + tournament::kUserBytes * k;
        block = {user + tournament::kCustomTeam, user + kUserMembers};
    } else if (name_id & 0x8000) {
        const uint32_t k = call_cdecl(rt, gva::GetNameIdSlot, self, {name_id});
        const uint32_t j = call_cdecl(rt, gva::LowByteMinus4, self, {name_id});
        const GuestVa entry = profile_team(k, j);
        block = {entry, entry + kMembers};
    } else {
        return false;
    }
    return true;
}
}  // namespace
}  // namespace guest

// (value): bits 16..19.
GUEST_FUNCTION(GetNameIdSlot, 0x0EAB0A, 0x0F7C57, 0x0F8CBC) {
    cpu.eax = (stack_arg32(0) >> 16) & 0xF;
    ret();
}

// (name id, member n): the address of the team's member entry n (unchecked); for a plain team id
// what TeamGetMember answers.
GUEST_FUNCTION(GetNameIdMember, 0x0EAA30) {
    TeamBlock block;
    if (flagged_block(*this, stack_arg32(0), block, gva::GetNameIdMember))
        cpu.eax = block.members + kMemberBytes * stack_arg32(1);
    else
        call_cdecl(*this, gva::TeamGetMember, gva::GetNameIdMember, {stack_arg32(0), stack_arg32(1)});
    ret();
}

// (name id): the team's name text; a plain team t is named by form 0 of text t + 619.
GUEST_FUNCTION(GetNameText, 0x0EAB28) {
    TeamBlock block;
    if (flagged_block(*this, stack_arg32(0), block, gva::GetNameText))
        cpu.eax = block.name;
    else
        call_cdecl(*this, gva::GetText, gva::GetNameText, {stack_arg32(0) + kTeamTextBase, 0});
    ret();
}

// (set-up id, 16 bits): the name text of the first venue group holding the id, else the
// default text.
GUEST_FUNCTION(LookupTextByCode, 0x0EABDE) {
    const int16_t id = static_cast<int16_t>(stack_arg32(0));
    for (uint32_t i = 0; i < kSetupEntries; ++i) {
        if (load_s16(kSetupIds + 2 * i) == id) {
            const int32_t text_id = load_s16(kGroupTextIds + 2 * (i / kGroupSize));
            call_cdecl(*this, gva::GetText, gva::LookupTextByCode, {static_cast<uint32_t>(text_id), 0});
            ret();
            return;
        }
    }
    cpu.eax = kDefaultVenueText;
    ret();
}

// (name id): the word at +312 of the choice list of the id's slot.
GUEST_FUNCTION(GetNameIdChoiceWord, 0x0EAC3B) {
    const uint32_t k = call_cdecl(*this, gva::GetNameIdSlot, gva::GetNameIdChoiceWord, {stack_arg32(0)});
    cpu.eax = load32(kChoiceLists + kChoiceListBytes * k + kChoiceWord);
    ret();
}
