// The team records: the id ranges, the accessors that screens, texts, cues, the match and the flow
// read a team through, its member entries, the membership test of a team's list and the stat
// factors. Every accessor asks IsValidTeamId first and answers a fixed default for a bad id (0,
// -1 for words +0x10 and +0x14, 1.0 for the factors); a member index outside 0..17 reads 0 too.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/setup_names.h"

namespace guest {
namespace {
using namespace setup;

// The factors' title constants: the divisor of a value, the threshold at or below which the
// scale is multiplied, and its multiplier.
constexpr GuestVa kFactorDivisor = 0x23122C, kFactorThreshold = 0x23120C, kFactorScale = 0x231228;
constexpr uint32_t kOneBits = 0x3F800000;  // 1.0f, the factors' starting result
constexpr uint32_t kNoField = 0xFFFFFFFFu;

// eax = v; mov esp, ebp; pop ebp; ret.
void leave_with(uint32_t v) {
    cpu.eax = v;
    frame_leave();
    ret();
}

// (id) -> 1 for lo..hi, signed.
void id_in_range(int32_t lo, int32_t hi) {
    frame_enter();
    const int32_t id = static_cast<int32_t>(arg32(0));
    leave_with(id >= lo && id <= hi ? 1 : 0);
}

bool team_valid(Routine& rt, uint32_t id, GuestVa self) { return call_cdecl(rt, gva::IsValidTeamId, self, {id}) != 0; }

// (team) -> `read` of the team's record, `bad` for an invalid id.
template <typename Read>
void team_read(Routine& rt, uint32_t bad, GuestVa self, Read read) {
    frame_enter();
    uint32_t result = bad;
    if (team_valid(rt, arg32(0), self)) result = read(team_at(arg32(0)));
    leave_with(result);
}
void team_word(Routine& rt, uint32_t field, uint32_t bad, GuestVa self) {
    team_read(rt, bad, self, [field](GuestVa team) { return load32(team + field); });
}
void team_value(Routine& rt, uint32_t n, GuestVa self) {
    team_read(rt, 0, self, [n](GuestVa team) { return load32(load32(team + kTeamValues) + value_at(n)); });
}

// (team, k) -> `read` of member entry k, 0 for an invalid team or k outside 0..17.
template <typename Read>
void member_read(Routine& rt, GuestVa self, Read read) {
    frame_enter();
    uint32_t result = 0;
    const int32_t k = static_cast<int32_t>(arg32(1));
    if (team_valid(rt, arg32(0), self) && k >= 0 && k < static_cast<int32_t>(kMemberCount))
        result = read(load32(team_at(arg32(0)) + kTeamMembers) + kMemberBytes * arg32(1));
    leave_with(result);
}
void member_byte(Routine& rt, uint32_t offset, GuestVa self) {
    member_read(rt, self, [offset](GuestVa member) -> uint32_t { return load8(member + offset); });
}

// (team, base, scale) -> on the x87 stack: 1.0 for an invalid id; else with f = value n / K
// (a float local), the scale (its argument slot) multiplied by K when f is at most the threshold
// (a NaN is not), and base + f x scale through the result local.
void stat_factor(Routine& rt, uint32_t n, GuestVa self) {
    frame_enter(8);
    const GuestVa result = cpu.ebp - 4, f = cpu.ebp - 8;
    const GuestVa base = cpu.ebp + 12, scale = cpu.ebp + 16;
    store32(result, kOneBits);
    if (team_valid(rt, arg32(0), self)) {
        rt.fild32(load32(team_at(arg32(0)) + kTeamValues) + value_at(n));
        rt.fdiv(K(kFactorDivisor));
        rt.fstp_f32(f);
        rt.fld_f32(f);
        if (rt.fcomp(K(kFactorThreshold)) & (kBelow | kEqual)) {
            rt.fld_f32(scale);
            rt.fmul(K(kFactorScale));
            rt.fstp_f32(scale);
        }
        rt.fld_f32(f);
        rt.fmul(loadf32(scale));
        rt.fadd(loadf32(base));
        rt.fstp_f32(result);
    }
    rt.fld_f32(result);
    frame_leave();
    ret();
}

// (team) -> 1.0 on the x87 stack, the id asked and its answer not looked at.
void unit_factor(Routine& rt, GuestVa self) {
    frame_enter(4);
    store32(cpu.ebp - 4, kOneBits);
    team_valid(rt, arg32(0), self);
    rt.fld_f32(cpu.ebp - 4);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(IsValidTeamId, 0x15AA0C) { id_in_range(1, static_cast<int32_t>(setup::kTeamCount)); }
GUEST_FUNCTION(IsTeamIdUpTo50, 0x15AA33) { id_in_range(1, 50); }
GUEST_FUNCTION(IsTeamIdBlockB, 0x15AA5A) { id_in_range(51, 63); }
GUEST_FUNCTION(IsSideTeamSlotId, 0x15AA81) { id_in_range(setup::kSide0Team, setup::kSide1Team); }

// (a, b) -> 1 when b is in a's list of team ids (ended by 0). A side team slot b stands for the
// source team copied into it; a is taken as it is.
GUEST_FUNCTION(TeamListContains, 0x15AAA8) {
    constexpr GuestVa self = gva::TeamListContains;
    frame_enter();
    uint32_t result = 0;
    if (team_valid(*this, arg32(1), self)) {
        uint32_t t = arg32(1);
        if (call_cdecl(*this, gva::IsSideTeamSlotId, self, {arg32(1)}) != 0)
            t = load32(setup::team_at(arg32(1)) + setup::kTeamSource);
        if (team_valid(*this, arg32(0), self) && team_valid(*this, t, self) &&
            load32(setup::team_at(arg32(0)) + setup::kTeamList) != 0) {
            for (GuestVa entry = load32(setup::team_at(arg32(0)) + setup::kTeamList); load32(entry) != 0; entry += 4) {
                if (load32(entry) == t) {
                    result = 1;
                    break;
                }
            }
        }
    }
    leave_with(result);
}

GUEST_FUNCTION(TeamGetField00, 0x15AB9A) { team_word(*this, setup::kTeamSource, 0, gva::TeamGetField00); }
GUEST_FUNCTION(TeamGetField04, 0x15ABCB) { team_word(*this, setup::kTeamWord04, 0, gva::TeamGetField04); }
GUEST_FUNCTION(TeamGetField08, 0x15ABFC) { team_word(*this, setup::kTeamWord08, 0, gva::TeamGetField08); }
GUEST_FUNCTION(TeamGetField0C, 0x15AC2D) { team_word(*this, setup::kTeamValues, 0, gva::TeamGetField0C); }
GUEST_FUNCTION(TeamGetField20, 0x15AC5E) { team_word(*this, setup::kTeamWord20, 0, gva::TeamGetField20); }
GUEST_FUNCTION(TeamGetField1C, 0x15AC8F) { team_word(*this, setup::kTeamWord1C, 0, gva::TeamGetField1C); }
GUEST_FUNCTION(TeamGetField10, 0x15ACC0) { team_word(*this, setup::kTeamWord10, kNoField, gva::TeamGetField10); }
GUEST_FUNCTION(TeamGetField14, 0x15ACF1) { team_word(*this, setup::kTeamWord14, kNoField, gva::TeamGetField14); }
GUEST_FUNCTION(TeamGetField28, 0x15AD22) { team_word(*this, setup::kTeamMembers, 0, gva::TeamGetField28); }
GUEST_FUNCTION(TeamGetField2CAddress, 0x15AD53) {
    team_read(*this, 0, gva::TeamGetField2CAddress, [](GuestVa team) { return team + setup::kTeamWord2C; });
}

GUEST_FUNCTION(TeamGetStat0, 0x15AFCD) { team_value(*this, 0, gva::TeamGetStat0); }
GUEST_FUNCTION(TeamGetStat1, 0x15B001) { team_value(*this, 1, gva::TeamGetStat1); }
GUEST_FUNCTION(TeamGetStat2, 0x15B035) { team_value(*this, 2, gva::TeamGetStat2); }
GUEST_FUNCTION(TeamGetStat3, 0x15B069) { team_value(*this, 3, gva::TeamGetStat3); }
GUEST_FUNCTION(TeamGetStat4, 0x15B09D) { team_value(*this, 4, gva::TeamGetStat4); }

GUEST_FUNCTION(TeamStatFactor2, 0x15B0D1) { stat_factor(*this, 2, gva::TeamStatFactor2); }
GUEST_FUNCTION(TeamUnitFactorA, 0x15B135) { unit_factor(*this, gva::TeamUnitFactorA); }
GUEST_FUNCTION(TeamUnitFactorB, 0x15B153) { unit_factor(*this, gva::TeamUnitFactorB); }
GUEST_FUNCTION(TeamStatFactor0, 0x15B171) { stat_factor(*this, 0, gva::TeamStatFactor0); }
GUEST_FUNCTION(TeamStatFactor1, 0x15B1D5) { stat_factor(*this, 1, gva::TeamStatFactor1); }

GUEST_FUNCTION(TeamGetMember, 0x15B239) {
    member_read(*this, gva::TeamGetMember, [](GuestVa member) { return member; });
}
GUEST_FUNCTION(TeamMemberGetByte13, 0x15B27C) { member_byte(*this, setup::kMemberByte13, gva::TeamMemberGetByte13); }
GUEST_FUNCTION(TeamMemberGetByte15, 0x15B2C0) { member_byte(*this, setup::kMemberByte15, gva::TeamMemberGetByte15); }
GUEST_FUNCTION(TeamMemberGetByte16, 0x15B304) { member_byte(*this, setup::kMemberByte16, gva::TeamMemberGetByte16); }
GUEST_FUNCTION(TeamGetMemberByte14, 0x15B348) { member_byte(*this, setup::kMemberByte14, gva::TeamGetMemberByte14); }

// (team, k) -> the value of the first key table entry whose key is member k's byte +14, 0 when
// none has it.
GUEST_FUNCTION(TeamMemberLookup14, 0x15B38C) {
    member_read(*this, gva::TeamMemberLookup14, [](GuestVa member) -> uint32_t {
        for (uint32_t i = 0; i < setup::kMemberKeyCount; ++i) {
            const GuestVa key = setup::kMemberKeys + setup::kMemberKeyBytes * i;
            if (load8(key) == load8(member + setup::kMemberByte14)) return load32(key + setup::kMemberKeyValue);
        }
        return 0;
    });
}

GUEST_FUNCTION(TeamMemberGetText17, 0x15B411) {
    member_read(*this, gva::TeamMemberGetText17, [](GuestVa member) { return member + setup::kMemberText; });
}
