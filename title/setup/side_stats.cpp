// The sides' statistics rows: five counters per side that the flow resets and sets and that
// player behaviours, match logic, the flow and a screen count up for the side of a player (his
// own side's row or the other's). Counter and side are their callers' constants (0..4, 0 or 1); any
// other counter or side is refused and nothing is written, where the title wrote past the rows.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/setup_names.h"

// Routines of the match, beside this family in the layer order.
GUEST_EXTERN(GetPlayer, 0x08AEC0)         // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)  // () -> the last ball owner's index, negative for none
GUEST_EXTERN(IsPlayer, 0x0DC99A)          // (address) -> 1 for one of the 22 player records

namespace guest {
namespace {
constexpr uint32_t kPlayers = 22;
// PlayerRecord: a counter the reset clears with the rows, and the player's side (0 or 1).
constexpr uint32_t kPlayerCounter = 600, kPlayerSide = 688;
constexpr uint32_t kLastOwner = static_cast<uint32_t>(-99);
constexpr uint32_t kSides = 2;

// Whether counter k of side's row is one of the ten (both unsigned, so a negative one is not).
bool stat_in_rows(uint32_t side, uint32_t k) { return side < kSides && k < setup::kSideStatCount; }
}  // namespace
}  // namespace guest

// (): both rows' ten counters and every player record's counter cleared.
GUEST_FUNCTION(ResetMatchStatTable, 0x15B458) {
    constexpr GuestVa self = gva::ResetMatchStatTable;
    frame_enter();
    for (uint32_t i = 0; i < 2 * setup::kSideStatCount; ++i) store32(setup::kSideStatRows + 4 * i, 0);
    for (uint32_t index = 0; index < kPlayers; ++index) {
        const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {index});
        if (call_cdecl(*this, gva::IsPlayer, self, {player}) != 0) store32(player + kPlayerCounter, 0);
    }
    frame_leave();
    ret();
}

// (k, side, value): counter k of the side's row.
GUEST_FUNCTION(SetMatchStat, 0x15B4E9) {
    frame_enter();
    if (guest::stat_in_rows(arg32(1), arg32(0))) store32(setup::side_stat_at(arg32(1), arg32(0)), arg32(2));
    frame_leave();
    ret();
}

// (player, k, own side): one more in counter k of the player's side's row, or with own side 0
// the other side's; player -99 is the last ball owner, and nothing counts when there is none or
// the index has no player record.
GUEST_FUNCTION(AddSideStat, 0x15B501) {
    constexpr GuestVa self = gva::AddSideStat;
    frame_enter();
    uint32_t index = arg32(0);
    bool counts = true;
    if (index == kLastOwner) {
        index = call_cdecl(*this, gva::GetLastBallOwner, self);
        counts = static_cast<int32_t>(index) >= 0;
    }
    if (counts) {
        const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {index});
        if (player != 0) {
            uint32_t row = load32(player + kPlayerSide);
            if (arg32(2) == 0) row = load32(player + kPlayerSide) == 0 ? 1 : 0;
            if (stat_in_rows(row, arg32(1))) {
                const GuestVa counter = setup::side_stat_at(row, arg32(1));
                store32(counter, load32(counter) + 1);
            }
        }
    }
    frame_leave();
    ret();
}
