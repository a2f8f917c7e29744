// The team-selection screen's two panels, drawn once per frame from the sides' selection
// records: each side's row of group items with the chosen group lit (pulsing while the side
// chooses its group), the group's name and the team's name, and five value bars per side. The
// drawing also turns each choice into the team id the rest of the game plays (a created team of
// the custom group copied into team record 64 or 65) and dresses the sides' scene models. Each
// call pushes the calling routine's own entry as its return address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/save_profile.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

// Routines of the flow beside this family, and of families no header of this one names.
GUEST_EXTERN(ReadTickCount, 0x15B8AA)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace screens;

// The panels' items and the style table the bar segments are drawn with.
constexpr GuestVa kPanelItems = 0x27DFC8, kPanelStyles = 0x27CE10;

// TeamGroupTable: per group its name text, the keys of its item on side 1's and side 0's panel,
// and its list of 16-bit team ids by team index.
constexpr GuestVa kGroupTable = 0x28BC98;
constexpr uint32_t kGroupBytes = 12, kGroupName = 0, kGroupList = 8, kGroups = 8, kCustomGroup = 7;

// SideSelection: group, team index, row state (0 the group row; with one pad, side 0's state 2
// is side 1's group row).
constexpr uint32_t kGroup = 0, kTeam = 4, kRow = 8;
constexpr uint32_t kGroupRow = 0, kOtherGroupRow = 2;

// A created team's record in its profile: name, values block, base team, players, member indexes.
constexpr uint32_t kTeamValues = 44, kBaseTeam = 84, kTeamPlayers = 88, kTeamMembers = 520;

// What differs between the sides: the selection record, the offset of the side's item key in a
// group entry, the word of the side's pad, the chosen team's word, the team record a created
// team becomes, the name items, the bar segment's key and step, and the pulse's phase.
struct PanelSide {
    GuestVa selection;
    uint32_t group_key;
    GuestVa pad, team_word;
    uint32_t created_id, group_name_key, team_name_key, segment_key;
    float step;
    uint32_t phase;
};
constexpr PanelSide kSides[2] = {{0x34386C, 4, 0x34AFD0, 0x34B4FC, 64, 1001, 1003, 1005, -22.0f, 0},
                                 {0x343878, 2, 0x34B238, 0x34B5D4, 65, 1002, 1004, 1006, 22.0f, 511}};

// A pad is joined while the side word of its controller slot is 0 or more.
constexpr GuestVa kSideWords = 0x342D9C;
constexpr uint32_t kPads = 4;

constexpr uint32_t kOpaque = 255, kGroupNameColour = 8, kNoCreatedTeamText = 56;
constexpr float kBarGap = 18.5f;

// The lit group's alpha at tick t: down from 255 to 64 and back once every 1024 ms.
uint32_t pulse(uint32_t t) {
    int32_t v = static_cast<int32_t>((t >> 1) & 0x1FF) - 255;
    v = (v < 0 ? -v : v) + 64;
    return v > 255 ? 255 : static_cast<uint32_t>(v);
}

// The panels' item of a key in the current screen's table.
GuestVa panel_item(Routine& rt, uint32_t key, GuestVa self) { return item_for_key(rt, kPanelItems, key, 0, self); }

uint32_t sign_extended(GuestVa va) { return static_cast<uint32_t>(int32_t{load_s16(va)}); }
}  // namespace
}  // namespace guest

// (): both sides' group rows, group names and team names; the chosen team ids set; the sides'
// scene models dressed last.
GUEST_FUNCTION(DrawTeamSelection, 0x0B7D06) {
    constexpr GuestVa self = gva::DrawTeamSelection;
    frame_enter();
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(*this, va, self, args); };
    uint32_t joined = 0;
    for (uint32_t k = 0; k < kPads; ++k)
        if (load_s16(kSideWords + profile::kControllerSlotBytes * k) >= 0) ++joined;
    const GuestVa side0 = kSides[0].selection, side1 = kSides[1].selection;
    const bool pulsing[2] = {load32(side0 + kRow) == kGroupRow,
                             joined == 1 ? load32(side0 + kRow) == kOtherGroupRow : load32(side1 + kRow) == kGroupRow};

    for (uint32_t i = 0; i < kGroups; ++i) {
        const GuestVa entry = kGroupTable + kGroupBytes * i;
        for (uint32_t s = 0; s < 2; ++s) {
            const PanelSide& side = kSides[s];
            const GuestVa item = panel_item(*this, sign_extended(entry + side.group_key), self);
            if (load32(side.selection + kGroup) != i) {
                store32(item + kItemFlags, 0);
                continue;
            }
            store32(item + kItemFlags, kShown);
            const uint32_t alpha = pulsing[s] ? pulse(c(gva::ReadTickCount) + side.phase) : kOpaque;
            c(gva::DrawScreenQuadColoured, {item, load32(kCurrentStyles) + kStyleBytes * load32(item + kItemStyle),
                                            kOpaque, kOpaque, kOpaque, alpha});
        }
    }

    for (const PanelSide& side : kSides) {
        const GuestVa item = panel_item(*this, side.group_name_key, self);
        c(gva::DrawTextById, {load32(item + kItemX), load32(item + kItemY),
                              sign_extended(kGroupTable + kGroupBytes * load32(side.selection + kGroup) + kGroupName),
                              kGroupNameColour, 1});
    }

    for (const PanelSide& side : kSides) {
        const GuestVa item = panel_item(*this, side.team_name_key, self);
        const uint32_t x = load32(item + kItemX), y = load32(item + kItemY);
        const uint32_t group = load32(side.selection + kGroup);
        if (group == kCustomGroup) {
            // The name drawn only while the profile's first slot holds a team, the record built
            // from the chosen slot either way.
            const GuestVa slots = profile::profile(load32(side.pad)) + profile::kSlots;
            const GuestVa team = slots + profile::kSlotBytes * load32(side.selection + kTeam);
            if (load8(slots) == 0) c(gva::DrawTextById, {x, y, kNoCreatedTeamText, 0, 1});
            else c(gva::DrawText, {x, y, team, 0, 1});
            c(gva::TeamCopyRecord, {side.created_id, load32(team + kBaseTeam), team, team + kTeamValues,
                                    team + kTeamPlayers, team + kTeamMembers});
            store32(side.team_word, side.created_id);
        } else {
            const GuestVa list = load32(kGroupTable + kGroupBytes * group + kGroupList);
            store32(side.team_word, sign_extended(list + 2 * load32(side.selection + kTeam)));
            c(gva::DrawTextById, {x, y, c(gva::TeamGetField08, {load32(side.team_word)}), 0, 1});
        }
    }

    c(gva::ApplySideTeamTextures);
    frame_leave();
    ret();
}

// (): each side's five value bars, 18.5 apart downwards, of (value + 5) / 10 segments.
GUEST_FUNCTION(DrawTeamStatBars, 0x0B78E6) {
    constexpr GuestVa self = gva::DrawTeamStatBars;
    frame_enter(4);
    const GuestVa y = cpu.ebp - 4;
    constexpr GuestVa kValues[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat3, gva::TeamGetStat2,
                                    gva::TeamGetStat4};
    for (uint32_t s = 0; s < 2; ++s) {
        store32(y, 0);
        for (const GuestVa value : kValues) {
            const uint32_t v = call_cdecl(*this, value, self, {load32(kSides[s].team_word)});
            const int32_t count = static_cast<int32_t>(v + 5) / 10;
            call_cdecl(*this, gva::DrawStatBar, self, {s, 0, 0, load32(y), static_cast<uint32_t>(count)});
            fld_f32(y);
            fadd(kBarGap);
            fstp_f32(y);
        }
    }
    frame_leave();
    ret();
}

// (side, mode, x, y, count): count segments of the side's bar from (x, y) outwards, 22 apart
// (leftwards on side 0). A mode other than 0 draws the bar in the other side's frame: the step
// turned round and the offset moved by the distance between the two sides' segment items.
GUEST_FUNCTION(DrawStatBar, 0x0B7B59) {
    constexpr GuestVa self = gva::DrawStatBar;
    frame_enter(12);
    const GuestVa dx = cpu.ebp - 4, dy = cpu.ebp - 8, step = cpu.ebp - 12;
    const PanelSide& side = kSides[arg32(0) == 0 ? 0 : 1];
    const PanelSide& other = kSides[arg32(0) == 0 ? 1 : 0];
    storef32(step, side.step);
    const GuestVa own = panel_item(*this, side.segment_key, self);
    if (arg32(1) == 0) {
        store32(dx, arg32(2));
        store32(dy, arg32(3));
    } else {
        fld_f32(step);
        fchs();
        fstp_f32(step);
        const GuestVa theirs = panel_item(*this, other.segment_key, self);
        fld_f32(theirs + kItemX);
        fadd(loadf32(arg_addr(2)));
        fsub(loadf32(own + kItemX));
        fstp_f32(dx);
        fld_f32(theirs + kItemY);
        fadd(loadf32(arg_addr(3)));
        fsub(loadf32(own + kItemY));
        fstp_f32(dy);
    }
    // The drawer's two words after the offset are not read: 0 here.
    for (int32_t k = 0; k < static_cast<int32_t>(arg32(4)); ++k) {
        call_cdecl(*this, gva::DrawScreenQuadAt, self, {own, kPanelStyles, load32(dx), load32(dy), 0, 0});
        fld_f32(dx);
        fadd(loadf32(step));
        fstp_f32(dx);
    }
    frame_leave();
    ret();
}
