// The pitch radar of the in-match overlay: a dot for each of the 22 players, the extra player and
// the ball, placed by a linear map of the pitch's x and z onto the screen and coloured by side and
// by whether a pad controls the player; then the ten overlay markers on the same map in yellow.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/official_names.h"

namespace guest {
namespace {
using namespace screens;

// The overlay's 24 dot quads (players 0-21, the extra player, the ball), its two textures and the
// ten markers with the one quad they are drawn with.
constexpr GuestVa kDotQuads = 0x34D5F0, kTextureA = 0x34E0FC, kTextureB = 0x34B514;
constexpr GuestVa kMarkers = 0x34D4F0, kMarkerQuad = 0x34B540;
constexpr uint32_t kQuadBytes = 4 * kVertexBytes, kMarkerBytes = 24, kMarkerCount = 10;
constexpr uint32_t kPlayers = 22, kSidePlayers = 11, kExtraDot = 22, kBallDot = 23, kDots = 24;
// A player's world x and z, and the word that names the pad controlling it (-1 for none).
constexpr uint32_t kPlayerX = 236, kPlayerZ = 244, kPlayerPad = 692;
// The map: screen = S x pitch + offset; the radar's dot size and the markers'.
constexpr GuestVa kScale = 0x232344, kOffsetX0 = 0x232340, kOffsetY0 = 0x23233C, kMarkerSize = 0x231AD0;
constexpr double kDotSize = 8.0;
constexpr uint32_t kMarkerColour = 0xFFFFFF00;
// The dots' colour components: side 0, side 0 under a pad, side 1, side 1 under a pad.
constexpr double kColours[4][3] = {{52.0, 107.0, 174.0}, {0.0, 186.0, 0.0}, {147.0, 38.0, 38.0}, {214.0, 179.0, 0.0}};
constexpr uint32_t kTriangleStrip = 4, kCorners = 4;

GuestVa dot_vertex(uint32_t j, uint32_t k) { return kDotQuads + kQuadBytes * j + kVertexBytes * k; }

// The four corners of a square of side `size` from the map point of (x, z): (sx, sy), (sx + size,
// sy), (sx, sy + size), (sx + size, sy + size).
void place_square(Routine& rt, GuestVa quad, GuestVa x, GuestVa z, double size) {
    rt.fld_f32(x);
    rt.fmul(K(kScale));
    rt.fadd(K(kOffsetX0));
    rt.fst_f32(quad + kVertexX);
    rt.fst_f32(quad + 2 * kVertexBytes + kVertexX);
    rt.fadd(size);
    rt.fst_f32(quad + kVertexBytes + kVertexX);
    rt.fstp_f32(quad + 3 * kVertexBytes + kVertexX);
    rt.fld_f32(z);
    rt.fmul(K(kScale));
    rt.fadd(K(kOffsetY0));
    rt.fst_f32(quad + kVertexY);
    rt.fst_f32(quad + kVertexBytes + kVertexY);
    rt.fadd(size);
    rt.fst_f32(quad + 2 * kVertexBytes + kVertexY);
    rt.fstp_f32(quad + 3 * kVertexBytes + kVertexY);
}

void submit(Routine& rt, GuestVa quad, GuestVa indices, GuestVa self) {
    call_cdecl(rt, gva::Draw2DIndexed, self, {kTriangleStrip, quad, kCorners, indices, kCorners});
}
void set_texture(Routine& rt, GuestVa texture, GuestVa self) {
    call_cdecl(rt, gva::EngSetRenderState, self, {1, load32(load32(texture))});
}
void write_indices(GuestVa indices) {
    for (uint32_t k = 0; k < kCorners; ++k) store16(indices + 2 * k, static_cast<uint16_t>(k));
}
}  // namespace
}  // namespace guest

// (): the radar's dots placed (and the players' coloured) every frame; with texture A the
// players' dots not marked by their +556 word and the extra player's drawn, with texture B the
// ball's; then the overlay markers.
GUEST_FUNCTION(DrawPitchRadar, 0x0C6C81) {
    constexpr GuestVa self = gva::DrawPitchRadar;
    frame_enter(24);
    const GuestVa ball = cpu.ebp - 12, indices = cpu.ebp - 20;
    write_indices(indices);
    for (uint32_t j = 0; j < kDots; ++j) {
        GuestVa x, z, rec = 0;
        if (j < kPlayers || j == kExtraDot) {
            rec = j < kPlayers ? call_cdecl(*this, gva::GetPlayer, self, {j}) : call_cdecl(*this, gva::GetExtraPlayer, self, {0});
            x = rec + kPlayerX;
            z = rec + kPlayerZ;
        } else {
            call_cdecl(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
            x = ball;
            z = ball + 8;
        }
        place_square(*this, dot_vertex(j, 0), x, z, kDotSize);
        if (j < kPlayers) {
            const bool pad = load_s32(rec + kPlayerPad) != -1;
            const double* rgb = kColours[(j < kSidePlayers ? 0 : 2) + (pad ? 1 : 0)];
            uint32_t c[3];
            for (uint32_t n = 0; n < 3; ++n) {
                fld(rgb[n]);
                call(gva::CrtFloatToInt, self);
                c[n] = cpu.eax;
            }
            const uint32_t colour = 0xFF000000 | (c[0] << 16) | (c[1] << 8) | c[2];
            for (uint32_t k = 0; k < kCorners; ++k) store32(dot_vertex(j, k) + kVertexColour, colour);
        }
    }
    if (load32(kTextureA) != 0) {
        set_texture(*this, kTextureA, self);
        for (uint32_t j = 0; j <= kExtraDot; ++j) {
            if (j < kPlayers && call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {j}) != 0) continue;
            submit(*this, dot_vertex(j, 0), indices, self);
        }
    }
    if (load32(kTextureB) != 0) {
        set_texture(*this, kTextureB, self);
        submit(*this, dot_vertex(kBallDot, 0), indices, self);
    }
    call(gva::DrawOverlayMarkers, self);
    frame_leave();
    ret();
}

// (): the ten overlay markers in index order as yellow squares of the marker size on the radar's
// map, wherever they lie; nothing without texture A.
GUEST_FUNCTION(DrawOverlayMarkers, 0x0CA6B5) {
    constexpr GuestVa self = gva::DrawOverlayMarkers;
    if (load32(kTextureA) == 0) return ret();
    frame_enter(8);
    const GuestVa indices = cpu.ebp - 8;
    write_indices(indices);
    set_texture(*this, kTextureA, self);
    for (uint32_t i = 0; i < kMarkerCount; ++i) {
        const GuestVa m = kMarkers + kMarkerBytes * i;
        for (uint32_t k = 0; k < kCorners; ++k) store32(kMarkerQuad + kVertexBytes * k + kVertexColour, kMarkerColour);
        place_square(*this, kMarkerQuad, m, m + 8, K(kMarkerSize));
        submit(*this, kMarkerQuad, indices, self);
    }
    frame_leave();
    ret();
}
