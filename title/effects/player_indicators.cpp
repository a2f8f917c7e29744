// The screen indicators of the players the pads control and of the match slot-3 player: a pair
// of screen quads held inside a 30-pixel margin at the player's projected position, the second
// quad turned towards the player, shown while he is out of the picture and hidden while he is in
// it (the rule reversed in situations 15 and 22, which mark the last player of his side).
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/marker_names.h"
#include "title/engine/view/eng_view.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)          // (v): in place
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)       // (a, b) -> st(0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)              // (out, a, b)
GUEST_EXTERN(CosFast, 0x067897)                // (angle) -> st(0)
GUEST_EXTERN(Vec3AngleXY, 0x06E8FB)            // (v) -> st(0): the signed angle of (x, y)

// Routines of families above this one.
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)   // () -> the camera's frame-buffer width or 0
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)  // () -> its height or 0
GUEST_EXTERN(GetCameraPointA, 0x0982F6)        // () -> camera point A
GUEST_EXTERN(GetCameraPointB, 0x098300)        // () -> camera point B
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)       // () -> the title camera or 0
GUEST_EXTERN(GetGameState, 0x06F4E0)           // () -> the game state
GUEST_EXTERN(GetPlayerPad, 0x0734B0)           // (player) -> its pad or -1
GUEST_EXTERN(GetMatchSituation, 0x08AF60)      // () -> the match situation
GUEST_EXTERN(GetPlayer, 0x08AEC0)              // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(GetModelPartPos, 0x08F330)        // (object, part, out)
GUEST_EXTERN(GetMatchSlot3, 0x097F87)          // () -> the slot-3 player index or -1
GUEST_EXTERN(TestGameFlags, 0x098030)          // (mask) -> 1 when all are set
GUEST_EXTERN(GetSideLastPlayer, 0x0D75FE)      // (player) -> player 10 or 21 by his side
GUEST_EXTERN(GetControllerSlotWord2, 0x0B836C) // (pad) -> second side word
GUEST_EXTERN(ViewProjectPointPixelsCopy, 0x160FD1)  // (view, point, out) -> 1 behind
GUEST_EXTERN(HideQuadPair, 0x0C4341)           // (slot, which)
GUEST_EXTERN(ShowQuadPair, 0x0C439C)           // (slot, which)
GUEST_EXTERN(PlaceQuadPair, 0x0C4475)          // (x, y, angle floats, slot)

namespace guest {
namespace {
using namespace markers;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMatchState = 7, kPlayers = 22, kEntries = 3, kSlot3Entry = 2, kSlot3Indicator = 4,
                   kLastIndicator = 4, kPointPart = 11;
constexpr uint32_t kBoth = 0, kSecond = 1, kFirst = 2;
constexpr uint32_t kIndicatorFlags = 0x10000018u;
constexpr uint32_t kSituationLastA = 15, kSituationLastB = 22, kFirstCase = 2, kCaseCount = 21;
constexpr uint8_t kIndicatorCase = 0;
constexpr uint32_t kInside = 2, kOutside = 0;
constexpr float kMargin = 30.0f, kSubstituteDistance = 1000.5f, kSphereRadius = 5.0f;
constexpr uint32_t kStraightDown = 0xBFC90FDBu;  // -1.5707964
constexpr GuestVa kAngleBound = 0x2311F0, kOffsetX = 0x23EFA0, kOffsetY = 0x232338, kClampLow = 0x23207C,
                  kZero = 0x2311D8;

// The frame: the camera's two points, D = B - A and V = P - A, C = D x (0, 1, 0), the point P, the
// projected point, the sphere, the two screen points and the difference between them.
struct Frame {
    GuestVa width, height, situation, point_a, point_b, camera, entry, slot, scalar, d, v, c, up, p, s, sphere,
        x, y, x0, y0, delta;
};

bool last_player_situation(uint32_t situation) { return situation == kSituationLastA || situation == kSituationLastB; }

// The slot of list entry e while slot 3 holds a player: 4 for entry 2.
bool slot3_entry(Routine& rt, uint32_t e, GuestVa self) {
    return e == kSlot3Entry && call_cdecl(rt, gva::GetMatchSlot3, self) != kNone;
}

// P projected and moved by the two screen offsets into (x, y).
void screen_point(Routine& rt, const Frame& f, GuestVa x, GuestVa y, GuestVa self) {
    call_cdecl(rt, gva::ViewProjectPointPixelsCopy, self, {load32(f.camera), f.p, f.s});
    rt.fld_f32(f.s);
    rt.fsub(K(kOffsetX));
    rt.fstp_f32(x);
    rt.fld_f32(f.s + 4);
    rt.fsub(K(kOffsetY));
    rt.fstp_f32(y);
}

// The coordinate held inside the margin: at least 30 (below the low bound), at most the size less
// 30 and that bound.
void clamp(Routine& rt, GuestVa value, GuestVa size) {
    rt.fld_f32(value);
    if (rt.fcomp(K(kClampLow)) & kBelow) storef32(value, kMargin);
    rt.fild32(size);
    rt.fsub(static_cast<double>(kMargin));
    rt.fsub(K(kClampLow));
    if (rt.fcom(loadf32(value)) & kBelow)
        rt.fstp_f32(value);
    else
        rt.fpop();
}

// P replaced, when the player lies too far off the view direction, by a point on the ground plane
// beside camera point A.
void behind_test(Routine& rt, const Frame& f, GuestVa self) {
    const GuestVa a = load32(f.point_a), b = load32(f.point_b);
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(b + i);
        rt.fsub(loadf32(a + i));
        rt.fstp_f32(f.d + i);
        rt.fld_f32(f.p + i);
        rt.fsub(loadf32(a + i));
        rt.fstp_f32(f.v + i);
    }
    call_cdecl(rt, gva::Vec3Normalize, self, {f.d});
    call_cdecl(rt, gva::Vec3Normalize, self, {f.v});
    call_cdecl(rt, gva::Vec3AngleBetween, self, {f.d, f.v});
    rt.fstp_f32(f.scalar);
    call_cdecl(rt, gva::AbsF, self, {load32(f.scalar)});
    if ((rt.fcomp(K(kAngleBound)) & kBelow) != 0) return;
    store32(f.up, 0);
    storef32(f.up + 4, 1.0f);
    store32(f.up + 8, 0);
    call_cdecl(rt, gva::Vec3Cross, self, {f.c, f.d, f.up});
    call_cdecl(rt, gva::Vec3Length, self, {f.v});
    rt.fmul(static_cast<double>(kSubstituteDistance));
    rt.fstp_f32(f.scalar);
    call_cdecl(rt, gva::Vec3AngleBetween, self, {f.c, f.v});
    rt.fstp_f32(f.sphere);
    call_cdecl(rt, gva::CosFast, self, {load32(f.sphere)});
    rt.fmul(loadf32(f.scalar));
    rt.fstp_f32(f.scalar);
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(f.c + i);
        rt.fmul(loadf32(f.scalar));
        if (i != 4) rt.fadd(loadf32(a + i));
        rt.fstp_f32(f.p + i);
    }
}

// One list entry in the indicator branch.
void indicator(Routine& rt, const Frame& f, uint32_t e, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(kIndicatorPlayers + 4 * e)});
    store32(f.slot, kNone);
    if (player != 0) {
        store32(f.slot, call_cdecl(rt, gva::GetPlayerPad, self, {player}));
        if (load32(f.slot) != kNone) {
            const uint32_t word2 = call_cdecl(rt, gva::GetControllerSlotWord2, self, {load32(f.slot)});
            if (static_cast<int32_t>(word2) >= 0) store32(f.slot, word2);
        }
    }
    if (slot3_entry(rt, e, self)) store32(f.slot, kSlot3Indicator);
    if (load32(f.slot) == kNone) return;
    const uint32_t situation = load32(f.situation);
    const GuestVa marked = last_player_situation(situation) ? call_cdecl(rt, gva::GetSideLastPlayer, self, {player}) : player;
    call_cdecl(rt, gva::GetModelPartPos, self, {marked, kPointPart, f.p});
    behind_test(rt, f, self);
    screen_point(rt, f, f.x, f.y, self);
    clamp(rt, f.x, f.width);
    clamp(rt, f.y, f.height);
    screen_point(rt, f, f.x0, f.y0, self);
    rt.fld_f32(f.x);
    rt.fsub(loadf32(f.x0));
    rt.fstp_f32(f.delta);
    rt.fld_f32(f.y);
    rt.fsub(loadf32(f.y0));
    rt.fstp_f32(f.delta + 4);
    store32(f.delta + 8, 0);
    rt.fld_f32(f.delta);
    const bool dx_zero = rt.fcomp(K(kZero)) == kEqual;
    rt.fld_f32(f.delta + 4);
    const bool dy_zero = rt.fcomp(K(kZero)) == kEqual;
    if (dx_zero && dy_zero)
        rt.fld(static_cast<double>(std::bit_cast<float>(kStraightDown)));
    else
        call_cdecl(rt, gva::Vec3AngleXY, self, {f.delta});
    rt.fadd(K(kAngleBound));
    rt.fstp_f32(kIndicatorAngle);
    for (uint32_t i = 0; i < 12; i += 4) store32(f.sphere + i, load32(f.p + i));
    storef32(f.sphere + 12, kSphereRadius);
    const uint32_t view = call_cdecl(rt, gva::EngViewTestSphere, self, {load32(f.camera), f.sphere});
    const uint32_t slot = load32(f.slot);
    if (view == kInside) {
        if (last_player_situation(situation)) {
            call_cdecl(rt, gva::ShowQuadPair, self, {slot, kBoth});
        } else if (slot3_entry(rt, e, self)) {
            call_cdecl(rt, gva::ShowQuadPair, self, {slot, kSecond});
            call_cdecl(rt, gva::HideQuadPair, self, {slot, kFirst});
        } else {
            call_cdecl(rt, gva::HideQuadPair, self, {slot, kBoth});
        }
    } else if (view == kOutside) {
        call_cdecl(rt, last_player_situation(situation) ? gva::HideQuadPair : gva::ShowQuadPair, self, {slot, kBoth});
    }
    call_cdecl(rt, gva::PlaceQuadPair, self, {load32(f.x), load32(f.y), load32(kIndicatorAngle), load32(f.slot)});
}

// One list entry in the hide branch. The slot is the pad's second side word unchecked in the title;
// only a slot of 0..4 is hidden here, since another value would reach quads of other screens.
void hide_entry(Routine& rt, uint32_t e, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(kIndicatorPlayers + 4 * e)});
    uint32_t slot = call_cdecl(rt, gva::GetPlayerPad, self, {player});
    if (slot != kNone) slot = call_cdecl(rt, gva::GetControllerSlotWord2, self, {slot});
    if (slot3_entry(rt, e, self)) slot = kSlot3Indicator;
    if (slot != kNone && slot <= kLastIndicator) call_cdecl(rt, gva::HideQuadPair, self, {slot, kBoth});
}
}  // namespace
}  // namespace guest

// (): outside the match state the indicators of slots 0 to 2 hidden; in it the list of marked
// players made again and each entry shown, hidden or left as its view test says, and placed.
GUEST_FUNCTION(FrameOverlayStep, 0x12B1CD) {
    using namespace guest;
    using namespace guest::markers;
    constexpr GuestVa self = gva::FrameOverlayStep;
    frame_enter(200);
    const GuestVa base = cpu.ebp;
    Frame f{base - 4,   base - 8,   base - 12,  base - 16,  base - 20,  base - 24,  base - 28,
            base - 32,  base - 36,  base - 48,  base - 60,  base - 72,  base - 84,  base - 96,
            base - 108, base - 124, base - 128, base - 132, base - 136, base - 140, base - 152};
    store32(f.width, call_cdecl(*this, gva::GetCameraBufferWidth, self));
    store32(f.height, call_cdecl(*this, gva::GetCameraBufferHeight, self));
    const uint32_t state = call_cdecl(*this, gva::GetGameState, self);
    store32(f.situation, call_cdecl(*this, gva::GetMatchSituation, self));
    store32(f.point_a, call_cdecl(*this, gva::GetCameraPointA, self));
    store32(f.point_b, call_cdecl(*this, gva::GetCameraPointB, self));
    if (state != kMatchState) {
        for (uint32_t s = 0; s < kEntries; ++s) call_cdecl(*this, gva::HideQuadPair, self, {s, kBoth});
        frame_leave();
        return ret();
    }
    // The list keeps three entries: a fourth pad-controlled player would be written past it.
    uint32_t listed = 0;
    for (store32(f.entry, 0); load32(f.entry) < kPlayers; store32(f.entry, load32(f.entry) + 1)) {
        const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {load32(f.entry)});
        if (call_cdecl(*this, gva::GetPlayerPad, self, {player}) == kNone) {
            call_cdecl(*this, gva::HideQuadPair, self, {kSlot3Indicator, kBoth});
        } else if (listed < kEntries) {
            store32(kIndicatorPlayers + 4 * listed, load32(f.entry));
            ++listed;
        }
    }
    const uint32_t slot3 = call_cdecl(*this, gva::GetMatchSlot3, self);
    if (slot3 != kNone) store32(kIndicatorPlayers + 4 * kSlot3Entry, slot3);
    const uint32_t case_index = load32(f.situation) - kFirstCase;
    const bool indicators = case_index < kCaseCount && load8(kIndicatorCaseBytes + case_index) == kIndicatorCase;
    if (!indicators) {
        for (uint32_t e = 0; e < kEntries; ++e) hide_entry(*this, e, self);
    } else if (call_cdecl(*this, gva::TestGameFlags, self, {kIndicatorFlags}) != 0) {
        // Without a camera the projection would leave the point unset and the view test would
        // read through address 0: nothing is placed or tested then.
        store32(f.camera, call_cdecl(*this, gva::GetCurrentCamera, self));
        if (load32(f.camera) != 0)
            for (uint32_t e = 0; e < kEntries; ++e) indicator(*this, f, e, self);
    }
    frame_leave();
    ret();
}
