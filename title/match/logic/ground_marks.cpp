// The marks players leave on the ground overlay: each listed record draws at most one spot a
// frame at its ground position, a landing mark when it comes down (or one was asked for), a slide
// mark in the set-up's colour in the sliding states while it moves fast enough, else its own
// mark unless those are paused. The set-up's slide colour and mode are chosen once per set-up.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_names.h"
#include "title/match/player_record.h"
#include "title/match/state/state_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(OverlayDrawSpot, 0x072533)
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)

using namespace player_record;

namespace guest {
namespace {
// The slide mark's colour and mode, its copy beside the player table, the landing colour, the
// alpha word stored into the own colour, and the own and landing marks' mode.
constexpr GuestVa kSlideColour = 0x34E340, kSlideColourCopy = 0x352810, kLandingColour = 0x354EF0;
constexpr GuestVa kOwnAlphaWord = 0x292528, kSlideModeWord = 0x29252C, kOwnModeWord = 0x292530;
// The unit square's bounds (the upper also the height above which nothing is drawn) and the least
// squared ground speed of a slide mark.
constexpr GuestVa kUnitLow = 0x2311D8, kUnitHigh = 0x2311C8, kSlideSpeed = 0x231238;
// The mark word: a landing mark pending, the own marks paused; the frames left of a pause, the
// own colour (which the spot routine also overwrites with its result) and its alpha.
constexpr uint32_t kMarkWord = kMarkFlags, kPauseFrames = kWord780, kOwnColour = 784, kOwnAlpha = 796;
constexpr uint32_t kLandingPending = 1, kPaused = 2, kPauseLength = 4;
constexpr uint32_t kPosHeightBefore = kVecB + 4;
// Both game flags the marks need: the overlay drawn (0x8000) and play running (0x10000000).
constexpr uint32_t kMarkGameFlags = 0x10008000;

// The set-ups 32..44 choose their entry through a byte table in the routine's code (entry k of
// A..F, 6 the default); every other set-up takes the default.
constexpr GuestVa kSetupEntryBytes = 0x0CACC1;
constexpr uint32_t kFirstTunedSetup = 32, kTunedSetups = 13;
struct MarkEntry {
    uint32_t mode;
    uint32_t colour[4];
};
constexpr MarkEntry kMarkEntries[7] = {
    {12, {0x3F74FDF4, 0x3F74FDF4, 0x3F59999A, 0x3D000000}},  // A: 0.957, 0.957, 0.85, 0.03125
    {12, {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}},  // B: 1.0
    {36, {0x3E828283, 0x3EBEBEBF, 0x3ECECECF, 0x3D800000}},  // C: 0.2549, 0.3725, 0.4039, 0.0625
    {17, {0x3F400000, 0x3F400000, 0x3F400000, 0x3F000000}},  // D: 0.75, 0.5
    {17, {0x3F400000, 0x3F400000, 0x3F400000, 0x3E800000}},  // E: 0.75, 0.25
    {20, {0x3F74FDF4, 0x3F74FDF4, 0x3F59999A, 0x3EB33333}},  // F: 0.957, 0.957, 0.85, 0.35
    {17, {0x3E20C49C, 0x3E20C49C, 0x3EE66666, 0x3E800000}},  // default: 0.157, 0.157, 0.45, 0.25
};
constexpr uint32_t kDefaultEntry = 6;

// Whether a unit coordinate lies strictly below the low bound or strictly above the high one.
bool off_square(Routine& rt, GuestVa c) {
    rt.fld_f32(c);
    if (rt.fcomp(K(kUnitLow)) == kBelow) return true;
    rt.fld_f32(c);
    return rt.fcomp(K(kUnitHigh)) == kAbove;
}

bool slide_state(uint32_t s) { return s == 233 || s == 234 || s == 236 || s == 237 || (s >= 273 && s <= 278); }
}  // namespace
}  // namespace guest

// (): the slide mark's mode and colour for the current set-up, the colour copied beside the table.
GUEST_FUNCTION(SetMarkColoursForSetup, 0x0CA9B2) {
    const uint32_t id = call_cdecl(*this, gva::GetSetupId, gva::SetMarkColoursForSetup);
    uint32_t entry = guest::kDefaultEntry;
    if (id - guest::kFirstTunedSetup < guest::kTunedSetups) {
        entry = load8(guest::kSetupEntryBytes + id - guest::kFirstTunedSetup);
        if (entry > guest::kDefaultEntry) entry = guest::kDefaultEntry;
    }
    const guest::MarkEntry& e = guest::kMarkEntries[entry];
    store32(guest::kSlideModeWord, e.mode);
    for (uint32_t i = 0; i < 4; ++i) store32(guest::kSlideColour + 4 * i, e.colour[i]);
    for (uint32_t i = 0; i < 4; ++i) store32(guest::kSlideColourCopy + 4 * i, load32(guest::kSlideColour + 4 * i));
    ret();
}

// (player): at most one spot at the player's ground point, while both mark flags are set and the
// point lies on the square (its edges included) and the player not above the height limit.
GUEST_FUNCTION(DrawPlayerGroundMark, 0x0CAD07) {
    constexpr GuestVa self = gva::DrawPlayerGroundMark;
    frame_enter(8);
    const GuestVa point = cpu.ebp - 8;
    auto player = [&] { return arg32(0); };
    auto spot = [&](GuestVa colour, GuestVa mode_word) {
        call_cdecl(*this, gva::OverlayDrawSpot, self, {point, player() + guest::kOwnColour, colour, load32(mode_word)});
    };
    if (call_cdecl(*this, gva::TestGameFlags, self, {guest::kMarkGameFlags}) == 0) {
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::WorldToBoundsUnit, self, {player() + kPosition, point});
    if (guest::off_square(*this, point) || guest::off_square(*this, point + 4)) {
        frame_leave();
        return ret();
    }
    fld_f32(player() + kPosY);
    if (fcomp(K(guest::kUnitHigh)) == kAbove) {
        frame_leave();
        return ret();
    }

    // The landing mark: asked for, or the player came down below the limit this frame.
    bool landing = (load32(player() + guest::kMarkWord) & guest::kLandingPending) != 0;
    if (!landing) {
        fld_f32(player() + kPosY);
        if (fcomp(K(guest::kUnitHigh)) == kBelow) {
            fld_f32(player() + guest::kPosHeightBefore);
            const X87Outcome o = fcomp(K(guest::kUnitHigh));
            landing = o == kAbove || o == kEqual;
        }
    }
    if (landing) {
        spot(guest::kLandingColour, guest::kOwnModeWord);
        store32(player() + guest::kOwnAlpha, load32(guest::kOwnAlphaWord));
        store32(player() + guest::kMarkWord, load32(player() + guest::kMarkWord) & ~guest::kLandingPending);
        frame_leave();
        return ret();
    }

    // The slide mark, only while fast enough; a slow slide draws nothing at all.
    if (guest::slide_state(load32(player() + kState))) {
        fld_f32(player() + kStepX);
        fmul(loadf32(player() + kStepX));
        fld_f32(player() + kStepZ);
        fmul(loadf32(player() + kStepZ));
        faddp(1);
        if (fcomp(K(guest::kSlideSpeed)) == kAbove) spot(guest::kSlideColour, guest::kSlideModeWord);
        frame_leave();
        return ret();
    }

    // The own mark, or one frame less of its pause.
    store32(player() + guest::kOwnAlpha, load32(guest::kOwnAlphaWord));
    if ((load32(player() + guest::kMarkWord) & guest::kPaused) == 0) {
        spot(player() + guest::kOwnColour, guest::kOwnModeWord);
    } else {
        store32(player() + guest::kPauseFrames, load32(player() + guest::kPauseFrames) - 1);
        if (static_cast<int32_t>(load32(player() + guest::kPauseFrames)) <= 0)
            store32(player() + guest::kMarkWord, load32(player() + guest::kMarkWord) & ~guest::kPaused);
    }
    frame_leave();
    ret();
}

// (player) -> player: a landing mark at the next draw; a pause in force ends with it.
GUEST_FUNCTION(RequestPlayerGroundMark, 0x0CACCE) {
    cpu.eax = stack_arg32(0);
    store32(cpu.eax + guest::kMarkWord, guest::kLandingPending);
    ret();
}

// (player) -> player: no own marks for the next four frames that would draw one.
GUEST_FUNCTION(PausePlayerGroundMarks, 0x0CACE0) {
    cpu.eax = stack_arg32(0);
    store32(cpu.eax + guest::kMarkWord, load32(cpu.eax + guest::kMarkWord) | guest::kPaused);
    store32(cpu.eax + guest::kPauseFrames, guest::kPauseLength);
    ret();
}
