// The four player caption panels of the match overlay: the player's number and name from the
// team's member list in the lower middle of the screen, for the player a restart decision
// counted, the ball's target, the slot-12 caption's member and the scorer (with the side badge
// and the minute of the goal); all on one screen-item set. Each call pushes the calling routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/text/text_font.h"

// Routines of the flow, which stands beside this family in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)

namespace guest {
namespace {
using namespace screens;

// The caption panels' item set.
constexpr GuestVa kCaptionStyles = 0x2874E0, kCaptionItems = 0x2892B8, kCaptionTextPairs = 0x289328,
                  kCaptionKeyPairs = 0x28932C;
constexpr GuestVa kTextBuffer = 0x34E138;
constexpr uint32_t kPlayerIndex = 0, kPlayerCounter = 600, kPlayerSide = 688, kSideMembers = 11;
constexpr uint32_t kNoNameText = 463, kNameColour = 4;
constexpr uint32_t kScale15 = 0x3FC00000;  // 1.5
constexpr uint32_t kCentred = 1, kFromX = 0;
// The slot-12 caption's side and member, the scorer and the minute and second of the goal.
constexpr GuestVa kCaptionSide = 0x34B5B4, kCaptionMember = 0x34B538, kScorer = 0x34E070, kGoalMinute = 0x34B4E8,
                  kGoalSecond = 0x34B5B0;
// The side badges' quads and their layout positions.
constexpr uint32_t kBadgeSide0 = 2, kBadgeSide1 = 3;
constexpr GuestVa kBadgeHome0 = 0x28C2F0, kBadgeHome1 = 0x28C320;
constexpr GuestVa kScorerCounterFormat = 0x28C614;
constexpr uint32_t kGoalText = 591, kMinuteText = 606;

struct Formats {
    GuestVa name, fallback;
};

// The caption set installed and its sprites drawn.
void install(Routine& rt, GuestVa self) {
    store32(kCurrentStyles, kCaptionStyles);
    store32(kCurrentItems, kCaptionItems);
    store32(kCurrentTextPairs, kCaptionTextPairs);
    store32(kCurrentKeyPairs, kCaptionKeyPairs);
    call_cdecl(rt, gva::DrawScreenSprites, self);
}

// The line of member m of team t: its number and name, or the number and text 463 when the name
// may not be shown; drawn in colour 4 at scale 1.5.
void name_line(Routine& rt, uint32_t t, uint32_t m, const Formats& formats, float x, float y, uint32_t align,
               GuestVa self) {
    if (call_cdecl(rt, gva::TeamMemberGetByte15, self, {t, m}) != 0) {
        const uint32_t name = call_cdecl(rt, gva::TeamGetMember, self, {t, m});
        const uint32_t number = call_cdecl(rt, gva::TeamMemberGetByte13, self, {t, m});
        call_cdecl(rt, gva::CrtSprintf, self, {kTextBuffer, formats.name, number, name});
    } else {
        const uint32_t text = call_cdecl(rt, gva::GetText, self, {kNoNameText, 0});
        const uint32_t number = call_cdecl(rt, gva::TeamMemberGetByte13, self, {t, m});
        call_cdecl(rt, gva::CrtSprintf, self, {kTextBuffer, formats.fallback, number, text});
    }
    call_cdecl(rt, gva::DrawTextScaled, self, {float_arg(x), float_arg(y), kTextBuffer, kNameColour, kScale15, align});
}

// A player's team and member: the team of its side, its own index within the side's eleven.
void player_line(Routine& rt, GuestVa player, const Formats& formats, float x, float y, uint32_t align, GuestVa self) {
    const uint32_t t = call_cdecl(rt, gva::GetSideTeamId, self, {load32(player + kPlayerSide)});
    const uint32_t m = static_cast<uint32_t>(load_s32(player + kPlayerIndex) % static_cast<int32_t>(kSideMembers));
    name_line(rt, t, m, formats, x, y, align, self);
}

void second_line(Routine& rt, uint32_t text, uint32_t colour, GuestVa self) {
    const uint32_t s = call_cdecl(rt, gva::GetTextForm0, self, {text});
    call_cdecl(rt, gva::DrawTextScaled, self, {float_arg(320.0f), float_arg(388.0f), s, colour, kScale15, kCentred});
}
}  // namespace
}  // namespace guest

// (): the player the last restart decision counted, with the decision's text.
GUEST_FUNCTION(DrawSlot10PlayerCaption, 0x0C5132) {
    constexpr GuestVa self = gva::DrawSlot10PlayerCaption;
    install(*this, self);
    const uint32_t player = call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetRestartCountedPlayer, self)});
    if (call_cdecl(*this, gva::IsPlayer, self, {player}) == 0) return ret();
    player_line(*this, player, {0x28C5DC, 0x28C5D4}, 320.0f, 365.0f, kCentred, self);
    const uint32_t word = call_cdecl(*this, gva::GetFlowWordE, self);
    if (word == 1)
        second_line(*this, 573, 2, self);
    else if (word == 0)
        second_line(*this, 574, 5, self);
    else
        second_line(*this, 575, 0, self);
    ret();
}

// (): the player the ball is meant for, with text 287.
GUEST_FUNCTION(DrawSlot13PlayerCaption, 0x0C52F9) {
    constexpr GuestVa self = gva::DrawSlot13PlayerCaption;
    install(*this, self);
    const uint32_t index = call_cdecl(*this, gva::GetBallWord130, self);
    if (index == 0xFFFFFFFF) return ret();
    const uint32_t player = call_cdecl(*this, gva::GetPlayer, self, {index});
    if (call_cdecl(*this, gva::IsPlayer, self, {player}) == 0) return ret();
    player_line(*this, player, {0x28C5EC, 0x28C5E4}, 320.0f, 365.0f, kCentred, self);
    second_line(*this, 287, 0, self);
    ret();
}

// (): the slot-12 caption's member of its side.
GUEST_FUNCTION(DrawSlot12PlayerCaption, 0x0C545B) {
    constexpr GuestVa self = gva::DrawSlot12PlayerCaption;
    install(*this, self);
    const uint32_t t = call_cdecl(*this, gva::GetSideTeamId, self, {load32(kCaptionSide)});
    name_line(*this, t, load32(kCaptionMember), {0x28C5FC, 0x28C5F4}, 320.0f, 378.0f, kCentred, self);
    ret();
}

// (): the scorer with the side's badge and the minute of the goal. The scorer word is trusted as
// a player record.
GUEST_FUNCTION(DrawScorerCaption, 0x0C554C) {
    constexpr GuestVa self = gva::DrawScorerCaption;
    install(*this, self);
    const GuestVa scorer = load32(kScorer);
    const bool side0 = load32(scorer + kPlayerSide) == 0;
    const uint32_t badge = side0 ? kBadgeSide0 : kBadgeSide1;
    const GuestVa home = side0 ? kBadgeHome0 : kBadgeHome1;
    call_cdecl(*this, gva::PlaceScreenQuad, self, {badge, float_arg(190.0f), float_arg(364.0f)});
    call_cdecl(*this, gva::RenderScreenQuad, self, {quad(badge)});
    call_cdecl(*this, gva::PlaceScreenQuad, self, {badge, load32(home), load32(home + 4)});
    player_line(*this, scorer, {0x28C60C, 0x28C604}, 240.0f, 365.0f, kFromX, self);
    const uint32_t goal = call_cdecl(*this, gva::GetText, self, {kGoalText, 0});
    const uint32_t minute = call_cdecl(*this, gva::GetText, self, {kMinuteText, 0});
    call_cdecl(*this, gva::CrtSprintf, self,
               {kTextBuffer, kScorerCounterFormat, goal, load32(load32(kScorer) + kPlayerCounter), minute,
                load32(kGoalMinute), load32(kGoalSecond)});
    call_cdecl(*this, gva::DrawTextScaled, self, {float_arg(200.0f), float_arg(388.0f), kTextBuffer, kNameColour, kScale15, kFromX});
    ret();
}
