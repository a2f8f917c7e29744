// A team copied into one of the sides' team slots (64 for side 0, 65 for side 1), from which the
// side's squad is built: the source's visual words and member descriptors (in a given order),
// its record words, the caller's values, members and name. The slot keeps its own value block,
// member and descriptor arrays and the words the copy does not name. The arrays the caller hands
// over are read as they are: 40 bytes of values, 18 members and, with an order, 18 indexes.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/setup_names.h"

// Routines of families above this one.
GUEST_EXTERN(SetTextAllLanguages, 0x0F0CCC)  // (text, id): the text as form 0 of the id in all languages

namespace guest {
namespace {
// The names of the two slots' teams.
constexpr uint32_t kSide0NameText = 683, kSide1NameText = 684;

void copy_words(GuestVa to, GuestVa from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(to + i, load32(from + i));
}
}  // namespace
}  // namespace guest

// (dst, src, name, values, members, order) -> 1 when dst is a side's team slot and src a team.
GUEST_FUNCTION(TeamCopyRecord, 0x15AD84) {
    using namespace setup;
    constexpr GuestVa self = gva::TeamCopyRecord;
    frame_enter();
    uint32_t result = 0;
    uint32_t text = kSide0NameText;
    const bool valid = call_cdecl(*this, gva::IsValidTeamId, self, {arg32(0)}) != 0 &&
                       call_cdecl(*this, gva::IsValidTeamId, self, {arg32(1)}) != 0;
    if (valid && (arg32(0) == kSide0Team || arg32(0) == kSide1Team)) {
        const uint32_t dst = arg32(0), src = arg32(1);
        // The visual entry: words +0x4 and +0x8 from the source, the slot's own +0x0 and +0xC.
        const uint32_t kept = load32(visual_at(dst) + kVisualKept);
        const GuestVa descriptors = load32(visual_at(dst) + kVisualMembers);
        copy_words(visual_at(dst), visual_at(src), kVisualBytes);
        store32(visual_at(dst) + kVisualMembers, descriptors);
        store32(visual_at(dst) + kVisualKept, kept);
        // The descriptors: descriptor i of the slot is the source's i, or the order's i-th index.
        for (uint32_t i = 0; i < kMemberCount; ++i) {
            const uint32_t j = arg32(5) == 0 ? i : load32(arg32(5) + 4 * i);
            copy_words(load32(visual_at(dst) + kVisualMembers) + kVisualMemberBytes * i,
                       load32(visual_at(src) + kVisualMembers) + kVisualMemberBytes * j, kVisualMemberBytes);
        }
        // The record.
        store32(team_at(dst) + kTeamSource, src);
        copy_words(load32(team_at(dst) + kTeamValues), arg32(3), kValueBlockBytes);
        for (const uint32_t field : {kTeamWord10, kTeamWord14, kTeamWord18, kTeamList})
            store32(team_at(dst) + field, load32(team_at(src) + field));
        copy_words(load32(team_at(dst) + kTeamMembers), arg32(4), kMemberBytes * kMemberCount);
        store32(team_at(dst) + kTeamWord2C, load32(team_at(src) + kTeamWord2C));
        if (dst == kSide1Team) text = kSide1NameText;
        call_cdecl(*this, gva::SetTextAllLanguages, self, {arg32(2), text});
        result = 1;
    }
    cpu.eax = result;
    frame_leave();
    ret();
}
