// The team choice lists of the four pads: the teams a side may pick on the team-selection screen,
// the created teams of the pad's profile first, then the extra teams its profile has unlocked,
// then the fifty standard teams; and the single-profile flag the screen reads once a visit.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/files/storage_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/side_pads.h"

namespace guest {
namespace {
// A choice list: {i16 id, i16 mark} entries, the i16 count at +308, the area it came from at +312;
// one per pad.
constexpr GuestVa kChoiceLists = 0x34A910, kProfile0Area = 0x393D2C;
constexpr uint32_t kListBytes = 316, kEntryBytes = 4, kEntryMark = 2, kCount = 308, kArea = 312;
// A created team's id is its position among the profile's teams + 4; the extra teams 51..63
// follow when unlocked, then the standard teams 1..50.
constexpr uint32_t kFirstCreatedId = 4, kFirstExtra = 51, kLastExtra = 63, kLastStandard = 50;

// The profile word of a pad's controller slot is 6 while a profile is loaded; its area follows.
constexpr GuestVa kProfileWord = 0x342A18, kProfileArea = 0x342A24;
constexpr int32_t kProfileLoaded = 6;
// 0 until the flag has been worked out since the main menu's set-up; the single-profile flag and
// the word cleared with it.
constexpr GuestVa kFlagDone = 0x343868, kSingleProfile = 0x34AEE4, kClearedWithFlag = 0x34A908;

bool profile_loaded(int32_t pad) {
    return load_s16(screens::controller_slot_word(kProfileWord, static_cast<uint32_t>(pad))) == kProfileLoaded;
}
}  // namespace
}  // namespace guest

// (area or 0, list, k): the list filled from the area's created teams and profile k's unlocks.
GUEST_FUNCTION(BuildChoiceList, 0x0B02EF) {
    constexpr GuestVa self = gva::BuildChoiceList;
    frame_enter();
    const GuestVa area = arg32(0), list = arg32(1);
    const uint32_t k = arg32(2);
    uint32_t n = 0;
    const auto add = [&](uint32_t id, uint32_t mark) {
        store16(list + kEntryBytes * n, static_cast<uint16_t>(id));
        store16(list + kEntryBytes * n + kEntryMark, static_cast<uint16_t>(mark));
        ++n;
    };
    if (area != 0) {
        const int32_t filled = static_cast<int32_t>(call_cdecl(*this, gva::CountFilledEntries12, self, {area}));
        for (int32_t i = 0; i < filled; ++i) add(static_cast<uint32_t>(i) + kFirstCreatedId, 1);
    }
    for (uint32_t id = kFirstExtra; id <= kLastExtra; ++id) {
        if (call_cdecl(*this, gva::ProfileListLacks, self, {id, k}) == 0) add(id, 0);
    }
    for (uint32_t id = 1; id <= kLastStandard; ++id) {
        if (call_cdecl(*this, gva::ProfileListLacks, self, {id, k}) == 0) add(id, 0);
    }
    store16(list + kCount, static_cast<uint16_t>(n));
    store32(list + kArea, area);
    frame_leave();
    ret();
}

// (): the lists of the last pad of each side built (side 0 falls back on save profile 0's area),
// and on the first call since the main menu's set-up the single-profile flag set when a side has
// no pad or neither pad has a profile.
GUEST_FUNCTION(PrepareTeamChoiceLists, 0x0B0166) {
    constexpr GuestVa self = gva::PrepareTeamChoiceLists;
    frame_enter();
    const screens::SidePads sides = screens::side_pads();
    for (uint32_t side = 0; side < 2; ++side) {
        const int32_t p = side == 0 ? sides.p0 : sides.p1;
        if (p < 0) continue;
        GuestVa area = 0;
        if (profile_loaded(p)) {
            area = screens::controller_slot_word(kProfileArea, static_cast<uint32_t>(p));
        } else if (side == 0) {
            area = kProfile0Area;
        }
        call_cdecl(*this, gva::BuildChoiceList, self, {area, kChoiceLists + kListBytes * static_cast<uint32_t>(p), side});
    }
    if (load32(kFlagDone) == 0) {
        store32(kClearedWithFlag, 0);
        store32(kSingleProfile, 0);
        if (sides.p0 < 0 || sides.p1 < 0 || (!profile_loaded(sides.p0) && !profile_loaded(sides.p1))) {
            store32(kSingleProfile, 1);
        }
        store32(kFlagDone, 1);
    }
    frame_leave();
    ret();
}
