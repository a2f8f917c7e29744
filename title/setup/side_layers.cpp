// The sides' member layer parts. Each pending member of a side needs up to three layers of models,
// chosen from its team's part entries: layer 0 (a body key and a style), layer 1 (a kit key) and
// layer 2 (the look's key and name set). Members needing the same key share one copy: the first
// of them in member order owns it (its key field holds the key, its owner field its own index),
// the others keep key 0 and the owner's index. A member done in an earlier load keeps its part,
// and a later member with the same key shares it when the done member comes first. Only owners
// take a layer record of the side's group. Each call pushes the calling routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

namespace guest {
namespace {
using namespace side;

// (x) -> 1 when lo <= x <= hi, compared as signed numbers.
bool in_range(uint32_t x, int32_t lo, int32_t hi) {
    const int32_t v = static_cast<int32_t>(x);
    return v >= lo && v <= hi;
}

// The owner assignment of one layer over the pending members of `rec`, with its key field at
// `key` and its owner field at `owner`. `candidate` (member index, member entry) gives the key the
// member needs, `complete` (member index, member entry) runs after the assignment. The first
// member processed in a call owns its key whatever it is, with owner 0 in layer 2 and its own
// index in the others; any later one shares the key of an earlier member holding it, and a key of
// 0 gives owner 0.
template <typename Candidate, typename Complete>
void assign_owners(GuestVa rec, uint32_t key, uint32_t owner, bool layer2, Candidate candidate, Complete complete) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMembers; ++i) {
        const GuestVa m = member_at(rec, i);
        if (load32(m + kPending) == 0 || load32(m + kDone) != 0) continue;
        const uint32_t v = candidate(i, m);
        for (uint32_t j = 0; j < kMembers; ++j) {
            const GuestVa d = member_at(rec, j);
            if (load32(d + kDone) != 0 && load32(d + key) == v) {
                store32(m + key, 0);
                store32(m + owner, load32(d + key) != 0 ? j : load32(d + owner));
                ++count;
                break;
            }
        }
        if (count != 0) {
            uint32_t j = 0;
            while (j < i && load32(member_at(rec, j) + key) != v) ++j;
            if (v != 0) {
                store32(m + key, j < i ? 0 : v);
                store32(m + owner, j < i ? j : i);
            } else {
                store32(m + key, 0);
                store32(m + owner, 0);
            }
        } else {
            store32(m + key, v);
            store32(m + owner, layer2 ? 0 : i);
        }
        ++count;
        complete(i, m);
    }
}

// The finders' walk: the first of `count` entries of `bytes` from `table` that `match` accepts.
template <typename Match>
GuestVa find_entry(GuestVa table, uint32_t bytes, uint32_t count, Match match) {
    for (uint32_t n = 0; n < count; ++n) {
        const GuestVa e = table + bytes * n;
        if (match(e)) return e;
    }
    return 0;
}
}  // namespace
}  // namespace guest

// (side record, scene entry, variant, mode) -> 1 when all three layers were filled; all three
// always run.
GUEST_FUNCTION(FillMemberLayers, 0x155550) {
    constexpr GuestVa self = gva::FillMemberLayers;
    frame_enter();
    const uint32_t parts = load32(arg32(1) + kSceneParts);
    const uint32_t r0 = call_cdecl(*this, gva::FillMemberLayer0, self, {arg32(0), parts, arg32(2), arg32(3)});
    const uint32_t r1 = call_cdecl(*this, gva::FillMemberLayer1, self, {arg32(0), parts, arg32(2), arg32(3)});
    const uint32_t r2 = call_cdecl(*this, gva::FillMemberLayer2, self, {arg32(0), parts, arg32(2), arg32(3)});
    cpu.eax = r0 != 0 && r1 != 0 && r2 != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (side record, part entries, variant, mode) -> 1, or 0 when a table entry or the style record is
// missing (what was found stays). The owner's five table entries, then the style's texture names.
GUEST_FUNCTION(FillMemberLayer0, 0x1555D9) {
    constexpr GuestVa self = gva::FillMemberLayer0;
    frame_enter();
    bool failed = false;
    assign_owners(
        arg32(0), kKey0, kOwner0, false,
        [&](uint32_t i, GuestVa) { return load32(arg32(1) + kPartBytes * i + (arg32(2) != 0 ? kPartKey0A : kPartKey0B)); },
        [&](uint32_t i, GuestVa m) {
            if (load32(m + kKey0) != 0) {
                for (uint32_t k = 1; k <= 5; ++k) {
                    const uint32_t e = call_cdecl(*this, gva::FindSideLayer0Entry, self, {load32(m + kKey0), k, arg32(3)});
                    store32(m + kEntries0 + 4 * (k - 1), e);
                    if (e == 0) failed = true;
                }
            }
            const GuestVa style = call_cdecl(*this, gva::GetMemberStyleRecord, self, {load32(arg32(1) + kPartBytes * i + kPartStyle)});
            if (style != 0) {
                store32(m + kNameA, load32(style + (arg32(2) != 0 ? kStyleNameA : kStyleNameA2)));
                store32(m + kNameB, load32(style + (arg32(2) != 0 ? kStyleNameB : kStyleNameB2)));
                store32(m + kNameC, load32(style + kStyleNameC));
            } else {
                store32(m + kNameA, 0);
                failed = true;
            }
            store32(m + kStyle, style);
        });
    cpu.eax = failed ? 0 : 1;
    frame_leave();
    ret();
}

// (key, entry number, mode) -> the first layer-0 entry of the key and number whose mode filter is 0
// or the mode; 0 for key 0 or none.
GUEST_FUNCTION(FindSideLayer0Entry, 0x155936) {
    frame_enter();
    cpu.eax = arg32(0) == 0 ? 0 : find_entry(kLayer0Table, kLayer0Bytes, kLayer0Count, [&](GuestVa e) {
        return load32(e + 0) == arg32(0) && load32(e + 4) == arg32(1) && (load32(e + 8) == 0 || load32(e + 8) == arg32(2));
    });
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetMemberStyleRecord, 0x1559BD) {
    frame_enter();
    cpu.eax = in_range(arg32(0), 1, kStyleCount) ? kStyles + kStyleBytes * arg32(0) : 0;
    frame_leave();
    ret();
}

// (side record, part entries, variant, mode) -> 1, or 0 when a table entry is missing: the owner's
// four table entries.
GUEST_FUNCTION(FillMemberLayer1, 0x1559EF) {
    constexpr GuestVa self = gva::FillMemberLayer1;
    frame_enter();
    bool failed = false;
    assign_owners(
        arg32(0), kKey1, kOwner1, false,
        [&](uint32_t i, GuestVa) { return load32(arg32(1) + kPartBytes * i + (arg32(2) != 0 ? kPartKey1A : kPartKey1B)); },
        [&](uint32_t, GuestVa m) {
            if (load32(m + kKey1) == 0) return;
            for (uint32_t k = 1; k <= 4; ++k) {
                const uint32_t e = call_cdecl(*this, gva::FindSideLayer1Entry, self, {load32(m + kKey1), k});
                store32(m + kEntries1 + 4 * (k - 1), e);
                if (e == 0) failed = true;
            }
        });
    cpu.eax = failed ? 0 : 1;
    frame_leave();
    ret();
}

// (key, entry number) -> the first layer-1 entry of the key and number; 0 for key 0 or none.
GUEST_FUNCTION(FindSideLayer1Entry, 0x155C99) {
    frame_enter();
    cpu.eax = arg32(0) == 0 ? 0 : find_entry(kLayer1Table, kLayer1Bytes, kLayer1Count, [&](GuestVa e) {
        return load32(e + 0) == arg32(0) && load32(e + 4) == arg32(1);
    });
    frame_leave();
    ret();
}

// (side record, part entries, variant, mode) -> 1: the look's key, its name set, the look and
// texture name D (member 10 has its own). A member whose look id has no record needs no layer-2
// part: key, name set, look and name D 0.
GUEST_FUNCTION(FillMemberLayer2, 0x155D00) {
    constexpr GuestVa self = gva::FillMemberLayer2;
    frame_enter();
    GuestVa look = 0, names = 0;
    assign_owners(
        arg32(0), kKey2, kOwner2, true,
        [&](uint32_t i, GuestVa) {
            look = call_cdecl(*this, gva::GetMemberLookRecord, self, {load32(arg32(1) + kPartBytes * i + kPartLook)});
            if (look == 0) {
                names = 0;
                return 0u;
            }
            names = call_cdecl(*this, gva::GetLayer2NameSet, self, {load32(look + kLookKey)});
            return load32(look + kLookKey);
        },
        [&](uint32_t i, GuestVa m) {
            store32(m + kNameSet, names);
            store32(m + kLook, look);
            store32(m + kNameD, look == 0 ? 0 : load32(look + (i == 10 ? kLookNameD10 : kLookNameD)));
        });
    cpu.eax = 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetLayer2NameSet, 0x155FBD) {
    frame_enter();
    cpu.eax = in_range(arg32(0), 1, kNameSetCount) ? kNameSets + kNameSetBytes * arg32(0) : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetMemberLookRecord, 0x155FF2) {
    frame_enter();
    cpu.eax = in_range(arg32(0), 1, kLookCount) ? load32(kLooks + 4 * arg32(0)) : 0;
    frame_leave();
    ret();
}

// (side record) -> how many layer keys the pending members own: the group's layer record count.
GUEST_FUNCTION(CountPendingLayerOwners, 0x156026) {
    frame_enter();
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMembers; ++i) {
        const GuestVa m = member_at(arg32(0), i);
        if (load32(m + kPending) == 0 || load32(m + kDone) != 0) continue;
        if (load32(m + kKey0) != 0) ++count;
        if (load32(m + kKey1) != 0) ++count;
        if (load32(m + kKey2) != 0) ++count;
    }
    cpu.eax = count;
    frame_leave();
    ret();
}

GUEST_FUNCTION(ResetMemberLayerIndexes, 0x1560CB) {
    frame_enter();
    for (uint32_t i = 0; i < kMembers; ++i) {
        const GuestVa m = member_at(arg32(0), i);
        store32(m + kLayer0, 0xFFFFFFFF);
        store32(m + kLayer1, 0xFFFFFFFF);
        store32(m + kLayer2, 0xFFFFFFFF);
    }
    frame_leave();
    ret();
}

// (team 64 or 65, member 0..17, a, b, c, d, e, f) -> 1 when all six were stored: each value inside
// its range goes to the member's part entry, one outside it keeps the old word.
GUEST_FUNCTION(SetCustomMemberParts, 0x154FD0) {
    constexpr GuestVa self = gva::SetCustomMemberParts;
    frame_enter();
    bool stored = false, bad = false;
    if (call_cdecl(*this, gva::IsSideTeamSlotId, self, {arg32(0)}) != 0 &&
        call_cdecl(*this, gva::IsValidSideMember, self, {arg32(1)}) != 0) {
        const GuestVa entry = call_cdecl(*this, gva::GetTeamSceneEntry, self, {arg32(0)});
        if (entry != 0) {
            const GuestVa p = load32(entry + kSceneParts) + kPartBytes * arg32(1);
            const struct {
                uint32_t arg, offset;
                int32_t hi;
            } values[] = {{2, kPartKey0A, 13}, {3, kPartKey0B, 13}, {4, kPartStyle, static_cast<int32_t>(kStyleCount)},
                          {5, kPartKey1A, 13}, {6, kPartKey1B, 13}, {7, kPartLook, static_cast<int32_t>(kLookCount)}};
            for (const auto& v : values) {
                if (in_range(arg32(v.arg), 1, v.hi))
                    store32(p + v.offset, arg32(v.arg));
                else
                    bad = true;
            }
            stored = true;
        }
    }
    cpu.eax = stored && !bad ? 1 : 0;
    frame_leave();
    ret();
}
